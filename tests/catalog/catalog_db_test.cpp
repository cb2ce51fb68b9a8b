// The catalog readers against the real drivers: only the asked table's rows, whole long texts,
// the connection's own scope, failures that are never reported as empty success, virtual
// tables, descriptor fields, indexes, foreign keys, procedure texts and row counts.

#include "../dbaccess/dbtestutil.h"

#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/sqlliteral.h"
#include "platform/messagebox.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <set>

using namespace kqtest;

namespace {

// Keeps the array's own order, so comparing the result with a literal list checks which columns
// were read and also their sequence.
QStringList ColumnNames(const KQColumnArray& columns)
{
    QStringList names;
    for (const auto& c : columns)
        names << c->m_columnName;
    return names;
}

// The descriptor records are a second list inside the same array type, with its own count and
// accessor. They are therefore walked by index here, while ColumnNames() iterates over the column
// items.
QStringList OrigNames(const KQColumnArray& columns)
{
    QStringList names;
    for (int i = 0; i < columns.GetOrigCount(); ++i)
        names << columns.GetOrigAt(i)->columnName;
    return names;
}

// Fixture run once per configured DBMS. Every test gets a fresh connection to the left data
// source, and tables made through Table() are remembered in drops for TearDown(). Members are
// destroyed in reverse order of declaration, so conn goes before boxes and place, which were there
// when it was opened.
class CatalogTest : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body but still call
        // TearDown(), which is why TearDown() asks whether the connection is open.
        ASSERT_TRUE(TestDatabasesConfigured());
        dsn = QString::fromStdString(GetParam().leftDsn);
        ASSERT_EQ(conn.Open(dsn), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    }
    void TearDown() override
    {
        // Newest first, so a table holding a foreign key goes before the table it refers to:
        // kq8_fc is dropped before kq8_fq and kq8_fp. Results are ignored because a test may have
        // dropped its table already.
        if (conn.IsOpen())
            for (auto it = drops.rbegin(); it != drops.rend(); ++it)
                conn.ExecDirect(*it);
    }

    // The tests pass "SQLite", "PostgreSQL" or "MariaDB"; the spelling must match the name in the
    // parameter exactly, or a branch is silently not taken.
    bool Is(const char* dbms) const { return GetParam().name == dbms; }

    // Runs a statement; the test fails with the driver's text when it does not work.
    void Run(const QString& sql)
    {
        QString error;
        // A fatal assertion returns only from Run(), not from the test that called it. The failure
        // is recorded, but the caller's next statements still execute.
        ASSERT_EQ(conn.ExecDirect(sql, &error), 1)
            << sql.toStdString() << ": " << error.toStdString();
    }
    // Creates a table (dropped again at the end, in reverse order).
    void Table(const QString& name, const QString& body)
    {
        // The name goes into the SQL exactly as given, so callers pass it already quoted or
        // qualified where needed, as in kq8_other.kq8_s. The same text serves twice: now, to clear
        // a table left by an interrupted run, and again in TearDown().
        const QString drop = QStringLiteral("DROP TABLE IF EXISTS ") + name;
        conn.ExecDirect(drop);
        // The two-argument arg() fills both places in one pass, so a percent sign inside the name
        // or the body is not taken for another placeholder.
        Run(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, body));
        drops.push_back(drop);
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    QString dsn;
    KQConnection conn;
    std::vector<QString> drops;
};

