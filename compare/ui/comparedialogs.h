#pragma once
// The comparison's dialogs as the rest of the program reaches them: the show mode of the
// comparison openers (the differences dialog, run modally without parent), and the pictures of
// the differences and record details dialogs, which the tools library's loaders give.

#include "kqcompareui_export.h"

#include <QIcon>

#include <functional>

class KQImageList;

// Installs the differences dialog as the comparison engine's show service (KQCompareShow,
// KQCompareData with show 1), and the XML comparison report as the report writer
// (KQRunCompareToFile). The program calls it at start-up beside
// KQInstallWidgetMessageBox(); the GUI tests call it too.
KQCOMPAREUI_EXPORT void KQInstallCompareDialogs();

// Where the differences dialog takes its pictures from; a loader left empty gives none (the
// toolbar then shows its buttons' texts).
struct KQCOMPAREUI_EXPORT KQCompareDialogPictures
{
    // The toolbar's pictures of one state (0 normal, 1 hot, 2 disabled) for a comparison kind,
    // one per toolbar place in order (the record-details place is left out for kind 7).
    std::function<void(KQImageList& list, int state, int kind)> toolBar;
    // The tree lists' pictures (the stored procedure set with procedures true).
    std::function<void(KQImageList& list, bool procedures)> treeList;
    // The navigator tree's pictures by object image (the status panes' icons).
    std::function<void(KQImageList& list)> tree;
    // The record details dialog's toolbar pictures of one state (Copy to Right, Copy to Left,
    // Rollback and Exit, Commit and Exit).
    std::function<void(KQImageList& list, int state)> recordDetailsToolBar;
    // The record details dialog's picture of what a pair of kind 0 to 3 is (column, primary
    // key, index, foreign key), shown in its first status pane.
    std::function<QIcon(int kind)> recordDetailsKind;
};
KQCOMPAREUI_EXPORT void KQSetCompareDialogPictures(const KQCompareDialogPictures& pictures);
KQCOMPAREUI_EXPORT const KQCompareDialogPictures& KQGetCompareDialogPictures();

// The tip the differences dialogs of the show service offer before a single row is copied (the
// main window's tips; the low word 1 lets the copy go on), installed by its owner and removed
// by the same owner; empty by default (no tip). The dialogs ask whichever tip is installed when
// they ask.
KQCOMPAREUI_EXPORT void KQSetCompareDialogTip(std::function<int(int tip)> tip, const void* owner);
KQCOMPAREUI_EXPORT void KQRemoveCompareDialogTip(const void* owner);
// The tip's answer, 1 when none is installed.
KQCOMPAREUI_EXPORT int KQAskCompareDialogTip(int tip);
KQCOMPAREUI_EXPORT bool KQHasCompareDialogTip();
