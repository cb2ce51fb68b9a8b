#include "sync/structsync.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/programinfo.h"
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
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/ddl/ddlcatalog.h"
#include "sync/ddl/ddlscript.h"
#include "sync/migration.h"
#include "sync/renametable.h"
#include "sync/rowsync.h"

#include <QRegularExpression>

#include <algorithm>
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

// The source column of the row. Behind a virtual table: the real column of the table its
// definition names for certain, or else the column as the virtual table's own description
// gives it (the definition's cursor), never a table the qualifier merely shares a name with.
bool ReadSourceColumn(const KQTableInfo* source, const QString& listColumn, ColumnRead* out,
                      QString* error, const KQTableInfo* writtenFor)
{
    KQConnection* connection = source->m_connection;
    if (!KQIsVirtualKind(source->GetKind()))
        return ReadColumn(connection, source->m_name, listColumn, out, error, writtenFor);
    const QString column = KQGetVirtualColumnRealName(source, source->m_name, listColumn);
    const QString table = KQGetVirtualColumnRealTable(source, source->m_name, column);
    if (!table.isEmpty() && table != source->m_name)
        return ReadColumn(connection, table, column, out, error, writtenFor);
    KQColumnArray items;
    KQColumnArray raws;
    if (KQGetVirtualColumnProperties(connection, source->m_name, &items) == 1 &&
        KQGetVirtualOrigColumns(connection, source->m_name, &raws) == 1) {
        for (int i = 0; i < items.GetSize() && i < raws.GetOrigCount(); ++i) {
            const KQColumnItem* item = items.GetAt(i);
            if (item->m_columnName != listColumn || item->m_dataType.isEmpty())
                continue;
            KQOrigColumn raw = *raws.GetOrigAt(i);
            raw.columnName = listColumn;
            out->columns.AddColumn(item);
            out->columns.AddOrigColumn(raw);
            out->item = out->columns.GetAt(0);
            out->raw = out->columns.GetOrigAt(0);
            return true;
        }
    }
    SetError(error, QStringLiteral("The column '%1' of table '%2' could not be read.")
                        .arg(listColumn, source->m_name));
    return false;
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
    const QString targetColumn = Cell(targetList, row, 0);
    ColumnRead from;
    ColumnRead to;
    if (!ReadSourceColumn(source, Cell(sourceList, row, 0), &from, error, target) ||
        !ReadColumn(target->m_connection, target->m_name, targetColumn, &to, error, target))
        return {};

    KQColumnAlter change;
    change.table = KQGetQualifiedName(target->m_connection, target->m_name, 1);
    change.column = KQQuoteColumnName(target->m_connection, to.item->m_columnName);
    change.type = KQGetColumnTypeText(from.item, from.raw, target);
    change.line = WholeColumnLine(from, to.item->m_columnName, target);
    change.nullsDiffer = from.item->m_allowNulls != to.item->m_allowNulls;
    change.nullable = from.item->m_allowNulls == QLatin1String("Y");
    change.newDefault = KQStripDefaultParens(from.item->m_defaultValue);
    change.hadDefault = !to.item->m_defaultValue.isEmpty();
    change.defaultsDiffer = change.newDefault != KQStripDefaultParens(to.item->m_defaultValue);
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
    const QString listColumn = Cell(sourceList, row, 0);
    if (!ReadSourceColumn(source, listColumn, &from, error, target))
        return {};
    // A virtual table's column is added under its own name, not the one behind it.
    const QString name =
        KQIsVirtualKind(source->GetKind()) ? listColumn : from.item->m_columnName;
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    if (rules.AddsWholeColumnLine(DbTypeOf(source)))
        return QStringLiteral("ALTER TABLE %1 ADD %2")
            .arg(KQGetQualifiedName(target->m_connection, target->m_name, 1),
                 WholeColumnLine(from, name, target));
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                      .arg(KQGetQualifiedName(target->m_connection, target->m_name, 1),
                           KQQuoteColumnName(target->m_connection, name),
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

namespace {

// The first row of a query's values on the connection; empty when it could not be read.
QStringList FirstRow(KQConnection* connection, const QString& sql, int columns)
{
    QStringList values;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok() || !odbc::Succeeded(st.execDirect(sql)) || !odbc::Succeeded(st.fetch()))
            return {};
        for (int i = 1; i <= columns; ++i) {
            std::optional<QString> text;
            if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i), &text)))
                return {};
            values << text.value_or(QString());
        }
    } catch (const std::exception&) {
        return {};
    }
    return values;
}

