/*
 * Turns a batch strategy into lines of text and back, and decides when a scheduled batch starts
 * and repeats. Reading splits the bytes into lines, passes each setting to a sink, and at the pair
 * list's opening line hands over to the pair reader, which calls the sink row by row. Writer and
 * reader share no grammar beyond the literal texts, so a change to either must be matched in the
 * other. The scheduler holds only an armed flag and a next start; its caller supplies the current
 * time.
 */
#include "compare/comparisonstrategy.h"

#include "core/filesaver.h"
#include "core/reporttext.h"

#include <QFile>

#include <QStringConverter>
#include <QStringDecoder>

#include <array>
#include <utility>

namespace {

// KQStrategyLines strips every CR before the LF, so lines with this ending, CR LF or plain LF read
// alike.
const char kEol[] = "\r\r\n";

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The text is searched for in a line, and its length is also where the value begins.
// KQWriteComparisonStrategy repeats these texts as literals, spelling included; changing one here
// would leave files already written unrecognised.
struct KeyText
{
    KQStrategyKey key;
    const char* text;
};

// The keys in the order they are looked for: the first found anywhere in a line wins.
const std::array<KeyText, 9> kKeys = {{
    {KQStrategyKey::Structures, "   <compare structute:"},
    {KQStrategyKey::PrimaryKeys, "   <compare primary key:"},
    {KQStrategyKey::ForeignKeys, "   <compare foreign key:"},
    {KQStrategyKey::Indexes, "   <compare index:"},
    {KQStrategyKey::Data, "   <compare data:"},
    {KQStrategyKey::ReportToXml, "   <Report to XML:"},
    {KQStrategyKey::FileName, "   <File name:"},
    {KQStrategyKey::Pairs, " <Pairs>"},
    {KQStrategyKey::End, "</Comparison Strategy>"},
}};

bool unwritable(const QString& s)
{
    return !KQStrategyNameProblem(s).isEmpty();
}

} // namespace

KQComparisonStrategySink::~KQComparisonStrategySink() = default;

QString KQStrategyNameProblem(const QString& name)
{
    // Names are written unescaped between angle brackets, so a bracket inside one would shift
    // where KQParseStrategyPairLine cuts.
    if (name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>')))
        return QStringLiteral("contains '<' or '>'");
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
        return QStringLiteral("contains a line break");
    return QString();
}

QString KQStrategyRefusalText(const QString& name)
{
    // Both texts go in through one arg call, so a name that itself holds "%2" is not substituted
    // again.
    return QStringLiteral("The name '%1' %2 and cannot be saved in a strategy file.")
        .arg(KQVisibleText(name), KQStrategyNameProblem(name));
}

// Checks the path first, then each row's left name before its right. A refused name holds at least
// one character, so an empty result can only mean that nothing was refused.
QString KQStrategyUnwritableName(const KQComparisonStrategy& strategy)
{
    if (unwritable(strategy.fileName))
        return strategy.fileName;
    for (const KQComparisonStrategyPair& p : strategy.pairs) {
        if (unwritable(p.left))
            return p.left;
        if (unwritable(p.right))
            return p.right;
    }
    return QString();
}

QString KQCollapseSlashes(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        // Compares with the last character kept, not the last one read, so "a///b" becomes "a/b".
        if (c == QLatin1Char('/') && out.endsWith(QLatin1Char('/')))
            continue;
        out.append(c);
    }
    return out;
}

