// The ODBC page route of a merge's side (KQMergePageSource): whether and how it is read in pages,
// where, its snapshot or numbered copy, and the opening of its cursor.

#include "compare/merge/mergesourcepages.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

using namespace kqmerge;

KQMergePageSource::KQMergePageSource(const KQMergeSourceContext& context)
    : KQMergeStreamSource(context)
{
}

KQMergePageSource::~KQMergePageSource()
{
    Close();
}

QString KQMergePageSource::Route() const
{
    if (!m_paging.on)
        return KQMergeStreamSource::Route();
    return m_paging.numbered ? QStringLiteral("ODBC pages of a numbered copy")
                             : QStringLiteral("ODBC pages");
}

namespace {

// Rows of the first page, read before the rows' size is known (fewer where the columns'
// declared sizes say so); the later ones hold about 4 MB of the client's copy of the rows
// (KQPageRowsForBytes), never more than the declared sizes allow.
constexpr std::size_t kFirstPageRows = 256;
// Rows of a page read before the next one is opened ahead: enough to size it by.
constexpr std::size_t kAheadAfterRows = 64;

bool IsIntegerType(int sqlType)
{
    return sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT ||
           sqlType == SQL_BIGINT;
}

// Whether the table's primary key (its columns given), or else its first unique index of NOT
// NULL columns, lies within the key columns: then no two rows have the same key and a page can
// end anywhere.
bool KeyIsUnique(KQTableInfo* table, const KQOrderByList& keys, const QStringList& primary)
{
    const QStringList names = keys.GetNames();
    const auto inKey = [&names](const QString& column) {
        return std::any_of(names.begin(), names.end(), [&column](const QString& n) {
            return n.compare(column, Qt::CaseInsensitive) == 0;
        });
    };
    if (!primary.isEmpty() && std::all_of(primary.begin(), primary.end(), inKey))
        return true;
    const KQCatalogKindScope kindScope(table->m_connection, table->GetKind());
    QStringList columns;
    return KQGetFirstUniqueIndex(
               table->m_connection, table->m_name,
               [&inKey](const KQColumnItem& c) { return inKey(c.m_columnName); },
               "Data Compare paging", &columns) &&
           !columns.isEmpty();
}

} // namespace

bool KQMergePageSource::KeyUniqueAndNeverNull()
{
    if (m_uniqueKey >= 0)
        return m_uniqueKey != 0;
    m_uniqueKey = 0;
    KQTableInfo* t = m_context.table;
    KQConnection* c = t->m_connection;
    KQMergeOrder& order = (*m_context.order);
    const KQOrderByList& keys = Info().keys;
    if (!c || keys.IsEmpty() || order.keys.size() != static_cast<size_t>(keys.GetCount()))
        return false;
    // Columns of the primary key hold no NULL, whatever the catalog says of them (MariaDB
    // describes a TIMESTAMP column as allowing NULL): their order needs no place for one.
    QStringList primary;
    {
        const KQCatalogKindScope kindScope(c, t->GetKind());
        if (!KQGetDeclaredPrimaryKey(c, t->m_name, &primary))
            primary.clear();
    }
    for (int k = 0; k < keys.GetCount(); ++k)
        if (primary.contains(keys.GetName(k), Qt::CaseInsensitive))
            order.keys[static_cast<size_t>(k)].nullable = false;
    if (std::any_of(order.keys.begin(), order.keys.end(),
                    [](const KQOrderKeyColumn& k) { return k.nullable || k.typeName.isEmpty(); }))
        return false;
    m_uniqueKey = KeyIsUnique(t, keys, primary) ? 1 : 0;
    return m_uniqueKey != 0;
}

bool KQMergePageSource::Prepare(const std::vector<KQValueClass>& classes)
{
    m_paging = Paging();
    PrepareKeyPaging(classes);
    if (!m_paging.on) {
        const bool unique = m_paging.uniqueKey;
        m_paging = Paging(); // nothing of a key's pages half made
        m_paging.uniqueKey = unique;
        PrepareNumberedPaging();
    }
    if (m_paging.on) {
        // The declared sizes of the columns read bound every page, the first one too.
        QStringList read = Info().identifierNames;
        for (const KQTableField& f : m_context.table->Fields())
            if (f.enabled)
                read << f.name;
        Paging& p = m_paging;
        p.catalogRows = KQPageRowsFor((*m_context.catalog), &read);
        if (!m_context.setup->pageRows)
            p.limit = std::min(p.limit, p.catalogRows);
    }
    return m_paging.on;
}

