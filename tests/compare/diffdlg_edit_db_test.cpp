// Data rows edited in the record details of the differences dialog, on the test databases: a
// real data comparison, field values copied in the record details, "Commit and Exit" writing
// each edited side back, and the lists following what is in the database.

#include "compare/jobs/diffrules.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/colorstatusbar.h"
#include "controls/recordlistctrl.h"
#include "controls/sqleditctrl.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbtestutil.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "describe.h"
#include "dialogdriver.h"
#include "diffdlgfixture.h"
#include "platform/wintypes.h"
#include "sync/ui/databaseerrordlg.h"
#include "sync/ui/scriptdialogs.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace kqtest;

namespace {

// Ways to leave the record details besides its commands and Esc.
constexpr int kAltF4 = -1;
constexpr int kEnterThenClose = -2;

// The record details' rows: one per field.
enum Field
{
    fId,
    fCode,
    fName,
    fAmount
};

class DiffEditDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    }
    void TearDown() override
    {
        // A third connection writes both tables at once: nothing was left locked.
        for (int side = 0; side < 2 && !IsSkipped(); ++side) {
            KQConnection third;
            ASSERT_EQ(
                third.Open(QString::fromStdString(side ? GetParam().rightDsn : GetParam().leftDsn)),
                1);
            std::int64_t n = 0;
            QString error;
            EXPECT_EQ(third.ExecBound(QStringLiteral("UPDATE %1 SET code = code").arg(table), {},
                                      &n, &error),
                      1)
                << error.toStdString();
        }
        for (KQConnection* c : {&left, &right})
            c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
    }

    static void Exec(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }

    // Row 1 differs in name and amount, row 2 is the same on both sides; the right side's
    // amounts stay below 50.
    void Make()
    {
        for (KQConnection* c : {&left, &right}) {
            c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
            const bool r = c == &right;
            Exec(*c,
                 QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, code "
                                "VARCHAR(10), name VARCHAR(40), amount DECIMAL(10,2)%2)%3")
                     .arg(table, r ? QStringLiteral(" CHECK (amount < 50)") : QString(),
                          GetParam().name == "MariaDB" ? QStringLiteral(" CHARACTER SET utf8mb4")
                                                       : QString()));
            Exec(*c, QStringLiteral("INSERT INTO %1 VALUES (1, 'a', '%2', %3)")
                         .arg(table, r ? QStringLiteral("old") : QStringLiteral("new"),
                              r ? QStringLiteral("1.25") : QStringLiteral("70.50")));
            Exec(*c, QStringLiteral("INSERT INTO %1 VALUES (2, 'b', 'same', 2)").arg(table));
        }
    }

    // rightConnection, rightTable: the right side's, when not the fixture's.
    void Run(const std::function<void(CDiffDlg&)>& check, KQConnection* rightConnection = nullptr,
             const QString& rightTable = QString())
    {
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, table, fields, orderBy);
        DescribeTable(rt, rightConnection ? rightConnection : &right,
                      rightTable.isEmpty() ? table : rightTable, fields, orderBy);
        RunDataDiffDialog(&lt, &rt, check);
    }

    // A text read through a fresh connection.
    QString Read(int side, const QString& column, int id = 1)
    {
        KQConnection fresh;
        EXPECT_EQ(fresh.Open(QString::fromStdString(side ? GetParam().rightDsn
                                                         : GetParam().leftDsn)),
                  1);
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        // The server renders the value; the count tells whether it is the one expected.
        EXPECT_EQ(fresh.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = %2 AND %3")
                                      .arg(table)
                                      .arg(id)
                                      .arg(column),
                                  {}, &changed, &error, &n),
                  1)
            << error.toStdString();
        return n && *n == 1 ? QStringLiteral("yes") : QStringLiteral("no");
    }

    // Whether the row's column holds the text, compared through a bound value (the SQLite driver
    // refuses some characters inside a statement's text).
    bool Holds(int side, const QString& column, const QString& text, int id = 1)
    {
        KQConnection fresh;
        EXPECT_EQ(
            fresh.Open(QString::fromStdString(side ? GetParam().rightDsn : GetParam().leftDsn)), 1);
        const KQValue value = KQValue::Text(text);
        KQBoundValue bound;
        bound.value = &value;
        bound.sqlType = SQL_WVARCHAR;
        bound.columnSize = 40;
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        EXPECT_EQ(fresh.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = %2 AND %3 = ?")
                                      .arg(table)
                                      .arg(id)
                                      .arg(column),
                                  {bound}, &changed, &error, &n),
                  1)
            << error.toStdString();
        return n && *n == 1;
    }
    void Store(KQConnection& c, const QString& column, const QString& text, int id = 1)
    {
        const KQValue value = KQValue::Text(text);
        KQBoundValue bound;
        bound.value = &value;
        bound.sqlType = SQL_WVARCHAR;
        bound.columnSize = 40;
        std::int64_t changed = 0;
        QString error;
        ASSERT_EQ(
            c.ExecBound(
                QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = %3").arg(table, column).arg(id),
                {bound}, &changed, &error),
            1)
            << error.toStdString();
        ASSERT_EQ(changed, 1);
    }

    // Opens the record details of the row (Enter), copies the fields to the side and ends the
    // details with the command (or a close: 0).
    // click: the row is made current by a click first (which clears the copy marks).
    void Edit(CDiffDlg& d, int row, const std::vector<std::pair<int, int>>& copies, int endWith,
              bool picture = false, bool expectError = false, bool click = true)
    {
        int seen = 0;
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
            ++seen;
            EXPECT_EQ(s.GetEditMode(), 1);
            for (const auto& [field, toSide] : copies) {
                s.SetCurrentRow(field);
                QAction* copy = s.GetAction(toSide ? KQ_ID_FIELD_COPY_TO_RIGHT
                                                   : KQ_ID_FIELD_COPY_TO_LEFT);
                ASSERT_TRUE(copy->isEnabled()) << field;
                copy->trigger();
            }
            if (picture)
                SaveScreenshot(&s, QStringLiteral("edit"));
            if (endWith == KQ_ID_ROLLBACK_AND_EXIT || endWith == KQ_ID_COMMIT_AND_EXIT)
                s.GetAction(endWith)->trigger();
            else if (endWith == Qt::Key_Escape)
                QTest::keyClick(s.GetList(), Qt::Key_Escape);
            else if (endWith == kAltF4)
                QTest::keyClick(s.GetList(), Qt::Key_F4, Qt::AltModifier);
            else if (endWith == kEnterThenClose) {
                // Enter (and the keypad's) does nothing here: the details stay open, uncommitted.
                QTest::keyClick(s.GetList(), Qt::Key_Return);
                QTest::keyClick(s.GetList(), Qt::Key_Enter, Qt::KeypadModifier);
                QTest::keyClick(s.GetList(), Qt::Key_F4);
                QApplication::processEvents();
                EXPECT_TRUE(s.isVisible());
                EXPECT_FALSE(s.IsCommitted());
                s.close();
            } else
                s.close();
        });
        // An error dialog nobody expects is recorded and closed.
        DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
            if (!e.DetailsShown())
                e.ToggleDetails();
            errors << e.MessageEdit()->toPlainText() + QLatin1Char('\n') +
                          e.DetailsEdit()->toPlainText();
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the error under a wait cursor";
        });
        if (expectError)
            error.Stop();
        // The row made current by a click, then Enter (which opens any row, 999000 too).
        if (click)
            ClickRow(d.GetLeftDiffList(), row);
        EXPECT_EQ(d.GetCurrentRow(), row);
        QTest::keyClick(d.GetLeftDiffList(), Qt::Key_Return);
        watcher.Stop();
        error.Stop();
        EXPECT_EQ(seen, 1);
    }

    // Each side's table, made afresh: its columns (a `code` among them, which TearDown writes)
    // and its rows as literal tuples.
    void MakeSides(const QString& leftColumns, const QString& rightColumns,
                   const QStringList& leftRows, const QStringList& rightRows)
    {
        const QString charset =
            GetParam().name == "MariaDB" ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
        for (KQConnection* c : {&left, &right}) {
            const bool r = c == &right;
            c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
            Exec(*c, QStringLiteral("CREATE TABLE %1 (%2)%3")
                         .arg(table, r ? rightColumns : leftColumns, charset));
            for (const QString& values : r ? rightRows : leftRows)
                Exec(*c, QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, values));
        }
    }
    // The right table's rows as the server renders them: "a|b" each, in the order given.
    QStringList RightRows(const QString& columns, const QString& order)
    {
        QStringList rows;
        KQRecordset rs(&right);
        rs.Open(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(columns, table, order));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int c = 0; c < rs.GetODBCFieldCount(); ++c)
                cells << rs.GetValue(c).displayText();
            rows << cells.join(QLatin1Char('|'));
        }
        rs.Close();
        return rows;
    }
    // The error dialogs shown since the last look: one, holding the text, or none (null).
    void ExpectError(const char* text)
    {
        if (text) {
            EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
            EXPECT_TRUE(errors.join('\n').contains(QString::fromLatin1(text)))
                << errors.join('\n').toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        }
        errors.clear();
    }
    // A statement on the right table through a connection of its own (another session).
    void OtherSession(const QString& sql)
    {
        KQConnection other;
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        Exec(other, sql.arg(table));
    }

    const QString table = QStringLiteral("kq53_dialog");
    QString orderBy = QStringLiteral("id"); // the column the comparison pairs rows by
    QStringList fields{QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("name"),
                       QStringLiteral("amount")}; // the columns compared
    QStringList errors;
    SettingsPlace place;
    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
    KQConnection left;
    KQConnection right;
};

