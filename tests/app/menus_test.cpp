// The main window's command surface: the menu bar, the toolbars with their drop-downs and
// tooltips, the recent workspaces, the button profiles and the view option word, the command
// states pushed to every action, the command lock, and the View commands.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizard.h"
#include "controls/colorstatusbar.h"
#include "controls/kqmenu.h"
#include "controls/toolbarex.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/registry.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kView = QString::fromLatin1(KQ_VIEW_SECTION);
const QString kViewKey = QString::fromLatin1(KQ_VIEW_KEY);
const QString kCompare = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
// Every toolbar shown: the default word with the SQL script and synchronization bars.
constexpr int kAllBars = KQ_VIEW_DEFAULT | 0x400 | 0x1000;

CMainFrame::Options TestOptions()
{
    CMainFrame::Options options;
    options.splashDelayMs = 10;
    options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
    return options;
}

// A frame with an SQL console on each side, whose result lists report the columns a test gives
// them.
class Frame : public CMainFrame
{
public:
    explicit Frame(const Options& options = TestOptions()) : CMainFrame(options) {}
    std::array<int, 2> sqlColumns{};

protected:
    int SqlResultColumnCount(int side) const override
    {
        return sqlColumns[static_cast<std::size_t>(side)];
    }
    bool HasSqlConsole(int) const override { return true; }
};

int SettingOrMissing(const QString& section, const char* key)
{
    return KQGetSettingInt(section, QString::fromLatin1(key), -1, 0);
}

// One line per entry of a menu and its sub-menus: path, id, text, picture index, check mark.
void DumpMenu(const QMenu* menu, const QString& path, const KQImageList& icons, QStringList* out)
{
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            *out << path + QStringLiteral(" | sep");
            continue;
        }
        if (a->menu()) {
            *out << path + QStringLiteral(" | popup \"%1\"").arg(a->text());
            DumpMenu(a->menu(), path + QStringLiteral(" > ") + a->text(), icons, out);
            continue;
        }
        QString line =
            path + QStringLiteral(" | %1 | \"%2\"").arg(a->data().toInt()).arg(a->text());
        if (!a->icon().isNull()) {
            int index = -1;
            for (int i = 0; i < icons.GetImageCount() && index < 0; ++i)
                if (icons.Icon(i).cacheKey() == a->icon().cacheKey())
                    index = i;
            line += QStringLiteral(" | icon %1").arg(index);
        }
        if (a->isCheckable())
            line += a->isChecked() ? QStringLiteral(" | checked") : QStringLiteral(" | unchecked");
        *out << line;
    }
}

QStringList ToolBarDump(const CMainFrame& frame)
{
    QStringList out;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        QStringList ids;
        for (const QAction* a : frame.GetToolBar(t)->actions())
            ids << QString::number(a->data().toInt());
        out << frame.GetToolBar(t)->objectName() + QStringLiteral(": ") +
                   ids.join(QLatin1Char(' '));
    }
    return out;
}

// The ids of a toolbar's buttons that are shown.
QList<int> VisibleButtons(const CToolBarEx* bar)
{
    QList<int> ids;
    for (const QAction* a : bar->actions())
        if (a->isVisible())
            ids << a->data().toInt();
    return ids;
}

// The picture of the window with its open popup menus drawn over it.
void SaveWithPopups(QWidget* frame, const QList<QWidget*>& popups, const QString& state)
{
    QPixmap picture = frame->grab();
    {
        QPainter painter(&picture);
        for (QWidget* popup : popups)
            painter.drawPixmap(frame->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                               popup->grab());
    }
    QLabel label;
    label.setPixmap(picture);
    label.resize(picture.size());
    kqtest::SaveScreenshot(&label, state, QStringLiteral("CMainFrame"));
}

// A selection of one side as the navigator leaves it, through the form's setters (the tabs
// follow the kind).
void Select(CMainFormDlg* form, int kind, int parentKind, KQConnection* connection,
            const QString& name)
{
    form->m_bWorkMode = 1;
    form->SetSelectionConnection(connection);
    form->SetSelectionKind(kind);
    form->SetSelectionParentKind(parentKind);
    form->SetSelectionName(name);
}

// The application folder of this process, with a help file in it: read once, before the first
// window.
QString HelpFile()
{
    return kqtest::ProcessTempDir() + QStringLiteral("/app/Help/VYMHelp.html");
}

class AppFolder : public testing::Environment
{
public:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(HelpFile()).path());
        QFile file(HelpFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>User Guide</body></html>");
        KQSetRegString(QStringLiteral("Application"), QStringLiteral("Path"),
                       kqtest::ProcessTempDir() + QStringLiteral("/app"));
    }
};
const testing::Environment* const kAppFolder = testing::AddGlobalTestEnvironment(new AppFolder);

// The batch comparison wizard and the report writer are there, so that their commands follow
// the selections alone (without them the package commands and 32916 stay off).
class LaterDialogs : public testing::Environment
{
public:
    void SetUp() override
    {
        KQSetComparisonWizardFactory([] { return std::unique_ptr<KQComparisonWizardDialog>(); });
        KQSetCompareToFileJobFactory(
            [](KQCompareToFileInfo&) { return std::unique_ptr<KQCompareJob>(); });
    }
};
const testing::Environment* const kLaterDialogs =
    testing::AddGlobalTestEnvironment(new LaterDialogs);

class MenusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(KQGetAppIdbPath());
        for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot)
            KQDeleteRegValue(QStringLiteral("Application"), KQRecentWorkspaceValueName(slot));
    }
    void TearDown() override { QFile::remove(KQGetAppIdbPath()); }

    // Two connections as the navigator would have them (not opened here).
    std::unique_ptr<KQConnection> MakeConnection(int dbms, const QString& name)
    {
        auto c = std::make_unique<KQConnection>();
        c->m_dbType = dbms;
        c->m_dataSourceName = name;
        c->m_databaseName = name;
        return c;
    }
};

} // namespace

// ------------------------------------------------------------------------------- the tables

