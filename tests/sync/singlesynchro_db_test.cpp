// The synchronization of one table pair on the test databases: the command file it writes, read
// back record by record and applied to the target in one transaction, after which the silent
// comparison finds the tables alike; the counters, the edge cases of the row actions, Stop, the
// report, and every way a run fails leaving the command file as it was before the run.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/comparevalues.h"
#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/records/commandfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/objectkinds.h"
#include "support/filesizelimit.h"
#include "support/recordingboxes.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// One parameter of the suite. left and right are the names that FindTestDbms looks up, and SetUp
// opens the left DSN of the first and the right DSN of the second. name appears in the test's
// name, so it must consist of letters, digits and underscores.
struct PairParam
{
    const char* name;
    const char* left;
    const char* right;
};

// GoogleTest finds this by argument-dependent lookup and prints the pair's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const PairParam& p, std::ostream* os)
{
    *os << p.name;
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that must
// tell the two apart also ask QFile::exists.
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

// The records of a command file; *end false when the file did not end after a whole record.
std::vector<KQSqlCommandInfo> ReadRecords(const QString& path, bool* whole = nullptr,
                                          qint64 from = 0)
{
    std::vector<KQSqlCommandInfo> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (whole)
            *whole = false;
        return out;
    }
    f.seek(from);
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo command;
    KQCommandFileReader::Result r;
    // The loop ends at the first result that is not Record, and r keeps it: End means the last
    // record was whole, while another result means the file broke off or could not be read on. The
    // records read up to there are returned in both cases.
    while ((r = reader.ReadNext(command)) == KQCommandFileReader::Result::Record)
        out.push_back(command);
    if (whole)
        *whole = r == KQCommandFileReader::Result::End;
    return out;
}

QStringList Texts(const std::vector<KQSqlCommandInfo>& records)
{
    QStringList out;
    for (const KQSqlCommandInfo& r : records)
        out << r.GetText();
    return out;
}

// Counts per statement kind: "INSERT", "UPDATE", "DELETE".
std::map<QString, int> Kinds(const std::vector<KQSqlCommandInfo>& records)
{
    std::map<QString, int> out;
    // The first word of the statement is its kind: "DELETE FROM kq47 ..." is counted under
    // "DELETE".
    for (const KQSqlCommandInfo& r : records)
        ++out[r.GetText().section(QLatin1Char(' '), 0, 0)];
    return out;
}

// Executes the records in order on one statement handle in one transaction.
bool Apply(KQConnection& c, const std::vector<KQSqlCommandInfo>& records, QString* error)
{
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(c.AllocStmt(&st)))
        return false;
    // All records share one transaction, so a failure at the last one also takes back the earlier
    // ones and the target stays as it was.
    c.BeginTrans();
    bool ok = true;
    for (const KQSqlCommandInfo& r : records) {
        QString failed;
        // The loop stops at the first record that fails. The error then has " in " and the
        // contents of failed added to it, so that a failed test shows which command was refused
        // and not just the reason.
        if (!c.ExecPreparedW(st, r.GetText(), &r.GetParams(), error, &failed)) {
            *error += QStringLiteral(" in ") + failed;
            ok = false;
            break;
        }
    }
    if (ok)
        c.CommitTrans();
    else
        c.RollbackTrans();
    // The handle is freed on both paths, after the transaction has been committed or rolled back.
    c.FreeStmt(st, SQL_DROP);
    return ok;
}

// One row of kq47 as the tests write it. The number is kept as text and goes into the INSERT
// without quotes, so "1.50" reaches the server digit for digit. For tx and bin, nullptr and "" are
// different values: NULL against an empty text or empty bytes.
struct Row
{
    int id;
    const char* tx; // nullptr: NULL
    const char* n;
    const char* bin; // hex; nullptr: NULL
};

// Five rows picked for what can go wrong in a literal: a quote in row 3, backslashes in row 4, an
// empty text beside a NULL number in row 5, and NULL against empty bytes in rows 2 and 3.
const std::vector<Row> kBase = {
    {1, "one", "1.50", "01"},      {2, "two", "2.00", nullptr}, {3, "O'Brien", "3.25", ""},
    {4, "C:\\temp\\new", "-4.00", "00FF"}, {5, "", nullptr, "0A"},
};

