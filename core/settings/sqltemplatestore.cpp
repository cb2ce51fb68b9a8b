/*
 * Keeps SQL templates in a table of an idb file, each one split over numbered rows. The
 * constructor makes the table from the seed list when it is missing, then adds later seeds and
 * refreshes outdated ones, so callers find a complete table. From then on m_current drives
 * everything: BuildWhere turns it into the filter that Load and Insert share, and Insert also
 * writes it as the new row. Load joins the rows back into whole templates in m_loaded, which GetAt
 * hands out until the next Load or Clear.
 */
#include "core/settings/sqltemplatestore.h"

#include "core/sqlite/sqlitedb.h"

#include <QStringList>

namespace {

// The SQL texts below spell the table name out themselves, so a new name has to be changed in each
// of them too.
const char kTable[] = "OBJ_SQL_DESCRIPTION";

// ROWID_U4 is an INTEGER PRIMARY KEY, so SQLite numbers the rows itself when an insert leaves it
// out. Load relies on those numbers rising in the order of writing.
const char kCreateTable[] =
    "CREATE TABLE OBJ_SQL_DESCRIPTION (\"ROWID_U4\"\t\t\tINTEGER PRIMARY KEY, "
    "\"DB_TYPE_U4\"\t\t\tINTEGER, \"DB_TYPE_NAME_S64\"\tVARCHAR (255) , "
    "\"OBJ_TYPE_S8\"\t\tVARCHAR (255) DEFAULT '' NOT NULL, "
    "\"SQL_S255\"\t\t    VARCHAR (255) DEFAULT '' NOT NULL, "
    "\"CONTINUE_U4\"\t\tINTEGER       , \"DESCR_S255\"\t\t\tVARCHAR (255)  )";

const char kListDescription[] = "This SQL Select is intended for getting Store Procedures list";
const char kBodyDescription[] = "This SQL Select is intended for getting Store Procedure Body";

// Texts that earlier files keep: an unedited copy of one is brought up to date when a file is
// opened. The MySQL procedure text before it carried the characteristics:
const char kPreviousMySqlBody[] =
    "SELECT x.t FROM (SELECT 0 AS k, 0 AS o, CONCAT('CREATE PROCEDURE `', "
    "REPLACE(r.ROUTINE_NAME, '`', '``'), '`(') AS t FROM information_schema.ROUTINES r "
    "WHERE r.ROUTINE_SCHEMA = 'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND "
    "r.ROUTINE_TYPE = 'PROCEDURE' UNION ALL SELECT 1, p.ORDINAL_POSITION, "
    "CONCAT(CASE WHEN p.ORDINAL_POSITION > 1 THEN ', ' ELSE '' END, p.PARAMETER_MODE, ' `', "
    "REPLACE(p.PARAMETER_NAME, '`', '``'), '` ', p.DTD_IDENTIFIER) FROM "
    "information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = 'KQ_CATALOG_NAME' AND "
    "p.SPECIFIC_NAME = 'KQ_OBJECT_NAME' AND p.ROUTINE_TYPE = 'PROCEDURE' AND "
    "p.ORDINAL_POSITION > 0 UNION ALL SELECT 2, 0, CONCAT(')', CHAR(10), "
    "r.ROUTINE_DEFINITION) FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = "
    "'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND r.ROUTINE_TYPE = "
    "'PROCEDURE') x ORDER BY x.k, x.o";

// The MySQL procedure text before it carried the sql_mode, the DEFINER and the parameters'
// character sets and collations:
const char kPreviousMySqlBodyWithoutDefiner[] =
    "SELECT x.t FROM (SELECT 0 AS k, 0 AS o, CONCAT('CREATE PROCEDURE `', "
    "REPLACE(r.ROUTINE_NAME, '`', '``'), '`(') AS t FROM information_schema.ROUTINES r "
    "WHERE r.ROUTINE_SCHEMA = 'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND "
    "r.ROUTINE_TYPE = 'PROCEDURE' UNION ALL SELECT 1, p.ORDINAL_POSITION, "
    "CONCAT(CASE WHEN p.ORDINAL_POSITION > 1 THEN ', ' ELSE '' END, p.PARAMETER_MODE, ' `', "
    "REPLACE(p.PARAMETER_NAME, '`', '``'), '` ', p.DTD_IDENTIFIER) FROM "
    "information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = 'KQ_CATALOG_NAME' AND "
    "p.SPECIFIC_NAME = 'KQ_OBJECT_NAME' AND p.ROUTINE_TYPE = 'PROCEDURE' AND "
    "p.ORDINAL_POSITION > 0 UNION ALL SELECT 2, 0, CONCAT(')', CHAR(10), CONCAT_WS('', "
    "CASE WHEN r.SQL_DATA_ACCESS <> 'CONTAINS SQL' THEN CONCAT(r.SQL_DATA_ACCESS, CHAR(10)) "
    "END, CASE WHEN r.IS_DETERMINISTIC = 'YES' THEN CONCAT('DETERMINISTIC', CHAR(10)) END, "
    "CASE WHEN r.SECURITY_TYPE <> 'DEFINER' THEN CONCAT('SQL SECURITY ', r.SECURITY_TYPE, "
    "CHAR(10)) END, CASE WHEN r.ROUTINE_COMMENT <> '' THEN CONCAT('COMMENT ', "
    "QUOTE(r.ROUTINE_COMMENT), CHAR(10)) END), "
    "r.ROUTINE_DEFINITION) FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = "
    "'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND r.ROUTINE_TYPE = "
    "'PROCEDURE') x ORDER BY x.k, x.o";

// The PostgreSQL texts that joined every routine of a name into one text:
const char kPreviousPostgreSqlNames[] =
    "SELECT current_database(), n.nspname, p.proname FROM pg_proc p JOIN pg_namespace n ON "
    "n.oid = p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.prokind = 'p' "
    "ORDER BY p.proname";
const char kPreviousPostgreSqlBody[] =
    "SELECT pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.proname = 'KQ_OBJECT_NAME' AND "
    "p.prokind IN ('p','f') ORDER BY p.oid";

// A text that a seed had before, with the type and kind that lead to that seed.
struct EarlierText
{
    int dbType;
    const char* objectType;
    const char* sql;
};

// One seed may have several earlier texts, as type 9 has here. They are compared whole with the
// stored text, so changing one character of an entry means files holding that text are no longer
// recognized. When a seed's SQL is rewritten, its old text belongs here, otherwise files that hold
// it keep it.
const EarlierText kEarlierTexts[] = {
    {9, "SP_BODY", kPreviousMySqlBody},
    {9, "SP_BODY", kPreviousMySqlBodyWithoutDefiner},
    {11, "SP_NAME", kPreviousPostgreSqlNames},
    {11, "SP_BODY", kPreviousPostgreSqlBody},
};

// Applied both before writing and after reading, so a template looks the same on either side even
// when a row holds longer fields. The SQL is left whole because InsertRows spreads it over as many
// rows as it needs.
KQSqlTemplate cutToFields(KQSqlTemplate t)
{
    t.dbName.truncate(KQSqlTemplate::kMaxDbNameLength);
    t.objectType.truncate(KQSqlTemplate::kMaxObjectTypeLength);
    t.description.truncate(KQSqlTemplate::kMaxDescriptionLength);
    return t;
}

} // namespace