TEST_F(MenusTest, MenuBarDropDownsAndToolbarsMatchTheTables)
{
    KQSetSettingInt(kView, kViewKey, kAllBars);
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_PROFILE), 0x1F00000);
    Frame frame;

    QStringList bar;
    for (const QAction* a : frame.menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar.join(QLatin1Char(',')),
              QStringLiteral("File,View,Compare,Synchronize,Script,Tools,Help"));

    QStringList dump;
    for (const QAction* a : frame.menuBar()->actions())
        DumpMenu(a->menu(), a->text(), frame.m_ilMenu, &dump);
    const QString expected = QString::fromUtf8(R"menu(File | 32943 | "Open..." | icon 49
File | sep
File | 32944 | "New Workspace"
File | 32945 | "Open Workspace..."
File | 32947 | "Save Workspace"
File | 32949 | "Close Workspace"
File | sep
File | 32951 | "Add Data Source" | icon 4
File | 32952 | "Delete Data Source" | icon 48
File | sep
File | 32953 | "Connect Data Source"
File | 32954 | "Disconnect Data Source"
File | sep
File | 32960 | "Data Source Properties" | icon 52
File | sep
File | popup "Recent Workspaces"
File | sep
File | 32891 | "Exit"
View | 32792 | "Show Left  Pane" | checked
View | 32793 | "Show Right Pane" | checked
View | sep
View | 32828 | "Data Source Tree"
View | 32823 | "Table/View Data"
View | 32829 | "Table/View Structure"
View | 32825 | "Indexes"
View | 32824 | "Primary Keys"
View | 32919 | "Foreign Keys"
View | 32826 | "SQL"
View | sep
View | popup "Toolbars"
View > Toolbars | 59392 | "Navigation" | checked
View > Toolbars | 32895 | "Comparison" | checked
View > Toolbars | 32961 | "Synchronization" | checked
View > Toolbars | 32896 | "Scripting" | checked
View | sep
View | 32813 | "Grid   Lines" | checked
View | 32970 | "Hidden Data Sources" | unchecked
Compare | 32787 | "Columns Properties" | icon 22
Compare | popup "Table/View"
Compare > Table/View | 32789 | "Table/View Structures" | icon 23
Compare > Table/View | 32801 | "Data" | icon 24
Compare > Table/View | 32790 | "Primary Keys" | icon 25
Compare > Table/View | 32791 | "Indexes" | icon 26
Compare > Table/View | 32921 | "Foreign Keys" | icon 27
Compare | 32938 | "Store Procedures" | icon 54
Compare | 32803 | "SQL Queryes Results" | icon 28
Compare | sep
Compare | 32809 | "Package Compare Wizard" | icon 29
Synchronize | 32962 | "Table/View Data"
Synchronize | sep
Synchronize | 32964 | "Synchronization Wizard"
Synchronize | sep
Synchronize | popup "Migration"
Synchronize > Migration | 32904 | "Migrate the Table Structure"
Synchronize > Migration | 32905 | "Migrate the Table Data"
Synchronize > Migration | 32906 | "Migrate the Table (structure and data)"
Synchronize > Migration | 32965 | "Migrate Store Procedure"
Synchronize > Migration | 32907 | "Migration Wizard"
Synchronize > Migration | sep
Synchronize > Migration | 32917 | "Migration Options..."
Script | popup "Table"
Script > Table | 32849 | "Table Structure" | icon 35
Script > Table | 32851 | "Primary Key" | icon 36
Script > Table | 32852 | "Indexes" | icon 37
Script > Table | 32923 | "Foreign Key" | icon 38
Script > Table | 32857 | "Aggregate Table Script" | icon 39
Script | 32893 | "Table Group" | icon 40
Script | sep
Script | 32966 | "Data Backup"
Script | 32967 | "Data Restore"
Script | sep
Script | 32855 | "Load From File"
Script | 32853 | "Save To File"
Tools | 32799 | "ODBC Data Source Administrator" | icon 41
Tools | 6103 | "Custom Schema Wizard"
Tools | 6300 | "Virtual Table Wizard"
Tools | sep
Tools | 32804 | "Comparison Options..."
Tools | 32812 | "Application Options..."
Help | 32805 | "User Guide" | icon 32
Help | sep
Help | 32968 | "&quot;zoTremont®&quot; OnLine"
Help | sep
Help | 32806 | "About")menu")
                                 .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    EXPECT_EQ(dump.join(QLatin1Char('\n')), expected);

    // The three drop-downs, and each button's menu holds its drop-down's items.
    QStringList drops;
    for (int m : {KQ_MENU_DROPDOWN_PACKAGE, KQ_MENU_DROPDOWN_MASK, KQ_MENU_DROPDOWN_FOREIGN_KEY})
        DumpMenu(frame.GetMenu(m), QString::number(m), frame.m_ilMenu, &drops);
    EXPECT_EQ(drops.join(QLatin1Char('\n')),
              QStringLiteral(R"(12 | 9201 | "Compare Structures " | checked
12 | 9202 | "Compare Primary keys " | checked
12 | 9203 | "Compare Indexes " | checked
12 | 9204 | "Compare Foreign keys " | checked
12 | 9205 | "Compare Data " | checked
13 | 9301 | "Case Sensitive" | checked
13 | 9302 | "Identical" | checked
13 | 9303 | "Different" | checked
13 | 9304 | "Missed" | checked
14 | 9501 | "Case Sensitive" | checked
14 | 9502 | "Identical" | checked
14 | 9503 | "Different" | checked
14 | 9504 | "Missed" | checked
14 | sep
14 | 9505 | "Update Rule" | checked
14 | 9506 | "Delete  Rule" | checked)"));
    const std::vector<std::pair<int, int>> buttons = {{32779, 13}, {32780, 13}, {32782, 13},
                                                      {32783, 13}, {32800, 13}, {32802, 13},
                                                      {32807, 12}, {32920, 14}};
    for (const auto& [button, menu] : buttons) {
        ASSERT_NE(frame.GetDropDownMenu(button), nullptr) << button;
        EXPECT_EQ(frame.GetDropDownMenu(button)->actions(), frame.GetMenu(menu)->actions())
            << button;
    }
    EXPECT_EQ(frame.GetDropDownMenu(32937), nullptr);

    EXPECT_EQ(ToolBarDump(frame).join(QLatin1Char('\n')),
              QStringLiteral("NavigationBar: 5001 5002 32828 32829 32823 32824 32825 32919 32826\n"
                             "ComparisonBar: 32779 32782 32800 32780 32783 32920 32802 32937 "
                             "32807 32916\n"
                             "ScriptBar: 32849 32851 32852 32923 32857 32893\n"
                             "SyncBar: 32962 32964"));
}

