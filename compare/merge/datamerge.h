#pragma once
// The merge of two tables' rows read in key order: every row of both sides is read once, to the
// end of its data, and each step hands a pair with the same key (identical or different) or a
// row present on one side only to a sink. The display run keeps rows, the silent comparison
// ends at the first difference; other passes bring their own sinks.
//
// Keys are ordered and matched exactly (code point order for texts, numbers by value, NULL
// first); each side's keys are checked never to go down, and the database is asked to sort the
// same way. The run fails with KQException on any open, read or order failure; a stop request
// ends it as stopped.

#include "dbaccess/jobs/exception.h"
#include "dbaccess/jobs/progress.h"
#include "controls/rowstore.h"
#include "core/tracehold.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class KQCollationWeights;
class KQCompareProgress;
class KQCompareStop;
class KQRecordset;
class KQNativeRead;
class KQMergeSource;
struct KQMergeSourceContext;

// A merged row's kind of a cell: the cell's kind in the low four bits, the SQLite storage class
// of its value (KQStorageClass) in the high four.
inline KQCellKind KQMergeCellKind(KQCellKind kind, KQStorageClass storageClass)
{
    return static_cast<KQCellKind>(static_cast<int>(kind) | static_cast<int>(storageClass) << 4);
}
inline KQCellKind KQMergeKindOf(KQCellKind kind)
{
    return static_cast<KQCellKind>(static_cast<int>(kind) & 15);
}
inline KQStorageClass KQMergeClassOf(KQCellKind kind)
{
    return static_cast<KQStorageClass>(static_cast<int>(kind) >> 4);
}

// One side's current row, made on the side's reader thread: the shown texts of its fields, in
// the row store's encoded form, so that keeping the row is one copy and two rows with equal
// texts and kinds are equal without further work. The views point into the row's block and
// hold while the merge step that hands the row on runs.
struct KQCOMPARE_EXPORT KQMergeRow
{
    std::string_view cells;            // the compared fields in select order, a KQCellRun of
                                       // their shown texts ("[Null]" for NULL, bytes in
                                       // hexadecimal)
    std::span<const KQCellKind> kinds; // per field: NULL, text or bytes, with the SQLite
                                       // storage class (KQMergeCellKind)
    const KQRowKey* key = nullptr;     // the key columns, parsed once
    std::string_view identifiers;      // the row-identifier values as shown, a KQCellRun
                                       // (empty: none)

    // The fields as values (NULL apart, bytes decoded) for the full comparison.
    void GetValues(std::vector<KQValue>* values) const;
    QStringList GetIdentifiers() const;
    bool SameCells(const KQMergeRow& other) const
    {
        return cells == other.cells && kinds.size() == other.kinds.size() &&
               std::equal(kinds.begin(), kinds.end(), other.kinds.begin());
    }
};

// Rows read in one go, kept side by side in one buffer; the room of every part stays for the
// next fill.
struct KQMergeBlock
{
    struct Span
    {
        std::size_t identifiers = 0, identifiersLength = 0, cells = 0, cellsLength = 0, kinds = 0;
    };
    std::string data;             // per row: identifiers, cells, kinds
    std::vector<Span> spans;      // where each row's parts are in data
    std::vector<KQRowKey> keys;   // per row
    std::vector<KQMergeRow> rows; // the rows' views, made once the block is read
    std::size_t count = 0;
};

// What a sink did with one step.
struct KQMergeStepReport
{
    int differencesShown = 0; // pairs shown as different (progress "AddDifferenceAmount")
    int missingShown = 0;     // one-sided rows shown ("AddMissingAmount")
    bool end = false;         // the sink has its answer: the merge ends here
};

class KQCOMPARE_EXPORT KQDataMergeSink
{
public:
    virtual ~KQDataMergeSink() = default;
    // result 0: same key, equal values; 2: same key, a value differs.
    virtual void Pair(int result, const KQMergeRow& left, const KQMergeRow& right,
                      KQMergeStepReport& report) = 0;
    // A row of one side only; the other side's current row (the one it is not yet paired with)
    // beside it, null once that side has ended. Both views hold during this step only.
    virtual void LeftOnly(const KQMergeRow& left, const KQMergeRow* rightCurrent,
                          KQMergeStepReport& report) = 0;
    virtual void RightOnly(const KQMergeRow& right, const KQMergeRow* leftCurrent,
                           KQMergeStepReport& report) = 0;
};

