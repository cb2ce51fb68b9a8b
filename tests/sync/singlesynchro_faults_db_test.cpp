// The synchronization of one table pair where values are hard and runs fail: every kind of value
// round-trips through the command file on each DBMS; a source that fails in the middle of its
// rows, a full disk, a record that cannot be stored and an approximate column without a key
// leave the command file as it was before the run, or find their rows at the apply.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "support/filesizelimit.h"
#include "support/recordingboxes.h"
#include "support/serverclient.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace kqtest;

namespace {

// The helpers up to Apply do the same work as those of the other test of this synchronization. The
// unnamed namespace keeps the two sets apart when both are linked into one program.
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

// whole is set to false before the file is opened, so a missing file counts as not whole and a
// test cannot take it for an empty command file.
std::vector<KQSqlCommandInfo> ReadRecords(const QString& path, bool* whole)
{
    std::vector<KQSqlCommandInfo> out;
    QFile f(path);
    *whole = false;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo command;
    KQCommandFileReader::Result r;
    while ((r = reader.ReadNext(command)) == KQCommandFileReader::Result::Record)
        out.push_back(command);
    *whole = r == KQCommandFileReader::Result::End;
    return out;
}

// Applies the records on one handle in one transaction: the first one that fails ends the loop and
// rolls everything back. The error then also carries what the connection reported in failed.
bool Apply(KQConnection& c, const std::vector<KQSqlCommandInfo>& records, QString* error)
{
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(c.AllocStmt(&st)))
        return false;
    c.BeginTrans();
    bool ok = true;
    for (const KQSqlCommandInfo& r : records) {
        QString failed;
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
    c.FreeStmt(st, SQL_DROP);
    return ok;
}

// Hidden and system files are listed too, so that a temporary file left behind by a run shows up
// in the count.
QStringList FileNames(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// ---- Every value through the command file -------------------------------------------------

class ValueRoundTrip : public testing::TestWithParam<TestDbms>
{
protected:
    // The table is dropped before the test as well, because a run that broke off may have left it
    // behind. TearDown asks for the database first, since it also runs when an Open here has
    // failed.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(c[0].Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(c[1].Open(QString::fromStdString(GetParam().rightDsn)), 1);
        for (KQConnection& k : c)
            ExecQuiet(*k.Database(), L("DROP TABLE kq47_vals"));
    }
    void TearDown() override
    {
        for (KQConnection& k : c)
            if (k.Database())
                ExecQuiet(*k.Database(), L("DROP TABLE kq47_vals"));
    }
    KQConnection c[2];
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/vals-XXXXXX")};
};

TEST_P(ValueRoundTrip, EveryActionOverTheValueTable)
{
    const std::string dbms = GetParam().name;
    const bool pg = dbms == "PostgreSQL", maria = dbms == "MariaDB";
    // The three markers stand for the precision of ts, the type for bytes and the extra column tz,
    // which SQLite does not get. On MariaDB the NULL after TIMESTAMP is needed: without it such a
    // column may be NOT NULL, and a NULL stored in it may become the current time.
    QString ddl = L("CREATE TABLE kq47_vals (id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(200), "
                    "lt TEXT, bi BIGINT, dc DECIMAL(30,10), ts TIMESTAMP%1, bin %2%3)")
                      .arg(pg ? L("(6)") : maria ? L("(6) NULL") : QString(),
                           pg ? L("BYTEA") : maria ? L("LONGBLOB") : L("BLOB"),
                           pg ? L(", tz TIMESTAMPTZ") : maria ? L(", tz TIMESTAMP(6) NULL") : QString());
    if (maria)
        ddl += L(" CHARACTER SET utf8mb4");
    QStringList fields = {L("id"), L("tx"), L("lt"), L("bi"), L("dc"), L("ts"), L("bin")};
    if (pg || maria)
        fields << L("tz");
    for (KQConnection& k : c)
        Exec(*k.Database(), ddl);
    const Dialect d = DialectFor(dbms);
    // Quotes are doubled everywhere, and backslashes on MariaDB only, where they are escapes by
    // default. Without that, the text "ends with \" would escape its own closing quote.
    auto text = [&](const QString& t) {
        QString q = t;
        q.replace(L("'"), L("''"));
        if (maria)
            q.replace(L("\\"), L("\\\\"));
        return L("'") + q + L("'");
    };
    const QString crlf = L("first\r\nsecond");
    // (id, tx, lt, bi, dc, ts, bin, tz) as SQL.
    struct Row
    {
        int id;
        QStringList values;
    };
    const QString N = L("NULL");
    // Both spellings are the same moment: 10:11:12.5 at two hours ahead of UTC is 08:11:12.5 in
    // UTC. The MariaDB column takes no offset here, so it gets the second form.
    const QString tz = pg ? L("'2024-01-31 10:11:12.5+02'") : L("'2024-01-31 08:11:12.5'");
    // Each row carries values that a careless conversion would change. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold; the decimal has 30 digits; the times go down to microseconds.
    // Further rows hold a character of four UTF-8 bytes, line ends inside a text, a zero byte
    // inside the bytes, and empty values beside NULL.
    const std::vector<Row> source = {
        {1, {text(L("O'Brien")), text(L("C:\\temp\\new")), L("9007199254740993"),
             L("12345678901234567890.0123456789"), L("'2024-01-31 10:11:12.123456'"),
             d.hexLiteral(QByteArray::fromHex("00FF")), tz}},
        {2, {text(QString()), N, N, N, N, d.hexLiteral(QByteArray()), N}},
        {3, {text(L("[Null]")), text(crlf), L("-1"), L("-0.0000000001"),
             L("'1999-12-31 23:59:59.000001'"), N, tz}},
        {4, {text(L("\xF0\x9F\x98\x80 smile")), text(L("ends with \\")), L("0"), L("0"),
             L("'2000-01-01 00:00:00'"), d.hexLiteral(QByteArray::fromHex("0A0D00")), N}},
        {5, {text(L("same")), text(L("same")), L("5"), L("5"), N, N, N}},
    };
    // Row 1 differs from its source only slightly: by one in the last digit of the numbers and
    // times, and in one byte. Row 2 swaps NULL and empty. Rows 3 and 4 are absent, 5 is the same
    // and 9 is superfluous, which gives 2 UPDATEs, 2 INSERTs and 1 DELETE, 5 differences in all.
    const std::vector<Row> target = {
        {1, {text(L("OBrien")), text(L("C:/temp/new")), L("9007199254740992"),
             L("12345678901234567890.0123456788"), L("'2024-01-31 10:11:12.123457'"),
             d.hexLiteral(QByteArray::fromHex("00FE")), N}},
        {2, {N, text(QString()), L("2"), L("2"), L("'2002-02-02 02:02:02'"), N, tz}},
        {5, {text(L("same")), text(L("same")), L("5"), L("5"), N, N, N}},
        {9, {text(L("superfluous")), N, N, N, N, d.hexLiteral(QByteArray::fromHex("09")), N}},
    };
    auto insert = [&](KQConnection& k, const Row& r) {
        QStringList values = r.values;
        // The rows are written with tz as their last value; the SQLite table has no such column,
        // so the value is taken off again.
        if (!pg && !maria)
            values.removeLast();
        Exec(*k.Database(), QStringLiteral("INSERT INTO kq47_vals VALUES (%1, %2)")
                                .arg(r.id)
                                .arg(values.join(L(", "))));
    };
    for (const Row& r : source)
        insert(c[0], r);
    for (const Row& r : target)
        insert(c[1], r);
    KQTableInfo lt, rt;
    DescribeTable(lt, &c[0], L("kq47_vals"), fields, L("id"));
    DescribeTable(rt, &c[1], L("kq47_vals"), fields, L("id"));
    KQCompareStop stop;
    KQSyncOptions o;
    o.direction = 2;
    o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
    o.scriptPath = dir.filePath(L("vals.bsq"));
    o.leftTable = &lt;
    o.rightTable = &rt;
    o.stopFlag = &stop;
    ASSERT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 1) << o.errorText.toStdString();
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(o.scriptPath, &whole);
    EXPECT_TRUE(whole);
    std::map<QString, int> kinds;
    QByteArray again;
    for (const KQSqlCommandInfo& r : records) {
        ++kinds[r.GetText().section(QLatin1Char(' '), 0, 0)];
        ASSERT_EQ(r.AppendTo(again), 1);
    }
    // Writing the records again must give the file byte for byte, so the reader has lost neither a
    // value nor its kind.
    EXPECT_EQ(again, ReadFile(o.scriptPath));
    const std::map<QString, int> expected = {{L("DELETE"), 1}, {L("INSERT"), 2}, {L("UPDATE"), 2}};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(o.differencesFound, 5);
    QString error;
    ASSERT_TRUE(Apply(c[1], records, &error)) << error.toStdString();
    // The comparison gets descriptions of its own, so nothing that the run may have stored in lt
    // and rt can influence it.
    KQTableInfo a, b;
    DescribeTable(a, &c[0], L("kq47_vals"), fields, L("id"));
    DescribeTable(b, &c[1], L("kq47_vals"), fields, L("id"));
    EXPECT_EQ(KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error), 1)
        << error.toStdString();
}

