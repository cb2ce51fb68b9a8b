/*
 * Checks that rows survive a trip through a command file: a table is made by script, backed up,
 * emptied and restored, and snapshots from before and after are compared. BackupThenRestore stops
 * at the first step that goes wrong, answering Setup when the test's surroundings fail and Fail
 * when the backup, the restore or their counts do. BackupCountFault runs just the backup and
 * compares its reported count with the table's rows. CatalogFields supplies the column names for
 * the descriptor that BackupThenRestore backs up.
 */
#include "backuproad.h"

#include "oracle.h"

#include "core/runoutcome.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/nativeroutesoff.h"
#include "sync/restore/applysaved.h"
#include "sync/restore/restorecheck.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"
#include "tests/compare/describe.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

Outcome Fail(const QString& message)
{
    return {Outcome::Kind::Fail, message};
}

Outcome Setup(const QString& message)
{
    return {Outcome::Kind::Setup, message};
}

} // namespace

QStringList CatalogFields(KQConnection* connection, const QString& table)
{
    KQColumnArray columns;
    KQGetColumnProperties(connection, table, &columns);
    QStringList fields;
    for (int i = 0; i < columns.GetSize(); ++i)
        fields << columns.GetAt(i)->m_columnName;
    return fields;
}

Outcome BackupThenRestore(const Table& t, const QString& dsn, const QString& folder, bool odbc)
{
    QString error;
    const std::optional<QStringList> before = MakeAndSnapshot(t, dsn, &error);
    if (!before)
        return Setup(L("the script failed: ") + error);
    const QString file = QDir(folder).filePath(L("case.bsq"));
    // A file left by an earlier case must go first, or the restore could read old commands.
    QFile::remove(file);
    {
        // Declared before the connection and filled before it opens, so the switch covers the
        // connection's whole life: locals are destroyed in reverse order. Both end with this
        // block, before the restore opens its own connection.
        std::optional<kqtest::NativeRoutesOff> off;
        if (odbc)
            off.emplace();
        KQConnection c;
        if (c.Open(dsn) != 1)
            return Setup(L("no connection to ") + dsn);
        // The descriptor as the navigator's selection gives it: every column of the catalog a
        // field.
        KQTableInfo table;
        kqtest::DescribeTable(table, &c, t.name, CatalogFields(&c, t.name), {}, 7, true);
        KQBackupRequestInfo request;
        request.tableName = t.name;
        request.fileName = file;
        request.objectKind = KQ_OBJ_TABLE;
        const QStringList names{t.name};
        KQRunOutcome outcome;
        if (KQBackupTableData(&table, nullptr, &names, &request, &error, false, &outcome) != 1)
            return Fail(L("the backup failed: ") + error);
    }
    KQRunOutcome outcome;
    {
        KQConnection c;
        if (c.Open(dsn) != 1)
            return Setup(L("no connection to ") + dsn);
        // Emptied as the user would before a restore.
        odbc::Statement empty(*c.Database());
        // ODBC answers SQL_NO_DATA when a searched DELETE touches no row. A table without rows is
        // a valid case, so that answer counts as success.
        const SQLRETURN rc = empty.execDirect(L("DELETE FROM %1").arg(Quote(t.dbms, t.name)));
        if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA)
            return Setup(L("the table could not be emptied"));
        KQTableInfo target;
        target.m_connection = &c;
        target.m_name = t.name;
        KQCommandFileSummary summary;
        if (KQPrepareRestore(file, target, &summary, &error) != 1)
            return Fail(L("the restore refused the backup's file: ") + error);
        // Checked before anything is applied, so a backup that lost or doubled rows is reported as
        // such and not as a difference after the restore.
        if (summary.inserts != before->size())
            return Fail(L("the backup's file holds %1 INSERT commands for %2 rows")
                            .arg(summary.inserts)
                            .arg(before->size()));
        QString sql;
        // The count found while checking the file goes into the outcome before the restore is
        // handed that same object.
        outcome.planned = summary.commands;
        if (KQApplySavedSql(&target, file, 0, &error, &sql, nullptr, &outcome) != 1)
            return Fail(L("the restore failed: %1\nthe statement: %2").arg(error, sql.left(400)));
    }
    const std::optional<QStringList> after = Snapshot(t, dsn, &error);
    if (!after)
        return Setup(L("the client could not read the table: ") + error);
    // The comparison uses the snapshot taken before the backup and not the script's literals, so
    // both sides have been read back in the same way.
    const QString difference = Difference(t, *before, *after);
    if (!difference.isEmpty())
        return Fail(difference);
    // Equal contents are not enough: the restore must also report itself finished, with as many
    // rows standing as the table now holds.
    if (!outcome.Finished() || outcome.standing != after->size())
        return Fail(L("the restore says \"%1\"; the table holds %2 rows")
                        .arg(outcome.Text())
                        .arg(after->size()));
    return {};
}

QString BackupCountFault(const Table& t, const QString& dsn, const QString& folder)
{
    QString error;
    // A failed script, connection or backup gives an empty string too, so an empty answer does not
    // prove that the count was checked.
    if (!RunClient(t.dbms, dsn, MakeScript(t), &error))
        return {};
    KQConnection c;
    if (c.Open(dsn) != 1)
        return {};
    KQTableInfo table;
    table.m_connection = &c;
    KQBackupRequestInfo request;
    request.tableName = t.name;
    request.fileName = QDir(folder).filePath(L("count.bsq"));
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{t.name};
    KQRunOutcome outcome;
    if (KQBackupTableData(&table, nullptr, &names, &request, &error, false, &outcome) != 1)
        return {}; // the walk has said so
    if (outcome.Finished() && outcome.standing == static_cast<std::int64_t>(t.rows.size()))
        return {};
    return L("the backup of a table of %1 rows says \"%2\"").arg(t.rows.size()).arg(outcome.Text());
}

} // namespace kqroundtrip
