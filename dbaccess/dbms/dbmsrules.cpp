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

QString KQDbmsRules::Name() const
{
    return QStringLiteral("The DBMS");
}

QString KQDbmsRules::OwnKeyName(const QString&) const
{
    return {};
}

int KQDbmsRules::ReadDeclaredKey(KQConnection*, const QString&, KQPrimaryKeyArray*, QString*) const
{
    return 1;
}

// The key's own index carries the key's name.
int KQDbmsRules::ReadDeclaredIndexes(KQConnection* connection, const QString& table,
                                     KQIndexArray* rows, QString* error) const
{
    KQPrimaryKeyArray key;
    if (!KQGetPrimaryKeyProperties(connection, table, &key, error))
        return 0;
    QStringList names;
    for (const auto& row : key)
        if (!row->m_pkName.isEmpty())
            names << row->m_pkName;
    for (int i = rows->GetSize() - 1; i >= 0; --i)
        if (names.contains(rows->GetAt(i)->m_indexName))
            rows->RemoveAt(i);
    return 1;
}

int KQDbmsRules::ReadIndexDependents(KQConnection*, const QString&, const QString&, QStringList*,
                                     QStringList*, QString*) const
{
    return 1;
}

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

QString CreateIndexText(const KQDdlNames& names, const KQIndexDefinition& index, bool prefixes)
{
    QStringList parts;
    for (const KQIndexDefinition::Part& part : index.parts) {
        QString text = names.Quote(part.column);
        if (prefixes && !part.prefixLength.isEmpty())
            text += QLatin1Char('(') + part.prefixLength + QLatin1Char(')');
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
        if (!part.collation.isEmpty() &&
            ((!postgres && dbType != KQ_DB_SQLITE) || index.dbType != dbType))
            return QStringLiteral("the collation %1 of a part on %2").arg(part.collation, part.column);
        if (!part.nulls.isEmpty() && !postgres)
            return QStringLiteral("%1 of a part on %2").arg(part.nulls, part.column);
    }
    if (index.nullsNotDistinct && !postgres)
        return QStringLiteral("an index whose NULLs are not distinct");
    if (!index.deferrable.isEmpty() && (!postgres || !index.ofConstraint))
        return QStringLiteral("a %1 index").arg(index.deferrable);
    if (index.ignored && dbType != KQ_DB_MYSQL)
        return QStringLiteral("an index the optimizer ignores");
    return {};
}

QString WithoutSemicolon(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql.trimmed();
}

} // namespace