// One test for each configured DBMS, with source and target both on it. The name of the DBMS
// becomes the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(Dbms, ValueRoundTrip, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

// ---- Runs that fail -------------------------------------------------------------------------

class SyncFaults : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(dir.isValid());
        script = dir.filePath(L("sync.bsq"));
        report = dir.filePath(L("report.html"));
    }
    // The right table is the target and all three actions are on. The options keep the two
    // pointers and the fixture's stop flag, so both descriptions must live until the run is over.
    KQSyncOptions Job(KQTableInfo* l, KQTableInfo* r)
    {
        KQSyncOptions o;
        o.direction = 2;
        o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
        o.scriptPath = script;
        o.reportPath = report;
        o.writeReport = 1;
        o.leftTable = l;
        o.rightTable = r;
        o.stopFlag = &stop;
        return o;
    }
    RecordingBoxes boxes;
    KQCompareStop stop;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/faults-XXXXXX")};
    QString script, report;
};

// The old content of the command file: whatever it held, byte for byte.
QByteArray OldContent()
{
    // The letters follow the position in the file, so bytes that were cut off, moved or
    // overwritten show up in a comparison. The length of 10,000 leaves room below the file size
    // limit that one of the tests sets.
    QByteArray old(10000, '\0');
    for (int i = 0; i < old.size(); ++i)
        old[i] = static_cast<char>('a' + i % 26);
    return old;
}