// A table whose name is a pattern that matches another table: every reader keeps to the
// asked table.
TEST_P(CatalogTest, NamePatternsMatchOnlyTheTable)
{
    // The referenced table has to exist before the two tables whose foreign keys point at it.
    Table(QStringLiteral("kq8_p"), QStringLiteral("id INTEGER NOT NULL PRIMARY KEY"));
    Table(QStringLiteral("kq8_t_1"),
          QStringLiteral(
              "a INTEGER NOT NULL PRIMARY KEY, b INTEGER, FOREIGN KEY (b) REFERENCES kq8_p (id)"));
    // In a LIKE pattern an underscore stands for any one character, so kq8_t_1 also fits kq8_t11.
    // This table shares no column name with the asked one, so a leaked row shows up at once as x,
    // y, z or w.
    Table(QStringLiteral("kq8_t11"),
          QStringLiteral("x INTEGER NOT NULL PRIMARY KEY, y INTEGER, z INTEGER, w INTEGER, "
                         "FOREIGN KEY (y) REFERENCES kq8_p (id)"));
    Run(QStringLiteral("CREATE INDEX kq8_t_1_b ON kq8_t_1 (b)"));
    Run(QStringLiteral("CREATE INDEX kq8_t11_z ON kq8_t11 (z)"));
    const QString table = QStringLiteral("kq8_t_1");

    KQColumnArray columns;
    ASSERT_EQ(KQGetColumnProperties(&conn, table, &columns), 1);
    EXPECT_EQ(ColumnNames(columns), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    KQColumnArray orig;
    ASSERT_EQ(KQGetOrigColumns(&conn, table, &orig), 1);
    EXPECT_EQ(OrigNames(orig), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    KQPrimaryKeyArray keys;
    ASSERT_EQ(KQGetPrimaryKeyProperties(&conn, table, &keys), 1);
    // Fatal, because the checks below read item 0.
    ASSERT_EQ(keys.GetSize(), 1);
    EXPECT_EQ(keys.GetAt(0)->m_columnName, QStringLiteral("a"));
    EXPECT_EQ(keys.GetAt(0)->m_tableName, table);
    // The position within the key is kept as text and counts from one.
    EXPECT_EQ(keys.GetAt(0)->m_keySeq, QStringLiteral("1"));

    KQIndexArray indexes;
    ASSERT_EQ(KQGetIndexProperties(&conn, table, &indexes, 0), 1);
    ASSERT_FALSE(indexes.IsEmpty());
    // Column a is accepted beside b because a driver may also list the index behind the primary
    // key. The z index of kq8_t11, or that table's key on x, would fail here.
    for (const auto& index : indexes) {
        EXPECT_TRUE(index->m_columnName == QLatin1String("a") ||
                    index->m_columnName == QLatin1String("b"))
            << index->m_indexName.toStdString() << " " << index->m_columnName.toStdString();
    }
    // The loop alone would be content with only the primary key's index, so the index created
    // above is also looked up by name.
    EXPECT_NE(indexes.FindByName(QStringLiteral("kq8_t_1_b")), nullptr);

    KQForeignKeyArray foreignKeys;
    ASSERT_EQ(KQGetForeignKeyProperties(&conn, table, &foreignKeys), 1);
    ASSERT_EQ(foreignKeys.GetSize(), 1);
    EXPECT_EQ(foreignKeys.GetAt(0)->m_fkTable, table);
    EXPECT_EQ(foreignKeys.GetAt(0)->m_fkColumn, QStringLiteral("b"));
    EXPECT_EQ(foreignKeys.GetAt(0)->m_pkColumn, QStringLiteral("id"));
    // The readers must also have worked quietly: a message box raised along the way would have
    // left its text here.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
}

// A default longer than any fixed buffer neither ends the reading nor comes back cut.
TEST_P(CatalogTest, LongDefaultIsReadWholeAndTheColumnsAfterIt)
{
    const QString value(200, QLatin1Char('d'));
    Table(QStringLiteral("kq8_def"),
          QStringLiteral("a INTEGER, b VARCHAR(250) DEFAULT '%1', c INTEGER").arg(value));
    KQColumnArray columns;
    ASSERT_EQ(KQGetColumnProperties(&conn, QStringLiteral("kq8_def"), &columns), 1);
    // Fatal, because items 1 and 2 are read by position below.
    ASSERT_EQ(ColumnNames(columns),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Tested with contains() because a catalog may return the default as an SQL expression, with
    // its quotes or a type cast around the 200 characters.
    EXPECT_TRUE(columns.GetAt(1)->m_defaultValue.contains(value))
        << columns.GetAt(1)->m_defaultValue.toStdString();
    // Ordinals count from one, so the column after the long default must be number 3. A reading
    // that stopped or slipped at b would show here or in the list of names.
    EXPECT_EQ(columns.GetAt(2)->m_ordinal, 3);

    KQColumnArray orig;
    ASSERT_EQ(KQGetOrigColumns(&conn, QStringLiteral("kq8_def"), &orig), 1);
    EXPECT_EQ(OrigNames(orig),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// A same-named table in another schema (PostgreSQL) or database (MariaDB) never leaks in.
TEST_P(CatalogTest, ReadsStayInTheConnectionsScope)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "one database, no schemas";
    // Opened only for MariaDB, where the second table lives in another database. For PostgreSQL
    // the one connection reaches both schemas.
    KQConnection other;
    if (Is("PostgreSQL")) {
        // The schema must exist before the table is created in it. It is not in drops; the end of
        // the test removes it with CASCADE.
        Run(QStringLiteral("CREATE SCHEMA IF NOT EXISTS kq8_other"));
        Table(QStringLiteral("kq8_other.kq8_s"),
              QStringLiteral("q INTEGER NOT NULL PRIMARY KEY, r INTEGER"));
        Run(QStringLiteral("CREATE INDEX kq8_other_r ON kq8_other.kq8_s (r)"));
    } else {
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        // If both data sources led to the same database, the two tables called kq8_s would be one
        // and the test would prove nothing.
        ASSERT_NE(other.m_catalog, conn.m_catalog);
        other.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS kq8_s"));
        ASSERT_EQ(other.ExecDirect(QStringLiteral(
                      "CREATE TABLE kq8_s (q INTEGER NOT NULL PRIMARY KEY, r INTEGER)")),
                  1);
        ASSERT_EQ(other.ExecDirect(QStringLiteral("CREATE INDEX kq8_other_r ON kq8_s (r)")), 1);
    }
    // The same name in the connection's own scope, with column a only. Anything called q or r in
    // the results below can only come from the other table.
    Table(QStringLiteral("kq8_s"), QStringLiteral("a INTEGER NOT NULL PRIMARY KEY"));
    const QString table = QStringLiteral("kq8_s");

    KQColumnArray columns;
    ASSERT_EQ(KQGetColumnProperties(&conn, table, &columns), 1);
    EXPECT_EQ(ColumnNames(columns), QStringList{QStringLiteral("a")});
    KQColumnArray orig;
    ASSERT_EQ(KQGetOrigColumns(&conn, table, &orig), 1);
    EXPECT_EQ(OrigNames(orig), QStringList{QStringLiteral("a")});
    KQColumnItem one;
    // Column q exists only in the other table, so finding no row shows that the single-column
    // reader keeps to the scope as well.
    EXPECT_EQ(KQGetColumnPropertiesOne(&conn, table, QStringLiteral("q"), &one), SQL_NO_DATA);
    KQPrimaryKeyArray keys;
    ASSERT_EQ(KQGetPrimaryKeyProperties(&conn, table, &keys), 1);
    ASSERT_EQ(keys.GetSize(), 1);
    EXPECT_EQ(keys.GetAt(0)->m_columnName, QStringLiteral("a"));
    KQIndexArray indexes;
    ASSERT_EQ(KQGetIndexProperties(&conn, table, &indexes, 0), 1);
    // An empty list passes too, since a driver need not report an index for the primary key. What
    // must not appear is kq8_other_r on column r.
    for (const auto& index : indexes)
        EXPECT_EQ(index->m_columnName, QStringLiteral("a")) << index->m_indexName.toStdString();

    // CASCADE takes the table inside the schema along. The drop that TearDown() sends for it
    // afterwards uses IF EXISTS and so finds nothing to do.
    if (Is("PostgreSQL"))
        conn.ExecDirect(QStringLiteral("DROP SCHEMA kq8_other CASCADE"));
    else
        other.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS kq8_s"));
}

// One column: found (0), not found (SQL_NO_DATA, item untouched), other letter case.
TEST_P(CatalogTest, OneColumnReaders)
{
    Table(QStringLiteral("kq8_one"),
          QStringLiteral("a INTEGER NOT NULL, bb VARCHAR(20), c DECIMAL(10,2)"));
    const QString table = QStringLiteral("kq8_one");
    struct Case
    {
        const char* column;
        SQLRETURN expected;
    };
    // The last entry is a pattern trap: used in a LIKE search, b_ would match bb. Expecting
    // SQL_NO_DATA for it shows that the column name is taken literally, just as BB shows that
    // letter case counts.
    const Case cases[] = {{"bb", SQL_SUCCESS},
                          {"c", SQL_SUCCESS},
                          {"zz", SQL_NO_DATA},
                          {"BB", SQL_NO_DATA},
                          {"b_", SQL_NO_DATA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString name = QString::fromUtf8(c.column);
        KQColumnItem item;
        // A marker value in both outputs tells a reader that really left them alone from one that
        // cleared or half filled them before finding no row.
        item.m_dataType = QStringLiteral("untouched");
        KQOrigColumn record;
        record.typeName = QStringLiteral("untouched");
        // Both readers get the same name and must agree on the result, one filling a column item
        // and the other a descriptor record.
        EXPECT_EQ(KQGetColumnPropertiesOne(&conn, table, name, &item), c.expected);
        EXPECT_EQ(KQGetOrigColumnOne(&conn, table, name, &record), c.expected);
        if (c.expected == SQL_SUCCESS) {
            EXPECT_EQ(item.m_columnName, name);
            EXPECT_EQ(record.columnName, name);
            EXPECT_NE(item.m_dataType, QStringLiteral("untouched"));
        } else {
            EXPECT_EQ(item.m_dataType, QStringLiteral("untouched"));
            EXPECT_TRUE(item.m_columnName.isEmpty());
            EXPECT_EQ(record.typeName, QStringLiteral("untouched"));
        }
    }
    KQColumnItem c;
    ASSERT_EQ(KQGetColumnPropertiesOne(&conn, table, QStringLiteral("c"), &c), SQL_SUCCESS);
    if (!Is("SQLite")) { // the SQLite driver reports DECIMAL(10,2) as a VARCHAR
        EXPECT_EQ(c.m_precision, QStringLiteral("10"));
        EXPECT_EQ(c.m_scale, QStringLiteral("2"));
    }
    KQColumnItem bb;
    ASSERT_EQ(KQGetColumnPropertiesOne(&conn, table, QStringLiteral("bb"), &bb), SQL_SUCCESS);
    // Sizes and nullability are held as text: VARCHAR(20) gives "20", and m_allowNulls is "Y" or
    // "N". Column a, declared NOT NULL, covers the other letter.
    EXPECT_EQ(bb.m_length, QStringLiteral("20"));
    EXPECT_EQ(bb.m_allowNulls, QStringLiteral("Y"));
    KQColumnItem a;
    ASSERT_EQ(KQGetColumnPropertiesOne(&conn, table, QStringLiteral("a"), &a), SQL_SUCCESS);
    EXPECT_EQ(a.m_allowNulls, QStringLiteral("N"));
}

// After the server ended the session every reader reports the failure.
TEST_P(CatalogTest, FailuresAreNeverAnEmptySuccess)
{
    Table(QStringLiteral("kq8_fail"), QStringLiteral("a INTEGER NOT NULL PRIMARY KEY"));
    // Counts on every driver.
    EXPECT_EQ(
        KQGetTableRecordCount(&conn, QStringLiteral("kq8_missing"), QString(), KQTableText::Plain),
        -1);
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so the count has to travel
    // through 64 bits all the way. The failing query after it returns -1, which cannot be mistaken
    // for a true count of zero.
    EXPECT_EQ(KQGetRecordCountBySql(&conn, QStringLiteral("SELECT 3000000000")), 3000000000LL);
    EXPECT_EQ(KQGetRecordCountBySql(&conn, QStringLiteral("SELECT * FROM kq8_missing")), -1);
    // The rest ends the session from the server side with PostgreSQL's own functions, so the other
    // drivers stop here.
    if (!Is("PostgreSQL"))
        return;

    KQColumnArray before;
    // Proves that the reader works on this table while the session is alive, so the zero expected
    // later comes from the lost session and not from a bad setup.
    ASSERT_EQ(KQGetColumnProperties(&conn, QStringLiteral("kq8_fail"), &before), 1);
    // The process id has to be asked on conn itself, since it identifies the session that is to be
    // ended, and the cursor is closed before that happens.
    odbc::Cursor pid(*conn.Database(), QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pid.next());
    const QString backend = pid.text(0).value_or(QString());
    pid.close();
    {
        // A second session gives the order, so the statement can still return its own result. It
        // lives only in this block; the readers below use conn, whose server process is gone.
        KQConnection killer;
        ASSERT_EQ(killer.Open(dsn), 1);
        ASSERT_EQ(killer.ExecDirect(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)),
                  1);
    }
    const QString table = QStringLiteral("kq8_fail");
    KQColumnArray columns;
    // Each kind of reader has its own sign of failure: the list readers return 0, the
    // single-column readers SQL_ERROR and the counts -1. SQL_ERROR must stay distinct from
    // SQL_NO_DATA, which would claim that the column does not exist.
    EXPECT_EQ(KQGetColumnProperties(&conn, table, &columns), 0);
    EXPECT_EQ(columns.GetSize(), 0);
    KQColumnArray orig;
    EXPECT_EQ(KQGetOrigColumns(&conn, table, &orig), 0);
    KQColumnItem item;
    EXPECT_EQ(KQGetColumnPropertiesOne(&conn, table, QStringLiteral("a"), &item), SQL_ERROR);
    KQOrigColumn record;
    EXPECT_EQ(KQGetOrigColumnOne(&conn, table, QStringLiteral("a"), &record), SQL_ERROR);
    KQPrimaryKeyArray keys;
    EXPECT_EQ(KQGetPrimaryKeyProperties(&conn, table, &keys), 0);
    KQIndexArray indexes;
    EXPECT_EQ(KQGetIndexProperties(&conn, table, &indexes, 0), 0);
    KQForeignKeyArray foreignKeys;
    EXPECT_EQ(KQGetForeignKeyProperties(&conn, table, &foreignKeys), 0);
    // This reader gets its connection and table name from the descriptor, so the descriptor is
    // pointed at the ended session. One field is added so that there is a column to ask for.
    KQTableInfo info;
    info.m_connection = &conn;
    info.m_name = table;
    info.AddField(KQTableField{QStringLiteral("a")});
    KQColumnArray fields;
    EXPECT_EQ(KQGetTableColumnProperties(&info, &fields), 0);
    EXPECT_EQ(KQGetTableRecordCount(&conn, table, QString(), KQTableText::Plain), -1);
    KQProcedureItem procedure;
    QString error;
    EXPECT_EQ(KQGetProcedureProperties(&conn, QStringLiteral("kq8_p"), &procedure, &error), 0);
    // The procedure reader reports through its error text as well, and a failure must not leave
    // that text empty.
    EXPECT_FALSE(error.isEmpty());
    // A virtual table whose column cannot be read fails whole.
    ASSERT_TRUE(KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + dsn,
                                      QStringLiteral("kq8_vfail"),
                                      QStringLiteral("SELECT kq8_fail.a AS x FROM kq8_fail")));
    // This value makes the readers treat the name as a virtual table, whose SELECT is looked up in
    // the CUSTOMTABLE_ section of the data source. It is set back to 0 after the virtual reads.
    conn.m_currentObjectKind = 17;
    KQColumnArray virtualColumns;
    EXPECT_EQ(KQGetColumnProperties(&conn, QStringLiteral("kq8_vfail"), &virtualColumns), 0);
    EXPECT_EQ(virtualColumns.GetSize(), 0);
    KQColumnArray virtualOrig;
    EXPECT_EQ(KQGetOrigColumns(&conn, QStringLiteral("kq8_vfail"), &virtualOrig), 0);
    EXPECT_EQ(virtualOrig.GetOrigCount(), 0);
    conn.m_currentObjectKind = 0;
    KQDeleteConSetting(QStringLiteral("CUSTOMTABLE_") + dsn);
    // Closed here so that TearDown() does not send its drops over the ended session. The table
    // then remains on the server until Table() clears that name on the next run.
    conn.Close();
}

// Virtual tables read the columns of their SELECT statement.
TEST_P(CatalogTest, VirtualTables)
{
    Table(QStringLiteral("kq8_v"), QStringLiteral("a INTEGER, b VARCHAR(20)"));
    const QString section = QStringLiteral("CUSTOMTABLE_") + dsn;
    QString wide = QStringLiteral("SELECT ");
    QStringList wideAliases;
    // Builds a long definition. Each alias has 29 characters, the number being padded to two
    // digits (7 becomes 07), and each entry has 40. Twenty entries, 19 separators of two
    // characters, "SELECT " and " FROM kq8_v" make 856 in all, above the 600 asserted below.
    for (int i = 0; i < 20; ++i) {
        const QString alias =
            QStringLiteral("a_rather_long_alias_number_%1").arg(i, 2, 10, QLatin1Char('0'));
        wide += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("kq8_v.a AS ") + alias;
        wideAliases << alias;
    }
    wide += QStringLiteral(" FROM kq8_v");
    ASSERT_GT(wide.size(), 600);
    struct Case
    {
        const char* name;
        QString definition;
        int result;
        QStringList names;
        QStringList types; // empty: the type of column a / b is not checked
    };
    // The types that the real columns report serve as the reference: a virtual column must carry
    // the type of the column it selects, under its alias. Reading them here avoids spelling out
    // type names per driver.
    KQColumnItem a, b;
    ASSERT_EQ(KQGetColumnPropertiesOne(&conn, QStringLiteral("kq8_v"), QStringLiteral("a"), &a), 0);
    ASSERT_EQ(KQGetColumnPropertiesOne(&conn, QStringLiteral("kq8_v"), QStringLiteral("b"), &b), 0);
    // Three cases need explaining. An unqualified column gives success but no columns. The names
    // kq8_v_1 and kq8_v11 match each other as patterns, so each must find its own definition, one
    // over a and the other over b. A name without a definition must fail.
    const std::vector<Case> cases = {
        {"kq8_qualified",
         QStringLiteral("SELECT kq8_v.a AS x, kq8_v.b AS y FROM kq8_v"),
         1,
         {QStringLiteral("x"), QStringLiteral("y")},
         {a.m_dataType, b.m_dataType}},
        {"kq8_alias",
         QStringLiteral("SELECT o.a AS x FROM kq8_v o"),
         1,
         {QStringLiteral("x")},
         {a.m_dataType}},
        {"kq8_unqualified", QStringLiteral("SELECT a AS x FROM kq8_v"), 1, {}, {}},
        {"kq8_v_1",
         QStringLiteral("SELECT kq8_v.a AS one FROM kq8_v"),
         1,
         {QStringLiteral("one")},
         {a.m_dataType}},
        {"kq8_v11",
         QStringLiteral("SELECT kq8_v.b AS two FROM kq8_v"),
         1,
         {QStringLiteral("two")},
         {b.m_dataType}},
        {"kq8_wide", wide, 1, wideAliases, {}},
        {"kq8_undefined", QString(), 0, {}, {}},
    };
    for (const Case& c : cases) {
        // The undefined case has nothing to store; its missing entry is what is being tested.
        if (!c.definition.isEmpty()) {
            ASSERT_TRUE(KQSetConSettingString(section, QString::fromUtf8(c.name), c.definition));
        }
    }
    conn.m_currentObjectKind = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        KQColumnArray columns;
        // Both arrays start with an entry, which shows how the readers treat earlier contents: a
        // successful read appends behind it, and a failed one empties the array.
        KQColumnItem stale;
        stale.m_columnName = QStringLiteral("stale");
        columns.AddColumn(&stale);
        KQColumnArray orig;
        KQOrigColumn staleRecord;
        staleRecord.columnName = QStringLiteral("stale");
        orig.AddOrigColumn(staleRecord);
        EXPECT_EQ(KQGetColumnProperties(&conn, name, &columns), c.result);
        EXPECT_EQ(KQGetOrigColumns(&conn, name, &orig), c.result);
        QStringList expected = c.names;
        if (c.result == 1) {
            // The earlier entry stays first. For kq8_qualified the expected list is therefore
            // stale, x, y.
            expected.prepend(QStringLiteral("stale"));
            EXPECT_EQ(ColumnNames(columns), expected);
            EXPECT_EQ(OrigNames(orig), expected);
            // Shifted by one to step over the stale entry: type 0 belongs to item 1. A case
            // without types skips this loop.
            for (int i = 0; i < c.types.size(); ++i)
                EXPECT_EQ(columns.GetAt(i + 1)->m_dataType, c.types[i]);
        } else {
            EXPECT_EQ(columns.GetSize(), 0);
            EXPECT_EQ(orig.GetOrigCount(), 0);
        }
    }
    conn.m_currentObjectKind = 0;
    // The definitions live in the settings and not in conn, so they have to be removed explicitly.
    KQDeleteConSetting(section);
}

// Fields pair with the columns of their own names, also after the table lost a column.
TEST_P(CatalogTest, DescriptorFieldsTakeTheirOwnColumns)
{
    Table(QStringLiteral("kq8_d"), QStringLiteral("a INTEGER, b INTEGER, c VARCHAR(10)"));
    KQTableInfo info;
    info.m_connection = &conn;
    info.m_name = QStringLiteral("kq8_d");
    KQColumnArray catalog;
    ASSERT_EQ(KQGetColumnProperties(&conn, info.m_name, &catalog), 1);
    // The descriptor is filled from the catalog, with b switched off. A disabled field must not be
    // returned, which leaves a and c.
    for (const auto& column : catalog) {
        KQTableField field;
        field.name = column->m_columnName;
        field.enabled = column->m_columnName == QLatin1String("b") ? 0 : 1;
        field.ordinal = column->m_ordinal;
        info.AddField(field);
    }
    KQColumnArray before;
    ASSERT_EQ(KQGetTableColumnProperties(&info, &before), 1);
    EXPECT_EQ(ColumnNames(before), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // The descriptor is deliberately not refreshed. Field c still carries the ordinal 3 recorded
    // earlier, although the table now has only two columns, so pairing by stored position would go
    // wrong.
    Run(QStringLiteral("ALTER TABLE kq8_d DROP COLUMN b"));
    KQColumnArray after;
    ASSERT_EQ(KQGetTableColumnProperties(&info, &after), 1);
    ASSERT_EQ(ColumnNames(after), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // Column b was an INTEGER and c is a VARCHAR, so an unchanged type confirms that the item for
    // c was filled from c itself.
    EXPECT_EQ(after.GetAt(1)->m_dataType, before.GetAt(1)->m_dataType);
}

// An index over several columns comes back as one item per column, in key order, with the index
// name repeated. Both settings of the unique filter are tried: the unique pair must appear each
// time, the plain index only when the filter is off.
TEST_P(CatalogTest, Indexes)
{
    Table(QStringLiteral("kq8_i"),
          QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, a INTEGER, b INTEGER, c INTEGER"));
    Run(QStringLiteral("CREATE UNIQUE INDEX kq8_i_ab ON kq8_i (a, b)"));
    Run(QStringLiteral("CREATE INDEX kq8_i_c ON kq8_i (c)"));
    for (int uniqueOnly : {0, 1}) {
        SCOPED_TRACE(uniqueOnly);
        KQIndexArray indexes;
        ASSERT_EQ(KQGetIndexProperties(&conn, QStringLiteral("kq8_i"), &indexes, uniqueOnly), 1);
        QStringList ab;
        QStringList plain;
        for (const auto& index : indexes) {
            // Only the two named indexes are examined. The one behind the primary key is passed
            // over, as its presence and name depend on the driver.
            if (index->m_indexName == QLatin1String("kq8_i_ab")) {
                ab << index->m_columnName;
                EXPECT_EQ(index->m_unique, QStringLiteral("YES"));
                EXPECT_EQ(index->m_sortType, QStringLiteral("ASC"));
            } else if (index->m_indexName == QLatin1String("kq8_i_c")) {
                plain << index->m_columnName;
                EXPECT_EQ(index->m_unique, QStringLiteral("NO"));
            }
        }
        // Items are collected in the order read, so a, b also confirms the column order within the
        // index.
        EXPECT_EQ(ab, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(plain, uniqueOnly ? QStringList() : QStringList{QStringLiteral("c")});
    }
}

// Partial indexes and indexes of expressions are told apart from whole ones (MariaDB has
// neither); a table name with a quote in it is read as it stands.
TEST_P(CatalogTest, ConditionalIndexes)
{
    if (Is("MariaDB")) {
        Table(QStringLiteral("kq8_ci"), QStringLiteral("a INTEGER NOT NULL UNIQUE"));
        // The old entry must be gone afterwards: success with no such index means an empty list,
        // not an untouched one.
        QStringList names{QStringLiteral("stale")};
        EXPECT_EQ(KQGetConditionalIndexNames(&conn, QStringLiteral("kq8_ci"), &names), 1);
        EXPECT_TRUE(names.isEmpty());
        return;
    }
    // The same table name in two forms: with delimiters for the SQL statements, and bare for the
    // reader, which has to cope with the apostrophe when it looks the name up.
    const QString quoted = QStringLiteral("\"kq8_ci's\"");
    const QString raw = QStringLiteral("kq8_ci's");
    for (const QString& t : {QStringLiteral("kq8_ci"), quoted}) {
        Table(t, QStringLiteral("a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, c INTEGER NOT NULL"));
        // Index names may not repeat between tables of one schema, so each table gets its own
        // stem.
        const QString stem = t == quoted ? QStringLiteral("kq8_cq") : QStringLiteral("kq8_ci");
        // Only this index covers every row and uses plain columns, so it alone must be left out.
        // The others add a WHERE condition, mix a column with an expression, and use an expression
        // without being unique, which shows that uniqueness plays no part.
        Run(QStringLiteral("CREATE UNIQUE INDEX %1_whole ON %2 (a, b)").arg(stem, t));
        Run(QStringLiteral("CREATE UNIQUE INDEX %1_part ON %2 (a) WHERE c > 0").arg(stem, t));
        Run(QStringLiteral("CREATE UNIQUE INDEX %1_expr ON %2 (a, lower(b))").arg(stem, t));
        Run(QStringLiteral("CREATE INDEX %1_plainexpr ON %2 ((a + c))").arg(stem, t));
    }
    for (const QString& t : {QStringLiteral("kq8_ci"), raw}) {
        SCOPED_TRACE(t.toStdString());
        const QString stem = t == raw ? QStringLiteral("kq8_cq") : QStringLiteral("kq8_ci");
        QStringList names{QStringLiteral("stale")};
        ASSERT_EQ(KQGetConditionalIndexNames(&conn, t, &names), 1);
        // The reader's order is not part of the test; after sorting, _expr comes before _part and
        // _part before _plainexpr.
        names.sort();
        EXPECT_EQ(names,
                  (QStringList{stem + QStringLiteral("_expr"), stem + QStringLiteral("_part"),
                               stem + QStringLiteral("_plainexpr")}));
    }
    // An unknown table is not an error for this reader: it succeeds with no names.
    QStringList none;
    EXPECT_EQ(KQGetConditionalIndexNames(&conn, QStringLiteral("kq8_no_such_table"), &none), 1);
    EXPECT_TRUE(none.isEmpty());
}

// Names read from the catalog go into the catalog queries as literals of the session's own
// string rules, whatever the session reads a backslash as: a procedure or table named to end
// its literal early runs nothing. Per DBMS and string mode (PostgreSQL's
// standard_conforming_strings, MariaDB's NO_BACKSLASH_ESCAPES, set by the data source's
// post-connection command); what a second connection counts in a victim table tells whether a
// statement ran.
TEST_P(CatalogTest, HostileNamesRunNothing)
{
    struct Mode
    {
        const char* label;
        const char* dbms;
        const char* command; // post-connection command; null for none
        bool backslashes;    // literals double backslashes on that session
    };
    // The last field is what KQDoublesBackslashes() must say once the command has run. PostgreSQL
    // and MariaDB start from opposite defaults, and each is also switched to the other rule, so
    // both rules are met on both servers.
    const Mode modes[] = {
        {"SQLite", "SQLite", nullptr, false},
        {"PgStandardStrings", "PostgreSQL", nullptr, false},
        {"PgStandardStringsOff", "PostgreSQL", "SET standard_conforming_strings = off", true},
        {"MariaDbBackslashEscapes", "MariaDB", nullptr, true},
        {"MariaDbNoBackslashEscapes", "MariaDB",
         "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')", false},
    };
    // The first name shows why the mode matters. With only its quote doubled it becomes
    // 'kq97\'';DELETE and so on. Where backslash escapes, \' is a quote character and the next
    // quote ends the literal, leaving the DELETE as a statement. The last name would swallow the
    // closing quote instead.
    const QStringList names = {
        QStringLiteral("kq97\\';DELETE FROM kq97_victim;--"),
        QStringLiteral("kq97\\'';DELETE FROM kq97_victim;--"),
        QStringLiteral("kq97'); DELETE FROM kq97_victim; --"),
        QStringLiteral("kq97_ends_in\\"),
    };
    Table(QStringLiteral("kq97_victim"), QStringLiteral("a INTEGER"));
    Run(QStringLiteral("INSERT INTO kq97_victim VALUES (1)"));
    Run(QStringLiteral("INSERT INTO kq97_victim VALUES (2)"));
    // Counts on conn while the readers run on session. With two rows inserted, "2" means that
    // nothing was deleted, and "none" means that the count itself gave no row.
    const auto victims = [&] {
        odbc::Cursor cursor(*conn.Database(), QStringLiteral("SELECT COUNT(*) FROM kq97_victim"));
        return cursor.next() ? cursor.text(0).value_or(QString()) : QStringLiteral("none");
    };
    const bool pg = Is("PostgreSQL");
    // Adds the delimiters without doubling any inside the name. That is enough here because none
    // of the four names contains a backtick or a double quote.
    const auto quote = [&](const QString& name) {
        return Is("MariaDB") ? QLatin1Char('`') + name + QLatin1Char('`')
                             : QLatin1Char('"') + name + QLatin1Char('"');
    };
    const QString section = dsn + QStringLiteral("_PostConnectCommand_");
    for (const Mode& m : modes) {
        if (!Is(m.dbms))
            continue;
        SCOPED_TRACE(m.label);
        // Clears the command of the previous mode first, so a mode without a command runs under
        // the server's default.
        KQDeleteConSetting(section);
        if (m.command) {
            ASSERT_TRUE(KQSetConSettingString(section, QStringLiteral("Command1"),
                                              QString::fromUtf8(m.command)));
        }
        // Opened only after the setting is written, because the command takes effect while
        // connecting. The fixture's conn was opened earlier and keeps the default string rules.
        KQConnection session;
        ASSERT_EQ(session.Open(dsn), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
        // Makes sure that the mode is really in force; otherwise the checks below would repeat the
        // default mode under another label.
        ASSERT_EQ(KQDoublesBackslashes(session), m.backslashes);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            // The literal reads back as the name.
            odbc::Cursor echo(*session.Database(),
                              QStringLiteral("SELECT ") + KQSqlStringLiteral(session, name));
            ASSERT_TRUE(echo.next());
            EXPECT_EQ(echo.text(0).value_or(QString()), name);
            if (!Is("SQLite")) {
                // The stored procedure's text, read by the name.
                const QString drop = QStringLiteral("DROP PROCEDURE IF EXISTS ") + quote(name);
                // Creating and dropping go through conn, so session carries only the calls under
                // test.
                conn.ExecDirect(drop);
                Run(pg ? QStringLiteral("CREATE PROCEDURE %1() LANGUAGE SQL AS $$ SELECT 97 $$")
                             .arg(quote(name))
                       : QStringLiteral("CREATE PROCEDURE %1() SELECT 97").arg(quote(name)));
                KQProcedureItem body;
                QString reason;
                EXPECT_EQ(KQGetProcedureProperties(&session, name, &body, &reason), 1)
                    << reason.toStdString();
                EXPECT_TRUE(body.m_body.contains(QLatin1String("97")))
                    << body.m_body.toStdString();
                conn.ExecDirect(drop);
                EXPECT_EQ(victims(), QStringLiteral("2"));
            }
            // Left out for MariaDB, which has no partial or expression indexes to look up.
            if (!Is("MariaDB")) {
                // A table without a primary key but with a unique index: its conditional
                // indexes are looked up by its name.
                Table(quote(name), QStringLiteral("a INTEGER NOT NULL"));
                Run(QStringLiteral("CREATE UNIQUE INDEX kq97_u ON %1 (a)").arg(quote(name)));
                QStringList conditional{QStringLiteral("stale")};
                EXPECT_EQ(KQGetConditionalIndexNames(&session, name, &conditional), 1);
                EXPECT_TRUE(conditional.isEmpty()) << conditional.join(' ').toStdString();
                // A unique index is not a declared primary key, so the list must stay empty even
                // though column a would identify each row.
                QStringList key;
                KQGetDeclaredPrimaryKey(&session, name, &key);
                EXPECT_TRUE(key.isEmpty());
                // Dropped within the round and not left to TearDown(), because the next name
                // creates an index called kq97_u again.
                conn.ExecDirect(QStringLiteral("DROP TABLE ") + quote(name));
                EXPECT_EQ(victims(), QStringLiteral("2"));
            }
        }
        session.Close();
    }
    // Otherwise the command of the last mode would also run for connections opened to this data
    // source later.
    KQDeleteConSetting(section);
}

// Foreign keys are read as one item per column pair, so a key over two columns gives two items
// with the same name. The test checks pairing, order, rules and names, and that the comparison
// options have no influence on them.
TEST_P(CatalogTest, ForeignKeys)
{
    Table(QStringLiteral("kq8_fp"),
          QStringLiteral("x INTEGER NOT NULL, y INTEGER NOT NULL, PRIMARY KEY (x, y)"));
    Table(QStringLiteral("kq8_fq"), QStringLiteral("z INTEGER NOT NULL PRIMARY KEY"));
    Table(QStringLiteral("kq8_fc"),
          QStringLiteral(
              "a INTEGER, b INTEGER, c INTEGER, "
              "CONSTRAINT kq8_fc_ab FOREIGN KEY (a, b) REFERENCES kq8_fp (x, y) ON DELETE CASCADE "
              "ON UPDATE SET NULL, "
              "CONSTRAINT kq8_fc_c FOREIGN KEY (c) REFERENCES kq8_fq (z) ON UPDATE RESTRICT"));

    // The comparison's foreign-key flags play no part in what is read.
    const KQComparisonOptions saved = KQCurrentComparisonOptions();
    for (bool flagsOff : {false, true}) {
        SCOPED_TRACE(flagsOff);
        if (flagsOff) {
            // Starts from a copy of the current options and clears only the foreign-key flags, so
            // the second pass differs from the first in nothing else.
            KQComparisonOptions options = saved;
            KQUnpackForeignKeyMask(0, &options);
            KQSetCurrentComparisonOptions(options);
        }
        KQForeignKeyArray keys;
        ASSERT_EQ(KQGetForeignKeyProperties(&conn, QStringLiteral("kq8_fc"), &keys), 1);
        // Two items for the key over (a, b) and one for the key over c.
        ASSERT_EQ(keys.GetSize(), 3);
        std::map<QString, QStringList> pairs; // key name -> "fk=pk" in order
        for (const auto& key : keys) {
            ASSERT_FALSE(key->m_fkName.isEmpty());
            EXPECT_EQ(key->m_fkTable, QStringLiteral("kq8_fc"));
            // Grouping by name puts the composite key back together: its two items become the list
            // a=x, b=y. The assertion above matters here, as unnamed items would all fall under
            // one entry.
            pairs[key->m_fkName] << key->m_fkColumn + QLatin1Char('=') + key->m_pkColumn;
            if (key->m_pkTable == QLatin1String("kq8_fp")) {
                EXPECT_EQ(key->m_deleteRule, QStringLiteral("Cascade"));
                EXPECT_EQ(key->m_updateRule, QStringLiteral("Set Null"));
            } else {
                EXPECT_EQ(key->m_pkTable, QStringLiteral("kq8_fq"));
                // ON UPDATE RESTRICT is read as itself, never as an empty rule.
                EXPECT_EQ(key->m_updateRule, QStringLiteral("Restrict"));
            }
        }
        ASSERT_EQ(pairs.size(), 2u);
        QStringList composite;
        // Picks the key with two pairs by its size, so this check does not depend on the name the
        // driver reported.
        for (const auto& [name, list] : pairs)
            if (list.size() == 2)
                composite = list;
        EXPECT_EQ(composite, (QStringList{QStringLiteral("a=x"), QStringLiteral("b=y")}));
        // SQLite's catalog keeps no name: the CONSTRAINT clauses of its CREATE text give them.
        EXPECT_EQ(pairs.count(QStringLiteral("kq8_fc_ab")), 1u);
        EXPECT_EQ(pairs.count(QStringLiteral("kq8_fc_c")), 1u);
    }
    // The options outlive the test, so the saved ones are put back for whatever runs next.
    KQSetCurrentComparisonOptions(saved);
}

// Reads back the text of stored procedures: a very long body, a name with an apostrophe, a missing
// procedure, and a DBMS that has none at all. Failures are told apart by the exact error text.
TEST_P(CatalogTest, ProcedureText)
{
    KQProcedureItem item;
    QString error;
    if (Is("SQLite")) {
        EXPECT_EQ(KQGetProcedureProperties(&conn, QStringLiteral("kq8_proc"), &item, &error), 0);
        EXPECT_EQ(error, QStringLiteral(
                             "Error: SQL for getting the store procedure properties is not found"));
        return;
    }
    // Long enough that the text cannot be expected in a single small read; the whole run of 17000
    // characters must be found in the result.
    const QString literal(17000, QLatin1Char('p'));
    struct Case
    {
        QString name;
        QString create;
        QString expectedPart;
    };
    std::vector<Case> cases;
    if (Is("PostgreSQL")) {
        cases = {
            {QStringLiteral("kq8_long"),
             QStringLiteral("CREATE PROCEDURE kq8_long() LANGUAGE SQL AS $$ SELECT '%1' $$")
                 .arg(literal),
             literal},
            {QStringLiteral("kq8_it's"),
             QStringLiteral(
                 "CREATE PROCEDURE \"kq8_it's\"(n INTEGER) LANGUAGE SQL AS $$ SELECT 41 $$"),
             QStringLiteral("SELECT 41")},
        };
    } else {
        // The second case checks the rebuilt parameter list: direction, quoted name, type,
        // character set and collation, followed by the body on a new line. MariaDB states INTEGER
        // as int(11), so the expected text differs from the CREATE statement sent.
        cases = {
            {QStringLiteral("kq8_long"),
             QStringLiteral("CREATE PROCEDURE kq8_long() BEGIN SELECT '%1'; END").arg(literal),
             literal},
            {QStringLiteral("kq8_it's"),
             QStringLiteral("CREATE PROCEDURE `kq8_it's`(IN n INTEGER, OUT m VARCHAR(10) "
                            "CHARACTER SET latin1 COLLATE latin1_bin) BEGIN SELECT 41; END"),
             QStringLiteral("(IN `n` int(11), OUT `m` varchar(10) CHARACTER SET latin1 COLLATE "
                            "latin1_bin)\nBEGIN SELECT 41; END")},
        };
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString drop = (Is("PostgreSQL") ? QStringLiteral("DROP PROCEDURE IF EXISTS \"%1\"")
                                               : QStringLiteral("DROP PROCEDURE IF EXISTS `%1`"))
                                 .arg(c.name);
        conn.ExecDirect(drop);
        Run(c.create);
        drops.push_back(drop);
        // A fresh item and reason for each case, so that text left from the case before cannot
        // satisfy the checks. The reason must stay empty on success.
        KQProcedureItem body;
        QString reason;
        ASSERT_EQ(KQGetProcedureProperties(&conn, c.name, &body, &reason), 1)
            << reason.toStdString();
        EXPECT_TRUE(reason.isEmpty());
        EXPECT_TRUE(body.m_body.contains(c.expectedPart)) << body.m_body.left(300).toStdString();
        // The result has to be a complete CREATE statement and not just the body between BEGIN and
        // END.
        EXPECT_TRUE(body.m_body.contains(QLatin1String("CREATE")))
            << body.m_body.left(300).toStdString();
    }
    EXPECT_EQ(KQGetProcedureProperties(&conn, QStringLiteral("kq8_nope"), &item, &error), 0);
    EXPECT_EQ(error, QStringLiteral("Database Error: Store procedure kq8_nope not found"));
}

// Counts rows with and without a filter, for names that need quoting, and inside an open
// transaction, where counting must not commit or roll back anything.
TEST_P(CatalogTest, RowCounts)
{
    // The second column begins with the letters of WHERE on purpose, to catch a filter check that
    // looks only at the first five characters.
    Table(QStringLiteral("kq8_c"), QStringLiteral("a INTEGER, whereabouts INTEGER"));
    Run(QStringLiteral("INSERT INTO kq8_c (a, whereabouts) VALUES (1, 1)"));
    Run(QStringLiteral("INSERT INTO kq8_c (a, whereabouts) VALUES (2, 0)"));
    Run(QStringLiteral("INSERT INTO kq8_c (a, whereabouts) VALUES (3, 1)"));
    struct Case
    {
        const char* filter;
        std::int64_t count;
    };
    // The rows are (1,1), (2,0) and (3,1). The filter may come with or without the keyword, in
    // either case and with spaces around it: a > 1 finds rows 2 and 3. In whereabouts=1 the first
    // letters belong to the column; cutting them off would leave abouts=1, which names no column.
    const Case cases[] = {{"", 3},           {"a=1", 1},      {"where a=1", 1},
                          {"WHERE(a=1)", 1}, {"  a > 1 ", 2}, {"whereabouts=1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(KQGetTableRecordCount(&conn, QStringLiteral("kq8_c"), QString::fromUtf8(c.filter),
                                        KQTableText::Plain),
                  c.count);
    }
    // A plain name that holds the delimiters is still quoted; a qualified name is taken as it is.
    const QString weird = QStringLiteral("kq16 we\"ird`[2]");
    const QString quoted = KQGetQualifiedName(&conn, weird, 1);
    Table(quoted, QStringLiteral("a INTEGER"));
    Run(QStringLiteral("INSERT INTO %1 (a) VALUES (1)").arg(quoted));
    // The table kind says who quotes: with Plain the counter does it, with Quoted the text is used
    // unchanged. Both calls must reach the same one-row table.
    EXPECT_EQ(KQGetTableRecordCount(&conn, weird, QString(), KQTableText::Plain), 1);
    EXPECT_EQ(KQGetTableRecordCount(&conn, quoted, QString(), KQTableText::Quoted), 1);
    if (!Is("SQLite"))
        return;
    // Counting inside the program's own transaction leaves that transaction open.
    KQComparisonOptions options = KQCurrentComparisonOptions();
    const KQComparisonOptions saved = options;
    // The program's own transactions need both this option and the connection's flag below, set
    // before BeginTrans(). The assertion on m_inTransaction confirms that one was really started.
    options.nTransactionMode = 1;
    KQSetCurrentComparisonOptions(options);
    conn.m_useDbTransaction = 1;
    ASSERT_EQ(conn.BeginTrans(), 1);
    ASSERT_EQ(conn.m_inTransaction, 1);
    Run(QStringLiteral("INSERT INTO kq8_c (a, whereabouts) VALUES (4, 0)"));
    // Four, because the count runs on the same connection and so sees the row that is not yet
    // committed.
    EXPECT_EQ(KQGetTableRecordCount(&conn, QStringLiteral("kq8_c"), QString(), KQTableText::Plain),
              4);
    // The rollback must still find the transaction open. The count of 3 after it proves that the
    // insert was undone, so the count in between had not committed it.
    EXPECT_EQ(conn.RollbackTrans(), 1);
    EXPECT_EQ(KQGetTableRecordCount(&conn, QStringLiteral("kq8_c"), QString(), KQTableText::Plain),
              3);
    KQSetCurrentComparisonOptions(saved);
}

// Each TEST_P above runs once per entry of TestDatabases(), and the entry's name labels the run in
// the test output.
INSTANTIATE_TEST_SUITE_P(Drivers, CatalogTest, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
