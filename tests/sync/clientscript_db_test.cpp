// Scripts saved for the user, run where the user runs them: the SQL-only copy of every marked
// row and the Script menu's table scripts, each through the DBMS's own client (psql, mariadb,
// sqlite3), also in client sessions whose string rules, character set and zone are not the
// program's. Afterwards the program's comparison finds the tables identical, and the clients
// print the same rows on both sides; a script that fails midway leaves its target as it was; a
// value the target cannot hold is refused before a script is written.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "support/scriptedboxes.h"
#include "support/serverclient.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/rows/rowsync.h"
#include "sync/scriptfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// A client session: the rules the user's client may bring along.
enum class Session
{
    Plain,          // the client as the user would start it for the script
    Foreign,        // other string rules, character set and zone
    OtherSearchPath // PostgreSQL: a search path without the schemas of the database's objects
};

const char* SessionName(Session session)
{
    switch (session) {
    case Session::Plain:
        return "plain session";
    case Session::Foreign:
        return "foreign session";
    case Session::OtherSearchPath:
        return "session of another search path";
    }
    return "";
}

// Runs the script file through the DBMS's own client on the data source's database, as a user
// would: psql -v ON_ERROR_STOP=1 -f, mariadb < file, sqlite3 db < file (with readCommand
// sqlite3 db '.read file'). True when the client ended without an error; *output takes what it
// said.
bool RunScript(const std::string& dbms, const QString& dsn, const QString& path, Session session,
               QString* output, bool readCommand = false)
{
    const QMap<QString, QString> a = DataSourceAttributes(dsn);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program;
    QStringList arguments;
    QString input;
    if (dbms == "PostgreSQL") {
        program = QStringLiteral("psql");
        arguments = {U("-X"), U("-q"),
                     U("-v"), U("ON_ERROR_STOP=1"),
                     U("-h"), a.value(U("SERVERNAME")),
                     U("-p"), a.value(U("PORT")),
                     U("-U"), a.value(U("USERNAME")),
                     U("-d"), a.value(U("DATABASE")),
                     U("-f"), path};
        env.insert(U("PGPASSWORD"), a.value(U("PASSWORD")));
        if (session == Session::Foreign) {
            env.insert(U("PGOPTIONS"),
                       U("-c standard_conforming_strings=off -c TimeZone=Asia/Karachi"));
            env.insert(U("PGCLIENTENCODING"), U("LATIN1"));
        } else if (session == Session::OtherSearchPath) {
            env.insert(U("PGOPTIONS"), U("-c search_path=kq111g_elsewhere"));
        }
    } else if (dbms == "MariaDB") {
        program = QStringLiteral("mariadb");
        arguments = {U("--no-defaults"),
                     U("--protocol=TCP"),
                     U("-h"),
                     a.value(U("SERVER")),
                     U("-P"),
                     a.value(U("PORT")),
                     U("-u"),
                     a.value(U("USER"))};
        if (session == Session::Foreign)
            arguments << U("--default-character-set=latin1")
                      << U("--init-command=SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, "
                           "',NO_BACKSLASH_ESCAPES'), time_zone = '+05:00'");
        else
            arguments << U("--default-character-set=utf8mb4");
        arguments << a.value(U("DATABASE"));
        env.insert(U("MYSQL_PWD"), a.value(U("PASSWORD")));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        input = QString::fromUtf8(file.readAll());
    } else if (readCommand) {
        program = QStringLiteral("sqlite3");
        arguments = {a.value(U("DATABASE")), U(".read ") + path};
    } else {
        program = QStringLiteral("sqlite3");
        arguments = {a.value(U("DATABASE"))};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        input = QString::fromUtf8(file.readAll());
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, arguments);
    if (!run.waitForStarted()) {
        *output = program + U(" did not start");
        return false;
    }
    run.write(input.toUtf8());
    run.closeWriteChannel();
    const bool ended = run.waitForFinished(60000);
    *output = QString::fromUtf8(run.readAll());
    // sqlite3 says what failed and goes on without -bail: an error it printed is a failure too.
    return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
           !output->contains(U("Error"), Qt::CaseInsensitive);
}

// A text value as an expression of the DBMS, carriage returns and backslashes spelt out so that
// no session rule and no line end of the test's own statements touches them.
QString TextValue(const std::string& dbms, const QString& text)
{
    QStringList terms;
    QString piece;
    const auto flush = [&] {
        if (!piece.isEmpty())
            terms << U("'") + QString(piece).replace(U("'"), U("''")) + U("'");
        piece.clear();
    };
    for (const QChar c : text) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\\')) {
            piece += c;
            continue;
        }
        flush();
        const int code = c == QLatin1Char('\r') ? 13 : 92;
        terms << (dbms == "MariaDB" ? U("CHAR(%1 USING utf8mb4)") : U("chr(%1)")).arg(code);
    }
    flush();
    if (terms.isEmpty())
        return U("''");
    if (dbms == "MariaDB")
        return U("CONCAT(") + terms.join(U(", ")) + U(")");
    if (dbms == "SQLite")
        return terms.join(U(" || ")).replace(U("chr("), U("char("));
    return terms.join(U(" || "));
}