// A source view that fails at its 15,000th row of 20,000: on SQLite the rows stream, so 14,999
// INSERT records (far more than the writer's buffer) were written before the failure; the
// PostgreSQL server computes the view before it hands out the first row.
TEST_F(SyncFaults, SourceThatFailsInTheMiddleLeavesTheFileAsItWas)
{
    // A way to make a source fail in the middle. The setup statements run in order on the left
    // connection, since the view needs the table, and on PostgreSQL the function, to exist.
    // message is a part of the server's own error, which must reach the user.
    struct Source
    {
        const char* dbms;
        std::vector<const char*> setup;
        const char* message;
    };
    const Source sources[] = {
        {"SQLite",
         {"CREATE TABLE kq47_big (id INTEGER PRIMARY KEY, tx VARCHAR(20))",
          "INSERT INTO kq47_big (id, tx) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
          "FROM n WHERE i < 20000) SELECT i, 'r' || i FROM n",
          "CREATE VIEW kq47_bad AS SELECT id, CASE WHEN id = 15000 THEN json('{broken') ELSE tx "
          "END AS tx FROM kq47_big"},
         "malformed JSON"},
        {"PostgreSQL",
         {"CREATE TABLE kq47_big (id INTEGER PRIMARY KEY, tx VARCHAR(20))",
          "INSERT INTO kq47_big SELECT g, 'r' || g FROM generate_series(1, 20000) g",
          "CREATE FUNCTION kq47_fail(i INTEGER) RETURNS VARCHAR AS $$ BEGIN IF i = 15000 THEN "
          "RAISE EXCEPTION 'row 15000 is broken'; END IF; RETURN 'r' || i; END $$ LANGUAGE "
          "plpgsql",
          "CREATE VIEW kq47_bad AS SELECT id, kq47_fail(id) AS tx FROM kq47_big"},
         "row 15000 is broken"},
    };
    // The view goes first, because PostgreSQL refuses to drop a table or a function that a view
    // still uses. ExecQuiet lets the same list serve both DBMSs, though SQLite knows no DROP
    // FUNCTION. On the right side, kq47_bad is a plain table.
    auto drop = [](KQConnection& l, KQConnection& r) {
        ExecQuiet(*l.Database(), L("DROP VIEW kq47_bad"));
        ExecQuiet(*l.Database(), L("DROP TABLE kq47_big"));
        ExecQuiet(*l.Database(), L("DROP FUNCTION kq47_fail(INTEGER)"));
        ExecQuiet(*r.Database(), L("DROP TABLE kq47_bad"));
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.dbms);
        const TestDbms* d = FindTestDbms(source.dbms);
        ASSERT_TRUE(d);
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(d->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(d->rightDsn)), 1);
        drop(l, r);
        for (const char* sql : source.setup)
            Exec(*l.Database(), L(sql));
        // The target is empty, so each source row read before the failure calls for an INSERT.
        Exec(*r.Database(), L("CREATE TABLE kq47_bad (id INTEGER PRIMARY KEY, tx VARCHAR(20))"));
        KQTableInfo lt, rt;
        // A view has no primary key, so the order field id is what its rows are matched by.
        DescribeTable(lt, &l, L("kq47_bad"), {L("id"), L("tx")}, L("id"), KQ_OBJ_VIEW);
        DescribeTable(rt, &r, L("kq47_bad"), {L("id"), L("tx")}, L("id"));

        struct Case
        {
            const char* name;
            bool oldFile;
            int append;
        };
        // The three ways to start: no file yet, an old file to be replaced, and an old file to be
        // appended to. The failed run must leave no file in the first case and the old bytes in
        // the other two.
        for (const Case& c : {Case{"New", false, 0}, Case{"Replacing", true, 0},
                              Case{"Appending", true, 1}}) {
            SCOPED_TRACE(c.name);
            QFile::remove(script);
            QFile::remove(report);
            // A failed run sets the stop flag, as checked below. Without withdrawing it, the next
            // case would begin with a stop already requested.
            stop.withdraw();
            if (c.oldFile) {
                ASSERT_TRUE(WriteFile(script, OldContent()));
            }
            KQSyncOptions o = Job(&lt, &rt);
            o.appendScript = c.append;
            EXPECT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 0);
            EXPECT_TRUE(o.errorText.contains(L(source.message))) << o.errorText.toStdString();
            EXPECT_EQ(o.scriptKept, 0);
            EXPECT_EQ(o.errorCount, 1);
            EXPECT_TRUE(stop.requested());
            EXPECT_TRUE(ReadFile(report).contains("&nbsp;Error:&nbsp;"));
            if (c.oldFile) {
                // Only an exact comparison will do here. When appending, the old bytes are also
                // the start of the damaged file, so checking the beginning alone would not show
                // that the new records are gone.
                EXPECT_EQ(ReadFile(script), OldContent());
            } else {
                EXPECT_FALSE(QFile::exists(script));
            }
            if (c.append) {
                // Appending writes into the old file itself, so the user is told that it was cut
                // back. The sentence comes after the reason for the failure, on a line of its own.
                EXPECT_TRUE(o.errorText.endsWith(
                    L("\r\nThe command file '") + script +
                    L("' was cut back to its size before this run.")))
                    << o.errorText.toStdString();
            }
            // The report is there in each case, and the old command file beside it where there was
            // one. One file more would be a temporary file that the run did not remove.
            EXPECT_EQ(FileNames(dir.path()).size(), c.oldFile ? 2 : 1)
                << FileNames(dir.path()).join(L(" ")).toStdString();
        }
        drop(l, r);
    }
}

