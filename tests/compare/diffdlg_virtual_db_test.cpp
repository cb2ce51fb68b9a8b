// A virtual table against a table in the differences dialog on the test databases: rows pair by
// the key of the table the virtual table reads, whatever order its statement gives them (a
// column every row shares, a repeated one, descending); without such a key the rows pair as
// they come, the dialog says so and a pair's row is never copied over its partner. After each
// copy both tables are read back.

#include "../dbaccess/dbtestutil.h"
#include "compare/merge/datacompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "core/lists/rowmark.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/tableinfo.h"
#include "describe.h"
#include "dialogdriver.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>

using namespace kqtest;

namespace {

const QString kLeft = QStringLiteral("kq112_small_l");
const QString kRight = QStringLiteral("kq112_small_vt");
// A long name, as a user may give one: its pane shortens it, never the count after it.
const QString kVirtual = QStringLiteral("kq112 virtual table of every small row, all columns");

class VirtualPairsDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        // The comparison's worker reads the virtual tables' statements where this thread does.
        KQSetDefaultStoreContext(KQGetStoreContext());
    }
    void TearDown() override
    {
        KQSetDefaultStoreContext(KQStoreContext::MainProgram());
        left.ExecDirect(QStringLiteral("DROP TABLE ") + kLeft);
        right.ExecDirect(QStringLiteral("DROP TABLE ") + kRight);
    }

    static void Exec(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }

    // The left table holds ids 1 to 5, the right one 2 to 5 alike: every row is blue, and the
    // amounts repeat.
    void MakeTables()
    {
        for (auto [c, t] : {std::pair{&left, kLeft}, std::pair{&right, kRight}}) {
            c->ExecDirect(QStringLiteral("DROP TABLE ") + t);
            Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, color "
                                    "VARCHAR(10), amount DECIMAL(10,2))")
                         .arg(t));
            for (int id = c == &left ? 1 : 2; id <= 5; ++id)
                Exec(*c, QStringLiteral("INSERT INTO %1 VALUES (%2, 'blue', %3)")
                             .arg(t)
                             .arg(id)
                             .arg(10 * ((id + 1) / 2)));
        }
    }

    // Every row of a table, by id.
    static QStringList Rows(KQConnection& c, const QString& table)
    {
        QStringList rows;
        odbc::Cursor cursor(
            *c.Database(),
            QStringLiteral("SELECT id, color, amount FROM %1 ORDER BY id").arg(table));
        while (cursor.next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(cursor.text(0).value_or(QString()), cursor.text(1).value_or(QString()),
                             cursor.text(2).value_or(QString()));
        return rows;
    }

    static QStringList Marks(CDiffListCtrl* list)
    {
        QStringList marks;
        for (int r = 0; r < list->GetRowCount(); ++r)
            marks << QString::number(list->GetItemData(r));
        return marks;
    }

    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
    SettingsPlace place;
    KQConnection left;
    KQConnection right;
    KQTableInfo lt, rt;
};

