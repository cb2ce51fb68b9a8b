// Synchronize > Migration > Migration Wizard from the main window, as a user takes it: a SQLite
// data source on the left and a server on the right connected in the navigators, the command
// from the menu bar, "-->" in the direction dialog, and in the wizard's list a new table name
// typed and an existing target table picked from the Target cell's list, each row's operation
// picked from its Operation cell's list and its check box clicked once. Start migrates both rows;
// the new table is read back through the target's own catalog and both tables' rows through a
// connection of their own.

#include "../navigator/navframe.h"
#include "../sync/ddlsnapshot.h"

#include "app/data/commandids.h"
#include "controls/colorstatusbar.h"
#include "controls/gridcelleditors.h"
#include "controls/recordlistctrl.h"
#include "core/reporttext.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "sync/ui/migrationdlgs.h"

#include "support/screenshot.h"
#include "support/menubaraction.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <string>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Every row of the query, its cells joined by "|" (NULL as "<NULL>"), through a connection of
// its own; the error in *error.
QStringList Rows(const QString& dsn, const QString& sql, QString* error)
{
    QStringList rows;
    KQConnection connection;
    if (connection.Open(dsn) != 1) {
        *error = S("cannot open ") + dsn;
        return rows;
    }
    try {
        KQRecordset set(&connection);
        set.Open(sql);
        for (; !set.IsEOF(); set.MoveNext()) {
            QStringList cells;
            for (int c = 0; c < set.GetODBCFieldCount(); ++c) {
                std::string text;
                const KQCellKind kind = set.AppendValueText(c, text);
                cells << (kind == KQCellKind::Null ? S("<NULL>") : QString::fromStdString(text));
            }
            rows << cells.join(QLatin1Char('|'));
        }
        set.Close();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
    connection.Close();
    return rows;
}

int RowOf(const CRecordListCtrl* list, const QString& source)
{
    for (int row = 0; row < list->GetRowCount(); ++row)
        if (list->GetItemText(row, 1) == source)
            return row;
    return -1;
}

// Clicks a cell of the wizard's list as the user does.
void ClickCell(CRecordListCtrl* list, int row, int column)
{
    const QModelIndex index = list->model()->index(row, column);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(index).center());
}

// The chooser open over the list's cell, if any.
CGridCellCombo* OpenChooser(CRecordListCtrl* list)
{
    for (CGridCellCombo* combo : list->viewport()->findChildren<CGridCellCombo*>())
        if (combo->isVisible())
            return combo;
    return nullptr;
}

