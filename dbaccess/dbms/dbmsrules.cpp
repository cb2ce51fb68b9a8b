/*
 * Holds the behaviour a DBMS gets where its own rules do not override it, and the free functions
 * that work through those rules. KQRulesOf turns a DBMS type into a rules object, and the
 * comparing, reading and session functions ask that object wherever systems differ. Declared keys
 * and indexes are read in two steps: the catalog's rows first, then a pass in which the rules
 * amend them. The remake methods only build SQL text and leave running it to the caller. Catalog
 * queries go through kqdbms::ReadRows, which binds text parameters and hands rows to a callback.
 */
#include "dbaccess/dbms/dbmsrules.h"

#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/keyitems.h"

#include "core/sqltext/sqlscan.h"

#include <QRegularExpression>

#include <algorithm>

QString KQDdlNames::Quote(const QString& name) const
{
    return KQQualifyName(QString(), name, 1, start, end);
}

KQSessionSetting::~KQSessionSetting() = default;

KQDbmsRules::~KQDbmsRules() = default;

// The name opens the refusals of RemakeIndexSql, as in "The DBMS cannot hold a partial index", so
// an override should also read well at the start of a sentence.
QString KQDbmsRules::Name() const
{
    return QStringLiteral("The DBMS");
}

// Empty means no automatic key name is known; KQKeyNamesAlike then counts only an empty name as
// the DBMS's own.
QString KQDbmsRules::OwnKeyName(const QString&) const
{
    return {};
}

// Returns success and leaves the rows as they are, so KQGetDeclaredPrimaryKey goes on with what
// the catalog gave it.
int KQDbmsRules::ReadDeclaredKey(KQConnection*, const QString&, KQPrimaryKeyArray*, QString*) const
{
    return 1;
}

// The key's own index carries the key's name.
int KQDbmsRules::ReadDeclaredIndexes(KQConnection* connection, const QString& table,
                                     KQIndexArray* rows, QString* error) const
{
    // The key is read afresh here because the index rows do not say which of them belongs to it;
    // if that read fails, the rows are left untouched.
    KQPrimaryKeyArray key;
    if (!KQGetPrimaryKeyProperties(connection, table, &key, error))
        return 0;
    QStringList names;
    // A key without a name is left out, as an empty entry in the list would also match index rows
    // whose name is empty.
    for (const auto& row : key)
        if (!row->m_pkName.isEmpty())
            names << row->m_pkName;
    // Runs from the end so that removing a row does not shift those still to be looked at. An
    // index over several columns has several rows, and all of them go.
    for (int i = rows->GetSize() - 1; i >= 0; --i)
        if (names.contains(rows->GetAt(i)->m_indexName))
            rows->RemoveAt(i);
    return 1;
}

// Reports success without adding to either list, which a caller reads as an index nothing depends
// on.
int KQDbmsRules::ReadIndexDependents(KQConnection*, const QString&, const QString&, QStringList*,
                                     QStringList*, QString*) const
{
    return 1;
}

