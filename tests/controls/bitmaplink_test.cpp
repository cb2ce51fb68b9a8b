// The About box's pieces: the dialog with a picture as background (modes, sizing, dragging,
// see-through colour) and the link label (opening, notify, refused targets, colours, drawing).

#include "controls/bitmapdialog.h"
#include "controls/colorref.h"
#include "controls/staticlink.h"
#include "platform/desktopservices.h"

#include "pixels.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Turns the char pointers of the case tables into QString at run time, where QStringLiteral would
// need a literal.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// ------------------------------------------------------------------------------ the dialog

// A picture whose pixel (x, y) has red x and green y (blue 0); pixel (0, 0) is (0, 0, 255).
QPixmap CoordinatePicture(int width, int height)
{
    // A format without alpha, so the colours painted are compared exactly as they were set.
    QImage image(width, height, QImage::Format_RGB32);
    // The remainder keeps the colours in range: from 256 on the coordinates repeat, so a pixel's
    // colour tells its place only within the first 256 columns and rows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x % 256, y % 256, x == 0 && y == 0 ? 255 : 0));
    return QPixmap::fromImage(image);
}

// Delivers the pending resize and paint events first, then renders the widget with its children.
// Points in the image are the widget's own coordinates as long as one image pixel stands for one
// widget pixel.
QImage Shown(QWidget& widget)
{
    QApplication::processEvents();
    return widget.grab().toImage();
}

TEST(BitmapDialog, TiledCopiesStartAtMultiplesOfThePictureSize)
{
    CBitmapDialog dialog;
    dialog.SetBitmap(CoordinatePicture(100, 50));
    dialog.SetBitmapMode(CBitmapDialog::Tiled);
    // Neither side is a multiple of the picture's 100 by 50, so the last column and the last row
    // of copies are cut off.
    dialog.resize(250, 120);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = Shown(dialog);
    // The loops below index the image by widget coordinates, so another size must end the test
    // here.
    ASSERT_EQ(image.size(), QSize(250, 120));
    int corners = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 250; ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 255)) {
                EXPECT_EQ(x % 100, 0) << x << "," << y;
                EXPECT_EQ(y % 50, 0) << x << "," << y;
                ++corners;
            }
    EXPECT_EQ(corners, 9); // x 0, 100, 200 and y 0, 50, 100
    // The last pixel lies in the third copy each way: 249 - 200 = 49 and 119 - 100 = 19.
    EXPECT_EQ(image.pixelColor(249, 119), QColor(49, 19, 0));
}

