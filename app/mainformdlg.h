#pragma once
// One of the main window's two form panes (side 0 left, side 1 right). The pane keeps its
// side's selection record, which the navigator fills and the main window's commands read. The
// start page, the tabs and their child panes come with the form pane's own work; until then
// the pane is an empty area on its start page.

#include "dbaccess/schema/tableinfo.h"
#include "kqapp_export.h"

#include <QWidget>

class KQAPP_EXPORT CMainFormDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CMainFormDlg(int side, QWidget* parent = nullptr);
    ~CMainFormDlg() override;

    int GetSide() const { return m_nSide; }
    // Shows the tab (0 to 7) of the work mode; it becomes the current tab and the selection's
    // tab. Any other index is ignored.
    void SwitchToTab(int tab);
    // Stops this side's data grid reader (the data grid's work adds it).
    void StopReaders();
    // Deletes the child panes of the tabs (when the main window closes).
    void DestroyPanes();

    // The object selected on this side.
    KQTableInfo m_Selection;
    int m_nSide = 0;
    int m_nCurrentTab = 0;
    // 0 start page, 1 work mode.
    int m_bWorkMode = 0;
    // Drawing switches the main window sets: the right pane draws the maker's name, no pane
    // draws the trademark picture.
    int m_bDrawMakerName = 0;
    int m_bDrawTrademark = 0;

public slots:
    // Switches to the tab 100 ms later (a child pane asks for it after a failure).
    void JumpTab(int tab);
};
