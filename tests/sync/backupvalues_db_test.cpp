// What a table data backup and its restore bring back, read by each DBMS's own client (type and
// bytes): columns of any name, every column a driver's naming options report, generated
// columns, and the values the session's rules or a column's type would change on the way.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "core/options/comparisonoptions.h"
#include "compare/merge/datacompare.h"
#include "controls/recordgridmodel.h"
#include "core/records/commandfile.h"
#include "dbaccess/jobs/progress.h"
#include "sync/rows/rowsync.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/jobs/stop.h"
#include "flows/singlesynchro.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/syncoptions.h"
#include "support/nativeroutesoff.h"
#include "support/recordingboxes.h"
#include "support/serverclient.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/restore/applysaved.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

class BackupValues : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(c.Open(Dsn()), 1);
        ASSERT_TRUE(dir.isValid());
        Drop();
    }
    void TearDown() override
    {
        if (c.Database())
            Drop();
    }
    void Drop()
    {
        ExecQuiet(*c.Database(), L("DROP TABLE kq134_t"));
        ExecQuiet(*c.Database(), L("DROP TABLE kq134_s"));
        if (right.Database())
            ExecQuiet(*right.Database(), L("DROP TABLE kq134_t"));
    }
    QString Dsn() const { return QString::fromStdString(GetParam().leftDsn); }
    bool Is(const char* dbms) const { return GetParam().name == dbms; }
    QString Path(const char* name) const { return dir.filePath(L(name)); }
    // The name quoted as the test's DBMS quotes names.
    QString Q(const QString& name) const
    {
        if (Is("MariaDB"))
            return L("`") + QString(name).replace(L("`"), L("``")) + L("`");
        return L("\"") + QString(name).replace(L("\""), L("\"\"")) + L("\"");
    }
    // fields: the descriptor's, as the navigator's selection gives them (none: every column).
    int Backup(KQConnection& on, const QString& table, const QString& file, QString* error,
               const QStringList& fields = {})
    {
        KQTableInfo t;
        t.m_connection = &on;
        // Every field switched on, as the tree's items give them (a name may end in anything).
        for (int i = 0; i < fields.size(); ++i) {
            KQTableField field;
            field.name = fields[i];
            field.selectIndex = static_cast<std::int16_t>(i);
            field.ordinal = static_cast<std::int16_t>(i + 1);
            t.AddField(field);
        }
        KQBackupRequestInfo request;
        request.fileName = file;
        request.objectKind = KQ_OBJ_TABLE;
        const QStringList names{table};
        return KQBackupTableData(&t, nullptr, &names, &request, error);
    }
    int Restore(KQConnection& on, const QString& file, QString* error)
    {
        KQTableInfo t;
        t.m_connection = &on;
        t.m_name = L("kq134_t");
        QString sql;
        const int r = KQApplySavedSql(&t, file, 0, error, &sql, nullptr);
        if (r != 1 && error)
            *error += L(" ") + sql;
        return r;
    }
    // The table's columns as the catalog lists them for the navigator's tree.
    QStringList CatalogColumns(const QString& table) { return CatalogColumns(c, table); }
    QStringList CatalogColumns(KQConnection& on, const QString& table)
    {
        KQColumnArray columns;
        EXPECT_EQ(KQGetColumnProperties(&on, table, &columns), 1);
        QStringList names;
        for (int i = 0; i < columns.GetSize(); ++i)
            names << columns.GetAt(i)->m_columnName;
        return names;
    }
    // The rows of the query as the DBMS's own client prints them.
    QStringList Client(const QString& sql)
    {
        const auto rows = ServerClientRows(GetParam().name, Dsn(), sql);
        EXPECT_TRUE(rows.has_value()) << sql.toStdString();
        return rows.value_or(QStringList());
    }
    // Backs kq134_t up by the driver's read and by the native one, and restores each file into
    // the emptied table: after each, the client's rows of the query are the ones before.
    void RoundTrip(const QString& query, const QStringList& fields = {})
    {
        const QStringList before = Client(query);
        ASSERT_FALSE(before.isEmpty());
        for (const bool native : {false, true}) {
            SCOPED_TRACE(native ? "native read" : "driver's read");
            const QString file = Path(native ? "native.bsq" : "driver.bsq");
            QString error;
            {
                std::optional<NativeRoutesOff> off;
                if (!native)
                    off.emplace();
                ASSERT_EQ(Backup(c, L("kq134_t"), file, &error, fields), 1)
                    << error.toStdString();
            }
            Exec(*c.Database(), L("DELETE FROM kq134_t"));
            ASSERT_EQ(Restore(c, file, &error), 1) << error.toStdString();
            EXPECT_EQ(Client(query), before);
        }
    }

    // Migrates kq134_t (structure and data) onto the right data source: the right client's rows
    // of the query are the left's.
    void Migrated(const QString& query)
    {
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        ExecQuiet(*right.Database(), L("DROP TABLE kq134_t"));
        KQTableInfo s, t;
        for (auto [info, on] : {std::pair{&s, &c}, std::pair{&t, &right}}) {
            info->m_connection = on;
            info->m_kind = KQ_OBJ_TABLE;
            info->m_name = L("kq134_t");
        }
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.structure = true;
        args.data = true;
        args.context = &context;
        EXPECT_EQ(KQMigrateTable(args), 1) << context.errorText().toStdString();
        const auto rows = ServerClientRows(GetParam().name,
                                           QString::fromStdString(GetParam().rightDsn), query);
        EXPECT_EQ(rows.value_or(QStringList()), Client(query));
    }

    // Writes the saved synchronization file that makes the right kq134_t like the left one
    // (fields in order, ordered by key) and applies it to the right table by the restore: the
    // right client's rows of the query are then the left's.
    void SyncFileMakesAlike(const QStringList& fields, const QString& key, const QString& query)
    {
        KQTableInfo lt, rt;
        DescribeTable(lt, &c, L("kq134_t"), fields, key);
        DescribeTable(rt, &right, L("kq134_t"), fields, key);
        SyncFileMakesAlike(lt, rt, query);
    }
    void SyncFileMakesAlike(KQTableInfo& lt, KQTableInfo& rt, const QString& query)
    {
        KQCompareStop stop;
        KQSyncOptions o;
        o.direction = 2;
        o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
        o.scriptPath = Path("sync.bsq");
        o.leftTable = &lt;
        o.rightTable = &rt;
        o.stopFlag = &stop;
        ASSERT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 1)
            << o.errorText.toStdString();
        QString error;
        ASSERT_EQ(Restore(right, o.scriptPath, &error), 1) << error.toStdString();
        const auto rows = ServerClientRows(GetParam().name,
                                           QString::fromStdString(GetParam().rightDsn), query);
        EXPECT_EQ(rows.value_or(QStringList()), Client(query));
    }
    // The table's CREATE TABLE script, run again under another name, makes every column of the
    // list (quoted), read by the client.
    void ScriptMakesEveryColumn(const QStringList& selected)
    {
        QString script;
        {
            const KQDdlForCurrentDatabase current;
            KQTableInfo info;
            info.m_connection = &c;
            info.m_kind = KQ_OBJ_TABLE;
            info.m_name = L("kq134_t");
            QString error;
            script = KQCreateSqlScriptTable(&info, c.m_startDelimiter, c.m_endDelimiter,
                                            L("kq134_s"), nullptr, 0, &error);
            ASSERT_FALSE(script.isEmpty()) << error.toStdString();
        }
        Exec(*c.Database(), script);
        const auto made = ServerClientRows(
            GetParam().name, Dsn(), L("SELECT %1 FROM kq134_s").arg(selected.join(L(", "))));
        EXPECT_TRUE(made.has_value()) << script.toStdString();
    }
    // The Script menu's statements of the table (CREATE TABLE, primary key, indexes), run by
    // the client on the right data source, make the table with every column, key and index:
    // the catalog's own lines for them are the left's.
    void ScriptMakesTheTable(const QString& catalogQuery)
    {
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        ExecQuiet(*right.Database(), L("DROP TABLE kq134_t"));
        QStringList statements;
        {
            const KQDdlForCurrentDatabase current;
            KQTableInfo info;
            info.m_connection = &c;
            info.SetKind(KQ_OBJ_TABLE);
            info.m_name = L("kq134_t");
            QString error, keyName;
            statements << KQCreateSqlScriptTable(&info, QString(), QString(), QString(), nullptr,
                                                 0, &error);
            ASSERT_FALSE(statements.last().isEmpty()) << error.toStdString();
            statements << KQCreateSqlScriptPrimaryKey(&info, &keyName, &error);
            statements << KQCreateSqlScriptIndexes(&info, keyName, &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        QString script;
        for (const QString& s : statements)
            if (!s.trimmed().isEmpty())
                script += s.trimmed().endsWith(QLatin1Char(';')) ? s + L("\n") : s + L(";\n");
        const QString rightDsn = QString::fromStdString(GetParam().rightDsn);
        ASSERT_FALSE(Client(catalogQuery).isEmpty());
        QString error;
        ASSERT_TRUE(ClientRows(GetParam().name, rightDsn, script, &error).has_value())
            << error.toStdString() << "\n" << script.toStdString();
        EXPECT_EQ(ServerClientRows(GetParam().name, rightDsn, catalogQuery).value_or(QStringList()),
                  Client(catalogQuery))
            << script.toStdString();
    }
    // kq134_t made on both sides by the statement.
    void MakeBoth(const QString& create)
    {
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        for (KQConnection* k : {&c, &right}) {
            ExecQuiet(*k->Database(), L("DROP TABLE kq134_t"));
            Exec(*k->Database(), create);
        }
    }

    KQConnection c;
    KQConnection right;
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/backupvalues-XXXXXX")};
};

// ---- 1. Columns of any name ------------------------------------------------------------------

// Names of quotes, backticks, semicolons, comment marks, line ends and characters beyond ASCII.
QStringList OddNames(const std::string& dbms)
{
    QStringList names{L("v \"x'`]--"), L("a;b"), L("c`d``e"), L("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD"),
                      L("f -- g"), L("h/*i*/")};
    // MariaDB takes no line end in a name.
    if (dbms != "MariaDB")
        names << L("line\nend") << L("tab\tcr\r") << L(" v \"x'`]-- ");
    return names;
}

TEST_P(BackupValues, ColumnsOfAnyNameComeBack)
{
    const QStringList names = OddNames(GetParam().name);
    QStringList columns{L("id INTEGER NOT NULL PRIMARY KEY")};
    QStringList selected{L("id")};
    // Each name on every type whose read is an expression of the column (SQLite's doubles,
    // PostgreSQL's dates, MariaDB's floats) and on a plain one.
    const QStringList types{L("VARCHAR(20)"), L("REAL"), L("DATE"), L("FLOAT"), L("INTEGER")};
    const QStringList typed{L("'r%1c%2'"), L("%1.5"), L("'2024-01-0%1'"), L("%1.25"), L("%1%2")};
    for (const QString& n : names)
        for (const QString& type : types) {
            columns << Q(n + type.left(1)) + L(" ") + type;
            selected << Q(n + type.left(1));
        }
    Exec(*c.Database(), L("CREATE TABLE kq134_t (%1)").arg(columns.join(L(", "))));
    for (int row = 1; row <= 2; ++row) {
        QStringList values{QString::number(row)};
        for (int i = 0; i < names.size(); ++i)
            for (const QString& value : typed)
                values << QString(value).replace(L("%1"), QString::number(row))
                              .replace(L("%2"), QString::number(i));
        Exec(*c.Database(), L("INSERT INTO kq134_t (%1) VALUES (%2)")
                                .arg(selected.join(L(", ")), values.join(L(", "))));
    }
    const QString query = L("SELECT %1 FROM kq134_t ORDER BY id").arg(selected.join(L(", ")));
    RoundTrip(query);
    // The descriptor as the navigator's selection gives it: every column of the catalog a field.
    RoundTrip(query, CatalogColumns(L("kq134_t")));
    Migrated(query);
    ScriptMakesEveryColumn(selected);
}

// The odd names themselves, each on a text and on an integer column, backed up with the
// descriptor the navigator's selection gives (every column of the catalog a field).
TEST_P(BackupValues, ColumnsOfAnyNameComeBackAsTheirFields)
{
    QStringList names = OddNames(GetParam().name);
    names << L("a.b") << L("\"a.b\".c");
    // The key named with blanks at its ends (MariaDB takes none at a name's end).
    const QString key = Q(Is("MariaDB") ? L(" id") : L(" id "));
    QStringList columns{key + L(" INTEGER NOT NULL PRIMARY KEY")};
    QStringList selected{key};
    QStringList indexed;
    for (const QString& n : names) {
        columns << Q(n) + L(" VARCHAR(20)") << Q(n + L("#")) + L(" INTEGER");
        selected << Q(n) << Q(n + L("#"));
        indexed << Q(n);
    }
    Exec(*c.Database(), L("CREATE TABLE kq134_t (%1)").arg(columns.join(L(", "))));
    Exec(*c.Database(), L("CREATE INDEX kq134_i ON kq134_t (%1)").arg(indexed.join(L(", "))));
    for (int row = 1; row <= 2; ++row) {
        QStringList values{QString::number(row)};
        for (int i = 0; i < names.size(); ++i)
            values << L("'r%1c%2'").arg(row).arg(i) << QString::number(row * 100 + i);
        Exec(*c.Database(), L("INSERT INTO kq134_t (%1) VALUES (%2)")
                                .arg(selected.join(L(", ")), values.join(L(", "))));
    }
    const QString query =
        L("SELECT %1 FROM kq134_t ORDER BY %2").arg(selected.join(L(", ")), key);
    const QStringList fields = CatalogColumns(L("kq134_t"));
    ASSERT_EQ(fields.size(), selected.size());
    RoundTrip(query, fields);
    Migrated(query);
    ScriptMakesEveryColumn(selected);
    // The names of the columns, of the key's and of the index's, as the catalog holds them.
    QString catalog;
    if (Is("SQLite"))
        catalog = L("SELECT 'c', hex(name), pk FROM pragma_table_info('kq134_t') UNION ALL "
                    "SELECT il.name, hex(ii.name), ii.seqno FROM pragma_index_list('kq134_t') il, "
                    "pragma_index_info(il.name) ii ORDER BY 1, 2");
    else if (Is("PostgreSQL"))
        catalog = L("SELECT 'c', encode(convert_to(attname, 'UTF8'), 'hex'), 0 FROM pg_attribute "
                    "WHERE attrelid = to_regclass('kq134_t') AND attnum > 0 AND NOT attisdropped "
                    "UNION ALL SELECT CASE WHEN i.indisprimary THEN 'k' ELSE 'i' END, "
                    "encode(convert_to(a.attname, 'UTF8'), 'hex'), array_position(i.indkey, "
                    "a.attnum) FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                    "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass('kq134_t') "
                    "ORDER BY 1, 2");
    else
        catalog = L("SELECT 'c', HEX(COLUMN_NAME), 0 FROM information_schema.COLUMNS WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kq134_t' UNION ALL SELECT "
                    "INDEX_NAME, HEX(COLUMN_NAME), SEQ_IN_INDEX FROM information_schema.STATISTICS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kq134_t' ORDER BY 1, 2");
    ScriptMakesTheTable(catalog);
}

// Copy to Right of every difference of a table of those names (rows the right lacks, rows of
// other values, a row the left lacks), and the saved synchronization file of them applied to the
// right, the descriptors' fields the catalog's columns: the right client's rows are then the
// left's.
TEST_P(BackupValues, ColumnsOfAnyNameAreCopied)
{
    QStringList names = OddNames(GetParam().name);
    names << L("a.b") << L("\"a.b\".c");
    QStringList columns{L("id INTEGER NOT NULL PRIMARY KEY")};
    QStringList selected{L("id")};
    for (const QString& n : names) {
        columns << Q(n) + L(" VARCHAR(20)");
        selected << Q(n);
    }
    const QString query = L("SELECT %1 FROM kq134_t ORDER BY id").arg(selected.join(L(", ")));
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "saved synchronization file" : "Copy to Right");
        MakeBoth(L("CREATE TABLE kq134_t (%1)").arg(columns.join(L(", "))));
        const auto insert = [&](KQConnection& on, int id, const QString& mark) {
            QStringList values{QString::number(id)};
            for (int i = 0; i < names.size(); ++i)
                values << L("'%1%2c%3'").arg(mark).arg(id).arg(i);
            Exec(*on.Database(), L("INSERT INTO kq134_t (%1) VALUES (%2)")
                                     .arg(selected.join(L(", ")), values.join(L(", "))));
        };
        for (int id = 1; id <= 3; ++id)
            insert(c, id, L("l"));
        insert(right, 2, L("r"));
        insert(right, 4, L("r"));
        KQTableInfo lt, rt;
        DescribeTable(lt, &c, L("kq134_t"), {}, {});
        DescribeTable(rt, &right, L("kq134_t"), {}, {});
        for (auto [info, on] : {std::pair{&lt, &c}, std::pair{&rt, &right}}) {
            int at = 0;
            for (const QString& name : CatalogColumns(*on, L("kq134_t"))) {
                KQTableField field;
                field.name = name;
                field.selectIndex = static_cast<std::int16_t>(at);
                field.ordinal = static_cast<std::int16_t>(++at);
                info->AddField(field);
            }
            info->m_orderBy.Add(L("id"), 0);
        }
        if (file) {
            SyncFileMakesAlike(lt, rt, query);
            continue;
        }
        KQDataCompareJob compare;
        compare.left = &lt;
        compare.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunDataComparison(compare, progress, stop, result);
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete)
            << (result.error ? result.error->GetText().toStdString() : std::string());
        // Every difference marked on the left's list, as the user marks them all.
        std::vector<int> rows;
        for (int r = 0; r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(r);
            }
        }
        ASSERT_EQ(rows.size(), 4u);
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = 2;
        job.rows = rows;
        const KQCopyRowsResult copied = KQCopyMarkedRows(job);
        ASSERT_TRUE(copied.result) << copied.errorText.toStdString();
        EXPECT_EQ(ServerClientRows(GetParam().name, QString::fromStdString(GetParam().rightDsn),
                                   query)
                      .value_or(QStringList()),
                  Client(query));
    }
}

