#include "controls/sqlhighlighter.h"

std::vector<KQQuoteRange> quoteRanges(QStringView line, QChar quote)
{
    std::vector<KQQuoteRange> ranges;
    qsizetype from = 0;
    for (;;) {
        const qsizetype first = line.indexOf(quote, from);
        if (first < 0)
            break;
        const qsizetype second = line.indexOf(quote, first + 1);
        if (second < 0)
            break;
        ranges.push_back({static_cast<int>(first + 1), static_cast<int>(second - first - 1)});
        from = second + 1;
    }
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
    for (const KQQuoteRange& r : quoteRanges(text))
        if (r.length > 0)
            setFormat(r.start, r.length, m_field);
}
