#include "controls/toolbarcustomizedlg.h"

#include "controls/toolbarex.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

// What a list row stands for: a button's command id, or 0 for a separator.
constexpr int kIdRole = Qt::UserRole;
const QString kSeparatorText = QStringLiteral("Separator");

QString ButtonText(const KQToolBarButtonInfo& info, const QAction* action)
{
    if (!info.text.isEmpty())
        return info.text;
    return action ? action->toolTip() : QString::number(info.commandId);
}

} // namespace

CToolBarCustomizeDlg::CToolBarCustomizeDlg(CToolBarEx* bar, QWidget* parent)
    : QDialog(parent), m_bar(bar)
{
    setObjectName(QStringLiteral("CToolBarCustomizeDlg"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("available"));
    m_current = new QListWidget(this);
    m_current->setObjectName(QStringLiteral("current"));
    for (QListWidget* list : {m_available, m_current}) {
        list->setIconSize(QSize(16, 16));
        list->setMinimumWidth(180);
    }

    auto makeButton = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    m_close = makeButton(QStringLiteral("Close"), "close");
    m_close->setDefault(true);
    m_reset = makeButton(QStringLiteral("&Reset"), "reset");
    m_add = makeButton(QStringLiteral("&Add ->"), "add");
    m_remove = makeButton(QStringLiteral("<- &Remove"), "remove");
    m_up = makeButton(QStringLiteral("Move &Up"), "up");
    m_down = makeButton(QStringLiteral("Move &Down"), "down");

    auto* grid = new QGridLayout(this);
    auto* availableLabel = new QLabel(QStringLiteral("A&vailable toolbar buttons:"), this);
    availableLabel->setBuddy(m_available);
    auto* currentLabel = new QLabel(QStringLiteral("&Toolbar buttons:"), this);
    currentLabel->setBuddy(m_current);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(currentLabel, 0, 2);
    grid->addWidget(m_available, 1, 0, 2, 1);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1, 2, 1);
    grid->addWidget(m_current, 1, 2, 2, 1);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {m_close, m_reset})
        right->addWidget(b);
    right->addSpacing(12);
    right->addWidget(m_up);
    right->addWidget(m_down);
    right->addStretch(1);
    grid->addLayout(right, 1, 3, 2, 1);
    grid->setRowStretch(1, 1);

    connect(m_add, &QPushButton::clicked, this, &CToolBarCustomizeDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CToolBarCustomizeDlg::OnRemove);
    connect(m_up, &QPushButton::clicked, this, &CToolBarCustomizeDlg::OnMoveUp);
    connect(m_down, &QPushButton::clicked, this, &CToolBarCustomizeDlg::OnMoveDown);
    connect(m_reset, &QPushButton::clicked, this, &CToolBarCustomizeDlg::OnReset);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CToolBarCustomizeDlg::OnAdd);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &CToolBarCustomizeDlg::OnRemove);
    connect(m_available, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(m_current, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    Fill();
    resize(sizeHint().width(), std::max(sizeHint().height(), 320));
}

CToolBarCustomizeDlg::~CToolBarCustomizeDlg() = default;

QPushButton* CToolBarCustomizeDlg::Button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

QList<QAction*> CToolBarCustomizeDlg::Shown() const
{
    QList<QAction*> shown;
    const QList<QAction*> all = m_bar->actions();
    for (QAction* a : all) {
        if (qobject_cast<QWidgetAction*>(a))
            continue;
        if (a->isSeparator() || a->isVisible())
            shown << a;
    }
    return shown;
}

void CToolBarCustomizeDlg::Fill()
{
    const int availableRow = std::max(m_available->currentRow(), 0);
    const int currentRow = std::max(m_current->currentRow(), 0);
    m_available->clear();
    m_current->clear();
    auto* separator = new QListWidgetItem(kSeparatorText, m_available);
    separator->setData(kIdRole, 0);
    const QList<QAction*> shown = Shown();
    // The buttons offered that the bar does not show, in the order they are offered.
    for (const KQToolBarButtonInfo& info : m_bar->GetButtonInfos()) {
        QAction* a = m_bar->FindButton(info.commandId);
        if (a && shown.contains(a))
            continue;
        auto* item = new QListWidgetItem(ButtonText(info, a), m_available);
        item->setData(kIdRole, info.commandId);
        if (a)
            item->setIcon(a->icon());
    }
    for (QAction* a : shown) {
        QString text = kSeparatorText;
        if (!a->isSeparator()) {
            text = a->toolTip();
            for (const KQToolBarButtonInfo& info : m_bar->GetButtonInfos())
                if (info.commandId == a->data().toInt())
                    text = ButtonText(info, a);
        }
        auto* item = new QListWidgetItem(a->icon(), text, m_current);
        item->setData(kIdRole, a->isSeparator() ? 0 : a->data().toInt());
        item->setData(Qt::UserRole + 1, QVariant::fromValue(static_cast<void*>(a)));
    }
    m_available->setCurrentRow(std::min(availableRow, m_available->count() - 1));
    m_current->setCurrentRow(std::min(currentRow, m_current->count() - 1));
    UpdateButtons();
}

void CToolBarCustomizeDlg::UpdateButtons()
{
    const int row = m_current->currentRow();
    m_add->setEnabled(m_available->currentRow() >= 0);
    m_remove->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_current->count() - 1);
}

