#pragma once
// Row change statements: the UPDATE, INSERT or DELETE that makes one row of a target table like
// a row of a result list. The lists are the twin lists of a data comparison, or one grid given
// twice; columns correspond by position and the target list's captions are the target's column
// names. Every cell is read with its kind (text, NULL, bytes, not read): NULL comes from the
// kind, never from the text "[Null]", and a cell that was not read is left out.
//
// An executed statement carries "?" markers and its values to bind, in order; a script
// statement carries the target DBMS's literals. Before an executed UPDATE or DELETE the rows
// the condition matches are counted on the target; more than one asks the user, none is
// reported as not found.

#include "dbaccess/connection.h"
#include "dbaccess/schema/value.h"
#include "kqsync_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class KQColumnArray;
class KQRow;
class KQTableInfo;
struct KQGridData;
struct KQOrigColumn;

// What a statement does.
enum class KQRowChangeKind
{
    None,
    Update,
    Insert,
    Delete
};

class KQRowChangeRun;

// How a builder ended.
enum class KQRowChangeStatus
{
    Ready,    // the statement is there
    Nothing,  // nothing differs or nothing to write: no statement
    Refused,  // the user said No (or cancelled the preview): no statement, nothing reported
    NotFound, // the condition matches no row: reported in the error
    Invalid,  // missing arguments: no statement, nothing reported; or a value that cannot be
              // written (an INSERT's bytes that are not hexadecimal, a script's value its
              // column cannot hold, KQClientValueRefusal): errorText tells which
    Failed,   // the row count failed: errorText is the driver's text, errorDetails the count
    Uncounted // KQRowChangeArgs::pinnedOnly: the condition pins no unique key, so the statement
              // needs the row count that was not run; nothing else was done
};

// One term of a statement's row condition: the list column whose value it compares (>= 0), or
// -1 - k for the stored value of key k that the list does not show; and that value.
struct KQConditionCell
{
    int column = -1;
    KQValue value;
};

struct KQSYNC_EXPORT KQRowStatement
{
    KQRowChangeKind kind = KQRowChangeKind::None;
    KQRowChangeStatus status = KQRowChangeStatus::Invalid;
    QString sql;                    // the statement (empty unless Ready)
    std::vector<KQValue> values;    // the values of the "?" markers, in order (executed only)
    std::vector<KQBoundValue> bind; // their bindings (pointing into values)
    std::int64_t expectedRows = 1;  // the rows the statement must change
    QString errorText;              // NotFound: "Application can not execute this change"
                                    // Failed: the driver's "[SQLSTATE] message"
    QString errorDetails;           // NotFound: "Can not find row ..."; Failed: the count

    // An executed UPDATE or DELETE: the terms of its row condition, by which the list rows it
    // changes are known (KQListRowsMatched).
    std::vector<KQConditionCell> matchedBy;
    // An executed UPDATE: the list columns it writes, with the values as written.
    std::vector<KQConditionCell> written;

    // Set where no count ran before the statement (its condition pins a unique key, so it
    // changes one row or none): the "Can not find row ..." text of a run that changed none.
    std::function<QString()> notFound;

    // The parts by which the executed statements of several rows join into one: an INSERT's
    // row of values ("( ?, ? )"), an UPDATE's SET list, the condition of an UPDATE or DELETE
    // (without its parentheses), each with its "?" markers in the order of values; setValues:
    // how many of the values are the SET list's. Empty where the statement has no such part.
    QString rowValues;
    QString setList;
    QString condition;
    size_t setValues = 0;
    // The catalog type name of each marker's column (executed statements).
    std::vector<QString> markerTypes;

    // Points the bindings at the values (after a copy or move of the record).
    void Rebind();
};

