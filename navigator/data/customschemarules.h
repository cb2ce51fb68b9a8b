#pragma once
// The custom schema wizard's rules apart from any window: where a new custom schema file goes,
// the document saved from the checked rows, and which rows a stored file checks.

#include "kqnavdata_export.h"

#include "dbaccess/loading/objecttree.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <vector>

class KQCustomSchema;
class KQSettingsStore;

// "<folder>/<name>.xml" for a new custom schema, the name made safe for a file name so the file
// stays in that folder; empty when the folder is empty or does not exist (the save then asks).
KQNAVDATA_EXPORT QString KQProposeCustomSchemaPath(const QString& workspaceFolder,
                                                   const QString& name);

// Fills an empty document with the catalog and, in row order, the checked rows: "TABLE" rows as
// tables, "VIEW" rows as views, each under its schema (cell 3). Unchecked rows are left out.
KQNAVDATA_EXPORT void KQBuildCustomSchema(KQCustomSchema* document, const QString& catalog,
                                          const std::vector<KQObjectNameRow>& rows);

// Adds to the document every table and view of the stored document that no row names (exactly:
// schema, name and kind): what the wizard did not list (another schema, an object the catalog
// no longer has) stays in the file when it is saved again. Answers how many were added.
KQNAVDATA_EXPORT int KQKeepUnlistedObjects(KQCustomSchema* document, const KQCustomSchema& stored,
                                           const std::vector<KQObjectNameRow>& rows);

// What Delete does with the file a custom schema registration names. The path comes from the
// workspace settings, which other copies of the program and the user can edit, so only a file
// the wizard made inside its folder is removed: a regular file (not a symbolic link) whose
// canonical path lies inside the canonical workspace folder, whose name ends in ".xml", that
// loads as a custom schema document, and that no other registration names.
enum class KQCustomSchemaFileFate
{
    None,   // an empty path or a file already gone: only the registration goes
    Delete, // the wizard's own file: deleted with its registration
    Keep,   // any other file: kept, its registration removed, and the user told
};
KQNAVDATA_EXPORT KQCustomSchemaFileFate
KQCustomSchemaFileFateOf(const QString& path, const QString& workspaceFolder,
                         const QStringList& otherRegisteredPaths);

// The running light's ten lamps, numbered 1 to 10 from the left: the lamps lit in a frame
// (0 to 13) as bits, lamp k in bit k - 1; frame 0 (stopped) and any other value light none.
KQNAVDATA_EXPORT int KQCustomSchemaLightMask(int frame);
// The frame after a tick: 1 to 13, after 13 comes 1 again.
KQNAVDATA_EXPORT int KQNextCustomSchemaLightFrame(int frame);

// The counter's text for a progress report of n rows: type 1 "%d  is loaded" with n; type 2
// "%d  is completed for schema" with n, completed growing by one; type 3 "%d  is completed"
// with completed. Empty when n is 0 and type is not 3, or for another type.
KQNAVDATA_EXPORT QString KQCustomSchemaCounterText(int n, int type, int* completed);

// The new-name check of Create New against the connection scope of a settings database: the
// message to show and the prompt to run again, or empty when the name can be used. A name is
// taken when it is exactly the value name of any value in any section (a data source's
// "Timeout" as well as another data source's custom schema).
KQNAVDATA_EXPORT QString KQCheckCustomSchemaName(KQSettingsStore* connectionScope,
                                                 const QString& name);

// The row a stored object checks, looked up through one hash of the rows. A stored name checks
// the first row that matches it exactly (schema, name, type): a name in another letter case is
// another object ("Orders" and "orders" are two tables), and checks nothing. An empty schema
// matches an empty schema. The marks view the rows' texts: the rows stay alive and their cells
// unchanged while the marks are used.
class KQNAVDATA_EXPORT KQCustomSchemaMarks
{
public:
    explicit KQCustomSchemaMarks(const std::vector<KQObjectNameRow>& rows);
    ~KQCustomSchemaMarks();
    KQCustomSchemaMarks(const KQCustomSchemaMarks&) = delete;
    KQCustomSchemaMarks& operator=(const KQCustomSchemaMarks&) = delete;

