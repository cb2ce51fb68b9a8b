#pragma once
// The differences dialog's comparison kinds (KQDiffKind): what one comparison of a left and a
// right object compares.

inline constexpr int KQ_DIFF_STRUCTURE = 0;         // column structure of tables or views
inline constexpr int KQ_DIFF_PRIMARY_KEY = 1;       // primary keys
inline constexpr int KQ_DIFF_INDEXES = 2;           // indexes
inline constexpr int KQ_DIFF_FOREIGN_KEYS = 3;      // foreign keys
inline constexpr int KQ_DIFF_DATA = 4;              // table or view data
inline constexpr int KQ_DIFF_PROCEDURES = 5;        // stored procedure bodies
inline constexpr int KQ_DIFF_QUERIES = 6;           // results of two SQL queries
inline constexpr int KQ_DIFF_PACKAGE = 7;           // package of table or view pairs
inline constexpr int KQ_DIFF_PROCEDURE_PACKAGE = 8; // package of stored procedure pairs
inline constexpr int KQ_DIFF_NONE = 18;             // none (a job without differences dialog)

// Kinds 7 and 8 show their pairs in tree lists instead of the twin result lists.
constexpr bool KQIsPackageKind(int kind)
{
    return kind == KQ_DIFF_PACKAGE || kind == KQ_DIFF_PROCEDURE_PACKAGE;
}
