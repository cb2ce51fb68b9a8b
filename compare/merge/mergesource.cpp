// What every route of a merge's side shares: its cursors, its failures and its ODBC count.

#include "compare/merge/mergesource.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/recordset.h"

using namespace kqmerge;

std::unique_ptr<KQRecordset> KQMergeSource::MakeCursor(KQConnection* connection,
                                                       KQNativeRead* native,
                                                       const QString& nativeSelect) const
{
    auto rs = std::make_unique<KQRecordset>(connection);
    odbc::CursorOptions options;
    options.rowArraySize = m_context.setup->blockRows;
    // The driver fetches the next block while the reader makes the rows of this one; two
    // sides on one connection are read in turn on one thread, and so stay there.
    options.prefetch = !m_context.sharedConnection();
    options.columnTypes = Info().columnTypes;
    rs->SetCursorOptions(options);
    if (native)
        rs->SetNativeRead(native, nativeSelect);
    if (m_context.stop)
        m_context.stop->Register(rs.get());
    return rs;
}

std::unique_ptr<KQNativeRead> KQMergeSource::OpenCountSession() const
{
    return nullptr;
}

void KQMergeSource::CloseCursor(std::unique_ptr<KQRecordset>& rs) const
{
    if (!rs)
        return;
    if (m_context.stop)
        m_context.stop->Unregister(rs.get());
    rs->Close();
    rs.reset();
}

void KQMergeSource::Fail(const std::exception& e) const
{
    kqmerge::Fail(Side(), e, m_context.table->m_connection, Info().native);
}

namespace kqmerge {

void Fail(int side, const std::exception& e, KQConnection* tableConnection, bool native)
{
    if (const auto* db = dynamic_cast<const odbc::DbError*>(&e)) {
        KQException ex = KQMakeDbException(*db, side, tableConnection);
        // A native read's own session lost is the read's connection lost, whatever the ODBC
        // connection beside it says.
        if (native && KQIsSessionGone(db->sqlState(), db->nativeCode()))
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

std::int64_t CountRows(int side, const QString& sql, KQConnection* c, KQCompareStop* stop,
                       bool* stopped, KQNativeRead* session)
{
    // Counted on a recordset the stop request can cancel (a count of a slow view takes as long
    // as reading it). A count that fails is unknown: it only feeds the progress range.
    if (!c || (stop && stop->requested()))
        return -1;
    if (session) {
        QString error;
        std::int64_t count =
            session->Count(sql, &error, [stop] { return stop && stop->requested(); }, stopped);
        if (!error.isEmpty())
            KQTrace("~~~~~~Error Data Compare: %s count: %s\n", SideName(side), U8(error).constData());
        if (const KQMergeCountHook hook = CountHook())
            count = hook(side, count);
        return count;
    }
    KQRecordset rs(c);
    if (stop)
        stop->Register(&rs);
    std::int64_t count = -1;
    try {
        KQDriverCallScope call(stop, &rs);
        rs.Open(sql);
        if (!rs.IsEOF()) {
            bool ok = false;
            const qlonglong n = rs.GetValue(0).text().trimmed().toLongLong(&ok);
            if (ok && n >= 0)
                count = n;
            // Read to its end: a streaming result closed half-read would be ended by force.
            rs.MoveNext();
        }
    } catch (const std::exception& e) {
        KQTrace("~~~~~~Error Data Compare: %s count: %s\n", SideName(side), e.what());
    }
    if (rs.IsStopped())
        *stopped = true;
    if (stop)
        stop->Unregister(&rs);
    rs.Close();
    if (const KQMergeCountHook hook = CountHook())
        count = hook(side, count);
    return count;
}

} // namespace kqmerge
