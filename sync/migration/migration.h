#pragma once
// Migration: a table's structure (CREATE TABLE with, as the "ExportProperties" settings say, its
// primary key, indexes and foreign keys), its rows, or both copied from one connection to
// another, and stored procedures created again under the target's owner; and the HTML report of
// a migration run.
//
// Every job runs on the long-operation worker. A table job runs in one transaction on the target
// where the target offers one: a failure, a refused value or a Stop rolls back everything the
// job did (the report then counts no rows), and the target table is emptied first ("Clear target
// table before copying") only inside that transaction. A table whose engine keeps each change at
// once (MariaDB's MyISAM, Aria, MEMORY) cannot undo that: its clear needs the user's yes to
// that risk (KQ_MIGRATE_CLEAR_WITHOUT_UNDO), and a failure there reports the rows that stay and
// counts them done.
//
// Every value is carried as it was, or the job refuses its column before anything is made, or
// the job's notes name what the target column kept otherwise (KQLongOperationContext::notes;
// sync/migrationvalues.h). Where the target has a bulk route (sync/migrationwriter.h) the rows
// are read through the source's own client library and written through the target's, which
// then holds the rows' transaction (a table the job created is committed first, and dropped
// again when the rows fail); elsewhere they are read through ODBC and sent one INSERT a row,
// every value bound to the same INSERT prepared once per table. MariaDB/MySQL targets take the
// rows in STRICT_ALL_TABLES.

#include "core/runoutcome.h"
#include "dbaccess/undo.h"
#include "kqsync_export.h"
#include "sync/longoperation.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class KQColumnArray;
class KQConnection;
class KQTableInfo;

// Settings of the structure and data steps (application scope).
inline constexpr char KQ_MIGRATION_SECTION[] = "ExportProperties";
inline constexpr char KQ_MIGRATION_PRIMARY_KEY[] = "Export Primary Key Enable";
inline constexpr char KQ_MIGRATION_INDEXES[] = "Export Indexes Enable";
inline constexpr char KQ_MIGRATION_FOREIGN_KEYS[] = "Export Foreign Key Enable";
// Stored, shown and reset with the others; values are bound on every target whatever it says.
inline constexpr char KQ_MIGRATION_UNICODE_BINDING[] = "Unicode Binding Enable";

// A migration option's stored value (1 on, 0 off). A table's primary key, indexes and foreign
// keys are carried unless the user turned their options off; the Unicode option is off unless
// turned on.
KQSYNC_EXPORT int KQMigrationOption(const char* key);
KQSYNC_EXPORT int KQMigrationOptionDefault(const char* key);

// KQAutoCopyArgs::option of a table job: 1 clears the target table before copying; this value
// also clears a table whose changes cannot be undone (KQGetTableUndo), which the job otherwise
// refuses, because the user accepted that its rows cannot be brought back if the job fails.
inline constexpr int KQ_MIGRATE_CLEAR_WITHOUT_UNDO = 2;

// The refusal of a clear of a table that cannot undo it (the job changes nothing), and the
// question that asks the user to accept that risk, naming the table and its engine.
KQSYNC_EXPORT QString KQMigrationClearRefusedText(const KQTableUndo& undo);
KQSYNC_EXPORT QString KQMigrationClearQuestion(const KQTableUndo& undo);
// What a failed data job left in an existing table that its rollback did not undo: the rows
// copied of total, the rows the clear deleted (cleared), and whether that is known (a rollback
// that failed on a table that can undo leaves it unknown). Starts with a blank.
KQSYNC_EXPORT QString KQMigrationKeptText(const KQTableUndo& undo, KQRollback rollback,
                                          std::int64_t rows, std::int64_t total,
                                          std::int64_t cleared);

// Why a table job of the wizard does not run: the source has no such table, or the target has
// none to take the rows of "Table Data only".
KQSYNC_EXPORT QString KQMigrationNoSourceTableText(const QString& table);
KQSYNC_EXPORT QString KQMigrationNoTargetTableText(const QString& table);
// The report row of a table job that was refused before it ran, with the reason (nothing added
// without a report file).
KQSYNC_EXPORT void KQAddRefusedMigrationReportRow(KQAutoCopyArgs job, const QString& reason);

// The operation texts of the wizard's list and the job kinds they start.
KQSYNC_EXPORT QString KQMigrationOperationText(int kind);
KQSYNC_EXPORT int KQMigrationOperationKind(const QString& text); // 0 for another text

// ---- Column pairing ------------------------------------------------------------------------

struct KQMigrationPair
{
    QString source;
    QString target;
};

// Pairs the source columns with the target columns by name: the same name, or else the one
// target name equal to it without case. Target columns without a source column keep their
// default. Only when not one name is in common do the columns go by position, up to the shorter
// list; when some names pair and a source column finds none, the pairing is refused naming those
// columns. A name missing from its side's catalog fails the pairing ("Column '%s' is not in the
// catalog of '%s'."). 1 with the pairs, 0 with the reason.
KQSYNC_EXPORT int KQPairMigrationColumns(const QStringList& sourceNames,
                                         const KQColumnArray& sourceCatalog,
                                         const QString& sourceTable,
                                         const QStringList& targetNames,
                                         const KQColumnArray& targetCatalog,
                                         const QString& targetTable,
                                         std::vector<KQMigrationPair>* out, QString* error);

