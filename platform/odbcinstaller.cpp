#include "platform/odbcinstaller.h"

#include "platform/odbcinifile.h"

#include <odbcinst.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex& InstallerLock()
{
    static std::mutex lock;
    return lock;
}

UWORD ModeOf(KQDsnScope scope)
{
    switch (scope) {
    case KQDsnScope::User:
        return ODBC_USER_DSN;
    case KQDsnScope::System:
        return ODBC_SYSTEM_DSN;
    case KQDsnScope::Both:
        break;
    }
    return ODBC_BOTH_DSN;
}

// Holds the lock and the configuration mode for one call; both-mode again at the end.
class ModeScope
{
public:
    explicit ModeScope(KQDsnScope scope) : lock_(InstallerLock())
    {
        SQLSetConfigMode(ModeOf(scope));
    }
    ~ModeScope() { SQLSetConfigMode(ODBC_BOTH_DSN); }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

QString InstallerErrorText()
{
    QString text;
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        WORD len = 0;
        const RETCODE rc = SQLInstallerError(i, &code, message, sizeof message - 1, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QString::fromUtf8(message);
    }
    if (text.isEmpty())
        text = QStringLiteral("The ODBC installer failed");
    return text;
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// unixODBC trims the blanks (C isspace) around section names, keys and values, both when it
// writes and when it reads, so a text with them would not read back as written.
bool HasOuterBlank(const QString& s)
{
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') ||
               c == QLatin1Char('\f') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    return !s.isEmpty() && (blank(s.front()) || blank(s.back()));
}

// The characters unixODBC refuses in a data-source name.
constexpr QLatin1String kNameRefused("[]{}(),;?*=!@\\");

// unixODBC reads its files in lines of at most 999 bytes; a longer "key=value" line is split and
// its rest becomes a key of its own.
constexpr qsizetype kMaxLineBytes = 999;

// Why a data source of this name cannot be written; empty when it can.
QString NameProblem(const QString& name)
{
    if (!KQIsUsableDataSourceName(name))
        return QStringLiteral("it must have 1 to 32 characters and no '}' or control character");
    if (HasOuterBlank(name))
        return QStringLiteral("it cannot begin or end with a blank");
    for (QChar c : name)
        if (kNameRefused.contains(c))
            return QStringLiteral("it cannot hold any of the characters %1").arg(kNameRefused);
    return {};
}

// Why this key and value cannot be written; empty when they can.
QString ValueProblem(const QString& key, const QString& value)
{
    if (key.isEmpty() || key.contains(QLatin1Char('=')))
        return QStringLiteral("a name must be given and cannot hold '='");
    if (HasLineBreak(key) || HasLineBreak(value))
        return QStringLiteral("names and values cannot hold line breaks");
    if (HasOuterBlank(key) || HasOuterBlank(value))
        return QStringLiteral("names and values cannot begin or end with a blank");
    if (key.toUtf8().size() + 1 + value.toUtf8().size() > kMaxLineBytes)
        return QStringLiteral("a name and its value take at most %1 bytes together")
            .arg(kMaxLineBytes - 1);
    return {};
}

bool ReadProfile(const QString& section, const QString& key, const char* file, QString* value)
{
    const QByteArray s = section.toUtf8();
    const QByteArray k = key.toUtf8();
    std::vector<char> buffer(4096, 0);
    const int n = SQLGetPrivateProfileString(s.constData(), k.constData(), "", buffer.data(),
                                             static_cast<int>(buffer.size()) - 1, file);
    if (value)
        *value = n > 0 ? QString::fromUtf8(buffer.data()) : QString();
    return n >= 0;
}

} // namespace

bool KQIsUsableDataSourceName(const QString& name)
{
    if (name.isEmpty() || name.size() > 32 || name.contains(QLatin1Char('}')))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool KQGetInstalledOdbcDrivers(QStringList* out, QString* error)
{
    ModeScope mode(KQDsnScope::Both);
    std::vector<char> buffer(64 * 1024, 0);
    WORD used = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size() - 2), &used))
        return Fail(error, InstallerErrorText());
    for (const char* p = buffer.data(); *p && p < buffer.data() + buffer.size() - 1;
         p += strlen(p) + 1)
        if (out)
            out->append(QString::fromUtf8(p));
    return true;
}

