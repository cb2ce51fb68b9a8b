#pragma once
// What the structure executors of columns, keys, indexes, foreign keys and procedures share:
// the rows' marks and cells, one statement run on the target, and the plan that drops and/or
// makes a key, index or foreign key on the target. Inside the sync library only.

#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "sync/structure/structsync.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class KQConnection;
class KQScriptSink;
class KQTableInfo;
struct KQGridData;

namespace kqstructsync {

QByteArray U8(const QString& s);
int DbTypeOf(const KQTableInfo* table);
bool Usable(const KQTableInfo* table);
bool IsMark(KQRowMark mark, KQRowMark full);
KQRowMark Mark(const KQGridData* list, int row);
int RowCount(const KQGridData* list);
QString Cell(const KQGridData* list, int row, int column);
void SetError(QString* error, const QString& text);

enum class Change
{
    None,
    Alter, // drop then add for keys, indexes and foreign keys
    Add,
    Drop
};

Change ChangeOf(const KQGridData* sourceList, const KQGridData* targetList, int row);

// Runs one statement; false with the driver's text.
bool Run(KQConnection* connection, const QString& sql, QString* error);

// The catalog of a real table is read as such, also while the connection's current object is
// a virtual table (whose kind makes the readers read virtual definitions).
class RealTableReads
{
public:
    explicit RealTableReads(KQConnection* connection);
    ~RealTableReads();
    RealTableReads(const RealTableReads&) = delete;
    RealTableReads& operator=(const RealTableReads&) = delete;

private:
    KQConnection* m_connection;
    int m_kind;
};

// ---- Primary key, indexes, foreign keys -----------------------------------------------------

// A builder's statement without its closing ";" (and the line end of CREATE INDEX).
QString WithoutEnd(QString sql);

// What one key, index or foreign key copy runs on the target, in order: the foreign keys that
// need the object dropped first, the object dropped and/or made, those foreign keys made again.
// restore makes the target's old object again where a later statement fails after the drop
// committed on its own. error says why nothing can run.
struct ObjectPlan
{
    QStringList statements;
    QString restore;
    QString error;
};

// The item of that name: exactly, else ignoring case (as DBMSs that fold names find it).
template <class T, class NameOf>
const T* Named(const std::vector<T>& items, const QString& name, NameOf nameOf)
{
    if (name.isEmpty())
        return nullptr;
    for (const T& item : items)
        if (nameOf(item) == name)
            return &item;
    for (const T& item : items)
        if (nameOf(item).compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

// The names on the marked rows: the source's (empty on a placeholder) and the target's.
struct RowNames
{
    QString source;
    QString target;
};

RowNames NamesOf(const KQGridData* sourceList, const KQGridData* targetList, int row,
                 int nameColumn);

// The foreign keys that need the target's index come first and last.
bool WithDependents(KQTableInfo* target, const QString& index, ObjectPlan* plan);

// Runs the plan on the target, in a transaction where the target gives one; where a statement
// fails after an earlier one committed on its own, the target's old object is made again (the
// error text says whether it was). Script: each statement followed by ";", CREATE INDEX by an
// empty line too.
KQStructSyncResult RunPlan(const ObjectPlan& plan, const QString& what, KQTableInfo* target,
                           KQScriptSink* script);

// The checks every key, index and foreign key copy shares; a result to answer at once, or
// nothing to go on.
std::optional<KQStructSyncResult> Refused(KQTableInfo* source, KQTableInfo* target,
                                          const KQGridData* sourceList,
                                          const KQGridData* targetList, int row);

// ---- A table made again (structrebuild.cpp) ---------------------------------------------------

// The keys a table made again holds in place of its own (where the DBMS changes them only so,
// KQDbmsRules::RebuildsTableForKeys): the primary key, or the foreign keys; the rest as it is.
struct TableKeys
{
    bool changesKey = false;
    QStringList keyColumns; // in key order; none: no key
    bool changesForeignKeys = false;
    // Every foreign key the table is to hold: each key's rows together, the keys in the order
    // of the catalog's names (SQLite names them by number).
    KQForeignKeyArray foreignKeys;
    QStringList newForeignKeys; // those it gains, which its rows are checked against first
    bool added = false;         // the table had no such object: none is kept on a refusal
};

// Makes the target table again with those keys in one transaction, or writes the statements to
// the script. Rows that a new key or foreign key would refuse are counted and the change is
// refused before anything runs; a failure on the way rolls all of it back. what names the
// object in the texts ("primary key").
KQStructSyncResult RebuildTable(KQTableInfo* target, TableKeys& keys, const QString& what,
                                KQScriptSink* script);

} // namespace kqstructsync
