// A virtual table's statement on the real drivers (Test on the host's handle, the rows the
// stored text selects, the main program's reading of it) and its place in the workspace settings.
#include "../dbaccess/dbtestutil.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/sqlite/sqlitedb.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "support/recordingboxes.h"
#include "vtwizard/data/vtselect.h"
#include "vtwizard/data/vtstore.h"

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

// Runs once for each configured database. Every test gets its own connection and a fresh table of
// three rows, which the expected results below count on.
class VtOnServer : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // connection for granted.
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(conn.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        // Known only after Open, and needed before the first call of Quote, which reads them.
        delimiters = {conn.m_startDelimiter, conn.m_endDelimiter, conn.m_identifierQuote};
        const QString table = Quote(QStringLiteral("Order Items"));
        // Removes a table left by a run that was cut short. The result is not checked, because
        // normally there is no such table and the statement fails.
        conn.ExecDirect(QStringLiteral("DROP TABLE ") + table);
        // A blank in the table's name and a column named after a reserved word make each statement
        // depend on correct quoting.
        ASSERT_EQ(conn.ExecDirect(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + Quote(QStringLiteral("A")) + QStringLiteral(" INTEGER, ") +
                                  Quote(QStringLiteral("B")) + QStringLiteral(" INTEGER, ") +
                                  Quote(QStringLiteral("Unit Price")) + QStringLiteral(" INTEGER, ") +
                                  Quote(QStringLiteral("Order")) + QStringLiteral(" INTEGER)")),
                  1);
        // The pairs are A and B. Unit Price and Order are not given and stay NULL, which the IS
        // NULL test relies on. Just one row, 2 and 5, meets both "A is 1 or 2" and "B above 3".
        for (const char* values : {"1, 0", "2, 5", "3, 9"})
            ASSERT_EQ(conn.ExecDirect(QStringLiteral("INSERT INTO ") + table +
                                      QStringLiteral(" (") + Quote(QStringLiteral("A")) +
                                      QStringLiteral(", ") + Quote(QStringLiteral("B")) +
                                      QStringLiteral(") VALUES (") +
                                      QString::fromLatin1(values) + QStringLiteral(")")),
                      1);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no connection to drop the
        // table on.
        if (conn.IsOpen())
            conn.ExecDirect(QStringLiteral("DROP TABLE ") + Quote(QStringLiteral("Order Items")));
    }

    QString Quote(const QString& name) const { return KQVtQuoteName(name, delimiters); }

    // The first column of every row the text selects.
    QStringList FirstColumn(const QString& text)
    {
        QStringList values;
        odbc::Cursor c(*conn.Database(), text);
        // NULL becomes an empty string instead of being left out, so the size of the list is still
        // the number of rows selected. Tests that read the all-NULL Unit Price column count on
        // this.
        while (c.next())
            values << c.text(0).value_or(QString());
        return values;
    }

    // The alias equals the field, so names with blanks and reserved words appear after AS as well.
    // Sorting is left for the test to set.
    static KQVtGridRow Row(const char* field, const char* criteria = "")
    {
        KQVtGridRow r;
        r.table = QStringLiteral("Order Items");
        r.field = QString::fromUtf8(field);
        r.alias = r.field;
        r.criteria = QString::fromUtf8(criteria);
        return r;
    }

    // Members are built in this order and destroyed in reverse, so the settings place is there
    // before the connection and outlasts it.
    SettingsPlace place;
    RecordingBoxes boxes;
    KQConnection conn;
    KQVtDelimiters delimiters;
};

// With the parentheses, (A = 1 OR A = 2) AND B > 3 leaves the row 2, 5. Without them AND would
// bind first and the row 1, 0 would come back too, as A = 1 would be enough.
TEST_P(VtOnServer, GroupedCriteriaSelectOnlyTheRowsTheGridDescribes)
{
    const QString text = KQBuildVirtualTableSelect(
        {Row("A", "= 1 OR = 2"), Row("B", "> 3")}, QString(), delimiters);
    QString error;
    EXPECT_TRUE(KQVtTestSelect(conn.Handle(), text, &error)) << error.toStdString();
    EXPECT_EQ(FirstColumn(text), QStringList{QStringLiteral("2")});
}

