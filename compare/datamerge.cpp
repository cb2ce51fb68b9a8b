#include "compare/datamerge.h"
#include "compare/datamergepages.h"

#include "compare/progress.h"
#include "compare/stop.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

std::int32_t MemberKind(std::int32_t kind)
{
    switch (kind) {
    case KQ_OBJ_TABLES:
        return KQ_OBJ_TABLE;
    case KQ_OBJ_VIEWS:
        return KQ_OBJ_VIEW;
    case KQ_OBJ_VIRTUALTABLES:
        return KQ_OBJ_VIRTUALTABLE;
    default:
        return kind;
    }
}


int FindName(const QStringList& names, const QString& name)
{
    int at = names.indexOf(name);
    if (at < 0)
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
    return at;
}

// Appends a column's shown text to a run as one cell.
// The cell's length (its bytes end the run) goes to length when given.
KQCellKind AppendCell(const KQRecordset* rs, int column, std::string& run,
                      std::size_t* length = nullptr)
{
    const std::size_t at = KQCellRun::Open(run);
    const KQCellKind kind = rs->AppendValueText(column, run);
    if (kind == KQCellKind::Null)
        run.append(KQ_NULL_TEXT);
    if (length)
        *length = run.size() - at;
    KQCellRun::Close(run, at);
    return kind;
}

// A value from a cell's shown text and kind.
void SetValue(KQValue& v, KQCellKind kind, std::string_view text)
{
    switch (kind) {
    case KQCellKind::Null:
        v.SetNull();
        break;
    case KQCellKind::Binary:
        v.SetBinary(QByteArray::fromHex(
            QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()))));
        break;
    case KQCellKind::Text:
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            v.SetLatin1Text(text.data(), static_cast<qsizetype>(text.size()));
        else
            v.SetText(KQFromUtf8Bytes(text.data(), static_cast<qsizetype>(text.size())));
        break;
    }
}

std::atomic<KQMergeCountHook> g_countHook{nullptr};
std::atomic<KQMergeAheadHook> g_aheadHook{nullptr};
std::atomic<KQMergeReadEndHook> g_readEndHook{nullptr};

} // namespace

namespace kqmerge {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

const char* SideName(int side)
{
    return side == 0 ? "left" : "right";
}

bool KeyNumber(const KQValue& v, std::int64_t* out)
{
    if (v.isNull() || v.isBinary())
        return false;
    bool ok = false;
    const qlonglong n = v.text().trimmed().toLongLong(&ok);
    if (ok)
        *out = n;
    return ok;
}

KQMergeAheadHook AheadHook()
{
    return g_aheadHook.load();
}

KQMergeCountHook CountHook()
{
    return g_countHook.load();
}

} // namespace kqmerge

using namespace kqmerge;

KQMergeCountHook KQSetMergeCountHook(KQMergeCountHook hook)
{
    return g_countHook.exchange(hook);
}

KQMergeAheadHook KQSetMergeAheadHook(KQMergeAheadHook hook)
{
    return g_aheadHook.exchange(hook);
}

KQMergeReadEndHook KQSetMergeReadEndHook(KQMergeReadEndHook hook)
{
    return g_readEndHook.exchange(hook);
}

void KQMergeRow::GetValues(std::vector<KQValue>* values) const
{
    std::vector<std::string_view> texts;
    KQCellRun::Split(cells, &texts);
    values->resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        SetValue((*values)[i], kinds[i], i < texts.size() ? texts[i] : std::string_view());
}

QStringList KQMergeRow::GetIdentifiers() const
{
    QStringList list;
    std::vector<std::string_view> texts;
    if (KQCellRun::Split(identifiers, &texts))
        for (const std::string_view t : texts)
            list << KQFromUtf8Bytes(t.data(), static_cast<qsizetype>(t.size()));
    return list;
}

KQDataMerge::KQDataMerge(const KQMergeSetup& setup, KQCompareProgress* progress,
                         KQCompareStop* stop)
    : m_setup(setup), m_progress(progress), m_stop(stop), m_held(progress)
{
    m_table = {setup.left, setup.right};
}

KQDataMerge::~KQDataMerge()
{
    Close();
    RestoreKinds();
}

void KQDataMerge::RestoreKinds()
{
    if (!m_kindsChanged)
        return;
    m_kindsChanged = false;
    for (int s = 0; s < 2; ++s)
        m_table[static_cast<size_t>(s)]->SetKind(m_savedKind[static_cast<size_t>(s)]);
}

void KQDataMerge::Close()
{
    SettleCounts(true);
    StopReaders();
    for (int s = 0; s < 2; ++s) {
        JoinAhead(s);
        for (std::unique_ptr<KQRecordset>* cursor :
             {&m_cursor[static_cast<size_t>(s)], &m_ahead[static_cast<size_t>(s)].cursor}) {
            std::unique_ptr<KQRecordset>& rs = *cursor;
            if (!rs)
                continue;
            if (m_stop)
                m_stop->Unregister(rs.get());
            rs->Close();
            rs.reset();
        }
        m_ahead[static_cast<size_t>(s)].connection.reset();
        m_file[static_cast<size_t>(s)].reset(); // ends its read transaction
        // The copy goes before its connection.
        m_paging[static_cast<size_t>(s)].copy.reset();
        // The read's snapshot ends with it: an open transaction on the side's own connection
        // would hold the tables it read against others' changes of their structure (a DROP
        // TABLE waits for it).
        Paging& paging = m_paging[static_cast<size_t>(s)];
        if (paging.snapshot && m_own[static_cast<size_t>(s)] &&
            m_own[static_cast<size_t>(s)]->Database() &&
            m_own[static_cast<size_t>(s)]->Database()->isConnected()) {
            QString error;
            if (m_own[static_cast<size_t>(s)]->ExecDirect(QStringLiteral("ROLLBACK"), &error) != 1)
                KQTrace("Data Compare: the %s side's snapshot could not be ended: %s\n",
                        SideName(s), U8(error).constData());
            paging.snapshot = false;
        }
    }
    // In the reverse order: two sides on one session give it back its own setting last.
    for (int s = 1; s >= 0; --s)
        if (!m_sortLength[static_cast<size_t>(s)].isEmpty()) {
            KQRestoreSortLength(m_table[static_cast<size_t>(s)]->m_connection,
                                m_sortLength[static_cast<size_t>(s)]);
            m_sortLength[static_cast<size_t>(s)].clear();
        }
}

