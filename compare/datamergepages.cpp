// The reads of a merge's side in pages: of its key, in ranges of an integer key, or of a numbered
// copy of its rows (KQMergeSetup::paging).

#include "compare/datamerge.h"
#include "compare/datamergepages.h"

#include "compare/stop.h"
#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

using namespace kqmerge;

namespace {

// Rows of the first page, read before the rows' size is known (fewer where the columns'
// declared sizes say so); the later ones hold about 4 MB of the client's copy of the rows
// (KQPageRowsForBytes), never more than the declared sizes allow.
constexpr std::size_t kFirstPageRows = 256;

bool IsIntegerType(int sqlType)
{
    return sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT ||
           sqlType == SQL_BIGINT;
}

// Whether the table's primary key (its columns given), or else its first unique index of NOT
// NULL columns, lies within the key columns: then no two rows have the same key and a page can
// end anywhere.
bool KeyIsUnique(KQTableInfo* table, const KQOrderByList& keys, const QStringList& primary)
{
    const QStringList names = keys.GetNames();
    const auto inKey = [&names](const QString& column) {
        return std::any_of(names.begin(), names.end(), [&column](const QString& n) {
            return n.compare(column, Qt::CaseInsensitive) == 0;
        });
    };
    if (!primary.isEmpty() && std::all_of(primary.begin(), primary.end(), inKey))
        return true;
    const KQCatalogKindScope kindScope(table->m_connection, table->GetKind());
    QStringList columns;
    return KQGetFirstUniqueIndex(
               table->m_connection, table->m_name,
               [&inKey](const KQColumnItem& c) { return inKey(c.m_columnName); },
               "Data Compare paging", &columns) &&
           !columns.isEmpty();
}

} // namespace

bool KQDataMerge::KeyUniqueAndNeverNull(int side)
{
    const auto s = static_cast<size_t>(side);
    if (m_uniqueKey[s] >= 0)
        return m_uniqueKey[s] != 0;
    m_uniqueKey[s] = 0;
    KQTableInfo* t = m_table[s];
    KQConnection* c = t->m_connection;
    KQMergeOrder& order = m_order[s];
    const KQOrderByList& keys = m_side[s].keys;
    if (!c || keys.IsEmpty() || order.keys.size() != static_cast<size_t>(keys.GetCount()))
        return false;
    // Columns of the primary key hold no NULL, whatever the catalog says of them (MariaDB
    // describes a TIMESTAMP column as allowing NULL): their order needs no place for one.
    QStringList primary;
    {
        const KQCatalogKindScope kindScope(c, t->GetKind());
        if (!KQGetDeclaredPrimaryKey(c, t->m_name, &primary))
            primary.clear();
    }
    for (int k = 0; k < keys.GetCount(); ++k)
        if (primary.contains(keys.GetName(k), Qt::CaseInsensitive))
            order.keys[static_cast<size_t>(k)].nullable = false;
    if (std::any_of(order.keys.begin(), order.keys.end(),
                    [](const KQOrderKeyColumn& k) { return k.nullable || k.typeName.isEmpty(); }))
        return false;
    m_uniqueKey[s] = KeyIsUnique(t, keys, primary) ? 1 : 0;
    return m_uniqueKey[s] != 0;
}

void KQDataMerge::PreparePaging(int side, const std::vector<KQValueClass>& classes)
{
    const auto s = static_cast<size_t>(side);
    m_paging[s] = Paging();
    m_side[s].paged = m_side[s].pagedByPosition = false;
    m_side[s].pages = m_side[s].pagesOpened = 0;
    m_side[s].largestPage = m_side[s].largestBlock = 0;
    // A text key longer than the server sorts by is sorted by its whole value.
    QStringList textKeys;
    for (std::size_t k = 0; k < m_order[s].keys.size(); ++k)
        if (KQGetValueClass(m_order[s].keys[k].sqlType) == KQValueClass::Text)
            textKeys << m_side[s].keys.GetName(static_cast<int>(k));
    const KQConnection* c = m_table[s]->m_connection;
    m_sortBytes[s] = c && c->m_dbType == KQ_DB_MYSQL ? KQSortBytesFor(m_catalog[s], textKeys) : 0;
    if (m_side[s].native)
        return; // one statement streamed from the server
    PrepareKeyPaging(side, classes);
    if (!m_paging[s].on) {
        const bool unique = m_paging[s].uniqueKey;
        m_paging[s] = Paging(); // nothing of a key's pages half made
        m_paging[s].uniqueKey = unique;
        PrepareNumberedPaging(side);
    }
    if (m_paging[s].on) {
        // The declared sizes of the columns read bound every page, the first one too.
        QStringList read = m_side[s].identifierNames;
        for (const KQTableField& f : m_table[s]->Fields())
            if (f.enabled)
                read << f.name;
        Paging& p = m_paging[s];
        p.catalogRows = KQPageRowsFor(m_catalog[s], &read);
        if (!m_setup.pageRows)
            p.limit = std::min(p.limit, p.catalogRows);
    }
}

