// The navigator tree's walks over a connection of 2,000 and of 20,000 tables with 30 fields
// each: restoring a group's images after a refill, copying the tree into a condition and
// applying it to another tree, and saving and loading a text condition (snapshot, save, load,
// apply). The work is linear in the number of items, so each 20,000-table figure must stay
// within 15 times the 2,000-table figure of the same run (a name scan per child would give
// about 100 times). Exit code non-zero when a figure is out of bounds. Run by hand:
//     build/release/bin/object_tree_bench

#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/conditions/conditiontext.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/treehelpers.h"

#include "bench/support/timing.h"

#include <QBuffer>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kFields = 30;
constexpr int kRepeats = 5;

struct Connection
{
    std::unique_ptr<KQTreeModel> tree = std::make_unique<KQTreeModel>();
    KQTreeItem* dsn = nullptr;
    KQTreeItem* tables = nullptr;
};

// A data source with a tables group of n tables. variant changes which tables and fields are
// switched off and which tables order their fields by name, so two variants differ everywhere.
Connection Make(int n, int variant)
{
    Connection c;
    KQTreeModel& tree = *c.tree;
    c.dsn = tree.InsertItem(QStringLiteral("D  (S.B.O)"), KQ_IMG_DSN, KQ_IMG_DSN, 0);
    c.tables = KQTreeInsertItem(&tree, QStringLiteral("Tables"), 64, KQ_IMG_GROUP, KQ_IMG_GROUP,
                                c.dsn, kq::TVI_LAST);
    for (int i = 0; i < n; ++i) {
        const int image = (i + variant) % 4 == 0 ? KQ_IMG_TABLE_OFF : KQ_IMG_TABLE;
        const int sortMode = (i + variant) % 10 == 0 ? 2 : 1;
        KQTreeItem* t = KQTreeInsertItem(&tree, QStringLiteral("table_%1").arg(i), 64 + sortMode,
                                         image, image, c.tables, kq::TVI_LAST);
        for (int f = 1; f <= kFields; ++f) {
            const int fieldImage = (f + i + variant) % 5 == 0 ? KQ_IMG_FIELD_OFF
                                   : (f + variant) % 11 == 1  ? KQ_IMG_FIELD_ORDERBY
                                                              : KQ_IMG_FIELD;
            KQTreeInsertItem(&tree, QStringLiteral("column_%1").arg(f), 64 + f, fieldImage,
                             fieldImage, t, kq::TVI_LAST);
        }
    }
    return c;
}

// The median of a few runs of work, each on fresh trees from prepare (not timed).
double Seconds(const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> runs;
    for (int r = 0; r < kRepeats; ++r) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return kqbench::Median(std::move(runs));
}

struct Figures
{
    double restore = 0;
    double conditionTree = 0;
    double conditionText = 0;
};

Figures Run(int n)
{
    Figures f;
    Connection from = Make(n, 0);
    Connection to;
    const auto fresh = [&] { to = Make(n, 1); };

    KQTreeImageMap images;
    KQSaveSortModes(from.tree.get(), from.tables, &images);
    f.restore = Seconds(fresh, [&] { KQRestoreSortModes(to.tree.get(), to.tables, images); });

    KQTableInfo scratch;
    f.conditionTree = Seconds(fresh, [&] {
        KQConditionNode node;
        KQTreeToConditionNode(from.tree.get(), from.dsn, &node);
        KQApplyConditionToTree(to.tree.get(), to.dsn, &node, &scratch);
    });

    f.conditionText = Seconds(fresh, [&] {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        KQSaveConditionText(KQTakeTreeSnapshot(from.tree.get(), from.dsn), file, 0, nullptr,
                            nullptr);
        file.close();
        file.open(QIODevice::ReadOnly);
        KQConditionChanges changes;
        KQLoadConditionText(KQTakeTreeSnapshot(to.tree.get(), to.dsn), file, changes, nullptr,
                            nullptr);
        KQApplyConditionChanges(to.tree.get(), to.dsn, changes, &scratch);
    });
    std::printf("%6d tables x %d fields: restore images %.4f s, condition tree %.4f s, "
                "condition text %.4f s\n",
                n, kFields, f.restore, f.conditionTree, f.conditionText);
    return f;
}

bool Check(const char* what, double value, double limit)
{
    const bool ok = value <= limit;
    std::printf("  %-44s %10.4f <= %10.4f  %s\n", what, value, limit, ok ? "ok" : "OUT OF BOUNDS");
    return ok;
}

} // namespace

int main()
{
    const Figures small = Run(2000);
    const Figures large = Run(20000);
    bool ok = true;
    ok &= Check("restore images, 20,000 / 15 x 2,000 (s)", large.restore, 15 * small.restore);
    ok &= Check("condition tree, 20,000 / 15 x 2,000 (s)", large.conditionTree,
                15 * small.conditionTree);
    ok &= Check("condition text, 20,000 / 15 x 2,000 (s)", large.conditionText,
                15 * small.conditionText);
    return ok ? 0 : 1;
}
