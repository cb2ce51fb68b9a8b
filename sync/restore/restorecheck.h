#pragma once
// What a restore of a command file checks before it runs anything: the file is read whole
// (KQScanCommandFile), and every table its statements name must be the table they mean on the
// target's session.
//
// The program writes each record with the table qualified as it was read (KQGetQualifiedName):
// such a name reaches the table it names. A name without a qualifier (the records of earlier
// versions) is taken for the table of that name under the qualifier of the table the user
// restores into (KQGetQualifier); where the session would look that name up elsewhere
// (PostgreSQL through its search_path, MySQL/MariaDB in the session's current database) or find
// no table, the restore is refused. On the other DBMSs such a name runs as it stands.

#include "kqsync_export.h"
#include "sync/restore/applysaved.h"

#include <QString>

class KQConnection;
class KQTableInfo;

// The parts of a table name as a statement writes it: "." outside quotes ("...", [...] or
// `...`) separates them. Empty for a part left open.
KQSYNC_EXPORT QStringList KQStatementNameParts(const QString& text);

// 1 when every name of the summary's tables reaches the table it means on the target's session
// (see above); 0 with the reason in *error.
KQSYNC_EXPORT int KQCheckRestoreTables(const KQCommandFileSummary& summary, KQConnection* target,
                                       QString* error);

// The tables of a restore's question: every name as the statements write it, joined with ", ";
// past `shown` names, the first ones and "and N more".
KQSYNC_EXPORT QString KQRestoreTablesText(const QStringList& tables, int shown = 20);

// The checks of a restore of the file into the table: KQScanCommandFile, then
// KQCheckRestoreTables. 1 when the restore may run (the file's counts in *summary); 0 with the
// reason in *error, nothing run.
KQSYNC_EXPORT int KQPrepareRestore(const QString& path, const KQTableInfo& target,
                                   KQCommandFileSummary* summary, QString* error);

// Where other tables' foreign keys refer to the table, the way out when its rows cannot be
// deleted (restore false) or restored over the rows it holds (restore true): the referring
// tables named, emptied first and filled last. Empty where no table refers to it or the
// catalog cannot tell.
KQSYNC_EXPORT QString KQReferringTablesText(KQConnection* connection, const QString& table,
                                            bool restore);
