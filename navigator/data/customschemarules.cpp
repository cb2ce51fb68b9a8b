/*
 * Turns the wizard's rows into a custom schema document, finds the rows a stored document checks,
 * and holds the file, name and text rules around that. Rows are read by cell number: 1 is the
 * name, 2 the kind, 3 the schema. Two hash tables answer the same question from opposite sides:
 * the marks hash the rows and look up stored objects, while the stored set hashes the file's
 * objects and a match object looks up rows as they arrive. Both rely on HashOf and exact text
 * equality, so the first matching row wins in either. Row indices are the results, so rows must
 * keep their positions.
 */
#include "navigator/data/customschemarules.h"

#include "core/documents/customschema.h"
#include "core/settings/settingsstore.h"
#include "core/xml/xmlnode.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include <sys/stat.h>

QString KQProposeCustomSchemaPath(const QString& workspaceFolder, const QString& name)
{
    if (workspaceFolder.isEmpty() || !QFileInfo(workspaceFolder).isDir())
        return QString();
    // Only a path is made up here: the folder "/w" and a name that needs no change, "Sales", give
    // "/w/Sales.xml". Whether that file already exists is not looked at.
    return QDir(workspaceFolder).filePath(KQMakeFileNameSafe(name) + QStringLiteral(".xml"));
}

namespace {

// The canonical form of a path for comparing two registrations; the absolute clean path when
// the file does not exist.
QString SamePathKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, and without the fallback all
    // missing files would share one key.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A row may have fewer cells than asked for. The missing cell reads as an empty text, so a row
// without cell 3 belongs to the empty schema.
QString Cell(const KQObjectNameRow& row, int column)
{
    return column < row.cells.size() ? row.cells.at(column) : QString();
}

// Any kind other than "VIEW", a missing one included, makes the row a table.
bool IsView(const KQObjectNameRow& row)
{
    return Cell(row, 2).compare(QStringLiteral("VIEW"), Qt::CaseInsensitive) == 0;
}

// Schema, kind and name joined with separators that cannot occur in a catalog name's text.
QString Key(const QString& schema, const QString& name, bool view)
{
    // The separators keep the parts apart: schema "T" with an empty name and an empty schema with
    // name "T" must not end up as one key.
    return schema + QChar(0) + (view ? QStringLiteral("V") : QStringLiteral("T")) + QChar(0) +
           name;
}

} // namespace

void KQBuildCustomSchema(KQCustomSchema* document, const QString& catalog,
                         const std::vector<KQObjectNameRow>& rows)
{
    document->SetCatalog(catalog);
    // The document is added to, not emptied first, so objects it already holds stay in it.
    for (const KQObjectNameRow& row : rows) {
        if (!row.checked)
            continue;
        if (IsView(row))
            document->AddView(Cell(row, 3), Cell(row, 1));
        else
            document->AddTable(Cell(row, 3), Cell(row, 1));
    }
}

// Whether a row is checked plays no part here. An object whose row is listed but unchecked is not
// added back, which is how clearing a mark takes it out of the saved file; only objects without a
// row are carried over.
int KQKeepUnlistedObjects(KQCustomSchema* document, const KQCustomSchema& stored,
                          const std::vector<KQObjectNameRow>& rows)
{
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(rows.size()));
    for (const KQObjectNameRow& row : rows)
        listed.insert(Key(Cell(row, 3), Cell(row, 1), IsView(row)));
    QStringList schemas;
    stored.GetSchemaNames(&schemas);
    int kept = 0;
    QStringList names;
    for (const QString& schema : schemas) {
        for (const bool view : {false, true}) {
            // Emptied for each schema and kind, so that the result is right whether the getter
            // appends to the list or replaces it.
            names.clear();
            if (view)
                stored.GetViewNames(schema, &names);
            else
                stored.GetTableNames(schema, &names);
            for (const QString& name : names) {
                if (listed.contains(Key(schema, name, view)))
                    continue;
                if (view)
                    document->AddView(schema, name);
                else
                    document->AddTable(schema, name);
                ++kept;
            }
        }
    }
    return kept;
}