void KQDataMerge::Prepare()
{
    for (int s = 0; s < 2; ++s) {
        KQTableInfo* t = m_table[static_cast<size_t>(s)];
        m_savedKind[static_cast<size_t>(s)] = t->GetKind();
        m_side[static_cast<size_t>(s)].tableName = t->m_name;
        const std::int32_t k = t->GetKind();
        m_side[static_cast<size_t>(s)].isVirtual =
            k == KQ_OBJ_VIRTUALTABLES || k == KQ_OBJ_VIRTUALTABLE || k == KQ_OBJ_VIRTUALFIELD;
    }
    const QByteArray ln = U8(m_side[0].tableName), rn = U8(m_side[1].tableName);
    if (m_setup.silentTraces)
        KQTrace("<><><><><<><><><>Data Compare START Left Table '%s' Right Table '%s'\n",
                ln.constData(), rn.constData());
    else
        KQTrace("<><><><><Data Compare START Left Table '%s' Right Table '%s'\n", ln.constData(),
                rn.constData());
    m_kindsChanged = true;
    for (int s = 0; s < 2; ++s)
        m_table[static_cast<size_t>(s)]->SetKind(MemberKind(m_savedKind[static_cast<size_t>(s)]));
    if (m_progress && !m_setup.silentTraces)
        m_progress->PreparationCompar();

    if (m_setup.rowIdentifiers)
        for (int s = 0; s < 2; ++s) {
            KQTableInfo* t = m_table[static_cast<size_t>(s)];
            const KQCatalogKindScope kindScope(t->m_connection, t->GetKind());
            KQGetUniqInfo(t, &m_side[static_cast<size_t>(s)].identifierNames,
                          m_setup.options.nDataUseRowId);
        }
    KQMergeKeys keys;
    QString error;
    if (!KQChooseMergeKeys(m_table[0], m_table[1], m_setup.automaticKeys ? 1 : 0, &keys, &error))
        throw KQException(error, 1, 0);
    m_side[0].keys = keys.left;
    m_side[1].keys = keys.right;
    m_order[0] = keys.leftOrder;
    m_order[1] = keys.rightOrder;
    for (int s = 0; s < 2; ++s)
        PrepareSide(s);
    m_chosenClasses[0] = keys.classes.left;
    m_chosenClasses[1] = keys.classes.right;
    // Text keys stay in code point order on every driver (the result lists and reports show
    // rows in the comparison's order): a MariaDB side's text keys go through a numbered copy.
    OpenServerReads();
    PreparePaging(0, keys.classes.left);
    PreparePaging(1, keys.classes.right);
    OpenFiles();
    OpenOwnConnections();
    CountSides();
    // Counts beside the read write these lines once they are known (SettleCounts).
    if (!m_besideCounts)
        for (const std::string& line : CountTraceLines())
            KQTrace("%s", line.c_str());
}

void KQDataMerge::PrepareSide(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    KQTableInfo* t = m_table[static_cast<size_t>(side)];
    KQConnection* c = t->m_connection;
    // Both sides may share one connection: each reads its catalog under its own kind.
    const KQCatalogKindScope kindScope(c, t->GetKind());
    if (info.isVirtual) {
        info.select =
            KQGetConSettingString(kqcon::CustomTableSection(c ? c->m_dataSourceName : QString()),
                                  t->m_name, QString(), 0);
        info.qualifiedName = t->m_name;
        m_countSql[static_cast<size_t>(side)] = KQSelectParser(info.select).BuildCountQuery();
    } else {
        // SQLite's approximate columns are read with every digit, through an expression the
        // driver describes as a text: the cursor is told their type.
        // PostgreSQL's DATE columns are read as time stamps, which the driver reads with
        // their era.
        KQMergeOrder& order = m_order[static_cast<size_t>(side)];
        order.exactReadFields.clear();
        const bool sqlite = c && c->m_dbType == KQ_DB_SQLITE;
        const bool postgres = c && c->m_dbType == KQ_DB_POSTGRESQL;
        if (sqlite || postgres) {
            KQColumnArray described;
            KQGetOrigColumns(c, t->m_name, &described);
            for (int i = 0; i < described.GetOrigCount(); ++i) {
                const KQOrigColumn* column = described.GetOrigAt(i);
                const int type = column->sqlType;
                if (sqlite ? type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE
                           : type == SQL_TYPE_DATE || type == SQL_DATE)
                    order.exactReadFields << column->columnName;
            }
        }
        info.select =
            KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &order, &info.layout);
        // Read from the file, a REAL column is the column itself: its doubles come whole.
        m_fileSelect[static_cast<size_t>(side)].clear();
        if (c && (c->m_dbType == KQ_DB_POSTGRESQL || c->m_dbType == KQ_DB_MYSQL))
            m_fileSelect[static_cast<size_t>(side)] = info.select; // the same statement
        if (sqlite) {
            KQMergeOrder plain = order;
            plain.exactReadFields.clear();
            KQSelectLayout same; // the columns in the same places
            m_fileSelect[static_cast<size_t>(side)] =
                KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &plain, &same);
        }
        info.columnTypes.clear();
        if (!order.exactReadFields.isEmpty()) {
            int at = info.layout.firstField;
            for (const KQTableField& f : t->Fields()) {
                if (!f.enabled)
                    continue;
                if (order.exactReadFields.contains(f.name)) {
                    info.columnTypes.resize(static_cast<size_t>(at) + 1, 0);
                    info.columnTypes[static_cast<size_t>(at)] = sqlite ? SQL_DOUBLE : SQL_TYPE_DATE;
                }
                ++at;
            }
        }
        info.qualifiedName = KQGetQualifiedName(c, t->m_name, 1);
        m_countSql[static_cast<size_t>(side)] =
            c ? KQBuildRecordCountSql(info.qualifiedName, QString(), c->m_startDelimiter,
                                      c->m_endDelimiter, KQTableText::Quoted)
              : QString();
    }
    // The catalog's descriptions of the table's (or the virtual table's) columns; each cursor
    // column takes its own once the cursor is open.
    KQColumnArray& catalog = m_catalog[static_cast<size_t>(side)];
    catalog.DeleteAll();
    if (c)
        KQGetOrigColumns(c, t->m_name, &catalog);
}

