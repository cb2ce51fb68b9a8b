#pragma once
// A row of tabs (without pages: the owners show their panes themselves) that draws the
// selected tab's label bold in a colour of its own and can show single tabs as disabled
// (embossed grey). A disabled tab is only drawn differently: it can still be clicked and made
// current, and disabling the current tab leaves it current (the owner decides where to go).
//
// Tabs that do not fit the width wrap into more rows, each row then stretched to the full
// width; the row of the current tab is the lowest, next to the pane under the tabs. The height
// follows the width (heightForWidth): owners place their panes below the lowest row.

#include "kqcontrols_export.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QTabBar>

#include <cstdint>

class KQCONTROLS_EXPORT CColorTabCtrl : public QTabBar
{
    Q_OBJECT
public:
    explicit CColorTabCtrl(QWidget* parent = nullptr);
    ~CColorTabCtrl() override;

    // The selected tab's text colour (COLORREF); the button text colour until set.
    void SetSelectedTextColor(std::uint32_t colour);
    QColor GetSelectedTextColour() const;
    // Inserts an enabled tab and returns its index.
    int InsertItem(int index, const QString& text, const QIcon& icon = QIcon());
    // Enables or disables the tab and repaints it; nothing outside 0 to count - 1 or when the
    // tab already is so.
    void EnableItem(int index, bool enable);
    // 1 when the tab is enabled, 0 when disabled or outside the tabs.
    int IsItemEnabled(int index) const;

    // Where the tab is drawn (its row and place at the current width); empty outside the tabs.
    QRect tabRect(int index) const;
    // The tab at the point, -1 for none.
    int tabAt(const QPoint& point) const;
    // The rows the tabs take at the width (at least 1).
    int RowCount(int width) const;
    int RowCount() const { return RowCount(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont BoldFont() const;
    // The tabs' rectangles at the width: wrapped into rows, the current tab's row lowest.
    QList<QRect> LayOut(int width, int* rows = nullptr) const;
    int RowHeight() const;

    QList<int> m_enabled; // one flag per tab, kept at the tab's index
    QColor m_selectedColour;
    bool m_hasSelectedColour = false;
    int m_hover = -1;
};
