// The copy of data rows on the three test drivers: rows compared by the data comparison, copied
// by their marks and read back equal; the row counts that guard every executed statement; the
// copy of marked rows in one transaction, without one, stopped or refused; and SQL-only
// scripts.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/longoperation.h"
#include "sync/rows/rowsync.h"
#include "sync/scriptfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace kqtest;

namespace {

// Answers message boxes from a list (then the default answer) and records what they asked.
class ScriptedBoxes : public KQMessageBoxService
{
public:
    // Installs itself as the process's message box service and keeps the one it replaces, which
    // the destructor puts back. Two such objects must therefore be destroyed in the reverse order
    // of their creation.
    ScriptedBoxes() { m_previous = KQSetMessageBoxService(this); }
    ~ScriptedBoxes() override { KQSetMessageBoxService(m_previous); }
    // A copy would put the previous service back a second time when it is destroyed, so copying is
    // ruled out.
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;
    // Records the question before choosing the answer, so a test can check the wording whichever
    // way it was answered. Each box takes one answer from the front of the list; once the list is
    // empty, the default button of the box's style is returned and nothing blocks the run.
    int Show(QObject*, const QString& caption, const QString& text, unsigned,
             unsigned style) override
    {
        captions << caption;
        texts << text;
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return KQMessageBoxDefaultButton(style);
    }
    // Unused answers stay queued for the next box. Tests that loop over cases therefore assign a
    // new list for each case instead of appending.
    std::deque<int> answers;
    QStringList captions;
    QStringList texts;

private:
    KQMessageBoxService* m_previous = nullptr;
};

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Fixture of the copy tests, run once per driver: left is normally the source and right the
// target. Compare fills lt, rt and result; Silent, MarkAllLeft, Job and Apply work on those
// members, so Compare has to run first. Tests that need lists the comparison would not give build
// them with HandLists and use only the connections and rt from here.
class RowSyncDb : public testing::TestWithParam<TestDbms>
{
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test works with a
    // connection that is not open. The texts of message boxes shown meanwhile are printed with the
    // failure.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }
    // Drops every table made during the test on both sides, although some were created on one side
    // only. It also runs after a failed assertion, so a broken test does not leave its tables
    // behind.
    void TearDown() override
    {
        for (const QString& t : made) {
            ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
            ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
        }
    }

    // Fills in the type names that differ between the drivers: {TS} for a timestamp with
    // microseconds and {BIN} for binary data. MariaDB needs the (6), since a plain DATETIME there
    // drops the fraction of the second.
    QString Columns(QString ddl) const
    {
        if (dbms == "PostgreSQL")
            ddl.replace(QStringLiteral("{TS}"), QStringLiteral("TIMESTAMP(6)"))
                .replace(QStringLiteral("{BIN}"), QStringLiteral("BYTEA"));
        else if (dbms == "MariaDB")
            ddl.replace(QStringLiteral("{TS}"), QStringLiteral("DATETIME(6)"))
                .replace(QStringLiteral("{BIN}"), QStringLiteral("BLOB"));
        else
            ddl.replace(QStringLiteral("{TS}"), QStringLiteral("TIMESTAMP"))
                .replace(QStringLiteral("{BIN}"), QStringLiteral("BLOB"));
        return ddl;
    }

    // Creates the table anew on one side and fills it, so that each case of a loop starts from the
    // same rows. A row is given as the inside of a VALUES list: "1, 'a'" becomes INSERT INTO t
    // VALUES (1, 'a').
    void Make(KQConnection& c, const QString& table, const QString& columns,
              const std::vector<QString>& rows)
    {
        // Noted before the table is created, so TearDown drops it even if a later statement fails.
        // The same name comes in again for the other side and for later cases, hence the check.
        if (!made.contains(table))
            made << table;
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        QString ddl = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, Columns(columns));
        // Characters of four UTF-8 bytes, such as the emoji in ValuesReadBackEqual, do not fit
        // MariaDB's three-byte utf8 set.
        if (dbms == "MariaDB")
            ddl += QStringLiteral(" CHARACTER SET utf8mb4");
        Exec(*c.Database(), ddl);
        // Both strings go into one arg call, which replaces %1 and %2 in a single pass; a percent
        // sign inside the row's values is not taken for a place marker.
        for (const QString& r : rows)
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, r));
    }

    // Runs a query that yields one number and returns it. Without a number it returns -1, which no
    // COUNT(*) gives, so a failed query cannot pass for an expected count of 0.
    std::int64_t Count(KQConnection& c, const QString& sql)
    {
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        EXPECT_EQ(c.ExecBound(sql, {}, &changed, &error, &n), 1) << error.toStdString();
        return n.value_or(-1);
    }

    // Compares the table on both sides (fields in order, keyed by the first).
    void Compare(const QString& table, const QString& fields, const QString& rightFields = {})
    {
        // Both descriptions start empty, because the tests with several cases call Compare again
        // after the tables were recreated.
        lt = KQTableInfo();
        rt = KQTableInfo();
        const QStringList l = fields.split(QLatin1Char(','));
        const QStringList r = rightFields.isEmpty() ? l : rightFields.split(QLatin1Char(','));
        DescribeTable(lt, &left, table, l, l.front());
        DescribeTable(rt, &right, table, r, r.front());
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
    }

    // Compares the two tables without a dialog, from lt and rt and not from the lists in result.
    // The tests expect 0 while the tables differ and 1 once they are equal, which checks the copy
    // independently of the marks.
    int Silent()
    {
        QString error;
        KQComparisonOptions options;
        return KQCompareDataSilent(&lt, &rt, options, nullptr, nullptr, &error);
    }

    // Marks every left row that differs, as Shift+A does; the marked rows.
    std::vector<int> MarkAllLeft()
    {
        std::vector<int> rows;
        for (int r = 0; r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            // An unmarked difference is stored as its code times 1000 and a marked one as the bare
            // code: 111000 becomes 111, 222000 becomes 222 and 333000 becomes 333. Equal rows (0)
            // and rows already marked (up to 999) are passed over, so a second call changes
            // nothing and returns no rows.
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(r);
            }
        }
        return rows;
    }

    // Describes a copy from left to right, which is direction 2. The job holds pointers to the
    // fixture's tables and lists, so it must not be used after another Compare has replaced the
    // result.
    KQCopyRowsJob Job(std::vector<int> rows)
    {
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = 2;
        job.rows = std::move(rows);
        return job;
    }

    // What the differences dialog does with the rows a copy did.
    void Apply(const KQCopyRowsResult& r, bool script)
    {
        // Only the rows reported as done are touched; rows that failed or were not reached keep
        // their marks and can be copied again.
        for (const int row : r.done) {
            // A script leaves the target table as it was, so the pair still differs and only loses
            // its mark: 222 goes back to 222000. The range check leaves equal rows and unmarked
            // rows alone, which would otherwise grow by another factor of 1000.
            if (script) {
                KQRow* source = result.left->store.GetRow(row);
                if (source->GetData() >= 1 && source->GetData() <= 999)
                    source->SetData(source->GetData() * 1000);
            } else {
                // After a real copy the target list has to follow the server, so the source row is
                // taken over into it and the marks of the pair are set anew.
                KQCopyRowToTarget(result.left.get(), result.right.get(), row);
            }
        }
    }

    // Gives the marks in list order, so a test can compare a whole list with one expected vector.
    std::vector<KQRowMark> Marks(const KQGridData& list) const
    {
        std::vector<KQRowMark> out;
        for (int r = 0; r < list.store.GetRowCount(); ++r)
            out.push_back(list.store.GetRow(r)->GetData());
        return out;
    }

    // The driver's name as given by the test parameter. The tests branch on its exact spelling:
    // "PostgreSQL", "MariaDB" or "SQLite".
    std::string dbms;
    // Declared before the connections, so it is in place before they are constructed and is
    // destroyed after them; a box shown while one opens or closes is answered here.
    ScriptedBoxes boxes;
    KQConnection left;
    KQConnection right;
    // Declared after the connections they are described with, and so destroyed before them.
    KQTableInfo lt, rt;
    KQDataCompareResult result;
    QStringList made;
};

