#pragma once
// One settings table of a settings file: values by section and name, integers (type 1, kept
// as their decimal text) or texts (type 0), each stored as rows of at most 254 characters
// numbered from 1 (CONTINUE_U4).

#include "core/settings/idbfile.h"
#include "core/sqlite/sqlitedb.h"
#include "kqcore_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One value as loaded by KQSettingsStore::Select.
class KQCORE_EXPORT KQSettingEntry
{
public:
    KQSettingEntry() = default;
    void Reset();
    void Set(int rowId, int valueType, const QString& section, const QString& name,
             const QString& value);
    void AppendValue(const QString& chunk) { m_value += chunk; }

    int GetRowId() const { return m_rowId; }   // ROWID_U4 of the first chunk
    int GetValueType() const { return m_valueType; }
    const QString& GetSection() const { return m_section; }
    const QString& GetName() const { return m_name; }
    const QString& GetValue() const { return m_value; }

private:
    int m_rowId = 0;
    int m_valueType = 0;
    QString m_section;
    QString m_name;
    QString m_value;
};

// A WHERE clause with its parameters; an empty clause selects every row.
struct KQSqlWhere
{
    QString clause;   // begins with a blank when not empty
    KQSqlParams params;
};

enum class KQValueRead { Found, Missing, Failed };

class KQCORE_EXPORT KQSettingsStore : public KQIdbFile
{
public:
    static constexpr int kTextValue = 0;
    static constexpr int kIntValue = 1;

    // Opens the file of the scope (path: an explicit workspace file, or empty) and makes the
    // scope's table when it is missing.
    KQSettingsStore(int scope, const QString& path = QString());
    ~KQSettingsStore();

    // SETTINGS, WS_SETTINGS or CON_SETTINGS for scopes 1 to 3; "" for any other.
    QString GetTableName() const;
    bool EnsureTable();
    bool ExecSql(const QString& statement, const KQSqlParams& params = {});

    // Runs work in one write transaction: the writes and deletions work makes through this
    // store join it instead of making their own. The changes are kept only when work answers
    // true and the commit succeeds; otherwise (work failing, the file locked by another
    // writer, a refused commit) every stored value stays as it was. A batch inside a batch
    // joins the outer one.
    bool WriteBatch(const std::function<bool()>& work);

    // Replace the value in one write transaction; on any failure the old value stays.
    bool SetInt(const QString& section, const QString& name, int value);
    bool SetString(const QString& section, const QString& name, const QString& text);
    // The stored value; the default when none of that type is stored (stored too when create
    // is 1 and the read itself succeeded). GetString: "" for a null default, never stored.
    int GetInt(const QString& section, const QString& name, int defaultValue, int create);
    QString GetString(const QString& section, const QString& name, const QString& defaultText,
                      int create);

    // Reads one value of the type: its chunks joined in row order.
    KQValueRead ReadValue(const QString& section, const QString& name, int valueType,
                          QString* text);
    // Inserts the chunks of one value (no transaction of its own).
    bool InsertValue(const QString& section, const QString& name, const QString& text,
                     int valueType);
    // Deletes the value (section and name), the section (null name), every value of that name
    // (null section) or every row (both null).
    bool Delete(const QString& section, const QString& name);

    // Single-value match: equal without regard to ASCII letter case, no wildcards. A null
    // argument is left out of the clause.
    KQSqlWhere BuildLikeWhere(const QString& section, const QString& name) const;
    // Exact, case-sensitive match; a null argument is left out.
    KQSqlWhere BuildExactWhere(const QString& section, const QString& name,
                               const QString& value) const;

    // Loads the values that match exactly; answers how many were loaded.
    int Select(const QString& section, const QString& name, const QString& value);
    // True when at least one entry was loaded.
    bool LoadEntries(const KQSqlWhere& where);
    const KQSettingEntry* GetEntry(unsigned index) const;
    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    void ClearEntries();

private:
    bool WriteValue(const QString& section, const QString& name, const QString& text,
                    int valueType);

    std::vector<std::unique_ptr<KQSettingEntry>> m_entries;
    bool m_inBatch = false;
};

// The decimal integer at the start of a text, read like atoi (blanks, sign, digits; 0 when
// there are none) but held within the int range instead of overflowing.
KQCORE_EXPORT int KQParseSettingInt(const QString& text);
