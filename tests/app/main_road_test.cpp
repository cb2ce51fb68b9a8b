// The main road of the program on the demo workspace, as a user takes it: the demo databases
// made by scripts/make-demo, the main window started on the demo workspace, both data sources
// connected by a double-click, the table whose rows differ selected on both sides, Compare >
// Table/View > Data, the twin lists checked, one difference copied to the right, and the right
// table read again through a connection of its own. Then the variations of a first day: copies
// either way (an update, an insert, a delete), the same tables compared again at once and after
// connecting anew, and the road between a PostgreSQL and a MariaDB table of the test servers.
//
// The demo roads use SQLite only; every road takes the drivers' odbcinst.ini of the test
// servers' folder, which its private ODBC files copy.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/data/startup.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/reports/htmlreport.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/sendmaildlg.h"
#include "controls/colorstatusbar.h"
#include "controls/recordlistctrl.h"
#include "platform/registry.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/singldiffdlg.h"
#include "sync/longoperation.h"
#include "sync/ui/autocopydlg.h"
#include "controls/toolbarex.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"

#include "../compare/dialogdriver.h"
#include "support/privateodbc.h"
#include "smtp/mailtext.h"
#include "support/localsmtpserver.h"
#include "support/menubaraction.h"
#include "support/whenshown.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "../compare/xmlreportdump.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QCheckBox>
#include <QLineEdit>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Private user and system ODBC files before any ODBC call: make-demo registers its data
// sources in them.
const kqtest::PrivateOdbcFiles g_odbc(true);

const QString kLeftSource = QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1");
const QString kRightSource = QStringLiteral("VYM_Tidewell_DemoDB_SQLite_2");
const QString kTable = QStringLiteral("products");

// What the demo scripts put into products: ids 2 and 4 changed, 5 on the left only, 7 on the
// right only; 1, 3 and 6 alike.
const QStringList kChanged = {QStringLiteral("2"), QStringLiteral("4")};
const QString kLeftOnly = QStringLiteral("5");
const QString kRightOnly = QStringLiteral("7");

constexpr int kIdentical = 0;
constexpr int kDifferent = 111000;
constexpr int kThisSideOnly = 222000;
constexpr int kPlaceholder = 333000;

// Every row of the table by id, each row its cells joined by "|" (NULL as "<NULL>"), read
// through a connection of its own.
std::map<QString, QString> ReadTable(const QString& dataSource, QString* error,
                                     const QString& table = kTable)
{
    std::map<QString, QString> rows;
    KQConnection connection;
    if (connection.Open(dataSource) != 1) {
        *error = QStringLiteral("cannot open ") + dataSource;
        return rows;
    }
    try {
        KQRecordset set(&connection);
        set.Open(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"));
        for (; !set.IsEOF(); set.MoveNext()) {
            QStringList cells;
            for (int c = 0; c < set.GetODBCFieldCount(); ++c) {
                std::string text;
                const KQCellKind kind = set.AppendValueText(c, text);
                cells << (kind == KQCellKind::Null ? QStringLiteral("<NULL>")
                                                   : QString::fromStdString(text));
            }
            rows[cells.value(0)] = cells.join(QLatin1Char('|'));
        }
        set.Close();
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
    connection.Close();
    return rows;
}

// The column of a twin list with that title; -1 when none.
int Column(const CRecordListCtrl* list, const QString& title)
{
    for (int c = 0; c < list->GetColumnCount(); ++c)
        if (list->GetColumnName(c).compare(title, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// The cells of a list row from the id column on, joined as ReadTable joins them.
QString ListRow(const CRecordListCtrl* list, int row)
{
    QStringList cells;
    for (int c = Column(list, QStringLiteral("id")); c >= 0 && c < list->GetColumnCount(); ++c)
        cells << list->GetItemText(row, c);
    return cells.join(QLatin1Char('|'));
}

// The navigator tree of a side.
CTreeCtrlEx* Tree(CMainFrame& frame, int side)
{
    CNavigatorTreeDlg* navigator = frame.GetForm(side)->GetNavigatorTree();
    return navigator ? navigator->GetTreeCtrl() : nullptr;
}

// The data source item of a side's tree (by the name it is listed with).
KQTreeItem* DataSourceItem(CTreeCtrlEx* tree, const QString& name)
{
    KQTreeModel* model = tree->GetTreeModel();
    KQTreeItem* folder = model->GetChildItem(model->GetRootItem());
    return KQTreeFindChildByText(model, folder, name);
}

// Double-clicks the item as the user does.
void DoubleClick(CTreeCtrlEx* tree, KQTreeItem* item)
{
    const QModelIndex index = tree->GetTreeModel()->IndexFromItem(item);
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void Click(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

// Whether a window of the class is shown (the progress dialog's header cannot be included
// beside the form's).
bool WindowShown(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), className) == 0)
            return true;
    return false;
}

// 1. The demo databases, their data sources and the demo workspace; the workspace's path.
void MakeDemo(QString* workspace)
{
    ASSERT_TRUE(QFileInfo(QString::fromStdString(g_odbc.systemFolder + "/odbcinst.ini")).isFile())
        << "step 1: no drivers' odbcinst.ini from the test servers' folder";
    QFile::remove(KQGetAppIdbPath());
    QProcess makeDemo;
    makeDemo.start(QStringLiteral("bash"),
                   {QStringLiteral(KQ_SOURCE_DIR "/scripts/make-demo"), QStringLiteral("--reset")});
    ASSERT_TRUE(makeDemo.waitForFinished(60000)) << "step 1: make-demo did not end";
    ASSERT_EQ(makeDemo.exitCode(), 0)
        << "step 1: make-demo failed: " << makeDemo.readAllStandardError().toStdString();
    const QString demoFolder = QString::fromLocal8Bit(makeDemo.readAllStandardOutput()).trimmed();
    *workspace = demoFolder + QStringLiteral("/VYM_Demo.vym");
    ASSERT_TRUE(QFileInfo(*workspace).isFile())
        << "step 1: no demo workspace in " << demoFolder.toStdString();
    ASSERT_TRUE(demoFolder.startsWith(kqtest::ProcessTempDir()))
        << "step 1: the demo went outside the test's folder: " << demoFolder.toStdString();
}

// 2. The options of the main window on the workspace named on the command line.
CMainFrame::Options RoadOptions(const QString& workspace)
{
    CMainFrame::Options options;
    options.splashDelayMs = 10;
    options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
    options.pendingWorkspace =
        KQPendingWorkspaceFromArguments({QStringLiteral("zendrel"), workspace});
    return options;
}

void ShowFrame(CMainFrame& frame, const std::function<std::string()>& boxTexts)
{
    frame.resize(1280, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame.m_pWorkspace && frame.GetForm(0)->m_bWorkMode &&
                   frame.GetForm(1)->m_bWorkMode;
        },
        30000))
        << "step 2: the demo workspace was not opened; boxes: " << boxTexts();
}

// 3. The data source of a side connected by a double-click; its item.
void ConnectSide(CMainFrame& frame, int side, const QString& name, KQTreeItem** source,
                 const std::function<std::string()>& boxTexts)
{
    CTreeCtrlEx* tree = Tree(frame, side);
    ASSERT_NE(tree, nullptr) << "step 3: no navigator on side " << side;
    *source = DataSourceItem(tree, name);
    ASSERT_NE(*source, nullptr) << "step 3: data source not listed on side " << side;
    DoubleClick(tree, *source);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !frame.GetForm(side)->GetNavigatorTree()->Connections().empty(); }, 30000))
        << "step 3: side " << side << " did not connect; boxes: " << boxTexts();
}

