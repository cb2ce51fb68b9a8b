// The SQL script splitter on any text, with and without backslash escapes: it never crashes or
// hangs, comment blanking keeps the length, and the statements it finds lie inside the script,
// in order, one after the other.

#include "core/sqltext/scriptsplitter.h"
#include "fuzzcheck.h"

namespace {

void Check(const QString& script, bool backslashEscapes)
{
    QString blanked = script;
    KQBlankSqlComments(blanked, backslashEscapes);
    KQ_FUZZ_CHECK(blanked.size() == script.size(), QStringLiteral("blanking changed the length"));

    const qsizetype n = blanked.size();
    qsizetype offset = -1;
    KQFindDelimiter(blanked, u";", &offset, backslashEscapes);
    KQ_FUZZ_CHECK(n == 0 ? offset == -1 : offset >= 1 && offset <= n,
                  QStringLiteral("delimiter offset %1 in %2 characters").arg(offset).arg(n));

    // Statement by statement as the callers loop: each piece starts where the last one ended
    // (or after it) and ends after it starts, within the script.
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype previousEnd = 0;
    QStringList pieces;
    qsizetype steps = 0;
    while (KQFindStatementEnd(blanked, &start, &end, backslashEscapes)) {
        KQ_FUZZ_CHECK(previousEnd <= start && start < end && end <= n,
                      QStringLiteral("piece %1..%2 after %3 in %4 characters")
                          .arg(start)
                          .arg(end)
                          .arg(previousEnd)
                          .arg(n));
        KQ_FUZZ_CHECK(++steps <= n, QStringLiteral("more pieces than characters"));
        const QString piece = QStringView(blanked).mid(start, end - start).trimmed().toString();
        if (!piece.isEmpty())
            pieces.append(piece);
        previousEnd = end;
        start = end;
    }
    KQ_FUZZ_CHECK(start == n && end == n,
                  QStringLiteral("the loop ended at %1..%2 of %3").arg(start).arg(end).arg(n));

    // The whole splitter gives those pieces, and each stands in the script after the one before.
    const QStringList statements = KQSplitSqlScript(script, backslashEscapes);
    KQ_FUZZ_CHECK(statements == pieces, QStringLiteral("%1 statements against %2 pieces")
                                            .arg(statements.size())
                                            .arg(pieces.size()));
    qsizetype at = 0;
    for (const QString& statement : statements) {
        const qsizetype found = blanked.indexOf(statement, at);
        KQ_FUZZ_CHECK(found >= 0, QStringLiteral("a statement not in the script: ") + statement);
        at = found + statement.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString script = QString::fromUtf8(KQFuzzBytes(data, size));
    Check(script, false);
    Check(script, true);
    return 0;
}
