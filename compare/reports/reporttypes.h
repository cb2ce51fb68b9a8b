#pragma once
// The types of an XML comparison report: what one report compares.

// One object pair, one aspect.
inline constexpr int KQ_REPORT_STRUCTURES = 9;
inline constexpr int KQ_REPORT_PRIMARY_KEYS = 10;
inline constexpr int KQ_REPORT_INDEXES = 11;
inline constexpr int KQ_REPORT_FOREIGN_KEYS = 12;
inline constexpr int KQ_REPORT_DATA = 13;
inline constexpr int KQ_REPORT_PROCEDURES = 14;
inline constexpr int KQ_REPORT_QUERIES = 15;
// The batch comparison: a list of table or view pairs (the aspects of the package profile),
// or a list of stored procedure pairs.
inline constexpr int KQ_REPORT_TABLE_PAIRS = 16;
inline constexpr int KQ_REPORT_PROCEDURE_PAIRS = 17;
