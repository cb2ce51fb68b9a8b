#pragma once
// The "Data Sources" folder of a navigator pane: one item per ODBC data source of the machine,
// as the registry's ODBC switches choose them for the pane, and the per-data-source registry
// values of data sources that are gone.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <map>
#include <memory>

class KQConnection;

// The open connections of a navigator pane, keyed by their display label (the text of their
// data source item while connected). Owned by the navigator.
using KQConnectionMap = std::map<QString, std::unique_ptr<KQConnection>>;

// Refreshes the "Data Sources" folder below the tree's first root item (made as its first child
// when missing): registry ODBC\UserDSN and ODBC\SystemDSN (low 16 bits the left pane, side 0;
// high 16 bits the right pane) choose user and system data sources; a data source whose
// UsegeFlags has bit 1 is shown (image 13) only while ViewOptions\VIEW has 0x20, the others get
// image 2; items of data sources no longer listed are deleted, and a connection filed under
// such an item's text is closed and leaves the map. Then the folder is expanded, recoloured
// when refreshColours is 1, and stale registry values are purged. 1; 0 without a tree or root
// item, and when the data-source listing failed (the names listed before the failure are
// handled, nothing is removed, expanded or purged).
KQDBACCESS_EXPORT int KQFillDataSourcesNode(KQTreeModel* tree, KQConnectionMap* connections,
                                            int side, int refreshColours);
// Deletes every value of ODBC\Use Properties whose name's part before "_UseFlags" (all of it
// when the suffix is missing: the empty name) is not a data source of the machine. 1; 0 when
// the data sources or the values could not be listed (nothing is deleted then).
KQDBACCESS_EXPORT int KQPurgeDsnUseFlags();
