// The connection properties dialog from the navigator pane on the test servers' data sources:
// both pages, OK and Cancel, the open connection taking the delimiters and the transaction
// flag after OK, the page's keys, a save the settings file refuses, and the dialog opened by
// the reconfigure answer of a connect.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "controls/treectrlex.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/connectionpropertiesdlg.h"
#include "navigator/data/connectionsettings.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/data/navcommands.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using navpane::Host;
using navpane::Place;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Gives null when no configured server has that name.
const kqtest::TestDbms* Dbms(const char* name)
{
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == name)
            return &d;
    return nullptr;
}

// The open row editor of the command list, or null.
QLineEdit* RowEditor(QTableWidget* rows)
{
    // Qt makes an item view's editors children of the viewport. A closed editor is deleted later
    // and may still be found there, hence the visibility test.
    for (QLineEdit* e : rows->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible())
            return e;
    return nullptr;
}

// The shown navigator pane with the steps a user takes: selecting an item, connecting by
// double-click and opening Properties.
struct Pane : navpane::ShownPane
{
    using ShownPane::ShownPane;

    // Sets the tree's selection and the host's item kind together, so that a command does not see
    // the kind of a previously selected item.
    void Select(KQTreeItem* item)
    {
        Tree()->SelectItem(item);
        host.selection.SetKind(KQTreeGetItemKind(Tree()->GetTreeModel(), item));
    }
    // Returns the first connection in the pane's map, so the result is only clear when the pane
    // had none before. The pane keeps ownership and the pointer is dead once it closes the
    // connection.
    KQConnection* Connect(const QString& name)
    {
        Select(Item(name));
        pane.OnDblClk();
        return pane.Connections().empty() ? nullptr : pane.Connections().begin()->second.get();
    }
    // Connects the data source and selects its connection's item; null when it did not connect.
    KQConnection* ConnectAndSelect(const QString& name)
    {
        KQConnection* connection = Connect(name);
        if (connection)
            Select(static_cast<KQTreeItem*>(connection->m_navigatorItem));
        return connection;
    }
    // Runs Properties on the selected item with f acting on the dialog; whether it showed.
    bool Properties(std::function<void(CConnectionPropertiesDlg*)> f)
    {
        // The callback is armed before the command, because the command returns only after the
        // modal dialog has closed. A callback that ends early, for instance on a failed ASSERT,
        // would leave the dialog open and hang the test, so a dialog still visible is rejected.
        bool shown = false;
        kqtest::WhenShown<CConnectionPropertiesDlg>([&shown, f](CConnectionPropertiesDlg* d) {
            shown = true;
            f(d);
            if (d->isVisible())
                d->reject();
        });
        pane.ExecuteCommand(KQ_NAV_PROPERTIES);
        return shown;
    }
};

// Holds no settings or pane of its own: each test, and each round of a loop, builds its Place and
// Pane itself to start from fresh settings.
class ConnectionProperties : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(kqtest::TestDatabasesConfigured()); }
};

