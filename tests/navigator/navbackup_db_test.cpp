// Data Backup and Data Restore of a navigator pane while no workspace is open: the backup
// proposes the bare file name (the table's name made safe for a file name), which lies in the
// user's documents folder (else the home folder), never in the folder the program was started
// from; the restore's file dialog starts there; both then work on the test server's SQLite table.

#include "navpane.h"

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"
#include "tools/ui/backupdlg.h"

#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <optional>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

const kqtest::TestDbms& SQLite()
{
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == "SQLite")
            return d;
    return kqtest::TestDatabases().front();
}

// The table's name holds characters a file name cannot.
const char* const kTable = "Ord/ers:48";

class BackupWithoutWorkspace : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(own.Open(dsn), 1);
        own.ExecDirect(S("DROP TABLE \"%1\"").arg(S(kTable)));
        ASSERT_EQ(own.ExecDirect(S("CREATE TABLE \"%1\" (id INTEGER NOT NULL PRIMARY KEY, "
                                   "name VARCHAR(20), pic BLOB)")
                                     .arg(S(kTable))),
                  1);
        for (int i = 1; i <= 2; ++i)
            ASSERT_EQ(own.ExecDirect(S("INSERT INTO \"%1\" VALUES (%2, 'n%2', X'0%2FF')")
                                         .arg(S(kTable))
                                         .arg(i)),
                      1);
        // The folder the program runs in, where no file may land, and a home of the test's own
        // (without a documents folder).
        savedFolder = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(dir.path() + S("/run")));
        ASSERT_TRUE(QDir::setCurrent(dir.path() + S("/run")));
        savedHome = qgetenv("HOME");
        ASSERT_TRUE(QDir().mkpath(Home()));
        qputenv("HOME", Home().toLocal8Bit());
    }
    QString Home() const { return dir.path() + S("/home"); }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        QDir::setCurrent(savedFolder);
        own.ExecDirect(S("DROP TABLE \"%1\"").arg(S(kTable)));
        own.Close();
    }
    std::int64_t Rows(const QString& where = S("1 = 1"))
    {
        std::optional<std::int64_t> n;
        std::int64_t count = 0;
        QString error;
        own.ExecBound(S("SELECT COUNT(*) FROM \"%1\" WHERE ").arg(S(kTable)) + where, {}, &count,
                      &error, &n);
        return n ? *n : -1;
    }

    const QString dsn = QString::fromStdString(SQLite().leftDsn);
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/navbackup-XXXXXX")};
    QString savedFolder;
    QByteArray savedHome;
    KQConnection own;
};

TEST_F(BackupWithoutWorkspace, ProposesTheBareNameAndRestoresFromIt)
{
    ASSERT_EQ(KQCurrentWorkspace(), nullptr);
    navpane::Place place({dsn});
    navpane::Host host;
    host.workspace = place.workspace.get();
    CNavigatorTreeDlg pane(&host, 0);
    pane.resize(420, 500);
    pane.show();
    pane.FillWorkspaceTree(place.workspace.get());
    CTreeCtrlEx* tree = pane.GetTreeCtrl();
    KQTreeModel* model = tree->GetTreeModel();
    tree->SelectItem(KQTreeFindChildByText(model, tree->GetChildItem(tree->GetRootItem()), dsn));
    pane.OnDblClk();
    ASSERT_EQ(pane.Connections().size(), 1u);
    KQConnection* c = pane.Connections().begin()->second.get();
    KQTreeItem* table = KQTreeFindChildByText(
        model,
        KQTreeFindChildByText(model, static_cast<KQTreeItem*>(c->m_navigatorItem), S("Tables")),
        S(kTable));
    ASSERT_NE(table, nullptr);
    tree->SelectItem(table);
    QApplication::processEvents();

    kqtest::ScriptedBoxes boxes;
    kqtest::RecordingDesktop desktop;
    QString proposed;
    int shown = 0;
    kqtest::WhenShown<CBackupDlg>([&](CBackupDlg* d) {
        ++shown;
        proposed = d->FileEdit()->text();
        d->OkButton()->click();
    });
    EXPECT_EQ(pane.ExecuteCommand(KQ_NAV_DATA_BACKUP), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(proposed, S("Ord_ers_48_Data.bsq"));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    {
        EXPECT_TRUE(QDir(dir.path() + S("/run")).isEmpty());
        QFile f(QDir(Home()).filePath(proposed));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        KQCommandFileReader reader(&f);
        KQSqlCommandInfo command;
        int records = 0;
        while (reader.ReadNext(command) == KQCommandFileReader::Result::Record)
            ++records;
        EXPECT_EQ(records, 2);
    }

    // The restore's file dialog starts there; cancelled, nothing happens (the command still
    // ran: the pane answers 1 for every command it has a handler for).
    desktop.openFileAnswer.clear();
    EXPECT_EQ(pane.ExecuteCommand(KQ_NAV_DATA_RESTORE), 1);
    EXPECT_EQ(desktop.openFileAsked,
              QStringList{S("|%1/*.bsq|Backup Data Files (*.bsq)").arg(Home())});
    EXPECT_TRUE(boxes.boxes.empty());

    // Chosen there, after the question, the rows come back.
    ASSERT_EQ(own.ExecDirect(S("DELETE FROM \"%1\"").arg(S(kTable))), 1);
    desktop.openFileAnswer = QDir(Home()).filePath(proposed);
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    EXPECT_EQ(pane.ExecuteCommand(KQ_NAV_DATA_RESTORE), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, S("VYM       Attention"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        S("'%1/Ord_ers_48_Data.bsq' holds 2 commands (2 INSERT").arg(Home())))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Rows(S("pic = X'02FF' AND name = 'n2'")), 1);
}

} // namespace
