#pragma once
// The object kinds: what a descriptor, a navigator tree item or a condition node stands for.
// Every per-object branch of the program tests them. Switched-on and switched-off kinds come in
// pairs that stand for the same object: 7 and 13, 8 and 14, 9 and 10, 11 and 12. The kind of a
// navigator tree item follows from its image (KQTreeGetItemKind, dbaccess/tree/treehelpers.h).

#include <cstdint>

inline constexpr std::int32_t KQ_OBJ_NONE = 0;           // no item, or an unknown image
inline constexpr std::int32_t KQ_OBJ_ROOT = 1;           // the workspace root
inline constexpr std::int32_t KQ_OBJ_DATASOURCES = 2;    // the "Data Sources" folder
inline constexpr std::int32_t KQ_OBJ_DSN = 3;            // a data source
inline constexpr std::int32_t KQ_OBJ_TABLES = 4;         // the "Tables" group
inline constexpr std::int32_t KQ_OBJ_VIEWS = 5;          // the "Views" group
inline constexpr std::int32_t KQ_OBJ_PROCEDURES = 6;     // the stored procedure group
inline constexpr std::int32_t KQ_OBJ_TABLE = 7;          // a table, switched on
inline constexpr std::int32_t KQ_OBJ_VIEW = 8;           // a view, switched on
inline constexpr std::int32_t KQ_OBJ_PROCEDURE = 9;      // a stored procedure, switched on
inline constexpr std::int32_t KQ_OBJ_PROCEDURE_OFF = 10; // a stored procedure, switched off
inline constexpr std::int32_t KQ_OBJ_FIELD = 11;         // a field, on or in the ORDER BY list
inline constexpr std::int32_t KQ_OBJ_FIELD_OFF = 12;     // a field, switched off
inline constexpr std::int32_t KQ_OBJ_TABLE_OFF = 13;     // a table, switched off
inline constexpr std::int32_t KQ_OBJ_VIEW_OFF = 14;      // a view, switched off
inline constexpr std::int32_t KQ_OBJ_DSN_FLAGGED = 15;   // a data source with the flagged image
inline constexpr std::int32_t KQ_OBJ_SCHEMA = 16;        // a schema (owner)
inline constexpr std::int32_t KQ_OBJ_VIRTUALTABLES = 17; // the "Virtual Tables" group
inline constexpr std::int32_t KQ_OBJ_VIRTUALTABLE = 18;  // a virtual table
inline constexpr std::int32_t KQ_OBJ_VIRTUALFIELD = 19;  // a field of a virtual table

// The virtual-table kinds (group, table, field): the catalog readers take their columns from
// the virtual-table definitions.
constexpr bool KQIsVirtualKind(std::int32_t kind)
{
    return kind >= KQ_OBJ_VIRTUALTABLES && kind <= KQ_OBJ_VIRTUALFIELD;
}