// The tests run from cheap to costly, and each one that fails or cannot be decided answers Keep.
// Delete is reached only when all of them have passed.
KQCustomSchemaFileFate KQCustomSchemaFileFateOf(const QString& path,
                                                const QString& workspaceFolder,
                                                const QStringList& otherRegisteredPaths)
{
    if (path.isEmpty())
        return KQCustomSchemaFileFate::None;
    const QByteArray local = QFile::encodeName(path);
    // lstat looks at the link itself where stat would follow it, so a symbolic link fails the
    // regular-file test below even when it leads to a regular file.
    struct stat st = {};
    // Only ENOENT proves that the file is gone. Another error, such as a folder that may not be
    // searched, says nothing about the file, so it is kept.
    if (::lstat(local.constData(), &st) != 0)
        return errno == ENOENT ? KQCustomSchemaFileFate::None : KQCustomSchemaFileFate::Keep;
    if (!S_ISREG(st.st_mode))
        return KQCustomSchemaFileFate::Keep;
    if (!path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        return KQCustomSchemaFileFate::Keep;

    const QString folder = workspaceFolder.isEmpty()
                               ? QString()
                               : QFileInfo(workspaceFolder).canonicalFilePath();
    // Both sides are canonical, so ".." and linked folders are resolved before the comparison. The
    // slash added to the folder matters: "/w2/a.xml" starts with "/w" but not with "/w/".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || canonical.isEmpty() ||
        !canonical.startsWith(folder + QLatin1Char('/')))
        return KQCustomSchemaFileFate::Keep;

    // The registration being deleted must not be in this list, or its own path would match and the
    // file would be kept.
    for (const QString& other : otherRegisteredPaths)
        if (!other.isEmpty() && SamePathKey(other) == canonical)
            return KQCustomSchemaFileFate::Keep;

    // Loading comes last because it reads the file. An .xml file in the folder without a "vschema"
    // element is some other document and stays.
    KQCustomSchema document(path);
    if (!document.IsLoaded() || !document.GetRoot() ||
        !document.GetRoot()->FindElement(QStringLiteral("vschema"), 0))
        return KQCustomSchemaFileFate::Keep;
    return KQCustomSchemaFileFate::Delete;
}

namespace {

// Like Cell but without a copy: the view points into the row's own text and is valid only while
// that cell is unchanged. A missing cell gives a null view, which compares equal to an empty text.
QStringView CellView(const KQObjectNameRow& row, int column)
{
    return column < row.cells.size() ? QStringView(row.cells.at(column)) : QStringView();
}

bool IsViewRow(const KQObjectNameRow& row)
{
    const QStringView type = CellView(row, 2);
    // Gives the same answer as IsView; the exact comparison settles a plain "TABLE" without the
    // slower one that ignores case.
    if (type == u"TABLE")
        return false;
    return type.compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0;
}

// The seed belongs to the running process and can differ in the next run, so these hashes may be
// compared in memory but not stored. Both tables must hash through here, with the parts in this
// order.
size_t HashOf(QStringView schema, QStringView name, bool view)
{
    return qHashMulti(QHashSeed::globalSeed(), schema, name, view);
}

} // namespace

// An open-addressing table of row indices over the rows' own texts: one allocation, no copy of
// a name.
struct KQCustomSchemaMarks::Index
{
    // Borrowed, not owned: the table holds only indices into this vector.
    const std::vector<KQObjectNameRow>* rows = nullptr;
    std::vector<size_t> hashes; // per row
    std::vector<int> table;     // row index + 1; 0 is empty
    // Table size less one. The size is a power of two, so "& mask" gives the remainder without a
    // division.
    size_t mask = 0;
    bool Matches(int row, size_t hash, QStringView schema, QStringView name, bool view) const
    {
        const KQObjectNameRow& r = (*rows)[static_cast<std::size_t>(row)];
        // The hash is compared first to spare text comparisons, but equal hashes do not prove
        // equal names, so the texts decide.
        return hashes[static_cast<std::size_t>(row)] == hash && IsViewRow(r) == view &&
               CellView(r, 1) == name && CellView(r, 3) == schema;
    }

