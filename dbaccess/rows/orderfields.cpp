#include "dbaccess/rows/orderfields.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/sqlliteral.h"
#include "dbaccess/schema/objectkinds.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

// The place of the enabled field among the descriptor's enabled fields; -1 when no enabled
// field has the name. actual (when given) receives the field's own spelling.
int EnabledPosition(const KQTableInfo* table, const QString& name, Qt::CaseSensitivity cs,
                    QString* actual = nullptr)
{
    int position = 0;
    for (const KQTableField& f : table->Fields()) {
        if (!f.enabled)
            continue;
        if (f.name.compare(name, cs) == 0) {
            if (actual)
                *actual = f.name;
            return position;
        }
        ++position;
    }
    return -1;
}

void AddKey(KQOrderByList* keys, const QString& name, int index)
{
    if (index < 0 || keys->GetNames().contains(name))
        return;
    for (int k = 0; k < keys->GetCount(); ++k)
        if (keys->GetIndex(k) == static_cast<std::uint32_t>(index))
            return;
    keys->Add(name, static_cast<std::uint32_t>(index));
    KQTrace("Get Order Field Info: Add field name - '%s'\n", U8(name).constData());
}

// The primary key when every column is an enabled field.
bool PrimaryKeyOrder(KQTableInfo* table, KQOrderByList* keys, QString* readError)
{
    QStringList columns;
    if (!KQGetDeclaredPrimaryKey(table->m_connection, table->m_name, &columns, readError))
        return false;
    for (const QString& c : columns)
        if (EnabledPosition(table, c, Qt::CaseSensitive) < 0)
            return false;
    for (const QString& c : columns)
        AddKey(keys, c, EnabledPosition(table, c, Qt::CaseSensitive));
    return true;
}

// The first whole unique index whose columns are all enabled and NOT NULL.
bool UniqueIndexOrder(KQTableInfo* table, KQOrderByList* keys, QString* readError)
{
    QStringList columns;
    const auto enabled = [table](const KQColumnItem& c) {
        return EnabledPosition(table, c.m_columnName, Qt::CaseSensitive) >= 0;
    };
    if (!KQGetFirstUniqueIndex(table->m_connection, table->m_name, enabled, "Get Order Field Info",
                               &columns, readError))
        return false;
    for (const QString& c : columns)
        AddKey(keys, c, EnabledPosition(table, c, Qt::CaseSensitive));
    return true;
}

// A name of a select-list item: a plain or quoted identifier, unquoted.
struct ItemName
{
    QString text;
    bool ok = false;
};

// One part of a column reference at text[p]: a quoted name ("..", `..`, [..]) or a plain
// identifier; p moves past it.
ItemName ReadNamePart(const QString& text, qsizetype& p)
{
    ItemName part;
    if (p >= text.size())
        return part;
    const QChar open = text[p];
    if (open == u'"' || open == u'`' || open == u'[') {
        const QChar close = open == u'[' ? QChar(u']') : open;
        for (qsizetype i = p + 1; i < text.size(); ++i) {
            if (text[i] != close) {
                part.text += text[i];
                continue;
            }
            if (close != u']' && i + 1 < text.size() && text[i + 1] == close) {
                part.text += close; // a doubled quote inside the name
                ++i;
                continue;
            }
            p = i + 1;
            part.ok = true;
            return part;
        }
        return part;
    }
    qsizetype i = p;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u'$'))
        ++i;
    if (i == p || text[p].isDigit() || text[p] == u'$')
        return part;
    part.text = text.mid(p, i - p);
    p = i;
    part.ok = true;
    return part;
}

// A select-list item that is a column of a table as it is, under its own name or an alias:
// "c", "t.c", "s.t.c" (or "*", "t.*"), then nothing, an alias, or AS and an alias.
struct ColumnItem
{
    QStringList parts; // schema, table and column as written (the last part "*" for all)
    QString alias;
};

