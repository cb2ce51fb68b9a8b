// The custom schema wizard's load on a data source with many tables (made by the bench when
// missing): the wizard's load into its shown list against the bare KQFillObjectNameList calls on
// the same connection (at most 1.3 times), and an edit-mode load that checks every table against
// the plain load (the marks' share at most 0.1 of that load), measured in the same run. The loads
// run in rounds of four, a bare fill before each wizard load and the two wizard loads in turn
// first and second, so that each wizard load follows the same work and a change of the machine's
// load reaches all of them alike. Each judged figure is the lower quartile over the rounds: the
// processors of a shared machine may run at speeds far apart (seen here: the same work took 8 ms
// on some and up to 17 ms on others, changing from minute to minute), so each kind's runs fall
// into a fast and a slow group and a median lands in either by chance, while the lower quartile
// stays in the fast group as long as a quarter of the runs are there. The best and the median are
// printed too. Prints the figures and ratios; exit code 1 when a limit is missed. Run by hand
// under scripts/testdb (offscreen):
//     build/release/bin/custom_schema_load_bench [data source] [tables] [rounds]

#include "controls/recordlistctrl.h"
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "navigator/customschemawizarddlg.h"
#include "navigator/data/customschemaload.h"
#include "navigator/data/customschemarules.h"

#include "bench/support/timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using kqbench::Best;
using kqbench::LowerQuartile;
using kqbench::Median;

double Seconds(const std::function<void()>& work)
{
    const kqbench::Clock::time_point start = kqbench::Clock::now();
    work();
    return kqbench::Seconds(start);
}

