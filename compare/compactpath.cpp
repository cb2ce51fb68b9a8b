#include "compare/compactpath.h"

namespace {
qsizetype nextSeparator(const QString& text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] == QLatin1Char('/') || text[i] == QLatin1Char('\\'))
            return i;
    return -1;
}
} // namespace

QString KQCompactPath(const QString& text, const std::function<bool(const QString&)>& fits)
{
    static const QString ellipsis = QStringLiteral("...");
    QString result = text;
    // The first cut keeps at least one character before the separator; later cuts look past the
    // "..." and the separator that follows it.
    qsizetype from = 1;
    while (!fits(result)) {
        const qsizetype p = nextSeparator(result, from);
        if (p < 0)
            break;
        result = ellipsis + result.mid(p);
        from = ellipsis.size() + 1;
    }
    return result;
}

QString KQCompactPath(const QString& text, int characterWidth, int maximumWidth)
{
    return KQCompactPath(text, [&](const QString& t) {
        return static_cast<qint64>(characterWidth) * t.size() + 7 <= maximumWidth;
    });
}
