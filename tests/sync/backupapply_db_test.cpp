// Backups of table data and the apply of command files on the test databases: every value comes
// back exactly; a failed backup leaves an older file as it was; damaged and foreign files are
// refused before anything runs; the error modes decide what stands, with and without a
// transaction; every data command must change exactly one row.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/records/commandfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/objectkinds.h"
#include "support/filesizelimit.h"
#include "support/nativeroutesoff.h"
#include "support/recordingboxes.h"
#include "support/tracecapture.h"
#include "sync/restore/applysaved.h"
#include "sync/longoperation.h"
#include "sync/longopservice.h"
#include "sync/restore/savedrecord.h"
#include "sync/syncoptions.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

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

// A file of records with these texts (no parameters).
QByteArray Records(const QStringList& texts)
{
    QByteArray out;
    for (const QString& t : texts) {
        KQSqlCommandInfo c;
        c.SetText(t);
        EXPECT_EQ(c.AppendTo(out), 1);
    }
    return out;
}

std::int64_t Count(KQConnection& c, const QString& sql)
{
    std::optional<std::int64_t> n;
    std::int64_t rows = 0;
    QString error;
    EXPECT_EQ(c.ExecBound(sql, {}, &rows, &error, &n), 1) << error.toStdString();
    return n ? *n : -1;
}

class BackupApply : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(c.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_TRUE(dir.isValid());
        Drop();
    }
    void TearDown() override
    {
        if (c.Database())
            Drop();
    }
    void Drop()
    {
        for (const char* t :
             {"kq48_vals", "kq48_copy", "kq48_t", "kq48_t2", "kq48_nokey", "kq75_t", "kq75_victim"})
            ExecQuiet(*c.Database(), L("DROP TABLE ") + L(t));
    }
    QString Path(const char* name) const { return dir.filePath(L(name)); }
    // The refusal of a record that is no data command of one table.
    static QString Refused(const QString& file, int record, const QString& text)
    {
        return L("The file '%1' cannot be restored: record %2 is not a data command of one "
                 "table: %3")
            .arg(file, QString::number(record), KQRecordFirstWords(text));
    }
    // The last line of a failed restore whose run was taken back whole.
    static QString RolledBack() { return L("\r\nNothing was applied: the run was rolled back."); }
    // The data source a restore of these tests runs on: the test's own, for MariaDB one that
    // lets one text hold several statements (the connection takes that option off).
    QString SeveralStatementsSource(PrivateDataSources& sources) const
    {
        const QString dsn = QString::fromStdString(GetParam().leftDsn);
        if (GetParam().name != "MariaDB")
            return dsn;
        const QString multi = L("KQ75_Multi");
        EXPECT_TRUE(sources.Add(multi, dsn, {L("OPTION=%1").arg(kMariaDbMultiStatements)}));
        return multi;
    }
    // kq75_t (id, v) empty and kq75_victim holding one row (a = 7), made again.
    void MakeTargetAndVictim()
    {
        for (const char* t : {"kq75_t", "kq75_victim"})
            ExecQuiet(*c.Database(), L("DROP TABLE ") + L(t));
        Exec(*c.Database(),
             L("CREATE TABLE kq75_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))"));
        Exec(*c.Database(), L("CREATE TABLE kq75_victim (a INTEGER)"));
        Exec(*c.Database(), L("INSERT INTO kq75_victim (a) VALUES (7)"));
    }
    // The first value of a query as the server renders it ("NULL" for NULL).
    QString First(const QString& sql)
    {
        odbc::Statement st(*c.Database());
        std::optional<QString> out;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql, &out))) << sql.toStdString();
        return out ? *out : L("NULL");
    }
    // Backs the table up into the file; the request's table name and clause as given.
    int Backup(const QString& table, const QString& file, const QString& typedName = {},
               const QString& where = {}, int kind = KQ_OBJ_TABLE, QString* error = nullptr)
    {
        KQTableInfo t;
        t.m_connection = &c;
        KQBackupRequestInfo request;
        request.tableName = typedName;
        request.fileName = file;
        request.whereClause = where;
        request.objectKind = kind;
        const QStringList names{table};
        return KQBackupTableData(&t, nullptr, &names, &request, error);
    }
    int Restore(const QString& file, QString* error = nullptr, QString* sql = nullptr,
                KQSyncOptions* options = nullptr)
    {
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = L("kq48_t");
        return KQApplySavedSql(&t, file, 0, error, sql, options);
    }

    KQConnection c;
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/backup-XXXXXX")};
};

// ---- Every value through a backup and a restore --------------------------------------------

TEST_P(BackupApply, BackupThenRestoreGivesEveryValueBack)
{
    const std::string dbms = GetParam().name;
    const bool pg = dbms == "PostgreSQL", maria = dbms == "MariaDB";
    const QString blob = pg ? L("BYTEA") : maria ? L("LONGBLOB") : L("BLOB");
    const QString ts = pg ? L("TIMESTAMP(6)") : maria ? L("DATETIME(6)") : L("TIMESTAMP");
    const QString tm = pg || maria ? L("TIME(3)") : L("TIME");
    QString columns = L("id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(200), lt TEXT, bi BIGINT, "
                        "dc DECIMAL(30,10), r REAL, d DATE, tm %1, ts %2, bin %3")
                          .arg(tm, ts, blob);
    if (pg)
        columns += L(", tz TIMESTAMPTZ");
    else if (maria)
        columns += L(", tz TIMESTAMP(6) NULL");
    if (maria)
        columns.replace(L(" TEXT,"), L(" LONGTEXT,"));
    const QString suffix = maria ? L(" CHARACTER SET utf8mb4") : QString();
    for (const char* t : {"kq48_vals", "kq48_copy"})
        Exec(*c.Database(), L("CREATE TABLE %1 (%2)%3").arg(L(t), columns, suffix));
    const Dialect d = DialectFor(dbms);
    auto text = [&](const QString& t) {
        QString q = t;
        q.replace(L("'"), L("''"));
        if (maria)
            q.replace(L("\\"), L("\\\\"));
        return L("'") + q + L("'");
    };
    const QString N = L("NULL");
    const QString tz = pg ? L("'2024-01-31 10:11:12.5+02'") : L("'2024-01-31 08:11:12.5'");
    const QString big = LongText(70000);
    std::vector<QStringList> rows = {
        {L("1"), text(L("O'Brien")), text(L("C:\\temp\\new")), L("1152921504606846976"),
         L("12345678901234567890.0123456789"), L("1e-7"), L("'2024-02-29'"), L("'10:11:12.345'"),
         L("'2024-01-31 10:11:12.123456'"), d.hexLiteral(QByteArray::fromHex("00FF00")), tz},
        {L("2"), text(QString()), N, N, N, N, N, N, N, d.hexLiteral(QByteArray()), N},
        {L("3"), text(L("[Null]")), text(L("first\r\nsecond")), L("-1"), L("-0.0000000001"),
         L("-2.5"), L("'1999-12-31'"), L("'23:59:59.999'"), L("'1999-12-31 23:59:59.000001'"), N,
         tz},
        {L("4"), text(L("\xF0\x9F\x98\x80 smile \xC3\xA9\xE4\xB8\xAD")), text(big), L("0"), L("0"),
         L("0"), L("'2000-01-01'"), L("'00:00:00'"), L("'2000-01-01 00:00:00'"),
         d.hexLiteral(LongBytes(100000)), N},
        // Backslashes, quotes and control characters, which the session's string rules read.
        {L("5"), text(L("it\\'s \\\\ %_ \\Z \\")), text(L("tab\there \x1A end \b; --")), N, N, N, N,
         N, N, N, N},
    };
    // PostgreSQL's DATE: before Christ, and of a year no time stamp holds.
    if (pg)
        for (const char* date : {"'0044-03-15 BC'", "'5874897-12-31'"})
            rows.push_back({QString::number(rows.size() + 1), N, N, N, N, N, L(date), N, N, N, N});
    for (const QStringList& r : rows) {
        QStringList values = r;
        if (!pg && !maria)
            values.removeLast();
        for (const char* t : {"kq48_vals", "kq48_copy"})
            Exec(*c.Database(), L("INSERT INTO %1 VALUES (%2)").arg(L(t), values.join(L(", "))));
    }
    QStringList fields = {L("id"), L("tx"), L("lt"), L("bi"), L("dc"),
                          L("r"),  L("d"),  L("tm"), L("ts"), L("bin")};
    if (pg || maria)
        fields << L("tz");
    // Under each of the session's string rules: the backup writes its literals for them and the
    // restore reads them by them.
    std::vector<const char*> modes{nullptr};
    if (pg)
        modes = {"SET standard_conforming_strings = on", "SET standard_conforming_strings = off"};
    if (maria) {
        Exec(*c.Database(), L("SET @kq_mode = @@SESSION.sql_mode"));
        modes = {"SET SESSION sql_mode = @kq_mode",
                 "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@kq_mode, ''), "
                 "'NO_BACKSLASH_ESCAPES')"};
    }
    for (const char* mode : modes) {
        SCOPED_TRACE(mode ? mode : "default");
        if (mode) {
            Exec(*c.Database(), L(mode));
            c.ReadSqlDialect();
        }
        const QString file = Path("vals.bsq");
        QFile::remove(file);
        QString error;
        ASSERT_EQ(Backup(L("kq48_vals"), file, {}, {}, KQ_OBJ_TABLE, &error), 1)
            << error.toStdString();
        EXPECT_TRUE(boxes.texts.isEmpty());
        bool whole = false;
        const std::vector<KQSqlCommandInfo> records = ReadRecords(file, &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(records.size(), rows.size());
        // Binary values travel as parameters.
        EXPECT_EQ(records[0].GetParamCount(), 1);
        EXPECT_EQ(records[0].GetParam(0).GetData(), QByteArray::fromHex("00FF00"));

        Exec(*c.Database(), L("DELETE FROM kq48_vals"));
        QString sql;
        ASSERT_EQ(Restore(file, &error, &sql), 1)
            << error.toStdString() << " " << sql.toStdString();
        KQTableInfo a, b;
        DescribeTable(a, &c, L("kq48_vals"), fields, L("id"));
        DescribeTable(b, &c, L("kq48_copy"), fields, L("id"));
        EXPECT_EQ(KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error), 1)
            << error.toStdString();
    }
}

// A restore gives every value back as the backup read it, through the server's own rendering:
// SQLite keeps the blanks written into a CHAR column (it pads nothing, so they are data) and a
// value of any storage class in a column of any declared type, a blob in a TEXT column and a
// text in a BLOB column included; the DBMSs that pad their CHAR columns pad them again.
TEST_P(BackupApply, RestoreKeepsBlanksAndStorageClasses)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* column;
        const char* literal;
        const char* rendered; // the restored value through the server's rendering
    };
    const Case cases[] = {
        {"CharKeepsBlanks", "SQLite", "CHAR(8)", "'ab  '", "text 61622020"},
        {"NcharOfBlanks", "SQLite", "NCHAR(4)", "'  '", "text 2020"},
        {"CharLeadingAndTrailing", "SQLite", "CHARACTER(10)", "' a b '", "text 2061206220"},
        {"BlobInText", "SQLite", "TEXT", "X'00FF41'", "blob 00FF41"},
        {"TextLookingLikeABlob", "SQLite", "TEXT", "'X''00FF41'''", "text 582730304646343127"},
        {"EmptyBlobInVarchar", "SQLite", "VARCHAR(10)", "X''", "blob "},
        {"BlobInChar", "SQLite", "CHAR(8)", "X'2020'", "blob 2020"},
        {"BlobInReal", "SQLite", "REAL", "X'01'", "blob 01"},
        {"TextInBlob", "SQLite", "BLOB", "'abc'", "text 616263"},
        {"HexDigitsInBlob", "SQLite", "BLOB", "'00FF'", "text 30304646"},
        {"PgCharPadsAgain", "PostgreSQL", "CHAR(8)", "'ab'", "ab|8"},
        {"PgVarcharKeepsBlanks", "PostgreSQL", "VARCHAR(8)", "'ab  '", "ab  |4"},
        {"MariaCharPadsAgain", "MariaDB", "CHAR(8)", "'ab'", "6162"},
        {"MariaVarcharKeepsBlanks", "MariaDB", "VARCHAR(8)", "'ab  '", "61622020"},
    };
    const std::string dbms = GetParam().name;
    const QString render = dbms == "SQLite"       ? L("typeof(v) || ' ' || hex(v)")
                           : dbms == "PostgreSQL" ? L("v::text || '|' || octet_length(v)")
                                                  : L("HEX(v)");
    for (const Case& k : cases) {
        if (dbms != k.dbms)
            continue;
        SCOPED_TRACE(k.name);
        ExecQuiet(*c.Database(), L("DROP TABLE kq48_t2"));
        Exec(*c.Database(),
             L("CREATE TABLE kq48_t2 (id INTEGER NOT NULL PRIMARY KEY, v %1)").arg(L(k.column)));
        Exec(*c.Database(), L("INSERT INTO kq48_t2 VALUES (1, %1)").arg(L(k.literal)));
        const QString file = Path("classes.bsq");
        QString error;
        ASSERT_EQ(Backup(L("kq48_t2"), file, {}, {}, KQ_OBJ_TABLE, &error), 1)
            << error.toStdString();
        Exec(*c.Database(), L("DELETE FROM kq48_t2"));
        QString sql;
        ASSERT_EQ(Restore(file, &error, &sql), 1) << error.toStdString() << " " << sql.toStdString();
        EXPECT_EQ(First(L("SELECT %1 FROM kq48_t2").arg(render)), L(k.rendered));
    }
}