// ---- 2. Every column whatever the driver's naming options ------------------------------------

// The SQLite driver with LongNames=1 names each result column "table.column": the records still
// name the table's columns, whose values they hold.
TEST_P(BackupValues, LongNamesOfTheDriverNameNoColumn)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "a SQLite driver option";
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INTEGER PRIMARY KEY, a TEXT, b INTEGER, r REAL, "
                          "d DATE, n NUMERIC, x BLOB, u, v VARCHAR(5))"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 'a', 2, 2.5, '2024-01-31', 12.5, X'00FF', "
                          "'u', 'v'), (2, NULL, -7, 1e300, '1999-12-31', 3, X'', 4, 'w')"));
    PrivateDataSources sources;
    ASSERT_TRUE(sources.Add(L("KQ134_Long"), Dsn(), {L("LongNames=1")}));
    KQConnection longNames;
    ASSERT_EQ(longNames.Open(L("KQ134_Long")), 1);
    const QString query = L("SELECT id, a, b, r, d, n, x, u, v, typeof(u) FROM kq134_t ORDER BY id");
    const QStringList before = Client(query);
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native read" : "driver's read");
        const QString file = Path(native ? "native.bsq" : "driver.bsq");
        QString error;
        {
            std::optional<NativeRoutesOff> off;
            if (!native)
                off.emplace();
            ASSERT_EQ(Backup(longNames, L("kq134_t"), file, &error), 1) << error.toStdString();
        }
        Exec(*c.Database(), L("DELETE FROM kq134_t"));
        // Restored through the plain data source: the values are in the file.
        ASSERT_EQ(Restore(c, file, &error), 1) << error.toStdString();
        EXPECT_EQ(Client(query), before);
        Exec(*c.Database(), L("DELETE FROM kq134_t"));
        ASSERT_EQ(Restore(longNames, file, &error), 1) << error.toStdString();
        EXPECT_EQ(Client(query), before);
    }
}

