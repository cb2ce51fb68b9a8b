// The connect path's insertion step: a staging tree of 5,000 tables with 20 fields each (about
// 105,000 nodes) becomes items below a data source of a shown navigator pane
// (KQInsertStagedTree). It must take at most 2 times the insertion of the same texts into a bare
// QStandardItemModel shown by a QTreeView, one appendRows call per parent, in the same run. Exit
// code non-zero when the figure is out of bounds. Run by hand (offscreen):
//     build/release/bin/navigator_insert_bench [tables]

#include "controls/treectrlex.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include "bench/support/timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kFields = 20;
constexpr int kRepeats = 5;

// The staged objects of one data source: the "Tables" group with its tables and their fields.
std::unique_ptr<KQConditionNode> Stage(int tables)
{
    auto root = std::make_unique<KQConditionNode>();
    KQConditionNode* group =
        root->AddChild(QStringLiteral("Tables"), 64, KQ_IMG_GROUP, root.get(), kq::TVI_LAST);
    for (int t = 0; t < tables; ++t) {
        KQConditionNode* table =
            group->AddChild(QStringLiteral("table_%1").arg(t, 5, 10, QLatin1Char('0')), 65,
                            KQ_IMG_TABLE, group, kq::TVI_SORT);
        for (int f = 1; f <= kFields; ++f)
            table->AddChild(QStringLiteral("column_%1").arg(f), 64 + f, KQ_IMG_FIELD, table,
                            kq::TVI_LAST);
    }
    return root;
}

double Seconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int r = 0; r < kRepeats; ++r) {
        prepare();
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
    const int tables = argc > 1 ? std::atoi(argv[1]) : 5000;
    const std::unique_ptr<KQConditionNode> staged = Stage(tables);
    std::printf("%d tables of %d fields: %d nodes\n", tables, kFields, staged->CountNodes());

    // The navigator pane with one data source item.
    CNavigatorTreeDlg pane(nullptr, 0);
    pane.resize(400, 700);
    pane.show();
    CTreeCtrlEx* tree = pane.GetTreeCtrl();
    KQTreeItem* dsn = nullptr;
    const double navigator = Seconds(
        [&] {
            tree->DeleteAllItems();
            KQTreeItem* root =
                tree->InsertItem(QStringLiteral("Workspace 'B'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
            KQTreeItem* folder = tree->InsertItem(QStringLiteral("Data Sources"),
                                                  KQ_IMG_DATASOURCES, KQ_IMG_DATASOURCES, 0, root);
            dsn = tree->InsertItem(QStringLiteral("D"), KQ_IMG_DSN, KQ_IMG_DSN, 0, folder);
            tree->Expand(root, kq::TVE_EXPAND);
            tree->Expand(folder, kq::TVE_EXPAND);
            QApplication::processEvents();
        },
        [&] {
            KQInsertStagedTree(pane.GetTreeModel(), dsn, staged.get());
            tree->Expand(dsn, kq::TVE_TOGGLE);
        });

    // The same texts into a bare model, one appendRows per parent.
    QStandardItemModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 700);
    view.show();
    QStandardItem* bare = nullptr;
    const double baseline = Seconds(
        [&] {
            model.clear();
            auto* root = new QStandardItem(QStringLiteral("Workspace 'B'"));
            auto* folder = new QStandardItem(QStringLiteral("Data Sources"));
            bare = new QStandardItem(QStringLiteral("D"));
            folder->appendRow(bare);
            root->appendRow(folder);
            model.appendRow(root);
            view.expand(root->index());
            view.expand(folder->index());
            QApplication::processEvents();
        },
        [&] {
            std::function<void(QStandardItem*, const KQConditionNode*)> add =
                [&add](QStandardItem* parent, const KQConditionNode* node) {
                    QList<QStandardItem*> row;
                    std::vector<std::pair<QStandardItem*, const KQConditionNode*>> children;
                    for (int i = 0; i < node->GetChildCount(); ++i) {
                        const KQConditionNode* child = node->GetChild(i);
                        auto* item = new QStandardItem(child->m_name);
                        row.append(item);
                        children.emplace_back(item, child);
                    }
                    parent->appendRows(row);
                    for (const auto& [item, child] : children)
                        if (child->GetChildCount() > 0)
                            add(item, child);
                };
            add(bare, staged.get());
            view.expand(bare->index());
        });

    const double ratio = navigator / baseline;
    std::printf("navigator %.3f s, bare model %.3f s: %.2f times (at most 2)\n", navigator,
                baseline, ratio);
    return ratio <= 2.0 ? 0 : 1;
}
