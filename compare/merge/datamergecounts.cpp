// The merge's row counts: read before the cursors open, or beside the read where a count can
// run on a connection of its own (KQMergeSetup::countsBesideRead).

#include "compare/merge/datamerge.h"
#include "compare/merge/datamergereader.h"
#include "compare/merge/mergesource.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/clocale.h"
#include "dbaccess/connection.h"
#include "dbaccess/virtualstatement.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/nativeread.h"

#include <exception>
#include <pthread.h>
#include <system_error>
#include <thread>

using namespace kqmerge;

bool KQDataMerge::CanCountBeside(int side) const
{
    // Sides on one connection read in turn on the merge's thread: nothing runs beside there.
    // A side read from its SQLite file counts there, in the read's transaction. A side read
    // through a numbered copy is counted by the copy.
    if (!m_setup.countsBesideRead || SidesShareAConnection() ||
        !m_source[static_cast<size_t>(side)]->CountsBeside() ||
        m_countSql[static_cast<size_t>(side)].isEmpty())
        return false;
    // MariaDB counts scan an InnoDB table and take about as long as a quarter of the read;
    // its reads already run in sessions of their own. SQLite and PostgreSQL count on the
    // side's connection before the read, as a count in a second session could wait for locks
    // that the connection's own open transaction holds (file locks, uncommitted DDL), and
    // their counts are short. A connection whose results stream holds its own connection for
    // the read, whatever the DBMS.
    const KQConnection* c = m_table[static_cast<size_t>(side)]->m_connection;
    return c && c->Database() && c->Database()->isConnected() &&
           (c->m_dbType == KQ_DB_MYSQL || c->Database()->streamsResults());
}