// 4. The demo table (or another object of a group) selected in the tree of a side.
void SelectTable(CMainFrame& frame, int side, KQTreeItem* source, const QString& name,
                 const QString& group = QStringLiteral("Tables"), int kind = KQ_OBJ_TABLE)
{
    CTreeCtrlEx* tree = Tree(frame, side);
    KQTreeModel* model = tree->GetTreeModel();
    // The groups are under the data source, or under each of its schema items; other tests on
    // the same server may have left schemas of their own, so every schema's group is looked in.
    KQTreeItem* tables = nullptr;
    KQTreeItem* table = nullptr;
    const auto lookIn = [&](KQTreeItem* parent) {
        KQTreeItem* found = KQTreeFindChildByText(model, parent, group);
        if (!found)
            return;
        tables = found;
        tree->Expand(found, kq::TVE_EXPAND);
        QApplication::processEvents();
        table = KQTreeFindChildByText(model, found, name);
    };
    const auto lookEverywhere = [&] {
        lookIn(source);
        for (KQTreeItem* schema = model->GetChildItem(source); !table && schema;
             schema = model->GetNextSiblingItem(schema)) {
            if (schema == tables)
                continue;
            tree->Expand(schema, kq::TVE_EXPAND);
            lookIn(schema);
        }
        return table != nullptr;
    };
    // What the tree shows under the data source, two levels deep, for a failure's message.
    const auto shown = [&] {
        std::string text;
        for (KQTreeItem* a = model->GetChildItem(source); a; a = model->GetNextSiblingItem(a)) {
            text += "[" + model->GetItemText(a).toStdString() + ":";
            for (KQTreeItem* b = model->GetChildItem(a); b; b = model->GetNextSiblingItem(b))
                text += " " + model->GetItemText(b).toStdString();
            text += "]";
        }
        return text;
    };
    (void)QTest::qWaitFor(lookEverywhere, 10000);
    ASSERT_NE(tables, nullptr) << "step 4: no " << group.toStdString() << " group on side "
                               << side << "; the tree shows " << shown();
    ASSERT_NE(table, nullptr) << "step 4: no table " << name.toStdString() << " on side " << side
                              << "; the tree shows " << shown();
    Click(tree, model->IndexFromItem(table));
    const KQTableInfo& selection = frame.GetForm(side)->m_Selection;
    ASSERT_EQ(selection.GetKind(), kind) << "step 4: side " << side;
    ASSERT_EQ(selection.m_name, name) << "step 4: side " << side;
    ASSERT_NE(selection.m_connection, nullptr) << "step 4: side " << side;
}

} // namespace

// Steps 1 to 4, the same for every road: the demo made, the main window on its workspace, both
// data sources connected and the demo table selected on both sides.
class MainRoad : public testing::Test
{
protected:
    void SetUp() override
    {
        KQInstallCompareDialogs();
        QString workspace;
        ASSERT_NO_FATAL_FAILURE(PrepareWorkspace(&workspace));
        m_frame = MakeFrame(RoadOptions(workspace));
        ASSERT_NO_FATAL_FAILURE(ShowFrame(*m_frame, boxTexts));
        ASSERT_NO_FATAL_FAILURE(ConnectAndSelect());
    }
    void ConnectAndSelect()
    {
        for (int side = 0; side < 2; ++side)
            ASSERT_NO_FATAL_FAILURE(
                ConnectSide(*m_frame, side, m_sourceNames[side], &m_sources[side], boxTexts));
        for (int side = 0; side < 2; ++side)
            ASSERT_NO_FATAL_FAILURE(
                SelectTable(*m_frame, side, m_sources[side], m_table, m_group, m_objectKind));
    }
    // The workspace the main window opens, with the data sources and the table of the road.
    virtual void PrepareWorkspace(QString* workspace) { MakeDemo(workspace); }
    virtual std::unique_ptr<CMainFrame> MakeFrame(const CMainFrame::Options& options)
    {
        return std::make_unique<CMainFrame>(options);
    }
    void TearDown() override
    {
        if (m_frame)
            m_frame->close();
        m_frame.reset();
    }

    kqtest::ScriptedBoxes boxes;
    kqtest::RecordingDesktop desktop;
    // The program's own pictures of the comparison dialogs, as it installs them at start.
    kqtest::ScopedTestPictures pictures;
    const std::function<std::string()> boxTexts = [this] {
        return boxes.Texts().join(QStringLiteral(" / ")).toStdString();
    };
    std::unique_ptr<CMainFrame> m_frame;
    KQTreeItem* m_sources[2] = {nullptr, nullptr};
    QString m_sourceNames[2] = {kLeftSource, kRightSource};
    QString m_table = kTable;
    QString m_group = QStringLiteral("Tables");
    int m_objectKind = KQ_OBJ_TABLE;
};

TEST_F(MainRoad, CompareTheDemoTablesAndCopyADifferenceToTheRight)
{
    CMainFrame& frame = *m_frame;
    frame.UpdateCommandStates();

    // 5. The right table as it is before the comparison.
    QString error;
    const std::map<QString, QString> leftRows = ReadTable(kLeftSource, &error);
    ASSERT_TRUE(error.isEmpty()) << "step 5: " << error.toStdString();
    const std::map<QString, QString> snapshot = ReadTable(kRightSource, &error);
    ASSERT_TRUE(error.isEmpty()) << "step 5: " << error.toStdString();
    ASSERT_EQ(snapshot.size(), 6u) << "step 5: the right demo table changed";

    // 6. to 9.: Compare > Table/View > Data, run in its own modal loop, driven from outside.
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr) << "step 6: no Compare > Table/View > Data";
    ASSERT_TRUE(compareData->isEnabled()) << "step 6: Compare > Table/View > Data is disabled";

    CDiffDlg* dialog = nullptr;
    int copiedRow = -1;
    QString copiedId;
    bool abandoned = false;
    kqtest::Driver driver;
    driver
        .Then(
            QStringLiteral("step 7: the twin lists filled"),
            [&] {
                dialog = kqtest::VisibleDialog<CDiffDlg>();
                return dialog && !dialog->IsRunInProgress() &&
                       !WindowShown("CCompareProgressDlg") &&
                       dialog->GetLeftDiffList()->GetRowCount() > 0;
            },
            [&] {
                CDiffListCtrl* lists[2] = {dialog->GetLeftDiffList(), dialog->GetRightDiffList()};
                ASSERT_EQ(lists[0]->GetRowCount(), lists[1]->GetRowCount()) << "step 7";
                const int idColumn[2] = {Column(lists[0], QStringLiteral("id")),
                                         Column(lists[1], QStringLiteral("id"))};
                ASSERT_GE(idColumn[0], 0) << "step 7: no id column";
                ASSERT_GE(idColumn[1], 0) << "step 7: no id column";
                QStringList seen;
                for (int row = 0; row < lists[0]->GetRowCount(); ++row) {
                    const int left = static_cast<int>(lists[0]->GetItemData(row));
                    const int right = static_cast<int>(lists[1]->GetItemData(row));
                    const QString leftId = lists[0]->GetItemText(row, idColumn[0]);
                    const QString rightId = lists[1]->GetItemText(row, idColumn[1]);
                    const QString id = leftId.isEmpty() ? rightId : leftId;
                    seen << id;
                    SCOPED_TRACE("step 7: the row of id " + id.toStdString());
                    if (kChanged.contains(id)) {
                        EXPECT_EQ(left, kDifferent);
                        EXPECT_EQ(right, kDifferent);
                        if (copiedRow < 0) {
                            copiedRow = row;
                            copiedId = id;
                        }
                    } else if (id == kLeftOnly) {
                        EXPECT_EQ(left, kThisSideOnly);
                        EXPECT_EQ(right, kPlaceholder);
                    } else if (id == kRightOnly) {
                        EXPECT_EQ(left, kPlaceholder);
                        EXPECT_EQ(right, kThisSideOnly);
                    } else {
                        EXPECT_EQ(left, kIdentical);
                        EXPECT_EQ(right, kIdentical);
                    }
                }
                EXPECT_EQ(seen.join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5,6,7")) << "step 7";
                kqtest::SaveScreenshot(dialog, QStringLiteral("mainRoad"));
                // 8. The first different row selected, then "Copy to Right".
                QAction* copy = dialog->GetAction(32816);
                if (copiedRow >= 0)
                    Click(lists[0], lists[0]->model()->index(copiedRow, idColumn[0]));
                EXPECT_GE(copiedRow, 0) << "step 8: no different row";
                EXPECT_NE(copy, nullptr) << "step 8: no Copy to Right";
                EXPECT_TRUE(copy && copy->isEnabled()) << "step 8: Copy to Right is disabled";
                if (copiedRow < 0 || !copy || !copy->isEnabled()) {
                    abandoned = true;
                    dialog->reject();
                    return;
                }
                QTimer::singleShot(0, copy, &QAction::trigger);
            })
        .Then(
            QStringLiteral("step 8: the copied row marked identical on both sides"),
            [&] {
                if (abandoned)
                    return true;
                return QApplication::activeModalWidget() == dialog && copiedRow >= 0 &&
                       dialog->GetLeftDiffList()->GetItemData(copiedRow) == kIdentical &&
                       dialog->GetRightDiffList()->GetItemData(copiedRow) == kIdentical;
            },
            [&] {
                if (abandoned)
                    return;
                EXPECT_EQ(ListRow(dialog->GetRightDiffList(), copiedRow),
                          ListRow(dialog->GetLeftDiffList(), copiedRow))
                    << "step 8: the right row's cells";
                kqtest::SaveScreenshot(dialog, QStringLiteral("mainRoadCopied"));
                // 9. Esc closes the dialog.
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::keyClick(dialog->GetLeftDiffList(), Qt::Key_Escape);
                });
            });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << "steps 7 to 9; boxes: " << boxTexts();
    EXPECT_EQ(kqtest::VisibleDialog<CDiffDlg>(), nullptr) << "step 9: the dialog is still open";
    ASSERT_FALSE(abandoned) << "step 8: nothing was copied";

    // 10. The right table through a fresh connection: the copied row as the left one, the rest
    // as before.
    const std::map<QString, QString> after = ReadTable(kRightSource, &error);
    ASSERT_TRUE(error.isEmpty()) << "step 10: " << error.toStdString();
    ASSERT_EQ(after.size(), snapshot.size()) << "step 10: the row count changed";
    for (const auto& [id, row] : snapshot) {
        SCOPED_TRACE("step 10: the row of id " + id.toStdString());
        ASSERT_EQ(after.count(id), 1u);
        if (id == copiedId)
            EXPECT_EQ(after.at(id), leftRows.at(id));
        else
            EXPECT_EQ(after.at(id), row);
    }
}

