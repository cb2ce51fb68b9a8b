#include "sync/rows/rowsync.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/tracehold.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"
#include "sync/longoperation.h"
#include "sync/scriptfile.h"
#include "sync/sqltext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

const QString kCantExecute = QStringLiteral("Application can not execute this change");

bool IsMark(KQRowMark mark, KQRowMark full)
{
    return mark == full || mark == full / 1000;
}

KQRowMark Mark(const KQGridData* list, int row)
{
    const KQRow* r = list ? list->store.GetRow(row) : nullptr;
    return r ? r->GetData() : -1;
}

} // namespace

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

namespace {

// Attaches the catalog columns of a table for a run, and takes them away again.
class AttachColumns
{
public:
    explicit AttachColumns(KQTableInfo* table) : m_table(table)
    {
        if (!table || table->m_columnCache || !table->m_connection ||
            !table->m_connection->IsOpen())
            return;
        m_columns = std::make_unique<KQColumnArray>();
        KQGetOrigColumns(table->m_connection, table->m_name, m_columns.get());
        table->m_columnCache = m_columns.get();
    }
    ~AttachColumns()
    {
        if (m_columns && m_table->m_columnCache == m_columns.get())
            m_table->m_columnCache = nullptr;
    }
    AttachColumns(const AttachColumns&) = delete;
    AttachColumns& operator=(const AttachColumns&) = delete;

private:
    KQTableInfo* m_table;
    std::unique_ptr<KQColumnArray> m_columns;
};

// Registers the statements a connection runs with the long-operation context, each as one
// driver call, so that a stop cancels one that runs too long where its driver allows it.
class ContextWatch : public KQStatementWatch
{
public:
    explicit ContextWatch(KQLongOperationContext* context) : m_context(context) {}
    void StatementBegins(odbc::Statement* statement) override
    {
        m_context->registerStatement(statement);
        m_context->enterCall(statement);
    }
    void StatementEnds(odbc::Statement* statement) override
    {
        m_context->leaveCall(statement);
        m_context->unregisterStatement(statement);
    }

private:
    KQLongOperationContext* m_context;
};

std::optional<std::int64_t> QueryNumber(KQConnection* connection, const QString& sql)
{
    std::int64_t changed = 0;
    std::optional<std::int64_t> value;
    QString error;
    if (connection->ExecBound(sql, {}, &changed, &error, &value) != 1) {
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                connection->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                sql.toUtf8().constData());
        return std::nullopt;
    }
    return value;
}

bool Run(KQConnection* connection, const QString& sql)
{
    QString error;
    if (connection->ExecDirect(sql, &error) == 1)
        return true;
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
            connection->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
            sql.toUtf8().constData());
    return false;
}

// The run on the target's session: the statement watch, the lock wait of a driver that cannot
// cancel a running statement, and the transaction. However the run ends, also by an exception,
// a transaction not committed is rolled back and the session gets back what it had.
class CopyRun
{
public:
    CopyRun(KQConnection* connection, const KQCopyRowsJob& job) : m_connection(connection)
    {
        if (job.script)
            return;
        if (job.context) {
            m_watch = std::make_unique<ContextWatch>(job.context);
            m_previousWatch = connection->SetStatementWatch(m_watch.get());
        }
        const odbc::Connection* database = connection->Database();
        if (job.lockWaitSeconds > 0 && database && !database->cancelsDuringCall())
            SetLockWait(job.lockWaitSeconds);
        m_strict = KQStrictWrites(connection);
        m_inTransaction = connection->BeginTrans() == 1;
    }
    ~CopyRun()
    {
        if (m_inTransaction && !m_ended) {
            KQTrace("~~~~~~Connection %s Rollback of an unfinished copy\n",
                    m_connection->m_databaseName.toUtf8().constData());
            m_connection->RollbackTrans();
        }
        RestoreLockWait();
        if (m_watch)
            m_connection->SetStatementWatch(m_previousWatch);
    }
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    bool InTransaction() const { return m_inTransaction; }
    KQStatementWatch* Watch() const { return m_watch.get(); }
    bool Commit()
    {
        m_ended = true;
        return m_connection->CommitTrans() == 1;
    }
    KQRollback Rollback()
    {
        m_ended = true;
        return m_connection->RollbackWork();
    }

private:
    void SetLockWait(int seconds)
    {
        if (m_connection->m_dbType == KQ_DB_MYSQL) {
            m_innodbWait =
                QueryNumber(m_connection, QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout"));
            m_metadataWait =
                QueryNumber(m_connection, QStringLiteral("SELECT @@SESSION.lock_wait_timeout"));
            // A session that waits less already keeps its own.
            if (m_innodbWait && m_metadataWait &&
                !Run(m_connection, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, "
                                                  "lock_wait_timeout = %2")
                                       .arg(std::min<std::int64_t>(*m_innodbWait, seconds))
                                       .arg(std::min<std::int64_t>(*m_metadataWait, seconds)))) {
                m_innodbWait.reset();
                m_metadataWait.reset();
            }
        }
        // SQLite: the driver itself retries a statement that finds the database locked until
        // the data source's Timeout (100 s unless the data source says otherwise); a session
        // cannot change that wait (PRAGMA busy_timeout is measured to change nothing there).
    }
    void RestoreLockWait()
    {
        if (m_innodbWait && m_metadataWait)
            Run(m_connection, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, "
                                             "lock_wait_timeout = %2")
                                  .arg(*m_innodbWait)
                                  .arg(*m_metadataWait));
    }

    KQConnection* m_connection;
    std::unique_ptr<ContextWatch> m_watch;
    KQStatementWatch* m_previousWatch = nullptr;
    std::optional<std::int64_t> m_innodbWait;
    std::optional<std::int64_t> m_metadataWait;
    // Values a column cannot hold are refused, also on a lenient session (put back last).
    std::unique_ptr<KQSessionSetting> m_strict;
    bool m_inTransaction = false;
    bool m_ended = false;
};

} // namespace

