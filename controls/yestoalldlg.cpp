/*
 * Asks a question with four buttons, and sends each button, Esc and the close button through
 * Finish, which records the answer and ends the dialog with it. The question is only copied into
 * the text field on a show event, so it has to be set before the dialog opens.
 */
#include "controls/yestoalldlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CYesToAllDlg::CYesToAllDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString());

    m_icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setObjectName(QStringLiteral("question"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_text, 1);

    m_yes = new QPushButton(QStringLiteral("Yes"), this);
    m_yesToAll = new QPushButton(QStringLiteral("Yes to All"), this);
    m_no = new QPushButton(QStringLiteral("No"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<QPushButton*, int> answers[] = {{m_yes, AnswerYes},
                                                    {m_yesToAll, AnswerYesToAll},
                                                    {m_no, AnswerNo},
                                                    {m_cancel, AnswerCancel}};
    for (const auto& [button, answer] : answers) {
        buttons->addWidget(button);
        // The init-capture copies the number into the lambda, which outlives the answers array.
        connect(button, &QPushButton::clicked, this, [this, a = answer] { Finish(a); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(420, 170);
}

void CYesToAllDlg::showEvent(QShowEvent* event)
{
    m_text->setPlainText(m_question);
    QDialog::showEvent(event);
}

void CYesToAllDlg::reject()
{
    // QDialog::reject() would end with result 0, which is AnswerYes here.
    Finish(AnswerCancel);
}

void CYesToAllDlg::Finish(int answer)
{
    // Stored before done(), whose signals can run handlers that read GetAnswer().
    m_answer = answer;
    done(answer);
}