const std::vector<KQSqlTemplateSeed>& KQSqlTemplateSeeds()
{
    // The position in this list matters: AddMissingSeeds looks only at the entries from index
    // kFirstAddedSeed (6) on, which is the PostgreSQL SP_NAME row. New seeds go at the end; one
    // put among the first six would not reach existing files.
    static const std::vector<KQSqlTemplateSeed> seeds = {
        {1, "SQL Server", "SP_NAME",
         "SELECT  ROUTINE_CATALOG = db_name(),ROUTINE_SCHEMA = user_name(sysobjects.uid), "
         "ROUTINE_NAME = sysobjects.name FROM sysobjects WHERE sysobjects.xtype = 'P'",
         kListDescription},
        {1, "SQL Server", "SP_BODY",
         "SELECT  text from syscomments where id = (select id from sysobjects where name = "
         "'KQ_OBJECT_NAME')",
         kBodyDescription},
        {2, "Oracle", "SP_NAME",
         "SELECT  NAME,NAME,NAME  FROM ALL_SOURCE WHERE TYPE = 'PROCEDURE' AND OWNER = "
         "'KQ_SCHEMA_NAME' GROUP BY NAME",
         kListDescription},
        {2, "Oracle", "SP_BODY",
         "SELECT TEXT FROM ALL_SOURCE WHERE TYPE = 'PROCEDURE' AND OWNER = 'KQ_SCHEMA_NAME' AND "
         "NAME = 'KQ_OBJECT_NAME'",
         kBodyDescription},
        {13, "SQL Server", "SP_NAME",
         "SELECT  ROUTINE_CATALOG = db_name(), ROUTINE_SCHEMA = user_name(sysobjects.uid), "
         "ROUTINE_NAME = sysobjects.name FROM sysobjects WHERE sysobjects.type='P'",
         kListDescription},
        {13, "SQL Server", "SP_BODY",
         "SELECT  text from syscomments where id = (select id from sysobjects where name = "
         "'KQ_OBJECT_NAME')",
         kBodyDescription},
        // Rows added after the first six: files made before them get them when they lack a
        // row of that type and kind (KQSqlTemplateStore's constructor).
        // Procedures sharing a name are listed by name and argument types, "p(integer, text)",
        // and the body query finds one routine by either form; a bare name prefers procedures
        // to functions. The text ends with a comment naming the routine's owner.
        {11, "PostgreSQL", "SP_NAME",
         "SELECT current_database(), n.nspname, CASE WHEN count(*) OVER (PARTITION BY "
         "p.proname) > 1 THEN p.proname || '(' || oidvectortypes(p.proargtypes) || ')' ELSE "
         "p.proname END FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
         "n.nspname = 'KQ_SCHEMA_NAME' AND p.prokind = 'p' ORDER BY 3",
         kListDescription},
        {11, "PostgreSQL", "SP_BODY",
         "SELECT pg_get_functiondef(p.oid) || '-- owner: ' || "
         "quote_ident(pg_get_userbyid(p.proowner)) || chr(10) FROM pg_proc p JOIN pg_namespace "
         "n ON n.oid = p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.prokind IN "
         "('p','f') AND "
         "(p.proname || '(' || oidvectortypes(p.proargtypes) || ')' = 'KQ_OBJECT_NAME' OR "
         "p.proname = 'KQ_OBJECT_NAME' AND p.prokind = (SELECT max(q.prokind) FROM pg_proc q "
         "WHERE q.pronamespace = p.pronamespace AND q.proname = p.proname AND q.prokind IN "
         "('p','f'))) ORDER BY oidvectortypes(p.proargtypes)",
         kBodyDescription},
        // The CREATE text in rows joined in order: the head, one row per parameter, the body.
        // The head opens with the sql_mode the procedure was made under, in a comment that a
        // replacement reads, and names its DEFINER; a parameter keeps its character set and
        // collation.
        {9, "MySQL", "SP_BODY",
         "SELECT x.t FROM (SELECT 0 AS k, 0 AS o, CONCAT('/* sql_mode=', r.SQL_MODE, ' */ "
         "CREATE DEFINER=', CASE WHEN LOCATE('@', r.DEFINER) = 0 THEN CONCAT('`', "
         "REPLACE(r.DEFINER, '`', '``'), '`') ELSE CONCAT('`', REPLACE(SUBSTRING(r.DEFINER, 1, "
         "CHAR_LENGTH(r.DEFINER) - CHAR_LENGTH(SUBSTRING_INDEX(r.DEFINER, '@', -1)) - 1), '`', "
         "'``'), '`@`', REPLACE(SUBSTRING_INDEX(r.DEFINER, '@', -1), '`', '``'), '`') END, "
         "' PROCEDURE `', REPLACE(r.ROUTINE_NAME, '`', '``'), '`(') AS t FROM "
         "information_schema.ROUTINES r "
         "WHERE r.ROUTINE_SCHEMA = 'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND "
         "r.ROUTINE_TYPE = 'PROCEDURE' UNION ALL SELECT 1, p.ORDINAL_POSITION, "
         "CONCAT(CASE WHEN p.ORDINAL_POSITION > 1 THEN ', ' ELSE '' END, p.PARAMETER_MODE, ' `', "
         "REPLACE(p.PARAMETER_NAME, '`', '``'), '` ', p.DTD_IDENTIFIER, IFNULL(CONCAT(' "
         "CHARACTER SET ', p.CHARACTER_SET_NAME, IFNULL(CONCAT(' COLLATE ', p.COLLATION_NAME), "
         "'')), '')) FROM "
         "information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = 'KQ_CATALOG_NAME' AND "
         "p.SPECIFIC_NAME = 'KQ_OBJECT_NAME' AND p.ROUTINE_TYPE = 'PROCEDURE' AND "
         "p.ORDINAL_POSITION > 0 UNION ALL SELECT 2, 0, CONCAT(')', CHAR(10), CONCAT_WS('', "
         "CASE WHEN r.SQL_DATA_ACCESS <> 'CONTAINS SQL' THEN CONCAT(r.SQL_DATA_ACCESS, CHAR(10)) "
         "END, CASE WHEN r.IS_DETERMINISTIC = 'YES' THEN CONCAT('DETERMINISTIC', CHAR(10)) END, "
         "CASE WHEN r.SECURITY_TYPE <> 'DEFINER' THEN CONCAT('SQL SECURITY ', r.SECURITY_TYPE, "
         "CHAR(10)) END, CASE WHEN r.ROUTINE_COMMENT <> '' THEN CONCAT('COMMENT ', "
         "QUOTE(r.ROUTINE_COMMENT), CHAR(10)) END), "
         "r.ROUTINE_DEFINITION) FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = "
         "'KQ_CATALOG_NAME' AND r.ROUTINE_NAME = 'KQ_OBJECT_NAME' AND r.ROUTINE_TYPE = "
         "'PROCEDURE') x ORDER BY x.k, x.o",
         kBodyDescription},
    };
    return seeds;
}

