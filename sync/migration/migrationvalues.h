#pragma once
// The values of a migration's data step between the source's read and the target's write: each
// cell as the source holds it (its exact text or bytes, with its kind), the form the target is
// sent for it (one rule for every route that writes: one INSERT a row through ODBC or the
// target's bulk route), the values no route may send (refused with the reason), and the values
// a target column keeps otherwise than they were (counted per column for the job's notes).

#include "dbaccess/connection.h"
#include "dbaccess/schema/value.h"
#include "kqsync_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct KQOrigColumn;

// What a source cell holds. The DBMSs that type their columns give every cell of a column one
// kind; a SQLite cell has its own (its storage class).
enum class KQMigrationKind : std::uint8_t
{
    Null,
    Integer, // the decimal text of a 64-bit integer
    Real,    // a double: the shortest text that reads back as it ("inf", "-inf", "nan")
    Text,
    Bytes
};

struct KQMigrationCell
{
    KQMigrationKind kind = KQMigrationKind::Null;
    KQValue value; // NULL, the text or the bytes
};

// SQLite's storage classes as bits (the classes a SQLite column holds).
enum : int
{
    KQ_SQLITE_HOLDS_INTEGER = 1,
    KQ_SQLITE_HOLDS_REAL = 2,
    KQ_SQLITE_HOLDS_TEXT = 4,
    KQ_SQLITE_HOLDS_BLOB = 8
};
// "integer, real, text and blob" for the bits.
KQSYNC_EXPORT QString KQSqliteStorageText(int classes);
// The storage classes each of the columns of a SQLite table holds, read in one pass over the
// table (qualified: its name as statements write it). false with the driver's text.
KQSYNC_EXPORT bool KQReadSqliteStorageClasses(KQConnection* connection, const QString& qualified,
                                              const QStringList& columns, std::vector<int>* out,
                                              QString* error);

// A source column as its values are read.
struct KQMigrationSource
{
    QString name;
    int dbType = 0;
    int sqlType = 0;
    QString typeName;       // as the catalog names it
    int precision = -1;     // an exact numeric's digits (-1: unconstrained or unknown)
    int decimalDigits = -1; // a time's fraction digits as declared (-1: unknown)
    bool single = false;    // a 4-byte float (its values read back as floats)
    bool withZone = false;  // a time stamp with a zone (read in UTC)
    int sqliteClasses = -1; // SQLite: the storage classes the column holds (-1: not known)
};

// The kind of the values of a typed source column (SQLite cells say their own).
KQSYNC_EXPORT KQMigrationKind KQMigrationColumnKind(int sqlType);

// What a target column is, for what it is sent and what it keeps.
enum class KQTargetClass : std::uint8_t
{
    Other,
    Integer, // every integer type and boolean
    Bit,     // MySQL/MariaDB BIT
    Exact,
    Single,  // a 4-byte float
    Double,
    Text,
    Binary,
    Date,
    Time,
    Timestamp,
    TimestampTz,
    Uuid
};

struct KQMigrationTarget
{
    QString name;
    int dbType = 0;
    int sqlType = 0;
    QString typeName;
    KQTargetClass cls = KQTargetClass::Other;
    int scale = -1;          // exact: its scale; times: the fraction digits kept (-1 unknown)
    bool sqliteReal = false; // SQLite: REAL affinity
    bool sqliteNumber = false; // SQLite: INTEGER, REAL or NUMERIC affinity
};

KQSYNC_EXPORT KQMigrationTarget KQDescribeMigrationTarget(const KQOrigColumn& column,
                                                          int dbType);

// Whether a source column's values can reach the target column exactly at all; empty when they
// can, else why not (the job refuses the column before it writes). SQLite sources are judged
// by the storage classes their column holds; a SQLite target by the numbers its affinity keeps
// as doubles.
KQSYNC_EXPORT QString KQMigrationColumnRefusal(const KQMigrationSource& source,
                                               const KQMigrationTarget& target);

// What the target is sent for a cell: NULL, a text the server reads by the column's type,
// bytes, a 64-bit integer or a double (SQLite targets keep numbers by their kind).
struct KQMigrationSent
{
    enum Form : std::uint8_t
    {
        Null,
        Text,
        Bytes,
        Integer,
        Double
    };
    Form form = Null;
    KQValue value;       // Text: the text; Bytes: the bytes
    qint64 integer = 0;  // Integer
    double number = 0;   // Double
};

// What a target column keeps otherwise than the source held it, counted per column.
class KQSYNC_EXPORT KQMigrationWatch
{
public:
    KQMigrationWatch() = default;
    KQMigrationWatch(const KQMigrationSource& source, const KQMigrationTarget& target);

    // The form the target is sent for the cell: true with it in *out, false with the reason in
    // *refused (a value no target column of the kind keeps: NaN into SQLite, a fraction into
    // an integer column). The same for every route.
    bool Send(const KQMigrationCell& cell, KQMigrationSent* out, QString* refused);
    // The job's notes about the column, appended.
    void Note(QStringList* notes) const;

private:
    KQMigrationSource m_source;
    KQMigrationTarget m_target;
    std::int64_t m_rounded = 0;     // fraction digits the target's scale does not keep
    std::int64_t m_offsets = 0;     // zone offsets a timestamp without time zone drops
    std::int64_t m_floats = 0;      // doubles a 4-byte float keeps to fewer digits
    std::int64_t m_negativeZeros = 0;
    std::int64_t m_zoned = 0;       // time stamps with a zone carried as their UTC time
    std::int64_t m_texts = 0;       // numbers carried as their text
};

// The ODBC binding of a sent form for the target column (KQBoundParameters), the value held in
// holder, which must live until the statement has run.
KQSYNC_EXPORT KQBoundValue KQMigrationBinding(const KQMigrationSent& sent,
                                              const KQOrigColumn* column,
                                              const KQConnection& target, KQValue* holder);
