#pragma once
// The image lists of the main window and the navigator, made empty in their size and filled by
// the tools library's loaders. A target that uses them links brimlet. Each answers the number
// of pictures appended (0 in a process without a QGuiApplication).

#include "controls/imagelist.h"
#include "tools/brimlet.h"

#include <QSize>

// The navigator tree's 17 pictures (16 x 16): position = tree image of an object kind.
inline int KQCreateTreeImageList(KQImageList& list)
{
    list = KQImageList(QSize(16, 16));
    return VYM_LoadTreeImageList(&list);
}

// Menu and start-page pictures (16 x 16), positions 0 to 54.
inline int KQCreateMenuImageList(KQImageList& list)
{
    list = KQImageList(QSize(16, 16));
    return VYM_LoadMenuImageList(&list);
}

// The status bar's object pictures (16 x 16), 0 to 9.
inline int KQCreateStatusBarImageList(KQImageList& list)
{
    list = KQImageList(QSize(16, 16));
    return VYM_LoadStatusBarImageList(&list);
}

// The maker's trademark (101 x 57).
inline int KQCreateTrademarkImageList(KQImageList& list)
{
    list = KQImageList(QSize(101, 57));
    return VYM_LoadZOTremontTMImageList(&list);
}

// One main window toolbar's pictures (24 x 24): state 0 normal, 1 hot, 2 disabled; kind 0
// navigation, 1 comparison, 3 SQL script, 5 synchronization.
inline int KQCreateToolBarImageList(KQImageList& list, int state, int kind)
{
    list = KQImageList(QSize(24, 24));
    return VYM_LoadToolBarImageList(&list, state, kind);
}
