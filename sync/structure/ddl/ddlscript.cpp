#include "sync/structure/ddl/ddlscript.h"

#include "sync/structure/ddl/ddlcatalog.h"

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

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool IsVirtualKind(std::int32_t kind)
{
    return kind >= KQ_OBJ_VIRTUALTABLES && kind <= KQ_OBJ_VIRTUALFIELD;
}

int DbTypeOf(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

bool Usable(const KQTableInfo* table)
{
    return table && table->m_connection && table->m_connection->IsOpen() &&
           !table->m_name.isEmpty();
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The reason a catalog read failed: the catalog readers keep the driver's text to themselves, so
// it is asked again of the DBMS's own catalog where there is one, else of the connection.
QString ReadError(const KQTableInfo* table, const QString& what)
{
    QString text = QStringLiteral("The %1 of table '%2' could not be read.").arg(what, table->m_name);
    QString driver;
    std::vector<KQNativeColumn> probe;
    if (KQHasNativeColumns(DbTypeOf(table)))
        KQReadNativeColumns(table->m_connection, table->m_name, &probe, &driver);
    if (driver.trimmed().isEmpty())
        driver = KQGetOdbcErrorText(nullptr, table->m_connection);
    driver = driver.trimmed();
    if (!driver.isEmpty() && driver != QLatin1String("[]"))
        text += QLatin1Char(' ') + driver;
    return text;
}

QString Sized(const QString& size)
{
    return QStringLiteral("( ") + size + QStringLiteral(" )");
}

// The table is still there and its catalog can be read: the columns' catalog names it.
bool CheckTableExists(const KQTableInfo* table, QString* error)
{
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

// The items grouped by a key in first-seen order.
template <typename T, typename KeyOf>
std::vector<std::pair<QString, std::vector<const T*>>> GroupByName(const KQItemArray<T>& rows,
                                                                  KeyOf keyOf)
{
    std::vector<std::pair<QString, std::vector<const T*>>> groups;
    std::map<QString, size_t> at;
    for (const auto& row : rows) {
        const QString key = keyOf(*row);
        auto found = at.find(key);
        if (found == at.end()) {
            at.emplace(key, groups.size());
            groups.push_back({key, {row.get()}});
        } else {
            groups[found->second].second.push_back(row.get());
        }
    }
    return groups;
}

QString IndexColumn(const KQDdlNames& names, const KQIndexItem& row,
                    const KQIndexPartDetails* details)
{
    QString text = names.Quote(row.m_columnName);
    bool descending = row.m_sortType.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    if (details) {
        const auto found = details->find({row.m_indexName, row.m_columnName});
        if (found != details->end()) {
            if (!found->second.prefixLength.isEmpty())
                text += QLatin1Char('(') + found->second.prefixLength + QLatin1Char(')');
            descending = descending || found->second.descending;
        }
    }
    if (descending)
        text += QStringLiteral(" DESC");
    return text;
}

QString CreateIndexStatement(const KQDdlNames& names, const QString& name,
                             const std::vector<const KQIndexItem*>& rows,
                             const KQIndexPartDetails* details = nullptr)
{
    // An INCLUDE column is carried, never a key part: as a key part it would change which rows
    // are duplicates.
    QStringList columns;
    KQIndexDefinition included;
    for (const KQIndexItem* row : rows) {
        if (row->m_included)
            included.included << row->m_columnName;
        else
            columns << IndexColumn(names, *row, details);
    }
    const bool unique =
        rows.front()->m_unique.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + names.Quote(name) + QStringLiteral(" ON ") + names.table +
           QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(")") +
           KQIndexIncludeClause(names, included) + QStringLiteral(";") + kCrLf;
}

bool WritesUpdateRule(const KQComparisonOptions& options, const QString& rule)
{
    return options.ForeignKeyFlags.nUpdateRule && !rule.isEmpty() &&
           rule.compare(QLatin1String("set null"), Qt::CaseInsensitive) != 0;
}

bool WritesDeleteRule(const KQComparisonOptions& options, const QString& rule)
{
    return options.ForeignKeyFlags.nDeleteRule && !rule.isEmpty();
}

// The table a foreign key refers to, as written for the names' table: in the names' own schema
// where the key refers to a table of its own table's schema (or names none), else in the schema
// it names.
QString ReferencedTable(const KQDdlNames& names, const KQForeignKeyItem& row)
{
    const QString owner =
        row.m_pkSchema.isEmpty() || row.m_pkSchema == row.m_fkSchema ? names.owner : row.m_pkSchema;
    return KQQualifyName(owner, row.m_pkTable, 1, names.start, names.end);
}

// The text of one cell of a list row; empty outside the list.
QString Cell(const KQGridData* list, int row, int column)
{
    if (!list || row < 0 || row >= list->store.GetRowCount())
        return {};
    const KQRow* r = list->store.GetRow(row);
    return r && column < r->GetCellCount() ? r->GetCell(column) : QString();
}

} // namespace

namespace {

thread_local bool tForCurrentDatabase = false;

// Whether a script of the table without a target names it without its database.
bool UnqualifiedFor(const KQConnection& connection, const KQTableInfo* target)
{
    return tForCurrentDatabase && !target && connection.m_dbType == KQ_DB_MYSQL;
}

} // namespace

KQDdlForCurrentDatabase::KQDdlForCurrentDatabase() : m_previous(tForCurrentDatabase)
{
    tForCurrentDatabase = true;
}

KQDdlForCurrentDatabase::~KQDdlForCurrentDatabase()
{
    tForCurrentDatabase = m_previous;
}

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
    const QString name = !newName.isEmpty() ? newName : (table ? table->m_name : QString());
    names.table = UnqualifiedFor(*connection, target)
                      ? KQQualifyName(QString(), name, 1, names.start, names.end)
                      : KQGetQualifiedName(connection, name, 1);
    return names;
}

// ---- Column texts ---------------------------------------------------------------------------

QString KQGetColumnTypeText(const KQColumnItem* column, const KQOrigColumn* raw,
                            const KQTableInfo* table)
{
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
        if (type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) != 0)
            text += Sized(column->m_length);
        break;
    case SQL_VARCHAR:
    case SQL_CHAR:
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
        if (money || type == QLatin1String("float") || rules.KeepsDecimalsBare())
            break;
        if (type == QLatin1String("N") || type == QLatin1String("F") ||
            type == QLatin1String("Y") || type == QLatin1String("I")) {
            const int digits = raw->decimalDigits;
            const int size = digits != 0 ? raw->columnSize - digits : raw->columnSize - 1;
            text += Sized(QStringLiteral("%1, %2").arg(size).arg(digits));
            break;
        }
        // The size is the column size, the digits the decimal digits (the item's scale).
        if (raw->columnSize <= 0 || type.compare(QLatin1String("REAL"), Qt::CaseInsensitive) == 0 ||
            rules.KeepsDecimalsBareAfterLetters())
            break;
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

QString KQGetColumnDefinition(const KQColumnItem* column, const KQOrigColumn* raw,
                              const KQTableInfo* source, const QString& startDelim,
                              const QString& endDelim, const KQTableInfo* target)
{
    if (!column || !raw || !source || !source->m_connection)
        return {};
    const QString s = startDelim.isEmpty() ? source->m_connection->m_startDelimiter : startDelim;
    const QString e = endDelim.isEmpty() ? source->m_connection->m_endDelimiter : endDelim;
    QString line = QStringLiteral(" ") + KQQualifyName(QString(), column->m_columnName, 1, s, e) +
                   QStringLiteral("\t\t") + KQGetColumnTypeText(column, raw, source);
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(source));
    if (rules.ColumnTakesNoDefault(column->m_dataType, raw->sqlType))
        return line;
    if (!column->m_defaultValue.isEmpty())
        line += QStringLiteral(" DEFAULT ") + KQStripDefaultParens(column->m_defaultValue) +
                QStringLiteral(" ");
    if (target && KQRulesOf(DbTypeOf(target)).ColumnsAllNullable())
        line += QStringLiteral(" NULL");
    else if (column->m_allowNulls != QLatin1String("Y"))
        line += QStringLiteral(" NOT NULL");
    else if (rules.WritesNullKeyword())
        line += QStringLiteral(" NULL");
    return line;
}