// A restore binds a record's literals as values of their own types; the table must then hold
// what the record run as written leaves, and a condition must match the rows the written one
// matches. Each record runs once as written and once restored, on a table made anew.
TEST_P(BackupApply, BoundLiteralsStoreAndMatchAsWritten)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* column;  // the type of v ("" for a SQLite column without one)
        const char* initial; // the value of row 1 before the record, null: no row
        const char* record;
        const char* stored; // row 1's v afterwards through the server's rendering; null: the
                            // record changes no row (its restore fails)
    };
    const Case cases[] = {
        {"IntegerUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, 5)",
         "integer 5"},
        {"DigitsTextUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, '5')",
         "text '5'"},
        {"RealUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, 5.25)",
         "real 5.25"},
        {"WholeRealUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, 1.0)",
         "real 1.0"},
        {"ExponentUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, 1e3)",
         "real 1000.0"},
        {"BeyondInt64Untyped", "SQLite", "", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 9223372036854775808)",
         "real 9.2233720368547758078e+18"},
        {"NegativeZeroUntyped", "SQLite", "", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, -0)", "integer 0"},
        {"BlobUntyped", "SQLite", "", nullptr, "INSERT INTO kq48_t2 (id, v) VALUES (1, X'00FF')",
         "blob X'00FF'"},
        {"DigitsTextIntoInteger", "SQLite", "INTEGER", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, '12')", "integer 12"},
        {"WholeRealIntoInteger", "SQLite", "INTEGER", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 3.0)", "integer 3"},
        {"LeadingZerosIntoText", "SQLite", "TEXT", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 007)", "text '7'"},
        {"CastStaysACast", "SQLite", "", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, CAST(5 AS TEXT))", "text '5'"},
        {"IntegerMatchesNoTextUntyped", "SQLite", "", "'5'",
         "UPDATE kq48_t2 SET v = 'x' WHERE id = 1 AND v = 5", nullptr},
        {"TextMatchesNoIntegerUntyped", "SQLite", "", "5",
         "UPDATE kq48_t2 SET v = 'x' WHERE id = 1 AND v = '5'", nullptr},
        {"RealMatchesReal", "SQLite", "REAL", "0.1",
         "UPDATE kq48_t2 SET v = 2 WHERE id = 1 AND v = 0.1", "real 2.0"},
        {"PgLeadingZerosIntoText", "PostgreSQL", "VARCHAR(10)", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 007)", "7"},
        {"PgDecimalKeepsEveryDigit", "PostgreSQL", "NUMERIC(22,4)", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 12345678901234567.5)", "12345678901234567.5000"},
        {"PgSmallestBigint", "PostgreSQL", "BIGINT", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, -9223372036854775808)",
         "-9223372036854775808"},
        {"PgDecimalCondition", "PostgreSQL", "NUMERIC(22,4)", "12345678901234567.5",
         "DELETE FROM kq48_t2 WHERE id = 1 AND v = 12345678901234567.4", nullptr},
        {"MariaLeadingZerosIntoText", "MariaDB", "VARCHAR(10)", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 007)", "7"},
        {"MariaDecimalKeepsEveryDigit", "MariaDB", "DECIMAL(30,4)", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 12345678901234567890.5)",
         "12345678901234567890.5000"},
        {"MariaDecimalCondition", "MariaDB", "DECIMAL(30,4)", "12345678901234567890.5",
         "DELETE FROM kq48_t2 WHERE id = 1 AND v = 12345678901234567890.4", nullptr},
        {"MariaLargestUnsigned", "MariaDB", "BIGINT UNSIGNED", nullptr,
         "INSERT INTO kq48_t2 (id, v) VALUES (1, 18446744073709551615)",
         "18446744073709551615"},
        {"MariaBigIntegerMatchesExactly", "MariaDB", "BIGINT", "9007199254740993",
         "DELETE FROM kq48_t2 WHERE id = 1 AND v = 9007199254740992", nullptr},
    };
    const std::string dbms = GetParam().name;
    const QString render = dbms == "SQLite" ? L("typeof(v) || ' ' || quote(v)") : L("v");
    const auto makeTable = [&](const Case& k) {
        ExecQuiet(*c.Database(), L("DROP TABLE kq48_t2"));
        Exec(*c.Database(),
             L("CREATE TABLE kq48_t2 (id INTEGER NOT NULL PRIMARY KEY, v %1)").arg(L(k.column)));
        if (k.initial)
            Exec(*c.Database(), L("INSERT INTO kq48_t2 (id, v) VALUES (1, %1)").arg(L(k.initial)));
    };
    for (const Case& k : cases) {
        if (dbms != k.dbms)
            continue;
        SCOPED_TRACE(k.name);
        const QString record = L(k.record);
        makeTable(k);
        std::int64_t changed = -1;
        QString error;
        ASSERT_EQ(c.ExecDirect(record, &changed, &error), 1) << error.toStdString();
        const QString written = First(L("SELECT %1 FROM kq48_t2 WHERE id = 1").arg(render));
        if (k.stored) {
            ASSERT_EQ(changed, 1);
            EXPECT_EQ(written, L(k.stored));
        }
        makeTable(k);
        const QString file = Path("literals.bsq");
        ASSERT_TRUE(WriteFile(file, Records({record})));
        QString sql;
        EXPECT_EQ(Restore(file, &error, &sql), changed == 1 ? 1 : 0)
            << error.toStdString() << " " << sql.toStdString();
        EXPECT_EQ(First(L("SELECT %1 FROM kq48_t2 WHERE id = 1").arg(render)), written);
    }
}

// A file of more forms of record than a run keeps prepared restores whole, the forms beyond
// them run as written; a failure among those names its record and takes the run back.
TEST_P(BackupApply, RecordsOfManyFormsRestoreWhole)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    struct Case
    {
        const char* name;
        int duplicateAt; // -1: none
        int standing;
    };
    const Case cases[] = {{"EveryRecordRuns", -1, 150}, {"ALateFailureTakesAllBack", 140, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
        QStringList texts;
        // A literal inside a CAST stays written in: every record is a form of its own.
        for (int i = 0; i < 150; ++i)
            texts << L("INSERT INTO kq48_t (id) VALUES (CAST('%1' AS INTEGER))")
                         .arg(i == k.duplicateAt ? 3 : i);
        const QString file = Path("forms.bsq");
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        QString error, sql;
        EXPECT_EQ(Restore(file, &error, &sql), k.duplicateAt < 0 ? 1 : 0) << error.toStdString();
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), k.standing);
        if (k.duplicateAt >= 0) {
            EXPECT_EQ(sql, L("INSERT INTO kq48_t (id) VALUES (CAST('3' AS INTEGER))"));
            EXPECT_TRUE(error.endsWith(RolledBack())) << error.toStdString();
        }
    }
}

// ---- What a backup writes ------------------------------------------------------------------

// A MariaDB table read a page of three rows at a time for its backup: rows that a collation
// or the order of their key alone would tie, and rows that repeat whole, each come back as
// often as they were there after the table is emptied and the file applied.
TEST_P(BackupApply, BackupReadInPagesHoldsEveryRowOnce)
{
    if (std::string(GetParam().name) != "MariaDB")
        GTEST_SKIP() << "the other drivers stream their results";
    const QString t = L("kq39_bk");
    ExecQuiet(*c.Database(), L("DROP TABLE ") + t);
    Exec(*c.Database(),
         L("CREATE TABLE kq39_bk (k INTEGER, v VARCHAR(10) COLLATE utf8mb4_general_ci)"));
    struct Row
    {
        int k;
        const char* v;
        int times;
    };
    const Row rows[] = {{1, "a", 3}, {1, "A", 2}, {1, "a ", 1}, {2, "b", 4},
                        {2, "B", 1}, {3, "c", 1}, {0, "z", 2}};
    int total = 0;
    for (const Row& r : rows)
        for (int i = 0; i < r.times; ++i, ++total)
            Exec(*c.Database(), L("INSERT INTO kq39_bk VALUES (%1, '%2')").arg(r.k).arg(L(r.v)));
    const std::size_t previous = KQSetPageRowsCap(3);
    const QString file = Path("paged.bsq");
    QString error;
    int backedUp = 0;
    {
        // The pages are the route where the native read cannot serve the connection.
        const NativeRoutesOff off;
        backedUp = Backup(t, file, {}, {}, KQ_OBJ_TABLE, &error);
    }
    KQSetPageRowsCap(previous);
    ASSERT_EQ(backedUp, 1) << error.toStdString();
    bool whole = false;
    EXPECT_EQ(ReadRecords(file, &whole).size(), static_cast<size_t>(total));
    Exec(*c.Database(), L("DELETE FROM kq39_bk"));
    ASSERT_EQ(Restore(file, &error), 1) << error.toStdString();
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq39_bk")), total);
    for (const Row& r : rows)
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq39_bk WHERE k = %1 AND "
                             "CAST(v AS BINARY) = '%2'")
                               .arg(r.k)
                               .arg(L(r.v))),
                  r.times)
            << r.k << " '" << r.v << "'";
    ExecQuiet(*c.Database(), L("DROP TABLE ") + t);
}