// Picks an entry of the chooser's open list with a click on it.
void Pick(CGridCellCombo* combo, const QString& text)
{
    const int i = combo->findText(text, Qt::MatchExactly);
    ASSERT_GE(i, 0) << text.toStdString();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    const QModelIndex index = view->model()->index(i, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

// The window with a chooser's list open over it, saved as one picture under the window's name.
void SaveWithPopup(QWidget* window, QWidget* popup, const QString& state)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    painter.end();
    QLabel label;
    label.setPixmap(picture);
    label.resize(picture.size());
    kqtest::SaveScreenshot(&label, state, QString::fromLatin1(window->metaObject()->className()));
}

// Closes the wizard whatever happens in a test's steps, so that the command returns.
struct WizardCloser
{
    CMigrationWizardDlg* w;
    ~WizardCloser() { w->done(0); }
};

struct RoadCase
{
    const char* target; // the right side's DBMS
    // The new table's columns as the target's catalog lists them.
    std::vector<std::string> columns;
    const char* rowsSql; // the new table's rows, each value as the target's server renders it
};

class MigrationWizardRoad : public navtest::FrameTest, public testing::WithParamInterface<RoadCase>
{
protected:
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        KQSetSettingInt(S("ViewOptions"), S("Export report"), 0);
        // The new table keeps its key ("Migrate primary keys" on).
        KQSetSettingInt(S("ExportProperties"), S("Export Primary Key Enable"), 1);
        source = QString::fromStdString(navtest::Dbms("SQLite").leftDsn);
        target = QString::fromStdString(navtest::Dbms(GetParam().target).rightDsn);
        ASSERT_EQ(own[0].Open(source), 1);
        ASSERT_EQ(own[1].Open(target), 1);
        Drop();
        for (const char* sql :
             {"CREATE TABLE kqmw_src (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30), "
              "amount NUMERIC(8,2))",
              "INSERT INTO kqmw_src VALUES (1, 'one', 1.50), (2, NULL, 20.00), (3, 'Zo\xC3\xAB', "
              "3.25)",
              "CREATE TABLE kqmw_more (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10))",
              "INSERT INTO kqmw_more VALUES (1, 'a'), (2, 'b')"}) {
            QString error;
            ASSERT_EQ(own[0].ExecDirect(S(sql), &error), 1) << error.toStdString();
        }
        QString error;
        ASSERT_EQ(own[1].ExecDirect(S("CREATE TABLE kqmw_dest (id INTEGER NOT NULL PRIMARY KEY, "
                                      "v VARCHAR(10))"),
                                    &error),
                  1)
            << error.toStdString();
    }
    void TearDown() override
    {
        KQSetSettingInt(S("ExportProperties"), S("Export Primary Key Enable"), 0);
        navtest::FrameTest::TearDown();
        Drop();
        for (KQConnection& c : own)
            c.Close();
    }
    void Drop()
    {
        for (const char* t : {"kqmw_src", "kqmw_more"})
            own[0].ExecDirect(S("DROP TABLE ") + S(t));
        for (const char* t : {"kqmw_new", "kqmw_dest", "kqmw_src", "kqmw_made"})
            own[1].ExecDirect(S("DROP TABLE ") + S(t));
    }

    // Both data sources connected, kqmw_src selected on the left and kqmw_dest on the right;
    // the menu bar's command, enabled.
    QAction* Ready(int commandId)
    {
        Open({source, target});
        side[0] = Connect(0, source);
        side[1] = Connect(1, target);
        EXPECT_TRUE(side[0] && side[1]) << boxes.Texts().join(S(" / ")).toStdString();
        if (!side[0] || !side[1] || !SelectTable(0, side[0], S("kqmw_src")) ||
            !SelectTable(1, side[1], S("kqmw_dest"))) {
            ADD_FAILURE() << "the tables are not in the navigators";
            return nullptr;
        }
        frame->UpdateCommandStates();
        QAction* command = kqtest::MenuBarAction(frame->menuBar(), commandId);
        EXPECT_TRUE(command && command->isEnabled());
        return command && command->isEnabled() ? command : nullptr;
    }

    QString source;
    QString target;
    KQConnection own[2];
    KQConnection* side[2] = {};
    kqtest::ScriptedBoxes boxes;
};

