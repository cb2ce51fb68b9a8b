// The SQL text tools against real servers: scripts cut by the splitter run statement by
// statement, and count queries answer the number of rows their statements return.

#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/selectparser.h"
#include "support/serverclient.h"
#include "support/testenv.h"

#include "support/odbcdiag.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A thin unixODBC connection for these tests: plain calls, errors as text.
class Connection
{
public:
    // Handles go in the reverse order of their making: ODBC refuses to free a connection handle
    // that is still connected, or an environment that still has a connection handle. An object
    // that was never opened holds two null handles and frees nothing.
    ~Connection()
    {
        if (m_dbc) {
            SQLDisconnect(m_dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        }
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // extra: further attributes of the connection string ("OPTION=...;").
    bool Open(const std::string& dsn, const QString& extra = {})
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        // ODBC wants the version set before a connection handle is allocated from the environment.
        // Version 3 is also what makes an UPDATE or DELETE that touches no row answer SQL_NO_DATA,
        // a case Run allows for.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        QString in = QStringLiteral("DSN=%1;").arg(QString::fromStdString(dsn)) + extra;
        // Receives the completed connection string, which nothing reads afterwards.
        // SQL_DRIVER_NOPROMPT makes a missing attribute fail the call instead of opening a dialog.
        SQLWCHAR out[1024];
        SQLSMALLINT outLen = 0;
        const SQLRETURN rc =
            SQLDriverConnectW(m_dbc, nullptr, wide(in), static_cast<SQLSMALLINT>(in.size()), out,
                              1024, &outLen, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            // Read at once, because the next call on the handle discards its records. The handles
            // themselves stay for the destructor.
            m_error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
            return false;
        }
        return true;
    }

    // Runs a statement and reads all its results; answers the rows of its first result and the
    // first column of its first row.
    struct Outcome
    {
        // Set once the statement has executed and taken back when a later fetch fails; rows and
        // first then keep what was read up to that point.
        bool ok = false;
        long long rows = 0;
        // Stays empty both when there is no row and when the value is SQL NULL; rows tells the two
        // apart.
        QString first;
        std::string error;
    };
    Outcome Run(const QString& sql)
    {
        Outcome r;
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        // A local copy, because wide() needs a writable string. The length passed with it counts
        // UTF-16 units, not bytes.
        QString text = sql;
        SQLRETURN rc = SQLExecDirectW(stmt, wide(text), static_cast<SQLINTEGER>(text.size()));
        // SQL_NO_DATA is no failure here: it is the answer to an UPDATE or DELETE that matched no
        // row.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            r.error = Diagnostics(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return r;
        }
        r.ok = true;
        bool firstResult = true;
        do {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            // INSERT, DDL and the like have no columns, and fetching from them would be an error.
            // They also leave firstResult set, so the first result means the first one with
            // columns.
            if (columns > 0) {
                while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                    // Rows of later results are fetched and dropped: they must not add to the
                    // count, but an error among them still has to show in rc.
                    if (!firstResult)
                        continue;
                    if (r.rows == 0) {
                        // Room for 255 units and the terminator. A longer value is cut and answers
                        // SQL_SUCCESS_WITH_INFO, which still passes SQL_SUCCEEDED. SQLGetData
                        // takes the buffer size in bytes, hence sizeof.
                        SQLWCHAR value[256] = {};
                        SQLLEN len = 0;
                        if (SQL_SUCCEEDED(
                                SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &len)) &&
                            len != SQL_NULL_DATA)
                            r.first = QString::fromUtf16(reinterpret_cast<const char16_t*>(value));
                    }
                    ++r.rows;
                }
                // The fetch loop ends on SQL_NO_DATA as well as on failure; only the latter turns
                // the outcome into an error. The break leaves the loop over the results.
                if (rc == SQL_ERROR) {
                    r.ok = false;
                    r.error = Diagnostics(SQL_HANDLE_STMT, stmt);
                    break;
                }
                firstResult = false;
            }
        } while (SQL_SUCCEEDED(SQLMoreResults(stmt)));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return r;
    }

    // The first column of the first row of every result of a text (a text of several
    // statements where the connection lets one hold them); nullopt when a statement failed.
    std::optional<QStringList> FirstOfEachResult(const QString& sql)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        QString text = sql;
        SQLRETURN rc = SQLExecDirectW(stmt, wide(text), static_cast<SQLINTEGER>(text.size()));
        QStringList out;
        // Stricter than Run: SQL_NO_DATA counts as a failure here, which suits texts made of
        // SELECTs.
        bool ok = SQL_SUCCEEDED(rc);
        while (ok) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            if (columns > 0) {
                QString first;
                bool firstRow = true;
                // The remaining rows are read too, so that an error after the first row is
                // noticed.
                while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                    if (!firstRow)
                        continue;
                    firstRow = false;
                    SQLWCHAR value[1024] = {};
                    SQLLEN len = 0;
                    if (SQL_SUCCEEDED(
                            SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &len)) &&
                        len != SQL_NULL_DATA)
                        first = QString::fromUtf16(reinterpret_cast<const char16_t*>(value));
                }
                // One entry for each result with columns, even without rows or with a NULL (an
                // empty string then), so positions in the list match the order of the results.
                out << first;
                if (rc == SQL_ERROR)
                    ok = false;
            }
            if (!ok)
                break;
            // Moving on also runs into the errors of later statements in the text: SQL_NO_DATA
            // ends the loop with ok still true, an error makes ok false and the whole list is
            // given up.
            rc = SQLMoreResults(stmt);
            if (rc == SQL_NO_DATA)
                break;
            ok = SQL_SUCCEEDED(rc);
        }
        // Must come before the handle is freed, as the diagnostics go with it.
        if (!ok)
            m_error = Diagnostics(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ok ? std::optional<QStringList>(out) : std::nullopt;
    }

    // The text of the last failure of Open or FirstOfEachResult; a later success does not clear
    // it. Run reports through Outcome::error instead.
    const std::string& Error() const { return m_error; }

