// The details of a row pair of the differences dialog: a double-click on a pair that differs,
// or Enter on the current row, opens by kind the two columns' properties, the key, index or
// foreign-key rows side by side, or the two records field by field, in the record details
// dialog. Data records are edited there: the sides the user copied values to are written back
// after "Commit and Exit", and the list rows follow what is in the database.

#include "compare/ui/diffdlg.h"

#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/columnproperties.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/singldiffdlg.h"
#include "compare/ui/waitcursor.h"
#include "controls/colorstatusbar.h"
#include "controls/rowstore.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/rows/editedrows.h"
#include "sync/rows/rowchange.h"
#include "sync/ui/databaseerrordlg.h"
#include "sync/ui/scriptdialogs.h"

#include <QScopedValueRollback>

#include <memory>

namespace {

// The DBMS of the side's connection (KQ_DB_*), 0 without one.
int DbTypeOf(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : 0;
}

QString NameOf(const KQTableInfo* table)
{
    return table ? table->m_name : QString();
}

// The record details dialog over the two items; edit mode 1 lets the user copy field values of a
// data record. Whether "Commit and Exit" ended it, and the sides copied to.
struct SingleDiffOutcome
{
    bool committed = false;
    bool edited[2] = {false, false};
};

SingleDiffOutcome RunSingleDiff(QWidget* parent, int kind, const KQTableInfo* left,
                                const KQTableInfo* right, KQPropertyItem* leftItem,
                                KQPropertyItem* rightItem, const KQComparisonOptions& options,
                                int editMode = 0)
{
    CSinglDiffDlg dialog(parent);
    dialog.SetKind(kind);
    dialog.SetEditMode(editMode);
    dialog.SetCaptions(KQGetDatabaseCaption(left, NameOf(left)),
                       KQGetDatabaseCaption(right, NameOf(right)));
    dialog.SetObjectNames(NameOf(left), NameOf(right));
    dialog.SetItems(leftItem, rightItem);
    dialog.SetOptions(options);
    dialog.exec();
    SingleDiffOutcome outcome;
    outcome.committed = dialog.IsCommitted();
    outcome.edited[0] = dialog.GetLeftCopies() > 0;
    outcome.edited[1] = dialog.GetRightCopies() > 0;
    return outcome;
}

// A row copy as the row the statement builder and the list take: cells with their kinds, the
// cells the list had not read kept as not read.
void MakeRow(const KQDataRowItem& item, KQRow* out)
{
    const std::optional<KQDataRowCopy>& copy = item.GetRowCopy();
    if (copy)
        KQMakeEditedRow(copy->cells, copy->notRead, out);
}

// The list's column of a name (its saved name, else its caption), -1 when it shows none.
int FindListColumn(const CRecordListCtrl* list, const QString& name)
{
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        QString column = list->GetSavedColumnName(c);
        if (column.isEmpty())
            column = list->GetColumnName(c);
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

// A list row takes the saved row's cells; its stored key values follow the cells of every key
// column the list shows (and SQLite's row id the cell of the column it is another name of), so
// that a later change finds the row by the key it has now.
void RewriteListRow(CRecordListCtrl* list, int row, const KQRow& cells, KQTableInfo* table)
{
    list->SetRowCells(row, &cells);
    const KQRow* stored = list->GetRow(row);
    const QStringList& keys = list->GetGridModel()->Data().ownerColumnNames;
    if (stored && !keys.isEmpty()) {
        QStringList originals;
        for (int k = 0; k < keys.size(); ++k) {
            int at = FindListColumn(list, keys[k]);
            if (at < 0 && table && table->m_connection &&
                table->m_connection->m_dbType == KQ_DB_SQLITE &&
                keys[k].compare(QStringLiteral("_ROWID_"), Qt::CaseInsensitive) == 0) {
                for (int c = 0; c < list->GetColumnCount() && at < 0; ++c)
                    if (KQIsSqliteRowIdAlias(table->m_connection, table->m_name,
                                             list->GetSavedColumnName(c).isEmpty()
                                                 ? list->GetColumnName(c)
                                                 : list->GetSavedColumnName(c)))
                        at = c;
            }
            originals << (at >= 0 ? cells.GetCell(at) : stored->GetOriginalCell(k));
        }
        list->SetRowOriginalValues(&originals, row);
    }
    list->RedrawItems(row, row);
}

} // namespace

void CDiffDlg::OnListDoubleClick(int side, int row)
{
    const QScopedValueRollback<bool> busy(m_busy, true);
    if (row < 0)
        return;
    if (KQIsPackageKind(m_kind)) {
        ShowPackageRowDetails(row);
        return;
    }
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
    case KQ_DIFF_PACKAGE:
    case KQ_DIFF_PROCEDURE_PACKAGE:
        ShowPackageRowDetails(listRow);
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
        items[side]->m_dbType = DbTypeOf(side == 0 ? m_left : m_right);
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
        items[side]->m_condition = cell(5);
        items[side]->m_dbType = DbTypeOf(side == 0 ? m_left : m_right);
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
        items[side]->m_dbType = DbTypeOf(side == 0 ? m_left : m_right);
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
    const bool dataRecord = kind == KQ_SINGLE_DIFF_DATA;
    const SingleDiffOutcome outcome =
        RunSingleDiff(this, kind, m_left, m_right, items[0].get(), items[1].get(), m_options,
                      dataRecord ? 1 : 0);
    if (!dataRecord || !outcome.committed || (!outcome.edited[0] && !outcome.edited[1]))
        return;

    // One UPDATE for each edited side (left first), built against the other side's list row.
    KQTableInfo* targets[2] = {m_left, m_right};
    KQRow edited[2];
    KQRowStatement statements[2];
    KQEditedSide sides[2];
    const KQRowStatement* stopped = nullptr;
    {
        // The count runs under the wait cursor; the builder's question ("%d rows will be
        // changed. Continue?") is answered with the normal one.
        KQWaitCursor wait;
        KQBoxesWithNormalCursor boxes;
        for (int side = 0; side < 2 && !stopped; ++side) {
            if (!outcome.edited[side])
                continue;
            if (!targets[side] || !items[side]->GetRowCopy())
                return;
            MakeRow(*items[side], &edited[side]);
            KQRowChangeArgs args;
            args.source = targets[1 - side];
            args.target = targets[side];
            args.sourceList = &m_lists[1 - side]->GetGridModel()->Data();
            args.targetList = &m_lists[side]->GetGridModel()->Data();
            args.row = row;
            args.targetName =
                KQGetQualifiedName(targets[side]->m_connection, targets[side]->m_name, 1);
            args.editedRow = &edited[side];
            args.countRows = true;
            args.afterCount = m_editedRowAfterCount;
            statements[side] = KQUpdateEditedRow(args);
            if (statements[side].status != KQRowChangeStatus::Ready) {
                stopped = &statements[side];
                break;
            }
            sides[side].edited = true;
            sides[side].table = targets[side];
            sides[side].statement = &statements[side];
        }
    }
    if (stopped) {
        // Nothing differs or the user said No: nothing runs, nothing to say. The row is gone,
        // or the count itself failed: that is shown, and nothing runs either.
        if (stopped->status == KQRowChangeStatus::NotFound ||
            stopped->status == KQRowChangeStatus::Failed)
            KQShowDbOperationError(stopped->errorText, stopped->errorDetails);
        return;
    }
    // "Generate SQL of synchronizing only" pressed: both statements are shown in their targets'
    // literals first, and run after "Execute synchronization"; a text the user changed runs as
    // it stands.
    if (KQGetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 0, 1)) {
        QString shown[2];
        for (int side = 0; side < 2; ++side)
            if (sides[side].edited)
                shown[side] =
                    KQStatementLiteralText(statements[side], *targets[side]->m_connection);
        CSyncScriptPairDlg preview(this);
        const KQConnection* first = targets[sides[0].edited ? 0 : 1]->m_connection;
        preview.m_startDelimiter = first->m_startDelimiter;
        preview.m_endDelimiter = first->m_endDelimiter;
        preview.m_leftScript = shown[0];
        preview.m_rightScript = shown[1];
        if (preview.exec() != kq::IDOK)
            return;
        const QString back[2] = {preview.m_leftScript, preview.m_rightScript};
        auto lines = [](QString text) {
            return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        for (int side = 0; side < 2; ++side) {
            if (sides[side].edited && lines(back[side]) != lines(shown[side])) {
                sides[side].useText = true;
                sides[side].text = back[side];
            }
        }
    }
    const KQWriteEditedResult result = ExecEditedStatement(sides[0], sides[1]);
    // Only rows whose change is in the database change in the lists, and they show what the
    // table holds now: each row the statement changed is read back. A row that cannot be read
    // back (found by neither its new values nor those it kept) shows the edited values, and its
    // pair is not taken for equal. A text the user rewrote in the preview changed what it says,
    // not necessarily the edited values: that list row keeps what was read, and the pair is not
    // taken for equal either.
    bool changed = false;
    bool cellsKnown = true;
    for (int side = 0; side < 2; ++side) {
        if (!result.saved[side])
            continue;
        changed = true;
        if (sides[side].useText) {
            cellsKnown = false;
            continue;
        }
        const KQGridData& list = m_lists[side]->GetGridModel()->Data();
        KQRowChangeArgs args;
        args.target = targets[side];
        args.targetList = &list;
        if (statements[side].expectedRows > 1)
            for (const int other : KQListRowsMatched(&list, statements[side], row))
                ReadListRowBack(side, other, args, statements[side]);
        args.row = row;
        KQRow shown(edited[side]);
        if (!KQReadRowBack(args, statements[side], &shown)) {
            cellsKnown = false;
            shown = edited[side];
        }
        RewriteListRow(m_lists[side], row, shown, targets[side]);
    }
    if (!changed)
        return;
    RecompareRowPair(row, cellsKnown);
}

void CDiffDlg::ReadListRowBack(int side, int row, const KQRowChangeArgs& opened,
                               const KQRowStatement& statement)
{
    // Another row the statement changed: read back, or its pair is no longer taken for equal (a
    // row of one side only stays one).
    KQRowChangeArgs args = opened;
    args.row = row;
    KQRow shown;
    if (const KQRow* now = m_lists[side]->GetRow(row))
        shown = *now;
    const bool known = KQReadRowBack(args, statement, &shown);
    if (known)
        RewriteListRow(m_lists[side], row, shown, args.target);
    const KQRowMark mark = m_lists[side]->GetItemData(row);
    if (mark != KQ_MARK_THIS_SIDE_ONLY && mark != KQ_MARK_THIS_SIDE_ONLY / 1000)
        RecompareRowPair(row, known);
}

KQWriteEditedResult CDiffDlg::ExecEditedStatement(const KQEditedSide& left,
                                                  const KQEditedSide& right)
{
    KQWriteEditedResult result;
    {
        KQWaitCursor wait;
        result = KQWriteEditedRows(left, right);
    }
    if (!result.Ok())
        KQShowDbOperationError(result.errorText, result.Details());
    // The status line says how the write-back ended, as its outcome record tells it.
    m_statusBar->showMessage(QStringLiteral("Record pair write-back ") + result.run.Text(), 30000);
    return result;
}

void CDiffDlg::RecompareRowPair(int row, bool cellsKnown)
{
    std::vector<KQValue> cells[2];
    for (int side = 0; side < 2; ++side) {
        const KQRow* r = m_lists[side]->GetRow(row);
        if (!r)
            return;
        for (int c = 0; c < r->GetCellCount(); ++c) {
            const std::optional<KQValue> v = KQRowCellValue(r, c);
            cells[side].push_back(v ? *v : KQValue::Text(r->GetCell(c)));
        }
    }
    const bool differs = !cellsKnown || KQCompareResultRows(&cells[0], &cells[1], nullptr, nullptr,
                                                            nullptr, m_options) != 0;
    const KQRowMark mark = differs ? KQ_MARK_SYNCHRONIZED : KQ_MARK_IDENTICAL;
    // The new mark holds: a copy mark kept for the row would bring its old one back when the
    // copy marks are cleared, and a copy would take it for what it was.
    for (std::map<int, int>& marks : m_copyMarks)
        marks.erase(row);
    for (int side = 0; side < 2; ++side) {
        m_lists[side]->SetItemData(row, mark);
        m_lists[side]->RedrawItems(row, row);
    }
    RefreshRecordDetails();
    UpdateCopyButtons(row);
}
