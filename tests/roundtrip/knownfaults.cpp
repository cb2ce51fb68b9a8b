/*
 * Holds the list of known faults and finds the entry that explains a failing case. An entry joins
 * the roads and DBMS it applies to with a test on the table, which looks at column properties, the
 * table's name or the tags that mark edge values. FindKnownFault filters by road and DBMS and
 * returns the first entry whose test says yes, trying entries with a tag before those without. The
 * walk reads the same list again to see which faults no longer show, and an entry's tag tells it
 * which values to clear after a hit.
 */
#include "knownfaults.h"

namespace kqroundtrip {

namespace {

// A column the test says yes to: among the columns besides the key where the case has any.
bool AnyColumn(const Table& t, const std::function<bool(const Column&)>& f)
{
    // A case often carries its key along without the key being the cause. With a key " id " and a
    // column v, the test for outer blanks sees only v and says no; with " id " alone it says yes.
    bool others = false;
    for (const Column& c : t.columns)
        others = others || !c.key;
    for (const Column& c : t.columns)
        if ((!others || !c.key) && f(c))
            return true;
    return false;
}

// A value of the tag in a column the test says yes to.
bool AnyValue(const Table& t, const QString& tag, const std::function<bool(const Column&)>& f)
{
    // Unlike AnyColumn this looks at key columns too, since an edge value in a key is still the
    // cause. The second bound keeps a row longer than the column list from reading past it.
    for (const std::vector<Value>& row : t.rows)
        for (size_t i = 0; i < row.size() && i < t.columns.size(); ++i)
            if (row[i].tag == tag && f(t.columns[i]))
                return true;
    return false;
}

// For faults that the tag alone decides, whatever column holds the value.
bool Always(const Column&)
{
    return true;
}

} // namespace

bool OddName(const QString& name)
{
    // Looks for the three quote characters and the semicolon; an empty name gives false.
    for (const QChar ch : name)
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'') || ch == QLatin1Char('`') ||
            ch == QLatin1Char(';'))
            return true;
    return false;
}

