/*
 * Generates small sets of foreign keys, builds them on two data sources, and copies the missing
 * ones from left to right until the comparison offers nothing more to copy. GenerateForeignKeys
 * picks names, rules and each side's keys; ForeignKeyScript turns either side into SQL;
 * CopyForeignKeys runs both scripts, then compares and copies in rounds. The client's own reading
 * of the catalog and the child's row count are checked at the end, so the comparison is not the
 * only judge of its own work.
 */
#include "structroad.h"

#include "model.h"
#include "oracle.h"

#include "compare/merge/datacompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/schema/schemaruns.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/structsync.h"
#include "tests/compare/describe.h"

#include <algorithm>
#include <random>

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

constexpr int kForeignKeys = 3; // of the comparison's kinds

// The field list comes from the catalog of the given side, not from the generated case, so each
// call describes the table as it stands at that moment.
KQTableInfo Descriptor(KQConnection* side, const QString& table)
{
    KQColumnArray columns;
    KQGetColumnProperties(side, table, &columns);
    QStringList fields;
    for (int i = 0; i < columns.GetSize(); ++i)
        fields << columns.GetAt(i)->m_columnName;
    KQTableInfo info;
    kqtest::DescribeTable(info, side, table, fields, {}, 7, true);
    info.SortFieldsByName();
    info.m_sortMode = 2;
    return info;
}

// The foreign keys of the child as the DBMS's own catalog holds them, sorted, names aside.
QString ForeignKeysQuery(const ForeignKeyCase& c)
{
    QString literal = c.child;
    literal.replace(L("'"), L("''"));
    if (c.dbms == "SQLite")
        return L("SELECT \"table\", \"from\", quote(\"to\"), on_update, on_delete, seq FROM "
                 "pragma_foreign_key_list('%1');\n")
            .arg(literal);
    // The cast to regclass parses its text as an identifier, so the name is quoted as one first
    // and then escaped as a string. Without the inner quotes Child#2_0 would be folded to lower
    // case and not be found.
    if (c.dbms == "PostgreSQL")
        return L("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE contype = 'f' AND "
                 "conrelid = '%1'::regclass;\n")
            .arg(Quote(c.dbms, c.child).replace(L("'"), L("''")));
    if (literal.contains(L("\\")))
        literal.replace(L("\\"), L("\\\\"));
    return L("SELECT k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, k.REFERENCED_COLUMN_NAME, "
             "r.UPDATE_RULE, r.DELETE_RULE FROM information_schema.KEY_COLUMN_USAGE k JOIN "
             "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = "
             "k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND r.TABLE_NAME = "
             "k.TABLE_NAME WHERE k.TABLE_SCHEMA = DATABASE() AND k.TABLE_NAME = '%1' AND "
             "k.REFERENCED_TABLE_NAME IS NOT NULL;\n")
        .arg(literal);
}

} // namespace

// The same DBMS, seed and index give the same case again, because every choice is drawn from one
// generator in a fixed order; a draw added or moved changes all the choices after it. Seed 1 with
// index 2 on PostgreSQL starts the generator from 7777 + 62 + 2 = 7841.
ForeignKeyCase GenerateForeignKeys(const std::string& dbms, std::uint64_t seed, int index)
{
    std::mt19937_64 d(seed * 7777ULL + static_cast<std::uint64_t>(index) * 31ULL +
                      (dbms == "SQLite" ? 1 : dbms == "PostgreSQL" ? 2 : 3));
    ForeignKeyCase c;
    c.dbms = dbms;
    static const char* parents[] = {"fk_p", "Parent \"one\"", "p`q;--", "\xE8\xA6\xAA"};
    static const char* children[] = {"fk_c", "child 'x'", "Child#2", "ki\xC3\xB0"};
    const QString base = QString::fromUtf8(parents[d() % std::size(parents)]);
    // Both parents share the base name and differ only in the 1_ or 2_ before the index, so they
    // never collide.
    c.parent1 = base + L("1_") + QString::number(index);
    c.parent2 = base + L("2_") + QString::number(index);
    c.child = QString::fromUtf8(children[d() % std::size(children)]) + L("_") +
              QString::number(index);
    c.columns = {L("a"), d() % 2 ? L("b \"2\"") : L("b"), L("c")};
    static const char* rules[] = {"", " ON DELETE CASCADE", " ON DELETE SET NULL",
                                  " ON UPDATE CASCADE"};
    // Two of the keys point to the first parent, one at its primary key and one at its unique
    // column u, so a key cannot be told apart by its parent table alone.
    QStringList keys = {
        L("(%1) REFERENCES %2 (%3)").arg(Quote(dbms, c.columns[0]), Quote(dbms, c.parent1), Quote(dbms, L("id"))),
        L("(%1) REFERENCES %2 (%3)").arg(Quote(dbms, c.columns[1]), Quote(dbms, c.parent2), Quote(dbms, L("id"))),
        L("(%1) REFERENCES %2 (%3)").arg(Quote(dbms, c.columns[2]), Quote(dbms, c.parent1), Quote(dbms, L("u"))),
    };
    for (QString& k : keys)
        k += QString::fromUtf8(rules[d() % std::size(rules)]);
    std::shuffle(keys.begin(), keys.end(), d);
    // The left gets 2 or 3 keys and the right from 0 to one fewer. Both are taken from the front
    // of the same list, so the right holds a true subset and the copies only have to add keys.
    // With 3 and 1, two keys are missing.
    const int onLeft = 2 + static_cast<int>(d() % 2);
    const int onRight = static_cast<int>(d() % static_cast<std::uint64_t>(onLeft));
    c.left = keys.mid(0, onLeft);
    if (index % 2 && dbms == "SQLite") {
        // The same keys declared in another order: alike (SQLite's keys have no names; MariaDB
        // names them by their place, so there they differ in name).
        c.right = c.left;
        std::reverse(c.right.begin(), c.right.end());
    } else {
        c.right = keys.mid(0, onRight);
        std::shuffle(c.right.begin(), c.right.end(), d);
    }
    return c;
}