TEST_P(VtOnServer, NamesWithBlanksAndReservedWordsUnderTheirDefaultAliases)
{
    const QString text = KQBuildVirtualTableSelect({Row("Unit Price"), Row("Order"), Row("A")},
                                                   QString(), delimiters);
    QString error;
    EXPECT_TRUE(KQVtTestSelect(conn.Handle(), text, &error)) << error.toStdString();
    // There are no criteria, so all three rows are expected, even though the first column is NULL
    // in each.
    EXPECT_EQ(FirstColumn(text).size(), 3);
}

// The wizard's Test sends one statement only, as the connection's server cuts its text, and
// only one its DBMS confirms as a read: a definition with a second statement, or one that
// writes, is refused with the reason and the table keeps its rows.
TEST_P(VtOnServer, TheTestRunsOneStatementOnly)
{
    const QString table = Quote(QStringLiteral("Order Items"));
    const QString twoStatements =
        QStringLiteral("The statement is not run: its text holds more than one SQL statement. A "
                       "virtual table is one SELECT statement.");
    struct Case
    {
        const char* label;
        QString text;
        // Whether the statement is expected to reach the database. When false, error holds the
        // start of the reason.
        bool sent;
        QString error; // the start of the refusal
    };
    // In the last case the two string rules cut the text differently. Where a backslash escapes a
    // quote, 'x\'; DELETE ... ' is one literal; where it does not, the literal ends after the
    // backslash and DELETE starts a second statement. The other text is the mirror image, for
    // sessions that take '\' as a complete literal. SQLite has no backslash escapes, so there is
    // just one reading and the statement is sent.
    const Case cases[] = {
        {"SecondStatement",
         QStringLiteral("SELECT 1 AS x FROM %1; DELETE FROM %1").arg(table), false, twoStatements},
        {"SecondStatementAfterALineComment",
         QStringLiteral("SELECT 1 AS x FROM %1 -- a note\n; DELETE FROM %1").arg(table), false,
         twoStatements},
        {"SemicolonInAString", QStringLiteral("SELECT ';' AS x FROM %1;").arg(table), true, {}},
        {"DeleteReturning", QStringLiteral("DELETE FROM %1 RETURNING 1 AS x").arg(table), false,
         QStringLiteral("The statement is not run: it is not a query.")},
        // One statement by the session's string rules, a DELETE by the other setting of them.
        {"SecondStatementByOtherStringRules",
         (GetParam().name == "MariaDB"
              ? QStringLiteral("SELECT 'x\\'; DELETE FROM %1; -- ' AS x")
              : QStringLiteral("SELECT '\\' AS x, '; DELETE FROM %1; --' AS y"))
             .arg(table),
         GetParam().name == "SQLite",
         QStringLiteral("The statement is not run: its text is one statement by some of the "
                        "server's string rules and more than one by others.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString error;
        // The dialect is passed here because the cutting of the text into statements depends on
        // the server's string rules.
        EXPECT_EQ(KQVtTestSelect(conn.Handle(), c.text, &error, conn.SqlDialect()), c.sent)
            << error.toStdString();
        if (!c.sent) {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        }
        // Checked after every case, sent or refused: a DELETE that got through would show up here
        // as a count other than 3.
        EXPECT_EQ(FirstColumn(QStringLiteral("SELECT COUNT(*) FROM ") + table),
                  QStringList{QStringLiteral("3")});
    }
}

TEST_P(VtOnServer, ARefusedStatementGivesTheWholeDriverMessage)
{
    // The table has no such column, so the driver refuses the statement, and its closing bracket
    // can turn up in the message that quotes the name.
    const QString text = KQBuildVirtualTableSelect({Row("x]")}, QString(), delimiters);
    QString error;
    EXPECT_FALSE(KQVtTestSelect(conn.Handle(), text, &error));
    ASSERT_TRUE(error.startsWith(QLatin1Char('['))) << error.toStdString();
    // The bracketed part at the start has to be followed by a message body. The next check asks
    // for more than a few characters after it, so a text cut at the wrong bracket fails.
    EXPECT_GT(error.indexOf(QLatin1String("] ")), 0) << error.toStdString();
    // The message keeps its body even where it holds a ']'.
    EXPECT_GT(error.size(), error.indexOf(QLatin1String("] ")) + 5) << error.toStdString();
    // The host's connection stays usable.
    EXPECT_EQ(FirstColumn(QStringLiteral("SELECT * FROM ") + Quote(QStringLiteral("Order Items")))
                  .size(),
              3);
}

// The main program's reader takes the grouped and the ungrouped text alike, and its count query
// counts the rows the statement selects.
TEST_P(VtOnServer, MainProgramReadsTheGroupedTextAsTheUngrouped)
{
    KQVtGridRow a = Row("A", "= 1 OR = 2");
    KQVtGridRow b = Row("B", "> 3");
    // An alias that differs from the field, so that the search by alias below cannot succeed
    // through the column name.
    b.alias = QStringLiteral("Bee");
    b.order = QStringLiteral("Descending");
    const QString grouped = KQBuildVirtualTableSelect({a, b}, QString(), delimiters);
    // Without an OR the builder writes no parentheses. The second text therefore differs from the
    // first in its WHERE clause alone, and columns and sorting must be read the same.
    a.criteria = QStringLiteral("= 2");
    const QString plain = KQBuildVirtualTableSelect({a, b}, QString(), delimiters);
    KQSelectParser g(grouped);
    KQSelectParser p(plain);
    g.Parse(grouped);
    p.Parse(plain);
    // Fatal, since the loop indexes the columns of both parsers.
    ASSERT_EQ(g.GetColumnCount(), 2);
    ASSERT_EQ(p.GetColumnCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g.GetColumns()[i].GetName(), p.GetColumns()[i].GetName());
        EXPECT_EQ(g.GetColumns()[i].GetAlias(), p.GetColumns()[i].GetAlias());
    }
    EXPECT_NE(g.FindColumnByAlias(QStringLiteral("Bee")), nullptr);
    EXPECT_EQ(g.GetOrderColumnIndexes(), p.GetOrderColumnIndexes());
    const QString count = g.BuildCountQuery(conn.SqlDialect());
    // The count query returns one row whose value is 1, for the row 2, 5. If the parentheses were
    // lost on the way, the row 1, 0 would be counted too and the value would be 2.
    EXPECT_EQ(FirstColumn(count), QStringList{QStringLiteral("1")}) << count.toStdString();
}

TEST_P(VtOnServer, NonAsciiColumnNameOnSQLite)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "the SQLite driver takes statement text as UTF-8";
    // The extra column needs no cleaning up, as TearDown drops the whole table.
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("ALTER TABLE ") + Quote(QStringLiteral("Order Items")) +
                              QStringLiteral(" ADD COLUMN ") + Quote(QStringLiteral("Größe")) +
                              QStringLiteral(" INTEGER")),
              1);
    const QString text = KQBuildVirtualTableSelect({Row("Größe")}, QString(), delimiters);
    QString error;
    EXPECT_TRUE(KQVtTestSelect(conn.Handle(), text, &error)) << error.toStdString();
}