QString KQSyncScriptPath(const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path + QLatin1String(KQ_SYNC_SCRIPT_NAME);
}

KQScriptSink::KQScriptSink() = default;

KQScriptSink::~KQScriptSink() = default;

bool KQScriptSink::Open(const QString& path)
{
    m_file.reset();
    m_path = path;
    m_statements = 0;
    m_failed = false;
    m_written = false;
    m_error.clear();
    const QFileInfo info(path);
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
    m_file = std::move(file);
    return true;
}

bool KQScriptSink::Close()
{
    if (!m_file)
        return true;
    // The script's end, while the file is open.
    const bool whole = !m_failed && m_statements > 0;
    if (whole && !KQClientScriptTail(m_dbType).isEmpty() &&
        !Write(KQClientScriptTail(m_dbType).toUtf8())) {
        m_file.reset();
        return false;
    }
    std::unique_ptr<QTemporaryFile> file = std::move(m_file);
    if (!whole)
        return true; // the temporary file goes; the name is left alone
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

bool KQScriptSink::WriteHead(const QString& first)
{
    if (m_statements > 0 || m_dbType == 0)
        return true;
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
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        m_error = m_file->errorString();
        return false;
    }
    return true;
}

namespace {

// Runs a built statement on the target (the executed half of KQSynchronizeDataRows): r.ok when
// it changed exactly the rows its builder confirmed, else r's error says why.
void RunBuilt(const KQRowChangeArgs& args, KQConnection* target, const KQRowStatement& st,
              KQRowSyncResult& r)
{
    std::int64_t affected = -1;
    QString error;
    r.executed = true;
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

} // namespace

KQRowSyncResult KQSynchronizeDataRows(const KQRowChangeArgs& given, KQScriptSink* script)
{
    KQRowSyncResult r;
    if (!given.source || !given.target || !given.sourceList || !given.targetList || given.row < 0 ||
        given.row >= given.sourceList->store.GetRowCount())
        return r;
    KQConnection* target = given.target->m_connection;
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
    r.kind = st.kind;
    r.statement = st.sql;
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
    const KQRowMark mark = sourceCount == targetCount ? KQ_MARK_IDENTICAL : KQ_MARK_DIFFERENT;
    if (sourceCount == targetCount && from->GetCellCount() == to->GetCellCount()) {
        to->CopyCells(from);
    } else {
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
        if (!from[0] || !from[1])
            continue;
        for (int s = 0; s < 2; ++s) {
            KQRowStore& store = out[s]->store;
            cells.clear();
            from[s]->GetCells(&cells);
            if (cells.isEmpty())
                cells << QString();
            store.AddRow(&cells, from[s]->GetNumber(), from[s]->GetData(), from[s]->GetState());
            const int at = store.GetRowCount() - 1;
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
    if (!errorText.isEmpty())
        text = errorText + QStringLiteral("\r\n");
    else if (userStop)
        text = QStringLiteral("The copy was stopped.\r\n");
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

namespace {

// The rows in the order the copy changes them: every DELETE first, then every UPDATE, then
// every INSERT, each kind in list order. A key (or a value of a unique index) that one row gives
// up is then free before another row takes it, also where the target's collation holds for one
// two keys the comparison told apart ('a' and 'A', 'a' and 'a ' under a case-insensitive or
// PAD SPACE collation).
std::vector<int> CopyOrder(const KQCopyRowsJob& job, const KQRowChangeArgs& args)
{
    std::vector<int> order;
    order.reserve(job.rows.size());
    for (const KQRowChangeKind kind : {KQRowChangeKind::Delete, KQRowChangeKind::Update,
                                       KQRowChangeKind::Insert, KQRowChangeKind::None})
        for (const int row : job.rows)
            if (KQCopyRowChange(args.sourceList, args.targetList, row) == kind)
                order.push_back(row);
    return order;
}

// Where the rows of a run go several a statement: in the run's transaction, on a base table
// whose changes a rollback undoes and where one statement of several rows answers with the rows
// the statements of each would have changed (KQRowCountsAddUp; MariaDB in a strict sql_mode,
// SQLite from the version that has UPDATE ... FROM). Each statement of a row must pin its row
// (an INSERT, or a condition on a unique key), so that the rows a statement of several changed
// say whether each row's own statement changed its row.
struct BatchRules
{
    bool inserts = false;
    bool deletes = false;
    bool updates = false;
    // UPDATEs joined on a table of their rows' values (UPDATE ... FROM; MariaDB a table of
    // several); PostgreSQL also takes the rows' own statements in one text, each answering on
    // its own: the form of the UPDATEs that cannot join.
    bool updateByJoin = false;
    bool updateInOneText = false;
    // SQLite (from 3.38, which has ->>): the joined rows' values go as one JSON text. A SQLite
    // DELETE joins its rows' values too, and deletes the rows found by their row id under this
    // name (one of its names no column of the table takes; empty: none is free, and the rows'
    // conditions go joined by OR).
    bool rowsAsJson = false;
    QString rowIdName;
};

// A row whose statement waits to go with others.
struct BatchRow
{
    int row = -1;
    KQRowStatement st;
};

// A statement of several rows takes up to this many rows, and as many markers as the target's
// driver can describe (KQMostStatementMarkers).
constexpr size_t kBatchRows = 1000;
// SQLite refuses an expression deeper than 1000 (its default SQLITE_MAX_EXPR_DEPTH); the rows
// of a DELETE joined by OR nest one deeper each.
constexpr size_t kSqliteOrRows = 500;

const QString kSavepoint = QStringLiteral("kq_copy_rows");

// The text with each "?" marker outside quoted names and literals replaced by column(n) for
// n = first, first + 1, ...; empty unless it held exactly `count` markers.
QString MarkersReplaced(const QString& text, size_t first, size_t count,
                        const std::function<QString(size_t, QStringView)>& column)
{
    QString out;
    out.reserve(text.size() + static_cast<qsizetype>(count) * 12);
    QChar quote;
    size_t n = 0;
    for (const QChar ch : text) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'"' || ch == u'`' || ch == u'\'') {
            quote = ch;
        } else if (ch == u'?') {
            out += column(first + n++, out);
            continue;
        }
        out += ch;
    }
    return n == count && quote.isNull() ? out : QString();
}

// PostgreSQL parses and plans each value of a statement of many rows of values as an
// expression of its own; the rows' values go instead as one array a marker, read by unnest():
// each item the text the value's own marker would give (bytes as "\x" and their hexadecimal
// digits, NULL as NULL). False where a value cannot go so (a text holding NUL, a value bound as
// a number).
bool ValueArrays(const std::vector<BatchRow>& rows, std::vector<KQValue>* arrays)
{
    const size_t markers = rows.front().st.bind.size();
    std::vector<QString> texts(markers);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t m = 0; m < markers; ++m) {
            const KQBoundValue& b = rows[r].st.bind[m];
            QString& out = texts[m];
            out += r ? u',' : u'{';
            if (!b.value || b.value->isNull()) {
                out += QLatin1String("NULL");
            } else if (b.asInteger || b.asDouble) {
                return false;
            } else if (b.value->isBinary()) {
                out += QLatin1String("\"\\\\x");
                out += QLatin1String(b.value->bytes().toHex());
                out += u'"';
            } else if (b.value->text().contains(QChar())) {
                return false;
            } else {
                KQAppendArrayItem(out, b.value->text());
            }
        }
    }
    arrays->clear();
    arrays->reserve(markers);
    for (QString& text : texts) {
        text += u'}';
        arrays->push_back(KQValue::Text(text));
    }
    return true;
}

// SQLite compiles a statement of many rows of values value by value, and its ODBC driver
// compiles a statement again at every run; the rows' values go instead as one JSON text of one
// array a row, each item the text its own marker would bind (NULL as null). False where a value
// cannot go so and keep its kind and every character: bytes, a value bound as a number, a text
// holding NUL, an unpaired surrogate or bytes kept from a text that was not UTF-8.
bool JsonRows(const std::vector<BatchRow>& rows, QString* json)
{
    const size_t markers = rows.front().st.bind.size();
    QString out;
    out.reserve(static_cast<qsizetype>(rows.size() * markers * 16));
    out += u'[';
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? QLatin1String(",[") : QLatin1String("[");
        for (size_t m = 0; m < markers; ++m) {
            const KQBoundValue& b = rows[r].st.bind[m];
            if (m)
                out += u',';
            if (!b.value || b.value->isNull()) {
                out += QLatin1String("null");
                continue;
            }
            if (b.value->isBinary() || b.asInteger || b.asDouble)
                return false;
            const QString& text = b.value->text();
            if (text.contains(QChar()) || !QStringView(text).isValidUtf16() ||
                KQHasByteEscapes(text))
                return false;
            out += u'"';
            qsizetype run = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t ch = text[i].unicode();
                if (ch != u'"' && ch != u'\\' && ch >= 0x20)
                    continue;
                out += QStringView(text).mid(run, i - run);
                run = i + 1;
                if (ch == u'"' || ch == u'\\') {
                    out += u'\\';
                    out += QChar(ch);
                } else {
                    static const char hex[] = "0123456789abcdef";
                    out += QLatin1String("\\u00");
                    out += QLatin1Char(hex[ch >> 4]);
                    out += QLatin1Char(hex[ch & 15]);
                }
            }
            out += QStringView(text).mid(run);
            out += u'"';
        }
        out += u']';
    }
    out += u']';
    *json = std::move(out);
    return true;
}

