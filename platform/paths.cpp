/*
 * Finds the program's own folder and the user's data folder, each as text ending in "/" so a file
 * name can be appended directly, and turns names into single file-name parts.
 */
#include "platform/paths.h"

#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include <climits>
#include <string>

QString KQGetAppDirectory()
{
    std::string buffer(PATH_MAX, '\0');
    // readlink writes no ending NUL, so the count it answers sets the string's length below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return QStringLiteral("./");
    buffer.resize(static_cast<size_t>(n));
    QString path = QString::fromLocal8Bit(buffer.data(), static_cast<qsizetype>(buffer.size()));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Keeps the slash: "/opt/app/prog" gives "/opt/app/".
    return slash >= 0 ? path.left(slash + 1) : QStringLiteral("./");
}

QString KQGetUserDataDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/zoTremont/VYM 4.0/");
    QDir().mkpath(dir);
    return dir;
}

QString KQMakeFileNameSafe(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?')
            || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('|'))
            c = QLatin1Char('_');
    }
    // The loop leaves dots alone, but these two whole names mean folders, so ".." becomes "__".
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        out.fill(QLatin1Char('_'));
    return out;
}
