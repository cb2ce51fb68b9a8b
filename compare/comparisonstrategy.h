#pragma once
// Comparison strategy files: the chosen aspects, the report settings and the pair list of the
// batch wizard as a small text file, written and read here as bytes so that the wizard only
// moves values between its controls and these records. Also the scheduler that starts a saved
// batch at a given time and repeats it.

#include "kqcompare_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

struct KQComparisonStrategyPair
{
    bool checked = false;
    QString left;
    QString right;
};

struct KQComparisonStrategy
{
    bool structures = false;
    bool primaryKeys = false;
    bool indexes = false;
    bool foreignKeys = false;
    bool data = false;
    bool reportToXml = false;
    QString fileName;
    QList<KQComparisonStrategyPair> pairs;
};

// Why a name or path cannot be written into a strategy file: "contains '<' or '>'" (a file line
// could not carry it) or "contains a line break" (CR or LF: the line would end inside it and the
// pairs after it shift); empty when it can.
KQCOMPARE_EXPORT QString KQStrategyNameProblem(const QString& name);
// The message that refuses the save of a strategy holding such a name (KQStrategyNameProblem):
// "The name '<name>' contains ... and cannot be saved in a strategy file.", the name's control
// characters shown as KQVisibleText shows them.
KQCOMPARE_EXPORT QString KQStrategyRefusalText(const QString& name);

// The first name or path of the strategy that cannot be written (KQStrategyNameProblem), or a
// null string when every one can be.
KQCOMPARE_EXPORT QString KQStrategyUnwritableName(const KQComparisonStrategy& strategy);

// A path with every run of '/' collapsed to one (the same file).
KQCOMPARE_EXPORT QString KQCollapseSlashes(const QString& path);

// The file's bytes: UTF-8, every line ending in CR CR LF, the report path's slashes collapsed.
KQCOMPARE_EXPORT QByteArray KQWriteComparisonStrategy(const KQComparisonStrategy& strategy);

// The file's lines: split at LF, every trailing CR removed, decoded as UTF-8 or, when the bytes
// are not valid UTF-8, as Latin-1.
KQCOMPARE_EXPORT QStringList KQStrategyLines(const QByteArray& bytes);

// A line whose first non-blank characters are "////" (a comment, skipped whole).
KQCOMPARE_EXPORT bool KQIsStrategyCommentLine(const QString& line);

enum class KQStrategyKey
{
    None,
    Structures,
    PrimaryKeys,
    ForeignKeys,
    Indexes,
    Data,
    ReportToXml,
    FileName,
    Pairs,
    End,
};

struct KQStrategyLine
{
    KQStrategyKey key = KQStrategyKey::None;
    QString value; // for the keys with a value
};

// The setting line's key (the first of the keys found anywhere in it, in the file's key order)
// and its value.
KQCOMPARE_EXPORT KQStrategyLine KQParseStrategyLine(const QString& line);

// 1 for "true", 0 for "false" (any letter case), -1 for any other value.
KQCOMPARE_EXPORT int KQStrategyBoolValue(const QString& value);

// A pair line: false when it is not one.
KQCOMPARE_EXPORT bool KQParseStrategyPairLine(const QString& line, KQComparisonStrategyPair* pair);

// The pair lines that follow the pair list's opening line, lines[opening]: comment lines are
// skipped; the list ends at the first line that is not a pair (or, with stopAtClosingTag, at the
// closing "</Comparison Strategy>" line). Each pair is handed over with its row; returns the rows.
KQCOMPARE_EXPORT int
KQReadStrategyPairs(const QStringList& lines, qsizetype opening, bool stopAtClosingTag,
                    const std::function<void(int row, const KQComparisonStrategyPair& pair)>& take);

// Writes a strategy file whole or not at all (an older file stays as it was). On failure *error
// holds the text to show: "Error of saving into file <path>" and the reason on a second line.
KQCOMPARE_EXPORT bool KQSaveStrategyFile(const QString& path, const QByteArray& bytes,
                                         QString* error);

