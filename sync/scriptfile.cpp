#include "sync/scriptfile.h"

#include "core/filesaver.h"

QFileDevice::FileError KQWriteScriptFile(const QString& path, const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return KQSaveFileBytes(path, lines.toUtf8());
}