void KQDataMerge::CountSides()
{
    bool beside[2] = {false, false};
    for (KQMergeSideInfo& info : m_side)
        info.countRoute.clear();
    for (int s = 0; s < 2; ++s) {
        if (!CanCountBeside(s))
            continue;
        BesideCount& b = m_beside[static_cast<size_t>(s)];
        m_countsRunning.fetch_add(1, std::memory_order_acq_rel);
        try {
            b.thread = std::thread(&KQDataMerge::CountBeside, this, s);
            b.on = beside[s] = true;
        } catch (const std::system_error& e) {
            m_countsRunning.fetch_sub(1, std::memory_order_acq_rel);
            KQTrace("Data Compare: the %s count runs before the read: %s\n", SideName(s),
                    e.what());
        }
    }
    if (beside[0] || beside[1]) {
        // Each thread opens its count's connection; a side whose connection cannot be opened
        // is counted on its own connection before the read, as below.
        std::unique_lock<std::mutex> lock(m_countLock);
        m_countChanged.wait(lock, [&] {
            return (!beside[0] || m_beside[0].answered) && (!beside[1] || m_beside[1].answered);
        });
        for (int s = 0; s < 2; ++s)
            beside[s] = beside[s] && m_beside[static_cast<size_t>(s)].connected;
    }
    for (int s = 0; s < 2; ++s) {
        BesideCount& b = m_beside[static_cast<size_t>(s)];
        if (b.on && !beside[s] && b.thread.joinable()) {
            b.thread.join(); // it ended when its connection failed
            b.on = false;
        }
    }
    if (beside[0] || beside[1]) {
        // From here every thread of the merge joins the trace hold, and the progress calls and
        // trace lines wait until both counts are known (SettleCounts, which also joins the
        // count threads whatever ends the run).
        m_besideCounts = true;
        m_holdsTrace = true;
        m_traceHold.Hold();
        m_held.Hold();
    }

    bool stopped[2] = {false, false};
    std::exception_ptr failure;
    auto count = [&](int s) {
        if (beside[s])
            return;
        // On the side's route: its SQLite file, a native session of the count's own, a
        // numbered copy's rows (the copy is made here), or ODBC.
        const QString& sql = m_countSql[static_cast<size_t>(s)];
        m_side[static_cast<size_t>(s)].expected =
            sql.isEmpty() || m_stopped ? -1
                                       : m_source[static_cast<size_t>(s)]->Count(sql, &stopped[s]);
    };
    const auto counted = [this](int s) { return !m_countSql[static_cast<size_t>(s)].isEmpty(); };
    if (!beside[0] && !beside[1] && !SidesShareAConnection() && counted(0) && counted(1)) {
        // A count of a large table takes a while on a server: the left one runs beside.
        std::thread left([&] {
            try {
                count(0);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            count(1);
        } catch (...) {
            left.join();
            throw;
        }
        left.join();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        count(0);
        count(1);
    }
    if (stopped[0] || stopped[1])
        m_stopped = true;
}

void KQDataMerge::CountBeside(int side)
{
    pthread_setname_np(pthread_self(), side ? "kq-count-right" : "kq-count-left");
    const auto s = static_cast<size_t>(side);
    BesideCount& b = m_beside[s];
    // A side read natively counts on a native session of its own; where none opens, on an
    // ODBC connection of its own.
    std::unique_ptr<KQNativeRead> session = m_source[s]->OpenCountSession();
    std::unique_ptr<KQConnection> connection;
    QString error;
    if (!session) {
        try {
            // A virtual table's count runs on a read-only session (KQOpenVirtualTableSession).
            if (!m_side[s].isVirtual ||
                (KQOpenVirtualTableSession(m_table[s]->m_connection, &connection, &error) &&
                 !connection))
                connection = m_table[s]->m_connection->OpenCompanion(&error);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!connection)
            KQTrace("Data Compare: no connection of its own for the %s count; it runs before "
                    "the read: %s\n",
                    SideName(side), U8(error).constData());
    }
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        if (session)
            m_side[s].countRoute = session->RouteName();
        b.answered = true;
        b.connected = session || connection;
    }
    m_countChanged.notify_all();
    std::int64_t count = -1;
    bool stopped = false;
    if (session || connection) {
        count = kqmerge::CountRows(side, m_countSql[s],
                                   connection ? connection.get() : m_table[s]->m_connection, m_stop,
                                   &stopped, session.get());
        session.reset();
        connection.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        b.count = count;
        b.stopped = stopped;
        b.done = true;
    }
    m_countsRunning.fetch_sub(1, std::memory_order_acq_rel);
    m_countChanged.notify_all();
}

bool KQDataMerge::SettleCounts(bool wait)
{
    if (!m_besideCounts)
        return true;
    if (!wait && m_countsRunning.load(std::memory_order_acquire) > 0)
        return false;
    // A stop request cancels a running count where the driver allows (KQRecordset::Stop);
    // elsewhere the count ends as it would have before the read.
    for (BesideCount& b : m_beside)
        if (b.thread.joinable())
            b.thread.join();
    for (int s = 0; s < 2; ++s) {
        const BesideCount& b = m_beside[static_cast<size_t>(s)];
        if (!b.on)
            continue;
        m_side[static_cast<size_t>(s)].expected = b.count;
        if (b.stopped)
            m_countStopped = true;
    }
    m_besideCounts = false;
    // The lines Prepare would have written, then what the merge's threads traced meanwhile;
    // then the progress calls in their order, the range with the counts.
    m_traceHold.LetGo(CountTraceLines());
    m_held.Release(m_side[0].expected, m_side[1].expected);
    return true;
}

std::vector<std::string> KQDataMerge::CountTraceLines() const
{
    const QByteArray ls = U8(m_side[0].select), rs = U8(m_side[1].select);
    const int lc = static_cast<int>(m_side[0].expected), rc = static_cast<int>(m_side[1].expected);
    if (m_setup.silentTraces)
        return {KQFormatC("<><><><><Data Compare to file: Row for LEFT - '%d'\n", lc),
                KQFormatC("<><><><><Data Compare to file: Row for Right - '%d'\n", rc)};
    return {KQFormatC("<><><><><Data Compare: Select string for LEFT - '%s'\n", ls.constData()),
            KQFormatC("<><><><><Data Compare: Select string for Right - '%s'\n", rs.constData()),
            KQFormatC("<><><><><Data Compare: Row for LEFT - '%d'\n", lc),
            KQFormatC("<><><><><Data Compare: Row for Right - '%d'\n", rc)};
}
