#include "vtwizard/fellwick.h"

#include "core/appcontext.h"
#include "core/settings/storecontext.h"
#include "core/utf8text.h"
#include "vtwizard/vtwstate.h"

int VTW_InitializeDLL(const KQVTWInitInfo* info)
{
    if (!info)
        return 0;
    KQVTWLibraryState& state = KQVTWState();
    state.host = info->host;
    state.applicationPath = KQLeftCharactersUtf8(info->applicationPath, state.kMaxText);
    state.productVersion = KQLeftCharactersUtf8(info->productVersion, state.kMaxText);
    state.build = KQLeftCharactersUtf8(info->build, state.kMaxText);
    KQTrace("VTW_InitializeDLL - application path '%s', version '%s', build '%s'\n",
            qUtf8Printable(state.applicationPath), qUtf8Printable(state.productVersion),
            qUtf8Printable(state.build));
    return 1;
}

int VTW_Show(const KQVTWShowInfo* info)
{
    if (!info)
        return 0;
    const KQVTWLibraryState& state = KQVTWState();
    // The settings files the wizard writes are the block's workspace's, and a new one records
    // the wizard's title with the main program's version and build.
    KQStoreContextScope scope(
        KQStoreContext::VirtualTableWizard(state.productVersion, state.build, info->workspace));
    return KQRunVirtualTableWizard(*info);
}
