#pragma once
// Text pieces of the XML library: the string the nodes keep their names and texts in, and the
// case-insensitive map of entity names.

#include "kqcore_export.h"

#include <QChar>
#include <QHash>
#include <QString>

// White space as the XML library understands it: blank, tab, CR, LF, vertical tab, form feed.
// Inline: the reader asks it of every character.
inline bool KQXmlIsSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\v':
    case '\f':
        return true;
    default:
        return false;
    }
}

class KQCORE_EXPORT KQXmlString
{
public:
    KQXmlString() = default;
    explicit KQXmlString(const QString& text) : m_text(text) {}

    // The text; "" when empty, never a null string.
    const QString& GetText() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    int IsEmpty() const { return m_text.isEmpty() ? 1 : 0; }
    void Empty() { m_text = QString(); }

    int Assign(const QString& text);
    // The first n characters of text (all of it when shorter); n <= 0 empties the string.
    int AssignN(const QString& text, int n);
    int AppendChar(QChar c);
    // A null text appends nothing and answers 0.
    int Append(const QString& text);
    int AppendN(const QString& text, int n);

    // 1 when this string is not empty and equals other (letters folded when caseSensitive is
    // 0). An empty string equals nothing, not even "".
    int Equals(const QString& other, int caseSensitive) const;

    int TrimRight();
    int TrimLeft();
    int Trim();

    // Stores in out the n-th field (from 0) of the text, fields being the runs between
    // separators; out is empty when there are fewer than n + 1 fields. Returns out.
    KQXmlString* GetField(KQXmlString* out, int n, QChar separator) const;

private:
    QString m_text;
};

// Map from a name to a text; names are compared without regard to case. The map owns copies
// of both. Its order is unspecified.
class KQCORE_EXPORT KQXmlStringMap
{
public:
    // Replaces the value of an existing name, otherwise adds the pair. Always 1.
    int SetAt(const QString& key, const QString& value);
    // 1 and the value when the name is present; 0 and an empty value otherwise.
    int Lookup(const QString& key, QString* value) const;
    void RemoveAll() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    QHash<QString, QString> m_entries;   // case-folded name -> value
};
