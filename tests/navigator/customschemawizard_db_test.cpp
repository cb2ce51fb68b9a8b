// The custom schema wizard offscreen on the test servers' data sources, with a workspace and
// settings file of its own: naming, loading, saving (and never replacing a foreign file
// unasked), deleting (only the wizard's own files), the save questions, Find and the checked-row
// steps, Cancel and closing during a load, and a data source that cannot be opened.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/documents/customschema.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "navigator/connectionpropertiesdlg.h"
#include "navigator/customschemawizarddlg.h"
#include "navigator/data/navcommands.h"
#include "controls/treectrlex.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/renametabledlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

using namespace kqtest;

namespace {

// Drives a CCustomSchemaWizardDlg through its commands, buttons and accessors, and checks the
// outcome in its object list, the stored settings, files on disk and the recorded message boxes. A
// test usually calls Workspace, then Tables or Sql, then Show, then a create or edit command, and
// waits for the load, because the list is filled while the event loop runs. Name prompts and menus
// are answered by handlers that must be armed before the command that opens them. Boxes and
// chooser requests pile up during a test, so a step that counts them clears them first. Statements
// collected in undo run in TearDown, after the wizard is gone.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kSqlite = S("KQ_SQLite_Left");
const QString kPostgres = S("KQ_PostgreSQL_Left");

// A file that cannot be opened reads as an empty array, just like an empty file, so a caller that
// needs real content has to check for it.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so the bytes replace whatever the file held. A failed ASSERT
// leaves only this helper: the calling test records the failure and runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Answers the name prompts in turn ("<cancel>" cancels) and records what each one showed.
void AnswerPrompts(QStringList answers, QStringList* shown)
{
    // The list needs at least one answer, since takeFirst on an empty list is invalid. The answers
    // are captured by value, but shown is a bare pointer and must outlive the last prompt.
    WhenShown<CRenameTableDlg>([answers, shown](CRenameTableDlg* prompt) {
        *shown << prompt->windowTitle() + S("|") + prompt->EditBox()->text();
        QStringList rest = answers;
        const QString answer = rest.takeFirst();
        // The handler for the next prompt is armed before this one is closed, because a refused
        // name makes the wizard ask again at once. The recursion ends when no answers are left.
        if (!rest.isEmpty())
            AnswerPrompts(rest, shown);
        if (answer == S("<cancel>")) {
            prompt->reject();
        } else {
            prompt->EditBox()->setText(answer);
            prompt->accept();
        }
    });
}

// Fixture that owns one wizard and one workspace at a time. Show and Workspace replace them, so
// what carries over from one wizard to the next is only what was stored in settings, files or the
// database.
class CustomSchemaWizard : public testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, though TearDown still
    // runs.
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }
    void TearDown() override
    {
        // The wizard goes first, so that neither its connection nor a running load still uses the
        // objects dropped below.
        wizard.reset();
        std::map<QString, std::unique_ptr<KQConnection>> open;
        // Undo statements run last to first. With DROP TABLE kq58_a queued before DROP VIEW
        // kq58_v, the view is dropped first; PostgreSQL refuses to drop a table that a view still
        // depends on.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            auto& c = open[it->first];
            // One connection per data source, opened on first use and shared by the later
            // statements. If opening fails, the entry stays closed: it is not tried again, and its
            // statements are skipped.
            if (!c) {
                c = std::make_unique<KQConnection>();
                c->Open(it->first);
            }
            if (c->IsOpen())
                ExecQuiet(*c->Database(), it->second);
        }
    }

    void Workspace(const QStringList& names)
    {
        // The wizard holds a plain pointer to the workspace owned by place, so it must go before
        // it. Resetting place explicitly also matters: make_unique runs before the assignment
        // frees the old object, and two Places would otherwise exist at once.
        wizard.reset();
        place.reset();
        place = std::make_unique<navpane::Place>(names);
    }
    // Runs the statements on the data source; each undo statement runs after the test.
    void Sql(const QString& dsn, const QStringList& statements, const QStringList& undos = {})
    {
        KQConnection c;
        ASSERT_EQ(c.Open(dsn), 1);
        // The undo statements also run up front, to clear what a broken-off earlier run left
        // behind; otherwise CREATE would fail on a name that is taken. Normally there is nothing
        // to drop at this point.
        for (const QString& u : undos)
            ExecQuiet(*c.Database(), u);
        for (const QString& s : statements)
            Exec(*c.Database(), s);
        // Queued in the order given, since TearDown reverses the whole list. Objects that depend
        // on others therefore have to be created by a later call or stand later in the list.
        for (const QString& u : undos)
            undo.push_back({dsn, u});
    }
    // Names go into the SQL as they are, so a caller who needs mixed case on PostgreSQL passes the
    // double quotes as part of the name.
    void Tables(const QString& dsn, const QStringList& names)
    {
        QStringList make;
        QStringList drop;
        for (const QString& n : names) {
            make << S("CREATE TABLE %1 (id INTEGER)").arg(n);
            drop << S("DROP TABLE %1").arg(n);
        }
        Sql(dsn, make, drop);
    }
    // Gives a pointer the fixture still owns, valid until the next Show or Workspace. The data
    // source and workspace are set before the dialog is shown. The exposure check is an EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    CCustomSchemaWizardDlg* Show(const QString& dsn)
    {
        wizard = std::make_unique<CCustomSchemaWizardDlg>();
        wizard->m_dataSourceName = dsn;
        wizard->m_workspace = place ? place->workspace.get() : nullptr;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return wizard.get();
    }
    // Keeps the event loop running for up to 60 seconds until the load is over. It is also true at
    // once when no load was started, so it does not prove that one ran.
    bool WaitForLoad()
    {
        return QTest::qWaitFor([this] { return !wizard->IsLoading(); }, 60000);
    }
    // Create New with the prompt answered by name; waits for the load.
    void CreateNew(const QString& name)
    {
        // The prompt has to be answered inside OnCommand, because shown ends with this function.
        // Only one answer is given, so the name must be one the wizard accepts: a refused name
        // would bring a second prompt that nobody answers.
        QStringList shown;
        AnswerPrompts({name}, &shown);
        wizard->OnCommand(KQ_CSW_CREATE_NEW);
        ASSERT_TRUE(WaitForLoad());
    }
    // The list's rows as "name:TYPE", "*" added for a checked row; only names with the prefix.
    QStringList Rows(const QString& prefix = S("kq58")) const
    {
        // Column 1 holds the name and column 2 the type; the check box belongs to the row. A
        // checked table reads "kq58_b:TABLE*". The prefix hides other objects of a shared server
        // and ignores case, so that "Kq58_Orders" is kept too; the list's own order is preserved.
        QStringList out;
        CRecordListCtrl* list = wizard->ObjectList();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const QString name = list->GetItemText(row, 1);
            if (!name.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            out << name + S(":") + list->GetItemText(row, 2) +
                       (list->GetCheck(row) ? S("*") : QString());
        }
        return out;
    }
    int RowOf(const QString& name) const
    {
        // Compares with case, unlike the prefix test in Rows, so kq58_orders and Kq58_Orders are
        // different rows. The answer is -1 when no row has the name.
        CRecordListCtrl* list = wizard->ObjectList();
        for (int row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row, 1) == name)
                return row;
        return -1;
    }
    // A click in the check box column of the row.
    void ClickCheck(int row)
    {
        // Sends a real mouse click instead of calling SetCheck, so the wizard reacts as it does to
        // a user. visualRect answers in viewport coordinates, which is why the viewport and not
        // the list gets the event.
        CRecordListCtrl* list = wizard->ObjectList();
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QString Folder() const { return place->Folder(); }
    // The path stored for a custom schema, read from the section named after the data source, such
    // as KQ_SQLite_Left_PersonalSchema_. An empty answer means the name is not registered.
    QString Registered(const QString& dsn, const QString& name) const
    {
        return KQGetConSettingString(dsn + S("_PersonalSchema_"), name, QString(), 0);
    }

    // Records every message box and answers it through the answer function; tests set that to null
    // to go back to the default answers.
    ScriptedBoxes boxes;
    // Takes the place of the save chooser: saveFileAsked records each request, and an empty
    // saveFileAnswer counts as a cancelled chooser.
    RecordingDesktop desktop;
    // Declared before wizard so that it is destroyed after it, since the wizard points into the
    // workspace.
    std::unique_ptr<navpane::Place> place;
    std::unique_ptr<CCustomSchemaWizardDlg> wizard;
    // Pairs of data source and statement, in the order they were added.
    std::vector<std::pair<QString, QString>> undo;
};

