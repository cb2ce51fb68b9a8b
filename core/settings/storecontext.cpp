/*
 * Decides which program's title, version, build, settings folder and workspace the stores work
 * with. KQGetStoreContext prefers the innermost KQStoreContextScope of the calling thread, then
 * the shared default, which is made from MainProgram when first needed; the small getters read one
 * field of its answer.
 */
#include "core/settings/storecontext.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "platform/paths.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_defaultLock;
std::unique_ptr<KQStoreContext> g_default;   // guarded by g_defaultLock
thread_local const KQStoreContext* t_active = nullptr;

} // namespace

KQStoreContext KQStoreContext::MainProgram()
{
    KQStoreContext c;
    c.productTitle = KQGetProductTitleText();
    c.productVersion = KQProductVersion();
    c.build = KQSpecialBuild();
    c.appSettingsFolder = KQGetUserDataDirectory();
    c.currentWorkspace = [] { return KQCurrentWorkspace(); };
    return c;
}

// The workspace is held as a plain pointer, so it must outlive the context and its copies.
KQStoreContext KQStoreContext::VirtualTableWizard(const QString& version, const QString& build,
                                                  KQWorkspace* workspace)
{
    KQStoreContext c;
    c.productTitle = QStringLiteral("VYM: Larkspire 4.0");
    c.productVersion = version;
    c.build = build;
    c.appSettingsFolder = KQGetUserDataDirectory();
    c.currentWorkspace = [workspace] { return workspace; };
    return c;
}

void KQSetDefaultStoreContext(const KQStoreContext& context)
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    g_default = std::make_unique<KQStoreContext>(context);
}

// Scopes nest by remembering the one before, so they must end in reverse order and on the thread
// that made them.
KQStoreContextScope::KQStoreContextScope(KQStoreContext context)
    : m_context(std::move(context))
    , m_previous(t_active)
{
    t_active = &m_context;
}

KQStoreContextScope::~KQStoreContextScope()
{
    t_active = m_previous;
}

KQStoreContext KQGetStoreContext()
{
    if (t_active)
        return *t_active;
    // MainProgram runs under this lock, so nothing it calls may ask for the default context again.
    // Callers get a copy, which stays valid when the default is replaced.
    std::lock_guard<std::mutex> lock(g_defaultLock);
    if (!g_default)
        g_default = std::make_unique<KQStoreContext>(KQStoreContext::MainProgram());
    return *g_default;
}

QString KQGetProductTitle()
{
    return KQGetStoreContext().productTitle;
}

QString KQGetStoreProductVersion()
{
    return KQGetStoreContext().productVersion;
}

QString KQGetStoreBuild()
{
    return KQGetStoreContext().build;
}

QString KQGetStoreAppPath()
{
    return KQGetStoreContext().appSettingsFolder;
}

KQWorkspace* KQGetStoreWorkspace()
{
    const KQStoreContext c = KQGetStoreContext();
    return c.currentWorkspace ? c.currentWorkspace() : nullptr;
}