// Compares the table of both connections (keyed by the first field), marks every left row that
// differs for a copy to the right, and writes that copy SQL-only into the script file (without a
// path, runs it on the right): the copy's result; *written: whether the script took the path.
KQCopyRowsResult CopyIntoScript(KQConnection* l, KQConnection* r, const QString& table,
                                const QStringList& fields, const QString& path, bool* written)
{
    KQTableInfo lt, rt;
    DescribeTable(lt, l, table, fields, fields.front());
    DescribeTable(rt, r, table, fields, fields.front());
    KQDataCompareJob job;
    job.left = &lt;
    job.right = &rt;
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    KQCopyRowsJob copy;
    copy.left = &lt;
    copy.right = &rt;
    copy.leftList = result.left.get();
    copy.rightList = result.right.get();
    copy.direction = 2;
    for (int i = 0; result.left && i < result.left->store.GetRowCount(); ++i) {
        KQRow* row = result.left->store.GetRow(i);
        if (row->GetData() > 1000) {
            row->SetData(row->GetData() / 1000);
            copy.rows.push_back(i);
        }
    }
    if (path.isEmpty()) {
        *written = false;
        return KQCopyMarkedRows(copy);
    }
    KQScriptSink sink;
    EXPECT_TRUE(sink.Open(path));
    copy.script = &sink;
    const KQCopyRowsResult done = KQCopyMarkedRows(copy);
    EXPECT_TRUE(sink.Close()) << sink.ErrorText().toStdString();
    *written = sink.Written();
    return done;
}

// A copy route: the left DBMS's left data source copied to the right DBMS's right one.
struct Route
{
    std::string name;
    std::string left;
    std::string right;
    std::string leftDsn;
    std::string rightDsn;
};

std::vector<Route> Routes()
{
    std::vector<Route> out;
    for (const TestDbms& d : TestDatabases())
        out.push_back({d.name, d.name, d.name, d.leftDsn, d.rightDsn});
    for (const DbmsPair& p : DbmsPairs({{"PostgreSQL", "MariaDB"}, {"MariaDB", "PostgreSQL"}}))
        out.push_back({p.name, p.left.name, p.right.name, p.left.leftDsn, p.right.rightDsn});
    return out;
}

// The columns every DBMS has, and those one DBMS adds where both sides are of it: a zoned time
// stamp, a PostgreSQL -0 and MONEY at its limits, SQLite's infinite REALs.
struct Columns
{
    QString ddl;
    QStringList names;
};

Columns ColumnsOf(const std::string& dbms, bool sameDbms)
{
    Columns c;
    c.names = {U("id"), U("tx"), U("d"), U("tm"), U("ts"), U("f")};
    if (dbms == "PostgreSQL") {
        c.ddl = U("id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(100), d DATE, tm TIME(6), "
                  "ts TIMESTAMP(6), f DOUBLE PRECISION");
        if (sameDbms) {
            c.ddl += U(", tz TIMESTAMPTZ, z DOUBLE PRECISION, m MONEY");
            c.names << U("tz") << U("z") << U("m");
        }
    } else if (dbms == "MariaDB") {
        c.ddl = U("id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(100), d DATE, tm TIME(6), "
                  "ts DATETIME(6), f DOUBLE");
        if (sameDbms) {
            c.ddl += U(", tz TIMESTAMP(6) NULL");
            c.names << U("tz");
        }
    } else {
        c.ddl = U("id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(100), d DATE, tm TIME, "
                  "ts TIMESTAMP, f REAL");
        if (sameDbms) {
            c.ddl += U(", inf REAL");
            c.names << U("inf");
        }
    }
    return c;
}

struct Row
{
    int id;
    const char* tx;
    const char* d;
    const char* tm;
    const char* ts;
    const char* f;
    // The extra columns: PostgreSQL tz, z, m; MariaDB tz; SQLite inf (as SQL of the DBMS).
    const char* pg[3];
    const char* maria;
    const char* sqlite;
};

// Left: rows 1 to 3; right: row 1 and 3 otherwise, row 4 of its own. A copy to the right
// deletes 4, updates 1 and 3 and inserts 2, in that order.
const Row kLeft[] = {
    {1,
     "line 1\r\nline 2\r\n",
     "2024-02-29",
     "10:11:12.5",
     "2024-02-29 23:59:58.123456",
     "1.5",
     {"'2024-03-01 12:00:00+00'", "'-0'", "92233720368547758.07"},
     "'2024-03-01 12:00:00'",
     "9e999"},
    {2,
     "C:\\dir\\new\\",
     "1999-12-31",
     "00:00:01",
     "2000-01-01 00:00:00",
     "-2.25",
     {"'1999-12-31 23:59:59.5+00'", "'-0'", "-92233720368547758.08"},
     "'1999-12-31 23:59:59.5'",
     "-9e999"},
    {3,
     "caf\xc3\xa9 \xf0\x9f\x98\x80 '\\'",
     "0001-01-01",
     "23:59:59",
     "1970-01-02 00:00:00",
     "0",
     {"'2038-01-19 03:14:08+00'", "'1e-300'", "0.01"},
     "'2038-01-19 03:14:07'",
     "1e308"},
};
const Row kRight[] = {
    {1,
     "x",
     "2024-01-01",
     "01:00:00",
     "2024-01-01 00:00:00",
     "2",
     {"NULL", "0", "92233720368547758.06"},
     "NULL",
     "1"},
    {3, "y", "2001-01-01", "02:00:00", "2001-01-01 00:00:00", "3", {"NULL", "0", "2"}, "NULL", "2"},
    {4, "z", "2002-01-01", "03:00:00", "2002-01-01 00:00:00", "4", {"NULL", "0", "3"}, "NULL", "3"},
};

