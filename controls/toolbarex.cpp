#include "controls/toolbarex.h"

#include "controls/toolbarcustomizedlg.h"
#include "platform/registry.h"

#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QToolButton>
#include <QWidgetAction>

namespace {
// Bars made in this process; each takes the next number when it is made.
int g_instances = 0;

// The command of the customize menu.
constexpr int kCustomizeCommand = 255;
} // namespace

CToolBarEx::CToolBarEx(QWidget* parent) : QToolBar(parent)
{
    Init();
}

CToolBarEx::CToolBarEx(const QString& title, QWidget* parent) : QToolBar(title, parent)
{
    Init();
}

CToolBarEx::~CToolBarEx() = default;

void CToolBarEx::Init()
{
    m_instance = ++g_instances;
    // Right clicks come here (and no further, to the main window's bar menu).
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QToolBar::orientationChanged, this, &CToolBarEx::RepositionControls);
}

QString CToolBarEx::GetValueName() const
{
    return QStringLiteral("ToolBarEx%1").arg(m_instance);
}

void CToolBarEx::SetHideControlsWhenVertical(bool hide)
{
    m_hideControlsWhenVertical = hide;
    RepositionControls();
}

QAction* CToolBarEx::FindButton(int commandId) const
{
    const QList<QAction*> all = actions();
    for (QAction* a : all)
        if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a) && a->data().isValid() &&
            a->data().toInt() == commandId)
            return a;
    return nullptr;
}

bool CToolBarEx::IsControlButton(const QAction* action) const
{
    for (const Control& c : m_controls)
        if (c.button == action)
            return true;
    return false;
}

bool CToolBarEx::ControlsHidden() const
{
    return m_hideControlsWhenVertical && orientation() == Qt::Vertical;
}

// ---------------------------------------------------------------------------------- controls

QWidget* CToolBarEx::PlaceControl(QWidget* control, const QRect& rect, int commandId)
{
    if (!control)
        return nullptr;
    if (rect.width() > 0)
        control->setFixedWidth(rect.width());
    Control entry;
    entry.widget = control;
    entry.button = FindButton(commandId);
    if (entry.button) {
        entry.place = insertWidget(entry.button, control);
        entry.place->setData(commandId);
        entry.button->setVisible(false);
        entry.place->setVisible(!ControlsHidden());
    } else {
        if (control->parentWidget() != this)
            control->setParent(this);
        control->hide();
    }
    m_controls.append(entry);
    return control;
}

void CToolBarEx::RepositionControls()
{
    const bool hidden = ControlsHidden();
    for (const Control& c : m_controls) {
        if (!c.widget)
            continue;
        if (c.place) {
            c.button->setVisible(false);
            c.place->setVisible(!hidden);
        } else {
            c.widget->hide();
        }
    }
}

// ------------------------------------------------------------------------------- drop-downs

bool CToolBarEx::SetDropDownMenu(int commandId, QMenu* menu)
{
    QAction* button = FindButton(commandId);
    if (!button)
        return false;
    m_dropDowns.insert(commandId, menu);
    ApplyDropDowns();
    return true;
}

// A bar's buttons are made again when their actions move; each keeps its arrow.
void CToolBarEx::ApplyDropDowns()
{
    for (auto it = m_dropDowns.cbegin(); it != m_dropDowns.cend(); ++it) {
        QAction* button = FindButton(it.key());
        if (!button || !it.value())
            continue;
        if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button))) {
            tool->setMenu(it.value());
            tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
}

// ------------------------------------------------------------------------------------ layout

void CToolBarEx::SaveState()
{
    QStringList ids;
    const QList<QAction*> all = actions();
    for (QAction* a : all) {
        if (qobject_cast<QWidgetAction*>(a))
            continue; // a control is saved as the button it stands for
        if (a->isSeparator()) {
            ids << QStringLiteral("0");
            continue;
        }
        if (!a->data().isValid())
            continue;
        const int id = a->data().toInt();
        const bool hidden = !a->isVisible() && !IsControlButton(a);
        ids << QString::number(hidden ? -id : id);
    }
    KQSetRegString(QStringLiteral("Settings"), GetValueName(), ids.join(QLatin1Char(' ')));
}

void CToolBarEx::RestoreState()
{
    const QString saved = KQGetRegString(QStringLiteral("Settings"), GetValueName(), QString(), 0);
    if (saved.trimmed().isEmpty())
        return;

    // The bar's buttons and separators in their present order.
    QList<QAction*> buttons;
    QList<QAction*> separators;
    const QList<QAction*> all = actions();
    for (QAction* a : all) {
        if (qobject_cast<QWidgetAction*>(a))
            continue;
        buttons << a;
        if (a->isSeparator())
            separators << a;
    }

    // The saved order first, then whatever the saved layout does not name, as it stands.
    QList<QAction*> order;
    QHash<QAction*, bool> visible;
    QSet<QAction*> taken;
    int nextSeparator = 0;
    const QStringList tokens = saved.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        bool ok = false;
        const int value = token.toInt(&ok);
        if (!ok)
            continue;
        QAction* a = nullptr;
        if (value == 0) {
            if (nextSeparator < separators.size()) {
                a = separators.at(nextSeparator++);
            } else {
                // A separator added by customizing.
                a = new QAction(this);
                a->setSeparator(true);
            }
        } else {
            a = FindButton(value < 0 ? -value : value);
        }
        if (!a || taken.contains(a))
            continue;
        taken.insert(a);
        order << a;
        visible.insert(a, value >= 0);
    }
    for (QAction* a : buttons)
        if (!taken.contains(a))
            order << a;

    // Lay the bar out again in that order, each control before the button it stands for.
    for (QAction* a : all)
        removeAction(a);
    for (QAction* a : order) {
        for (const Control& c : m_controls)
            if (c.button == a && c.place)
                addAction(c.place);
        addAction(a);
        if (visible.contains(a) && !IsControlButton(a))
            a->setVisible(visible.value(a));
    }
    RepositionControls();
    ApplyDropDowns();
}

// ------------------------------------------------------------------------------ right click

void CToolBarEx::OfferOwnButtons()
{
    QList<KQToolBarButtonInfo> infos;
    int image = 0;
    const QList<QAction*> all = actions();
    for (QAction* a : all) {
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a) || !a->data().isValid() ||
            IsControlButton(a))
            continue;
        KQToolBarButtonInfo info;
        info.image = image++;
        info.commandId = a->data().toInt();
        info.text = a->toolTip().isEmpty() ? a->text() : a->toolTip();
        infos << info;
    }
    m_buttonInfos = infos;
}

void CToolBarEx::Customize()
{
    CToolBarCustomizeDlg dialog(this, window());
    dialog.exec();
}

void CToolBarEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && !actions().isEmpty() && !m_buttonInfos.isEmpty()) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("customizeMenu"));
        menu.addAction(QStringLiteral("&Customize..."))->setData(kCustomizeCommand);
        QAction* chosen = menu.exec(event->globalPosition().toPoint());
        event->accept();
        if (chosen && chosen->data().toInt() == kCustomizeCommand)
            Customize();
        return;
    }
    QToolBar::mousePressEvent(event);
}
