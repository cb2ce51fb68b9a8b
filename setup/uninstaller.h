#pragma once
// Taking installed products off the machine: the products the scope's settings file names, each
// removed through the manifest remover behind its guard, then the file type and the uninstall
// entries once no product is left. Every step returns the remover's report: what went, what was
// kept as the user's data, what was refused and why, what failed with the system's reason.

#include "kqsetup_export.h"

#include "setup/installlocations.h"
#include "setup/installremover.h"
#include "setup/setuparchive.h"

#include <QString>
#include <QStringList>

#include <vector>

class KQSETUP_EXPORT KQUninstaller
{
public:
    // The products whose names the fixed-name entries derive from (the product table).
    explicit KQUninstaller(const KQInstallLocations& locations,
                           std::vector<KQSetupProductInfo> products = KQSetupProducts());

    // The settings groups of the scope's settings file that hold a non-empty Application\Path,
    // sorted.
    QStringList FillProductList() const;
    // The stored Application\Path of a product ("" when missing).
    QString ProductPath(const QString& product) const;

    // Removes one product. removeUserData: also its whole settings group, the program's own
    // files in the per-user data folder, changed demo databases and files the user put into the
    // product folder. The shared file type stays for UnregisterFileType.
    KQRemovalReport UninstallProduct(const QString& product, bool removeUserData) const;
    // The workspace file type: the MIME package, the icons, the default-application lines and
    // the program entries of the products, by their derived names; then the desktop's databases.
    KQRemovalReport UnregisterFileType() const;
    // The "Uninstall VYM" entries of the products, by their derived names.
    KQRemovalReport DeleteUninstallEntry() const;
    // Both also take off the folders that the removed products' installations made and that
    // hold nothing any more (KQRemoveMadeFolders), with the desktop's caches for our entries.

    const KQInstallLocations& Locations() const { return m_locations; }

private:
    KQInstallTarget TargetFor(const QString& product, const QString& productFolder) const;
    void RemoveGoneProduct(const QString& product, const QString& path, KQRemovalReport* report) const;
    void RemoveSettingsAndData(const QString& product, KQRemovalReport* report) const;
    void ListKeptSettingsAndData(const QString& product, KQRemovalReport* report) const;
    void RemovePathValue(const QString& product, const QString& path, KQRemovalReport* report) const;

    KQInstallLocations m_locations;
    std::vector<KQSetupProductInfo> m_products;
    // The folders the removed products' installations made that still held something.
    mutable QStringList m_madeFolders;
};

// The report as text for the user: one line for each removed, kept, refused and failed entry.
KQSETUP_EXPORT QStringList KQRemovalReportLines(const KQRemovalReport& report);
