// The program's writes on a MariaDB session whose sql_mode is not strict: there the server stores
// a value the column cannot hold changed (NULL into NOT NULL as '', a text cut, a number
// clipped, an invalid date as zero) with only a warning. Each writer must refuse such a value as
// a strict server does, leave the target as it was, and give the session its own sql_mode back.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "controls/recordgridmodel.h"
#include "core/lists/rowmark.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "sync/restore/applysaved.h"
#include "sync/rows/editedrows.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/rows/rowchange.h"
#include "sync/rows/rowsync.h"
#include "sync/syncoptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QStringList kColumns = {L("id"), L("n"), L("s"), L("i"), L("dt")};
// The target's row 1 as the columns above, and as Row() reads it.
const QStringList kStored = {L("1"), L("a"), L("ab"), L("1"), L("2020-01-01")};
const char* const kStoredRow = "1|a|ab|1|2020-01-01";

// A value written into one column of row 1; the literal is as a SQL text writes it.
struct Kind
{
    const char* label;
    int column;          // in kColumns
    const char* literal; // "NULL" for NULL
    bool fits;           // the column holds it as it is
    const char* stored;  // row 1 after a write of a value that fits
};

const Kind kKinds[] = {
    {"NULL into NOT NULL", 1, "NULL", false, ""},
    {"too long text", 2, "'abcdef'", false, ""},
    {"out-of-range integer", 3, "1000", false, ""},
    {"invalid date", 4, "'2020-02-30'", false, ""},
    {"a value that fits", 2, "'xyz'", true, "1|a|xyz|1|2020-01-01"},
};

QString Unquoted(const char* literal)
{
    QString text = L(literal);
    if (text.startsWith(u'\''))
        text = text.mid(1, text.size() - 2);
    return text;
}

