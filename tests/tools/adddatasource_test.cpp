// Add Data Source and the data source editor over private user and system ODBC files (set
// while the process starts; the test servers' odbcinst.ini names the drivers): the listing by
// scope, sorting, Select All, deleting in each scope, OK into the workspace's own file and a
// failing save; creating SQLite and PostgreSQL data sources that connect, editing one value in
// its own scope, a stored password's file mode, and refused names.

#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/tracelog.h"
#include "dbaccess/connection.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"
#include "tools/ui/adddatasourcedlg.h"
#include "tools/ui/datasourceeditdlg.h"

#include "support/privateodbc.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <map>
#include <string>

using namespace kqtest;

namespace {

// A namespace-scope object, so its constructor runs before main() and the ODBC files are in place
// before any test reaches the driver manager. The tests take their paths from it: the user file,
// the system folder, and the folder for the databases they define.
const PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Records every box with its caption and answers OK (Yes to a question).
class Boxes : public KQMessageBoxService
{
public:
    // Installs itself and remembers the service it replaces; the destructor puts that one back.
    // Nested objects must therefore be destroyed in reverse order, as scopes do by themselves.
    Boxes() { m_previous = KQSetMessageBoxService(this); }
    ~Boxes() override { KQSetMessageBoxService(m_previous); }
    // Returns at once, so a dialog that reports something does not wait for a click. The mask
    // separates the button set from the other style bits, such as an icon, before the comparison
    // with MB_YESNO.
    int Show(QObject*, const QString& caption, const QString& text, unsigned,
             unsigned style) override
    {
        shown << caption + S(": ") + text;
        return (style & kq::MB_TYPEMASK) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
    }
    // Each entry reads "caption: text". The list grows for the whole test unless it is cleared, so
    // a size check counts every box shown up to that point.
    QStringList shown;

private:
    KQMessageBoxService* m_previous = nullptr;
};

// The test servers' values (the fixture's env file).
std::map<std::string, std::string> ServerValues()
{
    // Reads KEY=value lines. A missing file gives an empty map, which the caller notices through
    // the empty port; a key that occurs twice keeps its last value.
    std::map<std::string, std::string> values;
    std::ifstream in(g_files.stateFolder + "/env");
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign, so a value may contain more of them: A='b=c' gives the
        // key A and the value b=c.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // The size is tested first because front() and back() need a character, and because a lone
        // quote would otherwise count as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

// Asks the ODBC layer and not a dialog, so a test can tell what is stored from what is merely
// listed on screen.
QStringList Listed(KQDsnListing which)
{
    QStringList names;
    KQListDataSourceNames(&names, which);
    return names;
}

// Column 0 holds the data source's name with its check box, column 1 the scope and column 2 the
// driver.
QStringList Rows(QTreeWidget* list, int column = 0)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(column);
    return out;
}

// Needs the type as well as the name, because a user and a system data source may share a name.
// Gives null when no row matches both.
QTreeWidgetItem* Row(QTreeWidget* list, const QString& name, const QString& type)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name && list->topLevelItem(i)->text(1) == type)
            return list->topLevelItem(i);
    return nullptr;
}

// Writes the definition alone: the database path is derived from the name, so "alpha" points to
// alpha.db in the private folder, but no such file is made here.
bool Define(KQDsnScope scope, const QString& name, const QString& driver = S("SQLite3"))
{
    const QString db = QString::fromStdString(g_files.folder) + S("/") + name + S(".db");
    return KQWriteDataSource(scope, name, driver, {{S("Database"), db}});
}

// The message box service is a member, so it is in place before SetUp() and until the test ends; a
// dialog in any of these tests is answered without a user.
class DataSourceDialogs : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_files.folder.empty());
        // The tests compare complete listings and exact row counts, so definitions from an earlier
        // test must not remain.
        g_files.Reset();
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
    Boxes boxes;
};

// ------------------------------------------------------------------------ Add Data Source

