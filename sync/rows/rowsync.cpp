/*
 * Turns the marks of a row pair into one UPDATE, INSERT or DELETE and either runs it on the
 * target's connection or appends it to a script. KQSynchronizeDataRows picks the builder through
 * KQCopyRowChange, sorts out the builder's status, and then hands the statement to the script sink
 * or to RunBuilt, which checks the affected rows. It leaves the lists alone; KQCopyRowToTarget
 * makes them agree in a separate step. A script sink is opened, given its target before the first
 * statement, written to and closed, and its failure flag holds until the next Open. The snapshot
 * gives a copy its own lists to read, with a map back to the original row numbers.
 */
#include "sync/rows/rowsync.h"
#include "sync/rows/rowsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/odbc/connection.h"
#include "sync/scriptfile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

using namespace kqrowsync;

namespace kqrowsync {

// The error text for changes that the database itself did not reject: no row found, a wrong number
// of rows, or a builder that gave no text of its own.
const QString kCantExecute = QStringLiteral("Application can not execute this change");

} // namespace kqrowsync

namespace {

// A mark has a full form and one divided by 1000, such as 111000 and 111; both count as the same
// state here.
bool IsMark(KQRowMark mark, KQRowMark full)
{
    return mark == full || mark == full / 1000;
}

// The -1 for a missing list or row equals none of the marks compared below, so such a pair ends as
// None.
KQRowMark Mark(const KQGridData* list, int row)
{
    const KQRow* r = list ? list->store.GetRow(row) : nullptr;
    return r ? r->GetData() : -1;
}

} // namespace

// The source's mark may have either form, but the target's must be the full one: 222 against
// 333000 is an Insert, while 222000 against 333 is None. Each test needs both marks, so a pair
// whose marks do not belong together asks for no change.
KQRowChangeKind KQCopyRowChange(const KQGridData* sourceList, const KQGridData* targetList, int row)
{
    const KQRowMark s = Mark(sourceList, row);
    const KQRowMark t = Mark(targetList, row);
    if (IsMark(s, KQ_MARK_DIFFERENT) && t == KQ_MARK_DIFFERENT)
        return KQRowChangeKind::Update;
    if (IsMark(s, KQ_MARK_THIS_SIDE_ONLY) && t == KQ_MARK_PLACEHOLDER)
        return KQRowChangeKind::Insert;
    if (IsMark(s, KQ_MARK_PLACEHOLDER) && t == KQ_MARK_THIS_SIDE_ONLY)
        return KQRowChangeKind::Delete;
    // A pair edited in the record details that still differs: both rows are in the tables as
    // the lists show them, and the cells call for an UPDATE of the columns that differ.
    if (IsMark(s, KQ_MARK_SYNCHRONIZED) && t == KQ_MARK_SYNCHRONIZED)
        return KQRowChangeKind::Update;
    return KQRowChangeKind::None;
}


QString KQSyncScriptPath(const QString& folder)
{
    // A backslash at the end counts as a separator too, so no second one is added after it.
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path + QLatin1String(KQ_SYNC_SCRIPT_NAME);
}

KQScriptSink::KQScriptSink() = default;

KQScriptSink::~KQScriptSink() = default;

// Resets the state of an earlier script, so one sink can be used again; an earlier temporary file
// that was not closed is removed with its object. The target DBMS is not reset and holds for the
// next script as well.
bool KQScriptSink::Open(const QString& path)
{
    m_file.reset();
    m_path = path;
    m_statements = 0;
    m_failed = false;
    m_written = false;
    m_error.clear();
    const QFileInfo info(path);
    // A rename cannot put a file in a folder's place, so this is found out before any statement is
    // written. A link to a folder may pass, because the rename replaces the link itself.
    if (info.isDir() && !info.isSymLink()) {
        m_error = QStringLiteral("A folder has the script's name.");
        return false;
    }
    // Beside the name, in the same folder, so that Close can rename it into place.
    auto file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
    if (!file->open()) {
        m_error = file->errorString();
        return false;
    }
    // Set only once the file is open, so a null m_file means "not open" for Write and Close.
    m_file = std::move(file);
    return true;
}