// Does not check the names itself: the strategy has to pass KQStrategyUnwritableName first.
QByteArray KQWriteComparisonStrategy(const KQComparisonStrategy& s)
{
    QByteArray out;
    auto line = [&out](const QByteArray& text) {
        out.append(text);
        out.append(kEol);
    };
    auto value = [&line](const char* key, const QByteArray& v) { line(QByteArray(key) + v + '>'); };
    line("<Comparison Strategy>");
    line(" <Comparison Setting>");
    value("   <compare structute:", boolText(s.structures));
    value("   <compare primary key:", boolText(s.primaryKeys));
    value("   <compare index:", boolText(s.indexes));
    value("   <compare foreign key:", boolText(s.foreignKeys));
    value("   <compare data:", boolText(s.data));
    line(" </Comparison Setting>");
    line(" <Report Setting>");
    value("   <Report to XML:", boolText(s.reportToXml));
    // The reader takes "////" as the start of a comment and would cut the path there; collapsing
    // the slashes keeps that sequence out of the line.
    value("   <File name:", KQCollapseSlashes(s.fileName).toUtf8());
    line(" </Report Setting>");
    line(" <Pairs>");
    for (const KQComparisonStrategyPair& p : s.pairs)
        line("   <" + QByteArray(p.checked ? "+" : "-") + '<' + p.left.toUtf8() + "> <" +
             p.right.toUtf8() + ">>");
    // This line has a single '<', so KQParseStrategyPairLine refuses it, and that is what ends the
    // pair list on reading.
    line(" </Pairs>");
    line(QByteArray());
    line("</Comparison Strategy>");
    return out;
}

QStringList KQStrategyLines(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being kept for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid sequence switches the whole file to Latin-1, which has a character for every
    // byte and so cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (QString& l : lines) {
        while (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    return lines;
}

bool KQIsStrategyCommentLine(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return QStringView(line).mid(i).startsWith(QLatin1String("////"));
}

KQStrategyLine KQParseStrategyLine(const QString& line)
{
    KQStrategyLine result;
    for (const KeyText& k : kKeys) {
        if (!line.contains(QLatin1String(k.text)))
            continue;
        result.key = k.key;
        if (k.key == KQStrategyKey::Pairs || k.key == KQStrategyKey::End)
            return result;
        QString cut = line;
        const qsizetype comment = line.indexOf(QLatin1String("////"), 1);
        if (comment > 0)
            cut.truncate(comment);
        // The value is cut by position, counting from the start of the line: "   <compare data:"
        // is 17 characters long, so in "   <compare data:true>" the value runs from 17 up to the
        // '>' at 21.
        const qsizetype from = qsizetype(qstrlen(k.text));
        qsizetype to = line.indexOf(QLatin1Char('>'));
        // With no '>' before the comment, the value runs to the end of the text kept.
        if (to < 0 || to > cut.size())
            to = cut.size();
        QString v = from < to ? cut.mid(from, to - from) : QString();
        qsizetype lead = 0;
        // Only leading blanks are dropped; a trailing one stays part of the value.
        while (lead < v.size() && v.at(lead).isSpace())
            ++lead;
        result.value = v.mid(lead);
        return result;
    }
    return result;
}

int KQStrategyBoolValue(const QString& value)
{
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return 0;
    return -1;
}

// Finds six brackets in order and leaves the pair untouched if one is missing. In "<+<a> <b>>" p1
// to p5 are 0, 2, 4, 6 and 8, which gives the mark "+", left "a" and right "b".
bool KQParseStrategyPairLine(const QString& line, KQComparisonStrategyPair* pair)
{
    const QString t = line.trimmed();
    const qsizetype p1 = t.indexOf(QLatin1Char('<'));
    if (p1 < 0)
        return false;
    const qsizetype p2 = t.indexOf(QLatin1Char('<'), p1 + 1);
    if (p2 < 0)
        return false;
    const qsizetype p3 = t.indexOf(QLatin1Char('>'), p2 + 1);
    if (p3 < 0)
        return false;
    const qsizetype p4 = t.indexOf(QLatin1Char('<'), p3 + 1);
    if (p4 < 0)
        return false;
    const qsizetype p5 = t.indexOf(QLatin1Char('>'), p4 + 1);
    if (p5 < 0)
        return false;
    // The outer closing bracket is required too, so a line cut short before it is not taken as a
    // pair.
    if (t.indexOf(QLatin1Char('>'), p5 + 1) < 0)
        return false;
    const QString mark = t.mid(p1 + 1, p2 - p1 - 1);
    // Any mark other than exactly "+" reads as unchecked.
    pair->checked = mark == QLatin1String("+");
    pair->left = t.mid(p2 + 1, p3 - p2 - 1);
    pair->right = t.mid(p4 + 1, p5 - p4 - 1);
    return true;
}

QString KQStrategyPlainName(const QString& name)
{
    const QLatin1String marker(KQ_STRATEGY_NOT_EXIST);
    QString plain = name;
    // Loops because a name may carry the marker several times in a row.
    while (plain.endsWith(marker))
        plain.chop(marker.size());
    return plain;
}

void KQMarkStrategyPair(KQComparisonStrategyPair* pair, const QStringList& leftNames,
                        const QStringList& rightNames, Qt::CaseSensitivity leftCase,
                        Qt::CaseSensitivity rightCase)
{
    auto mark = [pair](QString* name, const QStringList& names, Qt::CaseSensitivity cs) {
        *name = KQStrategyPlainName(*name);
        // An empty name is left empty and does not uncheck the pair.
        if (name->isEmpty() || names.contains(*name))
            return;
        if (cs == Qt::CaseInsensitive) {
            QStringList alike;
            for (const QString& n : names)
                if (n.compare(*name, Qt::CaseInsensitive) == 0)
                    alike << n;
            // Two or more names that differ only in case are ambiguous: with "Orders" and "ORDERS"
            // in the group, "orders" matches neither and gets the marker.
            if (alike.size() == 1) {
                *name = alike.front();
                return;
            }
        }
        name->append(QLatin1String(KQ_STRATEGY_NOT_EXIST));
        // Either side can uncheck the pair, and neither checks it again.
        pair->checked = false;
    };
    mark(&pair->left, leftNames, leftCase);
    mark(&pair->right, rightNames, rightCase);
}

void KQReadComparisonStrategy(const QByteArray& bytes, KQComparisonStrategySink& sink)
{
    const QStringList lines = KQStrategyLines(bytes);
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (KQIsStrategyCommentLine(line))
            continue;
        const KQStrategyLine parsed = KQParseStrategyLine(line);
        if (parsed.key == KQStrategyKey::End)
            return;
        if (parsed.key == KQStrategyKey::Pairs)
            break;
        if (parsed.key != KQStrategyKey::None)
            sink.setting(parsed.key, parsed.value);
    }
    // Without a pair list the sink gets neither beginPairs nor endPairs, so its rows stay as they
    // were.
    if (i >= lines.size())
        return;
    sink.beginPairs();
    // The argument is evaluated first, so every pair call reaches the sink before endPairs. The
    // index i is the opening line, and reading goes on just after it.
    sink.endPairs(KQReadStrategyPairs(
        lines, i, false, [&sink](int row, const auto& pair) { sink.pair(row, pair); }));
}

