// The copy of many marked rows, whose statements go several a statement where each pins its row:
// after a real comparison of two tables with a composite key, decimals, bytes and NULLs, the copy
// of every difference (deletes, updates, inserts) either leaves the right table as the left one,
// or fails at the row that fails alone, with that row's own error, and rolls back whole: a row
// the target refuses at the start, inside or at the end of its statement's rows, a row another
// session changed after the comparison, a trigger that skips or refuses a row.

#include "twosidesdb.h"

#include "controls/recordgridmodel.h"
#include "support/tracecapture.h"
#include "sync/rows/rowsync.h"

#include <gtest/gtest.h>

#include <map>

using namespace kqtest;

namespace {

const QString kTable = QStringLiteral("kq117_batch");

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

class CopyBatchDb : public TwoSidesDb
{
protected:
    QString Bytes(const char* hex) const
    {
        return Is("PostgreSQL") ? QStringLiteral("decode('%1', 'hex')").arg(L(hex))
                                : QStringLiteral("X'%1'").arg(L(hex));
    }

    // The columns of the tables: a key of two columns, a decimal, bytes and a text.
    QString Columns() const
    {
        const QString binary = Is("PostgreSQL") ? L("BYTEA")
                               : Is("MariaDB")  ? L("VARBINARY(8)")
                                                : L("BLOB");
        return QStringLiteral("id INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, d NUMERIC(20,6), "
                              "b %1, v VARCHAR(20), PRIMARY KEY (id, k2)")
            .arg(binary);
    }
    // Left: ids 1..12; right: ids 1..8 with other values (v 'r', the sixth NULL), none of
    // 9..12, and 20..23 that the left lacks. Extra: the right table's further clauses.
    void MakeTables(const QString& extra)
    {
        const QString columns = Columns();
        QStringList leftRows, rightRows;
        for (int id = 1; id <= 12; ++id) {
            const QString d = id % 4 == 0 ? L("NULL") : QStringLiteral("12345678.%1").arg(id, 6, 10, QLatin1Char('0'));
            const QString b = id % 3 == 0 ? L("NULL") : Bytes(id % 2 ? "00FF10" : "7F");
            leftRows << QStringLiteral("%1, 'k%1', %2, %3, 'L%1'").arg(id).arg(d, b);
            if (id <= 8)
                rightRows << QStringLiteral("%1, 'k%1', %2, %3, %4")
                                 .arg(id)
                                 .arg(d, b, id == 6 ? L("NULL") : L("'r'"));
        }
        for (int id = 20; id <= 23; ++id)
            rightRows << QStringLiteral("%1, 'k%1', 1.5, %2, 'gone'").arg(id).arg(Bytes("01"));
        Make(left, kTable, columns, leftRows);
        Make(right, kTable, columns + extra, rightRows);
    }

    // Compares the tables by (id, k2) and marks every left row that differs; the rows marked,
    // and in byId the list row of each id.
    std::vector<int> CompareAndMarkAll()
    {
        const QStringList fields{L("id"), L("k2"), L("d"), L("b"), L("v")};
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, kTable, fields, L("id"));
        DescribeTable(rt, &right, kTable, fields, L("id"));
        lt.m_orderBy.Add(L("k2"), 1);
        rt.m_orderBy.Add(L("k2"), 1);
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        result = KQDataCompareResult();
        KQRunDataComparison(job, progress, stop, result);
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        std::vector<int> rows;
        byId.clear();
        for (int r = 0; result.left && r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            const QString id = row->GetCell(0).isEmpty() ? result.right->store.GetRow(r)->GetCell(0)
                                                         : row->GetCell(0);
            byId[id.toInt()] = r;
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(r);
            }
        }
        return rows;
    }

    KQCopyRowsResult Copy(const std::vector<int>& rows)
    {
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = 2;
        job.rows = rows;
        return KQCopyMarkedRows(job);
    }

    // A side's rows in id order, each id|k2|d|hex(b)|v with ~ for NULL.
    QString Rows(KQConnection& c)
    {
        if (Is("PostgreSQL"))
            return Query(c, QStringLiteral("SELECT string_agg(concat_ws('|', id, k2, "
                                           "coalesce(d::text, '~'), coalesce(upper(encode(b, "
                                           "'hex')), '~'), coalesce(v, '~')), ',' ORDER BY id) "
                                           "FROM %1")
                                .arg(kTable));
        if (Is("MariaDB"))
            return Query(c, QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', id, k2, IFNULL(d, "
                                           "'~'), IFNULL(HEX(b), '~'), IFNULL(v, '~')) ORDER BY "
                                           "id) FROM %1")
                                .arg(kTable));
        return Query(c, QStringLiteral("SELECT group_concat(x, ',') FROM (SELECT id || '|' || k2 "
                                       "|| '|' || ifnull(d, '~') || '|' || CASE WHEN b IS NULL "
                                       "THEN '~' ELSE hex(b) END || '|' || ifnull(v, '~') || '|' "
                                       "|| typeof(d) AS x FROM %1 ORDER BY id)")
                            .arg(kTable));
    }

    std::map<int, int> byId;
};

