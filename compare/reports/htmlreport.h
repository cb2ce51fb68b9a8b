#pragma once
// The difference reports of the differences dialog and the record details dialog: HTML for
// every report kind, plain text for one object's properties and one record. The HTML builders
// also make the body of a mailed report; built in memory a report stops once it passes
// KQ_HTML_REPORT_LIMIT characters. Every text taken from the lists or the names is escaped; the
// values of the record and list reports are drawn whole by KQAppendHtmlValue, so that two values
// that differ (NULL and a text, blanks, line breaks, control characters) never look alike.
//
// Report kinds: 1 column properties, 2 primary key properties, 3 index properties, 4 foreign
// key properties (kinds 1 to 4 from a list of property name, left value, right value), 5 one
// record (left field name, left value, right value, right field name), 6 table structures,
// 7 primary keys, 8 indexes, 9 foreign keys, 10 data and query results, 12 stored procedures
// (6 to 10 and 12 from the two twin lists), 11 the tables of a package (the two tree lists).
//
// Files are written through the file saver (KQFileSaver): a failed write leaves an older file
// whole, and the names' fileError tells why. The lists must not change while a report reads them (the
// builders assert so in debug builds).

#include "compare/reports/diffreport.h"
#include "core/lists/rowmark.h"
#include "kqcompare_export.h"

#include <QString>

struct KQGridData;
class KQItemListModel;
class KQTreeListData;

// A report built in memory ends its rows once its text passes this many characters.
inline constexpr qsizetype KQ_HTML_REPORT_LIMIT = 2048000;

// The lists a report is made of; which ones by kind.
struct KQCOMPARE_EXPORT KQDiffReportLists
{
    const KQItemListModel* single = nullptr; // kinds 1 to 5: the record details dialog's list
    const KQGridData* left = nullptr;        // kinds 6 to 10 and 12: the twin lists
    const KQGridData* right = nullptr;
    const KQTreeListData* leftTree = nullptr; // kind 11: the package tree lists
    const KQTreeListData* rightTree = nullptr;
};

// The class a report gives a row by its mark: 1 "different" (111000, its copy mark 111 and
// 999000, a row edited that still differs), 2 "missed" (222000 and 222), 0 none.
KQCOMPARE_EXPORT int KQReportRowClass(KQRowMark mark);

// Kinds 1 to 4 from a list of three columns. Empty without a list, without names or for
// another kind.
KQCOMPARE_EXPORT QString KQBuildHtmlPropertiesReport(const KQItemListModel* list,
                                                     const KQDiffReportNames* names, int kind);
// Kind 5 from a list of four columns. Empty without a list or names.
KQCOMPARE_EXPORT QString KQBuildHtmlRecordReport(const KQItemListModel* list,
                                                 const KQDiffReportNames* names);
// Kinds 6 to 10 and 12 from the twin lists' data. With names->output set every row goes to
// that device as it is built (names->written becomes 1) and what is left is returned (empty);
// a failed write ends the report with names->fileError set. Without output the report is
// built in memory and cut at the limit. progress steps after every row and its stop flag ends
// the rows (the report then ends as usual). Empty without both lists or names, or for another
// kind.
KQCOMPARE_EXPORT QString KQBuildHtmlListReport(const KQGridData* left, const KQGridData* right,
                                               KQDiffReportNames* names, int kind,
                                               const KQReportProgress& progress = {});
// Kind 11 from the package tree lists: every row in tree order, collapsed children included.
KQCOMPARE_EXPORT QString KQBuildHtmlListReport(const KQTreeListData* left,
                                               const KQTreeListData* right,
                                               KQDiffReportNames* names, int kind,
                                               const KQReportProgress& progress = {});

// Writes the HTML report of the kind to names->fileName: 1 once the file is saved whole (or,
// for a list report, up to the row where a stop ended it). 0 without the kind's list(s), names
// or a file name, and when the save failed (names->fileError tells why; an older file stays).
KQCOMPARE_EXPORT int KQWriteHtmlDifReport(const KQDiffReportLists& lists, KQDiffReportNames* names,
                                          int kind, const KQReportProgress& progress = {});

// The text reports, written to names->fileName: properties of kinds 1 to 3 and the record of
// kind 5. 1 written, 0 without list, names or file name, for another kind, or when the save
// failed (names->fileError).
KQCOMPARE_EXPORT int KQWriteTextPropertiesReport(const KQItemListModel* list,
                                                 KQDiffReportNames* names, int kind);
KQCOMPARE_EXPORT int KQWriteTextRecordReport(const KQItemListModel* list, KQDiffReportNames* names);

// The width of a column in a text report, in display cells (KQDisplayCells of the text as
// KQVisibleText shows it): the largest of minimum, the caption's width and the widest cell
// text's. -1 without a list; the minimum for a column the list does not have.
KQCOMPARE_EXPORT int KQGetListColumnTextWidth(const KQItemListModel* list, int column, int minimum);
KQCOMPARE_EXPORT int KQGetListColumnTextWidth(const KQGridData* list, int column, int minimum);
