// PostgreSQL's structure rules: columns read from pg_attribute (serial and identity columns told
// apart from plain defaults), indexes on expressions or with a predicate as pg_get_indexdef
// prints them, transactional DDL and ALTER COLUMN ... TYPE.

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/keyitems.h"

#include <algorithm>
#include <map>

namespace {

// Serial columns (a nextval default of a sequence the column owns) and identity columns are
// told apart from plain defaults here.
const char kColumns[] =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
    "CASE WHEN a.attnotnull THEN 1 ELSE 0 END, pg_get_expr(d.adbin, d.adrelid), "
    "CASE WHEN pg_get_serial_sequence(format('%I.%I', n.nspname, c.relname), a.attname) "
    "IS NOT NULL AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN 1 ELSE 0 END, "
    "CAST(a.attidentity AS varchar) "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE c.relname = ? AND n.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";

const char kExpressionIndexes[] =
    "SELECT i.relname, CASE WHEN x.indisunique THEN 1 ELSE 0 END, "
    "pg_get_expr(x.indpred, x.indrelid), pg_get_indexdef(x.indexrelid, k.n, true), "
    "CASE WHEN x.indoption[k.n - 1] & 1 = 1 THEN 1 ELSE 0 END "
    "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
    "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace ns ON ns.oid = t.relnamespace "
    "CROSS JOIN LATERAL generate_series(1, x.indnkeyatts) AS k(n) "
    "WHERE t.relname = ? AND ns.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
    "AND (x.indexprs IS NOT NULL OR x.indpred IS NOT NULL) ORDER BY i.relname, k.n";

// Each index of the table: whether it is the primary key's, its predicate, and whether a UNIQUE
// (or exclusion) constraint owns it.
const char kIndexes[] =
    "SELECT i.relname, CASE WHEN x.indisprimary THEN 1 ELSE 0 END, "
    "COALESCE(pg_get_expr(x.indpred, x.indrelid), ''), CASE WHEN EXISTS (SELECT 1 FROM "
    "pg_constraint c WHERE c.conindid = x.indexrelid AND c.conrelid = x.indrelid AND c.contype "
    "IN ('u', 'x')) THEN 1 ELSE 0 END "
    "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
    "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace ns ON ns.oid = t.relnamespace "
    "WHERE t.relname = ? AND ns.nspname = COALESCE(NULLIF(?, ''), current_schema())";

// The foreign keys of any table that need the index: how each is dropped and made again as the
// server prints it.
const char kDependents[] =
    "SELECT format('ALTER TABLE %I.%I DROP CONSTRAINT %I', n.nspname, r.relname, c.conname), "
    "format('ALTER TABLE %I.%I ADD CONSTRAINT %I %s', n.nspname, r.relname, c.conname, "
    "pg_get_constraintdef(c.oid)) "
    "FROM pg_constraint c JOIN pg_class r ON r.oid = c.conrelid "
    "JOIN pg_namespace n ON n.oid = r.relnamespace JOIN pg_class i ON i.oid = c.conindid "
    "JOIN pg_class t ON t.oid = c.confrelid JOIN pg_namespace tn ON tn.oid = t.relnamespace "
    "WHERE c.contype = 'f' AND t.relname = ? AND tn.nspname = COALESCE(NULLIF(?, ''), "
    "current_schema()) AND i.relname = ? ORDER BY c.conname";

QString SerialType(const QString& type)
{
    if (type == QLatin1String("smallint"))
        return QStringLiteral("smallserial");
    if (type == QLatin1String("bigint"))
        return QStringLiteral("bigserial");
    return QStringLiteral("serial");
}

// A type as ALTER COLUMN ... TYPE takes it: serial kinds become their integers and an identity
// clause stays where it is.
QString AlterType(QString type)
{
    const int generated = type.indexOf(QLatin1String(" GENERATED"), 0, Qt::CaseInsensitive);
    if (generated >= 0)
        type.truncate(generated);
    const QString lower = type.trimmed().toLower();
    if (lower == QLatin1String("serial"))
        return QStringLiteral("integer");
    if (lower == QLatin1String("bigserial"))
        return QStringLiteral("bigint");
    if (lower == QLatin1String("smallserial"))
        return QStringLiteral("smallint");
    return type.trimmed();
}

class PostgreSqlRules : public KQDbmsRules
{
public:
    PostgreSqlRules() : KQDbmsRules(KQ_DB_POSTGRESQL) {}

    QString Name() const override { return QStringLiteral("PostgreSQL"); }
    unsigned ColumnAttributes() const override
    {
        return KQ_ATTR_COLLATION | KQ_ATTR_COMMENT | KQ_ATTR_GENERATED | KQ_ATTR_IDENTITY |
               KQ_ATTR_MEMBERS | KQ_ATTR_TIME_PRECISION | KQ_ATTR_CHECKS;
    }
    bool ColumnNamesByCase() const override { return true; }
    QString OwnKeyName(const QString& table) const override
    {
        return table + QStringLiteral("_pkey");
    }

