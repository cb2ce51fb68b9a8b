// The parts of the connection layer that need no database: DBMS recognition, delimiters,
// error texts, text helpers, qualified names, connect strings and SQL templates.

#include "dbtestutil.h"

#include "core/settings/settings.h"
#include "core/settings/sqltemplatestore.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/texthelpers.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace kqtest;

namespace {

// One row of the recognition table. The label becomes part of the test's name through
// KQ_PARAM_NAME, and GoogleTest accepts only letters, digits and underscores there and needs each
// name to be unique within the suite.
struct RecognitionCase
{
    const char* label;
    const char* dbmsName;
    const char* databaseName;
    // The expected code is kept as the plain number, so renumbering a database type shows up here
    // as a failure.
    int type;
};

class Recognition : public testing::TestWithParam<RecognitionCase>
{
};

TEST_P(Recognition, NamesGiveTypes)
{
    // Both names are decoded as UTF-8. A row with "" passes an empty database name, so recognition
    // has to work from the DBMS name alone.
    EXPECT_EQ(KQConnection::RecognizeDbmsType(QString::fromUtf8(GetParam().dbmsName),
                                              QString::fromUtf8(GetParam().databaseName)),
              GetParam().type);
}

// Several rows differ in one detail to pin down a rule. "Microsoft SQL Server" gives 1 but "SQL
// Server" alone gives 13. "Access" gets 19, the same as the unknown "Frobnicator", while "Oracle
// ACCESS" gets 2. For FoxPro the database name decides: "x.dbc" gives 6 and the folder "C:/data"
// gives 4. MariaDB and MySQL share 9.
INSTANTIATE_TEST_SUITE_P(
    Dbms, Recognition,
    testing::Values(RecognitionCase{"SQLite", "SQLite", "", 8},
                    RecognitionCase{"PostgreSQL", "PostgreSQL", "", 11},
                    RecognitionCase{"MariaDB", "MariaDB", "", 9},
                    RecognitionCase{"MySQL", "MySQL", "", 9},
                    RecognitionCase{"MicrosoftSqlServer", "Microsoft SQL Server", "", 1},
                    RecognitionCase{"SqlServerWithoutMicrosoft", "SQL Server", "", 13},
                    RecognitionCase{"AccessMixedCase", "Access", "", 19},
                    RecognitionCase{"OracleAndACCESS", "Oracle ACCESS", "", 2},
                    RecognitionCase{"FoxProContainer", "FoxPro", "x.dbc", 6},
                    RecognitionCase{"FoxProFreeTables", "FoxPro", "C:/data", 4},
                    RecognitionCase{"Text", "text", "", 12},
                    RecognitionCase{"Unknown", "Frobnicator", "", 19}),
    KQ_PARAM_NAME(RecognitionCase, label));

// The inputs of one delimiter choice and the pair expected from it. The fields start and end hold
// character codes, for example 91 for "[" and 93 for "]", while quote is the text that the driver
// reports.
struct DelimiterCase
{
    const char* label;
    int use;
    int useDb;
    int start;
    int end;
    const char* quote;
    const char* wantStart;
    const char* wantEnd;
};

class Delimiters : public testing::TestWithParam<DelimiterCase>
{
};

TEST_P(Delimiters, FollowSettingsAndQuote)
{
    const DelimiterCase& c = GetParam();
    // The chooser gets the settings as arguments and returns both delimiters, so these rows need
    // neither a settings store nor a connection.
    const KQDelimiters d =
        KQChooseDelimiters(c.use, c.useDb, c.start, c.end, QString::fromUtf8(c.quote));
    EXPECT_EQ(d.start, QString::fromUtf8(c.wantStart));
    EXPECT_EQ(d.end, QString::fromUtf8(c.wantEnd));
}

// With use 0 both results are empty, whatever the other fields hold. With use 1 and useDb 1 the
// driver's quote serves on both sides, even when it is empty. With useDb 0 the codes count: 60 and
// 62 give "<" and ">", and a start code of 0 falls back to "[". Only the low byte of a code is
// used, so 0x100 + '{' = 0x17B is cut to 0x7B, which is "{" again.
INSTANTIATE_TEST_SUITE_P(
    Settings, Delimiters,
    testing::Values(DelimiterCase{"DriverQuote", 1, 1, 91, 93, "\"", "\"", "\""},
                    DelimiterCase{"NoQuoteFromDriver", 1, 1, 91, 93, "", "", ""},
                    DelimiterCase{"NoDelimiters", 0, 1, 91, 93, "\"", "", ""},
                    DelimiterCase{"NoDelimitersEvenWithCodes", 0, 0, 60, 62, "`", "", ""},
                    DelimiterCase{"OwnCodes", 1, 0, 60, 62, "\"", "<", ">"},
                    DelimiterCase{"ZeroStartIsBracket", 1, 0, 0, 93, "\"", "[", "]"},
                    DelimiterCase{"LowByteOnly", 1, 0, 0x100 + '{', 0x200 + '}', "", "{", "}"}),
    KQ_PARAM_NAME(DelimiterCase, label));

// Runs the same choice through stored settings. StartDelimiter is stored as 0 and EndDelimiter is
// not stored at all, so the two fallbacks can be told apart by what the store holds afterwards.
TEST(DelimiterSettings, MissingEndDelimiterIsBracketAndWritten)
{
    SettingsPlace place;
    const QString dsn = QStringLiteral("kq6_delims");
    KQSetConSettingInt(dsn, QStringLiteral("UseDbDelimiters"), 0);
    KQSetConSettingInt(dsn, QStringLiteral("StartDelimiter"), 0);
    const KQDelimiters d = KQReadDelimiters(dsn, QStringLiteral("\""));
    EXPECT_EQ(d.start, QStringLiteral("["));
    EXPECT_EQ(d.end, QStringLiteral("]"));
    // The "[" is a substitute made while reading, so the stored 0 stays. The end code and
    // UseDelimiters were not set by this test, and reading the delimiters has written them as 93
    // and 1. The -1 passed here differs from each expected value.
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("StartDelimiter"), -1, 0), 0);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("EndDelimiter"), -1, 0), 93);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("UseDelimiters"), -1, 0), 1);
}

