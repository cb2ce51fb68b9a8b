/*
 * Holds a workspace descriptor as an XML tree and answers questions about its name and connections
 * by walking that tree, so there is no second list to keep in step. New builds the tree in memory
 * and Load fills it from a file; both clear the modified flag and set the folder and file name
 * that Save joins into its target path. Adding or removing a connection edits the tree and raises
 * the flag, and the file changes only on a save.
 */
#include "core/documents/workspace.h"

#include "core/appcontext.h"
#include "core/xml/xmldocument.h"

#include <QFileInfo>

#include <new>

struct KQWorkspace::Private
{
    // The tree lives in the document's root (whether loaded or built by New).
    KQXmlDocument document;
    // Stored as withoutTrailingSlash leaves it, which GetFilePath relies on to put exactly one "/"
    // before the file name.
    QString directory;
    QString fileName;
    int modified = 0;
};

namespace {

const QString kWorkspace = QStringLiteral("workspace");
const QString kName = QStringLiteral("name");
const QString kConnections = QStringLiteral("connections");
const QString kConnection = QStringLiteral("connection");
const QString kConditions = QStringLiteral("conditions");
const QString kDsn = QStringLiteral("DSN");

QString withoutTrailingSlash(QString dir)
{
    // The size test keeps the root folder: "/data//" becomes "/data", but "/" stays "/" instead of
    // turning into an empty string.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

// The first element child of parent with that name (without regard to case); null for a
// null parent.
KQXmlElement* childElement(const KQXmlElement* parent, const QString& name)
{
    // Passing null through lets callers nest two lookups, workspace and then its child, and test
    // only the final result.
    return parent ? parent->FindElement(name, 0) : nullptr;
}

// Is node a connection element naming the data source?
bool isConnectionOf(const KQXmlNode* node, const QString& dataSourceName)
{
    // The type test has to come first: the children can also be text or other nodes, and the cast
    // below is valid only for elements. The element name must match exactly, unlike in
    // childElement.
    if (node->GetType() != KQXmlNode::kElement || !node->NameEquals(kConnection, 1))
        return false;
    const KQXmlAttribute* dsn = static_cast<const KQXmlElement*>(node)->FindAttribute(kDsn, 0);
    // The comparison respects case, so "orders" does not find "Orders". An element without the
    // attribute matches no name, not even an empty one.
    return dsn && dsn->GetValueText() == dataSourceName;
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

// Defined here because the unique_ptr can delete Private only where that struct is complete.
KQWorkspace::~KQWorkspace() = default;

void KQWorkspace::New(const QString& directory, const QString& name)
{
    d->modified = 0;
    d->directory = withoutTrailingSlash(directory);
    d->fileName = name + QStringLiteral(".vym");
    // The old tree has to go before the new nodes are added, or childElement would still find the
    // previous workspace element first.
    d->document.Clear();
    KQXmlElement* root = d->document.GetRoot();
    // AddChild takes ownership and returns a plain pointer to the stored node, which then serves
    // as parent for the next level.
    auto* workspace = root->AddChild(std::make_unique<KQXmlElement>(root, kWorkspace));
    auto* nameElement = workspace->AddChild(std::make_unique<KQXmlElement>(workspace, kName));
    nameElement->AddChild(std::make_unique<KQXmlNode>(nameElement, KQXmlNode::kText, name));
    workspace->AddChild(std::make_unique<KQXmlElement>(workspace, kConnections));
}

int KQWorkspace::Load(const QString& path)
{
    d->modified = 0;
    const QFileInfo info(path);
    // Folder and file name are set before parsing, so GetFilePath names this file even if loading
    // fails. A bare "Sales.vym" gives the folder "." and the path "./Sales.vym".
    d->directory = withoutTrailingSlash(info.path());
    d->fileName = info.fileName();
    try {
        // Whatever parsed before an error stays: a complete workspace element followed by
        // text that does not parse still gives a workspace.
        if (!d->document.LoadFile(path))
            KQTrace("Workspace file %s: %s\n", qUtf8Printable(path),
                    qUtf8Printable(d->document.GetErrorDescription()));
        // The name decides the result, not the parser: a well-formed file without a name gives 0,
        // while one with a traced error after its name can still give 1.
        return HasName();
    } catch (const std::bad_alloc&) {
        // Drops a half-built tree, so later calls find no workspace element: GetName returns ""
        // and AddConnection returns null.
        d->document.Clear();
        KQTrace("Workspace file %s: out of memory\n", qUtf8Printable(path));
        return 0;
    }
}

int KQWorkspace::SaveToFile(const QString& path)
{
    try {
        // Only the children are written, because the root is a nameless container and not part of
        // the file.
        return d->document.SaveChildren(d->document.GetRoot(), path, false);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int KQWorkspace::Save()
{
    return SaveToFile(GetFilePath());
}

QString KQWorkspace::GetFilePath() const
{
    // Joining with "/" here would turn a plain file name into a path in the root folder.
    if (d->directory.isEmpty())
        return d->fileName;
    // Only the root folder still ends in a slash at this point; this gives "/Sales.vym" rather
    // than "//Sales.vym".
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
    QString name;
    KQXmlGetElementText(childElement(childElement(GetRoot(), kWorkspace), kName), name);
    return name;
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
    const KQXmlElement* connections =
        childElement(childElement(GetRoot(), kWorkspace), kConnections);
    // This can exceed the number of names: two connection elements and one other node give 3 here
    // but two entries from GetConnectionNames.
    return connections ? connections->GetChildCount() : 0;
}

void KQWorkspace::GetConnectionNames(QStringList* out) const
{
    if (!out)
        return;
    out->clear();
    const KQXmlElement* connections =
        childElement(childElement(GetRoot(), kWorkspace), kConnections);
    if (!connections)
        return;
    for (int i = 0; i < connections->GetChildCount(); ++i) {
        const KQXmlNode* node = connections->GetChild(i);
        if (node->GetType() != KQXmlNode::kElement || !node->NameEquals(kConnection, 1))
            continue;
        const KQXmlAttribute* dsn = static_cast<const KQXmlElement*>(node)->FindAttribute(kDsn, 0);
        // An element without the attribute keeps its place as an empty string, and a data source
        // listed twice appears twice.
        out->append(dsn ? dsn->GetValueText() : QString());
    }
}

KQXmlElement* KQWorkspace::AddConnection(const KQConnectionEntry& entry)
{
    KQXmlElement* workspace = childElement(GetRoot(), kWorkspace);
    if (!workspace)
        return nullptr;
    // A data source is in a workspace once.
    if (KQXmlElement* listed = FindConnection(entry.GetDataSourceName()))
        return listed;
    KQXmlElement* connections = childElement(workspace, kConnections);
    // The element is completed before it is attached, so running out of memory halfway leaves no
    // partial connection in the tree.
    auto connection = std::make_unique<KQXmlElement>(connections, kConnection);
    connection->AddAttribute(kDsn, entry.GetDataSourceName());
    connection->AddAttribute(QStringLiteral("loadconditions"), entry.GetLoadConditions() == 1
                                                                   ? QStringLiteral("true")
                                                                   : QStringLiteral("false"));
    auto conditions = std::make_unique<KQXmlElement>(connection.get(), kConditions);
    conditions->AddChild(
        std::make_unique<KQXmlNode>(conditions.get(), KQXmlNode::kText, entry.GetConditions()));
    connection->AddChild(std::move(conditions));
    if (!connections)
        connections = workspace->AddChild(std::make_unique<KQXmlElement>(workspace, kConnections));
    // The tree owns the element; the returned pointer is good only until that connection is
    // removed or New or Load replaces the tree.
    KQXmlElement* added = connections->AddChild(std::move(connection));
    d->modified = 1;
    return added;
}

KQXmlElement* KQWorkspace::FindConnection(const QString& dataSourceName) const
{
    const KQXmlElement* connections =
        childElement(childElement(GetRoot(), kWorkspace), kConnections);
    if (!connections)
        return nullptr;
    for (int i = 0; i < connections->GetChildCount(); ++i) {
        KQXmlNode* node = connections->GetChild(i);
        if (isConnectionOf(node, dataSourceName))
            return static_cast<KQXmlElement*>(node);
    }
    return nullptr;
}

void KQWorkspace::RemoveConnection(const QString& dataSourceName)
{
    KQXmlElement* connections = childElement(childElement(GetRoot(), kWorkspace), kConnections);
    if (!connections)
        return;
    // Every copy: a file written before a data source was kept once may list it twice.
    for (int i = connections->GetChildCount() - 1; i >= 0; --i) {
        if (isConnectionOf(connections->GetChild(i), dataSourceName)) {
            // Going backwards keeps the remaining indexes valid. With matches at 1 and 2, index 2
            // goes first, then 1; going forwards, removing 1 would shift the second match into its
            // place and the loop would step over it.
            connections->RemoveChildAt(i);
            d->modified = 1;
        }
    }
}

// Although the method is const, the caller gets a writable tree. Edits made directly through it do
// not raise the modified flag.
KQXmlElement* KQWorkspace::GetRoot() const
{
    return d->document.GetRoot();
}

QString KQGetWorkspaceDirectory(const KQWorkspace* workspace)
{
    return workspace ? workspace->GetDirectory() : QString();
}

QString KQGetWorkspaceName(const KQWorkspace* workspace)
{
    return workspace ? workspace->GetName() : QString();
}
