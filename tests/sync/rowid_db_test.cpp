// Row identity on the three test drivers: which columns KQGetUniqInfo names for each shape of
// table, through the driver's best row identifier, the primary key or a unique index, and never
// part of a key.

#include "dbaccess/connection.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "support/tracecapture.h"
#include "tests/dbaccess/dbtestutil.h"

#include <gtest/gtest.h>

namespace {

using namespace kqtest;

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// Runs against the database behind leftDsn. The kq31r_ names are dropped both before and after a
// test, so leftovers from an aborted run cannot make the CREATE statements fail.
class RowIdentity : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(c.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        Drop();
    }
    void TearDown() override { Drop(); }
    void Drop()
    {
        // TearDown runs even when an assertion in SetUp has failed, so there may be no open
        // database here.
        if (!c.Database())
            return;
        // The view goes first because it selects from kq31r_int, and PostgreSQL refuses to drop a
        // table that a view still depends on. None of the drops says IF EXISTS, and a test may
        // create only some of these objects.
        ExecQuiet(*c.Database(), QStringLiteral("DROP VIEW kq31r_view"));
        for (const char* t : {"kq31r_int", "kq31r_text", "kq31r_ab", "kq31r_none", "kq31r_unn",
                              "kq31r_unull", "kq31r_bin"})
            ExecQuiet(*c.Database(), L("DROP TABLE ") + L(t));
        if (GetParam().name == "PostgreSQL")
            ExecQuiet(*c.Database(), QStringLiteral("DROP FUNCTION kq31r_proc()"));
        if (GetParam().name == "MariaDB")
            ExecQuiet(*c.Database(), QStringLiteral("DROP PROCEDURE kq31r_proc"));
    }
    void Run(const QString& sql) { Exec(*c.Database(), sql); }

    // Declared before c, so it is constructed first and destroyed last; its texts explain a failed
    // Open in SetUp.
    RecordingBoxes boxes;
    KQConnection c;
};