QStringList KQDbmsRules::RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                                        const KQIndexDefinition* to, QString* error) const
{
    if (to && !to->condition.isEmpty() && !HoldsPartialIndexes()) {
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
    if (from)
        statements << WithoutSemicolon(DropIndexSql(
            names, from->catalogName.isEmpty() ? from->name : from->catalogName, from->owner));
    if (to)
        statements << CreateIndexText(names, *to, TakesIndexPrefixes());
    return statements;
}

QStringList KQDbmsRules::RemakeKeySql(const KQDdlNames& names, bool hadKey, const QString& fromName,
                                      const QStringList& to, const QString& toName) const
{
    QStringList statements;
    if (hadKey)
        statements << QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2")
                          .arg(names.table, names.Quote(fromName));
    if (to.isEmpty())
        return statements;
    QStringList columns;
    for (const QString& column : to)
        columns << names.Quote(column);
    const QString list =
        QStringLiteral("PRIMARY KEY (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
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
    return columnSql + QStringLiteral(";\r\nALTER TABLE %1 ").arg(table) +
           clauses.join(QStringLiteral(", "));
}

std::unique_ptr<KQSessionSetting> KQDbmsRules::StrictColumnChanges(KQConnection*) const
{
    return nullptr;
}

QString KQDbmsRules::ChangedValuesCountSql(const QString&, const QString&, const QString&,
                                           const QString&) const
{
    return {};
}

int KQDbmsRules::ReadNativeColumns(KQConnection*, const QString&, std::vector<KQNativeColumn>*,
                                   QString*) const
{
    return 0;
}

QString KQDbmsRules::ItemDefault(const QString& declared) const
{
    return QLatin1Char('(') + declared + QLatin1Char(')');
}

int KQDbmsRules::ReadIndexPartDetails(KQConnection*, const QString&, KQIndexPartDetails* out,
                                      QString*) const
{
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
    return sql + names.Quote(indexName) + QLatin1Char(';');
}

QString KQDbmsRules::AlterColumnKeyword() const
{
    return QStringLiteral("MODIFY");
}

QString KQDbmsRules::AlterColumnSql(const KQColumnAlter& change, QString*) const
{
    QString sql = QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                      .arg(change.table, AlterColumnKeyword(), change.column, change.type);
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

bool KQKeyNamesAlike(int dbTypeA, const QString& tableA, const QString& nameA, int dbTypeB,
                     const QString& tableB, const QString& nameB, bool caseSensitive)
{
    if (nameA.compare(nameB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
        return true;
    const KQDbmsRules& a = KQRulesOf(dbTypeA);
    const KQDbmsRules& b = KQRulesOf(dbTypeB);
    if (a.FixesKeyName() || b.FixesKeyName())
        return true;
    auto own = [](const KQDbmsRules& rules, const QString& table, const QString& name) {
        const QString given = rules.OwnKeyName(table);
        return name.isEmpty() ||
               (!given.isEmpty() && name.compare(given, Qt::CaseInsensitive) == 0);
    };
    return own(a, tableA, nameA) && own(b, tableB, nameB);
}

bool KQIndexOwnersAlike(int dbTypeA, const QString& ownerA, int dbTypeB, const QString& ownerB,
                        bool caseSensitive)
{
    return !KQRulesOf(dbTypeA).HasIndexOwners() || !KQRulesOf(dbTypeB).HasIndexOwners() ||
           ownerA.compare(ownerB, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

QString KQNameBothHold(int dbTypeA, int dbTypeB, const QString& name)
{
    const int a = KQRulesOf(dbTypeA).NameBytes();
    const int b = KQRulesOf(dbTypeB).NameBytes();
    const int limit = a > 0 && b > 0 ? std::min(a, b) : std::max(a, b);
    if (limit <= 0)
        return name;
    int bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        const qsizetype step = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const int size = static_cast<int>(name.mid(i, step).toUtf8().size());
        if (bytes + size > limit)
            break;
        bytes += size;
        i += step;
    }
    return name.left(i);
}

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

namespace {

// A quoted name that means the same unquoted: lower-case letters, digits and "_" (names that
// fold to lower case unquoted, on every DBMS here).
bool PlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

// One piece of a condition: a word (a name or number, lower case; also a quoted name that needs
// no quotes), a string literal, a quoted name kept as written, one punctuation character, or a
// parenthesis.
struct ConditionToken
{
    enum Kind
    {
        Word,
        Literal,
        QuotedName,
        Punctuation,
        Open,
        Close
    };
    Kind kind;
    QString text;

    bool IsWord(const char* word) const { return kind == Word && text == QLatin1String(word); }
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('.');
}

std::vector<ConditionToken> ConditionTokens(const QString& text)
{
    std::vector<ConditionToken> tokens;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace())
            continue;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // The quoted text whole, its doubled quotes inside.
            qsizetype end = i + 1;
            while (end < text.size()) {
                if (text[end] == c && end + 1 < text.size() && text[end + 1] == c)
                    end += 2;
                else if (text[end] == c)
                    break;
                else
                    ++end;
            }
            const QString quoted = text.mid(i, end - i + 1);
            const QString inside = quoted.mid(1, quoted.size() - 2);
            const bool closed = end < text.size();
            if (c == QLatin1Char('\''))
                tokens.push_back({ConditionToken::Literal, quoted});
            else if (closed && PlainName(inside))
                tokens.push_back({ConditionToken::Word, inside});
            else
                tokens.push_back({ConditionToken::QuotedName, quoted});
            i = end;
            continue;
        }
        if (IsWordChar(c)) {
            qsizetype end = i;
            while (end < text.size() && IsWordChar(text[end]))
                ++end;
            tokens.push_back({ConditionToken::Word, text.mid(i, end - i).toLower()});
            i = end - 1;
            continue;
        }
        const ConditionToken::Kind kind = c == QLatin1Char('(')   ? ConditionToken::Open
                                          : c == QLatin1Char(')') ? ConditionToken::Close
                                                                  : ConditionToken::Punctuation;
        tokens.push_back({kind, QString(c)});
    }
    return tokens;
}

// The tokens without the casts to a text type that PostgreSQL prints around a text column and a
// string literal (`((s)::text = 'x'::text)` for `s = 'x'`).
std::vector<ConditionToken> WithoutTextCasts(const std::vector<ConditionToken>& in)
{
    // The length of a text type's name at i (0: none there).
    auto textType = [&in](size_t i) -> size_t {
        if (i >= in.size())
            return 0;
        if (in[i].IsWord("text") || in[i].IsWord("varchar") || in[i].IsWord("bpchar"))
            return 1;
        return in[i].IsWord("character") && i + 1 < in.size() && in[i + 1].IsWord("varying") ? 2
                                                                                             : 0;
    };
    auto castAt = [&](size_t i) -> size_t {
        if (i + 1 >= in.size() || in[i].text != QLatin1String(":") ||
            in[i + 1].text != QLatin1String(":") || in[i].kind != ConditionToken::Punctuation)
            return 0;
        const size_t type = textType(i + 2);
        return type == 0 ? 0 : 2 + type;
    };
    std::vector<ConditionToken> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].kind == ConditionToken::Open && i + 2 < in.size() &&
            (in[i + 1].kind == ConditionToken::Word ||
             in[i + 1].kind == ConditionToken::QuotedName) &&
            in[i + 2].kind == ConditionToken::Close) {
            if (const size_t cast = castAt(i + 3)) {
                out.push_back(in[i + 1]);
                i += 2 + cast;
                continue;
            }
        }
        out.push_back(in[i]);
        // After a literal or a name (`c::text` in a CHECK's text).
        if (in[i].kind == ConditionToken::Literal || in[i].kind == ConditionToken::Word ||
            in[i].kind == ConditionToken::QuotedName)
            i += castAt(i + 1);
    }
    return out;
}

// What a cast to the type at in[i] (after "::") does to a literal: the type's words, and
// whether a number, or a text, keeps its value there.
struct LiteralCastType
{
    size_t length = 0;         // the type's words (0: no type this knows)
    bool wholeNumbers = false; // a whole number stays itself (an integer type, real)
    bool numbers = false;      // any number stays itself (numeric, decimal, double precision)
    bool texts = false;        // a date or time type: the text reads as that value
};

LiteralCastType CastTypeAt(const std::vector<ConditionToken>& in, size_t i)
{
    LiteralCastType type;
    if (i >= in.size() || in[i].kind != ConditionToken::Word)
        return type;
    auto word = [&in](size_t at, const char* text) {
        return at < in.size() && in[at].IsWord(text);
    };
    static const QStringList integers = {
        QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("int"),
        QStringLiteral("bigint"),   QStringLiteral("int2"),    QStringLiteral("int4"),
        QStringLiteral("int8"),     QStringLiteral("real"),    QStringLiteral("float4")};
    const QString& w = in[i].text;
    if (integers.contains(w)) {
        type.length = 1;
        type.wholeNumbers = true;
    } else if (w == QLatin1String("numeric") || w == QLatin1String("decimal") ||
               w == QLatin1String("float8")) {
        type.length = 1;
        type.numbers = true;
    } else if (w == QLatin1String("double") && word(i + 1, "precision")) {
        type.length = 2;
        type.numbers = true;
    } else if (w == QLatin1String("date") || w == QLatin1String("timestamptz") ||
               w == QLatin1String("timetz")) {
        type.length = 1;
        type.texts = true;
    } else if (w == QLatin1String("timestamp") || w == QLatin1String("time")) {
        type.length = (word(i + 1, "with") || word(i + 1, "without")) && word(i + 2, "time") &&
                              word(i + 3, "zone")
                          ? 4
                          : 1;
        type.texts = true;
    }
    // A size or precision ((10,2), (3)) may round the value.
    if (type.length && i + type.length < in.size() &&
        in[i + type.length].kind == ConditionToken::Open)
        return {};
    return type;
}

// The tokens without the casts PostgreSQL prints around a literal the cast leaves as it is:
// '-5'::integer as -5, (10)::numeric as 10, ('-1.5'::numeric)::double precision as -1.5,
// '2020-01-01'::date as '2020-01-01'; and a column's cast to numeric ((a)::numeric > 1.5 for an
// integer a), which keeps its value. A cast that may change the value ((1.5)::integer,
// (b)::integer, a type with a size) stays.
std::vector<ConditionToken> WithoutLiteralCasts(std::vector<ConditionToken> tokens)
{
    using T = ConditionToken;
    static const QRegularExpression numberText(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    static const QRegularExpression wholeText(QStringLiteral("^-?\\d+$"));
    auto keeps = [](const LiteralCastType& type, const QString& number) {
        return type.length &&
               (type.numbers || (type.wholeNumbers && wholeText.match(number).hasMatch()));
    };
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<T> in = std::move(tokens);
        tokens.clear();
        auto punct = [&in](size_t i, char c) {
            return i < in.size() && in[i].kind == T::Punctuation && in[i].text == QLatin1Char(c);
        };
        auto cast = [&](size_t i) { return punct(i, ':') && punct(i + 1, ':'); };
        auto number = [&](const QString& text, bool minus) {
            if (minus)
                tokens.push_back({T::Punctuation, QStringLiteral("-")});
            tokens.push_back({T::Word, text});
            changed = true;
        };
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i].kind == T::Literal && cast(i + 1)) {
                const LiteralCastType type = CastTypeAt(in, i + 3);
                const QString inside = in[i].text.mid(1, in[i].text.size() - 2);
                if (numberText.match(inside).hasMatch() && keeps(type, inside)) {
                    const bool minus = inside.startsWith(QLatin1Char('-'));
                    number(inside.mid(minus ? 1 : 0), minus);
                    i += 2 + type.length;
                    continue;
                }
                if (type.length && type.texts) {
                    tokens.push_back(in[i]);
                    changed = true;
                    i += 2 + type.length;
                    continue;
                }
            }
            // (5)::numeric, (- 1.5)::double precision, 5::numeric
            size_t at = i;
            const bool grouped = in[at].kind == T::Open;
            if (grouped)
                ++at;
            const bool minus = grouped && punct(at, '-');
            if (minus)
                ++at;
            if (at < in.size() && in[at].kind == T::Word &&
                numberText.match(in[at].text).hasMatch()) {
                size_t after = at + 1;
                const bool closed = !grouped || (after < in.size() && in[after].kind == T::Close);
                if (grouped)
                    ++after;
                if (closed && cast(after)) {
                    const LiteralCastType type = CastTypeAt(in, after + 2);
                    if (keeps(type, in[at].text)) {
                        number(in[at].text, minus);
                        i = after + 1 + type.length;
                        continue;
                    }
                }
            }
            // A column widened to numeric ((a)::numeric > 1.5), which keeps its value.
            const bool name = at < in.size() && !minus &&
                              ((in[at].kind == T::Word && !in[at].text.front().isDigit()) ||
                               in[at].kind == T::QuotedName);
            if (name) {
                size_t after = at + 1;
                const bool closed = !grouped || (after < in.size() && in[after].kind == T::Close);
                if (grouped)
                    ++after;
                const bool toNumeric =
                    after + 2 < in.size() &&
                    (in[after + 2].IsWord("numeric") || in[after + 2].IsWord("decimal")) &&
                    CastTypeAt(in, after + 2).length == 1;
                if (closed && cast(after) && toNumeric) {
                    tokens.push_back(in[at]);
                    changed = true;
                    i = after + 2;
                    continue;
                }
            }
            tokens.push_back(in[i]);
        }
    }
    return tokens;
}

