#pragma once
// The export options menus of the data grid and the object properties pane, and the text
// export they drive. The main popup holds "Include Field Name" (6201) and the popups "Text
// Field Qualifier" (6202 to 6204) and "Field Delimiter" (6205 to 6208); the qualifier and the
// delimiter items are exclusive groups. The checks come from the stored setting
// "ComparProperties"/"Save As Profile" and every command writes the setting back.

#include "kqnavigator_export.h"

#include <QObject>
#include <QString>

class CKQMenu;
class QWidget;
struct KQListExportInfo;

// Sets the menus' checks from the flags (the main popup and its sub-menus).
KQNAVIGATOR_EXPORT void KQCheckExportMenus(CKQMenu* menu, int flags);

class KQNAVIGATOR_EXPORT CExportOptionsMenus : public QObject
{
    Q_OBJECT
public:
    // Builds the three popups (the main one owned by parent), reads the setting (normalised and written back
    // when that changed it) and sets the checks.
    explicit CExportOptionsMenus(QWidget* parent);
    ~CExportOptionsMenus() override;

    CKQMenu* GetMenu() const { return m_menu; }
    CKQMenu* GetQualifierMenu() const { return m_qualifier; }
    CKQMenu* GetDelimiterMenu() const { return m_delimiter; }

    // The flags the checked items give (a group left without a check gets its default back).
    int GetExportFlags();
    // The checks from the stored setting again.
    void CheckFromSetting();
    // The checks from the setting, then the main popup opens below the button's lower left
    // corner (without waiting for a choice).
    void Popup(QWidget* button);

signals:
    // A command of the menus was handled; the setting holds the flags now.
    void flagsChanged(int flags);

private:
    void OnCommand(int commandId);

    CKQMenu* m_menu = nullptr;
    CKQMenu* m_qualifier = nullptr;
    CKQMenu* m_delimiter = nullptr;
};

// Asks where to save a text export: the name made safe as proposal, "Text Files (*.txt)", the
// desktop's replace prompt with the default suffix "txt" (so it sees the final name); ".txt" is
// appended afterwards only when the path does not end with it. Empty when cancelled.
KQNAVIGATOR_EXPORT QString KQChooseTextExportFile(QWidget* owner, const QString& name);

// Runs the export under the long-operation dialog (operation kind = the info's list kind): 1
// when the file was saved, and the main window's status bar says where (and how far a stopped
// run got); a failure is shown by the dialog.
KQNAVIGATOR_EXPORT int KQRunListExport(QWidget* owner, KQListExportInfo* info);
