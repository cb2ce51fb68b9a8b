/*
 * Keeps the editor's two formats in the program's settings and turns them into Qt fonts and
 * character formats. Colour and face have an entry for each format, but size and effects of both
 * share one 32-bit number: the text format in the low 16 bits, the field format in the high 16.
 * Reading splits that number, and writing one format must therefore keep the other's half.
 */
#include "controls/sqleditformats.h"

#include "controls/colorref.h"
#include "core/settings/settings.h"

#include <algorithm>

namespace {

const QString& Section()
{
    static const QString s = QStringLiteral("Fonts");
    return s;
}

const QString& ParametersName()
{
    static const QString s = QStringLiteral("Fonts Parameters");
    return s;
}

QString ColourName(int which)
{
    return which == KQ_SQL_FIELD_FORMAT ? QStringLiteral("Field Color")
                                        : QStringLiteral("Text Color");
}

QString FaceName(int which)
{
    return which == KQ_SQL_FIELD_FORMAT ? QStringLiteral("Field Face Name")
                                        : QStringLiteral("Text Face Name");
}

// Each half is 0x1000: a size byte of 0x10, 16 half points or 8 points, and no effects.
constexpr int DEFAULT_PARAMETERS = 0x10001000;
constexpr int DEFAULT_TEXT_COLOUR = 0x80;
constexpr int DEFAULT_FIELD_COLOUR = 0xFF0000;

} // namespace

std::uint16_t packFontHalf(int halfPoints, int effects)
{
    // The size goes into the high byte and the effects into the low four bits: size 21 with
    // effects 3 gives 0x1503. A negative size becomes 0.
    const int size = std::clamp(halfPoints, 0, KQ_FONT_MAX_HALF_POINTS);
    return static_cast<std::uint16_t>((size << 8) | (effects & 0x0F));
}

KQFontHalf unpackFontHalf(std::uint16_t half)
{
    // The reverse: 0x1503 gives size 21 and effects 3. Bits 4 to 7 are ignored.
    return {(half >> 8) & 0xFF, half & 0x0F};
}

QFont KQSqlFormatFont::Font() const
{
    QFont f(face);
    // A stored size of 0 leaves the family's own size.
    if (halfPoints > 0)
        f.setPointSizeF(halfPoints / 2.0);
    f.setBold(effects & KQ_FONT_BOLD);
    f.setItalic(effects & KQ_FONT_ITALIC);
    f.setUnderline(effects & KQ_FONT_UNDERLINE);
    f.setStrikeOut(effects & KQ_FONT_STRIKEOUT);
    return f;
}

QTextCharFormat KQSqlFormatFont::Format() const
{
    QTextCharFormat format;
    format.setFont(Font());
    format.setForeground(colour);
    return format;
}

KQSqlEditFonts KQReadSqlEditFonts()
{
    KQSqlEditFonts fonts;
    const auto parameters = static_cast<std::uint32_t>(
        KQGetSettingInt(Section(), ParametersName(), DEFAULT_PARAMETERS, 1));
    const KQFontHalf text = unpackFontHalf(static_cast<std::uint16_t>(parameters & 0xFFFF));
    const KQFontHalf field = unpackFontHalf(static_cast<std::uint16_t>(parameters >> 16));
    fonts.text.halfPoints = text.halfPoints;
    fonts.text.effects = text.effects;
    fonts.field.halfPoints = field.halfPoints;
    fonts.field.effects = field.effects;
    fonts.text.colour = KQColorFromRef(static_cast<std::uint32_t>(
        KQGetSettingInt(Section(), ColourName(KQ_SQL_TEXT_FORMAT), DEFAULT_TEXT_COLOUR, 1)));
    fonts.field.colour = KQColorFromRef(static_cast<std::uint32_t>(
        KQGetSettingInt(Section(), ColourName(KQ_SQL_FIELD_FORMAT), DEFAULT_FIELD_COLOUR, 1)));
    const QString defaultFace = QStringLiteral("MS Sans Serif");
    fonts.text.face = KQGetSettingString(Section(), FaceName(KQ_SQL_TEXT_FORMAT), defaultFace, 1);
    fonts.field.face = KQGetSettingString(Section(), FaceName(KQ_SQL_FIELD_FORMAT), defaultFace, 1);
    return fonts;
}

bool KQWriteSqlEditFont(int which, const KQSqlFormatFont& font)
{
    // Reads the stored number first, as only one half of it is replaced: with 0x10001000 stored, a
    // field size of 24 half points without effects makes it 0x18001000.
    auto parameters =
        static_cast<std::uint32_t>(KQGetSettingInt(Section(), ParametersName(), 0, 0));
    const std::uint32_t half = packFontHalf(font.halfPoints, font.effects);
    if (which == KQ_SQL_FIELD_FORMAT)
        parameters = (parameters & 0x0000FFFFu) | (half << 16);
    else
        parameters = (parameters & 0xFFFF0000u) | half;
    bool ok =
        KQSetSettingInt(Section(), ColourName(which), static_cast<int>(KQColorToRef(font.colour)));
    // The call stands before "&& ok", so every entry is written even when an earlier one failed;
    // the result is true only if all three succeeded.
    ok = KQSetSettingString(Section(), FaceName(which), font.face) && ok;
    ok = KQSetSettingInt(Section(), ParametersName(), static_cast<int>(parameters)) && ok;
    return ok;
}
