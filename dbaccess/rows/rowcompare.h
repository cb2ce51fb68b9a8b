#pragma once
// Value and row comparison: the order of two keys (by the key columns' classes, without any
// option), the equality of two values under the data options, the two row comparisons of the
// merges and the guard that checks that a cursor delivers its rows in key order.

#include "core/options/comparisonoptions.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/numbertext.h"
#include "dbaccess/schema/value.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class KQCollationWeights;
class KQColumnArray;
class KQOrderByList;
struct KQOrigColumn;

// -1, 0 or 1: the order of two texts by Unicode code point (the order of their UTF-8 bytes).
KQDBACCESS_EXPORT int KQCompareCodePoints(const QString& left, const QString& right);

// One key value, taken apart once for the many comparisons of a merge.
struct KQDBACCESS_EXPORT KQKeyItem
{
    KQValueClass valueClass = KQValueClass::Text;
    bool null = true;
    bool isDecimal = false; // the text is a plain decimal number (decimal holds it unless
                            // isInteger)
    bool isInteger = false; // an exact value that fits 64 bits (integer holds it)
    long long integer = 0;
    bool isDouble = false; // a floating value that parsed (number holds it)
    bool isMoment = false; // a date-time text that parsed: integer holds its whole seconds
                           // (rounded down), nanoseconds the rest
    std::int32_t nanoseconds = 0;
    QString text; // the value text (of a Padded key without its trailing blanks)
    KQDecimal decimal;
    double number = 0;
    QByteArray bytes;
    // A text key read in its MariaDB collation's order (keys of one collation only are
    // compared so: by its weights, then by code point).
    const KQCollationWeights* collation = nullptr;
};
using KQRowKey = std::vector<KQKeyItem>;

KQDBACCESS_EXPORT KQKeyItem KQMakeKeyItem(const KQValue& value, KQValueClass valueClass);
// The same into an item that is refilled row after row (its texts keep their room).
KQDBACCESS_EXPORT void KQFillKeyItem(const KQValue& value, KQValueClass valueClass,
                                     KQKeyItem* item,
                                     const KQCollationWeights* collation = nullptr);
// The order of two key values: NULL before everything; numbers by value (a text an exact
// column cannot read as a number after every number, by code point); date-times by value
// (see KQParseMoment; two texts of which one is no moment by code point, also a date-time
// against a text); bytes unsigned, then by length; texts by code point (a Padded item's text
// has lost its pad when it was made); two texts weighed by one collation by their weights, then
// by code point. No option applies.
KQDBACCESS_EXPORT int KQCompareKeyItems(const KQKeyItem& left, const KQKeyItem& right);
// A date-time text as a moment that orders as the servers order their date-time values: whole
// seconds rounded down and nanoseconds. Forms: a TIME "[-]H:MM[:SS[.f]]" with hours of any
// length (MariaDB's TIME reaches -838 to 838 hours); a date "Y-MM-DD" with years of any length
// and an optional time " H:MM[:SS[.f]]", then an optional " BC" (PostgreSQL's years before
// 1); "infinity" and "-infinity" after and before every other moment. Dates count year, month
// and day in fixed places, so that zero dates ("0000-00-00") and zero months order as MariaDB
// orders them. False for anything else: zone offsets, a "T" before the time, more than nine
// fraction digits.
KQDBACCESS_EXPORT bool KQParseMoment(QStringView text, long long* seconds,
                                     std::int32_t* nanoseconds);
// The class by which a DBMS orders a key column of the value class: SQLite keeps date-times as
// texts (or numbers) and sorts them as such, so its date-time keys are texts; a SQLite column
// described as a text whose declared type keeps numbers (KQSqliteKeepsNumbers) sorts its numbers
// by value before its texts, as an exact key orders. Every other class, and every class of the
// other DBMSs, stays.
KQDBACCESS_EXPORT KQValueClass KQKeyOrderClass(int dbType, KQValueClass valueClass,
                                               QStringView declaredType = {});
// Position by position; a key shorter than the other has empty texts in the missing places.
// Texts weighed by one collation compare by their weights in that walk, and only where every
// position is equal so by code point, position by position: a key unique under the collation
// holds one row of equal weights a side, so only the same texts pair.
KQDBACCESS_EXPORT int KQCompareKeys(const KQRowKey& left, const KQRowKey& right);
// The key of a row: the values at the key list's indexes with the classes given per key
// position (Text where none is given); indexes outside the row give empty texts.
KQDBACCESS_EXPORT void KQMakeRowKey(const std::vector<KQValue>& row, const KQOrderByList& keys,
                                    const std::vector<KQValueClass>* classes, KQRowKey* out);
// The key's values joined for a trace line: "(1, 'abc', NULL)".
KQDBACCESS_EXPORT QString KQRowKeyTraceText(const KQRowKey& key);

// Booleans of the value comparison.
// 1 true, 0 false, 3 not a boolean. The text is trimmed of LF, CR, 0x14 and TAB first; a BIT
// column's text is true for "1", "T" and "Y" (any case), false for "0", "F", "N" and the empty
// text, and no boolean otherwise; other columns go through the recognition texts.
KQDBACCESS_EXPORT int KQGetBooleanValue(const QString& text, int isBit,
                                        const KQComparisonOptions& options);
KQDBACCESS_EXPORT int KQGetBooleanValue(const QString& text, int isBit);
KQDBACCESS_EXPORT int KQRecognizeBoolean(const QString& value, const QString& trueText,
                                         const QString& falseText);
