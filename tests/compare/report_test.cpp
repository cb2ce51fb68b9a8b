// The difference reports (HTML and text) and the list export, on list data built here, into
// real files in each case's own folder: exact bytes, escaping of hostile names and values, row
// classes, the in-memory cut, stops, and failed saves that must leave an older file whole.

#include "compare/reports/diffreport.h"
#include "compare/reports/htmlreport.h"
#include "compare/reports/listexport.h"
#include "compare/jobs/listrows.h"
#include "compare/reports/reporttypes.h"
#include "compare/reports/xmlreport.h"
#include "dbaccess/rows/recordset.h"
#include "controls/recordgridmodel.h"
#include "controls/treelistmodel.h"
#include "core/lists/itemlistmodel.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/value.h"

#include "htmlcells.h"

#include "support/filesizelimit.h"

#include "core/utf8text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/stat.h>

using kqtest::RunWithFileSizeLimit;

namespace {

// A file that cannot be opened reads as "<missing>", so a byte comparison fails with a visible
// reason, and a missing file is told apart from an empty one, which gives no bytes.
QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The function returns void because ASSERT_TRUE leaves its function with a plain return. That
// return ends this helper, not the calling test, which goes on after a failed open.
void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The head every difference report starts with.
const char kHead[] =
    "<HTML> \r\n"
    " <HEAD>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
    "<TITLE>VYM Report about differences</TITLE>\r\n"
    "<style>\r\n"
    "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#000000;border-style:"
    "solid;}\r\n"
    "td{font-size:7pt;border-width:1px;border-color:#000000;border-style:solid;}\r\n"
    "table{font-family:Arial;border-width:1px;border-color:#000000;border-style:solid;} "
    ".missed{background-color:#55CDFF;} .different{background-color:#FF7979;}\r\n"
    // How a value keeps its blanks, controls and NULL apart.
    ".kqv{white-space:pre-wrap;white-space:break-spaces;outline:1px dotted #A0A0A0;}\r\n"
    ".kqm{color:#0000C0;background-color:#E8E8FF;font-style:italic;}\r\n"
    ".kqnull{color:#606060;background-color:#E8E8E8;font-style:italic;"
    "border:1px solid #909090;padding:0px 2px;}\r\n"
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
// A complete report closes the body right after the table. The cut ending puts an H4 line between
// the two, so endsWith(kEnd) is false for a cut report and can serve as the test for completeness.
const char kEnd[] = "</TABLE>\r\n</BODY> \r\n </HTML> \r\n";
const char kCutEnd[] =
    "</TABLE>\r\n<H4>... REPORT IS NOT COMPLETED. TOO MUCH DATA IN TABLE. PLEASE SAVE IT TO "
    "FILE</H4>\r\n</BODY> \r\n </HTML> \r\n";

// With the default empty file name the result suits the builders, which return the report as a
// string. The writers need a path and are expected to return 0 without one. The two sides have
// different captions and table names, so a report that swapped them would not match.
KQDiffReportNames Names(const QString& file = QString())
{
    KQDiffReportNames n;
    n.fileName = file;
    n.leftCaption = QStringLiteral("shop [dbo]");
    n.rightCaption = QStringLiteral("shop2");
    n.leftTable = QStringLiteral("products");
    n.rightTable = QStringLiteral("products_v2");
    return n;
}

// A properties list as the record details dialog fills it.
void FillProperties(KQItemListModel& list, const std::vector<std::pair<QStringList, int>>& rows)
{
    list.InsertColumn(0, QStringLiteral("Properties"));
    list.InsertColumn(1, QStringLiteral(" 'shop'"));
    list.InsertColumn(2, QStringLiteral(" 'shop2'"));
    // The second half of a pair is the row mark that decides the row's class in the report. An
    // empty vector still leaves the three columns in place, which gives a list with a header and
    // no rows.
    for (const auto& [cells, mark] : rows)
        list.AppendRow(cells, mark);
}

// The field name stands in the first and in the last column because the two sides may name a
// compared field differently, as "name" and "title" do in the text report test. Columns 1 and 2
// hold the left and the right value.
void FillRecord(KQItemListModel& list, const std::vector<std::pair<QStringList, int>>& rows)
{
    list.InsertColumn(0, QStringLiteral("Fields Names"));
    list.InsertColumn(1, QStringLiteral(" 'shop'"));
    list.InsertColumn(2, QStringLiteral(" 'shop2'"));
    list.InsertColumn(3, QStringLiteral("Fields Names"));
    for (const auto& [cells, mark] : rows)
        list.AppendRow(cells, mark);
}

// A negative result from KQAppendListRow counts as failure. As in WriteWhole, the assertion ends
// this helper alone, so a row that failed to append shows as a recorded failure while the test
// runs on.
void AddGridRow(KQGridData& list, const QStringList& cells, KQRowMark mark)
{
    ASSERT_GE(KQAppendListRow(&list, &cells, mark), 0);
}

// The insert position is the current column count, so the captions keep the order given. For
// {"id", "name"} the positions are 0 and 1.
KQGridData Grid(const QStringList& captions)
{
    KQGridData g;
    for (const QString& c : captions)
        g.InsertColumn(g.columns.size(), c);
    return g;
}

// The list report of kind 10 from two lists of rows (texts only), in memory.
QString DataReport(const KQGridData& left, const KQGridData& right, KQDiffReportNames names)
{
    // The names are passed by value, so whatever the builder sets in them is lost here. Tests that
    // look at fields such as written keep their own KQDiffReportNames and call the builder
    // directly.
    return KQBuildHtmlListReport(&left, &right, &names, 10);
}

} // namespace

// ---- Escaping ----------------------------------------------------------------------------------

struct HostileText
{
    // UTF-8 bytes read up to the first NUL, so a text holding U+0000 cannot be given in this
    // table. The bytes test of the list export covers that character.
    const char* text;
    const char* cell;    // as a table cell
    const char* escaped; // as a name in a line
    const char* value;   // as a data value (inside its span)
};

#define KQM(x) "<span class=\"kqm\">" x "</span>"

