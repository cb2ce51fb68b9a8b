#pragma once
// Create New Workspace: asks for a workspace name and a folder, makes the folder (one level)
// when it is missing and writes a new, empty workspace descriptor "<name>.vym" into it.
//
// exec() answers 1 when the file was written (GetResultPath() then names it) and 0 in every
// other case: Cancel, Escape, and each failure after its message.

#include "kqtoolsui_export.h"
#include "tools/ui/markeddialog.h"

#include <QString>

class QLineEdit;
class QPushButton;

class KQTOOLSUI_EXPORT CCreateWorkspaceDlg : public CMarkedDialog
{
    Q_OBJECT
public:
    explicit CCreateWorkspaceDlg(QWidget* parent = nullptr);
    ~CCreateWorkspaceDlg() override;

    // The longest path the caller can take, in UTF-8 bytes with a terminating zero (0: no
    // limit). A longer path is refused before anything is made.
    void SetMaxPathBytes(int bytes) { m_maxPathBytes = bytes; }

    // The new descriptor's path after exec() answered 1.
    const QString& GetResultPath() const { return m_resultPath; }
    // The folder the location starts with (ends with "/" once a name was typed or a folder
    // chosen).
    const QString& GetBaseFolder() const { return m_baseFolder; }

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* LocationEdit() const { return m_locationEdit; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnNameChanged(const QString& text);
    void OnLocationLeft();
    void OnBrowse();
    void OnOk();
    void ShowLocation();

    QString m_resultPath;
    QString m_baseFolder;
    QString m_name;
    int m_maxPathBytes = 0;

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_locationEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
