#pragma once
// The setup medium's archive and what it carries: the unpacker of "SETUPDATA.pxa" (a zip file of
// plain file names), the setup descriptor "Data.vym" that names the product, and the product
// table.

#include "kqsetup_export.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Limits of an archive the unpacker accepts; anything larger is refused before a byte is written.
inline constexpr int KQ_ARCHIVE_MAX_MEMBERS = 4096;
inline constexpr std::int64_t KQ_ARCHIVE_MAX_TOTAL_SIZE = std::int64_t(4) << 30; // 4 GiB

// The members every setup archive must hold (generated from the build, so the archive the build
// makes and this check cannot disagree).
KQSETUP_EXPORT QStringList KQRequiredArchiveMembers();

// A member name the unpacker accepts: not empty, no "/" or "\", not "." or "..", no control
// character, valid UTF-8 of at most 255 bytes.
KQSETUP_EXPORT bool KQIsPlainMemberName(const QByteArray& name);

// Unpacks every member of the archive into the target folder: 1 on success, 0 on failure with
// the reason in *error. All or nothing: the members are read into a private folder inside the
// target, each checked (declared size, checksum) and only when every member and every required
// one is whole are they moved under their names, replacing files of an earlier run. A failure
// leaves the target as it was. A member of size 0 makes no file.
KQSETUP_EXPORT int KQUnpackArchive(const QString& archivePath, const QString& targetFolder,
                                   const QStringList& requiredMembers, QString* error = nullptr);
// The same with KQRequiredArchiveMembers().
KQSETUP_EXPORT int KQUnpackArchive(const QString& archivePath, const QString& targetFolder,
                                   QString* error = nullptr);
// The sum of the uncompressed sizes of the archive's members; -1 when it cannot be read.
KQSETUP_EXPORT std::int64_t KQGetArchiveContentSize(const QString& archivePath);

// The setup descriptor "Data.vym": two header bytes "VY" and the product code letter.
// Returns -1 when the folder is empty, the file cannot be read or its header is not ours; else 0
// with the code (empty when the file ends after the header).
KQSETUP_EXPORT int KQReadSetupDescriptor(const QString& folder, QString* productCode);

// One row of the product table.
struct KQSetupProductInfo
{
    QChar code;              // the descriptor's code letter
    QString captionSuffix;   // appended to the wizard's caption
    QString displayName;     // product folder, settings group, entry and data-source names
    QString executableName;  // name of the installed main program
};

KQSETUP_EXPORT const std::vector<KQSetupProductInfo>& KQSetupProducts();
// The first row whose code equals the text (a one-character text); nullptr for none.
KQSETUP_EXPORT const KQSetupProductInfo* KQFindSetupProduct(const QString& code);
// Descriptor and row together: -1 when the descriptor cannot be read or names no row (the
// wizard's "uncompressed file is incorrect"), else 0 and *row.
KQSETUP_EXPORT int KQSelectSetupProduct(const QString& folder, KQSetupProductInfo* row);

// The product's name in file names: lower case, every character but a-z and 0-9 made "-".
KQSETUP_EXPORT QString KQProductId(const QString& displayName);
// The demo data source n (1 or 2): the display name with blanks made "_" and
// "_DemoDB_SQLite_<n>".
KQSETUP_EXPORT QString KQDemoDataSourceName(const QString& displayName, int n);
// The demo database file n: "VYM_Demo_SQLite_<n>.db".
KQSETUP_EXPORT QString KQDemoDatabaseFileName(int n);
