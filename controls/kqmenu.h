#pragma once
// The program's menus: every item is described by a CKQMenuItem record (command id, text,
// icon, check mark) and becomes a QAction whose data() is the command id. A text with a tab
// shows the part after it right-aligned as the accelerator text. The top menu of a tree of
// menus reports every item chosen anywhere in it with commandIssued(id), and the enable and
// check calls find items by command id in the menu and all its sub-menus.
//
// A menu owns its records and the sub-menus appended to it.

#include "kqcontrols_export.h"
#include "platform/wintypes.h"

#include <QIcon>
#include <QList>
#include <QColor>
#include <QMenu>
#include <QPixmap>
#include <QString>

#include <cstdint>

struct KQCONTROLS_EXPORT CKQMenuItem
{
    int commandId = 0;
    QString text; // blanks kept; "label\taccelerator"
    QIcon icon;
    std::uint8_t separator = 0;
    std::uint8_t sideBanner = 0; // the menu's side banner: its text along the left edge
    std::uint8_t iconOnly = 0;   // only the icon shows (the text becomes the tooltip)
    std::uint8_t checkMark = 0;  // set when the item was appended checked
    int size = 16;               // icon size in pixels; the side banner's width
};

class KQCONTROLS_EXPORT CKQMenu : public QMenu
{
    Q_OBJECT
public:
    explicit CKQMenu(QWidget* parent = nullptr);
    explicit CKQMenu(const QString& title, QWidget* parent = nullptr);
    ~CKQMenu() override;

    // Appends the item (kq::MF_* flags: MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED);
    // the menu keeps the record.
    bool AppendItem(unsigned flags, const CKQMenuItem& item);
    // Appends the sub-menu under the item's text and icon; the menu owns the sub-menu.
    bool AppendPopup(unsigned flags, CKQMenu* popup, const CKQMenuItem& item);
    // Appends a sub-menu that several menus share, under the item's text and icon, without
    // taking it over: the popup keeps its parent and owner, so it may be appended to any
    // number of menus. A choice in it is returned by the tracked menu's TrackPopup; since the
    // popup's parent is not that menu, the popup also emits commandIssued itself.
    bool AppendSharedPopup(unsigned flags, CKQMenu* popup, const CKQMenuItem& item);
    const QList<CKQMenuItem>& GetItems() const { return m_items; }
    // The sub-menus appended, in order.
    QList<CKQMenu*> GetPopups() const;

    // The item with the command id in this menu or its sub-menus (the first one found).
    QAction* FindAction(int commandId) const;
    // Enables or greys the item; returns its state before (kq::MF_ENABLED or kq::MF_GRAYED),
    // -1 when no item has the id.
    int EnableItem(int commandId, bool enable);
    // Sets or clears the item's check mark; returns the state before (kq::MF_CHECKED or
    // kq::MF_UNCHECKED), -1 when no item has the id.
    int CheckItem(int commandId, bool check);
    // Gives the item of this menu a new text (record and action); false when it has none.
    bool SetItemText(int commandId, const QString& text);

    // Shows the menu at a screen position until an item is chosen or the menu is closed. With
    // kq::TPM_RETURNCMD the chosen command id is returned (0 for none) and not issued;
    // without it the command is issued as any choice is, and the result is 1 when one was
    // chosen.
    int TrackPopup(const QPoint& position, unsigned flags = kq::TPM_RETURNCMD);

    // Colours of the menu (the system's menu colours until set): background, highlight, text,
    // highlighted text and grey text; the side banner runs from its start colour at the bottom
    // to its end colour at the top.
    struct Colours
    {
        QColor background;
        QColor highlight;
        QColor text;
        QColor highlightText;
        QColor greyText;
        QColor bannerStart;
        QColor bannerEnd;
    };
    void SetColours(const Colours& colours);
    const Colours& GetColours() const { return m_colours; }
    // A picture behind the items that are not selected (none: the background colour).
    void SetBackgroundBitmap(const QPixmap& picture);
    // The side banner's text and width, empty and 0 without one.
    QString GetSideBannerText() const { return m_bannerText; }
    int GetSideBannerWidth() const { return m_bannerWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
signals:
    // An item of this menu tree was chosen (sent by the top menu only).
    void commandIssued(int commandId);

private:
    void Issue(int commandId);
    void ApplyColours();

    QList<CKQMenuItem> m_items;
    Colours m_colours;
    QPixmap m_background;
    QString m_bannerText;
    int m_bannerWidth = 0;
    bool m_returningCommand = false;
};