// A field copied and committed reaches the database; the pair stays 999000 while another field
// still differs and becomes 0 when the last one is copied.
TEST_P(DiffEditDb, CommitWritesAndTheMarksFollow)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ASSERT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
        Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT, true);
        EXPECT_EQ(Read(1, QStringLiteral("name = 'new'")), "yes");
        EXPECT_EQ(Read(1, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_EQ(lists[1]->GetItemText(0, fName), QStringLiteral("new"));
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_SYNCHRONIZED);
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_SYNCHRONIZED);
        EXPECT_EQ(d.GetStatusBar()->currentMessage(),
                  QStringLiteral("Record pair write-back finished: 1 change stands"));
        d.UpdateCopyButtons(0);
        EXPECT_FALSE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        SaveScreenshot(&d, QStringLiteral("edited"));
        // A double-click opens nothing on the edited pair; Enter does.
        {
            DialogWatcher<CSinglDiffDlg> none([](CSinglDiffDlg&) {});
            d.OnListDoubleClick(0, 0);
            QTest::qWait(50);
            EXPECT_EQ(none.Seen(), 0);
        }
        // The amount goes left (the right side's CHECK holds for 1.25).
        Edit(d, 0, {{fAmount, 0}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(0, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_IDENTICAL);
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_IDENTICAL);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// Keys typed into the find box edit its text: the arrows move its cursor, Ctrl+A selects the
// text and A is a letter. None of them copies a row or marks rows for copying; from the list the
// same keys do.
TEST_P(DiffEditDb, KeysTypedIntoTheFindBoxStayThere)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ClickRow(lists[0], 0);
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled());
        QComboBox* box = d.GetSearchBox();
        ASSERT_TRUE(box);
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        box->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, box);
        // An empty box (the history of another run is kept on close).
        box->clear();
        QLineEdit* edit = box->lineEdit();
        QTest::keyClicks(focus, QStringLiteral("old name"));
        struct Step
        {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* text;
            int cursor;
            const char* selected;
        };
        const Step steps[] = {
            {"WordBack", Qt::Key_Left, Qt::ControlModifier, "old name", 4, ""},
            {"SelectAll", Qt::Key_A, Qt::ControlModifier, "old name", 8, "old name"},
            {"WordForward", Qt::Key_Right, Qt::ControlModifier, "old name", 8, ""},
            {"CapitalA", Qt::Key_A, Qt::ShiftModifier, "old nameA", 9, ""},
            {"WordBackAgain", Qt::Key_Left, Qt::ControlModifier, "old nameA", 4, ""},
            {"Left", Qt::Key_Left, Qt::NoModifier, "old nameA", 3, ""},
            {"Right", Qt::Key_Right, Qt::NoModifier, "old nameA", 4, ""},
            {"SelectLeft", Qt::Key_Left, Qt::ShiftModifier, "old nameA", 3, " "},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.key == Qt::Key_A && step.modifiers == Qt::ShiftModifier)
                QTest::keyClick(focus, 'A', step.modifiers);
            else
                QTest::keyClick(focus, step.key, step.modifiers);
            QApplication::processEvents();
            EXPECT_EQ(box->currentText(), QString::fromLatin1(step.text));
            EXPECT_EQ(edit->cursorPosition(), step.cursor);
            EXPECT_EQ(edit->selectedText(), QString::fromLatin1(step.selected));
            EXPECT_TRUE(d.GetCopyMarks(0).empty());
            EXPECT_TRUE(d.GetCopyMarks(1).empty());
            EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
            EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_DIFFERENT);
        }
        EXPECT_TRUE(d.isVisible());
        // F4 opens the history of texts searched for.
        box->addItem(QStringLiteral("earlier"));
        QTest::keyClick(focus, Qt::Key_F4);
        EXPECT_TRUE(box->view()->isVisible());
        box->hidePopup();
        box->clear();
        // Nothing was written.
        EXPECT_TRUE(Holds(0, QStringLiteral("name"), QStringLiteral("new")));
        EXPECT_TRUE(Holds(1, QStringLiteral("name"), QStringLiteral("old")));
        EXPECT_EQ(Read(0, QStringLiteral("amount = 70.50")), "yes");

        // From the list the same keys act: Shift+A marks the right difference, Ctrl+Left copies
        // it to the left.
        lists[1]->setFocus();
        QTest::keyClick(lists[1], Qt::Key_A, Qt::ShiftModifier);
        EXPECT_EQ(d.GetCopyMarks(1).size(), 1u);
        QTest::keyClick(lists[1], Qt::Key_Left, Qt::ControlModifier);
        EXPECT_TRUE(Holds(0, QStringLiteral("name"), QStringLiteral("old")));
        EXPECT_EQ(Read(0, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_IDENTICAL);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// A pair edited in the record details that still differs (the name copied, the amount not) is
// copied with the other marked rows by the statement its cells call for; it is shown copied
// because the table holds it so.
TEST_P(DiffEditDb, AnEditedPairThatStillDiffersIsCopiedByItsStatement)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
        ASSERT_EQ(lists[0]->GetItemData(0), KQ_MARK_SYNCHRONIZED);
        ASSERT_TRUE(Holds(1, QStringLiteral("name"), QStringLiteral("new")));
        // Shift+A marks every right difference, the edited pair with them; Ctrl+Left copies.
        lists[1]->setFocus();
        QTest::keyClick(lists[1], Qt::Key_A, Qt::ShiftModifier);
        ASSERT_EQ(d.GetCopyMarks(1).size(), 1u);
        QTest::keyClick(lists[1], Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(Read(0, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_TRUE(Holds(0, QStringLiteral("name"), QStringLiteral("new")));
        EXPECT_EQ(lists[0]->GetItemText(0, fAmount), lists[1]->GetItemText(0, fAmount));
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_IDENTICAL);
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_IDENTICAL);
        EXPECT_TRUE(d.GetCopyMarks(1).empty());
        // The right side kept its amount.
        EXPECT_EQ(Read(1, QStringLiteral("amount = 1.25")), "yes");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// A row marked for copying and then made equal in the record details keeps its new mark: a
// plain click clearing the copy marks afterwards gives it no old mark back, on either side.
TEST_P(DiffEditDb, ARowMadeEqualLeavesTheCopyMarks)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        lists[0]->setFocus();
        QTest::keyClick(lists[0], Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(d.GetCopyMarks(0).size(), 1u);
        // The name goes right, the amount left (the right side's CHECK holds below 50).
        Edit(d, 0, {{fName, 1}, {fAmount, 0}}, KQ_ID_COMMIT_AND_EXIT, false, false, false);
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_IDENTICAL);
        EXPECT_TRUE(d.GetCopyMarks(0).empty());
        ClickRow(lists[0], 1);
        for (CDiffListCtrl* list : lists)
            EXPECT_EQ(list->GetItemData(0), KQ_MARK_IDENTICAL) << list->objectName().toStdString();
        EXPECT_FALSE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        EXPECT_TRUE(Holds(1, QStringLiteral("name"), QStringLiteral("new")));
        EXPECT_EQ(Read(0, QStringLiteral("amount = 1.25")), "yes");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// Leaving the record details any way but "Commit and Exit" writes nothing: "Rollback and Exit",
// Esc, Alt+F4, the close box (close()); Enter leaves nothing and writes nothing.
TEST_P(DiffEditDb, LeavingWithoutCommitWritesNothing)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        const int ends[] = {KQ_ID_ROLLBACK_AND_EXIT, Qt::Key_Escape, kAltF4, kEnterThenClose, 0};
        for (const int end : ends) {
            SCOPED_TRACE(end);
            Edit(d, 0, {{fName, 1}, {fAmount, 0}}, end);
            EXPECT_EQ(Read(1, QStringLiteral("name = 'old'")), "yes");
            EXPECT_EQ(Read(0, QStringLiteral("amount = 70.50")), "yes");
            EXPECT_EQ(lists[1]->GetItemText(0, fName), QStringLiteral("old"));
            EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
        }
    });
}

