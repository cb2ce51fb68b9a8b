// Loading a text condition file, on the worker: the lines are read against a snapshot of the
// tree, and the result is the final image of every object and field and the new sort modes,
// keyed by names, which the user-interface thread applies in one go.

#include "dbaccess/conditions/conditionprogress.h"
#include "dbaccess/conditions/conditiontext.h"

#include "core/appcontext.h"
#include "core/xml/xmldocument.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/treehelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>

#include <algorithm>

namespace {

// Titles of the long-operation dialog for the phases of a load.
constexpr int kTitleReading = 14;
constexpr int kTitleSorting = 16;
constexpr int kTitleDisabling = 17;
constexpr int kTitlePreparing = 18;

constexpr int kMaxFields = 5;

// The longest line and the largest file of a text condition file that are read.
constexpr qint64 kMaxLineBytes = 64 * 1024;
constexpr qint64 kMaxTextFileBytes = qint64(256) << 20;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// An object (empty field) or one of its fields of the snapshot's load groups, the image it ends
// with, and whether the file may still name it.
struct Target
{
    QString object;
    QString field;
    bool named = false; // the file named it, or a later item of equal names replaced it
    std::int32_t groupKind = 0;
    const KQSnapshotObject* owner = nullptr; // the object, or the field's object
    std::int32_t kind = 0;
    int image = 0;
    int finalImage = 0;
};

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The value of a field that starts with a digit; -1 when it does not.
int LeadingNumber(const QString& field)
{
    if (field.isEmpty() || field[0].unicode() < '0' || field[0].unicode() > '9')
        return -1;
    int value = 0;
    for (QChar c : field) {
        if (c.unicode() < '0' || c.unicode() > '9')
            break;
        value = std::min(value * 10 + (c.unicode() - '0'), 1000000);
    }
    return value;
}

bool IsStopped(const std::atomic<int>* stop)
{
    return stop && stop->load() == 1;
}

void TraceStopped()
{
    KQTrace("Is stopped by the user\n");
}

// The line's text without its line end, decoded as the file's names are.
QString DecodeLine(QByteArray bytes)
{
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return KQXmlDecodeFileBytes(bytes);
}

class Loader
{
public:
    Loader(const KQTreeSnapshot& snapshot, KQConditionProgress* progress,
           const std::atomic<int>* stop)
        : m_snapshot(snapshot), m_progress(progress), m_stop(stop)
    {
    }

    // Each phase answers false when a stop ended it.
    bool MapItems();
    bool ReadLines(QIODevice& file);
    void SetSortModes(KQConditionChanges& changes);
    bool DisableUnnamed();
    void CollectImages(KQConditionChanges& changes) const;

private:
    void Title(int title, std::int64_t range)
    {
        if (m_progress) {
            m_progress->ReSetTitle(title);
            m_progress->SetProgRange(range);
        }
    }
    void ApplyLine(const KQConditionLine& line);

    const KQTreeSnapshot& m_snapshot;
    KQConditionProgress* m_progress;
    const std::atomic<int>* m_stop;
    // The item a name stands for: its target, or kNone.
    std::size_t Find(const QString& object, const QString& field) const;
    void Insert(Target target);