void KQDataMerge::PairColumnDescriptions(int side)
{
    // By name, never by position: the table may have columns the descriptor does not list
    // (added since the tree was read), and a virtual table lists its columns in its own order
    // and may hold some the catalog cannot describe. A column without a catalog description
    // keeps the cursor's own.
    const KQRecordset* rs = m_cursor[static_cast<size_t>(side)].get();
    const KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    const KQColumnArray& catalog = m_catalog[static_cast<size_t>(side)];
    KQColumnArray& columns = m_columns[static_cast<size_t>(side)];
    columns.DeleteAll();
    std::vector<bool> taken(static_cast<size_t>(catalog.GetOrigCount()), false);
    auto find = [&](const QString& name, Qt::CaseSensitivity cs) {
        for (int i = 0; i < catalog.GetOrigCount(); ++i)
            if (!taken[static_cast<size_t>(i)] &&
                catalog.GetOrigAt(i)->columnName.compare(name, cs) == 0)
                return i;
        return -1;
    };
    for (int v = 0; v < info.valueNames.size(); ++v) {
        const QString& name = info.valueNames[v];
        int at = find(name, Qt::CaseSensitive);
        if (at < 0)
            at = find(name, Qt::CaseInsensitive);
        if (at >= 0)
            taken[static_cast<size_t>(at)] = true;
        // A virtual table's column the catalog could not find comes with its name only.
        const KQOrigColumn* described = at >= 0 ? catalog.GetOrigAt(at) : nullptr;
        KQFieldInfo field;
        rs->GetODBCFieldInfo(info.layout.firstField + v, field);
        if (described && (described->sqlType != 0 || described->sqlDataType != 0)) {
            // A column that either description calls fixed-length character (the cursor's
            // type, the catalog's type, or the name it was declared with: the SQLite driver
            // calls a CHAR(n) column VARCHAR) is compared as a CHAR, without its pad.
            const int catalogType =
                described->sqlType != 0 ? described->sqlType : described->sqlDataType;
            const bool padded = KQIsPaddedTextType(field.m_nSQLType) ||
                                KQIsPaddedTextColumn(catalogType, described->typeName);
            if (padded && !KQIsPaddedTextType(catalogType) &&
                KQGetValueClass(catalogType) == KQValueClass::Text) {
                KQOrigColumn fixed = *described;
                fixed.sqlType = fixed.sqlDataType = static_cast<std::int16_t>(
                    KQIsPaddedTextType(field.m_nSQLType) ? field.m_nSQLType : SQL_CHAR);
                columns.AddOrigColumn(fixed);
            } else {
                columns.AddOrigColumn(*described);
            }
            continue;
        }
        KQOrigColumn own;
        own.columnName = field.m_strName;
        own.sqlType = field.m_nSQLType;
        own.sqlDataType = field.m_nSQLType;
        own.columnSize = static_cast<std::int32_t>(
            std::min<SQLULEN>(field.m_nPrecision, std::numeric_limits<std::int32_t>::max()));
        own.decimalDigits = field.m_nScale;
        columns.AddOrigColumn(own);
        KQTrace("Data Compare: the %s column '%s' has no catalog description; the cursor's is "
                "used\n",
                SideName(side), U8(name).constData());
    }
}

void KQDataMerge::OpenOwnConnections()
{
    // A streaming result holds its connection until it is read to its end: a side of such a
    // connection reads through a connection of its own, so that the other side (when the two
    // share one), the navigator and everything else that uses the table's connection meanwhile
    // never meet an open result.
    // A MariaDB side read in pages reads on a connection of its own too (PlaceSide).
    for (int s = 0; s < 2; ++s) {
        PlaceSide(s);
        KQConnection* c = m_table[static_cast<size_t>(s)]->m_connection;
        if (!c || !c->Database() || !c->Database()->streamsResults() ||
            m_own[static_cast<size_t>(s)] || m_paging[static_cast<size_t>(s)].snapshot)
            continue;
        QString error;
        m_own[static_cast<size_t>(s)] = c->OpenCompanion(&error);
        if (!m_own[static_cast<size_t>(s)]) {
            KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, s);
            ex.SetDetail(QStringLiteral("A second connection for the read could not be opened: ") +
                         error);
            KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
            throw ex;
        }
    }
}

void KQDataMerge::OpenFiles()
{
    for (int s = 0; s < 2; ++s) {
        const auto i = static_cast<size_t>(s);
        KQMergeSideInfo& info = m_side[i];
        KQConnection* c = m_table[i]->m_connection;
        info.fromFile = false;
        info.fileName.clear();
        info.whyNotFromFile.clear();
        if (!c || c->m_dbType != KQ_DB_SQLITE || m_file[i])
            continue;
        if (info.isVirtual || m_fileSelect[i].isEmpty())
            info.whyNotFromFile = QStringLiteral("a query of the user's");
        else if (m_paging[i].on)
            info.whyNotFromFile = QStringLiteral("read in pages");
        else
            m_file[i] = KQSqliteFile::Open(c, &info.whyNotFromFile);
        if (m_file[i]) {
            info.fromFile = true;
            info.fileName = static_cast<const KQSqliteFile*>(m_file[i].get())->FileName();
            KQTrace("Data Compare: the %s table is read from the SQLite file '%s'\n", SideName(s),
                    U8(info.fileName).constData());
        } else {
            KQTrace("Data Compare: the %s table is read through ODBC: %s\n", SideName(s),
                    U8(info.whyNotFromFile).constData());
        }
    }
}

