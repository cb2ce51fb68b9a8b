// The reads of a merge's side in pages: of its key, in ranges of an integer key, or by position
// in a snapshot (KQMergeSetup::paging).

#include "compare/datamerge.h"
#include "compare/datamergepages.h"

#include "compare/stop.h"
#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

using namespace kqmerge;

namespace {

// Rows of the first page, read before the rows' size is known, and the bounds of the later ones,
// which hold about kPageBytes of the client's copy of the rows (taken as twice the bytes of
// their shown texts and a little more a row).
constexpr std::size_t kFirstPageRows = 256;
constexpr std::size_t kPageBytes = std::size_t(4) << 20;
constexpr std::size_t kMinPageRows = 16;
constexpr std::size_t kMaxPageRows = 20000;

bool IsIntegerType(int sqlType)
{
    return sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT ||
           sqlType == SQL_BIGINT;
}

// Whether the table's primary key, or else its first unique index of NOT NULL columns, lies
// within the key columns: then no two rows have the same key and a page can end anywhere.
bool KeyIsUnique(KQTableInfo* table, const KQOrderByList& keys)
{
    const QStringList names = keys.GetNames();
    const auto inKey = [&names](const QString& column) {
        return std::any_of(names.begin(), names.end(), [&column](const QString& n) {
            return n.compare(column, Qt::CaseInsensitive) == 0;
        });
    };
    const KQCatalogKindScope kindScope(table->m_connection, table->GetKind());
    QStringList columns;
    if (KQGetDeclaredPrimaryKey(table->m_connection, table->m_name, &columns) &&
        !columns.isEmpty() && std::all_of(columns.begin(), columns.end(), inKey))
        return true;
    columns.clear();
    return KQGetFirstUniqueIndex(
               table->m_connection, table->m_name,
               [&inKey](const KQColumnItem& c) { return inKey(c.m_columnName); },
               "Data Compare paging", &columns) &&
           !columns.isEmpty();
}

} // namespace

void KQDataMerge::PreparePaging(int side, const std::vector<KQValueClass>& classes)
{
    const auto s = static_cast<size_t>(side);
    m_paging[s] = Paging();
    m_side[s].paged = m_side[s].pagedByPosition = false;
    m_side[s].pages = 0;
    PrepareKeyPaging(side, classes);
    if (!m_paging[s].on) {
        m_paging[s] = Paging(); // nothing of a key's pages half made
        PrepareRowPaging(side);
    }
}

void KQDataMerge::PrepareRowPaging(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQMergeSideInfo& info = m_side[s];
    KQTableInfo* t = m_table[s];
    KQConnection* c = t->m_connection;
    // The snapshot and the order of every column are MariaDB's; a virtual table's own SELECT
    // is read as it is written.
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
    QStringList exact, longer;
    KQPageOrderColumns(m_catalog[s], &exact, &longer);
    const QString tail = KQBuildRowOrderTail(t, &info.identifierNames, exact, longer);
    KQSelectLayout layout;
    const QString select = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr,
                                              &m_order[s], &layout);
    if (tail.isEmpty() || select.isEmpty())
        return;
    // Rows that pair by position (no key) keep the server's own order, as a whole read has it;
    // keys that tie are followed by every column.
    const bool ordered = select.contains(QLatin1String(" ORDER BY "));
    p.first = ordered ? select + QStringLiteral(", ") + tail + QLatin1Char(' ')
                      : select + QLatin1Char(' ');
    p.after = p.first;
    p.byPosition = true;
    p.on = true;
    p.limit = m_setup.pageRows ? m_setup.pageRows : kFirstPageRows;
    info.paged = info.pagedByPosition = true;
    KQTrace("Data Compare: the %s %s '%s' is read in pages by position in one snapshot\n",
            SideName(side), kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIEWS ? "view" : "table",
            U8(t->m_name).constData());
}