bool KQReadDataSourceValue(KQDsnScope scope, const QString& dsn, const QString& key, QString* value,
                           QString* error)
{
    ModeScope mode(scope);
    if (!ReadProfile(dsn, key, "odbc.ini", value))
        return Fail(error, InstallerErrorText());
    return true;
}

bool KQReadOdbcDriverValue(const QString& driver, const QString& key, QString* value,
                           QString* error)
{
    ModeScope mode(KQDsnScope::Both);
    if (!ReadProfile(driver, key, "odbcinst.ini", value))
        return Fail(error, InstallerErrorText());
    return true;
}

namespace {

// The refusals common to every write: a scope, a usable name, keys and values that read back.
bool CheckedForWriting(KQDsnScope scope, const QString& dsn, const KQDsnAttributes& values,
                       QString* error)
{
    if (scope == KQDsnScope::Both)
        return Fail(error,
                    QStringLiteral("A data source is written for the user or for the system"));
    const QString nameProblem = NameProblem(dsn);
    if (!nameProblem.isEmpty())
        return Fail(
            error,
            QStringLiteral("The data source name '%1' cannot be used: %2").arg(dsn, nameProblem));
    for (const auto& a : values) {
        const QString problem = ValueProblem(a.first, a.second);
        if (!problem.isEmpty())
            return Fail(error,
                        QStringLiteral("The value '%1' of data source '%2' cannot be written: %3")
                            .arg(a.first, dsn, problem));
    }
    return true;
}

// What the file holds now is what counts: every value is read back through unixODBC. Keys are
// one whatever their letter case, and the last value given for a key is the one written.
bool ReadBack(const QString& dsn, const KQDsnAttributes& values, QString* error)
{
    QStringList checked;
    for (auto a = values.crbegin(); a != values.crend(); ++a) {
        if (checked.contains(a->first, Qt::CaseInsensitive))
            continue;
        checked << a->first;
        QString stored;
        if (!ReadProfile(dsn, a->first, "odbc.ini", &stored))
            return Fail(error, InstallerErrorText());
        if (stored != a->second)
            return Fail(error,
                        QStringLiteral("The value '%1' of data source '%2' was not stored as "
                                       "written: it reads back differently")
                            .arg(a->first, dsn));
    }
    return true;
}

// Runs unixODBC's calls (write, answering false with the reason) on the data-source file of
// the scope as one change: under the file's lock, with its copy kept, and the whole file
// checked against what it held before as changed by expect. Any failure puts the file back.
template <class Write, class Expect>
bool ChangeWhole(KQDsnScope scope, Write write, Expect expect, QString* error)
{
    KQOdbcIniChange change;
    QString text;
    if (!change.Begin(KQOdbcIniPath(scope), &text))
        return Fail(error, text);
    KQOdbcIniSections expected = change.Before();
    expect(&expected);
    QString reason;
    if (!write(&reason)) {
        // A value that reads back cut short, or the installer's failure, may come from a full
        // disk: the system's reason goes with it.
        const QString system = change.SystemReason(expected);
        if (!system.isEmpty())
            reason += QStringLiteral(" (%1)").arg(system);
        return Fail(error, change.Restore(reason));
    }
    if (!change.Check(expected, &text))
        return Fail(error, text);
    return true;
}

} // namespace

