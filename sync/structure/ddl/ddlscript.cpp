/*
 * Builds the SQL text of CREATE TABLE, index, primary key and foreign key statements, and reads
 * the catalog details they need. A KQDdlNames value, made by KQDdlNamesOf, carries the quoted
 * table name, owner, delimiters and DBMS type into the text builders, which need no connection of
 * their own. Differences between DBMSs are mostly asked of the KQDbmsRules object for the type.
 * Column texts come from two parallel sources, the edited item and the raw ODBC column, and
 * ApplyNativeColumns can overwrite both with the declared form before the text is built. Builders
 * signal "nothing to write" with an empty string, while the catalog readers return a status and
 * fill an optional error text. The one shared state is a per-thread flag that makes MySQL names
 * unqualified.
 */
#include "sync/structure/ddl/ddlscript.h"

#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace kqddl;

namespace kqddl {

const QString kCrLf = QStringLiteral("\r\n");

// Relies on the order of the object-kind constants: both ends count, and a kind numbered between
// them is treated as virtual.
bool IsVirtualKind(std::int32_t kind)
{
    return kind >= KQ_OBJ_VIRTUALTABLES && kind <= KQ_OBJ_VIRTUALFIELD;
}

// A missing table or connection gives KQ_DB_OTHER, so callers can look up the rules of a DBMS
// without testing for null first.
int DbTypeOf(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

// The precondition for reading the catalog of a table. Helpers such as ReadError and
// CheckTableExists dereference the table and its connection untested, so this has to hold before
// they are called.
bool Usable(const KQTableInfo* table)
{
    return table && table->m_connection && table->m_connection->IsOpen() &&
           !table->m_name.isEmpty();
}

// A null error means the caller does not want the text. An empty text clears what an earlier call
// left there.
void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The reason a catalog read failed: the catalog readers keep the driver's text to themselves, so
// it is asked again of the DBMS's own catalog where there is one, else of the connection.
QString ReadError(const KQTableInfo* table, const QString& what)
{
    // The two-argument form of arg fills both places in one pass, so a percent mark and digit
    // inside a table name are not taken for a place marker.
    QString text = QStringLiteral("The %1 of table '%2' could not be read.").arg(what, table->m_name);
    QString driver;
    std::vector<KQNativeColumn> probe;
    // The columns read here are thrown away; the read is repeated only for the error text it
    // leaves in driver.
    if (KQHasNativeColumns(DbTypeOf(table)))
        KQReadNativeColumns(table->m_connection, table->m_name, &probe, &driver);
    // Reached with an empty text when the DBMS has no native reader, or when the repeated read
    // reported nothing.
    if (driver.trimmed().isEmpty())
        driver = KQGetOdbcErrorText(nullptr, table->m_connection);
    driver = driver.trimmed();
    // A bare pair of brackets carries no message, so it is dropped just like an empty text and the
    // general sentence stands alone.
    if (!driver.isEmpty() && driver != QLatin1String("[]"))
        text += QLatin1Char(' ') + driver;
    return text;
}

// The spaces inside the parentheses are part of the format: a size of 20 becomes "( 20 )".
QString Sized(const QString& size)
{
    return QStringLiteral("( ") + size + QStringLiteral(" )");
}

// The table is still there and its catalog can be read: the columns' catalog names it.
bool CheckTableExists(const KQTableInfo* table, QString* error)
{
    // Two failures are told apart: a read that fails reports the driver's reason, while a read
    // that succeeds with no columns means the table is gone.
    KQColumnArray columns;
    if (!KQGetOrigColumns(table->m_connection, table->m_name, &columns)) {
        SetError(error, ReadError(table, QStringLiteral("columns")));
        return false;
    }
    if (columns.GetOrigCount() == 0) {
        SetError(error, QStringLiteral("Table '%1' was not found.").arg(table->m_name));
        return false;
    }
    return true;
}

// Writes one key part as the quoted name, an optional prefix length and an optional DESC. With
// prefix length 10 and a descending sort, column a gives the quoted a followed by "(10) DESC".
QString IndexColumn(const KQDdlNames& names, const KQIndexItem& row,
                    const KQIndexPartDetails* details)
{
    QString text = names.Quote(row.m_columnName);
    bool descending = row.m_sortType.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    if (details) {
        // Details are keyed by index name and column name together, since one column can be in
        // several indexes with different prefixes.
        const auto found = details->find({row.m_indexName, row.m_columnName});
        if (found != details->end()) {
            if (!found->second.prefixLength.isEmpty())
                text += QLatin1Char('(') + found->second.prefixLength + QLatin1Char(')');
            // Either source is enough to make the part descending; the details can add DESC but
            // cannot take away what the row says.
            descending = descending || found->second.descending;
        }
    }
    if (descending)
        text += QStringLiteral(" DESC");
    return text;
}

// Expects at least one row, all of the same index. Columns are written in the order of the rows,
// so the caller's order decides the key order.
QString CreateIndexStatement(const KQDdlNames& names, const QString& name,
                             const std::vector<const KQIndexItem*>& rows,
                             const KQIndexPartDetails* details = nullptr)
{
    // An INCLUDE column is carried, never a key part: as a key part it would change which rows
    // are duplicates.
    QStringList columns;
    // Only the included list is filled, because this definition serves just to hand the carried
    // columns to KQIndexIncludeClause.
    KQIndexDefinition included;
    for (const KQIndexItem* row : rows) {
        if (row->m_included)
            included.included << row->m_columnName;
        else
            columns << IndexColumn(names, *row, details);
    }
    // Uniqueness belongs to the whole index, so the first row answers for all of them. An empty
    // group would make front() undefined.
    const bool unique =
        rows.front()->m_unique.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + names.Quote(name) + QStringLiteral(" ON ") + names.table +
           QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(")") +
           KQIndexIncludeClause(names, included) + QStringLiteral(";") + kCrLf;
}

// A rule is written only when the comparison options ask for it and the catalog gave one, so an
// empty rule never leaves a dangling ON UPDATE.
bool WritesUpdateRule(const KQComparisonOptions& options, const QString& rule)
{
    return options.ForeignKeyFlags.nUpdateRule && !rule.isEmpty();
}

// The same two conditions as for the update rule, driven by its own option flag.
bool WritesDeleteRule(const KQComparisonOptions& options, const QString& rule)
{
    return options.ForeignKeyFlags.nDeleteRule && !rule.isEmpty();
}

// The table a foreign key refers to, as written for the names' table: in the names' own schema
// where the key refers to a table of its own table's schema (or names none), else in the schema
// it names.
QString ReferencedTable(const KQDdlNames& names, const KQForeignKeyItem& row)
{
    // For example, a key from sales.orders to sales.customers, written for owner archive, refers
    // to archive.customers, while a key to common.country keeps the schema common.
    const QString owner =
        row.m_pkSchema.isEmpty() || row.m_pkSchema == row.m_fkSchema ? names.owner : row.m_pkSchema;
    return KQQualifyName(owner, row.m_pkTable, 1, names.start, names.end);
}

// The text of one cell of a list row; empty outside the list.
QString Cell(const KQGridData* list, int row, int column)
{
    if (!list || row < 0 || row >= list->store.GetRowCount())
        return {};
    // A row can hold fewer cells than the column asked for; that gives an empty text too.
    const KQRow* r = list->store.GetRow(row);
    return r && column < r->GetCellCount() ? r->GetCell(column) : QString();
}

} // namespace kqddl

namespace kqddl {

// Each thread has its own copy, so a script being built on one thread does not change how names
// are written on another.
thread_local bool tForCurrentDatabase = false;

// Whether a script of the table without a target names it without its database.
bool UnqualifiedFor(const KQConnection& connection, const KQTableInfo* target)
{
    // A target switches this off even while the flag is set, and a DBMS other than MySQL ignores
    // the flag.
    return tForCurrentDatabase && !target && connection.m_dbType == KQ_DB_MYSQL;
}

} // namespace kqddl

// A scope guard: the flag holds while the object lives. The earlier value is kept so that guards
// can be nested, and the inner one does not switch the flag off for the outer one.
KQDdlForCurrentDatabase::KQDdlForCurrentDatabase() : m_previous(tForCurrentDatabase)
{
    tForCurrentDatabase = true;
}

// Restores the flag of the thread it runs on, so the guard has to be destroyed on the thread that
// created it.
KQDdlForCurrentDatabase::~KQDdlForCurrentDatabase()
{
    tForCurrentDatabase = m_previous;
}

// Delimiters, owner and DBMS type come from the side the script will run on: the target if there
// is one, else the table itself. Without a connection on that side the names come back as
// default-constructed.
KQDdlNames KQDdlNamesOf(const KQTableInfo* table, const KQTableInfo* target, const QString& newName)
{
    KQDdlNames names;
    const KQTableInfo* side = target ? target : table;
    if (!side || !side->m_connection)
        return names;
    const KQConnection* connection = side->m_connection;
    names.dbType = connection->m_dbType;
    names.start = connection->m_startDelimiter;
    names.end = connection->m_endDelimiter;
    names.owner = KQGetQualifier(connection);
    names.upperCase = connection->m_caseSensitiveNames;
    // The target lends its connection but not its name: without a new name the source table's name
    // is used, also when writing for a target.
    const QString name = !newName.isEmpty() ? newName : (table ? table->m_name : QString());
    // Both branches quote the name; the first passes no owner, which leaves the database out.
    names.table = UnqualifiedFor(*connection, target)
                      ? KQQualifyName(QString(), name, 1, names.start, names.end)
                      : KQGetQualifiedName(connection, name, 1);
    return names;
}

// ---- Column texts ---------------------------------------------------------------------------

QString KQGetColumnTypeText(const KQColumnItem* column, const KQOrigColumn* raw,
                            const KQTableInfo* table)
{
    // The type name is kept as it stands, and a size is added according to the raw SQL type. SQL
    // types without a case in the switch stay bare, which is what the SQL_UNKNOWN_TYPE set by
    // ApplyNativeColumns counts on.
    if (!column || !raw || !table)
        return {};
    const QString& type = column->m_dataType;
    const int sqlType = raw->sqlType;
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    QString text = type;
    const bool wide = type.compare(QLatin1String("NVARCHAR2"), Qt::CaseInsensitive) == 0 ||
                      sqlType == SQL_WVARCHAR || sqlType == SQL_WCHAR;
    if (wide) {
        // One size for a wide type, also when it reports a narrow SQL type.
        return text + Sized(column->m_length);
    }
    switch (sqlType) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case -98:
        // SQL Server's timestamp is reported as a binary type but takes no length in a
        // declaration.
        if (type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) != 0)
            text += Sized(column->m_length);
        break;
    case SQL_VARCHAR:
    case SQL_CHAR:
        // Narrow types take their size from the raw column, whereas the wide and binary ones use
        // the item's length text.
        text += Sized(QString::number(raw->columnSize));
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: {
        const bool money = type.compare(QLatin1String("money"), Qt::CaseInsensitive) == 0 ||
                           type.compare(QLatin1String("smallmoney"), Qt::CaseInsensitive) == 0 ||
                           type.compare(QLatin1String("CURRENCY"), Qt::CaseInsensitive) == 0;
        // The comparison with float is case-sensitive, unlike the money types, so an upper-case
        // FLOAT goes on and can still get a size below.
        if (money || type == QLatin1String("float") || rules.KeepsDecimalsBare())
            break;
        if (type == QLatin1String("N") || type == QLatin1String("F") ||
            type == QLatin1String("Y") || type == QLatin1String("I")) {
            // These one-letter types take the size less the decimals, or less one when there are
            // none. A column size of 10 with 2 digits gives "( 8, 2 )", and with 0 digits "( 9, 0
            // )".
            const int digits = raw->decimalDigits;
            const int size = digits != 0 ? raw->columnSize - digits : raw->columnSize - 1;
            text += Sized(QStringLiteral("%1, %2").arg(size).arg(digits));
            break;
        }
        // The size is the column size, the digits the decimal digits (the item's scale).
        if (raw->columnSize <= 0 || type.compare(QLatin1String("REAL"), Qt::CaseInsensitive) == 0 ||
            rules.KeepsDecimalsBareAfterLetters())
            break;
        // A column size of 10 with scale 2 gives "( 10,2 )"; with an empty scale it gives "( 10
        // )".
        QString size = QString::number(raw->columnSize);
        if (!column->m_scale.isEmpty())
            size += QLatin1Char(',') + column->m_scale;
        text += Sized(size);
        break;
    }
    default:
        break;
    }
    return text;
}

