#pragma once
// Files of the document tests: every test works in its own temporary folder.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace doctest {

// A fresh folder for one test, removed with the object.
class Folder
{
public:
    Folder();
    QString Path(const QString& fileName) const;
    // The names of the files in the folder, sorted.
    QStringList Files() const;
    bool IsValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

void WriteBytes(const QString& path, const QByteArray& bytes);
// The file's bytes; "<missing>" when it cannot be read.
std::string ReadBytes(const QString& path);

} // namespace doctest
