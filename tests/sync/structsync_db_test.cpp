// The structure executors on the test databases: a row pair of a structure, key, index or
// foreign-key comparison makes the target table like the source by the pair's marks, or writes
// the statements to a script; a replacement that fails leaves the target's object in place.
// And the replacement of a stored procedure's text.

#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "sync/structure/renametable.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/rows/rowsync.h"
#include "sync/structure/structsync.h"
#include "tests/dbaccess/dbtestutil.h"
#include "tests/sync/ddlsnapshot.h"
#include "support/scriptbody.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace kqtest;

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The tables of one side: kq50_p (parent), kq50_t (compared), kq50_k (a key on a column the
// target lacks).
std::vector<QString> SideTables(const std::string& dbms, bool source)
{
    // Both flags false means SQLite, the case left over. The three systems share nearly all of
    // this DDL; only the table engine, the quoting of one column name and an extra pair of
    // PostgreSQL columns vary.
    const bool pg = dbms == "PostgreSQL";
    const bool my = dbms == "MariaDB";
    const QString engine = my ? L(" ENGINE=InnoDB") : QString();
    // One name holding a double quote and a space tests identifier quoting. MariaDB takes we"ird
    // col inside backticks unchanged, while the double-quoted form must write the inner quote
    // twice. The case AddQuotedName looks the column up by its plain name on both sides.
    const QString weird = my ? L("`we\"ird col`") : L("\"we\"\"ird col\"");
    // The parent comes first because kq50_t references it in its foreign key. Drop() goes the
    // other way round for the same reason.
    std::vector<QString> ddl = {L("CREATE TABLE kq50_p (id integer PRIMARY KEY)") + engine};
    if (source) {
        // Every clause here differs on purpose from the target's kq50_t: a is varchar(30) against
        // varchar(20), b is NOT NULL against nullable, added exists only here, the key is (id, a)
        // against (id), and the foreign key has another name. Changing one side alone can turn a
        // case of Cases() into a comparison of equal things.
        ddl.push_back(L("CREATE TABLE kq50_t (id integer NOT NULL, a varchar(30) NOT NULL "
                        "DEFAULT 'x', b integer NOT NULL, added integer NOT NULL DEFAULT 7, ") +
                      weird +
                      L(" integer, CONSTRAINT kq50_t_pkey PRIMARY KEY (id, a), CONSTRAINT kq50_fk "
                        "FOREIGN KEY (b) REFERENCES kq50_p (id))") +
                      engine);
        // The same index name exists on the target over (a) alone, so this pair stands for a
        // changed index. kq50_only_s and the target's kq50_only_t stand for an index that one side
        // lacks.
        ddl.push_back(L("CREATE INDEX kq50_ix ON kq50_t (a, id)"));
        ddl.push_back(L("CREATE INDEX kq50_only_s ON kq50_t (id)"));
        // The key of this table names extra, a column that the target's kq50_t does not have. Used
        // as the source of a key change, it gives a replacement that must fail when the new key is
        // made.
        ddl.push_back(L("CREATE TABLE kq50_k (id integer NOT NULL, extra integer NOT NULL, "
                        "CONSTRAINT kq50_k_pkey PRIMARY KEY (id, extra))") +
                      engine);
    } else {
        // On PostgreSQL the target holds both "Name" and name, two distinct columns there, so that
        // a drop that ignores case or quoting would take the wrong one. They are left out
        // elsewhere because MariaDB and SQLite would refuse them as duplicates.
        ddl.push_back(L("CREATE TABLE kq50_t (id integer NOT NULL, a varchar(20) NOT NULL "
                        "DEFAULT 'x', b integer, c integer, gone integer, ") +
                      (pg ? L("\"Name\" integer, name integer, ") : QString()) +
                      L("CONSTRAINT kq50_t_pkey PRIMARY KEY (id), CONSTRAINT kq50_fk_t FOREIGN "
                        "KEY (b) REFERENCES kq50_p (id))") +
                      engine);
        // Same name as the source's index but without id. After IndexRecreated the snapshot must
        // read "index kq50_ix a id", which this definition cannot give.
        ddl.push_back(L("CREATE INDEX kq50_ix ON kq50_t (a)"));
        ddl.push_back(L("CREATE INDEX kq50_only_t ON kq50_t (c)"));
    }
    return ddl;
}

// Picks both the list's columns in Captions() and the executor in Run(), so a new value needs a
// branch in each of them.
enum class Kind
{
    Column,
    Key,
    Index,
    ForeignKey
};

// One side's half of a row pair. The cells follow the order of Captions() for the case's kind and
// may stop early, since List() fills the rest with empty text.
struct Row
{
    QStringList cells;
    KQRowMark mark;
};

// The cases are written as positional aggregates, so the order of these members is part of every
// entry in Cases(). The members with defaults stand last, which lets a case end as soon as it has
// nothing more to check; a new member belongs after them, with a default.
struct ExecCase
{
    const char* name;
    std::vector<std::string> dbms; // empty: every DBMS
    Kind kind;
    Row source;
    Row target;
    // Compared with the executor's result as it stands. A result of 1 does not imply that a
    // statement ran: KeyMismatchDoesNothing expects 1 together with an empty statement, while the
    // column case MismatchDoesNothing expects 0.
    int result;
    // The entry for the DBMS wins, else the entry under "" applies, else the statement is not
    // compared. KeyRecreated, for example, has a text for PostgreSQL only, so on MariaDB it is
    // judged by the snapshot alone.
    std::map<std::string, const char*> golden; // the statement by DBMS ("" none)
    // Must name a column that the source table has: ColumnLine() answers "(none)" for a missing
    // one, and two such answers would compare equal.
    const char* sameColumn = nullptr; // afterwards the target's column is the source's
    const char* holds = nullptr;      // a text the target's snapshot holds afterwards
    const char* lacks = nullptr;      // a text it lacks afterwards
    // Left null, it still has an effect: with a result other than 0 the error text must then be
    // empty. With a result of 0 and no text here, the message is not checked.
    const char* error = nullptr;      // a part of the error text
    // Names the table on the left only; the target is kq50_t in every case. Two cases set it to
    // kq50_k: one for a key that cannot be added, one for a source without a foreign key.
    const char* sourceTable = "kq50_t";
};

// The list columns of a kind.
QStringList Captions(Kind kind)
{
    // The order of the captions is the order of the cells in a Row. The key cases rely on it too,
    // since the test overwrites cell 1, the key's name, on MariaDB.
    switch (kind) {
    case Kind::Column:
        return {L("Column Name"), L("Data Type")};
    case Kind::Key:
        return {L("Ordinal Position"), L("Primary Key Name"), L("Column Name")};
    case Kind::Index:
        return {L("Index Name"), L("Column Name"), L("Index Owner"), L("Unique"), L("Sort Type")};
    case Kind::ForeignKey:
        return {L("Foreign Key Name")};
    }
    return {};
}

// Builds a list of exactly one row, which is why the executors are called with row 0 for both
// sides.
KQGridData List(Kind kind, const Row& row)
{
    KQGridData list;
    for (const QString& caption : Captions(kind))
        list.InsertColumn(-1, caption);
    // A copy, because the padding below changes it and AddRow takes a pointer to a list it may
    // write to, while the row of the case is const.
    QStringList cells = row.cells;
    // An index row given as {"kq50_ix", "a"} gets three more empty cells, to match the five
    // captions of its kind.
    while (cells.size() < Captions(kind).size())
        cells << QString();
    list.store.AddRow(&cells, 0, row.mark, 0);
    return list;
}

// MariaDB names every primary key PRIMARY and ignores the name in the CONSTRAINT clause, so the
// name in the DDL of SideTables() holds for the other systems only.
QString KeyName(const std::string& dbms, const char* pg)
{
    return dbms == "MariaDB" ? L("PRIMARY") : L(pg);
}

// Each case starts from fresh tables, so the entries do not depend on their order. The marks of
// the pair decide what is expected: different on both sides changes the object, this side only
// against a placeholder adds it or drops it, and a pair that does not fit together must yield no
// statement.
std::vector<ExecCase> Cases()
{
    // Some cases use the plain numbers 111, 222 and 333 on the source side. They expect the same
    // outcome as the named mark would give: 111 against D changes the object, 222 against P adds
    // it, and 333 against O drops the target's.
    const KQRowMark D = KQ_MARK_DIFFERENT;
    const KQRowMark O = KQ_MARK_THIS_SIDE_ONLY;
    const KQRowMark P = KQ_MARK_PLACEHOLDER;
    // For cases that SQLite cannot run in the same way: it alters no column in place and makes the
    // whole table again for a key. It has entries of its own for those, such as
    // AlterRefusedOnSqlite and KeyRemadeOnSqlite.
    const std::vector<std::string> servers = {"PostgreSQL", "MariaDB"};
    // The ends of the snapshot texts matter. "primary key id\n" carries the line end so that it
    // does not match "primary key id,a", and "column b " carries the space so that a longer name
    // beginning with b does not match. "{db}" in a MariaDB statement is filled in by the test.
    return {
        // Columns.
        {"AlterKeepsNotNullAndDefault",
         servers,
         Kind::Column,
         {{L("a")}, 111},
         {{L("a")}, D},
         1,
         {{"PostgreSQL",
           "ALTER TABLE \"public\".\"kq50_t\" ALTER COLUMN \"a\" TYPE character varying(30)"},
          {"MariaDB", "ALTER TABLE `{db}`.`kq50_t` MODIFY `a` varchar(30) CHARACTER SET utf8mb4 "
                      "COLLATE utf8mb4_unicode_ci DEFAULT 'x'  NOT NULL"}},
         "a"},
        {"AlterNullability",
         servers,
         Kind::Column,
         {{L("b")}, D},
         {{L("b")}, D},
         1,
         {{"PostgreSQL", "ALTER TABLE \"public\".\"kq50_t\" ALTER COLUMN \"b\" TYPE integer, "
                         "ALTER COLUMN \"b\" SET NOT NULL"},
          {"MariaDB", "ALTER TABLE `{db}`.`kq50_t` MODIFY `b` int(11) NOT NULL"}},
         "b"},
        {"AlterRefusedOnSqlite",
         {"SQLite"},
         Kind::Column,
         {{L("a")}, D},
         {{L("a")}, D},
         0,
         {},
         nullptr,
         "column a varchar(20)",
         nullptr,
         "SQLite cannot change a column of an existing table."},
        {"Add",
         {},
         Kind::Column,
         {{L("added")}, O},
         {{QString()}, P},
         1,
         {{"PostgreSQL",
           "ALTER TABLE \"public\".\"kq50_t\" ADD \"added\" integer NOT NULL DEFAULT 7"},
          {"MariaDB", "ALTER TABLE `{db}`.`kq50_t` ADD `added` int(11) DEFAULT 7  NOT NULL"},
          {"SQLite", "ALTER TABLE \"kq50_t\" ADD \"added\" INTEGER NOT NULL DEFAULT 7"}},
         "added"},
        {"AddQuotedName",
         {},
         Kind::Column,
         {{L("we\"ird col")}, 222},
         {{QString()}, P},
         1,
         {},
         "we\"ird col"},
        {"Drop",
         {},
         Kind::Column,
         {{QString()}, 333},
         {{L("gone")}, O},
         1,
         {{"PostgreSQL", "ALTER TABLE \"public\".\"kq50_t\" DROP COLUMN \"gone\""},
          {"MariaDB", "ALTER TABLE `{db}`.`kq50_t` DROP COLUMN `gone`"},
          {"SQLite", "ALTER TABLE \"kq50_t\" DROP COLUMN \"gone\""}},
         nullptr,
         "column b ",
         "column gone "},
        {"DropTakesTheExactName",
         {"PostgreSQL"},
         Kind::Column,
         {{QString()}, P},
         {{L("Name")}, O},
         1,
         {},
         nullptr,
         "column name ",
         "column Name "},
        {"IdenticalPairDoesNothing",
         {},
         Kind::Column,
         {{L("id")}, 0},
         {{L("id")}, 0},
         0,
         {{"", ""}},
         nullptr,
         "column gone "},
        {"MismatchDoesNothing",
         {},
         Kind::Column,
         {{L("id")}, D},
         {{L("id")}, O},
         0,
         {{"", ""}},
         nullptr,
         "column gone "},
        {"AddOfAColumnTheSourceLacks",
         {},
         Kind::Column,
         {{L("nosuch")}, O},
         {{QString()}, P},
         0,
         {{"", ""}},
         nullptr,
         nullptr,
         nullptr,
         "The statement for 'nosuch' could not be built."},
        // Primary keys.
        {"KeyRecreated",
         servers,
         Kind::Key,
         {{L("1"), L("kq50_t_pkey"), L("id")}, 111},
         {{L("1"), L("kq50_t_pkey"), L("id")}, D},
         1,
         {{"PostgreSQL", "ALTER TABLE \"public\".\"kq50_t\" DROP CONSTRAINT \"kq50_t_pkey\"\r\n"
                         "ALTER TABLE \"public\".\"kq50_t\" ADD CONSTRAINT \"kq50_t_pkey\" "
                         "PRIMARY KEY (\"id\", \"a\")"}},
         nullptr,
         "primary key id,a"},
        {"KeyWhoseAddFailsStays",
         servers,
         Kind::Key,
         {{L("1"), L("kq50_k_pkey"), L("id")}, D},
         {{L("1"), L("kq50_t_pkey"), L("id")}, D},
         0,
         {},
         nullptr,
         "primary key id\n",
         nullptr,
         "extra",
         "kq50_k"},
        // SQLite makes the table again, its indexes and foreign key with it.
        {"KeyRemadeOnSqlite",
         {"SQLite"},
         Kind::Key,
         {{L("1"), L("pk"), L("id")}, D},
         {{L("1"), L("pk"), L("id")}, D},
         1,
         {},
         nullptr,
         "primary key id,a\n"},
        {"KeyMismatchDoesNothing",
         servers,
         Kind::Key,
         {{L("1"), L("kq50_t_pkey"), L("id")}, 0},
         {{L("1"), L("kq50_t_pkey"), L("id")}, D},
         1,
         {{"", ""}},
         nullptr,
         "primary key id\n"},
        // Indexes.
        {"IndexRecreated",
         {},
         Kind::Index,
         {{L("kq50_ix"), L("a")}, D},
         {{L("kq50_ix"), L("a")}, D},
         1,
         {},
         nullptr,
         "index kq50_ix a id\n"},
        {"IndexAdded",
         {},
         Kind::Index,
         {{L("kq50_only_s"), L("id")}, O},
         {{QString()}, P},
         1,
         {{"PostgreSQL", "CREATE INDEX \"kq50_only_s\" ON \"public\".\"kq50_t\" (\"id\")"}},
         nullptr,
         "index kq50_only_s id\n"},
        {"IndexDroppedLikeAPlaceholder",
         {},
         Kind::Index,
         {{QString()}, 333},
         {{L("kq50_only_t"), L("c")}, O},
         1,
         {},
         nullptr,
         nullptr,
         "index kq50_only_t"},
        {"IndexTheSourceLacks",
         {},
         Kind::Index,
         {{L("kq50_nosuch"), L("a")}, O},
         {{QString()}, P},
         0,
         {{"", ""}},
         nullptr,
         nullptr,
         nullptr,
         "The statement for 'kq50_nosuch' could not be built."},
        // Foreign keys.
        {"ForeignKeyAdded",
         servers,
         Kind::ForeignKey,
         {{L("kq50_fk")}, O},
         {{QString()}, P},
         1,
         {},
         nullptr,
         "foreign key kq50_fk -> kq50_p"},
        {"ForeignKeyDropped",
         servers,
         Kind::ForeignKey,
         {{QString()}, P},
         {{L("kq50_fk_t")}, O},
         1,
         {},
         nullptr,
         nullptr,
         "kq50_fk_t ->"},
        {"ForeignKeyDroppedOnSqlite",
         {"SQLite"},
         Kind::ForeignKey,
         {{QString()}, P},
         {{L("kq50_fk_t")}, O},
         1,
         {},
         nullptr,
         "index kq50_only_t c\n",
         "foreign key",
         nullptr,
         "kq50_k"},
    };
}

// Holds two sessions to databases of the same DBMS, the left as source and the right as target.
// The tables live in those databases between calls, so a test makes them itself, and TearDown
// removes them from both sides.
class StructureExecutors : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test's body but TearDown still runs, so Drop() has to
        // cope with a session that never opened.
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        // The cases in which adding the new key fails expect the old one to be there afterwards.
        // Where drop and add are two statements, that takes a transaction around them.
        left.m_useDbTransaction = right.m_useDbTransaction = 1;
    }
    void TearDown() override
    {
        Drop(left);
        Drop(right);
    }
    static void Drop(KQConnection& c)
    {
        // No database object means that Open was not reached or did not succeed, and there is
        // nothing to drop.
        if (!c.Database())
            return;
        // kq50_t goes before kq50_p because its foreign key points there, and a server refuses to
        // drop a table that is still referenced. ExecQuiet is used since a test may have made just
        // some of these tables, or none.
        for (const char* name : {"kq50_t", "kq50_k", "kq50_p"})
            ExecQuiet(*c.Database(), L("DROP TABLE ") + L(name));
    }
    // Brings both sides back to the known starting point. The executors change the target for
    // real, so a loop over cases needs this before each one; otherwise a column dropped by one
    // case would be missing in the next.
    void Make()
    {
        for (KQConnection* c : {&left, &right}) {
            Drop(*c);
            // The address of the connection decides which definition a side gets: left is the
            // source, right the target.
            for (const QString& sql : SideTables(GetParam().name, c == &left))
                Exec(*c->Database(), sql);
        }
    }
    // Describes a table by connection, kind and name without reading it, so the table may be
    // dropped and made again afterwards. The connection is held by pointer and has to outlive the
    // result.
    static KQTableInfo Info(KQConnection* c, const char* name)
    {
        KQTableInfo info;
        info.m_connection = c;
        info.m_kind = KQ_OBJ_TABLE;
        info.m_name = L(name);
        return info;
    }
    // Finds the snapshot line that starts with "column <name> ". The space after the name is
    // needed: without it, a would also match the line of added.
    static std::string ColumnLine(KQConnection& c, const char* column)
    {
        for (const std::string& line : DdlSnapshot(c, L("kq50_t")))
            if (line.rfind(std::string("column ") + column + " ", 0) == 0)
                return line;
        return "(none)";
    }
    // Calls the executor for the kind on row 0 of both lists. A null script runs the statements on
    // the target; a sink receives them instead.
    KQStructSyncResult Run(Kind kind, KQTableInfo* source, KQTableInfo* target,
                           const KQGridData& s, const KQGridData& t, KQScriptSink* script)
    {
        // Default options, which only the foreign-key executor takes.
        KQComparisonOptions options;
        switch (kind) {
        case Kind::Column:
            return KQSynchronizeColumns(source, target, &s, &t, 0, 0, script);
        case Kind::Key:
            return KQSynchronizePrimaryKey(source, target, &s, &t, 0, 0, script);
        case Kind::Index:
            return KQSynchronizeIndexes(source, target, &s, &t, 0, 0, script);
        case Kind::ForeignKey:
            return KQSynchronizeForeignKeys(source, target, &s, &t, 0, 0, script, options);
        }
        return {};
    }

    KQConnection left;
    KQConnection right;
};

