/*
 * Checks how KQSqlTemplateStore keeps SQL texts in the OBJ_SQL_DESCRIPTION table of the app file.
 * Current() serves two ways: its fields are the template that Insert writes and the filter that
 * Load uses, which is why the tests call Reset() before reusing a store. A load fills a list that
 * is read through GetCount and GetAt. Making a store also prepares the file, adding seed rows or
 * renewing old texts, so some tests change the table first and then make a new store to see the
 * effect. QueryFile shows the raw rows beneath.
 */
#include "settingstestutil.h"

#include "core/settings/sqltemplatestore.h"

#include <gtest/gtest.h>

namespace {

using kqtest::QueryFile;

using TemplateStore = kqtest::SettingsFixture;

TEST_F(TemplateStore, NewFileStartsWithTheSeedRows)
{
    {
        KQSqlTemplateStore store;
        ASSERT_TRUE(store.IsOpen()) << store.GetErrorText().toStdString();
    }
    const QList<KQSqlRow> rows = QueryFile(AppIdb(), QStringLiteral(
        "SELECT DB_TYPE_U4, DB_TYPE_NAME_S64, OBJ_TYPE_S8, SQL_S255, CONTINUE_U4, DESCR_S255 "
        "FROM OBJ_SQL_DESCRIPTION ORDER BY ROWID_U4"));
    const auto& seeds = KQSqlTemplateSeeds();
    ASSERT_GT(rows.size(), 6);
    ASSERT_GE(seeds.size(), 6u);
    // The first six seeds fit in one row each, so CONTINUE_U4 is 1 and row i matches seed i. Later
    // seeds can spread over several rows, which is why they are compared through Load instead.
    for (int i = 0; i < 6; ++i) {
        const KQSqlTemplateSeed& s = seeds[static_cast<size_t>(i)];
        EXPECT_EQ(rows[i], (KQSqlRow{QString::number(s.dbType), QString::fromUtf8(s.dbName),
                                     QString::fromUtf8(s.objectType), QString::fromUtf8(s.sql),
                                     QStringLiteral("1"), QString::fromUtf8(s.description)}));
    }
    EXPECT_EQ(rows[0][3], QStringLiteral(
        "SELECT  ROUTINE_CATALOG = db_name(),ROUTINE_SCHEMA = user_name(sysobjects.uid), "
        "ROUTINE_NAME = sysobjects.name FROM sysobjects WHERE sysobjects.xtype = 'P'"));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM DB_VERSION"))[0][0], QStringLiteral("3"));
    // The later rows (some longer than one chunk) load whole.
    {
        KQSqlTemplateStore store;
        // Code and kind together must single out one template. The loaded text has to equal the
        // whole seed, so rows that continue a text are joined again and do not count as templates
        // of their own.
        for (size_t i = KQSqlTemplateStore::kFirstAddedSeed; i < seeds.size(); ++i) {
            store.Current().Reset();
            store.Current().dbType = seeds[i].dbType;
            store.Current().objectType = QString::fromUtf8(seeds[i].objectType);
            ASSERT_EQ(store.Load(), 1);
            ASSERT_EQ(store.GetCount(), 1) << i;
            EXPECT_EQ(store.GetAt(0)->sql, QString::fromUtf8(seeds[i].sql)) << i;
        }
    }

    // An existing table, even an empty one, is left as it is.
    KQSqliteDb(AppIdb(), false).Exec(QStringLiteral("DELETE FROM OBJ_SQL_DESCRIPTION"));
    {
        // An emptied table is not seeded again. Load still answers 1, because finding nothing is a
        // success, and GetAt(0) gives null on the empty list.
        KQSqlTemplateStore again;
        EXPECT_EQ(again.Load(), 1);
        EXPECT_EQ(again.GetCount(), 0);
        EXPECT_EQ(again.GetAt(0), nullptr);
    }
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM OBJ_SQL_DESCRIPTION"))[0][0], QStringLiteral("0"));
}

TEST_F(TemplateStore, FilterSelectsTemplates)
{
    struct Case
    {
        const char* what;
        const char* objectType;
        int dbType;
        std::vector<int> seedRows;   // rows of the seed table, in order
    };
    // A dbType of 0 and an empty objectType each leave that part of the filter out. SP_NAMES has
    // eight characters and is cut to SP_NAME before the comparison, so with code 13 it finds seed
    // 4. Letter case does not matter, and % has no special meaning. The expected numbers are
    // indexes into KQSqlTemplateSeeds(), in the order in which the templates must come back.
    const std::vector<Case> cases = {
        {"Oracle list", "SP_NAME", 2, {2}},
        {"lower-case body", "sp_body", 1, {1}},
        {"program name cut to seven", "SP_NAMES", 13, {4}},
        {"type only", "SP_BODY", 0, {1, 3, 5, 7, 8}},
        {"code only", "", 1, {0, 1}},
        {"PostgreSQL body", "SP_BODY", 11, {7}},
        {"MySQL body", "SP_BODY", 9, {8}},
        {"no filter", "", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"unknown code", "", 19, {}},
        {"wildcard is no pattern", "SP_%", 0, {}},
    };
    KQSqlTemplateStore store;
    const auto& seeds = KQSqlTemplateSeeds();
    for (const Case& c : cases) {
        store.Current().Reset();
        store.Current().objectType = QString::fromLatin1(c.objectType);
        store.Current().dbType = c.dbType;
        ASSERT_EQ(store.Load(), 1) << c.what;
        ASSERT_EQ(store.GetCount(), static_cast<int>(c.seedRows.size())) << c.what;
        for (size_t i = 0; i < c.seedRows.size(); ++i) {
            const KQSqlTemplate* t = store.GetAt(static_cast<unsigned>(i));
            ASSERT_NE(t, nullptr);
            const KQSqlTemplateSeed& s = seeds[static_cast<size_t>(c.seedRows[i])];
            EXPECT_EQ(t->sql, QString::fromUtf8(s.sql)) << c.what;
            EXPECT_EQ(t->dbType, s.dbType) << c.what;
            EXPECT_EQ(t->objectType, QString::fromUtf8(s.objectType)) << c.what;
            EXPECT_EQ(t->description, QString::fromUtf8(s.description)) << c.what;
        }
    }
}

TEST_F(TemplateStore, LongAndQuotedTemplatesLoadEqual)
{
    struct Case
    {
        const char* what;
        int dbType;
        QString sql;
        int rows;
    };
    // A text of 254 characters takes two rows although the splitter makes one chunk of it, 600
    // characters take three (254, 254 and 92), and an empty text still takes one row so that the
    // template exists. The codes 50 to 53 belong to no seed, so nothing is refused as a duplicate
    // and a load by code alone finds just the new template.
    const std::vector<Case> cases = {
        {"254", 50, QString(254, QLatin1Char('a')), 2},
        {"600", 51, QString(600, QLatin1Char('b')), 3},
        {"quoted catalog query", 52,
         QStringLiteral("SELECT p.\"proname\", pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n "
                        "ON n.oid = p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.proname = 'KQ_OBJECT_NAME'"),
         1},
        {"empty", 53, QString(QLatin1String("")), 1},
    };
    KQSqlTemplateStore store;
    for (const Case& c : cases) {
        store.Current().Reset();
        store.Current().dbType = c.dbType;
        // The name and the description are longer than the store keeps: 70 characters come back as
        // 63 and 300 as 254, one less than the numbers in DB_TYPE_NAME_S64 and DESCR_S255. Only
        // the SQL is spread over rows; these two are cut.
        store.Current().dbName = QString(70, QLatin1Char('n'));
        store.Current().objectType = QStringLiteral("SP_BODY");
        store.Current().description = QString(300, QLatin1Char('d'));
        store.Current().sql = c.sql;
        ASSERT_EQ(store.Insert(false), 1) << c.what << ": " << store.GetErrorText().toStdString();
        EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM OBJ_SQL_DESCRIPTION WHERE DB_TYPE_U4 = %1")
                                          .arg(c.dbType))[0][0], QString::number(c.rows)) << c.what;
        store.Current().Reset();
        store.Current().dbType = c.dbType;
        ASSERT_EQ(store.Load(), 1);
        ASSERT_EQ(store.GetCount(), 1) << c.what;
        EXPECT_EQ(store.GetAt(0)->sql, c.sql) << c.what;
        EXPECT_EQ(store.GetAt(0)->dbName.size(), 63) << c.what;
        EXPECT_EQ(store.GetAt(0)->description.size(), 254) << c.what;
    }
}

