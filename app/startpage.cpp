/*
 * Shows a page of clickable links laid over painted bands and blocks. CreateLinks makes the links
 * once, RefreshRecentLinks fills the workspace ones, PlaceLinks positions them on each resize, and
 * paintEvent draws the background beneath. PlaceLinks and paintEvent work out the same vertical
 * layout separately, both from FontHeight and fixed pixel gaps, so a change to a gap or block
 * height in one needs the matching change in the other.
 */
#include "app/startpage.h"

#include "app/data/recentworkspaces.h"
#include "app/mainformdlg.h"
#include "controls/colorref.h"
#include "controls/engravedmark.h"
#include "controls/gradientfill.h"
#include "controls/imagelist.h"
#include "controls/staticlink.h"
#include "platform/wintypes.h"

#include <QFontInfo>
#include <QPainter>

namespace {

// The light blocks that hold the links: RGB(249, 248, 247).
constexpr std::uint32_t kBlockColour = 0xF7F8F9;
constexpr std::uint32_t kLinkColour = 0xFF0000;  // blue
constexpr std::uint32_t kHoverColour = 0x3232FF; // RGB(255, 50, 50)

// Pictures of the menu image list.
constexpr int kPictureGettingStarted = 53;
constexpr int kPictureOnline = 51;
constexpr int kPictureMore = 49;
constexpr int kPictureCreate = 50;

// The links in the order they are kept.
constexpr std::array<int, 9> kLinkIds = {KQ_LINK_GETTING_STARTED,
                                         KQ_LINK_ONLINE,
                                         KQ_LINK_NEWS,
                                         KQ_LINK_RECENT_FIRST,
                                         KQ_LINK_RECENT_FIRST + 1,
                                         KQ_LINK_RECENT_FIRST + 2,
                                         KQ_LINK_RECENT_FIRST + 3,
                                         KQ_LINK_MORE,
                                         KQ_LINK_CREATE};

// The position found here is also the link's index in m_links, so the order of kLinkIds fixes that
// array. For example, KQ_LINK_RECENT_FIRST + 2 gives 5, and an id not listed gives -1.
int indexOfLink(int id)
{
    for (std::size_t i = 0; i < kLinkIds.size(); ++i)
        if (kLinkIds[i] == id)
            return static_cast<int>(i);
    return -1;
}

int bottomOf(const QRect& r)
{
    // One past the last row, unlike QRect::bottom(), so stacked rectangles meet without overlap: y
    // 0 and height 32 give 32, not 31.
    return r.y() + r.height();
}

int bottomOf(const QWidget* w)
{
    return bottomOf(w->geometry());
}

} // namespace

KQStartPage::KQStartPage(CMainFormDlg* form) : QWidget(form), m_form(form)
{
    setObjectName(QStringLiteral("StartPage"));
}

// The links are child widgets, so Qt deletes them with the page; m_links only points to them.
KQStartPage::~KQStartPage() = default;

int KQStartPage::FontHeight() const
{
    // QFontInfo gives the pixel size even when the font was set in points, where
    // QFont::pixelSize() would give -1.
    return QFontInfo(m_form->font()).pixelSize();
}

CStaticLink* KQStartPage::MakeLink(int id, const QString& text, const KQImageList* images,
                                   int image)
{
    auto* link = new CStaticLink(this);
    link->setObjectName(QStringLiteral("Link%1").arg(id));
    if (images && image >= 0) {
        link->imageList = images;
        link->imageIndex = image;
    }
    link->SetLinkText(text);
    // The index is not checked here, so id must be listed in kLinkIds.
    m_links[static_cast<std::size_t>(indexOfLink(id))] = link;
    return link;
}

void KQStartPage::CreateLinks(const KQImageList* menuImages)
{
    // The first link stands for the whole set: once it exists, running on would lay a second set
    // of widgets over the first.
    if (m_links[0])
        return;
    CStaticLink* start =
        MakeLink(KQ_LINK_GETTING_STARTED, QString(), menuImages, kPictureGettingStarted);
    start->notify = true;
    start->imageAlignment = 1;

    const std::pair<int, QString> online[] = {
        {KQ_LINK_ONLINE, CMainFormDlg::OnlineAddress()},
        {KQ_LINK_NEWS, CMainFormDlg::NewsAddress()},
    };
    // These two carry a target address and leave notify alone, while the other seven links set
    // notify.
    for (const auto& [id, address] : online) {
        CStaticLink* link =
            MakeLink(id,
                     id == KQ_LINK_ONLINE ? QStringLiteral("Connect to zoTremont Online")
                                          : QStringLiteral("Get the latest news"),
                     menuImages, kPictureOnline);
        link->target = address;
        link->SetLinkColor(kLinkColour);
        link->hoverColor = kHoverColour;
    }

    // The recent links start without text, which RefreshRecentLinks supplies. kLinkIds lists four
    // ids for them, so raising KQ_RECENT_WORKSPACE_SLOTS needs more ids there.
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot) {
        // Pictures first: the text is set once the slot is read.
        auto* link = new CStaticLink(this);
        link->setObjectName(QStringLiteral("Link%1").arg(KQ_LINK_RECENT_FIRST + slot));
        link->notify = true;
        link->ellipsis = true;
        link->ellipsisFlags = kq::DT_PATH_ELLIPSIS;
        link->SetLinkColor(kLinkColour);
        link->hoverColor = kHoverColour;
        m_links[static_cast<std::size_t>(indexOfLink(KQ_LINK_RECENT_FIRST + slot))] = link;
    }

    CStaticLink* more = MakeLink(KQ_LINK_MORE, QStringLiteral("More..."), menuImages, kPictureMore);
    more->notify = true;
    more->backgroundColor = kBlockColour;

    CStaticLink* create = MakeLink(KQ_LINK_CREATE, QStringLiteral("Create a new workspace..."),
                                   menuImages, kPictureCreate);
    create->notify = true;
}

