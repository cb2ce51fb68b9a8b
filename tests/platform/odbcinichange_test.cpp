// Every change of an ODBC data-source file is whole or none: a full disk during a write, a
// value that does not read back, a file unixODBC would damage -> the file byte for byte as it
// was and the failure reported; a change that succeeds touches only what it was asked to; two
// processes changing the file at once lose nothing. On private ODBCINI / ODBCSYSINI files.

#include "support/filesizelimit.h"
#include "support/privateodbc.h"

#include "platform/odbcinifile.h"
#include "platform/odbcinstaller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kqtest;

namespace {

const PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString UserIni()
{
    return QString::fromStdString(g_files.userIni);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
}

mode_t ModeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The files of a folder apart from the ODBC files and the lock: copies left behind.
QStringList Leftovers(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(S("user.ini"));
    names.removeAll(S("user.ini.lock"));
    names.removeAll(S("real.ini"));
    names.removeAll(S("real.ini.lock"));
    return names;
}

// A user's file of some size, as unixODBC writes it: six data sources, one with a password.
QByteArray UsersFile()
{
    QByteArray text;
    for (int i = 1; i <= 6; ++i) {
        text += "[Sales_" + QByteArray::number(i) + "]\n";
        if (i % 3 == 0) {
            text += "Driver=PostgreSQL Unicode\nServername=db" + QByteArray::number(i) +
                    ".example.com\nPort=5432\nDatabase=sales\nUsername=reporter\n"
                    "Password=s3cret p4ss\nUseDeclareFetch=1\nFetch=1000\n";
        } else if (i % 3 == 1) {
            text += "Driver=SQLite3\nDescription=Sales figures of region " + QByteArray::number(i) +
                    "\nDatabase=/srv/data/sales_" + QByteArray::number(i) +
                    ".db\nStepAPI=1\nTimeout=10000\n";
        } else {
            text += "Driver=MariaDB Unicode\nSERVER=maria" + QByteArray::number(i) +
                    ".example.com\nPORT=3306\nDATABASE=sales\nUSER=reporter\nOPTION=3\n"
                    "CHARSET=utf8mb4\n";
        }
        text += '\n';
    }
    return text;
}

class OdbcIniChange : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_files.folder.empty());
        g_files.Reset();
        QFile::remove(UserIni());
        QFile::remove(folder() + S("/real.ini"));
        WriteFile(UserIni(), UsersFile());
        ASSERT_EQ(::chmod(QFile::encodeName(UserIni()).constData(), 0640), 0);
    }

    static QString folder() { return QString::fromStdString(g_files.folder); }
};

enum class Change
{
    Edit,
    EditSeveral,
    Add,
    Delete
};

struct FullDiskCase
{
    const char* label;
    Change change;
    // The file-size limit, from the file's size.
    long (*limit)(long size);
    bool throughLink; // the user's file is a link to the file itself
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.label;
}

// Runs the change in a child whose files may not grow past the limit; answers the call's
// answer and its error text.
std::pair<int, QString> ChangeWithLimit(Change change, long limit)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {-2, {}};
    const int answer = RunWithFileSizeLimit(limit, [&] {
        ::close(pipeFds[0]);
        QString error;
        bool ok = false;
        const QString longText(240, QLatin1Char('x'));
        switch (change) {
        case Change::Edit:
            ok = KQWriteDataSourceValue(KQDsnScope::User, S("Sales_4"), S("Description"), longText,
                                        &error);
            break;
        case Change::EditSeveral:
            ok = KQWriteDataSourceValues(KQDsnScope::User, S("Sales_1"),
                                         {{S("Timeout"), S("20000")},
                                          {S("Description"), longText},
                                          {S("Database"), S("/srv/data/other.db")}},
                                         &error);
            break;
        case Change::Add:
            ok = KQWriteDataSource(
                KQDsnScope::User, S("Sales_New"), S("SQLite3"),
                {{S("Description"), longText}, {S("Database"), S("/srv/data/new.db")}}, &error);
            break;
        case Change::Delete:
            ok = KQRemoveDataSource(KQDsnScope::User, S("Sales_3"), &error);
            break;
        }
        const QByteArray text = error.toUtf8();
        if (::write(pipeFds[1], text.constData(), static_cast<size_t>(text.size())) < 0)
            return 3;
        ::close(pipeFds[1]);
        return ok ? 1 : 0;
    });
    ::close(pipeFds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipeFds[0]);
    return {answer, QString::fromUtf8(text)};
}

