/*
 * Asks for one name, either typed into an edit box or picked from a list. The callers set public
 * fields after construction, so the mode is applied by Prepare on the first show and not in the
 * constructor. The answer travels back in m_strText, the same field that brought the initial text:
 * accept overwrites it and reject empties it.
 */
#include "navigator/renametabledlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CRenameTableDlg::CRenameTableDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Rename Table"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("name"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    // OK is the default button: Enter in the box or the list presses it, Enter on Cancel
    // cancels.
    for (QPushButton* button : {m_ok, m_cancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(button == m_ok);
        button->installEventFilter(this);
    }
    m_edit->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &CRenameTableDlg::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &CRenameTableDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    // Wide enough for about 40 characters of the edit box's font.
    setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
}

CRenameTableDlg::~CRenameTableDlg() = default;

void CRenameTableDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Prepare();
}

void CRenameTableDlg::Prepare()
{
    // A show event can come more than once while the dialog is in use; running this again would
    // overwrite what the user has typed.
    if (m_prepared)
        return;
    m_prepared = true;
    if (!m_strCaption.isEmpty())
        setWindowTitle(m_strCaption);
    if (m_nChoiceMode == 0) {
        m_edit->setText(m_strText);
        m_edit->setFocus();
        return;
    }
    // The list takes the edit box's place, sorted without regard to case.
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("choices"));
    m_list->setEditable(false);
    m_list->installEventFilter(this);
    QStringList sorted = m_choices;
    // A stable sort keeps names that differ only in case in the order the caller gave.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    m_list->addItems(sorted);
    m_list->setCurrentIndex(-1);
    // The preselected entry is the first non-empty name in the caller's order, not in the sorted
    // one: "", "sales", "Admin" is listed as "", "Admin", "sales" and starts on "sales". If all
    // names are empty, nothing is selected.
    const auto first = std::find_if(m_choices.cbegin(), m_choices.cend(),
                                    [](const QString& choice) { return !choice.isEmpty(); });
    if (first != m_choices.cend())
        m_list->setCurrentIndex(m_list->findText(*first, Qt::MatchStartsWith));
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()))
        layout->replaceWidget(m_edit, m_list);
    // replaceWidget only takes the edit box out of the layout; it remains a child and has to be
    // hidden separately.
    m_edit->hide();
    m_list->show();
    m_list->setFocus();
}

void CRenameTableDlg::accept()
{
    if (m_list) {
        m_strText = m_list->currentText();
        // The text is read first. Deletion is deferred because Enter in the list leads here from
        // the list's own key event, and the list must outlive that event.
        m_list->deleteLater();
        m_list = nullptr;
    } else {
        m_strText = m_edit->text();
    }
    QDialog::accept();
}

void CRenameTableDlg::reject()
{
    // Emptied so that GetText does not return the initial text after a cancel.
    m_strText.clear();
    if (m_list) {
        m_list->deleteLater();
        m_list = nullptr;
    }
    QDialog::reject();
}

bool CRenameTableDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Covers the main and the keypad Enter. The key is consumed, so QDialog does not act on it
        // a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_cancelButton)
                reject();
            else
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