TEST_F(ConnectionProperties, BothPagesOnAConnectedPostgreSqlDataSource)
{
    const kqtest::TestDbms* pg = Dbms("PostgreSQL");
    ASSERT_NE(pg, nullptr);
    const QString dsn = Q(pg->leftDsn);
    Place place({dsn});
    // Declared before the pane so that it outlives it and also receives the boxes of the connect
    // attempt, whose texts explain a failure below.
    kqtest::ScriptedBoxes boxes;
    Pane p(place, 0);
    KQConnection* connection = p.ConnectAndSelect(dsn);
    ASSERT_NE(connection, nullptr) << boxes.Texts().join(S("\n")).toStdString();

    const bool shown = p.Properties([&](CConnectionPropertiesDlg* d) {
        EXPECT_EQ(d->windowTitle(), S("Connection properties"));
        EXPECT_EQ(d->Tabs()->currentIndex(), 0);
        EXPECT_EQ(d->Tabs()->tabText(0), S("General"));
        EXPECT_EQ(d->Tabs()->tabText(1), S("Settings"));
        CConnectionGeneralPage* g = d->GeneralPage();
        EXPECT_EQ(g->m_name->Text(), dsn);
        EXPECT_EQ(g->m_database->Text(), connection->m_databaseName);
        EXPECT_EQ(g->m_server->Text(), S("127.0.0.1"));
        EXPECT_FALSE(g->m_driverName->Text().isEmpty());
        // Only the end is compared, because the directory of the driver library differs between
        // systems.
        EXPECT_TRUE(g->m_library->Text().endsWith(S("psqlodbcw.so")))
            << g->m_library->Text().toStdString();
        EXPECT_NE(g->m_version->Text(), S("Unavailable"));
        EXPECT_FALSE(d->ApplyButton()->isEnabled());
        // With autoDefault on, Enter in a field of a QDialog would press one of these buttons. The
        // pages need Enter for themselves.
        for (QPushButton* b : {d->OkButton(), d->CancelButton(), d->ApplyButton()})
            EXPECT_FALSE(b->autoDefault());
        kqtest::SaveScreenshot(d, S("general"));

        d->Tabs()->setCurrentIndex(1);
        // Lets the newly selected page be laid out before it is read and pictured.
        QApplication::processEvents();
        CConnectionSettingsPage* s = d->SettingsPage();
        EXPECT_EQ(s->m_timeout->text(), S("600"));
        EXPECT_EQ(s->m_orderSuffix->text(), S("ASC"));
        EXPECT_EQ(s->m_commands->rowCount(), 10);
        // Edits survive a switch to the other page.
        s->m_orderSuffix->setText(S("DESC"));
        d->Tabs()->setCurrentIndex(0);
        d->Tabs()->setCurrentIndex(1);
        EXPECT_EQ(s->m_orderSuffix->text(), S("DESC"));
        kqtest::SaveScreenshot(d, S("settings"));
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        EXPECT_EQ(d->result(), 0);
    });
    // Without this a dialog that never opened would pass, as all the checks above sit in the
    // callback.
    EXPECT_TRUE(shown);
    // Cancel stored nothing.
    EXPECT_EQ(KQGetConSettingString(dsn, S("Post Order Param"), S("-"), 0), S("ASC"));
}

