// The migration dialogs offscreen: the direction dialog's radios per command and objects, the
// options dialog's "Default" and Cancel, and the wizard on SQLite tables: the report picker, step
// mode, the stop question and a report that cannot be written.

#include "../dbaccess/dbtestutil.h"

#include "controls/gridcelleditors.h"
#include "controls/recordlistctrl.h"
#include "controls/staticlink.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/wintypes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/migrationdlgs.h"
#include "tools/imagelists.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>

using namespace kqtest;

namespace {

// Decodes as UTF-8 so that a plain literal can be compared directly with the QString a dialog
// returns.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// ---- Direction -----------------------------------------------------------------------------

struct DirectionCase
{
    // Names the case in the test's output and also selects the layout checks in the test body, so
    // renaming "StructureTableToGroup" would silently skip them.
    const char* label;
    // Goes into the dialog's m_kind and into KQMigrationDirectionTitle, so the same number decides
    // the radios and the window title.
    int kind;
    int left;
    int right;
    // The two enabled flags describe the dialog as it opens, before the test clicks a radio.
    bool toLeftEnabled;
    bool toRightEnabled;
    // Doubles as the expected state of OK: 0 means that OK has to start disabled, 1 or 2 that it
    // starts enabled.
    int checked; // 1 "<--", 2 "-->", 0 none
    int click;   // the radio clicked before OK (0 none)
    // The value m_direction must hold after accept(): 1 for "<--", 2 for "-->", 0 when neither
    // radio was checked.
    int direction;
};

class DirectionDialog : public testing::TestWithParam<DirectionCase>
{
};

// Checks the dialog as it opens, then clicks a radio if the case names one, then accepts. The
// first checks must stay ahead of the click, because the click changes the checked radio and the
// state of OK.
TEST_P(DirectionDialog, RadiosFollowTheCommandAndTheObjects)
{
    const DirectionCase& c = GetParam();
    // The connections are never opened. For the dialog they carry just a data source name, so this
    // test needs no database.
    KQConnection lc;
    KQConnection rc;
    lc.m_dataSourceName = L("KQ_SQLite_Left");
    // Long enough to force the widening, and perhaps the shortening, that the
    // "StructureTableToGroup" case looks at.
    rc.m_dataSourceName = L("KQ_PostgreSQL_Right with a long name that does not fit");
    KQTableInfo left;
    KQTableInfo right;
    left.m_connection = &lc;
    right.m_connection = &rc;
    left.m_kind = c.left;
    right.m_kind = c.right;
    left.m_name = L("Customers");
    right.m_name = L("Orders");
    KQImageList images;
    KQCreateMenuImageList(images);
    // Declared after the tables, connections and images it gets pointers to, so it is destroyed
    // before them.
    CMigrationDirectionDlg dialog;
    dialog.m_kind = c.kind;
    dialog.m_left = &left;
    dialog.m_right = &right;
    dialog.m_imageList = &images;
    dialog.show();
    // The width, the shortened text and the screenshot depend on a finished layout, so the test
    // waits until the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.ToLeft()->isEnabled(), c.toLeftEnabled);
    EXPECT_EQ(dialog.ToRight()->isEnabled(), c.toRightEnabled);
    // Comparing with 1 here and 2 below turns the one number into both radio states: 2 expects
    // left off and right on, and 0 expects both off.
    EXPECT_EQ(dialog.ToLeft()->isChecked(), c.checked == 1);
    EXPECT_EQ(dialog.ToRight()->isChecked(), c.checked == 2);
    EXPECT_EQ(dialog.OkButton()->isEnabled(), c.checked != 0);
    EXPECT_EQ(dialog.windowTitle(), KQMigrationDirectionTitle(c.kind));
    // The label is a const char*, so it is wrapped in std::string to compare the characters and
    // not the pointers.
    if (std::string(c.label) == "StructureTableToGroup") {
        EXPECT_EQ(dialog.Label(1344)->GetDisplayText(), L("Tables"));
        // The dialog widens for the names (within the screen): the short one shows whole, the
        // long one whole or ended with "..." and whole in its tooltip.
        EXPECT_GT(dialog.width(), 480);
        EXPECT_EQ(dialog.Label(1341)->ShownText(), L("KQ_SQLite_Left"));
        CStaticLink* name = dialog.Label(1342);
        const QString whole = rc.m_dataSourceName;
        // GetDisplayText gives the whole name even where ShownText is cut, which is why the two
        // are checked separately.
        EXPECT_EQ(name->GetDisplayText(), whole);
        // Whether the long name fits depends on the screen, so both outcomes are accepted. Only a
        // name that was cut must end with the ellipsis character and offer its full text as a
        // tooltip.
        if (name->ShownText() != whole) {
            EXPECT_TRUE(name->ShownText().endsWith(QChar(0x2026))) << name->ShownText().toStdString();
            const QPoint at = name->rect().center();
            // Sends the tooltip event straight to the label, which avoids waiting for the hover
            // delay.
            QHelpEvent help(QEvent::ToolTip, at, name->mapToGlobal(at));
            QApplication::sendEvent(name, &help);
            EXPECT_EQ(QToolTip::text(), whole);
            QToolTip::hideText();
        }
        SaveScreenshot(&dialog, L("table"));
    }
    // With click 0 neither branch runs, and the dialog is accepted just as it opened.
    if (c.click == 1)
        QTest::mouseClick(dialog.ToLeft(), Qt::LeftButton);
    if (c.click == 2)
        QTest::mouseClick(dialog.ToRight(), Qt::LeftButton);
    // OK needs a direction from either source. "DataBothTables" opens with none and gets one from
    // its click, so OK becomes enabled; "DataBothTablesNoClick" has neither, so it stays disabled.
    EXPECT_EQ(dialog.OkButton()->isEnabled(), c.checked != 0 || c.click != 0);
    // Calls accept() directly and not through the button, so the cases where OK is disabled get
    // here too. They must come out with direction 0.
    dialog.accept();
    EXPECT_EQ(dialog.result(), kq::IDOK);
    EXPECT_EQ(dialog.m_direction, c.direction);
}

// The rows share a pattern: where exactly one radio is enabled, it is also the one checked at the
// start; where both or neither are, none is checked. "WizardVirtualOnTheRight" enables just the
// left one, so it opens with 1 checked and gives direction 1 without a click.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectionDialog,
    testing::Values(
        DirectionCase{"StructureTableToGroup", 3, KQ_OBJ_TABLE, KQ_OBJ_TABLES, false, true, 2, 0, 2},
        DirectionCase{"DataBothTables", 2, KQ_OBJ_TABLE, KQ_OBJ_TABLE, true, true, 0, 1, 1},
        DirectionCase{"DataBothTablesNoClick", 2, KQ_OBJ_TABLE, KQ_OBJ_TABLE, true, true, 0, 0, 0},
        DirectionCase{"WizardVirtualOnTheRight", 20, KQ_OBJ_TABLES, KQ_OBJ_VIRTUALTABLE, true, false,
                      1, 0, 1},
        DirectionCase{"ProcedureToGroup", 5, KQ_OBJ_PROCEDURES, KQ_OBJ_PROCEDURE, true, false, 1, 0,
                      1},
        DirectionCase{"BothViewsForATable", 4, KQ_OBJ_VIEW, KQ_OBJ_VIEW, false, false, 0, 0, 0},
        DirectionCase{"ViewToTable", 4, KQ_OBJ_VIEW, KQ_OBJ_TABLE, false, true, 2, 0, 2}),
    KQ_PARAM_NAME(DirectionCase, label));

