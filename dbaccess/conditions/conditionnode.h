#pragma once
// A small tree of named nodes with four integer attributes. Two uses:
// - a condition: the check state of a connection's objects in the navigator (first attribute
//   the object kind, second the state 0 on / 1 off / 2 in the ORDER BY list, third a table's
//   sort mode, fourth 0), kept in binary condition files;
// - the staging tree of the object tree loading (second attribute the tree image, third the
//   item to insert after, fourth the item data + 64), whose visit callback inserts each node as
//   a tree item and keeps it in the node.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The deepest record a condition file may hold: a field lies six levels below the navigator
// tree's root (workspace, "Data Sources", data source, schema, group, object, field), and a
// condition is taken from one of those items. A deeper file is refused as damaged.
inline constexpr std::int32_t KQ_CONDITION_MAX_DEPTH = 6;

// The walks over a tree (counting, visiting, writing, freeing) keep their own stacks and never
// recurse, whatever its depth.
class KQDBACCESS_EXPORT KQConditionNode
{
public:
    // Called by Visit with the node and the caller's context.
    using VisitCallback = std::function<void(KQConditionNode* node, void* context)>;
    // Carried to new children; not called here.
    using SecondCallback = std::function<void(KQConditionNode* node, void* context)>;

    // An empty node: no name, attributes 0, no parent, no tree item, no children, identity
    // callbacks.
    KQConditionNode();
    // A node with the name and attributes (first attribute 0); a null callback is the identity.
    KQConditionNode(const QString& name, std::int32_t fourth, std::int32_t second,
                    KQConditionNode* parent, std::int32_t third, VisitCallback visit = {},
                    SecondCallback secondCallback = {});
    ~KQConditionNode();
    KQConditionNode(const KQConditionNode&) = delete;
    KQConditionNode& operator=(const KQConditionNode&) = delete;

    // Appends a new child made as by the second constructor; a null callback is replaced by
    // this node's. parent is stored as given (callers pass this node).
    KQConditionNode* AddChild(const QString& name, std::int32_t fourth, std::int32_t second,
                              KQConditionNode* parent, std::int32_t third, VisitCallback visit = {},
                              SecondCallback secondCallback = {});
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    KQConditionNode* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<KQConditionNode>>& GetChildren() const { return m_children; }
    KQConditionNode* GetChild(int index) const
    {
        return m_children[static_cast<std::size_t>(index)].get();
    }
    // Destroys every child with its subtree.
    void DeleteChildren();
    // Destroys the child with its subtree when it is one of this node's children.
    void RemoveChild(KQConditionNode* child);

    // The visit callback on this node, then Visit on every child in order (pre-order).
    void Visit(void* context);
    void SetVisitCallback(VisitCallback callback);
    const VisitCallback& GetVisitCallback() const { return m_visitCallback; }
    const SecondCallback& GetSecondCallback() const { return m_secondCallback; }
    // This node and all its descendants.
    int CountNodes() const;

    // Writes the tree as a binary condition file (through a temporary file renamed over the old
    // one): 1, or 0 when any write fails (the old file stays whole).
    int SaveToFile(const QString& path) const;
    // Reads a binary condition file into this node (the root record's node) and its new
    // children: 1 when the file was read to its end, 0 when it cannot be read or a record is
    // damaged or deeper than KQ_CONDITION_MAX_DEPTH (the nodes built so far stay), with the
    // reason in *why when given.
    int LoadFromFile(const QString& path, QString* why = nullptr);

    QString m_name;
    std::int32_t m_first = 0;         // condition: the object kind
    std::int32_t m_second = 0;        // condition: the state; staging: the tree image
    std::int32_t m_third = 0;         // condition: the sort mode; staging: the item to insert after
    std::int32_t m_fourth = 0;        // condition: 0; staging: item data + 64
    KQTreeItem* m_treeItem = nullptr; // staging: the tree item made for the node

private:
    KQConditionNode* m_parent = nullptr;
    std::vector<std::unique_ptr<KQConditionNode>> m_children;
    VisitCallback m_visitCallback;
    SecondCallback m_secondCallback;
};

// Whether the path names a regular file that begins as a binary condition file does (the
// marker of its first record). A file that does not is no condition of this program, whatever
// its name: it is never read or written over as one automatically.
KQDBACCESS_EXPORT bool KQIsConditionFile(const QString& path);

// 1 when both are given and the tree was saved.
KQDBACCESS_EXPORT int KQSaveConditionTree(const KQConditionNode* root, const QString& path);
// 0 for a null root, an empty path or a missing file; an empty file gives 0 with a trace line;
// else KQConditionNode::LoadFromFile. why: for a file that is there but cannot be read (an
// empty one too), the reason, as the end of a sentence ("it is damaged, ..."); empty otherwise.
KQDBACCESS_EXPORT int KQLoadConditionTree(KQConditionNode* root, const QString& path,
                                          QString* why = nullptr);
