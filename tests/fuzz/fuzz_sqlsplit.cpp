// The SQL script splitter on any text, in the dialect the first byte names ('p' PostgreSQL, 'P'
// PostgreSQL without standard strings, 'm' MySQL, 'n' MySQL without backslash escapes, 'a' MySQL
// with ANSI_QUOTES, 's' SQLite, 'q' SQL Server, 'b' names in brackets, 'o' Oracle, any other
// the generic rules): it never crashes or hangs, every token moves on, comment blanking keeps
// the length, the statements it finds lie inside the script, in order, one after the other, and
// a command's single statement lies inside the text.

#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/sqlscan.h"
#include "fuzzcheck.h"

namespace {

KQSqlDialect DialectNamed(char c)
{
    switch (c) {
    case 'p':
        return KQSqlDialect::PostgreSQL();
    case 'P':
        return KQSqlDialect::PostgreSQL(false);
    case 'm':
        return KQSqlDialect::MySQL();
    case 'n':
        return KQSqlDialect::MySQL(false);
    case 'a':
        return KQSqlDialect::MySQL(true, true);
    case 's':
        return KQSqlDialect::SQLite();
    case 'q':
        return KQSqlDialect::SqlServer();
    case 'b':
        return KQSqlDialect::Bracketed();
    case 'o':
        return KQSqlDialect::Oracle();
    default:
        return KQSqlDialect::Generic();
    }
}

void Check(const QString& script, const KQSqlDialect& dialect)
{
    const qsizetype n = script.size();
    for (qsizetype p = 0; p < n;) {
        const qsizetype e = kqsql::NextToken(script, p, dialect).end;
        KQ_FUZZ_CHECK(p < e && e <= n, QStringLiteral("token %1..%2 of %3").arg(p).arg(e).arg(n));
        p = e;
    }

    QString blanked = script;
    KQBlankSqlComments(blanked, dialect);
    KQ_FUZZ_CHECK(blanked.size() == script.size(), QStringLiteral("blanking changed the length"));

    qsizetype offset = -1;
    KQFindDelimiter(blanked, u";", &offset, dialect);
    KQ_FUZZ_CHECK(n == 0 ? offset == -1 : offset >= 1 && offset <= n,
                  QStringLiteral("delimiter offset %1 in %2 characters").arg(offset).arg(n));

    // Statement by statement as the callers loop: each piece starts where the last one ended
    // (or after it) and ends after it starts, within the script.
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype previousEnd = 0;
    QStringList pieces;
    qsizetype steps = 0;
    while (KQFindStatementEnd(blanked, &start, &end, dialect)) {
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
    const QStringList statements = KQSplitSqlScript(script, dialect);
    KQ_FUZZ_CHECK(statements == pieces, QStringLiteral("%1 statements against %2 pieces")
                                            .arg(statements.size())
                                            .arg(pieces.size()));
    qsizetype at = 0;
    for (const QString& statement : statements) {
        const qsizetype found = blanked.indexOf(statement, at);
        KQ_FUZZ_CHECK(found >= 0, QStringLiteral("a statement not in the script: ") + statement);
        at = found + statement.size();
    }

    const QString single = KQSingleStatement(script, dialect);
    KQ_FUZZ_CHECK(single.isEmpty() || (script.contains(single) && !single.front().isSpace() &&
                                       !single.back().isSpace()),
                  QStringLiteral("a single statement not in the text: ") + single);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const KQSqlDialect dialect = DialectNamed(static_cast<char>(data[0]));
    Check(QString::fromUtf8(KQFuzzBytes(data + 1, size - 1)), dialect);
    return 0;
}
