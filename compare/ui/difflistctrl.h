#pragma once
// The twin result lists of the differences dialog: two record grids side by side, row n of the
// left belonging to row n of the right. Each list knows its side and its owner dialog; its
// header (CDiffHeaderCtrl) hands every column resize and header click to the owner, which gives
// the twin's column the same width or fits the column in both. Clicks, right clicks and
// double-clicks on rows go to the owner too. Scrolling and the current row are kept in step by
// the owner's KQTwinViewSync.

#include "controls/recordlistctrl.h"
#include "kqcompareui_export.h"

#include <QHeaderView>

#include <memory>

class CDiffDlg;
class CDiffListCtrl;

// List data filled elsewhere (a comparison run) becomes the grid's rows and columns in
// row-store mode, without a copy; the columns take their width hints and the grid keeps its kind.
KQCOMPAREUI_EXPORT void KQAdoptListData(CRecordListCtrl* list, std::unique_ptr<KQGridData> data);

class KQCOMPAREUI_EXPORT CDiffHeaderCtrl : public QHeaderView
{
    Q_OBJECT
public:
    explicit CDiffHeaderCtrl(CDiffListCtrl* list);
    CDiffListCtrl* GetList() const { return m_list; }

private:
    CDiffListCtrl* m_list;
};

class KQCOMPAREUI_EXPORT CDiffListCtrl : public CRecordListCtrl
{
    Q_OBJECT
public:
    explicit CDiffListCtrl(QWidget* parent = nullptr);
    ~CDiffListCtrl() override;

    // 0 the left list, 1 the right one.
    void SetSide(int side) { m_side = side; }
    int GetSide() const { return m_side; }
    // The dialog that receives the column resizes (null: nobody).
    void SetOwner(CDiffDlg* owner) { m_owner = owner; }
    CDiffDlg* GetOwner() const { return m_owner; }
    CDiffHeaderCtrl* GetHeader() const { return m_header; }

    void AdoptData(std::unique_ptr<KQGridData> rows) { KQAdoptListData(this, std::move(rows)); }

protected:
    // With an owner: a left press is the owner's click after the list's own handling; a right
    // press goes to the owner instead (the grid would open the cell at once); a left
    // double-click is the owner's.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The current row stays selected: Ctrl+click marks rows for copying, it never deselects.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    int m_side = 0;
    CDiffDlg* m_owner = nullptr;
    CDiffHeaderCtrl* m_header;
};
