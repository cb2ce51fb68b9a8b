#pragma once
// The rows of the table, view or virtual table a data grid shows: the statement that selects
// them, the row count, the forward-only recordset that stays open between pages, and the fetch
// of a page (or of everything that is left) into a row store. Every cell is stored exactly as
// the row reader gives it, with its kind: Text, Null, or NotRead for binary columns, which are
// never read ("[Null]" and "[Binary]" are only the stand-in texts the grid draws for those
// kinds). No widget, model or form is touched here, so a reader thread may run a fetch.
#include "core/lists/rowmark.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/recordset.h"
#include "kqnavdata_export.h"
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KQColumnArray;
class KQConnection;

class KQRowStore;
class KQTableInfo;

class KQNAVDATA_EXPORT KQGridLoader
{
public:
    KQGridLoader() = default;
    ~KQGridLoader();
    KQGridLoader(const KQGridLoader&) = delete;
    KQGridLoader& operator=(const KQGridLoader&) = delete;

    // The select list of a table or view: every enabled field in field-list order between the
    // connection's delimiters (end delimiter doubled inside), each one name whatever it holds
    // (a view's column may be named "t.id + 1").
    // With the table's catalog columns, a column is read exactly (a SQLite double with every
    // digit, a PostgreSQL date or zoned time as its text: KQExactReadItem, under its own name)
    // and cursorTypes receives the SQL type the cursor is
    // told per select item (0: the driver's own). With nulMarks, a SQLite character column's
    // text that holds a NUL (which the driver would cut there) is read as its hexadecimal
    // bytes, and *nulMarks tells whether a last item follows the fields: a text of one letter
    // per field, 'h' where the cell is such a text (AppendCell reads it back). expressions
    // receives the fields read through an expression.
    static QString BuildFieldList(const KQConnection* connection, const KQTableInfo& table,
                                  const KQColumnArray* catalog = nullptr,
                                  std::vector<short>* cursorTypes = nullptr,
                                  bool* nulMarks = nullptr, QStringList* expressions = nullptr);
    // One field of that list, quoted as there.
    static QString QuoteFieldName(const KQConnection* connection, const QString& name);
    // The statement that reads the object: "SELECT <fields> FROM <qualified name>" with the
    // ORDER BY fields (the table's columns, also those read through an expression) and the
    // connection's order suffix, or a virtual table's stored SELECT
    // ("CUSTOMTABLE_" + data source name). Empty when there is nothing to read.
    static QString BuildStatement(const KQConnection* connection, const KQTableInfo& table,
                                  const KQColumnArray* catalog = nullptr,
                                  std::vector<short>* cursorTypes = nullptr,
                                  bool* nulMarks = nullptr);
    // True for a binary column, whose values the grid does not read.
    static bool IsBinaryType(int sqlType);

    // Forgets the object: closes the recordset, clears the counts and the "all rows read" state.
    // The caller has joined any thread that fetches first.
    void Reset();

    // Reads rows of the object into the store (appended behind rowsInStore rows, numbered from
    // there): count -1 reads everything that is left, otherwise count + 1 rows. The first call
    // after Reset counts the rows and opens the recordset; later calls only fetch. At the end of
    // the data the recordset is closed and AllRowsRead() holds. 1, or 0 with the driver's text
    // in *error (the recordset is then closed). A failure that is not the database's (no memory,
    // no room for the row store's file) also answers 0, with its own text, and
    // FailedOutsideDatabase() tells it apart.
    int Load(const KQTableInfo& table, int count, KQRowStore* store, int rowsInStore,
             QString* error, int batchRows = 0);
    // Fetches from the open recordset (used by Load and by a reader thread): count as Load; at
    // most batchRows rows per call when batchRows > 0, so that a reader can hand batches over.
    // 1, or 0 after a failure (text in *error), as Load.
    int Fetch(int count, KQRowStore* store, int rowsInStore, QString* error, int batchRows = 0);

    // Asks a running fetch to stop (any thread): the fetch ends after the current row, and a
    // running driver call is cancelled where the driver allows it. The recordset is given up;
    // the next Load opens it again and passes over the rows the grid holds.
    void Stop();
    // Takes back a Stop before a new read.
    void ClearStop() { m_stop = false; }
    bool StopRequested() const { return m_stop.load(); }