// One driver message with its SQLSTATE and the text the user should see: the state in brackets,
// one blank, then what remains of the message.
struct ErrorTextCase
{
    const char* label;
    const char* state;
    const char* message;
    const char* want;
};

class ErrorText : public testing::TestWithParam<ErrorTextCase>
{
};

TEST_P(ErrorText, DropsLeadingComponentNamesOnly)
{
    EXPECT_EQ(KQFormatOdbcErrorText(QString::fromUtf8(GetParam().state),
                                    QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().want));
}

// Bracketed parts are dropped only while they stand at the front, so 'a[1]' and 'x]' in the
// message body survive. A blank between two prefixes goes with them, but the blank after the last
// one stays: "[A] [B] failed" leaves " failed", and with the separating blank the result has two.
// A bracket that is never closed is no prefix, so "[abc" is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorText,
    testing::Values(
        ErrorTextCase{
            "DriverManager", "IM002",
            "[unixODBC][Driver Manager]Data source name not found and no default driver specified",
            "[IM002] Data source name not found and no default driver specified"},
        ErrorTextCase{"BracketInBody", "42S22", "[ma-3.1.15][10.11]Unknown column 'a[1]' in 'x]'",
                      "[42S22] Unknown column 'a[1]' in 'x]'"},
        ErrorTextCase{"TwoPrefixesKeepTheBlank", "HY000", "[A][B] failed", "[HY000]  failed"},
        ErrorTextCase{"BlankBetweenPrefixes", "HY000", "[A] [B] failed", "[HY000]  failed"},
        ErrorTextCase{"NoPrefix", "42P01", "ERROR: relation \"t\" does not exist",
                      "[42P01] ERROR: relation \"t\" does not exist"},
        ErrorTextCase{"UnclosedBracket", "HY000", "[abc", "[HY000] [abc"}),
    KQ_PARAM_NAME(ErrorTextCase, label));