// Reads a strategy file's bytes. On failure *error holds "Cannot open file <path>" and the reason.
KQCOMPARE_EXPORT bool KQLoadStrategyFile(const QString& path, QByteArray* bytes, QString* error);

// The marker a name the group does not hold is shown with; it never reaches a file.
inline constexpr const char* KQ_STRATEGY_NOT_EXIST = " (not exist)";
// The name without the markers shown after it (an older file may hold them).
KQCOMPARE_EXPORT QString KQStrategyPlainName(const QString& name);
// Takes the group's spelling of a non-empty name the group holds (the same name exactly, or, on
// a side whose DBMS reads names without regard to letter case, the one name that reads the same);
// appends " (not exist)" to one it does not hold and unchecks the pair. Markers already after a
// name are dropped first.
KQCOMPARE_EXPORT void KQMarkStrategyPair(KQComparisonStrategyPair* pair,
                                         const QStringList& leftNames,
                                         const QStringList& rightNames,
                                         Qt::CaseSensitivity leftCase = Qt::CaseSensitive,
                                         Qt::CaseSensitivity rightCase = Qt::CaseSensitive);

// What a loaded file does, in order; the wizard applies each call to its controls.
class KQCOMPARE_EXPORT KQComparisonStrategySink
{
public:
    virtual ~KQComparisonStrategySink();
    // An aspect, "Report to XML" or "File name" line with its value.
    virtual void setting(KQStrategyKey key, const QString& value) = 0;
    // The pair lines follow: the rows' names and status are emptied.
    virtual void beginPairs() = 0;
    // One pair for the row (the list grows when row is past its end).
    virtual void pair(int row, const KQComparisonStrategyPair& pair) = 0;
    // The pairs ended after count rows; the rows from count on are to be unchecked.
    virtual void endPairs(int count) = 0;
};

// Reads the file's bytes: settings up to " <Pairs>", then pair lines up to the first line that
// is not one, then stops; "</Comparison Strategy>" stops too.
KQCOMPARE_EXPORT void KQReadComparisonStrategy(const QByteArray& bytes,
                                               KQComparisonStrategySink& sink);

// The batch wizard's scheduler: armed with a next start, ticking once a second.
class KQCOMPARE_EXPORT KQComparisonScheduler
{
public:
    enum class Tick
    {
        Nothing,   // not armed
        KeepAlive, // before the start: touch both connections
        Start,     // the start has passed
    };
    enum class After
    {
        NotArmed,       // the frequency cannot be read
        ReturnToWizard, // no XML report or a zero frequency
        Rearmed,        // armed again at the run's end plus the frequency
    };
    struct RunFlags
    {
        bool uncheckPairRow = true;
        bool rememberSecondName = false;
        bool timeStampExisting = false;
    };

    // The start the pickers' local date and time name. A time the clocks skip (the hour the
    // clocks go forward) starts at the first valid time after the gap.
    static QDateTime localStart(const QDate& date, const QTime& time);

    void arm(const QDateTime& nextStart);
    void disarm();
    bool armed() const { return m_armed; }
    QDateTime nextStart() const { return m_nextStart; }

    // Start when armed and now is strictly later than the next start; an invalid start never
    // counts as passed.
    Tick tick(const QDateTime& now) const;

    // The start flags of an armed run for the frequency (invalid: cannot be read).
    static RunFlags armedRunFlags(const QTime& frequency, bool reportExists);

    // After a run that ended at end: disarms, then re-arms for a readable, non-zero frequency
    // with the XML report on.
    After afterRun(const QDateTime& end, const QTime& frequency, bool reportToXml);

    // The frequency in seconds; -1 when it cannot be read.
    static int frequencySeconds(const QTime& frequency);
    // The name a repeating schedule's run writes its report to when the file exists already, so
    // that every run's report stays: "_" and the local time "yyyy_MM_dd_HHmmss" before the
    // extension (".xml", ".html"; at the end when the name has none).
    static QString timeStampedName(const QString& path, const QDateTime& now);

private:
    bool m_armed = false;
    QDateTime m_nextStart;
};
