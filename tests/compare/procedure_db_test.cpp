// The stored procedure comparison, shown and silent, on the DBMSs that have stored procedures
// (PostgreSQL, MariaDB): line walks, blank lines and line ends, case, the body option, a
// procedure that cannot be read, and a stop.

#include "schemafixture.h"

#include "compare/schema/procedurecompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/texthelpers.h"

#include "support/recordingboxes.h"
#include "support/tracecapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace kqtest;

namespace {

// Each DBMS's statements for one case: the left and the right procedure.
struct Bodies
{
    QString left;
    QString right;
};

struct ShownCase
{
    std::string name;
    Bodies postgres;
    Bodies mariadb;
    std::function<void(KQComparisonOptions&)> options;
    // Expected rows per DBMS: left, right, difference rows.
    std::vector<std::string> pgLeft, pgRight;
    std::vector<std::uint32_t> pgDifferences;
    std::vector<std::string> myLeft, myRight;
    std::vector<std::uint32_t> myDifferences;
    int silent; // the silent answer
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

QString Pg(const QString& body)
{
    return QStringLiteral("CREATE PROCEDURE {t}() LANGUAGE sql AS $$%1$$").arg(body);
}

QString My(const QString& body)
{
    return QStringLiteral("CREATE PROCEDURE {t}() %1").arg(body);
}

std::vector<ShownCase> ShownCases()
{
    const std::string pgHead = "0:CREATE OR REPLACE PROCEDURE public.kq25_";
    auto caseOn = [](KQComparisonOptions& o) { o.nProcCaseSensitive = 1; };
    return {
        // Three lines against the same first two. (PostgreSQL closes every body with its own
        // line, so there the third line stands against that one.)
        {"ThreeLinesAgainstTwo",
         {Pg("\nSELECT 1;\nSELECT 2;\nSELECT 3;\n"), Pg("\nSELECT 1;\nSELECT 2;\n")},
         {My("SELECT 1\n, 2\n, 3"), My("SELECT 1\n, 2")},
         {},
         {pgHead + "threelinesagainsttwo()", "0: LANGUAGE sql", "0:AS $procedure$", "0:SELECT 1;",
          "0:SELECT 2;", "111000:SELECT 3;", "111000:$procedure$", "222000:-- owner: {owner}"},
         {pgHead + "threelinesagainsttwo()", "0: LANGUAGE sql", "0:AS $procedure$", "0:SELECT 1;",
          "0:SELECT 2;", "111000:$procedure$", "111000:-- owner: {owner}", "333000:"},
         {5, 6, 7},
         {"0:CREATE PROCEDURE `kq25_threelinesagainsttwo`()", "0:SELECT 1", "0:, 2", "222000:, 3"},
         {"0:CREATE PROCEDURE `kq25_threelinesagainsttwo`()", "0:SELECT 1", "0:, 2", "333000:"},
         {3},
         0},
        // Blank lines and CR LF against LF: the same lines.
        {"BlankLinesAndLineEnds",
         {Pg("\r\nSELECT 1;\r\n\r\n\r\nSELECT 2;\r\n"), Pg("\nSELECT 1;\nSELECT 2;\n")},
         {My("BEGIN\r\nSELECT 1;\r\n\r\n\r\nSELECT 2;\r\nEND"),
          My("BEGIN\nSELECT 1;\nSELECT 2;\nEND")},
         {},
         {pgHead + "blanklinesandlineends()", "0: LANGUAGE sql", "0:AS $procedure$", "0:SELECT 1;",
          "0:SELECT 2;", "0:$procedure$", "0:-- owner: {owner}"},
         {pgHead + "blanklinesandlineends()", "0: LANGUAGE sql", "0:AS $procedure$", "0:SELECT 1;",
          "0:SELECT 2;", "0:$procedure$", "0:-- owner: {owner}"},
         {},
         {"0:CREATE PROCEDURE `kq25_blanklinesandlineends`()", "0:BEGIN", "0:SELECT 1;",
          "0:SELECT 2;", "0:END"},
         {"0:CREATE PROCEDURE `kq25_blanklinesandlineends`()", "0:BEGIN", "0:SELECT 1;",
          "0:SELECT 2;", "0:END"},
         {},
         1},
        // Lines that differ in case: equal without the case flag ...
        {"LinesDifferInCase",
         {Pg("\nselect 1;\n"), Pg("\nSELECT 1;\n")},
         {My("BEGIN\nselect 1;\nEND"), My("BEGIN\nSELECT 1;\nEND")},
         {},
         {pgHead + "linesdifferincase()", "0: LANGUAGE sql", "0:AS $procedure$", "0:select 1;",
          "0:$procedure$", "0:-- owner: {owner}"},
         {pgHead + "linesdifferincase()", "0: LANGUAGE sql", "0:AS $procedure$", "0:SELECT 1;",
          "0:$procedure$", "0:-- owner: {owner}"},
         {},
         {"0:CREATE PROCEDURE `kq25_linesdifferincase`()", "0:BEGIN", "0:select 1;", "0:END"},
         {"0:CREATE PROCEDURE `kq25_linesdifferincase`()", "0:BEGIN", "0:SELECT 1;", "0:END"},
         {},
         1},
        // ... and different with it.
        {"LinesDifferInCaseFlagOn",
         {Pg("\nselect 1;\n"), Pg("\nSELECT 1;\n")},
         {My("BEGIN\nselect 1;\nEND"), My("BEGIN\nSELECT 1;\nEND")},
         caseOn,
         {pgHead + "linesdifferincaseflagon()", "0: LANGUAGE sql", "0:AS $procedure$",
          "111000:select 1;", "0:$procedure$", "0:-- owner: {owner}"},
         {pgHead + "linesdifferincaseflagon()", "0: LANGUAGE sql", "0:AS $procedure$",
          "111000:SELECT 1;", "0:$procedure$", "0:-- owner: {owner}"},
         {3},
         {"0:CREATE PROCEDURE `kq25_linesdifferincaseflagon`()", "0:BEGIN", "111000:select 1;",
          "0:END"},
         {"0:CREATE PROCEDURE `kq25_linesdifferincaseflagon`()", "0:BEGIN", "111000:SELECT 1;",
          "0:END"},
         {2},
         0},
    };
}

// Both sides' procedures, and descriptors that name them.
template <class Param> class ProcedureDb : public SchemaDbTest<Param>
{
protected:
    void SetUp() override
    {
        if (this->Dbms().name == "SQLite")
            GTEST_SKIP() << "SQLite has no stored procedures";
        SchemaDbTest<Param>::SetUp();
    }

    // Both sides' procedures; the descriptors name them.
    void MakePair(const QString& name, const Bodies& bodies)
    {
        this->Make(0, {bodies.left}, name);
        this->Make(1, {bodies.right}, name);
        lt.m_connection = &this->left;
        rt.m_connection = &this->right;
        lt.m_name = rt.m_name = name;
        lt.m_kind = rt.m_kind = KQ_OBJ_PROCEDURE;
    }

    // The rows with what the procedures' texts say of this session: on PostgreSQL "{owner}"
    // as its user; on MariaDB "CREATE PROCEDURE" as the head reads, with the sql_mode the
    // procedure was made under and its DEFINER.
    std::vector<std::string> Filled(std::vector<std::string> rows)
    {
        const bool pg = this->Is("PostgreSQL");
        odbc::Statement st(*this->left.Database());
        std::optional<QString> said;
        if (!odbc::Succeeded(st.execDirect(
                pg ? QStringLiteral("SELECT quote_ident(current_user)")
                   : QStringLiteral(
                         "SELECT CONCAT('/* sql_mode=', @@SESSION.sql_mode, ' */ CREATE "
                         "DEFINER=`', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '`@`', "
                         "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '` PROCEDURE')"))) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &said)))
            return rows;
        const std::string placeholder = pg ? "{owner}" : "CREATE PROCEDURE";
        for (std::string& row : rows) {
            const std::size_t at = row.find(placeholder);
            if (at != std::string::npos)
                row.replace(at, placeholder.size(), said.value_or(QString()).toStdString());
        }
        return rows;
    }

