#include "vtwizard/vtwstate.h"

#include "vtwizard/fellwick.h"

KQVTWLibraryState& KQVTWState()
{
    static KQVTWLibraryState state;
    return state;
}

int KQRunVirtualTableWizard(const KQVTWShowInfo& info)
{
    (void)info;
    return 0;
}