// In the arrays of this fixture, index 0 is the left side and index 1 the right. A test usually
// calls Make for both sides, then Describe, then Job and Run, and reads the command file back with
// ReadRecords. Run does not change the tables; they change when the test hands the records to
// Apply.
class Synchronization : public testing::TestWithParam<PairParam>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms[0] = GetParam().left;
        dbms[1] = GetParam().right;
        const TestDbms* l = FindTestDbms(dbms[0]);
        const TestDbms* r = FindTestDbms(dbms[1]);
        ASSERT_TRUE(l && r);
        ASSERT_EQ(c[0].Open(QString::fromStdString(l->leftDsn)), 1);
        ASSERT_EQ(c[1].Open(QString::fromStdString(r->rightDsn)), 1);
        ASSERT_TRUE(dir.isValid());
        script = dir.filePath(QStringLiteral("sync.bsq"));
        report = dir.filePath(QStringLiteral("report.html"));
        // Tables left behind by a run that broke off would make the CREATE TABLE in Make fail, so
        // they are dropped before the test as well as after it.
        for (int s = 0; s < 2; ++s)
            Drop(s);
    }
    void TearDown() override
    {
        for (int s = 0; s < 2; ++s)
            Drop(s);
    }
    void Drop(int s)
    {
        // TearDown also runs when an assertion in SetUp has failed, and then a connection may
        // never have been opened. The statements go through ExecQuiet because a test creates only
        // some of these tables.
        if (c[s].Database())
            for (const char* t : {"kq47", "kq47_k2", "kq47_nokey"})
                ExecQuiet(*c[s].Database(), L("DROP TABLE ") + L(t));
    }
    QString Ddl(int s, const QString& table)
    {
        const std::string& d = dbms[s];
        const QString blob = d == "PostgreSQL" ? L("BYTEA") : d == "MariaDB" ? L("LONGBLOB") : L("BLOB");
        QString ddl = QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, tx "
                                     "VARCHAR(100), n NUMERIC(12,2), bin %2)")
                          .arg(table, blob);
        if (d == "MariaDB")
            ddl += L(" CHARACTER SET utf8mb4");
        return ddl;
    }
    // Turns a text into a literal of the given side. Quotes are doubled for every DBMS: O'Brien
    // becomes 'O''Brien'. MariaDB by default also reads a backslash as an escape, so there
    // C:\temp\new must be sent with doubled backslashes, or its \t and \n would arrive as a tab
    // and a line break.
    QString Literal(int s, const char* text)
    {
        if (!text)
            return L("NULL");
        QString t = L(text).replace(L("'"), L("''"));
        if (dbms[s] == "MariaDB")
            t.replace(L("\\"), L("\\\\"));
        return L("'") + t + L("'");
    }
    // Creates kq47 and fills it. The table must not exist yet, so a test that calls this twice for
    // one side has to call Drop in between. The last three values are given to a single arg call,
    // which replaces their markers in one pass, so a text holding a percent sign and a digit would
    // not be taken for a marker.
    void Make(int s, const std::vector<Row>& rows)
    {
        Exec(*c[s].Database(), Ddl(s, L("kq47")));
        for (const Row& r : rows)
            Exec(*c[s].Database(),
                 QStringLiteral("INSERT INTO kq47 VALUES (%1, %2, %3, %4)")
                     .arg(r.id)
                     .arg(Literal(s, r.tx), r.n ? L(r.n) : L("NULL"),
                          r.bin ? DialectFor(dbms[s]).hexLiteral(QByteArray::fromHex(r.bin))
                                : L("NULL")));
    }
    // Both descriptions are replaced by fresh ones first, so nothing set by an earlier call, or
    // changed by the test itself, carries over into the next run.
    void Describe(const QString& table = L("kq47"), const QString& key = L("id"))
    {
        t[0] = KQTableInfo();
        t[1] = KQTableInfo();
        DescribeTable(t[0], &c[0], table, {L("id"), L("tx"), L("n"), L("bin")}, key);
        DescribeTable(t[1], &c[1], table, {L("id"), L("tx"), L("n"), L("bin")}, key);
    }
    // Builds the options shared by the tests. Direction 2 makes the right table the target and
    // direction 1 the left; insert, modify and del switch the three row actions one by one. The
    // options point into the fixture, to t and stop, so a stop requested in one run is still set
    // in the next unless it is withdrawn.
    KQSyncOptions Job(int direction, int insert, int modify, int del)
    {
        KQSyncOptions o;
        o.direction = direction;
        o.insertMissing = insert;
        o.modifyDifferent = modify;
        o.deleteSuperfluous = del;
        o.errorMode = 2;
        o.scriptPath = script;
        o.reportPath = report;
        o.writeReport = 1;
        o.leftTable = &t[0];
        o.rightTable = &t[1];
        o.stopFlag = &stop;
        return o;
    }
    // The result is 1 when the run ended with a usable command file, which includes a run ended by
    // Stop, and 0 when it failed or was cancelled. The counters and the error text are left in o.
    int Run(KQSyncOptions& o, KQCompareProgress* progress = nullptr)
    {
        o.progressWnd = progress;
        return KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0);
    }
    // Compares the two tables again with fresh descriptions and returns 1 when they are alike and
    // 0 when rows still differ. It names the columns and the key of kq47, so tests with tables of
    // another shape must check their result in their own way.
    int Silent()
    {
        QString error;
        KQTableInfo a, b;
        DescribeTable(a, &c[0], t[0].m_name, {L("id"), L("tx"), L("n"), L("bin")}, L("id"));
        DescribeTable(b, &c[1], t[1].m_name, {L("id"), L("tx"), L("n"), L("bin")}, L("id"));
        const int r = KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return r;
    }

    std::string dbms[2];
    KQConnection c[2];
    KQTableInfo t[2];
    // The one stop flag that Job puts into the options. The progress classes below hold a
    // reference to it, which is how a test stops a run from inside.
    KQCompareStop stop;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/sync-XXXXXX")};
    QString script, report;
    RecordingBoxes boxes;
};