QAction* CToolBarCustomizeDlg::CurrentAction() const
{
    QListWidgetItem* item = m_current->currentItem();
    return item ? static_cast<QAction*>(item->data(Qt::UserRole + 1).value<void*>()) : nullptr;
}

void CToolBarCustomizeDlg::OnAdd()
{
    QListWidgetItem* item = m_available->currentItem();
    if (!item)
        return;
    // The new button goes before the selected one of the bar, or at its end.
    QAction* before = CurrentAction();
    const int id = item->data(kIdRole).toInt();
    QAction* added = nullptr;
    if (id == 0) {
        added = new QAction(m_bar);
        added->setSeparator(true);
    } else {
        added = m_bar->FindButton(id);
        if (!added)
            return; // offered but not made by the owner
        m_bar->removeAction(added);
        added->setVisible(true);
    }
    m_bar->insertAction(before, added);
    Fill();
    m_current->setCurrentRow(static_cast<int>(Shown().indexOf(added)));
}

void CToolBarCustomizeDlg::OnRemove()
{
    QAction* a = CurrentAction();
    if (!a)
        return;
    if (a->isSeparator()) {
        m_bar->removeAction(a);
        if (a->parent() == m_bar)
            a->deleteLater();
    } else {
        a->setVisible(false);
    }
    Fill();
}

void CToolBarCustomizeDlg::OnMoveUp()
{
    QAction* a = CurrentAction();
    const QList<QAction*> shown = Shown();
    const int index = static_cast<int>(shown.indexOf(a));
    if (!a || index <= 0)
        return;
    m_bar->removeAction(a);
    m_bar->insertAction(shown.at(index - 1), a);
    Fill();
    m_current->setCurrentRow(index - 1);
}

void CToolBarCustomizeDlg::OnMoveDown()
{
    QAction* a = CurrentAction();
    const QList<QAction*> shown = Shown();
    const int index = static_cast<int>(shown.indexOf(a));
    if (!a || index < 0 || index >= shown.size() - 1)
        return;
    // Before the one after the next, or at the end.
    QAction* before = index + 2 < shown.size() ? shown.at(index + 2) : nullptr;
    m_bar->removeAction(a);
    m_bar->insertAction(before, a);
    Fill();
    m_current->setCurrentRow(index + 1);
}

void CToolBarCustomizeDlg::OnReset()
{
    m_bar->RestoreState();
    Fill();
}

void CToolBarCustomizeDlg::done(int result)
{
    // The end of the customizing keeps the layout, however the dialog is closed.
    m_bar->SaveState();
    QDialog::done(result);
}