    std::vector<Target> m_targets;
    // The items by names (a later item of equal names replaces an earlier one): each object's
    // target and its fields' targets. Those not named by the file yet are what it leaves out.
    struct ObjectEntry
    {
        std::size_t target = kNone;
        QHash<QString, std::size_t> fields;
    };
    QHash<QString, ObjectEntry> m_names;
    std::size_t m_unnamed = 0;
    // Object name -> the sort mode of the object's first line, in the order first met.
    QHash<QString, std::int32_t> m_sortModes;
    std::vector<QString> m_sortOrder;
};

std::size_t Loader::Find(const QString& object, const QString& field) const
{
    const auto entry = m_names.constFind(object);
    if (entry == m_names.cend())
        return kNone;
    const std::size_t t = field.isEmpty() ? entry->target : entry->fields.value(field, kNone);
    return t != kNone && !m_targets[t].named ? t : kNone;
}

void Loader::Insert(Target target)
{
    const std::size_t index = m_targets.size();
    ObjectEntry& entry = m_names[target.object];
    std::size_t* slot = &entry.target;
    if (!target.field.isEmpty()) {
        auto field = entry.fields.find(target.field);
        if (field == entry.fields.end())
            field = entry.fields.insert(target.field, kNone);
        slot = &*field;
    }
    if (*slot != kNone && !m_targets[*slot].named) {
        m_targets[*slot].named = true;
        --m_unnamed;
    }
    *slot = index;
    target.finalImage = target.image;
    m_targets.push_back(std::move(target));
    ++m_unnamed;
}

bool Loader::MapItems()
{
    std::int64_t objects = 0;
    for (int g : m_snapshot.loadGroups)
        objects += static_cast<std::int64_t>(
            m_snapshot.groups[static_cast<std::size_t>(g)].objects.size());
    Title(kTitlePreparing, objects);
    KQTrace("   Load Condition From txt file. Loading Tree items map . Start\n");
    KQConditionProgressSum steps(m_progress, &KQConditionProgress::StepAutoCopyDiff);
    m_names.reserve(objects);
    for (int g : m_snapshot.loadGroups) {
        const KQSnapshotGroup& group = m_snapshot.groups[static_cast<std::size_t>(g)];
        for (const KQSnapshotObject& o : group.objects) {
            Insert({o.name, QString(), false, group.kind, &o, o.kind, o.image, 0});
            for (const KQSnapshotField& f : o.fields)
                Insert({o.name, f.name, false, group.kind, &o,
                        KQTreeKindOfImage(f.image, QString(), o.image), f.image, 0});
            steps.Add(1);
            if (IsStopped(m_stop)) {
                TraceStopped();
                return false;
            }
        }
    }
    steps.Flush();
    KQTrace("   Load Condition From txt file. Loading Tree items map . End\n");
    return true;
}

void Loader::ApplyLine(const KQConditionLine& line)
{
    const std::size_t found = Find(line.object, line.field);
    if (found == kNone)
        return;
    Target& t = m_targets[found];
    if (t.field.isEmpty()) {
        // An object named alone is switched on.
        const int on = KQConditionImage(t.kind, 0);
        if (on >= 0)
            t.finalImage = on;
    } else {
        t.finalImage = KQConditionImage(KQ_OBJ_FIELD, line.status);
        if (!m_sortModes.contains(line.object)) {
            m_sortModes.insert(line.object, line.sortMode);
            m_sortOrder.push_back(line.object);
        }
    }
    t.named = true;
    --m_unnamed;
}

bool Loader::ReadLines(QIODevice& file)
{
    if (m_progress) {
        m_progress->ReSetTitle(kTitleReading);
        m_progress->SetProgRangePercents(file.isSequential() ? file.bytesAvailable()
                                                             : file.size() - file.pos());
    }
    KQTrace("   Load Condition From txt file. Loading records from file. Start\n");
    KQConditionProgressSum bytes(m_progress, &KQConditionProgress::StepAutoCopyPercents);
    int lines = 0;
    bool stopped = false;
    qint64 total = 0;
    for (;;) {
        // A line longer than any of a condition, or a file longer than any, is no condition
        // file (a device that never ends, a file that came from elsewhere): the read ends.
        const QByteArray raw = file.readLine(kMaxLineBytes);
        if (raw.isEmpty())
            break;
        total += raw.size();
        const bool cut = !raw.endsWith('\n') && !file.atEnd();
        if (cut || total > kMaxTextFileBytes) {
            KQTrace("   Load Condition From txt file. A line or the file is too long: not a "
                    "condition file\n");
            stopped = true;
            break;
        }
        ++lines;
        KQConditionLine line;
        if (KQParseConditionLine(DecodeLine(raw), &line))
            ApplyLine(line);
        bytes.Add(raw.size());
        if (IsStopped(m_stop)) {
            stopped = true;
            break;
        }
    }
    bytes.Flush();
    KQTrace("   Load Condition From txt file. Loading records from file (loaded - %d). End\n",
            lines + 1);
    if (stopped)
        TraceStopped();
    return !stopped;
}

void Loader::SetSortModes(KQConditionChanges& changes)
{
    KQTrace("   Load Condition From txt file. Setting sort mode (for %d objects). Start\n",
            static_cast<int>(m_sortOrder.size()));
    Title(kTitleSorting, static_cast<std::int64_t>(m_sortOrder.size()));
    KQConditionProgressSum steps(m_progress, &KQConditionProgress::StepAutoCopyDiff);
    for (const QString& name : m_sortOrder) {
        const std::size_t found = Find(name, QString());
        if (found == kNone)
            continue;
        Target& t = m_targets[found];
        const std::int32_t mode = m_sortModes.value(name);
        if (mode != t.owner->data)
            changes.sortModes.push_back({t.groupKind, name, mode});
        if (t.kind == KQ_OBJ_PROCEDURE_OFF || t.kind == KQ_OBJ_TABLE_OFF ||
            t.kind == KQ_OBJ_VIEW_OFF)
            t.finalImage = KQConditionImage(t.kind, 0);
        t.named = true;
        --m_unnamed;
        steps.Add(1);
    }
    steps.Flush();
    KQTrace("   Load Condition From txt file. Setting sort mode. End\n");
}

bool Loader::DisableUnnamed()
{
    KQTrace("   Load Condition From txt file. Setting disable status for unspecified objects "
            "(for %d objects). Start \n",
            static_cast<int>(m_unnamed));
    Title(kTitleDisabling, static_cast<std::int64_t>(m_unnamed));
    KQConditionProgressSum steps(m_progress, &KQConditionProgress::StepAutoCopyDiff);
    for (Target& t : m_targets) {
        if (t.named)
            continue;
        if (t.kind == KQ_OBJ_TABLE || t.kind == KQ_OBJ_VIEW || t.kind == KQ_OBJ_PROCEDURE ||
            t.kind == KQ_OBJ_FIELD)
            t.finalImage = KQConditionImage(t.kind, 1);
        steps.Add(1);
        if (IsStopped(m_stop)) {
            TraceStopped();
            return false;
        }
    }
    steps.Flush();
    KQTrace("   Load Condition From txt file. Setting disable status for unspecified objects. "
            "End \n");
    return true;
}

void Loader::CollectImages(KQConditionChanges& changes) const
{
    for (const Target& t : m_targets)
        if (t.finalImage != t.image)
            changes.images.push_back({t.groupKind, t.object, t.field, t.finalImage});
}

} // namespace

