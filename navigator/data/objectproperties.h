#pragma once
// What the object properties panes (tabs 1, 3, 4, 5 and 6 of a form) show, apart from any
// window: whether the selected object has content on a tab, and the list data of that content
// read from the catalog (columns, primary key, indexes, foreign keys, or a stored procedure's
// body one line per row). One catalog read per object; the caller runs it on the thread that
// owns the connection.
#include "kqnavdata_export.h"

#include <QString>

#include <functional>

struct KQGridData;
class KQTableInfo;

// The tabs of the properties panes.
inline constexpr int KQ_TAB_STRUCTURE = 1;
inline constexpr int KQ_TAB_PRIMARY_KEYS = 3;
inline constexpr int KQ_TAB_INDEXES = 4;
inline constexpr int KQ_TAB_FOREIGN_KEYS = 5;
inline constexpr int KQ_TAB_PROCEDURE = 6;

enum class KQPropertiesShow
{
    Clear,
    Load
};

// A table, view or virtual table has content on every tab but 6, a view none on tabs 3, 4 and
// 5; a stored procedure has content on tab 6 only; anything else clears the pane.
KQNAVDATA_EXPORT KQPropertiesShow KQObjectPropertiesShowRule(int kind, int tab);

// The list kind of a tab's export: 8 structure, 10 primary keys, 9 indexes, 11 foreign keys,
// 13 procedure body; 0 for another tab.
KQNAVDATA_EXPORT int KQObjectPropertiesListKind(int tab);

struct KQPropertiesLoadResult
{
    enum Status
    {
        Loaded, // also with no rows (a table that is gone reads as empty)
        Failed, // a catalog read failed; the session is still there
        Lost,   // a catalog read failed and the session is gone
        Broken  // something that is not a database error went wrong
    };
    Status status = Loaded;
    // The failure's text that no box has shown yet (empty when the reader showed its own).
    QString error;
};

// Replaces the list's columns and rows by the tab's content for the descriptor: tab 1 the
// enabled columns sorted by the descriptor's sort mode, tab 3 the primary key columns, tab 4
// the index columns (rows of one index share a shade), tab 5 the foreign key column pairs, tab
// 6 the procedure body's non-empty lines (mark KQ_MARK_PROPERTY_WHITE). Tabs 1 and 4 add a
// list column for each further attribute (collation, comment, identity, CHECK, index kind,
// INCLUDE, prefix length, ...) that one of their rows holds, captioned and written as the
// structure comparison's detail rows show it. A failed read leaves the list with its columns
// and no rows and tells whether the connection's session is gone.
KQNAVDATA_EXPORT KQPropertiesLoadResult KQLoadObjectProperties(const KQTableInfo& descriptor,
                                                               int tab, KQGridData* list);

// A test seam: run at the start of every load (it may throw).
KQNAVDATA_EXPORT void KQSetObjectPropertiesLoadHook(std::function<void(int tab)> hook);
