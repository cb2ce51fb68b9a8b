#pragma once
// The wizard's grid of columns: "Table Name", "Field Name", "Field Alias", "Order" and
// "Criteria", one row per column of the virtual table. Table and field cells are read-only; a
// click on an alias or criteria cell opens a line editor over it, a click on an order cell a
// choice of "", "Ascending" and "Descending". An open editor writes its text into its cell when
// it loses the focus or another cell is clicked. Full-row single selection; the current row is
// the selection mark the wizard's commands act on.

#include "kqvtwizard_export.h"
#include "vtwizard/data/vtselect.h"

#include <QList>
#include <QPointer>
#include <QTableWidget>

class KQVTWIZARD_EXPORT CCellEditListCtrl : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { kTable = 0, kField, kAlias, kOrder, kCriteria, kColumnCount };
    // The table cell's data that holds a row's own owner (KQVtGridRow::owner).
    static constexpr int kOwnerRole = Qt::UserRole + 1;

    explicit CCellEditListCtrl(QWidget* parent = nullptr);
    ~CCellEditListCtrl() override;

    // The rows as the grid shows them, in order, each with the owner it keeps.
    QList<KQVtGridRow> Rows() const;
    void SetRows(const QList<KQVtGridRow>& rows);
    void AppendRow(const KQVtGridRow& row);

    // The marked row (the current row), -1 without one.
    int MarkedRow() const;
    // Selects the row and makes it the mark.
    void MarkRow(int row);

    // The editor open over a cell, or null.
    QWidget* OpenEditor() const { return m_editor; }
    // Writes the open editor's text into its cell and closes it.
    void CommitOpenEditor();

signals:
    // The Delete key with a row marked.
    void removeRequested();
    // An editor wrote its text into its cell (also when the text is unchanged).
    void cellCommitted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class KQVtCellDelegate;
    void SetColumnWidths();

    QPointer<QWidget> m_editor;
};