// Builds one line of the column list: name, type, default, then nullability. Type and default
// follow the source's rules; the target only affects nullability. Missing input gives an empty
// text, which KQBuildCreateTableText leaves out.
QString KQGetColumnDefinition(const KQColumnItem* column, const KQOrigColumn* raw,
                              const KQTableInfo* source, const QString& startDelim,
                              const QString& endDelim, const KQTableInfo* target)
{
    if (!column || !raw || !source || !source->m_connection)
        return {};
    // Each delimiter falls back to the source connection's on its own when the caller passes an
    // empty one.
    const QString s = startDelim.isEmpty() ? source->m_connection->m_startDelimiter : startDelim;
    const QString e = endDelim.isEmpty() ? source->m_connection->m_endDelimiter : endDelim;
    QString line = QStringLiteral(" ") + KQQualifyName(QString(), column->m_columnName, 1, s, e) +
                   QStringLiteral("\t\t") + KQGetColumnTypeText(column, raw, source);
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(source));
    // This return skips the nullability as well as the default, so such a column gets neither NULL
    // nor NOT NULL.
    if (rules.ColumnTakesNoDefault(column->m_dataType, raw->sqlType))
        return line;
    if (!column->m_defaultValue.isEmpty())
        line += QStringLiteral(" DEFAULT ") + KQStripDefaultParens(column->m_defaultValue) +
                QStringLiteral(" ");
    // The target's rule comes first, so a NOT NULL of the source is dropped where the target has
    // only nullable columns. Otherwise any value but exactly "Y" is written as NOT NULL, an empty
    // one included.
    if (target && KQRulesOf(DbTypeOf(target)).ColumnsAllNullable())
        line += QStringLiteral(" NULL");
    else if (column->m_allowNulls != QLatin1String("Y"))
        line += QStringLiteral(" NOT NULL");
    else if (rules.WritesNullKeyword())
        line += QStringLiteral(" NULL");
    return line;
}