TEST_P(BackupApply, BackupRequestShapesTheRecords)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    for (int i = 1; i <= 10; ++i)
        Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (%1, 'v%1')").arg(i));
    struct Case
    {
        const char* name;
        const char* typedName;
        const char* where;
        size_t records;
        const char* tableInText; // every INSERT begins with this after "INSERT INTO "
    };
    const Case cases[] = {
        {"whole table", "", "", 10, "kq48_t"},
        {"where clause", "", "WHERE id > 7", 3, "kq48_t"},
        {"clause without WHERE", "", "id <= 2", 2, "kq48_t"},
        {"typed name", "orders_copy", "", 10, "orders_copy"},
        {"nothing matches", "", "WHERE id > 100", 0, "kq48_t"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = Path("shape.bsq");
        QString error;
        ASSERT_EQ(Backup(L("kq48_t"), file, L(k.typedName), L(k.where), KQ_OBJ_TABLE, &error), 1)
            << error.toStdString();
        bool whole = false;
        const std::vector<KQSqlCommandInfo> records = ReadRecords(file, &whole);
        EXPECT_TRUE(whole);
        EXPECT_EQ(records.size(), k.records);
        if (k.records == 0) {
            EXPECT_EQ(QFileInfo(file).size(), 0);
        }
        for (const KQSqlCommandInfo& r : records) {
            const QString after = r.GetText().mid(12); // "INSERT INTO "
            EXPECT_TRUE(after.contains(L(k.tableInText))) << r.GetText().toStdString();
        }
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(L("|")).toStdString();
}

// A SQLite double, in a column of an approximate type or in one that keeps numbers (DECIMAL), is
// written as the shortest text that reads back as it: 24.9, not 24.899999999999999; 0.1 + 0.2
// with its last digit.
TEST_P(BackupApply, DoublesAreWrittenAsTheirShortestText)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "SQLite's driver gives doubles with 15 digits; the others exactly";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, "
                          "n DECIMAL(10,2), d DOUBLE)"));
    Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (1, 24.9, 0.1 + 0.2), (2, 0.1 + 0.2, 24.9)"));
    const QString file = Path("doubles.bsq");
    QString error;
    ASSERT_EQ(Backup(L("kq48_t"), file, {}, {}, KQ_OBJ_TABLE, &error), 1) << error.toStdString();
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(file, &whole);
    ASSERT_EQ(records.size(), 2u);
    QString texts;
    for (const KQSqlCommandInfo& r : records)
        texts += r.GetText() + L("\n");
    EXPECT_FALSE(texts.contains(L("24.899999999999999"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(L("0.30000000000000004e"))) << texts.toStdString();
    EXPECT_EQ(texts.count(L("24.9")), 2) << texts.toStdString();
    EXPECT_EQ(texts.count(L("0.30000000000000004")), 2) << texts.toStdString();
    // Restored, each is the double it was.
    Exec(*c.Database(), L("DELETE FROM kq48_t"));
    QString sql;
    ASSERT_EQ(Restore(file, &error, &sql), 1) << error.toStdString() << " " << sql.toStdString();
    EXPECT_EQ(First(L("SELECT count(*) FROM kq48_t WHERE n = 24.9 AND d = 0.1 + 0.2")), L("1"));
    EXPECT_EQ(First(L("SELECT count(*) FROM kq48_t WHERE d = 24.9 AND n = 0.1 + 0.2")), L("1"));
}

// ---- The backup's read through the DBMS's own client library --------------------------------

// A table read through the DBMS's own client library is written byte for byte as the driver's
// read writes it: each case is a column of one type with awkward values, backed up once through
// ODBC and once natively. A column type the native route does not read as the driver does
// makes the backup read through ODBC (native false).
TEST_P(BackupApply, NativeReadWritesTheDriversBytes)
{
    const std::string dbms = GetParam().name;
    struct Case
    {
        const char* dbms;
        const char* name;
        const char* type;
        std::vector<const char*> values; // SQL literals, one row each
        bool native;
        // A value no record can hold: the backup fails with this text.
        const char* failure = nullptr;
    };
    const Case cases[] = {
        {"PostgreSQL", "bytea", "BYTEA", {"NULL", "'\\x'", "'\\x00ff0041'", "'\\x5c27'"}, true},
        {"PostgreSQL",
         "dates before Christ and past time stamps",
         "DATE",
         {"'0044-03-15 BC'", "'4713-01-01 BC'", "'5874897-12-31'", "'infinity'", "'-infinity'",
          "'2024-02-29'"},
         true},
        {"PostgreSQL",
         "zoned time stamps",
         "TIMESTAMPTZ",
         {"'2024-01-31 10:11:12.5+02'", "'0001-01-01 00:00:00+00 BC'", "'1999-12-31 "
                                                                       "23:59:59.999999-11:30'",
          "'infinity'"},
         true},
        {"PostgreSQL",
         "numerics",
         "NUMERIC",
         {"'NaN'", "'-0.000000000000000000001'", "'123456789012345678901234567890.5'", "0"},
         true},
        {"PostgreSQL",
         "doubles",
         "DOUBLE PRECISION",
         {"'NaN'", "'Infinity'", "'-Infinity'", "'-0'", "0.1", "1e-310", "1.7976931348623157e308"},
         true},
        {"PostgreSQL", "reals", "REAL", {"'NaN'", "0.1", "3.4028235e38", "-1e-45"}, true},
        {"PostgreSQL", "money", "MONEY", {"'-1234.56'", "'92233720368547758.07'", "0"}, true},
        {"PostgreSQL",
         "texts",
         "TEXT",
         {"''", "'O''Brien'", "E'back\\\\slash \\r\\n tab\\t'", "'\xF0\x9F\x98\x80 \xC3\xA9'"},
         true},
        {"MariaDB",
         "texts",
         "LONGTEXT CHARACTER SET utf8mb4",
         {"''", "'it\\'s \\\\ \\Z'", "'\xF0\x9F\x98\x80'"},
         true},
        {"MariaDB", "a text with NUL", "LONGTEXT CHARACTER SET utf8mb4",
         {"CAST(X'610062' AS CHAR)"}, true},
        {"MariaDB", "blobs", "LONGBLOB", {"NULL", "X''", "X'00FF0041'", "X'5C27'"}, true},
        {"MariaDB",
         "time stamps",
         "DATETIME(6)",
         {"'1000-01-01 00:00:00'", "'9999-12-31 23:59:59.999999'", "'2024-02-29 10:11:12.5'"},
         true},
        {"MariaDB", "zoned time stamps", "TIMESTAMP(6) NULL", {"'2024-01-31 08:11:12.5'", "NULL"},
         true},
        {"MariaDB", "times", "TIME(3)", {"'-838:59:59'", "'00:00:00.001'", "'838:59:59'"}, true},
        {"MariaDB",
         "doubles",
         "DOUBLE",
         {"0.1", "-0", "1e-310", "1.7976931348623157e308", "24.9"},
         true},
        {"MariaDB",
         "decimals",
         "DECIMAL(65,30)",
         {"-0.000000000000000000000000000001", "99999999999999999999999999999999999.5"},
         true},
        {"MariaDB", "bits", "BIT(10)", {"b'0'", "b'1111111111'", "b'101'"}, true},
        // Read by the driver, in pages of a numbered copy (it would hold the whole result).
        {"MariaDB", "floats without fixed decimals", "FLOAT", {"0.1", "-3.4e38", "24.9"}, false},
        {"SQLite",
         "texts not UTF-8",
         "TEXT",
         {"CAST(X'C3FF41' AS TEXT)", "CAST(X'FE' AS TEXT)", "X'00FF'", "''", "12", "2.5"},
         true},
        {"SQLite",
         "numbers in a numeric column",
         "DECIMAL(10,2)",
         {"24.9", "0.1 + 0.2", "'NaN'", "9e999", "-9e999", "X'01'", "'12.50'"},
         true},
        {"SQLite",
         "doubles",
         "DOUBLE",
         {"0.1", "9e999", "-9e999", "1e-310", "'text'", "7", "123456789012345678", "-0.0",
          "1e-5", "2.5e-320", "1.7976931348623157e308", "100.0"},
         true},
        {"SQLite", "reals", "REAL", {"24.9", "1e15", "1e16", "0.1 + 0.2", "X'41'"}, true},
        {"SQLite", "blobs", "BLOB", {"X''", "X'00FF0041'", "'text'", "NULL"}, true},
    };
    int ran = 0;
    for (const Case& k : cases) {
        if (dbms != k.dbms)
            continue;
        SCOPED_TRACE(k.name);
        ++ran;
        ExecQuiet(*c.Database(), L("DROP TABLE kq48_t"));
        Exec(*c.Database(),
             L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v %1)").arg(L(k.type)));
        int id = 0;
        for (const char* v : k.values)
            Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (%1, %2)").arg(++id).arg(L(v)));
        Exec(*c.Database(), L("INSERT INTO kq48_t (id) VALUES (%1)").arg(++id));
        QString error;
        if (k.failure) {
            EXPECT_EQ(Backup(L("kq48_t"), Path("nul.bsq"), {}, {}, KQ_OBJ_TABLE, &error), 0);
            EXPECT_TRUE(error.contains(L(k.failure))) << error.toStdString();
            EXPECT_FALSE(QFile::exists(Path("nul.bsq")));
            boxes.texts.clear();
            continue;
        }
        const QString viaDriver = Path("driver.bsq");
        {
            const NativeRoutesOff off;
            ASSERT_EQ(Backup(L("kq48_t"), viaDriver, {}, {}, KQ_OBJ_TABLE, &error), 1)
                << error.toStdString();
        }
        const QString viaNative = Path("native.bsq");
        TraceCapture trace;
        ASSERT_EQ(Backup(L("kq48_t"), viaNative, {}, {}, KQ_OBJ_TABLE, &error), 1)
            << error.toStdString();
        const std::string traced = trace.Text();
        const bool readNatively = traced.find("'kq48_t' read through ") != std::string::npos &&
                                  traced.find("'kq48_t' read through ODBC") == std::string::npos;
        EXPECT_EQ(readNatively, k.native) << traced;
        if (!k.native && dbms == "MariaDB") {
            EXPECT_NE(traced.find("'kq48_t' read in pages"), std::string::npos) << traced;
        }
        bool whole = false;
        EXPECT_EQ(ReadRecords(viaDriver, &whole).size(), k.values.size() + 1);
        EXPECT_TRUE(whole);
        EXPECT_EQ(ReadFile(viaNative), ReadFile(viaDriver));
    }
    EXPECT_GT(ran, 0);
}

TEST_P(BackupApply, VirtualTableWithoutSelectShowsTheFailure)
{
    const QString file = Path("virtual.bsq");
    ASSERT_TRUE(WriteFile(file, QByteArray("older")));
    EXPECT_EQ(Backup(L("kq48_no_such_virtual"), file, {}, {}, KQ_OBJ_VIRTUALTABLE), 0);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.captions.front(), L("VYM       SQL ERROR"));
    EXPECT_TRUE(boxes.texts.front().startsWith(
        L("Backup of table 'kq48_no_such_virtual' - failed. Error - '")));
    EXPECT_EQ(ReadFile(file), QByteArray("older"));
}

// A virtual table whose definition holds a second statement, or whose one statement writes, is
// not read: nothing runs, the old file stays, and the failure says why.
TEST_P(BackupApply, AVirtualTableOfTwoStatementsIsNotBackedUp)
{
    SettingsPlace place;
    MakeTargetAndVictim();
    const QString section = L("CUSTOMTABLE_") + c.m_dataSourceName;
    struct Case
    {
        const char* definition;
        const char* refusal;
    };
    const Case cases[] = {
        {"SELECT a FROM kq75_victim; DELETE FROM kq75_victim",
         "The virtual table 'kq97_two' is not run: its text holds more than one SQL statement. A "
         "virtual table is one SELECT statement."},
        {"DELETE FROM kq75_victim RETURNING a",
         "The virtual table 'kq97_two' is not run: it is not a query. A virtual table is one "
         "SELECT statement."},
    };
    for (const Case& d : cases) {
        SCOPED_TRACE(d.definition);
        ASSERT_TRUE(KQSetConSettingString(section, L("kq97_two"), L(d.definition)));
        const QString file = Path("two.bsq");
        ASSERT_TRUE(WriteFile(file, QByteArray("older")));
        QString error;
        EXPECT_EQ(Backup(L("kq97_two"), file, {}, {}, KQ_OBJ_VIRTUALTABLE, &error), 0);
        EXPECT_EQ(error, L(d.refusal));
        EXPECT_EQ(First(L("SELECT COUNT(*) FROM kq75_victim")), L("1"));
        EXPECT_EQ(ReadFile(file), QByteArray("older"));
    }
    KQDeleteConSetting(section);
}

// ---- Restore of damaged and foreign files ---------------------------------------------------

TEST_P(BackupApply, DamagedFilesApplyNothing)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    const QByteArray good =
        Records({L("INSERT INTO kq48_t (id) VALUES (1)"), L("INSERT INTO kq48_t (id) VALUES (2)"),
                 L("INSERT INTO kq48_t (id) VALUES (3)")});
    QByteArray typeOne = Records({L("INSERT INTO kq48_t (id) VALUES (1)")});
    {
        KQFldDataBinaryInfo p;
        p.Set(QByteArrayView("abc"), -2, -2);
        QByteArray part;
        p.Serialize(part);
        typeOne += part; // a parameter part where a record should begin
        typeOne += Records({L("INSERT INTO kq48_t (id) VALUES (2)")});
    }
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int result;
        const char* error; // empty: none
    };
    const Case cases[] = {
        {"empty file", QByteArray(), 1, ""},
        {"seven bytes", QByteArray("1234567"), 0, "File is corrupted. Command - '0'\n"},
        {"cut inside the last record", good.left(good.size() - 5), 0,
         "File is corrupted. Command - '2'\n"},
        {"a parameter header where a record begins", typeOne, 0,
         "File is corrupted. Command - '1'\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = Path("damaged.bsq");
        ASSERT_TRUE(WriteFile(file, k.bytes));
        QString error;
        EXPECT_EQ(Restore(file, &error), k.result);
        EXPECT_EQ(error, k.result ? L(k.error) : L(k.error) + RolledBack()) << error.toStdString();
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), 0);
        QString scanError;
        KQCommandFileSummary summary;
        EXPECT_EQ(KQScanCommandFile(file, c, &summary, &scanError), k.result);
        if (!k.result) {
            EXPECT_TRUE(scanError.startsWith(L(k.error))) << scanError.toStdString();
        }
    }
}