const QString kIdV = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40)");

// The statement each pair of marks gives, run on the target; afterwards the pair is equal. Marks
// that call for no statement leave the pair as it was, not copied.
TEST_P(RowSyncDb, MarksDecideTheStatement)
{
    // One pair of marks set by hand, with the statement it must lead to. The target mark tells the
    // row from the other side: a row only the left has carries 222000 on the left and 333000 on
    // the right.
    struct Case
    {
        const char* name;
        int row;
        KQRowMark source;
        KQRowMark target;
        KQRowChangeKind kind;
        std::int64_t rightRows; // after the copy
    };
    // Rows after the comparison: 0 id 1 (a | x), 1 id 2 left only, 2 id 3 right only.
    const Case cases[] = {
        {"Different", 0, 111000, 111000, KQRowChangeKind::Update, 2},
        {"DifferentMarked", 0, 111, 111000, KQRowChangeKind::Update, 2},
        {"LeftOnly", 1, 222000, 333000, KQRowChangeKind::Insert, 3},
        {"RightOnlyMarked", 2, 333, 222000, KQRowChangeKind::Delete, 1},
        // A pair edited in the record details that still differs.
        {"EditedStillDifferent", 0, 999000, 999000, KQRowChangeKind::Update, 2},
        {"EditedStillDifferentMarked", 0, 999, 999000, KQRowChangeKind::Update, 2},
        {"MarksThatDoNotFit", 0, 111000, 222000, KQRowChangeKind::None, 2},
    };
    const QString t = QStringLiteral("kq32_marks");
    // The tables are built again for each case, since the statement of the case before has changed
    // the right one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(left, t, kIdV, {"1, 'a'", "2, 'b'"});
        Make(right, t, kIdV, {"1, 'x'", "3, 'c'"});
        Compare(t, QStringLiteral("id,v"));
        ASSERT_EQ(Marks(*result.left), (std::vector<KQRowMark>{111000, 222000, 333000}));
        // Setting the marks directly also reaches pairs the comparison does not give for these
        // rows, such as 999000 on both sides, or 111000 against 222000, which contradict each
        // other.
        result.left->store.GetRow(c.row)->SetData(c.source);
        result.right->store.GetRow(c.row)->SetData(c.target);
        KQRowChangeArgs args;
        args.source = &lt;
        args.target = &rt;
        args.sourceList = result.left.get();
        args.targetList = result.right.get();
        args.row = c.row;
        const KQRowSyncResult r = KQSynchronizeDataRows(args, nullptr);
        // Marks that fit no statement give ok 0 together with skipped, which tells them apart from
        // a statement that ran and failed.
        const bool none = c.kind == KQRowChangeKind::None;
        EXPECT_EQ(r.ok, none ? 0 : 1) << r.errorText.toStdString() << r.errorSql.toStdString();
        EXPECT_EQ(r.skipped, none);
        EXPECT_EQ(r.executed, !none);
        EXPECT_EQ(r.kind, c.kind);
        // The right table starts with two rows, ids 1 and 3. An update leaves 2, an insert of id 2
        // makes 3 and the delete of id 3 leaves 1.
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM ") + t), c.rightRows);
        // The server holds the left row's value where a statement ran.
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 1 AND v = 'a'")
                                   .arg(t)),
                  c.kind == KQRowChangeKind::Update ? 1 : 0);
        if (!none) {
            // The synchronization changed the server; the two lists are brought into line by this
            // separate step, after which both marks are 0.
            KQCopyRowToTarget(result.left.get(), result.right.get(), c.row);
            EXPECT_EQ(result.left->store.GetRow(c.row)->GetData(), 0);
            EXPECT_EQ(result.right->store.GetRow(c.row)->GetData(), 0);
        }
    }
}