TEST_F(CustomSchemaWizard, EmptyOnOpenWithTheWorkspaceDataSources)
{
    Workspace({kSqlite, kPostgres});
    // B_PS is stored before a_PS, and a sort that respects case would also put it first, so
    // finding a_PS on top proves the sort ignores case. Neither path needs to exist, as opening
    // the wizard does not load the schema.
    ASSERT_TRUE(KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("B_PS"), S("/x/b.xml")));
    ASSERT_TRUE(KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("a_PS"), S("/x/a.xml")));
    Show(kPostgres);
    EXPECT_EQ(wizard->windowTitle(), S("Custom Schema Wizard"));
    EXPECT_EQ(wizard->DataSourceList()->currentText(), kPostgres);
    EXPECT_EQ(wizard->DataSourceList()->count(), 2);
    // Sorted ignoring case; the first is current with its stored path.
    EXPECT_EQ(wizard->SchemaList()->itemText(0), S("a_PS"));
    EXPECT_EQ(wizard->CurrentName(), S("a_PS"));
    EXPECT_EQ(wizard->CurrentPath(), S("/x/a.xml"));
    EXPECT_EQ(wizard->ObjectList()->GetItemCount(), 0);
    EXPECT_EQ(wizard->ObjectList()->GetColumnCount(), 4);
    EXPECT_EQ(wizard->ObjectList()->columnWidth(0), 22);
    EXPECT_TRUE(wizard->Action(KQ_CSW_EDIT)->isEnabled());
    EXPECT_TRUE(wizard->ScopeMenu()->FindAction(KQ_CSW_CURRENT_SCHEMA)->isChecked());
    EXPECT_FALSE(wizard->ScopeMenu()->FindAction(KQ_CSW_ALL_SCHEMAS)->isChecked());
    // The two scope entries exclude each other: choosing one has to clear the other.
    wizard->OnCommand(KQ_CSW_ALL_SCHEMAS);
    EXPECT_FALSE(wizard->ScopeMenu()->FindAction(KQ_CSW_CURRENT_SCHEMA)->isChecked());
    EXPECT_TRUE(wizard->ScopeMenu()->FindAction(KQ_CSW_ALL_SCHEMAS)->isChecked());
    for (QLabel* lamp : wizard->Lights())
        EXPECT_FALSE(lamp->isVisible());
    SaveScreenshot(wizard.get(), S("empty"));

    // Without a custom schema the schema buttons are off.
    Show(kSqlite);
    EXPECT_TRUE(wizard->CurrentName().isEmpty());
    for (int id : {KQ_CSW_EDIT, KQ_CSW_DELETE, KQ_CSW_SAVE})
        EXPECT_FALSE(wizard->Action(id)->isEnabled()) << id;
    // Create New has to stay available here, since the other schema commands need a current custom
    // schema to work on.
    EXPECT_TRUE(wizard->Action(KQ_CSW_CREATE_NEW)->isEnabled());
}