// The one statement of the rows (statements of one text, by BatchRules) and its values in
// order; empty where they cannot go together. *arrays keeps the values a PostgreSQL join binds.
QString JoinedText(const KQConnection& target, const QString& name, bool byJoin,
                   const BatchRules& rules, const std::vector<BatchRow>& rows,
                   std::vector<KQBoundValue>* bind, std::vector<KQValue>* arrays)
{
    const KQRowStatement& head = rows.front().st;
    const size_t markers = head.bind.size();
    bind->clear();
    bind->reserve(markers * rows.size());
    for (const BatchRow& b : rows)
        bind->insert(bind->end(), b.st.bind.begin(), b.st.bind.end());
    QString text;
    switch (head.kind) {
    case KQRowChangeKind::Insert:
        text.reserve(head.sql.size() +
                     (head.rowValues.size() + 4) * static_cast<qsizetype>(rows.size()));
        text = head.sql;
        for (size_t r = 1; r < rows.size(); ++r)
            text += QStringLiteral(",\r\n") + head.rowValues;
        return text;
    case KQRowChangeKind::Delete:
        if (byJoin)
            break;
        if (target.m_dbType == KQ_DB_SQLITE && !rules.rowIdName.isEmpty()) {
            text = JoinedText(target, name, true, rules, rows, bind, arrays);
            if (!text.isEmpty())
                return text;
            bind->clear();
            for (const BatchRow& b : rows)
                bind->insert(bind->end(), b.st.bind.begin(), b.st.bind.end());
        }
        text = QStringLiteral("DELETE FROM %1 \r\nWHERE ").arg(name);
        for (size_t r = 0; r < rows.size(); ++r)
            text += (r ? QStringLiteral("\r\nOR (") : QStringLiteral("(")) + head.condition +
                    QLatin1Char(')');
        return text;
    case KQRowChangeKind::Update:
        break;
    case KQRowChangeKind::None:
        return {};
    }
    if (!byJoin) {
        for (size_t r = 0; r < rows.size(); ++r)
            text += (r ? QStringLiteral(";\r\n") : QString()) + head.sql;
        return text;
    }
    // UPDATE t SET c = v.c1 ... FROM (the rows' values) v WHERE (the condition on v's columns);
    // a DELETE of t's rows joined so (PostgreSQL, MariaDB).
    const bool update = head.kind == KQRowChangeKind::Update;
    const bool sqlite = target.m_dbType == KQ_DB_SQLITE;
    const bool pg = target.m_dbType == KQ_DB_POSTGRESQL;
    const auto column = [&](size_t n, QStringView before) {
        if (sqlite)
            return QStringLiteral("kq_rows.column%1").arg(n);
        if (!pg)
            return QStringLiteral("kq_rows.kq_%1").arg(n);
        // PostgreSQL: the rows' values go as texts. A value compared as a text (a collated or
        // a text form) stays one; elsewhere it takes its column's type, as the literal of the
        // row's own statement does.
        if (before.endsWith(QLatin1String("COLLATE \"C\" = ")) ||
            before.endsWith(QLatin1String("COLLATE \"C\" = CAST(")))
            return QStringLiteral("kq_rows.kq_%1").arg(n);
        return QStringLiteral("CAST(kq_rows.kq_%1 AS %2)").arg(n).arg(head.markerTypes[n - 1]);
    };
    const QString set = MarkersReplaced(head.setList, 1, head.setValues, column);
    const QString condition =
        MarkersReplaced(head.condition, head.setValues + 1, markers - head.setValues, column);
    if ((update && set.isEmpty()) || condition.isEmpty() ||
        (sqlite && !update && rules.rowIdName.isEmpty()))
        return {};
    QString row = QStringLiteral("?");
    for (size_t i = 1; i < markers; ++i)
        row += QStringLiteral(", ?");
    QString values;
    QString rowsJson;
    if (sqlite && rules.rowsAsJson && JsonRows(rows, &rowsJson)) {
        arrays->assign(1, KQValue::Text(rowsJson));
        bind->assign(1, KQBoundValue());
        (*bind)[0].value = &arrays->front();
        for (size_t i = 0; i < markers; ++i)
            values += QStringLiteral("%1kq_json.value ->> %2 AS column%3")
                          .arg(i ? QStringLiteral(", ") : QString())
                          .arg(i)
                          .arg(i + 1);
        values = QStringLiteral("(SELECT %1 FROM json_each(?) AS kq_json)").arg(values);
    } else if (sqlite) {
        for (size_t r = 0; r < rows.size(); ++r)
            values += (r ? QStringLiteral(",\r\n(") : QStringLiteral("(VALUES (")) + row +
                      QLatin1Char(')');
        values += u')';
    }
    if (sqlite) {
        // The table's rows each row's condition finds; each condition pins its row, so the
        // statement deleted one row for each of them when it deleted as many as they are.
        if (!update)
            return QStringLiteral("DELETE FROM %1 \r\nWHERE %2 IN (SELECT kq_t.%2 FROM %1 AS "
                                  "kq_t, %3 AS kq_rows \r\nWHERE (%4))")
                .arg(name, rules.rowIdName, values, condition);
        return QStringLiteral("UPDATE %1 \r\nSET %2 \r\nFROM %3 AS kq_rows \r\nWHERE (%4)")
            .arg(name, set, values, condition);
    }
    if (pg) {
        QString alias = QStringLiteral("kq_rows");
        if (ValueArrays(rows, arrays)) {
            // The driver writes each array in as a literal, which the parser reads into an
            // array once; unnest()s side by side in a select list hand their items on row by
            // row (equal lengths), where unnest() of several arrays in FROM would keep them
            // all first.
            bind->assign(markers, KQBoundValue());
            values = QStringLiteral("(SELECT ");
            for (size_t i = 0; i < markers; ++i) {
                (*bind)[i].value = &(*arrays)[i];
                values += QStringLiteral("%1unnest(CAST(? AS TEXT[])) AS kq_%2")
                              .arg(i ? QStringLiteral(", ") : QString())
                              .arg(i + 1);
            }
            values += u')';
        } else {
            row = QStringLiteral("CAST(? AS TEXT)");
            for (size_t i = 1; i < markers; ++i)
                row += QStringLiteral(", CAST(? AS TEXT)");
            for (size_t r = 0; r < rows.size(); ++r)
                values += (r ? QStringLiteral(",\r\n(") : QStringLiteral("(VALUES (")) + row +
                          QLatin1Char(')');
            values += u')';
            alias += QStringLiteral(" (kq_1");
            for (size_t i = 2; i <= markers; ++i)
                alias += QStringLiteral(", kq_%1").arg(i);
            alias += u')';
        }
        if (!update)
            return QStringLiteral("DELETE FROM %1 \r\nUSING %2 AS %3 \r\nWHERE (%4)")
                .arg(name, values, alias, condition);
        return QStringLiteral("UPDATE %1 \r\nSET %2 \r\nFROM %3 AS %4 \r\nWHERE (%5)")
            .arg(name, set, values, alias, condition);
    }
    // MariaDB: a marker's text would make a CHAR column of the derived table, which gives its
    // values back without their trailing blanks; CONCAT() of one value is a VARCHAR of the value
    // as it is. Bytes reach the server as a text of the session's character set, which refuses
    // bytes that are not valid in it ("Incorrect string value"): a column that holds bytes in
    // any of the rows takes each row's value as binary.
    std::vector<bool> bytes(markers, false);
    for (const BatchRow& b : rows)
        for (size_t m = 0; m < markers; ++m)
            bytes[m] = bytes[m] || (b.st.bind[m].value && b.st.bind[m].value->isBinary());
    const auto marker = [&](size_t m) {
        return QLatin1String(bytes[m] ? "CONCAT(CAST(? AS BINARY))" : "CONCAT(?)");
    };
    row.clear();
    QString first;
    for (size_t m = 0; m < markers; ++m) {
        first += (m ? QStringLiteral(", %1 AS kq_%2") : QStringLiteral("%1 AS kq_%2"))
                     .arg(marker(m))
                     .arg(m + 1);
        row += m ? QStringLiteral(", ") + marker(m) : QString(marker(m));
    }
    values = QStringLiteral("SELECT ") + first;
    for (size_t r = 1; r < rows.size(); ++r)
        values += QStringLiteral("\r\nUNION ALL SELECT ") + row;
    if (!update)
        return QStringLiteral("DELETE %1 FROM %1, (%2) AS kq_rows \r\nWHERE (%3)")
            .arg(name, values, condition);
    return QStringLiteral("UPDATE %1, (%2) AS kq_rows \r\nSET %3 \r\nWHERE (%4)")
        .arg(name, values, set, condition);
}

