// The row condition that the data grid's Delete and the copy of differences share finds the row
// that was shown and no other: rows a view shows alike are never taken for copies of one
// another, values that are equal by value but stored differently are told apart, and
// PostgreSQL types that take no collation are compared without one. The rows a change leaves
// are read through the server's own rendering (::text, CAST(.. AS CHAR), typeof() and hex()).

#include "twosidesdb.h"

#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "sync/restore/applysaved.h"
#include "sync/rows/rowsync.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"

#include "support/recordingboxes.h"
#include "support/testenv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// How the row is changed.
enum class Change
{
    GridDelete, // the data grid's Delete: the grid is both lists
    CopyDelete, // the copy of a row the target has alone
    CopyUpdate  // the copy of a row that differs: its value becomes 'new' (as the case gives it)
};

const char* Name(Change c)
{
    return c == Change::GridDelete   ? "grid delete"
           : c == Change::CopyDelete ? "copy delete"
                                     : "copy update";
}

// Two rows of a keyless table, the second of them shown and changed.
struct TwoRows
{
    const char* name;
    const char* dbms;
    const char* prepare; // run first on both sides ("" none); `drop` undoes it
    const char* drop;
    const char* type;     // the column's type
    const char* kept;     // stored first, as a literal
    const char* chosen;   // stored second: the row shown and changed
    const char* newValue; // an update's value, as text, and as a literal
    const char* newLiteral;
    bool keyed = false; // the column is the table's primary key, and the comparison's
};

// Values that the column's "=" takes as equal while they are stored differently (a numeric's
// 1.5 and 1.50, an interval's '1 day' and '24:00:00', jsonb's 1 and 1.0), and exact numbers of
// the other DBMSs beyond a double.
const TwoRows kValuesEqualByValue[] = {
    {"PgNumeric", "PostgreSQL", "", "", "NUMERIC", "1.5", "1.50", "2", "2"},
    {"PgNumericOtherOrder", "PostgreSQL", "", "", "NUMERIC", "1.50", "1.5", "2", "2"},
    {"PgNumericWithScale", "PostgreSQL", "", "", "NUMERIC(12,4)", "1.5", "7", "2", "2"},
    {"PgNumericDomain", "PostgreSQL", "CREATE DOMAIN kq75_amount AS NUMERIC",
     "DROP DOMAIN kq75_amount", "kq75_amount", "2.5", "2.500", "3", "3"},
    {"PgNumericArray", "PostgreSQL", "", "", "NUMERIC[]", "'{1.5,2}'", "'{1.50,2}'", "{3}",
     "'{3}'"},
    {"PgNumericRange", "PostgreSQL", "", "", "NUMRANGE", "'[1.5,2)'", "'[1.50,2)'", "[3,4)",
     "'[3,4)'"},
    {"PgInterval", "PostgreSQL", "", "", "INTERVAL", "'1 day'", "'24:00:00'", "2 days", "'2 days'"},
    {"PgJsonbNumber", "PostgreSQL", "", "", "JSONB", "'{\"a\": 1}'", "'{\"a\": 1.0}'", "{\"a\": 2}",
     "'{\"a\": 2}'"},
    {"MariaDbDecimalDigits", "MariaDB", "", "", "DECIMAL(30,20)", "0.10000000000000000001",
     "0.10000000000000000002", "2", "2"},
    {"MariaDbBigintBeyondDouble", "MariaDB", "", "", "BIGINT", "9007199254740992",
     "9007199254740993", "2", "2"},
    {"SqliteDecimal", "SQLite", "", "", "DECIMAL(10,2)", "'1.5'", "'1.51'", "2", "2"},
};

