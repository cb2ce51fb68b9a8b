// The SQL console's runs on the three test drivers: the prefilled query, statements told apart
// by their result columns, changed-row counts, scripts cut at ';' outside quotes and blocks, the
// question after an error, Stop with and without a transaction, and exact values. A second
// connection checks what was committed.

#include "consolerunfixture.h"

#include "dbaccess/names.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

using namespace kqtest;
using namespace consoletest;

namespace {

TEST_P(ConsoleRunDb, DefaultQueryOfATableOrView)
{
    // Two tables alike except for the primary key on a, so that an ORDER BY nobody asked for can
    // only come from the key.
    const QString plain = S("kq60_dq");
    const QString keyed = S("kq60_dqk");
    Make(plain, S("a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER"));
    Make(keyed, S("a INTEGER NOT NULL PRIMARY KEY, b INTEGER, c INTEGER, d INTEGER, e INTEGER"));
    const QString q = dbms == "MariaDB" ? S("`") : S("\"");
    // Quotes a name as the DBMS does, doubling a quote inside it: on MariaDB x`y becomes `x``y`.
    const auto quoted = [&](const QString& name) {
        QString inner = name;
        inner.replace(q, q + q);
        return q + inner + q;
    };
    struct Case
    {
        const char* label;
        QString table;
        int kind;
        QStringList fields;
        // An empty list means that all fields are enabled.
        QList<bool> enabled;
        QStringList orderBy;
        // 1 lets the key fields order the query when no ORDER BY fields are given; 0 leaves the
        // order out.
        int automatic;
        QString suffix;
        QString fieldList; // what follows "SELECT\r\n"
        QString order;     // what follows the name
    };
    const QStringList five{S("a"), S("b"), S("c"), S("d"), S("e")};
    // The line breaks after four fields, and the comma starts the new line.
    const QString fiveList = quoted(S("a")) + S(", ") + quoted(S("b")) + S(", ") + quoted(S("c")) +
                              S(", ") + quoted(S("d")) + S("\r\n, ") + quoted(S("e"));
    // The break goes by a field's place in the table, not by how many were written: with c
    // disabled, a, b and d are followed by the break because e is still the fifth. In the ORDER BY
    // the fields are joined by " , ", then come a blank and the suffix, so an empty suffix leaves
    // a blank at the end and DESC gives " DESC".
    const Case cases[] = {
        {"five fields, no key", plain, KQ_OBJ_TABLE, five, {}, {}, 1, {}, fiveList, {}},
        {"a disabled field still counts for the breaks", plain, KQ_OBJ_TABLE, five,
         {true, true, false, true, true}, {}, 1, {},
         quoted(S("a")) + S(", ") + quoted(S("b")) + S(", ") + quoted(S("d")) + S("\r\n, ") +
             quoted(S("e")),
         {}},
        {"ORDER BY fields", plain, KQ_OBJ_TABLE, five, {}, {S("b"), S("a")}, 1, {}, fiveList,
         S("\r\n ORDER BY ") + quoted(S("b")) + S(" , ") + quoted(S("a")) + S(" ")},
        {"key fields only", keyed, KQ_OBJ_TABLE, five, {}, {}, 1, {}, fiveList,
         S("\r\n ORDER BY ") + quoted(S("a")) + S(" ")},
        {"key fields with the automatic order off", keyed, KQ_OBJ_TABLE, five, {}, {}, 0, {},
         fiveList, {}},
        {"the order suffix", keyed, KQ_OBJ_TABLE, five, {}, {}, 1, S("DESC"), fiveList,
         S("\r\n ORDER BY ") + quoted(S("a")) + S(" DESC")},
        {"a view's field t.c is one name", plain, KQ_OBJ_VIEW, {S("t.c"), S("b")}, {}, {}, 1, {},
         quoted(S("t.c")) + S(", ") + quoted(S("b")), {}},
        {"a name holding the quote", plain, KQ_OBJ_TABLE, {S("x") + q + S("y")}, {}, {}, 1, {},
         quoted(S("x") + q + S("y")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The suffix belongs to the connection and not to the table, so each case sets it and it
        // is cleared after the loop.
        connection.m_orderSuffix = c.suffix;
        KQTableInfo info;
        info.m_connection = &connection;
        // No field below is marked as a key. The key order of the keyed table has to be found
        // through the connection and this name, so the table must really exist.
        info.m_name = c.table;
        info.SetKind(c.kind);
        for (int i = 0; i < c.fields.size(); ++i) {
            KQTableField field;
            field.name = c.fields[i];
            field.enabled = c.enabled.isEmpty() || c.enabled[i];
            // selectIndex counts from 0 and ordinal from 1.
            field.selectIndex = static_cast<std::int16_t>(i);
            field.ordinal = static_cast<std::int16_t>(i + 1);
            info.AddField(field);
        }
        for (int i = 0; i < c.orderBy.size(); ++i)
            info.m_orderBy.Add(c.orderBy[i], i);
        EXPECT_EQ(KQBuildDefaultConsoleQuery(info, c.automatic),
                  S("SELECT\r\n") + c.fieldList + S("\r\nFROM\r\n") +
                      KQGetQualifiedName(&connection, c.table, 1) + c.order);
    }
    connection.m_orderSuffix.clear();
    // The query of the keyed table runs.
    KQTableInfo info;
    info.m_connection = &connection;
    info.m_name = keyed;
    info.SetKind(KQ_OBJ_TABLE);
    for (int i = 0; i < five.size(); ++i) {
        KQTableField field;
        field.name = five[i];
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        info.AddField(field);
    }
    // The comparisons above cover only the text. This run shows that the server accepts it and
    // returns all five columns.
    const Outcome ran = Run(KQBuildDefaultConsoleQuery(info, 1), false);
    EXPECT_TRUE(ran.questions.isEmpty()) << ran.questions.join('\n').toStdString();
    ASSERT_EQ(ran.titles.size(), 1u);
    EXPECT_EQ(ran.titles[0].size(), 5);
}

TEST_P(ConsoleRunDb, ResultColumnsTellAQueryWhateverItsFirstWord)
{
    const QString t = Sample(S("detect"));
    struct Case
    {
        std::string dbms; // empty: every DBMS
        QString sql;
        QString firstTitle; // empty: a statement without rows
        QString firstCell;  // of the first row; empty: not checked
        int columns;
    };
    const Case cases[] = {
        {"", S("   select a, b FROM %1 ORDER BY a").arg(t), S("a"), S("1"), 2},
        {"", S("WITH w AS (SELECT a FROM %1 WHERE a > 1) SELECT a FROM w").arg(t), S("a"), S("2"),
         1},
        {"", S("UPDATE %1 SET b = 'u' WHERE a = 1").arg(t), {}, {}, 0},
        {"SQLite", S("PRAGMA table_info(%1)").arg(t), S("cid"), S("0"), 6},
        {"PostgreSQL", S("SHOW server_version"), S("server_version"), {}, 1},
        {"PostgreSQL", S("INSERT INTO %1 (a, b) VALUES (3, 'r') RETURNING a").arg(t), S("a"),
         S("3"), 1},
        {"MariaDB", S("SHOW TABLES"), S("Tables_in_"), {}, 1},
    };
    for (const Case& c : cases) {
        if (!c.dbms.empty() && c.dbms != dbms)
            continue;
        SCOPED_TRACE(c.sql.toStdString());
        const Outcome out = Run(c.sql, false);
        EXPECT_TRUE(out.questions.isEmpty()) << out.questions.join('\n').toStdString();
        EXPECT_EQ(out.completed, 1);
        // Without a result set the status is the count of changed rows, and no titles may have
        // arrived.
        if (c.firstTitle.isEmpty()) {
            EXPECT_TRUE(out.titles.empty());
            EXPECT_EQ(out.status, S("1 row affected"));
            continue;
        }
        ASSERT_EQ(out.titles.size(), 1u);
        EXPECT_EQ(out.titles[0].size(), c.columns);
        // Only the start is compared, because MariaDB puts the database's name after "Tables_in_".
        EXPECT_TRUE(out.titles[0].value(0).startsWith(c.firstTitle, Qt::CaseInsensitive))
            << out.titles[0].value(0).toStdString();
        // Stops the test here if no row came, since the next lines read the first one.
        ASSERT_FALSE(out.rows.empty());
        if (!c.firstCell.isEmpty()) {
            EXPECT_EQ(out.rows[0].value(0), c.firstCell);
        }
        // A result set's rows were shown, not changed.
        EXPECT_EQ(out.status, out.rows.size() == 1 ? S("1 row") : S("%1 rows").arg(out.rows.size()));
    }
}

TEST_P(ConsoleRunDb, CountsAndCompletedStatements)
{
    const QString t = Sample(S("counts"));
    struct Case
    {
        const char* label;
        QString text;
        int executed;
        int completed;
        QString status;
        QStringList afterwards; // b of every row, ordered by a
        std::vector<QStringList> rows;
    };
    // One statement reports its own count, several report how many completed, and none leaves the
    // status empty. In the mixed script the SELECT sees z and y, because the UPDATE has run and
    // the DELETE has not; afterwards only z is left. Lines starting with -- or ## are no
    // statements on any of the three drivers, and neither is the comment after the last ';'.
    const Case cases[] = {
        {"an UPDATE matching no row", S("UPDATE %1 SET b = 'n' WHERE a = 99").arg(t), 1, 1,
         S("0 rows affected"), {S("x"), S("y")}, {}},
        {"UPDATE; SELECT; DELETE all run",
         S("UPDATE %1 SET b = 'z' WHERE a = 1;\n SELECT a, b FROM %1 ORDER BY a;\n"
           "DELETE FROM %1 WHERE a = 2;")
             .arg(t),
         3, 3, S("3 commands completed"), {S("z")}, {{S("1"), S("z")}, {S("2"), S("y")}}},
        {"two DML statements",
         S("INSERT INTO %1 VALUES (3, 'w'); UPDATE %1 SET b = 'v' WHERE a >= 1").arg(t), 2, 2,
         S("2 commands completed"), {S("v"), S("v")}, {}},
        {"blanks and comment lines only", S("   \n-- nothing;\n## nothing either\n  \n"), 0, 0,
         QString(), {S("x"), S("y")}, {}},
        {"a ';' in a string and a comment",
         S("-- set it; then read\nUPDATE %1 SET b = 'p;q' WHERE a = 1; /* ; */").arg(t), 1, 1,
         S("1 row affected"), {S("p;q"), S("y")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case changes the rows, so they are put back through the second connection before
        // every run.
        Exec(*other.Database(), S("DELETE FROM %1").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (2, 'y')").arg(t));
        const Outcome out = Run(c.text, false);
        EXPECT_TRUE(out.questions.isEmpty()) << out.questions.join('\n').toStdString();
        EXPECT_EQ(out.executed, c.executed);
        EXPECT_EQ(out.completed, c.completed);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.rows, c.rows);
        QStringList expected = c.afterwards;
        // Only the case with two DML statements executes exactly two. Its INSERT adds row 3 and
        // its UPDATE then sets all three to v, one more than the table of cases lists.
        if (c.executed == 2)
            expected << S("v"); // the inserted row
        EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), expected);
    }
}

// A script is cut where the session's server cuts it: a ';' inside its quotes and comments ends
// nothing, one outside them ends the statement, and a setting an earlier run gave the session
// (sql_mode, standard_conforming_strings) counts. What each run changed is read through the
// server. The SQLite driver refuses a text with a ';' in a comment followed by more: the
// statement is refused whole instead of its first part changing every row.
TEST_P(ConsoleRunDb, ScriptsAreCutAsTheServerCutsThem)
{
    // The sample holds two rows, 1 with 'x' and 2 with 'y', and each case starts from them.
    const QString t = Sample(S("cut"));
    struct Case
    {
        const char* label;
        const char* dbms;
        const char* session; // an earlier run on the same session; null: none
        // These are C strings, so \\' reaches the server as a backslash and a quote, and \r as a
        // bare carriage return.
        const char* text;    // %1: the table
        int completed; // -1: the one statement is refused (one question)
        // Most cases show a wrong cut through row 1. If the text were cut at a ';' inside a
        // comment, the UPDATE would lose its WHERE and change both rows, so an 'x' still in row 1
        // means that the statement went whole.
        QStringList afterwards; // b of every row, ordered by a
    };
    const Case cases[] = {
        {"MySqlHashCommentHoldsItsSemicolon", "MariaDB", nullptr,
         "UPDATE %1 SET b = 'x2' # reset; see ticket 7\nWHERE a = 2;", 1, {S("x"), S("x2")}},
        {"MySqlCarriageReturnEndsNoComment", "MariaDB", nullptr,
         "UPDATE %1 SET b = 'v' # note\r; UPDATE %1 SET b = 'gone';\nWHERE a = 2;", 1,
         {S("x"), S("v")}},
        {"MySqlDashDashBeforeADigitIsTwoMinuses", "MariaDB", nullptr,
         "UPDATE %1 SET a = a --1;\nUPDATE %1 SET b = 'm' WHERE a = 3;", 2, {S("x"), S("m")}},
        {"MySqlEscapedQuote", "MariaDB", nullptr, "UPDATE %1 SET b = 'it\\'s; ok' WHERE a = 2;",
         1, {S("x"), S("it's; ok")}},
        {"MySqlNoBackslashEscapesSetInAnEarlierRun", "MariaDB",
         "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')",
         "UPDATE %1 SET b = 'C:\\' WHERE a = 1; UPDATE %1 SET b = 'q' WHERE a = 2;", 2,
         {S("C:\\"), S("q")}},
        {"MySqlAnsiQuotesSetInAnEarlierRun", "MariaDB",
         "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')",
         "SELECT 1 AS \"x\\\"; UPDATE %1 SET b = 'o' WHERE a = 2;", 2, {S("x"), S("o")}},
        {"PgEscapeString", "PostgreSQL", nullptr, "UPDATE %1 SET b = E'it\\'s; ok' WHERE a = 2;",
         1, {S("x"), S("it's; ok")}},
        {"PgEscapeStringGoesOnAfterALineEnd", "PostgreSQL", nullptr,
         "UPDATE %1 SET b = E'a'\n'\\'; b' WHERE a = 2;", 1, {S("x"), S("a'; b")}},
        {"PgNestedComments", "PostgreSQL", nullptr,
         "UPDATE %1 SET b = 'n' /* outer /* inner; */ still; */ WHERE a = 2;", 1,
         {S("x"), S("n")}},
        {"PgNonStandardStringsSetInAnEarlierRun", "PostgreSQL",
         "SET standard_conforming_strings = off", "UPDATE %1 SET b = 'it\\'s; ok' WHERE a = 2;", 1,
         {S("x"), S("it's; ok")}},
        {"PgBeginStartsATransaction", "PostgreSQL", nullptr,
         "BEGIN ISOLATION LEVEL READ COMMITTED; UPDATE %1 SET b = 'i' WHERE a = 2; COMMIT;", 3,
         {S("x"), S("i")}},
        {"PgDollarQuote", "PostgreSQL", nullptr, "UPDATE %1 SET b = $q$a;$$b$q$ WHERE a = 2;", 1,
         {S("x"), S("a;$$b")}},
        // The comment (to the line feed) goes as blanks: SQLite's driver would take its ';'
        // for a second statement.
        {"SqliteCarriageReturnEndsNoComment", "SQLite", nullptr,
         "UPDATE %1 SET b = 'v' -- note\r; UPDATE %1 SET b = 'gone';\nWHERE a = 2;", 1,
         {S("x"), S("v")}},
        {"SqliteSemicolonInABlockComment", "SQLite", nullptr,
         "UPDATE %1 SET b = 'c' /* a; b */ WHERE a = 2; UPDATE %1 SET b = 'd' WHERE a = 1;", 2,
         {S("d"), S("c")}},
        {"SqliteBeginAsAName", "SQLite", nullptr,
         "SELECT 1 AS begin, 2 AS x; UPDATE %1 SET b = 'n' WHERE a = 2;", 2, {S("x"), S("n")}},
        {"SqliteTriggerBodyWithEndAsAName", "SQLite", nullptr,
         "CREATE TRIGGER kq60_tr AFTER UPDATE ON %1 WHEN new.a = 2 BEGIN UPDATE %1 SET b = "
         "(SELECT 't' AS end) WHERE a = 1; DELETE FROM %1 WHERE a = 3; END; UPDATE %1 SET b = "
         "'u' WHERE a = 2; DROP TRIGGER kq60_tr;",
         3, {S("t"), S("u")}},
        {"MySqlBeginAsAName", "MariaDB", nullptr,
         "SELECT 1 AS begin, 2 AS x; UPDATE %1 SET b = 'n' WHERE a = 2;", 2, {S("x"), S("n")}},
        {"MySqlTriggerBodyWithEndAsAName", "MariaDB", nullptr,
         "CREATE TRIGGER kq60_tr BEFORE UPDATE ON %1 FOR EACH ROW BEGIN SET @end = 1; SET NEW.b = "
         "(SELECT 't' AS end); END; UPDATE %1 SET b = 'u' WHERE a = 2; DROP TRIGGER kq60_tr;",
         3, {S("x"), S("t")}},
        {"MySqlNoBackslashEscapesSetInTheSameRun", "MariaDB", nullptr,
         "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES'); UPDATE %1 "
         "SET b = 'C:\\' WHERE a = 1; UPDATE %1 SET b = 'q' WHERE a = 2;",
         3, {S("C:\\"), S("q")}},
        {"PgNonStandardStringsSetInTheSameRun", "PostgreSQL", nullptr,
         "SET standard_conforming_strings = off; UPDATE %1 SET b = 'it\\'s; ok' WHERE a = 2;", 2,
         {S("x"), S("it's; ok")}},
        {"PgCommentBeforeTheContinuingPiece", "PostgreSQL", nullptr,
         "UPDATE %1 SET b = E'it' -- the rest\n'\\'s; ok' WHERE a = 2;", 1,
         {S("x"), S("it's; ok")}},
        {"SqliteBeginImmediateOpensNoBlock", "SQLite", nullptr,
         "BEGIN IMMEDIATE; UPDATE %1 SET b = 'i' WHERE a = 2; COMMIT;", 3, {S("x"), S("i")}},
    };
    // Counts the cases that fit this DBMS. Without the check at the end, a misspelt DBMS name
    // would skip them all and the test would still pass.
    int ran = 0;
    for (const Case& c : cases) {
        if (dbms != c.dbms)
            continue;
        SCOPED_TRACE(c.label);
        ++ran;
        Exec(*other.Database(), S("DELETE FROM %1").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (2, 'y')").arg(t));
        if (c.session) {
            const Outcome set = Run(S(c.session), false);
            // If the setting did not take, the case would run under the default rules and prove
            // nothing, so the test ends here.
            ASSERT_EQ(set.completed, 1) << set.questions.join('\n').toStdString();
        }
        const Outcome out = Run(S(c.text).arg(t), false);
        if (c.completed < 0) {
            EXPECT_EQ(out.questions.size(), 1);
            EXPECT_EQ(out.executed, 1);
            EXPECT_EQ(out.completed, 0);
        } else {
            EXPECT_TRUE(out.questions.isEmpty()) << out.questions.join('\n').toStdString();
            EXPECT_EQ(out.completed, c.completed);
        }
        // Read on the second connection, so what it sees has been committed.
        EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), c.afterwards);
        // The session the console's statements ran on goes back to its default rules (on
        // PostgreSQL the console's own).
        if (dbms == "MariaDB")
            Exec(*connection.Database(), S("SET SESSION sql_mode = DEFAULT"));
        else if (dbms == "PostgreSQL") {
            // Has to go through a run: the setting belongs to the console's own session, which an
            // Exec on the connection would not reach.
            ASSERT_EQ(Run(S("SET standard_conforming_strings = on"), false).completed, 1);
        }
    }
    EXPECT_GT(ran, 0);
}

// PostgreSQL statements reach the server as the console cut them: nothing reads them again on
// the way (psqlODBC took a '?' it misread outside a string for a parameter marker and refused
// the statement), and a failure comes back with the server's SQLSTATE.
TEST_P(ConsoleRunDb, PostgreSqlStatementsReachTheServerAsCut)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "the console's own session is PostgreSQL's";
    struct Case
    {
        const char* label;
        const char* text;
        std::vector<QStringList> rows; // of the last statement
        const char* sqlState;          // of the one failure; null: none
    };
    // Adjacent strings with a line end between them are one string in PostgreSQL, and the E of the
    // first holds for the second, so E'x' and '\'?' give x'?. The question marks stand in a dollar
    // quote, in names and in a plain string, and each has to come back as written.
    const Case cases[] = {
        {"EscapeStringContinuedAfterALineEnd", "SELECT E'x'\n'\\'?' AS v", {{S("x'?")}},
         nullptr},
        {"EscapedQuoteWithStandardStringsSetOffInTheRun",
         "SET standard_conforming_strings = off; SELECT 'it\\'s?' AS v;\n"
         "SET standard_conforming_strings = on",
         {}, nullptr},
        {"QuestionMarksInNamesAndDollarQuotes",
         "SELECT $q$?$q$ AS \"a?\", '?' AS b, 1 AS \"?\"", {{S("?"), S("?"), S("1")}}, nullptr},
        {"AnErrorKeepsItsSqlState", "SELECT * FROM kq60_nosuch_table", {}, "42P01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome out = Run(S(c.text), false);
        if (c.sqlState) {
            ASSERT_EQ(out.questions.size(), 1);
            // The question starts with the SQLSTATE in brackets. 42P01 is PostgreSQL's code for a
            // table that does not exist.
            EXPECT_TRUE(out.questions[0].startsWith(S("[%1]").arg(S(c.sqlState))))
                << out.questions[0].toStdString();
            continue;
        }
        EXPECT_TRUE(out.questions.isEmpty()) << out.questions.join('\n').toStdString();
        EXPECT_EQ(out.end, KQConsoleRun::End::Finished);
        // An empty list leaves the rows uncompared; the case then checks only that the run
        // finished without a question.
        if (!c.rows.empty()) {
            EXPECT_EQ(out.rows, c.rows);
        }
    }
    // The setting off in the run: the row came back, and the next run reads by the rule the
    // last run left.
    const Outcome off = Run(S("SET standard_conforming_strings = off"), false);
    ASSERT_EQ(off.completed, 1);
    const Outcome read = Run(S("SELECT 'it\\'s?' AS v"), false);
    EXPECT_TRUE(read.questions.isEmpty()) << read.questions.join('\n').toStdString();
    EXPECT_EQ(read.rows, (std::vector<QStringList>{{S("it's?")}}));
    // Puts the setting back, so that a later run on this session reads strings by the standard
    // rule again.
    ASSERT_EQ(Run(S("SET standard_conforming_strings = on"), false).completed, 1);
}

TEST(ConsoleRunTexts, StatusTexts)
{
    struct Case
    {
        const char* label;
        QString text;
        const char* expected;
    };
    // The texts are made from numbers alone, so no database is needed. A count of -1 means that
    // the driver gave none. 5000000000 does not fit into 32 bits and must not be cut short.
    // StoppedText takes the completed statements first and then the rows read, and each number
    // picks its own singular or plural: 2 and 1 give "1 row" and "2 commands".
    const Case cases[] = {
        {"unknown count", KQConsoleRun::AffectedText(-1), "execution was successful"},
        {"no row", KQConsoleRun::AffectedText(0), "0 rows affected"},
        {"one row", KQConsoleRun::AffectedText(1), "1 row affected"},
        {"many rows", KQConsoleRun::AffectedText(5000000000LL), "5000000000 rows affected"},
        {"rows shown", KQConsoleRun::RowsText(5), "5 rows"},
        {"one row shown", KQConsoleRun::RowsText(1), "1 row"},
        {"no row shown", KQConsoleRun::RowsText(0), "0 rows"},
        {"commands", KQConsoleRun::CompletedText(3), "3 commands completed"},
        {"one command", KQConsoleRun::CompletedText(1), "1 command completed"},
        {"stopped before any", KQConsoleRun::StoppedText(0), "Stopped: no command completed"},
        {"stopped after one", KQConsoleRun::StoppedText(1), "Stopped: 1 command completed"},
        {"stopped reading", KQConsoleRun::StoppedText(0, 120), "Stopped after 120 rows"},
        {"stopped reading after two", KQConsoleRun::StoppedText(2, 1),
         "Stopped after 1 row; 2 commands completed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, S(c.expected)) << c.label;
}

TEST_P(ConsoleRunDb, ScriptsWithBlocksAndQuotesRunWhole)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "no procedures";
    QString script;
    std::vector<QStringList> rows;
    int statements = 0;
    if (dbms == "PostgreSQL") {
        // The body between the $$ marks holds several ';', one of them in a comment. Cut
        // correctly, the script is two statements, the CREATE and the SELECT, and 41 + 1 gives 42.
        script = S("CREATE OR REPLACE FUNCTION kq60_f(x integer) RETURNS integer AS $$\n"
                   "BEGIN\n  RETURN x + 1; -- one more;\nEND;\n$$ LANGUAGE plpgsql;\n"
                   "SELECT kq60_f(41) AS r;");
        rows = {{S("42")}};
        statements = 2;
    } else {
        // The table is made before the script, because the procedure writes to it when it is
        // called.
        Make(S("kq60_proc"), S("a INTEGER, b VARCHAR(10)"));
        // Four statements: DROP, CREATE, CALL and SELECT. END IF closes only the IF, so the
        // procedure goes on to the END after it, and the ';' in 'a;b' is part of the value.
        script = S("DROP PROCEDURE IF EXISTS kq60_p;\n"
                   "CREATE PROCEDURE kq60_p(IN v INT)\nBEGIN\n  IF v > 0 THEN\n"
                   "    INSERT INTO kq60_proc VALUES (v, 'a;b');\n  END IF;\nEND;\n"
                   "CALL kq60_p(5);\nSELECT a, b FROM kq60_proc;");
        rows = {{S("5"), S("a;b")}};
        statements = 4;
    }
    const Outcome out = Run(script, false);
    EXPECT_TRUE(out.questions.isEmpty()) << out.questions.join('\n').toStdString();
    EXPECT_EQ(out.completed, statements);
    EXPECT_EQ(out.rows, rows);
    // Functions and procedures outlive the run, so they are dropped on the second connection.
    ExecQuiet(*other.Database(), dbms == "PostgreSQL" ? S("DROP FUNCTION kq60_f(integer)")
                                                      : S("DROP PROCEDURE kq60_p"));
}

TEST_P(ConsoleRunDb, AnUnclosedQuoteGoesAsOneStatement)
{
    const QString t = Sample(S("unclosed"));
    // The quote is never closed, so all that follows it, both ';' included, belongs to the one
    // statement. The server refuses it, nothing changes, and the SELECT does not run by itself.
    const Outcome out = Run(S("UPDATE %1 SET b = 'o WHERE a = 1; SELECT 1;").arg(t), false);
    ASSERT_EQ(out.questions.size(), 1);
    EXPECT_FALSE(out.questions[0].isEmpty());
    // A statement counts as executed once it was sent, even if it failed.
    EXPECT_EQ(out.executed, 1);
    // No answer function is passed, and the question then counts as answered with No.
    EXPECT_EQ(out.end, KQConsoleRun::End::Declined);
    EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), (QStringList{S("x"), S("y")}));
}

TEST_P(ConsoleRunDb, ErrorsAskAndTransactionsFollowTheAnswer)
{
    const QString t = Sample(S("errors"));
    struct Case
    {
        const char* label;
        bool transaction;
        bool answer;
        QString text;
        KQConsoleRun::End end;
        bool committed;
        bool rolledBack;
        QStringList afterwards;
    };
    // Names a table that does not exist. It goes into the scripts together with the table's name
    // in a single arg call, which fills %1 and %2 at once.
    const QString failing = S("INSERT INTO kq60_nosuch VALUES (1)");
    // The row with 'a' tells the outcomes apart: gone after No, kept after Yes along with 'b'.
    // PostgreSQL refuses further statements in a transaction once one has failed, so going on
    // after Yes requires the failed one to be undone by itself. Without a transaction the UPDATE
    // stays and both rows read k, while the DELETE after the failure never runs.
    const Case cases[] = {
        {"No rolls the transaction back", true, false,
         S("INSERT INTO %1 VALUES (3, 'a'); %2; INSERT INTO %1 VALUES (4, 'b')").arg(t, failing),
         KQConsoleRun::End::Declined, false, true, {S("x"), S("y")}},
        {"Yes goes on and commits the good statements", true, true,
         S("INSERT INTO %1 VALUES (3, 'a'); %2; INSERT INTO %1 VALUES (4, 'b')").arg(t, failing),
         KQConsoleRun::End::Finished, true, false, {S("x"), S("y"), S("a"), S("b")}},
        {"UPDATE; SELECT; a failure; No keeps nothing", true, false,
         S("UPDATE %1 SET b = 'k'; SELECT a FROM %1; %2;").arg(t, failing),
         KQConsoleRun::End::Declined, false, true, {S("x"), S("y")}},
        {"without a transaction what ran stays", false, false,
         S("UPDATE %1 SET b = 'k'; %2; DELETE FROM %1").arg(t, failing),
         KQConsoleRun::End::Declined, false, false, {S("k"), S("k")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Exec(*other.Database(), S("DELETE FROM %1").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (2, 'y')").arg(t));
        // Gives the same answer whatever the question says; its text is checked below.
        const Outcome out = Run(c.text, c.transaction, [&](const QString&) { return c.answer; });
        ASSERT_EQ(out.questions.size(), 1);
        EXPECT_TRUE(out.questions[0].contains(S("kq60_nosuch"), Qt::CaseInsensitive))
            << out.questions[0].toStdString();
        // A transaction is begun exactly when the run was asked for one.
        EXPECT_EQ(out.begun, c.transaction);
        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(out.committed, c.committed);
        EXPECT_EQ(out.rolledBack, c.rolledBack);
        // However the run ended, the connection must not be left inside a transaction, or later
        // work would join it.
        EXPECT_FALSE(connection.m_inTransaction);
        EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), c.afterwards);
    }
}

// A transaction declined after an error on MariaDB: where the table keeps each change at once
// (MyISAM, Aria) the rollback undoes nothing there, and the status says so instead of "rolled
// back"; an InnoDB table is the control.
TEST_P(ConsoleRunDb, ARollbackThatKeptChangesSaysSo)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "engines without transactions are MariaDB's";
    struct Case
    {
        const char* engine;
        bool kept;
    };
    // kept says whether the first INSERT survives the rollback, which depends on the engine alone;
    // the script is the same for all three.
    const Case cases[] = {{"MyISAM", true}, {"Aria", true}, {"InnoDB", false}};
    const QString t = S("kqnu_console");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        Make(t, S("a INTEGER, b VARCHAR(10)"));
        // Switched on the second connection and before the run, so the table has its engine when
        // the run's transaction starts.
        Exec(*other.Database(), S("ALTER TABLE %1 ENGINE=%2").arg(t, S(c.engine)));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        const Outcome out = Run(S("INSERT INTO %1 VALUES (2, 'a'); INSERT INTO kq60_nosuch "
                                  "VALUES (1)")
                                    .arg(t),
                                true);
        EXPECT_EQ(out.end, KQConsoleRun::End::Declined);
        // Although a rollback was asked for, the run may not report one where the changes stayed.
        EXPECT_EQ(out.rolledBack, !c.kept);
        EXPECT_EQ(out.status,
                  c.kept ? KQConsoleRun::NotUndoneText(KQRollback::NotUndone) : KQConsoleRun::RolledBackText(false, 0, QString()))
            << out.status.toStdString();
        // The row (2, 'a') is still there on MyISAM and Aria and gone on InnoDB, which is the
        // difference the status has to tell.
        EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)),
                  c.kept ? (QStringList{S("x"), S("a")}) : (QStringList{S("x")}));
        EXPECT_FALSE(connection.m_inTransaction);
    }
}