// Whether the UPDATE (or DELETE, on PostgreSQL and MariaDB) joins on the values of its rows.
// Each row's condition is then read before any row changes: a row that writes a column of a
// unique key could be found otherwise than by its own statement after the rows before it, so
// it never joins.
bool Joins(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st)
{
    if (!rules.updateByJoin || (st.kind == KQRowChangeKind::Delete &&
                                args.target->m_connection->m_dbType == KQ_DB_SQLITE))
        return false;
    for (const KQConditionCell& w : st.written)
        if (w.column < 0 || w.column >= static_cast<int>(args.targetList->columns.size()) ||
            args.run->InUniqueKey(args.target,
                                  args.targetList->columns[static_cast<size_t>(w.column)].caption))
            return false;
    // PostgreSQL: the values go as texts, each cast to its column's type.
    return args.target->m_connection->m_dbType != KQ_DB_POSTGRESQL ||
           std::none_of(st.markerTypes.begin(), st.markerTypes.end(),
                        [](const QString& t) { return t.isEmpty(); });
}

// Whether the row's statement may wait to go with the next rows' statements.
bool Joinable(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st)
{
    if (st.status != KQRowChangeStatus::Ready || st.expectedRows != 1 || st.bind.empty() ||
        st.bind.size() != st.values.size() ||
        st.bind.size() > KQMostStatementMarkers(args.target->m_connection->m_dbType) / 2)
        return false;
    switch (st.kind) {
    case KQRowChangeKind::Insert:
        return rules.inserts && !st.rowValues.isEmpty() && args.sourceList != args.targetList;
    case KQRowChangeKind::Delete:
        return rules.deletes && st.notFound && !st.condition.isEmpty();
    case KQRowChangeKind::Update:
        return rules.updates && st.notFound && !st.condition.isEmpty() &&
               !st.setList.isEmpty() &&
               (rules.updateInOneText || Joins(rules, args, st));
    case KQRowChangeKind::None:
        break;
    }
    return false;
}

