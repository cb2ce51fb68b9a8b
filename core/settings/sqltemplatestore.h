#pragma once
// SQL templates of catalog queries that differ too much between database systems to be built
// in code (the stored procedure list, the text of one stored procedure), kept in the table
// OBJ_SQL_DESCRIPTION of "Vym.idb" by DBMS type code and object type. The lookup fills the
// placeholders KQ_CATALOG_NAME, KQ_SCHEMA_NAME and KQ_OBJECT_NAME.

#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "kqcore_export.h"

#include <QString>

#include <memory>
#include <vector>

// One template; also the filter for loading and the row for inserting.
class KQCORE_EXPORT KQSqlTemplate
{
public:
    static constexpr int kMaxDbNameLength = 63;
    static constexpr int kMaxObjectTypeLength = 7;   // "SP_NAMES" is kept as "SP_NAME"
    static constexpr int kMaxDescriptionLength = 254;

    KQSqlTemplate() = default;
    void Reset() { *this = KQSqlTemplate(); }

    int dbType = 0;         // DBMS type code; 0 = not set
    QString dbName;         // readable DBMS name
    QString objectType;     // "SP_NAME" or "SP_BODY"; empty = not set
    QString description;
    QString sql;
};

// A row the store writes when it makes its table.
struct KQSqlTemplateSeed
{
    int dbType;
    const char* dbName;
    const char* objectType;
    const char* sql;
    const char* description;
};

// The templates a new OBJ_SQL_DESCRIPTION starts with, in the order they are written.
KQCORE_EXPORT const std::vector<KQSqlTemplateSeed>& KQSqlTemplateSeeds();

class KQCORE_EXPORT KQSqlTemplateStore : public KQIdbFile
{
public:
    // Opens the settings file of the type (the lookup uses 1, "Vym.idb") and, when the file
    // has no OBJ_SQL_DESCRIPTION, makes it with the seed rows. A table that exists keeps its
    // rows; when it has any, it gets each seed row added after the first six whose DBMS type
    // and kind it has no row of. An empty table is left as it is.
    explicit KQSqlTemplateStore(int storageType = KQ_SCOPE_APPLICATION);
    ~KQSqlTemplateStore();

    // The filter for Load and the row for Insert.
    KQSqlTemplate& Current() { return m_current; }

    // The filter of the current template: object type (without regard to ASCII case) and
    // type code, each when set.
    KQSqlWhere BuildWhere() const;
    // Stores the current template in one write transaction. Rows that match its filter are
    // replaced when replace is true; otherwise the answer is 0 with "DUBLICAT !!!".
    int Insert(bool replace);
    // Loads the templates that match the filter, in stored order; 1 also when none matches.
    int Load();
    // A loaded template; null out of range.
    const KQSqlTemplate* GetAt(unsigned index) const;
    int GetCount() const { return static_cast<int>(m_loaded.size()); }
    void Clear();

    // The seed rows from this index on came after the first files were made.
    static constexpr size_t kFirstAddedSeed = 6;

private:
    bool InsertRows(const KQSqlTemplate& t);
    // Stores each later seed row whose type and kind a file with templates has no row of.
    void AddMissingSeeds();
    // Replaces a stored seed row that a later version rewrote, when the file holds it unedited.
    void UpdateUneditedSeeds();

    KQSqlTemplate m_current;
    std::vector<std::unique_ptr<KQSqlTemplate>> m_loaded;
};
