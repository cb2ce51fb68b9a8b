// The structure step of a migration's table job: the CREATE TABLE, its key, indexes, foreign keys
// and CHECK constraints on the target.

#include "sync/migration/migrationsteps.h"

#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/migration/migrationtypes.h"
#include "sync/structure/renametable.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kqsync::migration {

namespace {

int Setting(const char* key)
{
    return KQMigrationOption(key);
}

// What the source table holds that the Migration Options leave out (the options turned off by
// the user): said in the table's notes, never left out in silence. Empty when nothing is.
QString LeftOutByOptions(const KQTableInfo* source, const KQTableInfo* target,
                         const QString& newName, const QString& pkName)
{
    QStringList leftOut;
    QString error;
    QString key;
    if (Setting(KQ_MIGRATION_PRIMARY_KEY) == 0 &&
        !KQCreateSqlScriptPrimaryKey(source, &key, &error).trimmed().isEmpty())
        leftOut << QStringLiteral("its primary key");
    QStringList skipped;
    QStringList renamed;
    if (Setting(KQ_MIGRATION_INDEXES) == 0 &&
        (!KQCreateSqlScriptIndexes(source, pkName.isEmpty() ? key : pkName, &error, target, newName,
                                   &skipped, &renamed)
              .trimmed()
              .isEmpty() ||
         !skipped.isEmpty()))
        leftOut << QStringLiteral("its indexes (unique ones too)");
    if (Setting(KQ_MIGRATION_FOREIGN_KEYS) == 0 &&
        !KQCreateSqlScriptForeignKey(source, KQCurrentComparisonOptions(), &error, target, newName,
                                     &renamed)
             .trimmed()
             .isEmpty())
        leftOut << QStringLiteral("its foreign keys");
    if (leftOut.isEmpty())
        return {};
    return QStringLiteral("The Migration Options leave out %1: the new table was made without "
                          "%2.")
        .arg(leftOut.join(QStringLiteral(", ")),
             leftOut.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// The name of an index or constraint of the source table on the table made as newName, noted
// in renamed ("old as new") when it differs.
QString CopyName(const QString& name, const QString& table, const QString& newName,
                 QStringList* renamed)
{
    const QString copy = KQNameForTableCopy(name, table, newName);
    const QString entry = name + QStringLiteral(" as ") + copy;
    if (copy != name && !renamed->contains(entry))
        renamed->append(entry);
    return copy;
}

// A SQLite index's own CREATE INDEX text, made to name the given table of the target and to be
// named as indexName there; empty when the text cannot be read.
QString SqliteIndexOn(KQConnection* source, const QString& index, KQConnection* target,
                      const QString& table, const QString& indexName)
{
    QString text;
    try {
        odbc::Statement st(*source->Database());
        std::optional<QString> sql;
        if (!odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                               "name = ?"),
                {index})) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &sql)) || !sql)
            return {};
        text = *sql;
    } catch (const std::exception&) {
        return {};
    }
    // CREATE [UNIQUE] INDEX name ON table (...): the table is what stands between the last
    // " ON " before the first parenthesis and that parenthesis.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    static const QRegularExpression on(QStringLiteral("\\sON\\s"),
                                       QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = on.globalMatch(text.left(open));
    QRegularExpressionMatch last;
    while (it.hasNext())
        last = it.next();
    static const QRegularExpression head(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch create = head.match(text);
    if (open < 0 || !last.hasMatch() || !create.hasMatch())
        return {};
    return create.captured(0) +
           KQQualifyName(QString(), indexName, 1, target->m_startDelimiter,
                         target->m_endDelimiter) +
           last.captured(0) + KQGetQualifiedName(target, table, 1) + QLatin1Char(' ') +
           text.mid(open);
}

