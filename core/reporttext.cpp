/*
 * Turns text of any content into forms that XML, HTML and plain-text reports can hold or show, and
 * tells whether a path can take a report. The functions that go character by character make one
 * pass over the UTF-16 units and keep surrogate pairs together. The XML functions read through
 * TakeChar, which also judges each character; KQVisibleText and KQDisplayCells read through
 * CodePointAt, which does not; the HTML functions test the units themselves. The appending forms
 * extend the caller's string, and the returning forms wrap them around an empty one. No state is
 * kept between calls.
 */
#include "core/reporttext.h"

#include "core/utf8text.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character at i (a code point, surrogate pairs joined) and its length in UTF-16 units; a
// character XML cannot hold comes back as U+FFFD with *bad set.
char32_t TakeChar(QStringView text, qsizetype i, qsizetype* length, bool* bad)
{
    const char16_t u = text[i].unicode();
    *length = 1;
    *bad = false;
    // The length stays 1 for a high surrogate without its partner, so the next unit is then judged
    // by itself: U+D83D followed by "a" gives U+FFFD and then "a".
    if (QChar::isHighSurrogate(u)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            *length = 2;
            return QChar::surrogateToUcs4(u, text[i + 1].unicode());
        }
        *bad = true;
        return kReplacement;
    }
    // A low surrogate seen here has no partner, because callers step over a joined pair by its
    // length of 2. DEL and U+0080 to U+009F pass, since XML 1.0 allows them; KQAppendEscapedHtml
    // replaces them.
    if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF ||
        (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
        *bad = true;
        return kReplacement;
    }
    return u;
}

// The East Asian wide and fullwidth characters (Unicode 14; unassigned code points of the
// ideograph blocks and planes are wide by default), as inclusive ranges in order.
struct CharRange
{
    char32_t first;
    char32_t last;
};
// IsWide searches this table by halving, so the ranges must stay in rising order without
// overlapping; one in the wrong place makes lookups miss.
constexpr CharRange kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x2E99}, {0x2E9B, 0x2EF3}, {0x2F00, 0x2FD5}, {0x2FF0, 0x2FFB}, {0x3000, 0x303E},
    {0x3041, 0x3096}, {0x3099, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3190, 0x31E3},
    {0x31F0, 0x321E}, {0x3220, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA48C}, {0xA490, 0xA4C6},
    {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE52},
    {0xFE54, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4},
    {0x16FF0, 0x16FF1}, {0x17000, 0x187F7}, {0x18800, 0x18CD5}, {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFF3},
    {0x1AFF5, 0x1AFFB}, {0x1AFFD, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152}, {0x1B164, 0x1B167},
    {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DD, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FA74}, {0x1FA78, 0x1FA7C}, {0x1FA80, 0x1FA86}, {0x1FA90, 0x1FAAC}, {0x1FAB0, 0x1FABA},
    {0x1FAC0, 0x1FAC5}, {0x1FAD0, 0x1FAD9}, {0x1FAE0, 0x1FAE7}, {0x1FAF0, 0x1FAF6}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

bool IsWide(char32_t c)
{
    // Everything below the first range, Latin, Greek and Cyrillic text included, is answered
    // without a search.
    if (c < kWide[0].first)
        return false;
    const CharRange* end = std::end(kWide);
    // Finds the first range that starts after c; only the range before it can hold c. For U+3042
    // that is 0x3041 to 0x3096, so it is wide; U+3097 lands on the same range but lies past its
    // end, so it is not.
    const CharRange* at = std::upper_bound(std::begin(kWide), end, c,
                                           [](char32_t v, const CharRange& r) { return v < r.first; });
    return at != std::begin(kWide) && c <= (at - 1)->last;
}

// The character at i (surrogate pairs joined) and its length; a surrogate without its partner
// comes back as itself.
char32_t CodePointAt(QStringView text, qsizetype i, qsizetype* length)
{
    const char16_t u = text[i].unicode();
    *length = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    return u;
}

// Expects a code point from CodePointAt: joined pairs are U+10000 or above there, so a value in
// the surrogate range is a surrogate without its partner.
bool IsNoCharacter(char32_t c)
{
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}

} // namespace