    // The slot holding the first row of the key, or the empty slot where it would go.
    size_t SlotOf(size_t hash, QStringView schema, QStringView name, bool view) const
    {
        // Linear probing: with mask 15, hash 35 starts at slot 3, goes on to 4 if another key is
        // there, and after slot 15 comes slot 0. The loop ends because at least half of the slots
        // are empty.
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const int held = table[slot];
            if (held == 0 || Matches(held - 1, hash, schema, name, view))
                return slot;
        }
    }

};

KQCustomSchemaMarks::KQCustomSchemaMarks(const std::vector<KQObjectNameRow>& rows)
    : m_index(new Index)
{
    Index& index = *m_index;
    index.rows = &rows;
    index.hashes.resize(rows.size());
    size_t capacity = 16;
    // Keeps the table at most half full: 20 rows need 40 slots, so 16 grows to 32 and then 64.
    // With no rows the 16 empty slots remain, and a lookup still has a slot to end on.
    while (capacity < 2 * rows.size())
        capacity *= 2;
    index.table.assign(capacity, 0);
    index.mask = capacity - 1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const KQObjectNameRow& row = rows[static_cast<std::size_t>(i)];
        const QStringView schema = CellView(row, 3);
        const QStringView name = CellView(row, 1);
        const bool view = IsViewRow(row);
        const size_t hash = HashOf(schema, name, view);
        index.hashes[static_cast<std::size_t>(i)] = hash;
        int& slot = index.table[index.SlotOf(hash, schema, name, view)];
        if (slot == 0) // else an earlier row has the key and keeps it
            slot = i + 1;
    }
}

// The index is owned through a plain pointer. Copying is deleted in the class, so it is freed
// once.
KQCustomSchemaMarks::~KQCustomSchemaMarks()
{
    delete m_index;
}

int KQCustomSchemaMarks::Find(const QString& schema, const QString& name, bool view) const
{
    return Find(QStringView(schema), QStringView(name), view);
}

int KQCustomSchemaMarks::Find(QStringView schema, QStringView name, bool view) const
{
    const int held = m_index->table[m_index->SlotOf(HashOf(schema, name, view), schema, name, view)];
    // An empty slot holds 0 and so becomes -1, the answer for no row; row 0 is held as 1.
    return held - 1;
}

namespace {

// Calls found(row) for the row of every table and view the document names (-1 for none).
template <class Found>
void ForEachStoredRow(const KQCustomSchemaMarks& marks, const KQCustomSchema& document,
                      Found found)
{
    QStringList schemas;
    document.GetSchemaNames(&schemas);
    QStringList names;
    for (const QString& schema : schemas) {
        for (int view = 0; view < 2; ++view) {
            names.clear();
            if (view)
                document.GetViewNames(schema, &names);
            else
                document.GetTableNames(schema, &names);
            for (const QString& name : names)
                found(marks.Find(schema, name, view != 0));
        }
    }
}

} // namespace

// Counts only rows whose mark changes: a row already checked, or named twice by the document, does
// not count again. The texts are left alone, so the marks stay usable afterwards.
int KQCustomSchemaMarks::Apply(const KQCustomSchema& document,
                               std::vector<KQObjectNameRow>* rows) const
{
    int checked = 0;
    ForEachStoredRow(*this, document, [&](int row) {
        if (row < 0 || row >= static_cast<int>(rows->size()))
            return;
        KQObjectNameRow& target = (*rows)[static_cast<std::size_t>(row)];
        if (!target.checked) {
            target.checked = true;
            ++checked;
        }
    });
    return checked;
}

std::vector<int> KQCustomSchemaMarks::StoredRows(const KQCustomSchema& document) const
{
    const std::size_t count = m_index->rows->size();
    std::vector<bool> seen(count, false);
    std::vector<int> found;
    ForEachStoredRow(*this, document, [&](int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= count ||
            seen[static_cast<std::size_t>(row)])
            return;
        seen[static_cast<std::size_t>(row)] = true;
        found.push_back(row);
    });
    // The document lists its objects by schema, tables before views, which need not be the order
    // of the rows.
    std::sort(found.begin(), found.end());
    return found;
}

