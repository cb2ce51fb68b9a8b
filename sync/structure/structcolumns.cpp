#include "sync/structure/structsyncparts.h"
#include "sync/structure/structcolumnparts.h"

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

namespace kqstructsync {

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
// Whether the column is the table's first, which the comparison shows the CHECKs that name no
// column with (the table's own, shown once).
bool FirstColumn(const KQTableInfo* table, const QString& column)
{
    KQColumnArray columns;
    if (column.isEmpty() || KQGetColumnProperties(table->m_connection, table->m_name, &columns) != 1)
        return false;
    const KQColumnItem* first = nullptr;
    for (int i = 0; i < columns.GetSize(); ++i)
        if (!first || columns.GetAt(i)->m_ordinal < first->m_ordinal)
            first = columns.GetAt(i);
    return first && first->m_columnName.compare(column, Qt::CaseInsensitive) == 0;
}

// The column's CHECKs and, on the table's first column, the table's own that name no column.
int ReadChecksShownWith(const KQTableInfo* table, const QString& column,
                        std::vector<KQCheckConstraint>* out, QString* text)
{
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    const int read = rules.ReadColumnChecks(table->m_connection, table->m_name, column, out, text);
    if (read != 1 || !FirstColumn(table, column))
        return read;
    std::vector<KQCheckConstraint> own;
    const int ownRead = rules.ReadTableChecks(table->m_connection, table->m_name, &own, text);
    if (ownRead == 0)
        return 0;
    for (const KQCheckConstraint& check : own)
        if (std::find(out->begin(), out->end(), check) == out->end())
            out->push_back(check);
    return 1;
}

bool CheckClauses(const KQTableInfo* source, const QString& sourceColumn, const KQTableInfo* target,
                  const QString& targetColumn, const QString& done, QString* lineEnd,
                  QStringList* clauses, QString* error)
{
    std::vector<KQCheckConstraint> from;
    std::vector<KQCheckConstraint> to;
    QString text;
    const int read = KQIsVirtualKind(source->GetKind())
                         ? -1
                         : ReadChecksShownWith(source, sourceColumn, &from, &text);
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
    if (!targetColumn.isEmpty() && !ReadChecksShownWith(target, targetColumn, &to, &text)) {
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

} // namespace kqstructsync

// ---- Columns --------------------------------------------------------------------------------

namespace kqstructsync {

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

} // namespace kqstructsync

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