    KQTableInfo lt, rt;
};

std::vector<std::tuple<TestDbms, ShownCase>> ShownParams()
{
    std::vector<std::tuple<TestDbms, ShownCase>> out;
    for (const TestDbms& d : TestDatabases())
        if (d.name != "SQLite")
            for (const ShownCase& c : ShownCases())
                out.emplace_back(d, c);
    return out;
}

using ProcedureShownDb = ProcedureDb<std::tuple<TestDbms, ShownCase>>;

TEST_P(ProcedureShownDb, Case)
{
    const ShownCase& c = std::get<1>(GetParam());
    const bool pg = Is("PostgreSQL");
    const QString name = QStringLiteral("kq25_") + QString::fromStdString(c.name).toLower();
    MakePair(name, pg ? c.postgres : c.mariadb);
    KQComparisonOptions options;
    if (c.options)
        c.options(options);
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunProcedureComparison(&lt, &rt, options, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(Rows(*result.left), Filled(pg ? c.pgLeft : c.myLeft));
    EXPECT_EQ(Rows(*result.right), Filled(pg ? c.pgRight : c.myRight));
    EXPECT_EQ(result.differenceRows, pg ? c.pgDifferences : c.myDifferences);
    EXPECT_TRUE(result.singleColour);
    EXPECT_EQ(result.left->kind, 5);
    EXPECT_EQ(progress.differences + progress.missing,
              static_cast<std::int64_t>(result.differenceRows.size()));
    QString error;
    EXPECT_EQ(KQCompareStoreProceduresSilent(&lt, &rt, options, nullptr, nullptr, &error), c.silent)
        << error.toStdString();
}

std::string ShownName(const testing::TestParamInfo<std::tuple<TestDbms, ShownCase>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Dbms, ProcedureShownDb, testing::ValuesIn(ShownParams()), ShownName);

class ProcedureOtherDb : public ProcedureDb<TestDbms>
{
protected:
    Bodies Different() const
    {
        return Is("PostgreSQL")
                   ? Bodies{Pg("\nSELECT 1;\n"), Pg("\nSELECT 2;\nSELECT 3;\n")}
                   : Bodies{My("BEGIN\nSELECT 1;\nEND"), My("BEGIN\nSELECT 2;\nSELECT 3;\nEND")};
    }
};

// Without "Compare store procedure's body" nothing is read: empty lists, identical.
TEST_P(ProcedureOtherDb, BodyOptionOff)
{
    MakePair(QStringLiteral("kq25_bodyoff"), Different());
    KQComparisonOptions options;
    options.nProcBody = 0;
    TraceCapture trace;
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunProcedureComparison(&lt, &rt, options, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.left->store.GetRowCount(), 0);
    EXPECT_EQ(result.right->store.GetRowCount(), 0);
    EXPECT_EQ(result.left->columns.size(), 1u);
    EXPECT_NE(trace.Text().find("Compare Bodys of the Store Procedures is not selected\r\n"),
              std::string::npos);
    EXPECT_EQ(KQCompareStoreProceduresSilent(&lt, &rt, options, nullptr, nullptr, nullptr), 1);
    // With the option: different line counts.
    EXPECT_EQ(
        KQCompareStoreProceduresSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr),
        0);
}

