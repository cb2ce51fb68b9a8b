// The tools library as the program sees it: its loaders fill the windows' image lists with
// pictures of the list's size, its splash shows and closes, and its dialog exports refuse
// null arguments without showing anything.

#include "controls/imagelist.h"
#include "tools/brimlet.h"
#include "tools/data/pictureorder.h"
#include "tools/imagelists.h"
#include "tools/ui/picturecache.h"
#include "tools/ui/splashscreen.h"
#include "vtwizard/fellwick.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Checks the picture loaders, the splash and the handling of null arguments through the library's
// exports. Loaders() builds a table whose rows pair a load call with a list size and the pictures
// it should append; the size test and the picture sheet both walk that table, so a row added there
// is covered by both. The splash tests share one KQSplashScreen instance, so each closes what it
// showed. The null tests compare the number of top-level widgets before and after the calls.
struct LoaderCase
{
    const char* name;
    QSize size;
    // Answers the number of pictures appended. State, kind or flag is already bound, so loaders
    // with different signatures fit one table.
    std::function<int(KQImageList*)> load;
    KQPictureList expected;
};

// Makes 37 rows: three states times ten toolbars, then menu, tree, status bar, two tree list
// variants, property tabs and trademark.
std::vector<LoaderCase> Loaders()
{
    std::vector<LoaderCase> cases;
    const QSize toolbar(24, 24);
    const QSize small(16, 16);
    // State 0 is normal, 1 hot and 2 disabled. Toolbar kinds 2 and 6 are left out below because
    // they append nothing.
    for (int state : {0, 1, 2}) {
        for (int kind : {0, 1, 3, 4, 5})
            cases.push_back(
                {"toolbar", toolbar,
                 [=](KQImageList* l) { return VYM_LoadToolBarImageList(l, state, kind); },
                 KQToolBarPictures(state, kind)});
        for (int kind : {4, 7})
            cases.push_back(
                {"differences", toolbar,
                 [=](KQImageList* l) { return VYM_LoadToolBarImageListDiffDlg(l, state, kind); },
                 KQDiffToolBarPictures(state, kind)});
        cases.push_back(
            {"record details", toolbar,
             [=](KQImageList* l) { return VYM_LoadToolBarImageListSinglDiffDlg(l, state); },
             KQRecordDetailsToolBarPictures(state)});
        cases.push_back(
            {"schema list", toolbar,
             [=](KQImageList* l) { return VYM_LoadToolBarImageListPersonalSchemaDlg(l, state); },
             KQSchemaListToolBarPictures(state)});
        cases.push_back(
            {"schema actions", toolbar,
             [=](KQImageList* l) { return VYM_LoadToolBarImageListPersonalSchemaActDlg(l, state); },
             KQSchemaActionToolBarPictures(state)});
    }
    cases.push_back({"menu", small, VYM_LoadMenuImageList, KQMenuPictures()});
    cases.push_back({"tree", small, VYM_LoadTreeImageList, KQTreePictures()});
    cases.push_back({"status bar", small, VYM_LoadStatusBarImageList, KQStatusBarPictures()});
    for (int flag : {0, 1})
        cases.push_back({"tree list", small,
                         [=](KQImageList* l) {
                             // This export returns nothing, so the row answers the list's whole
                             // count instead. That equals the number appended only when the list
                             // starts empty.
                             VYM_LoadTreeListImageList(l, flag);
                             return l ? l->GetImageCount() : 0;
                         },
                         KQTreeListPictures(flag != 0)});
    cases.push_back(
        {"property tabs", small, VYM_LoadTabPropertiesImageList, KQTabPropertiesPictures()});
    cases.push_back(
        {"trademark", QSize(101, 57), VYM_LoadZOTremontTMImageList, KQTrademarkPictures()});
    return cases;
}

// Checks the loader's answer and the list's own count separately, so a loader that reports
// pictures it did not append fails.
TEST(BrimletLoaders, EveryPictureHasTheListsSize)
{
    for (const LoaderCase& c : Loaders()) {
        KQImageList list(c.size);
        ASSERT_EQ(c.load(&list), c.expected.size()) << c.name;
        ASSERT_EQ(list.GetImageCount(), c.expected.size()) << c.name;
        for (int i = 0; i < list.GetImageCount(); ++i) {
            const QIcon icon = list.Icon(i);
            ASSERT_FALSE(icon.isNull()) << c.name << " " << i;
            // QIcon::pixmap may answer something smaller than asked for but does not scale up, so
            // an equal size shows that the picture is large enough for the list.
            const QPixmap pixmap = icon.pixmap(c.size);
            EXPECT_FALSE(pixmap.isNull()) << c.name << " " << i;
            EXPECT_EQ(pixmap.size(), c.size) << c.name << " " << i;
        }
    }
}

