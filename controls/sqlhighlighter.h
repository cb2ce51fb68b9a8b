#pragma once
// Colouring of SQL text: every line in the text format, the parts between pairs of double
// quotes (quoted identifiers, without their quotes) in the field format. A line is coloured on
// its own, so a change re-colours only the lines it touched.

#include "kqcontrols_export.h"

#include <QStringView>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

struct KQQuoteRange
{
    int start = 0;
    int length = 0;
    bool operator==(const KQQuoteRange&) const = default;
};

// The characters strictly between the first quote and the next one, then the same after that
// one; a quote without a partner ends the search.
KQCONTROLS_EXPORT std::vector<KQQuoteRange> quoteRanges(QStringView line, QChar quote = u'"');

class KQCONTROLS_EXPORT KQSqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit KQSqlHighlighter(QObject* parent = nullptr);

    // The formats of the next colouring (nothing is coloured again here).
    void SetFormats(const QTextCharFormat& text, const QTextCharFormat& field);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_text;
    QTextCharFormat m_field;
};