// Left differs from right in every way: 6 only left, 7 only right, 2 and 3 changed (a NULL
// that becomes a text, bytes that become empty).
const std::vector<Row> kLeft = {
    {1, "one", "1.50", "01"},   {2, "two!", "2.00", "02"}, {3, "O'Brien", "3.25", nullptr},
    {4, "C:\\temp\\new", "-4.00", "00FF"}, {5, "", nullptr, "0A"}, {6, "[Null]", "6.00", ""},
};
// Against kLeft this gives two changed rows (2 and 3) and two one-sided rows (6 and 7), four
// commands in all. With the right as target, 6 is inserted and 7 deleted; with the left as target
// it is the other way round. The counts per kind are therefore the same in both directions.
const std::vector<Row> kRight = {
    {1, "one", "1.50", "01"},   {2, "two", "2.00", nullptr}, {3, "O'Brien", "3.25", ""},
    {4, "C:\\temp\\new", "-4.00", "00FF"}, {5, "", nullptr, "0A"}, {7, nullptr, "7.00", "07"},
};

// Finding nothing to do is a success: the command file is still created and kept, with no bytes in
// it, and the report is written with a count of 0.
TEST_P(Synchronization, IdenticalTablesLeaveAnEmptyFile)
{
    Make(0, kBase);
    Make(1, kBase);
    Describe();
    KQSyncOptions o = Job(2, 1, 1, 1);
    EXPECT_EQ(Run(o), 1) << o.errorText.toStdString();
    EXPECT_EQ(o.scriptKept, 1);
    EXPECT_EQ(o.differencesFound, 0);
    ASSERT_TRUE(QFile::exists(script));
    EXPECT_EQ(QFileInfo(script).size(), 0);
    EXPECT_TRUE(ReadFile(report).contains("Is found of differences:&nbsp;</TH><TD>&nbsp;0&nbsp;"));
}

TEST_P(Synchronization, EveryActionEitherWayThenAlike)
{
    for (const int direction : {2, 1}) {
        SCOPED_TRACE(direction);
        // The first direction ends with both tables alike, so they are built anew for the second;
        // otherwise it would find nothing to synchronize.
        for (int s = 0; s < 2; ++s) {
            Drop(s);
            Make(s, s == 0 ? kLeft : kRight);
        }
        Describe();
        KQSyncOptions o = Job(direction, 1, 1, 1);
        RecordingCompareProgress progress;
        ASSERT_EQ(Run(o, &progress), 1) << o.errorText.toStdString();
        EXPECT_EQ(o.scriptKept, 1);
        EXPECT_EQ(o.differencesFound, 4);
        // The progress counts changed rows and one-sided rows apart, 2 and 2, while
        // differencesFound holds their sum, 4.
        EXPECT_EQ(progress.differences, 2);
        EXPECT_EQ(progress.missing, 2);
        bool whole = false;
        const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
        EXPECT_TRUE(whole);
        const std::map<QString, int> expected = {
            {L("DELETE"), 1}, {L("INSERT"), 1}, {L("UPDATE"), 2}};
        EXPECT_EQ(Kinds(records), expected) << Texts(records).join(L("\n")).toStdString();
        // Re-serialized, the records are the file's bytes.
        QByteArray again;
        for (const KQSqlCommandInfo& r : records)
            ASSERT_EQ(r.AppendTo(again), 1);
        // Reading loses nothing: a field dropped or altered by the reader would make the bytes
        // written again differ from the file.
        EXPECT_EQ(again, ReadFile(script));
        QString error;
        // The records are meant for the target only, which is the right connection for direction 2
        // and the left one for direction 1.
        ASSERT_TRUE(Apply(c[direction == 2 ? 1 : 0], records, &error)) << error.toStdString();
        EXPECT_EQ(Silent(), 1);
    }
}

