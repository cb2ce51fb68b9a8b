#include "sync/structsync.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/ddl/ddlcatalog.h"
#include "sync/ddl/ddlscript.h"
#include "sync/migration.h"
#include "sync/renametable.h"
#include "sync/rowsync.h"

#include <QRegularExpression>

#include <functional>
#include <optional>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

int DbTypeOf(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

bool Usable(const KQTableInfo* table)
{
    return table && table->m_connection && table->m_connection->IsOpen() &&
           table->m_connection->Database();
}

bool IsMark(KQRowMark mark, KQRowMark full)
{
    return mark == full || mark == full / 1000;
}

KQRowMark Mark(const KQGridData* list, int row)
{
    const KQRow* r = list ? list->store.GetRow(row) : nullptr;
    return r ? r->GetData() : -1;
}

int RowCount(const KQGridData* list)
{
    return list ? list->store.GetRowCount() : 0;
}

QString Cell(const KQGridData* list, int row, int column)
{
    if (!list || row < 0 || row >= list->store.GetRowCount())
        return {};
    const KQRow* r = list->store.GetRow(row);
    return r && column < r->GetCellCount() ? r->GetCell(column) : QString();
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

enum class Change
{
    None,
    Alter, // drop then add for keys, indexes and foreign keys
    Add,
    Drop
};

Change ChangeOf(const KQGridData* sourceList, const KQGridData* targetList, int row)
{
    const KQRowMark s = Mark(sourceList, row);
    const KQRowMark t = Mark(targetList, row);
    if (IsMark(s, KQ_MARK_DIFFERENT) && t == KQ_MARK_DIFFERENT)
        return Change::Alter;
    if (IsMark(s, KQ_MARK_THIS_SIDE_ONLY) && t == KQ_MARK_PLACEHOLDER)
        return Change::Add;
    if (IsMark(s, KQ_MARK_PLACEHOLDER) && t == KQ_MARK_THIS_SIDE_ONLY)
        return Change::Drop;
    return Change::None;
}

QString DriverText(const odbc::DbError& e)
{
    return KQFormatOdbcErrorText(e.sqlState(), e.message());
}

void TraceFailure(const KQConnection* connection, const QString& error, const QString& sql)
{
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n", U8(connection->m_databaseName).constData(),
            U8(error).constData(), U8(sql).constData());
}

// Runs one statement; false with the driver's text.
bool Run(KQConnection* connection, const QString& sql, QString* error)
{
    try {
        connection->ExecuteSQL(sql);
        return true;
    } catch (const odbc::DbError& e) {
        *error = DriverText(e);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
    TraceFailure(connection, *error, sql);
    return false;
}

// The catalog of a real table is read as such, also while the connection's current object is
// a virtual table (whose kind makes the readers read virtual definitions).
class RealTableReads
{
public:
    explicit RealTableReads(KQConnection* connection)
        : m_connection(connection), m_kind(connection->m_currentObjectKind)
    {
        if (KQIsVirtualKind(m_kind))
            m_connection->m_currentObjectKind = KQ_OBJ_TABLE;
    }
    ~RealTableReads() { m_connection->m_currentObjectKind = m_kind; }
    RealTableReads(const RealTableReads&) = delete;
    RealTableReads& operator=(const RealTableReads&) = delete;

private:
    KQConnection* m_connection;
    int m_kind;
};

// One column's properties and raw record; on SQLite, PostgreSQL and MySQL/MariaDB with the
// type, nullability and default the DBMS declares.
struct ColumnRead
{
    KQColumnArray columns;
    const KQColumnItem* item = nullptr;
    const KQOrigColumn* raw = nullptr;
};

bool ReadColumn(KQConnection* connection, const QString& table, const QString& column,
                ColumnRead* out, QString* error, const KQTableInfo* writtenFor)
{
    const RealTableReads reads(connection);
    KQColumnItem item;
    KQOrigColumn raw;
    const SQLRETURN a = KQGetColumnPropertiesOne(connection, table, column, &item);
    const SQLRETURN b = a == SQL_SUCCESS ? KQGetOrigColumnOne(connection, table, column, &raw)
                                         : SQLRETURN(SQL_ERROR);
    if (a != SQL_SUCCESS || b != SQL_SUCCESS) {
        QString text = QStringLiteral("The column '%1' of table '%2' could not be read.")
                           .arg(column, table);
        const QString driver = KQGetOdbcErrorText(nullptr, connection).trimmed();
        if (a != SQL_NO_DATA && b != SQL_NO_DATA && !driver.isEmpty() &&
            driver != QLatin1String("[]"))
            text += QLatin1Char(' ') + driver;
        SetError(error, text);
        return false;
    }
    out->columns.AddColumn(&item);
    out->columns.AddOrigColumn(raw);
    KQTableInfo info;
    info.m_connection = connection;
    info.m_kind = KQ_OBJ_TABLE;
    info.m_name = table;
    QString declared;
    if (!KQApplyDeclaredColumns(&info, &out->columns, &declared, writtenFor)) {
        SetError(error, declared);
        return false;
    }
    out->item = out->columns.GetAt(0);
    out->raw = out->columns.GetOrigAt(0);
    return out->item && out->raw;
}

// The source column and table of the row, resolved behind a virtual table.
void SourceColumn(const KQTableInfo* source, const QString& listColumn, QString* table,
                  QString* column)
{
    *table = source->m_name;
    *column = listColumn;
    if (!KQIsVirtualKind(source->GetKind()))
        return;
    *column = KQGetVirtualColumnRealName(source, source->m_name, listColumn);
    *table = KQGetVirtualColumnRealTable(source, source->m_name, *column);
    if (table->isEmpty())
        *table = source->m_name;
}

bool RowInBoth(const KQGridData* sourceList, const KQGridData* targetList, int row)
{
    return row >= 0 && row < RowCount(sourceList) && row < RowCount(targetList);
}

// The source column's whole line as written for the target (type, and where the line is read
// as declared also character set, collation, generated expression, comment, ON UPDATE),
// default and nullability, under the given name: what a DBMS whose MODIFY and ADD define the
// whole column takes.
QString WholeColumnLine(const ColumnRead& from, const QString& name, const KQTableInfo* target)
{
    KQColumnItem item;
    item.CopyFrom(*from.item);
    item.m_columnName = name;
    QString line =
        KQGetColumnDefinition(&item, from.raw, target, target->m_connection->m_startDelimiter,
                              target->m_connection->m_endDelimiter, target)
            .trimmed();
    line.replace(QStringLiteral("\t\t"), QStringLiteral(" "));
    return line;
}

} // namespace

QString KQStatementNotBuiltText(const QString& name)
{
    return QStringLiteral("The statement for '%1' could not be built.").arg(name);
}

bool KQDdlIsTransactional(int dbType)
{
    return KQRulesOf(dbType).DdlIsTransactional();
}

// ---- Columns --------------------------------------------------------------------------------

QString KQCreateAlterColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                               const KQGridData* sourceList, const KQGridData* targetList, int row,
                               QString* error)
{
    SetError(error, QString());
    if (!Usable(source) || !Usable(target) || !RowInBoth(sourceList, targetList, row))
        return {};
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    if (!rules.ColumnsNotChangedText().isEmpty()) {
        SetError(error, rules.ColumnsNotChangedText());
        return {};
    }
    QString sourceTable;
    QString sourceColumn;
    SourceColumn(source, Cell(sourceList, row, 0), &sourceTable, &sourceColumn);
    const QString targetColumn = Cell(targetList, row, 0);
    ColumnRead from;
    ColumnRead to;
    if (!ReadColumn(source->m_connection, sourceTable, sourceColumn, &from, error, target) ||
        !ReadColumn(target->m_connection, target->m_name, targetColumn, &to, error, target))
        return {};

    KQColumnAlter change;
    change.table = KQGetQualifiedName(target->m_connection, target->m_name, 1);
    change.column = KQQuoteColumnName(target->m_connection, to.item->m_columnName);
    change.type = KQGetColumnTypeText(from.item, from.raw, target);
    change.line = WholeColumnLine(from, to.item->m_columnName, target);
    change.nullsDiffer = from.item->m_allowNulls != to.item->m_allowNulls;
    change.nullable = from.item->m_allowNulls == QLatin1String("Y");
    return rules.AlterColumnSql(change, error);
}