TEST(BitmapDialog, ModesPlaceThePicture)
{
    // The colour expected at a client point names the picture pixel that must have landed there.
    struct Case
    {
        const char* label;
        int mode;
        QSize picture, client;
        QPoint at;
        QColor expected;
    };
    // Centred smaller: the picture starts at (20, 10), so client (25, 15) shows picture pixel (5,
    // 5). Stretched: each picture pixel covers 2 by 5 client pixels, so (99, 99) shows the last
    // one, (49, 19).
    const Case cases[] = {
        // Centred and larger: the halves round toward minus infinity, -21 and -11.
        {"centred larger", CBitmapDialog::Centred, {101, 51}, {60, 30}, {0, 0}, QColor(21, 11, 0)},
        {"centred smaller", CBitmapDialog::Centred, {20, 10}, {61, 31}, {25, 15}, QColor(5, 5, 0)},
        {"top left clipped",
         CBitmapDialog::TopLeft,
         {200, 100},
         {60, 30},
         {59, 29},
         QColor(59, 29, 0)},
        {"stretched", CBitmapDialog::Stretched, {50, 20}, {100, 100}, {99, 99}, QColor(49, 19, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new dialog for each case, so no mode, size or picture carries over from the one
        // before.
        CBitmapDialog dialog;
        dialog.SetBitmap(CoordinatePicture(c.picture.width(), c.picture.height()));
        dialog.SetBitmapMode(c.mode);
        dialog.resize(c.client);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(Shown(dialog).pixelColor(c.at), c.expected);
    }
    // (60 - 101) / 2 is -20.5 and (30 - 51) / 2 is -10.5. Plain integer division would cut them to
    // -20 and -10 and shift the picture by one pixel.
    EXPECT_EQ(CBitmapDialog::CentredOrigin({60, 30}, {101, 51}), QPoint(-21, -11));
    EXPECT_EQ(CBitmapDialog::CentredOrigin({61, 31}, {20, 10}), QPoint(20, 10));
}

TEST(BitmapDialog, ModeFourTakesThePictureSizeOnce)
{
    CBitmapDialog dialog;
    dialog.resize(50, 50);
    dialog.SetBitmap(CoordinatePicture(200, 120));
    // The size is taken when the mode is set, from the picture already there, so the picture has
    // to come first.
    dialog.SetBitmapMode(CBitmapDialog::TopLeftSized);
    EXPECT_EQ(dialog.size(), QSize(200, 120));
    // The new picture differs in both width and height, so taking its size again would show in
    // either one.
    dialog.SetBitmap(CoordinatePicture(300, 40));
    EXPECT_EQ(dialog.size(), QSize(200, 120));

    // A file that cannot be loaded gives false and also drops the picture held before; the dialog
    // does not keep the old one.
    EXPECT_FALSE(dialog.SetBitmap(S("/nonexistent/about.bmp")));
    EXPECT_TRUE(dialog.GetBitmap().isNull());
}

TEST(BitmapDialog, DraggingMovesTheDialogByTheMouse)
{
    CBitmapDialog dialog;
    dialog.SetBitmap(CoordinatePicture(120, 80));
    dialog.resize(120, 80);
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Read back after showing, because the window system may place the window elsewhere than
    // asked.
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
    // From (10, 10) to (40, 30) the mouse goes 30 right and 20 down, and the dialog must follow by
    // just that.
    QTest::mouseMove(&dialog, QPoint(40, 30));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));

    // Not draggable: a press and move leave it where it is.
    dialog.SetDraggable(false);
    const QPoint here = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&dialog, QPoint(60, 60));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(dialog.pos(), here);
}

TEST(BitmapDialog, KeyColourIsSeeThrough)
{
    // Opaque blue with a magenta block of 30 by 20 in the top left corner; only that block has the
    // key colour.
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 120));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 255));
    CBitmapDialog dialog;
    dialog.SetBitmap(QPixmap::fromImage(image));
    dialog.resize(100, 60);
    EXPECT_TRUE(dialog.SetTransparentColor(KQColorToRef(QColor(255, 0, 255)), true));
    // The mask is the part of the window that shows: (5, 5) lies in the magenta block and is cut
    // out, (50, 40) lies outside it and stays.
    EXPECT_FALSE(dialog.mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(50, 40)));
    EXPECT_TRUE(dialog.SetTransparentColor(0, false));
    // In Qt an empty mask means no mask at all, so the whole window shows again.
    EXPECT_TRUE(dialog.mask().isEmpty());
}

// -------------------------------------------------------------------------------- the link

using kqtest::RecordingDesktop;

// A link that counts its beeps.
class Link : public CStaticLink
{
public:
    using CStaticLink::CStaticLink;
    int beeps = 0;

protected:
    // Does not call the base class, so a refused click is counted without a sound.
    void Beep() override { ++beeps; }
};

// Clicks the link and moves the mouse off it again.
void Click(QWidget& link)
{
    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    // While hovering, the link can report its hover colour instead of the link or visited colour.
    // The Leave event ends the hovering before a test reads the colour.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
}

std::unique_ptr<Link> ShownLink(const QString& text)
{
    auto link = std::make_unique<Link>(text);
    // A fixed width, which the test of a release outside the link relies on.
    link->resize(260, 24);
    link->show();
    // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
    // one.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(link.get()));
    return link;
}