int KQReadStrategyPairs(const QStringList& lines, qsizetype opening, bool stopAtClosingTag,
                        const std::function<void(int, const KQComparisonStrategyPair&)>& take)
{
    int row = 0;
    for (qsizetype i = opening + 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (KQIsStrategyCommentLine(line))
            continue;
        if (stopAtClosingTag && line.contains(QLatin1String("</Comparison Strategy>")))
            break;
        KQComparisonStrategyPair pair;
        if (!KQParseStrategyPairLine(line, &pair))
            break;
        // Only pair lines advance the row, so a comment between two pairs leaves no gap in the
        // numbering.
        take(row++, pair);
    }
    return row;
}

bool KQSaveStrategyFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString failed = QStringLiteral("Error of saving into file %1").arg(path);
    QString reason;
    // Checked before the save starts, so that an unsuitable target is refused with its own reason.
    if (!KQReportTargetWritable(path, &reason)) {
        *error = failed + QLatin1Char('\n') + reason;
        return false;
    }
    if (KQSaveFileBytes(path, bytes, &reason) != QFileDevice::NoError) {
        *error = failed + QLatin1Char('\n') + reason;
        return false;
    }
    return true;
}

bool KQLoadStrategyFile(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    bool ok = file.open(QIODevice::ReadOnly);
    if (ok) {
        *bytes = file.readAll();
        // readAll can return part of the data after a read error, so the error state is checked as
        // well; on failure the bytes may be incomplete.
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok)
        *error = QStringLiteral("Cannot open file %1\n%2").arg(path, file.errorString());
    return ok;
}

