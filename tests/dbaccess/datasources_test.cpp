// User and system data sources through the odbcinst layer, in private ODBCINI / ODBCSYSINI
// files: writing, listing, reading, connecting, removing, and the installer's failures.

#include "dbtestutil.h"
#include "support/privateodbc.h"

#include "dbaccess/connection.h"
#include "dbaccess/texthelpers.h"
#include "platform/odbcinstaller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <odbcinst.h>

#include <fstream>

using namespace kqtest;

namespace {

#ifdef KQ6_BROKEN_SYSTEM_FOLDER
// The macro splits the suite into two builds, and it also selects which tests are compiled further
// down. The object is made during static initialization, before the first test runs, so one
// process sees only one kind of system folder.
const PrivateOdbcFiles g_files(false);
#else
const PrivateOdbcFiles g_files(true);
#endif

// The SQLite database file of the test data source (the test servers' odbc.ini of this process).
QString TestSqliteDatabase()
{
    // Scans the ini text line by line. Each line starting with "[" switches inSection on or off,
    // so a Database line of another section is passed over. The match is exact: "Database=" has 9
    // characters, and substr(9) turns "Database=/tmp/a.db" into "/tmp/a.db".
    std::ifstream in(ServerDataSourcesFile().toStdString());
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            inSection = line == "[KQ_SQLite_Left]";
        else if (inSection && line.rfind("Database=", 0) == 0)
            return QString::fromStdString(line.substr(9));
    }
    // A missing file, section or key ends here alike with an empty string, which SetUp reports as
    // a failure.
    return {};
}

// Gives each test fresh ini files, its own settings place and the path of an SQLite database that
// the written data sources can point to.
class DataSources : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes data
        // sources when the private folder could not be made.
        ASSERT_FALSE(g_files.folder.empty());
        // The ini files are shared by the whole process, so entries of an earlier test are cleared
        // here.
        g_files.Reset();
        database = TestSqliteDatabase();
        ASSERT_FALSE(database.isEmpty());
    }

    // Writes an SQLite data source and expects success. The ASSERT leaves only this helper, so a
    // test continues after a failed write and later checks fail as well.
    void Write(KQDsnScope scope, const QString& name, const QString& description)
    {
        QString error;
        ASSERT_TRUE(KQWriteDataSource(scope, name, QStringLiteral("SQLite3"),
                                      {{QStringLiteral("Database"), database},
                                       {QStringLiteral("Description"), description}},
                                      &error))
            << error.toStdString();
        // The installer's config mode applies to the whole process. If a write left it on user or
        // system, later calls would see only one of the two ini files.
        EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
    }

    static QStringList List(KQDsnListing which)
    {
        QStringList names;
        KQListDataSourceNames(&names, which);
        return names;
    }

    SettingsPlace place;
    QString database;
};

#ifndef KQ6_BROKEN_SYSTEM_FOLDER