// The target's DBMS decides how the name is adapted. If either side has no connection there is
// nothing to adapt to, and the name comes back unchanged.
QString KQGetTargetTableName(const QString& name, const KQTableInfo* source,
                             const KQTableInfo* target)
{
    if (!source || !target || !source->m_connection || !target->m_connection)
        return name;
    const KQConnection* t = target->m_connection;
    return KQRulesOf(t->m_dbType).TargetTableName(*t, name);
}

// tableText is inserted as given, so it must already be qualified and quoted. The result ends with
// the closing parenthesis and has no semicolon, which leaves the caller to end the statement.
QString KQBuildCreateTableText(const KQTableInfo* table, const QString& tableText,
                               const KQColumnArray& columns, const QString& startDelim,
                               const QString& endDelim, const KQTableInfo* target,
                               const QStringList& constraints,
                               const QMap<QString, QString>& lineEnds)
{
    if (!table)
        return {};
    // Virtual kinds and tables without a field list take every column; otherwise only the enabled
    // fields are written.
    const bool all = IsVirtualKind(table->GetKind()) || table->GetFieldCount() == 0;
    QStringList lines;
    // Items and raw columns are read by the same index, so the shorter of the two arrays sets the
    // limit.
    const int count = std::min(columns.GetSize(), columns.GetOrigCount());
    for (int i = 0; i < count; ++i) {
        const KQColumnItem* column = columns.GetAt(i);
        if (!all && !table->GetFieldEnabled(column->m_columnName))
            continue;
        const QString line = KQGetColumnDefinition(column, columns.GetOrigAt(i), table, startDelim,
                                                   endDelim, target);
        // The extra text for a column is added before the lines are joined, so it lands ahead of
        // the separating comma.
        if (!line.isEmpty())
            lines << line + lineEnds.value(column->m_columnName);
    }
    // Constraints come after the columns and share their separator, so no comma is missing or left
    // over between the two parts.
    lines << constraints;
    return QStringLiteral("CREATE TABLE ") + tableText + kCrLf + QStringLiteral("(") + kCrLf +
           lines.join(QStringLiteral(",") + kCrLf) + kCrLf + QStringLiteral(")");
}