TEST_P(MigrationWizardRoad, MenuToMigratedTables)
{
    const RoadCase& c = GetParam();
    QAction* command = Ready(KQ_CMD_MIGRATION_WIZARD);
    ASSERT_NE(command, nullptr);

    bool directionShown = false;
    bool wizardShown = false;
    QStringList results;
    kqtest::WhenShown<CMigrationDirectionDlg>([&](CMigrationDirectionDlg* d) {
        directionShown = true;
        kqtest::SaveScreenshot(d, S("wizard"));
        QTest::mouseClick(d->ToRight(), Qt::LeftButton);
        kqtest::WhenShown<CMigrationWizardDlg>([&](CMigrationWizardDlg* w) {
            wizardShown = true;
            WizardCloser closer{w};
            CRecordListCtrl* list = w->List();
            const int src = RowOf(list, S("kqmw_src"));
            const int more = RowOf(list, S("kqmw_more"));
            ASSERT_GE(src, 0);
            ASSERT_GE(more, 0);
            kqtest::SaveScreenshot(w, S("fromMenu"));

            // Start with nothing checked says so and changes nothing.
            QTest::mouseClick(static_cast<QPushButton*>(w->Control(1166)), Qt::LeftButton);
            EXPECT_EQ(boxes.Texts().size(), 1);
            EXPECT_TRUE(boxes.Texts().value(0).startsWith(S("Nothing to migrate")))
                << boxes.Texts().value(0).toStdString();

            // Target of the first row: a new name, typed.
            ClickCell(list, src, 2);
            CGridCellCombo* chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr) << "no chooser in the Target cell";
            EXPECT_NE(chooser->findText(S("kqmw_dest")), -1) << "the target's tables are offered";
            SaveWithPopup(w, chooser->view()->window(), S("targetChoices"));
            QTest::keyClicks(chooser->view(), S("kqmw_new"));
            QTest::keyClick(chooser, Qt::Key_Return);
            EXPECT_EQ(list->GetItemText(src, 2), S("kqmw_new"));
            kqtest::SaveScreenshot(w, S("newName"));
            // Its operation, picked from the list.
            ClickCell(list, src, 3);
            chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr) << "no chooser in the Operation cell";
            SaveWithPopup(w, chooser->view()->window(), S("operationChoices"));
            Pick(chooser, KQMigrationOperationText(4));
            EXPECT_EQ(list->GetItemText(src, 3), KQMigrationOperationText(4));

            // The second row: an existing table picked as its target, data only.
            ClickCell(list, more, 2);
            chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr);
            Pick(chooser, S("kqmw_dest"));
            EXPECT_EQ(list->GetItemText(more, 2), S("kqmw_dest"));
            ClickCell(list, more, 3);
            chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr) << "no operation chooser once a target is chosen";
            Pick(chooser, KQMigrationOperationText(2));
            EXPECT_EQ(list->GetItemText(more, 3), KQMigrationOperationText(2));

            // One click on each check box checks it.
            ClickCell(list, src, 0);
            EXPECT_EQ(list->GetCheck(src), 1);
            ClickCell(list, more, 0);
            EXPECT_EQ(list->GetCheck(more), 1);
            kqtest::SaveScreenshot(w, S("ready"));

            QTest::mouseClick(static_cast<QPushButton*>(w->Control(1166)), Qt::LeftButton);
            results << list->GetItemText(src, 4) << list->GetItemText(more, 4);
            kqtest::SaveScreenshot(w, S("migrated"));
        });
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    command->trigger();
    ASSERT_TRUE(directionShown);
    ASSERT_TRUE(wizardShown);
    EXPECT_EQ(results, (QStringList{S("Successful"), S("Successful")}))
        << boxes.Texts().join(S(" / ")).toStdString();
    EXPECT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join(S(" / ")).toStdString();

    // The new table in the target's catalog, and the rows of both tables.
    KQConnection check;
    ASSERT_EQ(check.Open(target), 1);
    EXPECT_EQ(kqtest::DdlSnapshot(check, S("kqmw_new")), c.columns);
    check.Close();
    QString error;
    EXPECT_EQ(Rows(target, S(c.rowsSql), &error),
              (QStringList{S("1|one|1.50"), S("2|<NULL>|20.00"), S("3|Zo\xC3\xAB|3.25")}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    error.clear();
    EXPECT_EQ(Rows(target, S("SELECT id, v FROM kqmw_dest ORDER BY id"), &error),
              (QStringList{S("1|a"), S("2|b")}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// Migrate the Table from the menu bar with a report named without a folder: the report lies in
// the open workspace's folder (never the folder the program was started from), and the target's
// tree shows the new table at once, its selection kept on the table it had.
TEST_P(MigrationWizardRoad, NewTableInTheTreeAndTheReportInTheWorkspaceFolder)
{
    QAction* command = Ready(KQ_CMD_MIGRATE_TABLE);
    ASSERT_NE(command, nullptr);
    // The user works on the left (the source) side: the right side's tree is read again after
    // the migration, and each side's status panes still name its own database and object.
    QApplication::setActiveWindow(frame.get());
    Navigator(0)->GetTreeCtrl()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetActiveFormSide() == 0; }));
    QStringList panes;
    for (int pane = 0; pane < 4; ++pane)
        panes << frame->GetStatusBar()->GetPaneText(pane);
    EXPECT_EQ(panes[0], side[0]->m_databaseName);
    EXPECT_EQ(panes[2], side[1]->m_databaseName);
    const QString report = S("kqmw_report_%1.html").arg(QCoreApplication::applicationPid());
    QString shownFile;
    QString result;
    kqtest::WhenShown<CMigrationDirectionDlg>([&](CMigrationDirectionDlg* d) {
        QTest::mouseClick(d->ToRight(), Qt::LeftButton);
        kqtest::WhenShown<CMigrationWizardDlg>([&](CMigrationWizardDlg* w) {
            WizardCloser closer{w};
            CRecordListCtrl* list = w->List();
            const int src = RowOf(list, S("kqmw_src"));
            ASSERT_GE(src, 0);
            EXPECT_EQ(list->GetCheck(src), 1);
            auto* enable = static_cast<QCheckBox*>(w->Control(1169));
            if (!enable->isChecked())
                QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(8, enable->height() / 2));
            ASSERT_TRUE(enable->isChecked());
            auto* file = static_cast<QLineEdit*>(w->Control(1170));
            file->selectAll();
            QTest::keyClicks(file, report);
            QTest::mouseClick(static_cast<QPushButton*>(w->Control(1166)), Qt::LeftButton);
            result = list->GetItemText(src, 4);
            shownFile = file->text();
            kqtest::SaveScreenshot(w, S("reportInWorkspace"));
        });
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    command->trigger();
    EXPECT_EQ(result, S("Successful")) << boxes.Texts().join(S(" / ")).toStdString();

    const QString inWorkspace = QDir(dir.path() + S("/E2E")).filePath(report);
    EXPECT_EQ(shownFile, inWorkspace);
    EXPECT_TRUE(QFileInfo::exists(inWorkspace)) << inWorkspace.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(report)));
    QFile::remove(QDir::current().filePath(report));

    // The target's Tables group lists the new table without a Refresh, and kqmw_dest stays
    // selected.
    KQTreeModel* tree = Navigator(1)->GetTreeModel();
    auto* top = static_cast<KQTreeItem*>(side[1]->m_navigatorItem);
    KQTreeItem* schema = side[1]->m_owner.isEmpty()
                             ? top
                             : KQTreeFindChildByText(tree, top, side[1]->m_owner);
    KQTreeItem* tables = KQTreeFindChildByText(tree, schema ? schema : top, S("Tables"));
    ASSERT_NE(tables, nullptr);
    EXPECT_NE(KQTreeFindChildByText(tree, tables, S("kqmw_src")), nullptr);
    EXPECT_NE(KQTreeFindChildByText(tree, tables, S("kqmw_dest")), nullptr);
    EXPECT_EQ(tree->GetItemName(tree->GetSelectedItem()), S("kqmw_dest"));
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(pane), panes[pane]) << "pane " << pane;
    kqtest::SaveScreenshot(frame.get(), S("migratedTree"));
}