QString TableName(int i)
{
    return QStringLiteral("kqb58_%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Makes the missing tables in one transaction.
bool MakeTables(KQConnection* c, int tables)
{
    KQNameSet have;
    KQLoadTableNames(c, &have, c->m_owner, 1, nullptr, nullptr);
    int missing = 0;
    for (int i = 0; i < tables; ++i)
        missing += have.count(TableName(i)) == 0 ? 1 : 0;
    if (missing == 0)
        return true;
    std::printf("making %d tables...\n", missing);
    if (c->ExecDirect(QStringLiteral("BEGIN")) != 1)
        return false;
    for (int i = 0; i < tables; ++i)
        if (have.count(TableName(i)) == 0 &&
            c->ExecDirect(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(TableName(i))) != 1)
            return false;
    return c->ExecDirect(QStringLiteral("COMMIT")) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("KQ_SQLite_Left");
    const int tables = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 41;

    // A workspace of its own for the registration.
    QTemporaryDir dir;
    KQWorkspace workspace(dir.path(), QStringLiteral("Bench"));
    workspace.AddConnection(KQConnectionEntry(dsn, QString(), 0));
    KQStoreContext context;
    context.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    context.productVersion = QStringLiteral("4.0");
    context.appSettingsFolder = dir.path() + QStringLiteral("/app/");
    context.currentWorkspace = [&workspace] { return &workspace; };
    KQStoreContextScope scope(context);

    KQConnection connection;
    if (connection.Open(dsn) != 1 || !MakeTables(&connection, tables)) {
        std::printf("cannot open %s or make its tables\n", qPrintable(dsn));
        return 1;
    }
    connection.m_usageFlags &= ~1;
    KQNameSet schemas;
    KQLoadSchemaNames(&connection, &schemas);
    const QString schema = schemas.empty() ? QString() : *schemas.begin();

    std::size_t bareRows = 0;
    auto bareFill = [&] {
        std::vector<KQObjectNameRow> rows;
        KQFillObjectNameList(&rows, &connection, KQ_GROUP_TABLE, schema, QString(), 2, nullptr,
                             KQ_CUSTOM_SCHEMA_TABLE_MARK, nullptr);
        KQFillObjectNameList(&rows, &connection, KQ_GROUP_VIEW, schema, QString(), 2, nullptr,
                             KQ_CUSTOM_SCHEMA_VIEW_MARK, nullptr);
        bareRows = rows.size();
    };

    // Every table checked in a stored custom schema.
    const QString file = dir.filePath(QStringLiteral("all.xml"));
    {
        KQCustomSchema document;
        document.SetCatalog(connection.m_catalog);
        for (int i = 0; i < tables; ++i)
            document.AddTable(schema, TableName(i));
        if (document.SaveToFile(file) != 1)
            return 1;
    }
    KQSetConSettingString(dsn + QStringLiteral("_PersonalSchema_"), QStringLiteral("All"), file);
    {
        // Where the marks' time goes: reading the file, and the hash over the rows.
        std::vector<KQObjectNameRow> rows;
        KQFillObjectNameList(&rows, &connection, KQ_GROUP_TABLE, schema, QString(), 2, nullptr,
                             KQ_CUSTOM_SCHEMA_TABLE_MARK, nullptr);
        QElapsedTimer timer;
        timer.start();
        KQCustomSchema document(file);
        const double read = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const KQCustomSchemaMarks marks(rows);
        const int applied = marks.Apply(document, &rows);
        std::printf("stored file read %.3f s; %d marks found through the hash in %.3f s\n", read,
                    applied, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // What the wizard does: the file read as it streams in (beside the catalog read), then
        // each row looked up.
        timer.restart();
        const KQCustomSchemaStored stored(file);
        const double streamed = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const std::size_t found = stored.RowsOf(rows).size();
        std::printf("stored file streamed %.3f s; %zu rows looked up, %zu marks, in %.3f s\n",
                    streamed, rows.size(), found, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }

    CCustomSchemaWizardDlg wizard;
    wizard.m_dataSourceName = dsn;
    wizard.m_workspace = &workspace;
    wizard.resize(640, 480);
    wizard.show();
    QApplication::processEvents();
    auto load = [&](int mode) {
        QEventLoop loop;
        QObject::connect(&wizard, &CCustomSchemaWizardDlg::loadEnded, &loop, &QEventLoop::quit);
        if (wizard.StartLoad(mode) != 1)
            std::exit(1);
        loop.exec();
    };
    // Untimed: the wizard's connection opens, and each kind of load runs once before the rounds.
    bareFill();
    load(KQ_CUSTOM_SCHEMA_NEW);
    const int shown = wizard.ObjectList()->GetItemCount();
    load(KQ_CUSTOM_SCHEMA_EDIT);
    int checked = 0;
    for (int row = 0; row < wizard.ObjectList()->GetItemCount(); ++row)
        checked += wizard.ObjectList()->GetCheck(row);

    // A wizard load right after another one empties a list the worker has only just filled,
    // which takes longer than after other work; so each wizard load follows a bare fill.
    std::vector<double> bareRuns, plainRuns, editRuns;
    auto bare = [&] { bareRuns.push_back(Seconds(bareFill)); };
    auto plain = [&] { plainRuns.push_back(Seconds([&] { load(KQ_CUSTOM_SCHEMA_NEW); })); };
    auto edit = [&] { editRuns.push_back(Seconds([&] { load(KQ_CUSTOM_SCHEMA_EDIT); })); };
    for (int round = 0; round < rounds; ++round) {
        bare();
        round % 2 == 0 ? plain() : edit();
        bare();
        round % 2 == 0 ? edit() : plain();
    }
    const double bareTime = LowerQuartile(bareRuns);
    const double plainTime = LowerQuartile(plainRuns);
    const double editTime = LowerQuartile(editRuns);

    const double loadRatio = plainTime / bareTime;
    const double marksRatio = std::max(0.0, editTime - plainTime) / plainTime;
    std::printf("%s: %d tables, %zu rows bare, %d shown, %d checked\n", qPrintable(dsn), tables,
                bareRows, shown, checked);
    std::printf("%d rounds; best: bare fill %.3f s, wizard load %.3f s, edit load %.3f s\n", rounds,
                Best(bareRuns), Best(plainRuns), Best(editRuns));
    std::printf("median: bare fill %.3f s, wizard load %.3f s, edit load %.3f s\n",
                Median(bareRuns), Median(plainRuns), Median(editRuns));
    std::printf("lower quartile: bare fill %.3f s, wizard load %.3f s: %.2f times (at most 1.3)\n",
                bareTime, plainTime, loadRatio);
    std::printf("lower quartile: edit load %.3f s: marks %.3f s, %.2f of the load (at most 0.1)\n",
                editTime, editTime - plainTime, marksRatio);
    // For reading the noise: the medians of each round's own difference and ratio (not judged).
    std::vector<double> roundMarks;
    for (std::size_t i = 0; i < editRuns.size(); ++i)
        roundMarks.push_back(editRuns[i] - plainRuns[i]);
    std::printf("median of the rounds' edit - wizard load: %.3f s (%.2f of the load)\n",
                Median(roundMarks), Median(roundMarks) / plainTime);
    std::vector<double> roundRatios;
    for (std::size_t i = 0; i < plainRuns.size(); ++i)
        roundRatios.push_back(plainRuns[i] / ((bareRuns[2 * i] + bareRuns[2 * i + 1]) / 2));
    std::printf("median of the rounds' wizard load / bare fill: %.2f\n", Median(roundRatios));
    const bool rowsOk = shown == static_cast<int>(bareRows) && checked >= tables;
    if (!rowsOk)
        std::printf("row counts differ\n");
    return rowsOk && loadRatio <= 1.3 && marksRatio <= 0.1 ? 0 : 1;
}