void KQDataMerge::PrepareNumberedPaging(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQMergeSideInfo& info = m_side[s];
    KQTableInfo* t = m_table[s];
    KQConnection* c = t->m_connection;
    // The copy is MariaDB's; a virtual table's own SELECT is read as it is written.
    const std::int32_t kind = t->GetKind();
    if (!c || !c->Database() || c->m_dbType != KQ_DB_MYSQL || info.isVirtual ||
        m_setup.paging == KQMergeSetup::Paging::Never ||
        (c->Database()->streamsResults() && m_setup.paging != KQMergeSetup::Paging::Always) ||
        (kind != KQ_OBJ_TABLE && kind != KQ_OBJ_TABLES && kind != KQ_OBJ_VIEW &&
         kind != KQ_OBJ_VIEWS))
        return;
    const QString suffix = c->m_orderSuffix.trimmed();
    if (!suffix.isEmpty() && suffix.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
        return;
    KQSelectLayout layout;
    const QString select = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr,
                                              &m_order[s], &layout);
    if (select.isEmpty())
        return;
    // Rows that pair by position (no key) keep the server's own order, as a whole read has it;
    // keys that may tie are followed by every column, so that tied rows come in one order on
    // both sides.
    QString fill = select;
    if (select.contains(QLatin1String(" ORDER BY ")) && !p.uniqueKey) {
        QStringList exact, longer;
        KQPageOrderColumns(m_catalog[s], &exact, &longer);
        const QString tail = KQBuildRowOrderTail(t, &info.identifierNames, exact, longer);
        if (tail.isEmpty())
            return;
        fill = select.trimmed() + QStringLiteral(", ") + tail;
    }
    p.fill = fill;
    p.numbered = true;
    p.on = true;
    p.limit = m_setup.pageRows ? m_setup.pageRows : kFirstPageRows;
    info.paged = info.pagedByPosition = true;
    KQTrace("Data Compare: the %s %s '%s' is read in pages of a numbered copy\n", SideName(side),
            kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIEWS ? "view" : "table",
            U8(t->m_name).constData());
}

void KQDataMerge::PlaceSide(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQConnection* c = m_table[s]->m_connection;
    if (!p.on || !c || c->m_dbType != KQ_DB_MYSQL || m_own[s])
        return;
    auto fail = [&](const QString& what, const QString& error) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
        ex.SetDetail(what.arg(QLatin1String(SideName(side))) + error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    };
    if (KQSessionInTransaction(c)) {
        // What the session reads includes its own changes not yet committed: its transaction
        // is the snapshot. A copy would lock every row it reads until that transaction ends:
        // such a side is read whole.
        p.snapshot = true;
        if (p.numbered) {
            KQTrace("Data Compare: the %s side's session is inside a transaction; its rows are "
                    "read whole\n",
                    SideName(side));
            p = Paging();
            m_side[s].paged = m_side[s].pagedByPosition = false;
        } else {
            KQTrace("Data Compare: the %s side's session is inside a transaction; its pages "
                    "are read there\n",
                    SideName(side));
        }
        return;
    }
    QString error;
    m_own[s] = c->OpenCompanion(&error);
    if (!m_own[s])
        fail(QStringLiteral("A second connection for the %1 table's read could not be opened: "),
             error);
    p.snapshot = true;
    // Key pages see one state of the data: a read-only transaction with a consistent snapshot,
    // started as the read opens (after the count, as a whole read's statement runs then). A
    // copy is one statement, its own consistent read.
    p.startSnapshot = !p.numbered;
}

