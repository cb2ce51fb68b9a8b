/*
 * Drives one comparison of two tables from preparation to the last row. The order of calls is
 * Prepare, Open, Run with a sink, then Close, which the destructor also makes. Prepare settles
 * kinds, keys, statements and the way each side is read; Open opens the cursors; Run starts the
 * readers and steps through both sides in key order, handing the sink a pair or a one-sided row
 * per step. m_stopped carries a stop from one stage to the next. While counts run beside the read,
 * trace lines and progress calls are held back, and SettleCounts lets them out.
 */
#include "compare/merge/datamerge.h"
#include "compare/merge/datamergereader.h"
#include "compare/merge/mergesource.h"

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

// Turns a group kind into the kind of its members, and leaves other kinds as they are, so a
// descriptor that already names a single object passes through unchanged.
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

// Reads a key value as a 64-bit integer. Blanks around the digits are dropped, so " 42 " gives 42,
// while "4.5", an empty text or a number beyond 64 bits gives false. *out is written only on
// success.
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

// Rebuilds a value from a merged row's cell. The tag holds two things: 33, for example, is storage
// class 2 (33 >> 4) and cell kind 1 (33 & 15), so the kind must be separated before the switch.
void SetValue(KQValue& v, KQCellKind tagged, std::string_view text)
{
    const KQCellKind kind = KQMergeKindOf(tagged);
    switch (kind) {
    case KQCellKind::Null:
        v.SetNull();
        break;
    // The shown text of a binary cell is hexadecimal, so "4A4B" becomes two bytes. fromRawData
    // only wraps the text without copying it, which is enough because fromHex makes bytes of its
    // own before the call ends.
    case KQCellKind::Binary:
        v.SetBinary(QByteArray::fromHex(
            QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()))));
        break;
    case KQCellKind::Text:
        // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so plain ASCII needs no UTF-8
        // decoding. A single higher byte sends the whole text through the decoder.
        if (std::all_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            v.SetLatin1Text(text.data(), static_cast<qsizetype>(text.size()));
        else
            v.SetText(KQFromUtf8Bytes(text.data(), static_cast<qsizetype>(text.size())));
        break;
    }
    v.SetStorageClass(KQMergeClassOf(tagged));
}

} // namespace kqmerge

using namespace kqmerge;

// Returns the hook that was set before, so that a test can put it back when it ends.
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

// The number of kinds decides the number of values, whatever the split yields; a field without a
// text gets an empty one. The vector is resized, not rebuilt, so the merge can pass the same one
// for row after row.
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

// Each given descriptor is copied and m_table points at the copy, so the kind changes and field
// pairing of the run work on the copies. A null descriptor leaves its m_table entry null, and
// Prepare uses both entries unchecked, so both sides must be given before it is called.
KQDataMerge::KQDataMerge(const KQMergeSetup& setup, KQCompareProgress* progress,
                         KQCompareStop* stop)
    : m_setup(setup), m_progress(progress), m_stop(stop), m_held(progress)
{
    KQTableInfo* given[2] = {setup.left, setup.right};
    for (int s = 0; s < 2; ++s)
        if (given[s]) {
            m_own[static_cast<size_t>(s)] = *given[s];
            m_table[static_cast<size_t>(s)] = &m_own[static_cast<size_t>(s)];
        }
}

KQDataMerge::~KQDataMerge()
{
    Close();
    // The sources go before the side state they point at.
    for (std::unique_ptr<KQMergeSource>& source : m_source)
        source.reset();
    RestoreKinds();
}

// The flag is cleared first, which makes a second call, such as the destructor's after an explicit
// one, do nothing.
void KQDataMerge::RestoreKinds()
{
    if (!m_kindsChanged)
        return;
    m_kindsChanged = false;
    for (int s = 0; s < 2; ++s)
        m_table[static_cast<size_t>(s)]->SetKind(m_savedKind[static_cast<size_t>(s)]);
}

// The order matters: the counts are waited for and the readers stopped before the sources close,
// since those threads may still be using the connections and cursors.
void KQDataMerge::Close()
{
    SettleCounts(true);
    StopReaders();
    for (const std::unique_ptr<KQMergeSource>& source : m_source)
        if (source)
            source->Close();
    // In the reverse order: two sides on one session give it back its own setting last.
    for (int s = 1; s >= 0; --s)
        if (m_source[static_cast<size_t>(s)])
            m_source[static_cast<size_t>(s)]->RestoreSession();
}