// What the merge knows of one side once it is prepared.
struct KQCOMPARE_EXPORT KQMergeSideInfo
{
    QString tableName;     // the descriptor's name
    QString qualifiedName; // owner-qualified and quoted (tables and views)
    QString select;
    bool isVirtual = false;
    // The key came from the other side and is not known to tell this side's rows apart (a
    // view): a row that repeats the key of the row before fails the run.
    bool keyUnproven = false;
    // A virtual table's statement run as it is stored, in its own order (ownOrder: its ORDER BY
    // items, empty without one), where the DBMS cannot read it ordered by the key.
    bool asStored = false;
    QString ownOrder;
    std::int64_t expected = -1;  // the count, -1 when it could not be read
    std::int64_t rowsRead = 0;   // rows handed to the merge (readers may be a few blocks ahead)
    QStringList identifierNames; // row-identifier columns
    std::vector<int> identifierTypes; // their SQL types as the cursor gives them (once open)
    // The cursor columns of the row identifiers and of the first compared field: the identifiers
    // of their own come first, and an identifier that is also a compared field (the primary
    // key) is read once, as the field.
    KQSelectLayout layout;
    QStringList valueNames; // the compared columns as the cursor names them
    KQOrderByList keys;     // the key columns (empty: rows pair by position)
    // Per cursor column, an SQL type in place of the driver's description (0: the driver's):
    // the select expressions that read SQLite's approximate numbers with every digit.
    std::vector<short> columnTypes;
    bool paged = false;     // read in key-ordered pages (KQMergeSetup::pageRows)
    bool pagedByPosition = false; // those pages are ranges of the rows' places in a numbered
                                  // copy of the side (no unique key to start after)
    std::int64_t pages = 0; // pages read so far
    std::int64_t pagesOpened = 0; // pages opened, read or not (a page opened ahead and dropped)
    std::size_t largestPage = 0;  // the most bytes of cells one page held
    std::size_t largestBlock = 0; // the most bytes of cells one block handed to the merge held
    // Read straight from the SQLite file (KQSqliteFile), not through the driver; the file's
    // name, and why a SQLite table is read through the driver (empty: it is not).
    bool fromFile = false;
    QString fileName;
    QString whyNotFromFile;
    // A PostgreSQL or MariaDB/MySQL table read through its DBMS's own client library in one
    // streamed statement (KQNativeRead), the route's name, and why it is read through ODBC
    // (empty: it is not, or it is no such table).
    bool native = false;
    QString nativeRoute;
    QString whyNotNative;
    // MariaDB text keys read in their collation's order and compared by its weights (both
    // sides read natively, each side's key unique under one collation), or why they are read in
    // code point order (empty: no such key).
    QStringList collatedKeys;
    QString whyNotCollated;
    // The route the side's count ran through other than ODBC (the SQLite file, or a native
    // session of the count's own for a table read natively); empty: through ODBC.
    QString countRoute;
};

enum class KQMergeEnd
{
    Complete, // both sides read to the end of their data
    Stopped,  // a stop request ended the merge
    Answered  // the sink ended it
};

