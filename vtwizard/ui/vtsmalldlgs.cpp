/*
 * Holds two small modal dialogs and the conversion from dialog units to pixels that sizes them.
 * The save dialog closes with OK only once a name has been entered and keeps that name for the
 * caller to read after exec(). The other dialog just displays a statement.
 */
#include "vtwizard/ui/vtsmalldlgs.h"

#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "core/programinfo.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QSize KQVtDialogUnits(const QFont& font, int x, int y)
{
    const QFontMetrics fm(font);
    const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer arithmetic with rounding: if the 52 letters are 364 pixels wide, 364 / 26 is 14 and
    // (14 + 1) / 2 gives an average of 7. With that average 187 horizontal units become (1309 + 2)
    // / 4 = 327 pixels, and 60 vertical units at a font height of 16 become (960 + 4) / 8 = 120.
    const int average = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    return QSize((x * average + 2) / 4, (y * fm.height() + 4) / 8);
}

// ---------------------------------------------------------------------- CSaveVirtualTableDlg

CSaveVirtualTableDlg::CSaveVirtualTableDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Save Virtual Table As..."));
    m_label = new QLabel(QStringLiteral("Save this view as:"), this);
    m_edit = new QLineEdit(this);
    m_label->setBuddy(m_edit);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // 187 x 60 dialog units, or what the controls need.
    resize(KQVtDialogUnits(font(), 187, 60).expandedTo(sizeHint()));
    m_edit->setFocus();
}

// The OK button reaches this override through the virtual accept(). Returning without the base
// call keeps the dialog open, and m_name is set only on success, so Name() stays empty after
// Cancel.
void CSaveVirtualTableDlg::accept()
{
    const QString name = m_edit->text();
    if (name.isEmpty()) {
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("Please provide the virtual table name."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
        m_edit->setFocus();
        return;
    }
    m_name = name;
    QDialog::accept();
}

// ------------------------------------------------------------------------------ CShowSqlDlg

CShowSqlDlg::CShowSqlDlg(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Show SQL"));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The statement's lines end in CR LF; the editor shows each line once.
    QString shown = text;
    // Done on a copy, so the caller's statement keeps its line ends.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(shown);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the text all the height the window gains, while the button row keeps
    // its own.
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    resize(KQVtDialogUnits(font(), 269, 217).expandedTo(sizeHint()));
}
