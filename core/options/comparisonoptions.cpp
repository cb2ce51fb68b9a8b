/*
 * Converts between the bit masks kept in the application settings and the one-int-per-option flags
 * of a KQComparisonOptions record, and loads or stores a whole record that way. Two group helpers
 * do the bit work for most masks, fed with arrays of flag pointers whose order decides the bits.
 * Loading or storing does not touch the program's current record, which sits behind its own mutex
 * and is copied in and out. A table near the end ties each mask to its setting, default, row
 * labels and unpack function, and the check-list functions work from it.
 */
#include "core/options/comparisonoptions.h"

#include <algorithm>
#include <mutex>

namespace {

// A group's first four flags: case (bit 0), different (bit 2), identical (bit 1), missed
// (bit 3); every further flag k takes bit k.
void unpackGroup(std::uint32_t mask, std::int32_t* const* flags, int count)
{
    // Bits 1 and 2 swap between mask and array: mask 5 (bits 0 and 2) sets flags[0] and flags[1],
    // case and different, and writes 0 to flags[2], identical. packGroup holds the same table; the
    // two must stay equal, or a loaded mask would be stored back changed.
    static constexpr int kFirstBits[4] = {0, 2, 1, 3};
    for (int k = 0; k < count; ++k) {
        const int bit = k < 4 ? kFirstBits[k] : k;
        *flags[k] = (mask >> bit) & 1u ? 1 : 0;
    }
}

// Inverse of unpackGroup. Any nonzero flag counts as set, so a flag of 5 packs like 1. Flags {0,
// 1, 0, 1} give bits 2 and 3, which is 12.
std::uint32_t packGroup(const std::int32_t* const* flags, int count)
{
    static constexpr int kFirstBits[4] = {0, 2, 1, 3};
    std::uint32_t mask = 0;
    for (int k = 0; k < count; ++k) {
        const int bit = k < 4 ? kFirstBits[k] : k;
        if (*flags[k])
            mask |= 1u << bit;
    }
    return mask;
}

// Lists the 11 flags of a column group, with p pasted into the names: Col gives nColCaseSensitive,
// Struct gives nStructCaseSensitive. From the fifth entry on, the position is the bit, so moving
// an entry changes what stored masks mean and breaks the match with kColumnRows.
#define KQ_COLUMN_GROUP(o, p)                                                                   \
    {&(o)->n##p##CaseSensitive, &(o)->n##p##ShowDifferent, &(o)->n##p##ShowIdentical,            \
     &(o)->n##p##ShowMissing,   &(o)->n##p##Name,          &(o)->n##p##Type,                     \
     &(o)->n##p##Length,        &(o)->n##p##Precision,     &(o)->n##p##Scale,                    \
     &(o)->n##p##Nullable,      &(o)->n##p##Default}

} // namespace

// Writes all 11 flags, also clearing those whose bit is 0. The pointer is used without a check, so
// o must not be null. The default 2046 is bits 1 to 10, which sets every flag of the group but
// case sensitivity.
void KQUnpackFieldMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = KQ_COLUMN_GROUP(o, Col);
    // The count has to match the entries of the macro; a larger one would read past the array.
    unpackGroup(mask, f, 11);
}

std::uint32_t KQPackFieldMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = KQ_COLUMN_GROUP(&o, Col);
    return packGroup(f, 11);
}

// Uses the layout of the field mask for the nStruct flags, which is what lets
// KQReadComparisonMaskRows copy bits between the two masks.
void KQUnpackStructureMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = KQ_COLUMN_GROUP(o, Struct);
    unpackGroup(mask, f, 11);
}

std::uint32_t KQPackStructureMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = KQ_COLUMN_GROUP(&o, Struct);
    return packGroup(f, 11);
}

// The six flags are listed here and again in KQPackPrimaryKeyMask, so both lists must change
// together. The default 62 is bits 1 to 5: all but case sensitivity.
void KQUnpackPrimaryKeyMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = {&o->nPkCaseSensitive, &o->nPkShowDifferent, &o->nPkShowIdentical,
                               &o->nPkShowMissing,   &o->nPkName,          &o->nPkColumn};
    unpackGroup(mask, f, 6);
}

std::uint32_t KQPackPrimaryKeyMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = {&o.nPkCaseSensitive, &o.nPkShowDifferent,
                                     &o.nPkShowIdentical, &o.nPkShowMissing,
                                     &o.nPkName,          &o.nPkColumn};
    return packGroup(f, 6);
}

// Takes the flags struct itself, not a pointer to it, and serves both the writable record of the
// unpack and the const one of the pack. Bits 4 to 8 run from the name to the sort type, in the
// order of kIndexRows.
#define KQ_INDEX_GROUP(x)                                                                       \
    {&(x).nCaseSensitive, &(x).nShowDifferent, &(x).nShowIdentical, &(x).nShowMissing,          \
     &(x).nName,          &(x).nColumn,        &(x).nOwner,         &(x).nUnique,               \
     &(x).nSortType}

void KQUnpackIndexMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = KQ_INDEX_GROUP(o->IndexFlags);
    unpackGroup(mask, f, 9);
}

std::uint32_t KQPackIndexMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = KQ_INDEX_GROUP(o.IndexFlags);
    return packGroup(f, 9);
}

// Bits 4 to 10 run from the name to the delete rule, in the order of kForeignKeyRows. The default
// mask 2046 includes bits 9 and 10, so unpacking it sets nUpdateRule and nDeleteRule, which start
// at 0 in a new record.
#define KQ_FOREIGN_KEY_GROUP(x)                                                                 \
    {&(x).nCaseSensitive, &(x).nShowDifferent, &(x).nShowIdentical, &(x).nShowMissing,          \
     &(x).nName,          &(x).nPrimaryTable,  &(x).nPrimaryColumn, &(x).nForeignTable,         \
     &(x).nForeignColumn, &(x).nUpdateRule,    &(x).nDeleteRule}

void KQUnpackForeignKeyMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = KQ_FOREIGN_KEY_GROUP(o->ForeignKeyFlags);
    unpackGroup(mask, f, 11);
}

std::uint32_t KQPackForeignKeyMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = KQ_FOREIGN_KEY_GROUP(o.ForeignKeyFlags);
    return packGroup(f, 11);
}

// Just the first four flags need the swap of bits 1 and 2; the others are read straight from their
// bits. The default 1550 is 1024 + 512 + 8 + 4 + 2, so it sets the three include flags,
// nDataAutoSort and nDataUseRowId and clears the rest.
void KQUnpackDataMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const first[] = {&o->nDataCaseSensitive, &o->nDataShowDifferent,
                                   &o->nDataShowIdentical, &o->nDataShowMissing};
    unpackGroup(mask, first, 4);
    o->nDataIgnoreLeadingBlanks = (mask >> 4) & 1u;
    o->nDataIgnoreTrailingBlanks = (mask >> 5) & 1u;
    o->nDataIgnoreMilliseconds = (mask >> 6) & 1u;
    o->nDataIgnoreSeconds = (mask >> 7) & 1u;
    o->nDataNullIsEmpty = (mask >> 8) & 1u;
    o->nDataAutoSort = (mask >> 9) & 1u;
    o->nDataUseRowId = (mask >> 10) & 1u;
}

std::uint32_t KQPackDataMask(const KQComparisonOptions& o)
{
    const std::int32_t* const first[] = {&o.nDataCaseSensitive, &o.nDataShowDifferent,
                                         &o.nDataShowIdentical, &o.nDataShowMissing};
    std::uint32_t mask = packGroup(first, 4);
    // Entry k becomes bit 4 + k, so this order must follow the shifts in KQUnpackDataMask.
    const std::int32_t rest[] = {o.nDataIgnoreLeadingBlanks, o.nDataIgnoreTrailingBlanks,
                                 o.nDataIgnoreMilliseconds,  o.nDataIgnoreSeconds,
                                 o.nDataNullIsEmpty,         o.nDataAutoSort,
                                 o.nDataUseRowId};
    for (int k = 0; k < 7; ++k)
        if (rest[k])
            mask |= 1u << (4 + k);
    return mask;
}

