// The structure rules of the DBMSs whose catalogs are read through ODBC alone: SQL Server,
// Oracle, DB2, Access, the file-based drivers (dBase, FoxPro, Paradox, Excel, text files).

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"

namespace {

// A file name in a folder: the folder, a backslash unless it ends with one, the name and the
// extension, between the delimiters.
QString DbaseFileName(const KQConnection& c, const QString& name)
{
    QString text = c.m_startDelimiter + c.m_databaseName;
    if (!c.m_databaseName.endsWith(QLatin1Char('\\')))
        text += QLatin1Char('\\');
    return text + name + QStringLiteral(".dbf") + c.m_endDelimiter;
}

QString TextFileName(const KQConnection& c, const QString& name)
{
    // The folder plays no part here, unlike in DbaseFileName. A name that already has the
    // extension, in any letter case, is kept: notes.TXT stays notes.TXT, while notes becomes
    // notes.txt.
    QString text = c.m_startDelimiter + name;
    if (!text.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        text += QStringLiteral(".txt");
    return text + c.m_endDelimiter;
}

// DROP INDEX name ON table.
QString DropIndexOnTable(const KQDdlNames& names, const QString& indexName)
{
    // Both values go in through one arg() call, which substitutes in a single pass, so a %2 inside
    // an index name is not replaced in turn. The index name is quoted here, but names.table goes
    // in as it stands.
    return QStringLiteral("DROP INDEX %1 ON %2;").arg(names.Quote(indexName), names.table);
}

class SqlServerRules : public KQDbmsRules
{
public:
    SqlServerRules() : KQDbmsRules(KQ_DB_SQLSERVER) {}
    QString Name() const override { return QStringLiteral("SQL Server"); }
    QString DropIndexSql(const KQDdlNames& names, const QString& indexName,
                         const QString&) const override
    {
        // SQL Server's older form names the index through its table, so the index owner passed as
        // the third argument has no place in the statement.
        return QStringLiteral("DROP INDEX %1.%2;").arg(names.table, names.Quote(indexName));
    }
    bool DdlIsTransactional() const override { return true; }

protected:
    QString AlterColumnKeyword() const override { return QStringLiteral("ALTER COLUMN"); }
};

class OracleRules : public KQDbmsRules
{
public:
    OracleRules() : KQDbmsRules(KQ_DB_ORACLE) {}
    QString Name() const override { return QStringLiteral("Oracle"); }
    bool HasStorageClause() const override { return true; }
    QString DropIndexSql(const KQDdlNames& names, const QString& indexName,
                         const QString& indexOwner) const override
    {
        // The base class builds the statement, and the upper-casing then covers all of it, quoted
        // names included: with upperCase set, an index ix_a is dropped as IX_A.
        const QString sql = KQDbmsRules::DropIndexSql(names, indexName, indexOwner);
        return names.upperCase ? sql.toUpper() : sql;
    }
};

class Db2Rules : public KQDbmsRules
{
public:
    Db2Rules() : KQDbmsRules(KQ_DB_DB2) {}
    QString Name() const override { return QStringLiteral("DB2"); }
    bool WritesNullKeyword() const override { return false; }
    bool DdlIsTransactional() const override { return true; }
    QString AlterColumnSql(const KQColumnAlter& change, QString*) const override
    {
        // DB2 puts SET DATA TYPE between the column and its new type, which a different keyword
        // alone could not express, so the whole statement is built here. It comes back without a
        // closing semicolon, and the error argument is left untouched.
        QString sql = QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DATA TYPE %3")
                          .arg(change.table, change.column, change.type);
        if (change.nullsDiffer)
            sql += change.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
        return sql;
    }
};

// Access and the file-based drivers drop an index by "DROP INDEX name ON table".
class FileDbRules : public KQDbmsRules
{
public:
    // The type is passed in rather than fixed, so drivers that differ only in the column keyword
    // can share this class without a subclass of their own, as FoxPro and Paradox do.
    FileDbRules(int dbType, bool alterColumn) : KQDbmsRules(dbType), m_alterColumn(alterColumn) {}
    QString DropIndexSql(const KQDdlNames& names, const QString& indexName,
                         const QString&) const override
    {
        return DropIndexOnTable(names, indexName);
    }

protected:
    QString AlterColumnKeyword() const override
    {
        // Access, dBase and FoxPro are constructed with true and get ALTER COLUMN; Paradox is
        // constructed with false and gets MODIFY.
        return m_alterColumn ? QStringLiteral("ALTER COLUMN") : QStringLiteral("MODIFY");
    }

private:
    bool m_alterColumn;
};

class AccessRules : public FileDbRules
{
public:
    AccessRules() : FileDbRules(KQ_DB_ACCESS, true) {}
    QString Name() const override { return QStringLiteral("Access"); }
    bool KeepsDecimalsBare() const override { return true; }
    bool AddsPrimaryKeyLater() const override { return false; }
    bool ScriptsOwnPrimaryKey() const override { return false; }
};

class DbaseRules : public FileDbRules
{
public:
    DbaseRules() : FileDbRules(KQ_DB_DBASE, true) {}
    QString Name() const override { return QStringLiteral("dBase"); }
    QString TargetTableName(const KQConnection& target, const QString& name) const override
    {
        // The same function serves OwnTableName, so a table is addressed by its file path in the
        // same form whether it is the target or the connection's own.
        return DbaseFileName(target, name);
    }
    QString OwnTableName(const KQConnection& connection, const QString& name) const override
    {
        return DbaseFileName(connection, name);
    }
};

// Deriving from KQDbmsRules directly keeps the base's wording for DROP INDEX and column changes,
// not that of FileDbRules.
class ExcelRules : public KQDbmsRules
{
public:
    ExcelRules() : KQDbmsRules(KQ_DB_EXCEL) {}
    QString Name() const override { return QStringLiteral("Excel"); }
    bool KeepsDecimalsBareAfterLetters() const override { return true; }
};

class TextRules : public KQDbmsRules
{
public:
    TextRules() : KQDbmsRules(KQ_DB_TEXT) {}
    QString Name() const override { return QStringLiteral("The text driver"); }
    bool ColumnsAllNullable() const override { return true; }
    QString TargetTableName(const KQConnection& target, const QString& name) const override
    {
        return TextFileName(target, name);
    }
    QString OwnTableName(const KQConnection& connection, const QString& name) const override
    {
        return TextFileName(connection, name);
    }
};

} // namespace

namespace kqdbms {

// The result is null for a type outside this group, so the caller has to test it. The objects are
// shared and static: the caller must not delete them.
const KQDbmsRules* OtherRules(int dbType)
{
    // All nine objects are built on the first call, whichever type is asked for, and live until
    // the program ends. They are const, so one instance can serve any number of connections.
    static const SqlServerRules sqlServer;
    static const OracleRules oracle;
    static const Db2Rules db2;
    static const AccessRules access;
    static const DbaseRules dbase;
    static const FileDbRules foxPro(KQ_DB_FOXPRO, true);
    static const FileDbRules paradox(KQ_DB_PARADOX, false);
    static const ExcelRules excel;
    static const TextRules text;
    switch (dbType) {
    case KQ_DB_SQLSERVER:
        return &sqlServer;
    case KQ_DB_ORACLE:
        return &oracle;
    case KQ_DB_DB2:
        return &db2;
    case KQ_DB_ACCESS:
        return &access;
    case KQ_DB_DBASE:
        return &dbase;
    case KQ_DB_FOXPRO:
        return &foxPro;
    case KQ_DB_PARADOX:
        return &paradox;
    case KQ_DB_EXCEL:
        return &excel;
    case KQ_DB_TEXT:
        return &text;
    default:
        return nullptr;
    }
}

} // namespace kqdbms
