// The details of a column pair on the test databases: the structure view's rows opened with
// Enter read both columns from the catalog (identical, different, on one side only, on neither
// side, a dropped table), and the column-pair comparison itself for virtual tables, a side
// that cannot be read, and columns of two DBMSs.

#include "compare/jobs/singldiffrules.h"
#include "compare/ui/columnproperties.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/recordlistctrl.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbtestutil.h"
#include "dbaccess/schema/tableinfo.h"
#include "dialogdriver.h"
#include "diffdlgfixture.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace kqtest;

namespace {

// Compares one column of two tables and checks both the answer and what the user gets to see. A
// table descriptor's m_fieldName picks the column, and KQCompareColumnProperties gives 1 for
// identical columns and 0 for a difference or an error. With show 1 it also opens a list of the
// properties or a message box, which Shown turns into a short text. The structure view's Enter key
// takes the same way, but borrows m_fieldName and has to put it back. The fixture's pairs stay
// within one DBMS; the last test crosses DBMSs and looks at the answer alone.
struct Pair
{
    const char* name;
    const char* leftDsn;
    const char* rightDsn;
};

const QString kCaption = QStringLiteral("Columns Property Differences");
const QString kIdentical = QStringLiteral("The selected columns are identical.");

class ColumnDetails : public testing::TestWithParam<Pair>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromLatin1(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromLatin1(GetParam().rightDsn)), 1);
        // The columns cover the outcomes: id and name are equal on both sides, note differs in its
        // type, and only_left and only_right each exist on one side. The tests use "ghost" for a
        // column in neither table.
        Make(left, QStringLiteral("id INTEGER NOT NULL, name VARCHAR(40), note INTEGER, "
                                  "only_left VARCHAR(10)"));
        Make(right, QStringLiteral("id INTEGER NOT NULL, name VARCHAR(40), note VARCHAR(30), "
                                   "only_right VARCHAR(10)"));
        Describe(lt, &left);
        Describe(rt, &right);
    }
    void TearDown() override
    {
        // Some tests have dropped the table themselves, so a failing DROP is not reported.
        for (KQConnection* c : {&left, &right})
            c->ExecDirect(QStringLiteral("DROP TABLE ") + kTable);
    }

    // Drops first, so that a table left by an interrupted run cannot keep its old columns. A
    // failed CREATE ends this helper only, not SetUp.
    void Make(KQConnection& c, const QString& columns)
    {
        c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable);
        QString error;
        ASSERT_EQ(c.ExecDirect(QStringLiteral("CREATE TABLE %1 (%2)").arg(kTable, columns), &error),
                  1)
            << error.toStdString();
    }
    // Gives no column list, as the comparison reads the properties from the catalog. The field
    // name belongs to no column: the Enter test looks for it afterwards to see that the name was
    // put back.
    static void Describe(KQTableInfo& t, KQConnection* c)
    {
        t.m_connection = c;
        t.m_name = kTable;
        t.m_kind = KQ_OBJ_TABLE;
        t.m_fieldName = QStringLiteral("selected before");
    }

    // Compares the columns with show 1; what was shown: "box:<text>", "dialog" or "".
    QString Shown(KQTableInfo* l, KQTableInfo* r, int* result = nullptr,
                  const std::function<void(CSinglDiffDlg&)>& check = {})
    {
        // The boxes pile up over the whole test; only one added after this point belongs to this
        // call.
        const std::size_t before = boxes.boxes.size();
        bool dialog = false;
        // The comparison blocks while its dialog is open, so the checks have to run from this
        // callback.
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
            dialog = true;
            EXPECT_EQ(s.GetKind(), 0);
            EXPECT_EQ(s.windowTitle(), kCaption);
            if (check)
                check(s);
        });
        const int answer = KQCompareColumnProperties(l, r, 1);
        // Stopped as soon as the call returns: the callback refers to locals of this function and
        // must not catch a later dialog.
        watcher.Stop();
        if (result)
            *result = answer;
        // Tested before the boxes, so a call that showed both counts as "dialog".
        if (dialog)
            return QStringLiteral("dialog");
        if (boxes.boxes.size() > before) {
            EXPECT_EQ(boxes.boxes.back().caption, kCaption);
            return QStringLiteral("box:") + boxes.boxes.back().text;
        }
        return QString();
    }

    // The value of a property row of the detail list ("" when the row is missing).
    static QString Property(CSinglDiffDlg& s, const QString& name, int side)
    {
        CRecordListCtrl* list = s.GetList();
        // Column 0 holds the property's name and the sides follow: side 0 is read from column 1,
        // side 1 from column 2.
        for (int r = 0; r < list->GetRowCount(); ++r)
            if (list->GetItemText(r, 0) == name)
                return list->GetItemText(r, 1 + side);
        // A marker of its own rather than an empty text, so that a test expecting an empty value
        // fails when the whole row is absent.
        return QStringLiteral("<missing>");
    }

    // Static because Describe, a static method, uses it too.
    static inline const QString kTable = QStringLiteral("kq24_cols");
    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
    KQConnection left;
    KQConnection right;
    KQTableInfo lt;
    KQTableInfo rt;
};