QString KQCreateAddColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                             const KQGridData* sourceList, const KQGridData* targetList, int row,
                             QString* error)
{
    SetError(error, QString());
    if (!Usable(source) || !Usable(target) || !RowInBoth(sourceList, targetList, row))
        return {};
    ColumnRead from;
    if (!ReadColumn(source->m_connection, source->m_name, Cell(sourceList, row, 0), &from, error,
                    target))
        return {};
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    if (rules.AddsWholeColumnLine(DbTypeOf(source)))
        return QStringLiteral("ALTER TABLE %1 ADD %2")
            .arg(KQGetQualifiedName(target->m_connection, target->m_name, 1),
                 WholeColumnLine(from, from.item->m_columnName, target));
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                      .arg(KQGetQualifiedName(target->m_connection, target->m_name, 1),
                           KQQuoteColumnName(target->m_connection, from.item->m_columnName),
                           KQGetColumnTypeText(from.item, from.raw, target));
    if (from.item->m_allowNulls == QLatin1String("Y")) {
        if (rules.WritesNullKeyword())
            sql += QStringLiteral(" NULL");
    } else {
        sql += QStringLiteral(" NOT NULL");
    }
    if (!from.item->m_defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + rules.AddedColumnDefault(from.item->m_defaultValue);
    return sql;
}

QString KQCreateDropColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                              const KQGridData* sourceList, const KQGridData* targetList, int row)
{
    if (!Usable(target) || !RowInBoth(sourceList, targetList, row) || !source)
        return {};
    return QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
        .arg(KQGetQualifiedName(target->m_connection, target->m_name, 1),
             KQQuoteColumnName(target->m_connection, Cell(targetList, row, 0)));
}

