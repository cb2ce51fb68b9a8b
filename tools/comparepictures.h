#pragma once
// The comparison dialogs' pictures from the tools library: the differences dialog's toolbar in
// its three states, the package tree lists, the object tree's pictures for the status panes
// and the record details' toolbar. The program installs them at start (and the window tests
// the same ones, so that their pictures show what the program shows).

#include "compare/ui/comparedialogs.h"
#include "controls/imagelist.h"
#include "tools/brimlet.h"

inline KQCompareDialogPictures KQBrimletCompareDialogPictures()
{
    KQCompareDialogPictures pictures;
    pictures.toolBar = [](KQImageList& list, int state, int kind) {
        VYM_LoadToolBarImageListDiffDlg(&list, state, kind);
    };
    pictures.treeList = [](KQImageList& list, bool procedures) {
        VYM_LoadTreeListImageList(&list, procedures ? 1 : 0);
    };
    pictures.tree = [](KQImageList& list) { VYM_LoadTreeImageList(&list); };
    pictures.recordDetailsToolBar = [](KQImageList& list, int state) {
        VYM_LoadToolBarImageListSinglDiffDlg(&list, state);
    };
    // Record details of a column pair, of a key pair (primary and foreign alike), of an index.
    pictures.recordDetailsKind = [](int kind) {
        const unsigned id = kind == 0 ? 218u : kind == 2 ? 219u : 221u;
        const QIcon* icon = VYM_LoadIcon(id);
        return icon ? *icon : QIcon();
    };
    return pictures;
}