TEST_F(MenusTest, ToolbarButtonsCarryTheirPicturesTooltipsAndStyles)
{
    Frame frame;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        CToolBarEx* bar = frame.GetToolBar(t);
        EXPECT_EQ(bar->iconSize(), QSize(24, 24));
        EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
        EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
        for (QAction* a : bar->actions()) {
            const int id = a->data().toInt();
            EXPECT_EQ(a->toolTip(), KQToolTipText(id)) << id;
            EXPECT_FALSE(a->toolTip().isEmpty()) << id;
            EXPECT_FALSE(a->icon().isNull()) << id;
            EXPECT_EQ(a->isCheckable(), id == 5001 || id == 5002 || id == 32916) << id;
        }
    }
    // Comparison buttons: captions beside the pictures, the data button's picture alone, the
    // arrows of the eight drop-downs and none on the stored procedure button.
    CToolBarEx* comparison = frame.GetToolBar(KQ_TOOLBAR_COMPARISON);
    auto tool = [&](int id) {
        return qobject_cast<QToolButton*>(comparison->widgetForAction(comparison->FindButton(id)));
    };
    EXPECT_EQ(tool(32779)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(tool(32779)->text(), QStringLiteral("Columns"));
    EXPECT_EQ(tool(32916)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(tool(32800)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    for (int id : {32779, 32780, 32782, 32783, 32800, 32802, 32807, 32920})
        EXPECT_EQ(tool(id)->popupMode(), QToolButton::MenuButtonPopup) << id;
    EXPECT_EQ(tool(32937)->menu(), nullptr);
    EXPECT_EQ(tool(32916)->menu(), nullptr);
}

TEST_F(MenusTest, RecentWorkspacesKeepTheirSlots)
{
    const QString first = QStringLiteral("/home/someone/work/Sales.vym");
    const QString third = QStringLiteral("/home/someone/R&D/Stock.vym");
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 0"), first);
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 2"), third);
    Frame frame;
    QStringList got;
    for (const QAction* a : frame.GetMenu(KQ_MENU_RECENT)->actions())
        got << QStringLiteral("%1 %2")
                   .arg(a->data().toInt())
                   .arg(frame.GetRecentWorkspacePath(a->data().toInt()));
    EXPECT_EQ(got,
              (QStringList{QStringLiteral("32956 ") + first, QStringLiteral("32958 ") + third}));
    // The "&" of a path is shown as it is, not taken for a mnemonic.
    EXPECT_EQ(frame.GetMenu(KQ_MENU_RECENT)->actions().at(1)->text(),
              QStringLiteral("/home/someone/R&&D/Stock.vym"));
    EXPECT_TRUE(frame.GetRecentWorkspacePath(32957).isEmpty());
    EXPECT_TRUE(frame.GetRecentWorkspacePath(32960).isEmpty());

    // The popup keeps what it had at start; each item runs its command.
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 1"), first);
    QList<int> run;
    for (int id = 32956; id < 32960; ++id)
        frame.SetCommandHandler(id, [&run, id] { run << id; });
    for (QAction* a : frame.GetMenu(KQ_MENU_RECENT)->actions())
        a->trigger();
    EXPECT_EQ(run, (QList<int>{32956, 32958}));
    // The registry is only read.
    EXPECT_EQ(KQGetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 3"),
                             QStringLiteral("missing"), 0),
              QStringLiteral("missing"));
}

TEST_F(MenusTest, DropDownMarksFollowTheSettingsAtEachOpening)
{
    // The package items start without the aspects the profile leaves out.
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_PROFILE), 0x1D00000);
    Frame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    KQCommandRegistry& commands = frame.Commands();
    EXPECT_TRUE(commands.IsChecked(9201));
    EXPECT_FALSE(commands.IsChecked(9202));
    EXPECT_TRUE(commands.IsChecked(9203));

    CToolBarEx* bar = frame.GetToolBar(KQ_TOOLBAR_COMPARISON);
    // Opens the button's drop-down as its arrow does, and closes it again.
    auto open = [&](int button) {
        auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindButton(button)));
        QTimer::singleShot(0, [tool] { tool->menu()->close(); });
        tool->showMenu();
    };
    auto marks = [&](int first, int last) {
        QString m;
        for (int id = first; id <= last; ++id)
            m += commands.IsChecked(id) ? QLatin1Char('x') : QLatin1Char('-');
        return m;
    };

    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_FIELD_MASK), 0x1 | 0x4);
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_DATA_MASK), 0x2 | 0x8 | 0x400);
    open(32779);
    EXPECT_EQ(frame.GetDropDownButton(KQ_MENU_DROPDOWN_MASK), 32779);
    EXPECT_EQ(marks(9301, 9304), QStringLiteral("x-x-"));
    open(32800);
    EXPECT_EQ(frame.GetDropDownButton(KQ_MENU_DROPDOWN_MASK), 32800);
    EXPECT_EQ(marks(9301, 9304), QStringLiteral("-x-x"));
    // The mask changed between two openings of the same button.
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_DATA_MASK), 0xF);
    open(32802);
    EXPECT_EQ(marks(9301, 9304), QStringLiteral("xxxx"));
    EXPECT_EQ(frame.GetDropDownButton(KQ_MENU_DROPDOWN_MASK), 32802);

    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_FOREIGN_KEY_MASK), 0x2 | 0x400);
    open(32920);
    EXPECT_EQ(frame.GetDropDownButton(KQ_MENU_DROPDOWN_FOREIGN_KEY), 32920);
    EXPECT_EQ(marks(9501, 9506), QStringLiteral("-x---x"));
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_PROFILE), 0x100000 | 0x1000000);
    open(32807);
    EXPECT_EQ(marks(9201, 9205), QStringLiteral("x---x"));
    EXPECT_EQ(frame.GetDropDownButton(KQ_MENU_DROPDOWN_PACKAGE), 32807);
    // Reading wrote nothing back.
    EXPECT_EQ(SettingOrMissing(kCompare, KQ_SETTING_PRIMARY_KEY_MASK) != -1, true);

    // A chosen item runs its command with the mark as it was; the handler sets it.
    bool markSeen = false;
    frame.SetCommandHandler(9302, [&] { markSeen = commands.IsChecked(9302); });
    frame.GetDropDownMenu(32802)->actions().at(1)->trigger();
    EXPECT_TRUE(markSeen);
    EXPECT_TRUE(commands.IsChecked(9302));

    open(32779);
    QApplication::processEvents();
    frame.close();
}

TEST_F(MenusTest, ButtonProfilesShowTheirButtons)
{
    {
        Frame frame;
        // A fresh settings file gets every default.
        EXPECT_EQ(SettingOrMissing(kView, "Navigator ToolBar profile"), 2047);
        EXPECT_EQ(SettingOrMissing(kView, "Comparison ToolBar profile"), 1023);
        EXPECT_EQ(SettingOrMissing(kView, "SQL Script ToolBar profile"), 49);
        EXPECT_EQ(SettingOrMissing(kView, "Export ToolBar profile"), 12);
        EXPECT_EQ(SettingOrMissing(kView, "Synchro ToolBar profile"), 15);
        EXPECT_EQ(SettingOrMissing(kView, "VIEW"), 543);
        EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_SCRIPT)),
                  (QList<int>{32849, 32857, 32893}));
        EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)).size(), 10);
        EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_NAVIGATION)).size(), 9);
        // The hidden buttons' commands stay in the menu.
        for (int id : {32851, 32852, 32923}) {
            QAction* item = frame.GetMenu(KQ_MENU_SCRIPT_TABLE)->FindAction(id);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_TRUE(item->isVisible()) << id;
            EXPECT_FALSE(frame.GetToolBar(KQ_TOOLBAR_SCRIPT)->FindButton(id)->isVisible()) << id;
        }
    }

    // Mask 0 hides every button and leaves the bar shown; other masks pick by position.
    KQSetSettingInt(kView, QStringLiteral("Comparison ToolBar profile"), 0);
    KQSetSettingInt(kView, QStringLiteral("Navigator ToolBar profile"), 0x3 | 0x100);
    KQSetSettingInt(kView, QStringLiteral("Synchro ToolBar profile"), 0x2);
    KQSetSettingInt(kView, kViewKey, kAllBars);
    Frame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)).isEmpty());
    EXPECT_TRUE(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->isVisible());
    EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_NAVIGATION)),
              (QList<int>{5001, 5002, 32826}));
    EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_SYNC)), (QList<int>{32964}));

    // Applied again after the options changed.
    KQSetSettingInt(kView, QStringLiteral("Comparison ToolBar profile"), 511);
    frame.ApplyToolbarProfiles();
    EXPECT_EQ(VisibleButtons(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)).size(), 9);
    EXPECT_FALSE(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(32916)->isVisible());
    frame.close();
}

