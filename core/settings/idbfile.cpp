#include "core/settings/idbfile.h"

#include "core/appcontext.h"
#include "core/settings/storecontext.h"
#include "platform/writefailure.h"
#include "core/documents/workspace.h"
#include "core/sqlite/sqlitedb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>
#include <set>

namespace {

std::mutex g_reportLock;
KQIdbProblemReporter g_reporter;        // guarded by g_reportLock
std::set<QString> g_reportedPaths;      // guarded by g_reportLock

enum class FileKind { Missing, Empty, Settings, Foreign, Unreadable };

// A settings file begins with the SQLite 3 header; a file of no bytes is one that another
// connection has just made and not yet written.
FileKind examineFile(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unreadable;
    const QByteArray head = file.read(16);
    if (head.isEmpty() && file.size() == 0)
        return FileKind::Empty;
    static const QByteArray sqlite3Header("SQLite format 3\0", 16);
    if (head == sqlite3Header)
        return FileKind::Settings;
    // A file that another connection is making right now can be read here half-written (its
    // first bytes not there yet, or the file grown after the read). SQLite's own read lock waits
    // for that connection's write; then SQLite says whether the file is a database.
    file.close();
    KQSqliteDb db(path, false);
    if (db.IsOpen() && db.HasTable(QStringLiteral("DB_VERSION")) >= 0) {
        QFile again(path);
        if (again.open(QIODevice::ReadOnly) && again.read(16) == sqlite3Header)
            return FileKind::Settings;
    }
    return FileKind::Foreign;
}

// A workspace's settings file comes with a folder that may have come from elsewhere: it is used
// only when it is a regular file of its own (a link would have it made, or written, wherever the
// link points) and holds nothing that runs or computes while the program reads and writes it
// (a trigger, a view). Empty when the file may be used (a missing file too: it is made);
// otherwise why not.
QString WorkspaceIdbProblem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("it is a link");
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() == 0)
        return {};
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {}; // not SQLite, or unreadable: the header check tells
    }
    sqlite3_stmt* st = nullptr;
    QString problem;
    static const char kOthers[] =
        "SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table', 'index')";
    if (sqlite3_prepare_v2(db, kOthers, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) > 0)
        problem = QStringLiteral("it holds a trigger or a view");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return problem;
}

// SQLite's answers for a file whose content is broken (SQLITE_CORRUPT, SQLITE_NOTADB).
bool IsDamaged(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == 11 || primary == 26;
}

const char kCreateVersionTable[] =
    "CREATE TABLE DB_VERSION (\"DATA_NAME\" VARCHAR (255) DEFAULT '' NOT NULL, "
    "\"DATA\"      VARCHAR (255) DEFAULT '' NOT NULL, \"MIN\"       VARCHAR (11)  , "
    "\"MAX\"       VARCHAR (11)   )";

} // namespace

QString KQGetAppIdbPath()
{
    QString folder = KQGetStoreAppPath();
    if (folder.isEmpty())
        return QString();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Vym.idb");
}

QString KQMakeWorkspaceIdbPath(const QString& folder, const QString& name)
{
    QString file = name;
    for (QChar& c : file) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String(".."))
        file = QStringLiteral("Workspace");
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir + file + QStringLiteral(".idb");
}

QString KQGetWorkspaceIdbPath(const QString& path)
{
    if (!path.isEmpty())
        return path;
    KQWorkspace* ws = KQGetStoreWorkspace();
    if (!ws)
        return QString();
    return KQCarryOverWorkspaceIdb(ws);
}

QString KQGetLegacyWorkspaceIdbPath(const KQWorkspace* workspace)
{
    return KQMakeWorkspaceIdbPath(KQGetWorkspaceDirectory(workspace),
                                  KQGetWorkspaceName(workspace));
}

QString KQGetWorkspaceIdbPathOf(const KQWorkspace* workspace)
{
    if (!workspace || workspace->GetFileName().isEmpty())
        return KQGetLegacyWorkspaceIdbPath(workspace);
    // The descriptor's name without its ".vym"; any other name is kept whole, so the settings
    // file can never be the descriptor itself.
    QString base = workspace->GetFileName();
    if (base.endsWith(QLatin1String(".vym"), Qt::CaseInsensitive))
        base.chop(4);
    return KQMakeWorkspaceIdbPath(KQGetWorkspaceDirectory(workspace), base);
}