// Bit 1 is the procedure body here, not the identical rows as in the grouped masks, so unpackGroup
// does not fit this mask.
void KQUnpackProcedureMask(std::uint32_t mask, KQComparisonOptions* o)
{
    o->nProcCaseSensitive = mask & 1u;
    o->nProcBody = (mask >> 1) & 1u;
}

std::uint32_t KQPackProcedureMask(const KQComparisonOptions& o)
{
    return (o.nProcCaseSensitive ? 1u : 0u) | (o.nProcBody ? 2u : 0u);
}

// Reads bits 20 to 24 and ignores the others. The default 0x1700000 has bits 20, 21, 22 and 24, so
// nPkgForeignKey (bit 23) becomes 0 and the other four become 1.
void KQUnpackProfile(std::uint32_t profile, KQComparisonOptions* o)
{
    o->nPkgStructure = (profile >> 20) & 1u;
    o->nPkgPrimaryKey = (profile >> 21) & 1u;
    o->nPkgIndex = (profile >> 22) & 1u;
    o->nPkgForeignKey = (profile >> 23) & 1u;
    o->nPkgData = (profile >> 24) & 1u;
}

// Entry k becomes bit 20 + k; all bits outside 20 to 24 come out 0.
std::uint32_t KQPackProfile(const KQComparisonOptions& o)
{
    const std::int32_t f[] = {o.nPkgStructure, o.nPkgPrimaryKey, o.nPkgIndex, o.nPkgForeignKey,
                              o.nPkgData};
    std::uint32_t profile = 0;
    for (int k = 0; k < 5; ++k)
        if (f[k])
            profile |= 1u << (20 + k);
    return profile;
}

namespace {
std::mutex g_currentMutex;
// Hands out a reference to the one shared record, so callers must hold g_currentMutex for as long
// as they use it. The local static is built on the first call, which also covers calls made while
// other globals are still being initialised.
KQComparisonOptions& currentRecord()
{
    static KQComparisonOptions record;
    return record;
}
// Guards g_unmappable alone. That character is separate from chUnmappable of a record: loading
// options or setting the current record leaves it as it is, and only KQSetUnmappableChar changes
// it.
std::mutex g_unmappableMutex;
QChar g_unmappable = QLatin1Char('?');
} // namespace

// The copy is made while the lock is still held, so the caller gets a consistent record that later
// sets do not alter.
KQComparisonOptions KQCurrentComparisonOptions()
{
    std::lock_guard<std::mutex> lock(g_currentMutex);
    return currentRecord();
}

// Replaces the whole record. A caller that gets a copy, changes a flag and sets it back holds no
// lock in between, so a set by another thread in that gap is overwritten.
void KQSetCurrentComparisonOptions(const KQComparisonOptions& options)
{
    std::lock_guard<std::mutex> lock(g_currentMutex);
    currentRecord() = options;
}

QChar KQGetUnmappableChar()
{
    std::lock_guard<std::mutex> lock(g_unmappableMutex);
    return g_unmappable;
}

void KQSetUnmappableChar(QChar c)
{
    std::lock_guard<std::mutex> lock(g_unmappableMutex);
    g_unmappable = c;
}

#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"

namespace {
QString key(const char* name)
{
    return QString::fromLatin1(name);
}
// The settings hold ints, so the mask passes through a signed cast both ways without losing bits.
// The last argument, 1, has a missing default written back; the unmappable character is read with
// 0 instead.
std::uint32_t readMask(const char* name, std::uint32_t defaultValue)
{
    return static_cast<std::uint32_t>(KQGetSettingInt(key(KQ_SETTINGS_COMPARE_SECTION), key(name),
                                                      static_cast<int>(defaultValue), 1));
}
} // namespace