// ---- Oracle storage clause ------------------------------------------------------------------

QString KQStorageInfoQuery(const QString& owner, const QString& table, QStringList* params)
{
    // The order of these columns is a contract with KQCreateSqlScriptAddTableInfo, which stores
    // the results by position. Change both together.
    const QString head = QStringLiteral(
        "SELECT  TABLESPACE_NAME, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
        "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE\t");
    // Cleared first so that a list used before does not bring extra values to the placeholders.
    if (params)
        params->clear();
    // The owner decides both the view and the number of parameters: two for ALL_TABLES, owner
    // before table as the placeholders stand, and one for USER_TABLES.
    if (!owner.isEmpty()) {
        if (params)
            *params << owner << table;
        return head + QStringLiteral("FROM ALL_TABLES WHERE OWNER = ? AND TABLE_NAME = ?");
    }
    if (params)
        *params << table;
    return head + QStringLiteral("FROM USER_TABLES WHERE TABLE_NAME = ?");
}

QString KQBuildStorageClause(const KQTableStorageInfo& v)
{
    // A value shown as "[Null]" counts as missing, just like an empty one, and its line is left
    // out.
    auto has = [](const QString& value) {
        return !value.isEmpty() && value != QLatin1String("[Null]");
    };
    QString clause;
    if (has(v.tablespace))
        clause += kCrLf + QStringLiteral("\ttablespace  ") + v.tablespace + kCrLf;
    if (has(v.pctfree))
        clause += QStringLiteral("\tpctfree        ") + v.pctfree + kCrLf;
    if (has(v.pctused))
        clause += QStringLiteral("\tpctused      ") + v.pctused + kCrLf;
    if (has(v.initrans))
        clause += QStringLiteral("\tinitrans        ") + v.initrans + kCrLf;
    if (has(v.maxtrans))
        clause += QStringLiteral("\tmaxtrans     ") + v.maxtrans + kCrLf;
    // The extent settings are collected apart because they need a parenthesised block of their
    // own; with none of them set, the storage keyword is not written either.
    QString storage;
    if (has(v.initial))
        storage += QStringLiteral("\t\tinitial            ") + v.initial + kCrLf;
    if (has(v.next))
        storage += QStringLiteral("\t\tnext             ") + v.next + kCrLf;
    if (has(v.minextents))
        storage += QStringLiteral("\t\tminextents   ") + v.minextents + kCrLf;
    if (has(v.maxextents))
        storage += QStringLiteral("\t\tmaxextents  ") + v.maxextents + kCrLf;
    if (has(v.pctincrease))
        storage += QStringLiteral("\t\tpctincrease ") + v.pctincrease + kCrLf;
    if (!storage.isEmpty())
        clause += kCrLf + QStringLiteral("\tstorage     ") + kCrLf + QStringLiteral("\t(") + kCrLf +
                  storage + QStringLiteral("\t)") + kCrLf;
    return clause;
}