class FullDisk : public OdbcIniChange, public testing::WithParamInterface<FullDiskCase>
{
};

// The disk fills while unixODBC rewrites the file (a limit a little over its size, the change
// makes it longer), or before the copy of the file is whole (a limit under its size): the file
// is as it was, byte for byte, and the failure is reported with the system's reason.
TEST_P(FullDisk, LeavesTheFileAsItWasAndSaysWhy)
{
    const FullDiskCase& c = GetParam();
    QString file = UserIni();
    if (c.throughLink) {
        file = folder() + S("/real.ini");
        ASSERT_TRUE(QFile::rename(UserIni(), file));
        ASSERT_TRUE(QFile::link(file, UserIni()));
    }
    const QByteArray before = ReadFile(file);
    const mode_t mode = ModeOf(file);
    const auto [answer, error] = ChangeWithLimit(c.change, c.limit(before.size()));

    EXPECT_EQ(answer, 0) << "reported as saved: " << error.toStdString();
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << error.toStdString();
    EXPECT_TRUE(Leftovers(folder()).isEmpty()) << Leftovers(folder()).join(' ').toStdString();
    if (c.throughLink) {
        EXPECT_TRUE(QFileInfo(UserIni()).isSymLink());
    }
}

long LittleOver(long size)
{
    return size + 40;
}
long AThird(long size)
{
    return size / 3;
}
long OneUnder(long size)
{
    return size - 1;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FullDisk,
    testing::Values(FullDiskCase{"EditWhileWriting", Change::Edit, LittleOver, false},
                    FullDiskCase{"EditBeforeTheCopy", Change::Edit, AThird, false},
                    FullDiskCase{"EditSeveralWhileWriting", Change::EditSeveral, LittleOver, false},
                    FullDiskCase{"AddWhileWriting", Change::Add, LittleOver, false},
                    FullDiskCase{"AddBeforeTheCopy", Change::Add, AThird, false},
                    FullDiskCase{"DeleteBeforeTheCopy", Change::Delete, AThird, false},
                    FullDiskCase{"DeleteOneByteShort", Change::Delete, OneUnder, false},
                    FullDiskCase{"EditThroughALink", Change::Edit, LittleOver, true}),
    [](const testing::TestParamInfo<FullDiskCase>& info) { return info.param.label; });

// A change that succeeds changes only what it was asked to, and the file keeps its
// permissions (it is rewritten in place, not replaced).
TEST_F(OdbcIniChange, ASavedEditChangesOnlyItsKey)
{
    KQOdbcIniSections before;
    ASSERT_TRUE(KQParseOdbcIni(ReadFile(UserIni()), &before));
    const mode_t mode = ModeOf(UserIni());

    struct Case
    {
        const char* label;
        QString dsn, key, value;
    };
    const Case cases[] = {
        {"ValueOfAKeyThere", S("Sales_2"), S("PORT"), S("3307")},
        {"KeyInOtherLetterCase", S("sales_3"), S("password"), S("n3w p4ss")},
        {"NewKey", S("Sales_1"), S("Locale"), S("de_DE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString error;
        ASSERT_TRUE(KQWriteDataSourceValue(KQDsnScope::User, c.dsn, c.key, c.value, &error))
            << error.toStdString();
        KQOdbcIniEdit::SetValue(&before, c.dsn, c.key, c.value);
        KQOdbcIniSections after;
        ASSERT_TRUE(KQParseOdbcIni(ReadFile(UserIni()), &after));
        EXPECT_EQ(after, before);
        EXPECT_EQ(ModeOf(UserIni()), mode);
        EXPECT_TRUE(Leftovers(folder()).isEmpty());
    }
    // Other data sources kept every value, the edited one only lost its old value.
    QString value;
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("Sales_6"), S("Password"), &value));
    EXPECT_EQ(value, S("s3cret p4ss"));
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("Sales_3"), S("Password"), &value));
    EXPECT_EQ(value, S("n3w p4ss"));
}

