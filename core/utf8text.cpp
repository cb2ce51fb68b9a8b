/*
 * Converts between UTF-16 and UTF-8 without losing bytes that are not valid UTF-8. KQFromUtf8Bytes
 * stores each such byte as one escape unit, KQ_BYTE_ESCAPE_BASE plus the byte, and KQWriteUtf8
 * turns the unit back into that byte. KQAppendUtf8 and KQToUtf8Bytes size a buffer for the worst
 * case, let KQWriteUtf8 fill it and cut it to the returned end.
 */
#include "core/utf8text.h"

// The caller provides room for three bytes per UTF-16 unit; no terminating zero is written. The
// result points just past the last byte.
char* KQWriteUtf8(char* d, QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *d++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // The pair test comes before the escape test, so the low half of a real pair is not
            // taken for an escape. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else if (KQIsByteEscape(static_cast<char16_t>(c))) {
                *d++ = static_cast<char>(c - KQ_BYTE_ESCAPE_BASE);
                continue;
            } else {
                // A lone surrogate that is no escape has no UTF-8 form and is written as the
                // replacement character, three bytes.
                c = 0xFFFD;
            }
        }
        if (c < 0x800) {
            *d++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *d++ = static_cast<char>(0xE0 | (c >> 12));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *d++ = static_cast<char>(0xF0 | (c >> 18));
            *d++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *d++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return d;
}

void KQAppendUtf8(std::string& out, QStringView text)
{
    const std::size_t at = out.size();
    // Three bytes per unit are enough: a unit below 0x10000 takes at most three, and a surrogate
    // pair takes four for its two units.
    out.resize(at + 3 * static_cast<std::size_t>(text.size()));
    char* end = KQWriteUtf8(out.data() + at, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Must choose the same cases in the same order as KQWriteUtf8, or the size will differ from what
// is written.
std::size_t KQUtf8Size(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    std::size_t size = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 &&
                 s[i + 1] <= 0xDFFF)
            size += 4, ++i;
        else if (KQIsByteEscape(c))
            size += 1;
        else
            size += 3;
    }
    return size;
}

QString KQLeftCharacters(const QString& text, qsizetype maxCharacters)
{
    if (maxCharacters <= 0)
        return QString();
    qsizetype units = 0;
    qsizetype characters = 0;
    while (units < text.size() && characters < maxCharacters) {
        // A pair counts as one character and is never split: a limit of 2 on 'a', U+1F600, 'b'
        // keeps three units. A lone surrogate counts as one character too.
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
        ++characters;
    }
    return units == text.size() ? text : text.left(units);
}

QString KQLeftCharactersUtf8(const char* utf8, qsizetype maxCharacters)
{
    return utf8 ? KQLeftCharacters(QString::fromUtf8(utf8), maxCharacters) : QString();
}

namespace {

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when it is none: no overlong
// forms, no surrogates, nothing above U+10FFFF.
int ValidSequence(const unsigned char* p, qsizetype n, char32_t* out)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t c = 0, min = 0;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // Lead bytes C0 and C1 are left out because they could only begin overlong forms.
        length = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // The minimum catches overlong forms the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800. ED A0 80 gives the surrogate D800, and F4 90 80 80 gives 0x110000; both are refused.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *out = c;
    return length;
}

} // namespace

QString KQFromUtf8Bytes(const char* data, qsizetype bytes)
{
    // Null data gives a null string, while zero bytes at a valid pointer give an empty string that
    // is not null.
    if (!data || bytes <= 0)
        return data ? QString(QLatin1String("")) : QString();
    if (QByteArrayView(data, bytes).isValidUtf8())
        return QString::fromUtf8(data, bytes);
    QString out;
    out.reserve(bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < bytes;) {
        char32_t c = 0;
        const int length = ValidSequence(p + i, bytes - i, &c);
        // Only one byte is consumed, so decoding resumes at the very next one: E2 82 41 becomes
        // two escapes and then 'A'.
        if (length == 0) {
            out += QChar(static_cast<char16_t>(KQ_BYTE_ESCAPE_BASE + p[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

// Looks for escapes by the rule KQWriteUtf8 applies, stopping at the first one found.
bool KQHasByteEscapes(QStringView text)
{
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!KQIsByteEscape(s[i]))
            continue;
        // A low surrogate after a high one is half of a pair, not an escape.
        if (i == 0 || !(s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF))
            return true;
    }
    return false;
}

QByteArray KQToUtf8Bytes(QStringView text)
{
    QByteArray out;
    out.resize(3 * text.size());
    char* end = KQWriteUtf8(out.data(), text);
    out.resize(end - out.data());
    return out;
}
