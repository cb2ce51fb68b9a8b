// The tools library's Create New Workspace and Select Schemas dialogs offscreen, and the exports
// that run them: the documents folder of a private home, typed locations, the folder picker,
// every failure of OK with its message, the caller's buffer, and the schema list's check boxes.

#include "core/documents/workspace.h"
#include "tools/brimlet.h"
#include "tools/ui/adddatasourcedlg.h"
#include "tools/ui/createworkspacedlg.h"
#include "tools/ui/selectschemasdlg.h"

#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace {

using namespace kqtest;

// Drives the dialogs with synthetic keys and clicks, then checks what they leave on disk, in the
// recorded message texts and in the caller's variables. The workspace tests share a fixture that
// points HOME at a temporary folder, so the files they make stay inside it. A dialog built in a
// test is shown and clicked in place. An exported function blocks until its dialog closes, so a
// polling timer has to be armed before the call and does the clicking from inside it. The schema
// tests read and change rows through the dialog's tree widget.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs f on the modal dialog of that class once it shows (the exports run theirs with exec).
template <class Dialog> void WhenShown(std::function<void(Dialog*)> f)
{
    // The timer must outlive this function, which returns before the dialog exists, so it lives on
    // the heap and is released once its dialog has been found.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // No modal widget yet and a modal widget of another class both give null here, and the
        // polling goes on. Timers for two dialog classes can therefore wait side by side, each
        // taking its own.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // Stopped before f runs: f sends clicks and may let events be processed, and another
            // tick would then run it a second time on the same dialog.
            timer->stop();
            // The code runs inside the timer's own timeout signal, so deleting it directly would
            // destroy the sender while it is still emitting.
            timer->deleteLater();
            f(dialog);
        }
    });
    timer->start();
}

// ---- Create New Workspace -------------------------------------------------------------------

// A private home whose documents folder exists: QStandardPaths reads HOME at every call.
class CreateWorkspace : public testing::Test
{
protected:
    // HOME is switched before a test body builds a dialog, because the dialog's first location
    // comes from it. A failed ASSERT here makes googletest skip the test body, so no workspace is
    // made in a folder that was not set up.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The environment belongs to the whole process. The old value is kept so that TearDown can
        // put it back before the temporary folder goes, and later tests in the same run do not
        // inherit a home that no longer exists.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        documents = home.path() + S("/Documents");
        ASSERT_TRUE(QDir().mkpath(documents));
    }
    void TearDown() override { qputenv("HOME", savedHome); }

    // Types the name as keys into the dialog's name edit.
    static void TypeName(CCreateWorkspaceDlg& dialog, const QString& name)
    {
        // Moving the focus matters beyond the typing: a location edit that had it loses it, and
        // that is when a typed location becomes the base folder to which the name is appended.
        dialog.NameEdit()->setFocus();
        QTest::keyClicks(dialog.NameEdit(), name);
    }

    // googletest builds a new fixture object for each test, so each starts with an empty home of
    // its own, removed again when this member is destroyed.
    QTemporaryDir home{ProcessTempDir() + S("/home-XXXXXX")};
    QByteArray savedHome;
    QString documents;
    // Collects the message texts in order. A test that runs several dialogs has to clear the list
    // between them if it compares the whole of it.
    RecordingBoxes boxes;
};