TEST_F(CustomSchemaWizard, NamesThatAreEmptyOrTakenAreRefusedAndTheQuestionComesAgain)
{
    Workspace({kSqlite, kPostgres});
    // Timeout is an ordinary setting of the data source and Pg_PS a custom schema of another data
    // source. Both have to count as taken, so the check covers more than the current list of
    // schemas.
    ASSERT_TRUE(KQSetConSettingInt(kSqlite, S("Timeout"), 30));
    ASSERT_TRUE(KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("Pg_PS"), S("/x/p.xml")));
    Show(kSqlite);
    QStringList shown;
    // Four prompts are expected: three names are refused and the fourth prompt is cancelled. Each
    // refusal shows one box, which gives the three texts checked below.
    AnswerPrompts({S(""), S("Timeout"), S("Pg_PS"), S("<cancel>")}, &shown);
    wizard->OnCommand(KQ_CSW_CREATE_NEW);
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.value(0), S("New Custom Shema Name|") + kSqlite + S("_PS"));
    EXPECT_EQ(boxes.Texts(), (QStringList{S("Custom Schema name is not specified"),
                                           S("Custom Schema Timeout already exists"),
                                           S("Custom Schema Pg_PS already exists")}));
    for (const ScriptedBoxes::Box& box : boxes.boxes)
        EXPECT_EQ(box.caption, S("Custom Schema Wizard"));
    // Cancel ended Create New: nothing new is listed, no load ran.
    EXPECT_EQ(wizard->SchemaList()->count(), 0);
    EXPECT_FALSE(wizard->IsLoading());
    // The name is settled before any connection is opened, so a cancelled prompt leaves none
    // behind.
    EXPECT_EQ(wizard->Connection(), nullptr);
}

TEST_F(CustomSchemaWizard, CreateCheckSaveAndEditAgainOnSqlite)
{
    Workspace({kSqlite});
    // Created as b, then a, so the order a, b in the list cannot come from the order of creation.
    Tables(kSqlite, {S("kq58_b"), S("kq58_a")});
    Sql(kSqlite, {S("CREATE VIEW kq58_v AS SELECT id FROM kq58_a")}, {S("DROP VIEW kq58_v")});
    Show(kSqlite);
    CreateNew(S("Mine/One"));
    EXPECT_EQ(Rows(), (QStringList{S("kq58_a:TABLE"), S("kq58_b:TABLE"), S("kq58_v:VIEW")}));
    EXPECT_EQ(wizard->CurrentName(), S("Mine/One"));
    // A "/" in the name stays inside the workspace folder.
    EXPECT_EQ(QFileInfo(wizard->CurrentPath()).absolutePath(), QDir(Folder()).absolutePath());
    EXPECT_TRUE(wizard->OkButton()->isEnabled());
    EXPECT_TRUE(wizard->CounterText()->text().isEmpty());
    // After a finished load the progress count has reached the number of rows, while the counter
    // text is empty and the animation has stopped.
    EXPECT_EQ(wizard->CompletedCount(), wizard->ObjectList()->GetItemCount());
    EXPECT_FALSE(wizard->Animating());

    ClickCheck(RowOf(S("kq58_b")));
    ClickCheck(RowOf(S("kq58_v")));
    EXPECT_TRUE(wizard->ModifiedFlag());
    wizard->OnCommand(KQ_CSW_SAVE);
    // The proposed file does not exist yet, so this first save writes it directly: no message box
    // and no chooser.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_TRUE(desktop.saveFileAsked.isEmpty());
    const QString path = Registered(kSqlite, S("Mine/One"));
    EXPECT_EQ(path, wizard->CurrentPath());
    // The save says so, in the wizard's status line (whole in its tooltip).
    EXPECT_EQ(wizard->StatusText()->toolTip(), S("Custom schema 'Mine/One' saved: %1").arg(path));
    EXPECT_EQ(wizard->StatusText()->text(),
              S("Custom schema 'Mine/One' saved: %1").arg(QFileInfo(path).fileName()));
    kqtest::SaveScreenshot(wizard.get(), S("saved"));
    KQCustomSchema document(path);
    ASSERT_EQ(document.IsLoaded(), 1);
    QStringList tables;
    QStringList views;
    // SQLite objects are stored without an owner, so the names are asked for with an empty one.
    // The PostgreSQL test passes the connection's owner instead.
    document.GetTableNames(QString(), &tables);
    document.GetViewNames(QString(), &views);
    EXPECT_EQ(tables, QStringList{S("kq58_b")});
    EXPECT_EQ(views, QStringList{S("kq58_v")});

    // Edit Schema in a new wizard checks the stored rows.
    Show(kSqlite);
    // Nothing is handed from the old wizard to this one; it finds the schema only through the
    // registration made by the save.
    ASSERT_EQ(wizard->CurrentName(), S("Mine/One"));
    wizard->OnCommand(KQ_CSW_EDIT);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(Rows(), (QStringList{S("kq58_a:TABLE"), S("kq58_b:TABLE*"), S("kq58_v:VIEW*")}));
    // Checking the rows found in the file is part of loading and must not count as a change, or
    // closing would ask to save.
    EXPECT_FALSE(wizard->IsModified());

    // The stored file deleted: the message, no marks.
    ASSERT_TRUE(QFile::remove(path));
    wizard->OnCommand(KQ_CSW_EDIT);
    ASSERT_TRUE(WaitForLoad());
    // The message may arrive after IsLoading has turned false, so it needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.boxes.empty(); }, 5000));
    EXPECT_EQ(boxes.Texts(), QStringList{S("The Custom Schema File %1 is not found.").arg(path)});
    EXPECT_EQ(Rows(), (QStringList{S("kq58_a:TABLE"), S("kq58_b:TABLE"), S("kq58_v:VIEW")}));
}

