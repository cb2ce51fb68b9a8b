#include "sync/restore/applysaved.h"

#include "sync/restore/applynative.h"
#include "sync/restore/applyodbc.h"
#include "sync/restore/applyparts.h"
#include "sync/restore/applyrecords.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/records/commandfile.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "core/sqltext/sqlscan.h"
#include "core/runoutcome.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgwrite.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/longopservice.h"
#include "sync/rows/rowchange.h"
#include "sync/restore/savedrecord.h"
#include "sync/sqltext.h"
#include "sync/syncoptions.h"
#include "sync/syncreport.h"
#include "sync/valueliteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

using namespace kqapply;

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

struct RunState
{
    std::int64_t executed = 0;
    std::int64_t good = 0;
    std::int64_t failures = 0;
    bool corrupt = false;
    bool refused = false;
    bool stopped = false; // the user's stop ended the run before the file's end
    // The server rolled the whole transaction back (a deadlock): nothing that ran before stands.
    bool endedByServer = false;
    // A record failed because the session is gone: the run ends there, whatever the error
    // mode (the records after it would fail on the dead session, and its COMMIT could only fail).
    bool sessionLost = false;
};

// Whether a failed record's text ("[SQLSTATE] message") and native code say the session is gone.
bool SessionGoneText(const QString& error, long nativeCode)
{
    const QString state = error.startsWith(QLatin1Char('[')) && error.size() > 6 &&
                                  error.at(6) == QLatin1Char(']')
                              ? error.mid(1, 5)
                              : QString();
    return KQIsSessionGone(state, nativeCode);
}

bool StopAsked(const KQAutoCopyArgs& args, const KQSyncOptions* options,
               const KQLongOperationContext* context)
{
    if (args.stop && args.stop->load(std::memory_order_acquire) != 0)
        return true;
    if (context && context->stopRequested())
        return true;
    return options && options->stopFlag && options->stopFlag->requested();
}

QString RefusedText(const QString& path, std::int64_t number, const QString& text)
{
    return QStringLiteral("The file '%1' cannot be restored: record %2 is not a data command of "
                          "one table: %3")
        .arg(path, QString::number(number), KQRecordFirstWords(text));
}

} // namespace

int KQDataCommandKind(const QString& text, const KQSqlDialect& dialect, QString* table)
{
    KQSavedRecord record;
    if (!KQReadSavedRecord(text, dialect, &record))
        return 0;
    if (table)
        *table = record.table;
    return record.kind;
}

int KQScanCommandFile(const QString& path, KQConnection& target,
                      KQCommandFileSummary* summary, QString* error)
{
    KQCommandFileSummary local;
    KQCommandFileSummary& s = summary ? *summary : local;
    s = KQCommandFileSummary();
    QFile file(path);
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("The file '%1' does not exist.").arg(path);
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 '%2'").arg(file.errorString(), path);
        return 0;
    }
    KQCommandFileReader reader(&file);
    KQSqlCommandInfo command;
    const KQSqlDialect dialect = target.ReadSqlDialect();
    for (;;) {
        const KQCommandFileReader::Result r = reader.ReadNext(command);
        if (r == KQCommandFileReader::Result::End)
            return 1;
        if (r == KQCommandFileReader::Result::Corrupted) {
            if (error)
                *error = QStringLiteral("File is corrupted. Command - '%1'\n%2")
                             .arg(reader.GetRecordCount())
                             .arg(reader.GetError());
            return 0;
        }
        KQSavedRecord record;
        if (!ReadRecord(command, dialect, &record)) {
            if (error)
                *error = RefusedText(path, reader.GetRecordCount(), command.GetText());
            return 0;
        }
        const int kind = record.kind;
        const QString& table = record.table;
        ++s.commands;
        if (kind == 'I')
            ++s.inserts;
        else if (kind == 'U')
            ++s.updates;
        else
            ++s.deletes;
        if (!s.tables.contains(table))
            s.tables << table;
    }
}

QString KQShowCommandText(const QString& text, const std::vector<KQFldDataBinaryInfo>& params,
                          const KQConnection& connection)
{
    if (params.empty())
        return text;
    QString out;
    out.reserve(text.size());
    size_t next = 0;
    const KQSqlDialect dialect = connection.SqlDialect();
    for (qsizetype p = 0; p < text.size();) {
        const kqsql::Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == kqsql::TokenKind::Other && text[p] == QLatin1Char('?') &&
            next < params.size()) {
            const KQFldDataBinaryInfo& param = params[next++];
            out += param.HasValue() ? KQBinaryLiteral(param.GetData(), nullptr, connection)
                                    : QStringLiteral("NULL");
        } else {
            out += QStringView(text).mid(p, t.end - p);
        }
        p = t.end;
    }
    return out;
}