void KQMergePageSource::PrepareNumberedPaging()
{
    Paging& p = m_paging;
    KQMergeSideInfo& info = Info();
    KQTableInfo* t = m_context.table;
    KQConnection* c = t->m_connection;
    // The copy is MariaDB's; a virtual table's own SELECT is read as it is written.
    const std::int32_t kind = t->GetKind();
    if (!c || !c->Database() || c->m_dbType != KQ_DB_MYSQL || info.isVirtual ||
        m_context.setup->paging == KQMergeSetup::Paging::Never ||
        (c->Database()->streamsResults() && m_context.setup->paging != KQMergeSetup::Paging::Always) ||
        (kind != KQ_OBJ_TABLE && kind != KQ_OBJ_TABLES && kind != KQ_OBJ_VIEW &&
         kind != KQ_OBJ_VIEWS))
        return;
    const QString suffix = c->m_orderSuffix.trimmed();
    if (!suffix.isEmpty() && suffix.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
        return;
    KQSelectLayout layout;
    const QString select = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr,
                                              &(*m_context.order), &layout);
    if (select.isEmpty())
        return;
    // Rows that pair by position (no key) keep the server's own order, as a whole read has it;
    // keys that may tie are followed by every column, so that tied rows come in one order on
    // both sides.
    QString fill = select;
    if (select.contains(QLatin1String(" ORDER BY ")) && !p.uniqueKey) {
        QStringList exact, longer;
        KQPageOrderColumns((*m_context.catalog), &exact, &longer);
        const QString tail = KQBuildRowOrderTail(t, &info.identifierNames, exact, longer);
        if (tail.isEmpty())
            return;
        fill = select.trimmed() + QStringLiteral(", ") + tail;
    }
    p.fill = fill;
    p.numbered = true;
    p.on = true;
    p.limit = m_context.setup->pageRows ? m_context.setup->pageRows : kFirstPageRows;
    info.paged = info.pagedByPosition = true;
    KQTrace("Data Compare: the %s %s '%s' is read in pages of a numbered copy\n", SideName(Side()),
            kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIEWS ? "view" : "table",
            U8(t->m_name).constData());
}

void KQMergePageSource::PlaceSide()
{
    Paging& p = m_paging;
    KQConnection* c = m_context.table->m_connection;
    if (!p.on || !c || c->m_dbType != KQ_DB_MYSQL || m_own)
        return;
    auto fail = [&](const QString& what, const QString& error) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
        ex.SetDetail(what.arg(QLatin1String(SideName(Side()))) + error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    };
    if (KQSessionInTransaction(c)) {
        // What the session reads includes its own changes not yet committed: its transaction
        // is the snapshot. A copy would lock every row it reads until that transaction ends:
        // such a side is read whole.
        p.snapshot = true;
        if (p.numbered) {
            KQTrace("Data Compare: the %s side's session is inside a transaction; its rows are "
                    "read whole\n",
                    SideName(Side()));
            p = Paging();
            Info().paged = Info().pagedByPosition = false;
        } else {
            KQTrace("Data Compare: the %s side's session is inside a transaction; its pages "
                    "are read there\n",
                    SideName(Side()));
        }
        return;
    }
    QString error;
    m_own = c->OpenCompanion(&error);
    if (!m_own)
        fail(QStringLiteral("A second connection for the %1 table's read could not be opened: "),
             error);
    p.snapshot = true;
    // Key pages see one state of the data: a read-only transaction with a consistent snapshot,
    // started as the read opens (after the count, as a whole read's statement runs then). A
    // copy is one statement, its own consistent read.
    p.startSnapshot = !p.numbered;
}

void KQMergePageSource::StartSideSnapshot()
{
    Paging& p = m_paging;
    if (!p.startSnapshot)
        return;
    p.startSnapshot = false;
    QString error;
    if (!KQStartReadSnapshot(m_own.get(), &error)) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
        ex.SetDetail(QStringLiteral("The snapshot of the %1 table's read could not be started: ")
                         .arg(QLatin1String(SideName(Side()))) +
                     error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    }
}