// An empty result covers several cases: an unusable table, a DBMS without a storage clause, a
// failed query, no row found, or no value set. The caller cannot tell them apart from the text.
QString KQCreateSqlScriptAddTableInfo(const KQTableInfo* table, KQTableStorageInfo* values)
{
    if (!Usable(table) || !values || !KQRulesOf(DbTypeOf(table)).HasStorageClause())
        return {};
    try {
        QStringList params;
        const QString sql = KQStorageInfoQuery(table->m_connection->m_owner, table->m_name, &params);
        odbc::Statement st(*table->m_connection->Database());
        if (!st.ok() || !odbc::Succeeded(KQDdlExecWithParams(st, sql, params)))
            return {};
        if (!odbc::Succeeded(st.fetch()))
            return {};
        // Listed in the order of the SELECT in KQStorageInfoQuery; the loop pairs entry i with
        // result column i + 1, as ODBC counts columns from 1.
        QString* targets[] = {&values->tablespace, &values->pctfree,     &values->pctused,
                              &values->initrans,   &values->maxtrans,    &values->initial,
                              &values->next,       &values->minextents,  &values->maxextents,
                              &values->pctincrease};
        for (int i = 0; i < 10; ++i) {
            std::optional<QString> text;
            // A database NULL succeeds with no text and is stored as empty, which
            // KQBuildStorageClause skips. A failed read ends the call, though values already holds
            // the fields read before it.
            if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i + 1), &text)))
                return {};
            *targets[i] = text ? *text : QString();
        }
    } catch (...) {
        // An exception is traced and turned into an empty clause, so it does not reach the caller.
        KQTrace("~~~~~~Error into KQCreateSqlScriptAddTableInfo \n");
        return {};
    }
    return KQBuildStorageClause(*values);
}

// ---- Text builders from catalog items -------------------------------------------------------

QString KQBuildPrimaryKeyScript(const KQDdlNames& names, const KQPrimaryKeyArray& rows,
                                QString* pkName)
{
    // Sorting works on pointers because the array is const and owns its items; the pointers are
    // good only while rows lives.
    std::vector<const KQPrimaryKeyItem*> ordered;
    for (const auto& row : rows)
        ordered.push_back(row.get());
    if (ordered.empty())
        return {};
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const KQPrimaryKeyItem* a, const KQPrimaryKeyItem* b) {
                         // The sequence is text and is compared as a number, so 10 comes after 2.
                         // Text that is not a number counts as 0 and sorts first.
                         return a->m_keySeq.toInt() < b->m_keySeq.toInt();
                     });
    QStringList columns;
    QString keyName;
    for (const KQPrimaryKeyItem* row : ordered) {
        columns << names.Quote(row->m_columnName);
        if (keyName.isEmpty())
            keyName = row->m_pkName;
    }
    // A name the caller has already set is kept; only an empty one is filled in.
    if (pkName && pkName->isEmpty())
        *pkName = keyName;
    const QString list = QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                         QStringLiteral(")") + QStringLiteral(";");
    // The unnamed form is used when the catalog gave no name or the DBMS does not take a name for
    // a primary key.
    if (keyName.isEmpty() || !KQRulesOf(names.dbType).NamesPrimaryKey())
        return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD PRIMARY KEY") +
               list;
    return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD CONSTRAINT ") +
           kCrLf + QStringLiteral("\t") + names.Quote(keyName) + QStringLiteral(" PRIMARY KEY") +
           list;
}

// Writes one statement for each index in first-seen order, each with its columns in the order of
// rows. Rows without an index name are left out, and so is the index named in skip.
QString KQBuildIndexScript(const KQDdlNames& names, const KQIndexArray& rows, const QString& skip,
                           const KQIndexPartDetails* details)
{
    QString script;
    const auto groups =
        GroupByName<KQIndexItem>(rows, [](const KQIndexItem& r) { return r.m_indexName; });
    for (const auto& [name, group] : groups) {
        if (name.isEmpty() || (!skip.isEmpty() && name == skip))
            continue;
        script += CreateIndexStatement(names, name, group, details);
    }
    return script;
}

