#pragma once
// "Comparison options": one tab per object kind with a check list of that kind's switches (the
// eight masks of the application settings, section "ComparProperties"), the XML report switch
// with its style sheet, the texts that count as TRUE and FALSE in non-boolean columns and the
// replacement character, with Set Default.
//
// The caller sets its record before exec() and, after IDOK, reads the edited copy and the eight
// masks; storing them is the caller's work. The dialog reads the masks and the three texts when
// it is first shown (writing their defaults back when missing) and stores only "XSL file name"
// on OK while "Save to XML file" is checked. Cancel, Escape and the close box give IDCANCEL.

#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

#include <QDialog>

#include <cstdint>

class CColorTabCtrl;
class CRecordListCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

class KQCOMPAREUI_EXPORT CComparisonOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CComparisonOptionsDlg(QWidget* parent = nullptr);
    ~CComparisonOptionsDlg() override;

    // The caller's record (not written; null keeps the record's defaults), before exec().
    void SetComparisonOptions(const KQComparisonOptions* options) { m_pOptions = options; }
    // After IDOK: the edited copy and the masks in tab order (KQ_MASK_FIELD ...).
    const KQComparisonOptions& GetComparisonOptions() const { return m_options; }
    const KQComparisonMasks& GetMasks() const { return m_masks; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    // How much higher the list ends on "Data Comparison": 47 pixels in the 8-point font the
    // layout was drawn for, as many dialog units in the dialog's font (never less than 47).
    int ValueRowHeight() const;

    // The handlers of the controls.
    void OnSaveToXmlClicked();
    void OnBrowseXsl();
    void OnSetDefault();
    void OnOK();
    void reject() override;
    // Turns a row's check box over, as a click on the box and Space on the row do.
    void ToggleRow(int row);
    // Where a row's check box lies in the list's viewport.
    QRect CheckBoxRect(int row) const;

    // The controls (for the tests and pictures).
    CColorTabCtrl* GetTabCtrl() const { return m_tab; }
    CRecordListCtrl* GetList() const { return m_list; }
    QCheckBox* GetSaveToXmlCheck() const { return m_saveToXml; }
    QGroupBox* GetXslGroup() const { return m_xslGroup; }
    QLineEdit* GetXslEdit() const { return m_xslEdit; }
    QPushButton* GetBrowseButton() const { return m_browse; }
    QPushButton* GetSetDefaultButton() const { return m_setDefault; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetCancelButton() const { return m_cancel; }
    // 0 TRUE text, 1 FALSE text, 2 unmappable character.
    QComboBox* GetValueList(int which) const { return m_valueLists[which]; }
    QGroupBox* GetValueGroup(int which) const { return m_valueGroups[which]; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnTabChanged(int tab);
    void LayOutTabs();
    void LayOutForTab(int tab);
    void FillList(int tab);
    void WidenColumn();
    void ReadListIntoMask(int tab);
    void EnableXmlControls(bool enable);

    const KQComparisonOptions* m_pOptions = nullptr;
    KQComparisonOptions m_options;
    KQComparisonMasks m_masks{};
    int m_nCurrentTab = 0;
    bool m_initialised = false;

    CColorTabCtrl* m_tab = nullptr;
    QWidget* m_pane = nullptr; // the tabs' display area under the tab row
    CRecordListCtrl* m_list = nullptr;
    QGroupBox* m_xmlGroup = nullptr;
    QCheckBox* m_saveToXml = nullptr;
    QGroupBox* m_xslGroup = nullptr;
    QLineEdit* m_xslEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QGroupBox* m_defaultGroup = nullptr;
    QPushButton* m_setDefault = nullptr;
    QGroupBox* m_valueGroups[3] = {nullptr, nullptr, nullptr};
    QComboBox* m_valueLists[3] = {nullptr, nullptr, nullptr};
    // The TRUE and FALSE texts and the unmappable character as stored when the dialog opened.
    QString m_storedTexts[3];
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
