#pragma once
// The SELECT statement of a table descriptor: row identifiers first, then the enabled fields,
// the table, an optional filter and the ORDER BY clause. Names go between the connection's
// delimiters with the end delimiter doubled inside them.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class KQCollationWeights;
class KQConnection;
class KQOrderByList;
class KQTableInfo;
struct KQOrigColumn;

// What the ordered read of a merge knows of one key column.
struct KQDBACCESS_EXPORT KQOrderKeyColumn
{
    int sqlType = 12; // SQL_VARCHAR
    bool nullable = true;
    QString typeName; // the DBMS's type name, when known
    // A decimal column's declared precision and scale (0 and -1: not known).
    int precision = 0;
    int scale = -1;
    // The column's own collation orders its texts by code point, as the merge does (MariaDB's
    // UTF-8 binary no-pad ones): the column itself is the order, which an index of it can give
    // without a sort.
    bool codePointCollation = false;
    // MariaDB: the column's character set and collation (empty where not known).
    QString characterSet{};
    QString collation{};
    // The column's own collation orders the read (an index of the key gives that order without
    // a sort), and the merge compares by its weights (KQCollationWeights): a key unique under
    // the collation on both sides, read natively from both.
    std::shared_ptr<const KQCollationWeights> collated{};
};

// An ordered read for a merge: each key column gets the clause of the connection's dialect
// that sorts as the merge compares (texts by code point, NULL first). keys runs parallel to the
// key list; a missing entry is a nullable text column.
struct KQDBACCESS_EXPORT KQMergeOrder
{
    std::vector<KQOrderKeyColumn> keys;
    // Fields whose values the reader would change, read through an expression named as the
    // field (as keys they are ordered by the table's column): on SQLite the approximate ones,
    // every digit of a REAL value (the driver writes 15 significant digits, so
    // 0.30000000000000004 would read as 0.3); on PostgreSQL the DATE ones, as their texts
    // (psqlODBC drops the era of a DATE, so 44 BC would read as 44 AD, and a time stamp holds
    // no year after 294276); on MariaDB, for a native read, the FLOAT ones as doubles (the
    // server's text of a FLOAT has six digits).
    QStringList exactReadFields;
    // PostgreSQL MONEY fields, read as NUMERIC under their own names (KQReadsAsNumeric); as
    // keys they are ordered by the table's column.
    QStringList numericReadFields;
    // SQLite fields of another declared type (DECIMAL, NUMERIC) that may hold REAL values:
    // those values as the text of every digit, the column's other values as stored; the
    // driver's type of the column stays.
    QStringList exactTextFields;
    // SQLite: one more column after the fields, the first letter of each enabled field's
    // storage class in field order ('i', 'r', 't', 'b', 'n'): the driver reads a blob in a
    // column of another type as the text X'..', and a text in a BLOB column as its bytes.
    bool storageClasses = false;
};

// Where the columns of a SELECT built with shared identifiers are (0-based): the identifiers of
// their own first, then the enabled fields.
struct KQDBACCESS_EXPORT KQSelectLayout
{
    std::vector<int> identifiers; // each row identifier's column
    int firstField = 0;           // the first enabled field's column
};

// One name between the connection's delimiters (end delimiter doubled inside).
KQDBACCESS_EXPORT QString KQQuoteColumnName(const KQConnection* connection, const QString& name);

// The key list's names, quoted, joined by " , "; empty without a key list or connection.
KQDBACCESS_EXPORT QString KQBuildQuotedNameList(const KQTableInfo* table,
                                                const KQOrderByList* keys);
// The same for the descriptor's own order-by list.
KQDBACCESS_EXPORT QString KQBuildOrderByList(const KQTableInfo* table);
// The ORDER BY items of a merge's ordered read on the descriptor's connection, joined by ", ".
// The connection's order suffix (trimmed; nothing when empty) follows the last item, before
// that item's "NULLS FIRST"; the merge's order check catches a suffix that reverses the order.
KQDBACCESS_EXPORT QString KQBuildMergeOrderList(const KQTableInfo* table, const KQOrderByList* keys,
                                                const KQMergeOrder& order);

// The condition that keeps the rows whose key comes after a given key in the order of
// KQBuildMergeOrderList, for a merge's read a page at a time: each key value is a "?" marker, in
// the form that compares as the order sorts; markerKeys receives, per marker in the text, the
// key position whose value it takes. Meant for keys without NULL values. On MariaDB/MySQL a
// marker is cast to its column's type (KQMergeKeyMarker), so that the comparison is the
// column's own and can use the column's index. Empty without a key list or for SQLite's ROWID
// key.
KQDBACCESS_EXPORT QString KQBuildMergeAfterCondition(const KQTableInfo* table,
                                                     const KQOrderByList* keys,
                                                     const KQMergeOrder& order,
                                                     std::vector<int>* markerKeys);