TEST_F(ConnectionProperties, OkGivesTheOpenConnectionItsDelimitersAndTransactionFlag)
{
    const kqtest::TestDbms* lite = Dbms("SQLite");
    ASSERT_NE(lite, nullptr);
    const QString dsn = Q(lite->leftDsn);
    // One combination of stored settings and what the open connection must hold after OK.
    struct Case
    {
        const char* name;
        int use;
        int useDb;
        int start; // -1: not stored
        int end;
        int transaction;
        const char* expectedStart; // null: the driver's quote
        const char* expectedEnd;
    };
    // The delimiters are stored as character codes: 96 is the backquote, 40 and 41 are the
    // parentheses, and 0 reads as brackets. They count only when use is 1 and useDb is 0. With
    // useDb 1 the driver's quote applies, and with use 0 both delimiters are empty.
    const Case cases[] = {
        {"no delimiters", 0, 1, -1, -1, 1, "", ""},
        {"the driver's quote", 1, 1, -1, -1, 1, nullptr, nullptr},
        {"backquotes of their own", 1, 0, 96, 96, 1, "`", "`"},
        {"stored 0 reads as brackets", 1, 0, 0, 0, 1, "[", "]"},
        {"parentheses, no transactions", 1, 0, 40, 41, 0, "(", ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Place for each case, so a delimiter stored by one case cannot be read by the next,
        // which may rely on none being stored.
        Place place({dsn});
        kqtest::ScriptedBoxes boxes;
        Pane p(place, 0);
        KQConnection* connection = p.ConnectAndSelect(dsn);
        ASSERT_NE(connection, nullptr) << boxes.Texts().join(S("\n")).toStdString();
        // Written after connecting, so the open connection still has its earlier values. Only the
        // OK below can bring it the new ones.
        KQSetConSettingInt(dsn, S("UseDelimiters"), c.use);
        KQSetConSettingInt(dsn, S("UseDbDelimiters"), c.useDb);
        if (c.start >= 0) {
            KQSetConSettingInt(dsn, S("StartDelimiter"), c.start);
            KQSetConSettingInt(dsn, S("EndDelimiter"), c.end);
        }
        KQSetConSettingInt(dsn, S("UseDbTransaction"), c.transaction);
        // Something else changes and is confirmed; the delimiter controls stay untouched.
        EXPECT_TRUE(p.Properties([](CConnectionPropertiesDlg* d) {
            d->SettingsPage()->m_timeout->setText(S("45"));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            EXPECT_EQ(d->result(), 1);
        }));
        EXPECT_TRUE(boxes.boxes.empty());
        // Taken from the connection instead of being written out, since the quote character is the
        // driver's choice.
        const QString quote = connection->m_identifierQuote;
        EXPECT_EQ(connection->m_startDelimiter, c.expectedStart ? S(c.expectedStart) : quote);
        EXPECT_EQ(connection->m_endDelimiter, c.expectedEnd ? S(c.expectedEnd) : quote);
        EXPECT_EQ(connection->m_useDbTransaction, c.transaction);
        EXPECT_EQ(KQGetConSettingInt(dsn, S("Timeout"), -1, 0), 45);
    }
}

TEST_F(ConnectionProperties, CancelAfterApplyKeepsTheStoredValuesAndTheConnection)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    kqtest::ScriptedBoxes boxes;
    Pane p(place, 0);
    KQConnection* connection = p.ConnectAndSelect(dsn);
    ASSERT_NE(connection, nullptr);
    // Remembered to show at the end that Apply writes the settings file but leaves the open
    // connection alone. Only OK hands the delimiters over.
    const QString start = connection->m_startDelimiter;
    EXPECT_TRUE(p.Properties([](CConnectionPropertiesDlg* d) {
        CConnectionSettingsPage* s = d->SettingsPage();
        d->Tabs()->setCurrentIndex(1);
        QTest::mouseClick(s->m_customDelimiters, Qt::LeftButton);
        EXPECT_TRUE(d->ApplyButton()->isEnabled());
        s->m_startDelimiter->setCurrentIndex(4);
        s->m_endDelimiter->setCurrentIndex(4);
        // QComboBox emits activated() only for a choice made by the user, not for
        // setCurrentIndex(), so the test emits it to have the new delimiters noticed as an edit.
        emit s->m_endDelimiter->activated(4);
        QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
        EXPECT_FALSE(d->ApplyButton()->isEnabled());
        EXPECT_TRUE(d->OkButton()->isEnabled());
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        // Cancel still gives 0 after a successful Apply. The applied values stay stored.
        EXPECT_EQ(d->result(), 0);
    }));
    // The custom choice is stored as UseDbDelimiters 0, and entry 4 of each list as 96, the code
    // of the backquote.
    EXPECT_EQ(KQGetConSettingInt(dsn, S("UseDbDelimiters"), -1, 0), 0);
    EXPECT_EQ(KQGetConSettingInt(dsn, S("StartDelimiter"), -1, 0), 96);
    EXPECT_EQ(KQGetConSettingInt(dsn, S("EndDelimiter"), -1, 0), 96);
    EXPECT_EQ(connection->m_startDelimiter, start);
}

