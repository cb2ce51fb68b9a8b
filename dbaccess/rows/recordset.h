#pragma once
// Row reading: a forward-only, read-only cursor of one side (KQRecordset) that streams its rows
// in blocks and reads every value exactly (KQValue: NULL apart, text, bytes), the readers of the
// current row, and the opening with its error text.

#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/value.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KQConnection;
class KQNumberedCopy;
class KQNativeRead;
class KQNativeRows;
struct KQBoundValue;
class KQFldDataBinaryInfo;
class KQWStringList;
class QObject;

// What a cell held, for texts written without a KQValue.
enum class KQCellKind : unsigned char
{
    Null,
    Text,
    Binary // written as upper-case hexadecimal
};

// One column of an open recordset.
struct KQDBACCESS_EXPORT KQFieldInfo
{
    QString m_strName;
    SQLSMALLINT m_nSQLType = 0; // the concise type (-99 resolved)
    SQLULEN m_nPrecision = 0;   // COLUMN_SIZE
    SQLSMALLINT m_nScale = 0;   // DECIMAL_DIGITS
    SQLSMALLINT m_nNullability = SQL_NULLABLE_UNKNOWN;
    bool m_bUnsigned = false;
};

class KQDBACCESS_EXPORT KQRecordset
{
public:
    explicit KQRecordset(KQConnection* connection);
    ~KQRecordset();
    KQRecordset(const KQRecordset&) = delete;
    KQRecordset& operator=(const KQRecordset&) = delete;

    // Block size and buffers of the cursor (tests and the benchmark change them).
    void SetCursorOptions(const odbc::CursorOptions& options);
    // The options a recordset reads with on a DBMS of this type: typed values, and the ways
    // its driver's values are read as they are stored.
    static odbc::CursorOptions CursorOptionsFor(int dbType, odbc::CursorOptions options = {});

    // Runs the query forward-only and read-only and moves to the first row. Throws
    // odbc::DbError (with the statement text) when it cannot. A statement without result
    // columns (an UPDATE, a CREATE) runs and is at its end at once, with its count of changed
    // rows in GetAffectedRowCount (an execution answering SQL_NO_DATA counts as 0 rows).
    void Open(const QString& sql);
    // The same with a value bound to each "?" marker of the text, in order (KQBoundParameters).
    void Open(const QString& sql, const std::vector<KQBoundValue>& parameters);
    bool IsOpen() const;
    // Reads the query of the next Open a page of rows at a time (0, the default: whole), so
    // that a driver that keeps whole results in the client (MariaDB's) holds one page: the
    // query's rows are copied once, numbered in its order, into a temporary table of the
    // recordset's connection (KQNumberedCopy: one consistent read), whose pages are ranges of
    // that number. A query the copy cannot take (a session inside a transaction, no right to
    // make temporary tables, another DBMS) is read whole. Not for texts with markers (Open with
    // parameters reads whole). byMeasuredBytes: only the first page holds that many rows (a size
    // from the columns' declared sizes); each later one is sized by the bytes of the rows read so
    // far (KQPageRowsForBytes), growing at most eightfold a page, so that long columns of short
    // values do not cost a round trip a row.
    void SetPageRows(std::size_t rows, bool byMeasuredBytes = false)
    {
        m_pageRows = rows;
        m_pagesByBytes = byMeasuredBytes;
    }
    // The rows of the next Open come from a native read (a comparison's: a SQLite file, a
    // PostgreSQL or MariaDB session of the DBMS's own client library): readSql runs there, its
    // columns described as the ODBC cursor describes the Open's text (the text with the route's
    // KQNativeRead::DescribeSuffix run on the connection), and each value is handed out as that
    // cursor would hand it. A text the driver describes without columns, or one with a column
    // the route does not read as the driver does (NativeRefused() then tells which), is read
    // through the connection. Not for texts with markers or pages. Null: the connection reads.
    void SetNativeRead(KQNativeRead* read, const QString& readSql);
    // Why the last Open read through the connection though a native read was set (empty: it
    // did not, or none was set).
    const QString& NativeRefused() const { return m_nativeRefused; }
    // Pages the last Open opened (1 for a whole read, 0 before an Open).
    long long GetPagesRead() const { return m_pages; }
    // A streaming result left half-read has its query ended first (odbc::Cursor::abandon), which
    // QueryEnded() then tells until the next Open.
    void Close();
    // Ends the open result as Close does, but keeps the cursor's statement and buffers for the
    // next Open on this recordset (odbc::Cursor::closeResult), so that pages opened one after
    // another cost no statement and no buffer each. A streaming cursor is closed as by Close.
    void EndResult();
    bool QueryEnded() const { return m_queryEnded; }