// A right side that fails (its CHECK) rolls both sides back, shows the driver's text with the
// statement and leaves the lists as they were.
TEST_P(DiffEditDb, AFailureRollsBackAndIsShown)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        QString message, details;
        DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
            message = e.MessageEdit()->toPlainText();
            if (!e.DetailsShown())
                e.ToggleDetails();
            details = e.DetailsEdit()->toPlainText();
        });
        // The left takes the right's name, the right the left's amount (70.50 breaks its CHECK).
        Edit(d, 0, {{fName, 0}, {fAmount, 1}}, KQ_ID_COMMIT_AND_EXIT, false, true);
        error.Stop();
        EXPECT_EQ(error.Seen(), 1);
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(details.contains(QStringLiteral("UPDATE"))) << details.toStdString();
        EXPECT_FALSE(details.contains(QStringLiteral("was saved")));
        EXPECT_EQ(Read(0, QStringLiteral("name = 'new'")), "yes");
        EXPECT_EQ(Read(1, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_EQ(lists[0]->GetItemText(0, fName), QStringLiteral("new"));
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_DIFFERENT);
        // Neither side stands, as the tables read back show.
        EXPECT_EQ(d.GetStatusBar()->currentMessage(),
                  QStringLiteral("Record pair write-back failed: 0 of 2 changes stand; both "
                                 "sides' changes were rolled back"));
        SaveScreenshot(&d, QStringLiteral("edit-failed"));
    });
}