// What the user is asked before a column change that loses values or makes them up, and the
// refusal when the answer is no (also without anyone to ask): empty when nothing is lost.
struct ColumnQuestion
{
    QString question;
    QString refusal;
};

ColumnQuestion DropQuestion(const KQTableInfo* target, const QString& column)
{
    KQConnection* connection = target->m_connection;
    const QStringList counts =
        FirstRow(connection,
                 QStringLiteral("SELECT COUNT(%1), COUNT(*) FROM %2")
                     .arg(KQQuoteColumnName(connection, column),
                          KQGetQualifiedName(connection, target->m_name, 1)),
                 2);
    const qlonglong values = counts.value(0).toLongLong();
    if (counts.isEmpty() || values == 0)
        return {};
    const QString held = QStringLiteral("Column '%1' of table '%2' holds %3 %4")
                             .arg(column, target->m_name)
                             .arg(values)
                             .arg(values == 1 ? QStringLiteral("value") : QStringLiteral("values"));
    return {held + QStringLiteral(" (in %1 rows); dropping the column loses %2.\r\nDo you want "
                                  "to drop column '%3'?")
                       .arg(counts.value(1), values == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                            column),
            held + QStringLiteral("; it was not dropped.")};
}

ColumnQuestion AddQuestion(const KQTableInfo* source, const KQTableInfo* target,
                           const QString& column)
{
    const KQDbmsRules& rules = KQRulesOf(target->m_connection->m_dbType);
    if (!rules.FillsNotNullColumns())
        return {};
    ColumnRead from;
    QString error;
    if (!ReadColumn(source->m_connection, source->m_name, column, &from, &error, target) ||
        from.item->m_allowNulls == QLatin1String("Y") || !from.item->m_defaultValue.isEmpty() ||
        rules.ColumnTakesNoDefault(from.item->m_dataType, from.raw->sqlType) ||
        from.item->m_dataType.contains(QLatin1String("AUTO_INCREMENT"), Qt::CaseInsensitive))
        return {};
    KQConnection* connection = target->m_connection;
    const qlonglong rows =
        FirstRow(connection,
                 QStringLiteral("SELECT COUNT(*) FROM %1")
                     .arg(KQGetQualifiedName(connection, target->m_name, 1)),
                 1)
            .value(0)
            .toLongLong();
    if (rows == 0)
        return {};
    const QString made =
        QStringLiteral("Column '%1' is NOT NULL without a default: added to table '%2', it gets a "
                       "made-up value in %3")
            .arg(column, target->m_name,
                 rows == 1 ? QStringLiteral("its one row")
                           : QStringLiteral("each of the %1 rows").arg(rows));
    return {made + QStringLiteral(" (%1 fills in 0, an empty text or a zero date).\r\nDo you want "
                                  "to add column '%2'?")
                       .arg(rules.Name(), column),
            made + QStringLiteral("; it was not added.")};
}

// True when the user lets the change go ahead (nothing to ask counts as yes).
bool Allowed(const ColumnQuestion& q)
{
    return q.question.isEmpty() ||
           KQMessageBox(nullptr, KQGetProductTitleText(), q.question, kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) == kq::IDYES;
}

} // namespace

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
        script->SetTarget(target->m_connection->m_dbType);
        if (!script->WriteStatement(sql)) {
            r.errorText = script->ErrorText();
            return r;
        }
        r.result = 1;
        return r;
    }
    // A column that holds values is dropped, and a NOT NULL column without a default added to
    // rows the DBMS would fill with made-up values, only when the user says so.
    const ColumnQuestion question = change == Change::Drop ? DropQuestion(target, name)
                                    : change == Change::Add ? AddQuestion(source, target, name)
                                                            : ColumnQuestion();
    if (!Allowed(question)) {
        r.errorText = question.refusal;
        return r;
    }
    // Under the DBMS's strictest rules: a change that would cut or make up values fails.
    const std::unique_ptr<KQSessionSetting> strict =
        change == Change::Drop ? nullptr
                               : KQRulesOf(DbTypeOf(target)).StrictColumnChanges(target->m_connection);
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