struct KQCOMPARE_EXPORT KQMergeSetup
{
    KQTableInfo* left = nullptr; // group kinds are replaced for the run and restored after
    KQTableInfo* right = nullptr;
    KQComparisonOptions options;  // a copy taken when the run starts
    bool automaticKeys = true;    // look for a key when a descriptor orders by nothing
    bool rowIdentifiers = false;  // read the row-identifier columns (display runs)
    bool silentTraces = false;    // the trace lines of the silent comparison
    std::size_t blockRows = 1000; // rows per cursor block and per progress step
    // A side whose connection keeps whole results in the client (MariaDB without streaming) is
    // read in key-ordered pages when its key holds a unique key of never-NULL columns that an
    // index orders as the merge does (no text): ORDER BY the key LIMIT n, then the rows after
    // the last key read, on a connection of its own inside one consistent snapshot, so that
    // the client holds one page at a time and no row is read twice or missed when others change
    // the table meanwhile. Any other MariaDB table or view (no such key, text keys, keys that
    // allow NULL or are not unique) is copied once, in the merge's order, into a numbered
    // temporary table that is read in ranges of the number (KQNumberedCopy). A session inside a
    // transaction is read on its own connection, as it sees the rows (a side that would need a
    // copy is then read whole).
    // pageRows: rows a page (0: as many as fit a few megabytes, by the bytes of the rows read);
    // paging: Always reads in pages on every connection that can (SQLite, PostgreSQL and
    // MariaDB), Never reads every side whole (tests).
    enum class Paging
    {
        Auto,
        Always,
        Never
    };
    std::size_t pageRows = 0;
    Paging paging = Paging::Auto;
    // Count the rows beside the read instead of before it, where a side's count can run on a
    // connection of its own (MariaDB, whose InnoDB counts scan the table; the sides not on one
    // connection): Prepare starts the counts and Open and Run go on without waiting for them.
    // What the progress sink and the trace would get before both counts are known waits and
    // comes in the same order once they are (Prepare's "Row for" lines, Open's calls, the
    // steps); Run's end waits for the counts. Side(s).expected is known only after Run (or a
    // failing or stopped Open). The callers that need the counts right after Prepare leave it
    // off.
    bool countsBesideRead = false;
};

// Tests: replaces each side's row count as it is read (side 0 left; counted -1 when unknown);
// null: none. A count only sizes the progress range, whatever it says.
using KQMergeCountHook = std::int64_t (*)(int side, std::int64_t counted);
KQCOMPARE_EXPORT KQMergeCountHook KQSetMergeCountHook(KQMergeCountHook hook);
// Tests: called on the thread that opens a side's next page ahead (KQMergePageSource), before it
// asks for the open page's last key, or its next range, before it opens it;
// page counts the side's pages opened so far. Null: none.
using KQMergeAheadHook = void (*)(int side, std::int64_t page);
KQCOMPARE_EXPORT KQMergeAheadHook KQSetMergeAheadHook(KQMergeAheadHook hook);
// Tests: called as a run ends (Run, once its readers are done) with the connection each side's
// rows were read on, still open. Null: none.
using KQMergeReadEndHook = void (*)(int side, KQConnection* reading);
KQCOMPARE_EXPORT KQMergeReadEndHook KQSetMergeReadEndHook(KQMergeReadEndHook hook);

class KQCOMPARE_EXPORT KQDataMerge
{
public:
    KQDataMerge(const KQMergeSetup& setup, KQCompareProgress* progress, KQCompareStop* stop);
    // Closes the cursors and restores the descriptors' kinds.
    ~KQDataMerge();
    KQDataMerge(const KQDataMerge&) = delete;
    KQDataMerge& operator=(const KQDataMerge&) = delete;

    // Kinds, row identifiers, keys, SELECT texts, counts and column descriptions. Throws
    // KQException (keys the two sides cannot share). A stop request during a count makes
    // Open answer false (counts read beside the read: Run ends as stopped). Open, Run and Close
    // run on the thread that ran Prepare.
    void Prepare();
    // Opens both cursors (at the same time when the sides have their own connections). Throws
    // KQException for the failing side (the left one when both fail); a stop request while a
    // cursor opens gives false.
    bool Open();
    // Reads and merges until both sides end, a stop request or the sink's answer. Each side is
    // read on a thread of its own (sides on one connection in turn on this thread). Throws
    // KQException on a read failure or rows out of key order; the sink keeps what it was given.
    KQMergeEnd Run(KQDataMergeSink& sink);
    // Closes and frees both cursors (also done by the destructor).
    void Close();
    // Restores the descriptors' kinds (also done by the destructor).
    void RestoreKinds();