QString KQCarryOverWorkspaceIdb(const KQWorkspace* workspace)
{
    const QString own = KQGetWorkspaceIdbPathOf(workspace);
    const QString legacy = KQGetLegacyWorkspaceIdbPath(workspace);
    const QFileInfo ownInfo(own);
    const QFileInfo legacyInfo(legacy);
    if (own == legacy || ownInfo.exists() || ownInfo.isSymLink() || legacyInfo.isSymLink()
        || !legacyInfo.isFile() || examineFile(legacy) != FileKind::Settings)
        return own;
    // The copy is made under a name of its own and only then given the descriptor's name, which
    // a copy made by another process at the same time keeps.
    const QString part =
        QStringLiteral("%1.carry-%2").arg(own).arg(QCoreApplication::applicationPid());
    QFile::remove(part);
    bool copied = false;
    {
        KQSqliteDb source(legacy, false);
        copied = source.IsOpen() && source.Exec(QStringLiteral("VACUUM INTO ?"), {part});
        if (!copied)
            KQTrace("Settings database: '%s' was not carried over to '%s': %s\n",
                    legacy.toUtf8().constData(), own.toUtf8().constData(),
                    source.GetErrorText().toUtf8().constData());
    }
    if (!copied || !QFile::rename(part, own))
        QFile::remove(part);
    else
        KQTrace("Settings database: '%s' starts as a copy of '%s'\n", own.toUtf8().constData(),
                legacy.toUtf8().constData());
    return own;
}

QString KQResolveIdbPath(int type, const QString& path)
{
    switch (type) {
    case KQ_SCOPE_APPLICATION:
        return KQGetAppIdbPath();
    case KQ_SCOPE_WORKSPACE:
    case KQ_SCOPE_CONNECTION:
        return KQGetWorkspaceIdbPath(path);
    default:
        return QString();
    }
}

KQIdbProblemReporter KQSetIdbProblemReporter(KQIdbProblemReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_reportLock);
    KQIdbProblemReporter previous = std::move(g_reporter);
    g_reporter = std::move(reporter);
    return previous;
}

QStringList KQSplitIdbChunks(const QString& text)
{
    QStringList chunks;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype len = std::min<qsizetype>(KQIdbFile::kChunkLength, text.size() - pos);
        if (pos + len < text.size() && len > 1 && text.at(pos + len - 1).isHighSurrogate()
            && text.at(pos + len).isLowSurrogate())
            --len;
        chunks.append(text.mid(pos, len));
        pos += len;
    }
    return chunks;
}

KQIdbFile::KQIdbFile(int type, const QString& path)
    : m_type(type)
    , m_explicitPath(path)
    , m_path(KQResolveIdbPath(type, path))
{
    if (m_path.isEmpty()) {
        m_errorText = (type == KQ_SCOPE_WORKSPACE || type == KQ_SCOPE_CONNECTION)
            ? QStringLiteral("No workspace is open, so there is no workspace settings file.")
            : QStringLiteral("No settings file for storage type %1.").arg(type);
        return;
    }
    if (type == KQ_SCOPE_WORKSPACE || type == KQ_SCOPE_CONNECTION) {
        const QString problem = WorkspaceIdbProblem(m_path);
        if (!problem.isEmpty()) {
            KQTrace("Settings database: %s - %s\n", m_path.toUtf8().constData(),
                    problem.toUtf8().constData());
            ReportProblem(QStringLiteral("File (%1) is not a settings database of this version; it "
                                         "was left unchanged."));
            return;
        }
    }
    switch (examineFile(m_path)) {
    case FileKind::Missing:
        Create();
        break;
    case FileKind::Empty:
        // Made by another connection that has not written it yet: complete it the same way;
        // the write transaction waits for the other one and then finds its rows.
        if (Open())
            EnsureVersionTable();
        break;
    case FileKind::Foreign:
        ReportProblem(QStringLiteral("File (%1) is not a settings database of this version; it "
                                     "was left unchanged."));
        return;
    case FileKind::Unreadable:
        ReportProblem(QStringLiteral("File (%1) cannot be read as a settings database; it was "
                                     "left unchanged."));
        return;
    case FileKind::Settings:
        break;
    }
    if (Open() && m_db->HasTable(QStringLiteral("DB_VERSION")) < 0
        && IsDamaged(m_db->GetErrorCode()))
        ReportProblem(QStringLiteral("File (%1) is damaged; it was left unchanged, and the "
                                     "settings it holds cannot be read or written."));
}

KQIdbFile::~KQIdbFile() = default;

bool KQIdbFile::IsOpen() const
{
    return m_db && m_db->IsOpen();
}