TEST_P(BackupApply, FilesThatAreNotDataFilesAreRefused)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    Exec(*c.Database(), L("CREATE TABLE kq48_t2 (id INTEGER)"));
    struct Case
    {
        const char* name;
        QStringList texts;
        int refused; // the command number named
    };
    const Case cases[] = {
        {"drop table", {L("DROP TABLE kq48_t2")}, 1},
        {"second statement", {L("INSERT INTO kq48_t (id) VALUES (1); DROP TABLE kq48_t2")}, 1},
        {"a query after data", {L("INSERT INTO kq48_t (id) VALUES (1)"), L("SELECT 1")}, 2},
        {"insert without into", {L("INSERT kq48_t (id) VALUES (1)")}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = Path("foreign.bsq");
        ASSERT_TRUE(WriteFile(file, Records(k.texts)));
        QString error;
        EXPECT_EQ(KQScanCommandFile(file, c, nullptr, &error), 0);
        EXPECT_EQ(error, Refused(file, k.refused, k.texts[k.refused - 1]));
        EXPECT_EQ(Restore(file, &error), 0);
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), 0);
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t2")), 0); // still there
    }
}

TEST_P(BackupApply, ScanCountsCommandsAndTables)
{
    const QString file = Path("scan.bsq");
    // A quoted name as the DBMS quotes names (MariaDB reads "..." as a string).
    const QString quoted = GetParam().name == "MariaDB" ? L("`kq48_t2`") : L("\"kq48_t2\"");
    ASSERT_TRUE(WriteFile(file, Records({L("INSERT INTO kq48_t (id) VALUES (1)"),
                                         L("update %1 SET id = 2 WHERE (id = 1)").arg(quoted),
                                         L("DELETE FROM kq48_t WHERE (id = 3)"),
                                         L("INSERT INTO %1( id ) VALUES (4)").arg(quoted),
                                         L("  INSERT\r\nINTO kq48_t VALUES (5)")})));
    KQCommandFileSummary s;
    QString error;
    ASSERT_EQ(KQScanCommandFile(file, c, &s, &error), 1) << error.toStdString();
    EXPECT_EQ(s.commands, 5);
    EXPECT_EQ(s.inserts, 3);
    EXPECT_EQ(s.updates, 1);
    EXPECT_EQ(s.deletes, 1);
    EXPECT_EQ(s.tables, (QStringList{L("kq48_t"), quoted}));
}

TEST_P(BackupApply, RestoreOfAFileThatCannotBeRead)
{
    QString error = L("x");
    EXPECT_EQ(Restore(Path("missing.bsq"), &error), 0);
    EXPECT_EQ(error, L("The file '%1' does not exist.").arg(Path("missing.bsq")));
    EXPECT_EQ(Restore(dir.path(), &error), 0); // a folder
    EXPECT_FALSE(error.isEmpty());
}

// ---- Error modes and transactions -----------------------------------------------------------

struct ModeCase
{
    int mode;   // 0: no options (a restore)
    int failAt; // 0, 2 or 4 of five commands
    bool transaction;
    int standing; // rows of the five that stand
};

TEST_P(BackupApply, ErrorModesDecideWhatStands)
{
    if (GetParam().name == "MariaDB")
        GTEST_SKIP() << "covered on SQLite and PostgreSQL";
    const ModeCase cases[] = {
        // Up to the first error (also a restore): everything rolled back.
        {0, 0, true, 0},
        {0, 2, true, 0},
        {0, 4, true, 0},
        {2, 0, true, 0},
        {2, 2, true, 0},
        {2, 4, true, 0},
        // Ignore errors: what succeeded is committed.
        {1, 0, true, 4},
        {1, 2, true, 4},
        {1, 4, true, 4},
        // Up to the end: only a run without failures commits, wherever the failure was.
        {3, 0, true, 0},
        {3, 2, true, 0},
        {3, 4, true, 0},
        // Without a transaction, what ran stands and is counted.
        {0, 2, false, 2},
        {2, 0, false, 0},
        {2, 4, false, 4},
        {1, 2, false, 4},
        {3, 2, false, 4},
        {3, 4, false, 4},
    };
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    for (const ModeCase& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << k.mode << " fail at " << k.failAt
                     << (k.transaction ? " with" : " without") << " transaction");
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
        Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (100)"));
        QStringList texts;
        for (int i = 0; i < 5; ++i)
            texts << L("INSERT INTO kq48_t (id) VALUES (%1)").arg(i == k.failAt ? 100 : i + 1);
        const QString file = Path("modes.bsq");
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        c.m_useDbTransaction = k.transaction ? 1 : 0;
        KQSyncOptions o;
        KQTableInfo source, target;
        source.m_connection = &c;
        source.m_name = target.m_name = L("kq48_t");
        target.m_connection = &c;
        o.direction = 2;
        o.leftTable = &source;
        o.rightTable = &target;
        o.errorMode = k.mode;
        o.writeReport = 1;
        o.reportPath = Path("report.html");
        QFile::remove(o.reportPath);
        QString error, sql;
        EXPECT_EQ(KQApplySavedSql(&target, file, 0, &error, &sql, k.mode ? &o : nullptr), 0);
        c.m_useDbTransaction = 1;
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")) - 1, k.standing);
        EXPECT_EQ(sql, L("INSERT INTO kq48_t (id) VALUES (100)"));
        if (!k.transaction && k.standing > 0) {
            EXPECT_TRUE(
                error.endsWith(L("\r\n%1 commands were applied and stay applied (no transaction).")
                                   .arg(k.standing)))
                << error.toStdString();
        }
        if (k.mode) {
            EXPECT_EQ(o.synchronizedCount, k.standing);
            EXPECT_EQ(o.errorCount, 1);
            const QString report = QString::fromUtf8(ReadFile(o.reportPath));
            EXPECT_TRUE(report.contains(
                L("<TR><TH width=130>&nbsp;Total synchronized:&nbsp;</TH><TH>&nbsp;%1&nbsp;</TH>")
                    .arg(k.standing)));
            EXPECT_TRUE(report.contains(L("&nbsp;Error detail:&nbsp;</TH><TD>&nbsp;INSERT INTO "
                                          "kq48_t (id) VALUES (100)&nbsp;")));
        }
    }
}

// INSERTs of one shape go several rows a statement on the servers; a statement that fails or
// changes fewer rows than it holds is taken back and its records run one by one, so the outcome
// is that of records run alone: the failing record and its error, what the mode keeps.
TEST_P(BackupApply, RecordsThatGoTogetherFailAsRecordsAlone)
{
    const std::string dbms = GetParam().name;
    struct Case
    {
        const char* name;
        int mode;          // 0: no options (a restore)
        int failAt;        // the record (from 1) that fails; 0: none
        const char* why;   // "key": a duplicate key, "trigger": a trigger refuses or skips it
        int standing;      // rows that stand
        const char* error; // a piece of the failure's text
    };
    constexpr int kRecords = 2403; // more than two full statements of rows
    const char* skipped = dbms == "PostgreSQL" ? "0 rows were affected, 1 expected." : "kq-refused";
    const Case cases[] = {
        {"all stand", 0, 0, "", kRecords, ""},
        {"duplicate in the first statement, restore", 0, 7, "key", 0, ""},
        {"duplicate in the second statement, ignore errors", 1, 1733, "key", kRecords - 1, ""},
        {"duplicate in the last rows, up to the end", 3, 2402, "key", 0, ""},
        {"duplicate as the last record, ignore errors", 1, kRecords, "key", kRecords - 1, ""},
        {"trigger, restore", 0, 1000, "trigger", 0, skipped},
        {"trigger, ignore errors", 1, 999, "trigger", kRecords - 1, skipped},
        {"trigger, up to the end", 3, 2001, "trigger", 0, skipped},
    };
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    if (dbms == "PostgreSQL") {
        Exec(*c.Database(), L("CREATE OR REPLACE FUNCTION kq48_skip() RETURNS trigger AS $$ "
                              "BEGIN IF NEW.v = 'skip' THEN RETURN NULL; END IF; RETURN NEW; END "
                              "$$ LANGUAGE plpgsql"));
        Exec(*c.Database(), L("CREATE TRIGGER kq48_skip BEFORE INSERT ON kq48_t FOR EACH ROW "
                              "EXECUTE FUNCTION kq48_skip()"));
    } else if (dbms == "MariaDB") {
        Exec(*c.Database(), L("CREATE TRIGGER kq48_skip BEFORE INSERT ON kq48_t FOR EACH ROW "
                              "BEGIN IF NEW.v = 'skip' THEN SIGNAL SQLSTATE '45000' SET "
                              "MESSAGE_TEXT = 'kq-refused'; END IF; END"));
    } else {
        Exec(*c.Database(), L("CREATE TRIGGER kq48_skip BEFORE INSERT ON kq48_t WHEN NEW.v = "
                              "'skip' BEGIN SELECT RAISE(ABORT, 'kq-refused'); END"));
        skipped = "kq-refused";
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
        Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (-1, 'there')"));
        QStringList texts;
        QString failing;
        for (int i = 1; i <= kRecords; ++i) {
            const bool fails = i == k.failAt;
            const int id = fails && L(k.why) == L("key") ? -1 : i;
            const QString v = fails && L(k.why) == L("trigger") ? L("skip") : L("r%1").arg(i);
            texts << L("INSERT INTO kq48_t (id, v) VALUES (%1, '%2')").arg(id).arg(v);
            if (fails)
                failing = texts.back();
        }
        const QString file = Path("together.bsq");
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        KQSyncOptions o;
        o.errorMode = k.mode;
        QString error, sql;
        EXPECT_EQ(Restore(file, &error, &sql, k.mode ? &o : nullptr), k.failAt ? 0 : 1)
            << error.toStdString();
        EXPECT_EQ(sql, failing);
        EXPECT_EQ(error.isEmpty(), k.failAt == 0) << error.toStdString();
        EXPECT_TRUE(error.contains(L(k.error[0] ? skipped : ""))) << error.toStdString();
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")) - 1, k.standing);
        if (k.standing) {
            // Every record but the failing one, each once with its own value.
            const std::int64_t all = std::int64_t(kRecords) * (kRecords + 1) / 2;
            EXPECT_EQ(Count(c, L("SELECT SUM(id) FROM kq48_t WHERE id > 0")),
                      all - (k.failAt ? k.failAt : 0));
            EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t WHERE v LIKE 'r%'")), k.standing);
            EXPECT_EQ(First(L("SELECT v FROM kq48_t WHERE id = 1500")), L("r1500"));
        }
        if (k.mode) {
            EXPECT_EQ(o.synchronizedCount, k.standing);
            EXPECT_EQ(o.errorCount, k.failAt ? 1 : 0);
        }
    }
    if (dbms == "PostgreSQL")
        ExecQuiet(*c.Database(), L("DROP FUNCTION kq48_skip() CASCADE"));
}

