#pragma once
// The program's one door to SQLite 3: one connection to one database file, statements with
// bound parameters, rows handed back as lists of nullable texts.
//
// A connection is used by one thread at a time; connections on the same file (other threads,
// other libraries of the program) meet through SQLite's file lock. A statement that finds the
// file locked waits up to the busy timeout and then fails with "The database file or table is
// locked".

#include "kqcore_export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One row of a result: a null QString stands for SQL NULL, "" for an empty text.
using KQSqlRow = QStringList;
// Parameters of a statement, bound to ?1, ?2, ... in order. An invalid QVariant or a null
// QString binds NULL, integral types bind integers, everything else binds its text.
using KQSqlParams = QList<QVariant>;

// Start-up settings of the process's one SQLite library, made before anything opens a database
// (the settings store and the SQLite ODBC driver share it): memory statistics off, since their
// global mutex makes two readers on two threads wait for each other, and the multi-thread mode
// (no mutex per connection: a connection is used by one thread at a time). Every program and
// test main calls it first; later calls do nothing.
KQCORE_EXPORT void KQSqliteStartup();

// The text itself, or "" for a null text: for columns that are NOT NULL.
KQCORE_EXPORT QString KQSqlText(const QString& text);

class KQCORE_EXPORT KQSqliteDb
{
public:
    // Opens the file for reading and writing. A missing file is created only when create is
    // true; a missing file without create leaves the object closed with error code 0 and an
    // empty error text. A failed open leaves it closed with error code 1 and SQLite's message.
    KQSqliteDb(const QString& path, bool create);
    ~KQSqliteDb();
    KQSqliteDb(const KQSqliteDb&) = delete;
    KQSqliteDb& operator=(const KQSqliteDb&) = delete;

    // Closes the connection; nothing when it is closed. The object is not opened again.
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const QString& GetPath() const { return m_path; }

    // Runs one statement (or, without parameters, several separated by ";"). rows, when given,
    // receives every row of the result (replacing its content). True on success; on failure
    // the error code is SQLite's result code and the error text its message.
    bool Exec(const QString& sql, const KQSqlParams& params = {}, QList<KQSqlRow>* rows = nullptr);

    // Transactions. Every write transaction takes the write lock at its start (BEGIN IMMEDIATE),
    // so two writers that read first cannot deadlock.
    bool BeginImmediate();
    bool Commit();
    // Rolls back when a transaction is open; keeps the error text of the failure that led here.
    void Rollback();
    bool InTransaction() const;

    // The tables of the database, in catalog order; an empty list also on failure.
    QStringList GetTableNames();
    int GetTableCount();
    // 1 when the table exists (exact name), 0 when not, -1 when the catalog cannot be read.
    int HasTable(const QString& table);

    const QString& GetErrorText() const { return m_errorText; }
    int GetErrorCode() const { return m_errorCode; }

    // Busy timeout of the connections opened from now on (milliseconds; 10 s by default).
    static void SetDefaultBusyTimeout(int milliseconds);
    static int GetDefaultBusyTimeout();

    static constexpr int kDefaultBusyTimeout = 10000;

private:
    bool RunOne(sqlite3_stmt* stmt, const KQSqlParams& params, QList<KQSqlRow>* rows);
    void SetError(int code, const QString& sql);
    void ClearError();

    QString m_path;
    sqlite3* m_db = nullptr;
    QString m_errorText;
    int m_errorCode = 0;
};
