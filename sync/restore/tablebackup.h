#pragma once
// Backup of table data: the rows of a table (or a virtual table), optionally limited by a WHERE
// clause, written as one INSERT command record per row into a command file (".bsq").
//
// A backup writes a new file and replaces the old one only once every table of the list has
// been written whole (KQFileSaver): a failed open, read or write ends it and leaves an older file
// of that name as it was. A stop does the same: the rows read before it are not the table.

#include "dbaccess/odbc/cursor.h"
#include "kqsync_export.h"
#include "sync/longoperation.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class KQCommandFileWriter;
class KQTableInfo;
class KQValue;
struct KQRunOutcome;
class KQTreeModel;
struct KQBackupRequestInfo;

// The caption and text of the failure box.
#define KQ_BACKUP_ERROR_CAPTION "VYM       SQL ERROR"

// Backs up the tables of the list (each name in turn into the descriptor; the descriptor's
// connection is the source) into the request's file. With a tree, a table's fields are taken
// from the tree's selection on this thread before its job starts; without one the descriptor's
// fields are used as they are (none: every column). Each table runs as a job of the
// long-operation dialog when one is installed, else on this thread.
// 1 when every table was written and the file replaced; 0 when an argument is missing or the
// backup failed: the box "Backup of table '%s' - failed. Error - '%s'" was shown (unless
// showBox is false) and the reason is in *error when given. A stopped backup writes no file
// either: 0, with "The backup of '%s' was stopped: ..." in *error and in a box of its own.
// *outcome (may be null) gets how it ended and whether an older file was left as it was.
KQSYNC_EXPORT int KQBackupTableData(KQTableInfo* table, const KQTreeModel* tree,
                                    const QStringList* tableNames, KQBackupRequestInfo* request,
                                    QString* error = nullptr, bool showBox = true,
                                    KQRunOutcome* outcome = nullptr);

// The work of one table, on the job's thread: reads the table's rows and hands one INSERT
// record per row to the writer. A table (not a virtual one) is read through its DBMS's own
// client library where that can serve the connection (KQNativeRead: one streamed statement, the
// cells the driver would give), else through ODBC (MariaDB's in pages of a numbered copy). 1 when every row was read and accepted (also after a stop);
// 0 with the reason in *error. The context (may be null) gets the progress, is asked for the
// stop, and may cancel the read.
KQSYNC_EXPORT int KQBackupDataProcedure(const KQAutoCopyArgs& args, KQCommandFileWriter* writer,
                                        KQLongOperationContext* context, QString* error);

// The SELECT a backup of the table reads (a descriptor without fields gets every column of the
// catalog), and per result column the SQL type it is read as (0: the driver's; the columns read
// through an exact expression, see KQMergeOrder). With storageClasses, a SQLite table's
// SELECT ends in the column of the fields' storage classes (*storageClasses set true; see
// KQMergeOrder), which KQApplyStorageClasses reads.
// With fileSelect, a SQLite table's statement for a read from its file goes there: the same
// columns, its REAL columns read as themselves (the file gives their doubles whole, where the
// driver needs an expression that writes every digit), and with storageClasses its columns of
// numbers read as text too (their doubles become their shortest texts either way).
KQSYNC_EXPORT QString KQBackupSelect(KQTableInfo* table, const QString& filter,
                                     std::vector<short>* columnTypes,
                                     bool* storageClasses = nullptr,
                                     QString* fileSelect = nullptr);
// The values of one row as stored, by the storage class of each (a letter per value): a blob
// the driver read as the text X'..' becomes its bytes, a text it read as bytes becomes the text,
// a double read with all its digits becomes its shortest text.
KQSYNC_EXPORT void KQApplyStorageClasses(std::vector<KQValue>* values, QStringView classes);
// The cursor options of a backup's read of that SELECT: the column types above, and the next
// rows fetched by the cursor's own thread while a row is turned into its record.
KQSYNC_EXPORT odbc::CursorOptions KQBackupCursorOptions(const std::vector<short>& columnTypes);

// The job of kind 21 over KQBackupDataProcedure.
class KQSYNC_EXPORT KQBackupJob : public KQLongOperation
{
public:
    explicit KQBackupJob(KQCommandFileWriter* writer) : m_writer(writer) {}
    int run(KQLongOperationContext& context) override;
    // Whether the user stopped the job (after run).
    bool Stopped() const { return m_stopped; }

private:
    KQCommandFileWriter* m_writer;
    bool m_stopped = false;
};