TEST_P(ConsoleRunDb, TransactionOptionOffRunsInAutocommit)
{
    const QString t = Sample(S("autocommit"));
    KQComparisonOptions options = saved;
    // With the mode at 0, the request for a transaction passed to Run below has no effect.
    options.nTransactionMode = 0;
    KQSetCurrentComparisonOptions(options);
    const Outcome out =
        Run(S("UPDATE %1 SET b = 'm' WHERE a = 1; INSERT INTO kq60_nosuch VALUES (1)").arg(t), true);
    EXPECT_FALSE(out.begun);
    EXPECT_FALSE(out.rolledBack);
    EXPECT_EQ(out.end, KQConsoleRun::End::Declined);
    // The UPDATE was committed as it ran, so declining after the failure leaves m in place.
    EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), (QStringList{S("m"), S("y")}));
}

// Stop during a statement that would run for half a minute: it ends within two seconds of the
// press on every driver (PostgreSQL cancels it, MariaDB gets KILL QUERY from a second
// connection, SQLite is interrupted inside the statement), the run's transaction is rolled back,
// and the connection works on.
TEST_P(ConsoleRunDb, StopEndsALongStatementAndRollsTheTransactionBack)
{
    const QString t = Sample(S("stop"));
    // Stays empty for SQLite, where there is no server to ask.
    QString running; // what the second connection sees while it runs
    // Both queries leave out their own session, since their text contains the pattern they search
    // for and would match itself.
    if (dbms == "PostgreSQL")
        // psqlODBC may run it inside a cursor's declaration.
        running = S("SELECT pid FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                    "'%pg_sleep(30)%' AND pid <> pg_backend_pid()");
    else if (dbms == "MariaDB")
        running = S("SELECT id FROM information_schema.processlist WHERE info LIKE "
                    "'%SLEEP(30)%' AND id <> CONNECTION_ID()");
    // Set by the stopping function just before the press and compared with the run's end once Run
    // has returned.
    std::chrono::steady_clock::time_point stopped;
    // Has to work while the slow statement is still running, so it watches the run's counter
    // instead of waiting for a result. Two executed means that the INSERT is done and the slow
    // statement has been handed over.
    const auto stopWhenRunning = [&](KQConsoleRun& run) {
        // Once the slow statement runs (a hang guard, not a timing).
        for (int i = 0; i < 600 && run.GetExecuted() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The counter can reach 2 before the server has started the statement. Waiting until the
        // second connection sees it makes the stop hit a running statement. The loops give up
        // after 600 rounds of 50 ms, about 30 seconds.
        if (!running.isEmpty())
            for (int i = 0; i < 600 && Column(running).isEmpty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopped = std::chrono::steady_clock::now();
        run.Stop();
    };
    const Outcome out = Run(S("INSERT INTO %1 VALUES (9, 's'); %2; INSERT INTO %1 VALUES (10, 't')")
                                .arg(t, LongStatement(dbms)),
                            true, {}, stopWhenRunning);
    // Measured from the press, so the waiting before it does not count.
    EXPECT_LT(std::chrono::duration<double>(out.ended - stopped).count(), 2.0);
    EXPECT_EQ(out.end, KQConsoleRun::End::Stopped);
    EXPECT_TRUE(out.begun);
    EXPECT_TRUE(out.rolledBack);
    EXPECT_FALSE(out.committed);
    // The INSERT and the slow statement; the last INSERT was never started.
    EXPECT_EQ(out.executed, 2);
    EXPECT_EQ(out.status, KQConsoleRun::RolledBackText());
    EXPECT_FALSE(connection.m_inTransaction);
    // Row 9 was inserted before the stop and is gone with the rollback.
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
    // The connection works on.
    const Outcome next = Run(S("SELECT a FROM %1 WHERE a = 2").arg(t), false);
    EXPECT_EQ(next.end, KQConsoleRun::End::Finished);
    EXPECT_EQ(next.rows, (std::vector<QStringList>{{S("2")}}));
}

// Stop without a transaction: what completed before the stop stays, and the status says the run
// was stopped and how far it got, not the count of the last statement.
TEST_P(ConsoleRunDb, StopWithoutATransactionSaysSo)
{
    const QString t = Sample(S("stopn"));
    const auto stopInSecond = [](KQConsoleRun& run) {
        for (int i = 0; i < 600 && run.GetExecuted() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The counter alone does not show that the statement has begun its work, so this gives it
        // time to get going before the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.Stop();
    };
    const Outcome out = Run(S("INSERT INTO %1 VALUES (9, 's'); %2; INSERT INTO %1 VALUES (10, 't')")
                                .arg(t, LongStatement(dbms)),
                            false, {}, stopInSecond);
    EXPECT_EQ(out.end, KQConsoleRun::End::Stopped);
    EXPECT_FALSE(out.begun);
    // Two statements were executed but only the INSERT completed; the stopped one does not count.
    EXPECT_EQ(out.status, S("Stopped: 1 command completed"));
    // Row 9 was committed at once and stays, and row 10 was never reached.
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)),
              (QStringList{S("1"), S("2"), S("9")}));
}

// Stop during an UPDATE inside the run's transaction: the run is rolled back whole and the
// session's next transaction commits whole. PostgreSQL and MariaDB end the statement; SQLite lets
// a write inside a transaction run to its end, since SQLite would answer its interruption by
// rolling the transaction back under the driver, which then fails the run's rollback and commits
// later transactions statement by statement.
TEST_P(ConsoleRunDb, StopDuringAWriteInATransactionRollsItBackWhole)
{
    const QString t = Sample(S("stopw"));
    // An UPDATE that is slow but adds 0 to each a: count(*) over pg_sleep's one row minus 1,
    // SLEEP's own result of 0, or a count to 10000000 minus 10000000. Where the statement runs to
    // its end, the keys therefore stay as they were, and a missing row 9 is the sign of the
    // rollback.
    QString slow;
    if (dbms == "PostgreSQL")
        slow = S("UPDATE %1 SET a = a + (SELECT count(*) FROM pg_sleep(30)) - 1").arg(t);
    else if (dbms == "MariaDB")
        slow = S("UPDATE %1 SET a = a + SLEEP(30)").arg(t);
    else
        slow = S("UPDATE %1 SET a = a + (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                 "FROM c WHERE x < 10000000) SELECT count(*) - 10000000 FROM c)")
                   .arg(t);
    const auto stopInside = [](KQConsoleRun& run) {
        for (int i = 0; i < 600 && run.GetExecuted() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Inside the UPDATE, not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run.Stop();
    };
    const Outcome out =
        Run(S("INSERT INTO %1 VALUES (9, 's'); %2; INSERT INTO %1 VALUES (10, 't')").arg(t, slow),
            true, {}, stopInside);
    // Holds for SQLite as well, where the write finishes first: the stop then takes effect before
    // the last INSERT.
    EXPECT_EQ(out.end, KQConsoleRun::End::Stopped);
    EXPECT_TRUE(out.rolledBack);
    EXPECT_FALSE(connection.m_inTransaction);
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
    // The next transaction commits whole.
    const Outcome next =
        Run(S("INSERT INTO %1 VALUES (11, 'u'); INSERT INTO %1 VALUES (12, 'v')").arg(t), true);
    EXPECT_TRUE(next.committed);
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)),
              (QStringList{S("1"), S("2"), S("11"), S("12")}));
}