// The copy's rows in CopyOrder, each built and run; the rows whose statements may go together
// (Joinable, one text in a row) wait and go as one statement under a savepoint. That statement
// stands only when it changed one row for each of them; else (an error, a trigger that skipped
// a row, a row changed meanwhile) the savepoint is rolled back and each row runs on its own, so
// that the row that fails is named and says what it says run alone.
class RowCopier
{
public:
    RowCopier(const KQCopyRowsJob& job, KQRowChangeArgs& args, KQCopyRowsResult& out,
              const BatchRules& rules)
        : m_job(job), m_args(args), m_out(out), m_rules(rules),
          m_target(args.target->m_connection)
    {
        m_waiting.reserve(kBatchRows);
    }

    void Run()
    {
        const bool together = !m_job.script && m_args.run &&
                              (m_rules.inserts || m_rules.deletes || m_rules.updates);
        for (const int row : CopyOrder(m_job, m_args)) {
            // A stop between rows: the rows built before it was seen run, as each would have
            // run before it alone.
            if (StopAsked()) {
                if (Flush())
                    Stopped();
                return;
            }
            m_args.row = row;
            if (together) {
                KQRowChangeArgs pinned = m_args;
                pinned.pinnedOnly = true;
                KQRowStatement st;
                switch (KQCopyRowChange(m_args.sourceList, m_args.targetList, row)) {
                case KQRowChangeKind::Update:
                    st = KQUpdateDataRow(pinned);
                    break;
                case KQRowChangeKind::Insert:
                    st = KQInsertDataRow(pinned);
                    break;
                case KQRowChangeKind::Delete:
                    st = KQDeleteDataRow(pinned);
                    break;
                case KQRowChangeKind::None:
                    break;
                }
                if (Joinable(m_rules, m_args, st)) {
                    const size_t most = st.kind == KQRowChangeKind::Delete &&
                                                m_target->m_dbType == KQ_DB_SQLITE
                                            ? kSqliteOrRows
                                            : kBatchRows;
                    if (!m_waiting.empty() &&
                        (m_waiting.front().st.sql != st.sql || m_waiting.size() >= most ||
                         (m_waiting.size() + 1) * st.bind.size() >
                             KQMostStatementMarkers(m_target->m_dbType)) &&
                        !Flush(true))
                        return;
                    m_waiting.push_back({row, std::move(st)});
                    m_waiting.back().st.Rebind();
                    continue;
                }
            }
            // A row that goes alone runs after the rows before it (its count, its questions).
            if (!Flush())
                return;
            m_args.row = row;
            const KQRowSyncResult r = KQSynchronizeDataRows(m_args, m_job.script);
            if (r.skipped)
                continue;
            if (r.refused) {
                m_out.stopped = true;
                return;
            }
            if (!Done(row, r))
                return;
        }
        Flush();
    }

private:
    bool StopAsked() const { return m_job.context && m_job.context->stopRequested(); }

