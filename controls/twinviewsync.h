#pragma once
// Keeps two lists side by side in step, row n of the left belonging to row n of the right: the
// twin result lists of a comparison and the tree lists of a package comparison. Both ways it
// repeats the vertical and horizontal scroll positions, the current row with its selection (by
// list index), the expansion of tree rows (by their path of row numbers) and, when asked, the
// column widths. Every repeat runs under a guard, so one user action (a thumb drag, a wheel
// notch, a key, a click) changes each side once. With both views scrolling per item, equal
// scroll values show the same top row.
//
// A list index is a row's place among the shown rows: a table's row, a tree list's list index
// (CTreeListCtrl), or for another tree view the place counted through the expanded rows.

#include "kqcontrols_export.h"

#include <QAbstractItemView>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QHeaderView;

class KQCONTROLS_EXPORT KQTwinViewSync : public QObject
{
    Q_OBJECT
public:
    KQTwinViewSync(QAbstractItemView* left, QAbstractItemView* right, QObject* parent = nullptr);
    ~KQTwinViewSync() override;

    QAbstractItemView* GetLeft() const { return m_views[0]; }
    QAbstractItemView* GetRight() const { return m_views[1]; }
    // Column widths follow each other too (off at first).
    void SetMirrorColumnWidths(bool on) { m_mirrorWidths = on; }
    bool GetMirrorColumnWidths() const { return m_mirrorWidths; }
    // Connects again after a view was given another model (and so another selection model).
    void Rebind();

    // Selects and focuses the row at the list index in both views (-1 clears both).
    void SelectCommonRow(int listIndex);
    int GetCommonRow() const { return m_commonRow; }

    static int ListIndexOf(const QAbstractItemView* view, const QModelIndex& index);
    static QModelIndex IndexOfListIndex(const QAbstractItemView* view, int listIndex,
                                        int column = 0);
    static QHeaderView* ColumnHeader(const QAbstractItemView* view);

signals:
    // The current row changed on either side (its list index, -1 for none).
    void commonRowChanged(int listIndex);

private:
    void Bind(int side);
    void OnScroll(int side, Qt::Orientation orientation, int value);
    void OnRange(int side, Qt::Orientation orientation);
    void OnCurrent(int side, const QModelIndex& current);
    void OnExpanded(int side, const QModelIndex& index, bool expanded);
    void OnSectionResized(int side, int section, int size);
    void SetCurrent(QAbstractItemView* view, int listIndex, int column);

    QPointer<QAbstractItemView> m_views[2];
    QList<QMetaObject::Connection> m_connections;
    bool m_mirrorWidths = false;
    bool m_busy = false; // set while one side's change is repeated on the other
    int m_commonRow = -1;
};