bool KQWriteDataSource(KQDsnScope scope, const QString& dsn, const QString& driver,
                       const KQDsnAttributes& attributes, QString* error)
{
    KQDsnAttributes values{{QStringLiteral("Driver"), driver}};
    values += attributes;
    if (!CheckedForWriting(scope, dsn, values, error))
        return false;
    ModeScope mode(scope);
    const QByteArray name = dsn.toUtf8();
    const auto write = [&](QString* reason) {
        const QByteArray drv = driver.toUtf8();
        if (!SQLWriteDSNToIni(name.constData(), drv.constData()))
            return Fail(reason, InstallerErrorText());
        for (const auto& a : attributes) {
            const QByteArray k = a.first.toUtf8();
            const QByteArray v = a.second.toUtf8();
            if (!SQLWritePrivateProfileString(name.constData(), k.constData(), v.constData(),
                                              "odbc.ini"))
                return Fail(reason, InstallerErrorText());
        }
        return ReadBack(dsn, values, reason);
    };
    // SQLWriteDSNToIni removes the data source and writes its Driver anew.
    const auto expect = [&](KQOdbcIniSections* sections) {
        KQOdbcIniEdit::RemoveSection(sections, dsn);
        for (const auto& a : values)
            KQOdbcIniEdit::SetValue(sections, dsn, a.first, a.second);
    };
    return ChangeWhole(scope, write, expect, error);
}

bool KQRemoveDataSource(KQDsnScope scope, const QString& dsn, QString* error)
{
    if (scope == KQDsnScope::Both)
        return Fail(error,
                    QStringLiteral("A data source is removed for the user or for the system"));
    ModeScope mode(scope);
    const QByteArray name = dsn.toUtf8();
    const auto write = [&](QString* reason) {
        return SQLRemoveDSNFromIni(name.constData()) ? true : Fail(reason, InstallerErrorText());
    };
    const auto expect = [&](KQOdbcIniSections* sections) {
        KQOdbcIniEdit::RemoveSection(sections, dsn);
    };
    return ChangeWhole(scope, write, expect, error);
}

bool KQWriteDataSourceValues(KQDsnScope scope, const QString& dsn, const KQDsnAttributes& values,
                             QString* error)
{
    if (!CheckedForWriting(scope, dsn, values, error))
        return false;
    if (values.isEmpty())
        return true;
    ModeScope mode(scope);
    const QByteArray name = dsn.toUtf8();
    const auto write = [&](QString* reason) {
        for (const auto& a : values) {
            const QByteArray k = a.first.toUtf8();
            const QByteArray v = a.second.toUtf8();
            if (!SQLWritePrivateProfileString(name.constData(), k.constData(), v.constData(),
                                              "odbc.ini"))
                return Fail(reason, InstallerErrorText());
        }
        return ReadBack(dsn, values, reason);
    };
    const auto expect = [&](KQOdbcIniSections* sections) {
        for (const auto& a : values)
            KQOdbcIniEdit::SetValue(sections, dsn, a.first, a.second);
    };
    return ChangeWhole(scope, write, expect, error);
}

bool KQWriteDataSourceValue(KQDsnScope scope, const QString& dsn, const QString& key,
                            const QString& value, QString* error)
{
    return KQWriteDataSourceValues(scope, dsn, {{key, value}}, error);
}

bool KQListDataSourceKeys(KQDsnScope scope, const QString& dsn, QStringList* keys, QString* error)
{
    ModeScope mode(scope);
    const QByteArray s = dsn.toUtf8();
    std::vector<char> buffer(64 * 1024, 0);
    // Without a key the installer answers the section's keys, each ended by a zero byte.
    const int n = SQLGetPrivateProfileString(s.constData(), nullptr, "", buffer.data(),
                                             static_cast<int>(buffer.size()) - 2, "odbc.ini");
    if (n < 0)
        return Fail(error, InstallerErrorText());
    for (const char* p = buffer.data(); *p && p < buffer.data() + n; p += strlen(p) + 1)
        if (keys)
            keys->append(QString::fromUtf8(p));
    return true;
}

QString KQUserOdbcIniPath()
{
    return KQOdbcIniPath(KQDsnScope::User);
}

int KQGetOdbcConfigMode()
{
    std::lock_guard<std::mutex> lock(InstallerLock());
    UWORD mode = 0;
    SQLGetConfigMode(&mode);
    return mode;
}