bool KQParseConditionLine(const QString& line, KQConditionLine* parsed)
{
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (fields.size() < kMaxFields) {
        while (i < n && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != QLatin1Char(',') && line[i] != QLatin1Char('#'))
            ++i;
        qsizetype end = i;
        // A field that a "," or "#" ends loses its trailing blanks; the last field of a line
        // without a comment keeps them.
        if (i < n)
            while (end > start && IsBlank(line[end - 1]))
                --end;
        fields << line.mid(start, end - start);
        if (i >= n || line[i] == QLatin1Char('#'))
            break;
        ++i;
    }
    const auto field = [&](int k) { return k < fields.size() ? fields[k] : QString(); };
    if (field(0).isEmpty())
        return false;
    if (field(1).isEmpty() && (!field(2).isEmpty() || !field(3).isEmpty()))
        return false;
    if (!parsed)
        return true;
    parsed->object = field(0);
    parsed->field = field(1);
    const int status = LeadingNumber(field(2));
    parsed->status = status >= 0 && status <= 2 ? status : 0;
    const int mode = LeadingNumber(field(3));
    parsed->sortMode = mode == 1 || mode == 2 ? mode : 1;
    return true;
}

int KQLoadConditionText(const KQTreeSnapshot& snapshot, QIODevice& file,
                        KQConditionChanges& changes, KQConditionProgress* progress,
                        const std::atomic<int>* stop)
{
    changes = {};
    if (!snapshot.valid)
        return 0;
    // A file by name is read only when it is a regular file (not a pipe or a device).
    if (const auto* named = qobject_cast<const QFile*>(&file);
        named && !named->fileName().isEmpty() && !QFileInfo(named->fileName()).isFile()) {
        KQTrace("Load Condition From txt file. Not a regular file: not read\n");
        return 0;
    }
    KQTrace("Load Condition From txt file. Start\n");
    Loader loader(snapshot, progress, stop);
    bool complete = loader.MapItems() && loader.ReadLines(file);
    if (complete) {
        loader.SetSortModes(changes);
        complete = loader.DisableUnnamed();
    }
    loader.CollectImages(changes);
    changes.stopped = !complete;
    if (complete)
        KQTrace("Load Condition From txt file. End\n");
    return 1;
}