TEST_P(Synchronization, LeftOnlyRowIsCountedWithoutCommandWhenTheLeftIsTheTarget)
{
    Make(0, kBase);
    std::vector<Row> right = kBase;
    // Row 5 now exists only on the left. To make the left like the right it would have to be
    // deleted, but Job switches on inserting alone. The row is therefore counted as missing and as
    // a difference, while no command is written for it.
    right.pop_back();
    Make(1, right);
    Describe();
    KQSyncOptions o = Job(1, 1, 0, 0);
    RecordingCompareProgress progress;
    ASSERT_EQ(Run(o, &progress), 1) << o.errorText.toStdString();
    EXPECT_EQ(o.differencesFound, 1);
    EXPECT_EQ(progress.missing, 1);
    EXPECT_EQ(QFileInfo(script).size(), 0);
}

TEST_P(Synchronization, RightOnlyRowIsDeletedWhenTheRightIsTheTarget)
{
    std::vector<Row> left = kBase;
    // Removes id 3 from the left. The table and column names hold no digit 3, so the digit looked
    // for below has to come from the condition that picks out the row.
    left.erase(left.begin() + 2);
    Make(0, left);
    Make(1, kBase);
    Describe();
    KQSyncOptions o = Job(2, 0, 0, 1);
    ASSERT_EQ(Run(o), 1) << o.errorText.toStdString();
    EXPECT_EQ(o.differencesFound, 1);
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].GetText().startsWith(L("DELETE FROM ")));
    EXPECT_TRUE(records[0].GetText().contains(L("3"))) << records[0].GetText().toStdString();
    QString error;
    ASSERT_TRUE(Apply(c[1], records, &error)) << error.toStdString();
    EXPECT_EQ(Silent(), 1);
}

TEST_P(Synchronization, ChangedRowsAreLeftAloneWithoutModify)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    // With all three actions off, neither the changed rows 2 and 3 nor the one-sided rows 6 and 7
    // enter differencesFound, and the run succeeds with an empty file.
    KQSyncOptions o = Job(2, 0, 0, 0);
    RecordingCompareProgress progress;
    ASSERT_EQ(Run(o, &progress), 1);
    EXPECT_EQ(o.differencesFound, 0);
    EXPECT_EQ(progress.differences, 0);
    EXPECT_EQ(QFileInfo(script).size(), 0);
}

TEST_P(Synchronization, AppendedRecordsFollowTheOldOnes)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    KQSyncOptions first = Job(2, 1, 0, 0);
    ASSERT_EQ(Run(first), 1);
    const QByteArray before = ReadFile(script);
    ASSERT_EQ(ReadRecords(script).size(), 1u);
    // Nothing was applied in between, so the tables still differ as at the start. The first run
    // wrote the INSERT for row 6; this one has only deleting switched on and adds the DELETE for
    // row 7. The old bytes must stay an exact prefix of the new file.
    KQSyncOptions second = Job(2, 0, 0, 1);
    second.appendScript = 1;
    ASSERT_EQ(Run(second), 1) << second.errorText.toStdString();
    const QByteArray after = ReadFile(script);
    EXPECT_TRUE(after.startsWith(before));
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].GetText().startsWith(L("INSERT")));
    EXPECT_TRUE(records[1].GetText().startsWith(L("DELETE")));
}