// ---- 3. Generated columns ---------------------------------------------------------------------

// Columns the server computes (VIRTUAL and STORED) are left out of the records: the restore
// computes them again, and every row comes back.
TEST_P(BackupValues, GeneratedColumnsAreComputedAgain)
{
    QString generated;
    if (Is("MariaDB"))
        generated = L("g1 INT AS (a * 2) VIRTUAL, g2 VARCHAR(30) AS (CONCAT(t, '!')) STORED");
    else if (Is("PostgreSQL"))
        generated = L("g2 VARCHAR(30) GENERATED ALWAYS AS (t || '!') STORED");
    else
        generated = L("g1 INT AS (a * 2) VIRTUAL, g2 TEXT AS (t || '!') STORED");
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INTEGER NOT NULL PRIMARY KEY, a INTEGER, "
                          "t VARCHAR(20), %1)")
                            .arg(generated));
    Exec(*c.Database(), L("INSERT INTO kq134_t (id, a, t) VALUES (1, 5, 'x'), (2, NULL, 'y'), "
                          "(3, -4, NULL)"));
    const QString query = Is("PostgreSQL") ? L("SELECT id, a, t, g2 FROM kq134_t ORDER BY id")
                                           : L("SELECT id, a, t, g1, g2 FROM kq134_t ORDER BY id");
    RoundTrip(query);
    // The SQLite driver's column catalog lists no generated column, which the CREATE TABLE
    // script of such a table refuses (a structure matter of its own).
    if (!Is("SQLite"))
        Migrated(query);
}