TEST_P(ColumnDetails, TheStructureRowsOpenedWithEnter)
{
    const QStringList columns{"Column Name", "Data Type"};
    // Rows written by hand, not the result of a run. The type cells stay empty because the details
    // do not come from them, and "ghost" is marked different although neither table has it.
    const std::vector<RowPair> rows{
        {KQ_MARK_IDENTICAL, {"id", ""}, KQ_MARK_IDENTICAL, {"id", ""}},
        {KQ_MARK_DIFFERENT, {"note", ""}, KQ_MARK_DIFFERENT, {"note", ""}},
        {KQ_MARK_THIS_SIDE_ONLY, {"only_left", ""}, KQ_MARK_PLACEHOLDER, {"", ""}},
        {KQ_MARK_DIFFERENT, {"ghost", ""}, KQ_MARK_DIFFERENT, {"ghost", ""}},
    };
    RunDiffDialog(0, &lt, &rt, columns, rows, [&](CDiffDlg& dialog) {
        CDiffListCtrl* list = dialog.GetLeftDiffList();
        // Opens a row's details as a user would and returns "dialog", the text of a new box, or an
        // empty string when nothing was shown.
        auto enterOn = [&](int row, const std::function<void(CSinglDiffDlg&)>& check) {
            const std::size_t before = boxes.boxes.size();
            bool opened = false;
            // The check is called without a test for emptiness, so {} may be passed only for rows
            // that must end in a box: calling an empty std::function throws.
            DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                opened = true;
                check(s);
            });
            // Enter acts on the current row, which the click sets. visualRect gives viewport
            // coordinates, so the click goes to the viewport and not to the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualRect(list->model()->index(row, 0)).center());
            QTest::keyClick(list, Qt::Key_Return);
            watcher.Stop();
            // The descriptors' selected columns are put back.
            EXPECT_EQ(lt.m_fieldName, QStringLiteral("selected before"));
            EXPECT_EQ(rt.m_fieldName, QStringLiteral("selected before"));
            return opened                        ? QStringLiteral("dialog")
                   : boxes.boxes.size() > before ? boxes.boxes.back().text
                                                 : QString();
        };
        EXPECT_EQ(enterOn(0, {}), kIdentical);
        EXPECT_EQ(enterOn(1,
                          [](CSinglDiffDlg& s) {
                              // The two sides are compared with each other, not with fixed texts,
                              // because each DBMS names its types its own way.
                              EXPECT_NE(Property(s, QStringLiteral("Data Type"), 0),
                                        Property(s, QStringLiteral("Data Type"), 1));
                              SaveScreenshot(&s, QStringLiteral("column-") +
                                                     QString::fromLatin1(GetParam().name));
                          }),
                  QStringLiteral("dialog"));
        // The row's right cells are blank, yet this is no error: the dialog opens with the right
        // side's values empty.
        EXPECT_EQ(enterOn(2,
                          [](CSinglDiffDlg& s) {
                              EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 0),
                                        QStringLiteral("only_left"));
                              EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 1), QString());
                              EXPECT_EQ(Property(s, QStringLiteral("Data Type"), 1), QString());
                          }),
                  QStringLiteral("dialog"));
        // With no column on either side there is nothing to list, so a message takes the dialog's
        // place.
        const QString ghost = enterOn(3, {});
        EXPECT_TRUE(ghost.contains(QStringLiteral("'ghost'")) &&
                    ghost.contains(QStringLiteral("not found")))
            << ghost.toStdString();
    });
    // Covers the boxes of rows 0 and 3 alike: the identical notice and the error share the
    // dialog's caption.
    for (const auto& box : boxes.boxes)
        EXPECT_EQ(box.caption, kCaption);
}