// PostgreSQL types that take no collation, reported as texts (uuid as a GUID), and collatable
// ones beside them; keys whose own order is not the order of their texts.
const TwoRows kPgTypesWithoutCollation[] = {
    {"UuidKey", "PostgreSQL", "", "", "UUID", "'00000000-0000-0000-0000-000000000001'",
     "'00000000-0000-0000-0000-000000000002'", "00000000-0000-0000-0000-000000000003",
     "'00000000-0000-0000-0000-000000000003'", true},
    {"Uuid", "PostgreSQL", "", "", "UUID", "'00000000-0000-0000-0000-000000000001'",
     "'00000000-0000-0000-0000-000000000002'", "00000000-0000-0000-0000-000000000003",
     "'00000000-0000-0000-0000-000000000003'"},
    {"Jsonb", "PostgreSQL", "", "", "JSONB", "'{\"a\": \"x\"}'", "'[1, \"y\"]'", "{\"b\": 2}",
     "'{\"b\": 2}'"},
    // Keys whose own order is not the order of their texts: the comparison reads them in
    // the order of their texts.
    {"JsonbKey", "PostgreSQL", "", "", "JSONB", "'10'", "'9'", "8", "'8'", true},
    {"Enum", "PostgreSQL", "CREATE TYPE kq75_mood AS ENUM ('sad', 'glad', 'calm')",
     "DROP TYPE kq75_mood", "kq75_mood", "'calm'", "'glad'", "sad", "'sad'"},
    {"EnumKey", "PostgreSQL", "CREATE TYPE kq75_mood AS ENUM ('sad', 'glad', 'calm')",
     "DROP TYPE kq75_mood", "kq75_mood", "'calm'", "'glad'", "sad", "'sad'", true},
    {"Inet", "PostgreSQL", "", "", "INET", "'10.0.0.1'", "'10.0.0.2/24'", "10.0.0.3", "'10.0.0.3'"},
    {"InetKey", "PostgreSQL", "", "", "INET", "'10.0.0.10'", "'10.0.0.9'", "10.0.0.3", "'10.0.0.3'",
     true},
    {"CitextKey", "PostgreSQL", "CREATE EXTENSION IF NOT EXISTS citext", "", "CITEXT", "'B'", "'a'",
     "c", "'c'", true},
    {"Cidr", "PostgreSQL", "", "", "CIDR", "'10.0.0.0/24'", "'10.0.1.0/24'", "10.0.2.0/24",
     "'10.0.2.0/24'"},
    {"Macaddr", "PostgreSQL", "", "", "MACADDR", "'08:00:2b:01:02:03'", "'08:00:2b:01:02:04'",
     "08:00:2b:01:02:05", "'08:00:2b:01:02:05'"},
    {"Bit", "PostgreSQL", "", "", "BIT(3)", "B'101'", "B'110'", "011", "B'011'"},
    {"Varbit", "PostgreSQL", "", "", "VARBIT", "B'1'", "B'10'", "111", "B'111'"},
    {"Interval", "PostgreSQL", "", "", "INTERVAL", "'1 day'", "'2 days 03:00:00'", "3 days",
     "'3 days'"},
    {"IntegerArray", "PostgreSQL", "", "", "INTEGER[]", "'{1,2}'", "'{1,3}'", "{4}", "'{4}'"},
    {"OneByteChar", "PostgreSQL", "", "", "\"char\"", "'a'", "'b'", "c", "'c'"},
    {"Tsvector", "PostgreSQL", "", "", "TSVECTOR", "'a b'", "'c'", "d", "'d'"},
    {"VarcharDomain", "PostgreSQL", "CREATE DOMAIN kq75_word AS VARCHAR(20)",
     "DROP DOMAIN kq75_word", "kq75_word", "'a'", "'b'", "c", "'c'"},
    {"InetDomain", "PostgreSQL", "CREATE DOMAIN kq75_host AS INET", "DROP DOMAIN kq75_host",
     "kq75_host", "'10.0.0.1'", "'10.0.0.2'", "10.0.0.3", "'10.0.0.3'"},
    {"TextArray", "PostgreSQL", "", "", "TEXT[]", "'{a,b}'", "'{a,B}'", "{c}", "'{c}'"},
};

class RowConditionDb : public TwoSidesDb
{
protected:
    void TearDown() override
    {
        for (const QString& v : views)
            ExecQuiet(*right.Database(), QStringLiteral("DROP VIEW ") + v);
        TwoSidesDb::TearDown();
    }

    QString Query(const QString& sql) { return TwoSidesDb::Query(right, sql); }

    // The column's values on the right as the server renders them, sorted, joined by " | ".
    QString Rendered(const QString& table, const QString& column)
    {
        if (Is("PostgreSQL"))
            return Query(QStringLiteral("SELECT string_agg(%1::text, ' | ' ORDER BY %1::text) "
                                        "FROM %2")
                             .arg(column, table));
        if (Is("MariaDB"))
            return Query(QStringLiteral("SELECT GROUP_CONCAT(CAST(%1 AS CHAR) ORDER BY CAST(%1 "
                                        "AS CHAR) SEPARATOR ' | ') FROM %2")
                             .arg(column, table));
        return Query(QStringLiteral("SELECT group_concat(r, ' | ') FROM (SELECT typeof(%1) || "
                                    "' ' || hex(%1) AS r FROM %2 ORDER BY 1)")
                         .arg(column, table));
    }