// The virtual table selects the table's key: rows pair by it, the one row the right table lacks
// is copied as a new row, and no row of the right table is written over.
TEST_P(VirtualPairsDb, RowsPairByTheKeyTheVirtualTableCarries)
{
    struct Case
    {
        const char* name;
        const char* select; // %1 the left table
    };
    const Case cases[] = {
        {"ordered by a column every row shares",
         "SELECT %1.id AS id, %1.color AS color, %1.amount AS amount FROM %1 ORDER BY %1.color"},
        {"ordered by a repeated amount",
         "SELECT %1.id AS id, %1.color AS color, %1.amount AS amount FROM %1 ORDER BY %1.amount"},
        {"ordered descending",
         "SELECT %1.id AS id, %1.color AS color, %1.amount AS amount FROM %1 ORDER BY %1.amount "
         "DESC"},
        {"ordered descending by the key, through an alias",
         "SELECT s.id AS id, s.color AS color, s.amount AS amount FROM %1 s ORDER BY s.id DESC"},
        {"all columns", "SELECT * FROM %1 ORDER BY color DESC, amount DESC"},
        // Owner-qualified, quoted names on lines of their own.
        {"as the wizard writes it", nullptr},
    };
    const QString table =
        KQQualifyName(KQGetQualifier(&left), kLeft, 1, left.m_startDelimiter, left.m_endDelimiter);
    auto column = [&](const char* name) {
        const QString quoted =
            left.m_startDelimiter + QString::fromLatin1(name) + left.m_endDelimiter;
        return table + QLatin1Char('.') + quoted + QStringLiteral(" AS ") + quoted;
    };
    const QString wizardForm =
        QStringLiteral("SELECT \r\n%1\r\n,%2\r\n,%3\r\n FROM \r\n%4\r\n "
                       "ORDER BY \r\n%4.%5  DESC\r\n\r\n")
            .arg(column("id"), column("color"), column("amount"), table,
                 left.m_startDelimiter + QStringLiteral("amount") + left.m_endDelimiter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTables();
        ASSERT_TRUE(KQSetConSettingString(
            QStringLiteral("CUSTOMTABLE_") + left.m_dataSourceName, kVirtual,
            c.select ? QString::fromLatin1(c.select).arg(kLeft) : wizardForm));
        const QStringList fields = {QStringLiteral("id"), QStringLiteral("color"),
                                    QStringLiteral("amount")};
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, kVirtual, fields, QString(), 18);
        DescribeTable(rt, &right, kRight, fields, QString());
        const QStringList leftRows = Rows(left, kLeft);
        ASSERT_EQ(leftRows.size(), 5);
        RunDataDiffDialog(&lt, &rt, [&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            const QStringList oneMissing = {QString::number(KQ_MARK_THIS_SIDE_ONLY), "0", "0", "0",
                                            "0"};
            EXPECT_EQ(Marks(lists[0]), oneMissing);
            ASSERT_EQ(lists[0]->GetRowCount(), 5);
            EXPECT_EQ(lists[0]->GetItemText(0, 0), QStringLiteral("1"));
            SaveScreenshot(&d,
                           QStringLiteral("virtual-") + QString::fromStdString(GetParam().name));
            const QString shown = d.GetStatusBar()->GetShownPaneText(1);
            EXPECT_TRUE(shown.endsWith(QStringLiteral(" - 5 records"))) << shown.toStdString();
            EXPECT_NE(shown, d.GetStatusBar()->GetPaneText(1)) << "the name fits: no case";
            d.OnListClick(0, 0, Qt::NoModifier, d.GetCurrentRow());
            ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
            d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            EXPECT_EQ(Rows(right, kRight), leftRows);
            EXPECT_EQ(Rows(left, kLeft), leftRows);
        });
        QString error;
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error), 1)
            << error.toStdString();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    }
}

// A virtual table that does not select the key of its table has no key, nor has the table it is
// compared with: the rows pair as they come, the dialog says so, and Copy to Right of a pair
// copies nothing.
TEST_P(VirtualPairsDb, WithoutAKeyRowsPairAsTheyComeAndAPairIsNotCopied)
{
    MakeTables();
    ASSERT_TRUE(KQSetConSettingString(
        QStringLiteral("CUSTOMTABLE_") + left.m_dataSourceName, kVirtual,
        QStringLiteral("SELECT %1.color AS color, %1.amount AS amount FROM %1").arg(kLeft)));
    // The right table's key is no field of the comparison either.
    const QStringList fields = {QStringLiteral("color"), QStringLiteral("amount")};
    DescribeTable(lt, &left, kVirtual, fields, QString(), 18);
    DescribeTable(rt, &right, kRight, fields, QString());
    const QStringList leftRows = Rows(left, kLeft);
    const QStringList rightRows = Rows(right, kRight);
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDOK; };
    RunDataDiffDialog(&lt, &rt, [&](CDiffDlg& d) {
        EXPECT_TRUE(
            d.GetStatusBar()->currentMessage().contains(QStringLiteral("paired as they come")))
            << d.GetStatusBar()->currentMessage().toStdString();
        CDiffListCtrl* list = d.GetLeftDiffList();
        int pair = -1;
        for (int r = 0; r < list->GetRowCount() && pair < 0; ++r)
            if (list->GetItemData(r) == KQ_MARK_DIFFERENT)
                pair = r;
        ASSERT_GE(pair, 0) << "no pair of different rows";
        d.OnListClick(0, pair, Qt::NoModifier, d.GetCurrentRow());
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_EQ(list->GetItemData(pair), KQ_MARK_DIFFERENT);
        EXPECT_EQ(Rows(right, kRight), rightRows);
        EXPECT_EQ(Rows(left, kLeft), leftRows);
        SaveScreenshot(&d, QStringLiteral("unkeyed-") + QString::fromStdString(GetParam().name));
    });
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("not copied over the row")))
        << boxes.Texts()[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, VirtualPairsDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