TEST_P(StructureExecutors, MakeTheTargetLikeTheSourceByTheMarks)
{
    const std::string dbms = GetParam().name;
    // Copied by value because the key names are rewritten for MariaDB below.
    for (ExecCase k : Cases()) {
        // An empty list of names lets the case run on every DBMS. The check stands before Make(),
        // so a case that does not apply costs no table building.
        if (!k.dbms.empty() && std::find(k.dbms.begin(), k.dbms.end(), dbms) == k.dbms.end())
            continue;
        SCOPED_TRACE(k.name);
        Make();
        // Cell 1 is the primary key's name. The cases are written with the constraint names of the
        // DDL, which MariaDB does not keep, so both sides get PRIMARY instead.
        if (k.kind == Kind::Key && dbms == "MariaDB") {
            k.source.cells[1] = KeyName(dbms, "");
            k.target.cells[1] = KeyName(dbms, "");
        }
        KQTableInfo source = Info(&left, k.sourceTable);
        KQTableInfo target = Info(&right, "kq50_t");
        const KQGridData s = List(k.kind, k.source);
        const KQGridData t = List(k.kind, k.target);
        const std::string sourceColumn = k.sameColumn ? ColumnLine(left, k.sameColumn) : "";
        const KQStructSyncResult r = Run(k.kind, &source, &target, s, t, nullptr);
        EXPECT_EQ(r.result, k.result) << r.errorText.toStdString() << "\n"
                                      << r.errorSql.toStdString();
        // A missing DBMS falls back to the entry under "", which the cases use with an empty text
        // to say that no statement may be built on any system.
        const auto golden = k.golden.count(dbms) ? k.golden.find(dbms) : k.golden.find("");
        if (golden != k.golden.end()) {
            // {db}: the target's database, which names the table on MariaDB.
            std::string expected = golden->second;
            // Replaces the first "{db}" only; no expected statement holds more than one.
            const std::string::size_type db = expected.find("{db}");
            if (db != std::string::npos)
                expected.replace(db, 4, ServerDatabaseName(false).toStdString());
            EXPECT_EQ(r.statement.toStdString(), expected);
        }
        if (k.sameColumn) {
            EXPECT_EQ(ColumnLine(right, k.sameColumn), sourceColumn) << r.statement.toStdString();
        }
        // Read back from the database after the run, so the checks below judge what the target has
        // become and not what the executor reported.
        const std::string after = JoinLines(DdlSnapshot(right, L("kq50_t")));
        if (k.holds) {
            EXPECT_NE(after.find(k.holds), std::string::npos) << after << r.statement.toStdString();
        }
        if (k.lacks) {
            EXPECT_EQ(after.find(k.lacks), std::string::npos) << after << r.statement.toStdString();
        }
        if (k.error) {
            EXPECT_TRUE(r.errorText.contains(L(k.error))) << r.errorText.toStdString();
        } else if (k.result) {
            EXPECT_TRUE(r.errorText.isEmpty()) << r.errorText.toStdString();
        }
        // Success with nothing to do must be told apart from success with a change: executed has
        // to be true exactly when there is a statement.
        if (k.result == 1) {
            EXPECT_EQ(r.executed, !r.statement.isEmpty());
        }
    }
}

