#include "flows/singlesynchro.h"

#include "compare/merge/comparevalues.h"
#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemareaders.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/records/commandfile.h"
#include "core/reporttext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/rows/commandbuilders.h"
#include "sync/syncoptions.h"
#include "sync/syncreport.h"

#include <QFile>
#include <QTemporaryFile>

#include <memory>
#include <optional>
#include <vector>

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

// The command file of one run: a new file is written beside and renamed over the old one when
// the run keeps it; an appended file is cut back to its size before the run when it does not.
// The DELETE records go to the file as they come; the UPDATE and then the INSERT records follow
// them when the run is kept (held in temporary files until then), so that a key a row gives up
// is free before another row takes it when the file is applied, also where the target's
// collation holds two keys the merge told apart for one ('a' and 'A', 'a' and 'a ').
class CommandFile
{
public:
    enum Kind
    {
        Updates,
        Inserts
    };

    bool Open(const QString& path, bool append, QString* error)
    {
        m_path = path;
        QString reason;
        if (path.isEmpty() || !KQReportTargetWritable(path, &reason)) {
            *error = QStringLiteral("%1 '%2'").arg(
                path.isEmpty() ? QStringLiteral("No command file is named") : reason, path);
            return false;
        }
        if (append) {
            m_append = std::make_unique<QFile>(path);
            if (!m_append->open(QIODevice::WriteOnly | QIODevice::Append)) {
                *error = QStringLiteral("%1 '%2'").arg(m_append->errorString(), path);
                m_append.reset();
                return false;
            }
            m_sizeBefore = m_append->size();
        } else {
            m_save = std::make_unique<KQFileSaver>(path);
            if (!m_save->Open()) {
                *error = QStringLiteral("%1 '%2'").arg(m_save->ErrorString(), path);
                m_save.reset();
                return false;
            }
        }
        m_writer = std::make_unique<KQCommandFileWriter>(Device());
        return true;
    }
    QIODevice* Device() const
    {
        return m_save ? m_save->Device() : m_append.get();
    }
    KQCommandFileWriter& Writer() { return *m_writer; }
    // The writer of the records that follow the DELETE records; null with *error when its
    // temporary file cannot be made.
    KQCommandFileWriter* Later(Kind kind, QString* error)
    {
        Held& held = m_later[kind];
        if (!held.writer) {
            held.file = std::make_unique<QTemporaryFile>();
            if (!held.file->open()) {
                *error = held.file->errorString();
                held.file.reset();
                return nullptr;
            }
            held.writer = std::make_unique<KQCommandFileWriter>(held.file.get());
        }
        return held.writer.get();
    }

    // Flushes and keeps the file; false with *error when that failed (the file is then
    // discarded or cut back by Discard).
    bool Keep(QString* error)
    {
        if (!m_writer->Flush()) {
            *error = m_writer->GetError();
            return false;
        }
        m_writer.reset();
        for (Held& held : m_later)
            if (held.writer && !Append(held, error))
                return false;
        if (m_save) {
            if (!m_save->Commit()) {
                *error = m_save->ErrorString();
                return false;
            }
            m_save.reset();
        } else {
            m_append->close();
            if (m_append->error() != QFileDevice::NoError) {
                *error = m_append->errorString();
                return false;
            }
            m_append.reset();
        }
        return true;
    }
    // Leaves the file as it was before the run; a text to add to the error (empty for a new
    // file, which is simply not renamed).
    QString Discard()
    {
        m_writer.reset();
        for (Held& held : m_later) {
            // The writer first: it writes what it holds into its file when it goes.
            held.writer.reset();
            held.file.reset();
        }
        if (m_save) {
            m_save->Cancel();
            m_save.reset();
            return {};
        }
        if (!m_append)
            return {};
        // Cut back through the handle the run wrote by, never by the name again: a link or
        // another file put at that name meanwhile is left as it is.
        QString text;
        if (m_append->resize(m_sizeBefore))
            text = QStringLiteral("\r\nThe command file '%1' was cut back to its size before "
                                  "this run.")
                       .arg(m_path);
        else
            text = QStringLiteral("\r\nThe command file '%1' could not be cut back: %2")
                       .arg(m_path, m_append->errorString());
        m_append->close();
        m_append.reset();
        return text;
    }

private:
    struct Held
    {
        std::unique_ptr<QTemporaryFile> file;
        std::unique_ptr<KQCommandFileWriter> writer;
    };