TEST_F(SyncFaults, FullDiskLeavesTheFileAsItWas)
{
    const TestDbms* sqlite = FindTestDbms("SQLite");
    // The braces close both connections before the child is started; the child then opens its own.
    ASSERT_TRUE(sqlite);
    {
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(sqlite->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(sqlite->rightDsn)), 1);
        for (KQConnection* k : {&l, &r}) {
            ExecQuiet(*k->Database(), L("DROP TABLE kq47_many"));
            Exec(*k->Database(), L("CREATE TABLE kq47_many (id INTEGER PRIMARY KEY, tx "
                                   "VARCHAR(40))"));
        }
        // The fixed part of the text has 28 characters, so 20,000 rows hold 560,000 characters
        // even without their numbers. That is far beyond the limit of 60,000 bytes, and the write
        // must fail somewhere in the middle.
        Exec(*l.Database(), L("INSERT INTO kq47_many (id, tx) WITH RECURSIVE n(i) AS (SELECT 1 "
                              "UNION ALL SELECT i + 1 FROM n WHERE i < 20000) SELECT i, 'a "
                              "row that must be inserted ' || i FROM n"));
    }
    for (const int append : {0, 1}) {
        SCOPED_TRACE(append);
        ASSERT_TRUE(WriteFile(script, OldContent()));
        QFile::remove(report);
        // The child reports: 1 failed as expected with a reason, 2 succeeded, 3 no connection.
        const int answer = RunWithFileSizeLimit(60000, [&] {
            KQConnection l, r;
            if (l.Open(QString::fromStdString(sqlite->leftDsn)) != 1 ||
                r.Open(QString::fromStdString(sqlite->rightDsn)) != 1)
                return 3;
            KQTableInfo lt, rt;
            DescribeTable(lt, &l, L("kq47_many"), {L("id"), L("tx")}, L("id"));
            DescribeTable(rt, &r, L("kq47_many"), {L("id"), L("tx")}, L("id"));
            KQSyncOptions o = Job(&lt, &rt);
            o.appendScript = append;
            // A report would be a second file under the same limit and would also upset the list
            // of files checked below.
            o.writeReport = 0;
            const int result = KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0);
            if (result)
                return 2;
            // 4 means that the run failed without giving a reason or claimed to have kept the
            // file, and 5 that an append did not say the file was cut back.
            if (o.errorText.isEmpty() || o.scriptKept != 0)
                return 4;
            if (append && !o.errorText.endsWith(L("was cut back to its size before this run.")))
                return 5;
            return 1;
        });
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(ReadFile(script), OldContent());
        // The old command file must be alone in the directory, so nothing half written remains
        // beside it.
        EXPECT_EQ(FileNames(dir.path()), QStringList{L("sync.bsq")});
    }
    // The connections of the first block are closed by now, so new ones are opened to drop the
    // tables.
    KQConnection l, r;
    ASSERT_EQ(l.Open(QString::fromStdString(sqlite->leftDsn)), 1);
    ASSERT_EQ(r.Open(QString::fromStdString(sqlite->rightDsn)), 1);
    ExecQuiet(*l.Database(), L("DROP TABLE kq47_many"));
    ExecQuiet(*r.Database(), L("DROP TABLE kq47_many"));
}