// MariaDB: MODIFY and ADD write the source column's whole definition, so the target column
// reads back from information_schema exactly as the source's: collation, character set,
// comment, ON UPDATE, generated expression, default and nullability.
TEST_P(StructureExecutors, MariaDbColumnsKeepTheirWholeDefinition)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "MariaDB column attributes";
    // This test brings its own kq50_t, so a table of that name must be gone from both sides first.
    for (KQConnection* c : {&left, &right})
        Drop(*c);
    // The two comments test the escaping of literals. The doubled quotes store case 'matters', and
    // the four backslashes here reach the server as two, which it stores as one: back\slash.
    // Losing one level of escaping on the way to the target would show in COLUMN_COMMENT.
    Exec(*left.Database(),
         L("CREATE TABLE kq50_t (id int PRIMARY KEY, n int, "
           "cs varchar(30) COLLATE utf8mb4_bin NOT NULL DEFAULT 'k' COMMENT 'case ''matters''', "
           "lat varchar(10) CHARACTER SET latin1 COLLATE latin1_swedish_ci "
           "COMMENT 'back\\\\slash', "
           "ts timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() "
           "COMMENT 'touched', "
           "g int GENERATED ALWAYS AS (n + 1) VIRTUAL COMMENT 'derived', "
           "s bigint AS (n * 2) PERSISTENT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
           "COLLATE=utf8mb4_general_ci"));
    // The target has n although it is not compared, because the expressions of g and s refer to it
    // when they are added. The three columns to be modified differ from the source in type or
    // length and lack its other attributes.
    Exec(*right.Database(),
         L("CREATE TABLE kq50_t (id int PRIMARY KEY, n int, cs varchar(20), lat varchar(5), "
           "ts datetime) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci"));
    // CONCAT_WS leaves out NULL arguments, so each part that can be NULL is turned into '-'.
    // Otherwise a missing value would vanish and the remaining parts would move up, which could
    // hide a difference or blur where it lies.
    const QString query = L("SELECT CONCAT_WS('|', COLUMN_TYPE, IS_NULLABLE, "
                            "IFNULL(COLUMN_DEFAULT, '-'), EXTRA, IFNULL(CHARACTER_SET_NAME, '-'), "
                            "IFNULL(COLLATION_NAME, '-'), COLUMN_COMMENT, "
                            "IFNULL(GENERATION_EXPRESSION, '-')) FROM information_schema.COLUMNS "
                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'kq50_t' AND "
                            "COLUMN_NAME = '%1'");
    // Reads one column's attributes as a single string. "(none)" stands for a failed query or an
    // absent column, so a column that was never added does not equal the source's.
    auto definition = [&](KQConnection& c, const char* column) -> std::string {
        odbc::Statement st(*c.Database());
        std::optional<QString> text;
        if (!odbc::Succeeded(st.execDirect(query.arg(L(column)))) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &text)))
            return "(none)";
        return text.value_or(L("NULL")).toStdString();
    };
    struct Case
    {
        const char* column;
        bool add; // false: the target has the column (MODIFY); true: it lacks it (ADD)
    };
    const Case cases[] = {{"cs", false}, {"lat", false}, {"ts", false}, {"g", true}, {"s", true}};
    KQTableInfo source = Info(&left, "kq50_t");
    KQTableInfo target = Info(&right, "kq50_t");
    // The changes pile up on one target table. That works because each case touches a column of
    // its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The two mark pairs the executor acts on: this side only against a placeholder with an
        // empty name for ADD, different on both sides for MODIFY.
        const KQGridData s = List(Kind::Column, {{L(c.column)}, c.add ? KQ_MARK_THIS_SIDE_ONLY
                                                                      : KQ_MARK_DIFFERENT});
        const KQGridData t = List(Kind::Column, {{c.add ? QString() : L(c.column)},
                                                 c.add ? KQ_MARK_PLACEHOLDER : KQ_MARK_DIFFERENT});
        const KQStructSyncResult r = KQSynchronizeColumns(&source, &target, &s, &t, 0, 0, nullptr);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(definition(right, c.column), definition(left, c.column))
            << r.statement.toStdString();
    }
    // The binary collation came along: 'a' and 'A' are two keys.
    Exec(*right.Database(), L("CREATE UNIQUE INDEX kq50_cs ON kq50_t (cs)"));
    // Under the table's default utf8mb4_general_ci these two values are equal, and the unique
    // index would refuse the second row. Both fit only if cs took over utf8mb4_bin.
    Exec(*right.Database(), L("INSERT INTO kq50_t (id, cs) VALUES (1, 'a'), (2, 'A')"));
}