// Requests a stop as the first rows of the left side arrive.
class StopAtFirstRows : public RecordingCompareProgress
{
public:
    explicit StopAtFirstRows(KQCompareStop& stop) : m_stop(stop) {}
    void OnCall(const QString& line) override
    {
        // The prefix must be spelled exactly as the recorder writes the call. If it did not match,
        // no stop would be requested and the run would go on through all its rows.
        if (line.startsWith(L("PogressStepLeft")))
            m_stop.request(KQCompareStop::Stop);
    }

private:
    KQCompareStop& m_stop;
};

TEST_P(Synchronization, StopKeepsAFileOfWholeRecords)
{
    // Every right row differs from its left row.
    std::vector<Row> left, right;
    // Fifty changed rows would give fifty UPDATE records if the stop had no effect, so the limit
    // of one record below shows that it was noticed early.
    for (int i = 1; i <= 50; ++i) {
        left.push_back({i, "left", "1.00", "01"});
        right.push_back({i, "right", "1.00", "01"});
    }
    Make(0, left);
    Make(1, right);
    Describe();
    KQSyncOptions o = Job(2, 1, 1, 1);
    StopAtFirstRows progress(stop);
    // Stop counts as success and keeps what has been written so far, unlike Cancel, which gives 0
    // and undoes the run.
    ASSERT_EQ(Run(o, &progress), 1) << o.errorText.toStdString();
    EXPECT_EQ(o.scriptKept, 1);
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
    EXPECT_TRUE(whole);
    // At most the row in hand when the stop came is still written. The counter must agree with the
    // file, so a row is not counted without its record.
    EXPECT_LE(records.size(), 1u);
    EXPECT_EQ(static_cast<int>(records.size()), o.differencesFound);
}

// Puts a link to another file in place of the command file as the first rows arrive, then
// cancels the run.
class SwapAndCancel : public RecordingCompareProgress
{
public:
    SwapAndCancel(KQCompareStop& stop, const QString& path, const QString& aside,
                  const QString& planted)
        : m_stop(stop), m_path(path), m_aside(aside), m_planted(planted)
    {
    }
    // The swap is done once. QFile::rename does not overwrite, so a second attempt would fail on
    // the existing file at m_aside and set swapped back to false, though the link is in place.
    // Cancel is requested even if the swap fails; the test then fails on swapped.
    void OnCall(const QString& line) override
    {
        if (!line.startsWith(L("PogressStepLeft")) || swapped)
            return;
        // Renaming moves the name and not the open file: the run's handle still leads to the file
        // now at m_aside, while m_path has become a link to m_planted.
        swapped = QFile::rename(m_path, m_aside) && QFile::link(m_planted, m_path);
        m_stop.request(KQCompareStop::Cancel);
    }
    bool swapped = false;

private:
    KQCompareStop& m_stop;
    QString m_path, m_aside, m_planted;
};

// An appended command file is cut back through the handle the run opened it with: a link put
// at its name meanwhile leads nowhere the run writes.
TEST_P(Synchronization, ACancelledAppendCutsBackItsOwnFileNotALinkAtItsName)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    KQSyncOptions first = Job(2, 1, 0, 0);
    ASSERT_EQ(Run(first), 1);
    const QByteArray before = ReadFile(script);
    const QString planted = script + L(".planted");
    const QString aside = script + L(".aside");
    const QByteArray plantedText("another account's file");
    ASSERT_TRUE(WriteFile(planted, plantedText));
    KQSyncOptions second = Job(2, 1, 1, 1);
    second.appendScript = 1;
    SwapAndCancel progress(stop, script, aside, planted);
    EXPECT_EQ(Run(second, &progress), 0);
    ASSERT_TRUE(progress.swapped);
    // Cutting the file back by its name would follow the link and shorten the planted file. Its
    // text must be untouched, and the file moved aside must again hold exactly the bytes of the
    // first run.
    EXPECT_EQ(ReadFile(planted), plantedText);
    EXPECT_EQ(ReadFile(aside), before);
    // This removes the link and not the file it points to, which is why the planted file is
    // removed separately.
    QFile::remove(script);
    QFile::remove(planted);
    QFile::remove(aside);
}

TEST_P(Synchronization, NoReportIsTouchedWithoutWriteReport)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    KQSyncOptions o = Job(2, 1, 1, 1);
    o.writeReport = 0;
    ASSERT_EQ(Run(o), 1);
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_EQ(ReadRecords(script).size(), 4u);
}

