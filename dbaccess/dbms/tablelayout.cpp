/*
 * Reads a table's layout from the catalog of PostgreSQL, MariaDB or SQLite into a KQTableLayout
 * and turns the filled struct back into SQL or short texts. KQReadTableLayout resets the result
 * and picks one reader by the connection's DBMS; the functions that make clauses, partition
 * statements, facts and loss texts work on the struct alone and send no query. Partitions form a
 * tree of nested vectors, walked recursively with the parent before its children. The role
 * functions take another path: ReadLinks fetches the schema's child and parent pairs in one query,
 * for PostgreSQL only, and they derive their answers from that list.
 */
#include "dbaccess/dbms/tablelayout.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"

#include <QRegularExpression>

namespace {

using Cells = std::vector<std::optional<QString>>;

// A column past the end of the row and an SQL NULL both read as an empty string. The queries rely
// on it: a CASE without ELSE gives NULL, which the layout holds as an empty text.
QString Cell(const Cells& cells, size_t i)
{
    return i < cells.size() ? cells[i].value_or(QString()) : QString();
}

// The partitions of the PostgreSQL table of that oid, each with its own partitions.
bool ReadPgPartitions(KQConnection* c, const QString& oid, std::vector<KQTablePartition>* out,
                      QString* error, int depth = 0)
{
    // Runs parallel to *out: oids[i] belongs to (*out)[i]. That holds only when *out is empty on
    // entry, as it is for a freshly reset layout and for the new partition of each recursion.
    std::vector<QString> oids;
    const int read = kqdbms::ReadRows(
        c,
        QStringLiteral("SELECT k.relname, pg_catalog.pg_get_expr(k.relpartbound, k.oid), CASE "
                       "WHEN k.relkind = 'p' THEN pg_catalog.pg_get_partkeydef(k.oid) END, "
                       "CAST(k.oid AS text) FROM pg_catalog.pg_inherits i JOIN "
                       "pg_catalog.pg_class k ON k.oid = i.inhrelid WHERE i.inhparent = CAST(? "
                       "AS oid) AND k.relispartition ORDER BY k.relname"),
        {oid}, 4,
        [&](const Cells& cells) {
            KQTablePartition p;
            p.name = Cell(cells, 0);
            p.bound = Cell(cells, 1);
            p.partitionBy = Cell(cells, 2);
            out->push_back(p);
            oids.push_back(Cell(cells, 3));
        },
        error);
    if (!read)
        return false;
    // The recursion starts after the rows are all taken, so no query runs inside another's row
    // callback. Only a partition with its own key is asked for children, which spares a query for
    // each leaf. Depth 0 reads the table's direct partitions and depth 8 is the last one read,
    // which bounds the descent to nine levels.
    for (size_t i = 0; i < out->size() && depth < 8; ++i)
        if (!(*out)[i].partitionBy.isEmpty() &&
            !ReadPgPartitions(c, oids[i], &(*out)[i].partitions, error, depth + 1))
            return false;
    return true;
}

// The table's own facts, and the tables it inherits from in their order; in a catalog run each
// read once for the schema.
const char kPgTable[] =
    "SELECT CAST(c.oid AS text), CASE WHEN c.relkind = 'p' THEN "
    "pg_catalog.pg_get_partkeydef(c.oid) END, CASE WHEN c.relispartition THEN (SELECT "
    "p.relname FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class p ON p.oid = "
    "i.inhparent WHERE i.inhrelid = c.oid) END, CASE WHEN c.relispartition THEN "
    "pg_catalog.pg_get_expr(c.relpartbound, c.oid) END%1 FROM pg_catalog.pg_class c JOIN "
    "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
    "COALESCE(NULLIF(?, ''), current_schema())%2";
// An inheriting table can have several parents, and inhseqno is their order in its INHERITS list;
// sorted by name, the same table would be described differently.
const char kPgInherits[] =
    "SELECT p.relname%1 FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class p ON p.oid = "
    "i.inhparent JOIN pg_catalog.pg_class c ON c.oid = i.inhrelid JOIN pg_catalog.pg_namespace "
    "n ON n.oid = c.relnamespace WHERE n.nspname = COALESCE(NULLIF(?, ''), current_schema())%2 "
    "ORDER BY i.inhseqno";

// Makes two queries from one template. For a single table %1 is empty and %2 adds the filter on
// relname; for the whole schema %2 is empty and %1 adds relname behind the values. With 4 columns
// the values are cells 0 to 3 and the name is cell 4, so a new value in the template must go
// before %1 and raise the count. An empty qualifier falls back to current_schema().
int ReadPgTableRows(KQConnection* c, const char* sql, const QString& table, int columns,
                    const std::function<void(const Cells&)>& row, QString* error)
{
    const QString text = QString::fromLatin1(sql);
    return kqdbms::ReadTableRows(
        c, text.arg(QString(), QStringLiteral(" AND c.relname = ?")), {KQGetQualifier(c), table},
        1, text.arg(QStringLiteral(", c.relname"), QString()), columns, columns, row, error);
}

// The oid and the partition flag from the first query decide which of the other two are run.
bool ReadPg(KQConnection* c, const QString& table, KQTableLayout* layout, QString* error)
{
    QString oid;
    bool partition = false;
    const int read = ReadPgTableRows(
        c, kPgTable, table, 4,
        [&](const Cells& cells) {
            oid = Cell(cells, 0);
            layout->partitionBy = Cell(cells, 1);
            layout->partitionOf = Cell(cells, 2);
            layout->bound = Cell(cells, 3);
            partition = !layout->partitionOf.isEmpty();
        },
        error);
    if (!read)
        return false;
    // No row means that the catalog has no such table in the schema; this counts as read, with a
    // plain layout.
    if (oid.isEmpty())
        return true;
    // pg_inherits also holds the link of a partition to its parent. Without this test that parent,
    // already in partitionOf, would be listed as inheritance too.
    if (!partition &&
        !ReadPgTableRows(
            c, kPgInherits, table, 1,
            [&](const Cells& cells) { layout->inherits << Cell(cells, 0); }, error))
        return false;
    return !layout->IsPartitioned() || ReadPgPartitions(c, oid, &layout->partitions, error);
}

// Works in two steps: it counts the named partitions, and only for a partitioned table fetches the
// CREATE TABLE text and cuts the clause out of it.
bool ReadMariaDb(KQConnection* c, const QString& table, KQTableLayout* layout, QString* error)
{
    // In a catalog run the schema's partitions are read once.
    int partitions = 0;
    // A table without partitions still has a row in this view, with a NULL PARTITION_NAME, so the
    // filter on NULL is what makes a count of 0 mean not partitioned.
    if (!kqdbms::ReadTableRows(
            c,
            QStringLiteral("SELECT PARTITION_NAME FROM information_schema.PARTITIONS WHERE "
                           "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? "
                           "AND PARTITION_NAME IS NOT NULL"),
            {KQGetQualifier(c), table}, 1,
            QStringLiteral("SELECT PARTITION_NAME, TABLE_NAME FROM information_schema.PARTITIONS "
                           "WHERE TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND "
                           "PARTITION_NAME IS NOT NULL"),
            1, 1, [&](const Cells&) { ++partitions; }, error))
        return false;
    if (partitions == 0)
        return true;
    // The server's own text of the clause, from the table's CREATE TABLE as it shows it.
    QString create;
    // SHOW CREATE TABLE takes no bound parameter for the name, so it is quoted with backticks into
    // the text. The statement is the second column, after the table's name.
    if (!kqdbms::ReadRows(
            c,
            QStringLiteral("SHOW CREATE TABLE ") +
                KQQualifyName(KQGetQualifier(c), table, 1, QStringLiteral("`"), QStringLiteral("`")),
            {}, 2, [&](const Cells& cells) { create = Cell(cells, 1); }, error))
        return false;
    static const QRegularExpression head(QStringLiteral("\\n\\s*(/\\*!\\d+\\s*)?PARTITION BY "));
    qsizetype at = -1;
    QRegularExpressionMatch match;
    // The clause stands at the end of the statement, so the last match is kept over the same words
    // further up.
    for (auto it = head.globalMatch(create); it.hasNext();)
        match = it.next();
    if (!match.hasMatch())
        return true;
    // The stored text begins after the keywords, for example "RANGE (id) ...", as PostgreSQL's key
    // does. KQTableLayoutClause and Facts put "PARTITION BY" in front again.
    at = match.capturedEnd(0);
    QString clause = create.mid(at).trimmed();
    if (!match.captured(1).isEmpty() && clause.endsWith(QLatin1String("*/")))
        clause = clause.chopped(2).trimmed();
    layout->partitionBy = clause;
    return true;
}

// In a catalog run the schema's list is read once (pragma_table_list lists every table for each
// name asked).
bool ReadSqlite(KQConnection* c, const QString& table, KQTableLayout* layout, QString* error)
{
    // SQLite compares table names without regard to case, hence NOCASE in the query for one name.
    // A name that is not found leaves both flags false.
    return kqdbms::ReadTableRows(c,
                            QStringLiteral("SELECT wr, strict FROM pragma_table_list WHERE "
                                           "schema = 'main' AND name = ? COLLATE NOCASE"),
                            {table}, 0,
                            QStringLiteral("SELECT wr, strict, name FROM pragma_table_list WHERE "
                                           "schema = 'main'"),
                            2, 2,
                            [&](const Cells& cells) {
                                layout->withoutRowId = Cell(cells, 0).toInt() != 0;
                                layout->strict = Cell(cells, 1).toInt() != 0;
                            },
                            error) != 0;
}

// Each level is indented by two more spaces: under "  PARTITION p1 FOR VALUES FROM (1) TO (10)" a
// partition of p1 is listed as "    PARTITION p2 DEFAULT".
void PartitionFacts(const std::vector<KQTablePartition>& partitions, const QString& indent,
                    QStringList* out)
{
    for (const KQTablePartition& p : partitions) {
        QString line = indent + QStringLiteral("PARTITION ") + p.name + QLatin1Char(' ') + p.bound;
        if (!p.partitionBy.isEmpty())
            line += QStringLiteral(" PARTITION BY ") + p.partitionBy;
        *out << line;
        PartitionFacts(p.partitions, indent + QStringLiteral("  "), out);
    }
}

// The order matters when the statements are run: a partition must exist before a table can be made
// a partition of it, so each statement comes before those of its own partitions.
void PartitionStatements(const std::vector<KQTablePartition>& partitions, const QString& table,
                         const std::function<QString(const QString&)>& qualify, QStringList* out)
{
    for (const KQTablePartition& p : partitions) {
        const QString name = qualify(p.name);
        // The three texts go into one arg call, so a "%2" inside a quoted name is not taken for a
        // placeholder.
        QString statement =
            QStringLiteral("CREATE TABLE %1 PARTITION OF %2 %3").arg(name, table, p.bound);
        if (!p.partitionBy.isEmpty())
            statement += QStringLiteral(" PARTITION BY ") + p.partitionBy;
        *out << statement;
        // The qualified name becomes the parent in the next level's PARTITION OF. The `table`
        // parameter is used as given and never passed through qualify.
        PartitionStatements(p.partitions, name, qualify, out);
    }
}

} // namespace