// The tokens with what one DBMS prints for what another writes otherwise in one spelling:
// SQLite's == as =, != as <>, PostgreSQL's ~~ and !~~ as LIKE and NOT LIKE and its
// = ANY (ARRAY[...]) (with a cast of the array, `= ANY ((ARRAY[...])::text[])` or
// `= ANY (ARRAY[...]::text[])`) as IN (...) and <> ALL (ARRAY[...]) as NOT IN (...), and
// x [NOT] BETWEEN a AND b of single values as PostgreSQL prints it: (x >= a AND x <= b), or
// (x < a OR x > b).
std::vector<ConditionToken> OneSpelling(const std::vector<ConditionToken>& in)
{
    using T = ConditionToken;
    const size_t n = in.size();
    auto punct = [&](size_t i, char c) {
        return i < n && in[i].kind == T::Punctuation && in[i].text == QLatin1Char(c);
    };
    auto kind = [&](size_t i, T::Kind k) { return i < n && in[i].kind == k; };
    std::vector<T> out;
    for (size_t i = 0; i < n; ++i) {
        if (punct(i, '=') && punct(i + 1, '=')) {
            out.push_back(in[i]);
            ++i;
            continue;
        }
        if (punct(i, '!') && punct(i + 1, '=')) {
            out.push_back({T::Punctuation, QStringLiteral("<")});
            out.push_back({T::Punctuation, QStringLiteral(">")});
            ++i;
            continue;
        }
        if (punct(i, '!') && punct(i + 1, '~') && punct(i + 2, '~')) {
            out.push_back({T::Word, QStringLiteral("not")});
            out.push_back({T::Word, QStringLiteral("like")});
            i += 2;
            continue;
        }
        if (punct(i, '~') && punct(i + 1, '~')) {
            out.push_back({T::Word, QStringLiteral("like")});
            ++i;
            continue;
        }
        // = ANY is IN, <> ALL is NOT IN.
        const bool notIn = punct(i, '<') && punct(i + 1, '>');
        const size_t quantifier = notIn ? i + 2 : i + 1;
        if ((notIn || punct(i, '=')) && quantifier < n &&
            in[quantifier].IsWord(notIn ? "all" : "any") && kind(quantifier + 1, T::Open)) {
            size_t at = quantifier + 2;
            const bool grouped = kind(at, T::Open);
            if (grouped)
                ++at;
            if (at < n && in[at].IsWord("array") && punct(at + 1, '[')) {
                size_t close = at + 2;
                while (close < n && !punct(close, ']') && !punct(close, '['))
                    ++close;
                size_t after = close + 1;
                bool whole = close < n && punct(close, ']');
                if (whole && grouped) {
                    whole = kind(after, T::Close);
                    ++after;
                }
                if (whole && punct(after, ':') && punct(after + 1, ':')) {
                    after += 2;
                    while (kind(after, T::Word))
                        ++after;
                    if (punct(after, '[') && punct(after + 1, ']'))
                        after += 2;
                }
                if (whole && kind(after, T::Close)) {
                    if (notIn)
                        out.push_back({T::Word, QStringLiteral("not")});
                    out.push_back({T::Word, QStringLiteral("in")});
                    out.push_back({T::Open, QStringLiteral("(")});
                    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at + 2),
                               in.begin() + static_cast<std::ptrdiff_t>(close));
                    out.push_back({T::Close, QStringLiteral(")")});
                    i = after;
                    continue;
                }
            }
        }
        out.push_back(in[i]);
    }
    // A single value at `at` (a name, a literal, a number, with a minus before it): its end.
    auto value = [&out](size_t at) -> size_t {
        if (at < out.size() && out[at].kind == T::Punctuation && out[at].text == QLatin1String("-"))
            ++at;
        if (at < out.size() && (out[at].kind == T::Word || out[at].kind == T::Literal ||
                                out[at].kind == T::QuotedName))
            return at + 1;
        return 0;
    };
    std::vector<T> result;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].IsWord("between") && !result.empty()) {
            const bool negated = result.back().IsWord("not");
            const size_t x = result.size() - (negated ? 2 : 1);
            const size_t lowEnd = value(i + 1);
            const size_t highEnd =
                lowEnd && lowEnd < out.size() && out[lowEnd].IsWord("and") ? value(lowEnd + 1) : 0;
            if (x < result.size() && highEnd &&
                (result[x].kind == T::Word || result[x].kind == T::QuotedName) &&
                !result[x].IsWord("not")) {
                const T name = result[x];
                result.resize(x);
                result.push_back({T::Open, QStringLiteral("(")});
                result.push_back(name);
                result.push_back(
                    {T::Punctuation, negated ? QStringLiteral("<") : QStringLiteral(">")});
                if (!negated)
                    result.push_back({T::Punctuation, QStringLiteral("=")});
                result.insert(result.end(), out.begin() + static_cast<std::ptrdiff_t>(i + 1),
                              out.begin() + static_cast<std::ptrdiff_t>(lowEnd));
                result.push_back({T::Word, negated ? QStringLiteral("or") : QStringLiteral("and")});
                result.push_back(name);
                result.push_back(
                    {T::Punctuation, negated ? QStringLiteral(">") : QStringLiteral("<")});
                if (!negated)
                    result.push_back({T::Punctuation, QStringLiteral("=")});
                result.insert(result.end(), out.begin() + static_cast<std::ptrdiff_t>(lowEnd + 1),
                              out.begin() + static_cast<std::ptrdiff_t>(highEnd));
                result.push_back({T::Close, QStringLiteral(")")});
                i = highEnd - 1;
                continue;
            }
        }
        result.push_back(out[i]);
    }
    return result;
}