TEST_F(DataSourceDialogs, ListsUserThenSystemRowsAndSorts)
{
    // Defined out of alphabetical order, with one name in both scopes and one capital letter, so
    // that listing order, duplicates and case-blind sorting can be told apart. The dialog is
    // created after them and finds them when it fills its list.
    ASSERT_TRUE(Define(KQDsnScope::User, S("gamma")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("alpha")));
    ASSERT_TRUE(Define(KQDsnScope::System, S("Beta")));
    ASSERT_TRUE(Define(KQDsnScope::System, S("alpha")));
    KQWorkspace workspace(dir.path(), S("W"));
    CAddDataSourceDlg dialog(&workspace);
    dialog.show();
    // The column widths and the mouse positions below depend on a layout that has been applied, so
    // the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.List();

    EXPECT_EQ(Rows(list, 1), (QStringList{S("User"), S("User"), S("System"), S("System")}));
    EXPECT_EQ(Rows(list).count(S("alpha")), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(2), S("SQLite3"));
    EXPECT_FALSE(dialog.PropertiesButton()->isEnabled());
    // The columns share the width as a third, a sixth and a half; the type column is as wide
    // as its caption needs where a sixth is less, and the last column gives it the room.
    const int width = list->viewport()->width();
    // With a viewport of 600 the columns are 200, 100 and 300. If the caption needs 130, the type
    // column takes 130 and the last one shrinks to 270. The checks allow 2 pixels for rounding.
    const int type = std::max(width / 6, list->header()->sectionSizeHint(1));
    EXPECT_NEAR(list->columnWidth(0), width / 3, 2);
    EXPECT_NEAR(list->columnWidth(1), type, 2);
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(S("Data Source Type")));
    EXPECT_NEAR(list->columnWidth(2), width - width / 3 - type, 2);

    // The name header sorts without regard to case; the others do nothing.
    QHeaderView* header = list->header();
    // Clicks just inside the second header section. The rows were not in name order before, so an
    // unwanted sort would show in the order of their types.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(Rows(list, 1), (QStringList{S("User"), S("User"), S("System"), S("System")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
    // "Beta" comes between "alpha" and "gamma"; a comparison by character code would put the
    // capital first.
    EXPECT_EQ(Rows(list), (QStringList{S("alpha"), S("alpha"), S("Beta"), S("gamma")}));

    // A selected row enables Properties; a double-click toggles its check box.
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_TRUE(dialog.PropertiesButton()->isEnabled());
    // The rectangle spans the row, so its centre lies well away from the check box at the left:
    // the tick comes from the double-click on the row and not from a hit on the box.
    const QRect at = list->visualItemRect(list->topLevelItem(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
    kqtest::SaveScreenshot(&dialog, S("listed"));

    // Select All; each box cleared lists again; both cleared: nothing, and OK says so.
    dialog.SelectAllBox()->setChecked(true);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked);
    dialog.SystemBox()->setChecked(false);
    // The refilled list is back in the order of definition, gamma before alpha: the sort from the
    // header click is not kept.
    EXPECT_EQ(Rows(list), (QStringList{S("gamma"), S("alpha")}));
    dialog.UserBox()->setChecked(false);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    dialog.accept();
    // A refused OK leaves the dialog open; a closed one would mean that accept() went through with
    // nothing chosen.
    EXPECT_TRUE(dialog.isVisible());
    // Compares the whole list, so this also proves that none of the earlier steps showed a box.
    EXPECT_EQ(boxes.shown, QStringList{S("Add Data Source: No selection has been done. Please "
                                         "select one Data Source at least.")});
    EXPECT_EQ(workspace.GetConnectionCount(), 0);
}

// Rows tall enough for their whole text (the underscores of the demo's names above the grid
// line) and their check box.
TEST_F(DataSourceDialogs, RowsShowTheirWholeTextAndCheckBox)
{
    ASSERT_TRUE(Define(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_1")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_2")));
    KQWorkspace workspace(dir.path(), S("W"));
    CAddDataSourceDlg dialog(&workspace);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.List();
    ASSERT_GE(list->topLevelItemCount(), 2);
    // Asks the list's own style, since the size of a check box differs between styles and the row
    // has to fit the one actually drawn.
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QRect row = list->visualItemRect(list->topLevelItem(i));
        // One pixel of the row is its grid line.
        EXPECT_GE(row.height() - 1, metrics.height() + 2) << i;
        // With a font height of 16 and an indicator of 18 the two checks ask for at least 19 and
        // 21 pixels, so the taller of text and check box decides.
        EXPECT_GE(row.height() - 1, indicator + 2) << i;
        // The demo's names whole beside their check box, and whole in the tooltip.
        const QString name = list->topLevelItem(i)->text(0);
        // The indicator's height serves as its width here, the box being taken as square. The
        // column must hold both, or the name would be cut off.
        EXPECT_GE(list->columnWidth(0), indicator + metrics.horizontalAdvance(name)) << i;
        EXPECT_EQ(list->topLevelItem(i)->toolTip(0), name) << i;
    }
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    kqtest::SaveScreenshot(&dialog, S("demo-rows"));
}

