#pragma once
// A label that behaves as a link: it shows its text (and, before it, a picture of an image
// list), takes another colour and font while the mouse is over it, and opens its target in
// the browser or mail program when clicked, after which it shows the visited colour. A link
// with "notify" set emits notifyClicked() instead of opening anything. Only absolute http,
// https and mailto addresses are opened; anything else (a path, a file name) beeps.
//
// The settings are plain members the owner sets before showing the link, as its dialog does.

#include "controls/imagelist.h"
#include "kqcontrols_export.h"
#include "platform/wintypes.h"

#include <QLabel>
#include <QUrl>

#include <cstdint>

class KQCONTROLS_EXPORT CStaticLink : public QLabel
{
    Q_OBJECT
public:
    explicit CStaticLink(QWidget* parent = nullptr);
    explicit CStaticLink(const QString& text, QWidget* parent = nullptr);
    ~CStaticLink() override;

    // ---- settings (colours are COLORREF values, red in the low byte)
    std::uint32_t linkColor = 0xFF0000;    // RGB(0, 0, 255): not yet visited
    std::uint32_t visitedColor = 0x800080; // RGB(128, 0, 128)
    std::uint32_t hoverColor = 0xFF0000;   // while the mouse is over the link
    std::uint32_t backgroundColor = 0;     // opaque background; the button face at first
    bool visited = false;
    QString target;         // what is opened; empty: the label's text
    bool underline = true;  // the normal font is underlined
    bool bold = false;      // both fonts bold
    bool hoverFont = false; // use the (always underlined) hover font while hovering
    int imageAlignment = 0; // 1 centres the picture; else it sits left of the text
    bool notify = false;    // a click emits notifyClicked() instead of opening
    int fontHeight = 0;     // pixel height of both fonts; 0 keeps the label's font
    int backgroundMode = 1; // 1 transparent, 2 opaque (filled with the background)
    const KQImageList* imageList = nullptr;
    int imageIndex = -1;                           // negative: no picture
    bool ellipsis = false;                         // cut the shown text to the width ...
    unsigned ellipsisFlags = kq::DT_PATH_ELLIPSIS; // ... in the middle, or DT_END_ELLIPSIS
    bool transparentText = false;

    void SetLinkColor(std::uint32_t colour);
    // With ellipsis, a picture or transparent text set, the text becomes the text the link
    // draws itself and the label's text is emptied; otherwise it becomes the label's text.
    // 0 for a null text.
    int SetLinkText(const QString& text);
    QString GetDisplayText() const { return m_displayText; }
    // The pixel height of the label's font.
    int GetFontHeight() const;
    bool IsHovering() const { return m_hovering; }
    // The colour the text is drawn in now.
    QColor GetTextColour() const;
    // The text as it is drawn at the link's width (shortened with "..." when ellipsis is set
    // and it does not fit; then its tooltip shows it whole).
    QString ShownText() const;
    // Where the text is drawn: the link less the picture before it.
    QRect TextRect() const;
    // Room for the whole text (and the picture before it), also where the link draws it itself.
    QSize sizeHint() const override;

    // The address a target stands for when it may be opened: an absolute http or https
    // address with a host, or a mailto address; an empty address otherwise.
    static QUrl OpenableUrl(const QString& target);

signals:
    void clicked();
    // A click on a link with notify set.
    void notifyClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // The warning sound of a link that could not be opened.
    virtual void Beep();

private:
    void Init();
    void OnClicked();
    QFont LinkFont(bool hovering) const;

    QString m_displayText;
    bool m_hovering = false;
    bool m_pressed = false;
};