class ClientScriptDb : public testing::TestWithParam<Route>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        route = GetParam();
        ASSERT_EQ(left.Open(QString::fromStdString(route.leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(route.rightDsn)), 1);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        for (const QString& t : made) {
            ExecQuiet(*left.Database(), U("DROP TABLE ") + t);
            ExecQuiet(*right.Database(), U("DROP TABLE ") + t);
        }
    }

    bool SameDbms() const { return route.left == route.right; }

    void Make(KQConnection& c, const std::string& dbms, const QString& table, const Row* rows,
              size_t count)
    {
        if (!made.contains(table))
            made << table;
        ExecQuiet(*c.Database(), U("DROP TABLE ") + table);
        const Columns columns = ColumnsOf(dbms, SameDbms());
        QString ddl = U("CREATE TABLE %1 (%2)").arg(table, columns.ddl);
        if (dbms == "MariaDB")
            ddl += U(" CHARACTER SET utf8mb4");
        Exec(*c.Database(), ddl);
        for (size_t i = 0; i < count; ++i) {
            const Row& r = rows[i];
            QString values = U("%1, %2, '%3', '%4', '%5', %6")
                                 .arg(r.id)
                                 .arg(TextValue(dbms, U(r.tx)), U(r.d), U(r.tm), U(r.ts), U(r.f));
            if (SameDbms() && dbms == "PostgreSQL")
                values += U(", %1, %2, %3").arg(U(r.pg[0]), U(r.pg[1]), U(r.pg[2]));
            else if (SameDbms() && dbms == "MariaDB")
                values += U(", ") + U(r.maria);
            else if (SameDbms())
                values += U(", ") + U(r.sqlite);
            Exec(*c.Database(), U("INSERT INTO %1 VALUES (%2)").arg(table, values));
        }
    }
    void MakeRight(const QString& table)
    {
        Make(right, route.right, table, kRight, std::size(kRight));
    }

    // 1 identical, 0 different, -1 not completed.
    int Silent(const QString& table)
    {
        const QStringList fields = ColumnsOf(route.left, SameDbms()).names;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, table, fields, fields.front());
        DescribeTable(rt, &right, table, fields, fields.front());
        QString error;
        KQComparisonOptions options;
        const int same = KQCompareDataSilent(&lt, &rt, options, nullptr, nullptr, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return same;
    }

    // The table's rows as the right DBMS's client prints them.
    QStringList ClientTable(const QString& dsn, const QString& table)
    {
        return ServerClientRows(route.right, dsn, U("SELECT * FROM %1 ORDER BY id").arg(table))
            .value_or(QStringList{U("client failed")});
    }

    Route route;
    ScriptedBoxes boxes;
    KQConnection left;
    KQConnection right;
    QTemporaryDir dir;
    QStringList made;
};

// The SQL-only copy's script, run in the target's client in each session kind: the program's
// comparison then finds the pair identical, and (one DBMS on both sides) the client prints the
// same rows on both. The same script, run after another session took the key its INSERT uses,
// fails and leaves the target as it was.
TEST_P(ClientScriptDb, CopyScriptRunsInTheClient)
{
    const QString t = U("kq116_copy");
    Make(left, route.left, t, kLeft, std::size(kLeft));
    MakeRight(t);
    const QString path = dir.filePath(U("copy.sql"));
    bool saved = false;
    const KQCopyRowsResult written =
        CopyIntoScript(&left, &right, t, ColumnsOf(route.left, SameDbms()).names, path, &saved);
    ASSERT_EQ(written.result, 1) << written.errorText.toStdString();
    ASSERT_TRUE(saved);
    ASSERT_EQ(written.done.size(), 4u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(file.readAll());
    file.close();

    std::vector<Session> sessions = {Session::Plain};
    if (route.right != "SQLite")
        sessions.push_back(Session::Foreign);
    for (const Session session : sessions) {
        SCOPED_TRACE(session == Session::Plain ? "plain session" : "foreign session");
        MakeRight(t);
        QString output;
        EXPECT_TRUE(
            RunScript(route.right, QString::fromStdString(route.rightDsn), path, session, &output))
            << output.toStdString() << "\n"
            << script.toStdString();
        EXPECT_EQ(Silent(t), 1) << output.toStdString() << "\n" << script.toStdString();
        if (SameDbms()) {
            EXPECT_EQ(ClientTable(QString::fromStdString(route.rightDsn), t),
                      ClientTable(QString::fromStdString(route.leftDsn), t))
                << script.toStdString();
        }
    }

    // Another session inserts the row the script's last statement inserts: the script fails
    // there, and its DELETE and UPDATEs are undone.
    MakeRight(t);
    Exec(*right.Database(), U("INSERT INTO %1 (id, tx) VALUES (2, 'taken')").arg(t));
    const QStringList before = ClientTable(QString::fromStdString(route.rightDsn), t);
    QString output;
    EXPECT_FALSE(RunScript(route.right, QString::fromStdString(route.rightDsn), path,
                           Session::Plain, &output))
        << output.toStdString();
    EXPECT_EQ(ClientTable(QString::fromStdString(route.rightDsn), t), before)
        << output.toStdString() << "\n"
        << script.toStdString();
}

// A value the target's column cannot hold is refused while the script is written, naming the
// value and its column; no script is left.
TEST(ClientScriptRefusal, ValuesTheTargetCannotHold)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* name;
        const char* right; // the target DBMS; the source is PostgreSQL
        const char* column;
        const char* value; // as PostgreSQL SQL
        const char* refused;
    };
    const Case cases[] = {
        {"BcDateToMariaDB", "MariaDB", "d", "'0044-03-15 BC'", "0044-03-15 BC"},
        {"BcTimestampToMariaDB", "MariaDB", "ts", "'0044-03-15 10:00:00 BC'", "BC"},
        {"InfiniteDateToMariaDB", "MariaDB", "d", "'infinity'", "infinity"},
        {"NanToMariaDB", "MariaDB", "f", "'NaN'", "NaN"},
        {"InfinityToMariaDB", "MariaDB", "f", "'-Infinity'", "inf"},
        {"NanToSQLite", "SQLite", "f", "'NaN'", "NaN"},
    };
    ScriptedBoxes boxes;
    const QString t = U("kq116_refuse");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DbmsPair> pairs = DbmsPairs({{"PostgreSQL", c.right}});
        ASSERT_EQ(pairs.size(), 1u);
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(pairs[0].left.leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(pairs[0].right.rightDsn)), 1);
        ExecQuiet(*l.Database(), U("DROP TABLE ") + t);
        ExecQuiet(*r.Database(), U("DROP TABLE ") + t);
        Exec(*l.Database(), U("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, d DATE, "
                              "ts TIMESTAMP, f DOUBLE PRECISION)")
                                .arg(t));
        Exec(*r.Database(),
             U("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, d DATE, "
               "ts %2, f DOUBLE PRECISION)")
                 .arg(t, std::string(c.right) == "MariaDB" ? U("DATETIME") : U("TIMESTAMP")));
        Exec(*l.Database(),
             U("INSERT INTO %1 (id, %2) VALUES (1, %3)").arg(t, U(c.column), U(c.value)));
        QTemporaryDir dir;
        const QString path = dir.filePath(U("refused.sql"));
        bool written = true;
        const KQCopyRowsResult done =
            CopyIntoScript(&l, &r, t, {U("id"), U("d"), U("ts"), U("f")}, path, &written);
        EXPECT_EQ(done.result, 0);
        EXPECT_TRUE(done.errorText.contains(U("cannot be written")) &&
                    done.errorText.contains(U(c.refused)) &&
                    done.errorText.contains(U("'%1'").arg(U(c.column))))
            << done.errorText.toStdString();
        EXPECT_FALSE(written);
        EXPECT_FALSE(QFile::exists(path));
        ExecQuiet(*l.Database(), U("DROP TABLE ") + t);
        ExecQuiet(*r.Database(), U("DROP TABLE ") + t);
    }
}