private:
    // Reads the string's UTF-16 buffer as SQLWCHAR, which relies on both being two bytes wide. The
    // pointer holds only while the string lives unchanged; the non-const reference keeps
    // temporaries out.
    static SQLWCHAR* wide(QString& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

    static std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
    {
        return kqtest::OdbcDiagnostics(type, handle);
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    std::string m_error;
};

// googletest makes a new fixture for each test, so each has its own connection, and session
// settings such as sql_mode or user variables do not reach the next one.
class SqlTextOnServer : public testing::TestWithParam<kqtest::TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // open db.
        ASSERT_TRUE(kqtest::TestDatabasesConfigured()) << "scripts/testdb has not run";
        ASSERT_TRUE(db.Open(GetParam().leftDsn)) << db.Error();
    }

    // Runs every statement of the script; answers how many ran.
    int RunScript(const QString& script, const KQSqlDialect& dialect)
    {
        const QStringList statements = KQSplitSqlScript(script, dialect);
        int ran = 0;
        for (const QString& s : statements) {
            const auto r = db.Run(s);
            // A failed statement is reported but does not stop the script; it only lowers the
            // answer. ASSERT_TRUE could not stand here, since it needs a function returning void.
            EXPECT_TRUE(r.ok) << s.toStdString() << "\n" << r.error;
            ran += r.ok ? 1 : 0;
        }
        return ran;
    }

    Connection db;
};