// Returns true also when there was nothing to put in place, so a caller that needs to know whether
// a script now stands at the path has to ask Written().
bool KQScriptSink::Close()
{
    if (!m_file)
        return true;
    // The script's end, while the file is open.
    const bool whole = !m_failed && m_statements > 0;
    // The tail goes through Write, which needs m_file, so it must come before the file is moved
    // out below.
    if (whole && !KQClientScriptTail(m_dbType).isEmpty() &&
        !Write(KQClientScriptTail(m_dbType).toUtf8())) {
        m_file.reset();
        return false;
    }
    // From here the local pointer owns the file: each early return destroys it, and the temporary
    // file is removed with it.
    std::unique_ptr<QTemporaryFile> file = std::move(m_file);
    if (!whole)
        return true; // the temporary file goes; the name is left alone
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // script's name on an empty or partial file.
    if (!file->flush() || ::fsync(file->handle()) != 0) {
        m_error = file->errorString();
        return false;
    }
    const QByteArray from = QFile::encodeName(file->fileName());
    file->close();
    // rename() replaces whatever has the name, a symbolic link included, and follows nothing.
    if (::rename(from.constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file->setAutoRemove(false);
    m_written = true;
    return true;
}

// The count of statements is still 0 only before the first successful write, so the head is
// written once. A target of 0 has no head.
bool KQScriptSink::WriteHead(const QString& first)
{
    if (m_statements > 0 || m_dbType == 0)
        return true;
    // Leading blanks and either case are accepted, and the word must end there: "  create table"
    // is a definition, "CREATED" is not.
    static const QRegularExpression definition(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QByteArray head =
        KQClientScriptHead(m_dbType, definition.match(first).hasMatch()).toUtf8();
    if (!head.isEmpty() && !Write(head)) {
        m_failed = true;
        return false;
    }
    return true;
}

// The count rises only after the whole statement is written, so a script that got no further than
// its head counts as empty at Close. A failed write sets m_failed, and later writes that succeed
// do not clear it.
bool KQScriptSink::WriteStatement(const QString& statement)
{
    if (!WriteHead(statement))
        return false;
    if (!Write((statement + QStringLiteral(";\r\n")).toUtf8())) {
        m_failed = true;
        return false;
    }
    ++m_statements;
    return true;
}

bool KQScriptSink::WriteLine(const QString& text)
{
    if (!WriteHead(text))
        return false;
    if (!Write((text + QStringLiteral("\r\n")).toUtf8())) {
        m_failed = true;
        return false;
    }
    ++m_statements;
    return true;
}

bool KQScriptSink::Write(const QByteArray& bytes)
{
    if (!m_file) {
        m_error = QStringLiteral("The script file is not open.");
        return false;
    }
    // Flushing after each write makes a full disk show at the statement that hit it rather than at
    // Close.
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

namespace kqrowsync {


// Runs a built statement on the target (the executed half of KQSynchronizeDataRows): r.ok when
// it changed exactly the rows its builder confirmed, else r's error says why.
void RunBuilt(const KQRowChangeArgs& args, KQConnection* target, const KQRowStatement& st,
              KQRowSyncResult& r)
{
    // Stays -1 if no count is reported, which then fails the comparison with the expected rows
    // instead of passing as 0.
    std::int64_t affected = -1;
    QString error;
    // Set before the call, so a statement that failed still counts as executed.
    r.executed = true;
    // The caller's runner takes precedence when there is one; the connection is used directly
    // otherwise.
    const int ran = args.run ? args.run->Execute(st.sql, st.bind, &affected, &error)
                             : target->ExecBound(st.sql, st.bind, &affected, &error);
    if (!ran) {
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                target->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                st.sql.toUtf8().constData());
        r.errorText = error;
        r.errorSql = st.sql;
        return;
    }
    if (affected == 0 && st.notFound) {
        // No count ran before the statement: it found no row.
        r.errorText = kCantExecute;
        r.errorSql = st.notFound();
        return;
    }
    // Too many rows is as much an error as too few: 2 affected with 1 expected leaves ok at 0. The
    // statement has already run by then, and nothing is undone here.
    if (affected != st.expectedRows) {
        r.errorText = kCantExecute;
        r.errorSql = st.sql + QStringLiteral("\r\n%1 rows were affected, %2 expected.")
                                  .arg(affected)
                                  .arg(st.expectedRows);
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                target->m_databaseName.toUtf8().constData(), r.errorText.toUtf8().constData(),
                r.errorSql.toUtf8().constData());
        return;
    }
    r.ok = 1;
}

} // namespace kqrowsync

KQRowSyncResult KQSynchronizeDataRows(const KQRowChangeArgs& given, KQScriptSink* script)
{
    KQRowSyncResult r;
    // Unusable arguments give the default result: ok is 0, with no error text and neither refused
    // nor skipped set.
    if (!given.source || !given.target || !given.sourceList || !given.targetList || given.row < 0 ||
        given.row >= given.sourceList->store.GetRowCount())
        return r;
    KQConnection* target = given.target->m_connection;
    // An open connection is required for a script too, not just for a statement that is executed.
    if (!target || !target->IsOpen())
        return r;
    KQRowChangeArgs args = given;
    args.scriptMode = script != nullptr;
    KQRowStatement st;
    switch (KQCopyRowChange(args.sourceList, args.targetList, args.row)) {
    case KQRowChangeKind::Update:
        st = KQUpdateDataRow(args);
        break;
    case KQRowChangeKind::Insert:
        st = KQInsertDataRow(args);
        break;
    case KQRowChangeKind::Delete:
        st = KQDeleteDataRow(args);
        break;
    case KQRowChangeKind::None:
        // Marks that call for no statement: nothing runs, and the pair is not copied.
        r.skipped = true;
        return r;
    }
    // Stored before the status is looked at, so refused and failed results also carry the kind and
    // the statement.
    r.kind = st.kind;
    r.statement = st.sql;
    // Only Ready and Nothing go on; each other status ends here with ok still 0. A refusal sets
    // its own flag and no error text, so it can be told from a failure.
    switch (st.status) {
    case KQRowChangeStatus::Ready:
    case KQRowChangeStatus::Nothing:
        break;
    case KQRowChangeStatus::Refused:
        r.refused = true;
        return r;
    case KQRowChangeStatus::NotFound:
        r.errorText = st.errorText;
        r.errorSql = st.errorDetails;
        return r;
    case KQRowChangeStatus::Invalid:
    case KQRowChangeStatus::Uncounted:
        r.errorText = st.errorText.isEmpty() ? kCantExecute : st.errorText;
        return r;
    case KQRowChangeStatus::Failed:
        r.errorText = st.errorText;
        r.errorSql = st.errorDetails;
        return r;
    }
    // Comes before the test for Nothing, so in script mode such a pair is written as well; if its
    // statement is empty, that is a lone ";\r\n", which Close counts as a statement.
    if (script) {
        if (!script->WriteStatement(st.sql)) {
            r.errorText = script->ErrorText();
            r.errorSql = st.sql;
            return r;
        }
        r.ok = 1;
        return r;
    }
    // Nothing differs: nothing to run, and the pair is made equal in the lists.
    if (st.status == KQRowChangeStatus::Nothing) {
        r.ok = 1;
        return r;
    }
    RunBuilt(args, target, st, r);
    return r;
}

// Meant for after the change has succeeded, since it makes the lists show the pair as copied
// without checking the table. A row outside either list changes nothing.
void KQCopyRowToTarget(KQGridData* sourceList, KQGridData* targetList, int row)
{
    if (!sourceList || !targetList || row < 0 || row >= sourceList->store.GetRowCount() ||
        row >= targetList->store.GetRowCount())
        return;
    KQRow* from = sourceList->store.GetRow(row);
    KQRow* to = targetList->store.GetRow(row);
    const int sourceCount = static_cast<int>(sourceList->columns.size());
    const int targetCount = static_cast<int>(targetList->columns.size());
    const int n = std::min(sourceCount, targetCount);
    // With unequal column counts the rows cannot be called identical, so both get the mark that
    // KQCopyRowChange reads as an Update. With 5 source and 3 target columns, cells 0 to 2 are
    // copied and the pair stays different.
    const KQRowMark mark = sourceCount == targetCount ? KQ_MARK_IDENTICAL : KQ_MARK_DIFFERENT;
    if (sourceCount == targetCount && from->GetCellCount() == to->GetCellCount()) {
        to->CopyCells(from);
    } else {
        // Kind and class go along with the text, or a NULL or a hex cell would turn into ordinary
        // text.
        for (int i = 0; i < n; ++i)
            to->SetCell(from->GetCell(i), i, from->GetCellKind(i), from->GetCellClass(i));
    }
    from->SetData(mark);
    to->SetData(mark);
}

std::unique_ptr<KQRowsSnapshot> KQTakeRowsSnapshot(const KQGridData& left, const KQGridData& right,
                                                   const std::vector<int>& rows)
{
    auto snapshot = std::make_unique<KQRowsSnapshot>();
    KQGridData* out[2] = {&snapshot->left, &snapshot->right};
    const KQGridData* in[2] = {&left, &right};
    for (int s = 0; s < 2; ++s) {
        out[s]->columns = in[s]->columns;
        out[s]->savedColumnNames = in[s]->savedColumnNames;
        out[s]->ownerColumnNames = in[s]->ownerColumnNames;
        out[s]->kind = in[s]->kind;
        out[s]->storageMode = in[s]->storageMode;
    }
    QStringList cells, originals;
    for (const int row : rows) {
        const KQRow* from[2] = {left.store.GetRow(row), right.store.GetRow(row)};
        // A row missing on one side is dropped from both, which keeps the two stores parallel. For
        // rows 4, 9 and 12 with 9 missing on the right, snapshot rows 0 and 1 stand for list rows
        // 4 and 12.
        if (!from[0] || !from[1])
            continue;
        for (int s = 0; s < 2; ++s) {
            KQRowStore& store = out[s]->store;
            cells.clear();
            from[s]->GetCells(&cells);
            // A row without cells is added with one empty text, so AddRow is not handed an empty
            // list.
            if (cells.isEmpty())
                cells << QString();
            store.AddRow(&cells, from[s]->GetNumber(), from[s]->GetData(), from[s]->GetState());
            const int at = store.GetRowCount() - 1;
            // AddRow received only the texts; this brings over the cells' kinds as well, which the
            // builders need to tell NULL and bytes from text.
            store.GetRow(at)->CopyCells(from[s]);
            originals.clear();
            for (int i = 0; i < from[s]->GetOriginalCount(); ++i)
                originals << from[s]->GetOriginalCell(i);
            if (!originals.isEmpty())
                store.SetOriginalValues(&originals, at);
        }
        snapshot->rows.push_back(row);
    }
    return snapshot;
}

QString KQCopyRowsResult::Message() const
{
    QString text;
    // An error takes precedence over a stop, and a No to a confirmation, which does not set
    // userStop, adds no line of its own.
    if (!errorText.isEmpty())
        text = errorText + QStringLiteral("\r\n");
    else if (userStop)
        text = QStringLiteral("The copy was stopped.\r\n");
    // When the fate of the COMMIT is unknown, the text says how many rows ran instead of how many
    // were copied. Otherwise 3 done of 5 marked gives "3 of 5 marked rows were copied.", or a ";"
    // and keptText in place of the full stop, as keptText brings its own.
    if (ranNotKnown >= 0)
        text += QStringLiteral("%1 of %2 marked rows ran; %3 None is marked copied.")
                    .arg(ranNotKnown)
                    .arg(marked)
                    .arg(keptText);
    else
        text += QStringLiteral("%1 of %2 marked rows were copied")
                    .arg(static_cast<int>(done.size()))
                    .arg(marked) +
                (keptText.isEmpty() ? QStringLiteral(".") : QStringLiteral("; ") + keptText);
    if (rolledBack)
        text += QStringLiteral(" The changes of this run were rolled back.");
    return text;
}