TEST_F(SyncFaults, TextWithAZeroCharacterTravelsWhole)
{
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection l, r;
    ASSERT_EQ(l.Open(QString::fromStdString(maria->leftDsn)), 1);
    ASSERT_EQ(r.Open(QString::fromStdString(maria->rightDsn)), 1);
    for (KQConnection* k : {&l, &r}) {
        ExecQuiet(*k->Database(), L("DROP TABLE kq47_zero"));
        Exec(*k->Database(), L("CREATE TABLE kq47_zero (id INTEGER PRIMARY KEY, tx "
                               "VARCHAR(20)) CHARACTER SET utf8mb4"));
    }
    Exec(*l.Database(), L("INSERT INTO kq47_zero VALUES (1, 'fine')"));
    // The value is a, a zero character and b. Code that treats the text as a zero-terminated
    // string anywhere on the way from the source through the command file to the target would
    // store only the a.
    Exec(*l.Database(), L("INSERT INTO kq47_zero VALUES (2, CONCAT('a', CHAR(0), 'b'))"));
    KQTableInfo lt, rt;
    DescribeTable(lt, &l, L("kq47_zero"), {L("id"), L("tx")}, L("id"));
    DescribeTable(rt, &r, L("kq47_zero"), {L("id"), L("tx")}, L("id"));
    KQSyncOptions o = Job(&lt, &rt);
    ASSERT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 1) << o.errorText.toStdString();
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
    EXPECT_TRUE(whole);
    QString error;
    ASSERT_TRUE(Apply(r, records, &error)) << error.toStdString();
    const QString query = L("SELECT id, HEX(tx) FROM kq47_zero ORDER BY id");
    // The result is read with ServerClientRows and not through KQConnection, so a loss in the
    // connection's own reading cannot hide one in the writing. HEX shows the zero: 610062 is the
    // whole value, while a cut one would be 61.
    const auto after = ServerClientRows("MariaDB", QString::fromStdString(maria->rightDsn), query);
    // If the query gives no rows at all, the empty list differs from the expected one and the test
    // fails as well.
    EXPECT_EQ(after.value_or(QStringList()), (QStringList{L("1|66696E65"), L("2|610062")}));
    ExecQuiet(*l.Database(), L("DROP TABLE kq47_zero"));
    ExecQuiet(*r.Database(), L("DROP TABLE kq47_zero"));
}