    const KQMergeSideInfo& Side(int side) const { return m_side[static_cast<size_t>(side)]; }
    // After Prepare: why no key pairs the rows (they pair as they come); empty with a key.
    const QString& Unkeyed() const { return m_unkeyed; }
    int ValueCount(int side) const
    {
        return static_cast<int>(m_side[static_cast<size_t>(side)].valueNames.size());
    }
    const KQColumnArray& Columns(int side) const { return m_columns[static_cast<size_t>(side)]; }
    // The catalog's descriptions of every column of a side's table (after Prepare).
    const KQColumnArray& Catalog(int side) const { return m_catalog[static_cast<size_t>(side)]; }

private:
    struct Reader;
    void PrepareSide(int side);
    // Reads both sides' catalog columns and pairs their fields by name; throws KQException when
    // a field is no longer in its table.
    void PairFields();
    // The side's statements (the ODBC cursor's and the native read's) from its order.
    void BuildSelects(int side);
    // A virtual table's statement in the key's order (the statement as a derived table), or as
    // it is stored where that cannot be read.
    void OrderVirtualSelect(int side);
    // The column descriptions of the side's compared fields in cursor order, each found by the
    // cursor column's name.
    void PairColumnDescriptions(int side);
    // Counts the rows of both sides (at once where they have their own connections), or starts
    // counting them beside the read (KQMergeSetup::countsBesideRead).
    void CountSides();
    // Whether the side's count may run beside the read, on a connection of its own.
    bool CanCountBeside(int side) const;
    // The thread of a count beside the read: opens its connection, tells whether it could, and
    // counts.
    void CountBeside(int side);
    // Once both counts beside the read are known: their "Row for" trace lines, then what the
    // trace and the progress sink were held back. False while a count runs (wait: waits for
    // it). Always true without counts beside the read. On the merge thread.
    bool SettleCounts(bool wait);
    // The trace lines that tell the SELECT texts and the counts.
    std::vector<std::string> CountTraceLines() const;
    // The hold every thread of the merge joins where counts run beside the read (null: none).
    // Set in Prepare before any of them starts; after the counts it lets their lines through.
    KQTraceHold* TraceHold() const { return m_holdsTrace ? &m_traceHold : nullptr; }
    // Open's work: both cursors, the progress calls around them.
    bool OpenCursors();
    // Opens a side's recordset; false when a stop ended the open. Throws KQException.
    bool OpenSide(int side);
    KQMergeEnd Merge(KQDataMergeSink& sink);
    // The next row of a side from its current block; false at the end of its data or on a stop.
    const KQMergeRow* Next(int side);
    // The side's next block, from its reader or read here; counts it and reports the step.
    bool TakeBlock(int side);
    // Reads up to a block of rows, each key checked against the one before before the merge
    // sees the block. True when the read ended on a stop.
    bool ReadBlock(int side, KQMergeBlock& block, bool onMergeThread);
    // Reads the current row; its key must not be below the previous one (null: the first row).
    void ReadRow(int side, KQMergeBlock& block, const KQRowKey* previous);
    void SealBlock(int side, KQMergeBlock& block);
    void StartReaders();
    void StopReaders();
    void ReaderLoop(int side, KQTraceHold* hold);
    void FlushAmounts();
    // Gives each side a connection of its own where its route needs one.
    void OpenOwnConnections();
    // Opens the SQLite file of each SQLite table read whole, where the file can serve it.
    void OpenFiles();
    // Opens the native session of each PostgreSQL and MariaDB/MySQL table, where its data
    // source's settings can be carried over (such a side is never read in pages).
    void OpenServerReads();
    // Where both sides are MariaDB tables read natively, the text keys each side holds unique
    // under one collation are read in that collation's order (an index gives it without a sort)
    // and compared by its weights; otherwise they stay in code point order.
    void ChooseCollatedKeys();
    // The sort length of a MariaDB side's text key, and whether the side is read in pages (its
    // source then is the page route's).
    void PreparePaging(int side, const std::vector<KQValueClass>& classes);
    // What a side's source shares with the merge.
    KQMergeSourceContext SourceContext(int side);
    // The connection a side's count and cursor run on: its source's own, or the table's.
    KQConnection* ReadingConnection(int side) const;
    bool SidesShareAConnection() const { return ReadingConnection(0) == ReadingConnection(1); }

