// The navigator's state commands on a big group: a shown pane whose "Tables" group holds 20,000
// tables of 30 fields each. Disable all Tables (9002) and Sort Columns by Name for All (9009)
// run through ExecuteCommand, with the command frame's end (kind, command states, colours of the
// group's subtree); each must take at most 2 times the same change made directly on the same
// shown model (KQTreeSetChildrenImage, KQTreeApplySortMode), measured in the same run. Prints
// the two ratios; exit code 1 when a limit is missed. Run by hand (offscreen):
//     build/release/bin/navigator_state_bench [tables]

#include "controls/treectrlex.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include "bench/support/timing.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kFields = 30;
constexpr int kRepeats = 3;

double Seconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int r = 0; r < kRepeats; ++r) {
        prepare();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        work();
        QApplication::processEvents();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return kqbench::Median(std::move(runs));
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int tables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

    CNavigatorTreeDlg pane(nullptr, 0);
    pane.resize(400, 700);
    pane.show();
    CTreeCtrlEx* tree = pane.GetTreeCtrl();
    KQTreeModel* model = pane.GetTreeModel();
    KQTreeItem* root =
        tree->InsertItem(QStringLiteral("Workspace 'B'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
    KQTreeItem* folder = tree->InsertItem(QStringLiteral("Data Sources"), KQ_IMG_DATASOURCES,
                                          KQ_IMG_DATASOURCES, 0, root);
    KQTreeItem* dsn = tree->InsertItem(QStringLiteral("D"), KQ_IMG_DSN, KQ_IMG_DSN, 0, folder);
    KQTreeItem* group =
        tree->InsertItem(QStringLiteral("Tables"), KQ_IMG_GROUP, KQ_IMG_GROUP, 0, dsn);
    std::vector<KQTreeNewItem> tableItems;
    for (int t = 0; t < tables; ++t) {
        KQTreeNewItem item;
        item.text = QStringLiteral("table_%1").arg(t, 5, 10, QLatin1Char('0'));
        item.image = item.selectedImage = KQ_IMG_TABLE;
        item.data = 1;
        tableItems.push_back(std::move(item));
    }
    for (KQTreeItem* table : model->InsertItems(group, std::move(tableItems))) {
        std::vector<KQTreeNewItem> fields;
        // Ordinals descending against their names, so that every re-sort moves every field.
        for (int f = 1; f <= kFields; ++f) {
            KQTreeNewItem field;
            field.text = QStringLiteral("column_%1").arg(kFields + 1 - f, 2, 10, QLatin1Char('0'));
            field.image = field.selectedImage = f % 3 == 0 ? KQ_IMG_FIELD_OFF : KQ_IMG_FIELD;
            field.data = f;
            fields.push_back(std::move(field));
        }
        model->InsertItems(table, std::move(fields));
    }
    for (KQTreeItem* open : {root, folder, dsn, group})
        tree->Expand(open, kq::TVE_EXPAND);
    tree->SelectItem(group);
    QApplication::processEvents();
    std::printf("%d tables of %d fields: %d items\n", tables, kFields, tree->GetCount());

    auto allOn = [&] { KQTreeSetChildrenImage(model, group, KQ_IMG_TABLE); };
    const double disableCommand =
        Seconds(allOn, [&] { pane.ExecuteCommand(KQ_NAV_DISABLE_ALL_TABLES); });
    const double disableDirect =
        Seconds(allOn, [&] { KQTreeSetChildrenImage(model, group, KQ_IMG_TABLE_OFF); });

    KQTableInfo scratch;
    auto byPosition = [&] { KQTreeApplySortMode(model, group, &scratch, 1); };
    const double sortCommand =
        Seconds(byPosition, [&] { pane.ExecuteCommand(KQ_NAV_SORT_ALL_BY_NAME); });
    const double sortDirect =
        Seconds(byPosition, [&] { KQTreeApplySortMode(model, group, &scratch, 2); });

    const double disableRatio = disableCommand / disableDirect;
    const double sortRatio = sortCommand / sortDirect;
    std::printf("Disable all Tables: command %.3f s, direct %.3f s: %.2f times (at most 2)\n",
                disableCommand, disableDirect, disableRatio);
    std::printf("Sort Columns by Name for All: command %.3f s, direct %.3f s: %.2f times "
                "(at most 2)\n",
                sortCommand, sortDirect, sortRatio);
    return disableRatio <= 2.0 && sortRatio <= 2.0 ? 0 : 1;
}
