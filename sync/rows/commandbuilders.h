#pragma once
// The commands of a command file: the INSERT, UPDATE or DELETE that makes one row of a target
// table like a row of its source, as UTF-16 text with the target DBMS's literals, binary values
// as "?" markers with their bytes appended to the command record in marker order. The builders
// only build: they run no SQL, show nothing and write no trace line.
//
// Columns pair by position: value i goes to target name i. Every column a builder needs is
// looked up once per table pair (KQSyncColumnMap) and reused for every row. The table goes into
// the text as the caller gives it: qualified and quoted as the read named it
// (KQGetQualifiedName), so that the command reaches that table whatever the session that runs
// it would find under the bare name.

#include "dbaccess/schema/value.h"
#include "kqsync_export.h"
#include "sync/valueliteral.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KQColumnArray;
class KQConnection;
class KQSqlCommandInfo;
struct KQOrigColumn;
struct KQTypeInfo;

// The text of a row a condition cannot find.
#define KQ_SYNC_NO_CONDITION_TEXT "Can not find row (no column of the row can be compared)"

class KQSYNC_EXPORT KQSyncColumnMap
{
public:
    struct Column
    {
        QString quotedName;
        const KQOrigColumn* target = nullptr; // null: the target has no such column
        const KQTypeInfo* typeInfo = nullptr;
        bool binary = false; // a binary type: a binary value goes as a parameter
        bool usable = false; // may be compared in a row condition
        KQLiteralClass literal = KQLiteralClass::Other; // how its values are written
        bool padded = false; // its source pads values (SetSource): the pad is not written
        bool reshaped = false; // the target rewrites texts (no line ends on dBase and FoxPro)
        bool setByServer = false; // the server sets it on UPDATE (SetOnUpdate): always written
        bool computed = false; // generated: the server computes it (SetServerComputed), never
                               // written, still compared
    };
    struct Key
    {
        QString quotedName;
        const KQOrigColumn* column = nullptr;
        const KQTypeInfo* typeInfo = nullptr;
        bool oracleRowId = false; // "ROWID" on Oracle: compared as a quoted text
    };

    // target: the connection the commands run on; targetNames: the target's column names in
    // value order; targetColumns: the target table's column descriptions (looked up by name,
    // exactly); keyNames: the target's row-identifier columns (may be empty).
    KQSyncColumnMap(const KQConnection& target, const QStringList& targetNames,
                    const KQColumnArray& targetColumns, const QStringList& keyNames);
    // Where the values come from, name i giving value i: the pad of a value read from a
    // fixed-length column of a DBMS that pads is not written. Without a source (a backup) every
    // value is written as it was read.
    void SetSource(const KQConnection& source, const QStringList& sourceNames,
                   const KQColumnArray& sourceColumns);
    // The target's columns the server sets on every UPDATE (ON UPDATE CURRENT_TIMESTAMP): an
    // UPDATE of a row sets them to the row's value, so that the source's value stands.
    void SetOnUpdate(const QStringList& targetNames);
    // The target's generated columns: INSERT and UPDATE leave them out (the server computes
    // them); a row condition still compares them.
    void SetServerComputed(const QStringList& targetNames);
    ~KQSyncColumnMap();
    KQSyncColumnMap(const KQSyncColumnMap&) = delete;
    KQSyncColumnMap& operator=(const KQSyncColumnMap&) = delete;

    const KQConnection& Target() const { return m_target; }
    const std::vector<Column>& Columns() const { return m_columns; }
    const std::vector<Key>& Keys() const { return m_keys; }
    // Every key column can be compared: the key form of a condition can be used.
    bool KeysUsable() const { return m_keysUsable; }
    // Some column of a row can be compared (key or value column).
    bool AnyUsable() const;

private:
    const KQConnection& m_target;
    std::vector<Column> m_columns;
    std::vector<Key> m_keys;
    std::vector<std::unique_ptr<KQOrigColumn>> m_pseudo; // row-id pseudo columns of the keys
    bool m_keysUsable = false;
};

// INSERT INTO table( names ) VALUES (values ): every column the target has, in order.
// Empty when no column of the row is in the target. Binary values are appended to command.
KQSYNC_EXPORT QString KQBuildInsertCommand(const KQSyncColumnMap& map,
                                           const std::vector<KQValue>& values,
                                           const QString& tableName, KQSqlCommandInfo* command);
// The INSERT of one row after another for one table, the same text as KQBuildInsertCommand:
// the statement up to its values is made once, and the text is built in a buffer that the
// next row reuses (a backup writes millions of them).
class KQSYNC_EXPORT KQInsertCommandBuilder
{
public:
    KQInsertCommandBuilder(const KQSyncColumnMap& map, const QString& tableName);
    // The text (valid until the next call; empty when no column of the row is in the target);
    // binary values are appended to command.
    const QString& Build(const std::vector<KQValue>& values, KQSqlCommandInfo* command);

private:
    const KQSyncColumnMap& m_map;
    QString m_tableName;
    QString m_head;
    size_t m_headColumns = static_cast<size_t>(-1);
    QString m_text;
};

// UPDATE table SET changed values WHERE (condition). Empty when no value changed, or when
// no condition can find the row (then *error says so). The condition: the key form when every
// key column can be compared, otherwise every column of the old values that can.
KQSYNC_EXPORT QString KQBuildUpdateCommand(const KQSyncColumnMap& map,
                                           const std::vector<KQValue>& newValues,
                                           const std::vector<KQValue>& oldValues,
                                           const std::vector<KQValue>& keyValues,
                                           const QString& tableName, KQSqlCommandInfo* command,
                                           QString* error);
// DELETE FROM table WHERE (condition). Empty, with *error, when no condition can find
// the row.
KQSYNC_EXPORT QString KQBuildDeleteCommand(const KQSyncColumnMap& map,
                                           const std::vector<KQValue>& values,
                                           const std::vector<KQValue>& keyValues,
                                           const QString& tableName, QString* error);
