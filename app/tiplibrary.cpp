/*
 * Loads an optional shared library at run time and calls its one export through a stored pointer,
 * with a registry value for each tip that can suppress it. Load must succeed before ShowTip can
 * reach the library.
 */
#include "app/tiplibrary.h"

#include "app/data/startup.h"
#include "platform/registry.h"

QString KQTipLibrary::FileName()
{
    return QStringLiteral("libvymtip.so");
}

KQTipLibrary::KQTipLibrary() = default;

KQTipLibrary::~KQTipLibrary()
{
    m_showTip = nullptr;
    if (m_library.isLoaded())
        m_library.unload();
}

bool KQTipLibrary::Load(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    m_library.setFileName(KQJoinFolderAndFile(folder, FileName()));
    if (!m_library.load())
        return false;
    m_showTip = reinterpret_cast<ShowTipFunction>(m_library.resolve("ShowVYMTip"));
    return m_showTip != nullptr;
}

int KQTipLibrary::ShowTip(int tip, bool onlyIfEnabled)
{
    if (!m_showTip)
        return 1;
    const QString section = QStringLiteral("Application\\VYMTip");
    const QString name = QStringLiteral("Tip_%1Enabble").arg(tip);
    const std::uint32_t enabled = KQGetRegDword(section, name, 1, 1);
    if (enabled == 0 && onlyIfEnabled)
        return 1;
    const int result = m_showTip(tip);
    // A result of 0x00010001 shifts down to 1 and switches the tip off; the unsigned cast keeps
    // sign bits out of the shift.
    if ((static_cast<std::uint32_t>(result) >> 16) == 1)
        KQSetRegDword(section, name, 0);
    return result;
}
