// Fields paired by name and strategies that run on the data sources they name, on every test
// DBMS: the synchronization wizard and the data comparison over columns declared in other orders,
// a pane sorted by name, a column dropped or added since the tree was read; strategy files that
// name their data sources, names taken as the DBMS takes them, the "(not exist)" marker, files
// that are no strategy, the error mode and the save after a run. Every table is read back on a
// session of its own.

#include "../app/navtree.h"
#include "../compare/schemafixture.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"
#include "flows/ui/syncwizarddlg.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One table's pair: its statements on each side and the fields each pane lists ("name-": a
// field switched off).
struct TablePair
{
    QString name;
    QStringList leftFields;
    QStringList rightFields;
};

class FieldPairingDb : public SchemaDbTest<TestDbms>
{
protected:
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        if (HasFatalFailure())
            return;
        workspace = std::make_unique<KQWorkspace>(place.Folder(), L("Pairing"));
        current = workspace.get();
        KQSetCurrentWorkspaceHolder(&current);
    }
    void TearDown() override
    {
        wizard.reset();
        KQSetCurrentWorkspaceHolder(nullptr);
        SchemaDbTest<TestDbms>::TearDown();
    }

    // The rows of a query on a session of its own, each "a|b|..." (<null> for NULL).
    QStringList ReadBack(int side, const QString& sql)
    {
        KQConnection fresh;
        EXPECT_EQ(fresh.Open(Dsn(side)), 1);
        QStringList rows;
        try {
            KQRecordset rs(&fresh);
            rs.Open(sql);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList cells;
                for (int c = 0; c < rs.GetODBCFieldCount(); ++c) {
                    const KQValue v = rs.GetValue(c);
                    cells << (v.isNull() ? L("<null>") : v.text());
                }
                rows << cells.join(QLatin1Char('|'));
            }
            rs.Close();
        } catch (const std::exception& e) {
            ADD_FAILURE() << sql.toStdString() << ": " << e.what();
        }
        return rows;
    }
    void RunElsewhere(int side, const QString& sql)
    {
        KQConnection other;
        ASSERT_EQ(other.Open(Dsn(side)), 1);
        QString error;
        ASSERT_EQ(other.ExecDirect(sql, &error), 1) << sql.toStdString() << ": "
                                                     << error.toStdString();
    }

    // The wizard on both "Tables" groups holding the tables with the fields each pane lists;
    // swapped: the left pane holds the right data source and the other way round.
    CSyncWizardDlg& Open(const std::vector<TablePair>& tables, bool swapped = false)
    {
        wizard.reset();
        QStringList names;
        for (const TablePair& t : tables)
            names << t.name;
        for (int side = 0; side < 2; ++side) {
            trees[side] = std::make_unique<NavTree>(side ? L("Right") : L("Left"));
            KQTreeItem* group = trees[side]->Group(L("Tables"));
            for (const TablePair& t : tables)
                trees[side]->Object(group, t.name, KQ_IMG_TABLE,
                                    side ? t.rightFields : t.leftFields);
            trees[side]->model.SelectItem(group);
            groups[side] = KQTableInfo();
            groups[side].m_connection = (side == 1) != swapped ? &right : &left;
            groups[side].m_kind = KQ_OBJ_TABLES;
        }
        KQSyncWizardInput input;
        input.leftNames = names;
        input.rightNames = names;
        input.left = &groups[0];
        input.right = &groups[1];
        input.leftTree = &trees[0]->model;
        input.rightTree = &trees[1]->model;
        wizard = std::make_unique<CSyncWizardDlg>(input);
        wizard->show();
        QCoreApplication::processEvents();
        Box(1408)->setChecked(true);  // delete superfluous rows
        Box(1409)->setChecked(true);  // execute at once
        Box(1410)->setChecked(false); // no backup file
        Box(1410)->clicked(false);
        return *wizard;
    }
    QCheckBox* Box(int id) { return qobject_cast<QCheckBox*>(wizard->GetControl(id)); }
    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(wizard->GetControl(id)); }
    // Every pair checked, "--->", Start, and the run waited for.
    void StartToRight()
    {
        Box(1374)->click();
        if (!Box(1374)->isChecked())
            Box(1374)->click();
        Button(1414)->setChecked(true);
        wizard->UpdateStartState();
        ASSERT_TRUE(Button(1399)->isEnabled());
        ASSERT_TRUE(wizard->OnStart());
        WaitForRun();
    }
    void WaitForRun()
    {
        QDeadlineTimer deadline(60000);
        while (wizard->IsRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(wizard->IsRunning());
        QCoreApplication::processEvents();
    }
    std::string Statuses()
    {
        std::string out;
        CRecordListCtrl* list = wizard->GetPairList();
        for (int row = 0; row < list->GetRowCount(); ++row)
            out += (list->GetCheck(row) ? "+" : "-") + list->GetItemText(row, 1).toStdString() +
                   "|" + list->GetItemText(row, 2).toStdString() + ":" +
                   list->GetItemText(row, 3).toStdString() + ";";
        return out;
    }
    QString Key() const { return L(" INTEGER NOT NULL PRIMARY KEY"); }

    SettingsPlace place;
    std::unique_ptr<KQWorkspace> workspace;
    KQWorkspace* current = nullptr;
    RecordingDesktop desktop;
    std::unique_ptr<NavTree> trees[2];
    KQTableInfo groups[2];
    std::unique_ptr<CSyncWizardDlg> wizard;
};

