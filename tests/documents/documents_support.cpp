/*
 * Gives document tests a temporary folder of their own and reads and writes whole files as raw
 * bytes, without any line-end conversion.
 */
#include "documents_support.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>


namespace doctest {

Folder::Folder() : m_dir(kqtest::ProcessTempDir() + QStringLiteral("/doc-XXXXXX")) {}

QString Folder::Path(const QString& fileName) const
{
    return m_dir.filePath(fileName);
}

QStringList Folder::Files() const
{
    // Hidden files are listed too, so a test that expects an empty folder also notices those.
    return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

} // namespace doctest
