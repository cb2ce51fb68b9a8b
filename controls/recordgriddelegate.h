#pragma once
// Drawing and in-place editing of the record grid's cells: rows coloured by their mark, record
// rows compared cell by cell, struck-through rows, long texts shortened; the cell editor keeps
// the grid's keys (Tab to the next column, Up and Down end the edit, Shift+Tab nothing) and
// stores the text whatever ends a writable edit.

#include "kqcontrols_export.h"

#include <QStyledItemDelegate>

class CRecordListCtrl;

class KQCONTROLS_EXPORT RecordGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RecordGridDelegate(CRecordListCtrl* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // As wide as paint needs to draw the cell's text whole (its paddings, and in the first
    // column the check box and picture before the text).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CRecordListCtrl* m_grid;
};