// ---- Fields paired by name ------------------------------------------------------------------

// Columns declared in another order on the right, and a right pane that lists its fields sorted
// by name: every value reaches the column of its name.
TEST_P(FieldPairingDb, ColumnsInAnotherOrderArePairedByName)
{
    Make(0,
         {L("CREATE TABLE {t} (id") + Key() + L(", first_name VARCHAR(20), last_name VARCHAR(20))"),
          L("INSERT INTO {t} VALUES (1, 'Ann', 'Lee')"), L("INSERT INTO {t} VALUES (2, 'Bob', 'Ray')"),
          L("INSERT INTO {t} VALUES (3, 'Cy', 'Orr')")},
         L("kq124_contacts"));
    Make(1,
         {L("CREATE TABLE {t} (id") + Key() + L(", last_name VARCHAR(20), first_name VARCHAR(20))"),
          L("INSERT INTO {t} VALUES (1, 'Lee', 'Ann')"), L("INSERT INTO {t} VALUES (2, 'Ray', 'x')"),
          L("INSERT INTO {t} VALUES (4, 'Gone', 'Row')")},
         L("kq124_contacts"));
    // (id, q, p) on both sides; the right pane sorted by name: id, p, q.
    for (int side = 0; side < 2; ++side)
        Make(side,
             {L("CREATE TABLE {t} (id") + Key() + L(", q VARCHAR(20), p VARCHAR(20))"),
              side ? L("INSERT INTO {t} VALUES (1, 'old q', 'old p')")
                   : L("INSERT INTO {t} VALUES (1, 'new q', 'new p')")},
             L("kq124_sorted"));

    // The data comparison of equal rows finds them identical, whatever order each side has.
    {
        KQTableInfo a, b;
        DescribeTable(a, &left, L("kq124_sorted"), {L("id"), L("q"), L("p")}, L("id"));
        DescribeTable(b, &right, L("kq124_sorted"), {L("id"), L("p"), L("q")}, L("id"));
        KQDataCompareJob job;
        job.left = &a;
        job.right = &b;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        EXPECT_EQ(result.different, 1);
        EXPECT_EQ(Rows(*result.left), (std::vector<std::string>{"111000:1|new q|new p"}));
        EXPECT_EQ(Rows(*result.right), (std::vector<std::string>{"111000:1|old q|old p"}));
        ASSERT_EQ(result.details->columns.size(), 4u);
        EXPECT_EQ(result.details->columns[3].caption, L("'p' | 'p'"));
    }

    Open({{L("kq124_contacts"), {L("id"), L("first_name"), L("last_name")},
           {L("id"), L("last_name"), L("first_name")}},
          {L("kq124_sorted"), {L("id"), L("q"), L("p")}, {L("id"), L("p"), L("q")}}});
    StartToRight();
    EXPECT_EQ(Statuses(), "-kq124_contacts|kq124_contacts:Success;"
                          "-kq124_sorted|kq124_sorted:Success;");
    EXPECT_EQ(ReadBack(1, L("SELECT id, first_name, last_name FROM kq124_contacts ORDER BY id")),
              (QStringList{L("1|Ann|Lee"), L("2|Bob|Ray"), L("3|Cy|Orr")}));
    EXPECT_EQ(ReadBack(1, L("SELECT id, q, p FROM kq124_sorted")), QStringList{L("1|new q|new p")});

    KQTableInfo a, b;
    DescribeTable(a, &left, L("kq124_contacts"), {L("id"), L("first_name"), L("last_name")}, L("id"));
    DescribeTable(b, &right, L("kq124_contacts"), {L("id"), L("last_name"), L("first_name")}, L("id"));
    QString error;
    EXPECT_EQ(KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error), 1)
        << error.toStdString();
}