// Makes one side from nothing, whatever an earlier case left there. The child is dropped before
// its parents and created after them, and the parents' rows go in before the child's, since its
// keys refer to them.
QString ForeignKeyScript(const ForeignKeyCase& c, bool left)
{
    const std::string& m = c.dbms;
    const QString cascade = m == "PostgreSQL" ? L(" CASCADE") : QString();
    QString s;
    // With the checks off, MariaDB drops a parent even if some other table still refers to it;
    // CASCADE does that job on PostgreSQL. They are turned on again before the tables are made, so
    // the inserts are checked.
    if (m == "MariaDB")
        s += L("SET FOREIGN_KEY_CHECKS = 0;\n");
    for (const QString& t : {c.child, c.parent1, c.parent2})
        s += L("DROP TABLE IF EXISTS %1%2;\n").arg(Quote(m, t), cascade);
    if (m == "MariaDB")
        s += L("SET FOREIGN_KEY_CHECKS = 1;\n");
    // InnoDB takes no TEXT column in a foreign key, and the child's third column refers to u.
    const QString text = m == "MariaDB" ? L("VARCHAR(20)") : L("TEXT");
    s += L("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, u %2 UNIQUE);\n")
             .arg(Quote(m, c.parent1), text);
    s += L("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY);\n").arg(Quote(m, c.parent2));
    // The three key columns allow NULL, which ON DELETE SET NULL needs.
    QStringList defs{L("id INTEGER NOT NULL PRIMARY KEY"), Quote(m, c.columns[0]) + L(" INTEGER"),
                     Quote(m, c.columns[1]) + L(" INTEGER"), Quote(m, c.columns[2]) + L(" ") + text};
    for (const QString& k : left ? c.left : c.right)
        defs << L("FOREIGN KEY ") + k;
    s += L("CREATE TABLE %1 (\n  %2\n);\n").arg(Quote(m, c.child), defs.join(L(",\n  ")));
    s += L("INSERT INTO %1 VALUES (1, 'one');\n").arg(Quote(m, c.parent1));
    s += L("INSERT INTO %1 VALUES (1);\n").arg(Quote(m, c.parent2));
    // The first row satisfies all three possible keys, and the second has NULL in each key column,
    // which no key checks.
    s += L("INSERT INTO %1 VALUES (1, 1, 1, 'one'), (2, NULL, NULL, NULL);\n").arg(Quote(m, c.child));
    return s;
}

