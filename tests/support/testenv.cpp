#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

namespace kqtest {

QString ProcessTempDir()
{
    return QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR"));
}

const std::vector<TestDbms>& TestDatabases()
{
    static const std::vector<TestDbms> dbs = {
        {"SQLite", "KQ_SQLite_Left", "KQ_SQLite_Right"},
        {"PostgreSQL", "KQ_PostgreSQL_Left", "KQ_PostgreSQL_Right"},
        {"MariaDB", "KQ_MariaDB_Left", "KQ_MariaDB_Right"},
    };
    return dbs;
}

bool TestDatabasesConfigured()
{
    return QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI")));
}

static bool localeWorks(const std::string& name)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    const bool ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return ok;
}

std::string CommaDecimalLocale()
{
    static std::string found = [] {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (localeWorks(name))
                return std::string(name);
        // Make one in this process's folder: LOCPATH points glibc at it.
        const QString dir = ProcessTempDir() + QStringLiteral("/locales");
        QDir().mkpath(dir);
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            return std::string();
        QProcess p;
        p.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                            QStringLiteral("UTF-8"), dir + QStringLiteral("/de_DE.UTF-8")});
        if (!p.waitForFinished(120000) || !QFile::exists(dir + QStringLiteral("/de_DE.UTF-8")))
            return std::string();
        qputenv("LOCPATH", dir.toLocal8Bit());
        return localeWorks("de_DE.UTF-8") ? std::string("de_DE.UTF-8") : std::string();
    }();
    return found;
}

} // namespace kqtest
