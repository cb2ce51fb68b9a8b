#pragma once
// The ODBC page route of a merge's side: the rows in key-ordered pages (ORDER BY the key LIMIT
// n, then the rows after the last key read), in ranges of an integer key, or in ranges of the
// rows' places in a numbered copy of the side (KQNumberedCopy), each page opened on the side's
// cursor as the one before ends, the next one opened ahead where it can be
// (KQMergeSetup::paging, pageRows). A side whose pages cannot be read after all (a copy that
// cannot be made, a session inside a transaction that would need one) is read whole, as the
// ODBC stream reads it.

#include "compare/merge/mergesourcestream.h"

#include "dbaccess/rows/pagedread.h"
#include "dbaccess/schema/value.h"

#include <thread>

class KQNumberedCopy;

class KQCOMPARE_EXPORT KQMergePageSource : public KQMergeStreamSource
{
public:
    explicit KQMergePageSource(const KQMergeSourceContext& context);
    ~KQMergePageSource() override;

    // Whether the side is read in pages, and their statements; classes: the key's classes as
    // the keys were chosen (KQChooseMergeKeys). True when it is.
    bool Prepare(const std::vector<KQValueClass>& classes);
    bool Paged() const { return m_paging.on; }

    void Place() override;
    bool Open() override;
    bool Fetch(bool onMergeThread, bool* stopped) override;
    void RowRead(std::size_t bytes) override;
    bool Ended() const override;
    std::size_t QueueRows() const override { return m_paging.on ? m_paging.limit : 0; }
    std::int64_t Count(const QString& sql, bool* stopped) override;
    bool CountsBeside() const override { return !m_paging.numbered; }
    void WaitIdle() override { JoinAhead(); }
    void Close() override;
    QString Route() const override;

private:
    // Whether the side's key holds a unique key of never-NULL columns (its primary key's
    // columns are taken as never NULL whatever the catalog says); asked of the catalog once.
    bool KeyUniqueAndNeverNull();
    void PrepareKeyPaging(const std::vector<KQValueClass>& classes);
    // Pages of a numbered copy, for a MariaDB side that cannot be read in pages of its key.
    void PrepareNumberedPaging();
    // Where a MariaDB side read in pages reads: on its session when that is inside a
    // transaction, else on a connection of its own (a snapshot for key pages). Throws
    // KQException when that connection cannot be opened or its snapshot started.
    void PlaceSide();
    // Starts the snapshot of a side read in key pages on a connection of its own, once, as its
    // read opens. Throws KQException when it cannot be started.
    void StartSideSnapshot();
    // Copies a numbered side's rows: their count, or -1 when the copy could not be made (the
    // side is then read whole).
    std::int64_t FillCopy(bool* stopped);
    // Opens a numbered side's page of the rows after `start`.
    bool OpenNumberedPage(std::int64_t start, bool onMergeThread, bool* stopped);
    QString PageSql(bool first) const;
    // At the end of a page: opens the next one, the rows after the last key read. False when
    // the side's data has ended (the page was not full, or the next one is empty) or a stop
    // came between the pages (*stopped set). Throws KQException when it cannot be opened.
    bool NextPage(bool onMergeThread, bool* stopped);
    // Starts the thread that opens the page after the open one (Paging::ahead).
    void StartAhead();
    // Waits for that thread.
    void JoinAhead();
    // Pages by key range (Paging::ranges): the range after the open one opened ahead, the
    // width of a range holding most of a page, and the page after the open one.
    void StartRangeAhead();
    std::int64_t RangeUpper(std::int64_t lower) const;
    bool NextRange(bool onMergeThread, bool* stopped);
    // Opens a side's cursor on a range; false when a stop ended the open.
    bool OpenRange(std::int64_t lower, std::int64_t upper, bool onMergeThread);
    // Opens a side's cursor on a page and counts it; false when a stop ended the open
    // (*stopped set). Throws KQException when it fails.
    bool OpenPage(const QString& sql, const std::vector<KQBoundValue>& values,
                  bool onMergeThread, bool* stopped);
    // The values bound to the markers of the page after a key; converted values (a FLOAT
    // widened, a BIT's number) live in *converted, which must outlive the statement's run.
    std::vector<KQBoundValue> PageParameters(const std::vector<KQValue>& key,
                                             std::vector<KQValue>* converted) const;
    // The rows the next page of the side may hold: the catalog's bound, and the bound by the
    // bytes read so far.
    std::size_t NextPageLimit(bool twoPages) const;

