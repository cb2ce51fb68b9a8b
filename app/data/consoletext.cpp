/*
 * Saves an SQL console's text as UTF-8 and loads it back, falling to Latin-1 when the bytes don't
 * decode.
 */
#include "app/data/consoletext.h"

#include "core/filesaver.h"
#include "core/reporttext.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

QFileDevice::FileError KQWriteConsoleText(const QString& path, const QString& text)
{
    if (!KQReportTargetWritable(path))
        return QFileDevice::OpenError;
    return KQSaveFileBytes(path, text.toUtf8());
}

QFileDevice::FileError KQReadConsoleText(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::OpenError;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.error();
    // Cut before decoding, so that bytes after the NUL can't force the Latin-1 reading.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a sequence broken off at the end an error, not a remainder kept for another
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        decoded = QString::fromLatin1(bytes);
    if (text)
        *text = decoded;
    return QFileDevice::NoError;
}
