// The main window's menu bar, toolbars and drop-down menus, built from the tables of
// app/data/commandtables.h, and the view option word applied to them at start.

#include "app/commandregistry.h"
#include "app/data/commandtables.h"
#include "app/mainframe.h"
#include "controls/kqmenu.h"
#include "controls/toolbarex.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tools/imagelists.h"

#include <QAction>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kViewSection = QString::fromLatin1(KQ_VIEW_SECTION);
const QString kViewKey = QString::fromLatin1(KQ_VIEW_KEY);
const QString kCompareSection = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);

int dropDownSlot(int menu)
{
    return menu - KQ_MENU_DROPDOWN_PACKAGE;
}

// A menu text shows "&" as it stands (Qt would take it for a mnemonic).
QString plainMenuText(const QString& text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// ---------------------------------------------------------------------------------- menus

void CMainFrame::BuildMenuBar()
{
    for (int m = KQ_MENU_FILE; m < KQ_MENU_COUNT; ++m)
        m_menus[m] = new CKQMenu(KQMenuTitle(m), this);

    // Every popup takes the system's highlight colour (Qt's menus do).
    for (int m = KQ_MENU_FILE; m < KQ_MENU_COUNT; ++m) {
        if (m == KQ_MENU_RECENT)
            continue;
        CKQMenu* menu = m_menus[m];
        for (const KQMenuEntry& e : KQMenuEntries(m)) {
            CKQMenuItem item;
            item.commandId = e.id;
            if (e.IsSeparator()) {
                item.separator = 1;
                menu->AppendItem(kq::MF_SEPARATOR, item);
                continue;
            }
            item.text = e.Text();
            if (e.icon >= 0)
                item.icon = m_ilMenu.Icon(e.icon);
            if (e.IsPopup()) {
                menu->AppendPopup(0, m_menus[e.popup], item);
                continue;
            }
            if (e.id == KQ_CMD_TOOLBAR_NAVIGATION) {
                // The navigation toolbar's own show/hide toggle, under the menu's text.
                QAction* toggle = m_toolBars[KQ_TOOLBAR_NAVIGATION]->toggleViewAction();
                toggle->setText(item.text);
                toggle->setData(e.id);
                menu->addAction(toggle);
                m_commands->AddPassive(e.id, toggle);
                continue;
            }
            menu->AppendItem(e.checked ? kq::MF_CHECKED : 0u, item);
            m_commands->AddMenuItem(e.id, menu->FindAction(e.id));
        }
    }

    QMenuBar* bar = menuBar();
    for (int m : KQMenuBarPopups())
        if (m_menus[m])
            bar->addMenu(m_menus[m]);

    // The package drop-down leaves out the aspects the stored profile leaves out.
    const auto profile = static_cast<std::uint32_t>(
        KQGetSettingInt(kCompareSection, QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0));
    for (const KQMenuEntry& e : KQMenuEntries(KQ_MENU_DROPDOWN_PACKAGE))
        if (!e.IsSeparator() && !(profile & KQDropDownItemBit(e.id)))
            m_commands->SetChecked(e.id, false);
}

void CMainFrame::FillRecentWorkspaceMenu()
{
    // One item per slot, made once; an empty slot's item is hidden. Called again whenever the
    // list may have changed (a workspace opened, made or saved).
    CKQMenu* menu = m_menus[KQ_MENU_RECENT];
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot) {
        const QString path = KQGetRegString(QStringLiteral("Application"),
                                            KQRecentWorkspaceValueName(slot), QString(), 0);
        m_recentPaths[static_cast<std::size_t>(slot)] = path;
        const int id = KQ_CMD_RECENT_WORKSPACE_FIRST + slot;
        QAction* action = menu->FindAction(id);
        if (!action && path.isEmpty())
            continue;
        if (!action) {
            CKQMenuItem item;
            item.commandId = id;
            item.text = plainMenuText(path);
            menu->AppendItem(0, item);
            action = menu->FindAction(id);
            m_commands->AddMenuItem(id, action);
        }
        menu->SetItemText(id, plainMenuText(path));
        action->setVisible(!path.isEmpty());
    }
}

QString CMainFrame::GetRecentWorkspacePath(int commandId) const
{
    const int slot = commandId - KQ_CMD_RECENT_WORKSPACE_FIRST;
    if (slot < 0 || slot >= KQ_RECENT_WORKSPACE_SLOTS)
        return {};
    return m_recentPaths[static_cast<std::size_t>(slot)];
}

CKQMenu* CMainFrame::GetMenu(int index) const
{
    return index > KQ_MENU_BAR && index < KQ_MENU_COUNT ? m_menus[index] : nullptr;
}

// ------------------------------------------------------------------------------- toolbars

CToolBarEx* CMainFrame::GetToolBar(int toolbar) const
{
    return toolbar >= 0 && toolbar < KQ_TOOLBAR_COUNT ? m_toolBars[toolbar] : nullptr;
}