TEST_F(ConnectionProperties, PageKeysAndTheTimeoutText)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    Pane p(place, 0);
    // The data source is only selected, not connected: its settings can be edited without an open
    // connection.
    p.Select(p.Item(dsn));
    EXPECT_TRUE(p.Properties([](CConnectionPropertiesDlg* d) {
        d->Tabs()->setCurrentIndex(1);
        CConnectionSettingsPage* s = d->SettingsPage();
        QTableWidget* rows = s->m_commands;
        rows->setFocus();

        // A letter on a row starts editing it with that character as typed.
        rows->setCurrentCell(2, 0);
        // Typing must open the editor with the S kept and the cursor behind it. If the S were
        // selected, the next letter would replace it and the row would end up as "ELECT 1".
        QTest::keyClick(rows, 'S');
        QLineEdit* editor = RowEditor(rows);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), S("S"));
        EXPECT_EQ(editor->cursorPosition(), 1);
        EXPECT_FALSE(editor->hasSelectedText());
        QTest::keyClicks(editor, S("ELECT 1"));
        // Enter closes the editor keeping its text; the dialog stays.
        QTest::keyClick(editor, Qt::Key_Return);
        // Gives the view a chance to finish closing the editor before it is looked for again.
        QApplication::processEvents();
        EXPECT_EQ(RowEditor(rows), nullptr);
        EXPECT_EQ(rows->item(2, 0)->text(), S("SELECT 1"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->ApplyButton()->isEnabled());
        // Enter elsewhere on the page ends nothing either.
        QTest::keyClick(s->m_orderSuffix, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());

        // Up from the first row goes to the last, Down from the last to the first.
        rows->setCurrentCell(0, 0);
        QTest::keyClick(rows, Qt::Key_Up);
        EXPECT_EQ(rows->currentRow(), 9);
        QTest::keyClick(rows, Qt::Key_Down);
        EXPECT_EQ(rows->currentRow(), 0);

        // Delete removes the row and keeps ten.
        rows->item(3, 0)->setText(S("SET a = 1"));
        // Deleting row 3 moves this text up from row 4, and an empty row is added at the end so
        // that there are ten again.
        rows->item(4, 0)->setText(S("SET b = 2"));
        rows->setCurrentCell(3, 0);
        QTest::keyClick(rows, Qt::Key_Delete);
        EXPECT_EQ(rows->rowCount(), 10);
        EXPECT_EQ(rows->item(3, 0)->text(), S("SET b = 2"));
        EXPECT_EQ(rows->item(9, 0)->text(), S(""));

        // Text that is not a number is accepted and stored as 0, as the check after the dialog
        // shows.
        s->m_timeout->setText(S("ten"));
        QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
        EXPECT_FALSE(d->ApplyButton()->isEnabled());
        // Apply has already saved everything, so OK has nothing left to change and just closes the
        // dialog.
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(KQGetConSettingInt(dsn, S("Timeout"), -1, 0), 0);
    // Commands are numbered by filled rows, not by their place in the list: rows 0 and 1 are
    // empty, so row 2 is stored as Command1 and row 3 as Command2.
    EXPECT_EQ(KQGetConSettingString(dsn + S("_PostConnectCommand_"), S("Command1"), S("-"), 0),
              S("SELECT 1"));
    EXPECT_EQ(KQGetConSettingString(dsn + S("_PostConnectCommand_"), S("Command2"), S("-"), 0),
              S("SET b = 2"));
}

TEST_F(ConnectionProperties, ConditionFileControls)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    Pane p(place, 0);
    p.Select(p.Item(dsn));
    // Takes the place of the system's file chooser: it records what was asked and returns
    // openFileAnswer, which is empty at first and so counts as cancelled.
    kqtest::RecordingDesktop desktop;
    const QString proposed = KQDefaultConditionFilePath(place.workspace.get(), dsn);
    EXPECT_TRUE(p.Properties([&](CConnectionPropertiesDlg* d) {
        CConnectionSettingsPage* s = d->SettingsPage();
        d->Tabs()->setCurrentIndex(1);
        EXPECT_FALSE(s->m_chooseFile->isEnabled());
        // Checked without a stored file: the workspace's file of the data source.
        QTest::mouseClick(s->m_autoCondition, Qt::LeftButton);
        EXPECT_TRUE(s->m_chooseFile->isEnabled());
        EXPECT_EQ(s->m_conditionFile->text(), proposed);
        // The chooser offers condition files only; cancelling it changes nothing.
        QTest::mouseClick(s->m_chooseFile, Qt::LeftButton);
        // Has to be an ASSERT, since the next line reads the first entry.
        ASSERT_EQ(desktop.openFileAsked.size(), 1);
        // The recorded question joins its parts with bars: an empty first part, the proposed path
        // and the file filter.
        EXPECT_EQ(desktop.openFileAsked[0], S("|") + proposed + S("|Condition's Files (*.cst)"));
        EXPECT_EQ(s->m_conditionFile->text(), proposed);
        desktop.openFileAnswer = place.Folder() + S("/chosen.cst");
        QTest::mouseClick(s->m_chooseFile, Qt::LeftButton);
        EXPECT_EQ(s->m_conditionFile->text(), place.Folder() + S("/chosen.cst"));
        // Stores the chosen path, so that the later check mark brings back this file and not the
        // proposed one.
        QTest::mouseClick(d->ApplyButton(), Qt::LeftButton);
        // Unchecked: the file is emptied.
        QTest::mouseClick(s->m_autoCondition, Qt::LeftButton);
        EXPECT_FALSE(s->m_chooseFile->isEnabled());
        EXPECT_EQ(s->m_conditionFile->text(), S(""));
        // Checked again: the stored file comes back.
        QTest::mouseClick(s->m_autoCondition, Qt::LeftButton);
        EXPECT_EQ(s->m_conditionFile->text(), place.Folder() + S("/chosen.cst"));
        // Left unchecked for OK, so the flag must be stored as 0 and the file name as an empty
        // text. The "-" fallback would show if the name were missing instead of empty.
        QTest::mouseClick(s->m_autoCondition, Qt::LeftButton);
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(KQGetConSettingInt(dsn, S("Auto Save/Load Condition"), -1, 0), 0);
    EXPECT_EQ(KQGetConSettingString(dsn, S("Default Condition File"), S("-"), 0), S(""));
}

TEST_F(ConnectionProperties, RefusedSaveIsReportedAndTheDialogStays)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    kqtest::ScriptedBoxes boxes;
    Pane p(place, 0);
    KQConnection* connection = p.ConnectAndSelect(dsn);
    ASSERT_NE(connection, nullptr);
    // Sets up a known state for the refused save to leave untouched: custom backquotes and a
    // timeout of 30.
    KQSetConSettingInt(dsn, S("UseDbDelimiters"), 0);
    KQSetConSettingInt(dsn, S("StartDelimiter"), 96);
    KQSetConSettingInt(dsn, S("EndDelimiter"), 96);
    KQSetConSettingInt(dsn, S("Timeout"), 30);
    // Set by hand because settings written after connecting do not reach the open connection by
    // themselves.
    connection->m_startDelimiter = S("`");

    // The default applies to the whole process, so the old value is kept and put back after the
    // dialog for the tests that follow.
    const int busy = KQSqliteDb::GetDefaultBusyTimeout();
    // With 100 ms the blocked save gives up quickly instead of waiting out the usual timeout.
    KQSqliteDb::SetDefaultBusyTimeout(100);
    const QString file = KQMakeWorkspaceIdbPath(KQGetWorkspaceDirectory(place.workspace.get()),
                                                KQGetWorkspaceName(place.workspace.get()));
    EXPECT_TRUE(p.Properties([&](CConnectionPropertiesDlg* d) {
        CConnectionSettingsPage* s = d->SettingsPage();
        s->m_timeout->setText(S("5"));
        QTest::mouseClick(s->m_dbDelimiters, Qt::LeftButton);
        {
            // A second connection to the same settings file takes SQLite's write lock, so the save
            // behind OK fails as busy. The lock is released before the results are checked.
            KQSqliteDb holder(file, false);
            ASSERT_TRUE(holder.BeginImmediate());
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            holder.Rollback();
        }
        EXPECT_TRUE(d->isVisible());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("Connection properties"));
        EXPECT_EQ(boxes.boxes[0].text, S("The settings of %1 could not be saved.").arg(dsn));
        // The low four bits of a message box style hold its button set. The mask leaves out the
        // icon and other flags.
        EXPECT_EQ(boxes.boxes[0].style & 0xF, kq::MB_OK);
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
    }));
    KQSqliteDb::SetDefaultBusyTimeout(busy);
    // Neither the timeout nor the delimiter choice may have changed, and the connection keeps its
    // backquote: a refused save must not be applied in part.
    EXPECT_EQ(KQGetConSettingInt(dsn, S("Timeout"), -1, 0), 30);
    EXPECT_EQ(KQGetConSettingInt(dsn, S("UseDbDelimiters"), -1, 0), 0);
    EXPECT_EQ(connection->m_startDelimiter, S("`"));
}

TEST_F(ConnectionProperties, ReconfigureAnswerOpensTheDialogAfterTheConnectAttempt)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    // With this value and no custom schema the connect attempt asks whether to reconfigure. The
    // scripted answer Yes leads to the dialog.
    KQSetConSettingInt(dsn, S("UsegeFlags"), 4);
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    Pane p(place, 0);
    KQTreeItem* item = p.Item(dsn);
    p.Select(item);
    bool shown = false;
    // Starts as true, so the check below passes only if the callback ran and found no connection.
    bool connectedWhileShown = true;
    int schemaMode = -1;
    kqtest::WhenShown<CConnectionPropertiesDlg>([&](CConnectionPropertiesDlg* d) {
        shown = true;
        connectedWhileShown = !p.pane.Connections().empty();
        schemaMode = d->SettingsPage()->m_schemaMode->currentData().toInt();
        EXPECT_EQ(d->GeneralPage()->m_name->Text(), dsn);
        d->reject();
    });
    p.pane.OnDblClk();
    EXPECT_FALSE(shown); // not while the connect attempt runs
    // The dialog opens from the event loop after OnDblClk() has returned. This waits for it up to
    // 300 times 10 ms, about 3 seconds.
    for (int i = 0; i < 300 && !shown; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(connectedWhileShown);
    // The dialog shows the stored mode, 4, so the user starts from the setting that made the
    // connect fail.
    EXPECT_EQ(schemaMode, 4);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(S("No Custom Schema is found")));
    EXPECT_TRUE(p.pane.Connections().empty());
}