TEST_P(ConsoleRunDb, AStopAnswersAWaitingQuestion)
{
    const QString t = Sample(S("stopq"));
    // The second statement fails and raises the question; the run waits inside the function below
    // for its answer.
    const Outcome out = Run(
        S("INSERT INTO %1 VALUES (5, 'q'); INSERT INTO kq60_nosuch VALUES (1); "
          "INSERT INTO %1 VALUES (6, 'r')")
            .arg(t),
        true,
        [&](const QString&) {
            // The person closes the window while the question is up.
            running->Stop();
            // Answers Yes after the stop. The stop has to win: the run ends as stopped and not as
            // finished, row 5 is rolled back and row 6 is never inserted.
            return true;
        });
    EXPECT_EQ(out.end, KQConsoleRun::End::Stopped);
    EXPECT_TRUE(out.rolledBack);
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
}

TEST_P(ConsoleRunDb, ValuesComeBackExactWithTheirKinds)
{
    const QString t = S("kq60_values");
    // The name of the binary type differs between the DBMS, so it comes from the dialect.
    Make(t, S("id INTEGER, tx VARCHAR(20), bin %1").arg(dialect.blobType));
    // The value looks like a number without its leading zero. As text it must not turn into
    // 0.0005. None of the three rows gets a value for bin.
    Exec(*other.Database(), S("INSERT INTO %1 (id, tx) VALUES (1, '.0005')").arg(t));
    Exec(*other.Database(), S("INSERT INTO %1 (id, tx) VALUES (2, NULL)").arg(t));
    // The text [Null] is what a NULL is shown as, so rows 2 and 3 look alike and only their kinds
    // tell them apart.
    Exec(*other.Database(), S("INSERT INTO %1 (id, tx) VALUES (3, '[Null]')").arg(t));
    const Outcome out = Run(S("SELECT id, tx, bin FROM %1 ORDER BY id").arg(t), false);
    // Ends the test if rows are missing, because the checks below index all three.
    ASSERT_EQ(out.rows.size(), 3u);
    // A binary column is kept as its bytes: NULL here.
    const std::vector<QStringList> texts = {{S("1"), S(".0005"), S("[Null]")},
                                            {S("2"), S("[Null]"), S("[Null]")},
                                            {S("3"), S("[Null]"), S("[Null]")}};
    EXPECT_EQ(out.rows, texts);
    EXPECT_EQ(out.kinds[0][1], KQRowCellKind::Text);
    EXPECT_EQ(out.kinds[1][1], KQRowCellKind::Null);
    // Real text that happens to read [Null], so its kind must not be Null.
    EXPECT_EQ(out.kinds[2][1], KQRowCellKind::Text);
    EXPECT_EQ(out.kinds[0][2], KQRowCellKind::Null);
    ASSERT_EQ(out.types.size(), 1u);
    EXPECT_NE(out.types[0][0], 0);
}

// Runs each TEST_P above once per test database, with the DBMS name in the test's name.
// StatusTexts is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleRunDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
