// The record grid at one and five million rows of ten cells of about nine characters: store
// memory, the cost of showing it, the cells the view asks for when it jumps, sizing a column to
// its content, and what emptying gives back. Each figure is checked against a baseline measured in
// the same run; the exit code is non-zero when one is out of bounds. Run by hand (offscreen):
//     build/release/bin/record_grid_bench [file] [rows ...]
// With "file" every store keeps its rows in its temporary file from the first row (in the folder
// KQ_ROWS_FOLDER names, else the user's cache folder), as a comparison's big stores do.

#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

long RssBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// The grid's model, counting the cells the view asks for.
class CountingModel : public RecordGridModel
{
public:
    using RecordGridModel::RecordGridModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++calls;
        return RecordGridModel::data(index, role);
    }
    mutable long calls = 0;
};

struct Figures
{
    double fillSeconds = 0;
    double storeSeconds = 0;
    double showSeconds = 0;
    double bytesPerRow = 0;
    double textPerRow = 0;
    long endCalls = 0;
    long middleCalls = 0;
    double autosizeMs = 0;     // per column, the slowest of the ten
    double keptAfterClear = 0; // share of the fill's growth still resident after Clear
};

// Fills, shows, jumps and clears a grid of n rows.
Figures Run(int n)
{
    Figures f;
    CRecordListCtrl grid;
    CountingModel model;
    for (int c = 0; c < 10; ++c)
        model.InsertColumn(c, QStringLiteral("Column %1").arg(c), Qt::AlignLeft, 90);

    const long rssBefore = RssBytes();
    long long textBytes = 0;
    // The fill is what a reader does per row: make the row's texts (one string per value, as
    // from fetched wide text) and add them. 8 to 10 characters: "v" and digits.
    QElapsedTimer timer;
    qint64 storeNanoseconds = 0; // the AddRow calls alone, for information
    timer.start();
    model.Store().Reserve(n);
    QStringList cells;
    cells.reserve(10);
    for (int i = 0; i < n; ++i) {
        cells.clear();
        for (int c = 0; c < 10; ++c) {
            QString s = QString::number(1000000000 + (i * 10 + c) % 900000000);
            s.truncate(7 + (i + c) % 3);
            s.prepend(u'v');
            textBytes += s.size();
            cells.append(std::move(s));
        }
        const qint64 start = timer.nsecsElapsed();
        model.AddRow(&cells, i, i % 5 == 0 ? KQ_MARK_DIFFERENT : 0, 0);
        storeNanoseconds += timer.nsecsElapsed() - start;
    }
    model.ResetItemCount();
    f.fillSeconds = timer.nsecsElapsed() / 1e9;
    f.storeSeconds = storeNanoseconds / 1e9;
    const long rssFilled = RssBytes();
    f.bytesPerRow = double(rssFilled - rssBefore) / n;
    f.textPerRow = double(textBytes) / n;

    timer.restart();
    grid.setModel(&model);
    grid.resize(1000, 700);
    grid.show();
    while (!grid.windowHandle() || !grid.windowHandle()->isExposed())
        QApplication::processEvents();
    grid.viewport()->repaint();
    f.showSeconds = timer.nsecsElapsed() / 1e9;

    grid.setCurrentIndex(model.index(0, 0));
    grid.viewport()->repaint();
    model.calls = 0;
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&grid, &end);
    QApplication::processEvents();
    grid.viewport()->repaint();
    f.endCalls = model.calls;

    model.calls = 0;
    grid.setCurrentIndex(model.index(n / 2, 0));
    grid.scrollTo(model.index(n / 2, 0));
    QApplication::processEvents();
    grid.viewport()->repaint();
    f.middleCalls = model.calls;

    // Sizing every column to its content in a grid that shows the rows (the owner's autosize
    // call): what the interface thread spends per column.
    grid.setModel(nullptr);
    {
        CRecordListCtrl sized;
        sized.SetStorageMode(1, true);
        sized.GetGridModel()->adoptData(model.takeData());
        sized.resize(1000, 700);
        sized.show();
        while (!sized.windowHandle() || !sized.windowHandle()->isExposed())
            QApplication::processEvents();
        for (int c = 0; c < 10; ++c) {
            timer.restart();
            sized.SetColumnWidth(c, c % 2 ? KQ_LVSCW_AUTOSIZE : KQ_LVSCW_AUTOSIZE_USEHEADER);
            f.autosizeMs = std::max(f.autosizeMs, timer.nsecsElapsed() / 1e6);
        }
        model.adoptData(sized.GetGridModel()->takeData());
    }
    model.DeleteAllRows();
    const long rssCleared = RssBytes();
    f.keptAfterClear = double(rssCleared - rssBefore) / double(rssFilled - rssBefore);
    return f;
}

bool Check(const char* what, double value, double limit)
{
    const bool ok = value <= limit;
    std::printf("  %-48s %12.3f <= %12.3f  %s\n", what, value, limit, ok ? "ok" : "OUT OF BOUNDS");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "file") {
            KQRowFileSettings settings;
            settings.threshold = 0;
            settings.folder = QString::fromLocal8Bit(qgetenv("KQ_ROWS_FOLDER"));
            KQRowStore::SetDefaultFileSettings(settings);
            std::printf("rows kept in the stores' files\n");
            continue;
        }
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000000, 5000000};

    const Figures small = Run(1000);
    std::printf("baseline 1000 rows: End %ld data() calls, middle %ld\n", small.endCalls,
                small.middleCalls);
    bool ok = true;
    for (int n : sizes) {
        const Figures f = Run(n);
        std::printf("%d rows: fill %.3f s (AddRow alone %.3f s), show %.3f s, %.1f B/row for "
                    "%.1f text bytes/row, End %ld calls, middle %ld calls, autosize %.2f ms per "
                    "column, %.1f%% of the growth kept after Clear\n",
                    n, f.fillSeconds, f.storeSeconds, f.showSeconds, f.bytesPerRow, f.textPerRow,
                    f.endCalls, f.middleCalls, f.autosizeMs, 100 * f.keptAfterClear);
        ok &= Check("store memory per row / 1.5 x text bytes", f.bytesPerRow, 1.5 * f.textPerRow);
        ok &= Check("store memory per row / 150 bytes", f.bytesPerRow, 150);
        ok &= Check("column autosize, slowest column (ms) / 20 ms", f.autosizeMs, 20);
        ok &= Check("setModel + show / 0.1 x fill time (s)", f.showSeconds, 0.1 * f.fillSeconds);
        ok &= Check("data() calls for End / 2 x 1000-row grid", double(f.endCalls),
                    2.0 * double(small.endCalls));
        ok &= Check("data() calls for the middle / 2 x 1000-row grid", double(f.middleCalls),
                    2.0 * double(small.middleCalls));
        ok &= Check("resident after Clear / 20% of the fill's growth", f.keptAfterClear, 0.2);
    }
    return ok ? 0 : 1;
}