void KQDataMerge::StartSideSnapshot(int side)
{
    Paging& p = m_paging[static_cast<size_t>(side)];
    if (!p.startSnapshot)
        return;
    p.startSnapshot = false;
    QString error;
    if (!KQStartReadSnapshot(m_own[static_cast<size_t>(side)].get(), &error)) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
        ex.SetDetail(QStringLiteral("The snapshot of the %1 table's read could not be started: ")
                         .arg(QLatin1String(SideName(side))) +
                     error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    }
}

std::int64_t KQDataMerge::FillCopy(int side, bool* stopped)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    if (m_stop && m_stop->requested()) {
        *stopped = true;
        return -1;
    }
    p.copy = std::make_unique<KQNumberedCopy>(ReadingConnection(side));
    // The copy runs on a recordset a stop request can end, as a count does (a slow view's copy
    // takes as long as reading it).
    KQRecordset runner(ReadingConnection(side));
    if (m_stop)
        m_stop->Register(&runner);
    const auto run = [this, &runner](const QString& sql, std::int64_t* rows, QString* text) {
        if (m_stop && m_stop->requested())
            return 0;
        try {
            KQDriverCallScope call(m_stop, &runner);
            runner.Open(sql);
            *rows = runner.GetAffectedRowCount();
            runner.Close();
            return 1;
        } catch (const std::exception& e) {
            if (text)
                *text = QString::fromUtf8(e.what());
            return 0;
        }
    };
    QString error;
    // The other side's copy may start at the same moment on the same server.
    const int filled = p.copy->Fill(p.fill, m_sortBytes[s], &error, run, true);
    if (m_stop)
        m_stop->Unregister(&runner);
    if (runner.IsStopped() || (m_stop && m_stop->requested())) {
        *stopped = true;
        p = Paging();
        m_side[s].paged = m_side[s].pagedByPosition = false;
        return -1;
    }
    if (!filled) {
        KQTrace("Data Compare: the %s side's numbered copy could not be made; its rows are read "
                "whole: %s\n",
                SideName(side), U8(error).constData());
        p = Paging();
        m_side[s].paged = m_side[s].pagedByPosition = false;
        return -1;
    }
    p.total = p.copy->Rows();
    if (const KQMergeCountHook hook = CountHook())
        return hook(side, p.total);
    return p.total;
}