// The INSERT head of the data step, "INSERT INTO <target> ( <columns> ) VALUES ", from both
// descriptors' catalogs and the pairing above; empty when it cannot be built (the reason in
// error when given).
KQSYNC_EXPORT QString KQBuildMigrationInsertTemplate(KQTableInfo* source, KQTableInfo* target,
                                                     QString* error = nullptr);

// ---- Stored procedure text -----------------------------------------------------------------

// Where a CREATE [OR REPLACE] [DEFINER=...] PROCEDURE|FUNCTION statement names its object: the
// span of the (possibly owner-qualified, possibly quoted) name after white space and comments.
struct KQProcedureHeader
{
    int nameStart = -1;
    int nameEnd = -1; // one past the name
    QString owner;    // without quotes; empty when the name is not qualified
    QString name;     // without quotes
};

// 1 with the header, 0 with the reason when the text does not start so.
KQSYNC_EXPORT int KQParseProcedureHeader(const QString& text, KQProcedureHeader* out,
                                         QString* error);
// The text with the header's name replaced by newName (written as given); empty with the
// reason when the header does not parse.
KQSYNC_EXPORT QString KQRenameProcedureText(const QString& text, const QString& newName,
                                            QString* error);

// The name a listed procedure is created under: PostgreSQL lists procedures sharing a name
// with their argument types, "p(integer, text)", which are left out here; any other name whole.
KQSYNC_EXPORT QString KQProcedureBareName(int dbType, const QString& listedName);

// ---- Jobs (worker thread) ------------------------------------------------------------------

// Kinds 2, 3 and 4: the table job. 1 success, 0 failure (error text and statement in the
// context, when there is one). The report row is added when the record names a report file.
KQSYNC_EXPORT int KQMigrateTable(KQAutoCopyArgs args);
// Tests and benches: false makes the data step send its rows one INSERT a row through ODBC (the
// route every target has), true (the default) lets it use the target's bulk route; answers the
// previous setting.
KQSYNC_EXPORT bool KQSetMigrationBulkWrites(bool enabled);
// One stored procedure (the first table's name): 1 success, 0 failure.
KQSYNC_EXPORT int KQMigrateStoreProcedure(KQAutoCopyArgs& args);

// A checked row of the wizard's list handed to kind 6, and each row's result as it comes
// (called on the worker: the receiver queues it to its own thread).
struct KQMigrationProcedureRow
{
    int row = -1;
    QString name;
};
using KQMigrationRowResult = std::function<void(int row, int result)>;

// Kind 6: every row's procedure in order, one report row each. 1 when all succeeded.
KQSYNC_EXPORT int KQMigrateStoreProcedures(KQAutoCopyArgs args,
                                           const std::vector<KQMigrationProcedureRow>& rows,
                                           const KQMigrationRowResult& rowResult);

// The job of kinds 2, 3, 4 and 6 for the progress dialog.
class KQSYNC_EXPORT KQMigrationOperation : public KQLongOperation
{
public:
    std::vector<KQMigrationProcedureRow> procedures; // kind 6
    KQMigrationRowResult rowResult;                  // kind 6
    KQRunOutcome outcome;                            // kinds 2, 3, 4: how the job ended
    bool ran = false;                                // run was called
    int run(KQLongOperationContext& context) override;
};

// The whole result of a table job in words: how it ended as its record says, then what the job
// said (its notes, or why it failed): "Finished: 2 rows stand. <words>".
KQSYNC_EXPORT QString KQMigrationOutcomeText(const KQRunOutcome& record, const QString& words);

// ---- Report --------------------------------------------------------------------------------

// The action text of a job ("Migration of table struction & data", "Migration of Store
// Procedure", ...).
KQSYNC_EXPORT QString KQMigrationActionText(const KQAutoCopyArgs& job);

// Creates the report (replacing a file there). 1 written, and its name stored under
// "ViewOptions" / "Export report file"; 0 with the reason in error (nothing stored, an older
// file left whole). An empty file name writes nothing and answers 1.
KQSYNC_EXPORT int KQWriteMigrationReportHead(const QString& file, const KQTableInfo* source,
                                             const KQTableInfo* target, QString* error = nullptr);
// Adds the job's result row and its details. 1 added; 0 when nothing was added (no report, a
// file without the marker, a file that cannot be read or written: traced, the file left as it
// was).
KQSYNC_EXPORT int KQAddMigrationReportRow(const KQAutoCopyArgs* job);

// The marker between the results and the details.
KQSYNC_EXPORT QString KQMigrationReportMarker();

// ---- Direction ------------------------------------------------------------------------------

// Which directions the migration command of the kind (3, 2, 4, 5 or 20) allows for the objects
// of these kinds selected on the left and the right: toRight "-->" (the left object goes to the
// right side), toLeft "<--".
struct KQMigrationDirections
{
    bool toRight = false;
    bool toLeft = false;
};
KQSYNC_EXPORT KQMigrationDirections KQAllowedMigrationDirections(int kind, int leftKind,
                                                                 int rightKind);
// The direction dialog's title of the kind ("Migrate Structure Only", ...).
KQSYNC_EXPORT QString KQMigrationDirectionTitle(int kind);
