#pragma once
// What differs between the walks over two sides' columns, primary keys, indexes and foreign
// keys: the reader, the sort, the name matched, the item comparison and the aspect's flags.
// Shared by the shown comparisons and the report passes (inside kqcompare).

#include "compare/diffkind.h"
#include "compare/jobs/listrows.h"
#include "compare/reports/reporttypes.h"
#include "compare/schema/schemareaders.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/listrows.h"

namespace kqitemwalk {

// The flags of the aspect that steer the walk.
struct WalkFlags
{
    Qt::CaseSensitivity nameCase = Qt::CaseInsensitive;
    bool identical = true;
    bool different = true;
    bool missed = true;
};

inline WalkFlags MakeFlags(std::int32_t caseSensitive, std::int32_t identical,
                           std::int32_t different, std::int32_t missed)
{
    return {caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, identical != 0, different != 0,
            missed != 0};
}

// Whether the member matches names by their case for the two tables whatever the option says.
template <class M>
bool WalkNamesByCase(const KQTableInfo& left, const KQTableInfo& right)
{
    if constexpr (requires { M::NamesByCase(left, right); })
        return M::NamesByCase(left, right);
    else
        return false;
}

// The merge order of the walk's two current items (< 0: the left one alone, > 0: the right one
// alone, 0: a pair). Where names are matched by their case but the option pairs them without
// it ("Name" opposite name), a name of exactly the other's spelling further on in the same run
// of names takes that one as its partner: of "Name" and name opposite name, name pairs with
// name and "Name" stands alone.
template <class M>
int WalkOrder(const typename M::Array& left, int li, const typename M::Array& right, int ri,
              Qt::CaseSensitivity nameCase, bool byCase)
{
    const auto* l = left.GetAt(li);
    const auto* r = right.GetAt(ri);
    const int order = M::NameOrder(*l, *r, nameCase);
    if (order != 0 || !byCase || M::NameOrder(*l, *r, Qt::CaseSensitive) == 0)
        return order;
    for (int i = li + 1; const auto* next = left.GetAt(i); ++i) {
        if (M::NameOrder(*next, *r, Qt::CaseInsensitive) != 0)
            break;
        if (M::NameOrder(*next, *r, Qt::CaseSensitive) == 0)
            return -1;
    }
    for (int i = ri + 1; const auto* next = right.GetAt(i); ++i) {
        if (M::NameOrder(*l, *next, Qt::CaseInsensitive) != 0)
            break;
        if (M::NameOrder(*l, *next, Qt::CaseSensitive) == 0)
            return 1;
    }
    return 0;
}

// The members of the family: what differs between the four runs.

struct StructureMember
{
    using Item = KQColumnItem;
    using Array = KQColumnArray;
    // The report pass.
    static constexpr int kReportType = KQ_REPORT_STRUCTURES;
    static constexpr const char* kReportStart =
        "<><><><><Desig Compare To File START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportFinish =
        "<><><><><Desig Compare To File FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportMissingInput =
        "<><><><><Desig Compare To File Uncorrect input data\n";
    static void ReadForReport(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideColumns(t, side, KQ_COLUMNS_READ_ERROR, out);
    }
    static constexpr int kKind = KQ_DIFF_STRUCTURE;
    static constexpr const char* kStart =
        "<><><><><Desig Compare START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kFinish =
        "<><><><><Desig Compare FINISH Left Table '%s' Right Table '%s'\n";
    // Each pass also reports a step per side as it takes the two items.
    static constexpr bool kStepsAtPassStart = true;

