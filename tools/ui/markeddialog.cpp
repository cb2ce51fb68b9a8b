/*
 * Draws a marked background behind derived dialogs and lays out their button row clear of the
 * mark, both measured with the dialog's font.
 */
#include "tools/ui/markeddialog.h"

#include "controls/engravedmark.h"
#include "core/programinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

CMarkedDialog::CMarkedDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setModal(true);
}

CMarkedDialog::~CMarkedDialog() = default;

int CMarkedDialog::MarkRoom() const
{
    return KQMarkedBackgroundMarkWidth(font()) + 20;
}

QPushButton* CMarkedDialog::AddButton(const QString& text, const char* name, bool isDefault)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default, so one with the focus would take Enter;
    // switching that off leaves Enter to the default button.
    if (isDefault)
        button->setDefault(true);
    else
        button->setAutoDefault(false);
    return button;
}

QHBoxLayout* CMarkedDialog::ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    // The spacing is measured once, so a font set after this call does not move the buttons.
    row->addSpacing(MarkRoom());
    row->addStretch(1);
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

void CMarkedDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KQPaintMarkedBackground(painter, rect(), font(), palette());
}

void CMarkedDialog::ShowError(const QString& text)
{
    KQMessageBox(this, KQGetProductTitleText(), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONEXCLAMATION);
}