// How a key value is bound to its marker in KQBuildMergeAfterCondition's text on MariaDB/MySQL,
// by its column: as a text of the column's form (texts, decimals, unsigned BIGINT, date-times),
// a 64-bit number (other integers), a double (approximate numbers: a FLOAT's value widened to
// the double it is, so that the comparison is exact), bytes (binary columns), or a BIT's bytes
// as the unsigned number they make (MariaDB compares BIT columns as numbers). A column whose
// type is binary (or BIT) binds bytes.
enum class KQKeyBinding
{
    Text,
    Integer,
    Double,
    Float,
    Bytes,
    BitNumber
};
KQDBACCESS_EXPORT KQKeyBinding KQMergeKeyBinding(const KQOrderKeyColumn& column);
// The marker of one key value on MariaDB/MySQL: "CAST(? AS <the column's type>)", or "?" where
// the bound value has the column's type already (numbers bound as numbers, bytes).
KQDBACCESS_EXPORT QString KQMergeKeyMarker(const KQOrderKeyColumn& column);

// The key columns alone, in key order, of a merge's ordered read: "SELECT k1, k2 FROM t [WHERE
// condition] ORDER BY <KQBuildMergeOrderList> ", for a caller that appends a LIMIT. Empty
// without a key list or for SQLite's ROWID key.
KQDBACCESS_EXPORT QString KQBuildMergeKeySelect(const KQTableInfo* table, const KQOrderByList* keys,
                                                const QString& condition,
                                                const KQMergeOrder& order);

// The ORDER BY items that follow a merge's own on MariaDB/MySQL so that every row of
// KQBuildTableSelect's statement has one place in the order, whatever the key leaves tied: the
// row identifiers that are not enabled fields, then every enabled field, NULL first. A column
// named in exactColumns (case-insensitive) is ordered as it is (numbers by value, date-times,
// bytes); any other as its bytes (CAST ... AS BINARY), so that rows a collation calls equal
// ("a" and "A ") still differ. The server sorts by a value's first bytes only
// (max_sort_length): a column named in longColumns is followed by the SHA-256 of its bytes.
// Rows that tie on every item read the same. Joined by ", "; empty without a descriptor,
// connection or enabled field, or on another DBMS.
KQDBACCESS_EXPORT QString KQBuildRowOrderTail(const KQTableInfo* table,
                                              const QStringList* identifierNames,
                                              const QStringList& exactColumns,
                                              const QStringList& longColumns);
// The same for the given columns of a statement on the connection, each name quoted whole.
KQDBACCESS_EXPORT QString KQBuildRowOrderTail(const KQConnection* connection,
                                              const QStringList& columns,
                                              const QStringList& exactColumns,
                                              const QStringList& longColumns);

// The select item that reads a SQLite column's REAL values with every digit, named as the
// column (quoted is the column between delimiters); every other value as stored. SQLite's own
// 17-digit rendering is exact below 1e100 and may be one unit off above it, so a value from
// about 1.2e77 up is rendered divided by 2^(256 t), t = 1, 2 or 3 (a value in [1, 1.21e77)),
// with t written into the decimal exponent as "e+t00NN" (an exponent no double has, and a text
// that a column converting numbers never keeps): odbc::ParseCanonicalText multiplies it back
// exactly.
// alias: the name the item goes by (the quoted column when empty); quoted may then be any
// expression.
KQDBACCESS_EXPORT QString KQSqliteExactRealItem(const QString& quoted,
                                                const QString& alias = QString());
// Whether the column is read as NUMERIC: a PostgreSQL MONEY column, which psqlODBC describes as
// a floating type and reads through a double (a value of 18 or more digits loses its last
// cents), and whose text carries the currency's symbol and group separators. Its NUMERIC is the
// exact value, and the text a MONEY column takes back.
KQDBACCESS_EXPORT bool KQReadsAsNumeric(const KQConnection* connection, const KQOrigColumn& column);

// The select item that reads a catalog column exactly, under its own name, and the SQL type the
// cursor is to be told for it (0: the driver's own description): on SQLite a column of an
// approximate type (REAL, FLOAT, DOUBLE) through KQSqliteExactRealItem as SQL_DOUBLE (the driver
// would give 15 digits); on PostgreSQL a DATE, a time stamp or a time with a time zone as the
// server's text (the driver drops a date's era and a zone's offset), as SQL_TYPE_DATE,
// SQL_TYPE_TIMESTAMP and SQL_TYPE_TIME, and a MONEY column as NUMERIC (KQReadsAsNumeric, the
// driver's own description); any other column, and every column of another DBMS, as
// quoted.
KQDBACCESS_EXPORT QString KQExactReadItem(const KQConnection* connection,
                                          const KQOrigColumn& column, const QString& quoted,
                                          short* cursorType);

// The SELECT statement; empty without a descriptor, connection or key list, or when no field is
// enabled. The filter is trimmed and gets "WHERE " in front unless it begins with the word
// WHERE (any case) followed by a blank or "(". Without a merge order the ORDER BY clause is the
// descriptor's own order-by list or else the key list, followed by the connection's order
// suffix; with one it is the dialect's clause of the key list with the suffix on its last item.
// The row identifiers come first; a merge order's weight items (KQMergeOrder::collated) come
// last, after the fields. With a layout, an identifier that is the same column as an enabled
// field (a primary key that identifies the rows) is read once, as that field, and the layout
// tells where each column is.
KQDBACCESS_EXPORT QString KQBuildTableSelect(const KQTableInfo* table, const KQOrderByList* keys,
                                             const QStringList* identifierNames,
                                             const QString* filter,
                                             const KQMergeOrder* mergeOrder = nullptr,
                                             KQSelectLayout* layout = nullptr);
