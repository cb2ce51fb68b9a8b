#include "core/filesaver.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

KQFileSaver::KQFileSaver(const QString& path, KQLinkRule links) : m_path(path), m_links(links) {}

KQFileSaver::~KQFileSaver()
{
    Cancel();
}

bool KQFileSaver::Fail(QFileDevice::FileError fallback)
{
    if (m_error == QFileDevice::NoError) {
        const QFileDevice::FileError error = m_file ? m_file->error() : QFileDevice::NoError;
        m_error = error != QFileDevice::NoError ? error : fallback;
        m_errorString = m_file ? m_file->errorString() : QString();
        if (m_errorString.isEmpty() || m_errorString == QLatin1String("Unknown error"))
            m_errorString = m_error == QFileDevice::OpenError
                                ? QStringLiteral("the file cannot be made")
                                : QStringLiteral("the file cannot be written whole");
    }
    Cancel();
    return false;
}

bool KQFileSaver::Open()
{
    if (m_file || Failed())
        return false;
    // QSaveFile writes the file a link names: the link itself goes first (what it names stays
    // as it was).
    if (m_links == KQLinkRule::Replace && QFileInfo(m_path).isSymLink() && !QFile::remove(m_path)) {
        m_error = QFileDevice::OpenError;
        m_errorString = QStringLiteral("the link '%1' cannot be replaced").arg(m_path);
        return false;
    }
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly))
        return Fail(QFileDevice::OpenError);
    return true;
}

bool KQFileSaver::Write(QByteArrayView bytes)
{
    if (!m_file || Failed())
        return false;
    if (bytes.isEmpty())
        return true;
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size())
        return Fail(QFileDevice::WriteError);
    return true;
}

QIODevice* KQFileSaver::Device()
{
    return m_file.get();
}

bool KQFileSaver::IsOpen() const
{
    return m_file && m_file->isOpen();
}

bool KQFileSaver::Commit()
{
    if (!m_file || Failed())
        return false;
    // Every byte out of Qt's buffer first: commit() would take a failed flush for success.
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return Fail(QFileDevice::WriteError);
    if (!m_file->commit())
        return Fail(QFileDevice::RenameError);
    m_file.reset();
    return true;
}

void KQFileSaver::Cancel()
{
    if (!m_file)
        return;
    if (m_file->isOpen()) {
        m_file->cancelWriting();
        m_file->commit(); // after cancelWriting: removes the temporary file, answers false
    }
    m_file.reset();
}

QFileDevice::FileError KQSaveFileBytes(const QString& path, QByteArrayView bytes,
                                       QString* errorText, KQLinkRule links)
{
    KQFileSaver saver(path, links);
    const bool saved = saver.Open() && saver.Write(bytes) && saver.Commit();
    if (errorText)
        *errorText = saved ? QString() : saver.ErrorString();
    return saved ? QFileDevice::NoError : saver.Error();
}