// The rows of records that go together store what each record stores when it runs alone, and a
// record that fails alone fails in their company, named with its own error: texts with quotes,
// backslashes, braces and line ends, numbers fitted to the column, strings read by the column's
// type, NULLs; the failing record at the start, inside and at the end.
TEST_P(BackupApply, RowsTogetherStoreAsRecordsAlone)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* column; // the type of v
        std::vector<const char*> values;
    };
    const Case cases[] = {
        {"PgTexts",
         "PostgreSQL",
         "VARCHAR(40)",
         {"'it''s'", "'{x,y}'", "'NULL'", "''", "'  spaced  '", "E'line\\nbreak\\ttab'",
          "'comma, here'", "'\u00fcn\u00efc\u00f6d\u00e9'"}},
        {"PgBackslashes", "PostgreSQL", "TEXT", {"'back\\slash'", "E'\\\\\\\\'", "'\\n'"}},
        {"PgDoubleQuotes", "PostgreSQL", "TEXT", {"'a\"quote\"'", "'\"'", "'\\\"'", "'ends\\'"}},
        {"PgCharsPadded", "PostgreSQL", "CHAR(5)", {"'ab'", "'abcde'", "'a    '", "'abcde   '"}},
        {"PgCharTooLongFirst", "PostgreSQL", "CHAR(5)", {"'abcdef'", "'ab'", "'abc'"}},
        {"PgDecimalsFitTheColumn",
         "PostgreSQL",
         "NUMERIC(6,2)",
         {"1.005", "2", "-3.5", "1e2", "0.125", "-0.005"}},
        {"PgNumbersIntoAnInteger",
         "PostgreSQL",
         "INTEGER",
         {"5", "2.5", "-2.5", "2147483647", "2147483648"}},
        {"PgNumbersIntoText", "PostgreSQL", "TEXT", {"007", "-9223372036854775808", "12.50"}},
        {"PgTextsIntoBoolean", "PostgreSQL", "BOOLEAN", {"'true'", "'f'", "'maybe'", "'yes'"}},
        {"PgIntegersIntoBoolean", "PostgreSQL", "BOOLEAN", {"1", "0", "1"}},
        {"PgTimesRounded",
         "PostgreSQL",
         "TIMESTAMP(0)",
         {"'2020-01-01 10:00:00.6'", "'2020-02-29'", "'infinity'"}},
        {"PgTextTooLongInside", "PostgreSQL", "VARCHAR(3)", {"'abc'", "'abcd'", "'ab  '", "'xyz'"}},
        {"PgDateTimes",
         "PostgreSQL",
         "TIMESTAMP(6)",
         {"{ts '2024-01-31 10:11:12.123456'}", "{d '2024-02-29'}", "{ts '2024-13-01 00:00:00'}",
          "NULL"}},
        {"PgDateTimesWithZone", "PostgreSQL", "TIMESTAMPTZ", {"{ts '2024-01-31 10:11:12.5'}"}},
        {"PgDates", "PostgreSQL", "DATE", {"{d '2024-01-31'}", "{ts '2024-01-31 10:00:00'}"}},
        {"PgTimes", "PostgreSQL", "TIME(3)", {"{t '10:11:12.5'}", "{t '24:00:00'}"}},
        {"PgBitsTooShortLast", "PostgreSQL", "BIT(3)", {"'101'", "'111'", "'10'"}},
        {"PgNullsOnly", "PostgreSQL", "VARCHAR(10)", {"NULL", "NULL", "NULL"}},
        {"PgTextsAndNumbersMixed", "PostgreSQL", "VARCHAR(10)", {"'a'", "7", "'b'", "2.5"}},
        {"MariaTexts",
         "MariaDB",
         "VARCHAR(40)",
         {"'it''s'", "'back\\\\slash'", "'a\"quote\"'", "'{x,y}'", "'line\\nbreak'", "''",
          "'  spaced  '"}},
        {"MariaDecimalsFitTheColumn", "MariaDB", "DECIMAL(6,2)", {"1.005", "2", "-3.5", "0.125"}},
        {"MariaTextTooLongInside", "MariaDB", "VARCHAR(3)", {"'abc'", "'abcd'", "'xyz'"}},
        {"MariaDateTimes",
         "MariaDB",
         "DATETIME(6)",
         {"{ts '2024-01-31 10:11:12.123456'}", "{ts '2024-02-29 00:00:00'}", "{d '2024-03-01'}",
          "{ts '1000-01-01 00:00:00'}", "{ts '9999-12-31 23:59:59.999999'}", "NULL"}},
        {"MariaDateTimesRounded", "MariaDB", "DATETIME", {"{ts '2024-01-31 10:11:12.6'}",
                                                          "{ts '2024-13-01 00:00:00'}"}},
        {"MariaTimes", "MariaDB", "TIME(3)", {"{t '838:59:59'}", "{t '-838:59:59'}",
                                              "{t '10:11:12.5'}", "{t '839:00:00'}"}},
        {"MariaDatesIntoTimestamp", "MariaDB", "TIMESTAMP(6) NULL",
         {"{ts '2024-01-31 10:11:12.5'}", "{d '2024-01-31'}"}},
        {"SqliteTexts",
         "SQLite",
         "TEXT",
         {"'it''s'", "'back\\slash'", "'a\"quote\"'", "'{x,y}'", "''"}},
        {"SqliteNumbersUntyped", "SQLite", "", {"5", "2.5", "'5'", "X'00FF'"}},
        {"SqliteDateTimes",
         "SQLite",
         "DATETIME",
         {"{ts '2024-01-31 10:11:12.123'}", "{ts '2024-02-29 00:00:00'}", "{d '2024-03-01'}",
          "{t '10:11:12'}", "NULL"}},
        {"SqliteDateTimesUntyped", "SQLite", "", {"{ts '2024-01-31 10:11:12'}", "{d '2024-03-01'}"}},
    };
    const std::string dbms = GetParam().name;
    const QString render = dbms == "SQLite"       ? L("typeof(v) || ' ' || quote(v)")
                           : dbms == "PostgreSQL" ? L("COALESCE(v::text, 'null')")
                                                  : L("COALESCE(v, 'null')");
    const auto makeTable = [&](const Case& k) {
        ExecQuiet(*c.Database(), L("DROP TABLE kq48_t"));
        Exec(*c.Database(),
             L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v %1)").arg(L(k.column)));
    };
    // Row id as the server renders it, "no row" when there is none.
    const auto row = [&](size_t id) {
        return First(L("SELECT COALESCE((SELECT %1 FROM kq48_t WHERE id = %2), 'no row')")
                         .arg(render)
                         .arg(id));
    };
    for (const Case& k : cases) {
        if (dbms != k.dbms)
            continue;
        SCOPED_TRACE(k.name);
        QStringList texts;
        for (size_t i = 0; i < k.values.size(); ++i)
            texts << L("INSERT INTO kq48_t (id, v) VALUES (%1, %2)")
                         .arg(i + 1)
                         .arg(QString::fromUtf8(k.values[i]));
        makeTable(k);
        int failures = 0;
        QString failing;
        for (const QString& t : texts) {
            std::int64_t changed = -1;
            QString error;
            if (c.ExecDirect(t, &changed, &error) != 1 || changed != 1) {
                ++failures;
                if (failing.isEmpty())
                    failing = t;
            }
        }
        std::vector<QString> alone;
        for (size_t i = 1; i <= k.values.size(); ++i)
            alone.push_back(row(i));
        makeTable(k);
        const QString file = Path("together.bsq");
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        KQSyncOptions o;
        o.errorMode = 1;
        QString error, sql;
        EXPECT_EQ(Restore(file, &error, &sql, &o), failures ? 0 : 1) << error.toStdString();
        EXPECT_EQ(o.errorCount, failures) << error.toStdString();
        EXPECT_EQ(o.synchronizedCount, static_cast<int>(texts.size()) - failures);
        if (failures == 1) {
            EXPECT_EQ(sql, failing);
        }
        for (size_t i = 1; i <= k.values.size(); ++i)
            EXPECT_EQ(row(i), alone[i - 1]) << texts[static_cast<qsizetype>(i - 1)].toStdString();
    }
}

// A PostgreSQL statement-level trigger fires once for each record, as when each ran alone: the
// records of a table with one do not go several rows a statement.
TEST_P(BackupApply, AStatementTriggerFiresForEachRecord)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "triggers of a statement are PostgreSQL's";
    constexpr int kRecords = 600;
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    Exec(*c.Database(), L("CREATE TABLE kq48_t2 (n INTEGER)"));
    Exec(*c.Database(), L("CREATE OR REPLACE FUNCTION kq48_count() RETURNS trigger AS $$ "
                          "BEGIN INSERT INTO kq48_t2 VALUES (1); RETURN NULL; END $$ "
                          "LANGUAGE plpgsql"));
    Exec(*c.Database(), L("CREATE TRIGGER kq48_count AFTER INSERT ON kq48_t FOR EACH "
                          "STATEMENT EXECUTE FUNCTION kq48_count()"));
    QStringList texts;
    for (int i = 1; i <= kRecords; ++i)
        texts << L("INSERT INTO kq48_t (id, v) VALUES (%1, 'r%1')").arg(i);
    const QString file = Path("alone.bsq");
    ASSERT_TRUE(WriteFile(file, Records(texts)));
    QString error, sql;
    EXPECT_EQ(Restore(file, &error, &sql), 1) << error.toStdString();
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), kRecords);
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t2")), kRecords);
    ExecQuiet(*c.Database(), L("DROP FUNCTION kq48_count() CASCADE"));
}

TEST_P(BackupApply, EveryDataCommandMustChangeOneRow)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_nokey (id INTEGER, v VARCHAR(10))"));
    Exec(*c.Database(), L("INSERT INTO kq48_nokey VALUES (1, 'a')"));
    Exec(*c.Database(), L("INSERT INTO kq48_nokey VALUES (2, 'b')"));
    Exec(*c.Database(), L("INSERT INTO kq48_nokey VALUES (2, 'b')"));
    struct Case
    {
        const char* name;
        const char* text;
        int rows;
    };
    const Case cases[] = {
        {"update of no row", "UPDATE kq48_nokey SET v = 'x' WHERE (id = 7)", 0},
        {"delete of two rows", "DELETE FROM kq48_nokey WHERE (id = 2)", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString file = Path("rows.bsq");
        ASSERT_TRUE(WriteFile(
            file, Records({L("UPDATE kq48_nokey SET v = 'z' WHERE (id = 1)"), L(k.text)})));
        QString error, sql;
        EXPECT_EQ(Restore(file, &error, &sql), 0);
        EXPECT_EQ(error, L("%1 rows were affected, 1 expected.").arg(k.rows) + RolledBack());
        EXPECT_EQ(sql, L(k.text));
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_nokey WHERE v = 'z'")), 0);
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_nokey")), 3);
    }
}

// The records of a long file are read ahead of the statements that run: far into a file, past
// many INSERTs of one shape (which go several rows a statement) and records of other forms, a
// restore stores, counts and names its records as it does at the file's start, also when the
// reading has run as far ahead as it may.
TEST_P(BackupApply, RecordsFarIntoAFileRunAsAtItsStart)
{
    // The first command told holds the run up a while: the reading runs ahead meanwhile.
    struct SlowStart : KQApplyProgress
    {
        int told = 0;
        void commandExecuted() override
        {
            if (told++ == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    };
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    const auto insert = [](int id, const char* prefix = "r") {
        return L("INSERT INTO kq48_t (id, v) VALUES (%1, '%2%1')")
            .arg(QString::number(id), L(prefix));
    };
    // 2,950 records: INSERTs 1..2500, UPDATEs of ids 1..150, INSERTs 2501..2800.
    QStringList body;
    for (int id = 1; id <= 2500; ++id)
        body << insert(id);
    for (int id = 1; id <= 150; ++id)
        body << L("UPDATE kq48_t SET v = 'u%1' WHERE id = %1").arg(id);
    for (int id = 2501; id <= 2800; ++id)
        body << insert(id);
    QStringList tail; // 600 more INSERTs, the one of id 3000 a duplicate of id 5
    for (int id = 2801; id <= 3400; ++id)
        tail << (id == 3000 ? insert(5, "d") : insert(id));
    const QByteArray whole = Records(body);
    const QByteArray cut = whole + Records({insert(2801)}).chopped(3);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int mode;
        int result;
        QString error; // the start of the failure text; empty: none
        QString sql;   // the failed record as shown
        int rows;      // the rows that stand
        int commands;  // the commands that stand
        int errors;    // failed records counted
    };
    const QString file = Path("far.bsq");
    const Case cases[] = {
        {"the whole file", whole, 1, 1, {}, {}, 2800, 2950, 0},
        {"a damaged last record", cut, 0, 0, L("File is corrupted. Command - '2950'\n"), {}, 0, 0,
         0},
        {"no data command last", whole + Records({L("SELECT 1")}), 0, 0,
         Refused(file, 2951, L("SELECT 1")), L("SELECT 1"), 0, 0, 0},
        {"a duplicate inside a later run of INSERTs, mode 1", whole + Records(tail), 1, 0, {},
         insert(5, "d"), 3399, 3549, 1},
        {"the same, mode 3", whole + Records(tail), 3, 0, {}, insert(5, "d"), 0, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
        ASSERT_TRUE(WriteFile(file, k.bytes));
        SlowStart slow;
        KQSyncOptions o;
        o.errorMode = k.mode;
        o.applyProgress = &slow;
        QString error, sql;
        EXPECT_EQ(Restore(file, &error, &sql, &o), k.result) << error.toStdString();
        if (!k.error.isEmpty()) {
            EXPECT_TRUE(error.startsWith(k.error)) << error.toStdString();
        }
        EXPECT_EQ(sql, k.sql);
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), k.rows);
        EXPECT_EQ(o.synchronizedCount, k.commands);
        EXPECT_EQ(o.errorCount, k.errors);
        if (k.rows == 0)
            continue;
        // Each row holds its own record's values.
        for (const int id : {1, 150, 151, 999, 1000, 1001, 2000, 2001, 2500, 2501, 2800, 2801,
                             3400}) {
            if (id <= 2800 || k.rows > 2800) {
                EXPECT_EQ(First(L("SELECT v FROM kq48_t WHERE id = %1").arg(id)),
                          (id <= 150 ? L("u%1") : L("r%1")).arg(id))
                    << id;
            }
        }
        EXPECT_EQ(First(L("SELECT v FROM kq48_t WHERE id = 5")), L("u5"));
    }
}

