#pragma once
// The start page of a form pane (inside kqapp). The left one is painted as a page of bands
// and light blocks that carry the links: the Getting Started picture at the right end of the
// first band, the two online links, the four recent workspaces with "More...", and "Create a
// new workspace...". The right one is a plain grey area. Either draws the maker's name in its
// lower right corner when the form asks for it.

#include <QString>
#include <QWidget>

#include <array>

class CMainFormDlg;
class CStaticLink;
class KQImageList;

class KQStartPage : public QWidget
{
    Q_OBJECT
public:
    explicit KQStartPage(CMainFormDlg* form);
    ~KQStartPage() override;

    // Makes the nine links, their pictures from the menu image list (null: none).
    void CreateLinks(const KQImageList* menuImages);
    // The link with the id (KQ_LINK_*); null for another id or before CreateLinks.
    CStaticLink* Link(int id) const;
    // Shows or hides all nine links.
    void ShowLinks(bool show);
    // The recent workspace links read again: a filled slot shows its path, an empty one is
    // disabled and hidden.
    void RefreshRecentLinks();
    // Places the links by the page's width and fonts.
    void PlaceLinks();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The pixel height of the form's font.
    int FontHeight() const;
    CStaticLink* MakeLink(int id, const QString& text, const KQImageList* images, int image);

    CMainFormDlg* m_form;
    std::array<CStaticLink*, 9> m_links{};
};
