/*
 * Walks one table along one road round by round, turning the failures it meets into small scripts
 * that can be replayed by hand. Walk runs the table and, on a failure, tries the columns the
 * message points at, lets Reduce cut columns and then rows through smaller tables built by Sub,
 * and asks FindKnownFault whether the result is known or new. It then takes the cause out of its
 * working copy, as values or as columns, and goes round again on what remains. The functions at
 * the end read the run's settings from the environment.
 */
#include "harness.h"

#include "knownfaults.h"
#include "oracle.h"

#include "dbaccess/jobs/exception.h"

#include <QProcessEnvironment>

#include <algorithm>

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The table with only these columns and rows; generated columns and indexes that name a
// column left out go with it.
Table Sub(const Table& t, const std::vector<size_t>& columns, const std::vector<size_t>& rows)
{
    // Copying the whole table first carries over the name, layout, partitions and session head;
    // only columns, rows and indexes are rebuilt.
    Table out = t;
    out.columns.clear();
    out.rows.clear();
    std::vector<size_t> kept;
    for (const size_t c : columns) {
        const Column& col = t.columns[c];
        bool orphan = false;
        // A generated column goes when its clause holds the quoted name of a column outside the
        // list, since its expression could not be made without it. With a, b and a g that reads b,
        // asking for a and g keeps only a.
        for (size_t other = 0; other < t.columns.size(); ++other)
            if (std::find(columns.begin(), columns.end(), other) == columns.end() &&
                !col.generated.isEmpty() &&
                col.generated.contains(Quote(t.dbms, t.columns[other].name)))
                orphan = true;
        if (!orphan)
            kept.push_back(c);
    }
    for (const size_t c : kept)
        out.columns.push_back(t.columns[c]);
    for (const size_t r : rows) {
        // Rows hold a cell for generated columns too, so one position serves both the column list
        // and the row.
        std::vector<Value> row;
        for (const size_t c : kept)
            row.push_back(t.rows[r][c]);
        out.rows.push_back(row);
    }
    out.indexes.clear();
    for (const QString& ix : t.indexes) {
        bool whole = true;
        // The test goes by kept, not by the list asked for, so an index on a generated column just
        // dropped goes as well.
        for (size_t c = 0; c < t.columns.size(); ++c)
            if (std::find(kept.begin(), kept.end(), c) == kept.end() &&
                ix.contains(L("(") + Quote(t.dbms, t.columns[c].name) + L(")")))
                whole = false;
        if (whole)
            out.indexes << ix;
    }
    return out;
}