void KQDataMerge::StartSnapshot(int side)
{
    // The pages of a side read by position see one state of the data: a read-only transaction
    // with a consistent snapshot (repeatable read) on the side's own connection.
    QString error;
    if (!KQStartReadSnapshot(m_own[static_cast<size_t>(side)].get(), &error)) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
        ex.SetDetail(
            QStringLiteral("The snapshot of the %1 table's read could not be started: ")
                .arg(QLatin1String(SideName(side))) +
            error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    }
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
    // A key column that may hold NULL, or whose values are not read back exactly as texts
    // (approximate numbers, date-times, bits), cannot carry a page's last key.
    const KQMergeOrder& order = m_order[s];
    const int n = info.keys.GetCount();
    if (classes.size() != static_cast<size_t>(n) || order.keys.size() != static_cast<size_t>(n))
        return;
    for (int k = 0; k < n; ++k) {
        const KQValueClass cls = classes[static_cast<size_t>(k)];
        const KQOrderKeyColumn& column = order.keys[static_cast<size_t>(k)];
        if (column.nullable || column.typeName.isEmpty() ||
            (cls != KQValueClass::Text && cls != KQValueClass::Padded &&
             cls != KQValueClass::Exact && cls != KQValueClass::Binary) ||
            order.exactReadFields.contains(info.keys.GetName(k)) ||
            // MariaDB describes a BIT column as bytes but compares it with bytes as a number:
            // a page's last key bound as bytes would start the next page anywhere.
            (c->m_dbType == KQ_DB_MYSQL &&
             column.typeName.startsWith(QLatin1String("bit"), Qt::CaseInsensitive)) ||
            // SQLite keeps a CHAR value's blanks: keys unique as stored may be equal without
            // them, as the merge orders them.
            (cls == KQValueClass::Padded && c->m_dbType == KQ_DB_SQLITE) ||
            // A SQLite column of another declared type that keeps numbers (DECIMAL(10,2)) holds
            // them as doubles, which the driver writes with 15 significant digits: such a text
            // read back as a page's last key may lie before or after the stored value.
            (cls == KQValueClass::Exact && c->m_dbType == KQ_DB_SQLITE &&
             KQGetValueClass(column.sqlType) == KQValueClass::Text))
            return;
        // MariaDB compares a decimal key with its value as a DECIMAL(65,30).
        if (cls == KQValueClass::Exact && c->m_dbType == KQ_DB_MYSQL &&
            !IsIntegerType(column.sqlType)) {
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
        p.asInteger.push_back(cls == KQValueClass::Exact && IsIntegerType(column.sqlType));
        p.binary.push_back(cls == KQValueClass::Binary);
    }
    if (!KeyIsUnique(t, info.keys)) {
        KQTrace("Data Compare: the %s table '%s' is not read in pages of its key: the key is "
                "not unique\n",
                SideName(side), U8(t->m_name).constData());
        return;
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
    if (p.ahead && n == 1 && p.asInteger[0]) {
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
    QString sql = (first ? p.first : p.after) + QStringLiteral("LIMIT ") + QString::number(p.limit);
    if (p.byPosition && p.start > 0)
        sql += QStringLiteral(" OFFSET ") + QString::number(p.start);
    return sql;
}

bool KQDataMerge::SideEnded(int side) const
{
    const auto s = static_cast<size_t>(side);
    const KQRecordset* rs = m_cursor[s].get();
    if (!rs || !rs->IsEOF())
        return !rs;
    const Paging& p = m_paging[s];
    return !p.on || (p.rows < p.limit && !p.rangePage) || rs->IsStopped();
}

std::vector<KQBoundValue> KQDataMerge::PageParameters(int side,
                                                      const std::vector<KQValue>& key) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    std::vector<KQBoundValue> values;
    if (key.empty())
        return values; // the first page: no row read yet, nothing to start after
    values.reserve(p.markerKeys.size());
    for (const int k : p.markerKeys) {
        KQBoundValue v;
        v.value = &key[static_cast<size_t>(k)];
        v.sqlType = p.binary[static_cast<size_t>(k)] ? SQL_VARBINARY : SQL_VARCHAR;
        v.asInteger = p.asInteger[static_cast<size_t>(k)];
        values.push_back(v);
    }
    return values;
}

namespace {

// A side that opens its pages ahead holds two at a time: each gets half the room.
std::size_t PageLimitFor(std::size_t rows, std::size_t bytes, bool ahead)
{
    const std::size_t rowBytes = 2 * (bytes / rows) + 64;
    return std::clamp((ahead ? kPageBytes / 2 : kPageBytes) / rowBytes, kMinPageRows, kMaxPageRows);
}

} // namespace

void KQDataMerge::StartAhead(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    a.started = true;
    a.found = a.opened = false;
    a.error = nullptr;
    a.bound.clear();
    a.limit = m_setup.pageRows || !p.rows ? p.limit : PageLimitFor(p.rows, p.bytes, true);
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
            last.Open(keys, PageParameters(side, lower));
            if (last.IsEOF())
                return; // the page is the last one
            for (int k = 0; k < last.GetODBCFieldCount(); ++k)
                ahead.bound.push_back(last.GetValue(k));
            last.MoveNext(); // read to its end
            last.Close();
            ahead.found = true;
            ahead.cursor->Open(m_paging[s].after + QStringLiteral("LIMIT ") +
                                   QString::number(ahead.limit),
                               PageParameters(side, ahead.bound));
            ahead.opened = true;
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

} // namespace

std::int64_t KQDataMerge::RangeUpper(int side, std::int64_t lower) const
{
    const Paging& p = m_paging[static_cast<size_t>(side)];
    // Three quarters of a page by the density so far, so that few ranges come back full.
    const double rows = 0.75 * static_cast<double>(p.limit);
    double width = p.density > 0 ? rows / p.density : static_cast<double>(p.limit);
    width = std::max(width, 1.0);
    const double room = static_cast<double>(p.maxKey) - static_cast<double>(lower);
    if (width >= room)
        return p.maxKey;
    return lower + static_cast<std::int64_t>(width);
}

bool KQDataMerge::OpenRange(int side, std::int64_t lower, std::int64_t upper, bool onMergeThread)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    KQRecordset* rs = m_cursor[s].get();
    const std::vector<KQValue> bounds{NumberValue(lower), NumberValue(upper)};
    std::vector<KQBoundValue> values(2);
    for (std::size_t i = 0; i < 2; ++i) {
        values[i].value = &bounds[i];
        values[i].sqlType = SQL_VARCHAR;
        values[i].asInteger = true;
    }
    try {
        KQDriverCallScope call(onMergeThread ? m_stop : nullptr, rs);
        rs->Open(p.range + QStringLiteral("LIMIT ") + QString::number(p.limit), values);
    } catch (const std::exception& e) {
        if (rs->IsStopped() || (m_stop && m_stop->requested()))
            return false;
        Fail(side, e);
    }
    p.rangePage = true;
    p.rangeLower = lower;
    p.rangeUpper = upper;
    p.rows = 0;
    p.bytes = 0;
    ++m_side[s].pages;
    return !rs->IsStopped();
}

void KQDataMerge::StartRangeAhead(int side)
{
    const auto s = static_cast<size_t>(side);
    Paging& p = m_paging[s];
    Ahead& a = m_ahead[s];
    if (!a.cursor || !p.rangePage || p.rangeUpper >= p.maxKey)
        return;
    a.started = true;
    a.found = a.opened = false;
    a.range = true;
    a.error = nullptr;
    a.limit = p.limit;
    a.rangeLower = p.rangeUpper;
    a.rangeUpper = RangeUpper(side, p.rangeUpper);
    const QString sql = p.range + QStringLiteral("LIMIT ") + QString::number(a.limit);
    a.thread = std::thread([this, side, s, sql] {
        pthread_setname_np(pthread_self(), side ? "kq-page-right" : "kq-page-left");
        const KQTraceHold::Member held(TraceHold());
        Ahead& ahead = m_ahead[s];
        try {
            const std::vector<KQValue> bounds{NumberValue(ahead.rangeLower),
                                              NumberValue(ahead.rangeUpper)};
            std::vector<KQBoundValue> values(2);
            for (std::size_t i = 0; i < 2; ++i) {
                values[i].value = &bounds[i];
                values[i].sqlType = SQL_VARCHAR;
                values[i].asInteger = true;
            }
            ahead.cursor->Open(sql, values);
            ahead.opened = true;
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
        const bool wasAhead = a.started && a.range;
        a.started = false;
        a.range = false;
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
        const double width =
            static_cast<double>(p.rangeUpper) - static_cast<double>(p.rangeLower);
        if (p.rangePage && !full && width > 0)
            // An empty range counts as an eighth of a row: sparse keys are passed over in
            // ranges that grow eightfold.
            p.density = std::max<double>(static_cast<double>(p.rows), 0.125) / width;
        else if ((full || !p.rangePage) && lastKnown && last > p.pageFirst)
            p.density = static_cast<double>(p.rows) /
                        (static_cast<double>(last) - static_cast<double>(p.pageFirst));
        if (!m_setup.pageRows && p.rows)
            p.limit = PageLimitFor(p.rows, p.bytes, a.cursor != nullptr);
        std::int64_t lower = 0, upper = 0;
        if (p.rangePage && full) {
            // The rest of the range, after the last row read; the range opened ahead waits.
            if (wasAhead && a.opened)
                a.cursor->EndResult();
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
                KQRecordset* rs = m_cursor[s].get();
                const std::vector<KQValue> key{NumberValue(from)};
                try {
                    KQDriverCallScope call(onMergeThread ? m_stop : nullptr, rs);
                    rs->Open(PageSql(side, false), PageParameters(side, key));
                } catch (const std::exception& e) {
                    if (rs->IsStopped() || (m_stop && m_stop->requested())) {
                        *stopped = true;
                        return false;
                    }
                    Fail(side, e);
                }
                p.ranges = false;
                p.rangePage = false;
                p.lower = key;
                p.rows = 0;
                p.bytes = 0;
                ++m_side[s].pages;
                if (rs->IsStopped()) {
                    *stopped = true;
                    return false;
                }
                return !rs->IsEOF();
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
    if (p.byPosition)
        p.start += static_cast<std::int64_t>(p.rows);
    if (!m_setup.pageRows && p.rows)
        p.limit = PageLimitFor(p.rows, p.bytes, a.cursor != nullptr);
    try {
        KQDriverCallScope call(onMergeThread ? m_stop : nullptr, rs);
        rs->Open(PageSql(side, false), PageParameters(side, last));
    } catch (const std::exception& e) {
        if (rs->IsStopped() || (m_stop && m_stop->requested())) {
            *stopped = true;
            return false;
        }
        Fail(side, e);
    }
    p.lower = last;
    p.rows = 0;
    p.bytes = 0;
    ++m_side[s].pages;
    if (rs->IsStopped()) {
        *stopped = true;
        return false;
    }
    return !rs->IsEOF();
}
