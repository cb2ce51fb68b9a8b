// Migration on the test DBMSs: tables (structure, data, both) between equal and different DBMSs
// compared afterwards by the data comparison, the cleared target that keeps its rows when a row
// fails, the column pairing, PostgreSQL identity columns, and stored procedures.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemaruns.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/scriptedboxes.h"
#include "support/serverclient.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/migration/migration.h"
#include "sync/structure/structsync.h"
#include "tests/sync/ddlsnapshot.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

void SetExportOptions(int value)
{
    for (const char* key : {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES, KQ_MIGRATION_FOREIGN_KEYS})
        KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), value);
}

// The parent and the migrated table on each source DBMS (key, index, foreign key) with the
// hard values: quotes, a backslash, an empty text, NULL, the text "[Null]", a character outside
// the BMP, a 30-digit decimal, 2^60, milliseconds, bytes and empty bytes.
std::vector<QString> SourceDdl(const std::string& dbms)
{
    QString types;
    if (dbms == "PostgreSQL")
        types = L("id bigint PRIMARY KEY, tx varchar(40), d numeric(30,10), big bigint, "
                  "ts timestamp(3), bin bytea, pid integer REFERENCES kq52_p (id)");
    else if (dbms == "MariaDB")
        types = L("id BIGINT PRIMARY KEY, tx VARCHAR(40), d DECIMAL(30,10), big BIGINT, "
                  "ts DATETIME(3), bin VARBINARY(64), pid INT, CONSTRAINT kq52_fk FOREIGN KEY "
                  "(pid) REFERENCES kq52_p (id)");
    else
        types = L("id INTEGER PRIMARY KEY, tx VARCHAR(40), d DECIMAL(30,10), big BIGINT, "
                  "ts TIMESTAMP, bin BLOB, pid INTEGER, CONSTRAINT kq52_fk FOREIGN KEY (pid) "
                  "REFERENCES kq52_p (id)");
    const QString engine = dbms == "MariaDB" ? L(" ENGINE=InnoDB CHARACTER SET utf8mb4") : QString();
    const Dialect dialect = DialectFor(dbms);
    const QString backslash = dbms == "MariaDB" ? L("'C:\\\\temp\\\\new'") : L("'C:\\temp\\new'");
    const QString decimal = dbms == "SQLite" ? L("'12345.0123456789'")
                                             : L("'12345678901234567890.1234567890'");
    const QString bytes = dialect.hexLiteral(QByteArray::fromHex("00ff10"));
    const QString empty = dbms == "PostgreSQL" ? L("''::bytea") : dbms == "MariaDB" ? L("''")
                                                                                    : L("X''");
    return {L("CREATE TABLE kq52_p (id integer PRIMARY KEY, name varchar(20))") + engine,
            L("INSERT INTO kq52_p VALUES (1, 'one'), (2, 'two')"),
            L("CREATE TABLE kq52_t (") + types + L(")") + engine,
            L("CREATE INDEX kq52_t_tx ON kq52_t (tx)"),
            // SQLite keeps a decimal as a double: its source gets one of 15 digits.
            L("INSERT INTO kq52_t VALUES (1, 'O''Brien', ") + decimal +
                L(", 1152921504606846976, '2024-01-31 10:11:12.123', ") +
                bytes + L(", 1)"),
            L("INSERT INTO kq52_t VALUES (2, ") + backslash + L(", '-0.0000000001', -5, "
                                                                  "'1999-12-31 23:59:59.000', ") +
                empty + L(", 2)"),
            L("INSERT INTO kq52_t VALUES (3, '', NULL, NULL, NULL, NULL, NULL)"),
            L("INSERT INTO kq52_t VALUES (4, '[Null]', '0', 0, '2000-01-01 00:00:00.5', NULL, 1)"),
            L("INSERT INTO kq52_t VALUES (5, '") + L("smile \xF0\x9F\x98\x80") +
                L("', '1.5', 7, '2024-02-29 00:00:00.001', NULL, NULL)")};
}

const QStringList kFields = {L("id"), L("tx"), L("d"), L("big"), L("ts"), L("bin"), L("pid")};

struct Pair
{
    const char* label;
    const char* source;
    const char* target;
};

class TableMigration : public testing::TestWithParam<Pair>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* s = FindTestDbms(GetParam().source);
        const TestDbms* t = FindTestDbms(GetParam().target);
        ASSERT_TRUE(s && t);
        m_sourceDsn = QString::fromStdString(s->leftDsn);
        m_targetDsn = QString::fromStdString(t->rightDsn);
        ASSERT_EQ(m_s.Open(m_sourceDsn), 1);
        ASSERT_EQ(m_t.Open(m_targetDsn), 1);
        m_s.m_useDbTransaction = 1;
        m_t.m_useDbTransaction = 1;
        DropAll();
        for (const QString& sql : SourceDdl(s->name))
            Exec(*m_s.Database(), sql);
        SetExportOptions(1);
    }
    void TearDown() override
    {
        DropAll();
        SetExportOptions(0);
    }
    void DropAll()
    {
        for (KQConnection* c : {&m_s, &m_t})
            if (c->Database())
                for (const char* t : {"kq52_t", "kq52_t3", "kq52_p"})
                    ExecQuiet(*c->Database(), L("DROP TABLE ") + L(t));
    }
    KQTableInfo Table(KQConnection* c, const QString& name)
    {
        KQTableInfo t;
        t.m_connection = c;
        t.m_kind = KQ_OBJ_TABLE;
        t.m_name = name;
        return t;
    }
    // Runs one table job; the context's error text on failure.
    int Run(int kind, const QString& source, const QString& target, const QString& newName,
            QString* error, int option = 0)
    {
        KQTableInfo s = Table(&m_s, source);
        KQTableInfo t = Table(&m_t, target);
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.structure = kind != KQ_AUTOCOPY_MIGRATE_DATA;
        args.data = kind != KQ_AUTOCOPY_MIGRATE_STRUCTURE;
        args.name = newName;
        args.option = option;
        args.context = &context;
        const int r = KQMigrateTable(args);
        *error = context.errorText() + L(" | ") + context.errorStatement();
        return r;
    }
    // The rows differing between the source table and the target table (through connections
    // of their own), as text.
    std::vector<std::string> Differences(const QString& target)
    {
        KQConnection l;
        KQConnection r;
        EXPECT_EQ(l.Open(m_sourceDsn), 1);
        EXPECT_EQ(r.Open(m_targetDsn), 1);
        KQTableInfo lt;
        KQTableInfo rt;
        DescribeTable(lt, &l, L("kq52_t"), kFields, L("id"));
        DescribeTable(rt, &r, target, kFields, L("id"));
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunDataComparison(job, progress, stop, result);
        std::vector<std::string> out;
        if (result.outcome != KQCompareOutcome::Complete || !result.left) {
            out.push_back("comparison did not complete");
            return out;
        }
        for (int i = 0; i < result.left->store.GetRowCount(); ++i)
            if (result.left->store.GetRow(i)->GetData() != 0 ||
                result.right->store.GetRow(i)->GetData() != 0) {
                QStringList a;
                QStringList b;
                for (int col = 0; col < kFields.size(); ++col) {
                    a << result.left->store.GetRow(i)->GetCell(col);
                    b << result.right->store.GetRow(i)->GetCell(col);
                }
                out.push_back((a.join('|') + L("  <>  ") + b.join('|')).toStdString());
            }
        if (result.left->store.GetRowCount() != 5)
            out.push_back("row count " + std::to_string(result.left->store.GetRowCount()));
        return out;
    }
    std::vector<std::string> TargetTypes(const QString& table)
    {
        std::vector<KQNativeColumn> columns;
        QString error;
        EXPECT_EQ(KQReadNativeColumns(&m_t, table, &columns, &error), 1) << error.toStdString();
        std::vector<std::string> out;
        for (const KQNativeColumn& c : columns)
            out.push_back((c.name + L(" ") + c.type).toStdString());
        return out;
    }

    QString m_sourceDsn;
    QString m_targetDsn;
    KQConnection m_s;
    KQConnection m_t;
    ScriptedBoxes m_boxes;
};

TEST_P(TableMigration, StructureDataAndBothGiveTheSameRows)
{
    QString error;
    // The parent first, so that the foreign key finds it; then the table with both steps.
    ASSERT_EQ(Run(KQ_AUTOCOPY_MIGRATE_TABLE, L("kq52_p"), QString(), QString(), &error), 1)
        << error.toStdString();
    ASSERT_EQ(Run(KQ_AUTOCOPY_MIGRATE_TABLE, L("kq52_t"), QString(), QString(), &error), 1)
        << error.toStdString();
    EXPECT_EQ(Differences(L("kq52_t")), std::vector<std::string>());

    if (std::string(GetParam().source) == GetParam().target) {
        // The same DBMS: the structure as its own catalog tells it, key, index and foreign key
        // included.
        EXPECT_EQ(JoinLines(DdlSnapshot(m_t, L("kq52_t"))),
                  JoinLines(DdlSnapshot(m_s, L("kq52_t"))));
    } else {
        const std::string types = testing::PrintToString(TargetTypes(L("kq52_t")));
        const std::string target = GetParam().target;
        const char* expected = target == "PostgreSQL"
                                   // SQLite's INTEGER PRIMARY KEY numbers itself: an identity.
                                   ? "{ \"id bigint GENERATED BY DEFAULT AS IDENTITY\", "
                                     "\"tx character varying(40)\", \"d numeric(30,10)\", "
                                     "\"big bigint\", \"ts timestamp(6) without time zone\", "
                                     "\"bin bytea\", \"pid bigint\" }"
                               : target == "MariaDB"
                                   ? "{ \"id bigint(20)\", \"tx varchar(40)\", \"d decimal(30,10)\", "
                                     "\"big bigint(20)\", \"ts datetime(3)\", \"bin longblob\", "
                                     "\"pid int(11)\" }"
                                   // A key that numbers no row is no row id on SQLite.
                                   : "{ \"id INT\", \"tx VARCHAR(40)\", \"d TEXT\", \"big INTEGER\", "
                                     "\"ts TIMESTAMP\", \"bin BLOB\", \"pid INTEGER\" }";
        EXPECT_EQ(types, expected);
    }

    // Structure only under a new name, then the data into it, this time with "Unicode Binding
    // Enable" on: every value is bound either way, so the rows are the same. (The first copy goes
    // first: its key, index and foreign key names would be taken.)
    ExecQuiet(*m_t.Database(), L("DROP TABLE kq52_t"));
    ASSERT_EQ(Run(KQ_AUTOCOPY_MIGRATE_STRUCTURE, L("kq52_t"), QString(), L("kq52_t3"), &error), 1)
        << error.toStdString();
    KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                    QString::fromLatin1(KQ_MIGRATION_UNICODE_BINDING), 1);
    const int dataOnly = Run(KQ_AUTOCOPY_MIGRATE_DATA, L("kq52_t"), L("kq52_t3"), QString(), &error);
    KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                    QString::fromLatin1(KQ_MIGRATION_UNICODE_BINDING), 0);
    ASSERT_EQ(dataOnly, 1) << error.toStdString();
    EXPECT_EQ(Differences(L("kq52_t3")), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Pairs, TableMigration,
                         testing::Values(Pair{"SqliteToSqlite", "SQLite", "SQLite"},
                                         Pair{"PgToPg", "PostgreSQL", "PostgreSQL"},
                                         Pair{"MariaToMaria", "MariaDB", "MariaDB"},
                                         Pair{"SqliteToPg", "SQLite", "PostgreSQL"},
                                         Pair{"PgToMaria", "PostgreSQL", "MariaDB"},
                                         Pair{"MariaToSqlite", "MariaDB", "SQLite"},
                                         Pair{"PgToSqlite", "PostgreSQL", "SQLite"}),
                         KQ_PARAM_NAME(Pair, label));

// ---- One DBMS on both sides --------------------------------------------------------------

