#pragma once
// The data-source files of unixODBC (odbc.ini) as the program changes them: read whole into
// sections, and every change made whole or not at all.
//
// unixODBC rewrites such a file in place and does not check its writes, so a full disk leaves
// it cut short and the call still answers success. A change therefore goes through
// KQOdbcIniChange: it takes the file's advisory lock ("<file>.lock" beside it, so that two
// programs changing the file take turns; a lock file the change made goes again when it ends),
// keeps a copy of the file beside it, lets unixODBC write, then reads the whole file and
// compares it with what it held before plus the change asked for. When the file holds anything
// else, or the change failed, the copy is renamed over the file, which is then byte for byte
// what it was. When it holds what it should, sections added at its end or removed are written
// into the file's own text, so that an addition and its removal give back the file's bytes.

#include "kqcore_export.h"
#include "platform/odbcinstaller.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

struct KQOdbcIniSection
{
    QString name;
    KQDsnAttributes values; // in file order, as "key=value" lines hold them

    bool operator==(const KQOdbcIniSection&) const = default;
};
using KQOdbcIniSections = QList<KQOdbcIniSection>;

// Reads the text of a data-source file as unixODBC reads it: "[name]" lines begin a section,
// "key=value" lines (both trimmed; a line without "=" is a key with an empty value) belong to
// the section above them, lines beginning with ';' or '#' and blank lines are skipped. Answers
// false, with the problem and its line, for a text unixODBC would not read back as it is: a
// NUL byte, a value before the first section, a "[" line without "]", a line over 999 bytes.
KQCORE_EXPORT bool KQParseOdbcIni(const QByteArray& text, KQOdbcIniSections* sections,
                                  QString* problem = nullptr);

// The file unixODBC reads and writes for the user's or the system's data sources (scope User
// or System).
KQCORE_EXPORT QString KQOdbcIniPath(KQDsnScope scope);

// Removes a data-source file that holds nothing but blank lines, and its lock file, under its
// lock (what a removal of the last data source of a file made for them leaves). 1 removed; 0
// left alone (it holds something, it is no plain file, or it is not there); -1 failed (error).
KQCORE_EXPORT int KQRemoveEmptyOdbcIni(const QString& path, QString* error = nullptr);

// What the sections are after unixODBC's calls (the same rules, names of sections and keys
// matched ignoring case, the first match taken).
namespace KQOdbcIniEdit {
// SQLWritePrivateProfileString: the key's value replaced (the key takes the name given), or
// the key added at the end of its section, or the section added at the end of the file.
KQCORE_EXPORT void SetValue(KQOdbcIniSections* sections, const QString& section, const QString& key,
                            const QString& value);
// SQLRemoveDSNFromIni: the first section of that name removed.
KQCORE_EXPORT void RemoveSection(KQOdbcIniSections* sections, const QString& section);
} // namespace KQOdbcIniEdit

// One change of one data-source file. Begin locks the file and keeps its copy; Check or
// Restore end the change; the destructor restores what neither Check nor Commit ended, and
// lets the lock go. Not for two threads at once (the installer's own lock is held around it).
class KQCORE_EXPORT KQOdbcIniChange
{
public:
    KQOdbcIniChange() = default;
    ~KQOdbcIniChange();
    KQOdbcIniChange(const KQOdbcIniChange&) = delete;
    KQOdbcIniChange& operator=(const KQOdbcIniChange&) = delete;

    // Locks the file of that path and keeps a copy of it beside it (same permissions, owner
    // only while it holds a password). false, with the reason, when the file cannot be read
    // whole or no copy can be made: nothing was changed then.
    bool Begin(const QString& path, QString* error);

    // What the file held when the change began.
    const KQOdbcIniSections& Before() const { return m_before; }

    // After unixODBC wrote: true when the file holds exactly what it should (the copy is then
    // dropped). Otherwise the copy is put back and the answer is false with the reason, the
    // system's where one can be found (a full disk, a file-size limit).
    bool Check(const KQOdbcIniSections& expected, QString* error);

    // The change failed (reason): the file is put back as it was when it differs from it.
    // Answers reason, with what happened to the file added.
    QString Restore(const QString& reason);

    // Why a file holding expected cannot be written beside the file, as the system says (a
    // full disk, a file-size limit); empty when it can. unixODBC keeps quiet about its failed
    // writes, this finds their reason.
    QString SystemReason(const KQOdbcIniSections& expected) const;

private:
    bool PutCopyBack(QString* error);
    void DropCopy();
    void Unlock();
    void KeepOwnLayout(const QByteArray& written, const KQOdbcIniSections& now);

    QString m_path;     // the file itself (links followed)
    QString m_copyPath; // empty when the file was not there before
    bool m_existed = false;
    bool m_open = false; // begun and not ended
    int m_lockFd = -1;
    QString m_lockPath;
    bool m_madeLock = false; // the lock file goes when the change ends
    mode_t m_mode = 0;
    QByteArray m_beforeText;
    KQOdbcIniSections m_before;
};