TEST_P(ColumnDetails, MissingAndDroppedColumnsAreNeverIdentical)
{
    // Neither answer of the comparison, so a result that was never filled in shows up.
    int result = -1;
    lt.m_fieldName = rt.m_fieldName = QStringLiteral("id");
    EXPECT_EQ(Shown(&lt, &rt, &result), QStringLiteral("box:") + kIdentical);
    EXPECT_EQ(result, 1);
    lt.m_fieldName = rt.m_fieldName = QStringLiteral("note");
    EXPECT_EQ(Shown(&lt, &rt, &result), QStringLiteral("dialog"));
    EXPECT_EQ(result, 0);
    // On the right side only.
    lt.m_fieldName = rt.m_fieldName = QStringLiteral("only_right");
    // The mirror of the left-only row above, this time through the direct call with the same name
    // in both descriptors.
    EXPECT_EQ(Shown(&lt, &rt, &result,
                    [](CSinglDiffDlg& s) {
                        EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 0), QString());
                        EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 1),
                                  QStringLiteral("only_right"));
                    }),
              QStringLiteral("dialog"));
    EXPECT_EQ(result, 0);
    // On neither side.
    lt.m_fieldName = rt.m_fieldName = QStringLiteral("ghost");
    const QString neither = Shown(&lt, &rt, &result);
    EXPECT_EQ(result, 0);
    // Each side is named with its own column and table, since the two descriptors may hold
    // different ones.
    EXPECT_EQ(neither, QStringLiteral("box:The column 'ghost' was not found in 'kq24_cols' on the "
                                      "left side, nor the column 'ghost' in 'kq24_cols' on the "
                                      "right side."));
    // The mask leaves the icon bits alone; the buttons do not matter here.
    EXPECT_EQ(boxes.boxes.back().style & kq::MB_ICONMASK, kq::MB_ICONERROR);

    // The right table dropped: its side is empty; both dropped: an error.
    lt.m_fieldName = rt.m_fieldName = QStringLiteral("id");
    // The checks that follow depend on the table being gone, hence ASSERT.
    ASSERT_EQ(right.ExecDirect(QStringLiteral("DROP TABLE ") + kTable), 1);
    // A dropped table counts like a missing column: id is now on the left only, which gives the
    // dialog and 0.
    EXPECT_EQ(Shown(&lt, &rt, &result), QStringLiteral("dialog"));
    EXPECT_EQ(result, 0);
    ASSERT_EQ(left.ExecDirect(QStringLiteral("DROP TABLE ") + kTable), 1);
    const QString dropped = Shown(&lt, &rt, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dropped.startsWith(QStringLiteral("box:The column 'id' was not found")))
        << dropped.toStdString();
    // Silent: the same answers without a word.
    const std::size_t shown = boxes.boxes.size();
    // Both tables are gone by now, so this is the error case again, with show 0.
    EXPECT_EQ(KQCompareColumnProperties(&lt, &rt, 0), 0);
    EXPECT_EQ(boxes.boxes.size(), shown);
}

TEST_P(ColumnDetails, ASideThatCannotBeReadIsAnError)
{
    // A copy, so that losing the connection leaves the fixture's own descriptor as it was.
    KQTableInfo unreadable = rt;
    unreadable.m_connection = nullptr;
    lt.m_fieldName = unreadable.m_fieldName = QStringLiteral("id");
    int result = -1;
    // The wording differs from "was not found": a side that could not be asked says nothing about
    // whether the column exists. Only the right side is named, as the left one was read.
    EXPECT_EQ(Shown(&lt, &unreadable, &result),
              QStringLiteral("box:The properties of the column 'id' of 'kq24_cols' could not be "
                             "read on the right side."));
    EXPECT_EQ(result, 0);
    // A null descriptor gives 0 even with show 1.
    EXPECT_EQ(KQCompareColumnProperties(nullptr, &rt, 1), 0);
}

TEST_P(ColumnDetails, VirtualColumnsAreReadFromTheirTables)
{
    SettingsPlace place;
    // A virtual table is a setting: the section is named after the data source, the key is the
    // table's name and the value its SELECT. The left connection's name is used because vt, a copy
    // of lt, is read through it.
    const QString section = QStringLiteral("CUSTOMTABLE_") + left.m_dataSourceName;
    ASSERT_TRUE(KQSetConSettingString(
        section, QStringLiteral("kq24_v"),
        QStringLiteral("SELECT kq24_cols.id AS id, kq24_cols.name AS label, 1 AS one FROM "
                       "kq24_cols")));
    KQTableInfo vt = lt;
    vt.m_name = QStringLiteral("kq24_v");
    // The kind decides that the name is looked up in the settings and not in the catalog.
    vt.m_kind = KQ_OBJ_VIRTUALTABLE;
    int result = -1;
    // The alias of the same column: identical.
    vt.m_fieldName = rt.m_fieldName = QStringLiteral("id");
    // The alias id leads to kq24_cols.id, which equals the right table's id.
    EXPECT_EQ(Shown(&vt, &rt, &result), QStringLiteral("box:") + kIdentical);
    EXPECT_EQ(result, 1);
    // Another alias: the real column's properties under the alias the user sees.
    vt.m_fieldName = QStringLiteral("label");
    rt.m_fieldName = QStringLiteral("name");
    // label stands for the left name column. The types agree, and the differing names alone are
    // enough for the dialog and 0.
    EXPECT_EQ(Shown(&vt, &rt, &result,
                    [](CSinglDiffDlg& s) {
                        EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 0),
                                  QStringLiteral("label"));
                        EXPECT_EQ(Property(s, QStringLiteral("Data Type"), 0),
                                  Property(s, QStringLiteral("Data Type"), 1));
                        // Two empty types would pass the comparison above as well, so the type
                        // must also be there.
                        EXPECT_FALSE(Property(s, QStringLiteral("Data Type"), 0).isEmpty());
                    }),
              QStringLiteral("dialog"));
    // An alias without a column of a table behind it keeps only its name.
    vt.m_fieldName = QStringLiteral("one");
    // "one" is the constant 1 in the SELECT, with no catalog column to take a type from. The right
    // side is still name.
    EXPECT_EQ(Shown(&vt, &rt, &result,
                    [](CSinglDiffDlg& s) {
                        EXPECT_EQ(Property(s, QStringLiteral("Column Name"), 0),
                                  QStringLiteral("one"));
                        EXPECT_EQ(Property(s, QStringLiteral("Data Type"), 0), QString());
                    }),
              QStringLiteral("dialog"));
    // Removes the whole section, and the virtual table with it.
    KQDeleteConSetting(section);
}