// SQLite: a column added from another SQLite table keeps its collation and CHECKs, so that the
// comparison then says identical; the rows the target holds stay.
TEST_P(StructureExecutors, SqliteAddedColumnKeepsItsCollationAndChecks)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "SQLite column clauses";
    struct Case
    {
        const char* name;
        const char* column; // the column c on the left; the right lacks it
    };
    // The texts go into CREATE TABLE as they are. They cover a collation alone, a single CHECK,
    // two CHECKs behind a collation and a CHECK with a constraint name, so the clauses have to be
    // carried in combination too.
    const Case cases[] = {
        {"collation", "c TEXT COLLATE NOCASE"},
        {"check", "c INTEGER CHECK (c > 0)"},
        {"both, two checks", "c TEXT COLLATE RTRIM CHECK (length(c) < 5) CHECK (c <> 'x')"},
        {"named check", "c INTEGER CONSTRAINT kq50_ck CHECK (c >= -1)"},
    };
    // Usable for all cases although the tables are made anew in the loop, because the infos refer
    // to them by name.
    KQTableInfo source = Info(&left, "kq50_t");
    KQTableInfo target = Info(&right, "kq50_t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drop(left);
        Drop(right);
        Exec(*left.Database(),
             L("CREATE TABLE kq50_t (id INTEGER PRIMARY KEY, %1)").arg(L(c.column)));
        Exec(*right.Database(), L("CREATE TABLE kq50_t (id INTEGER PRIMARY KEY)"));
        // The rows are there before the column is added, and hold NULL in c afterwards. The CHECKs
        // let that pass: NULL > 0 is NULL, and a CHECK fails only when its result is false.
        Exec(*right.Database(), L("INSERT INTO kq50_t (id) VALUES (1), (2)"));
        const KQGridData s = List(Kind::Column, {{L("c")}, KQ_MARK_THIS_SIDE_ONLY});
        const KQGridData t = List(Kind::Column, {{QString()}, KQ_MARK_PLACEHOLDER});
        const KQStructSyncResult r = KQSynchronizeColumns(&source, &target, &s, &t, 0, 0, nullptr);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        KQColumnArray l;
        KQColumnArray rr;
        ASSERT_EQ(KQGetColumnProperties(&left, L("kq50_t"), &l), 1);
        ASSERT_EQ(KQGetColumnProperties(&right, L("kq50_t"), &rr), 1);
        // Guards the GetAt(1) calls below: index 0 is id and index 1 is the added c.
        ASSERT_EQ(rr.GetSize(), 2) << r.statement.toStdString();
        // Uses the comparison's own test of equality with default options, so the added column has
        // to look identical to the program and not merely resemble the source in its SQL.
        EXPECT_EQ(l.GetAt(1)->IsEqual(rr.GetAt(1), 0, KQComparisonOptions()), 1)
            << r.statement.toStdString() << "\n"
            << l.GetAt(1)->m_checks.toStdString() << " / " << rr.GetAt(1)->m_checks.toStdString();
        odbc::Statement st(*right.Database());
        std::optional<QString> count;
        ASSERT_TRUE(odbc::Succeeded(st.execDirect(L("SELECT count(*) FROM kq50_t"))) &&
                    odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &count)));
        // Still the two rows inserted before the change, so the table was not emptied on the way.
        EXPECT_EQ(count.value_or(QString()), L("2"));
    }
}

// PostgreSQL: a column that makes its own values (serial, identity) over a plain one, and back:
// the column's kind is carried, and the values it makes go on after the highest one held.
TEST_P(StructureExecutors, PostgreSqlColumnsThatMakeTheirValues)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL serial and identity columns";
    struct Case
    {
        const char* name;
        const char* source;   // the column n on the left
        const char* target;   // on the right
        const char* identity; // pg_attribute.attidentity afterwards
        bool serial;          // afterwards n has a sequence that goes on after 5
    };
    // The identity codes are those of PostgreSQL's catalog: d for BY DEFAULT, a for ALWAYS and
    // empty for none. A serial column counts as none, because it is a plain integer with a
    // sequence as its default.
    const Case cases[] = {
        {"serial over plain", "n serial", "n integer NOT NULL", "", true},
        {"identity over plain", "n integer GENERATED BY DEFAULT AS IDENTITY", "n integer NOT NULL",
         "d", true},
        {"always over by default", "n integer GENERATED ALWAYS AS IDENTITY",
         "n integer GENERATED BY DEFAULT AS IDENTITY", "a", false},
        {"plain over identity", "n integer NOT NULL", "n integer GENERATED BY DEFAULT AS IDENTITY",
         "", false},
    };
    // Returns the first field of the first row as text. "(none)" and "NULL" keep a failed or empty
    // query apart from a NULL value, and neither can be taken for an expected value such as "6" or
    // "".
    auto text = [&](const QString& sql) {
        odbc::Statement st(*right.Database());
        std::optional<QString> value;
        if (!odbc::Succeeded(st.execDirect(sql)) || !odbc::Succeeded(st.fetch()) ||
            !odbc::Succeeded(st.getText(1, &value)))
            return std::string("(none)");
        return value.value_or(L("NULL")).toStdString();
    };
    KQTableInfo source = Info(&left, "kq50_t");
    KQTableInfo target = Info(&right, "kq50_t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (KQConnection* side : {&left, &right}) {
            Drop(*side);
            Exec(*side->Database(), L("CREATE TABLE kq50_t (id integer PRIMARY KEY, %1)")
                                        .arg(L(side == &left ? c.source : c.target)));
        }
        // Leaves 5 as the highest n while no sequence has counted these rows. A sequence newly
        // made for the column would begin at 1, so the value 6 expected below shows that it was
        // moved past the data.
        Exec(*right.Database(), L("INSERT INTO kq50_t (id, n) OVERRIDING SYSTEM VALUE VALUES "
                                  "(1, 1), (2, 5)"));
        const KQGridData s = List(Kind::Column, {{L("n")}, KQ_MARK_DIFFERENT});
        const KQGridData t = List(Kind::Column, {{L("n")}, KQ_MARK_DIFFERENT});
        const KQStructSyncResult r = KQSynchronizeColumns(&source, &target, &s, &t, 0, 0, nullptr);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(text(L("SELECT attidentity FROM pg_attribute WHERE attrelid = "
                         "'kq50_t'::regclass AND attname = 'n'")),
                  c.identity);
        EXPECT_EQ(ColumnLine(right, "n"), ColumnLine(left, "n")) << r.statement.toStdString();
        if (c.serial) {
            // Leaves n out so that the column makes its value. n has no unique constraint, so a
            // sequence that started over would raise no error here; the value itself has to be
            // looked at.
            Exec(*right.Database(), L("INSERT INTO kq50_t (id) VALUES (3)"));
            EXPECT_EQ(text(L("SELECT n FROM kq50_t WHERE id = 3")), "6");
        }
    }
}