TEST_F(MenusTest, ViewWordAtCreation)
{
    struct ViewCase
    {
        const char* name;
        int view;
        std::array<bool, 4> bars; // navigation, comparison, SQL script, synchronization
        bool left;                // side shown (button checked, menu item checked)
        bool right;
        bool gridLines;
    };
    const std::vector<ViewCase> cases = {
        {"default", 543, {true, true, false, false}, true, true, true},
        {"navigation bar off", 543 & ~0x1, {false, true, false, false}, true, true, true},
        {"left side off", 543 & ~0x2, {true, true, false, false}, false, true, true},
        {"right side off", 543 & ~0x4, {true, true, false, false}, true, false, true},
        {"grid lines off", 543 & ~0x10, {true, true, false, false}, true, true, false},
        {"comparison bar off", 543 & ~0x200, {true, false, false, false}, true, true, true},
        {"SQL script bar on", 543 | 0x400, {true, true, true, false}, true, true, true},
        {"synchronization bar on", 543 | 0x1000, {true, true, false, true}, true, true, true},
        {"every bar on, then the SQL script bar off",
         kAllBars & ~0x400,
         {true, true, false, true},
         true,
         true,
         true},
        {"every bar on, then the synchronization bar off",
         kAllBars & ~0x1000,
         {true, true, true, false},
         true,
         true,
         true},
    };
    const int toggles[4] = {KQ_CMD_TOOLBAR_NAVIGATION, KQ_CMD_TOOLBAR_COMPARISON,
                            KQ_CMD_TOOLBAR_SCRIPTING, KQ_CMD_TOOLBAR_SYNCHRONIZATION};
    for (const ViewCase& c : cases) {
        KQSetSettingInt(kView, kViewKey, c.view);
        Frame frame;
        frame.resize(1000, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        KQCommandRegistry& commands = frame.Commands();
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(frame.GetToolBar(t)->isVisible(), c.bars[static_cast<std::size_t>(t)])
                << c.name << " bar " << t;
            QAction* item = frame.GetMenu(KQ_MENU_TOOLBARS)->FindAction(toggles[t]);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isChecked(), c.bars[static_cast<std::size_t>(t)]) << c.name << t;
        }
        EXPECT_EQ(commands.IsChecked(KQ_CMD_VIEW_LEFT_SIDE), c.left) << c.name;
        EXPECT_EQ(commands.IsChecked(KQ_CMD_SHOW_LEFT_PANE), c.left) << c.name;
        EXPECT_EQ(commands.IsChecked(KQ_CMD_VIEW_RIGHT_SIDE), c.right) << c.name;
        EXPECT_EQ(commands.IsChecked(KQ_CMD_SHOW_RIGHT_PANE), c.right) << c.name;
        EXPECT_EQ(commands.IsChecked(KQ_CMD_GRID_LINES), c.gridLines) << c.name;
        // A hidden side keeps one pixel; the shown ones split the width.
        const QList<int> sizes = frame.GetSplitter()->sizes();
        EXPECT_EQ(sizes[0] <= 2, !c.left) << c.name;
        EXPECT_EQ(sizes[1] <= 2, !c.right) << c.name;
        // The side and Go to commands wait for a workspace.
        EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SHOW_LEFT_PANE)) << c.name;
        EXPECT_FALSE(commands.IsEnabled(KQ_CMD_VIEW_RIGHT_SIDE)) << c.name;
        EXPECT_FALSE(commands.IsEnabled(KQ_CMD_GOTO_SQL)) << c.name;
        // The word is read as it is, never rewritten at start.
        EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), c.view) << c.name;
        frame.close();
    }
}

// ------------------------------------------------------------------------------ commands

TEST_F(MenusTest, EveryActionOfACommandRunsItsOneHandler)
{
    Frame frame;
    KQCommandRegistry& commands = frame.Commands();
    // The SQL script command on the menu and on the toolbar.
    int runs = 0;
    frame.SetCommandHandler(KQ_CMD_SCRIPT_TABLE_STRUCTURE, [&] { ++runs; });
    ASSERT_EQ(commands.Actions(KQ_CMD_SCRIPT_TABLE_STRUCTURE).size(), 2);
    commands.SetEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE, true);
    for (QAction* a : commands.Actions(KQ_CMD_SCRIPT_TABLE_STRUCTURE)) {
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
    }
    EXPECT_EQ(runs, 2);
    // Disabled: neither the actions nor a call by id run it.
    commands.SetEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE, false);
    for (QAction* a : commands.Actions(KQ_CMD_SCRIPT_TABLE_STRUCTURE)) {
        EXPECT_FALSE(a->isEnabled());
        a->trigger();
    }
    EXPECT_FALSE(frame.ExecuteCommand(KQ_CMD_SCRIPT_TABLE_STRUCTURE));
    EXPECT_EQ(runs, 2);

    // A command without an action runs by id; a replaced handler runs instead of the old one.
    QStringList log;
    frame.SetCommandHandler(KQ_CMD_MIGRATION_WIZARD, [&] { log << QStringLiteral("first"); });
    frame.SetCommandHandler(KQ_CMD_MIGRATION_WIZARD, [&] { log << QStringLiteral("second"); });
    commands.SetEnabled(KQ_CMD_MIGRATION_WIZARD, true);
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_MIGRATION_WIZARD));
    EXPECT_EQ(log, QStringList{QStringLiteral("second")});
    frame.SetCommandHandler(KQ_CMD_MIGRATION_WIZARD, {});
    EXPECT_FALSE(frame.ExecuteCommand(KQ_CMD_MIGRATION_WIZARD));

    // A toolbar check box flips before its handler; the XML report button takes the setting.
    bool seen = false;
    frame.SetCommandHandler(KQ_CMD_SAVE_REPORT_XML,
                            [&] { seen = commands.IsChecked(KQ_CMD_SAVE_REPORT_XML); });
    EXPECT_FALSE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));
    EXPECT_EQ(SettingOrMissing(kCompare, KQ_SETTING_SAVE_REPORT_XML), 0);
    frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(KQ_CMD_SAVE_REPORT_XML)->trigger();
    EXPECT_TRUE(seen);
    frame.SetSaveReportToXml(false);
    EXPECT_FALSE(seen);

    // Without a handler a menu check mark stays as it was.
    frame.SetCommandHandler(9506, {});
    QAction* rule = frame.GetMenu(KQ_MENU_DROPDOWN_FOREIGN_KEY)->FindAction(9506);
    rule->trigger();
    EXPECT_TRUE(rule->isChecked());
}