    // The right table's rows as the data comparison reads them (the left one is empty): the
    // texts of the column `column`, in the order read.
    QStringList ReadByComparison(const QString& table, const QStringList& fields,
                                 const QString& key, const QString& column)
    {
        Compare(table, fields, key);
        QStringList texts;
        if (!result.right)
            return texts;
        const int at = static_cast<int>(fields.indexOf(column));
        for (int r = 0; r < result.right->store.GetRowCount(); ++r)
            if (result.right->store.GetRow(r)->GetData() == KQ_MARK_THIS_SIDE_ONLY)
                texts << result.right->store.GetRow(r)->GetCell(at);
        return texts;
    }

    // Changes the one row shown as `cells` (in `fields`) in the right table of the kind; the
    // comparison's key, when given, makes the condition its key form. The copy's status is
    // its result; the grid's is the builder's, then the statement's.
    struct Outcome
    {
        bool done = false;
        QString error;
    };
    Outcome Run(Change change, const QString& table, int kind, const QStringList& fields,
                const QStringList& cells, const QStringList& newCells, const QStringList& keys = {})
    {
        target = KQTableInfo();
        DescribeTable(target, &right, table, fields, QString(), kind);
        source = KQTableInfo();
        DescribeTable(source, &left, table, fields, QString(), kind);
        KQGridData from, to;
        for (const QString& f : fields) {
            from.InsertColumn(-1, f);
            to.InsertColumn(-1, f);
        }
        to.ownerColumnNames = keys;
        from.ownerColumnNames = keys;
        const QStringList blank(fields.size(), QString());
        const QStringList& sourceCells = change == Change::CopyUpdate ? newCells : blank;
        from.store.AddRow(&sourceCells, 0, change == Change::CopyUpdate ? 111 : 333, 0);
        to.store.AddRow(&cells, 0,
                        change == Change::CopyUpdate ? KQ_MARK_DIFFERENT : KQ_MARK_THIS_SIDE_ONLY,
                        0);
        Outcome out;
        if (change == Change::GridDelete) {
            KQRowChangeArgs args;
            args.target = &target;
            args.sourceList = &to;
            args.targetList = &to;
            args.row = 0;
            const KQRowStatement st = KQDeleteDataRow(args);
            if (st.status != KQRowChangeStatus::Ready) {
                out.error = st.errorText + QLatin1Char(' ') + st.errorDetails;
                return out;
            }
            std::int64_t changed = -1;
            out.done = right.ExecBound(st.sql, st.bind, &changed, &out.error) == 1 && changed == 1;
            return out;
        }
        KQCopyRowsJob job;
        job.left = &source;
        job.right = &target;
        job.leftList = &from;
        job.rightList = &to;
        job.rows = {0};
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        out.done = r.result == 1 && r.done.size() == 1;
        out.error = r.errorText + QLatin1Char(' ') + r.statement;
        return out;
    }

    // Changes the second of two rows of a keyless table in every way, found by what the
    // comparison read: only that row changes, unasked, and the rows left are the first one and
    // (after an update) the new value, as the server renders them.
    // Drops the case's table and what its `prepare` made, on both sides.
    void DropCase(const TwoRows& c, const QString& t)
    {
        for (KQConnection* side : {&left, &right}) {
            ExecQuiet(*side->Database(), U("DROP TABLE ") + t);
            if (*c.drop)
                ExecQuiet(*side->Database(), U(c.drop));
        }
    }
    // Runs the case's `prepare` on both sides, afresh.
    void PrepareCase(const TwoRows& c, const QString& t)
    {
        if (!*c.prepare)
            return;
        DropCase(c, t);
        for (KQConnection* side : {&left, &right})
            Exec(*side->Database(), U(c.prepare));
    }
    static QString ColumnOf(const TwoRows& c)
    {
        return U("v ") + U(c.type) + (c.keyed ? U(" PRIMARY KEY") : QString());
    }

