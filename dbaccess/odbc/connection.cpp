#include "dbaccess/odbc/connection.h"

#include "dbaccess/odbc/env.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/odbc/wide.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace odbc {

namespace {

// The connection whose SQLDriverConnectW runs on this thread (while it runs).
thread_local Connection* t_connecting = nullptr;

// Virtual machine steps between two looks of the SQLite progress handler at a stop.
constexpr int kSqliteProgressSteps = 1000;
// A wait for another connection's lock looks again (and at a stop) this often.
constexpr int kSqliteBusySleepMs = 10;
// The SQLite driver's wait for a lock without a Timeout in its data source.
constexpr int kSqliteDriverTimeoutMs = 100000;

// The SQLite driver (sqliteodbc 0.99xx) also retries a statement that found the database
// locked itself, in a loop of its own around the statement (SQLite returns the lock at once
// where waiting could deadlock, as when a read wants to write), and ends that loop only at its
// connection's Timeout or at a flag its SQLCancel sets. That SQLCancel also frees the running
// statement's result, so the flag is set here instead: in the driver's connection record, whose
// layout is taken as known only where all of its fields read as expected (its tag, the database
// handle this process caught, the Timeout of its connection string).
constexpr std::uint32_t kSqliteDriverTag = 0x53544144;
constexpr std::size_t kSqliteDriverDbOffset = 0x18;
constexpr std::size_t kSqliteDriverTimeoutOffset = 0x38;
constexpr std::size_t kSqliteDriverWaitFlagOffset = 0x48;

// The SQLite driver's own connection record, or null where it does not read as described.
void* SqliteDriverDbc(SQLHDBC dbc, void* db, int timeoutMs)
{
    SQLPOINTER driverDbc = nullptr;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(dbc, SQL_DRIVER_HDBC, &driverDbc, sizeof driverDbc, nullptr)) ||
        !driverDbc)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(driverDbc);
    std::uint32_t tag = 0;
    void* handle = nullptr;
    int timeout = 0;
    std::memcpy(&tag, bytes, sizeof tag);
    std::memcpy(&handle, bytes + kSqliteDriverDbOffset, sizeof handle);
    std::memcpy(&timeout, bytes + kSqliteDriverTimeoutOffset, sizeof timeout);
    return tag == kSqliteDriverTag && handle == db && timeout == timeoutMs ? driverDbc : nullptr;
}

// Sets or clears the driver's flag that ends its wait for a lock (read by the call's thread).
void SetSqliteDriverWaitFlag(void* driverDbc, int value)
{
    auto* flag = reinterpret_cast<int*>(static_cast<unsigned char*>(driverDbc) +
                                        kSqliteDriverWaitFlagOffset);
    __atomic_store_n(flag, value, __ATOMIC_RELEASE);
}

