#pragma once
// One side's rows as the merge reads them: a source per route (ODBC stream, ODBC pages, native
// session or SQLite file), chosen when the merge is prepared. The merge reads the current row of
// the source's cursor (KQDataMerge::ReadRow), each row once, in key order.

#include "compare/merge/datamerge.h"
#include "kqcompare_export.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class KQCompareStop;
class KQConnection;
class KQNativeRead;
class KQRecordset;
class KQTableInfo;
class KQTraceHold;
class KQValue;

// What a side's source shares with the merge; the merge sets it once, before the source is
// chosen, and keeps what it points at for the source's life.
struct KQCOMPARE_EXPORT KQMergeSourceContext
{
    int side = 0; // 0: left
    KQTableInfo* table = nullptr;
    const KQMergeSetup* setup = nullptr;
    KQCompareStop* stop = nullptr;
    KQMergeSideInfo* info = nullptr;      // the side's figures: pages, routes, counts
    const KQColumnArray* catalog = nullptr;
    KQMergeOrder* order = nullptr;
    // The key's order classes, per key column, known once the cursor is open.
    const std::vector<KQValueClass>* keyClasses = nullptr;
    // The key values of the last row read (the merge's row reader keeps them).
    const std::vector<KQValue>* lastKey = nullptr;
    // The merge is over: a read between two pages ends as stopped.
    const std::atomic<bool>* abort = nullptr;
    // The bytes a MariaDB side's text key is sorted by (KQSortBytesFor; 0: the server's own).
    int sortBytes = 0;
    // The trace hold the source's threads join (null: none); asked when a thread starts.
    std::function<KQTraceHold*()> traceHold;
    // Both sides read on one connection (in turn, on the merge's thread).
    std::function<bool()> sharedConnection;
};

// The rows of one side. Open, Fetch, Advance and Close run on one thread at a time (the merge's
// or the side's reader); Stop runs on any thread.
class KQCOMPARE_EXPORT KQMergeSource
{
public:
    explicit KQMergeSource(const KQMergeSourceContext& context) : m_context(context) {}
    virtual ~KQMergeSource() = default;
    KQMergeSource(const KQMergeSource&) = delete;
    KQMergeSource& operator=(const KQMergeSource&) = delete;

    // Before the read: a connection of the source's own where the route needs one. Throws
    // KQException when it cannot be opened.
    virtual void Place() = 0;
    // Opens the side's rows on the cursor; false when a stop ended the open. Throws KQException.
    virtual bool Open() = 0;
    // The cursor whose current row the merge reads (null before Open and after Close). A route
    // of pages may put another cursor in its place inside Fetch.
    virtual KQRecordset* Cursor() const = 0;
    // Makes sure a current row is there: at the end of a page the page route opens the next
    // one. False at the end of the data or on a stop (*stopped set). Throws KQException.
    virtual bool Fetch(bool onMergeThread, bool* stopped) = 0;
    // After the merge read the current row (bytes: its cells' bytes).
    virtual void RowRead(std::size_t bytes) = 0;
    // Moves to the next row; true when the read ended on a stop. Throws KQException.
    virtual bool Advance(bool onMergeThread) = 0;
    // The cursor is at the end of the side's data, not just of a page.
    virtual bool Ended() const = 0;
    // Rows the reader may queue beyond its few blocks (half of them: half a page); 0: none.
    virtual std::size_t QueueRows() const { return 0; }
    // The side's rows counted on the source's route before the read (sql: the count's
    // statement); -1 when unknown; *stopped set when a stop request ended it.
    virtual std::int64_t Count(const QString& sql, bool* stopped) = 0;
    // Whether the count may run beside the read, on a session or connection of its own (the
    // merge decides by the DBMS too).
    virtual bool CountsBeside() const { return true; }
    // A native session of a count's own beside the read (never the one that streams the
    // rows); null where the route has none: the count then runs through ODBC. Any thread.
    virtual std::unique_ptr<KQNativeRead> OpenCountSession() const;
    // Waits for the source's own threads (a page opened ahead), once the reader stopped.
    virtual void WaitIdle() {}
    // Stops the running driver call of the cursor (any thread).
    virtual void Stop() = 0;
    // Closes the cursors, ends the route's session or snapshot.
    virtual void Close() = 0;
    // Gives the table's session back its own settings (after both sides closed).
    virtual void RestoreSession() {}
    // The connection the side's ODBC count and cursor run on: the source's own or the table's.
    virtual KQConnection* Connection() const = 0;
    // The route's name: "ODBC", "ODBC pages", "ODBC pages of a numbered copy", or the native
    // session's (KQNativeRead::RouteName).
    virtual QString Route() const = 0;

protected:
    int Side() const { return m_context.side; }
    KQMergeSideInfo& Info() const { return *m_context.info; }
    // A recordset on the connection with the side's cursor options, registered with the stop
    // request; native: read through that session instead of the driver.
    std::unique_ptr<KQRecordset> MakeCursor(KQConnection* connection, KQNativeRead* native = nullptr,
                                            const QString& nativeSelect = QString()) const;
    // Closes a cursor and unregisters it from the stop request.
    void CloseCursor(std::unique_ptr<KQRecordset>& rs) const;
    // The side's failure as the merge reports it.
    [[noreturn]] void Fail(const std::exception& e) const;

    KQMergeSourceContext m_context;
};

namespace kqmerge {

QByteArray U8(const QString& text);
const char* SideName(int side);
// An integer key value as a number; false for NULL, bytes or a text that is no 64-bit number.
bool KeyNumber(const KQValue& v, std::int64_t* out);
KQMergeAheadHook AheadHook();
KQMergeCountHook CountHook();
// A value from a cell's shown text and kind.
void SetValue(KQValue& v, KQCellKind kind, std::string_view text);
// The side's failure as the merge reports it: a driver's error with the table's connection
// (native: a lost session is the read's connection lost), a KQException as it is.
[[noreturn]] void Fail(int side, const std::exception& e, KQConnection* tableConnection,
                       bool native);
// A count on an ODBC connection (through a native session where one is given), on a recordset
// the stop request can cancel; -1 when unknown. The count hook sees it.
std::int64_t CountRows(int side, const QString& sql, KQConnection* connection,
                       KQCompareStop* stop, bool* stopped, KQNativeRead* session);

} // namespace kqmerge
