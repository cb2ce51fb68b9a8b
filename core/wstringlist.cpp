/*
 * Appends texts to a vector and reads them by index, keeping empty items apart from null.
 */
#include "core/wstringlist.h"

int KQWStringList::Add(const QString& text)
{
    if (!text.isNull())
        m_items.push_back(text);
    return GetCount();
}

int KQWStringList::Add(const char16_t* text)
{
    if (!text)
        return GetCount();
    const QString copy = QString::fromUtf16(text);
    // A null copy would look like GetAt's answer for a bad index.
    m_items.push_back(copy.isNull() ? QString(QLatin1String("")) : copy);
    return GetCount();
}

QString KQWStringList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return QString();
    return m_items[static_cast<size_t>(index)];
}
