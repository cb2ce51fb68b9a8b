// The package comparisons of the batch comparison wizard and the rules they share with it.

#include "compare/schema/packagecompare.h"

#include "compare/schema/aspectcompare.h"
#include "dbaccess/jobs/exception.h"
#include "compare/schema/procedurecompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <algorithm>

namespace {

QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

// Code point order: UTF-16 compared as UTF-8 bytes.
bool NameLess(const QByteArray& a, const QByteArray& b)
{
    // U+FF5E starts with byte EF in UTF-8 and U+1F600 with F0, so U+FF5E sorts first here.
    // Compared as UTF-16 units, the surrogate D83D would put U+1F600 first.
    return a < b;
}

// Indexed by the aspect's value, so the order must match KQPackageAspect and a new aspect needs an
// entry here and a wider range check in KQPackageAspectText.
const char* const kAspectTexts[] = {"TABLE STRUCTURE", "TABLE PRIMARY KEY", "TABLE INDEXES",
                                    "TABLE FOREIGN KEY", "TABLE DATA"};

// The member kind of a package's group: tables, views and virtual tables as for the reports;
// a stored procedure group gives stored procedures.
int PackageMemberKind(int groupKind)
{
    return groupKind == KQ_OBJ_PROCEDURES ? KQ_OBJ_PROCEDURE : KQMemberKind(groupKind);
}

QString ConnectionName(const KQTableInfo& t)
{
    return t.m_connection ? t.m_connection->m_displayName : QString();
}

QString DatabaseName(const KQTableInfo& t)
{
    return t.m_connection ? t.m_connection->m_databaseName : QString();
}

int DbType(const KQTableInfo& t)
{
    return t.m_connection ? t.m_connection->m_dbType : 0;
}

// Runs one aspect's silent comparison; an exception is traced and answers -1.
template <typename F> int RunAspect(const KQComparePair& pair, F&& compare)
{
    // Only exceptions derived from std::exception are turned into -1; anything else leaves the
    // run. The -1 makes KQPackageVerdict answer "not compared" for the pair while the loop goes on
    // to the next one.
    try {
        return compare();
    } catch (const std::exception& e) {
        const KQException* k = dynamic_cast<const KQException*>(&e);
        const QString text = k ? k->GetText() : QString::fromUtf8(e.what());
        KQTrace("<><><><><Package Compare: pair '%s' - '%s' not compared: '%s'\n",
                Utf8(pair.left).constData(), Utf8(pair.right).constData(), Utf8(text).constData());
        return -1;
    }
}

// After a pair: Yes to the stop question ends the package, No takes the request back.
bool AskStop(KQCompareStop& stop)
{
    if (!stop.requested())
        return false;
    // A person pressed Stop or Cancel, so someone is there: the question reaches the screen
    // even in a run whose other boxes nobody answers.
    const KQThreadMessageBoxScope asked(nullptr);
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter by habit continues the run.
    const int answer = KQMessageBox(nullptr, QStringLiteral("Comparison Wizard"),
                                    QStringLiteral("Do you want to stop the comparison process?"),
                                    128, kq::MB_YESNO | kq::MB_DEFBUTTON2);
    if (answer == kq::IDYES)
        return true;
    // The same stop object is handed to the comparisons of the next pair. Left requested, it would
    // cut them short and bring this question back after every pair.
    stop.withdraw();
    return false;
}

} // namespace

// Merges the two sorted lists in one pass. Left {b, a} and right {b, c} give (a, ""), (b, b), ("",
// c). A name is used up once matched, so left {a, a} against right {a} gives (a, a) and then (a,
// ""). Two empty lists give no pairs.
std::vector<std::pair<QString, QString>> KQPairNames(QStringList left, QStringList right)
{
    std::vector<QByteArray> sides[2];
    for (const QString& n : left)
        sides[0].push_back(n.toUtf8());
    for (const QString& n : right)
        sides[1].push_back(n.toUtf8());
    for (auto& s : sides)
        std::sort(s.begin(), s.end(), NameLess);
    std::vector<std::pair<QString, QString>> pairs;
    std::size_t i = 0, j = 0;
    while (i < sides[0].size() || j < sides[1].size()) {
        // Sorting and this walk must use the same order. With different ones, an equal name could
        // be passed on one side before the other reaches it, and would come out as two one-sided
        // pairs.
        if (i < sides[0].size() && j < sides[1].size() && sides[0][i] == sides[1][j]) {
            const QString name = QString::fromUtf8(sides[0][i]);
            pairs.emplace_back(name, name);
            ++i;
            ++j;
        } else if (j >= sides[1].size() ||
                   (i < sides[0].size() && NameLess(sides[0][i], sides[1][j]))) {
            pairs.emplace_back(QString::fromUtf8(sides[0][i++]), QString());
        } else {
            pairs.emplace_back(QString(), QString::fromUtf8(sides[1][j++]));
        }
    }
    return pairs;
}