    // The held records after what the file holds.
    bool Append(Held& held, QString* error)
    {
        if (!held.writer->Flush()) {
            *error = held.writer->GetError();
            return false;
        }
        held.writer.reset();
        QIODevice* out = Device();
        if (!held.file->seek(0)) {
            *error = held.file->errorString();
            return false;
        }
        QByteArray block;
        while (!held.file->atEnd()) {
            block = held.file->read(1024 * 1024);
            if (block.isEmpty() && held.file->error() != QFileDevice::NoError) {
                *error = held.file->errorString();
                return false;
            }
            if (out->write(block) != block.size()) {
                *error = out->errorString();
                return false;
            }
        }
        auto* file = qobject_cast<QFileDevice*>(out);
        if (file && !file->flush()) {
            *error = out->errorString();
            return false;
        }
        held.file.reset();
        return true;
    }

    QString m_path;
    std::unique_ptr<KQFileSaver> m_save;
    std::unique_ptr<QFile> m_append;
    qint64 m_sizeBefore = 0;
    std::unique_ptr<KQCommandFileWriter> m_writer;
    Held m_later[2];
};

// Turns each row that must change into a command record.
class SyncSink : public KQDataMergeSink
{
public:
    SyncSink(const KQSyncOptions& job, int targetSide, const KQSyncColumnMap& map,
             const QString& targetName, const QString& rowsName, CommandFile& file)
        : m_job(job), m_target(targetSide), m_map(map), m_targetName(targetName),
          m_rowsName(rowsName), m_file(file)
    {
    }

    void Pair(int result, const KQMergeRow& left, const KQMergeRow& right,
              KQMergeStepReport& report) override
    {
        if (result != 2 || m_job.modifyDifferent != 1)
            return;
        ++differences;
        report.differencesShown = 1;
        const KQMergeRow& source = m_target == 0 ? right : left;
        const KQMergeRow& target = m_target == 0 ? left : right;
        source.GetValues(&m_values);
        target.GetValues(&m_old);
        Keys(target);
        m_command.ClearParams();
        QString error;
        const QString text = KQBuildUpdateCommand(m_map, m_values, m_old, m_keys, m_rowsName,
                                                  &m_command, &error);
        Emit(text, error, report, Later(CommandFile::Updates));
    }
    void LeftOnly(const KQMergeRow& left, const KQMergeRow*, KQMergeStepReport& report) override
    {
        OneSided(0, left, report);
    }
    void RightOnly(const KQMergeRow& right, const KQMergeRow*, KQMergeStepReport& report) override
    {
        OneSided(1, right, report);
    }

    int differences = 0;
    std::optional<QString> failure; // set: the run fails with this text

private:
    void OneSided(int side, const KQMergeRow& row, KQMergeStepReport& report)
    {
        if (m_job.insertMissing != 1 && m_job.deleteSuperfluous != 1)
            return;
        ++differences;
        report.missingShown = 1;
        m_command.ClearParams();
        QString text, error;
        KQCommandFileWriter* writer = nullptr;
        if (side == m_target && m_job.deleteSuperfluous == 1) {
            row.GetValues(&m_values);
            Keys(row);
            text = KQBuildDeleteCommand(m_map, m_values, m_keys, m_rowsName, &error);
            writer = &m_file.Writer();
        } else if (side != m_target && m_job.insertMissing == 1) {
            row.GetValues(&m_values);
            text = KQBuildInsertCommand(m_map, m_values, m_targetName, &m_command);
            writer = Later(CommandFile::Inserts);
        } else {
            return;
        }
        Emit(text, error, report, writer);
    }
    void Keys(const KQMergeRow& row)
    {
        m_keys.clear();
        for (const QString& key : row.GetIdentifiers())
            m_keys.push_back(KQValue::Text(key));
    }
    KQCommandFileWriter* Later(CommandFile::Kind kind)
    {
        QString error;
        KQCommandFileWriter* writer = m_file.Later(kind, &error);
        if (!writer && !failure)
            failure =
                QStringLiteral("A temporary file for the commands cannot be made: %1").arg(error);
        return writer;
    }
    void Emit(const QString& text, const QString& error, KQMergeStepReport& report,
              KQCommandFileWriter* writer)
    {
        if (text.isEmpty()) {
            if (!error.isEmpty()) {
                failure = error;
                report.end = true;
            }
            return;
        }
        if (!writer) {
            report.end = true;
            return;
        }
        m_command.SetText(text);
        if (!writer->Write(m_command)) {
            failure = writer->GetError();
            report.end = true;
        }
    }

    const KQSyncOptions& m_job;
    int m_target;
    const KQSyncColumnMap& m_map;
    QString m_targetName;
    QString m_rowsName; // UPDATE and DELETE: the table's own rows
    CommandFile& m_file;
    KQSqlCommandInfo m_command;
    std::vector<KQValue> m_values, m_old, m_keys;
};

QString FailureText(const KQException& e)
{
    return KQExceptionMessageText(e);
}

} // namespace

