/*
 * Opens a SQLite file, runs SQL text on it and hands rows back as lists of nullable strings. Exec
 * prepares the statements of a text one after another, and RunOne binds and steps each of them.
 * The catalog queries, BeginImmediate and Commit go through Exec, while Rollback and Close send
 * their ROLLBACK straight to SQLite. A failure comes back as false, its code and text staying in
 * the object until the next Exec on the open connection. KQSqliteStartup has to run before the
 * first open, because SQLite takes such settings only until it is initialised.
 */
#include "core/sqlite/sqlitedb.h"

#include "core/appcontext.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>

namespace {

// Atomic because connections may be opened on several threads. The constructor reads it once, so a
// later change leaves open connections as they are.
std::atomic<int> g_busyTimeout{KQSqliteDb::kDefaultBusyTimeout};

const char kLockedText[] = "The database file or table is locked";

bool isLockCode(int code)
{
    // Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// SQLite hands back "" for an empty text and null for NULL; keep the two apart.
QString columnText(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // Asked for after the text, since sqlite3_column_text may convert the value first: an integer
    // 42 becomes "42", 2 bytes.
    const int bytes = sqlite3_column_bytes(stmt, column);
    if (!text || bytes == 0)
        return KQSqlText(QString());
    return QString::fromUtf8(text, bytes);
}

// Lets Exec stop after the last statement: "COMMIT; " leaves " " as its tail. A trailing comment
// does not count as blank; it goes to the prepare call, which yields no statement for it.
bool isBlank(const char* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';')
            return false;
    }
    return true;
}

} // namespace

void KQSqliteStartup()
{
    static std::atomic<bool> done{false};
    if (done.exchange(true))
        return;
    // Both fail harmlessly (SQLITE_MISUSE) once the library is initialised.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // No mutex per connection: every sqlite3_column_* call of the ODBC driver took one. A
    // connection is never used by two threads at once: the settings databases open one
    // connection per store object and call, and an ODBC connection's statements are called by
    // one thread at a time (a comparison's fetch thread alone while it fetches; SQLCancel from
    // another thread only on drivers that survive it, never on the SQLite driver).
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
}

QString KQSqlText(const QString& text)
{
    // A QString built from "" is empty but not null, so RunOne binds it as empty text and not as
    // NULL.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

KQSqliteDb::KQSqliteDb(const QString& path, bool create)
    : m_path(path)
{
    // Tested first because SQLite, opening without the create flag, would report a missing file as
    // an error like any other.
    if (!create && !QFileInfo::exists(path))
        return;   // closed, no error: the caller decides what a missing file means
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray file = path.toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_errorCode = 1;
        m_errorText = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // SQLite usually hands out a handle even when the open fails, and it must be closed; a
        // null handle is ignored here.
        sqlite3_close_v2(db);
        KQTrace("Settings database: cannot open %s: %s\n", file.constData(),
                m_errorText.toUtf8().constData());
        return;
    }
    // Nothing may lean on double-quoted text being taken as a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, g_busyTimeout.load());
    m_db = db;
}

KQSqliteDb::~KQSqliteDb()
{
    Close();
}

void KQSqliteDb::Close()
{
    if (!m_db)
        return;
    // Autocommit is off exactly while a transaction is open, so unfinished writes are dropped
    // before the handle goes.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void KQSqliteDb::ClearError()
{
    m_errorCode = 0;
    m_errorText.clear();
}

void KQSqliteDb::SetError(int code, const QString& sql)
{
    m_errorCode = code;
    if (isLockCode(code))
        m_errorText = QString::fromLatin1(kLockedText);
    else
        m_errorText = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code));
    KQTrace("Settings database %s: error %d (%s) in: %s\n", m_path.toUtf8().constData(), code,
            m_errorText.toUtf8().constData(), sql.toUtf8().constData());
}