bool KQPairIsCheckable(const QString& left, const QString& right)
{
    const QLatin1String marker(KQ_PAIR_NOT_EXIST);
    if (left.isEmpty() && right.isEmpty())
        return false;
    // The marker counts wherever it stands in the name, not just at its end. A pair with one empty
    // name passes, since a missing object is a result the run can report.
    return !left.contains(marker) && !right.contains(marker);
}

std::vector<int> KQPackageAspects(const KQComparisonOptions& o, int leftKind, int rightKind,
                                  int leftDbType, int rightDbType)
{
    // Aspects are added in enum order, which becomes the order of the child rows. Structure and
    // data depend on their option alone; the other three also need a suitable pair of kinds. With
    // no option set the list is empty.
    std::vector<int> aspects;
    const bool tables = KQPairHasIndexes(leftKind, rightKind);
    const bool keys = KQPairHasPrimaryKeys(leftKind, rightKind, leftDbType, rightDbType);
    if (o.nPkgStructure)
        aspects.push_back(KQ_PKG_STRUCTURE);
    if (o.nPkgPrimaryKey && keys)
        aspects.push_back(KQ_PKG_PRIMARY_KEY);
    if (o.nPkgIndex && tables)
        aspects.push_back(KQ_PKG_INDEXES);
    if (o.nPkgForeignKey && keys)
        aspects.push_back(KQ_PKG_FOREIGN_KEYS);
    if (o.nPkgData)
        aspects.push_back(KQ_PKG_DATA);
    return aspects;
}

QString KQPackageAspectText(int aspect)
{
    return aspect >= 0 && aspect < 5 ? QString::fromLatin1(kAspectTexts[aspect]) : QString();
}

int KQPackageAspectImage(int aspect)
{
    // Each aspect owns two neighbouring images: foreign keys (3) have 10 for identical and 11 for
    // different.
    return 4 + 2 * aspect;
}

int KQPackageAspectOfImage(int image)
{
    // Integer division folds both images of an aspect together: 10 and 11 both give 3. The range
    // check comes first because image 3 would otherwise give (3 - 4) / 2 = 0, which is the
    // structure aspect.
    return image >= 4 && image <= 13 ? (image - 4) / 2 : -1;
}

int KQPackageVerdict(const std::vector<int>& results)
{
    // The order of the two searches sets the precedence: {1, 0, -1} is "not compared" although a
    // difference was found, because one answer is still open.
    if (std::find(results.begin(), results.end(), -1) != results.end())
        return KQ_VERDICT_NOT_COMPARED;
    if (std::find(results.begin(), results.end(), 0) != results.end())
        return KQ_VERDICT_DIFFERENT;
    // An empty list also ends here, so a pair with both names and no selected aspect counts as
    // identical.
    return KQ_VERDICT_IDENTICAL;
}

QString KQPackageVerdictText(int verdict)
{
    switch (verdict) {
    case KQ_VERDICT_IDENTICAL:
        return QString::fromLatin1(KQ_PAIR_IDENTICAL);
    case KQ_VERDICT_DIFFERENT:
        return QString::fromLatin1(KQ_PAIR_DIFFERENT);
    case KQ_VERDICT_LEFT_ONLY:
    case KQ_VERDICT_RIGHT_ONLY:
        return QString::fromLatin1(KQ_PAIR_MISSING);
    default:
        return QString::fromLatin1(KQ_PAIR_NOT_COMPARED);
    }
}

// Both lists exist from construction on, because KQRunPackageComparison uses them without a null
// check.
KQPackageResult::KQPackageResult()
    : left(std::make_unique<KQTreeListData>()), right(std::make_unique<KQTreeListData>())
{
}