// Writes one ALTER TABLE for each constraint name. Rows of one name are the column pairs of one
// key, and the referenced table and the rules are taken from its first row.
QString KQBuildForeignKeyScript(const KQDdlNames& names, const KQForeignKeyArray& rows,
                                const KQComparisonOptions& options, const std::vector<int>* keySeqs)
{
    QString script;
    auto groups =
        GroupByName<KQForeignKeyItem>(rows, [](const KQForeignKeyItem& r) { return r.m_fkName; });
    // The sequence numbers run parallel to rows, so they are used only when the counts agree;
    // otherwise the pairs stay in row order.
    if (keySeqs && keySeqs->size() == static_cast<size_t>(rows.GetSize())) {
        // Looked up by item address, which works because the groups hold pointers to the very
        // items in rows.
        std::map<const KQForeignKeyItem*, int> seqOf;
        for (int i = 0; i < rows.GetSize(); ++i)
            seqOf[rows.GetAt(i)] = (*keySeqs)[static_cast<size_t>(i)];
        // Whole rows are sorted, so each column stays with its partner. Pairs b to y with sequence
        // 2 and a to x with sequence 1 give ( a, b ) REFERENCES ( x, y ), each name quoted.
        for (auto& [name, group] : groups)
            std::stable_sort(group.begin(), group.end(),
                             [&](const KQForeignKeyItem* a, const KQForeignKeyItem* b) {
                                 return seqOf[a] < seqOf[b];
                             });
    }
    for (const auto& [name, group] : groups) {
        const KQForeignKeyItem* first = group.front();
        QStringList fkColumns;
        QStringList pkColumns;
        for (const KQForeignKeyItem* row : group) {
            fkColumns << names.Quote(row->m_fkColumn);
            pkColumns << names.Quote(row->m_pkColumn);
        }
        // All places are filled in one call, and later parts are appended rather than filled into
        // this text, so a percent mark and digit within a name stay as they are.
        QString statement = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 FOREIGN KEY ")
                                .arg(names.table, names.Quote(name), kCrLf);
        statement += QStringLiteral(" ( %1 )%2 REFERENCES %3 ( %4 )")
                         .arg(fkColumns.join(QStringLiteral(", ")), kCrLf,
                              ReferencedTable(names, *first), pkColumns.join(QStringLiteral(", ")));
        if (WritesUpdateRule(options, first->m_updateRule))
            statement += QStringLiteral("%1 ON UPDATE %2 ").arg(kCrLf, first->m_updateRule);
        if (WritesDeleteRule(options, first->m_deleteRule))
            statement += QStringLiteral("%1 ON DELETE %2 ").arg(kCrLf, first->m_deleteRule);
        script += statement + QStringLiteral(";") + kCrLf;
    }
    return script;
}

// Left wholly to the DBMS rules, since the syntax differs: some name the table in DROP INDEX and
// others do not.
QString KQBuildDropIndexSql(const KQDdlNames& names, const QString& indexName,
                            const QString& indexOwner)
{
    return KQRulesOf(names.dbType).DropIndexSql(names, indexName, indexOwner);
}

// The parts are joined as they stand, without quoting, because they can be expressions rather than
// column names. Any quoting a part needs must already be in it.
QString KQBuildExpressionIndexSql(const KQDdlNames& names, const KQExpressionIndex& index)
{
    QString sql = QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                  QStringLiteral("INDEX ") + names.Quote(index.name) + QStringLiteral(" ON ") +
                  names.table + QStringLiteral(" (") + index.parts.join(QStringLiteral(", ")) +
                  QStringLiteral(")");
    // A predicate makes a partial index, covering only the rows that meet the condition.
    if (!index.predicate.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.predicate;
    return sql + QStringLiteral(";") + kCrLf;
}

QString KQBuildDropConstraintSql(const KQDdlNames& names, const QString& name)
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2;").arg(names.table, names.Quote(name));
}

// Writes the one index called name, where KQBuildIndexScript writes them all. The name has to
// match exactly, including case.
QString KQBuildCreateIndexSql(const KQDdlNames& names, const KQIndexArray& rows,
                              const QString& name, const KQIndexPartDetails* details)
{
    std::vector<const KQIndexItem*> group;
    for (const auto& row : rows)
        if (row->m_indexName == name)
            group.push_back(row.get());
    // CreateIndexStatement reads the first row of the group, so an empty group must not get past
    // this point.
    if (group.empty() || name.isEmpty())
        return {};
    QString sql = CreateIndexStatement(names, name, group, details);
    // The change covers the whole statement, quoted names included, not just the keywords.
    if (names.upperCase)
        sql = sql.toUpper();
    return sql;
}

