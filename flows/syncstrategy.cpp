/*
 * Writes a synchronization strategy as text lines, reads such text back and decides whether a file
 * is acceptable at all. The writer, the line parser and the refusal check share the kKeys table,
 * so a setting is spelled the same way in each. Reading hands settings and then pairs to a sink as
 * they are met, while the data sources are read by a separate pass over the same bytes. The reader
 * does not check completeness itself; KQSyncStrategyRefusal does that and changes nothing.
 */
#include "flows/syncstrategy.h"

#include <array>

namespace {

const char kEol[] = "\r\r\n";

// The first nine table entries are the settings, and their positions matter: the writer pairs
// entry i with settings[i], and the refusal check uses the key's numeric value as an index from 0
// to 8. Enum, table and settings array must therefore keep one order.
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

// The spelling is part of the file format: the refusal check compares the first line with this
// text exactly, so changing it would refuse files already written.
const char kHead[] = "<Sinchronization Strategy>";
const char kTail[] = "</Sinchronization Strategy>";
const char kSourcesHead[] = " <Data Sources>";
const char kSourcesTail[] = " </Data Sources>";
const char kLeftSource[] = "   <Left Data Source:";
const char kRightSource[] = "   <Right Data Source:";

// The value of a data source line: from its key to the '>' that ends the line.
QString SourceValue(const QString& line, const char* key)
{
    QString value = line.mid(qsizetype(qstrlen(key)));
    // Only the last '>' is dropped, so a name may contain one itself: "a>b>" gives "a>b".
    if (value.endsWith(QLatin1Char('>')))
        value.chop(1);
    return value;
}

} // namespace

KQSyncStrategySink::~KQSyncStrategySink() = default;

QString KQSyncStrategyUnwritableName(const KQSyncStrategy& strategy)
{
    // The sources are tried first, then the pairs in list order, left before right; the first name
    // with a problem is returned.
    for (const QString* source : {&strategy.leftSource, &strategy.rightSource})
        if (!KQStrategyNameProblem(*source).isEmpty())
            return *source;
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
    line(kHead);
    // One named source is enough to write the block, and then both lines appear, the other with an
    // empty value.
    if (!s.leftSource.isEmpty() || !s.rightSource.isEmpty()) {
        line(kSourcesHead);
        line(kLeftSource + s.leftSource.toUtf8() + '>');
        line(kRightSource + s.rightSource.toUtf8() + '>');
        line(kSourcesTail);
    }
    line(" <Synchronization Setting>");
    // Entry 0 with a true setting becomes "   <Insert actions:true>".
    for (int i = 0; i < 9; ++i)
        line(QByteArray(kKeys[size_t(i)].text) + (s.settings[i] ? "true" : "false") + '>');
    line(" </Synchronization Setting>");
    line(" <Pairs>");
    // A checked pair of a and b becomes "   <+<a> <b>>"; an unchecked one has '-' in place of '+'.
    for (const KQComparisonStrategyPair& p : s.pairs)
        line("   <" + QByteArray(p.checked ? "+" : "-") + '<' + p.left.toUtf8() + "> <" +
             p.right.toUtf8() + ">>");
    line(" </Pairs>");
    line(QByteArray());
    line(kTail);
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
        // A trailing remark is cut off before the value is looked for, so a '>' inside it cannot
        // be taken for the closing one. The search starts at 1, so a line that begins with the
        // slashes is not emptied here.
        const qsizetype comment = line.indexOf(QLatin1String("////"), 1);
        if (comment > 0)
            cut.truncate(comment);
        // The value is counted from the start of the line, not from where the key was found. In "
        // <Insert actions:true>" the key is 19 characters long and '>' stands at 23, which leaves
        // the four characters "true".
        const qsizetype from = qsizetype(qstrlen(k.text));
        qsizetype to = cut.indexOf(QLatin1Char('>'));
        // Without a closing '>' the value runs to the end of what is left of the line.
        if (to < 0)
            to = cut.size();
        const QString value = from < to ? cut.mid(from, to - from).trimmed() : QString();
        // Anything but "true" in either case, an empty value included, reads as false.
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
        // Settings go out as they are met, so one that stands twice in the file reaches the sink
        // twice.
        if (parsed.key != KQSyncStrategyKey::None)
            sink.setting(parsed.key, parsed.value);
    }
    // Without a pairs line the sink gets neither beginPairs nor endPairs.
    if (i >= lines.size())
        return;
    // i still points at the pairs line. The pair calls happen while the argument of endPairs is
    // evaluated, so the sink sees beginPairs, each pair, then endPairs with the reader's result.
    sink.beginPairs();
    sink.endPairs(KQReadStrategyPairs(
        lines, i, true, [&sink](int row, const auto& pair) { sink.pair(row, pair); }));
}