// Every value comes back exactly as it was on the source, whatever it holds.
TEST_P(RowSyncDb, ValuesReadBackEqual)
{
    const bool sqlite = dbms == "SQLite";
    const QString t = QStringLiteral("kq32_values");
    // A second table on the target that no copy should touch. One of the copied texts contains a
    // DELETE on it, so its row count shows whether a value was ever run as SQL.
    const QString keep = QStringLiteral("kq32_keep");
    QString columns = QStringLiteral(
        "id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(700), bi BIGINT, ts {TS}, bin {BIN}");
    // SQLite keeps a text that is no number as text even in an INTEGER column, so a column
    // declared as a number can hold a string there. The servers reject such a value, hence the
    // extra column for SQLite alone.
    if (sqlite)
        columns += QStringLiteral(", n INTEGER");
    const Dialect d = DialectFor(dbms);
    // In MariaDB a backslash in a string literal starts an escape by default, so it is doubled to
    // store the same path. Left single, \t and \n would arrive as a tab and a line break.
    const QString backslash = dbms == "MariaDB" ? QStringLiteral("'C:\\\\temp\\\\new'")
                                                : QStringLiteral("'C:\\temp\\new'");
    // Texts that are easily changed on the way: a quote, backslashes, an empty text beside NULL
    // and beside the words "[Null]", a character outside the 16-bit range, a line break, and 600
    // characters (10 times 60), which still fit the VARCHAR(700).
    const QString texts[] = {QStringLiteral("'O''Brien'"),
                             backslash,
                             QStringLiteral("''"),
                             QStringLiteral("NULL"),
                             QStringLiteral("'[Null]'"),
                             QStringLiteral("'") + U("\xF0\x9F\x98\x80") + QStringLiteral("'"),
                             QStringLiteral("'first\r\nsecond'"),
                             QStringLiteral("'") + QStringLiteral("0123456789").repeated(60) +
                                 QStringLiteral("'")};
    std::vector<QString> leftRows, rightRows;
    for (int i = 0; i < 8; ++i) {
        // The second row's bytes 00 FF begin with a zero byte, which would end the value early if
        // it were handled as a C string. From the third row on the column is NULL.
        const QString bin = i == 0   ? d.hexLiteral(QByteArray(""))
                            : i == 1 ? d.hexLiteral(QByteArray::fromHex("00FF"))
                                     : QStringLiteral("NULL");
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; passing
        // through one would give ...992. The timestamp uses all six digits of the fraction.
        QString row = QStringLiteral("%1, %2, 9007199254740993, '2024-01-31 10:11:12.123456', %3")
                          .arg(i + 1)
                          .arg(texts[i], bin);
        // The right row has the same key but different values in the other columns, so the update
        // has to write them all for the tables to become equal.
        QString old = QStringLiteral("%1, 'old', 1, '2000-01-01 00:00:00', %2")
                          .arg(i + 1)
                          .arg(d.hexLiteral(QByteArray::fromHex("01")));
        if (sqlite) {
            row += QStringLiteral(", '1); DELETE FROM kq32_keep; --'");
            old += QStringLiteral(", 0");
        }
        leftRows.push_back(row);
        rightRows.push_back(old);
    }
    // A row the right lacks, and one only the right has.
    leftRows.push_back(QStringLiteral("9, ") + texts[0] +
                       QStringLiteral(", -9007199254740993, '1999-12-31 23:59:59.000001', ") +
                       d.hexLiteral(QByteArray::fromHex("00FF")) +
                       (sqlite ? QStringLiteral(", '1); DELETE FROM kq32_keep; --'") : QString()));
    // Row 10 exists on the right alone and has to be deleted, as row 9 on the left has to be
    // inserted.
    rightRows.push_back(QStringLiteral("10, 'gone', 2, '2001-01-01 00:00:00', NULL") +
                        (sqlite ? QStringLiteral(", 3") : QString()));
    Make(left, t, columns, leftRows);
    Make(right, t, columns, rightRows);
    Make(right, keep, QStringLiteral("id INTEGER"), {"1", "2"});
    const QString fields =
        sqlite ? QStringLiteral("id,tx,bi,ts,bin,n") : QStringLiteral("id,tx,bi,ts,bin");
    Compare(t, fields);
    // The tables must differ before the copy; otherwise the same check afterwards would prove
    // nothing.
    ASSERT_EQ(Silent(), 0);
    const std::vector<int> rows = MarkAllLeft();
    // Eight rows to update, one to insert and one to delete.
    ASSERT_EQ(rows.size(), 10u);

    const KQCopyRowsResult r = KQCopyMarkedRows(Job(rows));
    ASSERT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
    // The rows done are expected in ascending list order, the same as they were handed in.
    EXPECT_EQ(r.done, rows);
    Apply(r, false);
    // The pair of the deleted row stays in the lists as well, with mark 0, so all ten marks are
    // still there.
    EXPECT_EQ(Marks(*result.left), std::vector<KQRowMark>(10, 0));
    EXPECT_EQ(Marks(*result.right), std::vector<KQRowMark>(10, 0));
    // The tables are compared anew, so the values stored on the target count here and not what the
    // lists show.
    EXPECT_EQ(Silent(), 1);
    EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM ") + keep), 2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// A table with a primary key is changed by its key and the value it overwrites as read, and
// lists of different widths copy their common columns and stay marked different.
TEST_P(RowSyncDb, KeyConditionAndCommonColumns)
{
    const QString t = QStringLiteral("kq32_key");
    Make(left, t, kIdV, {"1, 'a'"});
    // The right table has one column more than the left, so the pair can never become fully equal.
    Make(right, t, kIdV + QStringLiteral(", w VARCHAR(10)"), {"1, 'x', 'w'"});
    Compare(t, QStringLiteral("id,v"), QStringLiteral("id,v,w"));
    ASSERT_EQ(Marks(*result.left), (std::vector<KQRowMark>{111000}));
    KQRowChangeArgs args;
    args.source = &lt;
    args.target = &rt;
    args.sourceList = result.left.get();
    args.targetList = result.right.get();
    args.row = 0;
    // The copy of one row without a script or a dialog: the statement it ran comes back in the
    // result, with question marks where the values were bound.
    const KQRowSyncResult r = KQSynchronizeDataRows(args, nullptr);
    ASSERT_EQ(r.ok, 1) << r.errorText.toStdString();
    // SQLite's rows are known by their row id, the servers' by the primary key.
    const QString id = KQQuoteColumnName(&right, dbms == "SQLite" ? QStringLiteral("_ROWID_")
                                                                  : QStringLiteral("id"));
    const QString v = KQQuoteColumnName(&right, QStringLiteral("v"));
    EXPECT_TRUE(r.statement.contains(QStringLiteral("WHERE ( ") + id + QStringLiteral(" = ? AND ")))
        << r.statement.toStdString();
    // Looks only at the text after the first WHERE, because v also stands in the SET part. The old
    // value in the condition means a row changed by someone else since it was read is not
    // overwritten.
    EXPECT_TRUE(r.statement.section(QStringLiteral("WHERE"), 1).contains(v))
        << r.statement.toStdString();
    // Only id and v exist on both sides. Column w keeps its cell and has no counterpart, so the
    // pair goes back to "different" instead of 0.
    KQCopyRowToTarget(result.left.get(), result.right.get(), 0);
    EXPECT_EQ(result.left->store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(result.right->store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(result.right->store.GetRow(0)->GetCell(2), QStringLiteral("w"));
    EXPECT_EQ(
        Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = 'a' AND w = 'w'").arg(t)),
        1);
}

// A NULL against the text "[Null]": the pair differs, each cell reads back as what it is, and a
// copy either way writes it as it is.
TEST_P(RowSyncDb, NullAgainstTheTextNull)
{
    const QString t = QStringLiteral("kq32_nulltext");
    // Direction 2 writes the left's NULL over the text, direction 1 writes the text over the NULL.
    // The tables are rebuilt in between, as the first copy made them equal.
    for (const int direction : {2, 1}) {
        SCOPED_TRACE(direction);
        Make(left, t, kIdV, {"1, NULL"});
        Make(right, t, kIdV, {"1, '[Null]'"});
        Compare(t, QStringLiteral("id,v"));
        ASSERT_EQ(Marks(*result.left), (std::vector<KQRowMark>{111000}));
        // Both cells would look alike on the screen; the value read from the list has to keep NULL
        // and the text apart, or the copy would write the wrong one.
        EXPECT_TRUE(KQListCellValue(result.left.get(), 0, 1)->isNull());
        EXPECT_EQ(KQListCellValue(result.right.get(), 0, 1)->text(), QStringLiteral("[Null]"));
        // Row 0 is still unmarked at 111000. The job copies the rows it is given by number, so the
        // mark need not be set first.
        KQCopyRowsJob job = Job({0});
        job.direction = direction;
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        ASSERT_EQ(r.result, 1) << r.errorText.toStdString();
        KQConnection& target = direction == 2 ? right : left;
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        target.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v IS NULL").arg(t), {},
                         &changed, &error, &n);
        // Going right, the target's text was replaced by NULL, so one row matches. Going left, the
        // NULL was replaced by the text and none does. A failed query leaves -1 and fits neither.
        EXPECT_EQ(n.value_or(-1), direction == 2 ? 1 : 0);
        EXPECT_EQ(Silent(), 1);
    }
}

// Lists built by hand over a table without a key: row r of both lists, marked 111 / 111000.
struct HandLists
{
    KQGridData source, target;
    // Gives both lists the same columns. The keys are set on the target list, as the condition
    // that finds the row belongs to the target; with none given, the row has to be found by the
    // cells shown.
    void Columns(const QStringList& names, const QStringList& keys = {})
    {
        for (const QString& n : names) {
            source.InsertColumn(-1, n);
            target.InsertColumn(-1, n);
        }
        target.ownerColumnNames = keys;
    }
    // Adds one row to each list at the same index, since the copy treats equal indexes as a pair.
    // The default marks are those of a marked row that differs, which leads to an UPDATE.
    void Pair(const QStringList& from, const QStringList& to, KQRowMark s = 111,
              KQRowMark t = KQ_MARK_DIFFERENT)
    {
        source.store.AddRow(&from, source.store.GetRowCount(), s, 0);
        target.store.AddRow(&to, target.store.GetRowCount(), t, 0);
    }
    // The copy of row 0 of the lists from the left table to the right one.
    KQCopyRowsJob Job(KQTableInfo& left, KQTableInfo& right)
    {
        // The job points into this object, which must outlive it. The direction stays at its
        // default, left to right. Several tests pass a left table that was never described: the
        // values to write come from the source list.
        KQCopyRowsJob job;
        job.left = &left;
        job.right = &right;
        job.leftList = &source;
        job.rightList = &target;
        job.rows = {0};
        return job;
    }
};

// The lists do not show column h, so the three rows the condition matches may differ there:
// the user is asked.
TEST_P(RowSyncDb, UpdateOfSeveralRowsAsks)
{
    const QString t = QStringLiteral("kq32_keyless");
    for (const int answer : {kq::IDNO, kq::IDYES}) {
        // The three rows are the same in a and b and differ in h alone, so a condition on a and b
        // matches all of them.
        Make(right, t, QStringLiteral("a INTEGER, b VARCHAR(10), h INTEGER"),
             {"1, 'a', 1", "1, 'a', 2", "1, 'a', 3"});
        rt = KQTableInfo();
        // Described without h and without a key, which is what makes the copy fall back on the
        // cells it can see.
        DescribeTable(rt, &right, t, {QStringLiteral("a"), QStringLiteral("b")}, QString());
        HandLists lists;
        lists.Columns({QStringLiteral("a"), QStringLiteral("b")});
        lists.Pair({QStringLiteral("1"), QStringLiteral("z")},
                   {QStringLiteral("1"), QStringLiteral("a")});
        boxes.answers = {answer};
        boxes.texts.clear();
        KQCopyRowsJob job = lists.Job(lt, rt);
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(boxes.texts,
                  QStringList{QStringLiteral("3 rows will be changed. Continue?\r\n\r\na = 1, b = "
                                             "'a'\r\na = 1, b = 'a'\r\na = 1, b = 'a'")});
        // Answering No is a stop and not a failure: the result stays 1 and no row is reported as
        // done.
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.stopped, answer == kq::IDNO);
        // Done counts rows of the list and not of the table: answered Yes, it holds one entry
        // although three table rows were changed.
        EXPECT_EQ(r.done.size(), answer == kq::IDYES ? 1u : 0u);
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE b = 'z'").arg(t)),
                  answer == kq::IDYES ? 3 : 0);
    }
}

