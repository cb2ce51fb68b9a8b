// The custom schema wizard's load on the test servers without a window: the rows of one schema
// or of all, tables before views, the batches and counts, the stored marks of edit mode (exact
// names only), a missing or foreign stored file, and a stop.

#include "../dbaccess/dbtestutil.h"

#include "core/documents/customschema.h"
#include "dbaccess/connection.h"
#include "navigator/data/customschemaload.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <mutex>

using namespace kqtest;

namespace {

// Runs the custom schema load against live test databases and checks what it reports to its sink.
// The fixture opens the connection, creates tables and views and queues a DROP for them; a test
// then fills a job with the connection, a mode and a stored file, and KQRunCustomSchemaLoad plays
// it into a RecordingSink. The sink keeps the rows, the marks and a text log, which are compared
// with literal lists after the load has returned. One suite runs on PostgreSQL, the other on a
// database whose rows carry an empty schema.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Keeps every report; rows as "schema.name:KIND" with "*" for a checked one.
class RecordingSink : public KQCustomSchemaLoadSink
{
public:
    void CounterReset() override { Log(S("reset")); }
    void ControlsEnabled(bool on) override { Log(on ? S("controls on") : S("controls off")); }
    void Animate(bool) override {}
    void Status(const QString& text) override
    {
        // An empty text leaves no log entry, so clearing the status cannot come between the last
        // entries that the stop tests compare.
        if (!text.isEmpty())
            Log(S("status ") + text);
    }
    void NamesRead(int) override {}
    void Rows(std::vector<KQObjectNameRow>&& batch, int lastNumber) override
    {
        // The mutex covers log, rows and marks while the load reports. The readers below take no
        // lock, so use them after KQRunCustomSchemaLoad has returned.
        std::lock_guard<std::mutex> lock(m_lock);
        EXPECT_LE(batch.size(), static_cast<std::size_t>(KQ_CUSTOM_SCHEMA_BATCH_ROWS));
        ++batches;
        lastNumbers.push_back(lastNumber);
        for (KQObjectNameRow& row : batch)
            rows.push_back(std::move(row));
        // The hook runs with m_lock held, and std::mutex is not recursive: a hook that called back
        // into this sink would deadlock. The hooks here only request a stop on the job.
        if (onRows)
            onRows();
    }
    void Marks(std::vector<int>&& marked) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A later report replaces the earlier marks and does not add to them. The numbers are
        // indexes into the whole row list, not into one batch.
        marks = marked;
    }
    void FileMissing(const QString& path) override { Log(S("missing ") + path); }
    void Emptied() override { Log(S("emptied")); }
    void LoadEnded() override { Log(S("ended")); }

    // "schema.name:KIND", "*" added for the rows the marks check.
    QStringList Rows() const
    {
        QStringList out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const KQObjectNameRow& r = rows[i];
            // Cells 1, 2 and 3 hold name, kind and schema. An empty schema leaves the leading dot,
            // as in ".kq58_t1:TABLE"; value() gives an empty text where a cell is absent.
            QString text = r.cells.value(3) + S(".") + r.cells.value(1) + S(":") + r.cells.value(2);
            if (std::find(marks.begin(), marks.end(), static_cast<int>(i)) != marks.end())
                text += S("*");
            out << text;
        }
        return out;
    }
    QStringList Only(const QString& schema) const
    {
        QStringList out;
        // The dot is part of the prefix, so asking for "public" does not also take the rows of a
        // schema such as "public2".
        for (const QString& r : Rows())
            if (r.startsWith(schema + S(".")))
                out << r;
        return out;
    }

    QStringList log;
    std::vector<KQObjectNameRow> rows;
    std::vector<int> lastNumbers;
    std::vector<int> marks;
    int batches = 0;
    std::function<void()> onRows;

private:
    void Log(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        log << line;
    }
    std::mutex m_lock;
};