class SameDbms : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(m_s.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(m_t.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        m_s.m_useDbTransaction = 1;
        m_t.m_useDbTransaction = 1;
        ASSERT_TRUE(m_dir.isValid());
        Drop();
    }
    void TearDown() override { Drop(); }
    void Drop()
    {
        for (KQConnection* c : {&m_s, &m_t}) {
            if (!c->Database())
                continue;
            for (const char* t : {"kq52_c", "kq52_o", "kq52_x", "kq52_r", "kq52_serial",
                                  "kq52_always", "kq52_vb", "kq52_vt", "kq52_dflt", "kq52_n"})
                ExecQuiet(*c->Database(), L("DROP TABLE ") + L(t));
            if (GetParam().name == "PostgreSQL")
                ExecQuiet(*c->Database(), L("DROP FUNCTION kq52_f(integer)"));
            if (GetParam().name == "MariaDB")
                ExecQuiet(*c->Database(), L("DROP PROCEDURE kq52_sp"));
        }
    }
    std::optional<QString> First(KQConnection& c, const QString& sql)
    {
        odbc::Statement st(*c.Database());
        if (!odbc::Succeeded(st.execDirect(sql)) || !odbc::Succeeded(st.fetch()))
            return std::nullopt;
        std::optional<QString> text;
        if (!odbc::Succeeded(st.getText(1, &text)))
            return std::nullopt;
        return text.value_or(L("<NULL>"));
    }
    // Runs one job on the given descriptors with a report.
    int Run(KQTableInfo& s, KQTableInfo& t, int kind, int option, QString* error)
    {
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.structure = kind != KQ_AUTOCOPY_MIGRATE_DATA;
        args.data = kind != KQ_AUTOCOPY_MIGRATE_STRUCTURE;
        args.option = option;
        args.context = &context;
        args.reportFile = Report();
        args.outcome = &m_record;
        const int r = KQMigrateTable(args);
        *error = context.errorText();
        return r;
    }
    QString Report() const { return m_dir.filePath(L("report.html")); }
    QString ReportText() const
    {
        QFile f(Report());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    KQTableInfo Table(KQConnection* c, const char* name, const QStringList& fields = {})
    {
        KQTableInfo t;
        t.m_connection = c;
        t.m_kind = KQ_OBJ_TABLE;
        t.m_name = L(name);
        for (const QString& f : fields) {
            KQTableField field;
            field.name = f;
            t.AddField(field);
        }
        return t;
    }

    KQConnection m_s;
    KQConnection m_t;
    QTemporaryDir m_dir;
    ScriptedBoxes m_boxes;
    KQRunOutcome m_record; // the outcome record of the last Run
};

// A data-only job that clears the target and fails on the 50th row leaves the target's own rows;
// without a transaction the job is refused before anything is deleted.
TEST_P(SameDbms, ClearedTargetKeepsItsRowsWhenARowFails)
{
    if (GetParam().name == "MariaDB")
        GTEST_SKIP() << "SQLite and PostgreSQL targets";
    const QString fill = L("INSERT INTO kq52_c (id, v) WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL "
                           "SELECT g + 1 FROM s WHERE g < 100) SELECT g, g FROM s");
    Exec(*m_s.Database(), L("CREATE TABLE kq52_c (id integer PRIMARY KEY, v integer)"));
    Exec(*m_s.Database(), fill);
    Exec(*m_t.Database(),
         L("CREATE TABLE kq52_c (id integer PRIMARY KEY, v integer CHECK (v <> 50))"));
    Exec(*m_t.Database(), L("INSERT INTO kq52_c VALUES (1001, 1), (1002, 2), (1003, 3)"));
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);

    KQTableInfo s = Table(&m_s, "kq52_c");
    KQTableInfo t = Table(&m_t, "kq52_c");
    QString error;
    EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 1, &error), 0);
    EXPECT_TRUE(error.endsWith(L(" The changes of this job were rolled back."))) << error.toStdString();
    EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_c WHERE id > 1000")), L("3"));
    EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_c")), L("3"));
    EXPECT_EQ(m_record.Text(), L("failed: 0 of 100 rows stand; the table 'kq52_c' is as it was"));
    const QString report = ReportText();
    EXPECT_TRUE(report.contains(L("&nbsp;0 ( from 100 )&nbsp;"))) << report.toStdString();
    EXPECT_TRUE(report.contains(L("Operation details")));
    EXPECT_TRUE(report.contains(L("The changes of this job were rolled back.")));

    m_t.m_useDbTransaction = 0;
    EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 1, &error), 0);
    EXPECT_EQ(error, L("Clearing the target table needs a transaction, and this data source "
                       "runs without one."));
    EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_c")), L("3"));
    EXPECT_EQ(m_record.Text(), L("failed: 0 rows stand; the target is as it was"));
    EXPECT_TRUE(ReportText().contains(L("runs without one.")));
}

// The bulk route sends its rows in batches, one on its way while the next is read: a row that
// fails in a later batch is named by its own number and values, and nothing of the job stays.
TEST_P(SameDbms, AFailingRowOfALaterBatchIsNamed)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL's COPY names the line of its batch";
    Exec(*m_s.Database(), L("CREATE TABLE kq52_n (id integer PRIMARY KEY, v integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_n SELECT g, g FROM generate_series(1, 12000) g"));
    Exec(*m_t.Database(),
         L("CREATE TABLE kq52_n (id integer PRIMARY KEY, v integer CHECK (v <> 11000))"));

    KQTableInfo s = Table(&m_s, "kq52_n");
    KQTableInfo t = Table(&m_t, "kq52_n");
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.data = 1;
    args.context = &context;
    EXPECT_EQ(KQMigrateTable(args), 0);
    EXPECT_TRUE(context.errorText().contains(L("kq52_n_v_check"))) << context.errorText().toStdString();
    EXPECT_TRUE(context.errorStatement().startsWith(L("COPY ")))
        << context.errorStatement().toStdString();
    EXPECT_TRUE(context.errorStatement().endsWith(L(" -- row 11000: 11000, 11000")))
        << context.errorStatement().toStdString();
    EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_n")), L("0"));
}

// A MariaDB source read a page of three rows at a time: rows that a collation ties and rows that
// repeat whole each reach the target as often as they were there.
TEST_P(SameDbms, RowsReadInPagesAreCopiedOnce)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "the other drivers stream their results";
    const QString columns = L("(k integer, v varchar(10) COLLATE utf8mb4_general_ci)");
    for (KQConnection* c : {&m_s, &m_t}) {
        ExecQuiet(*c->Database(), L("DROP TABLE kq39_mig"));
        Exec(*c->Database(), L("CREATE TABLE kq39_mig ") + columns);
    }
    struct Row
    {
        int k;
        const char* v;
        int times;
    };
    const Row rows[] = {{1, "a", 3}, {1, "A", 2}, {1, "a ", 1}, {2, "b", 4}, {0, "z", 2}};
    int total = 0;
    for (const Row& r : rows)
        for (int i = 0; i < r.times; ++i, ++total)
            Exec(*m_s.Database(), L("INSERT INTO kq39_mig VALUES (%1, '%2')").arg(r.k).arg(L(r.v)));
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    KQTableInfo s = Table(&m_s, "kq39_mig");
    KQTableInfo t = Table(&m_t, "kq39_mig");
    const std::size_t previous = KQSetPageRowsCap(3);
    QString error;
    const int copied = Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 0, &error);
    KQSetPageRowsCap(previous);
    EXPECT_EQ(copied, 1) << error.toStdString();
    EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq39_mig")), QString::number(total));
    for (const Row& r : rows)
        EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq39_mig WHERE k = %1 AND "
                               "CAST(v AS BINARY) = '%2'")
                                 .arg(r.k)
                                 .arg(L(r.v))),
                  QString::number(r.times))
            << r.k << " '" << r.v << "'";
    for (KQConnection* c : {&m_s, &m_t})
        ExecQuiet(*c->Database(), L("DROP TABLE kq39_mig"));
}

// The same columns in another order are paired by name; other names by position; a column the
// catalog lacks fails the table before any row.
TEST_P(SameDbms, ColumnsArePairedByNameOrPosition)
{
    Exec(*m_s.Database(), L("CREATE TABLE kq52_o (id integer PRIMARY KEY, a varchar(10), b integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_o VALUES (1, 'x', 10), (2, 'y', 20)"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_o (b integer, id integer PRIMARY KEY, a varchar(10))"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_x (k integer PRIMARY KEY, s varchar(10), n integer)"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_r (id integer PRIMARY KEY, a varchar(10), b integer)"));
    struct Case
    {
        const char* label;
        const char* target;
        QStringList targetFields;
        int result;
        const char* check;
        const char* expected;
    };
    const Case cases[] = {
        {"OtherOrder", "kq52_o", {}, 1, "SELECT a || ':' || CAST(b AS varchar(10)) FROM kq52_o WHERE id = 2",
         "y:20"},
        {"OtherNames", "kq52_x", {}, 1, "SELECT s || ':' || CAST(n AS varchar(10)) FROM kq52_x WHERE k = 2",
         "y:20"},
        {"MissingFromCatalog", "kq52_r", {"id", "gone", "b"}, 0, "SELECT COUNT(*) FROM kq52_r", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQTableInfo s = Table(&m_s, "kq52_o");
        KQTableInfo t = Table(&m_t, c.target, c.targetFields);
        QString error;
        EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 0, &error), c.result) << error.toStdString();
        QString check = L(c.check);
        if (GetParam().name == "MariaDB")
            check.replace(QRegularExpression(L("(\\w+) \\|\\| ':' \\|\\| (.*) FROM")),
                          L("CONCAT(\\1, ':', \\2) FROM"));
        EXPECT_EQ(First(m_t, check), L(c.expected)) << check.toStdString();
        if (c.result == 0) {
            EXPECT_TRUE(error.startsWith(L("Column 'gone' is not in the catalog of 'kq52_r'.")))
                << error.toStdString();
        }
    }
}

// Columns that share names go to the column of their name, whatever the order, whatever
// columns only one side has or has switched off; a source column that finds no name of its own
// among otherwise matching columns refuses the table before any row.
TEST_P(SameDbms, ColumnsWithCommonNamesNeverGoByPosition)
{
    Exec(*m_s.Database(), L("CREATE TABLE kq52_o (id integer PRIMARY KEY, a varchar(10), "
                            "b varchar(10), c varchar(10))"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_o VALUES (1, 'a1', 'b1', 'c1'), (2, 'a2', 'b2', 'c2')"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_r (id integer PRIMARY KEY, c varchar(10), "
                            "b varchar(10), a varchar(10), note varchar(10) DEFAULT 'n')"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_x (id integer PRIMARY KEY, c varchar(10), "
                            "z varchar(10), a varchar(10))"));
    struct Case
    {
        const char* label;
        QStringList sourceFields; // empty: every column
        const char* target;
        QStringList targetFields;
        int result;
        const char* rows; // "id:a:b:c:note" of the target's row 2; "" no row
        const char* error;
    };
    const Case cases[] = {
        {"OtherOrderAndAColumnOfItsOwn", {}, "kq52_r", {}, 1, "2:a2:b2:c2:n", ""},
        {"SourceFieldSwitchedOff", {"id", "a", "c"}, "kq52_r", {}, 1, "2:a2:NULL:c2:n", ""},
        {"TargetFieldSwitchedOff", {"id", "a", "c"}, "kq52_r", {"id", "c", "a"}, 1,
         "2:a2:NULL:c2:n", ""},
        {"UnpairedSourceColumnRefused", {}, "kq52_x", {}, 0, "",
         "Columns of 'kq52_o' without a column of the same name in 'kq52_x': 'b'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Exec(*m_t.Database(), L("DELETE FROM ") + L(c.target));
        KQTableInfo s = Table(&m_s, "kq52_o", c.sourceFields);
        KQTableInfo t = Table(&m_t, c.target, c.targetFields);
        QString error;
        EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 0, &error), c.result) << error.toStdString();
        if (*c.error) {
            EXPECT_TRUE(error.startsWith(L(c.error))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        QStringList row;
        odbc::Statement st(*m_t.Database());
        const QString columns = std::string(c.target) == "kq52_r" ? L("id, a, b, c, note")
                                                                  : L("id, a, z, c, z");
        ASSERT_TRUE(odbc::Succeeded(st.execDirect(L("SELECT ") + columns + L(" FROM ") +
                                                  L(c.target) + L(" WHERE id = 2"))));
        if (odbc::Succeeded(st.fetch()))
            for (int i = 1; i <= 5; ++i) {
                std::optional<QString> v;
                st.getText(i, &v);
                row << v.value_or(L("NULL"));
            }
        EXPECT_EQ(row.join(L(":")), L(c.rows));
    }
}

// A job that fails after its CREATE TABLE committed by itself (MariaDB DDL, or any DBMS without
// a transaction) drops the table it created and says so; a DBMS whose DDL is rolled back says
// "rolled back". Either way the target's catalog holds no such table and the next attempt runs.
TEST_P(SameDbms, AFailedJobLeavesNoTableBehind)
{
    if (GetParam().name == "SQLite")
        GTEST_SKIP() << "SQLite does not check the foreign key's parent when the table is made";
    struct Case
    {
        int transaction;
        const char* says; // how the error text ends
    };
    const bool maria = GetParam().name == "MariaDB";
    const Case cases[] = {
        {1, maria ? " The table 'kq52_c' that this job created was dropped again; the target "
                    "holds no part of this job."
                  : " The changes of this job were rolled back."},
        {0, " The table 'kq52_c' that this job created was dropped again; the target holds no "
            "part of this job."},
    };
    const QString engine = maria ? L(" ENGINE=InnoDB") : QString();
    Exec(*m_s.Database(), L("CREATE TABLE kq52_dflt (id integer PRIMARY KEY)") + engine);
    Exec(*m_s.Database(), L("CREATE TABLE kq52_c (id integer PRIMARY KEY, v integer, CONSTRAINT "
                            "kq52_c_fk FOREIGN KEY (v) REFERENCES kq52_dflt (id))") + engine);
    Exec(*m_s.Database(), L("CREATE INDEX kq52_c_v ON kq52_c (v)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_dflt VALUES (1)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_c VALUES (1, 1), (2, NULL)"));
    const QString exists =
        maria ? L("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                  "AND TABLE_NAME = 'kq52_c'")
              : L("SELECT COUNT(*) FROM pg_catalog.pg_class WHERE relname IN ('kq52_c', "
                  "'kq52_c_v', 'kq52_c_pkey')");
    SetExportOptions(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transaction);
        m_t.m_useDbTransaction = c.transaction;
        ExecQuiet(*m_t.Database(), L("DROP TABLE kq52_c"));
        ExecQuiet(*m_t.Database(), L("DROP TABLE kq52_dflt"));
        // The parent is missing on the target: the foreign key fails after the table was made.
        KQTableInfo s = Table(&m_s, "kq52_c");
        KQTableInfo t = Table(&m_t, "");
        QString error;
        EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 0);
        EXPECT_TRUE(error.endsWith(L(c.says))) << error.toStdString();
        EXPECT_FALSE(error.contains(L("rolled back")) && error.contains(L("dropped")));
        EXPECT_EQ(First(m_t, exists), L("0"));
        // With the parent in place the same job now succeeds.
        KQTableInfo parent = Table(&m_s, "kq52_dflt");
        ASSERT_EQ(Run(parent, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_c")), L("2"));
    }
    SetExportOptions(0);
}

// PostgreSQL serial and identity columns: the next row without a key gets a fresh one, and an
// ALWAYS identity takes the copied keys.
TEST_P(SameDbms, IdentityColumnsGoOnAfterTheCopiedKeys)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL only";
    Exec(*m_s.Database(), L("CREATE TABLE kq52_serial (id serial PRIMARY KEY, v integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_serial (v) VALUES (1), (2), (3)"));
    Exec(*m_s.Database(), L("CREATE TABLE kq52_always (id integer GENERATED ALWAYS AS IDENTITY "
                            "PRIMARY KEY, v integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_always (v) VALUES (1), (2)"));
    for (const char* name : {"kq52_serial", "kq52_always"}) {
        SCOPED_TRACE(name);
        KQTableInfo s = Table(&m_s, name);
        KQTableInfo t = Table(&m_t, name);
        QString error;
        ASSERT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM ") + L(name)),
                  First(m_s, L("SELECT COUNT(*) FROM ") + L(name)));
        Exec(*m_t.Database(), L("INSERT INTO ") + L(name) + L(" (v) VALUES (9)"));
        EXPECT_EQ(First(m_t, L("SELECT MAX(id) FROM ") + L(name)),
                  std::string(name) == "kq52_serial" ? L("4") : L("3"));
    }
}

// A table whose type has no counterpart fails before anything is created.
TEST_P(SameDbms, UnmappedTypeFailsBeforeAnythingIsCreated)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL only";
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection target;
    ASSERT_EQ(target.Open(QString::fromStdString(maria->rightDsn)), 1);
    target.m_useDbTransaction = 1;
    ExecQuiet(*target.Database(), L("DROP TABLE kq52_r"));
    Exec(*m_s.Database(), L("CREATE TABLE kq52_r (id integer PRIMARY KEY, span int4range)"));
    KQTableInfo s = Table(&m_s, "kq52_r");
    KQTableInfo t = Table(&target, "kq52_r");
    QString error;
    EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 0);
    EXPECT_TRUE(error.startsWith(L("Column 'span' of 'kq52_r' has the type 'int4range'")))
        << error.toStdString();
    EXPECT_FALSE(First(target, L("SELECT COUNT(*) FROM kq52_r")).has_value());
}

