#pragma once
// The data source editor: creates a user or system ODBC data source, or changes the values of
// an existing one, through the driver manager's installer functions (the drivers here bring no
// setup dialogs of their own). The keys offered follow the chosen driver's library: the SQLite
// driver's database file, the PostgreSQL and MariaDB drivers' server, port, database, user and
// password; any other driver gets a table of keys and values.
//
// Create mode writes the whole data source (its non-empty values); edit mode writes only the
// values that changed, in the data source's own scope, and never empties the others. A stored
// password is masked, never traced, and the user file holding it is made readable by its owner
// only; for a system data source the user is told first that every user can read it.

#include "kqtoolsui_export.h"
#include "platform/odbcinstaller.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The keys the editor offers for a driver library ("libmaodbc.so", a path or a bare name); empty
// for a library it does not know (then keys are edited in a table).
KQTOOLSUI_EXPORT QStringList KQDataSourceKeysForLibrary(const QString& library);
// The label shown beside a key of those lists ("SERVER" and "Servername" both read "Server").
KQTOOLSUI_EXPORT QString KQDataSourceKeyLabel(const QString& key);

class KQTOOLSUI_EXPORT CDataSourceEditDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDataSourceEditDlg(QWidget* parent = nullptr);
    ~CDataSourceEditDlg() override;

    // Before exec(): a new data source (the scope chosen in the dialog, User at first), or the
    // existing one of that scope and name (read-only name and scope).
    void SetCreateMode(KQDsnScope scope = KQDsnScope::User);
    void SetEditMode(KQDsnScope scope, const QString& name);

    QComboBox* ScopeBox() const { return m_scope; }
    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* DriverBox() const { return m_driver; }
    QLineEdit* DescriptionEdit() const { return m_description; }
    // The edit box of a driver key (the key as the driver spells it), null when not offered.
    QLineEdit* KeyEdit(const QString& key) const { return m_keyEdits.value(key); }
    // The key and value table of a driver the editor does not know.
    QTableWidget* KeyTable() const { return m_table; }
    QPushButton* OkButton() const { return m_ok; }

    // Writes the data source; stays open with a message when it cannot.
    void accept() override;

private:
    void ChooseDriver(const QString& driver);
    void AlignLabels();
    void LoadValues();
    void BrowseDatabase();
    KQDsnScope Scope() const;
    KQDsnAttributes CurrentValues() const;
    bool StorePassword(KQDsnScope scope, const KQDsnAttributes& values);
    void Message(const QString& text);

    bool m_edit = false;
    QString m_editName;
    KQDsnScope m_editScope = KQDsnScope::User;
    // Edit mode: the values as read, by key.
    QMap<QString, QString> m_loaded;

    QComboBox* m_scope = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_driver = nullptr;
    QLineEdit* m_description = nullptr;
    QFormLayout* m_form = nullptr;
    QFormLayout* m_keyForm = nullptr;
    QWidget* m_keyArea = nullptr;
    QMap<QString, QLineEdit*> m_keyEdits;
    QStringList m_keys;
    QTableWidget* m_table = nullptr;
    QPushButton* m_ok = nullptr;
};