// "Table Data only" into a table the wizard made a moment before: the Target list offers it at
// once and the rows go in. Into a typed name the target has no table of: the reason stands in
// the row's Result, under the list and in the report.
TEST_P(MigrationWizardRoad, DataOnlyIntoAMadeTableOrNoTable)
{
    QAction* command = Ready(KQ_CMD_MIGRATION_WIZARD);
    ASSERT_NE(command, nullptr);
    const QString report = dir.filePath(S("kqmw_refused.html"));
    const QString reason = KQMigrationNoTargetTableText(S("kqmw_nosuch"));
    QStringList results;
    QString under;
    bool offered = false;
    kqtest::WhenShown<CMigrationDirectionDlg>([&](CMigrationDirectionDlg* d) {
        QTest::mouseClick(d->ToRight(), Qt::LeftButton);
        kqtest::WhenShown<CMigrationWizardDlg>([&](CMigrationWizardDlg* w) {
            WizardCloser closer{w};
            CRecordListCtrl* list = w->List();
            const int src = RowOf(list, S("kqmw_src"));
            const int more = RowOf(list, S("kqmw_more"));
            ASSERT_GE(src, 0);
            ASSERT_GE(more, 0);
            for (int row = 0; row < list->GetRowCount(); ++row)
                list->SetCheck(row, false);
            auto* start = static_cast<QPushButton*>(w->Control(1166));
            // Types a target name into the row's Target cell and picks its operation.
            const auto choose = [&](int row, const QString& name, int kind) {
                ClickCell(list, row, 2);
                CGridCellCombo* chooser = OpenChooser(list);
                ASSERT_NE(chooser, nullptr);
                QTest::keyClicks(chooser->view(), name);
                QTest::keyClick(chooser, Qt::Key_Return);
                ClickCell(list, row, 3);
                chooser = OpenChooser(list);
                ASSERT_NE(chooser, nullptr);
                Pick(chooser, KQMigrationOperationText(kind));
                ClickCell(list, row, 0);
            };

            // The structure of kqmw_more as kqmw_made.
            choose(more, S("kqmw_made"), KQ_AUTOCOPY_MIGRATE_STRUCTURE);
            QTest::mouseClick(start, Qt::LeftButton);
            results << list->GetItemText(more, 4);

            // Its rows into kqmw_made, picked from the Target list.
            ClickCell(list, more, 2);
            CGridCellCombo* chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr);
            offered = chooser->findText(S("kqmw_made")) != -1;
            if (offered)
                Pick(chooser, S("kqmw_made"));
            else
                QTest::keyClick(chooser, Qt::Key_Escape);
            ClickCell(list, more, 3);
            chooser = OpenChooser(list);
            ASSERT_NE(chooser, nullptr);
            Pick(chooser, KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA));
            ClickCell(list, more, 0);
            QTest::mouseClick(start, Qt::LeftButton);
            results << list->GetItemText(more, 4);

            // The rows of kqmw_src into a name the target has no table of, with a report.
            auto* enable = static_cast<QCheckBox*>(w->Control(1169));
            if (!enable->isChecked())
                QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier,
                                  QPoint(8, enable->height() / 2));
            auto* file = static_cast<QLineEdit*>(w->Control(1170));
            file->selectAll();
            QTest::keyClicks(file, report);
            choose(src, S("kqmw_nosuch"), KQ_AUTOCOPY_MIGRATE_DATA);
            QTest::mouseClick(start, Qt::LeftButton);
            results << list->GetItemText(src, 4);
            auto* label = w->findChild<QLabel*>(S("outcome"));
            ASSERT_NE(label, nullptr);
            under = label->text();
            // The layout gives the longer text its lines once the window's events are handled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() > label->fontMetrics().height(); }));
            kqtest::SaveScreenshot(w, S("noTargetTable"));
        });
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    command->trigger();
    EXPECT_TRUE(offered) << "the made table is not in the Target list";
    EXPECT_EQ(results, (QStringList{S("Successful"), S("Successful"), S("Error: ") + reason}))
        << boxes.Texts().join(S(" / ")).toStdString();
    EXPECT_EQ(under, S("Error: ") + reason);
    QString error;
    EXPECT_EQ(Rows(target, S("SELECT id, v FROM kqmw_made ORDER BY id"), &error),
              (QStringList{S("1|a"), S("2|b")}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << report.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains(S("kqmw_nosuch&nbsp;</TD><TD>&nbsp;Error"))) << html.toStdString();
    EXPECT_TRUE(html.contains(KQEscapeHtml(reason))) << html.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MigrationWizardRoad,
    // The SQLite source's INTEGER PRIMARY KEY numbers its rows: the target's key does too.
    testing::Values(
        RoadCase{"PostgreSQL",
                 {"column id bigint GENERATED BY DEFAULT AS IDENTITY not null default[]",
                  "column name character varying(30) default[]",
                  "column amount numeric(8,2) default[]", "primary key id",
                  "index (key) unique id"},
                 "SELECT id::text, name, amount::text FROM kqmw_new ORDER BY id"},
        RoadCase{"MariaDB",
                 {"column id bigint(20) not null default[] auto_increment",
                  "column name varchar(30) default[]",
                  "column amount decimal(8,2) default[]", "primary key id",
                  "index (key) unique id"},
                 "SELECT CAST(id AS CHAR), name, CAST(amount AS CHAR) FROM kqmw_new ORDER BY id"}),
    [](const testing::TestParamInfo<RoadCase>& i) { return std::string(i.param.target); });

} // namespace