class LenientSession : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* dbms = FindTestDbms("MariaDB");
        ASSERT_NE(dbms, nullptr);
        ASSERT_EQ(left.Open(QString::fromStdString(dbms->leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(dbms->rightDsn)), 1);
        left.m_useDbTransaction = 1;
        right.m_useDbTransaction = 1;
        ASSERT_TRUE(dir.isValid());
        Drop();
    }
    void TearDown() override { Drop(); }
    void Drop()
    {
        for (KQConnection* c : {&left, &right})
            if (c->Database())
                ExecQuiet(*c->Database(), L("DROP TABLE kqlm_t"));
    }
    // The target table with row 1, and its session made lenient.
    void MakeTarget()
    {
        Drop();
        Exec(*right.Database(), L("CREATE TABLE kqlm_t (id INTEGER PRIMARY KEY, n VARCHAR(10) NOT "
                                  "NULL, s VARCHAR(3), i TINYINT, dt DATE) ENGINE=InnoDB"));
        Exec(*right.Database(), L("INSERT INTO kqlm_t VALUES (1, 'a', 'ab', 1, '2020-01-01')"));
        Exec(*right.Database(), L("SET SESSION sql_mode = '%1'").arg(L(mode)));
    }
    QString First(KQConnection& c, const QString& sql)
    {
        odbc::Statement st(*c.Database());
        std::optional<QString> out;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql, &out))) << sql.toStdString();
        return out ? *out : L("NULL");
    }
    QString Rows()
    {
        return First(right, L("SELECT GROUP_CONCAT(CONCAT_WS('|', id, IFNULL(n, '<null>'), s, i, "
                              "dt) ORDER BY id SEPARATOR ',') FROM kqlm_t"));
    }
    QString Mode() { return First(right, L("SELECT @@SESSION.sql_mode")); }
    // A saved run of the commands, in order.
    QString CommandFile(const QStringList& texts)
    {
        QByteArray bytes;
        for (const QString& text : texts) {
            KQSqlCommandInfo command;
            command.SetText(text);
            EXPECT_EQ(command.AppendTo(bytes), 1);
        }
        const QString file = dir.filePath(L("run.bsq"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(bytes) == bytes.size());
        return file;
    }
    QString UpdateSql(const Kind& k) const
    {
        return L("UPDATE kqlm_t SET %1 = %2 WHERE id = 1").arg(kColumns[k.column], L(k.literal));
    }

public:
    // Each road: whether it reported success, and what it said.
    bool Copy(const Kind& k, QString* said)
    {
        KQTableInfo lt, rt;
        DescribeTable(rt, &right, L("kqlm_t"), kColumns, L("id"));
        KQGridData source, target;
        for (const QString& n : kColumns) {
            source.InsertColumn(-1, n);
            target.InsertColumn(-1, n);
        }
        target.ownerColumnNames = QStringList{L("id")};
        QStringList from = kStored;
        from[k.column] = Unquoted(k.literal);
        source.store.AddRow(&from, 0, 111, 0);
        target.store.AddRow(&kStored, 0, KQ_MARK_DIFFERENT, 0);
        if (L(k.literal) == L("NULL"))
            source.store.GetRow(0)->SetCell(QString::fromLatin1(KQ_NULL_TEXT), k.column,
                                            KQRowCellKind::Null);
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = &source;
        job.rightList = &target;
        job.direction = 2;
        job.rows = {0};
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        *said = r.Message();
        return r.result == 1 && r.done == std::vector<int>{0};
    }
    bool Restore(const Kind& k, QString* said)
    {
        const QString file = CommandFile({UpdateSql(k)});
        KQTableInfo source, target;
        source.m_connection = &left;
        target.m_connection = &right;
        source.m_name = target.m_name = L("kqlm_t");
        KQSyncOptions o;
        o.direction = 2;
        o.leftTable = &source;
        o.rightTable = &target;
        QString sql;
        return KQApplySavedSql(&target, file, 0, said, &sql, &o) == 1;
    }
    bool WriteBack(const Kind& k, QString* said)
    {
        KQTableInfo table;
        table.m_connection = &right;
        table.m_kind = KQ_OBJ_TABLE;
        table.m_name = L("kqlm_t");
        KQRowStatement st;
        st.kind = KQRowChangeKind::Update;
        st.status = KQRowChangeStatus::Ready;
        st.sql = UpdateSql(k);
        KQEditedSide none, side;
        side.edited = true;
        side.table = &table;
        side.statement = &st;
        const KQWriteEditedResult r = KQWriteEditedRows(none, side);
        *said = r.errorText;
        return r.failingSide < 0 && r.outcome[1] == KQEditOutcome::Applied;
    }
    // Row 2 of a source table whose columns hold the value, into the target table.
    bool Migrate(const Kind& k, QString* said)
    {
        Exec(*left.Database(), L("CREATE TABLE kqlm_t (id INTEGER PRIMARY KEY, n VARCHAR(10), "
                                 "s VARCHAR(10), i INTEGER, dt VARCHAR(10)) ENGINE=InnoDB"));
        QStringList values = {L("2"), L("'b'"), L("'b'"), L("2"), L("'2020-01-02'")};
        values[k.column] = L(k.literal);
        Exec(*left.Database(), L("INSERT INTO kqlm_t VALUES (%1)").arg(values.join(L(", "))));
        KQTableInfo s;
        s.m_connection = &left;
        s.m_kind = KQ_OBJ_TABLE;
        s.m_name = L("kqlm_t");
        KQTableInfo t = s;
        t.m_connection = &right;
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.data = 1;
        args.context = &context;
        const int r = KQMigrateTable(args);
        *said = context.errorText();
        return r == 1;
    }

    KQConnection left;
    KQConnection right;
    QTemporaryDir dir;
    // The target session's sql_mode while a road runs.
    const char* mode = "NO_ENGINE_SUBSTITUTION";
};