// A condition's AND, OR and NOT structure over its comparisons, written back in one form: each
// comparison's tokens one blank apart, and parentheses only where AND, OR and NOT need them
// (PostgreSQL prints `((a > 0) OR ((b > 0) AND (c < 5)))` for `a > 0 OR (b > 0 AND c < 5)`).
// A NOT goes down to the comparisons it turns (`NOT (a > 0 AND b IS NULL)` is
// `a <= 0 OR b IS NOT NULL`, as MariaDB prints it). Inside a comparison a group of + - * keeps
// its parentheses only where the order of the operators needs them (PostgreSQL prints
// `((a + 1) > 0)`); other parentheses (a call, a list) stay.
class ConditionForm
{
public:
    explicit ConditionForm(std::vector<ConditionToken> tokens) : m_tokens(std::move(tokens)) {}

    QString Key()
    {
        int depth = 0;
        for (const ConditionToken& t : m_tokens) {
            depth += t.kind == ConditionToken::Open ? 1 : t.kind == ConditionToken::Close ? -1 : 0;
            if (depth < 0)
                break;
        }
        m_at = 0;
        const Node root = depth == 0 ? Or(m_tokens.size()) : Node();
        if (depth != 0 || m_at < m_tokens.size()) {
            // An unbalanced text: its tokens as they are.
            QStringList all;
            for (const ConditionToken& t : m_tokens)
                all << t.text;
            return all.join(QLatin1Char(' '));
        }
        return Write(Normal(root, false));
    }

private:
    struct Node
    {
        enum Kind
        {
            Leaf,
            OrNode,
            AndNode,
            NotNode
        };
        Kind kind = Leaf;
        std::vector<Node> children;
        QStringList parts; // a leaf's tokens, a group in parentheses one part
        int level = 0;     // a leaf's loosest operator (see Level)
    };

    bool AtWord(size_t end, const char* word) const
    {
        return m_at < end && m_tokens[m_at].IsWord(word);
    }

    static Node Joined(Node::Kind kind, std::vector<Node> parts)
    {
        if (parts.size() == 1)
            return parts.front();
        Node node;
        node.kind = kind;
        for (Node& part : parts) {
            if (part.kind == kind)
                for (Node& inner : part.children)
                    node.children.push_back(std::move(inner));
            else
                node.children.push_back(std::move(part));
        }
        return node;
    }

    Node Or(size_t end)
    {
        std::vector<Node> parts{And(end)};
        while (AtWord(end, "or")) {
            ++m_at;
            parts.push_back(And(end));
        }
        return Joined(Node::OrNode, std::move(parts));
    }

    Node And(size_t end)
    {
        std::vector<Node> parts{Not(end)};
        while (AtWord(end, "and")) {
            ++m_at;
            parts.push_back(Not(end));
        }
        return Joined(Node::AndNode, std::move(parts));
    }

    Node Not(size_t end)
    {
        if (!AtWord(end, "not"))
            return Comparison(end);
        ++m_at;
        Node node;
        node.kind = Node::NotNode;
        node.children.push_back(Not(end));
        return node;
    }

    // Where the parenthesis at `open` closes (end when it does not).
    size_t Closing(size_t open, size_t end) const
    {
        int depth = 0;
        for (size_t i = open; i < end; ++i) {
            if (m_tokens[i].kind == ConditionToken::Open)
                ++depth;
            else if (m_tokens[i].kind == ConditionToken::Close && --depth == 0)
                return i;
        }
        return end;
    }