// The forms differ for the empty text: a table cell gets &nbsp;, while a name and a data value
// stay empty. Literals such as "\xC2\x9B" "2Jx" are split because a hex escape takes in every hex
// digit that follows, so an unsplit \x9B2 would become one escape that is too large.
const HostileText kHostile[] = {
    {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;", "&lt;b&gt;x&lt;/b&gt;", "&lt;b&gt;x&lt;/b&gt;"},
    {"&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
    {"\"", "&quot;", "&quot;", "&quot;"},
    {"'", "&#39;", "&#39;", "&#39;"},
    {"", "&nbsp;", "", ""},
    // Control characters from the data act on no terminal: ESC, DEL and the C1 controls (U+009B
    // starts an escape sequence too) become U+FFFD, a CR its reference; TAB and LF stay. A data
    // value shows each of them as a mark of its own.
    {"a\x1b[31mb\x7f", "a\xEF\xBF\xBD[31mb\xEF\xBF\xBD", "a\xEF\xBF\xBD[31mb\xEF\xBF\xBD",
     "a" KQM("\\u001B") "[31mb" KQM("\\u007F")},
    {"\xC2\x9B" "2Jx\x01", "\xEF\xBF\xBD" "2Jx\xEF\xBF\xBD", "\xEF\xBF\xBD" "2Jx\xEF\xBF\xBD",
     KQM("\\u009B") "2Jx" KQM("\\u0001")},
    {"bare\rcr\r\nline\ttab", "bare&#13;cr&#13;\nline\ttab", "bare&#13;cr&#13;\nline\ttab",
     "bare" KQM("\\r") "cr" KQM("\\r") KQM("\\n") "\nline" KQM("\\t") "tab"},
};

// Nothing is set up or shared between the cases; the fixture exists to carry the HostileText
// parameter.
class ReportEscaping : public ::testing::TestWithParam<HostileText>
{
};

// One hostile text is put into every name, caption and cell at once. Then five outputs are built
// (properties, record, data and package report, and the list export), and each is checked for the
// form that belongs to the place: cell, escaped name or marked value.
TEST_P(ReportEscaping, EveryBuilderEscapesEveryInsertedText)
{
    const HostileText& h = GetParam();
    const QString text = QString::fromUtf8(h.text);
    const QString cell = QString::fromUtf8(h.cell);
    const QString esc = QString::fromUtf8(h.escaped);
    // The expected data value includes its surrounding kqv span, so the checks below also prove
    // that the span itself is not escaped along with the text.
    const QString value =
        QStringLiteral("<span class=\"kqv\">") + QString::fromUtf8(h.value) + QStringLiteral("</span>");
    KQDiffReportNames names;
    names.leftCaption = text;
    names.rightCaption = text;
    names.leftTable = text;
    names.rightTable = text;
    // arg() replaces the lowest numbered marker wherever it occurs. arg(2) therefore fills both
    // COLSPAN places through %1, and the following arg(esc) fills the four name places through %2.
    const QString dbLine = QStringLiteral("<TH COLSPAN=%1> Database - '%2' Table - '%2'</TH> \r\n  "
                                          "<TH></TH> <TH COLSPAN=%1>Database - '%2' Table - "
                                          "'%2'</TH> \r\n </TR> \r\n");

    KQItemListModel props;
    FillProperties(props, {{{text, text, text}, 0}});
    // Kind 2 is used here and kind 1 in the golden test. The properties report puts its texts into
    // the cells in the plain cell form, without the kqv span, so an empty property is expected as
    // &nbsp;.
    const QString p = KQBuildHtmlPropertiesReport(&props, &names, 2);
    EXPECT_TRUE(p.contains(dbLine.arg(2).arg(esc))) << qPrintable(p);
    EXPECT_TRUE(p.contains(QStringLiteral("<TR>\r\n<TD>%1</td>\r\n<TD>%1</td>\r\n<TD></td>\r\n"
                                          "<TD>%1</td>\r\n<TD>%1</td>\r\n</TR>\r\n")
                               .arg(cell)));

    KQItemListModel record;
    FillRecord(record, {{{text, text, text, text}, 0}});
    // The record report mixes two forms in one row: the outer cells hold field names in the cell
    // form, the inner ones data in the kqv span. Passing both texts to one arg() call fills the
    // markers in a single pass, so text put in for %1 is not searched for %2.
    const QString r = KQBuildHtmlRecordReport(&record, &names);
    EXPECT_TRUE(r.contains(QStringLiteral(" <TD>%1</td>\r\n <TD>%2</td>\r\n <TD></td>\r\n<TD>%2</"
                                          "td>\r\n<TD>%1</td>\r\n")
                               .arg(cell, value)))
        << qPrintable(r);

    // Two columns on the left and one on the right make the two sides' COLSPAN values differ, 2
    // against 1. A report that used one side's column count for both would fail the next check.
    KQGridData left = Grid({text, QStringLiteral("b")});
    KQGridData right = Grid({text});
    AddGridRow(left, {text, text}, 0);
    AddGridRow(right, {text}, 0);
    const QString d = DataReport(left, right, names);
    // The template gives both sides the same span, so the right one is changed afterwards. The
    // search text "COLSPAN=2>Database" meets the right heading only, because the left one has a
    // blank between the bracket and the word.
    EXPECT_TRUE(d.contains(dbLine.arg(2).arg(esc).replace(QStringLiteral("COLSPAN=2>Database"),
                                                          QStringLiteral("COLSPAN=1>Database"))))
        << qPrintable(d);
    // Captions take the name form, not the cell form: an empty caption is expected as <TH></TH>,
    // without &nbsp;.
    EXPECT_TRUE(d.contains(QStringLiteral("<TR> \r\n <TH>%1</TH> <TH>b</TH>\r\n <TH></TH> \r\n "
                                          "<TH>%1</TH>\r\n</TR> \r\n")
                               .arg(esc)));
    EXPECT_TRUE(
        d.contains(QStringLiteral("<TR>\r\n<TD>%1</td> <TD>%1</td> <TD></TD>\r\n<TD>%1</td> "
                                  "\r\n </TR> \r\n")
                       .arg(value)))
        << qPrintable(d);

    // Kind 11: an aspect row carries the bullet once, outside the escaping.
    KQTreeListData lt;
    KQTreeListData rt;
    lt.InsertColumn(0, QStringLiteral("shop"));
    rt.InsertColumn(0, QStringLiteral("shop2"));
    lt.AddRow(text, 1, 0, true);
    rt.AddRow(text, 1, 0, true);
    lt.AddRow(text, 4, 1, false);
    rt.AddRow(text, 4, 1, false);
    // Kind 11 takes tree lists. In the rows added above, the third argument separates the two
    // sorts: the rows with 0 are expected without a bullet, the rows with 1 with one.
    const QString t = KQBuildHtmlListReport(&lt, &rt, &names, 11);
    const QString bullet = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&bull;&nbsp;");
    EXPECT_TRUE(t.contains(
        QStringLiteral("<TR>\r\n<TD>%1%2</td> <TD></TD>\r\n<TD>%1%2</td> \r\n").arg(bullet, value)))
        << qPrintable(t);
    // One aspect row on two sides gives two bullets. A higher count would mean that the first row
    // had received one too, or that the bullet was put in twice.
    EXPECT_EQ(t.count(bullet), 2);

    // The list export: title, captions and cells.
    QTemporaryDir dir;
    KQGridData list = Grid({text});
    AddGridRow(list, {text}, 0);
    KQListExportInfo info;
    info.fileName = dir.filePath(QStringLiteral("x.htm"));
    info.format = 1;
    info.list = &list;
    info.title = text;
    // List kind 9 supplies the word "Indexes" behind the title, which the TITLE check below
    // expects.
    info.listKind = 9;
    QString error;
    // An assertion and not an expectation, because the checks after it read the saved file and
    // would otherwise report a string of confusing mismatches.
    ASSERT_EQ(KQSaveListToFile(&info, &error), 1);
    const QString e = QString::fromUtf8(ReadWhole(info.fileName));
    EXPECT_TRUE(e.contains(QStringLiteral("<TITLE>%1 Indexes</TITLE>").arg(esc)));
    EXPECT_TRUE(e.contains(QStringLiteral("<u>%1</u>").arg(esc)));
    EXPECT_TRUE(
        e.contains(QStringLiteral(" <TH>%1</TH></TR>\r\n<TR><TD>%2</TD></TR>\r\n").arg(esc, value)))
        << qPrintable(e);

    // No element or entity made of data anywhere.
    for (const QString& s : {p, r, d, t, e}) {
        // Markup from the data would show up here as a real tag. The next check looks for the text
        // &amp; between the quotes of the database line: escaped properly it reads '&amp;amp;', so
        // '&amp;' there means that it went in raw.
        EXPECT_FALSE(s.contains(QStringLiteral("<b>x")));
        EXPECT_FALSE(s.contains(QStringLiteral("'&amp;'")));
    }
}

INSTANTIATE_TEST_SUITE_P(HostileTexts, ReportEscaping, ::testing::ValuesIn(kHostile));

// ---- Golden reports ----------------------------------------------------------------------------

TEST(HtmlReports, GoldenPropertiesReport)
{
    KQItemListModel list;
    // One row is marked as different and one has mark 0, which gives one row with class=different
    // and one with no class at all.
    FillProperties(list,
                   {{{QStringLiteral("Data Type"), QStringLiteral("int"), QStringLiteral("bigint")},
                     KQ_MARK_DIFFERENT},
                    {{QStringLiteral("Nullable"), QStringLiteral("N"), QStringLiteral("N")}, 0}});
    const KQDiffReportNames names = Names();
    // The first operand is made a QByteArray because two char arrays cannot be added with +. From
    // there on the sum runs from left to right and each literal is appended to a byte array.
    const QByteArray expected =
        QByteArray(kHead) +
        "<H4>Properties's Differences of Single Field </H4>\r\n\r\n"
        "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n"
        "<TH COLSPAN=2> Database - 'shop [dbo]' Table - 'products'</TH> \r\n  <TH></TH> <TH "
        "COLSPAN=2>Database - 'shop2' Table - 'products_v2'</TH> \r\n </TR> \r\n"
        "<TH>Properties Name</TH>\r\n  <TH>Properties value</TH>\r\n <TH></TH> <TH>Properties "
        "value</TH>\r\n <TH>Properties Name</TH>\r\n</TR>\r\n"
        "<TR class=different>\r\n<TD>Data Type</td>\r\n<TD>int</td>\r\n<TD></td>\r\n<TD>bigint</"
        "td>\r\n<TD>Data Type</td>\r\n</TR>\r\n"
        "<TR>\r\n<TD>Nullable</td>\r\n<TD>N</td>\r\n<TD></td>\r\n<TD>N</td>\r\n<TD>Nullable</"
        "td>\r\n</TR>\r\n" +
        kEnd;
    // Kind 1 selects the heading "Properties's Differences of Single Field". The comparison is
    // made on UTF-8 bytes, so line ends and blanks count too.
    EXPECT_EQ(KQBuildHtmlPropertiesReport(&list, &names, 1).toUtf8(), expected);
    // Saved, the file holds the same bytes.
    QTemporaryDir dir;
    // The writer gets a path and its input through KQDiffReportLists. Properties and record
    // reports read the member single, list reports the members left and right.
    KQDiffReportNames saved = Names(dir.filePath(QStringLiteral("p.htm")));
    KQDiffReportLists lists;
    lists.single = &list;
    ASSERT_EQ(KQWriteHtmlDifReport(lists, &saved, 1), 1);
    EXPECT_EQ(ReadWhole(saved.fileName), expected);
    EXPECT_EQ(saved.fileError, 0);
}

TEST(HtmlReports, GoldenRecordReport)
{
    KQItemListModel list;
    // The right value of the second row is a null QString. In a plain item list that is expected
    // as an empty kqv span, not as the NULL mark, which belongs to the typed values of a data
    // grid.
    FillRecord(
        list,
        {{{QStringLiteral("id"), QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("id")},
          0},
         {{QStringLiteral("name"), QStringLiteral("Käse"), QString(), QStringLiteral("name")},
          KQ_MARK_DIFFERENT}});
    const KQDiffReportNames names = Names();
    const QByteArray expected =
        QByteArray(kHead) +
        "<H4>Data Differences for Single Record</H4>\r\n\r\n"
        "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n"
        "<TH COLSPAN=2> Database - 'shop [dbo]' Table - 'products'</TH> \r\n  <TH></TH> <TH "
        "COLSPAN=2>Database - 'shop2' Table - 'products_v2'</TH> \r\n </TR> \r\n"
        "<TH>Fields Names</TH>\r\n  <TH>Data</TH>\r\n <TH></TH> <TH>Data</TH>\r\n <TH>Fields "
        "Names</TH>\r\n</TR>\r\n"
        "<TR>\r\n <TD>id</td>\r\n <TD><span class=\"kqv\">7</span></td>\r\n <TD></td>\r\n"
        "<TD><span class=\"kqv\">7</span></td>\r\n<TD>id</td>\r\n</TR>\r\n"
        "<TR class=different>\r\n <TD>name</td>\r\n <TD><span class=\"kqv\">K\xc3\xa4se</span></td>"
        "\r\n <TD></td>\r\n<TD><span class=\"kqv\"></span></td>\r\n<TD>name</td>\r\n</TR>\r\n" +
        kEnd;
    EXPECT_EQ(KQBuildHtmlRecordReport(&list, &names).toUtf8(), expected);
}

TEST(HtmlReports, GoldenDataReportWithALongerRightList)
{
    KQGridData left = Grid({QStringLiteral("id"), QStringLiteral("name")});
    KQGridData right = Grid({QStringLiteral("id"), QStringLiteral("name")});
    // Marks 0, 111000, 222000, 111 (marked for copying), 999000 (edited, still differs).
    const KQRowMark marks[] = {0, KQ_MARK_DIFFERENT, KQ_MARK_THIS_SIDE_ONLY, 111,
                               KQ_MARK_SYNCHRONIZED};
    // The marks go to the left list, and rows 1, 3 and 4 on the right keep mark 0. Since these
    // rows are still expected with class=different, a mark on the left is enough to give a pair
    // its class.
    for (int i = 0; i < 5; ++i)
        AddGridRow(left, {QString::number(i), QStringLiteral("L%1").arg(i)}, marks[i]);
    // The right list is one row longer. Its sixth row has no left partner, so it is expected with
    // a single blank cell on the left. Row 2 is the placeholder that faces the left list's own
    // row.
    for (int i = 0; i < 6; ++i)
        AddGridRow(right, {QString::number(i), QStringLiteral("R%1").arg(i)},
                   i == 2 ? KQ_MARK_PLACEHOLDER : 0);
    // A text of 512 characters (the list shows "[Too long data]") shows whole.
    left.store.GetRow(0)->SetCell(QString(512, QLatin1Char('x')), 1);
    // The counts follow the marks: rows 1, 3 and 4 make three different records, and row 2 makes
    // one that is missing on the right. Row 5 on the right has mark 0 and is not counted, although
    // nothing faces it. Rows 0 and 2 hold different texts too (R0, L2 and R2), but values are
    // highlighted in different rows only.
    const QByteArray expected =
        QByteArray(kHead) +
        "<H4>Differences of Tables Data</H4>\r\n\r\n"
        // The counts, and how a value that differs is marked.
        "<P>Different records: 3<BR>\r\nRecords only in the left table 'products' (missing in "
        "the right one): 1<BR>\r\nRecords only in the right table 'products_v2' (missing in the "
        "left one): 0<BR>\r\nIn a different record, each value that differs is shown "
        "<SPAN style='background-color:#FF2A2A;font-weight:bold;'>thus</SPAN>.</P>\r\n"
        "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n"
        "<TH COLSPAN=2> Database - 'shop [dbo]' Table - 'products'</TH> \r\n  <TH></TH> <TH "
        "COLSPAN=2>Database - 'shop2' Table - 'products_v2'</TH> \r\n </TR> \r\n"
        "<TR> \r\n <TH>id</TH> <TH>name</TH>\r\n <TH></TH> \r\n <TH>id</TH> <TH>name</TH>\r\n</TR> "
        "\r\n"
        "<TR>\r\n<TD><span class=\"kqv\">0</span></td> <TD><span class=\"kqv\">" + QByteArray(512, 'x') + "</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">0</span></td> <TD><span class=\"kqv\">R0</span></td> \r\n "
        "</TR> \r\n"
        // In a different record only the name, which differs, is marked on both sides.
        "<TR class=different>\r\n<TD><span class=\"kqv\">1</span></td> <TD style='background-color:#FF2A2A;font-weight:"
        "bold;'><span class=\"kqv\">L1</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">1</span></td> <TD style='background-color:#FF2A2A;"
        "font-weight:bold;'><span class=\"kqv\">R1</span></td> \r\n </TR> \r\n"
        "<TR class=missed>\r\n<TD><span class=\"kqv\">2</span></td> <TD><span class=\"kqv\">L2</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">2</span></td> <TD><span class=\"kqv\">R2</span></td> \r\n "
        "</TR> \r\n"
        "<TR class=different>\r\n<TD><span class=\"kqv\">3</span></td> <TD style='background-color:#FF2A2A;font-weight:"
        "bold;'><span class=\"kqv\">L3</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">3</span></td> <TD style='background-color:#FF2A2A;"
        "font-weight:bold;'><span class=\"kqv\">R3</span></td> \r\n </TR> \r\n"
        "<TR class=different>\r\n<TD><span class=\"kqv\">4</span></td> <TD style='background-color:#FF2A2A;font-weight:"
        "bold;'><span class=\"kqv\">L4</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">4</span></td> <TD style='background-color:#FF2A2A;"
        "font-weight:bold;'><span class=\"kqv\">R4</span></td> \r\n </TR> \r\n"
        "<TR>\r\n<TD></TD>\r\n<TD><span class=\"kqv\">5</span></td> <TD><span class=\"kqv\">R5</span></td> \r\n </TR> \r\n" +
        kEnd;
    EXPECT_EQ(DataReport(left, right, Names()).toUtf8(), expected);

    // Written to a file: the same bytes, one step per row.
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("d.htm")));
    KQDiffReportLists lists;
    lists.left = &left;
    lists.right = &right;
    // Counts the calls of the progress callback. Five left rows and six right rows must give six
    // steps, so the longer list sets the number.
    int steps = 0;
    KQReportProgress progress;
    progress.step = [&] { ++steps; };
    ASSERT_EQ(KQWriteHtmlDifReport(lists, &names, 10, progress), 1);
    EXPECT_EQ(ReadWhole(names.fileName), expected);
    EXPECT_EQ(steps, 6);
    // A successful save leaves written at 1 and no output behind in the names structure, so
    // nothing in it refers to a file after the call.
    EXPECT_EQ(names.written, 1);
    EXPECT_EQ(names.output, nullptr);
}