struct FaultCase
{
    const char* name;
    const char* dbms;  // "" every DBMS
    const char* extra; // the right table's further clauses
    // Run on the right side after the comparison (%1 the table), "" none; "TRIGGER" the test's
    // trigger on the DBMS.
    const char* after;
    int id;              // the row that fails (its id), 0 none
    const char* message; // in the error text or the statement ("" any)
};

TEST_P(CopyBatchDb, FailsAtTheRowThatFailsAloneAndRollsBack)
{
    const FaultCase cases[] = {
        {"NoFault", "", "", "", 0, ""},
        {"FirstUpdateRefused", "", ", CHECK (v <> 'L1')", "", 1, ""},
        {"UpdateInsideRefused", "", ", CHECK (v <> 'L4')", "", 4, ""},
        {"LastUpdateRefused", "", ", CHECK (v <> 'L8')", "", 8, ""},
        {"FirstInsertRefused", "", ", CHECK (v <> 'L9')", "", 9, ""},
        {"LastInsertRefused", "", ", CHECK (v <> 'L12')", "", 12, ""},
        {"UpdatedRowChangedMeanwhile", "", "", "UPDATE %1 SET v = 'other' WHERE id = 5", 5,
         "Can not find row"},
        {"DeletedRowChangedMeanwhile", "", "", "UPDATE %1 SET v = 'other' WHERE id = 22", 22,
         "Can not find row"},
        {"DeletedRowGoneMeanwhile", "", "", "DELETE FROM %1 WHERE id = 20", 20,
         "Can not find row"},
        {"TriggerSkipsAnInsert", "SQLite", "",
         "CREATE TRIGGER kq117_t BEFORE INSERT ON %1 WHEN NEW.id = 10 BEGIN SELECT "
         "RAISE(IGNORE); END",
         10, "0 rows were affected, 1 expected."},
        {"TriggerSkipsAnInsert", "PostgreSQL", "", "TRIGGER", 10,
         "0 rows were affected, 1 expected."},
        {"TriggerSkipsAnUpdate", "PostgreSQL", "", "TRIGGER", 3, "Can not find row"},
        {"TriggerRefusesAnInsert", "MariaDB", "",
         "CREATE TRIGGER kq117_t BEFORE INSERT ON %1 FOR EACH ROW BEGIN IF NEW.id = 10 THEN "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused ten'; END IF; END",
         10, "refused ten"},
    };
    for (const FaultCase& c : cases) {
        if (*c.dbms && !Is(c.dbms))
            continue;
        SCOPED_TRACE(c.name);
        if (Is("PostgreSQL"))
            ExecQuiet(*right.Database(), L("DROP FUNCTION kq117_skip() CASCADE"));
        MakeTables(L(c.extra));
        const QString leftRows = Rows(left);
        const std::vector<int> rows = CompareAndMarkAll();
        ASSERT_EQ(rows.size(), 16u);
        const QString after = L(c.after);
        if (after == QLatin1String("TRIGGER")) {
            // Skips the row: the trigger returns no row for it.
            Exec(*right.Database(),
                 QStringLiteral("CREATE FUNCTION kq117_skip() RETURNS trigger LANGUAGE plpgsql "
                                "AS $$ BEGIN IF NEW.id = %1 THEN RETURN NULL; END IF; RETURN "
                                "NEW; END $$")
                     .arg(c.id));
            Exec(*right.Database(),
                 QStringLiteral("CREATE TRIGGER kq117_t BEFORE INSERT OR UPDATE ON %1 FOR EACH "
                                "ROW EXECUTE FUNCTION kq117_skip()")
                     .arg(kTable));
        } else if (!after.isEmpty()) {
            Exec(*right.Database(), after.arg(kTable));
        }
        const QString before = Rows(right);

        const KQCopyRowsResult r = Copy(rows);
        if (c.id == 0) {
            EXPECT_EQ(r.result, 1) << r.Message().toStdString();
            EXPECT_EQ(r.done, rows);
            EXPECT_EQ(Rows(right), leftRows);
            continue;
        }
        EXPECT_EQ(r.result, 0);
        ASSERT_TRUE(byId.count(c.id));
        EXPECT_EQ(r.failingRow, byId[c.id]) << r.Message().toStdString();
        EXPECT_TRUE(r.errorText.contains(L(c.message)) || r.statement.contains(L(c.message)))
            << r.errorText.toStdString() << "\n"
            << r.statement.toStdString();
        // A row not found is named by its own values.
        if (QString(L(c.message)).startsWith(QLatin1String("Can not find row"))) {
            EXPECT_TRUE(r.statement.contains(QStringLiteral("k%1").arg(c.id)))
                << r.statement.toStdString();
        }
        EXPECT_TRUE(r.rolledBack);
        EXPECT_TRUE(r.done.empty());
        EXPECT_TRUE(r.Message().endsWith(
            L("0 of 16 marked rows were copied. The changes of this run were rolled back.")))
            << r.Message().toStdString();
        EXPECT_EQ(Rows(right), before);
    }
    if (Is("PostgreSQL"))
        ExecQuiet(*right.Database(), L("DROP FUNCTION kq117_skip() CASCADE"));
}