// The inputs every builder takes.
struct KQSYNC_EXPORT KQRowChangeArgs
{
    KQTableInfo* source = nullptr; // may be null or unconnected: no source column types then
    KQTableInfo* target = nullptr; // connected
    const KQGridData* sourceList = nullptr;
    const KQGridData* targetList = nullptr;
    int row = -1;
    QString targetName; // empty: the target's quoted qualified name
    // The target as SELECT, UPDATE and DELETE name its own rows (KQRowsName of targetName);
    // empty: asked of the server.
    QString targetRowsName;
    bool scriptMode = false;
    // The edited row of the record details (KQUpdateEditedRow only): its cells are the new
    // values.
    const KQRow* editedRow = nullptr;
    // false: the statement is only built, without the row count and its questions (what a
    // preview of the statement shows).
    bool countRows = true;
    // Called after the row count and before the statement is returned (tests).
    std::function<void()> afterCount;
    // The preview of an executed DELETE between two lists while "CopyPerview" is on: gets the
    // statement in literals and may change it; false cancels. Unset: no preview.
    std::function<bool(QString* sql)> deletePreview;
    // What the rows of one run share on the target (may be null): an UPDATE or DELETE whose
    // condition compares every column of one of the table's unique keys exactly, with values
    // that are not NULL, runs without the row count, and executed statements are prepared once.
    KQRowChangeRun* run = nullptr;
    // An UPDATE or DELETE whose condition pins no unique key is not counted: it ends Uncounted
    // (a builder that would ask the user or show the preview never does so).
    bool pinnedOnly = false;
};

// What the rows of one copy share on its target connection: each statement prepared once and
// run again with the next row's values, and the target table's unique keys, read once.
class KQSYNC_EXPORT KQRowChangeRun
{
public:
    // watch (may be null): told of each prepared statement's run, as the connection's statement
    // watch is of the statements it runs itself, so that a stop can cancel one that waits.
    KQRowChangeRun(KQConnection* target, KQStatementWatch* watch);
    ~KQRowChangeRun();
    KQRowChangeRun(const KQRowChangeRun&) = delete;
    KQRowChangeRun& operator=(const KQRowChangeRun&) = delete;

    // Runs the statement with the values bound to its markers, as KQConnection::ExecBound does
    // (1 with the rows changed in *rowCount, 0 with the driver's text in *error); a text whose
    // values bind as the same types is prepared once for the run.
    int Execute(const QString& sql, const std::vector<KQBoundValue>& bind, std::int64_t* rowCount,
                QString* error);
    // Whether the columns (the target's names) hold every column of one unique key of the table
    // (its primary key or a whole unique index), so that a condition comparing each of them
    // exactly with a value other than NULL matches at most one row. False where the table's keys
    // cannot be told: a DBMS whose catalog is not read here, a failed read, a PostgreSQL table
    // with child tables (whose rows its keys do not cover).
    bool PinsUniqueKey(KQTableInfo* table, const QStringList& columns);
    // Whether the column (a target's name) is a column of one of the table's unique keys as
    // PinsUniqueKey read them; true where they could not be read.
    bool InUniqueKey(KQTableInfo* table, const QString& column);
    // Runs a text of one or more statements with the values bound to its markers: 1 with the
    // rows every statement changed, added up, in *rowCount and the number of statements that
    // answered in *results; 0 with the driver's text in *error. Prepared once a text, as
    // Execute.
    int ExecuteAll(const QString& sql, const std::vector<KQBoundValue>& bind,
                   std::int64_t* rowCount, int* results, QString* error);
    // The column's name quoted for the target, as KQQuoteColumnName quotes it (kept for the
    // run: every row's statement names the same columns).
    const QString& QuotedName(const QString& column);

private:
    KQPreparedStatement* Prepared(const QString& sql, const std::vector<KQBoundValue>& bind,
                                  QString* error);
    KQConnection* m_target;
    KQStatementWatch* m_watch;
    KQBoundParameters m_parameters;
    std::unordered_map<QString, std::unique_ptr<KQPreparedStatement>> m_prepared;
    std::unordered_map<QString, QString> m_quoted;
    QString m_keysOf;
    bool m_keysRead = false;
    std::vector<QStringList> m_keys;
};