    // The run ends at a stop asked for: true then.
    bool Stopped()
    {
        if (!StopAsked())
            return false;
        m_out.stopped = true;
        m_out.userStop = true;
        return true;
    }

    // The row's result into the run's; false when the run ends there.
    bool Done(int row, const KQRowSyncResult& r)
    {
        if (!r.ok) {
            m_out.result = 0;
            m_out.failingRow = row;
            m_out.errorText = r.errorText;
            m_out.statement = r.errorSql;
            // A statement cancelled by the stop (or one that failed while it was asked for):
            // the run ends as stopped, with what the driver said.
            if (m_job.context && m_job.context->stopRequested()) {
                m_out.stopped = true;
                m_out.userStop = true;
                m_out.errorText = QStringLiteral("The copy was stopped while a statement ran.");
                if (!r.errorText.isEmpty())
                    m_out.errorText += QStringLiteral("\r\n") + r.errorText;
            }
            return false;
        }
        m_out.done.push_back(row);
        if (m_job.context)
            m_job.context->step(1);
        return true;
    }

    // Runs the rows waiting; false when the run ends. ahead: on PostgreSQL, a statement of
    // several rows may still run when this returns (the next rows are built meanwhile); the
    // next Flush waits for it first, so statements run in the rows' order as before.
    bool Flush(bool ahead = false)
    {
        std::vector<BatchRow> rows;
        rows.swap(m_waiting);
        m_waiting.reserve(kBatchRows);
        if (!Finish())
            return false;
        if (rows.empty())
            return true;
        if (rows.size() >= 2) {
            const bool byJoin = rows.front().st.kind != KQRowChangeKind::Insert &&
                                Joins(m_rules, m_args, rows.front().st);
            if (ahead && m_target->m_dbType == KQ_DB_POSTGRESQL) {
                // The thread uses the connection alone until Finish: the rows after these are
                // only built from the lists meanwhile.
                m_running = std::async(std::launch::async,
                                       [this, byJoin, rows = std::move(rows),
                                        hold = KQTraceHold::Current()]() mutable {
                                           // Its trace lines go where the run's would.
                                           KQTraceHold::Member member(hold);
                                           Batch b;
                                           b.state = Together(rows, byJoin, &b.end);
                                           b.rowNumbers.reserve(rows.size());
                                           for (const BatchRow& r : rows)
                                               b.rowNumbers.push_back(r.row);
                                           // Rows that stand go here, not on the builder.
                                           if (b.state == 0)
                                               b.rows = std::move(rows);
                                           else
                                               std::vector<BatchRow>().swap(rows);
                                           return b;
                                       });
                return true;
            }
            Batch b;
            b.state = Together(rows, byJoin, &b.end);
            for (const BatchRow& r : rows)
                b.rowNumbers.push_back(r.row);
            if (b.state == 0)
                b.rows = std::move(rows);
            return Ended(b);
        }
        return Alone(rows);
    }

    // How a statement of several rows ended.
    struct Batch
    {
        int state = 0; // 1 done, -1 the run ends (end says why), 0 taken back
        KQRowSyncResult end;
        std::vector<int> rowNumbers;
        std::vector<BatchRow> rows; // state 0: the rows, to run alone
    };

    // Waits for the statement of several rows that runs ahead (if one does) and takes its
    // outcome; false when the run ends.
    bool Finish()
    {
        if (!m_running.valid())
            return true;
        Batch b = m_running.get();
        return Ended(b);
    }

    // The outcome of a statement of several rows into the run's; false when the run ends.
    bool Ended(Batch& b)
    {
        if (b.state > 0) {
            m_out.done.insert(m_out.done.end(), b.rowNumbers.begin(), b.rowNumbers.end());
            if (m_job.context)
                m_job.context->step(static_cast<std::int64_t>(b.rowNumbers.size()));
            return true;
        }
        if (b.state < 0) {
            Done(b.rowNumbers.front(), b.end);
            return false;
        }
        return Alone(b.rows);
    }

    // Each row on its own statement; false when the run ends.
    bool Alone(const std::vector<BatchRow>& rows)
    {
        for (const BatchRow& b : rows) {
            if (Stopped())
                return false;
            m_args.row = b.row;
            KQRowSyncResult r;
            r.kind = b.st.kind;
            r.statement = b.st.sql;
            RunBuilt(m_args, m_target, b.st, r);
            if (!Done(b.row, r))
                return false;
        }
        return true;
    }

