#pragma once
// The pane behind tab 7 ("SQL") of a form: an SQL editor over the result list, with Stop, Exec
// SQL, the Transaction box, a status text and four lamps between them. Exec SQL runs the
// editor's text on the side's connection on the console's worker thread (KQConsoleRun) while
// the lamps step every 350 ms; a query's rows fill the list in batches, a statement without
// rows shows its count. Shown for a table or view, the editor is prefilled with a SELECT of it.
//
// The run is never killed: Stop, hiding the pane, closing its connection and closing the
// window stop it (ending the running statement where the driver allows it, rolling back a
// transaction of the run) and join its thread. A connection that goes (KQConnectionUsers) is
// forgotten: Exec SQL stays off until the pane is shown for a connected selection. The form hears
// of a run's start and end through runStarted and runEnded (tabs, the command lock, the other
// side's Exec SQL).
#include "dbaccess/schema/tableinfo.h"
#include "kqnavigator_export.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

class CRecordListCtrl;
class CSqlEditCtrl;
class KQConsoleRun;
class KQConnection;
class KQNavigatorHost;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
struct KQFieldInfo;

class KQNAVIGATOR_EXPORT CSqlConsoleDlg : public QWidget
{
    Q_OBJECT
public:
    CSqlConsoleDlg(KQNavigatorHost* host, int side, QWidget* parent = nullptr);
    ~CSqlConsoleDlg() override;

    // Control ids (object names).
    enum
    {
        IdEditor = 1015,
        IdExecSql = 1018,
        IdStop = 1034,
        IdTransaction = 1160,
        IdStatus = 1090,
        IdFirstLamp = 1119, // to 1122
        IdResultList = 1009
    };

    // The result list (what Compare SQL compares).
    CRecordListCtrl* GetResultList() const { return m_list; }
    // The editor's text; SetSqlText replaces it (nothing for a null text).
    QString GetSqlText() const;
    void SetSqlText(const QString& text);

    // Reads the form's selection as a show of the pane does.
    void ShowSelection();
    // Exec SQL: starts a run of the editor's text (nothing while a run of either side goes or
    // without an open connection).
    void OnExecSql();
    // The status while a run's statements run ("Running ...").
    static QString RunningText();
    // Stop: asks the run to end; its end comes as runEnded.
    void OnStop();
    // Stops a run and joins its thread at once (hiding, closing a connection, closing the
    // window); the run's end is handled before it returns.
    void StopRun();
    // The other side's run started or ended: Exec SQL follows.
    void SetOtherSideRunning(bool running);
    // The list's grid lines.
    void SetGridLines(bool on);

    // Before the connection closes: a transaction the console's session holds open is named,
    // with the question whether to discard it (closing rolls it back). True to go on.
    static bool QueryDiscardTransaction(KQConnection* connection, QObject* owner);
    static QString DiscardTransactionQuestion(const QString& dataSource);

    bool IsRunning() const { return m_thread.joinable(); }
    int GetSide() const { return m_side; }
    const KQTableInfo& GetDescriptor() const { return m_table; }
    QString GetStatusText() const;
    CSqlEditCtrl* GetEditor() const { return m_editor; }
    QPushButton* GetExecButton() const { return m_exec; }
    QToolButton* GetStopButton() const { return m_stopButton; }
    QCheckBox* GetTransactionBox() const { return m_transaction; }
    QSplitter* GetSplitter() const { return m_splitter; }
    // The lit lamp, 0 to 3, or -1 when all are dark.
    int GetLampIndex() const { return m_lampIndex; }
    // Statements completed by the last run (or the one going).
    int GetCompleted() const { return m_completed; }

signals:
    void runStarted(int side);
    void runEnded(int side);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateTransactionBox();
    void UpdateExecButton();
    // The connection goes: the run on it stopped and joined, the descriptor without it.
    void ForgetConnection();
    void ClearList();
    void SetColumns(const std::vector<KQFieldInfo>& columns);
    void AskAfterError(const std::shared_ptr<KQConsoleRun>& run, const QString& error);
    void RunFinished(const std::shared_ptr<KQConsoleRun>& run);
    void StepLamps();
    void SetLamp(int index);
    void ApplyListLook();

    KQNavigatorHost* m_host = nullptr;
    int m_side = 0;
    KQTableInfo m_table;
    CSqlEditCtrl* m_editor = nullptr;
    QSplitter* m_splitter = nullptr;
    QToolButton* m_stopButton = nullptr;
    QPushButton* m_exec = nullptr;
    QCheckBox* m_transaction = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_lamps[4] = {nullptr, nullptr, nullptr, nullptr};
    CRecordListCtrl* m_list = nullptr;
    QTimer* m_lampTimer = nullptr;
    int m_lampIndex = -1;
    int m_completed = 0;
    bool m_otherRunning = false;
    bool m_splitPlaced = false;
    std::shared_ptr<KQConsoleRun> m_run;
    std::thread m_thread;
};