// When the file did not open, the object still exists but holds nothing: Load answers 0, and
// Insert answers 0 with an error text.
KQSqlTemplateStore::KQSqlTemplateStore(int storageType)
    : KQIdbFile(storageType)
{
    if (!IsOpen())
        return;
    EnsureTableOnce(QString::fromLatin1(kTable), [this] {
        if (!Db()->Exec(QString::fromLatin1(kCreateTable)))
            return false;
        // The seeds go straight to InsertRows, without Insert's duplicate check and its own
        // transaction. The first failure answers false, which tells EnsureTableOnce that the table
        // is not complete.
        for (const KQSqlTemplateSeed& seed : KQSqlTemplateSeeds()) {
            KQSqlTemplate t;
            t.dbType = seed.dbType;
            t.dbName = QString::fromUtf8(seed.dbName);
            t.objectType = QString::fromUtf8(seed.objectType);
            t.sql = QString::fromUtf8(seed.sql);
            t.description = QString::fromUtf8(seed.description);
            if (!InsertRows(t))
                return false;
        }
        return true;
    });
    AddMissingSeeds();
    UpdateUneditedSeeds();
    // UpdateUneditedSeeds uses m_current as its working filter. Without this reset a caller would
    // start with the type and kind of the last seed it examined.
    m_current.Reset();
}