    // The text inside a pair of parentheses in a comparison, in its own form, and the level of
    // its loosest operator (0 for a condition of AND, OR, NOT, or one not read).
    std::pair<QString, int> Inside(size_t from, size_t to)
    {
        const size_t saved = m_at;
        m_at = from;
        const Node node = Normal(Or(to), false);
        std::pair<QString, int> inside;
        if (m_at < to) {
            QStringList all;
            for (size_t i = from; i < to; ++i)
                all << m_tokens[i].text;
            inside.first = all.join(QLatin1Char(' '));
        } else {
            inside = {Write(node), node.kind == Node::Leaf ? node.level : 0};
        }
        m_at = saved;
        return inside;
    }

    // How loosely an operator part of a comparison binds: 1 a comparison (= < > LIKE IN IS
    // BETWEEN NOT), 2 + and -, 3 * / %, 4 a sign; 0 not an operator, -1 one this does not know.
    static int Level(const QStringList& parts, qsizetype i)
    {
        static const QStringList comparisons = {
            QStringLiteral("="),    QStringLiteral("<"),       QStringLiteral(">"),
            QStringLiteral("like"), QStringLiteral("in"),      QStringLiteral("is"),
            QStringLiteral("not"),  QStringLiteral("between"), QStringLiteral("and")};
        const QString& p = parts[i];
        if (comparisons.contains(p))
            return 1;
        if (p == QLatin1String("+") || p == QLatin1String("-"))
            return i == 0 || Level(parts, i - 1) != 0 ? 4 : 2;
        if (p == QLatin1String("*") || p == QLatin1String("/") || p == QLatin1String("%"))
            return 3;
        if (p.size() == 1 && !p.front().isLetterOrNumber() && p.front() != QLatin1Char('_') &&
            p.front() != QLatin1Char('\'') && p.front() != QLatin1Char('"'))
            return -1;
        return 0;
    }

    // A comparison's parts with the parentheses around a group of + - * that its operators'
    // order does not need left out; its loosest operator's level (4 for none, 0 for one this
    // does not know or two values side by side).
    static int Ungrouped(QStringList& parts, const std::vector<int>& groups)
    {
        int loosest = 4;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int level = Level(parts, i);
            const bool value = level == 0;
            // A word, a literal or a group after a value: a call's arguments, CASE, COLLATE ...
            if (value && i > 0 && Level(parts, i - 1) == 0 && groups[i] < 0)
                return 0;
            if (level < 0)
                return 0;
            if (level > 0)
                loosest = std::min(loosest, level);
        }
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int inner = groups[i];
            if (inner <= 0)
                continue;
            const int left = i == 0 ? 0 : Level(parts, i - 1);
            const int right = i + 1 == parts.size() ? 0 : Level(parts, i + 1);
            // After a value: a call's arguments; after IN: its list.
            if (i > 0 && (left == 0 || parts[i - 1] == QLatin1String("in")))
                continue;
            if (i + 1 < parts.size() && right == 0)
                continue;
            if (inner > left && (inner > right || (inner == right && (right == 2 || right == 3))))
                parts[i] = parts[i].mid(1, parts[i].size() - 2);
        }
        return loosest;
    }

    // The tokens up to the next AND or OR of this level (the AND of BETWEEN and those inside
    // CASE belong to the comparison); one parenthesised group alone is the condition inside it.
    Node Comparison(size_t end)
    {
        const size_t first = m_at;
        QStringList parts;
        std::vector<int> groups; // each part's group level, -1 for a token
        bool between = false;
        int cases = 0;
        while (m_at < end && m_tokens[m_at].kind != ConditionToken::Close) {
            const ConditionToken& t = m_tokens[m_at];
            if (cases == 0 && (t.IsWord("or") || (t.IsWord("and") && !between)))
                break;
            if (t.IsWord("and"))
                between = false;
            else if (t.IsWord("between"))
                between = true;
            else if (t.IsWord("case"))
                ++cases;
            else if (t.IsWord("end") && cases > 0)
                --cases;
            if (t.kind == ConditionToken::Open) {
                const size_t close = Closing(m_at, end);
                const auto [text, level] = Inside(m_at + 1, close);
                parts << QLatin1Char('(') + text + QLatin1Char(')');
                groups.push_back(level);
                m_at = close < end ? close + 1 : end;
                continue;
            }
            parts << t.text;
            groups.push_back(-1);
            ++m_at;
        }
        if (parts.size() == 1 && groups.front() >= 0) {
            const size_t close = Closing(first, end);
            const size_t after = m_at;
            m_at = first + 1;
            Node inner = Or(close);
            if (m_at == close) {
                m_at = after;
                return inner;
            }
            m_at = after;
        }
        Node leaf;
        leaf.level = Ungrouped(parts, groups);
        leaf.parts = parts;
        return leaf;
    }

    // The comparison that is true where the leaf's is false (both unknown for a NULL): its
    // operator turned (= and <>, < and >=, > and <=, [NOT] LIKE, IN, BETWEEN, IS [NOT] NULL),
    // a lone name compared with 0 (MariaDB prints NOT b as b = 0). False where there is no
    // such one.
    static bool Negated(QStringList& parts)
    {
        std::vector<qsizetype> signs; // the = < > parts
        std::vector<qsizetype> words; // LIKE, IN, BETWEEN, IS
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& p = parts[i];
            if (p == QLatin1String("=") || p == QLatin1String("<") || p == QLatin1String(">"))
                signs.push_back(i);
            else if (p == QLatin1String("like") || p == QLatin1String("in") ||
                     p == QLatin1String("between") || p == QLatin1String("is"))
                words.push_back(i);
        }
        if (signs.empty() && words.size() == 1) {
            const qsizetype at = words.front();
            if (parts[at] == QLatin1String("is")) {
                if (at + 2 == parts.size() && parts[at + 1] == QLatin1String("null")) {
                    parts.insert(at + 1, QStringLiteral("not"));
                    return true;
                }
                if (at + 3 == parts.size() && parts[at + 1] == QLatin1String("not") &&
                    parts[at + 2] == QLatin1String("null")) {
                    parts.removeAt(at + 1);
                    return true;
                }
                return false;
            }
            if (at > 0 && parts[at - 1] == QLatin1String("not"))
                parts.removeAt(at - 1);
            else
                parts.insert(at, QStringLiteral("not"));
            return true;
        }
        if (words.empty() && !signs.empty()) {
            const qsizetype at = signs.front();
            const qsizetype width =
                signs.size() == 2 && signs.back() == at + 1 && parts[at] != QLatin1String("=") ? 2
                                                                                               : 1;
            if (static_cast<qsizetype>(signs.size()) != width)
                return false;
            const QString op = parts.mid(at, width).join(QString());
            static const std::pair<const char*, const char*> turned[] = {
                {"=", "<>"}, {"<>", "="}, {"<", ">="}, {">=", "<"}, {">", "<="}, {"<=", ">"}};
            for (const auto& [from, to] : turned) {
                if (op != QLatin1String(from))
                    continue;
                QStringList signParts;
                for (const QChar c : QString::fromLatin1(to))
                    signParts << QString(c);
                parts = parts.mid(0, at) + signParts + parts.mid(at + width);
                return true;
            }
            return false;
        }
        const QString& only = parts.size() == 1 ? parts.front() : QString();
        if (!only.isEmpty() && Level(parts, 0) == 0 && !only.front().isDigit() &&
            only.front() != QLatin1Char('\'') && only.front() != QLatin1Char('(') &&
            only != QLatin1String("null")) {
            parts << QStringLiteral("=") << QStringLiteral("0");
            return true;
        }
        return false;
    }

    // The node with its NOTs moved down to the comparisons (NOT (a AND b) is NOT a OR NOT b,
    // NOT NOT a is a; so in SQL's three values too), each turned where it can be.
    static Node Normal(Node node, bool negate)
    {
        switch (node.kind) {
        case Node::Leaf:
            if (negate && !Negated(node.parts)) {
                Node outer;
                outer.kind = Node::NotNode;
                outer.children.push_back(std::move(node));
                return outer;
            }
            return node;
        case Node::NotNode:
            return Normal(std::move(node.children.front()), !negate);
        case Node::AndNode:
        case Node::OrNode: {
            std::vector<Node> parts;
            for (Node& c : node.children)
                parts.push_back(Normal(std::move(c), negate));
            const Node::Kind kind = !negate                      ? node.kind
                                    : node.kind == Node::AndNode ? Node::OrNode
                                                                 : Node::AndNode;
            return Joined(kind, std::move(parts));
        }
        }
        return node;
    }

    static QString Write(const Node& node)
    {
        auto child = [](const Node& c, bool grouped) {
            return grouped ? QLatin1Char('(') + Write(c) + QLatin1Char(')') : Write(c);
        };
        QStringList parts;
        switch (node.kind) {
        case Node::Leaf:
            return node.parts.join(QLatin1Char(' '));
        case Node::NotNode:
            return QStringLiteral("not ") +
                   child(node.children.front(), node.children.front().kind != Node::Leaf &&
                                                    node.children.front().kind != Node::NotNode);
        case Node::OrNode:
            for (const Node& c : node.children)
                parts << child(c, false);
            return parts.join(QStringLiteral(" or "));
        case Node::AndNode:
            for (const Node& c : node.children)
                parts << child(c, c.kind == Node::OrNode);
            return parts.join(QStringLiteral(" and "));
        }
        return {};
    }

    std::vector<ConditionToken> m_tokens;
    size_t m_at = 0;
};

