#pragma once
// Column types of a table migrated between two different DBMSs among SQLite, PostgreSQL and
// MySQL/MariaDB: each source column's class (from its declared type, with the ODBC type, size
// and digits where the declaration gives none) and the type the target writes for it. Types
// without a sound counterpart are refused before anything is created.

#include "kqsync_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class KQConnection;
class KQTableInfo;

enum class KQMigrationTypeClass
{
    Unknown,
    Boolean,
    TinyInt,
    SmallInt,
    Integer,
    BigInt,
    UnsignedBigInt,
    Exact,
    Real,
    Double,
    Char,
    Varchar,
    Text,
    Binary,
    Varbinary,
    Blob,
    Date,
    Time,
    Timestamp,
    TimestampTz,
    Uuid
};

struct KQMigrationType
{
    KQMigrationTypeClass cls = KQMigrationTypeClass::Unknown;
    int size = -1;      // length, precision or fraction digits; -1 unconstrained
    int scale = -1;     // exact numerics
    bool unsignedInt = false;
};

// The class of a declared type on the source DBMS (KQ_DB_...); sqlType, columnSize and
// decimalDigits from the ODBC catalog fill what the declaration leaves open.
KQSYNC_EXPORT KQMigrationType KQClassifyMigrationType(int sourceDb, const QString& declared,
                                                      int sqlType, int columnSize,
                                                      int decimalDigits);
// The type the target DBMS writes for the class; empty with the reason when it has none.
KQSYNC_EXPORT QString KQMigrationTargetType(int sourceDb, int targetDb, const KQMigrationType& type,
                                            QString* reason);
// A default the target can take as it is: a number, a quoted string (a PostgreSQL cast after it
// dropped) or the current date-time (CURRENT_TIMESTAMP); empty for anything else.
KQSYNC_EXPORT QString KQMigrationDefault(const QString& defaultText);
// The default in the form the target's column of the class takes: a boolean's as true or false
// on PostgreSQL and 1 or 0 elsewhere (empty for another boolean default), any other as above.
KQSYNC_EXPORT QString KQMigrationDefault(const QString& defaultText, KQMigrationTypeClass cls,
                                         int targetDb);

// True when the two connections are different DBMSs among SQLite, PostgreSQL and MySQL/MariaDB.
KQSYNC_EXPORT bool KQMigrationNeedsTypeMapping(const KQConnection* source,
                                               const KQConnection* target);
// The CREATE TABLE of the source table on the target under the new name with mapped types,
// identity in the target's form, the primary key inline when "Export Primary Key Enable" is set
// or an identity column needs it (a MySQL/MariaDB AUTO_INCREMENT column, SQLite's row id; then
// keyNote says so), and on a SQLite target the foreign keys when "Export Foreign Key Enable" is
// set. 1 with the script and the columns whose default
// was left out; 0 with the reason (a type without a counterpart names the column and type).
// With forData the rows follow: a SQLite column whose values no target type holds as they are
// (several storage classes, or classes its mapped type cannot hold) is refused before anything
// is made. A SQLite column declared without a type gets the type of the one storage class it
// holds. A MySQL/MariaDB TINYINT(1) that holds other values than 0 and 1 is no boolean. On a
// MySQL/MariaDB target whose database's character set is not utf8mb4 the table's is. The
// columns' comments go with them (on MySQL/MariaDB in the column's line, on PostgreSQL as
// COMMENT ON statements after the CREATE TABLE); a target without comments (SQLite) leaves them
// out, each named in commentsLeftOut as "column ('comment')".
KQSYNC_EXPORT int KQCreateMigrationTableScript(const KQTableInfo* source, const KQTableInfo* target,
                                               const QString& newName, QString* script,
                                               QStringList* defaultsLeftOut, QString* error,
                                               bool forData = false, QString* keyNote = nullptr,
                                               QStringList* commentsLeftOut = nullptr);

// The target column class of a mapped type class.
enum class KQTargetClass : std::uint8_t;
KQSYNC_EXPORT KQTargetClass KQTargetClassOf(KQMigrationTypeClass cls);