// Each statement runs directly, with its rows fetched and counted, and then through the count
// query built from it. The server is the judge, so no expected numbers are written down.
TEST_P(SqlTextOnServer, CountQueriesAnswerTheRowsOfTheirStatements)
{
    // The rows are chosen to separate similar counts: b has 6 distinct values including NULL, and
    // c has 4 groups, of which only 10 and 30 hold more than one row. The strings with two blanks,
    // a semicolon and a comment opener break a count query whose text was squeezed or cut without
    // regard to quotes. The leading DROP clears what a stopped run left behind.
    const char* const setup[] = {"DROP TABLE IF EXISTS kq_issue5_count",
                                 "CREATE TABLE kq_issue5_count (a INT, b VARCHAR(20), c INT)",
                                 "INSERT INTO kq_issue5_count VALUES (1, 'x', 10)",
                                 "INSERT INTO kq_issue5_count VALUES (2, 'x', 20)",
                                 "INSERT INTO kq_issue5_count VALUES (3, 'y', 10)",
                                 "INSERT INTO kq_issue5_count VALUES (4, 'a  b', NULL)",
                                 "INSERT INTO kq_issue5_count VALUES (5, 'x;y', 30)",
                                 "INSERT INTO kq_issue5_count VALUES (6, '/*z', 30)",
                                 "INSERT INTO kq_issue5_count VALUES (7, NULL, 10)"};
    for (const char* s : setup) {
        const auto r = db.Run(QString::fromUtf8(s));
        ASSERT_TRUE(r.ok) << s << "\n" << r.error;
    }

    // Some expected counts: the UNION gives 11 (seven values of a, three of c and NULL), LIMIT 3
    // OFFSET 2 gives 3, OFFSET 5 with FETCH NEXT 10 gives the 2 rows left, and MAX(a) over no rows
    // still gives 1. In the commented SELECT, losing the line ends would turn the real WHERE into
    // part of a comment.
    const char* const statements[] = {
        "SELECT a, b FROM kq_issue5_count ORDER BY a",
        "select a from kq_issue5_count order by a desc",
        "SELECT k.a AS id, k.b FROM kq_issue5_count k ORDER BY k.a",
        "SELECT DISTINCT b FROM kq_issue5_count ORDER BY b",
        "SELECT b, COUNT(*) AS n FROM kq_issue5_count GROUP BY b",
        "SELECT c, MAX(a) AS m FROM kq_issue5_count GROUP BY c HAVING COUNT(*) > 1",
        "SELECT a FROM kq_issue5_count UNION SELECT c FROM kq_issue5_count",
        "SELECT a FROM kq_issue5_count EXCEPT SELECT a FROM kq_issue5_count WHERE a > 5",
        "SELECT a FROM kq_issue5_count ORDER BY a LIMIT 2",
        "SELECT a FROM kq_issue5_count ORDER BY a LIMIT 3 OFFSET 2",
        "SELECT a FROM kq_issue5_count ORDER BY a OFFSET 5 ROWS FETCH NEXT 10 ROWS ONLY",
        "SELECT TOP 2 a FROM kq_issue5_count ORDER BY a",
        "SELECT COUNT(DISTINCT(c)) FROM kq_issue5_count",
        "SELECT MAX(a) FROM kq_issue5_count WHERE a > 100",
        "SELECT a, COUNT(*) OVER () AS n FROM kq_issue5_count",
        "SELECT 1",
        "SELECT a FROM kq_issue5_count WHERE b = 'x;y'",
        "SELECT a FROM kq_issue5_count WHERE b LIKE '/*%'",
        "SELECT a FROM kq_issue5_count WHERE b = 'a  b'",
        "SELECT a, -- the key\n  b\nFROM kq_issue5_count\n-- WHERE a > 100\nWHERE a > 2",
        "SELECT a /* first */, b FROM kq_issue5_count WHERE c = 10; DELETE FROM kq_issue5_count",
        "SELECT a FROM kq_issue5_count WHERE a IN (SELECT a FROM kq_issue5_count WHERE c = 10 "
        "ORDER BY a)",
        "WITH w AS (SELECT a FROM kq_issue5_count WHERE c = 30) SELECT a FROM w"};
    const KQSqlDialect dialect = GetParam().name == "PostgreSQL" ? KQSqlDialect::PostgreSQL()
                                 : GetParam().name == "MariaDB"  ? KQSqlDialect::MySQL()
                                                                 : KQSqlDialect::SQLite();
    int accepted = 0;
    for (const char* s : statements) {
        // For the text with a DELETE behind its SELECT, only piece 0 is run directly, so the table
        // stays full for the statements after it. value(0) gives an empty string, not an
        // assertion, should the splitter find nothing.
        const QString statement = QString::fromUtf8(s);
        SCOPED_TRACE(s);
        // The first statement as its server cuts it.
        const auto direct = db.Run(KQSplitSqlScript(statement, dialect).value(0));
        // ODBC connections start in autocommit mode, so a refused statement leaves no failed
        // transaction behind for the next ones.
        if (!direct.ok)
            continue; // this DBMS does not accept it
        ++accepted;
        // The parser gets the uncut text, so its query has to count the first statement alone: 3
        // rows with c = 10 for the text that ends in a DELETE.
        const QString count = KQSelectParser(statement).BuildCountQuery(dialect);
        const auto counted = db.Run(count);
        ASSERT_TRUE(counted.ok) << count.toStdString() << "\n" << counted.error;
        // The count query answers a single row whose first column is the number, while the direct
        // run supplies the number of rows it fetched.
        EXPECT_EQ(counted.first.toLongLong(), direct.rows) << count.toStdString();
    }
    // There are 23 statements, so at most two may be refused. Without this bound, a server that
    // refused them all would pass with nothing compared.
    EXPECT_GE(accepted, 21); // each DBMS refuses one or two of them
    EXPECT_TRUE(db.Run(QStringLiteral("DROP TABLE kq_issue5_count")).ok);
}