// The saved synchronization file of such a table leaves them out of its INSERTs and UPDATEs.
TEST_P(BackupValues, GeneratedColumnsAreLeftOutOfTheSyncFile)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "the SQLite driver lists no generated column";
    MakeBoth(Is("MariaDB")
                 ? L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, a INT, "
                     "g INT AS (a * 2) VIRTUAL, s INT AS (a + 1) STORED) ENGINE=InnoDB")
                 : L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, a INT, "
                     "s INT GENERATED ALWAYS AS (a + 1) STORED)"));
    Exec(*c.Database(), L("INSERT INTO kq134_t (id, a) VALUES (1, 5), (2, 7), (3, NULL)"));
    Exec(*right.Database(), L("INSERT INTO kq134_t (id, a) VALUES (1, 5), (2, 8), (4, 1)"));
    const QStringList fields = Is("MariaDB") ? QStringList{L("id"), L("a"), L("g"), L("s")}
                                             : QStringList{L("id"), L("a"), L("s")};
    SyncFileMakesAlike(fields, L("id"),
                       L("SELECT %1 FROM kq134_t ORDER BY id").arg(fields.join(L(", "))));
}

// ---- 5. The restore's session keeps what the dump tools keep --------------------------------

// MariaDB: a 0 in an AUTO_INCREMENT column comes back as 0, not as the next free number.
TEST_P(BackupValues, AZeroInAnAutoIncrementColumnStaysZero)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "MariaDB's AUTO_INCREMENT";
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                          "v VARCHAR(5)) ENGINE=InnoDB"));
    Exec(*c.Database(), L("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, "
                          "',NO_AUTO_VALUE_ON_ZERO')"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (0, 'zero'), (1, 'one'), (7, 'seven')"));
    Exec(*c.Database(), L("SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, "
                          "'NO_AUTO_VALUE_ON_ZERO', '')"));
    RoundTrip(L("SELECT id, v FROM kq134_t ORDER BY id"));
    // The session's own sql_mode comes back after the restore.
    odbc::Statement st(*c.Database());
    std::optional<QString> mode;
    ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(st, L("SELECT @@SESSION.sql_mode"), &mode)));
    EXPECT_FALSE(mode.value_or(QString()).contains(L("NO_AUTO_VALUE_ON_ZERO")));
}