void KQDataMerge::PrepareKeyPaging(int side, const std::vector<KQValueClass>& classes)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQMergeSideInfo& info = m_side[s];
    KQTableInfo* t = m_table[s];
    KQConnection* c = t->m_connection;
    if (!c || !c->Database() || info.isVirtual || info.keys.IsEmpty() ||
        (t->GetKind() != KQ_OBJ_TABLE && t->GetKind() != KQ_OBJ_TABLES))
        return;
    const bool dialect = c->m_dbType == KQ_DB_MYSQL || c->m_dbType == KQ_DB_POSTGRESQL ||
                         c->m_dbType == KQ_DB_SQLITE;
    const bool keepsResults = c->m_dbType == KQ_DB_MYSQL && !c->Database()->streamsResults();
    const KQMergeSetup::Paging mode = m_setup.paging;
    if (!dialect || mode == KQMergeSetup::Paging::Never ||
        !(keepsResults || mode == KQMergeSetup::Paging::Always))
        return;
    // The condition after a page's last key orders upwards, as the merge does.
    const QString suffix = c->m_orderSuffix.trimmed();
    if (!suffix.isEmpty() && suffix.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
        return;
    KQMergeOrder& order = m_order[s];
    const int n = info.keys.GetCount();
    if (classes.size() != static_cast<size_t>(n) || order.keys.size() != static_cast<size_t>(n))
        return;
    const bool mysql = c->m_dbType == KQ_DB_MYSQL;
    p.uniqueKey = KeyUniqueAndNeverNull(side);
    if (!p.uniqueKey) {
        KQTrace("Data Compare: the %s table '%s' is not read in pages of its key: the key is "
                "not unique\n",
                SideName(side), U8(t->m_name).constData());
        return;
    }
    // Each key column's values must be read back exactly, and an index must order them as the
    // merge does: on MariaDB every class but texts (ordered by code point, which no index of a
    // collation gives: such a side is copied in order instead); elsewhere texts, exact numbers
    // and bytes.
    for (int k = 0; k < n; ++k) {
        const KQValueClass cls = classes[static_cast<size_t>(k)];
        const KQOrderKeyColumn& column = order.keys[static_cast<size_t>(k)];
        const bool text = cls == KQValueClass::Text || cls == KQValueClass::Padded;
        const bool allowed =
            mysql ? !text && cls != KQValueClass::Bit
                  : text || cls == KQValueClass::Exact || cls == KQValueClass::Binary;
        if (!allowed || order.exactReadFields.contains(info.keys.GetName(k)) ||
            // SQLite keeps a CHAR value's blanks: keys unique as stored may be equal without
            // them, as the merge orders them.
            (cls == KQValueClass::Padded && c->m_dbType == KQ_DB_SQLITE) ||
            // A SQLite column of another declared type that keeps numbers (DECIMAL(10,2)) holds
            // them as doubles, which the driver writes with 15 significant digits: such a text
            // read back as a page's last key may lie before or after the stored value.
            (cls == KQValueClass::Exact && c->m_dbType == KQ_DB_SQLITE &&
             KQGetValueClass(column.sqlType) == KQValueClass::Text))
            return;
        // A MariaDB decimal of unknown size is compared with its value as a DECIMAL(65,30).
        if (mysql && cls == KQValueClass::Exact && !IsIntegerType(column.sqlType) &&
            column.precision <= 0) {
            const KQColumnArray& catalog = m_catalog[s];
            const KQOrigColumn* described = nullptr;
            for (int i = 0; i < catalog.GetOrigCount() && !described; ++i)
                if (catalog.GetOrigAt(i)->columnName.compare(info.keys.GetName(k),
                                                             Qt::CaseInsensitive) == 0)
                    described = catalog.GetOrigAt(i);
            if (!described || described->decimalDigits > 30 ||
                described->columnSize - described->decimalDigits > 35)
                return;
        }
        if (mysql)
            p.bindings.push_back(KQMergeKeyBinding(column));
        else
            p.bindings.push_back(cls == KQValueClass::Binary ? KQKeyBinding::Bytes
                                 : cls == KQValueClass::Exact && IsIntegerType(column.sqlType)
                                     ? KQKeyBinding::Integer
                                     : KQKeyBinding::Text);
    }
    const QString condition = KQBuildMergeAfterCondition(t, &info.keys, order, &p.markerKeys);
    if (condition.isEmpty())
        return;
    KQSelectLayout layout;
    p.first = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &order, &layout);
    p.after = KQBuildTableSelect(t, &info.keys, &info.identifierNames, &condition, &order, &layout);
    if (p.first.isEmpty() || p.after.isEmpty())
        return;
    // The key of a page's last row is asked for ahead where an index can give it without
    // sorting the rest of the table: no key column is a text (compared in a binary collation).
    p.ahead = std::none_of(order.keys.begin(), order.keys.end(), [](const KQOrderKeyColumn& k) {
        return KQGetValueClass(k.sqlType) == KQValueClass::Text;
    });
    if (p.ahead) {
        p.keysFirst = KQBuildMergeKeySelect(t, &info.keys, QString(), order);
        p.keysAfter = KQBuildMergeKeySelect(t, &info.keys, condition, order);
        p.ahead = !p.keysFirst.isEmpty() && !p.keysAfter.isEmpty();
    }
    // Ranges need the key as a signed 64-bit number (not an unsigned BIGINT, which may pass
    // the largest one).
    if (n == 1 && p.bindings[0] == KQKeyBinding::Integer && !p.keysFirst.isEmpty()) {
        const QString q = KQQuoteColumnName(c, info.keys.GetName(0));
        const QString between = QStringLiteral("%1 > ? AND %1 <= ?").arg(q);
        p.range = KQBuildTableSelect(t, &info.keys, &info.identifierNames, &between, &order,
                                     &layout);
        p.maxKeySql = QStringLiteral("SELECT MAX(%1) FROM %2")
                          .arg(q, KQGetQualifiedName(c, t->m_name, 1));
        p.ranges = !p.range.isEmpty();
    }
    p.on = true;
    p.limit = m_setup.pageRows ? m_setup.pageRows : kFirstPageRows;
    info.paged = true;
    KQTrace("Data Compare: the %s table '%s' is read in pages of its key\n", SideName(side),
            U8(t->m_name).constData());
}

