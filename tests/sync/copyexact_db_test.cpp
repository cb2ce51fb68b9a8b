// The copy of data rows changes exactly the rows the comparison showed, and writes exactly the
// values it read: row conditions that compare byte for byte whatever the column's collation,
// one row of exact copies, columns without equality left out, BIT and date-time values bound
// as their DBMS takes them, and SQLite texts that are no UTF-8 kept as bytes. What a copy wrote
// is checked through the server's own rendering (HEX(), hex(), encode(..., 'hex'), ::text).

#include "twosidesdb.h"

#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/rows/rowsync.h"
#include "support/scriptbody.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

class RecordedBoxes : public KQMessageBoxService
{
public:
    RecordedBoxes() { m_previous = KQSetMessageBoxService(this); }
    ~RecordedBoxes() override { KQSetMessageBoxService(m_previous); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;
    int Show(QObject*, const QString&, const QString& text, unsigned, unsigned) override
    {
        texts << text;
        return kq::IDYES; // a Yes to any question shows what it would have changed
    }
    QStringList texts;

private:
    KQMessageBoxService* m_previous = nullptr;
};

// Lists built by hand over a table without a key: row 0 of both lists.
struct HandLists
{
    KQGridData source, target;
    explicit HandLists(const QStringList& names)
    {
        for (const QString& n : names) {
            source.InsertColumn(-1, n);
            target.InsertColumn(-1, n);
        }
    }
    void Pair(const QStringList& from, const QStringList& to, KQRowMark s, KQRowMark t)
    {
        source.store.AddRow(&from, source.store.GetRowCount(), s, 0);
        target.store.AddRow(&to, target.store.GetRowCount(), t, 0);
    }
};

class CopyExactDb : public TwoSidesDb
{
protected:
    // The column's values in the server's own hexadecimal, sorted, joined by ",".
    QString Hexes(KQConnection& c, const QString& table, const QString& column)
    {
        QString hex;
        if (Is("PostgreSQL"))
            hex = QStringLiteral("upper(encode(convert_to(%1, 'UTF8'), 'hex'))").arg(column);
        else
            hex = QStringLiteral("HEX(%1)").arg(column);
        if (Is("MariaDB"))
            return Query(c, QStringLiteral("SELECT GROUP_CONCAT(%1 ORDER BY %1) FROM %2")
                                .arg(hex, table));
        if (Is("PostgreSQL"))
            return Query(c, QStringLiteral("SELECT string_agg(%1, ',' ORDER BY %1) FROM %2")
                                .arg(hex, table));
        return Query(c, QStringLiteral("SELECT group_concat(h) FROM (SELECT %1 AS h FROM %2 "
                                       "ORDER BY 1)")
                            .arg(hex, table));
    }

    KQCopyRowsResult Copy(HandLists& lists, const QString& table, const QStringList& fields,
                          KQScriptSink* script = nullptr)
    {
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, table, fields, QString());
        DescribeTable(rt, &right, table, fields, QString());
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = &lists.source;
        job.rightList = &lists.target;
        job.rows = {0};
        job.script = script;
        return KQCopyMarkedRows(job);
    }

    // Copies every marked left row to the right.
    KQCopyRowsResult CopyAllToRight()
    {
        std::vector<int> rows;
        for (int r = 0; r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(r);
            }
        }
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.rows = rows;
        marked = static_cast<int>(rows.size());
        return KQCopyMarkedRows(job);
    }

    RecordedBoxes boxes;
    int marked = 0;
};