// The text token by token as the server reads it: without blanks and comments; words (keywords,
// unquoted names, numbers) in lower case, one blank between two words; a name quoted where it
// needs no quotes (SQLite keeps `"d" > 0` as written where PostgreSQL prints `(d > 0)`) without
// them; literals as written.
QString DialectTokens(const QString& text, const KQSqlDialect& dialect)
{
    QString key;
    bool afterWord = false;
    for (qsizetype p = 0; p < text.size();) {
        const kqsql::Token token = kqsql::NextToken(text, p, dialect);
        const QString piece = text.mid(p, token.end - p);
        p = token.end;
        QString out = piece;
        bool word = false;
        switch (token.kind) {
        case kqsql::TokenKind::Space:
        case kqsql::TokenKind::Comment:
            continue;
        case kqsql::TokenKind::Word:
            out = piece.toLower();
            word = true;
            break;
        case kqsql::TokenKind::Quoted: {
            const QChar open = piece.front();
            const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
            const bool name = open == QLatin1Char('`') || open == QLatin1Char('[') ||
                              (open == QLatin1Char('"') && !dialect.doubleQuotedStrings);
            if (name && piece.size() >= 2 && piece.back() == close) {
                QString inside = piece.mid(1, piece.size() - 2);
                if (open != QLatin1Char('['))
                    inside.replace(QString(2, open), QString(open));
                if (PlainName(inside)) {
                    out = inside;
                    word = true;
                } else {
                    // One quote for every DBMS's (MariaDB's `S` is SQLite's "S").
                    out = QLatin1Char('"') +
                          inside.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
                }
            } else if (open == QLatin1Char('\'') && piece.size() >= 2 &&
                       piece.back() == QLatin1Char('\'')) {
                // A string in one spelling: its quotes doubled inside, a quote or backslash
                // escaped by a backslash (MySQL/MariaDB print 'it\'s') as itself, and MySQL's
                // other escapes (\n, \t, \0 ...) as the characters they stand for; \% and \_
                // stay as written (a pattern's escaped % and _).
                const bool mysql = dialect.blocks == KQSqlDialect::Blocks::MySQL;
                QString value;
                const QString inside = piece.mid(1, piece.size() - 2);
                for (qsizetype i = 0; i < inside.size(); ++i) {
                    const QChar c = inside[i];
                    const QChar next = i + 1 < inside.size() ? inside[i + 1] : QChar();
                    if ((c == QLatin1Char('\'') && next == QLatin1Char('\'')) ||
                        (dialect.backslashEscapes && c == QLatin1Char('\\') &&
                         (next == QLatin1Char('\'') || next == QLatin1Char('"') ||
                          next == QLatin1Char('\\')))) {
                        value += next;
                        ++i;
                    } else if (mysql && dialect.backslashEscapes && c == QLatin1Char('\\') &&
                               i + 1 < inside.size()) {
                        static const char* const escapes[][2] = {
                            {"0", "\0"}, {"b", "\b"},   {"n", "\n"},  {"r", "\r"},
                            {"t", "\t"}, {"Z", "\x1a"}, {"%", "\\%"}, {"_", "\\_"}};
                        QString meant = next;
                        for (const auto& [escape, character] : escapes)
                            if (next == QLatin1Char(escape[0]))
                                meant = escape[0] == '0' ? QString(QChar(0))
                                                         : QString::fromLatin1(character);
                        value += meant;
                        ++i;
                    } else {
                        value += c;
                    }
                }
                out = QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) +
                      QLatin1Char('\'');
            }
            break;
        }
        case kqsql::TokenKind::Other:
            break;
        }
        if (word && afterWord)
            key += QLatin1Char(' ');
        key += out;
        afterWord = word;
    }
    return key;
}

