#include "compare/splittext.h"

void KQSplitText(const QString& text, QStringList* pieces, const QString& separators)
{
    if (!pieces)
        return;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separators.contains(text[i]))
            continue;
        if (i > start)
            pieces->append(text.mid(start, i - start));
        start = i + 1;
    }
}