// A keyless row whose every column is a single-precision float cannot be found (its shortest
// text is no literal of its value): the copy fails and says so, and the target keeps its row. A
// SQLite REAL is a double, read as the text that names it: that row is found and copied.
TEST_P(RowSyncDb, RowThatNoColumnCanFindIsNotCopied)
{
    struct Case
    {
        const char* name;
        KQRowMark source;
        KQRowMark target;
        QStringList sourceCells;
        int rowsLeft; // rows between 0.2 and 0.3 afterwards, where the row is found
    };
    const Case cases[] = {
        {"Update", 111, KQ_MARK_DIFFERENT, {QStringLiteral("0.5"), QStringLiteral("1.5")}, 0},
        {"Delete", 333, KQ_MARK_THIS_SIDE_ONLY, {QString(), QString()}, 0},
    };
    const bool found = dbms == "SQLite";
    // Chooses a single-precision type on the servers: FLOAT in MariaDB, where REAL is a double by
    // default, and REAL in PostgreSQL. The same word REAL gives a double in SQLite, the one driver
    // where the row can be found.
    const QString single = dbms == "MariaDB" ? QStringLiteral("FLOAT") : QStringLiteral("REAL");
    const QString t = QStringLiteral("kq32_floats");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both %1 are replaced by the one arg call, so the table has two float columns and no
        // other column to search by.
        Make(right, t, QStringLiteral("r %1, s %1").arg(single), {"0.25, 1.5"});
        rt = KQTableInfo();
        DescribeTable(rt, &right, t, {QStringLiteral("r"), QStringLiteral("s")}, QString());
        HandLists lists;
        lists.Columns({QStringLiteral("r"), QStringLiteral("s")});
        lists.Pair(c.sourceCells, {QStringLiteral("0.25"), QStringLiteral("1.5")}, c.source,
                   c.target);
        KQCopyRowsJob job = lists.Job(lt, rt);
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(r.result, found ? 1 : 0) << r.errorText.toStdString();
        // Either the row was copied and there is no error text, or nothing was done and the text
        // says why; the two must not be mixed.
        EXPECT_EQ(r.done.empty(), !found);
        EXPECT_EQ(r.errorText.isEmpty(), found);
        // A found row leaves the range in both cases: the update moves r from 0.25 to 0.5 and the
        // delete removes the row. If it was not found, the one row is still there.
        EXPECT_EQ(Count(right,
                        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE r > 0.2 AND r < 0.3").arg(t)),
                  found ? c.rowsLeft : 1);
    }
}