TEST(DirectionDialogCancel, GivesNoDirection)
{
    // Neither tables nor an image list are set, so this also covers opening the dialog without
    // them.
    CMigrationDirectionDlg dialog;
    dialog.m_kind = 3;
    dialog.show();
    dialog.reject();
    EXPECT_EQ(dialog.result(), kq::IDCANCEL);
    EXPECT_EQ(dialog.m_direction, 0);
}

// ---- Options -------------------------------------------------------------------------------

int Setting(const char* key)
{
    // The -1 lies outside the 0 and 1 these tests store, so it cannot be mistaken for a stored
    // value.
    return KQGetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), -1,
                           0);
}

void SetSetting(const char* key, int value)
{
    // Writes to the same section that Setting() reads, so the two helpers can check each other and
    // the dialog.
    KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), value);
}

// Two dialogs run on the same stored values: the first is cancelled after Default, the second is
// accepted after two changes. The settings are read back after each, which shows that just the
// accepted one writes.
TEST(MigrationOptions, DefaultThenCancelKeepsTheSettingsAndOkWritesThem)
{
    // keys, ids and values run in parallel: index i joins a setting, its check box and its
    // starting value. The order must stay the same in all three, and in the expected values
    // further down.
    const char* keys[4] = {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES,
                           KQ_MIGRATION_FOREIGN_KEYS, KQ_MIGRATION_UNICODE_BINDING};
    const int ids[4] = {1233, 1234, 1256, 1235};
    // Differs from the defaults 1, 1, 1, 0 in the second and fourth place, so a Default that was
    // stored despite Cancel would be noticed.
    const int values[4] = {1, 0, 1, 1};
    // Stored before the dialog is built, since its boxes are expected to show these values as soon
    // as it opens.
    for (int i = 0; i < 4; ++i)
        SetSetting(keys[i], values[i]);
    {
        CMigrationOptionsDlg dialog;
        dialog.show();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog.Box(ids[i])->isChecked(), values[i] == 1) << ids[i];
        // Default carries the key, the indexes and the foreign keys; Unicode as bytes is off.
        QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
        // The condition i < 3 spells the defaults in key order: on, on, on, off.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog.Box(ids[i])->isChecked(), i < 3) << ids[i];
        SaveScreenshot(&dialog, L("default"));
        dialog.reject();
    }
    // Default changed the boxes of the first dialog but nothing stored, so the starting values
    // must still be there after Cancel.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Setting(keys[i]), values[i]) << keys[i];
    {
        CMigrationOptionsDlg dialog;
        dialog.show();
        // Changes two boxes and leaves the other two as loaded, so 1, 0, 1, 1 becomes 1, 1, 1, 0.
        // The untouched ones have to be written back unchanged.
        dialog.Box(1234)->setChecked(true);
        dialog.Box(1235)->setChecked(false);
        dialog.accept();
    }
    const int written[4] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Setting(keys[i]), written[i]) << keys[i];
    // Settings outlive the test, so all four are left at a known 0.
    for (const char* key : keys)
        SetSetting(key, 0);
}

// OK when the settings file cannot be written (a folder in its place): said in a box, and the
// next dialog shows what the file gives.
TEST(MigrationOptions, OkThatCannotBeSavedIsSaid)
{
    const QString idb = KQGetAppIdbPath();
    const QString aside = idb + L(".aside");
    // The file has to be moved before the folder can take its name, because mkdir fails on a path
    // that exists. The rename also requires that a settings file is already there.
    ASSERT_TRUE(QFile::rename(idb, aside));
    ASSERT_TRUE(QDir().mkdir(idb));
    // Has to exist before the dialog is accepted, so that the message is collected here and no
    // real box waits for an answer.
    kqtest::ScriptedBoxes boxes;
    {
        CMigrationOptionsDlg dialog;
        dialog.show();
        dialog.Box(1233)->setChecked(true);
        dialog.accept();
    }
    // Comparing the whole list also requires that the failure was said once and that no other box
    // appeared.
    EXPECT_EQ(boxes.Texts(), QStringList{L("The migration options could not be saved.")});
    {
        // Nothing stored: the defaults, which carry the key.
        CMigrationOptionsDlg dialog;
        // This dialog is never shown, so its boxes must already be filled once it is constructed.
        // 1233 is the primary key box and 1235 the Unicode one.
        EXPECT_TRUE(dialog.Box(1233)->isChecked());
        EXPECT_FALSE(dialog.Box(1235)->isChecked());
    }
    // QFile::rename does not replace something that exists, so the folder must go before the
    // settings file can return to its place.
    QDir(idb).removeRecursively();
    ASSERT_TRUE(QFile::rename(aside, idb));
}

