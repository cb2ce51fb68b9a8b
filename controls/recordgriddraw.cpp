/*
 * Supplies the colours, shortened texts and strike line the record grid's cells are drawn with.
 * Apart from the shared view options, which are kept here behind a mutex and handed out as copies,
 * the functions work on their arguments alone. markColours gives a row its text and background;
 * for record rows compareRecordCells supplies the text colour, weighing first the kinds of the two
 * cells and then their trimmed texts.
 */
#include "controls/recordgriddraw.h"

#include "controls/recordgridmodel.h"

#include <QFontMetrics>
#include <QMutex>
#include <QPainter>
#include <QPen>
#include <QRect>

namespace {

// Guards g_options; both accessors below take it.
QMutex g_optionsLock;
KQGridViewOptions g_options;

// Kinds without a case here, 3 and 5 for instance, compare without regard to case.
bool CaseSensitiveForKind(int kind, const KQGridViewOptions& o)
{
    switch (kind) {
    case 0:
        return o.caseStructure;
    case 1:
        return o.casePrimaryKey;
    case 2:
        return o.caseIndex;
    case 4:
    case 6:
        return o.caseData;
    default:
        return false;
    }
}

// The two ends cannot cross: for a text of spaces alone the first loop stops at the end and the
// result is empty. With leading set alone, "  ab " becomes "ab ".
QString Trimmed(const QString& s, bool leading, bool trailing)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    if (leading)
        while (start < end && s.at(start).isSpace())
            ++start;
    if (trailing)
        while (end > start && s.at(end - 1).isSpace())
            --end;
    return s.mid(start, end - start);
}

} // namespace

// Takes over the comparison flags alone; the row colours keep their values.
void KQGridViewOptions::TakeComparisonFlags(const KQComparisonOptions& o)
{
    caseStructure = o.nStructCaseSensitive != 0;
    casePrimaryKey = o.nPkCaseSensitive != 0;
    caseIndex = o.IndexFlags.nCaseSensitive != 0;
    caseData = o.nDataCaseSensitive != 0;
    ignoreLeadingSpace = o.nDataIgnoreLeadingBlanks != 0;
    ignoreTrailingSpace = o.nDataIgnoreTrailingBlanks != 0;
    nullIsEmpty = o.nDataNullIsEmpty != 0;
}

KQGridViewOptions KQGetGridViewOptions()
{
    // The main window sets the options on its own thread before any grid draws; the lock keeps a
    // later change from tearing a read.
    QMutexLocker lock(&g_optionsLock);
    // The copy is made before the lock is released, so the caller can use it without locking.
    return g_options;
}

// Replaces the whole set: to change one field, start from KQGetGridViewOptions, or the others are
// overwritten too.
void KQSetGridViewOptions(const KQGridViewOptions& options)
{
    QMutexLocker lock(&g_optionsLock);
    g_options = options;
}

KQMarkColours markColours(KQRowMark mark, bool selected, bool evenRow, bool singleColour,
                          bool disabled, const KQGridViewOptions& options, const QPalette& palette)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Rows count from 0 in the delegate, so the first row is an even one.
    const QColor alternating =
        singleColour || evenRow ? options.evenRowColour : options.oddRowColour;
    switch (mark) {
    // The list's own background ignores the selection.
    case KQ_MARK_LIST_BACKGROUND:
        return {disabled ? QColor(160, 160, 160) : black, palette.color(QPalette::Base)};
    case KQ_MARK_EDITING:
        return selected ? KQMarkColours{KQ_COLOUR_NUMBERED, QColor(160, 160, 160)}
                        : KQMarkColours{KQ_COLOUR_RED, alternating};
    case KQ_MARK_DIFFERENT:
        return selected ? KQMarkColours{white, KQ_COLOUR_RED}
                        : KQMarkColours{KQ_COLOUR_RED, alternating};
    case KQ_MARK_THIS_SIDE_ONLY:
    case KQ_MARK_PLACEHOLDER:
        return selected ? KQMarkColours{white, KQ_COLOUR_BLUE}
                        : KQMarkColours{KQ_COLOUR_BLUE, alternating};
    case KQ_MARK_SHADE_A:
    case KQ_MARK_SHADE_C:
        return selected ? KQMarkColours{white, KQ_COLOUR_SELECTED_GREY}
                        : KQMarkColours{black, palette.color(QPalette::ToolTipBase)};
    case KQ_MARK_SHADE_B:
    case KQ_MARK_PROPERTY_WHITE:
        return selected ? KQMarkColours{white, KQ_COLOUR_SELECTED_GREY}
                        : KQMarkColours{black, white};
    case KQ_MARK_RECORD_ROW:
        return {black, options.evenRowColour};
    case KQ_MARK_GREY:
        return selected ? KQMarkColours{white, KQ_COLOUR_SELECTED_GREY}
                        : KQMarkColours{QColor(87, 87, 87), QColor(192, 192, 192)};
    case KQ_MARK_SYNCHRONIZED:
        return selected ? KQMarkColours{white, KQ_COLOUR_MAGENTA}
                        : KQMarkColours{KQ_COLOUR_MAGENTA, alternating};
    default:
        break;
    }
    // Reached after the named marks have been matched. Mark 5, for example, gives black on
    // KQ_COLOUR_NUMBERED, selected or not.
    if (mark >= 1 && mark <= 999)
        return {black, KQ_COLOUR_NUMBERED};
    return selected ? KQMarkColours{white, KQ_COLOUR_SELECTED_GREY}
                    : KQMarkColours{black, alternating};
}