// Every menu item and toolbar button that is enabled does something when chosen: a command
// whose handler has not come yet is disabled, on the menu and on the toolbar alike, and comes
// on with its handler.
TEST_F(MenusTest, EveryEnabledItemHasAHandler)
{
    auto left = MakeConnection(KQ_DB_SQLITE, QStringLiteral("Left"));
    auto right = MakeConnection(KQ_DB_SQLITE, QStringLiteral("Right"));
    Frame frame;
    KQCommandRegistry& commands = frame.Commands();

    // Every item of every menu, sub-menu, drop-down and toolbar that is enabled, by path.
    const auto enabledWithoutHandler = [&] {
        QStringList out;
        std::function<void(const QList<QAction*>&, const QString&)> walk =
            [&](const QList<QAction*>& actions, const QString& path) {
                for (QAction* a : actions) {
                    if (a->isSeparator() || a->data().toInt() == 0) {
                        if (a->menu())
                            walk(a->menu()->actions(), path + QStringLiteral(" > ") + a->text());
                        continue;
                    }
                    const int id = a->data().toInt();
                    if (a->isEnabled() && !commands.CanRun(id))
                        out << QStringLiteral("%1 > %2 (%3)").arg(path, a->text()).arg(id);
                }
            };
        walk(frame.menuBar()->actions(), QStringLiteral("menu"));
        for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
            walk(frame.GetToolBar(t)->actions(), frame.GetToolBar(t)->objectName());
        for (const KQDropDownButton& d : KQDropDownButtons())
            if (QMenu* menu = frame.GetDropDownMenu(d.button))
                walk(menu->actions(), QStringLiteral("drop-down %1").arg(d.button));
        return out;
    };

    // At start, with a workspace and two tables selected, and on the SQL tab.
    EXPECT_EQ(enabledWithoutHandler(), QStringList()) << "at start";
    frame.m_pWorkspace = new KQWorkspace(kqtest::ProcessTempDir(), QStringLiteral("Sales"));
    frame.ResetSideCommands(true);
    Select(frame.GetForm(0), KQ_OBJ_TABLE, KQ_OBJ_TABLES, left.get(), QStringLiteral("Orders"));
    Select(frame.GetForm(1), KQ_OBJ_TABLE, KQ_OBJ_TABLES, right.get(), QStringLiteral("Orders"));
    frame.UpdateCommandStates();
    ASSERT_TRUE(commands.IsEnabled(KQ_CMD_SYNC_TABLE_DATA));
    EXPECT_EQ(enabledWithoutHandler(), QStringList()) << "two tables";
    frame.sqlColumns = {3, 2};
    frame.ExecuteCommand(KQ_CMD_GOTO_SQL);
    EXPECT_EQ(enabledWithoutHandler(), QStringList()) << "SQL tab";

    // A command's items come on with its handler and go off without it.
    const int id = KQ_CMD_SYNC_TABLE_DATA;
    commands.SetEnabled(id, true);
    frame.SetCommandHandler(id, [] {});
    for (QAction* a : commands.Actions(id))
        EXPECT_TRUE(a->isEnabled() || !a->isVisible());
    frame.SetCommandHandler(id, {});
    for (QAction* a : commands.Actions(id))
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(commands.IsEnabled(id));
    delete frame.m_pWorkspace;
    frame.m_pWorkspace = nullptr;
    frame.close();
}

// With every toolbar on, every button shows at 1,024 pixels and wider: the docked row wraps
// into more rows instead of hiding buttons behind the bars' overflow arrows.
TEST_F(MenusTest, EveryToolbarButtonShowsWhenTheRowWraps)
{
    KQSetSettingInt(kView, kViewKey, kAllBars);
    Frame frame;
    frame.resize(1024, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (const int width : {1024, 1280, 1600}) {
        SCOPED_TRACE(width);
        frame.resize(width, 700);
        QTest::qWait(50);
        int rows = 0;
        int lastTop = -1;
        for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
            CToolBarEx* bar = frame.GetToolBar(t);
            ASSERT_TRUE(bar->isVisible()) << t;
            if (bar->geometry().top() != lastTop) {
                ++rows;
                lastTop = bar->geometry().top();
            }
            EXPECT_LE(bar->geometry().right(), frame.width()) << bar->objectName().toStdString();
            const auto* more =
                bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_TRUE(!more || !more->isVisible()) << bar->objectName().toStdString();
            for (QAction* a : bar->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr) << a->data().toInt();
                EXPECT_TRUE(button->isVisible()) << a->data().toInt();
                EXPECT_TRUE(bar->rect().contains(button->geometry())) << a->data().toInt();
            }
        }
        EXPECT_GE(rows, width < 1600 ? 2 : 1);
        if (width == 1024)
            kqtest::SaveScreenshot(&frame, QStringLiteral("toolbars-1024"));
    }
    frame.close();
}

TEST_F(MenusTest, SaveReportButtonStartsFromTheSetting)
{
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), 1);
    Frame frame;
    EXPECT_TRUE(frame.Commands().IsChecked(KQ_CMD_SAVE_REPORT_XML));
}

TEST_F(MenusTest, StatesFollowBothSelections)
{
    auto left = MakeConnection(KQ_DB_SQLITE, QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"));
    auto right = MakeConnection(KQ_DB_ACCESS, QStringLiteral("Stock"));
    Frame frame;
    KQCommandRegistry& commands = frame.Commands();
    // No workspace: every group off, Exit on.
    for (int id : {KQ_CMD_SAVE_WORKSPACE, KQ_CMD_COMPARE_DATA, KQ_CMD_BUTTON_COMPARE_DATA,
                   KQ_CMD_LOAD_SQL, KQ_CMD_GOTO_TREE, KQ_CMD_VIEW_LEFT_SIDE})
        EXPECT_FALSE(commands.IsEnabled(id)) << id;
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_EXIT));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_OPEN_WORKSPACE));

    frame.m_pWorkspace = new KQWorkspace(kqtest::ProcessTempDir(), QStringLiteral("Sales"));
    frame.ResetSideCommands(true);
    Select(frame.GetForm(0), KQ_OBJ_TABLE, KQ_OBJ_TABLES, left.get(), QStringLiteral("Customers"));
    Select(frame.GetForm(1), KQ_OBJ_TABLE, KQ_OBJ_TABLES, right.get(), QStringLiteral("Customers"));
    EXPECT_EQ(frame.UpdateCommandStates(), 2);

    // Two tables, the right one in an Access data source: both actions of each command.
    struct Expect
    {
        int id;
        bool enabled;
    };
    const std::vector<Expect> table = {
        {KQ_CMD_COMPARE_STRUCTURE, true},
        {KQ_CMD_BUTTON_COMPARE_STRUCTURE, true},
        {KQ_CMD_COMPARE_DATA, true},
        {KQ_CMD_BUTTON_COMPARE_DATA, true},
        {KQ_CMD_COMPARE_INDEXES, true},
        {KQ_CMD_COMPARE_PRIMARY_KEYS, false},
        {KQ_CMD_BUTTON_COMPARE_FOREIGN_KEYS, false},
        {KQ_CMD_COMPARE_COLUMNS, false},
        {KQ_CMD_PACKAGE_WIZARD, true},
        {KQ_CMD_SYNC_TABLE_DATA, true},
        {KQ_CMD_SCRIPT_TABLE_STRUCTURE, true},
        {KQ_CMD_SCRIPT_PRIMARY_KEY, true},
        {KQ_CMD_SAVE_WORKSPACE, true},
        {KQ_CMD_CONNECT_DATA_SOURCE, false},
        {KQ_CMD_DISCONNECT_DATA_SOURCE, false},
        {KQ_CMD_DATA_SOURCE_PROPERTIES, true},
        {KQ_CMD_LOAD_SQL, false},
        {KQ_CMD_GOTO_SQL, true},
        {KQ_CMD_SHOW_RIGHT_PANE, true},
        {KQ_CMD_VIEW_LEFT_SIDE, true},
    };
    for (const Expect& e : table) {
        EXPECT_EQ(commands.IsEnabled(e.id), e.enabled) << e.id;
        // (Qt reports a hidden toolbar button as disabled; a command without its handler yet
        // shows disabled.)
        for (QAction* a : commands.Actions(e.id))
            if (a->isVisible()) {
                EXPECT_EQ(a->isEnabled(), e.enabled && commands.CanRun(e.id)) << e.id;
            }
    }

    // The right form takes the focus: the commands follow at once, and its Access table has
    // no primary key script.
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::setActiveWindow(&frame);
    frame.GetForm(1)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.GetActiveFormSide() == 1; }));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SCRIPT_PRIMARY_KEY));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_SCRIPT_INDEXES));

    // Go to SQL switches both forms and their states; the consoles' columns decide SQL results.
    frame.sqlColumns = {3, 0};
    frame.ExecuteCommand(KQ_CMD_GOTO_SQL);
    EXPECT_EQ(frame.GetForm(0)->m_nCurrentTab, 7);
    EXPECT_EQ(frame.GetForm(1)->m_Selection.m_activeTab, 7);
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_LOAD_SQL));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_SAVE_SQL));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_COMPARE_SQL));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_COMPARE_DATA));
    frame.sqlColumns = {3, 2};
    frame.UpdateCommandStates();
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_BUTTON_COMPARE_SQL));

    // A navigator context menu takes the compare states.
    frame.ExecuteCommand(KQ_CMD_GOTO_TREE);
    CKQMenu context;
    auto* compare = new CKQMenu(QStringLiteral("Compare"));
    for (int id : {32787, 32789, 32790, 32791, 32921, 32938, 32801, 32803, 32809}) {
        CKQMenuItem item;
        item.commandId = id;
        item.text = QString::number(id);
        compare->AppendItem(0, item);
    }
    CKQMenuItem sub;
    sub.text = QStringLiteral("Compare");
    context.AppendPopup(0, compare, sub);
    frame.EnableComparePopupItems(&context);
    QStringList enabled;
    for (QAction* a : compare->actions())
        if (a->isEnabled())
            enabled << a->text();
    EXPECT_EQ(enabled.join(QLatin1Char(' ')), QStringLiteral("32789 32791 32801 32809"));

    // Closing the workspace: no workspace group, both sides shown, side commands off.
    frame.ExecuteCommand(KQ_CMD_VIEW_LEFT_SIDE); // enabled: flips nothing by itself
    delete frame.m_pWorkspace;
    frame.m_pWorkspace = nullptr;
    frame.ResetSideCommands(false);
    frame.UpdateCommandStates();
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SAVE_WORKSPACE));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SHOW_LEFT_PANE));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_GOTO_TREE));
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_VIEW_LEFT_SIDE));
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_SHOW_RIGHT_PANE));
    frame.close();
}