// The left data source without transactions ("UseDbTransaction" 0): its change stays when the
// right one fails, so its list row takes the new values and the pair is compared again, and the
// error says the left side was saved.
TEST_P(DiffEditDb, ASideWithoutTransactionKeepsItsChange)
{
    Make();
    left.m_useDbTransaction = 0;
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        QString details;
        DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
            if (!e.DetailsShown())
                e.ToggleDetails();
            details = e.DetailsEdit()->toPlainText();
        });
        // The left takes the right's name, the right the left's amount (70.50 breaks its CHECK).
        Edit(d, 0, {{fName, 0}, {fAmount, 1}}, KQ_ID_COMMIT_AND_EXIT, false, true);
        error.Stop();
        EXPECT_EQ(error.Seen(), 1);
        EXPECT_TRUE(details.endsWith(QStringLiteral("The left side was saved.")))
            << details.toStdString();
        EXPECT_EQ(Read(0, QStringLiteral("name = 'old'")), "yes");
        EXPECT_EQ(Read(1, QStringLiteral("amount = 1.25")), "yes");
        EXPECT_EQ(lists[0]->GetItemText(0, fName), QStringLiteral("old"));
        EXPECT_NE(lists[1]->GetItemText(0, fAmount).left(2), QStringLiteral("70"));
        EXPECT_EQ(d.GetStatusBar()->currentMessage(),
                  QStringLiteral("Record pair write-back failed: 1 of 2 changes stand; the right "
                                 "side's change was rolled back"));
        // The amounts still differ.
        EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_SYNCHRONIZED);
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_SYNCHRONIZED);
    });
    left.m_useDbTransaction = 1;
}

// A table against its copy in the same SQLite file, both sides edited: both statements run on the
// left connection in its one transaction; the right connection runs nothing while the left one
// holds the file's write lock (it would wait for it and fail).
TEST_P(DiffEditDb, TwoTablesOfOneSqliteFile)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "SQLite only";
    const QString copy = table + QStringLiteral("2");
    Make();
    left.ExecDirect(QStringLiteral("DROP TABLE ") + copy);
    Exec(left, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, code VARCHAR(10), "
                              "name VARCHAR(40), amount DECIMAL(10,2))")
                   .arg(copy));
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 'old', 1.25)").arg(copy));
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (2, 'b', 'same', 2)").arg(copy));
    KQConnection second;
    ASSERT_EQ(second.Open(QString::fromStdString(GetParam().leftDsn)), 1);

    // Statements begun on the second connection while the left one is in a transaction.
    struct Watch : KQStatementWatch
    {
        explicit Watch(const KQConnection& l) : left(l) {}
        const KQConnection& left;
        int begun = 0;
        void StatementBegins(odbc::Statement*) override { begun += left.m_inTransaction ? 1 : 0; }
        void StatementEnds(odbc::Statement*) override {}
    } watch(left);
    second.SetStatementWatch(&watch);
    Run(
        [&](CDiffDlg& d) {
            Edit(d, 0, {{fName, 1}, {fAmount, 0}}, KQ_ID_COMMIT_AND_EXIT);
            EXPECT_EQ(d.GetLeftDiffList()->GetItemData(0), KQ_MARK_IDENTICAL);
            EXPECT_EQ(d.GetRightDiffList()->GetItemData(0), KQ_MARK_IDENTICAL);
        },
        &second, copy);
    second.SetStatementWatch(nullptr);
    EXPECT_EQ(watch.begun, 0);
    EXPECT_EQ(second.m_inTransaction, 0);
    EXPECT_EQ(Read(0, QStringLiteral("amount = 1.25")), "yes");
    KQConnection fresh;
    ASSERT_EQ(fresh.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    std::int64_t changed = 0;
    std::optional<std::int64_t> n;
    QString e;
    fresh.ExecBound(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 1 AND name = 'new'").arg(copy), {},
        &changed, &e, &n);
    EXPECT_EQ(n.value_or(-1), 1) << e.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    left.ExecDirect(QStringLiteral("DROP TABLE ") + copy);
}

// The right row deleted by another session: before "Commit and Exit" the count finds no row ("Can
// not find row", nothing runs); between the count and the UPDATE no row changes, and both sides
// are rolled back. The lists stay as they were.
TEST_P(DiffEditDb, ARowGoneIsReportedAndNothingIsSaved)
{
    struct Case
    {
        const char* name;
        bool afterCount; // deleted after the right side's count
        const char* error;
    };
    const Case cases[] = {{"BeforeCommit", false, "Can not find row"},
                          {"AfterTheCount", true, "0 rows were affected, 1 expected."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const auto remove = [&] {
            KQConnection other;
            ASSERT_EQ(other.Open(QString::fromStdString(GetParam().rightDsn)), 1);
            Exec(other, QStringLiteral("DELETE FROM %1 WHERE id = 1").arg(table));
        };
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            int counts = 0;
            if (c.afterCount)
                d.SetEditedRowAfterCount([&] {
                    if (++counts == 2)
                        remove();
                });
            else
                remove();
            const QString amount = lists[0]->GetItemText(0, fAmount);
            // The left takes the right's amount, the right the left's name.
            Edit(d, 0, {{fAmount, 0}, {fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
            EXPECT_EQ(lists[0]->GetItemText(0, fAmount), amount);
            EXPECT_EQ(lists[1]->GetItemText(0, fName), QStringLiteral("old"));
            EXPECT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
            EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_DIFFERENT);
        });
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.error))) << errors[0].toStdString();
        EXPECT_EQ(Read(0, QStringLiteral("amount = 70.50")), "yes");
        errors.clear();
    }
}

// Rows paired by code, whose ids differ: the id copied across moves the right row to the left's
// id, and its stored key follows; when another pair's copy then gives another right row the old
// id, a second edit of the first pair still changes its own row, not that one.
TEST_P(DiffEditDb, AKeyCopiedAcrossKeepsFindingItsRow)
{
    orderBy = QStringLiteral("code");
    for (KQConnection* c : {&left, &right}) {
        c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, code "
                                "VARCHAR(10), name VARCHAR(40), amount DECIMAL(10,2))")
                     .arg(table));
    }
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (7, 'a', 'new', 1.25)").arg(table));
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, 'b', 'same', 2)").arg(table));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 'old', 1.25)").arg(table));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (2, 'b', 'same', 2)").arg(table));
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ASSERT_EQ(lists[1]->GetItemText(0, fCode), QStringLiteral("a"));
        ASSERT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
        ASSERT_EQ(lists[0]->GetItemData(1), KQ_MARK_DIFFERENT);
        // The first pair: the right row 1 becomes 7.
        Edit(d, 0, {{fId, 1}, {fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(1, QStringLiteral("name = 'new' AND code = 'a'"), 7), "yes");
        EXPECT_EQ(lists[1]->GetItemData(0), KQ_MARK_IDENTICAL);
        // The second pair: the right row 2 becomes 1, the id the first pair's row had.
        Edit(d, 1, {{fId, 1}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(1, QStringLiteral("code = 'b'"), 1), "yes");
        // The first pair again (the left list shows another name): row 7 changes, row 1 not.
        lists[0]->SetItemText(0, fName, QStringLiteral("again"));
        lists[0]->SetItemData(0, KQ_MARK_DIFFERENT);
        lists[1]->SetItemData(0, KQ_MARK_DIFFERENT);
        Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(1, QStringLiteral("name = 'again' AND code = 'a'"), 7), "yes");
        EXPECT_EQ(Read(1, QStringLiteral("name = 'same' AND code = 'b'"), 1), "yes");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// The count before the UPDATE fails (the right list's key is not a number, which PostgreSQL
// refuses): the driver's text is shown with the count, nothing runs and the lists stay as they
// were.
TEST_P(DiffEditDb, ACountThatFailsIsShown)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL refuses the text as a number";
    Make();
    Run([&](CDiffDlg& d) {
        d.GetRightDiffList()->SetItemText(0, fId, QStringLiteral("x"));
        QString details;
        DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
            if (!e.DetailsShown())
                e.ToggleDetails();
            details = e.DetailsEdit()->toPlainText();
        });
        // The left takes the right's amount (its count works), the right the left's name.
        Edit(d, 0, {{fAmount, 0}, {fName, 1}}, KQ_ID_COMMIT_AND_EXIT, false, true);
        error.Stop();
        EXPECT_EQ(error.Seen(), 1);
        EXPECT_TRUE(details.contains(QStringLiteral("SELECT COUNT(*)"))) << details.toStdString();
        EXPECT_EQ(Read(0, QStringLiteral("amount = 70.50")), "yes");
        EXPECT_EQ(Read(1, QStringLiteral("name = 'old'")), "yes");
        EXPECT_EQ(d.GetLeftDiffList()->GetItemData(0), KQ_MARK_DIFFERENT);
    });
}

