#pragma once
// The navigator's virtual table commands: Create new Virtual Table (9030) and Edit Virtual
// Table (9031) run the virtual table wizard on the block built here; Refresh (9034) reloads the
// "Virtual Tables" group from the stored definitions (after a new virtual table too).

#include "kqnavigator_export.h"
#include "vtwizard/fellwick.h"

class CTreeCtrlEx;
class KQConnection;
class KQTreeItem;
class KQWorkspace;

inline constexpr int KQ_NAV_NEW_VIRTUAL_TABLE = 9030;
inline constexpr int KQ_NAV_EDIT_VIRTUAL_TABLE = 9031;
inline constexpr int KQ_NAV_REFRESH_VIRTUAL_TABLES = 9034;

// The wizard's block for the connection: its data source, owner, delimiters (both empty when
// the data source has them switched off) and handle; mode 0 new, 1 edit; the item the command
// was given on (the group for new, the virtual table for edit), the tree and the workspace.
KQNAVIGATOR_EXPORT KQVTWShowInfo KQMakeVirtualTableShowInfo(const KQConnection& connection,
                                                            int mode, KQTreeItem* item,
                                                            CTreeCtrlEx* tree,
                                                            KQWorkspace* workspace);
