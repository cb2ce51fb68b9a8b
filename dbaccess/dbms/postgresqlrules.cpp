// PostgreSQL's structure rules: columns read from pg_attribute (serial and identity columns told
// apart from plain defaults), indexes on expressions or with a predicate as pg_get_indexdef
// prints them, transactional DDL and ALTER COLUMN ... TYPE.

#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/sqlliteral.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

// Serial columns (a nextval default of a sequence the column owns), identity columns and
// generated columns (whose expression is read as a default) are told apart from plain defaults
// here.
const char kColumns[] =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
    "CASE WHEN a.attnotnull THEN 1 ELSE 0 END, pg_get_expr(d.adbin, d.adrelid), "
    "CASE WHEN pg_get_serial_sequence(format('%I.%I', n.nspname, c.relname), a.attname) "
    "IS NOT NULL AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN 1 ELSE 0 END, "
    "CAST(a.attidentity AS varchar), CAST(a.attgenerated AS varchar), "
    "CASE WHEN a.attcollation <> 0 AND a.attcollation <> t.typcollation THEN "
    "quote_ident(co.collname) END "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
    "LEFT JOIN pg_collation co ON co.oid = a.attcollation "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE c.relname = ? AND n.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";

// Only indexes with an expression or a predicate are read. The lateral series gives one row for
// each key position and stops at indnkeyatts, so INCLUDE columns stay out. k.n counts from 1 as
// pg_get_indexdef expects, while indoption counts from 0, hence the k.n - 1. pg_get_indexdef
// prints a single column without its sort direction, so the low bit of indoption brings DESC
// separately. ReadExpressionIndexes relies on the ORDER BY to find the parts of one index side by
// side.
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

// A type's kind ('e' for an enum type) and, for an enum type, its labels in their order; no row
// where the database has no type of that name.
const char kEnumLabels[] = "SELECT CAST(t.typtype AS varchar), e.enumlabel FROM pg_type t "
                           "LEFT JOIN pg_enum e ON e.enumtypid = t.oid WHERE t.oid = to_regtype(?) "
                           "ORDER BY e.enumsortorder";

// The type a column written with this name uses (the element type of an array): its schema,
// name, kind and, for an enum type, its labels in their order; no row where there is none.
const char kOwnType[] =
    "SELECT n.nspname, t.typname, CAST(t.typtype AS varchar), e.enumlabel FROM pg_type t "
    "JOIN pg_namespace n ON n.oid = t.typnamespace LEFT JOIN pg_enum e ON e.enumtypid = t.oid "
    "WHERE t.oid = (SELECT CASE WHEN r.typcategory = 'A' THEN r.typelem ELSE r.oid END "
    "FROM pg_type r WHERE r.oid = to_regtype(?)) ORDER BY e.enumsortorder";

// What ReadType learns about one type name. A type that is not an enum has a kind but no labels.
struct TypeRead
{
    QString kind; // empty: no such type
    // In enumsortorder, the order PostgreSQL compares the values by; ColumnTypeSql depends on it.
    QStringList labels;
};

// Returns false only when the read itself fails. A name the database doesn't know still gives
// true, with kind left empty, because to_regtype yields NULL and no row comes back. The labels are
// appended to what is in out, so callers hand in a fresh TypeRead.
bool ReadType(KQConnection* connection, const QString& name, TypeRead* out, QString* error)
{
    return kqdbms::ReadRows(
               connection, QString::fromLatin1(kEnumLabels), {name}, 2,
               [out](const std::vector<std::optional<QString>>& cells) {
                   // The kind is the same on each row, so setting it again does no harm.
                   out->kind = cells[0].value_or(QString());
                   // The LEFT JOIN gives a type without labels one row whose label is NULL. That
                   // row must set the kind without adding an empty label.
                   if (cells[1])
                       out->labels << *cells[1];
               },
               error) != 0;
}

// Turns the integer type that format_type prints into its serial kind: bigint becomes bigserial,
// and integer falls through to serial. AlterType is the way back.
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
    // The leading blank in the search keeps a type name that merely starts with the word from
    // matching. "integer GENERATED ALWAYS AS IDENTITY" is cut to "integer", while a COLLATE clause
    // standing before the word is kept.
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
    // Types that are not serial keep their own spelling and case, since a quoted type name would
    // mean another type in lower case.
    return type.trimmed();
}

