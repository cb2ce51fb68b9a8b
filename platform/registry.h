#pragma once
// The program's machine-wide settings store ("registry"): values by key path and name, with a
// default that can be written back when the value is missing.
//
// Keys are groups of an INI file kept by QSettings: per user in
// $XDG_CONFIG_HOME/zoTremont/VYM 4.0.conf, reads falling back to /etc/xdg/zoTremont/VYM 4.0.conf.
// A key path such as "Software\zoTremont\VYM 4.0\VYM Tidewell\\LogFile" is split at "\" (empty
// parts and the leading "Software\zoTremont\VYM 4.0", which the file name already says, are
// dropped) and every part becomes one group; value names are stored whole, so a "/" or "\" in a
// data-source name cannot make a group.
//
// Two value kinds are kept: 32-bit numbers and texts are stored as text (a number read that
// does not parse gives the default), binary values as QByteArray.

#include "kqcore_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QSettings;

// Status codes kept in KQRegKey's last result.
inline constexpr std::int32_t KQ_REG_SUCCESS = 0;
inline constexpr std::int32_t KQ_REG_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t KQ_REG_ACCESS_DENIED = 5;
inline constexpr std::int32_t KQ_REG_INVALID_PARAMETER = 87;
inline constexpr std::int32_t KQ_REG_MORE_DATA = 234;

// Base and key texts of the program's own settings; the free functions build their paths from
// them.
KQCORE_EXPORT extern const char* const KQ_REG_BASE;        // "Software\zoTremont\"
KQCORE_EXPORT QString KQGetRegProductKey();                  // "VYM 4.0\" + product key name + "\"
KQCORE_EXPORT QString KQGetRegProductKeyName();              // the product key name

class KQCORE_EXPORT KQRegKey
{
public:
    KQRegKey();
    // A store on exactly this one INI file, without the fallback to the system file (setup and
    // uninstall read and write the settings file of their scope and nothing else).
    explicit KQRegKey(const QString& settingsFile);
    ~KQRegKey();
    KQRegKey(const KQRegKey&) = delete;
    KQRegKey& operator=(const KQRegKey&) = delete;

    // Opens (create != 0: creates) the key at the sub-key path. Opening the path that is open
    // already succeeds at once; opening another path replaces the open one.
    int Open(const QString& subKeyPath, int create);

    int ReadDword(const QString& valueName, std::uint32_t* out, std::uint32_t defaultValue,
                  int writeDefault);
    int WriteDword(const QString& valueName, std::uint32_t value);
    int ReadString(const QString& valueName, QString* out, const QString& defaultValue,
                   int writeDefault);
    int WriteString(const QString& valueName, const QString& text);
    // Reads a binary value into buffer; fails (buffer unchanged) when it is missing, not
    // binary, or longer than capacity.
    int ReadBinary(const QString& valueName, void* buffer, std::uint32_t capacity);
    // The same into a byte array of any size.
    int ReadBinary(const QString& valueName, QByteArray* out);
    int WriteBinary(const QString& valueName, const void* data, std::uint32_t length);

    // Names of the values of the open key, in the file's order (sorted by name).
    int ListValues(QStringList* names);
    // Deletes one value of the open key; a value that does not exist is no error.
    int DeleteValue(const QString& valueName);

    // Deletes the key at the sub-key path with every value and key below it: KQ_REG_SUCCESS,
    // KQ_REG_FILE_NOT_FOUND when it holds nothing, or the write's failure.
    std::int32_t DeleteKey(const QString& subKeyPath);

    // Path-taking forms: the path is base + key, then "\" + section when the section is not
    // empty.
    std::uint32_t ReadDwordAt(const QString& base, const QString& key, const QString& section,
                              const QString& valueName, std::uint32_t defaultValue, int create);
    QString ReadStringAt(const QString& base, const QString& key, const QString& section,
                         const QString& valueName, const QString& defaultValue, int create);
    int ReadBinaryAt(const QString& base, const QString& key, const QString& section,
                     const QString& valueName, void* buffer, std::uint32_t capacity);
    // The writers answer true when the value is in the file.
    bool WriteDwordAt(const QString& base, const QString& key, const QString& section,
                      const QString& valueName, std::uint32_t value);
    bool WriteStringAt(const QString& base, const QString& key, const QString& section,
                       const QString& valueName, const QString& text);
    bool WriteBinaryAt(const QString& base, const QString& key, const QString& section,
                       const QString& valueName, const void* data, std::uint32_t length);

    std::int32_t GetLastResult() const { return m_lastResult; }
    const QString& GetOpenPath() const { return m_openPath; }

    // The group path of a key path (exposed for the tests and for tools that show it).
    static QString GroupForPath(const QString& keyPath);

private:
    // One change of the open key's group, written as one read-modify-write of the file under a
    // lock that every writer of the program takes (see registry.cpp). A removal (removes) from
    // a missing file does nothing.
    std::int32_t Modify(const std::function<void(QSettings&)>& change, bool removes = false);
    static QString BuildPath(const QString& base, const QString& key, const QString& section);

    bool m_open = false;
    QString m_group;            // QSettings group of the open key
    std::int32_t m_lastResult = KQ_REG_SUCCESS;
    QString m_openPath;
    QString m_file;             // empty: the user's file with its fallback
};

// The program's settings by section and value name. Sections may hold "\" for nested keys.
KQCORE_EXPORT std::uint32_t KQGetRegDword(const QString& section, const QString& valueName,
                                          std::uint32_t defaultValue, int create);
KQCORE_EXPORT QString KQGetRegString(const QString& section, const QString& valueName,
                                     const QString& defaultValue, int create);
KQCORE_EXPORT int KQGetRegBinary(const QString& section, const QString& valueName, void* buffer,
                                 std::uint32_t capacity);
KQCORE_EXPORT int KQGetRegBinary(const QString& section, const QString& valueName,
                                 QByteArray* out);
// The writers answer true when the value is in the file. A write is one read-modify-write of
// the file under a lock every running copy of the program takes, so it is never lost to another
// copy's write; a failed one leaves the file, and what later reads answer, as it was.
KQCORE_EXPORT bool KQSetRegDword(const QString& section, const QString& valueName,
                                 std::uint32_t value);
KQCORE_EXPORT bool KQSetRegString(const QString& section, const QString& valueName,
                                  const QString& text);
KQCORE_EXPORT bool KQSetRegBinary(const QString& section, const QString& valueName,
                                  const void* data, int length);
KQCORE_EXPORT bool KQSetRegBinary(const QString& section, const QString& valueName,
                                  const QByteArray& data);
// Value names of a section (empty list when the section does not exist), and deletion of one
// value; both return 1 on success.
KQCORE_EXPORT int KQListRegValues(const QString& section, QStringList* names);
KQCORE_EXPORT int KQDeleteRegValue(const QString& section, const QString& valueName);
