#include "core/documents/workspace.h"

#include <QFileInfo>

// First cut: name and folder only; the XML tree follows.
struct KQWorkspace::Private
{
    QString directory;
    QString fileName;
    QString name;
    int modified = 0;
};

namespace {

QString withoutTrailingSlash(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace

KQConnectionEntry::KQConnectionEntry(const QString& dataSourceName, const QString& conditions,
                                     int loadConditions)
    : m_dataSourceName(dataSourceName), m_conditions(conditions), m_loadConditions(loadConditions)
{
}

KQWorkspace::KQWorkspace(const QString& directory, const QString& name) : d(new Private)
{
    New(directory, name);
}

KQWorkspace::~KQWorkspace() = default;

void KQWorkspace::New(const QString& directory, const QString& name)
{
    d->modified = 0;
    d->directory = withoutTrailingSlash(directory);
    d->fileName = name + QStringLiteral(".vym");
    d->name = name;
}

int KQWorkspace::Load(const QString& path)
{
    d->modified = 0;
    const QFileInfo info(path);
    d->directory = withoutTrailingSlash(info.path());
    d->fileName = info.fileName();
    d->name.clear();
    return 0;
}

int KQWorkspace::SaveToFile(const QString& path)
{
    return 0;
}

int KQWorkspace::Save()
{
    return SaveToFile(GetFilePath());
}

QString KQWorkspace::GetFilePath() const
{
    if (d->directory.isEmpty())
        return d->fileName;
    if (d->directory.endsWith(QLatin1Char('/')))
        return d->directory + d->fileName;
    return d->directory + QLatin1Char('/') + d->fileName;
}

QString KQWorkspace::GetDirectory() const
{
    return d->directory;
}

QString KQWorkspace::GetFileName() const
{
    return d->fileName;
}

QString KQWorkspace::GetName() const
{
    return d->name;
}

int KQWorkspace::HasName() const
{
    return GetName().isEmpty() ? 0 : 1;
}

int KQWorkspace::IsModified() const
{
    return d->modified;
}

int KQWorkspace::GetConnectionCount() const
{
    return 0;
}

void KQWorkspace::GetConnectionNames(QStringList* out) const
{
    if (out)
        out->clear();
}

KQXmlElement* KQWorkspace::AddConnection(const KQConnectionEntry& entry)
{
    return nullptr;
}

KQXmlElement* KQWorkspace::FindConnection(const QString& dataSourceName) const
{
    return nullptr;
}

void KQWorkspace::RemoveConnection(const QString& dataSourceName) {}

KQXmlElement* KQWorkspace::GetRoot() const
{
    return nullptr;
}

QString KQGetWorkspaceDirectory(const KQWorkspace* workspace)
{
    return workspace ? workspace->GetDirectory() : QString();
}

QString KQGetWorkspaceName(const KQWorkspace* workspace)
{
    return workspace ? workspace->GetName() : QString();
}
