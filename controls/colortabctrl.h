#pragma once
// A row of tabs (without pages: the owners show their panes themselves) that draws the
// selected tab's label bold in a colour of its own and can show single tabs as disabled
// (embossed grey). A disabled tab is only drawn differently: it can still be clicked and made
// current, and disabling the current tab leaves it current (the owner decides where to go).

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

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont BoldFont() const;

    QList<int> m_enabled; // one flag per tab, kept at the tab's index
    QColor m_selectedColour;
    bool m_hasSelectedColour = false;
};