// The key copied across: the right row takes the left list's id, and its stored key follows, so
// that the second edit finds the row by its new key.
TEST_P(DiffEditDb, AKeyEditIsFoundByItsNewKey)
{
    Make();
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        // The left list shows another id (as rows paired by another column would).
        Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
        ASSERT_EQ(Read(1, QStringLiteral("name = 'new'")), "yes");
        lists[0]->SetItemText(0, fId, QStringLiteral("7"));
        lists[0]->SetItemData(0, KQ_MARK_DIFFERENT);
        lists[1]->SetItemData(0, KQ_MARK_DIFFERENT);
        Edit(d, 0, {{fId, 1}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(1, QStringLiteral("name = 'new'"), 7), "yes");
        EXPECT_EQ(lists[1]->GetItemText(0, fId), QStringLiteral("7"));
        EXPECT_EQ(lists[1]->GetRow(0)->GetOriginalCell(0), QStringLiteral("7"));
        // A second edit of the row finds it by id 7.
        lists[0]->SetItemText(0, fCode, QStringLiteral("z"));
        lists[0]->SetItemData(0, KQ_MARK_DIFFERENT);
        Edit(d, 0, {{fCode, 1}}, KQ_ID_COMMIT_AND_EXIT);
        EXPECT_EQ(Read(1, QStringLiteral("code = 'z'"), 7), "yes");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// "Generate SQL of synchronizing only" pressed: both statements are shown in their targets'
// literals; Cancel runs nothing, Execute runs them, and a text the user changed runs as it is.
TEST_P(DiffEditDb, ThePreviewShowsBothStatements)
{
    KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 1);
    const QString smile = QStringLiteral("n\U0001F600w");
    struct Case
    {
        const char* name;
        bool execute;
        const char* rightText;  // the right statement as the user rewrote it; null: unchanged
        bool smile;             // the left name holds U+1F600
        const char* leftAmount; // left row 1 afterwards
        bool saved;             // the right row took the left name
        const char* rightCode;  // right row 1 afterwards
        KQRowMark mark;         // the pair's marks afterwards
        const char* error;      // a text of the error shown
    };
    const Case cases[] = {
        {"Cancel", false, nullptr, false, "70.50", false, "a", KQ_MARK_DIFFERENT, nullptr},
        {"Execute", true, nullptr, false, "1.25", true, "a", KQ_MARK_IDENTICAL, nullptr},
        // What the user's own statement changed is not known: that list row stays as read, and
        // the pair is not taken for equal.
        {"ExecuteEditedRight", true, "UPDATE %1 SET code = 'typed' WHERE id = 1", false, "1.25",
         false, "typed", KQ_MARK_SYNCHRONIZED, nullptr},
        {"ExecuteUnchangedSmile", true, nullptr, true, "1.25", true, "a", KQ_MARK_IDENTICAL,
         nullptr},
        {"EditedRightTouchesTwoRows", true, "UPDATE %1 SET code = 'typed'", false, "70.50", false,
         "a", KQ_MARK_DIFFERENT, "2 rows were affected, 1 expected."},
        // The driver refuses the text: shown with it, both sides rolled back.
        {"EditedRightFails", true, "UPDATE %1 SET nosuch = 1 WHERE id = 1", false, "70.50", false,
         "a", KQ_MARK_DIFFERENT, "SET nosuch = 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const QString leftName = c.smile ? smile : QStringLiteral("new");
        if (c.smile) {
            ASSERT_NO_FATAL_FAILURE(Store(left, QStringLiteral("name"), smile));
        }
        Run([&](CDiffDlg& d) {
            QString shown[2];
            DialogWatcher<CSyncScriptPairDlg> preview([&](CSyncScriptPairDlg& p) {
                shown[0] = p.m_leftScript;
                shown[1] = p.m_rightScript;
                EXPECT_EQ(QApplication::overrideCursor(), nullptr);
                EXPECT_EQ(p.m_startDelimiter, left.m_startDelimiter);
                if (std::string(c.name) == "Execute")
                    SaveScreenshot(&p, QStringLiteral("preview"));
                if (!c.execute) {
                    p.CancelButton()->click();
                    return;
                }
                if (c.rightText)
                    p.RightEditor()->setPlainText(QString::fromLatin1(c.rightText).arg(table));
                p.ExecuteButton()->click();
            });
            // The left takes the right's amount, the right the left's name.
            Edit(d, 0, {{fAmount, 0}, {fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
            preview.Stop();
            EXPECT_EQ(preview.Seen(), 1);
            EXPECT_TRUE(shown[0].contains(QStringLiteral("1.25"))) << shown[0].toStdString();
            EXPECT_FALSE(shown[0].contains(QLatin1Char('?'))) << shown[0].toStdString();
            EXPECT_TRUE(shown[1].contains(QLatin1Char('\'') + leftName + QLatin1Char('\'')))
                << shown[1].toStdString();
            EXPECT_EQ(d.GetRightDiffList()->GetItemText(0, fName),
                      c.saved ? leftName : QStringLiteral("old"));
            EXPECT_EQ(d.GetRightDiffList()->GetItemText(0, fCode), QStringLiteral("a"));
            EXPECT_EQ(d.GetLeftDiffList()->GetItemData(0), c.mark);
            EXPECT_EQ(d.GetRightDiffList()->GetItemData(0), c.mark);
        });
        EXPECT_EQ(Read(0, QStringLiteral("amount = %1").arg(QString::fromLatin1(c.leftAmount))),
                  "yes");
        EXPECT_TRUE(Holds(1, QStringLiteral("name"), c.saved ? leftName : QStringLiteral("old")));
        EXPECT_TRUE(Holds(1, QStringLiteral("code"), QString::fromLatin1(c.rightCode)));
        EXPECT_TRUE(Holds(1, QStringLiteral("code"), QStringLiteral("b"), 2));
        if (c.error) {
            EXPECT_TRUE(errors.join('\n').contains(QString::fromLatin1(c.error)))
                << errors.join('\n').toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        }
        errors.clear();
    }
    KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 0);
}

// Rows the edited row's condition cannot tell apart (no key; they differ in a column the lists do
// not show): the count asks whether to change both, naming them, and the question is asked with
// the normal cursor, not the wait cursor of the count; No writes nothing, Yes changes both rows,
// and the list shows the other one as the table holds it too. (A SQLite list row keeps its rowid,
// which finds the one row without a question.)
TEST_P(DiffEditDb, TheQuestionOfSeveralRowsIsAskedWithTheNormalCursor)
{
    const bool byRowId = GetParam().name == "SQLite";
    // h, switched off in both panes, is all that tells the two right rows apart.
    fields << QStringLiteral("h-");
    for (const int answer : {kq::IDNO, kq::IDYES}) {
        const bool saved = byRowId || answer == kq::IDYES;
        SCOPED_TRACE(answer);
        for (KQConnection* c : {&left, &right}) {
            c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
            Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER, code VARCHAR(10), name "
                                    "VARCHAR(40), amount DECIMAL(10,2), h INTEGER)")
                         .arg(table));
            Exec(*c, QStringLiteral("INSERT INTO %1 VALUES (2, 'b', 'same', 2, 0)").arg(table));
        }
        Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 'new', 1.25, 0)").arg(table));
        for (const char* h : {"1", "2"})
            Exec(right, QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 'old', 1.25, %2)")
                            .arg(table, QString::fromLatin1(h)));
        int asked = 0;
        bool waitCursorAtTheBox = false;
        boxes.boxes.clear();
        boxes.answer = [&](const ScriptedBoxes::Box&) {
            ++asked;
            waitCursorAtTheBox = QApplication::overrideCursor() != nullptr;
            return answer;
        };
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* rights = d.GetRightDiffList();
            ASSERT_EQ(d.GetLeftDiffList()->GetItemData(0), KQ_MARK_DIFFERENT);
            // The right row the left list has no twin for.
            int alone = -1;
            for (int r = 0; r < rights->GetItemCount(); ++r)
                if (rights->GetItemData(r) == KQ_MARK_THIS_SIDE_ONLY)
                    alone = r;
            ASSERT_GE(alone, 0);
            Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(rights->GetItemText(0, fName),
                      saved ? QStringLiteral("new") : QStringLiteral("old"));
            EXPECT_EQ(rights->GetItemText(alone, fName),
                      saved && !byRowId ? QStringLiteral("new") : QStringLiteral("old"));
            EXPECT_EQ(rights->GetItemData(alone), KQ_MARK_THIS_SIDE_ONLY);
        });
        boxes.answer = nullptr;
        EXPECT_EQ(asked, byRowId ? 0 : 1);
        if (!byRowId) {
            const QString row = QStringLiteral("id = 1, code = 'a', name = 'old', amount = 1.25");
            EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("2 rows will be changed. "
                                                                "Continue?\r\n\r\n") +
                                                 row + QStringLiteral("\r\n") + row});
        }
        EXPECT_FALSE(waitCursorAtTheBox);
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString e;
        right.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE name = 'new'").arg(table), {},
                        &changed, &e, &n);
        EXPECT_EQ(n.value_or(-1), byRowId ? 1 : saved ? 2 : 0) << e.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
}