std::optional<ColumnItem> ReadColumnItem(const QString& item)
{
    ColumnItem column;
    qsizetype p = 0;
    while (true) {
        if (p < item.size() && item[p] == u'*') {
            column.parts << QStringLiteral("*");
            ++p;
        } else {
            const ItemName part = ReadNamePart(item, p);
            if (!part.ok)
                return std::nullopt;
            column.parts << part.text;
        }
        if (p < item.size() && item[p] == u'.' && column.parts.last() != u"*" &&
            column.parts.size() < 3) {
            ++p;
            continue;
        }
        break;
    }
    if (p < item.size()) {
        if (item[p] != u' ')
            return std::nullopt;
        ++p;
        if (item.mid(p, 3).compare(QLatin1String("AS "), Qt::CaseInsensitive) == 0)
            p += 3;
        const ItemName alias = ReadNamePart(item, p);
        if (!alias.ok || p != item.size() || column.parts.last() == u"*")
            return std::nullopt;
        column.alias = alias.text;
    }
    return column;
}

// The select-list items of a normalized plain SELECT (up to its FROM), split at the commas
// outside quotes, literals and parentheses; a leading DISTINCT or ALL is left out (it keeps
// every row of a key apart).
QStringList SelectListItems(const QString& text, int fromOffset)
{
    QStringList items;
    if (fromOffset <= 7)
        return items;
    QString list = text.mid(7, fromOffset - 7).trimmed();
    for (const QLatin1String word : {QLatin1String("DISTINCT "), QLatin1String("ALL ")})
        if (list.startsWith(word, Qt::CaseInsensitive)) {
            list = list.mid(word.size());
            break;
        }
    QChar quote;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'[') {
            quote = QChar(u']');
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            items << list.mid(from, i - from).trimmed();
            from = i + 1;
        }
    }
    items << list.mid(from).trimmed();
    return items;
}

// The key of the one table a virtual table's statement reads, where every key column comes
// through the select list as it is: the table's primary key, else its first whole unique index
// of NOT NULL columns. Each key column goes to the keys as the virtual table's field that shows
// it. An order of the statement's own never makes a key: rows that share its values would pair
// as they come. False, with the keys left empty, when the statement carries no such key.
bool VirtualTableKey(KQTableInfo* table, KQOrderByList* keys, QString* readError)
{
    KQConnection* c = table->m_connection;
    if (!c)
        return false;
    const QString text = KQGetConSettingString(kqcon::CustomTableSection(c->m_dataSourceName),
                                               table->m_name, QString(), 0);
    if (text.isEmpty())
        return false;
    KQSelectParser parser(text);
    parser.Parse(text);
    const QList<KQSelectTable>& tables = parser.GetTables();
    if (!parser.IsPlain() || tables.size() != 1 || tables[0].IsDerived() ||
        tables[0].GetName().isEmpty())
        return false;
    const KQSelectTable& from = tables[0];
    // A table of another schema is not the one the catalog calls are asked about.
    if (!from.GetSchema().isEmpty() &&
        from.GetSchema().compare(KQGetQualifier(c), Qt::CaseInsensitive) != 0)
        return false;
    std::vector<ColumnItem> items;
    for (const QString& item :
         SelectListItems(parser.GetNormalizedText(), parser.GetFromOffset())) {
        if (std::optional<ColumnItem> column = ReadColumnItem(item))
            items.push_back(*column);
    }
    auto same = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    // The qualifier names the one table: by its alias, or by its name when it has none.
    auto ofTheTable = [&](const ColumnItem& item) {
        const qsizetype n = item.parts.size();
        if (n == 1)
            return true;
        const QString& qualifier = item.parts[n - 2];
        if (!from.GetAlias().isEmpty())
            return n == 2 && same(qualifier, from.GetAlias());
        return same(qualifier, from.GetName()) &&
               (n == 2 || from.GetSchema().isEmpty() || same(item.parts[0], from.GetSchema()));
    };
    // The virtual table's enabled field that shows the table's column as it is; -1 when none.
    auto carried = [&](const QString& column, QString* field) {
        for (const ColumnItem& item : items) {
            if (!ofTheTable(item))
                continue;
            const QString& name = item.parts.last();
            if (name == u"*")
                *field = column;
            else if (same(name, column))
                *field = item.alias.isEmpty() ? name : item.alias;
            else
                continue;
            int position = EnabledPosition(table, *field, Qt::CaseSensitive, field);
            if (position < 0)
                position = EnabledPosition(table, *field, Qt::CaseInsensitive, field);
            if (position >= 0)
                return position;
        }
        return -1;
    };
    QStringList columns;
    {
        const KQCatalogKindScope kindScope(c, KQ_OBJ_TABLE);
        QString field;
        const bool primary = KQGetDeclaredPrimaryKey(c, from.GetName(), &columns, readError);
        const bool whole =
            primary && std::all_of(columns.begin(), columns.end(),
                                   [&](const QString& k) { return carried(k, &field) >= 0; });
        if (!whole) {
            const auto shown = [&](const KQColumnItem& k) {
                return carried(k.m_columnName, &field) >= 0;
            };
            KQGetFirstUniqueIndex(c, from.GetName(), shown, "Get Order Field Info", &columns,
                                  readError);
        }
    }
    if (columns.isEmpty()) {
        KQTrace("Get Order Field Info: the virtual table '%s' selects no key of '%s'\n",
                U8(table->m_name).constData(), U8(from.GetName()).constData());
        return false;
    }
    std::vector<std::pair<QString, int>> found;
    for (const QString& column : columns) {
        QString field;
        const int position = carried(column, &field);
        if (position < 0)
            return false;
        found.emplace_back(field, position);
    }
    for (const auto& [field, position] : found)
        AddKey(keys, field, position);
    return true;
}

} // namespace

