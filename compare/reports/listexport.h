#pragma once
// Export of a list's rows (a table's structure, keys, indexes, a stored procedure's lines, a
// table's data) to a file: an HTML table or delimited text, written row by row through the
// file saver (KQFileSaver), with a progress step after every row and a stop between rows.
// Names, captions and cells are escaped in HTML; in text a qualifier inside a value is doubled.
// A text file holds every cell's bytes as they are (a NUL, bytes that are no UTF-8). With a qualifier
// chosen, the values of character columns are qualified, and so is any other value that holds
// the delimiter, the qualifier or a line break (it would shift the fields of its line). A row
// that is not in its table is not written: one marked deleted (the data grid keeps a row
// deleted from its table on screen) and a new record the grid has not written to it.

#include "compare/reports/diffreport.h"
#include "kqcompare_export.h"

#include <QString>

struct KQGridData;
class KQColumnArray;
class KQItemListModel;

// Text options of an export (flags).
inline constexpr int KQ_EXPORT_CAPTIONS = 0x01;     // a first line with the column captions
inline constexpr int KQ_EXPORT_QUOTE = 0x02;        // text values between '"'
inline constexpr int KQ_EXPORT_APOSTROPHE = 0x04;   // else between "'"
inline constexpr int KQ_EXPORT_NO_QUALIFIER = 0x08; // neither
inline constexpr int KQ_EXPORT_TAB = 0x10;          // separators: tab
inline constexpr int KQ_EXPORT_SEMICOLON = 0x20;    // ";"
inline constexpr int KQ_EXPORT_COMMA = 0x40;        // ","
inline constexpr int KQ_EXPORT_SPACE = 0x60;        // " " (both bits)
inline constexpr int KQ_EXPORT_SEPARATOR_MASK = 0x70;
// Captions, double quotation marks, commas.
inline constexpr int KQ_EXPORT_DEFAULT_FLAGS = 67;

// The export job.
struct KQCOMPARE_EXPORT KQListExportInfo
{
    QString fileName;
    int format = 0; // 1 HTML, 0 text; any other value writes nothing
    // The rows: a list of the row store (cells with their kinds), or else a plain list (texts).
    const KQGridData* list = nullptr;
    const KQItemListModel* itemList = nullptr;
    // 8 "Table/View Structure", 9 "Indexes", 10 "Primary Keys", 11 "Foreign Keys",
    // 13 "Store Procedure" (its lines: no captions, no qualifier, no separator); others no word.
    int listKind = 12;
    QString title;
    // The exported table's catalog columns (KQOrigColumn records) by position: a column is a
    // text column when its DATA_TYPE is a character type. Null: every column is one.
    const KQColumnArray* columns = nullptr;
    KQReportProgress progress; // a step after every row; the stop flag ends the rows
    int flags = KQ_EXPORT_DEFAULT_FLAGS;
    // Set by the writer: what the file could not hold as the list holds it (a text's bytes that
    // are no UTF-8 in an HTML file), for the save message; empty when it holds everything.
    QString note;
};

// The separator the flags give ("" for none).
KQCOMPARE_EXPORT QString KQListExportSeparator(int flags);

// Writes the job's file: 1 when it is saved (with every row, or the rows up to a stop), 0
// without a job, a file name or a list, for another format, or when the file could not be
// saved; then error (when given) is "Error of saving into file %s" and an older file is left
// whole. The system's reason goes to the trace log.
KQCOMPARE_EXPORT int KQSaveListToFile(KQListExportInfo* info, QString* error);
KQCOMPARE_EXPORT int KQWriteListHtml(KQListExportInfo* info, QString* error);
KQCOMPARE_EXPORT int KQWriteListText(KQListExportInfo* info, QString* error);
