#pragma once
// The options of "Synchronize the Table Data" for the two tables selected in the panes: the
// direction, the row actions, execution and script saving and the error handling mode; OK fills
// the caller's job record, every other way out resets it.

#include "kqsyncui_export.h"

#include <QDialog>

class CStaticLink;
class KQTableInfo;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
struct KQSyncOptions;

class KQSYNCUI_EXPORT CSyncOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSyncOptionsDlg(QWidget* parent = nullptr);

    // Set before the dialog runs.
    KQTableInfo* m_leftTable = nullptr;
    KQTableInfo* m_rightTable = nullptr;
    KQSyncOptions* m_options = nullptr;

    // A side that can take rows: a table, a view or a field.
    static bool CanBeTarget(const KQTableInfo* table);

    QRadioButton* RightTargetRadio() const { return m_toRight; } // 1348 "-->"
    QRadioButton* LeftTargetRadio() const { return m_toLeft; }   // 1349 "<--"
    QPushButton* OkButton() const { return m_ok; }

public slots:
    void onOk();
    void onCancel();
    void onSaveAsDefault();
    // Escape and closing the window: Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Init();
    void OnDirection(QRadioButton* clicked);
    void OnErrorMode(QRadioButton* clicked);
    // A result other than OK: the record is reset.
    void EndCancelled();

    bool m_initialised = false;
    QLabel* m_title = nullptr;
    CStaticLink* m_leftDsn = nullptr;
    CStaticLink* m_leftName = nullptr;
    CStaticLink* m_rightDsn = nullptr;
    CStaticLink* m_rightName = nullptr;
    QRadioButton* m_toRight = nullptr;
    QRadioButton* m_toLeft = nullptr;
    QCheckBox* m_insert = nullptr;
    QCheckBox* m_modify = nullptr;
    QCheckBox* m_delete = nullptr;
    QCheckBox* m_immediately = nullptr;
    QCheckBox* m_saveToFile = nullptr;
    QRadioButton* m_ignore = nullptr;
    QRadioButton* m_firstError = nullptr;
    QRadioButton* m_allErrors = nullptr;
    QPushButton* m_saveDefault = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
