#pragma once
// What the navigator's database tests share: a table and a view of their own in a test data
// source, made for the lifetime of the object, and a connect job with what it works on.

#include "../dbaccess/dbtestutil.h"

#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/loadprogress.h"
#include "navigator/data/connectioninfo.h"

#include <QString>

#include <string>

namespace navtest {

// The table kq29_orders (id, name) and the view kq29_order_ids over it.
class Objects
{
public:
    Objects(const std::string& dbms, const QString& dsn) : m_dialect(kqtest::DialectFor(dbms))
    {
        m_ok = m_connection.Open(dsn) == 1;
        Drop();
        m_ok = m_ok &&
               Run(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20))")
                       .arg(Quoted("kq29_orders"))) &&
               Run(QStringLiteral("CREATE VIEW %1 AS SELECT id FROM %2")
                       .arg(Quoted("kq29_order_ids"), Quoted("kq29_orders")));
    }
    ~Objects()
    {
        Drop();
        m_connection.Close();
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    bool ok() const { return m_ok; }

private:
    QString Quoted(const char* name) const { return m_dialect.quote(QString::fromLatin1(name)); }
    bool Run(const QString& sql) { return m_connection.ExecDirect(sql) == 1; }
    void Drop()
    {
        Run(QStringLiteral("DROP VIEW IF EXISTS %1").arg(Quoted("kq29_order_ids")));
        Run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Quoted("kq29_orders")));
    }

    kqtest::Dialect m_dialect;
    KQConnection m_connection;
    bool m_ok = false;
};

// A connect-mode job for a data source and an object kind, with a new connection (schema source:
// the ODBC catalog, as the navigator settles it), a staging root and a recording progress sink.
struct ConnectJob
{
    ConnectJob(const QString& dsn, int kind)
    {
        connection.m_schemaSource = 2;
        job.connection = &connection;
        job.root = &root;
        job.objectKind = kind;
        job.dataSourceName = dsn;
        job.progress = &progress;
    }
    ConnectJob(const ConnectJob&) = delete;
    ConnectJob& operator=(const ConnectJob&) = delete;

    int Run() { return KQRunConnectionInfoJob(job).result; }

    KQConnection connection;
    KQConditionNode root;
    RecordingConnectionLoadProgress progress;
    KQConnectionInfoJob job;
};

} // namespace navtest