// Deleting one row of a grid whose condition matches several table rows is turned down with a
// message. This differs from a copy, which asks and goes on after Yes. Here a = 1 and b = 'a'
// match two of the three rows, and all three must remain.
TEST_P(RowSyncDb, GridDeleteOfSeveralRowsRefused)
{
    const QString t = QStringLiteral("kq32_griddel");
    Make(right, t, QStringLiteral("a INTEGER, b VARCHAR(10), h INTEGER"),
         {"1, 'a', 1", "1, 'a', 2", "2, 'b', 3"});
    DescribeTable(rt, &right, t, {QStringLiteral("a"), QStringLiteral("b")}, QString());
    HandLists lists;
    lists.Columns({QStringLiteral("a"), QStringLiteral("b")});
    // The target row stays without cells, because this test reads the source list alone.
    lists.Pair({QStringLiteral("1"), QStringLiteral("a")}, {});
    KQRowChangeArgs args;
    args.target = &rt;
    args.sourceList = &lists.source;
    // A grid has a single list, so it stands for both sides, and no source table is given.
    args.targetList = &lists.source;
    args.row = 0;
    const KQRowStatement st = KQDeleteDataRow(args);
    EXPECT_EQ(st.status, KQRowChangeStatus::Refused);
    EXPECT_EQ(boxes.captions, QStringList{QStringLiteral("ATTENTION")});
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral(
                  "You have chosen to delete 1 row, but many rows will be affected.")});
    EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM ") + t), 3);
}

// A row another session removed, and one another session duplicated between the count and the
// change.
TEST_P(RowSyncDb, RowGoneOrDuplicatedMeanwhile)
{
    const QString t = QStringLiteral("kq32_race");
    // A second session on the target's database, for changes that happen behind the back of the
    // connection doing the copy.
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    Make(left, t, kIdV, {"1, 'a'"});
    Make(right, t, kIdV, {"1, 'x'"});
    Compare(t, QStringLiteral("id,v"));
    // Removed after the comparison: the lists still show row 1 as different, but the table no
    // longer has it.
    Exec(*other.Database(), QStringLiteral("DELETE FROM ") + t);
    KQCopyRowsResult r = KQCopyMarkedRows(Job({0}));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.errorText, QStringLiteral("Application can not execute this change"));
    EXPECT_TRUE(r.statement.startsWith(QStringLiteral("Can not find row \r\n WHERE ")))
        << r.statement.toStdString();
    EXPECT_TRUE(r.Message().endsWith(QStringLiteral("0 of 1 marked rows were copied. The changes "
                                                    "of this run were rolled back.")))
        << r.Message().toStdString();

    // SQLite lets no second session write while the copy's transaction reads the table: the
    // duplicate cannot come in between there.
    if (dbms == "SQLite")
        return;
    // The duplicate comes in after the count: the UPDATE finds two rows.
    const QString k = QStringLiteral("kq32_race2");
    // Without a key nothing promises that a row is unique, so the copy has to count the matches
    // before it changes anything.
    Make(right, k, QStringLiteral("a INTEGER, b VARCHAR(10)"), {"1, 'a'", "2, 'b'"});
    rt = KQTableInfo();
    DescribeTable(rt, &right, k, {QStringLiteral("a"), QStringLiteral("b")}, QString());
    HandLists lists;
    lists.Columns({QStringLiteral("a"), QStringLiteral("b")});
    lists.Pair({QStringLiteral("1"), QStringLiteral("z")},
               {QStringLiteral("1"), QStringLiteral("a")});
    KQCopyRowsJob job = lists.Job(lt, rt);
    // Runs between the count and the change. The count has seen one row (1, 'a'); the other
    // session now adds a second, and the UPDATE then hits two.
    job.afterCount = [&] {
        Exec(*other.Database(), QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(k));
    };
    r = KQCopyMarkedRows(job);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.failingRow, 0);
    // The number of affected rows is checked after the statement has run, so the wrong change has
    // already been made; rolling back the transaction is what undoes it.
    EXPECT_TRUE(r.rolledBack);
    EXPECT_TRUE(r.done.empty());
    EXPECT_EQ(r.errorText, QStringLiteral("Application can not execute this change"));
    EXPECT_TRUE(r.statement.endsWith(QStringLiteral("\r\n2 rows were affected, 1 expected.")))
        << r.statement.toStdString();
    EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE b = 'z'").arg(k)), 0);
    // The two rows of the start and the one from the other session. The rollback takes back the
    // copy's own change and leaves what another session added.
    EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM ") + k), 3);
}