// Tables matched by an ORDER BY field, without a primary key or unique index, holding an
// approximate column: the conditions leave it out and find their rows at the apply.
TEST_F(SyncFaults, ApproximateColumnsWithoutKeyFindTheirRows)
{
    struct Case
    {
        const char* dbms;
        const char* approximate;
    };
    for (const Case& c : {Case{"PostgreSQL", "REAL"}, Case{"MariaDB", "FLOAT"}}) {
        SCOPED_TRACE(c.dbms);
        const TestDbms* d = FindTestDbms(c.dbms);
        ASSERT_TRUE(d);
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(d->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(d->rightDsn)), 1);
        for (KQConnection* k : {&l, &r}) {
            ExecQuiet(*k->Database(), L("DROP TABLE kq47_approx"));
            Exec(*k->Database(), QStringLiteral("CREATE TABLE kq47_approx (k INTEGER, w %1, tx "
                                                "VARCHAR(20))")
                                     .arg(L(c.approximate)));
        }
        // Row 1 differs in its text, row 2 is the same, and 3 and 4 exist on one side only. That
        // makes one UPDATE, one INSERT and one DELETE.
        Exec(*l.Database(), L("INSERT INTO kq47_approx VALUES (1, 0.1, 'new'), (2, 0.7, 'same'), "
                              "(3, 0.3, 'only left')"));
        Exec(*r.Database(), L("INSERT INTO kq47_approx VALUES (1, 0.1, 'old'), (2, 0.7, 'same'), "
                              "(4, 0.4, 'only right')"));
        KQTableInfo lt, rt;
        DescribeTable(lt, &l, L("kq47_approx"), {L("k"), L("w"), L("tx")}, L("k"));
        DescribeTable(rt, &r, L("kq47_approx"), {L("k"), L("w"), L("tx")}, L("k"));
        QFile::remove(script);
        KQSyncOptions o = Job(&lt, &rt);
        o.writeReport = 0;
        ASSERT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 1)
            << o.errorText.toStdString();
        bool whole = false;
        const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
        ASSERT_EQ(records.size(), 3u);
        // What follows the first WHERE must not hold the letter w. None of the right side's texts
        // contains one, so it could come only from the column. The text 'new' stands in the SET
        // part, before the WHERE, and an INSERT has no such part and passes.
        for (const KQSqlCommandInfo& rec : records)
            EXPECT_FALSE(rec.GetText().section(L("WHERE"), 1).contains(L("w")))
                << rec.GetText().toStdString();
        // Each change finds exactly its row.
        for (const KQSqlCommandInfo& rec : records) {
            if (rec.GetText().startsWith(L("INSERT")))
                continue;
            QString error;
            std::int64_t changed = -1;
            // Each command is tried in a transaction of its own and rolled back, so the next one,
            // and Apply after the loop, meet the target as it was.
            r.BeginTrans();
            ASSERT_EQ(r.ExecDirect(rec.GetText(), &changed, &error), 1) << error.toStdString();
            // changed starts at -1, so a call that does not set it fails here too. 0 would mean
            // that the condition missed its row, and 2 or more that it also matched others.
            EXPECT_EQ(changed, 1) << rec.GetText().toStdString();
            r.RollbackTrans();
        }
        QString error;
        ASSERT_TRUE(Apply(r, records, &error)) << error.toStdString();
        KQTableInfo a, b;
        DescribeTable(a, &l, L("kq47_approx"), {L("k"), L("w"), L("tx")}, L("k"));
        DescribeTable(b, &r, L("kq47_approx"), {L("k"), L("w"), L("tx")}, L("k"));
        EXPECT_EQ(KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error), 1)
            << error.toStdString();
        ExecQuiet(*l.Database(), L("DROP TABLE kq47_approx"));
        ExecQuiet(*r.Database(), L("DROP TABLE kq47_approx"));
    }
}

} // namespace

