#pragma once
// The order-field warning ("Auto Sotring"), shown before a data comparison when a side's table
// has no order fields: it lists the tables concerned, one row per side that has a text, and
// asks whether to sort automatically by a unique identifying field, to compare unsorted or to
// cancel. The caller sets the sides and reads the answer exec() gives:
//   0 "Try to sort automatically", 1 "Continue without sorting" (also Enter),
//   2 "Cancel operation" (also Escape and the close box).

#include "kqcompareui_export.h"

#include <QDialog>
#include <QString>

class CRecordListCtrl;
class QLabel;
class QPushButton;

class KQCOMPAREUI_EXPORT CAutoSortingDlg : public QDialog
{
    Q_OBJECT
public:
    enum Answer
    {
        TrySortAutomatically = 0,
        ContinueWithoutSorting = 1,
        CancelOperation = 2
    };

    explicit CAutoSortingDlg(QWidget* parent = nullptr);
    ~CAutoSortingDlg() override;

    // One side's texts before exec(): side 0 left, 1 right (others are ignored); the schema is
    // the owner. Any may be empty; a side with all three empty gets no row.
    void SetSide(int side, const QString& database, const QString& schema, const QString& table);

    // Escape and the close box: "Cancel operation".
    void reject() override;

    // The controls (for the tests and pictures).
    CRecordListCtrl* GetList() const { return m_list; }
    QLabel* GetTitleText() const { return m_title; }
    QLabel* GetAdviceText() const { return m_advice; }
    // By answer: 0, 1, 2.
    QPushButton* GetButton(int answer) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();

    QString m_database[2];
    QString m_schema[2];
    QString m_table[2];
    bool m_initialised = false;

    CRecordListCtrl* m_list = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_advice = nullptr;
    QPushButton* m_buttons[3] = {nullptr, nullptr, nullptr};
};
