#include "compare/ui/columnproperties.h"

#include "compare/columnpair.h"
#include "compare/diffrules.h"
#include "compare/singldiffrules.h"
#include "compare/ui/singldiffdlg.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include <memory>

namespace {

const char* SideName(int side)
{
    return side == 0 ? "left" : "right";
}

// Why the pair cannot be compared; empty when it can.
QString ReadProblem(const KQColumnPairRead& pair)
{
    for (int side = 0; side < 2; ++side)
        if (pair.state[side] == KQColumnReadState::Failed)
            return QStringLiteral("The properties of the column '%1' of '%2' could not be read on "
                                  "the %3 side.")
                .arg(pair.source[side].column, pair.source[side].table,
                     QString::fromLatin1(SideName(side)));
    if (pair.state[0] == KQColumnReadState::NotFound &&
        pair.state[1] == KQColumnReadState::NotFound)
        return QStringLiteral("The column '%1' was not found in '%2' on the left side, nor the "
                              "column '%3' in '%4' on the right side.")
            .arg(pair.source[0].column, pair.source[0].table, pair.source[1].column,
                 pair.source[1].table);
    return QString();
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
    if (pair.items[0].IsEqual(&pair.items[1], 0, options)) {
        if (show)
            KQMessageBox(parent, caption, QStringLiteral("The selected columns are identical."),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        return 1;
    }
    if (show) {
        auto leftItem = std::make_unique<KQColumnItem>(pair.items[0]);
        auto rightItem = std::make_unique<KQColumnItem>(pair.items[1]);
        CSinglDiffDlg dialog(parent);
        dialog.SetKind(KQ_SINGLE_DIFF_COLUMN);
        dialog.SetCaptions(KQGetDatabaseCaption(left, left->m_name),
                           KQGetDatabaseCaption(right, right->m_name));
        dialog.SetObjectNames(left->m_name, right->m_name);
        dialog.SetItems(leftItem.get(), rightItem.get());
        dialog.SetOptions(options);
        dialog.exec();
    }
    return 0;
}

int KQCompareColumnProperties(KQTableInfo* left, KQTableInfo* right, int show)
{
    return KQCompareColumnProperties(left, right, show, KQCurrentComparisonOptions());
}