// ---- 6. A FLOAT read back as the same float ----------------------------------------------------

// MariaDB: a FLOAT at the edges of its range is written so that the server reads the same float
// (the shortest text of a float may lie above the range as a double); the client's bytes of it.
TEST_P(BackupValues, FloatsAtTheirEdgesComeBackTheSame)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "MariaDB's FLOAT";
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, f FLOAT, "
                          "g FLOAT(7,3)) ENGINE=InnoDB"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 3.4028234663852886e38, 1234.567), "
                          "(2, -3.4028234663852886e38, -9999.999), (3, 1.1754943508222875e-38, "
                          "0.001), (4, 1.401298464324817e-45, 0), (5, 0.1, NULL), (6, 16777217, 1)"));
    RoundTrip(L("SELECT id, CAST(f AS DOUBLE), CAST(g AS DOUBLE) FROM kq134_t ORDER BY id"));
}

// ---- 7. A saved synchronization file on a table without a key --------------------------------

// MariaDB FLOAT(7,3) and DOUBLE(10,4) columns of a table without a key: the file's DELETE and
// UPDATE find their rows (the column's value is not the literal its text names).
TEST_P(BackupValues, ApproximateNumbersWithoutAKeyFindTheirRows)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "MariaDB's FLOAT(M,D)";
    MakeBoth(L("CREATE TABLE kq134_t (k INT, f FLOAT(7,3), g DOUBLE(10,4), t VARCHAR(10)) "
               "ENGINE=InnoDB"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 1234.567, 0.1, 'new'), "
                          "(2, -9999.999, 2.5, 'same'), (3, 0.001, 3, 'only left')"));
    Exec(*right.Database(), L("INSERT INTO kq134_t VALUES (1, 1234.567, 0.1, 'old'), "
                              "(2, -9999.999, 2.5, 'same'), (4, 12.345, 4, 'only right')"));
    SyncFileMakesAlike({L("k"), L("f"), L("g"), L("t")}, L("k"),
                       L("SELECT k, CAST(f AS DOUBLE), g, t FROM kq134_t ORDER BY k"));
}