int KQPrepareSingleSynchro(KQSyncOptions* job)
{
    return KQPrepareSingleSynchro(job, KQCurrentComparisonOptions(), KQOrderFieldChoice());
}

int KQPrepareSingleSynchro(KQSyncOptions* job, const KQComparisonOptions& options,
                           int orderFieldChoice)
{
    if (!job || (job->direction != 1 && job->direction != 2))
        return 0;
    const QByteArray ln = U8(job->leftTable ? job->leftTable->m_name : QString());
    const QByteArray rn = U8(job->rightTable ? job->rightTable->m_name : QString());
    KQTrace("<><><><><Prepare single synchro START Left Table '%s' Right Table '%s'\n",
            ln.constData(), rn.constData());
    if (!job->leftTable || !job->rightTable) {
        KQTrace("<><><><><Prepare single synchro Uncorrect input data\n");
        return 0;
    }
    job->errorText.clear();
    const int targetSide = job->direction == 1 ? 0 : 1;
    KQTableInfo* target = targetSide == 0 ? job->leftTable : job->rightTable;
    KQTableInfo* source = targetSide == 0 ? job->rightTable : job->leftTable;

    CommandFile file;
    QString error;
    if (!file.Open(job->scriptPath, job->appendScript == 1, &error)) {
        job->errorText = error;
        job->scriptKept = 0;
        KQTrace("<><><><><Prepare single synchro  FINISH Left Table '%s' Right Table '%s'\n",
                ln.constData(), rn.constData());
        return 0;
    }
    std::unique_ptr<QFile> report;
    if (job->writeReport == 1)
        report = KQWriteSyncReportHead(*job, *source, *target);

    KQMergeSetup setup;
    setup.left = job->leftTable;
    setup.right = job->rightTable;
    setup.options = options;
    setup.rowIdentifiers = true;
    const bool bothOrdered =
        !job->leftTable->m_orderBy.IsEmpty() && !job->rightTable->m_orderBy.IsEmpty();
    setup.automaticKeys = bothOrdered ? options.nDataAutoSort != 0
                                      : (options.nDataAutoSort != 0 || orderFieldChoice == 0);
    KQDataMerge merge(setup, job->progressWnd, job->stopFlag);
    std::optional<QString> failure;
    bool readFailed = false;
    int differences = 0;
    try {
        merge.Prepare();
        const KQMergeSideInfo& l = merge.Side(0);
        const KQMergeSideInfo& r = merge.Side(1);
        KQTrace("<><><><><Prepare single synchro: Select string for LEFT - '%s'\n",
                U8(l.select).constData());
        KQTrace("<><><><><Prepare single synchro: Select string for Right - '%s'\n",
                U8(r.select).constData());
        KQTrace("<><><><><Prepare single synchro: Row for LEFT - '%lld'\n",
                static_cast<long long>(l.expected));
        KQTrace("<><><><><Prepare single synchro: Row for Right - '%lld'\n",
                static_cast<long long>(r.expected));
        // Rows paired by position would update arbitrary rows with other rows' values.
        if (l.keys.IsEmpty() || r.keys.IsEmpty())
            throw KQException(QStringLiteral("The rows of '%1' and '%2' cannot be matched: "
                                             "neither has a primary key, a unique index or "
                                             "order fields.")
                                  .arg(job->leftTable->m_name, job->rightTable->m_name),
                              1, l.keys.IsEmpty() ? 0 : 1);
        KQTrace("<><><><><Prepare single synchro get cursors START Left Table '%s' Right Table "
                "'%s'\n",
                ln.constData(), rn.constData());
        if (merge.Open()) {
            KQTrace("<><><><><Prepare single synchro get cursors FINISH Left Table '%s' Right "
                    "Table '%s'\n",
                    ln.constData(), rn.constData());
            const KQMergeSideInfo& t = merge.Side(targetSide);
            KQSyncColumnMap map(*target->m_connection, t.valueNames, merge.Catalog(targetSide),
                                t.identifierNames);
            if (source->m_connection)
                map.SetSource(*source->m_connection, merge.Side(1 - targetSide).valueNames,
                              merge.Catalog(1 - targetSide));
            if (!t.isVirtual) {
                map.SetOnUpdate(KQGetOnUpdateColumns(target->m_connection, target->m_name));
                map.SetServerComputed(
                    KQGetGeneratedColumns(target->m_connection, target->m_name));
            }
            // Every command names the target as the read named it.
            const QString targetName =
                t.isVirtual ? KQGetQualifiedName(target->m_connection, target->m_name, 1)
                            : t.qualifiedName;
            const QString rowsName =
                t.isVirtual ? targetName
                            : KQRowsName(target->m_connection, target->m_name, targetName);
            SyncSink sink(*job, targetSide, map, targetName, rowsName, file);
            merge.Run(sink);
            differences = sink.differences;
            failure = sink.failure;
        }
    } catch (const KQException& e) {
        // A read that failed because a session is gone says so, whatever it was reading.
        KQException told = e;
        if (!told.IsConnectionLost())
            KQMarkLostSession(told, job->leftTable->m_connection);
        if (!told.IsConnectionLost() && job->rightTable->m_connection != job->leftTable->m_connection)
            KQMarkLostSession(told, job->rightTable->m_connection);
        failure = FailureText(told);
        readFailed = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(KQ_COMMON_DB_ERROR_TEXT) + QStringLiteral(": ") +
                  QString::fromUtf8(e.what());
        readFailed = true;
    }
    merge.Close();
    merge.RestoreKinds();
    job->differencesFound = differences;

    const bool cancelled = job->stopFlag && job->stopFlag->kind() == KQCompareStop::Cancel;
    if (!failure && !cancelled) {
        QString keepError;
        if (!file.Keep(&keepError))
            failure = keepError;
    }
    int result = 1;
    if (failure || cancelled) {
        result = 0;
        job->scriptKept = 0;
        const QString cut = file.Discard();
        if (failure) {
            job->errorText = *failure + cut;
            ++job->errorCount;
            if (report)
                KQWriteSyncReportError(*report, *failure);
            // A failed read stops the rest of the job (the wizard's further pairs).
            if (readFailed && job->stopFlag)
                job->stopFlag->request(KQCompareStop::Stop);
        }
    } else {
        job->scriptKept = 1;
        if (report)
            KQWriteSyncReportDifferences(*report, differences);
    }
    if (report)
        report->close();
    KQTrace("<><><><><Prepare single synchro  FINISH Left Table '%s' Right Table '%s'\n",
            ln.constData(), rn.constData());
    return result;
}