    static void Read(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideColumns(t, side, KQ_FIELDS_READ_ERROR, out);
    }
    static WalkFlags Flags(const KQComparisonOptions& o)
    {
        return MakeFlags(o.nStructCaseSensitive, o.nStructShowIdentical, o.nStructShowDifferent,
                         o.nStructShowMissing);
    }
    static bool MergesByName(const KQTableInfo& l, const KQTableInfo& r, const KQComparisonOptions&)
    {
        return l.m_sortMode == 2 && r.m_sortMode == 2;
    }
    // Between two PostgreSQL tables "Name" and name are two columns.
    static bool NamesByCase(const KQTableInfo& l, const KQTableInfo& r)
    {
        return l.m_connection && r.m_connection &&
               KQRulesOf(l.m_connection->m_dbType).ColumnNamesByCase() &&
               KQRulesOf(r.m_connection->m_dbType).ColumnNamesByCase();
    }
    // Only a merge sorts (by the rule it matches names with); otherwise the field order stays.
    static void Sort(Array& a, bool merge, Qt::CaseSensitivity cs)
    {
        if (merge)
            a.SortColumns(2, cs == Qt::CaseSensitive);
    }
    // The progress range and the pass limit: the descriptors' field counts.
    static int Count(const KQTableInfo& t, const Array&) { return t.GetFieldCount(); }
    static const QString& Name(const Item& i) { return i.m_columnName; }
    static int NameOrder(const Item& l, const Item& r, Qt::CaseSensitivity cs)
    {
        return l.m_columnName.compare(r.m_columnName, cs);
    }
    // Between two DBMSs a type, a default and a nullability that mean the same in both compare
    // equal.
    static bool Equal(const Item& a, const Item& b, const KQComparisonOptions& o,
                      const KQTableInfo& left, const KQTableInfo& right)
    {
        return a.IsAlike(&b, left.m_connection ? left.m_connection->m_dbType : 0,
                         right.m_connection ? right.m_connection->m_dbType : 0, o) == 1;
    }
    static void AddRow(KQGridData* list, const Item* i, KQRowMark mark)
    {
        KQListAddColumnRow(list, i, mark);
    }
};

struct PrimaryKeyMember
{
    using Item = KQPrimaryKeyItem;
    using Array = KQPrimaryKeyArray;
    // The report pass.
    static constexpr int kReportType = KQ_REPORT_PRIMARY_KEYS;
    static constexpr const char* kReportStart =
        "<><><><><Primary Keys Compare to file START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportFinish =
        "<><><><><Primary Keys Compare to file FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportMissingInput =
        "<><><><><Primary Keys Compare to file Uncorrect input data\n";
    static void ReadForReport(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSidePrimaryKeys(t, side, KQ_PRIMARY_KEYS_READ_ERROR, out);
    }
    static constexpr int kKind = KQ_DIFF_PRIMARY_KEY;
    static constexpr const char* kStart =
        "<><><><><Primary Compare START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kFinish =
        "<><><><><Primary Compare FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr bool kStepsAtPassStart = false;

    static void Read(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSidePrimaryKeys(t, side, KQ_PRIMARY_KEYS_READ_ERROR, out);
    }
    static WalkFlags Flags(const KQComparisonOptions& o)
    {
        return MakeFlags(o.nPkCaseSensitive, o.nPkShowIdentical, o.nPkShowDifferent,
                         o.nPkShowMissing);
    }
    static bool MergesByName(const KQTableInfo&, const KQTableInfo&, const KQComparisonOptions& o)
    {
        return o.nPkName != 0;
    }
    // The columns of a table's one key share its name, so catalog order is already in name
    // order under any rule.
    static void Sort(Array&, bool, Qt::CaseSensitivity) {}
    static int Count(const KQTableInfo&, const Array& a) { return a.GetSize(); }
    static const QString& Name(const Item& i) { return i.m_pkName; }
    // Names that a DBMS gives keys itself pair (KQKeyNamesAlike).
    static int NameOrder(const Item& l, const Item& r, Qt::CaseSensitivity cs)
    {
        return l.NameOrder(r, cs == Qt::CaseSensitive);
    }
    static bool Equal(const Item& a, const Item& b, const KQComparisonOptions& o,
                      const KQTableInfo&, const KQTableInfo&)
    {
        return a.IsEqual(&b, o) == 1;
    }
    static void AddRow(KQGridData* list, const Item* i, KQRowMark mark)
    {
        KQListAddPrimaryKeyRow(list, i, mark);
    }
};

struct IndexMember
{
    using Item = KQIndexItem;
    using Array = KQIndexArray;
    // The report pass.
    static constexpr int kReportType = KQ_REPORT_INDEXES;
    static constexpr const char* kReportStart =
        "<><><><><Indexes Compare to file START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportFinish =
        "<><><><><Indexes Compare to file FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportMissingInput =
        "<><><><><Indexes Compare to file Uncorrect input data\n";
    static void ReadForReport(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideIndexes(t, side, KQ_INDEXES_READ_ERROR, out);
    }
    static constexpr int kKind = KQ_DIFF_INDEXES;
    static constexpr const char* kStart =
        "<><><><><Indexes Compare START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kFinish =
        "<><><><><Indexes Compare FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr bool kStepsAtPassStart = false;