TEST(HtmlReports, GoldenPackageReport)
{
    // Tree lists have a single column here, so both headings are expected with COLSPAN=1. The two
    // lists are filled in step, because a row is paired with the row at the same position on the
    // other side.
    KQTreeListData left;
    KQTreeListData right;
    left.InsertColumn(0, QStringLiteral("shop"));
    right.InsertColumn(0, QStringLiteral("shop2"));
    // Pairs: identical (1/1) with an identical data aspect (12), different (2/2) with a
    // different structure aspect (5), a table on the left only (3 against the placeholder 0).
    left.AddRow(QStringLiteral("orders"), 1, 0, true);
    right.AddRow(QStringLiteral("orders"), 1, 0, true);
    left.AddRow(QStringLiteral("Data"), 12, 1, false);
    right.AddRow(QStringLiteral("Data"), 12, 1, false);
    left.AddRow(QStringLiteral("items"), 2, 0, true);
    right.AddRow(QStringLiteral("items"), 2, 0, true);
    left.AddRow(QStringLiteral("Structure"), 5, 1, false);
    right.AddRow(QStringLiteral("Structure"), 5, 1, false);
    left.AddRow(QStringLiteral("old"), 3, 0, false);
    right.AddRow(QString(), 0, 0, false);
    KQDiffReportNames names = Names();
    // A QByteArray and not a char array, so that it can stand between the literals of the expected
    // text below.
    const QByteArray b = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&bull;&nbsp;";
    const QByteArray expected =
        QByteArray(kHead) +
        "<H4>Differences of Tables</H4>\r\n\r\n"
        "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n"
        "<TH COLSPAN=1> Database - 'shop [dbo]' Table - 'products'</TH> \r\n  <TH></TH> <TH "
        "COLSPAN=1>Database - 'shop2' Table - 'products_v2'</TH> \r\n </TR> \r\n"
        "<TR>\r\n<TD><span class=\"kqv\">orders</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">orders</span></td> \r\n </TR> \r\n"
        "<TR>\r\n<TD>" +
        b + "<span class=\"kqv\">Data</span></td> <TD></TD>\r\n<TD>" + b +
        "<span class=\"kqv\">Data</span></td> \r\n </TR> \r\n"
        "<TR class=different>\r\n<TD><span class=\"kqv\">items</span></td> <TD></TD>\r\n<TD><span class=\"kqv\">items</span></td> \r\n </TR> \r\n"
        "<TR class=different>\r\n<TD>" +
        b + "<span class=\"kqv\">Structure</span></td> <TD></TD>\r\n<TD>" + b +
        "<span class=\"kqv\">Structure</span></td> \r\n </TR> \r\n"
        "<TR class=missed>\r\n<TD><span class=\"kqv\">old</span></td> <TD></TD>\r\n<TD><span class=\"kqv\"></span></td> \r\n </TR> \r\n" +
        kEnd;
    // Rows with the codes 2 and 5 come out as different, the row with 3 against 0 as missed, and
    // the rows with 1 and 12 without a class. The placeholder's empty text gives an empty span,
    // without a NULL mark.
    EXPECT_EQ(KQBuildHtmlListReport(&left, &right, &names, 11).toUtf8(), expected);
    // Collapsed children are reported as well: the tree's expansion does not matter.
    EXPECT_TRUE(left.GetRow(0)->collapsed);
}

// Pairs of values that differ, as a comparison's lists hold them (NULL a kind of its own).
struct ValuePair
{
    // Printed when a check on the pair fails, since the values themselves may look the same in a
    // log.
    const char* name;
    KQValue left;
    KQValue right;
};