// Edit of a custom schema whose file was cut short: the user is told which file and why, and a
// save asks where to write, so the damaged file is not replaced unasked.
TEST_F(CustomSchemaWizard, AStoredFileThatCannotBeReadIsToldAndKept)
{
    Workspace({kSqlite});
    Tables(kSqlite, {S("kq58_c")});
    Show(kSqlite);
    CreateNew(S("Cut"));
    ClickCheck(RowOf(S("kq58_c")));
    ASSERT_TRUE(wizard->Save());
    const QString path = Registered(kSqlite, S("Cut"));
    const QByteArray whole = ReadAll(path);
    // Half of the bytes, rounded down: a file of 401 bytes keeps its first 200. The XML then
    // breaks off before its root element is closed, so it cannot be parsed.
    const QByteArray cut = whole.left(whole.size() / 2);
    WriteFile(path, cut);

    Show(kSqlite);
    ASSERT_EQ(wizard->CurrentName(), S("Cut"));
    boxes.boxes.clear();
    wizard->OnCommand(KQ_CSW_EDIT);
    ASSERT_TRUE(WaitForLoad());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.boxes.empty(); }, 5000));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString text = boxes.boxes[0].text;
    // Only the start and the end of the message are compared, because the error text between them
    // depends on where the file was cut.
    EXPECT_TRUE(text.startsWith(S("The Custom Schema File %1 cannot be read: error ").arg(path)))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(S(".\r\nIt is kept as it is: saving this Custom Schema asks where "
                                "to write it.")))
        << text.toStdString();
    EXPECT_EQ(Rows(), QStringList{S("kq58_c:TABLE")});

    ClickCheck(RowOf(S("kq58_c")));
    desktop.saveFileAsked.clear();
    desktop.saveFileAnswer.clear(); // the chooser cancelled
    boxes.boxes.clear();
    EXPECT_FALSE(wizard->Save());
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    // The chooser still proposes the damaged file's own path; what changes is that the user is
    // asked before anything is written there.
    EXPECT_TRUE(desktop.saveFileAsked[0].contains(S("|") + path + S("|")))
        << desktop.saveFileAsked[0].toStdString();
    // Compared byte for byte, so a rewrite or truncation before the chooser was cancelled would
    // show up.
    EXPECT_EQ(ReadAll(path), cut);
}

TEST_F(CustomSchemaWizard, AFirstSaveNeverReplacesAnExistingFileUnasked)
{
    Workspace({kSqlite});
    Tables(kSqlite, {S("kq58_o")});
    // This is exactly the file the wizard proposes for a schema named Report, so the first save
    // meets a file it did not write.
    const QString existing = QDir(Folder()).filePath(S("Report.xml"));
    const QByteArray before("<report>keep me</report>");
    WriteFile(existing, before);
    Show(kSqlite);
    CreateNew(S("Report"));
    ASSERT_EQ(wizard->CurrentPath(), existing);
    ClickCheck(RowOf(S("kq58_o")));

    struct Case
    {
        const char* name;
        QString answer;
        bool saved;
    };
    // Given without an extension: the chooser is asked to add the suffix xml, so the file that is
    // saved and registered is chosen.xml.
    const QString chosen = QDir(Folder()).filePath(S("chosen"));
    const Case cases[] = {
        {"chooser cancelled", QString(), false},
        {"another name chosen", chosen, true},
    };
    // The order of the cases matters. The cancelled save registers nothing, so the second case is
    // still a first save; its success makes the registration that the save after the loop depends
    // on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        desktop.saveFileAsked.clear();
        desktop.saveSuffixAsked.clear();
        desktop.saveFileAnswer = c.answer;
        EXPECT_EQ(wizard->Save(), c.saved);
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        EXPECT_TRUE(desktop.saveFileAsked[0].contains(S("|") + existing + S("|XML Files (*.xml);;All Files (*)")))
            << desktop.saveFileAsked[0].toStdString();
        EXPECT_EQ(desktop.saveSuffixAsked, QStringList{S("xml")});
        EXPECT_EQ(ReadAll(existing), before);
        if (c.saved) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(Registered(kSqlite, S("Report")), chosen + S(".xml"));
            EXPECT_EQ(KQCustomSchema(chosen + S(".xml")).IsLoaded(), 1);
        } else {
            // The message ends after "file " because a cancelled chooser gives no path to name.
            EXPECT_EQ(boxes.Texts(), QStringList{S("Error of saving into file ")});
            EXPECT_TRUE(Registered(kSqlite, S("Report")).isEmpty());
        }
    }
    // Registered now: the next save replaces its own file without asking.
    desktop.saveFileAsked.clear();
    EXPECT_TRUE(wizard->Save());
    EXPECT_TRUE(desktop.saveFileAsked.isEmpty());
}

TEST_F(CustomSchemaWizard, WithoutAWorkspaceFolderTheSaveAsksAndAFailedWriteKeepsTheOldFile)
{
    Workspace({kSqlite});
    Tables(kSqlite, {S("kq58_n")});
    Show(kSqlite);
    // The folder goes after the workspace was opened: no path is proposed.
    wizard->m_workspace = nullptr;
    CreateNew(S("NoFolder"));
    EXPECT_TRUE(wizard->CurrentPath().isEmpty());
    // The parent folder does not exist and opening a file for writing does not create it, so the
    // write has to fail.
    const QString blocked = QDir(Folder()).filePath(S("no-such-folder/x.xml"));
    desktop.saveFileAnswer = blocked;
    EXPECT_FALSE(wizard->Save());
    EXPECT_EQ(boxes.Texts(), QStringList{S("Error of saving into file %1").arg(blocked)});
    // A failed write must not register the name, or the settings would point to a file that was
    // never written.
    EXPECT_TRUE(Registered(kSqlite, S("NoFolder")).isEmpty());
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
}

