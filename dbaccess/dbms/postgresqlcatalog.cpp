// PostgreSQL's catalog from pg_catalog: schemas, tables (materialized views with the views),
// columns with identity, generation, collation, comment, enum labels and time precision, the
// key, indexes with their method, INCLUDE columns, order and condition, and foreign keys with
// the referenced table's schema. A schema given empty is the session's current_schema().

#include "dbaccess/dbms/catalogreadersets.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"

#include <QSet>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>

namespace {

// An empty or NULL parameter becomes NULL through NULLIF, and COALESCE then takes
// current_schema(). A query that puts this text at %1 must have pg_namespace joined under the
// alias n, and must bind one schema value for each place where %1 stands.
const char kSchema[] = "n.nspname = COALESCE(NULLIF(?, ''), current_schema())";

// left() compares the underscore literally, whereas in a LIKE pattern it would match any
// character: a schema named pgdata is kept, while pg_toast and the temporary schemas are dropped.
// COLLATE "C" sorts by byte value, so the order does not depend on the database's locale.
const char kSchemas[] =
    "SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname <> 'information_schema' "
    "AND left(nspname, 3) <> 'pg_' ORDER BY nspname COLLATE \"C\"";

// ReadObjects fills %2 with a list of quoted relkind codes. The code is selected as well, because
// one list mixes kinds that the caller has to tell apart, such as 'v' and 'm'.
const char kObjects[] =
    "SELECT c.relname, CAST(c.relkind AS varchar) FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE %1 AND c.relkind IN (%2) "
    "ORDER BY c.relname COLLATE \"C\"";

// One row a column; the sizes as information_schema computes them from the type modifier
// (written out here: its helper functions run as a query each per row), the CHECK constraints
// on the column, and the type (a domain's base type) with its modifier. The enum labels, the
// default and the CHECKs are read only where the column's type, the column or its table has
// them.
const char kColumns[] =
    "SELECT c.relname, a.attname, t.typname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
    "CASE WHEN a.attnotnull THEN 1 ELSE 0 END, "
    "CASE WHEN a.atthasdef THEN pg_catalog.pg_get_expr(d.adbin, d.adrelid) END, "
    "CAST(a.attidentity AS varchar), CAST(a.attgenerated AS varchar), "
    "CASE WHEN a.attcollation <> 0 AND a.attcollation <> t.typcollation THEN co.collname END, "
    "ds.description, "
    "CASE WHEN a.atttypmod = -1 THEN NULL WHEN a.atttypid IN (1042, 1043) THEN a.atttypmod - 4 "
    "WHEN a.atttypid IN (1560, 1562) THEN a.atttypmod END, "
    "CASE a.atttypid WHEN 21 THEN 16 WHEN 23 THEN 32 WHEN 20 THEN 64 WHEN 1700 THEN "
    "CASE WHEN a.atttypmod <> -1 THEN ((a.atttypmod - 4) >> 16) & 65535 END "
    "WHEN 700 THEN 24 WHEN 701 THEN 53 END, "
    "CASE WHEN a.atttypid IN (21, 23, 20) THEN 0 WHEN a.atttypid = 1700 AND a.atttypmod <> -1 "
    "THEN (a.atttypmod - 4) & 65535 END, "
    "CASE WHEN a.atttypid = 1082 THEN 0 WHEN a.atttypid IN (1083, 1114, 1184, 1266) THEN "
    "CASE WHEN a.atttypmod < 0 THEN 6 ELSE a.atttypmod END WHEN a.atttypid = 1186 THEN "
    "CASE WHEN a.atttypmod < 0 OR (a.atttypmod & 65535) = 65535 THEN 6 "
    "ELSE a.atttypmod & 65535 END END, "
    "CASE WHEN t.typtype = 'e' THEN (SELECT string_agg(quote_literal(e.enumlabel), ',' "
    "ORDER BY e.enumsortorder) FROM pg_catalog.pg_enum e WHERE e.enumtypid = a.atttypid) END, "
    "CASE WHEN a.atthasdef AND pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' AND "
    "pg_catalog.pg_get_serial_sequence(format('%I.%I', n.nspname, c.relname), "
    "a.attname) IS NOT NULL THEN 1 ELSE 0 END, "
    "CASE WHEN c.relchecks > 0 THEN (SELECT string_agg(pg_catalog.pg_get_constraintdef(k.oid, "
    "true), ' AND ' ORDER BY k.conname COLLATE \"C\") FROM pg_catalog.pg_constraint k "
    "WHERE k.conrelid = c.oid AND k.contype = 'c' AND (a.attnum = ANY (k.conkey) OR "
    "(COALESCE(cardinality(k.conkey), 0) = 0 AND a.attnum = (SELECT min(f.attnum) FROM "
    "pg_catalog.pg_attribute f WHERE f.attrelid = c.oid AND f.attnum > 0 AND NOT "
    "f.attisdropped)))) END, "
    "bt.typname, CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END, "
    "CASE WHEN a.attidentity <> '' THEN (SELECT format('START WITH %s INCREMENT BY %s "
    "MINVALUE %s MAXVALUE %s CACHE %s%s', s.seqstart, s.seqincrement, s.seqmin, s.seqmax, "
    "s.seqcache, CASE WHEN s.seqcycle THEN ' CYCLE' ELSE '' END) FROM pg_catalog.pg_depend dp "
    "JOIN pg_catalog.pg_sequence s ON s.seqrelid = dp.objid WHERE dp.classid = "
    "'pg_catalog.pg_class'::pg_catalog.regclass AND dp.refobjid = c.oid AND dp.refobjsubid = "
    "a.attnum AND dp.deptype = 'i') END "
    "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
    "JOIN pg_catalog.pg_type bt ON bt.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype "
    "ELSE t.oid END "
    "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation "
    "LEFT JOIN pg_catalog.pg_description ds ON ds.objoid = c.oid AND ds.classoid = "
    "'pg_catalog.pg_class'::pg_catalog.regclass AND ds.objsubid = a.attnum "
    "WHERE %1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')%2 "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname COLLATE \"C\", a.attnum";

// This reads names alone, without the joins and subqueries of kColumns. Positive attnum values
// leave out system columns such as ctid, and attisdropped leaves out columns whose rows stay in
// pg_attribute after DROP COLUMN. The relation kinds are the same as in kColumns.
const char kColumnNames[] =
    "SELECT c.relname, a.attname FROM pg_catalog.pg_attribute a "
    "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE %1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY c.relname COLLATE \"C\", a.attnum";

// conkey holds column numbers in key order, which may differ from table order. WITH ORDINALITY
// keeps the position: for a table (a, b) with the key (b, a), conkey is {2,1} and the rows are b
// with 1, then a with 2.
const char kKey[] =
    "SELECT k.conname, a.attname, x.n FROM pg_catalog.pg_constraint k "
    "JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "CROSS JOIN LATERAL unnest(k.conkey) WITH ORDINALITY AS x(attnum, n) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = x.attnum "
    "WHERE %1 AND c.relname = ? AND k.contype = 'p' ORDER BY x.n";

// Every part of every index: key parts first (a column's name, or an expression as the server
// prints it), then the INCLUDE columns; a key part's collation where it is not the database's
// default and its NULLs' place where it is not its order's default; the index's NULLS NOT
// DISTINCT (read from the row as JSON: servers before 15 have no such column) and its
// constraint's deferral. The parts come from indkey itself (a series up to
// indnatts is guessed at 1,000 rows an index, which has the server compile the query at 5,000
// tables).
const char kIndexes[] =
    "SELECT i.relname, ni.nspname, CASE WHEN x.indisunique THEN 1 ELSE 0 END, "
    "CASE WHEN k.attnum = 0 THEN pg_catalog.pg_get_indexdef(x.indexrelid, k.n, true) "
    "ELSE ka.attname END, "
    "CASE WHEN k.n <= x.indnkeyatts AND x.indoption[k.n - 1] & 1 = 1 THEN 1 ELSE 0 END, "
    "pg_catalog.pg_get_expr(x.indpred, x.indrelid, true), upper(am.amname), "
    "CASE WHEN k.n > x.indnkeyatts THEN 1 ELSE 0 END, "
    "CASE WHEN k.n <= x.indnkeyatts THEN (SELECT co.collname FROM pg_catalog.pg_collation co "
    "WHERE co.oid = x.indcollation[k.n - 1] AND co.oid <> 100) END, "
    "CASE WHEN k.n <= x.indnkeyatts AND am.amname = 'btree' THEN CASE x.indoption[k.n - 1] & 3 "
    "WHEN 2 THEN 'NULLS FIRST' WHEN 1 THEN 'NULLS LAST' END END, "
    "CASE WHEN pg_catalog.to_jsonb(x) ->> 'indnullsnotdistinct' = 'true' THEN 'YES' END, "
    "(SELECT CASE WHEN kc.condeferred THEN 'DEFERRABLE INITIALLY DEFERRED' ELSE 'DEFERRABLE' "
    "END FROM pg_catalog.pg_constraint kc WHERE kc.conrelid = x.indrelid AND kc.conindid = "
    "x.indexrelid AND kc.contype IN ('u', 'p', 'x') AND kc.condeferrable) "
    "FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
    "JOIN pg_catalog.pg_namespace ni ON ni.oid = i.relnamespace "
    "JOIN pg_catalog.pg_am am ON am.oid = i.relam "
    "JOIN pg_catalog.pg_class c ON c.oid = x.indrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "CROSS JOIN LATERAL (SELECT u.attnum, CAST(u.n AS integer) AS n FROM "
    "unnest(CAST(x.indkey AS int2[])) WITH ORDINALITY AS u(attnum, n)) k "
    "LEFT JOIN pg_catalog.pg_attribute ka ON ka.attrelid = x.indrelid AND ka.attnum = k.attnum "
    "WHERE %1 AND c.relname = ? ORDER BY i.relname COLLATE \"C\", k.n";

// Unnesting conkey and confkey together pairs each referencing column with its referenced one;
// unnesting them apart would give every combination. The substring() returns only the
// parenthesized part of its pattern, so ON DELETE SET NULL (a, b) yields "a, b", and a constraint
// without such a list yields NULL. A simple match has no branch in the confmatchtype CASE and is
// NULL as well.
const char kForeignKeys[] =
    "SELECT k.conname, rn.nspname, r.relname, ra.attname, a.attname, "
    "CAST(k.confupdtype AS varchar), CAST(k.confdeltype AS varchar), n.nspname, "
    "CASE WHEN k.condeferred THEN 'DEFERRABLE INITIALLY DEFERRED' WHEN k.condeferrable THEN "
    "'DEFERRABLE' END, CASE k.confmatchtype WHEN 'f' THEN 'FULL' WHEN 'p' THEN 'PARTIAL' END, "
    "substring(pg_catalog.pg_get_constraintdef(k.oid) FROM "
    "'ON DELETE SET [A-Z]+ \\(([^)]*)\\)') "
    "FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_catalog.pg_class r ON r.oid = k.confrelid "
    "JOIN pg_catalog.pg_namespace rn ON rn.oid = r.relnamespace "
    "CROSS JOIN LATERAL unnest(k.conkey, k.confkey) WITH ORDINALITY AS x(attnum, refnum, n) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = x.attnum "
    "JOIN pg_catalog.pg_attribute ra ON ra.attrelid = k.confrelid AND ra.attnum = x.refnum "
    "WHERE %1 AND c.relname = ? AND k.contype = 'f' ORDER BY k.conname COLLATE \"C\", x.n";

// Procedures sharing a name are listed by name and argument types, "p(integer, text)".
const char kProcedures[] =
    "SELECT x.name FROM (SELECT CASE WHEN count(*) OVER (PARTITION BY p.proname) > 1 THEN "
    "p.proname || '(' || pg_catalog.oidvectortypes(p.proargtypes) || ')' ELSE p.proname END "
    "AS name FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = "
    "p.pronamespace WHERE %1 AND p.prokind = 'p') x ORDER BY x.name COLLATE \"C\"";

// A routine by either form of its name; a bare name prefers a procedure to a function of the
// name. The text ends with a comment naming the routine's owner.
const char kProcedureText[] =
    "SELECT pg_catalog.pg_get_functiondef(p.oid) || '-- owner: ' || "
    "quote_ident(pg_catalog.pg_get_userbyid(p.proowner)) || chr(10) "
    "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
    "WHERE %1 AND p.prokind IN ('p', 'f') AND (p.proname || '(' || "
    "pg_catalog.oidvectortypes(p.proargtypes) || ')' = ? OR p.proname = ? AND p.prokind = "
    "(SELECT max(q.prokind) FROM pg_catalog.pg_proc q WHERE q.pronamespace = p.pronamespace "
    "AND q.proname = p.proname AND q.prokind IN ('p', 'f'))) "
    "ORDER BY pg_catalog.oidvectortypes(p.proargtypes)";

// This suits queries whose only marker is %1. kObjects and kColumns also hold a %2 and are filled
// by a two-argument arg() call instead.
QString Sql(const char* text)
{
    return QString::fromLatin1(text).arg(QLatin1String(kSchema));
}

// The leading space and AND let this text follow a complete condition, as it does at %2 of
// kColumns. The key, index and foreign key queries contain the same characters, and ReadTable
// hands this constant to SchemaTwin for them, so a change of spelling has to be made in both
// places.
const char kTableFilter[] = " AND c.relname = ?";

// A one-table read of {schema, table} with its schema-wide twin, the table's name last.
int ReadTable(KQConnection* connection, const char* text, const char* from,
              const QStringList& params, int columns,
              const std::function<void(const kqcatalogreader::Cells&)>& row, QString* error)
{
    // The schema condition is filled in before the twin is derived, so both texts carry it and
    // both take the schema as their first parameter.
    const QString sql = Sql(text);
    // The 1 is the position of the table in params, which therefore has to be {schema, table}. The
    // first columns argument is the cell where the twin has the table's name, just past the
    // query's own cells: a query of 3 cells uses 0 to 2, and the name is cell 3. The from text has
    // to be the outer FROM as the query spells it, since a subquery in the select list can have a
    // FROM of its own.
    return kqcatalogreader::ReadTable(
        connection, sql, params, 1,
        kqdbms::SchemaTwin(sql, QLatin1String(kTableFilter), QLatin1String(from),
                           QStringLiteral("c.relname")),
        columns, columns, row, error);
}

// The codes are those of confupdtype and confdeltype in pg_constraint. An empty cell is turned
// into a space, which matches no case, so both it and an unknown code give an empty string and
// at(0) is not called on empty text.
QString RuleText(const QString& code)
{
    switch (code.isEmpty() ? ' ' : code.at(0).toLatin1()) {
    case 'c': return QStringLiteral("Cascade");
    case 'n': return QStringLiteral("Set Null");
    case 'd': return QStringLiteral("Set Default");
    case 'r': return QStringLiteral("Restrict");
    case 'a': return QStringLiteral("No Action");
    default: return QString();
    }
}

// The type facts psqlODBC gives a column of the base type (a domain's base type) with the type
// modifier, as the properties show them and the comparison compares them: the SQL type, the
// length (a character type's size), the precision (the radix of a number, a numeric's digits)
// and the scale. A type the driver does not know is national text of the modifier's size less
// its four header bytes, or of 255. An interval is sized 255 too (the driver's own sizes of
// intervals follow no rule of their fields or precision).
void SetDriverTypeFacts(const QString& type, int typmod, KQColumnItem* c)
{
    // Lengths, precisions and scales are kept as text because the column item shows them as text;
    // an empty string means that the type has no such fact.
    struct Facts
    {
        const char* type;
        std::int16_t sqlType;
        const char* length;
        const char* precision;
        const char* scale;
    };
    // The names are pg_type's internal ones, so integer has to be looked up as int4 and double
    // precision as float8. Types whose facts depend on the modifier, such as numeric and varchar,
    // are left out and handled by the branches below.
    static const Facts kFacts[] = {
        {"int2", SQL_SMALLINT, "2", "10", "0"},
        {"int4", SQL_INTEGER, "4", "10", "0"},
        {"oid", SQL_INTEGER, "4", "10", "0"},
        {"int8", SQL_BIGINT, "8", "10", "0"},
        {"float4", SQL_REAL, "4", "10", "0"},
        {"float8", SQL_FLOAT, "8", "10", "0"},
        {"money", SQL_FLOAT, "4", "10", "0"},
        {"bool", SQL_BIT, "1", "", "0"},
        {"char", SQL_WCHAR, "1", "", ""},
        {"name", SQL_WVARCHAR, "63", "", ""},
        {"text", SQL_WLONGVARCHAR, "8190", "", ""},
        {"bytea", SQL_LONGVARBINARY, "-4", "", ""},
        {"date", SQL_TYPE_DATE, "6", "", ""},
        {"time", SQL_TYPE_TIME, "6", "", ""},
        {"timestamp", SQL_TYPE_TIMESTAMP, "16", "", ""},
        {"timestamptz", SQL_TYPE_TIMESTAMP, "16", "", ""},
        {"uuid", SQL_GUID, "16", "", ""},
        {"xml", SQL_WLONGVARCHAR, "255", "", ""},
        {"inet", SQL_WVARCHAR, "50", "", ""},
        {"cidr", SQL_WVARCHAR, "50", "", ""},
        {"macaddr", SQL_WVARCHAR, "17", "", ""},
        {"interval", SQL_WVARCHAR, "255", "", ""},
    };
    // These are the values for a type that neither the table nor a branch below recognizes. A
    // modifier of 14 gives the length 10, a modifier of 3 is used as it is, and 0 or -1 gives 255.
    std::int16_t sqlType = SQL_WVARCHAR;
    QString length = typmod > 4   ? QString::number(typmod - 4)
                     : typmod > 0 ? QString::number(typmod)
                                  : QStringLiteral("255");
    QString precision, scale;
    // The table is searched before the branches, so adding a type here takes precedence over any
    // branch that tests for the same name.
    const auto known = std::find_if(std::begin(kFacts), std::end(kFacts),
                                    [&](const Facts& f) { return type == QLatin1String(f.type); });
    if (known != std::end(kFacts)) {
        sqlType = known->sqlType;
        length = QString::fromLatin1(known->length);
        precision = QString::fromLatin1(known->precision);
        scale = QString::fromLatin1(known->scale);
    } else if (type == QLatin1String("numeric")) {
        // numeric(p,s): the modifier holds p and s past its four header bytes; 28,6 without.
        const int p = typmod >= 4 ? ((typmod - 4) >> 16) & 0xffff : 28;
        // For numeric(10,2) the modifier is 655366. Less 4 it is 655362, whose upper half is 10
        // and whose lower 16 bits are 2. A plain numeric has the modifier -1 and takes the fixed
        // pair instead of decoding a negative number.
        const int s = typmod >= 4 ? (typmod - 4) & 0xffff : 6;
        sqlType = SQL_NUMERIC;
        // The length is counted in characters: the digits plus one place for a sign and one for
        // the decimal point, so numeric(10,2) has the length 12.
        length = QString::number(p + 2);
        precision = QString::number(p);
        scale = QString::number(s);
    } else if (type == QLatin1String("varchar") || type == QLatin1String("bpchar")) {
        // bpchar is the internal name of char(n). Both types store their size plus four in the
        // modifier, so varchar(20) arrives as 24 and gets the length 20; without a declared size
        // the modifier is -1 and the length is 255.
        sqlType = type == QLatin1String("varchar") ? SQL_WVARCHAR : SQL_WCHAR;
        length = typmod > 4 ? QString::number(typmod - 4) : QStringLiteral("255");
    } else if (type == QLatin1String("bit")) {
        // bit(1) is a flag, a longer one text of its bits.
        sqlType = typmod == 1 ? SQL_BIT : SQL_VARCHAR;
        // A bit type's modifier is the bit count itself, with no header bytes to take off: bit(8)
        // has the modifier 8 and the length 8.
        length = typmod > 0 ? QString::number(typmod) : QStringLiteral("1");
    } else if (type == QLatin1String("_varchar") || type == QLatin1String("_bpchar")) {
        length = QStringLiteral("255"); // the driver sizes no array of text
    } else if (type == QLatin1String("timetz")) {
        // The modifier is the number of fractional digits and carries no header. The general rule
        // above would take 4 off the larger values and turn timetz(6) into 2.
        length = typmod > 0 ? QString::number(typmod) : QStringLiteral("255");
    }
    kqcatalogreader::SetTypeFacts(c, sqlType, length, precision, scale);
}

// Each relation's catalog rows as oid and xmin: any DDL on a table writes a row of its own
// (pg_class), of a column (pg_attribute), index, constraint or default, or takes one away.
const char kDefinitions[] =
    "SELECT c.relname, concat_ws('/', c.oid::text || ':' || c.xmin::text, "
    "(SELECT string_agg(a.attnum::text || ':' || a.xmin::text, ',' ORDER BY a.attnum) "
    "FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0), "
    "(SELECT string_agg(i.indexrelid::text || ':' || i.xmin::text || ':' || ic.xmin::text, ',' "
    "ORDER BY i.indexrelid) FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic "
    "ON ic.oid = i.indexrelid WHERE i.indrelid = c.oid), "
    "(SELECT string_agg(k.oid::text || ':' || k.xmin::text, ',' ORDER BY k.oid) "
    "FROM pg_catalog.pg_constraint k WHERE k.conrelid = c.oid), "
    "(SELECT string_agg(d.oid::text || ':' || d.xmin::text, ',' ORDER BY d.oid) "
    "FROM pg_catalog.pg_attrdef d WHERE d.adrelid = c.oid)) "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE %1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')";

// The same rows of the whole schema in one pass over each catalog (grouped and joined; a
// subquery a relation took the server a second at 5,000 tables).
const char kSchemaDefinitions[] =
    "SELECT c.relname, concat_ws('/', c.oid::text || ':' || c.xmin::text, a.s, i.s, k.s, d.s) "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN (SELECT a.attrelid AS r, string_agg(a.attnum::text || ':' || a.xmin::text, ',' "
    "ORDER BY a.attnum) AS s FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c "
    "ON c.oid = a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE %1 AND a.attnum > 0 GROUP BY a.attrelid) a ON a.r = c.oid "
    "LEFT JOIN (SELECT i.indrelid AS r, string_agg(i.indexrelid::text || ':' || i.xmin::text || "
    "':' || c.xmin::text, ',' ORDER BY i.indexrelid) AS s FROM pg_catalog.pg_index i "
    "JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid JOIN pg_catalog.pg_namespace n "
    "ON n.oid = c.relnamespace WHERE %1 GROUP BY i.indrelid) i ON i.r = c.oid "
    "LEFT JOIN (SELECT k.conrelid AS r, string_agg(k.oid::text || ':' || k.xmin::text, ',' "
    "ORDER BY k.oid) AS s FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_namespace n "
    "ON n.oid = k.connamespace WHERE %1 GROUP BY k.conrelid) k ON k.r = c.oid "
    "LEFT JOIN (SELECT d.adrelid AS r, string_agg(d.oid::text || ':' || d.xmin::text, ',' "
    "ORDER BY d.oid) AS s FROM pg_catalog.pg_attrdef d GROUP BY d.adrelid) d ON d.r = c.oid "
    "WHERE %1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')";

// The class holds no state of its own: each method picks a query, binds the schema and any name,
// and passes a callback that turns one row into one item. The integer result of the
// kqcatalogreader call is returned unchanged, and rows are added to out as they arrive, without
// clearing it first. The cell numbers in a callback follow the order of the select list, so a
// column added in the middle of a query shifts all later numbers and changes the count passed with
// it.
class PostgreSqlCatalog : public KQCatalogReader
{
public:
    // The text stored for a table is a fingerprint to compare with one read earlier, not something
    // to parse. xmin is the transaction that wrote the catalog row, so changed DDL gives a
    // different text even when the object ids stay the same.
    int ReadDefinitions(KQConnection* connection, const QString& schema, const QStringList& tables,
                        std::map<QString, QString>* out, QString* error) const override
    {
        // Appending the filter below works because kDefinitions ends inside its WHERE clause. An
        // ORDER BY added to that text would break the one-table form.
        QString sql = QString::fromLatin1(kDefinitions).arg(QLatin1String(kSchema));
        QStringList params{schema};
        // Exactly one name uses the query with a subquery for each catalog. Any other count, zero
        // included, reads the whole schema, and the callback keeps the wanted names; an empty list
        // therefore stores nothing.
        if (tables.size() == 1) {
            sql += QStringLiteral(" AND c.relname = ?");
            params << tables.first();
        } else {
            // Both queries put the parts in the same order: relation, columns, indexes,
            // constraints, defaults. concat_ws leaves out NULL parts, so a table with oid 16401,
            // xmin 750 and one column written by the same transaction gives "16401:750/1:750"
            // either way. The two texts have to be changed together, or a table would look altered
            // just because it was read by the other query.
            sql = QString::fromLatin1(kSchemaDefinitions).arg(QLatin1String(kSchema));
            // kSchemaDefinitions holds %1 four times and arg() fills each of them, so there are
            // four question marks to bind. The subquery over defaults has no schema condition and
            // takes no parameter.
            params = QStringList{schema, schema, schema, schema};
        }
        // The set makes the test for each row a hash lookup, where searching the list would cost a
        // pass over it for each relation of the schema. A requested table that the catalog does
        // not return simply has no entry in out.
        const QSet<QString> wanted(tables.begin(), tables.end());
        return kqcatalogreader::Read(
            connection, sql, params, 2,
            [&](const kqcatalogreader::Cells& cells) {
                const QString name = kqcatalogreader::Text(cells, 0);
                if (wanted.contains(name))
                    (*out)[name] = kqcatalogreader::Text(cells, 1);
            },
            error);
    }

    PostgreSqlCatalog() : KQCatalogReader(KQ_DB_POSTGRESQL) {}

    bool HasSchemas() const override { return true; }
    int ReadSchemas(KQConnection* connection, QStringList* out, QString* error) const override
    {
        // The query has no question mark, so the parameter list is empty.
        return kqcatalogreader::Read(connection, QString::fromLatin1(kSchemas), {}, 1,
                                     [out](const kqcatalogreader::Cells& cells) {
                                         *out << kqcatalogreader::Text(cells, 0);
                                     },
                                     error);
    }

    int ReadObjects(KQConnection* connection, const QString& schema, bool tables,
                    std::vector<KQCatalogObject>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        // Partitioned tables ('p') are listed with ordinary ones ('r'), and materialized views
        // ('m') with views. These are fixed literals that go into the SQL text at %2; the schema
        // alone is bound as a parameter.
        const QString kinds = tables ? QStringLiteral("'r', 'p'") : QStringLiteral("'v', 'm'");
        const QString sql = QString::fromLatin1(kObjects).arg(QLatin1String(kSchema), kinds);
        return kqcatalogreader::Read(
            connection, sql, {schema}, 2,
            [&](const kqcatalogreader::Cells& cells) {
                const QString kind = kqcatalogreader::Text(cells, 1);
                // The schema is stored as the caller gave it, so a listing made with an empty name
                // leaves it empty in the objects. Both 'r' and 'p' fall through to TABLE.
                out->push_back({schema, kqcatalogreader::Text(cells, 0),
                                kind == QLatin1String("m")   ? QStringLiteral("MATERIALIZED VIEW")
                                : kind == QLatin1String("v") ? QStringLiteral("VIEW")
                                                             : QStringLiteral("TABLE")});
            },
            error, stop);
    }

    int ReadColumns(KQConnection* connection, const QString& schema, const QString& table,
                    std::vector<KQCatalogColumn>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        using kqcatalogreader::Text;
        const QString schemaSql =
            QString::fromLatin1(kColumns).arg(QLatin1String(kSchema), QString());
        // Both ways of reading go through this one lambda, so the mapping of the 20 cells below is
        // written once and cannot differ between a single table and a whole schema.
        const auto read = [&](const std::function<void(const kqcatalogreader::Cells&)>& row) {
            if (table.isEmpty())
                return kqcatalogreader::Read(connection, schemaSql, {schema}, 20, row, error, stop);
            // The 1 is the table's position among the parameters, and the 0 is the cell of
            // schemaSql that holds the table's name. That name comes first here, unlike in the
            // twins that the ReadTable helper above builds.
            return kqcatalogreader::ReadTable(
                connection,
                QString::fromLatin1(kColumns).arg(QLatin1String(kSchema),
                                                  QLatin1String(kTableFilter)),
                {schema, table}, 1, schemaSql, 0, 20, row, error, stop);
        };
        return read(
            [&](const kqcatalogreader::Cells& cells) {
                KQCatalogColumn row;
                row.table = Text(cells, 0);
                KQColumnItem& c = row.column;
                c.m_columnName = Text(cells, 1);
                c.m_dataType = Text(cells, 2);
                c.m_nativeType = Text(cells, 3);
                // The cell reports NOT NULL, the opposite of what the field holds, so 1 becomes N.
                c.m_allowNulls = Text(cells, 4) == QLatin1String("1") ? QStringLiteral("N")
                                                                      : QStringLiteral("Y");
                // pg_attrdef keeps ordinary defaults and generation expressions alike, so this one
                // cell serves as the default, the generation expression or the nextval() call of a
                // serial column, depending on the cells that follow.
                const QString expression = Text(cells, 5);
                const QString identity = Text(cells, 6);
                // attidentity is 'a' or 'd' for an identity column and empty for any other, in
                // which case the field stays empty and the serial test further down can still fill
                // it.
                if (identity == QLatin1String("a"))
                    c.m_identity = QStringLiteral("ALWAYS");
                else if (identity == QLatin1String("d"))
                    c.m_identity = QStringLiteral("BY DEFAULT");
                // A generated column's expression is its default too, as the driver lists it.
                c.m_defaultValue = expression;
                if (Text(cells, 7) == QLatin1String("s")) {
                    c.m_generated = QStringLiteral("STORED");
                    c.m_generationExpression = expression;
                }
                // The query returns a collation only where it differs from the type's own, so an
                // empty value means the type's usual collation, or a type that has none.
                c.m_collation = Text(cells, 8);
                c.m_comment = Text(cells, 9);
                // A timestamp(3) column gives 3, a plain timestamp 6 and a date 0. An interval
                // keeps its precision in the low 16 bits of the modifier, where 65535 stands for
                // none given and is reported as 6.
                c.m_timePrecision = Text(cells, 13);
                // The labels come as quoted SQL literals in the enum's own order, such as
                // 'low','high', ready to stand in a list; quote_literal doubles a quote inside a
                // label. The cell is empty for a type that is not an enum.
                c.m_members = Text(cells, 14);
                // A serial column: a default of the sequence the column owns.
                if (c.m_identity.isEmpty() && Text(cells, 15) == QLatin1String("1") &&
                    expression.startsWith(QLatin1String("nextval(")))
                    c.m_identity = kqcatalogreader::kSerial;
                // The constraints are joined with AND in the order of their names. A CHECK over
                // two columns appears on both of them; one that names no column is given to the
                // first column that has not been dropped, so that it is not lost.
                c.m_checks = Text(cells, 16);
                // Cells 17 and 18 describe the base type, so a domain over varchar(20) arrives as
                // varchar with the modifier 24 and gets the length 20, while m_dataType above
                // keeps the domain's name.
                SetDriverTypeFacts(Text(cells, 17), Text(cells, 18).toInt(), &c);
                // The sequence behind an identity column is found through its internal dependency
                // ('i') in pg_depend. A default integer identity gives "START WITH 1 INCREMENT BY
                // 1 MINVALUE 1 MAXVALUE 2147483647 CACHE 1"; a column without identity gives an
                // empty text.
                c.m_identityOptions = Text(cells, 19);
                // c refers into row, so nothing may use it after this move.
                out->push_back(std::move(row));
            });
    }

    int ReadColumnNames(KQConnection* connection, const QString& schema,
                        std::vector<KQCatalogColumn>* out, QString* error,
                        KQLoadStop* stop) const override
    {
        // The rows come sorted by table and then by column number, so the columns of one table
        // stand together and in their declared order. Only the table and the column name are
        // filled in; the other fields keep the values they were constructed with.
        return kqcatalogreader::Read(
            connection, Sql(kColumnNames), {schema}, 2,
            [&](const kqcatalogreader::Cells& cells) {
                KQCatalogColumn row;
                row.table = kqcatalogreader::Text(cells, 0);
                row.column.m_columnName = kqcatalogreader::Text(cells, 1);
                out->push_back(std::move(row));
            },
            error, stop);
    }

    int ReadPrimaryKey(KQConnection* connection, const QString& schema, const QString& table,
                       KQPrimaryKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        // A key of several columns arrives as several rows with the same constraint name, each
        // making an item of its own. A table without a primary key gives no rows and leaves out as
        // it was.
        return ReadTable(
            connection, kKey, " FROM pg_catalog.pg_constraint k", {schema, table}, 3,
            [&](const kqcatalogreader::Cells& cells) {
                KQPrimaryKeyItem item;
                item.m_pkName = Text(cells, 0);
                item.m_columnName = Text(cells, 1);
                // The position counts from 1 and is kept as text.
                item.m_keySeq = Text(cells, 2);
                item.m_tableName = table;
                item.m_dbType = KQ_DB_POSTGRESQL;
                out->AddPrimaryKey(&item);
            },
            error);
    }

    int ReadIndexes(KQConnection* connection, const QString& schema, const QString& table,
                    KQIndexArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        // The from text names pg_index because kIndexes has subqueries over pg_collation and
        // pg_constraint, with their own FROM, ahead of the outer one.
        return ReadTable(
            connection, kIndexes, " FROM pg_catalog.pg_index x", {schema, table}, 12,
            [&](const kqcatalogreader::Cells& cells) {
                KQIndexItem item;
                // Each part of an index makes one item, and the items of an index share its name.
                // An index on (a, b) INCLUDE (c) gives three items, in that order.
                item.m_indexName = Text(cells, 0);
                item.m_indexOwner = Text(cells, 1);
                item.m_unique = Text(cells, 2) == QLatin1String("1") ? QStringLiteral("YES")
                                                                     : QStringLiteral("NO");
                // For a part that is an expression, where indkey holds 0, this is the expression's
                // text, such as lower(name), and not a column that could be looked up in the
                // table.
                item.m_columnName = Text(cells, 3);
                // The lowest bit of indoption marks a descending part. That vector counts from 0
                // while the parts count from 1, hence the k.n - 1 in the query.
                item.m_sortType = Text(cells, 4) == QLatin1String("1") ? QStringLiteral("DESC")
                                                                       : QStringLiteral("ASC");
                // The predicate is filled for a partial index only; an empty condition means that
                // the index covers all rows.
                item.m_condition = Text(cells, 5);
                item.m_kind = Text(cells, 6);
                item.m_included = Text(cells, 7) == QLatin1String("1");
                // The query reports 0 in the order cell for an INCLUDE column, which the line
                // above has turned into ASC. Such a column takes no part in the ordering, so the
                // value is removed again.
                if (item.m_included)
                    item.m_sortType.clear();
                item.m_collation = Text(cells, 8);
                // Only a departure from the default is reported. Ascending parts put NULLs last
                // and descending ones first, so option bits 0 and 3 give nothing, 2 gives NULLS
                // FIRST on an ascending part, and 1 gives NULLS LAST on a descending one.
                item.m_nulls = Text(cells, 9);
                // This is YES or empty. On a server whose pg_index lacks the column, the JSON
                // lookup yields NULL and the field stays empty instead of the query failing.
                item.m_nullsNotDistinct = Text(cells, 10);
                item.m_deferrable = Text(cells, 11);
                item.m_dbType = KQ_DB_POSTGRESQL;
                out->AddIndex(&item);
            },
            error);
    }

    int ReadForeignKeys(KQConnection* connection, const QString& schema, const QString& table,
                        KQForeignKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        // A foreign key over two columns arrives as two rows in key order, and each item carries
        // one pair of columns along with the facts of the whole constraint.
        return ReadTable(
            connection, kForeignKeys, " FROM pg_catalog.pg_constraint k", {schema, table}, 11,
            [&](const kqcatalogreader::Cells& cells) {
                KQForeignKeyItem item;
                item.m_fkName = Text(cells, 0);
                item.m_pkSchema = Text(cells, 1);
                item.m_pkTable = Text(cells, 2);
                item.m_pkColumn = Text(cells, 3);
                item.m_fkColumn = Text(cells, 4);
                // The query selects the update rule before the delete rule, so cell 5 belongs to
                // ON UPDATE and cell 6 to ON DELETE.
                item.m_updateRule = RuleText(Text(cells, 5));
                item.m_deleteRule = RuleText(Text(cells, 6));
                // This comes from the catalog and not from the schema argument, so it holds the
                // real name even when the argument was empty and meant the current schema.
                item.m_fkSchema = Text(cells, 7);
                item.m_deferrable = Text(cells, 8);
                item.m_match = Text(cells, 9);
                // The list is filled only where ON DELETE SET NULL or SET DEFAULT names particular
                // columns; an empty value means that the rule is not limited to some of them.
                item.m_deleteColumns = Text(cells, 10);
                item.m_fkTable = table;
                item.m_dbType = KQ_DB_POSTGRESQL;
                out->AddForeignKey(&item);
            },
            error);
    }

    bool HasProcedures() const override { return true; }
    int ReadProcedures(KQConnection* connection, const QString& schema, QStringList* out,
                       QString* error, KQLoadStop* stop) const override
    {
        // A name returned here can be handed to ReadProcedureText as it stands, whether it is bare
        // or carries its argument types. If an overload is added later, the bare name of the first
        // procedure changes to the longer form.
        return kqcatalogreader::Read(
            connection, Sql(kProcedures), {schema}, 1,
            [out](const kqcatalogreader::Cells& cells) { *out << kqcatalogreader::Text(cells, 0); },
            error, stop);
    }

    int ReadProcedureText(KQConnection* connection, const QString& schema, const QString& name,
                          QString* out, QString* error) const override
    {
        // The name is bound twice because the query compares it with the form that has argument
        // types and with the bare name. For the bare form, max() over prokind picks 'p' before
        // 'f', so a procedure hides a function of the same name. Several overloads can match a
        // bare name; their texts are appended one after another in the order of their argument
        // types.
        return kqcatalogreader::Read(
            connection, Sql(kProcedureText), {schema, name, name}, 1,
            [out](const kqcatalogreader::Cells& cells) { *out += kqcatalogreader::Text(cells, 0); },
            error);
    }
};

} // namespace

namespace kqcatalogreader {

// The reader is created on the first call and lives until the program ends, so callers may keep
// the reference.
const KQCatalogReader& PostgreSqlCatalog()
{
    // The leading :: is needed because this function has the same name as the class and hides it
    // inside the namespace.
    static const ::PostgreSqlCatalog reader;
    return reader;
}

} // namespace kqcatalogreader
