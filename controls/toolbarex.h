#pragma once
// The toolbar of the main window and of the dialogs with a toolbar. The owner adds QActions
// whose data() is the command id (icons as one QIcon per button with its normal, hot
// (QIcon::Active) and disabled pictures). On top of QToolBar: controls (combo boxes, edit
// fields, buttons, other widgets) put in place of a button, hidden while the bar stands
// vertical; drop-down menus on buttons; and the bar's button order and hidden buttons saved per
// bar in the settings store ("Settings", value "ToolBarEx<n>", n counting the bars made in the
// process from 1).

#include "kqcontrols_export.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QToolBar>

#include <cstdint>
#include <type_traits>

class QMenu;

// A button the bar could offer for customizing: the toolbar button's fields and its text.
struct KQCONTROLS_EXPORT KQToolBarButtonInfo
{
    int image = -1;
    int commandId = 0;
    std::uint8_t state = 0;
    std::uint8_t style = 0;
    std::uint32_t data = 0;
    int string = -1;
    QString text;
};

class KQCONTROLS_EXPORT CToolBarEx : public QToolBar
{
    Q_OBJECT
public:
    explicit CToolBarEx(QWidget* parent = nullptr);
    explicit CToolBarEx(const QString& title, QWidget* parent = nullptr);
    ~CToolBarEx() override;

    // The bar's number among the bars of the process (1, 2, 3 ... in construction order) and
    // the settings value its layout is saved under.
    int GetInstanceNumber() const { return m_instance; }
    QString GetValueName() const;

    // While true (the default), controls and their places are hidden when the bar is vertical.
    void SetHideControlsWhenVertical(bool hide);
    bool GetHideControlsWhenVertical() const { return m_hideControlsWhenVertical; }

    // The button with this command id, null when there is none.
    QAction* FindButton(int commandId) const;

    // Makes a control of type T (QComboBox, QLineEdit, QPushButton or any QWidget) with the
    // rectangle's width and puts it in place of the button with the command id; the bar owns
    // it. For a combo box the rectangle's height is that of its drop list, which Qt sizes
    // itself; buttons and edit fields get the text. Without such a button the control is
    // returned hidden.
    template <class T> T* InsertControl(const QString& text, const QRect& rect, int commandId)
    {
        static_assert(std::is_base_of_v<QWidget, T>, "a control is a widget");
        T* control = new T(this);
        if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLineEdit, T>)
            control->setText(text);
        if constexpr (!std::is_base_of_v<QComboBox, T>) {
            if (rect.height() > 0)
                control->setFixedHeight(rect.height());
        }
        PlaceControl(control, rect, commandId);
        return control;
    }
    // Puts a control (made by the owner, child of the bar) in place of the button with the
    // command id, as wide as the rectangle.
    QWidget* PlaceControl(QWidget* control, const QRect& rect, int commandId);
    // Shows or hides every control and its place by the bar's orientation.
    void RepositionControls();

    // The button shows the menu from its arrow (the owner sets the menu's check marks on
    // QMenu::aboutToShow). False when there is no such button.
    bool SetDropDownMenu(int commandId, QMenu* menu);

    // Saves the bar's buttons in order (0 for a separator, the id negated for a hidden button);
    // RestoreState puts the saved order and hidden buttons back (ids the bar does not have are
    // ignored; nothing happens without a saved layout).
    void SaveState();
    void RestoreState();

    // The buttons offered for customizing; with some, a right click on the bar offers
    // "&Customize...", without any it shows no menu.
    void SetButtonInfos(const QList<KQToolBarButtonInfo>& infos) { m_buttonInfos = infos; }
    const QList<KQToolBarButtonInfo>& GetButtonInfos() const { return m_buttonInfos; }
    // Offers the bar's own buttons as they stand now, in their order (controls left out).
    void OfferOwnButtons();
    // The customize dialog on this bar (what "&Customize..." opens); the layout is saved when
    // it closes.
    void Customize();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Control
    {
        QPointer<QWidget> widget;
        QAction* place = nullptr;  // the widget's action in the bar, null when not placed
        QAction* button = nullptr; // the button it stands for, hidden
    };

    void Init();
    bool ControlsHidden() const;
    bool IsControlButton(const QAction* action) const;
    void ApplyDropDowns();

    int m_instance = 0;
    bool m_hideControlsWhenVertical = true;
    QList<Control> m_controls;
    QHash<int, QPointer<QMenu>> m_dropDowns;
    QList<KQToolBarButtonInfo> m_buttonInfos;
};