QString KQDataMerge::PageSql(int side, bool first) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    return (first ? p.first : p.after) + QStringLiteral("LIMIT ") + QString::number(p.limit);
}

bool KQDataMerge::SideEnded(int side) const
{
    const auto s = static_cast<size_t>(side);
    const KQRecordset* rs = m_cursor[s].get();
    if (!rs || !rs->IsEOF())
        return !rs;
    const Paging& p = m_paging[s];
    if (p.numbered && p.on)
        return p.start + static_cast<std::int64_t>(p.rows) >= p.total || rs->IsStopped();
    return !p.on || (p.rows < p.limit && !p.rangePage) || rs->IsStopped();
}

namespace {

// A BIT value's bytes as the unsigned number they make (up to 64 bits); false for more bytes.
bool BitNumber(const QByteArray& bytes, QString* out)
{
    if (bytes.size() > 8)
        return false;
    unsigned long long n = 0;
    for (const char b : bytes)
        n = (n << 8) | static_cast<unsigned char>(b);
    *out = QString::number(n);
    return true;
}

// A FLOAT's text as the text of the double that float is (the driver gives its shortest text,
// which read as a double lies beside the stored value).
bool WidenedFloat(const QString& text, QString* out)
{
    const QByteArray latin = text.trimmed().toLatin1();
    char* end = nullptr;
    const float f = std::strtof(latin.constData(), &end);
    if (latin.isEmpty() || end != latin.constData() + latin.size() || !std::isfinite(f))
        return false;
    *out = KQFormatDouble(static_cast<double>(f));
    return true;
}

} // namespace

std::vector<KQBoundValue> KQDataMerge::PageParameters(int side, const std::vector<KQValue>& key,
                                                      std::vector<KQValue>* converted) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    std::vector<KQBoundValue> values;
    if (key.empty())
        return values; // the first page: no row read yet, nothing to start after
    // Converted values first, one per key position, so that the markers can point at them.
    converted->assign(key.size(), KQValue());
    for (std::size_t k = 0; k < key.size() && k < p.bindings.size(); ++k) {
        const KQValue& v = key[k];
        QString text;
        if (p.bindings[k] == KQKeyBinding::BitNumber && v.isBinary() &&
            BitNumber(v.bytes(), &text))
            (*converted)[k].SetText(text);
        else if (p.bindings[k] == KQKeyBinding::Float && !v.isNull() && !v.isBinary() &&
                 WidenedFloat(v.text(), &text))
            (*converted)[k].SetText(text);
        else
            (*converted)[k] = v;
    }
    values.reserve(p.markerKeys.size());
    for (const int k : p.markerKeys) {
        const auto at = static_cast<size_t>(k);
        const KQKeyBinding binding = at < p.bindings.size() ? p.bindings[at] : KQKeyBinding::Text;
        KQBoundValue v;
        v.value = &(*converted)[at];
        v.sqlType = binding == KQKeyBinding::Bytes ? SQL_VARBINARY : SQL_VARCHAR;
        v.asInteger = binding == KQKeyBinding::Integer;
        v.asDouble = binding == KQKeyBinding::Double || binding == KQKeyBinding::Float;
        values.push_back(v);
    }
    return values;
}

std::size_t KQDataMerge::NextPageLimit(int side, bool twoPages) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    if (m_setup.pageRows || !p.rows)
        return p.limit;
    const std::size_t byBytes = KQPageRowsForBytes(p.rows, p.bytes, twoPages);
    return p.catalogRows ? std::min(byBytes, p.catalogRows) : byBytes;
}