std::int64_t KQMergePageSource::FillCopy(bool* stopped)
{
    Paging& p = m_paging;
    if (m_context.stop && m_context.stop->requested()) {
        *stopped = true;
        return -1;
    }
    p.copy = std::make_unique<KQNumberedCopy>(Connection());
    // The copy runs on a recordset a stop request can end, as a count does (a slow view's copy
    // takes as long as reading it).
    KQRecordset runner(Connection());
    if (m_context.stop)
        m_context.stop->Register(&runner);
    const auto run = [this, &runner](const QString& sql, std::int64_t* rows, QString* text) {
        if (m_context.stop && m_context.stop->requested())
            return 0;
        try {
            KQDriverCallScope call(m_context.stop, &runner);
            runner.Open(sql);
            *rows = runner.GetAffectedRowCount();
            runner.Close();
            return 1;
        } catch (const std::exception& e) {
            if (text)
                *text = QString::fromUtf8(e.what());
            return 0;
        }
    };
    QString error;
    // The other side's copy may start at the same moment on the same server.
    const int filled = p.copy->Fill(p.fill, m_context.sortBytes, &error, run, true);
    if (m_context.stop)
        m_context.stop->Unregister(&runner);
    if (runner.IsStopped() || (m_context.stop && m_context.stop->requested())) {
        *stopped = true;
        p = Paging();
        Info().paged = Info().pagedByPosition = false;
        return -1;
    }
    if (!filled) {
        KQTrace("Data Compare: the %s side's numbered copy could not be made; its rows are read "
                "whole: %s\n",
                SideName(Side()), U8(error).constData());
        p = Paging();
        Info().paged = Info().pagedByPosition = false;
        return -1;
    }
    p.total = p.copy->Rows();
    if (const KQMergeCountHook hook = CountHook())
        return hook(Side(), p.total);
    return p.total;
}