// PostgreSQL MONEY at its limits and beyond the 17 digits of a double: two rows that differ in
// the last cent alone are different; the script of their copy runs in psql, and so does the
// program's own copy, and the pair is then identical.
TEST(ClientScriptMoney, RowsThatDifferInTheLastCent)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(pg);
    struct Case
    {
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"92233720368547758.07", "92233720368547758.06"},
        {"-92233720368547758.08", "-92233720368547758.07"},
        {"12345678901234567.89", "12345678901234567.88"},
        {"-10000000000000000.01", "-10000000000000000.02"},
    };
    ScriptedBoxes boxes;
    KQConnection l, r;
    ASSERT_EQ(l.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(r.Open(QString::fromStdString(pg->rightDsn)), 1);
    const QString t = U("kq116_money");
    for (KQConnection* c : {&l, &r}) {
        ExecQuiet(*c->Database(), U("DROP TABLE ") + t);
        Exec(*c->Database(),
             U("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, m MONEY)").arg(t));
    }
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        Exec(*l.Database(), U("INSERT INTO %1 VALUES (%2, %3)").arg(t).arg(id).arg(U(c.left)));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(U("money.sql"));
    bool written = false;
    for (const bool script : {true, false}) {
        SCOPED_TRACE(script ? "script" : "the program's own copy");
        ExecQuiet(*r.Database(), U("DELETE FROM ") + t);
        id = 0;
        for (const Case& c : cases)
            Exec(*r.Database(),
                 U("INSERT INTO %1 VALUES (%2, %3)").arg(t).arg(++id).arg(U(c.right)));
        const KQCopyRowsResult done =
            CopyIntoScript(&l, &r, t, {U("id"), U("m")}, script ? path : QString(), &written);
        ASSERT_EQ(done.result, 1) << done.errorText.toStdString() << "\n"
                                  << done.statement.toStdString();
        EXPECT_EQ(done.done.size(), std::size(cases)); // every row differs
        QString output;
        if (script) {
            ASSERT_TRUE(written);
            EXPECT_TRUE(RunScript("PostgreSQL", QString::fromStdString(pg->rightDsn), path,
                                  Session::Plain, &output))
                << output.toStdString();
        }
        KQTableInfo lt, rt;
        DescribeTable(lt, &l, t, {U("id"), U("m")}, U("id"));
        DescribeTable(rt, &r, t, {U("id"), U("m")}, U("id"));
        QString error;
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error), 1)
            << error.toStdString() << output.toStdString();
        EXPECT_EQ(ServerClientRows("PostgreSQL", QString::fromStdString(pg->rightDsn),
                                   U("SELECT id, m::numeric FROM %1 ORDER BY id").arg(t)),
                  ServerClientRows("PostgreSQL", QString::fromStdString(pg->leftDsn),
                                   U("SELECT id, m::numeric FROM %1 ORDER BY id").arg(t)));
    }
    for (KQConnection* c : {&l, &r})
        ExecQuiet(*c->Database(), U("DROP TABLE ") + t);
}