TEST_P(Synchronization, VirtualTableAsSource)
{
    SettingsPlace place;
    Make(0, kLeft);
    Make(1, kRight);
    // The virtual table is a SELECT stored in the settings under its name, in a group formed from
    // the data source name of the left connection. It has to be stored before the run that reads
    // from it.
    ASSERT_TRUE(KQSetConSettingString(L("CUSTOMTABLE_") + c[0].m_dataSourceName, L("kq47_vt"),
                                      L("SELECT id, tx, n, bin FROM kq47")));
    Describe();
    // The columns and the key are described from the real table first; then only the name and the
    // kind are changed, so the run reads the same rows through the stored SELECT.
    t[0].m_name = L("kq47_vt");
    t[0].m_kind = KQ_OBJ_VIRTUALTABLE;
    KQSyncOptions o = Job(2, 1, 1, 1);
    ASSERT_EQ(Run(o), 1) << o.errorText.toStdString();
    EXPECT_EQ(o.differencesFound, 4);
    QString error;
    ASSERT_TRUE(Apply(c[1], ReadRecords(script), &error)) << error.toStdString();
    // Silent describes the left side by this name as an ordinary table, so the real name has to be
    // put back first.
    t[0].m_name = L("kq47");
    EXPECT_EQ(Silent(), 1);
}

// Rows (1, 1) and (1, 2) share the first key column and only the second row differs. A condition
// on a alone would also turn 'keep' into 'new', and the count at the end would be 0 instead of 1.
TEST_P(Synchronization, CompositeKeyUpdatesOnlyItsRow)
{
    for (int s = 0; s < 2; ++s) {
        Exec(*c[s].Database(), L("CREATE TABLE kq47_k2 (a INTEGER NOT NULL, b INTEGER NOT NULL, "
                                 "v VARCHAR(10), PRIMARY KEY (a, b))"));
        Exec(*c[s].Database(), L("INSERT INTO kq47_k2 VALUES (1, 1, 'keep')"));
        Exec(*c[s].Database(), s == 0 ? L("INSERT INTO kq47_k2 VALUES (1, 2, 'new')")
                                      : L("INSERT INTO kq47_k2 VALUES (1, 2, 'old')"));
    }
    for (int s = 0; s < 2; ++s) {
        t[s] = KQTableInfo();
        // No order field is named here, so the rows are matched by the primary key over a and b.
        DescribeTable(t[s], &c[s], L("kq47_k2"), {L("a"), L("b"), L("v")}, QString());
    }
    KQSyncOptions o = Job(2, 1, 1, 1);
    ASSERT_EQ(Run(o), 1) << o.errorText.toStdString();
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script);
    ASSERT_EQ(records.size(), 1u);
    QString error;
    ASSERT_TRUE(Apply(c[1], records, &error)) << error.toStdString();
    odbc::Statement st(*c[1].Database());
    std::int64_t changed = 0;
    std::optional<std::int64_t> n;
    ASSERT_EQ(c[1].ExecBound(L("SELECT COUNT(*) FROM kq47_k2 WHERE v = 'keep'"), {}, &changed,
                             &error, &n),
              1);
    EXPECT_EQ(n.value_or(-1), 1);
}

// Without a key the run must refuse instead of guessing which rows belong together. It fails
// before a command file appears, writes the error into the report and sets the stop flag.
TEST_P(Synchronization, KeylessTablesCannotBeMatched)
{
    for (int s = 0; s < 2; ++s) {
        Exec(*c[s].Database(), L("CREATE TABLE kq47_nokey (id INTEGER, tx VARCHAR(10))"));
        Exec(*c[s].Database(), s == 0 ? L("INSERT INTO kq47_nokey VALUES (1, 'a')")
                                      : L("INSERT INTO kq47_nokey VALUES (2, 'b')"));
        t[s] = KQTableInfo();
        DescribeTable(t[s], &c[s], L("kq47_nokey"), {L("id"), L("tx")}, QString());
    }
    KQSyncOptions o = Job(2, 1, 1, 1);
    EXPECT_EQ(Run(o), 0);
    EXPECT_EQ(o.errorText.toStdString(),
              "The rows of 'kq47_nokey' and 'kq47_nokey' cannot be matched: neither has a "
              "primary key, a unique index or order fields.");
    EXPECT_EQ(o.scriptKept, 0);
    EXPECT_EQ(o.errorCount, 1);
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_TRUE(ReadFile(report).contains("&nbsp;Error:&nbsp;"));
    EXPECT_TRUE(stop.requested());
}