// A value that does not read back as written (unixODBC takes a key beginning with ';' for a
// comment): the data source keeps its earlier values, a new one is not left behind, and no
// value of the same change stays written.
TEST_F(OdbcIniChange, AValueThatDoesNotReadBackUndoesTheWholeChange)
{
    const QByteArray before = ReadFile(UserIni());
    struct Case
    {
        const char* label;
        std::function<bool(QString*)> change;
    };
    const KQDsnAttributes withComment{{S("Description"), S("changed")},
                                      {S("Database"), S("/srv/other.db")},
                                      {S(";Note"), S("x")}};
    const Case cases[] = {
        {"RewriteOfADataSourceThere",
         [&](QString* e) {
             return KQWriteDataSource(KQDsnScope::User, S("Sales_4"), S("SQLite3"), withComment, e);
         }},
        {"NewDataSource",
         [&](QString* e) {
             return KQWriteDataSource(KQDsnScope::User, S("Sales_9"), S("SQLite3"), withComment, e);
         }},
        {"ValuesOfADataSourceThere",
         [&](QString* e) {
             return KQWriteDataSourceValues(KQDsnScope::User, S("Sales_1"), withComment, e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString error;
        EXPECT_FALSE(c.change(&error));
        EXPECT_TRUE(error.contains(S("';Note'"))) << error.toStdString();
        EXPECT_EQ(ReadFile(UserIni()), before);
        EXPECT_TRUE(Leftovers(folder()).isEmpty());
    }
}

// A file unixODBC cannot rewrite as it is (a hand-made line it would split, a value outside any
// data source) is refused before anything is written.
TEST_F(OdbcIniChange, AFileUnixOdbcWouldDamageIsLeftAlone)
{
    const QByteArray cases[] = {
        UsersFile() + "[Long]\nDriver=SQLite3\nDescription=" + QByteArray(1100, 'L') + "\n",
        "Stray=1\n" + UsersFile(),
        UsersFile() + "[Unclosed\nDriver=SQLite3\n",
    };
    for (const QByteArray& text : cases) {
        WriteFile(UserIni(), text);
        QString error;
        EXPECT_FALSE(
            KQWriteDataSourceValue(KQDsnScope::User, S("Sales_1"), S("Timeout"), S("1"), &error));
        EXPECT_TRUE(error.contains(S("left unchanged"))) << error.toStdString();
        EXPECT_EQ(ReadFile(UserIni()), text);
    }
}

// While a change runs, the copy beside the file has the file's permissions, but only its owner
// may read it when the file holds a password; the file gets its own permissions back with it.
TEST_F(OdbcIniChange, TheCopyKeepsAPasswordToItsOwner)
{
    struct Case
    {
        const char* label;
        QByteArray text;
        mode_t mode, copyMode;
    };
    const Case cases[] = {
        {"Password", UsersFile(), 0644, 0600},
        {"PWD", "[A]\nDriver=x\nPWD=p\n", 0664, 0600},
        {"EmptyPassword", "[A]\nDriver=x\nPassword=\n", 0644, 0644},
        {"NoPassword", "[A]\nDriver=x\n", 0640, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(UserIni(), c.text);
        ASSERT_EQ(::chmod(QFile::encodeName(UserIni()).constData(), c.mode), 0);
        {
            KQOdbcIniChange change;
            QString error;
            ASSERT_TRUE(change.Begin(UserIni(), &error)) << error.toStdString();
            const QStringList copies = Leftovers(folder());
            ASSERT_EQ(copies.size(), 1);
            const QString copy = folder() + QLatin1Char('/') + copies[0];
            EXPECT_EQ(ReadFile(copy), c.text);
            EXPECT_EQ(ModeOf(copy), c.copyMode);
            // The file changes behind the change's back, which then fails.
            WriteFile(UserIni(), "[B]\n");
            EXPECT_FALSE(change.Restore(S("failed")).isEmpty());
        }
        EXPECT_EQ(ReadFile(UserIni()), c.text);
        EXPECT_EQ(ModeOf(UserIni()), c.mode);
        EXPECT_TRUE(Leftovers(folder()).isEmpty());
    }
}

// Two programs add 50 data sources each at the same time: the lock beside the file makes them
// take turns, so neither loses the other's.
TEST_F(OdbcIniChange, TwoProcessesAddingAtOnceLoseNothing)
{
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = ::fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            ::close(gate[1]);
            char go;
            if (::read(gate[0], &go, 1) < 0)
                ::_exit(101);
            int failed = 0;
            for (int i = 0; i < 50; ++i) {
                const QString name = QStringLiteral("P%1_%2").arg(p).arg(i);
                if (!KQWriteDataSource(
                        KQDsnScope::User, name, S("SQLite3"),
                        {{S("Database"), QStringLiteral("/srv/%1.db").arg(name)},
                         {S("Description"), S("made by process ") + QString::number(p)}}))
                    ++failed;
            }
            ::_exit(failed);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]); // both start now
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed";
    }
    KQOdbcIniSections after;
    QString problem;
    ASSERT_TRUE(KQParseOdbcIni(ReadFile(UserIni()), &after, &problem)) << problem.toStdString();
    EXPECT_EQ(after.size(), 6 + 100);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("P%1_%2").arg(p).arg(i);
            QString value;
            EXPECT_TRUE(KQReadDataSourceValue(KQDsnScope::User, name, S("Database"), &value));
            EXPECT_EQ(value, QStringLiteral("/srv/%1.db").arg(name));
        }
    KQOdbcIniSections first;
    ASSERT_TRUE(KQParseOdbcIni(UsersFile(), &first));
    EXPECT_EQ(after.mid(0, 6), first);
    EXPECT_TRUE(Leftovers(folder()).isEmpty());
}