KQCompareOutcome KQRunPackageComparison(int kind, const KQTableInfo& leftGroup,
                                        const KQTableInfo& rightGroup, const KQComparisonOptions& o,
                                        const KQPackageInput& input, KQCompareProgress& progress,
                                        KQCompareStop& stop, KQPackageResult& result)
{
    // Every kind other than 8 takes the table and view path.
    const bool procedures = kind == 8;
    const QByteArray names[2] = {Utf8(ConnectionName(leftGroup)), Utf8(ConnectionName(rightGroup))};
    if (procedures)
        KQTrace("<><><><><Package Compare Store Procedures START Connections: Left '%s' Right  "
                "'%s'\n",
                names[0].constData(), names[1].constData());
    else
        KQTrace("<><><><><Package Compare START Connections: Left '%s' Right  '%s'\n",
                names[0].constData(), names[1].constData());
    progress.PreparationCompar();

    KQTreeListData* lists[2] = {result.left.get(), result.right.get()};
    const KQTableInfo* groups[2] = {&leftGroup, &rightGroup};
    // A result object may be used again: the lists, rows and verdicts of an earlier run go first,
    // so that the row numbers below start at 0 together with the trees.
    for (int side = 0; side < 2; ++side) {
        lists[side]->Clear();
        lists[side]->columns.clear();
        lists[side]->InsertColumn(0, DatabaseName(*groups[side]), Qt::AlignHCenter, 80);
    }
    result.differenceRows.clear();
    result.verdicts.clear();
    result.outcome = KQCompareOutcome::Complete;

    const int memberKind[2] = {PackageMemberKind(leftGroup.GetKind()),
                               PackageMemberKind(rightGroup.GetKind())};
    // Stored procedures have no aspects, and the empty list is also what keeps them without child
    // rows.
    const std::vector<int> aspects = procedures
                                         ? std::vector<int>()
                                         : KQPackageAspects(o, memberKind[0], memberKind[1],
                                                            DbType(leftGroup), DbType(rightGroup));
    // Each side's catalog is read once for the whole run, and every pair is then taken from
    // memory (SQLite, PostgreSQL and MariaDB).
    const KQCatalogRunScope leftRun(procedures ? nullptr : leftGroup.m_connection);
    const KQCatalogRunScope rightRun(procedures ? nullptr : rightGroup.m_connection);
    const std::int64_t total = static_cast<std::int64_t>(input.pairs.size());
    std::int64_t done = 0;
    for (const KQComparePair& pair : input.pairs) {
        if (input.pairStatus)
            input.pairStatus->ShowRow(pair.row);
        int verdict;
        std::vector<int> aspectResults;
        // A pair with one empty name is settled without running a comparison. The tests require
        // the other name to be filled, so the branches below see either two names or none.
        if (pair.left.isEmpty() && !pair.right.isEmpty()) {
            verdict = KQ_VERDICT_RIGHT_ONLY;
        } else if (pair.right.isEmpty() && !pair.left.isEmpty()) {
            verdict = KQ_VERDICT_LEFT_ONLY;
        } else if (procedures) {
            KQTableInfo left = KQMakePairDescriptor(leftGroup, memberKind[0], pair.left, nullptr);
            KQTableInfo right =
                KQMakePairDescriptor(rightGroup, memberKind[1], pair.right, nullptr);
            QString error;
            const int r = RunAspect(pair, [&] {
                return KQCompareStoreProceduresSilent(&left, &right, o, &progress, &stop, &error);
            });
            // The single answer goes through the same rule as a list of aspects: 1 gives
            // identical, 0 different and -1 not compared.
            verdict = KQPackageVerdict({r});
        } else {
            const KQPairObjectResolver* resolver = input.resolver.get();
            // Without a resolver both entries stay null, and the structure aspect then answers 0.
            // The other aspects do not look at bothFound and run from the descriptors.
            const KQTableInfo* found[2] = {resolver ? resolver->Find(0, pair.left) : nullptr,
                                           resolver ? resolver->Find(1, pair.right) : nullptr};
            KQTableInfo left = KQMakePairDescriptor(leftGroup, memberKind[0], pair.left, found[0]);
            KQTableInfo right =
                KQMakePairDescriptor(rightGroup, memberKind[1], pair.right, found[1]);
            const bool bothFound = found[0] && found[1];
            const auto runAspect = [&](int aspect) {
                int r = 1;
                switch (aspect) {
                case KQ_PKG_STRUCTURE:
                    // Objects the trees no longer hold differ in structure.
                    r = bothFound ? RunAspect(pair,
                                              [&] {
                                                  return KQCompareStructuresSilent(
                                                      &left, &right, o, &progress, &stop);
                                              })
                                  : 0;
                    break;
                case KQ_PKG_PRIMARY_KEY:
                    // This comparison takes no stop object, so a request made while it runs is
                    // first noticed by a later aspect or by AskStop after the pair.
                    r = RunAspect(pair, [&] {
                        return KQComparePrimaryKeysSilent(&left, &right, o, &progress);
                    });
                    break;
                case KQ_PKG_INDEXES:
                    r = RunAspect(pair, [&] {
                        return KQCompareIndexesSilent(&left, &right, o, &progress, &stop);
                    });
                    break;
                case KQ_PKG_FOREIGN_KEYS:
                    r = RunAspect(pair, [&] {
                        return KQCompareForeignKeysSilent(&left, &right, o, &progress, &stop);
                    });
                    break;
                case KQ_PKG_DATA: {
                    QString error;
                    r = RunAspect(pair, [&] {
                        return KQCompareDataSilent(&left, &right, o, &progress, &stop, &error);
                    });
                    break;
                }
                }
                return r;
            };
            // The pair's columns, keys, indexes and foreign keys are of one moment on each side,
            // whatever another session changes meanwhile; the data is compared after them.
            aspectResults.assign(aspects.size(), 1);
            QString moved;
            const bool held = KQCatalogRunScope::ReadAtOneMoment(
                {{left.m_connection, left.m_name}, {right.m_connection, right.m_name}},
                [&] {
                    for (std::size_t a = 0; a < aspects.size(); ++a)
                        if (aspects[a] != KQ_PKG_DATA)
                            aspectResults[a] = runAspect(aspects[a]);
                },
                &moved);
            if (!held)
                KQTrace("<><><><><Package Compare: pair '%s' - '%s' not compared: '%s'\n",
                        Utf8(pair.left).constData(), Utf8(pair.right).constData(),
                        Utf8(moved).constData());
            // The data comparison runs even when the catalog reads were not held at one moment.
            // The catalog aspects then lose whatever they answered and become -1, so the whole
            // pair is "not compared" whatever the data shows.
            for (std::size_t a = 0; a < aspects.size(); ++a) {
                if (aspects[a] == KQ_PKG_DATA)
                    aspectResults[a] = runAspect(aspects[a]);
                else if (!held)
                    aspectResults[a] = -1;
            }
            verdict = KQPackageVerdict(aspectResults);
        }

        // The rows of the pair on both sides.
        const int pairRow = static_cast<int>(result.verdicts.size());
        // Every case adds the same number of rows to both lists. A missing object gets an empty
        // row on its side, which keeps the two trees aligned row by row.
        switch (verdict) {
        case KQ_VERDICT_LEFT_ONLY:
            lists[0]->AddRow(pair.left, 3, 0, false);
            lists[1]->AddRow(QString(), 0, 0, false);
            progress.AddMissingAmount(1);
            break;
        case KQ_VERDICT_RIGHT_ONLY:
            lists[0]->AddRow(QString(), 0, 0, false);
            lists[1]->AddRow(pair.right, 3, 0, false);
            progress.AddMissingAmount(1);
            break;
        default: {
            // Only two images are used here: a pair that was not compared gets 2, the same as a
            // different one. The verdict list and the status text tell them apart.
            const int image = verdict == KQ_VERDICT_IDENTICAL ? 1 : 2;
            const bool children = !procedures && !aspects.empty();
            lists[0]->AddRow(pair.left, image, 0, children);
            lists[1]->AddRow(pair.right, image, 0, children);
            for (std::size_t a = 0; children && a < aspects.size(); ++a) {
                // An answer of -1 is shown and counted like 0. With structure 1 and primary key 0
                // the child images are 4 and 7, and the difference amount grows by one.
                const bool differs = verdict != KQ_VERDICT_IDENTICAL && aspectResults[a] != 1;
                const int childImage = KQPackageAspectImage(aspects[a]) + (differs ? 1 : 0);
                for (KQTreeListData* list : lists)
                    list->AddRow(KQPackageAspectText(aspects[a]), childImage, 1, false);
                if (differs)
                    progress.AddDifferenceAmount(1);
            }
            break;
        }
        }
        // Missing pairs and pairs that were not compared are listed too, not just those found
        // different.
        if (verdict != KQ_VERDICT_IDENTICAL)
            result.differenceRows.push_back(static_cast<std::uint32_t>(pairRow));
        result.verdicts.push_back(verdict);

        if (input.pairStatus) {
            // A pair that was not compared stays checked, ready for the next run.
            if (input.uncheckPairRow == 1 && verdict != KQ_VERDICT_NOT_COMPARED)
                input.pairStatus->UncheckRow(pair.row);
            input.pairStatus->ShowRow(pair.row);
            input.pairStatus->SetStatus(pair.row, KQPackageVerdictText(verdict));
        }
        // done is raised after this call, so three pairs report 0, 1 and 2 of 3. Stored procedure
        // runs do not report here.
        if (!procedures)
            progress.CompletedFromPackage(done, total);
        ++done;
        // Asked only once the pair's rows, verdict and status are in place, so a stopped run still
        // hands over complete entries for every pair it went through.
        if (AskStop(stop)) {
            result.outcome = KQCompareOutcome::Stopped;
            break;
        }
    }
    // The group kinds back on both connections (the pairs' descriptors switched them).
    for (const KQTableInfo* group : groups) {
        KQTableInfo restore(*group);
        restore.SetKind(group->GetKind());
    }
    KQTrace("<><><><><Package Compare FINISH Connections: Left '%s' Right  '%s'\n",
            names[0].constData(), names[1].constData());
    return result.outcome;
}
