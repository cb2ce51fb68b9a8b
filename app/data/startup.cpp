/*
 * Settles what the program needs as it starts, mostly with pure text functions. The exception is
 * KQApplyAppPathRule, which reads and may write the registry and leaves the choice itself to
 * KQResolveAppPath.
 */
#include "app/data/startup.h"

#include "platform/registry.h"

#include <QCommandLineParser>

QString KQResolveAppPath(const QString& stored, const QString& programFolder)
{
    return stored.isEmpty() ? programFolder : stored;
}

QString KQApplyAppPathRule(const QString& programFolder)
{
    const QString section = QStringLiteral("Application");
    const QString name = QStringLiteral("Path");
    QStringList names;
    KQListRegValues(section, &names);
    const QString stored =
        names.contains(name) ? KQGetRegString(section, name, QString(), 0) : QString();
    const QString value = KQResolveAppPath(stored, programFolder);
    // The second test matters when the program folder is empty too: both texts are then equal, yet
    // a missing value is still created.
    if (value != stored || !names.contains(name))
        KQSetRegString(section, name, value);
    return value;
}

QString KQPendingWorkspaceFromArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    // A word after a single dash is one option, so "-abc" is not split into a, b and c.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options the program does not know are ignored like any further argument.
    (void)parser.parse(arguments);
    return parser.positionalArguments().value(0);
}

QString KQMakeLogFileName(int year, int month, int day)
{
    return QStringLiteral("%1_%2_%3_VYM_Log.txt")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

QString KQJoinFolderAndFile(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + fileName;
    return folder + QLatin1Char('/') + fileName;
}

QString KQMakeSplashLine(const QString& version, const QString& build)
{
    QStringList parts;
    if (!version.isEmpty())
        parts << QStringLiteral("Version %1").arg(version);
    // The word is capitalized only when it opens the line: build 12 alone gives "Build 12".
    if (!build.isEmpty())
        parts << (parts.isEmpty() ? QStringLiteral("Build %1") : QStringLiteral("build %1"))
                     .arg(build);
    return parts.join(QStringLiteral(", "));
}

int KQStatusImageOfKind(int objectKind)
{
    // Kind 1 to 19 -> picture of the status bar list.
    static const int kImages[20] = {-1, 0, 1, 3, 2, 2, 8, 4, 5, 9, 9, 4, 4, 4, 5, 3, 6, 2, 7, 4};
    // Entry 0 only fills the place of kind 0, so kinds index the table directly: kind 7 gives
    // picture 4.
    return objectKind >= 1 && objectKind <= 19 ? kImages[objectKind] : -1;
}

QString KQMakeHelpFilePath(const QString& applicationFolder)
{
    if (applicationFolder.isEmpty())
        return QString();
    QString path = KQJoinFolderAndFile(applicationFolder, QStringLiteral("Help/VYMHelp.html"));
    path.replace(QLatin1Char('"'), QLatin1Char(' '));
    // Runs after the quotes are replaced, so a leading quote goes as well; blanks further in stay.
    qsizetype i = 0;
    while (i < path.size() && path[i] == QLatin1Char(' '))
        ++i;
    return path.mid(i);
}