// A column the source lost, both trees read again: the columns both hold pair by name, the
// target's own column keeps its values.
TEST_P(FieldPairingDb, AColumnOnlyTheTargetHoldsIsLeftAlone)
{
    Make(0, {L("CREATE TABLE {t} (id") + Key() + L(", p VARCHAR(20))"),
             L("INSERT INTO {t} VALUES (1, 'new p')"), L("INSERT INTO {t} VALUES (2, 'two')")},
         L("kq124_lost"));
    Make(1, {L("CREATE TABLE {t} (id") + Key() + L(", q VARCHAR(20), p VARCHAR(20))"),
             L("INSERT INTO {t} VALUES (1, 'keep q', 'old p')")},
         L("kq124_lost"));
    Open({{L("kq124_lost"), {L("id"), L("p")}, {L("id"), L("q"), L("p")}}});
    StartToRight();
    EXPECT_EQ(Statuses(), "-kq124_lost|kq124_lost:Success;");
    EXPECT_EQ(ReadBack(1, L("SELECT id, q, p FROM kq124_lost ORDER BY id")),
              (QStringList{L("1|keep q|new p"), L("2|<null>|two")}));
}

// ---- Fields checked against the catalog before the pair runs --------------------------------

// A column added on both sides after the tree was read is synchronized; a field the user
// switched off stays out.
TEST_P(FieldPairingDb, AColumnAddedSinceTheTreeWasReadIsSynchronized)
{
    Make(0, {L("CREATE TABLE {t} (id") + Key() + L(", v VARCHAR(20), off VARCHAR(20))"),
             L("INSERT INTO {t} VALUES (1, 'a', 'left')"), L("INSERT INTO {t} VALUES (2, 'b', 'left')")},
         L("kq124_added"));
    Make(1, {L("CREATE TABLE {t} (id") + Key() + L(", v VARCHAR(20), off VARCHAR(20))"),
             L("INSERT INTO {t} VALUES (1, 'a', 'right')")},
         L("kq124_added"));
    Open({{L("kq124_added"), {L("id"), L("v"), L("off-")}, {L("id"), L("v"), L("off-")}}});
    RunElsewhere(0, L("ALTER TABLE kq124_added ADD w VARCHAR(20)"));
    RunElsewhere(1, L("ALTER TABLE kq124_added ADD w VARCHAR(20)"));
    RunElsewhere(0, L("UPDATE kq124_added SET w = 'new' WHERE id = 1"));
    RunElsewhere(0, L("UPDATE kq124_added SET w = 'w2' WHERE id = 2"));
    RunElsewhere(1, L("UPDATE kq124_added SET w = 'stale' WHERE id = 1"));
    StartToRight();
    EXPECT_EQ(Statuses(), "-kq124_added|kq124_added:Success;");
    EXPECT_EQ(ReadBack(1, L("SELECT id, v, off, w FROM kq124_added ORDER BY id")),
              (QStringList{L("1|a|right|new"), L("2|b|<null>|w2")}));
}