// ---- Wizard --------------------------------------------------------------------------------

class MigrationWizard : public testing::Test
{
protected:
    // Prepares a source with three tables of two rows each and a target without them, so a table
    // found in the target later was made by the wizard. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        // Stays null when no SQLite entry is configured, which the ASSERT after the loop turns
        // into a failure.
        const TestDbms* sqlite = nullptr;
        for (const TestDbms& d : TestDatabases())
            if (d.name == "SQLite")
                sqlite = &d;
        ASSERT_TRUE(sqlite);
        // The left database is the source and the right one the target throughout these tests.
        ASSERT_EQ(m_s.Open(QString::fromStdString(sqlite->leftDsn)), 1);
        ASSERT_EQ(m_t.Open(QString::fromStdString(sqlite->rightDsn)), 1);
        m_s.m_useDbTransaction = 1;
        m_t.m_useDbTransaction = 1;
        ASSERT_TRUE(m_dir.isValid());
        // Clears what an interrupted run may have left; otherwise the CREATE TABLE statements
        // below would fail on existing tables.
        Drop();
        for (const char* t : {"kq52w_a", "kq52w_b", "kq52w_c"}) {
            Exec(*m_s.Database(), L("CREATE TABLE ") + L(t) + L(" (id integer PRIMARY KEY, v text)"));
            Exec(*m_s.Database(), L("INSERT INTO ") + L(t) + L(" VALUES (1, 'x'), (2, 'y')"));
        }
        m_source.m_connection = &m_s;
        m_source.m_kind = KQ_OBJ_TABLES;
        m_target.m_connection = &m_t;
        m_target.m_kind = KQ_OBJ_TABLES;
        // The setting is stored outside the test, so it is turned off here to keep a report from
        // an earlier run's choice out of this one.
        KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
    }
    void TearDown() override { Drop(); }
    // Runs both before the tables are made and after the test. Dropping a table that does not
    // exist is an error in SQL, and on the target that is the normal case, hence ExecQuiet.
    void Drop()
    {
        // TearDown also runs when SetUp stopped before a connection was opened, so a connection
        // without a database is passed over.
        for (KQConnection* c : {&m_s, &m_t})
            if (c->Database())
                for (const char* t : {"kq52w_a", "kq52w_b", "kq52w_c"})
                    ExecQuiet(*c->Database(), L("DROP TABLE ") + L(t));
    }
    // Builds the input for the three tables with the first checkedRows of them checked. Input(0)
    // checks none, Input(2) checks kq52w_a and kq52w_b. The target cells stay empty, and the
    // wizard then uses the source's name in the target.
    KQMigrationWizardInput Input(int checkedRows)
    {
        KQMigrationWizardInput in;
        in.source = &m_source;
        in.target = &m_target;
        in.sourceChoices = {L("kq52w_a"), L("kq52w_b"), L("kq52w_c")};
        in.operations = {KQMigrationOperationText(3), KQMigrationOperationText(2),
                         KQMigrationOperationText(4)};
        // Counts up once per row, so the comparison with checkedRows is true for rows 0 to
        // checkedRows - 1.
        int i = 0;
        for (const QString& name : in.sourceChoices)
            in.rows.push_back({i++ < checkedRows, name, QString(), KQMigrationOperationText(4)});
        return in;
    }
    // Gives the row count as text. A failed query gives nullopt, and the tests take that as the
    // sign that the table was not made in the target.
    std::optional<QString> Count(const char* table)
    {
        odbc::Statement st(*m_t.Database());
        if (!odbc::Succeeded(st.execDirect(L("SELECT COUNT(*) FROM ") + L(table))) ||
            !odbc::Succeeded(st.fetch()))
            return std::nullopt;
        std::optional<QString> text;
        st.getText(1, &text);
        return text;
    }
    // Folds each row into one string: the text of its Result cell, then "+" if it is still
    // checked. "Successful" is a finished row that was unchecked, "+" alone is one still waiting,
    // and an empty string is one that was neither run nor chosen.
    QStringList Results(const CMigrationWizardDlg& w)
    {
        QStringList out;
        for (int row = 0; row < w.List()->GetRowCount(); ++row)
            out << w.List()->GetItemText(row, 4) + (w.List()->GetCheck(row) ? L("+") : L(""));
        return out;
    }

    // The table infos below keep pointers to these two connections, and the wizards get pointers
    // to the infos. As fixture members they outlive the wizards, which are locals of the test
    // bodies.
    KQConnection m_s;
    KQConnection m_t;
    KQTableInfo m_source;
    KQTableInfo m_target;
    // Holds the report files and is deleted with its contents when the fixture goes.
    QTemporaryDir m_dir;
    ScriptedBoxes m_boxes;
    // Supplies the answer to the file dialog and records what the wizard asks to open, so no
    // desktop program is started.
    RecordingDesktop m_desktop;
};

TEST_F(MigrationWizard, BrowseAppendsHtmlUnlessThere)
{
    CMigrationWizardDlg wizard(Input(0));
    wizard.show();
    // Pairs of the chosen file and the path expected in the edit field. The ending is compared
    // without regard to case, so ".HTML" is kept, while ".htm" does not count and gets ".html"
    // added.
    const char* cases[][2] = {{"/tmp/x/report", "/tmp/x/report.html"},
                              {"/tmp/x/report.HTML", "/tmp/x/report.HTML"},
                              {"/tmp/x/report.htm", "/tmp/x/report.htm.html"}};
    for (const auto& c : cases) {
        m_desktop.saveFileAnswer = L(c[0]);
        wizard.OnBrowse();
        EXPECT_EQ(static_cast<QLineEdit*>(wizard.Control(1170))->text(), L(c[1]));
    }
    // With no file chosen, the field must keep the path from the last case.
    m_desktop.saveFileAnswer.clear();
    wizard.OnBrowse();
    EXPECT_EQ(static_cast<QLineEdit*>(wizard.Control(1170))->text(), L("/tmp/x/report.htm.html"));
}