// A primary key whose new definition fails: the old one stays (a rolled-back transaction, or
// MariaDB's one ALTER TABLE that fails whole).
TEST_P(StructureExecutors, AKeyWhoseReplacementFailsIsKeptOrRestored)
{
    const std::string dbms = GetParam().name;
    if (dbms == "SQLite")
        GTEST_SKIP() << "SQLite makes the table again (the structure corpus's cases)";
    // The source is kq50_k with its key (id, extra), the target kq50_t, which has no column extra.
    // Dropping the old key could succeed, adding the new one cannot.
    Make();
    KQTableInfo source = Info(&left, "kq50_k");
    KQTableInfo target = Info(&right, "kq50_t");
    const QString key = KeyName(dbms, "kq50_t_pkey");
    const KQGridData s = List(Kind::Key, {{L("1"), KeyName(dbms, "kq50_k_pkey"), L("id")}, 111});
    const KQGridData t = List(Kind::Key, {{L("1"), key, L("id")}, KQ_MARK_DIFFERENT});
    // The whole table is compared before and after, not just the key line, so a side effect on a
    // column or an index would show as well.
    const std::string before = JoinLines(DdlSnapshot(right, L("kq50_t")));
    const KQStructSyncResult r = KQSynchronizePrimaryKey(&source, &target, &s, &t, 0, 0, nullptr);
    EXPECT_EQ(r.result, 0);
    // The reported statement has to be the one that failed: the ADD, not the DROP before it. On
    // MariaDB both are in the same statement.
    EXPECT_TRUE(r.errorSql.contains(L("ADD"))) << r.errorSql.toStdString();
    EXPECT_EQ(JoinLines(DdlSnapshot(right, L("kq50_t"))), before);
    // MariaDB runs the drop and the add in one ALTER TABLE, whole or not at all: nothing to
    // restore.
    EXPECT_FALSE(r.errorText.contains(L("restored"))) << r.errorText.toStdString();
    // The sentence follows the text of the failure on a line of its own and must come last.
    EXPECT_TRUE(r.errorText.endsWith(L("\r\nThe previous primary key was kept.")))
        << r.errorText.toStdString();
}

// SQL only: the statements go to the script as the lines say, and nothing runs on the target.
TEST_P(StructureExecutors, ScriptModeWritesTheLinesAndRunsNothing)
{
    const std::string dbms = GetParam().name;
    Make();
    KQTableInfo source = Info(&left, "kq50_t");
    KQTableInfo target = Info(&right, "kq50_t");
    struct ScriptCase
    {
        Kind kind;
        Row source;
        Row target;
        // How many statements r.statement holds, or -1 for the rebuild on SQLite, whose script is
        // checked by its outline instead.
        int lines;
    };
    // MariaDB remakes a key or an index in one ALTER TABLE; the others drop, then make.
    const int remake = dbms == "MariaDB" ? 1 : 2;
    std::vector<ScriptCase> cases = {
        {Kind::Column, {{L("added")}, 222}, {{QString()}, KQ_MARK_PLACEHOLDER}, 1},
        {Kind::Index, {{L("kq50_ix"), L("a")}, 111}, {{L("kq50_ix"), L("a")}, KQ_MARK_DIFFERENT},
         remake},
    };
    // SQLite makes the table again (-1): the script holds its statements in one transaction.
    cases.push_back({Kind::Key,
                     {{L("1"), KeyName(dbms, "kq50_t_pkey"), L("id")}, 111},
                     {{L("1"), KeyName(dbms, "kq50_t_pkey"), L("id")}, KQ_MARK_DIFFERENT},
                     dbms == "SQLite" ? -1 : remake});
    // One snapshot serves all cases, since none of them may change the target. It is compared once
    // after the loop.
    const std::string before = JoinLines(DdlSnapshot(right, L("kq50_t")));
    for (const ScriptCase& k : cases) {
        // Declared before the sink so that the sink goes first when the scope ends, and the
        // directory with the file after it.
        QTemporaryDir dir;
        const QString path = dir.filePath(L("script.txt"));
        KQScriptSink sink;
        ASSERT_TRUE(sink.Open(path));
        const KQGridData s = List(k.kind, k.source);
        const KQGridData t = List(k.kind, k.target);
        const KQStructSyncResult r = Run(k.kind, &source, &target, s, t, &sink);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString();
        // A result of 1 means here that the statements were written; executed stays false because
        // the target was not touched.
        EXPECT_FALSE(r.executed);
        // The file is read back next, so the sink must have finished writing it.
        ASSERT_TRUE(sink.Close());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = kqtest::ScriptBody(QString::fromUtf8(file.readAll()));
        if (k.lines < 0) {
            EXPECT_TRUE(text.startsWith(L("PRAGMA foreign_keys = OFF;\r\nBEGIN;\r\n")) &&
                        text.contains(L("\r\nDROP TABLE \"kq50_t\";\r\nALTER TABLE "
                                        "\"kq50_t_rebuilt\" RENAME TO \"kq50_t\";\r\n")) &&
                        text.endsWith(L("\r\nCOMMIT;\r\n")))
                << text.toStdString();
            continue;
        }
        // The statements are joined by line ends without semicolons, while the script ends each
        // with ";". Splitting them gives both the count and the text expected in the file.
        const QStringList statements = r.statement.split(L("\r\n"));
        ASSERT_EQ(statements.size(), k.lines) << r.statement.toStdString();
        // For an index that is dropped and made again, the expected text is the DROP with ";" and
        // a line end, then the CREATE INDEX with ";" and two line ends. A remake by a single ALTER
        // TABLE gets just the one.
        QString expected;
        // CREATE INDEX keeps its own line end: an empty line follows it.
        for (const QString& statement : statements)
            expected += statement + L(";\r\n") +
                        (statement.startsWith(L("CREATE")) && statement.contains(L(" INDEX "))
                             ? L("\r\n")
                             : QString());
        EXPECT_EQ(text.toStdString(), expected.toStdString());
    }
    EXPECT_EQ(JoinLines(DdlSnapshot(right, L("kq50_t"))), before);
}

// SQLite makes the table again with foreign key enforcement off and legacy_alter_table on;
// the session has its own settings back afterwards, whether the change ran or was rolled back.
TEST_P(StructureExecutors, ASqliteTableMadeAgainPutsTheSessionSettingsBack)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "SQLite makes a table again for a key";
    auto setting = [&](const char* name) -> std::string {
        odbc::Statement st(*right.Database());
        std::optional<QString> text;
        if (!odbc::Succeeded(st.execDirect(L("PRAGMA ") + L(name))) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &text)))
            return "(none)";
        return text.value_or(L("NULL")).toStdString();
    };
    struct Case
    {
        const char* name;
        const char* sourceTable;
        int result;
        const char* keyAfter;
    };
    // One case per way out of the rebuild: success gives the target the source's key (id, a),
    // failure leaves (id). The line ends keep the two texts from matching each other's snapshot.
    const Case cases[] = {
        {"made again", "kq50_t", 1, "primary key id,a\n"},
        // kq50_k's key names a column the target lacks: the new table is refused.
        {"rolled back", "kq50_k", 0, "primary key id\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        // Set on explicitly and after Make(), so that a rebuild which switched enforcement off and
        // left it so would be noticed. With the setting already off, putting it back could not be
        // told from forgetting it.
        Exec(*right.Database(), L("PRAGMA foreign_keys = ON"));
        KQTableInfo source = Info(&left, c.sourceTable);
        KQTableInfo target = Info(&right, "kq50_t");
        const KQGridData s = List(Kind::Key, {{L("1"), L("pk"), L("id")}, KQ_MARK_DIFFERENT});
        const KQGridData t = List(Kind::Key, {{L("1"), L("pk"), L("id")}, KQ_MARK_DIFFERENT});
        const KQStructSyncResult r =
            KQSynchronizePrimaryKey(&source, &target, &s, &t, 0, 0, nullptr);
        EXPECT_EQ(r.result, c.result) << r.errorText.toStdString();
        EXPECT_NE(JoinLines(DdlSnapshot(right, L("kq50_t"))).find(c.keyAfter), std::string::npos);
        EXPECT_EQ(setting("foreign_keys"), "1");
        EXPECT_EQ(setting("legacy_alter_table"), "0");
        // The next Make() and TearDown drop tables, and they should do so without foreign key
        // enforcement in this session.
        Exec(*right.Database(), L("PRAGMA foreign_keys = OFF"));
    }
}

// A target table dropped after the comparison: the statement fails with the driver's text.
TEST_P(StructureExecutors, ATargetDroppedAfterTheComparisonFails)
{
    Make();
    KQTableInfo source = Info(&left, "kq50_t");
    KQTableInfo target = Info(&right, "kq50_t");
    const KQGridData s = List(Kind::Column, {{QString()}, KQ_MARK_PLACEHOLDER});
    const KQGridData t = List(Kind::Column, {{L("gone")}, KQ_MARK_THIS_SIDE_ONLY});
    // The lists and infos still describe a table that is now gone, as after a comparison whose
    // result has become stale. The executor learns of it only when the server refuses the
    // statement.
    Drop(right);
    const KQStructSyncResult r = KQSynchronizeColumns(&source, &target, &s, &t, 0, 0, nullptr);
    EXPECT_EQ(r.result, 0);
    // ODBC diagnostics begin with bracketed prefixes that name the components they passed through,
    // so the leading bracket shows that the driver's message was handed on.
    EXPECT_TRUE(r.errorText.startsWith(L("["))) << r.errorText.toStdString();
    EXPECT_TRUE(r.errorSql.contains(L("DROP COLUMN"))) << r.errorSql.toStdString();
}