QString KQGetTargetTableName(const QString& name, const KQTableInfo* source,
                             const KQTableInfo* target)
{
    if (!source || !target || !source->m_connection || !target->m_connection)
        return name;
    const KQConnection* t = target->m_connection;
    return KQRulesOf(t->m_dbType).TargetTableName(*t, name);
}

QString KQBuildCreateTableText(const KQTableInfo* table, const QString& tableText,
                               const KQColumnArray& columns, const QString& startDelim,
                               const QString& endDelim, const KQTableInfo* target,
                               const QStringList& constraints,
                               const QMap<QString, QString>& lineEnds)
{
    if (!table)
        return {};
    const bool all = IsVirtualKind(table->GetKind()) || table->GetFieldCount() == 0;
    QStringList lines;
    const int count = std::min(columns.GetSize(), columns.GetOrigCount());
    for (int i = 0; i < count; ++i) {
        const KQColumnItem* column = columns.GetAt(i);
        if (!all && !table->GetFieldEnabled(column->m_columnName))
            continue;
        const QString line = KQGetColumnDefinition(column, columns.GetOrigAt(i), table, startDelim,
                                                   endDelim, target);
        if (!line.isEmpty())
            lines << line + lineEnds.value(column->m_columnName);
    }
    lines << constraints;
    return QStringLiteral("CREATE TABLE ") + tableText + kCrLf + QStringLiteral("(") + kCrLf +
           lines.join(QStringLiteral(",") + kCrLf) + kCrLf + QStringLiteral(")");
}

// ---- Oracle storage clause ------------------------------------------------------------------

QString KQStorageInfoQuery(const QString& owner, const QString& table, QStringList* params)
{
    const QString head = QStringLiteral(
        "SELECT  TABLESPACE_NAME, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
        "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE\t");
    if (params)
        params->clear();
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
        QString* targets[] = {&values->tablespace, &values->pctfree,     &values->pctused,
                              &values->initrans,   &values->maxtrans,    &values->initial,
                              &values->next,       &values->minextents,  &values->maxextents,
                              &values->pctincrease};
        for (int i = 0; i < 10; ++i) {
            std::optional<QString> text;
            if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i + 1), &text)))
                return {};
            *targets[i] = text ? *text : QString();
        }
    } catch (...) {
        KQTrace("~~~~~~Error into KQCreateSqlScriptAddTableInfo \n");
        return {};
    }
    return KQBuildStorageClause(*values);
}

// ---- Text builders from catalog items -------------------------------------------------------

QString KQBuildPrimaryKeyScript(const KQDdlNames& names, const KQPrimaryKeyArray& rows,
                                QString* pkName)
{
    std::vector<const KQPrimaryKeyItem*> ordered;
    for (const auto& row : rows)
        ordered.push_back(row.get());
    if (ordered.empty())
        return {};
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const KQPrimaryKeyItem* a, const KQPrimaryKeyItem* b) {
                         return a->m_keySeq.toInt() < b->m_keySeq.toInt();
                     });
    QStringList columns;
    QString keyName;
    for (const KQPrimaryKeyItem* row : ordered) {
        columns << names.Quote(row->m_columnName);
        if (keyName.isEmpty())
            keyName = row->m_pkName;
    }
    if (pkName && pkName->isEmpty())
        *pkName = keyName;
    const QString list = QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                         QStringLiteral(")") + QStringLiteral(";");
    if (keyName.isEmpty() || !KQRulesOf(names.dbType).NamesPrimaryKey())
        return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD PRIMARY KEY") +
               list;
    return QStringLiteral("ALTER TABLE ") + names.table + QStringLiteral(" ADD CONSTRAINT ") +
           kCrLf + QStringLiteral("\t") + names.Quote(keyName) + QStringLiteral(" PRIMARY KEY") +
           list;
}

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