int KQApplySavedSqlProcedure(const KQAutoCopyArgs& args, KQSyncOptions* options,
                             KQLongOperationContext* context, KQRunOutcome* outcome)
{
    KQTableInfo* target = args.firstTable;
    KQConnection* c = target ? target->m_connection : nullptr;
    if (outcome) {
        // Until the run ends: nothing ran.
        outcome->end = KQRunOutcome::End::Failed;
        outcome->standing = 0;
        outcome->standingKnown = true;
        outcome->holds.clear();
    }
    if (!target || !c || !c->Database() || !args.file)
        return 0;
    int result = 1;
    QString errorText;
    QString errorSql;
    const auto setError = [&](const QString& text, const QString& sql) {
        errorText = text;
        errorSql = sql;
    };

    std::unique_ptr<QFile> report;
    if (options && options->writeReport) {
        KQTableInfo* source = options->direction == 1 ? options->rightTable : options->leftTable;
        report = KQWriteSyncReportHead(*options, source ? *source : *target, *target);
    }
    const auto reportError = [&](const QString& text, const QString& sql) {
        if (!report)
            return;
        QString html = QStringLiteral("<TR class=different><TH width=130>&nbsp;Error:&nbsp;</TH>"
                                      "<TD>&nbsp;%1&nbsp;</TD></TR>\r\n")
                           .arg(KQEscapeHtml(text));
        if (!sql.isNull())
            html += QStringLiteral("<TR class=different><TH width=130>&nbsp;Error detail:&nbsp;"
                                   "</TH><TD>&nbsp;%1&nbsp;</TD></TR>\r\n")
                        .arg(KQEscapeHtml(sql));
        KQWriteSyncReportText(*report, html);
    };

    qint64 consumed = 0;
    const int errorMode = options ? options->errorMode : 0;
    const bool goOn = errorMode == 1 || errorMode == 3;
    RunState run;
    // Records are read as the session reads them now (a statement the user ran may have
    // changed its sql_mode or standard_conforming_strings since it opened).
    const KQSqlDialect dialect = c->ReadSqlDialect();
    const auto* named = qobject_cast<const QFileDevice*>(args.file);
    const QString fileName = named ? named->fileName() : QString();
    // On PostgreSQL the whole run (its transaction, savepoints and records) goes on a libpq
    // session of its own, which takes rows in bulk (COPY), where that session can stand in for
    // the ODBC one.
    std::unique_ptr<KQPgWriteSession> native;
    if (c->m_dbType == KQ_DB_POSTGRESQL) {
        QString whyNot;
        native = KQPgWriteSession::Open(c, &whyNot);
        if (native)
            KQTrace("Apply saved SQL - the run goes on a libpq session\n");
        else
            KQTrace("Apply saved SQL - the run goes on the ODBC session: %s\n",
                    U8(whyNot).constData());
    }
    // The arrays of rows read together are made ahead for the ODBC session's PostgreSQL
    // statements only: the run's own session takes such rows by COPY.
    RecordsAhead records(args.file, dialect, !native);
    if (context)
        context->setRangePercents(records.FileSize());
    // Whether a rollback can undo what the run did, known before it writes (a file of a table
    // without transactions keeps every command that ran).
    const KQTableUndo undo =
        target->m_name.isEmpty() ? KQTableUndo() : KQGetTableUndo(c, target->m_name);
    // Values the target's columns cannot hold fail their command, also on a lenient session,
    // and a 0 in an AUTO_INCREMENT column stays 0 (MariaDB); its own setting comes back however
    // the run ends.
    const std::unique_ptr<KQSessionSetting> strict = KQRestoreWrites(c);
    struct CancelScope
    {
        KQLongOperationContext* context;
        KQPgWriteSession* session;
        ~CancelScope()
        {
            if (context && session)
                context->unregisterStatement(session);
        }
    } cancelScope{context, native.get()};
    if (context && native) {
        KQPgWriteSession* session = native.get();
        context->registerCall(session, [session] { session->Cancel(); });
    }
    std::optional<NativeStatements> nativeRun;
    if (native)
        nativeRun.emplace(*native, context, dialect);
    // A command of the run's own (a savepoint) on the session the run goes on.
    const auto runCommand = [&](const QString& sql, QString* error) {
        if (nativeRun)
            return nativeRun->Exec(sql, error);
        return c->ExecDirect(sql, error) != 0;
    };
    const bool transaction =
        nativeRun ? c->RunsTransactions() && nativeRun->Exec(QStringLiteral("BEGIN"))
                  : c->BeginTrans() != 0;
    // INSERTs go several rows a statement where a savepoint can take a statement back whole:
    // in a transaction, on a table that can undo, on PostgreSQL, and on MariaDB in a strict
    // sql_mode (outside one the server treats an INSERT of several rows more leniently than an
    // INSERT of one: some values it would refuse become the column's implicit default).
    bool rowsTogether = transaction && undo.CanUndo();
    if (rowsTogether && c->m_dbType == KQ_DB_MYSQL) {
        rowsTogether = KQStrictSqlMode(c);
    } else if (c->m_dbType != KQ_DB_POSTGRESQL) {
        rowsTogether = false;
    }
    // Per table as the records name it: PostgreSQL, one without statement-level triggers and
    // rules (one statement of many rows would fire those once, or be rewritten); MariaDB, only
    // the table whose undo was asked (named bare or qualified as the program's writers name it).
    std::unordered_map<QString, bool> tablesTogether;
    const auto Together = [&](const KQSavedRecord& record) {
        if (!rowsTogether || record.kind != 'I' || record.rowAt < 0)
            return false;
        const auto known = tablesTogether.find(record.table);
        if (known != tablesTogether.end())
            return known->second;
        bool yes = false;
        if (c->m_dbType == KQ_DB_MYSQL) {
            QString plain = record.table;
            if (plain.size() > 1 && plain.front() == u'`' && plain.back() == u'`')
                plain =
                    plain.mid(1, plain.size() - 2).replace(QLatin1String("``"), QLatin1String("`"));
            yes =
                plain == target->m_name || record.table == KQGetQualifiedName(c, target->m_name, 1);
        } else {
            yes = KQRowCountsAddUp(c, record.table);
        }
        tablesTogether.emplace(record.table, yes);
        return yes;
    };
    try {
        // The prepared statements go before the transaction ends.
        RecordStatements statements(c, context);
        // One record run on its own; false when the run ends after it.
        const auto runOne = [&](const KQSavedRecord& record,
                                const std::vector<KQFldDataBinaryInfo>& params) {
            ++run.executed;
            QString error;
            std::int64_t rows = -1;
            // On its own session a failure fails the transaction: where the run goes on after
            // one, each record runs under a savepoint, as the ODBC driver runs it.
            const bool savepoint = nativeRun && transaction && goOn &&
                                   nativeRun->Exec(QStringLiteral("SAVEPOINT kq_restore_record"));
            int ok = nativeRun ? nativeRun->Run(record, params, &error, &rows)
                               : statements.Run(record, params, &error, &rows);
            if (savepoint) {
                if (ok != 1)
                    nativeRun->Exec(QStringLiteral("ROLLBACK TO SAVEPOINT kq_restore_record"));
                nativeRun->Exec(QStringLiteral("RELEASE SAVEPOINT kq_restore_record"));
            }
            // A record that ran as several statements (a driver that runs every statement of
            // a text) ends the run like a refused one: nothing of it is kept.
            const bool several = ok < 0;
            if (several)
                ok = 0;
            if (ok && rows != 1) {
                ok = 0;
                error = QStringLiteral("%1 rows were affected, 1 expected.").arg(rows);
            }
            if (options && options->applyProgress)
                options->applyProgress->commandExecuted();
            if (ok) {
                ++run.good;
                return true;
            }
            const QString shown = KQShowCommandText(record.text, params, *c);
            KQTrace("%s\n", U8(error).constData());
            // The code is read before KQFailedStatementEnded takes it.
            if (nativeRun ? native->Lost() : SessionGoneText(error, c->m_lastNativeError.load()))
                run.sessionLost = true;
            // A failure the server answered by rolling back the whole transaction ends the run
            // in every error mode: the records after it would go into a new transaction while
            // those before it are undone.
            if (!nativeRun && transaction &&
                KQFailedStatementEnded(c) == KQFailureEnded::Transaction)
                run.endedByServer = true;
            ++run.failures;
            if (options)
                ++options->errorCount;
            reportError(error, shown);
            setError(error, shown);
            result = 0;
            if (several)
                run.refused = true;
            return !several && !run.endedByServer && !run.sessionLost && goOn;
        };
        // INSERTs of one shape read one after another wait in batch and go as one statement
        // of their rows, under a savepoint. It stands only when it changed one row for each
        // record; else (a failure, a trigger or rule that skipped a row) the savepoint is
        // rolled back and each record runs on its own, so that a failure names its record and
        // the error mode answers it as for a record run alone.
        std::unordered_map<QString, ColumnTypes> tableTypes;
        const auto TypesOf = [&](const QString& table) -> const ColumnTypes& {
            auto found = tableTypes.find(table);
            if (found == tableTypes.end()) {
                ColumnTypes types;
                if (!ReadColumnTypes(*c, table, &types))
                    types.clear();
                found = tableTypes.emplace(table, std::move(types)).first;
            }
            return found->second;
        };
        std::vector<PendingRecord> batch;
        // The markers one INSERT of several rows binds at most on the target.
        const size_t markers = std::min(kParameters, KQMostStatementMarkers(c->m_dbType));
        size_t batchRows = kBatchRows;
        size_t copyRows = kBatchRows; // the next batch's rows while batches go by COPY
        qsizetype batchBytes = 0;
        const auto flush = [&]() -> bool {
            std::vector<PendingRecord> rows;
            rows.swap(batch);
            batchBytes = 0;
            // The records are freed on the reading thread, where they were made.
            const RecordsAhead::Giveback giveback(records, rows);
            // On the run's own session the rows go by COPY where each value reads there as its
            // literal does, else as arrays where they can, else as one INSERT (not for more
            // rows than one INSERT may bind: those run alone).
            QString copy;
            KQSavedRecord arrays;
            enum class Route { Alone, Copy, Arrays, Insert } route = Route::Alone;
            if (rows.size() >= 2) {
                const KQSavedRecord& head = rows.front().record;
                const auto rowArrays = [&] {
                    // Made ahead where the reading thread read these records as one group.
                    const PendingRecord& first = rows.front();
                    if (first.arrays && first.arrays->rows == rows.size())
                        return first.arrays;
                    return std::make_shared<const RowArrays>(MakeRowArrays(
                        rows.size(), [&](size_t r) -> const KQSavedRecord& {
                            return rows[r].record;
                        }));
                };
                const size_t insertRows = std::clamp<size_t>(
                    markers / std::max<size_t>(head.values.size(), 1), 1, kBatchRows);
                if (nativeRun && RowsAsCopy(rows, TypesOf(head.table), dialect, &copy))
                    route = Route::Copy;
                else if (c->m_dbType == KQ_DB_POSTGRESQL &&
                         RowsAsArrays(head, *rowArrays(), TypesOf(head.table), dialect, &arrays))
                    route = Route::Arrays;
                else if (rows.size() <= insertRows)
                    route = Route::Insert;
                copyRows = route == Route::Copy ? std::min(copyRows * 2, kCopyRows) : kBatchRows;
            }
            if (route != Route::Alone &&
                runCommand(QStringLiteral("SAVEPOINT kq_restore_rows"), nullptr)) {
                QString error;
                std::int64_t changed = -1;
                int ok = 0;
                if (route == Route::Copy)
                    ok = nativeRun->Copy(copy, rows, &error, &changed);
                else if (route == Route::Arrays)
                    ok = nativeRun ? nativeRun->Run(arrays, {}, &error, &changed)
                                   : statements.Run(arrays, {}, &error, &changed);
                else
                    ok = nativeRun
                             ? nativeRun->RunRows(rows, &error, &changed)
                             : statements.RunRows(rows, rows.size() == batchRows, &error, &changed);
                if (ok == 1 && changed == static_cast<std::int64_t>(rows.size())) {
                    runCommand(QStringLiteral("RELEASE SAVEPOINT kq_restore_rows"), nullptr);
                    run.executed += static_cast<std::int64_t>(rows.size());
                    run.good += static_cast<std::int64_t>(rows.size());
                    if (options && options->applyProgress)
                        for (size_t i = 0; i < rows.size(); ++i)
                            options->applyProgress->commandExecuted();
                    return true;
                }
                // The statement's failure ends the run: its text, then the line that says why
                // (%1 and %2 the first and last of its records); nothing of the run is kept.
                const auto endRun = [&](const QString& why, bool byServer,
                                        const QString& detail = QString()) {
                    const QString text =
                        (error.isEmpty() ? QStringLiteral("%1 rows were affected, %2 expected.")
                                               .arg(changed)
                                               .arg(rows.size())
                                         : error) +
                        QStringLiteral("\r\n") +
                        why.arg(run.executed + 1)
                            .arg(run.executed + static_cast<std::int64_t>(rows.size())) +
                        detail;
                    ++run.failures;
                    if (options)
                        ++options->errorCount;
                    run.endedByServer = byServer;
                    run.corrupt = !byServer;
                    result = 0;
                    setError(text, QString());
                    reportError(text, QString());
                    return false;
                };
                // Where the server ended the transaction, or a wait for a lock ran out, the
                // records alone would find it ended or wait again: the run ends here.
                const KQFailureEnded ended =
                    !nativeRun && ok != 1 ? KQFailedStatementEnded(c) : KQFailureEnded::Statement;
                if (ended != KQFailureEnded::Statement)
                    return endRun(QStringLiteral("Records %1 to %2 ran as one statement."),
                                  ended == KQFailureEnded::Transaction);
                QString undoError;
                const bool undone = runCommand(
                    QStringLiteral("ROLLBACK TO SAVEPOINT kq_restore_rows"), &undoError);
                // A trigger's writes into a table without transactions outlived the savepoint:
                // the records are not run again (they would write there twice).
                if (undone && !nativeRun && c->RollbackKeptChanges())
                    return endRun(QStringLiteral("Records %1 to %2 ran as one statement and were "
                                                 "taken back, but tables without transactions "
                                                 "keep what they wrote, so they are not run "
                                                 "again."),
                                  false);
                // What the statement left cannot be told apart.
                if (!undone)
                    return endRun(QStringLiteral("The rows of records %1 to %2 could not be "
                                                 "taken back: "),
                                  false, undoError);
                runCommand(QStringLiteral("RELEASE SAVEPOINT kq_restore_rows"), nullptr);
            }
            for (const PendingRecord& p : rows) {
                if (!runOne(p.record, p.params))
                    return false;
                if (StopAsked(args, options, context)) {
                    run.stopped = true;
                    return false;
                }
            }
            return true;
        };
        for (;;) {
            RecordsAhead::Item& item = records.Next();
            if (item.exception)
                std::rethrow_exception(item.exception);
            const KQCommandFileReader::Result r = item.result;
            const KQSqlCommandInfo& command = item.command;
            if (context && item.consumed > consumed)
                context->stepPercents(item.consumed - consumed);
            consumed = item.consumed;
            if (r == KQCommandFileReader::Result::End) {
                flush();
                break;
            }
            if (r == KQCommandFileReader::Result::Corrupted) {
                if (!flush())
                    break;
                const QString text =
                    QStringLiteral("File is corrupted. Command - '%1'\n").arg(item.number);
                KQTrace("%s", U8(text).constData());
                KQTrace("%s\n", U8(item.error).constData());
                run.corrupt = true;
                result = 0;
                setError(text, QString());
                reportError(text, QString());
                break;
            }
            // What runs is the statement built again from the record's parts.
            if (!item.read) {
                if (!flush())
                    break;
                const QString text = RefusedText(fileName, item.number, command.GetText());
                KQTrace("%s\n", U8(text).constData());
                run.refused = true;
                result = 0;
                setError(text, command.GetText());
                reportError(text, command.GetText());
                break;
            }
            KQSavedRecord& record = item.record;
            // A record of the shape of the one before joins that one's batch, if any (the
            // batch's records are the ones read last).
            const bool sameShape = item.sameShape && !batch.empty();
            if (sameShape || Together(record)) {
                if (!batch.empty() &&
                    (!sameShape || batch.size() >= batchRows || batchBytes >= kBatchBytes)) {
                    if (!flush())
                        break;
                }
                if (batch.empty())
                    batchRows = copyRows > kBatchRows
                                    ? copyRows
                                    : std::clamp<size_t>(
                                          markers / std::max<size_t>(record.values.size(), 1), 1,
                                          kBatchRows);
                batchBytes += record.text.size() * 2;
                for (const KQFldDataBinaryInfo& p : command.GetParams())
                    batchBytes += p.GetLength();
                batch.push_back({std::move(record), command.GetParams(), std::move(item.arrays)});
            } else if (!flush() || !runOne(record, command.GetParams())) {
                break;
            }
            if (StopAsked(args, options, context)) {
                flush();
                run.stopped = true;
                break;
            }
        }
    } catch (const odbc::DbError& e) {
        result = 0;
        ++run.failures;
        if (options)
            ++options->errorCount;
        run.corrupt = true; // nothing of this run is kept
        setError(e.message(), e.statement());
        reportError(e.message(), QString());
        KQTrace("Apply saved SQL Procedure DB Exception. Error - '%s'\n",
                U8(e.message()).constData());
    } catch (const std::exception& e) {
        result = 0;
        ++run.failures;
        if (options)
            ++options->errorCount;
        run.corrupt = true;
        const QString text = QString::fromUtf8(e.what());
        setError(text, QString());
        reportError(text, QString());
        KQTrace("Apply saved SQL Procedure Exception. Error - '%s'\n", U8(text).constData());
    }

    // The end of a run: mode 1 keeps what succeeded, every other mode only a run without
    // failures; a damaged or refused record keeps nothing.
    const bool keep = !run.corrupt && !run.refused && !run.endedByServer && !run.sessionLost &&
                      (run.failures == 0 || errorMode == 1);
    std::int64_t standing = run.good;
    // False once what stands cannot be known (the session was lost during the COMMIT).
    bool standingKnown = true;
    // Why the commands that ran stay after a rollback; empty when it undid them.
    QString kept;
    // The session was lost before COMMIT was sent: the server rolled the run back.
    bool lostBeforeCommit = false;
    if (transaction) {
        bool committing = false;
        // What tables without transactions kept of a rollback that undid the commands.
        QString elsewhere;
        const auto rollBack = [&] {
            // On the run's own session a transaction that is no longer open was rolled back by
            // its failed COMMIT, unless the session was lost.
            KQRollback how =
                !nativeRun ? c->RollbackWork()
                : native->InTransaction()
                    ? (nativeRun->Exec(QStringLiteral("ROLLBACK")) ? KQRollback::Undone
                                                                   : KQRollback::Failed)
                    : (native->Lost() ? KQRollback::Failed : KQRollback::Undone);
            if (!committing) {
                lostBeforeCommit = how == KQRollback::Failed;
                how = KQRollbackBeforeCommit(how);
            }
            if (KQChangesUndone(undo, how)) {
                standing = 0;
                elsewhere = KQKeptElsewhereText(c, undo, how);
            } else if (how == KQRollback::Failed && undo.state != KQTableUndo::KeepsChanges) {
                standingKnown = false;
            } else if (!undo.CanUndo()) {
                kept = undo.KeepsText() + QStringLiteral(", so they stay");
            } else {
                kept = QStringLiteral("the server could not roll back the changes of tables "
                                      "without transactions, so they stay");
            }
        };
        // A COMMIT of a failed transaction rolls it back and answers ROLLBACK.
        const auto commit = [&] {
            if (!nativeRun)
                return c->CommitTrans() != 0;
            QString tag;
            const KQLongOperationCallScope scope(context, native.get());
            return native->Exec(QStringLiteral("COMMIT"), nullptr, &tag) &&
                   tag == QLatin1String("COMMIT");
        };
        if (keep) {
            if (!commit()) {
                result = 0;
                const QString text = QStringLiteral("The transaction could not be committed.");
                setError(text, QString());
                reportError(text, QString());
                committing = true;
                rollBack();
            }
        } else {
            rollBack();
        }
        if (!standingKnown) {
            const QString note =
                QStringLiteral("\r\nWhether the %1 commands that ran stay is not known: the "
                               "session was lost during the COMMIT.")
                    .arg(run.good);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (!kept.isEmpty()) {
            const QString note =
                QStringLiteral("\r\n%1 commands were applied; %2.").arg(standing).arg(kept);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (result == 0 && standing == 0 && lostBeforeCommit) {
            errorText += QStringLiteral("\r\nNothing was applied: the run was rolled back (the "
                                        "session was lost before the COMMIT, and the server "
                                        "rolls back what a lost session left open).");
        } else if (result == 0 && standing == 0 && !elsewhere.isEmpty()) {
            const QString note =
                QStringLiteral("\r\nNothing was applied: the run was rolled back; %1.")
                    .arg(elsewhere);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (result == 0 && standing == 0) {
            errorText += QStringLiteral("\r\nNothing was applied: the run was rolled back.");
        } else if (result == 0) {
            errorText += QStringLiteral("\r\n%1 commands were applied.").arg(standing);
        }
    } else if (result == 0 && run.good == 0) {
        errorText += QStringLiteral("\r\nNothing was applied.");
    } else if (result == 0 && run.good > 0) {
        kept = QStringLiteral("they stay applied (no transaction)");
        const QString note =
            QStringLiteral("\r\n%1 commands were applied and stay applied (no transaction).")
                .arg(run.good);
        errorText += note;
        reportError(note.mid(2), QString());
    }
    if (options) {
        // Only what is known to stand counts; the report tells this run's own count.
        if (standingKnown)
            options->synchronizedCount += static_cast<int>(standing);
        if (report)
            KQWriteSyncReportText(
                *report, QStringLiteral("<TR><TH width=130>&nbsp;Total synchronized:&nbsp;</TH>"
                                        "<TH>&nbsp;%1&nbsp;</TH></TR>\r\n")
                             .arg(standingKnown ? QString::number(standing)
                                                : QStringLiteral("not known")));
    }
    if (outcome) {
        outcome->end = !result        ? KQRunOutcome::End::Failed
                       : run.stopped ? KQRunOutcome::End::Stopped
                                     : KQRunOutcome::End::Finished;
        outcome->unit = QStringLiteral("commands");
        outcome->standing = standing;
        outcome->standingKnown = standingKnown;
        if (!standingKnown)
            outcome->holds = QStringLiteral("the session was lost during the COMMIT");
        else if (!kept.isEmpty())
            outcome->holds = kept;
        else if (!result && standing == 0)
            outcome->holds = QStringLiteral("the run was rolled back");
        else if (run.stopped)
            outcome->holds = QStringLiteral("the commands after the stop did not run");
    }
    if (!result) {
        if (args.errorText)
            *args.errorText = errorText;
        if (args.errorStatement)
            *args.errorStatement = errorSql;
        if (context)
            context->setError(errorText, errorSql);
    }
    return result;
}

int KQApplyJob::run(KQLongOperationContext& context)
{
    return KQApplySavedSqlProcedure(context.args(), m_options, &context, m_outcome);
}

int KQApplySavedSql(KQTableInfo* target, const QString& fileName, int withProgress,
                    QString* errorText, QString* errorSql, KQSyncOptions* options,
                    KQRunOutcome* outcome)
{
    const auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        if (errorSql)
            *errorSql = QString();
        if (outcome) {
            outcome->end = KQRunOutcome::End::Failed;
            outcome->standing = 0;
            outcome->standingKnown = true;
        }
        return 0;
    };
    if (!target || !target->m_connection)
        return fail(QStringLiteral("No target is selected."));
    if (fileName.isEmpty())
        return fail(QStringLiteral("No file is named."));
    QFile file(fileName);
    if (!file.exists())
        return fail(QStringLiteral("The file '%1' does not exist.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 '%2'").arg(file.errorString(), fileName));

    KQLongOperationDialogService* service =
        withProgress ? KQGetLongOperationDialogService() : nullptr;
    if (service) {
        KQApplyJob job(options, outcome);
        KQLongOperationDialogService::Request r;
        r.kind = KQ_AUTOCOPY_APPLY;
        r.job = &job;
        r.firstTable = target;
        r.secondTable = target;
        r.file = &file;
        r.jobRecord = options;
        const KQLongOperationDialogService::Outcome ran = service->Run(r);
        if (!ran.success) {
            if (errorText)
                *errorText = ran.errorText;
            if (errorSql)
                *errorSql = ran.errorStatement;
        }
        return ran.success ? 1 : 0;
    }
    QString text;
    QString sql;
    KQAutoCopyArgs args;
    args.firstTable = target;
    args.secondTable = target;
    args.file = &file;
    args.errorText = &text;
    args.errorStatement = &sql;
    const int result = KQApplySavedSqlProcedure(args, options, nullptr, outcome);
    if (!result) {
        if (errorText)
            *errorText = text;
        if (errorSql)
            *errorSql = sql;
    }
    return result;
}
