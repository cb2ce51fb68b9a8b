#include "app/mainformdlg.h"

#include <QTimer>

CMainFormDlg::CMainFormDlg(int side, QWidget* parent) : QWidget(parent), m_nSide(side)
{
    setObjectName(side == 0 ? QStringLiteral("LeftForm") : QStringLiteral("RightForm"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

CMainFormDlg::~CMainFormDlg() = default;

void CMainFormDlg::SwitchToTab(int tab)
{
    if (tab < 0 || tab > 7)
        return;
    m_nCurrentTab = tab;
    m_Selection.m_activeTab = tab;
}

void CMainFormDlg::StopReaders() {}

void CMainFormDlg::DestroyPanes() {}

void CMainFormDlg::JumpTab(int tab)
{
    QTimer::singleShot(100, this, [this, tab] { SwitchToTab(tab); });
}