    void ChangeSecondOfTwo(const TwoRows& c)
    {
        SCOPED_TRACE(c.name);
        const QString t = U("kq75_two");
        const QString column = ColumnOf(c);
        const QStringList keys = c.keyed ? QStringList{U("v")} : QStringList();
        PrepareCase(c, t);
        // What is left afterwards, as the server renders it.
        Make(right, t, column, {U(c.kept)});
        const QString afterDelete = Rendered(t, U("v"));
        Exec(*right.Database(), U("INSERT INTO %1 VALUES (%2)").arg(t, U(c.newLiteral)));
        const QString afterUpdate = Rendered(t, U("v"));
        Make(left, t, column, {});
        Make(right, t, column, {U(c.kept), U(c.chosen)});
        // The comparison tells the two apart, in the order stored (or in key order).
        const QStringList read = ReadByComparison(t, {U("v")}, keys.value(0), U("v"));
        ASSERT_EQ(read.size(), 2);
        ASSERT_NE(read.at(0), read.at(1));
        for (const Change change : {Change::GridDelete, Change::CopyDelete, Change::CopyUpdate}) {
            SCOPED_TRACE(Name(change));
            Exec(*right.Database(), U("DELETE FROM ") + t);
            for (const char* value : {c.kept, c.chosen})
                Exec(*right.Database(), U("INSERT INTO %1 VALUES (%2)").arg(t, U(value)));
            boxes.texts.clear();
            const Outcome o =
                Run(change, t, KQ_OBJ_TABLE, {U("v")}, {read.at(1)}, {U(c.newValue)}, keys);
            EXPECT_TRUE(o.done) << o.error.toStdString();
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
            EXPECT_EQ(Rendered(t, U("v")),
                      change == Change::CopyUpdate ? afterUpdate : afterDelete);
        }
        if (*c.prepare)
            DropCase(c, t);
    }

    // Synchronizes the right table t (its column v, ordered by it: a table without a key is
    // matched by the order fields chosen) from the left one, every action on, and applies the
    // records: the apply's result (-1 when no records were made), with the differences found,
    // the apply's error and its failed statement.
    int Synchronize(const QString& t, int* differences, QString* error, QString* sql)
    {
        KQTableInfo from, to;
        DescribeTable(from, &left, t, {U("v")}, U("v"));
        DescribeTable(to, &right, t, {U("v")}, U("v"));
        QTemporaryDir dir(ProcessTempDir() + U("/rowcond-XXXXXX"));
        KQCompareStop stop;
        KQSyncOptions o;
        o.direction = 2;
        o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
        o.errorMode = 2;
        o.scriptPath = dir.filePath(U("sync.bsq"));
        o.leftTable = &from;
        o.rightTable = &to;
        o.stopFlag = &stop;
        if (KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0) != 1) {
            ADD_FAILURE() << o.errorText.toStdString();
            return -1;
        }
        *differences = o.differencesFound;
        return KQApplySavedSql(&to, o.scriptPath, 0, error, sql, nullptr);
    }

    // The synchronization of the right table from a left one that holds the first row and the
    // new value: its records find the second row by the same terms (deleted) and add the new
    // one; applied with the one-row check of every record, the right table holds the rows of
    // the left one, as the server renders them.
    void SynchronizeSecondOfTwo(const TwoRows& c)
    {
        SCOPED_TRACE(c.name);
        const QString t = U("kq75_sync");
        const QString column = ColumnOf(c);
        PrepareCase(c, t);
        Make(left, t, column, {U(c.kept), U(c.newLiteral)});
        Make(right, t, column, {U(c.kept), U(c.newLiteral)});
        const QString expected = Rendered(t, U("v"));
        Make(right, t, column, {U(c.kept), U(c.chosen)});
        QString error, sql;
        int differences = 0;
        EXPECT_EQ(Synchronize(t, &differences, &error, &sql), 1)
            << error.toStdString() << " in " << sql.toStdString();
        EXPECT_EQ(differences, 2);
        EXPECT_EQ(Rendered(t, U("v")), expected);
        if (*c.prepare)
            DropCase(c, t);
    }

    RecordingBoxes boxes; // a question answered OK is not a Yes
    KQTableInfo source, target;
    QStringList views;
};

