#include "core/options/comparisonoptions.h"

#include <mutex>

namespace {

// A group's first four flags: case (bit 0), different (bit 2), identical (bit 1), missed
// (bit 3); every further flag k takes bit k.
void unpackGroup(std::uint32_t mask, std::int32_t* const* flags, int count)
{
    static constexpr int kFirstBits[4] = {0, 2, 1, 3};
    for (int k = 0; k < count; ++k) {
        const int bit = k < 4 ? kFirstBits[k] : k;
        *flags[k] = (mask >> bit) & 1u ? 1 : 0;
    }
}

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

#define KQ_COLUMN_GROUP(o, p)                                                                   \
    {&(o)->n##p##CaseSensitive, &(o)->n##p##ShowDifferent, &(o)->n##p##ShowIdentical,            \
     &(o)->n##p##ShowMissing,   &(o)->n##p##Name,          &(o)->n##p##Type,                     \
     &(o)->n##p##Length,        &(o)->n##p##Precision,     &(o)->n##p##Scale,                    \
     &(o)->n##p##Nullable,      &(o)->n##p##Default}

} // namespace

void KQUnpackFieldMask(std::uint32_t mask, KQComparisonOptions* o)
{
    std::int32_t* const f[] = KQ_COLUMN_GROUP(o, Col);
    unpackGroup(mask, f, 11);
}

std::uint32_t KQPackFieldMask(const KQComparisonOptions& o)
{
    const std::int32_t* const f[] = KQ_COLUMN_GROUP(&o, Col);
    return packGroup(f, 11);
}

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
    const std::int32_t rest[] = {o.nDataIgnoreLeadingBlanks, o.nDataIgnoreTrailingBlanks,
                                 o.nDataIgnoreMilliseconds,  o.nDataIgnoreSeconds,
                                 o.nDataNullIsEmpty,         o.nDataAutoSort,
                                 o.nDataUseRowId};
    for (int k = 0; k < 7; ++k)
        if (rest[k])
            mask |= 1u << (4 + k);
    return mask;
}

void KQUnpackProcedureMask(std::uint32_t mask, KQComparisonOptions* o)
{
    o->nProcCaseSensitive = mask & 1u;
    o->nProcBody = (mask >> 1) & 1u;
}

std::uint32_t KQPackProcedureMask(const KQComparisonOptions& o)
{
    return (o.nProcCaseSensitive ? 1u : 0u) | (o.nProcBody ? 2u : 0u);
}

void KQUnpackProfile(std::uint32_t profile, KQComparisonOptions* o)
{
    o->nPkgStructure = (profile >> 20) & 1u;
    o->nPkgPrimaryKey = (profile >> 21) & 1u;
    o->nPkgIndex = (profile >> 22) & 1u;
    o->nPkgForeignKey = (profile >> 23) & 1u;
    o->nPkgData = (profile >> 24) & 1u;
}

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
KQComparisonOptions& currentRecord()
{
    static KQComparisonOptions record;
    return record;
}
std::mutex g_unmappableMutex;
QChar g_unmappable = QLatin1Char('?');
} // namespace

KQComparisonOptions KQCurrentComparisonOptions()
{
    std::lock_guard<std::mutex> lock(g_currentMutex);
    return currentRecord();
}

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