// The rows of a catalog query with the texts bound as its parameters; false with the driver's
// text.
bool CatalogRows(KQConnection* connection, const QString& sql, const QStringList& params,
                 int columns, std::vector<QStringList>* out, QString* error)
{
    out->clear();
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            QStringList row;
            for (int i = 1; i <= columns; ++i) {
                std::optional<QString> text;
                st.getText(static_cast<SQLUSMALLINT>(i), &text);
                row << text.value_or(QString());
            }
            out->push_back(row);
        }
        if (rc != SQL_NO_DATA) {
            *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return false;
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// One ALTER TABLE of the new table for each catalog row (constraint name, then its text): the
// pattern takes the table, the quoted constraint name (as it is on the table made as newName)
// and the row's second value.
bool AlterEachConstraint(KQConnection* tc, const QString& table, const QString& newName,
                         const std::vector<QStringList>& rows, const QString& pattern,
                         QStringList* renamed, QString* error, QString* statement)
{
    const QString qualified = KQGetQualifiedName(tc, newName, 1);
    for (const QStringList& row : rows) {
        *statement = pattern.arg(
            qualified,
            KQQualifyName(QString(), CopyName(row.value(0), table, newName, renamed), 1,
                          tc->m_startDelimiter, tc->m_endDelimiter),
            row.value(1));
        if (!tc->ExecDirect(*statement, error))
            return false;
    }
    return true;
}
// CHECK constraints, which the column, key and index catalogs do not describe: carried from
// PostgreSQL to PostgreSQL and from MySQL/MariaDB to MySQL/MariaDB by the CREATE TABLE (their
// new names noted here; one that names no column added here). Between two DBMSs the CREATE TABLE
// written for the target carried them (or refused the table). False with the reason when the
// catalog cannot be read.
bool CarryCheckConstraints(KQConnection* sc, const QString& table, KQConnection* tc,
                           const QString& newName, QStringList* renamed, QString* error,
                           QString* statement)
{
    // A SQLite table's script, and one written for another DBMS, carried them or the table was
    // not made.
    if (sc->m_dbType == KQ_DB_SQLITE || sc->m_dbType != tc->m_dbType)
        return true;
    std::vector<QStringList> rows;
    if (sc->m_dbType == KQ_DB_POSTGRESQL) {
        if (!CatalogRows(sc,
                         QStringLiteral("SELECT conname, pg_get_constraintdef(oid) FROM "
                                        "pg_catalog.pg_constraint WHERE contype = 'c' AND "
                                        "conrelid = CAST(? AS regclass) ORDER BY conname"),
                         {KQGetQualifiedName(sc, table, 1)}, 2, &rows, error))
            return false;
    } else if (sc->m_dbType == KQ_DB_MYSQL) {
        if (!CatalogRows(sc,
                         QStringLiteral("SELECT CONSTRAINT_NAME, CONCAT('CHECK (', CHECK_CLAUSE, "
                                        "')') FROM information_schema.CHECK_CONSTRAINTS WHERE "
                                        "CONSTRAINT_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) "
                                        "AND TABLE_NAME = ? ORDER BY CONSTRAINT_NAME"),
                         {KQGetQualifier(sc), table}, 2, &rows, error))
            return false;
    } else {
        return true;
    }
    if (rows.empty())
        return true;
    // The CREATE TABLE carried the CHECKs that name a column; one that names none (CHECK
    // (false), say) is added after it.
    std::vector<QStringList> made;
    if (sc->m_dbType == KQ_DB_POSTGRESQL) {
        if (!CatalogRows(tc,
                         QStringLiteral("SELECT conname FROM pg_catalog.pg_constraint WHERE "
                                        "contype = 'c' AND conrelid = CAST(? AS regclass)"),
                         {KQGetQualifiedName(tc, newName, 1)}, 1, &made, error))
            return false;
    } else if (!CatalogRows(tc,
                            QStringLiteral("SELECT CONSTRAINT_NAME FROM "
                                           "information_schema.CHECK_CONSTRAINTS WHERE "
                                           "CONSTRAINT_SCHEMA = COALESCE(NULLIF(?, ''), "
                                           "DATABASE()) AND TABLE_NAME = ?"),
                            {KQGetQualifier(tc), newName}, 1, &made, error)) {
        return false;
    }
    std::vector<QStringList> missing;
    for (const QStringList& row : rows) {
        const QString copy = CopyName(row.value(0), table, newName, renamed);
        if (std::none_of(made.begin(), made.end(),
                         [&copy](const QStringList& m) { return m.value(0) == copy; }))
            missing.push_back(row);
    }
    return AlterEachConstraint(tc, table, newName, missing,
                               QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3"), renamed,
                               error, statement);
}

// PostgreSQL foreign keys that are DEFERRABLE: so again on a PostgreSQL target, named in the
// job's notes elsewhere.
bool CarryDeferrableForeignKeys(KQConnection* sc, const QString& table, KQConnection* tc,
                                const QString& newName, QStringList* notes, QStringList* renamed,
                                QString* error, QString* statement)
{
    if (sc->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    std::vector<QStringList> rows;
    if (!CatalogRows(sc,
                     QStringLiteral("SELECT conname, CASE WHEN condeferred THEN 'DEFERRED' ELSE "
                                    "'IMMEDIATE' END FROM pg_catalog.pg_constraint WHERE contype "
                                    "= 'f' AND condeferrable AND conrelid = CAST(? AS regclass) "
                                    "ORDER BY conname"),
                     {KQGetQualifiedName(sc, table, 1)}, 2, &rows, error))
        return false;
    if (rows.empty())
        return true;
    if (tc->m_dbType != KQ_DB_POSTGRESQL) {
        // SQLite's CREATE TABLE carried those checked at COMMIT; it holds no other deferral.
        QStringList names;
        for (const QStringList& row : rows)
            if (tc->m_dbType != KQ_DB_SQLITE || row.value(1) != QLatin1String("DEFERRED"))
                names << row.value(0);
        if (names.isEmpty())
            return true;
        notes->append(QStringLiteral("Deferrable foreign keys the target checks at once: %1.")
                          .arg(names.join(QStringLiteral(", "))));
        return true;
    }
    return AlterEachConstraint(
        tc, table, newName, rows,
        QStringLiteral("ALTER TABLE %1 ALTER CONSTRAINT %2 DEFERRABLE INITIALLY %3"), renamed,
        error, statement);
}

// What of the source table's layout (partitions, inheritance, SQLite's table options) the
// target's DBMS cannot hold, as a note; empty when nothing is lost.
QString LayoutLeftOut(KQConnection* sc, const QString& table, const KQConnection* tc)
{
    KQTableLayout layout;
    QString error;
    if (sc->m_dbType == tc->m_dbType)
        return {};
    if (!KQReadTableLayout(sc, table, &layout, &error))
        return QStringLiteral("The layout of the source table could not be read (%1), so what "
                              "the target does not take of it is not known.")
            .arg(error);
    const QString lost = KQLayoutLostText(sc->m_dbType, tc->m_dbType, layout);
    if (lost.isEmpty())
        return {};
    return QStringLiteral("The table was made without %1, which %2 cannot take from %3.")
        .arg(lost, KQRulesOf(tc->m_dbType).Name(), KQRulesOf(sc->m_dbType).Name());
}

// The source's generated columns that the new table does not hold as such: each one the target
// made a plain column (holding the values copied into it) or left out, as a note; empty when
// every one is generated there too (or there is none).
QString GeneratedNotCarried(KQConnection* sc, const QString& table, KQConnection* tc,
                            const QString& newName)
{
    KQColumnArray from;
    KQColumnArray to;
    if (KQGetColumnProperties(sc, table, &from) != 1)
        return QStringLiteral("The columns of the source table could not be read, so which of "
                              "its generated columns the target holds is not known.");
    QStringList plain;
    QStringList leftOut;
    bool read = false;
    for (int i = 0; i < from.GetSize(); ++i) {
        const KQColumnItem* c = from.GetAt(i);
        if (c->m_generated.isEmpty())
            continue;
        if (!read && KQGetColumnProperties(tc, newName, &to) != 1)
            return QStringLiteral("The columns of the new table could not be read, so which of "
                                  "the generated columns it holds is not known.");
        read = true;
        const QString what = QStringLiteral("%1 (%2 AS (%3))")
                                 .arg(c->m_columnName, c->m_generated, c->m_generationExpression);
        const KQColumnItem* made = nullptr;
        for (int k = 0; k < to.GetSize() && !made; ++k)
            if (to.GetAt(k)->m_columnName.compare(c->m_columnName, Qt::CaseInsensitive) == 0)
                made = to.GetAt(k);
        if (!made)
            leftOut << what;
        else if (made->m_generated.isEmpty())
            plain << what;
    }
    QStringList notes;
    if (!plain.isEmpty())
        notes << QStringLiteral("Generated columns made plain columns holding the values "
                                "copied: %1.")
                     .arg(plain.join(QStringLiteral(", ")));
    if (!leftOut.isEmpty())
        notes << QStringLiteral("Generated columns left out of the new table: %1.")
                     .arg(leftOut.join(QStringLiteral(", ")));
    return notes.join(QLatin1Char(' '));
}

} // namespace

// The structure step: the CREATE TABLE written for the target under the new name, then, as the
// settings say, its primary key, indexes and foreign keys. Every script is built for the target
// and the new name by the DDL builders; none is edited as text.
int MigrateStructure(KQAutoCopyArgs& args, const QString& newName, bool* created)
{
    KQTableInfo* source = args.firstTable;
    // The DDL builders write for a target that names the table to create.
    KQTableInfo targetTable = *args.secondTable;
    targetTable.m_name = newName;
    KQTableInfo* target = &targetTable;
    KQConnection* tc = target->m_connection;
    SetRange(args, 3);
    QString statement;
    try {
        QString error;
        QStringList mapped;
        QString script;
        QString keyNote;
        QStringList commentsLeftOut;
        const bool mappedTypes = KQMigrationNeedsTypeMapping(source->m_connection, tc);
        if (mappedTypes) {
            if (!KQCreateMigrationTableScript(source, target, newName, &script, &mapped, &error,
                                              args.data != 0, &keyNote, &commentsLeftOut)) {
                SetError(args, error, QString());
                return 0;
            }
        } else {
            script = KQCreateSqlScriptTable(source, tc->m_startDelimiter, tc->m_endDelimiter,
                                            newName, target, 1, &error);
        }
        if (script.isEmpty()) {
            SetError(
                args,
                QStringLiteral("The table '%1' could not be scripted: %2")
                    .arg(source->m_name, error.isEmpty() ? QStringLiteral("no columns") : error),
                QString());
            return 0;
        }
        Step(args);
        statement = script;
        try {
            tc->ExecuteSQL(script);
        } catch (const odbc::DbError& e) {
            SetError(args,
                     QStringLiteral("The table '%1' was not created: %2").arg(newName, e.message()),
                     script);
            return 0;
        }
        *created = true;
        // The key, index and constraint names of a table made under another name.
        QStringList renamed;
        QString pkName;
        if (mappedTypes) {
            // The mapped CREATE TABLE carries the key; its name only keeps its index out.
            KQCreateSqlScriptPrimaryKey(source, &pkName, &error);
            error.clear();
        } else if (Setting(KQ_MIGRATION_PRIMARY_KEY) > 0) {
            statement = KQCreateSqlScriptPrimaryKey(source, &pkName, &error, target, newName,
                                                    &renamed);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
        }
        QStringList indexesLeftOut;
        if (Setting(KQ_MIGRATION_INDEXES) > 0) {
            statement = KQCreateSqlScriptIndexes(source, pkName, &error, target, newName,
                                                 &indexesLeftOut, &renamed);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
            if (!indexesLeftOut.isEmpty() && source->m_connection->m_dbType == KQ_DB_SQLITE &&
                (tc->m_dbType == KQ_DB_SQLITE || tc->m_dbType == KQ_DB_POSTGRESQL)) {
                // From SQLite: each such index as SQLite keeps its text, on the new table.
                // PostgreSQL takes an expression or condition SQLite's way where both read it
                // alike (lower(a), live = 1); one it refuses (under a savepoint, in a
                // transaction) stays left out and named.
                const bool tried = tc->m_dbType == KQ_DB_POSTGRESQL;
                const QStringList all = indexesLeftOut;
                for (const QString& index : all) {
                    statement = SqliteIndexOn(source->m_connection, index, tc, newName,
                                              KQNameForTableCopy(index, source->m_name, newName));
                    if (statement.isEmpty())
                        continue;
                    if (tried) {
                        QString refused;
                        const bool savepoint = tc->m_inTransaction;
                        if (savepoint)
                            tc->ExecuteSQL(QStringLiteral("SAVEPOINT kq_index"));
                        if (!tc->ExecDirect(statement, &refused)) {
                            if (savepoint)
                                tc->ExecuteSQL(QStringLiteral("ROLLBACK TO SAVEPOINT kq_index"));
                            continue;
                        }
                        if (savepoint)
                            tc->ExecuteSQL(QStringLiteral("RELEASE SAVEPOINT kq_index"));
                    } else {
                        tc->ExecuteSQL(statement);
                    }
                    CopyName(index, source->m_name, newName, &renamed);
                    indexesLeftOut.removeAll(index);
                }
            }
        }
        QStringList notes;
        if (!keyNote.isEmpty())
            notes << keyNote;
        if (!CarryCheckConstraints(source->m_connection, source->m_name, tc, newName, &renamed,
                                   &error, &statement)) {
            SetError(args, error, statement);
            return 0;
        }
        if (Setting(KQ_MIGRATION_FOREIGN_KEYS) > 0) {
            // A migrated key keeps its actions, whatever the comparison looks at.
            KQComparisonOptions options = KQCurrentComparisonOptions();
            options.ForeignKeyFlags.nUpdateRule = 1;
            options.ForeignKeyFlags.nDeleteRule = 1;
            statement =
                KQCreateSqlScriptForeignKey(source, options, &error, target, newName, &renamed);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
            if (!CarryDeferrableForeignKeys(source->m_connection, source->m_name, tc, newName,
                                            &notes, &renamed, &error, &statement)) {
                SetError(args, error, statement);
                return 0;
            }
        }
        if (!mapped.isEmpty()) {
            notes << QStringLiteral("Defaults the target does not take were left out: %1.")
                         .arg(mapped.join(QStringLiteral(", ")));
            KQTrace("Migration Table Structure: defaults left out - '%s'\n",
                    U8(mapped.join(QStringLiteral(", "))).constData());
        }
        if (!commentsLeftOut.isEmpty())
            notes << QStringLiteral("Column comments, which %1 does not keep, were left out: %2.")
                         .arg(KQRulesOf(tc->m_dbType).Name(),
                              commentsLeftOut.join(QStringLiteral(", ")));
        if (!indexesLeftOut.isEmpty()) {
            notes << QStringLiteral("Indexes on expressions, with a condition or on the first "
                                    "characters of a column that the target cannot take were left "
                                    "out: %1.")
                         .arg(indexesLeftOut.join(QStringLiteral(", ")));
            KQTrace("Migration Table Structure: indexes left out - '%s'\n",
                    U8(indexesLeftOut.join(QStringLiteral(", "))).constData());
        }
        const QString generatedLost =
            GeneratedNotCarried(source->m_connection, source->m_name, tc, newName);
        if (!generatedLost.isEmpty())
            notes << generatedLost;
        const QString layoutLost = LayoutLeftOut(source->m_connection, source->m_name, tc);
        if (!layoutLost.isEmpty())
            notes << layoutLost;
        if (!renamed.isEmpty())
            notes << QStringLiteral("The names of its key, indexes and constraints follow the "
                                    "new table name: %1.")
                         .arg(renamed.join(QStringLiteral(", ")));
        const QString optionsLeftOut = LeftOutByOptions(source, target, newName, pkName);
        if (!optionsLeftOut.isEmpty())
            notes << optionsLeftOut;
        args.notes = notes.join(QLatin1Char(' '));
        Step(args);
        return 1;
    } catch (const odbc::DbError& e) {
        SetError(args, e.message(), e.statement().isEmpty() ? statement : e.statement());
    } catch (const std::bad_alloc&) {
        SetError(args, QStringLiteral("Out of memory."), statement);
    }
    return 0;
}

} // namespace kqsync::migration
