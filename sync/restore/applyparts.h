#pragma once
// The restore's pieces that its routes share: the batches of records of one shape, PostgreSQL's
// row arrays and COPY text (inside the library).

#include "core/records/commandfile.h"
#include "core/sqltext/sqldialect.h"
#include "sync/restore/savedrecord.h"
#include "sync/sqltext.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class KQConnection;

namespace kqapply {

// INSERTs of one shape go together up to this many rows, this many markers and about this many
// bytes of text and parameters.
constexpr size_t kBatchRows = 1000;
constexpr size_t kParameters = 30000;
constexpr qsizetype kBatchBytes = 4 << 20;
// Rows that go by COPY go together up to this many rows (a COPY's own cost is about that of a
// few thousand rows): the batches of a shape grow from kBatchRows as long as they go by COPY.
constexpr size_t kCopyRows = 10000;

// A record read and not yet run: the INSERTs of one shape wait to go as one statement.
struct RowArrays;
struct PendingRecord
{
    KQSavedRecord record;
    std::vector<KQFldDataBinaryInfo> params;
    // The first of records read together: their values as arrays (PostgreSQL).
    std::shared_ptr<const RowArrays> arrays;
};

// The values of INSERTs of one shape a marker at a time, each as an array's text, made on the
// thread that reads the records; ok is false where a value cannot go that way (a parameter of
// the file, bytes, a double, a string holding a NUL character).
struct RowArrays
{
    struct Column
    {
        bool integer = false;
        bool decimal = false;
        bool text = false;
        QString array;
    };
    size_t rows = 0;
    bool ok = false;
    std::vector<Column> columns; // one a marker
};

// The arrays of n records of one shape, at(r) the record r.
template <typename At>
RowArrays MakeRowArrays(size_t n, At at)
{
    RowArrays out;
    out.rows = n;
    const size_t markers = n ? at(0).values.size() : 0;
    out.columns.resize(markers);
    for (size_t m = 0; m < markers; ++m) {
        RowArrays::Column& column = out.columns[m];
        qsizetype length = 2;
        for (size_t r = 0; r < n; ++r) {
            const KQSavedValue& v = at(r).values[m];
            if (v.kind == KQSavedValue::Kind::Integer)
                column.integer = true;
            else if (v.kind == KQSavedValue::Kind::Decimal)
                column.decimal = true;
            else if (v.kind == KQSavedValue::Kind::Text && !v.text.contains(QChar()))
                column.text = true;
            else
                return out;
            length += v.text.size() + 3;
        }
        column.array.reserve(length);
        column.array += u'{';
        for (size_t r = 0; r < n; ++r) {
            if (r)
                column.array += u',';
            KQAppendArrayItem(column.array, at(r).values[m].text);
        }
        column.array += u'}';
    }
    out.ok = true;
    return out;
}

// PostgreSQL reads a statement of many rows of literals slowly (each value is parsed and
// planned as an expression of its own); the rows of INSERTs of one shape go instead as one
// INSERT ... SELECT over unnest() of one array a column, each array one text value. Each value
// reads as its literal does: integers as bigint, other numbers as numeric, strings by the input
// of the column's own type without its modifier (the server then fits it to the column as it
// fits the literal: a text too long, a number of more digits). Each array is the bound text
// cast straight to the array type, which the server reads once, while it parses the statement
// (a text cast to the array would be read again for the planner's estimate of the rows), and
// the unnest()s stand in the select list of a derived table, whose rows go on to the INSERT
// without being kept first. The types of a table's columns by name, the type empty where its
// values cannot go in an array (an array type, one without an array of its own, one whose
// array items are not separated by commas), with its category and whether the text of a decimal
// reads in it as the number does.
struct ColumnType
{
    QString array;
    bool numeric = false; // typcategory 'N'
    bool decimal = false; // numeric, real or double precision
    bool always = false;  // an identity column GENERATED ALWAYS (COPY writes it, INSERT refuses)
};
using ColumnTypes = std::unordered_map<QString, ColumnType>;

// The columns of a PostgreSQL table as the record names it; false when they cannot be read.
bool ReadColumnTypes(KQConnection& c, const QString& table, ColumnTypes* types);

// The INSERT ... SELECT ... FROM unnest(...) of the rows of INSERTs of one shape (head the
// first, the values as arrays) as a record of its own, one text value a column; false where a
// value cannot go that way (see RowArrays, and a column of strings and numbers).
bool RowsAsArrays(const KQSavedRecord& head, const RowArrays& rows, const ColumnTypes& types,
                  const KQSqlDialect& dialect, KQSavedRecord* out);

// The COPY ... FROM STDIN (text form) of the rows of INSERTs of one shape; false where a value
// would not read as its literal reads in the INSERT, or the INSERT would refuse what COPY
// writes (an identity column GENERATED ALWAYS): an item of the row that is no marker, a value
// that is no string or number, a number into a column outside the numeric types (a decimal
// only into numeric, real or double precision), a string holding a NUL. A string goes into
// any column: COPY reads it by the column's input with the column's modifier, as the INSERT
// reads a string literal.
bool RowsAsCopy(const std::vector<PendingRecord>& rows, const ColumnTypes& types,
                const KQSqlDialect& dialect, QString* sql);

// The COPY data of the rows from first up to end (RowsAsCopy took them) appended to data.
void AppendCopyRows(const std::vector<PendingRecord>& rows, size_t first, size_t end,
                    QByteArray& data);

} // namespace kqapply