// A row condition compares as the comparison did, byte for byte: on a column whose collation
// folds case or trailing blanks, the row the user chose is the only one changed or deleted, and
// nobody is asked about two rows.
TEST_P(CopyExactDb, ConditionComparesBytes)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* column; // the column's declaration
        const char* kept;   // the row that stays, as a literal
        const char* chosen; // the row the copy deletes or updates
        const char* keptHex;
        const char* chosenHex;
    };
    const Case cases[] = {
        {"MariaDbCase", "MariaDB", "v VARCHAR(10)", "'abc'", "'ABC'", "616263", "414243"},
        {"MariaDbPadSpace", "MariaDB", "v VARCHAR(10)", "'abc'", "'abc '", "616263", "61626320"},
        {"MariaDbCharCase", "MariaDB", "v CHAR(10) COLLATE utf8mb4_unicode_ci", "'abc'", "'ABC'",
         "616263", "414243"},
        {"SqliteNocase", "SQLite", "v VARCHAR(10) COLLATE NOCASE", "'abc'", "'ABC'", "616263",
         "414243"},
        {"SqliteRtrim", "SQLite", "v VARCHAR(10) COLLATE RTRIM", "'abc'", "'abc '", "616263",
         "61626320"},
        {"PgNondeterministic", "PostgreSQL", "v VARCHAR(10) COLLATE kq_ci", "'abc'", "'ABC'",
         "616263", "414243"},
        {"PgCitext", "PostgreSQL", "v CITEXT", "'abc'", "'ABC'", "616263", "414243"},
    };
    if (Is("PostgreSQL")) {
        Exec(*right.Database(), QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
        ExecQuiet(*right.Database(),
                  QStringLiteral("CREATE COLLATION IF NOT EXISTS kq_ci (provider = icu, "
                                 "locale = 'und-u-ks-level2', deterministic = false)"));
    }
    const QString t = QStringLiteral("kq37_exact");
    for (const Case& c : cases) {
        if (!Is(c.dbms))
            continue;
        SCOPED_TRACE(c.name);
        for (const bool update : {false, true}) {
            SCOPED_TRACE(update ? "update" : "delete");
            Make(right, t, QString::fromUtf8(c.column),
                 {QString::fromUtf8(c.kept), QString::fromUtf8(c.chosen)});
            // The collation does fold the two: a plain condition would match both.
            ASSERT_EQ(Query(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = %2")
                                       .arg(t, QString::fromUtf8(c.kept))),
                      QStringLiteral("2"));
            HandLists lists({QStringLiteral("v")});
            const QString chosen = QString::fromUtf8(c.chosen).mid(1).chopped(1);
            if (update)
                lists.Pair({QStringLiteral("new")}, {chosen}, 111, KQ_MARK_DIFFERENT);
            else
                lists.Pair({QString()}, {chosen}, 333, KQ_MARK_THIS_SIDE_ONLY);
            boxes.texts.clear();
            const KQCopyRowsResult r = Copy(lists, t, {QStringLiteral("v")});
            EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << r.statement.toStdString();
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
            const QString expected =
                update ? QStringList{QString::fromUtf8(c.keptHex), QStringLiteral("6E6577")}
                             .join(QLatin1Char(','))
                       : QString::fromUtf8(c.keptHex);
            QStringList sorted = expected.split(QLatin1Char(','));
            sorted.sort();
            EXPECT_EQ(Hexes(right, t, QStringLiteral("v")), sorted.join(QLatin1Char(',')));
        }
    }
}

// The data comparison of a keyless MariaDB table pairs 'abc' and shows 'ABC' and 'abc ' on the
// right only: the copy deletes those two, never the shared row.
TEST_P(CopyExactDb, KeylessCopyKeepsTheSharedRow)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "the default collations that fold case are MariaDB's";
    const QString t = QStringLiteral("kq37_shared");
    Make(left, t, QStringLiteral("v VARCHAR(10)"), {"'abc'"});
    Make(right, t, QStringLiteral("v VARCHAR(10)"), {"'abc'", "'ABC'", "'abc '"});
    Compare(t, {QStringLiteral("v")}, QString());
    const KQCopyRowsResult r = CopyAllToRight();
    ASSERT_EQ(marked, 2);
    EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << r.statement.toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(Hexes(right, t, QStringLiteral("v")), QStringLiteral("616263"));
}

