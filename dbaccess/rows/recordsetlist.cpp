/*
 * Turns field names and header texts into list columns: one function heads a row list from a
 * recordset's fields, while the pair functions read two models' headers, join them position by
 * position and head a third list with the result.
 */
#include "dbaccess/rows/recordsetlist.h"

#include "core/lists/itemlistmodel.h"
#include "dbaccess/rows/recordset.h"

#include <algorithm>

int KQGetRecordsetColumns(const KQRecordset* recordset, KQItemListModel* list,
                          const QStringList* identifierNames)
{
    if (!recordset || !list)
        return 0;
    list->DeleteAll();
    const int count = recordset->GetODBCFieldCount();
    // The identifier names serve only by their number: the first that many fields are skipped,
    // whatever they are called.
    const int skip = identifierNames ? static_cast<int>(identifierNames->size()) : 0;
    KQFieldInfo info;
    for (int i = skip; i < count; ++i) {
        recordset->GetODBCFieldInfo(i, info);
        // Appending at the current count puts the first field behind the identifiers in column 0,
        // not in column i.
        list->InsertColumn(list->GetColumnCount(), info.m_strName, Qt::AlignLeft, 80);
    }
    // Counts the skipped fields too: 5 fields with 2 identifiers add 3 columns and return 5.
    return count;
}

QStringList KQColumnPairCaptions(const QStringList& left, const QStringList& right)
{
    auto caption = [](const QStringList& names, qsizetype column) {
        const QString text = column < names.size() ? names[column].left(255) : QString();
        return text.isEmpty() ? QStringLiteral("___") : text;
    };
    QStringList pairs;
    // The longer side sets the count: (id, name) against (id) gives "'id' | 'id'" and "'name' |
    // '___'".
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i)
        pairs << QLatin1Char('\'') + caption(left, i) + QStringLiteral("' | '") +
                     caption(right, i) + QLatin1Char('\'');
    return pairs;
}

void KQListFillColumnPairs(const QAbstractItemModel* left, const QAbstractItemModel* right,
                           KQItemListModel* target)
{
    if (!left || !right || !target)
        return;
    auto captions = [](const QAbstractItemModel* list) {
        QStringList names;
        for (int c = 0; c < list->columnCount(); ++c)
            names << KQGetListColumnName(list, c);
        return names;
    };
    // The captions are read after this, so the target must be neither of the two source lists.
    target->DeleteAll();
    target->InsertColumn(0, QString());
    for (const QString& text : KQColumnPairCaptions(captions(left), captions(right)))
        target->InsertColumn(target->GetColumnCount(), text, Qt::AlignLeft, 80);
}

QString KQGetListColumnName(const QAbstractItemModel* list, int column)
{
    if (!list || column < 0 || column >= list->columnCount())
        return QString();
    return list->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().left(255);
}
