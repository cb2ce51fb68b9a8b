// Number texts on any input: up to three texts separated by zero bytes, each read as UTF-8.
// KQIsNumberTextW, KQCompareNumberTexts and KQParseDecimal share one rule of what may surround
// a number (LF, CR, 0x14 and TAB); the comparison is antisymmetric, transitive over numbers and
// agrees with the order of their doubles wherever those differ.

#include "dbaccess/schema/numbertext.h"
#include "fuzzcheck.h"

#include <QList>

namespace {

const char16_t kBlanks[] = {u'\n', u'\r', 0x14, u'\t'};

QString Show(const QString& text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 0, 16)
                   : QString(c);
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void CheckOne(const QString& t)
{
    const bool number = KQIsNumberTextW(t) == 1;
    KQDecimal d;
    const bool decimal = KQParseDecimal(t, &d);
    KQ_FUZZ_CHECK(!number || decimal, Show(t) + QStringLiteral(" is a number but no decimal"));
    KQ_FUZZ_CHECK(KQCompareNumberTexts(t, t) == 0, Show(t));
    KQIsNumberTextA(t);
    KQTrimWhiteSpace(t, true, true);
    if (!number)
        return;
    for (const char16_t b : kBlanks) {
        const QString wrapped = QChar(b) + t + QChar(b);
        KQ_FUZZ_CHECK(KQIsNumberTextW(wrapped) == 1, Show(wrapped));
        KQ_FUZZ_CHECK(KQCompareNumberTexts(wrapped, t) == 0, Show(wrapped) + Show(t));
    }
}

void CheckPair(const QString& a, const QString& b)
{
    const int ab = KQCompareNumberTexts(a, b);
    KQ_FUZZ_CHECK(ab == -KQCompareNumberTexts(b, a), Show(a) + Show(b));
    if (!KQIsNumberTextW(a) || !KQIsNumberTextW(b))
        return;
    bool okA = false, okB = false;
    const double da = KQTrimValueSpaceW(a, true, true).toDouble(&okA);
    const double db = KQTrimValueSpaceW(b, true, true).toDouble(&okB);
    if (okA && okB && da != db)
        KQ_FUZZ_CHECK(ab == (da < db ? -1 : 1),
                      Show(a) + Show(b) + QStringLiteral(" compare %1").arg(ab));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> parts = KQFuzzBytes(data, size).split('\0');
    QStringList texts;
    for (qsizetype i = 0; i < parts.size() && i < 3; ++i)
        texts << QString::fromUtf8(parts[i]);
    for (const QString& t : texts)
        CheckOne(t);
    for (const QString& a : texts)
        for (const QString& b : texts)
            CheckPair(a, b);
    if (texts.size() == 3 && KQIsNumberTextW(texts[0]) && KQIsNumberTextW(texts[1]) &&
        KQIsNumberTextW(texts[2])) {
        const int ab = KQCompareNumberTexts(texts[0], texts[1]);
        const int bc = KQCompareNumberTexts(texts[1], texts[2]);
        const int ac = KQCompareNumberTexts(texts[0], texts[2]);
        if (ab <= 0 && bc <= 0)
            KQ_FUZZ_CHECK(ac <= 0 && (ac == 0) == (ab == 0 && bc == 0),
                          Show(texts[0]) + Show(texts[1]) + Show(texts[2]));
    }
    return 0;
}