// Delimiters switched off: plain names bare, any other in the driver's identifier quote.
TEST_P(VtOnServer, DelimitersOffTakeTheDriversQuote)
{
    // Empty start and end strings stand for delimiters switched off; the quote is then found
    // through the connection handle.
    const KQVtDelimiters off = KQVtDelimitersFor(conn.Handle(), QString(), QString());
    EXPECT_EQ(off.driverQuote, conn.m_identifierQuote.trimmed());
    // If the quote were empty, Unit Price would be written bare and the statement below could not
    // work.
    EXPECT_FALSE(off.driverQuote.isEmpty());
    const QString text = KQBuildVirtualTableSelect({Row("Unit Price", "IS NULL")}, QString(), off);
    // Looks for the bare alias instead of a quoted one, because the quote character depends on the
    // driver.
    EXPECT_FALSE(text.contains(QLatin1String("AS Unit Price"))) << text.toStdString();
    QString error;
    EXPECT_TRUE(KQVtTestSelect(conn.Handle(), text, &error)) << error.toStdString();
    // IS NULL holds for all three rows, as the inserts gave Unit Price no value.
    EXPECT_EQ(FirstColumn(text).size(), 3);
}

// The database's name becomes part of the test's name, so it has to be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Drivers, VtOnServer, testing::ValuesIn(TestDatabases()),
                         [](const auto& info) { return info.param.name; });

// ---- the definitions in the workspace settings ----

class VtDefinitions : public testing::Test
{
protected:
    // Declared ahead of the store and therefore built before it and destroyed after it.
    SettingsPlace place;
    KQVtDefinitions store{QStringLiteral("Sales DB")};
};