std::vector<ValuePair> ValuesThatDiffer()
{
    // With one more character the text has 600, and the pair differs in that last one alone. A
    // report that shortened long values would show both sides alike.
    const QString x599(599, QLatin1Char('x'));
    return {
        {"NULL and the text [Null]", KQValue::Null(), KQValue::Text(QStringLiteral("[Null]"))},
        {"NULL and the empty text", KQValue::Null(), KQValue::Text(QString())},
        {"two blanks and one", KQValue::Text(QStringLiteral("a  b")),
         KQValue::Text(QStringLiteral("a b"))},
        {"a blank at the end", KQValue::Text(QStringLiteral("a ")), KQValue::Text(QStringLiteral("a"))},
        {"TAB and a blank", KQValue::Text(QStringLiteral("a\tb")), KQValue::Text(QStringLiteral("a b"))},
        {"CR LF and LF", KQValue::Text(QStringLiteral("l1\r\nl2")),
         KQValue::Text(QStringLiteral("l1\nl2"))},
        {"LF at the end", KQValue::Text(QStringLiteral("a\n")), KQValue::Text(QStringLiteral("a"))},
        {"two controls", KQValue::Text(QStringLiteral("x\x01y")), KQValue::Text(QStringLiteral("x\x02y"))},
        {"600 characters differing in the last", KQValue::Text(x599 + QLatin1Char('a')),
         KQValue::Text(x599 + QLatin1Char('b'))},
    };
}

// The HTML data report, the list export and the page the style sheet makes of the XML report
// keep two different values apart: a reader of the page (libxml2's HTML parser, white space
// read as a browser shows it) reads every pair's two values differently, NULL as an element
// drawn unlike text, and a long value whole.
TEST(HtmlReports, ValuesThatDifferLookDifferent)
{
    // The same pairs go through three outputs in turn: the HTML data report, the HTML list export
    // and the page made from the XML report. The readings of the first one, kept in rows, are the
    // measure for the other two.
    const std::vector<ValuePair> pairs = ValuesThatDiffer();
    KQGridData left = Grid({QStringLiteral("v")});
    KQGridData right = Grid({QStringLiteral("v")});
    for (const ValuePair& p : pairs) {
        // The cells are appended as KQValue and not as strings, so that NULL stays apart from the
        // empty text and from the text "[Null]".
        ASSERT_GE(KQAppendListRow(&left, std::vector<KQValue>{p.left}, KQ_MARK_DIFFERENT), 0);
        ASSERT_GE(KQAppendListRow(&right, std::vector<KQValue>{p.right}, KQ_MARK_DIFFERENT), 0);
    }
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("data.htm")));
    KQDiffReportLists lists;
    lists.left = &left;
    lists.right = &right;
    ASSERT_EQ(KQWriteHtmlDifReport(lists, &names, 10), 1);
    QString error;
    const QStringList cells = kqtest::HtmlCellReadings(names.fileName, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The last rows' cells: left value, the blank between, right value.
    const qsizetype n = static_cast<qsizetype>(pairs.size());
    // Guards the cut below: with fewer cells the start position would be negative. Nine pairs need
    // 27 cells, three for each row; taking them from the end leaves out whatever cells stand above
    // the data rows.
    ASSERT_GE(cells.size(), 3 * n);
    const QStringList rows = cells.mid(cells.size() - 3 * n);
    for (qsizetype i = 0; i < n; ++i)
        EXPECT_NE(rows[3 * i], rows[3 * i + 2])
            << pairs[static_cast<size_t>(i)].name << ": " << rows[3 * i].toStdString();
    // NULL reads as {NULL} while the text "[Null]" keeps its square brackets. This fixes how the
    // pair differs, which the loop above does not.
    EXPECT_EQ(rows[0], QStringLiteral("{NULL}"));
    EXPECT_EQ(rows[2], QStringLiteral("[Null]"));
    // The left cell of the last pair, index 24 for nine pairs. The reading must be the full 600
    // characters.
    EXPECT_EQ(rows[3 * (n - 1)], QString(599, QLatin1Char('x')) + QLatin1Char('a'));

    // The list export of each side: the same readings.
    QStringList exported[2];
    // Each side is exported as a list of its own, so a file holds one value per row, and the two
    // files are then compared row by row.
    const KQGridData* grids[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        KQListExportInfo info;
        info.fileName = dir.filePath(QStringLiteral("list%1.htm").arg(side));
        info.format = 1;
        info.list = grids[side];
        QString saveError;
        ASSERT_EQ(KQSaveListToFile(&info, &saveError), 1) << saveError.toStdString();
        exported[side] = kqtest::HtmlCellReadings(info.fileName, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // Exactly one reading per row is expected. The count has to match before exported[side][i]
        // can be compared with the pair of the same index.
        ASSERT_EQ(exported[side].size(), n);
    }
    for (qsizetype i = 0; i < n; ++i) {
        EXPECT_NE(exported[0][i], exported[1][i]) << pairs[static_cast<size_t>(i)].name;
        EXPECT_EQ(exported[0][i], rows[3 * i]);
    }

    // The XML report of the same values, made into a page by the program's style sheet, which
    // the report carries.
    const QString xml = dir.filePath(QStringLiteral("r.xml"));
    // The writer's calls depend on their order: open with the style sheet, begin the object pair,
    // begin its data part, write the headers, then the records, and close. Closing comes before
    // the page is made, as rendering reads the file from disk.
    KQXmlReportWriter w;
    KQReportHead head;
    head.styleSheet = KQEmbeddedStyleSheet(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"));
    ASSERT_EQ(KQOpenComparisonReport(w, xml, head), 1);
    KQBeginDbObjectPair(w, QStringLiteral("t"), QStringLiteral("t"));
    KQBeginObjectPairs(w, KQ_REPORT_DATA);
    // One column of SQL type 12, a character type, on each side. No key columns are given on
    // either side.
    std::vector<KQReportColumn> columns[2] = {{{QStringLiteral("v"), 12}}, {{QStringLiteral("v"), 12}}};
    std::vector<KQReportColumn> keys[2];
    KQWriteDataHeaders(w, columns, keys);
    for (const ValuePair& p : pairs) {
        // These byte arrays need names: the string views passed to the writer point into them, so
        // they have to outlive the call.
        const QByteArray l = p.left.text().toUtf8();
        const QByteArray r = p.right.text().toUtf8();
        // The kind goes beside the text, because bytes alone cannot tell NULL from an empty text
        // or from the word "[Null]". The spans below cover this one variable, which matches the
        // one column.
        const KQCellKind lk = p.left.isNull() ? KQCellKind::Null : KQCellKind::Text;
        const KQCellKind rk = p.right.isNull() ? KQCellKind::Null : KQCellKind::Text;
        KQWriteRecordPairW(w, {std::string_view(l.constData(), l.size())},
                           {std::string_view(r.constData(), r.size())}, KQ_DIAGNOSIS_DIFFERENT,
                           std::span<const KQCellKind>(&lk, 1), std::span<const KQCellKind>(&rk, 1));
    }
    ASSERT_TRUE(KQCloseComparisonReport(w));
    const QString page = dir.filePath(QStringLiteral("r.html"));
    ASSERT_TRUE(kqtest::RenderXmlReport(QString(), xml, page, &error))
        << error.toStdString();
    const QStringList pageCells = kqtest::HtmlCellReadings(page, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Each row: the diagnosis, the left value, the right value.
    ASSERT_GE(pageCells.size(), 3 * n);
    const QStringList pageRows = pageCells.mid(pageCells.size() - 3 * n);
    for (qsizetype i = 0; i < n; ++i) {
        // The offsets are 1 and 2 here, against 0 and 2 in the data report, because the page
        // starts its rows with the diagnosis and has no blank cell between the values.
        EXPECT_NE(pageRows[3 * i + 1], pageRows[3 * i + 2])
            << pairs[static_cast<size_t>(i)].name << ": " << pageRows[3 * i + 1].toStdString();
        // The page reads as the program's own report does.
        EXPECT_EQ(pageRows[3 * i + 1], rows[3 * i]) << pairs[static_cast<size_t>(i)].name;
        EXPECT_EQ(pageRows[3 * i + 2], rows[3 * i + 2]) << pairs[static_cast<size_t>(i)].name;
    }
}

// The builders answer a missing list, missing names or an unfitting kind with an empty string, the
// writer with 0. Callers can therefore tell "nothing built" from a report without rows, which
// still has its head.
TEST(HtmlReports, BuildersWithoutTheirInputsGiveNothing)
{
    KQItemListModel list;
    FillProperties(list, {});
    KQGridData grid = Grid({QStringLiteral("a")});
    KQDiffReportNames names = Names();
    EXPECT_TRUE(KQBuildHtmlPropertiesReport(nullptr, &names, 1).isEmpty());
    EXPECT_TRUE(KQBuildHtmlPropertiesReport(&list, nullptr, 1).isEmpty());
    // Kind 5 is no kind of the properties builder, so even complete inputs give nothing.
    EXPECT_TRUE(KQBuildHtmlPropertiesReport(&list, &names, 5).isEmpty());
    EXPECT_TRUE(KQBuildHtmlRecordReport(nullptr, &names).isEmpty());
    EXPECT_TRUE(KQBuildHtmlListReport(&grid, nullptr, &names, 10).isEmpty());
    // Kind 11 belongs to tree lists; asked for with data grids it gives nothing, although both
    // lists and the names are there.
    EXPECT_TRUE(KQBuildHtmlListReport(&grid, &grid, &names, 11).isEmpty());
    EXPECT_TRUE(KQBuildHtmlListReport(&grid, &grid, nullptr, 10).isEmpty());
    // The writer: nothing to write is a failure, and no file appears.
    QTemporaryDir dir;
    KQDiffReportNames toFile = Names(dir.filePath(QStringLiteral("r.htm")));
    KQDiffReportLists lists;
    lists.left = &grid;
    // Only the left list is set, and a list report needs both. The call after it has no lists at
    // all, and the last one has a list but no file name.
    EXPECT_EQ(KQWriteHtmlDifReport(lists, &toFile, 10), 0);
    EXPECT_EQ(KQWriteHtmlDifReport(KQDiffReportLists{}, &toFile, 1), 0);
    KQDiffReportNames noFile = Names();
    lists.single = &list;
    EXPECT_EQ(KQWriteHtmlDifReport(lists, &noFile, 1), 0);
    EXPECT_FALSE(QFile::exists(toFile.fileName));
}

// The expected classes are 0 for a plain row, 1 for different and 2 for missed. The short marks
// 111 and 222 go with their long forms 111000 and 222000, 999000 counts as different, and a mark
// outside these groups, such as 1, gives 0.
TEST(HtmlReports, RowClassByMark)
{
    const struct
    {
        KQRowMark mark;
        int rowClass;
    } cases[] = {{0, 0},      {111000, 1}, {111, 1},    {999000, 1}, {222000, 2}, {222, 2},
                 {333000, 0}, {333, 0},    {444000, 0}, {777000, 0}, {888000, 0}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KQReportRowClass(c.mark), c.rowClass) << c.mark;
}

// ---- The size limit ------------------------------------------------------------------------

TEST(HtmlReports, MailBodyStopsPastTheLimitAFileTakesEveryRow)
{
    // 20000 pairs of 200 characters hold at least 8 million characters of values, and the check on
    // the row count below confirms that the string was cut before the end of the lists.
    KQGridData left = Grid({QStringLiteral("v")});
    KQGridData right = Grid({QStringLiteral("v")});
    const QString value(200, QLatin1Char('a'));
    for (int i = 0; i < 20000; ++i) {
        AddGridRow(left, {value}, 0);
        AddGridRow(right, {value}, i % 2 ? KQ_MARK_DIFFERENT : 0);
    }
    KQDiffReportNames names = Names();
    const QString mail = KQBuildHtmlListReport(&left, &right, &names, 10);
    // written stays 0 for a report that is returned as a string.
    EXPECT_EQ(names.written, 0);
    // The limit is checked between rows, so the text may pass it by the row that crosses it plus
    // the closing lines. A row here is 400 characters of values and its tags, so 1000 leaves room
    // for both.
    ASSERT_GT(mail.size(), KQ_HTML_REPORT_LIMIT);
    EXPECT_LT(mail.size(), KQ_HTML_REPORT_LIMIT + 1000);
    EXPECT_TRUE(mail.endsWith(QLatin1String(kCutEnd)));
    // Data rows end with " </TR> \r\n", and so does the database line, hence the 1 taken off. The
    // caption row does not count, as its end tag has no blank before it.
    const qsizetype rows = mail.count(QStringLiteral(" </TR> \r\n")) - 1; // the database line
    EXPECT_GT(rows, 1000);
    EXPECT_LT(rows, 20000);

    QTemporaryDir dir;
    KQDiffReportNames file = Names(dir.filePath(QStringLiteral("big.htm")));
    KQDiffReportLists lists;
    lists.left = &left;
    lists.right = &right;
    // The same lists with a file name: the limit does not apply, so all 20000 rows and the normal
    // ending are expected.
    ASSERT_EQ(KQWriteHtmlDifReport(lists, &file, 10), 1);
    const QByteArray saved = ReadWhole(file.fileName);
    EXPECT_EQ(saved.count(" </TR> \r\n") - 1, 20000);
    EXPECT_TRUE(saved.endsWith(kEnd));
    EXPECT_FALSE(saved.contains("NOT COMPLETED"));
}

TEST(HtmlReports, StoppedListReportEndsWithTheEndLines)
{
    KQGridData left = Grid({QStringLiteral("v")});
    KQGridData right = Grid({QStringLiteral("v")});
    for (int i = 0; i < 100; ++i) {
        AddGridRow(left, {QString::number(i)}, 0);
        AddGridRow(right, {QString::number(i)}, 0);
    }
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("s.htm")));
    KQDiffReportLists lists;
    lists.left = &left;
    lists.right = &right;
    std::atomic<int> stop{0};
    int steps = 0;
    KQReportProgress progress;
    progress.stop = &stop;
    // The stop is raised from inside the callback of the seventh row. That row has already been
    // taken in, and the report must notice the flag before the eighth, so exactly 7 rows are
    // expected.
    progress.step = [&] {
        if (++steps == 7)
            stop = 1;
    };
    // A stop is no failure: the result is 1 and the file is kept, closed with the normal end lines
    // so that it is still a whole page.
    ASSERT_EQ(KQWriteHtmlDifReport(lists, &names, 10, progress), 1);
    const QByteArray saved = ReadWhole(names.fileName);
    EXPECT_EQ(saved.count(" </TR> \r\n") - 1, 7);
    EXPECT_TRUE(saved.endsWith(kEnd));
}

// ---- Failed saves --------------------------------------------------------------------------

TEST(HtmlReports, UnwritableTargetsFailAndLeaveWhatIsThere)
{
    QTemporaryDir dir;
    KQItemListModel list;
    FillRecord(list, {{{QStringLiteral("id"), QStringLiteral("1"), QStringLiteral("2"),
                        QStringLiteral("id")},
                       KQ_MARK_DIFFERENT}});
    KQDiffReportLists lists;
    lists.single = &list;
    const QString fifo = dir.filePath(QStringLiteral("pipe.htm"));
    // Opening a pipe for writing waits until something reads from it. A writer that simply opened
    // the path would hang this test, so the target's type has to be noticed beforehand.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Three targets that cannot take a report: a file in a folder that does not exist, a pipe, and
    // a folder itself.
    const QString paths[] = {dir.filePath(QStringLiteral("missing/r.htm")), fifo, dir.path()};
    for (const QString& path : paths) {
        KQDiffReportNames html = Names(path);
        // Kind 5 is used here with the record list. The result must be 0 with an error code set
        // and written still 0; the text writer is held to the same result and error code on the
        // same path.
        EXPECT_EQ(KQWriteHtmlDifReport(lists, &html, 5), 0) << qPrintable(path);
        EXPECT_NE(html.fileError, 0);
        EXPECT_EQ(html.written, 0);
        KQDiffReportNames text = Names(path);
        EXPECT_EQ(KQWriteTextRecordReport(&list, &text), 0);
        EXPECT_NE(text.fileError, 0);
    }
    struct stat st
    {
    };
    // Looks at the path again after the failed saves. A save that wrote a new file and renamed it
    // over the target would have turned the pipe into a regular file.
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("missing"))).exists());
}