TEST_F(DataSourceDialogs, DeleteRemovesEachCheckedRowInItsScope)
{
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_U")));
    ASSERT_TRUE(Define(KQDsnScope::System, S("KQ_S")));
    ASSERT_TRUE(Define(KQDsnScope::System, S("KQ_Only")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_Kept")));
    KQWorkspace workspace(dir.path(), S("W"));
    CAddDataSourceDlg dialog(&workspace);
    // The dialog is never shown in this test: the constructor fills the list, and the delete
    // methods are called directly.
    QTreeWidget* list = dialog.List();

    // Nothing checked: the message, nothing removed.
    dialog.OnDelete();
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(list->topLevelItemCount(), 4);

    // The rows are picked by name and scope together, as a deletion in the wrong scope is what
    // this test has to catch.
    for (const auto& [name, type] :
         {std::pair{S("KQ_U"), S("User")}, std::pair{S("KQ_S"), S("System")},
          std::pair{S("KQ_Only"), S("System")}})
        Row(list, name, type)->setCheckState(0, Qt::Checked);
    dialog.OnDelete();
    // The stored definitions are checked first and the dialog's list after them, because a row
    // could vanish from the screen while its section stays in the file.
    EXPECT_EQ(Listed(KQDsnListing::User), QStringList{S("KQ_Kept")});
    EXPECT_TRUE(Listed(KQDsnListing::System).isEmpty());
    EXPECT_EQ(Rows(list), QStringList{S("KQ_Kept")});
    // Still the one box from the empty deletion above: removing the checked rows showed neither a
    // question nor an error.
    EXPECT_EQ(boxes.shown.size(), 1) << boxes.shown.join(S("\n")).toStdString();

    // The popup's Delete DSN takes the selected row.
    list->setCurrentItem(list->topLevelItem(0));
    // This path goes by the current row. KQ_Kept is not checked, so its removal shows that the
    // check boxes play no part here.
    dialog.OnDeleteSelected();
    EXPECT_TRUE(Listed(KQDsnListing::User).isEmpty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST_F(DataSourceDialogs, OkAppendsTheCheckedRowsToTheLoadedFile)
{
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_A")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_B")));
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_C")));
    // x.vym whose name text is "y", listing KQ_B already.
    {
        // The file name and the workspace's name differ on purpose. A save that built its path
        // from the name would write y.vym, which is checked for below.
        KQWorkspace made(dir.path(), S("y"));
        made.AddConnection(KQConnectionEntry(S("KQ_B"), QString(), 0));
        ASSERT_EQ(made.SaveToFile(dir.filePath(S("x.vym"))), 1);
    }
    KQWorkspace workspace{QString(), QString()};
    ASSERT_EQ(workspace.Load(dir.filePath(S("x.vym"))), 1);
    CAddDataSourceDlg dialog(&workspace);
    // Ticked in the reverse of the row order, so the order of the results below comes from the
    // list and not from the clicks.
    Row(dialog.List(), S("KQ_C"), S("User"))->setCheckState(0, Qt::Checked);
    Row(dialog.List(), S("KQ_B"), S("User"))->setCheckState(0, Qt::Checked);
    dialog.accept();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(S("\n")).toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(S("y.vym"))));
    // Read back into a new workspace, so the check covers what was written to disk and not what
    // the first object holds in memory.
    KQWorkspace reread{QString(), QString()};
    ASSERT_EQ(reread.Load(dir.filePath(S("x.vym"))), 1);
    QStringList names;
    reread.GetConnectionNames(&names);
    // KQ_B listed once; KQ_C appended.
    EXPECT_EQ(names, (QStringList{S("KQ_B"), S("KQ_C")}));
    // Chosen() reports all the checked rows, including KQ_B, which the workspace already had; it
    // is not the list of additions.
    EXPECT_EQ(dialog.Chosen(), (QStringList{S("KQ_B"), S("KQ_C")}));

    // Only data sources the workspace lists already: nothing is added, the file stays as it was.
    const QByteArray before = [&] {
        // The file object lives inside the lambda, so it is closed again before the dialog works
        // with the same path.
        QFile f(dir.filePath(S("x.vym")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    CAddDataSourceDlg again(&reread);
    Row(again.List(), S("KQ_C"), S("User"))->setCheckState(0, Qt::Checked);
    again.accept();
    EXPECT_EQ(again.result(), 1);
    EXPECT_EQ(again.Chosen(), QStringList{S("KQ_C")});
    // Nothing was added, so the workspace must not count as modified; the byte comparison below
    // confirms that the file was left alone.
    EXPECT_EQ(reread.IsModified(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(S("\n")).toStdString();
    QFile after(dir.filePath(S("x.vym")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // A save that fails: the message, still 1, the workspace modified with the connection.
    QTemporaryDir gone;
    KQWorkspace doomed(gone.path(), S("Doomed"));
    // Removing the folder makes the save fail for certain, as the workspace file has nowhere to
    // go.
    ASSERT_TRUE(gone.remove());
    CAddDataSourceDlg second(&doomed);
    Row(second.List(), S("KQ_A"), S("User"))->setCheckState(0, Qt::Checked);
    second.accept();
    // OK still closes with 1: a failed save is reported in a box but does not undo the choice. The
    // connection remains in memory, and the modified flag marks it as unsaved.
    EXPECT_EQ(second.result(), 1);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].contains(S("Cannot save the workspace file ")))
        << boxes.shown[0].toStdString();
    EXPECT_EQ(doomed.IsModified(), 1);
    EXPECT_EQ(doomed.GetConnectionCount(), 1);
}

// ------------------------------------------------------------------------------- editor

TEST_F(DataSourceDialogs, CreatesDataSourcesThatConnect)
{
    // Not const, because operator[] is used to look values up. It yields an empty string for a
    // missing key, which the next line turns into a plain failure.
    auto server = ServerValues();
    ASSERT_FALSE(server["KQ_TEST_PG_PORT"].empty());
    QTemporaryDir trace;
    KQTraceLog log;
    // Tracing starts before the first data source is made, so the log covers both the saving of
    // the password and the connection that uses it.
    log.Begin(trace.filePath(S("trace.txt")), kq::CREATE_ALWAYS);
    KQSetTraceLog(&log);

    // SQLite: the database file chosen in the editor.
    {
        CDataSourceEditDlg editor;
        // The mode comes first, then the name and the driver. The driver decides which fields
        // exist, so KeyEdit() is asked only after it has been chosen.
        editor.SetCreateMode(KQDsnScope::User);
        editor.NameEdit()->setText(S("KQ_New_SQLite"));
        editor.DriverBox()->setCurrentText(S("SQLite3"));
        // KeyEdit() gives null for a key the chosen driver has no field for, so this guards the
        // line below.
        ASSERT_NE(editor.KeyEdit(S("Database")), nullptr);
        editor.KeyEdit(S("Database"))->setText(dir.filePath(S("new.db")));
        editor.show();
        kqtest::SaveScreenshot(&editor, S("sqlite"));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();
    }
    // The editor reported success; this asks the ODBC layer whether the definition really arrived
    // in the user scope.
    EXPECT_TRUE(Listed(KQDsnListing::User).contains(S("KQ_New_SQLite")));
    {
        KQConnection c;
        // Opening by name sends the new definition through the driver manager, which proves that
        // the driver and keys written are ones it can use.
        EXPECT_EQ(c.Open(S("KQ_New_SQLite")), 1);
        c.Close();
    }

    // PostgreSQL with the fixture's server, its password masked.
    const QString password = QString::fromStdString(server["KQ_TEST_PASSWORD"]);
    {
        CDataSourceEditDlg editor;
        editor.SetCreateMode(KQDsnScope::User);
        editor.NameEdit()->setText(S("KQ_New_PG"));
        editor.DriverBox()->setCurrentText(S("PostgreSQL Unicode"));
        ASSERT_EQ(editor.KeyEdit(S("Database")) != nullptr, true);
        editor.KeyEdit(S("Servername"))->setText(S("127.0.0.1"));
        editor.KeyEdit(S("Port"))->setText(QString::fromStdString(server["KQ_TEST_PG_PORT"]));
        editor.KeyEdit(S("Database"))->setText(kqtest::ServerDatabaseName(true));
        editor.KeyEdit(S("Username"))->setText(QString::fromStdString(server["KQ_TEST_USER"]));
        editor.KeyEdit(S("Password"))->setText(password);
        // Checks the field after it was filled: the text is there to be saved but is not shown.
        EXPECT_EQ(editor.KeyEdit(S("Password"))->echoMode(), QLineEdit::Password);
        editor.show();
        kqtest::SaveScreenshot(&editor, S("postgresql"));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();
    }
    {
        KQConnection c;
        EXPECT_EQ(c.Open(S("KQ_New_PG")), 1) << boxes.shown.join(S("\n")).toStdString();
        c.Close();
    }
    // The user file holding the password is its owner's alone; no trace line holds it.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(g_files.userIni)) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The log is a local object, so it is detached before it ends and goes away. Only after End()
    // is the file read.
    KQSetTraceLog(nullptr);
    log.End();
    QFile traced(trace.filePath(S("trace.txt")));
    ASSERT_TRUE(traced.open(QIODevice::ReadOnly));
    // Searches the whole file for the password's UTF-8 bytes, whichever line they might be in.
    EXPECT_FALSE(traced.readAll().contains(password.toUtf8()));
}

TEST_F(DataSourceDialogs, EditingChangesOnlyThatScopesValue)
{
    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::User, S("KQ_Maria"), S("MariaDB Unicode"),
                                  {{S("SERVER"), S("127.0.0.1")},
                                   {S("PORT"), S("1111")},
                                   {S("DATABASE"), S("kq_left")},
                                   {S("Option"), S("3")}}));
    // The same name in the system scope with another port, 2222 against 1111. An edit that reached
    // the wrong scope, or a read that fell through to the other, would show up in the number.
    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::System, S("KQ_Maria"), S("MariaDB Unicode"),
                                  {{S("SERVER"), S("127.0.0.1")}, {S("PORT"), S("2222")}}));
    CDataSourceEditDlg editor;
    editor.SetEditMode(KQDsnScope::User, S("KQ_Maria"));
    // The name selects the section being edited, so it cannot be typed over in this mode.
    EXPECT_TRUE(editor.NameEdit()->isReadOnly());
    EXPECT_EQ(editor.DriverBox()->currentText(), S("MariaDB Unicode"));
    ASSERT_NE(editor.KeyEdit(S("PORT")), nullptr);
    EXPECT_EQ(editor.KeyEdit(S("PORT"))->text(), S("1111"));
    // The one change made. Everything else read back below must be as it was written at the start.
    editor.KeyEdit(S("PORT"))->setText(S("3333"));
    editor.show();
    kqtest::SaveScreenshot(&editor, S("edit"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();

    QString value;
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Maria"), S("PORT"), &value));
    EXPECT_EQ(value, S("3333"));
    // The system definition still has its own port, so the edit stayed in the user scope.
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::System, S("KQ_Maria"), S("PORT"), &value));
    EXPECT_EQ(value, S("2222"));
    // A value the editor does not show stays.
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Maria"), S("Option"), &value));
    EXPECT_EQ(value, S("3"));
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Maria"), S("DATABASE"), &value));
    EXPECT_EQ(value, S("kq_left"));

    // The section's keys in file order, as the layer lists them.
    QStringList keys;
    ASSERT_TRUE(KQListDataSourceKeys(KQDsnScope::User, S("KQ_Maria"), &keys));
    // PORT keeps its place between SERVER and DATABASE. An edit that removed the key and added it
    // again would have moved it to the end.
    EXPECT_EQ(keys, (QStringList{S("Driver"), S("SERVER"), S("PORT"), S("DATABASE"), S("Option")}));
}