    int GetODBCFieldCount() const;
    // The rows the statement changed when it has no result columns (SQLRowCount), -1 when
    // the driver does not tell, for a query and when nothing is open.
    long long GetAffectedRowCount() const;
    // Nothing is changed for an index outside the fields.
    void GetODBCFieldInfo(int index, KQFieldInfo& info) const;
    // The class by which the column's values are ordered (KQGetOrderClass of its type; Binary
    // for a column read as bytes).
    KQValueClass GetValueClass(int index) const;

    // True when there is no current row: after the last row, after a Stop or after Close.
    bool IsEOF() const;
    // Moves to the next row. Throws odbc::DbError when the driver fails or the order guard
    // refuses the row; a Stop ends the data with IsStopped() set instead.
    void MoveNext();
    // Asks a running read to stop (any thread). The read ends as stopped, which is neither an
    // error nor the end of the data. A running call is ended by the route its driver survives
    // (odbc::Connection::interruptsCalls: SQLCancel, KILL QUERY, the SQLite progress handler);
    // on other drivers the running call ends as it would and the read stops before the next
    // one. A Stop holds for every later Open of this object too.
    void Stop();
    bool IsStopped() const { return m_stopped; }
    // Rows read so far, the current one included.
    long long GetRowsRead() const { return m_rowsRead; }

    // The value of a column of the current row (0-based); NULL outside the fields or rows.
    KQValue GetValue(int index) const;
    // The same into a value whose storage is reused (NULL outside the fields or rows).
    void ReadValue(int index, KQValue* out) const;
    // The bytes of a binary column of the current row into out, whose room is kept for the next
    // row (a value read for a comparison only); false for NULL or a column read otherwise.
    bool ReadBytes(int index, QByteArray* out) const;
    // Appends the value's shown text as UTF-8 (the text ReadValue's value shows: the text, or
    // the bytes in hexadecimal; nothing for NULL) and answers what the cell held.
    KQCellKind AppendValueText(int index, std::string& out) const;
    // The current row's value's SQLite storage class where its kind does not tell it
    // (KQSqliteFileCursor::StorageClass); None but for rows read from a SQLite file.
    KQStorageClass StorageClass(int index) const;

    // Checks every row's key (the columns at these cursor positions, ordered by their
    // classes) against the one before; a smaller key fails the read. sideName: "left" or
    // "right". The classes (per key column) default to the cursor's description; a merge gives
    // the classes it compares by (KQMergeKeys). Set before Open.
    void SetOrderGuard(const std::vector<int>& keyColumns, const QString& sideName,
                       const std::vector<KQValueClass>* classes = nullptr);
    // The key of the current row (empty without a guard).
    const KQRowKey& GetRowKey() const { return m_key; }

    SQLHSTMT GetStatementHandle() const;
    const QString& GetSQL() const { return m_sql; }
    KQConnection* GetConnection() const { return m_connection; }
    int GetDbType() const;
    const odbc::Cursor* GetCursor() const { return m_cursor.get(); }

private:
    void RowArrived();
    // A cursor for the next query, under m_cursorLock: the open one's result closed and the
    // cursor kept (odbc::Cursor::closeResult) where it may be (same options, not streaming),
    // else a new one, the old one closed first.
    void MakeCursor();
    // Opens the page after the rows read; false when it holds no row or a Stop ended it.
    bool OpenNextPage();
    // Opens the copy's page of the rows numbered after start.
    void OpenCopyPage(std::int64_t start);
    // The bytes of the current row's cells, as the cursor holds them.
    std::size_t CurrentRowBytes() const;
    template <typename Writer> void WriteValue(int index, Writer& writer) const;
    // Opens the native rows (SetNativeRead) on the cursor's description.
    void OpenFileRows();