// Exact copies of a row without a key: a delete or an update changes one of them, without a
// question; executed and through the SQL-only script alike. Where the condition leaves a column
// out, the copies may differ there and the question stays.
TEST_P(CopyExactDb, OneOfExactCopies)
{
    struct Case
    {
        const char* name;
        bool update;
        bool script;
        bool hiddenColumn; // the table has a column the lists do not show
        int changed;       // rows changed
        int questions;
    };
    const Case cases[] = {
        {"Delete", false, false, false, 1, 0},
        {"Update", true, false, false, 1, 0},
        {"DeleteScript", false, true, false, 1, 0},
        {"UpdateScript", true, true, false, 1, 0},
        {"DeleteColumnLeftOut", false, false, true, 3, 1},
        {"UpdateColumnLeftOut", true, false, true, 3, 1},
    };
    const QString t = QStringLiteral("kq37_copies");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString columns = c.hiddenColumn
                                    ? QStringLiteral("a INTEGER, b VARCHAR(10), h INTEGER")
                                    : QStringLiteral("a INTEGER, b VARCHAR(10)");
        QStringList rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back(c.hiddenColumn ? QStringLiteral("1, 'a', %1").arg(i)
                                          : QStringLiteral("1, 'a'"));
        rows.push_back(c.hiddenColumn ? QStringLiteral("2, 'b', 0") : QStringLiteral("2, 'b'"));
        Make(right, t, columns, rows);
        HandLists lists({QStringLiteral("a"), QStringLiteral("b")});
        if (c.update)
            lists.Pair({QStringLiteral("1"), QStringLiteral("z")},
                       {QStringLiteral("1"), QStringLiteral("a")}, 111, KQ_MARK_DIFFERENT);
        else
            lists.Pair({QString(), QString()}, {QStringLiteral("1"), QStringLiteral("a")}, 333,
                       KQ_MARK_THIS_SIDE_ONLY);
        boxes.texts.clear();
        QTemporaryDir dir;
        KQScriptSink sink;
        if (c.script) {
            ASSERT_TRUE(sink.Open(KQSyncScriptPath(dir.path())));
        }
        const KQCopyRowsResult r =
            Copy(lists, t, {QStringLiteral("a"), QStringLiteral("b")}, c.script ? &sink : nullptr);
        ASSERT_EQ(r.result, 1) << r.errorText.toStdString() << r.statement.toStdString();
        EXPECT_EQ(boxes.texts.size(), c.questions) << boxes.texts.join('\n').toStdString();
        if (c.script) {
            sink.Close();
            QFile file(KQSyncScriptPath(dir.path()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString statement = kqtest::ScriptBody(QString::fromUtf8(file.readAll()))
                                          .split(QStringLiteral(";\r\n"))
                                          .front();
            std::int64_t n = -1;
            QString error;
            ASSERT_EQ(right.ExecDirect(statement, &n, &error), 1)
                << error.toStdString() << statement.toStdString();
        }
        const QString left1 = Query(
            right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE a = 1 AND b = 'a'").arg(t));
        EXPECT_EQ(left1.toInt(), 3 - c.changed);
        EXPECT_EQ(Query(right, QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toInt(),
                  c.update ? 4 : 4 - c.changed);
    }
}

// Values a driver would change on the way: each row is copied to the right (inserted, updated
// or found by a keyless condition and deleted), and the right then holds exactly the left's
// value as its server renders it.
TEST_P(CopyExactDb, ValuesBoundAsTheServerTakesThem)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* column;  // the value column's declaration
        const char* value;   // the left's value, as a literal
        const char* other;   // the right's value of the same key, as a literal
        const char* render;  // the server's rendering of the column, {c} for its name
        const char* expected;
    };
    const Case cases[] = {
        {"MariaDbBitOne", "MariaDB", "v BIT(1)", "b'1'", "b'0'", "{c}+0", "1"},
        {"MariaDbBitZero", "MariaDB", "v BIT(1)", "b'0'", "b'1'", "{c}+0", "0"},
        {"PgInfinityDate", "PostgreSQL", "v DATE", "'infinity'", "'2020-01-01'", "{c}::text",
         "infinity"},
        {"PgMinusInfinityTimestamp", "PostgreSQL", "v TIMESTAMP", "'-infinity'",
         "'2020-01-01 00:00:00'", "{c}::text", "-infinity"},
        {"PgInfinityTimestampTz", "PostgreSQL", "v TIMESTAMPTZ", "'infinity'",
         "'2020-01-01 00:00:00+00'", "{c}::text", "infinity"},
        {"PgBcDate", "PostgreSQL", "v DATE", "'0044-03-15 BC'", "'0044-03-15'", "{c}::text",
         "0044-03-15 BC"},
        {"PgBcDateAgainstInfinity", "PostgreSQL", "v DATE", "'4713-01-01 BC'", "'-infinity'",
         "{c}::text", "4713-01-01 BC"},
        // A DATE of a year no time stamp holds.
        {"PgDateBeyondTimestamps", "PostgreSQL", "v DATE", "'5874897-12-31'", "'2020-01-01'",
         "{c}::text", "5874897-12-31"},
        {"PgBcTimestamp", "PostgreSQL", "v TIMESTAMP", "'0044-03-15 12:00:00 BC'",
         "'2020-01-01 00:00:00'", "{c}::text", "0044-03-15 12:00:00 BC"},
        {"SqliteLatin1Text", "SQLite", "v TEXT", "CAST(X'636166E9' AS TEXT)",
         "CAST(X'636166E8' AS TEXT)", "typeof({c}) || ' ' || hex({c})", "text 636166E9"},
        {"SqliteBadUtf8AmongText", "SQLite", "v VARCHAR(20)", "CAST(X'C3A92DC328FF' AS TEXT)",
         "'x'", "typeof({c}) || ' ' || hex({c})", "text C3A92DC328FF"},
    };
    const QString t = QStringLiteral("kq37_values");
    for (const Case& c : cases) {
        if (!Is(c.dbms))
            continue;
        SCOPED_TRACE(c.name);
        const QString render = QString::fromUtf8(c.render).replace(QStringLiteral("{c}"),
                                                                   QStringLiteral("v"));
        const QString columns = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, ") +
                                QString::fromUtf8(c.column);
        // Keyed: an update of row 1 and an insert of row 2.
        Make(left, t, columns,
             {QStringLiteral("1, %1").arg(QString::fromUtf8(c.value)),
              QStringLiteral("2, %1").arg(QString::fromUtf8(c.value))});
        Make(right, t, columns, {QStringLiteral("1, %1").arg(QString::fromUtf8(c.other))});
        Compare(t, {QStringLiteral("id"), QStringLiteral("v")}, QStringLiteral("id"));
        KQCopyRowsResult r = CopyAllToRight();
        EXPECT_EQ(marked, 2);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        for (const int id : {1, 2})
            EXPECT_EQ(Query(right, QStringLiteral("SELECT %1 FROM %2 WHERE id = %3")
                                       .arg(render, t)
                                       .arg(id)),
                      QString::fromUtf8(c.expected))
                << id;
        // Keyless: the right's extra row is found by its value and deleted.
        Make(left, t, QString::fromUtf8(c.column), {});
        Make(right, t, QString::fromUtf8(c.column),
             {QString::fromUtf8(c.value), QString::fromUtf8(c.other)});
        Compare(t, {QStringLiteral("v")}, QString());
        r = CopyAllToRight();
        EXPECT_EQ(marked, 2);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(Query(right, QStringLiteral("SELECT COUNT(*) FROM ") + t), QStringLiteral("0"));
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    }
}

// SQLite texts whose bytes are no UTF-8 are compared by their bytes: two that differ in one
// byte are different, and an SQL-only script writes the bytes back as they were.
TEST_P(CopyExactDb, SqliteBytesThatAreNoUtf8)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "only SQLite keeps texts that are no UTF-8";
    const QString t = QStringLiteral("kq37_latin1");
    const QString columns = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, v TEXT");
    Make(left, t, columns,
         {"1, CAST(X'636166E9' AS TEXT)", "2, CAST(X'636166E9' AS TEXT)", "3, 'same'"});
    Make(right, t, columns,
         {"1, CAST(X'636166E8' AS TEXT)", "2, CAST(X'636166E9' AS TEXT)", "3, 'same'"});
    Compare(t, {QStringLiteral("id"), QStringLiteral("v")}, QStringLiteral("id"));
    ASSERT_EQ(result.left->store.GetRowCount(), 3);
    EXPECT_EQ(result.left->store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(result.left->store.GetRow(1)->GetData(), KQ_MARK_IDENTICAL);
    result.left->store.GetRow(0)->SetData(111);
    QTemporaryDir dir;
    KQScriptSink sink;
    ASSERT_TRUE(sink.Open(KQSyncScriptPath(dir.path())));
    KQCopyRowsJob job;
    job.left = &lt;
    job.right = &rt;
    job.leftList = result.left.get();
    job.rightList = result.right.get();
    job.rows = {0};
    job.script = &sink;
    const KQCopyRowsResult r = KQCopyMarkedRows(job);
    sink.Close();
    ASSERT_EQ(r.result, 1) << r.errorText.toStdString();
    QFile file(KQSyncScriptPath(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString statement = kqtest::ScriptBody(QString::fromUtf8(file.readAll()))
                                  .split(QStringLiteral(";\r\n"))
                                  .front();
    std::int64_t n = -1;
    QString error;
    ASSERT_EQ(right.ExecDirect(statement, &n, &error), 1) << error.toStdString();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Query(right, QStringLiteral("SELECT typeof(v) || ' ' || hex(v) FROM %1 WHERE id = 1")
                               .arg(t)),
              QStringLiteral("text 636166E9"));
}

// PostgreSQL columns without an equality operator stay out of a keyless row's condition, and a
// count the server refuses is reported as its error, never as a row not found.
TEST_P(CopyExactDb, PgColumnsWithoutEquality)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "types without equality are PostgreSQL's";
    const QString t = QStringLiteral("kq37_noeq");
    for (const char* type : {"JSON", "POINT", "POLYGON", "XML", "JSON[]"}) {
        SCOPED_TRACE(type);
        const QString value = QString::fromUtf8(type) == QLatin1String("JSON")      ? "'{\"a\": 1}'"
                              : QString::fromUtf8(type) == QLatin1String("POINT")   ? "'(1,2)'"
                              : QString::fromUtf8(type) == QLatin1String("POLYGON") ? "'((0,0),(1,1),(1,0))'"
                              : QString::fromUtf8(type) == QLatin1String("XML")     ? "'<a>1</a>'"
                                                                                    : "'{\"{}\"}'";
        const QString columns = QStringLiteral("k INTEGER, v %1").arg(QString::fromUtf8(type));
        Make(left, t, columns, {"1, " + value});
        Make(right, t, columns, {"1, " + value, "2, " + value});
        Compare(t, {QStringLiteral("k"), QStringLiteral("v")}, QStringLiteral("k"));
        const KQCopyRowsResult r = CopyAllToRight();
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(Query(right, QStringLiteral("SELECT string_agg(k::text, ',' ORDER BY k) FROM ") + t),
                  QStringLiteral("1"));
    }
    // A composite of a json: its equality fails only when the server runs it.
    ExecQuiet(*right.Database(), QStringLiteral("DROP TYPE kq37_pair CASCADE"));
    Exec(*right.Database(), QStringLiteral("CREATE TYPE kq37_pair AS (a JSON)"));
    Make(right, t, QStringLiteral("k INTEGER, v kq37_pair"), {"1, ROW('{}')"});
    HandLists lists({QStringLiteral("k"), QStringLiteral("v")});
    lists.Pair({QString(), QString()}, {QStringLiteral("1"), QStringLiteral("({})")}, 333,
               KQ_MARK_THIS_SIDE_ONLY);
    const KQCopyRowsResult r = Copy(lists, t, {QStringLiteral("k"), QStringLiteral("v")});
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.errorText.startsWith(QLatin1Char('['))) << r.errorText.toStdString();
    EXPECT_FALSE(r.errorText.contains(QStringLiteral("can not execute"))) << r.errorText.toStdString();
    EXPECT_FALSE(r.statement.contains(QStringLiteral("Can not find row")))
        << r.statement.toStdString();
    EXPECT_EQ(Query(right, QStringLiteral("SELECT COUNT(*) FROM ") + t), QStringLiteral("1"));
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TYPE kq37_pair"));
}