QString KQVisibleText(QStringView text)
{
    QString out;
    // The result has exactly as many units as the text, because each replaced character is one
    // unit and so is what replaces it.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t c = CodePointAt(text, i, &length);
        if (c < 0x20)
            out += QChar(static_cast<char16_t>(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(u'\u2421');
        else if (c == 0x2028 || c == 0x2029)
            out += QChar(u'\u2424');
        else if ((c >= 0x80 && c <= 0x9F) || IsNoCharacter(c))
            out += QChar(static_cast<char16_t>(kReplacement));
        else
            out += text.mid(i, length);
        i += length;
    }
    return out;
}

int KQDisplayCells(QStringView text)
{
    int cells = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        const char32_t c = CodePointAt(text, i, &length);
        i += length;
        // Printable ASCII takes one cell and skips the category and table lookups.
        if (c >= 0x20 && c < 0x7F) {
            ++cells;
            continue;
        }
        // This must come before IsWide: the combining mark U+3099 lies inside a wide range of the
        // table, yet it takes no cell of its own.
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            continue;
        default:
            break;
        }
        // These vowel and final consonant jamo are letters by category, so the switch above lets
        // them through and they need a test of their own.
        if (c >= 0x1160 && c <= 0x11FF)
            continue;
        // Control characters end up here and count one cell, the width of the picture
        // KQVisibleText puts in their place. "a", U+0301 and U+4E2D together give 1 + 0 + 2 = 3.
        cells += IsWide(c) ? 2 : 1;
    }
    return cells;
}

// The count is only added to, never reset, so a caller can total several texts but must set it to
// 0 before the first.
void KQAppendEscapedXml(QString& out, QStringView text, int* replaced)
{
    out.reserve(out.size() + text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        bool bad = false;
        const char32_t c = TakeChar(text, i, &length, &bad);
        switch (c) {
        case U'&':
            out += QLatin1String("&amp;");
            break;
        case U'<':
            out += QLatin1String("&lt;");
            break;
        case U'>':
            out += QLatin1String("&gt;");
            break;
        case U'"':
            out += QLatin1String("&quot;");
            break;
        case U'\r':
            out += QLatin1String("&#13;");
            break;
        default:
            // A U+FFFD that was already in the text also comes here, with bad unset, and is copied
            // without being counted.
            if (bad) {
                out += QChar(static_cast<char16_t>(kReplacement));
                if (replaced)
                    ++*replaced;
            } else {
                out += text.mid(i, length);
            }
        }
        i += length;
    }
}

QString KQEscapeXmlText(QStringView text, int* replaced)
{
    QString out;
    KQAppendEscapedXml(out, text, replaced);
    return out;
}

void KQAppendXmlCharacterReferences(QString& out, QStringView text, int* replaced)
{
    // Six units fit a three-digit code such as "&#233;"; longer codes make the string grow as
    // needed.
    out.reserve(out.size() + text.size() * 6);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype length = 1;
        bool bad = false;
        const char32_t c = TakeChar(text, i, &length, &bad);
        if (bad && replaced)
            ++*replaced;
        out += QLatin1String("&#");
        out += QString::number(static_cast<uint>(c));
        out += QLatin1Char(';');
        i += length;
    }
}

QString KQXmlCharacterReferences(QStringView text, int* replaced)
{
    QString out;
    KQAppendXmlCharacterReferences(out, text, replaced);
    return out;
}

// Looks only at what kind of thing the path names, not at permissions or the parent folder, so the
// save can still fail after true. The reason is written only on refusal.
bool KQReportTargetWritable(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    // exists() follows links: a link to nothing is a new file for the save.
    if (!info.exists() || info.isFile())
        return true;
    if (reason)
        *reason = info.isDir() ? QStringLiteral("'%1' is a folder, not a file.").arg(path)
                               : QStringLiteral("'%1' is not a regular file.").arg(path);
    return false;
}

