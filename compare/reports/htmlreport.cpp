// HTML difference reports: the head every report shares, the properties and record reports
// built in memory, and the list reports of the twin lists and the package tree lists, built in
// memory or written row by row; the writer that saves one of them to a file.

#include "compare/reports/htmlreport.h"

#include "compare/jobs/listrows.h"
#include "controls/recordgridmodel.h"
#include "controls/treelistmodel.h"
#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/lists/itemlistmodel.h"
#include "core/reporttext.h"

#include <QFileDevice>

#include <algorithm>

namespace {

const QLatin1StringView kEol("\r\n");

// The head is left open inside its style element: AppendStart puts the value styles after it and
// kHeadEnd closes it. The classes missed and different are the ones AppendRowStart gives its rows,
// and the declared charset matches the UTF-8 that Flush and KQWriteHtmlDifReport write.
const char kHead[] =
    "<HTML> \r\n"
    " <HEAD>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
    "<TITLE>VYM Report about differences</TITLE>\r\n"
    "<style>\r\n"
    "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#000000;"
    "border-style:solid;}\r\n"
    "td{font-size:7pt;border-width:1px;border-color:#000000;border-style:solid;}\r\n"
    "table{font-family:Arial;border-width:1px;border-color:#000000;border-style:solid;} "
    ".missed{background-color:#55CDFF;} .different{background-color:#FF7979;}\r\n";
// The legend repeats the two row colours of kHead as literal values, so a colour changed there has
// to be changed here too.
const char kHeadEnd[] =
    "</style>\r\n"
    "</HEAD>\r\n"
    "<BODY><H3>Comparison Report. Created by VYM: Orvandel Software 4.0</H3>\r\n"
    "<table border=0 cellspacing=4>\r\n"
    "<tr><td style='border-width:0px;'><b>Legend</b></td></tr>\r\n"
    "<tr><td bgcolor=#FF7979  width=30%></td><td style='border-width:0px;'>Different "
    "records</td></tr>\r\n"
    "<tr><td bgcolor=#55CDFF  width=30%></td><td style='border-width:0px;'>Missed "
    "records</td></tr>\r\n"
    "</table>\r\n"
    "<HR>\r\n";

const char kTableStart[] = "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n";
// Said after the table when a report in memory passed KQ_HTML_REPORT_LIMIT. List reports written
// row by row never get it, since Flush empties their text after each row.
const char kCutMarker[] =
    "<H4>... REPORT IS NOT COMPLETED. TOO MUCH DATA IN TABLE. PLEASE SAVE IT TO FILE</H4>\r\n";
const char kEnd[] = "</BODY> \r\n </HTML> \r\n";
const char kBullet[] = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&bull;&nbsp;";

const char* Title(int kind)
{
    switch (kind) {
    case 1:
        return "<H4>Properties's Differences of Single Field </H4>\r\n\r\n";
    case 2:
        return "<H4>Properties's Differences of Single Primary Key</H4>\r\n\r\n";
    case 3:
        return "<H4>Properties's Differences of Single Index</H4>\r\n\r\n";
    case 4:
        return "<H4>Properties's Differences of Single Foreign Key</H4>\r\n\r\n";
    case 5:
        return "<H4>Data Differences for Single Record</H4>\r\n\r\n";
    case 6:
        return "<H4>Differences of Tables Structures </H4>\r\n\r\n";
    case 7:
        return "<H4>Differences of Table's Primary Keys</H4>\r\n\r\n";
    case 8:
        return "<H4>Differences of Tables Indexes</H4>\r\n\r\n";
    case 9:
        return "<H4>Differences of Table's Foreign Keys</H4>\r\n\r\n";
    case 10:
        return "<H4>Differences of Tables Data</H4>\r\n\r\n";
    case 11:
        return "<H4>Differences of Tables</H4>\r\n\r\n";
    case 12:
        return "<H4>Differences of Store Procedures</H4>\r\n\r\n";
    default:
        return nullptr;
    }
}

bool IsTwinListKind(int kind)
{
    return kind >= 6 && kind <= 12 && kind != 11;
}

// Head, title, what is said before the table, table start and the database line with the two
// spans.
void AppendStart(QString& out, int kind, const KQDiffReportNames& names, int leftSpan,
                 int rightSpan, const QString& beforeTable = QString())
{
    out += QLatin1StringView(kHead);
    out += QLatin1StringView(KQHtmlValueStyle());
    out += QLatin1StringView(kHeadEnd);
    out += QLatin1StringView(Title(kind));
    out += beforeTable;
    out += QLatin1StringView(kTableStart);
    // The spans have to add up to the columns of a row, with the empty spacer column between them:
    // 2 + 1 + 2 for the five cells of a single report, 4 + 1 + 3 for lists of four and three
    // columns. Each number is put in before any name is appended, so a percent sign in a caption
    // is never taken for a placeholder.
    out += QStringLiteral("<TH COLSPAN=%1> Database - '").arg(leftSpan);
    KQAppendEscapedHtml(out, names.leftCaption);
    out += QLatin1StringView("' Table - '");
    KQAppendEscapedHtml(out, names.leftTable);
    out += QStringLiteral("'</TH> \r\n  <TH></TH> <TH COLSPAN=%1>Database - '").arg(rightSpan);
    KQAppendEscapedHtml(out, names.rightCaption);
    out += QLatin1StringView("' Table - '");
    KQAppendEscapedHtml(out, names.rightTable);
    out += QLatin1StringView("'</TH> \r\n </TR> \r\n");
}

void AppendEnd(QString& out, bool cut)
{
    out += QLatin1StringView("</TABLE>\r\n");
    if (cut)
        out += QLatin1StringView(kCutMarker);
    out += QLatin1StringView(kEnd);
}

void AppendRowStart(QString& out, int rowClass)
{
    out += QLatin1StringView("<TR");
    if (rowClass == 1)
        out += QLatin1StringView(" class=different");
    else if (rowClass == 2)
        out += QLatin1StringView(" class=missed");
    out += QLatin1StringView(">\r\n");
}

// "<TD>" text "</td>" and the rest, the text escaped (an empty one as "&nbsp;").
void AppendCell(QString& out, const char* open, const QString& text, const char* close)
{
    out += QLatin1StringView(open);
    out += KQEscapeHtmlCell(text);
    out += QLatin1StringView(close);
}

// The properties (kinds 1 to 4) and record (kind 5) reports: five cells a row.
QString BuildSingleReport(const KQItemListModel* list, const KQDiffReportNames* names, int kind)
{
    if (!list || !names || kind < 1 || kind > 5)
        return QString();
    QString out;
    out.reserve(8192);
    AppendStart(out, kind, *names, 2, 2);
    const bool record = kind == 5;
    out += record ? QLatin1StringView("<TH>Fields Names</TH>\r\n  <TH>Data</TH>\r\n <TH></TH> "
                                      "<TH>Data</TH>\r\n <TH>Fields Names</TH>\r\n</TR>\r\n")
                  : QLatin1StringView("<TH>Properties Name</TH>\r\n  <TH>Properties value</TH>\r\n "
                                      "<TH></TH> <TH>Properties value</TH>\r\n <TH>Properties "
                                      "Name</TH>\r\n</TR>\r\n");
    const int rows = list->GetItemCount();
    bool cut = false;
    for (int r = 0; r < rows; ++r) {
        AppendRowStart(out, KQReportRowClass(list->GetItemData(r)));
        // A record row reads four list columns: the left field name, the left value, the right
        // value and the right field name, so the two names may differ. A property row has one
        // name, written at both ends.
        if (record) {
            AppendCell(out, " <TD>", list->GetItemText(r, 0), "</td>\r\n");
            // The values with their blanks and controls in view.
            out += QLatin1StringView(" <TD>");
            KQAppendHtmlValue(out, list->GetItemText(r, 1));
            out += QLatin1StringView("</td>\r\n <TD></td>\r\n<TD>");
            KQAppendHtmlValue(out, list->GetItemText(r, 2));
            out += QLatin1StringView("</td>\r\n");
            AppendCell(out, "<TD>", list->GetItemText(r, 3), "</td>\r\n");
        } else {
            const QString name = list->GetItemText(r, 0);
            AppendCell(out, "<TD>", name, "</td>\r\n");
            AppendCell(out, "<TD>", list->GetItemText(r, 1), "</td>\r\n");
            out += QLatin1StringView("<TD></td>\r\n");
            AppendCell(out, "<TD>", list->GetItemText(r, 2), "</td>\r\n");
            AppendCell(out, "<TD>", name, "</td>\r\n");
        }
        out += QLatin1StringView("</TR>\r\n");
        Q_ASSERT(list->GetItemCount() == rows);
        // The size is counted in UTF-16 units, not bytes, and checked after the whole row, so the
        // text can pass the limit by one row but no row is cut in two.
        if (out.size() > KQ_HTML_REPORT_LIMIT) {
            cut = true;
            break;
        }
    }
    AppendEnd(out, cut);
    return out;
}

// The side of a list report: the rows of a twin list or of a tree list.
struct TwinSide
{
    // Exactly one of the two is set. Rows, Columns and AppendValue serve both; Caption, Mark and
    // SameValue need the grid and Code needs the tree, so BuildListReport calls these only for the
    // matching kind of report.
    const KQGridData* grid = nullptr;
    const KQTreeListData* tree = nullptr;