QDateTime KQComparisonScheduler::localStart(const QDate& date, const QTime& time)
{
    // Drops the milliseconds, so the start falls on a whole second.
    const QTime whole(time.hour(), time.minute(), time.second());
    QDateTime start(date, whole);
    if (start.isValid() || !date.isValid() || !whole.isValid())
        return start;
    // The local time does not exist: the clocks jump over it. Transitions fall on whole
    // minutes, so the first valid time after the gap is the first whole minute that exists.
    const QDateTime wall(date, QTime(whole.hour(), whole.minute()), Qt::UTC);
    // For 02:30 in a skipped hour from 02:00 to 03:00 this tries 02:31, 02:32 and so on, stopping
    // at 03:00. The 48-hour limit also covers a zone that skips a whole calendar day.
    for (int minutes = 1; minutes <= 48 * 60; ++minutes) {
        // UTC has no gaps, so adding minutes there moves the clock reading evenly; the reading is
        // then tried as local time.
        const QDateTime next = wall.addSecs(60LL * minutes);
        const QDateTime candidate(next.date(), next.time());
        if (candidate.isValid())
            return candidate;
    }
    return start;
}

void KQComparisonScheduler::arm(const QDateTime& nextStart)
{
    m_armed = true;
    m_nextStart = nextStart;
}

void KQComparisonScheduler::disarm()
{
    // The next start keeps its old value; tick ignores it while not armed.
    m_armed = false;
}

// Changes no state, so once the start has passed each further call returns Start again until the
// caller disarms or re-arms.
KQComparisonScheduler::Tick KQComparisonScheduler::tick(const QDateTime& now) const
{
    if (!m_armed)
        return Tick::Nothing;
    // An invalid time compares earlier than every valid one.
    return m_nextStart.isValid() && now > m_nextStart ? Tick::Start : Tick::KeepAlive;
}

int KQComparisonScheduler::frequencySeconds(const QTime& frequency)
{
    if (!frequency.isValid())
        return -1;
    // Midnight gives 0, which callers treat apart from the unreadable -1; 01:30:05 gives 3600 +
    // 1800 + 5 = 5405.
    return frequency.hour() * 3600 + frequency.minute() * 60 + frequency.second();
}

QString KQComparisonScheduler::timeStampedName(const QString& path, const QDateTime& now)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name, or one that begins the file name, does not start an extension. In
    // "out.d/report" the slash is at 5 and the dot at 3, so the stamp goes to the end.
    if (dot <= slash + 1)
        dot = path.size();
    return path.left(dot) + QLatin1Char('_') +
           now.toString(QStringLiteral("yyyy_MM_dd_HHmmss")) + path.mid(dot);
}

KQComparisonScheduler::RunFlags KQComparisonScheduler::armedRunFlags(const QTime& frequency,
                                                                     bool reportExists)
{
    // An unreadable frequency (-1) only unchecks the row, zero unchecks it and remembers the
    // second name, and a positive one keeps the row checked and stamps an existing report.
    const int seconds = frequencySeconds(frequency);
    RunFlags flags;
    flags.uncheckPairRow = seconds <= 0;
    flags.rememberSecondName = seconds >= 0;
    flags.timeStampExisting = seconds > 0 && reportExists;
    return flags;
}

KQComparisonScheduler::After
KQComparisonScheduler::afterRun(const QDateTime& end, const QTime& frequency, bool reportToXml)
{
    // Cleared first, so both early returns leave the scheduler unarmed.
    m_armed = false;
    const int seconds = frequencySeconds(frequency);
    if (seconds < 0)
        return After::NotArmed;
    if (!reportToXml || seconds == 0)
        return After::ReturnToWizard;
    // Counts from the end of the run, not from its planned start: an hourly batch that ends at
    // 10:07 is next due at 11:07, however long it ran.
    arm(end.addSecs(seconds));
    return After::Rearmed;
}