void CMainFrame::CreateToolBars()
{
    const QSize size(24, 24);
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        const KQToolBarDef& def = KQToolBar(t);
        CToolBarEx* bar = m_toolBars[t];
        KQImageList& images = m_ilToolBar[t];
        KQCreateToolBarImageList(images, 0, def.imageKind);
        bar->setIconSize(size);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        for (int i = 0; i < def.buttons.size(); ++i) {
            const int id = def.buttons[i];
            const QString caption = KQToolBarButtonCaption(id);
            auto* action =
                new QAction(images.Icon(i), caption.isEmpty() ? KQToolTipText(id) : caption, bar);
            action->setData(id);
            action->setToolTip(KQToolTipText(id));
            bar->addAction(action);
            m_commands->AddButton(id, action);
        }
        addToolBar(Qt::TopToolBarArea, bar);
        // A right click offers "&Customize..." with the bar's own buttons.
        bar->OfferOwnButtons();

        if (t == KQ_TOOLBAR_COMPARISON) {
            // The XML report button shows whether reports are written (picture 9 on, 10 off).
            QAction* xml = bar->FindButton(KQ_CMD_SAVE_REPORT_XML);
            xml->setCheckable(true);
            xml->setChecked(KQGetSettingInt(kCompareSection,
                                            QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), 0,
                                            1) != 0);
            SetXmlButtonIcon(xml->isChecked());
        }
    }
    for (int id : {KQ_CMD_VIEW_LEFT_SIDE, KQ_CMD_VIEW_RIGHT_SIDE}) {
        QAction* side = m_toolBars[KQ_TOOLBAR_NAVIGATION]->FindButton(id);
        side->setCheckable(true);
        side->setChecked(true);
    }

    // The comparison toolbar shows captions beside its pictures, except the data button.
    CToolBarEx* comparison = m_toolBars[KQ_TOOLBAR_COMPARISON];
    comparison->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (auto* dataButton = qobject_cast<QToolButton*>(
            comparison->widgetForAction(comparison->FindButton(KQ_CMD_BUTTON_COMPARE_DATA))))
        dataButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    CreateDropDowns();

    for (CToolBarEx* bar : m_toolBars) {
        connect(bar, &QToolBar::visibilityChanged, this, &CMainFrame::SyncToolbarChecks);
        // A bar shown, hidden or moved: the rows again, once the dock has settled.
        connect(bar, &QToolBar::visibilityChanged, this, [this] {
            if (m_wrapPending)
                return;
            m_wrapPending = true;
            QTimer::singleShot(0, this, [this] {
                m_wrapPending = false;
                WrapToolBarRows();
            });
        });
    }
    ApplyToolbarProfiles();
}

void CMainFrame::CreateDropDowns()
{
    CToolBarEx* bar = m_toolBars[KQ_TOOLBAR_COMPARISON];
    for (const KQDropDownButton& d : KQDropDownButtons()) {
        // Each button has a menu of its own over the shared item actions, so that the menu
        // knows which button opened it.
        auto* menu = new QMenu(bar);
        menu->addActions(m_menus[d.menu]->actions());
        const int button = d.button;
        const int menuIndex = d.menu;
        connect(menu, &QMenu::aboutToShow, this, [this, menuIndex, button] {
            m_dropDownButton[static_cast<std::size_t>(dropDownSlot(menuIndex))] = button;
            PrepareDropDownMenu(menuIndex, button);
        });
        bar->SetDropDownMenu(button, menu);
        m_dropDownMenus.insert(button, menu);
    }
}

QMenu* CMainFrame::GetDropDownMenu(int button) const
{
    return m_dropDownMenus.value(button);
}

int CMainFrame::GetDropDownButton(int menu) const
{
    const int slot = dropDownSlot(menu);
    return slot >= 0 && slot < 3 ? m_dropDownButton[static_cast<std::size_t>(slot)] : 0;
}

void CMainFrame::PrepareDropDownMenu(int menu, int button)
{
    const KQDropDownButton* d = KQFindDropDownButton(button);
    if (!d || d->menu != menu)
        return;
    const auto mask = static_cast<std::uint32_t>(
        KQGetSettingInt(kCompareSection, QString::fromLatin1(d->settingKey), 0, 0));
    for (const KQMenuEntry& e : KQMenuEntries(menu))
        if (!e.IsSeparator())
            m_commands->SetChecked(e.id, (mask & KQDropDownItemBit(e.id)) != 0);
}

void CMainFrame::SetSaveReportToXml(bool on)
{
    m_commands->SetChecked(KQ_CMD_SAVE_REPORT_XML, on);
    // The button is disabled while no report can be written; its handler runs all the same.
    if (!m_commands->Execute(KQ_CMD_SAVE_REPORT_XML))
        OnToggleSaveReportToXml();
}

void CMainFrame::SetXmlButtonIcon(bool on)
{
    const KQImageList& images = m_ilToolBar[KQ_TOOLBAR_COMPARISON];
    const int image = on ? 9 : 10;
    if (image < images.GetImageCount())
        m_toolBars[KQ_TOOLBAR_COMPARISON]
            ->FindButton(KQ_CMD_SAVE_REPORT_XML)
            ->setIcon(images.Icon(image));
}