// A MariaDB column that takes a new value on every update has no counterpart on PostgreSQL:
// the table is refused with the reason before anything is created, not made without it.
TEST_P(SameDbms, OnUpdateColumnFailsBeforeAnythingIsCreated)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "MariaDB only";
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(pg);
    KQConnection target;
    ASSERT_EQ(target.Open(QString::fromStdString(pg->rightDsn)), 1);
    target.m_useDbTransaction = 1;
    ExecQuiet(*target.Database(), L("DROP TABLE kq52_u"));
    Exec(*m_s.Database(), L("CREATE TABLE kq52_u (id integer PRIMARY KEY, v integer, "
                            "changed datetime(3) ON UPDATE current_timestamp(3))"));
    KQTableInfo s = Table(&m_s, "kq52_u");
    KQTableInfo t = Table(&target, "kq52_u");
    QString error;
    EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error), 0);
    EXPECT_TRUE(error.startsWith(L("Column 'changed' of 'kq52_u' takes a new value on every "
                                   "update (on update current_timestamp(3)), which PostgreSQL "
                                   "has no counterpart for")))
        << error.toStdString();
    EXPECT_FALSE(First(target, L("SELECT COUNT(*) FROM kq52_u")).has_value());
    ExecQuiet(*m_s.Database(), L("DROP TABLE kq52_u"));
}

// Stored procedures on PostgreSQL and MariaDB: created on the target with the same text, each
// row's result handed back.
TEST_P(SameDbms, StoredProceduresAreCreatedOnTheTarget)
{
    QString create;
    QString name;
    if (GetParam().name == "PostgreSQL") {
        name = L("kq52_f");
        create = L("CREATE FUNCTION kq52_f(a integer) RETURNS integer LANGUAGE sql AS "
                   "$$ SELECT a + 1 $$");
    } else if (GetParam().name == "MariaDB") {
        name = L("kq52_sp");
        create = L("CREATE PROCEDURE kq52_sp(IN a INT) BEGIN SELECT a + 1; END");
    } else {
        GTEST_SKIP() << "SQLite has no stored procedures";
    }
    Exec(*m_s.Database(), create);
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    KQTableInfo s = Table(&m_s, "");
    s.m_kind = KQ_OBJ_PROCEDURE;
    KQTableInfo t = Table(&m_t, "Stored Procedures");
    t.m_kind = KQ_OBJ_PROCEDURES;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.context = &context;
    args.reportFile = Report();
    std::vector<std::pair<int, int>> results;
    const int all = KQMigrateStoreProcedures(
        args, {{0, name}, {1, L("kq52_missing")}},
        [&](int row, int result) { results.emplace_back(row, result); });
    EXPECT_EQ(all, 0);
    EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
    KQProcedureItem source;
    KQProcedureItem target;
    QString error;
    ASSERT_EQ(KQGetProcedureProperties(&m_s, name, &source, &error), 1) << error.toStdString();
    ASSERT_EQ(KQGetProcedureProperties(&m_t, name, &target, &error), 1) << error.toStdString();
    EXPECT_EQ(target.m_body, source.m_body);
    const QString report = ReportText();
    EXPECT_TRUE(report.contains(L("Migration of Store Procedure")));
    EXPECT_EQ(report.count(L("<TR  ><TD>")), 1) << report.toStdString();
    EXPECT_EQ(report.count(L("<TR class=different ><TD>")), 1);
}

// A migrated procedure, and one replaced in place, keep their characteristics as the target's
// catalog reports them: security, determinism, data access, comment and sql_mode on MariaDB;
// security, SET options and language on PostgreSQL.
TEST_P(SameDbms, ProceduresKeepTheirCharacteristics)
{
    QString name;
    QString characteristics;
    std::vector<QString> create;
    if (GetParam().name == "MariaDB") {
        name = L("kq52_sp");
        create = {L("SET SESSION sql_mode = 'ANSI_QUOTES,STRICT_TRANS_TABLES'"),
                  L("CREATE PROCEDURE kq52_sp(IN a INT) COMMENT 'it''s \"quoted\"' DETERMINISTIC "
                    "READS SQL DATA SQL SECURITY INVOKER BEGIN SELECT a + 1 AS \"n\"; END"),
                  L("SET SESSION sql_mode = DEFAULT")};
        characteristics = L("SELECT CONCAT_WS('|', SECURITY_TYPE, IS_DETERMINISTIC, "
                            "SQL_DATA_ACCESS, ROUTINE_COMMENT, SQL_MODE) FROM "
                            "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
                            "ROUTINE_NAME = 'kq52_sp'");
    } else if (GetParam().name == "PostgreSQL") {
        name = L("kq52_f");
        create = {L("CREATE FUNCTION kq52_f(a integer) RETURNS integer LANGUAGE plpgsql "
                    "SECURITY DEFINER STABLE SET search_path = pg_catalog, public "
                    "SET work_mem = '2MB' AS $$ BEGIN RETURN a + 1; END $$")};
        characteristics = L("SELECT p.prosecdef::text || '|' || p.provolatile::text || '|' || "
                            "array_to_string(p.proconfig, ',') || '|' || l.lanname FROM pg_proc p "
                            "JOIN pg_language l ON l.oid = p.prolang WHERE p.proname = 'kq52_f'");
    } else {
        GTEST_SKIP() << "SQLite has no stored procedures";
    }
    for (const QString& sql : create)
        Exec(*m_s.Database(), sql);
    const std::optional<QString> expected = First(m_s, characteristics);
    ASSERT_TRUE(expected.has_value());

    // Migrated.
    KQTableInfo s = Table(&m_s, "");
    s.m_kind = KQ_OBJ_PROCEDURE;
    KQTableInfo t = Table(&m_t, "Stored Procedures");
    t.m_kind = KQ_OBJ_PROCEDURES;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.context = &context;
    ASSERT_EQ(KQMigrateStoreProcedures(args, {{0, name}}, {}), 1)
        << context.errorText().toStdString();
    EXPECT_EQ(First(m_t, characteristics), expected);

    // Replaced in place by its own text with another body.
    KQProcedureItem item;
    QString error;
    ASSERT_EQ(KQGetProcedureProperties(&m_t, name, &item, &error), 1) << error.toStdString();
    QString text = item.m_body;
    text.replace(L("a + 1"), L("a + 2"));
    ASSERT_NE(text, item.m_body);
    KQTableInfo replaced = Table(&m_t, "");
    EXPECT_EQ(KQAlterStoreProcedure(&replaced, name, text, &error), 1) << error.toStdString();
    EXPECT_EQ(First(m_t, characteristics), expected);
}