void KQGetOrderFieldInfo(KQTableInfo* table, KQOrderByList* keys, int automatic,
                         QString* readError)
{
    if (!table || !keys)
        return;
    KQTrace("Get Order Field Info: Start\n");
    keys->Clear();
    const int kind = table->GetKind();
    if (!table->m_orderBy.IsEmpty()) {
        for (int k = 0; k < table->m_orderBy.GetCount(); ++k)
            keys->Add(table->m_orderBy.GetName(k), table->m_orderBy.GetIndex(k));
    } else if (automatic && kind != KQ_OBJ_VIEW && table->m_parentKind != KQ_OBJ_VIEW &&
               kind != KQ_OBJ_VIEWS && !KQIsVirtualKind(kind)) {
        const KQCatalogKindScope kindScope(table->m_connection, table->GetKind());
        if (table->m_connection && !PrimaryKeyOrder(table, keys, readError)) {
            keys->Clear();
            UniqueIndexOrder(table, keys, readError);
        }
    } else if (automatic && KQIsVirtualKind(kind)) {
        if (!VirtualTableKey(table, keys, readError))
            keys->Clear();
    }
    KQTrace("Get Order Field Info: Finish\n");
}

namespace {

KQOrderKeyColumn DescribeKey(const KQColumnArray& columns, const QString& name)
{
    KQOrderKeyColumn key;
    for (const auto& c : columns) {
        if (c->m_columnName.compare(name, Qt::CaseInsensitive) == 0) {
            key.sqlType = c->m_sqlType;
            key.nullable = c->m_allowNulls != QLatin1String("N");
            key.typeName = c->m_dataType;
            bool ok = false;
            const int precision = c->m_precision.toInt(&ok);
            key.precision = ok ? precision : 0;
            const int scale = c->m_scale.toInt(&ok);
            key.scale = ok ? scale : -1;
            break;
        }
    }
    return key;
}

// The character set and collation of each character column of a MariaDB table or view, by
// column name (an ENUM or SET orders by its members' places, not by their texts). Whatever the
// catalog cannot answer is left out (ordered through utf8mb4_nopad_bin then, as any other text
// column).
struct ColumnCollation
{
    QString characterSet;
    QString collation;
};

std::map<QString, ColumnCollation> ColumnCollations(const KQTableInfo* table)
{
    const KQConnection* c = table->m_connection;
    const std::int32_t kind = table->GetKind();
    if (!c || !c->Database() || !c->Database()->isConnected() || c->m_dbType != KQ_DB_MYSQL ||
        (kind != KQ_OBJ_TABLE && kind != KQ_OBJ_TABLES && kind != KQ_OBJ_VIEW &&
         kind != KQ_OBJ_VIEWS))
        return {};
    const QString owner = KQGetQualifier(c);
    const QString name = KQSqlStringLiteral(*c, table->m_name);
    const QString schema =
        owner.isEmpty() ? QStringLiteral("DATABASE()") : KQSqlStringLiteral(*c, owner);
    const QString sql = QStringLiteral("SELECT COLUMN_NAME, CHARACTER_SET_NAME, COLLATION_NAME "
                                       "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 "
                                       "AND TABLE_NAME = %2 AND COLLATION_NAME IS NOT NULL AND "
                                       "DATA_TYPE IN ('char', 'varchar', 'tinytext', 'text', "
                                       "'mediumtext', 'longtext')")
                            .arg(schema, name);
    std::map<QString, ColumnCollation> columns;
    try {
        odbc::Cursor cursor(*c->Database(), sql);
        while (cursor.next())
            columns[cursor.text(0).value_or(QString())] = {cursor.text(1).value_or(QString()),
                                                           cursor.text(2).value_or(QString())};
    } catch (const odbc::DbError& e) {
        KQTrace("The collations of '%s' could not be read: %s\n", U8(table->m_name).constData(),
                U8(e.message()).constData());
        return {};
    }
    return columns;
}

// MariaDB's UTF-8 binary no-pad collations order texts by code point, as the merge does.
bool OrdersByCodePoint(const QString& collation)
{
    return collation == u"utf8mb4_nopad_bin" || collation == u"utf8mb3_nopad_bin" ||
           collation == u"utf8_nopad_bin";
}

// Why the rows of the two sides pair as they come (a status line: short).
QString NoKeyText(const KQTableInfo* left, const KQTableInfo* right, int automatic)
{
    if (!automatic)
        return QStringLiteral("The rows are paired as they come: no key was asked for.");
    if (!right)
        return QStringLiteral("The rows are paired as they come: the virtual table '%1' selects "
                              "no key of its table.")
            .arg(left->m_name);
    return QStringLiteral("The rows are paired as they come: neither side has a key.");
}

} // namespace

