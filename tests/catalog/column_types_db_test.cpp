// A column's type facts as the DBMS's own catalog reader gives them against what the ODBC
// driver's column catalog gives (as the program turns its rows into column items), for a column
// of every type each DBMS has: the type name as shown, the sizes, the SQL types, the
// nullability and the default. The properties tabs and the structure comparison show and
// compare these facts, so the reader's must be the driver's, on the real SQLite, PostgreSQL and
// MariaDB servers.

#include "../dbaccess/dbtestutil.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace kqtest;

namespace {

// One column: its name and its declaration (type and clauses) in a CREATE TABLE; where the
// reader's facts differ from the driver's on purpose, the facts it gives.
struct ColumnCase
{
    // Put into CREATE TABLE as it stands, so it may carry double quotes, as "c_Upper" does.
    // ExpectSameFacts strips them before it looks the column up in the catalog rows.
    const char* name;
    // May be empty: c_none gives a SQLite column with no declared type.
    const char* declaration;
    // Null means that the driver's line is the expected one. Otherwise this is a complete line in
    // the format of Facts, compared as text, so a change to that format must be made here too.
    const char* facts = nullptr;
};

// The facts the properties and the comparison take of a column, one line.
QString Facts(const KQColumnItem& c)
{
    // The order and labels are the format in which the expected lines of the cases are written,
    // for example INT|len=4|prec=10|scale=0|sql=4|sqldata=4|null=N|def= for c_auto. An empty fact
    // leaves its label with nothing behind it, and a null string reads the same as an empty one,
    // so the comparison does not tell those two apart.
    return QStringList{c.m_dataType,
                       QStringLiteral("len=") + c.m_length,
                       QStringLiteral("prec=") + c.m_precision,
                       QStringLiteral("scale=") + c.m_scale,
                       QStringLiteral("sql=") + QString::number(c.m_sqlType),
                       QStringLiteral("sqldata=") + QString::number(c.m_sqlDataType),
                       QStringLiteral("null=") + c.m_allowNulls,
                       QStringLiteral("def=") + c.m_defaultValue}
        .join(QLatin1Char('|'));
}

// One connection to a DBMS's left data source, with the objects a test creates there. The order of
// calls is Open, then Make for the types the columns need, then Table, then ExpectSameFacts; the
// destructor removes what was created, also when an ASSERT has left the test early.
class TypeTable
{
public:
    // A DBMS that is not among the test databases leaves dsn empty. OPEN_TABLE turns that into a
    // skipped test, and Open into false.
    explicit TypeTable(const std::string& dbms) : m_dbms(dbms)
    {
        if (const TestDbms* d = FindTestDbms(dbms))
            dsn = QString::fromStdString(d->leftDsn);
    }
    // Drops in the reverse order of creation, so that the table goes before the domains and types
    // its columns use. This runs in the destructor's body, while conn, a member, still exists.
    ~TypeTable()
    {
        if (conn.IsOpen())
            for (auto it = drops.rbegin(); it != drops.rend(); ++it)
                conn.ExecDirect(*it);
    }
    // The connection answers 1 for success, and an empty dsn is refused before a connection is
    // tried.
    bool Open() { return !dsn.isEmpty() && conn.Open(dsn) == 1; }
    // Runs create after drop; drop runs again at the end.
    bool Make(const QString& create, const QString& drop)
    {
        // The result is ignored, since there is normally nothing to drop. The drop clears what an
        // interrupted run left behind; with CASCADE, a leftover domain goes even if a leftover
        // table still has a column of it.
        conn.ExecDirect(drop);
        QString error;
        if (conn.ExecDirect(create, &error) != 1) {
            // The failure is recorded with the server's message here, and the false answer lets
            // the caller's ASSERT_TRUE end the test.
            ADD_FAILURE() << create.toStdString() << ": " << error.toStdString();
            return false;
        }
        // Recorded after the create has succeeded, so the order of the list is the order in which
        // the objects came to exist, which the destructor relies on.
        drops.push_back(drop);
        return true;
    }
    // Puts the cases side by side as the columns of one table: c_int INT and c_text TEXT become
    // CREATE TABLE name (c_int INT, c_text TEXT). A single declaration that the server refuses
    // therefore fails the whole test, with the complete statement in the message.
    bool Table(const QString& name, const std::vector<ColumnCase>& cases)
    {
        QStringList body;
        for (const ColumnCase& c : cases)
            body << QString::fromUtf8(c.name) + QLatin1Char(' ') + QString::fromUtf8(c.declaration);
        // Name and body go into one arg call, which fills both places in a single pass, so a
        // percent sign in a declaration would not be taken for a place marker.
        return Make(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(name, body.join(QStringLiteral(", "))),
            QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
    }

    // The driver's column catalog rows of the table, by column name.
    QHash<QString, QString> DriverFacts(const QString& table)
    {
        // Keyed by the name as the catalog gives it, without quotes. A name that came twice would
        // keep its last row.
        QHash<QString, QString> out;
        odbc::Statement st(*conn.Database());
        EXPECT_TRUE(st.ok());
        // These checks record a failure and go on, because an ASSERT cannot be used in a function
        // that returns a value. After a failed select the fetch loop below decides when to end.
        EXPECT_TRUE(odbc::Succeeded(KQSelectColumnProperties(&st, &conn, table, QString())));
        KQCatalogTarget target{table, QString(), QString()};
        // The loop ends at the first fetch that does not succeed. SQL_NO_DATA is the regular end
        // of the rows; another code is recorded as a failure, so a broken read does not pass for a
        // short table.
        for (;;) {
            // A new item for each row, so that a field the fetch leaves alone cannot keep the
            // value of the column before.
            KQColumnItem item;
            const SQLRETURN rc = KQFetchColumnProperties(&st, &conn, &item, &target);
            if (!odbc::Succeeded(rc)) {
                EXPECT_EQ(rc, SQL_NO_DATA);
                break;
            }
            out.insert(item.m_columnName, Facts(item));
        }
        return out;
    }

    // The reader's columns of the table, alone and in the read of the whole schema.
    QHash<QString, QString> ReaderFacts(const QString& table, bool wholeSchema)
    {
        QHash<QString, QString> out;
        // The reader is chosen by the open connection, so conn must be open before this is called.
        const KQCatalogReader* reader = KQCatalogReaderOf(&conn);
        EXPECT_NE(reader, nullptr);
        // EXPECT_NE has only recorded the failure; without this return the call below would go
        // through a null pointer.
        if (!reader)
            return out;
        std::vector<KQCatalogColumn> columns;
        QString error;
        // An empty table name asks for the whole schema. Both ways of reading must give the same
        // facts, which is why ExpectSameFacts calls this once with each.
        EXPECT_EQ(reader->ReadColumns(&conn, KQGetQualifier(&conn), wholeSchema ? QString() : table,
                                      &columns, &error),
                  1)
            << error.toStdString();
        // The read of the whole schema brings the columns of other tables too, and some may bear
        // the same names, so rows are kept by an exact match of the table name.
        for (const KQCatalogColumn& c : columns)
            if (c.table == table)
                out.insert(c.column.m_columnName, Facts(c.column));
        return out;
    }

    // Each case whose reader facts differ from the driver's, with both.
    void ExpectSameFacts(const QString& table, const std::vector<ColumnCase>& cases)
    {
        // The driver is asked once, and its rows serve as the measure for both reads of the
        // reader.
        const QHash<QString, QString> driver = DriverFacts(table);
        // First the read of the one table, then that of the whole schema; the message of a failure
        // says which.
        for (const bool wholeSchema : {false, true}) {
            const QHash<QString, QString> reader = ReaderFacts(table, wholeSchema);
            for (const ColumnCase& c : cases) {
                // The catalogs give names without quotes, so the case "c_Upper" is looked up as
                // c_Upper.
                const QString name = QString::fromUtf8(c.name).remove(QLatin1Char('"'));
                // Without this check, a column missing from both maps would compare an empty text
                // with an empty text and pass. It holds for cases with their own facts too: the
                // driver must at least list the column.
                ASSERT_TRUE(driver.contains(name)) << c.name;
                const std::string expected =
                    c.facts ? std::string(c.facts) : driver.value(name).toStdString();
                // A column the reader lacks gives an empty text here, which differs from a line of
                // Facts and so fails. EXPECT goes on to the next case, so one run lists the
                // differing columns together.
                EXPECT_EQ(reader.value(name).toStdString(), expected)
                    << m_dbms << " " << c.name << " " << c.declaration
                    << (wholeSchema ? " (schema read)" : " (table read)");
            }
        }
    }

    // Its texts explain a failed Open in OPEN_TABLE. It is declared before conn and is therefore
    // destroyed after it.
    RecordingBoxes boxes;
    QString dsn;
    KQConnection conn;
    // The drop statements in the order of creation; the destructor walks them backwards.
    std::vector<QString> drops;

private:
    // Used for the messages of failed comparisons.
    std::string m_dbms;
};

// A macro rather than a function because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which must be the test itself. The dbms argument has to be a string literal, since it
// is joined to its neighbours in the skip message. A DBMS without a data source skips the test,
// while one that has a data source but cannot be opened fails it.
#define OPEN_TABLE(t, dbms)                                                                        \
    TypeTable t(dbms);                                                                             \
    if (!TestDatabasesConfigured() || t.dsn.isEmpty())                                             \
        GTEST_SKIP() << "no " dbms " test server";                                                 \
    ASSERT_TRUE(t.Open()) << t.boxes.texts.join(QLatin1Char('\n')).toStdString()

// SQLite keeps a declared type as it was written, so the cases vary case, blanks and arguments:
// varchar ( 12 ) beside VARCHAR(10), DECIMAL(10 ,5) beside DECIMAL(10, 5). None of them has facts
// of its own, so the driver's line is expected throughout.
TEST(ColumnTypeFacts, SqliteDeclaredTypesOfEveryAffinity)
{
    const std::vector<ColumnCase> cases = {
        {"c_integer", "INTEGER"},
        {"c_int", "INT"},
        {"c_tinyint", "TINYINT"},
        {"c_smallint", "SMALLINT"},
        {"c_mediumint", "MEDIUMINT"},
        {"c_bigint", "BIGINT"},
        {"c_ubigint", "UNSIGNED BIG INT"},
        {"c_int2", "INT2"},
        {"c_int8", "INT8"},
        {"c_text", "TEXT"},
        {"c_varchar10", "VARCHAR(10)"},
        {"c_varchar_spaced", "varchar ( 12 )"},
        {"c_character", "CHARACTER(20)"},
        {"c_varying", "VARYING CHARACTER(255)"},
        {"c_nchar", "NCHAR(55)"},
        {"c_native", "NATIVE CHARACTER(70)"},
        {"c_nvarchar", "NVARCHAR(100)"},
        {"c_clob", "CLOB"},
        {"c_blob", "BLOB"},
        {"c_none", ""},
        {"c_real", "REAL"},
        {"c_double", "DOUBLE"},
        {"c_double_precision", "DOUBLE PRECISION"},
        {"c_float", "FLOAT"},
        {"c_numeric", "NUMERIC"},
        {"c_numeric52", "NUMERIC(5,2)"},
        {"c_decimal", "DECIMAL(10, 5)"},
        {"c_decimal1", "DECIMAL(7)"},
        {"c_boolean", "BOOLEAN"},
        {"c_date", "DATE"},
        {"c_datetime", "DATETIME"},
        {"c_timestamp", "TIMESTAMP"},
        {"c_time", "TIME"},
        {"c_binary", "BINARY(16)"},
        {"c_varbinary", "VARBINARY(20)"},
        {"c_own", "MyOwnType"},
        {"c_notnull", "TEXT NOT NULL DEFAULT 'x'"},
        {"c_default", "INTEGER DEFAULT 42"},
        {"c_lower", "varchar(30)"},
        {"c_uuid", "UUID"},
        {"c_json", "JSON"},
        {"c_interval", "INTERVAL"},
        {"c_int_unsigned", "INT UNSIGNED"},
        {"c_integer11", "INTEGER(11)"},
        {"c_bigint8", "BIGINT(8)"},
        {"c_bit", "BIT"},
        {"c_bool", "BOOL"},
        {"c_longtext", "LONGTEXT"},
        {"c_longvarchar", "LONGVARCHAR"},
        {"c_longvarbinary", "LONGVARBINARY"},
        {"c_text100", "TEXT(100)"},
        {"c_blob100", "BLOB(100)"},
        {"c_float10", "FLOAT(10)"},
        {"c_real102", "REAL(10,2)"},
        {"c_decimal_spaced", "DECIMAL(10 ,5)"},
        {"c_timestamp3", "TIMESTAMP(3)"},
        {"c_time3", "TIME(3)"},
        {"c_datetime2", "DATETIME2"},
        {"c_datetime3", "DATETIME(3)"},
        {"c_timestamp_ds", "TIMESTAMP(10,2)"},
        {"c_char", "CHAR"},
        {"c_pk", "INTEGER PRIMARY KEY"},
        {"c_default_quote", "TEXT DEFAULT 'it''s'"},
        {"c_default_expr", "INTEGER DEFAULT (1 + 2)"},
        {"c_default_now", "TEXT DEFAULT CURRENT_TIMESTAMP"},
        {"c_default_null", "TEXT DEFAULT NULL"},
        {"c_default_negative", "INTEGER DEFAULT -1"},
        {"c_default_blob", "BLOB DEFAULT x'00'"},
        {"c_default_empty", "TEXT DEFAULT ''"},
        {"c_text_nn", "TEXT NOT NULL"},
    };
    OPEN_TABLE(t, "SQLite");
    ASSERT_TRUE(t.Table(QStringLiteral("kq110d_types"), cases));
    t.ExpectSameFacts(QStringLiteral("kq110d_types"), cases);
}

// The domains, the enum and the composite type must exist before the table that names them. As the
// table is made last, it is dropped first.
TEST(ColumnTypeFacts, PostgreSqlEveryBuiltInType)
{
    // The driver's sizes of intervals follow no rule: the reader gives 255.
    static const char kInterval[] = "interval|len=255|prec=|scale=|sql=-9|sqldata=-9|null=Y|def=";
    // c_generated computes from c_integer, so that case must keep its name. The quotes in "char"
    // are part of the type: PostgreSQL's one-byte type is another one than char. The quoted
    // c_Upper keeps its capital, which PostgreSQL would otherwise fold to lower case.
    const std::vector<ColumnCase> cases = {
        {"c_smallint", "smallint"},
        {"c_integer", "integer NOT NULL"},
        {"c_bigint", "bigint"},
        {"c_serial", "serial"},
        {"c_bigserial", "bigserial"},
        {"c_smallserial", "smallserial"},
        {"c_numeric", "numeric"},
        {"c_numeric102", "numeric(10,2)"},
        {"c_numeric5", "numeric(5)"},
        {"c_real", "real"},
        {"c_double", "double precision"},
        {"c_money", "money"},
        {"c_varchar20", "varchar(20) DEFAULT 'abc'"},
        {"c_varchar", "varchar"},
        {"c_varchar_nn", "varchar(10) NOT NULL"},
        {"c_char5", "char(5)"},
        {"c_bpchar", "bpchar"},
        {"c_char1", "\"char\""},
        {"c_name", "name"},
        {"c_text", "text"},
        {"c_bytea", "bytea"},
        {"c_bit3", "bit(3)"},
        {"c_varbit5", "bit varying(5)"},
        {"c_varbit", "varbit"},
        {"c_boolean", "boolean DEFAULT true"},
        {"c_date", "date"},
        {"c_time", "time"},
        {"c_time3", "time(3)"},
        {"c_timetz", "timetz"},
        {"c_timetz2", "time(2) with time zone"},
        {"c_timestamp", "timestamp DEFAULT now()"},
        {"c_timestamp0", "timestamp(0)"},
        {"c_timestamptz", "timestamptz"},
        {"c_timestamptz3", "timestamptz(3)"},
        {"c_interval", "interval", kInterval},
        {"c_interval_ym", "interval year to month", kInterval},
        {"c_interval_ds2", "interval day to second(2)", kInterval},
        {"c_interval3", "interval(3)", kInterval},
        {"c_interval0", "interval(0)", kInterval},
        {"c_interval6", "interval(6)", kInterval},
        {"c_interval_year", "interval year", kInterval},
        {"c_interval_month", "interval month", kInterval},
        {"c_interval_day", "interval day", kInterval},
        {"c_interval_hour", "interval hour", kInterval},
        {"c_interval_dh", "interval day to hour", kInterval},
        {"c_interval_ms", "interval minute to second", kInterval},
        {"c_interval_s2", "interval second(2)", kInterval},
        {"c_interval_hs", "interval hour to second", kInterval},
        {"c_timetz0", "timetz(0)"},
        {"c_timetz6", "timetz(6)"},
        {"c_time0", "time(0)"},
        {"c_varbit1", "varbit(1)"},
        {"c_varbit3", "varbit(3)"},
        {"c_varbit8", "varbit(8)"},
        {"c_identity", "integer GENERATED ALWAYS AS IDENTITY"},
        {"c_generated", "integer GENERATED ALWAYS AS (c_integer * 2) STORED"},
        {"c_bit", "bit"},
        {"c_uuid", "uuid"},
        {"c_json", "json"},
        {"c_jsonb", "jsonb"},
        {"c_xml", "xml"},
        {"c_inet", "inet"},
        {"c_cidr", "cidr"},
        {"c_macaddr", "macaddr"},
        {"c_macaddr8", "macaddr8"},
        {"c_point", "point"},
        {"c_line", "line"},
        {"c_lseg", "lseg"},
        {"c_box", "box"},
        {"c_path", "path"},
        {"c_polygon", "polygon"},
        {"c_circle", "circle"},
        {"c_int4range", "int4range"},
        {"c_int8range", "int8range"},
        {"c_numrange", "numrange"},
        {"c_tsrange", "tsrange"},
        {"c_tstzrange", "tstzrange"},
        {"c_daterange", "daterange"},
        {"c_tsvector", "tsvector"},
        {"c_tsquery", "tsquery"},
        {"c_oid", "oid"},
        {"c_regclass", "regclass"},
        {"c_pg_lsn", "pg_lsn"},
        {"c_int_array", "integer[]"},
        {"c_text_array", "text[]"},
        {"c_varchar_array", "varchar(10)[]"},
        {"c_bpchar_array", "char(3)[]"},
        {"c_numeric_array", "numeric(5,2)[]"},
        {"c_domain_text", "kq110d_code"},
        {"c_domain_numeric", "kq110d_amount"},
        {"c_enum", "kq110d_mood"},
        {"c_composite", "kq110d_pair"},
        {"\"c_Upper\"", "integer"},
    };
    OPEN_TABLE(t, "PostgreSQL");
    ASSERT_TRUE(t.Make(QStringLiteral("CREATE DOMAIN kq110d_code AS varchar(10)"),
                       QStringLiteral("DROP DOMAIN IF EXISTS kq110d_code CASCADE")));
    ASSERT_TRUE(t.Make(QStringLiteral("CREATE DOMAIN kq110d_amount AS numeric(7,3)"),
                       QStringLiteral("DROP DOMAIN IF EXISTS kq110d_amount CASCADE")));
    ASSERT_TRUE(t.Make(QStringLiteral("CREATE TYPE kq110d_mood AS ENUM ('sad', 'happy')"),
                       QStringLiteral("DROP TYPE IF EXISTS kq110d_mood CASCADE")));
    ASSERT_TRUE(t.Make(QStringLiteral("CREATE TYPE kq110d_pair AS (a integer, b text)"),
                       QStringLiteral("DROP TYPE IF EXISTS kq110d_pair CASCADE")));
    ASSERT_TRUE(t.Table(QStringLiteral("kq110d_types"), cases));
    t.ExpectSameFacts(QStringLiteral("kq110d_types"), cases);
}

TEST(ColumnTypeFacts, MariaDbEveryType)
{
    // Not const, because types the server proves to know are appended below. VARCHAR(20) takes up
    // to 60 bytes in utf8mb3 and 80 in utf8mb4, which tells sizes in bytes from sizes in
    // characters. The brackets inside the values of c_enum_paren catch a reader that cuts the type
    // at a bracket, and the default 'NULL' is a text, unlike DEFAULT NULL. c_generated needs
    // c_int, and an AUTO_INCREMENT column must be a key.
    std::vector<ColumnCase> cases = {
        {"c_tinyint", "TINYINT"},
        {"c_tinyint_u", "TINYINT UNSIGNED"},
        {"c_smallint", "SMALLINT"},
        {"c_smallint_uz", "SMALLINT UNSIGNED ZEROFILL"},
        {"c_mediumint", "MEDIUMINT"},
        {"c_mediumint_u", "MEDIUMINT UNSIGNED"},
        {"c_int", "INT NOT NULL DEFAULT 7"},
        {"c_int_u", "INT UNSIGNED"},
        {"c_int5z", "INT(5) ZEROFILL"},
        {"c_bigint", "BIGINT"},
        {"c_bigint_u", "BIGINT UNSIGNED"},
        {"c_bool", "BOOL"},
        {"c_bit1", "BIT(1)"},
        {"c_bit10", "BIT(10)"},
        {"c_decimal", "DECIMAL"},
        {"c_decimal102", "DECIMAL(10,2)"},
        {"c_decimal_u", "DECIMAL(65,30) UNSIGNED"},
        {"c_decimal65", "DECIMAL(65,30)"},
        {"c_decimal102_u", "DECIMAL(10,2) UNSIGNED"},
        {"c_decimal50_u", "DECIMAL(5,0) UNSIGNED"},
        {"c_float73_u", "FLOAT(7,3) UNSIGNED"},
        {"c_float", "FLOAT"},
        {"c_float10", "FLOAT(10)"},
        {"c_float30", "FLOAT(30)"},
        {"c_float73", "FLOAT(7,3)"},
        {"c_double", "DOUBLE"},
        {"c_double104", "DOUBLE(10,4)"},
        {"c_double_u", "DOUBLE UNSIGNED"},
        {"c_char5", "CHAR(5)"},
        {"c_char_latin1", "CHAR(5) CHARACTER SET latin1"},
        {"c_varchar_utf8mb3", "VARCHAR(20) CHARACTER SET utf8mb3"},
        {"c_varchar_utf8mb4", "VARCHAR(20) CHARACTER SET utf8mb4 DEFAULT 'abc'"},
        {"c_varchar_ucs2", "VARCHAR(20) CHARACTER SET ucs2"},
        {"c_varchar_utf16", "VARCHAR(20) CHARACTER SET utf16"},
        {"c_varchar_utf32", "VARCHAR(20) CHARACTER SET utf32"},
        {"c_varchar_latin1", "VARCHAR(300) CHARACTER SET latin1"},
        {"c_binary", "BINARY(4)"},
        {"c_varbinary", "VARBINARY(30)"},
        {"c_tinytext", "TINYTEXT"},
        {"c_text", "TEXT"},
        {"c_text_latin1", "TEXT CHARACTER SET latin1"},
        {"c_mediumtext", "MEDIUMTEXT"},
        {"c_longtext", "LONGTEXT"},
        {"c_tinyblob", "TINYBLOB"},
        {"c_blob", "BLOB"},
        {"c_mediumblob", "MEDIUMBLOB"},
        {"c_longblob", "LONGBLOB"},
        {"c_enum", "ENUM('a','bb','ccc')"},
        {"c_enum_latin1", "ENUM('x','yy') CHARACTER SET latin1"},
        {"c_set", "SET('x','yy')"},
        {"c_date", "DATE"},
        {"c_time", "TIME"},
        {"c_time3", "TIME(3)"},
        {"c_datetime", "DATETIME"},
        {"c_datetime6", "DATETIME(6)"},
        {"c_timestamp", "TIMESTAMP NULL"},
        // The driver reports every TIMESTAMP and AUTO_INCREMENT column nullable; the catalog's
        // NOT NULL is what the properties show.
        {"c_timestamp_nn", "TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP",
         "TIMESTAMP|len=16|prec=|scale=|sql=93|sqldata=9|null=N|def=current_timestamp()"},
        {"c_timestamp2", "TIMESTAMP(2) NULL"},
        {"c_year", "YEAR"},
        {"c_json", "JSON"},
        {"c_geometry", "GEOMETRY"},
        {"c_point", "POINT"},
        {"c_linestring", "LINESTRING"},
        {"c_polygon", "POLYGON"},
        {"c_enum_paren", "ENUM('a)','(b')"},
        {"c_generated", "INT AS (c_int * 2) VIRTUAL"},
        {"c_default_null", "VARCHAR(5) DEFAULT NULL"},
        {"c_int_nn", "INT NOT NULL"},
        {"c_varchar_nn", "VARCHAR(10) NOT NULL"},
        {"c_default_text_null", "VARCHAR(5) DEFAULT 'NULL'"},
        {"c_auto", "INT AUTO_INCREMENT PRIMARY KEY",
         "INT|len=4|prec=10|scale=0|sql=4|sqldata=4|null=N|def="},
    };
    OPEN_TABLE(t, "MariaDB");
    // The types a newer server has.
    for (const ColumnCase& c : {ColumnCase{"c_inet6", "INET6"}, ColumnCase{"c_uuid", "UUID"},
                                ColumnCase{"c_inet4", "INET4"}}) {
        QString error;
        // A temporary table belongs to this connection, so a probe leaves nothing in the schema
        // for others, even if the test ends early.
        const QString probe = QStringLiteral("CREATE TEMPORARY TABLE kq110d_probe (c %1)")
                                  .arg(QString::fromUtf8(c.declaration));
        // A refused probe is no failure: the type is simply left out of the cases, because inside
        // the one CREATE TABLE it would make the whole statement fail.
        if (t.conn.ExecDirect(probe, &error) == 1) {
            // Dropped at once, since the next probe uses the same table name.
            t.conn.ExecDirect(QStringLiteral("DROP TEMPORARY TABLE kq110d_probe"));
            // The copy holds pointers to string literals, which outlive the loop's temporary list.
            cases.push_back(c);
        }
    }
    // Must come after the probes, when the list of cases is complete; the same list then drives
    // the comparison.
    ASSERT_TRUE(t.Table(QStringLiteral("kq110d_types"), cases));
    t.ExpectSameFacts(QStringLiteral("kq110d_types"), cases);
}

} // namespace