CStaticLink* KQStartPage::Link(int id) const
{
    const int i = indexOfLink(id);
    return i < 0 ? nullptr : m_links[static_cast<std::size_t>(i)];
}

// Showing also reveals recent links whose slot is empty; a RefreshRecentLinks call afterwards
// hides those again.
void KQStartPage::ShowLinks(bool show)
{
    for (CStaticLink* link : m_links)
        if (link)
            link->setVisible(show);
}

void KQStartPage::RefreshRecentLinks()
{
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot) {
        CStaticLink* link = Link(KQ_LINK_RECENT_FIRST + slot);
        if (!link)
            continue;
        const QString path = KQGetRecentWorkspace(slot);
        link->SetLinkText(path.isEmpty() ? QStringLiteral("") : path);
        link->setEnabled(!path.isEmpty());
        link->setVisible(!path.isEmpty());
    }
}

void KQStartPage::PlaceLinks()
{
    // A resize can arrive before CreateLinks, when there is nothing to place.
    if (!m_links[0])
        return;
    const int f = FontHeight();
    const int w = width();
    auto h = [](const CStaticLink* link) { return link->GetFontHeight(); };

    CStaticLink* start = Link(KQ_LINK_GETTING_STARTED);
    start->setGeometry(w - 32, h(start) / 2, 32, h(start));

    CStaticLink* online = Link(KQ_LINK_ONLINE);
    online->setGeometry(20, 4 * f + 45, w - 50, h(online) + 4);
    CStaticLink* news = Link(KQ_LINK_NEWS);
    news->setGeometry(20, bottomOf(online) + 5, w - 50, h(news) + 4);

    // The recent workspaces under the online block (measured from the first online link).
    int y = bottomOf(online) + 6 * f + 5;
    // With f and the link font height both 16, the online link spans 109 to 129, so the first slot
    // starts at 230, 4 pixels below the top of the painted block at 226.
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot) {
        CStaticLink* link = Link(KQ_LINK_RECENT_FIRST + slot);
        link->setGeometry(40, y, w - 70, h(link) + 4);
        y = bottomOf(link) + 3;
    }

    CStaticLink* more = Link(KQ_LINK_MORE);
    // The link ends at 20 * f + 49 whatever its height, one pixel above the end of the painted
    // recent block.
    more->setGeometry(20, 20 * f + 49 - h(more), w - 50, h(more));
    CStaticLink* create = Link(KQ_LINK_CREATE);
    // The painted block starts at 20 * f + 60 and is 2 * f high, so an offset of half the link's
    // height centres it when that height equals f.
    create->setGeometry(20, 20 * f + 60 + h(create) / 2, w - 50, h(create));
}

void KQStartPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceLinks();
}

void KQStartPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const QColor top = m_form->m_crBackTop;
    const QColor bottom = m_form->m_crBackBottom;
    if (m_form->GetSide() == 0) {
        KQGradientFill(painter, client, top, bottom);
        const int f = FontHeight();
        const int w = client.width();
        const QColor block = KQColorFromRef(kBlockColour);
        painter.setFont(m_form->font());
        painter.setPen(palette().color(QPalette::WindowText));
        auto band = [&](const QRect& r, const QString& text) {
            KQGradientFill(painter, r, top, bottom);
            painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        };
        const QRect first(0, 0, w, 2 * f);
        band(first, QStringLiteral("   Getting Started..."));
        const QRect online(20, bottomOf(first) + 40, w - 20, 2 * f);
        band(online, QStringLiteral(" zoTremont Online"));
        const QRect onlineBlock(20, bottomOf(online), w - 20, 5 * f);
        painter.fillRect(onlineBlock, block);
        const QRect open(20, bottomOf(onlineBlock) + 10, w - 20, 2 * f);
        band(open, QStringLiteral("Open Workspace..."));
        const QRect recentBlock(20, bottomOf(open), w - 20, 9 * f);
        painter.fillRect(recentBlock, block);
        const QRect createBlock(20, bottomOf(recentBlock) + 10, w - 20, 2 * f);
        painter.fillRect(createBlock, block);
    } else {
        painter.fillRect(client, bottom);
    }
    // Drawn last so that it lies over the background of either side. The 24 pixel size does not
    // follow the form's font, and cutting 10 pixels off the right edge leaves a margin there.
    if (m_form->m_bDrawMakerName) {
        QFont font = m_form->font();
        font.setPixelSize(24);
        font.setWeight(QFont::ExtraLight);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::Button));
        painter.drawText(client.adjusted(0, 0, -10, 0),
                         Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, KQMakerMarkText());
    }
}