void KQDataMerge::StartAhead(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    a.started = true;
    a.found = a.opened = false;
    a.error = nullptr;
    a.bound.clear();
    a.limit = NextPageLimit(side, true);
    const QString keys = (p.lower.empty() ? p.keysFirst : p.keysAfter) +
                         QStringLiteral("LIMIT 1 OFFSET ") + QString::number(p.limit - 1);
    const std::int64_t page = m_side[s].pages;
    a.thread = std::thread([this, side, s, keys, page, lower = p.lower] {
        pthread_setname_np(pthread_self(), side ? "kq-page-right" : "kq-page-left");
        const KQTraceHold::Member held(TraceHold());
        Ahead& ahead = m_ahead[s];
        try {
            if (const KQMergeAheadHook hook = AheadHook())
                hook(side, page);
            // On the connection of the cursor that opens the next page, whose result is closed.
            KQRecordset last(ahead.cursor->GetConnection());
            odbc::CursorOptions one;
            one.rowArraySize = 1;
            last.SetCursorOptions(one);
            std::vector<KQValue> converted;
            last.Open(keys, PageParameters(side, lower, &converted));
            if (last.IsEOF())
                return; // the page is the last one
            for (int k = 0; k < last.GetODBCFieldCount(); ++k)
                ahead.bound.push_back(last.GetValue(k));
            last.MoveNext(); // read to its end
            last.Close();
            ahead.found = true;
            ahead.cursor->Open(m_paging[s].after + QStringLiteral("LIMIT ") +
                                   QString::number(ahead.limit),
                               PageParameters(side, ahead.bound, &converted));
            ahead.opened = true;
            ++m_side[s].pagesOpened;
        } catch (...) {
            ahead.error = std::current_exception();
        }
    });
}

namespace {

KQValue NumberValue(std::int64_t n)
{
    KQValue v;
    v.SetText(QString::number(n));
    return v;
}

// Two numbers bound to a statement's two markers as 64-bit numbers (a range's bounds).
class NumberPair
{
public:
    NumberPair(std::int64_t first, std::int64_t second)
        : m_values{NumberValue(first), NumberValue(second)}, m_bound(2)
    {
        for (std::size_t i = 0; i < 2; ++i) {
            m_bound[i].value = &m_values[i];
            m_bound[i].asInteger = true;
        }
    }
    NumberPair(const NumberPair&) = delete;
    NumberPair& operator=(const NumberPair&) = delete;
    const std::vector<KQBoundValue>& Bound() const { return m_bound; }

private:
    std::array<KQValue, 2> m_values;
    std::vector<KQBoundValue> m_bound;
};

// The key units from a to b (b at least a), exact before it becomes a double: two keys far
// from zero may be one double apart or none (spacing 2,048 near 2^63).
double Span(std::int64_t a, std::int64_t b)
{
    return static_cast<double>(static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a));
}

} // namespace

std::int64_t KQDataMerge::RangeUpper(int side, std::int64_t lower) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    // Three quarters of a page by the density so far, so that few ranges come back full.
    const double rows = 0.75 * static_cast<double>(p.limit);
    double width = p.density > 0 ? rows / p.density : static_cast<double>(p.limit);
    width = std::max(width, 1.0);
    // The keys may span more than the largest signed number: the room and the step are
    // unsigned, and a step is never more than the room.
    if (lower >= p.maxKey)
        return p.maxKey;
    const std::uint64_t room =
        static_cast<std::uint64_t>(p.maxKey) - static_cast<std::uint64_t>(lower);
    if (width >= static_cast<double>(room))
        return p.maxKey;
    const std::uint64_t step = std::min(static_cast<std::uint64_t>(width), room);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lower) + step);
}

bool KQDataMerge::OpenRange(int side, std::int64_t lower, std::int64_t upper, bool onMergeThread)
{
    Paging& p = m_paging[static_cast<size_t>(side)];
    const NumberPair bounds(lower, upper);
    bool stopped = false;
    if (!OpenPage(side, p.range + QStringLiteral("LIMIT ") + QString::number(p.limit),
                  bounds.Bound(), onMergeThread, &stopped))
        return false;
    p.rangePage = true;
    p.rangeLower = lower;
    p.rangeUpper = upper;
    return true;
}

bool KQDataMerge::OpenPage(int side, const QString& sql, const std::vector<KQBoundValue>& values,
                           bool onMergeThread, bool* stopped)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQRecordset* rs = m_cursor[s].get();
    try {
        KQDriverCallScope call(onMergeThread ? m_stop : nullptr, rs);
        ++m_side[s].pagesOpened;
        rs->Open(sql, values);
    } catch (const std::exception& e) {
        if (rs->IsStopped() || (m_stop && m_stop->requested())) {
            *stopped = true;
            return false;
        }
        Fail(side, e);
    }
    p.rows = 0;
    p.bytes = 0;
    ++m_side[s].pages;
    if (rs->IsStopped()) {
        *stopped = true;
        return false;
    }
    return true;
}