// The condition in one form, read as its DBMS reads SQL: letter case, blanks and comments
// outside quotes, a column name quoted where it needs no quotes (SQLite keeps `"d" > 0` as
// written where PostgreSQL prints `(d > 0)`), PostgreSQL's casts to text and the parentheses that
// change nothing do not count; the spellings OneSpelling knows are one.
QString ConditionKey(const QString& condition, const KQSqlDialect& dialect)
{
    const std::vector<ConditionToken> tokens = OneSpelling(
        WithoutLiteralCasts(WithoutTextCasts(ConditionTokens(DialectTokens(condition, dialect)))));
    std::vector<ConditionToken> key;
    for (const ConditionToken& t : tokens) {
        // A sign + changes nothing (PostgreSQL prints (+ 5) where MariaDB prints 5).
        const bool sign =
            key.empty() || key.back().kind == ConditionToken::Open ||
            key.back().kind == ConditionToken::Punctuation ||
            (key.back().kind == ConditionToken::Word &&
             (key.back().IsWord("and") || key.back().IsWord("or") || key.back().IsWord("not")));
        if (sign && t.kind == ConditionToken::Punctuation && t.text == QLatin1String("+"))
            continue;
        // TRUE and FALSE are 1 and 0 to MariaDB and SQLite, which print them so.
        if (t.IsWord("true"))
            key.push_back({ConditionToken::Word, QStringLiteral("1")});
        else if (t.IsWord("false"))
            key.push_back({ConditionToken::Word, QStringLiteral("0")});
        else
            key.push_back(t);
    }
    return ConditionForm(std::move(key)).Key();
}

KQSqlDialect DialectOf(int dbType)
{
    switch (dbType) {
    case KQ_DB_SQLITE: return KQSqlDialect::SQLite();
    case KQ_DB_POSTGRESQL: return KQSqlDialect::PostgreSQL();
    case KQ_DB_MYSQL: return KQSqlDialect::MySQL();
    default: return KQSqlDialect::Generic();
    }
}

// The CHECK constraints a column's text joins ("CHECK (a) AND CHECK (b)"), each with what
// follows its parentheses (NOT VALID, NO INHERIT); a text without the CHECK word as it is.
QStringList CheckTexts(const QString& checks, const KQSqlDialect& dialect)
{
    struct Word
    {
        qsizetype start;
        qsizetype end;
        int depth;
    };
    std::vector<Word> words;
    int depth = 0;
    for (qsizetype p = 0; p < checks.size();) {
        const kqsql::Token token = kqsql::NextToken(checks, p, dialect);
        if (token.kind == kqsql::TokenKind::Other && checks[p] == QLatin1Char('('))
            ++depth;
        else if (token.kind == kqsql::TokenKind::Other && checks[p] == QLatin1Char(')'))
            --depth;
        else if (token.kind == kqsql::TokenKind::Word)
            words.push_back({p, token.end, depth});
        p = token.end;
    }
    auto is = [&](std::size_t i, const char* word) {
        return i < words.size() && words[i].depth == 0 &&
               QStringView(checks)
                       .mid(words[i].start, words[i].end - words[i].start)
                       .compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    QStringList out;
    qsizetype from = 0; // where the check being read starts
    for (std::size_t i = 0; i <= words.size(); ++i) {
        const bool last = i == words.size();
        if (!last && !(is(i, "AND") && is(i + 1, "CHECK")))
            continue;
        const QString piece = checks.mid(from, (last ? checks.size() : words[i].start) - from);
        if (!piece.trimmed().isEmpty())
            out << piece.trimmed();
        if (!last)
            from = words[++i].start;
    }
    return out;
}

// The keys of a column's CHECK constraints, each condition's, in key order.
QStringList CheckKeys(const QString& checks, const KQSqlDialect& dialect)
{
    static const QRegularExpression checkWord(QStringLiteral("^check\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    for (QString check : CheckTexts(checks, dialect))
        keys << ConditionKey(check.remove(checkWord), dialect);
    keys.sort();
    return keys;
}


} // namespace

bool KQIndexConditionsAlike(const QString& a, const QString& b)
{
    const KQSqlDialect dialect = KQSqlDialect::Generic();
    return ConditionKey(a, dialect) == ConditionKey(b, dialect);
}

bool KQCheckConstraintsAlike(int dbTypeA, const QString& a, int dbTypeB, const QString& b)
{
    return CheckKeys(a, DialectOf(dbTypeA)) == CheckKeys(b, DialectOf(dbTypeB));
}

QStringList KQSplitCheckConstraints(int dbType, const QString& checks)
{
    return CheckTexts(checks, DialectOf(dbType));
}

QString KQPortableCondition(int fromDb, int toDb, const QString& condition,
                            const QStringList& columns, const QString& start, const QString& end,
                            bool doubleBackslashes, QString* unportable, QStringList* named)
{
    const std::vector<ConditionToken> tokens = OneSpelling(WithoutLiteralCasts(
        WithoutTextCasts(ConditionTokens(DialectTokens(condition, DialectOf(fromDb))))));
    static const char* const kKeywords[] = {"and",  "or", "not",  "in",   "between",
                                            "like", "is", "null", "true", "false"};
    auto keyword = [](const ConditionToken& t) {
        return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                           [&t](const char* k) { return t.IsWord(k); });
    };
    // A name of the table's columns: PostgreSQL folds an unquoted name to lower case, the others
    // compare names without regard to case.
    auto column = [&](const QString& name, bool quoted) -> QString {
        for (const QString& c : columns)
            if (fromDb == KQ_DB_POSTGRESQL && quoted ? c == name
                                                     : c.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return {};
    };
    QStringList out;
    QStringList names;
    // What cannot be carried, with every column the condition names.
    auto refuse = [&](const QString& what) {
        if (unportable)
            *unportable = what;
        if (named) {
            named->clear();
            for (size_t i = 0; i < tokens.size(); ++i) {
                const ConditionToken& t = tokens[i];
                const bool call =
                    i + 1 < tokens.size() && tokens[i + 1].kind == ConditionToken::Open;
                QString name;
                if (t.kind == ConditionToken::Word && !call)
                    name = column(t.text, false);
                else if (t.kind == ConditionToken::QuotedName)
                    name = column(t.text.mid(1, t.text.size() - 2), true);
                if (!name.isEmpty() && !named->contains(name))
                    *named << name;
            }
        }
        return QString();
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const ConditionToken& t = tokens[i];
        const ConditionToken* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        switch (t.kind) {
        case ConditionToken::Open:
        case ConditionToken::Close:
            out << t.text;
            break;
        case ConditionToken::Literal:
            if (t.text.contains(QChar(0)))
                return refuse(QStringLiteral("a text with a NUL character"));
            if (t.text.contains(QLatin1Char('\\'))) {
                // A pattern's \% is a % to MariaDB's and PostgreSQL's LIKE, not to SQLite's.
                if (fromDb == KQ_DB_MYSQL && toDb == KQ_DB_SQLITE)
                    return refuse(QStringLiteral("a text with a backslash"));
                if ((fromDb == KQ_DB_SQLITE) != (toDb == KQ_DB_SQLITE) && i > 0 &&
                    tokens[i - 1].IsWord("like"))
                    return refuse(QStringLiteral("a LIKE pattern with a backslash"));
                out << (doubleBackslashes
                            ? QString(t.text).replace(QLatin1String("\\"), QLatin1String("\\\\"))
                            : t.text);
            } else {
                out << t.text;
            }
            break;
        case ConditionToken::Word: {
            if (t.text.front().isDigit() ||
                (t.text.front() == QLatin1Char('.') && t.text.size() > 1 && t.text[1].isDigit())) {
                out << t.text;
                break;
            }
            if (keyword(t)) {
                if (t.IsWord("is") && !(next && (next->IsWord("null") ||
                                                 (next->IsWord("not") && i + 2 < tokens.size() &&
                                                  tokens[i + 2].IsWord("null")))))
                    return refuse(QStringLiteral("IS without NULL"));
                out << t.text.toUpper();
                break;
            }
            if (next && next->kind == ConditionToken::Open)
                return refuse(QStringLiteral("the function %1").arg(t.text));
            const QString name = column(t.text, false);
            if (name.isEmpty())
                return refuse(t.text.toUpper());
            out << KQQualifyName(QString(), name, 1, start, end);
            if (!names.contains(name))
                names << name;
            break;
        }
        case ConditionToken::QuotedName: {
            const QChar quote = t.text.front();
            const QString inside =
                t.text.mid(1, t.text.size() - 2).replace(QString(2, quote), QString(quote));
            const QString name = column(inside, true);
            if (name.isEmpty())
                return refuse(t.text);
            out << KQQualifyName(QString(), name, 1, start, end);
            if (!names.contains(name))
                names << name;
            break;
        }
        case ConditionToken::Punctuation: {
            const QString two =
                next && next->kind == ConditionToken::Punctuation ? t.text + next->text : QString();
            if (two == QLatin1String("<=") || two == QLatin1String(">=") ||
                two == QLatin1String("<>") || two == QLatin1String("!=")) {
                out << two;
                ++i;
            } else if (two == QLatin1String("==")) {
                out << QStringLiteral("="); // SQLite's other spelling of =
                ++i;
            } else if (t.text.size() == 1 && QStringLiteral("=<>+-*,").contains(t.text.front())) {
                out << t.text;
            } else if (two == QLatin1String("::")) {
                return refuse(QStringLiteral("a cast (::)"));
            } else {
                return refuse(two == QLatin1String("||") ? two : t.text);
            }
            break;
        }
        }
    }
    if (named)
        *named = names;
    // One blank between tokens, none inside parentheses or before a comma (literals as they
    // are).
    QString text;
    for (const QString& piece : out) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('(')) && piece != QLatin1String(")") &&
            piece != QLatin1String(","))
            text += QLatin1Char(' ');
        text += piece;
    }
    return text;
}