// An UPDATE that writes the value already stored must still report one row. MariaDB by default can
// count only rows whose values really changed, which would give 0 here; the check for one affected
// row would then take an existing row for a missing one.
TEST_P(RowSyncDb, UpdateWritingStoredValuesCountsOneRow)
{
    const QString t = QStringLiteral("kq32_same");
    Make(right, t, kIdV, {"1, 'a'"});
    const KQValue a = KQValue::Text(QStringLiteral("a"));
    const KQValue one = KQValue::Text(QStringLiteral("1"));
    // The bound values point to a and one, which must live until the statement has run. Their
    // order is that of the question marks: first v, then id.
    std::vector<KQBoundValue> values(2);
    values[0].value = &a;
    values[1].value = &one;
    values[1].sqlType = SQL_INTEGER;
    // Starts at -1, so a count that was never filled in is not mistaken for a result.
    std::int64_t changed = -1;
    QString error;
    ASSERT_EQ(right.ExecBound(QStringLiteral("UPDATE %1 SET v = ? WHERE id = ?").arg(t), values,
                              &changed, &error),
              1)
        << error.toStdString();
    EXPECT_EQ(changed, 1);
}

// Five marked rows, the third of which cannot be written.
TEST_P(RowSyncDb, CopyOfMarkedRowsFailsWholeOrStops)
{
    // One run over five marked rows that ends early. The fields choose what goes wrong at which
    // row, and then what must be reported as done.
    struct Case
    {
        const char* name;
        bool transaction;
        bool violation;    // row 3 breaks a UNIQUE constraint
        int stopAtCount;   // a stop requested during this row's count (0 none)
        bool keylessThird; // row 3 matches two rows: the question, answered No
        int result;
        std::vector<int> done;
        const char* ending; // of the error message
    };
    const Case cases[] = {
        {"ViolationRolledBack",
         true,
         true,
         0,
         false,
         0,
         {},
         "0 of 5 marked rows were copied. The changes of this run were rolled back."},
        {"ViolationWithoutTransaction",
         false,
         true,
         0,
         false,
         0,
         {0, 1},
         "2 of 5 marked rows were copied."},
        {"StopAfterSecond", true, false, 2, false, 1, {0, 1}, ""},
        {"NoAtThird", true, false, 0, true, 1, {0, 1}, ""},
    };
    const QString t = QStringLiteral("kq32_all");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> rows;
        // Rows are (1, 1, 'r') to (5, 5, 'r'). In the keyless case the fourth becomes a twin of
        // the third, (3, 3, 'r'), told apart by h = 3 and h = 4.
        for (int i = 1; i <= 5; ++i)
            rows.push_back(QStringLiteral("%1, %1, 'r'").arg(c.keylessThird && i == 4 ? 3 : i) +
                           (c.keylessThird ? QStringLiteral(", %1").arg(i) : QString()));
        // Holds u = 33 in advance. When the third row is to be updated to u = 33, the UNIQUE
        // constraint refuses it.
        rows.push_back(QStringLiteral("9, 33, 'z'") +
                       (c.keylessThird ? QStringLiteral(", 9") : QString()));
        // Keyless: column h, which the lists do not show, tells rows 3 and 4 apart.
        Make(right, t,
             c.keylessThird ? QStringLiteral("id INTEGER, u INTEGER, v VARCHAR(10), h INTEGER")
                            : QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, u INTEGER UNIQUE, "
                                             "v VARCHAR(10)"),
             rows);
        rt = KQTableInfo();
        DescribeTable(rt, &right, t,
                      {QStringLiteral("id"), QStringLiteral("u"), QStringLiteral("v")}, QString());
        // Decides whether the copy runs in one transaction. With it, the failure takes back rows 0
        // and 1 as well; without it, they stay changed.
        right.m_useDbTransaction = c.transaction ? 1 : 0;
        HandLists lists;
        // The key is named through the target list. Leaving it out makes the row be searched by
        // all three shown columns, which match both twins.
        lists.Columns({QStringLiteral("id"), QStringLiteral("u"), QStringLiteral("v")},
                      c.keylessThird ? QStringList() : QStringList{QStringLiteral("id")});
        for (int i = 1; i <= 5; ++i) {
            const QString id = QString::number(c.keylessThird && i == 4 ? 3 : i);
            const QString u = c.violation && i == 3 ? QStringLiteral("33") : id;
            lists.Pair({id, u, QStringLiteral("L")}, {id, id, QStringLiteral("r")});
        }
        KQLongOperationContext context;
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = &lists.source;
        job.rightList = &lists.target;
        job.rows = {0, 1, 2, 3, 4};
        job.context = &context;
        int counts = 0;
        job.afterCount = [&] {
            // Counts the calls from 1, so a stopAtCount of 0 never asks for a stop. With 2, the
            // stop is requested in the middle of the second row: that row is still finished and
            // the third is not begun.
            if (++counts == c.stopAtCount)
                context.requestStop();
        };
        // Used in the keyless case alone; the other cases show no question and leave it in the
        // list, which is replaced for the next case.
        boxes.answers = {kq::IDNO};
        boxes.texts.clear();
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(r.result, c.result) << r.errorText.toStdString();
        EXPECT_EQ(r.done, c.done);
        // Both cases with result 1 ended early by a stop or by No, so here stopped goes with
        // success and never with an error.
        EXPECT_EQ(r.stopped, c.result == 1);
        // The table must agree with the report: after a stop the two finished rows are kept, even
        // in a transaction, while a rollback leaves none.
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = 'L'").arg(t)),
                  static_cast<std::int64_t>(c.done.size()));
        if (c.result == 0) {
            // The index in the list, counted from 0, so the third row is 2.
            EXPECT_EQ(r.failingRow, 2);
            EXPECT_FALSE(r.errorText.isEmpty());
            EXPECT_TRUE(r.statement.contains(QStringLiteral("UPDATE")))
                << r.statement.toStdString();
            EXPECT_TRUE(r.Message().startsWith(r.errorText + QStringLiteral("\r\n")));
            EXPECT_TRUE(r.Message().endsWith(QString::fromUtf8(c.ending)))
                << r.Message().toStdString();
        }
        if (c.keylessThird) {
            // The question names the rows it would change.
            EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("2 rows will be changed. Continue?"
                                                              "\r\n\r\nid = 3, u = 3, v = 'r'"
                                                              "\r\nid = 3, u = 3, v = 'r'")});
        }
        // Whatever way the run ended, its transaction must be closed; otherwise the next case
        // would work inside it.
        EXPECT_EQ(right.m_inTransaction, 0);
    }
    right.m_useDbTransaction = 1;
}

