#pragma once
// The flat combo box: an editable combo box drawn without the sunken frame (the style raises it
// on hover and focus) whose edit part completes typed text from the list, case-insensitively,
// with the completed rest selected. Deleting keys do not complete, so a value that begins
// another entry can still be entered. Alt with a character key does nothing here: it neither
// reaches the control nor presses a button of the dialog.

#include "kqcontrols_export.h"

#include <QComboBox>

class QCompleter;

class KQCONTROLS_EXPORT CKQComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CKQComboBox(QWidget* parent = nullptr);
    ~CKQComboBox() override;

    // Completion while typing (on at first).
    void SetAutoComplete(bool on);
    bool GetAutoComplete() const { return m_autoComplete; }

protected:
    bool event(QEvent* event) override;

private:
    QCompleter* m_completer;
    bool m_autoComplete = true;
};
