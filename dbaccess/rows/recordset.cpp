#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/nativeread.h"

#include "core/appcontext.h"
#include "core/records/sqlcommandinfo.h"
#include "core/utf8text.h"
#include "core/wstringlist.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/schema/connectionkind.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstring>

namespace {

QChar LocaleDecimalPoint()
{
    const lconv* lc = std::localeconv();
    if (!lc || !lc->decimal_point || !lc->decimal_point[0] || lc->decimal_point[1])
        return QLatin1Char('.');
    return QLatin1Char(lc->decimal_point[0]);
}

} // namespace

KQRecordset::KQRecordset(KQConnection* connection) : m_connection(connection)
{
    m_options.typed = true;
}

KQRecordset::~KQRecordset()
{
    Close();
}

void KQRecordset::SetCursorOptions(const odbc::CursorOptions& options)
{
    m_options = options;
    m_options.typed = true;
    m_optionsChanged = true;
}

odbc::CursorOptions KQRecordset::CursorOptionsFor(int dbType, odbc::CursorOptions options)
{
    options.typed = true;
    switch (dbType) {
    case KQ_DB_SQLITE:
        // A SQLite column holds any value of any length: what is stored is read as its text,
        // and only a text of the column type's canonical form becomes a typed value (the
        // driver's own conversion reads 'abc' in a REAL as NULL and cuts the time off a DATE;
        // as an integer it reads 'abc' as NULL and 1.5 as 1).
        options.doublesAsText = options.datesAsText = options.bitsAsText = true;
        options.integersAsText = true;
        // Its date-times are texts of any form: read (and copied) as stored, compared as
        // moments (KQCompareValueTexts).
        options.datesAsStored = true;
        options.sizesHold = false;
        break;
    case KQ_DB_MYSQL:
        // MariaDB Connector/ODBC reads zero dates ('0000-00-00') as NULL; their text is kept.
        options.datesAsText = true;
        break;
    case KQ_DB_POSTGRESQL:
        // psqlODBC reads 'infinity' as 9999-12-31 23:59:59 and drops the era of BC dates.
        options.checkDriverDates = true;
        break;
    default:
        break;
    }
    return options;
}

void KQRecordset::Open(const QString& sql)
{
    Open(sql, {});
}