// Failing script sink: its third write fails.
class FailingSink : public KQScriptSink
{
protected:
    // The first two writes reach the file, so the failure comes after the script has been begun,
    // as with a disk that fills up. The counter belongs to the object, and a new sink starts again
    // at one.
    bool Write(const QByteArray& bytes) override
    {
        if (++writes == 3) {
            m_error = QStringLiteral("No space left on device");
            return false;
        }
        return KQScriptSink::Write(bytes);
    }

private:
    int writes = 0;
};

// With a script sink the copy writes its statements to a file and leaves the target table alone.
// It runs once with a sink that works and once with one that fails on the third write, where no
// row may count as done.
TEST_P(RowSyncDb, SqlOnlyWritesTheScript)
{
    const QString t = QStringLiteral("kq32_script");
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        Make(left, t, kIdV, {"1, 'a'", "2, 'b'", "4, 'd'"});
        Make(right, t, kIdV, {"1, 'x'", "3, 'c'", "4, 'd'"});
        Compare(t, QStringLiteral("id,v"));
        const std::vector<int> rows = MarkAllLeft();
        // Id 4 is equal on both sides and stays unmarked, so the list has four rows and three are
        // copied.
        ASSERT_EQ(rows, (std::vector<int>{0, 1, 2}));
        QTemporaryDir dir;
        // Declared after the temporary folder, so the sinks are gone before the folder is removed.
        FailingSink failingSink;
        KQScriptSink plainSink;
        KQScriptSink& sink = failing ? failingSink : plainSink;
        ASSERT_TRUE(sink.Open(KQSyncScriptPath(dir.path())));
        KQCopyRowsJob job = Job(rows);
        job.script = &sink;
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        // Closed before the file is opened for reading below, so that everything written is in it.
        sink.Close();
        Apply(r, true);
        // The right table still has its old value and its three rows: nothing was executed in
        // either run.
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = 'x'").arg(t)), 1);
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM ") + t), 3);
        if (failing) {
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.errorText, QStringLiteral("No space left on device"));
            // Rows whose statements were already written are not reported either, as a script cut
            // short is of no use. Their marks therefore stay at 111, 222 and 333, ready for
            // another try.
            EXPECT_TRUE(r.done.empty());
            EXPECT_EQ(Marks(*result.left), (std::vector<KQRowMark>{111, 222, 333, 0}));
            continue;
        }
        ASSERT_EQ(r.result, 1) << r.errorText.toStdString();
        // The rows are still different on the server, so they fall back from marked to unmarked
        // and do not become 0.
        EXPECT_EQ(Marks(*result.left), (std::vector<KQRowMark>{111000, 222000, 333000, 0}));
        QFile file(KQSyncScriptPath(dir.path()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The statements between the client's head and the COMMIT (sync/scriptfile.h).
        const QString head = KQClientScriptHead(right.m_dbType, false);
        // Head and tail depend on the target's DBMS, because the script is meant to be run there.
        const QString tail = KQClientScriptTail(right.m_dbType);
        ASSERT_TRUE(text.startsWith(head) && text.endsWith(tail)) << text.toStdString();
        const QStringList lines = text.mid(head.size(), text.size() - head.size() - tail.size())
                                      .split(QStringLiteral(";\r\n"));
        // Each statement ends with a semicolon and a line break, so splitting three of them gives
        // four parts, the last one empty.
        ASSERT_EQ(lines.size(), 4) << text.toStdString();
        // Deletes first, then updates, then inserts, whatever the list order.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("DELETE FROM "))) << text.toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("UPDATE "))) << text.toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("INSERT INTO "))) << text.toStdString();
        EXPECT_TRUE(lines[3].isEmpty());
        // A script has nothing to bind values to, so each value must stand in it as a literal.
        EXPECT_FALSE(text.contains(QLatin1Char('?')));
    }
    // A folder where the script cannot be made.
    KQScriptSink sink;
    EXPECT_FALSE(sink.Open(KQSyncScriptPath(QStringLiteral("/nonexistent/kq32"))));
    EXPECT_FALSE(sink.ErrorText().isEmpty());
}