// A view may show two rows alike that are different rows of its table (the names of two
// people called Ann): the grid's Delete refuses them as several rows, the copy asks about
// them, and neither ever picks one. In a table, rows alike in every column are copies, and one
// of them goes without a question.
TEST_P(RowConditionDb, RowsAViewShowsAlikeAreNoCopies)
{
    const QString people = U("kq75_people");
    const QString names = U("kq75_names");
    Make(right, people, U("id INTEGER, name VARCHAR(20)"), {"1, 'Ann'", "2, 'Ann'", "3, 'Bob'"});
    ExecQuiet(*right.Database(), U("DROP VIEW ") + names);
    Exec(*right.Database(), U("CREATE VIEW %1 AS SELECT name FROM %2").arg(names, people));
    views << names;
    const QString many = U("You have chosen to delete 1 row, but many rows will be affected.");
    // The question names the rows, as the program reads them.
    const QString ask = U("2 rows will be changed. Continue?\r\n\r\nname = 'Ann'\r\nname = 'Ann'");
    const struct
    {
        Change change;
        int kind;
        bool done;
        const char* said; // the box shown ("" none)
        const char* ids;  // the people left
    } cases[] = {
        {Change::GridDelete, KQ_OBJ_VIEW, false, "many", "1,2,3"},
        {Change::CopyDelete, KQ_OBJ_VIEW, false, "ask", "1,2,3"},
        {Change::CopyUpdate, KQ_OBJ_VIEW, false, "ask", "1,2,3"},
        // The same rows in a table are copies: one of them goes, unasked.
        {Change::GridDelete, KQ_OBJ_TABLE, true, "", "3"},
        {Change::CopyDelete, KQ_OBJ_TABLE, true, "", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.change)) +
                     (c.kind == KQ_OBJ_VIEW ? " in a view" : " in a table"));
        boxes.texts.clear();
        QString shown = names;
        if (c.kind == KQ_OBJ_TABLE) {
            shown = U("kq75_nametable");
            Make(right, shown, U("name VARCHAR(20)"), {"'Ann'", "'Ann'", "'Bob'"});
        }
        Exec(*right.Database(), U("DELETE FROM %1").arg(people));
        Exec(*right.Database(),
             U("INSERT INTO %1 VALUES (1, 'Ann'), (2, 'Ann'), (3, 'Bob')").arg(people));
        const Outcome o = Run(c.change, shown, c.kind, {U("name")}, {U("Ann")}, {U("Anna")});
        EXPECT_EQ(o.done, c.done) << o.error.toStdString();
        const QString said = QString::fromUtf8(c.said);
        EXPECT_EQ(boxes.texts, said.isEmpty()      ? QStringList()
                               : said == U("many") ? QStringList{many}
                                                   : QStringList{ask})
            << boxes.texts.join('\n').toStdString();
        if (c.kind == KQ_OBJ_VIEW) {
            EXPECT_EQ(Query(Is("PostgreSQL")
                                ? U("SELECT string_agg(id::text, ',' ORDER BY id) FROM ") + people
                            : Is("MariaDB")
                                ? U("SELECT GROUP_CONCAT(id ORDER BY id) FROM ") + people
                                : U("SELECT group_concat(id) FROM (SELECT id FROM %1 ORDER BY id)")
                                      .arg(people)),
                      QString::fromUtf8(c.ids));
        } else {
            EXPECT_EQ(Query(U("SELECT COUNT(*) FROM %1 WHERE name = 'Ann'").arg(shown)), U("1"));
        }
    }
}

// Values that the column's "=" takes as equal while they are stored differently (a numeric's
// 1.5 and 1.50, an interval's '1 day' and '24:00:00', jsonb's 1 and 1.0): the row shown is the
// one changed, found by what the comparison read, never taken for a copy of the other. Exact
// numbers of the other DBMSs stay exact.
TEST_P(RowConditionDb, ValuesEqualOnlyByValueAreToldApart)
{
    for (const TwoRows& c : kValuesEqualByValue)
        if (Is(c.dbms))
            ChangeSecondOfTwo(c);
}