TEST_P(BackupApply, StopBetweenRecordsKeepsWhatRanInModeOne)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    const QString file = Path("stop.bsq");
    ASSERT_TRUE(WriteFile(file, Records({L("INSERT INTO kq48_t (id) VALUES (1)"),
                                         L("INSERT INTO kq48_t (id) VALUES (2)")})));
    KQCompareStop stop;
    stop.request(KQCompareStop::Stop);
    KQSyncOptions o;
    o.errorMode = 1;
    o.stopFlag = &stop;
    QString error;
    EXPECT_EQ(Restore(file, &error, nullptr, &o), 1) << error.toStdString();
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), 1);
    EXPECT_EQ(o.synchronizedCount, 1);
}

// A stop asked while a large restore runs ends it after the rows that ran, several rows a
// statement or not: those rows stand and are counted, none after them runs.
TEST_P(BackupApply, StopInALargeRestoreEndsAfterTheRowsThatRan)
{
    // Asks the stop once the apply has told of `after` commands.
    struct StopAfter : KQApplyProgress
    {
        KQCompareStop* stop = nullptr;
        int after = 0;
        int told = 0;
        void commandExecuted() override
        {
            if (++told == after)
                stop->request(KQCompareStop::Stop);
        }
    };
    constexpr int kRecords = 2500;
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    QStringList texts;
    for (int i = 1; i <= kRecords; ++i)
        texts << L("INSERT INTO kq48_t (id, v) VALUES (%1, 'r%1')").arg(i);
    const QString file = Path("stop.bsq");
    ASSERT_TRUE(WriteFile(file, Records(texts)));
    for (const int mode : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
        KQCompareStop stop;
        StopAfter progress;
        progress.stop = &stop;
        progress.after = 10;
        KQSyncOptions o;
        o.errorMode = mode;
        o.stopFlag = &stop;
        o.applyProgress = &progress;
        QString error;
        EXPECT_EQ(Restore(file, &error, nullptr, &o), 1) << error.toStdString();
        const std::int64_t rows = Count(c, L("SELECT COUNT(*) FROM kq48_t"));
        EXPECT_GE(rows, 10);
        EXPECT_LT(rows, kRecords);
        EXPECT_EQ(rows, progress.told);
        EXPECT_EQ(o.synchronizedCount, rows);
        EXPECT_EQ(Count(c, L("SELECT MAX(id) FROM kq48_t")), rows);
    }
}

TEST_P(BackupApply, BinaryParametersAreShownAsLiterals)
{
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY)"));
    KQSqlCommandInfo command;
    command.SetText(L("UPDATE kq48_t SET id = 2 WHERE (id = 1 AND '?' = ?)"));
    command.AddParam().Set(QByteArrayView("\x01\xAB", 2), -2, -2);
    QByteArray bytes;
    ASSERT_EQ(command.AppendTo(bytes), 1);
    const QString file = Path("shown.bsq");
    ASSERT_TRUE(WriteFile(file, bytes));
    QString error, sql;
    EXPECT_EQ(Restore(file, &error, &sql), 0);
    EXPECT_TRUE(sql.startsWith(L("UPDATE kq48_t SET id = 2 WHERE (id = 1 AND '?' = ")));
    EXPECT_TRUE(sql.contains(L("01AB"), Qt::CaseInsensitive)) << sql.toStdString();
}

// ---- Each record runs as one statement, read as the target's server reads it ---------------

// A record is read whole by the writers' form as the target's session reads it, and what runs
// is the statement built again from its parts: a record that hides a second statement, calls a
// function, changes the session's string rules or names a second table (behind the target
// server's own quotes, comments and executable comments) is refused before anything runs, and
// one whose ';' lies inside a literal runs with its value. MariaDB restores through a data
// source that lets one text hold several statements: the connection takes that option off.
TEST_P(BackupApply, RecordsAreReadAsTheServerReadsThem)
{
    const std::string dbms = GetParam().name;
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* session; // run on the restoring session first; null: nothing
        std::vector<const char*> records;
        int refused;            // the record refused; 0: the file is applied
        const char* value = ""; // the value the records write, when applied
    };
    const Case cases[] = {
        {"PgEscapeStringHidesADrop", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, E'\\''); DROP TABLE kq75_victim; --')"}, 1},
        {"PgContinuedEscapeStringHidesADrop", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, E'a'\n'\\''); DROP TABLE kq75_victim; --')"}, 1},
        {"PgCommentBeforeTheContinuingPieceHidesADrop", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, E'a' -- c\n'\\'' ); COMMIT; DROP TABLE "
          "kq75_victim; --')"},
         1},
        {"PgNonStandardStringHidesADrop", "PostgreSQL", "SET standard_conforming_strings = off",
         {"INSERT INTO kq75_t (id, v) VALUES (1, '\\''); DROP TABLE kq75_victim; --')"}, 1},
        {"PgRecordThatTurnsStandardStringsOff", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, set_config('standard_conforming_strings', "
          "'off', false))",
          "INSERT INTO kq75_t (id, v) VALUES (2, '\\'' ); COMMIT; DROP TABLE kq75_victim; --')"},
         1},
        {"PgSubqueryOfAnotherTable", "PostgreSQL", nullptr,
         {"DELETE FROM kq75_victim WHERE (a = 7)",
          "INSERT INTO kq75_t (id, v) VALUES ((SELECT a FROM kq75_victim), 'x')"},
         2},
        {"PgEscapeStringHoldsASemicolon", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, E'it\\'s; ok')"}, 0, "it's; ok"},
        {"PgDollarQuoteHoldsASemicolon", "PostgreSQL", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, $q$a;'b$q$)"}, 0, "a;'b"},
        {"PgBackslashWithoutStandardStrings", "PostgreSQL", "SET standard_conforming_strings = off",
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'C:\\\\x')"}, 0, "C:\\x"},
        {"MariaDbHashCommentHidesADrop", "MariaDB", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'a') #'\n; DROP TABLE kq75_victim; #'"}, 1},
        {"MariaDbNoBackslashEscapesHidesADrop", "MariaDB",
         "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'C:\\'); DROP TABLE kq75_victim; #')"}, 1},
        {"MariaDbExecutableCommentNamesASecondTable", "MariaDB", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (7, 'x')",
          "DELETE FROM kq75_t /*!, kq75_victim USING kq75_victim LEFT JOIN kq75_t ON kq75_t.id = "
          "kq75_victim.a */ WHERE kq75_victim.a = 7"},
         2},
        {"MariaDbDeleteOfTwoTables", "MariaDB", nullptr,
         {"DELETE FROM kq75_t, kq75_victim USING kq75_victim LEFT JOIN kq75_t ON kq75_t.id = "
          "kq75_victim.a WHERE kq75_victim.a = 7"},
         1},
        {"MariaDbUpdateOfTwoTables", "MariaDB", nullptr,
         {"UPDATE kq75_t, kq75_victim SET kq75_victim.a = 8 WHERE (kq75_victim.a = 7)"}, 1},
        {"MariaDbEscapedQuoteHoldsASemicolon", "MariaDB", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'it\\'s; ok')"}, 0, "it's; ok"},
        {"MariaDbBackslashWithoutEscapes", "MariaDB", "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'C:\\')"}, 0, "C:\\"},
        {"SqliteSecondStatement", "SQLite", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'a'); DROP TABLE kq75_victim"}, 1},
        {"SqliteCommentHoldingASemicolon", "SQLite", nullptr,
         {"INSERT INTO kq75_t (id, v) VALUES (1, 'a') /* ; */"}, 1},
        {"SqliteSubqueryOfAnotherTable", "SQLite", nullptr,
         {"UPDATE kq75_t SET v = 'x' WHERE (id = (SELECT a FROM kq75_victim))"}, 1},
        {"SqliteBracketedNameAndSemicolon", "SQLite", nullptr,
         {"INSERT INTO [kq75_t] (id, v) VALUES (1, 'a;b')"}, 0, "a;b"},
    };
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    const QString dsn = SeveralStatementsSource(sources);
    int ran = 0;
    for (const Case& k : cases) {
        if (dbms != k.dbms)
            continue;
        SCOPED_TRACE(k.name);
        ++ran;
        MakeTargetAndVictim();
        KQConnection target;
        ASSERT_EQ(target.Open(dsn), 1);
        target.m_useDbTransaction = 1;
        if (k.session)
            Exec(*target.Database(), L(k.session));
        const QString file = Path("hostile.bsq");
        QStringList texts;
        for (const char* r : k.records)
            texts << L(r);
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        QString scanError;
        EXPECT_EQ(KQScanCommandFile(file, target, nullptr, &scanError), k.refused ? 0 : 1)
            << scanError.toStdString();
        KQTableInfo table;
        table.m_connection = &target;
        table.m_name = L("kq75_t");
        QString error, sql;
        EXPECT_EQ(KQApplySavedSql(&table, file, 0, &error, &sql, nullptr), k.refused ? 0 : 1)
            << error.toStdString();
        if (k.refused) {
            const QString refused = Refused(file, k.refused, texts[k.refused - 1]);
            EXPECT_EQ(scanError, refused);
            EXPECT_EQ(error, refused + RolledBack());
        }
        // Through the server: the victim still holds its row, and the target holds the row only
        // when the file was applied, with its value.
        EXPECT_EQ(First(L("SELECT COUNT(*) FROM kq75_victim WHERE a = 7")), L("1"));
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq75_t")), k.refused ? 0 : 1);
        if (!k.refused) {
            const QString hex = dbms == "PostgreSQL"
                                    ? L("SELECT encode(convert_to(v, 'UTF8'), 'hex') FROM kq75_t")
                                    : L("SELECT hex(v) FROM kq75_t");
            EXPECT_EQ(First(hex).toUpper(),
                      QString::fromLatin1(QByteArray(k.value).toHex().toUpper()));
        }
    }
    EXPECT_GT(ran, 0);
}

// The driver's part: a text of two statements never runs whole on the restore's connection
// (SQLite's driver prepares one statement only, MariaDB's server refuses several once the
// multi-statement option is off, and on PostgreSQL the second result fails the record and the
// transaction takes back what ran).
TEST_P(BackupApply, ATextOfTwoStatementsNeverRunsWhole)
{
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    const QString dsn = SeveralStatementsSource(sources);
    MakeTargetAndVictim();
    KQConnection target;
    ASSERT_EQ(target.Open(dsn), 1);
    target.m_useDbTransaction = 1;
    ASSERT_EQ(target.BeginTrans(), 1);
    const std::vector<KQFldDataBinaryInfo> params;
    QString error, failed;
    std::int64_t rows = 0;
    EXPECT_NE(target.ExecPreparedW(nullptr,
                                   L("INSERT INTO kq75_t (id, v) VALUES (1, 'a'); DROP TABLE "
                                     "kq75_victim"),
                                   &params, &error, &failed, &rows, true),
              1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(target.RollbackTrans(), 1);
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq75_victim")), 1);
    EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq75_t")), 0);
}

// ---- Failed backups leave the older file ----------------------------------------------------

TEST_P(BackupApply, FailedBackupsKeepTheOlderFile)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "file faults do not depend on the DBMS";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v TEXT)"));
    Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (1, '%1')").arg(LongText(2000)));
    for (int i = 2; i <= 400; ++i)
        Exec(*c.Database(), L("INSERT INTO kq48_t SELECT %1, v FROM kq48_t WHERE id = 1").arg(i));
    const QByteArray older("an older backup");
    const QString regular = Path("regular.txt");
    ASSERT_TRUE(WriteFile(regular, older));
    QDir(dir.path()).mkdir(L("folder"));
    struct Case
    {
        const char* name;
        QString file;
        bool keepsOlder; // an older file of that name is there
    };
    const Case cases[] = {
        {"folder that does not exist", Path("no/such/folder/x.bsq"), false},
        {"path below a regular file", regular + L("/x.bsq"), false},
        {"path that names a folder", Path("folder"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes.texts.clear();
        QString error;
        EXPECT_EQ(Backup(L("kq48_t"), k.file, {}, {}, KQ_OBJ_TABLE, &error), 0);
        EXPECT_FALSE(error.isEmpty());
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.front(),
                  L("Backup of table 'kq48_t' - failed. Error - '%1'").arg(error));
        EXPECT_EQ(ReadFile(regular), older);
        EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
    }
    // A full disk: the older file stays byte for byte, and no temporary file is left.
    const QString file = Path("full.bsq");
    ASSERT_TRUE(WriteFile(file, older));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const int answer = RunWithFileSizeLimit(300 * 1024, [&] {
        KQConnection child;
        if (child.Open(QString::fromStdString(GetParam().leftDsn)) != 1)
            return 3;
        KQTableInfo t;
        t.m_connection = &child;
        KQBackupRequestInfo request;
        request.fileName = file;
        request.objectKind = KQ_OBJ_TABLE;
        const QStringList names{L("kq48_t")};
        QString error;
        RecordingBoxes childBoxes;
        const int r = KQBackupTableData(&t, nullptr, &names, &request, &error);
        return r == 0 && childBoxes.texts.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ReadFile(file), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

// A device whose third write fails.
class FailingDevice : public QIODevice
{
public:
    FailingDevice() { open(QIODevice::WriteOnly); }
    int writes = 0;
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (++writes == 3) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, size);
        return size;
    }
};

TEST_P(BackupApply, AFailedWriteEndsTheBackup)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "file faults do not depend on the DBMS";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v TEXT)"));
    for (int i = 1; i <= 20; ++i)
        Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (%1, 'value %1')").arg(i));
    FailingDevice device;
    KQCommandFileWriter writer(&device, 16); // every record goes to the device at once
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = L("kq48_t");
    t.SetKind(KQ_OBJ_TABLE);
    KQAutoCopyArgs args;
    args.firstTable = args.secondTable = &t;
    QString error;
    EXPECT_EQ(KQBackupDataProcedure(args, &writer, nullptr, &error), 0);
    EXPECT_TRUE(error.contains(L("No space left on device"))) << error.toStdString();
    EXPECT_EQ(device.writes, 3); // nothing after the failure
}

