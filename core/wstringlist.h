#pragma once
// The texts of one data row (column names or values) as row reading, comparison,
// synchronization and the grids pass them around. Items are UTF-16 texts in the order they
// were added, numbered from 0. Clear keeps the list's storage, so a reader can reuse one list
// for every row.

#include "kqcore_export.h"

#include <QString>

#include <vector>

class KQCORE_EXPORT KQWStringList
{
public:
    KQWStringList() = default;

    // Appends the text and answers the new count; a null text adds nothing and answers the
    // count as it is ("" is an item of its own).
    int Add(const QString& text);
    // The same for a NUL-terminated UTF-16 text (SQLWCHAR data); null adds nothing.
    int Add(const char16_t* text);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item; a null QString when the index is negative or not below the count.
    QString GetAt(int index) const;
    void Clear() { m_items.clear(); }

private:
    std::vector<QString> m_items;
};