// A Stop inside the job's transaction undoes the rows (there the target's bulk route holds the
// transaction itself); without a transaction the rows sent through ODBC stay and the job ends
// as stopped. The job's outcome record counts what the table holds, and a run without a stop
// says it finished.
TEST_P(SameDbms, StopRollsBackInsideATransaction)
{
    Exec(*m_s.Database(), L("CREATE TABLE kq52_c (id integer PRIMARY KEY, v integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_c VALUES (1, 1), (2, 2), (3, 3)"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_c (id integer PRIMARY KEY, v integer)"));
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    struct Case
    {
        int transaction;
        bool stop;
        int result;
        const char* rows;
        const char* records;
        const char* outcome;
    };
    const Case cases[] = {
        {1, true, 0, "0", "0 ( from 3 )",
         "stopped: 0 of 3 rows stand; the table 'kq52_c' is as it was"},
        {0, true, 1, "1", "1 ( from 3 )",
         "stopped: 1 of 3 rows stand; the rows after the stop did not run"},
        {1, false, 1, "3", "3 ( from 3 )", "finished: 3 rows stand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transaction << c.stop);
        Exec(*m_t.Database(), L("DELETE FROM kq52_c"));
        m_t.m_useDbTransaction = c.transaction;
        KQTableInfo s = Table(&m_s, "kq52_c");
        KQTableInfo t = Table(&m_t, "kq52_c");
        KQLongOperationContext context;
        context.stopFlag().store(c.stop ? 1 : 0);
        KQRunOutcome record;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.data = 1;
        args.context = &context;
        args.stop = &context.stopFlag();
        args.reportFile = Report();
        args.outcome = &record;
        EXPECT_EQ(KQMigrateTable(args), c.result) << context.errorText().toStdString();
        EXPECT_EQ(First(m_t, L("SELECT COUNT(*) FROM kq52_c")), L(c.rows));
        EXPECT_TRUE(ReportText().contains(L(c.records))) << ReportText().toStdString();
        EXPECT_EQ(record.Text(), L(c.outcome));
        EXPECT_EQ(QString::number(record.standing), L(c.rows));
    }
    EXPECT_TRUE(ReportText().contains(L("Stopped by user. The changes of this job were rolled back.")));
    EXPECT_TRUE(ReportText().contains(L("<TR class=missed ><TD>")));
}

// A MariaDB AUTO_INCREMENT key becomes a PostgreSQL identity that goes on after the copied keys.
TEST_P(SameDbms, AutoIncrementBecomesAnIdentity)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "MariaDB to PostgreSQL, once";
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection source;
    ASSERT_EQ(source.Open(QString::fromStdString(maria->leftDsn)), 1);
    ExecQuiet(*source.Database(), L("DROP TABLE kq52_serial"));
    Exec(*source.Database(), L("CREATE TABLE kq52_serial (id INT NOT NULL AUTO_INCREMENT PRIMARY "
                               "KEY, v INT DEFAULT 7, at DATETIME DEFAULT CURRENT_TIMESTAMP)"));
    Exec(*source.Database(), L("INSERT INTO kq52_serial (v) VALUES (1), (2), (3)"));
    KQTableInfo s = Table(&source, "kq52_serial");
    KQTableInfo t = Table(&m_t, "kq52_serial");
    QString error;
    const int r = Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error);
    ExecQuiet(*source.Database(), L("DROP TABLE kq52_serial"));
    ASSERT_EQ(r, 1) << error.toStdString();
    Exec(*m_t.Database(), L("INSERT INTO kq52_serial (v) VALUES (9)"));
    EXPECT_EQ(First(m_t, L("SELECT MAX(id) FROM kq52_serial")), L("4"));
    EXPECT_EQ(First(m_t, L("SELECT v FROM kq52_serial WHERE id = 4")), L("9"));
    Exec(*m_t.Database(), L("INSERT INTO kq52_serial DEFAULT VALUES"));
    EXPECT_EQ(First(m_t, L("SELECT v FROM kq52_serial WHERE id = 5")), L("7"));
}

// The rows of a virtual table are those of its stored SELECT, its columns found by their
// aliases (by name when the target has the same names, else by position); a virtual table
// without a stored SELECT, or one whose columns cannot be read, fails before any row.
TEST_P(SameDbms, VirtualTableRowsAreTheRowsOfItsSelect)
{
    Exec(*m_s.Database(),
         L("CREATE TABLE kq52_vb (id integer PRIMARY KEY, a varchar(10), b integer)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_vb VALUES (1, 'one', 10), (2, 'two', 20), "
                            "(3, 'three', 30)"));
    Exec(*m_t.Database(), L("CREATE TABLE kq52_vt (id integer PRIMARY KEY, label varchar(10))"));
    const SettingsPlace place; // the stored SELECTs live in a workspace's settings
    const QString section = L("CUSTOMTABLE_") + m_s.m_dataSourceName;
    struct Case
    {
        const char* label;
        const char* name;       // the virtual table
        const char* definition; // its stored SELECT (none: nothing stored)
        int result;
        const char* rows;       // the target's rows afterwards, "id:label" in order
        const char* error;      // how the error begins (none: no error)
    };
    const Case cases[] = {
        // The SELECT's order is not the target's: the names pair them.
        {"SameNamesFiltered", "kq52_v1",
         "SELECT kq52_vb.a AS label, kq52_vb.id AS id FROM kq52_vb WHERE kq52_vb.b > 10;", 1,
         "2:two 3:three", nullptr},
        {"OtherNamesByPosition", "kq52_v2",
         "SELECT kq52_vb.id AS k, kq52_vb.a AS txt FROM kq52_vb", 1, "1:one 2:two 3:three",
         nullptr},
        {"NoStoredSelect", "kq52_v3", nullptr, 0, "",
         "The virtual table 'kq52_v3' has no stored SELECT."},
        // The driver's own words.
        {"SelectRefused", "kq52_v4", "SELECT kq52_nothere.id AS id FROM kq52_nothere", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Exec(*m_t.Database(), L("DELETE FROM kq52_vt"));
        if (c.definition) {
            ASSERT_TRUE(KQSetConSettingString(section, L(c.name), L(c.definition)));
        }
        KQTableInfo s = Table(&m_s, c.name);
        s.m_kind = KQ_OBJ_VIRTUALTABLE;
        KQTableInfo t = Table(&m_t, "kq52_vt");
        QString error;
        EXPECT_EQ(Run(s, t, KQ_AUTOCOPY_MIGRATE_DATA, 0, &error), c.result) << error.toStdString();
        if (c.error) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.startsWith(L(c.error))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
        QStringList rows;
        odbc::Statement st(*m_t.Database());
        ASSERT_TRUE(odbc::Succeeded(st.execDirect(L("SELECT id, label FROM kq52_vt ORDER BY id"))));
        while (odbc::Succeeded(st.fetch())) {
            std::optional<QString> id;
            std::optional<QString> label;
            st.getText(1, &id);
            st.getText(2, &label);
            rows << id.value_or(QString()) + L(":") + label.value_or(L("NULL"));
        }
        EXPECT_EQ(rows.join(L(" ")), L(c.rows));
    }
}

// A default the other DBMS cannot take is left out of the created table and named in the
// job's report details; a portable one is carried.
TEST_P(SameDbms, DefaultsLeftOutAreNamedInTheReport)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL to SQLite, once";
    const TestDbms* sqlite = FindTestDbms("SQLite");
    ASSERT_TRUE(sqlite);
    KQConnection target;
    ASSERT_EQ(target.Open(QString::fromStdString(sqlite->rightDsn)), 1);
    ExecQuiet(*target.Database(), L("DROP TABLE kq52_dflt"));
    Exec(*m_s.Database(), L("CREATE TABLE kq52_dflt (id integer PRIMARY KEY, v varchar(10) "
                            "DEFAULT upper('a'), n integer DEFAULT 7)"));
    Exec(*m_s.Database(), L("INSERT INTO kq52_dflt VALUES (1, 'x', 1)"));
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    KQTableInfo s = Table(&m_s, "kq52_dflt");
    KQTableInfo t = Table(&target, "");
    QString error;
    const int r = Run(s, t, KQ_AUTOCOPY_MIGRATE_TABLE, 0, &error);
    std::optional<QString> defaults = First(target, L("SELECT sql FROM sqlite_master WHERE name = "
                                                      "'kq52_dflt'"));
    ExecQuiet(*target.Database(), L("DROP TABLE kq52_dflt"));
    ASSERT_EQ(r, 1) << error.toStdString();
    ASSERT_TRUE(defaults.has_value());
    EXPECT_FALSE(defaults->contains(L("upper"))) << defaults->toStdString();
    EXPECT_TRUE(defaults->contains(L("DEFAULT 7"))) << defaults->toStdString();
    const QString report = ReportText();
    const qsizetype at = report.indexOf(L("Operation details&nbsp;</TH><TD>&nbsp;Defaults the "
                                          "target does not take were left out: v DEFAULT upper("));
    EXPECT_GT(at, report.indexOf(L("&nbspSuccess &nbsp;"))) << report.toStdString();
    EXPECT_FALSE(report.mid(at).contains(L("n DEFAULT"))) << report.toStdString();
}

// ---- Between two data sources, as a user runs one job ----------------------------------------

// One table job from s to t (the new name empty: the source's), with a report; its result, the
// context's error text and the report's text.
struct JobRun
{
    int result = 0;
    QString error;
    QString statement;
    QString report;
};

JobRun RunJob(KQConnection& s, KQConnection& t, const char* table, const char* newName,
              int kind = KQ_AUTOCOPY_MIGRATE_TABLE)
{
    KQTableInfo st;
    st.m_connection = &s;
    st.m_kind = KQ_OBJ_TABLE;
    st.m_name = L(table);
    KQTableInfo tt;
    tt.m_connection = &t;
    tt.m_kind = KQ_OBJ_TABLE;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &st;
    args.secondTable = &tt;
    args.structure = kind != KQ_AUTOCOPY_MIGRATE_DATA;
    args.data = kind != KQ_AUTOCOPY_MIGRATE_STRUCTURE;
    args.name = L(newName);
    args.context = &context;
    // The notes come back through the report row's record: a report file holds them.
    QTemporaryDir dir;
    args.reportFile = dir.filePath(L("r.html"));
    JobRun run;
    if (KQWriteMigrationReportHead(args.reportFile, nullptr, nullptr) != 1)
        return run;
    run.result = KQMigrateTable(args);
    run.error = context.errorText();
    run.statement = context.errorStatement();
    QFile file(args.reportFile);
    if (file.open(QIODevice::ReadOnly))
        run.report = QString::fromUtf8(file.readAll());
    return run;
}

// The source's connection of one DBMS and the target's of another (in transactions), the tables
// dropped on both.
void OpenPair(KQConnection& s, KQConnection& t, const char* source, const char* target,
              std::initializer_list<const char*> tables)
{
    ASSERT_EQ(s.Open(QString::fromStdString(FindTestDbms(source)->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(FindTestDbms(target)->rightDsn)), 1);
    t.m_useDbTransaction = 1;
    for (KQConnection* c : {&s, &t})
        for (const char* table : tables)
            ExecQuiet(*c->Database(), L("DROP TABLE ") + L(table));
}

// The first value of the query, "<none>" without a row, "<NULL>" for NULL.
QString FirstOf(KQConnection& c, const QString& sql)
{
    odbc::Statement q(*c.Database());
    std::optional<QString> value;
    if (!odbc::Succeeded(q.execDirect(sql)) || !odbc::Succeeded(q.fetch()))
        return L("<none>");
    if (!odbc::Succeeded(q.getText(1, &value)))
        return L("<none>");
    return value.value_or(L("<NULL>"));
}

// ---- Indexes on expressions or with a condition ---------------------------------------------

// Such an index reaches a target that can hold it, so the new table refuses the duplicates the
// source refuses; where the target cannot, the job names it in its notes and report.
TEST(ConditionalIndexes, MigratedWhereTheTargetHoldsThemNamedWhereNot)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* source;
        const char* target;
        bool carried; // the target holds both indexes afterwards
    };
    const Case cases[] = {
        {"SQLite", "SQLite", true},
        {"PostgreSQL", "PostgreSQL", true},
        {"SQLite", "PostgreSQL", true},
        {"PostgreSQL", "MariaDB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        KQConnection s;
        KQConnection t;
        ASSERT_EQ(s.Open(QString::fromStdString(FindTestDbms(c.source)->leftDsn)), 1);
        ASSERT_EQ(t.Open(QString::fromStdString(FindTestDbms(c.target)->rightDsn)), 1);
        t.m_useDbTransaction = 1;
        ExecQuiet(*s.Database(), L("DROP TABLE kq78_ix"));
        ExecQuiet(*t.Database(), L("DROP TABLE kq78_ix2"));
        Exec(*s.Database(), L("CREATE TABLE kq78_ix (id integer PRIMARY KEY, a varchar(20), "
                              "live integer)"));
        Exec(*s.Database(), L("CREATE UNIQUE INDEX kq78_ix_lower ON kq78_ix (lower(a))"));
        Exec(*s.Database(),
             L("CREATE UNIQUE INDEX kq78_ix_live ON kq78_ix (live) WHERE live = 1"));
        Exec(*s.Database(), L("INSERT INTO kq78_ix VALUES (1, 'Ab', 1), (2, 'cd', 0)"));
        SetExportOptions(1);
        const JobRun run = RunJob(s, t, "kq78_ix", "kq78_ix2");
        SetExportOptions(0);
        EXPECT_EQ(run.result, 1) << run.error.toStdString();

        const std::string target = c.target;
        const QString indexes =
            target == "SQLite"
                ? L("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                    "'kq78_ix2' AND sql IS NOT NULL")
            : target == "PostgreSQL"
                ? L("SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE tablename = 'kq78_ix2' AND "
                    "indexname LIKE 'kq78_ix2_l%'")
                : L("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kq78_ix2' AND INDEX_NAME LIKE "
                    "'kq78_ix2_l%'");
        EXPECT_EQ(FirstOf(t, indexes), c.carried ? L("2") : L("0"));
        const QString& text = run.report;
        const QString named = L("Indexes on expressions, with a condition or on the first "
                                "characters of a column that the target cannot take were left "
                                "out: ");
        const qsizetype at = text.indexOf(named);
        EXPECT_EQ(at >= 0, !c.carried) << text.toStdString();
        if (at >= 0) {
            const QString names = text.mid(at + named.size()).section(L(".&nbsp;"), 0, 0);
            EXPECT_EQ(names.split(L(", ")).size(), 2) << names.toStdString();
            EXPECT_TRUE(names.contains(L("kq78_ix_lower")) && names.contains(L("kq78_ix_live")))
                << names.toStdString();
        }
        if (c.carried) {
            // The copy refuses what the source refuses.
            odbc::Statement dup(*t.Database());
            EXPECT_FALSE(odbc::Succeeded(
                dup.execDirect(L("INSERT INTO kq78_ix2 VALUES (3, 'AB', 0)"))));
            odbc::Statement live(*t.Database());
            EXPECT_FALSE(odbc::Succeeded(
                live.execDirect(L("INSERT INTO kq78_ix2 VALUES (4, 'zz', 1)"))));
            odbc::Statement fine(*t.Database());
            EXPECT_TRUE(odbc::Succeeded(
                fine.execDirect(L("INSERT INTO kq78_ix2 VALUES (5, 'yy', 0)"))));
        }
        ExecQuiet(*s.Database(), L("DROP TABLE kq78_ix"));
        ExecQuiet(*t.Database(), L("DROP TABLE kq78_ix2"));
    }
}

// ---- What a migrated table keeps ------------------------------------------------------------

// CHECK constraints, foreign-key actions and deferrability reach a target that can hold them;
// what the target cannot hold, and values it rounds or whose zone offset it drops, are named in
// the job's notes.
TEST(MigratedConstraintsAndValues, KeptWhereTheTargetHoldsThemNamedWhereNot)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* source;
        const char* target;
        std::vector<const char*> ddl; // on the source
        std::vector<const char*> tables; // migrated in order (structure and data)
        const char* check;            // on the target
        const char* expected;
        const char* note;             // a part of the last job's notes ("" none)
    };
    const char* pgCheck = "SELECT COUNT(*) FROM pg_catalog.pg_constraint WHERE contype = 'c' AND "
                          "conrelid = CAST('kq78_ck' AS regclass)";
    const char* pgFk = "SELECT CAST(confdeltype AS text) || CAST(confupdtype AS text) || "
                       "CAST(condeferrable AS text) || CAST(condeferred AS text) FROM pg_catalog.pg_constraint WHERE contype = "
                       "'f' AND conrelid = CAST('kq78_ch' AS regclass)";
    const char* myFk = "SELECT CONCAT(DELETE_RULE, '|', UPDATE_RULE) FROM "
                       "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                       "DATABASE() AND TABLE_NAME = 'kq78_ch'";
    const char* checkTable = "CREATE TABLE kq78_ck (id integer PRIMARY KEY, v integer, "
                             "CONSTRAINT kq78_ck_v CHECK (v > 0))";
    // A CHECK that names no column is no column's: it still goes with the table.
    const char* checkNoColumn = "CREATE TABLE kq78_ck (id integer PRIMARY KEY, v integer, "
                                "CONSTRAINT kq78_ck_v CHECK (v > 0), "
                                "CONSTRAINT kq78_ck_f CHECK (1 = 1))";
    const char* parent = "CREATE TABLE kq78_pa (id integer PRIMARY KEY)";
    const char* decimals = "CREATE TABLE kq78_dc (id integer PRIMARY KEY, d DECIMAL(10,2), "
                           "ts TIMESTAMP)";
    const char* decimalRows = "INSERT INTO kq78_dc VALUES (1, 1.239, '2024-01-31 10:11:12+02:00'), "
                              "(2, 1.5, '2024-01-31 10:11:12'), (3, 2.25e-1, NULL)";
    const Case cases[] = {
        {"CheckPgToPg", "PostgreSQL", "PostgreSQL", {checkTable}, {"kq78_ck"}, pgCheck, "1", ""},
        {"CheckMariaToMaria", "MariaDB", "MariaDB", {checkTable}, {"kq78_ck"},
         "SELECT COUNT(*) FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
         "DATABASE() AND TABLE_NAME = 'kq78_ck' AND CONSTRAINT_NAME = 'kq78_ck_v'",
         "1", ""},
        {"CheckNamingNoColumnPgToPg", "PostgreSQL", "PostgreSQL", {checkNoColumn}, {"kq78_ck"},
         pgCheck, "2", ""},
        {"CheckNamingNoColumnMariaToMaria", "MariaDB", "MariaDB", {checkNoColumn}, {"kq78_ck"},
         "SELECT COUNT(*) FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
         "DATABASE() AND TABLE_NAME = 'kq78_ck'",
         "2", ""},
        {"CheckSqliteToSqlite", "SQLite", "SQLite", {checkNoColumn}, {"kq78_ck"},
         "SELECT instr(sql, 'CONSTRAINT kq78_ck_v CHECK (v > 0)') > 0 AND instr(sql, "
         "'CONSTRAINT kq78_ck_f CHECK (1 = 1)') > 0 FROM sqlite_master WHERE name = 'kq78_ck'",
         "1", ""},
        {"CheckPgToMaria", "PostgreSQL", "MariaDB", {checkTable}, {"kq78_ck"},
         "SELECT GROUP_CONCAT(CONCAT(CONSTRAINT_NAME, ' ', CHECK_CLAUSE)) FROM "
         "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() AND "
         "TABLE_NAME = 'kq78_ck'",
         "kq78_ck_v `v` > 0", ""},
        {"ForeignKeyPgToPg", "PostgreSQL", "PostgreSQL",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer REFERENCES kq78_pa "
                  "ON DELETE CASCADE ON UPDATE CASCADE DEFERRABLE INITIALLY DEFERRED)"},
         {"kq78_pa", "kq78_ch"}, pgFk, "cctruetrue", ""},
        {"ForeignKeyMariaToMaria", "MariaDB", "MariaDB",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer, FOREIGN KEY (pid) "
                  "REFERENCES kq78_pa (id) ON DELETE CASCADE ON UPDATE SET NULL)"},
         {"kq78_pa", "kq78_ch"}, myFk, "CASCADE|SET NULL", ""},
        // Into SQLite the CREATE TABLE carries each key with its rules and when it is checked,
        // under its own name.
        {"ForeignKeyMariaToSqlite", "MariaDB", "SQLite",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer, CONSTRAINT "
                  "kq78_ch_fk FOREIGN KEY (pid) REFERENCES kq78_pa (id) ON DELETE CASCADE ON "
                  "UPDATE SET NULL)"},
         {"kq78_pa", "kq78_ch"},
         "SELECT on_update || '|' || on_delete || '|' || (instr(m.sql, 'kq78_ch_fk') > 0) FROM "
         "pragma_foreign_key_list('kq78_ch'), sqlite_master m WHERE m.name = 'kq78_ch'",
         "SET NULL|CASCADE|1", ""},
        {"ForeignKeyPgToSqlite", "PostgreSQL", "SQLite",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer CONSTRAINT "
                  "kq78_ch_fk REFERENCES kq78_pa ON UPDATE CASCADE DEFERRABLE INITIALLY "
                  "DEFERRED)"},
         {"kq78_pa", "kq78_ch"},
         "SELECT on_update || '|' || on_delete || '|' || (instr(m.sql, 'DEFERRABLE INITIALLY "
         "DEFERRED') > 0) FROM pragma_foreign_key_list('kq78_ch'), sqlite_master m WHERE m.name "
         "= 'kq78_ch'",
         "CASCADE|NO ACTION|1", ""},
        // MariaDB's own index of a foreign key stays MariaDB's.
        {"ForeignKeyIndexMariaToPg", "MariaDB", "PostgreSQL",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer, CONSTRAINT "
                  "kq78_ch_fk FOREIGN KEY (pid) REFERENCES kq78_pa (id))"},
         {"kq78_pa", "kq78_ch"},
         "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE tablename "
         "= 'kq78_ch'",
         "kq78_ch_pkey", ""},
        {"ForeignKeyIndexMariaToSqlite", "MariaDB", "SQLite",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer, CONSTRAINT "
                  "kq78_ch_fk FOREIGN KEY (pid) REFERENCES kq78_pa (id))"},
         {"kq78_pa", "kq78_ch"},
         "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'kq78_ch' AND "
         "sql IS NOT NULL",
         "0", ""},
        // MariaDB names a UNIQUE column's index after the column, once a table; PostgreSQL and
        // SQLite keep index names once a schema or database.
        {"IndexNamesOfTwoTablesMariaToPg", "MariaDB", "PostgreSQL",
         {"CREATE TABLE kq78_u1 (id integer PRIMARY KEY, k integer UNIQUE)",
          "CREATE TABLE kq78_u2 (id integer PRIMARY KEY, k integer UNIQUE)"},
         {"kq78_u1", "kq78_u2"},
         "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE tablename "
         "IN ('kq78_u1', 'kq78_u2')",
         "k,kq78_u1_pkey,kq78_u2_k,kq78_u2_pkey", "k as kq78_u2_k"},
        {"IndexNamesOfTwoTablesMariaToSqlite", "MariaDB", "SQLite",
         {"CREATE TABLE kq78_u1 (id integer PRIMARY KEY, k integer UNIQUE)",
          "CREATE TABLE kq78_u2 (id integer PRIMARY KEY, k integer UNIQUE)"},
         {"kq78_u1", "kq78_u2"},
         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = "
         "'index' AND sql IS NOT NULL AND tbl_name IN ('kq78_u1', 'kq78_u2') ORDER BY name)",
         "k,kq78_u2_k", "k as kq78_u2_k"},
        // An index on a column's first characters, which the other DBMSs do not write.
        {"PrefixIndexMariaToPg", "MariaDB", "PostgreSQL",
         {"CREATE TABLE kq78_u1 (id integer PRIMARY KEY, c2 varchar(40), KEY kq78_u1_c2 "
          "(c2(10)))",
          "INSERT INTO kq78_u1 VALUES (1, 'abcdefghijklmn')"},
         {"kq78_u1"},
         "SELECT count(*) FROM pg_indexes WHERE tablename = 'kq78_u1'", "1",
         "characters of a column that the target cannot take were left out: kq78_u1_c2."},
        {"PrefixIndexMariaToSqlite", "MariaDB", "SQLite",
         {"CREATE TABLE kq78_u1 (id integer PRIMARY KEY, c2 varchar(40), KEY kq78_u1_c2 "
          "(c2(10)))",
          "INSERT INTO kq78_u1 VALUES (1, 'abcdefghijklmn')"},
         {"kq78_u1"},
         "SELECT count(*) || '|' || (SELECT count(*) FROM kq78_u1) FROM sqlite_master WHERE type "
         "= 'index' AND tbl_name = 'kq78_u1' AND sql IS NOT NULL",
         "0|1", "characters of a column that the target cannot take were left out: kq78_u1_c2."},
        {"ForeignKeyPgToMaria", "PostgreSQL", "MariaDB",
         {parent, "CREATE TABLE kq78_ch (id integer PRIMARY KEY, pid integer CONSTRAINT "
                  "kq78_ch_fk REFERENCES kq78_pa ON DELETE SET NULL DEFERRABLE)"},
         {"kq78_pa", "kq78_ch"}, myFk, "SET NULL|NO ACTION",
         "Deferrable foreign keys the target checks at once: kq78_ch_fk."},
        // A generated column the target does not make so is named in the notes.
        {"GeneratedSqliteToPg", "SQLite", "PostgreSQL",
         {"CREATE TABLE kq78_gn (id integer PRIMARY KEY, a integer, g integer GENERATED ALWAYS "
          "AS (a * 2))",
          "INSERT INTO kq78_gn (id, a) VALUES (1, 2), (2, NULL)"},
         {"kq78_gn"}, "SELECT COUNT(*) FROM kq78_gn", "2", "Generated columns "},
        {"GeneratedPgToMaria", "PostgreSQL", "MariaDB",
         {"CREATE TABLE kq78_gn (id integer PRIMARY KEY, a integer, g integer GENERATED ALWAYS "
          "AS (a * 2) STORED)",
          "INSERT INTO kq78_gn (id, a) VALUES (1, 2), (2, NULL)"},
         {"kq78_gn"}, "SELECT COUNT(*) FROM kq78_gn", "2",
         "Generated columns made plain columns holding the values copied: g (STORED AS ("},
        {"GeneratedMariaToSqlite", "MariaDB", "SQLite",
         {"CREATE TABLE kq78_gn (id integer PRIMARY KEY, a integer, g integer AS (a * 2) "
          "VIRTUAL, h integer AS (a + 1) STORED)",
          "INSERT INTO kq78_gn (id, a) VALUES (1, 2), (2, NULL)"},
         {"kq78_gn"}, "SELECT COUNT(*) FROM kq78_gn", "2",
         "Generated columns made plain columns holding the values copied: g (VIRTUAL AS ("},
        {"DecimalsAndOffsetsSqliteToPg", "SQLite", "PostgreSQL", {decimals, decimalRows},
         {"kq78_dc"}, "SELECT CAST(d AS text) || ' ' || CAST(ts AS text) FROM kq78_dc WHERE id = 1",
         "1.24 2024-01-31 10:11:12",
         "2 values of column d had more decimal places than it keeps (2) and were rounded. 1 "
         "value of column ts carried a zone offset, which a timestamp without time zone drops."},
        // MariaDB refuses the text with an offset itself.
        {"DecimalsSqliteToMaria", "SQLite", "MariaDB",
         {decimals, "INSERT INTO kq78_dc VALUES (1, 1.239, NULL), (2, 1.5, NULL), (3, 2.25e-1, NULL)"},
         {"kq78_dc"},
         "SELECT CONCAT(d, '|', (SELECT d FROM kq78_dc WHERE id = 3)) FROM kq78_dc WHERE id = 1",
         "1.24|0.23",
         "2 values of column d had more decimal places than it keeps (2) and were rounded."},
        // A PostgreSQL enum type becomes a MariaDB ENUM of its labels, in their order.
        {"EnumPgToMaria", "PostgreSQL", "MariaDB",
         {"CREATE TYPE kq78_mood AS ENUM ('sad', 'it''s ok', 'a\\b')",
          "CREATE TABLE kq78_en (id integer PRIMARY KEY, m kq78_mood DEFAULT 'sad')",
          "INSERT INTO kq78_en VALUES (1, 'it''s ok'), (2, 'a\\b'), (3, DEFAULT)"},
         {"kq78_en"},
         "SELECT CONCAT(COLUMN_TYPE, '|', COLUMN_DEFAULT, '|', (SELECT GROUP_CONCAT(m ORDER BY "
         "id SEPARATOR '|') FROM kq78_en)) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
         "DATABASE() AND TABLE_NAME = 'kq78_en' AND COLUMN_NAME = 'm'",
         "enum('sad','it''s ok','a\\\\b')|'sad'|it's ok|a\\b|sad", ""},
        // Column comments between the DBMSs that keep them, a quote and a backslash in each
        // DBMS's own literal; SQLite keeps none, and the notes say so.
        {"CommentsPgToMaria", "PostgreSQL", "MariaDB",
         {"CREATE TABLE kq78_cm (id integer PRIMARY KEY, c integer, d text)",
          "COMMENT ON COLUMN kq78_cm.c IS 'it''s a\\b'", "COMMENT ON COLUMN kq78_cm.d IS 'plain'"},
         {"kq78_cm"},
         "SELECT GROUP_CONCAT(CONCAT(COLUMN_NAME, '=', COLUMN_COMMENT) ORDER BY ORDINAL_POSITION "
         "SEPARATOR '|') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
         "TABLE_NAME = 'kq78_cm'",
         "id=|c=it's a\\b|d=plain", ""},
        {"CommentsMariaToPg", "MariaDB", "PostgreSQL",
         {"CREATE TABLE kq78_cm (id integer PRIMARY KEY, c integer COMMENT 'it''s a\\\\b', "
          "d text COMMENT 'plain')"},
         {"kq78_cm"},
         "SELECT string_agg(a.attname || '=' || COALESCE(col_description(a.attrelid, a.attnum), "
         "''), '|' ORDER BY a.attnum) FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
         "CAST('kq78_cm' AS regclass) AND a.attnum > 0 AND NOT a.attisdropped",
         "id=|c=it's a\\b|d=plain", ""},
        {"CommentsPgToSqlite", "PostgreSQL", "SQLite",
         {"CREATE TABLE kq78_cm (id integer PRIMARY KEY, c integer, d text)",
          "COMMENT ON COLUMN kq78_cm.c IS 'it''s a\\b'", "COMMENT ON COLUMN kq78_cm.d IS 'plain'"},
         {"kq78_cm"}, "SELECT COUNT(*) FROM kq78_cm", "0",
         // (the report shows the quotes as character references)
         "Column comments, which SQLite does not keep, were left out: c ("},
    };
    const char* all[] = {"kq78_ch", "kq78_pa", "kq78_ck", "kq78_dc", "kq78_en", "kq78_cm",
                         "kq78_gn", "kq78_u1", "kq78_u2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        ASSERT_EQ(s.Open(QString::fromStdString(FindTestDbms(c.source)->leftDsn)), 1);
        ASSERT_EQ(t.Open(QString::fromStdString(FindTestDbms(c.target)->rightDsn)), 1);
        t.m_useDbTransaction = 1;
        for (const char* table : all) {
            ExecQuiet(*s.Database(), L("DROP TABLE ") + L(table));
            ExecQuiet(*t.Database(), L("DROP TABLE ") + L(table));
        }
        if (s.m_dbType == KQ_DB_POSTGRESQL)
            ExecQuiet(*s.Database(), L("DROP TYPE kq78_mood"));
        for (const char* sql : c.ddl)
            Exec(*s.Database(), L(sql));
        SetExportOptions(1);
        QString notes;
        for (const char* table : c.tables) {
            const JobRun run = RunJob(s, t, table, "");
            EXPECT_EQ(run.result, 1) << table << ": " << run.error.toStdString() << " | "
                                     << run.statement.toStdString();
            notes = run.report;
        }
        SetExportOptions(0);
        EXPECT_EQ(FirstOf(t, L(c.check)), L(c.expected));
        if (*c.note) {
            EXPECT_TRUE(notes.contains(L(c.note).toHtmlEscaped()))
                << notes.mid(notes.indexOf(L("Records migrated"))).toStdString();
        } else {
            EXPECT_FALSE(notes.contains(L("Operation details")))
                << notes.mid(notes.indexOf(L("Records migrated"))).toStdString();
        }
        for (const char* table : all) {
            ExecQuiet(*s.Database(), L("DROP TABLE ") + L(table));
            ExecQuiet(*t.Database(), L("DROP TABLE ") + L(table));
        }
    }
}