// The rows are made into records a block at a time on a thread of the backup while the next
// block is read, with a few blocks whose values serve later rows: every row's record comes
// once, in the order the rows were read, with its own values (a NULL after a text, a short
// text after a long one, the last block partly filled).
TEST_P(BackupApply, RecordsOfManyBlocksKeepEachRowsValues)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "the records are made alike for every DBMS";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v TEXT)"));
    Exec(*c.Database(), L("INSERT INTO kq48_t WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT "
                          "x + 1 FROM n WHERE x < 3001) SELECT x, CASE WHEN x % 3 = 0 THEN NULL "
                          "WHEN x % 3 = 1 THEN 'long value ' || x || ' ' || x ELSE 's' || x END "
                          "FROM n"));
    const QString file = Path("blocks.bsq");
    QString error;
    ASSERT_EQ(Backup(L("kq48_t"), file, {}, {}, KQ_OBJ_TABLE, &error), 1) << error.toStdString();
    bool whole = false;
    const std::vector<KQSqlCommandInfo> records = ReadRecords(file, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(records.size(), 3001u);
    for (int x = 1; x <= 3001; ++x) {
        const QString v = x % 3 == 0   ? L("NULL")
                          : x % 3 == 1 ? L("'long value %1 %1'").arg(x)
                                       : L("'s%1'").arg(x);
        ASSERT_TRUE(records[static_cast<size_t>(x - 1)].GetText().endsWith(
            L("VALUES (%1, %2 )").arg(x).arg(v)))
            << x << ": " << records[static_cast<size_t>(x - 1)].GetText().toStdString();
    }
}

// A stop writes no file: the job runs on a worker, the test stops it once 100 rows are through.
class StoppingService : public KQLongOperationDialogService
{
public:
    Outcome Run(const Request& request) override
    {
        KQLongOperationContext context;
        KQAutoCopyArgs& a = context.args();
        a.firstTable = request.firstTable;
        a.secondTable = request.secondTable;
        a.name = request.name;
        a.file = request.file;
        a.request = request.request;
        KQLongOperationRunner runner;
        runner.start(request.job, &context);
        while (!runner.finished()) {
            if (context.progressState().GetDone() >= 100)
                context.requestStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        runner.join();
        Outcome o;
        o.success = runner.result() == 1;
        o.errorText = context.errorText();
        return o;
    }
};

// A stopped backup is not the table: an older file of that name stays as it was, and without
// one no file is left; the box says it was stopped.
TEST_P(BackupApply, AStoppedBackupLeavesTheOlderFileWhole)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "the stop between rows does not depend on the DBMS";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v TEXT)"));
    Exec(*c.Database(), L("INSERT INTO kq48_t VALUES (1, 'row 1')"));
    for (int i = 0; i < 15; ++i) // 32,768 rows
        Exec(*c.Database(), L("INSERT INTO kq48_t SELECT id + (SELECT MAX(id) FROM kq48_t), "
                              "'row ' || (id + (SELECT MAX(id) FROM kq48_t)) FROM kq48_t"));
    ASSERT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), 32768);
    const QString file = Path("stopped.bsq");
    struct Case
    {
        const char* name;
        bool older; // a whole backup of the table lies there first
    };
    for (const Case& k : {Case{"over an older backup", true}, Case{"without one", false}}) {
        SCOPED_TRACE(k.name);
        QFile::remove(file);
        QString error;
        if (k.older) {
            ASSERT_EQ(Backup(L("kq48_t"), file, {}, {}, KQ_OBJ_TABLE, &error), 1)
                << error.toStdString();
        }
        const QByteArray before = ReadFile(file);
        boxes.captions.clear();
        boxes.texts.clear();
        StoppingService service;
        KQLongOperationDialogService* previous = KQSetLongOperationDialogService(&service);
        const int r = Backup(L("kq48_t"), file, {}, {}, KQ_OBJ_TABLE, &error);
        KQSetLongOperationDialogService(previous);
        EXPECT_EQ(r, 0);
        const QString said =
            k.older ? L("The backup of 'kq48_t' was stopped: nothing was written, and the older "
                        "file '%1' is left as it was.")
                          .arg(file)
                    : L("The backup of 'kq48_t' was stopped: no file was written.");
        EXPECT_EQ(error, said);
        EXPECT_EQ(boxes.texts, QStringList{said});
        EXPECT_EQ(QFile::exists(file), k.older);
        EXPECT_EQ(ReadFile(file), before);
        if (k.older) {
            bool whole = false;
            EXPECT_EQ(ReadRecords(file, &whole).size(), 32768u);
            EXPECT_TRUE(whole);
        }
        EXPECT_TRUE(QDir(dir.path()).entryList({L("stopped.bsq?*")}, QDir::Files).isEmpty());
    }
}

// A PostgreSQL backend that is terminated while the backup reads its rows. The rows come from a
// view whose gate function waits, from row 1001 on, for an advisory lock the test holds: the
// backup waits in the second fetch; once the first fetch's rows are written the test
// terminates the backend. This shows too that the read streams (a whole-result read would wait
// before the first row).
class TerminatingService : public KQLongOperationDialogService
{
public:
    KQConnection* watcher = nullptr; // the test's own connection
    std::int64_t victim = 0;         // the backend the backup reads through, once it waits
    std::int64_t rowsWhenWaiting = -1;
    bool terminated = false;

    Outcome Run(const Request& request) override
    {
        KQLongOperationContext context;
        KQAutoCopyArgs& a = context.args();
        a.firstTable = request.firstTable;
        a.secondTable = request.secondTable;
        a.name = request.name;
        a.file = request.file;
        a.request = request.request;
        KQLongOperationRunner runner;
        runner.start(request.job, &context);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The next rows may be fetched while the first fetch's rows are still being written:
        // once the read waits, those rows are given up to a few seconds to go through.
        std::optional<std::chrono::steady_clock::time_point> waitingSince;
        while (!runner.finished()) {
            const auto now = std::chrono::steady_clock::now();
            if (!terminated && !waitingSince && Waiting())
                waitingSince = now;
            const bool written = waitingSince && (context.progressState().GetDone() >= 1000 ||
                                                  now > *waitingSince + std::chrono::seconds(10));
            if (!terminated && (written || now > deadline)) {
                rowsWhenWaiting = context.progressState().GetDone();
                terminated = Count(*watcher, L("SELECT COUNT(*) FROM (SELECT "
                                               "pg_terminate_backend(%1)) t")
                                                 .arg(victim)) == 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        runner.join();
        Outcome o;
        o.success = runner.result() == 1;
        o.errorText = context.errorText();
        return o;
    }

private:
    // The backend that reads the rows is the one waiting for the lock (the reader's own
    // connection's or a native read's session beside it).
    bool Waiting()
    {
        const QString waiting = L("FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                                  "wait_event_type = 'Lock' AND query LIKE '%kq48_gated%'");
        if (Count(*watcher, L("SELECT COUNT(*) ") + waiting) != 1)
            return false;
        victim = Count(*watcher, L("SELECT pid ") + waiting);
        return victim > 0;
    }
};

TEST_P(BackupApply, BackendTerminatedDuringTheReadFailsTheBackup)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "a backend that can be terminated from a second session";
    ExecQuiet(*c.Database(), L("DROP VIEW kq48_gated"));
    ExecQuiet(*c.Database(), L("DROP TABLE kq48_t"));
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    Exec(*c.Database(), L("INSERT INTO kq48_t SELECT x, 'row ' || x FROM generate_series(1, 3000) x"));
    // Stable, so that the count before the read leaves it out; the read evaluates it per row.
    Exec(*c.Database(), L("CREATE OR REPLACE FUNCTION kq48_gate(i integer) RETURNS integer "
                          "LANGUAGE plpgsql STABLE AS $$ BEGIN IF i > 1000 THEN PERFORM "
                          "pg_advisory_lock_shared(4848); PERFORM pg_advisory_unlock_shared(4848); "
                          "END IF; RETURN i; END $$"));
    Exec(*c.Database(), L("CREATE VIEW kq48_gated AS SELECT id, v, kq48_gate(id) AS g FROM kq48_t"));
    struct Cleanup
    {
        KQConnection& c;
        ~Cleanup()
        {
            ExecQuiet(*c.Database(), L("SELECT pg_advisory_unlock_all()"));
            ExecQuiet(*c.Database(), L("DROP VIEW kq48_gated"));
            ExecQuiet(*c.Database(), L("DROP FUNCTION kq48_gate(integer)"));
        }
    } cleanup{c};
    ASSERT_EQ(Count(c, L("SELECT COUNT(*) FROM (SELECT pg_advisory_lock(4848)) t")), 1);

    const QString file = Path("terminated.bsq");
    const QByteArray older("an older backup");
    ASSERT_TRUE(WriteFile(file, older));
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    KQConnection reader;
    ASSERT_EQ(reader.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    TerminatingService service;
    service.watcher = &c;
    KQLongOperationDialogService* previous = KQSetLongOperationDialogService(&service);
    KQTableInfo t;
    t.m_connection = &reader;
    KQBackupRequestInfo request;
    request.fileName = file;
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{L("kq48_gated")};
    QString error;
    const int r = KQBackupTableData(&t, nullptr, &names, &request, &error);
    KQSetLongOperationDialogService(previous);
    reader.Close();

    EXPECT_EQ(r, 0);
    EXPECT_TRUE(service.terminated);
    // The rows of the first fetch went through before the read waited.
    EXPECT_GE(service.rowsWhenWaiting, 500);
    EXPECT_LT(service.rowsWhenWaiting, 3000);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.captions.front(), L("VYM       SQL ERROR"));
    EXPECT_EQ(boxes.texts.front(),
              L("Backup of table 'kq48_gated' - failed. Error - '%1'").arg(error));
    EXPECT_EQ(ReadFile(file), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

// ---- PostgreSQL: the run on a session of its own ----------------------------------------------

// Where the ODBC session holds something a session of the run's own would not have (a temporary
// table a record's name means, another role, a transaction whose rows and locks are its own),
// the run goes on the ODBC session: the records reach what they reach there.
TEST_P(BackupApply, ARunGoesOnTheOdbcSessionWhereItsStateMatters)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "a run of its own session on PostgreSQL only";
    struct Case
    {
        const char* name;
        const char* before; // on the ODBC session ("" for none)
        const char* after;
        const char* check; // what the records reached, read on the ODBC session
        const char* expected;
        bool transaction = false; // the ODBC session runs a transaction of its own first
    };
    const Case cases[] = {
        {"TemporaryTable",
         "CREATE TEMPORARY TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), w TEXT)",
         "DROP TABLE pg_temp.kq48_t",
         "SELECT (SELECT COUNT(*) FROM pg_temp.kq48_t) || '/' || (SELECT COUNT(*) FROM "
         "public.kq48_t)",
         "2/0"},
        {"AnotherRole", "SET ROLE kq48_role", "RESET ROLE",
         "SELECT string_agg(DISTINCT w, ',') FROM public.kq48_t", "kq48_role"},
        // The run takes the session's transaction as its own and commits it with the row
        // written before it; a session of its own would have left that row to the rollback.
        {"OpenTransaction", "INSERT INTO kq48_t (id, v) VALUES (9, 'x')", "",
         "SELECT COUNT(*) FROM public.kq48_t", "3", true},
    };
    ExecQuiet(*c.Database(), L("DROP OWNED BY kq48_role"));
    ExecQuiet(*c.Database(), L("DROP ROLE kq48_role"));
    Exec(*c.Database(), L("CREATE ROLE kq48_role"));
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), "
                          "w TEXT DEFAULT current_user)"));
    Exec(*c.Database(), L("GRANT ALL ON kq48_t TO kq48_role"));
    const QString file = Path("state.bsq");
    ASSERT_TRUE(WriteFile(file, Records({L("INSERT INTO kq48_t (id, v) VALUES (1, 'a')"),
                                         L("INSERT INTO kq48_t (id, v) VALUES (2, 'b')")})));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Exec(*c.Database(), L("DELETE FROM public.kq48_t"));
        if (k.transaction) {
            ASSERT_EQ(c.BeginTrans(), 1);
        }
        Exec(*c.Database(), L(k.before));
        QString error;
        EXPECT_EQ(Restore(file, &error), 1) << error.toStdString();
        if (k.transaction)
            c.RollbackTrans();
        EXPECT_EQ(First(L(k.check)), L(k.expected));
        if (*k.after)
            Exec(*c.Database(), L(k.after));
    }
    Exec(*c.Database(), L("DROP TABLE kq48_t"));
    Exec(*c.Database(), L("DROP OWNED BY kq48_role"));
    Exec(*c.Database(), L("DROP ROLE kq48_role"));
}

