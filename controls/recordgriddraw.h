#pragma once
// The look of the record grid as pure functions: the colours of a row by its mark, the colour
// of a record-row cell compared with its counterpart, shortening a text to a width.

#include "controls/gridoptions.h"
#include "core/lists/rowmark.h"
#include "kqcontrols_export.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QFontMetrics;
class QPainter;
class QPen;
class QRect;

struct KQMarkColours
{
    QColor text;
    QColor background;
};

// Text and background of a row. "Alternating" backgrounds are the even-row colour for even rows
// (and for every row with singleColour), the odd-row colour otherwise; a disabled grid draws
// 999992 rows in grey. The palette gives the list's own and the tooltip background.
KQCONTROLS_EXPORT KQMarkColours markColours(KQRowMark mark, bool selected, bool evenRow,
                                            bool singleColour, bool disabled,
                                            const KQGridViewOptions& options = KQGetGridViewOptions(),
                                            const QPalette& palette = QPalette());

// The colour of a record-row cell (mark 777000) against the other record's cell of the same
// column; null pointers are missing cells. Case sensitivity comes from the list's kind.
KQCONTROLS_EXPORT QColor compareRecordCells(const QString* cell, const QString* other, int kind,
                                            const KQGridViewOptions& options = KQGetGridViewOptions());
// The same with the cells' kinds: cells of different kinds differ (red when both shown texts
// are non-empty, blue when one is empty), except a NULL against an empty text while
// nullIsEmpty is set; cells of one kind compare by their texts as above.
KQCONTROLS_EXPORT QColor compareRecordCells(const QString* cell, KQRowCellKind cellKind,
                                            const QString* other, KQRowCellKind otherKind, int kind,
                                            const KQGridViewOptions& options = KQGetGridViewOptions());
// True for the kinds whose cells are drawn in italics (a NULL, bytes, a value not read), so that
// their stand-in texts can be told from texts that read the same.
KQCONTROLS_EXPORT bool KQIsPlaceholderKind(KQRowCellKind kind);
// What a record-row cell shows: the text, or "[Too long data]" beyond 512 characters.
KQCONTROLS_EXPORT QString recordCellText(const QString& text);

// The text itself when it fits the width, else as many leading characters as fit followed by
// "..." (at least one character).
KQCONTROLS_EXPORT QString KQFitTextToWidth(const QFontMetrics& metrics, const QString& text,
                                           int width);
// A line from the left to the right edge at half the height.
KQCONTROLS_EXPORT void KQDrawStrikeLine(QPainter* painter, const QPen* pen, const QRect* rect);

inline const QColor KQ_COLOUR_RED(255, 50, 50);
inline const QColor KQ_COLOUR_BLUE(30, 40, 255);
inline const QColor KQ_COLOUR_MAGENTA(255, 0, 255);
inline const QColor KQ_COLOUR_SELECTED_GREY(50, 50, 50);
inline const QColor KQ_COLOUR_NUMBERED(181, 255, 181);
