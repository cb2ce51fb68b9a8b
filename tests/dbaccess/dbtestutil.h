#pragma once
// What the database tests of the connection layer share: the per-DBMS SQL of their fixture
// tables and a connected ODBC layer connection to a test data source.

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "support/testenv.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace kqtest {

// The SQL that differs between the test DBMSs.
struct Dialect
{
    std::string dbms;
    QString textType;    // unbounded text
    QString blobType;    // unbounded bytes
    QString numericType; // exact numeric of 31 digits and more
    QString timestampType;
    QString hexLiteral(const QByteArray& bytes) const;
    // Quotes a table name.
    QString quote(const QString& name) const;
};
Dialect DialectFor(const std::string& dbms);

// A query that keeps the server busy for half a minute or more before its one row (one column
// named "z"): pg_sleep(30), SLEEP(30), and on SQLite a count over a recursive series of a
// billion rows.
QString LongStatement(const std::string& dbms);

// Runs a statement; fails the test with the driver's text when it does not work.
void Exec(const odbc::Connection& c, const QString& sql);
// Runs a statement and ignores the result (DROP TABLE of a table that may not be there).
void ExecQuiet(const odbc::Connection& c, const QString& sql);

// A private copy of the user data sources for as long as the object lives (ODBCINI points at
// it, and back at the shared file afterwards): tests that add data sources leave the shared file
// alone, and tests that run beside others never read it while another test rewrites it.
class PrivateDataSources
{
public:
    PrivateDataSources();
    ~PrivateDataSources();
    PrivateDataSources(const PrivateDataSources&) = delete;
    PrivateDataSources& operator=(const PrivateDataSources&) = delete;

    bool ok() const { return m_ok; }
    // Adds the data source `name`: the attributes of the test data source `base`, with the
    // "Key=Value" lines of `attributes` added or in place of the base's values.
    bool Add(const QString& name, const QString& base, const QStringList& attributes);

private:
    QByteArray m_previous;
    QString m_file;
    QStringList m_lines;
    bool m_ok = false;
};

// A DBMS of the test servers and the way its texts are read: as UTF-16, or as UTF-8 where its
// driver delivers it (the SQLite driver, MariaDB Connector/ODBC on a utf8mb4 session).
struct TextPath : TestDbms
{
    bool utf8 = false;
    std::string label; // "SQLite_Wide", "SQLite_Utf8", ...
};
// Every test DBMS read as UTF-16, and those whose drivers deliver UTF-8 read so too.
std::vector<TextPath> TextPaths();

// Two test DBMSs whose data sources a test pairs: the left one's left data source against the
// right one's right data source.
struct DbmsPair
{
    std::string name; // "SQLite_PostgreSQL"
    TestDbms left;
    TestDbms right;
};
// The pairs of the named DBMSs (left, right) that the test servers have, in the given order.
std::vector<DbmsPair> DbmsPairs(const std::vector<std::pair<const char*, const char*>>& wanted);

// A text of n characters with non-BMP characters spread through it, never a U+0000.
QString LongText(int n);
QByteArray LongBytes(int n);

} // namespace kqtest

#include <ostream>

namespace kqtest {
inline void PrintTo(const TestDbms& d, std::ostream* os)
{
    *os << d.name;
}
} // namespace kqtest

#include "core/documents/workspace.h"
#include "core/settings/storecontext.h"

#include <QTemporaryDir>

#include <memory>

namespace kqtest {

// A workspace in a private folder whose settings file the connection settings use, and an
// application settings file beside it, for the lifetime of the object.
class SettingsPlace
{
public:
    SettingsPlace();
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KQWorkspace> m_workspace;
    std::unique_ptr<KQStoreContextScope> m_scope;
};

} // namespace kqtest