// One empty icon goes in first, so 1 + 17 + 17 gives 35 entries. Index 0 must stay the empty icon,
// and pictures 1 to 17 of the first load must equal 18 to 34 of the second.
TEST(BrimletLoaders, ALoaderCalledTwiceAppendsTwiceAndNeverClears)
{
    KQImageList list(QSize(16, 16));
    list.Add(QIcon());
    EXPECT_EQ(VYM_LoadTreeImageList(&list), 17);
    EXPECT_EQ(VYM_LoadTreeImageList(&list), 17);
    ASSERT_EQ(list.GetImageCount(), 35);
    EXPECT_TRUE(list.Icon(0).isNull());
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(list.Icon(i).pixmap(16, 16).toImage(), list.Icon(i + 17).pixmap(16, 16).toImage())
            << i;
}

TEST(BrimletLoaders, UnknownKindsAndNullListsAppendNothing)
{
    KQImageList list(QSize(24, 24));
    for (int kind : {2, 6})
        for (int state : {0, 1, 2})
            EXPECT_EQ(VYM_LoadToolBarImageList(&list, state, kind), 0);
    EXPECT_EQ(list.GetImageCount(), 0);

    // Counted before the null calls and compared after them, so an error window left open would
    // show up as a difference.
    const int windows = QApplication::topLevelWidgets().size();
    EXPECT_EQ(VYM_LoadToolBarImageList(nullptr, 0, 0), 0);
    EXPECT_EQ(VYM_LoadToolBarImageListDiffDlg(nullptr, 0, 4), 0);
    EXPECT_EQ(VYM_LoadToolBarImageListSinglDiffDlg(nullptr, 0), 0);
    EXPECT_EQ(VYM_LoadToolBarImageListPersonalSchemaDlg(nullptr, 0), 0);
    EXPECT_EQ(VYM_LoadToolBarImageListPersonalSchemaActDlg(nullptr, 0), 0);
    EXPECT_EQ(VYM_LoadMenuImageList(nullptr), 0);
    EXPECT_EQ(VYM_LoadTreeImageList(nullptr), 0);
    EXPECT_EQ(VYM_LoadStatusBarImageList(nullptr), 0);
    VYM_LoadTreeListImageList(nullptr, 0);
    EXPECT_EQ(VYM_LoadTabPropertiesImageList(nullptr), 0);
    EXPECT_EQ(VYM_LoadZOTremontTMImageList(nullptr), 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

// Compares each pair once, 17 * 16 / 2 = 136 comparisons, so a picture used at two tree positions
// is reported with both indexes.
TEST(BrimletLoaders, TheTreePicturesAreAllDifferent)
{
    KQImageList list;
    ASSERT_EQ(KQCreateTreeImageList(list), 17);
    EXPECT_EQ(list.IconSize(), QSize(16, 16));
    for (int i = 0; i < 17; ++i)
        for (int j = i + 1; j < 17; ++j)
            EXPECT_NE(list.Icon(i).pixmap(16, 16).toImage(), list.Icon(j).pixmap(16, 16).toImage())
                << i << " and " << j;
}

// Every disabled picture of the navigation and comparison toolbars is greyed, also where the
// navigation buttons and the XML report buttons name one picture for all three states.
TEST(BrimletLoaders, HotPicturesAreTheNormalOnesAndDisabledOnesAreGreyed)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        KQImageList normal(QSize(24, 24));
        KQImageList hot(QSize(24, 24));
        KQImageList disabled(QSize(24, 24));
        VYM_LoadToolBarImageList(&normal, 0, kind);
        VYM_LoadToolBarImageList(&hot, 1, kind);
        ASSERT_EQ(VYM_LoadToolBarImageList(&disabled, 2, kind), normal.GetImageCount());
        for (int i = 0; i < normal.GetImageCount(); ++i) {
            const QImage n = normal.Icon(i).pixmap(24, 24).toImage();
            if (kind == 1) {
                EXPECT_EQ(hot.Icon(i).pixmap(24, 24).toImage(), n) << i;
            }
            const QImage d = disabled.Icon(i).pixmap(24, 24).toImage();
            // A picture left unchanged could pass the pixel test if it were grey already, so it
            // must also differ from the normal one.
            EXPECT_NE(d, n) << i;
            for (int y = 0; y < d.height(); ++y)
                for (int x = 0; x < d.width(); ++x) {
                    // Grey means equal red, green and blue. ASSERT ends the test at the first
                    // coloured pixel instead of reporting up to 576 of them for one 24 by 24
                    // picture.
                    const QColor c = d.pixelColor(x, y);
                    ASSERT_EQ(c.red(), c.green()) << i;
                    ASSERT_EQ(c.green(), c.blue()) << i;
                }
        }
    }
}