// The text starts with its own space and is empty where there is nothing to write, so it can be
// appended without a test. Columns a and b give " INCLUDE (a, b)", each name quoted by the
// target's rules.
QString KQIndexIncludeClause(const KQDdlNames& names, const KQIndexDefinition& index)
{
    if (index.included.isEmpty() || names.dbType != KQ_DB_POSTGRESQL)
        return {};
    QStringList columns;
    for (const QString& column : index.included)
        columns << names.Quote(column);
    return QStringLiteral(" INCLUDE (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

namespace {

// The index's kind where it is not the B-tree every DBMS makes by default.
QString IndexKind(const KQIndexDefinition& index)
{
    const QString kind = index.kind.trimmed().toUpper();
    return kind == QLatin1String("BTREE") ? QString() : kind;
}

// A kind of index the target's DBMS makes as such (MariaDB's FULLTEXT and SPATIAL; PostgreSQL's
// access methods); elsewhere it would become another index, or none.
bool HoldsIndexKind(int dbType, const QString& kind)
{
    if (kind.isEmpty())
        return true;
    if (dbType == KQ_DB_MYSQL)
        return kind == QLatin1String("FULLTEXT") || kind == QLatin1String("SPATIAL");
    if (dbType == KQ_DB_POSTGRESQL)
        return kind == QLatin1String("HASH") || kind == QLatin1String("GIN") ||
               kind == QLatin1String("GIST") || kind == QLatin1String("BRIN") ||
               kind == QLatin1String("SPGIST");
    return false;
}

// Builds one statement without a semicolon. names.table goes in as it stands, so it must already
// be quoted and qualified, while index and column names are quoted here. With prefixes on, a
// unique index ix over a (prefix 10) and b descending gives CREATE UNIQUE INDEX ix ON t (a(10), b
// DESC).
QString CreateIndexText(const KQDdlNames& names, const KQIndexDefinition& index, bool prefixes)
{
    QStringList parts;
    for (const KQIndexDefinition::Part& part : index.parts) {
        QString text = names.Quote(part.column);
        if (prefixes && !part.prefixLength.isEmpty())
            text += QLatin1Char('(') + part.prefixLength + QLatin1Char(')');
        // In PostgreSQL a collation is an identifier, and a bare en_US would be folded to lower
        // case and not found; elsewhere the name is written plain.
        if (!part.collation.isEmpty())
            text += QStringLiteral(" COLLATE ") + (names.dbType == KQ_DB_POSTGRESQL
                                                       ? names.Quote(part.collation)
                                                       : part.collation);
        if (part.descending)
            text += QStringLiteral(" DESC");
        if (!part.nulls.isEmpty())
            text += QLatin1Char(' ') + part.nulls;
        parts << text;
    }
    // MariaDB writes its kinds before INDEX, PostgreSQL its methods after the table.
    const QString kind = IndexKind(index);
    const bool before = !kind.isEmpty() && names.dbType == KQ_DB_MYSQL;
    const bool after = !kind.isEmpty() && names.dbType == KQ_DB_POSTGRESQL;
    QString sql = QStringLiteral("CREATE ") +
                  (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
                  (before ? kind + QLatin1Char(' ') : QString()) + QStringLiteral("INDEX ") +
                  names.Quote(index.name) + QStringLiteral(" ON ") + names.table +
                  (after ? QStringLiteral(" USING ") + kind.toLower() : QString()) +
                  QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The order of these clauses is fixed by PostgreSQL's grammar: INCLUDE, then NULLS NOT
    // DISTINCT, then WHERE last.
    sql += KQIndexIncludeClause(names, index);
    if (index.nullsNotDistinct)
        sql += QStringLiteral(" NULLS NOT DISTINCT");
    if (index.ignored)
        sql += QStringLiteral(" IGNORED");
    if (!index.condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.condition;
    if (names.upperCase)
        sql = sql.toUpper();
    return sql;
}

// What of the index the DBMS of dbType cannot make as it is (empty: nothing): a part's
// collation of another DBMS or on a DBMS without part collations, where NULLs sort, NULLS NOT
// DISTINCT, a deferred check, an index the optimizer ignores.
QString UnheldIndexFact(int dbType, const KQIndexDefinition& index)
{
    const bool postgres = dbType == KQ_DB_POSTGRESQL;
    for (const KQIndexDefinition::Part& part : index.parts) {
        // Collation names belong to one DBMS, so even a target with part collations takes only its
        // own: an SQLite index keeps NOCASE on SQLite but is refused on PostgreSQL.
        if (!part.collation.isEmpty() &&
            ((!postgres && dbType != KQ_DB_SQLITE) || index.dbType != dbType))
            return QStringLiteral("the collation %1 of a part on %2").arg(part.collation, part.column);
        if (!part.nulls.isEmpty() && !postgres)
            return QStringLiteral("%1 of a part on %2").arg(part.nulls, part.column);
    }
    if (index.nullsNotDistinct && !postgres)
        return QStringLiteral("an index whose NULLs are not distinct");
    // PostgreSQL can defer the check of a unique constraint but not of an index made by CREATE
    // INDEX, so the fact holds only where the index comes from a constraint.
    if (!index.deferrable.isEmpty() && (!postgres || !index.ofConstraint))
        return QStringLiteral("a %1 index").arg(index.deferrable);
    if (index.ignored && dbType != KQ_DB_MYSQL)
        return QStringLiteral("an index the optimizer ignores");
    return {};
}

// DropIndexSql ends its text with a semicolon, while the statements of a remake are separate list
// items without one. The last trim removes blanks that stood before the semicolon.
QString WithoutSemicolon(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql.trimmed();
}

} // namespace

// Without from there is nothing to drop, and without to the index is only dropped. All refusals
// come before the first statement is built, so an index the target cannot hold never costs it the
// old one. A refusal gives an empty list and sets error; an empty list with error untouched means
// both were null.
QStringList KQDbmsRules::RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                                        const KQIndexDefinition* to, QString* error) const
{
    if (to && !to->condition.isEmpty() && !HoldsPartialIndexes()) {
        // All texts go into one arg() call, which replaces in a single pass. With chained calls, a
        // condition such as name LIKE 'a%1' would have its %1 taken for a placeholder.
        if (error)
            *error = QStringLiteral("%1 cannot hold a partial index: index '%2' (WHERE %3) was "
                                    "not made, and the target was left as it was.")
                         .arg(Name(), to->name, to->condition);
        return {};
    }
    if (to) {
        const QString held = UnheldIndexFact(m_dbType, *to);
        if (!held.isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 cannot hold %2: index '%3' was not made, and the "
                                        "target was left as it was.")
                             .arg(Name(), held, to->name);
            return {};
        }
    }
    if (to && !HoldsIndexKind(m_dbType, IndexKind(*to))) {
        if (error)
            *error = QStringLiteral("%1 has no %2 index: index '%3' was not made, and the target "
                                    "was left as it was.")
                         .arg(Name(), IndexKind(*to), to->name);
        return {};
    }
    QStringList statements;
    // The drop comes first because the new index may carry the same name. The catalog's name is
    // preferred where it is given, since the DROP has to name the index as the database knows it.
    if (from)
        statements << WithoutSemicolon(DropIndexSql(
            names, from->catalogName.isEmpty() ? from->name : from->catalogName, from->owner));
    if (to)
        statements << CreateIndexText(names, *to, TakesIndexPrefixes());
    return statements;
}

// Drops before adding, as a table can hold only one primary key. Replacing pk_a by pk_b on id
// gives ALTER TABLE t DROP CONSTRAINT pk_a, then ALTER TABLE t ADD CONSTRAINT pk_b PRIMARY KEY
// (id). The order of the columns in to becomes their order in the key.
QStringList KQDbmsRules::RemakeKeySql(const KQDdlNames& names, bool hadKey, const QString& fromName,
                                      const QStringList& to, const QString& toName) const
{
    QStringList statements;
    if (hadKey)
        statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                          .arg(names.table, names.Quote(fromName));
    // No new columns means the table is to have no key: the list holds just the drop, or nothing
    // if there was no key either.
    if (to.isEmpty())
        return statements;
    QStringList columns;
    for (const QString& column : to)
        columns << names.Quote(column);
    const QString list =
        QStringLiteral("PRIMARY KEY (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    // Without a name to give, or on a DBMS that does not name its primary keys, the CONSTRAINT
    // clause is left out.
    if (toName.isEmpty() || !NamesPrimaryKey())
        statements << QStringLiteral("ALTER TABLE %1 ADD %2").arg(names.table, list);
    else
        statements << QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
                          .arg(names.table, names.Quote(toName), list);
    return statements;
}

QString KQDbmsRules::DropForeignKeySql(const KQDdlNames& names, const QString& name, bool) const
{
    return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(names.table, names.Quote(name));
}

QString KQDbmsRules::WithCheckClauses(const QString& columnSql, const QString& table,
                                      const QStringList& clauses) const
{
    if (clauses.isEmpty())
        return columnSql;
    // The result holds two statements in one text, parted by a semicolon and a line break. The
    // clauses are appended after arg() has run, so percent signs in a check expression stay as
    // they are.
    return columnSql + QStringLiteral(";\r\nALTER TABLE %1 ").arg(table) +
           clauses.join(QStringLiteral(", "));
}

// Null means there is no session setting to change; KQStrictWrites passes it on, so its callers
// must expect null on a good connection too.
std::unique_ptr<KQSessionSetting> KQDbmsRules::StrictColumnChanges(KQConnection*) const
{
    return nullptr;
}

QString KQDbmsRules::ChangedValuesCountSql(const QString&, const QString&, const QString&,
                                           const QString&) const
{
    return {};
}

// Unlike the neighbouring defaults this returns 0, with columns and error left untouched, so a
// caller may get 0 without a reason.
int KQDbmsRules::ReadNativeColumns(KQConnection*, const QString&, std::vector<KQNativeColumn>*,
                                   QString*) const
{
    return 0;
}

// The brackets added here are what KQStripDefaultParens takes off again in AddedColumnDefault: 0
// becomes (0) and then 0.
QString KQDbmsRules::ItemDefault(const QString& declared) const
{
    return QLatin1Char('(') + declared + QLatin1Char(')');
}

int KQDbmsRules::ReadIndexPartDetails(KQConnection*, const QString&, KQIndexPartDetails* out,
                                      QString*) const
{
    // Emptied even though nothing is read, so that details of a table read earlier into the same
    // object do not pass for this one's.
    out->clear();
    return 1;
}

int KQDbmsRules::ReadExpressionIndexes(KQConnection*, const QString&,
                                       std::vector<KQExpressionIndex>* out, QString*) const
{
    out->clear();
    return 1;
}

QString KQDbmsRules::TargetTableName(const KQConnection& target, const QString& name) const
{
    // The name is quoted for the target here; it is never re-written from another quoting.
    return KQGetQualifiedName(&target, name, 1);
}

QString KQDbmsRules::OwnTableName(const KQConnection&, const QString&) const
{
    return {};
}

bool KQDbmsRules::ColumnTakesNoDefault(const QString&, int) const
{
    return false;
}

bool KQDbmsRules::KeyInCreateTable(bool) const
{
    return false;
}

void KQDbmsRules::ScriptOwnIndexes(const QString&, const QStringList&, KQIndexArray*) const {}

QString KQDbmsRules::DropIndexSql(const KQDdlNames& names, const QString& indexName,
                                  const QString& indexOwner) const
{
    // An index the catalog names without its schema lives in its table's: a bare name would be
    // looked up wherever the session looks first.
    const QString owner = indexOwner.isEmpty() ? names.owner : indexOwner;
    QString sql = QStringLiteral("DROP INDEX ");
    if (!owner.isEmpty())
        sql += names.Quote(owner) + QLatin1Char('.');
    // The closing semicolon is part of the result; RemakeIndexSql takes it off before listing the
    // statement.
    return sql + names.Quote(indexName) + QLatin1Char(';');
}

QString KQDbmsRules::AlterColumnKeyword() const
{
    return QStringLiteral("MODIFY");
}

// A change gives, for example, ALTER TABLE t MODIFY c INT NOT NULL. Table, column and type are
// written as they come, so the caller quotes them. An override of AlterColumnKeyword changes the
// verb alone.
QString KQDbmsRules::AlterColumnSql(const KQColumnAlter& change, QString*) const
{
    QString sql = QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                      .arg(change.table, AlterColumnKeyword(), change.column, change.type);
    // NULL or NOT NULL is written only where it differs; otherwise the statement does not mention
    // it.
    if (change.nullsDiffer)
        sql += change.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    return sql;
}

bool KQDbmsRules::AddsWholeColumnLine(int) const
{
    return false;
}

QString KQDbmsRules::AddedColumnDefault(const QString& itemDefault) const
{
    return KQStripDefaultParens(itemDefault);
}

// Decides whether two key names count as the same. Names that differ still match if either DBMS
// fixes the key's name, or if both names are ones the systems gave by themselves.
bool KQKeyNamesAlike(int dbTypeA, const QString& tableA, const QString& nameA, int dbTypeB,
                     const QString& tableB, const QString& nameB, bool caseSensitive)
{
    if (nameA.compare(nameB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        return true;
    const KQDbmsRules& a = KQRulesOf(dbTypeA);
    const KQDbmsRules& b = KQRulesOf(dbTypeB);
    if (a.FixesKeyName() || b.FixesKeyName())
        return true;
    // A name is the DBMS's own if it is empty or equals what OwnKeyName gives for the table, in
    // any letter case even when caseSensitive is set. Both sides must pass: a chosen name against
    // an automatic one stays a difference.
    auto own = [](const KQDbmsRules& rules, const QString& table, const QString& name) {
        const QString given = rules.OwnKeyName(table);
        return name.isEmpty() ||
               (!given.isEmpty() && name.compare(given, Qt::CaseInsensitive) == 0);
    };
    return own(a, tableA, nameA) && own(b, tableB, nameB);
}

// Owners are compared only where both systems have them; otherwise one side has nothing to compare
// and the owners count as alike.
bool KQIndexOwnersAlike(int dbTypeA, const QString& ownerA, int dbTypeB, const QString& ownerB,
                        bool caseSensitive)
{
    return !KQRulesOf(dbTypeA).HasIndexOwners() || !KQRulesOf(dbTypeB).HasIndexOwners() ||
           ownerA.compare(ownerB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// Shortens a name to the length in UTF-8 bytes that both systems accept, cutting only between
// whole characters.
QString KQNameBothHold(int dbTypeA, int dbTypeB, const QString& name)
{
    const int a = KQRulesOf(dbTypeA).NameBytes();
    const int b = KQRulesOf(dbTypeB).NameBytes();
    // A limit of 0 or less means none is set. With 63 and 64 the smaller, 63, counts; with 63 and
    // 0 the maximum picks the one real limit, 63; with none on either side the name is returned
    // whole.
    const int limit = a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
    if (limit <= 0)
        return name;
    int bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        // A surrogate pair is taken as one step, since half of it is no valid character. With a
        // limit of 63, a name of 62 ASCII letters and an é needs 64 bytes, so the é is dropped and
        // 62 letters remain.
        const qsizetype step = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const int size = static_cast<int>(name.mid(i, step).toUtf8().size());
        if (bytes + size > limit)
            break;
        bytes += size;
        i += step;
    }
    return name.left(i);
}

// Restrict and No Action count as the same rule as soon as one of the two systems makes no
// difference between them. Other pairs, such as Cascade and No Action, must match by name.
bool KQForeignKeyRulesAlike(int dbTypeA, const QString& ruleA, int dbTypeB, const QString& ruleB,
                            bool caseSensitive)
{
    if (ruleA.compare(ruleB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        return true;
    if (!KQRulesOf(dbTypeA).RestrictIsNoAction() && !KQRulesOf(dbTypeB).RestrictIsNoAction())
        return false;
    auto restrictive = [](const QString& rule) {
        return rule.compare(QLatin1String("Restrict"), Qt::CaseInsensitive) == 0 ||
               rule.compare(QLatin1String("No Action"), Qt::CaseInsensitive) == 0;
    };
    return restrictive(ruleA) && restrictive(ruleB);
}

int KQGetDeclaredPrimaryKey(KQConnection* connection, const QString& table, KQPrimaryKeyArray* out,
                            QString* error)
{
    if (!connection || !out)
        return 0;
    // Rows are gathered here first and added to out only when both reads have succeeded, so a
    // failure leaves out as it was. It is not emptied beforehand: rows already in it stay.
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(connection, table, &rows, error) ||
        !KQRulesOf(connection->m_dbType).ReadDeclaredKey(connection, table, &rows, error))
        return 0;
    std::vector<const KQPrimaryKeyItem*> ordered;
    for (const auto& row : rows)
        ordered.push_back(row.get());
    // The sequence is text and is compared as a number, so 10 comes after 9. Rows with equal
    // numbers keep the catalog's order, and text that is no number counts as 0 and comes first.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const KQPrimaryKeyItem* a, const KQPrimaryKeyItem* b) {
                         return a->m_keySeq.toInt() < b->m_keySeq.toInt();
                     });
    for (const KQPrimaryKeyItem* row : ordered)
        out->AddPrimaryKey(row);
    return 1;
}

int KQGetDeclaredIndexes(KQConnection* connection, const QString& table, KQIndexArray* out,
                         QString* error)
{
    if (!connection || !out)
        return 0;
    // As with the primary key, out receives rows only after the rules have amended the whole set,
    // and it keeps what it already held.
    KQIndexArray rows;
    if (!KQGetIndexProperties(connection, table, &rows, 0, error) ||
        !KQRulesOf(connection->m_dbType).ReadDeclaredIndexes(connection, table, &rows, error))
        return 0;
    for (const auto& row : rows)
        out->AddIndex(row.get());
    return 1;
}

// Turns rows, one per index column, into one definition per index name, in the order the names
// first appear. Rows for a, b descending and an included c under ix become one index with the
// parts a and b DESC and the included column c. The parts follow the row order, so the rows must
// come in key order.
std::vector<KQIndexDefinition> KQIndexDefinitions(const KQIndexArray& rows)
{
    std::vector<KQIndexDefinition> out;
    for (const auto& row : rows) {
        auto found = std::find_if(out.begin(), out.end(), [&](const KQIndexDefinition& d) {
            return d.name == row->m_indexName;
        });
        if (found == out.end()) {
            KQIndexDefinition index;
            // What concerns the whole index is taken from its first row alone; later rows of the
            // same name add only their column.
            index.name = row->m_indexName;
            index.catalogName = row->m_catalogName;
            index.owner = row->m_indexOwner;
            index.unique = row->m_unique.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
            index.condition = row->m_condition;
            index.ofConstraint = row->m_ofConstraint;
            index.kind = row->m_kind;
            index.nullsNotDistinct = !row->m_nullsNotDistinct.isEmpty();
            index.deferrable = row->m_deferrable;
            index.ignored = !row->m_ignored.isEmpty();
            index.dbType = row->m_dbType;
            out.push_back(index);
            // Adding to the vector may move its elements and make the earlier iterator invalid, so
            // it is set anew.
            found = out.end() - 1;
        }
        // Included columns are stored with the index but are no part of its key, so their sort
        // order and collation are not read.
        if (row->m_included) {
            found->included << row->m_columnName;
            continue;
        }
        KQIndexDefinition::Part part;
        part.column = row->m_columnName;
        part.prefixLength = row->m_prefixLength;
        part.descending = row->m_sortType.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        part.collation = row->m_collation;
        part.nulls = row->m_nulls;
        found->parts.push_back(part);
    }
    return out;
}

std::unique_ptr<KQSessionSetting> KQStrictWrites(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return nullptr;
    return KQRulesOf(connection->m_dbType).StrictColumnChanges(connection);
}

std::unique_ptr<KQSessionSetting> KQRestoreWrites(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return nullptr;
    return KQRulesOf(connection->m_dbType).RestoreWrites(connection);
}

// There is a result for every type, so callers can use it without a test. A type unknown to
// OtherRules gets the generic rules, which are built with KQ_DB_OTHER and not with the type asked
// for.
const KQDbmsRules& KQRulesOf(int dbType)
{
    switch (dbType) {
    case KQ_DB_SQLITE:
        return kqdbms::SqliteRules();
    case KQ_DB_POSTGRESQL:
        return kqdbms::PostgreSqlRules();
    case KQ_DB_MYSQL:
        return kqdbms::MariaDbRules();
    default:
        if (const KQDbmsRules* rules = kqdbms::OtherRules(dbType))
            return *rules;
        return kqdbms::GenericRules();
    }
}

// Binds each parameter as wide text and runs the statement. The list is taken by value because
// ODBC reads bound buffers only at execution: the texts must stay in place until then.
SQLRETURN KQExecWithTextParams(odbc::Statement& statement, const QString& sql, QStringList params)
{
    SQLRETURN rc = statement.prepare(sql);
    if (!odbc::Succeeded(rc))
        return rc;
    // Sized before the loop, since the driver keeps the address of each length and a growing
    // vector would move them.
    std::vector<SQLLEN> lengths(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        QString& p = params[i];
        const auto at = static_cast<size_t>(i);
        // The length is in bytes and the column size in characters: with a two-byte SQLWCHAR,
        // "abc" has length 6 and size 3. The size is at least 1 because some drivers refuse 0 for
        // an empty text.
        lengths[at] = static_cast<SQLLEN>(p.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
        rc = statement.bindParameter(static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, SQL_WVARCHAR,
                                     static_cast<SQLULEN>(std::max<qsizetype>(p.size(), 1)), 0,
                                     const_cast<QChar*>(p.constData()), lengths[at], &lengths[at]);
        if (!odbc::Succeeded(rc))
            return rc;
    }
    rc = statement.execute();
    // Resetting the parameters clears the statement's diagnostics too: a failure keeps them for
    // its reason (the statement is not run again).
    if (odbc::Succeeded(rc))
        statement.freeStmt(SQL_RESET_PARAMS);
    return rc;
}

// Takes off one enclosing pair of brackets, if there is one: (0) becomes 0 and ((0)) becomes (0),
// while (a)+(b) stays whole. The result is trimmed on the outside only.
QString KQStripDefaultParens(const QString& value)
{
    const QString text = value.trimmed();
    if (text.size() < 2 || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return text;
    // The first "(" must close at the last character; quoted parentheses do not count.
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            // A doubled quote inside a literal closes it and opens it again at once, so 'it''s)'
            // is still skipped as a whole.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
            if (depth == 0 && i != text.size() - 1)
                return text;
        }
    }
    // A depth other than 0 means the brackets do not balance, as in ((a), or that a quote was
    // never closed; the text is then returned with its brackets.
    return depth == 0 ? text.mid(1, text.size() - 2) : text;
}

namespace kqdbms {

const KQDbmsRules& GenericRules()
{
    // Made on the first call and kept until the program ends, so the references KQRulesOf hands
    // out stay valid.
    static const KQDbmsRules rules(KQ_DB_OTHER);
    return rules;
}

namespace {

int ReadRowsOnce(KQConnection* connection, const QString& sql, const QStringList& params,
                 int columns,
                 const std::function<void(const std::vector<std::optional<QString>>&)>& row,
                 QString* error, KQLoadStop* stop);

// SQLite's statement fails where another connection changed the schema while it ran (SQLITE_SCHEMA,
// "database schema has changed (17)"): it is run again, a few times, and its rows are handed on
// only once it has read them all.
bool SchemaChanged(const QString& error)
{
    // Judged by the message alone, so the driver's text has to arrive here unchanged.
    return error.contains(QLatin1String("schema has changed"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("(17)"));
}

} // namespace

int ReadRows(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
             const std::function<void(const std::vector<std::optional<QString>>&)>& row,
             QString* error, KQLoadStop* stop)
{
    // For other systems each row goes to the callback as it is fetched, so the callback may
    // already have seen rows when 0 is returned.
    if (!connection || connection->m_dbType != KQ_DB_SQLITE)
        return ReadRowsOnce(connection, sql, params, columns, row, error, stop);
    constexpr int kTries = 20;
    QString why;
    for (int attempt = 1;; ++attempt) {
        // New for each attempt: rows of a broken read are thrown away, or the next attempt would
        // deliver them twice.
        std::vector<std::vector<std::optional<QString>>> rows;
        why.clear();
        const int read = ReadRowsOnce(
            connection, sql, params, columns,
            [&rows](const std::vector<std::optional<QString>>& cells) { rows.push_back(cells); },
            &why, stop);
        if (read) {
            for (const auto& cells : rows)
                row(cells);
            return 1;
        }
        // Gives up after the twentieth attempt, on any other error, or once a stop is requested.
        // The caller sees the reason of the last attempt only.
        if (attempt >= kTries || !SchemaChanged(why) || (stop && stop->requested())) {
            if (error)
                *error = why;
            return 0;
        }
        KQTrace("Catalog read: the schema changed under the statement; read again (%d)\n",
                attempt);
    }
}

namespace {

int ReadRowsOnce(KQConnection* connection, const QString& sql, const QStringList& params,
                 int columns,
                 const std::function<void(const std::vector<std::optional<QString>>&)>& row,
                 QString* error, KQLoadStop* stop)
{
    if (KQCatalogRunScope::Active(connection))
        KQTrace("Catalog run: query to the server: '%s'\n", sql.left(100).toUtf8().constData());
    // An exception thrown by the row callback in this call also ends up as an error text. For
    // SQLite the caller's callback runs later, in ReadRows, and its exceptions pass on to the
    // caller.
    try {
        odbc::Statement st(*connection->Database());
        // Starts as an error so that a statement that could not be opened skips the loop and is
        // reported below.
        SQLRETURN rc = SQL_ERROR;
        if (st.ok()) {
            const KQLoadCallScope scope(stop, &st);
            rc = KQExecWithTextParams(st, sql, params);
        }
        // One buffer serves all rows, so a callback must copy what it wants to keep.
        std::vector<std::optional<QString>> cells(static_cast<size_t>(columns));
        // MariaDB Connector/ODBC opens an iconv converter for every value read wide: where its
        // narrow text is UTF-8 the catalog's texts are read narrow (the SQLite driver's
        // narrow reads are no faster than its wide ones).
        const bool utf8 =
            connection->m_dbType == KQ_DB_MYSQL && connection->Database()->textIsUtf8();
        std::optional<QByteArray> bytes;
        auto get = [&](int i) {
            std::optional<QString>& cell = cells[static_cast<size_t>(i)];
            if (!utf8)
                return st.getText(static_cast<SQLUSMALLINT>(i + 1), &cell);
            const SQLRETURN got = st.getUtf8(static_cast<SQLUSMALLINT>(i + 1), &bytes);
            if (odbc::Succeeded(got)) {
                // A NULL must clear the cell, as it would otherwise still show the value of the
                // row before.
                if (bytes)
                    cell = QString::fromUtf8(*bytes);
                else
                    cell.reset();
            }
            return got;
        };
        auto fetch = [&] {
            const KQLoadCallScope scope(stop, &st);
            return st.fetch();
        };
        // The fetch result stays in rc, so after a full read it is SQL_NO_DATA, the one value
        // accepted as success after the loop.
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = fetch())) {
            if (stop && stop->requested()) {
                if (error)
                    *error = QStringLiteral("The load was stopped");
                return 0;
            }
            // Stops at the first column that fails; the row is then not handed on, and rc carries
            // the failure to the check below.
            for (int i = 0; i < columns && odbc::Succeeded(rc); ++i)
                rc = get(i);
            if (!odbc::Succeeded(rc))
                break;
            row(cells);
        }
        if (rc != SQL_NO_DATA) {
            if (error)
                *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return 0;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return 0;
    }
    return 1;
}

} // namespace

} // namespace kqdbms