TEST_F(VtDefinitions, NewNameSavedExistingNameRefusedInAnyCase)
{
    QString error;
    // The third argument says that the name is new. With true an existing name is refused; with
    // false it is overwritten.
    EXPECT_EQ(store.Save(QStringLiteral("Sales"), QStringLiteral("SELECT 1"), true, &error),
              KQVtDefinitions::SaveResult::Saved);
    for (const char* name : {"Sales", "sales", "SALES"}) {
        EXPECT_EQ(store.Save(QString::fromLatin1(name), QStringLiteral("SELECT 2"), true, &error),
                  KQVtDefinitions::SaveResult::NameTaken)
            << name;
    }
    // The refused saves must not have touched the first text.
    EXPECT_EQ(store.Read(QStringLiteral("Sales")), QStringLiteral("SELECT 1"));
    // Edit mode writes over its own name.
    EXPECT_EQ(store.Save(QStringLiteral("Sales"), QStringLiteral("SELECT 3"), false, &error),
              KQVtDefinitions::SaveResult::Saved);
    EXPECT_EQ(store.Read(QStringLiteral("Sales")), QStringLiteral("SELECT 3"));
    EXPECT_EQ(KQVtNameTakenMessage(QStringLiteral("Sales")),
              QStringLiteral("The Virtual Table named <Sales> has been registered already for "
                             "current DSN.\r\nPlease save the Virtual Table with another name."));
}

TEST_F(VtDefinitions, QuotesAndNonAsciiTextReadBackThroughTheMainProgram)
{
    const QString text = QStringLiteral("SELECT \r\n\"Größe\".\"a\"\"b\" AS \"x\"\r\n FROM \r\n\"Größe\"\r\n\r\n");
    ASSERT_EQ(store.Save(QStringLiteral("Maße"), text, true), KQVtDefinitions::SaveResult::Saved);
    // Reads the value by its section and key, bypassing the store: the section is CUSTOMTABLE_
    // followed by the name the store was made with. The text has to match in full, with its
    // doubled quotes and the blank line at the end.
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("CUSTOMTABLE_Sales DB"), QStringLiteral("Maße"),
                                    QString(), 0),
              text);
}

TEST_F(VtDefinitions, EditOfAMissingDefinitionWritesAnEmptyValue)
{
    // Has to come before Read, because reading a missing name creates an entry with an empty
    // value, and from then on Exists is true.
    EXPECT_FALSE(store.Exists(QStringLiteral("Gone")));
    EXPECT_EQ(store.Read(QStringLiteral("Gone")), QString());
    EXPECT_TRUE(store.Exists(QStringLiteral("Gone")));
}

// A settings file another connection holds: the store's error, the old value kept.
TEST_F(VtDefinitions, AFailedWriteIsReportedAndKeepsTheOldValue)
{
    const QString path = KQMakeWorkspaceIdbPath(place.Folder(), QStringLiteral("Locked"));
    KQVtDefinitions locked(QStringLiteral("Sales DB"), path);
    ASSERT_EQ(locked.Save(QStringLiteral("Sales"), QStringLiteral("SELECT 1"), true),
              KQVtDefinitions::SaveResult::Saved);
    // A locked file would otherwise hold up the failing Save for the default waiting time. The
    // setting is shared by the whole process, so it is put back below.
    KQSqliteDb::SetDefaultBusyTimeout(100);
    {
        // The inner block closes this second connection before the old value is read.
        KQSqliteDb holder(path, false);
        // An exclusive transaction keeps other connections from writing to the file until it ends.
        ASSERT_TRUE(holder.Exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QString error;
        // Saved in edit mode, so an existing name is no reason to refuse and the failure comes
        // from the lock.
        EXPECT_EQ(locked.Save(QStringLiteral("Sales"), QStringLiteral("SELECT 2"), false, &error),
                  KQVtDefinitions::SaveResult::Failed);
        EXPECT_FALSE(error.isEmpty());
        holder.Exec(QStringLiteral("ROLLBACK"));
    }
    KQSqliteDb::SetDefaultBusyTimeout(KQSqliteDb::kDefaultBusyTimeout);
    EXPECT_EQ(locked.Read(QStringLiteral("Sales")), QStringLiteral("SELECT 1"));
}

} // namespace