QColor compareRecordCells(const QString* cell, const QString* other, int kind,
                          const KQGridViewOptions& options)
{
    if (!cell || !other)
        return KQ_COLOUR_BLUE;
    const QString a = Trimmed(*cell, options.ignoreLeadingSpace, options.ignoreTrailingSpace);
    const QString b = Trimmed(*other, options.ignoreLeadingSpace, options.ignoreTrailingSpace);
    const Qt::CaseSensitivity cs =
        CaseSensitiveForKind(kind, options) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Two empty texts are equal and give black, so below at most one of them is empty. With
    // ignoreLeadingSpace, "  12" equals "12"; without it they differ and give red.
    if (a.compare(b, cs) == 0)
        return QColor(0, 0, 0);
    return a.isEmpty() || b.isEmpty() ? KQ_COLOUR_BLUE : KQ_COLOUR_RED;
}

QColor compareRecordCells(const QString* cell, KQRowCellKind cellKind, const QString* other,
                          KQRowCellKind otherKind, int kind, const KQGridViewOptions& options)
{
    // A missing cell is settled here too, so both pointers can be dereferenced below.
    if (!cell || !other || cellKind == otherKind)
        return compareRecordCells(cell, other, kind, options);
    // Cells of different kinds differ, whatever their texts: a NULL is not the text "[Null]",
    // bytes are not a text of the same hexadecimal digits.
    const bool cellNull = cellKind == KQRowCellKind::Null;
    const bool otherNull = otherKind == KQRowCellKind::Null;
    // The kinds differ at this point, so at most one cell is a NULL and the other one is the text
    // to test. A text of spaces counts as empty when one of the ignore flags trims it; bytes and
    // values not read do not match a NULL.
    if (options.nullIsEmpty && (cellNull || otherNull)) {
        const QString& text = cellNull ? *other : *cell;
        const KQRowCellKind textKind = cellNull ? otherKind : cellKind;
        if (textKind == KQRowCellKind::Text &&
            Trimmed(text, options.ignoreLeadingSpace, options.ignoreTrailingSpace).isEmpty())
            return QColor(0, 0, 0);
    }
    return cell->isEmpty() || other->isEmpty() ? KQ_COLOUR_BLUE : KQ_COLOUR_RED;
}

bool KQIsPlaceholderKind(KQRowCellKind kind)
{
    return kind == KQRowCellKind::Null || kind == KQRowCellKind::Bytes ||
           kind == KQRowCellKind::NotRead;
}

QString recordCellText(const QString& text)
{
    return text.size() > KQ_TOO_LONG_LIMIT ? KQGridTooLongText() : text;
}

QString KQFitTextToWidth(const QFontMetrics& metrics, const QString& text, int width)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int dotsWidth = metrics.horizontalAdvance(dots);
    // The longest prefix (at least one character) that fits together with the dots.
    qsizetype lo = 1;
    // The whole text did not fit, so at least one character goes. A text of one character skips
    // the loop and comes back with the dots, even if that is too wide.
    qsizetype hi = text.size() - 1;
    while (lo < hi) {
        // Rounds up, because lo = mid would otherwise stand still at lo 3, hi 4. With 10
        // characters of 10 pixels, dots of 15 and a width of 60, mid runs 5 (65, too wide), 3
        // (45), 4 (55), and four characters stay.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) + dotsWidth <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 1 && text.at(lo - 1).isHighSurrogate())
        --lo;
    return text.left(lo) + dots;
}

// Does nothing when an argument is null; the painter's own pen is put back afterwards.
void KQDrawStrikeLine(QPainter* painter, const QPen* pen, const QRect* rect)
{
    if (!painter || !pen || !rect)
        return;
    // QRect::bottom() is the last row inside, so 1 is added to get the height: top 10 and height
    // 20 give y 20.
    const int y = rect->top() + (rect->bottom() + 1 - rect->top()) / 2;
    painter->save();
    painter->setPen(*pen);
    painter->drawLine(rect->left(), y, rect->right(), y);
    painter->restore();
}