// A click on a row's check box checks or clears it at once; a double-click is two clicks, and the
// next single click still counts.
TEST_F(MigrationWizard, OneClickTogglesACheckBox)
{
    // Row 0 starts checked and row 1 does not. The clicks go to row 1, and row 0 is looked at in
    // the end to show that it was left alone.
    CMigrationWizardDlg wizard(Input(1));
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    CRecordListCtrl* list = wizard.List();
    // visualRect gives viewport coordinates, which is why the clicks below go to the viewport and
    // not to the list itself.
    const QPoint box = list->visualRect(list->model()->index(1, 0)).center();
    ASSERT_EQ(list->GetCheck(1), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(list->GetCheck(1), 1);
    SaveScreenshot(&wizard, L("checked"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(list->GetCheck(1), 0);
    // A double-click as the window system delivers it: two presses, the second followed by the
    // double-click event.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonPress, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // A release names the left button as the one that changed but reports none as still held,
        // so the held buttons differ from those of the other events.
        QMouseEvent event(type, box, list->viewport()->mapToGlobal(box), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
    // The sequence must count as two toggles, from 0 to 1 and back to 0. If the double-click event
    // toggled as well as its press, the box would end up checked.
    EXPECT_EQ(list->GetCheck(1), 0);
    // And the next single click still checks it at once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(list->GetCheck(1), 1);
    EXPECT_EQ(list->GetCheck(0), 1);
}

// Start with nothing it could run says why and leaves the rows as they are: no check cleared,
// no chosen target emptied, no table made.
struct NothingCase
{
    const char* label;
    int targetKind;
    // Each row is written as checked, source, target, operation.
    std::vector<KQMigrationWizardInput::Row> rows;
    const char* message;
};

// Takes the parameter through WithParamInterface because MigrationWizard already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class NothingToRun : public MigrationWizard, public testing::WithParamInterface<NothingCase>
{
};

TEST_P(NothingToRun, StartSaysSoAndChangesNothing)
{
    const NothingCase& c = GetParam();
    // Supplies the connections and choice lists; its rows are replaced by those of the case below.
    KQMigrationWizardInput in = Input(0);
    // The wizard reads the tables or procedures case from the target's kind, so it is set before
    // the wizard is built. The source keeps KQ_OBJ_TABLES even in the procedure case.
    m_target.m_kind = c.targetKind;
    in.rows = c.rows;
    CMigrationWizardDlg wizard(in);
    wizard.show();
    QTest::mouseClick(static_cast<QPushButton*>(wizard.Control(1166)), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Texts(), QStringList{L(c.message)});
    const CRecordListCtrl* list = wizard.List();
    ASSERT_EQ(list->GetRowCount(), static_cast<int>(c.rows.size()));
    for (int row = 0; row < list->GetRowCount(); ++row) {
        // Compares with the case's own rows, so an unchecked box or an emptied target name shows
        // up. Column 2 is the target, column 4 the result.
        EXPECT_EQ(list->GetCheck(row) != 0, c.rows[row].checked) << row;
        EXPECT_EQ(list->GetItemText(row, 2), c.rows[row].target) << row;
        EXPECT_EQ(list->GetItemText(row, 4), QString()) << row;
    }
    // Matters most for "CheckedRowsWithoutOperation", where kq52w_b is complete and could run: the
    // incomplete rows beside it hold back the whole start.
    EXPECT_EQ(Count("kq52w_a"), std::nullopt);
    EXPECT_EQ(Count("kq52w_b"), std::nullopt);
    EXPECT_EQ(wizard.StepMode(), 0);
}

// In "CheckedRowsWithoutOperation" an empty operation and an unknown one count the same, so the
// message names kq52w_a and kq52w_c but not kq52w_b. A checked row without a source is treated as
// nothing to migrate and gets no request for an operation.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToRun,
    testing::Values(
        NothingCase{"NoRowChecked",
                    KQ_OBJ_TABLES,
                    {{false, "kq52w_a", "", "Structure and Data"}, {false, "kq52w_b", "", ""}},
                    "Nothing to migrate: check the tables to migrate and choose each one's "
                    "operation."},
        NothingCase{"CheckedRowsWithoutOperation",
                    KQ_OBJ_TABLES,
                    {{true, "kq52w_a", "kq52w_x", ""},
                     {true, "kq52w_b", "", "Structure and Data"},
                     {true, "kq52w_c", "", "no such operation"}},
                    "Nothing was migrated. Choose the operation (Table Structure only, Table "
                    "Data only or Structure and Data) of: kq52w_a, kq52w_c."},
        NothingCase{"CheckedRowWithoutSource",
                    KQ_OBJ_TABLES,
                    {{true, "", "kq52w_x", "Structure and Data"}},
                    "Nothing to migrate: check the tables to migrate and choose each one's "
                    "operation."},
        NothingCase{"NoProcedureChecked",
                    KQ_OBJ_PROCEDURES,
                    {{false, "kq52w_f", "", ""}},
                    "Nothing to migrate: check the stored procedures to migrate."}),
    [](const testing::TestParamInfo<NothingCase>& i) { return std::string(i.param.label); });

// The Target cell offers the target's tables and takes a new name typed over the list; the
// Operation cell opens also once a target is chosen.
TEST_F(MigrationWizard, TargetCellTakesATableOrANewNameAndOperationFollows)
{
    KQMigrationWizardInput in = Input(0);
    // Two of the three names, so the chooser's count of 2 shows that it lists the target's choices
    // and not the source's.
    in.targetChoices = {L("kq52w_b"), L("kq52w_c")};
    in.rows = {{false, L("kq52w_a"), QString(), QString()}};
    CMigrationWizardDlg wizard(in);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    CRecordListCtrl* list = wizard.List();
    // Finds the chooser that is open now. One closed earlier may still be among the viewport's
    // children, so visibility decides, and the pointer has to be fetched again after every click
    // on a cell.
    const auto chooser = [&] {
        CGridCellCombo* open = nullptr;
        for (CGridCellCombo* c : list->viewport()->findChildren<CGridCellCombo*>())
            if (c->isVisible())
                open = c;
        return open;
    };
    const auto click = [&](int column) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, column)).center());
    };

    // Typed over the open list: a new name; Esc in the text keeps the cell as it was.
    click(2);
    CGridCellCombo* combo = chooser();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // The keys go to the open list, as they would for a user, and must still reach the text. The
    // spaces around the name are there to be trimmed: " kq52w_new " ends up as "kq52w_new".
    QTest::keyClicks(combo->view(), L(" kq52w_new "));
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(list->GetItemText(0, 2), L("kq52w_new"));
    click(2);
    combo = chooser();
    ASSERT_NE(combo, nullptr);
    // Reopening must start from the typed name, although it is not in the list of choices.
    EXPECT_EQ(combo->currentText(), L("kq52w_new"));
    QTest::keyClicks(combo->view(), L("other"));
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(list->GetItemText(0, 2), L("kq52w_new"));

    // An existing table picked from the list; with it chosen, the operation can still be
    // chosen.
    QApplication::processEvents();
    click(2);
    combo = chooser();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(combo->findText(L("kq52w_c")));
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_EQ(list->GetItemText(0, 2), L("kq52w_c"));
    // Lets what remains from closing the target chooser run before the next cell is clicked.
    QApplication::processEvents();
    click(3);
    combo = chooser();
    ASSERT_NE(combo, nullptr) << "no operation chooser with a target chosen";
    // Unlike the target, an operation can only be picked from the list, not typed.
    EXPECT_FALSE(combo->isEditable());
    combo->setCurrentIndex(combo->findText(KQMigrationOperationText(4)));
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(list->GetItemText(0, 3), KQMigrationOperationText(4));
}

