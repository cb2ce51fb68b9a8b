/*
 * Turns a synchronization strategy into text and reads such text back. Writing puts out nine
 * settings as true or false, then one line per table pair. Reading goes line by line, hands each
 * setting to the sink as it is met, and leaves the pair rows to KQReadStrategyPairs. One key table
 * serves both directions, so a change to its texts or order affects both.
 */
#include "sync/syncstrategy.h"

#include <array>

namespace {

const char kEol[] = "\r\r\n";

struct KeyText
{
    KQSyncStrategyKey key;
    const char* text;
};

// The keys in the order they are looked for: the first found anywhere in a line wins.
const std::array<KeyText, 11> kKeys = {{
    {KQSyncStrategyKey::Insert, "   <Insert actions:"},
    {KQSyncStrategyKey::Update, "   <Update actions:"},
    {KQSyncStrategyKey::Delete, "   <Delete actions:"},
    {KQSyncStrategyKey::ExecuteImmediately, "   <Execute Immediately:"},
    {KQSyncStrategyKey::IgnoreErrors, "   <Ignore Errors:"},
    {KQSyncStrategyKey::UpFirstError, "   <Up First Error:"},
    {KQSyncStrategyKey::AllErrors, "   <All Errors:"},
    {KQSyncStrategyKey::DirectionToLeft, "   <Direction To Left:"},
    {KQSyncStrategyKey::DirectionToRight, "   <Direction To Right:"},
    {KQSyncStrategyKey::Pairs, " <Pairs>"},
    {KQSyncStrategyKey::End, "</Comparison Strategy>"},
}};


} // namespace

KQSyncStrategySink::~KQSyncStrategySink() = default;

// Answers the first problem name in pair order, left before right, or an empty string when there
// is none. KQWriteSyncStrategy does not check names itself, so ask here before writing.
QString KQSyncStrategyUnwritableName(const KQSyncStrategy& strategy)
{
    for (const KQComparisonStrategyPair& p : strategy.pairs) {
        if (!KQStrategyNameProblem(p.left).isEmpty())
            return p.left;
        if (!KQStrategyNameProblem(p.right).isEmpty())
            return p.right;
    }
    return QString();
}

QByteArray KQWriteSyncStrategy(const KQSyncStrategy& s)
{
    QByteArray out;
    auto line = [&out](const QByteArray& text) {
        out.append(text);
        out.append(kEol);
    };
    line("<Sinchronization Strategy>");
    line(" <Synchronization Setting>");
    // The index picks both the key text and the setting: the first nine entries of kKeys must stay
    // in the order of s.settings.
    for (int i = 0; i < 9; ++i)
        line(QByteArray(kKeys[size_t(i)].text) + (s.settings[i] ? "true" : "false") + '>');
    line(" </Synchronization Setting>");
    line(" <Pairs>");
    for (const KQComparisonStrategyPair& p : s.pairs)
        line("   <" + QByteArray(p.checked ? "+" : "-") + '<' + p.left.toUtf8() + "> <" +
             p.right.toUtf8() + ">>");
    line(" </Pairs>");
    line(QByteArray());
    line("</Sinchronization Strategy>");
    return out;
}

KQSyncStrategyLine KQParseSyncStrategyLine(const QString& line)
{
    KQSyncStrategyLine result;
    for (const KeyText& k : kKeys) {
        if (!line.contains(QLatin1String(k.text)))
            continue;
        result.key = k.key;
        if (k.key == KQSyncStrategyKey::Pairs || k.key == KQSyncStrategyKey::End)
            return result;
        QString cut = line;
        const qsizetype comment = line.indexOf(QLatin1String("////"), 1);
        if (comment > 0)
            cut.truncate(comment);
        // The value is cut at a fixed column, the length of the key text. In "   <Insert
        // actions:true>" the key takes 19 characters and '>' is at 23, which leaves "true". Any
        // other value, or an empty one, reads as false.
        const qsizetype from = qsizetype(qstrlen(k.text));
        qsizetype to = cut.indexOf(QLatin1Char('>'));
        if (to < 0)
            to = cut.size();
        const QString value = from < to ? cut.mid(from, to - from).trimmed() : QString();
        result.value = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return result;
    }
    return result;
}

void KQReadSyncStrategy(const QByteArray& bytes, KQSyncStrategySink& sink)
{
    const QStringList lines = KQStrategyLines(bytes);
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (KQIsStrategyCommentLine(line))
            continue;
        const KQSyncStrategyLine parsed = KQParseSyncStrategyLine(line);
        if (parsed.key == KQSyncStrategyKey::End)
            return;
        if (parsed.key == KQSyncStrategyKey::Pairs)
            break;
        if (parsed.key != KQSyncStrategyKey::None)
            sink.setting(parsed.key, parsed.value);
    }
    // Without a pairs line the sink gets neither beginPairs nor endPairs.
    if (i >= lines.size())
        return;
    // The pair() calls arrive between these two, because the argument of endPairs is evaluated
    // before the call itself.
    sink.beginPairs();
    sink.endPairs(KQReadStrategyPairs(
        lines, i, true, [&sink](int row, const auto& pair) { sink.pair(row, pair); }));
}