// The order of the entries is fixed, so equal layouts give equal lists. The partitions follow
// their PARTITION BY line, and an empty vector adds nothing.
QStringList KQTableLayout::Facts() const
{
    QStringList out;
    if (!partitionOf.isEmpty())
        out << QStringLiteral("PARTITION OF %1 %2").arg(partitionOf, bound);
    if (!inherits.isEmpty())
        out << QStringLiteral("INHERITS (%1)").arg(inherits.join(QStringLiteral(", ")));
    if (IsPartitioned())
        out << QStringLiteral("PARTITION BY ") + partitionBy;
    PartitionFacts(partitions, QStringLiteral("  "), &out);
    if (withoutRowId)
        out << QStringLiteral("WITHOUT ROWID");
    if (strict)
        out << QStringLiteral("STRICT");
    return out;
}

bool KQReadTableLayout(KQConnection* connection, const QString& table, KQTableLayout* layout,
                       QString* error)
{
    *layout = KQTableLayout();
    // Without an open connection nothing is asked and *error stays as the caller left it; the
    // layout is already reset to a plain one.
    if (!connection || !connection->IsOpen())
        return false;
    switch (connection->m_dbType) {
    case KQ_DB_POSTGRESQL:
        return ReadPg(connection, table, layout, error);
    case KQ_DB_MYSQL:
        return ReadMariaDb(connection, table, layout, error);
    case KQ_DB_SQLITE:
        return ReadSqlite(connection, table, layout, error);
    // A DBMS without a reader is no failure: the caller gets true and the plain layout.
    default:
        return true;
    }
}