// "Save report to XML" on: the Compare commands write reports instead of showing the
// differences dialog; the report holds what the dialog shows.
TEST_F(MainRoad, SaveReportToXmlWritesTheComparisons)
{
    CMainFrame& frame = *m_frame;
    frame.UpdateCommandStates();
    QAction* button = frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(KQ_CMD_SAVE_REPORT_XML);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << "the report writer is not there";
    button->trigger();
    ASSERT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, 1);
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ComparProperties"),
                              QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), -1, 0),
              1);
    EXPECT_EQ(button->icon().cacheKey(),
              frame.GetToolBarImages(KQ_TOOLBAR_COMPARISON).Icon(9).cacheKey());
    kqtest::SaveScreenshot(&frame, QStringLiteral("xmlReportOn"));

    // Progress dialogs shown while the commands run.
    int progressShown = 0;
    class ShowCounter : public QObject
    {
    public:
        explicit ShowCounter(int& count) : m_count(count) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show &&
                qstrcmp(o->metaObject()->className(), "CCompareProgressDlg") == 0)
                ++m_count;
            return false;
        }

    private:
        int& m_count;
    } counter(progressShown);
    qApp->installEventFilter(&counter);

    QTemporaryDir dir;
    const QString folder = KQGetWorkspaceDirectory(KQCurrentWorkspace());
    // Compare > Table/View > Data: the save picker proposes the workspace folder's report.
    desktop.saveFileAnswer = dir.filePath(QStringLiteral("data"));
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);
    compareData->trigger();
    QApplication::processEvents();
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    EXPECT_EQ(desktop.saveFileAsked[0],
              QStringLiteral("Save As|%1/ComparisonReport.xml|XML Files (*.xml);;All Files (*)")
                  .arg(folder));
    EXPECT_EQ(progressShown, 1);
    EXPECT_EQ(kqtest::VisibleDialog<CDiffDlg>(), nullptr);
    // No window opens: the status bar says where the report went.
    EXPECT_EQ(frame.GetStatusBar()->GetMessage(),
              QStringLiteral("Comparison report saved: ") + dir.filePath(QStringLiteral("data.xml")));
    kqtest::SaveScreenshot(&frame, QStringLiteral("xmlReportSaved"));
    const kqtest::XmlReportDump data =
        kqtest::DumpXmlReportFile(dir.filePath(QStringLiteral("data.xml")));
    ASSERT_TRUE(data.error.isEmpty()) << data.error.toStdString() << "; " << boxTexts();
    EXPECT_TRUE(data.Has("report/dbPair/dsn@pos=left"));
    EXPECT_TRUE(data.Has("report/dbPair/dsn=" + kLeftSource));
    EXPECT_TRUE(data.Has("report/dbPair/dsn=" + kRightSource));
    EXPECT_EQ(data.Count("report/dbobjectPair/dbobject=" + kTable), 2);
    EXPECT_TRUE(data.Has("report/dbobjectPair/objectPairs/type=data"));
    // The diagnoses by id, as the differences dialog marks the same rows.
    // Each pair by its row's id (the first value of the side that has the row).
    QStringList diagnoses;
    QString diagnosis, id;
    auto flush = [&] {
        if (!diagnosis.isEmpty())
            diagnoses << id + QLatin1Char(':') + diagnosis;
    };
    for (const QString& line : data.lines) {
        if (line.startsWith(QLatin1String("report/dbobjectPair/objectPairs/recPair@diagnosis="))) {
            flush();
            diagnosis = line.section(QLatin1Char('='), 1);
            id.clear();
        } else if (id.isEmpty() &&
                   line.startsWith(QLatin1String("report/dbobjectPair/objectPairs/recPair/record/value="))) {
            id = line.section(QLatin1Char('='), 1);
        }
    }
    flush();
    EXPECT_EQ(diagnoses.join(QLatin1Char(',')),
              QStringLiteral("1:equal,2:different,3:equal,4:different,5:missing,6:equal,7:missing"));

    // Compare Structures: a field block the same way.
    desktop.saveFileAnswer = dir.filePath(QStringLiteral("fields.XML"));
    frame.UpdateCommandStates();
    frame.ExecuteCommand(KQ_CMD_COMPARE_STRUCTURE);
    QApplication::processEvents();
    EXPECT_EQ(progressShown, 2);
    const kqtest::XmlReportDump fields =
        kqtest::DumpXmlReportFile(dir.filePath(QStringLiteral("fields.XML")));
    ASSERT_TRUE(fields.error.isEmpty()) << fields.error.toStdString() << "; " << boxTexts();
    EXPECT_TRUE(fields.Has("report/dbobjectPair/objectPairs/type=field"));
    EXPECT_FALSE(fields.With("report/dbobjectPair/objectPairs/objectPair@diagnosis=").isEmpty());

    // A Cancel in the picker: nothing written, no progress dialog.
    desktop.saveFileAnswer.clear();
    const int before = static_cast<int>(QDir(dir.path()).entryList(QDir::Files).size());
    compareData->trigger();
    QApplication::processEvents();
    EXPECT_EQ(progressShown, 2);
    EXPECT_EQ(static_cast<int>(QDir(dir.path()).entryList(QDir::Files).size()), before);
    qApp->removeEventFilter(&counter);

    // The button again: the commands compare on screen.
    button->trigger();
    EXPECT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, 0);
    EXPECT_EQ(button->icon().cacheKey(),
              frame.GetToolBarImages(KQ_TOOLBAR_COMPARISON).Icon(10).cacheKey());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxTexts();
}