// Takes the narrow and the wide ODBC character types alike, because drivers differ in which of
// them they report for the same varchar column.
bool IsTextType(int sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR ||
           sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

// A virtual table's columns are those of the tables its definition names: the qualifier of
// "FROM kq98_src kq98_t" is kq98_src, never the real table kq98_t (whose w is an integer). A
// column whose table the definition does not name for certain is described by the definition's
// own cursor. The ALTER that makes the target's w like the virtual table's keeps its text type.
TEST_P(StructureExecutors, VirtualColumnsComeFromTheTablesTheirQualifiersName)
{
    const std::string dbms = GetParam().name;
    SettingsPlace place;
    // These tables are not among those Drop() knows, so the test removes them itself, here and at
    // its end. Doing it first also clears what an earlier run left when an assertion ended it
    // early.
    for (const char* name : {"kq98_src", "kq98_t"})
        ExecQuiet(*left.Database(), L("DROP TABLE ") + L(name));
    ExecQuiet(*right.Database(), L("DROP TABLE kq98_dst"));
    Exec(*left.Database(), L("CREATE TABLE kq98_src (id integer PRIMARY KEY, v varchar(10), "
                             "w varchar(12))"));
    // The decoy: a real table with the name the definitions use as an alias. Resolving kq98_t as a
    // table name instead of an alias would make w an integer, and the type checks below would
    // fail.
    Exec(*left.Database(), L("CREATE TABLE kq98_t (id integer, v integer, w integer)"));
    Exec(*right.Database(), L("CREATE TABLE kq98_dst (id integer PRIMARY KEY, v varchar(10), "
                              "w varchar(5))"));
    // What qualifies a table name differs: the schema on PostgreSQL, the database on MariaDB, and
    // the name main on SQLite.
    const QString schema = dbms == "PostgreSQL" ? left.m_owner
                           : dbms == "MariaDB"  ? left.m_catalog
                                                : L("main");
    // Shared by all cases; only the FROM part varies, and with it what the qualifier kq98_t refers
    // to.
    const QString columns = L("SELECT kq98_t.id AS id, kq98_t.v AS v, kq98_t.w AS w FROM ");
    struct Case
    {
        const char* name;
        QString from;
        const char* realTable; // KQGetVirtualColumnRealTable of w
    };
    // In the first four cases kq98_t is an alias of kq98_src, which must be reported as the real
    // table of w. An alias of a sub-select names no table, so the answer is empty there, and the
    // types have to come from running the definition.
    const Case cases[] = {
        {"an alias without AS", L("kq98_src kq98_t"), "kq98_src"},
        {"an alias with AS", L("kq98_src AS kq98_t"), "kq98_src"},
        {"an alias in a join", L("kq98_src kq98_t LEFT JOIN kq98_src x ON x.id = kq98_t.id"),
         "kq98_src"},
        {"an alias of a table with its schema", schema + L(".kq98_src kq98_t"), "kq98_src"},
        {"an alias of a sub-select, described by its cursor",
         L("(SELECT id, v, w FROM kq98_src) kq98_t"), ""},
    };
    KQTableInfo source = Info(&left, "kq98_vt");
    source.m_kind = KQ_OBJ_VIRTUALTABLE;
    const KQTableInfo target = Info(&right, "kq98_dst");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stores the definition under a key made from the data source's name. Each case overwrites
        // the same entry, so kq98_vt keeps its name while its FROM part changes.
        ASSERT_TRUE(KQSetConSettingString(L("CUSTOMTABLE_") + left.m_dataSourceName,
                                          L("kq98_vt"), columns + c.from));
        KQColumnArray items;
        KQColumnArray raws;
        // The columns are read in two ways, as schema items and as raw columns, and both have to
        // find the text type of w. The counts are asserted before the elements are used.
        ASSERT_EQ(KQGetVirtualColumnProperties(&left, L("kq98_vt"), &items), 1);
        ASSERT_EQ(KQGetVirtualOrigColumns(&left, L("kq98_vt"), &raws), 1);
        ASSERT_EQ(items.GetSize(), 3);
        ASSERT_EQ(raws.GetOrigCount(), 3);
        EXPECT_EQ(items.GetAt(2)->m_columnName, L("w"));
        EXPECT_TRUE(IsTextType(items.GetAt(2)->m_sqlType))
            << items.GetAt(2)->m_dataType.toStdString() << " " << items.GetAt(2)->m_sqlType;
        EXPECT_TRUE(IsTextType(raws.GetOrigAt(2)->sqlType))
            << raws.GetOrigAt(2)->typeName.toStdString();
        // The counterpart to the check on w: id is an integer in kq98_src, so describing every
        // column as text would not pass.
        EXPECT_FALSE(IsTextType(items.GetAt(0)->m_sqlType)) << items.GetAt(0)->m_dataType.toStdString();
        EXPECT_EQ(KQGetVirtualColumnRealTable(&source, L("kq98_vt"), L("w")), L(c.realTable));
        if (dbms == "SQLite")
            continue; // it changes no column in place
        const KQGridData s = List(Kind::Column, {{L("w")}, KQ_MARK_DIFFERENT});
        const KQGridData t = List(Kind::Column, {{L("w")}, KQ_MARK_DIFFERENT});
        QString error;
        const QString sql = KQCreateAlterColumnSql(&source, &target, &s, &t, 0, &error);
        ASSERT_FALSE(sql.isEmpty()) << error.toStdString();
        // MariaDB writes the type as varchar, PostgreSQL as character varying.
        EXPECT_TRUE(sql.contains(L("varchar"), Qt::CaseInsensitive) ||
                    sql.contains(L("character varying"), Qt::CaseInsensitive))
            << sql.toStdString();
        // The leading space makes it match a type such as int(11) or integer after a column name,
        // the sign that w was described from the decoy table.
        EXPECT_FALSE(sql.contains(L(" int"), Qt::CaseInsensitive)) << sql.toStdString();
    }
    for (const char* name : {"kq98_src", "kq98_t"})
        ExecQuiet(*left.Database(), L("DROP TABLE ") + L(name));
    ExecQuiet(*right.Database(), L("DROP TABLE kq98_dst"));
}

INSTANTIATE_TEST_SUITE_P(Dbms, StructureExecutors, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// Stored procedures on PostgreSQL and MariaDB.
class ProcedureReplacement : public testing::TestWithParam<TestDbms>
{
protected:
    // Opens one session, on the right database, and puts a procedure there that logs 1. The flag
    // pg has to be set before Clean() and Text(), since both choose their SQL by it.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        // Skipping leaves c unopened. TearDown runs nevertheless, which is why it asks for the
        // database first.
        if (GetParam().name == "SQLite")
            GTEST_SKIP() << "SQLite has no stored procedures";
        ASSERT_EQ(c.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        c.m_useDbTransaction = 1;
        pg = GetParam().name == "PostgreSQL";
        Clean();
        Exec(*c.Database(), L("CREATE TABLE kq50_log (v integer)"));
        Exec(*c.Database(), Text(1));
    }
    void TearDown() override
    {
        if (c.Database())
            Clean();
    }
    void Clean()
    {
        // The overload has to go first: while two procedures share the name, PostgreSQL rejects
        // the DROP without an argument list below as ambiguous, and both would stay.
        if (pg)
            ExecQuiet(*c.Database(), L("DROP PROCEDURE IF EXISTS kq50_pr(integer)"));
        ExecQuiet(*c.Database(), L("DROP PROCEDURE kq50_pr"));
        ExecQuiet(*c.Database(), L("DROP FUNCTION kq50_fn"));
        ExecQuiet(*c.Database(), L("DROP TABLE kq50_log"));
    }
    // A procedure that logs the value.
    QString Text(int value) const
    {
        // The number in the body identifies the version: calling the procedure writes it to
        // kq50_log, so Call() can tell which text is in force.
        return pg ? L("CREATE PROCEDURE kq50_pr() LANGUAGE sql AS $$ INSERT INTO kq50_log "
                      "VALUES (%1) $$")
                        .arg(value)
                  : L("CREATE PROCEDURE kq50_pr() BEGIN INSERT INTO kq50_log VALUES (%1); END")
                        .arg(value);
    }
    // Calls the procedure; the value it logged, or none when the call failed.
    // KQAlterStoreProcedure on this session's database.
    int Replace(const QString& name, const QString& text, QString* error)
    {
        // The table info serves only to carry the connection; the procedure is given by name.
        KQTableInfo target;
        target.m_connection = &c;
        target.m_kind = KQ_OBJ_TABLE;
        return KQAlterStoreProcedure(&target, name, text, error);
    }
    // The first column of the query's first row, read by a session of its own on the right
    // (or the left) database.
    std::string ReadElsewhere(const QString& sql, bool onTheLeft = false) const
    {
        // A separate session sees committed data only, so a replacement still sitting in an open
        // transaction of c would not show up here.
        KQConnection other;
        if (other.Open(QString::fromStdString(onTheLeft ? GetParam().leftDsn
                                                        : GetParam().rightDsn)) != 1)
            return "(no session)";
        odbc::Statement st(*other.Database());
        std::optional<QString> text;
        if (!odbc::Succeeded(st.execDirect(sql)) || !odbc::Succeeded(st.fetch()) ||
            !odbc::Succeeded(st.getText(1, &text)))
            return "(nothing read)";
        return text.value_or(QStringLiteral("(null)")).toStdString();
    }
    std::optional<int> Call()
    {
        // Empties the log so that the single row read below comes from this call and not from an
        // earlier one.
        Exec(*c.Database(), L("DELETE FROM kq50_log"));
        QString error;
        // A failed CALL gives no value, which differs from every number a case expects.
        if (c.ExecDirect(L("CALL kq50_pr()"), &error) != 1)
            return std::nullopt;
        odbc::Statement st(*c.Database());
        if (!odbc::Succeeded(st.execDirect(L("SELECT v FROM kq50_log"))) ||
            !odbc::Succeeded(st.fetch()))
            return std::nullopt;
        std::optional<QString> text;
        st.getText(1, &text);
        return text ? std::optional<int>(text->toInt()) : std::nullopt;
    }

    KQConnection c;
    bool pg = false;
};

TEST_P(ProcedureReplacement, ValidInvalidAndEmptyTexts)
{
    KQTableInfo target;
    target.m_connection = &c;
    target.m_kind = KQ_OBJ_TABLE;
    // Establishes the starting value 1, so that the 2 after the first case is known to come from
    // the replacement.
    ASSERT_EQ(Call(), 1);
    struct Case
    {
        const char* name;
        QString text;
        int result;
        int callsAfter;       // the value the procedure logs afterwards
        const char* message;  // a part of the error text
    };
    // Each text fails when the procedure is created, not when it is called. PostgreSQL checks a
    // SQL body at creation and does not find kq50_nosuch; MariaDB misses the semicolon before END.
    const QString invalid =
        pg ? L("CREATE PROCEDURE kq50_pr() LANGUAGE sql AS $$ INSERT INTO kq50_nosuch VALUES (3) $$")
           : L("CREATE PROCEDURE kq50_pr() BEGIN INSERT INTO kq50_log VALUES (3) END");
    // The order counts: Valid moves the procedure from 1 to 2, and the two refused texts after it
    // must leave it at 2. The last text holds nothing but white space, which counts as empty.
    const std::vector<Case> cases = {
        {"Valid", Text(2), 1, 2, nullptr},
        {"Invalid", invalid, 0, 2,
         pg ? "The change was rolled back; procedure 'kq50_pr' is as it was."
            : "Procedure 'kq50_pr' is as it was."},
        {"Empty", L(" \r\n "), 0, 2, "The text of procedure 'kq50_pr' is empty; nothing was changed."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QString error;
        EXPECT_EQ(KQAlterStoreProcedure(&target, L("kq50_pr"), k.text, &error), k.result)
            << error.toStdString();
        EXPECT_EQ(Call(), k.callsAfter);
        if (k.message) {
            EXPECT_TRUE(error.contains(L(k.message))) << error.toStdString();
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    // A procedure that is not there: its text cannot be read, and the new text never runs.
    QString error;
    EXPECT_EQ(KQAlterStoreProcedure(&target, L("kq50_gone"),
                                    L("CREATE PROCEDURE kq50_gone() BEGIN END"), &error),
              0);
    EXPECT_TRUE(error.contains(L("could not be read; nothing was changed"))) << error.toStdString();
    // The CALL has to fail. If it succeeded, the new text would have been run although there was
    // nothing to replace.
    EXPECT_NE(c.ExecDirect(L("CALL kq50_gone()"), &error), 1);
}

TEST_P(ProcedureReplacement, APostgreSqlFunctionIsReplacedThroughDropFunction)
{
    if (!pg)
        GTEST_SKIP() << "functions are read as procedures on PostgreSQL only";
    // PostgreSQL keeps functions and procedures apart, and DROP PROCEDURE refuses a function. The
    // new text is a plain CREATE FUNCTION without OR REPLACE, so it can run only once the old
    // function has been dropped.
    Exec(*c.Database(), L("CREATE FUNCTION kq50_fn() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$"));
    KQTableInfo target;
    target.m_connection = &c;
    target.m_kind = KQ_OBJ_TABLE;
    QString error;
    ASSERT_EQ(KQAlterStoreProcedure(
                  &target, L("kq50_fn"),
                  L("CREATE FUNCTION kq50_fn() RETURNS integer LANGUAGE sql AS $$ SELECT 2 $$"),
                  &error),
              1)
        << error.toStdString();
    odbc::Statement st(*c.Database());
    ASSERT_TRUE(odbc::Succeeded(st.execDirect(L("SELECT kq50_fn()"))));
    ASSERT_TRUE(odbc::Succeeded(st.fetch()));
    std::optional<QString> text;
    st.getText(1, &text);
    EXPECT_EQ(text.value_or(QString()), L("2"));
}

// A replaced procedure keeps who may run it: PostgreSQL's owner and access list with PUBLIC
// revoked, MariaDB's EXECUTE grant to a user; each read back by a second session.
TEST_P(ProcedureReplacement, KeepsItsOwnerAndPrivileges)
{
    if (pg) {
        // Roles belong to the whole server and are not removed by Clean(), so they are created
        // only when they are missing.
        for (const char* role : {"kq50_runner", "kq50_owner"})
            Exec(*c.Database(), L("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                  "rolname = '%1') THEN CREATE ROLE %1; END IF; END $$")
                                    .arg(L(role)));
        Exec(*c.Database(), L("ALTER PROCEDURE kq50_pr() OWNER TO kq50_owner"));
        // A new PostgreSQL procedure can be run by PUBLIC. Revoking that makes the access list
        // differ from the default, so a replacement that merely creates the procedure again would
        // open it to everyone and be caught.
        Exec(*c.Database(), L("REVOKE ALL ON PROCEDURE kq50_pr() FROM PUBLIC"));
        Exec(*c.Database(),
             L("GRANT EXECUTE ON PROCEDURE kq50_pr() TO kq50_runner WITH GRANT OPTION"));
    } else {
        Exec(*c.Database(), L("CREATE USER IF NOT EXISTS 'kq50_runner'@'localhost'"));
        Exec(*c.Database(), L("GRANT EXECUTE ON PROCEDURE kq50_pr TO 'kq50_runner'@'localhost'"));
    }
    // One string holds everything to be compared. On PostgreSQL a procedure with default
    // privileges has a NULL proacl, which makes the whole expression NULL; a lost access list
    // therefore reads "(null)" and not the earlier text.
    const QString who =
        pg ? L("SELECT pg_get_userbyid(proowner) || ' ' || proacl::text FROM pg_proc WHERE "
               "proname = 'kq50_pr'")
           : L("SELECT GROUP_CONCAT(CONCAT(User, '@', Host, ':', Proc_priv)) FROM "
               "mysql.procs_priv WHERE Db = DATABASE() AND Routine_name = 'kq50_pr'");
    const std::string before = ReadElsewhere(who);
    // Makes sure that the grant is visible beforehand; otherwise two equally empty answers would
    // pass the comparison at the end.
    ASSERT_NE(before.find("kq50_runner"), std::string::npos) << before;
    QString error;
    ASSERT_EQ(Replace(L("kq50_pr"), Text(2), &error), 1)
        << error.toStdString();
    EXPECT_EQ(Call(), 2);
    EXPECT_EQ(ReadElsewhere(who), before);
}

// PostgreSQL procedures sharing a name are listed as "name(argument types)": the one named is
// replaced, the other stays.
TEST_P(ProcedureReplacement, APostgreSqlOverloadIsReplacedByItsSignature)
{
    if (!pg)
        GTEST_SKIP() << "routines share a name on PostgreSQL only";
    // A second procedure of the same name, taking an integer. From here on the bare name is
    // ambiguous, and the empty parentheses in "kq50_pr()" select the one without arguments.
    Exec(*c.Database(), L("CREATE PROCEDURE kq50_pr(a integer) LANGUAGE sql AS $$ INSERT INTO "
                          "kq50_log VALUES (a) $$"));
    QString error;
    ASSERT_EQ(Replace(L("kq50_pr()"), Text(2), &error), 1)
        << error.toStdString();
    EXPECT_EQ(Call(), 2);
    // Lists both signatures in sorted order. If the replacement had dropped the overload or
    // created a third procedure, the string would differ.
    EXPECT_EQ(ReadElsewhere(L("SELECT string_agg(oid::regprocedure::text, ' ' ORDER BY "
                              "oid::regprocedure::text) FROM pg_proc WHERE proname = 'kq50_pr'")),
              "kq50_pr() kq50_pr(integer)");
}

// What a MariaDB procedure runs as and under: its DEFINER, its parameters' character sets and
// collations, the sql_mode it was made under. Each is in the text read on each side, so two
// procedures that differ only there differ, and a copy of the left's text to the right makes
// the right's the same, as a second session reads them back.
TEST_P(ProcedureReplacement, AMariaDbCopyCarriesDefinerCollationsAndMode)
{
    if (pg)
        GTEST_SKIP() << "MariaDB's definer, parameter collations and sql_mode";
    struct Case
    {
        const char* name;
        const char* leftMode;  // the left's session sql_mode while it is made; none: as it is
        const char* left;
        const char* right;
    };
    // Each pair differs in one attribute. In SqlMode the two texts are the same and only the mode
    // differs, yet it changes the meaning: with PIPES_AS_CONCAT, 'a' || 'b' joins the strings,
    // without it the operator is a logical OR.
    const Case cases[] = {
        {"Definer", nullptr,
         "CREATE DEFINER = 'kq50_someone'@'localhost' PROCEDURE kq50_attr() SQL SECURITY "
         "DEFINER SELECT 1",
         "CREATE PROCEDURE kq50_attr() SQL SECURITY DEFINER SELECT 1"},
        {"ParameterCollation", nullptr,
         "CREATE PROCEDURE kq50_attr(a varchar(5) CHARACTER SET latin1 COLLATE latin1_bin) "
         "SELECT a",
         "CREATE PROCEDURE kq50_attr(a varchar(5) CHARACTER SET utf8mb4 COLLATE "
         "utf8mb4_unicode_ci) SELECT a"},
        {"SqlMode", "PIPES_AS_CONCAT", "CREATE PROCEDURE kq50_attr() SELECT 'a' || 'b'",
         "CREATE PROCEDURE kq50_attr() SELECT 'a' || 'b'"},
    };
    // Definer, mode and the parameters' character sets with collations in one string. A procedure
    // without parameters gives NULL for the last part, which CONCAT_WS leaves out on both sides
    // alike.
    const QString attributes = L(
        "SELECT CONCAT_WS(' | ', r.DEFINER, r.SQL_MODE, (SELECT GROUP_CONCAT(CONCAT("
        "p.CHARACTER_SET_NAME, ' ', p.COLLATION_NAME)) FROM information_schema.PARAMETERS p "
        "WHERE p.SPECIFIC_SCHEMA = r.ROUTINE_SCHEMA AND p.SPECIFIC_NAME = r.ROUTINE_NAME)) FROM "
        "information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = DATABASE() AND r.ROUTINE_NAME = "
        "'kq50_attr'");
    KQConnection left;
    ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    KQConnection* sides[2] = {&left, &c};
    // Reads the procedure's text as the program presents it for a side, 0 for the left and 1 for
    // the right. This text is both what a comparison sees and what gets copied.
    const auto body = [&sides](int side) {
        KQProcedureItem item;
        QString error;
        KQGetProcedureProperties(sides[side], L("kq50_attr"), &item, &error);
        return item.m_body;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int side = 0; side < 2; ++side) {
            // A session of its own for each creation, so that the changed sql_mode ends with it.
            // Set on left or c, it would carry over to later cases and to the replacement under
            // test.
            KQConnection maker;
            ASSERT_EQ(
                maker.Open(QString::fromStdString(side ? GetParam().rightDsn : GetParam().leftDsn)),
                1);
            ExecQuiet(*maker.Database(), L("DROP PROCEDURE IF EXISTS kq50_attr"));
            // Adds the mode to those in force instead of replacing them, so that the two sides
            // differ in nothing else.
            if (side == 0 && k.leftMode)
                Exec(*maker.Database(), L("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',%1')")
                                            .arg(L(k.leftMode)));
            Exec(*maker.Database(), L(side ? k.right : k.left));
        }
        const std::string source = ReadElsewhere(attributes, true);
        // Without a difference at the start, the equality after the copy would prove nothing.
        ASSERT_NE(source, ReadElsewhere(attributes));
        const QString text = body(0);
        EXPECT_NE(text, body(1));
        QString error;
        EXPECT_EQ(Replace(L("kq50_attr"), text, &error), 1)
            << error.toStdString();
        EXPECT_EQ(ReadElsewhere(attributes), source);
        // The round trip: read again from the right, the text equals the one that was copied, so a
        // new comparison would find no difference.
        EXPECT_EQ(body(1), text);
        // Clean() does not know kq50_attr, so both sides drop it here, through the sessions that
        // stay open.
        for (KQConnection* side : sides)
            ExecQuiet(*side->Database(), L("DROP PROCEDURE IF EXISTS kq50_attr"));
    }
}

// A PostgreSQL procedure's owner is in the text read on each side, so two procedures owned by
// others differ, and a copy of the left's text makes the right's owner the left's, as a second
// session reads it back. A text naming an owner the server has no role for changes nothing.
TEST_P(ProcedureReplacement, APostgreSqlCopyCarriesItsOwner)
{
    if (!pg)
        GTEST_SKIP() << "PostgreSQL's routine owner";
    Exec(*c.Database(), L("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                          "'kq50_owner') THEN CREATE ROLE kq50_owner; END IF; END $$"));
    KQConnection left;
    ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    // The fixture prepares the right database only. The left gets the same table and the same
    // Text(1) here, so the owner set below is what tells the two procedures apart.
    ExecQuiet(*left.Database(), L("DROP PROCEDURE IF EXISTS kq50_pr()"));
    ExecQuiet(*left.Database(), L("DROP TABLE IF EXISTS kq50_log"));
    Exec(*left.Database(), L("CREATE TABLE kq50_log (v integer)"));
    Exec(*left.Database(), Text(1));
    Exec(*left.Database(), L("ALTER PROCEDURE kq50_pr() OWNER TO kq50_owner"));
    const auto body = [](KQConnection* side) {
        KQProcedureItem item;
        QString error;
        KQGetProcedureProperties(side, L("kq50_pr"), &item, &error);
        return item.m_body;
    };
    const QString owner = L("SELECT pg_get_userbyid(proowner) FROM pg_proc WHERE proname = "
                            "'kq50_pr'");
    const std::string rightOwner = ReadElsewhere(owner);
    const QString text = body(&left);
    // Both bodies log 1, so the texts can differ only through the owner they carry. This holds as
    // long as the test's login is not kq50_owner itself.
    ASSERT_NE(text, body(&c));
    struct Case
    {
        const char* name;
        QString text;
        int result;
        std::string ownerAfter;
        const char* message;
    };
    // Alters the owner line inside the text that was read. Should the text not contain that line,
    // the replacement would change nothing, the text would be accepted, and the first case would
    // fail.
    QString nobody = text;
    nobody.replace(L("-- owner: kq50_owner"), L("-- owner: kq50_nobody"));
    // The refused text comes first because its case expects the right's initial owner, which the
    // second case then changes to kq50_owner.
    const Case cases[] = {
        {"ARoleTheServerHasNot", nobody, 0, rightOwner,
         "The owner kq50_nobody that the text of procedure 'kq50_pr' names is not a role of this "
         "server; nothing was changed."},
        {"TheLeftsText", text, 1, "kq50_owner", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QString error;
        EXPECT_EQ(Replace(L("kq50_pr"), k.text, &error), k.result) << error.toStdString();
        EXPECT_EQ(ReadElsewhere(owner), k.ownerAfter);
        if (k.message) {
            EXPECT_TRUE(error.contains(L(k.message))) << error.toStdString();
        }
    }
    EXPECT_EQ(body(&c), text);
    // TearDown cleans the right side only, so what this test made on the left is removed here, the
    // procedure before the table it writes to.
    ExecQuiet(*left.Database(), L("DROP PROCEDURE IF EXISTS kq50_pr()"));
    ExecQuiet(*left.Database(), L("DROP TABLE IF EXISTS kq50_log"));
}

INSTANTIATE_TEST_SUITE_P(Dbms, ProcedureReplacement, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