// SQLite keeps what was stored: date-times in the form they were written and REAL values with
// every digit are compared by their value, and a copy writes them back as the source holds
// them (checked through hex() and SQLite's own 17-digit rendering).
TEST_P(CopyExactDb, SqliteValuesCopiedAsStored)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "SQLite stores date-times as texts and reads REAL with 15 digits";
    struct Case
    {
        const char* name;
        const char* column;
        const char* value; // the left's, as a literal
        const char* other; // the right's: differs unless `same`
        bool same;         // the comparison takes them as equal
        const char* render;
    };
    const Case cases[] = {
        {"TimestampWithoutFraction", "v TIMESTAMP", "'2024-01-31 10:11:12'",
         "'2024-01-31 10:11:13'", false, "typeof(v) || ' ' || hex(v)"},
        {"TimestampHalfSecond", "v TIMESTAMP", "'2024-01-31 10:11:12.5'",
         "'2024-01-31 10:11:12'", false, "typeof(v) || ' ' || hex(v)"},
        {"DateTimeColumn", "v DATETIME", "'2024-01-31 10:11'", "'2024-01-31 10:12'", false,
         "typeof(v) || ' ' || hex(v)"},
        {"Time", "v TIME", "'10:11:12'", "'10:11:13'", false, "typeof(v) || ' ' || hex(v)"},
        {"SameMomentOtherForm", "v TIMESTAMP", "'2024-01-31 10:11:12'",
         "'2024-01-31 10:11:12.000'", true, "hex(v)"},
        {"RealBeyondFifteenDigits", "v REAL", "0.30000000000000004", "0.3", false,
         "printf('%!.17g', v)"},
        {"RealTwoThirds", "v DOUBLE", "2.0 / 3", "0.666666666666667", false,
         "printf('%!.17g', v)"},
        {"RealLarge", "v FLOAT", "1e23", "9.99999999999999e22", false, "printf('%!.17g', v)"},
        {"RealSixteenDigits", "v REAL", "123456789.12345679", "123456789.123457", false,
         "printf('%!.17g', v)"},
        {"RealSubnormal", "v REAL", "4.9406564584124654e-324", "0", false,
         "printf('%!.17g', v)"},
        {"RealSameValue", "v REAL", "0.1", "0.10000000000000001", true, "printf('%!.17g', v)"},
    };
    const QString t = QStringLiteral("kq37_stored");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString columns = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, ") +
                                QString::fromUtf8(c.column);
        Make(left, t, columns,
             {QStringLiteral("1, %1").arg(QString::fromUtf8(c.value)),
              QStringLiteral("2, %1").arg(QString::fromUtf8(c.value))});
        Make(right, t, columns, {QStringLiteral("1, %1").arg(QString::fromUtf8(c.other))});
        Compare(t, {QStringLiteral("id"), QStringLiteral("v")}, QStringLiteral("id"));
        ASSERT_EQ(result.left->store.GetRowCount(), 2);
        EXPECT_EQ(result.left->store.GetRow(0)->GetData(),
                  c.same ? KQ_MARK_IDENTICAL : KQ_MARK_DIFFERENT);
        const KQCopyRowsResult r = CopyAllToRight();
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        const QString render = QString::fromUtf8(c.render);
        const QString source =
            Query(left, QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(render, t));
        EXPECT_EQ(Query(right, QStringLiteral("SELECT %1 FROM %2 WHERE id = 2").arg(render, t)),
                  source);
        if (!c.same) {
            EXPECT_EQ(Query(right, QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(render, t)),
                      source);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CopyExactDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