// Road x kind: a value the column cannot hold fails the write and leaves row 1 as it was; one
// that fits is written. The session's lenient sql_mode comes back either way.
TEST_F(LenientSession, AValueTheColumnCannotHoldIsRefusedOnEveryRoad)
{
    struct Road
    {
        const char* label;
        bool (LenientSession::*run)(const Kind&, QString*);
    };
    const Road roads[] = {
        {"copy of differences", &LenientSession::Copy},
        {"restore of a saved run", &LenientSession::Restore},
        {"write-back of an edited row", &LenientSession::WriteBack},
        {"migration of data", &LenientSession::Migrate},
    };
    for (const char* lenient : {"NO_ENGINE_SUBSTITUTION", ""})
        for (const Road& road : roads) {
            for (const Kind& k : kKinds) {
                SCOPED_TRACE(std::string(road.label) + ": " + k.label + ", sql_mode '" + lenient +
                             "'");
                mode = lenient;
                MakeTarget();
                ExecQuiet(*left.Database(), L("DROP TABLE kqlm_t"));
                QString said;
                const bool ok = (this->*road.run)(k, &said);
                const bool migration = road.run == &LenientSession::Migrate;
                EXPECT_EQ(ok, k.fits) << said.toStdString();
                if (k.fits) {
                    EXPECT_EQ(Rows(),
                              migration ? L(kStoredRow) + L(",2|b|xyz|2|2020-01-02") : L(k.stored));
                } else {
                    EXPECT_EQ(Rows(), L(kStoredRow));
                    EXPECT_FALSE(said.isEmpty());
                }
                EXPECT_EQ(Mode(), L(lenient));
            }
        }
}

// A restore of INSERTs, one of whose rows holds a text too long for its column, in each error
// mode: on a lenient session it ends as on a strict one (the rows that stand, the counts, the
// result), and the session keeps its own sql_mode.
TEST_F(LenientSession, ARestoreEndsAsOnAStrictSessionInEachErrorMode)
{
    struct Outcome
    {
        int result = -1;
        int synchronized = -1;
        int errors = -1;
        QString rows;
        bool operator==(const Outcome&) const = default;
    };
    const auto restore = [&](const char* sqlMode, int errorMode) {
        mode = sqlMode;
        MakeTarget();
        const QString file =
            CommandFile({L("INSERT INTO kqlm_t (id, n, s) VALUES (2, 'b', 'b')"),
                         L("INSERT INTO kqlm_t (id, n, s) VALUES (3, 'c', 'cccc')"),
                         L("INSERT INTO kqlm_t (id, n, s) VALUES (4, 'd', 'd')")});
        KQTableInfo target;
        target.m_connection = &right;
        target.m_name = L("kqlm_t");
        KQSyncOptions o;
        o.errorMode = errorMode;
        QString error, sql;
        Outcome out;
        out.result = KQApplySavedSql(&target, file, 0, &error, &sql, &o);
        out.synchronized = o.synchronizedCount;
        out.errors = o.errorCount;
        out.rows = First(right, L("SELECT GROUP_CONCAT(CONCAT(id, s) ORDER BY id) FROM kqlm_t"));
        EXPECT_EQ(Mode(), L(sqlMode));
        return out;
    };
    for (int errorMode : {0, 1, 2, 3}) {
        SCOPED_TRACE("error mode " + std::to_string(errorMode));
        const Outcome strict = restore("STRICT_TRANS_TABLES", errorMode);
        EXPECT_FALSE(strict.rows.contains(L("3c"))) << strict.rows.toStdString();
        for (const char* lenient : {"NO_ENGINE_SUBSTITUTION", ""}) {
            const Outcome o = restore(lenient, errorMode);
            EXPECT_TRUE(o == strict)
                << lenient << ": " << o.result << " " << o.synchronized << " " << o.errors << " "
                << o.rows.toStdString() << " / strict " << strict.result << " "
                << strict.synchronized << " " << strict.errors << " " << strict.rows.toStdString();
        }
    }
}

} // namespace