// A user's click on the Operation cell, through the window system: the list opens and stays
// open after the release; a second click on an entry gives the row its operation.
TEST_F(MigrationWizard, AClickOpensTheOperationListAndASecondClickPicks)
{
    KQMigrationWizardInput in = Input(0);
    in.rows = {{false, L("kq52w_a"), QString(), QString()}};
    CMigrationWizardDlg wizard(in);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    CRecordListCtrl* list = wizard.List();
    // The click below goes to the top-level window, so the cell's centre is converted from
    // viewport to wizard coordinates.
    const QPoint cell =
        list->viewport()->mapTo(&wizard, list->visualRect(list->model()->index(0, 3)).center());
    QTest::mouseClick(wizard.windowHandle(), Qt::LeftButton, {}, cell);
    // Gives events posted by the release time to run, so a list that closes shortly after opening
    // is caught by the check below.
    QTest::qWait(50);
    auto* combo = list->viewport()->findChild<CGridCellCombo*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->view()->isVisible()) << "the list closed on the release of its click";
    const int entry = combo->findText(KQMigrationOperationText(4));
    ASSERT_GE(entry, 0);
    // The open list lives in a window of its own. The entry's position is therefore converted to
    // that window's coordinates and the second click sent to its handle.
    QWidget* entries = combo->view()->viewport();
    QWidget* popup = entries->window();
    ASSERT_NE(popup->windowHandle(), nullptr);
    QTest::mouseClick(
        popup->windowHandle(), Qt::LeftButton, {},
        entries->mapTo(popup, combo->view()->visualRect(combo->model()->index(entry, 0)).center()));
    // The operation may reach the cell only after further events, so the test polls for it and
    // does not read it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return list->GetItemText(0, 3) == KQMigrationOperationText(4);
    })) << list->GetItemText(0, 3).toStdString();
}

TEST_F(MigrationWizard, StepByStepPausesAfterEachCheckedRow)
{
    CMigrationWizardDlg wizard(Input(3));
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    SaveScreenshot(&wizard, L("idle"));
    // 1164 switches step mode on. It must be set before Start, which otherwise would run all three
    // rows in one go.
    static_cast<QCheckBox*>(wizard.Control(1164))->setChecked(true);
    auto* start = static_cast<QPushButton*>(wizard.Control(1166));
    auto* next = static_cast<QPushButton*>(wizard.Control(1175));

    QTest::mouseClick(start, Qt::LeftButton);
    // One row has run and lost its check; the other two still wait with theirs.
    EXPECT_EQ(Results(wizard), (QStringList{L("Successful"), L("+"), L("+")}));
    // StepMode stays 1 for as long as the wizard pauses with rows left. In that time Next is
    // visible and Start disabled.
    EXPECT_EQ(wizard.StepMode(), 1);
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(start->isEnabled());
    SaveScreenshot(&wizard, L("step"));

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(Results(wizard), (QStringList{L("Successful"), L("Successful"), L("+")}));
    EXPECT_EQ(wizard.StepMode(), 1);

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(Results(wizard), (QStringList{L("Successful"), L("Successful"), L("Successful")}));
    // After the last checked row there is no further pause: the mode returns to 0 and the buttons
    // go back to how they were.
    EXPECT_EQ(wizard.StepMode(), 0);
    EXPECT_FALSE(next->isVisible());
    EXPECT_TRUE(start->isEnabled());
    // Looks in the target itself, so "Successful" is backed by the two rows that SetUp inserted
    // into the source.
    EXPECT_EQ(Count("kq52w_c"), L("2"));
    SaveScreenshot(&wizard, L("done"));
}