void KQMergePageSource::PrepareKeyPaging(const std::vector<KQValueClass>& classes)
{
    Paging& p = m_paging;
    KQMergeSideInfo& info = Info();
    KQTableInfo* t = m_context.table;
    KQConnection* c = t->m_connection;
    if (!c || !c->Database() || info.isVirtual || info.keys.IsEmpty() ||
        (t->GetKind() != KQ_OBJ_TABLE && t->GetKind() != KQ_OBJ_TABLES))
        return;
    const bool dialect = c->m_dbType == KQ_DB_MYSQL || c->m_dbType == KQ_DB_POSTGRESQL ||
                         c->m_dbType == KQ_DB_SQLITE;
    const bool keepsResults = c->m_dbType == KQ_DB_MYSQL && !c->Database()->streamsResults();
    const KQMergeSetup::Paging mode = m_context.setup->paging;
    if (!dialect || mode == KQMergeSetup::Paging::Never ||
        !(keepsResults || mode == KQMergeSetup::Paging::Always))
        return;
    // The condition after a page's last key orders upwards, as the merge does.
    const QString suffix = c->m_orderSuffix.trimmed();
    if (!suffix.isEmpty() && suffix.compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
        return;
    KQMergeOrder& order = (*m_context.order);
    const int n = info.keys.GetCount();
    if (classes.size() != static_cast<size_t>(n) || order.keys.size() != static_cast<size_t>(n))
        return;
    const bool mysql = c->m_dbType == KQ_DB_MYSQL;
    p.uniqueKey = KeyUniqueAndNeverNull();
    if (!p.uniqueKey) {
        KQTrace("Data Compare: the %s table '%s' is not read in pages of its key: the key is "
                "not unique\n",
                SideName(Side()), U8(t->m_name).constData());
        return;
    }
    // Each key column's values must be read back exactly, and an index must order them as the
    // merge does: on MariaDB every class but texts (ordered by code point, which no index of a
    // collation gives: such a side is copied in order instead); elsewhere texts, exact numbers
    // and bytes.
    for (int k = 0; k < n; ++k) {
        const KQValueClass cls = classes[static_cast<size_t>(k)];
        const KQOrderKeyColumn& column = order.keys[static_cast<size_t>(k)];
        const bool text = cls == KQValueClass::Text || cls == KQValueClass::Padded;
        const bool allowed =
            mysql ? !text && cls != KQValueClass::Bit
                  : text || cls == KQValueClass::Exact || cls == KQValueClass::Binary;
        if (!allowed || order.exactReadFields.contains(info.keys.GetName(k)) ||
            order.numericReadFields.contains(info.keys.GetName(k)) ||
            // SQLite keeps a CHAR value's blanks: keys unique as stored may be equal without
            // them, as the merge orders them.
            (cls == KQValueClass::Padded && c->m_dbType == KQ_DB_SQLITE) ||
            // A SQLite column of another declared type that keeps numbers (DECIMAL(10,2)) holds
            // them as doubles, which the driver writes with 15 significant digits: such a text
            // read back as a page's last key may lie before or after the stored value.
            (cls == KQValueClass::Exact && c->m_dbType == KQ_DB_SQLITE &&
             KQGetValueClass(column.sqlType) == KQValueClass::Text))
            return;
        // A MariaDB decimal of unknown size is compared with its value as a DECIMAL(65,30).
        if (mysql && cls == KQValueClass::Exact && !IsIntegerType(column.sqlType) &&
            column.precision <= 0) {
            const KQColumnArray& catalog = (*m_context.catalog);
            const KQOrigColumn* described = nullptr;
            for (int i = 0; i < catalog.GetOrigCount() && !described; ++i)
                if (catalog.GetOrigAt(i)->columnName.compare(info.keys.GetName(k),
                                                             Qt::CaseInsensitive) == 0)
                    described = catalog.GetOrigAt(i);
            if (!described || described->decimalDigits > 30 ||
                described->columnSize - described->decimalDigits > 35)
                return;
        }
        if (mysql)
            p.bindings.push_back(KQMergeKeyBinding(column));
        else
            p.bindings.push_back(cls == KQValueClass::Binary ? KQKeyBinding::Bytes
                                 : cls == KQValueClass::Exact && IsIntegerType(column.sqlType)
                                     ? KQKeyBinding::Integer
                                     : KQKeyBinding::Text);
    }
    const QString condition = KQBuildMergeAfterCondition(t, &info.keys, order, &p.markerKeys);
    if (condition.isEmpty())
        return;
    KQSelectLayout layout;
    p.first = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &order, &layout);
    p.after = KQBuildTableSelect(t, &info.keys, &info.identifierNames, &condition, &order, &layout);
    if (p.first.isEmpty() || p.after.isEmpty())
        return;
    // The key of a page's last row is asked for ahead where an index can give it without
    // sorting the rest of the table: no key column is a text (compared in a binary collation).
    p.ahead = std::none_of(order.keys.begin(), order.keys.end(), [](const KQOrderKeyColumn& k) {
        return KQGetValueClass(k.sqlType) == KQValueClass::Text;
    });
    if (p.ahead) {
        p.keysFirst = KQBuildMergeKeySelect(t, &info.keys, QString(), order);
        p.keysAfter = KQBuildMergeKeySelect(t, &info.keys, condition, order);
        p.ahead = !p.keysFirst.isEmpty() && !p.keysAfter.isEmpty();
    }
    // Ranges need the key as a signed 64-bit number (not an unsigned BIGINT, which may pass
    // the largest one).
    if (n == 1 && p.bindings[0] == KQKeyBinding::Integer && !p.keysFirst.isEmpty()) {
        const QString q = KQQuoteColumnName(c, info.keys.GetName(0));
        const QString between = QStringLiteral("%1 > ? AND %1 <= ?").arg(q);
        p.range = KQBuildTableSelect(t, &info.keys, &info.identifierNames, &between, &order,
                                     &layout);
        p.maxKeySql = QStringLiteral("SELECT MAX(%1) FROM %2")
                          .arg(q, KQGetRowsQualifiedName(c, t->m_name));
        p.ranges = !p.range.isEmpty();
    }
    p.on = true;
    p.limit = m_context.setup->pageRows ? m_context.setup->pageRows : kFirstPageRows;
    info.paged = true;
    KQTrace("Data Compare: the %s table '%s' is read in pages of its key\n", SideName(Side()),
            U8(t->m_name).constData());
}

QString KQMergePageSource::PageSql(bool first) const
{
    const Paging& p = m_paging;
    return (first ? p.first : p.after) + QStringLiteral("LIMIT ") + QString::number(p.limit);
}

bool KQMergePageSource::Ended() const
{
    const KQRecordset* rs = m_cursor.get();
    if (!rs || !rs->IsEOF())
        return !rs;
    const Paging& p = m_paging;
    if (p.numbered && p.on)
        return p.start + static_cast<std::int64_t>(p.rows) >= p.total || rs->IsStopped();
    return !p.on || (p.rows < p.limit && !p.rangePage) || rs->IsStopped();
}


void KQMergePageSource::Place()
{
    // A MariaDB side read in pages reads on a connection of its own too (PlaceSide); a
    // session's snapshot is read on that session.
    PlaceSide();
    if (!m_paging.snapshot)
        KQMergeStreamSource::Place();
}

