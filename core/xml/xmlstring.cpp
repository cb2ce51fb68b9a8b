/*
 * Implements a string with int results over QString, and a hash map that folds the case of its
 * keys. Trouble is told through results alone: appending a null text gives 0, and a missing field
 * gives an empty out. Both map methods fold the key the same way, so a name stored as "Amp" is
 * found as "AMP".
 */
#include "core/xml/xmlstring.h"

int KQXmlString::Assign(const QString& text)
{
    m_text = text.isNull() ? QString() : text;
    return 1;
}

int KQXmlString::AssignN(const QString& text, int n)
{
    if (n <= 0) {
        m_text = QString();
        return 1;
    }
    m_text = text.left(n);
    return 1;
}

int KQXmlString::AppendChar(QChar c)
{
    m_text.append(c);
    return 1;
}

int KQXmlString::Append(const QString& text)
{
    if (text.isNull())
        return 0;
    m_text.append(text);
    return 1;
}

int KQXmlString::AppendN(const QString& text, int n)
{
    if (text.isNull())
        return 0;
    if (n > 0)
        m_text.append(text.left(n));
    return 1;
}

int KQXmlString::Equals(const QString& other, int caseSensitive) const
{
    if (other.isNull() || m_text.isEmpty())
        return 0;
    return m_text.compare(other, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0
               ? 1
               : 0;
}

int KQXmlString::TrimRight()
{
    qsizetype end = m_text.size();
    while (end > 0 && KQXmlIsSpace(m_text.at(end - 1)))
        --end;
    m_text.truncate(end);
    return 1;
}

int KQXmlString::TrimLeft()
{
    qsizetype start = 0;
    while (start < m_text.size() && KQXmlIsSpace(m_text.at(start)))
        ++start;
    m_text.remove(0, start);
    return 1;
}

int KQXmlString::Trim()
{
    // Right side first: an all-blank text is then already empty, and TrimLeft has nothing to move.
    TrimRight();
    return TrimLeft();
}

// Walks past n separators, then takes the text up to the next one or the end. With "a;b;c" and n =
// 1, start becomes 2, the next separator is at 3 and mid(2, 1) gives "b". out must be another
// object, since it is emptied before the text is read.
KQXmlString* KQXmlString::GetField(KQXmlString* out, int n, QChar separator) const
{
    if (!out)
        return out;
    out->Empty();
    if (n < 0 || m_text.isEmpty())
        return out;
    qsizetype start = 0;
    for (int field = 0; field < n; ++field) {
        const qsizetype sep = m_text.indexOf(separator, start);
        if (sep < 0)
            return out;
        start = sep + 1;
    }
    const qsizetype sep = m_text.indexOf(separator, start);
    out->Assign(m_text.mid(start, sep < 0 ? -1 : sep - start));
    return out;
}

int KQXmlStringMap::SetAt(const QString& key, const QString& value)
{
    m_entries.insert(key.toCaseFolded(), value);
    return 1;
}

int KQXmlStringMap::Lookup(const QString& key, QString* value) const
{
    const auto it = m_entries.constFind(key.toCaseFolded());
    if (it == m_entries.constEnd()) {
        if (value)
            value->clear();
        return 0;
    }
    if (value)
        *value = it.value();
    return 1;
}