// ---- Clauses a DBMS declares beside a column's type ------------------------------------------

// SQLite's COLLATE, CHECK and AUTOINCREMENT, and PostgreSQL's and MariaDB's identities and
// CHECKs, migrated between SQLite and the other two and between PostgreSQL and MariaDB (the
// target printing each CHECK back its own way): carried where the target reads them the
// same (the structure comparison then finds each column's attributes alike, the target's own
// client shows them, the rows are there), refused before anything is made where not, the table,
// column and condition named.
TEST(MigratedDeclaredClauses, CarriedWhereTheTargetReadsThemAlikeRefusedWhereNot)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* source;
        const char* target;
        const char* ddl;              // the source table kq111_t
        const char* refusal;          // a part of the refusal; nullptr: migrated
        std::vector<const char*> shows = {}; // parts of what the target's client prints
    };
    const char* sqliteTable =
        "CREATE TABLE kq111_t (id INTEGER PRIMARY KEY AUTOINCREMENT, v integer CHECK (v > 0), "
        "\"S\" text CONSTRAINT kq111_s CHECK (\"S\" <> 'it''s'), w integer, "
        "CONSTRAINT kq111_vw CHECK (v == 1 OR w IS NOT NULL AND v <= w))";
    const Case cases[] = {
        {"SqliteToPostgreSql", "SQLite", "PostgreSQL", sqliteTable, nullptr,
         {"identity id d", "CHECK ((v > 0))", "CHECK ((\"S\" <> 'it''s'::text))",
          "CHECK (((v = 1) OR ((w IS NOT NULL) AND (v <= w))))"}},
        {"SqliteToMariaDb", "SQLite", "MariaDB", sqliteTable, nullptr,
         {"extra id auto_increment", "`v` > 0", "`S` <> 'it\\\\'s'",
          "`v` = 1 or `w` is not null and `v` <= `w`"}},
        // PostgreSQL prints a list, a range and a pattern its own way.
        {"SqliteListRangeAndPatternToPostgreSql", "SQLite", "PostgreSQL",
         "CREATE TABLE kq111_t (id int PRIMARY KEY, v integer CHECK (v BETWEEN 1 AND 9), "
         "s text CHECK (s IN ('a', 'b')) CHECK (s LIKE 'a%'), w integer CHECK (w NOT BETWEEN 10 "
         "AND 20))",
         nullptr,
         {"CHECK (((v >= 1) AND (v <= 9)))", "CHECK ((s = ANY (ARRAY['a'::text, 'b'::text])))",
          "CHECK ((s ~~ 'a%'::text))", "CHECK (((w < 10) OR (w > 20)))"}},
        {"PostgreSqlListAndRangeToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, v integer CHECK (v BETWEEN 1 AND 9), "
         "s varchar(5) CHECK (s IN ('a', 'b')))",
         nullptr,
         {"((\"v\" >= 1) AND (\"v\" <= 9))", "\"s\" IN ('a', 'b')"}},
        {"SqliteCollationToPostgreSql", "SQLite", "PostgreSQL",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text COLLATE NOCASE)",
         "Column 's' of 'kq111_t' compares its texts by SQLite's collation NOCASE, which "
         "PostgreSQL has no counterpart for"},
        {"SqliteCollationToMariaDb", "SQLite", "MariaDB",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text COLLATE RTRIM)",
         "collation RTRIM, which MariaDB has no counterpart for"},
        {"SqliteFunctionToMariaDb", "SQLite", "MariaDB",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text CHECK (length(s) < 5))",
         "The CHECK (length(s) < 5) of column 's' of 'kq111_t' uses the function length, which "
         "MariaDB does not read the same way"},
        {"SqliteGlobToPostgreSql", "SQLite", "PostgreSQL",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text, CHECK (s GLOB 'a*'))",
         "The CHECK (s GLOB 'a*') of column 's' of 'kq111_t' uses GLOB"},
        {"SqliteConcatenationToMariaDb", "SQLite", "MariaDB",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text, t text, CHECK (s || t <> 'x'))",
         "The CHECK (s || t <> 'x') of columns 's', 't' of 'kq111_t' uses ||"},
        {"PostgreSqlToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
         "v integer CHECK (v > 0), s varchar(10) CHECK (s <> ''))",
         nullptr,
         {"\"id\" INTEGER PRIMARY KEY AUTOINCREMENT", "CONSTRAINT \"kq111_t_v_check\" CHECK ((\"v\" > 0))",
          "CONSTRAINT \"kq111_t_s_check\" CHECK ((\"s\" <> ''))"}},
        {"PostgreSqlSerialToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id serial PRIMARY KEY, v integer)", nullptr,
         {"\"id\" INTEGER PRIMARY KEY AUTOINCREMENT"}},
        {"MariaDbToSqlite", "MariaDB", "SQLite",
         "CREATE TABLE kq111_t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v INT CHECK (v > 0))",
         nullptr,
         {"\"id\" INTEGER PRIMARY KEY AUTOINCREMENT", "CONSTRAINT \"v\" CHECK (\"v\" > 0)"}},
        {"PostgreSqlIdentityOutsideTheKeyToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, n integer GENERATED BY DEFAULT AS "
         "IDENTITY)",
         "Column 'n' of 'kq111_t' makes its own values, which SQLite does only for a table's "
         "one-column INTEGER PRIMARY KEY"},
        {"PostgreSqlAlwaysIdentityToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY)",
         "Column 'id' of 'kq111_t' takes no value but the ones it makes"},
        {"PostgreSqlPatternToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text CHECK (s ~ '^a'))",
         "The CHECK ((s ~ '^a'::text)) of column 's' of 'kq111_t' uses ~, which SQLite does not "
         "read the same way"},        // A NOT, a sign and a cast as each target prints them back.
        {"SqliteNegationsAndSignsToMariaDb", "SQLite", "MariaDB",
         "CREATE TABLE kq111_t (id int PRIMARY KEY, v integer CHECK (v > -5), w integer, "
         "CHECK (NOT v IS NULL), CHECK (NOT (v = 2)), CHECK (NOT (v > 5 AND w > 0)))",
         nullptr,
         {"`v` > -5", "`v` is not null", "`v` <> 2", "`v` <= 5 or `w` <= 0"}},
        {"SqliteNegationsAndSignsToPostgreSql", "SQLite", "PostgreSQL",
         "CREATE TABLE kq111_t (id int PRIMARY KEY, v integer CHECK (v > -5), w integer, "
         "n numeric(10,2) CHECK (n > 1.5 OR n IS NULL), "
         "CHECK (NOT v IS NULL), CHECK (NOT (v = 2)), CHECK (NOT (v > 5 AND w > 0)))",
         nullptr,
         {"CHECK ((v > '-5'::integer))", "CHECK ((NOT (v IS NULL)))", "CHECK ((NOT (v = 2)))",
          "CHECK (((n > 1.5) OR (n IS NULL)))"}},
        // Between PostgreSQL and MariaDB, both ways, under the same rule.
        {"PostgreSqlToMariaDb", "PostgreSQL", "MariaDB",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, v integer CHECK (v > -5), "
         "s varchar(10) CHECK (s <> 'it''s a\\b'), d date CHECK (d > '2020-01-01'), "
         "n numeric(10,2) CHECK (n > 1.5 OR n IS NULL), t text CHECK (t LIKE 'a%' OR t IS NULL), "
         "CONSTRAINT kq111_vw CHECK (NOT (v = 2) AND v IN (1, 3)))",
         nullptr,
         {"`v` > -5", "`s` <> 'it\\\\'s a\\\\\\\\b'", "`d` > '2020-01-01'",
          "`n` > 1.5 or `n` is null", "`t` like 'a%' or `t` is null",
          "`v` <> 2 and `v` in (1,3)"}},
        {"MariaDbToPostgreSql", "MariaDB", "PostgreSQL",
         "CREATE TABLE kq111_t (id int PRIMARY KEY, v int CHECK (v > -5), "
         "s varchar(10) CHECK (s <> 'it\\'s a\\\\b'), n decimal(10,2) CHECK (n > 1.5 OR n IS NULL), "
         "CONSTRAINT kq111_vw CHECK (NOT (v = 2) AND v NOT IN (4, 5)))",
         nullptr,
         {"CHECK ((v > '-5'::integer))", "CHECK (((s)::text <> 'it''s a\\b'::text))",
          "CHECK (((n > 1.5) OR (n IS NULL)))",
          "CHECK (((v <> 2) AND (v <> ALL (ARRAY[4, 5]))))"}},
        {"PostgreSqlFunctionToMariaDb", "PostgreSQL", "MariaDB",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text CHECK (length(s) < 5))",
         "The CHECK ((length(s) < 5)) of column 's' of 'kq111_t' uses the function length, "
         "which MariaDB does not read the same way; the table was not made."},
        // A backslash in a pattern escapes its % on PostgreSQL and MariaDB, not on SQLite.
        {"SqliteBackslashPatternToPostgreSql", "SQLite", "PostgreSQL",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text CHECK (s NOT LIKE 'a\\%'))",
         "The CHECK (s NOT LIKE 'a\\%') of column 's' of 'kq111_t' uses a LIKE pattern with a "
         "backslash, which PostgreSQL does not read the same way"},
        {"PostgreSqlBackslashPatternToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq111_t (id integer PRIMARY KEY, s text CHECK (s LIKE 'a\\%'))",
         "uses a LIKE pattern with a backslash, which SQLite does not read the same way"},
        {"MariaDbPatternToPostgreSql", "MariaDB", "PostgreSQL",
         "CREATE TABLE kq111_t (id int PRIMARY KEY, s text, CONSTRAINT kq111_s CHECK (s REGEXP "
         "'^a'))",
         "The CHECK (`s` regexp '^a') of column 's' of 'kq111_t' uses REGEXP, which PostgreSQL "
         "does not read the same way; the table was not made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        OpenPair(s, t, c.source, c.target, {"kq111_t"});
        Exec(*s.Database(), L(c.ddl));
        if (!c.refusal)
            Exec(*s.Database(), L("INSERT INTO kq111_t (id, v) VALUES (1, 1)"));
        SetExportOptions(1);
        const JobRun run = RunJob(s, t, "kq111_t", "");
        SetExportOptions(0);
        if (c.refusal) {
            EXPECT_EQ(run.result, 0) << run.statement.toStdString();
            EXPECT_TRUE(run.error.contains(L(c.refusal))) << run.error.toStdString();
            EXPECT_EQ(FirstOf(t, L("SELECT COUNT(*) FROM kq111_t")), L("<none>"));
        } else {
            ASSERT_EQ(run.result, 1) << run.error.toStdString() << " | "
                                     << run.statement.toStdString();
            EXPECT_EQ(FirstOf(t, L("SELECT COUNT(*) FROM kq111_t")), L("1"));
            // The target's own client.
            const std::string dbms = c.target;
            const QString query =
                dbms == "PostgreSQL"
                    ? L("SELECT 'identity ' || attname || ' ' || attidentity::text FROM pg_attribute "
                        "WHERE attrelid = 'kq111_t'::regclass AND attidentity <> '' UNION ALL "
                        "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = "
                        "'kq111_t'::regclass AND contype = 'c'")
                : dbms == "MariaDB"
                    ? L("SELECT CONCAT('extra ', COLUMN_NAME, ' ', EXTRA) FROM "
                        "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = 'kq111_t' AND EXTRA <> '' UNION ALL SELECT CHECK_CLAUSE "
                        "FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                        "DATABASE() AND TABLE_NAME = 'kq111_t'")
                    : L("SELECT sql FROM sqlite_master WHERE name = 'kq111_t'");
            QString clientError;
            const std::optional<QStringList> shown = ClientRows(
                dbms, QString::fromStdString(FindTestDbms(c.target)->rightDsn), query,
                &clientError);
            ASSERT_TRUE(shown.has_value()) << clientError.toStdString();
            const QString text = shown->join(L("\n"));
            for (const char* part : c.shows)
                EXPECT_TRUE(text.contains(L(part))) << part << " in\n" << text.toStdString();
            // The structure comparison: each column's attributes alike on both sides.
            KQColumnArray left;
            KQColumnArray right;
            ASSERT_EQ(KQGetColumnProperties(&s, L("kq111_t"), &left), 1);
            ASSERT_EQ(KQGetColumnProperties(&t, L("kq111_t"), &right), 1);
            ASSERT_EQ(left.GetSize(), right.GetSize());
            for (int i = 0; i < left.GetSize(); ++i)
                for (const auto& row : left.GetAt(i)->AttributeRows(*right.GetAt(i),
                                                                    KQComparisonOptions()))
                    EXPECT_FALSE(row.differs)
                        << left.GetAt(i)->m_columnName.toStdString() << " "
                        << row.caption.toStdString() << ": " << row.left.toStdString() << " / "
                        << row.right.toStdString();
        }
        for (KQConnection* side : {&s, &t})
            ExecQuiet(*side->Database(), L("DROP TABLE kq111_t"));
    }
}