// Runs the delete command on one registered path per case. A file is removed only if it lies in
// the workspace folder, is a schema file, is not a link and is not registered by another schema;
// the cases break these conditions one at a time.
TEST_F(CustomSchemaWizard, DeleteRemovesOnlyTheWizardsOwnFiles)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // Builds the bytes of a valid schema file once for all cases. The temporary folder disappears
    // when the lambda returns, so the file is read before that.
    const QByteArray schemaBytes = [] {
        QTemporaryDir d;
        KQCustomSchema doc;
        doc.SetCatalog(S("c"));
        doc.AddTable(QString(), S("t"));
        doc.SaveToFile(d.filePath(S("s.xml")));
        return ReadAll(d.filePath(S("s.xml")));
    }();
    ASSERT_FALSE(schemaBytes.isEmpty());

    struct Case
    {
        const char* name;
        // Makes the file (in folder or outside) and answers the registered path.
        std::function<QString(const QString& folder, const QString& outside)> make;
        // When true, the same path is also registered as Other_PS on the other data source.
        bool sharedWithAnother;
        // Expected both in the question, which then says the file will be deleted, and in the
        // outcome.
        bool deleted;
        // Expects a second box that names the file left in place. It is false for a file already
        // gone, as there is nothing to keep.
        bool keptNamed;
        bool existsAfter;
    };
    const Case cases[] = {
        {"own file in the folder",
         [&](const QString& f, const QString&) {
             WriteFile(f + S("/own.xml"), schemaBytes);
             return f + S("/own.xml");
         },
         false, true, false, false},
        {"schema file outside the folder",
         [&](const QString&, const QString& o) {
             WriteFile(o + S("/out.xml"), schemaBytes);
             return o + S("/out.xml");
         },
         false, false, true, true},
        {"report in the folder",
         [&](const QString& f, const QString&) {
             // Well-formed XML in the right folder, but not a schema: the location alone must not
             // be enough to delete a file.
             WriteFile(f + S("/report.xml"), "<report/>");
             return f + S("/report.xml");
         },
         false, false, true, true},
        {"link in the folder to a schema elsewhere",
         [&](const QString& f, const QString& o) {
             // The link itself lies in the folder while its target lies outside it. Neither may be
             // followed for deletion nor removed.
             WriteFile(o + S("/target.xml"), schemaBytes);
             QFile::link(o + S("/target.xml"), f + S("/link.xml"));
             return f + S("/link.xml");
         },
         false, false, true, true},
        {"file registered by another schema",
         [&](const QString& f, const QString&) {
             WriteFile(f + S("/shared.xml"), schemaBytes);
             return f + S("/shared.xml");
         },
         true, false, true, true},
        {"file already gone",
         [&](const QString& f, const QString&) { return f + S("/gone.xml"); }, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh workspace, so that files and registrations such as Other_PS from
        // the shared case do not affect the next one.
        Workspace({kSqlite, kPostgres});
        boxes.boxes.clear();
        boxes.answer = nullptr;
        const QString path = c.make(Folder(), outside.path());
        ASSERT_TRUE(KQSetConSettingString(kSqlite + S("_PersonalSchema_"), S("Del_PS"), path));
        if (c.sharedWithAnother) {
            ASSERT_TRUE(
                KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("Other_PS"), path));
        }
        Show(kSqlite);
        ASSERT_EQ(wizard->CurrentName(), S("Del_PS"));
        // Answers Yes to the delete question and OK to the plain message about a kept file.
        boxes.answer = [](const ScriptedBoxes::Box& box) {
            return box.style & kq::MB_YESNO ? kq::IDYES : kq::IDOK;
        };
        wizard->OnCommand(KQ_CSW_DELETE_CURRENT);
        ASSERT_GE(boxes.boxes.size(), 1u);
        const QString question = boxes.boxes[0].text;
        EXPECT_TRUE(question.startsWith(
            S("Are you sure you want to delete the Custom Schema? \r\nDel_PS")));
        EXPECT_EQ(question.contains(S("will be deleted")), c.deleted);
        // exists() follows a link and is false when the target is gone, so isSymLink is asked too;
        // otherwise a link left dangling would look deleted.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.existsAfter);
        // The registration goes in every case, even when the file stays.
        EXPECT_TRUE(Registered(kSqlite, S("Del_PS")).isEmpty());
        EXPECT_EQ(boxes.boxes.size(), c.keptNamed ? 2u : 1u);
        if (c.keptNamed && boxes.boxes.size() == 2) {
            EXPECT_TRUE(boxes.boxes[1].text.contains(path));
        }
        EXPECT_EQ(wizard->SchemaList()->count(), 0);
        wizard.reset();
    }
}

TEST_F(CustomSchemaWizard, DeleteAskedNoChangesNothingAndAllTouchesOnlyThisDataSource)
{
    Workspace({kSqlite, kPostgres});
    const QString mine = QDir(Folder()).filePath(S("mine.xml"));
    KQCustomSchema doc;
    doc.SetCatalog(S("c"));
    ASSERT_EQ(doc.SaveToFile(mine), 1);
    const QString section = kSqlite + S("_PersonalSchema_");
    ASSERT_TRUE(KQSetConSettingString(section, S("One_PS"), mine));
    // This path is registered but has no file, so the question for deleting all names only
    // mine.xml.
    ASSERT_TRUE(KQSetConSettingString(section, S("Two_PS"), QDir(Folder()).filePath(S("gone.xml"))));
    ASSERT_TRUE(KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("Pg_PS"), S("/x.xml")));
    Show(kSqlite);
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };

    // The Delete Schema button opens its menu below itself.
    QStringList items;
    QPoint shownAt;
    // Armed before the trigger, because the menu runs inside it: the handler has read the entries
    // and clicked one by the time trigger returns. The click goes to the entry's own rectangle, as
    // a user's would.
    WhenPoppedUp<CKQMenu>([&](CKQMenu* menu) {
        shownAt = menu->pos();
        for (QAction* a : menu->actions())
            items << a->text();
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->FindAction(KQ_CSW_DELETE_CURRENT)).center());
    });
    wizard->Action(KQ_CSW_DELETE)->trigger();
    EXPECT_EQ(items, (QStringList{S("Delete All Schema"), S("Delete Current Schema")}));
    QWidget* button = wizard->SchemaActions()->widgetForAction(wizard->Action(KQ_CSW_DELETE));
    // The menu's top left corner has to meet the button's bottom left corner, both in screen
    // coordinates.
    EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(boxes.Texts(),
              QStringList{S("Are you sure you want to delete the Custom Schema? \r\nOne_PS\r\nThe "
                            "file %1 will be deleted.")
                              .arg(mine)});

    boxes.boxes.clear();
    wizard->OnCommand(KQ_CSW_DELETE_ALL);
    // Answering No leaves just the question: no file removed, both registrations still listed.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(mine));
    EXPECT_EQ(wizard->SchemaList()->count(), 2);

    boxes.boxes.clear();
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDYES; };
    wizard->OnCommand(KQ_CSW_DELETE_ALL);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              S("Are you sure you want to delete All Custom Schemas\r\n for specified "
                "Connection?\r\nThe file %1 will be deleted.")
                  .arg(mine));
    EXPECT_FALSE(QFileInfo::exists(mine));
    QStringList left;
    KQListConSettingNames(section, &left);
    EXPECT_TRUE(left.isEmpty());
    // The other data source's registration must survive, since deleting all is limited to the
    // section of the selected one.
    EXPECT_EQ(Registered(kPostgres, S("Pg_PS")), S("/x.xml"));
    EXPECT_EQ(wizard->SchemaList()->count(), 0);
}