TEST_F(DataSources, WriteListReadConnectRemove)
{
    Write(KQDsnScope::User, QStringLiteral("kq6_user"), QStringLiteral("U"));
    Write(KQDsnScope::System, QStringLiteral("kq6_sys"), QStringLiteral("S"));
    // The same name goes into both scopes with different descriptions, "U" and "S", so that a read
    // shows which definition it found.
    Write(KQDsnScope::User, QStringLiteral("kq6_both"), QStringLiteral("U"));
    Write(KQDsnScope::System, QStringLiteral("kq6_both"), QStringLiteral("S"));

    struct Case
    {
        KQDsnListing which;
        QStringList present, absent;
    };
    // A name present in both scopes belongs in every listing, while the other two must be missing
    // from the opposite one. The checks use contains, so further entries do no harm.
    const Case cases[] = {
        {KQDsnListing::All, {QStringLiteral("kq6_user"), QStringLiteral("kq6_sys"), QStringLiteral("kq6_both")}, {}},
        {KQDsnListing::User, {QStringLiteral("kq6_user"), QStringLiteral("kq6_both")}, {QStringLiteral("kq6_sys")}},
        {KQDsnListing::System, {QStringLiteral("kq6_sys"), QStringLiteral("kq6_both")}, {QStringLiteral("kq6_user")}},
    };
    for (const Case& c : cases) {
        const QStringList names = List(c.which);
        for (const QString& n : c.present)
            EXPECT_TRUE(names.contains(n)) << n.toStdString() << " in " << names.join(QLatin1Char(',')).toStdString();
        for (const QString& n : c.absent)
            EXPECT_FALSE(names.contains(n)) << n.toStdString();
    }

    QString value;
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::Both, QStringLiteral("kq6_both"), QStringLiteral("description"), &value));
    EXPECT_EQ(value, QStringLiteral("U"));   // the user definition wins; keys ignore case
    // The data source name is matched without regard to case too, and asking for the system scope
    // gets past the user definition of the same name.
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::System, QStringLiteral("KQ6_BOTH"), QStringLiteral("Description"), &value));
    EXPECT_EQ(value, QStringLiteral("S"));
    EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
    // Only the last part of the path is compared, because the driver's folder differs between
    // machines.
    EXPECT_EQ(KQDataSourceDriverLibrary(QStringLiteral("kq6_user")).section(QLatin1Char('/'), -1),
              QStringLiteral("libsqlite3odbc.so"));

    for (const QString& name : {QStringLiteral("kq6_user"), QStringLiteral("kq6_sys"), QStringLiteral("kq6_both")}) {
        // Opening each name proves that the entries work for the driver manager and not just for
        // the installer functions that wrote them.
        KQConnection c;
        EXPECT_EQ(c.Open(name), 1) << name.toStdString();
        EXPECT_EQ(c.m_dbType, KQ_DB_SQLITE);
    }

    QString error;
    // Each removal names one scope and one data source; kq6_both must survive both of them.
    EXPECT_TRUE(KQRemoveDataSource(KQDsnScope::User, QStringLiteral("kq6_user"), &error)) << error.toStdString();
    EXPECT_TRUE(KQRemoveDataSource(KQDsnScope::System, QStringLiteral("kq6_sys"), &error)) << error.toStdString();
    EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
    const QStringList after = List(KQDsnListing::All);
    EXPECT_FALSE(after.contains(QStringLiteral("kq6_user")));
    EXPECT_FALSE(after.contains(QStringLiteral("kq6_sys")));
    EXPECT_TRUE(after.contains(QStringLiteral("kq6_both")));

    QStringList drivers;
    EXPECT_TRUE(KQGetInstalledOdbcDrivers(&drivers, &error)) << error.toStdString();
    EXPECT_TRUE(drivers.contains(QStringLiteral("SQLite3")));
    EXPECT_TRUE(drivers.contains(QStringLiteral("PostgreSQL Unicode")));
}

TEST_F(DataSources, NamesAndValuesTheWriterRefuses)
{
    struct Case
    {
        const char* label;
        QString name;
        KQDsnAttributes attributes;
    };
    // The rows with a bad name carry no attributes, so the name alone must cause the refusal. Its
    // 43 characters exceed ODBC's SQL_MAX_DSN_LENGTH of 32. A line break in a key or value would
    // start a new line in the ini file, and the rest would be read as an entry of its own.
    const Case cases[] = {
        {"LongName", QString(43, QLatin1Char('n')), {}},
        {"Brace", QStringLiteral("a}b"), {}},
        {"Empty", QString(), {}},
        {"ControlCharacter", QStringLiteral("a\tb"), {}},
        {"LineBreakInValue", QStringLiteral("kq6_ok"), {{QStringLiteral("Description"), QStringLiteral("a\nb")}}},
        {"LineBreakInKey", QStringLiteral("kq6_ok"), {{QStringLiteral("Desc\r"), QStringLiteral("a")}}},
    };
    for (const Case& c : cases) {
        // A new string for each row, so a message from the row before cannot satisfy the check
        // below.
        QString error;
        EXPECT_FALSE(KQWriteDataSource(KQDsnScope::User, c.name, QStringLiteral("SQLite3"), c.attributes, &error)) << c.label;
        EXPECT_FALSE(error.isEmpty()) << c.label;
    }
    // The two rows with a valid name must not leave a section behind when their attributes are
    // refused.
    EXPECT_FALSE(List(KQDsnListing::All).contains(QStringLiteral("kq6_ok")));
}