int KQGetDeclaredPrimaryKey(KQConnection* connection, const QString& table, KQPrimaryKeyArray* out,
                            QString* error)
{
    if (!connection || !out)
        return 0;
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(connection, table, &rows, error) ||
        !KQRulesOf(connection->m_dbType).ReadDeclaredKey(connection, table, &rows, error))
        return 0;
    std::vector<const KQPrimaryKeyItem*> ordered;
    for (const auto& row : rows)
        ordered.push_back(row.get());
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
    KQIndexArray rows;
    if (!KQGetIndexProperties(connection, table, &rows, 0, error) ||
        !KQRulesOf(connection->m_dbType).ReadDeclaredIndexes(connection, table, &rows, error))
        return 0;
    for (const auto& row : rows)
        out->AddIndex(row.get());
    return 1;
}

std::vector<KQIndexDefinition> KQIndexDefinitions(const KQIndexArray& rows)
{
    std::vector<KQIndexDefinition> out;
    for (const auto& row : rows) {
        auto found = std::find_if(out.begin(), out.end(), [&](const KQIndexDefinition& d) {
            return d.name == row->m_indexName;
        });
        if (found == out.end()) {
            KQIndexDefinition index;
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
            found = out.end() - 1;
        }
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

SQLRETURN KQExecWithTextParams(odbc::Statement& statement, const QString& sql, QStringList params)
{
    SQLRETURN rc = statement.prepare(sql);
    if (!odbc::Succeeded(rc))
        return rc;
    std::vector<SQLLEN> lengths(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        QString& p = params[i];
        const auto at = static_cast<size_t>(i);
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
    return depth == 0 ? text.mid(1, text.size() - 2) : text;
}

namespace kqdbms {

const KQDbmsRules& GenericRules()
{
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
    return error.contains(QLatin1String("schema has changed"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("(17)"));
}

} // namespace

int ReadRows(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
             const std::function<void(const std::vector<std::optional<QString>>&)>& row,
             QString* error, KQLoadStop* stop)
{
    if (!connection || connection->m_dbType != KQ_DB_SQLITE)
        return ReadRowsOnce(connection, sql, params, columns, row, error, stop);
    constexpr int kTries = 20;
    QString why;
    for (int attempt = 1;; ++attempt) {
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
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = SQL_ERROR;
        if (st.ok()) {
            const KQLoadCallScope scope(stop, &st);
            rc = KQExecWithTextParams(st, sql, params);
        }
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
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = fetch())) {
            if (stop && stop->requested()) {
                if (error)
                    *error = QStringLiteral("The load was stopped");
                return 0;
            }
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
