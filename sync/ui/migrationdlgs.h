#pragma once
// The migration dialogs: the direction of a migration command, the migration options (the four
// "ExportProperties" settings) and the migration wizard, which runs its list of tables or stored
// procedures one job after the other (optionally pausing after each), each under the progress
// dialog, and writes the HTML report of the run.

#include "kqsyncui_export.h"
#include "sync/migration/migration.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

class CRecordListCtrl;
class CStaticLink;
class KQImageList;
class KQTableInfo;
class KQTreeModel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// ---------------------------------------------------------------------------- options

class KQSYNCUI_EXPORT CMigrationOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMigrationOptionsDlg(QWidget* parent = nullptr);

    QCheckBox* Box(int id) const; // 1233, 1234, 1256, 1235
    QPushButton* DefaultButton() const { return m_default; }

    void OnDefault();
    void accept() override;

private:
    QCheckBox* m_boxes[4] = {};
    QPushButton* m_default = nullptr;
};

// Runs the options dialog modally (the frame's command and the direction dialog's button).
KQSYNCUI_EXPORT void KQRunMigrationOptions(QWidget* parent);

// ---------------------------------------------------------------------------- direction

class KQSYNCUI_EXPORT CMigrationDirectionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMigrationDirectionDlg(QWidget* parent = nullptr);

    // Inputs, set before exec().
    int m_kind = 20;
    KQTableInfo* m_left = nullptr;
    KQTableInfo* m_right = nullptr;
    const KQImageList* m_imageList = nullptr; // the menu pictures; none: labels without them

    // Output: 1 "<--" (the left side is the target), 2 "-->", 0 none.
    int m_direction = 0;

    QRadioButton* ToLeft() const { return m_toLeft; }   // 1334
    QRadioButton* ToRight() const { return m_toRight; } // 1333
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* OptionsButton() const { return m_options; }
    CStaticLink* Label(int id) const; // 1341 ... 1344

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();

    bool m_initialised = false;
    QLabel* m_title = nullptr;
    QRadioButton* m_toLeft = nullptr;
    QRadioButton* m_toRight = nullptr;
    CStaticLink* m_labels[4] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_options = nullptr;
};

// ---------------------------------------------------------------------------- wizard

// What the wizard is given: the two sides' objects (a table, view or group of each pane, the
// target's kind telling tables from stored procedures), the navigator trees the names are
// looked up in, the choices of columns 1 to 3 and the first rows.
struct KQSYNCUI_EXPORT KQMigrationWizardInput
{
    KQTableInfo* source = nullptr;
    KQTableInfo* target = nullptr;
    // Null: a name is taken as it is, with every column of its table.
    const KQTreeModel* sourceTree = nullptr;
    const KQTreeModel* targetTree = nullptr;
    QStringList sourceChoices;
    QStringList targetChoices;
    QStringList operations;
    struct Row
    {
        bool checked = false;
        QString source;
        QString target;
        QString operation;
    };
    std::vector<Row> rows;
};

class KQSYNCUI_EXPORT CMigrationWizardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMigrationWizardDlg(const KQMigrationWizardInput& input, QWidget* parent = nullptr);
    ~CMigrationWizardDlg() override;

    CRecordListCtrl* List() const { return m_list; }
    QWidget* Control(int id) const;
    int StepMode() const { return m_stepMode; }
    // Whether a run made objects in the target (a table's structure or a stored procedure),
    // which the target's tree does not show until it is reloaded.
    bool MadeObjects() const { return m_madeObjects; }

    void OnClickList(int row, int column);
    void OnSelectAll();
    void OnStart();
    void OnContinue() { OnStart(); }
    void OnCancel();
    void OnEnableReport();
    void OnBrowse();
    void OnShowReport();

    // 1 when that row or a later one is checked.
    static int HasCheckedRowFrom(const CRecordListCtrl* list, int row);
    // One table job under the progress dialog: 1 success, 0 failure; *stopped when the user
    // pressed Stop; *outcome what the job changed or could not carry (its notes, or why it
    // failed), empty when it carried everything as it was; *record how the job ended (none for a
    // job refused before it ran).
    int MigrateTable(const QString& sourceName, const QString& targetName, int kind, bool* stopped,
                     QString* outcome = nullptr, std::optional<KQRunOutcome>* record = nullptr);
    // The whole result of a row as the text under the list shows it: how the job ended (what
    // stands in the target), then its notes or its error.
    QString RowOutcome(int row) const;

private:
    // Why Start would run nothing (no checked row, or a checked table without an operation);
    // empty when there is something to run.
    QString NothingToRun() const;
    void MigrateProcedures();
    void SetStepMode(int mode);
    QString RunReportFile() const;

    KQMigrationWizardInput m_input;
    int m_stepMode = 0;
    bool m_reportFailed = false; // this run's report head could not be written
    bool m_madeObjects = false;
    QStringList m_madeTables; // the target tables this wizard made

    CRecordListCtrl* m_list = nullptr;
    // The result of the selected row, whole (the Result cell shows what fits).
    QLabel* m_outcome = nullptr;
    std::map<int, QString> m_outcomes;
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_stepByStep = nullptr;
    QCheckBox* m_clearTarget = nullptr;
    QCheckBox* m_enable = nullptr;
    QGroupBox* m_reportGroup = nullptr;
    QLineEdit* m_reportFile = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_showReport = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};
