#pragma once
// The navigator tree as the program's object model of a connection. What an item stands for is
// read back from the item itself: its image gives its object kind (for a group its name, for a
// field its parent's image), its item data the sort mode of a table or view (1 by position,
// 2 by name) or the ordinal position of a field. Every function accepts a null tree or item and
// then does nothing or returns the value stated for that case. Items are named by
// KQTreeModel::GetItemName: the object name an item was inserted with, whole.

#include "controls/treemodel.h"
#include "dbaccess/schema/objectkinds.h"
#include "kqdbaccess_export.h"

#include <QHash>
#include <QString>

#include <cstdint>

class KQConnection;

// The images of the tree image list, by what they show.
inline constexpr int KQ_IMG_ROOT = 0;
inline constexpr int KQ_IMG_DATASOURCES = 1;
inline constexpr int KQ_IMG_DSN = 2;
inline constexpr int KQ_IMG_GROUP = 3; // "Tables", "Views" or "Virtual Tables"
inline constexpr int KQ_IMG_TABLE = 4;
inline constexpr int KQ_IMG_VIEW = 5;
inline constexpr int KQ_IMG_PROCEDURE = 6;
inline constexpr int KQ_IMG_PROCEDURE_OFF = 7;
inline constexpr int KQ_IMG_FIELD_OFF = 8;
inline constexpr int KQ_IMG_FIELD = 9;
inline constexpr int KQ_IMG_FIELD_ORDERBY = 10; // switched on and in the ORDER BY list
inline constexpr int KQ_IMG_TABLE_OFF = 11;
inline constexpr int KQ_IMG_VIEW_OFF = 12;
inline constexpr int KQ_IMG_DSN_FLAGGED = 13;
inline constexpr int KQ_IMG_SCHEMA = 14;
inline constexpr int KQ_IMG_VIRTUALTABLE = 15;
inline constexpr int KQ_IMG_PROCEDURES = 16;

// Item data is stored as the argument minus this (callers pass 64 for 0, ordinal + 64 for a
// field).
inline constexpr std::int64_t KQ_TREE_DATA_OFFSET = 64;

// ---- kinds (pure functions of images, names and kinds)

// The kind an image stands for: name decides image 3 ("Tables", "Views", "Virtual Tables",
// case-sensitive; any other name 0), parentImage images 9 and 10 (19 under 15). 0 outside 0-16.
KQDBACCESS_EXPORT std::int32_t KQTreeKindOfImage(int image, const QString& name, int parentImage);
// 1 when the two kinds denote the same kind of object whatever its on/off state (7/13, 8/14,
// 9/10, 11/12); any other kind matches only itself.
KQDBACCESS_EXPORT int KQConditionKindsMatch(std::int32_t itemKind, std::int32_t conditionKind);
// The object category for the comparison code: 4 tables (4, 7, 13), 5 views (5, 8, 14),
// 6 stored procedures (6, 9, 10), 17 virtual tables (17-19); a field (11, 12) takes its parent's
// (4 under 7/13, 5 under 8/14, 17 under 18, else 0); 0 otherwise.
KQDBACCESS_EXPORT int KQCategoryOfKind(std::int32_t kind, std::int32_t parentKind);

// ---- items

// Inserts an item named by its text, with both images and item data = dataPlus64 - 64; after
// an item or at kq::TVI_FIRST / TVI_LAST / TVI_SORT. Null when there is no tree.
KQDBACCESS_EXPORT KQTreeItem* KQTreeInsertItem(KQTreeModel* tree, const QString& text,
                                               std::int64_t dataPlus64, int image,
                                               int selectedImage, KQTreeItem* parent,
                                               KQTreeInsertAfter insertAfter);
// The object kind of the item; image (when given) receives the item's image, -1 for no item.
KQDBACCESS_EXPORT std::int32_t KQTreeGetItemKind(const KQTreeModel* tree, KQTreeItem* item,
                                                 int* image = nullptr);