TEST_F(CustomSchemaWizard, SaveQuestions)
{
    Workspace({kSqlite, kPostgres});
    Tables(kSqlite, {S("kq58_q")});
    struct Case
    {
        const char* name;
        int answer; // to "Do you want to save the Custom Schema?"
        bool nameKept;
        QString dataSourceAfter;
    };
    const Case cases[] = {
        {"No drops the new name", kq::IDNO, false, kPostgres},
        {"Cancel selects the old data source again", kq::IDCANCEL, true, kSqlite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        // Default answers apply while the schema is being made; the answer under test is set only
        // afterwards. Neither case saves Q_PS, so the second can use the same name again.
        boxes.answer = nullptr;
        Show(kSqlite);
        CreateNew(S("Q_PS"));
        ASSERT_GT(wizard->ObjectList()->GetItemCount(), 0);
        const int answer = c.answer;
        boxes.answer = [answer](const ScriptedBoxes::Box&) { return answer; };
        wizard->DataSourceList()->setCurrentIndex(wizard->DataSourceList()->findText(kPostgres));
        // No row has been checked, yet the question comes: a newly created schema counts as
        // unsaved by itself.
        EXPECT_EQ(boxes.Texts(), QStringList{S("Do you want to save the Custom Schema?")});
        EXPECT_EQ(wizard->DataSourceList()->currentText(), c.dataSourceAfter);
        EXPECT_EQ(wizard->SchemaList()->findText(S("Q_PS")) >= 0, c.nameKept);
        wizard.reset();
    }

    // OK with nothing modified closes without a question.
    boxes.boxes.clear();
    boxes.answer = nullptr;
    Show(kSqlite);
    wizard->accept();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    // OK, Yes, and a save that fails: the wizard stays open.
    Show(kSqlite);
    // Without a workspace no path is proposed, so saving has to go through the chooser, and its
    // empty answer below makes the save fail.
    wizard->m_workspace = nullptr;
    CreateNew(S("Fails_PS"));
    desktop.saveFileAnswer = QString();
    boxes.answer = [](const ScriptedBoxes::Box& box) {
        return box.style & kq::MB_YESNOCANCEL ? kq::IDYES : kq::IDOK;
    };
    wizard->accept();
    EXPECT_EQ(boxes.Texts(), (QStringList{S("Do you want to save the Custom Schema?"),
                                           S("Error of saving into file ")}));
    EXPECT_TRUE(wizard->isVisible());
}

TEST_F(CustomSchemaWizard, FindAndTheCheckedRowSteps)
{
    Workspace({kSqlite});
    Tables(kSqlite, {S("kq58_f1"), S("kq58_f2"), S("kq58_f3"), S("kq58_f4"), S("kq58_x")});
    Show(kSqlite);
    CreateNew(S("Find_PS"));
    CRecordListCtrl* list = wizard->ObjectList();
    QComboBox* box = wizard->FindBox();
    // Empties the search history, so the count after the loop covers only the searches made here.
    box->clear();

    // Find: after the selected row, from the top past the end, not found.
    struct FindCase
    {
        const char* text;
        int selectedBefore;
        const char* found; // null: not found
    };
    // The rows are f1, f2, f3, f4 and x, numbered from 0. Searching starts after the selected row:
    // "kq58_f" from row 0 finds f2 in row 1, while "kq58_f1" from the last row runs past the end
    // and finds row 0. With no selection it starts at the top.
    const FindCase finds[] = {
        {"KQ58_F", -1, "kq58_f1"},
        {"kq58_f", 0, "kq58_f2"},
        {"kq58_x", 1, "kq58_x"},
        {"kq58_f1", RowOf(S("kq58_x")), "kq58_f1"},
        {"nowhere", 0, nullptr},
    };
    for (const FindCase& c : finds) {
        SCOPED_TRACE(c.text);
        boxes.boxes.clear();
        list->clearSelection();
        if (c.selectedBefore >= 0)
            list->SetItemState(c.selectedBefore, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                               KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
        box->setEditText(S(c.text));
        // Enter in the find box finds and does not press OK.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(wizard->isVisible());
        if (c.found) {
            EXPECT_EQ(list->GetSelectedRow(), RowOf(S(c.found)));
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            EXPECT_EQ(boxes.Texts(), QStringList{S("Cannot find the string 'nowhere'")});
        }
    }
    // Five searches leave four entries: KQ58_F, kq58_x, kq58_f1 and nowhere. A text that was not
    // found is remembered as well.
    EXPECT_EQ(box->count(), 4); // "kq58_f" matched "KQ58_F" ignoring case

    // Next and Previous Checked Item over rows f2 and f4 checked.
    list->SetCheck(RowOf(S("kq58_f2")), true);
    list->SetCheck(RowOf(S("kq58_f4")), true);
    struct StepCase
    {
        const char* name;
        int from; // -1: no selection
        int command;
        int to;   // -1: the selection stays
    };
    const int f1 = RowOf(S("kq58_f1"));
    const int f2 = RowOf(S("kq58_f2"));
    const int f4 = RowOf(S("kq58_f4"));
    // Unlike Find, these steps do not wrap round: past the last checked row, or before the first
    // one, the selection stays where it was.
    const StepCase steps[] = {
        {"next from none", -1, KQ_CSW_NEXT_CHECKED, f2},
        {"next from first", f1, KQ_CSW_NEXT_CHECKED, f2},
        {"next from f2", f2, KQ_CSW_NEXT_CHECKED, f4},
        {"next from last checked", f4, KQ_CSW_NEXT_CHECKED, -1},
        {"previous from f4", f4, KQ_CSW_PREVIOUS_CHECKED, f2},
        {"previous from first", f1, KQ_CSW_PREVIOUS_CHECKED, -1},
        {"previous from none", -1, KQ_CSW_PREVIOUS_CHECKED, -1},
    };
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.name);
        list->clearSelection();
        // Clearing the selection leaves the current row in place, so it is reset too; otherwise
        // the cases without a selection could start from the row of the case before.
        list->setCurrentIndex(QModelIndex());
        if (c.from >= 0)
            list->SetItemState(c.from, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                               KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
        wizard->OnCommand(c.command);
        // When no move is expected, the selected row must still be from; for a start without a
        // selection that is -1.
        EXPECT_EQ(list->GetSelectedRow(), c.to >= 0 ? c.to : c.from);
    }

    // Check / Uncheck All follows the button and marks the schema modified.
    wizard->Action(KQ_CSW_CHECK_ALL)->trigger();
    // f2 and f4 were checked beforehand, so finding every row checked shows that the button sets
    // one state for all rows and does not flip each one.
    for (int row = 0; row < list->GetItemCount(); ++row)
        EXPECT_EQ(list->GetCheck(row), 1);
    wizard->Action(KQ_CSW_CHECK_ALL)->trigger();
    for (int row = 0; row < list->GetItemCount(); ++row)
        EXPECT_EQ(list->GetCheck(row), 0);
}

// Seven texts go into a history of six. The oldest, a1, drops out, and new texts are added at the
// end.
TEST_F(CustomSchemaWizard, FindHistoryKeepsSixTexts)
{
    Workspace({kSqlite});
    Show(kSqlite);
    QComboBox* box = wizard->FindBox();
    box->clear();
    for (const char* text : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"}) {
        box->setEditText(S(text));
        wizard->OnCommand(KQ_CSW_FIND);
    }
    QStringList held;
    for (int i = 0; i < box->count(); ++i)
        held << box->itemText(i);
    EXPECT_EQ(held, (QStringList{S("a2"), S("a3"), S("a4"), S("a5"), S("a6"), S("a7")}));
}

TEST_F(CustomSchemaWizard, CancelDuringALoadStopsItAndASecondCancelCloses)
{
    Workspace({kSqlite});
    // The tables go with this process's own SQLite file.
    QStringList make;
    // The number is padded to four digits, giving kq58_l0000 to kq58_l1999. So many tables make
    // the load long enough to be caught while it runs.
    for (int i = 0; i < 2000; ++i)
        make << S("CREATE TABLE kq58_l%1 (id INTEGER)").arg(i, 4, 10, QChar('0'));
    // One transaction around all the statements; otherwise SQLite would commit each CREATE TABLE
    // separately, which is much slower.
    make.prepend(S("BEGIN"));
    make.append(S("COMMIT"));
    Sql(kSqlite, make);
    Show(kSqlite);
    QStringList shown;
    // A load caught between its batches, for the picture.
    AnswerPrompts({S("Big_PS")}, &shown);
    wizard->OnCommand(KQ_CSW_CREATE_NEW);
    // The wait also ends when the load is already over, so a fast machine skips the picture
    // instead of failing the test.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return wizard->Animating() || !wizard->IsLoading(); }, 30000));
    if (wizard->IsLoading()) {
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        SaveScreenshot(wizard.get(), S("loading"));
    }
    ASSERT_TRUE(WaitForLoad());
    // Counts every row, not just those with the test prefix, so any other table left in the
    // database would fail this.
    EXPECT_EQ(wizard->ObjectList()->GetItemCount(), 2000);

    // Cancel while the worker runs: the list stays empty and the wizard open.
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };
    AnswerPrompts({S("Big1_PS")}, &shown);
    wizard->OnCommand(KQ_CSW_CREATE_NEW);
    ASSERT_TRUE(wizard->IsLoading());
    // The first reject during a load only stops it. The wait that follows lets the load wind down,
    // and then OK is enabled again on an empty list.
    wizard->reject();
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(wizard->ObjectList()->GetItemCount(), 0);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->OkButton()->isEnabled());
    // No load is running now, so the same call closes the dialog.
    wizard->reject();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);

    // Closing the wizard during a load waits for its worker before the connection goes.
    Show(kSqlite);
    wizard->OnCommand(KQ_CSW_ALL_SCHEMAS);
    AnswerPrompts({S("Big2_PS")}, &shown);
    wizard->OnCommand(KQ_CSW_CREATE_NEW);
    ASSERT_TRUE(wizard->IsLoading());
    EXPECT_EQ(wizard->Connection()->m_usageFlags & 1, 1);
    wizard.reset();
}