void KQDataMerge::Prepare()
{
    // Both kinds are saved before either is changed, and whether a side is virtual is judged here
    // from the kind as it was given.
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
    // Set before the first SetKind, so that an exception from here on still has the saved kinds
    // put back by the destructor.
    m_kindsChanged = true;
    for (int s = 0; s < 2; ++s)
        m_table[static_cast<size_t>(s)]->SetKind(MemberKind(m_savedKind[static_cast<size_t>(s)]));
    if (m_progress && !m_setup.silentTraces)
        m_progress->PreparationCompar();
    PairFields();

    if (m_setup.rowIdentifiers)
        for (int s = 0; s < 2; ++s) {
            KQTableInfo* t = m_table[static_cast<size_t>(s)];
            const KQCatalogKindScope kindScope(t->m_connection, t->GetKind());
            KQGetUniqInfo(t, &m_side[static_cast<size_t>(s)].identifierNames,
                          m_setup.options.nDataUseRowId);
        }
    KQMergeKeys keys;
    QString error;
    // Without a usable choice of keys nothing further is prepared; the chooser's own text becomes
    // the exception's message.
    if (!KQChooseMergeKeys(m_table[0], m_table[1], m_setup.automaticKeys ? 1 : 0, &keys, &error))
        throw KQException(error, 1, 0);
    m_side[0].keys = keys.left;
    m_side[1].keys = keys.right;
    m_unkeyed = keys.unkeyed;
    m_side[0].keyUnproven = keys.keyUnproven[0];
    m_side[1].keyUnproven = keys.keyUnproven[1];
    m_order[0] = keys.leftOrder;
    m_order[1] = keys.rightOrder;
    for (int s = 0; s < 2; ++s)
        PrepareSide(s);
    m_chosenClasses[0] = keys.classes.left;
    m_chosenClasses[1] = keys.classes.right;
    // Text keys are in code point order on every driver (the result lists and reports show
    // rows in the comparison's order), but for MariaDB keys read natively in their collation's
    // order; a MariaDB side's text keys read in pages go through a numbered copy.
    OpenServerReads();
    // These steps build on each other. Collated keys need to know which sides are read natively,
    // and paging is decided after that because a native side is never read in pages. Counting
    // comes last, since a count runs on the connection its side's source ended up with.
    ChooseCollatedKeys();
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

// When the cursors fail to open or a stop ends the opening, Run may never follow. The counts are
// therefore waited for here, so that the held trace lines and progress calls come out before the
// caller learns of it.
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
    // A stop request during the counts in Prepare ends the run here, before any cursor is opened.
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
    bool opened[2] = {false, false};
    if (!SidesShareAConnection()) {
        // Each side opens on its own connection at the same time: a long ORDER BY on one side
        // does not wait for the other. A failing side waits for the other to finish opening;
        // the failure of the left side is the one reported when both fail.
        std::exception_ptr errors[2];
        KQTraceHold* hold = TraceHold();
        std::thread left([&, hold] {
            // The hold is joined per thread, so the new thread needs a membership of its own
            // beside the one Open made for the calling thread.
            const KQTraceHold::Member held(hold);
            // An exception leaving a thread's function would end the program, so it is kept and
            // rethrown on the calling thread after the join.
            try {
                opened[0] = OpenSide(0);
            } catch (...) {
                errors[0] = std::current_exception();
            }
        });
        // The right side opens on the calling thread. Its exception must be caught here too,
        // because unwinding past a thread that has not been joined would end the program.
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
        // On a shared connection the sides open one after the other, and the right one is not
        // tried once a stop has ended the left one.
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

// Hands the amounts gathered over many steps to the progress sink and resets them, so that none is
// reported twice. Zero amounts are not sent.
void KQDataMerge::FlushAmounts()
{
    if (m_progress && m_pendingDifferences)
        m_held.AddDifferenceAmount(m_pendingDifferences);
    if (m_progress && m_pendingMissing)
        m_held.AddMissingAmount(m_pendingMissing);
    m_pendingDifferences = m_pendingMissing = 0;
}

// If an earlier stage was stopped, no reader starts and the answer is Stopped. The readers are
// stopped on both ways out of Merge, as an exception must not leave them running.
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
    // Only a complete run is turned into a stopped one. If the sink already had its answer, that
    // answer does not depend on the counts and stands.
    if (m_countStopped && end == KQMergeEnd::Complete) {
        // A stop request ended a count: the run was stopped before it had all it reports.
        m_stopped = true;
        end = KQMergeEnd::Stopped;
    }
    return end;
}

// Compares the two current rows and moves on the side with the lower key, or both when the keys
// match. With left keys 1, 2, 4 and right keys 1, 3, 4 the steps are pair 1, left only 2, right
// only 3, pair 4. This relies on both sides arriving in the same ascending key order.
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
        // Fetches only for a side whose row was used up in the last step; the other keeps its row.
        // Once a side has ended, Next is not called for it again.
        for (int s = 0; s < 2; ++s)
            if (!has[s] && !ended[s]) {
                row[s] = Next(s);
                has[s] = row[s] != nullptr;
                ended[s] = !has[s];
            }
        // Next gives null both at the end of the data and on a stop. Without this check a stopped
        // side would look ended, and the other side's remaining rows would be reported as
        // one-sided.
        if (m_stopped) {
            end = KQMergeEnd::Stopped;
            break;
        }
        if (!has[0] && !has[1])
            break;
        // The step's result: -1 left only, 1 right only, 0 an equal pair, 2 a pair with differing
        // values. The key comparison is brought down to -1 or 1 so that a larger number cannot be
        // taken for 2.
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
        // Added before report.end is looked at, so the step that gives the sink its answer is
        // counted as well.
        m_pendingDifferences += report.differencesShown;
        m_pendingMissing += report.missingShown;
        // A result of -1 uses up the left row, 1 the right row, and 0 or 2 both.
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
    // Reached by every break of the loop, so the amounts of the last steps are reported on a stop
    // or an early answer too.
    FlushAmounts();
    if (end == KQMergeEnd::Stopped)
        m_stopped = true;
    return end;
}