TEST_P(SqlTextOnServer, RoutineScriptsRunStatementByStatement)
{
    if (GetParam().name == "PostgreSQL") {
        // Four pieces: DROP, two CREATE FUNCTION and the SELECT, which needs no closing semicolon.
        // Semicolons between dollar quotes, tagged or not, do not cut, the doubled one adds no
        // empty piece, and the leading comment is no piece of its own.
        const QString script = QStringLiteral(
            "-- plpgsql function with semicolons inside its body\n"
            "DROP FUNCTION IF EXISTS kq_issue5_f(integer);\n"
            "CREATE FUNCTION kq_issue5_f(n integer) RETURNS integer AS $$\n"
            "BEGIN\n"
            "  -- a comment; with a semicolon\n"
            "  IF n > 0 THEN\n"
            "    RETURN n + 1;\n"
            "  END IF;\n"
            "  RETURN 0;\n"
            "END;\n"
            "$$ LANGUAGE plpgsql;\n"
            "CREATE OR REPLACE FUNCTION kq_issue5_g() RETURNS text AS $body$ SELECT 'a;b'::text "
            "$body$ LANGUAGE sql;;\n"
            "SELECT kq_issue5_f(1)");
        EXPECT_EQ(RunScript(script, KQSqlDialect::PostgreSQL()), 4);
        // Calling the functions shows that their bodies arrived whole: 2 is above 0, so the first
        // returns 2 + 1.
        EXPECT_EQ(db.Run(QStringLiteral("SELECT kq_issue5_f(2)")).first, QStringLiteral("3"));
        EXPECT_EQ(db.Run(QStringLiteral("SELECT kq_issue5_g()")).first, QStringLiteral("a;b"));
        EXPECT_TRUE(db.Run(QStringLiteral("DROP FUNCTION kq_issue5_f(integer)")).ok);
        EXPECT_TRUE(db.Run(QStringLiteral("DROP FUNCTION kq_issue5_g()")).ok);
    } else if (GetParam().name == "MariaDB") {
        // Three pieces: DROP, CREATE PROCEDURE and CALL. To find the end of the body, END IF, END
        // CASE and the bare END of the CASE expression must be told from the END that closes the
        // lower-case begin. The comment line before CALL adds no piece.
        const QString script =
            QStringLiteral("DROP PROCEDURE IF EXISTS kq_issue5_p;\n"
                           "CREATE PROCEDURE kq_issue5_p(IN n INT, OUT r VARCHAR(20))\n"
                           "begin\n"
                           "  declare x int default 0;\n"
                           "  IF n > 0 THEN\n"
                           "    SET x = n;\n"
                           "  END IF;\n"
                           "  CASE x\n"
                           "    WHEN 1 THEN SET r = 'one;';\n"
                           "    ELSE SET r = 'other';\n"
                           "  END CASE;\n"
                           "  SET r = CONCAT(r, CASE WHEN x > 1 THEN '+' ELSE '\\'' END);\n"
                           "end;\n"
                           "# a MariaDB comment is left to the server\n"
                           "CALL kq_issue5_p(1, @kq_issue5_r);\n");
        EXPECT_EQ(RunScript(script, KQSqlDialect::MySQL()), 3);
        // With n = 1, x becomes 1 and r 'one;'; x > 1 is false, so the escaped quote is appended.
        // The user variable belongs to the session, so it is readable only because CALL ran on
        // this same connection.
        EXPECT_EQ(db.Run(QStringLiteral("SELECT @kq_issue5_r")).first, QStringLiteral("one;'"));
        EXPECT_EQ(db.Run(QStringLiteral("SELECT COUNT(*) FROM information_schema.routines WHERE "
                                        "routine_schema = DATABASE() AND routine_name = "
                                        "'kq_issue5_p'"))
                      .first,
                  QStringLiteral("1"));
        EXPECT_TRUE(db.Run(QStringLiteral("DROP PROCEDURE kq_issue5_p")).ok);
    } else {
        // Four pieces: the trigger stays whole although it has semicolons after its UPDATE, inside
        // a string and after END. The INSERT then fires it, and the value of b proves that its
        // body survived.
        const QString script =
            QStringLiteral("DROP TABLE IF EXISTS kq_issue5_s;\n"
                           "CREATE TABLE kq_issue5_s (a INT, b TEXT);\n"
                           "CREATE TRIGGER kq_issue5_t AFTER INSERT ON kq_issue5_s BEGIN\n"
                           "  UPDATE kq_issue5_s SET b = 'set; by trigger' WHERE a = NEW.a;\n"
                           "END;\n"
                           "INSERT INTO kq_issue5_s (a) VALUES (1);");
        EXPECT_EQ(RunScript(script, KQSqlDialect::SQLite()), 4);
        EXPECT_EQ(db.Run(QStringLiteral("SELECT b FROM kq_issue5_s")).first,
                  QStringLiteral("set; by trigger"));
        // SQLite drops a table's triggers along with the table, so the trigger needs no statement
        // of its own.
        EXPECT_TRUE(db.Run(QStringLiteral("DROP TABLE kq_issue5_s")).ok);
    }
}

