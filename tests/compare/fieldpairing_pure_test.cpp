// The pairing of two tables' fields without a database: names first (letter case as the DBMSs
// read it), positions only among the fields without a namesake, the catalog's columns checked
// and a column both tables hold joined.

#include "compare/merge/fieldpairing.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// "a b- c" : fields a, b (switched off), c; the first field orders the rows.
void Describe(KQTableInfo& t, KQConnection* c, const char* fields)
{
    t.m_connection = c;
    // Both tables carry this name, so a failure reads the same for either side, as in "'t' has no
    // column 'q'".
    t.m_name = L("t");
    int i = 0;
    // Each name is a copy, since the marker is cut off it below; repeated blanks make no field.
    for (QString name : L(fields).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        KQTableField f;
        f.enabled = name.endsWith(QLatin1Char('-')) ? 0 : 1;
        // The marker must not stay in the name, or "v-" on one side would find no namesake "v" on
        // the other.
        if (!f.enabled)
            name.chop(1);
        f.name = name;
        // Ordinals start at 1 and count the switched-off fields too: "id v- w" gives 1, 2, 3.
        f.ordinal = static_cast<std::int16_t>(++i);
        t.AddField(f);
    }
    // The list needs at least one field, as the first is read unconditionally. Its place is 0,
    // counted from zero unlike the ordinals.
    t.m_orderBy.Add(t.GetField(0)->name, 0);
}

// Null stays null, which stands for a catalog that is not known; an empty text would give an array
// without columns instead. The caller owns the array.
std::unique_ptr<KQColumnArray> Catalog(const char* columns)
{
    if (!columns)
        return nullptr;
    auto array = std::make_unique<KQColumnArray>();
    for (const QString& name : L(columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        KQOrigColumn c;
        c.columnName = name;
        array->AddOrigColumn(c);
    }
    return array;
}

// The enabled fields in select order, then "|" and the fields that order the rows with their
// places.
std::string Enabled(const KQTableInfo& t)
{
    QStringList names;
    for (const KQTableField& f : t.Fields())
        if (f.enabled)
            names << f.name;
    QString keys;
    // Order fields are listed as name@place, so a table "id a" ordered by its first field reads
    // "id a|id@0".
    for (int k = 0; k < t.m_orderBy.GetCount(); ++k)
        keys += QStringLiteral(" %1@%2").arg(t.m_orderBy.GetName(k)).arg(t.m_orderBy.GetIndex(k));
    return (names.join(QLatin1Char(' ')) + QLatin1Char('|') + keys.trimmed()).toStdString();
}

TEST(FieldPairing, FieldsPairByNameAndByPlaceOnlyWithoutANamesake)
{
    // In NamesDifferPairByPlace, id takes its namesake; x and y have none, so they take y2 and x2
    // in the order these stand. The right table becomes "id y2 x2", and its order field y2 moves
    // from place 0 to 1.
    const struct
    {
        const char* name;
        int leftDbms, rightDbms;
        const char* left;
        const char* right;
        const char* leftCatalog; // null: not known
        const char* rightCatalog;
        std::string leftAfter, rightAfter; // empty rightAfter: fails
        const char* problem;                // a text the failure holds
    } cases[] = {
        {"OtherOrder", KQ_DB_SQLITE, KQ_DB_SQLITE, "id first last", "id last first", nullptr,
         nullptr, "id first last|id@0", "id first last|id@0", ""},
        {"KeyLaterOnTheRight", KQ_DB_SQLITE, KQ_DB_SQLITE, "id a b", "b a id", nullptr, nullptr,
         "id a b|id@0", "id a b|b@2", ""},
        {"NamesDifferPairByPlace", KQ_DB_POSTGRESQL, KQ_DB_POSTGRESQL, "id x y", "y2 id x2",
         nullptr, nullptr, "id x y|id@0", "id y2 x2|y2@1", ""},
        {"TargetOnlyColumnLast", KQ_DB_MYSQL, KQ_DB_MYSQL, "id p", "id q p", nullptr, nullptr,
         "id p|id@0", "id p q|id@0", ""},
        {"CaseFoldedWhereADbmsFoldsIt", KQ_DB_POSTGRESQL, KQ_DB_MYSQL, "id Name", "name id",
         nullptr, nullptr, "id Name|id@0", "id name|name@1", ""},
        {"CaseKeptBetweenPostgreSQLTables", KQ_DB_POSTGRESQL, KQ_DB_POSTGRESQL, "id Name name",
         "name id Name", nullptr, nullptr, "id Name name|id@0", "id Name name|name@2", ""},
        {"SwitchedOffStaysOut", KQ_DB_SQLITE, KQ_DB_SQLITE, "id v- w", "id w v-", "id v w",
         "id w v", "id w|id@0", "id w|id@0", ""},
        {"ColumnAddedJoinsBoth", KQ_DB_SQLITE, KQ_DB_POSTGRESQL, "id v", "id v", "id v W",
         "id v w", "id v W|id@0", "id v w|id@0", ""},
        {"ColumnAddedSwitchedOffOnOneSide", KQ_DB_SQLITE, KQ_DB_SQLITE, "id v w-", "id v",
         "id v w", "id v w", "id v|id@0", "id v|id@0", ""},
        {"ColumnOfOneTableOnlyIsNotAdded", KQ_DB_SQLITE, KQ_DB_SQLITE, "id v", "id v", "id v x",
         "id v", "id v|id@0", "id v|id@0", ""},
        {"FieldGoneFails", KQ_DB_MYSQL, KQ_DB_MYSQL, "id q p", "id q p", "id p", "id q p", "",
         "", "'t' has no column 'q'"},
        {"CaseOfACatalogThatFoldsIsTheSame", KQ_DB_MYSQL, KQ_DB_MYSQL, "id P", "id p", "id p",
         "id p", "id P|id@0", "id p|id@0", ""},
        {"CaseOfAPostgreSQLCatalogIsNot", KQ_DB_POSTGRESQL, KQ_DB_POSTGRESQL, "id P", "id p",
         "id p", "id p", "", "", "'t' has no column 'P'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the tables, which keep plain pointers to them, and never opened: the
        // DBMS type is all that is set.
        KQConnection connections[2];
        connections[0].m_dbType = c.leftDbms;
        connections[1].m_dbType = c.rightDbms;
        KQTableInfo left, right;
        Describe(left, &connections[0], c.left);
        Describe(right, &connections[1], c.right);
        // Held here because the call below gets bare pointers.
        const auto leftCatalog = Catalog(c.leftCatalog);
        const auto rightCatalog = Catalog(c.rightCatalog);
        // The call rearranges the tables in place and returns the problem as text, empty on
        // success.
        const QString problem =
            KQPairFieldsByName(&left, &right, leftCatalog.get(), rightCatalog.get());
        // A failing case checks the message alone; leftAfter and the state of the tables are not
        // compared.
        if (c.rightAfter.empty()) {
            EXPECT_TRUE(problem.contains(L(c.problem))) << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        // The left is checked as well, since a column found in both catalogs is added to it too:
        // "id v" becomes "id v W" in ColumnAddedJoinsBoth.
        EXPECT_EQ(Enabled(left), c.leftAfter);
        EXPECT_EQ(Enabled(right), c.rightAfter);
    }
}

} // namespace