// Returns an empty string when all went well. A text that begins with (setup) means the case could
// not be prepared or read, and the caller tells it from a real fault by that prefix, so it must
// stay in front.
QString CopyForeignKeys(const ForeignKeyCase& c, const QString& leftDsn, const QString& rightDsn)
{
    QString error;
    if (!RunClient(c.dbms, leftDsn, ForeignKeyScript(c, true), &error) ||
        !RunClient(c.dbms, rightDsn, ForeignKeyScript(c, false), &error))
        return L("(setup) the script failed: ") + error;
    const std::optional<QStringList> rowsBefore =
        RunClient(c.dbms, rightDsn, L("SELECT COUNT(*) FROM %1;\n").arg(Quote(c.dbms, c.child)), &error);
    KQConnection source, target;
    if (source.Open(leftDsn) != 1 || target.Open(rightDsn) != 1)
        return L("(setup) no connection");
    source.m_useDbTransaction = target.m_useDbTransaction = 1;
    KQComparisonOptions options;
    options.ForeignKeyFlags.nUpdateRule = 1;
    options.ForeignKeyFlags.nDeleteRule = 1;
    QStringList said;
    int remaining = -1;
    // Holds every difference already tried, whether its copy succeeded or not, so a refused one is
    // not chosen again and cannot keep the loop going.
    std::vector<QString> refused;
    // One difference is copied per round, and everything is described and compared again, because
    // a copy changes the target and row numbers hold only for their own result. With two keys
    // missing and both copies working, the rounds find 2, 1 and 0 differences, and the third ends
    // the loop. The count is taken before the round's copy, so it takes one more round to see the
    // last copy's effect.
    for (int round = 0; round < 8; ++round) {
        KQTableInfo left = Descriptor(&source, c.child);
        KQTableInfo right = Descriptor(&target, c.child);
        KQDataCompareResult result;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQRunForeignKeyComparison(&left, &right, options, progress, stop, result);
        if (result.outcome != KQCompareOutcome::Complete)
            return L("the foreign key comparison did not complete");
        remaining = static_cast<int>(result.differenceRows.size());
        // Only the first round can judge this, before any copy has touched the right. The sorted
        // lists are equal only for the reversed SQLite case; elsewhere the right has fewer keys.
        if (round == 0 && remaining > 0) {
            QStringList a = c.left, b = c.right;
            a.sort();
            b.sort();
            if (a == b)
                return L("the comparison shows %1 foreign key difference(s) between the same "
                         "keys declared in another order")
                    .arg(remaining);
        }
        int chosen = -1;
        for (const std::uint32_t row : result.differenceRows) {
            const KQRow* l = result.left->store.GetRow(static_cast<int>(row));
            const KQRow* r = result.right->store.GetRow(static_cast<int>(row));
            // Identifies a difference by the first cell of both sides, since its row number may
            // change from round to round.
            const QString id = (l ? l->GetCell(0) : QString()) + L("|") + (r ? r->GetCell(0) : QString());
            KQCopyRowButtonsInput in;
            in.kind = kForeignKeys;
            in.leftDbType = source.m_dbType;
            in.rightDbType = target.m_dbType;
            in.leftObjectKind = in.rightObjectKind = KQ_OBJ_TABLE;
            in.row = static_cast<int>(row);
            in.rowCount = result.left->store.GetRowCount();
            in.leftMark = static_cast<int>(result.left->store.GetRow(static_cast<int>(row))->GetData());
            in.rightMark = static_cast<int>(result.right->store.GetRow(static_cast<int>(row))->GetData());
            if (std::find(refused.begin(), refused.end(), id) == refused.end() &&
                KQDiffCopyRowButtons(in).copyToRight) {
                chosen = static_cast<int>(row);
                refused.push_back(id); // each difference is copied once
                break;
            }
        }
        if (chosen < 0)
            break;
        // A refusal does not end the test here; its text is kept and shown if differences remain.
        const KQStructSyncResult r = KQSynchronizeForeignKeys(
            &left, &right, result.left.get(), result.right.get(), chosen, 0, nullptr, options);
        said << (r.result ? L("copy said done") : L("copy refused: ") + r.errorText);
    }
    QStringList problems;
    if (remaining != 0)
        problems << L("the comparison still shows %1 foreign key difference(s) after the copies (%2)")
                        .arg(remaining)
                        .arg(said.join(L("; ")));
    // The client is a separate session, so it sees only those copies that were committed.
    std::optional<QStringList> l = RunClient(c.dbms, leftDsn, ForeignKeysQuery(c), &error);
    std::optional<QStringList> r = RunClient(c.dbms, rightDsn, ForeignKeysQuery(c), &error);
    if (!l || !r)
        return L("(setup) the client could not read the foreign keys: ") + error;
    l->sort();
    r->sort();
    // Keeping fields 0 to 4 cuts off the last one, seq: fk_p1_0|a|'id'|NO ACTION|CASCADE|0 loses
    // its final |0.
    if (c.dbms == "SQLite") {
        // SQLite numbers its keys by place: the order is not the structure.
        for (QStringList* list : {&*l, &*r})
            for (QString& line : *list)
                line = line.section(QLatin1Char('|'), 0, 4);
        l->sort();
        r->sort();
    }
    if (*l != *r)
        problems << L("the client finds other foreign keys on the right:\n  left:  %1\n  right: %2")
                        .arg(l->join(L(" / ")), r->join(L(" / ")));
    // SQLite cannot add a foreign key to an existing table, so the table has to be rebuilt and its
    // rows carried over. The script put in two rows, and the count must be the same after the
    // copies; their values are not compared.
    const std::optional<QStringList> rowsAfter =
        RunClient(c.dbms, rightDsn, L("SELECT COUNT(*) FROM %1;\n").arg(Quote(c.dbms, c.child)), &error);
    if (rowsBefore != rowsAfter)
        problems << L("the child's rows were %1, now %2")
                        .arg(rowsBefore.value_or(QStringList()).join(QString()),
                             rowsAfter.value_or(QStringList()).join(QString()));
    if (qEnvironmentVariableIsSet("KQ_ROUNDTRIP_TRACE"))
        qInfo("foreign keys: left %s / right %s / %s", qPrintable(l->join(L(" / "))),
              qPrintable(r->join(L(" / "))), qPrintable(said.join(L("; "))));
    return problems.join(L("\n"));
}

} // namespace kqroundtrip