// Texts, decimals, bytes and NULLs go together in one statement of many rows exactly as the
// rows' own statements would write them. Each case is a row the right side has with other
// values ('r', other digits and bytes), so that the rows' statements write the left's values
// over a condition that finds them whatever was written; the same texts also go in rows that
// are deleted (their conditions compare them) and inserted.
TEST_P(CopyBatchDb, ValuesStayExactInOneStatementOfManyRows)
{
    struct ValueCase
    {
        const char* name;
        const char* v; // nullptr: NULL
        // The decimal differs too: the row goes with the other such rows next to it (rows go
        // together in list order), apart from a text that would spoil a statement of them all
        // (a wrong text then fails it, and the rows that run alone hide the fault).
        bool decimalToo;
    };
    const ValueCase cases[] = {
        {"Backslash", "back\\slash \\n", true},
        {"BackslashN", "a\\nb\\u0041", true},
        {"Braces", "{1,2}", true},
        {"Comma", "a,b", true},
        {"TheWordNull", "NULL", true},
        {"DoubleQuotes", "say \"hi\"", false},
        {"EndsInABackslash", "ends\\", false},
        {"Blanks", "  two  ", false},
        {"Empty", "", false},
        {"Quote", "O'Brien", false},
        {"LineEnds", "a\r\nb\tc", false},
        {"NotAscii", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x9c\x93", false},
        {"ControlCharacters", "\x01x\x1f\x7f", false},
        {"OutsideTheBmp", "\xf0\x9f\x98\x80!", false},
        {"Null", nullptr, false},
    };
    const auto literal = [this](const char* v) {
        if (!v)
            return L("NULL");
        QString text = L(v);
        text.replace(L("'"), L("''"));
        if (Is("MariaDB"))
            text.replace(L("\\"), L("\\\\"));
        return QStringLiteral("'%1'").arg(text);
    };
    const QString columns = Columns();
    QStringList leftRows, rightRows;
    int id = 0;
    for (const ValueCase& c : cases) {
        ++id;
        // Updated: v written over 'r'.
        leftRows << QStringLiteral("%1, 'k%1', 1.5, %2, %3").arg(id).arg(Bytes("01"), literal(c.v));
        rightRows << QStringLiteral("%1, 'k%1', %2, %3, 'r'")
                         .arg(id)
                         .arg(c.decimalToo ? L("2.5") : L("1.5"), Bytes("01"));
        // Deleted, found by its value.
        rightRows << QStringLiteral("%1, 'k%1', 2.5, NULL, %2").arg(100 + id).arg(literal(c.v));
        // Inserted.
        leftRows << QStringLiteral("%1, 'k%1', 3.5, %2, %3")
                        .arg(200 + id)
                        .arg(Bytes("5C7B"), literal(c.v));
    }
    // Updated in the decimal and the bytes as well: bytes that read as the array's own
    // characters (a quote, a backslash, braces, a comma), no bytes, and bytes over NULL.
    const char* bytes[] = {"225C7B2C7D", "", "00FF10", "7F"};
    for (int i = 0; i < 4; ++i) {
        ++id;
        leftRows << QStringLiteral("%1, 'k%1', 12345678.%2, %3, 'same'")
                        .arg(id)
                        .arg(id, 6, 10, QLatin1Char('0'))
                        .arg(Bytes(bytes[i]));
        rightRows << QStringLiteral("%1, 'k%1', 7, %2, 'same'")
                         .arg(id)
                         .arg(i == 3 ? L("NULL") : Bytes("01"));
    }
    Make(left, kTable, columns, leftRows);
    Make(right, kTable, columns, rightRows);
    const QString leftRowsRead = Rows(left);
    const std::vector<int> rows = CompareAndMarkAll();
    ASSERT_EQ(rows.size(), 3 * std::size(cases) + 4);
    // MariaDB counts the session's rollbacks to a savepoint: a statement of several rows that
    // is taken back (its rows then run alone) shows there.
    const QString takenBack = L("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                "WHERE VARIABLE_NAME = 'COM_ROLLBACK_TO_SAVEPOINT'");
    const QString takenBackBefore = Is("MariaDB") ? Query(right, takenBack) : QString();

    TraceCapture trace;
    const KQCopyRowsResult r = Copy(rows);
    EXPECT_EQ(r.result, 1) << r.Message().toStdString();
    EXPECT_EQ(r.done, rows);
    // Each statement of several rows stood: none was taken back to run its rows alone (which
    // would hide a value the statement of many rows cannot carry).
    EXPECT_EQ(trace.Text().find("in a statement of"), std::string::npos) << trace.Text();
    if (Is("MariaDB")) {
        EXPECT_EQ(Query(right, takenBack), takenBackBefore);
    }
    const QStringList got = Rows(right).split(u',');
    const QStringList want = leftRowsRead.split(u',');
    ASSERT_EQ(got.size(), want.size()) << Rows(right).toStdString();
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]);
}