TEST_F(TemplateStore, DuplicateAndReplace)
{
    KQSqlTemplateStore store;
    store.Current().dbType = 2;
    store.Current().objectType = QStringLiteral("SP_NAME");
    store.Current().sql = QStringLiteral("SELECT 'replaced'");
    const QString before = QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM OBJ_SQL_DESCRIPTION"))[0][0];
    // The duplicate check goes by code and kind, not by text: this SQL differs from the seed's,
    // yet without the replace flag Insert answers 0 and leaves the table alone.
    EXPECT_EQ(store.Insert(false), 0);
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("DUBLICAT !!!"));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM OBJ_SQL_DESCRIPTION"))[0][0], before);

    EXPECT_EQ(store.Insert(true), 1);
    EXPECT_TRUE(store.GetErrorText().isEmpty());
    ASSERT_EQ(store.Load(), 1);
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetAt(0)->sql, QStringLiteral("SELECT 'replaced'"));
}

// A file made before the later seed rows gets the rows it lacks; rows the user changed stay.
TEST_F(TemplateStore, OlderFileGetsTheLaterRows)
{
    { KQSqlTemplateStore store; }
    KQSqliteDb db(AppIdb(), false);
    ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM OBJ_SQL_DESCRIPTION WHERE DB_TYPE_U4 = 11")));
    // Keeping just the first row for code 9 makes the edited text below complete in itself;
    // leftover continuation rows would add the tail of the seed to it on load.
    ASSERT_TRUE(db.Exec(QStringLiteral(
        "DELETE FROM OBJ_SQL_DESCRIPTION WHERE DB_TYPE_U4 = 9 AND CONTINUE_U4 > 1")));
    ASSERT_TRUE(db.Exec(QStringLiteral(
        "UPDATE OBJ_SQL_DESCRIPTION SET SQL_S255 = 'SELECT 1 AS mine' WHERE DB_TYPE_U4 = 9")));
    // Code 11 has lost its templates and gets them back, while code 9 still has one, so its
    // changed text stands.
    KQSqlTemplateStore store;
    const auto& seeds = KQSqlTemplateSeeds();
    struct Case
    {
        int dbType;
        const char* kind;
        QString sql;
    };
    const Case cases[] = {
        {11, "SP_BODY", QString::fromUtf8(seeds[7].sql)},
        {11, "SP_NAME", QString::fromUtf8(seeds[6].sql)},
        {9, "SP_BODY", QStringLiteral("SELECT 1 AS mine")},
    };
    for (const Case& c : cases) {
        store.Current().Reset();
        store.Current().dbType = c.dbType;
        store.Current().objectType = QString::fromLatin1(c.kind);
        ASSERT_EQ(store.Load(), 1);
        ASSERT_EQ(store.GetCount(), 1) << c.dbType << c.kind;
        EXPECT_EQ(store.GetAt(0)->sql, c.sql) << c.dbType << c.kind;
    }
}