// What one key, index or foreign key copy runs on the target, in order: the foreign keys that
// need the object dropped first, the object dropped and/or made, those foreign keys made again.
// restore makes the target's old object again where a later statement fails after the drop
// committed on its own. error says why nothing can run.
struct ObjectPlan
{
    QStringList statements;
    QString restore;
    QString error;
};

// The item of that name: exactly, else ignoring case (as DBMSs that fold names find it).
template <class T, class NameOf>
const T* Named(const std::vector<T>& items, const QString& name, NameOf nameOf)
{
    if (name.isEmpty())
        return nullptr;
    for (const T& item : items)
        if (nameOf(item) == name)
            return &item;
    for (const T& item : items)
        if (nameOf(item).compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

// The names on the marked rows: the source's (empty on a placeholder) and the target's.
struct RowNames
{
    QString source;
    QString target;
};

RowNames NamesOf(const KQGridData* sourceList, const KQGridData* targetList, int row,
                 int nameColumn)
{
    RowNames names;
    if (!IsMark(Mark(sourceList, row), KQ_MARK_PLACEHOLDER))
        names.source = Cell(sourceList, row, nameColumn);
    if (Mark(targetList, row) != KQ_MARK_PLACEHOLDER)
        names.target = Cell(targetList, row, nameColumn);
    return names;
}

// The foreign keys that need the target's index come first and last.
bool WithDependents(KQTableInfo* target, const QString& index, ObjectPlan* plan)
{
    QStringList drops;
    QStringList adds;
    QString error;
    if (!KQRulesOf(DbTypeOf(target))
             .ReadIndexDependents(target->m_connection, target->m_name, index, &drops, &adds,
                                  &error)) {
        plan->error = QStringLiteral("The foreign keys that refer to '%1' could not be read. %2")
                          .arg(index, error);
        return false;
    }
    plan->statements = drops + plan->statements + adds;
    return true;
}

// The key of the source made on the target in place of the target's.
ObjectPlan PlanPrimaryKey(KQTableInfo* source, KQTableInfo* target, Change change,
                          const RowNames& rowNames)
{
    ObjectPlan plan;
    KQPrimaryKeyArray keys[2];
    QString error;
    for (int side = 0; side < 2; ++side) {
        KQTableInfo* table = side ? target : source;
        const RealTableReads reads(table->m_connection);
        if (!KQGetDeclaredPrimaryKey(table->m_connection, table->m_name, &keys[side], &error)) {
            plan.error = QStringLiteral("The primary key of table '%1' could not be read. %2")
                             .arg(table->m_name, error);
            return plan;
        }
    }
    if ((change == Change::Add && keys[0].IsEmpty()) ||
        (change != Change::Add && keys[1].IsEmpty())) {
        plan.error = KQStatementNotBuiltText(change == Change::Add ? rowNames.source
                                                                   : rowNames.target);
        return plan;
    }
    QStringList to;
    QStringList from;
    for (const auto& row : keys[0])
        to << row->m_columnName;
    for (const auto& row : keys[1])
        from << row->m_columnName;
    const QString fromName = keys[1].IsEmpty() ? QString() : keys[1].GetAt(0)->m_pkName;
    // The source's name where its DBMS keeps the name a key was given; else the target's own.
    QString toName = keys[0].IsEmpty() ? QString() : keys[0].GetAt(0)->m_pkName;
    if (KQRulesOf(DbTypeOf(source)).FixesKeyName())
        toName.clear();
    if (to == from && KQKeyNamesAlike(DbTypeOf(source), source->m_name, toName, DbTypeOf(target),
                                      target->m_name, fromName, true))
        return plan; // the target's key is the source's already
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const KQDdlNames names = KQDdlNamesOf(target);
    plan.statements = rules.RemakeKeySql(names, !from.isEmpty(), fromName, to, toName);
    if (!from.isEmpty()) {
        plan.restore = rules.RemakeKeySql(names, false, QString(), from, fromName).value(0);
        if (!WithDependents(target, fromName, &plan))
            return plan;
    }
    return plan;
}

// An index's definition with the prefix lengths of its parts.
std::vector<KQIndexDefinition> ReadIndexes(KQTableInfo* table, QString* error)
{
    const RealTableReads reads(table->m_connection);
    KQIndexArray rows;
    KQIndexPartDetails details;
    QString text;
    if (!KQGetDeclaredIndexes(table->m_connection, table->m_name, &rows, &text) ||
        !KQReadIndexPartDetails(table->m_connection, table->m_name, &details, &text)) {
        *error = QStringLiteral("The indexes of table '%1' could not be read. %2")
                     .arg(table->m_name, text);
        return {};
    }
    std::vector<KQIndexDefinition> indexes = KQIndexDefinitions(rows);
    for (KQIndexDefinition& index : indexes)
        for (KQIndexDefinition::Part& part : index.parts) {
            const auto found = details.find(
                {index.catalogName.isEmpty() ? index.name : index.catalogName, part.column});
            if (found != details.end())
                part.prefixLength = found->second.prefixLength;
        }
    return indexes;
}

// The source's index of the row's name made on the target in place of the target's of that
// name: created where the target has none, dropped where the source has none.
ObjectPlan PlanIndex(KQTableInfo* source, KQTableInfo* target, Change change,
                     const RowNames& rowNames)
{
    ObjectPlan plan;
    const std::vector<KQIndexDefinition> sourceIndexes = ReadIndexes(source, &plan.error);
    if (!plan.error.isEmpty())
        return plan;
    const std::vector<KQIndexDefinition> targetIndexes = ReadIndexes(target, &plan.error);
    if (!plan.error.isEmpty())
        return plan;
    const auto nameOf = [](const KQIndexDefinition& d) { return d.name; };
    const QString name = change == Change::Drop ? rowNames.target : rowNames.source;
    const KQIndexDefinition* to = Named(sourceIndexes, name, nameOf);
    const KQIndexDefinition* from =
        Named(targetIndexes, change == Change::Alter ? rowNames.target : name, nameOf);
    if ((change != Change::Drop && !to) || (change != Change::Add && !from)) {
        plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const KQDdlNames names = KQDdlNamesOf(target);
    plan.statements = rules.RemakeIndexSql(names, from, to, &plan.error);
    if (plan.statements.isEmpty()) {
        if (plan.error.isEmpty())
            plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    // An index on expressions, as PostgreSQL prints it whole, is made so where it is taken.
    if (to && rules.WritesExpressionIndexes()) {
        std::vector<KQExpressionIndex> expressions;
        QString error;
        if (!KQReadExpressionIndexes(source->m_connection, source->m_name, &expressions, &error)) {
            plan.statements.clear();
            plan.error = QStringLiteral("The indexes of table '%1' could not be read. %2")
                             .arg(source->m_name, error);
            return plan;
        }
        for (const KQExpressionIndex& index : expressions)
            if (index.name == to->name) {
                plan.statements.removeLast();
                plan.statements << WithoutEnd(KQBuildExpressionIndexSql(names, index));
            }
    }
    if (from) {
        plan.restore = rules.RemakeIndexSql(names, nullptr, from, nullptr).value(0);
        WithDependents(target, from->catalogName.isEmpty() ? from->name : from->catalogName,
                       &plan);
    }
    return plan;
}

// The source's foreign key of the row's name made on the target in place of the target's of
// that name.
ObjectPlan PlanForeignKey(KQTableInfo* source, KQTableInfo* target, Change change,
                          const RowNames& rowNames, const KQComparisonOptions& options)
{
    ObjectPlan plan;
    KQForeignKeyArray keys[2];
    KQIndexArray targetIndexes;
    for (int side = 0; side < 2; ++side) {
        KQTableInfo* table = side ? target : source;
        const RealTableReads reads(table->m_connection);
        QString error;
        if (!KQGetForeignKeyProperties(table->m_connection, table->m_name, &keys[side], &error) ||
            (side == 1 &&
             !KQGetIndexProperties(table->m_connection, table->m_name, &targetIndexes, 0, &error))) {
            plan.error = QStringLiteral("The foreign keys of table '%1' could not be read. %2")
                             .arg(table->m_name, error);
            return plan;
        }
    }
    auto has = [](const KQForeignKeyArray& rows, const QString& name) {
        return !name.isEmpty() && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return row->m_fkName == name;
        });
    };
    const QString name = change == Change::Drop ? rowNames.target : rowNames.source;
    const QString fromName = change == Change::Alter ? rowNames.target : name;
    const bool to = has(keys[0], name);
    const bool from = has(keys[1], fromName);
    if ((change != Change::Drop && !to) || (change != Change::Add && !from)) {
        plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    const KQDdlNames names = KQDdlNamesOf(target);
    if (from) {
        const bool ownIndex =
            std::any_of(targetIndexes.begin(), targetIndexes.end(),
                        [&](const auto& row) { return row->m_indexName == fromName; });
        plan.statements << KQRulesOf(DbTypeOf(target)).DropForeignKeySql(names, fromName, ownIndex);
        plan.restore = WithoutEnd(KQBuildAddForeignKeySql(names, keys[1], fromName, options));
    }
    if (to) {
        const QString add = WithoutEnd(KQBuildAddForeignKeySql(names, keys[0], name, options));
        if (add.isEmpty()) {
            plan.statements.clear();
            plan.error = KQStatementNotBuiltText(name);
            return plan;
        }
        plan.statements << add;
    }
    return plan;
}

// Runs the plan on the target, in a transaction where the target gives one; where a statement
// fails after an earlier one committed on its own, the target's old object is made again (the
// error text says whether it was). Script: each statement followed by ";", CREATE INDEX by an
// empty line too.
KQStructSyncResult RunPlan(const ObjectPlan& plan, const QString& what, KQTableInfo* target,
                           KQScriptSink* script)
{
    KQStructSyncResult r;
    if (!plan.error.isEmpty()) {
        r.errorText = plan.error;
        return r;
    }
    r.statement = plan.statements.join(QStringLiteral("\r\n"));
    if (plan.statements.isEmpty()) {
        r.result = 1;
        return r;
    }
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& sql : plan.statements) {
            const bool createIndex = sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) &&
                                     sql.contains(QLatin1String(" INDEX "), Qt::CaseInsensitive);
            if (!script->WriteLine(sql + (createIndex ? QStringLiteral(";\r\n")
                                                      : QStringLiteral(";")))) {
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
    QString error;
    for (int i = 0; i < plan.statements.size(); ++i) {
        const QString& sql = plan.statements[i];
        if (Run(connection, sql, &error)) {
            r.executed = true;
            continue;
        }
        if (inTransaction)
            connection->RollbackTrans();
        r.errorText = error;
        r.errorSql = sql;
        if (i > 0 && !undone && !plan.restore.isEmpty()) {
            QString restoreError;
            if (Run(connection, plan.restore, &restoreError))
                r.errorText += QStringLiteral("\r\nThe previous %1 was restored.").arg(what);
            else
                r.errorText += QStringLiteral("\r\nThe previous %1 could not be restored; its "
                                              "statement follows.\r\n%2\r\n%3")
                                   .arg(what, plan.restore, restoreError);
        }
        return r;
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

// The checks every key, index and foreign key copy shares; a result to answer at once, or
// nothing to go on.
std::optional<KQStructSyncResult> Refused(KQTableInfo* source, KQTableInfo* target,
                                          const KQGridData* sourceList,
                                          const KQGridData* targetList, int row, bool keyChange)
{
    KQStructSyncResult r;
    if (!Usable(source) || !Usable(target) || !sourceList || !targetList || row < 0 ||
        row >= RowCount(sourceList))
        return r;
    if (ChangeOf(sourceList, targetList, row) == Change::None) {
        r.result = 1;
        return r;
    }
    if (keyChange && !KQRulesOf(DbTypeOf(target)).KeysNotChangedText().isEmpty()) {
        r.errorText = KQRulesOf(DbTypeOf(target)).KeysNotChangedText();
        return r;
    }
    return std::nullopt;
}

} // namespace

KQStructSyncResult KQSynchronizePrimaryKey(KQTableInfo* source, KQTableInfo* target,
                                           const KQGridData* sourceList,
                                           const KQGridData* targetList, int row,
                                           int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row, true))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    return RunPlan(PlanPrimaryKey(source, target, change, NamesOf(sourceList, targetList, row, 1)),
                   QStringLiteral("primary key"), target, script);
}

KQStructSyncResult KQSynchronizeIndexes(KQTableInfo* source, KQTableInfo* target,
                                        const KQGridData* sourceList, const KQGridData* targetList,
                                        int row, int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row, false))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    return RunPlan(PlanIndex(source, target, change, NamesOf(sourceList, targetList, row, 0)),
                   QStringLiteral("index"), target, script);
}