namespace {

// Keys whose order a case-folding collation changes, against PostgreSQL: the pair is either
// synchronized correctly (one UPDATE, nothing one-sided) or refused by the order check, never
// turned into INSERTs and DELETEs of rows both sides hold.
TEST_F(SyncFaults, CaseFoldingKeyCollations)
{
    // ddl is the left table with a key that ignores case; the right one is a PostgreSQL table with
    // an ordinary key.
    struct Case
    {
        const char* dbms;
        const char* ddl;
    };
    const Case cases[] = {
        {"SQLite", "CREATE TABLE kq47_ci (k VARCHAR(10) COLLATE NOCASE NOT NULL PRIMARY KEY, v "
                   "VARCHAR(10))"},
        {"MariaDB", "CREATE TABLE kq47_ci (k VARCHAR(10) NOT NULL PRIMARY KEY, v VARCHAR(10)) "
                    "CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"},
    };
    // Upper and lower case are mixed so that the order depends on the collation. By bytes it is
    // 10, 9, B, C, F, a, d, e; with case ignored it is 10, 9, a, B, C, d, e, F. A merge that took
    // one order for the other would pass over partners and report them as one-sided rows.
    const char* const keys[] = {"B", "a", "C", "d", "10", "9", "e", "F"};
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(pg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbms);
        const TestDbms* d = FindTestDbms(c.dbms);
        ASSERT_TRUE(d);
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(d->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(pg->rightDsn)), 1);
        ExecQuiet(*l.Database(), L("DROP TABLE kq47_ci"));
        ExecQuiet(*r.Database(), L("DROP TABLE kq47_ci"));
        Exec(*l.Database(), L(c.ddl));
        Exec(*r.Database(), L("CREATE TABLE kq47_ci (k VARCHAR(10) NOT NULL PRIMARY KEY, v "
                              "VARCHAR(10))"));
        for (const char* k : keys) {
            // Only the row with key C differs, 'new' against 'same', so one UPDATE is the single
            // correct result in either direction.
            Exec(*l.Database(), QStringLiteral("INSERT INTO kq47_ci VALUES ('%1', '%2')")
                                    .arg(L(k), qstrcmp(k, "C") == 0 ? L("new") : L("same")));
            Exec(*r.Database(), QStringLiteral("INSERT INTO kq47_ci VALUES ('%1', 'same')").arg(L(k)));
        }
        // Both directions work on the same tables, since the records are read and checked here but
        // not applied.
        for (const int direction : {2, 1}) {
            SCOPED_TRACE(direction);
            KQTableInfo lt, rt;
            DescribeTable(lt, &l, L("kq47_ci"), {L("k"), L("v")}, L("k"));
            DescribeTable(rt, &r, L("kq47_ci"), {L("k"), L("v")}, L("k"));
            QFile::remove(script);
            // A refusal in the pass before has set the stop flag, so it is withdrawn before each
            // run.
            stop.withdraw();
            KQSyncOptions o = Job(&lt, &rt);
            o.direction = direction;
            o.writeReport = 0;
            const int result = KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0);
            // Refusing is an allowed outcome, but only for the reason of the order and only
            // without leaving a command file. The checks of the records below do not apply then.
            if (result == 0) {
                EXPECT_TRUE(o.errorText.contains(L("not in key order"))) << o.errorText.toStdString();
                EXPECT_FALSE(QFile::exists(script));
                continue;
            }
            bool whole = false;
            const std::vector<KQSqlCommandInfo> records = ReadRecords(script, &whole);
            // A run that goes through must have matched all eight keys. A single pair missed would
            // add an INSERT or a DELETE to the one UPDATE.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_TRUE(records[0].GetText().startsWith(L("UPDATE")))
                << records[0].GetText().toStdString();
            EXPECT_EQ(o.differencesFound, 1);
        }
        ExecQuiet(*l.Database(), L("DROP TABLE kq47_ci"));
        ExecQuiet(*r.Database(), L("DROP TABLE kq47_ci"));
    }
}

} // namespace