// Works through the public path: sets m_current as a filter, loads, compares, and stores with
// Insert. It therefore overwrites both m_current and m_loaded.
void KQSqlTemplateStore::UpdateUneditedSeeds()
{
    for (const KQSqlTemplateSeed& seed : KQSqlTemplateSeeds()) {
        QStringList earlier;
        for (const EarlierText& e : kEarlierTexts)
            if (e.dbType == seed.dbType && qstrcmp(e.objectType, seed.objectType) == 0)
                earlier.append(QString::fromUtf8(e.sql));
        // Seeds that were never rewritten, such as those of types 1, 2 and 13, cost no query.
        if (earlier.isEmpty())
            continue;
        m_current.Reset();
        m_current.dbType = seed.dbType;
        m_current.objectType = QString::fromUtf8(seed.objectType);
        // Exactly one template must match, because Insert(true) deletes whatever the filter finds:
        // with two of the same type and kind, the other would be lost as well. The comparison is
        // exact, so even one added blank counts as an edit and keeps the stored text.
        if (!Load() || GetCount() != 1 || !earlier.contains(GetAt(0)->sql))
            continue;
        // Starting from the stored template keeps its DBMS name and description; only the SQL is
        // replaced. Type and kind still match the same rows, so Insert deletes just the old copy.
        m_current = *GetAt(0);
        m_current.sql = QString::fromUtf8(seed.sql);
        Insert(true);
    }
    Clear();
}