    int Rows() const { return grid ? grid->store.GetRowCount() : tree->GetRowCount(); }
    int Columns() const
    {
        return grid ? static_cast<int>(grid->columns.size()) : tree->GetColumnCount();
    }
    QString Caption(int column) const { return KQGetListColumnName(grid, column); }
    KQRowMark Mark(int row) const
    {
        const KQRow* r = grid->store.GetRow(row);
        return r ? r->GetData() : 0;
    }
    // The image number is what the package report classes its rows by. A missing row gives -1,
    // which none of its tests match.
    int Code(int row) const
    {
        const KQTreeListRow* r = tree->GetRow(row);
        return r ? r->image : -1;
    }
    // The cell's whole value as it is (NULL drawn as such, blanks and controls visible).
    void AppendValue(QString& out, int row, int column) const
    {
        if (grid) {
            KQRowCellKind kind = KQRowCellKind::Text;
            const QString text = KQGetListItemText(grid, row, column, &kind);
            KQAppendHtmlValue(out, text, kind == KQRowCellKind::Null);
            return;
        }
        const KQTreeListRow* r = tree->GetRow(row);
        KQAppendHtmlValue(out, r && column < r->cells.size() ? QStringView(r->cells.at(column))
                                                             : QStringView());
    }
    // The cell's value as the row store holds it: its kind and bytes (the display may shorten
    // two values alike).
    bool SameValue(int row, int column, const TwinSide& other, int otherRow, int otherColumn) const
    {
        const KQRow* a = grid->store.GetRow(row);
        const KQRow* b = other.grid->store.GetRow(otherRow);
        if (!a || !b)
            return false;
        std::string_view x;
        std::string_view y;
        // The order matters: both GetCellBytes calls fill x and y before these are compared. Their
        // results have to agree too, and equal bytes of different cell kinds still count as
        // different values.
        return a->GetCellKind(column) == b->GetCellKind(otherColumn) &&
               a->GetCellBytes(column, &x) == b->GetCellBytes(otherColumn, &y) && x == y;
    }
};

// For each column of the left list, the right list's column of the same caption (exactly, else
// ignoring letter case), else the one at its place where both lists have as many; -1: none.
std::vector<int> PairedColumns(const TwinSide& left, const TwinSide& right)
{
    const int leftColumns = left.Columns();
    const int rightColumns = right.Columns();
    // Indexed by left column. With ID, Name, Total on the left and NAME, Id on the right, ID gets
    // 1 and Name gets 0 by the pass that ignores case, and Total stays -1 because 3 and 2 columns
    // rule out pairing by place. With a third right column Sum, Total would get 2.
    std::vector<int> paired(static_cast<size_t>(leftColumns), -1);
    for (int c = 0; c < leftColumns; ++c) {
        const QString caption = left.Caption(c);
        // The exact pass goes over all the right columns first, so with Id and ID on the right, a
        // left ID takes the second and not the first that matches without case.
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (int o = 0; o < rightColumns && paired[static_cast<size_t>(c)] < 0; ++o)
                if (right.Caption(o).compare(caption, cs) == 0)
                    paired[static_cast<size_t>(c)] = o;
        }
        if (paired[static_cast<size_t>(c)] < 0 && leftColumns == rightColumns)
            paired[static_cast<size_t>(c)] = c;
    }
    return paired;
}