KQStructSyncResult KQSynchronizeColumns(KQTableInfo* source, KQTableInfo* target,
                                        const KQGridData* sourceList, const KQGridData* targetList,
                                        int row, int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    KQStructSyncResult r;
    if (!Usable(source) || !Usable(target) || !sourceList || !targetList || row < 0)
        return r;
    if (row >= RowCount(sourceList))
        return r;
    QString sql;
    QString error;
    const Change change = ChangeOf(sourceList, targetList, row);
    QString name = Cell(change == Change::Drop ? targetList : sourceList, row, 0);
    switch (change) {
    case Change::Alter:
        sql = KQCreateAlterColumnSql(source, target, sourceList, targetList, row, &error);
        break;
    case Change::Add:
        sql = KQCreateAddColumnSql(source, target, sourceList, targetList, row, &error);
        break;
    case Change::Drop:
        sql = KQCreateDropColumnSql(source, target, sourceList, targetList, row);
        break;
    case Change::None:
        return r;
    }
    if (sql.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(name);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    r.statement = sql;
    if (script) {
        if (!script->WriteStatement(sql)) {
            r.errorText = script->ErrorText();
            return r;
        }
        r.result = 1;
        return r;
    }
    if (!Run(target->m_connection, sql, &error)) {
        r.errorText = error;
        r.errorSql = sql;
        return r;
    }
    r.executed = true;
    r.result = 1;
    return r;
}

// ---- Primary key, indexes, foreign keys -----------------------------------------------------

namespace {

// A builder's statement without its closing ";" (and the line end of CREATE INDEX).
QString WithoutEnd(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql.trimmed();
}

struct ObjectBuilders
{
    QString what;      // "primary key", "index", "foreign key"
    int nameColumn;    // the list cell that names the object
    std::function<QString(const KQTableInfo*, const KQGridData*, int)> drop;
    std::function<QString(const KQTableInfo*, const KQTableInfo*, const KQGridData*,
                          const KQGridData*, int, QString*)>
        add;
};

KQStructSyncResult SynchronizeObject(const ObjectBuilders& b, KQTableInfo* source,
                                     KQTableInfo* target, const KQGridData* sourceList,
                                     const KQGridData* targetList, int row, KQScriptSink* script,
                                     bool keyChange)
{
    KQStructSyncResult r;
    if (!Usable(source) || !Usable(target) || !sourceList || !targetList || row < 0)
        return r;
    if (row >= RowCount(sourceList))
        return r;
    const Change change = ChangeOf(sourceList, targetList, row);
    if (change == Change::None) {
        r.result = 1;
        return r;
    }
    if (keyChange && !KQRulesOf(DbTypeOf(target)).KeysNotChangedText().isEmpty()) {
        r.errorText = KQRulesOf(DbTypeOf(target)).KeysNotChangedText();
        return r;
    }
    const bool drops = change == Change::Alter || change == Change::Drop;
    const bool adds = change == Change::Alter || change == Change::Add;
    const QString targetName = Cell(targetList, row, b.nameColumn);
    const QString sourceName = Cell(sourceList, row, b.nameColumn);
    // The builders' statements as they write them (ending in ";"; CREATE INDEX in ";\r\n"),
    // and as they run.
    QString dropText;
    QString addText;
    QString error;
    if (drops) {
        dropText = b.drop(target, targetList, row);
        if (dropText.trimmed().isEmpty()) {
            r.errorText = KQStatementNotBuiltText(targetName);
            return r;
        }
    }
    if (adds) {
        addText = b.add(source, target, sourceList, targetList, row, &error);
        if (addText.trimmed().isEmpty()) {
            r.errorText = KQStatementNotBuiltText(sourceName);
            if (!error.isEmpty())
                r.errorText += QStringLiteral("\r\n") + error;
            return r;
        }
    }
    const QString dropSql = WithoutEnd(dropText);
    const QString addSql = WithoutEnd(addText);
    r.statement = dropSql;
    if (!addSql.isEmpty())
        r.statement += (r.statement.isEmpty() ? QString() : QStringLiteral("\r\n")) + addSql;

    if (script) {
        for (const QString& text : {dropText, addText}) {
            if (text.isEmpty())
                continue;
            if (!script->WriteLine(text)) {
                r.errorText = script->ErrorText();
                return r;
            }
        }
        r.result = 1;
        return r;
    }

    KQConnection* connection = target->m_connection;
    const bool inTransaction = connection->BeginTrans() == 1;
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    // What makes the target's object again if its replacement fails after a drop that cannot
    // be undone.
    QString restoreSql;
    if (drops && adds && !undone) {
        restoreSql = WithoutEnd(b.add(target, target, targetList, targetList, row, &error));
        if (restoreSql.isEmpty()) {
            if (inTransaction)
                connection->RollbackTrans();
            r.errorText = KQStatementNotBuiltText(targetName);
            if (!error.isEmpty())
                r.errorText += QStringLiteral("\r\n") + error;
            return r;
        }
    }
    bool dropped = false;
    for (const QString& sql : {dropSql, addSql}) {
        if (sql.isEmpty())
            continue;
        if (!Run(connection, sql, &error)) {
            if (inTransaction)
                connection->RollbackTrans();
            r.errorText = error;
            r.errorSql = sql;
            if (dropped && !restoreSql.isEmpty()) {
                QString restoreError;
                if (Run(connection, restoreSql, &restoreError))
                    r.errorText += QStringLiteral("\r\nThe previous %1 was restored.").arg(b.what);
                else
                    r.errorText +=
                        QStringLiteral("\r\nThe previous %1 could not be restored; its statement "
                                       "follows.\r\n%2\r\n%3")
                            .arg(b.what, restoreSql, restoreError);
            }
            return r;
        }
        dropped = dropped || sql == dropSql;
        r.executed = true;
    }
    if (inTransaction && !connection->CommitTrans()) {
        connection->RollbackTrans();
        r.errorText = QStringLiteral("The change could not be committed. ") +
                      KQGetOdbcErrorText(nullptr, connection);
        r.errorSql = r.statement;
        return r;
    }
    r.result = 1;
    return r;
}

} // namespace

KQStructSyncResult KQSynchronizePrimaryKey(KQTableInfo* source, KQTableInfo* target,
                                           const KQGridData* sourceList,
                                           const KQGridData* targetList, int row,
                                           int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    ObjectBuilders b;
    b.what = QStringLiteral("primary key");
    b.nameColumn = 1;
    b.drop = [](const KQTableInfo* t, const KQGridData* l, int r) {
        return KQCreateDropPrimaryKeySql(t, l, r);
    };
    b.add = [](const KQTableInfo* s, const KQTableInfo* t, const KQGridData* sl,
               const KQGridData* tl, int r, QString* e) {
        return KQCreateAddPrimaryKeySql(s, t, sl, tl, r, e);
    };
    KQStructSyncResult result =
        SynchronizeObject(b, source, target, sourceList, targetList, row, script, true);
    return result;
}

KQStructSyncResult KQSynchronizeIndexes(KQTableInfo* source, KQTableInfo* target,
                                        const KQGridData* sourceList, const KQGridData* targetList,
                                        int row, int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    ObjectBuilders b;
    b.what = QStringLiteral("index");
    b.nameColumn = 0;
    b.drop = [](const KQTableInfo* t, const KQGridData* l, int r) {
        return KQCreateDropIndexSql(t, l, r);
    };
    b.add = [](const KQTableInfo* s, const KQTableInfo* t, const KQGridData* sl,
               const KQGridData* tl, int r, QString* e) {
        return KQCreateIndexSql(s, t, sl, tl, r, e);
    };
    return SynchronizeObject(b, source, target, sourceList, targetList, row, script, false);
}

KQStructSyncResult KQSynchronizeForeignKeys(KQTableInfo* source, KQTableInfo* target,
                                            const KQGridData* sourceList,
                                            const KQGridData* targetList, int row,
                                            int collectErrors, KQScriptSink* script,
                                            const KQComparisonOptions& options)
{
    Q_UNUSED(collectErrors);
    ObjectBuilders b;
    b.what = QStringLiteral("foreign key");
    b.nameColumn = 0;
    b.drop = [](const KQTableInfo* t, const KQGridData* l, int r) {
        return KQCreateDropForeignKeySql(t, l, r);
    };
    b.add = [&options](const KQTableInfo* s, const KQTableInfo* t, const KQGridData* sl,
                       const KQGridData* tl, int r, QString* e) {
        return KQCreateAddForeignKeySql(s, t, sl, tl, r, options, e);
    };
    return SynchronizeObject(b, source, target, sourceList, targetList, row, script, true);
}

// ---- Stored procedures ----------------------------------------------------------------------

namespace {

// PROCEDURE or FUNCTION, as the text's CREATE header says.
QString ProcedureKeyword(const QString& text)
{
    static const QRegularExpression header(
        QStringLiteral("^\\s*CREATE\\s+(?:OR\\s+REPLACE\\s+)?(?:DEFINER\\s*=\\s*\\S+\\s+)?"
                       "(PROCEDURE|FUNCTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = header.match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QStringLiteral("PROCEDURE");
}

} // namespace

QString KQProcedureSqlMode(KQConnection* connection, const QString& name)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL || !connection->Database())
        return {};
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> mode;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st, QStringLiteral("SELECT SQL_MODE FROM information_schema.ROUTINES WHERE "
                                   "ROUTINE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND "
                                   "ROUTINE_NAME = ?"),
                {KQGetQualifier(connection), name})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &mode)))
            return mode.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

