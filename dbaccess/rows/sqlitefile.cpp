#include "dbaccess/rows/sqlitefile.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/connectionkind.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cstring>

namespace {

KQNativeSwitch g_enabled("KQ_SQLITE_READ");

// The first column of every row of a query on the ODBC connection, as texts.
bool OdbcRows(KQConnection* c, const QString& sql, int columns, std::vector<QStringList>* rows)
{
    try {
        // A few short rows: sets of one row, not the default sets of a thousand bound rows (a
        // megabyte and more for a few texts).
        odbc::CursorOptions options;
        options.rowArraySize = 1;
        odbc::Cursor cursor(*c->Database(), sql, options);
        while (cursor.next()) {
            QStringList row;
            for (int i = 0; i < columns && i < cursor.columnCount(); ++i)
                row << cursor.text(i).value_or(QString());
            rows->push_back(row);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The busy timeout of the data source (the driver's Timeout=, milliseconds), 10 s without one.
int BusyTimeout(const KQConnection* c)
{
    static const QRegularExpression timeout(QStringLiteral("(?:^|;)\\s*Timeout\\s*=\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = timeout.match(c->m_connectString);
    bool ok = false;
    const int ms = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok && ms > 0 ? ms : 10000;
}

odbc::DbError FileError(sqlite3* db, int rc, const QString& sql)
{
    if (rc == SQLITE_INTERRUPT)
        return odbc::DbError(
            SQL_ERROR, {{QStringLiteral("HY008"), rc, QStringLiteral("Operation canceled")}}, sql);
    return odbc::DbError(SQL_ERROR,
                         {{QStringLiteral("HY000"), rc,
                           QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))}},
                         sql);
}

} // namespace

bool KQSqliteConnectionFile(KQConnection* c, QString* file, int* busyTimeout, QString* whyNot)
{
    auto refuse = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    // The file as the driver opened it (its own reading of the data source's Database=).
    std::vector<QStringList> databases;
    if (!OdbcRows(c, QStringLiteral("PRAGMA database_list"), 3, &databases))
        return refuse(QStringLiteral("the connection's databases cannot be listed"));
    file->clear();
    for (const QStringList& d : databases) {
        if (d.size() < 3)
            continue;
        if (d[1] == QLatin1String("main"))
            *file = d[2];
        else if (d[1] != QLatin1String("temp"))
            return refuse(QStringLiteral("the connection has the database '%1' attached").arg(d[1]));
    }
    std::vector<QStringList> temporary;
    if (!OdbcRows(c, QStringLiteral("SELECT count(*) FROM sqlite_temp_master"), 1, &temporary) ||
        temporary.empty() || temporary[0].value(0) != QLatin1String("0"))
        return refuse(QStringLiteral("the connection has temporary objects"));
    if (file->isEmpty())
        return refuse(QStringLiteral("the database is in memory or temporary"));
    *busyTimeout = BusyTimeout(c);
    return true;
}

bool KQSqliteFile::SetEnabled(bool enabled)
{
    return g_enabled.Set(enabled);
}

bool KQSqliteFile::Enabled()
{
    return g_enabled.Enabled();
}

std::unique_ptr<KQSqliteFile> KQSqliteFile::Open(KQConnection* c, QString* whyNot)
{
    auto refuse = [whyNot](const QString& why) {
        if (whyNot)
            *whyNot = why;
        return std::unique_ptr<KQSqliteFile>();
    };
    if (!g_enabled.Enabled())
        return refuse(QStringLiteral("switched off"));
    if (!c || c->m_dbType != KQ_DB_SQLITE || !c->Database() || !c->Database()->isConnected())
        return refuse(QStringLiteral("not an open SQLite connection"));
    // Changes the connection has not committed are seen by its own reads only.
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    if (c->m_inTransaction ||
        (odbc::Succeeded(c->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
         autocommit == SQL_AUTOCOMMIT_OFF))
        return refuse(QStringLiteral("the connection has a transaction open"));
    QString file;
    int busyTimeout = 0;
    if (!KQSqliteConnectionFile(c, &file, &busyTimeout, whyNot))
        return nullptr;

    std::unique_ptr<KQSqliteFile> f(new KQSqliteFile);
    f->m_fileName = file;
    // One thread at a time uses the connection (the count, then the side's reader): it is
    // opened without a mutex of its own, which a serialized library would otherwise take and
    // give back for every cell read (sqlite3_interrupt from another thread needs none).
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &f->m_db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return refuse(QStringLiteral("the file '%1' cannot be opened read-only: %2")
                          .arg(file, QString::fromUtf8(f->m_db ? sqlite3_errmsg(f->m_db)
                                                                : sqlite3_errstr(rc))));
    sqlite3_busy_timeout(f->m_db, busyTimeout);
    // A read in key order keeps the inner pages of the table and its index; 2 MB a connection
    // (SQLite's default) would hold leaf pages read once.
    sqlite3_exec(f->m_db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    // The read transaction starts with its first read: the schema's, which also finds a file
    // that is no plain SQLite database (an encrypted one).
    char* message = nullptr;
    rc = sqlite3_exec(f->m_db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                      &message);
    if (rc != SQLITE_OK) {
        const QString why = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return refuse(QStringLiteral("the file '%1' cannot be read: %2").arg(file, why));
    }
    return f;
}

KQSqliteFile::~KQSqliteFile()
{
    if (!m_db)
        return;
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

std::int64_t KQSqliteFile::Count(const QString& sql, QString* error,
                                 const std::function<bool()>& stopRequested, bool* stopped)
{
    if (stopRequested)
        sqlite3_progress_handler(
            m_db, 4000,
            [](void* ask) { return (*static_cast<const std::function<bool()>*>(ask))() ? 1 : 0; },
            const_cast<std::function<bool()>*>(&stopRequested));
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &st,
                                nullptr);
    std::int64_t count = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER)
            count = sqlite3_column_int64(st, 0);
    }
    if (rc == SQLITE_INTERRUPT && stopped)
        *stopped = true;
    else if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(st);
    if (stopRequested)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    return count;
}

void KQSqliteFile::Interrupt()
{
    sqlite3_interrupt(m_db);
}

std::unique_ptr<KQNativeRows> KQSqliteFile::Rows(const QString& sql,
                                                 std::vector<odbc::ColumnInfo> columns)
{
    return std::make_unique<KQSqliteFileCursor>(*this, sql, std::move(columns));
}

bool KQSqliteFile::Exec(const QString& sql, QString* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

KQSqliteFileCursor::KQSqliteFileCursor(KQSqliteFile& file, const QString& sql,
                                       std::vector<odbc::ColumnInfo> columns)
    : m_file(file), m_sql(sql), m_columns(std::move(columns)), m_cells(m_columns.size())
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(file.Handle(), text.constData(),
                                      static_cast<int>(text.size()), &m_statement, nullptr);
    if (rc != SQLITE_OK)
        throw FileError(file.Handle(), rc, sql);
    if (sqlite3_column_count(m_statement) != columnCount())
        throw odbc::DbError(SQL_ERROR,
                            {{QStringLiteral("HY000"), 0,
                              QStringLiteral("The query reads %1 columns, not the %2 described.")
                                  .arg(sqlite3_column_count(m_statement))
                                  .arg(columnCount())}},
                            sql);
}

KQSqliteFileCursor::~KQSqliteFileCursor()
{
    sqlite3_finalize(m_statement);
}

bool KQSqliteFileCursor::next()
{
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    m_row = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return m_row;
    throw FileError(m_file.Handle(), rc, m_sql);
}

KQStorageClass KQSqliteFileCursor::StorageClass(int index) const
{
    if (!m_row || index < 0 || index >= columnCount())
        return KQStorageClass::None;
    if (m_blobAffinity.empty())
        m_blobAffinity.assign(m_columns.size(), -1);
    signed char& blob = m_blobAffinity[static_cast<std::size_t>(index)];
    if (blob < 0) {
        // SQLite's rules of affinity, in their order: a type naming INT, then CHAR, CLOB or
        // TEXT, holds numbers or texts; one naming BLOB, or none, keeps what it is given. A
        // column declared without a type has no declared type, as an expression has, but it has
        // an origin; an expression's values are what the expression made them.
        const char* declared = sqlite3_column_decltype(m_statement, index);
        if (!declared && sqlite3_column_origin_name(m_statement, index))
            declared = "";
        const QByteArray type = declared ? QByteArray(declared).toUpper() : QByteArray();
        blob = declared && !type.contains("INT") && !type.contains("CHAR") &&
                       !type.contains("CLOB") && !type.contains("TEXT") &&
                       (type.contains("BLOB") || type.trimmed().isEmpty())
                   ? 1
                   : 0;
    }
    if (!blob)
        return KQStorageClass::None;
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return KQStorageClass::Integer;
    case SQLITE_FLOAT:
        return KQStorageClass::Real;
    case SQLITE_TEXT:
        return m_columns[static_cast<std::size_t>(index)].binary ? KQStorageClass::Text
                                                                 : KQStorageClass::None;
    default:
        return KQStorageClass::None;
    }
}

odbc::Cursor::CellView KQSqliteFileCursor::view(int index, const char** data,
                                                qsizetype* bytes) const
{
    using View = odbc::Cursor::CellView;
    *data = nullptr;
    *bytes = 0;
    if (!m_row || index < 0 || index >= columnCount())
        return View::Null;
    const odbc::ColumnInfo& c = m_columns[static_cast<std::size_t>(index)];
    Cell& cell = m_cells[static_cast<std::size_t>(index)];
    const char* text = nullptr;
    qsizetype length = 0;
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_NULL:
        return View::Null;
    case SQLITE_BLOB:
        // A blob is bytes whatever the column's declared type.
        *data = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        *bytes = sqlite3_column_bytes(m_statement, index);
        if (!*data)
            *data = "";
        return View::Bytes;
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(m_statement, index);
        if (c.cType == SQL_C_SBIGINT && !c.binary) {
            std::memcpy(cell.fixed, &v, sizeof v);
            *data = cell.fixed;
            return View::Fixed;
        }
        text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        length = sqlite3_column_bytes(m_statement, index);
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(m_statement, index);
        if (c.cType == SQL_C_DOUBLE && !c.binary) {
            std::memcpy(cell.fixed, &d, sizeof d);
            *data = cell.fixed;
            return View::Fixed;
        }
        // SQLite's own text (15 digits, "1.0" for a whole number) where it reads back as the
        // same double, the shortest exact text otherwise.
        text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        length = sqlite3_column_bytes(m_statement, index);
        double back = 0;
        if (!text || std::from_chars(text, text + length, back).ec != std::errc() || back != d) {
            length = KQFormatDoubleTo(cell.text, d);
            text = cell.text;
        }
        break;
    }
    default: // SQLITE_TEXT
        text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        length = sqlite3_column_bytes(m_statement, index);
        break;
    }
    if (!text)
        text = "";
    *data = text;
    *bytes = length;
    if (c.binary)
        return View::Bytes;
    if (c.cType != 0 && odbc::ParseCanonicalText(c.cType, c.sqlType, text, length, cell.fixed)) {
        *data = cell.fixed;
        *bytes = 0;
        return View::Fixed;
    }
    return View::Narrow;
}
