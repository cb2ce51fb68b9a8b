// The details of a row pair of the differences dialog: a double-click on a pair that differs,
// or Enter on the current row, opens by kind the two columns' properties, the key, index or
// foreign-key rows side by side, or the two records field by field, in the record details
// dialog.

#include "compare/ui/diffdlg.h"

#include "compare/diffkind.h"
#include "compare/diffrules.h"
#include "compare/singldiffrules.h"
#include "compare/ui/columnproperties.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/singldiffdlg.h"
#include "core/programinfo.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include <QScopedValueRollback>

#include <memory>

namespace {

QString NameOf(const KQTableInfo* table)
{
    return table ? table->m_name : QString();
}

// The record details dialog over the two items (read-only: the edited-row write-back is not
// there yet).
void RunSingleDiff(QWidget* parent, int kind, const KQTableInfo* left, const KQTableInfo* right,
                   KQPropertyItem* leftItem, KQPropertyItem* rightItem,
                   const KQComparisonOptions& options)
{
    CSinglDiffDlg dialog(parent);
    dialog.SetKind(kind);
    dialog.SetEditMode(0);
    dialog.SetCaptions(KQGetDatabaseCaption(left, NameOf(left)),
                       KQGetDatabaseCaption(right, NameOf(right)));
    dialog.SetObjectNames(NameOf(left), NameOf(right));
    dialog.SetItems(leftItem, rightItem);
    dialog.SetOptions(options);
    dialog.exec();
}

} // namespace

void CDiffDlg::OnListDoubleClick(int side, int row)
{
    const QScopedValueRollback<bool> busy(m_busy, true);
    if (row < 0 || KQIsPackageKind(m_kind))
        return;
    // Identical rows, one-sided rows, their placeholders and edited rows open nothing here.
    if (m_lists[side ? 1 : 0]->GetItemData(row) == KQ_MARK_DIFFERENT)
        ShowDetails(row);
}

void CDiffDlg::ShowDetails(int listRow)
{
    switch (m_kind) {
    case KQ_DIFF_STRUCTURE:
        ShowColumnDetails(m_left, m_right, listRow);
        break;
    case KQ_DIFF_PRIMARY_KEY:
        ShowPrimaryKeyDetails(listRow);
        break;
    case KQ_DIFF_INDEXES:
        ShowIndexDetails(listRow);
        break;
    case KQ_DIFF_FOREIGN_KEYS:
        ShowForeignKeyDetails(listRow);
        break;
    case KQ_DIFF_DATA:
    case KQ_DIFF_QUERIES:
        ShowRecordPair(listRow, m_kind);
        break;
    default:
        // Stored procedures have no details; the package rows open theirs with the package
        // comparison.
        break;
    }
    if (listRow >= 0)
        SelectCurrentRowInBoth();
}

void CDiffDlg::ShowColumnDetails(KQTableInfo* left, KQTableInfo* right, int row)
{
    if (!left || !right || row < 0)
        return;
    // The descriptors' selected columns become the row's for the comparison and are put back.
    const QString saved[2] = {left->m_fieldName, right->m_fieldName};
    left->m_fieldName = m_lists[0]->GetItemText(row, 0);
    right->m_fieldName = m_lists[1]->GetItemText(row, 0);
    if (!left->m_fieldName.isEmpty() || !right->m_fieldName.isEmpty())
        KQCompareColumnProperties(left, right, 1, m_options, this);
    left->m_fieldName = saved[0];
    right->m_fieldName = saved[1];
}

void CDiffDlg::ShowPrimaryKeyDetails(int row)
{
    if (row < 0)
        return;
    std::unique_ptr<KQPrimaryKeyItem> items[2];
    for (int side = 0; side < 2; ++side) {
        items[side] = std::make_unique<KQPrimaryKeyItem>();
        items[side]->m_keySeq = m_lists[side]->GetItemText(row, 0);
        items[side]->m_pkName = m_lists[side]->GetItemText(row, 1);
        items[side]->m_columnName = m_lists[side]->GetItemText(row, 2);
        // The key's table is the side's object (the list's columns do not repeat it).
        items[side]->m_tableName = NameOf(side == 0 ? m_left : m_right);
    }
    RunSingleDiff(this, KQ_SINGLE_DIFF_PRIMARY_KEY, m_left, m_right, items[0].get(), items[1].get(),
                  m_options);
}

void CDiffDlg::ShowIndexDetails(int row)
{
    if (row < 0)
        return;
    std::unique_ptr<KQIndexItem> items[2];
    for (int side = 0; side < 2; ++side) {
        auto cell = [&](int column) { return m_lists[side]->GetItemText(row, column).left(128); };
        items[side] = std::make_unique<KQIndexItem>();
        items[side]->m_indexName = cell(0);
        items[side]->m_columnName = cell(1);
        items[side]->m_indexOwner = cell(2);
        items[side]->m_unique = cell(3);
        items[side]->m_sortType = cell(4);
    }
    if (items[0]->IsEqual(items[1].get(), m_options)) {
        KQMessageBox(this, KQGetProductTitleText(), QStringLiteral("The indexes are identical."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
        return;
    }
    RunSingleDiff(this, KQ_SINGLE_DIFF_INDEX, m_left, m_right, items[0].get(), items[1].get(),
                  m_options);
}

void CDiffDlg::ShowForeignKeyDetails(int row)
{
    if (row < 0)
        return;
    std::unique_ptr<KQForeignKeyItem> items[2];
    for (int side = 0; side < 2; ++side) {
        auto cell = [&](int column) { return m_lists[side]->GetItemText(row, column); };
        items[side] = std::make_unique<KQForeignKeyItem>();
        items[side]->m_fkName = cell(0);
        items[side]->m_pkTable = cell(1);
        items[side]->m_pkColumn = cell(2);
        items[side]->m_fkTable = cell(3);
        items[side]->m_fkColumn = cell(4);
        items[side]->m_updateRule = cell(5);
        items[side]->m_deleteRule = cell(6);
    }
    RunSingleDiff(this, KQ_SINGLE_DIFF_FOREIGN_KEY, m_left, m_right, items[0].get(), items[1].get(),
                  m_options);
}

void CDiffDlg::ShowRecordPair(int row, int kind)
{
    if (row < 0)
        return;
    // Each side's record whole from its list: field names from the header, values with their
    // kinds, and the row's number, mark and state.
    std::unique_ptr<KQDataRowItem> items[2];
    const KQTableInfo* tables[2] = {m_left, m_right};
    for (int side = 0; side < 2; ++side) {
        items[side] = std::make_unique<KQDataRowItem>(NameOf(tables[side]));
        items[side]->LoadFromListRow(m_lists[side]->model(), row);
        items[side]->SetColumnDescriptions(m_dataColumns[side]);
    }
    RunSingleDiff(this, kind, m_left, m_right, items[0].get(), items[1].get(), m_options);
}
