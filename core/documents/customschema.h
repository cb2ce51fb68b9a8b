#pragma once
// A custom schema file: the schemas, tables and views a connection is limited to.
//
//   <vschema catalog="Sales">
//      <schema name="dbo">
//         <tables>
//            <table>
//               Orders
//            </table>
//         </tables>
//         <views>
//            <view>
//               Open orders
//            </view>
//         </views>
//      </schema>
//   </vschema>

#include "kqcore_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class KQXmlElement;

class KQCORE_EXPORT KQCustomSchema
{
public:
    // An empty document: one vschema element without schemas.
    KQCustomSchema();
    // Load(path); IsLoaded() tells whether it succeeded.
    explicit KQCustomSchema(const QString& path);
    virtual ~KQCustomSchema();
    KQCustomSchema(const KQCustomSchema&) = delete;
    KQCustomSchema& operator=(const KQCustomSchema&) = delete;

    // Reads and parses the file. 1 when it was read and parsed; 0 otherwise, with the reason
    // in the trace log and the tree as far as it was parsed (empty for an unreadable file).
    int Load(const QString& path);
    // The answer of the last Load; 0 for a document constructed empty.
    int IsLoaded() const;
    // Why the last Load failed ("cannot read the file: ...", "error 107 at line 3, column 5:
    // ..."); empty after a Load that succeeded.
    QString GetLoadError() const;

    // Replaces the catalog attribute of vschema (it becomes the last attribute).
    void SetCatalog(const QString& catalog);
    // Appends a schema element; null when there is no vschema. No duplicate check.
    KQXmlElement* AddSchema(const QString& name);
    // Appends a table (view) to the schema, adding the schema and its tables (views) element
    // when missing. No duplicate check.
    void AddTable(const QString& schema, const QString& table);
    void AddView(const QString& schema, const QString& view);

    // Child nodes of vschema (of any kind); 0 when it is missing.
    int GetSchemaCount() const;
    // Empties out, then appends the name of every element named exactly "schema", in order.
    void GetSchemaNames(QStringList* out) const;
    // The first schema element whose name equals name exactly (with case); null when none.
    KQXmlElement* FindSchema(const QString& name) const;
    // When the schema and its tables (views) element exist, out receives the table (view)
    // names in order; otherwise out is left as it was.
    void GetTableNames(const QString& schema, QStringList* out) const;
    void GetViewNames(const QString& schema, QStringList* out) const;
    // tables: 1 tables, 0 views; any other value does nothing.
    void GetObjectNames(const QString& schema, QStringList* out, int tables) const;

    // Writes the document through a temporary file that replaces the old one only when
    // everything was written: 1 on success; 0 when the tree is empty or anything failed, the
    // old file then left as it was.
    int SaveToFile(const QString& path);

    // The nameless root whose children are the file's top-level nodes.
    KQXmlElement* GetRoot() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Reads the tables and views of a custom schema file without keeping its document: found(schema,
// name, view) for each object that KQCustomSchema's GetSchemaNames with GetTableNames and
// GetViewNames give for the file (the first vschema element, the first schema element of each
// name, its first tables and views elements). A file written as the wizard writes it is read in
// small pieces as it streams in; any other (comments, declarations, entities, unusual text, bytes
// that are no UTF-8, a parse error) is read as a whole document instead, with KQCustomSchema's
// trace line when it fails: restart() is called first, and whatever found was told before is
// void. The views passed to found hold only for the call. 1 when the file loads as a document;
// 0 when it cannot be read or parsed (what found was told is then void too). An object may be
// reported more than once, and in any order. streamed, when given, tells whether the file was
// read in pieces; pieceBytes is the size of a piece (at least 1; tests read in tiny pieces).
using KQCustomSchemaObjectFound =
    std::function<void(QStringView schema, QStringView name, bool view)>;
KQCORE_EXPORT int KQReadCustomSchemaObjects(const QString& path,
                                            const KQCustomSchemaObjectFound& found,
                                            const std::function<void()>& restart,
                                            bool* streamed = nullptr,
                                            qint64 pieceBytes = 32 * 1024);
