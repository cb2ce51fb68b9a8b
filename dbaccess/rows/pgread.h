#pragma once
// A comparison's read of a PostgreSQL side through libpq (KQNativeRead): a session of its own
// opened from the data source's settings as psqlODBC reads them (Servername, Port, Database,
// Username, Password decoded as the driver decodes it, SSLmode, "disable" when not set), after
// the data source's post-connection commands in UTC with ISO dates, every digit of approximate
// numbers and bytea in hexadecimal; the query's rows come in one COPY (query) TO STDOUT,
// streamed. Stop cancels the running statement (PQcancel).

#include "dbaccess/rows/nativeread.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

struct pg_conn;
struct pg_cancel;

// The password psqlODBC connects with for a data source's stored one: '+' a blank and "%XX" the
// byte XX; false where the driver would read something uncertain ('%' without two hexadecimal
// digits after it, a NUL byte).
KQDBACCESS_EXPORT bool KQDecodePgOdbcPassword(const QByteArray& stored, QByteArray* password);

class KQDBACCESS_EXPORT KQPgRead final : public KQNativeRead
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
    std::vector<int> ReadTypes() const override;

    pg_conn* Handle() const { return m_conn; }
    // The session's last error text.
    QString ErrorText() const;

private:
    KQPgRead() = default;
    pg_conn* m_conn = nullptr;
    pg_cancel* m_cancel = nullptr;
};
