#pragma once
// The workspace descriptor: the ".vym" file that names a workspace and lists its data sources.
//
//   <workspace>
//      <name>
//         Sales
//      </name>
//      <connections>
//         <connection DSN="Orders" loadconditions="false">
//            <conditions>
//            </conditions>
//         </connection>
//      </connections>
//   </workspace>
//
// The main window owns the one open workspace; the tools library and the virtual table wizard
// work on the same object, and the settings store names the workspace settings database after
// its folder and name.

#include "kqcore_export.h"

#include <QString>
#include <QStringList>

#include <memory>

class KQXmlDocument;
class KQXmlElement;

// A data source to append to a workspace (KQWorkspace::AddConnection).
class KQCORE_EXPORT KQConnectionEntry
{
public:
    KQConnectionEntry() = default;
    KQConnectionEntry(const QString& dataSourceName, const QString& conditions,
                      int loadConditions);

    QString GetDataSourceName() const { return m_dataSourceName; }
    QString GetConditions() const { return m_conditions; }
    // 1 writes loadconditions="true", any other value "false".
    int GetLoadConditions() const { return m_loadConditions; }

    void SetDataSourceName(const QString& name) { m_dataSourceName = name; }
    void SetConditions(const QString& conditions) { m_conditions = conditions; }
    void SetLoadConditions(int flag) { m_loadConditions = flag; }

private:
    QString m_dataSourceName;
    QString m_conditions;
    int m_loadConditions = 0;
};

class KQCORE_EXPORT KQWorkspace
{
public:
    // A new workspace (see New). The main window passes two empty texts and then calls Load.
    KQWorkspace(const QString& directory, const QString& name);
    virtual ~KQWorkspace();
    KQWorkspace(const KQWorkspace&) = delete;
    KQWorkspace& operator=(const KQWorkspace&) = delete;

    // Replaces the tree by <workspace><name>name</name><connections/></workspace>; the file
    // is directory + "/" + name + ".vym"; not modified.
    void New(const QString& directory, const QString& name);
    // Reads and parses the descriptor; the folder and file name are taken from the path. 1
    // when the file names a workspace (non-empty name text), 0 otherwise; a parse error is
    // written to the trace log. Not modified afterwards.
    int Load(const QString& path);
    // Writes the descriptor to path through a temporary file that replaces the old one only
    // when everything was written: 1 on success, 0 when the tree is empty or anything failed
    // (the old file is then left as it was). The modified flag stays as it is.
    int SaveToFile(const QString& path);
    // SaveToFile(GetFilePath()): the file that was loaded or created.
    int Save();

    // Folder + "/" + file name.
    QString GetFilePath() const;
    // The descriptor's folder, without a trailing "/" (except the root folder itself).
    QString GetDirectory() const;
    // The descriptor's file name with its extension.
    QString GetFileName() const;
    // The text of workspace/name; "" when either element is missing.
    QString GetName() const;
    int HasName() const;
    int IsModified() const;

    // Child nodes of workspace/connections (of any kind); 0 when either is missing.
    int GetConnectionCount() const;
    // Empties out, then appends the DSN of every element named exactly "connection" under
    // workspace/connections, in file order ("" for one without DSN).
    void GetConnectionNames(QStringList* out) const;

    // Appends a connection element (creating connections when missing) and sets the modified
    // flag; null, and nothing changes, when there is no workspace element. A data source is in
    // a workspace once: for one already listed (FindConnection) that element comes back and
    // nothing changes.
    KQXmlElement* AddConnection(const KQConnectionEntry& entry);
    // The first connection element whose DSN equals the name exactly; null when none.
    KQXmlElement* FindConnection(const QString& dataSourceName) const;
    // Deletes every connection element of that data source (a file may list one twice) and
    // sets the modified flag; no change at all when there is none. Neither function saves the
    // file.
    void RemoveConnection(const QString& dataSourceName);

    // The nameless root whose children are the file's top-level nodes.
    KQXmlElement* GetRoot() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// GetDirectory and GetName of the workspace; "" for a null pointer. The settings store names
// the workspace settings database from these two.
KQCORE_EXPORT QString KQGetWorkspaceDirectory(const KQWorkspace* workspace);
KQCORE_EXPORT QString KQGetWorkspaceName(const KQWorkspace* workspace);