const KQImageList& CMainFrame::GetToolBarImages(int toolbar) const
{
    return m_ilToolBar[static_cast<std::size_t>(toolbar >= 0 && toolbar < KQ_TOOLBAR_COUNT ? toolbar
                                                                                           : 0)];
}

void CMainFrame::ApplyToolbarProfiles()
{
    std::array<int, KQ_TOOLBAR_COUNT> masks{};
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        const KQToolBarDef& def = KQToolBar(t);
        masks[static_cast<std::size_t>(t)] = KQGetSettingInt(
            kViewSection, QString::fromLatin1(def.profileKey), def.profileDefault, 1);
    }
    KQGetSettingInt(kViewSection, QString::fromLatin1(KQ_EXPORT_PROFILE_KEY),
                    KQ_EXPORT_PROFILE_DEFAULT, 1);
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        const QList<int>& buttons = KQToolBar(t).buttons;
        const int mask = masks[static_cast<std::size_t>(t)];
        for (int i = 0; i < buttons.size(); ++i)
            if (QAction* a = m_toolBars[t]->FindButton(buttons[i]))
                a->setVisible((mask >> i) & 1);
    }
    DockToolBars();
}

void CMainFrame::DockToolBars()
{
    const int view = KQGetSettingInt(kViewSection, kViewKey, KQ_VIEW_DEFAULT, 1);
    QToolBar* last = nullptr;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        CToolBarEx* bar = m_toolBars[t];
        if (last)
            DockBarLeftOf(bar, last);
        else
            addToolBar(Qt::TopToolBarArea, bar);
        bar->setVisible((view & KQToolBar(t).viewBit) != 0);
        if (!bar->isHidden())
            last = bar;
    }
    SyncToolbarChecks();
    WrapToolBarRows();
}

void CMainFrame::DockBarLeftOf(QToolBar* bar, QToolBar* other)
{
    if (!bar || !other || bar == other)
        return;
    if (toolBarArea(other) == Qt::NoToolBarArea)
        addToolBar(Qt::TopToolBarArea, other);
    // Before the other bar in its line, then the other bar moved in front of it.
    insertToolBar(other, bar);
    insertToolBar(bar, other);
}

void CMainFrame::WrapToolBarRows()
{
    // The bars at the top in their order there: row by row, left to right (before the first
    // layout, the docking order of DockToolBars).
    if (layout())
        layout()->activate();
    QList<CToolBarEx*> bars;
    for (CToolBarEx* bar : m_toolBars)
        if (bar && !bar->isHidden() && toolBarArea(bar) == Qt::TopToolBarArea)
            bars.append(bar);
    std::stable_sort(bars.begin(), bars.end(), [](const CToolBarEx* a, const CToolBarEx* b) {
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    for (CToolBarEx* bar : m_toolBars)
        if (bar && toolBarBreak(bar))
            removeToolBarBreak(bar);
    const QMargins margins = contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int spacing = std::max(layout() ? layout()->spacing() : 0, 0);
    int used = 0;
    for (CToolBarEx* bar : bars) {
        // The bar's full width: every shown button at its size.
        const int w = bar->sizeHint().width();
        if (used > 0 && used + spacing + w > room) {
            insertToolBarBreak(bar);
            used = 0;
        }
        used += (used > 0 ? spacing : 0) + w;
    }
}

// View > Toolbars shows which toolbars are shown.
void CMainFrame::SyncToolbarChecks()
{
    QAction* navigation = m_toolBars[KQ_TOOLBAR_NAVIGATION]->toggleViewAction();
    navigation->setChecked(!m_toolBars[KQ_TOOLBAR_NAVIGATION]->isHidden());
    for (const KQToolBarToggle& t : KQToolBarToggles())
        m_commands->SetChecked(t.command, !m_toolBars[t.toolbar]->isHidden());
}

// ----------------------------------------------------------------------- view option word

void CMainFrame::ApplyViewOptions()
{
    const int view = m_nViewOptions;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
        if (!(view & KQToolBar(t).viewBit))
            m_toolBars[t]->hide();
    SyncToolbarChecks();

    // A side switched off starts hidden, as its toolbar button would hide it.
    if (!(view & KQ_VIEW_LEFT_SIDE)) {
        m_commands->SetChecked(KQ_CMD_VIEW_LEFT_SIDE, false);
        OnViewSide(0);
        m_commands->SetChecked(KQ_CMD_SHOW_LEFT_PANE, false);
    }
    if (!(view & KQ_VIEW_RIGHT_SIDE)) {
        m_commands->SetChecked(KQ_CMD_VIEW_RIGHT_SIDE, false);
        OnViewSide(1);
        m_commands->SetChecked(KQ_CMD_SHOW_RIGHT_PANE, false);
    }
    m_commands->SetChecked(KQ_CMD_GRID_LINES, (view & KQ_VIEW_GRID_LINES) != 0);
    m_commands->SetChecked(KQ_CMD_HIDDEN_DATA_SOURCES, (view & KQ_VIEW_FLAGGED_SOURCES) != 0);
}
