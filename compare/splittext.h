#pragma once
// Splitting a text into its pieces between separator characters (the lines of a stored
// procedure body).

#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

#include <vector>

// Appends every non-empty piece of the text between separator characters, in order: a run of
// separators ends one piece, so empty pieces (blank lines) are dropped. Nothing without a list.
KQCOMPARE_EXPORT void KQSplitText(const QString& text, QStringList* pieces,
                                  const QString& separators);

// A piece's place in its text: start -1 for a row the text has no piece for.
struct KQTextSpan
{
    qsizetype start = -1;
    qsizetype length = 0;
};

// The places of the pieces KQSplitText gives, in the same order.
KQCOMPARE_EXPORT std::vector<KQTextSpan> KQSplitTextSpans(const QString& text,
                                                          const QString& separators);

// One row of a text shown line by line: where its line was in the text, and what it holds now.
struct KQTextRow
{
    KQTextSpan span;
    QString line;
};

// The text with only the rows' changed lines changed: every other byte (blank lines, the line
// ends and everything after the last row) stays as it was. A row whose line now differs from
// its place in the text is written there; one emptied loses its line and the line end after it;
// a row without a place that now holds a line is written after the line before it, with the
// text's first line end (LF in a text without one).
KQCOMPARE_EXPORT QString KQReplaceTextLines(const QString& text, const std::vector<KQTextRow>& rows);
