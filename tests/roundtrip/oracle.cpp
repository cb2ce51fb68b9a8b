/*
 * Reads tables through the DBMS's own command line client, so that what a road did is judged by
 * something other than the road. RenderQuery writes a SELECT that turns the cells into plain text,
 * RunClient feeds a script to the client, and Rendered makes a sorted list of rows from the
 * output. Snapshot does this for a table that exists, MakeAndSnapshot for one its script makes
 * first. Difference takes two such lists and tells in words where they part.
 */
#include "oracle.h"

#include "support/serverclient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Gives the non-empty output lines, or nullopt with the reason in error, which must not be null.
// An empty list therefore means the script ran and printed nothing.
std::optional<QStringList> RunClient(const std::string& dbms, const QString& dsn,
                                     const QString& script, QString* error)
{
    const QMap<QString, QString> a = kqtest::DataSourceAttributes(dsn);
    QString program;
    QStringList arguments;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (dbms == "PostgreSQL") {
        program = L("psql");
        // ON_ERROR_STOP makes psql end with a non-zero code at the first failed statement; without
        // it a broken script would run on and look like a success. -X keeps a user's psqlrc from
        // changing the output.
        arguments = {L("-X"), L("-q"), L("-A"), L("-t"), L("-F"), L("|"), L("-P"), L("null=NULL"),
                     L("-v"), L("ON_ERROR_STOP=1"), L("-h"), a.value(L("SERVERNAME")), L("-p"),
                     a.value(L("PORT")), L("-U"), a.value(L("USERNAME")), L("-d"),
                     a.value(L("DATABASE"))};
        env.insert(L("PGPASSWORD"), a.value(L("PASSWORD")));
        // A fixed zone makes time stamps with a zone print the same on every machine.
        env.insert(L("PGTZ"), L("UTC"));
        env.insert(L("PGCLIENTENCODING"), L("UTF8"));
        env.insert(L("PGOPTIONS"), L("-c client_min_messages=warning"));
    } else if (dbms == "MariaDB") {
        program = L("mariadb");
        // The client accepts --no-defaults only as its first argument. -N leaves out the column
        // names, which would otherwise be read as a row.
        arguments = {L("--no-defaults"), L("--protocol=TCP"), L("-h"), a.value(L("SERVER")),
                     L("-P"), a.value(L("PORT")), L("-u"), a.value(L("USER")),
                     L("--default-character-set=utf8mb4"), L("-N"), L("-B"),
                     a.value(L("DATABASE"))};
        env.insert(L("MYSQL_PWD"), a.value(L("PASSWORD")));
    } else {
        program = L("sqlite3");
        // -bail stops at the first error, as ON_ERROR_STOP does for psql.
        arguments = {L("-batch"), L("-bail"), L("-noheader"), L("-separator"), L("|"),
                     L("-nullvalue"), L("NULL"), a.value(L("DATABASE"))};
    }
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *error = program + L(" is not installed");
        return std::nullopt;
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    if (!run.waitForStarted(30000)) {
        *error = program + L(" did not start");
        return std::nullopt;
    }
    run.write(script.toUtf8());
    // The client reads its script from standard input and ends at end of file; left open, it would
    // wait until the time limit.
    run.closeWriteChannel();
    // A timeout, a crash and a non-zero exit code all count as failure, and output printed before
    // it is dropped.
    if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        *error = QString::fromUtf8(run.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = program + L(" failed");
        return std::nullopt;
    }
    QStringList lines;
    for (const QByteArray& line : run.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) {
            lines << QString::fromUtf8(line);
            if (dbms == "MariaDB") // its batch mode parts fields by TAB
                lines.last().replace(QLatin1Char('\t'), QLatin1Char('|'));
        }
    return lines;
}

QString RenderQuery(const Table& t, const QString& tableName)
{
    QStringList cells;
    for (const Column& c : t.columns) {
        const QString q = Quote(t.dbms, c.name);
        // The type stands before the value because hex alone cannot tell the number 1 from the
        // text '1': they become integer:31 and text:31. A real goes through quote(), as hex()
        // would first turn it into a text with fewer digits.
        if (t.dbms == "SQLite")
            cells << L("typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN quote(%1) "
                       "ELSE hex(%1) END")
                         .arg(q);
        else if (t.dbms == "PostgreSQL")
            cells << L("COALESCE(encode(convert_to(%1::text, 'UTF8'), 'hex'), 'NULL')").arg(q);
        else
            cells << L("IFNULL(HEX(CAST(%1 AS BINARY)), 'NULL')").arg(q);
    }
    QString head;
    // TIMESTAMP values are shown in the session's zone, so it is fixed before the SELECT.
    if (t.dbms == "MariaDB")
        head = L("SET time_zone = '+00:00';\n");
    // A first cell of its own, so that no row prints as an empty line.
    return head + L("SELECT 'r', ") + cells.join(L(", ")) + L(" FROM ") +
           Quote(t.dbms, tableName.isEmpty() ? t.name : tableName) + L(";\n");
}

