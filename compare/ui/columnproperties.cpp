/*
 * Compares one column or one index of two tables and returns 1 when the two count as equal under
 * the options. Each comparison reads both sides, deals with failed reads and missing objects,
 * tests for equality and only then opens the side-by-side dialog. The result 0 covers differences
 * as well as bad arguments, failed reads and missing objects, so a caller cannot tell these apart
 * by the number. With show at 0 the messages and dialogs here are skipped, but the result is the
 * same.
 */
#include "compare/ui/columnproperties.h"

#include "compare/merge/columnpair.h"
#include "compare/jobs/diffrules.h"
#include "compare/schema/schemareaders.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/singldiffdlg.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include <memory>

namespace {

const char* SideName(int side)
{
    return side == 0 ? "left" : "right";
}

// A table without a connection counts as type 0. The table itself must not be null, which the
// caller checks first.
int DbTypeOf(const KQTableInfo* table)
{
    return table->m_connection ? table->m_connection->m_dbType : 0;
}

// Why the pair cannot be compared; empty when it can.
QString ReadProblem(const KQColumnPairRead& pair)
{
    // Failed reads are looked for before missing columns, since a failure leaves open whether the
    // column exists. When both sides failed, the left one is named.
    for (int side = 0; side < 2; ++side)
        if (pair.state[side] == KQColumnReadState::Failed)
            return QStringLiteral("The properties of the column '%1' of '%2' could not be read on "
                                  "the %3 side.")
                .arg(pair.source[side].column, pair.source[side].table,
                     QString::fromLatin1(SideName(side)));
    // A column missing on one side only is no problem here: the text stays empty and the
    // comparison goes on with the items as read.
    if (pair.state[0] == KQColumnReadState::NotFound &&
        pair.state[1] == KQColumnReadState::NotFound)
        return QStringLiteral("The column '%1' was not found in '%2' on the left side, nor the "
                              "column '%3' in '%4' on the right side.")
            .arg(pair.source[0].column, pair.source[0].table, pair.source[1].column,
                 pair.source[1].table);
    return QString();
}

// Shows the two tables' differing items of the kind side by side.
void ShowSingleDifference(int kind, KQTableInfo* left, KQTableInfo* right, KQPropertyItem* leftItem,
                          KQPropertyItem* rightItem, const KQComparisonOptions& options,
                          QWidget* parent)
{
    // The dialog gets plain pointers to the items, so the caller must keep them alive until exec()
    // returns.
    CSinglDiffDlg dialog(parent);
    dialog.SetKind(kind);
    dialog.SetCaptions(KQGetDatabaseCaption(left, left->m_name),
                       KQGetDatabaseCaption(right, right->m_name));
    dialog.SetObjectNames(left->m_name, right->m_name);
    dialog.SetItems(leftItem, rightItem);
    dialog.SetOptions(options);
    dialog.exec();
}

} // namespace