bool KQSqliteDb::RunOne(sqlite3_stmt* stmt, const KQSqlParams& params, QList<KQSqlRow>* rows)
{
    const int wanted = sqlite3_bind_parameter_count(stmt);
    if (wanted != params.size())
        return false;   // reported by the caller as SQLITE_RANGE
    for (int i = 0; i < wanted; ++i) {
        const QVariant& v = params.at(i);
        int rc;
        const int type = v.metaType().id();
        // Without this test a null QString would reach the text branch and be stored as "".
        if (!v.isValid() || (type == QMetaType::QString && v.toString().isNull())) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
                   || type == QMetaType::Long || type == QMetaType::Short
                   || type == QMetaType::Bool) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        } else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the QByteArray
            // is gone before the statement is stepped.
            rc = sqlite3_bind_text(stmt, i + 1, text.constData(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            return false;
    }
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return false;
        if (rows) {
            const int columns = sqlite3_column_count(stmt);
            KQSqlRow row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.append(columnText(stmt, c));
            rows->append(std::move(row));
        }
    }
}

bool KQSqliteDb::Exec(const QString& sql, const KQSqlParams& params, QList<KQSqlRow>* rows)
{
    if (rows)
        rows->clear();
    // The error is left untouched here, so the reason the open failed can still be read after a
    // call on a closed object.
    if (!m_db)
        return false;
    ClearError();
    const QByteArray text = sql.toUtf8();
    const char* next = text.constData();
    // next and tail point into the byte array, which must outlive the loop. With "A; B" the first
    // pass runs "A;" and the second starts at " B". Statements that ran before a failing one stay
    // in effect unless a surrounding transaction is rolled back, and rows gathers the results of
    // them all.
    while (next && *next && !isBlank(next)) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(m_db, next, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            SetError(sqlite3_extended_errcode(m_db), sql);
            sqlite3_finalize(stmt);
            return false;
        }
        if (!stmt) {   // only a comment or blanks
            next = tail;
            continue;
        }
        if (sqlite3_bind_parameter_count(stmt) != params.size()) {
            sqlite3_finalize(stmt);
            m_errorCode = SQLITE_RANGE;
            m_errorText = QStringLiteral("Wrong number of parameters for the statement");
            KQTrace("Settings database %s: %s: %s\n", m_path.toUtf8().constData(),
                    m_errorText.toUtf8().constData(), text.constData());
            return false;
        }
        const bool ok = RunOne(stmt, params, rows);
        rc = ok ? SQLITE_OK : sqlite3_extended_errcode(m_db);
        sqlite3_finalize(stmt);
        if (!ok) {
            // A failure for which SQLite holds no code is stored as SQLITE_ERROR, because 0 would
            // read as no error.
            SetError(rc == SQLITE_OK ? SQLITE_ERROR : rc, sql);
            return false;
        }
        next = tail;
    }
    return true;
}

bool KQSqliteDb::BeginImmediate()
{
    return Exec(QStringLiteral("BEGIN IMMEDIATE"));
}

// When this fails because the file is locked, the transaction stays open, and the caller can try
// again or call Rollback.
bool KQSqliteDb::Commit()
{
    return Exec(QStringLiteral("COMMIT"));
}

void KQSqliteDb::Rollback()
{
    // SQLite ends the transaction itself on some errors, such as a full disk; a ROLLBACK would
    // then fail with an error of its own.
    if (!m_db || sqlite3_get_autocommit(m_db))
        return;
    const QString text = m_errorText;
    const int code = m_errorCode;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_errorText = text;
    m_errorCode = code;
}

bool KQSqliteDb::InTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

QStringList KQSqliteDb::GetTableNames()
{
    QStringList names;
    QList<KQSqlRow> rows;
    // SQLite's internal tables, such as sqlite_sequence, are listed too once they exist; views and
    // indexes are not.
    if (!Exec(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'table'"), {}, &rows))
        return names;
    for (const KQSqlRow& row : rows)
        names.append(row.value(0));
    return names;
}

int KQSqliteDb::GetTableCount()
{
    return static_cast<int>(GetTableNames().size());
}

int KQSqliteDb::HasTable(const QString& table)
{
    if (!m_db)
        return -1;
    QList<KQSqlRow> rows;
    // This comparison is case-sensitive although SQLite's table names are not: for a table created
    // as "Items", asking for "items" gives 0.
    if (!Exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
              {table}, &rows))
        return -1;
    return rows.isEmpty() ? 0 : 1;
}

void KQSqliteDb::SetDefaultBusyTimeout(int milliseconds)
{
    // With 0 SQLite does not wait at all, and a locked file fails the statement at once.
    g_busyTimeout.store(milliseconds < 0 ? 0 : milliseconds);
}

int KQSqliteDb::GetDefaultBusyTimeout()
{
    return g_busyTimeout.load();
}