    static void Read(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideIndexes(t, side, KQ_INDEXES_READ_ERROR, out);
    }
    static WalkFlags Flags(const KQComparisonOptions& o)
    {
        const KQIndexCompareFlags& f = o.IndexFlags;
        return MakeFlags(f.nCaseSensitive, f.nShowIdentical, f.nShowDifferent, f.nShowMissing);
    }
    static bool MergesByName(const KQTableInfo&, const KQTableInfo&, const KQComparisonOptions& o)
    {
        return o.IndexFlags.nName != 0;
    }
    // Always by name, by the rule names are matched with (stable: an index keeps its columns'
    // order).
    static void Sort(Array& a, bool, Qt::CaseSensitivity cs)
    {
        a.SortByName(cs == Qt::CaseSensitive);
    }
    static int Count(const KQTableInfo&, const Array& a) { return a.GetSize(); }
    static const QString& Name(const Item& i) { return i.m_indexName; }
    // As both DBMSs hold the names (one cuts a name the other keeps whole).
    static int NameOrder(const Item& l, const Item& r, Qt::CaseSensitivity cs)
    {
        return KQNameBothHold(l.m_dbType, r.m_dbType, l.m_indexName)
            .compare(KQNameBothHold(l.m_dbType, r.m_dbType, r.m_indexName), cs);
    }
    static bool Equal(const Item& a, const Item& b, const KQComparisonOptions& o,
                      const KQTableInfo&, const KQTableInfo&)
    {
        return a.IsEqual(&b, o) == 1;
    }
    static void AddRow(KQGridData* list, const Item* i, KQRowMark mark)
    {
        KQAddIndexRowToList(list, i, mark);
    }
};

struct ForeignKeyMember
{
    using Item = KQForeignKeyItem;
    using Array = KQForeignKeyArray;
    // The report pass.
    static constexpr int kReportType = KQ_REPORT_FOREIGN_KEYS;
    static constexpr const char* kReportStart =
        "<><><><><Foreign Keys Compare to file START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportFinish =
        "<><><><><Foreign Keys Compare to file FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kReportMissingInput =
        "<><><><><Foreign Keys Compare to file Uncorrect input data\n";
    static void ReadForReport(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideForeignKeys(t, side, KQ_FOREIGN_KEYS_READ_ERROR, out);
    }
    static constexpr int kKind = KQ_DIFF_FOREIGN_KEYS;
    static constexpr const char* kStart =
        "<><><><><Foreign Keys Compare START Left Table '%s' Right Table '%s'\n";
    static constexpr const char* kFinish =
        "<><><><><Foreign Keys Compare FINISH Left Table '%s' Right Table '%s'\n";
    static constexpr bool kStepsAtPassStart = false;

    static void Read(const KQTableInfo& t, int side, Array* out)
    {
        KQReadSideForeignKeys(t, side, KQ_FOREIGN_KEYS_READ_ERROR, out);
    }
    static WalkFlags Flags(const KQComparisonOptions& o)
    {
        const KQForeignKeyCompareFlags& f = o.ForeignKeyFlags;
        return MakeFlags(f.nCaseSensitive, f.nShowIdentical, f.nShowDifferent, f.nShowMissing);
    }
    static bool MergesByName(const KQTableInfo&, const KQTableInfo&, const KQComparisonOptions& o)
    {
        return o.ForeignKeyFlags.nName != 0;
    }
    static void Sort(Array& a, bool, Qt::CaseSensitivity cs)
    {
        a.SortByName(cs == Qt::CaseSensitive);
    }
    static int Count(const KQTableInfo&, const Array& a) { return a.GetSize(); }
    static const QString& Name(const Item& i) { return i.m_fkName; }
    static int NameOrder(const Item& l, const Item& r, Qt::CaseSensitivity cs)
    {
        return l.m_fkName.compare(r.m_fkName, cs);
    }
    static bool Equal(const Item& a, const Item& b, const KQComparisonOptions& o,
                      const KQTableInfo&, const KQTableInfo&)
    {
        return a.IsEqual(&b, o) == 1;
    }
    static void AddRow(KQGridData* list, const Item* i, KQRowMark mark)
    {
        KQAddForeignKeyRowToList(list, i, mark);
    }
};

} // namespace kqitemwalk
