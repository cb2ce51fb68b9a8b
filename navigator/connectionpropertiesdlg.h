#pragma once
// "Connection properties" of one data source: the "General" page shows what the machine's ODBC
// configuration says about the data source and its driver (read-only); the "Settings" page
// edits what the program keeps for the data source in the workspace settings file. OK and
// Apply save the settings page (all values or none); a save that fails is reported and the
// dialog stays open. The dialog ends with 1 after OK, 0 after Cancel.

#include "kqnavigator_export.h"
#include "navigator/data/connectionsettings.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class KQWorkspace;

// Runs the custom schema wizard for a data source, modally over the owner window.
using KQCustomSchemaWizardRunner =
    std::function<void(QWidget* owner, const QString& dataSourceName)>;

// A one-line text that is elided ("...") where the mode says when it does not fit, its whole
// text as its tool tip; its width never follows its text.
class KQNAVIGATOR_EXPORT KQElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit KQElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // What is drawn at the current width.
    QString ShownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
    QString m_text;
};

class KQNAVIGATOR_EXPORT CConnectionGeneralPage : public QWidget
{
    Q_OBJECT
public:
    explicit CConnectionGeneralPage(QWidget* parent = nullptr);
    // Fills the page: the ODBC configuration of the data source, and the driver version of an
    // open connection of it ("Unavailable" when empty).
    void Init(const QString& dataSourceName, const QString& driverVersion);

    KQElidedLabel* m_name = nullptr;       // 1308
    KQElidedLabel* m_database = nullptr;   // 1329, a path loses its middle
    KQElidedLabel* m_server = nullptr;     // 1311
    KQElidedLabel* m_driverName = nullptr; // 1312
    KQElidedLabel* m_library = nullptr;    // 1314, a path loses its middle
    KQElidedLabel* m_version = nullptr;    // 1316
    KQElidedLabel* m_vendor = nullptr;     // 1310
};

class KQNAVIGATOR_EXPORT CConnectionSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CConnectionSettingsPage(QWidget* parent = nullptr);

    // Loads the data source's settings into the controls (writing the values the page creates
    // when missing).
    void Init(const QString& dataSourceName, const KQWorkspace* workspace);
    // The controls into the settings, saved at once: false when nothing could be stored.
    bool Save();
    const KQConnectionSettings& Settings() const { return m_settings; }
    // The runner of button 1319; without one the button stays disabled.
    void SetCustomSchemaWizard(KQCustomSchemaWizardRunner runner);

    QComboBox* m_schemaMode = nullptr;     // 1315
    QLineEdit* m_orderSuffix = nullptr;    // 1317
    QLineEdit* m_timeout = nullptr;        // 1318
    QComboBox* m_defaultSchema = nullptr;  // 1313
    QRadioButton* m_useDefault = nullptr;  // 1320
    QRadioButton* m_askMe = nullptr;       // 1321
    QPushButton* m_wizard = nullptr;       // 1319
    QCheckBox* m_useDelimiters = nullptr;  // 1362
    QRadioButton* m_dbDelimiters = nullptr;     // 1366
    QRadioButton* m_customDelimiters = nullptr; // 1367
    QComboBox* m_startDelimiter = nullptr; // 1363
    QComboBox* m_endDelimiter = nullptr;   // 1364
    QCheckBox* m_autoCondition = nullptr;  // 1322
    QLineEdit* m_conditionFile = nullptr;  // 1323
    QPushButton* m_chooseFile = nullptr;   // 1324
    QCheckBox* m_transactions = nullptr;   // 1431
    QTableWidget* m_commands = nullptr;    // 1328

signals:
    // A change the Apply button waits for.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadCustomSchemas();
    void UpdateSchemaControls();
    void UpdateDelimiterControls();
    void TakeDelimiters();
    void OnAutoConditionClicked();
    void OnChooseFile();
    void OnRunWizard();
    bool HandleCommandKey(QKeyEvent* event);
    void SetRowText(int row, const QString& text);
    void Touch();

    KQConnectionSettings m_settings;
    const KQWorkspace* m_workspace = nullptr;
    KQCustomSchemaWizardRunner m_runWizard;
    QButtonGroup* m_schemaChoice = nullptr;
    QButtonGroup* m_delimiterChoice = nullptr;
    bool m_quiet = false;   // while the page itself fills its controls
};

class KQNAVIGATOR_EXPORT CConnectionPropertiesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CConnectionPropertiesDlg(QWidget* parent = nullptr);

    // Set before the dialog runs.
    QString m_dataSourceName;
    // The driver version of an open connection of the data source; empty: "Unavailable".
    QString m_driverVersion;
    // The workspace whose folder gives the default condition file; null: none.
    const KQWorkspace* m_workspace = nullptr;
    void SetCustomSchemaWizard(KQCustomSchemaWizardRunner runner);

    CConnectionGeneralPage* GeneralPage() const { return m_general; }
    CConnectionSettingsPage* SettingsPage() const { return m_settings; }
    QTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();
    bool SaveSettings();
    void OnOk();
    void OnApply();

    QTabWidget* m_tabs = nullptr;
    CConnectionSettingsPage* m_settings = nullptr;
    CConnectionGeneralPage* m_general = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_initialised = false;
};
