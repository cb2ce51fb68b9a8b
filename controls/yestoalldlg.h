#pragma once
// The four-answer prompt: a question with "Yes", "Yes to All", "No" and "Cancel", for work
// that asks the same question about many objects. The answer is 0 Yes, 1 Yes to All, 2 No and
// 3 Cancel, also the dialog's result; Esc and closing the window answer Cancel.

#include "kqcontrols_export.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class KQCONTROLS_EXPORT CYesToAllDlg : public QDialog
{
    Q_OBJECT
public:
    enum Answer
    {
        AnswerYes = 0,
        AnswerYesToAll = 1,
        AnswerNo = 2,
        AnswerCancel = 3
    };

    explicit CYesToAllDlg(QWidget* parent = nullptr);

    // The question, shown when the dialog opens.
    void SetQuestion(const QString& question) { m_question = question; }
    const QString& GetQuestion() const { return m_question; }
    int GetAnswer() const { return m_answer; }

    QPushButton* YesButton() const { return m_yes; }
    QPushButton* YesToAllButton() const { return m_yesToAll; }
    QPushButton* NoButton() const { return m_no; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Esc and the window's close button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Finish(int answer);

    QString m_question;
    int m_answer = AnswerCancel;
    QLabel* m_icon = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_yesToAll = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_cancel = nullptr;
};
