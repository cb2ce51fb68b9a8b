#pragma once
// Tools > "Application Options...": the trace log and its folder, the sides enabled at start,
// grid lines, alternate line colours, the toolbars shown and the buttons each shows, and the
// mail settings. The dialog edits a copy of the values; OK hands it back to the main window,
// which stores and applies it. Defaults stores the default view word and button masks at once.

#include "app/data/applicationoptions.h"
#include "controls/imagelist.h"
#include "kqapp_export.h"

#include <QDialog>

#include <array>

class CRecordListCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class KQAPP_EXPORT CApplicationOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    // images: each toolbar's hot pictures, in button order.
    CApplicationOptionsDlg(const KQApplicationOptions& options,
                           const std::array<KQImageList, KQ_TOOLBAR_COUNT>& images,
                           QWidget* parent = nullptr);

    // The edited values (read back from the controls by OK).
    const KQApplicationOptions& Options() const { return m_options; }

    // The controls (named by their ids for tests and pictures).
    CRecordListCtrl* ToolBarList() const { return m_toolBarList; }
    CRecordListCtrl* ButtonList() const { return m_buttonList; }
    int CurrentToolBarRow() const { return m_nCurrentToolBarRow; }
    // The toolbar (KQ_TOOLBAR_*) of a row of the toolbar list.
    static int ToolBarOfRow(int row);

    // The clicks as the lists take them: row and column under the mouse (-1 outside).
    void OnToolBarListClick(int row, int column);
    void OnButtonListClick(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowValues();
    void FillButtonList(int row);
    void PaintButtonList(bool checked);
    void ShowColour(QLineEdit* edit, std::uint32_t colour);
    void ChooseColour(bool first);
    void OnDefaults();
    void OnOk();

    KQApplicationOptions m_options;
    const std::array<KQImageList, KQ_TOOLBAR_COUNT>& m_images;
    int m_nCurrentToolBarRow = -1;

    QCheckBox* m_logEnabled = nullptr;
    QLineEdit* m_logFolder = nullptr;
    QPushButton* m_logBrowse = nullptr;
    CRecordListCtrl* m_toolBarList = nullptr;
    CRecordListCtrl* m_buttonList = nullptr;
    QCheckBox* m_leftSide = nullptr;
    QCheckBox* m_rightSide = nullptr;
    QCheckBox* m_gridLines = nullptr;
    QLineEdit* m_firstColour = nullptr;
    QLineEdit* m_secondColour = nullptr;
    QPushButton* m_firstBrowse = nullptr;
    QPushButton* m_secondBrowse = nullptr;
    QCheckBox* m_linesColor = nullptr;
    QLineEdit* m_smtpServer = nullptr;
    QLineEdit* m_localAddress = nullptr;
    QSpinBox* m_smtpPort = nullptr;
    QComboBox* m_smtpSecurity = nullptr;
    QLineEdit* m_smtpUserName = nullptr;
    QPushButton* m_defaults = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
