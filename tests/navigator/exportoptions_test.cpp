// The export options menus on the stored setting (checks, commands writing the setting back),
// the save chooser of a text export, and the export under the long-operation dialog.

#include "compare/reports/listexport.h"
#include "controls/kqmenu.h"
#include "controls/recordgridmodel.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "navigator/exportoptions.h"

#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>

namespace {

// Drives the export menus, the save chooser and the list export against a settings store in a
// temporary folder. The menu tests write the setting, build or trigger the menus, then compare
// three views of one flags word: the stored value, the check marks and the flags the menus return.
// The chooser and export tests replace the desktop and the message boxes with recorders, so they
// can read what was asked or shown.
const QString kSection = QStringLiteral("ComparProperties");
const QString kName = QStringLiteral("Save As Profile");

// Each test gets a new fixture and so an empty store, which the "none stored" case relies on. The
// scope is declared after the folder and is therefore destroyed first, while the folder still
// exists.
class ExportOptions : public ::testing::Test
{
protected:
    ExportOptions() : dir(kqtest::ProcessTempDir() + QStringLiteral("/exportoptions-XXXXXX"))
    {
        KQStoreContext c;
        c.productTitle = QStringLiteral("VYM: Tidewell 4.0");
        c.productVersion = QStringLiteral("4.0");
        c.appSettingsFolder = dir.path() + QStringLiteral("/app/");
        scope = std::make_unique<KQStoreContextScope>(c);
    }
    // Walks the ids upwards, so the expected lists must be in ascending order; an id without an
    // action is skipped.
    QList<int> Checked(const CKQMenu* menu) const
    {
        QList<int> ids;
        for (int id = 6201; id <= 6208; ++id)
            if (QAction* a = menu->FindAction(id); a && a->isChecked())
                ids << id;
        return ids;
    }
    // Reads the store, not the menus. The default of -1 tells a missing setting from a stored 0.
    int Stored() const { return KQGetSettingInt(kSection, kName, -1, 0); }

