#pragma once
// Show mode of the comparison openers: the differences dialog that runs one comparison of two
// objects and shows it. The comparison engine cannot see widgets, so the program installs the
// dialog as a service at start-up (KQInstallCompareDialogs of the dialogs' library); without
// it nothing is shown and the openers answer 0.

#include "kqcompare_export.h"

class KQTableInfo;
class KQTreeModel;

class KQCOMPARE_EXPORT KQCompareShowService
{
public:
    virtual ~KQCompareShowService();
    // Runs the differences dialog of the kind (KQDiffKind) for the two descriptors modally on
    // the user-interface thread; 0 when the dialog's run failed, else 1. The navigator trees of
    // the two sides (may be null) are refreshed after a structure copy.
    virtual int Show(int kind, KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                     KQTreeModel* rightTree) = 0;
};

// Installs the service (not owned; null removes it) and returns the one installed before.
KQCOMPARE_EXPORT KQCompareShowService* KQSetCompareShowService(KQCompareShowService* service);
KQCOMPARE_EXPORT KQCompareShowService* KQGetCompareShowService();
// Through the installed service; 0 without one.
KQCOMPARE_EXPORT int KQCompareShow(int kind, KQTableInfo* left, KQTableInfo* right,
                                   KQTreeModel* leftTree = nullptr,
                                   KQTreeModel* rightTree = nullptr);
