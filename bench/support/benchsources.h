#pragma once
// A private copy of the test servers' user data sources with one bench data source per DBMS:
// the test data source's lines ("KQ_<dbms>_Left") under another name, with the bench database in
// place of its own. ODBCINI then points at the copy.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace kqbench {

// dsnOf(dbms) names the bench data source; databaseOf(dbms, stateFolder) gives its Database
// value. attributes (when given) receives each bench data source's attributes, upper-case keys.
inline bool BenchDataSources(const QString& folder, const std::function<QString(const QString&)>& dsnOf,
                             const std::function<QString(const QString&, const QString&)>& databaseOf,
                             QMap<QString, QMap<QString, QString>>* attributes = nullptr)
{
    const QByteArray shared = qgetenv("ODBCINI");
    QFile in(QString::fromLocal8Bit(shared));
    if (shared.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ODBCINI is not set: load the test servers' environment first\n");
        return false;
    }
    const QString stateFolder = QFileInfo(in.fileName()).absolutePath();
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    QStringList out = lines;
    for (const char* name : {"SQLite", "PostgreSQL", "MariaDB"}) {
        const QString dbms = QLatin1String(name);
        const QString header = QStringLiteral("[KQ_%1_Left]").arg(dbms);
        out << QString() << QStringLiteral("[%1]").arg(dsnOf(dbms));
        bool inSection = false;
        for (const QString& line : lines) {
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1Char('['))) {
                inSection = t == header;
                continue;
            }
            if (!inSection || !t.contains(QLatin1Char('=')))
                continue;
            const QString key = t.section(QLatin1Char('='), 0, 0).trimmed();
            QString value = t.section(QLatin1Char('='), 1).trimmed();
            if (key.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
                value = databaseOf(dbms, stateFolder);
            if (attributes)
                (*attributes)[dbms].insert(key.toUpper(), value);
            out << key + QLatin1Char('=') + value;
        }
    }
    QFile file(folder + QStringLiteral("/odbc.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.join(QLatin1Char('\n')).toUtf8()) < 0)
        return false;
    file.close();
    qputenv("ODBCINI", file.fileName().toLocal8Bit());
    return true;
}

} // namespace kqbench