// The name is used twice, for the folder and for the file in it: Sales gives
// Documents/Sales/Sales.vym. Before a name is typed, the location shows the base folder with its
// trailing slash.
TEST_F(CreateWorkspace, NameInTheDocumentsFolderMakesItsFolderAndAnEmptyWorkspace)
{
    CCreateWorkspaceDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), S("Create New Workspace"));
    EXPECT_EQ(dialog.LocationEdit()->text(), documents + S("/"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    TypeName(dialog, S("Sales"));
    EXPECT_EQ(dialog.LocationEdit()->text(), documents + S("/Sales"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    SaveScreenshot(&dialog, S("named"));

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
    const QString path = documents + S("/Sales/Sales.vym");
    EXPECT_EQ(dialog.GetResultPath(), path);
    ASSERT_TRUE(QFileInfo::exists(path));
    // Loading through the workspace class proves the file can be read back, with the typed name
    // stored inside it and not just in its path.
    KQWorkspace loaded{QString(), QString()};
    ASSERT_EQ(loaded.Load(path), 1);
    EXPECT_EQ(loaded.GetName(), S("Sales"));
    QStringList names;
    loaded.GetConnectionNames(&names);
    EXPECT_TRUE(names.isEmpty());
    // The raw bytes are checked too, because an empty list of names after loading would look the
    // same whether the connections element was written empty or left out.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<connections"));
}

// A location typed before the name is taken as the base folder: after Work and then A, the base is
// Work/ and the edit shows Work/A. Work is created beforehand so that A is the one level still
// missing when OK is clicked.
TEST_F(CreateWorkspace, TypedLocationBecomesTheFolderOfTheNextName)
{
    CCreateWorkspaceDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString work = home.path() + S("/Work");
    ASSERT_TRUE(QDir().mkpath(work));
    dialog.LocationEdit()->setFocus();
    // With the old text selected, the first key replaces it; otherwise the typed path would be
    // added to the documents folder already shown.
    dialog.LocationEdit()->selectAll();
    QTest::keyClicks(dialog.LocationEdit(), work);
    TypeName(dialog, S("A")); // leaving the location edit
    EXPECT_EQ(dialog.GetBaseFolder(), work + S("/"));
    EXPECT_EQ(dialog.LocationEdit()->text(), work + S("/A"));

    // OK makes the one missing folder level.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(QFileInfo::exists(work + S("/A/A.vym")));
}

// Choosing a folder replaces the base and keeps the typed name, so Documents/Orders becomes Orders
// directly under the home folder, although the picker's answer has neither a trailing slash nor
// the name.
TEST_F(CreateWorkspace, FolderPickerChoosesTheFolder)
{
    RecordingDesktop desktop;
    CCreateWorkspaceDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TypeName(dialog, S("Orders"));

    // Cancelled: nothing changes.
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.folderAsked.size(), 1);
    // The recorded entry is the title, a bar and the starting folder. The picker starts in the
    // base folder without the name, since Documents/Orders does not exist yet.
    EXPECT_EQ(desktop.folderAsked.at(0), S("Choose folder|") + documents + S("/"));
    EXPECT_EQ(dialog.LocationEdit()->text(), documents + S("/Orders"));

    desktop.folderAnswer = home.path();
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.LocationEdit()->text(), home.path() + S("/Orders"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.GetResultPath(), home.path() + S("/Orders/Orders.vym"));
}

TEST_F(CreateWorkspace, OkIsEnabledOnlyForANameThatMakesAFile)
{
    CCreateWorkspaceDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // One step of a running sequence: act changes the name edit, and enabled is the state OK must
    // have right after it.
    struct Step
    {
        const char* label;
        std::function<void()> act;
        bool enabled;
    };
    QLineEdit* name = dialog.NameEdit();
    // The steps build on one another in a single dialog, so their order counts. Five backspaces
    // undo the five letters of Sales, the three blanks then stay, and the later keys turn them
    // into blanks followed by x and finally by x/y.
    const Step steps[] = {
        {"before the first key", [] {}, false},
        {"a name", [&] { QTest::keyClicks(name, S("Sales")); }, true},
        {"the name emptied",
         [&] {
             for (int i = 0; i < 5; ++i)
                 QTest::keyClick(name, Qt::Key_Backspace);
         },
         false},
        {"blanks only", [&] { QTest::keyClicks(name, S("   ")); }, false},
        {"a name again", [&] { QTest::keyClicks(name, S("x")); }, true},
        {"a name holding /", [&] { QTest::keyClicks(name, S("/y")); }, false},
    };
    name->setFocus();
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(dialog.OkButton()->isEnabled(), step.enabled) << step.label;
    }
    // Return on a disabled OK makes nothing.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The path is built from what the edit holds by now, three blanks and x/y, which is the folder
    // a wrongly accepted Return would have aimed at.
    EXPECT_FALSE(QFileInfo::exists(documents + S("/   x/y")));
}

TEST_F(CreateWorkspace, EachFailureOfOkIsToldAndEndsTheDialogWithZero)
{
    const QString existing = documents + S("/Old");
    ASSERT_TRUE(QDir().mkpath(existing));
    const QString oldFile = existing + S("/Old.vym");
    {
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<workspace><name>kept</name></workspace>\n");
    }
    // Taken before the first dialog runs, so that rewriting the file with the same bytes would
    // still show up at the end.
    const QDateTime oldTime = QFileInfo(oldFile).lastModified();
    const QString plainFile = documents + S("/plain.txt");
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder\n");
    }
    struct Case
    {
        const char* label;
        QString location;  // empty: the documents folder + the name
        bool locationLast; // the location typed after the name (it is then the whole location)
        QString name;
        // 0 sets no limit, as in the first three cases, which fail for other reasons. A positive
        // value is the size of the buffer the path must fit, its terminating zero included.
        int maxPathBytes;
        QString message;
        // A path that must still be missing after the failure; left empty, the check is skipped
        // because the path in question existed before.
        QString notMade;
    };
    // Two levels are missing here, no and such, and the workspace folder would be a third, while
    // OK creates a single level.
    const QString missingParent = home.path() + S("/no/such");
    // The last case sets the limit to the exact UTF-8 length of the path. That leaves no byte for
    // the terminator, so it is the largest limit that still has to be refused, and the refusal has
    // to come before the folder is made.
    const Case cases[] = {
        {"the parent folder is missing", missingParent, false, S("B"), 0,
         S("Cannot create the specified workspace directory"), missingParent},
        {"the workspace file exists",
         {},
         false,
         S("Old"),
         0,
         S("Workspace %1 already exists").arg(oldFile),
         {}},
        {"the location is a file", plainFile, true, S("C"), 0,
         S("Cannot create the file specified."), plainFile + S("/C.vym")},
        {"the path does not fit the caller's buffer",
         {},
         false,
         S("Long"),
         static_cast<int>((documents + S("/Long/Long.vym")).toUtf8().size()),
         S("The workspace path %1 is too long.").arg(documents + S("/Long/Long.vym")),
         documents + S("/Long")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        boxes.texts.clear();
        CCreateWorkspaceDlg dialog;
        dialog.SetMaxPathBytes(c.maxPathBytes);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const auto typeLocation = [&] {
            dialog.LocationEdit()->setFocus();
            dialog.LocationEdit()->selectAll();
            QTest::keyClicks(dialog.LocationEdit(), c.location);
        };
        if (!c.location.isEmpty() && !c.locationLast)
            typeLocation();
        TypeName(dialog, c.name);
        if (!c.location.isEmpty() && c.locationLast)
            typeLocation();
        if (!c.location.isEmpty()) {
            // Typed first, the location is a base and gains a slash and the name. Typed last, it
            // stands as the whole workspace folder, which is how plain.txt itself becomes the
            // place where C.vym should go.
            EXPECT_EQ(dialog.LocationEdit()->text(),
                      c.locationLast ? c.location : c.location + S("/") + c.name);
        }
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // A failure ends with the same result as a cancel, so the single message and the empty
        // result path are what set it apart.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(boxes.texts, QStringList{c.message});
        EXPECT_TRUE(dialog.GetResultPath().isEmpty());
        if (!c.notMade.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.notMade));
        }
    }
    // The workspace that was there keeps its bytes and its time.
    QFile f(oldFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<workspace><name>kept</name></workspace>\n"));
    EXPECT_EQ(QFileInfo(oldFile).lastModified(), oldTime);
}