// The reading rules the check relies on: what unixODBC reads back, and what it cannot.
TEST(OdbcIniText, ReadsAsUnixOdbcDoes)
{
    struct Case
    {
        const char* label;
        QByteArray text;
        bool parses;
        KQOdbcIniSections sections;
    };
    const Case cases[] = {
        {"Empty", "", true, {}},
        {"CommentsAndBlanks",
         "; about\n# more\n\n[A]\n  Driver = x  \n;inside\nKey\nk=v=w\n[ B ] tail\r\nz=1\r\n",
         true,
         {{S("A"), {{S("Driver"), S("x")}, {S("Key"), QString()}, {S("k"), S("v=w")}}},
          {S("B"), {{S("z"), S("1")}}}}},
        {"NonAscii",
         "[Größe]\nDescription=データ\n",
         true,
         {{S("Größe"), {{S("Description"), S("データ")}}}}},
        {"LineOf999Bytes",
         "[A]\nD=" + QByteArray(997, 'x') + "\n",
         true,
         {{S("A"), {{S("D"), QString(997, QLatin1Char('x'))}}}}},
        {"LineOf1000Bytes", "[A]\nD=" + QByteArray(998, 'x') + "\n", false, {}},
        {"ValueBeforeAnySection", "k=v\n[A]\n", false, {}},
        {"SectionWithoutBracket", "[A\nk=v\n", false, {}},
        {"NulByte", QByteArray("[A]\nk=v\0\n", 9), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQOdbcIniSections sections;
        QString problem;
        EXPECT_EQ(KQParseOdbcIni(c.text, &sections, &problem), c.parses);
        if (c.parses) {
            EXPECT_EQ(sections, c.sections);
        } else {
            EXPECT_FALSE(problem.isEmpty());
        }
    }
}

} // namespace