// The stored objects as a compact set: each entry points into one shared pool of names and one
// list of schemas, and the table finds entries by hash. Entries keep offsets, not pointers,
// because the pool may move when it grows.
struct KQCustomSchemaStored::Data
{
    struct Entry
    {
        // Kept so that Grow can place the entry again without hashing its texts.
        std::size_t hash = 0;
        std::uint32_t offset = 0; // of the name in the pool
        std::uint32_t length = 0;
        std::uint32_t schema = 0; // index into schemas
        bool view = false;
    };
    bool loaded = false;
    std::vector<QString> schemas;
    std::u16string pool; // the names one after another
    std::vector<Entry> entries;
    std::vector<int> table; // entry index + 1; 0 is empty
    std::size_t mask = 0;

    // The view points into the pool, so it does not outlast the next append.
    QStringView Name(const Entry& e) const
    {
        return QStringView(pool.data() + e.offset, static_cast<qsizetype>(e.length));
    }
    // Whether the entry is the object, its hash aside.
    bool Is(const Entry& e, QStringView schema, QStringView name, bool view) const
    {
        return e.view == view && Name(e) == name && QStringView(schemas[e.schema]) == schema;
    }
    bool Matches(const Entry& e, std::size_t hash, QStringView schema, QStringView name,
                 bool view) const
    {
        return e.hash == hash && Is(e, schema, name, view);
    }
    // The slot holding the key, or the empty slot where it would go.
    std::size_t SlotOf(std::size_t hash, QStringView schema, QStringView name, bool view) const
    {
        // Needs a table that is not empty, which the constructor's Grow provides before the first
        // lookup. Add keeps at least half of the slots free, so the search ends.
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const int held = table[slot];
            if (held == 0 || Matches(entries[static_cast<std::size_t>(held - 1)], hash, schema,
                                     name, view))
                return slot;
        }
    }
    // Makes a larger table and places all entries again, since their slots depend on the mask.
    // With 1024 slots and atLeast 5000, the size goes 2048, 4096, 8192.
    void Grow(std::size_t atLeast = 0)
    {
        std::size_t capacity = table.empty() ? 1024 : table.size() * 2;
        while (capacity < atLeast)
            capacity *= 2;
        table.assign(capacity, 0);
        mask = capacity - 1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::size_t slot = entries[i].hash & mask;
            // The entries are distinct, so the first empty slot will do and no names need
            // comparing.
            while (table[slot] != 0)
                slot = (slot + 1) & mask;
            table[slot] = static_cast<int>(i) + 1;
        }
    }
    void Add(QStringView schema, QStringView name, bool view)
    {
        // Grows before the slot is looked up, because the reference taken below would dangle if
        // the table were replaced. With 1024 slots, 512 entries fit and the 513th doubles the
        // table.
        if (2 * (entries.size() + 1) > table.size())
            Grow();
        const std::size_t hash = HashOf(schema, name, view);
        int& slot = table[SlotOf(hash, schema, name, view)];
        if (slot != 0)
            return;
        // The schema is nearly always the one of the object before.
        std::size_t s = schemas.size();
        if (s > 0 && QStringView(schemas.back()) == schema)
            s = schemas.size() - 1;
        else
            s = static_cast<std::size_t>(
                std::find_if(schemas.begin(), schemas.end(),
                             [&](const QString& known) { return QStringView(known) == schema; }) -
                schemas.begin());
        // The search ends at schemas.size() when the schema is new, which is exactly the index
        // push_back gives it.
        if (s == schemas.size())
            schemas.push_back(schema.toString());
        Entry e;
        e.hash = hash;
        e.offset = static_cast<std::uint32_t>(pool.size());
        e.length = static_cast<std::uint32_t>(name.size());
        e.schema = static_cast<std::uint32_t>(s);
        e.view = view;
        pool.append(reinterpret_cast<const char16_t*>(name.utf16()),
                    static_cast<std::size_t>(name.size()));
        entries.push_back(e);
        // After the push the size is the new entry's index plus one, the form the table holds.
        slot = static_cast<int>(entries.size());
    }
    // The table keeps its size and mask, so objects can be added again at once.
    void Clear()
    {
        schemas.clear();
        pool.clear();
        entries.clear();
        std::fill(table.begin(), table.end(), 0);
    }
};