TEST(HtmlReports, FullDiskFailsAndKeepsTheOlderFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.htm"));
    WriteWhole(path, "older report");
    // The limit is 65536 bytes, which stands in for a full disk: writes beyond it fail. The lambda
    // reports by its return value, a different number for each step that went wrong, and 0 means
    // that all of them failed as they should.
    const int answer = RunWithFileSizeLimit(64 * 1024, [&]() -> int {
        // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write fail
        // with an error code instead, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        KQGridData left = Grid({QStringLiteral("v")});
        KQGridData right = Grid({QStringLiteral("v")});
        const QStringList rowleft{QString(100, QLatin1Char('l'))};
        const QStringList rowright{QString(100, QLatin1Char('r'))};
        // 3000 rows with 100 characters on each side are 600000 characters, far past the limit, so
        // the failure comes while rows are still being written.
        for (int i = 0; i < 3000; ++i) {
            left.store.AddRow(&rowleft, i, 0, 0);
            right.store.AddRow(&rowright, i, 0, 0);
        }
        KQDiffReportNames names = Names(path);
        KQDiffReportLists lists;
        lists.left = &left;
        lists.right = &right;
        if (KQWriteHtmlDifReport(lists, &names, 10) != 0)
            return 2;
        if (names.fileError == 0 || names.written != 0)
            return 3;
        // The in-memory reports fail the same way at the commit.
        KQItemListModel list;
        FillProperties(list, {});
        // 2000 rows of 150 characters make 300000, which is again more than the limit. The same
        // list serves the HTML and the text report below.
        for (int i = 0; i < 2000; ++i)
            list.AppendRow({QString(50, QLatin1Char('p')), QString(50, QLatin1Char('l')),
                            QString(50, QLatin1Char('r'))},
                           0);
        KQDiffReportNames props = Names(path);
        lists = {};
        lists.single = &list;
        if (KQWriteHtmlDifReport(lists, &props, 1) != 0 || props.fileError == 0)
            return 4;
        // Text reports go through the same target, so they too must leave the older file as it is.
        KQDiffReportNames text = Names(path);
        if (KQWriteTextPropertiesReport(&list, &text, 1) != 0 || text.fileError == 0)
            return 5;
        return 0;
    });
    EXPECT_EQ(answer, 0);
    // The older content must be whole after three failed saves. That rules out a writer that
    // empties the target before its new content is complete.
    EXPECT_EQ(ReadWhole(path), QByteArray("older report"));
    // One file in the folder means that the failed saves left no partly written file beside the
    // target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// ---- Text reports ------------------------------------------------------------------------------

TEST(TextReports, PropertiesPaddedToTheWordsAndCaptions)
{
    // The captions P, L and R are shorter than the fixed words of the report, so the words
    // PROPERTIES, 'LEFT' and 'RIGHT' set the widths 10, 6 and 7.
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("P"));
    list.InsertColumn(1, QStringLiteral("L"));
    list.InsertColumn(2, QStringLiteral("R"));
    list.AppendRow({QStringLiteral("Size"), QStringLiteral("4"), QStringLiteral("8")},
                   KQ_MARK_DIFFERENT);
    list.AppendRow({QStringLiteral("Größe"), QStringLiteral("ä"), QStringLiteral("b")}, 0);
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("p.txt")));
    ASSERT_EQ(KQWriteTextPropertiesReport(&list, &names, 1), 1);
    // "Size" gets 6 blanks to reach width 10 and one more before the bar. "Größe" has 5 characters
    // but 7 bytes and gets 5 blanks to width 10, so the padding counts characters. Its literal is
    // split before the e, which would otherwise be read as part of the hex escape. The last line
    // has no line end.
    const QByteArray expected = "\t\tBrightwater\r\n\r\n"
                                "Single Fields's Properties's Differences\r\n\r\n"
                                "'LEFT'\r\n"
                                "\tDatabase - shop [dbo]\tTable - products\r\n"
                                "'RIGHT'\r\n"
                                "\tDatabase - shop2\tTable - products_v2\r\n\r\n"
                                "     PROPERTIES |'LEFT' |'RIGHT'\r\n"
                                "     ========== |====== |=======\r\n"
                                "  *  Size       |4      |8      \r\n"
                                "     Gr\xc3\xb6\xc3\x9f"
                                "e      |\xc3\xa4      |b      \r\n"
                                "\r\nIn lines marked by a symbol '*' there are differences";
    EXPECT_EQ(ReadWhole(names.fileName), expected);
    // Kinds without a text form write nothing.
    KQDiffReportNames fk = Names(dir.filePath(QStringLiteral("fk.txt")));
    EXPECT_EQ(KQWriteTextPropertiesReport(&list, &fk, 4), 0);
    EXPECT_FALSE(QFile::exists(fk.fileName));
}