// Generated scripts of 1 to 4 SELECTs, "SELECT <n> AS n, <one of the values> AS v;", with
// blanks and line ends LF, CR LF and CR between their parts: each is run whole by the oracle,
// which answers the first column of every result (nullopt for a script it refuses), and cut by
// the splitter, each piece run on its own on db. Both must run the same statements in the same
// order. Answers how many scripts were compared.
int CompareWithOracle(Connection& db, const KQSqlDialect& dialect,
                      const std::vector<const char*>& values, int rounds,
                      const std::function<std::optional<QStringList>(const QString&)>& oracle)
{
    const char* const lineEnds[] = {" ", "\n", "\r\n", "\r"};
    // A fixed seed local to the call: runs are repeatable, and two calls with the same values and
    // rounds generate the same scripts, so both settings of a server are tried on equal input.
    quint32 seed = 85;
    const auto next = [&seed](quint32 n) {
        // A linear congruential generator modulo 2^32. Its low bits repeat after short periods, so
        // the upper 16 are used; n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        QString script;
        const int count = 1 + int(next(4));
        for (int i = 0; i < count; ++i) {
            // The number identifies the statement: round 2, i = 3 gives 23, and i never passes 3,
            // so numbers do not collide. Only this first column is compared; the value v matters
            // through the way its quotes and comments move the cuts.
            script += QStringLiteral("SELECT %1 AS n,%2")
                          .arg(round * 10 + i)
                          .arg(QString::fromLatin1(lineEnds[next(std::size(lineEnds))]));
            script += QString::fromLatin1(values[next(quint32(values.size()))]);
            script += QStringLiteral(" AS v;");
            script += QString::fromLatin1(lineEnds[next(std::size(lineEnds))]);
        }
        SCOPED_TRACE(script.toStdString());
        const std::optional<QStringList> whole = oracle(script);
        if (!whole)
            continue; // a script the oracle refuses tells nothing
        QStringList pieces;
        for (const QString& statement : KQSplitSqlScript(script, dialect)) {
            const std::optional<QStringList> one = db.FirstOfEachResult(statement);
            // A piece the server refuses is reported here and adds nothing to pieces, so the
            // comparison below fails as well.
            EXPECT_TRUE(one) << statement.toStdString() << "\n" << db.Error();
            if (one)
                pieces << *one;
        }
        // List equality covers order and length, so a statement lost, doubled or swapped shows up.
        EXPECT_EQ(pieces, *whole);
        ++compared;
    }
    return compared;
}