void KQDataMerge::StartRangeAhead(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    if (!a.cursor || a.held || !p.rangePage || p.rangeUpper >= p.maxKey)
        return;
    a.started = true;
    a.found = a.opened = false;
    a.range = true;
    a.error = nullptr;
    a.limit = p.limit;
    a.rangeLower = p.rangeUpper;
    a.rangeUpper = RangeUpper(side, p.rangeUpper);
    const QString sql = p.range + QStringLiteral("LIMIT ") + QString::number(a.limit);
    const std::int64_t page = m_side[s].pages;
    a.thread = std::thread([this, side, s, sql, page] {
        pthread_setname_np(pthread_self(), side ? "kq-page-right" : "kq-page-left");
        const KQTraceHold::Member held(TraceHold());
        Ahead& ahead = m_ahead[s];
        try {
            if (const KQMergeAheadHook hook = AheadHook())
                hook(side, page);
            const NumberPair bounds(ahead.rangeLower, ahead.rangeUpper);
            ahead.cursor->Open(sql, bounds.Bound());
            ahead.opened = true;
            ++m_side[s].pagesOpened;
        } catch (...) {
            ahead.error = std::current_exception();
        }
    });
}

bool KQDataMerge::NextRange(int side, bool onMergeThread, bool* stopped)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    for (;;) {
        JoinAhead(side);
        const bool wasAhead = (a.started && a.range) || a.held;
        a.started = false;
        a.range = false;
        a.held = false;
        if (m_read[s].abort.load(std::memory_order_relaxed) || (m_stop && m_stop->requested())) {
            if (wasAhead && a.opened)
                a.cursor->EndResult();
            *stopped = true;
            return false;
        }
        if (wasAhead && a.error) {
            try {
                std::rethrow_exception(a.error);
            } catch (const std::exception& e) {
                Fail(side, e);
            }
        }
        // Rows per key unit: of the range read whole, or of the page from its first key.
        std::int64_t last = p.rangeLower;
        const bool lastKnown =
            p.rows > 0 && !m_read[s].keyValues.empty() && KeyNumber(m_read[s].keyValues[0], &last);
        const bool full = p.rows >= p.limit;
        const double width = p.rangeUpper > p.rangeLower ? Span(p.rangeLower, p.rangeUpper) : 0;
        if (p.rangePage && !full && width > 0)
            // An empty range counts as an eighth of a row: sparse keys are passed over in
            // ranges that grow eightfold.
            p.density = std::max<double>(static_cast<double>(p.rows), 0.125) / width;
        else if ((full || !p.rangePage) && lastKnown && last > p.pageFirst)
            p.density = static_cast<double>(p.rows) / Span(p.pageFirst, last);
        p.limit = NextPageLimit(side, a.cursor != nullptr);
        std::int64_t lower = 0, upper = 0;
        if (p.rangePage && full) {
            // The rest of the range, after the last row read; the range opened ahead is read
            // after it: kept where it is the snapshot's, else read again.
            if (wasAhead && a.opened) {
                if (a.sameSession)
                    a.held = true;
                else
                    a.cursor->EndResult();
            }
            if (!lastKnown)
                Fail(side, std::runtime_error("the last key read is not a number"));
            lower = last;
            upper = p.rangeUpper;
        } else {
            const std::int64_t from = p.rangePage ? p.rangeUpper : last;
            if (!p.rangePage && !lastKnown)
                Fail(side, std::runtime_error("the last key read is not a number"));
            if (from >= p.maxKey) {
                // Beyond the largest key of the start: the rows after it in pages of the key.
                if (wasAhead && a.opened)
                    a.cursor->EndResult();
                const std::vector<KQValue> key{NumberValue(from)};
                std::vector<KQValue> converted;
                if (!OpenPage(side, PageSql(side, false), PageParameters(side, key, &converted),
                              onMergeThread, stopped))
                    return false;
                p.ranges = false;
                p.rangePage = false;
                p.lower = key;
                return !m_cursor[s]->IsEOF();
            }
            if (wasAhead && a.opened && a.rangeLower == from) {
                {
                    std::lock_guard<std::mutex> lock(m_cursorSwap[s]);
                    std::swap(m_cursor[s], a.cursor);
                }
                a.cursor->EndResult();
                p.rangePage = true;
                p.rangeLower = a.rangeLower;
                p.rangeUpper = a.rangeUpper;
                p.limit = a.limit;
                p.rows = 0;
                p.bytes = 0;
                ++m_side[s].pages;
                StartRangeAhead(side);
                KQRecordset* next = m_cursor[s].get();
                if (next->IsStopped()) {
                    *stopped = true;
                    return false;
                }
                if (!next->IsEOF())
                    return true;
                continue; // an empty range: the next one
            }
            if (wasAhead && a.opened)
                a.cursor->EndResult();
            lower = from;
            upper = RangeUpper(side, from);
        }
        if (!OpenRange(side, lower, upper, onMergeThread)) {
            *stopped = true;
            return false;
        }
        StartRangeAhead(side);
        if (!m_cursor[s]->IsEOF())
            return true;
    }
}