void KQDataMerge::OpenServerReads()
{
    for (int s = 0; s < 2; ++s) {
        const auto i = static_cast<size_t>(s);
        KQMergeSideInfo& info = m_side[i];
        KQConnection* c = m_table[i]->m_connection;
        info.native = false;
        info.nativeRoute.clear();
        info.whyNotNative.clear();
        if (!c || (c->m_dbType != KQ_DB_POSTGRESQL && c->m_dbType != KQ_DB_MYSQL) || m_file[i])
            continue;
        if (info.isVirtual || m_fileSelect[i].isEmpty())
            info.whyNotNative = QStringLiteral("a query of the user's");
        else if (m_setup.paging == KQMergeSetup::Paging::Always)
            info.whyNotNative = QStringLiteral("read in pages");
        else
            m_file[i] = KQNativeRead::Open(c, &info.whyNotNative);
        if (m_file[i]) {
            info.native = true;
            info.nativeRoute = m_file[i]->RouteName();
            KQTrace("Data Compare: the %s table is read through %s\n", SideName(s),
                    U8(info.nativeRoute).constData());
        } else {
            KQTrace("Data Compare: the %s table is read through ODBC: %s\n", SideName(s),
                    U8(info.whyNotNative).constData());
        }
    }
}

KQNativeRead* KQDataMerge::CountingRead(int side) const
{
    const auto s = static_cast<size_t>(side);
    return m_side[s].fromFile ? m_file[s].get() : nullptr;
}

KQConnection* KQDataMerge::ReadingConnection(int side) const
{
    const auto s = static_cast<size_t>(side);
    return m_own[s] ? m_own[s].get() : m_table[s]->m_connection;
}

bool KQDataMerge::Open()
{
    const KQTraceHold::Member held(TraceHold());
    // Counts beside the read that are known by now let the run go on in its written order.
    SettleCounts(false);
    bool opened = false;
    try {
        opened = OpenCursors();
    } catch (...) {
        SettleCounts(true);
        throw;
    }
    if (!opened)
        SettleCounts(true);
    return opened;
}

bool KQDataMerge::OpenCursors()
{
    if (m_stopped)
        return false;
    if (m_progress) {
        m_held.StopButtonEnable(false);
        m_held.CancelButtonEnable(false);
    }
    const QByteArray ln = U8(m_side[0].tableName), rn = U8(m_side[1].tableName);
    if (!m_setup.silentTraces)
        KQTrace("<><><><><Data Compare get cursors START Left Table '%s' Right Table '%s'\n",
                ln.constData(), rn.constData());
    for (int s = 0; s < 2; ++s)
        m_cursor[static_cast<size_t>(s)] = MakeCursor(s, ReadingConnection(s));
    bool opened[2] = {false, false};
    if (!SidesShareAConnection()) {
        // Each side opens on its own connection at the same time: a long ORDER BY on one side
        // does not wait for the other. A failing side waits for the other to finish opening;
        // the failure of the left side is the one reported when both fail.
        std::exception_ptr errors[2];
        KQTraceHold* hold = TraceHold();
        std::thread left([&, hold] {
            const KQTraceHold::Member held(hold);
            try {
                opened[0] = OpenSide(0);
            } catch (...) {
                errors[0] = std::current_exception();
            }
        });
        try {
            opened[1] = OpenSide(1);
        } catch (...) {
            errors[1] = std::current_exception();
        }
        left.join();
        for (const std::exception_ptr& e : errors)
            if (e)
                std::rethrow_exception(e);
    } else {
        opened[0] = OpenSide(0);
        opened[1] = opened[0] && OpenSide(1);
    }
    if (!opened[0] || !opened[1]) {
        m_stopped = true;
        return false;
    }
    SettleCounts(false);
    if (!m_setup.silentTraces)
        KQTrace("<><><><><Data Compare get cursors FINISH Left Table '%s' Right Table '%s'\n",
                ln.constData(), rn.constData());
    if (m_progress) {
        m_held.StopButtonEnable(true);
        m_held.CancelButtonEnable(true);
        // Held until the counts are known, and given with them.
        m_held.SetPogressRange(m_side[0].expected, m_side[1].expected);
    }
    return true;
}

std::unique_ptr<KQRecordset> KQDataMerge::MakeCursor(int side, KQConnection* connection)
{
    auto rs = std::make_unique<KQRecordset>(connection);
    odbc::CursorOptions options;
    options.rowArraySize = m_setup.blockRows;
    // The driver fetches the next block while the reader makes the rows of this one; two
    // sides on one connection are read in turn on one thread, and so stay there.
    options.prefetch = !SidesShareAConnection();
    options.columnTypes = m_side[static_cast<size_t>(side)].columnTypes;
    rs->SetCursorOptions(options);
    if (m_file[static_cast<size_t>(side)])
        rs->SetNativeRead(m_file[static_cast<size_t>(side)].get(),
                          m_fileSelect[static_cast<size_t>(side)]);
    if (m_stop)
        m_stop->Register(rs.get());
    return rs;
}