// The first field of every line a command-line client printed for the script on its input (or
// in its arguments), with the environment given; nullopt when it failed.
std::optional<QStringList> ClientRows(const QString& program, const QStringList& arguments,
                                      const QMap<QString, QString>& environment,
                                      const QString& input, char separator)
{
    std::optional<QStringList> rows = kqtest::ClientLines(program, arguments, environment, input);
    // A line such as "20", tab, "a;b" becomes "20". Without a separator indexOf gives -1, and
    // left(-1) keeps the whole line.
    if (rows)
        for (QString& row : *rows)
            row = row.left(row.indexOf(QLatin1Char(separator)));
    return rows;
}

// MariaDB's own client as the oracle (every quote, escape and comment form of MySQL, executable
// comments), under both backslash rules, set in the script for the client.
TEST_P(SqlTextOnServer, MariaDbClientRunsThePiecesTheSplitterCuts)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "the oracle is MariaDB's client";
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (client.isEmpty())
        GTEST_SKIP() << "no mariadb client";
    const QMap<QString, QString> source =
        kqtest::DataSourceAttributes(QString::fromStdString(GetParam().leftDsn));
    // Without this check a missing attribute would reach the client as an empty argument, because
    // value() answers an empty string for an unknown key.
    ASSERT_TRUE(source.contains(QStringLiteral("PORT")));
    // Values ending in a line comment bring their own line end, or the AS v; after them would be
    // commented out. In "1 --1" the dashes start no comment, as MySQL wants a blank after them: it
    // is 1 minus -1. The string with a backslash before its inner quote closes at a different
    // place under each backslash rule.
    const std::vector<const char*> values = {
        "'a;b'",          "'it''s;'",      "'C:\\\\'",  "'x\\';y'",
        "\"d;q\"",        "\"e\\\";f\"",   "`n;m`",     "1 # c; x\n",
        "1 -- c; x\n",    "1 --1",         "1 /* ; */", "/*! 2; */",
        "/*!100100 3 */", "'--;'",         "'#;'",      "CONCAT('a', \n'b;')",
        "'\\\\'",         "_utf8mb4'u;v'", "X'3B'"};
    // The password goes through the environment, not the command line.
    const QStringList arguments{QStringLiteral("--no-defaults"),
                                QStringLiteral("--protocol=TCP"),
                                QStringLiteral("-h"),
                                source.value(QStringLiteral("SERVER")),
                                QStringLiteral("-P"),
                                source.value(QStringLiteral("PORT")),
                                QStringLiteral("-u"),
                                source.value(QStringLiteral("USER")),
                                QStringLiteral("-N"),
                                QStringLiteral("-B"),
                                QStringLiteral("--comments"),
                                source.value(QStringLiteral("DATABASE"))};
    const QMap<QString, QString> environment{
        {QStringLiteral("MYSQL_PWD"), source.value(QStringLiteral("PASSWORD"))}};
    int compared = 0;
    for (const bool escapes : {true, false}) {
        // The same text sets the mode twice: on db for the pieces, and at the head of the script
        // for the client, whose every run is a new session. SET prints no rows, so the client's
        // lines still match the SELECTs.
        const QString mode = escapes
                                 ? QStringLiteral("SET SESSION sql_mode = DEFAULT")
                                 : QStringLiteral("SET SESSION sql_mode = CONCAT("
                                                  "@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
        ASSERT_TRUE(db.Run(mode).ok) << db.Error();
        compared += CompareWithOracle(
            db, KQSqlDialect::MySQL(escapes), values, 60, [&](const QString& script) {
                return ClientRows(client, arguments, environment,
                                  mode + QStringLiteral(";\n") + script, '\t');
            });
    }
    // At most 120 scripts, 60 for each mode. The bound keeps the test from passing when the client
    // refuses nearly all of them and little is compared.
    EXPECT_GT(compared, 40);
}