const std::vector<KnownFault>& KnownFaults()
{
    // Built once on first use and never changed, so pointers to its entries stay valid for the
    // whole run and can be compared. Among entries of the same sort the earlier one wins, so a
    // narrow entry belongs before a broad one. The tag comes last and may be left out, which marks
    // a fault of columns or names.
    static const std::vector<KnownFault> faults = {
        {{"copy"}, "PostgreSQL",
         [](const Table& t) {
             // Trimming strips white space at both ends, so " v " differs from its trimmed form
             // and matches, while "a b" does not.
             return AnyColumn(t, [](const Column& c) { return c.name != c.name.trimmed(); });
         },
         "found by the round-trip test (new)",
         "PostgreSQL, a key column whose name has blanks at its ends (\" v \"x'`]-- \", bigint): "
         "the data comparison before a copy orders it as a text, \"ORDER BY ... COLLATE \"C\"\", "
         "and fails \"collations are not supported by type bigint\""},
        {{"table-script"}, "SQLite",
         [](const Table& t) {
             // The road here is the table script alone; the copy of such a table has its own entry
             // at the end of the list.
             return AnyColumn(t, [](const Column& c) { return !c.generated.isEmpty(); });
         },
         "found by the round-trip test (new)",
         "SQLite, a table with a generated column: the Script menu says \"Table '<table>' was "
         "not found.\""},
        {{"copy"}, "MariaDB",
         [](const Table& t) { return t.name.contains(QLatin1Char('\\')); },
         "found by the round-trip test (new)",
         "MariaDB, a table whose name holds a backslash: Copy to Right/Left stops with \"The "
         "columns changed since the tables were read: '<table>' has no column ...\""},
        {{"backup", "copy"}, "MariaDB",
         [](const Table& t) { return AnyValue(t, QStringLiteral("autozero"), Always); },
         "issue 134 fault 5",
         "an AUTO_INCREMENT column holding 0 comes back as the next number (restore, and Copy "
         "to Right/Left)",
         QStringLiteral("autozero")},
        {{"backup", "copy"}, "MariaDB",
         [](const Table& t) { return AnyValue(t, QStringLiteral("maxfloat"), Always); },
         "issue 134 fault 6", "a FLOAT holding the largest float fails the restore (and Copy to Right/Left: \"Out of "
         "range value\")", QStringLiteral("maxfloat")},
        {{"backup"}, "SQLite",
         [](const Table& t) { return AnyValue(t, QStringLiteral("badutf8"), Always); },
         "issue 134 fault 8", "a SQLite text that is no UTF-8 comes back with U+FFFD", QStringLiteral("badutf8")},
        {{"backup"}, "",
         [](const Table& t) { return AnyValue(t, QStringLiteral("nul"), Always); },
         "issue 134 fault 9", "a text holding a NUL is refused or cut by the backup",
         QStringLiteral("nul")},
        {{"backup-odbc"}, "SQLite",
         [](const Table& t) { return AnyValue(t, QStringLiteral("maxdouble"), Always); },
         "found by the round-trip test (new)",
         "SQLite read through ODBC: the largest double comes back as Inf (INTEGER, BLOB, date "
         "and numeric affinities), as another double (1.79769313486231542284e+308) or as the "
         "text '1.79769313486232e+308' (no declared type)",
         QStringLiteral("maxdouble")},
        {{"backup", "copy"}, "",
         [](const Table& t) {
             // The empty DBMS makes this hold for all of them, and both roads are named because
             // the two fail in different ways.
             return AnyColumn(t, [](const Column& c) { return c.name.contains(QLatin1Char('.')); });
         },
         "found by the round-trip test (new)",
         "a column named with a dot (\"a.b\"): the backup fails \"No column of '<table>' can "
         "be written.\"; Copy to Right/Left writes NULL into it"},
        {{"copy"}, "SQLite",
         [](const Table& t) {
             // Any one of three signs is enough: a column of type ANY or of no type, an infinity,
             // or a text that is no UTF-8. Two of these are values, yet the entry has no tag, so
             // it is tried only in the second pass, and the walk finds out by a further run
             // whether values or columns must go.
             return AnyColumn(t, [](const Column& c) {
                 return c.type == QStringLiteral("ANY") || c.type.isEmpty();
             }) || AnyValue(t, QStringLiteral("inf"), Always) ||
                    AnyValue(t, QStringLiteral("badutf8"), Always);
         },
         "found by the round-trip test (new)",
         "SQLite Copy to Right/Left of a row to delete or update: the row condition writes the "
         "value of an ANY column (STRICT), an infinity or a text that is no UTF-8 as a text ('-1', "
         "'Inf' COLLATE BINARY, U+FFFD), "
         "so the row is never found and the copy fails \"Can not find row\""},
        {{"backup"}, "PostgreSQL",
         [](const Table& t) {
             // Only "always" matches; a column whose identity is "identity" or "serial" is not
             // covered.
             return AnyColumn(t, [](const Column& c) { return c.identity == QStringLiteral("always"); });
         },
         "found by the round-trip test (new)",
         "a PostgreSQL GENERATED ALWAYS AS IDENTITY column: the restore fails \"cannot insert a "
         "non-DEFAULT value\" (no OVERRIDING SYSTEM VALUE)"},
        {{"backup", "copy"}, "PostgreSQL",
         [](const Table& t) { return AnyValue(t, QStringLiteral("maxyear"), Always); },
         "found by the round-trip test (new)",
         "PostgreSQL dates and time stamps past year 9999 (timestamp '294276-12-31 "
         "23:59:59.999999'): the backup fails by both reads, and so does the data comparison "
         "before a copy (\"The driver cannot read the date ... its year reads 294276\")",
         QStringLiteral("maxyear")},
        {{"backup", "copy"}, "PostgreSQL",
         [](const Table& t) {
             // Covers backup and copy, while the MariaDB entry that follows covers copy alone, so
             // a MariaDB backup failing on a generated column is not excused by it.
             return AnyColumn(t, [](const Column& c) { return !c.generated.isEmpty(); });
         },
         "found by the round-trip test (new; issue 134 names it for MariaDB only)",
         "a PostgreSQL table with a generated column (STORED) never restores, and Copy to "
         "Right/Left of a missing row fails: \"cannot insert a non-DEFAULT value into column\""},
        {{"copy"}, "MariaDB",
         [](const Table& t) {
             return AnyColumn(t, [](const Column& c) { return !c.generated.isEmpty(); });
         },
         "found by the round-trip test (new; issue 134's build names copies)",
         "a MariaDB table with a generated column: Copy to Right/Left of a missing row fails "
         "\"The value specified for generated column ... has been ignored\""},
        {{"backup-session"}, "PostgreSQL",
         [](const Table& t) {
             // Roads match by their start: this entry stays off the plain "backup" road, while
             // entries for "backup" do apply to "backup-session".
             return AnyColumn(t, [](const Column& c) {
                 return c.kind == QStringLiteral("timestamp") || c.kind == QStringLiteral("date");
             });
         },
         "found by the round-trip test (new)",
         "PostgreSQL, a data source whose ConnSettings set DateStyle = 'SQL, DMY': the table "
         "data backup fails on a time stamp (\"The driver cannot read the date in column ... its "
         "year reads 31\")"},
        {{"backup", "copy"}, "MariaDB",
         [](const Table& t) {
             // A carriage return anywhere in the name is enough; a line feed alone does not match.
             return AnyColumn(t, [](const Column& c) { return c.name.contains(QLatin1Char('\r')); });
         },
         "found by the round-trip test (new)",
         "MariaDB, a column named with CR LF: the backup fails \"Unknown column 'cr<LF>lf'\" and "
         "Copy to Right/Left says the column is gone (the CR is lost from the name)"},
        {{"copy"}, "SQLite",
         [](const Table& t) {
             return AnyColumn(t, [](const Column& c) { return !c.generated.isEmpty(); });
         },
         "found by the round-trip test (new)",
         "SQLite, a table with a generated column: the catalog lists it for the tree, but Copy to "
         "Right/Left stops with \"The columns changed since the tables were read: '<table>' has "
         "no column '<generated>'\""},
    };
    return faults;
}

const KnownFault* FindKnownFault(const std::string& road, const Table& shrunk)
{
    // Faults of values first: they are the narrower ones (a case's key may have any name).
    for (const bool ofValues : {true, false})
        for (const KnownFault& k : KnownFaults()) {
            // The last condition passes tagged entries in the first round and untagged ones in the
            // second. For a PostgreSQL copy with a column " d " holding a "maxyear" value, the
            // entry on outer blanks stands earlier in the list, but the "maxyear" one is returned.
            if (!k.OnRoad(road) || (!k.dbms.empty() && k.dbms != shrunk.dbms) ||
                k.tag.isEmpty() != !ofValues)
                continue;
            if (k.matches(shrunk))
                return &k;
        }
    // Null makes the walk report the case as a new fault.
    return nullptr;
}

} // namespace kqroundtrip