    KQMergeSetup m_setup;
    KQCompareProgress* m_progress;
    KQCompareStop* m_stop;
    // The run's own copies of the descriptors, their fields paired by name (KQPairFieldsByName).
    std::array<KQTableInfo, 2> m_own;
    std::array<KQTableInfo*, 2> m_table{};
    std::array<std::int32_t, 2> m_savedKind{};
    bool m_kindsChanged = false;
    std::array<KQMergeSideInfo, 2> m_side;
    QString m_unkeyed;
    std::array<KQColumnArray, 2> m_catalog; // the catalog's column descriptions of each side
    std::array<KQColumnArray, 2> m_columns; // per compared field, in cursor order
    std::array<KQMergeOrder, 2> m_order;
    std::array<QString, 2> m_countSql; // empty: the side's count is unknown
    // The bytes a MariaDB side's text key is sorted by (KQSortBytesFor; 0: the server's own).
    std::array<int, 2> m_sortBytes{};
    // A side's native session until its source is chosen, and the SELECT run there (a SQLite
    // file's reads the columns themselves, where the driver reads expressions that give REAL
    // values with every digit).
    std::array<std::unique_ptr<KQNativeRead>, 2> m_file;
    std::array<QString, 2> m_fileSelect;
    std::array<QStringList, 2> m_nativeFloats; // a native MariaDB read's FLOAT fields
    // Each side's rows: one source a side, chosen by Prepare.
    std::array<std::unique_ptr<KQMergeSource>, 2> m_source;
    std::array<std::vector<int>, 2> m_keyPositions; // cursor columns of the key
    std::array<std::vector<KQValueClass>, 2> m_keyClasses;
    std::array<std::vector<const KQCollationWeights*>, 2> m_keyCollations; // null: none
    std::array<std::vector<KQValueClass>, 2> m_chosenClasses; // KQChooseMergeKeys's classes
    std::array<std::vector<KQValue>, 2> m_values; // the merge's room for a full comparison
    std::array<std::unique_ptr<Reader>, 2> m_reader;
    std::array<KQMergeBlock, 2> m_block;
    std::array<std::size_t, 2> m_blockPos{};
    // What a side's reader changes row by row, a cache line of its own per side so that the two
    // readers do not slow each other down.
    struct alignas(64) ReadState
    {
        std::int64_t count = 0;         // rows read
        KQRowKey previousKey;           // the key of the last row of the block before
        std::vector<KQValue> keyValues; // room for the key values
        std::vector<KQCellKind> kinds;  // room for a row's kinds
        std::atomic<bool> abort{false}; // the merge is over: stop reading
    };
    std::array<ReadState, 2> m_read;
    std::int64_t m_pendingDifferences = 0;
    std::int64_t m_pendingMissing = 0;
    bool m_stopped = false;

    // Counts beside the read: per side, its thread and what it found.
    struct BesideCount
    {
        bool on = false;        // the side is counted beside the read
        std::thread thread;
        // Set by the thread under m_countLock:
        bool answered = false;  // its connection opened or failed
        bool connected = false; // it opened: the count runs
        bool done = false;
        std::int64_t count = -1;
        bool stopped = false;
    };
    std::array<BesideCount, 2> m_beside;
    std::mutex m_countLock;
    std::condition_variable m_countChanged;
    std::atomic<int> m_countsRunning{0}; // counts beside the read not yet known
    bool m_besideCounts = false;         // counts beside the read, not yet settled
    bool m_holdsTrace = false;           // the merge's threads join m_traceHold
    bool m_countStopped = false;         // a stop request ended a count beside the read
    // The progress sink's calls and the trace lines of the merge's threads, held while counts
    // run beside the read. The hold outlives every thread of the merge (Close joins them).
    KQHeldCompareProgress m_held;
    mutable KQTraceHold m_traceHold;
};