TEST_F(TemplateStore, FailedReplaceKeepsTheOldTemplate)
{
    KQSqlTemplateStore store;
    // The text of 600 characters needs three rows and the trigger refuses the second, so the
    // replacement breaks off halfway. ABORT undoes only the statement that failed; keeping the old
    // template therefore takes a rollback of the whole replacement. The trigger is made after the
    // store because it needs the table to exist.
    ASSERT_TRUE(KQSqliteDb(AppIdb(), false).Exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON OBJ_SQL_DESCRIPTION WHEN NEW.CONTINUE_U4 = 2 "
        "BEGIN SELECT RAISE(ABORT, 'second chunk refused'); END")));
    store.Current().dbType = 1;
    store.Current().objectType = QStringLiteral("SP_BODY");
    store.Current().sql = QString(600, QLatin1Char('x'));
    EXPECT_EQ(store.Insert(true), 0);
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("second chunk refused"));
    ASSERT_EQ(store.Load(), 1);
    ASSERT_EQ(store.GetCount(), 1);
    EXPECT_EQ(store.GetAt(0)->sql, QString::fromUtf8(KQSqlTemplateSeeds()[1].sql));
}

// A file that keeps a procedure text of earlier versions, unedited, gets the current one: the
// MySQL text that carries the procedure's characteristics, then its sql_mode, DEFINER and
// parameter collations; the PostgreSQL texts that name routines sharing a name by their
// argument types. An edited text stays the user's.
TEST_F(TemplateStore, UneditedOlderProcedureTextsAreBroughtUpToDate)
{
    // The query gives the pieces of a CREATE PROCEDURE statement as rows: k is 0 for the head, 1
    // for the parameters in their ordinal order and 2 for the closing bracket with the body, and
    // the last ORDER BY puts them in sequence. An old text is recognised only when it is equal to
    // the last space, so rewrapping these literals must not change the joined string.
    const QString firstMySql = QStringLiteral(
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
        "'PROCEDURE') x ORDER BY x.k, x.o");
    // Here the characteristics stand between the closing bracket and the body. A CASE without ELSE
    // gives NULL, which CONCAT_WS skips, so a characteristic with its usual value adds nothing;
    // plain CONCAT would turn the whole piece into NULL.
    const QString secondMySql = QStringLiteral(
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
        "'PROCEDURE') x ORDER BY x.k, x.o");
    const QString pgNames = QStringLiteral(
        "SELECT current_database(), n.nspname, p.proname FROM pg_proc p JOIN pg_namespace n ON "
        "n.oid = p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.prokind = 'p' "
        "ORDER BY p.proname");
    const QString pgBody = QStringLiteral(
        "SELECT pg_get_functiondef(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
        "p.pronamespace WHERE n.nspname = 'KQ_SCHEMA_NAME' AND p.proname = 'KQ_OBJECT_NAME' AND "
        "p.prokind IN ('p','f') ORDER BY p.oid");
    // Gives the first seed for a code and kind, or a null string if there is none; for the MySQL
    // body the contains() checks below would then stop the test before the cases run.
    const auto current = [](int dbType, const char* kind) {
        for (const KQSqlTemplateSeed& seed : KQSqlTemplateSeeds())
            if (seed.dbType == dbType && QByteArray(seed.objectType) == kind)
                return QString::fromUtf8(seed.sql);
        return QString();
    };
    ASSERT_TRUE(current(9, "SP_BODY").contains(QStringLiteral("SQL SECURITY")));
    ASSERT_TRUE(current(9, "SP_BODY").contains(QStringLiteral("DEFINER")));
    struct Case
    {
        const char* label;
        int dbType;
        const char* kind;
        QString stored;
        QString after;
    };
    // One added space makes a text count as edited, so those cases expect the stored text back
    // unchanged.
    const Case cases[] = {
        {"MySQL first", 9, "SP_BODY", firstMySql, current(9, "SP_BODY")},
        {"MySQL second", 9, "SP_BODY", secondMySql, current(9, "SP_BODY")},
        {"MySQL edited", 9, "SP_BODY", firstMySql + QStringLiteral(" "),
         firstMySql + QStringLiteral(" ")},
        {"PostgreSQL list", 11, "SP_NAME", pgNames, current(11, "SP_NAME")},
        {"PostgreSQL body", 11, "SP_BODY", pgBody, current(11, "SP_BODY")},
        {"PostgreSQL edited", 11, "SP_BODY", pgBody + QStringLiteral(" "),
         pgBody + QStringLiteral(" ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // If the old text equalled the current seed, the case would pass without any renewal.
        ASSERT_NE(c.stored, current(c.dbType, c.kind));
        {
            // This store only plants the old text and ends with the block; making the next store
            // is what renews it. Insert(true) replaces whatever the previous case left for the
            // same code and kind, so the cases do not depend on each other.
            KQSqlTemplateStore store;
            store.Current().Reset();
            store.Current().dbType = c.dbType;
            store.Current().dbName = c.dbType == 9 ? QStringLiteral("MySQL")
                                                   : QStringLiteral("PostgreSQL");
            store.Current().objectType = QString::fromUtf8(c.kind);
            store.Current().sql = c.stored;
            ASSERT_EQ(store.Insert(true), 1);
        }
        KQSqlTemplateStore reopened;
        reopened.Current().Reset();
        reopened.Current().dbType = c.dbType;
        reopened.Current().objectType = QString::fromUtf8(c.kind);
        ASSERT_EQ(reopened.Load(), 1);
        ASSERT_EQ(reopened.GetCount(), 1);
        EXPECT_EQ(reopened.GetAt(0)->sql, c.after);
    }
}

TEST_F(TemplateStore, UnopenedStoreAnswersZero)
{
    KQStoreContext context = MainContext();
    // A folder that cannot be made: a file stands in its place.
    context.appSettingsFolder = Folder() + QStringLiteral("/blocked/");
    QFile blocker(Folder() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store takes no context argument and finds the blocked folder through this scope, which
    // therefore has to exist first.
    KQStoreContextScope scope(context);
    KQSqlTemplateStore store;
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.Insert(true), 0);
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("Not opened DB."));
    // Here 0 means there is no database; an open store that finds nothing answers 1.
    EXPECT_EQ(store.Load(), 0);
}

} // namespace