TEST_F(CustomSchemaWizard, ADataSourceThatCannotBeOpenedStartsNoLoad)
{
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    // Adds a data source with its port set to 1, where no database server is expected to listen,
    // so that opening it fails.
    ASSERT_TRUE(sources.Add(S("KQ_Closed58"), S("KQ_MariaDB_Left"), {S("PORT=1")}));
    Workspace({S("KQ_Closed58")});
    Show(S("KQ_Closed58"));
    QStringList shown;
    AnswerPrompts({S("Closed_PS")}, &shown);
    wizard->OnCommand(KQ_CSW_CREATE_NEW);
    // No wait is needed: the failed opening is known when the command returns, and the name just
    // typed is dropped again.
    EXPECT_FALSE(wizard->IsLoading());
    EXPECT_EQ(wizard->Connection(), nullptr);
    EXPECT_EQ(wizard->SchemaList()->findText(S("Closed_PS")), -1);
    EXPECT_TRUE(wizard->CurrentName().isEmpty());
    EXPECT_FALSE(boxes.boxes.empty()); // the connection's own message
}

TEST_F(CustomSchemaWizard, EditOnPostgreSqlChecksOnlyTheTableOfTheStoredCase)
{
    Workspace({kPostgres});
    // PostgreSQL folds unquoted names to lower case and keeps quoted ones, so "Kq58_Orders" and
    // kq58_orders are two separate tables.
    Tables(kPostgres, {S("\"Kq58_Orders\""), S("kq58_orders"), S("kq58_items")});
    Sql(kPostgres, {S("CREATE VIEW kq58_open AS SELECT id FROM kq58_items")},
        {S("DROP VIEW kq58_open")});
    // The document must carry the same catalog and owner that a connection to this data source
    // reports, so they are read from one instead of being written out here.
    KQConnection probe;
    ASSERT_EQ(probe.Open(kPostgres), 1);
    const QString file = QDir(Folder()).filePath(S("pg.xml"));
    KQCustomSchema doc;
    doc.SetCatalog(probe.m_catalog);
    doc.AddTable(probe.m_owner, S("kq58_orders"));
    doc.AddTable(probe.m_owner, S("KQ58_ITEMS"));
    doc.AddView(probe.m_owner, S("kq58_open"));
    ASSERT_EQ(doc.SaveToFile(file), 1);
    ASSERT_TRUE(KQSetConSettingString(kPostgres + S("_PersonalSchema_"), S("Pg_PS"), file));
    Show(kPostgres);
    wizard->OnCommand(KQ_CSW_EDIT);
    // In the loaded list tables come before views, so kq58_open follows kq58_orders, and the
    // capital K puts Kq58_Orders ahead of kq58_items.
    ASSERT_TRUE(WaitForLoad());
    // "KQ58_ITEMS" is another table than kq58_items: it checks no row.
    EXPECT_EQ(Rows(), (QStringList{S("Kq58_Orders:TABLE"), S("kq58_items:TABLE"),
                                   S("kq58_orders:TABLE*"), S("kq58_open:VIEW*")}));
    SaveScreenshot(wizard.get(), S("edit"));
    // Saved again unchanged, the file names the same tables: the one the list does not show
    // stays.
    wizard->OnCommand(KQ_CSW_SAVE);
    QStringList tables;
    // Read back from disk with a new document, so the check sees what was written and not the doc
    // object built above. The names must also keep their stored order.
    KQCustomSchema(file).GetTableNames(probe.m_owner, &tables);
    EXPECT_EQ(tables, (QStringList{S("kq58_orders"), S("KQ58_ITEMS")}));
}

} // namespace