// What a declared type carries after the type itself: " GENERATED ALWAYS AS (expr) STORED" of a
// generated column or an identity's clause; empty for none.
QString GeneratedClause(const QString& type)
{
    // Trimming drops the blank that the search matched, so the clause begins with GENERATED, as
    // the anchored pattern in IdentityKind needs.
    const int at = type.indexOf(QLatin1String(" GENERATED"), 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : type.mid(at).trimmed();
}

// The type without its COLLATE clause (a cast takes none).
QString WithoutCollation(QString type)
{
    // The quoted form is tried first, so a collation name holding blanks or doubled quotes is
    // taken whole; otherwise the name runs to the next blank. `text COLLATE "C"` becomes `text`.
    static const QRegularExpression collate(
        QStringLiteral("\\s+COLLATE\\s+(?:\"(?:[^\"]|\"\")*\"|\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    return type.remove(collate);
}

// An expression with its casts to the type named (`'a'::mood`, `'{a}'::mood[]`) naming it
// as qualified; strings and quoted names stay as they are.
QString CastsQualified(const QString& expression, const QString& named, const QString& qualified)
{
    // The expression is walked token by token and copied as it stands, except where a cast to the
    // named type begins. Going by tokens is what keeps a "::mood" inside a string literal from
    // being rewritten.
    const KQSqlDialect dialect = KQSqlDialect::PostgreSQL();
    QString out;
    for (qsizetype p = 0; p < expression.size();) {
        const kqsql::Token token = kqsql::NextToken(expression, p, dialect);
        if (token.kind == kqsql::TokenKind::Other &&
            QStringView(expression).mid(p).startsWith(QLatin1String("::") + named)) {
            // The match must end where the type name ends. With the name mood, "::mood[]" is
            // rewritten because a bracket follows, but "::moody" and "::mood_2" go on with a name
            // character and are copied as other types. At the end of the text a null QChar stands
            // in, which passes the test.
            const qsizetype end = p + 2 + named.size();
            const QChar next = end < expression.size() ? expression[end] : QChar();
            if (!next.isLetterOrNumber() && next != QLatin1Char('_') && next != QLatin1Char('$') &&
                next != QLatin1Char('"')) {
                out += QLatin1String("::") + qualified;
                // Continuing right behind the name leaves an array's brackets to be copied by the
                // next rounds.
                p = end;
                continue;
            }
        }
        out += QStringView(expression).mid(p, token.end - p);
        p = token.end;
    }
    return out;
}

// Tells a computed column from an identity by the end of the clause: "GENERATED ALWAYS AS (a + b)
// STORED" gives true, "GENERATED BY DEFAULT AS IDENTITY" gives false, and so does an empty clause.
bool IsGeneratedValue(const QString& clause)
{
    return !clause.isEmpty() && !clause.endsWith(QLatin1String(" IDENTITY"), Qt::CaseInsensitive);
}

// "ALWAYS" or "BY DEFAULT" of an identity's clause; empty for none.
QString IdentityKind(const QString& clause)
{
    // Matches just the bare clause in the form that ReadNativeColumns appends to the type.
    static const QRegularExpression identity(
        QStringLiteral("^GENERATED (ALWAYS|BY DEFAULT) AS IDENTITY$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = identity.match(clause);
    // Upper case lets AlterColumnSql compare the kinds of two columns as plain strings, however
    // each was typed.
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// A quoted name as it is named ("a""b" -> a"b).
QString Unquoted(const QString& quoted)
{
    // A name without a quote at both ends is returned unchanged; the size test keeps a lone quote
    // character from counting as both.
    if (quoted.size() < 2 || !quoted.startsWith(QLatin1Char('"')) ||
        !quoted.endsWith(QLatin1Char('"')))
        return quoted;
    return quoted.mid(1, quoted.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// Compares the whole trimmed text, so a serial word followed by any further clause does not count
// as serial.
bool IsSerial(const QString& type)
{
    const QString lower = type.trimmed().toLower();
    return lower == QLatin1String("serial") || lower == QLatin1String("bigserial") ||
           lower == QLatin1String("smallserial");
}

// The methods are const and take the connection as an argument, and the class adds no fields, so
// one object can serve several connections. The reading methods turn catalog rows into the
// program's structures; the ...Sql methods only build text and leave running it to the caller.
class PostgreSqlRules : public KQDbmsRules
{
public:
    PostgreSqlRules() : KQDbmsRules(KQ_DB_POSTGRESQL) {}

    QString Name() const override { return QStringLiteral("PostgreSQL"); }
    unsigned ColumnAttributes() const override
    {
        return KQ_ATTR_COLLATION | KQ_ATTR_COMMENT | KQ_ATTR_GENERATED | KQ_ATTR_IDENTITY |
               KQ_ATTR_MEMBERS | KQ_ATTR_TIME_PRECISION | KQ_ATTR_CHECKS | KQ_ATTR_DECLARED_TYPE;
    }
    // PostgreSQL keeps the case of quoted names, so "Id" and "id" can be two columns of one table.
    bool ColumnNamesByCase() const override { return true; }
    QString OwnKeyName(const QString& table) const override
    {
        // The name PostgreSQL itself gives an unnamed primary key: orders gets orders_pkey.
        return table + QStringLiteral("_pkey");
    }

    // Completes rows that the caller has already filled: the catalog supplies the predicate and
    // the constraint mark, and the primary key's index is taken out. The array is touched only
    // after the catalog was read, so a failed read returns 0 and leaves it as it was.
    int ReadDeclaredIndexes(KQConnection* connection, const QString& table, KQIndexArray* rows,
                            QString* error) const override
    {
        struct Index
        {
            bool primary = false;
            QString predicate;
            bool ofConstraint = false;
        };
        // Keyed by index name alone, which is enough because an index lives in its table's schema
        // and names are unique there.
        std::map<QString, Index> indexes;
        const QString sql = QString::fromLatin1(kIndexes);
        if (!kqdbms::ReadTableRows(
                connection, sql, {table, KQGetQualifier(connection)}, 0,
                kqdbms::SchemaTwin(sql, QStringLiteral("t.relname = ? AND "),
                                   QStringLiteral(" FROM pg_index x"), QStringLiteral("t.relname")),
                4, 4,
                [&indexes](const std::vector<std::optional<QString>>& cells) {
                    Index& index = indexes[cells[0].value_or(QString())];
                    index.primary = cells[1].value_or(QString()).toInt() != 0;
                    index.predicate = cells[2].value_or(QString());
                    index.ofConstraint = cells[3].value_or(QString()).toInt() != 0;
                },
                error))
            return 0;
        // Walking from the end keeps the positions still to be visited valid when RemoveAt shifts
        // the later rows down.
        for (int i = rows->GetSize() - 1; i >= 0; --i) {
            KQIndexItem* row = rows->GetAt(i);
            const auto found = indexes.find(row->m_indexName);
            // A row whose name the catalog query did not return is kept unchanged.
            if (found == indexes.end())
                continue;
            // The primary key is not one of the table's declared indexes, so its row goes.
            if (found->second.primary) {
                rows->RemoveAt(i);
                continue;
            }
            // An empty predicate means the index covers all rows, because the query turns a NULL
            // predicate into an empty string.
            row->m_condition = found->second.predicate;
            row->m_ofConstraint = found->second.ofConstraint;
        }
        return 1;
    }
    // Both statements for a foreign key come from the same row, so entry n of drops and entry n of
    // adds belong to the same constraint. The drops have to run before the index goes, since
    // PostgreSQL refuses to drop an index that a foreign key depends on, and the adds after its
    // replacement exists. Both lists are appended to, not cleared.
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
        // Collects the statements in running order, the removal of the old index first. Each
        // failure returns an empty list rather than what was collected so far, so a caller never
        // gets a drop without the index that should follow it.
        QStringList statements;
        // PostgreSQL refuses DROP INDEX on an index that a constraint owns, so the constraint is
        // dropped instead. Clearing from then tells the base class that there is no old index left
        // to remove.
        if (from && from->ofConstraint) {
            statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                              .arg(names.table, names.Quote(from->name));
            from = nullptr;
        }
        // A UNIQUE constraint takes bare column names only. A predicate, a descending part, a
        // collation or a NULLS order cannot be written in it, so such a definition goes on to the
        // base class as an index even when it is marked as a constraint.
        const bool constraint =
            to && to->ofConstraint && to->unique && to->condition.isEmpty() &&
            std::none_of(to->parts.begin(), to->parts.end(), [](const KQIndexDefinition::Part& p) {
                return p.descending || !p.collation.isEmpty() || !p.nulls.isEmpty();
            });
        if (constraint) {
            QStringList columns;
            for (const KQIndexDefinition::Part& part : to->parts)
                columns << names.Quote(part.column);
            // With no new definition the base class has only the removal of an old plain index to
            // write. The placeholders are out of numeric order because the NULLS clause stands
            // before the column list: two columns can give UNIQUE NULLS NOT DISTINCT ("a", "b"),
            // then the INCLUDE clause and the deferrable words.
            statements << KQDbmsRules::RemakeIndexSql(names, from, nullptr, error)
                       << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE%5 (%3)%4%6")
                              .arg(names.table, names.Quote(to->name),
                                   columns.join(QStringLiteral(", ")),
                                   KQIndexIncludeClause(names, *to),
                                   to->nullsNotDistinct ? QStringLiteral(" NULLS NOT DISTINCT")
                                                        : QString(),
                                   to->deferrable.isEmpty() ? QString()
                                                            : QLatin1Char(' ') + to->deferrable);
            return statements;
        }
        // Reached when the new index cannot be a constraint. Making it without its deferral would
        // change when duplicates are refused, so nothing is made at all.
        if (to && !to->deferrable.isEmpty()) {
            if (error)
                *error = QStringLiteral("PostgreSQL defers only the check of a constraint: index "
                                        "'%1' (%2) was not made, and the target was left as it "
                                        "was.")
                             .arg(to->name, to->deferrable);
            // The empty list also discards a DROP CONSTRAINT collected above.
            return {};
        }
        // An empty answer although a new index was asked for means that the base class could not
        // write it. The collected drop is then given up too; it may stand alone only when there is
        // no new definition.
        const QStringList rest = KQDbmsRules::RemakeIndexSql(names, from, to, error);
        if (to && rest.isEmpty())
            return {};
        return statements + rest;
    }

    bool HasNativeColumns() const override { return true; }
    int ReadNativeColumns(KQConnection* connection, const QString& table,
                          std::vector<KQNativeColumn>* out, QString* error) const override
    {
        // The cells are used by position, so their order and the count of 8 must stay in step with
        // the select list of kColumns.
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kColumns), {table, KQGetQualifier(connection)}, 8,
            [out](const std::vector<std::optional<QString>>& cells) {
                KQNativeColumn column;
                column.name = cells[0].value_or(QString());
                column.type = cells[1].value_or(QString());
                column.notNull = cells[2].value_or(QString()).toInt() != 0;
                // pg_attrdef holds the expression of a generated column as well as a real default,
                // so at this point the text may be either; the branches below sort that out.
                column.defaultText = cells[3].value_or(QString());
                const QString identity = cells[5].value_or(QString());
                // The serial test comes first. The serial type already implies its nextval
                // default, and keeping the default too would tie a copy of the column to the
                // sequence of the table it was read from.
                if (cells[4].value_or(QString()).toInt() != 0) {
                    column.type = SerialType(column.type);
                    column.defaultText.clear();
                } else if (identity == QLatin1String("a")) {
                    // An identity becomes part of the type text, where GeneratedClause and
                    // AlterType look for it, whereas a stored expression goes into the attributes.
                    column.type += QStringLiteral(" GENERATED ALWAYS AS IDENTITY");
                } else if (identity == QLatin1String("d")) {
                    column.type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
                } else if (cells[6].value_or(QString()) == QLatin1String("s")) {
                    // The expression of a generated column is no default.
                    column.attributes =
                        QStringLiteral(" GENERATED ALWAYS AS (%1) STORED").arg(column.defaultText);
                    // The text has just moved into the attributes; left here it would also be
                    // written as a DEFAULT, which PostgreSQL does not accept beside a generation
                    // expression.
                    column.defaultText.clear();
                    column.generated = true;
                }
                // A collation other than the type's own comes first after the type.
                const QString collation = cells[7].value_or(QString());
                // Prepending gives the order `text COLLATE "C" GENERATED ALWAYS AS (lower(a))
                // STORED` when the column has both. The query leaves this cell NULL for the type's
                // usual collation, so most text columns gain nothing here.
                if (!collation.isEmpty())
                    column.attributes.prepend(QStringLiteral(" COLLATE ") + collation);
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
                // The rows come sorted by index name and position, so a changed name opens a new
                // entry. An index on (lower(a), b DESC) arrives as two rows and ends as one entry
                // with the parts "lower(a)" and "b DESC".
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
    // A generated column's expression cannot be given to a column in place; a generated column
    // made plain keeps its values (DROP EXPRESSION). A serial column over a plain one gets the
    // sequence a serial column owns, and an identity is added, changed or dropped, each going on
    // after the column's highest value.
    QString AlterColumnSql(const KQColumnAlter& change, QString* error) const override
    {
        // change.type is the wanted type and change.targetType the one the target has now. The
        // clauses cut from both decide what happens to generation and identity, and AlterType
        // gives the bare type for the TYPE action.
        const QString toClause = GeneratedClause(change.type);
        const QString fromClause = GeneratedClause(change.targetType);
        // Equal clauses pass, so a generated column can still change its type or nullability as
        // long as the expression text is the same on both sides.
        if (IsGeneratedValue(toClause) && toClause != fromClause) {
            if (error)
                *error = QStringLiteral("PostgreSQL cannot make column %1 a generated column, or "
                                        "give it another expression, in place (%2); the column "
                                        "was not changed.")
                             .arg(change.column, toClause);
            return {};
        }
        // Statements that must run ahead of the ALTER TABLE, which itself gathers several actions
        // separated by commas.
        QStringList before;
        QString sql = QStringLiteral("ALTER TABLE %1 ").arg(change.table);
        if (IsGeneratedValue(fromClause) && toClause.isEmpty())
            sql += QStringLiteral("ALTER COLUMN %1 DROP EXPRESSION, ").arg(change.column);
        QString newDefault = change.newDefault;
        bool defaultsDiffer = change.defaultsDiffer;
        // The column's present type must not be serial already, and the caller must have supplied
        // a sequence name; without one the column just becomes an integer.
        if (IsSerial(change.type) && !IsSerial(change.targetType) && !change.sequence.isEmpty()) {
            // The sequence name is needed twice, as an identifier in CREATE SEQUENCE and as a
            // string for setval and regclass. OWNED BY makes the sequence go when the column is
            // dropped. With a highest value of 41, setval(..., 42, false) makes the next nextval
            // return 42; an empty table starts at 1.
            const QString literal = KQQuoteSqlString(change.sequence, change.doubleBackslashes);
            before << QStringLiteral("CREATE SEQUENCE %1 AS %2 OWNED BY %3.%4")
                          .arg(change.sequence, AlterType(change.type), change.table, change.column)
                   << QStringLiteral("SELECT setval(%1, COALESCE(MAX(%2), 0) + 1, false) FROM %3")
                          .arg(literal, change.column, change.table);
            // Overrides whatever default the caller passed, and the flag below makes sure the old
            // one is dropped and this one set.
            newDefault = QStringLiteral("nextval(%1::regclass)").arg(literal);
            defaultsDiffer = true;
        }
        // PostgreSQL refuses a type change when it cannot cast the existing default to the new
        // type, so the default goes first.
        if (defaultsDiffer && change.hadDefault)
            sql += QStringLiteral("ALTER COLUMN %1 DROP DEFAULT, ").arg(change.column);
        sql += QStringLiteral("ALTER COLUMN %1 TYPE %2").arg(change.column, AlterType(change.type));
        // No cast to an enum type runs by itself: each value goes through its text (whose labels
        // were checked before).
        if (change.toEnum)
            sql += QStringLiteral(" USING %1::text::%2").arg(change.column, AlterType(change.type));
        // An empty new default leaves the column without one.
        if (defaultsDiffer && !newDefault.isEmpty())
            sql +=
                QStringLiteral(", ALTER COLUMN %1 SET DEFAULT %2").arg(change.column, newDefault);
        if (change.nullsDiffer)
            sql += QStringLiteral(", ALTER COLUMN %1 %2")
                       .arg(change.column, change.nullable ? QStringLiteral("DROP NOT NULL")
                                                           : QStringLiteral("SET NOT NULL"));
        // Identity changes run as statements of their own after the ALTER TABLE, because
        // PostgreSQL adds an identity only to a column that is already NOT NULL and of an integer
        // type, which that statement may just have brought about.
        QStringList after;
        const QString toIdentity = IdentityKind(toClause);
        const QString fromIdentity = IdentityKind(fromClause);
        const QString identity =
            QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 ").arg(change.table, change.column);
        // Adding an identity creates a sequence that starts at 1, so setval moves it past the
        // highest value in the table. pg_get_serial_sequence parses its first argument as an
        // identifier but takes the second literally, so the table keeps its quotes and the column
        // loses them: "Id" is passed as 'Id'. The branches after this one remove an identity, or
        // switch between ALWAYS and BY DEFAULT when both sides have one.
        if (!toIdentity.isEmpty() && fromIdentity.isEmpty())
            after << identity + QStringLiteral("ADD GENERATED %1 AS IDENTITY").arg(toIdentity)
                  << QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), "
                                    "COALESCE(MAX(%3), 0) + 1, false) FROM %4")
                         .arg(KQQuoteSqlString(change.table, change.doubleBackslashes),
                              KQQuoteSqlString(Unquoted(change.column), change.doubleBackslashes),
                              change.column, change.table);
        else if (toIdentity.isEmpty() && !fromIdentity.isEmpty())
            after << identity + QStringLiteral("DROP IDENTITY");
        else if (toIdentity != fromIdentity)
            after << identity + QStringLiteral("SET GENERATED %1").arg(toIdentity);
        // The order is the sequence, then the table change, then the identity. The last statement
        // has no semicolon after it.
        return (before << sql << after).join(QStringLiteral(";\r\n"));
    }
    // NAMEDATALEN - 1.
    int NameBytes() const override { return 63; }
    // A check over several columns is found through conkey under each of them, so calling this
    // column by column returns it more than once.
    int ReadColumnChecks(KQConnection* connection, const QString& table, const QString& column,
                         std::vector<KQCheckConstraint>* out, QString* error) const override
    {
        out->clear();
        // Sorting by the "C" collation makes the order independent of the database's locale, so
        // two databases list the same constraints alike. The parameters follow the placeholders:
        // column, table, schema.
        return kqdbms::ReadRows(
            connection,
            QStringLiteral(
                "SELECT k.conname, pg_catalog.pg_get_constraintdef(k.oid, true) FROM "
                "pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY "
                "(k.conkey) WHERE k.contype = 'c' AND a.attname = ? AND c.relname = ? AND "
                "n.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
                "ORDER BY k.conname COLLATE \"C\""),
            {column, table, KQGetQualifier(connection)}, 2,
            [out](const std::vector<std::optional<QString>>& cells) {
                out->push_back({cells[0].value_or(QString()), cells[1].value_or(QString())});
            },
            error);
    }
    // Returns just the checks that name no column, whose conkey is empty or NULL; COALESCE covers
    // the NULL. ReadColumnChecks cannot find these, since it joins through conkey, so the two
    // lists don't overlap.
    int ReadTableChecks(KQConnection* connection, const QString& table,
                        std::vector<KQCheckConstraint>* out, QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection,
            QStringLiteral(
                "SELECT k.conname, pg_catalog.pg_get_constraintdef(k.oid, true) FROM "
                "pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE k.contype = 'c' AND COALESCE(pg_catalog.cardinality(k.conkey), 0) = 0 "
                "AND c.relname = ? AND n.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
                "ORDER BY k.conname COLLATE \"C\""),
            {table, KQGetQualifier(connection)}, 2,
            [out](const std::vector<std::optional<QString>>& cells) {
                out->push_back({cells[0].value_or(QString()), cells[1].value_or(QString())});
            },
            error);
    }
    // A collation of the database's encoding (or of any).
    int HasCollation(KQConnection* connection, const QString& name, QString* error) const override
    {
        // The name is compared with collname exactly, so it must come without quotes or schema.
        // Several schemas may hold a collation of that name, which is why a count above 1 is
        // possible.
        int found = 0;
        const int read = kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_collation WHERE collname = ? AND "
                           "collencoding IN (-1, pg_catalog.pg_char_to_encoding("
                           "pg_catalog.getdatabaseencoding()))"),
            {name}, 1,
            [&found](const std::vector<std::optional<QString>>& cells) {
                found = cells[0].value_or(QString()).toInt();
            },
            error);
        // Three answers: 1 for found, 0 for not found, and -1 when the query failed, so callers
        // must not treat the result as a plain truth value.
        return read ? (found > 0 ? 1 : 0) : -1;
    }
    QString ColumnCommentSql(const QString& table, const QString& column, const QString& comment,
                             bool doubleBackslashes) const override
    {
        // COMMENT ... IS NULL is how PostgreSQL removes a comment, so an empty text clears the
        // column's present one.
        return QStringLiteral("COMMENT ON COLUMN %1.%2 IS %3")
            .arg(table, column,
                 comment.isEmpty() ? QStringLiteral("NULL")
                                   : KQQuoteSqlString(comment, doubleBackslashes));
    }
    // An enum type is made on a target without it; one with fewer labels gets the others, each
    // after the label it follows on the source. Labels the source lacks, or in another order,
    // stay: PostgreSQL drops and moves no label of a type in place, and rows may hold them.
    bool ColumnTypeSql(KQConnection* source, KQConnection* target, const QString& type,
                       QStringList* statements, QString* error) const override
    {
        // Compares the labels of the same type name on both connections and appends what the
        // target needs to *statements. True with nothing appended means nothing has to be done;
        // false means the column must not be changed, with the reason in error.
        const QString name = AlterType(type);
        TypeRead from;
        TypeRead to;
        QString text;
        if (!ReadType(source, name, &from, &text) || from.kind != QLatin1String("e"))
            return true;
        // A failed read must not pass for a missing type, which would lead to a CREATE TYPE for
        // one that may exist.
        if (!ReadType(target, name, &to, &text)) {
            if (error)
                *error = QStringLiteral("Type %1 of the target could not be read. %2")
                             .arg(name, text)
                             .trimmed();
            return false;
        }
        // The statements run on the target, so its backslash setting decides how the labels are
        // quoted.
        const bool doubled = KQDoublesBackslashes(*target);
        const auto literal = [doubled](const QString& label) {
            return KQQuoteSqlString(label, doubled);
        };
        QStringList labels;
        for (const QString& label : from.labels)
            labels << literal(label);
        // An empty kind means that the target doesn't know the name, so the type is created with
        // all labels at once.
        if (to.kind.isEmpty()) {
            *statements << QStringLiteral("CREATE TYPE %1 AS ENUM (%2)")
                               .arg(name, labels.join(QStringLiteral(", ")));
            return true;
        }
        // Checks that the target's labels appear in the source's list in the same order, gaps
        // allowed. Each search starts behind the previous hit. With a, b, c, d on the source, a
        // target of b, d is found at 1 and 3 and passes; a target of d, b finds d at 3, then no b
        // from 4 on, and fails. A label that the source lacks fails the same way.
        qsizetype at = 0;
        // A target type of another kind has no labels to loop over, so it has to fail from the
        // start.
        bool inOrder = to.kind == QLatin1String("e");
        for (const QString& label : to.labels) {
            at = inOrder ? from.labels.indexOf(label, at) : -1;
            if (at < 0) {
                inOrder = false;
                break;
            }
            ++at;
        }
        if (!inOrder) {
            QStringList held;
            for (const QString& label : to.labels)
                held << literal(label);
            if (error)
                *error = to.kind != QLatin1String("e")
                             ? QStringLiteral("Type %1 of the target is no enum type; the column "
                                              "was not changed.")
                                   .arg(name)
                             : QStringLiteral("PostgreSQL cannot drop or move the labels of enum "
                                              "type %1 in place, and the target's rows may hold "
                                              "them: the target has %2, the source %3; the "
                                              "column was not changed.")
                                   .arg(name, held.join(QStringLiteral(", ")),
                                        labels.join(QStringLiteral(", ")));
            return false;
        }
        // Goes through the source's order so that the label named after AFTER already exists: the
        // target had it, or an earlier round added it. With a, b, c on the source and b on the
        // target, a is added BEFORE b, b is skipped and c is added AFTER b.
        for (qsizetype i = 0; i < from.labels.size(); ++i) {
            if (to.labels.contains(from.labels[i]))
                continue;
            QString add = QStringLiteral("ALTER TYPE %1 ADD VALUE %2").arg(name, labels[i]);
            // The first source label has no predecessor to follow. The check above proved the
            // target's labels to be in source order, so placing it before the target's first label
            // puts it ahead of all of them. A type without labels needs no position.
            if (i > 0)
                add += QStringLiteral(" AFTER ") + labels[i - 1];
            else if (!to.labels.isEmpty())
                add += QStringLiteral(" BEFORE ") + literal(to.labels.first());
            *statements << add;
        }
        return true;
    }
    // An enum type: a DO block that makes it where the database has no type of its
    // schema-qualified name, and raises an error naming both label lists where the database's
    // type of that name is no enum or has other labels (or the same in another order). The
    // literals are written for the session the saved script's head sets
    // (standard_conforming_strings on).
    bool OwnTypeScriptSql(KQConnection* connection, const QString& type, QString* statement,
                          QString* columnType, QString* columnDefault,
                          QString* error) const override
    {
        // Looks the type up, writes the DO block, then rewrites the column's type and default to
        // name the type with its schema. True with *statement untouched means the type is no enum
        // and needs no script.
        QString schema;
        QString name;
        QString kind;
        QStringList labels;
        QString text;
        // For an array type such as mood[] the query returns the element type, because that is the
        // type to be created; PostgreSQL makes the array type along with it.
        const int read = kqdbms::ReadRows(
            connection, QString::fromLatin1(kOwnType), {WithoutCollation(AlterType(type))}, 4,
            [&](const std::vector<std::optional<QString>>& cells) {
                // Schema, name and kind repeat on each row; only the label differs.
                schema = cells[0].value_or(QString());
                name = cells[1].value_or(QString());
                kind = cells[2].value_or(QString());
                if (cells[3])
                    labels << *cells[3];
            },
            &text);
        if (!read) {
            if (error)
                *error =
                    QStringLiteral("Type %1 could not be read. %2").arg(type, text).trimmed();
            return false;
        }
        if (kind != QLatin1String("e"))
            return true;
        // False writes backslashes singly, whatever the connection's own setting is.
        const auto literal = [](const QString& value) { return KQQuoteSqlString(value, false); };
        const QString qualified = KQQualifyName(schema, name, 1, connection->m_startDelimiter,
                                                connection->m_endDelimiter);
        QStringList quoted;
        for (const QString& label : labels)
            quoted << literal(label);
        const QString list = quoted.join(QStringLiteral(", "));
        // The cast gives the array a type even when there are no labels, where a bare ARRAY[]
        // would be an error, and makes it comparable with the text[] variable of the block.
        const QString wanted = QStringLiteral("ARRAY[%1]::text[]").arg(list);
        // IS DISTINCT FROM compares the two arrays element by element, so a different order fails
        // as well as a different label. The single arg call fills all placeholders in one pass, so
        // a label that itself contains %1 is not replaced again. The lone % signs belong to RAISE,
        // which fills them from the values behind the message.
        const QString body =
            QStringLiteral(
                "\r\nDECLARE\r\n    kind \"char\";\r\n    held text[];\r\nBEGIN\r\n"
                "    SELECT t.typtype, ARRAY(SELECT CAST(e.enumlabel AS text) FROM "
                "pg_catalog.pg_enum e WHERE e.enumtypid = t.oid ORDER BY e.enumsortorder)\r\n"
                "        INTO kind, held FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n "
                "ON n.oid = t.typnamespace\r\n"
                "        WHERE n.nspname = %1 AND t.typname = %2;\r\n"
                "    IF NOT FOUND THEN\r\n"
                "        CREATE TYPE %3 AS ENUM (%4);\r\n"
                "    ELSIF kind <> 'e' THEN\r\n"
                "        RAISE EXCEPTION 'Type % is no enum type; the table needs an enum type "
                "of the labels %', %5, %6;\r\n"
                "    ELSIF held IS DISTINCT FROM %6 THEN\r\n"
                "        RAISE EXCEPTION 'Enum type % has the labels %; the table needs %', "
                "%5, held, %6;\r\n"
                "    END IF;\r\nEND\r\n")
                .arg(literal(schema), literal(name), qualified, list, literal(qualified), wanted);
        // A dollar quote whose tag the body does not hold.
        QString tag = QStringLiteral("$kq$");
        // A label may contain any text, and one holding the tag would end the block early. The
        // number grows, $kq1$ then $kq2$, until the tag is not in the body.
        for (int n = 1; body.contains(tag); ++n)
            tag = QStringLiteral("$kq%1$").arg(n);
        *statement = QStringLiteral("DO ") + tag + body + tag;
        // The column names the type as the server prints it (without its schema where that is
        // on the search path), an array's element type first.
        QString named = WithoutCollation(AlterType(type)).trimmed();
        // Leaves the element type's name, so that the brackets stay in the remainder when the
        // column type is put together again.
        while (named.endsWith(QLatin1String("[]")))
            named.chop(2);
        const QString written = type.trimmed();
        // Without a match at the start there is nothing that can be replaced reliably; the script
        // is still returned, and the column's type and default stay as they were.
        if (named.isEmpty() || !written.startsWith(named))
            return true;
        // Only the name is exchanged and what follows it is kept: for the type mood[], the result
        // is the qualified name with [] behind it.
        if (columnType)
            *columnType = qualified + written.mid(named.size());
        // *columnDefault is read as well as written. Its casts have to name the type with the
        // schema too, or the default would depend on the search path of the session that runs the
        // script.
        if (columnDefault)
            *columnDefault = CastsQualified(*columnDefault, named, qualified);
        return true;
    }
    std::optional<QStringList> EnumLabels(KQConnection* connection,
                                          const QString& type) const override
    {
        TypeRead read;
        QString text;
        // No value covers both a failed read and a type that is no enum, an array of an enum
        // included; an enum without labels gives an empty list instead. The error text is not
        // passed on.
        if (!ReadType(connection, AlterType(type), &read, &text) || read.kind != QLatin1String("e"))
            return std::nullopt;
        return read.labels;
    }
    // An enum label is matched by its text exactly.
    QString ValuesOutsideLabelsCountSql(const QString& table, const QString& column,
                                        const QStringList& labels,
                                        bool doubleBackslashes) const override
    {
        QStringList quoted;
        for (const QString& label : labels)
            quoted << KQQuoteSqlString(label, doubleBackslashes);
        // NULL belongs to no label but is valid in a column of an enum type, so it is not counted.
        QString sql =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL").arg(table, column);
        // An empty NOT IN list is a syntax error, so the test is left out when there are no
        // labels, and each value that is not NULL counts as outside. The cast lets a column of
        // another type be compared with the labels, and the "C" collation keeps a locale from
        // treating different texts as equal.
        if (!quoted.isEmpty())
            sql += QStringLiteral(" AND CAST(%1 AS text) COLLATE \"C\" NOT IN (%2)")
                       .arg(column, quoted.join(QStringLiteral(", ")));
        return sql;
    }
    // Each value cast to the new type and back: a cast rounds numbers and cuts texts where the
    // column's own change would round them or refuse.
    int ReadReferringTables(KQConnection* connection, const QString& table, QStringList* out,
                            QString* error) const override
    {
        // Lists the tables whose foreign keys point at this one. Comparing conrelid with confrelid
        // leaves out a table that refers to itself, and DISTINCT gives a table with several such
        // keys once. A table in the same schema comes as its bare name, one elsewhere as
        // schema.name, both without quotes.
        out->clear();
        return kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT DISTINCT CASE WHEN n.nspname = tn.nspname THEN r.relname ELSE "
                           "n.nspname || '.' || r.relname END FROM pg_catalog.pg_constraint c "
                           "JOIN pg_catalog.pg_class r ON r.oid = c.conrelid "
                           "JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace "
                           "JOIN pg_catalog.pg_class t ON t.oid = c.confrelid "
                           "JOIN pg_catalog.pg_namespace tn ON tn.oid = t.relnamespace "
                           "WHERE c.contype = 'f' AND c.conrelid <> c.confrelid AND t.relname = ? "
                           "AND tn.nspname = COALESCE(NULLIF(?, ''), current_schema()) ORDER BY 1"),
            {table, KQGetQualifier(connection)}, 1,
            [&](const std::vector<std::optional<QString>>& cells) {
                *out << cells[0].value_or(QString());
            },
            error);
    }
    // Counts the values that do not survive the way to the new type and back. From numeric(10,2)
    // to numeric(10,1), 1.25 becomes 1.3 and returns as 1.30, so it counts; 1.50 returns unchanged
    // and does not. AlterType and WithoutCollation reduce both types to what CAST accepts. A value
    // that cannot be cast at all makes the query fail rather than count.
    QString ChangedValuesCountSql(const QString& table, const QString& column,
                                  const QString& oldType, const QString& newType) const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL AND CAST(CAST(%2 AS "
                              "%3) AS %4) IS DISTINCT FROM %2")
            .arg(table, column, WithoutCollation(AlterType(newType)),
                 WithoutCollation(AlterType(oldType)));
    }
};

} // namespace

namespace kqdbms {

// Hands out one shared object for the whole program; callers get a reference and do not own it.
const KQDbmsRules& PostgreSqlRules()
{
    // Built on the first call, which C++ guards against concurrent callers. The leading :: is
    // needed because inside kqdbms the plain name means this function, which hides the class.
    static const ::PostgreSqlRules rules;
    return rules;
}

} // namespace kqdbms