TEST_F(MenusTest, TheLockHoldsWhileEitherSideWorks)
{
    auto left = MakeConnection(KQ_DB_SQLITE, QStringLiteral("Left"));
    auto right = MakeConnection(KQ_DB_SQLITE, QStringLiteral("Right"));
    Frame frame;
    KQCommandRegistry& commands = frame.Commands();
    frame.m_pWorkspace = new KQWorkspace(kqtest::ProcessTempDir(), QStringLiteral("Sales"));
    frame.ResetSideCommands(true);
    Select(frame.GetForm(0), KQ_OBJ_TABLE, KQ_OBJ_TABLES, left.get(), QStringLiteral("Orders"));
    Select(frame.GetForm(1), KQ_OBJ_TABLE, KQ_OBJ_TABLES, right.get(), QStringLiteral("Orders"));
    frame.GetForm(0)->SwitchToTab(7);
    frame.UpdateCommandStates();
    ASSERT_TRUE(commands.IsEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE));
    ASSERT_TRUE(commands.IsEnabled(KQ_CMD_LOAD_SQL));
    ASSERT_TRUE(commands.IsEnabled(KQ_CMD_BUTTON_PACKAGE_WIZARD));

    // The left reader and the right console take the lock from their threads.
    auto post = [&](bool release, int side) {
        std::thread worker([&frame, release, side] {
            QMetaObject::invokeMethod(&frame, "SetCommandLock", Qt::QueuedConnection,
                                      Q_ARG(bool, release), Q_ARG(int, side));
        });
        worker.join();
        QApplication::processEvents();
    };
    post(false, 0);
    EXPECT_TRUE(frame.IsCommandLocked());
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_BUTTON_PACKAGE_WIZARD));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_GOTO_DATA));
    // Load and save SQL and the workspace commands stay as they were.
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_LOAD_SQL));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_SAVE_WORKSPACE));
    // Nothing is recomputed while the lock is held.
    EXPECT_EQ(frame.UpdateCommandStates(), 0);
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE));

    post(false, 1);
    post(true, 0); // the left reader ends, the right console still runs
    EXPECT_TRUE(frame.IsCommandLocked());
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_BUTTON_PACKAGE_WIZARD));
    EXPECT_EQ(frame.UpdateCommandStates(), 1);
    post(true, 1);
    EXPECT_FALSE(frame.IsCommandLocked());
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_SCRIPT_TABLE_STRUCTURE));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_GOTO_DATA));

    // Side 2 frees every side.
    post(false, 0);
    post(false, 1);
    post(true, 2);
    EXPECT_FALSE(frame.IsCommandLocked());
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_BUTTON_PACKAGE_WIZARD));
}

// -------------------------------------------------------------------------- view commands