TEST_F(MigrationWizard, YesToTheStopQuestionEndsTheRun)
{
    CMigrationWizardDlg wizard(Input(2));
    wizard.show();
    // Has to be in place before the run starts, because the question comes up while OnStart is
    // still working. The hook for the progress dialog is registered ahead of it for the same
    // reason.
    m_boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDYES; };
    // Stop pressed in the first row's progress dialog.
    WhenShown<CAutoCopyDlg>([](CAutoCopyDlg* d) { d->reject(); });
    wizard.OnStart();
    // One question for two checked rows: after Yes, the second row is not begun.
    EXPECT_EQ(m_boxes.Texts(), QStringList{L("Do you want to stop the export?")});
    EXPECT_EQ(wizard.StepMode(), 0);
    // The second row is still waiting.
    EXPECT_EQ(Results(wizard).mid(1), (QStringList{L("+"), L("")}));
}

TEST_F(MigrationWizard, ReportThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn)
{
    const QString older = m_dir.filePath(L("older.html"));
    // Leaves a valid report behind and its path in the "Export report file" setting, so that the
    // checks below can tell whether the unusable path replaced it.
    ASSERT_EQ(KQWriteMigrationReportHead(older, &m_source, &m_target), 1);
    // The folder "missing" is never created, so a file inside it cannot be opened for writing.
    const QString bad = m_dir.filePath(L("missing/report.html"));
    CMigrationWizardDlg wizard(Input(2));
    wizard.show();
    // Toggles the report box, which starts off because SetUp stored 0 for it.
    static_cast<QCheckBox*>(wizard.Control(1169))->click();
    static_cast<QLineEdit*>(wizard.Control(1170))->setText(bad);
    wizard.OnStart();
    // Two rows are run, yet just one box may appear. The ASSERT also protects the front() below
    // from an empty list.
    ASSERT_EQ(m_boxes.Texts().size(), 1);
    EXPECT_TRUE(m_boxes.Texts().front().startsWith(
        L("The migration report '") + bad + L("' cannot be written: ")));
    EXPECT_EQ(Results(wizard), (QStringList{L("Successful"), L("Successful"), L("")}));
    // Must open nothing, not even the older report whose path is still stored.
    wizard.OnShowReport();
    EXPECT_TRUE(m_desktop.opened.isEmpty());
    EXPECT_EQ(KQGetSettingString(L("ViewOptions"), L("Export report file"), QString(), 0), older);

    // A good path: the report is written and shown.
    const QString good = m_dir.filePath(L("report.html"));
    static_cast<QLineEdit*>(wizard.Control(1170))->setText(good);
    // Rows 0 and 1 lost their checks when they succeeded, so the second run consists of row 2
    // alone.
    wizard.List()->SetCheck(2, true);
    wizard.OnStart();
    // Still the one box from the first run: the good path added none.
    EXPECT_EQ(m_boxes.Texts().size(), 1);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("kqreference_kq52w_c"));
    wizard.OnShowReport();
    EXPECT_EQ(m_desktop.opened, QStringList{QUrl::fromLocalFile(good).toString()});
    // Clicking the report box changed a setting that outlives the test, so it is turned off again.
    KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
}

} // namespace

namespace {

// Stored procedures through the wizard: one progress dialog for every checked row, each row's
// result handed back from the worker.
TEST(MigrationWizardProcedures, EachCheckedRowGetsItsResult)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = nullptr;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "PostgreSQL")
            pg = &d;
    ASSERT_TRUE(pg);
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(pg->rightDsn)), 1);
    ScriptedBoxes boxes;
    KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
    // Both sides are cleaned, since a function left in the target could make the check at the end
    // pass without a migration. PostgreSQL tells functions apart by argument types, hence the
    // signature in the DROP.
    for (KQConnection* c : {&s, &t})
        ExecQuiet(*c->Database(), L("DROP FUNCTION kq52w_f(integer)"));
    Exec(*s.Database(), L("CREATE FUNCTION kq52w_f(a integer) RETURNS integer LANGUAGE sql AS "
                          "$$ SELECT a * 2 $$"));
    KQTableInfo source;
    source.m_connection = &s;
    source.m_kind = KQ_OBJ_PROCEDURES;
    KQTableInfo target;
    target.m_connection = &t;
    target.m_kind = KQ_OBJ_PROCEDURES;
    KQMigrationWizardInput in;
    in.source = &source;
    in.target = &target;
    // Three situations in one run: a checked function that exists, the same one unchecked, and a
    // checked name the source does not have.
    in.rows = {{true, L("kq52w_f"), QString(), QString()},
               {false, L("kq52w_f"), QString(), QString()},
               {true, L("kq52w_missing"), QString(), QString()}};
    CMigrationWizardDlg wizard(in);
    wizard.show();
    wizard.OnStart();
    const CRecordListCtrl* list = wizard.List();
    EXPECT_EQ(list->GetItemText(0, 4), L("Successful"));
    EXPECT_EQ(list->GetItemText(1, 4), L(""));
    EXPECT_EQ(list->GetItemText(2, 4), L("Error"));
    EXPECT_EQ(list->GetItemData(2), 111000);
    // A row that failed loses its check just like one that succeeded.
    EXPECT_FALSE(list->GetCheck(0));
    EXPECT_FALSE(list->GetCheck(2));
    EXPECT_EQ(wizard.StepMode(), 0);
    // Calls the function in the target, which proves that its body arrived and works: 21 * 2 gives
    // 42.
    odbc::Statement st(*t.Database());
    ASSERT_TRUE(odbc::Succeeded(st.execDirect(L("SELECT kq52w_f(21)"))));
    ASSERT_TRUE(odbc::Succeeded(st.fetch()));
    std::optional<QString> v;
    st.getText(1, &v);
    EXPECT_EQ(v, L("42"));
    for (KQConnection* c : {&s, &t})
        ExecQuiet(*c->Database(), L("DROP FUNCTION kq52w_f(integer)"));
}