TEST_P(RowIdentity, NamesAWholeKeyOrNothing)
{
    const std::string dbms = GetParam().name;
    const bool lite = dbms == "SQLite";
    const bool maria = dbms == "MariaDB";
    // k is part of a primary key declared without a prefix length, which MariaDB accepts for
    // VARBINARY(16) but not for a BLOB.
    const QString bytes = dbms == "PostgreSQL" ? L("BYTEA")
                          : maria              ? L("VARBINARY(16)")
                                               : L("BLOB");
    Run(L("CREATE TABLE kq31r_int (a INTEGER PRIMARY KEY, b VARCHAR(10))"));
    // MariaDB can index a TEXT column only by a prefix, here 100 characters; the column is still
    // expected to be named as plain a.
    Run(maria ? L("CREATE TABLE kq31r_text (a TEXT NOT NULL, b INTEGER, PRIMARY KEY (a(100)))")
              : L("CREATE TABLE kq31r_text (a TEXT PRIMARY KEY, b INTEGER)"));
    Run(L("CREATE TABLE kq31r_ab (a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, c INTEGER, "
          "PRIMARY KEY (a, b))"));
    Run(L("CREATE TABLE kq31r_none (a INTEGER, b VARCHAR(10))"));
    Run(L("CREATE TABLE kq31r_unn (a INTEGER, b VARCHAR(10) NOT NULL, c INTEGER NOT NULL)"));
    // Index order (c, b) is the reverse of table order (b, c), so the result shows which of the
    // two orders was followed.
    Run(L("CREATE UNIQUE INDEX kq31r_unn_cb ON kq31r_unn (c, b)"));
    Run(L("CREATE TABLE kq31r_unull (a INTEGER, b VARCHAR(10))"));
    // b is nullable, and a unique index lets several rows hold NULL there, so it cannot identify a
    // row and no name is expected.
    Run(L("CREATE UNIQUE INDEX kq31r_unull_b ON kq31r_unull (b)"));
    Run(L("CREATE TABLE kq31r_bin (a INTEGER NOT NULL, k ") + bytes +
        L(" NOT NULL, PRIMARY KEY (a, k))"));
    Run(L("CREATE VIEW kq31r_view AS SELECT a, b FROM kq31r_int"));
    if (dbms == "PostgreSQL")
        Run(L("CREATE FUNCTION kq31r_proc() RETURNS integer AS 'SELECT 1' LANGUAGE SQL"));
    if (maria)
        Run(L("CREATE PROCEDURE kq31r_proc() SELECT 1"));

    struct Case
    {
        const char* table;
        int kind;
        int withRowid;
        QStringList names; // "untouched": the caller's list is left as it was
    };
    // A sentinel that tells a list left alone from one that was emptied: {} in a case means the
    // call must clear it.
    const QStringList untouched{L("untouched")};
    const QStringList rowid = lite ? QStringList{L("_ROWID_")} : QStringList{};
    // The kind given decides, not what the database holds: kq31r_int has a key, yet asked about as
    // a view or virtual table it must give 0 and leave the list alone.
    const std::vector<Case> cases = {
        // SQLite's row id is the key itself; without the option the key is named.
        {"kq31r_int", KQ_OBJ_TABLE, 0, {L("a")}},
        {"kq31r_int", KQ_OBJ_TABLE, 1, lite ? rowid : QStringList{L("a")}},
        {"kq31r_text", KQ_OBJ_TABLE, 0, {L("a")}},
        {"kq31r_ab", KQ_OBJ_TABLE, 0, {L("a"), L("b")}},
        {"kq31r_ab", KQ_OBJ_FIELD, 0, {L("a"), L("b")}},
        {"kq31r_none", KQ_OBJ_TABLE, 0, {}},
        {"kq31r_none", KQ_OBJ_TABLE, 1, rowid},
        // The driver's own order (MariaDB names the columns in table order), else index order.
        {"kq31r_unn", KQ_OBJ_TABLE, 0,
         maria ? QStringList{L("b"), L("c")} : QStringList{L("c"), L("b")}},
        {"kq31r_unull", KQ_OBJ_TABLE, 0, {}},
        // A key with a binary column identifies no rows; its other column alone is no key.
        {"kq31r_bin", KQ_OBJ_TABLE, 0, {}},
        {"kq31r_view", KQ_OBJ_VIEW, 1, untouched},
        {"kq31r_int", KQ_OBJ_VIEW, 1, untouched},
        {"kq31r_proc", KQ_OBJ_PROCEDURE, 1, untouched},
        {"kq31r_int", KQ_OBJ_VIRTUALTABLE, 1, untouched},
    };
    for (const Case& k : cases) {
        // The checks below do not stop the loop, so this label tells which case a failure belongs
        // to.
        SCOPED_TRACE(std::string(k.table) + " kind " + std::to_string(k.kind) + " rowid " +
                     std::to_string(k.withRowid));
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = L(k.table);
        t.m_kind = k.kind;
        // A field entry carries its table's kind as parent; kq31r_ab must then give the same a, b
        // as when asked about as a table.
        t.m_parentKind = k.kind == KQ_OBJ_FIELD ? KQ_OBJ_TABLE : 0;
        QStringList names = untouched;
        const int count = KQGetUniqInfo(&t, &names, k.withRowid);
        EXPECT_EQ(names, k.names) << names.join(',').toStdString();
        // The sentinel list has one entry but stands for a count of 0; otherwise the count equals
        // the names, such as 2 for c, b and 0 for {}.
        EXPECT_EQ(count, k.names == untouched ? 0 : k.names.size());
    }
}

// The trace keeps its lines around the names.
TEST_P(RowIdentity, TracesItsSteps)
{
    Run(L("CREATE TABLE kq31r_ab (a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, c INTEGER, "
          "PRIMARY KEY (a, b))"));
    TraceCapture trace;
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = L("kq31r_ab");
    t.m_kind = KQ_OBJ_TABLE;
    QStringList names;
    // Fatal on a wrong count, since the trace lines checked below depend on both key columns being
    // found.
    ASSERT_EQ(KQGetUniqInfo(&t, &names, 0), 2);
    const std::string log = trace.Text();
    // The texts are matched literally, spelling included, so rewording the trace breaks this test.
    // Each search starts from the beginning of the log, so the order of lines is not checked.
    EXPECT_NE(log.find("Get Uniq Info: Strart"), std::string::npos) << log;
    EXPECT_NE(log.find("Get Uniq Info: Add column name - 'a'"), std::string::npos) << log;
    EXPECT_NE(log.find("Get Uniq Info: Add column name - 'b'"), std::string::npos) << log;
    EXPECT_NE(log.find("Get Uniq Info: Finish"), std::string::npos) << log;
}

// Both tests run once for each entry of TestDatabases(), whose name also picks the SQL dialect and
// the expected names above.
INSTANTIATE_TEST_SUITE_P(Drivers, RowIdentity, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
