#pragma once
// What the object tree loaders share: the stop test, group types, one driver call at a time
// under the stop, and the two ways of adding a loaded object with its fields.

#include "controls/treemodel.h"
#include "dbaccess/catalog/catalogutil.h"
#include "dbaccess/loading/loadprogress.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/loading/objecttree.h"

#include <QString>
#include <QStringList>

class KQConditionNode;

namespace kqloading {

inline bool Stopped(const KQLoadStop* stop)
{
    return stop && stop->requested();
}

// The group type equals the type (without regard to case).
inline bool IsGroup(const QString& groupType, const QString& type)
{
    return groupType.compare(type, Qt::CaseInsensitive) == 0;
}

// A name column is read in pieces of this many bytes (longer names still come whole).
inline constexpr SQLLEN kNamePieceBytes = 520;

// The ODBC driver calls of a loader, each bracketed for the stop.
SQLRETURN Fetch(odbc::Statement& statement, KQLoadStop* stop);

// Reads the text columns of the current row in increasing order (all of them whole; NULL reads
// as ""). False after a failed read.
bool ReadTexts(odbc::Statement& statement, std::initializer_list<SQLUSMALLINT> columns,
               std::initializer_list<QString*> out);

// Where a loaded object with its fields goes.
class ObjectSink
{
public:
    virtual ~ObjectSink() = default;
    // Before the first object.
    virtual void Begin() {}
    // An object is about to be read.
    virtual void Reading(const QString& /*name*/) {}
    // An object with its fields (never empty).
    virtual void Add(const QString& name, int image, const QStringList& fields) = 0;
    // After the last object (also after a failure).
    virtual void End() {}
};

// Staging nodes below a group node; StepConProgress() per object.
class NodeSink : public ObjectSink
{
public:
    NodeSink(KQConditionNode* group, KQConnectionLoadProgress* progress)
        : m_group(group), m_progress(progress)
    {
    }
    void Add(const QString& name, int image, const QStringList& fields) override;

private:
    KQConditionNode* m_group;
    KQConnectionLoadProgress* m_progress;
};

// Tree items below a group item, with the names in status pane 2 * side + 1 (the side whose
// tree it is; -1 the active side).
class TreeSink : public ObjectSink
{
public:
    TreeSink(KQTreeModel* tree, KQTreeItem* group, int side)
        : m_tree(tree), m_group(group), m_side(side)
    {
    }
    void Begin() override;
    void Reading(const QString& name) override;
    void Add(const QString& name, int image, const QStringList& fields) override;
    void End() override;

private:
    KQTreeModel* m_tree;
    KQTreeItem* m_group;
    int m_side = -1;
    int m_pane = 1;
};

// Adds a staging node (item data given as data, i.e. without the 64) with the insertion
// callback.
KQConditionNode* AddNode(KQConditionNode* parent, const QString& name, int image, std::int64_t data,
                         std::int32_t place);

// The fields of the objects: one SQLColumns per object, or one column query for the schema.
// staged selects the trace texts of the staged loaders and the stop.
int LoadFieldsPerObject(KQConnection* connection, const KQNameSet& names, const QString& schema,
                        int tables, ObjectSink& sink, KQLoadStop* stop);
int LoadFieldsOfSchema(KQConnection* connection, const KQNameSet& names, const QString& schema,
                       int tables, ObjectSink& sink, KQLoadStop* stop);

// The object names of a table or view group: from the custom schema file (source 1) or the
// catalog (2). -1 for another source.
int LoadGroupNames(KQConnection* connection, const QString& schema, int tables, KQNameSet* names,
                   KQLoadStop* stop);

} // namespace kqloading