namespace {

// The error boxes that data code shows during a run (a catalog read on a lost session says
// its failure on its own), held until the run's outcome is known: a failed run is then said
// once, by its own error; after a run that went through they are shown as before, each text
// once. Questions still reach the user at once.
class HeldBoxes : public KQMessageBoxService
{
public:
    struct Box
    {
        QString caption;
        QString text;
        unsigned icon = 0;
        unsigned style = 0;
    };
    int Show(QObject*, const QString& caption, const QString& text, unsigned icon,
             unsigned style) override
    {
        if ((style & kq::MB_TYPEMASK) != kq::MB_OK) {
            const KQThreadMessageBoxScope asked(nullptr);
            return KQMessageBox(nullptr, caption, text, icon, style);
        }
        KQTrace("Synchronization: the box \"%s\" is held until the run ends: %s\n",
                caption.toUtf8().constData(), text.toUtf8().constData());
        for (const Box& b : m_boxes)
            if (b.caption == caption && b.text == text)
                return kq::IDOK;
        m_boxes.push_back({caption, text, icon, style});
        return kq::IDOK;
    }
    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    std::vector<Box> m_boxes;
};

} // namespace

KQSyncJob::KQSyncJob(KQSyncOptions& options)
    : m_options(options), m_compare(KQCurrentComparisonOptions()),
      m_orderFieldChoice(KQOrderFieldChoice())
{
}

KQCompareOutcome KQSyncJob::run(KQCompareProgress& progress, KQCompareStop& stop)
{
    m_options.progressWnd = &progress;
    m_options.stopFlag = &stop;
    HeldBoxes held;
    {
        const KQThreadMessageBoxScope holding(&held);
        m_result = KQPrepareSingleSynchro(&m_options, m_compare, m_orderFieldChoice);
    }
    m_options.progressWnd = nullptr;
    if (stop.kind() == KQCompareStop::Cancel && m_options.errorText.isEmpty())
        return KQCompareOutcome::Stopped;
    if (!m_result) {
        // The run's own error; else the first error a read said on its way.
        QString text = m_options.errorText;
        if (text.isEmpty() && !held.Boxes().empty())
            text = held.Boxes().front().text;
        if (text.isEmpty())
            text = QString::fromUtf8(KQ_COMMON_DB_ERROR_TEXT);
        SetError(KQException(text, 1, 0));
        return KQCompareOutcome::Failed;
    }
    for (const HeldBoxes::Box& b : held.Boxes())
        KQMessageBox(nullptr, b.caption, b.text, b.icon, b.style);
    return stop.requested() ? KQCompareOutcome::Stopped : KQCompareOutcome::Complete;
}

QString KQSyncJob::errorCaption() const
{
    return m_options.writeReport == 1 ? QString() : QStringLiteral("Synchronization Error");
}