KQDBACCESS_EXPORT int KQCompareBooleans(int left, int right);

// The order of two values under the data options ("Compare Data Mask"): booleans when one of
// the columns is a BIT; numbers of two columns described as numbers by the columns' classes
// (both exact: as decimals whatever their length; either approximate: both as doubles);
// otherwise texts that both read as numbers (KQIsNumberTextW) exactly as decimals;
// date-times cut by data bits 6 and 7, then, when a column is described as a date-time and both
// texts read as moments of the same kind (KQParseMoment; dates, or times of day), by moment;
// the value of a column described as a fixed-length character type (KQIsPaddedTextType) without
// its trailing pad blanks, before every other rule;
// white space (blank included) trimmed by data bits 4 and 5; bytes by value; texts with case by
// data bit 0; NULL before every value and equal to an empty one with data bit 8. Only the
// sign of a non-zero result counts. Without an options record the current one is read.
KQDBACCESS_EXPORT int KQCompareValueTexts(const KQValue& left, const KQValue& right,
                                          const KQOrigColumn* leftColumn,
                                          const KQOrigColumn* rightColumn,
                                          const KQComparisonOptions& options);
KQDBACCESS_EXPORT int KQCompareValueTexts(const KQValue& left, const KQValue& right,
                                          const KQOrigColumn* leftColumn = nullptr,
                                          const KQOrigColumn* rightColumn = nullptr);

// The key classes of the two sides, per key position (from the cursors' descriptions).
struct KQKeyClasses
{
    std::vector<KQValueClass> left;
    std::vector<KQValueClass> right;
};

// The order of two rows' keys: -1 left smaller, 0 equal, 1 left greater. 0 when a row or a key
// list is missing. Without classes the keys are texts.
KQDBACCESS_EXPORT int KQCompareRowKeys(const std::vector<KQValue>* left,
                                       const std::vector<KQValue>* right,
                                       const KQOrderByList* leftKeys,
                                       const KQOrderByList* rightKeys,
                                       const KQKeyClasses* classes = nullptr);

// The value step of the row comparisons: 0 when the rows hold as many values and every pair is
// equal under the options (with the position's column descriptions when given), else 2.
KQDBACCESS_EXPORT int KQCompareRowValues(const std::vector<KQValue>& left,
                                         const std::vector<KQValue>& right,
                                         const KQColumnArray* leftColumns,
                                         const KQColumnArray* rightColumns,
                                         const KQComparisonOptions& options);

// One merge step of the data comparison: -1 the left key is smaller, 1 the left key is greater,
// 0 same key and every value equal, 2 same key and a value differs or the value counts differ.
KQDBACCESS_EXPORT int KQCompareDataRows(const std::vector<KQValue>* left,
                                        const std::vector<KQValue>* right,
                                        const KQOrderByList* leftKeys,
                                        const KQOrderByList* rightKeys,
                                        const KQColumnArray* leftColumns = nullptr,
                                        const KQColumnArray* rightColumns = nullptr,
                                        const KQKeyClasses* classes = nullptr);
// The same when both keys were parsed already (the readers' key tuples).
KQDBACCESS_EXPORT int KQCompareDataRows(const std::vector<KQValue>& left, const KQRowKey& leftKey,
                                        const std::vector<KQValue>& right, const KQRowKey& rightKey,
                                        const KQColumnArray* leftColumns,
                                        const KQColumnArray* rightColumns,
                                        const KQComparisonOptions& options);

// One merge step of the query comparison: the keys are compared column by column (never
// joined into one text), then the values as KQCompareDataRows does.
KQDBACCESS_EXPORT int KQCompareResultRows(const std::vector<KQValue>* left,
                                          const std::vector<KQValue>* right,
                                          const std::vector<int>* leftKeyPositions,
                                          const std::vector<int>* rightKeyPositions,
                                          const KQKeyClasses* classes = nullptr);
// The same with the caller's options for the value step (the plain one reads the current
// record).
KQDBACCESS_EXPORT int KQCompareResultRows(const std::vector<KQValue>* left,
                                          const std::vector<KQValue>* right,
                                          const std::vector<int>* leftKeyPositions,
                                          const std::vector<int>* rightKeyPositions,
                                          const KQKeyClasses* classes,
                                          const KQComparisonOptions& options);

// The row's texts at the key positions joined without separator (display only: keys are
// compared column by column). Positions outside the row are skipped.
KQDBACCESS_EXPORT QString KQGetRowKeyText(const std::vector<KQValue>& row,
                                          const std::vector<int>& keyPositions);

// Checks that each new key of one side is not smaller than the one before.
class KQDBACCESS_EXPORT KQRowOrderGuard
{
public:
    // sideName: "left" or "right", for the message.
    explicit KQRowOrderGuard(QString sideName = QString()) : m_side(std::move(sideName)) {}
    void Reset() { m_hasPrevious = false; }
    // True when the key may follow the previous one (equal keys pass). Otherwise false with
    // the message "The rows of the %s side came back out of key order at row %lld." in
    // *error and both keys in the trace.
    bool Check(const KQRowKey& key, long long rowNumber, QString* error);
    // The same test against a previous key the caller keeps; nothing is stored.
    bool Follows(const KQRowKey& previous, const KQRowKey& key, long long rowNumber,
                 QString* error) const;
    const QString& SideName() const { return m_side; }

private:
    QString m_side;
    KQRowKey m_previous;
    bool m_hasPrevious = false;
};
