// The ODBC page route's pages as the read goes on (KQMergePageSource): the values a page starts
// after, its size, the next page or range, and the one opened ahead.

#include "compare/merge/mergesourcepages.h"

#include "dbaccess/jobs/stop.h"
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

std::vector<KQBoundValue> KQMergePageSource::PageParameters(const std::vector<KQValue>& key,
                                                      std::vector<KQValue>* converted) const
{
    const Paging& p = m_paging;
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

std::size_t KQMergePageSource::NextPageLimit(bool twoPages) const
{
    const Paging& p = m_paging;
    if (m_context.setup->pageRows || !p.rows)
        return p.limit;
    const std::size_t byBytes = KQPageRowsForBytes(p.rows, p.bytes, twoPages);
    return p.catalogRows ? std::min(byBytes, p.catalogRows) : byBytes;
}

void KQMergePageSource::StartAhead()
{
    Paging& p = m_paging;
    Ahead& a = m_ahead;
    a.started = true;
    a.found = a.opened = false;
    a.error = nullptr;
    a.bound.clear();
    a.limit = NextPageLimit(true);
    const QString keys = (p.lower.empty() ? p.keysFirst : p.keysAfter) +
                         QStringLiteral("LIMIT 1 OFFSET ") + QString::number(p.limit - 1);
    const std::int64_t page = Info().pages;
    a.thread = std::thread([this, keys, page, lower = p.lower] {
        pthread_setname_np(pthread_self(), Side() ? "kq-page-right" : "kq-page-left");
        const KQTraceHold::Member held(m_context.traceHold());
        Ahead& ahead = m_ahead;
        try {
            if (const KQMergeAheadHook hook = AheadHook())
                hook(Side(), page);
            // On the connection of the cursor that opens the next page, whose result is closed.
            KQRecordset last(ahead.cursor->GetConnection());
            odbc::CursorOptions one;
            one.rowArraySize = 1;
            last.SetCursorOptions(one);
            std::vector<KQValue> converted;
            last.Open(keys, PageParameters(lower, &converted));
            if (last.IsEOF())
                return; // the page is the last one
            for (int k = 0; k < last.GetODBCFieldCount(); ++k)
                ahead.bound.push_back(last.GetValue(k));
            last.MoveNext(); // read to its end
            last.Close();
            ahead.found = true;
            ahead.cursor->Open(m_paging.after + QStringLiteral("LIMIT ") +
                                   QString::number(ahead.limit),
                               PageParameters(ahead.bound, &converted));
            ahead.opened = true;
            ++Info().pagesOpened;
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

std::int64_t KQMergePageSource::RangeUpper(std::int64_t lower) const
{
    const Paging& p = m_paging;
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

bool KQMergePageSource::OpenRange(std::int64_t lower, std::int64_t upper, bool onMergeThread)
{
    Paging& p = m_paging;
    const NumberPair bounds(lower, upper);
    bool stopped = false;
    if (!OpenPage(p.range + QStringLiteral("LIMIT ") + QString::number(p.limit),
                  bounds.Bound(), onMergeThread, &stopped))
        return false;
    p.rangePage = true;
    p.rangeLower = lower;
    p.rangeUpper = upper;
    return true;
}

bool KQMergePageSource::OpenPage(const QString& sql, const std::vector<KQBoundValue>& values,
                           bool onMergeThread, bool* stopped)
{
    Paging& p = m_paging;
    KQRecordset* rs = m_cursor.get();
    try {
        KQDriverCallScope call(onMergeThread ? m_context.stop : nullptr, rs);
        ++Info().pagesOpened;
        rs->Open(sql, values);
    } catch (const std::exception& e) {
        if (rs->IsStopped() || (m_context.stop && m_context.stop->requested())) {
            *stopped = true;
            return false;
        }
        Fail(e);
    }
    p.rows = 0;
    p.bytes = 0;
    ++Info().pages;
    if (rs->IsStopped()) {
        *stopped = true;
        return false;
    }
    return true;
}

void KQMergePageSource::StartRangeAhead()
{
    Paging& p = m_paging;
    Ahead& a = m_ahead;
    if (!a.cursor || a.held || !p.rangePage || p.rangeUpper >= p.maxKey)
        return;
    a.started = true;
    a.found = a.opened = false;
    a.range = true;
    a.error = nullptr;
    a.limit = p.limit;
    a.rangeLower = p.rangeUpper;
    a.rangeUpper = RangeUpper(p.rangeUpper);
    const QString sql = p.range + QStringLiteral("LIMIT ") + QString::number(a.limit);
    const std::int64_t page = Info().pages;
    a.thread = std::thread([this, sql, page] {
        pthread_setname_np(pthread_self(), Side() ? "kq-page-right" : "kq-page-left");
        const KQTraceHold::Member held(m_context.traceHold());
        Ahead& ahead = m_ahead;
        try {
            if (const KQMergeAheadHook hook = AheadHook())
                hook(Side(), page);
            const NumberPair bounds(ahead.rangeLower, ahead.rangeUpper);
            ahead.cursor->Open(sql, bounds.Bound());
            ahead.opened = true;
            ++Info().pagesOpened;
        } catch (...) {
            ahead.error = std::current_exception();
        }
    });
}

bool KQMergePageSource::NextRange(bool onMergeThread, bool* stopped)
{
    Paging& p = m_paging;
    Ahead& a = m_ahead;
    for (;;) {
        JoinAhead();
        const bool wasAhead = (a.started && a.range) || a.held;
        a.started = false;
        a.range = false;
        a.held = false;
        if (m_context.abort->load(std::memory_order_relaxed) || (m_context.stop && m_context.stop->requested())) {
            if (wasAhead && a.opened)
                a.cursor->EndResult();
            *stopped = true;
            return false;
        }
        if (wasAhead && a.error) {
            try {
                std::rethrow_exception(a.error);
            } catch (const std::exception& e) {
                Fail(e);
            }
        }
        // Rows per key unit: of the range read whole, or of the page from its first key.
        std::int64_t last = p.rangeLower;
        const bool lastKnown =
            p.rows > 0 && !(*m_context.lastKey).empty() && KeyNumber((*m_context.lastKey)[0], &last);
        const bool full = p.rows >= p.limit;
        const double width = p.rangeUpper > p.rangeLower ? Span(p.rangeLower, p.rangeUpper) : 0;
        if (p.rangePage && !full && width > 0)
            // An empty range counts as an eighth of a row: sparse keys are passed over in
            // ranges that grow eightfold.
            p.density = std::max<double>(static_cast<double>(p.rows), 0.125) / width;
        else if ((full || !p.rangePage) && lastKnown && last > p.pageFirst)
            p.density = static_cast<double>(p.rows) / Span(p.pageFirst, last);
        p.limit = NextPageLimit(a.cursor != nullptr);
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
                Fail(std::runtime_error("the last key read is not a number"));
            lower = last;
            upper = p.rangeUpper;
        } else {
            const std::int64_t from = p.rangePage ? p.rangeUpper : last;
            if (!p.rangePage && !lastKnown)
                Fail(std::runtime_error("the last key read is not a number"));
            if (from >= p.maxKey) {
                // Beyond the largest key of the start: the rows after it in pages of the key.
                if (wasAhead && a.opened)
                    a.cursor->EndResult();
                const std::vector<KQValue> key{NumberValue(from)};
                std::vector<KQValue> converted;
                if (!OpenPage(PageSql(false), PageParameters(key, &converted),
                              onMergeThread, stopped))
                    return false;
                p.ranges = false;
                p.rangePage = false;
                p.lower = key;
                return !m_cursor->IsEOF();
            }
            if (wasAhead && a.opened && a.rangeLower == from) {
                {
                    std::lock_guard<std::mutex> lock(m_cursorSwap);
                    std::swap(m_cursor, a.cursor);
                }
                a.cursor->EndResult();
                p.rangePage = true;
                p.rangeLower = a.rangeLower;
                p.rangeUpper = a.rangeUpper;
                p.limit = a.limit;
                p.rows = 0;
                p.bytes = 0;
                ++Info().pages;
                StartRangeAhead();
                KQRecordset* next = m_cursor.get();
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
            upper = RangeUpper(from);
        }
        if (!OpenRange(lower, upper, onMergeThread)) {
            *stopped = true;
            return false;
        }
        StartRangeAhead();
        if (!m_cursor->IsEOF())
            return true;
    }
}

void KQMergePageSource::JoinAhead()
{
    Ahead& a = m_ahead;
    if (a.thread.joinable())
        a.thread.join();
}

bool KQMergePageSource::NextPage(bool onMergeThread, bool* stopped)
{
    Paging& p = m_paging;
    Ahead& a = m_ahead;
    KQRecordset* current = m_cursor.get();
    if (p.ranges && current && !current->IsStopped() &&
        (p.rangePage || p.rows >= p.limit))
        return NextRange(onMergeThread, stopped);
    JoinAhead();
    const bool wasAhead = a.started;
    a.started = false;
    KQRecordset* rs = m_cursor.get();
    if (!rs || !p.on || p.rows < p.limit || rs->IsStopped())
        return false;
    if (m_context.abort->load(std::memory_order_relaxed) || (m_context.stop && m_context.stop->requested())) {
        *stopped = true;
        return false;
    }
    // The last row's key values (ReadRow keeps them), one for each marker.
    const std::vector<KQValue>& last = (*m_context.lastKey);
    if (wasAhead) {
        if (a.error) {
            try {
                std::rethrow_exception(a.error);
            } catch (const std::exception& e) {
                Fail(e);
            }
        }
        // The page opened ahead follows the last row read unless rows were added or removed
        // between the two statements: then it is dropped and the next page opened after the
        // row read.
        bool follows = a.found && a.opened && a.bound.size() == last.size();
        const std::vector<KQValueClass>& classes = (*m_context.keyClasses);
        for (std::size_t k = 0; follows && k < last.size(); ++k)
            follows =
                k < classes.size() && KQCompareKeyItems(KQMakeKeyItem(a.bound[k], classes[k]),
                                                        KQMakeKeyItem(last[k], classes[k])) == 0;
        if (follows) {
            {
                std::lock_guard<std::mutex> lock(m_cursorSwap);
                std::swap(m_cursor, a.cursor);
            }
            a.cursor->EndResult();
            p.lower = std::move(a.bound);
            p.limit = a.limit;
            p.rows = 0;
            p.bytes = 0;
            ++Info().pages;
            KQRecordset* next = m_cursor.get();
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
                    SideName(Side()));
    }
    if (p.numbered) {
        p.limit = NextPageLimit(false);
        return OpenNumberedPage(p.start + static_cast<std::int64_t>(p.rows), onMergeThread,
                                stopped);
    }
    p.limit = NextPageLimit(a.cursor != nullptr);
    std::vector<KQValue> converted;
    if (!OpenPage(PageSql(false), PageParameters(last, &converted),
                  onMergeThread, stopped))
        return false;
    p.lower = last;
    return !m_cursor->IsEOF();
}

bool KQMergePageSource::OpenNumberedPage(std::int64_t start, bool onMergeThread,
                                   bool* stopped)
{
    Paging& p = m_paging;
    if (start >= p.total)
        return false; // the copy's last row is read
    const NumberPair bounds(start, start + static_cast<std::int64_t>(p.limit));
    if (!OpenPage(p.copy->PageSql(), bounds.Bound(), onMergeThread, stopped))
        return false;
    p.start = start;
    return !m_cursor->IsEOF();
}