TEST_P(Synchronization, CommandFilePathThatCannotBeWritten)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    // An ordinary file, so that "plain/sync.bsq" asks for a file beneath something that is no
    // directory. The other two paths lie in a directory that does not exist and name a directory
    // itself.
    ASSERT_TRUE(WriteFile(dir.filePath(L("plain")), "x"));
    for (const QString& path : {dir.filePath(L("missing/sync.bsq")),
                                dir.filePath(L("plain/sync.bsq")), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        KQSyncOptions o = Job(2, 1, 1, 1);
        o.scriptPath = path;
        o.writeReport = 0;
        EXPECT_EQ(Run(o), 0);
        EXPECT_TRUE(o.errorText.endsWith(L(" '") + path + L("'"))) << o.errorText.toStdString();
        // The space and the two quotes around the path take 3 characters, so a longer text proves
        // that a reason stands before the path.
        EXPECT_GT(o.errorText.size(), path.size() + 3);
        EXPECT_EQ(o.scriptKept, 0);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(L("missing"))));
    EXPECT_EQ(ReadFile(dir.filePath(L("plain"))), QByteArray("x"));
}

// Adds rows to the source after both counts, before the cursors open.
class InsertAfterCount : public RecordingCompareProgress
{
public:
    std::function<void()> insert;
    void OnCall(const QString& line) override
    {
        if (line == L("StopButtonEnable 0") && insert) {
            // The function is cleared after its one call. A later line of the same text does not
            // insert again, and the test can see from the empty function that the insert took
            // place.
            insert();
            insert = nullptr;
        }
    }
};

TEST_P(Synchronization, RowsAddedAfterTheCountAreIncluded)
{
    std::vector<Row> left = kBase;
    left.resize(3);
    Make(0, left);
    Make(1, {});
    Describe();
    // The late rows come in over a connection of their own, as another program would add them, and
    // not over the one the run is reading from.
    KQConnection other;
    ASSERT_EQ(other.Open(c[0].m_dataSourceName), 1);
    InsertAfterCount progress;
    progress.insert = [&] {
        Exec(*other.Database(), L("INSERT INTO kq47 (id, tx) VALUES (40, 'late')"));
        Exec(*other.Database(), L("INSERT INTO kq47 (id, tx) VALUES (41, 'later')"));
    };
    KQSyncOptions o = Job(2, 1, 1, 1);
    ASSERT_EQ(Run(o, &progress), 1) << o.errorText.toStdString();
    EXPECT_EQ(progress.insert, nullptr);
    // A SQLite source read from its file is counted and read in one read transaction: the rows
    // added after its count are no part of the state read, and stay different afterwards.
    const bool oneState = c[0].m_dbType == KQ_DB_SQLITE && KQSqliteFile::Enabled();
    // Three rows were there at the count and two came later. All five are inserted when the cursor
    // sees the late rows, but only three when count and rows come from one state; then 40 and 41
    // remain as differences and Silent gives 0.
    const std::size_t expected = oneState ? 3 : 5;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script);
    EXPECT_EQ(records.size(), expected) << Texts(records).join(L("\n")).toStdString();
    EXPECT_EQ(o.differencesFound, static_cast<int>(expected));
    QString error;
    ASSERT_TRUE(Apply(c[1], records, &error)) << error.toStdString();
    EXPECT_EQ(Silent(), oneState ? 0 : 1);
}

// A source count that failed (-1) or is stale (0, 1) never ends the source's rows: every source
// row is still read and synchronized.
std::int64_t g_sourceCount = -1;
// Replaces the count of the left side and passes the right side's through. The value is a global
// because the hook is a plain function, which cannot capture anything from the test.
std::int64_t SourceCount(int side, std::int64_t counted)
{
    return side == 0 ? g_sourceCount : counted;
}