// The editor as a user reads it: one line where every field starts, the same labels for the
// PostgreSQL and the MariaDB keys, and a name that cannot be changed looking so.
TEST_F(DataSourceDialogs, EditorFieldsLineUpUnderTheSameLabels)
{
    const struct
    {
        const char* driver;
        // Listed in the order the labels are expected in. The two drivers spell their keys
        // differently, yet Servername and SERVER must both be labelled "Server", and Username and
        // USER both "User name".
        QStringList keys;
    } drivers[] = {
        {"PostgreSQL Unicode", {S("Servername"), S("Port"), S("Database"), S("Username"), S("Password")}},
        {"MariaDB Unicode", {S("SERVER"), S("PORT"), S("DATABASE"), S("USER"), S("PASSWORD")}},
    };
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.driver);
        CDataSourceEditDlg editor;
        editor.SetCreateMode(KQDsnScope::User);
        editor.DriverBox()->setCurrentText(S(d.driver));
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        // Measured in the editor's coordinates, since fields may sit in different parent widgets
        // and their own x() values could not be compared.
        const int left = editor.NameEdit()->mapTo(&editor, QPoint()).x();
        QStringList labels;
        for (const QString& key : d.keys) {
            // A missing field stops the test here, naming the key, before its position is read.
            QLineEdit* edit = editor.KeyEdit(key);
            ASSERT_NE(edit, nullptr) << key.toStdString();
            EXPECT_EQ(edit->mapTo(&editor, QPoint()).x(), left) << key.toStdString();
            labels << KQDataSourceKeyLabel(key);
        }
        EXPECT_EQ(labels, (QStringList{S("Server"), S("Port"), S("Database"), S("User name"),
                                       S("Password")}));
        EXPECT_EQ(editor.DriverBox()->mapTo(&editor, QPoint()).x(), left);
    }

    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::User, S("KQ_Maria_Look"), S("MariaDB Unicode"),
                                  {{S("SERVER"), S("127.0.0.1")}, {S("PORT"), S("3306")}}));
    CDataSourceEditDlg editor;
    editor.SetEditMode(KQDsnScope::User, S("KQ_Maria_Look"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_TRUE(editor.NameEdit()->isReadOnly());
    // The locked name takes the window's background colour in place of that of an entry field, so
    // it differs from the PORT field, which can be edited.
    const QColor readOnly = editor.NameEdit()->palette().color(QPalette::Base);
    EXPECT_NE(readOnly, editor.KeyEdit(S("PORT"))->palette().color(QPalette::Base));
    EXPECT_EQ(readOnly, editor.palette().color(QPalette::Window));
    kqtest::SaveScreenshot(&editor, S("edit-mariadb"));
}

TEST_F(DataSourceDialogs, RefusedNamesWriteNothing)
{
    // The taken name must exist before the loop, as the third case relies on it.
    ASSERT_TRUE(Define(KQDsnScope::User, S("KQ_Taken")));
    struct Case
    {
        const char* what;
        QString name;
        // A part of the expected text, searched for in the box; the caption and the rest of the
        // sentence may vary.
        QString message;
    };
    // ODBC limits a data source name to 32 characters, so 33 is the first length that is too long.
    // Brackets enclose section names in an ini file and would break the one written for this name.
    const Case cases[] = {
        {"33 characters", QString(33, QLatin1Char('n')), S("cannot be used")},
        {"a bracket", S("KQ[1]"), S("cannot be used")},
        {"an existing name", S("KQ_Taken"), S("A data source named KQ_Taken already exists.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes are collected for the whole test, so they are cleared to let the count below
        // apply to this case alone.
        boxes.shown.clear();
        QFile user(QString::fromStdString(g_files.userIni));
        ASSERT_TRUE(user.open(QIODevice::ReadOnly));
        const QByteArray before = user.readAll();
        // Closed here and opened again after the attempt, so that the second read starts at the
        // beginning and sees the file as it is then.
        user.close();
        CDataSourceEditDlg editor;
        editor.SetCreateMode(KQDsnScope::User);
        editor.NameEdit()->setText(c.name);
        editor.DriverBox()->setCurrentText(S("SQLite3"));
        editor.KeyEdit(S("Database"))->setText(dir.filePath(S("x.db")));
        editor.show();
        editor.accept();
        // The dialog was shown first, since one never shown would be invisible in any case. Still
        // being visible means that accept() refused and left the name open for correction.
        EXPECT_TRUE(editor.isVisible());
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_TRUE(boxes.shown[0].contains(c.message)) << boxes.shown[0].toStdString();
        ASSERT_TRUE(user.open(QIODevice::ReadOnly));
        EXPECT_EQ(user.readAll(), before);
        user.close();
    }
}

} // namespace

namespace {

TEST_F(DataSourceDialogs, AnotherDriversKeysGoThroughTheTable)
{
    {
        // Appending keeps the real drivers listed, and the leading line break puts the new section
        // on a line of its own. The block closes the stream, so the text is on disk before the
        // editor reads the drivers. The library path does not exist, which does no harm as nothing
        // connects through it.
        std::ofstream drivers(g_files.systemFolder + "/odbcinst.ini", std::ios::app);
        drivers << "\n[KQ Other]\nDriver=/nowhere/libkqother.so\n";
    }
    {
        CDataSourceEditDlg editor;
        editor.SetCreateMode(KQDsnScope::User);
        editor.NameEdit()->setText(S("KQ_Other"));
        editor.DriverBox()->setCurrentText(S("KQ Other"));
        // A combo box that cannot be typed in ignores a text it does not list, so this proves that
        // the appended driver was found.
        ASSERT_EQ(editor.DriverBox()->currentText(), S("KQ Other"));
        EXPECT_EQ(editor.KeyEdit(S("Database")), nullptr);
        QTableWidget* table = editor.KeyTable();
        // Column 0 is the key and column 1 its value. The table takes ownership of the items.
        table->setItem(0, 0, new QTableWidgetItem(S("Host")));
        table->setItem(0, 1, new QTableWidgetItem(S("h1")));
        // Filling the last row offers a new one.
        ASSERT_EQ(table->rowCount(), 2);
        table->setItem(1, 0, new QTableWidgetItem(S("Mode")));
        table->setItem(1, 1, new QTableWidgetItem(S("fast")));
        editor.show();
        kqtest::SaveScreenshot(&editor, S("other"));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();
    }
    QStringList keys;
    ASSERT_TRUE(KQListDataSourceKeys(KQDsnScope::User, S("KQ_Other"), &keys));
    // Driver is written first, then the keys in the order of the rows. The empty row left at the
    // end of the table adds no key.
    EXPECT_EQ(keys, (QStringList{S("Driver"), S("Host"), S("Mode")}));

    // Edited: the table shows the keys, and only the changed one is written.
    CDataSourceEditDlg editor;
    editor.SetEditMode(KQDsnScope::User, S("KQ_Other"));
    QTableWidget* table = editor.KeyTable();
    ASSERT_GE(table->rowCount(), 2);
    // Row 0 is Host although Driver is the first key in the file: the driver has its own box and
    // is not repeated in the table.
    EXPECT_EQ(table->item(0, 0)->text(), S("Host"));
    EXPECT_EQ(table->item(1, 1)->text(), S("fast"));
    table->item(0, 1)->setText(S("h2"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();
    QString value;
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Other"), S("Host"), &value));
    EXPECT_EQ(value, S("h2"));
    // The key that was not touched is still there with its value, so the edit did not replace the
    // section with the changed row alone.
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Other"), S("Mode"), &value));
    EXPECT_EQ(value, S("fast"));
}

// A driver without a form of its own has its keys in the table: a stored password is masked
// there as in the forms (drawn as dots, edited in a password field), and kept as it was.
TEST_F(DataSourceDialogs, AStoredPasswordIsMaskedInTheKeyTable)
{
    {
        std::ofstream drivers(g_files.systemFolder + "/odbcinst.ini", std::ios::app);
        drivers << "\n[KQ Other]\nDriver=/nowhere/libkqother.so\n";
    }
    const QString secret = S("s3cret-pw");
    // Written through the ODBC layer and not through an editor, so the test starts from a password
    // that is already stored.
    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::User, S("KQ_Masked"), S("KQ Other"),
                                  {{S("Host"), S("h1")}, {S("PWD"), secret}}));
    // The texts the table's cells are drawn with.
    class Recording : public QProxyStyle
    {
    public:
        void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const override
        {
            // The option's text is what the table's delegate hands over for drawing, so a mask
            // applied there is visible here. The cast gives null for any other kind of option.
            if (element == CE_ItemViewItem)
                if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                    drawn << item->text;
            QProxyStyle::drawControl(element, option, painter, widget);
        }
        // Mutable because drawControl() is const. The style is declared before the editor and so
        // outlives it; setStyle() does not take ownership.
        mutable QStringList drawn;
    } style;
    CDataSourceEditDlg editor;
    editor.SetEditMode(KQDsnScope::User, S("KQ_Masked"));
    QTableWidget* table = editor.KeyTable();
    ASSERT_EQ(table->item(1, 0)->text(), S("PWD"));
    table->setStyle(&style);
    editor.show();
    // grab() paints at once into a pixmap, so the recording does not depend on when the window
    // appears.
    table->viewport()->grab();
    // Shows that the recording works: without a plain text seen here, the absence of the password
    // below would prove nothing.
    EXPECT_TRUE(style.drawn.contains(S("h1"))) << style.drawn.join(S("|")).toStdString();
    EXPECT_FALSE(style.drawn.join(S("|")).contains(secret)) << style.drawn.join(S("|")).toStdString();
    kqtest::SaveScreenshot(&editor, S("masked"));
    // Its editor hides what is typed.
    table->openPersistentEditor(table->item(1, 1));
    // An open cell editor is a child of the viewport, and it is the one line edit expected there.
    auto* field = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    table->closePersistentEditor(table->item(1, 1));
    // Saved unchanged, the password stays as it was.
    table->item(0, 1)->setText(S("h2"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted) << boxes.shown.join(S("\n")).toStdString();
    QString value;
    ASSERT_TRUE(KQReadDataSourceValue(KQDsnScope::User, S("KQ_Masked"), S("PWD"), &value));
    // Read from the stored definition: the dots are for display alone and must not be written back
    // in place of the value.
    EXPECT_EQ(value, secret);
    // Detached while both objects still exist, so the table is not left with a pointer to a local
    // style.
    table->setStyle(nullptr);
}

// An edit whose save fails saves nothing: its values are one change, the file keeps its bytes
// and its permissions (a password among the values makes it owner-only only once saved), the
// installer's text is shown and the editor stays open.
TEST_F(DataSourceDialogs, AFailedEditSavesNothing)
{
    {
        std::ofstream drivers(g_files.systemFolder + "/odbcinst.ini", std::ios::app);
        drivers << "\n[KQ Other]\nDriver=/nowhere/libkqother.so\n";
    }
    // This has to come before the permissions are set, as saving a password narrows them to the
    // owner.
    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::User, S("KQ_Other"), S("KQ Other"),
                                  {{S("Host"), S("h1")}, {S("Password"), S("old")}}));
    const QString userIni = QString::fromStdString(g_files.userIni);
    // Opened up for group and others on purpose. Were the failing edit to tighten the permissions
    // before it gave up, the comparison at the end would show it.
    ASSERT_TRUE(QFile::setPermissions(userIni, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
    // Read back and not assumed, because Qt also reports flags for the current user beyond those
    // passed to setPermissions().
    const QFileDevice::Permissions permissions = QFile::permissions(userIni);
    QFile user(userIni);
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    const QByteArray before = user.readAll();
    user.close();

    CDataSourceEditDlg editor;
    editor.SetEditMode(KQDsnScope::User, S("KQ_Other"));
    QTableWidget* table = editor.KeyTable();
    ASSERT_EQ(table->item(0, 0)->text(), S("Host"));
    ASSERT_EQ(table->item(1, 0)->text(), S("Password"));
    // Two valid changes come before the one that fails. If the values were saved one by one, these
    // would already be in the file.
    table->item(0, 1)->setText(S("h2"));
    table->item(1, 1)->setText(S("new"));
    // unixODBC writes this key as a comment: it never reads back.
    const int last = table->rowCount() - 1;
    // The last row is the empty one the table offers for a new key, so neither Host nor Password
    // is overwritten.
    table->setItem(last, 0, new QTableWidgetItem(S(";Note")));
    table->setItem(last, 1, new QTableWidgetItem(S("x")));
    editor.show();
    editor.accept();
    EXPECT_TRUE(editor.isVisible());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].startsWith(S("ODBC Installer Error: ")))
        << boxes.shown[0].toStdString();
    // The message names the key at fault, so the user can find the row to correct.
    EXPECT_TRUE(boxes.shown[0].contains(S("';Note'"))) << boxes.shown[0].toStdString();
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    // Compares every byte, so a rewrite with the same values but another order or spacing would
    // fail as well.
    EXPECT_EQ(user.readAll(), before);
    EXPECT_EQ(QFile::permissions(userIni), permissions);
    // The editor is still open after the refused save; this closes it without another attempt to
    // write.
    editor.reject();
}

} // namespace