// PostgreSQL's server as the oracle: psql -c hands the script to the server as one text, which
// the server's lexer cuts (escape strings, strings continued after a line end with comments
// around it, dollar quotes, nested comments, "--" comments ended by CR, LF or CR LF). Under both
// standard_conforming_strings settings, given to the session from its start: the server reads a
// whole text before it runs any of it.
TEST_P(SqlTextOnServer, PostgreSqlServerRunsThePiecesTheSplitterCuts)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "the oracle is PostgreSQL's server";
    const QString client = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (client.isEmpty())
        GTEST_SKIP() << "no psql";
    const QMap<QString, QString> source =
        kqtest::DataSourceAttributes(QString::fromStdString(GetParam().leftDsn));
    ASSERT_TRUE(source.contains(QStringLiteral("PORT")));
    // A literal continued after a line end keeps the rules of its first part: E'a' followed by
    // '\';b' on a later line is one string, a';b. The inner $$ does not close $t$, and the nested
    // comment ends only at its second closer. For a plain '\';' the setting decides whether the
    // backslash hides the quote.
    const std::vector<const char*> values = {"'a;b'",
                                             "'it''s;'",
                                             "E'x\\';y'",
                                             "e'\\\\'",
                                             "E'a' -- c;\n'\\';b'",
                                             "'a'\n-- c;\n'b;'",
                                             "E'a'  \r\n'\\'' || ';'",
                                             "$$d;$$",
                                             "$t$e;$$;$t$",
                                             "1 /* a /* b; */ c; */",
                                             "1 -- c;\n",
                                             "1 -- c;\r",
                                             "'\\';'",
                                             "\"n;m\"",
                                             "U&'d;\\0061'",
                                             "B'01'",
                                             "X'3B'"};
    int compared = 0;
    for (const bool standard : {true, false}) {
        const QString setting = standard ? QStringLiteral("on") : QStringLiteral("off");
        // This covers the pieces run on db; PGOPTIONS gives the same setting to the session psql
        // opens for each script. The dialect has to be built with the same flag, or splitter and
        // server would read backslashes differently.
        ASSERT_TRUE(db.Run(QStringLiteral("SET standard_conforming_strings = ") + setting).ok)
            << db.Error();
        const QMap<QString, QString> environment{
            {QStringLiteral("PGPASSWORD"), source.value(QStringLiteral("PASSWORD"))},
            {QStringLiteral("PGOPTIONS"),
             QStringLiteral("-c standard_conforming_strings=") + setting}};
        compared += CompareWithOracle(
            db, KQSqlDialect::PostgreSQL(standard), values, 60, [&](const QString& script) {
                // The script goes in as the argument of -c and the input stays empty: on its input
                // psql would cut the statements itself and take the server's place as oracle.
                // Unaligned output without headers puts each row on a line, and ON_ERROR_STOP
                // makes an SQL error a failure of the client.
                return ClientRows(client,
                                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                   QStringLiteral("-t"), QStringLiteral("-F"),
                                   QStringLiteral("\x1f"), QStringLiteral("-h"),
                                   source.value(QStringLiteral("SERVERNAME")), QStringLiteral("-p"),
                                   source.value(QStringLiteral("PORT")), QStringLiteral("-U"),
                                   source.value(QStringLiteral("USERNAME")), QStringLiteral("-d"),
                                   source.value(QStringLiteral("DATABASE")), QStringLiteral("-v"),
                                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), script},
                                  environment, QString(), '\x1f');
            });
    }
    EXPECT_GT(compared, 40);
}

// Every test above runs once for each configured database; the two oracle tests skip the servers
// they are not meant for.
INSTANTIATE_TEST_SUITE_P(Servers, SqlTextOnServer, testing::ValuesIn(kqtest::TestDatabases()),
                         KQ_PARAM_NAME(kqtest::TestDbms, name));

} // namespace