TEST_F(MenusTest, ArrangePanesGivesTheSidesTheirShare)
{
    struct ArrangeCase
    {
        const char* name;
        int side;
        bool show;
        bool otherShown;
        bool startPage;
        double leftShare; // of the two columns together
    };
    const std::vector<ArrangeCase> cases = {
        {"both shown", 0, true, true, false, 0.5},
        {"both shown, asked by the right side", 1, true, true, false, 0.5},
        {"both shown, a form on its start page", 1, true, true, true, 1.0 / 3},
        {"the left side alone", 0, true, false, false, 1.0},
        {"the right side hidden", 1, false, true, true, 1.0},
        {"the left side hidden", 0, false, true, false, 0.0},
    };
    Frame frame;
    frame.resize(1000, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (const ArrangeCase& c : cases) {
        frame.GetForm(0)->m_bWorkMode = c.startPage ? 0 : 1;
        frame.GetForm(1)->m_bWorkMode = 1;
        frame.ArrangePanes(c.side, c.show, c.otherShown);
        const QList<int> sizes = frame.GetSplitter()->sizes();
        const double total = sizes[0] + sizes[1];
        EXPECT_NEAR(sizes[0] / total, c.leftShare, 0.005) << c.name;
        if (c.leftShare == 0.0 || c.leftShare == 1.0) {
            EXPECT_EQ(std::min(sizes[0], sizes[1]), 1) << c.name;
        }
    }
    // Both hidden: nothing changes and the side's button is checked again.
    frame.ArrangePanes(1, true, true);
    const QList<int> before = frame.GetSplitter()->sizes();
    frame.Commands().SetChecked(KQ_CMD_VIEW_RIGHT_SIDE, false);
    frame.ArrangePanes(1, false, false);
    EXPECT_EQ(frame.GetSplitter()->sizes(), before);
    EXPECT_TRUE(frame.Commands().IsChecked(KQ_CMD_VIEW_RIGHT_SIDE));
    frame.close();
}

TEST_F(MenusTest, TheLastShownPaneCannotBeHidden)
{
    Frame frame;
    frame.resize(1000, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    KQCommandRegistry& commands = frame.Commands();
    frame.GetForm(0)->m_bWorkMode = frame.GetForm(1)->m_bWorkMode = 1;
    frame.ResetSideCommands(true);
    QAction* showLeft = frame.GetMenu(KQ_MENU_VIEW)->FindAction(KQ_CMD_SHOW_LEFT_PANE);
    QAction* showRight = frame.GetMenu(KQ_MENU_VIEW)->FindAction(KQ_CMD_SHOW_RIGHT_PANE);

    showLeft->trigger();
    EXPECT_FALSE(showLeft->isChecked());
    EXPECT_FALSE(commands.IsChecked(KQ_CMD_VIEW_LEFT_SIDE));
    EXPECT_TRUE(showLeft->isEnabled());
    EXPECT_FALSE(showRight->isEnabled());
    EXPECT_LE(frame.GetSplitter()->sizes()[0], 2);

    showLeft->trigger();
    EXPECT_TRUE(showLeft->isChecked());
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_VIEW_LEFT_SIDE));
    EXPECT_TRUE(showRight->isEnabled());
    const QList<int> sizes = frame.GetSplitter()->sizes();
    EXPECT_NEAR(sizes[0], sizes[1], 1);

    // The right toggle button: hidden, then the left button cannot hide the left side too.
    QAction* rightButton =
        frame.GetToolBar(KQ_TOOLBAR_NAVIGATION)->FindButton(KQ_CMD_VIEW_RIGHT_SIDE);
    QAction* leftButton =
        frame.GetToolBar(KQ_TOOLBAR_NAVIGATION)->FindButton(KQ_CMD_VIEW_LEFT_SIDE);
    rightButton->trigger();
    EXPECT_FALSE(rightButton->isChecked());
    EXPECT_FALSE(showRight->isChecked());
    EXPECT_LE(frame.GetSplitter()->sizes()[1], 2);
    leftButton->trigger();
    EXPECT_TRUE(leftButton->isChecked());
    EXPECT_GT(frame.GetSplitter()->sizes()[0], 900);
    rightButton->trigger();
    EXPECT_TRUE(showRight->isChecked());
    EXPECT_GT(frame.GetSplitter()->sizes()[1], 400);
    frame.close();
}

TEST_F(MenusTest, GridLinesFlipOnlyTheirBit)
{
    KQSetSettingInt(kView, kViewKey, kAllBars);
    Frame frame;
    QList<bool> told;
    QObject::connect(&frame, &CMainFrame::gridLinesChanged, [&](bool on) { told << on; });
    QAction* item = frame.GetMenu(KQ_MENU_VIEW)->FindAction(KQ_CMD_GRID_LINES);
    ASSERT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), kAllBars & ~0x10);
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), kAllBars);
    EXPECT_EQ(told, (QList<bool>{false, true}));
}

// A view word that cannot be read when Grid Lines is toggled counts as the default word: the
// toolbar and side bits are not lost with it.
TEST_F(MenusTest, GridLinesOnAMissingViewWordKeepTheDefaultBits)
{
    Frame frame;
    QAction* item = frame.GetMenu(KQ_MENU_VIEW)->FindAction(KQ_CMD_GRID_LINES);
    ASSERT_TRUE(item->isChecked());
    KQSettingsStore(1).Delete(kView, kViewKey);
    item->trigger();
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), 543 & ~0x10);
    KQSettingsStore(1).Delete(kView, kViewKey);
    item->trigger();
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), 543);
}

TEST_F(MenusTest, AToolbarShownAgainDocksRightOfItsNeighbour)
{
    Frame frame;
    frame.resize(1200, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto position = [&](int t) { return frame.GetToolBar(t)->geometry(); };

    // Scripting (off at start) comes right of the comparison bar, on its line.
    QAction* scripting = frame.GetMenu(KQ_MENU_TOOLBARS)->FindAction(KQ_CMD_TOOLBAR_SCRIPTING);
    ASSERT_FALSE(scripting->isChecked());
    scripting->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(scripting->isChecked());
    EXPECT_TRUE(frame.GetToolBar(KQ_TOOLBAR_SCRIPT)->isVisible());
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), 543 | 0x400);
    EXPECT_EQ(position(KQ_TOOLBAR_SCRIPT).top(), position(KQ_TOOLBAR_COMPARISON).top());
    EXPECT_GE(position(KQ_TOOLBAR_SCRIPT).left(), position(KQ_TOOLBAR_COMPARISON).right());

    // Synchronization comes right of the navigation bar, before the comparison bar.
    frame.ExecuteCommand(KQ_CMD_TOOLBAR_SYNCHRONIZATION);
    QApplication::processEvents();
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), 543 | 0x400 | 0x1000);
    // (The row wraps where the bars do not fit: the comparison bar may begin the next row.)
    EXPECT_EQ(position(KQ_TOOLBAR_SYNC).top(), position(KQ_TOOLBAR_NAVIGATION).top());
    EXPECT_GE(position(KQ_TOOLBAR_SYNC).left(), position(KQ_TOOLBAR_NAVIGATION).right());
    EXPECT_TRUE(position(KQ_TOOLBAR_SYNC).top() < position(KQ_TOOLBAR_COMPARISON).top() ||
                position(KQ_TOOLBAR_SYNC).right() <= position(KQ_TOOLBAR_COMPARISON).left());
    kqtest::SaveScreenshot(&frame, QStringLiteral("toolbars"));

    // Hidden again: its bit goes, the others stay.
    frame.ExecuteCommand(KQ_CMD_TOOLBAR_COMPARISON);
    EXPECT_FALSE(frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->isVisible());
    EXPECT_FALSE(frame.Commands().IsChecked(KQ_CMD_TOOLBAR_COMPARISON));
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), (543 & ~0x200) | 0x400 | 0x1000);
    // The navigation bar's own toggle leaves the word alone.
    frame.GetMenu(KQ_MENU_TOOLBARS)->FindAction(KQ_CMD_TOOLBAR_NAVIGATION)->trigger();
    EXPECT_FALSE(frame.GetToolBar(KQ_TOOLBAR_NAVIGATION)->isVisible());
    EXPECT_EQ(KQGetSettingInt(kView, kViewKey, -1, 0), (543 & ~0x200) | 0x400 | 0x1000);
    frame.close();
}