namespace {

// The row of the twin lists whose id is that; -1 when none.
int RowOfId(CDiffDlg* dialog, const QString& id)
{
    CDiffListCtrl* lists[2] = {dialog->GetLeftDiffList(), dialog->GetRightDiffList()};
    for (int row = 0; row < lists[0]->GetRowCount(); ++row)
        for (CDiffListCtrl* list : lists)
            if (list->GetItemText(row, Column(list, QStringLiteral("id"))) == id)
                return row;
    return -1;
}

// The marks of the twin lists by id, "id:left/right" joined by ",".
QString MarksById(CDiffDlg* dialog)
{
    CDiffListCtrl* lists[2] = {dialog->GetLeftDiffList(), dialog->GetRightDiffList()};
    QStringList out;
    for (int row = 0; row < lists[0]->GetRowCount(); ++row) {
        QString id = lists[0]->GetItemText(row, Column(lists[0], QStringLiteral("id")));
        if (id.isEmpty())
            id = lists[1]->GetItemText(row, Column(lists[1], QStringLiteral("id")));
        out << QStringLiteral("%1:%2/%3")
                   .arg(id)
                   .arg(lists[0]->GetItemData(row))
                   .arg(lists[1]->GetItemData(row));
    }
    return out.join(QLatin1Char(','));
}

// One copy in the differences dialog: the row of the id selected in the source's list and the
// copy command run.
struct Copy
{
    QString id;
    int command;
};

// Runs Compare > Table/View > Data, checks the marks the lists show first, makes the copies in
// order (each waited for until both rows are 0) and closes the dialog with Esc.
void CompareAndCopy(CMainFrame& frame, const QString& step, const QString& marks,
                    const std::vector<Copy>& copies, const std::function<std::string()>& boxTexts)
{
    frame.UpdateCommandStates();
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);
    ASSERT_TRUE(compareData->isEnabled()) << step.toStdString() << ": Compare Data disabled";
    CDiffDlg* dialog = nullptr;
    std::size_t next = 0;
    int row = -1;
    kqtest::Driver driver;
    const auto copyNext = [&] {
        if (next >= copies.size()) {
            QTimer::singleShot(0, dialog, [dialog] {
                QTest::keyClick(dialog->GetLeftDiffList(), Qt::Key_Escape);
            });
            return;
        }
        const Copy& c = copies[next];
        row = RowOfId(dialog, c.id);
        CDiffListCtrl* source = c.command == KQ_ID_COPY_TO_LEFT ? dialog->GetRightDiffList()
                                                                : dialog->GetLeftDiffList();
        QAction* copy = dialog->GetAction(c.command);
        EXPECT_GE(row, 0) << step.toStdString() << ": no row of id " << c.id.toStdString();
        if (row < 0 || !copy) {
            dialog->reject();
            return;
        }
        Click(source, source->model()->index(row, Column(source, QStringLiteral("id"))));
        EXPECT_TRUE(copy->isEnabled()) << step.toStdString() << ": copy " << c.command << " of id "
                                       << c.id.toStdString() << " disabled";
        QTimer::singleShot(0, copy, &QAction::trigger);
    };
    driver.Then(
        step + QStringLiteral(": the twin lists filled"),
        [&] {
            dialog = kqtest::VisibleDialog<CDiffDlg>();
            return dialog && !dialog->IsRunInProgress() && !WindowShown("CCompareProgressDlg") &&
                   dialog->GetLeftDiffList()->GetRowCount() > 0;
        },
        [&] {
            EXPECT_EQ(MarksById(dialog), marks) << step.toStdString();
            copyNext();
        });
    for (std::size_t i = 0; i < copies.size(); ++i)
        driver.Then(
            step + QStringLiteral(": copied id ") + copies[i].id,
            [&] {
                return QApplication::activeModalWidget() == dialog && row >= 0 &&
                       dialog->GetLeftDiffList()->GetItemData(row) == kIdentical &&
                       dialog->GetRightDiffList()->GetItemData(row) == kIdentical;
            },
            [&] {
                EXPECT_EQ(ListRow(dialog->GetRightDiffList(), row),
                          ListRow(dialog->GetLeftDiffList(), row))
                    << step.toStdString() << ": the copied row's cells";
                ++next;
                copyNext();
            });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << step.toStdString() << "; boxes: " << boxTexts();
    EXPECT_EQ(kqtest::VisibleDialog<CDiffDlg>(), nullptr) << step.toStdString();
}

} // namespace