// The result starts with its own separator, so it can be appended straight to the closing
// parenthesis of the column list. The layout's text is written as it was read, so dbType must be
// the DBMS that the layout came from.
QString KQTableLayoutClause(int dbType, const KQTableLayout& layout)
{
    switch (dbType) {
    case KQ_DB_POSTGRESQL:
        return layout.IsPartitioned() ? QStringLiteral(" PARTITION BY ") + layout.partitionBy
                                      : QString();
    case KQ_DB_MYSQL:
        return layout.IsPartitioned() ? QStringLiteral("\r\nPARTITION BY ") + layout.partitionBy
                                      : QString();
    case KQ_DB_SQLITE: {
        QStringList options;
        if (layout.withoutRowId)
            options << QStringLiteral("WITHOUT ROWID");
        if (layout.strict)
            options << QStringLiteral("STRICT");
        return options.isEmpty() ? QString() : QLatin1Char(' ') + options.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// Gives an empty list for MariaDB and SQLite, whose readers never fill the vector; MariaDB's
// partitions are already part of the clause.
QStringList KQPartitionStatements(const KQTableLayout& layout, const QString& table,
                                  const std::function<QString(const QString&)>& qualify)
{
    QStringList out;
    PartitionStatements(layout.partitions, table, qualify, &out);
    return out;
}

QString KQLayoutLostText(int sourceDbType, int targetDbType, const KQTableLayout& layout)
{
    if (sourceDbType == targetDbType)
        return {};
    QStringList lost;
    // MariaDB's clause can run over several lines with its partition definitions. Only the first
    // is shown: "RANGE (id)\n(PARTITION p0 ...)" becomes "RANGE (id)".
    if (layout.IsPartitioned())
        lost << QStringLiteral("its partitioning (PARTITION BY %1)").arg(layout.partitionBy.section(
                    QLatin1Char('\n'), 0, 0).trimmed());
    if (!layout.partitionOf.isEmpty())
        lost << QStringLiteral("its place as a partition of '%1'").arg(layout.partitionOf);
    if (!layout.inherits.isEmpty())
        lost << QStringLiteral("its inheritance from %1").arg(layout.inherits.join(QStringLiteral(", ")));
    if (layout.withoutRowId)
        lost << QStringLiteral("WITHOUT ROWID");
    if (layout.strict)
        lost << QStringLiteral("STRICT");
    return lost.join(QStringLiteral(", "));
}

namespace {

// KQReadTableRoles writes this prefix and KQIsPartitionRole tests for it, so both must go on using
// the one constant.
const QLatin1String kPartitionOf("Partition of '");

// One row of pg_inherits with bare table names. A child with several parents has one link for
// each; the bound is empty for plain inheritance.
struct Link
{
    QString child;
    QString parent;
    bool partition = false;
    QString bound;
};

std::vector<Link> ReadLinks(KQConnection* c)
{
    std::vector<Link> links;
    if (!c || c->m_dbType != KQ_DB_POSTGRESQL || !c->IsOpen())
        return links;
    QString error;
    // Names are bare, so a parent in another schema is left out; it could be mistaken for a table
    // of this one. The sort keeps a child's links together and its parents in their declared
    // order.
    const int read = kqdbms::ReadRows(
        c,
        QStringLiteral("SELECT k.relname, p.relname, CASE WHEN k.relispartition THEN 1 ELSE 0 "
                       "END, COALESCE(pg_catalog.pg_get_expr(k.relpartbound, k.oid), '') FROM "
                       "pg_catalog.pg_inherits i JOIN pg_catalog.pg_class k ON k.oid = "
                       "i.inhrelid JOIN pg_catalog.pg_class p ON p.oid = i.inhparent JOIN "
                       "pg_catalog.pg_namespace n ON n.oid = k.relnamespace WHERE n.nspname = "
                       "COALESCE(NULLIF(?, ''), current_schema()) AND p.relnamespace = "
                       "k.relnamespace ORDER BY k.relname, i.inhseqno"),
        {KQGetQualifier(c)}, 4,
        [&](const Cells& cells) {
            links.push_back({Cell(cells, 0), Cell(cells, 1), Cell(cells, 2) == QLatin1String("1"),
                             Cell(cells, 3)});
        },
        &error);
    if (!read) {
        KQTrace("Table roles not read - '%s'\n", error.toUtf8().constData());
        // Rows that arrived before the failure are dropped, so the callers see either the whole
        // hierarchy or none of it.
        links.clear();
    }
    return links;
}

} // namespace

std::map<QString, QString> KQReadTableRoles(KQConnection* connection)
{
    std::map<QString, QString> roles;
    for (const Link& l : ReadLinks(connection)) {
        if (l.partition) {
            // Assignment here and emplace for the parent work together: a table that is both a
            // partition and partitioned ends with the partition text, whichever of its links comes
            // first.
            roles[l.child] = kPartitionOf + l.parent + QStringLiteral("' ") + l.bound;
            roles.emplace(l.parent, QStringLiteral("Partitioned table"));
        } else {
            // For a child not yet in the map, operator[] makes an empty role, which marks its
            // first parent. Links to a and then b give "Inherits from 'a', 'b'".
            QString& role = roles[l.child];
            role = role.isEmpty() ? QStringLiteral("Inherits from '%1'").arg(l.parent)
                                  : role + QStringLiteral(", '%1'").arg(l.parent);
            roles.emplace(l.parent, QStringLiteral("Parent of inheriting tables (read without them)"));
        }
    }
    return roles;
}

bool KQIsPartitionRole(const QString& role)
{
    return role.startsWith(kPartitionOf);
}

QStringList KQPartitionsOfListed(KQConnection* connection, const QStringList& names)
{
    // One parent for each name is enough, since a PostgreSQL partition has exactly one.
    std::map<QString, QString> parentOf;
    for (const Link& l : ReadLinks(connection))
        if (l.partition)
            parentOf[l.child] = l.parent;
    QStringList out;
    for (const QString& name : names) {
        QString up = name;
        // Climbs until a listed ancestor is found or the top is reached, for at most 16 steps.
        // With s a partition of m, m of p, and p and s listed, s passes the unlisted m, finds p
        // and is returned.
        for (int depth = 0; depth < 16; ++depth) {
            const auto found = parentOf.find(up);
            if (found == parentOf.end())
                break;
            up = found->second;
            if (names.contains(up)) {
                out << name;
                // Stops at the nearest listed ancestor, so a name with two of them is added once.
                break;
            }
        }
    }
    return out;
}