TEST_F(MenusTest, StatusPanesFollowTheTwoForms)
{
    Frame frame;
    frame.resize(1000, 600);
    CColorStatusBar* bar = frame.GetStatusBar();
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.GetForm(0)->m_bWorkMode = frame.GetForm(1)->m_bWorkMode = 1;
    const QString name = QStringLiteral("/srv/data/sales/archive/2026/VYM_Tidewell_DemoDB_1.db");
    frame.SetStatusPaneText(bar, 0, name);

    for (const QList<int>& split : {QList<int>{700, 300}, QList<int>{300, 700}}) {
        frame.GetSplitter()->setSizes(split);
        QApplication::processEvents();
        frame.LayoutStatusPanes();
        QApplication::processEvents();
        const int wl = frame.GetForm(0)->width();
        const int wr = frame.GetForm(1)->width();
        // Pane 0 takes what the others and the size grip leave, at most its width; the window
        // keeps its width.
        EXPECT_LE(bar->GetPane(0)->width(), wl / 2 - 4) << split[0];
        EXPECT_GE(bar->GetPane(0)->width(), wl / 2 - 4 - 40) << split[0];
        EXPECT_EQ(frame.width(), 1000);
        EXPECT_EQ(bar->GetPane(1)->width(), wl / 2 - 5) << split[0];
        EXPECT_EQ(bar->GetPane(2)->width(), wr / 2 - 4) << split[0];
        EXPECT_EQ(bar->GetPane(3)->width(), wr / 2 - 5) << split[0];
    }
    // The narrow pane shortened the text; the wide one shows it whole again.
    frame.GetSplitter()->setSizes({300, 700});
    QApplication::processEvents();
    frame.LayoutStatusPanes();
    EXPECT_NE(bar->GetPaneText(0), name);
    frame.GetSplitter()->setSizes({900, 100});
    QApplication::processEvents();
    frame.LayoutStatusPanes();
    EXPECT_EQ(bar->GetPaneText(0), name);

    // A pane too narrow even for the file's name: the text ends in "...", and no pane's text
    // runs into its neighbour.
    frame.SetStatusPaneText(bar, 2, name);
    frame.SetStatusPaneText(bar, 3, QStringLiteral("Table/View Structure of customers_archive"));
    QApplication::processEvents();
    EXPECT_NE(bar->GetShownPaneText(2), bar->GetPaneText(2));
    EXPECT_TRUE(bar->GetShownPaneText(2).contains(QChar(0x2026)));
    for (int pane = 0; pane < 4; ++pane) {
        QLabel* label = bar->GetPaneLabel(pane);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(bar->GetShownPaneText(pane)),
                  label->width())
            << pane;
        EXPECT_LE(bar->GetPane(pane)->geometry().right(), bar->width()) << pane;
    }
    frame.close();
}

TEST_F(MenusTest, HelpAndAboutCommands)
{
    Frame frame;
    // The help file under the application folder opens through the desktop.
    kqtest::RecordingDesktop desktop;
    EXPECT_TRUE(frame.Commands().IsEnabled(KQ_CMD_USER_GUIDE));
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_USER_GUIDE));
    EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(HelpFile()).toString()});
    // Without it, User Guide is off and does nothing.
    QFile::rename(HelpFile(), HelpFile() + QStringLiteral(".away"));
    {
        Frame without;
        EXPECT_FALSE(without.Commands().IsEnabled(KQ_CMD_USER_GUIDE));
        EXPECT_FALSE(without.ExecuteCommand(KQ_CMD_USER_GUIDE));
    }
    QFile::rename(HelpFile() + QStringLiteral(".away"), HelpFile());
    EXPECT_EQ(desktop.opened.size(), 1);
    // About runs its box modally.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_ABOUT));
    // The tip of the day has no sender but runs by id (no tip library: nothing shown).
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_TIP_OF_THE_DAY));
}

// ---------------------------------------------------------------------------------- pictures

TEST_F(MenusTest, PicturesOfTheMenusAndToolbars)
{
    KQSetSettingInt(kView, kViewKey, kAllBars);
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 0"),
                   QStringLiteral("/home/someone/work/Sales.vym"));
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Recent Workspace 1"),
                   QStringLiteral("/home/someone/work/Stock.vym"));
    // The demo workspace's descriptor, opened as the user opens it: both navigators show it.
    const QString folder = kqtest::ProcessTempDir() + QStringLiteral("/menus-demo");
    QDir().mkpath(folder);
    QString path;
    {
        KQWorkspace workspace(folder, QStringLiteral("VYM_Demo"));
        workspace.AddConnection(
            KQConnectionEntry(QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"), QString(), 0));
        workspace.AddConnection(
            KQConnectionEntry(QStringLiteral("VYM_Tidewell_DemoDB_SQLite_2"), QString(), 0));
        ASSERT_EQ(workspace.Save(), 1);
        path = workspace.GetFilePath();
    }
    Frame frame;
    frame.resize(1280, 720);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_EQ(frame.OpenWorkspace(path), 1);
    frame.ArrangePanes(0, true, true);
    QApplication::processEvents();
    kqtest::SaveScreenshot(&frame, QStringLiteral("workspace"));

    // The File menu with its Recent Workspaces (which now lists the demo first), View with its
    // Toolbars, the Compare and Script menus with their Table/View items, and the
    // Synchronize, Tools and Help menus.
    const struct
    {
        const char* title;
        int sub; // -1: no sub-menu opened
    } menus[] = {{"File", KQ_MENU_RECENT},         {"View", KQ_MENU_TOOLBARS},
                 {"Compare", KQ_MENU_COMPARE_TABLE}, {"Script", KQ_MENU_SCRIPT_TABLE},
                 {"Synchronize", -1},              {"Tools", -1},
                 {"Help", -1}};
    for (const auto& m : menus) {
        const QString title = QString::fromLatin1(m.title);
        QAction* top = nullptr;
        for (QAction* a : frame.menuBar()->actions())
            if (a->text() == title)
                top = a;
        ASSERT_NE(top, nullptr) << m.title;
        QMenu* menu = top->menu();
        menu->popup(
            frame.menuBar()->mapToGlobal(frame.menuBar()->actionGeometry(top).bottomLeft()));
        QApplication::processEvents();
        QList<QWidget*> shown{menu};
        QMenu* popup = m.sub >= 0 ? frame.GetMenu(m.sub) : nullptr;
        if (popup) {
            QAction* opener = popup->menuAction();
            popup->popup(menu->mapToGlobal(menu->actionGeometry(opener).topRight()));
            QApplication::processEvents();
            shown << popup;
        }
        SaveWithPopups(&frame, shown,
                       title == QStringLiteral("File") ? QStringLiteral("menus")
                                                       : QStringLiteral("menus-") + title);
        if (popup)
            popup->close();
        menu->close();
    }

    // A drop-down open under its button.
    CToolBarEx* bar = frame.GetToolBar(KQ_TOOLBAR_COMPARISON);
    auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindButton(32782)));
    QMenu* drop = frame.GetDropDownMenu(32782);
    QTimer::singleShot(50, [&] {
        SaveWithPopups(&frame, {drop}, QStringLiteral("dropdown"));
        drop->close();
    });
    tool->showMenu();

    // A table selected on the left and a view on the right (set here, no picture): Compare
    // Data is offered.
    auto left = MakeConnection(KQ_DB_SQLITE, QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"));
    auto right = MakeConnection(KQ_DB_SQLITE, QStringLiteral("VYM_Tidewell_DemoDB_SQLite_2"));
    Select(frame.GetForm(0), KQ_OBJ_TABLE, KQ_OBJ_TABLES, left.get(), QStringLiteral("Customers"));
    Select(frame.GetForm(1), KQ_OBJ_VIEW, KQ_OBJ_VIEWS, right.get(), QStringLiteral("Customers"));
    frame.UpdateCommandStates();
    EXPECT_TRUE(frame.Commands().IsEnabled(KQ_CMD_BUTTON_COMPARE_DATA));
    frame.close();
}
