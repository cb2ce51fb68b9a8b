#pragma once
// What the settings files take from the program that uses them: the product title, version
// and build written into every new file, the folder of the application file "Vym.idb" and the
// workspace whose file the workspace and connection scopes use.
//
// The process has one default context (the main program's). A library that works for another
// deliverable installs its own for the work it does, with KQStoreContextScope on the thread
// that does it; a worker started inside such a scope installs the scope again.

#include "kqcore_export.h"

#include <QString>

#include <functional>

class KQWorkspace;

struct KQCORE_EXPORT KQStoreContext
{
    QString productTitle;
    QString productVersion;
    QString build;
    // Folder of "Vym.idb", ending with "/".
    QString appSettingsFolder;
    // The current workspace, read on the calling thread at each use; null while none is open.
    std::function<KQWorkspace*()> currentWorkspace;

    // The main program's context: its title, KQProductVersion, KQSpecialBuild, the per-user
    // data folder and the workspace the main window holds (KQCurrentWorkspace).
    static KQStoreContext MainProgram();
    // The virtual table wizard's context: its own title "VYM: Larkspire 4.0", the version and
    // build the host passed to it ("" before that), the workspace it was shown for, and the
    // same application-settings folder as the main program, so both share one "Vym.idb".
    static KQStoreContext VirtualTableWizard(const QString& version, const QString& build,
                                             KQWorkspace* workspace);
};

// Replaces the process default (the main program's context until then).
KQCORE_EXPORT void KQSetDefaultStoreContext(const KQStoreContext& context);

// Installs a context on the constructing thread for the scope's lifetime; scopes nest.
class KQCORE_EXPORT KQStoreContextScope
{
public:
    explicit KQStoreContextScope(KQStoreContext context);
    ~KQStoreContextScope();
    KQStoreContextScope(const KQStoreContextScope&) = delete;
    KQStoreContextScope& operator=(const KQStoreContextScope&) = delete;

private:
    KQStoreContext m_context;
    const KQStoreContext* m_previous;
};

// The context in force on the calling thread (a copy).
KQCORE_EXPORT KQStoreContext KQGetStoreContext();

// The values of the active context.
KQCORE_EXPORT QString KQGetProductTitle();
KQCORE_EXPORT QString KQGetStoreProductVersion();
KQCORE_EXPORT QString KQGetStoreBuild();
KQCORE_EXPORT QString KQGetStoreAppPath();
KQCORE_EXPORT KQWorkspace* KQGetStoreWorkspace();
