// Loading a text condition file, on the worker: the lines are read against a snapshot of the
// tree, and the result is the final image of every object and field and the new sort modes,
// keyed by names, which the user-interface thread applies in one go.

#include "dbaccess/conditions/conditionprogress.h"
#include "dbaccess/conditions/conditiontext.h"

#include "core/appcontext.h"
#include "core/xml/xmldocument.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/treehelpers.h"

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

// An object (empty field) or one of its fields.
struct NameKey
{
    QString object;
    QString field;
    bool operator==(const NameKey&) const = default;
};

size_t qHash(const NameKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.object, key.field);
}

// An object or field of the snapshot's load groups and the image it ends with.
struct Target
{
    NameKey key;
    std::int32_t groupKind = 0;
    const KQSnapshotObject* object = nullptr;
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
    std::vector<Target> m_targets;
    // What the file has not named yet; a later item of equal names replaces an earlier one.
    QHash<NameKey, std::size_t> m_map;
    // Object name -> the sort mode of the object's first line, in the order first met.
    QHash<QString, std::int32_t> m_sortModes;
    std::vector<QString> m_sortOrder;
};

bool Loader::MapItems()
{
    std::int64_t objects = 0;
    for (int g : m_snapshot.loadGroups)
        objects += static_cast<std::int64_t>(
            m_snapshot.groups[static_cast<std::size_t>(g)].objects.size());
    Title(kTitlePreparing, objects);
    KQTrace("   Load Condition From txt file. Loading Tree items map . Start\n");
    KQConditionProgressSum steps(m_progress, &KQConditionProgress::StepAutoCopyDiff);
    const auto add = [this](Target target) {
        m_map.insert(target.key, m_targets.size());
        target.finalImage = target.image;
        m_targets.push_back(std::move(target));
    };
    for (int g : m_snapshot.loadGroups) {
        const KQSnapshotGroup& group = m_snapshot.groups[static_cast<std::size_t>(g)];
        for (const KQSnapshotObject& o : group.objects) {
            add({{o.name, QString()}, group.kind, &o, o.kind, o.image, 0});
            for (const KQSnapshotField& f : o.fields)
                add({{o.name, f.name},
                     group.kind,
                     &o,
                     KQTreeKindOfImage(f.image, QString(), o.image),
                     f.image,
                     0});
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
    const NameKey key{line.object, line.field};
    const auto it = m_map.constFind(key);
    if (it == m_map.cend())
        return;
    Target& t = m_targets[*it];
    if (t.key.field.isEmpty()) {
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
    m_map.erase(it);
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
    for (;;) {
        const QByteArray raw = file.readLine();
        if (raw.isEmpty())
            break;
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
        const auto it = m_map.constFind(NameKey{name, QString()});
        if (it == m_map.cend())
            continue;
        Target& t = m_targets[*it];
        const std::int32_t mode = m_sortModes.value(name);
        if (mode != t.object->data)
            changes.sortModes.push_back({t.groupKind, name, mode});
        if (t.kind == KQ_OBJ_PROCEDURE_OFF || t.kind == KQ_OBJ_TABLE_OFF ||
            t.kind == KQ_OBJ_VIEW_OFF)
            t.finalImage = KQConditionImage(t.kind, 0);
        m_map.erase(it);
        steps.Add(1);
    }
    steps.Flush();
    KQTrace("   Load Condition From txt file. Setting sort mode. End\n");
}

bool Loader::DisableUnnamed()
{
    KQTrace("   Load Condition From txt file. Setting disable status for unspecified objects "
            "(for %d objects). Start \n",
            static_cast<int>(m_map.size()));
    Title(kTitleDisabling, static_cast<std::int64_t>(m_map.size()));
    KQConditionProgressSum steps(m_progress, &KQConditionProgress::StepAutoCopyDiff);
    for (std::size_t i = 0; i < m_targets.size(); ++i) {
        Target& t = m_targets[i];
        const auto it = m_map.constFind(t.key);
        if (it == m_map.cend() || *it != i)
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
            changes.images.push_back({t.groupKind, t.key.object, t.key.field, t.finalImage});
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