// A value that differs from its partner's in a row of the data report.
const char kDifferentValue[] = "<TD style='background-color:#FF2A2A;font-weight:bold;'>";

// The data report's counts of different rows and of rows that only one side holds, and how a
// value that differs is marked.
QString DataCounts(const TwinSide& left, const TwinSide& right, const KQDiffReportNames& names)
{
    qint64 different = 0;
    qint64 leftOnly = 0;
    qint64 rightOnly = 0;
    const int rows = std::max(left.Rows(), right.Rows());
    for (int r = 0; r < rows; ++r) {
        const int lc = r < left.Rows() ? KQReportRowClass(left.Mark(r)) : 0;
        const int rc = r < right.Rows() ? KQReportRowClass(right.Mark(r)) : 0;
        // A pair of rows counts once, and different goes before missing, as in the row class of
        // BuildListReport. Three pairs marked different/different, this side only/none and
        // none/this side only give the counts 1, 1 and 1.
        if (lc == 1 || rc == 1)
            ++different;
        else if (lc == 2)
            ++leftOnly;
        else if (rc == 2)
            ++rightOnly;
    }
    QString out = QStringLiteral("<P>Different records: %1<BR>\r\nRecords only in the left "
                                 "table '")
                      .arg(different);
    KQAppendEscapedHtml(out, names.leftTable);
    out += QStringLiteral("' (missing in the right one): %1<BR>\r\nRecords only in the right "
                          "table '")
               .arg(leftOnly);
    KQAppendEscapedHtml(out, names.rightTable);
    out += QStringLiteral("' (missing in the left one): %1<BR>\r\n").arg(rightOnly);
    out += QLatin1StringView("In a different record, each value that differs is shown ");
    out += QLatin1StringView("<SPAN style='background-color:#FF2A2A;font-weight:bold;'>"
                             "thus</SPAN>.</P>\r\n");
    return out;
}