void KQRecordset::Open(const QString& sql, const std::vector<KQBoundValue>& parameters)
{
    EndResult();
    m_sql = sql;
    m_stopped = false;
    m_queryEnded = false;
    m_rowsRead = 0;
    m_paged = false;
    m_pageRowsRead = 0;
    m_pageBytes = 0;
    m_openPageRows = 0;
    m_pageStart = 0;
    m_pages = 0;
    m_copy.reset();
    m_key.clear();
    m_nativeRefused.clear();
    if (!m_connection || !m_connection->Database() || !m_connection->Database()->isConnected())
        throw odbc::DbError(SQL_INVALID_HANDLE,
                            {{QStringLiteral("08003"), 0, QStringLiteral("Connection not open")}},
                            sql);
    if (m_file) {
        // The driver's cursor only describes the columns of a native read: a set of one row,
        // not the bound sets of the blocks (a megabyte and more a side, held unused while the
        // native rows are read). A read through the driver after all gets a cursor anew.
        const SQLULEN setRows = m_options.rowArraySize;
        m_options.rowArraySize = 1;
        m_optionsChanged = true;
        MakeCursor();
        m_options.rowArraySize = setRows;
        m_optionsChanged = true;
    } else {
        MakeCursor();
    }
    try {
        if (m_stopRequested)
            throw odbc::DbError(
                SQL_ERROR, {{QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled")}},
                sql);
        if (m_pageRows > 0 && parameters.empty() && !m_file &&
            m_connection->m_dbType == KQ_DB_MYSQL) {
            // The rows copied once, numbered in the query's order, then read in ranges of the
            // number; a query that cannot be copied is read whole.
            auto copy = std::make_unique<KQNumberedCopy>(m_connection);
            QString error;
            if (copy->Fill(sql, 0, &error)) {
                m_copy = std::move(copy);
                m_paged = true;
            } else {
                KQTrace("Open recordset - DSN '%s' - the query is read whole: %s\n",
                        m_connection->m_dataSourceName.toUtf8().constData(),
                        error.toUtf8().constData());
            }
            if (m_stopRequested)
                throw odbc::DbError(
                    SQL_ERROR, {{QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled")}},
                    sql);
        }
        if (m_paged) {
            OpenCopyPage(0);
        } else {
            // The bound buffers live until the statement has run.
            KQBoundParameters bound;
            if (!parameters.empty()) {
                const SQLRETURN rc = bound.Bind(m_cursor->statement(), parameters);
                if (!odbc::Succeeded(rc))
                    throw m_cursor->statement().error(rc, sql);
            }
            if (m_file) {
                // The driver describes the columns (SQLite's of a result that has a row); the
                // native rows are handed out as it describes them. A result the driver does not
                // describe (an empty SQLite table), or a column the native read does not read as
                // the driver does, is read through the driver.
                m_cursor->open(sql + m_file->DescribeSuffix());
                bool native = m_cursor->columnCount() > 0;
                if (native) {
                    try {
                        OpenFileRows();
                    } catch (const odbc::DbError& e) {
                        if (!KQIsNativeTypeRefusal(e))
                            throw;
                        native = false;
                        m_nativeRefused = e.message();
                        KQTrace("Open recordset - DSN '%s' - read through ODBC: %s\n",
                                m_connection->m_dataSourceName.toUtf8().constData(),
                                m_nativeRefused.toUtf8().constData());
                    }
                }
                if (native) {
                    m_cursor->closeResult(); // its description stays
                } else {
                    MakeCursor();
                    m_cursor->open(sql);
                }
            } else {
                m_cursor->open(sql);
            }
        }
        m_pages = 1;
    } catch (const odbc::DbError&) {
        if (m_stopRequested) {
            m_stopped = true;
            m_eof = true;
            return;
        }
        Close();
        throw;
    }
    if (m_cursor->columnCount() == 0) {
        // A statement without result columns has run: no row to move to.
        m_eof = true;
        return;
    }
    m_keyClasses.clear();
    for (size_t k = 0; k < m_keyColumns.size(); ++k)
        m_keyClasses.push_back(k < m_givenClasses.size() ? m_givenClasses[k]
                                                         : GetValueClass(m_keyColumns[k]));
    m_previousKey.clear();
    m_decimalPoint = LocaleDecimalPoint();
    m_eof = false;
    MoveNext();
}

void KQRecordset::SetNativeRead(KQNativeRead* file, const QString& readSql)
{
    m_file = file;
    m_fileSql = readSql;
}

void KQRecordset::OpenFileRows()
{
    std::vector<odbc::ColumnInfo> columns;
    for (int i = 0; i < m_cursor->columnCount(); ++i)
        columns.push_back(m_cursor->column(i));
    std::unique_ptr<KQNativeRows> rows = m_file->Rows(m_fileSql, std::move(columns));
    std::lock_guard<std::mutex> lock(m_cursorLock);
    m_fileRows = std::move(rows);
}

void KQRecordset::MakeCursor()
{
    std::lock_guard<std::mutex> lock(m_cursorLock);
    if (m_cursor && m_cursor->isOpen() && !m_cursor->streams() && !m_optionsChanged) {
        // The page held by the driver goes before the next one comes; the statement and its
        // buffers stay.
        m_cursor->closeResult();
        return;
    }
    m_optionsChanged = false;
    if (m_cursor) {
        m_cursor->close();
        m_cursor.reset(); // the page held by the driver goes before the next one comes
    }
    m_cursor = std::make_unique<odbc::Cursor>(*m_connection->Database(),
                                              CursorOptionsFor(m_connection->m_dbType, m_options));
    m_cancelDuringCall = m_connection->Database()->interruptsCalls();
}

void KQRecordset::OpenCopyPage(std::int64_t start)
{
    if (!m_pagesByBytes || start == 0) {
        m_openPageRows = m_pageRows;
    } else {
        // The rows read so far tell how many make a page; the page grows by steps, so that one
        // page of short rows does not make the next one of long rows huge.
        const std::size_t rows = static_cast<std::size_t>(start);
        std::size_t byBytes = KQPageRowsForBytes(rows, m_pageBytes);
        if (const std::size_t cap = KQPageRowsCap())
            byBytes = std::min(byBytes, cap);
        m_openPageRows = std::min(byBytes, 8 * m_openPageRows + 64);
    }
    const std::int64_t end = start + static_cast<std::int64_t>(m_openPageRows);
    KQValue from, to;
    from.SetText(QString::number(start));
    to.SetText(QString::number(end));
    std::vector<KQBoundValue> values(2);
    values[0].value = &from;
    values[1].value = &to;
    for (KQBoundValue& v : values)
        v.asInteger = true;
    KQBoundParameters bound;
    const QString sql = m_copy->PageSql();
    const SQLRETURN rc = bound.Bind(m_cursor->statement(), values);
    if (!odbc::Succeeded(rc))
        throw m_cursor->statement().error(rc, sql);
    m_cursor->open(sql);
    m_pageStart = start;
    m_pageRowsRead = 0;
}

bool KQRecordset::OpenNextPage()
{
    const std::int64_t start = m_pageStart + static_cast<std::int64_t>(m_pageRowsRead);
    if (!m_copy || start >= m_copy->Rows())
        return false;
    MakeCursor();
    if (m_stopRequested)
        throw odbc::DbError(
            SQL_ERROR, {{QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled")}},
            m_sql);
    OpenCopyPage(start);
    ++m_pages;
    return m_cursor->next();
}

bool KQRecordset::IsOpen() const
{
    return m_cursor && m_cursor->isOpen();
}

void KQRecordset::Close()
{
    std::lock_guard<std::mutex> lock(m_cursorLock);
    m_fileRows.reset();
    if (m_cursor && m_cursor->streams()) {
        // A streaming result left half-read (a Stop, a failure, a reader that has seen
        // enough) would be read to its end by the driver first: its query is ended instead.
        m_cursor->abandon();
        m_queryEnded = m_cursor->endedQuery();
        if (m_queryEnded)
            KQTrace("Close recordset - DSN '%s' - the half-read streaming result was ended "
                    "with KILL QUERY\n",
                    (m_connection ? m_connection->m_dataSourceName : QString())
                        .toUtf8()
                        .constData());
    } else if (m_cursor) {
        m_cursor->close();
    }
    m_cursor.reset();
    m_eof = true;
    m_copy.reset(); // after its last page's result
}

void KQRecordset::EndResult()
{
    {
        std::lock_guard<std::mutex> lock(m_cursorLock);
        m_fileRows.reset();
        if (m_cursor && m_cursor->isOpen() && !m_cursor->streams()) {
            m_cursor->closeResult();
            m_eof = true;
            return;
        }
    }
    Close();
}

long long KQRecordset::GetAffectedRowCount() const
{
    return m_cursor ? static_cast<long long>(m_cursor->affectedRows()) : -1;
}

int KQRecordset::GetODBCFieldCount() const
{
    return m_cursor ? m_cursor->columnCount() : 0;
}

void KQRecordset::GetODBCFieldInfo(int index, KQFieldInfo& info) const
{
    if (!m_cursor || index < 0 || index >= m_cursor->columnCount())
        return;
    const odbc::ColumnInfo& c = m_cursor->column(index);
    info.m_strName = c.name;
    info.m_nSQLType = c.sqlType;
    info.m_nPrecision = c.size;
    info.m_nScale = c.decimalDigits;
    info.m_nNullability = c.nullable;
    info.m_bUnsigned = c.isUnsigned;
}

KQValueClass KQRecordset::GetValueClass(int index) const
{
    if (!m_cursor || index < 0 || index >= m_cursor->columnCount())
        return KQValueClass::Text;
    const odbc::ColumnInfo& c = m_cursor->column(index);
    return c.binary ? KQValueClass::Binary : KQGetOrderClass(c.sqlType);
}

bool KQRecordset::IsEOF() const
{
    return m_eof;
}

void KQRecordset::MoveNext()
{
    if (!m_cursor || m_eof)
        return;
    if (m_stopRequested) {
        m_stopped = true;
        m_eof = true;
        return;
    }
    try {
        if (m_fileRows ? !m_fileRows->next() : !m_cursor->next()) {
            // A full page is followed by the next one; a short or empty one ends the data.
            if (!m_paged || m_pageRowsRead < m_openPageRows || !OpenNextPage()) {
                m_eof = true;
                return;
            }
        }
    } catch (const odbc::DbError& e) {
        m_eof = true;
        if (m_stopRequested) {
            m_stopped = true;
            return;
        }
        KQTrace("~~~~~~Error into KQGetFiedValue '%s' \n", e.message().toUtf8().constData());
        KQTrace("~~~~~~Error into KQGetFiedValue SQL - '%s' \n", m_sql.toUtf8().constData());
        throw;
    }
    ++m_rowsRead;
    ++m_pageRowsRead;
    if (m_paged && m_pagesByBytes)
        m_pageBytes += CurrentRowBytes();
    RowArrived();
}

std::size_t KQRecordset::CurrentRowBytes() const
{
    std::size_t bytes = 0;
    const char* data = nullptr;
    qsizetype size = 0;
    for (int i = 0; i < m_cursor->columnCount(); ++i) {
        const odbc::Cursor::CellView view = m_cursor->view(i, &data, &size);
        bytes += view == odbc::Cursor::CellView::Fixed ? 16 : static_cast<std::size_t>(size);
    }
    return bytes;
}

void KQRecordset::RowArrived()
{
    if (!m_guard)
        return;
    std::swap(m_key, m_previousKey);
    m_key.resize(m_keyColumns.size());
    m_keyValues.resize(m_keyColumns.size());
    for (size_t k = 0; k < m_keyColumns.size(); ++k) {
        ReadValue(m_keyColumns[k], &m_keyValues[k]);
        KQFillKeyItem(m_keyValues[k], m_keyClasses[k], &m_key[k]);
    }
    QString error;
    if (m_rowsRead > 1 && !m_guard->Follows(m_previousKey, m_key, m_rowsRead, &error)) {
        m_eof = true;
        throw odbc::DbError(SQL_ERROR, {{QString(), 0, error}}, m_sql);
    }
}

void KQRecordset::Stop()
{
    m_stopRequested = true;
    std::lock_guard<std::mutex> lock(m_cursorLock);
    if (m_file) {
        // A native read (a SQLite file's step, a server session's statement, also while its
        // rows are being opened) ends as interrupted; a statement of the native session that
        // has ended is not touched.
        m_file->Interrupt();
    }
    if (m_fileRows) {
        // The driver's cursor only described the columns.
    } else if (m_cursor && m_cursor->streams() && m_cursor->endQuery()) {
        // A streaming read holds a connection of its own: its query (an open, a count or a
        // fetch waiting for rows) is ended on the server, and the running call returns.
        KQTrace("Stop recordset - DSN '%s' - the streaming read's query was ended with KILL "
                "QUERY\n",
                (m_connection ? m_connection->m_dataSourceName : QString()).toUtf8().constData());
    } else if (m_cursor && m_cancelDuringCall) {
        // The running call ends by its driver's route (odbc::Connection::interruptsCalls).
        m_cursor->cancel();
    }
}

void KQRecordset::SetOrderGuard(const std::vector<int>& keyColumns, const QString& sideName,
                                const std::vector<KQValueClass>* classes)
{
    m_keyColumns = keyColumns;
    m_givenClasses = classes ? *classes : std::vector<KQValueClass>();
    m_guard = keyColumns.empty() ? nullptr : std::make_unique<KQRowOrderGuard>(sideName);
}

SQLHSTMT KQRecordset::GetStatementHandle() const
{
    return m_cursor ? m_cursor->handle() : SQL_NULL_HSTMT;
}

int KQRecordset::GetDbType() const
{
    return m_connection ? m_connection->m_dbType : KQ_DB_OTHER;
}

KQValue KQRecordset::GetValue(int index) const
{
    KQValue value;
    ReadValue(index, &value);
    return value;
}

namespace {

// The place of the decimal point of a plain decimal number (an optional sign, digits and at
// most one point, "." or the locale's); -1 for a number without a point and for any other text
// (SQLite keeps texts in numeric columns).
template <typename Char> qsizetype NumberPoint(const Char* t, qsizetype n, char16_t localePoint)
{
    qsizetype i = 0;
    qsizetype point = -1;
    bool digits = false;
    if (i < n && (t[i] == Char('-') || t[i] == Char('+')))
        ++i;
    for (; i < n; ++i) {
        const auto c = static_cast<char16_t>(t[i]);
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if ((c == u'.' || c == localePoint) && point < 0)
            point = i;
        else
            return -1;
    }
    return digits ? point : -1;
}

// A number's text with "." as its point, cut before a fraction of zeros: the new length.
template <typename Char>
qsizetype CutZeroFraction(Char* t, qsizetype n, char16_t localePoint, bool cut = true)
{
    const qsizetype point = NumberPoint(t, n, localePoint);
    if (point < 0)
        return n;
    t[point] = Char('.');
    if (!cut || point + 1 == n)
        return n;
    for (qsizetype i = point + 1; i < n; ++i)
        if (t[i] != Char('0'))
            return n;
    return point;
}

// An exact numeric's text with "." as its decimal point and a zero fraction cut; any other text
// as it is. The text is written into buffer when it fits (600 units), into spill otherwise.
QStringView ExactText(QStringView text, QChar localePoint, char16_t (&buffer)[600], QString& spill,
                      bool cut = true)
{
    char16_t* t = buffer;
    if (text.size() > static_cast<qsizetype>(std::size(buffer))) {
        spill = text.toString();
        t = reinterpret_cast<char16_t*>(spill.data());
    } else {
        std::copy(text.utf16(), text.utf16() + text.size(), buffer);
    }
    return QStringView(t, CutZeroFraction(t, text.size(), localePoint.unicode(), cut));
}

// A driver's narrow text of an exact numeric into out (room for n bytes) the same way; the
// length, or -1 for a text that is not plain ASCII.
qsizetype CutNarrowExact(const char* data, qsizetype n, QChar localePoint, char* out,
                         bool cut = true)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return -1;
        out[i] = data[i];
    }
    return CutZeroFraction(out, n, localePoint.unicode(), cut);
}

// A driver's narrow text (UTF-8) of an exact numeric column as the same.
QStringView NarrowExactText(const char* data, qsizetype bytes, QChar localePoint,
                            char16_t (&buffer)[600], QString& spill, bool cut)
{
    return ExactText(QString::fromUtf8(data, bytes), localePoint, buffer, spill, cut);
}

// The text of a fixed-size value (double, timestamp, integer) into text (48 characters); -1 for
// a BIT, whose text goes to bit, and for a C type without a text (bit stays null).
int FixedText(const odbc::ColumnInfo& c, const char* data, bool access, char* text, QString* bit)
{
    switch (c.cType) {
    case SQL_C_DOUBLE: {
        double d = 0;
        std::memcpy(&d, data, sizeof d);
        // A REAL is a float: its shortest text is the float's.
        return c.sqlType == SQL_REAL ? KQFormatFloatTo(text, static_cast<float>(d))
                                     : KQFormatDoubleTo(text, d);
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        const bool dateOnly = c.sqlType == SQL_TYPE_DATE || c.sqlType == SQL_DATE;
        return KQFormatTimestampTo(text, ts, dateOnly, access);
    }
    case SQL_C_UTINYINT:
        *bit = KQBitText(*reinterpret_cast<const unsigned char*>(data));
        return -1;
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        std::memcpy(&v, data, sizeof v);
        return static_cast<int>(std::to_chars(text, text + 48, v).ptr - text);
    }
    default:
        return -1;
    }
}

bool IsAscii(const char* data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

void AppendHex(std::string& out, const char* data, qsizetype bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    out.resize(at + 2 * static_cast<std::size_t>(bytes));
    char* d = out.data() + at;
    for (qsizetype i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        *d++ = digits[b >> 4];
        *d++ = digits[b & 0xF];
    }
}

} // namespace

// Hands a column's value of the current row to the writer: Null(), Bytes(data, n), Ascii(text,
// n) for texts made here, Text(view) for the driver's wide text, or Utf8(data, n) for its UTF-8
// text as read.
template <typename Writer> void KQRecordset::WriteValue(int index, Writer& w) const
{
    if (!m_cursor || m_eof || index < 0 || index >= m_cursor->columnCount()) {
        w.Null();
        return;
    }
    const odbc::ColumnInfo& c = m_cursor->column(index);
    const char* data = nullptr;
    qsizetype bytes = 0;
    char16_t buffer[600];
    QString spill;
    // A PostgreSQL numeric keeps the scale it was given (1.0 is not 1, nor 0.000 0): its text
    // is the value, written again as it is. The comparison reads both as the same number.
    const bool keepsScale = GetDbType() == KQ_DB_POSTGRESQL;
    switch (m_fileRows ? m_fileRows->view(index, &data, &bytes)
                       : m_cursor->view(index, &data, &bytes)) {
    case odbc::Cursor::CellView::Null:
        w.Null();
        return;
    case odbc::Cursor::CellView::Bytes:
        w.Bytes(data, bytes);
        return;
    case odbc::Cursor::CellView::Shown:
        w.Ascii(data, bytes);
        return;
    case odbc::Cursor::CellView::Fixed: {
        char text[48];
        QString bit;
        const int length = FixedText(c, data, GetDbType() == KQ_DB_ACCESS, text, &bit);
        if (length >= 0)
            w.Ascii(text, length);
        else if (!bit.isNull())
            w.Text(bit);
        else
            w.Null();
        return;
    }
    case odbc::Cursor::CellView::Narrow:
        if (KQGetValueClass(c.sqlType) == KQValueClass::Exact) {
            char text[128];
            const qsizetype n = bytes < static_cast<qsizetype>(sizeof text)
                                    ? CutNarrowExact(data, bytes, m_decimalPoint, text, !keepsScale)
                                    : -1;
            if (n >= 0)
                w.Ascii(text, n);
            else
                w.Text(NarrowExactText(data, bytes, m_decimalPoint, buffer, spill, !keepsScale));
        } else if (c.cType == 0 && KQGetValueClass(c.sqlType) == KQValueClass::DateTime &&
                   GetDbType() != KQ_DB_SQLITE) {
            w.Text(KQNormalizeTimeText(QString::fromUtf8(data, bytes))); // as a wide TIME
        } else {
            w.Utf8(data, bytes);
        }
        return;
    case odbc::Cursor::CellView::Wide:
        break;
    }
    const QStringView text(reinterpret_cast<const QChar*>(data), bytes / 2);
    switch (KQGetValueClass(c.sqlType)) {
    case KQValueClass::Exact:
        w.Text(ExactText(text, m_decimalPoint, buffer, spill, !keepsScale));
        break;
    case KQValueClass::DateTime: // TIME: the driver's text, whole (SQLite's as stored)
        if (GetDbType() == KQ_DB_SQLITE)
            w.Text(text);
        else
            w.Text(KQNormalizeTimeText(text.toString()));
        break;
    default:
        w.Text(text);
        break;
    }
}

void KQRecordset::ReadValue(int index, KQValue* out) const
{
    if (!out)
        return;
    struct ValueWriter
    {
        KQValue* v;
        void Null() { v->SetNull(); }
        void Bytes(const char* data, qsizetype n) { v->SetBinary(QByteArrayView(data, n)); }
        void Ascii(const char* text, qsizetype n) { v->SetLatin1Text(text, n); }
        void Text(QStringView text) { v->SetText(text); }
        void Utf8(const char* text, qsizetype n)
        {
            if (IsAscii(text, n))
                v->SetLatin1Text(text, n);
            else
                v->SetText(KQFromUtf8Bytes(text, n));
        }
    } writer{out};
    WriteValue(index, writer);
    out->SetStorageClass(StorageClass(index));
}

KQStorageClass KQRecordset::StorageClass(int index) const
{
    return m_fileRows && !m_eof ? m_fileRows->StorageClass(index) : KQStorageClass::None;
}

bool KQRecordset::ReadBytes(int index, QByteArray* out) const
{
    if (!out || !m_cursor || m_eof || index < 0 || index >= m_cursor->columnCount())
        return false;
    const char* data = nullptr;
    qsizetype bytes = 0;
    if (m_cursor->view(index, &data, &bytes) != odbc::Cursor::CellView::Bytes)
        return false;
    out->resize(bytes);
    if (bytes > 0)
        std::memcpy(out->data(), data, static_cast<std::size_t>(bytes));
    return true;
}

KQCellKind KQRecordset::AppendValueText(int index, std::string& out) const
{
    struct Utf8Writer
    {
        std::string& out;
        KQCellKind kind = KQCellKind::Text;
        void Null() { kind = KQCellKind::Null; }
        void Bytes(const char* data, qsizetype n)
        {
            AppendHex(out, data, n);
            kind = KQCellKind::Binary;
        }
        void Ascii(const char* text, qsizetype n) { out.append(text, static_cast<std::size_t>(n)); }
        void Text(QStringView text) { KQAppendUtf8(out, text); }
        void Utf8(const char* text, qsizetype n)
        {
            // Bytes that are no UTF-8 stay as they are: the cell's text carries them as
            // escapes (KQFromUtf8Bytes), the value's text too.
            out.append(text, static_cast<std::size_t>(n));
        }
    } writer{out};
    WriteValue(index, writer);
    return writer.kind;
}

namespace {

// The program has no transaction open and the connection does not commit by itself.
bool OpenTransactionNotOurs(KQConnection* connection)
{
    if (!connection || !connection->Database() || connection->m_inTransaction)
        return false;
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    if (!odbc::Succeeded(connection->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)))
        return false;
    return autocommit == SQL_AUTOCOMMIT_OFF;
}

} // namespace

int KQOpenRecordset(KQRecordset* recordset, const QString& sql, int dbType, QObject* owner,
                    QString* error)
{
    if (!recordset || sql.isEmpty())
        return 0;
    QString text;
    bool opened = false;
    try {
        recordset->Open(sql);
        opened = true;
    } catch (const odbc::DbError& e) {
        text = QStringLiteral("%1. Last command:'%2'")
                   .arg(KQFormatOdbcErrorText(e.sqlState(), e.message()), sql);
    } catch (...) {
        text = QStringLiteral("Database ERROR. Last command:'%1'").arg(sql);
    }
    KQConnection* connection = recordset->GetConnection();
    if (!opened) {
        KQTrace("~~~~~~%s\n", text.toUtf8().constData());
        if (error) {
            *error = text;
        } else {
            if (OpenTransactionNotOurs(connection))
                connection->Database()->endTran(SQL_ROLLBACK);
            KQMessageBox(owner, QStringLiteral("Database operation ERROR"), text,
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        }
    }
    // A SQLite connection without autocommit keeps its read lock until the transaction ends.
    if (dbType == KQ_DB_SQLITE && OpenTransactionNotOurs(connection))
        connection->Database()->endTran(SQL_COMMIT);
    return opened ? 1 : 0;
}

KQValue KQGetFiedValue(const KQRecordset* recordset, int index)
{
    return recordset ? recordset->GetValue(index) : KQValue::Null();
}

KQValue KQGetColumnValueW(const KQRecordset* recordset, int index)
{
    return KQGetFiedValue(recordset, index);
}

QByteArray KQReadColumnTextA(const KQRecordset* recordset, int index)
{
    if (!recordset)
        return {};
    return KQGetFiedValue(recordset, index).displayText().toUtf8();
}

QByteArray KQGetColumnValueA(const KQRecordset* recordset, int index)
{
    return KQReadColumnTextA(recordset, index);
}

int KQReadRowValues(const KQRecordset* recordset, std::vector<KQValue>* values, int valueCount,
                    int identifierCount, std::vector<KQValue>* identifiers)
{
    if (!recordset || !values || recordset->IsEOF())
        return 0;
    int first = 0;
    if (identifierCount > 0 && identifiers) {
        for (int i = 0; i < identifierCount; ++i)
            identifiers->push_back(recordset->GetValue(i));
        first = identifierCount;
    }
    // Assigned in place: the list keeps its items from row to row.
    values->resize(static_cast<size_t>(std::max(valueCount, 0)));
    for (int i = 0; i < valueCount; ++i)
        recordset->ReadValue(first + i, &(*values)[static_cast<size_t>(i)]);
    return 1;
}

int KQGetLongData(const KQRecordset* recordset, int index, KQFldDataBinaryInfo* out, int sqlType)
{
    if (!recordset || !out || recordset->IsEOF() || index < 0 ||
        index >= recordset->GetODBCFieldCount())
        return 0;
    const KQValue value = recordset->GetValue(index);
    out->Clear();
    if (value.isNull())
        return 0;
    const bool wide = sqlType >= SQL_WLONGVARCHAR && sqlType <= SQL_WCHAR;
    QByteArray data;
    int cType;
    if (value.isBinary()) {
        data = value.bytes();
        cType = SQL_C_BINARY;
    } else if (wide) {
        data = QByteArray(reinterpret_cast<const char*>(value.text().utf16()),
                          value.text().size() * 2);
        cType = SQL_C_WCHAR;
    } else {
        data = value.text().toUtf8();
        cType = SQL_C_CHAR;
    }
    if (data.isEmpty()) {
        out->SetEmpty(sqlType, cType);
        return 1;
    }
    return out->Set(data, sqlType, cType);
}

int KQGetRecordsetFieldNamesW(const KQRecordset* recordset, const QStringList* identifierNames,
                              KQWStringList* names, KQWStringList* identifierNames2)
{
    if (!recordset || !names)
        return 0;
    const int skip = identifierNames ? static_cast<int>(identifierNames->size()) : 0;
    const int count = recordset->GetODBCFieldCount();
    if (count <= skip)
        return 0;
    KQFieldInfo info;
    for (int i = skip; i < count; ++i) {
        recordset->GetODBCFieldInfo(i, info);
        names->Add(info.m_strName);
    }
    if (identifierNames2 && identifierNames)
        for (const QString& n : *identifierNames)
            identifierNames2->Add(n);
    return count - skip;
}