KQStructSyncResult KQSynchronizeForeignKeys(KQTableInfo* source, KQTableInfo* target,
                                            const KQGridData* sourceList,
                                            const KQGridData* targetList, int row,
                                            int collectErrors, KQScriptSink* script,
                                            const KQComparisonOptions& options)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row, true))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    return RunPlan(
        PlanForeignKey(source, target, change, NamesOf(sourceList, targetList, row, 0), options),
        QStringLiteral("foreign key"), target, script);
}

// ---- Stored procedures ----------------------------------------------------------------------

namespace {

// PROCEDURE or FUNCTION, as the text's CREATE header says.
QString ProcedureKeyword(const QString& text)
{
    static const QRegularExpression header(
        QStringLiteral("^\\s*(?:/\\*.*?\\*/\\s*)*CREATE\\s+(?:OR\\s+REPLACE\\s+)?"
                       "(?:DEFINER\\s*=\\s*\\S+\\s+)?(PROCEDURE|FUNCTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = header.match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QStringLiteral("PROCEDURE");
}

// The text as CREATE OR REPLACE, which keeps the routine's grants; empty when its head does not
// begin with a plain CREATE.
QString ReplacingText(const QString& text)
{
    static const QRegularExpression head(
        QStringLiteral("^(\\s*(?:/\\*.*?\\*/\\s*)*CREATE)\\s"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression replacing(
        QStringLiteral("^\\s*(?:/\\*.*?\\*/\\s*)*CREATE\\s+OR\\s+REPLACE\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (replacing.match(text).hasMatch())
        return text;
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {};
    return text.left(m.capturedEnd(1)) + QStringLiteral(" OR REPLACE") + text.mid(m.capturedEnd(1));
}

// The sql_mode a MySQL/MariaDB text says it is made under, in the comment that opens the text
// as the procedure reader writes it: "/* sql_mode=A,B */ CREATE ..."; null when it says none.
QString TextSqlMode(const QString& text)
{
    static const QRegularExpression mode(
        QStringLiteral("^\\s*/\\*\\s*sql_mode=([A-Za-z_,]*)\\s*\\*/"));
    const QRegularExpressionMatch m = mode.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The owner a PostgreSQL text names in the comment that ends it as the procedure reader
// writes it: "-- owner: name"; empty when it names none.
QString TextOwner(const QString& text)
{
    static const QRegularExpression owner(QStringLiteral("(?:^|\\n)-- owner: (\\S+)\\s*$"));
    const QRegularExpressionMatch m = owner.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The role as the server quotes it when the target has a role so written; empty otherwise.
QString PgRole(KQConnection* connection, const QString& quoted)
{
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> role;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st, QStringLiteral("SELECT quote_ident(rolname) FROM pg_roles WHERE "
                                   "quote_ident(rolname) = ?"),
                {quoted})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &role)))
            return role.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

// A PostgreSQL routine as the server names it, with what a drop and create would lose: its
// owner and, when it is not the default, its access list.
struct PgRoutine
{
    QString signature;     // "public.p(integer)" as the server writes it
    QString name;          // the bare name
    QString owner;         // quoted
    bool defaultAccess = true;
    QStringList grantees;  // quoted roles or PUBLIC, each with WITH GRANT OPTION when given so
    QString oids;          // every routine of the name, "{1,2}"
};

const char kPgRoutineWhere[] =
    " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
    "COALESCE(NULLIF(?, ''), current_schema()) AND p.prokind IN ('p','f') AND ";

// The routine a listed name ("p" or "p(integer, text)") stands for; nullopt unless exactly one.
std::optional<PgRoutine> ReadPgRoutine(KQConnection* connection, const QString& listedName)
{
    const QString sql =
        QStringLiteral(
            "SELECT p.oid::regprocedure::text, p.proname, quote_ident(pg_get_userbyid("
            "p.proowner)), CASE WHEN p.proacl IS NULL THEN 1 ELSE 0 END, (SELECT string_agg(CASE WHEN a.grantee = 0 THEN "
            "'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END || CASE WHEN "
            "a.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END, chr(10)) FROM "
            "aclexplode(p.proacl) a), (SELECT '{' || string_agg(q.oid::text, ',') || '}' FROM "
            "pg_proc q WHERE q.pronamespace = p.pronamespace AND q.proname = p.proname)") +
        QString::fromLatin1(kPgRoutineWhere) +
        QStringLiteral(
            "(p.proname || '(' || oidvectortypes(p.proargtypes) || ')' = ? OR p.proname = ? "
            "AND p.prokind = (SELECT max(q.prokind) FROM pg_proc q WHERE q.pronamespace = "
            "p.pronamespace AND q.proname = p.proname AND q.prokind IN ('p','f')))");
    try {
        odbc::Statement st(*connection->Database());
        if (!odbc::Succeeded(KQDdlExecWithParams(
                st, sql, {KQGetQualifier(connection), listedName, listedName})) ||
            !odbc::Succeeded(st.fetch()))
            return std::nullopt;
        std::optional<QString> v[6];
        for (int i = 0; i < 6; ++i)
            if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i + 1), &v[i])))
                return std::nullopt;
        if (odbc::Succeeded(st.fetch()))
            return std::nullopt; // a bare name shared by several routines
        PgRoutine r;
        r.signature = v[0].value_or(QString());
        r.name = v[1].value_or(QString());
        r.owner = v[2].value_or(QString());
        r.defaultAccess = v[3].value_or(QString()) != QStringLiteral("0");
        r.grantees = v[4].value_or(QString()).split(u'\n', Qt::SkipEmptyParts);
        r.oids = v[5].value_or(QStringLiteral("{}"));
        return r;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The routine the new text made: the one of the name that was not there before.
QString NewPgSignature(KQConnection* connection, const PgRoutine& old)
{
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> signature;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT p.oid::regprocedure::text") +
                    QString::fromLatin1(kPgRoutineWhere) +
                    QStringLiteral("p.proname = ? AND NOT p.oid = ANY (CAST(? AS oid[]))"),
                {KQGetQualifier(connection), old.name, old.oids})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &signature)))
            return signature.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

// The statements that give the routine made anew its owner (the old one's unless the text
// names another) and the old one's access list, the old owner's own rights going to the owner.
QStringList PgAccessStatements(const PgRoutine& old, const QString& owner,
                               const QString& signature)
{
    QStringList statements = {
        QStringLiteral("ALTER ROUTINE %1 OWNER TO %2").arg(signature, owner)};
    if (old.defaultAccess)
        return statements;
    statements << QStringLiteral("REVOKE ALL ON ROUTINE %1 FROM PUBLIC").arg(signature)
               << QStringLiteral("REVOKE ALL ON ROUTINE %1 FROM %2").arg(signature, owner);
    for (const QString& grantee : old.grantees) {
        const bool own = grantee == old.owner ||
                         grantee.startsWith(old.owner + QStringLiteral(" WITH GRANT OPTION"));
        statements << QStringLiteral("GRANT EXECUTE ON ROUTINE %1 TO %2")
                          .arg(signature, own ? owner + grantee.mid(old.owner.size()) : grantee);
    }
    return statements;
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
    // A PostgreSQL routine is dropped by its signature, and given back its owner and access
    // list after it is made anew.
    std::optional<PgRoutine> pgOld;
    if (connection->m_dbType == KQ_DB_POSTGRESQL && !procedureName.isEmpty())
        pgOld = ReadPgRoutine(connection, procedureName);
    QString bareName =
        pgOld ? pgOld->name : KQProcedureBareName(connection->m_dbType, procedureName);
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
    // The owner the text names must be a role of the target: a copy cannot carry it otherwise.
    QString owner = pgOld ? pgOld->owner : QString();
    if (pgOld && !TextOwner(newText).isEmpty()) {
        owner = PgRole(connection, TextOwner(newText));
        if (owner.isEmpty())
            return fail(QStringLiteral("The owner %1 that the text of procedure '%2' names is not "
                                       "a role of this server; nothing was changed.")
                            .arg(TextOwner(newText), procedureName),
                        QString());
    }
    // MySQL/MariaDB replace a routine of the same kind in place, keeping its EXECUTE grants
    // (a drop takes them away).
    const QString replacing =
        connection->m_dbType == KQ_DB_MYSQL && !procedureName.isEmpty() &&
                ProcedureKeyword(oldText) == ProcedureKeyword(newText)
            ? ReplacingText(newText)
            : QString();
    const QString drop =
        procedureName.isEmpty() || !replacing.isEmpty()
            ? QString()
            : QStringLiteral("DROP %1 %2").arg(
                  ProcedureKeyword(oldText),
                  pgOld ? pgOld->signature : KQGetQualifiedName(connection, bareName, 1));
    const QString create = replacing.isEmpty() ? newText : replacing;

    // The new text's own sql_mode, else the old procedure's (and the old one's own if it comes
    // back).
    const QString oldMode = procedureName.isEmpty()
                                ? QString()
                                : KQProcedureSqlMode(connection, procedureName);
    const QString newMode = TextSqlMode(newText);
    const KQSqlModeScope mode(connection, newMode.isNull() ? oldMode : newMode);
    const bool inTransaction = connection->BeginTrans() == 1;
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    QString error;
    if (!drop.isEmpty() && connection->ExecDirect(drop, &error) != 1) {
        if (inTransaction)
            connection->RollbackTrans();
        return fail(error, drop);
    }
    bool created = connection->ExecDirect(create, &error) == 1;
    if (created && pgOld) {
        const QString signature = NewPgSignature(connection, *pgOld);
        if (signature.isEmpty()) {
            created = false;
            error = QStringLiteral("The new routine of '%1' could not be found to give it its "
                                   "owner and privileges.")
                        .arg(procedureName);
        }
        for (const QString& statement : PgAccessStatements(*pgOld, owner, signature)) {
            if (!created)
                break;
            created = connection->ExecDirect(statement, &error) == 1;
        }
    }
    if (!created) {
        // "Rolled back" only where the server undid it.
        const bool rolledBack =
            inTransaction && connection->RollbackWork() == KQRollback::Undone;
        if (!replacing.isEmpty()) {
            // Replaced in place: the routine as it was stays unless the server dropped it.
            KQProcedureItem now;
            if (KQGetProcedureProperties(connection, procedureName, &now, nullptr) &&
                forTarget(now.m_body) == oldText)
                return fail(error + QStringLiteral("\r\nProcedure '%1' is as it was.")
                                        .arg(procedureName),
                            create);
        } else if (drop.isEmpty()) {
            return fail(error, newText);
        }
        if (undone && rolledBack)
            return fail(error + QStringLiteral("\r\nThe change was rolled back; procedure '%1' "
                                               "is as it was.")
                                    .arg(procedureName),
                        newText);
        QString restoreError;
        const KQSqlModeScope oldOwnMode(connection, oldMode);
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