// The Script menu's table scripts (CREATE TABLE with its defaults, primary key, foreign key) of
// the left database, saved as the SQL Script viewer saves them and run by the client on the right
// database: the tables are made there (not in the database they were read from), and a row of
// defaults on both sides compares identical.
class ClientTableScriptDb : public ClientScriptDb
{
};

TEST_P(ClientTableScriptDb, TableScriptRunsInTheClientOnAnotherDatabase)
{
    const std::string dbms = route.left;
    const QString parent = U("kq116_parent");
    const QString child = U("kq116_child");
    made << child << parent;
    for (KQConnection* c : {&left, &right}) {
        ExecQuiet(*c->Database(), U("DROP TABLE ") + child);
        ExecQuiet(*c->Database(), U("DROP TABLE ") + parent);
    }
    const QString charset = dbms == "MariaDB" ? U(" CHARACTER SET utf8mb4") : QString();
    // A backslash and a line end in each default, as the left session writes them.
    const QString defaults = dbms == "PostgreSQL" ? U("'C:\\dir\\new\\', E'line 1\\nline 2'")
                             : dbms == "MariaDB"  ? U("'C:\\\\dir\\\\new\\\\', 'line 1\\nline 2'")
                                                  : U("'C:\\dir\\new\\', 'line 1\nline 2'");
    const QStringList values = defaults.split(U(", "));
    Exec(*left.Database(),
         U("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, p VARCHAR(40) DEFAULT %2, "
           "q VARCHAR(40) DEFAULT %3)%4")
             .arg(parent, values[0], values[1], charset));
    Exec(*left.Database(), U("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER, "
                             "FOREIGN KEY (parent_id) REFERENCES %2 (id))%3")
                               .arg(child, parent, charset));

    QString script;
    {
        const KQDdlForCurrentDatabase current;
        for (const QString& table : {parent, child}) {
            KQTableInfo info;
            DescribeTable(info, &left, table,
                          table == parent ? QStringList{U("id"), U("p"), U("q")}
                                          : QStringList{U("id"), U("parent_id")},
                          U("id"));
            QString error;
            script +=
                KQCreateSqlScriptTable(&info, QString(), QString(), QString(), nullptr, 0, &error) +
                U("\r\n");
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            QString key = KQCreateSqlScriptPrimaryKey(&info, nullptr, &error);
            if (!key.isEmpty())
                script += key + (key.trimmed().endsWith(QLatin1Char(';')) ? U("\r\n") : U(";\r\n"));
            script += KQCreateSqlScriptForeignKey(&info, KQComparisonOptions(), &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    // What the viewer shows and saves: its editor gives the lines back with LF.
    const QString shown = KQClientScript(left.m_dbType, script, true).replace(U("\r\n"), U("\n"));
    const QString path = dir.filePath(U("tables.sql"));
    ASSERT_EQ(KQWriteScriptFile(path, shown), QFileDevice::NoError);

    std::vector<Session> sessions = {Session::Plain};
    if (dbms != "SQLite")
        sessions.push_back(Session::Foreign);
    for (const Session session : sessions) {
        SCOPED_TRACE(session == Session::Plain ? "plain session" : "foreign session");
        ExecQuiet(*right.Database(), U("DROP TABLE ") + child);
        ExecQuiet(*right.Database(), U("DROP TABLE ") + parent);
        QString output;
        EXPECT_TRUE(RunScript(dbms, QString::fromStdString(route.rightDsn), path, session, &output))
            << output.toStdString() << "\n"
            << shown.toStdString();
        for (KQConnection* c : {&left, &right}) {
            ExecQuiet(*c->Database(), U("DELETE FROM ") + parent);
            Exec(*c->Database(), U("INSERT INTO %1 (id) VALUES (1)").arg(parent));
        }
        const QStringList fields = {U("id"), U("p"), U("q")};
        KQTableInfo lt2, rt2;
        DescribeTable(lt2, &left, parent, fields, U("id"));
        DescribeTable(rt2, &right, parent, fields, U("id"));
        QString error;
        EXPECT_EQ(KQCompareDataSilent(&lt2, &rt2, KQComparisonOptions(), nullptr, nullptr, &error),
                  1)
            << error.toStdString() << "\n"
            << shown.toStdString();
        // The child's foreign key holds on the right: a row without its parent is refused
        // (SQLite checks foreign keys only in sessions that ask for it).
        if (dbms != "SQLite") {
            QString refused;
            EXPECT_NE(right.ExecDirect(U("INSERT INTO %1 VALUES (1, 99)").arg(child), &refused), 1)
                << shown.toStdString();
        }
    }
}

// The table scripts written for a table on another database of the DBMS (CREATE TABLE with
// the enum types its columns need, comments, CHECKs, collations, identity and generated
// columns, a MariaDB table's default character set and collation where they are not the
// database's; its key, indexes and foreign keys), saved as the SQL Script viewer saves them and
// run by the DBMS's own client there: each table's catalog, read through the client on both
// databases, is the same.
class ClientDefinitionScriptDb : public ClientScriptDb
{
};

struct DefinitionCase
{
    const char* name;
    std::string dbms;
    std::vector<const char*> ddl;    // on the left database
    std::vector<const char*> tables; // parents first
};

const DefinitionCase kDefinitionCases[] = {
    {"EnumCommentCheckCollationIdentityGenerated",
     "PostgreSQL",
     {"CREATE TYPE kq111_mood AS ENUM ('sad', 'it''s ok', 'a\\b')",
      "CREATE TABLE kq111_p (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, s serial, "
      "m kq111_mood DEFAULT 'it''s ok', v integer CHECK (v > 0), "
      "g integer GENERATED ALWAYS AS (v * 2) STORED, co varchar(10) COLLATE \"C\" "
      "CHECK (co <> ''), t text COLLATE \"POSIX\" DEFAULT 'C:\\dir', "
      "CONSTRAINT kq111_p_vg CHECK (v <> 3 AND v < 100))",
      "COMMENT ON COLUMN kq111_p.m IS 'it''s C:\\names'",
      "COMMENT ON COLUMN kq111_p.g IS 'twice v'", "CREATE INDEX kq111_p_ix ON kq111_p (co DESC, v)",
      "CREATE TABLE kq111_c (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
      "pid integer REFERENCES kq111_p (id) ON DELETE CASCADE, note varchar(20) COLLATE \"C\")"},
     {"kq111_p", "kq111_c"}},
    {"EnumCommentCheckCollationIdentityGenerated",
     "MariaDB",
     {"CREATE TABLE kq111_p (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
      "e ENUM('a','it''s','b\\\\c') DEFAULT 'it''s', st SET('x','y') DEFAULT 'x,y', "
      "v INT COMMENT 'it''s C:\\\\names' CHECK (v > 0), g INT AS (v * 2) PERSISTENT "
      "COMMENT 'twice v', co VARCHAR(10) CHARACTER SET latin1 COLLATE latin1_german2_ci, "
      "cu VARCHAR(10) COLLATE utf8mb4_bin DEFAULT 'C:\\\\dir', "
      "u TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
      "CONSTRAINT kq111_p_vg CHECK (v <> 3 AND v < 100)) CHARACTER SET utf8mb4 ENGINE=InnoDB",
      "CREATE INDEX kq111_p_ix ON kq111_p (co DESC, v)",
      "CREATE TABLE kq111_c (id INT PRIMARY KEY, pid INT, note VARCHAR(20), CONSTRAINT "
      "kq111_c_fk FOREIGN KEY (pid) REFERENCES kq111_p (id) ON DELETE CASCADE) DEFAULT "
      "CHARSET=latin1 COLLATE=latin1_german2_ci ENGINE=InnoDB"},
     {"kq111_p", "kq111_c"}},
    {"DefaultsKeyIndexForeignKey",
     "SQLite",
     {"CREATE TABLE kq111_p (id INTEGER NOT NULL PRIMARY KEY, t TEXT NOT NULL DEFAULT 'it''s', "
      "n NUMERIC(10,2) DEFAULT 1.5, c varchar(10) DEFAULT 'C:\\dir')",
      "CREATE INDEX kq111_p_ix ON kq111_p (c, n)",
      "CREATE TABLE kq111_c (id INTEGER NOT NULL PRIMARY KEY, pid INTEGER, "
      "FOREIGN KEY (pid) REFERENCES kq111_p (id) ON DELETE CASCADE)"},
     {"kq111_p", "kq111_c"}},
};

// What the DBMS's catalog holds of the table, as its own client prints it.
QStringList CatalogQueries(const std::string& dbms, const QString& table)
{
    QStringList queries;
    if (dbms == "PostgreSQL") {
        const QString relation = U("CAST('%1' AS regclass)").arg(table);
        queries << U("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                     "pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated, "
                     "co.collname, col_description(a.attrelid, a.attnum) "
                     "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
                     "d.adnum = a.attnum LEFT JOIN pg_collation co ON co.oid = a.attcollation "
                     "WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT a.attisdropped "
                     "ORDER BY a.attnum")
                       .arg(relation)
                << U("SELECT conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE "
                     "conrelid = %1 ORDER BY conname")
                       .arg(relation)
                << U("SELECT pg_get_indexdef(indexrelid) FROM pg_index WHERE indrelid = %1 "
                     "ORDER BY 1")
                       .arg(relation)
                << U("SELECT t.typname, string_agg(e.enumlabel, '|' ORDER BY e.enumsortorder) "
                     "FROM pg_type t JOIN pg_enum e ON e.enumtypid = t.oid WHERE t.typname "
                     "LIKE 'kq111%' GROUP BY t.typname ORDER BY 1");
    } else if (dbms == "MariaDB") {
        const QString where = U("TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'").arg(table);
        queries << U("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, EXTRA, "
                     "CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_COMMENT, GENERATION_EXPRESSION "
                     "FROM information_schema.COLUMNS WHERE %1 ORDER BY ORDINAL_POSITION")
                       .arg(where)
                << U("SELECT CONSTRAINT_NAME, CHECK_CLAUSE, LEVEL FROM "
                     "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() "
                     "AND TABLE_NAME = '%1' ORDER BY 1")
                       .arg(table)
                << U("SELECT INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, COLLATION, "
                     "SUB_PART FROM information_schema.STATISTICS WHERE %1 ORDER BY 1, 3")
                       .arg(where)
                << U("SELECT k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, "
                     "k.REFERENCED_COLUMN_NAME, r.UPDATE_RULE, r.DELETE_RULE FROM "
                     "information_schema.KEY_COLUMN_USAGE k JOIN "
                     "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = "
                     "k.TABLE_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME WHERE "
                     "k.TABLE_SCHEMA = DATABASE() AND k.TABLE_NAME = '%1' ORDER BY 1, 2")
                       .arg(table)
                << U("SELECT ENGINE, TABLE_COLLATION FROM information_schema.TABLES WHERE %1")
                       .arg(where);
    } else {
        queries << U("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                     "pragma_table_info('%1') ORDER BY cid")
                       .arg(table)
                << U("SELECT name, \"unique\", origin, partial FROM pragma_index_list('%1') "
                     "ORDER BY name")
                       .arg(table)
                << U("SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM "
                     "pragma_foreign_key_list('%1') ORDER BY id, seq")
                       .arg(table);
    }
    return queries;
}

TEST_P(ClientDefinitionScriptDb, SavedTableScriptMakesTheSameCatalogThroughTheClient)
{
    const std::string dbms = route.left;
    for (const DefinitionCase& c : kDefinitionCases) {
        if (c.dbms != dbms)
            continue;
        SCOPED_TRACE(c.name);
        const auto dropAll = [&] {
            for (KQConnection* side : {&left, &right}) {
                for (auto t = c.tables.rbegin(); t != c.tables.rend(); ++t)
                    ExecQuiet(*side->Database(), U("DROP TABLE ") + U(*t));
                if (dbms == "PostgreSQL")
                    ExecQuiet(*side->Database(), U("DROP TYPE kq111_mood"));
            }
        };
        dropAll();
        for (const char* sql : c.ddl)
            Exec(*left.Database(), U(sql));

        KQComparisonOptions options;
        options.ForeignKeyFlags.nUpdateRule = 1;
        options.ForeignKeyFlags.nDeleteRule = 1;
        QString script;
        QString foreignKeys;
        for (const char* name : c.tables) {
            KQTableInfo info;
            info.m_connection = &left;
            info.m_kind = KQ_OBJ_TABLE;
            info.m_name = U(name);
            KQTableInfo target = info;
            target.m_connection = &right;
            QString error;
            const QString create =
                KQCreateSqlScriptTable(&info, QString(), QString(), U(name), &target, 1, &error);
            ASSERT_FALSE(create.isEmpty()) << name << ": " << error.toStdString();
            script += create + U("\r\n");
            QString keyName;
            const QString key =
                KQCreateSqlScriptPrimaryKey(&info, &keyName, &error, &target, U(name));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            if (!key.trimmed().isEmpty())
                script += key + (key.trimmed().endsWith(QLatin1Char(';')) ? U("\r\n") : U(";\r\n"));
            script += KQCreateSqlScriptIndexes(&info, keyName, &error, &target, U(name));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            foreignKeys += KQCreateSqlScriptForeignKey(&info, options, &error, &target, U(name));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        script += foreignKeys;
        // What the viewer shows and saves: its editor gives the lines back with LF.
        const QString shown =
            KQClientScript(left.m_dbType, script, true).replace(U("\r\n"), U("\n"));
        const QString path = dir.filePath(U("definitions.sql"));
        ASSERT_EQ(KQWriteScriptFile(path, shown), QFileDevice::NoError);

        std::vector<Session> sessions = {Session::Plain};
        if (dbms != "SQLite")
            sessions.push_back(Session::Foreign);
        for (const Session session : sessions) {
            SCOPED_TRACE(session == Session::Plain ? "plain session" : "foreign session");
            for (auto t = c.tables.rbegin(); t != c.tables.rend(); ++t)
                ExecQuiet(*right.Database(), U("DROP TABLE ") + U(*t));
            if (dbms == "PostgreSQL")
                ExecQuiet(*right.Database(), U("DROP TYPE kq111_mood"));
            QString output;
            ASSERT_TRUE(RunScript(dbms, QString::fromStdString(route.rightDsn), path, session,
                                  &output, true))
                << output.toStdString() << "\n"
                << shown.toStdString();
            for (const char* name : c.tables)
                for (const QString& query : CatalogQueries(dbms, U(name)))
                    EXPECT_EQ(ServerClientRows(dbms, QString::fromStdString(route.rightDsn), query)
                                  .value_or(QStringList{U("client failed")}),
                              ServerClientRows(dbms, QString::fromStdString(route.leftDsn), query)
                                  .value_or(QStringList{U("client failed")}))
                        << name << ": " << query.toStdString() << "\n"
                        << shown.toStdString();
        }
        dropAll();
    }
}

// The Script menu's CREATE TABLE script of a PostgreSQL table whose columns use an enum type of
// the database's own (a name in upper case, labels with a quote, a backslash and a dollar quote),
// saved as the SQL Script viewer saves it and run by psql on another database (also in a session
// whose search path lacks the type's schema): the type is made there where it is missing and
// used where it is the same; where that database's type of the name has other labels (or their
// order), or is no enum, psql stops naming the type and nothing is made.
class ClientOwnTypeScriptDb : public ClientScriptDb
{
};

struct OwnTypeCase
{
    const char* name;
    const char* rightType; // the right database's type of the name first; null: none
    bool runs;
};

const OwnTypeCase kOwnTypeCases[] = {
    {"TypeMissing", nullptr, true},
    {"SameType", "CREATE TYPE \"KQ111e_Mood\" AS ENUM ('sad', 'it''s ok', 'a\\b', '$kq$')", true},
    {"LabelsInOtherOrder",
     "CREATE TYPE \"KQ111e_Mood\" AS ENUM ('sad', 'a\\b', 'it''s ok', '$kq$')", false},
    {"FewerLabels", "CREATE TYPE \"KQ111e_Mood\" AS ENUM ('sad', 'it''s ok', 'a\\b')", false},
    {"NoEnum", "CREATE TYPE \"KQ111e_Mood\" AS (sad integer)", false},
};

TEST_P(ClientOwnTypeScriptDb, EnumTypeMadeWhereMissingAndStopsWhereItDiffers)
{
    const QString table = U("kq111e_t");
    const QString type = U("\"KQ111e_Mood\"");
    made << table;
    const auto drop = [&](KQConnection& side) {
        ExecQuiet(*side.Database(), U("DROP TABLE ") + table);
        ExecQuiet(*side.Database(), U("DROP TYPE ") + type);
    };
    for (KQConnection* side : {&left, &right})
        drop(*side);
    Exec(*left.Database(),
         U("CREATE TYPE %1 AS ENUM ('sad', 'it''s ok', 'a\\b', '$kq$')").arg(type));
    Exec(*left.Database(), U("CREATE TABLE %1 (id integer PRIMARY KEY, m %2 DEFAULT 'it''s ok', "
                             "ms %2[], n text)")
                               .arg(table, type));

    QString script;
    {
        const KQDdlForCurrentDatabase current;
        KQTableInfo info;
        info.m_connection = &left;
        info.m_kind = KQ_OBJ_TABLE;
        info.m_name = table;
        QString error;
        script = KQCreateSqlScriptTable(&info, QString(), QString(), QString(), nullptr, 0, &error);
        ASSERT_FALSE(script.isEmpty()) << error.toStdString();
    }
    const QString shown = KQClientScript(left.m_dbType, script, true).replace(U("\r\n"), U("\n"));
    const QString path = dir.filePath(U("owntype.sql"));
    ASSERT_EQ(KQWriteScriptFile(path, shown), QFileDevice::NoError);

    const QString labels = U("SELECT string_agg(e.enumlabel, '|' ORDER BY e.enumsortorder) FROM "
                             "pg_enum e WHERE e.enumtypid = to_regtype('%1')")
                               .arg(type);
    const QString kind = U("SELECT typtype FROM pg_type WHERE oid = to_regtype('%1')").arg(type);
    const QString columns =
        U("SELECT a.attname, format_type(a.atttypid, a.atttypmod), pg_get_expr(d.adbin, "
          "d.adrelid) FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND "
          "d.adnum = a.attnum WHERE a.attrelid = to_regclass('%1') AND a.attnum > 0 ORDER BY "
          "a.attnum")
            .arg(table);
    const auto rows = [](const std::string& dsn, const QString& query) {
        return ServerClientRows("PostgreSQL", QString::fromStdString(dsn), query)
            .value_or(QStringList{U("client failed")});
    };
    for (const OwnTypeCase& c : kOwnTypeCases) {
        SCOPED_TRACE(c.name);
        for (const Session session : {Session::Plain, Session::Foreign, Session::OtherSearchPath}) {
            SCOPED_TRACE(SessionName(session));
            drop(right);
            if (c.rightType)
                Exec(*right.Database(), U(c.rightType));
            const QStringList before = rows(route.rightDsn, labels) + rows(route.rightDsn, kind);
            QString output;
            const bool ran = RunScript("PostgreSQL", QString::fromStdString(route.rightDsn), path,
                                       session, &output);
            EXPECT_EQ(ran, c.runs) << output.toStdString() << "\n" << shown.toStdString();
            if (c.runs) {
                EXPECT_EQ(rows(route.rightDsn, labels), rows(route.leftDsn, labels));
                EXPECT_EQ(rows(route.rightDsn, columns), rows(route.leftDsn, columns))
                    << output.toStdString();
            } else {
                EXPECT_TRUE(output.contains(U("KQ111e_Mood"))) << output.toStdString();
                EXPECT_EQ(rows(route.rightDsn, labels) + rows(route.rightDsn, kind), before);
                EXPECT_EQ(rows(route.rightDsn, columns), QStringList());
            }
        }
    }
    for (KQConnection* side : {&left, &right})
        drop(*side);
}

INSTANTIATE_TEST_SUITE_P(Routes, ClientScriptDb, testing::ValuesIn(Routes()),
                         [](const testing::TestParamInfo<Route>& info) { return info.param.name; });
// A table script is for its own DBMS.
INSTANTIATE_TEST_SUITE_P(Dbms, ClientTableScriptDb, testing::ValuesIn([] {
                             std::vector<Route> same;
                             for (const Route& r : Routes())
                                 if (r.left == r.right)
                                     same.push_back(r);
                             return same;
                         }()),
                         [](const testing::TestParamInfo<Route>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Dbms, ClientDefinitionScriptDb, testing::ValuesIn([] {
                             std::vector<Route> same;
                             for (const Route& r : Routes())
                                 if (r.left == r.right)
                                     same.push_back(r);
                             return same;
                         }()),
                         [](const testing::TestParamInfo<Route>& info) { return info.param.name; });

// The Script menu's enum types are PostgreSQL's.
INSTANTIATE_TEST_SUITE_P(Dbms, ClientOwnTypeScriptDb, testing::ValuesIn([] {
                             std::vector<Route> same;
                             for (const Route& r : Routes())
                                 if (r.left == "PostgreSQL" && r.right == "PostgreSQL")
                                     same.push_back(r);
                             return same;
                         }()),
                         [](const testing::TestParamInfo<Route>& info) { return info.param.name; });

} // namespace
