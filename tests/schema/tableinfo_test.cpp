/*
 * Checks KQTableInfo, the descriptor of a database object with its fields, order-by list and sort
 * mode. Differs decides whether two descriptors select the same thing, CopyFrom and the copy
 * constructor duplicate one, and SetKind also updates the connection the descriptor points to. The
 * last test hands a descriptor to KQApplyFieldSelection, which filters and sorts an array of raw
 * columns by it. Most tests start from sample() or a new descriptor and change one thing at a
 * time.
 */
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// In each field the first number after the name is the enabled state and the last is the ordinal,
// so "note" is the one field that is switched off. The cases below rely on this order: id, Name,
// note at 0, 1 and 2.
KQTableInfo sample()
{
    KQTableInfo t;
    t.m_kind = 7;
    t.m_name = QStringLiteral("orders");
    t.AddField({QStringLiteral("id"), 1, 0, 1});
    t.AddField({QStringLiteral("Name"), 1, 1, 2});
    t.AddField({QStringLiteral("note"), 0, 0, 3});
    t.m_orderBy.Add(QStringLiteral("id"), 0);
    return t;
}

struct DiffersCase
{
    const char* name;
    std::function<void(KQTableInfo&)> change;
    int expected;
};

class DescriptorDiffers : public testing::TestWithParam<DiffersCase>
{
};

// Both sides start as equal samples and only b is changed. Asking in both directions catches a
// comparison that looks at one side's fields only.
TEST_P(DescriptorDiffers, ComparesTheSelectionOnly)
{
    const KQTableInfo a = sample();
    KQTableInfo b = sample();
    GetParam().change(b);
    EXPECT_EQ(a.Differs(b), GetParam().expected);
    EXPECT_EQ(b.Differs(a), GetParam().expected);
}

// Only its address is used, to give one descriptor a cache pointer that the other lacks.
KQColumnArray g_cache;

// The four cases expecting 0 cover state that is not part of the selection: the active tab, the
// cached columns and a field's selectIndex, besides no change at all. Names count with their case,
// in the table name as in the order-by list. Swapping two fields is a difference although the set
// of fields is the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorDiffers,
    testing::Values(
        DiffersCase{"Same", [](KQTableInfo&) {}, 0},
        DiffersCase{"ActiveTabIgnored", [](KQTableInfo& t) { t.m_activeTab = 3; }, 0},
        DiffersCase{"ColumnCacheIgnored", [](KQTableInfo& t) { t.m_columnCache = &g_cache; }, 0},
        DiffersCase{"SelectIndexIgnored", [](KQTableInfo& t) { t.GetField(1)->selectIndex = 9; }, 0},
        DiffersCase{"NameCase", [](KQTableInfo& t) { t.m_name = QStringLiteral("Orders"); }, 1},
        DiffersCase{"FieldOrder",
                    [](KQTableInfo& t) { std::swap(t.Fields()[0], t.Fields()[1]); }, 1},
        DiffersCase{"FieldEnabled", [](KQTableInfo& t) { t.GetField(2)->enabled = 1; }, 1},
        DiffersCase{"FieldOrdinal", [](KQTableInfo& t) { t.GetField(0)->ordinal = 5; }, 1},
        DiffersCase{"OrderByName",
                    [](KQTableInfo& t) { t.m_orderBy.Clear(); t.m_orderBy.Add(QStringLiteral("ID"), 0); }, 1},
        DiffersCase{"OrderByIndex",
                    [](KQTableInfo& t) { t.m_orderBy.Clear(); t.m_orderBy.Add(QStringLiteral("id"), 1); }, 1},
        DiffersCase{"OrderByEmpty", [](KQTableInfo& t) { t.m_orderBy.Clear(); }, 1},
        DiffersCase{"SortMode", [](KQTableInfo& t) { t.m_sortMode = 2; }, 1},
        DiffersCase{"FieldName", [](KQTableInfo& t) { t.m_fieldName = QStringLiteral("id"); }, 1},
        DiffersCase{"ParentKind", [](KQTableInfo& t) { t.m_parentKind = 7; }, 1},
        DiffersCase{"Enabled", [](KQTableInfo& t) { t.m_enabled = 0; }, 1},
        DiffersCase{"FieldCount", [](KQTableInfo& t) { t.Fields().pop_back(); }, 1}),
    KQ_PARAM_NAME(DiffersCase, name));

TEST(Descriptor, NewDescriptorDefaults)
{
    KQTableInfo t;
    EXPECT_EQ(t.m_kind, 1);
    EXPECT_EQ(t.m_sortMode, 1);
    EXPECT_EQ(t.m_enabled, 1);
    EXPECT_EQ(t.GetField(0), nullptr);
    EXPECT_EQ(t.GetField(-1), nullptr);
    // SetKind returns the kind it has set.
    EXPECT_EQ(t.SetKind(18), 18);   // no connection: only the descriptor changes
    EXPECT_EQ(t.m_kind, 18);
}

