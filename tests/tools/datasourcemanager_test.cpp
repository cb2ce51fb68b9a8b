// The ODBC Data Source Administrator over private user and system ODBC files (set while the
// process starts; the test servers' odbcinst.ini names the drivers): a data source created
// through it is listed and connects, and Delete removes each checked row in its own scope.

#include "dbaccess/connection.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"
#include "tools/ui/datasourceeditdlg.h"
#include "tools/ui/datasourcelistwidget.h"
#include "tools/ui/datasourcemanagerdlg.h"

#include "support/privateodbc.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace kqtest;

namespace {

const PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class Boxes : public KQMessageBoxService
{
public:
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

QStringList Listed(KQDsnListing which)
{
    QStringList names;
    KQListDataSourceNames(&names, which);
    return names;
}

QTreeWidgetItem* Row(QTreeWidget* list, const QString& name, const QString& type)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name && list->topLevelItem(i)->text(1) == type)
            return list->topLevelItem(i);
    return nullptr;
}

class DataSourceManager : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_files.folder.empty());
        g_files.Reset();
        ASSERT_TRUE(dir.isValid());
    }
    bool Define(KQDsnScope scope, const QString& name)
    {
        return KQWriteDataSource(scope, name, S("SQLite3"),
                                 {{S("Database"), dir.filePath(name + S(".db"))}});
    }
    QTemporaryDir dir;
    Boxes boxes;
};

} // namespace

TEST_F(DataSourceManager, CreatesListsAndDeletesInEachScope)
{
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_User")));
    ASSERT_TRUE(Define(KQDsnScope::System, S("KQ_SystemOnly")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_Kept")));
    CDataSourceManagerDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), S("ODBC Data Source Administrator"));
    QTreeWidget* list = dialog.Sources()->List();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    // One button to leave: no OK or Cancel.
    EXPECT_EQ(dialog.findChild<QPushButton*>(S("ok")), nullptr);
    EXPECT_EQ(dialog.findChild<QPushButton*>(S("cancel")), nullptr);

    // Create New: the editor, then the new user data source is listed and connects.
    kqtest::WhenShown<CDataSourceEditDlg>([&](CDataSourceEditDlg* editor) {
        editor->NameEdit()->setText(S("KQ_Created"));
        editor->DriverBox()->setCurrentText(S("SQLite3"));
        ASSERT_NE(editor->KeyEdit(S("Database")), nullptr);
        editor->KeyEdit(S("Database"))->setText(dir.filePath(S("created.db")));
        editor->accept();
    });
    dialog.Sources()->CreateButton()->click();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(S("\n")).toStdString();
    ASSERT_NE(Row(list, S("KQ_Created"), S("User")), nullptr);
    EXPECT_TRUE(Listed(KQDsnListing::User).contains(S("KQ_Created")));
    {
        KQConnection c;
        EXPECT_EQ(c.Open(S("KQ_Created")), 1);
        c.Close();
    }
    dialog.resize(640, 360);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    kqtest::SaveScreenshot(&dialog, S("list"));

    // A checked user row and a checked system-only row: both gone, each from its own file.
    Row(list, S("KQ_User"), S("User"))->setCheckState(0, Qt::Checked);
    Row(list, S("KQ_SystemOnly"), S("System"))->setCheckState(0, Qt::Checked);
    dialog.Sources()->DeleteButton()->click();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(S("\n")).toStdString();
    EXPECT_FALSE(Listed(KQDsnListing::User).contains(S("KQ_User")));
    EXPECT_TRUE(Listed(KQDsnListing::User).contains(S("KQ_Kept")));
    EXPECT_TRUE(Listed(KQDsnListing::System).isEmpty());
    EXPECT_EQ(Row(list, S("KQ_User"), S("User")), nullptr);
    EXPECT_EQ(Row(list, S("KQ_SystemOnly"), S("System")), nullptr);
    EXPECT_NE(Row(list, S("KQ_Kept"), S("User")), nullptr);

    // Nothing checked: the message under the window's caption.
    dialog.Sources()->DeleteButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].startsWith(S("ODBC Data Source Administrator: No selection")));

    dialog.CloseButton()->click();
    EXPECT_FALSE(dialog.isVisible());
}

// A user file the administrator cannot write (a folder stands at its path): Create New shows the
// editor's refusal and keeps the editor open; nothing is listed or written anywhere.
TEST_F(DataSourceManager, UnwritableUserFileRefusesTheNewDataSource)
{
    const QString userIni = QString::fromStdString(g_files.userIni);
    ASSERT_TRUE(QFile::remove(userIni));
    ASSERT_TRUE(QDir().mkdir(userIni));
    struct Restore
    {
        QString path;
        ~Restore()
        {
            QDir(path).removeRecursively();
            g_files.Reset();
        }
    } restore{userIni};

    CDataSourceManagerDlg dialog;
    boxes.shown.clear();
    bool stayedOpen = false;
    kqtest::WhenShown<CDataSourceEditDlg>([&](CDataSourceEditDlg* editor) {
        editor->NameEdit()->setText(S("KQ_Refused"));
        editor->DriverBox()->setCurrentText(S("SQLite3"));
        ASSERT_NE(editor->KeyEdit(S("Database")), nullptr);
        editor->KeyEdit(S("Database"))->setText(dir.filePath(S("refused.db")));
        editor->accept();
        stayedOpen = editor->isVisible();
        editor->reject();
    });
    dialog.Sources()->CreateButton()->click();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.shown.size(), 1) << boxes.shown.join(S("\n")).toStdString();
    EXPECT_TRUE(boxes.shown[0].startsWith(S("ODBC Installer Error: ")))
        << boxes.shown[0].toStdString();
    EXPECT_EQ(Row(dialog.Sources()->List(), S("KQ_Refused"), S("User")), nullptr);
    EXPECT_TRUE(QFileInfo(userIni).isDir());
    EXPECT_TRUE(Listed(KQDsnListing::System).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(S("refused.db"))));
}
