#pragma once
// Synchronization strategy files: the wizard's actions, execution, error handling, direction
// and pair list as a small text file. Written and read here as bytes; the wizard only moves the
// values between its controls and these records. Lines end in CR CR LF, as files made by
// earlier versions of the program do, so files move between installations.

#include "compare/comparisonstrategy.h"
#include "kqflows_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The nine settings in the file's order.
enum class KQSyncStrategyKey
{
    None = -1,
    Insert = 0,
    Update,
    Delete,
    ExecuteImmediately,
    IgnoreErrors,
    UpFirstError,
    AllErrors,
    DirectionToLeft,
    DirectionToRight,
    Pairs,
    End,
};

struct KQSyncStrategy
{
    bool settings[9] = {}; // indexed by KQSyncStrategyKey Insert ... DirectionToRight
    QList<KQComparisonStrategyPair> pairs;
    // The data sources the strategy was made on (lines a reader of an earlier version skips);
    // not written when both are empty.
    QString leftSource;
    QString rightSource;
};

// The data sources a file names; named false for a file of an earlier version, which names
// none.
struct KQSyncStrategySources
{
    bool named = false;
    QString left;
    QString right;
};
KQFLOWS_EXPORT KQSyncStrategySources KQReadSyncStrategySources(const QByteArray& bytes);

// Why the bytes are no synchronization strategy this version reads (another kind of file, a
// comparison strategy, a file cut short): the text to show; empty for a strategy.
KQFLOWS_EXPORT QString KQSyncStrategyRefusal(const QByteArray& bytes);

// The first pair name or data source name that cannot be written (KQStrategyNameProblem: '<',
// '>' or a line break), or a null string.
KQFLOWS_EXPORT QString KQSyncStrategyUnwritableName(const KQSyncStrategy& strategy);

// The file's bytes: UTF-8, every line ending in CR CR LF.
KQFLOWS_EXPORT QByteArray KQWriteSyncStrategy(const KQSyncStrategy& strategy);

struct KQSyncStrategyLine
{
    KQSyncStrategyKey key = KQSyncStrategyKey::None;
    bool value = false; // "true" in any letter case; anything else is false
};

// A setting line: the first key found anywhere in it (in the file's key order); a "////" after
// the line's first character cuts the rest off; the value runs from the key's length counted
// from the line's start to the first '>'.
KQFLOWS_EXPORT KQSyncStrategyLine KQParseSyncStrategyLine(const QString& line);

// What a loaded file does, in order; the wizard applies each call to its controls.
class KQFLOWS_EXPORT KQSyncStrategySink
{
public:
    virtual ~KQSyncStrategySink();
    virtual void setting(KQSyncStrategyKey key, bool value) = 0;
    // The pair lines follow: every row's names and status are emptied.
    virtual void beginPairs() = 0;
    // One pair for row (from 0), names as written.
    virtual void pair(int row, const KQComparisonStrategyPair& pair) = 0;
    // The pairs ended after count pair lines.
    virtual void endPairs(int count) = 0;
};

// Reads the file's bytes (UTF-8, or Latin-1 when they are not valid UTF-8; LF, CR LF or
// CR CR LF line ends): settings up to " <Pairs>", then pair lines up to the first line that is
// not one. Lines whose first non-blank characters are "////" are skipped wherever they stand.
KQFLOWS_EXPORT void KQReadSyncStrategy(const QByteArray& bytes, KQSyncStrategySink& sink);