bool KQDataMerge::OpenSide(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    if (info.select.trimmed().isEmpty())
        throw KQException(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
    KQRecordset* raw = m_cursor[static_cast<size_t>(side)].get();
    Paging& paging = m_paging[static_cast<size_t>(side)];
    const bool paged = paging.on;
    paging.rows = 0;
    StartSideSnapshot(side);
    if (paging.ranges) {
        // The largest key now: ranges end there (an empty table reads one page).
        std::optional<std::int64_t> largest;
        std::int64_t changed = 0;
        QString error;
        paging.ranges = ReadingConnection(side)->ExecBound(paging.maxKeySql, {}, &changed, &error,
                                                            &largest) == 1 &&
                        largest.has_value();
        if (paging.ranges)
            paging.maxKey = *largest;
    }
    KQConnection* reading = ReadingConnection(side);
    KQNativeRead* native = info.native ? m_file[static_cast<size_t>(side)].get() : nullptr;
    if (native && m_sortBytes[static_cast<size_t>(side)] > 0) {
        // The native session is the read's own: its setting ends with it.
        QString error;
        if (!native->Exec(KQSortLengthSql(m_sortBytes[static_cast<size_t>(side)]), &error))
            KQTrace("Data Compare: the %s side's session sorts by its own length: %s\n",
                    SideName(side), U8(error).constData());
    } else if (!paged && reading->m_dbType == KQ_DB_MYSQL &&
               m_sortBytes[static_cast<size_t>(side)] > 0) {
        // A whole read sorts by whole values (a text key longer than MariaDB sorts by would
        // come in no order); the session's own setting comes back when the read ends.
        QString error;
        QString* before = reading == m_table[static_cast<size_t>(side)]->m_connection
                              ? &m_sortLength[static_cast<size_t>(side)]
                              : nullptr;
        if (!KQRaiseSortLength(reading, m_sortBytes[static_cast<size_t>(side)], &error, before))
            KQTrace("Data Compare: the %s side's session sorts by its own length: %s\n",
                    SideName(side), U8(error).constData());
    }
    if (paged && paging.numbered) {
        bool stopped = false;
        if (!OpenNumberedPage(side, 0, true, &stopped) && stopped)
            return false;
        if (paging.total == 0 && !raw->IsOpen()) {
            // An empty copy: its page statement, for the columns' descriptions.
            const KQValue zero = [] {
                KQValue v;
                v.SetText(QStringLiteral("0"));
                return v;
            }();
            std::vector<KQBoundValue> none(2);
            for (KQBoundValue& b : none) {
                b.value = &zero;
                b.asInteger = true;
            }
            try {
                KQDriverCallScope call(m_stop, raw);
                raw->Open(paging.copy->PageSql(), none);
            } catch (const std::exception& e) {
                if (raw->IsStopped() || (m_stop && m_stop->requested()))
                    return false;
                Fail(side, e);
            }
        }
    } else {
        try {
            KQDriverCallScope call(m_stop, raw);
            if (paged)
                ++info.pagesOpened;
            raw->Open(paged ? PageSql(side, true) : info.select);
            if (paged)
                info.pages = 1;
        } catch (const std::exception& e) {
            if (raw->IsStopped() || (m_stop && m_stop->requested()))
                return false;
            Fail(side, e);
        }
    }
    if (raw->IsStopped())
        return false;
    if (info.native && !raw->NativeRefused().isEmpty()) {
        info.native = false;
        info.whyNotNative = raw->NativeRefused();
        KQTrace("Data Compare: the %s table is read through ODBC: %s\n", SideName(side),
                U8(info.whyNotNative).constData());
    }
    // A side read on a reader thread outside a snapshot opens its pages ahead on a second
    // connection; without one it reads page after page. A snapshot is one connection's.
    Ahead& ahead = m_ahead[static_cast<size_t>(side)];
    if (paged && paging.ahead && !paging.snapshot && !SidesShareAConnection() &&
        !ahead.cursor) {
        QString error;
        ahead.connection = ReadingConnection(side)->OpenCompanion(&error);
        if (ahead.connection)
            ahead.cursor = MakeCursor(side, ahead.connection.get());
        else
            KQTrace("Data Compare: no second connection for the %s table's pages: %s\n",
                    SideName(side), U8(error).constData());
    }
    // Cursor columns: the identifiers of their own first, then the compared fields.
    const int idCount = info.layout.firstField;
    KQFieldInfo field;
    info.identifierTypes.clear();
    for (const int column : info.layout.identifiers) {
        raw->GetODBCFieldInfo(column, field);
        info.identifierTypes.push_back(field.m_nSQLType);
    }
    for (int i = idCount; i < raw->GetODBCFieldCount(); ++i) {
        raw->GetODBCFieldInfo(i, field);
        info.valueNames << field.m_strName;
    }
    PairColumnDescriptions(side);
    std::vector<int>& positions = m_keyPositions[static_cast<size_t>(side)];
    std::vector<KQValueClass>& classes = m_keyClasses[static_cast<size_t>(side)];
    positions.clear();
    classes.clear();
    for (int k = 0; k < info.keys.GetCount(); ++k) {
        int at = FindName(info.valueNames, info.keys.GetName(k));
        if (at < 0)
            at = static_cast<int>(info.keys.GetIndex(k));
        if (at < 0 || at >= info.valueNames.size())
            throw KQException(QStringLiteral("The left and right keys differ: (%1) and (%2).")
                                  .arg(m_side[0].keys.GetNames().join(QStringLiteral(", ")),
                                       m_side[1].keys.GetNames().join(QStringLiteral(", "))),
                              1, side);
        positions.push_back(at);
        // A key column the cursor or the catalog calls fixed-length character matches and
        // orders without its pad.
        KQValueClass keyClass = raw->GetValueClass(idCount + at);
        const KQOrigColumn* described = m_columns[static_cast<size_t>(side)].GetOrigAt(at);
        if (keyClass == KQValueClass::Text && described &&
            KQIsPaddedTextType(described->sqlType != 0 ? described->sqlType
                                                       : described->sqlDataType))
            keyClass = KQValueClass::Padded;
        // A SQLite column that keeps numbers though the cursor calls it a text is ordered as the
        // keys were chosen (KQChooseMergeKeys): by value where the other side's key is a number.
        const int dbType = m_table[static_cast<size_t>(side)]->m_connection->m_dbType;
        KQValueClass orderClass = KQKeyOrderClass(dbType, keyClass);
        const std::vector<KQValueClass>& chosen = m_chosenClasses[static_cast<size_t>(side)];
        if (dbType == KQ_DB_SQLITE && orderClass == KQValueClass::Text &&
            static_cast<size_t>(k) < chosen.size() &&
            chosen[static_cast<size_t>(k)] == KQValueClass::Exact)
            orderClass = KQValueClass::Exact;
        classes.push_back(orderClass);
    }
    return true;
}

void KQDataMerge::Fail(int side, const std::exception& e)
{
    if (const auto* db = dynamic_cast<const odbc::DbError*>(&e)) {
        KQException ex =
            KQMakeDbException(*db, side, m_table[static_cast<size_t>(side)]->m_connection);
        // A native read's own session lost is the read's connection lost, whatever the ODBC
        // connection beside it says.
        if (m_side[static_cast<size_t>(side)].native &&
            db->sqlState().startsWith(QLatin1String("08")))
            ex.SetConnectionLost(true);
        KQTrace("~~~~~~Error Data Compare: GetRow from %s cursor\n", SideName(side));
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    }
    if (const auto* kq = dynamic_cast<const KQException*>(&e))
        throw *kq;
    KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
    ex.SetDetail(QString::fromUtf8(e.what()));
    throw ex;
}

// The reader of one side on its own thread: it alone uses the side's recordset (and so its
// connection) while it runs, and hands whole blocks to the merge through a queue of at most
// kQueueBlocks blocks (or half a page of rows, for a side read in pages).
struct KQDataMerge::Reader
{
    static constexpr std::size_t kQueueBlocks = 4;
    // A side read in pages may queue more, up to about half a page of rows: while it waits for
    // its next page the merge goes on with them, and the other side's reader with its rows.
    std::size_t queuedRows = 0;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<KQMergeBlock> blocks;
    std::vector<KQMergeBlock> spare; // blocks the merge is done with, for the reader to refill
    bool finished = false;           // no blocks come after the queued ones
    bool stopped = false;            // the read ended on a stop, not at the end of the data
    bool abort = false;              // the merge is over: stop reading
    std::exception_ptr error;
};

void KQDataMerge::ReadRow(int side, KQMergeBlock& block, const KQRowKey* previous)
{
    const KQRecordset* rs = m_cursor[static_cast<size_t>(side)].get();
    const KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    const int idCount = static_cast<int>(info.layout.identifiers.size());
    const int valueCount = static_cast<int>(info.valueNames.size());
    const std::size_t index = block.count;
    KQMergeBlock::Span& span = block.spans[index];
    std::string& data = block.data;
    span.identifiers = data.size();
    if (idCount > 0) {
        KQCellRun::Begin(data, idCount);
        for (const int column : info.layout.identifiers)
            AppendCell(rs, column, data);
    }
    span.identifiersLength = data.size() - span.identifiers;
    span.cells = data.size();
    KQCellRun::Begin(data, valueCount);
    // The kinds follow the cells; their place is kept while the cells are written.
    m_read[static_cast<size_t>(side)].kinds.resize(static_cast<size_t>(valueCount));
    KQCellKind* kinds = m_read[static_cast<size_t>(side)].kinds.data();
    // The key values come from the cells' texts (the same texts the cursor's values show), so
    // that the cursor is read once.
    const std::vector<int>& positions = m_keyPositions[static_cast<size_t>(side)];
    std::vector<KQValue>& keyValues = m_read[static_cast<size_t>(side)].keyValues;
    keyValues.resize(positions.size());
    KQRowKey& key = block.keys[index];
    key.resize(positions.size());
    for (int i = 0; i < valueCount; ++i) {
        std::size_t length = 0;
        kinds[i] = AppendCell(rs, info.layout.firstField + i, data, &length);
        for (size_t k = 0; k < positions.size(); ++k)
            if (positions[k] == i)
                SetValue(keyValues[k], kinds[i],
                         std::string_view(data).substr(data.size() - length, length));
    }
    span.cellsLength = data.size() - span.cells;
    span.kinds = data.size();
    data.append(reinterpret_cast<const char*>(kinds), static_cast<std::size_t>(valueCount));
    for (size_t k = 0; k < positions.size(); ++k)
        KQFillKeyItem(keyValues[k], m_keyClasses[static_cast<size_t>(side)][k], &key[k]);
    const std::int64_t number = ++m_read[static_cast<size_t>(side)].count;
    if (key.empty())
        return;
    if (previous && KQCompareKeys(*previous, key) > 0) {
        KQTrace("~~~~~~Error Data Compare: %s key %s after %s\n", SideName(side),
                U8(KQRowKeyTraceText(key)).constData(),
                U8(KQRowKeyTraceText(*previous)).constData());
        throw KQException(
            QStringLiteral("The rows of the %1 table are not in key order at row %2: the database "
                           "sorts the key differently.")
                .arg(QLatin1String(SideName(side)))
                .arg(number),
            1, side);
    }
}

// The views of a block's rows, made where the block stays while the merge walks it (a moved
// buffer may move its bytes).
void KQDataMerge::SealBlock(int side, KQMergeBlock& block)
{
    const auto valueCount =
        static_cast<std::size_t>(m_side[static_cast<size_t>(side)].valueNames.size());
    block.rows.resize(block.count);
    const char* base = block.data.data();
    for (std::size_t i = 0; i < block.count; ++i) {
        const KQMergeBlock::Span& span = block.spans[i];
        KQMergeRow& row = block.rows[i];
        row.identifiers = std::string_view(base + span.identifiers, span.identifiersLength);
        row.cells = std::string_view(base + span.cells, span.cellsLength);
        row.kinds = std::span<const KQCellKind>(
            reinterpret_cast<const KQCellKind*>(base + span.kinds), valueCount);
        row.key = &block.keys[i];
    }
}

bool KQDataMerge::ReadBlock(int side, KQMergeBlock& block, bool onMergeThread)
{
    KQRecordset* rs = m_cursor[static_cast<size_t>(side)].get();
    const std::size_t size = m_setup.blockRows ? m_setup.blockRows : 1;
    // A block ends after a megabyte of cells too: the readers queue a few blocks, and a block
    // of a thousand rows of large values would hold far more than the pages they came from.
    constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
    // A block is refilled in place: its buffer and key lists keep their room.
    block.count = 0;
    block.data.clear();
    // Room for every row first: a row's key is checked against the one before it in place.
    if (block.keys.size() < size) {
        block.keys.resize(size);
        block.spans.resize(size);
    }
    const std::atomic<bool>& abort = m_read[static_cast<size_t>(side)].abort;
    Paging& paging = m_paging[static_cast<size_t>(side)];
    bool stopped = false;
    while (rs && block.count < size && block.data.size() < kBlockBytes) {
        if (abort.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (rs->IsEOF()) {
            if (!NextPage(side, onMergeThread, &stopped))
                break;
            rs = m_cursor[static_cast<size_t>(side)].get(); // may be the one opened ahead
        }
        // The key before is the block's last row, or at a block's start the copy kept from the
        // block before (whose rows may be refilled meanwhile).
        const KQRowKey& kept = m_read[static_cast<size_t>(side)].previousKey;
        const KQRowKey* previous =
            block.count ? &block.keys[block.count - 1]
                        : (m_read[static_cast<size_t>(side)].count ? &kept : nullptr);
        const std::size_t before = block.data.size();
        ReadRow(side, block, previous);
        ++block.count;
        ++paging.rows;
        paging.bytes += block.data.size() - before;
        KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
        info.largestPage = std::max(info.largestPage, paging.bytes);
        if (paging.ranges && paging.rows == 1 && !m_read[static_cast<size_t>(side)].keyValues.empty())
            KeyNumber(m_read[static_cast<size_t>(side)].keyValues[0], &paging.pageFirst);
        if (m_ahead[static_cast<size_t>(side)].cursor && !paging.ranges &&
            !m_ahead[static_cast<size_t>(side)].started &&
            paging.rows == std::min(paging.limit, kAheadAfterRows))
            StartAhead(side);
        if (Advance(side, onMergeThread)) {
            stopped = true;
            break;
        }
    }
    if (block.count)
        m_read[static_cast<size_t>(side)].previousKey = block.keys[block.count - 1];
    return stopped || (rs && rs->IsStopped());
}

void KQDataMerge::ReaderLoop(int side, KQTraceHold* hold)
{
    const KQTraceHold::Member held(hold);
    // Named for debuggers and profilers.
    pthread_setname_np(pthread_self(), side ? "kq-read-right" : "kq-read-left");
    Reader& r = *m_reader[static_cast<size_t>(side)];
    const Paging& paging = m_paging[static_cast<size_t>(side)];
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(r.lock);
                r.changed.wait(lock, [&] {
                    return r.abort || r.blocks.size() < Reader::kQueueBlocks ||
                           (paging.on && 2 * r.queuedRows < paging.limit);
                });
                if (r.abort) {
                    r.finished = true;
                    r.stopped = true;
                    r.changed.notify_all();
                    return;
                }
            }
            KQMergeBlock block;
            {
                std::lock_guard<std::mutex> lock(r.lock);
                if (!r.spare.empty()) {
                    block = std::move(r.spare.back());
                    r.spare.pop_back();
                }
            }
            const bool stopped = ReadBlock(side, block, false);
            const bool end = stopped || SideEnded(side);
            std::lock_guard<std::mutex> lock(r.lock);
            if (block.count) {
                r.queuedRows += block.count;
                r.blocks.push_back(std::move(block));
            }
            if (end) {
                r.finished = true;
                r.stopped = stopped;
            }
            r.changed.notify_all();
            if (end)
                return;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(r.lock);
        r.error = std::current_exception();
        r.finished = true;
        r.changed.notify_all();
    }
}