// The loaders fill a list the caller has sized; the creators get a list made without a size and
// must set it themselves.
TEST(BrimletLoaders, TheImageListCreatorsMakeTheirSizes)
{
    KQImageList menu;
    KQImageList status;
    KQImageList trademark;
    EXPECT_EQ(KQCreateMenuImageList(menu), 55);
    EXPECT_EQ(KQCreateStatusBarImageList(status), 10);
    EXPECT_EQ(KQCreateTrademarkImageList(trademark), 1);
    EXPECT_EQ(menu.IconSize(), QSize(16, 16));
    EXPECT_EQ(status.IconSize(), QSize(16, 16));
    EXPECT_EQ(trademark.IconSize(), QSize(101, 57));
}

TEST(BrimletLoaders, LoadIconAnswersTheLibrarysPicturesOnly)
{
    // The library keeps the icon and answers the same address again, so a caller must not delete
    // it.
    const QIcon* first = VYM_LoadIcon(310);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isNull());
    EXPECT_EQ(VYM_LoadIcon(310), first); // kept, not made again
    EXPECT_EQ(VYM_LoadIcon(101), nullptr);
    EXPECT_EQ(VYM_LoadIcon(344), nullptr);
    EXPECT_EQ(VYM_LoadIcon(0xFFFFFFFFu), nullptr);
    // 235 and 249 are bitmaps of the status bar and tree and icons of the dialogs' toolbars.
    ASSERT_NE(VYM_LoadIcon(249), nullptr);
    KQImageList tree;
    KQCreateTreeImageList(tree);
    // One number can name two pictures: icon 249 must not come out as the tree's picture at index
    // 13.
    EXPECT_NE(VYM_LoadIcon(249)->pixmap(16, 16).toImage(), tree.Icon(13).pixmap(16, 16).toImage());
}

// Saves every loader's pictures side by side, one row per list, for a look.
TEST(BrimletLoaders, SavesTheirPictures)
{
    const std::vector<LoaderCase> cases = Loaders();
    // 37 rows give a height of 37 * 28 + 8 = 1044. The width has room for 60 toolbar pictures of
    // 24 pixels with a gap of 2; the 55 menu pictures need only 55 * 18 = 990.
    QImage sheet(60 * 26 + 8, static_cast<int>(cases.size()) * 28 + 8, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        // The block ends the painter before the sheet is turned into a pixmap.
        QPainter p(&sheet);
        int y = 4;
        for (const LoaderCase& c : cases) {
            KQImageList list(c.size);
            c.load(&list);
            int x = 4;
            for (int i = 0; i < list.GetImageCount(); ++i) {
                // The trademark picture, 101 by 57, is drawn at 44 by 24 to fit the 28 pixel row;
                // the others keep their size.
                const QSize s = c.size.width() > 24 ? QSize(44, 24) : c.size;
                p.drawPixmap(QRect(QPoint(x, y), s), list.Icon(i).pixmap(c.size));
                x += s.width() + 2;
            }
            y += 28;
        }
    }
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.resize(sheet.size());
    kqtest::SaveScreenshot(&label, QStringLiteral("all"), QStringLiteral("BrimletPictures"));
}

// ------------------------------------------------------------------------------ the splash

TEST(BrimletSplash, ShowTwiceLeavesOneSplash)
{
    // Counts visible windows only, as a closed splash may stay among the top-level widgets until
    // it is destroyed.
    auto splashes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<KQSplashWindow*>(w) && w->isVisible())
                ++n;
        return n;
    };
    // Also shows that no splash was left open before, which the counts below rely on.
    EXPECT_EQ(VYM_CloseSplash(), 0);
    const long long first = VYM_ShowSplash("Version 4.0, build 4.0.27956");
    ASSERT_NE(first, 0);
    EXPECT_EQ(splashes(), 1);
    const long long second = VYM_ShowSplash(nullptr);
    ASSERT_NE(second, 0);
    QApplication::processEvents();
    EXPECT_EQ(splashes(), 1);
    EXPECT_EQ(KQSplashScreen::Instance().Text(), QString());
    EXPECT_EQ(VYM_CloseSplash(), 1);
    EXPECT_EQ(splashes(), 0);
    EXPECT_EQ(VYM_CloseSplash(), 0);
}