// Codes 4 to 13 are the rows that get a bullet in the package report; the odd ones from 5 on are
// those that count as different.
bool IsAspectCode(int code)
{
    return code >= 4 && code <= 13;
}

bool IsDifferentAspectCode(int code)
{
    return code == 5 || code == 7 || code == 9 || code == 11 || code == 13;
}

// Writes what the report holds so far to the output and empties it; false (with fileError)
// when the write failed.
bool Flush(QString& out, KQDiffReportNames* names)
{
    // Without an output nothing is written or emptied, so the report goes on growing in memory and
    // BuildListReport needs no separate path for it.
    if (!names->output)
        return true;
    if (!out.isEmpty()) {
        const QByteArray bytes = out.toUtf8();
        if (names->output->write(bytes) != bytes.size()) {
            auto* file = qobject_cast<QFileDevice*>(names->output);
            // fileError must not stay 0 after a failure, because KQWriteHtmlDifReport recognises
            // the failure by it. A device that reports no error of its own, or is no file device,
            // gives WriteError.
            names->fileError = file && file->error() != QFileDevice::NoError
                                   ? static_cast<int>(file->error())
                                   : static_cast<int>(QFileDevice::WriteError);
            KQTrace("Report write failed: %s\n", names->output->errorString().toUtf8().constData());
            out.clear();
            return false;
        }
    }
    // Set from the first successful write on, so it does not yet mean a saved file:
    // KQWriteHtmlDifReport clears it again when a later write or the commit fails.
    names->written = 1;
    out.clear();
    return true;
}