// Each input character is looked at once and the written entities are never read again, so
// "a&lt;b" becomes "a&amp;lt;b" with no double escaping.
void KQAppendEscapedHtml(QString& out, QStringView text)
{
    out.reserve(out.size() + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // TAB and LF are left out of this test and reach the switch's default, which copies them.
        if ((u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F) ||
            u == 0xFFFE || u == 0xFFFF) {
            if (u == u'\r')
                out += QLatin1String("&#13;");
            else
                out += QChar(static_cast<char16_t>(kReplacement));
            continue;
        }
        if (QChar::isSurrogate(u)) {
            // A pair stays whole; a surrogate without its partner is no character.
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            } else {
                out += QChar(static_cast<char16_t>(kReplacement));
            }
            continue;
        }
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
}

QString KQEscapeHtml(QStringView text)
{
    QString out;
    KQAppendEscapedHtml(out, text);
    return out;
}

QString KQEscapeHtmlCell(QStringView text)
{
    if (text.isEmpty())
        return QStringLiteral("&nbsp;");
    return KQEscapeHtml(text);
}

QString KQDoubleOccurrences(const QString& text, const QString& what)
{
    // QString::replace would match an empty pattern at every position, so this case must leave
    // early.
    if (what.isEmpty())
        return text;
    QString out = text;
    // Inserted text is not searched again, so the doubling ends: "a'b" with "'" gives "a''b".
    return out.replace(what, what + what);
}

namespace {

// The mark is written without escaping, so it must hold no markup characters.
void AppendMark(QString& out, QLatin1StringView mark)
{
    out += QLatin1StringView("<span class=\"kqm\">");
    out += mark;
    out += QLatin1StringView("</span>");
}

void AppendHexMark(QString& out, const char* prefix, unsigned value, int digits)
{
    out += QLatin1StringView("<span class=\"kqm\">");
    out += QLatin1StringView(prefix);
    out += QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
    out += QLatin1StringView("</span>");
}

} // namespace

void KQAppendHtmlValue(QString& out, QStringView text, bool isNull)
{
    // The text is ignored for NULL. A stored text "NULL" goes on to the kqv span below, which
    // keeps the two apart.
    if (isNull) {
        out += QLatin1StringView("<span class=\"kqnull\">NULL</span>");
        return;
    }
    // The 32 extra units cover the 25 of the outer span's tags; marks and entities may still make
    // the string grow.
    out.reserve(out.size() + text.size() + 32);
    out += QLatin1StringView("<span class=\"kqv\">");
    qsizetype plain = 0; // the start of the characters not written yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                          text[i + 1].isLowSurrogate();
        // Both halves stay in the pending plain run and are copied with it later.
        if (pair) {
            ++i;
            continue;
        }
        const bool mark = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                          u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u);
        const bool escape = u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'\'';
        if (!mark && !escape)
            continue;
        // Writes the run before this character and starts the next one after it. In "a<b" the "<"
        // at 1 writes "a" and sets plain to 2; the "b" is written after the loop.
        out += text.mid(plain, i - plain);
        plain = i + 1;
        if (escape) {
            KQAppendEscapedHtml(out, text.mid(i, 1));
        } else if (u == u'\t') {
            AppendMark(out, QLatin1StringView("\\t"));
        } else if (u == u'\r') {
            AppendMark(out, QLatin1StringView("\\r"));
        } else if (u == u'\n') {
            AppendMark(out, QLatin1StringView("\\n"));
            // The real line break follows the mark, outside its span, and shows because the kqv
            // style keeps line ends.
            out += QLatin1Char('\n');
        } else if (KQIsByteEscape(u)) {
            AppendHexMark(out, "\\x", u - KQ_BYTE_ESCAPE_BASE, 2);
        } else {
            AppendHexMark(out, "\\u", u, 4);
        }
    }
    out += text.mid(plain);
    out += QLatin1StringView("</span>");
}

const char* KQHtmlValueStyle()
{
    // The second white-space value wins where the browser knows it; one that does not drops that
    // declaration and keeps pre-wrap, so the order matters.
    return ".kqv{white-space:pre-wrap;white-space:break-spaces;outline:1px dotted #A0A0A0;}\r\n"
           ".kqm{color:#0000C0;background-color:#E8E8FF;font-style:italic;}\r\n"
           ".kqnull{color:#606060;background-color:#E8E8E8;font-style:italic;"
           "border:1px solid #909090;padding:0px 2px;}\r\n";
}
