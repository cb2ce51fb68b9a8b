#include "sync/structure/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/migration/migration.h"
#include "sync/structure/renametable.h"
#include "sync/rows/rowsync.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace kqstructsync;

namespace {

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
        QString text =
            QStringLiteral("The column '%1' of table '%2' could not be read.").arg(column, table);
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

// A real table's column attribute as the DBMS's catalog holds it (the single column read above
// does not carry its comment and collation).
QString CatalogAttribute(const KQTableInfo* table, const QString& column,
                         QString KQColumnItem::*member)
{
    if (KQIsVirtualKind(table->GetKind()))
        return {};
    KQColumnArray columns;
    if (KQGetColumnProperties(table->m_connection, table->m_name, &columns) != 1)
        return {};
    for (int i = 0; i < columns.GetSize(); ++i)
        if (columns.GetAt(i)->m_columnName == column)
            return columns.GetAt(i)->*member;
    return {};
}

QString CatalogComment(const KQTableInfo* table, const QString& column)
{
    return CatalogAttribute(table, column, &KQColumnItem::m_comment);
}

// Where the column line carries the source column's collation (both tables of one DBMS): why the
// target cannot hold it, when its database has no collation of that name; else empty. Asked
// before the server is, so that nothing runs.
QString MissingCollationText(const KQTableInfo* source, const QString& sourceColumn,
                             const KQTableInfo* target, const QString& done)
{
    if (DbTypeOf(source) != DbTypeOf(target))
        return {};
    const QString collation = CatalogAttribute(source, sourceColumn, &KQColumnItem::m_collation);
    if (collation.isEmpty())
        return {};
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    QString error;
    if (rules.HasCollation(target->m_connection, collation, &error) != 0)
        return {};
    return QStringLiteral("Column '%1' has the collation '%2', which the target's %3 database "
                          "does not have; the column was not %4.")
        .arg(sourceColumn, collation, rules.Name(), done);
}

// The statement that gives the target's column the source column's comment where the target's
// DBMS writes comments apart from the column's line and the two differ; else empty.
QString CommentSql(const KQTableInfo* source, const QString& sourceColumn,
                   const KQTableInfo* target, const QString& targetColumn, bool added,
                   const QString& writtenAs = QString())
{
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const QString comment = CatalogComment(source, sourceColumn);
    if (comment == (added ? QString() : CatalogComment(target, targetColumn)))
        return {};
    return rules.ColumnCommentSql(
        KQGetQualifiedName(target->m_connection, target->m_name, 1),
        KQQuoteColumnName(target->m_connection, writtenAs.isEmpty() ? targetColumn : writtenAs),
        comment, KQDoublesBackslashes(*target->m_connection));
}

// The statements that give the target the type the source's column is written with there (a
// PostgreSQL enum type made or given its labels), to run before the column's own; false with the
// reason where the target's type cannot become the source's.
bool TypeStatements(const KQTableInfo* source, const KQTableInfo* target, const QString& column,
                    QStringList* statements, QString* error)
{
    if (DbTypeOf(source) != DbTypeOf(target))
        return true;
    ColumnRead from;
    return ReadSourceColumn(source, column, &from, error, target) &&
           KQRulesOf(DbTypeOf(target))
               .ColumnTypeSql(source->m_connection, target->m_connection,
                              KQGetColumnTypeText(from.item, from.raw, target), statements, error);
}

// The type's statements and the column's as one text, each ended.
QString WithTypes(const QStringList& types, const QString& sql)
{
    return types.isEmpty() ? sql : (types + QStringList{sql}).join(QStringLiteral(";\r\n"));
}

// What carries the source column's CHECK constraints onto the target's column (targetColumn
// empty: a column added): the text its line ends with (MariaDB's column-level CHECKs, which a
// MODIFY without them takes away) and the ALTER TABLE clauses that drop the target's others and
// add the source's. False with the reason, before anything runs, where they cannot be read or
// the tables are of two DBMSs (a CHECK's expression is the DBMS's own).
bool CheckClauses(const KQTableInfo* source, const QString& sourceColumn, const KQTableInfo* target,
                  const QString& targetColumn, const QString& done, QString* lineEnd,
                  QStringList* clauses, QString* error)
{
    std::vector<KQCheckConstraint> from;
    std::vector<KQCheckConstraint> to;
    QString text;
    const int read = KQIsVirtualKind(source->GetKind())
                         ? -1
                         : KQRulesOf(DbTypeOf(source))
                               .ReadColumnChecks(source->m_connection, source->m_name, sourceColumn,
                                                 &from, &text);
    if (read == 0) {
        SetError(error, QStringLiteral("The CHECK constraints of column '%1' could not be read. %2")
                            .arg(sourceColumn, text));
        return false;
    }
    if (DbTypeOf(source) != DbTypeOf(target)) {
        if (from.empty())
            return true;
        QStringList shown;
        for (const KQCheckConstraint& check : from)
            shown << check.definition;
        SetError(error, QStringLiteral("Column '%1' has CHECK constraints (%2), which are carried "
                                       "only between tables of one DBMS; the column was not %3.")
                            .arg(sourceColumn, shown.join(QStringLiteral(", ")), done));
        return false;
    }
    if (read < 0)
        return true;
    if (!targetColumn.isEmpty() &&
        !KQRulesOf(DbTypeOf(target))
             .ReadColumnChecks(target->m_connection, target->m_name, targetColumn, &to, &text)) {
        SetError(error, QStringLiteral("The CHECK constraints of column '%1' could not be read. %2")
                            .arg(targetColumn, text));
        return false;
    }
    auto has = [](const std::vector<KQCheckConstraint>& list, const KQCheckConstraint& check) {
        return std::find(list.begin(), list.end(), check) != list.end();
    };
    for (const KQCheckConstraint& check : to)
        if (!check.inColumnLine && !has(from, check))
            *clauses << QStringLiteral("DROP CONSTRAINT ") +
                            KQQuoteColumnName(target->m_connection, check.name);
    for (const KQCheckConstraint& check : from) {
        if (check.inColumnLine)
            *lineEnd += QLatin1Char(' ') + check.definition;
        else if (!has(to, check))
            *clauses << QStringLiteral("ADD CONSTRAINT %1 %2")
                            .arg(KQQuoteColumnName(target->m_connection, check.name),
                                 check.definition);
    }
    return true;
}

// Where the source's type is an enum type the target column's is not: why the column cannot
// become it, when the target column holds values that are no label of it exactly (the change
// would refuse them, empty them or take them as another label; none is mapped). Counted before
// the server is asked; *toEnum says whether the column becomes an enum.
QString ValuesOutsideLabelsText(const KQTableInfo* source, const KQTableInfo* target,
                                const QString& column, const QString& newType,
                                const QString& oldType, bool* toEnum)
{
    *toEnum = false;
    if (DbTypeOf(source) != DbTypeOf(target) || newType == oldType)
        return {};
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const std::optional<QStringList> labels = rules.EnumLabels(source->m_connection, newType);
    if (!labels)
        return {};
    *toEnum = true;
    KQConnection* connection = target->m_connection;
    const QString sql = rules.ValuesOutsideLabelsCountSql(
        KQGetQualifiedName(connection, target->m_name, 1), KQQuoteColumnName(connection, column),
        *labels, KQDoublesBackslashes(*connection));
    const QStringList count = sql.isEmpty() ? QStringList() : FirstRow(connection, sql, 1);
    if (count.isEmpty())
        return QStringLiteral("The values of column '%1' of table '%2' could not be checked "
                              "against the labels of %3; the column was not changed.")
            .arg(column, target->m_name, newType);
    const qlonglong outside = count.value(0).toLongLong();
    if (outside == 0)
        return {};
    QStringList shown;
    for (const QString& label : *labels)
        shown << KQQuoteSqlString(label, false);
    return QStringLiteral("Column '%1' of table '%2' holds %3 %4 that %5 none of the labels of "
                          "%6 (%7) exactly; the column was not changed.")
        .arg(column, target->m_name)
        .arg(outside)
        .arg(outside == 1 ? QStringLiteral("value") : QStringLiteral("values"),
             outside == 1 ? QStringLiteral("is") : QStringLiteral("are"), newType,
             shown.join(QStringLiteral(", ")));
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

// ---- Columns --------------------------------------------------------------------------------

namespace {

// The statement that makes the target's column like the source's; writtenAs names the column
// in it where a statement before it renames the column (else the target's own name).
QString AlterSql(const KQTableInfo* source, const KQTableInfo* target, const QString& sourceColumn,
                 const QString& targetColumn, const QString& writtenAs, QString* error)
{
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    if (!rules.ColumnsNotChangedText().isEmpty()) {
        SetError(error, rules.ColumnsNotChangedText());
        return {};
    }
    const QString missing =
        MissingCollationText(source, sourceColumn, target, QStringLiteral("changed"));
    if (!missing.isEmpty()) {
        SetError(error, missing);
        return {};
    }
    ColumnRead from;
    ColumnRead to;
    if (!ReadSourceColumn(source, sourceColumn, &from, error, target) ||
        !ReadColumn(target->m_connection, target->m_name, targetColumn, &to, error, target))
        return {};
    QString lineEnd;
    QStringList checks;
    if (!CheckClauses(source, sourceColumn, target, to.item->m_columnName,
                      QStringLiteral("changed"), &lineEnd, &checks, error))
        return {};
    const QString written = writtenAs.isEmpty() ? to.item->m_columnName : writtenAs;

    KQColumnAlter change;
    change.table = KQGetQualifiedName(target->m_connection, target->m_name, 1);
    change.column = KQQuoteColumnName(target->m_connection, written);
    change.type = KQGetColumnTypeText(from.item, from.raw, target);
    change.line = WholeColumnLine(from, written, target) + lineEnd;
    change.nullsDiffer = from.item->m_allowNulls != to.item->m_allowNulls;
    change.nullable = from.item->m_allowNulls == QLatin1String("Y");
    change.newDefault = KQStripDefaultParens(from.item->m_defaultValue);
    change.hadDefault = !to.item->m_defaultValue.isEmpty();
    change.defaultsDiffer = change.newDefault != KQStripDefaultParens(to.item->m_defaultValue);
    change.targetType = KQGetColumnTypeText(to.item, to.raw, target);
    change.doubleBackslashes = KQDoublesBackslashes(*target->m_connection);
    const QString outside = ValuesOutsideLabelsText(source, target, to.item->m_columnName,
                                                    change.type, change.targetType, &change.toEnum);
    if (!outside.isEmpty()) {
        SetError(error, outside);
        return {};
    }
    change.sequence = KQGetQualifiedName(
        target->m_connection, target->m_name + QStringLiteral("_") + written + QStringLiteral("_seq"),
        1);
    QString sql = rules.AlterColumnSql(change, error);
    if (!sql.isEmpty())
        sql = rules.WithCheckClauses(sql, change.table, checks);
    const QString comment =
        CommentSql(source, sourceColumn, target, to.item->m_columnName, false, written);
    if (!sql.isEmpty() && !comment.isEmpty())
        sql += QStringLiteral(";\r\n") + comment;
    return sql;
}

} // namespace

QString KQCreateAlterColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                               const KQGridData* sourceList, const KQGridData* targetList, int row,
                               QString* error)
{
    SetError(error, QString());
    if (!Usable(source) || !Usable(target) || !RowInBoth(sourceList, targetList, row))
        return {};
    return AlterSql(source, target, Cell(sourceList, row, 0), Cell(targetList, row, 0), QString(),
                    error);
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
    const QString missing =
        MissingCollationText(source, listColumn, target, QStringLiteral("added"));
    if (!missing.isEmpty()) {
        SetError(error, missing);
        return {};
    }
    if (!ReadSourceColumn(source, listColumn, &from, error, target))
        return {};
    // A virtual table's column is added under its own name, not the one behind it.
    const QString name = KQIsVirtualKind(source->GetKind()) ? listColumn : from.item->m_columnName;
    QString lineEnd;
    QStringList checks;
    if (!CheckClauses(source, listColumn, target, QString(), QStringLiteral("added"), &lineEnd,
                      &checks, error))
        return {};
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const QString table = KQGetQualifiedName(target->m_connection, target->m_name, 1);
    if (rules.AddsWholeColumnLine(DbTypeOf(source)))
        return rules.WithCheckClauses(QStringLiteral("ALTER TABLE %1 ADD %2")
                                              .arg(table, WholeColumnLine(from, name, target)) +
                                          lineEnd,
                                      table, checks);
    QString sql = QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                      .arg(table, KQQuoteColumnName(target->m_connection, name),
                           KQGetColumnTypeText(from.item, from.raw, target));
    if (from.item->m_allowNulls == QLatin1String("Y")) {
        if (rules.WritesNullKeyword())
            sql += QStringLiteral(" NULL");
    } else {
        sql += QStringLiteral(" NOT NULL");
    }
    if (!from.item->m_defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + rules.AddedColumnDefault(from.item->m_defaultValue);
    // Between two SQLite databases the column's collation and CHECKs are SQLite's own texts.
    // (The one-column read knows only the driver's facts: the table's columns are read whole.)
    KQColumnArray declared;
    if (DbTypeOf(source) == KQ_DB_SQLITE && DbTypeOf(target) == KQ_DB_SQLITE &&
        !KQIsVirtualKind(source->GetKind()) &&
        KQGetColumnProperties(source->m_connection, source->m_name, &declared) == 1) {
        for (const auto& column : declared) {
            if (column->m_columnName != from.item->m_columnName)
                continue;
            if (!column->m_collation.isEmpty())
                sql += QStringLiteral(" COLLATE ") + column->m_collation;
            for (const QString& check : KQSplitCheckConstraints(KQ_DB_SQLITE, column->m_checks))
                sql += QLatin1Char(' ') + check;
        }
    }
    sql = rules.WithCheckClauses(sql + lineEnd, table, checks);
    const QString comment = CommentSql(source, listColumn, target, name, true);
    if (!comment.isEmpty())
        sql += QStringLiteral(";\r\n") + comment;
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

// What the user is asked before a column change that loses values or makes them up, and the
// refusal when the answer is no (also without anyone to ask): empty when nothing is lost.
struct ColumnQuestion
{
    QString question;
    QString refusal;
    qlonglong count = 0; // the values at stake
};

ColumnQuestion DropQuestion(const KQTableInfo* target, const QString& column)
{
    KQConnection* connection = target->m_connection;
    const QStringList counts = FirstRow(connection,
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
                       .arg(counts.value(1),
                            values == 1 ? QStringLiteral("it") : QStringLiteral("them"), column),
            held + QStringLiteral("; it was not dropped."), values};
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
    const qlonglong rows = FirstRow(connection,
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

// A type of characters or bytes of a given length: a value longer than it is cut, which the
// servers refuse in a column change (PostgreSQL always, MariaDB in the strict mode the change
// runs under) rather than round as they do numbers and fractions of seconds.
bool CutsValues(const QString& type)
{
    static const QRegularExpression kind(
        QStringLiteral("^\\s*(n?var)?(char|character|binary|bit|varying)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return kind.match(type).hasMatch();
}

// A change of the column's type that would round, cut or otherwise change values it holds, as
// the target's server counts them. Values the server would refuse to cut make the change fail:
// then there is nothing to ask, and refused says so.
ColumnQuestion AlterQuestion(const KQTableInfo* source, const KQTableInfo* target,
                             const QString& sourceColumn, const QString& targetColumn,
                             bool* refused)
{
    *refused = false;
    ColumnRead from;
    ColumnRead to;
    QString error;
    if (!ReadSourceColumn(source, sourceColumn, &from, &error, target) ||
        !ReadColumn(target->m_connection, target->m_name, targetColumn, &to, &error, target))
        return {};
    const QString oldType = KQGetColumnTypeText(to.item, to.raw, target);
    const QString newType = KQGetColumnTypeText(from.item, from.raw, target);
    if (oldType == newType)
        return {};
    KQConnection* connection = target->m_connection;
    const KQDbmsRules& rules = KQRulesOf(connection->m_dbType);
    const QString sql =
        rules.ChangedValuesCountSql(KQGetQualifiedName(connection, target->m_name, 1),
                                    KQQuoteColumnName(connection, targetColumn), oldType, newType);
    const QStringList count = sql.isEmpty() ? QStringList() : FirstRow(connection, sql, 1);
    const qlonglong changed = count.value(0).toLongLong();
    if (changed == 0)
        return {};
    const bool one = changed == 1;
    const QString held =
        QStringLiteral("Column '%1' of table '%2' holds %3 %4 that the change of its type from "
                       "%5 to %6")
            .arg(targetColumn, target->m_name)
            .arg(changed)
            .arg(one ? QStringLiteral("value") : QStringLiteral("values"))
            .arg(oldType, newType);
    if (CutsValues(newType)) {
        *refused = true;
        const QString text = held + QStringLiteral(" would cut: %1 refuses to cut a value in a "
                                                   "column change, so the change would fail. "
                                                   "The column was not changed.")
                                        .arg(rules.Name());
        return {text, text};
    }
    // MariaDB cuts the fraction digits of a time it stores with fewer (it rounds numbers).
    static const QRegularExpression time(QStringLiteral("^\\s*(datetime|timestamp|time)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const bool cutsFractions =
        DbTypeOf(target) == KQ_DB_MYSQL && time.match(newType).hasMatch();
    const QString fate =
        QStringLiteral(" changes: %1 %2 (a value outside the new type's range makes it refuse the "
                       "whole change, which then changes nothing)")
            .arg(rules.Name(),
                 (cutsFractions ? QStringLiteral("cuts %1 to the new type's fraction digits")
                                : QStringLiteral("rounds %1 to the new type"))
                     .arg(one ? QStringLiteral("it") : QStringLiteral("them")));
    return {held + fate +
                QStringLiteral(".\r\nDo you want to change column '%1'?").arg(targetColumn),
            held + fate + QStringLiteral("; the column was not changed.")};
}

// True when the user lets the change go ahead (nothing to ask counts as yes).
bool Allowed(const ColumnQuestion& q)
{
    return q.question.isEmpty() ||
           KQMessageBox(nullptr, KQGetProductTitleText(), q.question, kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) == kq::IDYES;
}

// Two columns of different names are different columns, also where the comparison pairs them
// by their places: on DBMSs that fold column names, by more than letter case.
bool OtherColumn(const KQTableInfo* target, const QString& sourceColumn,
                 const QString& targetColumn)
{
    const Qt::CaseSensitivity cs =
        DbTypeOf(target) == KQ_DB_POSTGRESQL ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return !sourceColumn.isEmpty() && !targetColumn.isEmpty() &&
           sourceColumn.compare(targetColumn, cs) != 0;
}

// The source's column added and the target's column of another name dropped, in that order,
// after asking each question its own copy asks; a No to either keeps the table as it is.
KQStructSyncResult ReplaceColumn(KQTableInfo* source, KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, KQScriptSink* script)
{
    const QString added = Cell(sourceList, row, 0);
    const QString dropped = Cell(targetList, row, 0);
    KQStructSyncResult r;
    QString error;
    const QString add = KQCreateAddColumnSql(source, target, sourceList, targetList, row, &error);
    const QString drop = KQCreateDropColumnSql(source, target, sourceList, targetList, row);
    if (add.isEmpty() || drop.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(add.isEmpty() ? added : dropped);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    QStringList types;
    if (!TypeStatements(source, target, added, &types, &error)) {
        r.errorText = error;
        return r;
    }
    r.statement = WithTypes(types, add) + QStringLiteral("\r\n") + drop;
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& statement : types + QStringList{add, drop})
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    // Both questions come before anything runs, each saying what the whole copy does: a No to
    // either changes nothing.
    const QString whole = QStringLiteral("The copy adds column '%1' and drops column '%2', which "
                                         "the comparison pairs with it.\r\n")
                              .arg(added, dropped);
    ColumnQuestion addQuestion = AddQuestion(source, target, added);
    if (!addQuestion.question.isEmpty())
        addQuestion.question.prepend(whole);
    if (!Allowed(addQuestion)) {
        r.errorText = addQuestion.refusal + QStringLiteral(" Column '%1' was not dropped; nothing "
                                                           "was changed.")
                                                .arg(dropped);
        r.declined = true;
        return r;
    }
    ColumnQuestion dropQuestion = DropQuestion(target, dropped);
    if (!dropQuestion.question.isEmpty())
        dropQuestion.question.prepend(whole);
    if (!Allowed(dropQuestion)) {
        r.errorText = dropQuestion.refusal + QStringLiteral(" Column '%1' was not added; nothing "
                                                            "was changed.")
                                                 .arg(added);
        r.declined = true;
        return r;
    }
    {
        const std::unique_ptr<KQSessionSetting> strict =
            KQRulesOf(DbTypeOf(target)).StrictColumnChanges(target->m_connection);
        for (const QString& statement : types + QStringList{add})
            if (!Run(target->m_connection, statement, &error)) {
                r.errorText = error;
                r.errorSql = statement;
                return r;
            }
    }
    r.executed = true;
    if (!Run(target->m_connection, drop, &error)) {
        r.errorText = QStringLiteral("Column '%1' was added. ").arg(added) + error;
        r.errorSql = drop;
        return r;
    }
    r.result = 1;
    return r;
}

// PostgreSQL keeps "Name" and name apart: a target column whose name differs from the source's
// only in letter case, where neither table holds the other's name as well, is the same column
// under another spelling, renamed with its values.
bool CaseOnlyRename(const KQTableInfo* target, const KQGridData* sourceList,
                    const KQGridData* targetList, int row)
{
    const QString name = Cell(sourceList, row, 0);
    const QString old = Cell(targetList, row, 0);
    if (DbTypeOf(target) != KQ_DB_POSTGRESQL || name.isEmpty() || name == old ||
        name.compare(old, Qt::CaseInsensitive) != 0)
        return false;
    for (int i = 0; i < RowCount(targetList); ++i)
        if (Cell(targetList, i, 0) == name)
            return false;
    for (int i = 0; i < RowCount(sourceList); ++i)
        if (Cell(sourceList, i, 0) == old)
            return false;
    return true;
}

// The target's column renamed to the source's spelling and made like it, in one transaction
// (PostgreSQL's DDL takes part in it): its values stay.
KQStructSyncResult RenameColumn(KQTableInfo* source, KQTableInfo* target,
                                const KQGridData* sourceList, const KQGridData* targetList, int row,
                                KQScriptSink* script)
{
    const QString name = Cell(sourceList, row, 0);
    const QString old = Cell(targetList, row, 0);
    KQConnection* connection = target->m_connection;
    KQStructSyncResult r;
    QString error;
    const QString alter = AlterSql(source, target, name, old, name, &error);
    if (alter.isEmpty()) {
        r.errorText = KQStatementNotBuiltText(name);
        if (!error.isEmpty())
            r.errorText += QStringLiteral("\r\n") + error;
        return r;
    }
    QStringList statements;
    if (!TypeStatements(source, target, name, &statements, &error)) {
        r.errorText = error;
        return r;
    }
    statements << QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                      .arg(KQGetQualifiedName(connection, target->m_name, 1),
                           KQQuoteColumnName(connection, old), KQQuoteColumnName(connection, name))
               << alter;
    r.statement = statements.join(QStringLiteral(";\r\n"));
    if (script) {
        script->SetTarget(connection->m_dbType);
        for (const QString& statement : statements)
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    bool refused = false;
    const ColumnQuestion question = AlterQuestion(source, target, name, old, &refused);
    if (refused) {
        r.errorText = question.refusal;
        return r;
    }
    if (!Allowed(question)) {
        r.errorText = question.refusal;
        r.declined = true;
        return r;
    }
    const bool inTransaction = connection->BeginTrans() == 1;
    for (const QString& statement : statements)
        if (!Run(connection, statement, &error)) {
            if (inTransaction)
                connection->RollbackTrans();
            r.errorText =
                error +
                QStringLiteral("\r\nColumn '%1' was not renamed to '%2'%3.")
                    .arg(old, name,
                         inTransaction ? QStringLiteral("; the table is as it was") : QString());
            r.errorSql = statement;
            return r;
        }
    if (inTransaction && !connection->CommitTrans()) {
        connection->RollbackTrans();
        r.errorText = QStringLiteral("The change could not be committed. ") +
                      KQGetOdbcErrorText(nullptr, connection);
        return r;
    }
    r.executed = true;
    r.result = 1;
    return r;
}

// A MariaDB column's generation and the column before it in the table (empty: it is the
// first); nothing where the catalog cannot tell.
struct ColumnPlace
{
    bool read = false;
    bool generated = false;
    QString before;
};

ColumnPlace PlaceOf(const KQTableInfo* table, const QString& column)
{
    KQConnection* connection = table->m_connection;
    const bool doubles = KQDoublesBackslashes(*connection);
    const QStringList row = FirstRow(
        connection,
        QStringLiteral("SELECT c.IS_GENERATED, COALESCE((SELECT p.COLUMN_NAME FROM "
                       "information_schema.COLUMNS p WHERE p.TABLE_SCHEMA = c.TABLE_SCHEMA AND "
                       "p.TABLE_NAME = c.TABLE_NAME AND p.ORDINAL_POSITION < c.ORDINAL_POSITION "
                       "ORDER BY p.ORDINAL_POSITION DESC LIMIT 1), '') FROM "
                       "information_schema.COLUMNS c WHERE c.TABLE_SCHEMA = "
                       "COALESCE(NULLIF(%1, ''), DATABASE()) AND c.TABLE_NAME = %2 AND "
                       "c.COLUMN_NAME = %3")
            .arg(KQQuoteSqlString(KQGetQualifier(connection), doubles),
                 KQQuoteSqlString(table->m_name, doubles), KQQuoteSqlString(column, doubles)),
        2);
    if (row.size() != 2)
        return {};
    return {true, row[0].compare(QLatin1String("NEVER"), Qt::CaseInsensitive) != 0, row[1]};
}

// MariaDB makes no stored column generated in place ("not yet supported for generated
// columns"): such a column is dropped and added again at its place, in one statement (which
// changes all or nothing), and its values become those its expression computes. Empty where
// the change is no such one.
QString RemadeGeneratedSql(const KQTableInfo* source, const KQTableInfo* target,
                           const QString& sourceColumn, const QString& targetColumn, QString* error)
{
    if (DbTypeOf(source) != KQ_DB_MYSQL || DbTypeOf(target) != KQ_DB_MYSQL ||
        KQIsVirtualKind(source->GetKind()))
        return {};
    const ColumnPlace from = PlaceOf(source, sourceColumn);
    const ColumnPlace to = PlaceOf(target, targetColumn);
    if (!from.read || !to.read || !from.generated || to.generated)
        return {};
    ColumnRead column;
    QString lineEnd;
    QStringList checks;
    if (!ReadSourceColumn(source, sourceColumn, &column, error, target) ||
        !CheckClauses(source, sourceColumn, target, targetColumn, QStringLiteral("changed"),
                      &lineEnd, &checks, error))
        return {};
    KQConnection* connection = target->m_connection;
    const QString table = KQGetQualifiedName(connection, target->m_name, 1);
    return KQRulesOf(KQ_DB_MYSQL)
        .WithCheckClauses(
            QStringLiteral("ALTER TABLE %1 DROP COLUMN %2, ADD COLUMN %3 %4")
                .arg(table, KQQuoteColumnName(connection, targetColumn),
                     WholeColumnLine(column, targetColumn, target) + lineEnd,
                     to.before.isEmpty()
                         ? QStringLiteral("FIRST")
                         : QStringLiteral("AFTER ") + KQQuoteColumnName(connection, to.before)),
            table, checks);
}

ColumnQuestion RemadeQuestion(const KQTableInfo* target, const QString& column)
{
    const ColumnQuestion drop = DropQuestion(target, column);
    if (drop.question.isEmpty())
        return {};
    const QString held =
        QStringLiteral("Column '%1' of table '%2' becomes a generated column, "
                       "which MariaDB cannot make of a column in place: the "
                       "column is dropped and made again, and the %3 %4 it "
                       "holds %5 replaced by those its expression computes")
            .arg(column, target->m_name)
            .arg(drop.count)
            .arg(drop.count == 1 ? QStringLiteral("value") : QStringLiteral("values"),
                 drop.count == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    return {held + QStringLiteral(".\r\nDo you want to make column '%1' again?").arg(column),
            held + QStringLiteral("; the column was not changed.")};
}

// What a column change the server refused left: the statement failed whole (a PostgreSQL or
// MariaDB ALTER TABLE changes all or nothing), so the column is as it was; the statements that
// gave the target the column's type ran before it and stand.
QString NotChangedText(Change change, const QString& column, bool typesRan)
{
    const QString done = change == Change::Add    ? QStringLiteral("added")
                         : change == Change::Drop ? QStringLiteral("dropped")
                                                  : QStringLiteral("changed");
    return QStringLiteral("\r\nColumn '%1' was not %2%3.")
        .arg(column, done,
             typesRan ? QStringLiteral(" (the statements before it, which make its type, stand)")
                      : QStringLiteral("; the table is as it was"));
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
    if (change == Change::Alter && CaseOnlyRename(target, sourceList, targetList, row))
        return RenameColumn(source, target, sourceList, targetList, row, script);
    if (change == Change::Alter &&
        OtherColumn(target, Cell(sourceList, row, 0), Cell(targetList, row, 0)))
        return ReplaceColumn(source, target, sourceList, targetList, row, script);
    QString name = Cell(change == Change::Drop ? targetList : sourceList, row, 0);
    bool remade = false; // a MariaDB column made generated: dropped and added again
    switch (change) {
    case Change::Alter:
        sql = RemadeGeneratedSql(source, target, name, Cell(targetList, row, 0), &error);
        remade = !sql.isEmpty();
        if (!remade && error.isEmpty())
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
    // A type the column is written with goes to the target first.
    QStringList types;
    if (change != Change::Drop &&
        !TypeStatements(source, target, Cell(sourceList, row, 0), &types, &error)) {
        r.errorText = error;
        return r;
    }
    r.statement = WithTypes(types, sql);
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& statement : types + QStringList{sql})
            if (!script->WriteStatement(statement)) {
                r.errorText = script->ErrorText();
                return r;
            }
        r.result = 1;
        return r;
    }
    // A column that holds values is dropped, its type changed where that changes values it
    // holds, and a NOT NULL column without a default added to rows the DBMS would fill with
    // made-up values, only when the user says so.
    bool refused = false;
    const ColumnQuestion question =
        change == Change::Drop  ? DropQuestion(target, name)
        : change == Change::Add ? AddQuestion(source, target, name)
        : remade                ? RemadeQuestion(target, Cell(targetList, row, 0))
        : change == Change::Alter
            ? AlterQuestion(source, target, name, Cell(targetList, row, 0), &refused)
            : ColumnQuestion();
    if (refused) {
        r.errorText = question.refusal;
        return r;
    }
    if (!Allowed(question)) {
        r.errorText = question.refusal;
        r.declined = true;
        return r;
    }
    // Under the DBMS's strictest rules: a change that would cut or make up values fails.
    const std::unique_ptr<KQSessionSetting> strict =
        change == Change::Drop
            ? nullptr
            : KQRulesOf(DbTypeOf(target)).StrictColumnChanges(target->m_connection);
    for (const QString& statement : types)
        if (!Run(target->m_connection, statement, &error)) {
            r.errorText = error + NotChangedText(change, name, statement != types.first());
            r.errorSql = statement;
            return r;
        }
    if (!Run(target->m_connection, sql, &error)) {
        r.errorText = error + NotChangedText(change, name, !types.isEmpty());
        r.errorSql = sql;
        return r;
    }
    r.executed = true;
    r.result = 1;
    return r;
}
