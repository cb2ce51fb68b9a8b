// The ODBC stream of a merge's side (KQMergeStreamSource).

#include "compare/merge/mergesourcestream.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/virtualstatement.h"

#include <algorithm>

using namespace kqmerge;

KQMergeStreamSource::KQMergeStreamSource(const KQMergeSourceContext& context)
    : KQMergeSource(context)
{
}

KQMergeStreamSource::~KQMergeStreamSource()
{
    CloseCursor(m_cursor);
}

void KQMergeStreamSource::Place()
{
    // A streaming result holds its connection until it is read to its end: a side of such a
    // connection reads through a connection of its own, so that the other side (when the two
    // share one), the navigator and everything else that uses the table's connection meanwhile
    // never meet an open result.
    // A virtual table is read on a read-only session of its own (KQOpenVirtualTableSession).
    KQConnection* c = m_context.table->m_connection;
    if (!c || m_own)
        return;
    QString error;
    bool opened = !Info().isVirtual || KQOpenVirtualTableSession(c, &m_own, &error);
    if (opened && !m_own && c->Database() && c->Database()->streamsResults()) {
        m_own = c->OpenCompanion(&error);
        opened = m_own != nullptr;
    }
    if (!opened) {
        KQException ex(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
        ex.SetDetail(QStringLiteral("A second connection for the read could not be opened: ") +
                     error);
        KQTrace("~~~~~~Error Data Compare: %s\n", U8(ex.GetDetail()).constData());
        throw ex;
    }
}

KQConnection* KQMergeStreamSource::Connection() const
{
    return m_own ? m_own.get() : m_context.table->m_connection;
}

void KQMergeStreamSource::SetSortLength()
{
    KQConnection* reading = Connection();
    if (reading->m_dbType != KQ_DB_MYSQL || m_context.sortBytes <= 0)
        return;
    // A whole read sorts by whole values (a text key longer than MariaDB sorts by would come in
    // no order); the session's own setting comes back when the read ends.
    QString error;
    QString* before = reading == m_context.table->m_connection ? &m_sortLength : nullptr;
    if (!KQRaiseSortLength(reading, m_context.sortBytes, &error, before))
        KQTrace("Data Compare: the %s side's session sorts by its own length: %s\n",
                SideName(Side()), U8(error).constData());
}

bool KQMergeStreamSource::Open()
{
    if (Info().select.trimmed().isEmpty())
        throw KQException(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
    m_cursor = MakeCursor(Connection());
    m_bytes = 0;
    SetSortLength();
    return OpenWhole();
}

bool KQMergeStreamSource::OpenWhole()
{
    KQRecordset* raw = m_cursor.get();
    try {
        KQDriverCallScope call(m_context.stop, raw);
        raw->Open(Info().select);
    } catch (const std::exception& e) {
        if (raw->IsStopped() || (m_context.stop && m_context.stop->requested()))
            return false;
        Fail(e);
    }
    return !raw->IsStopped();
}

bool KQMergeStreamSource::Fetch(bool, bool*)
{
    return m_cursor && !m_cursor->IsEOF();
}

void KQMergeStreamSource::RowRead(std::size_t bytes)
{
    m_bytes += bytes;
    Info().largestPage = std::max(Info().largestPage, m_bytes);
}

bool KQMergeStreamSource::Advance(bool onMergeThread)
{
    KQRecordset* rs = m_cursor.get();
    KQCompareStop* stop = m_context.stop;
    try {
        // On the merge thread a stop request stops the running call itself (cancelled where the
        // driver survives that); a reader's call is stopped by the merge when it sees the request.
        KQDriverCallScope call(onMergeThread ? stop : nullptr, rs);
        rs->MoveNext();
    } catch (const std::exception& e) {
        if (rs->IsStopped())
            return true;
        if (onMergeThread && stop && stop->requested())
            return true;
        Fail(e);
    }
    return rs->IsStopped();
}

bool KQMergeStreamSource::Ended() const
{
    return !m_cursor || m_cursor->IsEOF();
}

std::int64_t KQMergeStreamSource::Count(const QString& sql, bool* stopped)
{
    return CountRows(Side(), sql, Connection(), m_context.stop, stopped, nullptr);
}

void KQMergeStreamSource::Stop()
{
    std::lock_guard<std::mutex> lock(m_cursorSwap);
    if (m_cursor)
        m_cursor->Stop();
}

void KQMergeStreamSource::Close()
{
    CloseCursor(m_cursor);
}

void KQMergeStreamSource::RestoreSession()
{
    if (m_sortLength.isEmpty())
        return;
    KQRestoreSortLength(m_context.table->m_connection, m_sortLength);
    m_sortLength.clear();
}