// ---- 8. SQLite values keep their storage class and bytes ---------------------------------------

// Infinities in columns of every affinity, and texts that are no UTF-8, come back of their
// storage class with their bytes.
TEST_P(BackupValues, SqliteValuesKeepTheirClassInEveryAffinity)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "SQLite's storage classes";
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INTEGER PRIMARY KEY, i INTEGER, n NUMERIC, "
                          "dc DECIMAL(10,2), b BLOB, d DATE, u, r REAL, t TEXT)"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 9e999, 9e999, 9e999, 9e999, 9e999, 9e999, "
                          "9e999, 9e999), (2, -9e999, -9e999, -9e999, -9e999, -9e999, -9e999, "
                          "-9e999, -9e999), (3, NULL, CAST(X'FE' AS TEXT), "
                          "CAST(X'FF' AS TEXT), CAST(X'80' AS TEXT), CAST(X'C3' AS TEXT), "
                          "CAST(X'E282' AS TEXT), CAST(X'F0' AS TEXT), CAST(X'FF41' AS TEXT))"));
    QStringList items{L("id")};
    for (const char* column : {"i", "n", "dc", "b", "d", "u", "r", "t"})
        items << L("typeof(%1), quote(%1), hex(%1)").arg(L(column));
    RoundTrip(L("SELECT %1 FROM kq134_t ORDER BY id").arg(items.join(L(", "))));
}

