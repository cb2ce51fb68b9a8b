#pragma once
// Number texts: what counts as a number in a value text, and the exact comparison of two of
// them (as decimals, never through a floating-point value).

#include "kqdbaccess_export.h"

#include <QString>

#include <cstdint>
#include <string>

// The white space the value comparison trims: LF, CR, 0x14 and TAB.
KQDBACCESS_EXPORT QString KQTrimValueSpaceW(const QString& text, bool left, bool right);

// Blank, TAB, CR, LF, VT, FF and 0x14: what the data options' "white space" means.
KQDBACCESS_EXPORT QString KQTrimWhiteSpace(const QString& text, bool left, bool right);

// 1 when the text, trimmed of LF, CR, 0x14 and TAB, is a plain decimal number (sign, digits,
// fraction, exponent) of 1 to 20 characters within -2^63 .. 2^63; else 0. "0x1A", "inf" and
// "nan" are not numbers.
KQDBACCESS_EXPORT int KQIsNumberTextW(const QString& text);
// The narrow twin: trimmed of blank, TAB, CR, LF, VT and FF.
KQDBACCESS_EXPORT int KQIsNumberTextA(const QString& text);
// 1 when the value lies from -2^63 to 2^63, both included.
KQDBACCESS_EXPORT int KQFitsInt64(double value);

// Exact comparison of two plain decimal number texts (as KQIsNumberTextW accepts them, the same
// LF, CR, 0x14 and TAB around them ignored): -1, 0 or 1; texts that are not both plain decimals
// compare as texts. "12.500000" equals "12.5"; 9007199254740993 is greater than
// 9007199254740992.
KQDBACCESS_EXPORT int KQCompareNumberTexts(const QString& left, const QString& right);

// A plain decimal number taken apart once, for callers that compare the same value many times
// (the keys of a merge): value = sign * 0.digits * 10^exponent, digits without leading or
// trailing zeros ("" for zero).
struct KQDBACCESS_EXPORT KQDecimal
{
    bool negative = false;
    std::string digits;
    long exponent = 0;
};
// Parses a plain decimal number text (LF, CR, 0x14 and TAB around it ignored, as KQIsNumberTextW
// does); false for anything else.
KQDBACCESS_EXPORT bool KQParseDecimal(const QString& text, KQDecimal* out);
// -1, 0 or 1 by value.
KQDBACCESS_EXPORT int KQCompareDecimals(const KQDecimal& left, const KQDecimal& right);