// Columns are written in the order of rows, without the sort by key sequence that
// KQBuildPrimaryKeyScript does, so the caller has to pass them in key order. An empty name selects
// the rows that have no key name and gives the unnamed form.
QString KQBuildAddPrimaryKeySql(const KQDdlNames& names, const KQPrimaryKeyArray& rows,
                                const QString& name)
{
    QStringList columns;
    for (const auto& row : rows)
        if (row->m_pkName == name)
            columns << names.Quote(row->m_columnName);
    if (columns.isEmpty())
        return {};
    const QString list = QStringLiteral(" PRIMARY KEY") + QStringLiteral(" (") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(")") +
                         QStringLiteral(";");
    if (name.isEmpty() || !KQRulesOf(names.dbType).NamesPrimaryKey())
        return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD") + list;
    return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD CONSTRAINT ") +
           names.Quote(name) + list;
}

// Collects the rows of one key into two column lists and returns a single statement without a line
// break at the end. Table names and rules come from the first row that has them, so a blank in an
// earlier row does not hide a later value.
QString KQBuildAddForeignKeySql(const KQDdlNames& names, const KQForeignKeyArray& rows,
                                const QString& name, const KQComparisonOptions& options)
{
    QStringList pkColumns;
    QStringList fkColumns;
    const KQForeignKeyItem* first = nullptr;
    QString pkTable;
    QString fkTable;
    QString updateRule;
    QString deleteRule;
    for (const auto& row : rows) {
        if (row->m_fkName != name)
            continue;
        if (!row->m_pkColumn.isEmpty())
            pkColumns << names.Quote(row->m_pkColumn);
        if (!row->m_fkColumn.isEmpty())
            fkColumns << names.Quote(row->m_fkColumn);
        if (!first)
            first = row.get();
        if (pkTable.isEmpty())
            pkTable = row->m_pkTable;
        if (fkTable.isEmpty())
            fkTable = row->m_fkTable;
        if (updateRule.isEmpty())
            updateRule = row->m_updateRule;
        if (deleteRule.isEmpty())
            deleteRule = row->m_deleteRule;
    }
    // Passing this test also means first is set, because pkTable is filled only from a matching
    // row. fkTable is just checked here; the altered table is named by names.table.
    if (pkTable.isEmpty() || fkTable.isEmpty() || pkColumns.isEmpty() || fkColumns.isEmpty())
        return {};
    QString sql = QStringLiteral("ALTER TABLE ") + names.table +
                  QStringLiteral(" ADD CONSTRAINT ") + names.Quote(name) +
                  QStringLiteral(" FOREIGN KEY") + QStringLiteral(" (") +
                  fkColumns.join(QStringLiteral(", ")) + QStringLiteral(") ") +
                  QStringLiteral(" REFERENCES ") + ReferencedTable(names, *first) +
                  QStringLiteral(" (") + pkColumns.join(QStringLiteral(", ")) + QStringLiteral(")");
    // PostgreSQL's own clauses (another DBMS's copy refuses a key that has them).
    const bool postgres = names.dbType == KQ_DB_POSTGRESQL;
    // PostgreSQL's grammar expects MATCH directly after the referenced columns and before the ON
    // clauses, so this order matters.
    if (postgres && !first->m_match.isEmpty())
        sql += QStringLiteral(" MATCH ") + first->m_match;
    if (WritesUpdateRule(options, updateRule))
        sql += QStringLiteral(" ON UPDATE ") + updateRule;
    if (WritesDeleteRule(options, deleteRule)) {
        sql += QStringLiteral(" ON DELETE ") + deleteRule;
        // The column list belongs to the delete action, as in ON DELETE SET NULL (a), so it is
        // written only when the rule itself is.
        if (postgres && !first->m_deleteColumns.isEmpty())
            sql += QStringLiteral(" (") + first->m_deleteColumns + QLatin1Char(')');
    }
    // Deferrability closes the constraint in PostgreSQL's syntax and therefore comes after the
    // actions.
    if (postgres && !first->m_deferrable.isEmpty())
        sql += QLatin1Char(' ') + first->m_deferrable;
    return sql + QStringLiteral(";");
}

// ---- Whole-table scripts from the catalog ---------------------------------------------------