std::vector<size_t> Range(size_t n)
{
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

// Leaves out chunks of the list while the case still fails, halving the chunks (a simple
// delta debugging); `fails` runs a candidate.
std::vector<size_t> Reduce(std::vector<size_t> items,
                           const std::function<bool(const std::vector<size_t>&)>& fails,
                           int* budget)
{
    // With items 0 to 7 of which only 5 matters, chunk 4 leaves 4 to 7, chunk 2 leaves 4 and 5,
    // and chunk 1 leaves 5, in six runs. The lower bound of 1 lets a single item be tried for
    // removal too.
    for (size_t chunk = std::max<size_t>(items.size() / 2, 1); chunk >= 1; chunk /= 2) {
        for (size_t at = 0; at < items.size() && *budget > 0;) {
            std::vector<size_t> candidate;
            for (size_t i = 0; i < items.size(); ++i)
                if (i < at || i >= at + chunk)
                    candidate.push_back(items[i]);
            // A candidate costs one run whether it fails or passes; with the budget gone, the list
            // stays as the last failure left it.
            --*budget;
            // After a successful cut the position stays, because the next chunk has slid into it.
            if (fails(candidate))
                items = candidate;
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    return items;
}

QString Script(const std::string& road, const Table& t, const Outcome& o,
               const std::function<QString(const Table&)>& describe, const QString& dsn,
               const QString& known)
{
    QString s;
    s += L("---- round-trip case: road %1 on %2 (data source %3)%4\n")
             .arg(QString::fromStdString(road), QString::fromStdString(t.dbms), dsn,
                  known.isEmpty() ? QString() : L(", known: ") + known);
    s += L("-- Run this script in the DBMS's own client (%1):\n")
             .arg(t.dbms == "SQLite" ? L("sqlite3 <file>")
                  : t.dbms == "PostgreSQL" ? L("psql")
                                           : L("mariadb"));
    s += MakeScript(t);
    s += L("-- then the road: %1\n").arg(describe(t));
    s += L("-- then read the table back, beside what this script made:\n");
    s += RenderQuery(t);
    s += L("-- what went wrong:\n");
    // Each line of the message gets its own comment prefix, so a message of several lines cannot
    // break the script when it is pasted into the client.
    for (const QString& line : o.message.split(QLatin1Char('\n')))
        s += L("--   ") + line + QLatin1Char('\n');
    return s;
}

} // namespace

Verdict Walk(const std::string& road, const Table& table, const RoadRun& road_run,
             const std::function<QString(const Table&)>& describe, const QString& dsn)
{
    // An exception out of a road is its failure, with the exception's text.
    const RoadRun run = [&](const Table& t) {
        // A throw becomes Fail and not Setup, so it is shrunk and reported like lost data.
        try {
            return road_run(t);
        } catch (const KQException& e) {
            return Outcome{Outcome::Kind::Fail,
                           L("the road threw: %1 %2 %3")
                               .arg(e.GetText(), e.GetDetail(), e.GetSqlState())};
        } catch (const std::exception& e) {
            return Outcome{Outcome::Kind::Fail, L("the road threw: ") + QString::fromUtf8(e.what())};
        }
    };
    Verdict v;
    Table work = table;
    std::vector<const KnownFault*> seen;
    // Taking a cause out does not guarantee that the next run passes, so the rounds are capped at
    // ten.
    for (int round = 0; round < 10 && !work.columns.empty(); ++round) {
        const Outcome first = run(work);
        if (first.kind == Outcome::Kind::Setup) {
            // The script goes along so the refusal can be replayed. Faults found in earlier rounds
            // stay in the verdict.
            v.setupError = first.message + L("\n") + MakeScript(work);
            return v;
        }
        if (first.kind == Outcome::Kind::Pass)
            break;
        // Shrink: columns first, then rows.
        int budget = 30;
        // Until the end of the round these lists hold positions in work, not in the shrunk table.
        std::vector<size_t> columns = Range(work.columns.size());
        std::vector<size_t> rows = Range(work.rows.size());
        // Only Fail counts: a cut that makes the script itself invalid gives Setup, is taken as
        // not failing, and so is never kept.
        const auto fails = [&](const std::vector<size_t>& c, const std::vector<size_t>& r) {
            if (c.empty())
                return false;
            return run(Sub(work, c, r)).kind == Outcome::Kind::Fail;
        };
        // The columns the failure names (with the keys) are tried first: most cases are one
        // column's, and that saves the halving.
        std::vector<size_t> named;
        // The message may quote a name the DBMS's way, in double quotes or in single quotes; a
        // bare name is not looked for, as a short one would turn up inside other words.
        for (size_t c = 0; c < work.columns.size(); ++c) {
            const QString& name = work.columns[c].name;
            if (work.columns[c].key || first.message.contains(Quote(work.dbms, name)) ||
                first.message.contains(QLatin1Char('"') + name + QLatin1Char('"')) ||
                first.message.contains(QLatin1Char('\'') + name + QLatin1Char('\'')))
                named.push_back(c);
        }
        // A generated column goes with the columns it reads.
        for (size_t c = 0; c < work.columns.size(); ++c)
            if (std::find(named.begin(), named.end(), c) != named.end() &&
                !work.columns[c].generated.isEmpty())
                for (size_t o = 0; o < work.columns.size(); ++o)
                    if (work.columns[c].generated.contains(Quote(work.dbms, work.columns[o].name)) &&
                        std::find(named.begin(), named.end(), o) == named.end())
                        named.push_back(o);
        // The columns a generated one reads were appended at the end; Sub keeps the order it is
        // given, so sorting restores the table's own order.
        std::sort(named.begin(), named.end());
        if (named.size() < columns.size() && fails(named, rows))
            columns = named;
        // The try of the named columns is charged even when it was not needed, which leaves 29
        // runs for both reductions.
        --budget;
        columns = Reduce(columns, [&](const std::vector<size_t>& c) { return fails(c, rows); },
                         &budget);
        // Rows are cut with the columns already reduced, on whatever budget the columns left over.
        rows = Reduce(rows, [&](const std::vector<size_t>& r) { return fails(columns, r); },
                      &budget);
        const Table shrunk = Sub(work, columns, rows);
        // This run confirms the case and fetches the message that belongs to the shrunk table, as
        // the first one may speak of columns no longer there.
        Outcome small = run(shrunk);
        const bool reproduced = small.kind == Outcome::Kind::Fail;
        if (!reproduced)
            small = first; // it did not fail again alone: the whole table is the case
        const Table& shown = reproduced ? shrunk : work;
        const KnownFault* k = FindKnownFault(road, shown);
        // With known faults not skipped, a matching case is filed among the new ones, without its
        // entry's text.
        if (k && KnownFaultsSkip()) {
            seen.push_back(k);
            v.knownFaults.push_back(
                Script(road, shown, small, describe, dsn,
                       QString::fromStdString(k->where + ": " + k->what)));
        } else {
            v.newFaults.push_back(Script(road, shown, small, describe, dsn, QString()));
        }
        // This holds whether or not known faults are skipped, so that the next round can reach
        // what lies behind this one. A key cell gets a number instead of NULL, distinct per row:
        // row 2 gets 100002.
        if (k && !k->tag.isEmpty()) {
            // The fault is one of values: those become NULL, the columns stay.
            for (size_t r = 0; r < work.rows.size(); ++r)
                for (size_t c = 0; c < work.rows[r].size(); ++c)
                    if (work.rows[r][c].tag == k->tag)
                        work.rows[r][c] = work.columns[c].key
                                              ? Value{QString::number(100000 + r), QString()}
                                              : Value{QStringLiteral("NULL"), QStringLiteral("null")};
            continue;
        }
        bool onlyKeys = true;
        for (const size_t c : columns)
            onlyKeys = onlyKeys && work.columns[c].key;
        if (onlyKeys)
            break; // a fault of the key itself: the rest cannot be walked without it
        // A fault of the case's values (its columns pass with the table's other rows) takes
        // those values out of the rest of the table; a fault of its columns takes the columns
        // out.
        std::vector<size_t> otherRows;
        for (size_t r = 0; r < work.rows.size(); ++r)
            if (std::find(rows.begin(), rows.end(), r) == rows.end())
                otherRows.push_back(r);
        // If the same columns pass with the remaining rows, the values are to blame. Without other
        // rows that cannot be told, and the columns are taken out.
        const bool ofValues = reproduced && !otherRows.empty() &&
                              run(Sub(work, columns, otherRows)).kind == Outcome::Kind::Pass;
        if (ofValues) {
            for (size_t i = 0; i < shrunk.columns.size(); ++i) {
                if (shrunk.columns[i].key)
                    continue;
                // Values are compared by their SQL text, so a repeat of the culprit in another row
                // is cleared as well and does not fail the next round.
                QStringList values;
                for (const std::vector<Value>& row : shrunk.rows)
                    values << row[i].sql;
                // The shrunk table numbers its columns anew, so the way back to work is by name.
                for (size_t c = 0; c < work.columns.size(); ++c)
                    if (work.columns[c].name == shrunk.columns[i].name)
                        for (std::vector<Value>& row : work.rows)
                            if (values.contains(row[c].sql))
                                row[c] = Value{QStringLiteral("NULL"), QStringLiteral("null")};
            }
            continue;
        }
        std::vector<size_t> rest;
        // Keys stay even when they were part of the case, since the remaining rows need them.
        for (size_t c = 0; c < work.columns.size(); ++c)
            if (work.columns[c].key || std::find(columns.begin(), columns.end(), c) == columns.end())
                rest.push_back(c);
        // With nothing to take out, the next round would only repeat this one.
        if (rest.size() == work.columns.size())
            break;
        work = Sub(work, rest, Range(work.rows.size()));
    }
    // Known faults of this road whose kind of case was in the table and passed.
    for (const KnownFault& k : KnownFaults()) {
        // The original table is asked here, not work, whose values and columns have been thinned
        // out by the rounds.
        if (!k.OnRoad(road) || (!k.dbms.empty() && k.dbms != table.dbms))
            continue;
        // Comparing addresses works because KnownFaults returns the same static list each time.
        if (std::find(seen.begin(), seen.end(), &k) == seen.end() && k.matches(table))
            v.nowPassing.push_back(
                QString::fromStdString("known fault now passes here (" + k.where + ": " + k.what +
                                       "): take it out of tests/roundtrip/knownfaults.cpp"));
    }
    return v;
}

std::vector<std::uint64_t> Seeds()
{
    const QString text =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("KQ_ROUNDTRIP_SEEDS"));
    std::vector<std::uint64_t> seeds;
    // A comma makes it a list, so "7," means seed 7 alone while "7" means seeds 1 to 7.
    if (text.contains(QLatin1Char(','))) {
        for (const QString& s : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            seeds.push_back(s.trimmed().toULongLong());
    } else {
        // An unset or unreadable text converts to 0 and is raised to 1, which gives seed 1.
        const int n = std::max(text.toInt(), 1);
        for (int i = 1; i <= n; ++i)
            seeds.push_back(static_cast<std::uint64_t>(i));
    }
    return seeds;
}

int TablesPerSeed()
{
    const int n = QProcessEnvironment::systemEnvironment()
                      .value(QStringLiteral("KQ_ROUNDTRIP_TABLES"))
                      .toInt();
    // Unset, unreadable, zero and negative settings all fall back to 3.
    return n > 0 ? n : 3;
}

bool KnownFaultsSkip()
{
    // True unless the variable is exactly "0"; unset or any other text keeps known faults apart
    // from new ones.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("KQ_ROUNDTRIP_KNOWN")) !=
           QStringLiteral("0");
}

} // namespace kqroundtrip