// Rows that a condition finds alike while stored differently: a PostgreSQL numeric 7 found by
// its value finds 7.00 too (a value without a fraction is compared as a number), and a SQLite
// column without a declared type keeps the number 1.5 and the text '1.5' apart, which both read
// as 1.5. Such rows are copies only where the server holds them alike (a numeric column of a
// declared scale, two numbers); otherwise the grid refuses them as several rows and the copy asks.
// A number in a SQLite column without a type is found by its text.
TEST_P(RowConditionDb, RowsReadAlikeAreCopiesOnlyWhenStoredAlike)
{
    const QString many = U("You have chosen to delete 1 row, but many rows will be affected.");
    const struct
    {
        const char* dbms;
        const char* type;
        const char* rows; // two, as literals
        const char* shown;
        Change change;
        bool done;
        const char* said;
        const char* left; // the rows left, as the server renders them
    } cases[] = {
        {"PostgreSQL", "NUMERIC", "7|7.00", "7", Change::GridDelete, false, "many", "7 | 7.00"},
        {"PostgreSQL", "NUMERIC", "7|7.00", "7", Change::CopyDelete, false, "ask", "7 | 7.00"},
        {"PostgreSQL", "NUMERIC", "7|7.00", "7", Change::CopyUpdate, false, "ask", "7 | 7.00"},
        {"PostgreSQL", "NUMERIC(12,2)", "7|7.00", "7", Change::GridDelete, true, "", "7.00"},
        {"PostgreSQL", "NUMERIC(12,2)", "7|7.00", "7", Change::CopyDelete, true, "", "7.00"},
        {"PostgreSQL", "NUMERIC(12,2)", "7|7.00", "7", Change::CopyUpdate, true, "", "7.00 | 8.00"},
        {"SQLite", "", "'1.5'|1.5", "1.5", Change::GridDelete, false, "many",
         "real 312E35 | text 312E35"},
        {"SQLite", "", "'1.5'|1.5", "1.5", Change::CopyDelete, false, "ask",
         "real 312E35 | text 312E35"},
        {"SQLite", "", "1.5|1.5", "1.5", Change::GridDelete, true, "", "real 312E35"},
        {"SQLite", "", "1.5|1.5", "1.5", Change::CopyDelete, true, "", "real 312E35"},
        {"SQLite", "", "1|'x'", "1", Change::GridDelete, true, "", "text 78"},
        {"SQLite", "", "1|'x'", "1", Change::CopyDelete, true, "", "text 78"},
    };
    const QString t = U("kq75_alike");
    for (const auto& c : cases) {
        if (!Is(c.dbms))
            continue;
        SCOPED_TRACE(std::string(c.type) + " " + c.rows + ", " + Name(c.change));
        Make(right, t, U("v %1").arg(U(c.type)), U(c.rows).split(QLatin1Char('|')));
        boxes.texts.clear();
        const Outcome o = Run(c.change, t, KQ_OBJ_TABLE, {U("v")}, {U(c.shown)}, {U("8")});
        EXPECT_EQ(o.done, c.done) << o.error.toStdString();
        const QString said = U(c.said);
        // The question names the rows as the program reads them: alike (a column without a
        // type holds texts here).
        // A PostgreSQL numeric reads with its scale: the rows are named as they are stored.
        const QString row = U("v = ") + (Is("SQLite") ? U("'%1'").arg(U(c.shown)) : U(c.shown));
        const QString second = Is("PostgreSQL") ? U("v = ") + U(c.rows).section(u'|', 1) : row;
        const QString ask =
            U("2 rows will be changed. Continue?\r\n\r\n") + row + U("\r\n") + second;
        EXPECT_EQ(boxes.texts, said.isEmpty()      ? QStringList()
                               : said == U("many") ? QStringList{many}
                                                   : QStringList{ask});
        EXPECT_EQ(Rendered(t, U("v")), U(c.left));
    }
}

// PostgreSQL types that take no collation, reported as texts (uuid as a GUID): compared with a
// plain "=" (or by value and text where "=" is by value), never with COLLATE, which the server
// refuses; a key of such a type finds its row too. The collatable ones keep theirs.
TEST_P(RowConditionDb, PgTypesWithoutCollationAreFound)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "collations that a type refuses are PostgreSQL's";
    for (const TwoRows& c : kPgTypesWithoutCollation)
        if (Is(c.dbms))
            ChangeSecondOfTwo(c);
}

// The synchronization builds its records from the same terms: a value stored otherwise than
// its equal, and a value of a type that takes no collation, is found by its record, which
// changes exactly that row.
TEST_P(RowConditionDb, SynchronizationFindsTheRowCompared)
{
    for (const TwoRows& c : kValuesEqualByValue)
        if (Is(c.dbms))
            SynchronizeSecondOfTwo(c);
    for (const TwoRows& c : kPgTypesWithoutCollation)
        if (Is(c.dbms))
            SynchronizeSecondOfTwo(c);
}

