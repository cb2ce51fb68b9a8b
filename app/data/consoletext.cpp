#include "app/data/consoletext.h"

#include "core/reporttext.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QFileDevice::FileError KQWriteConsoleText(const QString& path, const QString& text)
{
    if (!KQReportTargetWritable(path))
        return QFileDevice::OpenError;
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(path);
    const auto failure = [&file](QFileDevice::FileError fallback) {
        const QFileDevice::FileError error = file.error();
        file.cancelWriting();
        return error != QFileDevice::NoError ? error : fallback;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure(QFileDevice::OpenError);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure(QFileDevice::WriteError);
    if (!file.commit())
        return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::WriteError;
    return QFileDevice::NoError;
}

QFileDevice::FileError KQReadConsoleText(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.error() != QFileDevice::NoError ? file.error() : QFileDevice::OpenError;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.error();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        decoded = QString::fromLatin1(bytes);
    if (text)
        *text = decoded;
    return QFileDevice::NoError;
}