bool KQIdbFile::Exists() const
{
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

bool KQIdbFile::Delete(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    return QFile::remove(path);
}

void KQIdbFile::TakeDbError()
{
    m_errorText = m_db ? m_db->GetErrorText() : QString();
}

bool KQIdbFile::Open()
{
    if (IsOpen())
        return true;
    m_db = std::make_unique<KQSqliteDb>(m_path, false);
    if (!m_db->IsOpen()) {
        m_db.reset();
        m_errorText = QStringLiteral("File (%1) not found.").arg(m_path);
        KQTrace("Settings database: %s\n", m_errorText.toUtf8().constData());
        return false;
    }
    return true;
}

bool KQIdbFile::Create()
{
    if (m_path.isEmpty())
        return false;
    if (m_type == KQ_SCOPE_APPLICATION)
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    const bool existed = QFileInfo::exists(m_path);
    m_db = std::make_unique<KQSqliteDb>(m_path, true);
    if (!m_db->IsOpen()) {
        TakeDbError();
        m_db.reset();
        return false;
    }
    if (EnsureVersionTable())
        return true;
    // A new file that could not be completed goes again, unless another connection has
    // written it meanwhile.
    const QString error = m_errorText;
    m_db.reset();
    if (!existed && QFileInfo(m_path).size() == 0)
        Delete(m_path);
    m_errorText = error;
    return false;
}

bool KQIdbFile::EnsureVersionTable()
{
    return EnsureTableOnce(QStringLiteral("DB_VERSION"), [this] {
        KQSqliteDb* db = m_db.get();
        if (!db->Exec(QString::fromLatin1(kCreateVersionTable)))
            return false;
        const QString insert =
            QStringLiteral("INSERT INTO \"DB_VERSION\" (\"DATA_NAME\",\"DATA\") VALUES (?,?)");
        return db->Exec(insert, {QStringLiteral("PRODUCT_NAME"), KQSqlText(KQGetProductTitle())})
            && db->Exec(insert, {QStringLiteral("VERSION"), KQSqlText(KQGetStoreProductVersion())})
            && db->Exec(insert, {QStringLiteral("BUILD"), KQSqlText(KQGetStoreBuild())});
    });
}

int KQIdbFile::HasTable(const QString& table)
{
    if (!IsOpen() || table.isNull())
        return 0;
    const int found = m_db->HasTable(table);
    if (found < 0)
        TakeDbError();
    return found;
}

bool KQIdbFile::NoteWrite(bool ok)
{
    QString reason;
    if (!ok)
        reason = !IsOpen() ? QStringLiteral("it cannot be opened as a settings database")
            : !m_errorText.isEmpty() ? m_errorText
                                     : QStringLiteral("the change was not written");
    KQNoteSettingsWrite(m_path, ok, reason);
    return ok;
}

bool KQIdbFile::WriteTransaction(const std::function<bool()>& work)
{
    if (!IsOpen())
        return NoteWrite(false);
    if (!m_db->BeginImmediate()) {
        TakeDbError();
        return NoteWrite(false);
    }
    m_inTransaction = true;
    const bool done = work() && m_db->Commit();
    m_inTransaction = false;
    if (done) {
        TakeDbError();
        return NoteWrite(true);
    }
    m_db->Rollback();
    TakeDbError();
    // Work that stopped without a failure of the database (a duplicate it refused, say) is
    // no failed write.
    const bool refused = m_db->GetErrorCode() == 0;
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("The change was not written.");
    return refused ? false : NoteWrite(false);
}

bool KQIdbFile::EnsureTableOnce(const QString& table, const std::function<bool()>& make)
{
    if (HasTable(table) == 1)
        return true;
    if (!IsOpen())
        return false;
    return WriteTransaction([&] {
        const int found = m_db->HasTable(table);
        if (found < 0)
            return false;
        return found == 1 || make();
    });
}

void KQIdbFile::ReportProblem(const QString& text)
{
    m_db.reset();
    m_errorText = text.arg(m_path);
    KQIdbProblemReporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_reportLock);
        if (!g_reportedPaths.insert(QFileInfo(m_path).absoluteFilePath()).second)
            return;
        reporter = g_reporter;
    }
    KQTrace("%s\n", m_errorText.toUtf8().constData());
    {
        // The writes to it that fail from now on were told with this.
        KQSettingsFailureToldHere told;
        KQNoteSettingsWrite(m_path, false, m_errorText);
    }
    if (reporter)
        reporter(m_errorText);
}
