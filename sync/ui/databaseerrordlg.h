#pragma once
// The database operation error dialog: a failed statement's error text under a fixed heading,
// and on request the details (as a rule the statement) under "Operation details >>>".

#include "kqsyncui_export.h"

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class KQSYNCUI_EXPORT CDatabaseErrorDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDatabaseErrorDlg(QWidget* parent = nullptr);

    // Set before the dialog is shown.
    void SetMessage(const QString& message) { m_message = message; }
    void SetDetails(const QString& details) { m_details = details; }
    bool DetailsShown() const { return m_detailsShown; }

    QPlainTextEdit* MessageEdit() const { return m_messageEdit; }  // 1044
    QPlainTextEdit* DetailsEdit() const { return m_detailsEdit; }  // 1042
    QPushButton* DetailsButton() const { return m_detailsButton; } // 1046
    QPushButton* CloseButton() const { return m_close; }           // IDOK

    // Shows or hides the details: the window keeps its top-left corner and width and takes the
    // height of the state; showing puts the details text back into the details box.
    void ToggleDetails();
    // Escape and closing the window: IDCANCEL.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyLayout();

    QString m_message;
    QString m_details;
    bool m_detailsShown = false;
    bool m_initialised = false;
    // The message box's height: three lines as a rule, more (up to about ten) for a message
    // that would otherwise hide its last sentences behind a scroll bar.
    int m_messageHeight = 45;
    QPlainTextEdit* m_messageEdit = nullptr;
    QPlainTextEdit* m_detailsEdit = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPushButton* m_close = nullptr;
};

// Shows one failed database operation: the message (the connection's error text) and the
// details (the statement), centred over the owner's window (KQBoxParentWindow: without an
// owner, or one not shown, the window the user works in). IDOK (1) after "Close", IDCANCEL (2)
// after Escape. Any thread: off the user-interface thread the dialog runs there while the
// caller waits. Without an application object nothing is shown and the answer is IDOK.
KQSYNCUI_EXPORT int KQShowDbOperationError(const QString& message, const QString& details,
                                           QObject* owner = nullptr);