    // The rows as one statement: 1 done, -1 the run ends (*end: the failure to report at the
    // first row), 0 taken back (each row runs alone). Only the connection and the rows: it may
    // run on a thread of its own (Flush).
    int Together(const std::vector<BatchRow>& rows, bool byJoin, KQRowSyncResult* end)
    {
        std::vector<KQBoundValue> bind;
        std::vector<KQValue> arrays;
        const bool update = rows.front().st.kind == KQRowChangeKind::Update;
        const QString text =
            JoinedText(*m_target, m_args.targetRowsName, byJoin, m_rules, rows, &bind, &arrays);
        if (text.isEmpty() ||
            m_target->ExecDirect(QStringLiteral("SAVEPOINT ") + kSavepoint, nullptr) != 1)
            return 0;
        // PostgreSQL plans the join of a table's rows with a thousand rows of values as a hash
        // join over the whole table (measured: 100,000 rows, 52 ms against 9 ms for a lookup
        // of each row by its key), which grows with the table, not with the rows copied. The
        // settings last until the copy's transaction ends.
        if (byJoin && m_target->m_dbType == KQ_DB_POSTGRESQL && !m_plannedByKey)
            m_plannedByKey =
                m_target->ExecDirect(QStringLiteral("SET LOCAL enable_hashjoin = off"), nullptr) ==
                    1 &&
                m_target->ExecDirect(QStringLiteral("SET LOCAL enable_mergejoin = off"),
                                     nullptr) == 1;
        const std::int64_t n = static_cast<std::int64_t>(rows.size());
        std::int64_t changed = -1;
        int results = 1;
        QString error;
        const bool several = update && !byJoin;
        const int ran = several
                            ? m_args.run->ExecuteAll(text, bind, &changed, &results, &error)
                            : m_args.run->Execute(text, bind, &changed, &error);
        if (ran && changed == n && results == (several ? n : 1) &&
            m_target->ExecDirect(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, nullptr) ==
                1)
            return 1;
        if (!ran)
            KQTrace("~~~~~~Connection %s Error '%s' in a statement of %d rows\n",
                    m_target->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                    static_cast<int>(n));
        // Cancelled by the stop: the run ends as a statement the stop cancelled ends it. A
        // wait for a lock that ran out ends it too (each row alone would wait again), as does a
        // failure the server answered by rolling back the whole transaction (a deadlock).
        if (!ran && ((m_job.context && m_job.context->stopRequested()) ||
                     KQFailedStatementEnded(m_target) != KQFailureEnded::Statement)) {
            end->errorText = error;
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        QString undoError;
        const bool undone = m_target->ExecDirect(QStringLiteral("ROLLBACK TO SAVEPOINT ") +
                                                     kSavepoint,
                                                 &undoError) == 1;
        // A trigger's writes into a table without transactions outlived the savepoint: its rows
        // are not run again (they would write there twice); the run ends and rolls back.
        if (undone && m_target->RollbackKeptChanges()) {
            end->errorText =
                (error.isEmpty() ? kCantExecute : error) +
                QStringLiteral("\r\nThe statement of %1 rows was taken back, but tables without "
                               "transactions keep what it wrote, so its rows are not run again.")
                    .arg(n);
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        if (!undone) {
            // What the statement left cannot be told apart: the run fails and rolls back.
            end->errorText = (error.isEmpty() ? kCantExecute : error) +
                             QStringLiteral("\r\nThe changes of %1 rows could not be taken back: %2")
                                 .arg(n)
                                 .arg(undoError);
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        m_target->ExecDirect(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, nullptr);
        // The rollback took back settings made under the savepoint too.
        m_plannedByKey = false;
        return 0;
    }

    const KQCopyRowsJob& m_job;
    KQRowChangeArgs& m_args;
    KQCopyRowsResult& m_out;
    const BatchRules& m_rules;
    KQConnection* m_target;
    std::vector<BatchRow> m_waiting;
    bool m_plannedByKey = false;
    // The statement of several rows that runs ahead (Flush); declared last, so that it ends
    // before anything it uses goes.
    std::future<Batch> m_running;
};

// The rules of the run on the target table (job.script: none).
BatchRules RulesFor(const KQCopyRowsJob& job, KQTableInfo* target, const QString& name,
                    const KQTableUndo& undo, bool inTransaction)
{
    BatchRules rules;
    KQConnection* c = target->m_connection;
    if (job.script || !inTransaction || !undo.CanUndo() || !KQIsBaseTable(target))
        return rules;
    bool yes = false;
    switch (c->m_dbType) {
    case KQ_DB_POSTGRESQL:
        yes = KQRowCountsAddUp(c, name);
        rules.updateByJoin = true;
        rules.updateInOneText = true;
        break;
    case KQ_DB_MYSQL:
        yes = KQStrictSqlMode(c);
        rules.updateByJoin = true;
        break;
    case KQ_DB_SQLITE: {
        // UPDATE ... FROM (and 32,766 markers a statement) came with 3.33; a trigger could
        // change another row of the table while the joined rows' conditions were read already.
        odbc::Statement st(*c->Database());
        std::optional<QString> version;
        const QStringList parts =
            odbc::Succeeded(KQQueryFirstText(st, QStringLiteral("SELECT sqlite_version()"),
                                             &version)) &&
                    version
                ? version->split(u'.')
                : QStringList();
        const auto from = [&parts](int major, int minor) {
            return parts.size() >= 2 && (parts[0].toInt() > major ||
                                         (parts[0].toInt() == major && parts[1].toInt() >= minor));
        };
        yes = from(3, 33);
        rules.rowsAsJson = from(3, 38);
        if (const KQColumnArray* columns = target->m_columnCache)
            for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("oid"),
                                        QStringLiteral("_rowid_")}) {
                bool taken = false;
                for (int i = 0; i < columns->GetOrigCount() && !taken; ++i)
                    taken = columns->GetOrigAt(i)->columnName.compare(alias,
                                                                    Qt::CaseInsensitive) == 0;
                if (!taken) {
                    rules.rowIdName = alias;
                    break;
                }
            }
        QString plain = target->m_name;
        plain.replace(u'\'', QLatin1String("''"));
        const std::optional<std::int64_t> triggers = QueryNumber(
            c, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                              "tbl_name = '%1' COLLATE NOCASE")
                   .arg(plain));
        rules.updateByJoin = true;
        rules.updates = triggers.value_or(1) == 0;
        break;
    }
    default:
        break;
    }
    rules.inserts = yes;
    rules.deletes = yes && !job.deletePreview;
    rules.updates = yes && (c->m_dbType != KQ_DB_SQLITE || rules.updates);
    return rules;
}