// A DELETE that executes while the preview setting was switched on behind the dialog is shown in
// the target's literals first: Cancel keeps the row, Execute deletes it, a text without WHERE or
// matching no row finds no row; the same for a copy of marked rows, whose worker asks the dialog.
// With the setting off the row is deleted without a preview.
TEST_P(DiffEditDb, AnExecutedDeleteIsPreviewed)
{
    if (GetParam().name == "MariaDB")
        GTEST_SKIP() << "SQLite and PostgreSQL pairs";
    enum Answer
    {
        Cancel,
        Execute,
        NoWhere, // the text edited to a DELETE without WHERE
        NoMatch, // the text edited to a condition no row meets
    };
    struct Case
    {
        const char* name;
        bool setting; // "CopyPerview" switched on behind the dialog
        Answer answer;
        bool marked;
        std::int64_t rightRows;
        bool error;
    };
    const Case cases[] = {{"Cancel", true, Cancel, false, 3, false},
                          {"Execute", true, Execute, false, 2, false},
                          {"NoWhere", true, NoWhere, false, 3, true},
                          {"NoMatch", true, NoMatch, false, 3, true},
                          {"MarkedCancel", true, Cancel, true, 3, false},
                          {"MarkedExecute", true, Execute, true, 2, false},
                          {"MarkedNoWhere", true, NoWhere, true, 3, true},
                          {"SettingOff", false, Execute, false, 2, false},
                          {"MarkedSettingOff", false, Execute, true, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        Exec(right, QStringLiteral("INSERT INTO %1 VALUES (3, 'c', 'only', 3)").arg(table));
        KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 0);
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            ASSERT_EQ(lists[1]->GetItemData(2), KQ_MARK_THIS_SIDE_ONLY);
            // Another instance of the program switches the setting on.
            if (c.setting)
                KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"),
                                1);
            if (c.marked) {
                // Every left row with a difference, the placeholder too; row 0 taken back.
                d.MarkAllForCopy(2);
                d.ToggleCopyMark(0, 0);
                ASSERT_EQ(lists[0]->GetItemData(2), KQ_MARK_PLACEHOLDER / 1000);
            } else {
                ClickRow(lists[0], 2);
            }
            QString shown;
            bool onGuiThread = false;
            bool waitCursor = false;
            DialogWatcher<CSyncScriptDlg> preview([&](CSyncScriptDlg& p) {
                shown = p.m_script;
                onGuiThread = QThread::currentThread() == d.thread();
                waitCursor = QApplication::overrideCursor() != nullptr;
                EXPECT_EQ(p.m_startDelimiter, right.m_startDelimiter);
                if (c.answer == Execute && !c.marked)
                    SaveScreenshot(&p, QStringLiteral("delete"));
                if (c.answer == Cancel) {
                    p.reject();
                    return;
                }
                if (c.answer == NoWhere)
                    p.m_script = QStringLiteral("DELETE FROM %1").arg(table);
                else if (c.answer == NoMatch)
                    p.m_script = QStringLiteral("DELETE FROM %1 WHERE id = 99").arg(table);
                p.done(kq::IDOK);
            });
            DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
                if (!e.DetailsShown())
                    e.ToggleDetails();
                errors << e.MessageEdit()->toPlainText() + QLatin1Char('\n') +
                              e.DetailsEdit()->toPlainText();
            });
            ASSERT_FALSE(d.GetAction(KQ_ID_SQL_ONLY)->isChecked());
            d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            QTest::qWait(200);
            preview.Stop();
            error.Stop();
            EXPECT_EQ(preview.Seen(), c.setting ? 1 : 0);
            if (c.setting) {
                EXPECT_TRUE(onGuiThread);
                EXPECT_FALSE(waitCursor);
                EXPECT_TRUE(shown.startsWith(QStringLiteral("DELETE"))) << shown.toStdString();
                EXPECT_TRUE(shown.contains(QStringLiteral("= 3"))) << shown.toStdString();
                EXPECT_TRUE(shown.contains(right.m_startDelimiter + table + right.m_endDelimiter))
                    << shown.toStdString();
                EXPECT_FALSE(shown.contains(QLatin1Char('?'))) << shown.toStdString();
            }
            EXPECT_EQ(error.Seen(), c.error ? 1 : 0) << errors.join('\n').toStdString();
            if (c.error) {
                EXPECT_TRUE(errors.join('\n').contains(QStringLiteral("Can not find row")))
                    << errors.join('\n').toStdString();
            }
            const bool deleted = c.rightRows == 2;
            EXPECT_EQ(lists[1]->GetItemData(2),
                      deleted ? KQ_MARK_IDENTICAL : KQ_MARK_THIS_SIDE_ONLY);
            // A refused or failed marked row keeps its mark.
            EXPECT_EQ(lists[0]->GetItemData(2), deleted    ? KQ_MARK_IDENTICAL
                                                : c.marked ? KQ_MARK_PLACEHOLDER / 1000
                                                           : KQ_MARK_PLACEHOLDER);
        });
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString e;
        right.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, &changed, &e, &n);
        EXPECT_EQ(n.value_or(-1), c.rightRows);
        errors.clear();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        boxes.boxes.clear();
    }
    KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 0);
}