// SQLite's row id key (the INTEGER PRIMARY KEY of a rowid table) takes the next number where a
// row gives none, as a PostgreSQL identity or a MariaDB AUTO_INCREMENT does: migrated, it becomes
// one, the structure comparison finds the two tables identical, and a row without a key is
// numbered on both. A key that is no row id (another type, a table WITHOUT ROWID, two columns)
// makes no number: migrated, it stays a plain key, and against an identity the comparison shows
// the difference.
TEST(MigratedRowIdKeys, CompareAsTheIdentityTheyBecome)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* target;
        const char* sqlite; // the SQLite table kq111g_t (id, v)
        const char* other;  // the target's; nullptr: migrated from SQLite
        bool identical;
    };
    const Case cases[] = {
        {"RowIdToPostgreSql", "PostgreSQL", "(id INTEGER PRIMARY KEY, v integer)", nullptr, true},
        {"RowIdToMariaDb", "MariaDB", "(id integer primary key, v integer)", nullptr, true},
        {"WithoutRowIdToPostgreSql", "PostgreSQL",
         "(id INTEGER PRIMARY KEY, v integer) WITHOUT ROWID", nullptr, true},
        {"RowIdAgainstPlainKey", "PostgreSQL", "(id INTEGER PRIMARY KEY, v integer)",
         "(id integer PRIMARY KEY, v integer)", false},
        {"RowIdAgainstAutoIncrement", "MariaDB", "(id INTEGER PRIMARY KEY, v integer)",
         "(id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v INT)", true},
        {"WithoutRowIdAgainstIdentity", "PostgreSQL",
         "(id INTEGER PRIMARY KEY, v integer) WITHOUT ROWID",
         "(id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, v integer)", false},
        {"IntKeyAgainstAutoIncrement", "MariaDB", "(id INT PRIMARY KEY, v integer)",
         "(id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v INT)", false},
        {"DescendingKeyAgainstIdentity", "PostgreSQL", "(id INTEGER PRIMARY KEY DESC, v integer)",
         "(id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, v integer)", false},
        {"TwoColumnKeyAgainstIdentity", "PostgreSQL",
         "(id INTEGER NOT NULL, v integer NOT NULL, PRIMARY KEY (id, v))",
         "(id integer GENERATED BY DEFAULT AS IDENTITY, v integer NOT NULL, PRIMARY KEY (id, v))",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        OpenPair(s, t, "SQLite", c.target, {"kq111g_t"});
        Exec(*s.Database(), L("CREATE TABLE kq111g_t ") + L(c.sqlite));
        Exec(*s.Database(), L("INSERT INTO kq111g_t (id, v) VALUES (5, 1)"));
        if (c.other) {
            Exec(*t.Database(), L("CREATE TABLE kq111g_t ") + L(c.other));
        } else {
            SetExportOptions(1);
            const JobRun run = RunJob(s, t, "kq111g_t", "");
            SetExportOptions(0);
            ASSERT_EQ(run.result, 1) << run.error.toStdString() << " | "
                                     << run.statement.toStdString();
        }
        KQTableInfo left;
        KQTableInfo right;
        DescribeTable(left, &s, L("kq111g_t"), {L("id"), L("v")}, L("id"));
        DescribeTable(right, &t, L("kq111g_t"), {L("id"), L("v")}, L("id"));
        const auto columns = [](KQConnection& side) {
            KQColumnArray read;
            KQGetColumnProperties(&side, L("kq111g_t"), &read);
            QStringList shown;
            for (int i = 0; i < read.GetSize(); ++i) {
                const KQColumnItem* col = read.GetAt(i);
                shown << QStringList{col->m_columnName, col->m_dataType, col->m_allowNulls,
                                     col->m_defaultValue, col->m_identity}
                             .join(L("|"));
            }
            return shown.join(L("; ")).toStdString();
        };
        // The structure comparison the user sees.
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunStructureComparison(&left, &right, KQComparisonOptions(), progress, stop, result);
        EXPECT_EQ(result.differenceRows.empty(), c.identical) << columns(s) << "\n" << columns(t);
        if (!c.other) {
            // What the target holds: a row without a key is numbered where the source numbers
            // it, and refused where the source refuses it.
            QString sourceError;
            QString targetError;
            const int source = s.ExecDirect(L("INSERT INTO kq111g_t (v) VALUES (2)"), &sourceError);
            const int target = t.ExecDirect(L("INSERT INTO kq111g_t (v) VALUES (2)"), &targetError);
            EXPECT_EQ(target == 1, source == 1)
                << sourceError.toStdString() << " | " << targetError.toStdString();
            if (source == 1) {
                EXPECT_EQ(FirstOf(t, L("SELECT id FROM kq111g_t WHERE v = 2")), L("6"));
            }
        }
        for (KQConnection* side : {&s, &t})
            ExecQuiet(*side->Database(), L("DROP TABLE kq111g_t"));
    }
}