// Only SetKind may move the connection's kind. The 17 is assigned to the field directly and the
// descriptor is then copied onto itself; the connection must still show the 7 from the last
// SetKind call.
TEST(Descriptor, SetKindWithAConnectionMovesItsKind)
{
    KQConnection connection;
    KQTableInfo t;
    t.m_connection = &connection;
    EXPECT_EQ(t.SetKind(18), 18);
    EXPECT_EQ(connection.m_currentObjectKind, 18);
    KQTableInfo copy;
    copy.CopyFrom(t);           // copying does not write the kind into the connection
    t.SetKind(7);
    copy.m_kind = 17;
    copy.CopyFrom(copy);
    EXPECT_EQ(connection.m_currentObjectKind, 7);
}

// The target begins with two fields and one order-by entry, so counts of 3 and 1 afterwards prove
// replacement; appending would give 5 and 2. The source is destroyed before these reads, so shared
// data would show.
TEST(Descriptor, CopyReplacesEverythingAndOutlivesTheSource)
{
    KQTableInfo target;
    target.AddField({QStringLiteral("old1"), 1, 0, 1});
    target.AddField({QStringLiteral("old2"), 1, 1, 2});
    target.m_orderBy.Add(QStringLiteral("old1"), 0);
    {
        auto source = std::make_unique<KQTableInfo>(sample());
        source->m_activeTab = 2;
        target.CopyFrom(*source);
        EXPECT_EQ(target.Differs(*source), 0);
    }
    ASSERT_EQ(target.GetFieldCount(), 3);
    EXPECT_EQ(target.GetField(0)->name, QStringLiteral("id"));
    EXPECT_EQ(target.m_orderBy.GetCount(), 1);
    EXPECT_EQ(target.m_orderBy.GetName(0), QStringLiteral("id"));
    EXPECT_EQ(target.m_activeTab, 2);
    KQTableInfo copy(target);   // the copy constructor copies deeply too
    target.GetField(0)->name = QStringLiteral("changed");
    EXPECT_EQ(copy.GetField(0)->name, QStringLiteral("id"));
}

// An unknown name normally counts as disabled. For kinds 17 and 18 the answer is 1 even for a name
// that has no field.
TEST(Descriptor, FieldEnabled)
{
    KQTableInfo t = sample();
    EXPECT_EQ(t.GetFieldEnabled(QStringLiteral("id")), 1);
    EXPECT_EQ(t.GetFieldEnabled(QStringLiteral("note")), 0);
    EXPECT_EQ(t.GetFieldEnabled(QStringLiteral("ID")), 0);       // case-sensitive
    EXPECT_EQ(t.GetFieldEnabled(QStringLiteral("missing")), 0);
    for (int kind : {17, 18}) {
        t.m_kind = kind;
        EXPECT_EQ(t.GetFieldEnabled(QStringLiteral("missing")), 1);
    }
}

// Case is ignored when sorting by name: byte order would place "Name" between "ID" and "id". Those
// two tie, and "ID", added first, stays first.
TEST(Descriptor, SortsAreStable)
{
    KQTableInfo t;
    t.AddField({QStringLiteral("Name"), 1, 0, 1});
    t.AddField({QStringLiteral("ID"), 1, 0, 3});
    t.AddField({QStringLiteral("id"), 1, 0, 2});
    t.SortFieldsByName();
    EXPECT_EQ(t.GetField(0)->name, QStringLiteral("ID"));
    EXPECT_EQ(t.GetField(1)->name, QStringLiteral("id"));
    EXPECT_EQ(t.GetField(2)->name, QStringLiteral("Name"));
    t.SortFieldsByPosition();
    EXPECT_EQ(t.GetField(0)->ordinal, 1);
    EXPECT_EQ(t.GetField(2)->ordinal, 3);
}

// Only "note" is removed, since it has a field that is disabled. "Alpha" and "beta" have no field
// and stay, although GetFieldEnabled would answer 0 for them. Sort mode 2 then orders the three
// left by name, where they had stood as zeta, Alpha, beta.
TEST(Descriptor, FieldSelectionOnRawColumns)
{
    KQColumnArray columns;
    for (const char* n : {"zeta", "Alpha", "note", "beta"}) {
        KQOrigColumn c;
        c.columnName = QString::fromLatin1(n);
        columns.AddOrigColumn(c);
    }
    KQTableInfo t;
    t.m_sortMode = 2;
    t.AddField({QStringLiteral("note"), 0, 0, 3});
    t.AddField({QStringLiteral("zeta"), 1, 0, 1});
    KQApplyFieldSelection(&t, &columns);
    ASSERT_EQ(columns.GetOrigCount(), 3);
    EXPECT_EQ(columns.GetOrigAt(0)->columnName, QStringLiteral("Alpha"));
    EXPECT_EQ(columns.GetOrigAt(1)->columnName, QStringLiteral("beta"));
    EXPECT_EQ(columns.GetOrigAt(2)->columnName, QStringLiteral("zeta"));
    KQApplyFieldSelection(nullptr, &columns);   // nothing happens
    KQApplyFieldSelection(&t, nullptr);
}

} // namespace
