#pragma once
// The data grid's cell reading that the grid's load and the new record's read back share
// (inside the library).

#include "core/lists/rowmark.h"
#include "dbaccess/rows/recordset.h"

#include <string>

namespace kqgridload {

inline constexpr const char* kBinaryText = "[Binary]";

// Appends the cell's text as a load stores it (the bytes of a text read as hexadecimal, marks
// 'h', back as those bytes) and answers what the cell held.
KQCellKind AppendCell(const KQRecordset& recordset, int column, char mark, std::string& out,
                      std::string& scratch);

// The marks of the current row's cells (empty without them).
void ReadMarks(const KQRecordset& recordset, int fields, bool nulMarks, std::string& marks);

} // namespace kqgridload
