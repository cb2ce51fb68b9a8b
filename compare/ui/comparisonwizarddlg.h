#pragma once
// The batch comparison wizard: the objects of the group selected on each side paired by name in
// a checked list; the user re-pairs names through the cells' drop-downs, picks the aspects and
// either writes one XML report of every checked pair or opens the package differences dialog.
// Each pair's verdict lands in the Status column either way.

#include "compare/comparetofilejob.h"
#include "compare/comparisonstrategy.h"
#include "compare/ui/comparisonwizard.h"
#include "kqcompareui_export.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>

class CCheckGroupBox;
class CRecordListCtrl;
class KQPairObjectResolver;
class KQPairStatusSink;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class KQCOMPAREUI_EXPORT CComparisonWizardDlg : public QDialog
{
    Q_OBJECT
public:
    CComparisonWizardDlg(const KQComparisonWizardInput& input, QWidget* parent = nullptr);
    ~CComparisonWizardDlg() override;

    CRecordListCtrl* GetPairList() const { return m_pairList; }
    // A control by its template id (1181 ... 1212).
    QWidget* GetControl(int id) const;

    // ---- the pair list
    // A click on a cell of the pair list (row -1: below the rows).
    void OnPairListClick(int row, int column);
    // An in-place choice ended in row's column 1 or 2.
    void OnEndEditSubItem(int row, int column);
    void OnSelectAll();
    // The checked pairs in list order with their rows (Start sends these).
    std::vector<KQComparePair> CheckedPairs() const;

    // ---- the options and the report mode
    void SetReportMode(bool on);
    void OnAspectClicked(int id);
    void OnOptions();
    void OnBrowse();
    // Start...: 1 a run was made, 0 nothing ran (no file name, no pair).
    int OnStart();
    void UpdateButtons();

    // The resolver snapshot of the checked pairs' names, from the two navigator trees.
    std::shared_ptr<const KQPairObjectResolver>
    MakeResolver(const std::vector<KQComparePair>& pairs) const;

    bool BothProcedureGroups() const;

    // ---- comparison strategies
    // The wizard's aspects, report settings and pairs as a strategy.
    KQComparisonStrategy CurrentStrategy() const;
    // Save (1196): asks for a file and writes the strategy; false when nothing was written.
    bool OnSaveStrategy();
    // Writes the strategy to path; false (after its message box) when it could not.
    bool SaveStrategyTo(const QString& path);
    // Load (1197): asks for a file and applies it.
    void OnLoadStrategy();
    // Reads the file and applies it; false (after its message box) when it cannot be read.
    bool LoadStrategyFrom(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class StrategyLoader;
    void BuildControls();
    void FillPairs();
    void ReadAspectBoxes();
    void ReadReportMode();
    void UncheckRowIfEmpty(int row);

    KQComparisonWizardInput m_input;
    QStringList m_leftChoices;
    QStringList m_rightChoices;
    // The scheduler's state (idle: no schedule is armed).
    QDateTime m_nextStart;
    int m_scheduling = 0;

    CRecordListCtrl* m_pairList = nullptr;
    QCheckBox* m_aspects[5] = {};
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_reportXml = nullptr;
    QCheckBox* m_reportScreen = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_options = nullptr;
    QPushButton* m_openReport = nullptr;
    QGroupBox* m_strategyGroup = nullptr;
    QPushButton* m_saveStrategy = nullptr;
    QPushButton* m_loadStrategy = nullptr;
    CCheckGroupBox* m_scheduling_box = nullptr;
    QGroupBox* m_startGroup = nullptr;
    QGroupBox* m_frequencyGroup = nullptr;
    QDateEdit* m_startDate = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QTimeEdit* m_frequency = nullptr;
    QPushButton* m_runScheduling = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    std::unique_ptr<KQPairStatusSink> m_status;
};

// Registers the wizard's dialog with KQSetComparisonWizardFactory.
KQCOMPAREUI_EXPORT void KQInstallComparisonWizard();
