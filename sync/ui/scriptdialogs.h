#pragma once
// The script preview dialogs: SQL shown in the SQL text editor before it runs or for saving.
// - CSyncScriptDlg: one script before a synchronization step runs it (execute, copy, cancel);
//   once the user edits it, it can be copied but no longer executed from here.
// - CSyncScriptPairDlg: the left and the right side's statements with one decision for both.
// - CSqlScriptDlg ("SQL Script"): a generated script to read and save as a file.
// All three are resizable, lay their controls out from the client size, handle their keys
// themselves (Qt's own Enter and Escape handling differs) and paint the engraved background.

#include "kqsyncui_export.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CSqlEditCtrl;
class QKeyEvent;
class QPushButton;

// What the three share: background, window keys, button sizes, answers.
class KQSYNCUI_EXPORT CScriptDialogBase : public QDialog
{
    Q_OBJECT
public:
    // The target connection's identifier delimiters; callers set them, the dialogs keep them.
    QString m_startDelimiter = QStringLiteral("[");
    QString m_endDelimiter = QStringLiteral("]");

    // Escape and closing the window: IDCANCEL.
    void reject() override;

protected:
    CScriptDialogBase(QWidget* parent, Qt::WindowFlags flags);

    // A button without Qt's default-button handling (Enter is handled by the key table).
    QPushButton* AddButton(const QString& text, const char* name);
    // Sends every key of the dialog's controls through KeyFilter first.
    void FilterKeys();
    // The dialog's own keys: true when handled. Ctrl+F7 moves and Ctrl+F8 sizes the window
    // with the window system (nothing where it refuses), Alt+F4 closes (F4 alone is ignored).
    virtual bool KeyFilter(QWidget* target, QKeyEvent* event);
    // Enter on a button presses it (when enabled); true when the target is a button.
    static bool PressButton(QWidget* target);

    // The height unit h of the layouts: the font's height plus three times its leading, but at
    // least a button's own height.
    int HeightUnit() const;
    // The width unit: h, or more when a button's caption would not fit its width (factor x
    // unit); the widths keep their ratios.
    int WidthUnit(const std::vector<std::pair<QPushButton*, int>>& buttons) const;
    // The size of a resource of so many dialog units in the dialog's font, at least the minimum.
    QSize DialogUnits(int width, int height) const;
    // The width the engraved mark takes at the bottom left, with room on both sides: the
    // dialogs open wide enough for their buttons to leave it free.
    int MarkRoom() const;

    // Fills the controls as the dialog is first shown, then lays them out; Layout again on
    // every resize.
    virtual void Initialise() = 0;
    virtual void Layout() = 0;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_initialised = false;
};

class KQSYNCUI_EXPORT CSyncScriptDlg : public CScriptDialogBase
{
    Q_OBJECT
public:
    explicit CSyncScriptDlg(QWidget* parent = nullptr);

    // Set before exec(): the script, or instead a list of statements (not owned; each shown
    // followed by ";\r\n", without colouring). After IDOK m_script holds the editor's text.
    QString m_script;
    const QStringList* m_statements = nullptr;

    CSqlEditCtrl* Editor() const { return m_editor; }        // 1085
    QPushButton* ExecuteButton() const { return m_execute; } // 1087
    QPushButton* CancelButton() const { return m_cancel; }   // 1088
    QPushButton* CopyButton() const { return m_copy; }       // 1134

protected:
    void Initialise() override;
    void Layout() override;
    bool KeyFilter(QWidget* target, QKeyEvent* event) override;

private:
    void Execute();
    void CopyToClipboard();

    CSqlEditCtrl* m_editor = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_copy = nullptr;
};

class KQSYNCUI_EXPORT CSyncScriptPairDlg : public CScriptDialogBase
{
    Q_OBJECT
public:
    explicit CSyncScriptPairDlg(QWidget* parent = nullptr);

    // Set before exec(); after IDOK both hold their editors' texts.
    QString m_leftScript;
    QString m_rightScript;

    CSqlEditCtrl* LeftEditor() const { return m_left; }      // 1140
    CSqlEditCtrl* RightEditor() const { return m_right; }    // 1141
    QPushButton* ExecuteButton() const { return m_execute; } // 1142
    QPushButton* CancelButton() const { return m_cancel; }   // 1143

protected:
    void Initialise() override;
    void Layout() override;
    bool KeyFilter(QWidget* target, QKeyEvent* event) override;

private:
    CSqlEditCtrl* m_left = nullptr;
    CSqlEditCtrl* m_right = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_cancel = nullptr;
};

class KQSYNCUI_EXPORT CSqlScriptDlg : public CScriptDialogBase
{
    Q_OBJECT
public:
    explicit CSqlScriptDlg(QWidget* parent = nullptr);

    // Set before exec(): the script and the window caption ("SQL Script" when empty).
    // exec(): 0 after "Close", IDCANCEL after Escape or closing the window.
    QString m_script;
    QString m_caption;

    CSqlEditCtrl* Editor() const { return m_editor; }    // 1091
    QPushButton* CloseButton() const { return m_close; } // 1093
    QPushButton* SaveButton() const { return m_save; }   // 1092

    // "Save to File": asks for the file (initial "TableStruct.sql") and writes the text as UTF-8
    // with CR LF line ends; a failure shows "File Access Error %d". The dialog stays open.
    // True when the file was written.
    bool SaveToFile();
    // F11, Ctrl+F10, Alt+F10: maximized or back.
    void ToggleMaximized();

protected:
    void Initialise() override;
    void Layout() override;
    bool KeyFilter(QWidget* target, QKeyEvent* event) override;

private:
    CSqlEditCtrl* m_editor = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};