TEST(TextReports, RecordTwoLinesPerRow)
{
    KQItemListModel list;
    // The second row has different field names on its sides. Its first line shows "name" with the
    // left value, its second "title" with the right value, and the star stands at the start of the
    // one and at the end of the other.
    FillRecord(list, {{{QStringLiteral("id"), QStringLiteral("7"), QStringLiteral("7"),
                        QStringLiteral("id")},
                       0},
                      {{QStringLiteral("name"), QStringLiteral("tea"), QStringLiteral("coffee"),
                        QStringLiteral("title")},
                       KQ_MARK_DIFFERENT}});
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("r.txt")));
    ASSERT_EQ(KQWriteTextRecordReport(&list, &names), 1);
    // a = 17 ("Left Fields Names"), d = 10 ("RIGHT DATA"), b = 18 ("Right Fields Names").
    const QByteArray expected = "\t\tBrightwater\r\n\r\n"
                                "Single Record's Data Differences\r\n\r\n"
                                "'Left Fields Names'\r\n"
                                "\tDatabase - shop [dbo]\tTable - products\r\n"
                                "'Right Fields Names'\r\n"
                                "\tDatabase - shop2\tTable - products_v2\r\n\r\n"
                                "     Left Fields Names |DATA       |Right Fields Names \r\n"
                                "     ================= |========== |================== \r\n"
                                "     id                |7          |                   \r\n"
                                "                       |7          |id                  \r\n"
                                "  *  name              |tea        |                   \r\n"
                                "                       |coffee     |title               * \r\n"
                                "\r\nIn lines marked by a symbol '*' there are differences";
    EXPECT_EQ(ReadWhole(names.fileName), expected);
}

// Values that hold line breaks, tabs, escape sequences or characters of two cells keep the
// record report's columns: every control character is shown as its picture, and widths count
// the cells a terminal gives (CJK and emoji two, a combining mark none).
TEST(TextReports, RecordKeepsItsColumnsWhateverTheValues)
{
    KQItemListModel list;
    // Each row brings its own trouble: a line feed and a tab, escape sequences and a bare CR, then
    // wide characters, an emoji and a combining accent.
    FillRecord(list, {{{QStringLiteral("note"), QStringLiteral("first\nsecond"),
                        QStringLiteral("a\tb"), QStringLiteral("note")},
                       KQ_MARK_DIFFERENT},
                      {{QStringLiteral("ansi"), QStringLiteral("\x1b[31mred\x1b[0m"),
                        QStringLiteral("cr\ronly"), QStringLiteral("ansi")},
                       KQ_MARK_DIFFERENT},
                      {{QStringLiteral("\u540d\u524d"), QStringLiteral("\u4e2d\u6587"),
                        QStringLiteral("\U0001F600!"), QStringLiteral("e\u0301t\u00e9")},
                       0}});
    QTemporaryDir dir;
    KQDiffReportNames names = Names(dir.filePath(QStringLiteral("r.txt")));
    // The escape character in a table name tests the lines above the table, which must show
    // controls as pictures as well.
    names.leftTable = QStringLiteral("t\x1b[2J");
    ASSERT_EQ(KQWriteTextRecordReport(&list, &names), 1);
    // a = 17, b = 18, d = 12 ("first\u240Asecond").
    const QString expected = QStringLiteral(
        "\t\tBrightwater\r\n\r\n"
        "Single Record's Data Differences\r\n\r\n"
        "'Left Fields Names'\r\n"
        "\tDatabase - shop [dbo]\tTable - t\u241B[2J\r\n"
        "'Right Fields Names'\r\n"
        "\tDatabase - shop2\tTable - products_v2\r\n\r\n"
        "     Left Fields Names |DATA         |Right Fields Names \r\n"
        "     ================= |============ |================== \r\n"
        "  *  note              |first\u240Asecond |                   \r\n"
        "                       |a\u2409b          |note                * \r\n"
        "  *  ansi              |\u241B[31mred\u241B[0m |                   \r\n"
        "                       |cr\u240Donly      |ansi                * \r\n"
        "     \u540D\u524D              |\u4E2D\u6587         |                   \r\n"
        "                       |\U0001F600!          |e\u0301t\u00E9                 \r\n"
        "\r\nIn lines marked by a symbol '*' there are differences");
    EXPECT_EQ(QString::fromUtf8(ReadWhole(names.fileName)), expected);
}