// What the copy's target holds after its run, in words for the outcome record.
QString CopyHolds(const KQCopyRowsJob& job, const KQCopyRowsResult& out, const QString& table)
{
    // keptText is a sentence; the record's holds is a part of one.
    QString kept = out.keptText;
    while (kept.endsWith(QLatin1Char('.')))
        kept.chop(1);
    if (job.script)
        return out.done.empty() ? QStringLiteral("no script was written")
                                : QStringLiteral("the statements are in the script, not run");
    if (out.ranNotKnown >= 0)
        return kept;
    QString holds;
    if (out.rolledBack)
        holds = QStringLiteral("the table '%1' is as it was").arg(table);
    else if (!kept.isEmpty())
        holds = kept;
    else if (out.stopped && out.done.size() < static_cast<size_t>(out.marked))
        holds = QStringLiteral("the rows after the stop did not run");
    if (out.rolledBack && !kept.isEmpty())
        holds += QStringLiteral("; ") + kept;
    return holds;
}

KQCopyRowsResult CopyMarkedRows(const KQCopyRowsJob& job);

} // namespace

KQCopyRowsResult KQCopyMarkedRows(const KQCopyRowsJob& job)
{
    KQCopyRowsResult out = CopyMarkedRows(job);
    KQRunOutcome& o = out.outcome;
    o.unit = QStringLiteral("rows");
    o.planned = out.marked;
    // A No to a question stops the run as Stop does; a failure after Stop is the stop.
    o.end = out.stopped ? KQRunOutcome::End::Stopped
            : out.result == 0 ? KQRunOutcome::End::Failed
                              : KQRunOutcome::End::Finished;
    o.standingKnown = out.ranNotKnown < 0;
    o.standing = o.standingKnown ? static_cast<std::int64_t>(out.done.size()) : out.ranNotKnown;
    KQTableInfo* target = job.direction == 1 ? job.left : job.right;
    o.holds = CopyHolds(job, out, target ? target->m_name : QString());
    return out;
}

namespace {

KQCopyRowsResult CopyMarkedRows(const KQCopyRowsJob& job)
{
    KQCopyRowsResult out;
    out.marked = static_cast<int>(job.rows.size());
    const bool toLeft = job.direction == 1;
    if (job.direction != 1 && job.direction != 2)
        return out;
    KQTableInfo* source = toLeft ? job.right : job.left;
    KQTableInfo* target = toLeft ? job.left : job.right;
    KQRowChangeArgs args;
    args.source = source;
    args.target = target;
    args.sourceList = toLeft ? job.rightList : job.leftList;
    args.targetList = toLeft ? job.leftList : job.rightList;
    args.afterCount = job.afterCount;
    args.deletePreview = job.deletePreview;
    if (!source || !target || !target->m_connection || !args.sourceList || !args.targetList) {
        out.result = 0;
        out.errorText = kCantExecute;
        return out;
    }
    AttachColumns sourceColumns(source);
    AttachColumns targetColumns(target);
    KQConnection* connection = target->m_connection;
    if (job.script)
        job.script->SetTarget(connection->m_dbType);
    args.targetName = KQGetQualifiedName(connection, target->m_name, 1);
    args.targetRowsName = KQRowsName(connection, target->m_name, args.targetName);

    // Whether a failure could be undone, known before the run writes.
    const KQTableUndo undo =
        job.script ? KQTableUndo() : KQGetTableUndo(connection, target->m_name);
    // A rollback that left the rows that ran in the table: they are done (and unmarked), and
    // the message says why.
    const auto rollBack = [&](KQRollback rollback) {
        out.rolledBack = KQChangesUndone(undo, rollback);
        if (out.rolledBack) {
            out.done.clear();
            const QString elsewhere = KQKeptElsewhereText(connection, undo, rollback);
            if (!elsewhere.isEmpty())
                out.keptText = elsewhere + QStringLiteral(".");
        } else if (rollback == KQRollback::Failed && undo.state != KQTableUndo::KeepsChanges) {
            // Lost during the COMMIT: nothing is marked copied, since none is known to be.
            out.keptText = QStringLiteral("the session was lost during the COMMIT, so whether "
                                          "they stay in the table '%1' is not known.")
                               .arg(target->m_name);
            out.ranNotKnown = static_cast<int>(out.done.size());
            out.done.clear();
        } else if (undo.CanUndo()) {
            out.keptText = QStringLiteral("the server could not roll back every change of the "
                                          "table '%1', so they stay.")
                               .arg(target->m_name);
        } else {
            out.keptText = undo.KeepsText() + QStringLiteral(", so they stay.");
        }
    };
    CopyRun run(connection, job);
    try {
        // The run's prepared statements go before its transaction ends.
        std::unique_ptr<KQRowChangeRun> rowRun;
        if (!job.script)
            rowRun = std::make_unique<KQRowChangeRun>(connection, run.Watch());
        args.run = rowRun.get();
        const BatchRules rules =
            RulesFor(job, target, args.targetName, undo, run.InTransaction());
        RowCopier(job, args, out, rules).Run();
        args.run = nullptr;
    } catch (const std::exception& e) {
        out.result = 0;
        out.errorText = QString::fromUtf8(e.what());
    } catch (...) {
        out.result = 0;
        out.errorText = QStringLiteral("Unknown exception");
    }
    // The rows done in list order, as the caller takes them.
    std::sort(out.done.begin(), out.done.end());
    if (out.result == 0) {
        // A failed run keeps nothing where it can: every row stays marked.
        if (run.InTransaction()) {
            // Before COMMIT a lost session's transaction was rolled back by the server.
            rollBack(KQRollbackBeforeCommit(run.Rollback()));
        } else if (job.script) {
            // As a run on the target would be rolled back, no script is left of it.
            job.script->Abandon();
            out.done.clear();
        }
        return out;
    }
    if (run.InTransaction() && !run.Commit()) {
        out.result = 0;
        out.errorText = KQGetOdbcErrorText(nullptr, connection);
        out.statement = QStringLiteral("COMMIT");
        out.failingRow = -1;
        rollBack(run.Rollback());
    }
    return out;
}

} // namespace