KQCustomSchemaStored::KQCustomSchemaStored(const QString& path) : d(std::make_unique<Data>())
{
    Data& data = *d;
    // Sized for the file as the wizard writes it: some 70 bytes of markup and indentation
    // around each name.
    const auto bytes = static_cast<std::size_t>(std::max<qint64>(0, QFileInfo(path).size()));
    data.pool.reserve(bytes / 4);
    data.entries.reserve(bytes / 64);
    // A file of 64000 bytes reserves 1000 entries and asks for 2000 slots, which gives 2048. A
    // missing file has size 0 and still gets the first size, so lookups work on an empty set.
    data.Grow(bytes / 32);
    // The reader can call the second function to drop the objects handed over so far. Any answer
    // but 1 counts as not loaded, and the objects are cleared so that a file read in part checks
    // no row.
    data.loaded = KQReadCustomSchemaObjects(
                      path,
                      [&data](QStringView schema, QStringView name, bool view) {
                          data.Add(schema, name, view);
                      },
                      [&data] { data.Clear(); }) == 1;
    if (!data.loaded)
        data.Clear();
}

// Defined here because destroying the unique_ptr needs the complete Data, which the header only
// declares.
KQCustomSchemaStored::~KQCustomSchemaStored() = default;

bool KQCustomSchemaStored::IsLoaded() const
{
    return d->loaded;
}

int KQCustomSchemaStored::Count() const
{
    return static_cast<int>(d->entries.size());
}

std::vector<int> KQCustomSchemaStored::RowsOf(const std::vector<KQObjectNameRow>& rows) const
{
    KQCustomSchemaStoredMatch match(*this);
    match.Take(rows);
    return match.Finish(rows);
}

// The class declares d first, so it is set before the two members that read the entry count
// through it.
KQCustomSchemaStoredMatch::KQCustomSchemaStoredMatch(const KQCustomSchemaStored& stored)
    : d(stored.d.get()), m_matched(d->entries.size(), 0), m_unmatched(d->entries.size())
{
}

// m_next carries the position between calls, so each call must get the same vector, only longer.
// With A, B, C stored and rows A, X, B: A is the expected entry, X is sought by hash and not
// found, and B is still the expected one.
void KQCustomSchemaStoredMatch::Take(const std::vector<KQObjectNameRow>& rows)
{
    // Exact matches: the first row of each stored key. The wizard stores the objects in the
    // order of the rows, so the object after the one found last is tried before the hash.
    for (; m_next < rows.size() && m_unmatched > 0; ++m_next) {
        const KQObjectNameRow& row = rows[m_next];
        const QStringView schema = CellView(row, 3);
        const QStringView name = CellView(row, 1);
        const bool view = IsViewRow(row);
        int held = 0;
        if (m_expected < d->entries.size() && d->Is(d->entries[m_expected], schema, name, view))
            held = static_cast<int>(m_expected) + 1;
        else
            held = d->table[d->SlotOf(HashOf(schema, name, view), schema, name, view)];
        if (held == 0)
            continue;
        // held is the index plus one, which is already the index of the entry that follows.
        m_expected = static_cast<std::size_t>(held);
        // A later row with the same object is passed over, so only the first one is checked.
        if (m_matched[static_cast<std::size_t>(held - 1)])
            continue;
        m_matched[static_cast<std::size_t>(held - 1)] = 1;
        --m_unmatched;
        m_checked.push_back(static_cast<int>(m_next));
    }
    // Nothing is left to find, so later rows need no lookup.
    if (m_unmatched == 0)
        m_next = rows.size();
}