// A MariaDB ENUM or SET has no PostgreSQL column type: the job says so before anything is made.
TEST(MigratedMembers, RefusedWhereTheTargetHasNoColumnOfThem)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* ddl;
        const char* error;
    };
    const Case cases[] = {
        {"Enum", "CREATE TABLE kq78_mb (id integer PRIMARY KEY, e ENUM('a','b'))",
         "Column 'e' of 'kq78_mb' has the type 'enum('a','b')', which cannot be migrated: "
         "PostgreSQL has no ENUM or SET column"},
        {"Set", "CREATE TABLE kq78_mb (id integer PRIMARY KEY, s SET('x','y'))",
         "Column 's' of 'kq78_mb' has the type 'set('x','y')', which cannot be migrated: "
         "PostgreSQL has no ENUM or SET column"},
    };
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(FindTestDbms("MariaDB")->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(FindTestDbms("PostgreSQL")->rightDsn)), 1);
    t.m_useDbTransaction = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExecQuiet(*s.Database(), L("DROP TABLE kq78_mb"));
        ExecQuiet(*t.Database(), L("DROP TABLE kq78_mb"));
        Exec(*s.Database(), L(c.ddl));
        const JobRun run = RunJob(s, t, "kq78_mb", "");
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.error.startsWith(L(c.error))) << run.error.toStdString();
        EXPECT_EQ(FirstOf(t, L("SELECT COUNT(*) FROM pg_class WHERE relname = 'kq78_mb'")), L("0"));
        ExecQuiet(*s.Database(), L("DROP TABLE kq78_mb"));
    }
}

// A default reaches the other DBMS in the form its column takes: a boolean's 1 becomes
// PostgreSQL's true and PostgreSQL's true becomes 1. A row inserted without the column gets the
// default.
TEST(MigratedDefaults, TravelInTheTargetsForm)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* source;
        const char* target;
        const char* ddl;    // kq115_d on the source
        const char* check;  // on the target after "INSERT INTO kq115_d (id) VALUES (2)"
        const char* expected;
    };
    const Case cases[] = {
        {"SqliteBooleanToPg", "SQLite", "PostgreSQL",
         "CREATE TABLE kq115_d (id integer PRIMARY KEY, active BOOLEAN DEFAULT 1, "
         "off BOOLEAN NOT NULL DEFAULT 0)",
         "SELECT CAST(active AS text) || ' ' || CAST(off AS text) FROM kq115_d WHERE id = 2",
         "true false"},
        {"MariaBooleanToPg", "MariaDB", "PostgreSQL",
         "CREATE TABLE kq115_d (id integer PRIMARY KEY, active BOOLEAN DEFAULT 1, "
         "off BOOLEAN NOT NULL DEFAULT FALSE, flag BIT(1) NOT NULL DEFAULT b'1')",
         "SELECT CAST(active AS text) || ' ' || CAST(off AS text) || ' ' || CAST(flag AS text) "
         "FROM kq115_d WHERE id = 2",
         "true false true"},
        {"PgBooleanToMaria", "PostgreSQL", "MariaDB",
         "CREATE TABLE kq115_d (id integer PRIMARY KEY, active boolean DEFAULT true, "
         "off boolean NOT NULL DEFAULT false)",
         "SELECT CONCAT(active, ' ', off) FROM kq115_d WHERE id = 2", "1 0"},
        {"PgBooleanToSqlite", "PostgreSQL", "SQLite",
         "CREATE TABLE kq115_d (id integer PRIMARY KEY, active boolean DEFAULT true, "
         "off boolean NOT NULL DEFAULT false)",
         "SELECT active || ' ' || off FROM kq115_d WHERE id = 2", "1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        ASSERT_NO_FATAL_FAILURE(OpenPair(s, t, c.source, c.target, {"kq115_d"}));
        Exec(*s.Database(), L(c.ddl));
        Exec(*s.Database(), L("INSERT INTO kq115_d (id) VALUES (1)"));
        SetExportOptions(1);
        const JobRun run = RunJob(s, t, "kq115_d", "");
        SetExportOptions(0);
        EXPECT_EQ(run.result, 1) << run.error.toStdString();
        ExecQuiet(*t.Database(), L("INSERT INTO kq115_d (id) VALUES (2)"));
        EXPECT_EQ(FirstOf(t, L(c.check)), L(c.expected));
        for (KQConnection* conn : {&s, &t})
            ExecQuiet(*conn->Database(), L("DROP TABLE kq115_d"));
    }
}

