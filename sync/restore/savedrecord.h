#pragma once
// The strict reader of the records a restore runs. A command file's records are the statements
// the program's own writers build (commandbuilders): an INSERT, UPDATE or DELETE of one named
// table, with column names, literal values, "?" markers for binary values and a row condition
// over columns and literals. A record is read whole by that form, as the target's session reads
// SQL text (its quotes and string rules), and the statement that runs is built again from what
// was read: names quoted again, strings and numbers written again, every other piece a keyword
// of the form. No text of the file reaches the server unread; a record of any other form (a
// comment, a second statement, a function call, a subquery, a second table) is no data command.

#include "core/sqltext/sqldialect.h"
#include "kqsync_export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// One "?" of a record's shape: a marker of the record itself (bound to its parameter) or a
// literal of the text taken out as a value of the literal's own type.
struct KQSavedValue
{
    enum class Kind
    {
        Parameter, // the record's parameter number `parameter` (from 0)
        Integer,   // text: an integer that a 64-bit number holds
        Real,      // text: a number with a fraction or an exponent, bound as a double
        Decimal,   // text: an exact number bound as its digits (PostgreSQL NUMERIC, MariaDB
                   // DECIMAL)
        Text,      // text: the string's characters
        Bytes      // bytes
    };
    Kind kind = Kind::Text;
    int parameter = -1;
    QString text;
    QByteArray bytes;
};

struct KQSavedRecord
{
    int kind = 0;    // 'I', 'U' or 'D'
    QString table;   // the table as the record names it (its quotes kept)
    QString text;    // the statement built again from the parts read
    int markers = 0; // the "?" markers, bound in order to the record's parameters
    // The same statement with its values as "?" markers, so that records of one form share one
    // prepared statement; values holds what each marker takes, in order. A value is taken out
    // only where, bound with its own type, the server reads and stores it as the literal:
    // strings and 64-bit integers; on SQLite also other numbers (as doubles) and X'..' (as
    // bytes); on PostgreSQL other numbers and on MariaDB those without an exponent (a DOUBLE
    // there) as exact decimals; date-time escapes as their text.
    // Everything else stays written in, as does every literal inside CAST, CONVERT or format
    // and an operand with COLLATE.
    QString shape;
    std::vector<KQSavedValue> values;
    // An INSERT: where the "(" of its row of values stands in shape (and in text), so that
    // records of one shape can go as one INSERT of several rows; -1 for the other kinds.
    qsizetype rowAt = -1;
};

// Reads the text of one record as the session of the dialect reads it. True with the parts in
// *record; false when the text is not a data command of that form.
//
// The form: INSERT INTO t [( c, ... )] VALUES ( v, ... ); UPDATE t SET c = v, ... WHERE cond;
// DELETE FROM t WHERE cond. t is a name of up to three parts joined by "."; a name is a plain
// word or quoted as the dialect quotes names ("...", `...` on MySQL and SQLite, [...] where
// brackets are names). A value v is NULL, a plain number, a string ('...', N'...'; E'...' and
// dollar quotes on PostgreSQL), "?", X'..', b'..', {d '..'}, {t '..'}, {ts '..'}, decode('..',
// 'hex') or CAST(v AS word). cond is a conjunction, optionally in parentheses, of "o IS NULL"
// and "o = o" terms, each operand a column, a value, CAST(o AS word), CONVERT(o USING word) or
// format('%s', o), with an optional COLLATE name.
KQSYNC_EXPORT bool KQReadSavedRecord(QStringView text, const KQSqlDialect& dialect,
                                     KQSavedRecord* record);

// The first words of a record's text, for a message that names a refused record.
KQSYNC_EXPORT QString KQRecordFirstWords(QStringView text);