// A field the tree lists that its table no longer holds fails the pair, naming the column;
// nothing is written.
TEST_P(FieldPairingDb, AFieldGoneSinceTheTreeWasReadFailsNamingIt)
{
    for (int side = 0; side < 2; ++side)
        Make(side, {L("CREATE TABLE {t} (id") + Key() + L(", v VARCHAR(20), gone VARCHAR(20))"),
                    side ? L("INSERT INTO {t} VALUES (1, 'old', 'x')")
                         : L("INSERT INTO {t} VALUES (1, 'new', 'y')")},
             L("kq124_gone"));
    KQTableInfo a, b;
    DescribeTable(a, &left, L("kq124_gone"), {L("id"), L("v"), L("gone")}, L("id"));
    DescribeTable(b, &right, L("kq124_gone"), {L("id"), L("v"), L("gone")}, L("id"));
    RunElsewhere(0, L("ALTER TABLE kq124_gone DROP COLUMN gone"));
    QTemporaryDir dir;
    KQCompareStop stop;
    KQSyncOptions o;
    o.direction = 2;
    o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
    o.scriptPath = dir.filePath(L("gone.bsq"));
    o.leftTable = &a;
    o.rightTable = &b;
    o.stopFlag = &stop;
    EXPECT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 0);
    EXPECT_TRUE(o.errorText.contains(L("'gone'"))) << o.errorText.toStdString();
    EXPECT_TRUE(o.errorText.contains(L("changed"))) << o.errorText.toStdString();
    EXPECT_EQ(ReadBack(1, L("SELECT id, v, gone FROM kq124_gone")), QStringList{L("1|old|x")});
}

// ---- Strategy files --------------------------------------------------------------------------

void MakeSimple(SchemaDbFixture& f, const QString& table, const QString& key)
{
    f.Make(0, {L("CREATE TABLE {t} (id") + key + L(", v VARCHAR(20))"),
               L("INSERT INTO {t} VALUES (1, 'a')"), L("INSERT INTO {t} VALUES (2, 'b')"),
               L("INSERT INTO {t} VALUES (3, 'c')")},
           table);
    f.Make(1, {L("CREATE TABLE {t} (id") + key + L(", v VARCHAR(20))"),
               L("INSERT INTO {t} VALUES (1, 'a')"), L("INSERT INTO {t} VALUES (2, 'x')"),
               L("INSERT INTO {t} VALUES (4, 'd')")},
           table);
}