    // The last failed Load or Fetch met something other than a database error; the rows the
    // store got from it are incomplete and the connection's state is not known.
    bool FailedOutsideDatabase() const { return m_failedOutside; }
    // Inside a catch block: the text of the exception being handled, for the user (the row
    // store's folder and the room it needs, or that memory ran out).
    static QString CurrentFailureText();

    // A read is under way: its recordset is open, or the next page of the table's key is to be
    // read (key pages hold nothing open between pages).
    bool IsOpen() const { return m_recordset != nullptr || (m_keyPages && !m_allRowsRead && !m_keyFailed); }
    // The rows are read in pages of the table's unique key, each page a statement of its own.
    bool ReadsKeyPages() const { return m_keyPages; }
    // The statements of key pages opened since the read began (the rest read at once is one).
    std::int64_t KeyPagesOpened() const { return m_keyPagesOpened; }
    // The DBMS's own client library the last rest of key pages was read through
    // (KQNativeRead::RouteName); empty when it was read through ODBC.
    const QString& RestRoute() const { return m_restRoute; }
    bool AllRowsRead() const { return m_allRowsRead; }
    bool IsVirtual() const { return m_virtual; }
    // The count taken before the open (-1 when it failed).
    std::int64_t GetTotalRows() const { return m_totalRows; }
    std::int64_t GetRowsRead() const { return m_rowsRead; }
    // The result columns of the open (or last) recordset.
    const std::vector<KQFieldInfo>& GetColumns() const { return m_columns; }
    const QString& GetStatement() const { return m_statement; }
    // "%lld Rows (from %lld)" for the rows in the grid and the count, or "%lld Rows" when the
    // count failed.
    QString StatusText(std::int64_t rowsInGrid) const;

    // Whether the row an INSERT stored can be read back at once: PostgreSQL and MariaDB from
    // 10.5 hand it back (INSERT ... RETURNING), SQLite finds it by its row id or its key; not
    // MySQL nor any other DBMS.
    static bool InsertReturnsRow(KQConnection* connection);
    // Runs the INSERT of a new record of the table (the first statement of the caller's
    // transaction, which starts again after a refused INSERT ... RETURNING) and reads
    // the row back as the table stored it (a server default, a generated key) with the grid's
    // own select items, each cell in the form a load gives it (texts and kinds, binary columns
    // not read). SQLite's row is found by its row id where the table has one under a name no
    // column takes, else by the key's typed values (typed and typedKinds: the record's cells
    // in the grid's column order); a PostgreSQL object that refuses INSERT ... RETURNING (a
    // view's rule) takes the plain INSERT. 1 when the record is stored: texts empty when it
    // could not be read back (the caller keeps the typed values; a record stored is never
    // undone for that). 0 with the driver's text in *error when nothing was stored.
    static int InsertReadingBack(const KQTableInfo& table, const QString& insertSql,
                                 const std::vector<KQBoundValue>& bind, const QStringList& typed,
                                 const std::vector<KQRowCellKind>& typedKinds, QStringList* texts,
                                 std::vector<KQRowCellKind>* kinds, QString* error);

    // Test seams: run after the count and before the open; the count may be replaced.
    std::function<void(std::int64_t* count)> m_afterCount;

private:
    int Open(const KQTableInfo& table, QString* error);
    // Whether the table is read in pages of its unique key, and their statements: a table whose
    // key (KQGetUniqInfo) is of integers or non-padded texts, the grid ordered by that key or
    // by nothing (or by columns the key starts or that start with the key), ascending.
    void PrepareKeyPages(const KQTableInfo& table, const KQColumnArray& catalog);
    // Opens the page after the last row read (the first page without one): at most `limit`
    // rows, 0 for all the rest. rest: every row that is left is wanted (Read all Rows), which
    // the DBMS's own client library reads in one statement where it can, whatever the limit.
    void OpenKeyPage(std::size_t limit, bool rest = false);
    // The statement of the rest after the bound key, the key's values written into it, when the
    // DBMS's own client library can read it (m_native then holds its session, and *fileSql the
    // statement that library runs); empty otherwise. Where the driver would hold a whole
    // result, the library must read every column itself (KQNativeRefuses, asked first): a
    // column it refuses leaves the rest to key pages until the next Reset.
    QString NativeRestStatement(const std::vector<KQBoundValue>& bind, QString* fileSql);
    // The rows the next key page may hold, for `wanted` more rows (-1: all the rest).
    std::size_t KeyPageLimit(std::int64_t wanted) const;
    // Key pages go on after a Stop behind the rows the grid holds; false when their last key
    // is not known (the read then passes over them on the statement of the whole table).
    bool ResumeKeyPages(int rowsInStore);
    // Fetch of key pages; throws what the driver or the row store throws.
    void FetchKeyPages(std::int64_t limit, KQRowStore* store, int rowsInStore, int batchRows);
    // Appends the recordset's current row to the store as number `number`.
    void AppendRow(KQRecordset& rs, KQRowStore* store, int number);
    void DescribeColumns(KQRecordset& rs);
    // Load's open of the recordset after a Reset or a Stop.
    int OpenForLoad(const KQTableInfo& table, int rowsInStore, QString* error);
    int FailedRead(QString* error);
    void CloseRecordset();