// Another session changes the right row after the comparison. A field the user copies over a
// value changed since is refused, before the count ("Can not find row") and after it (the UPDATE
// finds no row), and the other session's value stays; a field the user did not copy does not
// stop the copy, and the list shows the other session's value afterwards, read back.
TEST_P(DiffEditDb, AChangeMadeMeanwhileIsNotOverwritten)
{
    struct Case
    {
        const char* name;
        const char* change; // the other session's SET on the right row 1
        bool afterCount;    // made after the right side's count, else before "Commit and Exit"
        const char* error;  // a text of the error shown; null: none
        const char* stored; // the right row's name afterwards
        const char* listName;
        const char* listCode;
        KQRowMark mark;
    };
    const Case cases[] = {
        {"CopiedFieldBeforeTheCount", "name = 'theirs'", false, "Can not find row", "theirs", "old",
         "a", KQ_MARK_DIFFERENT},
        {"CopiedFieldAfterTheCount", "name = 'theirs'", true, "0 rows were affected, 1 expected.",
         "theirs", "old", "a", KQ_MARK_DIFFERENT},
        {"OtherFieldIsReadBack", "code = 'z'", false, nullptr, "new", "new", "z",
         KQ_MARK_SYNCHRONIZED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const QString change = QStringLiteral("UPDATE %1 SET ") + QString::fromLatin1(c.change) +
                               QStringLiteral(" WHERE id = 1");
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            if (c.afterCount)
                d.SetEditedRowAfterCount([&] { OtherSession(change); });
            else
                OtherSession(change);
            Edit(d, 0, {{fName, 1}}, KQ_ID_COMMIT_AND_EXIT);
            d.SetEditedRowAfterCount(nullptr);
            EXPECT_EQ(lists[1]->GetItemText(0, fName), QString::fromLatin1(c.listName));
            EXPECT_EQ(lists[1]->GetItemText(0, fCode), QString::fromLatin1(c.listCode));
            EXPECT_EQ(lists[0]->GetItemData(0), c.mark);
            EXPECT_EQ(lists[1]->GetItemData(0), c.mark);
        });
        EXPECT_TRUE(Holds(1, QStringLiteral("name"), QString::fromLatin1(c.stored)));
        ExpectError(c.error);
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// A value copied into a narrower column is stored otherwise than copied; the list shows what the
// table holds, read back, and the pair stays different.
TEST_P(DiffEditDb, AValueStoredOtherwiseShowsAsStored)
{
    struct Case
    {
        const char* name;
        const char* dbms;
        const char* leftType;
        const char* rightType;
        const char* leftValue; // literals
        const char* rightValue;
        const char* shown; // the right list's text afterwards: what the table holds
        KQRowMark mark;    // the pair's marks afterwards
    };
    const Case cases[] = {
        {"NarrowerScale", "PostgreSQL", "NUMERIC(10,3)", "NUMERIC(10,2)", "1.005", "2", "1.01",
         KQ_MARK_SYNCHRONIZED},
        {"NarrowerScale", "MariaDB", "DECIMAL(10,3)", "DECIMAL(10,2)", "1.005", "2", "1.01",
         KQ_MARK_SYNCHRONIZED},
        {"TimestampFraction", "PostgreSQL", "TIMESTAMP(6)", "TIMESTAMP(0)",
         "'2024-01-02 03:04:05.678901'", "'2020-01-01 00:00:00'", "2024-01-02 03:04:06.000",
         KQ_MARK_SYNCHRONIZED},
        {"DatetimeFraction", "MariaDB", "DATETIME(6)", "DATETIME", "'2024-01-02 03:04:05.678901'",
         "'2020-01-01 00:00:00'", "2024-01-02 03:04:05.000", KQ_MARK_SYNCHRONIZED},
        // The comparison takes the texts 007 and 7 for the same number.
        {"TextIntoInteger", "SQLite", "TEXT", "INTEGER", "'007'", "5", "7", KQ_MARK_IDENTICAL},
    };
    fields = {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("v")};
    int ran = 0;
    for (const Case& c : cases) {
        if (GetParam().name != c.dbms)
            continue;
        ++ran;
        SCOPED_TRACE(c.name);
        const QString columns =
            QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, code VARCHAR(10), v ");
        MakeSides(columns + QString::fromLatin1(c.leftType),
                  columns + QString::fromLatin1(c.rightType),
                  {QStringLiteral("(1, 'a', %1)").arg(QString::fromLatin1(c.leftValue))},
                  {QStringLiteral("(1, 'a', %1)").arg(QString::fromLatin1(c.rightValue))});
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            ASSERT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
            Edit(d, 0, {{2, 1}}, KQ_ID_COMMIT_AND_EXIT);
            EXPECT_EQ(lists[1]->GetItemText(0, 2), QString::fromLatin1(c.shown));
            EXPECT_EQ(lists[0]->GetItemData(0), c.mark);
            EXPECT_EQ(lists[1]->GetItemData(0), c.mark);
        });
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        errors.clear();
    }
    EXPECT_GT(ran, 0);
}

