#include "dbaccess/rows/nativeread.h"

#include "dbaccess/connection.h"
#include "dbaccess/rows/mariadbread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/pgread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "platform/odbcinstaller.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The refusal's SQLSTATE: a value of this route's own, which no driver answers.
const QString kRefusedState = QStringLiteral("KQN01");

bool ServersEnabledAtStart()
{
    const char* read = std::getenv("KQ_NATIVE_READ");
    return !(read && std::strcmp(read, "odbc") == 0);
}

std::atomic<bool> g_serversEnabled{ServersEnabledAtStart()};

} // namespace

bool KQNativeRead::SetServersEnabled(bool enabled)
{
    return g_serversEnabled.exchange(enabled);
}

bool KQNativeRead::ServersEnabled()
{
    return g_serversEnabled.load();
}

std::unique_ptr<KQNativeRead> KQNativeRead::Open(KQConnection* connection, QString* whyNot)
{
    whyNot->clear();
    if (!connection || !connection->Database() || !connection->Database()->isConnected()) {
        *whyNot = QStringLiteral("the connection is not open");
        return nullptr;
    }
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
                                        qsizetype* bytes, SQLSMALLINT sqlType)
{
    using View = odbc::Cursor::CellView;
    *data = text ? text : "";
    *bytes = length;
    if (c.binary)
        return View::Bytes;
    if (c.cType != 0 &&
        odbc::ParseCanonicalText(c.cType, sqlType ? sqlType : c.sqlType, *data, length, fixed)) {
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
    for (const char* k : keys)
        if (settings.contains(QLatin1String(k)))
            return settings.value(QLatin1String(k)).toUtf8();
    return QByteArray();
}