namespace {

// A sql_mode text as the server writes it: names and commas only.
bool PlainMode(const QString& mode)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_,]*$"));
    return plain.match(mode).hasMatch();
}

bool SetSqlMode(KQConnection* connection, const QString& mode)
{
    QString error;
    return PlainMode(mode) &&
           connection->ExecDirect(QStringLiteral("SET SESSION sql_mode = '%1'").arg(mode),
                                  &error) == 1;
}

} // namespace

KQSqlModeScope::KQSqlModeScope(KQConnection* connection, const QString& mode)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL || !connection->Database() ||
        mode.isNull())
        return;
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> previous;
        if (!odbc::Succeeded(st.execDirect(QStringLiteral("SELECT @@SESSION.sql_mode"))) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &previous)))
            return;
        m_previous = previous.value_or(QString());
    } catch (const std::exception&) {
        return;
    }
    if (m_previous == mode || !SetSqlMode(connection, mode))
        return;
    m_connection = connection;
    m_set = true;
}

KQSqlModeScope::~KQSqlModeScope()
{
    if (m_set)
        SetSqlMode(m_connection, m_previous);
}

int KQAlterStoreProcedure(KQTableInfo* target, const QString& procedureName,
                          const QString& procedureText, QString* errorText)
{
    KQTrace("Alter Store Procedure Begin SP Name - '%s' \n", U8(procedureName).constData());
    auto finish = [&](int result) {
        KQTrace("Alter Store Procedure End SP Name - '%s' Result: - '%s'\n",
                U8(procedureName).constData(), result ? "Success" : "Error");
        return result;
    };
    auto fail = [&](const QString& text, const QString& sql) {
        SetError(errorText, text);
        KQTrace("      ERROR '%s' SQL '%s'\n", U8(text).constData(), U8(sql).constData());
        return finish(0);
    };
    if (!Usable(target)) {
        SetError(errorText, QStringLiteral("Connection Error"));
        KQTrace("      ERROR - '%s' Result: - '%s'\n", "Connection Error", "Error");
        return finish(0);
    }
    if (procedureText.trimmed().isEmpty())
        return fail(QStringLiteral("The text of procedure '%1' is empty; nothing was changed.")
                        .arg(procedureName),
                    QString());
    KQConnection* connection = target->m_connection;
    // A text creates its procedure under the name its head gives: the other side's schema
    // after a copy of lines, none at all in a MySQL/MariaDB text (the session's database). The
    // procedure is made under the target's qualified name instead (of the head's own name when
    // none is given); a head that cannot be read runs as it stands.
    QString bareName = procedureName;
    if (bareName.isEmpty()) {
        KQProcedureHeader header;
        if (KQParseProcedureHeader(procedureText, &header, nullptr))
            bareName = header.name;
    }
    const QString qualified =
        bareName.isEmpty() ? QString() : KQGetQualifiedName(connection, bareName, 1);
    const auto forTarget = [&qualified](const QString& text) {
        const QString renamed =
            qualified.isEmpty() ? QString() : KQRenameProcedureText(text, qualified, nullptr);
        return renamed.isEmpty() ? text : renamed;
    };
    const QString newText = forTarget(procedureText);

    // The current text, to put back if the new one fails where the drop cannot be undone.
    QString oldText;
    if (!procedureName.isEmpty()) {
        KQProcedureItem item;
        QString reason;
        if (!KQGetProcedureProperties(connection, procedureName, &item, &reason))
            return fail(QStringLiteral("The text of procedure '%1' could not be read; nothing "
                                       "was changed.\r\n%2")
                            .arg(procedureName, reason),
                        QString());
        oldText = forTarget(item.m_body);
    }
    const QString drop =
        procedureName.isEmpty()
            ? QString()
            : QStringLiteral("DROP %1 %2").arg(ProcedureKeyword(oldText),
                                               KQGetQualifiedName(connection, procedureName, 1));

    // The old procedure's sql_mode for the new text (and for the old one if it comes back).
    const KQSqlModeScope mode(connection, procedureName.isEmpty()
                                              ? QString()
                                              : KQProcedureSqlMode(connection, procedureName));
    const bool inTransaction = connection->BeginTrans() == 1;
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    QString error;
    if (!drop.isEmpty() && connection->ExecDirect(drop, &error) != 1) {
        if (inTransaction)
            connection->RollbackTrans();
        return fail(error, drop);
    }
    if (connection->ExecDirect(newText, &error) != 1) {
        // "Rolled back" only where the server undid it.
        const bool rolledBack =
            inTransaction && connection->RollbackWork() == KQRollback::Undone;
        if (drop.isEmpty())
            return fail(error, newText);
        if (undone && rolledBack)
            return fail(error + QStringLiteral("\r\nThe change was rolled back; procedure '%1' "
                                               "is as it was.")
                                    .arg(procedureName),
                        newText);
        QString restoreError;
        if (connection->ExecDirect(oldText, &restoreError) == 1)
            return fail(error + QStringLiteral("\r\nThe previous procedure '%1' was restored.")
                                    .arg(procedureName),
                        newText);
        return fail(error + QStringLiteral("\r\nThe previous procedure '%1' could not be "
                                           "restored (%2); its text follows.\r\n%3")
                                .arg(procedureName, restoreError, oldText),
                    newText);
    }
    if (inTransaction && !connection->CommitTrans()) {
        const QString text = KQGetOdbcErrorText(nullptr, connection);
        connection->RollbackTrans();
        return fail(QStringLiteral("The change could not be committed. ") + text, newText);
    }
    SetError(errorText, QString());
    return finish(1);
}
