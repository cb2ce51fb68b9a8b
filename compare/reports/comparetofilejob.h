#pragma once
// The XML comparison report as a comparison job: one object pair compared in one aspect
// (types 9 to 15), or the batch comparison's list of table or stored procedure pairs (16, 17),
// written into one report. The job holds data only (copies of the descriptors, the query rows,
// the options), so it runs on the comparison worker without touching a widget or a tree.
//
// Every pass counts every difference for its answer (1 no difference, 0 a difference, -1 not
// completed); the report's include flags only decide what is written. A pass that fails or is
// stopped ends its block with an incomplete element. A single job fails with the pass's
// failure; a batch marks that pair "Not compared" and goes on. The document is closed and
// committed on every path except a file that could not be written: then the job fails with
// the writer's text and the target stays as it was.

#include "compare/jobs/comparejob.h"
#include "compare/schema/querycompare.h"
#include "compare/reports/reporttypes.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqcompare_export.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One pair of a batch: the two names and the pair's row in the batch's list.
struct KQCOMPARE_EXPORT KQComparePair
{
    QString left;
    QString right;
    int row = -1;
};

// The objects of a batch's pairs, looked up where the navigator trees are (the user-interface
// thread) before the run: for each name of each side the descriptor of the object with its
// member kind, or nothing when the object was not found.
class KQCOMPARE_EXPORT KQPairObjectResolver
{
public:
    void Add(int side, const QString& name, std::optional<KQTableInfo> table);
    // The descriptor of the named object (exact name), null when it was not found or not
    // looked up.
    const KQTableInfo* Find(int side, const QString& name) const;
    // How many times Find was asked.
    int Lookups() const { return m_lookups.load(std::memory_order_relaxed); }

private:
    std::map<QString, std::optional<KQTableInfo>> m_found[2];
    mutable std::atomic<int> m_lookups{0};
};

// Where a batch shows each pair's progress and verdict, by the pair's row.
class KQCOMPARE_EXPORT KQPairStatusSink
{
public:
    virtual ~KQPairStatusSink();
    virtual void ShowRow(int row) = 0;
    virtual void UncheckRow(int row) = 0;
    virtual void SetStatus(int row, const QString& text) = 0;
};

// A batch pair's verdicts.
inline constexpr const char* KQ_PAIR_IDENTICAL = "Identical";
inline constexpr const char* KQ_PAIR_MISSING = "Missing";
inline constexpr const char* KQ_PAIR_DIFFERENT = "Different";
inline constexpr const char* KQ_PAIR_NOT_COMPARED = "Not compared";

// The failure of an SQL query report without its two results.
inline constexpr const char* KQ_REPORT_NO_QUERY_RESULTS =
    "The SQL query results to compare are missing.";

struct KQCOMPARE_EXPORT KQCompareToFileSetup
{
    int type = 18;
    // The two objects (types 9 to 15), or the two groups of a batch (16: tables, views or
    // virtual tables; 17: stored procedures).
    KQTableInfo left;
    KQTableInfo right;
    // Type 15: the two results (none: the pass fails).
    std::optional<KQQueryCompareInput> queries;
    KQComparisonOptions options;
    int orderFieldChoice = 0;         // the order-field warning's answer (0: sort automatically)
    QString path;                     // the report file
    bool keepTakenName = false;       // a file of that name stays: the report takes a number
    QString rememberName;             // remembered once the file is open (empty: nothing)
    QString styleSheet;               // the style sheet's file (empty: none)
    std::function<QDateTime()> clock; // the time the report says it was made (null: now)
    std::vector<KQComparePair> pairs;
    std::shared_ptr<const KQPairObjectResolver> resolver;
    KQPairStatusSink* pairStatus = nullptr;
    int uncheckPairRow = 1;
};

class KQCOMPARE_EXPORT KQCompareToFileJob : public KQCompareJob
{
public:
    explicit KQCompareToFileJob(KQCompareToFileSetup setup);
    ~KQCompareToFileJob() override;

    KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) override;

    const KQCompareToFileSetup& Setup() const { return m_setup; }
    // After the run: 1 when nothing differed (and everything was compared), else 0.
    int Result() const { return m_result; }
    // After the run: whether the run found the side's session gone.
    bool SideLost(int side) const { return m_lost[side ? 1 : 0]; }
    // After the run: the name the report took; empty when it was not written.
    const QString& WrittenPath() const { return m_writtenPath; }

private:
    KQCompareToFileSetup m_setup;
    QString m_writtenPath;
    int m_result = 1;
    bool m_lost[2] = {false, false};
};

// Writes the report the setup describes: 1 when nothing differed and everything was compared,
// 0 otherwise (a difference, a pair not compared, a stop). Throws KQException when the file
// cannot be written or a single pass fails (the document is closed first when it can be);
// lost[side] tells the sides whose session the run found gone, *stopped whether a stop ended
// it, *writtenPath the name the report took once it is written.
KQCOMPARE_EXPORT int KQCompareToFile(const KQCompareToFileSetup& setup, KQCompareProgress& progress,
                                     KQCompareStop& stop, bool lost[2], bool* stopped = nullptr,
                                     QString* writtenPath = nullptr);

// Whether a batch pair of the member kinds on these connections gets the primary key and index
// passes: tables on both sides (and, for primary keys, no Access connection).
KQCOMPARE_EXPORT bool KQPairHasPrimaryKeys(int leftKind, int rightKind, int leftDbType,
                                           int rightDbType);
KQCOMPARE_EXPORT bool KQPairHasIndexes(int leftKind, int rightKind);
// The member kind of a group kind: Tables -> table, Views -> view, Virtual Tables -> virtual
// table; any other kind stays.
KQCOMPARE_EXPORT int KQMemberKind(int groupKind);

// A pair's descriptor: a copy of the group's with the member kind and the pair's name, or of
// the object found for the name before the run when there is one; on the group's connection.
KQCOMPARE_EXPORT KQTableInfo KQMakePairDescriptor(const KQTableInfo& group, int memberKind,
                                                  const QString& name, const KQTableInfo* found);
