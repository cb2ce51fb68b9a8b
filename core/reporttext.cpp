#include "core/reporttext.h"

#include <QFileInfo>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character at i (a code point, surrogate pairs joined) and its length in UTF-16 units; a
// character XML cannot hold comes back as U+FFFD with *bad set.
char32_t TakeChar(QStringView text, qsizetype i, qsizetype* length, bool* bad)
{
    const char16_t u = text[i].unicode();
    *length = 1;
    *bad = false;
    if (QChar::isHighSurrogate(u)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            *length = 2;
            return QChar::surrogateToUcs4(u, text[i + 1].unicode());
        }
        *bad = true;
        return kReplacement;
    }
    if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF ||
        (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
        *bad = true;
        return kReplacement;
    }
    return u;
}

} // namespace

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

void KQAppendEscapedHtml(QString& out, QStringView text)
{
    out.reserve(out.size() + text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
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
    if (what.isEmpty())
        return text;
    QString out = text;
    return out.replace(what, what + what);
}