TEST(StaticLink, OnlyWebAndMailAddressesAreOpened)
{
    struct Case
    {
        const char* target;
        bool opens;
    };
    // The scheme counts in either case and blanks around the address are ignored, but a scheme
    // with nothing after it is refused.
    const Case cases[] = {
        {"https://example.org", true},
        {"http://example.org/about?x=1", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:support@example.org", true},
        {"  https://example.org  ", true},
        {"/usr/bin/xterm", false},
        {"report.html", false},
        {"C:\\Reports\\diff.html", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // A refused target comes back as an empty URL.
        EXPECT_EQ(!CStaticLink::OpenableUrl(S(c.target)).isEmpty(), c.opens);
    }
}

TEST(StaticLink, ClicksOpenNotifyOrBeep)
{
    // A colour reference holds blue in its high byte and red in its low byte, so 0xFF0000 is blue;
    // 0x800080 is purple read either way.
    const QColor link = KQColorFromRef(0xFF0000), visited = KQColorFromRef(0x800080);
    {
        // Notify: the signal, nothing opened, not visited.
        RecordingDesktop desktop;
        auto l = ShownLink(S("https://example.org"));
        l->notify = true;
        // The spies must be there before the click, as they record only what is emitted after they
        // connect. Both signals are expected from the one click.
        QSignalSpy notified(l.get(), &CStaticLink::notifyClicked);
        QSignalSpy clicked(l.get(), &CStaticLink::clicked);
        Click(*l);
        EXPECT_EQ(notified.count(), 1);
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_TRUE(desktop.opened.isEmpty());
        EXPECT_FALSE(l->visited);
        EXPECT_EQ(l->beeps, 0);
    }
    {
        // An explicit target is opened; the link shows the visited colour.
        RecordingDesktop desktop;
        auto l = ShownLink(S("Visit the web site"));
        // The target goes before the text, which is no address here and could not be opened
        // itself.
        l->target = S("https://www.example.org/vym");
        Click(*l);
        EXPECT_EQ(desktop.opened, QStringList{S("https://www.example.org/vym")});
        EXPECT_TRUE(l->visited);
        EXPECT_EQ(l->GetTextColour(), visited);
        EXPECT_EQ(l->beeps, 0);
    }
    {
        // Without a target the text is the target.
        RecordingDesktop desktop;
        auto l = ShownLink(S("https://example.org"));
        Click(*l);
        EXPECT_EQ(desktop.opened, QStringList{S("https://example.org")});
        EXPECT_TRUE(l->visited);
    }
    for (const char* text : {"/usr/bin/xterm", "report.html"}) {
        // A path or file name is never opened.
        SCOPED_TRACE(text);
        RecordingDesktop desktop;
        auto l = ShownLink(S(text));
        Click(*l);
        EXPECT_TRUE(desktop.opened.isEmpty());
        EXPECT_EQ(l->beeps, 1);
        EXPECT_FALSE(l->visited);
        EXPECT_EQ(l->GetTextColour(), link);
    }
    {
        // The desktop cannot open it: beep, not visited.
        RecordingDesktop desktop(false);
        auto l = ShownLink(S("https://example.org"));
        Click(*l);
        // The request did reach the desktop and is recorded; the beep comes from its failure, not
        // from a refused address.
        EXPECT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(l->beeps, 1);
        EXPECT_FALSE(l->visited);
    }
    {
        // No desktop service at all.
        KQDesktopServices* previous = KQSetDesktopServices(nullptr);
        auto l = ShownLink(S("https://example.org"));
        Click(*l);
        EXPECT_EQ(l->beeps, 1);
        EXPECT_FALSE(l->visited);
        // Puts the former service back for the tests that follow. The checks above are EXPECTs,
        // which go on after a failure, so this line is still reached.
        KQSetDesktopServices(previous);
    }
    {
        // A press inside and a release outside is no click.
        RecordingDesktop desktop;
        auto l = ShownLink(S("https://example.org"));
        QTest::mousePress(l.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // 400 lies beyond the link's width of 260. The release is still delivered to the link,
        // which has to look at the position itself.
        QTest::mouseRelease(l.get(), Qt::LeftButton, {}, QPoint(400, 5));
        EXPECT_TRUE(desktop.opened.isEmpty());
    }
}

TEST(StaticLink, HoverColourAndFont)
{
    auto l = ShownLink(S("https://example.org"));
    // Visited beforehand, so the hover colour has to win over the visited one, and leaving has to
    // bring the visited one back.
    l->visited = true;
    l->hoverColor = 0x0000FF; // red while hovering
    l->underline = false;
    l->hoverFont = true;
    // The link is a window of its own, so its local and window positions are the same point.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), l->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(l.get(), &enter);
    EXPECT_TRUE(l->IsHovering());
    EXPECT_EQ(l->GetTextColour(), QColor(255, 0, 0));
    EXPECT_TRUE(kqtest::HasPixel(Shown(*l), l->rect(), QColor(255, 0, 0)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(l.get(), &leave);
    EXPECT_FALSE(l->IsHovering());
    EXPECT_EQ(l->GetTextColour(), KQColorFromRef(0x800080));
    EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
}

TEST(StaticLink, PlainLinkAndPictureLinkDrawTheirText)
{
    auto plain = ShownLink(S("www.example.org"));
    const QColor blue(0, 0, 255);
    EXPECT_TRUE(kqtest::HasPixel(Shown(*plain), plain->rect(), blue));

    // Image 0: the picture at the left, the text 5 pixels right of it.
    KQImageList images(QSize(16, 16));
    QPixmap square(16, 16);
    square.fill(QColor(0, 160, 0));
    images.Add(QIcon(square));
    auto l = ShownLink(QString());
    // The link is given only the list's address. The list is declared before the link and so
    // outlives it.
    l->imageList = &images;
    l->imageIndex = 0;
    EXPECT_EQ(l->SetLinkText(S("C:/work/demo.vym")), 1);
    // The label's own text stays empty; the text set is found through GetDisplayText.
    EXPECT_EQ(l->text(), S(""));
    EXPECT_EQ(l->GetDisplayText(), S("C:/work/demo.vym"));
    const QImage image = Shown(*l);
    // The link is 24 high, so the picture's top is at (24 - 16) / 2 - 2 = 2, and the point
    // checked, (8, 10), is its middle.
    const int y = (l->height() - 16) / 2 - 2;
    EXPECT_EQ(image.pixelColor(8, y + 8), QColor(0, 160, 0));
    const int firstText = kqtest::FirstColumnWith(image, blue);
    // The text starts at column 21. The 3 columns of slack below allow for the space before the
    // first letter's first fully blue pixel.
    EXPECT_GE(firstText, 16 + 5);
    EXPECT_LE(firstText, 16 + 5 + 3);

    // Ellipsis in the middle keeps both ends of a long path.
    auto cut = ShownLink(QString());
    cut->resize(120, 24);
    cut->ellipsis = true;
    cut->SetLinkText(S("/home/user/workspaces/projects/2024/comparison/demo.vym"));
    EXPECT_TRUE(kqtest::HasPixel(Shown(*cut), cut->rect(), blue));
    // Setting an empty text gives 0, where the text set above gave 1.
    EXPECT_EQ(cut->SetLinkText(QString()), 0);
}

// The About box: the picture, the program's lines and the web link.
TEST(BitmapDialog, AboutBoxPicture)
{
    QImage picture(360, 180, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, 180);
    gradient.setColorAt(0, QColor(225, 235, 250));
    gradient.setColorAt(1, QColor(160, 185, 225));
    painter.fillRect(picture.rect(), gradient);
    // Painting has to end before the picture is copied into a pixmap.
    painter.end();

    CBitmapDialog dialog;
    dialog.setWindowTitle(S("About VYM: Tidewell"));
    dialog.SetBitmap(QPixmap::fromImage(picture));
    // The layout and the widgets belong to the dialog, which deletes them when it goes out of
    // scope.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(S("VYM: Tidewell 4.0"), &dialog));
    layout->addWidget(new QLabel(S("Version 4.0"), &dialog));
    auto* link = new CStaticLink(S("https://www.example.org"), &dialog);
    layout->addWidget(link);
    layout->addStretch();
    dialog.SetBitmapMode(CBitmapDialog::TopLeftSized);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(360, 180));
    // The link's geometry is in the dialog's coordinates, as the grabbed image is. The gradient
    // holds no pure blue, so such a pixel comes from the link.
    EXPECT_TRUE(kqtest::HasPixel(Shown(dialog), link->geometry(), QColor(0, 0, 255)));
    kqtest::SaveScreenshot(&dialog, S("about"));
}

} // namespace
