// The restore's strict reader of command records: the forms the program's writers build are
// read and built again; every other text is no data command, whatever quotes or comments hide.

#include "core/sqltext/scriptsplitter.h"
#include "sync/restore/restorecheck.h"
#include "sync/restore/savedrecord.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Reads command records as text and checks, through three groups of tests, what KQReadSavedRecord
// makes of them in a given SQL dialect. The first group compares the rebuilt statement, its table
// and its marker count, and reads the rebuilt text a second time; the second feeds the reader
// randomly edited records and checks those it takes. The last group compares the record's shape
// and the list of values taken out of it. Two smaller tests cover the texts made from a record's
// first words and from a list of tables. The dialect constants here are shared by the tables of
// cases, and none of the tests opens a database.
const KQSqlDialect kPg = KQSqlDialect::PostgreSQL();
// With false a backslash inside a plain quoted string is an escape, so 'x\'y' is one string
// holding x'y. Under kPg the same string would end at the second quote.
const KQSqlDialect kPgOff = KQSqlDialect::PostgreSQL(false);
const KQSqlDialect kMaria = KQSqlDialect::MySQL();
// With false a backslash is an ordinary character, so 'C:\' is a complete string; under kMaria
// that last quote would be escaped and the string would run on.
const KQSqlDialect kMariaNoEscapes = KQSqlDialect::MySQL(false);
const KQSqlDialect kSqlite = KQSqlDialect::SQLite();

