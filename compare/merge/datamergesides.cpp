// The merge's sides: their SELECT texts and columns, the route each is read by (a SQLite file,
// a PostgreSQL or MariaDB native session, ODBC on the table's connection or one of its own) and
// the opening of their cursors.

#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "compare/merge/datamergereader.h"
#include "compare/merge/fieldpairing.h"
#include "compare/merge/mergesourcenative.h"
#include "compare/merge/mergesourcepages.h"

#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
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
#include "dbaccess/rows/collationweights.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/virtualstatement.h"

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

void KQDataMerge::PairFields()
{
    for (int s = 0; s < 2; ++s) {
        KQTableInfo* t = m_table[static_cast<size_t>(s)];
        const KQCatalogKindScope kindScope(t->m_connection, t->GetKind());
        KQColumnArray& catalog = m_catalog[static_cast<size_t>(s)];
        catalog.DeleteAll();
        if (t->m_connection)
            KQGetOrigColumns(t->m_connection, t->m_name, &catalog);
    }
    // A virtual table's columns are its statement's: they are not checked against a catalog.
    const KQColumnArray* checked[2];
    for (int s = 0; s < 2; ++s)
        checked[s] = m_side[static_cast<size_t>(s)].isVirtual ? nullptr
                                                               : &m_catalog[static_cast<size_t>(s)];
    const QString problem = KQPairFieldsByName(m_table[0], m_table[1], checked[0], checked[1]);
    if (!problem.isEmpty())
        throw KQException(problem, 1, 0);
}

void KQDataMerge::PrepareSide(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    KQTableInfo* t = m_table[static_cast<size_t>(side)];
    KQConnection* c = t->m_connection;
    // Both sides may share one connection: each reads its catalog under its own kind.
    const KQCatalogKindScope kindScope(c, t->GetKind());
    // The catalog's descriptions of the table's (or the virtual table's) columns (PairFields);
    // each cursor column takes its own once the cursor is open.
    const KQColumnArray& catalog = m_catalog[static_cast<size_t>(side)];
    if (info.isVirtual) {
        info.select =
            KQGetConSettingString(kqcon::CustomTableSection(c ? c->m_dataSourceName : QString()),
                                  t->m_name, QString(), 0);
        QString refused;
        if (!KQCheckVirtualTableStatement(info.select, c, t->m_name, &refused))
            throw KQException(refused, 1, side);
        info.select = KQDefinitionStatement(c, info.select);
        info.qualifiedName = t->m_name;
        m_countSql[static_cast<size_t>(side)] = KQBuildDefinitionCountSql(c, info.select);
        OrderVirtualSelect(side);
        return;
    }
    // SQLite's approximate columns are read with every digit, through an expression the driver
    // describes as a text: the cursor is told their type. PostgreSQL's DATE columns are read
    // as their texts, which keep their era and every year (the cursor is told they are dates).
    // MariaDB's FLOAT columns are read natively as doubles (KQMergeOrder::exactReadFields).
    // PostgreSQL's MONEY columns are read as NUMERIC, by ODBC and natively alike.
    KQMergeOrder& order = m_order[static_cast<size_t>(side)];
    order.exactReadFields.clear();
    order.numericReadFields.clear();
    const bool sqlite = c && c->m_dbType == KQ_DB_SQLITE;
    const bool postgres = c && c->m_dbType == KQ_DB_POSTGRESQL;
    const bool mysql = c && c->m_dbType == KQ_DB_MYSQL;
    KQMergeOrder floats = order; // the native MariaDB read's
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        const int type = column->sqlType;
        if ((sqlite && (type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE)) ||
            (postgres && (type == SQL_TYPE_DATE || type == SQL_DATE)))
            order.exactReadFields << column->columnName;
        else if (mysql && type == SQL_REAL)
            floats.exactReadFields << column->columnName;
        else if (KQReadsAsNumeric(c, *column))
            order.numericReadFields << column->columnName;
    }
    m_nativeFloats[static_cast<size_t>(side)] = floats.exactReadFields;
    BuildSelects(side);
    info.columnTypes = ExactReadColumnTypes(t, order.exactReadFields, info.layout.firstField);
    info.qualifiedName = KQGetQualifiedName(c, t->m_name, 1);
    m_countSql[static_cast<size_t>(side)] =
        c ? KQBuildRecordCountSql(KQRowsName(c, t->m_name, info.qualifiedName), QString(),
                                  c->m_startDelimiter, c->m_endDelimiter, KQTableText::Quoted)
          : QString();
}