// Rows that compare alike while the server holds them differently (a PostgreSQL numeric without
// a scale, a SQLite column without a type), the target holding one more of them. A numeric's
// record finds the row by the text it holds (7.00), and a SQLite table's rows are
// matched by their rowid, whose record finds the one row.
TEST_P(RowConditionDb, SynchronizationOfRowsReadAlike)
{
    const struct
    {
        const char* dbms;
        const char* type;
        const char* leftRows;
        const char* rightRows;
        const char* before; // the right rows as the server renders them
        int applied;
        const char* error; // a part of the apply's error ("" none)
        const char* after;
    } cases[] = {
        // A PostgreSQL numeric reads with its scale: the record finds the one row by its text.
        {"PostgreSQL", "NUMERIC", "7", "7|7.00", "7 | 7.00", 1, "", "7"},
        {"SQLite", "", "1.5", "1.5|'1.5'", "real 312E35 | text 312E35", 1, "", "real 312E35"},
    };
    const QString t = U("kq75_sync_alike");
    for (const auto& c : cases) {
        if (!Is(c.dbms))
            continue;
        SCOPED_TRACE(c.rightRows);
        const QString column = U("v %1").arg(U(c.type));
        Make(left, t, column, U(c.leftRows).split(QLatin1Char('|')));
        Make(right, t, column, U(c.rightRows).split(QLatin1Char('|')));
        ASSERT_EQ(Rendered(t, U("v")), U(c.before));
        QString error, sql;
        int differences = 0;
        EXPECT_EQ(Synchronize(t, &differences, &error, &sql), c.applied) << error.toStdString();
        EXPECT_EQ(differences, 1);
        EXPECT_TRUE(error.contains(U(c.error))) << error.toStdString();
        EXPECT_EQ(Rendered(t, U("v")), U(c.after));
    }
}

// A copy of differences finds its row by the key and by the values it changes as they were read:
// a value another session changed since is not overwritten (nor a row deleted that another
// session changed), while a change of another column does not stop the copy. The grid's Delete
// likewise deletes the row only as it was read.
TEST_P(RowConditionDb, AChangeMadeMeanwhileIsNotOverwritten)
{
    const QString t = U("kq75_meanwhile");
    const struct
    {
        Change change;
        const char* other; // the other session's statement after the read
        bool done;
        const char* left; // the right rows afterwards, "id v w"
    } cases[] = {
        {Change::CopyUpdate, "UPDATE %1 SET v = 'theirs'", false, "1 theirs x"},
        {Change::CopyUpdate, "UPDATE %1 SET w = 'y'", true, "1 new y"},
        {Change::CopyDelete, "UPDATE %1 SET w = 'y'", false, "1 old y"},
        {Change::GridDelete, "UPDATE %1 SET w = 'y'", false, "1 old y"},
        {Change::GridDelete, "UPDATE %1 SET id = id", true, "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.change)) + ", " + c.other);
        Make(right, t, U("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), w VARCHAR(20)"),
             {U("1, 'old', 'x'")});
        Make(left, t, U("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), w VARCHAR(20)"), {});
        Exec(*right.Database(), U(c.other).arg(t));
        boxes.texts.clear();
        const Outcome o = Run(c.change, t, KQ_OBJ_TABLE, {U("id"), U("v"), U("w")},
                              {U("1"), U("old"), U("x")}, {U("1"), U("new"), U("x")}, {U("id")});
        EXPECT_EQ(o.done, c.done) << o.error.toStdString();
        if (!c.done) {
            EXPECT_TRUE(o.error.contains(U("Can not find row"))) << o.error.toStdString();
        }
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
        const QString rows =
            Is("PostgreSQL") ? U("SELECT string_agg(id || ' ' || v || ' ' || w, ',') FROM %1")
            : Is("MariaDB")  ? U("SELECT GROUP_CONCAT(CONCAT_WS(' ', id, v, w)) FROM %1")
                             : U("SELECT group_concat(id || ' ' || v || ' ' || w) FROM %1");
        EXPECT_EQ(Query(rows.arg(t)), U(c.left));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowConditionDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