// Counts rows, not templates: a single chunk of the type and kind is enough to leave the file
// alone. A later seed deleted on its own is added again at the next opening, as long as the table
// holds other rows.
void KQSqlTemplateStore::AddMissingSeeds()
{
    const std::vector<KQSqlTemplateSeed>& seeds = KQSqlTemplateSeeds();
    const QString count = QStringLiteral(
        "SELECT COUNT(*) FROM \"OBJ_SQL_DESCRIPTION\" WHERE \"DB_TYPE_U4\" = ? AND "
        "\"OBJ_TYPE_S8\" = ? COLLATE NOCASE");
    // An emptied table is the user's choice and stays empty.
    QList<KQSqlRow> all;
    if (!Db()->Exec(QStringLiteral("SELECT COUNT(*) FROM \"OBJ_SQL_DESCRIPTION\""), {}, &all)
        || all.isEmpty() || all.first().value(0).toInt() == 0)
        return;
    for (size_t i = kFirstAddedSeed; i < seeds.size(); ++i) {
        const KQSqlTemplateSeed& seed = seeds[i];
        const QString type = QString::fromUtf8(seed.objectType);
        QList<KQSqlRow> rows;
        // This first look needs no write transaction, so opening a file that already has the row
        // writes nothing. A failed count skips the seed, and the loop goes on with the next one.
        if (!Db()->Exec(count, {seed.dbType, type}, &rows) || rows.isEmpty()
            || rows.first().value(0).toInt() != 0)
            continue;
        WriteTransaction([&] {
            rows.clear();
            // Counted again inside the transaction, since another program may have added the row
            // after the first look. Without this the template could be stored twice.
            if (!Db()->Exec(count, {seed.dbType, type}, &rows) || rows.isEmpty())
                return false;
            if (rows.first().value(0).toInt() != 0)
                return true;
            KQSqlTemplate t;
            t.dbType = seed.dbType;
            t.dbName = QString::fromUtf8(seed.dbName);
            t.objectType = type;
            t.sql = QString::fromUtf8(seed.sql);
            t.description = QString::fromUtf8(seed.description);
            return InsertRows(t);
        });
    }
}

KQSqlTemplateStore::~KQSqlTemplateStore() = default;

// Type code and kind narrow the filter independently; a code of 0 or less counts as not set. With
// type 11 and kind "SP_BODY" the parameters are {"SP_BODY", 11}, in the order of the question
// marks. With neither set the clause is empty and matches the whole table, so Insert(true) would
// then delete every template before storing the current one.
KQSqlWhere KQSqlTemplateStore::BuildWhere() const
{
    KQSqlWhere where;
    // Cut to the length InsertRows stores, otherwise a longer kind such as "SP_NAMES" would never
    // match its own row.
    const QString type = m_current.objectType.left(KQSqlTemplate::kMaxObjectTypeLength);
    if (!type.isEmpty() && m_current.dbType > 0) {
        where.clause = QStringLiteral(
            " WHERE (\"OBJ_TYPE_S8\" = ? COLLATE NOCASE AND \"DB_TYPE_U4\" = ?)");
        where.params = {type, m_current.dbType};
    } else if (!type.isEmpty()) {
        where.clause = QStringLiteral(" WHERE (\"OBJ_TYPE_S8\" = ? COLLATE NOCASE)");
        where.params = {type};
    } else if (m_current.dbType > 0) {
        where.clause = QStringLiteral(" WHERE (\"DB_TYPE_U4\" = ?)");
        where.params = {m_current.dbType};
    }
    return where;
}

// Opens no transaction itself; Insert and AddMissingSeeds call it inside one, so that a failure
// halfway does not leave part of a template. With chunks of 254 characters, a text of 300 gives
// rows of 254 and 46, and one of 508 gives 254, 254 and an empty row.
bool KQSqlTemplateStore::InsertRows(const KQSqlTemplate& source)
{
    const KQSqlTemplate t = cutToFields(source);
    // Templates end with an empty chunk when their length is a multiple of the chunk length
    // (an empty template is one empty row).
    QStringList chunks = KQSplitIdbChunks(t.sql);
    if (chunks.isEmpty() || chunks.last().size() == kChunkLength)
        chunks.append(KQSqlText(QString()));
    const QString insert = QStringLiteral(
        "INSERT INTO \"OBJ_SQL_DESCRIPTION\" (\"DB_TYPE_U4\",\"DB_TYPE_NAME_S64\","
        "\"OBJ_TYPE_S8\",\"SQL_S255\",\"CONTINUE_U4\",\"DESCR_S255\") VALUES (?,?,?,?,?,?)");
    // Every row repeats the type, kind, name and description, so a filter on type and kind finds
    // all chunks of a template. The numbers start again at 1 for each template, which is how Load
    // sees where one begins.
    for (int i = 0; i < chunks.size(); ++i) {
        if (!Db()->Exec(insert, {t.dbType, KQSqlText(t.dbName), KQSqlText(t.objectType),
                                 chunks.at(i), i + 1, KQSqlText(t.description)}))
            return false;
    }
    return true;
}