// The Timeout= (milliseconds) of the SQLite driver's completed connection string; the driver's
// own default without one.
int SqliteTimeout(const QString& completed)
{
    for (const QString& part : completed.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0 || part.left(eq).trimmed().compare(QLatin1String("Timeout"),
                                                      Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int ms = part.mid(eq + 1).trimmed().toInt(&ok);
        if (ok && ms >= 0)
            return ms;
    }
    return kSqliteDriverTimeoutMs;
}
// How often, and how many times, a cancel request or KILL QUERY is sent while the same call
// goes on.
constexpr auto kInterruptRetry = std::chrono::milliseconds(250);
constexpr int kInterruptAttempts = 8;

// Whether the loaded driver library that the driver manager names (SQL_DRIVER_NAME, a file
// name such as "sqlite3odbc.so" for "libsqlite3odbc-0.9998.so") exports SQLExecDirectW.
bool DriverHasWideFunctions(const QString& driverName)
{
    QString stem = QFileInfo(driverName).fileName();
    if (stem.endsWith(QLatin1String(".so")))
        stem.chop(3);
    if (stem.startsWith(QLatin1String("lib")))
        stem.remove(0, 3);
    if (stem.isEmpty())
        return true;
    struct Search
    {
        QString stem;
        QByteArray path;
    } search{stem, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            QString base = QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).fileName();
            if (base.startsWith(QLatin1String("lib")))
                base.remove(0, 3);
            if (base.startsWith(s->stem)) {
                s->path = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &search);
    if (search.path.isEmpty())
        return true;
    void* lib = dlopen(search.path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return true;
    const bool wide = dlsym(lib, "SQLExecDirectW") != nullptr;
    dlclose(lib);
    return wide;
}

// The driver library's file name without "lib" in front: "sqlite3odbc.so", "maodbc.so".
QString DriverStem(const QString& driverName)
{
    QString stem = QFileInfo(driverName).fileName();
    if (stem.startsWith(QLatin1String("lib")))
        stem.remove(0, 3);
    return stem;
}

// The character set the session sends result texts in (MariaDB, MySQL): what a text fetched as
// SQL_C_CHAR holds. Empty when it cannot be read.
QString ResultCharacterSet(const Connection& connection)
{
    Statement st(connection);
    if (!st.ok() || !Succeeded(st.execDirect(QStringLiteral("SELECT @@character_set_results"))) ||
        !Succeeded(st.fetch()))
        return {};
    std::optional<QString> value;
    st.getText(1, &value);
    return value.value_or(QString());
}

// The character set names a MariaDB session reports, alike for both spellings of the
// three-byte set ("utf8" is "utf8mb3" since MariaDB 10.6).
QString NormalCharacterSet(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("utf8") ? QStringLiteral("utf8mb3") : n;
}

// Whether texts in this MariaDB character set are valid UTF-8 as they are.
bool IsUtf8CharacterSet(const QString& name)
{
    const QString n = NormalCharacterSet(name);
    return n == QLatin1String("utf8mb4") || n == QLatin1String("utf8mb3");
}

// The session's character_set_results and character_set_client (NULL reads as empty); false when
// they cannot be read.
bool SessionCharacterSets(const Connection& connection, QString* results, QString* client)
{
    Statement st(connection);
    if (!st.ok() ||
        !Succeeded(st.execDirect(
            QStringLiteral("SELECT @@character_set_results, @@character_set_client"))) ||
        !Succeeded(st.fetch()))
        return false;
    std::optional<QString> r, c;
    if (!Succeeded(st.getText(1, &r)) || !Succeeded(st.getText(2, &c)))
        return false;
    *results = r.value_or(QString());
    *client = c.value_or(QString());
    return true;
}

// The session's CONNECTION_ID() (MariaDB, MySQL); -1 when it cannot be read.
long long SessionId(const Connection& connection)
{
    Statement st(connection);
    if (!st.ok() || !Succeeded(st.execDirect(QStringLiteral("SELECT CONNECTION_ID()"))) ||
        !Succeeded(st.fetch()))
        return -1;
    std::optional<QString> value;
    st.getText(1, &value);
    bool ok = false;
    const long long id = value.value_or(QString()).toLongLong(&ok);
    return ok ? id : -1;
}

// Whether a MariaDB Connector/ODBC connect string asks for streaming forward-only results:
// OPTION with bit 1048576, or NO_CACHE / STREAMRS set.
bool AsksStreaming(const QString& connectString)
{
    for (const QString& part : connectString.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toUpper();
        const QString value = part.mid(eq + 1).trimmed();
        if (key == QLatin1String("OPTION")) {
            bool ok = false;
            const qulonglong bits = value.toULongLong(&ok);
            if (ok && (bits & 1048576u))
                return true;
        } else if ((key == QLatin1String("NO_CACHE") || key == QLatin1String("STREAMRS")) &&
                   value != QLatin1String("0") && !value.isEmpty()) {
            return true;
        }
    }
    return false;
}

// A driver version "03.01.0017" as 30117 (major, minor, release); 0 when unreadable.
int DriverVersionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return 0;
    return parts[0].toInt() * 10000 + parts[1].toInt() * 100 + std::min(parts[2].toInt(), 99);
}

// KILL QUERY for the session on a connection to the same server.
bool KillQuery(Connection& killer, long long sessionId, QString* error)
{
    Statement st(killer);
    const SQLRETURN rc =
        st.ok() ? st.execDirect(QStringLiteral("KILL QUERY %1").arg(sessionId)) : st.allocResult();
    if (Succeeded(rc))
        return true;
    if (error)
        *error = st.error(rc).message();
    return false;
}

} // namespace

