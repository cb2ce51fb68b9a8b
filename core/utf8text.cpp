#include "core/utf8text.h"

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
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                ++i;
            } else {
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
    out.resize(at + 3 * static_cast<std::size_t>(text.size()));
    char* end = KQWriteUtf8(out.data() + at, text);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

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