QString KQBuildForeignKeyScript(const KQDdlNames& names, const KQForeignKeyArray& rows,
                                const KQComparisonOptions& options, const std::vector<int>* keySeqs)
{
    QString script;
    auto groups =
        GroupByName<KQForeignKeyItem>(rows, [](const KQForeignKeyItem& r) { return r.m_fkName; });
    if (keySeqs && keySeqs->size() == static_cast<size_t>(rows.GetSize())) {
        std::map<const KQForeignKeyItem*, int> seqOf;
        for (int i = 0; i < rows.GetSize(); ++i)
            seqOf[rows.GetAt(i)] = (*keySeqs)[static_cast<size_t>(i)];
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

QString KQBuildDropIndexSql(const KQDdlNames& names, const QString& indexName,
                            const QString& indexOwner)
{
    return KQRulesOf(names.dbType).DropIndexSql(names, indexName, indexOwner);
}

QString KQBuildExpressionIndexSql(const KQDdlNames& names, const KQExpressionIndex& index)
{
    QString sql = QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                  QStringLiteral("INDEX ") + names.Quote(index.name) + QStringLiteral(" ON ") +
                  names.table + QStringLiteral(" (") + index.parts.join(QStringLiteral(", ")) +
                  QStringLiteral(")");
    if (!index.predicate.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.predicate;
    return sql + QStringLiteral(";") + kCrLf;
}

QString KQBuildDropConstraintSql(const KQDdlNames& names, const QString& name)
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2;").arg(names.table, names.Quote(name));
}

QString KQBuildCreateIndexSql(const KQDdlNames& names, const KQIndexArray& rows,
                              const QString& name, const KQIndexPartDetails* details)
{
    std::vector<const KQIndexItem*> group;
    for (const auto& row : rows)
        if (row->m_indexName == name)
            group.push_back(row.get());
    if (group.empty() || name.isEmpty())
        return {};
    QString sql = CreateIndexStatement(names, name, group, details);
    if (names.upperCase)
        sql = sql.toUpper();
    return sql;
}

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
    if (postgres && !first->m_match.isEmpty())
        sql += QStringLiteral(" MATCH ") + first->m_match;
    if (WritesUpdateRule(options, updateRule))
        sql += QStringLiteral(" ON UPDATE ") + updateRule;
    if (WritesDeleteRule(options, deleteRule)) {
        sql += QStringLiteral(" ON DELETE ") + deleteRule;
        if (postgres && !first->m_deleteColumns.isEmpty())
            sql += QStringLiteral(" (") + first->m_deleteColumns + QLatin1Char(')');
    }
    if (postgres && !first->m_deferrable.isEmpty())
        sql += QLatin1Char(' ') + first->m_deferrable;
    return sql + QStringLiteral(";");
}

// ---- Whole-table scripts from the catalog ---------------------------------------------------

// The columns as the DBMS declares them, in place of the sizes and defaults of the ODBC catalog.
static bool ApplyNativeColumns(const KQTableInfo* table, KQColumnArray* columns,
                               std::vector<KQNativeColumn>* native, QString* error,
                               bool attributes = true)
{
    QString text;
    if (!KQReadNativeColumns(table->m_connection, table->m_name, native, &text)) {
        SetError(error, ReadError(table, QStringLiteral("columns")) +
                            (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
        return false;
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    for (int i = 0; i < columns->GetSize(); ++i) {
        KQColumnItem* item = columns->GetAt(i);
        KQOrigColumn* raw = columns->GetOrigAt(i);
        const auto found = std::find_if(native->begin(), native->end(), [&](const KQNativeColumn& c) {
            return c.name == item->m_columnName;
        });
        if (found == native->end() || !raw)
            continue;
        item->m_dataType = found->type;
        if (attributes)
            item->m_dataType += found->attributes;
        if (found->autoIncrement)
            item->m_dataType += QStringLiteral(" AUTO_INCREMENT");
        raw->sqlType = SQL_UNKNOWN_TYPE; // written as declared, no sizes added
        item->m_allowNulls = found->notNull ? QStringLiteral("N") : QStringLiteral("Y");
        // One pair of parentheses goes when the line is written.
        if (found->defaultText.isEmpty())
            item->m_defaultValue.clear();
        else
            item->m_defaultValue = rules.ItemDefault(found->defaultText);
    }
    return true;
}

int KQApplyDeclaredColumns(const KQTableInfo* table, KQColumnArray* columns, QString* error,
                           const KQTableInfo* writtenFor)
{
    SetError(error, QString());
    if (!Usable(table) || !columns)
        return 0;
    if (!KQHasNativeColumns(DbTypeOf(table)))
        return 1;
    std::vector<KQNativeColumn> native;
    const bool sameDbms = !writtenFor || DbTypeOf(writtenFor) == DbTypeOf(table);
    return ApplyNativeColumns(table, columns, &native, error, sameDbms) ? 1 : 0;
}

namespace {

// The primary key's columns in key order: SQLite's declared order, else the catalog's.
bool PrimaryKeyColumns(const KQTableInfo* table, const std::vector<KQNativeColumn>& native,
                       QStringList* columns, QString* name, QString* error)
{
    columns->clear();
    if (KQRulesOf(DbTypeOf(table)).KeyOrderFromNativeColumns() && !native.empty()) {
        std::vector<const KQNativeColumn*> key;
        for (const KQNativeColumn& c : native)
            if (c.primaryKeyPosition > 0)
                key.push_back(&c);
        std::stable_sort(key.begin(), key.end(), [](const KQNativeColumn* a, const KQNativeColumn* b) {
            return a->primaryKeyPosition < b->primaryKeyPosition;
        });
        for (const KQNativeColumn* c : key)
            *columns << c->name;
        return true;
    }
    KQPrimaryKeyArray rows;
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
        if (name && name->isEmpty())
            *name = row->m_pkName;
    }
    return true;
}

QString QuotedList(const QStringList& names, const QString& s, const QString& e)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << KQQualifyName(QString(), n, 1, s, e);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

namespace {

// The clause of the table's layout for its own DBMS (KQTableLayoutClause) and the statements
// that make its partitions, each named beside tableText (which ends in the quoted name).
bool LayoutOfTable(const KQTableInfo* table, const QString& tableText, const QString& name,
                   const QString& s, const QString& e, QString* clause, QStringList* partitions,
                   QString* error)
{
    KQConnection* connection = table->m_connection;
    KQTableLayout layout;
    QString text;
    if (!KQReadTableLayout(connection, table->m_name, &layout, &text)) {
        SetError(error, ReadError(table, QStringLiteral("layout")) + QLatin1Char(' ') + text);
        return false;
    }
    *clause = KQTableLayoutClause(connection->m_dbType, layout);
    if (connection->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    const QString bare = KQQualifyName(QString(), name, 1, s, e);
    const QString place =
        tableText.endsWith(bare) ? tableText.left(tableText.size() - bare.size()) : QString();
    *partitions = KQPartitionStatements(layout, tableText, [&](const QString& partition) {
        return place + KQQualifyName(QString(), KQNameForTableCopy(partition, table->m_name, name),
                                     1, s, e);
    });
    return true;
}

// The CREATE TABLE script of KQCreateSqlScriptTable; with keys, a SQLite table's for SQLite under
// keys->tableText with those keys in place of its own.
QString CreateTableScript(const KQTableInfo* table, const QString& startDelim,
                          const QString& endDelim, const QString& newName,
                          const KQTableInfo* target, int checkSetting, QString* error,
                          const KQSqliteTableKeys* keys)
{
    SetError(error, QString());
    if (!Usable(table))
        return {};
    if (keys && (DbTypeOf(table) != KQ_DB_SQLITE || target || IsVirtualKind(table->GetKind())))
        return {};
    KQConnection* connection = table->m_connection;
    const bool isVirtual = IsVirtualKind(table->GetKind());

    // The name: the bare name of a virtual table, the new name, or the qualified name with
    // the given delimiters.
    QString name;
    if (isVirtual) {
        name = table->m_name;
    } else if (!newName.isEmpty()) {
        name = newName;
    } else if (!startDelim.isEmpty() || !endDelim.isEmpty()) {
        const QString s = startDelim.isEmpty() ? connection->m_startDelimiter : startDelim;
        const QString e = endDelim.isEmpty() ? connection->m_endDelimiter : endDelim;
        name = KQQualifyName(KQGetQualifier(connection), table->m_name, 1, s, e);
    } else if (UnqualifiedFor(*connection, target)) {
        name = KQQualifyName(QString(), table->m_name, 1, connection->m_startDelimiter,
                             connection->m_endDelimiter);
    } else {
        name = KQGetQualifiedName(connection, table->m_name, 1);
    }

    KQColumnArray columns;
    if (!KQGetColumnProperties(connection, table->m_name, &columns) ||
        !KQGetOrigColumns(connection, table->m_name, &columns)) {
        SetError(error, ReadError(table, QStringLiteral("columns")));
        return {};
    }
    if (columns.GetSize() == 0 || columns.GetOrigCount() != columns.GetSize()) {
        SetError(error, QStringLiteral("Table '%1' was not found.").arg(table->m_name));
        return {};
    }

    QString tableText;
    if (keys) {
        tableText = keys->tableText;
    } else if (target) {
        tableText = KQGetTargetTableName(newName.isEmpty() ? table->m_name : newName, table, target);
    } else {
        tableText = KQRulesOf(connection->m_dbType).OwnTableName(*connection, table->m_name);
        if (tableText.isEmpty())
            tableText = name;
    }

    const int sourceDb = connection->m_dbType;
    const int runsOn = target && target->m_connection ? DbTypeOf(target) : sourceDb;
    std::vector<KQNativeColumn> native;
    if (KQHasNativeColumns(sourceDb) && runsOn == sourceDb && !isVirtual &&
        !ApplyNativeColumns(table, &columns, &native, error))
        return {};

    // The keys that the DBMS running the script needs at creation.
    const QString s = startDelim.isEmpty() ? connection->m_startDelimiter : startDelim;
    const QString e = endDelim.isEmpty() ? connection->m_endDelimiter : endDelim;
    const bool autoIncrement = std::any_of(native.begin(), native.end(),
                                           [](const KQNativeColumn& c) { return c.autoIncrement; });
    // A SQLite table written for SQLite: what its CREATE TABLE text declares beyond the
    // pragmas' facts goes into the column lines and the table's constraints.
    QMap<QString, QString> lineEnds;
    QStringList sqliteChecks;
    bool keyInLine = false;
    if (!isVirtual && sourceDb == KQ_DB_SQLITE && runsOn == KQ_DB_SQLITE) {
        KQSqliteDeclared declared;
        QString text;
        if (!KQReadSqliteDeclared(connection, table->m_name, &declared, &text)) {
            SetError(error, ReadError(table, QStringLiteral("columns")) + QLatin1Char(' ') + text);
            return {};
        }
        const bool all = table->GetFieldCount() == 0;
        QStringList written;
        for (int i = 0; i < columns.GetSize(); ++i) {
            const QString column = columns.GetAt(i)->m_columnName;
            if (!all && !table->GetFieldEnabled(column))
                continue;
            written << column.toLower();
            const auto found = declared.columns.find(column.toLower());
            if (found == declared.columns.end())
                continue;
            QString end;
            if (found->second.autoincrement) {
                // AUTOINCREMENT is a clause of the INTEGER PRIMARY KEY's own line.
                if (keys && keys->keyColumns != QStringList{column}) {
                    SetError(error, QStringLiteral("Column '%1' of table '%2' is AUTOINCREMENT, "
                                                   "which SQLite takes only on a primary key of "
                                                   "that column alone.")
                                        .arg(column, table->m_name));
                    return {};
                }
                end += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
                keyInLine = true;
            }
            if (!found->second.collation.isEmpty())
                end += QStringLiteral(" COLLATE ") + found->second.collation;
            for (const QString& check : found->second.checks)
                end += QLatin1Char(' ') + check;
            if (!end.isEmpty())
                lineEnds[column] = end;
        }
        for (const KQSqliteDeclared::TableCheck& check : declared.tableChecks)
            if (std::all_of(check.columns.begin(), check.columns.end(),
                            [&written](const QString& c) { return written.contains(c); }))
                sqliteChecks << QLatin1Char(' ') + check.text;
    }

    QStringList constraints;
    const KQDbmsRules& runsOnRules = KQRulesOf(runsOn);
    if (!isVirtual && !keyInLine && runsOnRules.KeyInCreateTable(autoIncrement)) {
        QStringList key;
        if (keys)
            key = keys->keyColumns;
        else if (!PrimaryKeyColumns(table, native, &key, nullptr, error))
            return {};
        if (!key.isEmpty())
            constraints << QStringLiteral(" PRIMARY KEY (") + QuotedList(key, s, e) +
                               QStringLiteral(")");
    }
    if (!isVirtual && runsOnRules.ForeignKeysInCreateTable()) {
        KQForeignKeyArray rows;
        if (!keys && !KQGetForeignKeyProperties(connection, table->m_name, &rows)) {
            SetError(error, ReadError(table, QStringLiteral("foreign keys")));
            return {};
        }
        auto groups = GroupByName<KQForeignKeyItem>(
            keys ? keys->foreignKeys : rows, [](const KQForeignKeyItem& r) { return r.m_fkName; });
        // SQLite numbers a table's foreign keys from the last written to the first, and the
        // catalog names them by that number: written last to first, each keeps its name.
        if (runsOn == KQ_DB_SQLITE)
            std::reverse(groups.begin(), groups.end());
        for (const auto& [fkName, group] : groups) {
            QStringList fkColumns;
            QStringList pkColumns;
            for (const KQForeignKeyItem* row : group) {
                fkColumns << row->m_fkColumn;
                pkColumns << row->m_pkColumn;
            }
            const KQForeignKeyItem* first = group.front();
            QString line = QStringLiteral(" CONSTRAINT ") +
                           KQQualifyName(QString(), fkName, 1, s, e) +
                           QStringLiteral(" FOREIGN KEY (") + QuotedList(fkColumns, s, e) +
                           QStringLiteral(") REFERENCES ") +
                           KQQualifyName(QString(), first->m_pkTable, 1, s, e) +
                           QStringLiteral(" (") + QuotedList(pkColumns, s, e) + QStringLiteral(")");
            if (!first->m_updateRule.isEmpty())
                line += QStringLiteral(" ON UPDATE ") + first->m_updateRule;
            if (!first->m_deleteRule.isEmpty())
                line += QStringLiteral(" ON DELETE ") + first->m_deleteRule;
            constraints << line;
        }
    }

    // The types of the database's own that the columns are written with, made or completed on
    // another database of the DBMS first (a PostgreSQL enum type).
    QStringList types;
    if (target && target->m_connection && target->m_connection != connection &&
        runsOn == sourceDb && !isVirtual) {
        for (int i = 0; i < columns.GetSize() && i < columns.GetOrigCount(); ++i) {
            QStringList more;
            if (!runsOnRules.ColumnTypeSql(
                    connection, target->m_connection,
                    KQGetColumnTypeText(columns.GetAt(i), columns.GetOrigAt(i), table), &more,
                    error))
                return {};
            for (const QString& statement : more)
                if (!types.contains(statement))
                    types << statement;
        }
    }
    // Written for whichever database of the DBMS the client is in: each such type is made
    // there where it is missing, and the script stops where that database's type differs.
    if (tForCurrentDatabase && !target && !isVirtual) {
        for (int i = 0; i < columns.GetSize() && i < columns.GetOrigCount(); ++i) {
            KQColumnItem* column = columns.GetAt(i);
            const QString typeText = KQGetColumnTypeText(column, columns.GetOrigAt(i), table);
            QString statement;
            QString columnType;
            QString columnDefault = column->m_defaultValue;
            if (!runsOnRules.OwnTypeScriptSql(connection, typeText, &statement, &columnType,
                                              &columnDefault, error))
                return {};
            if (!statement.isEmpty() && !types.contains(statement))
                types << statement;
            // The column names the type as the statement makes it.
            if (!columnType.isEmpty() && typeText == column->m_dataType) {
                column->m_dataType = columnType;
                column->m_defaultValue = columnDefault;
            }
        }
    }

    // The table's CHECK constraints where the script runs on the table's own DBMS (their texts
    // are its own), named for the new table as its other objects are; one of the column's own
    // line (MariaDB's, named as its column) stays in that line; those that name no column
    // (CHECK (1 = 1)) follow the others.
    if (!isVirtual && runsOn == sourceDb) {
        const KQDbmsRules& own = KQRulesOf(sourceDb);
        QStringList named;
        for (int i = 0; i <= columns.GetSize(); ++i) {
            const bool noColumn = i == columns.GetSize();
            std::vector<KQCheckConstraint> checks;
            QString text;
            const int read =
                noColumn ? own.ReadTableChecks(connection, table->m_name, &checks, &text)
                         : own.ReadColumnChecks(connection, table->m_name,
                                                columns.GetAt(i)->m_columnName, &checks, &text);
            if (read < 0)
                break;
            if (read == 0) {
                SetError(error, ReadError(table, QStringLiteral("CHECK constraints")) +
                                    QLatin1Char(' ') + text);
                return {};
            }
            for (const KQCheckConstraint& check : checks) {
                if (named.contains(check.name))
                    continue;
                named << check.name;
                if (check.inColumnLine) {
                    lineEnds[columns.GetAt(i)->m_columnName] += QLatin1Char(' ') + check.definition;
                    continue;
                }
                constraints << QStringLiteral(" CONSTRAINT ") +
                                   KQQualifyName(
                                       QString(),
                                       KQNameForTableCopy(check.name, table->m_name, newName), 1, s,
                                       e) +
                                   QLatin1Char(' ') + check.definition;
            }
        }
    }

    // The table's own defaults where the script runs on its DBMS.
    QString options;
    if (!isVirtual && runsOn == sourceDb) {
        QString text;
        if (!runsOnRules.TableOptionsSql(connection, table->m_name, &options, &text)) {
            SetError(error, ReadError(table, QStringLiteral("table options")) +
                                (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
            return {};
        }
    }

    // How the server lays the table out (partitions, SQLite's table options), where the script
    // runs on its own DBMS; a SQLite table made again with other keys takes the options its
    // rebuild gives it.
    QString layoutClause;
    QStringList partitions;
    if (!isVirtual && !keys && runsOn == sourceDb &&
        !LayoutOfTable(table, tableText, newName.isEmpty() ? table->m_name : newName, s, e,
                       &layoutClause, &partitions, error))
        return {};

    constraints << sqliteChecks;
    if (keys)
        constraints << keys->constraints;
    QString script = KQBuildCreateTableText(table, tableText, columns, startDelim, endDelim, target,
                                            constraints, lineEnds) +
                     options + layoutClause;
    for (const QString& partition : partitions)
        script += QStringLiteral(";") + kCrLf + partition;
    if (!types.isEmpty())
        script = types.join(QStringLiteral(";") + kCrLf) + QStringLiteral(";") + kCrLf + script;
    if (KQRulesOf(connection->m_dbType).HasStorageClause() && !isVirtual &&
        (checkSetting == 0 || KQGetSettingInt(QStringLiteral("ExportProperties"),
                                              QStringLiteral("Special TableInfo Enable"), 1, 1))) {
        KQTableStorageInfo values;
        const QString clause = KQCreateSqlScriptAddTableInfo(table, &values);
        if (!clause.isEmpty())
            script += kCrLf + clause;
    }
    // The columns' comments where the DBMS running the script keeps them apart from the line.
    const bool all = isVirtual || table->GetFieldCount() == 0;
    const KQConnection& runner =
        target && target->m_connection ? *target->m_connection : *connection;
    for (int i = 0; i < columns.GetSize(); ++i) {
        const KQColumnItem* column = columns.GetAt(i);
        if (column->m_comment.isEmpty() || (!all && !table->GetFieldEnabled(column->m_columnName)))
            continue;
        const QString comment = runsOnRules.ColumnCommentSql(
            tableText, KQQualifyName(QString(), column->m_columnName, 1, s, e), column->m_comment,
            KQDoublesBackslashes(runner));
        if (!comment.isEmpty())
            script += QStringLiteral(";") + kCrLf + comment;
    }
    return script + QStringLiteral(";");
}

} // namespace

QString KQCreateSqlScriptTable(const KQTableInfo* table, const QString& startDelim,
                               const QString& endDelim, const QString& newName,
                               const KQTableInfo* target, int checkSetting, QString* error)
{
    return CreateTableScript(table, startDelim, endDelim, newName, target, checkSetting, error,
                             nullptr);
}

QString KQCreateSqliteTableWithKeys(const KQTableInfo* table, const KQSqliteTableKeys& keys,
                                    QString* error)
{
    QString script =
        CreateTableScript(table, QString(), QString(), QString(), nullptr, 0, error, &keys);
    if (script.endsWith(QLatin1Char(';')))
        script.chop(1);
    return script;
}

QString KQNameForTableCopy(const QString& name, const QString& table, const QString& newName)
{
    if (newName.isEmpty() || newName == table || name.isEmpty())
        return name;
    const QRegularExpression whole(
        QStringLiteral("(?<![\\p{L}\\p{N}])%1(?![\\p{L}\\p{N}])").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = whole.match(name);
    if (m.hasMatch())
        return name.left(m.capturedStart()) + newName + name.mid(m.capturedEnd());
    return newName + QLatin1Char('_') + name;
}

namespace {

// Whether the scripts of the table's copy named newName rename its objects.
bool RenamesObjects(const KQTableInfo* table, const QString& newName, const QStringList* renamed)
{
    return renamed && !newName.isEmpty() && newName != table->m_name;
}

void NoteRenamed(QStringList* renamed, const QString& from, const QString& to)
{
    const QString entry = from + QStringLiteral(" as ") + to;
    if (from != to && !renamed->contains(entry))
        renamed->append(entry);
}

} // namespace

QString KQCreateSqlScriptPrimaryKey(const KQTableInfo* table, QString* pkName, QString* error,
                                    const KQTableInfo* target, const QString& newName,
                                    QStringList* renamed)
{
    SetError(error, QString());
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    const int runsOn = DbTypeOf(target ? target : table);
    if (!KQRulesOf(runsOn).AddsPrimaryKeyLater() ||
        !KQRulesOf(DbTypeOf(table)).ScriptsOwnPrimaryKey())
        return {};
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(table->m_connection, table->m_name, &rows)) {
        SetError(error, ReadError(table, QStringLiteral("primary key")));
        return {};
    }
    const KQDbmsRules& rules = KQRulesOf(runsOn);
    if (runsOn == DbTypeOf(table) && rules.KeyInCreateTable(true) && !rules.KeyInCreateTable(false)) {
        // An AUTO_INCREMENT column needs its key at creation: CREATE TABLE carries it.
        std::vector<KQNativeColumn> native;
        QString text;
        if (!KQReadNativeColumns(table->m_connection, table->m_name, &native, &text)) {
            SetError(error, ReadError(table, QStringLiteral("columns")) + QLatin1Char(' ') + text);
            return {};
        }
        if (rules.KeyInCreateTable(std::any_of(
                native.begin(), native.end(),
                [](const KQNativeColumn& c) { return c.autoIncrement; }))) {
            if (pkName && pkName->isEmpty() && rows.GetSize() > 0)
                *pkName = rows.GetAt(0)->m_pkName;
            return {};
        }
    }
    const QString ownName = rows.GetSize() > 0 ? rows.GetAt(0)->m_pkName : QString();
    const bool named = !ownName.isEmpty() && KQRulesOf(runsOn).NamesPrimaryKey() &&
                       DbTypeOf(table) != KQ_DB_MYSQL; // MySQL/MariaDB call every key PRIMARY
    if (named && RenamesObjects(table, newName, renamed)) {
        const QString copy = KQNameForTableCopy(ownName, table->m_name, newName);
        for (int i = 0; i < rows.GetSize(); ++i)
            rows.GetAt(i)->m_pkName = copy;
        NoteRenamed(renamed, ownName, copy);
    }
    const bool wanted = pkName && pkName->isEmpty();
    QString script = KQBuildPrimaryKeyScript(KQDdlNamesOf(table, target, newName), rows, pkName);
    if (wanted && !ownName.isEmpty())
        *pkName = ownName;
    return script;
}

QString KQCreateSqlScriptIndexes(const KQTableInfo* table, const QString& skipIndex, QString* error,
                                 const KQTableInfo* target, const QString& newName,
                                 QStringList* leftOut, QStringList* renamed)
{
    SetError(error, QString());
    if (leftOut)
        leftOut->clear();
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    KQIndexArray rows;
    QStringList conditional;
    if (!KQGetIndexProperties(table->m_connection, table->m_name, &rows, 0) ||
        !KQGetConditionalIndexNames(table->m_connection, table->m_name, &conditional)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")));
        return {};
    }
    // Indexes on expressions or with a predicate: the catalog does not describe them whole.
    for (int i = rows.GetSize() - 1; i >= 0; --i) {
        const QString name = rows.GetAt(i)->m_indexName;
        if (!conditional.contains(name))
            continue;
        if (leftOut && !leftOut->contains(name) && name != skipIndex)
            leftOut->prepend(name);
        rows.RemoveAt(i);
    }
    KQIndexPartDetails details;
    QString detailError;
    if (!KQReadIndexPartDetails(table->m_connection, table->m_name, &details, &detailError)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + detailError);
        return {};
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    if (rules.HasOwnIndexes()) {
        // The DBMS's own indexes of the primary key and UNIQUE constraints cannot be created
        // by name.
        QStringList key;
        std::vector<KQNativeColumn> native;
        QString text;
        if (!KQReadNativeColumns(table->m_connection, table->m_name, &native, &text) ||
            !PrimaryKeyColumns(table, native, &key, nullptr, error)) {
            SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + text);
            return {};
        }
        rules.ScriptOwnIndexes(table->m_name, key, &rows);
    }
    QString skip = skipIndex;
    const bool renaming = RenamesObjects(table, newName, renamed);
    if (renaming) {
        const auto copyName = [&](const QString& name) {
            return KQNameForTableCopy(name, table->m_name, newName);
        };
        for (int i = 0; i < rows.GetSize(); ++i) {
            KQIndexItem* row = rows.GetAt(i);
            const QString copy = copyName(row->m_indexName);
            if (row->m_indexName != skipIndex && !row->m_indexName.isEmpty())
                NoteRenamed(renamed, row->m_indexName, copy);
            row->m_indexName = copy;
        }
        KQIndexPartDetails copied;
        for (const auto& [key, detail] : details)
            copied[{copyName(key.first), key.second}] = detail;
        details = std::move(copied);
        skip = copyName(skipIndex);
    }
    const KQDdlNames names = KQDdlNamesOf(table, target, newName);
    QString script = KQBuildIndexScript(names, rows, skip, &details);
    // PostgreSQL prints the expressions and predicates of the indexes left out above.
    std::vector<KQExpressionIndex> expressions;
    if (!KQReadExpressionIndexes(table->m_connection, table->m_name, &expressions, &detailError)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + detailError);
        return {};
    }
    for (const KQExpressionIndex& index : expressions) {
        if (index.name == skipIndex ||
            (target && !KQRulesOf(DbTypeOf(target)).WritesExpressionIndexes()))
            continue;
        if (leftOut)
            leftOut->removeAll(index.name);
        if (!renaming) {
            script += KQBuildExpressionIndexSql(names, index);
            continue;
        }
        KQExpressionIndex copy = index;
        copy.name = KQNameForTableCopy(index.name, table->m_name, newName);
        NoteRenamed(renamed, index.name, copy.name);
        script += KQBuildExpressionIndexSql(names, copy);
    }
    return script;
}

namespace {

// The foreign keys of the table with each row's KEY_SEQ. Keys without a name (SQLite) get the
// names the catalog readers give them: a new key starts where KEY_SEQ is 1.
bool ReadForeignKeys(const KQTableInfo* table, KQForeignKeyArray* rows, std::vector<int>* keySeqs,
                     QString* error)
{
    KQConnection* connection = table->m_connection;
    if (!connection->HasFunction(SQL_API_SQLFOREIGNKEYS))
        return true; // a driver without foreign keys has none to read
    try {
        odbc::Statement st(*connection->Database());
        const QString owner = KQGetOwnerName(connection, table->m_name);
        SQLRETURN rc = st.ok() ? KQSelectForeignKeys(&st, connection, QString(), QString(),
                                                     QString(), connection->m_catalog, owner,
                                                     table->m_name)
                               : SQLRETURN(SQL_ERROR);
        const KQCatalogTarget target{table->m_name, owner, QString()};
        int unnamed = 0;
        QString unnamedName;
        while (odbc::Succeeded(rc)) {
            KQForeignKeyItem item;
            int keySeq = 0;
            rc = KQFetchForeignKeys(&st, connection, &item, &target, &keySeq);
            if (!odbc::Succeeded(rc))
                break;
            if (item.m_fkName.isEmpty()) {
                if (keySeq <= 1 || unnamedName.isEmpty())
                    unnamedName = QStringLiteral("%1_%2_fk%3")
                                      .arg(item.m_fkTable, item.m_pkTable)
                                      .arg(++unnamed);
                item.m_fkName = unnamedName;
            }
            rows->AddForeignKey(&item);
            keySeqs->push_back(keySeq);
        }
        if (rc != SQL_NO_DATA) {
            QString text = ReadError(table, QStringLiteral("foreign keys"));
            const QString driver = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            if (!text.contains(driver.trimmed()))
                text += QLatin1Char(' ') + driver.trimmed();
            SetError(error, text);
            return false;
        }
    } catch (const std::exception& e) {
        SetError(error, ReadError(table, QStringLiteral("foreign keys")) + QLatin1Char(' ') +
                            QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace

QString KQCreateSqlScriptForeignKey(const KQTableInfo* table, const KQComparisonOptions& options,
                                    QString* error, const KQTableInfo* target,
                                    const QString& newName, QStringList* renamed)
{
    SetError(error, QString());
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    if (!KQRulesOf(DbTypeOf(target ? target : table)).AddsForeignKeysLater())
        return {};
    KQForeignKeyArray rows;
    std::vector<int> keySeqs;
    if (!ReadForeignKeys(table, &rows, &keySeqs, error))
        return {};
    KQDdlNames names = KQDdlNamesOf(table, target, newName);
    if (target) {
        // The referenced tables are the target's, under its owner.
        for (const auto& row : rows)
            row->m_pkSchema = names.owner;
    } else if (UnqualifiedFor(*table->m_connection, target)) {
        // A referenced table of the same database is the one in the client's database.
        for (const auto& row : rows)
            if (row->m_pkSchema == names.owner)
                row->m_pkSchema.clear();
        names.owner.clear();
    }
    if (RenamesObjects(table, newName, renamed))
        for (int i = 0; i < rows.GetSize(); ++i) {
            KQForeignKeyItem* row = rows.GetAt(i);
            const QString copy = KQNameForTableCopy(row->m_fkName, table->m_name, newName);
            NoteRenamed(renamed, row->m_fkName, copy);
            row->m_fkName = copy;
        }
    return KQBuildForeignKeyScript(names, rows, options, &keySeqs);
}

// ---- Single statements from the twin lists --------------------------------------------------

QString KQCreateDropPrimaryKeySql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    return KQBuildDropConstraintSql(KQDdlNamesOf(target), Cell(targetList, row, 1));
}

QString KQCreateAddPrimaryKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(source->m_connection, source->m_name, &rows)) {
        SetError(error, ReadError(source, QStringLiteral("primary key")));
        return {};
    }
    return KQBuildAddPrimaryKeySql(KQDdlNamesOf(target), rows, Cell(sourceList, row, 1));
}

QString KQCreateDropIndexSql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    return KQBuildDropIndexSql(KQDdlNamesOf(target), Cell(targetList, row, 0),
                               Cell(targetList, row, 2));
}

QString KQCreateIndexSql(const KQTableInfo* source, const KQTableInfo* target,
                         const KQGridData* sourceList, const KQGridData* targetList, int row,
                         QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQIndexArray rows;
    KQIndexPartDetails details;
    std::vector<KQExpressionIndex> expressions;
    QString text;
    if (!KQGetIndexProperties(source->m_connection, source->m_name, &rows, 0) ||
        !KQReadIndexPartDetails(source->m_connection, source->m_name, &details, &text) ||
        !KQReadExpressionIndexes(source->m_connection, source->m_name, &expressions, &text)) {
        SetError(error, ReadError(source, QStringLiteral("indexes")) +
                            (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
        return {};
    }
    const QString name = Cell(sourceList, row, 0);
    const KQDdlNames names = KQDdlNamesOf(target);
    for (const KQExpressionIndex& index : expressions)
        if (index.name == name && KQRulesOf(names.dbType).WritesExpressionIndexes())
            return KQBuildExpressionIndexSql(names, index);
    return KQBuildCreateIndexSql(names, rows, name, &details);
}

QString KQCreateDropForeignKeySql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    return KQBuildDropConstraintSql(KQDdlNamesOf(target), Cell(targetList, row, 0));
}

QString KQCreateAddForeignKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, const KQComparisonOptions& options, QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQForeignKeyArray rows;
    if (!KQGetForeignKeyProperties(source->m_connection, source->m_name, &rows)) {
        SetError(error, ReadError(source, QStringLiteral("foreign keys")));
        return {};
    }
    return KQBuildAddForeignKeySql(KQDdlNamesOf(target), rows, Cell(sourceList, row, 0), options);
}
