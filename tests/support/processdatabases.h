#pragma once
// Databases of one test process on the throwaway test servers, so that database tests run side
// by side: a left and a right database on PostgreSQL and on MariaDB (fresh, empty, named after
// the process) and two fresh SQLite files, with a user odbc.ini whose test data sources
// (KQ_SQLite_Left, ...) are those of scripts/testdb pointed at them. The server databases are
// dropped when the process ends its tests; a process that crashes leaves them to the servers'
// own removal (scripts/testdb stop).

#include <QString>

#include <sql.h>

namespace kqtest {

class ProcessDatabases
{
public:
    ProcessDatabases() = default;
    ~ProcessDatabases();
    ProcessDatabases(const ProcessDatabases&) = delete;
    ProcessDatabases& operator=(const ProcessDatabases&) = delete;

    // Makes the databases for the servers of stateFolder (scripts/testdb's folder), the SQLite
    // files folder/sqlite_left.db and sqlite_right.db, and writes folder/testdb-odbc.ini. True with nothing made when the servers are not running (no
    // data sources, or stopped); false with the reason in *error when they run and a database
    // could not be made.
    bool Make(const QString& stateFolder, const QString& folder, QString* error);
    // Drops the server databases Make made; again is harmless.
    void Drop();

    bool made() const { return !m_userIni.isEmpty(); }
    // The user odbc.ini with this process's test data sources; empty when none were made.
    const QString& userIni() const { return m_userIni; }
    // The server databases' names (the same on PostgreSQL and MariaDB).
    const QString& leftName() const { return m_left; }
    const QString& rightName() const { return m_right; }

private:
    struct Server
    {
        SQLHDBC dbc = SQL_NULL_HDBC;
        QString connectionString;
        bool postgres = false;
        bool madeLeft = false;
        bool madeRight = false;
    };
    bool Connect(Server* server, QString* error);
    bool Run(const Server& server, const QString& sql, QString* error) const;
    bool MakeDatabase(Server* server, const QString& name, QString* error);
    void DropOn(Server* server);
    void Disconnect(Server* server);

    SQLHENV m_env = SQL_NULL_HENV;
    Server m_servers[2];
    QString m_userIni;
    QString m_left;
    QString m_right;
};

} // namespace kqtest