// The SQLite driver opens its database inside SQLDriverConnect, on the connecting thread, with
// the libsqlite3 this process has loaded: an automatic extension sees every database handle
// opened in the process, and takes the one opened while a connection of ours connects on its
// thread. A driver built with a SQLite of its own opens no handle here: its calls then have no
// route and end as they would.
struct SqliteCapture
{
    static int Take(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        Connection* connection = t_connecting;
        if (connection && !connection->sqliteDb_) {
            connection->sqliteDb_ = db;
            sqlite3_progress_handler(db, kSqliteProgressSteps, &Connection::SqliteProgress,
                                     connection);
        }
        return SQLITE_OK;
    }
    static void Register()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(&SqliteCapture::Take));
        });
    }
};

int Connection::SqliteProgress(void* connection)
{
    // On the thread of the call: the statement it names cannot go meanwhile.
    const auto* self = static_cast<const Connection*>(connection);
    const Statement* running = self->callOf_.load(std::memory_order_acquire);
    if (!running || !running->interrupted())
        return 0;
    // Inside a transaction SQLite answers an interrupted INSERT, UPDATE or DELETE by rolling the
    // whole transaction back, under the driver, which then takes the session for still inside
    // it (its rollback fails, and later "transactions" commit statement by statement): a
    // statement that writes runs to its end there.
    auto* db = static_cast<sqlite3*>(self->sqliteDb_);
    if (!sqlite3_get_autocommit(db))
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            if (sqlite3_stmt_busy(s) && !sqlite3_stmt_readonly(s))
                return 0;
    return 1;
}

int Connection::SqliteBusy(void* connection, int count)
{
    // On the thread of the call that waits, as SqliteProgress.
    auto* self = static_cast<Connection*>(connection);
    const Statement* running = self->callOf_.load(std::memory_order_acquire);
    if (running && running->interrupted())
        return 0;
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        self->busySince_ = now;
    if (now - self->busySince_ >= std::chrono::milliseconds(self->sqliteBusyMs_))
        return 0;
    sqlite3_sleep(kSqliteBusySleepMs);
    return 1;
}

bool Connection::sqliteInTransaction() const
{
    return sqliteDb_ && !sqlite3_get_autocommit(static_cast<sqlite3*>(sqliteDb_));
}

Connection::Connection() = default;

Connection::~Connection()
{
    disconnect();
}