// The copies a user makes on the first day: to the left as well as to the right, a missing row
// inserted, an extra row deleted, a value copied over a NULL; then the same tables compared
// again at once, and again after both data sources were disconnected and connected anew.
TEST_F(MainRoad, CopyEitherWayAndCompareAgain)
{
    // Tables found alike are shown when the user asks for it.
    const QString alikeQuestion =
        QStringLiteral("The data of the selected tables is identical.\nDo you want to display "
                       "the results of the comparison on the screen?");
    boxes.answer = [&](const kqtest::ScriptedBoxes::Box& box) {
        return box.text == alikeQuestion ? kq::IDYES : KQMessageBoxDefaultButton(box.style);
    };
    CMainFrame& frame = *m_frame;
    KQTreeItem** sources = m_sources;

    // To the left: the extra row 7 inserted, row 5 deleted, row 4's NULL weight copied; to the
    // right: row 2's price.
    ASSERT_NO_FATAL_FAILURE(CompareAndCopy(
        frame, QStringLiteral("first comparison"),
        QStringLiteral("1:0/0,2:111000/111000,3:0/0,4:111000/111000,5:222000/333000,6:0/0,"
                       "7:333000/222000"),
        {{QStringLiteral("7"), KQ_ID_COPY_TO_LEFT},
         {QStringLiteral("5"), KQ_ID_COPY_TO_LEFT},
         {QStringLiteral("4"), KQ_ID_COPY_TO_LEFT},
         {QStringLiteral("2"), KQ_ID_COPY_TO_RIGHT}},
        boxTexts));
    QString error;
    const std::map<QString, QString> left = ReadTable(kLeftSource, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::map<QString, QString> right = ReadTable(kRightSource, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(left, right) << "the tables after the copies";
    EXPECT_EQ(left.size(), 6u);

    const QString alike = QStringLiteral("1:0/0,2:0/0,3:0/0,4:0/0,6:0/0,7:0/0");
    ASSERT_NO_FATAL_FAILURE(
        CompareAndCopy(frame, QStringLiteral("second comparison"), alike, {}, boxTexts));

    // Both data sources disconnected and connected again.
    for (int side = 0; side < 2; ++side) {
        CTreeCtrlEx* tree = Tree(frame, side);
        Click(tree, tree->GetTreeModel()->IndexFromItem(sources[side]));
        EXPECT_TRUE(frame.GetForm(side)->ExecuteNavigatorCommand(KQ_NAV_DISCONNECT));
        ASSERT_TRUE(frame.GetForm(side)->GetNavigatorTree()->Connections().empty())
            << "side " << side << " still connected";
    }
    ASSERT_NO_FATAL_FAILURE(ConnectAndSelect());
    ASSERT_NO_FATAL_FAILURE(
        CompareAndCopy(frame, QStringLiteral("after connecting again"), alike, {}, boxTexts));
    EXPECT_EQ(boxes.Texts(), QStringList({alikeQuestion, alikeQuestion})) << boxTexts();
}

namespace {

// The road on the test servers: a PostgreSQL table on the left, a MariaDB table on the right,
// listed by a workspace of their own.
class ServerRoad : public MainRoad
{
protected:
    void PrepareWorkspace(QString* workspace) override
    {
        QFile::remove(KQGetAppIdbPath());
        m_sourceNames[0] = QStringLiteral("KQ_PostgreSQL_Left");
        m_sourceNames[1] = QStringLiteral("KQ_MariaDB_Right");
        m_table = QStringLiteral("kqx_road");
        // The test servers' data sources beside the private ones.
        QFile servers(kqtest::ServerDataSourcesFile());
        ASSERT_TRUE(servers.open(QIODevice::ReadOnly)) << "no data sources of the test servers";
        QFile user(QString::fromStdString(g_odbc.userIni));
        ASSERT_TRUE(user.open(QIODevice::Append));
        user.write("\n" + servers.readAll());
        user.close();

        *workspace = kqtest::ProcessTempDir() + QStringLiteral("/servers.vym");
        QFile file(*workspace);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString text = QStringLiteral("<workspace>\n<name>servers</name>\n<connections>\n");
        for (const QString& name : m_sourceNames)
            text += QStringLiteral("<connection DSN=\"%1\" loadconditions=\"false\">"
                                   "<conditions></conditions></connection>\n")
                        .arg(name);
        file.write((text + QStringLiteral("</connections>\n</workspace>\n")).toUtf8());
        file.close();
        MakeObjects();
    }

    // The objects the test compares, on the servers' shared databases: each fixture makes only
    // its own, since the other processes of this program run beside it.
    virtual void MakeObjects()
    {
        // id 1 alike; 2 differs in a non-ASCII text; 3 the left only; 4 the right only; 5 a NULL
        // against an empty text; 6 a decimal and a date.
        const char* ddl[2] = {"CREATE TABLE kqx_road (id INTEGER NOT NULL PRIMARY KEY, tx "
                              "VARCHAR(100), d NUMERIC(10,2), dt DATE)",
                              "CREATE TABLE kqx_road (id INTEGER NOT NULL PRIMARY KEY, tx "
                              "VARCHAR(100), d DECIMAL(10,2), dt DATE) CHARACTER SET utf8mb4"};
        const QStringList rows[2] = {
            {"1, 'same', 1.50, '2024-01-01'",
             QString::fromUtf8("2, 'Zo\xC3\xAB \xF0\x9F\x98\x80', 2.00, NULL"),
             "3, 'left only', 3.00, '2024-03-03'", "5, NULL, 5.00, '2024-05-05'",
             "6, 'six', 6.25, '2024-02-29'"},
            {"1, 'same', 1.50, '2024-01-01'", "2, 'Zoe', 2.00, NULL",
             "4, 'right only', 4.00, '2024-04-04'", "5, '', 5.00, '2024-05-05'",
             "6, 'six', 6.20, '2024-02-28'"}};
        for (int side = 0; side < 2; ++side) {
            KQConnection c;
            ASSERT_EQ(c.Open(m_sourceNames[side]), 1) << m_sourceNames[side].toStdString();
            QString error;
            c.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS kqx_road"));
            ASSERT_EQ(c.ExecDirect(QString::fromUtf8(ddl[side]), &error), 1) << error.toStdString();
            for (const QString& row : rows[side])
                ASSERT_EQ(c.ExecDirect(QStringLiteral("INSERT INTO kqx_road VALUES (%1)").arg(row),
                                       &error),
                          1)
                    << error.toStdString();
            c.Close();
        }
    }
};

} // namespace

TEST_F(ServerRoad, PostgreSqlAgainstMariaDbCopiedToTheRight)
{
    ASSERT_NO_FATAL_FAILURE(CompareAndCopy(
        *m_frame, QStringLiteral("comparison"),
        QStringLiteral("1:0/0,2:111000/111000,3:222000/333000,4:333000/222000,5:111000/111000,"
                       "6:111000/111000"),
        {{QStringLiteral("2"), KQ_ID_COPY_TO_RIGHT},
         {QStringLiteral("3"), KQ_ID_COPY_TO_RIGHT},
         {QStringLiteral("4"), KQ_ID_COPY_TO_RIGHT},
         {QStringLiteral("5"), KQ_ID_COPY_TO_RIGHT},
         {QStringLiteral("6"), KQ_ID_COPY_TO_RIGHT}},
        boxTexts));
    QString error;
    const std::map<QString, QString> left = ReadTable(m_sourceNames[0], &error, m_table);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::map<QString, QString> right = ReadTable(m_sourceNames[1], &error, m_table);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // PostgreSQL's numeric is read with its scale (2.00), MariaDB's DECIMAL(10,2) with a zero
    // fraction cut (2; its column gives the scale back): the same numbers.
    std::map<QString, QString> leftAsRead = left;
    for (auto& [id, row] : leftAsRead)
        row.replace(QRegularExpression(QStringLiteral("\\|(-?\\d+)\\.0+\\|")),
                    QStringLiteral("|\\1|"));
    EXPECT_EQ(leftAsRead, right) << "the tables after the copies";
    EXPECT_EQ(left.size(), 5u);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxTexts();
}

// Save to File on the demo: the data report of products under the long-operation dialog, the
// record details of a differing pair saved as text, and the structure report.
TEST_F(MainRoad, SaveToFileWritesTheReports)
{
    const QString alikeQuestion =
        QStringLiteral("The structure of the selected tables is identical.\nDo you want to "
                       "display the results of the comparison on the screen?");
    boxes.answer = [&](const kqtest::ScriptedBoxes::Box& box) {
        return box.text == alikeQuestion ? kq::IDYES : KQMessageBoxDefaultButton(box.style);
    };
    CMainFrame& frame = *m_frame;
    frame.UpdateCommandStates();
    QTemporaryDir dir;
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);
    int longOperations = 0;
    int recordDialogs = 0;
    CDiffDlg* dialog = nullptr;
    kqtest::Driver driver;
    driver.Then(
        QStringLiteral("the twin lists filled"),
        [&] {
            dialog = kqtest::VisibleDialog<CDiffDlg>();
            return dialog && !dialog->IsRunInProgress() && !WindowShown("CCompareProgressDlg") &&
                   dialog->GetLeftDiffList()->GetRowCount() > 0;
        },
        [&] {
            dialog->SetCopyDialogHook([&](QDialog* d) {
                ++longOperations;
                EXPECT_EQ(qobject_cast<CAutoCopyDlg*>(d)->m_kind, KQ_AUTOCOPY_DIFF_TO_FILE);
            });
            desktop.saveFileAsked.clear();
            desktop.saveFileAnswer = dir.filePath(QStringLiteral("products"));
            desktop.saveFilterAnswer = QStringLiteral("HTML Files (*.htm)");
            QAction* save = dialog->GetAction(KQ_ID_SAVE_TO_FILE);
            ASSERT_TRUE(save && save->isEnabled());
            save->trigger();
            // The first report's picker starts in the workspace's folder, never in the
            // program's working folder.
            const QString folder = KQGetWorkspaceDirectory(KQCurrentWorkspace());
            EXPECT_EQ(desktop.saveFileAsked,
                      QStringList{QStringLiteral("|%1/|HTML Files (*.htm);;All Files (*)")
                                      .arg(QDir::cleanPath(folder))});
            // A double-click on a different row: the record details, saved as text; its
            // picker starts where the last report went.
            kqtest::DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                ++recordDialogs;
                desktop.saveFileAsked.clear();
                desktop.saveFileAnswer = dir.filePath(QStringLiteral("record"));
                desktop.saveFilterAnswer = QStringLiteral("Text Files (*.txt)");
                s.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE)->trigger();
                EXPECT_EQ(desktop.saveFileAsked.value(0).section(QLatin1Char('|'), 1, 1),
                          QDir::cleanPath(dir.path()) + QLatin1Char('/'));
                s.reject();
            });
            const int row = RowOfId(dialog, kChanged[0]);
            EXPECT_GE(row, 0);
            CDiffListCtrl* list = dialog->GetLeftDiffList();
            const QModelIndex index = list->model()->index(row, 1);
            list->scrollTo(index);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               list->visualRect(index).center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return recordDialogs > 0; }));
            watcher.Stop();
            QTimer::singleShot(0, dialog, [d = dialog] {
                QTest::keyClick(d->GetLeftDiffList(), Qt::Key_Escape);
            });
        });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << "boxes: " << boxTexts();
    EXPECT_EQ(longOperations, 1);
    EXPECT_EQ(recordDialogs, 1);

    QFile data(dir.filePath(QStringLiteral("products.htm")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly)) << boxTexts();
    const QByteArray html = data.readAll();
    EXPECT_TRUE(html.contains(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"));
    EXPECT_TRUE(html.contains("<H4>Differences of Tables Data</H4>"));
    EXPECT_TRUE(html.contains("Table - 'products'</TH>"));
    // Every row of both lists: 2 and 4 different, 5 and 7 on one side only.
    EXPECT_EQ(html.count("\r\n </TR> \r\n") - 1, 7);
    EXPECT_EQ(html.count("<TR class=different>"), 2);
    EXPECT_EQ(html.count("<TR class=missed>"), 2);
    EXPECT_TRUE(html.endsWith("</TABLE>\r\n</BODY> \r\n </HTML> \r\n"));

    QFile record(dir.filePath(QStringLiteral("record.txt")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray text = record.readAll();
    EXPECT_TRUE(text.startsWith("\t\tBrightwater\r\n\r\nSingle Record's Data Differences\r\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("\r\n  *  ")) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\nIn lines marked by a symbol '*' there are differences"));

    // Compare Structures and its report.
    int structures = 0;
    kqtest::Driver second;
    second.Then(
        QStringLiteral("the structures shown"),
        [&] {
            dialog = kqtest::VisibleDialog<CDiffDlg>();
            return dialog && !dialog->IsRunInProgress() && !WindowShown("CCompareProgressDlg");
        },
        [&] {
            ++structures;
            desktop.saveFileAnswer = dir.filePath(QStringLiteral("structure"));
            desktop.saveFilterAnswer = QStringLiteral("HTML Files (*.htm)");
            dialog->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
            dialog->reject();
        });
    second.Start();
    frame.UpdateCommandStates();
    frame.ExecuteCommand(KQ_CMD_COMPARE_STRUCTURE);
    EXPECT_EQ(structures, 1) << boxTexts();
    QFile structure(dir.filePath(QStringLiteral("structure.htm")));
    ASSERT_TRUE(structure.open(QIODevice::ReadOnly));
    const QByteArray s = structure.readAll();
    EXPECT_TRUE(s.contains("<H4>Differences of Tables Structures </H4>"));
    EXPECT_TRUE(s.endsWith("</TABLE>\r\n</BODY> \r\n </HTML> \r\n"));
}

namespace {

// The main window's tips as the road's user answers them: every tip asked is recorded (in the
// road, so that it outlives the window), tip 9 gets the road's answer, any other 1.
struct TipAnswers
{
    std::vector<int> asked;
    int answerTo9 = 1;
    int Count(int tip) const
    {
        return static_cast<int>(std::count(asked.begin(), asked.end(), tip));
    }
};

class TipFrame : public CMainFrame
{
public:
    TipFrame(const Options& options, TipAnswers* answers) : CMainFrame(options), m_answers(answers)
    {
    }
    int ShowTip(int tip, bool onlyIfEnabled) override
    {
        EXPECT_TRUE(onlyIfEnabled);
        m_answers->asked.push_back(tip);
        return tip == 9 ? m_answers->answerTo9 : 1;
    }

private:
    TipAnswers* m_answers;
};

class TipRoad : public MainRoad
{
protected:
    std::unique_ptr<CMainFrame> MakeFrame(const CMainFrame::Options& options) override
    {
        return std::make_unique<TipFrame>(options, &tips);
    }
    TipAnswers tips;
};

} // namespace

// The main window's tip 9 comes before a single row is copied in the differences dialog that
// Compare > Table/View > Data opens: an answer other than 1 copies nothing, 1 copies; a copy of
// marked rows asks nothing. Once the window is gone a differences dialog asks no tip and copies.
TEST_F(TipRoad, TheFramesTipComesBeforeASingleRowCopy)
{
    CMainFrame& frame = *m_frame;
    frame.UpdateCommandStates();
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);
    ASSERT_TRUE(compareData->isEnabled());
    // The descriptors of the road's tables, for the dialog opened after the window is gone.
    KQTableInfo selections[2] = {frame.GetForm(0)->m_Selection, frame.GetForm(1)->m_Selection};

    QString readError;
    const std::map<QString, QString> rightBefore = ReadTable(kRightSource, &readError);
    ASSERT_TRUE(readError.isEmpty()) << readError.toStdString();
    CDiffDlg* dialog = nullptr;
    int row = -1;
    QAction* copy = nullptr;
    const QString before = QStringLiteral(
        "1:0/0,2:111000/111000,3:0/0,4:111000/111000,5:222000/333000,6:0/0,7:333000/222000");
    kqtest::Driver driver;
    driver
        .Then(
            QStringLiteral("the twin lists filled"),
            [&] {
                dialog = kqtest::VisibleDialog<CDiffDlg>();
                return dialog && !dialog->IsRunInProgress() &&
                       !WindowShown("CCompareProgressDlg") &&
                       dialog->GetLeftDiffList()->GetRowCount() > 0;
            },
            [&] {
                ASSERT_EQ(MarksById(dialog), before);
                EXPECT_EQ(tips.Count(9), 0);
                row = RowOfId(dialog, QStringLiteral("2"));
                CDiffListCtrl* left = dialog->GetLeftDiffList();
                Click(left, left->model()->index(row, Column(left, QStringLiteral("id"))));
                copy = dialog->GetAction(KQ_ID_COPY_TO_RIGHT);
                ASSERT_TRUE(copy->isEnabled());
                // Answers whose low word is not 1: nothing copied.
                for (const int answer : {0, 2, 0x10000}) {
                    SCOPED_TRACE(answer);
                    const int asked = tips.Count(9);
                    tips.answerTo9 = answer;
                    copy->trigger();
                    EXPECT_EQ(tips.Count(9), asked + 1);
                    EXPECT_EQ(MarksById(dialog), before);
                }
                EXPECT_EQ(ReadTable(kRightSource, &readError), rightBefore);
                // 0x10001: its low word lets the copy go on.
                tips.answerTo9 = 0x10001;
                QTimer::singleShot(0, copy, &QAction::trigger);
            })
        .Then(
            QStringLiteral("the single row copied"),
            [&] {
                return QApplication::activeModalWidget() == dialog &&
                       dialog->GetLeftDiffList()->GetItemData(row) == kIdentical &&
                       dialog->GetRightDiffList()->GetItemData(row) == kIdentical;
            },
            [&] {
                EXPECT_EQ(tips.Count(9), 4);
                // Every left row with a difference marked: the copy of marked rows asks nothing.
                tips.answerTo9 = 0;
                dialog->MarkAllForCopy(2);
                QTimer::singleShot(0, copy, &QAction::trigger);
            })
        .Then(
            QStringLiteral("the marked rows copied"),
            [&] {
                return QApplication::activeModalWidget() == dialog &&
                       !MarksById(dialog).contains(QStringLiteral("111")) &&
                       !MarksById(dialog).contains(QStringLiteral("222"));
            },
            [&] {
                EXPECT_EQ(tips.Count(9), 4);
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::keyClick(dialog->GetLeftDiffList(), Qt::Key_Escape);
                });
            });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << "boxes: " << boxTexts();
    QString error;
    std::map<QString, QString> left = ReadTable(kLeftSource, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::map<QString, QString> right = ReadTable(kRightSource, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(left, right) << "the tables after the copies";

    // The window gone: its tip with it.
    m_frame->close();
    m_frame.reset();
    EXPECT_FALSE(KQHasCompareDialogTip());
    const int asked = static_cast<int>(tips.asked.size());
    KQConnection connections[2];
    const QString* names[2] = {&kLeftSource, &kRightSource};
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(connections[side].Open(*names[side]), 1);
        selections[side].m_connection = &connections[side];
    }
    // A row changed on the right, copied back from the left without a tip.
    QString changeError;
    ASSERT_EQ(
        connections[1].ExecDirect(
            QStringLiteral("UPDATE products SET title = 'changed' WHERE id = 3"), &changeError),
        1)
        << changeError.toStdString();
    dialog = nullptr;
    kqtest::Driver after;
    after
        .Then(
            QStringLiteral("the dialog without a window"),
            [&] {
                dialog = kqtest::VisibleDialog<CDiffDlg>();
                return dialog && !dialog->IsRunInProgress() &&
                       dialog->GetLeftDiffList()->GetRowCount() > 0;
            },
            [&] {
                row = RowOfId(dialog, QStringLiteral("3"));
                ASSERT_GE(row, 0);
                ASSERT_EQ(dialog->GetLeftDiffList()->GetItemData(row), kDifferent);
                CDiffListCtrl* list = dialog->GetLeftDiffList();
                Click(list, list->model()->index(row, Column(list, QStringLiteral("id"))));
                QTimer::singleShot(0, dialog->GetAction(KQ_ID_COPY_TO_RIGHT), &QAction::trigger);
            })
        .Then(
            QStringLiteral("copied without a tip"),
            [&] {
                return QApplication::activeModalWidget() == dialog &&
                       dialog->GetRightDiffList()->GetItemData(row) == kIdentical;
            },
            [&] {
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::keyClick(dialog->GetLeftDiffList(), Qt::Key_Escape);
                });
            });
    after.Start();
    KQCompareData(&selections[0], &selections[1], 1, nullptr, nullptr);
    EXPECT_TRUE(after.Done()) << "boxes: " << boxTexts();
    EXPECT_EQ(static_cast<int>(tips.asked.size()), asked);
    right = ReadTable(kRightSource, &error);
    EXPECT_EQ(left, right) << "the tables after the copy without a window";
    for (KQConnection& c : connections)
        c.Close();
}