// Keys of doubles (0.1, 0.3 and 0.1 + 0.2, which reads 0.30000000000000004): a copy changes the
// row opened and no other, without a question; a row changed meanwhile is not found.
TEST_P(DiffEditDb, ADoubleKeyFindsOnlyItsRow)
{
    const QString type = GetParam().name == "PostgreSQL" ? QStringLiteral("DOUBLE PRECISION")
                         : GetParam().name == "MariaDB"  ? QStringLiteral("DOUBLE")
                                                         : QStringLiteral("REAL");
    const QString sum = QStringLiteral("CAST(0.1 AS %1) + CAST(0.2 AS %1)")
                            .arg(GetParam().name == "MariaDB" ? QStringLiteral("DOUBLE") : type);
    fields = {QStringLiteral("k"), QStringLiteral("code"), QStringLiteral("v")};
    orderBy = QStringLiteral("k");
    struct Case
    {
        const char* name;
        bool changedMeanwhile; // another session sets v = 3 on the right row 0.1 first
        const char* rows;      // the right values v afterwards, by k
        const char* error;
    };
    const Case cases[] = {
        {"Alone", false, "1,2,1", nullptr},
        {"ChangedMeanwhile", true, "3,2,2", "Can not find row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        const QString columns = QStringLiteral("k %1 NOT NULL PRIMARY KEY, code VARCHAR(10), v "
                                               "INTEGER")
                                    .arg(type);
        MakeSides(columns, columns, {"(0.1, 'a', 1)", "(0.3, 'a', 2)", "(0.5, 'a', 1)"},
                  {"(0.1, 'a', 2)", "(0.3, 'a', 2)", "(0.5, 'a', 2)"});
        for (KQConnection* side : {&left, &right})
            Exec(*side, QStringLiteral("UPDATE %1 SET k = %2 WHERE k = 0.5").arg(table, sum));
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            ASSERT_EQ(lists[1]->GetItemText(2, 0), QStringLiteral("0.30000000000000004"));
            if (c.changedMeanwhile)
                OtherSession(QStringLiteral("UPDATE %1 SET v = 3 WHERE k = 0.1"));
            Edit(d, 0, {{2, 1}}, KQ_ID_COMMIT_AND_EXIT);
            if (!c.changedMeanwhile)
                Edit(d, 2, {{2, 1}}, KQ_ID_COMMIT_AND_EXIT);
            const KQRowMark done = c.changedMeanwhile ? KQ_MARK_DIFFERENT : KQ_MARK_IDENTICAL;
            for (CDiffListCtrl* list : lists) {
                EXPECT_EQ(list->GetItemData(0), done);
                EXPECT_EQ(list->GetItemData(1), KQ_MARK_IDENTICAL);
                EXPECT_EQ(list->GetItemData(2), done);
            }
        });
        EXPECT_EQ(RightRows(QStringLiteral("v"), QStringLiteral("k")).join(','),
                  QString::fromLatin1(c.rows));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        ExpectError(c.error);
    }
}

// A table without a key whose rows differ only in a long text: the copy finds the row opened by
// its text too, without a question, and the other row keeps its value; a text changed meanwhile
// is not found. (A SQLite list row keeps its rowid, which finds the row whatever its text: the
// field copied is as it was read, so the copy holds, and the list shows the new text.)
TEST_P(DiffEditDb, AKeylessRowIsFoundByItsLongText)
{
    const bool byRowId = GetParam().name == "SQLite";
    fields = {QStringLiteral("t"), QStringLiteral("code"), QStringLiteral("id")};
    orderBy = QStringLiteral("t");
    struct Case
    {
        const char* name;
        bool changedMeanwhile; // another session sets the right text 'one' to 'uno' first
        const char* rows;      // the right rows afterwards, by text
        const char* error;
    };
    const Case cases[] = {
        {"Alone", false, "one|a|6,two|a|5", nullptr},
        {"ChangedMeanwhile", true, byRowId ? "two|a|5,uno|a|6" : "two|a|5,uno|a|5",
         byRowId ? nullptr : "Can not find row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        const QString columns = QStringLiteral("t TEXT, code VARCHAR(10), id INTEGER");
        MakeSides(columns, columns, {"('one', 'a', 6)", "('two', 'a', 5)"},
                  {"('one', 'a', 5)", "('two', 'a', 5)"});
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            ASSERT_EQ(lists[0]->GetItemData(0), KQ_MARK_DIFFERENT);
            ASSERT_EQ(lists[0]->GetItemData(1), KQ_MARK_IDENTICAL);
            if (c.changedMeanwhile)
                OtherSession(QStringLiteral("UPDATE %1 SET t = 'uno' WHERE t = 'one'"));
            Edit(d, 0, {{2, 1}}, KQ_ID_COMMIT_AND_EXIT);
            const KQRowMark done = !c.changedMeanwhile ? KQ_MARK_IDENTICAL
                                   : byRowId           ? KQ_MARK_SYNCHRONIZED
                                                       : KQ_MARK_DIFFERENT;
            for (CDiffListCtrl* list : lists) {
                EXPECT_EQ(list->GetItemData(0), done);
                EXPECT_EQ(list->GetItemData(1), KQ_MARK_IDENTICAL);
            }
            EXPECT_EQ(lists[1]->GetItemText(0, 0), c.changedMeanwhile && byRowId
                                                       ? QStringLiteral("uno")
                                                       : QStringLiteral("one"));
        });
        EXPECT_EQ(RightRows(QStringLiteral("t, code, id"), QStringLiteral("t")).join(','),
                  QString::fromLatin1(c.rows));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        ExpectError(c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiffEditDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