// A list cell as a value: nothing for a cell that was not read (or bytes whose text is not
// hexadecimal).
// How a value goes to its column's "?": the column's SQL type, except that a MariaDB BIT takes
// a number (as characters it would be their bytes), a SQLite floating-point column a double, and
// a date-time text the driver could not parse ('infinity', a BC date, a zero date's other forms)
// or any SQLite date-time (stored as written) goes as a text the server casts.
KQSYNC_EXPORT KQBoundValue KQBindingForColumn(const KQOrigColumn* column, const KQValue& value,
                                              const KQConnection& target);

KQSYNC_EXPORT std::optional<KQValue> KQListCellValue(const KQGridData* list, int row, int column);
KQSYNC_EXPORT std::optional<KQValue> KQRowCellValue(const KQRow* row, int column);
// The value into a row's cell with its kind (NULL as NULL, bytes as their hexadecimal text).
KQSYNC_EXPORT void KQSetRowCellValue(KQRow* row, int column, const KQValue& value);

// The builders. The statement texts follow the program's layout: executed statements break
// lines after every second column, scripts keep one line.
KQSYNC_EXPORT KQRowStatement KQUpdateDataRow(const KQRowChangeArgs& args);
KQSYNC_EXPORT KQRowStatement KQUpdateEditedRow(const KQRowChangeArgs& args);
KQSYNC_EXPORT KQRowStatement KQDeleteDataRow(const KQRowChangeArgs& args);
// A new record of a grid (the grid both source and target) names only the cells that hold
// something: an empty cell's column takes its default; with every cell empty the row is one of
// defaults ("DEFAULT VALUES", on MySQL "() VALUES ()").
KQSYNC_EXPORT KQRowStatement KQInsertDataRow(const KQRowChangeArgs& args);

// The rows of the list, other than `except`, whose cells hold every value of the statement's
// condition (its stored key values for a key the list does not show): the rows it changed, as
// far as the list shows them.
KQSYNC_EXPORT std::vector<int> KQListRowsMatched(const KQGridData* list,
                                                 const KQRowStatement& statement, int except);

// Reads back the row args.row of the target list as a committed UPDATE (statement) left it, as
// the data comparison reads the table (args.target's fields): found by its values with those the
// statement wrote, or where none has them (a column that stores a value otherwise than written:
// a narrower scale, a fraction cut, a text made a number) by the values it kept; accepted when
// that finds at least one and at most the rows the statement changed (the second way: exactly
// those). *out takes the cells read in the list's columns (a column the read has not keeps the
// cell it had) and true is returned; false when the row is not found so, or the read fails: what
// the table holds is then not known.
KQSYNC_EXPORT bool KQReadRowBack(const KQRowChangeArgs& args, const KQRowStatement& statement,
                                 KQRow* out);

// A base table (or a field of one): rows that agree in every column are copies there, and its
// rows are the rows a statement changes.
KQSYNC_EXPORT bool KQIsBaseTable(const KQTableInfo* table);

// Whether one statement of several rows of the table (its name as a statement writes it)
// changes the rows the statements of each row would, and answers with their number: on
// PostgreSQL a table without statement-level triggers and rules (one statement of many rows
// would fire those once, or be rewritten); elsewhere true.
KQSYNC_EXPORT bool KQRowCountsAddUp(KQConnection* connection, const QString& writtenName);
// MariaDB: whether the session's sql_mode is strict (outside one, the server treats an INSERT
// of several rows more leniently than an INSERT of one: some values it would refuse become the
// column's implicit default). False where it cannot be read.
KQSYNC_EXPORT bool KQStrictSqlMode(KQConnection* connection);

// The catalog columns of a descriptor's table: its attached list when one is set, otherwise
// read now into holder (null when the descriptor has no open connection).
KQSYNC_EXPORT const KQColumnArray* KQRowChangeColumns(KQTableInfo* table,
                                                      std::unique_ptr<KQColumnArray>& holder);