TEST(TextHelpers, TrimsAsTheStatementsNeedThem)
{
    struct Case
    {
        QString in;
        QString want;
    };
    // KQTrim strips the outer blanks and then a single semicolon, so "  SELECT 1 ;; " ends as
    // "SELECT 1 ;". The null row compares with ==, which in Qt treats null and empty strings as
    // equal.
    const Case narrow[] = {
        {QStringLiteral("  SELECT 1 ;; "), QStringLiteral("SELECT 1 ;")},
        {QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 1")},
        {QString(), QString()},
    };
    for (const Case& c : narrow)
        EXPECT_EQ(KQTrim(c.in), c.want) << c.in.toStdString();

    const QString cr = QStringLiteral("\r"), lf = QStringLiteral("\n"), tab = QStringLiteral("\t");
    const QString dc4 = QString(QChar(0x14));
    // Each kind of character gets one pass from the left, line feeds before carriage returns. In
    // CR LF the line feed pass meets a CR and does nothing, then the CR pass uncovers a line feed
    // that no later pass removes. In LF CR both passes find their character. Blanks are not
    // stripped, as the row with 0x14 and a tab shows.
    const Case left[] = {
        {cr + lf + QStringLiteral("a"), lf + QStringLiteral("a")}, // the line feed pass ran first
        {lf + cr + QStringLiteral("a"), QStringLiteral("a")},
        {dc4 + tab + QStringLiteral(" a"), QStringLiteral(" a")},
        {lf + tab + lf, lf}, // one pass per kind, in order
    };
    for (const Case& c : left) {
        // The trim functions change their argument in place, so each works on a copy and the row
        // keeps its input for the failure message.
        QString s = c.in;
        KQTrimLeftW(s);
        EXPECT_EQ(s, c.want) << c.in.toStdString();
    }
    // From the right the line feed pass also comes first, which suits the usual CR LF line end:
    // both characters go. With LF CR only the CR goes, because the line feed was still covered
    // during its own pass.
    const Case right[] = {
        {QStringLiteral("a") + cr + lf, QStringLiteral("a")},
        {QStringLiteral("a") + lf + cr, QStringLiteral("a") + lf},
        {QStringLiteral("a ") + dc4, QStringLiteral("a ")},
    };
    for (const Case& c : right) {
        QString s = c.in;
        KQTrimRightW(s);
        EXPECT_EQ(s, c.want) << c.in.toStdString();
    }
    // Unlike KQTrim, this one removes a whole run of trailing semicolons, so "a;;;" gives "a" and
    // ";;;" gives nothing. In "a ;" plus a line feed, the line feed goes first and then the
    // semicolon, but the blank that is now last stays.
    const Case text[] = {
        {lf + lf + tab + tab, QString()},
        {QStringLiteral("a;;;"), QStringLiteral("a")},
        {QStringLiteral("a ;") + lf, QStringLiteral("a ")},
        {QStringLiteral(";;;"), QString()},
    };
    for (const Case& c : text)
        EXPECT_EQ(KQTrimTextW(c.in), c.want) << c.in.toStdString();
}

TEST(TextHelpers, Utf8RoundTripAndUnpairedSurrogates)
{
    // Covers UTF-8 lengths from one to four bytes. The last two code points before "z" lie beyond
    // U+FFFF, so each takes two QChars in the string and four bytes when encoded: 8 QChars become
    // 1 + 2 + 3 + 4 + 4 + 1 = 15 bytes.
    const QString text = QStringLiteral("a\u00e9\u4e2d") +
                         QString::fromUcs4(U"\U0001F600\U00010348", 2) + QStringLiteral("z");
    EXPECT_EQ(KQWideToAnsi(text), text.toUtf8());
    EXPECT_EQ(KQAnsiToWide(KQWideToAnsi(text)), text);
    // A null pointer is valid input and gives a string equal to the empty one. The cast gives the
    // argument a definite pointer type.
    EXPECT_EQ(KQAnsiToWide(static_cast<const char*>(nullptr)), QString());
    // 0xD800 is the first half of a surrogate pair and 0xDC00 a second half, but a "b" stands
    // between them, so they form no pair. Each must turn into a single "?" and leave its
    // neighbours alone.
    QString lone = QStringLiteral("a");
    lone += QChar(0xD800);
    lone += QStringLiteral("b");
    lone += QChar(0xDC00);
    EXPECT_EQ(KQWideToAnsi(lone), QByteArray("a?b?"));
    EXPECT_EQ(KQWideReplaceChar(QStringLiteral("a.b.c"), QLatin1Char('.'), QLatin1Char(',')),
              QStringLiteral("a,b,c"));
}

TEST(QualifiedNames, OwnerNameAndDelimiters)
{
    struct Case
    {
        QString owner, name;
        int quote;
        QString start, end, want;
    };
    // Only the end delimiter is doubled inside a name: "Or]ders" becomes [Or]]ders], because a
    // single "]" would end the identifier early. An empty owner drops the dot as well, and an
    // empty name gives an empty result even when there is an owner. With quote 0, or with empty
    // delimiters, the names are written bare.
    const Case cases[] = {
        {QStringLiteral("dbo"), QStringLiteral("Orders"), 1, QStringLiteral("["),
         QStringLiteral("]"), QStringLiteral("[dbo].[Orders]")},
        {QString(), QStringLiteral("Orders"), 1, QStringLiteral("["), QStringLiteral("]"),
         QStringLiteral("[Orders]")},
        {QStringLiteral("dbo"), QStringLiteral("Orders"), 0, QStringLiteral("["),
         QStringLiteral("]"), QStringLiteral("dbo.Orders")},
        {QStringLiteral("dbo"), QStringLiteral("Or]ders"), 1, QStringLiteral("["),
         QStringLiteral("]"), QStringLiteral("[dbo].[Or]]ders]")},
        {QStringLiteral("s\"x"), QStringLiteral("a\"b"), 1, QStringLiteral("\""),
         QStringLiteral("\""), QStringLiteral("\"s\"\"x\".\"a\"\"b\"")},
        {QString(), QStringLiteral("a`b"), 1, QStringLiteral("`"), QStringLiteral("`"),
         QStringLiteral("`a``b`")},
        {QStringLiteral("dbo"), QString(), 1, QStringLiteral("["), QStringLiteral("]"), QString()},
        {QString(), QStringLiteral("t"), 1, QString(), QString(), QStringLiteral("t")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQQualifyName(c.owner, c.name, c.quote, c.start, c.end), c.want)
            << c.want.toStdString();
    // This connection is never opened. Setting its owner by hand shows that an owner alone does
    // not yield a qualified name, and that a closed connection answers like a null one.
    // KQGetOwnerName still returns m_owner here.
    KQConnection closed;
    closed.m_owner = QStringLiteral("dbo");
    EXPECT_EQ(KQGetQualifiedName(&closed, QStringLiteral("Orders"), 1), QString());
    EXPECT_EQ(KQGetQualifiedName(nullptr, QStringLiteral("Orders"), 1), QString());
    EXPECT_EQ(KQGetOwnerName(&closed, QStringLiteral("anything")), QStringLiteral("dbo"));
}

// Statements that drop or empty a table must name exactly the object the user confirmed, also
// when the data source writes names without delimiters.
TEST(QualifiedNames, SafeNamesNeverReachAnotherObject)
{
    // The fields start and end are the configured delimiters, and quote is the driver's own, which
    // is the second choice when those are empty. On failure, want is empty and unsafe names the
    // part that could not be written.
    struct Case
    {
        QString owner, name, start, end, quote;
        bool ok;
        QString want;
        // The default lets the rows that succeed leave this field out.
        QString unsafe = QString();
    };
    const QString dq = QStringLiteral("\"");
    const QString bt = QStringLiteral("`");
    // Owner and name are judged one by one, so only the part that needs it is quoted:
    // left.`right.t` keeps the dot inside one identifier instead of pointing at a table in another
    // schema. A plain name holds ASCII letters, digits, "_" or "$" and does not start with a
    // digit, hence the quotes around "1abc" and "Grüße". ODBC drivers report a blank as their
    // quote when they support no quoting, so " " counts as having none.
    const Case cases[] = {
        // With delimiters: as the quoted form, the end delimiter doubled.
        {QStringLiteral("public"), QStringLiteral("odd\"name"), dq, dq, dq, true,
         QStringLiteral("\"public\".\"odd\"\"name\"")},
        {QString(), QStringLiteral("a, b"), QStringLiteral("["), QStringLiteral("]"), dq, true,
         QStringLiteral("[a, b]")},
        // Without: plain names bare, the rest between the driver's quote.
        {QStringLiteral("public"), QStringLiteral("orders_2$"), {}, {}, dq, true,
         QStringLiteral("public.orders_2$")},
        {QStringLiteral("public"), QStringLiteral("a, b"), {}, {}, dq, true,
         QStringLiteral("public.\"a, b\"")},
        {QString(), QStringLiteral("x;y"), {}, {}, bt, true, QStringLiteral("`x;y`")},
        {QString(), QStringLiteral("odd`name"), {}, {}, bt, true, QStringLiteral("`odd``name`")},
        {QStringLiteral("left"), QStringLiteral("right.t"), {}, {}, bt, true,
         QStringLiteral("left.`right.t`")},
        {QStringLiteral("my db"), QStringLiteral("t"), {}, {}, bt, true, QStringLiteral("`my db`.t")},
        {QString(), QStringLiteral("1abc"), {}, {}, dq, true, QStringLiteral("\"1abc\"")},
        {QString(), QStringLiteral("Grüße"), {}, {}, dq, true, QStringLiteral("\"Grüße\"")},
        // Without a usable quote only plain names can be written.
        {QString(), QStringLiteral("t1"), {}, {}, QStringLiteral(" "), true, QStringLiteral("t1")},
        {QString(), QStringLiteral("a, b"), {}, {}, QStringLiteral(" "), false, {}, QStringLiteral("a, b")},
        {QString(), QStringLiteral("shop.orders"), {}, {}, QString(), false, {},
         QStringLiteral("shop.orders")},
        {QStringLiteral("my db"), QStringLiteral("t"), {}, {}, QString(), false, {},
         QStringLiteral("my db")},
        {QString(), QString(), {}, {}, dq, false, {}, {}},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text to prove that the function sets them on every path: a
        // failure must not leave a usable name in got, and a success must clear unsafe.
        QString got = QStringLiteral("stale");
        QString unsafe = QStringLiteral("stale");
        EXPECT_EQ(KQQualifyNameSafely(c.owner, c.name, c.start, c.end, c.quote, &got, &unsafe), c.ok)
            << c.name.toStdString();
        EXPECT_EQ(got, c.want) << c.name.toStdString();
        EXPECT_EQ(unsafe, c.unsafe) << c.name.toStdString();
    }
    KQConnection closed;
    QString got;
    QString unsafe;
    // Without an open connection the answer is false, so a caller that checks it never builds a
    // DROP or DELETE from a leftover name.
    EXPECT_FALSE(KQGetSafeQualifiedName(&closed, QStringLiteral("t"), &got, &unsafe));
    EXPECT_FALSE(KQGetSafeQualifiedName(nullptr, QStringLiteral("t"), &got, &unsafe));
}

TEST(ConnectStrings, NameAsOneAttributeAndStreamingOptions)
{
    struct Case
    {
        QString dsn, library, want, charset = QString();
    };
    // The file name of the driver library selects the extra options, and its folder does not
    // matter. A name with ";" or "=" or a leading blank goes in braces. Otherwise
    // "sq;LoadExt=/x.so" would be read as the name "sq" followed by a second attribute. For the
    // MariaDB driver CHARSET is added when no charset is given, and also for " UTF8MB3", so blanks
    // and case are ignored. "latin1" and "utf8mb4" are left as they are.
    const Case cases[] = {
        {QStringLiteral("a"), QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
         QStringLiteral("DSN=a;StepAPI=1")},
        {QStringLiteral("a"), QStringLiteral("sqlite3odbc.so"), QStringLiteral("DSN=a;StepAPI=1")},
        {QStringLiteral("b"), QStringLiteral("/x/psqlodbcw.so"),
         QStringLiteral("DSN=b;UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0")},
        {QStringLiteral("b"), QStringLiteral("psqlodbca.so"),
         QStringLiteral("DSN=b;UseDeclareFetch=1;Fetch=1000;UseServerSidePrepare=0")},
        {QStringLiteral("we;ird=x"), QStringLiteral("/x/libmaodbc.so"),
         QStringLiteral("DSN={we;ird=x};OPTION=1048578;CHARSET=utf8mb4")},
        {QStringLiteral("m"), QStringLiteral("/x/libmaodbc.so"),
         QStringLiteral("DSN=m;OPTION=1048578"), QStringLiteral("latin1")},
        // utf8 holds no character beyond U+FFFF: the session is asked for utf8mb4.
        {QStringLiteral("m"), QStringLiteral("/x/libmaodbc.so"),
         QStringLiteral("DSN=m;OPTION=1048578;CHARSET=utf8mb4"), QStringLiteral("utf8")},
        {QStringLiteral("m"), QStringLiteral("/x/libmaodbc.so"),
         QStringLiteral("DSN=m;OPTION=1048578;CHARSET=utf8mb4"), QStringLiteral(" UTF8MB3")},
        {QStringLiteral("m"), QStringLiteral("/x/libmaodbc.so"),
         QStringLiteral("DSN=m;OPTION=1048578"), QStringLiteral("utf8mb4")},
        {QStringLiteral("c"), QString(), QStringLiteral("DSN=c")},
        {QStringLiteral("sq;LoadExt=/x.so"), QString(), QStringLiteral("DSN={sq;LoadExt=/x.so}")},
        {QStringLiteral(" d"), QString(), QStringLiteral("DSN={ d}")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQBuildConnectString(c.dsn, c.library, c.charset), c.want);
}

// Stores one SP_BODY template for a database type. The ASSERT needs a void function and leaves
// only this helper, so the calling test goes on after a failed insert.
void StoreTemplate(int dbType, const QString& sql)
{
    KQSqlTemplateStore store(1);
    // Clears the current record first, so that the fields not set below hold no earlier values.
    store.Current().Reset();
    store.Current().dbType = dbType;
    store.Current().dbName = QStringLiteral("test");
    store.Current().objectType = QStringLiteral("SP_BODY");
    store.Current().sql = sql;
    ASSERT_EQ(store.Insert(true), 1);
}

TEST(SqlTemplates, PlaceholdersFilledAsLiterals)
{
    SettingsPlace place;
    QDir().mkpath(place.Folder() + QStringLiteral("/app"));
    // The placeholders stand between single quotes, so a value put in their place must be escaped
    // as the inside of an SQL literal.
    const QString sql = QStringLiteral("SELECT b FROM t WHERE c = 'KQ_CATALOG_NAME' AND s = "
                                       "'KQ_SCHEMA_NAME' AND n = 'KQ_OBJECT_NAME'");
    // The same text is stored for both types, so a difference between their results comes from the
    // type passed to the lookup.
    StoreTemplate(KQ_DB_POSTGRESQL, sql);
    StoreTemplate(KQ_DB_MYSQL, sql);
    struct Case
    {
        const char* label;
        int type;
        QString catalog, schema, object, want;
    };
    // A quote is doubled for both databases: O'Brien becomes O''Brien. A backslash is doubled only
    // for MySQL, where it starts an escape inside a literal by default; on PostgreSQL doubling it
    // would change the value. A null catalog leaves its placeholder standing, and type 77, which
    // has no template, gives an empty string.
    const Case cases[] = {
        {"QuoteDoubled", KQ_DB_POSTGRESQL, QStringLiteral("c"), QStringLiteral("O'Brien"),
         QStringLiteral("p"),
         QStringLiteral("SELECT b FROM t WHERE c = 'c' AND s = 'O''Brien' AND n = 'p'")},
        {"BackslashKeptOutsideMySql", KQ_DB_POSTGRESQL, QStringLiteral("c"), QStringLiteral("a\\b"),
         QStringLiteral("p"),
         QStringLiteral("SELECT b FROM t WHERE c = 'c' AND s = 'a\\b' AND n = 'p'")},
        {"BackslashDoubledOnMySql", KQ_DB_MYSQL, QStringLiteral("c"), QStringLiteral("a\\b"),
         QStringLiteral("p'"),
         QStringLiteral("SELECT b FROM t WHERE c = 'c' AND s = 'a\\\\b' AND n = 'p'''")},
        {"NullCatalogKeepsPlaceholder", KQ_DB_POSTGRESQL, QString(), QStringLiteral("s"),
         QStringLiteral("o"),
         QStringLiteral("SELECT b FROM t WHERE c = 'KQ_CATALOG_NAME' AND s = 's' AND n = 'o'")},
        {"UnknownType", 77, QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("o"),
         QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            KQGetSqlTemplate(c.type, QStringLiteral("SP_BODY"), c.catalog, c.schema, c.object),
            c.want)
            << c.label;
    // The kind is looked up by its first seven characters, as the store keeps it.
    EXPECT_FALSE(
        KQGetSqlTemplate(1, QStringLiteral("SP_NAMES"), QString(), QString(), QString()).isEmpty());
}

} // namespace

namespace {

TEST(TypeInformation, StoredByExactNameAndReplaced)
{
    KQConnection c;
    // A null entry is ignored rather than stored.
    c.AddTypeInfo(nullptr);
    EXPECT_TRUE(c.TypeInfos().empty());
    auto first = std::make_unique<KQTypeInfo>();
    first->typeName = QStringLiteral("NVARCHAR");
    first->dataType = SQL_WVARCHAR;
    first->literalPrefix = QStringLiteral("N'");
    // Ownership passes to the connection, and first is null from here on.
    c.AddTypeInfo(std::move(first));
    auto second = std::make_unique<KQTypeInfo>();
    second->typeName = QStringLiteral("NVARCHAR");
    second->dataType = SQL_WLONGVARCHAR;
    c.AddTypeInfo(std::move(second));
    // The type name is the key, so the second NVARCHAR replaces the first instead of standing
    // beside it, and the lookup below returns the newer data type.
    EXPECT_EQ(c.TypeInfos().size(), 1u);
    EXPECT_EQ(c.GetTypeDataType(QStringLiteral("NVARCHAR")), SQL_WLONGVARCHAR);
    EXPECT_EQ(c.HasTypeInfo(QStringLiteral("NVARCHAR")), 1);
    EXPECT_EQ(c.HasTypeInfo(QStringLiteral("nvarchar")), 0); // case-sensitive
    EXPECT_EQ(c.HasTypeInfo(QString()), 0);
    // The answer for an unknown name is 32768, one more than a 16-bit SQLSMALLINT can hold, so it
    // cannot be mistaken for a real ODBC data type.
    EXPECT_EQ(c.GetTypeDataType(QStringLiteral("never seen")), 32768);
    EXPECT_EQ(c.GetTypeDataType(QString()), 32768);
    EXPECT_EQ(c.FindTypeInfo(QStringLiteral("x")), nullptr);
    c.Reset();
    EXPECT_TRUE(c.TypeInfos().empty());
}

TEST(PersonalSchemas, NamesOfTheSection)
{
    SettingsPlace place;
    // The section is the source name followed by "_PersonalSchema_", and the schema names are its
    // keys. The third entry belongs to another source and must not turn up in the result.
    KQSetConSettingString(QStringLiteral("src_PersonalSchema_"), QStringLiteral("sales"),
                          QStringLiteral("/a.xml"));
    KQSetConSettingString(QStringLiteral("src_PersonalSchema_"), QStringLiteral("hr"),
                          QStringLiteral("/b.xml"));
    KQSetConSettingString(QStringLiteral("other_PersonalSchema_"), QStringLiteral("x"),
                          QStringLiteral("/c.xml"));
    KQConnection c;
    // The list already holds an entry, to show that names are appended. They follow in the order
    // they were written, "sales" before "hr", not sorted.
    QStringList names{QStringLiteral("kept")};
    c.GetPersonalSchemas(QStringLiteral("src"), &names);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("kept"), QStringLiteral("sales"), QStringLiteral("hr")}));
    // A null list is accepted and nothing is returned.
    c.GetPersonalSchemas(QStringLiteral("src"), nullptr);
}

TEST(ClosedConnection, ServicesAnswerNothing)
{
    KQConnection c;
    // These are the values of a connection that was never opened, which other code can read before
    // the first Open.
    EXPECT_EQ(c.IsOpen(), 0);
    EXPECT_EQ(c.m_dbType, KQ_DB_OTHER);
    EXPECT_EQ(c.m_startDelimiter, QStringLiteral("\""));
    EXPECT_EQ(c.m_concatNullIsNull, 1);
    QString error = QStringLiteral("untouched");
    EXPECT_EQ(c.ExecDirect(QStringLiteral("SELECT 1"), &error), 0);
    // A failed allocation must leave the handle null, so that a caller has nothing to free.
    SQLHSTMT h = nullptr;
    EXPECT_FALSE(odbc::Succeeded(c.AllocStmt(&h)));
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(c.HasFunction(SQL_API_SQLGETTYPEINFO), 0);
    EXPECT_EQ(c.KeepAlive(), 0);
    EXPECT_EQ(c.GetCurrentSchema(), QString());
    // A try block is used instead of EXPECT_THROW because the SQLSTATE has to be checked too:
    // 08003 is the ODBC state for a connection that is not open. ADD_FAILURE is reached only when
    // nothing was thrown.
    try {
        c.ExecuteSQL(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "no error";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("08003"));
    }
    // Blanks and a semicolon leave no statement to run, so this returns quietly even though the
    // connection is closed.
    EXPECT_NO_THROW(c.ExecuteSQL(QStringLiteral(" ; ")));
    // Close must also cope with a connection that was never opened.
    c.Close();
}

} // namespace