// Both ways out are tried after a name is typed, when OK would have worked. Escape is sent to the
// name edit, which does not use the key, so it travels up to the dialog and rejects it.
TEST_F(CreateWorkspace, CancelAndEscapeMakeNothing)
{
    for (bool escape : {false, true}) {
        CCreateWorkspaceDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        TypeName(dialog, S("Gone"));
        if (escape)
            QTest::keyClick(dialog.NameEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(QFileInfo::exists(documents + S("/Gone")));
    }
}

// The buffers are filled with 0x7f, a byte that differs from the terminator and from the
// characters of the path, so any byte the export writes can be told from one it left alone.
TEST_F(CreateWorkspace, ExportWritesThePathIntoTheCallersBuffer)
{
    // OK: the path with its terminator, the rest of the buffer untouched.
    std::vector<char> buffer(4096, '\x7f');
    WhenShown<CCreateWorkspaceDlg>([](CCreateWorkspaceDlg* dialog) {
        dialog->NameEdit()->insert(S("Ünïcode"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // Then the Add Data Source dialog of the new workspace, cancelled.
    bool addShown = false;
    // Armed together with the first timer, because both dialogs open within the one export call.
    // Rejecting this one does not change the result: the workspace exists by then and the call
    // still answers 1.
    WhenShown<CAddDataSourceDlg>([&addShown](CAddDataSourceDlg* dialog) {
        addShown = true;
        dialog->reject();
    });
    ASSERT_EQ(VYM_CreateWorkSpace(buffer.data(), static_cast<int>(buffer.size())), 1);
    // The length is counted in UTF-8 bytes, not characters, since Ü and ï take two bytes each and
    // the index below would otherwise fall inside the path.
    const QByteArray expected = (documents + S("/Ünïcode/Ünïcode.vym")).toUtf8();
    EXPECT_EQ(QByteArray(buffer.data()), expected);
    // The terminator sits at index size, so size + 1 is the first byte that must have kept its
    // filling.
    EXPECT_EQ(buffer[static_cast<std::size_t>(expected.size()) + 1], '\x7f');
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(expected)));
    EXPECT_TRUE(addShown);

    // Cancel: 0 and the buffer untouched.
    std::vector<char> untouched(64, '\x7f');
    WhenShown<CCreateWorkspaceDlg>([](CCreateWorkspaceDlg* dialog) {
        QTest::keyClicks(dialog->NameEdit(), S("X"));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    // No timer waits for the Add Data Source dialog here or in the refused call below. If it
    // opened without a new workspace, nothing would close it and the call would not return.
    EXPECT_EQ(VYM_CreateWorkSpace(untouched.data(), static_cast<int>(untouched.size())), 0);
    EXPECT_EQ(untouched, std::vector<char>(64, '\x7f'));

    // A buffer too small for the path: refused before anything is made.
    std::vector<char> small(16, '\x7f');
    WhenShown<CCreateWorkspaceDlg>([](CCreateWorkspaceDlg* dialog) {
        QTest::keyClicks(dialog->NameEdit(), S("Small"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    // The part /Documents/Small/Small.vym alone takes 26 bytes, so 16 are too few wherever the
    // temporary home lies.
    EXPECT_EQ(VYM_CreateWorkSpace(small.data(), static_cast<int>(small.size())), 0);
    EXPECT_EQ(small, std::vector<char>(16, '\x7f'));
    EXPECT_FALSE(QFileInfo::exists(documents + S("/Small")));
    // The one message belongs to the refused buffer; neither the successful call nor the cancelled
    // one may add a text.
    EXPECT_EQ(boxes.texts.size(), 1);
}

// ---- Select Schemas -------------------------------------------------------------------------

// A click on a check box's indicator (the box may be wider than its text).
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Turns the list into one string per top-level row, such as A [x] or B [ ], so that order, names
// and check states are compared in one go.
QStringList Rows(const CSelectSchemasDlg& dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = dialog.List()->topLevelItem(i);
        rows << item->text(0) + (item->checkState(0) == Qt::Checked ? S(" [x]") : S(" [ ]"));
    }
    return rows;
}

// Sets the state on the item itself instead of clicking it. The name must match exactly one row;
// if it does not, the ASSERT leaves only this helper, and the calling test goes on with the
// failure recorded.
void SetChecked(CSelectSchemasDlg& dialog, const QString& name, bool checked)
{
    const auto found = dialog.List()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    found.first()->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

TEST(SelectSchemas, OkListsTheUncheckedNamesInListOrder)
{
    struct Case
    {
        const char* label;
        QStringList schemas;
        QStringList rows;
        std::function<void(CSelectSchemasDlg&)> act;
        QStringList unchecked;
    };
    const QStringList abc{S("A"), S("B"), S("C")};
    // Where several names are expected they follow the list, not the order of the clicks. In the
    // case that switches all off, C is checked again before A, and B alone remains to be reported.
    const Case cases[] = {
        {"B unchecked",
         abc,
         {S("A [x]"), S("B [x]"), S("C [x]")},
         [](CSelectSchemasDlg& d) { SetChecked(d, S("B"), false); },
         {S("B")}},
        {"all checked", abc, {S("A [x]"), S("B [x]"), S("C [x]")}, [](CSelectSchemasDlg&) {}, {}},
        {"Check / Uncheck All off",
         abc,
         {S("A [x]"), S("B [x]"), S("C [x]")},
         [](CSelectSchemasDlg& d) { ClickBox(d.AllBox()); },
         abc},
        {"all off, then A and C on again",
         abc,
         {S("A [x]"), S("B [x]"), S("C [x]")},
         [](CSelectSchemasDlg& d) {
             ClickBox(d.AllBox());
             SetChecked(d, S("C"), true);
             SetChecked(d, S("A"), true);
         },
         {S("B")}},
        {"an empty name among others is left out",
         {S("A"), S(""), S("B")},
         {S("A [x]"), S("B [x]")},
         [](CSelectSchemasDlg& d) { SetChecked(d, S("A"), false); },
         {S("A")}},
        {"the first name empty: no rows, nothing skipped",
         {S(""), S("A"), S("B")},
         {},
         [](CSelectSchemasDlg&) {},
         {}},
        {"no names", {}, {}, [](CSelectSchemasDlg&) {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CSelectSchemasDlg dialog(c.schemas);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), S("Please select schemas names for connection"));
        EXPECT_EQ(dialog.List()->headerItem()->text(0), S("Database Schemas"));
        EXPECT_EQ(dialog.AllBox()->text(), S("Check / Uncheck All"));
        EXPECT_EQ(Rows(dialog), c.rows);
        // The box starts checked together with the rows, and starts off when there is no row for
        // it to speak for.
        EXPECT_EQ(dialog.AllBox()->isChecked(), !c.rows.isEmpty());
        c.act(dialog);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(dialog.GetUnchecked(), c.unchecked);
    }
}

TEST(SelectSchemas, CheckAllTurnsEveryRowOnAndOff)
{
    CSelectSchemasDlg dialog({S("public"), S("sales"), S("audit")});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Unchecking one row by hand leaves the all box checked. The next click therefore turns it off
    // and clears the other two rows, instead of switching sales back on.
    SetChecked(dialog, S("sales"), false);
    SaveScreenshot(&dialog, S("list"));
    ClickBox(dialog.AllBox()); // off: every row off
    EXPECT_EQ(Rows(dialog), (QStringList{S("public [ ]"), S("sales [ ]"), S("audit [ ]")}));
    ClickBox(dialog.AllBox()); // on: every row on
    EXPECT_EQ(Rows(dialog), (QStringList{S("public [x]"), S("sales [x]"), S("audit [x]")}));
}

// The list passed in already holds a name. OK appends to it, so kept stays in front and A and C
// follow in list order although C was unchecked first; the other three ways out leave it as it
// was.
TEST(SelectSchemas, ExportAnswersTheUncheckedNamesOnlyAfterOk)
{
    QWidget parent;
    const QStringList schemas{S("A"), S("B"), S("C")};
    struct Case
    {
        const char* label;
        std::function<void(CSelectSchemasDlg*)> act;
        int result;
        QStringList unchecked;
    };
    const Case cases[] = {
        {"OK with A and C off",
         [](CSelectSchemasDlg* d) {
             SetChecked(*d, S("C"), false);
             SetChecked(*d, S("A"), false);
             QTest::mouseClick(d->OkButton(), Qt::LeftButton);
         },
         1,
         {S("kept"), S("A"), S("C")}},
        {"Cancel",
         [](CSelectSchemasDlg* d) {
             SetChecked(*d, S("A"), false);
             QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
         },
         0,
         {S("kept")}},
        {"Escape",
         [](CSelectSchemasDlg* d) {
             SetChecked(*d, S("A"), false);
             QTest::keyClick(d, Qt::Key_Escape);
         },
         0,
         {S("kept")}},
        {"the close button", [](CSelectSchemasDlg* d) { d->close(); }, 0, {S("kept")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList unchecked{S("kept")};
        // Shows that the callback really ran, for the checks inside it would otherwise be skipped
        // unnoticed. After the call the pointer is compared with null and not followed, as the
        // dialog may be gone.
        CSelectSchemasDlg* seen = nullptr;
        WhenShown<CSelectSchemasDlg>([&](CSelectSchemasDlg* d) {
            seen = d;
            EXPECT_EQ(d->parentWidget(), &parent);
            c.act(d);
        });
        EXPECT_EQ(VYM_SelectSchemasList(&parent, &schemas, &unchecked), c.result);
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(unchecked, c.unchecked);
    }
    QStringList names{S("x")};
    VYM_ClearIgnoreSchemasPos(&names);
    EXPECT_TRUE(names.isEmpty());
}

} // namespace
