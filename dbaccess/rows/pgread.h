#pragma once
// A comparison's read of a PostgreSQL side through libpq (KQNativeRead): a session of its own
// opened from the data source's settings (Servername, Port, Database, Username, Password,
// SSLmode), in UTC with ISO dates, every digit of approximate numbers and bytea in hexadecimal,
// after the data source's post-connection commands; the query's rows come in one
// COPY (query) TO STDOUT, streamed. Stop cancels the running statement (PQcancel).

#include "dbaccess/rows/nativeread.h"

#include <QString>

#include <memory>
#include <mutex>

struct pg_conn;
struct pg_cancel;

class KQPgRead final : public KQNativeRead
{
public:
    // The session for the connection's data source; null with the reason in *whyNot.
    static std::unique_ptr<KQNativeRead> Open(KQConnection* connection, QString* whyNot);
    ~KQPgRead() override;

    std::unique_ptr<KQNativeRows> Rows(const QString& sql,
                                       std::vector<odbc::ColumnInfo> columns) override;
    std::int64_t Count(const QString& sql, QString* error,
                       const std::function<bool()>& stopRequested, bool* stopped) override;
    void Interrupt() override;
    bool Exec(const QString& sql, QString* error) override;
    QString DescribeSuffix() const override { return QStringLiteral(" LIMIT 0"); }
    QString RouteName() const override { return QStringLiteral("libpq"); }

    pg_conn* Handle() const { return m_conn; }
    // The session's last error text.
    QString ErrorText() const;

private:
    KQPgRead() = default;
    pg_conn* m_conn = nullptr;
    pg_cancel* m_cancel = nullptr;
};