bool KQMergePageSource::Open()
{
    KQMergeSideInfo& info = Info();
    if (info.select.trimmed().isEmpty())
        throw KQException(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
    m_cursor = MakeCursor(Connection());
    m_bytes = 0;
    KQRecordset* raw = m_cursor.get();
    Paging& paging = m_paging;
    const bool paged = paging.on;
    paging.rows = 0;
    StartSideSnapshot();
    if (paging.ranges) {
        // The largest key now: ranges end there (an empty table reads one page).
        std::optional<std::int64_t> largest;
        std::int64_t changed = 0;
        QString error;
        paging.ranges = Connection()->ExecBound(paging.maxKeySql, {}, &changed, &error,
                                                &largest) == 1 &&
                        largest.has_value();
        if (paging.ranges)
            paging.maxKey = *largest;
    }
    if (!paged)
        SetSortLength();
    KQCompareStop* stop = m_context.stop;
    if (paged && paging.numbered) {
        bool stopped = false;
        if (!OpenNumberedPage(0, true, &stopped) && stopped)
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
                KQDriverCallScope call(stop, raw);
                raw->Open(paging.copy->PageSql(), none);
            } catch (const std::exception& e) {
                if (raw->IsStopped() || (stop && stop->requested()))
                    return false;
                Fail(e);
            }
        }
    } else {
        try {
            KQDriverCallScope call(stop, raw);
            if (paged)
                ++info.pagesOpened;
            raw->Open(paged ? PageSql(true) : info.select);
            if (paged)
                info.pages = 1;
        } catch (const std::exception& e) {
            if (raw->IsStopped() || (stop && stop->requested()))
                return false;
            Fail(e);
        }
    }
    if (raw->IsStopped())
        return false;
    // A side read on a reader thread outside a snapshot opens its pages ahead on a second
    // connection; without one it reads page after page. A snapshot is one connection's: on
    // its own connection, whose results the client holds whole, an integer key's next range
    // is opened ahead on a second cursor of that connection, inside the same transaction,
    // while the rows of the open range (already in the client) are read.
    Ahead& ahead = m_ahead;
    const bool shared = m_context.sharedConnection();
    if (paged && paging.ranges && paging.snapshot && m_own &&
        !m_own->Database()->streamsResults() && !shared && !ahead.cursor) {
        ahead.sameSession = true;
        ahead.cursor = MakeCursor(Connection());
    } else if (paged && paging.ahead && !paging.snapshot && !shared && !ahead.cursor) {
        QString error;
        ahead.connection = Connection()->OpenCompanion(&error);
        if (ahead.connection)
            ahead.cursor = MakeCursor(ahead.connection.get());
        else
            KQTrace("Data Compare: no second connection for the %s table's pages: %s\n",
                    SideName(Side()), U8(error).constData());
    }
    return true;
}

bool KQMergePageSource::Fetch(bool onMergeThread, bool* stopped)
{
    if (m_cursor && !m_cursor->IsEOF())
        return true;
    return m_cursor && NextPage(onMergeThread, stopped);
}

void KQMergePageSource::RowRead(std::size_t bytes)
{
    Paging& paging = m_paging;
    ++paging.rows;
    paging.bytes += bytes;
    KQMergeSideInfo& info = Info();
    info.largestPage = std::max(info.largestPage, paging.bytes);
    const std::vector<KQValue>& last = *m_context.lastKey;
    if (paging.ranges && paging.rows == 1 && !last.empty())
        KeyNumber(last[0], &paging.pageFirst);
    if (m_ahead.cursor && !paging.ranges && !m_ahead.sameSession && !m_ahead.started &&
        paging.rows == std::min(paging.limit, kAheadAfterRows))
        StartAhead();
}

std::int64_t KQMergePageSource::Count(const QString& sql, bool* stopped)
{
    if (m_paging.numbered) {
        // The copy's rows are the count; a side whose copy could not be made is read whole and
        // counted.
        const std::int64_t copied = FillCopy(stopped);
        if (m_paging.numbered || *stopped)
            return copied;
    }
    return KQMergeStreamSource::Count(sql, stopped);
}

void KQMergePageSource::Close()
{
    JoinAhead();
    CloseCursor(m_cursor);
    CloseCursor(m_ahead.cursor);
    m_ahead.connection.reset();
    // The copy goes before its connection.
    m_paging.copy.reset();
    // The read's snapshot ends with it: an open transaction on the side's own connection
    // would hold the tables it read against others' changes of their structure (a DROP
    // TABLE waits for it).
    if (m_paging.snapshot && m_own && m_own->Database() && m_own->Database()->isConnected()) {
        QString error;
        if (m_own->ExecDirect(QStringLiteral("ROLLBACK"), &error) != 1)
            KQTrace("Data Compare: the %s side's snapshot could not be ended: %s\n",
                    SideName(Side()), U8(error).constData());
        m_paging.snapshot = false;
    }
}
