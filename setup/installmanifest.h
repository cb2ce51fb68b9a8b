#pragma once
// The install manifest: "install-manifest.json" in the product folder, the record of everything
// one installation made, in the order it was made. It is written again (whole, through a
// temporary file) after every step, so a stop at any point leaves a true record; the remover
// takes out what it lists and nothing else.

#include "kqsetup_export.h"

#include "setup/installlocations.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

#include <cstdint>

inline constexpr char KQ_MANIFEST_NAME[] = "install-manifest.json";
inline constexpr int KQ_MANIFEST_FORMAT = 1;

// Kinds of entries.
namespace KQManifestKind {
inline constexpr char File[] = "file";                   // in the product folder: path, size, sha256
inline constexpr char Folder[] = "folder";               // in the product folder: path
inline constexpr char CreatedFolder[] = "created-folder"; // product folder's ancestor: path
inline constexpr char DesktopEntry[] = "desktop-entry";   // path
inline constexpr char DesktopShortcut[] = "desktop-shortcut";
inline constexpr char MimePackage[] = "mime-package";
inline constexpr char Icon[] = "icon";
inline constexpr char DefaultApplication[] = "default-application"; // file, value, previous...
inline constexpr char Setting[] = "setting";              // file, group, name, value
inline constexpr char DataSource[] = "data-source";       // name, value (its Database)
inline constexpr char KeptExisting[] = "kept-existing";   // path or name left as it was
inline constexpr char MadeFolder[] = "made-folder"; // outside the product folder, made: path
} // namespace KQManifestKind

struct KQSETUP_EXPORT KQManifestEntry
{
    QString kind;
    QString path;           // relative in the product folder, else absolute
    std::int64_t size = -1; // files
    QByteArray sha256;      // files, hex
    QString file;           // settings file or default-application list
    QString group;
    QString name;
    QString value;
    QString previous;       // a default-application line replaced
    QString appended;       // text appended to the default-application list
    bool createdFile = false;   // settings, default-application list, data source: the file
    bool createdFolder = false; // settings: the file's folder
};

class KQSETUP_EXPORT KQInstallManifest
{
public:
    KQInstallManifest() = default;

    // Starts the record of an installation: makes the product folder (and the folders above
    // it up to the install folder that are missing, recorded) and writes the manifest. A
    // record of this product and folder that is there already is carried over whole (this
    // run's entries join it); a record of anything else stops the run before it writes.
    bool Begin(const KQInstallTarget& target, QString* error);
    // Reads the manifest of a product folder. False with the reason when it is missing or not
    // one of ours.
    bool Load(const QString& productFolder, QString* error);
    // Writes the manifest (temporary file renamed over it).
    bool Save(QString* error) const;

    // Adds an entry and writes the manifest. An entry for the same thing (kind, path, name,
    // file, group) takes the place of the one there, keeping what that one says about the
    // state before (previous, appended, createdFile, createdFolder).
    bool Add(const KQManifestEntry& entry, QString* error);

    // The earlier record Begin carried over (empty when it began a new one).
    bool CarriedOver() const { return m_carriedOver; }
    const QList<KQManifestEntry>& Carried() const { return m_carried; }
    // The entries this run added (not in the carried record).
    QList<KQManifestEntry> AddedThisRun() const;
    // Puts the carried record back in place of this run's entries (not saved).
    void RestoreCarried() { m_entries = m_carried; }
    // Sets the entries (not saved).
    void ReplaceEntries(const QList<KQManifestEntry>& entries) { m_entries = entries; }

    // Called before a file outside or inside the product folder is written: a file or link
    // already there that this run did not write is kept beside it (a hard link
    // "<name>.setup-kept") until the run ends. False with the reason when it cannot be kept:
    // then it must not be replaced.
    bool KeepBeforeReplacing(const QString& path, QString* error);
    // The run succeeded: the kept files go. Their paths, for a trace, when one cannot.
    QStringList DropKept();
    // The run is undone: every kept file is put back under its name. The ones that could not
    // be, with the reason.
    QStringList PutBackKept();

    const QString& ProductName() const { return m_productName; }
    const QString& ProductCode() const { return m_productCode; }
    const QString& Scope() const { return m_scope; }
    const QString& InstallFolder() const { return m_installFolder; }
    // The product folder in its canonical form (no link on the way), as the remover's guard
    // wants it and as the settings value names it.
    const QString& ProductFolder() const { return m_productFolder; }
    // The product folder as the installation was given it (the same after Load).
    const QString& GivenProductFolder() const { return m_givenProductFolder; }
    const QList<KQManifestEntry>& Entries() const { return m_entries; }
    bool Contains(const QString& kind, const QString& path) const;

    // The SHA-256 (hex) of a file's content; empty when it cannot be read.
    static QByteArray FileSha256(const QString& path);

private:
    QString m_productName;
    QString m_productCode;
    QString m_scope;
    QString m_installFolder;
    QString m_productFolder;
    QString m_givenProductFolder;
    QList<KQManifestEntry> m_entries;
    QList<KQManifestEntry> m_carried;
    bool m_carriedOver = false;
    QStringList m_written;                  // paths this run wrote
    QList<QPair<QString, QString>> m_kept; // path, its kept copy
};