namespace {

// Button 1319 of the connection properties' settings page runs the wizard on the page's data
// source; a custom schema saved there is in the page's list afterwards.
TEST_F(CustomSchemaWizard, ThePropertiesButtonRunsTheWizardAndThePageListsTheNewSchema)
{
    Workspace({kSqlite});
    Tables(kSqlite, {S("kq58_p")});
    ASSERT_TRUE(KQSetConSettingInt(kSqlite, S("UsegeFlags"), 4));
    navpane::Host host;
    host.workspace = place->workspace.get();
    CNavigatorTreeDlg pane(&host, 0);
    pane.resize(420, 500);
    pane.show();
    pane.FillWorkspaceTree(place->workspace.get());
    CTreeCtrlEx* tree = pane.GetTreeCtrl();
    KQTreeItem* item = KQTreeFindChildByText(
        tree->GetTreeModel(), tree->GetChildItem(tree->GetRootItem()), kSqlite);
    ASSERT_TRUE(item);
    // The properties command works on the selected item, so both the tree's selection and the
    // host's selection kind are set to this data source.
    tree->SelectItem(item);
    host.selection.SetKind(KQTreeGetItemKind(tree->GetTreeModel(), item));
    boxes.answer = [](const ScriptedBoxes::Box& box) {
        return box.style & kq::MB_YESNOCANCEL ? kq::IDYES : kq::IDOK;
    };

    QStringList listed;
    QString wizardSource;
    bool propertiesShown = false;
    // The handlers are nested like the dialogs: this one runs while ExecuteCommand is showing the
    // properties dialog, and it arms the one for the wizard before clicking the button that opens
    // it.
    WhenShown<CConnectionPropertiesDlg>([&](CConnectionPropertiesDlg* d) {
        propertiesShown = true;
        // The wizard button is on the second tab, which has to be showing before the button can be
        // clicked.
        d->Tabs()->setCurrentIndex(1);
        QPushButton* button = d->SettingsPage()->m_wizard;
        EXPECT_TRUE(button->isEnabled());
        WhenShown<CCustomSchemaWizardDlg>([&](CCustomSchemaWizardDlg* w) {
            wizardSource = w->DataSourceList()->currentText();
            QStringList shown;
            AnswerPrompts({S("FromPage_PS")}, &shown);
            w->OnCommand(KQ_CSW_CREATE_NEW);
            // Waits on w directly, because WaitForLoad uses the fixture's own wizard, which is
            // null in this test.
            EXPECT_TRUE(QTest::qWaitFor([w] { return !w->IsLoading(); }, 30000));
            w->ObjectList()->SetCheck(0, true);
            // OK brings the save question, and the box answer set above says Yes, so the schema is
            // stored before the wizard closes.
            QTest::mouseClick(w->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // Read after the click has returned, which is when the wizard has closed and the page has
        // had its chance to refresh the list.
        QComboBox* schemas = d->SettingsPage()->m_defaultSchema;
        for (int i = 0; i < schemas->count(); ++i)
            listed << schemas->itemText(i);
        // Closes the properties dialog; ExecuteCommand would not return otherwise.
        d->reject();
    });
    pane.ExecuteCommand(KQ_NAV_PROPERTIES);
    // The checks inside the handler run only if the dialog appeared, so this flag keeps the test
    // from passing without it.
    EXPECT_TRUE(propertiesShown);
    EXPECT_EQ(wizardSource, kSqlite);
    EXPECT_TRUE(listed.contains(S("FromPage_PS"))) << listed.join(S(",")).toStdString();
    EXPECT_FALSE(Registered(kSqlite, S("FromPage_PS")).isEmpty());
}

} // namespace