TEST(BrimletSplash, KeepsTheFirst127CharactersAndShowsThePicture)
{
    const QByteArray line(200, 'x');
    ASSERT_NE(VYM_ShowSplash(line.constData()), 0);
    EXPECT_EQ(KQSplashScreen::Instance().Text(), QString(127, QLatin1Char('x')));
    QWidget* window = KQSplashScreen::Instance().Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(435, 335));
    EXPECT_EQ(window->property("text").toString().size(), 127);
    EXPECT_TRUE(window->windowFlags() & Qt::SplashScreen);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    VYM_CloseSplash();

    // Multi-byte characters are counted as characters, never cut inside one.
    QString wide;
    // 130 two-byte characters make 260 bytes. A cut at 127 bytes would keep 63 characters and half
    // of the next; the text must hold 127 whole ones, which are 254 bytes.
    for (int i = 0; i < 130; ++i)
        wide += QString::fromUtf8("\xC3\xA9");
    VYM_ShowSplash(wide.toUtf8().constData());
    EXPECT_EQ(KQSplashScreen::Instance().Text(), wide.left(127));
    VYM_CloseSplash();
    QApplication::processEvents();
}

TEST(BrimletSplash, IsCentredAndSavesItsPicture)
{
    ASSERT_NE(VYM_ShowSplash("Version 4.0, build 4.0.27956"), 0);
    QWidget* window = KQSplashScreen::Instance().Window();
    ASSERT_NE(window, nullptr);
    // The whole screen counts, not the area that panels leave free. On an 800 by 600 screen at the
    // origin the window goes to 182, 132, as the integer divisions drop the halves.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->pos(), QPoint(screen.left() + (screen.width() - 435) / 2,
                                    screen.top() + (screen.height() - 335) / 2));
    kqtest::SaveScreenshot(window, QStringLiteral("start"));
    EXPECT_EQ(VYM_CloseSplash(), 1);
}

// ------------------------------------------------------------------------------ null arguments

TEST(BrimletExports, NullArgumentsAnswerZeroAndShowNothing)
{
    const int windows = QApplication::topLevelWidgets().size();
    struct NullCase
    {
        const char* name;
        std::function<int()> call;
    };
    const std::vector<NullCase> cases = {
        {"VYM_AddDSNToWorkSpace(null)", [] { return VYM_AddDSNToWorkSpace(nullptr); }},
        {"VYM_AddDSNToWorkSpaceList(null, list)",
         [] {
             QStringList chosen;
             // Adding the size of the list makes the row fail also when the call answers 0 but has
             // put names into it.
             return VYM_AddDSNToWorkSpaceList(nullptr, &chosen) + static_cast<int>(chosen.size());
         }},
        {"VYM_RemoveDSNFromWorkSpace(null, x)",
         [] { return VYM_RemoveDSNFromWorkSpace(nullptr, "x"); }},
        {"VYM_RequestBackupInfo(null)", [] { return VYM_RequestBackupInfo(nullptr); }},
        {"VYM_CreateWorkSpace(null)", [] { return VYM_CreateWorkSpace(nullptr, 4096); }},
        {"VYM_SelectSchemasList(null)",
         [] { return VYM_SelectSchemasList(nullptr, nullptr, nullptr); }},
        {"VYM_ClearIgnoreSchemasPos(null)",
         [] {
             VYM_ClearIgnoreSchemasPos(nullptr);
             return 0;
         }},
        {"VTW_InitializeDLL(null)", [] { return VTW_InitializeDLL(nullptr); }},
        {"VTW_Show(null)", [] { return VTW_Show(nullptr); }},
    };
    for (const NullCase& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        // Lets a window whose showing was queued come up before the count.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << c.name;
    }
    QStringList unchecked{QStringLiteral("a"), QStringLiteral("b")};
    VYM_ClearIgnoreSchemasPos(&unchecked);
    EXPECT_TRUE(unchecked.isEmpty());
}

} // namespace
