#pragma once
// A status bar whose panes show their text each in its own colour (the comparison progress
// dialog's coloured counters) and, before it, an optional picture (the main window shows the
// selected object's kind there). The owner sets up the panes; pane 0 takes the room the others
// leave.

#include "kqcontrols_export.h"

#include <QIcon>
#include <QStatusBar>
#include <QString>

#include <array>
#include <cstdint>

class QLabel;

class KQCONTROLS_EXPORT CColorStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    // Panes that can be shown and coloured: 0 to 9.
    static constexpr int kMaxPanes = 10;

    explicit CColorStatusBar(QWidget* parent = nullptr);
    ~CColorStatusBar() override;

    // Makes count panes (at most kMaxPanes; false and nothing changed otherwise), showing the
    // texts and colours stored for them.
    bool SetIndicators(int count);
    int GetPaneCount() const { return m_paneCount; }
    // The pane's width in pixels (0 or less: the pane takes what it needs, pane 0 the rest).
    // A bar narrower than its panes gives them less: a pane never widens the bar.
    void SetPaneWidth(int pane, int width);
    // How a text wider than its pane is shortened with "..." (right by default; paths in the
    // middle). The whole text is the pane's tooltip then.
    void SetPaneElideMode(int pane, Qt::TextElideMode mode);
    // The last characters of the pane's text that stay whole when the rest is shortened (0:
    // none; CElidedLabel::SetKeptTail).
    void SetPaneKeptTail(int pane, int characters);
    // The pane's text as it is drawn at the pane's width.
    QString GetShownPaneText(int pane) const;
    // Stores and shows the pane's text colour (COLORREF, red in the low byte; black until set).
    // Panes outside 0 to 9 are ignored. Returns the pane.
    int SetPaneColor(int pane, std::uint32_t colour);
    std::uint32_t GetPaneColor(int pane) const;
    // Stores and shows the pane's text; panes outside 0 to 9 are ignored.
    void SetPaneText(int pane, const QString& text);
    QString GetPaneText(int pane) const;
    // The picture before the text; a null icon removes it.
    void SetPaneIcon(int pane, const QIcon& icon);
    QIcon GetPaneIcon(int pane) const { return Valid(pane) ? m_icons[static_cast<std::size_t>(pane)] : QIcon(); }
    // The pane's widget (for laying something over it), null outside the panes made.
    QWidget* GetPane(int pane) const;
    QLabel* GetPaneLabel(int pane) const;

    // A message that says what just happened (a file written, with its path): shown over the
    // whole bar in place of the panes for timeoutMs (0: until the next message or ClearMessage),
    // shortened in its middle when it does not fit and then whole in its tooltip.
    void ShowMessage(const QString& text, int timeoutMs = kMessageMs);
    void ClearMessage();
    // The message shown now; empty when the panes show.
    QString GetMessage() const;
    static constexpr int kMessageMs = 15000;

private:
    struct Pane;
    static bool Valid(int pane) { return pane >= 0 && pane < kMaxPanes; }
    void ShowPane(int pane);

    std::array<std::uint32_t, kMaxPanes> m_colours{};
    std::array<QString, kMaxPanes> m_texts;
    std::array<QIcon, kMaxPanes> m_icons;
    std::array<Pane*, kMaxPanes> m_panes{};
    int m_paneCount = 0;
    QLabel* m_message = nullptr;
    class QTimer* m_messageTimer = nullptr;
};