// One row of the table: a record, the dialect it is read in and what must come back. A refused row
// can leave out table and markers, because the test returns before it compares them.
struct RecordCase
{
    const char* name;
    KQSqlDialect dialect;
    const char* record;
    const char* rebuilt; // null: refused
    // The table name as the record spells it, quotes and schema included, such as "public"."t" or
    // [a b]. A row whose record is taken must give it, or the comparison is against an empty name.
    const char* table = "";
    // How many ? the record holds outside its strings.
    int markers = 0;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of RecordCase.
// Without it a failure would show the row as raw bytes instead of its name.
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedRecord : public testing::TestWithParam<RecordCase>
{
};

TEST_P(SavedRecord, IsReadWholeOrRefused)
{
    const RecordCase& c = GetParam();
    KQSavedRecord r;
    const bool read = KQReadSavedRecord(QString::fromUtf8(c.record), c.dialect, &r);
    // The assertion ends the test when taken and refused are mixed up, so the lines below compare
    // a record that was really read. For a text that should have been refused, the message shows
    // what the reader built from it.
    ASSERT_EQ(read, c.rebuilt != nullptr) << r.text.toStdString();
    if (!read)
        return;
    // The rebuilt text is in one normal form, not a copy of the record: spacing is evened out, hex
    // digits become upper case and PostgreSQL's E'' and $q$ strings become plain ones. So
    // E'it\'s\n' comes back as 'it''s' with a real line break before the closing quote.
    EXPECT_EQ(r.text, QString::fromUtf8(c.rebuilt));
    EXPECT_EQ(r.table, QString::fromUtf8(c.table));
    EXPECT_EQ(r.markers, c.markers);
    // What runs reads back as itself.
    KQSavedRecord again;
    // The second reading uses the same dialect, as the quoting in r.text is right for that one
    // only. A rebuilt form the reader refused or changed again would show that the two sides
    // disagree on the grammar.
    ASSERT_TRUE(KQReadSavedRecord(r.text, c.dialect, &again));
    EXPECT_EQ(again.text, r.text);
}

// Records changed a character at a time (quotes, escapes, comment and statement characters put
// in or taken out): whatever the reader takes, the statement it builds is one statement as the
// session reads it, holds no comment, and reads back as itself.
TEST(SavedRecordMutations, WhatIsTakenIsOneStatementWithoutComments)
{
    struct Seed
    {
        KQSqlDialect dialect;
        const char* record;
    };
    // The seeds mix quoting forms, so that one edit can move the end of a string. Taking the
    // backslash out of 'a\'' in the kMaria seed, for example, joins the two quotes into an escaped
    // one, and the string then swallows the condition up to the next quote.
    const Seed seeds[] = {
        {kPg, "UPDATE \"s\".\"t\" SET \"v\" = E'a\\'b' WHERE (\"id\" = 7 AND format('%s', \"n\") "
              "COLLATE \"C\" = CAST('1.5' AS TEXT))"},
        {kPgOff, "INSERT INTO t (a, b) VALUES ('x\\'y', $q$z$q$)"},
        {kMaria, "DELETE FROM `d`.`t` WHERE (`k` = 'a\\'' AND CONVERT(`k` USING utf8mb4) COLLATE "
                 "utf8mb4_bin = 'a')"},
        {kMariaNoEscapes, "INSERT INTO `t` (`v`, w) VALUES ('C:\\', b'1')"},
        {kSqlite, "UPDATE [t] SET \"v\" = CAST(X'FF' AS TEXT) WHERE (CAST(\"k\" AS TEXT) = 'a' "
                  "COLLATE BINARY)"},
    };
    const QString inserts = QStringLiteral("';\"`\\-/*#()$[]!Ee\n,?.");
    // A fixed start makes each run produce the same texts, so a failure can be repeated. The state
    // runs on across rounds and seeds: one more or one fewer call of next changes all the texts
    // after it.
    quint32 seed = 7;
    // A linear congruential generator that relies on unsigned wrap-around. It returns 0 to n - 1
    // from the upper 16 bits, because the low bits of such a generator repeat after short periods;
    // n must not be 0. The first call, next(3), takes the state from 7 to 3429651764, whose upper
    // half 52332 gives 0, so the first round makes a single edit.
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Counts the texts that reached the checks, for the expectation after the loops.
    int taken = 0;
    for (const Seed& k : seeds) {
        const QString original = QString::fromUtf8(k.record);
        for (int round = 0; round < 3000; ++round) {
            // Each round starts from the seed again, so edits do not pile up and a text is at most
            // three edits away from a valid record.
            QString text = original;
            for (int edits = 1 + int(next(3)); edits > 0; --edits) {
                // The range includes text.size(), the place behind the last character, so that
                // something can also be appended. It also keeps the argument of next above 0 when
                // the text is empty.
                const qsizetype at = qsizetype(next(quint32(text.size() + 1)));
                // About half the edits remove a character. Behind the last character there is
                // nothing to remove, so that case inserts instead; next(2) comes first in the
                // condition and is drawn either way.
                if (next(2) == 0 && at < text.size())
                    text.remove(at, 1);
                else
                    text.insert(at, inserts[qsizetype(next(quint32(inserts.size())))]);
            }
            KQSavedRecord r;
            // A refusal is never a failure here, since most edits break the grammar and the test
            // can't tell which should. Only what the reader takes has to keep the rules below.
            if (!KQReadSavedRecord(text, k.dialect, &r))
                continue;
            ++taken;
            // The expectations print the rebuilt statement; the trace adds the edited text it came
            // from, which is needed to repeat the case.
            SCOPED_TRACE(text.toStdString());
            // KQSingleStatement has to hand back the very same text. A second statement hidden
            // behind a misread quote would make the two differ.
            EXPECT_EQ(KQSingleStatement(r.text, k.dialect), r.text) << r.text.toStdString();
            // The blanking changes its argument in place, so it works on a copy. Any comment in
            // the statement would leave the copy different from r.text.
            QString blanked = r.text;
            KQBlankAllSqlComments(blanked, k.dialect);
            EXPECT_EQ(blanked, r.text);
            KQSavedRecord again;
            ASSERT_TRUE(KQReadSavedRecord(r.text, k.dialect, &again)) << r.text.toStdString();
            EXPECT_EQ(again.text, r.text);
        }
    }
    // Keeps the test from passing empty: if the reader refused nearly all of the 15,000 texts
    // (five seeds, 3,000 rounds each), the checks in the loop would hardly have run.
    EXPECT_GT(taken, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SavedRecord,
    testing::Values(
        // What the writers build, on each DBMS.
        RecordCase{"PgBackupInsert", kPg,
                   "INSERT INTO \"public\".\"t\"( \"id\", \"v\", \"b\", \"d\", \"n\" ) VALUES (1, "
                   "'it''s', ?, {ts '2024-01-31 10:11:12.5'}, -1e-07 )",
                   "INSERT INTO \"public\".\"t\" (\"id\", \"v\", \"b\", \"d\", \"n\") VALUES (1, "
                   "'it''s', ?, {ts '2024-01-31 10:11:12.5'}, -1e-07)",
                   "\"public\".\"t\"", 1},
        RecordCase{
            "PgSyncUpdateExactForms", kPg,
            "UPDATE \"s\".\"t\" SET \"v\" = 'a\\b' ,\"w\" = decode('00ff', 'hex')  WHERE ( "
            "\"id\" = 7 AND \"v\" COLLATE \"C\" = 'x' AND format('%s', \"n\") COLLATE \"C\" "
            "= CAST('1.50' AS TEXT) AND \"z\" IS NULL)",
            "UPDATE \"s\".\"t\" SET \"v\" = 'a\\b', \"w\" = decode('00FF', 'hex') WHERE "
            "(\"id\" = 7 AND \"v\" COLLATE \"C\" = 'x' AND format('%s', \"n\") COLLATE \"C\" = "
            "CAST('1.50' AS TEXT) AND \"z\" IS NULL)",
            "\"s\".\"t\""},
        RecordCase{"PgBackslashWrittenForTheSessionWithoutStandardStrings", kPgOff,
                   "INSERT INTO t (v) VALUES ('a\\\\b')", "INSERT INTO t (v) VALUES ('a\\\\b')",
                   "t"},
        RecordCase{"PgEscapeStringWrittenAgainAsPlain", kPg,
                   "INSERT INTO t (v) VALUES (E'it\\'s\\n')",
                   "INSERT INTO t (v) VALUES ('it''s\n')", "t"},
        RecordCase{"PgDollarQuote", kPg, "INSERT INTO t (v) VALUES ($q$a;'b$q$)",
                   "INSERT INTO t (v) VALUES ('a;''b')", "t"},
        RecordCase{"MariaBackslashEscapes", kMaria,
                   "INSERT INTO `d`.`t`( `v`, `b` ) VALUES ('C:\\\\x\\'s', b'1' )",
                   "INSERT INTO `d`.`t` (`v`, `b`) VALUES ('C:\\\\x''s', b'1')", "`d`.`t`"},
        RecordCase{"MariaNoBackslashEscapes", kMariaNoEscapes,
                   "INSERT INTO `t`( `v` ) VALUES ('C:\\' )",
                   "INSERT INTO `t` (`v`) VALUES ('C:\\')", "`t`"},
        RecordCase{"MariaDeleteExactCondition", kMaria,
                   "DELETE FROM `d`.`t` WHERE ( `k` = 'a' AND CONVERT(`k` USING utf8mb4) COLLATE "
                   "utf8mb4_bin = 'a')",
                   "DELETE FROM `d`.`t` WHERE (`k` = 'a' AND CONVERT(`k` USING UTF8MB4) COLLATE "
                   "utf8mb4_bin = 'a')",
                   "`d`.`t`"},
        RecordCase{"SqliteBlobTextAndCollate", kSqlite,
                   "UPDATE \"main\".\"t\" SET \"v\" = CAST(X'ff00' AS TEXT)  WHERE ( "
                   "CAST(\"k\" AS TEXT) = 'a' COLLATE BINARY)",
                   "UPDATE \"main\".\"t\" SET \"v\" = CAST(X'FF00' AS TEXT) WHERE (CAST(\"k\" AS "
                   "TEXT) = 'a' COLLATE BINARY)",
                   "\"main\".\"t\""},
        RecordCase{"SqliteBracketsAndQuoteInName", kSqlite,
                   "INSERT INTO [a b] (\"c\"\"d\") VALUES (NULL)",
                   "INSERT INTO [a b] (\"c\"\"d\") VALUES (NULL)", "[a b]"},
        // SQLite ends a bracketed name at its first ']'.
        RecordCase{"SqliteBracketEndsAtTheFirstClose", kSqlite,
                   "INSERT INTO [a]]b] (c) VALUES (NULL)", nullptr},
        // A hidden second statement, a comment, a call, a second table: refused.
        RecordCase{"PgCommentBeforeTheContinuedString", kPg,
                   "INSERT INTO t (v) VALUES (E'a' -- c\n'\\'' ); COMMIT; DROP TABLE victim; --')",
                   nullptr},
        RecordCase{"PgContinuedString", kPg, "INSERT INTO t (v) VALUES ('a'\n'b')", nullptr},
        RecordCase{"PgSetConfigInAValue", kPg,
                   "INSERT INTO t (id, v) VALUES (1, set_config('standard_conforming_strings', "
                   "'off', false))",
                   nullptr},
        RecordCase{"PgStringReadWithoutStandardStrings", kPgOff,
                   "INSERT INTO t (v) VALUES ('\\'' ); COMMIT; DROP TABLE victim; --')", nullptr},
        RecordCase{"PgNulByEscape", kPg, "INSERT INTO t (v) VALUES (E'\\000')", nullptr},
        RecordCase{"MariaExecutableComment", kMaria,
                   "DELETE FROM r /*!, victim USING victim LEFT JOIN r ON r.a = victim.a */ WHERE "
                   "victim.a = 7",
                   nullptr},
        RecordCase{"MariaDeleteOfTwoTables", kMaria,
                   "DELETE FROM r, victim USING victim LEFT JOIN r ON r.a = victim.a WHERE "
                   "victim.a = 7",
                   nullptr},
        RecordCase{"MariaUpdateOfTwoTables", kMaria,
                   "UPDATE r, victim SET victim.a = 1 WHERE (a = 1)", nullptr},
        RecordCase{"MariaHashComment", kMaria, "INSERT INTO t (v) VALUES ('a') #'", nullptr},
        RecordCase{"MariaDoubleQuotedIsAString", kMaria, "UPDATE \"t\" SET a = 1 WHERE (a = 2)",
                   nullptr},
        RecordCase{"MariaNoEscapesEndsTheString", kMariaNoEscapes,
                   "INSERT INTO t (v) VALUES ('C:\\'); DROP TABLE victim; #')", nullptr},
        RecordCase{"SqliteSubquery", kSqlite, "DELETE FROM t WHERE (a = (SELECT a FROM victim))",
                   nullptr},
        RecordCase{"SqliteSecondStatement", kSqlite,
                   "INSERT INTO t (v) VALUES ('a'); DROP TABLE victim", nullptr},
        RecordCase{"TrailingSemicolon", kSqlite, "INSERT INTO t (v) VALUES (1);", nullptr},
        RecordCase{"DeleteWithoutCondition", kSqlite, "DELETE FROM t", nullptr},
        RecordCase{"MoreValuesThanColumns", kSqlite, "INSERT INTO t (a) VALUES (1, 2)", nullptr},
        RecordCase{"InsertFromASelect", kSqlite, "INSERT INTO t (a) SELECT a FROM victim", nullptr},
        RecordCase{"ANumberRunIntoAWord", kSqlite, "INSERT INTO t (a) VALUES (1e5x)", nullptr},
        RecordCase{"AnOdbcEscapeHoldingSql", kSqlite, "INSERT INTO t (a) VALUES ({fn user()})",
                   nullptr}));

TEST(SavedRecordWords, FirstWordsOfALongRecordAreCut)
{
    // Leading blanks go, and a run of blanks and line breaks becomes one space, so the words fit
    // on one line of a message.
    EXPECT_EQ(KQRecordFirstWords(u"  DROP\r\n TABLE  x"), QStringLiteral("DROP TABLE x"));
    // Of 200 characters the first 60 stay and three dots follow, 63 in all.
    const QString shown = KQRecordFirstWords(QString(200, QLatin1Char('a')));
    EXPECT_EQ(shown, QString(60, QLatin1Char('a')) + QStringLiteral("..."));
}

// The restore's question names every table of the file: one table spelled ten ways no longer
// hides an eleventh; past twenty names it says how many more there are.
TEST(RestoreQuestion, NamesEveryTableOrHowManyMore)
{
    // Ten different strings, and the expected text lists them as they are: names are not folded by
    // case, quotes or schema.
    QStringList spellings;
    for (const char* s : {"victim2", "\"victim2\"", "public.victim2", "\"public\".victim2",
                          "public.\"victim2\"", "\"public\".\"victim2\"", "VICTIM2",
                          "Victim2", "vIctim2", "viCtim2"})
        spellings << QString::fromUtf8(s);
    QStringList many;
    for (int i = 1; i <= 23; ++i)
        many << QStringLiteral("t%1").arg(i);
    struct Case
    {
        const char* label;
        QStringList tables;
        QString text;
    };
    // Eleven names are below the limit and are listed in full. With 21 the first twenty are
    // followed by "and 1 more table" in the singular, with 23 by "and 3 more tables".
    const Case cases[] = {
        {"ElevenTables", spellings + QStringList{QStringLiteral("victim")},
         spellings.join(QStringLiteral(", ")) + QStringLiteral(", victim")},
        {"TwentyOne", many.mid(0, 21),
         many.mid(0, 20).join(QStringLiteral(", ")) + QStringLiteral(" and 1 more table")},
        {"TwentyThree", many,
         many.mid(0, 20).join(QStringLiteral(", ")) + QStringLiteral(" and 3 more tables")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KQRestoreTablesText(c.tables), c.text);
    }
}

} // namespace

// Records of one form share one prepared statement: the literals that bind as themselves are
// taken out as markers of the shape, each with its own type; a literal a function or a
// collation reads stays in the text, and so does a number that would change its meaning bound.
struct ShapeCase
{
    const char* name;
    KQSqlDialect dialect;
    const char* record;
    // The statement with a ? for each value taken out; literals that stay are part of the text, so
    // two records that differ in such a literal have different shapes.
    const char* shape;
    // In the order of the markers in the shape, with as many entries as the shape has markers;
    // empty when no value was taken out.
    const char* values; // each marker's value as "kind:text", joined by " | "
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedRecordShape : public testing::TestWithParam<ShapeCase>
{
};

// Turns the list of values into one string, so that kind, content and order are compared at once
// and a failure shows the whole list.
TEST_P(SavedRecordShape, TakesOutTheValuesThatBindAsThemselves)
{
    const ShapeCase& c = GetParam();
    KQSavedRecord r;
    ASSERT_TRUE(KQReadSavedRecord(QString::fromUtf8(c.record), c.dialect, &r));
    EXPECT_EQ(r.shape, QString::fromUtf8(c.shape));
    QStringList values;
    for (const KQSavedValue& v : r.values) {
        // There is no default branch: a value of a kind not listed would add no entry, and the
        // joined text would come out short.
        switch (v.kind) {
        case KQSavedValue::Kind::Parameter:
            // The number counts the record's own markers from 0, not the places in the shape. In
            // SqliteEveryKind the record's only ? is the fifth marker of the shape and still
            // param:0.
            values << QStringLiteral("param:%1").arg(v.parameter);
            break;
        case KQSavedValue::Kind::Integer:
            values << QStringLiteral("int:") + v.text;
            break;
        case KQSavedValue::Kind::Real:
            values << QStringLiteral("real:") + v.text;
            break;
        case KQSavedValue::Kind::Decimal:
            values << QStringLiteral("decimal:") + v.text;
            break;
        case KQSavedValue::Kind::Text:
            // The text is the decoded content, without quotes or escapes: 'it''s' gives it's, and
            // a date written {d '2024-01-31'} gives 2024-01-31.
            values << QStringLiteral("text:") + v.text;
            break;
        case KQSavedValue::Kind::Bytes:
            // toHex writes lower-case digits, so the expected bytes must be in lower case too.
            values << QStringLiteral("bytes:") + QString::fromLatin1(v.bytes.toHex());
            break;
        }
    }
    EXPECT_EQ(values.join(QStringLiteral(" | ")), QString::fromUtf8(c.values));
}

// The largest 64-bit integer is 9223372036854775807. One more binds as a real on SQLite and as a
// decimal on PostgreSQL, yet with a minus sign it is still an integer, so the sign has to be read
// with the digits. 1e999 is beyond a double and stays written. An exponent gives a real on SQLite
// and a decimal on PostgreSQL but stays in the text on MariaDB, where such a literal is
// approximate. The names become test names here, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, SavedRecordShape,
    testing::Values(
        ShapeCase{"SqliteEveryKind", kSqlite,
                  "INSERT INTO t (a, b, c, d, e, f) VALUES (5, -0.5, 'it''s', X'00ff', NULL, ?)",
                  "INSERT INTO t (a, b, c, d, e, f) VALUES (?, ?, ?, ?, NULL, ?)",
                  "int:5 | real:-0.5 | text:it's | bytes:00ff | param:0"},
        ShapeCase{"SqliteIntegerBeyond64Bits", kSqlite,
                  "INSERT INTO t (a) VALUES (9223372036854775808)",
                  "INSERT INTO t (a) VALUES (?)", "real:9223372036854775808"},
        ShapeCase{"SqliteSmallestInteger", kSqlite,
                  "INSERT INTO t (a) VALUES (-9223372036854775808)",
                  "INSERT INTO t (a) VALUES (?)", "int:-9223372036854775808"},
        ShapeCase{"SqliteExponentIsReal", kSqlite, "INSERT INTO t (a) VALUES (1e3)",
                  "INSERT INTO t (a) VALUES (?)", "real:1e3"},
        ShapeCase{"SqliteRealTooLargeStaysWritten", kSqlite, "INSERT INTO t (a) VALUES (1e999)",
                  "INSERT INTO t (a) VALUES (1e999)", ""},
        ShapeCase{"PgDecimalIsExact", kPg, "UPDATE t SET a = 12.50, b = 'x' WHERE id = 7",
                  "UPDATE t SET a = ?, b = ? WHERE id = ?", "decimal:12.50 | text:x | int:7"},
        ShapeCase{"PgExponentIsANumeric", kPg, "INSERT INTO t (a) VALUES (-1.5E3)",
                  "INSERT INTO t (a) VALUES (?)", "decimal:-1.5E3"},
        ShapeCase{"MariaExponentStaysWritten", kMaria,
                  "INSERT INTO t (a, b) VALUES (1.5e3, 2.25)",
                  "INSERT INTO t (a, b) VALUES (1.5e3, ?)", "decimal:2.25"},
        ShapeCase{"PgBytesStayWritten", kPg, "INSERT INTO t (a) VALUES (decode('00FF', 'hex'))",
                  "INSERT INTO t (a) VALUES (decode('00FF', 'hex'))", ""},
        ShapeCase{"PgEscapeAndDollarStrings", kPg,
                  "INSERT INTO t (a, b) VALUES (E'a\\nb', $q$c'd$q$)",
                  "INSERT INTO t (a, b) VALUES (?, ?)", "text:a\nb | text:c'd"},
        ShapeCase{"PgIntegerBeyond64BitsIsADecimal", kPg,
                  "INSERT INTO t (a) VALUES (9223372036854775808)",
                  "INSERT INTO t (a) VALUES (?)", "decimal:9223372036854775808"},
        ShapeCase{"MariaHexAndNationalStayWritten", kMaria,
                  "INSERT INTO t (a, b, c) VALUES (X'41', N'n', b'101')",
                  "INSERT INTO t (a, b, c) VALUES (X'41', N'n', b'101')", ""},
        ShapeCase{"MariaBackslashString", kMaria, "DELETE FROM t WHERE a = 'x\\'y' AND b IS NULL",
                  "DELETE FROM t WHERE a = ? AND b IS NULL", "text:x'y"},
        ShapeCase{"CastKeepsItsLiteral", kPg,
                  "DELETE FROM t WHERE CAST(a AS TEXT) = '1' AND b = CAST('2' AS INTEGER)",
                  "DELETE FROM t WHERE CAST(a AS TEXT) = ? AND b = CAST('2' AS INTEGER)",
                  "text:1"},
        ShapeCase{"CastOfAValueKeepsItsLiteral", kSqlite, "INSERT INTO t (a) VALUES (CAST(5 AS TEXT))",
                  "INSERT INTO t (a) VALUES (CAST(5 AS TEXT))", ""},
        ShapeCase{"ConvertAndFormatKeepTheirLiterals", kMaria,
                  "DELETE FROM t WHERE CONVERT('a' USING utf8mb4) = b AND c = 3",
                  "DELETE FROM t WHERE CONVERT('a' USING UTF8MB4) = b AND c = ?", "int:3"},
        ShapeCase{"CollatedLiteralStaysWritten", kMaria,
                  "DELETE FROM t WHERE a = 'x' COLLATE utf8mb4_bin AND b = 'y'",
                  "DELETE FROM t WHERE a = 'x' COLLATE utf8mb4_bin AND b = ?", "text:y"},
        ShapeCase{"MarkerInACollatedOperandStaysAMarker", kMaria,
                  "DELETE FROM t WHERE a = ? COLLATE utf8mb4_bin AND b = ?",
                  "DELETE FROM t WHERE a = ? COLLATE utf8mb4_bin AND b = ?",
                  "param:0 | param:1"},
        ShapeCase{"PgDatesAreMarkers", kPg, "INSERT INTO t (a) VALUES ({d '2024-01-31'})",
                  "INSERT INTO t (a) VALUES (?)", "text:2024-01-31"},
        ShapeCase{"SqliteDatesAreMarkers", kSqlite, "INSERT INTO t (a) VALUES ({d '2024-01-31'})",
                  "INSERT INTO t (a) VALUES (?)", "text:2024-01-31"},
        ShapeCase{"MariaDateTimesAreMarkers", kMaria,
                  "UPDATE t SET a = {ts '2024-01-31 10:11:12.5'}, b = {t '838:59:59'} WHERE c = "
                  "{d '2024-01-31'} AND CAST(d AS DATE) = CAST({d '2024-02-01'} AS DATE)",
                  "UPDATE t SET a = ?, b = ? WHERE c = ? AND CAST(d AS DATE) = CAST({d "
                  "'2024-02-01'} AS DATE)",
                  "text:2024-01-31 10:11:12.5 | text:838:59:59 | text:2024-01-31"}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });
