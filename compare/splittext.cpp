/*
 * Finds the pieces of a text as spans of start and length, and writes edited lines back over such
 * spans. Splitting drops empty pieces, so the replacement copies the gaps between spans from the
 * original text. The rows must come in ascending order of their place.
 */
#include "compare/splittext.h"

std::vector<KQTextSpan> KQSplitTextSpans(const QString& text, const QString& separators)
{
    std::vector<KQTextSpan> spans;
    qsizetype start = 0;
    // Runs one step past the last character to close a final piece without a separator: "ab\ncd"
    // split at "\n" gives {0, 2} and {3, 2}.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separators.contains(text[i]))
            continue;
        if (i > start)
            spans.push_back({start, i - start});
        start = i + 1;
    }
    return spans;
}

void KQSplitText(const QString& text, QStringList* pieces, const QString& separators)
{
    if (!pieces)
        return;
    for (const KQTextSpan& span : KQSplitTextSpans(text, separators))
        pieces->append(text.mid(span.start, span.length));
}

namespace {

QString FirstLineEnd(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return QStringLiteral("\n");
        if (text[i] == QLatin1Char('\r'))
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                             : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

} // namespace

QString KQReplaceTextLines(const QString& text, const std::vector<KQTextRow>& rows)
{
    const QString lineEnd = FirstLineEnd(text);
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (const KQTextRow& row : rows) {
        const KQTextSpan& span = row.span;
        if (span.start < 0 || span.start < pos || span.start + span.length > text.size()) {
            if (row.line.isEmpty())
                continue;
            // After a kept line pos stands before its line end, so the line end goes first: "a\nb"
            // with "x" after "a" gives "a\nx\nb".
            out += pos > 0 ? lineEnd + row.line : row.line + lineEnd;
            continue;
        }
        out += QStringView(text).mid(pos, span.start - pos);
        pos = span.start + span.length;
        const QStringView was = QStringView(text).mid(span.start, span.length);
        // Tested before the emptied case, so that an empty line on an empty span keeps its line
        // end.
        if (row.line == was) {
            out += was;
        } else if (!row.line.isEmpty()) {
            out += row.line;
        } else if (text.mid(pos, 2) == QLatin1String("\r\n")) {
            pos += 2;
        } else if (pos < text.size() && (text[pos] == QLatin1Char('\n') || text[pos] == QLatin1Char('\r'))) {
            ++pos;
        }
    }
    out += QStringView(text).mid(pos);
    return out;
}