int KQCompareColumnProperties(KQTableInfo* left, KQTableInfo* right, int show,
                              const KQComparisonOptions& options, QWidget* parent)
{
    if (!left || !right)
        return 0;
    const QString caption = KQSingleDiffTitle(KQ_SINGLE_DIFF_COLUMN);
    KQColumnPairRead pair = KQReadColumnPair(left, right);
    const QString problem = ReadProblem(pair);
    if (!problem.isEmpty()) {
        if (show)
            KQMessageBox(parent, caption, problem, kq::KQ_IDR_MAINFRAME,
                         kq::MB_OK | kq::MB_ICONERROR);
        return 0;
    }
    // Each side's database type is passed separately, because each table carries its own
    // connection.
    if (pair.items[0].IsAlike(&pair.items[1], DbTypeOf(left), DbTypeOf(right), options)) {
        if (show)
            KQMessageBox(parent, caption, QStringLiteral("The selected columns are identical."),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        return 1;
    }
    if (show) {
        // The copies belong to this block and are freed at its end, after the dialog has closed.
        auto leftItem = std::make_unique<KQColumnItem>(pair.items[0]);
        auto rightItem = std::make_unique<KQColumnItem>(pair.items[1]);
        ShowSingleDifference(KQ_SINGLE_DIFF_COLUMN, left, right, leftItem.get(), rightItem.get(),
                             options, parent);
    }
    return 0;
}

// Takes the comparison options in force at the time of the call.
int KQCompareColumnProperties(KQTableInfo* left, KQTableInfo* right, int show)
{
    return KQCompareColumnProperties(left, right, show, KQCurrentComparisonOptions());
}

namespace {

// One side's indexes; false after a failed read, which is shown once and, when the session is
// gone, marks the connection lost.
bool ReadIndexes(const KQTableInfo* side, const QString& table, KQIndexArray* out, int show,
                 QWidget* parent)
{
    // A named object, so that it lives through the read and the probe below and ends at whichever
    // return is taken.
    const KQCatalogKindScope kind(side->m_connection, side->GetKind());
    QString unshown;
    // Only 1 counts as success. A failure with an empty text shows no box but still returns false.
    if (KQGetIndexProperties(side->m_connection, table, out, 0, &unshown) == 1)
        return true;
    if (show && !unshown.isEmpty())
        KQMessageBox(parent, KQGetProductTitleText(), unshown, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONERROR);
    // Probed whatever show says, as a read can also fail on a live session. The table is const
    // here, but its connection is not, so the flag is seen by everyone who uses that connection.
    if (side->m_connection && KQConnectionLostByProbe(side->m_connection))
        side->m_connection->m_connectionLost = 1;
    return false;
}

} // namespace

// Reads all indexes of both tables and picks the two by name, so the index names may differ
// between the sides. A null table or an empty name gives 0 without a message, even with show set.
int KQCompareSingleIndex(KQTableInfo* left, KQTableInfo* right, const QString& leftTable,
                         const QString& rightTable, const QString& leftIndex,
                         const QString& rightIndex, int show, const KQComparisonOptions& options,
                         QWidget* parent)
{
    if (!left || !right || leftTable.isEmpty() || rightTable.isEmpty() || leftIndex.isEmpty() ||
        rightIndex.isEmpty())
        return 0;
    KQIndexArray indexes[2];
    // The right side is not read once the left has failed, so at most one error is shown.
    if (!ReadIndexes(left, leftTable, &indexes[0], show, parent) ||
        !ReadIndexes(right, rightTable, &indexes[1], show, parent))
        return 0;
    const KQIndexItem* found[2] = {indexes[0].FindByName(leftIndex),
                                   indexes[1].FindByName(rightIndex)};
    // The message names one index only: the left one when it is missing, even if the right is
    // missing too, otherwise the right one.
    if (!found[0] || !found[1]) {
        if (show)
            KQMessageBox(
                parent, KQGetProductTitleText(),
                QStringLiteral("The Index %1 in Table %2 is not present")
                    .arg(found[0] ? rightIndex : leftIndex, found[0] ? rightTable : leftTable),
                kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
        return 0;
    }
    if (found[0]->IsEqual(found[1], options)) {
        if (show)
            KQMessageBox(parent, KQGetProductTitleText(),
                         QStringLiteral("The indexes are identical."), kq::KQ_IDR_MAINFRAME,
                         kq::MB_OK | kq::MB_ICONINFORMATION);
        return 1;
    }
    if (show) {
        // The items found are const while the dialog takes items it may change, so it is given
        // copies of its own.
        auto leftItem = std::make_unique<KQIndexItem>();
        auto rightItem = std::make_unique<KQIndexItem>();
        leftItem->CopyFrom(*found[0]);
        rightItem->CopyFrom(*found[1]);
        ShowSingleDifference(KQ_SINGLE_DIFF_INDEX, left, right, leftItem.get(), rightItem.get(),
                             options, parent);
    }
    return 0;
}

int KQCompareSingleIndex(KQTableInfo* left, KQTableInfo* right, const QString& leftTable,
                         const QString& rightTable, const QString& leftIndex,
                         const QString& rightIndex, int show)
{
    return KQCompareSingleIndex(left, right, leftTable, rightTable, leftIndex, rightIndex, show,
                                KQCurrentComparisonOptions());
}