void KQDataMerge::JoinAhead(int side)
{
    Ahead& a = m_ahead[static_cast<size_t>(side)];
    if (a.thread.joinable())
        a.thread.join();
}

bool KQDataMerge::NextPage(int side, bool onMergeThread, bool* stopped)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    KQRecordset* current = m_cursor[s].get();
    if (p.ranges && current && !current->IsStopped() &&
        (p.rangePage || p.rows >= p.limit))
        return NextRange(side, onMergeThread, stopped);
    JoinAhead(side);
    const bool wasAhead = a.started;
    a.started = false;
    KQRecordset* rs = m_cursor[s].get();
    if (!rs || !p.on || p.rows < p.limit || rs->IsStopped())
        return false;
    if (m_read[s].abort.load(std::memory_order_relaxed) || (m_stop && m_stop->requested())) {
        *stopped = true;
        return false;
    }
    // The last row's key values (ReadRow keeps them), one for each marker.
    const std::vector<KQValue>& last = m_read[s].keyValues;
    if (wasAhead) {
        if (a.error) {
            try {
                std::rethrow_exception(a.error);
            } catch (const std::exception& e) {
                Fail(side, e);
            }
        }
        // The page opened ahead follows the last row read unless rows were added or removed
        // between the two statements: then it is dropped and the next page opened after the
        // row read.
        bool follows = a.found && a.opened && a.bound.size() == last.size();
        const std::vector<KQValueClass>& classes = m_keyClasses[s];
        for (std::size_t k = 0; follows && k < last.size(); ++k)
            follows =
                k < classes.size() && KQCompareKeyItems(KQMakeKeyItem(a.bound[k], classes[k]),
                                                        KQMakeKeyItem(last[k], classes[k])) == 0;
        if (follows) {
            {
                std::lock_guard<std::mutex> lock(m_cursorSwap[s]);
                std::swap(m_cursor[s], a.cursor);
            }
            a.cursor->EndResult();
            p.lower = std::move(a.bound);
            p.limit = a.limit;
            p.rows = 0;
            p.bytes = 0;
            ++m_side[s].pages;
            KQRecordset* next = m_cursor[s].get();
            if (next->IsStopped()) {
                *stopped = true;
                return false;
            }
            return !next->IsEOF();
        }
        if (a.opened)
            a.cursor->EndResult();
        if (a.found)
            KQTrace("Data Compare: the %s table changed between two pages; the next page is "
                    "read after the last row read\n",
                    SideName(side));
    }
    if (p.numbered) {
        p.limit = NextPageLimit(side, false);
        return OpenNumberedPage(side, p.start + static_cast<std::int64_t>(p.rows), onMergeThread,
                                stopped);
    }
    p.limit = NextPageLimit(side, a.cursor != nullptr);
    std::vector<KQValue> converted;
    if (!OpenPage(side, PageSql(side, false), PageParameters(side, last, &converted),
                  onMergeThread, stopped))
        return false;
    p.lower = last;
    return !m_cursor[s]->IsEOF();
}

bool KQDataMerge::OpenNumberedPage(int side, std::int64_t start, bool onMergeThread,
                                   bool* stopped)
{
    Paging& p = m_paging[static_cast<size_t>(side)];
    if (start >= p.total)
        return false; // the copy's last row is read
    const NumberPair bounds(start, start + static_cast<std::int64_t>(p.limit));
    if (!OpenPage(side, p.copy->PageSql(), bounds.Bound(), onMergeThread, stopped))
        return false;
    p.start = start;
    return !m_cursor[static_cast<size_t>(side)]->IsEOF();
}
