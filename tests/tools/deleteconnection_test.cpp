// Delete Connection from Workspace over private user and system ODBC files (set while the
// process starts): the connection element of a real workspace file, the data source removed
// from the scope the driver manager would connect with, the name defined nowhere, No and
// Escape, and the export.

#include "core/documents/workspace.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"
#include "tools/ui/deleteconnectiondlg.h"

#include "support/privateodbc.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kqtest;

namespace {

// Deletes connections through simulated clicks and keys, then compares the workspace in memory,
// the names listed in each ODBC scope and the recorded message boxes. The fixture saves a
// workspace with three connections and loads it back; Write defines the data sources a case needs.
// Two tests drive the dialog directly, and the last goes through the export, where a timer acts on
// the dialog while the call waits for it. Boxes replaces the message box service throughout, so no
// box waits for a user.
const PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Records every box with its caption and answers OK.
class Boxes : public KQMessageBoxService
{
public:
    // Installed for as long as the object lives. The destructor puts back the service found here,
    // so nested recorders must be destroyed in the reverse order of their making.
    Boxes() { m_previous = KQSetMessageBoxService(this); }
    ~Boxes() override { KQSetMessageBoxService(m_previous); }
    int Show(QObject*, const QString& caption, const QString& text, unsigned, unsigned) override
    {
        shown << caption + S(": ") + text;
        return kq::IDOK;
    }
    QStringList shown;

private:
    KQMessageBoxService* m_previous = nullptr;
};

// A click on a check box's indicator (the box may be wider than its text).
void ClickBox(QCheckBox* box)
{
    // In a left-to-right layout x = 6 falls on the indicator; the default click position is the
    // centre, which may lie right of the text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QStringList Listed(KQDsnListing which)
{
    QStringList names;
    KQListDataSourceNames(&names, which);
    return names;
}

class DeleteConnection : public testing::Test
{
protected:
    // Runs before each test and again for each case of the Yes test, so it resets the ODBC files,
    // writes the workspace file anew and loads it over the changed workspace. The recorded boxes
    // are not cleared here.
    void SetUp() override
    {
        ASSERT_FALSE(g_files.folder.empty());
        g_files.Reset();
        ASSERT_TRUE(dir.isValid());
        // A workspace file listing three data sources, loaded like the main program loads it.
        path = dir.filePath(S("Sales.vym"));
        {
            KQWorkspace made(dir.path(), S("Sales"));
            for (const char* dsn : {"KQ_User", "KQ_System", "KQ_Both"})
                made.AddConnection(KQConnectionEntry(S(dsn), QString(), 0));
            ASSERT_EQ(made.Save(), 1);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Kept to show later that the dialog changes only the workspace in memory.
        fileBytes = f.readAll();
        ASSERT_EQ(workspace.Load(path), 1);
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. The database path
    // need not exist, as these tests only list and remove the name.
    static void Write(KQDsnScope scope, const QString& name)
    {
        QString error;
        ASSERT_TRUE(KQWriteDataSource(scope, name, S("SQLite3"),
                                      {{S("Database"), S("/nonexistent/kq29.db")}}, &error))
            << error.toStdString();
    }

    QStringList Connections() const
    {
        QStringList names;
        workspace.GetConnectionNames(&names);
        return names;
    }

    QByteArray FileBytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir{ProcessTempDir() + S("/ws-XXXXXX")};
    QString path;
    QByteArray fileBytes;
    KQWorkspace workspace{QString(), QString()};
    Boxes boxes;
};

// In each row user and system say where the name is defined beforehand, box whether the check box
// is ticked, and the After flags where the name must still be listed. With KQ_Both in both scopes
// and the box ticked, only the system definition stays. With it in neither, the connection still
// goes and the result is still 1, but one error is shown.
TEST_F(DeleteConnection, YesRemovesTheElementAndWithTheBoxTheDataSourceOfTheRightScope)
{
    struct Case
    {
        const char* label;
        const char* dsn;
        bool user;
        bool system;
        bool box;
        bool userAfter;
        bool systemAfter;
        QStringList shown;
    };
    const Case cases[] = {
        {"without the box the data source stays", "KQ_User", true, false, false, true, false, {}},
        {"a user data source", "KQ_User", true, false, true, false, false, {}},
        {"a system data source", "KQ_System", false, true, true, false, false, {}},
        // The driver manager connects with the user definition: that one goes.
        {"a data source of both scopes", "KQ_Both", true, true, true, false, true, {}},
        {"a name defined nowhere",
         "KQ_Both",
         false,
         false,
         true,
         false,
         false,
         {S("ODBC Installer Error: The data source KQ_Both is not defined on this computer.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        const QString dsn = S(c.dsn);
        if (c.user)
            Write(KQDsnScope::User, dsn);
        if (c.system)
            Write(KQDsnScope::System, dsn);
        // A data source the dialog is not asked about, which has to survive each case.
        Write(KQDsnScope::User, S("KQ_Other"));

        CDeleteConnectionDlg dialog(&workspace, dsn);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), S("Delete Connection from Workspace"));
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog.RemoveBox()->text(),
                  S("Remove the selected data source  from my system."));
        EXPECT_FALSE(dialog.RemoveBox()->isChecked());
        if (c.box)
            ClickBox(dialog.RemoveBox());
        if (c.box && c.user && c.system)
            SaveScreenshot(&dialog, S("checked"));
        QTest::mouseClick(dialog.YesButton(), Qt::LeftButton);

        EXPECT_EQ(dialog.result(), 1);
        EXPECT_FALSE(Connections().contains(dsn));
        EXPECT_EQ(Connections().size(), 2);
        EXPECT_EQ(workspace.IsModified(), 1);
        EXPECT_EQ(FileBytes(), fileBytes); // the file is the caller's to write
        EXPECT_EQ(Listed(KQDsnListing::User).contains(dsn), c.userAfter);
        EXPECT_EQ(Listed(KQDsnListing::System).contains(dsn), c.systemAfter);
        EXPECT_TRUE(Listed(KQDsnListing::User).contains(S("KQ_Other")));
        EXPECT_EQ(boxes.shown, c.shown);
        // The recorder outlives the case; without this the next comparison would see the old boxes
        // too.
        boxes.shown.clear();
    }
}

// The box is ticked before leaving, so a tick alone must remove nothing. The cases share one
// set-up: the second relies on the first having left the connections and the data source in place.
TEST_F(DeleteConnection, NoAndEscapeChangeNothing)
{
    Write(KQDsnScope::User, S("KQ_User"));
    struct Case
    {
        const char* label;
        std::function<void(CDeleteConnectionDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"No", [](CDeleteConnectionDlg& d) { QTest::mouseClick(d.NoButton(), Qt::LeftButton); }, 0},
        {"Escape", [](CDeleteConnectionDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CDeleteConnectionDlg dialog(&workspace, S("KQ_User"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ClickBox(dialog.RemoveBox());
        c.act(dialog);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(Connections().size(), 3);
        EXPECT_EQ(workspace.IsModified(), 0);
        EXPECT_TRUE(Listed(KQDsnListing::User).contains(S("KQ_User")));
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_F(DeleteConnection, ExportAnswersTheDialogsResult)
{
    Write(KQDsnScope::System, S("KQ_System"));
    struct Case
    {
        const char* label;
        std::function<void(CDeleteConnectionDlg*)> act;
        int result;
    };
    // Yes has to come last: it deletes KQ_System, which the other two cases must find and leave in
    // place.
    const Case cases[] = {
        {"Escape", [](CDeleteConnectionDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }, 2},
        {"No", [](CDeleteConnectionDlg* d) { QTest::mouseClick(d->NoButton(), Qt::LeftButton); },
         0},
        {"Yes with the box",
         [](CDeleteConnectionDlg* d) {
             ClickBox(d->RemoveBox());
             QTest::mouseClick(d->YesButton(), Qt::LeftButton);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The export returns only once its dialog is closed, so the action comes from a timer that
        // looks every 10 milliseconds for an active modal dialog of this type.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &c] {
            if (auto* d = qobject_cast<CDeleteConnectionDlg*>(QApplication::activeModalWidget())) {
                // Stopped before acting, so the action runs once even though it handles events
                // itself. Deletion is deferred because this is the timer's own handler.
                timer->stop();
                timer->deleteLater();
                c.act(d);
            }
        });
        timer->start();
        EXPECT_EQ(VYM_RemoveDSNFromWorkSpace(&workspace, "KQ_System"), c.result);
    }
    EXPECT_FALSE(Connections().contains(S("KQ_System")));
    EXPECT_FALSE(Listed(KQDsnListing::System).contains(S("KQ_System")));
    // A null workspace or name answers 0, the same value as No.
    EXPECT_EQ(VYM_RemoveDSNFromWorkSpace(nullptr, "KQ_User"), 0);
    EXPECT_EQ(VYM_RemoveDSNFromWorkSpace(&workspace, nullptr), 0);
}

} // namespace
