/*
 * Decides whether a connection's rows can be read through the DBMS's own client library, and holds
 * the helpers such a read shares with ODBC. Open rules out closed connections, then sends SQLite
 * straight to its file reader, while PostgreSQL and MariaDB/MySQL must first pass a process-wide
 * switch and a check for open transactions. Server text becomes the typed cells an ODBC cursor
 * would give. A column type that cannot be read alike travels as a DbError with a private
 * SQLSTATE, which callers test to tell it from a real failure.
 */
#include "dbaccess/rows/nativeread.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/mariadbread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/pgread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/sqlitefile.h"
#include "platform/odbcinstaller.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The refusal's SQLSTATE: a value of this route's own, which no driver answers.
const QString kRefusedState = QStringLiteral("KQN01");

// Shared by all server connections of the process; the variable is read at the first question, not
// at start-up.
KQNativeSwitch g_servers("KQ_NATIVE_READ");

// The double of a server's text of a double: every digit of it (PostgreSQL writes the shortest
// text that reads back as the value with extra_float_digits set, MariaDB always), in any form
// (MariaDB writes 1e20 as "100000000000000000000"); PostgreSQL's "NaN" and infinities too.
bool ServerDouble(const char* text, qsizetype length, char* fixed)
{
    double d = 0;
    const std::string_view t(text, static_cast<std::size_t>(length));
    if (t == "NaN") {
        d = std::numeric_limits<double>::quiet_NaN();
    } else if (t == "Infinity" || t == "-Infinity") {
        d = t[0] == '-' ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    } else {
        // from_chars ignores the locale and needs no terminating zero. The whole text must be
        // consumed, so "12abc" is refused; "1e400" fails as out of range, and the finite test
        // turns away other spellings such as "inf".
        const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d))
            return false;
    }
    // Copied bytewise because a char buffer need not be aligned for a double.
    std::memcpy(fixed, &d, sizeof d);
    return true;
}

} // namespace

bool KQNativeReadSwitch(const char* variable)
{
    // Unset and empty both arrive as an empty string, which the QString() entry below matches; "
    // ODBC " becomes "odbc".
    const QString value = qEnvironmentVariable(variable).trimmed().toLower();
    static const QStringList on = {
        QString(),           QStringLiteral("native"), QStringLiteral("on"),
        QStringLiteral("1"), QStringLiteral("yes"),    QStringLiteral("true")};
    static const QStringList off = {QStringLiteral("odbc"), QStringLiteral("off"),
                                    QStringLiteral("0"), QStringLiteral("no"),
                                    QStringLiteral("false")};
    if (on.contains(value))
        return true;
    if (!off.contains(value))
        KQTrace("Data Compare: %s='%s' is no value the switch knows ('odbc' or 'off' read "
                "through ODBC, 'native' or 'on' natively): the native reads are switched off\n",
                variable, qEnvironmentVariable(variable).toUtf8().constData());
    return false;
}

bool KQNativeSwitch::Enabled()
{
    int state = m_state.load();
    if (state < 0) {
        // The exchange succeeds while the state is still -1. If Set stored a value in the meantime
        // it fails, and the reload below picks up that value instead of overwriting it with the
        // variable's.
        m_state.compare_exchange_strong(state, KQNativeReadSwitch(m_variable) ? 1 : 0);
        state = m_state.load();
    }
    return state == 1;
}

bool KQNativeSwitch::Set(bool enabled)
{
    // Asking Enabled first resolves a state of -1, so the caller gets a real setting it can hand
    // back to Set later.
    const bool before = Enabled();
    m_state.store(enabled ? 1 : 0);
    return before;
}

bool KQNativeRead::SetServersEnabled(bool enabled)
{
    return g_servers.Set(enabled);
}

bool KQNativeRead::ServersEnabled()
{
    return g_servers.Enabled();
}