// The Connection Properties the connect attempt opened: their OK connects the data source with
// the settings just made, without a second double-click; Cancel leaves it unconnected.
TEST_F(ConnectionProperties, OkOnTheReconfiguredPropertiesConnects)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    // Both answers start from the same failing setting with a new Place and Pane, so the Cancel
    // round leaves nothing for the OK round.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Place place({dsn});
        KQSetConSettingInt(dsn, S("UsegeFlags"), 4);
        kqtest::ScriptedBoxes boxes;
        boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
        Pane p(place, 0);
        p.Select(p.Item(dsn));
        bool shown = false;
        kqtest::WhenShown<CConnectionPropertiesDlg>([&](CConnectionPropertiesDlg* d) {
            shown = true;
            QComboBox* mode = d->SettingsPage()->m_schemaMode;
            // The entry is found by its data value, so the test does not depend on the order of
            // the list. The activated() below reports it as the user's choice.
            mode->setCurrentIndex(mode->findData(KQConnectionSettings::kUserSchema));
            emit mode->activated(mode->currentIndex());
            kqtest::SaveScreenshot(d, S("reconfigure"));
            if (ok)
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            else
                d->reject();
        });
        p.pane.OnDblClk();
        for (int i = 0; i < 300 && !shown; ++i)
            QTest::qWait(10);
        ASSERT_TRUE(shown);
        // The new connect attempt also runs after the dialog has closed, so this gives it up to a
        // second. With Cancel there is nothing to wait for and the loop ends at once.
        for (int i = 0; i < 100 && ok && p.pane.Connections().empty(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(p.pane.Connections().size(), ok ? 1u : 0u)
            << boxes.Texts().join(S("\n")).toStdString();
        if (ok) {
            const KQConnection* c = p.pane.Connections().begin()->second.get();
            EXPECT_EQ(c->m_schemaSource, 2); // the catalog, as the properties now say
            EXPECT_TRUE(c->IsOpen());
        }
        // Closes the connection while the pane and its settings still exist, before the next round
        // builds new ones.
        p.pane.CloseAllConnections();
    }
}

TEST_F(ConnectionProperties, ItemsWithoutADataSourceOpenNothing)
{
    const QString dsn = Q(Dbms("SQLite")->leftDsn);
    Place place({dsn});
    Pane p(place, 0);
    // The root and the folder stand for no data source, so Properties has nothing to show for
    // them.
    for (KQTreeItem* item : {p.Tree()->GetRootItem(), p.Folder()}) {
        p.Select(item);
        bool shown = false;
        // A dialog that opened anyway is closed again, so the test goes on.
        QTimer::singleShot(100, [&shown] {
            if (auto* d =
                    qobject_cast<CConnectionPropertiesDlg*>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        // The command still returns 1 although no dialog opens.
        EXPECT_EQ(p.pane.ExecuteCommand(KQ_NAV_PROPERTIES), 1);
        // Longer than the 100 ms of the timer above, so the timer has fired before the flag it
        // refers to is checked and goes out of scope.
        QTest::qWait(150);
        EXPECT_FALSE(shown);
    }
}

} // namespace
