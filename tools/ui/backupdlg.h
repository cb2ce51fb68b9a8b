#pragma once
// Backup: asks for the table name the INSERTs of a backup use, the command file and, for a
// table, a WHERE clause that limits the rows. The dialog deletes nothing: an existing file is
// replaced by the backup only once the backup has been written whole.
//
// exec() answers 1 after OK (the three members hold the confirmed values) and 0 after Cancel
// or Escape. OK on a file that exists asks before going on, unless the file was just chosen
// (and its replacement confirmed) in the file dialog.

#include "kqtoolsui_export.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class KQTOOLSUI_EXPORT CBackupDlg : public QDialog
{
    Q_OBJECT
public:
    CBackupDlg(const QString& fileName, const QString& tableName, int objectKind,
               QWidget* parent = nullptr);
    ~CBackupDlg() override;

    QString m_fileName;
    QString m_tableName;
    QString m_whereClause;

    bool IsExpanded() const { return m_expanded; }
    QLineEdit* TableEdit() const { return m_table; }           // 1032
    QLineEdit* FileEdit() const { return m_file; }             // 1027
    QPushButton* BrowseButton() const { return m_browse; }     // 1028
    QPushButton* AdvancedButton() const { return m_advanced; } // 1029
    QPlainTextEdit* WhereEdit() const { return m_where; }      // 1030
    QPushButton* OkButton() const { return m_ok; }             // 1026
    QPushButton* CancelButton() const { return m_cancel; }     // 1025

    // ".bsq" appended unless the name ends with it (any case).
    static QString WithBackupExtension(const QString& path);

private:
    void Toggle();
    void OnAdvanced();
    void OnBrowse();
    void OnOk();

    int m_objectKind;
    bool m_expanded = true;
    QString m_confirmedPath; // chosen in the file dialog, which asked before replacing it
    QLineEdit* m_table = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_advanced = nullptr;
    QLabel* m_hint = nullptr;
    QPlainTextEdit* m_where = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