class CustomSchemaLoadDb : public testing::TestWithParam<TestDbms>
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can rely on an open
    // connection and a valid directory.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(dir.isValid());
        dbms = GetParam().name;
        ASSERT_EQ(connection.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        job.connection = &connection;
        job.dataSourceName = QString::fromStdString(GetParam().leftDsn);
    }
    void TearDown() override
    {
        // Undo runs in reverse order of creation, so a view goes before the table it selects from
        // and the objects of a schema before the schema itself.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            ExecQuiet(*connection.Database(), *it);
    }
    void Run(const QString& sql, const QString& undo)
    {
        // The undo statement runs first to clear what an aborted earlier run left behind. Normally
        // the object does not exist and the statement fails, which must not fail the test.
        ExecQuiet(*connection.Database(), undo);
        Exec(*connection.Database(), sql);
        made << undo;
    }
    void Table(const QString& name)
    {
        // The name goes into the SQL as it stands. A caller that needs its letter case kept passes
        // the quotes too, as in "\"Orders\"".
        Run(S("CREATE TABLE %1 (id INTEGER)").arg(name), S("DROP TABLE %1").arg(name));
    }
    void View(const QString& name, const QString& over)
    {
        Run(S("CREATE VIEW %1 AS SELECT id FROM %2").arg(name, over), S("DROP VIEW %1").arg(name));
    }
    QString StoredFile(const QStringList& tables, const QString& schema,
                       const QStringList& views = {})
    {
        KQCustomSchema document;
        document.SetCatalog(S("c"));
        for (const QString& t : tables)
            document.AddTable(schema, t);
        for (const QString& v : views)
            document.AddView(schema, v);
        // The same path serves each call in a test, so a second call overwrites the first file;
        // run the load before storing the next one.
        const QString path = dir.filePath(S("stored.xml"));
        // EXPECT, because ASSERT can only be used in a function that returns void.
        EXPECT_EQ(document.SaveToFile(path), 1);
        return path;
    }

    std::string dbms;
    KQConnection connection;
    KQCustomSchemaLoadJob job;
    RecordingSink sink;
    QTemporaryDir dir;
    QStringList made;
};

class PostgreSqlLoad : public CustomSchemaLoadDb
{
};
class SchemaLessLoad : public CustomSchemaLoadDb
{
};

