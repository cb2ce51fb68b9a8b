#pragma once
// A temporary prefix standing for "/" with the home folder, the XDG folders and both settings
// scopes redirected into it, a setup medium made in it, and the installation's steps run into
// it as the installation thread runs them.

#include "setup/installactions.h"
#include "setup/installlocations.h"
#include "setup/installmanifest.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

namespace kqtest {

class InstallPrefix
{
public:
    // standardFolders: the folders a desktop has (applications, icons, MIME database with its
    // generated files, desktop folder), made before anything else.
    // linkedHome: "home" is a link to "disk/home" (a home moved to another disk and linked
    // back); HOME names it through the link.
    InstallPrefix(KQInstallScope scope, bool standardFolders, bool linkedHome = false);
    ~InstallPrefix();
    InstallPrefix(const InstallPrefix&) = delete;
    InstallPrefix& operator=(const InstallPrefix&) = delete;

    bool Valid() const { return m_valid; }
    QString Root() const { return m_dir.path(); }
    QString Path(const QString& relative) const;
    // Every location lies in the prefix; the reason otherwise.
    QString CheckLocations() const;

    KQInstallLocations locations;
    KQInstallTarget target;
    QString unpacked; // the archive's members as the wizard unpacked them
    QString medium;   // the setup folder: DemoDB and Help

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    std::map<QByteArray, QByteArray> m_savedEnv;
};

// The installation's steps, in the installation thread's order; empty on success, else the
// failing step's error.
QString InstallEverything(InstallPrefix& prefix, KQInstallManifest* manifest,
                          QStringList* warnings = nullptr);

// Every entry below a folder: "path type mode size sha256".
QStringList ListTree(const QString& folder);

// The lines only one listing has: "- <line>" before only, "+ <line>" after only.
QStringList TreeDiff(const QStringList& before, const QStringList& after);

QByteArray FileBytes(const QString& path);
bool PutFile(const QString& path, const QByteArray& bytes);

} // namespace kqtest