    // The row index for the stored object (view: a "VIEW" row, else a "TABLE" row); -1 for none.
    int Find(const QString& schema, const QString& name, bool view) const;
    int Find(QStringView schema, QStringView name, bool view) const;

    // Checks in rows (the same vector the marks were built from) every table and view of the
    // document that has a row; returns the number of rows checked.
    int Apply(const KQCustomSchema& document, std::vector<KQObjectNameRow>* rows) const;
    // The rows the document's tables and views check, ascending, each once, whatever the
    // rows' own check flags say.
    std::vector<int> StoredRows(const KQCustomSchema& document) const;

private:
    struct Index;
    Index* m_index;
};

// The tables and views of a stored custom schema file, read as it streams in
// (KQReadCustomSchemaObjects) into one hash, so that the file can be read before (or while) the
// rows are and the rows then looked up one by one. The rows it checks are those of
// KQCustomSchemaMarks: a stored object checks the first row that matches exactly (schema, name,
// type).
class KQNAVDATA_EXPORT KQCustomSchemaStored
{
public:
    // Reads the file; nothing is stored when it does not load.
    explicit KQCustomSchemaStored(const QString& path);
    ~KQCustomSchemaStored();
    KQCustomSchemaStored(const KQCustomSchemaStored&) = delete;
    KQCustomSchemaStored& operator=(const KQCustomSchemaStored&) = delete;

    bool IsLoaded() const;
    // The number of distinct objects stored.
    int Count() const;
    // The rows the stored objects check, ascending, each once, whatever the rows' own check
    // flags say; none when the file did not load.
    std::vector<int> RowsOf(const std::vector<KQObjectNameRow>& rows) const;

private:
    friend class KQCustomSchemaStoredMatch;
    struct Data;
    std::unique_ptr<Data> d;
};

// RowsOf taken in steps, so that the rows of a load can be looked up batch by batch as they
// arrive: Take looks up the rows added to the vector since its last call (rows are only ever
// appended), and after the last rows Finish gives what RowsOf gives for all of them.
class KQNAVDATA_EXPORT KQCustomSchemaStoredMatch
{
public:
    // The stored objects outlive the match.
    explicit KQCustomSchemaStoredMatch(const KQCustomSchemaStored& stored);

    void Take(const std::vector<KQObjectNameRow>& rows);
    std::vector<int> Finish(const std::vector<KQObjectNameRow>& rows);

private:
    const KQCustomSchemaStored::Data* d;
    std::vector<char> m_matched; // per stored object: a row matched it exactly
    std::size_t m_unmatched = 0;
    std::size_t m_next = 0;     // the first row not looked up yet
    std::size_t m_expected = 0; // the stored object after the one found last
    std::vector<int> m_checked;
};

// Whether the wizard's custom schema has changes to save: never without a name; for a
// registered one when the user changed check marks; for a new one (not registered yet) when
// the list has rows.
KQNAVDATA_EXPORT bool KQCustomSchemaModified(const QString& name, const QString& registeredPath,
                                             bool marksChanged, int rowCount);

// The find box's history: a text already held (compared ignoring case) is found there; a new
// one is appended, the oldest dropped first when six are held. Answers the text's index.
KQNAVDATA_EXPORT int KQAddCustomSchemaFindText(QStringList* history, const QString& text);

// The delete question for one custom schema (name) or all of a data source (all), with one
// line per file that will be deleted.
KQNAVDATA_EXPORT QString KQCustomSchemaDeleteQuestion(bool all, const QString& name,
                                                      const QStringList& filesToDelete);
// The information after a delete that kept files a registration named (empty: none kept).
KQNAVDATA_EXPORT QString KQCustomSchemaKeptFilesText(const QStringList& keptFiles);