// A procedure that is not there: the shown run fails with the reader's text in the box
// "Database operation ERROR"; the silent one answers "not completed", never "different".
TEST_P(ProcedureOtherDb, ProcedureThatCannotBeRead)
{
    MakePair(QStringLiteral("kq25_there"), Different());
    rt.m_name = QStringLiteral("kq25_nope");
    const QString text = QStringLiteral("Database Error: Store procedure kq25_nope not found");
    RecordingBoxes shown;
    TraceCapture trace;
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunProcedureComparison(&lt, &rt, KQComparisonOptions(), progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->GetText(), text);
    EXPECT_EQ(result.error->GetSide(), 1);
    EXPECT_EQ(result.left->store.GetRowCount(), 0);
    EXPECT_EQ(shown.captions, QStringList{QStringLiteral("Database operation ERROR")});
    EXPECT_EQ(shown.texts, QStringList{text});
    QString error;
    EXPECT_EQ(
        KQCompareStoreProceduresSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error),
        -1);
    EXPECT_EQ(error, text);
    EXPECT_NE(trace.Text().find("<><><><><!!!!!!!!! Error: '" + text.toStdString() + "'"),
              std::string::npos);
    EXPECT_EQ(shown.texts.size(), 1);
}

// A stop before the first difference: not completed; shown, the lines so far.
TEST_P(ProcedureOtherDb, StopBeforeTheFirstDifference)
{
    const Bodies same = Is("PostgreSQL")
                            ? Bodies{Pg("\nSELECT 1;\n"), Pg("\nSELECT 1;\n")}
                            : Bodies{My("BEGIN\nSELECT 1;\nEND"), My("BEGIN\nSELECT 1;\nEND")};
    MakePair(QStringLiteral("kq25_stopped"), same);
    KQCompareStop stop;
    stop.request(KQCompareStop::Stop);
    EXPECT_EQ(
        KQCompareStoreProceduresSilent(&lt, &rt, KQComparisonOptions(), nullptr, &stop, nullptr),
        -1);
    RecordingCompareProgress progress;
    KQDataCompareResult result;
    KQRunProcedureComparison(&lt, &rt, KQComparisonOptions(), progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    EXPECT_EQ(result.left->store.GetRowCount(), 1);
}

// PostgreSQL routines sharing a name: the list names each procedure by its argument types
// where the name is shared, and each is compared with its namesake alone. Two overloads made
// in another order are identical; a function sharing a procedure's name is no part of it.
TEST_P(ProcedureOtherDb, PostgreSqlRoutinesSharingANameByTheirSignatures)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "routines share a name on PostgreSQL only";
    const QString byInt = QStringLiteral(
        "CREATE PROCEDURE kq25_ov(a integer) LANGUAGE sql AS $$ SELECT a $$");
    const QString byText = QStringLiteral(
        "CREATE PROCEDURE kq25_ov(a text) LANGUAGE sql AS $$ SELECT length(a) $$");
    const QString fn = QStringLiteral(
        "CREATE FUNCTION kq25_fs(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    const QString pr = QStringLiteral("CREATE PROCEDURE kq25_fs() LANGUAGE sql AS $$ SELECT 1 $$");
    struct Case
    {
        const char* name;
        QStringList left, right;          // made in this order
        std::vector<std::string> listed;  // the left's list
    };
    const Case cases[] = {
        {"OverloadsInAnotherOrder", {byInt, byText}, {byText, byInt},
         {"kq25_ov(integer)", "kq25_ov(text)"}},
        {"AFunctionSharingTheName", {fn, pr}, {pr}, {"kq25_fs"}},
    };
    const auto dropAll = [this] {
        for (int side = 0; side < 2; ++side) {
            Side(side).ExecDirect(QStringLiteral(
                "DROP PROCEDURE IF EXISTS kq25_ov(integer), kq25_ov(text), kq25_fs()"));
            Side(side).ExecDirect(QStringLiteral("DROP FUNCTION IF EXISTS kq25_fs(integer)"));
        }
    };
    const QString schema =
        KQGetQualifier(&left).isEmpty() ? QStringLiteral("public") : KQGetQualifier(&left);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dropAll();
        for (int side = 0; side < 2; ++side) {
            for (const QString& sql : side ? k.right : k.left) {
                QString error;
                ASSERT_EQ(Side(side).ExecDirect(sql, &error), 1) << error.toStdString();
            }
        }
        // The list the tree shows: of this test's routines only, since the other processes of
        // this program make procedures of their own in the same schema.
        std::vector<std::string> listed;
        {
            KQConditionNode group;
            ASSERT_EQ(KQLoadProcedureNodes(&left, &group, schema, nullptr, nullptr), 1);
            static const QRegularExpression ours(QStringLiteral("^kq25_(ov|fs)(\\(|$)"));
            for (const auto& node : group.GetChildren())
                if (ours.match(node->m_name).hasMatch())
                    listed.push_back(node->m_name.toStdString());
        }
        EXPECT_EQ(listed, k.listed);
        for (const std::string& name : listed) {
            SCOPED_TRACE(name);
            lt.m_connection = &left;
            rt.m_connection = &right;
            lt.m_name = rt.m_name = QString::fromStdString(name);
            lt.m_kind = rt.m_kind = KQ_OBJ_PROCEDURE;
            QString error;
            EXPECT_EQ(KQCompareStoreProceduresSilent(&lt, &rt, KQComparisonOptions(), nullptr,
                                                     nullptr, &error),
                      1)
                << error.toStdString();
        }
        dropAll();
    }
}

INSTANTIATE_TEST_SUITE_P(Dbms, ProcedureOtherDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