    // A virtual table's read-only session (KQOpenVirtualTableSession); outlives the recordset.
    std::unique_ptr<KQConnection> m_session;
    mutable std::mutex m_lock; // the recordset's pointer against Stop from another thread
    // The DBMS's own client session that Read all Rows of key pages reads the rest on; outlives
    // the recordset that reads through it.
    std::unique_ptr<KQNativeRead> m_native;
    std::unique_ptr<KQRecordset> m_recordset;
    std::int64_t m_skip = 0; // rows to pass over after a reopen that follows a Stop
    std::vector<KQFieldInfo> m_columns;
    std::vector<bool> m_binary;
    QString m_statement;
    std::int64_t m_totalRows = 0;
    std::int64_t m_rowsRead = 0;
    bool m_allRowsRead = false;
    bool m_virtual = false;
    bool m_failedOutside = false;
    std::atomic<bool> m_stop{false};
    std::string m_run;
    std::string m_marks;   // the row's marks of texts read as hexadecimal (BuildFieldList)
    std::string m_scratch; // such a cell's hexadecimal text
    bool m_nulMarks = false;
    std::vector<KQRowCellKind> m_kinds;
    std::vector<short> m_cursorTypes;
    KQConnection* m_readConnection = nullptr; // where the rows are read

    // Key pages (PrepareKeyPages).
    bool m_keyPages = false;
    bool m_keyPagesRefused = false; // the read went over to the whole statement
    bool m_keyFallback = false;     // a key value read cannot bound a page: go over
    bool m_keyFailed = false;       // the last fetch failed: the next Load goes on
    bool m_pagesLimited = false;    // Read all Rows too goes in pages (the driver would hold all)
    bool m_nativeRestRefused = false; // the client library cannot read the rest (pages do)
    std::int64_t m_keyPagesOpened = 0;
    QString m_restRoute;
    QString m_pageSelect;           // SELECT <fields>[, marks], <key items> FROM <table>
    // The same for a read from a SQLite file, whose REAL columns are read as themselves (the
    // file gives each double whole, where the driver needs an expression of every digit).
    QString m_fileSelect;
    QString m_pageOrder;            // " ORDER BY <key>"
    QString m_pageAfter;            // the rows after a key, its values as markers
    std::vector<int> m_afterKeys;   // per marker, its key position
    std::vector<bool> m_keyAsInteger; // per key position: bound as a 64-bit number
    int m_keyColumn = 0;            // the first key item's column in a page
    int m_keyCount = 0;
    int m_keyItems = 0;             // the key's items at the end of a page's columns
    std::size_t m_catalogRows = 0;  // rows of a page by the declared sizes
    std::size_t m_pageLimit = 0;    // rows the open page may hold (0: all the rest)
    std::size_t m_pageRead = 0;     // rows read from it
    std::size_t m_bytesRead = 0;    // the bytes of the rows read in key pages
    std::int64_t m_keyRowsRead = 0; // and their number
    std::int64_t m_loadCount = -1;  // the count of the Load under way
    // The keys of the last rows read (row numbers m_recentFirst on), the last one the lower
    // bound of the next page.
    std::deque<std::vector<std::string>> m_recentKeys;
    std::int64_t m_recentFirst = 0;
    std::vector<KQValue> m_bound;
};