// Send Email through the main window: a local mail server, the mail settings in the registry
// before the main window starts, the data comparison of the demo table mailed from the
// differences dialog, and one record pair mailed from its record details dialog.
class MailRoad : public MainRoad
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<kqtest::LocalSmtpServer>(m_folder.path());
        ASSERT_TRUE(m_server->Error().isEmpty()) << m_server->Error().toStdString();
        KQSetRegString(kMailSection, QStringLiteral("SMTPServerName"), QStringLiteral("127.0.0.1"));
        KQSetRegDword(kMailSection, QStringLiteral("SMTPPort"), m_server->Port());
        KQSetRegString(kMailSection, QStringLiteral("LocalEmailAddress"),
                       QStringLiteral("road@example.test"));
        MainRoad::SetUp();
    }
    void TearDown() override
    {
        MainRoad::TearDown();
        for (const char* value : {"SMTPServerName", "LocalEmailAddress"})
            KQSetRegString(kMailSection, QLatin1String(value), QString());
        KQSetMailConfigured(false);
    }

    // Sends from the mail dialog once it shows.
    static void SendWhenShown()
    {
        kqtest::WhenShown<CSendMailDlg>([](CSendMailDlg* d) {
            d->GetRecipientBox()->setEditText(QStringLiteral("reader@example.test"));
            QTest::mouseClick(d->GetSendButton(), Qt::LeftButton);
        });
    }
    QByteArray Body(int message) const
    {
        const QList<QByteArray> messages = m_server->Messages();
        if (message >= messages.size())
            return {};
        return kqtest::DecodeQuotedPrintable(kqtest::SplitMail(messages.at(message)).body);
    }

    const QString kMailSection = QStringLiteral("EMail");
    QTemporaryDir m_folder{kqtest::ProcessTempDir() + QStringLiteral("/mailroad-XXXXXX")};
    std::unique_ptr<kqtest::LocalSmtpServer> m_server;
};