    // A side read in pages; changed by the side's reader only while it runs.
    struct Paging
    {
        bool on = false;
        // Pages of a numbered copy of the side's rows (KQNumberedCopy), read in ranges of the
        // number: (start, start + limit].
        bool numbered = false;
        std::unique_ptr<KQNumberedCopy> copy;
        QString fill;                // the statement the copy is made of
        std::int64_t start = 0;      // numbered: the rows before the open page
        std::int64_t total = 0;      // numbered: the copy's rows
        bool uniqueKey = false;      // the key holds a unique key of never-NULL columns
        bool snapshot = false;       // read on a connection inside one transaction (own or
                                     // the session's): no page opened ahead elsewhere
        bool startSnapshot = false;  // that transaction is started as the side's read opens
        QString first;               // the first page's SELECT, before its LIMIT
        QString after;               // the next pages' SELECT, key values as markers
        std::vector<int> markerKeys; // per marker of `after`, its key position
        std::vector<KQKeyBinding> bindings; // per key position: how its value is bound
        std::size_t limit = 0;       // rows the open page may hold
        std::size_t catalogRows = 0; // the most rows a page holds by the declared sizes
        std::size_t rows = 0;        // rows read from it
        std::size_t bytes = 0;       // their cells' bytes
        // Pages opened one ahead, for keys that an index can order (no text key) on a side
        // read outside a snapshot: while a page is read, a thread asks for the key of its last
        // row (the key columns after the page's lower bound, LIMIT 1 OFFSET limit - 1) and
        // opens the next page after that key on the side's second connection. Sides read on
        // the merge thread read page after page.
        bool ahead = false;
        // A single integer key is read in ranges once its first page is read: (lower, upper]
        // LIMIT limit, each range's width chosen by the keys' density so far to hold most of a
        // page. The range after the open one is known before the open one is read, so it is
        // opened ahead without asking for a key (outside a snapshot). A full range goes on
        // after its last row read; a range ends at the largest key of the table when the read
        // began, and the rows after it are read in pages after their key as above.
        bool ranges = false;
        QString range;                 // SELECT .. WHERE k > ? AND k <= ? .. (before LIMIT)
        QString maxKeySql;             // the largest key
        std::int64_t maxKey = 0;
        bool rangePage = false;        // the open page is a range
        std::int64_t rangeLower = 0;   // its bounds
        std::int64_t rangeUpper = 0;
        std::int64_t pageFirst = 0;    // the first key of the open page
        double density = 0;            // rows per key unit (0: unknown)
        QString keysFirst;          // the key columns' SELECT of the first page, before LIMIT
        QString keysAfter;          // the same after a key
        std::vector<KQValue> lower; // the open page's lower bound (empty: the first page)
    };
    Paging m_paging;
    // The next page of a side read in pages ahead, and the thread that opens it.
    struct Ahead
    {
        std::unique_ptr<KQConnection> connection; // the side's second connection
        std::unique_ptr<KQRecordset> cursor;      // takes turns with the side's cursor
        // cursor is on the side's own connection, inside its snapshot: it opens the next
        // range only (never a key page), and a range it opened is kept while the rest of a
        // full range is read before it (no other session can change what it holds).
        bool sameSession = false;
        bool held = false; // the range opened ahead waits for the rest of a full range
        std::thread thread;
        bool started = false; // a thread runs or ran for the open page
        // Set by the thread, read once it is joined:
        bool found = false;         // the open page's last key (the page is full)
        std::vector<KQValue> bound; // that key: the lower bound of the next page
        std::size_t limit = 0;      // the next page's limit
        bool opened = false;        // the next page is open on cursor
        bool range = false;         // it is the range (rangeLower, rangeUpper]
        std::int64_t rangeLower = 0;
        std::int64_t rangeUpper = 0;
        std::exception_ptr error;
    };
    Ahead m_ahead;
    int m_uniqueKey = -1; // KeyUniqueAndNeverNull's answer (-1: not asked)
};
