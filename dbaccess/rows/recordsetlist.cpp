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
    const int skip = identifierNames ? static_cast<int>(identifierNames->size()) : 0;
    KQFieldInfo info;
    for (int i = skip; i < count; ++i) {
        recordset->GetODBCFieldInfo(i, info);
        list->InsertColumn(list->GetColumnCount(), info.m_strName, Qt::AlignLeft, 80);
    }
    return count;
}

void KQListFillColumnPairs(const QAbstractItemModel* left, const QAbstractItemModel* right,
                           KQItemListModel* target)
{
    if (!left || !right || !target)
        return;
    target->DeleteAll();
    target->InsertColumn(0, QString());
    const int count = std::max(left->columnCount(), right->columnCount());
    auto caption = [](const QAbstractItemModel* list, int column) {
        const QString text = KQGetListColumnName(list, column);
        return text.isEmpty() ? QStringLiteral("___") : text;
    };
    for (int i = 0; i < count; ++i) {
        const QString text = QLatin1Char('\'') + caption(left, i) + QStringLiteral("' | '") +
                             caption(right, i) + QLatin1Char('\'');
        target->InsertColumn(target->GetColumnCount(), text, Qt::AlignLeft, 80);
    }
}

QString KQGetListColumnName(const QAbstractItemModel* list, int column)
{
    if (!list || column < 0 || column >= list->columnCount())
        return QString();
    return list->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().left(255);
}
