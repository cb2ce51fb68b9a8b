// The merge's sides: their SELECT texts and columns, the route each is read by (a SQLite file,
// a PostgreSQL or MariaDB native session, ODBC on the table's connection or one of its own) and
// the opening of their cursors.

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

int FindName(const QStringList& names, const QString& name)
{
    int at = names.indexOf(name);
    if (at < 0)
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
    return at;
}

} // namespace

using namespace kqmerge;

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
    // connection; without one it reads page after page. A snapshot is one connection's: on
    // its own connection, whose results the client holds whole, an integer key's next range
    // is opened ahead on a second cursor of that connection, inside the same transaction,
    // while the rows of the open range (already in the client) are read.
    Ahead& ahead = m_ahead[static_cast<size_t>(side)];
    if (paged && paging.ranges && paging.snapshot && m_own[static_cast<size_t>(side)] &&
        !m_own[static_cast<size_t>(side)]->Database()->streamsResults() &&
        !SidesShareAConnection() && !ahead.cursor) {
        ahead.sameSession = true;
        ahead.cursor = MakeCursor(side, ReadingConnection(side));
    } else if (paged && paging.ahead && !paging.snapshot && !SidesShareAConnection() &&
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