void KQLoadComparisonOptions(KQComparisonOptions* o)
{
    if (!o)
        return;
    const QString section = key(KQ_SETTINGS_COMPARE_SECTION);
    // Each unpack writes its own fields of the record, so the order of these calls does not
    // matter.
    KQUnpackProfile(readMask(KQ_SETTING_PROFILE, KQ_DEFAULT_PROFILE), o);
    KQUnpackForeignKeyMask(readMask(KQ_SETTING_FOREIGN_KEY_MASK, KQ_DEFAULT_FOREIGN_KEY_MASK), o);
    KQUnpackFieldMask(readMask(KQ_SETTING_FIELD_MASK, KQ_DEFAULT_FIELD_MASK), o);
    KQUnpackStructureMask(readMask(KQ_SETTING_STRUCTURE_MASK, KQ_DEFAULT_STRUCTURE_MASK), o);
    KQUnpackPrimaryKeyMask(readMask(KQ_SETTING_PRIMARY_KEY_MASK, KQ_DEFAULT_PRIMARY_KEY_MASK), o);
    KQUnpackIndexMask(readMask(KQ_SETTING_INDEX_MASK, KQ_DEFAULT_INDEX_MASK), o);
    KQUnpackProcedureMask(readMask(KQ_SETTING_PROCEDURE_MASK, KQ_DEFAULT_PROCEDURE_MASK), o);
    KQUnpackDataMask(readMask(KQ_SETTING_DATA_MASK, KQ_DEFAULT_DATA_MASK), o);
    o->szTrueText = KQGetSettingString(section, key(KQ_SETTING_TRUE_TEXT), QStringLiteral("1"), 1);
    o->szFalseText = KQGetSettingString(section, key(KQ_SETTING_FALSE_TEXT), QStringLiteral("0"), 1);
    // Any nonzero setting is stored as 1, so the record holds just 0 or 1 here.
    o->nSaveReportToXml = KQGetSettingInt(section, key(KQ_SETTING_SAVE_REPORT_XML), 0, 1) ? 1 : 0;
    o->nTransactionMode = KQGetSettingInt(section, key(KQ_SETTING_TRANSACTION_MODE), 1, 1) ? 1 : 0;
    const QString unmappable =
        KQGetSettingString(section, key(KQ_SETTING_UNMAPPABLE_CHAR), QStringLiteral("?"), 0);
    // The check is needed because at(0) requires a nonempty string. Of a longer text just the
    // first UTF-16 unit counts: "abc" gives 'a'.
    o->chUnmappable = unmappable.isEmpty() ? QLatin1Char('?') : unmappable.at(0);
}

bool KQStoreComparisonOptions(const KQComparisonOptions& o)
{
    const QString section = key(KQ_SETTINGS_COMPARE_SECTION);
    KQSettingsStore store(KQ_SCOPE_APPLICATION);
    // The result of the lambda decides the batch: returning false at the first failed write keeps
    // every stored value as it was, so the masks and texts never end up half updated.
    return store.WriteBatch([&] {
        const std::pair<const char*, std::uint32_t> masks[] = {
            {KQ_SETTING_PROFILE, KQPackProfile(o)},
            {KQ_SETTING_FOREIGN_KEY_MASK, KQPackForeignKeyMask(o)},
            {KQ_SETTING_FIELD_MASK, KQPackFieldMask(o)},
            {KQ_SETTING_STRUCTURE_MASK, KQPackStructureMask(o)},
            {KQ_SETTING_PRIMARY_KEY_MASK, KQPackPrimaryKeyMask(o)},
            {KQ_SETTING_INDEX_MASK, KQPackIndexMask(o)},
            {KQ_SETTING_PROCEDURE_MASK, KQPackProcedureMask(o)},
            {KQ_SETTING_DATA_MASK, KQPackDataMask(o)},
        };
        for (const auto& [name, mask] : masks)
            if (!store.SetInt(section, key(name), static_cast<int>(mask)))
                return false;
        // The && chain stops at the first failed write, as the loop above does.
        return store.SetString(section, key(KQ_SETTING_TRUE_TEXT), o.szTrueText)
            && store.SetString(section, key(KQ_SETTING_FALSE_TEXT), o.szFalseText)
            && store.SetString(section, key(KQ_SETTING_UNMAPPABLE_CHAR), QString(o.chUnmappable))
            && store.SetInt(section, key(KQ_SETTING_SAVE_REPORT_XML), o.nSaveReportToXml);
    });
}

