// Plain-text difference reports (one object's properties, one record) and the column widths
// they are laid out by. Every text is written as KQVisibleText shows it (no line break, tab or
// control character of a value breaks a row or acts on a terminal), and widths and padding count
// display cells, so that a column of CJK texts or emoji lines up as well as one of ASCII texts.

#include "compare/reports/htmlreport.h"

#include "compare/jobs/listrows.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/lists/itemlistmodel.h"
#include "core/reporttext.h"

#include <QFileDevice>

#include <algorithm>

namespace {

// Measures the form KQVisibleText gives, the same form Pad writes, so a width taken here fits the
// text that is later put in the column.
int Cells(const QString& text)
{
    return KQDisplayCells(KQVisibleText(text));
}

// Fills up with blanks on the right and never cuts: with width 5, "ID" gets three blanks, while a
// text of 8 cells comes back whole and pushes the rest of its line to the right. The width must
// therefore cover the widest text of the column.
QString Pad(const QString& text, int width)
{
    const QString shown = KQVisibleText(text);
    const int missing = width - KQDisplayCells(shown);
    return missing > 0 ? shown + QString(missing, QLatin1Char(' ')) : shown;
}

// A width below zero gives an empty text.
QString Fill(QChar c, int width)
{
    return QString(std::max(width, 0), c);
}

const char kBanner[] = "\t\tBrightwater\r\n\r\n";
const char kClosing[] = "\r\nIn lines marked by a symbol '*' there are differences";
// Both prefixes take five cells, so the first column starts at the same place in marked and
// unmarked lines.
const QLatin1StringView kMarked("  *  ");
const QLatin1StringView kUnmarked("     ");

// Both texts go into one arg call, which replaces the two places in a single pass: a "%2" inside
// the caption stays as it is instead of taking the table's name.
QString DatabaseLine(const QString& caption, const QString& table)
{
    return QStringLiteral("\tDatabase - %1\tTable - %2\r\n")
        .arg(KQVisibleText(caption), KQVisibleText(table));
}

// Leaves names untouched: a writer that returns 0 because of this check keeps the fileError and
// written values of an earlier report.
bool CanWrite(const KQItemListModel* list, const KQDiffReportNames* names)
{
    return list && names && !names->fileName.isEmpty();
}

// Saves the text as UTF-8 to names->fileName: 1, or 0 with names->fileError.
int SaveText(const QString& text, KQDiffReportNames* names)
{
    // Cleared before anything can fail, so that the results of an earlier report do not pass for
    // those of this one.
    names->fileError = 0;
    names->written = 0;
    QString reason;
    if (!KQReportTargetWritable(names->fileName, &reason)) {
        KQTrace("Report not saved: %s\n", reason.toUtf8().constData());
        // This check gives a reason text but no file error code, so OpenError stands for it; the
        // text goes only to the trace.
        names->fileError = static_cast<int>(QFileDevice::OpenError);
        return 0;
    }
    QString why;
    const QFileDevice::FileError error = KQSaveFileBytes(names->fileName, text.toUtf8(), &why);
    if (error != QFileDevice::NoError) {
        KQTrace("Report not saved: %s\n", why.toUtf8().constData());
        names->fileError = static_cast<int>(error);
        return 0;
    }
    names->written = 1;
    return 1;
}

} // namespace

// The caption counts even though the text reports print headings of their own, so a column can be
// wider than anything printed in it. With minimum 10, a caption of 8 cells and a widest cell of 14
// the result is 14.
int KQGetListColumnTextWidth(const KQItemListModel* list, int column, int minimum)
{
    if (!list)
        return -1;
    if (column < 0 || column >= list->GetColumnCount())
        return minimum;
    int width = std::max(minimum, Cells(list->GetColumnCaption(column)));
    const int rows = list->GetItemCount();
    for (int r = 0; r < rows; ++r)
        width = std::max(width, Cells(list->GetItemText(r, column)));
    return width;
}

int KQGetListColumnTextWidth(const KQGridData* list, int column, int minimum)
{
    if (!list)
        return -1;
    if (column < 0 || column >= static_cast<int>(list->columns.size()))
        return minimum;
    int width = std::max(minimum, Cells(KQGetListColumnName(list, column)));
    const int rows = list->store.GetRowCount();
    for (int r = 0; r < rows; ++r)
        width = std::max(width, Cells(KQGetListItemText(list, r, column)));
    return width;
}

