#include "controls/sqlhighlighter.h"

namespace {

// Calls f(start, length) for every quoted part of the line, in order.
template <typename F> void ForEachQuoteRange(QStringView line, QChar quote, F f)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype first = line.indexOf(quote, from);
        if (first < 0)
            break;
        const qsizetype second = line.indexOf(quote, first + 1);
        if (second < 0)
            break;
        f(static_cast<int>(first + 1), static_cast<int>(second - first - 1));
        from = second + 1;
    }
}

} // namespace

std::vector<KQQuoteRange> quoteRanges(QStringView line, QChar quote)
{
    std::vector<KQQuoteRange> ranges;
    ForEachQuoteRange(line, quote, [&ranges](int start, int length) {
        ranges.push_back({start, length});
    });
    return ranges;
}

KQSqlHighlighter::KQSqlHighlighter(QObject* parent) : QSyntaxHighlighter(parent) {}

void KQSqlHighlighter::SetFormats(const QTextCharFormat& text, const QTextCharFormat& field)
{
    m_text = text;
    m_field = field;
}

void KQSqlHighlighter::highlightBlock(const QString& text)
{
    if (text.isEmpty())
        return;
    setFormat(0, static_cast<int>(text.size()), m_text);
    ForEachQuoteRange(text, u'"', [this](int start, int length) {
        if (length > 0)
            setFormat(start, length, m_field);
    });
}