TEST_P(Synchronization, SourceCountNeverEndsItsRows)
{
    Make(0, kBase);
    // The target holds rows 1 and 2, so 3, 4 and 5 must come out as three INSERTs whatever the
    // count claims. The records are applied only after the loop, so each count meets the same
    // tables.
    Make(1, {kBase[0], kBase[1]});
    Describe();
    for (const std::int64_t count : {-1, 0, 1}) {
        SCOPED_TRACE(count);
        g_sourceCount = count;
        const KQMergeCountHook before = KQSetMergeCountHook(&SourceCount);
        KQSyncOptions o = Job(2, 1, 1, 1);
        RecordingCompareProgress progress;
        const int result = Run(o, &progress);
        // The earlier hook is put back before the first assertion, because a failing ASSERT leaves
        // the test at once and would leave the false count in place for the tests that follow.
        KQSetMergeCountHook(before);
        ASSERT_EQ(result, 1) << o.errorText.toStdString();
        const std::vector<KQSqlCommandInfo> records = ReadRecords(script);
        const std::map<QString, int> expected = {{L("INSERT"), 3}};
        EXPECT_EQ(Kinds(records), expected) << Texts(records).join(L("\n")).toStdString();
        EXPECT_EQ(o.differencesFound, 3);
    }
    QString error;
    ASSERT_TRUE(Apply(c[1], ReadRecords(script), &error)) << error.toStdString();
    EXPECT_EQ(Silent(), 1);
}

// The job the progress dialog runs: its outcome, the box caption and the failure it keeps.
TEST_P(Synchronization, JobOutcomes)
{
    Make(0, kLeft);
    Make(1, kRight);
    Describe();
    struct Case
    {
        const char* name;
        bool keyless;
        int writeReport;
        KQCompareStop::Kind request;
        KQCompareOutcome outcome;
        // The caption follows writeReport: without a report the job has one for its message box,
        // and with a report it is empty.
        const char* caption;
        int kept;
    };
    const Case cases[] = {
        {"Complete", false, 0, KQCompareStop::None, KQCompareOutcome::Complete,
         "Synchronization Error", 1},
        {"FailedWithBox", true, 0, KQCompareStop::None, KQCompareOutcome::Failed,
         "Synchronization Error", 0},
        {"FailedIntoTheReport", true, 1, KQCompareStop::None, KQCompareOutcome::Failed, "", 0},
        {"Stopped", false, 1, KQCompareStop::Stop, KQCompareOutcome::Stopped, "", 1},
        {"Cancelled", false, 1, KQCompareStop::Cancel, KQCompareOutcome::Stopped, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A file kept by the case before would make the check for its existence wrong, so each
        // case starts without one.
        QFile::remove(script);
        Describe(L("kq47"), k.keyless ? QString() : L("id"));
        const KQComparisonOptions keep = KQCurrentComparisonOptions();
        const int keepChoice = KQOrderFieldChoice();
        KQSyncOptions o = Job(2, 1, 1, 1);
        o.writeReport = k.writeReport;
        o.stopFlag = nullptr;
        if (k.keyless) {
            // Neither the automatic sort nor an order field: no key.
            KQComparisonOptions none = keep;
            none.nDataAutoSort = 0;
            KQSetCurrentComparisonOptions(none);
            KQSetOrderFieldChoice(1);
        }
        // The options are changed before the job is made and restored right after it. The keyless
        // cases can therefore fail only if the job takes them over in its constructor and not when
        // it is executed.
        KQSyncJob job(o);
        KQSetCurrentComparisonOptions(keep);
        KQSetOrderFieldChoice(keepChoice);
        if (k.request != KQCompareStop::None)
            job.stop().request(k.request);
        RecordingCompareProgress progress;
        EXPECT_EQ(job.execute(progress), k.outcome);
        EXPECT_EQ(job.errorCaption().toStdString(), k.caption);
        EXPECT_EQ(o.scriptKept, k.kept);
        // The options outlive the progress object, which ends with this pass of the loop, so they
        // must not go on pointing to it.
        EXPECT_EQ(o.progressWnd, nullptr);
        // A stopped or cancelled job keeps no error; only a failed one does.
        EXPECT_EQ(job.error().has_value(), k.outcome == KQCompareOutcome::Failed);
        if (k.outcome == KQCompareOutcome::Failed) {
            EXPECT_TRUE(job.error()->GetText().contains(L("cannot be matched")));
        }
        EXPECT_EQ(QFile::exists(script), k.kept == 1);
    }
}

// Three pairs stay within one DBMS, and the last goes from SQLite to PostgreSQL, where the command
// text has to suit a target other than the source.
INSTANTIATE_TEST_SUITE_P(Pairs, Synchronization,
                         testing::Values(PairParam{"SQLite", "SQLite", "SQLite"},
                                         PairParam{"PostgreSQL", "PostgreSQL", "PostgreSQL"},
                                         PairParam{"MariaDB", "MariaDB", "MariaDB"},
                                         PairParam{"SQLiteToPostgreSQL", "SQLite", "PostgreSQL"}),
                         [](const testing::TestParamInfo<PairParam>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