// Uses m_current twice: as the filter for the rows in the way and as the template to store.
// Looking, deleting and inserting share one transaction, so the old rows go only together with the
// arrival of the new ones.
int KQSqlTemplateStore::Insert(bool replace)
{
    SetErrorText(QString());
    if (!IsOpen()) {
        SetErrorText(QStringLiteral("Not opened DB."));
        return 0;
    }
    // A false answer from the transaction could also mean a failed statement; this flag tells a
    // duplicate apart.
    bool duplicate = false;
    const bool ok = WriteTransaction([&] {
        const KQSqlWhere where = BuildWhere();
        QList<KQSqlRow> rows;
        if (!Db()->Exec(QStringLiteral("SELECT \"SQL_S255\" FROM \"OBJ_SQL_DESCRIPTION\"%1")
                            .arg(where.clause),
                        where.params, &rows))
            return false;
        if (!rows.isEmpty()) {
            if (!replace) {
                duplicate = true;
                return false;
            }
            // Deletes all rows the filter matches, so a longer old text leaves no surplus chunks
            // behind.
            if (!Db()->Exec(QStringLiteral("DELETE FROM \"OBJ_SQL_DESCRIPTION\"%1").arg(where.clause),
                            where.params))
                return false;
        }
        return InsertRows(m_current);
    });
    if (duplicate)
        SetErrorText(QStringLiteral("DUBLICAT !!!"));
    return ok ? 1 : 0;
}

// Drops the earlier result first, so pointers from GetAt end here and a failed load leaves no
// templates.
int KQSqlTemplateStore::Load()
{
    SetErrorText(QString());
    Clear();
    if (!IsOpen())
        return 0;
    const KQSqlWhere where = BuildWhere();
    QList<KQSqlRow> rows;
    const bool ok = Db()->Exec(
        QStringLiteral("SELECT \"DB_TYPE_U4\",\"DB_TYPE_NAME_S64\",\"OBJ_TYPE_S8\",\"CONTINUE_U4\","
                       "\"SQL_S255\",\"DESCR_S255\" FROM \"OBJ_SQL_DESCRIPTION\"%1 ORDER BY ROWID_U4")
            .arg(where.clause),
        where.params, &rows);
    TakeDbError();
    if (!ok)
        return 0;
    int previousChunk = 0;
    // A chunk number above the previous one continues the current template; any other starts a new
    // one. The numbers 1, 2, 3, 1, 1, 2 thus give three templates, of three, one and two rows.
    for (const KQSqlRow& row : rows) {
        const int chunk = KQParseSettingInt(row.value(3));
        // The first row has to start a template even though its 1 is above the initial 0; without
        // the empty test, back() would be called on an empty vector.
        if (!m_loaded.empty() && chunk > previousChunk) {
            m_loaded.back()->sql += row.value(4);
        } else {
            // Type, names and description come from the first row of a template; later rows add
            // only their text.
            KQSqlTemplate t;
            t.dbType = KQParseSettingInt(row.value(0));
            t.dbName = row.value(1);
            t.objectType = row.value(2);
            t.sql = row.value(4);
            t.description = row.value(5);
            m_loaded.push_back(std::make_unique<KQSqlTemplate>(cutToFields(std::move(t))));
        }
        previousChunk = chunk;
    }
    return 1;
}

// The store keeps ownership, and the pointer lasts until the next Load or Clear or the end of the
// store. A negative index becomes a large unsigned one and gives null.
const KQSqlTemplate* KQSqlTemplateStore::GetAt(unsigned index) const
{
    return index < m_loaded.size() ? m_loaded[index].get() : nullptr;
}

// Leaves m_current alone, so the same filter can be loaded again.
void KQSqlTemplateStore::Clear()
{
    m_loaded.clear();
}
