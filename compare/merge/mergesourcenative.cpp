// A merge's side read through a native session (KQMergeNativeSource).

#include "compare/merge/mergesourcenative.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"

using namespace kqmerge;

KQMergeNativeSource::KQMergeNativeSource(const KQMergeSourceContext& context,
                                         std::unique_ptr<KQNativeRead> session,
                                         const QString& select, bool fromFile)
    : KQMergeStreamSource(context), m_session(std::move(session)), m_select(select),
      m_fromFile(fromFile)
{
}

KQMergeNativeSource::~KQMergeNativeSource()
{
    // The cursor reads through the session: it goes first.
    CloseCursor(m_cursor);
}

QString KQMergeNativeSource::Route() const
{
    return m_session ? m_session->RouteName() : QStringLiteral("ODBC");
}

void KQMergeNativeSource::SetSortLength()
{
    if (!Info().native || m_context.sortBytes <= 0) {
        KQMergeStreamSource::SetSortLength();
        return;
    }
    // The native session is the read's own: its setting ends with it.
    QString error;
    if (!m_session->Exec(KQSortLengthSql(m_context.sortBytes), &error))
        KQTrace("Data Compare: the %s side's session sorts by its own length: %s\n",
                SideName(Side()), U8(error).constData());
}

bool KQMergeNativeSource::Open()
{
    KQMergeSideInfo& info = Info();
    if (info.select.trimmed().isEmpty())
        throw KQException(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, Side());
    m_cursor = MakeCursor(Connection(), m_session.get(), m_select);
    m_bytes = 0;
    SetSortLength();
    if (!OpenWhole())
        return false;
    if (info.native && !m_cursor->NativeRefused().isEmpty()) {
        info.native = false;
        info.whyNotNative = m_cursor->NativeRefused();
        KQTrace("Data Compare: the %s table is read through ODBC: %s\n", SideName(Side()),
                U8(info.whyNotNative).constData());
    }
    return true;
}

std::unique_ptr<KQNativeRead> KQMergeNativeSource::OpenCountSession() const
{
    KQCompareStop* stop = m_context.stop;
    if (!Info().native || (stop && stop->requested()))
        return nullptr;
    QString whyNot;
    std::unique_ptr<KQNativeRead> session;
    try {
        session = KQNativeRead::Open(m_context.table->m_connection, &whyNot);
    } catch (const std::exception& e) {
        whyNot = QString::fromUtf8(e.what());
    }
    if (!session)
        KQTrace("Data Compare: the %s count runs through ODBC: %s\n", SideName(Side()),
                U8(whyNot).constData());
    return session;
}

std::int64_t KQMergeNativeSource::Count(const QString& sql, bool* stopped)
{
    KQConnection* c = Connection();
    KQCompareStop* stop = m_context.stop;
    if (!c || (stop && stop->requested()))
        return -1;
    // A SQLite file counts in the read's own transaction; a server's count runs on a session
    // of the count's own (the reading one holds the streamed statement once the read starts).
    if (m_fromFile) {
        Info().countRoute = m_session->RouteName();
        return CountRows(Side(), sql, c, stop, stopped, m_session.get());
    }
    const std::unique_ptr<KQNativeRead> own = OpenCountSession();
    if (own)
        Info().countRoute = own->RouteName();
    return CountRows(Side(), sql, c, stop, stopped, own.get());
}

void KQMergeNativeSource::Close()
{
    CloseCursor(m_cursor);
    m_session.reset(); // ends its read transaction
}