// A table migrated under a new name beside the original: its key, index and constraint names
// follow the new name (a name without the table's gets the new name before it), the job says so,
// and the original keeps its own.
TEST_P(SameDbms, ACopyBesideTheOriginalNamesItsObjectsAfterItself)
{
    const std::string dbms = GetParam().name;
    const QString engine = dbms == "MariaDB" ? L(" ENGINE=InnoDB") : QString();
    for (const char* t : {"kq115_o2", "kq115_o", "kq115_p"})
        ExecQuiet(*m_s.Database(), L("DROP TABLE ") + L(t));
    Exec(*m_s.Database(), L("CREATE TABLE kq115_p (id integer PRIMARY KEY)") + engine);
    Exec(*m_s.Database(), L("INSERT INTO kq115_p VALUES (1)"));
    Exec(*m_s.Database(),
         L("CREATE TABLE kq115_o (id integer NOT NULL, v integer, w integer, pid integer, "
           "CONSTRAINT kq115_o_pk PRIMARY KEY (id), CONSTRAINT kq115_o_v_uq UNIQUE (v), "
           "CONSTRAINT kq115_o_fk FOREIGN KEY (pid) REFERENCES kq115_p (id), "
           "CONSTRAINT kq115_o_w_ck CHECK (w > 0))") +
             engine);
    Exec(*m_s.Database(), L("CREATE INDEX kq115_o_w ON kq115_o (w)"));
    Exec(*m_s.Database(), L("CREATE INDEX ix_plain ON kq115_o (pid, w)"));
    Exec(*m_s.Database(), L("INSERT INTO kq115_o VALUES (1, 10, 5, 1), (2, 20, 6, NULL)"));
    SetExportOptions(1);
    const JobRun run = RunJob(m_s, m_s, "kq115_o", "kq115_o2");
    SetExportOptions(0);
    // The names of the indexes and constraints of a table, sorted.
    const auto names = [&](const char* table) {
        QString sql;
        if (dbms == "PostgreSQL")
            sql = L("SELECT string_agg(n, ',' ORDER BY n) FROM (SELECT c.relname AS n FROM "
                    "pg_index i JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = "
                    "CAST('%1' AS regclass) UNION SELECT conname FROM pg_constraint WHERE "
                    "conrelid = CAST('%1' AS regclass)) x");
        else if (dbms == "MariaDB")
            sql = L("SELECT GROUP_CONCAT(DISTINCT n ORDER BY n) FROM (SELECT INDEX_NAME AS n FROM "
                    "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME "
                    "= '%1' UNION SELECT CONSTRAINT_NAME FROM information_schema.TABLE_CONSTRAINTS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1') x");
        else
            sql = L("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                    "type = 'index' AND tbl_name = '%1' AND sql IS NOT NULL ORDER BY name)");
        return First(m_s, sql.arg(L(table))).value_or(L("<none>"));
    };
    const QString copy = names("kq115_o2");
    const QString original = names("kq115_o");
    const std::optional<QString> rows = First(m_s, L("SELECT COUNT(*) FROM kq115_o2"));
    for (const char* t : {"kq115_o2", "kq115_o", "kq115_p"})
        ExecQuiet(*m_s.Database(), L("DROP TABLE ") + L(t));
    ASSERT_EQ(run.result, 1) << run.error.toStdString();
    EXPECT_EQ(rows, L("2"));
    const std::map<std::string, std::pair<const char*, const char*>> expected = {
        {"PostgreSQL",
         {"kq115_o2_fk,kq115_o2_ix_plain,kq115_o2_pk,kq115_o2_v_uq,kq115_o2_w,kq115_o2_w_ck",
          "ix_plain,kq115_o_fk,kq115_o_pk,kq115_o_v_uq,kq115_o_w,kq115_o_w_ck"}},
        {"MariaDB",
         {"kq115_o2_fk,kq115_o2_ix_plain,kq115_o2_v_uq,kq115_o2_w,kq115_o2_w_ck,PRIMARY",
          "ix_plain,kq115_o_fk,kq115_o_v_uq,kq115_o_w,kq115_o_w_ck,PRIMARY"}},
        {"SQLite", {"kq115_o2_ix_plain,kq115_o2_v_key,kq115_o2_w", "ix_plain,kq115_o_w"}},
    };
    EXPECT_EQ(copy, L(expected.at(dbms).first));
    EXPECT_EQ(original, L(expected.at(dbms).second));
    EXPECT_TRUE(run.report.contains(
        L("The names of its key, indexes and constraints follow the new table name: ")))
        << run.report.toStdString();
    EXPECT_TRUE(run.report.contains(L("kq115_o_w as kq115_o2_w"))) << run.report.toStdString();
}

// What a failed job says after the server's reason (the changes rolled back, the table it made
// dropped again) stands as a sentence of its own, after the reason's end.
TEST(MigrationMessages, KeepTheirSentencesApart)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* source;
        const char* target;
        int kind;
        const char* sourceDdl;  // kq115_m, with the row 'abcdef' in v
        const char* targetDdl;  // "" for none
        const char* added;      // the sentence the job adds
    };
    const Case cases[] = {
        {"PgDataOnly", "PostgreSQL", "PostgreSQL", KQ_AUTOCOPY_MIGRATE_DATA,
         "CREATE TABLE kq115_m (id integer PRIMARY KEY, v varchar(10))",
         "CREATE TABLE kq115_m (id integer PRIMARY KEY, v varchar(3))",
         "The changes of this job were rolled back."},
        {"MariaDataOnly", "MariaDB", "MariaDB", KQ_AUTOCOPY_MIGRATE_DATA,
         "CREATE TABLE kq115_m (id integer PRIMARY KEY, v varchar(10))",
         "CREATE TABLE kq115_m (id integer PRIMARY KEY, v varchar(3))",
         "The changes of this job were rolled back."},
        // SQLite keeps the longer text in its VARCHAR(3); MariaDB's does not.
        {"SqliteToMariaMadeTable", "SQLite", "MariaDB", KQ_AUTOCOPY_MIGRATE_TABLE,
         "CREATE TABLE kq115_m (id integer PRIMARY KEY, v varchar(3))", "",
         "The table 'kq115_m' that this job created was dropped again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        ASSERT_NO_FATAL_FAILURE(OpenPair(s, t, c.source, c.target, {"kq115_m"}));
        Exec(*s.Database(), L(c.sourceDdl));
        Exec(*s.Database(), L("INSERT INTO kq115_m VALUES (1, 'abc'), (2, 'abcdef')"));
        if (*c.targetDdl)
            Exec(*t.Database(), L(c.targetDdl));
        const JobRun run = RunJob(s, t, "kq115_m", "", c.kind);
        for (KQConnection* conn : {&s, &t})
            ExecQuiet(*conn->Database(), L("DROP TABLE kq115_m"));
        EXPECT_EQ(run.result, 0);
        const qsizetype at = run.error.indexOf(L(c.added));
        ASSERT_GT(at, 0) << run.error.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("[.!?] $")).match(run.error.left(at)).hasMatch())
            << run.error.toStdString();
    }
}

// "Migrate primary keys" off between two DBMSs leaves the key out as between equal ones; where
// the target numbers an identity column only in its key, the key goes all the same and the
// job's notes say so.
TEST(MigratedPrimaryKeys, FollowTheOptionOrSayWhyNot)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* source;
        const char* target;
        const char* ddl;   // on the source
        int option;        // "Migrate primary keys"
        const char* keys;  // primary keys on the target
        bool overruled;    // the notes say the option was overruled
    };
    const char* plain = "CREATE TABLE kq114_k (a integer NOT NULL, b varchar(10) NOT NULL, "
                        "PRIMARY KEY (a, b))";
    const char* pgIdentity = "CREATE TABLE kq114_k (id integer GENERATED BY DEFAULT AS IDENTITY "
                             "PRIMARY KEY, v varchar(10))";
    const Case cases[] = {
        {"SqliteToPgOff", "SQLite", "PostgreSQL", plain, 0, "0", false},
        {"SqliteToPgOn", "SQLite", "PostgreSQL", plain, 1, "1", false},
        {"PgToMariaOff", "PostgreSQL", "MariaDB", plain, 0, "0", false},
        {"PgToMariaOn", "PostgreSQL", "MariaDB", plain, 1, "1", false},
        {"PgToPgOff", "PostgreSQL", "PostgreSQL", plain, 0, "0", false},
        // An identity on PostgreSQL needs no key.
        {"SqliteRowIdToPgOff", "SQLite", "PostgreSQL",
         "CREATE TABLE kq114_k (id INTEGER PRIMARY KEY, v varchar(10))", 0, "0", false},
        {"PgIdentityToMariaOff", "PostgreSQL", "MariaDB", pgIdentity, 0, "1", true},
        {"MariaAutoIncrementToSqliteOff", "MariaDB", "SQLite",
         "CREATE TABLE kq114_k (id integer AUTO_INCREMENT PRIMARY KEY, v varchar(10))", 0, "1",
         true},
    };
    const auto keyCount = [](const std::string& dbms) {
        if (dbms == "PostgreSQL")
            return L("SELECT COUNT(*) FROM pg_catalog.pg_constraint WHERE contype = 'p' AND "
                     "conrelid = CAST('kq114_k' AS regclass)");
        if (dbms == "MariaDB")
            return L("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE "
                     "CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = 'kq114_k' AND "
                     "CONSTRAINT_TYPE = 'PRIMARY KEY'");
        return L("SELECT COUNT(*) FROM pragma_table_info('kq114_k') WHERE pk > 0");
    };
    const QString overruled =
        L("\"Migrate primary keys\" overruled: identity column id needs its key.").toHtmlEscaped();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection s;
        KQConnection t;
        ASSERT_EQ(s.Open(QString::fromStdString(FindTestDbms(c.source)->leftDsn)), 1);
        ASSERT_EQ(t.Open(QString::fromStdString(FindTestDbms(c.target)->rightDsn)), 1);
        t.m_useDbTransaction = 1;
        ExecQuiet(*s.Database(), L("DROP TABLE kq114_k"));
        ExecQuiet(*t.Database(), L("DROP TABLE kq114_k"));
        Exec(*s.Database(), L(c.ddl));
        KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                        QString::fromLatin1(KQ_MIGRATION_PRIMARY_KEY), c.option);
        const JobRun run = RunJob(s, t, "kq114_k", "");
        const QString& report = run.report;
        EXPECT_EQ(run.result, 1) << run.error.toStdString();
        SetExportOptions(0);
        std::optional<QString> value;
        {
            odbc::Statement q(*t.Database());
            EXPECT_TRUE(odbc::Succeeded(q.execDirect(keyCount(c.target))) &&
                        odbc::Succeeded(q.fetch()) && odbc::Succeeded(q.getText(1, &value)));
        }
        EXPECT_EQ(value.value_or(L("<none>")), L(c.keys));
        EXPECT_EQ(report.contains(overruled), c.overruled)
            << report.mid(report.indexOf(L("Records migrated"))).toStdString();
        ExecQuiet(*s.Database(), L("DROP TABLE kq114_k"));
        ExecQuiet(*t.Database(), L("DROP TABLE kq114_k"));
    }
}

// The table's key, its indexes (a unique one too) and its foreign key go with it unless the
// user turned their options off; then the table's notes say what was left out.
TEST(MigratedKeys, CarriedByDefaultAndNamedWhereTheOptionsLeaveThemOut)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_NE(pg, nullptr);
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(pg->rightDsn)), 1);
    t.m_useDbTransaction = 1;
    const auto drop = [&] {
        for (KQConnection* c : {&s, &t}) {
            ExecQuiet(*c->Database(), L("DROP TABLE kq128_t"));
            ExecQuiet(*c->Database(), L("DROP TABLE kq128_p"));
        }
    };
    drop();
    for (KQConnection* c : {&s, &t})
        Exec(*c->Database(), L("CREATE TABLE kq128_p (id integer NOT NULL PRIMARY KEY)"));
    Exec(*s.Database(), L("CREATE TABLE kq128_t (id integer NOT NULL PRIMARY KEY, u integer, "
                          "a integer, pid integer REFERENCES kq128_p (id))"));
    Exec(*s.Database(), L("CREATE UNIQUE INDEX kq128_t_u ON kq128_t (u)"));
    Exec(*s.Database(), L("CREATE INDEX kq128_t_a ON kq128_t (a)"));
    // What the target's table holds: key, indexes beside the key's, foreign keys.
    const QString held =
        L("SELECT (SELECT COUNT(*) FROM pg_catalog.pg_constraint WHERE contype = 'p' AND "
          "conrelid = CAST('kq128_t' AS regclass)) || '/' || (SELECT COUNT(*) FROM "
          "pg_catalog.pg_index WHERE NOT indisprimary AND indrelid = CAST('kq128_t' AS "
          "regclass)) || '/' || (SELECT COUNT(*) FROM pg_catalog.pg_constraint WHERE contype = "
          "'f' AND conrelid = CAST('kq128_t' AS regclass))");
    const QString leftOut = L("The Migration Options leave out its primary key, its indexes "
                              "(unique ones too), its foreign keys: the new table was made "
                              "without them.");
    struct Case
    {
        const char* label;
        int options; // -1: never set (a new user's settings)
        const char* held;
        bool named;
    };
    const Case cases[] = {
        {"NewUser", -1, "1/2/1", false},
        {"OptionsOff", 0, "0/0/0", true},
        {"OptionsOn", 1, "1/2/1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExecQuiet(*t.Database(), L("DROP TABLE kq128_t"));
        QFile::remove(KQGetAppIdbPath());
        if (c.options >= 0)
            SetExportOptions(c.options);
        const JobRun run = RunJob(s, t, "kq128_t", "");
        EXPECT_EQ(run.result, 1) << run.error.toStdString();
        std::optional<QString> value;
        {
            odbc::Statement q(*t.Database());
            EXPECT_TRUE(odbc::Succeeded(q.execDirect(held)) && odbc::Succeeded(q.fetch()) &&
                        odbc::Succeeded(q.getText(1, &value)));
        }
        EXPECT_EQ(value.value_or(L("<none>")), L(c.held));
        EXPECT_EQ(run.report.contains(leftOut), c.named)
            << run.report.mid(run.report.indexOf(L("Records migrated"))).toStdString();
    }
    SetExportOptions(0);
    drop();
}

INSTANTIATE_TEST_SUITE_P(Dbms, SameDbms, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