TEST(TextReports, ColumnTextWidth)
{
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("caption"));
    // Gives column 0 a short row first and a wide one second, so the width must come from the
    // widest row and not from the first or the last caption.
    list.AppendRow({QStringLiteral("ab")});
    // Eight emoji: sixteen cells.
    list.AppendRow({QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                                   "\U0001F600\U0001F600\U0001F600")});
    KQGridData grid = Grid({QStringLiteral("c")});
    AddGridRow(grid, {QStringLiteral("abcd")}, 0);
    const struct
    {
        // A null list gives -1. A column outside the list (1 or -1 with a single column) gives the
        // minimum. Otherwise the larger of the two counts: 16 cells of emoji against 3 give 16,
        // against 20 they give 20.
        const KQItemListModel* list;
        int column, minimum, width;
    } cases[] = {{nullptr, 0, 3, -1},
                 {&list, 1, 3, 3},
                 {&list, -1, 3, 3},
                 {&list, 0, 3, 16},
                 {&list, 0, 20, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(KQGetListColumnTextWidth(c.list, c.column, c.minimum), c.width);
    EXPECT_EQ(KQGetListColumnTextWidth(&grid, 0, 1), 4);
    // A plain nullptr would fit both the item list and the grid overload, so the cast picks the
    // one for grids.
    EXPECT_EQ(KQGetListColumnTextWidth(static_cast<const KQGridData*>(nullptr), 0, 1), -1);
}

// ---- List export ---------------------------------------------------------------------------

namespace {

// The info is a copy, so the caller's path and format stay as they were. A failed save returns its
// error text in place of the file's bytes, and the comparison in the test then prints the reason.
QByteArray ExportText(KQListExportInfo info, const QString& path)
{
    info.fileName = path;
    info.format = 0;
    QString error;
    if (KQSaveListToFile(&info, &error) != 1)
        return "<failed: " + error.toUtf8() + ">";
    return ReadWhole(path);
}

} // namespace

TEST(ListExport, TextRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.txt"));
    // Four text columns of a plain list: abc, empty, [Null], [Binary].
    KQItemListModel four;
    for (const char* c : {"a", "b", "c", "d"})
        four.InsertColumn(four.GetColumnCount(), QString::fromLatin1(c));
    four.AppendRow(
        {QStringLiteral("abc"), QString(), QStringLiteral("[Null]"), QStringLiteral("[Binary]")});
    // The text holds both quote characters, so each qualifier finds one of its own to double, and
    // the other has to stay single.
    KQItemListModel quoted;
    quoted.InsertColumn(0, QStringLiteral("t\"x"));
    quoted.InsertColumn(1, QStringLiteral("n"));
    quoted.AppendRow({QStringLiteral("say \"hi\" it's"), QStringLiteral("42")});
    KQColumnArray types;
    // The types 12 and 4 make the first column a character column and the second an integer one.
    // With them, 42 is written bare; without them it is qualified like a text.
    KQOrigColumn text;
    text.sqlType = 12;
    KQOrigColumn number;
    number.sqlType = 4;
    types.AddOrigColumn(text);
    types.AddOrigColumn(number);
    // A single column whose first row is empty. That row is expected to leave no line at all, so
    // the file holds "x" alone.
    KQItemListModel one;
    one.InsertColumn(0, QStringLiteral("only"));
    one.AppendRow({QString()});
    one.AppendRow({QStringLiteral("x")});

    const struct
    {
        const KQItemListModel* list;
        // The low hex digit picks the caption line and the qualifier: 1 adds captions, 2 qualifies
        // with a double quote, 4 with a single quote, 8 with none. The high digit picks the
        // delimiter: 1 and 3 a tab, 2 a semicolon, 4 a comma, 6 a blank, 0 nothing. So 67 is 0x43:
        // captions, double quotes, commas.
        int flags;
        // Kind 13 overrides the flags: with 67 it still writes no captions, no qualifiers and no
        // delimiter, so "say "hi" it's" and 42 run together.
        int listKind;
        const KQColumnArray* columns;
        // In a plain list the words stand for the values: "[Null]" is written as an empty
        // qualified text, "[Binary]" and an empty text as nothing between the delimiters.
        const char* expected;
    } cases[] = {
        {&four, 67, 12, nullptr, "\"a\",\"b\",\"c\",\"d\"\r\n\"abc\",,\"\",\r\n"},
        {&four, 66, 12, nullptr, "\"abc\",,\"\",\r\n"},
        {&quoted, 66, 12, nullptr, "\"say \"\"hi\"\" it's\",\"42\"\r\n"},
        {&quoted, 67, 12, &types, "\"t\"\"x\",\"n\"\r\n\"say \"\"hi\"\" it's\",42\r\n"},
        {&quoted, 0x44, 12, &types, "'say \"hi\" it''s',42\r\n"},
        {&quoted, 0x48, 12, &types, "say \"hi\" it's,42\r\n"},
        {&quoted, 0x18, 12, &types, "say \"hi\" it's\t42\r\n"},
        {&quoted, 0x28, 12, &types, "say \"hi\" it's;42\r\n"},
        {&quoted, 0x68, 12, &types, "say \"hi\" it's 42\r\n"},
        {&quoted, 0x38, 12, &types, "say \"hi\" it's\t42\r\n"},
        {&quoted, 0x08, 12, &types, "say \"hi\" it's42\r\n"},
        {&quoted, 67, 13, &types, "say \"hi\" it's42\r\n"},
        {&one, 66, 12, nullptr, "\"x\"\r\n"},
    };
    for (const auto& c : cases) {
        KQListExportInfo info;
        info.itemList = c.list;
        info.flags = c.flags;
        info.listKind = c.listKind;
        info.columns = c.columns;
        EXPECT_EQ(ExportText(info, path), QByteArray(c.expected))
            << "flags " << c.flags << " kind " << c.listKind;
    }
}

TEST(ListExport, TextCellKindsOfTheRowStore)
{
    QTemporaryDir dir;
    KQGridData grid = Grid({QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("b")});
    KQColumnArray types;
    // Type 12 is a character type, 4 an integer and -3 a binary type. The type decides how a NULL
    // is written in the column.
    for (int t : {12, 4, -3}) {
        KQOrigColumn c;
        c.sqlType = static_cast<std::int16_t>(t);
        types.AddOrigColumn(c);
    }
    // A NULL in each column; then the stored texts "[Null]" and "[Binary]" and a value not read.
    ASSERT_GE(
        KQAppendListRow(&grid,
                        std::vector<KQValue>{KQValue::Null(), KQValue::Null(), KQValue::Null()}, 0),
        0);
    AddGridRow(grid, {QStringLiteral("[Null]"), QStringLiteral("[Binary]"), QStringLiteral("x")},
               0);
    // Gives the cell the kind NotRead while its text is the same "[Binary]" as in the cell beside
    // it. The export has to go by the kind: this cell comes out empty, the other keeps its text.
    grid.store.GetRow(1)->SetCell(QStringLiteral("[Binary]"), 2, KQRowCellKind::NotRead);
    ASSERT_GE(KQAppendListRow(&grid,
                              std::vector<KQValue>{KQValue::Text(QStringLiteral("a")),
                                                   KQValue::Text(QStringLiteral("1")),
                                                   KQValue::Binary(QByteArray("\x01\xff", 2))},
                              0),
              0);
    KQListExportInfo info;
    info.list = &grid;
    info.columns = &types;
    // 66 means double quotes and commas without captions. The NULL row becomes "" for the
    // character column and nothing for the other two, and the two bytes of the binary value become
    // the hex digits 01FF.
    info.flags = 66;
    EXPECT_EQ(ExportText(info, dir.filePath(QStringLiteral("k.txt"))),
              QByteArray("\"\",,\r\n\"[Null]\",[Binary],\r\n\"a\",1,01FF\r\n"));
}

// A value of a column that is not of a character type keeps its form, unless it holds the
// delimiter, the qualifier or a line break: with a qualifier chosen it is then qualified (else a
// timestamp with the Space delimiter, or a decimal comma, would become two fields).
TEST(ListExport, TextValuesHoldingTheDelimiterStayOneField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.txt"));
    KQColumnArray types;
    for (int t : {93, 3, 4}) { // TIMESTAMP, DECIMAL, INTEGER
        KQOrigColumn c;
        c.sqlType = static_cast<std::int16_t>(t);
        types.AddOrigColumn(c);
    }
    const struct
    {
        const char* stamp;
        const char* number;
        const char* whole;
        // The same digits as in the TextRows cases. A timestamp holds a blank, so it is qualified
        // with 0x62, where the blank is the delimiter, and stays bare with 0x42, where it is the
        // comma.
        int flags;
        // A quote forces qualifying only when it is the chosen qualifier: x'y stays bare with
        // double quotes and becomes 'x''y' with single ones. A line break forces it as well,
        // whether it is CR LF or a lone LF.
        const char* expected;
    } cases[] = {
        {"2024-01-31 10:11:12", "1.5", "7", 0x62, "\"2024-01-31 10:11:12\" 1.5 7\r\n"},
        {"2024-01-31 10:11:12", "1.5", "7", 0x42, "2024-01-31 10:11:12,1.5,7\r\n"},
        {"2024-01-31 10:11:12", "1,5", "7", 0x44, "2024-01-31 10:11:12,'1,5',7\r\n"},
        {"2024-01-31 10:11:12", "1;5", "7", 0x22, "2024-01-31 10:11:12;\"1;5\";7\r\n"},
        {"a\tb", "1", "7", 0x12, "\"a\tb\"\t1\t7\r\n"},
        {"x\"y", "1", "7", 0x42, "\"x\"\"y\",1,7\r\n"},
        {"x'y", "1", "7", 0x42, "x'y,1,7\r\n"},
        {"x'y", "1", "7", 0x44, "'x''y',1,7\r\n"},
        {"two\r\nlines", "1", "7", 0x42, "\"two\r\nlines\",1,7\r\n"},
        {"one\nline", "1", "7", 0x42, "\"one\nline\",1,7\r\n"},
        // "{none}": the user's choice, nothing is qualified.
        {"2024-01-31 10:11:12", "1,5", "7", 0x68, "2024-01-31 10:11:12 1,5 7\r\n"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so a file holds the one row under test.
        KQGridData grid = Grid({QStringLiteral("s"), QStringLiteral("n"), QStringLiteral("i")});
        AddGridRow(grid, {QString::fromUtf8(c.stamp), QString::fromUtf8(c.number), QString::fromUtf8(c.whole)}, 0);
        KQListExportInfo info;
        info.list = &grid;
        info.columns = &types;
        info.flags = c.flags;
        EXPECT_EQ(ExportText(info, path), QByteArray(c.expected)) << c.stamp << " " << c.flags;
    }
}

TEST(ListExport, HtmlHeadCaptionsAndShortRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("e.htm"));
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("COLUMN_NAME"));
    list.InsertColumn(1, QStringLiteral("TYPE"));
    KQListExportInfo info;
    info.fileName = path;
    info.format = 1;
    info.itemList = &list;
    // List kind 8 puts "Table/View Structure" behind the title, in the TITLE element and in the
    // heading.
    info.listKind = 8;
    info.title = QStringLiteral("products");
    QString error;
    ASSERT_EQ(KQSaveListToFile(&info, &error), 1);
    // Everything up to and including the caption row. It is compared alone for a list without rows
    // and then used again as the start of the file with rows.
    const QByteArray head =
        "<HTML> \r\n <HEAD>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "<TITLE>products Table/View Structure</TITLE>\r\n"
        "<style>\r\n"
        "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#000000;border-"
        "style:solid;}\r\n"
        "td{font-size:7pt;border-width:1px;border-color:#000000;border-style:solid;}\r\n"
        "table{font-family:Arial;border-width:1px;border-color:#000000;border-style:solid;} "
        ".missed{background-color:#55CDFF;} .different{background-color:#FF7979;}\r\n"
        ".kqv{white-space:pre-wrap;white-space:break-spaces;outline:1px dotted #A0A0A0;}\r\n"
        ".kqm{color:#0000C0;background-color:#E8E8FF;font-style:italic;}\r\n"
        ".kqnull{color:#606060;background-color:#E8E8E8;font-style:italic;"
        "border:1px solid #909090;padding:0px 2px;}\r\n"
        "</style>\r\n</HEAD>\r\n"
        "<BODY><H3><font color=#0000FF><u>products</"
        "u>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Table/View "
        "Structure</font></H3>\r\n<HR>\r\n\r\n"
        "<TABLE BORDER=1 CELLPADDING=3 CELLSPACING=0>\r\n <TR> \r\n\r\n"
        " <TH>COLUMN_NAME</TH> <TH>TYPE</TH></TR>\r\n";
    // A list without rows is still saved with success, and its file ends right after the captions.
    EXPECT_EQ(ReadWhole(path), head);

    list.AppendRow({QStringLiteral("id"), QStringLiteral("int")});
    list.AppendRow({QStringLiteral("note")}); // shorter than the header
    list.AppendRow({QString(), QStringLiteral("a<b")});
    // Saves to the same path again, so the new content must replace the earlier file and not
    // follow it. The cell that the second row lacks is expected as &nbsp;, while an empty cell
    // that is present gives an empty span.
    ASSERT_EQ(KQSaveListToFile(&info, &error), 1);
    // Each value in its span; the cell a short row lacks stays empty.
    EXPECT_EQ(ReadWhole(path),
              head + "<TR><TD><span class=\"kqv\">id</span></TD><TD><span class=\"kqv\">int</span>"
                     "</TD></TR>\r\n"
                     "<TR><TD><span class=\"kqv\">note</span></TD><TD>&nbsp;</TD></TR>\r\n"
                     "<TR><TD><span class=\"kqv\"></span></TD><TD><span class=\"kqv\">a&lt;b</span>"
                     "</TD></TR>\r\n");

    // A procedure's lines: no caption row, no kind word beyond its own.
    KQItemListModel lines;
    lines.InsertColumn(0, QStringLiteral("Line"));
    lines.AppendRow({QStringLiteral("BEGIN")});
    info.itemList = &lines;
    // Kind 13 leaves the caption row empty: it is opened and closed with no TH in it, so the
    // caption "Line" does not appear there.
    info.listKind = 13;
    ASSERT_EQ(KQSaveListToFile(&info, &error), 1);
    const QByteArray saved = ReadWhole(path);
    EXPECT_TRUE(saved.contains("<TITLE>products Store Procedure</TITLE>"));
    EXPECT_TRUE(saved.endsWith(
        " <TR> \r\n\r\n</TR>\r\n<TR><TD><span class=\"kqv\">BEGIN</span></TD></TR>\r\n"));
}

