#pragma once
// A comparison's read of a MariaDB/MySQL side through MariaDB Connector/C (KQNativeRead): a
// session of its own opened from the data source's settings where the driver connects (through
// SOCKET when named, else over TCP to SERVER and PORT), with DATABASE, USER, PASSWORD, the TLS
// settings and the data source's INITSTMT, in utf8mb4 and UTC after the data source's
// post-connection commands; the query's rows stream from the server in one
// statement (mysql_use_result): the client holds one row, the server makes no copy. Stop ends
// the running statement with KILL QUERY from a second session.

#include "dbaccess/rows/nativeread.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

struct st_mysql;

class KQDBACCESS_EXPORT KQMariaDbRead final : public KQNativeRead
{
public:
    // The session for the connection's data source; null with the reason in *whyNot.
    static std::unique_ptr<KQNativeRead> Open(KQConnection* connection, QString* whyNot);
    ~KQMariaDbRead() override;

    std::unique_ptr<KQNativeRows> Rows(const QString& sql,
                                       std::vector<odbc::ColumnInfo> columns) override;
    std::int64_t Count(const QString& sql, QString* error,
                       const std::function<bool()>& stopRequested, bool* stopped) override;
    void Interrupt() override;
    bool Exec(const QString& sql, QString* error) override;
    QString DescribeSuffix() const override { return QStringLiteral(" LIMIT 0"); }
    QString RouteName() const override { return QStringLiteral("MariaDB Connector/C"); }
    std::vector<int> ReadTypes() const override;

    st_mysql* Handle() const { return m_db; }

private:
    KQMariaDbRead() = default;
    // A session of the stored settings; null with the reason in *error.
    st_mysql* Connect(QString* error) const;

    st_mysql* m_db = nullptr;
    unsigned long m_threadId = 0;
    // What a session is opened with (the second one that stops a statement too).
    QByteArray m_host, m_user, m_password, m_database, m_socket, m_pluginDir, m_defaultAuth;
    unsigned int m_port = 0;
    unsigned int m_connectTimeout = 0;
    std::vector<std::pair<int, QByteArray>> m_ssl; // mysql_option, value
    bool m_verify = false;
    bool m_forceTls = false;
    std::mutex m_killLock;
};