namespace {

std::optional<QStringList> Rendered(const Table& t, const QString& dsn, const QString& script,
                                    QString* error)
{
    std::optional<QStringList> rows = RunClient(t.dbms, dsn, script, error);
    if (rows) {
        // Each printed line is taken for a row and loses its two-character marker, so the script
        // may print nothing besides the rows.
        for (QString& row : *rows)
            row.remove(0, 2); // "r|"
        // The SELECT has no ORDER BY; sorting makes two snapshots comparable as lists.
        rows->sort();
    }
    return rows;
}

} // namespace

std::optional<QStringList> Snapshot(const Table& t, const QString& dsn, QString* error,
                                    const QString& tableName)
{
    return Rendered(t, dsn, RenderQuery(t, tableName), error);
}

std::optional<QStringList> MakeAndSnapshot(const Table& t, const QString& dsn, QString* error)
{
    // Script and query go through one client session, and a failed script comes back as nullopt,
    // not as an empty table.
    return Rendered(t, dsn, MakeScript(t) + RenderQuery(t), error);
}

namespace {

// A cell of a rendered row, readable: the bytes of the hex where they are text.
QString Readable(const std::string& dbms, const QString& cell)
{
    QString hex = cell;
    QString prefix;
    if (dbms == "SQLite") {
        // For text:6869 the prefix is "text:" and the bytes read "hi". Reals and nulls are not in
        // hex and are returned as they are.
        const qsizetype colon = cell.indexOf(QLatin1Char(':'));
        prefix = cell.left(colon + 1);
        hex = cell.mid(colon + 1);
        if (prefix == L("real:") || prefix == L("null:"))
            return cell;
    }
    if (hex == L("NULL"))
        return prefix + hex;
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    QString shown = Printable(bytes.left(60));
    if (bytes.size() > 60)
        shown += L("...(%1 bytes)").arg(bytes.size());
    return prefix + shown;
}

} // namespace

QString Difference(const Table& t, const QStringList& expected, const QStringList& got)
{
    // Both lists must be sorted as Rendered leaves them; an empty result means they are equal.
    if (expected == got)
        return {};
    int keys = 0;
    for (const Column& c : t.columns)
        keys += c.key ? 1 : 0;
    QStringList out;
    out << L("the table holds %1 rows, the source held %2").arg(got.size()).arg(expected.size());
    QStringList onlyExpected, onlyGot;
    // Rows are looked up, not counted: if a row was there twice and is now there once, only the
    // line with the row counts shows it.
    for (const QString& r : expected)
        if (!got.contains(r))
            onlyExpected << r;
    for (const QString& r : got)
        if (!expected.contains(r))
            onlyGot << r;
    int shown = 0;
    for (const QString& e : onlyExpected) {
        if (shown++ >= 4)
            break;
        const QStringList ec = e.split(QLatin1Char('|'));
        // The row of the same key, where the table has one.
        QStringList partner;
        if (keys > 0)
            for (const QString& g : onlyGot) {
                const QStringList gc = g.split(QLatin1Char('|'));
                // Compares the first cells, as many as there are key columns, so keys must stand
                // at the front of the column list.
                if (gc.mid(0, keys) == ec.mid(0, keys))
                    partner = gc;
            }
        // With one odd row on each side, the two are taken for the same row even if its key
        // changed or it has none.
        if (partner.isEmpty() && onlyGot.size() == 1 && onlyExpected.size() == 1)
            partner = onlyGot.first().split(QLatin1Char('|'));
        if (partner.isEmpty()) {
            out << L("  missing row: ") + e.left(300);
            continue;
        }
        // The marker is already gone, so cell i belongs to column i; value() gives an empty text
        // where the partner is shorter.
        for (int i = 0; i < ec.size() && i < static_cast<int>(t.columns.size()); ++i)
            if (ec[i] != partner.value(i))
                out << L("  column %1: was %2, now %3")
                           .arg(Quote(t.dbms, t.columns[static_cast<size_t>(i)].name),
                                Readable(t.dbms, ec[i]), Readable(t.dbms, partner.value(i)));
    }
    // Rows paired by key were shown above as changes, so extra rows are listed only when there is
    // no key or when more were gained than lost.
    if (keys == 0 || onlyGot.size() > onlyExpected.size())
        for (int i = 0; i < onlyGot.size() && i < 3; ++i)
            out << L("  row not in the source: ") + onlyGot[i].left(300);
    return out.join(QLatin1Char('\n'));
}

} // namespace kqroundtrip