// Both sides of a pair are the same DBMS, so equal definitions read back as equal properties.
INSTANTIATE_TEST_SUITE_P(Compare, ColumnDetails,
                         testing::Values(Pair{"sqlite", "KQ_SQLite_Left", "KQ_SQLite_Right"},
                                         Pair{"postgresql", "KQ_PostgreSQL_Left",
                                              "KQ_PostgreSQL_Right"}),
                         KQ_PARAM_NAME(Pair, name));

// The column pair of two tables on two DBMSs answers as the structure dialog counts the column:
// what means the same in both is identical, a real difference is not.
TEST(ColumnPairAcrossDbms, CountsAsTheStructureDialog)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* leftDbms;
        const char* rightDbms;
        const char* left; // the column c of kq111i_c
        const char* right;
        // The answer of KQCompareColumnProperties: 1 for the same meaning, 0 for a real
        // difference.
        int expected;
    };
    // In SQLite, INTEGER PRIMARY KEY is the row id and numbers itself, so it matches MariaDB's
    // AUTO_INCREMENT key but not PostgreSQL's plain integer key. PostgreSQL's text matches
    // longtext, and a default matches although each catalog writes it differently. integer against
    // bigint is a real difference in range.
    const Case cases[] = {
        {"SqliteRowIdAgainstAutoIncrement", "SQLite", "MariaDB", "c INTEGER PRIMARY KEY",
         "c INT NOT NULL AUTO_INCREMENT PRIMARY KEY", 1},
        {"TextAgainstLongText", "PostgreSQL", "MariaDB", "c text", "c longtext", 1},
        {"DefaultAsEachWritesIt", "PostgreSQL", "MariaDB", "c varchar(10) DEFAULT 'x'",
         "c varchar(10) DEFAULT 'x'", 1},
        {"OtherType", "PostgreSQL", "MariaDB", "c integer", "c bigint", 0},
        {"RowIdAgainstPlainKey", "SQLite", "PostgreSQL", "c INTEGER PRIMARY KEY",
         "c integer PRIMARY KEY", 0},
    };
    const QString table = QStringLiteral("kq111i_c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New connections for each case, as the pair of DBMSs changes from case to case.
        KQConnection l;
        KQConnection r;
        ASSERT_EQ(l.Open(QString::fromStdString(FindTestDbms(c.leftDbms)->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(FindTestDbms(c.rightDbms)->rightDsn)), 1);
        const char* columns[2] = {c.left, c.right};
        KQConnection* sides[2] = {&l, &r};
        KQTableInfo tables[2];
        for (int side = 0; side < 2; ++side) {
            // An ASSERT that fails below skips the drop at the end of the loop, so a leftover
            // table is removed here first.
            sides[side]->ExecDirect(QStringLiteral("DROP TABLE ") + table);
            QString error;
            ASSERT_EQ(sides[side]->ExecDirect(QStringLiteral("CREATE TABLE %1 (%2)")
                                                  .arg(table, QString::fromLatin1(columns[side])),
                                              &error),
                      1)
                << error.toStdString();
            tables[side].m_connection = sides[side];
            tables[side].m_name = table;
            tables[side].m_kind = KQ_OBJ_TABLE;
            tables[side].m_fieldName = QStringLiteral("c");
        }
        // Show 0: only the answer counts and no dialog may hold up the loop.
        EXPECT_EQ(KQCompareColumnProperties(&tables[0], &tables[1], 0), c.expected);
        // Has to happen inside the loop body, before l and r close.
        for (KQConnection* side : sides)
            side->ExecDirect(QStringLiteral("DROP TABLE ") + table);
    }
}

} // namespace