// ---- 9. A text holding a zero character ---------------------------------------------------------

// A NUL inside a text travels as a value (SQLite and MariaDB keep it), never cut; the SQLite
// driver's read, which would cut it, refuses with the reason.
TEST_P(BackupValues, ATextWithAZeroCharacterComesBackWhole)
{
    if (Is("PostgreSQL"))
        GTEST_SKIP() << "PostgreSQL's texts hold no zero character";
    const bool maria = Is("MariaDB");
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, t %1)")
                            .arg(maria ? L("LONGTEXT CHARACTER SET utf8mb4") : L("TEXT")));
    const QString text = maria ? L("CAST(X'%1' AS CHAR)") : L("CAST(X'%1' AS TEXT)");
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, %1), (2, %2), (3, 'plain')")
                            .arg(text.arg(L("610062")), text.arg(L("00F09F988000"))));
    const QString query = maria ? L("SELECT id, HEX(t), LENGTH(t) FROM kq134_t ORDER BY id")
                                : L("SELECT id, typeof(t), hex(t) FROM kq134_t ORDER BY id");
    const QStringList before = Client(query);
    ASSERT_EQ(before.size(), 3);
    EXPECT_TRUE(before[0].contains(L("610062"))) << before[0].toStdString();
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native read" : "driver's read");
        const QString file = Path(native ? "native.bsq" : "driver.bsq");
        QString error;
        std::optional<NativeRoutesOff> off;
        if (!native)
            off.emplace();
        const int backedUp = Backup(c, L("kq134_t"), file, &error);
        if (!native && !maria) {
            EXPECT_EQ(backedUp, 0);
            EXPECT_TRUE(error.contains(L("2 rows of 'kq134_t' hold a text with a zero character")))
                << error.toStdString();
            EXPECT_FALSE(QFile::exists(file));
            boxes.texts.clear();
            continue;
        }
        ASSERT_EQ(backedUp, 1) << error.toStdString();
        off.reset();
        Exec(*c.Database(), L("DELETE FROM kq134_t"));
        ASSERT_EQ(Restore(c, file, &error), 1) << error.toStdString();
        EXPECT_EQ(Client(query), before);
    }
}

