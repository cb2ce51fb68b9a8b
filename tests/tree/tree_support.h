#pragma once
// Navigator trees for the tree and condition tests: items made as the object loaders make them
// (names through KQTreeInsertItem, item data + 64), and a text dump to compare trees by.

#include "controls/treemodel.h"
#include "dbaccess/tree/treehelpers.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>
#include <utility>

namespace treetest {

inline QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An item named by its text, with the given image (as image and selected image) and data.
inline KQTreeItem* Add(KQTreeModel& tree, KQTreeItem* parent, const QString& text, int image,
                       std::int64_t data = 0)
{
    return KQTreeInsertItem(&tree, text, data + KQ_TREE_DATA_OFFSET, image, image, parent,
                            kq::TVI_LAST);
}

// A table, view or virtual table with its fields: (name, image) in order, ordinals 1, 2, ...
inline KQTreeItem* AddObject(KQTreeModel& tree, KQTreeItem* group, const QString& name, int image,
                             std::int64_t sortMode,
                             std::initializer_list<std::pair<const char*, int>> fields)
{
    KQTreeItem* object = Add(tree, group, name, image, sortMode);
    int ordinal = 0;
    for (const auto& [field, fieldImage] : fields)
        Add(tree, object, S(field), fieldImage, ++ordinal);
    return object;
}

// The items of a connection as the loaders make them: a data source labelled "D  (S.B.O)"
// (a text without an object name) with the groups directly below it.
struct Connection
{
    KQTreeModel tree;
    KQTreeItem* root = nullptr;
    KQTreeItem* sources = nullptr;
    KQTreeItem* dsn = nullptr;
    KQTreeItem* tables = nullptr;
    KQTreeItem* views = nullptr;
    KQTreeItem* procedures = nullptr;
    KQTreeItem* virtualTables = nullptr;

    Connection()
    {
        root = tree.InsertItem(S("Workspace 'w'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
        sources =
            tree.InsertItem(S("Data Sources"), KQ_IMG_DATASOURCES, KQ_IMG_DATASOURCES, 0, root);
        dsn = tree.InsertItem(S("D  (S.B.O)"), KQ_IMG_DSN, KQ_IMG_DSN, 0, sources);
        tables = Add(tree, dsn, S("Tables"), KQ_IMG_GROUP);
        views = Add(tree, dsn, S("Views"), KQ_IMG_GROUP);
        procedures = Add(tree, dsn, S("Stored Procedures"), KQ_IMG_PROCEDURES);
        virtualTables = Add(tree, dsn, S("Virtual Tables"), KQ_IMG_GROUP);
    }
};

// "name image data" per item, indented by depth, with the subtree below item (null: all).
inline void DumpInto(const KQTreeModel& tree, KQTreeItem* parent, int depth, std::string& out)
{
    for (KQTreeItem* c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        out += tree.GetItemName(c).toStdString() + " " + std::to_string(tree.GetItemImage(c)) +
               "/" + std::to_string(tree.GetItemSelectedImage(c)) + " " +
               std::to_string(tree.GetItemData(c)) + "\n";
        DumpInto(tree, c, depth + 1, out);
    }
}

inline std::string Dump(const KQTreeModel& tree, KQTreeItem* item = nullptr)
{
    std::string out;
    DumpInto(tree, item, 0, out);
    return out;
}

// The names and images of an object's fields: "A:9 B:8".
inline std::string Fields(const KQTreeModel& tree, KQTreeItem* object)
{
    std::string out;
    for (KQTreeItem* c = tree.GetChildItem(object); c; c = tree.GetNextSiblingItem(c)) {
        if (!out.empty())
            out += ' ';
        out += tree.GetItemName(c).toStdString() + ":" + std::to_string(tree.GetItemImage(c));
    }
    return out;
}

} // namespace treetest