QString Connection::connect(const QString& connectionString)
{
    disconnect();
    Env& env = Env::Instance();
    if (!env.valid())
        throw DbError(SQL_ERROR, {{QStringLiteral("HY001"), 0,
                                   QStringLiteral("The ODBC environment could not be made")}});
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env.handle(), &dbc_);
    if (!Succeeded(rc)) {
        DbError e = DbError::FromHandle(SQL_HANDLE_ENV, env.handle(), rc);
        dbc_ = SQL_NULL_HDBC;
        throw e;
    }
    if (loginTimeout_ > 0)
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout_)), 0);
    std::vector<SQLWCHAR> out(1024);
    SQLSMALLINT outLen = 0;
    QString in = connectionString;
    SqliteCapture::Register();
    t_connecting = this;
    rc = SQLDriverConnectW(dbc_, nullptr, Wide(in), static_cast<SQLSMALLINT>(in.size()), out.data(),
                           static_cast<SQLSMALLINT>(out.size()), &outLen, SQL_DRIVER_NOPROMPT);
    t_connecting = nullptr;
    if (!Succeeded(rc)) {
        if (sqliteDb_) {
            sqlite3_progress_handler(static_cast<sqlite3*>(sqliteDb_), 0, nullptr, nullptr);
            sqliteDb_ = nullptr;
        }
        DbError e = DbError::FromHandle(SQL_HANDLE_DBC, dbc_, rc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
        throw e;
    }
    connected_ = true;
    QString driverName;
    getInfoText(SQL_DRIVER_NAME, &driverName);
    driverName_ = driverName;
    sqlTextAsUtf8_ = !DriverHasWideFunctions(driverName);
    // MariaDB Connector/ODBC 3.1 reports SQL_GD_BLOCK, but after SQLSetPos(SQL_POSITION) its
    // SQLGetData still answers for the first row of the block and the next block loses rows.
    noBlockGetData_ = driverName.startsWith(QLatin1String("libmaodbc")) ||
                      driverName.startsWith(QLatin1String("maodbc"));
    // psqlODBC (psqlodbcw.so, psqlodbca.so) sends the server a cancel request and lets the
    // running call end with an error. Every other driver is taken not to survive a cancel during
    // a call.
    const QString stem = DriverStem(driverName);
    mariaDbDriver_ = stem.startsWith(QLatin1String("maodbc"));
    cancelsDuringCall_ = stem.startsWith(QLatin1String("psqlodbc"));
    // The SQLite driver hands out texts as stored (UTF-8) through SQL_C_CHAR; MariaDB
    // Connector/ODBC hands them out in the session's character set, and converts each to UTF-16
    // with an iconv converter of its own for SQL_C_WCHAR.
    textIsUtf8_ =
        stem.startsWith(QLatin1String("sqlite3odbc")) ||
        (stem.startsWith(QLatin1String("maodbc")) &&
         ResultCharacterSet(*this).compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) == 0);
    connectString_ = connectionString;
    if (stem.startsWith(QLatin1String("maodbc"))) {
        // Streaming forward-only results came with MariaDB Connector/ODBC 3.1.17; earlier
        // versions take the option bit and keep every result whole.
        QString version;
        getInfoText(SQL_DRIVER_VER, &version);
        streams_ = DriverVersionNumber(version) >= 30117 && AsksStreaming(connectionString);
        sessionId_ = SessionId(*this);
    }
    if (cancelsDuringCall_)
        route_ = Interrupt::Cancel;
    else if (sessionId_ >= 0)
        route_ = Interrupt::KillQuery;
    else if (stem.startsWith(QLatin1String("sqlite3odbc")) && sqliteDb_)
        route_ = Interrupt::Progress;
    if (!stem.startsWith(QLatin1String("sqlite3odbc")) && sqliteDb_) {
        // A handle some other driver opened: not one whose statements run here.
        sqlite3_progress_handler(static_cast<sqlite3*>(sqliteDb_), 0, nullptr, nullptr);
        sqliteDb_ = nullptr;
    }
    const qsizetype n = outLen < static_cast<SQLSMALLINT>(out.size()) ? outLen : -1;
    const QString completed = FromWide(out.data(), n);
    if (route_ == Interrupt::Progress) {
        // The driver's own busy handler waits out the data source's Timeout whatever a stop
        // says: ours waits as long, and ends the wait of a statement marked interrupted.
        sqliteBusyMs_ = SqliteTimeout(completed);
        sqlite3_busy_handler(static_cast<sqlite3*>(sqliteDb_), &Connection::SqliteBusy, this);
        sqliteDriverDbc_ = SqliteDriverDbc(dbc_, sqliteDb_, sqliteBusyMs_);
    }
    return completed;
}

bool Connection::settleSessionCharacterSet(const QString& driverCharacterSet, QString* note)
{
    if (note)
        note->clear();
    if (!dbc_ || !DriverStem(driverName_).startsWith(QLatin1String("maodbc")))
        return true;
    textIsUtf8_ = false;
    const QString wanted = NormalCharacterSet(
        driverCharacterSet.isEmpty() ? QStringLiteral("utf8mb4") : driverCharacterSet);
    QString results, client;
    if (!SessionCharacterSets(*this, &results, &client)) {
        if (note)
            *note = QStringLiteral("the session's character sets could not be read");
        return false;
    }
    if (NormalCharacterSet(results) != wanted || NormalCharacterSet(client) != wanted) {
        // A character set name as the session reported it at connect: letters, digits and
        // "_" only, so it can stand in the statement as it is.
        for (const QChar ch : wanted)
            if (!ch.isLetterOrNumber() && ch != QLatin1Char('_'))
                return false;
        if (note)
            *note = QStringLiteral("results %1, client %2 set back to %3")
                        .arg(results.isEmpty() ? QStringLiteral("NULL") : results,
                             client.isEmpty() ? QStringLiteral("NULL") : client, wanted);
        Statement st(*this);
        if (!st.ok() || !Succeeded(st.execDirect(
                            QStringLiteral("SET character_set_results = %1, character_set_client "
                                           "= %1")
                                .arg(wanted)))) {
            if (note)
                *note += QStringLiteral(" failed: ") +
                         (st.ok() ? st.error(SQL_ERROR).message() : QString());
            return false;
        }
        st.free();
        if (!SessionCharacterSets(*this, &results, &client) ||
            NormalCharacterSet(results) != wanted || NormalCharacterSet(client) != wanted)
            return false;
    }
    textIsUtf8_ = IsUtf8CharacterSet(results);
    return true;
}