    QTemporaryDir dir;
    std::unique_ptr<KQStoreContextScope> scope;
    QWidget owner;
};

TEST_F(ExportOptions, MenusShowTheStoredSettingNormalised)
{
    // The row without a stored value must stay first, as nothing removes the setting once a round
    // has written it. In 0x33 the bits 0x10 and 0x20 are two delimiters at once, so both give way
    // to comma, 0x40: 0x43.
    const struct
    {
        int stored; // -1: none stored
        QList<int> checked;
        int after;
    } cases[] = {
        {-1, {6201, 6202, 6207}, 67},
        {0x63, {6201, 6202, 6208}, 0x63},
        {0x33, {6201, 6202, 6207}, 0x43},
        {0, {6202, 6207}, 0x42},
        {0x7F, {6201, 6202, 6207}, 0x43},
        {0x28, {6204, 6206}, 0x28},
    };
    for (const auto& c : cases) {
        if (c.stored >= 0) {
            ASSERT_TRUE(KQSetSettingInt(kSection, kName, c.stored));
        }
        // Built anew for each row, because constructing the menus reads the setting and writes the
        // normalised value back.
        CExportOptionsMenus menus(&owner);
        EXPECT_EQ(Checked(menus.GetMenu()), c.checked) << "stored " << c.stored;
        EXPECT_EQ(Stored(), c.after) << "stored " << c.stored;
        EXPECT_EQ(menus.GetExportFlags(), c.after);
        EXPECT_EQ(menus.GetMenu()->GetPopups().size(), 2);
    }
}

TEST_F(ExportOptions, EveryCommandWritesTheFlagsTheMenusShow)
{
    ASSERT_TRUE(KQSetSettingInt(kSection, kName, 67));
    CExportOptionsMenus menus(&owner);
    // Every step starts from the state the previous one left, so the order matters. From 67, which
    // is 0x43, titles off clears 1 and gives 0x42; space then sets both 0x20 and 0x40 for 0x62; no
    // qualifier swaps 2 for 8, giving 0x68.
    const struct
    {
        int command;
        int stored;
        QList<int> checked;
    } steps[] = {
        {6201, 0x42, {6202, 6207}},       // titles off
        {6208, 0x62, {6202, 6208}},       // space
        {6204, 0x68, {6204, 6208}},       // no qualifier
        {6204, 0x68, {6204, 6208}},       // chosen again: stays
        {6203, 0x64, {6203, 6208}},       // apostrophe
        {6205, 0x14, {6203, 6205}},       // tab
        {6201, 0x15, {6201, 6203, 6205}}, // titles on
        {6206, 0x25, {6201, 6203, 6206}},
        {6202, 0x23, {6201, 6202, 6206}},
        {6207, 0x43, {6201, 6202, 6207}},
    };
    for (const auto& s : steps) {
        QAction* action = menus.GetMenu()->FindAction(s.command);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(Stored(), s.stored) << "after " << s.command;
        EXPECT_EQ(Checked(menus.GetMenu()), s.checked) << "after " << s.command;
    }
    // Unchecked behind the menus' back: the default item comes back.
    menus.GetMenu()->CheckItem(6207, false);
    // Asking for the flags is what restores the check, so this call must come before the marks are
    // read.
    EXPECT_EQ(menus.GetExportFlags(), 0x43);
    EXPECT_EQ(Checked(menus.GetMenu()), (QList<int>{6201, 6202, 6207}));
    // The setting changed elsewhere (the other pane's menus): the popup shows it again.
    ASSERT_TRUE(KQSetSettingInt(kSection, kName, 0x18));
    QWidget button;
    menus.Popup(&button);
    EXPECT_EQ(Checked(menus.GetMenu()), (QList<int>{6204, 6205}));
    menus.GetMenu()->close();
}

TEST_F(ExportOptions, SaveChooserGetsTheSuffixAndTheSafeName)
{
    kqtest::RecordingDesktop desktop;
    // The suffix test ignores case, and another extension is kept with ".txt" added after it. An
    // empty answer stays empty and does not turn into a bare ".txt".
    const struct
    {
        const char* name;
        const char* answer;
        const char* path;
    } cases[] = {
        {"orders", "/tmp/x/orders.txt", "/tmp/x/orders.txt"},
        {"orders", "/tmp/x/ORDERS.TXT", "/tmp/x/ORDERS.TXT"},
        {"orders", "/tmp/x/orders", "/tmp/x/orders.txt"},
        {"orders", "/tmp/x/orders.csv", "/tmp/x/orders.csv.txt"},
        {"orders", "", ""},
        {"a/b", "/tmp/x/c.txt", "/tmp/x/c.txt"},
    };
    for (const auto& c : cases) {
        // The recorder adds to its lists, so they are emptied for each row to make the counts
        // below hold.
        desktop.saveFileAsked.clear();
        desktop.saveSuffixAsked.clear();
        desktop.saveFileAnswer = QString::fromUtf8(c.answer);
        EXPECT_EQ(KQChooseTextExportFile(&owner, QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.path));
        EXPECT_EQ(desktop.saveSuffixAsked, QStringList{QStringLiteral("txt")});
        // Asserted because the next lines index the entry, whose parts are joined by "|": the
        // second is the proposed path, the last the file filter.
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        // The safe name in the folder the picker starts in (never the working folder).
        const QString proposal = desktop.saveFileAsked[0].section(QLatin1Char('|'), 1, 1);
        EXPECT_TRUE(QFileInfo(proposal).isAbsolute()) << proposal.toStdString();
        EXPECT_EQ(QFileInfo(proposal).fileName(),
                  QString::fromUtf8(c.name).replace(QLatin1Char('/'), QLatin1Char('_')));
        EXPECT_TRUE(desktop.saveFileAsked[0].endsWith(QStringLiteral("|Text Files (*.txt)")));
    }
}

TEST_F(ExportOptions, ExportUnderTheLongOperationDialog)
{
    kqtest::RecordingBoxes boxes;
    KQGridData grid;
    grid.InsertColumn(0, QStringLiteral("name"));
    const QStringList cells{QStringLiteral("O'Brien")};
    grid.store.AddRow(&cells, 0, 0, 0);
    // Flags 67 mean titles, double quotes and comma; with a single column no comma appears. The
    // apostrophe needs no escaping inside double quotes, and each line ends in CR LF. The second
    // path lies in a folder that doesn't exist: the export returns 0, shows one box naming the
    // path and leaves no file.
    const struct
    {
        QString path;
        int result;
        QByteArray bytes;
    } cases[] = {
        {dir.filePath(QStringLiteral("rows.txt")), 1, "\"name\"\r\n\"O'Brien\"\r\n"},
        {dir.filePath(QStringLiteral("missing/rows.txt")), 0, {}},
    };
    for (const auto& c : cases) {
        boxes.texts.clear();
        KQListExportInfo info;
        info.fileName = c.path;
        info.list = &grid;
        info.listKind = 12;
        info.flags = 67;
        EXPECT_EQ(KQRunListExport(&owner, &info), c.result);
        QFile f(c.path);
        if (c.result == 1) {
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.bytes);
            EXPECT_TRUE(boxes.texts.isEmpty());
        } else {
            EXPECT_FALSE(f.exists());
            EXPECT_EQ(boxes.texts,
                      QStringList{QStringLiteral("Error of saving into file %1").arg(c.path)});
        }
    }
}

} // namespace