// "Clear target table before copying" into a MariaDB table that cannot undo it: the wizard asks
// first, naming the table and its engine; No leaves the table's rows alone and the row ends as
// an error, Yes clears and copies. An InnoDB table is not asked about.
TEST(MigrationWizardClear, ATableThatCannotUndoIsClearedOnlyAfterAYes)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(maria->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(maria->rightDsn)), 1);
    s.m_useDbTransaction = 1;
    t.m_useDbTransaction = 1;
    KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
    struct Case
    {
        const char* engine;
        bool asked;
        // Used just for the "cannot undo changes" question. The InnoDB case sets No, so a question
        // asked there by mistake would also show as a failed row.
        int answer;
        const char* result;
        const char* rows; // the target's ids afterwards
    };
    // The ids of source and target do not overlap, so the final list tells what happened:
    // "1001,1002,1003" is an untouched target, "1,2" a cleared and refilled one. A copy without
    // clearing would leave all five.
    const Case cases[] = {
        {"Aria", true, kq::IDNO, "Error", "1001,1002,1003"},
        {"MyISAM", true, kq::IDYES, "Successful", "1,2"},
        {"InnoDB", false, kq::IDNO, "Successful", "1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        // The table is made anew for each case, because the engine is chosen when the target table
        // is created.
        for (KQConnection* conn : {&s, &t})
            ExecQuiet(*conn->Database(), L("DROP TABLE kqnuw"));
        Exec(*s.Database(), L("CREATE TABLE kqnuw (id integer PRIMARY KEY, v integer)"));
        Exec(*s.Database(), L("INSERT INTO kqnuw VALUES (1, 1), (2, 2)"));
        Exec(*t.Database(), L("CREATE TABLE kqnuw (id integer PRIMARY KEY, v integer) ENGINE=") +
                                L(c.engine));
        Exec(*t.Database(), L("INSERT INTO kqnuw VALUES (1001, 1), (1002, 2), (1003, 3)"));
        // Created inside the loop so that Texts() holds the boxes of the current case and none
        // from earlier ones.
        ScriptedBoxes boxes;
        boxes.answer = [&](const ScriptedBoxes::Box& b) {
            // Other boxes get their default button, so the case's answer steers nothing but the
            // question under test.
            return b.text.contains(L("cannot undo changes")) ? c.answer
                                                              : KQMessageBoxDefaultButton(b.style);
        };
        KQTableInfo source;
        source.m_connection = &s;
        source.m_kind = KQ_OBJ_TABLES;
        KQTableInfo target;
        target.m_connection = &t;
        target.m_kind = KQ_OBJ_TABLES;
        KQMigrationWizardInput in;
        in.source = &source;
        in.target = &target;
        in.sourceChoices = {L("kqnuw")};
        in.targetChoices = {L("kqnuw")};
        in.operations = {KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA)};
        in.rows = {{true, L("kqnuw"), L("kqnuw"), KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA)}};
        CMigrationWizardDlg wizard(in);
        wizard.show();
        // 1165 is the box for clearing the target first; without it, the question would have no
        // reason to come up.
        static_cast<QCheckBox*>(wizard.Control(1165))->setChecked(true);
        wizard.OnStart();
        const QStringList texts = boxes.Texts();
        // Names the table and the engine, so a question about the wrong table or engine is not
        // counted.
        const QString question =
            L("The target table 'kqnuw' cannot undo changes (engine %1)").arg(L(c.engine));
        EXPECT_EQ(texts.filter(question).size(), c.asked ? 1 : 0) << texts.join('\n').toStdString();
        // The cell starts with the result; after an error, why.
        EXPECT_TRUE(wizard.List()->GetItemText(0, 4).startsWith(L(c.result)))
            << wizard.List()->GetItemText(0, 4).toStdString();
        odbc::Statement st(*t.Database());
        // Sorted inside the aggregate, because the order of the ids would otherwise not be fixed
        // and the text could not be compared.
        ASSERT_TRUE(odbc::Succeeded(
            st.execDirect(L("SELECT GROUP_CONCAT(id ORDER BY id) FROM kqnuw"))));
        ASSERT_TRUE(odbc::Succeeded(st.fetch()));
        std::optional<QString> v;
        st.getText(1, &v);
        EXPECT_EQ(v, L(c.rows));
    }
    for (KQConnection* conn : {&s, &t})
        ExecQuiet(*conn->Database(), L("DROP TABLE kqnuw"));
}