// The section names of the private user odbc.ini, as its text holds them.
QStringList UserSections()
{
    QFile f(QString::fromStdString(g_files.userIni));
    // A file that does not exist counts as one without sections.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList sections;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.trimmed().startsWith('['))
            sections << QString::fromUtf8(line.trimmed());
    return sections;
}

// unixODBC trims names and values and refuses some characters in names; it splits lines over
// 999 bytes. A write answers true only when every value reads back as given, and leaves at
// most one section for the name.
TEST_F(DataSources, AWriteAnswersTrueOnlyForWhatReadsBack)
{
    struct Case
    {
        const char* label;
        QString name;
        KQDsnAttributes attributes;
        bool written;
        int sections; // in odbc.ini afterwards
    };
    const QString d = QStringLiteral("Description");
    const QString pw = QStringLiteral("Password");
    // The limit rows work out as follows: "Description=" takes 12 bytes, so 987 more make a line
    // of exactly 999, which reads back, and 988 make 1000, which does not. Characters such as "=",
    // ";" and "[" are harmless inside a value, whereas blanks or tabs at its ends would be trimmed
    // away and so are refused.
    const Case cases[] = {
        {"TrailingBlankInName", QStringLiteral("Prod "), {{d, QStringLiteral("d")}}, false, 0},
        {"LeadingBlankInName", QStringLiteral(" Prod"), {{d, QStringLiteral("d")}}, false, 0},
        {"Semicolon", QStringLiteral("a;b"), {{d, QStringLiteral("d")}}, false, 0},
        {"EqualsSign", QStringLiteral("a=b"), {{d, QStringLiteral("d")}}, false, 0},
        {"Bracket", QStringLiteral("Prod]x"), {{d, QStringLiteral("d")}}, false, 0},
        {"OuterBlanksInValue", QStringLiteral("Prod"), {{pw, QStringLiteral(" pw ")}}, false, 0},
        {"TabBeforeValue", QStringLiteral("Prod"), {{pw, QStringLiteral("\tpw")}}, false, 0},
        {"BlankAfterKey",
         QStringLiteral("Prod"),
         {{QStringLiteral("Password "), QStringLiteral("pw")}},
         false,
         0},
        {"BlankDriver",
         QStringLiteral("Prod"),
         {{QStringLiteral("Driver"), QStringLiteral("SQLite3 ")}},
         false,
         0},
        {"LineOverTheFileLimit",
         QStringLiteral("Prod"),
         {{d, QString(988, QLatin1Char('L'))}},
         false,
         0},
        // Written, but a comment: it does not read back, and the file is put back as it was.
        {"KeyThatIsAComment",
         QStringLiteral("Prod"),
         {{QStringLiteral(";Note"), QStringLiteral("x")}},
         false,
         0},
        {"InnerBlanks",
         QStringLiteral("Prod x"),
         {{pw, QStringLiteral("p w")}, {d, QStringLiteral("a = b; [c] #d")}},
         true,
         1},
        {"LineAtTheFileLimit",
         QStringLiteral("Prod"),
         {{d, QString(987, QLatin1Char('L'))}},
         true,
         1},
        {"NonAsciiNameAndValue",
         QStringLiteral("Größe データ"),
         {{d, QStringLiteral("é😀")}},
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from empty files, so the section count below belongs to this row alone.
        g_files.Reset();
        QString error;
        const bool written = KQWriteDataSource(KQDsnScope::User, c.name, QStringLiteral("SQLite3"),
                                               c.attributes, &error);
        EXPECT_EQ(written, c.written) << error.toStdString();
        EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
        // Tests the actual answer, not the expected one, so a write that wrongly reports success
        // is read back as well.
        if (written) {
            for (const auto& a : c.attributes) {
                QString value;
                EXPECT_TRUE(KQReadDataSourceValue(KQDsnScope::User, c.name, a.first, &value));
                EXPECT_EQ(value, a.second) << a.first.toStdString();
            }
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
        // Counts sections in the file's text, since a listing might not show a half-written entry.
        const QStringList sections = UserSections();
        EXPECT_EQ(sections.size(), c.sections) << sections.join(QLatin1Char('|')).toStdString();
    }

    // Every character unixODBC refuses in a data-source name is refused before writing.
    for (QChar ch : QStringLiteral("[]{}(),;?*=!@\\")) {
        g_files.Reset();
        // The character stands in the middle, as in "kq;x", where no trimming could take it away.
        const QString name = QStringLiteral("kq") + ch + QStringLiteral("x");
        QString error;
        EXPECT_FALSE(
            KQWriteDataSource(KQDsnScope::User, name, QStringLiteral("SQLite3"), {}, &error))
            << name.toStdString();
        // The start of the message shows that the name check refused it, not the later comparison
        // of what reads back.
        EXPECT_TRUE(error.startsWith(QStringLiteral("The data source name")))
            << error.toStdString();
        EXPECT_TRUE(UserSections().isEmpty()) << name.toStdString();
    }
}

TEST_F(DataSources, ListingSkipsANameItCannotHandBackWhole)
{
    const QString longName(43, QLatin1Char('L'));
    {
        // The entry is appended by hand because KQWriteDataSource refuses a name of 43 characters.
        // The inner block closes the file, so the text is on disk before the next write and the
        // listing.
        QFile f(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[" + longName.toUtf8() + "]\nDriver=SQLite3\nDatabase=" + database.toUtf8() + "\n\n");
    }
    Write(KQDsnScope::User, QStringLiteral("kq6_short"), QStringLiteral("U"));
    const QStringList names = List(KQDsnListing::All);
    EXPECT_TRUE(names.contains(QStringLiteral("kq6_short")));

    // A name cut to fit a buffer would be a run of fewer L's and thus a prefix of longName. This
    // check catches a cut of any length, the whole name and an empty entry.
    for (const QString& n : names)
        EXPECT_FALSE(longName.startsWith(n)) << n.toStdString();
}

#else

TEST_F(DataSources, SystemFolderThatCannotBeMadeGivesTheInstallerText)
{
    // Failure has to be reported with a text and must still restore the config mode. Removal from
    // the same scope follows the same rule.
    QString error;
    EXPECT_FALSE(KQWriteDataSource(KQDsnScope::System, QStringLiteral("kq6_nowhere"), QStringLiteral("SQLite3"),
                                   {{QStringLiteral("Database"), database}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
    EXPECT_FALSE(KQRemoveDataSource(KQDsnScope::System, QStringLiteral("kq6_nowhere"), &error));
    EXPECT_EQ(KQGetOdbcConfigMode(), ODBC_BOTH_DSN);
    // The user's data sources are still written and read.
    Write(KQDsnScope::User, QStringLiteral("kq6_user"), QStringLiteral("U"));
    // Reading the value back shows that the failures in the system scope did not disturb the
    // user's own file.
    QString value;
    EXPECT_TRUE(KQReadDataSourceValue(KQDsnScope::User, QStringLiteral("kq6_user"), QStringLiteral("Description"), &value));
    EXPECT_EQ(value, QStringLiteral("U"));
}

#endif

} // namespace