// ---------------------------------------------------------------- the masks as the dialog shows

namespace {

// Rows 0 to 3 of every kind but the stored procedures and the packages.
#define KQ_FIRST_FOUR_ROWS                                                                         \
    "Case sensitivity comparison", "Include identical rows into comparison report",                \
        "Include different rows into comparison report",                                           \
        "Include missed rows into comparison report"

// Row r labels bit r, so identical comes before different here, the reverse of the flag arrays.
// The array length also sets how many rows a tab accepts. Both the columns and the structures tab
// use this list.
constexpr const char* kColumnRows[] = {KQ_FIRST_FOUR_ROWS,
                                       "Compare tables/views columns's names",
                                       "Compare tables/views columns's data types",
                                       "Compare tables/views columns's length",
                                       "Compare tables/views columns's precision",
                                       "Compare tables/views columns's scale",
                                       "Compare tables/views columns's allow null",
                                       "Compare tables/views columns's default value"};
constexpr const char* kPrimaryKeyRows[] = {KQ_FIRST_FOUR_ROWS, "Compare primary key name",
                                           "Compare primary key column name"};
constexpr const char* kIndexRows[] = {KQ_FIRST_FOUR_ROWS,         "Compare index name",
                                      "Compare column name",      "Compare index owner",
                                      "Compare index uniqueness", "Compare index sort type"};
constexpr const char* kForeignKeyRows[] = {KQ_FIRST_FOUR_ROWS,
                                           "Compare foreign key name",
                                           "Compare primary table name",
                                           "Compare primary column name",
                                           "Compare foreign table name",
                                           "Compare foreign column name",
                                           "Compare update rule of Foreign Keys",
                                           "Compare delete rule of Foreign Keys"};
// Rows 4 to 10 follow the shifts in KQUnpackDataMask; "Automatic sort", for example, is row 9 and
// so bit 9.
constexpr const char* kDataRows[] = {
    KQ_FIRST_FOUR_ROWS,
    "Ignore leading white space characters during comparison",
    "Ignore trailing white space characters during comparison",
    "Ignore milliseconds during comparison",
    "Ignore seconds during comparison",
    "Ignore distinctions of the [Null] and EMPTY values during comparison",
    "Automatic sort",
    "Use ROWID for row identification"};
constexpr const char* kProcedureRows[] = {"Case sensitivity comparison",
                                          "Compare store procedure's body"};
constexpr const char* kProfileRows[] = {"Compare tables/views structures", "Compare primary keys",
                                        "Compare indexes", "Compare foreign keys",
                                        "Compare tables/views data"};

#undef KQ_FIRST_FOUR_ROWS

// Bit of row 0 on the packages tab; it must agree with the literal shifts in KQUnpackProfile and
// KQPackProfile.
constexpr int kProfileFirstBit = 20;
constexpr int kMirroredFirstBit = 4;

// Entries must stand in the order of KQComparisonMaskIndex, because tabs and masks are found by
// that index. A missing entry would still compile, as a zeroed last element whose null unpack
// pointer KQUnpackComparisonMasks would call. The labels are spans over the static arrays above,
// so they stay valid for the whole run.
const KQComparisonMaskTab kTabs[KQ_MASK_COUNT] = {
    {"Columns Comparison", KQ_SETTING_FIELD_MASK, KQ_DEFAULT_FIELD_MASK, 0, kColumnRows,
     KQUnpackFieldMask},
    {"Structures Comparison", KQ_SETTING_STRUCTURE_MASK, KQ_DEFAULT_STRUCTURE_MASK, 0, kColumnRows,
     KQUnpackStructureMask},
    {"Primary Keys Comparison", KQ_SETTING_PRIMARY_KEY_MASK, KQ_DEFAULT_PRIMARY_KEY_MASK, 0,
     kPrimaryKeyRows, KQUnpackPrimaryKeyMask},
    {"Indexes Comparison", KQ_SETTING_INDEX_MASK, KQ_DEFAULT_INDEX_MASK, 0, kIndexRows,
     KQUnpackIndexMask},
    {"Foreign Keys Comparison", KQ_SETTING_FOREIGN_KEY_MASK, KQ_DEFAULT_FOREIGN_KEY_MASK, 0,
     kForeignKeyRows, KQUnpackForeignKeyMask},
    {"Data Comparison", KQ_SETTING_DATA_MASK, KQ_DEFAULT_DATA_MASK, 0, kDataRows, KQUnpackDataMask},
    {"Store Procedures Comparison", KQ_SETTING_PROCEDURE_MASK, KQ_DEFAULT_PROCEDURE_MASK, 0,
     kProcedureRows, KQUnpackProcedureMask},
    {"Packages Comparison", KQ_SETTING_PROFILE, KQ_DEFAULT_PROFILE, kProfileFirstBit, kProfileRows,
     KQUnpackProfile},
};

} // namespace

