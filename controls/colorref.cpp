/*
 * Unpacks and packs COLORREF values, whose byte order is the reverse of QRgb: 0x000080FF is red
 * 255, green 128, blue 0.
 */
#include "controls/colorref.h"

QColor KQColorFromRef(std::uint32_t ref)
{
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

std::uint32_t KQColorToRef(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
           (static_cast<std::uint32_t>(rgb.blue()) << 16);
}
