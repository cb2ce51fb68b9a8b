// What the general page of the connection properties reads about a data source from private
// user and system ODBC files: database, server, driver, library and vendor for each test
// driver; a name defined both as user and as system data source reads as the driver manager
// connects it (the user definition); a name that is not defined gives empty fields.

#include "navigator/data/connectionsettings.h"
#include "platform/odbcinstaller.h"

#include "support/privateodbc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case writes its data sources with KQWriteDataSource, reads one name back with
// KQReadDataSourceGeneralInfo and compares the fields. All cases share this object and nearly all
// write the same name, "Props DSN", so the loop calls Reset before each case, ahead of its writes.
// The definitions of a case go in as listed, and the read comes after the last of them.
const kqtest::PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(DataSourceGeneralInfo, ReadsTheDefinitionTheDriverManagerUses)
{
    struct Definition
    {
        KQDsnScope scope;
        const char* driver;
        KQDsnAttributes attributes;
    };
    // The library field of expected is not compared; libraryEnd stands in for it.
    struct Case
    {
        const char* name;
        std::vector<Definition> definitions;
        KQDataSourceGeneralInfo expected;
        // Compared with the end of the library path, so the directory a driver is installed in
        // does not matter. Null means that the library must be empty.
        const char* libraryEnd;
    };
    // The server is expected from Servername for PostgreSQL but from Server for MariaDB. A driver
    // given as a path comes back unchanged as the driver name and its file as the library, with
    // "Unavailable" as the vendor.
    const Case cases[] = {
        {"SQLite3",
         {{KQDsnScope::User, "SQLite3", {{S("Database"), S("/data/a b/lite.db")}}}},
         {S("/data/a b/lite.db"), S(""), S("SQLite3"), {}, S("SQLite3 ODBC Driver")},
         "libsqlite3odbc.so"},
        {"PostgreSQL",
         {{KQDsnScope::User,
           "PostgreSQL Unicode",
           {{S("Servername"), S("127.0.0.1")}, {S("Database"), S("kq_pg")}, {S("Port"), S("5999")}}}},
         {S("kq_pg"), S("127.0.0.1"), S("PostgreSQL Unicode"), {},
          S("PostgreSQL ODBC driver (Unicode version)")},
         "psqlodbcw.so"},
        {"MariaDB",
         {{KQDsnScope::System,
           "MariaDB Unicode",
           {{S("Server"), S("db.example")}, {S("Database"), S("kq_my")}}}},
         {S("kq_my"), S("db.example"), S("MariaDB Unicode"), {},
          S("MariaDB Connector/ODBC (Unicode)")},
         "libmaodbc.so"},
        {"DBQ when there is no Database",
         {{KQDsnScope::User, "SQLite3", {{S("DBQ"), S("/data/q.db")}}}},
         {S("/data/q.db"), S(""), S("SQLite3"), {}, S("SQLite3 ODBC Driver")},
         "libsqlite3odbc.so"},
        {"user and system of one name",
         {{KQDsnScope::System, "SQLite3", {{S("Database"), S("/data/system.db")}}},
          {KQDsnScope::User, "SQLite3", {{S("Database"), S("/data/user.db")}}}},
         {S("/data/user.db"), S(""), S("SQLite3"), {}, S("SQLite3 ODBC Driver")},
         "libsqlite3odbc.so"},
        {"a library path as the driver",
         {{KQDsnScope::User, "/opt/odbc/lib/libvendorodbc.so", {{S("Database"), S("v")}}}},
         {S("v"), S(""), S("/opt/odbc/lib/libvendorodbc.so"), S("/opt/odbc/lib/libvendorodbc.so"),
          S("Unavailable")},
         "libvendorodbc.so"},
        {"not defined on the machine", {}, {S(""), S(""), S(""), S(""), S("Unavailable")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_files.Reset();
        // A failed write ends the whole test, later cases included, because the fields read
        // afterwards would say nothing about the reader.
        for (const Definition& d : c.definitions)
            ASSERT_TRUE(KQWriteDataSource(d.scope, S("Props DSN"), S(d.driver), d.attributes));
        // The case without definitions asks for a name that no case writes.
        const KQDataSourceGeneralInfo info =
            KQReadDataSourceGeneralInfo(c.definitions.empty() ? S("Nowhere DSN") : S("Props DSN"));
        EXPECT_EQ(info.database, c.expected.database);
        EXPECT_EQ(info.server, c.expected.server);
        EXPECT_EQ(info.driverName, c.expected.driverName);
        EXPECT_EQ(info.vendor, c.expected.vendor);
        if (c.libraryEnd)
            EXPECT_TRUE(info.library.endsWith(S(c.libraryEnd))) << info.library.toStdString();
        else
            EXPECT_TRUE(info.library.isEmpty());
    }
}

} // namespace