// The kind is checked before the list and the names, so kind 4 returns 0 whatever else is passed.
int KQWriteTextPropertiesReport(const KQItemListModel* list, KQDiffReportNames* names, int kind)
{
    const char* title = nullptr;
    switch (kind) {
    case 1:
        title = "Single Fields's Properties's Differences\r\n\r\n";
        break;
    case 2:
        title = "Single Primary Keys's Properties's Differences\r\n\r\n";
        break;
    case 3:
        title = "Single Indexes's Properties's Differences\r\n\r\n";
        break;
    default:
        return 0;
    }
    if (!CanWrite(list, names))
        return 0;
    const QString properties = QStringLiteral("PROPERTIES");
    const QString leftWord = QStringLiteral("'LEFT'");
    const QString rightWord = QStringLiteral("'RIGHT'");
    // The widths are settled before the first line is built, with each heading as the minimum: 10
    // cells for PROPERTIES, 6 for 'LEFT' and 7 for 'RIGHT', their quotes included.
    const int w0 = KQGetListColumnTextWidth(list, 0, Cells(properties));
    const int w1 = KQGetListColumnTextWidth(list, 1, Cells(leftWord));
    const int w2 = KQGetListColumnTextWidth(list, 2, Cells(rightWord));

    QString out;
    out += QLatin1StringView(kBanner);
    out += QLatin1StringView(title);
    out += QLatin1StringView("'LEFT'\r\n");
    out += DatabaseLine(names->leftCaption, names->leftTable);
    out += QLatin1StringView("'RIGHT'\r\n");
    out += DatabaseLine(names->rightCaption, names->rightTable);
    out += QLatin1StringView("\r\n");
    // Appends one row to out. With widths 10, 6 and 7 a row takes 5 + 10 + 2 + 6 + 2 + 7 = 32
    // cells before its line break.
    auto line = [&](QLatin1StringView prefix, const QString& a, const QString& b,
                    const QString& c) {
        out += prefix;
        out += Pad(a, w0);
        out += QLatin1StringView(" |");
        out += Pad(b, w1);
        out += QLatin1StringView(" |");
        out += Pad(c, w2);
        out += QLatin1StringView("\r\n");
    };
    line(kUnmarked, properties, leftWord, rightWord);
    line(kUnmarked, Fill(QLatin1Char('='), w0), Fill(QLatin1Char('='), w1),
         Fill(QLatin1Char('='), w2));
    const int rows = list->GetItemCount();
    // Any mark other than 0 gives the star; the text report does not tell one kind of difference
    // from another.
    for (int r = 0; r < rows; ++r)
        line(list->GetItemData(r) != 0 ? kMarked : kUnmarked, list->GetItemText(r, 0),
             list->GetItemText(r, 1), list->GetItemText(r, 2));
    out += QLatin1StringView(kClosing);
    return SaveText(out, names);
}

int KQWriteTextRecordReport(const KQItemListModel* list, KQDiffReportNames* names)
{
    if (!CanWrite(list, names))
        return 0;
    const QString leftNames = QStringLiteral("Left Fields Names");
    const QString rightNames = QStringLiteral("Right Fields Names");
    const int a = KQGetListColumnTextWidth(list, 0, Cells(leftNames));
    const int b = KQGetListColumnTextWidth(list, 3, Cells(rightNames));
    // Left and right values stand below each other in one DATA column, so it takes the wider of
    // the two: 4 cells on the left and 25 on the right give 25. It is never under 10, the length
    // of RIGHT DATA.
    const int d =
        std::max(KQGetListColumnTextWidth(list, 1, Cells(QStringLiteral("LEFT DATA"))),
                 KQGetListColumnTextWidth(list, 2, Cells(QStringLiteral("RIGHT DATA"))));

    QString out;
    out += QLatin1StringView(kBanner);
    out += QLatin1StringView("Single Record's Data Differences\r\n\r\n");
    out += QLatin1StringView("'Left Fields Names'\r\n");
    out += DatabaseLine(names->leftCaption, names->leftTable);
    out += QLatin1StringView("'Right Fields Names'\r\n");
    out += DatabaseLine(names->rightCaption, names->rightTable);
    out += QLatin1StringView("\r\n");
    // The tail follows the last column, where the second line of a pair carries its mark.
    auto line = [&](QLatin1StringView prefix, const QString& x, const QString& y, const QString& z,
                    QLatin1StringView tail) {
        out += prefix;
        out += Pad(x, a);
        out += QLatin1StringView(" |");
        out += Pad(y, d);
        out += QLatin1StringView(" |");
        out += Pad(z, b);
        out += tail;
        out += QLatin1StringView("\r\n");
    };
    const QLatin1StringView blank(" ");
    line(kUnmarked, leftNames, QStringLiteral("DATA"), rightNames, blank);
    line(kUnmarked, Fill(QLatin1Char('='), a), Fill(QLatin1Char('='), d), Fill(QLatin1Char('='), b),
         blank);
    const int rows = list->GetItemCount();
    for (int r = 0; r < rows; ++r) {
        const bool marked = list->GetItemData(r) != 0;
        // Each list row becomes two lines: the left name and value with the star in front, then
        // the right value and name with the star at the end. The unused name column is padded with
        // blanks, which keeps the bars aligned.
        line(marked ? kMarked : kUnmarked, list->GetItemText(r, 0), list->GetItemText(r, 1),
             QString(), blank);
        line(kUnmarked, QString(), list->GetItemText(r, 2), list->GetItemText(r, 3),
             marked ? QLatin1StringView("  * ") : QLatin1StringView("  "));
    }
    out += QLatin1StringView(kClosing);
    return SaveText(out, names);
}