// The columns as the DBMS declares them, in place of the sizes and defaults of the ODBC catalog.
bool kqddl::ApplyNativeColumns(const KQTableInfo* table, KQColumnArray* columns,
                               std::vector<KQNativeColumn>* native, QString* error,
                               bool attributes)
{
    QString text;
    // The caller must have checked the table and its connection. On failure the columns are left
    // unchanged.
    if (!KQReadNativeColumns(table->m_connection, table->m_name, native, &text)) {
        SetError(error, ReadError(table, QStringLiteral("columns")) +
                            (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
        return false;
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    for (int i = 0; i < columns->GetSize(); ++i) {
        KQColumnItem* item = columns->GetAt(i);
        KQOrigColumn* raw = columns->GetOrigAt(i);
        // Columns are matched by exact name, not by position. One that has no native counterpart
        // keeps what the ODBC catalog gave.
        const auto found = std::find_if(native->begin(), native->end(), [&](const KQNativeColumn& c) {
            return c.name == item->m_columnName;
        });
        if (found == native->end() || !raw)
            continue;
        item->m_dataType = found->type;
        // Attributes are left out when the caller asks for it, as KQApplyDeclaredColumns does for
        // a script written for another DBMS.
        if (attributes)
            item->m_dataType += found->attributes;
        // Added whether or not attributes are wanted. A type of int becomes "int AUTO_INCREMENT",
        // and the default and nullability follow it in the column line.
        if (found->autoIncrement)
            item->m_dataType += QStringLiteral(" AUTO_INCREMENT");
        raw->sqlType = SQL_UNKNOWN_TYPE; // written as declared, no sizes added
        // KQGetColumnDefinition tests for exactly "Y", so these two letters decide whether NOT
        // NULL is written.
        item->m_allowNulls = found->notNull ? QStringLiteral("N") : QStringLiteral("Y");
        // One pair of parentheses goes when the line is written.
        if (found->defaultText.isEmpty())
            item->m_defaultValue.clear();
        else
            item->m_defaultValue = rules.ItemDefault(found->defaultText);
    }
    return true;
}

// Returns 1 when the columns are ready to be written, also when the DBMS has no native reader and
// they stay as they are. Returns 0 for missing input or a failed read; only the failed read leaves
// an error text.
int KQApplyDeclaredColumns(const KQTableInfo* table, KQColumnArray* columns, QString* error,
                           const KQTableInfo* writtenFor)
{
    SetError(error, QString());
    if (!Usable(table) || !columns)
        return 0;
    if (!KQHasNativeColumns(DbTypeOf(table)))
        return 1;
    std::vector<KQNativeColumn> native;
    // No writtenFor means the script is for the table's own DBMS, so the attributes are kept.
    const bool sameDbms = !writtenFor || DbTypeOf(writtenFor) == DbTypeOf(table);
    return ApplyNativeColumns(table, columns, &native, error, sameDbms) ? 1 : 0;
}

namespace kqddl {

// The primary key's columns in key order: SQLite's declared order, else the catalog's.
bool PrimaryKeyColumns(const KQTableInfo* table, const std::vector<KQNativeColumn>& native,
                       QStringList* columns, QString* name, QString* error)
{
    // Cleared before either source is read, so a table without a primary key gives success with an
    // empty list rather than old names.
    columns->clear();
    // With no native columns at hand the catalog is asked, even for a DBMS whose rules prefer the
    // native order.
    if (KQRulesOf(DbTypeOf(table)).KeyOrderFromNativeColumns() && !native.empty()) {
        std::vector<const KQNativeColumn*> key;
        // Positions count from 1 within the key; zero marks a column outside it. The declared
        // order can differ from the column order: positions 2 for a and 1 for b give b, a.
        for (const KQNativeColumn& c : native)
            if (c.primaryKeyPosition > 0)
                key.push_back(&c);
        std::stable_sort(key.begin(), key.end(), [](const KQNativeColumn* a, const KQNativeColumn* b) {
            return a->primaryKeyPosition < b->primaryKeyPosition;
        });
        for (const KQNativeColumn* c : key)
            *columns << c->name;
        // This path leaves name as the caller passed it, since the native columns are used only
        // for the order.
        return true;
    }
    KQPrimaryKeyArray rows;
    // A failed read is reported as an error, so that it is not mistaken for a table without a key.
    if (!KQGetPrimaryKeyProperties(table->m_connection, table->m_name, &rows)) {
        SetError(error, ReadError(table, QStringLiteral("primary key")));
        return false;
    }
    std::vector<const KQPrimaryKeyItem*> ordered;
    for (const auto& row : rows)
        ordered.push_back(row.get());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const KQPrimaryKeyItem* a, const KQPrimaryKeyItem* b) {
                         return a->m_keySeq.toInt() < b->m_keySeq.toInt();
                     });
    for (const KQPrimaryKeyItem* row : ordered) {
        *columns << row->m_columnName;
        // Only an empty name is filled, so the caller's own name wins, and otherwise the first row
        // that has one.
        if (name && name->isEmpty())
            *name = row->m_pkName;
    }
    return true;
}

// Names are quoted one by one with the given delimiters and no owner, and an empty list gives an
// empty text without delimiters.
QString QuotedList(const QStringList& names, const QString& s, const QString& e)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << KQQualifyName(QString(), n, 1, s, e);
    return quoted.join(QStringLiteral(", "));
}

} // namespace kqddl