// ---- 10. A column's ON UPDATE value -------------------------------------------------------------

// MariaDB: an UPDATE of the saved synchronization file sets a TIMESTAMP ... ON UPDATE
// CURRENT_TIMESTAMP column to the source's value, not to the time of the apply.
TEST_P(BackupValues, OnUpdateColumnsKeepTheSourcesValue)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "MariaDB's ON UPDATE";
    MakeBoth(L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, v VARCHAR(10), "
               "ts TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP) "
               "ENGINE=InnoDB"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 'new', '2001-02-03 04:05:06'), "
                          "(2, 'b', '2002-02-02 02:02:02')"));
    Exec(*right.Database(), L("INSERT INTO kq134_t VALUES (1, 'old', '2001-02-03 04:05:06'), "
                              "(2, 'b', '2009-09-09 09:09:09')"));
    SyncFileMakesAlike({L("id"), L("v"), L("ts")}, L("id"),
                       L("SELECT id, v, ts FROM kq134_t ORDER BY id"));
}

// ---- 10. A session that cannot carry a value's characters --------------------------------------

// MariaDB through a data source with CHARSET=latin1: the session would read an emoji as '?'.
// The backup refuses before it reads, naming the character set; a text the set holds (and the
// same table through a UTF-8 data source) backs up and comes back whole.
TEST_P(BackupValues, ASessionThatCannotCarryTheCharactersRefuses)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "MariaDB's CHARSET";
    Exec(*c.Database(), L("CREATE TABLE kq134_t (id INT NOT NULL PRIMARY KEY, t VARCHAR(20)) "
                          "CHARACTER SET utf8mb4 ENGINE=InnoDB"));
    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (1, 'caf\xC3\xA9'), (2, NULL)"));
    PrivateDataSources sources;
    ASSERT_TRUE(sources.Add(L("KQ134_Latin1"), Dsn(), {L("CHARSET=latin1")}));
    KQConnection latin1;
    ASSERT_EQ(latin1.Open(L("KQ134_Latin1")), 1);
    const QString query = L("SELECT id, HEX(t) FROM kq134_t ORDER BY id");
    const QStringList before = Client(query);
    QString error;
    ASSERT_EQ(Backup(latin1, L("kq134_t"), Path("latin1.bsq"), &error), 1) << error.toStdString();
    Exec(*c.Database(), L("DELETE FROM kq134_t"));
    ASSERT_EQ(Restore(c, Path("latin1.bsq"), &error), 1) << error.toStdString();
    EXPECT_EQ(Client(query), before);

    Exec(*c.Database(), L("INSERT INTO kq134_t VALUES (3, 'smile \xF0\x9F\x98\x80')"));
    EXPECT_EQ(Backup(latin1, L("kq134_t"), Path("emoji.bsq"), &error), 0);
    EXPECT_TRUE(error.contains(L("character set latin1"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Path("emoji.bsq")));
    boxes.texts.clear();
    RoundTrip(query);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Dbms, BackupValues, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });
