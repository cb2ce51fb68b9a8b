/*
 * Tests the scripts made for one table by running them where that table is absent and comparing
 * what both catalogs then say. The generated script makes the table on the source, the scripting
 * functions read it there over a connection of their own, and the client runs their text on the
 * target. ColumnsQuery is put to both sides unchanged, so its lines compare as plain text. Trouble
 * while preparing the case ends in Setup; once scripting begins, it ends in Fail.
 */
#include "scriptroad.h"

#include "oracle.h"

#include "app/data/scriptjoin.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/scriptfile.h"
#include "sync/structure/ddl/ddlscript.h"

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// Doubling the quotes turns child 'x' into 'child ''x'''. MariaDB by default also reads a
// backslash as an escape, so there it is doubled too.
QString Literal(const std::string& dbms, const QString& text)
{
    QString q = text;
    q.replace(L("'"), L("''"));
    if (dbms == "MariaDB")
        q.replace(L("\\"), L("\\\\"));
    return L("'") + q + L("'");
}

} // namespace

QString ColumnsQuery(const Table& t)
{
    const QString name = Literal(t.dbms, t.name);
    // A column without a default has NULL here and one declared DEFAULT NULL has the text NULL;
    // both become none, since they mean the same.
    if (t.dbms == "SQLite")
        return L("SELECT hex(name), type, \"notnull\", CASE WHEN dflt_value IS NULL OR "
                 "upper(dflt_value) = 'NULL' THEN 'none' ELSE dflt_value END, pk, hidden "
                 "FROM pragma_table_xinfo(%1) ORDER BY cid;\n")
            .arg(name);
    // System columns have an attnum below 1, and dropped columns keep their row in pg_attribute,
    // so both must be filtered out.
    if (t.dbms == "PostgreSQL")
        return L("SELECT encode(convert_to(attname, 'UTF8'), 'hex'), format_type(atttypid, "
                 "atttypmod), attnotnull, attidentity, attgenerated, attcollation FROM pg_attribute "
                 "WHERE attrelid = (SELECT oid FROM pg_class WHERE relname = %1 AND "
                 "relnamespace = 'public'::regnamespace) AND attnum > 0 AND NOT attisdropped "
                 "ORDER BY attnum;\n")
            .arg(name);
    return L("SELECT HEX(COLUMN_NAME), COLUMN_TYPE, IS_NULLABLE, EXTRA, "
             "HEX(IFNULL(GENERATION_EXPRESSION, '')), IFNULL(COLLATION_NAME, '') FROM "
             "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1 "
             "ORDER BY ORDINAL_POSITION;\n")
        .arg(name);
}

Outcome TableScript(const Table& t, const QString& sourceDsn, const QString& targetDsn)
{
    QString error;
    const std::optional<QStringList> expected =
        RunClient(t.dbms, sourceDsn, MakeScript(t) + ColumnsQuery(t), &error);
    if (!expected)
        return {Outcome::Kind::Setup, L("the script failed: ") + error};
    // A table of the same name already on the target would make the scripted CREATE TABLE fail.
    if (!RunClient(t.dbms, targetDsn, DropScript(t), &error))
        return {Outcome::Kind::Setup, L("the client could not drop the table: ") + error};
    QString script;
    int dbType = 0;
    {
        KQConnection c;
        if (c.Open(sourceDsn) != 1)
            return {Outcome::Kind::Setup, L("no connection")};
        dbType = c.m_dbType;
        KQTableInfo record;
        record.m_connection = &c;
        record.m_name = t.name;
        record.SetKind(KQ_OBJ_TABLE);
        const KQCatalogKindScope kind(&c, KQ_OBJ_TABLE);
        // This and the scope above are named locals, so they last until the block ends, through
        // all the script calls.
        const KQDdlForCurrentDatabase current;
        const QString create = KQCreateSqlScriptTable(&record, QString(), QString(), QString(),
                                                      nullptr, 0, &error);
        if (create.isEmpty())
            return {Outcome::Kind::Fail, L("the Script menu gave no CREATE TABLE: ") + error};
        QString keyName;
        // keyName passes from this call to the index one, so their order matters. An empty key or
        // index text is no failure by itself; only the error text decides.
        const QString key = KQCreateSqlScriptPrimaryKey(&record, &keyName, &error);
        const QString indexes =
            error.isEmpty() ? KQCreateSqlScriptIndexes(&record, keyName, &error) : QString();
        if (!error.isEmpty())
            return {Outcome::Kind::Fail, L("the Script menu failed: ") + error};
        script = KQClientScript(dbType, KQJoinAggregateScript(create, key, indexes), true);
    }
    if (!RunClient(t.dbms, targetDsn, script, &error))
        return {Outcome::Kind::Fail,
                L("the table's script fails in the client: %1\nthe script:\n%2").arg(error, script)};
    const std::optional<QStringList> got = RunClient(t.dbms, targetDsn, ColumnsQuery(t), &error);
    if (!got)
        return {Outcome::Kind::Fail, L("the client finds no table after the script: ") + error};
    // Indexes do not show in these lines; they are tested only by the script running and the rows
    // going in.
    if (*got != *expected)
        return {Outcome::Kind::Fail,
                L("the script makes other columns:\n  source: %1\n  made:   %2\nthe script:\n%3")
                    .arg(expected->join(L(" / ")), got->join(L(" / ")), script)};
    // The rows of the source go into the table the script made.
    if (!RunClient(t.dbms, targetDsn, RowsScript(t), &error))
        return {Outcome::Kind::Fail, L("the table the script made refuses the source's rows: ") + error};
    return {};
}

} // namespace kqroundtrip
