#pragma once
// The custom schema wizard: lists every table and view of a data source (one schema or all)
// with a check box, and saves the checked ones as an XML file registered under a name for that
// data source. It creates, edits, deletes and saves custom schemas and finds and steps through
// rows. The list is loaded on a worker thread with the wizard's own connection; Cancel stops a
// running load.

#include "kqnavigator_export.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

class CKQMenu;
class CRecordListCtrl;
class CToolBarEx;
class KQConnection;
struct KQCustomSchemaLoadJob;
class KQWorkspace;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

// Command ids of the wizard's toolbars and menus.
inline constexpr int KQ_CSW_CHECK_ALL = 32924;
inline constexpr int KQ_CSW_NEXT_CHECKED = 32926;
inline constexpr int KQ_CSW_PREVIOUS_CHECKED = 32927;
inline constexpr int KQ_CSW_FIND = 32929;
inline constexpr int KQ_CSW_FIND_BOX = 32930;
inline constexpr int KQ_CSW_CREATE_NEW = 32933;
inline constexpr int KQ_CSW_EDIT = 32934;
inline constexpr int KQ_CSW_DELETE = 32935;
inline constexpr int KQ_CSW_SAVE = 32936;
inline constexpr int KQ_CSW_CURRENT_SCHEMA = 6105;
inline constexpr int KQ_CSW_ALL_SCHEMAS = 6106;
inline constexpr int KQ_CSW_DELETE_ALL = 6107;
inline constexpr int KQ_CSW_DELETE_CURRENT = 6108;

class KQNAVIGATOR_EXPORT CCustomSchemaWizardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCustomSchemaWizardDlg(QWidget* parent = nullptr);
    // Stops a running load and waits for its worker before the connection goes.
    ~CCustomSchemaWizardDlg() override;

    // Set by the caller before the dialog shows: the data source to start on and the open
    // workspace (may be null: the data sources of the machine are listed then).
    QString m_dataSourceName;
    KQWorkspace* m_workspace = nullptr;

    // Builds the controls and fills the lists (done when the dialog first shows).
    void Prepare();
    // Runs a toolbar or menu command.
    void OnCommand(int commandId);
    // Starts a load of the object list (mode 2 new, 3 edit): 1 when the worker started, 0 when
    // the connection could not be opened or the mode is another.
    int StartLoad(int mode);
    // Saves the checked rows and registers the file; false (after its message) on failure.
    bool Save();

    bool IsLoading() const { return m_thread.joinable(); }
    const QString& CurrentName() const { return m_currentName; }
    const QString& CurrentPath() const { return m_currentPath; }
    bool IsModified();
    bool ModifiedFlag() const { return m_modified; }
    KQConnection* Connection() const { return m_connection.get(); }
    int CompletedCount() const { return m_completed; }
    int LightFrame() const { return m_frame; }
    bool Animating() const { return m_animating; }

    CRecordListCtrl* ObjectList() const { return m_list; }
    QComboBox* DataSourceList() const { return m_dataSources; }
    QComboBox* SchemaList() const { return m_schemas; }
    QComboBox* FindBox() const { return m_findBox; }
    CToolBarEx* ListTools() const { return m_listTools; }
    CToolBarEx* SchemaActions() const { return m_schemaActions; }
    QAction* Action(int commandId) const { return m_actions.value(commandId); }
    CKQMenu* ScopeMenu() const { return m_scopeMenu; }
    CKQMenu* DeleteMenu() const { return m_deleteMenu; }
    QLabel* StatusText() const { return m_status; }
    QLabel* CounterText() const { return m_counter; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    const std::array<QLabel*, 10>& Lights() const { return m_lights; }

    // The running light's next frame (what its timer does every 130 ms).
    void AdvanceLight();

public slots:
    void accept() override;
    void reject() override;

signals:
    // A load ended and its worker was joined.
    void loadEnded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Sink;
    enum class SaveAnswer { Go, Dropped, Stop };

    void BuildToolBars();
    void BuildMenus();
    void FillSchemaList();
    void SelectText(QComboBox* box, const QString& text);
    QString Section() const;
    QString StoredPath(const QString& name) const;
    SaveAnswer AskToSave();
    void Revert();
    void ClearList();
    void UpdateSchemaButtons();
    void SetWorkingControls(bool on);
    void CloseConnection();

    void OnDataSourceChanged(int index);
    void OnSchemaChanged(int index);
    void OnListClicked(const QModelIndex& index);
    void CreateNew();
    void EditSchema();
    void DeleteSchemas(bool all);
    void PopDeleteMenu();
    void CheckAll();
    void StepChecked(bool forward);
    void Find();
    void SelectRow(int row);

    void StartLight();
    void StopLight();
    void ShowLight();
    void OnLoadEnded();
    void WaitForWorker();

    bool m_prepared = false;
    bool m_modified = false;
    bool m_working = true;
    int m_mode = 0;
    int m_completed = 0;
    int m_frame = 0;
    bool m_animating = false;
    bool m_closing = false;
    QString m_currentName;
    QString m_currentPath; // the current custom schema's file
    QString m_unreadablePath; // a stored file the last edit load could not read
    QString m_shownDataSource;

    std::unique_ptr<KQConnection> m_connection;
    std::unique_ptr<KQCustomSchemaLoadJob> m_job;
    std::unique_ptr<Sink> m_sink;
    std::thread m_thread;
    std::atomic<bool> m_workerDone{true};

    CToolBarEx* m_listTools = nullptr;
    CToolBarEx* m_schemaActions = nullptr;
    QHash<int, QAction*> m_actions;
    QComboBox* m_findBox = nullptr;
    CKQMenu* m_scopeMenu = nullptr;
    CKQMenu* m_deleteMenu = nullptr;
    QComboBox* m_dataSources = nullptr;
    QComboBox* m_schemas = nullptr;
    CRecordListCtrl* m_list = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_counter = nullptr;
    std::array<QLabel*, 10> m_lights{};
    QTimer* m_lightTimer = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Runs the wizard modally on the data source with the workspace (may be null); answers the
// dialog's result (QDialog::Accepted or Rejected).
KQNAVIGATOR_EXPORT int KQRunCustomSchemaWizard(QWidget* parent, const QString& dataSourceName,
                                               KQWorkspace* workspace);