    int ReadDeclaredIndexes(KQConnection* connection, const QString& table, KQIndexArray* rows,
                            QString* error) const override
    {
        struct Index
        {
            bool primary = false;
            QString predicate;
            bool ofConstraint = false;
        };
        std::map<QString, Index> indexes;
        if (!kqdbms::ReadRows(
                connection, QString::fromLatin1(kIndexes), {table, KQGetQualifier(connection)}, 4,
                [&indexes](const std::vector<std::optional<QString>>& cells) {
                    Index& index = indexes[cells[0].value_or(QString())];
                    index.primary = cells[1].value_or(QString()).toInt() != 0;
                    index.predicate = cells[2].value_or(QString());
                    index.ofConstraint = cells[3].value_or(QString()).toInt() != 0;
                },
                error))
            return 0;
        for (int i = rows->GetSize() - 1; i >= 0; --i) {
            KQIndexItem* row = rows->GetAt(i);
            const auto found = indexes.find(row->m_indexName);
            if (found == indexes.end())
                continue;
            if (found->second.primary) {
                rows->RemoveAt(i);
                continue;
            }
            row->m_condition = found->second.predicate;
            row->m_ofConstraint = found->second.ofConstraint;
        }
        return 1;
    }
    int ReadIndexDependents(KQConnection* connection, const QString& table, const QString& index,
                            QStringList* drops, QStringList* adds, QString* error) const override
    {
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kDependents),
            {table, KQGetQualifier(connection), index}, 2,
            [drops, adds](const std::vector<std::optional<QString>>& cells) {
                *drops << cells[0].value_or(QString());
                *adds << cells[1].value_or(QString());
            },
            error);
    }
    // The index of a UNIQUE constraint goes with its constraint, and comes back as one.
    QStringList RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                               const KQIndexDefinition* to, QString* error) const override
    {
        QStringList statements;
        if (from && from->ofConstraint) {
            statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                              .arg(names.table, names.Quote(from->name));
            from = nullptr;
        }
        const bool constraint =
            to && to->ofConstraint && to->unique && to->condition.isEmpty() &&
            std::none_of(to->parts.begin(), to->parts.end(),
                         [](const KQIndexDefinition::Part& p) { return p.descending; });
        if (constraint) {
            QStringList columns;
            for (const KQIndexDefinition::Part& part : to->parts)
                columns << names.Quote(part.column);
            statements << KQDbmsRules::RemakeIndexSql(names, from, nullptr, error)
                       << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)%4")
                              .arg(names.table, names.Quote(to->name),
                                   columns.join(QStringLiteral(", ")),
                                   KQIndexIncludeClause(names, *to));
            return statements;
        }
        const QStringList rest = KQDbmsRules::RemakeIndexSql(names, from, to, error);
        if (to && rest.isEmpty())
            return {};
        return statements + rest;
    }

    bool HasNativeColumns() const override { return true; }
    int ReadNativeColumns(KQConnection* connection, const QString& table,
                          std::vector<KQNativeColumn>* out, QString* error) const override
    {
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kColumns), {table, KQGetQualifier(connection)}, 6,
            [out](const std::vector<std::optional<QString>>& cells) {
                KQNativeColumn column;
                column.name = cells[0].value_or(QString());
                column.type = cells[1].value_or(QString());
                column.notNull = cells[2].value_or(QString()).toInt() != 0;
                column.defaultText = cells[3].value_or(QString());
                const QString identity = cells[5].value_or(QString());
                if (cells[4].value_or(QString()).toInt() != 0) {
                    column.type = SerialType(column.type);
                    column.defaultText.clear();
                } else if (identity == QLatin1String("a")) {
                    column.type += QStringLiteral(" GENERATED ALWAYS AS IDENTITY");
                } else if (identity == QLatin1String("d")) {
                    column.type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
                }
                out->push_back(column);
            },
            error);
    }
    int ReadExpressionIndexes(KQConnection* connection, const QString& table,
                              std::vector<KQExpressionIndex>* out, QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kExpressionIndexes),
            {table, KQGetQualifier(connection)}, 5,
            [out](const std::vector<std::optional<QString>>& cells) {
                const QString name = cells[0].value_or(QString());
                if (out->empty() || out->back().name != name) {
                    KQExpressionIndex index;
                    index.name = name;
                    index.unique = cells[1].value_or(QString()).toInt() != 0;
                    index.predicate = cells[2].value_or(QString());
                    out->push_back(index);
                }
                QString part = cells[3].value_or(QString());
                if (cells[4].value_or(QString()).toInt() != 0)
                    part += QStringLiteral(" DESC");
                out->back().parts << part;
            },
            error);
    }

    bool WritesExpressionIndexes() const override { return true; }

    bool DdlIsTransactional() const override { return true; }
    // ALTER COLUMN ... TYPE, the default (dropped before the type changes, made after it) when
    // it differs, and SET/DROP NOT NULL when the nullability differs.
    QString AlterColumnSql(const KQColumnAlter& change, QString*) const override
    {
        QString sql = QStringLiteral("ALTER TABLE %1 ").arg(change.table);
        if (change.defaultsDiffer && change.hadDefault)
            sql += QStringLiteral("ALTER COLUMN %1 DROP DEFAULT, ").arg(change.column);
        sql += QStringLiteral("ALTER COLUMN %1 TYPE %2").arg(change.column, AlterType(change.type));
        if (change.defaultsDiffer && !change.newDefault.isEmpty())
            sql += QStringLiteral(", ALTER COLUMN %1 SET DEFAULT %2")
                       .arg(change.column, change.newDefault);
        if (change.nullsDiffer)
            sql += QStringLiteral(", ALTER COLUMN %1 %2")
                       .arg(change.column, change.nullable ? QStringLiteral("DROP NOT NULL")
                                                           : QStringLiteral("SET NOT NULL"));
        return sql;
    }
};

} // namespace

namespace kqdbms {

const KQDbmsRules& PostgreSqlRules()
{
    static const ::PostgreSqlRules rules;
    return rules;
}

} // namespace kqdbms