std::vector<int> KQCustomSchemaStoredMatch::Finish(const std::vector<KQObjectNameRow>& rows)
{
    // Picks up rows added since the last Take. Found rows are handed out once: a second Finish
    // would give only rows matched after the first.
    Take(rows);
    // A stored object no row names exactly is another object than any row: it checks none.
    std::vector<int> checked = std::move(m_checked);
    m_checked.clear();
    std::sort(checked.begin(), checked.end());
    return checked;
}

int KQCustomSchemaLightMask(int frame)
{
    // The first and last lamp lit in each frame; the lamps between are lit too.
    static const int kLit[14][2] = {{0, 0},  {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5},  {3, 6},
                                    {4, 7},  {5, 8}, {6, 9}, {7, 10}, {8, 10}, {9, 10}, {10, 10}};
    // Frame 0 has to leave here, because its lamp 0 would shift by -1 below.
    if (frame < 1 || frame > 13)
        return 0;
    int mask = 0;
    // Frame 5 lights lamps 2 to 5, bits 1 to 4, so the mask is 2 + 4 + 8 + 16 = 30.
    for (int lamp = kLit[frame][0]; lamp <= kLit[frame][1]; ++lamp)
        mask |= 1 << (lamp - 1);
    return mask;
}

int KQNextCustomSchemaLightFrame(int frame)
{
    // Frame 0 and values out of range also lead to 1, so a stopped light starts at its first
    // frame.
    return frame >= 1 && frame < 13 ? frame + 1 : 1;
}

QString KQCustomSchemaCounterText(int n, int type, int* completed)
{
    // Returns before the counter is touched, so a schema report of 0 rows is not counted: type 2
    // reports of 5, 0 and 3 followed by type 3 give "2  is completed".
    if (n == 0 && type != 3)
        return QString();
    switch (type) {
    case 1:
        return QStringLiteral("%1  is loaded").arg(n);
    case 2:
        ++*completed;
        return QStringLiteral("%1  is completed for schema").arg(n);
    case 3:
        return QStringLiteral("%1  is completed").arg(*completed);
    default:
        return QString();
    }
}

QString KQCheckCustomSchemaName(KQSettingsStore* connectionScope, const QString& name)
{
    // An empty name is answered before the settings are searched.
    if (name.isEmpty())
        return QStringLiteral("Custom Schema name is not specified");
    if (connectionScope->Select(QString(), name, QString()) > 0)
        return QStringLiteral("Custom Schema %1 already exists").arg(name);
    return QString();
}

bool KQCustomSchemaModified(const QString& name, const QString& registeredPath,
                            bool marksChanged, int rowCount)
{
    if (name.isEmpty())
        return false;
    // A registered schema ignores rowCount, and a new one ignores marksChanged.
    if (!registeredPath.isEmpty())
        return marksChanged;
    return rowCount > 0;
}

int KQAddCustomSchemaFindText(QStringList* history, const QString& text)
{
    for (int i = 0; i < history->size(); ++i)
        if (history->at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    // With six texts held, the first is dropped and the new one gets index 5. A text found above
    // keeps its place, so the oldest is the one added first, not the one used longest ago.
    if (history->size() > 5)
        history->removeFirst();
    history->append(text);
    return static_cast<int>(history->size()) - 1;
}

QString KQCustomSchemaDeleteQuestion(bool all, const QString& name,
                                     const QStringList& filesToDelete)
{
    // The name is used only in the question for a single schema; the file lines follow either
    // question.
    QString text =
        all ? QStringLiteral("Are you sure you want to delete All Custom Schemas\r\n for "
                             "specified Connection?")
            : QStringLiteral("Are you sure you want to delete the Custom Schema? \r\n%1").arg(name);
    for (const QString& file : filesToDelete)
        text += QStringLiteral("\r\nThe file %1 will be deleted.").arg(file);
    return text;
}

QString KQCustomSchemaKeptFilesText(const QStringList& keptFiles)
{
    // An empty text tells the caller that there is nothing to show.
    if (keptFiles.isEmpty())
        return QString();
    QString text = QStringLiteral(
        "The following files were not made by the Custom Schema Wizard in the workspace folder "
        "or are used by another Custom Schema, and were kept:");
    for (const QString& file : keptFiles)
        text += QStringLiteral("\r\n") + file;
    return text;
}
