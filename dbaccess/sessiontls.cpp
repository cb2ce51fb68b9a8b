/*
 * Works out whether a data source's settings ask for TLS and, if so, asks the open session whether
 * it is encrypted. KQDataSourceTlsDemand feeds the data source's stored values into KQTlsDemand,
 * and SessionTlsRefusal turns a demand into a refusal text unless the server names a cipher.
 */
#include "dbaccess/sessiontls.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"

#include <optional>
#include "platform/odbcinstaller.h"

QString KQTlsDemand(int dbType, const std::function<QString(const QString& key)>& value)
{
    if (dbType == KQ_DB_MYSQL) {
        for (const char* flag : {"forcetls", "sslverify"}) {
            const QString v = value(QLatin1String(flag)).trimmed();
            // A "0" does not end the search: with FORCETLS=0 and SSLCA set, the result is "SSLCA".
            if (!v.isEmpty() && v != QLatin1String("0"))
                return QString::fromLatin1(flag).toUpper() + QLatin1Char('=') + v;
        }
        // Only the key's name is returned, so the value set there does not show up in the refusal
        // text.
        for (const char* key : {"sslkey", "sslcert", "sslca", "sslcapath", "sslcipher", "tlsversion"})
            if (!value(QLatin1String(key)).trimmed().isEmpty())
                return QString::fromLatin1(key).toUpper();
        return {};
    }
    if (dbType == KQ_DB_POSTGRESQL) {
        const QString mode = value(QStringLiteral("sslmode")).trimmed().toLower();
        // The mode is already trimmed and in lower case, so "Require" gives "SSLMODE=require";
        // "prefer" makes no demand.
        if (mode == QLatin1String("require") || mode == QLatin1String("verify-ca") ||
            mode == QLatin1String("verify-full"))
            return QStringLiteral("SSLMODE=") + mode;
    }
    return {};
}

QString KQDataSourceTlsDemand(const QString& dsn, int dbType)
{
    return KQTlsDemand(dbType, [&dsn](const QString& key) {
        // odbc.ini's keys are written in either case.
        QString v;
        // An empty value under the upper-case name does not count as found; the lower-case name is
        // tried next.
        for (const QString& name : {key.toUpper(), key}) {
            if (KQReadDataSourceValue(KQDsnScope::Both, dsn, name, &v) && !v.isEmpty())
                return v;
        }
        return QString();
    });
}

QString KQConnection::SessionTlsRefusal()
{
    const QString demand = KQDataSourceTlsDemand(m_dataSourceName, m_dbType);
    // Without a demand no query is sent. Other database types never yield one, so the choice of
    // SQL below is between two servers only.
    if (demand.isEmpty() || !m_database)
        return {};
    // The cipher of this very session, as the server sees it; a session that cannot say is not
    // taken for an encrypted one.
    const QString sql =
        m_dbType == KQ_DB_MYSQL
            ? QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                             "WHERE VARIABLE_NAME = 'SSL_CIPHER'")
            : QStringLiteral("SELECT CASE WHEN ssl THEN cipher END FROM pg_stat_ssl WHERE pid = "
                             "pg_backend_pid()");
    odbc::Statement st(*m_database);
    std::optional<QString> cipher;
    // A failed query, a NULL and a blank cipher all lead to the refusal. The PostgreSQL CASE has
    // no ELSE, so it gives NULL when ssl is false.
    if (st.ok() && odbc::Succeeded(KQQueryFirstText(st, sql, &cipher)) && cipher &&
        !cipher->trimmed().isEmpty())
        return {};
    return KQTlsRefusalText(m_dataSourceName, demand);
}

QString KQTlsRefusalText(const QString& dsn, const QString& demand)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the data source name
    // stays as it is.
    return QStringLiteral("The data source '%1' asks for an encrypted connection (%2), but the "
                          "server answered without TLS: the connection is not used in clear.")
        .arg(dsn, demand);
}