bool Connection::endRunningQuery(QString* error) const
{
    if (error)
        error->clear();
    if (sessionId_ < 0 || connectString_.isEmpty()) {
        if (error)
            *error = QStringLiteral("the session's id is not known");
        return false;
    }
    try {
        Connection other;
        other.setLoginTimeout(loginTimeout_);
        other.connect(connectString_);
        return KillQuery(other, sessionId_, error);
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool Connection::enterCall(const Statement* statement) const
{
    calls_.fetch_add(1);
    callOf_.store(statement);
    // After the call is published: a stop either sees the call or is seen here.
    return !statement->interrupted();
}

void Connection::leaveCall() const
{
    if (sqliteDriverDbc_) {
        // A wait flag the call did not use goes with it: a later wait runs its course.
        std::lock_guard<std::mutex> lock(driverFlagLock_);
        const Statement* left = callOf_.load();
        if (left && left->interrupted())
            SetSqliteDriverWaitFlag(sqliteDriverDbc_, 0);
        callOf_.store(nullptr);
    } else {
        callOf_.store(nullptr);
    }
    if (interrupting_.load() > 0) {
        // A request on its way is answered before the session runs anything else.
        std::lock_guard<std::mutex> lock(interruptLock_);
        callLeft_.notify_all();
    }
}

bool Connection::interruptCall(const Statement& statement) const
{
    if (route_ == Interrupt::None)
        return false;
    // The progress handler and the busy handler look at the statement's mark inside its
    // running call; the driver's own wait for a lock, at its flag.
    if (route_ == Interrupt::Progress) {
        if (sqliteDriverDbc_) {
            std::lock_guard<std::mutex> lock(driverFlagLock_);
            if (callOf_.load() == &statement)
                SetSqliteDriverWaitFlag(sqliteDriverDbc_, 1);
        }
        return true;
    }
    std::unique_lock<std::mutex> lock(interruptLock_);
    interrupting_.fetch_add(1);
    std::optional<Connection> killer;
    for (int attempt = 0; attempt < kInterruptAttempts; ++attempt) {
        if (callOf_.load() != &statement)
            break;
        const std::uint64_t call = calls_.load();
        if (route_ == Interrupt::Cancel) {
            SQLCancel(statement.handle());
        } else {
            QString error;
            try {
                if (!killer) {
                    killer.emplace();
                    killer->setLoginTimeout(loginTimeout_);
                    killer->connect(connectString_);
                }
                if (!KillQuery(*killer, sessionId_, &error))
                    break;
            } catch (const DbError&) {
                break;
            }
        }
        if (callLeft_.wait_for(lock, kInterruptRetry, [&] {
                return callOf_.load() != &statement || calls_.load() != call;
            }))
            break;
    }
    interrupting_.fetch_sub(1);
    return true;
}

void Connection::disconnect()
{
    if (dbc_ == SQL_NULL_HDBC)
        return;
    sqliteDriverDbc_ = nullptr;
    if (sqliteDb_) {
        // The handle closes with the driver's connection; the handler goes first.
        sqlite3_progress_handler(static_cast<sqlite3*>(sqliteDb_), 0, nullptr, nullptr);
        sqliteDb_ = nullptr;
    }
    route_ = Interrupt::None;
    if (connected_) {
        // An open transaction is rolled back: nothing is committed that nobody committed.
        SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
        if (Succeeded(getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
            autocommit == SQL_AUTOCOMMIT_OFF)
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    connected_ = false;
    sqlTextAsUtf8_ = false;
    noBlockGetData_ = false;
    cancelsDuringCall_ = false;
    textIsUtf8_ = false;
    driverName_.clear();
    connectString_.clear();
    sessionId_ = -1;
    streams_ = false;
    escape_.reset();
    getDataExtensions_.reset();
}

SQLRETURN Connection::getInfoText(SQLUSMALLINT infoType, QString* out) const
{
    if (out)
        out->clear();
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    std::vector<SQLWCHAR> buffer(256, 0);
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetInfoW(dbc_, infoType, buffer.data(),
                               static_cast<SQLSMALLINT>(buffer.size() * sizeof(SQLWCHAR)), &len);
    if (rc == SQL_SUCCESS_WITH_INFO &&
        len >= static_cast<SQLSMALLINT>(buffer.size() * sizeof(SQLWCHAR))) {
        buffer.assign(static_cast<size_t>(len) / sizeof(SQLWCHAR) + 1, 0);
        rc = SQLGetInfoW(dbc_, infoType, buffer.data(),
                         static_cast<SQLSMALLINT>(buffer.size() * sizeof(SQLWCHAR)), &len);
    }
    if (Succeeded(rc) && out)
        *out = FromWide(buffer.data());
    return rc;
}

SQLRETURN Connection::getInfo16(SQLUSMALLINT infoType, SQLUSMALLINT* out) const
{
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    SQLUSMALLINT value = 0;
    const SQLRETURN rc = SQLGetInfoW(dbc_, infoType, &value, sizeof value, nullptr);
    if (Succeeded(rc) && out)
        *out = value;
    return rc;
}

SQLRETURN Connection::getInfo32(SQLUSMALLINT infoType, SQLUINTEGER* out) const
{
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    SQLUINTEGER value = 0;
    const SQLRETURN rc = SQLGetInfoW(dbc_, infoType, &value, sizeof value, nullptr);
    if (Succeeded(rc) && out)
        *out = value;
    return rc;
}

SQLRETURN Connection::setAttr(SQLINTEGER attribute, SQLULEN value)
{
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    return SQLSetConnectAttrW(dbc_, attribute, reinterpret_cast<SQLPOINTER>(value),
                              SQL_IS_UINTEGER);
}

SQLRETURN Connection::getAttr(SQLINTEGER attribute, SQLULEN* value) const
{
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    SQLULEN v = 0;
    const SQLRETURN rc = SQLGetConnectAttrW(dbc_, attribute, &v, SQL_IS_UINTEGER, nullptr);
    if (Succeeded(rc) && value)
        *value = v;
    return rc;
}

SQLRETURN Connection::endTran(SQLSMALLINT completionType)
{
    if (!dbc_)
        return SQL_INVALID_HANDLE;
    return SQLEndTran(SQL_HANDLE_DBC, dbc_, completionType);
}

bool Connection::hasFunction(SQLUSMALLINT functionId) const
{
    if (!dbc_)
        return false;
    SQLUSMALLINT supported = SQL_FALSE;
    return Succeeded(SQLGetFunctions(dbc_, functionId, &supported)) && supported == SQL_TRUE;
}

QString Connection::currentCatalog() const
{
    if (!dbc_)
        return {};
    std::vector<SQLWCHAR> buffer(513, 0);
    SQLINTEGER len = 0;
    const SQLRETURN rc =
        SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, buffer.data(),
                           static_cast<SQLINTEGER>((buffer.size() - 1) * sizeof(SQLWCHAR)), &len);
    if (!Succeeded(rc))
        return {};
    return FromWide(buffer.data());
}

bool Connection::canTransact() const
{
    SQLUSMALLINT capable = SQL_TC_NONE;
    return Succeeded(getInfo16(SQL_TXN_CAPABLE, &capable)) && capable != SQL_TC_NONE;
}

QString Connection::searchPatternEscape() const
{
    if (!escape_) {
        QString escape;
        getInfoText(SQL_SEARCH_PATTERN_ESCAPE, &escape);
        escape_ = escape;
    }
    return *escape_;
}

QString Connection::escapePattern(const QString& name) const
{
    const QString escape = searchPatternEscape();
    if (escape.isEmpty())
        return name;
    QString out;
    out.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('_') || c == QLatin1Char('%') ||
            name.mid(i, escape.size()) == escape) {
            out += escape;
            if (c != QLatin1Char('_') && c != QLatin1Char('%')) {
                out += name.mid(i, escape.size());
                i += escape.size() - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

SQLUINTEGER Connection::getDataExtensions() const
{
    if (!getDataExtensions_) {
        SQLUINTEGER value = 0;
        getInfo32(SQL_GETDATA_EXTENSIONS, &value);
        if (noBlockGetData_)
            value &= ~static_cast<SQLUINTEGER>(SQL_GD_BLOCK);
        getDataExtensions_ = value;
    }
    return *getDataExtensions_;
}

std::vector<DiagRecord> Connection::diagnostics() const
{
    return ReadDiagnostics(SQL_HANDLE_DBC, dbc_, sqlTextAsUtf8_);
}

DbError Connection::error(SQLRETURN rc, const QString& statement) const
{
    return DbError(rc, diagnostics(), statement);
}

namespace {

// Runs text on a new statement of a foreign handle as a Connection sends it; the statement (or
// null with *error filled) and whether texts go as UTF-8.
SQLHSTMT RunOnForeignHandle(SQLHDBC dbc, const QString& text, bool* utf8, DiagRecord* error)
{
    if (error)
        *error = DiagRecord{};
    if (!dbc)
        return SQL_NULL_HSTMT;
    SQLWCHAR name[512] = {};
    SQLSMALLINT nameLen = 0;
    QString driverName;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DRIVER_NAME, name, sizeof(name), &nameLen)))
        driverName = FromWide(name);
    *utf8 = !DriverHasWideFunctions(driverName);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc)) {
        if (error) {
            const std::vector<DiagRecord> records = ReadDiagnostics(SQL_HANDLE_DBC, dbc, *utf8);
            if (!records.empty())
                *error = records.front();
        }
        return SQL_NULL_HSTMT;
    }
    if (*utf8) {
        QByteArray bytes = text.toUtf8();
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(bytes.data()),
                           static_cast<SQLINTEGER>(bytes.size()));
    } else {
        rc = SQLExecDirectW(stmt, Wide(text), WideLen32(text));
    }
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return stmt;
    if (error) {
        const std::vector<DiagRecord> records = ReadDiagnostics(SQL_HANDLE_STMT, stmt, *utf8);
        if (!records.empty())
            *error = records.front();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return SQL_NULL_HSTMT;
}

// Reads one column of the current row piece by piece into append(units, count): false when
// the driver fails; nothing appended for NULL.
template <typename Unit, typename Append>
bool ForeignPieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, Append append)
{
    Unit buffer[512];
    constexpr qsizetype kRoom = qsizetype(std::size(buffer)) - 1; // units before the terminator
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, sizeof(buffer), &length);
        if (rc == SQL_NO_DATA || length == SQL_NULL_DATA)
            return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!SQL_SUCCEEDED(rc))
            return false;
        const qsizetype units = length == SQL_NO_TOTAL
                                    ? kRoom
                                    : std::min(kRoom, qsizetype(length / SQLLEN(sizeof(Unit))));
        append(buffer, units);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// One column of the current row as text (empty for NULL); false when the driver fails.