KQSyncStrategySources KQReadSyncStrategySources(const QByteArray& bytes)
{
    KQSyncStrategySources sources;
    for (const QString& line : KQStrategyLines(bytes)) {
        // Stopping here keeps the text of the pair list from being searched for sources.
        if (KQParseSyncStrategyLine(line).key == KQSyncStrategyKey::Pairs)
            break;
        if (line.startsWith(QLatin1String(kLeftSource))) {
            // Set by the line's presence, so a source written with an empty value still counts as
            // named.
            sources.named = true;
            sources.left = SourceValue(line, kLeftSource);
        } else if (line.startsWith(QLatin1String(kRightSource))) {
            sources.named = true;
            sources.right = SourceValue(line, kRightSource);
        }
    }
    return sources;
}

QString KQSyncStrategyRefusal(const QByteArray& bytes)
{
    const QString notOne =
        QStringLiteral("The file is not a synchronization strategy: %1. Nothing was loaded.");
    QStringList lines;
    // Comments and blank lines go first, so that front() and back() below are the real head and
    // tail.
    for (const QString& line : KQStrategyLines(bytes))
        if (!KQIsStrategyCommentLine(line) && !line.trimmed().isEmpty())
            lines << line;
    if (lines.isEmpty())
        return notOne.arg(QStringLiteral("it is empty"));
    const QString head = lines.front().trimmed();
    if (head == QLatin1String("<Comparison Strategy>"))
        return notOne.arg(QStringLiteral("it is a comparison strategy"));
    if (head != QLatin1String(kHead))
        return notOne.arg(QStringLiteral("it does not begin with %1").arg(QLatin1String(kHead)));
    // Every setting, then the pairs, then the end: a file cut short is refused whole.
    bool seen[9] = {};
    qsizetype i = 1;
    for (; i < lines.size(); ++i) {
        const KQSyncStrategyKey key = KQParseSyncStrategyLine(lines[i]).key;
        if (key == KQSyncStrategyKey::Pairs || key == KQSyncStrategyKey::End)
            break;
        // Only the presence of a setting is noted; its value is not judged.
        if (key != KQSyncStrategyKey::None)
            seen[int(key)] = true;
    }
    // The first missing setting in table order is named, with its text stripped for the message: "
    // <Insert actions:" becomes "Insert actions".
    for (int k = 0; k < 9; ++k)
        if (!seen[k])
            return notOne.arg(QStringLiteral("its setting \"%1\" is missing")
                                  .arg(QString::fromLatin1(kKeys[size_t(k)].text)
                                           .trimmed()
                                           .mid(1)
                                           .chopped(1)));
    // The loop above also stops at an end line or runs out of lines; neither is a pair list.
    if (i >= lines.size() || KQParseSyncStrategyLine(lines[i]).key != KQSyncStrategyKey::Pairs)
        return notOne.arg(QStringLiteral("it has no pair list"));
    if (lines.back().trimmed() != QLatin1String(kTail))
        return notOne.arg(QStringLiteral("it does not end with %1 (it is cut short)")
                              .arg(QLatin1String(kTail)));
    // An empty text means the file is accepted.
    return {};
}