// Builds the document piece by piece with a Flush after each. With an output, the pieces go to the
// device and the result is an empty string, after success as well as after a failure; fileError
// tells the two apart. Without one, the whole text is returned.
QString BuildListReport(const TwinSide& left, const TwinSide& right, KQDiffReportNames* names,
                        int kind, const KQReportProgress& progress)
{
    const bool package = kind == 11;
    const int leftColumns = left.Columns();
    const int rightColumns = right.Columns();
    const int leftRows = left.Rows();
    const int rightRows = right.Rows();
    const bool toFile = names->output != nullptr;

    QString out;
    out.reserve(toFile ? 16384 : KQ_HTML_REPORT_LIMIT + 65536);
    const bool data = kind == 10 && left.grid && right.grid;
    AppendStart(out, kind, *names, leftColumns, rightColumns,
                data ? DataCounts(left, right, *names) : QString());
    if (!Flush(out, names))
        return QString();
    // Left empty for the other kinds; it is indexed only where marks holds, which needs data.
    const std::vector<int> paired = data ? PairedColumns(left, right) : std::vector<int>();
    std::vector<bool> rightDiffers(static_cast<size_t>(rightColumns), false);
    if (!package) {
        out += QLatin1StringView("<TR> \r\n");
        for (int c = 0; c < leftColumns; ++c) {
            out += QLatin1StringView(" <TH>");
            KQAppendEscapedHtml(out, left.Caption(c));
            out += QLatin1StringView("</TH>");
        }
        out += QLatin1StringView("\r\n <TH></TH> \r\n");
        for (int c = 0; c < rightColumns; ++c) {
            out += QLatin1StringView(" <TH>");
            KQAppendEscapedHtml(out, right.Caption(c));
            out += QLatin1StringView("</TH>");
        }
        out += QLatin1StringView("\r\n</TR> \r\n");
        if (!Flush(out, names))
            return QString();
    }

    const int rows = std::max(leftRows, rightRows);
    bool cut = false;
    for (int r = 0; r < rows; ++r) {
        const bool hasLeft = r < leftRows;
        const bool hasRight = r < rightRows;
        int rowClass = 0;
        QLatin1StringView prefix;
        if (package) {
            const int lc = hasLeft ? left.Code(r) : -1;
            const int rc = hasRight ? right.Code(r) : -1;
            // Code 0 on either side wins over any difference: 0 and 5 give a missed row, 4 and 5 a
            // different one, 4 and 4 a plain one. A side without this row has -1 and decides
            // nothing.
            if (lc == 0 || rc == 0)
                rowClass = 2;
            else if (rc == 2 || IsDifferentAspectCode(lc) || IsDifferentAspectCode(rc))
                rowClass = 1;
            if (IsAspectCode(lc) || IsAspectCode(rc))
                prefix = QLatin1StringView(kBullet);
        } else {
            const int lc = hasLeft ? KQReportRowClass(left.Mark(r)) : 0;
            const int rc = hasRight ? KQReportRowClass(right.Mark(r)) : 0;
            rowClass = lc == 1 || rc == 1 ? 1 : (lc == 2 || rc == 2 ? 2 : 0);
        }
        AppendRowStart(out, rowClass);
        // In a different record of the data report, the values that differ from their
        // partners' are marked on both sides.
        const bool marks = data && rowClass == 1 && hasLeft && hasRight;
        // The flags belong to one row: without the reset, a value marked in one row would colour
        // the same right column in the rows after it.
        std::fill(rightDiffers.begin(), rightDiffers.end(), false);
        if (hasLeft) {
            for (int c = 0; c < leftColumns; ++c) {
                const int partner = marks ? paired[static_cast<size_t>(c)] : -1;
                const bool differs = partner >= 0 && !left.SameValue(r, c, right, r, partner);
                // The left cells have to be written first, since their loop is what finds the
                // differing right columns. A left column without a partner stays unmarked, and so
                // does a right column that no left one is paired with.
                if (differs)
                    rightDiffers[static_cast<size_t>(partner)] = true;
                out += differs ? QLatin1StringView(kDifferentValue) : QLatin1StringView("<TD>");
                out += prefix;
                left.AppendValue(out, r, c);
                out += QLatin1StringView("</td> ");
            }
        }
        out += QLatin1StringView("<TD></TD>\r\n");
        if (hasRight) {
            for (int c = 0; c < rightColumns; ++c) {
                out += rightDiffers[static_cast<size_t>(c)] ? QLatin1StringView(kDifferentValue)
                                                            : QLatin1StringView("<TD>");
                out += prefix;
                right.AppendValue(out, r, c);
                out += QLatin1StringView("</td> ");
            }
        }
        out += QLatin1StringView("\r\n </TR> \r\n");
        // Nothing writes the lists while a report reads them.
        Q_ASSERT(left.Rows() == leftRows && right.Rows() == rightRows);
        if (!Flush(out, names))
            return QString();
        progress.Step();
        // A stop ends the rows but not the document: the table is closed below and the rows so far
        // are kept, without the cut marker.
        if (progress.Stopped())
            break;
        if (out.size() > KQ_HTML_REPORT_LIMIT) {
            cut = true;
            break;
        }
    }
    AppendEnd(out, cut);
    if (!Flush(out, names))
        return QString();
    return out;
}

// Asks only for the lists the kind reads, so the others may be null. A kind outside 1 to 12 has
// none and is refused.
bool HasLists(const KQDiffReportLists& lists, int kind)
{
    if (kind >= 1 && kind <= 5)
        return lists.single != nullptr;
    if (kind == 11)
        return lists.leftTree && lists.rightTree;
    if (IsTwinListKind(kind))
        return lists.left && lists.right;
    return false;
}

} // namespace