int KQChooseMergeKeys(KQTableInfo* left, KQTableInfo* right, int automatic, KQMergeKeys* out,
                      QString* error)
{
    if (!left || !right || !out)
        return 0;
    *out = KQMergeKeys();
    auto fail = [error](const QString& text) {
        KQTrace("~~~~~~%s\n", U8(text).constData());
        if (error)
            *error = text;
        return 0;
    };

    if (!left->m_orderBy.IsEmpty() && !right->m_orderBy.IsEmpty()) {
        if (left->m_orderBy.GetCount() != right->m_orderBy.GetCount())
            return fail(QStringLiteral(
                            "The two sides are ordered by different numbers of fields (%1 and %2).")
                            .arg(left->m_orderBy.GetCount())
                            .arg(right->m_orderBy.GetCount()));
        KQGetOrderFieldInfo(left, &out->left, automatic);
        KQGetOrderFieldInfo(right, &out->right, automatic);
    } else {
        KQOrderByList base;
        QString readError;
        KQGetOrderFieldInfo(left, &base, automatic, &readError);
        if (base.IsEmpty())
            KQGetOrderFieldInfo(right, &base, automatic, &readError);
        // Keys that could not be read are not known to be missing.
        if (base.IsEmpty() && !readError.isEmpty())
            return fail(readError);
        if (base.IsEmpty()) {
            out->unkeyed = NoKeyText(left, right, automatic);
            return 1; // no key anywhere: rows pair by position
        }
        // A virtual table's rows are told apart by a key only where the key holds the key its
        // statement carries: another table's key may name a column it repeats.
        for (KQTableInfo* side : {left, right}) {
            if (!KQIsVirtualKind(side->GetKind()) || !side->m_orderBy.IsEmpty())
                continue;
            KQOrderByList own;
            KQGetOrderFieldInfo(side, &own, automatic);
            bool held = !own.IsEmpty();
            for (const QString& name : own.GetNames())
                held = held && base.GetNames().contains(name, Qt::CaseInsensitive);
            if (!held) {
                out->unkeyed = NoKeyText(side, nullptr, automatic);
                return 1;
            }
        }
        // The catalog tells no key of a view: another table's key must prove itself on the
        // view's rows as they are read.
        for (int s = 0; s < 2; ++s) {
            const KQTableInfo* side = s == 0 ? left : right;
            const std::int32_t kind = side->GetKind();
            out->keyUnproven[s] =
                side->m_orderBy.IsEmpty() &&
                (kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIEWS || side->m_parentKind == KQ_OBJ_VIEW);
        }
        for (int k = 0; k < base.GetCount(); ++k) {
            const QString name = base.GetName(k);
            for (auto [side, keys, sideName] :
                 {std::tuple{left, &out->left, "left"}, std::tuple{right, &out->right, "right"}}) {
                QString actual;
                const int position = EnabledPosition(side, name, Qt::CaseInsensitive, &actual);
                if (position < 0)
                    return fail(
                        QStringLiteral("The key field '%1' is not an enabled field of the %2 side.")
                            .arg(name, QLatin1String(sideName)));
                keys->Add(actual, static_cast<std::uint32_t>(position));
            }
        }
    }

    auto dbTypeOf = [](const KQTableInfo* t) {
        return t->m_connection ? t->m_connection->m_dbType : 0;
    };
    KQColumnArray leftColumns, rightColumns;
    {
        const KQCatalogKindScope kindScope(left->m_connection, left->GetKind());
        KQGetColumnProperties(left->m_connection, left->m_name, &leftColumns);
    }
    {
        const KQCatalogKindScope kindScope(right->m_connection, right->GetKind());
        KQGetColumnProperties(right->m_connection, right->m_name, &rightColumns);
    }
    std::optional<std::map<QString, ColumnCollation>> collations[2];
    for (int k = 0; k < out->left.GetCount(); ++k) {
        KQOrderKeyColumn l = DescribeKey(leftColumns, out->left.GetName(k));
        KQOrderKeyColumn r = DescribeKey(rightColumns, out->right.GetName(k));
        // Each side's collations are asked once, when a text key comes.
        std::size_t side = 0;
        for (auto [table, keys, column] : {std::tuple{left, &out->left, &l},
                                           std::tuple{right, &out->right, &r}}) {
            std::optional<std::map<QString, ColumnCollation>>& known = collations[side++];
            if (KQGetValueClass(column->sqlType) != KQValueClass::Text)
                continue;
            if (!known)
                known = ColumnCollations(table);
            const auto at = known->find(keys->GetName(k));
            if (at == known->end())
                continue;
            column->characterSet = at->second.characterSet;
            column->collation = at->second.collation;
            column->codePointCollation = OrdersByCodePoint(column->collation);
        }
        // A column the catalog cannot describe (a virtual table's column taken from an aliased
        // table) is read like its counterpart; the readers' order guard still checks it.
        auto undescribed = [](const KQOrderKeyColumn& c) { return c.typeName.isEmpty(); };
        if (undescribed(l) && !undescribed(r)) {
            l.sqlType = r.sqlType;
            l.typeName = r.typeName;
        } else if (undescribed(r) && !undescribed(l)) {
            r.sqlType = l.sqlType;
            r.typeName = l.typeName;
        }
        auto orderClass = [](const KQOrderKeyColumn& c) {
            return KQIsPaddedTextColumn(c.sqlType, c.typeName) ? KQValueClass::Padded
                                                               : KQGetOrderClass(c.sqlType);
        };
        KQValueClass lc = orderClass(l);
        KQValueClass rc = orderClass(r);
        // A SQLite column described as a text whose declared type keeps numbers (DECIMAL(10,2))
        // sorts its numbers by value: it is ordered so against a number key or another such
        // column. Against a text key it stays a text, and its order check refuses numbers.
        auto numeric = [](KQValueClass c) {
            return c == KQValueClass::Exact || c == KQValueClass::Floating;
        };
        const KQValueClass ln =
            lc == KQValueClass::Text ? KQKeyOrderClass(dbTypeOf(left), lc, l.typeName) : lc;
        const KQValueClass rn =
            rc == KQValueClass::Text ? KQKeyOrderClass(dbTypeOf(right), rc, r.typeName) : rc;
        if (numeric(ln) && numeric(rn)) {
            lc = ln;
            rc = rn;
        }
        if (!KQValueClassesCompatible(lc, rc))
            return fail(
                QStringLiteral("The key fields '%1' and '%2' have types that cannot be ordered "
                               "alike (%3 and %4).")
                    .arg(out->left.GetName(k), out->right.GetName(k), l.typeName, r.typeName));
        out->leftOrder.keys.push_back(l);
        out->rightOrder.keys.push_back(r);
        out->classes.left.push_back(KQKeyOrderClass(dbTypeOf(left), lc));
        out->classes.right.push_back(KQKeyOrderClass(dbTypeOf(right), rc));
    }
    return 1;
}