// The keys by which a copy's UPDATE or DELETE changes one row or none without counting first:
// the primary key and whole unique indexes, every column of one compared; never a part of a key,
// a plain index, a partial index or one of expressions, nor the keys of a PostgreSQL table whose
// child tables it also shows.
TEST_P(RowSyncDb, UniqueKeysThatPinARow)
{
    // A table, possibly with one further statement, and the columns a condition compares; pinned
    // says whether these can match at most one row.
    struct Case
    {
        const char* name;
        const char* only; // the DBMS the case is for (null: every one)
        const char* columns;
        const char* index; // "{t}" the table
        QStringList compared;
        bool pinned;
    };
    const char* keyed = "a INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)";
    const char* pair = "a INTEGER NOT NULL, b INTEGER NOT NULL, v VARCHAR(10), PRIMARY KEY (a, b)";
    const char* plain = "a INTEGER, v VARCHAR(10)";
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), v = QStringLiteral("v");
    // A partial index says nothing about the rows outside it: with WHERE a > 0, the value -1 may
    // occur twice. An index on lower(v) is unique in the expression and not in a column. In
    // PostgreSQL a parent's key does not cover its child tables, so a query on the parent may show
    // the same key twice.
    const Case cases[] = {
        {"PrimaryKey", nullptr, keyed, "", {a}, true},
        {"PrimaryKeyAndMore", nullptr, keyed, "", {v, a}, true},
        {"PartOfAKey", nullptr, pair, "", {a, v}, false},
        {"WholeCompositeKey", nullptr, pair, "", {b, a}, true},
        {"UniqueIndex", nullptr, plain, "CREATE UNIQUE INDEX {t}_u ON {t} (a)", {a}, true},
        {"PlainIndex", nullptr, plain, "CREATE INDEX {t}_i ON {t} (a)", {a, v}, false},
        {"NoKey", nullptr, plain, "", {a, v}, false},
        {"PartialIndex", "PostgreSQL", plain, "CREATE UNIQUE INDEX {t}_p ON {t} (a) WHERE a > 0",
         {a, v}, false},
        {"PartialIndex", "SQLite", plain, "CREATE UNIQUE INDEX {t}_p ON {t} (a) WHERE a > 0",
         {a, v}, false},
        {"IndexOfExpressions", "PostgreSQL", plain, "CREATE UNIQUE INDEX {t}_e ON {t} (lower(v))",
         {a, v}, false},
        {"IndexOfExpressions", "SQLite", plain, "CREATE UNIQUE INDEX {t}_e ON {t} (lower(v))",
         {a, v}, false},
        {"ParentOfChildTables", "PostgreSQL", keyed, "CREATE TABLE {t}_child () INHERITS ({t})",
         {a, v}, false},
    };
    const QString t = QStringLiteral("kq117_keys");
    for (const Case& c : cases) {
        if (c.only && dbms != c.only)
            continue;
        SCOPED_TRACE(c.name);
        // The child goes first: PostgreSQL does not drop a table that another inherits from, and
        // Make begins by dropping this one.
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE %1_child").arg(t));
        Make(right, t, QString::fromUtf8(c.columns), {});
        if (*c.index)
            Exec(*right.Database(), QString::fromUtf8(c.index).replace(QStringLiteral("{t}"), t));
        KQTableInfo table;
        DescribeTable(table, &right, t, {a, v}, QString());
        KQRowChangeRun run(&right, nullptr);
        EXPECT_EQ(run.PinsUniqueKey(&table, c.compared), c.pinned);
        // Make does not know the child table, so TearDown would not remove it, and it would hold
        // back the drop of the parent.
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE %1_child").arg(t));
    }
}

// A row whose key the table may hold more than once is still counted, and two rows are asked
// about: a NULL in a unique column (NULLs are never equal), and on SQLite a column without a
// declared type, whose unique index holds the number 1.5 beside the text '1.5' (both read as
// 1.5). Answered No, nothing changes.
TEST_P(RowSyncDb, KeysThatMayRepeatAreCounted)
{
    // A table with a unique column in which two rows still answer to the same key, with the cell
    // text by which the copy looks for them.
    struct Case
    {
        const char* name;
        const char* only;
        const char* columns;
        std::vector<QString> rows;
        QString key; // the target cell of the key column
    };
    const Case cases[] = {
        {"NullInAUniqueColumn", nullptr, "k INTEGER UNIQUE, v VARCHAR(10)",
         {"NULL, 'a'", "NULL, 'a'", "1, 'a'"}, QString()},
        {"UntypedUniqueColumn", "SQLite", "k UNIQUE, v VARCHAR(10)",
         {"1.5, 'a'", "'1.5', 'a'", "2, 'a'"}, QStringLiteral("1.5")},
    };
    const QString t = QStringLiteral("kq117_repeat");
    for (const Case& c : cases) {
        if (c.only && dbms != c.only)
            continue;
        SCOPED_TRACE(c.name);
        Make(right, t, QString::fromUtf8(c.columns), c.rows);
        rt = KQTableInfo();
        DescribeTable(rt, &right, t, {QStringLiteral("k"), QStringLiteral("v")},
                      QStringLiteral("k"));
        HandLists lists;
        // Column k is named as the key, so the copy has a reason to trust it; the test checks that
        // it counts all the same.
        lists.Columns({QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("k")});
        lists.Pair({c.key, QStringLiteral("z")}, {c.key, QStringLiteral("a")});
        // The rows were added as plain texts. A NULL key has to be set again with its kind, or the
        // cell would stand for the text itself and match no row.
        if (c.key.isEmpty()) {
            lists.source.store.GetRow(0)->SetCell(QString::fromLatin1(KQ_NULL_TEXT), 0,
                                                  KQRowCellKind::Null);
            lists.target.store.GetRow(0)->SetCell(QString::fromLatin1(KQ_NULL_TEXT), 0,
                                                  KQRowCellKind::Null);
        }
        boxes.answers = {kq::IDNO};
        boxes.texts.clear();
        KQCopyRowsJob job = lists.Job(lt, rt);
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(r.result, 1) << r.Message().toStdString();
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.done.empty());
        // Fatal, because the next check reads the first text and would go past the end of an empty
        // list.
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("2 rows will be changed. Continue?")))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(Count(right, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v = 'z'").arg(t)), 0);
    }
}

// Registers every test above once for each configured driver. The driver's name ends the test's
// name, which allows filtering by DBMS; GoogleTest accepts only letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(Drivers, RowSyncDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