void KQDataMerge::StartReaders()
{
    // Two sides on one connection are read in turn on the merge thread.
    if (!m_cursor[0] || !m_cursor[1] || SidesShareAConnection())
        return;
    for (int s = 0; s < 2; ++s) {
        m_read[static_cast<size_t>(s)].abort = false;
        m_reader[static_cast<size_t>(s)] = std::make_unique<Reader>();
        m_reader[static_cast<size_t>(s)]->thread = std::thread(&KQDataMerge::ReaderLoop, this, s, TraceHold());
    }
}

void KQDataMerge::StopReaders()
{
    for (int s = 0; s < 2; ++s)
        if (m_reader[static_cast<size_t>(s)]) {
            Reader& r = *m_reader[static_cast<size_t>(s)];
            m_read[static_cast<size_t>(s)].abort = true;
            std::lock_guard<std::mutex> lock(r.lock);
            r.abort = true;
            r.changed.notify_all();
        }
    for (int s = 0; s < 2; ++s) {
        std::unique_ptr<Reader>& r = m_reader[static_cast<size_t>(s)];
        if (!r)
            continue;
        // A reader sees the abort between two rows; only one that stays inside a driver call
        // (a slow fetch) for a while is stopped, and only a driver that survives it has that
        // call cancelled (KQRecordset::Stop); on the others the fetch is waited for.
        bool finished;
        {
            std::unique_lock<std::mutex> lock(r->lock);
            finished = r->changed.wait_for(lock, std::chrono::milliseconds(250),
                                           [&] { return r->finished; });
        }
        if (!finished) {
            std::lock_guard<std::mutex> lock(m_cursorSwap[static_cast<size_t>(s)]);
            if (m_cursor[static_cast<size_t>(s)])
                m_cursor[static_cast<size_t>(s)]->Stop();
        }
        if (r->thread.joinable())
            r->thread.join();
        r.reset();
        JoinAhead(s);
    }
}