// More rows of each kind than one statement takes: every statement of many rows stands, none
// is taken back to run its rows alone (SQLite refuses an expression nested a thousand deep,
// which a DELETE of a thousand rows joined by OR was).
TEST_P(CopyBatchDb, StatementsOfTheMostRowsStand)
{
    const int n = 1100;
    const QString columns = QStringLiteral(
        "id INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, d NUMERIC(20,6), b %1, v VARCHAR(20), "
        "PRIMARY KEY (id, k2)")
                                .arg(Is("PostgreSQL") ? L("BYTEA")
                                     : Is("MariaDB")  ? L("VARBINARY(8)")
                                                      : L("BLOB"));
    // Ids 1..n updated (v), n+1..2n deleted, 2n+1..3n inserted; a hundred rows a statement.
    QStringList leftRows, rightRows;
    QStringList l, r;
    for (int id = 1; id <= 3 * n; ++id) {
        const QString row = QStringLiteral("%1, 'k%1', 1.5, NULL, '%2'").arg(id);
        if (id <= n) {
            l << row.arg(L("L"));
            r << row.arg(L("R"));
        } else if (id <= 2 * n) {
            r << row.arg(L("gone"));
        } else {
            l << row.arg(L("new"));
        }
        if (l.size() == 100 || id == 3 * n) {
            leftRows << l.join(L("), ("));
            l.clear();
        }
        if (r.size() == 100 || id == 3 * n) {
            if (!r.isEmpty())
                rightRows << r.join(L("), ("));
            r.clear();
        }
    }
    Make(left, kTable, columns, leftRows);
    Make(right, kTable, columns, rightRows);
    const QString leftRowsRead = Rows(left);
    const std::vector<int> rows = CompareAndMarkAll();
    ASSERT_EQ(rows.size(), static_cast<size_t>(3 * n));

    TraceCapture trace;
    const KQCopyRowsResult result = Copy(rows);
    EXPECT_EQ(result.result, 1) << result.Message().toStdString();
    EXPECT_EQ(result.done, rows);
    EXPECT_EQ(trace.Text().find("in a statement of"), std::string::npos) << trace.Text();
    EXPECT_TRUE(Rows(right) == leftRowsRead);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CopyBatchDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
