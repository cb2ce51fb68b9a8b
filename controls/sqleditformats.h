#pragma once
// The two character formats of the SQL text editor, the text format and the field format of
// quoted identifiers, as the program stores them: section "Fonts" of the program-wide settings
// ("Vym.idb"). "Fonts Parameters" packs both sizes and effects, the text font in the low 16
// bits and the field font in the high 16 bits, each half (size in half-points << 8) | effects;
// the colours are stored with red in the low byte.

#include "kqcontrols_export.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <cstdint>

// Effect bits of a stored half.
inline constexpr int KQ_FONT_BOLD = 0x01;
inline constexpr int KQ_FONT_ITALIC = 0x02;
inline constexpr int KQ_FONT_UNDERLINE = 0x04;
inline constexpr int KQ_FONT_STRIKEOUT = 0x08;

// The largest size a half holds: 255 half-points.
inline constexpr int KQ_FONT_MAX_HALF_POINTS = 255;

// Which of the two formats.
inline constexpr int KQ_SQL_TEXT_FORMAT = 0;
inline constexpr int KQ_SQL_FIELD_FORMAT = 1;

struct KQFontHalf
{
    int halfPoints = 0;
    int effects = 0;
};

// (half-points << 8) | (effects & 0x0F); sizes beyond 255 half-points are stored as 255, so the
// other half of the stored value never changes.
KQCONTROLS_EXPORT std::uint16_t packFontHalf(int halfPoints, int effects);
KQCONTROLS_EXPORT KQFontHalf unpackFontHalf(std::uint16_t half);

// One format as the user chooses it.
struct KQCONTROLS_EXPORT KQSqlFormatFont
{
    QString face;
    int halfPoints = 16;
    int effects = 0;
    QColor colour;

    QFont Font() const;
    QTextCharFormat Format() const;
    bool operator==(const KQSqlFormatFont&) const = default;
};

struct KQSqlEditFonts
{
    KQSqlFormatFont text;
    KQSqlFormatFont field;
};

// Reads both formats; every value missing from the settings is written with its default
// (0x10001000, "Text Color" 0x80, "Field Color" 0xFF0000, both faces "MS Sans Serif").
KQCONTROLS_EXPORT KQSqlEditFonts KQReadSqlEditFonts();
// Stores one format: its half of "Fonts Parameters" (the other half as stored), its colour and
// its face. True when every value was written.
KQCONTROLS_EXPORT bool KQWriteSqlEditFont(int which, const KQSqlFormatFont& font);