bool ForeignCell(SQLHSTMT stmt, SQLUSMALLINT column, bool utf8, QString* out)
{
    out->clear();
    if (utf8) {
        QByteArray bytes;
        const auto append = [&](const char* p, qsizetype n) { bytes.append(p, n); };
        const bool ok = ForeignPieces<char>(stmt, column, SQL_C_CHAR, append);
        *out = QString::fromUtf8(bytes);
        return ok;
    }
    return ForeignPieces<SQLWCHAR>(stmt, column, SQL_C_WCHAR, [&](const SQLWCHAR* p, qsizetype n) {
        out->append(QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n));
    });
}

} // namespace

bool ExecuteOnForeignHandle(SQLHDBC dbc, const QString& text, DiagRecord* error)
{
    bool utf8 = false;
    const SQLHSTMT stmt = RunOnForeignHandle(dbc, text, &utf8, error);
    if (!stmt)
        return false;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return true;
}

bool QueryOnForeignHandle(SQLHDBC dbc, const QString& text, int columns,
                          std::vector<QStringList>* rows, int maxRows, DiagRecord* error)
{
    if (rows)
        rows->clear();
    bool utf8 = false;
    const SQLHSTMT stmt = RunOnForeignHandle(dbc, text, &utf8, error);
    if (!stmt)
        return false;
    bool ok = true;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            ok = false;
            break;
        }
        if (!rows || static_cast<int>(rows->size()) >= maxRows)
            continue;
        QStringList row;
        for (int c = 1; c <= columns; ++c) {
            QString cell;
            if (!ForeignCell(stmt, static_cast<SQLUSMALLINT>(c), utf8, &cell)) {
                ok = false;
                break;
            }
            row << cell;
        }
        if (!ok)
            break;
        rows->push_back(row);
    }
    if (!ok && error) {
        const std::vector<DiagRecord> records = ReadDiagnostics(SQL_HANDLE_STMT, stmt, utf8);
        if (!records.empty())
            *error = records.front();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

} // namespace odbc