// -1 for no tree or no item.
KQDBACCESS_EXPORT int KQTreeGetItemImage(const KQTreeModel* tree, KQTreeItem* item);
KQDBACCESS_EXPORT std::int64_t KQTreeGetItemData(const KQTreeModel* tree, KQTreeItem* item);
// The item data as a sort mode; 1 for no tree or no item.
KQDBACCESS_EXPORT std::int64_t KQTreeGetSortMode(const KQTreeModel* tree, KQTreeItem* item);
// Nonzero when set; 0 for no tree or no item.
KQDBACCESS_EXPORT int KQTreeSetItemData(KQTreeModel* tree, KQTreeItem* item, std::int64_t value);
// Every direct child gets the image as image and selected image (and its grey or black text).
KQDBACCESS_EXPORT void KQTreeSetChildrenImage(KQTreeModel* tree, KQTreeItem* item, int image);
// Deletes the item's children with their subtrees (first child until none is left).
KQDBACCESS_EXPORT void KQTreeDeleteChildItems(KQTreeItem* item, KQTreeModel* tree);
// Deletes every direct child with its subtree.
KQDBACCESS_EXPORT void KQTreeRemoveChildren(KQTreeModel* tree, KQTreeItem* item);

// ---- searches

// What a search by name compares: the name an item was given, whole; for an item whose text
// was set without a name (a connected data source's label "D  (S.B.O)") the name cut before
// "  (".
KQDBACCESS_EXPORT QString KQTreeLookupName(const KQTreeModel* tree, KQTreeItem* item);
// The first direct child whose lookup name equals the text (case-sensitive); 0 when none or an
// argument is null. name (when given) receives the found child's name.
KQDBACCESS_EXPORT KQTreeItem* KQTreeFindChildByText(const KQTreeModel* tree, KQTreeItem* parent,
                                                    const QString& text, QString* name = nullptr);
// The item itself or its nearest ancestor of the kind; 0 when none, or for kind 0.
KQDBACCESS_EXPORT KQTreeItem* KQTreeFindAncestorOfKind(const KQTreeModel* tree, KQTreeItem* item,
                                                       std::int32_t kind);
// The item itself or the first of its first-child chain of the kind (siblings are not
// searched); 0 when the chain ends.
KQDBACCESS_EXPORT KQTreeItem* KQTreeFindDescendantOfKind(const KQTreeModel* tree, KQTreeItem* item,
                                                         std::int32_t kind);
// The name of the data source the item (of that kind) belongs to; "" for kinds 1 and 2, kinds
// outside 1-19 and null arguments.
KQDBACCESS_EXPORT QString KQTreeGetDataSourceName(const KQTreeModel* tree, KQTreeItem* item,
                                                  std::int32_t kind);
// The name of the schema the item belongs to; "" when the climb meets a data source first.
KQDBACCESS_EXPORT QString KQTreeGetSchemaName(const KQTreeModel* tree, KQTreeItem* item,
                                              std::int32_t kind);
// KQCategoryOfKind of the item with its parent's kind; 0 for null arguments.
KQDBACCESS_EXPORT int KQTreeGetItemCategory(const KQTreeModel* tree, KQTreeItem* item);

// ---- images of a group's items around a refill

// Object name -> image.
using KQTreeImageMap = QHash<QString, int>;
// Empties the map and stores every direct child's image under its name.
KQDBACCESS_EXPORT void KQSaveSortModes(const KQTreeModel* tree, KQTreeItem* group,
                                       KQTreeImageMap* map);
// Gives every child named in the map (a non-empty name, found as KQTreeFindChildByText finds
// it) the stored image as image and selected image, unless it is -1. Other names are ignored.
KQDBACCESS_EXPORT void KQRestoreSortModes(KQTreeModel* tree, KQTreeItem* group,
                                          const KQTreeImageMap& map);

// Marks the tables of the "Tables" groups below item (its schema items' too) that have a place
// in a PostgreSQL table hierarchy: each with its role as its tip (KQReadTableRoles), partitions
// and inheriting tables drawn in KQ_TREE_CHILD_TABLE_COLOR. Nothing for other DBMSs.
KQDBACCESS_EXPORT void KQMarkTableRoles(KQTreeModel* tree, KQTreeItem* item, KQConnection* connection);