std::unique_ptr<KQNativeRead> KQNativeRead::Open(KQConnection* connection, QString* whyNot)
{
    whyNot->clear();
    if (!connection || !connection->Database() || !connection->Database()->isConnected()) {
        *whyNot = QStringLiteral("the connection is not open");
        return nullptr;
    }
    // SQLite returns here, before the switch and the transaction check, so neither applies to it.
    switch (connection->m_dbType) {
    case KQ_DB_SQLITE:
        return KQSqliteFile::Open(connection, whyNot);
    case KQ_DB_POSTGRESQL:
    case KQ_DB_MYSQL:
        break;
    default:
        *whyNot = QStringLiteral("no client library of this DBMS");
        return nullptr;
    }
    if (!ServersEnabled()) {
        *whyNot = QStringLiteral("the native read is switched off");
        return nullptr;
    }
    // The read must see the session's own changes not yet committed: a session of its own
    // would not.
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    // The tests run from the connection's own flag to the driver's autocommit to the session
    // itself, stopping at the first hit. A getAttr that fails does not count as a transaction; the
    // next test still decides.
    if (connection->m_inTransaction ||
        (odbc::Succeeded(connection->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
         autocommit == SQL_AUTOCOMMIT_OFF) ||
        KQSessionInTransaction(connection)) {
        *whyNot = QStringLiteral("the connection has a transaction open");
        return nullptr;
    }
    if (connection->m_dbType == KQ_DB_POSTGRESQL)
        return KQPgRead::Open(connection, whyNot);
    return KQMariaDbRead::Open(connection, whyNot);
}

odbc::Cursor::CellView KQNativeTextCell(const odbc::ColumnInfo& c, const char* text,
                                        qsizetype length, char* fixed, const char** data,
                                        qsizetype* bytes)
{
    using View = odbc::Cursor::CellView;
    *data = text ? text : "";
    *bytes = length;
    if (c.binary)
        return View::Bytes;
    // With cType SQL_C_DOUBLE, "12.5" puts its eight bytes into fixed, points *data there and sets
    // *bytes to 0. Text that ServerDouble refuses falls through to the canonical parse, and then
    // to plain text.
    if (c.cType == SQL_C_DOUBLE && ServerDouble(*data, length, fixed)) {
        *data = fixed;
        *bytes = 0;
        return View::Fixed;
    }
    if (c.cType != 0 && odbc::ParseCanonicalText(c.cType, c.sqlType, *data, length, fixed)) {
        *data = fixed;
        *bytes = 0;
        return View::Fixed;
    }
    return View::Narrow;
}

odbc::DbError KQNativeTypeRefused(const QString& sql, const QString& why)
{
    return odbc::DbError(SQL_ERROR, {{kRefusedState, 0, why}}, sql);
}

bool KQIsNativeTypeRefusal(const odbc::DbError& e)
{
    return e.sqlState() == kRefusedState;
}

bool KQNativeRefuses(KQConnection* connection, KQNativeRead* native, const QString& select,
                     const QString& readSql, const odbc::CursorOptions& options, QString* why)
{
    odbc::Cursor described(*connection->Database(),
                           KQRecordset::CursorOptionsFor(connection->m_dbType, options));
    described.open(select + native->DescribeSuffix());
    std::vector<odbc::ColumnInfo> columns;
    for (int i = 0; i < described.columnCount(); ++i)
        columns.push_back(described.column(i));
    // The column descriptions are copied out above, so the driver's cursor can be closed before
    // the native session runs its statement.
    described.close();
    try {
        // The returned rows are dropped at once: a refusal has to come from Rows itself, not from
        // a later next().
        native->Rows(readSql + native->DescribeSuffix(), std::move(columns));
    } catch (const odbc::DbError& e) {
        // Real failures, such as a query error, go on to the caller and are not mistaken for a
        // refusal.
        if (!KQIsNativeTypeRefusal(e))
            throw;
        *why = e.message();
        return true;
    }
    return false;
}

bool KQReadNativeSettings(const QString& dsn, const QStringList& used, const QStringList& passed,
                          QHash<QString, QString>* out, QString* whyNot)
{
    QStringList keys;
    QString error;
    if (!KQListDataSourceKeys(KQDsnScope::Both, dsn, &keys, &error)) {
        *whyNot = QStringLiteral("the data source's settings could not be read: ") + error;
        return false;
    }
    for (const QString& key : keys) {
        const QString name = key.trimmed().toLower();
        // Names are compared in lower case, so both lists must be given that way. A key in both
        // lists is left out, and on a false return *out keeps what was inserted before.
        if (passed.contains(name))
            continue;
        if (!used.contains(name)) {
            *whyNot = QStringLiteral("the data source setting '%1' has no counterpart in the "
                                     "client library")
                          .arg(key);
            return false;
        }
        QString value;
        KQReadDataSourceValue(KQDsnScope::Both, dsn, key, &value);
        out->insert(name, value);
    }
    return true;
}

QByteArray KQFirstSetting(const QHash<QString, QString>& settings,
                          std::initializer_list<const char*> keys)
{
    // The order of keys is the preference, and presence decides, not content: with a present but
    // empty first key, the result is empty even if a later key has a value.
    for (const char* k : keys)
        if (settings.contains(QLatin1String(k)))
            return settings.value(QLatin1String(k)).toUtf8();
    return QByteArray();
}