std::span<const KQComparisonMaskTab, KQ_MASK_COUNT> KQComparisonMaskTabs()
{
    return kTabs;
}

// Uses the same default constants as KQLoadComparisonOptions, so a changed default reaches both.
KQComparisonMasks KQDefaultComparisonMasks()
{
    KQComparisonMasks masks{};
    for (int t = 0; t < KQ_MASK_COUNT; ++t)
        masks[t] = kTabs[t].defaultMask;
    return masks;
}

// Adds the tab's first bit to the row: row 3 of the packages tab gives 1 << 23, row 3 of any other
// tab with that row gives 8. The row check against the labels also keeps the shift below 32.
std::uint32_t KQComparisonMaskRowBit(int tab, int row)
{
    if (tab < 0 || tab >= KQ_MASK_COUNT || row < 0 ||
        row >= static_cast<int>(kTabs[tab].labels.size()))
        return 0;
    return 1u << (kTabs[tab].firstBit + row);
}

// Builds the mask from zero, so a row without a check state counts as unchecked. When both the
// columns and the structures tab are read in turn, the later call decides bits 4 up of both masks.
void KQReadComparisonMaskRows(int tab, std::span<const bool> checked, KQComparisonMasks* masks)
{
    if (!masks || tab < 0 || tab >= KQ_MASK_COUNT)
        return;
    // The smaller count keeps the loop inside both the given states and the labels of the tab.
    const int rows =
        std::min(static_cast<int>(checked.size()), static_cast<int>(kTabs[tab].labels.size()));
    std::uint32_t mask = 0;
    for (int r = 0; r < rows; ++r)
        if (checked[r])
            mask |= KQComparisonMaskRowBit(tab, r);
    (*masks)[tab] = mask;
    // Columns and structures share the property rows (bits 4 up); the first four stay apart.
    if (tab == KQ_MASK_FIELD)
        KQCopyMaskBits(&(*masks)[KQ_MASK_FIELD], &(*masks)[KQ_MASK_STRUCTURE], kMirroredFirstBit);
    else if (tab == KQ_MASK_STRUCTURE)
        KQCopyMaskBits(&(*masks)[KQ_MASK_STRUCTURE], &(*masks)[KQ_MASK_FIELD], kMirroredFirstBit);
}

// Flags and texts that no mask holds, such as nSaveReportToXml and szTrueText, keep their values.
void KQUnpackComparisonMasks(const KQComparisonMasks& masks, KQComparisonOptions* options)
{
    if (!options)
        return;
    for (int t = 0; t < KQ_MASK_COUNT; ++t)
        kTabs[t].unpack(masks[t], options);
}

// With firstBit 4, source 0x7F1 and target 0x00E give 0x7FE: the upper bits come from the source,
// the low four stay.
void KQCopyMaskBits(const std::uint32_t* source, std::uint32_t* target, int firstBit)
{
    // The range check matters for the shift below, which is undefined for a negative count or one
    // of 32 and more.
    if (!source || !target || firstBit < 0 || firstBit > 31 || *source == *target)
        return;
    // All ones from firstBit up: 4 gives 0xFFFFFFF0, 0 selects the whole mask and 31 just the top
    // bit.
    const std::uint32_t upper = ~0u << firstBit;
    *target = (*target & ~upper) | (*source & upper);
}