// Gives 1 for different, 2 for on this side only and 0 for any other mark; the package report uses
// image codes instead. A mark divided by 1000 counts the same as the mark itself, and a
// synchronized row still counts as different.
int KQReportRowClass(KQRowMark mark)
{
    switch (mark) {
    case KQ_MARK_DIFFERENT:
    case KQ_MARK_DIFFERENT / 1000:
    case KQ_MARK_SYNCHRONIZED:
        return 1;
    case KQ_MARK_THIS_SIDE_ONLY:
    case KQ_MARK_THIS_SIDE_ONLY / 1000:
        return 2;
    default:
        return 0;
    }
}

QString KQBuildHtmlPropertiesReport(const KQItemListModel* list, const KQDiffReportNames* names,
                                    int kind)
{
    if (kind < 1 || kind > 4)
        return QString();
    return BuildSingleReport(list, names, kind);
}

QString KQBuildHtmlRecordReport(const KQItemListModel* list, const KQDiffReportNames* names)
{
    return BuildSingleReport(list, names, 5);
}

// The names record is changed as well as read: with its output set, the rows go there, written and
// fileError are updated and the result is empty; otherwise the text comes back.
QString KQBuildHtmlListReport(const KQGridData* left, const KQGridData* right,
                              KQDiffReportNames* names, int kind, const KQReportProgress& progress)
{
    if (!left || !right || !names || !IsTwinListKind(kind))
        return QString();
    return BuildListReport(TwinSide{left, nullptr}, TwinSide{right, nullptr}, names, kind,
                           progress);
}

QString KQBuildHtmlListReport(const KQTreeListData* left, const KQTreeListData* right,
                              KQDiffReportNames* names, int kind, const KQReportProgress& progress)
{
    if (!left || !right || !names || kind != 11)
        return QString();
    return BuildListReport(TwinSide{nullptr, left}, TwinSide{nullptr, right}, names, kind,
                           progress);
}

// Saves one report and returns 1 only once the file is committed; every other path returns 0. The
// single reports are built as one string and written in one go, while the list reports write
// themselves row by row into the saver's device. When the arguments are refused at the start,
// fileError and written keep their old values.
int KQWriteHtmlDifReport(const KQDiffReportLists& lists, KQDiffReportNames* names, int kind,
                         const KQReportProgress& progress)
{
    if (!names || names->fileName.isEmpty() || !HasLists(lists, kind))
        return 0;
    names->fileError = 0;
    names->written = 0;
    QString reason;
    if (!KQReportTargetWritable(names->fileName, &reason)) {
        KQTrace("Report not saved: %s\n", reason.toUtf8().constData());
        names->fileError = static_cast<int>(QFileDevice::OpenError);
        return 0;
    }
    KQFileSaver file(names->fileName);
    // Failures of the saver itself end here: its error is taken over and written is cleared, which
    // Flush may already have set.
    const auto failed = [&] {
        KQTrace("Report not saved: %s\n", file.ErrorString().toUtf8().constData());
        names->fileError = static_cast<int>(file.Error());
        names->written = 0;
        return 0;
    };
    if (!file.Open())
        return failed();
    QString text;
    if (kind <= 4) {
        text = KQBuildHtmlPropertiesReport(lists.single, names, kind);
    } else if (kind == 5) {
        text = KQBuildHtmlRecordReport(lists.single, names);
    } else {
        // The device belongs to the local saver. It is lent to the builder and taken back right
        // after, so names never keeps a pointer to a device that is gone.
        names->output = file.Device();
        text = kind == 11
                   ? KQBuildHtmlListReport(lists.leftTree, lists.rightTree, names, kind, progress)
                   : KQBuildHtmlListReport(lists.left, lists.right, names, kind, progress);
        names->output = nullptr;
    }
    // Checked before the text, since a failed list report returns an empty string just like a
    // finished one.
    if (names->fileError) {
        names->written = 0;
        return 0; // the saver drops the file
    }
    // Only the single reports bring text here. An empty one with written set means the rows are
    // already in the device; with written 0 nothing was built, and the file is not committed.
    if (!text.isEmpty()) {
        if (!file.Write(text.toUtf8()))
            return failed();
    } else if (!names->written) {
        return 0;
    }
    if (!file.Commit())
        return failed();
    // The single reports never pass through Flush, so for them this is where written is set.
    names->written = 1;
    return 1;
}