void KQDataMerge::OrderVirtualSelect(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    const KQTableInfo* t = m_table[static_cast<size_t>(side)];
    KQConnection* c = t->m_connection;
    KQSelectParser parser(info.select);
    parser.Parse(info.select);
    info.ownOrder = parser.GetOrderItems().join(u' ');
    info.asStored = false;
    if (info.keys.IsEmpty() || !c || info.select.isEmpty())
        return; // rows pair as they come
    // Whatever order the statement has of its own (a direction, other columns), both sides are
    // read in the key's, ascending, as the merge walks them; texts in code point order. A key
    // column the catalog could not describe (no table named for it) is ordered as the statement
    // describes it: a number is no text.
    KQMergeOrder keyOrder = m_order[static_cast<size_t>(side)];
    keyOrder.keys.resize(static_cast<size_t>(info.keys.GetCount()));
    std::vector<KQDescribedColumn> described;
    bool describedRead = false;
    for (int k = 0; k < info.keys.GetCount(); ++k) {
        KQOrderKeyColumn& key = keyOrder.keys[static_cast<size_t>(k)];
        if (!key.typeName.isEmpty())
            continue;
        if (!describedRead) {
            describedRead = true;
            if (!KQDescribeStatement(c, info.select, &described))
                described.clear();
        }
        const QString& name = info.keys.GetName(k);
        const auto found = std::find_if(described.begin(), described.end(), [&](const auto& d) {
            return d.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == described.end()) {
            keyOrder.keys.clear(); // not known: the statement's own order
            break;
        }
        key.sqlType = found->sqlType;
        key.typeName = found->typeName;
        key.nullable = found->nullable != SQL_NO_NULLS;
    }
    const QString order =
        keyOrder.keys.empty() ? QString() : KQBuildMergeOrderList(t, &info.keys, keyOrder);
    // MariaDB refuses a derived table with two columns of one name (its count names the
    // columns apart for that, KQBuildDefinitionCountSql, which an ordered read cannot), and an
    // ORDER BY cannot name a key column the statement gives twice.
    bool namesRepeat = c->m_dbType == KQ_DB_MYSQL &&
                       m_countSql[static_cast<size_t>(side)].startsWith(u"WITH kq_counted");
    bool star = false;
    for (const KQSelectColumn& column : parser.GetColumns())
        star = star || column.GetName() == u"*" || column.GetName().endsWith(u".*");
    for (const QString& key : info.keys.GetNames()) {
        int named = 0;
        for (const KQSelectColumn& column : parser.GetColumns()) {
            const QString name = column.GetAlias().isEmpty() ? column.GetName() : column.GetAlias();
            named += name.compare(key, Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
        namesRepeat = namesRepeat || named > 1 || (named == 1 && star);
    }
    if (order.isEmpty() || namesRepeat) {
        info.asStored = true;
        KQTrace("Data Compare: the %s virtual table runs in its own order\n", SideName(side));
        return;
    }
    info.select = QStringLiteral("SELECT * FROM (\n") + info.select +
                  QStringLiteral("\n) kq_ordered ORDER BY ") + order;
}

void KQDataMerge::BuildSelects(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    KQTableInfo* t = m_table[static_cast<size_t>(side)];
    const KQConnection* c = t->m_connection;
    const KQMergeOrder& order = m_order[static_cast<size_t>(side)];
    info.select =
        KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &order, &info.layout);
    // Read from the file, a SQLite REAL column is the column itself: its doubles come whole.
    // The other reads keep the columns in their places (the ODBC cursor describes them).
    QString& native = m_fileSelect[static_cast<size_t>(side)];
    native.clear();
    KQSelectLayout same;
    KQMergeOrder other = order;
    const QStringList& floats = m_nativeFloats[static_cast<size_t>(side)];
    if (c && c->m_dbType == KQ_DB_POSTGRESQL) {
        native = info.select; // the same statement
    } else if (c && c->m_dbType == KQ_DB_MYSQL) {
        other.exactReadFields = floats;
        native = floats.isEmpty() ? info.select
                                  : KQBuildTableSelect(t, &info.keys, &info.identifierNames,
                                                       nullptr, &other, &same);
    } else if (c && c->m_dbType == KQ_DB_SQLITE) {
        other.exactReadFields.clear();
        native = KQBuildTableSelect(t, &info.keys, &info.identifierNames, nullptr, &other, &same);
    }
}

void KQDataMerge::ChooseCollatedKeys()
{
    for (KQMergeSideInfo& info : m_side) {
        info.collatedKeys.clear();
        info.whyNotCollated.clear();
    }
    KQConnection* c[2] = {m_table[0]->m_connection, m_table[1]->m_connection};
    std::vector<size_t> texts;
    for (size_t k = 0; k < m_order[0].keys.size() && k < m_order[1].keys.size(); ++k) {
        const KQOrderKeyColumn& l = m_order[0].keys[k];
        const KQOrderKeyColumn& r = m_order[1].keys[k];
        if (KQGetValueClass(l.sqlType) == KQValueClass::Text &&
            KQGetValueClass(r.sqlType) == KQValueClass::Text &&
            !(l.codePointCollation && r.codePointCollation))
            texts.push_back(k);
    }
    if (texts.empty())
        return;
    auto refuse = [&](const QString& why) {
        for (KQMergeSideInfo& info : m_side)
            info.whyNotCollated = why;
        KQTrace("Data Compare: the text keys are read in code point order: %s\n",
                U8(why).constData());
    };
    for (int s = 0; s < 2; ++s)
        if (!c[s] || c[s]->m_dbType != KQ_DB_MYSQL || !m_side[static_cast<size_t>(s)].native)
            return refuse(QStringLiteral("the %1 side is no MariaDB table read natively")
                              .arg(QLatin1String(SideName(s))));
    // Each side's key must be unique under the collation: a primary key or unique index of its
    // own whose columns are all key columns, else rows of equal weights could come in any order.
    for (int s = 0; s < 2; ++s) {
        const KQTableInfo* t = m_table[static_cast<size_t>(s)];
        const QStringList keys = m_side[static_cast<size_t>(s)].keys.GetNames();
        QStringList unique;
        const KQCatalogKindScope kindScope(c[s], t->GetKind());
        if (!KQGetDeclaredPrimaryKey(c[s], t->m_name, &unique) || unique.isEmpty())
            KQGetFirstUniqueIndex(c[s], t->m_name, {}, "Data Compare", &unique);
        const bool covered =
            !unique.isEmpty() && std::all_of(unique.begin(), unique.end(), [&](const QString& u) {
                return keys.contains(u, Qt::CaseInsensitive);
            });
        if (!covered)
            return refuse(QStringLiteral("the %1 table holds no primary key or unique index of "
                                         "the key's columns")
                              .arg(QLatin1String(SideName(s))));
    }
    std::vector<std::shared_ptr<const KQCollationWeights>> weights(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const KQOrderKeyColumn& l = m_order[0].keys[texts[i]];
        const KQOrderKeyColumn& r = m_order[1].keys[texts[i]];
        const QString name = m_side[0].keys.GetName(static_cast<int>(texts[i]));
        if (l.collation.isEmpty() || l.collation.compare(r.collation, Qt::CaseInsensitive) != 0 ||
            l.characterSet.compare(r.characterSet, Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("the key '%1' has different collations (%2 and %3)")
                              .arg(name, l.collation, r.collation));
        // CHAR keeps no trailing blanks under a no-pad collation: read as code points.
        if (KQIsPaddedTextColumn(l.sqlType, l.typeName) !=
                KQIsPaddedTextColumn(r.sqlType, r.typeName) ||
            (KQIsPaddedTextColumn(l.sqlType, l.typeName) &&
             l.collation.contains(QLatin1String("nopad"), Qt::CaseInsensitive)))
            return refuse(QStringLiteral("the key '%1' is a fixed-length text under a no-pad "
                                         "collation on a side")
                              .arg(name));
        QString why;
        auto left = KQCollationWeights::Load(c[0], l.characterSet, l.collation, &why);
        auto right = left ? KQCollationWeights::Load(c[1], r.characterSet, r.collation, &why)
                          : nullptr;
        if (!left || !right)
            return refuse(QStringLiteral("the key '%1': %2").arg(name, why));
        if (left != right && !left->SameOrder(*right))
            return refuse(QStringLiteral("the two servers weigh the collation %1 differently")
                              .arg(l.collation));
        weights[i] = left;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (int s = 0; s < 2; ++s) {
            m_order[static_cast<size_t>(s)].keys[texts[i]].collated = weights[i];
            m_side[static_cast<size_t>(s)].collatedKeys
                << m_side[static_cast<size_t>(s)].keys.GetName(static_cast<int>(texts[i]));
        }
    for (int s = 0; s < 2; ++s)
        BuildSelects(s);
    KQTrace("Data Compare: the text keys %s are read in the order of their collation\n",
            U8(m_side[0].collatedKeys.join(QStringLiteral(", "))).constData());
}

void KQDataMerge::PairColumnDescriptions(int side)
{
    // By name, never by position: the table may have columns the descriptor does not list
    // (added since the tree was read), and a virtual table lists its columns in its own order
    // and may hold some the catalog cannot describe. A column without a catalog description
    // keeps the cursor's own.
    const KQRecordset* rs = m_source[static_cast<size_t>(side)]->Cursor();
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
            } else if (KQGetValueClass(catalogType) == KQValueClass::Floating &&
                       KQGetValueClass(field.m_nSQLType) == KQValueClass::Exact) {
                // Read as an exact number (a PostgreSQL MONEY as NUMERIC, KQReadsAsNumeric):
                // compared as one, every digit counting.
                KQOrigColumn exact = *described;
                exact.sqlType = exact.sqlDataType = static_cast<std::int16_t>(field.m_nSQLType);
                columns.AddOrigColumn(exact);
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
    // One source a side: the page route's (PreparePaging), a native session's (a SQLite file
    // or a server's), or else the ODBC stream.
    for (int s = 0; s < 2; ++s) {
        const auto i = static_cast<size_t>(s);
        if (m_source[i])
            continue;
        if (m_file[i])
            m_source[i] = std::make_unique<KQMergeNativeSource>(
                SourceContext(s), std::move(m_file[i]), m_fileSelect[i], m_side[i].fromFile);
        else
            m_source[i] = std::make_unique<KQMergeStreamSource>(SourceContext(s));
    }
    for (const std::unique_ptr<KQMergeSource>& source : m_source)
        source->Place();
}

KQMergeSourceContext KQDataMerge::SourceContext(int side)
{
    const auto s = static_cast<size_t>(side);
    KQMergeSourceContext context;
    context.side = side;
    context.table = m_table[s];
    context.setup = &m_setup;
    context.stop = m_stop;
    context.info = &m_side[s];
    context.catalog = &m_catalog[s];
    context.order = &m_order[s];
    context.keyClasses = &m_keyClasses[s];
    context.lastKey = &m_read[s].keyValues;
    context.abort = &m_read[s].abort;
    context.sortBytes = m_sortBytes[s];
    context.traceHold = [this] { return TraceHold(); };
    context.sharedConnection = [this] { return SidesShareAConnection(); };
    return context;
}

void KQDataMerge::PreparePaging(int side, const std::vector<KQValueClass>& classes)
{
    const auto s = static_cast<size_t>(side);
    m_source[s].reset();
    m_side[s].paged = m_side[s].pagedByPosition = false;
    m_side[s].pages = m_side[s].pagesOpened = 0;
    m_side[s].largestPage = m_side[s].largestBlock = 0;
    // A text key longer than the server sorts by is sorted by its whole value.
    QStringList textKeys;
    for (std::size_t k = 0; k < m_order[s].keys.size(); ++k)
        if (KQGetValueClass(m_order[s].keys[k].sqlType) == KQValueClass::Text)
            textKeys << m_side[s].keys.GetName(static_cast<int>(k));
    const KQConnection* c = m_table[s]->m_connection;
    m_sortBytes[s] = c && c->m_dbType == KQ_DB_MYSQL ? KQSortBytesFor(m_catalog[s], textKeys) : 0;
    if (m_side[s].native)
        return; // one statement streamed from the server
    auto pages = std::make_unique<KQMergePageSource>(SourceContext(side));
    if (pages->Prepare(classes))
        m_source[s] = std::move(pages);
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
        else if (m_source[i])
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

KQConnection* KQDataMerge::ReadingConnection(int side) const
{
    const auto s = static_cast<size_t>(side);
    return m_source[s] ? m_source[s]->Connection() : m_table[s]->m_connection;
}

bool KQDataMerge::OpenSide(int side)
{
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    if (!m_source[static_cast<size_t>(side)]->Open())
        return false;
    const KQRecordset* raw = m_source[static_cast<size_t>(side)]->Cursor();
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
    // A table's values are its enabled fields, one a cursor column in turn, named as the select
    // named them: a driver may name its result otherwise (the SQLite driver misnames a column
    // "a.b"; with LongNames it names each "table.column"). A virtual table's columns are known
    // by the names of its result.
    if (!info.isVirtual) {
        QStringList fields;
        for (const KQTableField& f : m_table[static_cast<size_t>(side)]->Fields())
            if (f.enabled)
                fields << f.name;
        if (fields.size() == info.valueNames.size())
            info.valueNames = fields;
    }
    PairColumnDescriptions(side);
    std::vector<int>& positions = m_keyPositions[static_cast<size_t>(side)];
    std::vector<KQValueClass>& classes = m_keyClasses[static_cast<size_t>(side)];
    std::vector<const KQCollationWeights*>& collations =
        m_keyCollations[static_cast<size_t>(side)];
    positions.clear();
    classes.clear();
    collations.clear();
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
        const auto& collated = m_order[static_cast<size_t>(side)].keys;
        collations.push_back(static_cast<size_t>(k) < collated.size()
                                 ? collated[static_cast<size_t>(k)].collated.get()
                                 : nullptr);
    }
    return true;
}