bool KQDataMerge::TakeBlock(int side)
{
    SettleCounts(false);
    KQMergeBlock& block = m_block[static_cast<size_t>(side)];
    m_blockPos[static_cast<size_t>(side)] = 0;
    Reader* r = m_reader[static_cast<size_t>(side)].get();
    if (!r) {
        if (ReadBlock(side, block, true))
            m_stopped = true;
    } else {
        std::unique_lock<std::mutex> lock(r->lock);
        // The finished block goes back to the reader, whose thread made its values.
        if (!block.data.empty())
            r->spare.push_back(std::move(block));
        block = KQMergeBlock();
        // A stop request must end the wait even while a reader sits in a slow fetch.
        while (r->blocks.empty() && !r->finished) {
            if (m_stop && m_stop->requested()) {
                m_stopped = true;
                return false;
            }
            // Counts that became known while the reader waits for its rows are told now.
            if (m_besideCounts && m_countsRunning.load(std::memory_order_acquire) == 0) {
                lock.unlock();
                SettleCounts(false);
                lock.lock();
                continue;
            }
            r->changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (!r->blocks.empty()) {
            block = std::move(r->blocks.front());
            r->blocks.pop_front();
            r->queuedRows -= block.count;
            r->changed.notify_all();
        } else if (r->error) {
            std::exception_ptr error = r->error;
            lock.unlock();
            std::rethrow_exception(error);
        } else if (r->stopped) {
            m_stopped = true;
        }
    }
    if (!block.count)
        return false;
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    info.largestBlock = std::max(info.largestBlock, block.data.size());
    SealBlock(side, block);
    const auto count = static_cast<std::int64_t>(block.count);
    m_side[static_cast<size_t>(side)].rowsRead += count;
    if (m_progress) {
        FlushAmounts();
        if (side == 0)
            m_held.PogressStepLeft(count);
        else
            m_held.PogressStepRight(count);
    }
    return true;
}

const KQMergeRow* KQDataMerge::Next(int side)
{
    const auto s = static_cast<size_t>(side);
    if (m_blockPos[s] >= m_block[s].count && !TakeBlock(side))
        return nullptr;
    return &m_block[s].rows[m_blockPos[s]++];
}

bool KQDataMerge::Advance(int side, bool onMergeThread)
{
    KQRecordset* rs = m_cursor[static_cast<size_t>(side)].get();
    try {
        // On the merge thread a stop request stops the running call itself (cancelled where the
        // driver survives that); a reader's call is stopped by the merge when it sees the request.
        KQDriverCallScope call(onMergeThread ? m_stop : nullptr, rs);
        rs->MoveNext();
    } catch (const std::exception& e) {
        if (rs->IsStopped())
            return true;
        if (onMergeThread && m_stop && m_stop->requested())
            return true;
        Fail(side, e);
    }
    return rs->IsStopped();
}

void KQDataMerge::FlushAmounts()
{
    if (m_progress && m_pendingDifferences)
        m_held.AddDifferenceAmount(m_pendingDifferences);
    if (m_progress && m_pendingMissing)
        m_held.AddMissingAmount(m_pendingMissing);
    m_pendingDifferences = m_pendingMissing = 0;
}

KQMergeEnd KQDataMerge::Run(KQDataMergeSink& sink)
{
    const KQTraceHold::Member held(TraceHold());
    KQMergeEnd end = KQMergeEnd::Stopped;
    if (!m_stopped) {
        StartReaders();
        try {
            end = Merge(sink);
            StopReaders();
        } catch (...) {
            StopReaders();
            SettleCounts(true);
            throw;
        }
        if (const KQMergeReadEndHook hook = g_readEndHook.load())
            for (int s = 0; s < 2; ++s)
                hook(s, ReadingConnection(s));
    }
    // A count beside the read that outlasts it is waited for: the run's figures are whole.
    SettleCounts(true);
    if (m_countStopped && end == KQMergeEnd::Complete) {
        // A stop request ended a count: the run was stopped before it had all it reports.
        m_stopped = true;
        end = KQMergeEnd::Stopped;
    }
    return end;
}

KQMergeEnd KQDataMerge::Merge(KQDataMergeSink& sink)
{
    const KQMergeRow* row[2] = {nullptr, nullptr};
    bool has[2] = {false, false};
    bool ended[2] = {false, false};
    KQMergeEnd end = KQMergeEnd::Complete;
    while (true) {
        if (m_stop && m_stop->requested()) {
            end = KQMergeEnd::Stopped;
            break;
        }
        for (int s = 0; s < 2; ++s)
            if (!has[s] && !ended[s]) {
                row[s] = Next(s);
                has[s] = row[s] != nullptr;
                ended[s] = !has[s];
            }
        if (m_stopped) {
            end = KQMergeEnd::Stopped;
            break;
        }
        if (!has[0] && !has[1])
            break;
        int r;
        if (has[0] && has[1]) {
            r = KQCompareKeys(*row[0]->key, *row[1]->key);
            if (r != 0)
                r = r < 0 ? -1 : 1;
            else if (!row[0]->SameCells(*row[1])) { // equal kinds and texts need no more
                row[0]->GetValues(&m_values[0]);
                row[1]->GetValues(&m_values[1]);
                r = KQCompareDataRows(m_values[0], *row[0]->key, m_values[1], *row[1]->key,
                                      &m_columns[0], &m_columns[1], m_setup.options);
            }
        } else
            r = has[0] ? -1 : 1;
        KQMergeStepReport report;
        if (r == -1)
            sink.LeftOnly(*row[0], has[1] ? row[1] : nullptr, report);
        else if (r == 1)
            sink.RightOnly(*row[1], has[0] ? row[0] : nullptr, report);
        else
            sink.Pair(r, *row[0], *row[1], report);
        m_pendingDifferences += report.differencesShown;
        m_pendingMissing += report.missingShown;
        if (r != 1)
            has[0] = false;
        if (r != -1)
            has[1] = false;
        if (report.end) {
            end = KQMergeEnd::Answered;
            break;
        }
        if (m_stopped) {
            end = KQMergeEnd::Stopped;
            break;
        }
    }
    FlushAmounts();
    if (end == KQMergeEnd::Stopped)
        m_stopped = true;
    return end;
}