TEST_F(MailRoad, SendEmailFromTheDifferencesAndRecordDetailsDialogs)
{
    CMainFrame& frame = *m_frame;
    frame.UpdateCommandStates();
    ASSERT_TRUE(KQMailConfigured()) << "the main window read the mail settings";
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);

    CDiffDlg* dialog = nullptr;
    CSinglDiffDlg* details = nullptr;
    QString listReport;
    int detailsRow = -1;
    kqtest::Driver driver;
    driver
        .Then(
            QStringLiteral("the twin lists filled"),
            [&] {
                dialog = kqtest::VisibleDialog<CDiffDlg>();
                return dialog && !dialog->IsRunInProgress() &&
                       !WindowShown("CCompareProgressDlg") &&
                       dialog->GetLeftDiffList()->GetRowCount() > 0;
            },
            [&] {
                QAction* send = dialog->GetAction(KQ_ID_SEND_EMAIL);
                ASSERT_TRUE(send && send->isEnabled());
                KQDiffReportNames names =
                    KQMakeDiffReportNames(dialog->GetLeftTable(), dialog->GetRightTable());
                listReport = KQBuildHtmlListReport(
                    &dialog->GetLeftDiffList()->GetGridModel()->Data(),
                    &dialog->GetRightDiffList()->GetGridModel()->Data(), &names, 10);
                SendWhenShown();
                QTimer::singleShot(0, send, &QAction::trigger);
            })
        .Then(
            QStringLiteral("the list report mailed"),
            [&] {
                return QApplication::activeModalWidget() == dialog &&
                       m_server->Messages().size() == 1;
            },
            [&] {
                // A different row's record details.
                CDiffListCtrl* list = dialog->GetLeftDiffList();
                const int idColumn = Column(list, QStringLiteral("id"));
                for (int row = 0; row < list->GetRowCount() && detailsRow < 0; ++row)
                    if (list->GetItemText(row, idColumn) == QStringLiteral("4"))
                        detailsRow = row;
                ASSERT_GE(detailsRow, 0);
                QTimer::singleShot(0, dialog, [dialog, detailsRow] { dialog->ShowDetails(detailsRow); });
            })
        .Then(
            QStringLiteral("the record details shown"),
            [&] {
                details = kqtest::VisibleDialog<CSinglDiffDlg>();
                return details != nullptr;
            },
            [&] {
                QAction* send = details->GetAction(KQ_ID_SINGLE_SEND_EMAIL);
                ASSERT_TRUE(send && send->isEnabled());
                SendWhenShown();
                QTimer::singleShot(0, send, &QAction::trigger);
            })
        .Then(
            QStringLiteral("the record report mailed"),
            [&] {
                return QApplication::activeModalWidget() == details &&
                       m_server->Messages().size() == 2;
            },
            [&] {
                KQDiffReportNames names =
                    KQMakeDiffReportNames(dialog->GetLeftTable(), dialog->GetRightTable());
                const QString recordReport =
                    KQBuildHtmlRecordReport(details->GetList()->GetListModel(), &names);
                EXPECT_FALSE(recordReport.isEmpty());
                EXPECT_EQ(Body(1), recordReport.toUtf8());
                details->reject();
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << "boxes: " << boxTexts();
    ASSERT_FALSE(listReport.isEmpty());
    EXPECT_EQ(Body(0), listReport.toUtf8());
    EXPECT_TRUE(m_server->Messages().value(0).contains("To: <reader@example.test>"));
}

TEST_F(MainRoad, WithoutMailSettingsSendEmailIsDisabled)
{
    CMainFrame& frame = *m_frame;
    ASSERT_FALSE(KQMailConfigured());
    QAction* compareData = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_COMPARE_DATA);
    ASSERT_NE(compareData, nullptr);
    CDiffDlg* dialog = nullptr;
    kqtest::Driver driver;
    driver
        .Then(
            QStringLiteral("the twin lists filled"),
            [&] {
                dialog = kqtest::VisibleDialog<CDiffDlg>();
                return dialog && !dialog->IsRunInProgress() &&
                       !WindowShown("CCompareProgressDlg") &&
                       dialog->GetLeftDiffList()->GetRowCount() > 0;
            },
            [&] {
                EXPECT_FALSE(dialog->GetAction(KQ_ID_SEND_EMAIL)->isEnabled());
                QTimer::singleShot(0, dialog, [dialog] { dialog->ShowDetails(0); });
            })
        .Then(
            QStringLiteral("the record details shown"),
            [&] { return kqtest::VisibleDialog<CSinglDiffDlg>() != nullptr; },
            [&] {
                CSinglDiffDlg* details = kqtest::VisibleDialog<CSinglDiffDlg>();
                EXPECT_FALSE(details->GetAction(KQ_ID_SINGLE_SEND_EMAIL)->isEnabled());
                details->reject();
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            });
    driver.Start();
    compareData->trigger();
    EXPECT_TRUE(driver.Done()) << "boxes: " << boxTexts();
}

