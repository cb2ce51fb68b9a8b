#pragma once
// The record details dialog: one compared pair in detail, one row per property (or per field of
// a data record) with the left value, the right value and the row's mark. Opened for one column
// pair, one primary-key, index or foreign-key row pair, and one data or query record pair. With
// edit mode on a data record the user copies single field values to the other side and then
// commits or rolls back; the caller reads the copy counters afterwards and writes the records.
//
// The caller sets captions, names, the two items (its own; the field copy changes data-record
// items), the kind, the edit mode and the comparison options, then calls exec().

#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

#include <QDialog>
#include <QHash>
#include <QHeaderView>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CColorStatusBar;
class CRecordListCtrl;
class CSinglDiffDlg;
class CToolBarEx;
class KQImageList;
class KQPropertyItem;
class QAction;
class QKeyEvent;

// The list's header: a column resized or clicked (which fits the column) realigns the dialog's
// status panes under the columns.
class KQCOMPAREUI_EXPORT CSinglDiffHeaderCtrl : public QHeaderView
{
    Q_OBJECT
public:
    CSinglDiffHeaderCtrl(CRecordListCtrl* list, CSinglDiffDlg* owner);
    CRecordListCtrl* GetList() const { return m_list; }
    CSinglDiffDlg* GetOwner() const { return m_owner; }

private:
    CRecordListCtrl* m_list;
    CSinglDiffDlg* m_owner;
};

class KQCOMPAREUI_EXPORT CSinglDiffDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSinglDiffDlg(QWidget* parent = nullptr);
    ~CSinglDiffDlg() override;

    // ---- the caller's settings, before exec()
    // The sides' captions (KQGetDatabaseCaption) and object names.
    void SetCaptions(const QString& left, const QString& right);
    void SetObjectNames(const QString& left, const QString& right);
    void SetItems(KQPropertyItem* left, KQPropertyItem* right);
    // 0 column properties, 1 primary key, 2 index, 3 foreign key, 4 data record, 6 query record.
    void SetKind(int kind) { m_kind = kind; }
    // 1 lets the user copy field values (a data record only).
    void SetEditMode(int mode) { m_editMode = mode; }
    void SetOptions(const KQComparisonOptions& options) { m_options = options; }

    // Sets the dialog up (once) and runs it: 0 when a toolbar command ended it, the cancel
    // result when it was closed; callers read the copy counters.
    int exec() override;

    // ---- results
    int GetLeftCopies() const { return m_copies[0]; }
    int GetRightCopies() const { return m_copies[1]; }
    // Whether "Commit and Exit" ended the dialog (Esc, Alt+F4 and the close box roll back as
    // "Rollback and Exit" does).
    bool IsCommitted() const { return m_committed; }
    // The left and right values (list columns 1 and 2) when the dialog opened, in edit mode.
    const QStringList& GetLeftValuesAtOpening() const { return m_valuesAtOpening[0]; }
    const QStringList& GetRightValuesAtOpening() const { return m_valuesAtOpening[1]; }

    // ---- state and controls
    int GetKind() const { return m_kind; }
    int GetEditMode() const { return m_editMode; }
    int GetCurrentRow() const { return m_currentRow; }
    CRecordListCtrl* GetList() const { return m_list; }
    CToolBarEx* GetToolBar() const { return m_toolBar; }
    QAction* GetAction(int id) const { return m_actions.value(id); }
    CColorStatusBar* GetStatusBar() const { return m_statusBar; }

    // ---- the dialog's handling
    // The set-up (exec and the first show run it).
    void InitDialog();
    // The current row (not below 0 or past the last) selected, the copy buttons updated.
    void SetCurrentRow(int row);
    void UpdateCopyButtons();
    // Copy to Left (32898) and Copy to Right (32897): the current field's value.
    void OnCopyToLeft();
    void OnCopyToRight();
    // "Rollback and Exit" (32900): both counters 0; "Commit and Exit" (32901): as they are.
    void OnRollbackAndExit();
    void OnCommitAndExit();
    // Save to File (9102): the report of the list, HTML or (properties of a column, primary
    // key or index, and records) text, in the file the user chooses.
    void OnSaveToFile();
    // Send Email (9103): the mail dialog over the list with the kind's report.
    void OnSendEmail();
    // A column was resized: the status panes realigned, the current row selected again.
    void RowSelItemMessageSindle();
    void ToggleMaximized();
    // The dialog's key table, before any of its widgets sees the key; true when it took it.
    bool PreTranslateKey(QObject* receiver, QKeyEvent* event);

    // Esc, Alt+F4 and the close box: the rows shown, the width and the placement are kept.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBar();
    void BuildStatusBar();
    void FillList();
    void SizeToRows();
    // The widest the window and a value's column get: the screen's width.
    int ValueRoom() const;
    // By column: the width the status pane under it needs for its picture and text.
    std::vector<int> PanesNeed() const;
    // The columns share the list's width and the status panes lie under them.
    void LayOut();
    void AlignStatusPanes();
    void CopyField(int toSide);
    void StoreSizes();
    void PostClose();
    int LastRowAtBottom() const;

    QString m_captions[2];
    QString m_objectNames[2];
    KQPropertyItem* m_items[2] = {nullptr, nullptr};
    int m_kind = 0;
    int m_editMode = 0;
    KQComparisonOptions m_options;

    bool m_initialized = false;
    int m_currentRow = -1;
    int m_copies[2] = {0, 0};
    bool m_committed = false;
    QStringList m_valuesAtOpening[2];
    QString m_paneTexts[4];

    CRecordListCtrl* m_list = nullptr;
    CToolBarEx* m_toolBar = nullptr;
    QHash<int, QAction*> m_actions;
    CColorStatusBar* m_statusBar = nullptr;
    std::unique_ptr<KQImageList> m_statusIcons;
    QObject* m_keyFilter = nullptr;
};