    KQConnection* m_connection = nullptr;
    odbc::CursorOptions m_options;
    std::unique_ptr<odbc::Cursor> m_cursor;
    KQNativeRead* m_file = nullptr;
    QString m_fileSql;
    QString m_nativeRefused;
    std::unique_ptr<KQNativeRows> m_fileRows; // under m_cursorLock, beside m_cursor
    bool m_optionsChanged = false;   // SetCursorOptions since m_cursor was made
    mutable std::mutex m_cursorLock; // Stop against Open and Close
    std::atomic<bool> m_stopRequested{false};
    bool m_cancelDuringCall = false; // under m_cursorLock: Stop may end a running call
    bool m_stopped = false;
    bool m_queryEnded = false;
    bool m_eof = true;
    long long m_rowsRead = 0;
    std::size_t m_pageRows = 0;     // rows a page (0: whole)
    bool m_pagesByBytes = false;    // later pages sized by the rows' measured bytes
    std::size_t m_openPageRows = 0; // rows of the open page (m_pageRows where not by bytes)
    std::size_t m_pageBytes = 0;    // bytes of the rows read so far (pages by bytes)
    bool m_paged = false;           // the open query is read in pages
    std::size_t m_pageRowsRead = 0; // rows of the open page read
    std::int64_t m_pageStart = 0;   // the copy's rows before the open page
    std::unique_ptr<KQNumberedCopy> m_copy;
    long long m_pages = 0;
    QString m_sql;
    std::vector<int> m_keyColumns;
    std::vector<KQValueClass> m_keyClasses;
    std::vector<KQValueClass> m_givenClasses;
    KQRowKey m_key;
    KQRowKey m_previousKey;
    QChar m_decimalPoint = QLatin1Char('.');
    std::vector<KQValue> m_keyValues;
    std::unique_ptr<KQRowOrderGuard> m_guard;
};

// Opens the recordset on the text: 1 opened, 0 failed or nothing to do (no recordset, empty
// text). On failure the error text is "%s. Last command:'%s'" (the driver's message and the
// statement) or "Database ERROR. Last command:'%s'"; it goes to *error when given, otherwise to
// the message box service with the caption "Database operation ERROR". On SQLite a commit
// follows only when autocommit is off and the program has no transaction open.
KQDBACCESS_EXPORT int KQOpenRecordset(KQRecordset* recordset, const QString& sql, int dbType,
                                      QObject* owner, QString* error);

// The value of a column of the current row: typed read by the column's SQL type (see
// valuetext.h for the texts). KQGetColumnValueW is the same; the narrow readers give the shown
// text ("[Null]", hexadecimal, the text) as UTF-8.
KQDBACCESS_EXPORT KQValue KQGetFiedValue(const KQRecordset* recordset, int index);
KQDBACCESS_EXPORT KQValue KQGetColumnValueW(const KQRecordset* recordset, int index);
KQDBACCESS_EXPORT QByteArray KQReadColumnTextA(const KQRecordset* recordset, int index);
KQDBACCESS_EXPORT QByteArray KQGetColumnValueA(const KQRecordset* recordset, int index);

// Reads the current row: with a positive identifier count and an identifier list the first
// identifierCount columns are appended to the identifiers and the valueCount columns behind
// them replace the values; otherwise the first valueCount columns. 1 read, 0 without a
// recordset, a value list or a current row.
KQDBACCESS_EXPORT int KQReadRowValues(const KQRecordset* recordset, std::vector<KQValue>* values,
                                      int valueCount, int identifierCount,
                                      std::vector<KQValue>* identifiers);

// The whole value of a column of the current row into the holder: 1 stored (an empty value is
// stored empty), 0 for NULL (nothing stored) or no value. The C type is SQL_C_WCHAR for the
// wide types (-10 to -8) and the bytes of the value otherwise.
KQDBACCESS_EXPORT int KQGetLongData(const KQRecordset* recordset, int index,
                                    KQFldDataBinaryInfo* out, int sqlType);

// The names of the fields behind the identifier fields appended to names (and the identifier
// names to identifierNames when given): the number of value fields, 0 without a recordset or
// names.
KQDBACCESS_EXPORT int KQGetRecordsetFieldNamesW(const KQRecordset* recordset,
                                                const QStringList* identifierNames,
                                                KQWStringList* names,
                                                KQWStringList* identifierNames2);