TEST_P(PostgreSqlLoad, EverySchemaOrTheCurrentOneWithTablesBeforeViews)
{
    Run(S("CREATE SCHEMA kq58s2"), S("DROP SCHEMA kq58s2 CASCADE"));
    // kq58_b is created before kq58_a, so the expected order a, b shows sorting by name and not
    // the order of creation.
    Table(S("kq58_b"));
    Table(S("kq58_a"));
    View(S("kq58_v"), S("kq58_a"));
    Table(S("kq58s2.kq58_c"));
    View(S("kq58s2.kq58_w"), S("kq58s2.kq58_c"));

    struct Case
    {
        const char* name;
        bool all;
        QStringList publicRows;
        QStringList s2Rows;
    };
    const Case cases[] = {
        {"all schemas",
         true,
         {S("public.kq58_a:TABLE"), S("public.kq58_b:TABLE"), S("public.kq58_v:VIEW")},
         {S("kq58s2.kq58_c:TABLE"), S("kq58s2.kq58_w:VIEW")}},
        {"current schema",
         false,
         {S("public.kq58_a:TABLE"), S("public.kq58_b:TABLE"), S("public.kq58_v:VIEW")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink run;
        // The flag on the connection, not a field of the job, selects the scope: 1 lists all
        // schemas, 0 the current one.
        connection.m_usageFlags = c.all ? 1 : 0;
        KQCustomSchemaLoadJob one;
        one.connection = &connection;
        KQRunCustomSchemaLoad(&one, &run);
        // The list for public is compared whole, so a leftover table of another test in that
        // schema fails this check.
        EXPECT_EQ(run.Only(S("public")), c.publicRows);
        EXPECT_EQ(run.Only(S("kq58s2")), c.s2Rows);
        if (c.all) {
            // The schemas come in name order, each with its tables, then its views.
            const QStringList rows = run.Rows();
            // The last row of kq58s2 must precede the first of public. A missing row would give
            // index -1 and pass here, but the two list checks above have already caught that.
            EXPECT_LT(rows.indexOf(S("kq58s2.kq58_w:VIEW")), rows.indexOf(S("public.kq58_a:TABLE")));
            EXPECT_TRUE(run.log.contains(
                S("status Loading VIEWs information for schema kq58s2. Please wait...")));
        }
        EXPECT_EQ(run.log.first(), S("reset"));
        EXPECT_EQ(run.log.last(), S("ended"));
        EXPECT_FALSE(run.log.contains(S("emptied")));
    }
}

TEST_P(PostgreSqlLoad, AStoredNameChecksTheTableOfItsOwnLetterCase)
{
    // PostgreSQL folds an unquoted name to lower case, so the quoted "Orders" and the plain orders
    // are two tables side by side.
    Table(S("\"Orders\""));
    Table(S("orders"));
    Table(S("kq58_items"));
    struct Case
    {
        const char* name;
        QStringList stored;
        QStringList checked;
    };
    const Case cases[] = {
        {"exact lower case", {S("orders")}, {S("public.orders:TABLE*")}},
        {"exact upper case", {S("Orders")}, {S("public.Orders:TABLE*")}},
        {"another letter case is another table", {S("KQ58_ITEMS")}, {}},
        {"gone table skipped", {S("kq58_gone"), S("orders")}, {S("public.orders:TABLE*")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink run;
        KQCustomSchemaLoadJob one;
        one.connection = &connection;
        one.mode = KQ_CUSTOM_SCHEMA_EDIT;
        // The names are stored under the connection's own schema, which must be the public of the
        // expected rows or nothing would match.
        one.storedPath = StoredFile(c.stored, connection.m_owner);
        KQRunCustomSchemaLoad(&one, &run);
        QStringList checked;
        for (const QString& r : run.Rows())
            if (r.endsWith(S("*")))
                checked << r;
        EXPECT_EQ(checked, c.checked);
    }
}

TEST_P(SchemaLessLoad, OnePassWithTheSchemaLessTexts)
{
    Table(S("kq58_t1"));
    Table(S("kq58_t2"));
    View(S("kq58_v1"), S("kq58_t1"));
    // Even with all schemas asked for there is one pass per kind, and the status texts name no
    // schema.
    connection.m_usageFlags = 1;
    KQRunCustomSchemaLoad(&job, &sink);
    QStringList ours;
    // The database may hold other objects, so just the rows with the test's prefix are compared.
    for (const QString& r : sink.Rows())
        if (r.contains(S("kq58_")))
            ours << r;
    EXPECT_EQ(ours, (QStringList{S(".kq58_t1:TABLE"), S(".kq58_t2:TABLE"), S(".kq58_v1:VIEW")}));
    EXPECT_TRUE(sink.log.contains(S("status Loading TABLEs information. Please wait...")));
    EXPECT_TRUE(sink.log.contains(S("status Loading VIEWs information. Please wait...")));
    EXPECT_EQ(sink.log.last(), S("ended"));
}

TEST_P(SchemaLessLoad, EditModeMarksMissingAndForeignFiles)
{
    Table(S("kq58_m1"));
    Table(S("kq58_m2"));
    View(S("kq58_mv"), S("kq58_m1"));
    const QString stored = StoredFile({S("kq58_m2")}, QString(), {S("kq58_mv")});
    const QString foreign = dir.filePath(S("report.xml"));
    {
        // The block closes the file, and so flushes it, before a load reads it.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report><table>kq58_m1</table></report>");
    }
    const QString gone = dir.filePath(S("gone.xml"));
    struct Case
    {
        const char* name;
        QString path;
        QStringList checked;
        bool missing;
    };
    const Case cases[] = {
        {"stored file (empty schema)", stored,
         {S(".kq58_m2:TABLE*"), S(".kq58_mv:VIEW*")}, false},
        {"file of another kind", foreign, {}, false},
        {"deleted file", gone, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink run;
        KQCustomSchemaLoadJob one;
        one.connection = &connection;
        one.mode = KQ_CUSTOM_SCHEMA_EDIT;
        one.storedPath = c.path;
        KQRunCustomSchemaLoad(&one, &run);
        QStringList checked;
        for (const QString& r : run.Rows())
            if (r.endsWith(S("*")))
                checked << r;
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(run.log.contains(S("missing ") + c.path), c.missing);
        EXPECT_EQ(run.log.last(), S("ended"));
    }
}

TEST_P(SchemaLessLoad, ManyRowsComeInBatchesAndAStopEmptiesTheList)
{
    // 1,200 tables in one transaction.
    Exec(*connection.Database(), S("BEGIN"));
    // Padding to four digits gives kq58_many_0000 to kq58_many_1199, so order by name equals order
    // by number.
    for (int i = 0; i < 1200; ++i)
        Exec(*connection.Database(), S("CREATE TABLE kq58_many_%1 (id INTEGER)").arg(i, 4, 10, QChar('0')));
    Exec(*connection.Database(), S("COMMIT"));
    for (int i = 0; i < 1200; ++i)
        made << S("DROP TABLE kq58_many_%1").arg(i, 4, 10, QChar('0'));

    KQRunCustomSchemaLoad(&job, &sink);
    // Three batches are certain only while the batch limit is below 600: at 600, 1,200 rows would
    // fill just two.
    EXPECT_GE(sink.batches, 3);
    EXPECT_GE(static_cast<int>(sink.rows.size()), 1200);
    // The number sent with a batch is the running total, so the last one equals the count of all
    // rows received.
    EXPECT_EQ(sink.lastNumbers.back(), static_cast<int>(sink.rows.size()));

    RecordingSink stopped;
    KQCustomSchemaLoadJob stopping;
    stopping.connection = &connection;
    stopped.onRows = [&stopping] { stopping.stop.request(); };
    KQRunCustomSchemaLoad(&stopping, &stopped);
    // Emptied() only writes to the log, so the rows that came before the stop took effect are
    // still in the recorder and can be counted.
    EXPECT_LT(stopped.rows.size(), sink.rows.size());
    const QStringList tail = stopped.log.mid(stopped.log.size() - 3);
    EXPECT_EQ(tail, (QStringList{S("emptied"), S("reset"), S("ended")}));

    // An edit of the same tables: the stored marks are found across the batches, one of them
    // named in another letter case and so checking none; a stop in an edit ends the same way,
    // with no marks.
    QStringList stored;
    for (int i = 0; i < 1200; i += 7)
        stored << S("kq58_many_%1").arg(i, 4, 10, QChar('0'));
    stored << S("KQ58_MANY_0001");
    RecordingSink edit;
    KQCustomSchemaLoadJob editing;
    editing.connection = &connection;
    editing.mode = KQ_CUSTOM_SCHEMA_EDIT;
    editing.storedPath = StoredFile(stored, QString());
    KQRunCustomSchemaLoad(&editing, &edit);
    EXPECT_GE(edit.batches, 3);
    QStringList expected;
    QStringList checked;
    for (const QString& row : edit.Rows()) {
        // Cuts ".kq58_many_0007:TABLE*" at the colon and drops the leading dot, which leaves the
        // bare name as it was stored.
        const QString name = row.section(QLatin1Char(':'), 0, 0).mid(1);
        if (stored.contains(name))
            expected << row.section(QLatin1Char('*'), 0, 0) + S("*");
        if (row.endsWith(S("*")))
            checked << row;
    }
    // Steps of 7 from 0 to 1197 store 172 names, and 1200 / 7 + 1 = 171 + 1. The count also
    // catches the case where both lists are equally short.
    EXPECT_EQ(checked.size(), 1200 / 7 + 1);
    EXPECT_EQ(checked, expected);

    RecordingSink stoppedEdit;
    KQCustomSchemaLoadJob stoppingEdit;
    stoppingEdit.connection = &connection;
    stoppingEdit.mode = KQ_CUSTOM_SCHEMA_EDIT;
    stoppingEdit.storedPath = editing.storedPath;
    stoppedEdit.onRows = [&stoppingEdit] { stoppingEdit.stop.request(); };
    KQRunCustomSchemaLoad(&stoppingEdit, &stoppedEdit);
    EXPECT_TRUE(stoppedEdit.marks.empty());
    EXPECT_EQ(stoppedEdit.log.mid(stoppedEdit.log.size() - 3),
              (QStringList{S("emptied"), S("reset"), S("ended")}));
}

// The suites pick their server by its position in TestDatabases(), so a change of that order would
// run the tests on the wrong one.
INSTANTIATE_TEST_SUITE_P(Dbms, PostgreSqlLoad,
                         testing::Values(TestDatabases()[1]), KQ_PARAM_NAME(TestDbms, name));
INSTANTIATE_TEST_SUITE_P(Dbms, SchemaLessLoad,
                         testing::Values(TestDatabases()[0]), KQ_PARAM_NAME(TestDbms, name));

} // namespace