// The file names both data sources; loaded with the panes the other way round it says so and
// nothing can run; a file of an earlier version loads and the wizard says it cannot check it.
TEST_P(FieldPairingDb, AStrategyNamesItsDataSourcesAndALoadOnOthersSaysSo)
{
    MakeSimple(*this, L("kq124_dir"), Key());
    const std::vector<TablePair> tables{{L("kq124_dir"), {L("id"), L("v")}, {L("id"), L("v")}}};
    Open(tables);
    Box(1374)->click();
    Button(1414)->setChecked(true);
    const QString path = place.Folder() + L("/pairing.txt");
    desktop.saveFileAnswer = path;
    ASSERT_TRUE(wizard->OnSaveStrategy());
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    EXPECT_EQ(desktop.saveFileAsked[0].section(QLatin1Char('|'), 1, 1), place.Folder() + L("/"));
    const QByteArray file = ReadFile(path);
    EXPECT_TRUE(file.contains("   <Left Data Source:" + Dsn(0).toUtf8() + ">\r\r\n")) << file.data();
    EXPECT_TRUE(file.contains("   <Right Data Source:" + Dsn(1).toUtf8() + ">\r\r\n")) << file.data();
    const QLabel* sources = wizard->findChild<QLabel*>(L("strategySources"));
    if (sources)
        EXPECT_TRUE(sources->text().contains(Dsn(1))) << sources->text().toStdString();
    else
        ADD_FAILURE() << "the wizard shows no data sources";

    // The panes the other way round: the strategy's source would be overwritten.
    Open(tables, true);
    boxes.texts.clear();
    desktop.openFileAnswer = path;
    wizard->OnLoadStrategy();
    ASSERT_EQ(desktop.openFileAsked.size(), 1);
    EXPECT_EQ(desktop.openFileAsked[0].section(QLatin1Char('|'), 1, 1), place.Folder() + L("/"));
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(boxes.texts.join('\n').contains(L("the other way round")))
        << boxes.texts.join('\n').toStdString();
    SaveScreenshot(wizard.get(), L("other-data-sources"));
    EXPECT_FALSE(Button(1399)->isEnabled());
    if (Button(1399)->isEnabled()) {
        wizard->OnStart();
        WaitForRun();
    }
    EXPECT_EQ(ReadBack(0, L("SELECT id, v FROM kq124_dir ORDER BY id")),
              (QStringList{L("1|a"), L("2|b"), L("3|c")}));
    // The line under the strategy buttons names what a save now writes: the panes' sources.
    const QString saved = place.Folder() + L("/swapped.txt");
    ASSERT_TRUE(wizard->SaveStrategyTo(saved));
    const QByteArray swapped = ReadFile(saved);
    EXPECT_TRUE(swapped.contains("   <Left Data Source:" + Dsn(1).toUtf8() + ">\r\r\n")) << swapped.data();
    const QLabel* line = wizard->findChild<QLabel*>(L("strategySources"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), L("Data sources: %1 | %2").arg(Dsn(1), Dsn(0)));
    EXPECT_EQ(line->toolTip(), line->text());

    // A file without the data source lines (an earlier version's) loads as it says.
    QByteArray older = file;
    const qsizetype from = older.indexOf(" <Data Sources>");
    const qsizetype to = older.indexOf(" <Synchronization Setting>");
    ASSERT_GT(from, 0);
    older.remove(from, to - from);
    ASSERT_TRUE(WriteFile(path, older));
    Open(tables);
    boxes.texts.clear();
    ASSERT_TRUE(wizard->LoadStrategyFrom(path));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(L("cannot check"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(Statuses(), "+kq124_dir|kq124_dir:;");
    EXPECT_TRUE(Button(1399)->isEnabled());
}

// A name of another letter case is the table only where the DBMS reads it so (SQLite); the
// "(not exist)" marker never reaches a file, a checked pair stays checked in the file while its
// table is away, and the pair runs once its table is back.
TEST_P(FieldPairingDb, StrategyNamesMatchTheCatalogAsTheDbmsReadsThem)
{
    MakeSimple(*this, L("kq124_case"), Key());
    const std::vector<TablePair> tables{{L("kq124_case"), {L("id"), L("v")}, {L("id"), L("v")}}};
    Open(tables);
    const QString path = place.Folder() + L("/case.txt");
    Box(1374)->click();
    ASSERT_TRUE(wizard->SaveStrategyTo(path));
    QByteArray file = ReadFile(path);
    file.replace("<+<kq124_case> <kq124_case>>", "<+<KQ124_Case> <kq124_case>>");
    ASSERT_TRUE(WriteFile(path, file));
    boxes.texts.clear();
    ASSERT_TRUE(wizard->LoadStrategyFrom(path));
    if (Is("SQLite")) {
        EXPECT_EQ(Statuses(), "+kq124_case|kq124_case:;");
        Button(1414)->setChecked(true);
        wizard->UpdateStartState();
        ASSERT_TRUE(wizard->OnStart());
        WaitForRun();
        EXPECT_EQ(Statuses(), "-kq124_case|kq124_case:Success;");
        EXPECT_EQ(ReadBack(1, L("SELECT id, v FROM kq124_case ORDER BY id")),
                  (QStringList{L("1|a"), L("2|b"), L("3|c")}));
    } else {
        EXPECT_EQ(Statuses(), "-KQ124_Case (not exist)|kq124_case:;");
    }

    // Saved while the table is away, loaded when it is back.
    Open({{L("kq124_other"), {L("id")}, {L("id")}}});
    file = ReadFile(path);
    file.replace("<+<KQ124_Case> <kq124_case>>", "<+<kq124_case> <kq124_case (not exist)>>");
    ASSERT_TRUE(WriteFile(path, file));
    ASSERT_TRUE(wizard->LoadStrategyFrom(path));
    EXPECT_EQ(Statuses(), "-kq124_case (not exist)|kq124_case (not exist):;");
    ASSERT_TRUE(wizard->SaveStrategyTo(path));
    EXPECT_FALSE(ReadFile(path).contains("not exist")) << ReadFile(path).data();
    EXPECT_TRUE(ReadFile(path).contains("<+<kq124_case> <kq124_case>>")) << ReadFile(path).data();
    Open(tables);
    ASSERT_TRUE(wizard->LoadStrategyFrom(path));
    EXPECT_EQ(Statuses(), "+kq124_case|kq124_case:;");
    Button(1414)->setChecked(true);
    wizard->UpdateStartState();
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    // SQLite's first run above has made the tables alike already.
    EXPECT_EQ(Statuses(), Is("SQLite") ? "-kq124_case|kq124_case:0 differences are found out;"
                                       : "-kq124_case|kq124_case:Success;");
    EXPECT_EQ(ReadBack(1, L("SELECT id, v FROM kq124_case ORDER BY id")),
              (QStringList{L("1|a"), L("2|b"), L("3|c")}));
}

// A file that is no strategy is refused and changes nothing; two error modes in a file show
// one, the one that runs; a save after a run holds what ran.
TEST_P(FieldPairingDb, FilesThatAreNoStrategyAreRefusedAndASaveAfterARunHoldsWhatRan)
{
    MakeSimple(*this, L("kq124_files"), Key());
    const std::vector<TablePair> tables{{L("kq124_files"), {L("id"), L("v")}, {L("id"), L("v")}}};
    Open(tables);
    const QString path = place.Folder() + L("/files.txt");
    Box(1374)->click();
    Button(1414)->setChecked(true);
    ASSERT_TRUE(wizard->SaveStrategyTo(path));
    const QByteArray good = ReadFile(path);
    Box(1374)->click();
    ASSERT_EQ(Statuses(), "-kq124_files|kq124_files:;");
    Box(1408)->setChecked(false);

    QByteArray comparison = good;
    comparison.replace("Sinchronization Strategy", "Comparison Strategy");
    const QByteArray refused[] = {
        QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0binary", 16), good.left(good.indexOf("Delete")),
        comparison};
    for (const QByteArray& bytes : refused) {
        ASSERT_TRUE(WriteFile(path, bytes));
        boxes.texts.clear();
        EXPECT_FALSE(wizard->LoadStrategyFrom(path));
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains(L("not a synchronization strategy")))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(Statuses(), "-kq124_files|kq124_files:;");
        EXPECT_FALSE(Box(1408)->isChecked());
    }

    QByteArray twoModes = good;
    twoModes.replace("<Ignore Errors:false>", "<Ignore Errors:true>");
    ASSERT_TRUE(twoModes.contains("<Up First Error:true>"));
    ASSERT_TRUE(WriteFile(path, twoModes));
    ASSERT_TRUE(wizard->LoadStrategyFrom(path));
    int checked = 0;
    for (int id : {1411, 1412, 1413})
        checked += qobject_cast<QRadioButton*>(wizard->GetControl(id))->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(wizard->GetControl(1412))->isChecked());

    // The run unchecks its pairs and leaves no direction; a save then holds what ran.
    ASSERT_TRUE(Button(1399)->isEnabled());
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    EXPECT_EQ(Statuses(), "-kq124_files|kq124_files:Success;");
    ASSERT_TRUE(wizard->SaveStrategyTo(path));
    const QByteArray saved = ReadFile(path);
    EXPECT_TRUE(saved.contains("<+<kq124_files> <kq124_files>>")) << saved.data();
    EXPECT_TRUE(saved.contains("<Direction To Right:true>")) << saved.data();
}

INSTANTIATE_TEST_SUITE_P(Dbms, FieldPairingDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