// What a table job changed or could not carry shows in the wizard's list, whole in the text
// under it for the selected row: a DOUBLE rounded into a FLOAT is named in its row's Result, a
// text too long for its column fails its row with the server's reason.
TEST(MigrationWizardOutcome, TheListShowsWhatEachJobChangedOrCouldNotCarry)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(maria->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(maria->rightDsn)), 1);
    s.m_useDbTransaction = 1;
    t.m_useDbTransaction = 1;
    KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
    // Used before the tables are made and again at the end, on both connections.
    const auto drop = [&] {
        for (KQConnection* c : {&s, &t})
            for (const char* table : {"kq96w_f", "kq96w_t"})
                ExecQuiet(*c->Database(), L("DROP TABLE ") + L(table));
    };
    drop();
    Exec(*s.Database(), L("CREATE TABLE kq96w_f (id integer PRIMARY KEY, v DOUBLE)"));
    // 0.123456789 has more digits than a FLOAT holds, while 0.5 is stored exactly. That is why the
    // note speaks of 1 value and not 2.
    Exec(*s.Database(), L("INSERT INTO kq96w_f VALUES (1, 0.123456789), (2, 0.5)"));
    Exec(*t.Database(), L("CREATE TABLE kq96w_f (id integer PRIMARY KEY, v FLOAT)"));
    Exec(*s.Database(), L("CREATE TABLE kq96w_t (id integer PRIMARY KEY, v VARCHAR(20))"));
    // 'abc' fits the target's VARCHAR(5), but the ten characters of the second row do not. The job
    // thus fails after a row that could have been copied, which makes the "0 of 2 rows" below
    // meaningful.
    Exec(*s.Database(), L("INSERT INTO kq96w_t VALUES (1, 'abc'), (2, 'abcdefghij')"));
    Exec(*t.Database(), L("CREATE TABLE kq96w_t (id integer PRIMARY KEY, v VARCHAR(5))"));
    ScriptedBoxes boxes;
    KQTableInfo source;
    source.m_connection = &s;
    source.m_kind = KQ_OBJ_TABLES;
    KQTableInfo target;
    target.m_connection = &t;
    target.m_kind = KQ_OBJ_TABLES;
    KQMigrationWizardInput in;
    in.source = &source;
    in.target = &target;
    in.sourceChoices = {L("kq96w_f"), L("kq96w_t")};
    in.targetChoices = {L("kq96w_f"), L("kq96w_t")};
    const QString dataOnly = KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA);
    in.operations = {dataOnly};
    // The job that fails comes second, so its outcome is the one shown under the list when the run
    // ends.
    in.rows = {{true, L("kq96w_f"), L("kq96w_f"), dataOnly}, {true, L("kq96w_t"), L("kq96w_t"), dataOnly}};
    CMigrationWizardDlg wizard(in);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.OnStart();
    const QString note = L("1 value of column v had more digits than its FLOAT keeps and was "
                           "rounded to it.");
    EXPECT_EQ(wizard.List()->GetItemText(0, 4), L("Successful: ") + note);
    // The text under the list begins with how the job ended: the rows the table holds.
    const QString rounded = L("Finished: 2 rows stand. ") + note;
    // RowOutcome gives the long form for a row whether or not it is selected; the cell above has
    // "Successful: " in place of the sentence about the rows.
    EXPECT_EQ(wizard.RowOutcome(0), rounded);
    const QString refused = wizard.List()->GetItemText(1, 4);
    EXPECT_TRUE(refused.startsWith(L("Error: ")) && refused.contains(L("Data too long")))
        << refused.toStdString();
    auto* outcome = wizard.findChild<QLabel*>(L("outcome"));
    ASSERT_TRUE(outcome);
    // Read before the test selects a row, so the label must already show the failed job. Of the
    // two source rows neither remains in the target.
    EXPECT_TRUE(outcome->text().startsWith(
        L("Failed: 0 of 2 rows stand; the table 'kq96w_t' is as it was. ")))
        << outcome->text().toStdString();
    EXPECT_TRUE(outcome->text().contains(L("Data too long"))) << outcome->text().toStdString();
    SaveScreenshot(&wizard, L("outcome"));
    // Selecting the first row must replace the failure text with that row's own outcome.
    wizard.List()->selectRow(0);
    EXPECT_EQ(outcome->text(), rounded);
    drop();
}

// With the options that carry the key, indexes and foreign keys turned off, a table made by the
// wizard says so in its row and, whole, under the list.
TEST(MigrationWizardOutcome, WhatTheOptionsLeaveOutIsSaid)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* maria = FindTestDbms("MariaDB");
    ASSERT_TRUE(maria);
    KQConnection s;
    KQConnection t;
    ASSERT_EQ(s.Open(QString::fromStdString(maria->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(maria->rightDsn)), 1);
    t.m_useDbTransaction = 1;
    KQSetSettingInt(L("ViewOptions"), L("Export report"), 0);
    // Stored before the wizard runs, since the job takes its options from there. The foreign key
    // option is left alone: the table has no foreign key, and the expected note names none.
    for (const char* key : {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES})
        SetSetting(key, 0);
    ExecQuiet(*s.Database(), L("DROP TABLE kq128w_t"));
    ExecQuiet(*t.Database(), L("DROP TABLE kq128w_t"));
    // Has both a primary key and a unique index, so each of the two switched-off options has
    // something to leave out.
    Exec(*s.Database(), L("CREATE TABLE kq128w_t (id integer PRIMARY KEY, v integer, "
                          "UNIQUE KEY kq128w_v (v))"));
    Exec(*s.Database(), L("INSERT INTO kq128w_t VALUES (1, 1)"));
    ScriptedBoxes boxes;
    KQTableInfo source;
    source.m_connection = &s;
    source.m_kind = KQ_OBJ_TABLES;
    KQTableInfo target;
    target.m_connection = &t;
    target.m_kind = KQ_OBJ_TABLES;
    KQMigrationWizardInput in;
    in.source = &source;
    in.target = &target;
    in.sourceChoices = {L("kq128w_t")};
    const QString both = KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_TABLE);
    in.operations = {both};
    // The target name is given although no such table exists there, so the job has to create it.
    in.rows = {{true, L("kq128w_t"), L("kq128w_t"), both}};
    CMigrationWizardDlg wizard(in);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    wizard.OnStart();
    const QString note = L("The Migration Options leave out its primary key, its indexes "
                           "(unique ones too): the new table was made without them.");
    // The row counts as successful even though parts of the table were left out; the note is added
    // to the result and does not turn it into an error.
    EXPECT_EQ(wizard.List()->GetItemText(0, 4), L("Successful: ") + note);
    auto* outcome = wizard.findChild<QLabel*>(L("outcome"));
    ASSERT_TRUE(outcome);
    // With a single row the sentence uses the singular, "1 row stands", unlike the "2 rows stand"
    // of the test before.
    EXPECT_EQ(outcome->text(), L("Finished: 1 row stands. ") + note);
    SaveScreenshot(&wizard, L("left-out"));
    for (const char* key : {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES})
        SetSetting(key, 0);
    ExecQuiet(*s.Database(), L("DROP TABLE kq128w_t"));
    ExecQuiet(*t.Database(), L("DROP TABLE kq128w_t"));
}

} // namespace