// The batch comparison wizard through the main window: both Tables groups selected, the
// package commands on, the wizard over the main window with the demo tables paired by name; an
// XML report of the checked pairs, and the report mode and an aspect changed in the wizard
// followed by the main window when it returns.
TEST_F(MainRoad, PackageWizardWritesAReportAndTheFrameFollows)
{
    CMainFrame& frame = *m_frame;
    for (int side = 0; side < 2; ++side) {
        CTreeCtrlEx* tree = Tree(frame, side);
        KQTreeModel* model = tree->GetTreeModel();
        KQTreeItem* table = model->GetSelectedItem();
        ASSERT_NE(table, nullptr);
        Click(tree, model->IndexFromItem(model->GetParentItem(table)));
    }
    frame.UpdateCommandStates();
    QAction* wizardCommand = kqtest::MenuBarAction(frame.menuBar(), KQ_CMD_PACKAGE_WIZARD);
    ASSERT_NE(wizardCommand, nullptr);
    ASSERT_TRUE(wizardCommand->isEnabled());
    QAction* wizardButton = frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(
        KQ_CMD_BUTTON_PACKAGE_WIZARD);
    ASSERT_TRUE(wizardButton && wizardButton->isEnabled());

    QTemporaryDir dir;
    int checked = 0;
    bool shown = false;
    kqtest::WhenShown<CComparisonWizardDlg>([&](CComparisonWizardDlg* w) {
        shown = true;
        EXPECT_EQ(w->parentWidget(), &frame);
        CRecordListCtrl* list = w->GetPairList();
        bool products = false;
        for (int r = 0; r < list->GetRowCount(); ++r) {
            EXPECT_EQ(list->GetItemText(r, 1), list->GetItemText(r, 2)) << r;
            products = products || list->GetItemText(r, 1) == kTable;
        }
        EXPECT_TRUE(products);
        qobject_cast<QCheckBox*>(w->GetControl(1193))->click();
        checked = static_cast<int>(w->CheckedPairs().size());
        qobject_cast<QCheckBox*>(w->GetControl(1187))->click();
        qobject_cast<QLineEdit*>(w->GetControl(1190))->setText(dir.filePath("package"));
        w->OnStart();
        w->done(0);
    });
    wizardCommand->trigger();
    ASSERT_TRUE(shown);
    ASSERT_GT(checked, 0);
    const kqtest::XmlReportDump report =
        kqtest::DumpXmlReportFile(dir.filePath(QStringLiteral("package.xml")));
    ASSERT_TRUE(report.error.isEmpty()) << report.error.toStdString() << "; " << boxTexts();
    // One pair per checked row, each naming its two tables.
    int objects = 0;
    for (const QString& line : report.lines)
        objects += line.startsWith(QLatin1String("report/dbobjectPair/dbobject="));
    EXPECT_EQ(objects, 2 * checked);
    EXPECT_EQ(report.Count("report/dbobjectPair/dbobject=" + kTable), 2);
    // The frame follows the wizard's report mode without storing it again.
    EXPECT_TRUE(frame.Commands().IsChecked(KQ_CMD_SAVE_REPORT_XML));
    EXPECT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, 1);
    QAction* xml = frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(KQ_CMD_SAVE_REPORT_XML);
    EXPECT_EQ(xml->icon().cacheKey(),
              frame.GetToolBarImages(KQ_TOOLBAR_COMPARISON).Icon(9).cacheKey());
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ComparProperties"),
                              QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), -1, 0),
              1);

    // A second run: the screen mode and the data aspect off.
    frame.m_ComparisonOptions.nPkgData = 1;
    kqtest::WhenShown<CComparisonWizardDlg>([&](CComparisonWizardDlg* w) {
        qobject_cast<QCheckBox*>(w->GetControl(1189))->click();
        auto* data = qobject_cast<QCheckBox*>(w->GetControl(1186));
        if (!data->isChecked())
            data->click();
        data->click();
        w->done(0);
    });
    wizardCommand->trigger();
    EXPECT_FALSE(frame.Commands().IsChecked(KQ_CMD_SAVE_REPORT_XML));
    EXPECT_EQ(xml->icon().cacheKey(),
              frame.GetToolBarImages(KQ_TOOLBAR_COMPARISON).Icon(10).cacheKey());
    EXPECT_EQ(frame.m_ComparisonOptions.nPkgData, 0);
}

namespace {

// Opens the differences dialog with the command from the main window's menu on a fresh start
// (no placement kept), waits for its results and checks that every column of both lists and of
// the record-details strip is at least as wide as its header text; saves the picture.
void CheckAspectColumns(CMainFrame& frame, int command, const QString& picture,
                        kqtest::ScriptedBoxes& boxes, const std::function<std::string()>& boxTexts)
{
    // Tables found alike are shown all the same.
    boxes.answer = [](const kqtest::ScriptedBoxes::Box& box) {
        return box.text.contains(QStringLiteral("Do you want to display the results"))
                   ? kq::IDYES
                   : KQMessageBoxDefaultButton(box.style);
    };
    KQDeleteRegValue(QStringLiteral("Application"), QStringLiteral("WPM"));
    frame.UpdateCommandStates();
    QAction* action = kqtest::MenuBarAction(frame.menuBar(), command);
    ASSERT_NE(action, nullptr) << picture.toStdString() << ": no menu command " << command;
    ASSERT_TRUE(action->isEnabled()) << picture.toStdString() << ": the command is disabled";
    CDiffDlg* dialog = nullptr;
    kqtest::Driver driver;
    driver.Then(
        picture + QStringLiteral(": the lists filled"),
        [&] {
            dialog = kqtest::VisibleDialog<CDiffDlg>();
            return dialog && !dialog->IsRunInProgress() && !WindowShown("CCompareProgressDlg") &&
                   dialog->GetLeftList()->model()->rowCount() > 0;
        },
        [&] {
            std::vector<QTableView*> lists = {dialog->GetLeftDiffList(),
                                              dialog->GetRightDiffList()};
            if (dialog->GetRecordDetails()->isVisible())
                lists.push_back(dialog->GetRecordDetails());
            for (QTableView* list : lists) {
                QHeaderView* header = list->horizontalHeader();
                EXPECT_GT(header->count(), 0) << list->objectName().toStdString();
                for (int c = 0; c < header->count(); ++c) {
                    if (header->isSectionHidden(c))
                        continue;
                    const QString text =
                        list->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                    EXPECT_GE(header->sectionSize(c),
                              header->fontMetrics().horizontalAdvance(text))
                        << picture.toStdString() << ": " << list->objectName().toStdString()
                        << " column " << c << " \"" << text.toStdString() << "\"";
                }
            }
            kqtest::SaveScreenshot(dialog, picture);
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        });
    driver.Start();
    action->trigger();
    EXPECT_TRUE(driver.Done()) << picture.toStdString() << "; boxes: " << boxTexts();
    EXPECT_EQ(kqtest::VisibleDialog<CDiffDlg>(), nullptr) << picture.toStdString();
}

// The demo's orders table: a key, an index and a foreign key on both sides.
class AspectRoad : public MainRoad, public testing::WithParamInterface<std::pair<const char*, int>>
{
protected:
    void PrepareWorkspace(QString* workspace) override
    {
        MakeDemo(workspace);
        m_table = QStringLiteral("orders");
    }
};

// A stored procedure of the same name on the test servers, a PostgreSQL one on the left and a
// MariaDB one on the right.
class ProcedureRoad : public ServerRoad
{
protected:
    void MakeObjects() override
    {
        m_table = QStringLiteral("kqx_road_p");
        m_group = QStringLiteral("Stored Procedures");
        m_objectKind = KQ_OBJ_PROCEDURE;
        const char* ddl[2] = {
            "CREATE PROCEDURE kqx_road_p() LANGUAGE SQL AS $$ SELECT 'left', 1 $$",
            "CREATE PROCEDURE kqx_road_p() BEGIN SELECT 'right', 2; END"};
        for (int side = 0; side < 2; ++side) {
            KQConnection c;
            ASSERT_EQ(c.Open(m_sourceNames[side]), 1) << m_sourceNames[side].toStdString();
            QString error;
            c.ExecDirect(QStringLiteral("DROP PROCEDURE IF EXISTS kqx_road_p"));
            ASSERT_EQ(c.ExecDirect(QString::fromUtf8(ddl[side]), &error), 1) << error.toStdString();
            c.Close();
        }
    }
};

} // namespace

TEST_P(AspectRoad, EveryColumnOfTheFirstAspectIsReadable)
{
    ASSERT_NO_FATAL_FAILURE(CheckAspectColumns(
        *m_frame, GetParam().second,
        QStringLiteral("fromMainWindow-") + QString::fromLatin1(GetParam().first), boxes,
        boxTexts));
}

INSTANTIATE_TEST_SUITE_P(
    Aspects, AspectRoad,
    testing::Values(std::make_pair("structure", KQ_CMD_COMPARE_STRUCTURE),
                    std::make_pair("primarykeys", KQ_CMD_COMPARE_PRIMARY_KEYS),
                    std::make_pair("indexes", KQ_CMD_COMPARE_INDEXES),
                    std::make_pair("foreignkeys", KQ_CMD_COMPARE_FOREIGN_KEYS),
                    std::make_pair("data", KQ_CMD_COMPARE_DATA)),
    [](const testing::TestParamInfo<std::pair<const char*, int>>& info) {
        return std::string(info.param.first);
    });

TEST_F(ProcedureRoad, TheProcedureBodyColumnIsReadable)
{
    ASSERT_NO_FATAL_FAILURE(CheckAspectColumns(*m_frame, KQ_CMD_COMPARE_PROCEDURES,
                                               QStringLiteral("fromMainWindow-procedures"), boxes,
                                               boxTexts));
}