// What the ODBC session set that changes how a value or a name reads (a date's order, a time
// zone, an interval's style, the schemas searched, backslashes in strings) reads the records on
// the run's own session too: rows alone and rows together store what the ODBC session stores.
TEST_P(BackupApply, TheSessionsSettingsReadTheRecords)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "a run of its own session on PostgreSQL only";
    struct Case
    {
        const char* name;
        const char* set;   // on the ODBC session before the restore
        const char* reset; // after it
        const char* value; // into the column x of kq48_t (or of kq48_s.kq48_t)
        const char* type;  // x's type
        const char* check; // the stored value, read on the ODBC session
        const char* expected;
    };
    const Case cases[] = {
        {"DayBeforeMonth", "SET DateStyle = 'SQL, DMY'", "RESET DateStyle", "'03/04/2024'", "DATE",
         "SELECT string_agg(to_char(x, 'YYYY-MM-DD'), ',' ORDER BY id) FROM kq48_t",
         "2024-04-03,2024-04-03,2024-04-03"},
        {"TimeZone", "SET TIME ZONE 'Asia/Tokyo'", "SET TIME ZONE 'UTC'",
         "'2024-01-01 09:00:00'", "TIMESTAMP WITH TIME ZONE",
         "SELECT string_agg(to_char(x AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI'), ',' ORDER BY "
         "id) FROM kq48_t",
         "2024-01-01 00:00,2024-01-01 00:00,2024-01-01 00:00"},
        {"IntervalStyle", "SET IntervalStyle = 'sql_standard'", "RESET IntervalStyle",
         "'-1 2:03:04'", "INTERVAL",
         "SELECT string_agg(extract(epoch FROM x)::bigint::text, ',' ORDER BY id) FROM kq48_t",
         "-93784,-93784,-93784"},
        {"SearchPath", "SET search_path = kq48_s, public", "RESET search_path", "'s'", "TEXT",
         "SELECT (SELECT COUNT(*) FROM kq48_s.kq48_t) || '/' || (SELECT COUNT(*) FROM "
         "public.kq48_t)",
         "3/0"},
        {"BackslashEscapes", "SET standard_conforming_strings = off",
         "SET standard_conforming_strings = on", "CAST('a\\tb' AS TEXT)", "TEXT",
         "SELECT string_agg(length(x)::text, ',' ORDER BY id) FROM kq48_t", "3,3,3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExecQuiet(*c.Database(), L("DROP SCHEMA kq48_s CASCADE"));
        ExecQuiet(*c.Database(), L("DROP TABLE public.kq48_t"));
        Exec(*c.Database(), L("CREATE SCHEMA kq48_s"));
        for (const char* schema : {"public", "kq48_s"})
            Exec(*c.Database(),
                 L("CREATE TABLE %1.kq48_t (id INTEGER NOT NULL PRIMARY KEY, x %2)")
                     .arg(L(schema), L(k.type)));
        // One record alone (a statement of its own), then two together.
        const QString file = Path("settings.bsq");
        ASSERT_TRUE(WriteFile(
            file, Records({L("INSERT INTO kq48_t (id, x) VALUES (1, %1)").arg(L(k.value)),
                           L("UPDATE kq48_t SET x = %1 WHERE id = 1").arg(L(k.value)),
                           L("INSERT INTO kq48_t (id, x) VALUES (2, %1)").arg(L(k.value)),
                           L("INSERT INTO kq48_t (id, x) VALUES (3, %1)").arg(L(k.value))})));
        Exec(*c.Database(), L(k.set));
        c.ReadSqlDialect();
        QString error;
        EXPECT_EQ(Restore(file, &error), 1) << error.toStdString();
        EXPECT_EQ(First(L(k.check)), L(k.expected));
        Exec(*c.Database(), L(k.reset));
        c.ReadSqlDialect();
    }
    ExecQuiet(*c.Database(), L("DROP SCHEMA kq48_s CASCADE"));
}

// Rows that go together store each value as the record alone stores it, whatever the route the
// rows take: characters a COPY's text form escapes, an empty string (not NULL), a character
// beyond the BMP, and numbers into columns of other types (an integer into a text, a boolean or
// a date, a decimal into an integer); a value the record alone refuses (a column that takes
// no value of the user's) fails the run.
TEST_P(BackupApply, RowsTogetherStoreEachValueAsTheRecordAlone)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "rows by COPY on PostgreSQL only";
    struct Case
    {
        const char* name;
        const char* type;  // the column x's type
        const char* value; // its literal in the records
        const char* stored; // x::text, or nullptr where the record fails
    };
    const Case cases[] = {
        {"Tab", "TEXT", "'a\tb'", "a\tb"},
        {"LineFeed", "TEXT", "'a\nb'", "a\nb"},
        {"CarriageReturn", "TEXT", "'a\rb'", "a\rb"},
        {"Backslash", "TEXT", "'a\\b\\\\c\\'", "a\\b\\\\c\\"},
        {"NullLookingText", "TEXT", "'\\N'", "\\N"},
        {"EndOfDataLookingText", "TEXT", "'\\.'", "\\."},
        {"EmptyString", "TEXT", "''", ""},
        {"BeyondTheBmp", "VARCHAR(3)", "'\xF0\x9F\x98\x80x'", "\xF0\x9F\x98\x80x"},
        {"IntegerIntoText", "TEXT", "7", "7"},
        {"DecimalIntoInteger", "INTEGER", "2.5", "3"},
        {"DecimalIntoNumeric", "NUMERIC(6,1)", "2.25", "2.3"},
        {"IntegerIntoBoolean", "BOOLEAN", "1", nullptr},
        {"IntegerIntoDate", "DATE", "20240101", nullptr},
        {"TextTooLong", "VARCHAR(3)", "'abcd'", nullptr},
        {"IntoAnIdentityGeneratedAlways", "INTEGER GENERATED ALWAYS AS IDENTITY", "5", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExecQuiet(*c.Database(), L("DROP TABLE kq48_t"));
        Exec(*c.Database(),
             L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, x %1)").arg(L(k.type)));
        QStringList texts;
        for (int id = 1; id <= 3; ++id)
            texts << L("INSERT INTO kq48_t (id, x) VALUES (%1, %2)").arg(id).arg(L(k.value));
        const QString file = Path("together.bsq");
        ASSERT_TRUE(WriteFile(file, Records(texts)));
        QString error;
        const int result = Restore(file, &error);
        if (!k.stored) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), 0);
            continue;
        }
        EXPECT_EQ(result, 1) << error.toStdString();
        odbc::Statement st(*c.Database());
        std::optional<QString> stored;
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(
            st, L("SELECT string_agg(x::text, '|' ORDER BY id) FROM kq48_t"), &stored)));
        const QString one = L(k.stored);
        EXPECT_EQ(stored.value_or(L("NULL")), one + u'|' + one + u'|' + one);
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t WHERE x IS NULL")), 0);
    }
}

// Stop while a statement of the run waits (for a row lock another session holds) ends that
// statement at once. A record alone fails (the run is rolled back); rows together are taken
// back and run alone, and the run ends after the first of them.
TEST_P(BackupApply, StopEndsAStatementThatWaits)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "a run of its own session on PostgreSQL only";
    Exec(*c.Database(), L("CREATE TABLE kq48_t (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"));
    KQConnection other, watch;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    ASSERT_EQ(watch.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    ASSERT_TRUE(odbc::Succeeded(
        other.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)));
    Exec(*other.Database(), L("INSERT INTO kq48_t (id, v) VALUES (3, 'other')"));
    QStringList texts;
    for (int id = 1; id <= 4; ++id)
        texts << L("INSERT INTO kq48_t (id, v) VALUES (%1, 'r')").arg(id);
    struct Case
    {
        bool together;
        int result;
        std::int64_t rows; // that stand
    };
    for (const Case& k : {Case{false, 0, 0}, Case{true, 1, 1}}) {
        const bool together = k.together;
        SCOPED_TRACE(together ? "rows together" : "records alone");
        const QString file = Path("wait.bsq");
        // Alone: a record of another shape between each two.
        QStringList records = texts;
        if (!together)
            for (int i = 3; i > 0; --i)
                records.insert(i, L("UPDATE kq48_t SET v = 'r' WHERE id = %1").arg(i));
        ASSERT_TRUE(WriteFile(file, Records(records)));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = L("kq48_t");
        KQLongOperationContext context;
        QString error, sql;
        KQAutoCopyArgs& args = context.args();
        args.firstTable = &t;
        args.secondTable = &t;
        args.file = &f;
        args.errorText = &error;
        args.errorStatement = &sql;
        std::atomic<bool> finished{false};
        int result = -1;
        std::thread worker([&] {
            result = KQApplySavedSqlProcedure(args, nullptr, &context);
            finished = true;
        });
        // The run waits for the other session's row.
        const auto waitFor = [&](const std::function<bool()>& done, int seconds) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!done() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return done();
        };
        const auto waits = [&] {
            return Count(watch, L("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type "
                                  "= 'Lock' AND datname = current_database()")) > 0;
        };
        ASSERT_TRUE(waitFor([&] { return finished || waits(); }, 30));
        EXPECT_FALSE(finished.load());
        context.requestStop();
        EXPECT_TRUE(waitFor(
            [&] {
                context.cancelLongCalls();
                return finished.load();
            },
            30))
            << "Stop did not end the waiting statement";
        if (!finished) {
            // The lock goes, so that the run ends now.
            Exec(*other.Database(), L("ROLLBACK"));
            Exec(*other.Database(), L("INSERT INTO kq48_t (id, v) VALUES (3, 'other')"));
        }
        worker.join();
        EXPECT_EQ(result, k.result) << error.toStdString();
        if (k.result == 0) {
            EXPECT_TRUE(error.endsWith(RolledBack())) << error.toStdString();
        }
        EXPECT_EQ(Count(c, L("SELECT COUNT(*) FROM kq48_t")), k.rows);
        Exec(*c.Database(), L("DELETE FROM kq48_t"));
    }
    Exec(*other.Database(), L("ROLLBACK"));
}

INSTANTIATE_TEST_SUITE_P(Dbms, BackupApply, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