// A text's bytes that are no UTF-8 (and a NUL) reach a text file as they are; an HTML file,
// which declares UTF-8, shows each such byte as the mark \xNN and says so once, counting the
// lines.
TEST(ListExport, BytesNoUtf8AreWrittenAsTheyAreOrSaid)
{
    QTemporaryDir dir;
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("t"));
    // The length is given because the bytes are no ordinary text: FF cannot occur in UTF-8, and C3
    // starts a character that the end cuts off. The literal is split since b is a hex digit.
    list.AppendRow({KQFromUtf8Bytes("a\xFF" "b\xC3", 4)});
    list.AppendRow({QString::fromUtf8("\xC3\xBC")});
    // The explicit length 3 keeps the NUL and the byte after it; a length taken by counting to the
    // NUL would leave just "z".
    list.AppendRow({KQFromUtf8Bytes("z\0\xFE", 3)});
    // The same rows in a data grid's row store, whose text file is written from the cells' bytes.
    KQGridData grid = Grid({QStringLiteral("t")});
    // Takes the cells as the item list holds them, so both sources start from the same strings and
    // must give the same text file.
    for (int r = 0; r < list.GetItemCount(); ++r)
        AddGridRow(grid, {list.GetRow(r)->cells.at(0)}, 0);
    const struct
    {
        const char* name;
        int format;
        // What the export has to tell the user, empty when there is nothing to say. The first and
        // the third row hold such bytes, hence 2 lines; the ü between them is valid UTF-8 and is
        // not counted.
        const char* note;
        bool fromGrid;
    } cases[] = {
        {"text", 0, "", false},
        {"html", 1,
         "2 lines hold bytes that are no UTF-8: an HTML file holds UTF-8 only, so each such byte "
         "is shown as \\xNN.",
         false},
        {"grid text", 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KQListExportInfo info;
        info.fileName = dir.filePath(QString::fromLatin1(c.name));
        info.format = c.format;
        if (c.fromGrid)
            info.list = &grid;
        else
            info.itemList = &list;
        // Without a qualifier, and with a single column that needs no delimiter, the file holds
        // nothing but the values and the line ends.
        info.flags = KQ_EXPORT_NO_QUALIFIER | KQ_EXPORT_TAB;
        QString error;
        ASSERT_EQ(KQSaveListToFile(&info, &error), 1);
        EXPECT_EQ(info.note, QString::fromLatin1(c.note));
        const QByteArray saved = ReadWhole(info.fileName);
        if (c.format == 0) {
            // The length 15 is needed because of the NUL inside. The lines take 4, 2 and 3 bytes,
            // and three CR LF pairs add 6.
            EXPECT_EQ(saved, QByteArray("a\xFF" "b\xC3\r\n\xC3\xBC\r\nz\0\xFE\r\n", 15));
        } else {
            EXPECT_TRUE(saved.contains("<TD><span class=\"kqv\">a<span class=\"kqm\">\\xFF</span>b"
                                       "<span class=\"kqm\">\\xC3</span></span></TD>"))
                << saved.toStdString();
            EXPECT_TRUE(saved.contains("<TD><span class=\"kqv\">\xC3\xBC</span></TD>"));
            EXPECT_TRUE(saved.contains("<TD><span class=\"kqv\">z<span class=\"kqm\">\\u0000</span>"
                                       "<span class=\"kqm\">\\xFE</span></span></TD>"));
        }
    }
}

TEST(ListExport, ResultsStopsAndFailures)
{
    QTemporaryDir dir;
    KQGridData grid = Grid({QStringLiteral("v")});
    for (int i = 0; i < 50; ++i)
        AddGridRow(grid, {QString::number(i)}, 0);

    // No job, no file name, no list or another format: 0 and no error text.
    QString error;
    // These three calls share one error variable, and a single check after them proves that none
    // of them wrote a text. They are wrong requests and not failed saves, so 0 alone is the
    // answer.
    EXPECT_EQ(KQSaveListToFile(nullptr, &error), 0);
    KQListExportInfo none;
    none.list = &grid;
    EXPECT_EQ(KQSaveListToFile(&none, &error), 0);
    KQListExportInfo other;
    other.list = &grid;
    other.fileName = dir.filePath(QStringLiteral("o.txt"));
    other.format = 2;
    EXPECT_EQ(KQSaveListToFile(&other, &error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(other.fileName));

    // A stop after 12 rows keeps 12 rows, in both formats.
    for (int format : {0, 1}) {
        std::atomic<int> stop{0};
        int steps = 0;
        KQListExportInfo info;
        info.fileName = dir.filePath(QStringLiteral("stop%1").arg(format));
        info.format = format;
        info.list = &grid;
        info.flags = 66;
        info.progress.stop = &stop;
        // Raises the stop inside the callback of the twelfth row, which must still be in the file.
        info.progress.step = [&] {
            if (++steps == 12)
                stop = 1;
        };
        EXPECT_EQ(KQSaveListToFile(&info, &error), 1);
        // A text row ends with its closing quote and CR LF, so 12 rows give 12. In HTML the count
        // is of joints between rows: one after the caption row and 11 among the 12 data rows,
        // again 12.
        EXPECT_EQ(ReadWhole(info.fileName).count(format ? "</TR>\r\n<TR>" : "\"\r\n"), 12);
    }

    // A missing folder and a pipe: 0 and the error text.
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {dir.filePath(QStringLiteral("no/e.txt")), fifo}) {
        for (int format : {0, 1}) {
            KQListExportInfo info;
            info.fileName = path;
            info.format = format;
            info.list = &grid;
            // Cleared so that a text left by the previous save cannot satisfy the check below.
            error.clear();
            EXPECT_EQ(KQSaveListToFile(&info, &error), 0);
            EXPECT_EQ(error, QStringLiteral("Error of saving into file %1").arg(path));
        }
    }
    struct stat st
    {
    };
    // The pipe must still be a pipe after the failed saves in both formats.
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A full disk: 0 with the text, the older file whole.
    const QString path = dir.filePath(QStringLiteral("full.txt"));
    WriteWhole(path, "older export");
    const int answer = RunWithFileSizeLimit(64 * 1024, [&]() -> int {
        std::signal(SIGXFSZ, SIG_IGN);
        KQGridData big = Grid({QStringLiteral("v")});
        const QStringList rowbig{QString(100, QLatin1Char('v'))};
        // 2000 rows of 100 characters are 200000, about three times the limit of 65536 bytes.
        for (int i = 0; i < 2000; ++i)
            big.store.AddRow(&rowbig, i, 0, 0);
        // Collects the faults as bits, so one number tells which format went wrong and how: 1 and
        // 2 for a text or HTML save that did not fail, 4 and 8 for a wrong error text. For
        // example, 9 is a text save that did not fail and a wrong HTML message.
        int result = 0;
        for (int format : {0, 1}) {
            KQListExportInfo info;
            info.fileName = path;
            info.format = format;
            info.list = &big;
            QString text;
            if (KQSaveListToFile(&info, &text) != 0)
                result |= 1 << format;
            if (text != QStringLiteral("Error of saving into file %1").arg(path))
                result |= 4 << format;
        }
        return result;
    });
    EXPECT_EQ(answer, 0);
    // Both formats aimed at this one path, so the older content has to survive two failed saves.
    EXPECT_EQ(ReadWhole(path), QByteArray("older export"));
}
