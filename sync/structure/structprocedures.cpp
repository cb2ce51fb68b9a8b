#include "sync/structure/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/migration/migration.h"
#include "sync/structure/renametable.h"
#include "sync/rows/rowsync.h"

#include <QRegularExpression>

#include <optional>

using namespace kqstructsync;

namespace {

// PROCEDURE or FUNCTION, as the text's CREATE header says.
QString ProcedureKeyword(const QString& text)
{
    static const QRegularExpression header(
        QStringLiteral("^\\s*(?:/\\*.*?\\*/\\s*)*CREATE\\s+(?:OR\\s+REPLACE\\s+)?"
                       "(?:DEFINER\\s*=\\s*\\S+\\s+)?(PROCEDURE|FUNCTION)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = header.match(text);
    return m.hasMatch() ? m.captured(1).toUpper() : QStringLiteral("PROCEDURE");
}

// The text as CREATE OR REPLACE, which keeps the routine's grants; empty when its head does not
// begin with a plain CREATE.
QString ReplacingText(const QString& text)
{
    static const QRegularExpression head(QStringLiteral("^(\\s*(?:/\\*.*?\\*/\\s*)*CREATE)\\s"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression replacing(
        QStringLiteral("^\\s*(?:/\\*.*?\\*/\\s*)*CREATE\\s+OR\\s+REPLACE\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (replacing.match(text).hasMatch())
        return text;
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch())
        return {};
    return text.left(m.capturedEnd(1)) + QStringLiteral(" OR REPLACE") + text.mid(m.capturedEnd(1));
}

// The sql_mode a MySQL/MariaDB text says it is made under, in the comment that opens the text
// as the procedure reader writes it: "/* sql_mode=A,B */ CREATE ..."; null when it says none.
QString TextSqlMode(const QString& text)
{
    static const QRegularExpression mode(
        QStringLiteral("^\\s*/\\*\\s*sql_mode=([A-Za-z_,]*)\\s*\\*/"));
    const QRegularExpressionMatch m = mode.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The owner a PostgreSQL text names in the comment that ends it as the procedure reader
// writes it: "-- owner: name"; empty when it names none.
QString TextOwner(const QString& text)
{
    static const QRegularExpression owner(QStringLiteral("(?:^|\\n)-- owner: (\\S+)\\s*$"));
    const QRegularExpressionMatch m = owner.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The role as the server quotes it when the target has a role so written; empty otherwise.
QString PgRole(KQConnection* connection, const QString& quoted)
{
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> role;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT quote_ident(rolname) FROM pg_roles WHERE "
                               "quote_ident(rolname) = ?"),
                {quoted})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &role)))
            return role.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

// A PostgreSQL routine as the server names it, with what a drop and create would lose: its
// owner and, when it is not the default, its access list.
struct PgRoutine
{
    QString signature; // "public.p(integer)" as the server writes it
    QString name;      // the bare name
    QString owner;     // quoted
    bool defaultAccess = true;
    QStringList grantees; // quoted roles or PUBLIC, each with WITH GRANT OPTION when given so
    QString oids;         // every routine of the name, "{1,2}"
};

const char kPgRoutineWhere[] =
    " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
    "COALESCE(NULLIF(?, ''), current_schema()) AND p.prokind IN ('p','f') AND ";

// The routine a listed name ("p" or "p(integer, text)") stands for; nullopt unless exactly one.
std::optional<PgRoutine> ReadPgRoutine(KQConnection* connection, const QString& listedName)
{
    const QString sql =
        QStringLiteral(
            "SELECT p.oid::regprocedure::text, p.proname, quote_ident(pg_get_userbyid("
            "p.proowner)), CASE WHEN p.proacl IS NULL THEN 1 ELSE 0 END, (SELECT string_agg(CASE "
            "WHEN a.grantee = 0 THEN "
            "'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END || CASE WHEN "
            "a.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END, chr(10)) FROM "
            "aclexplode(p.proacl) a), (SELECT '{' || string_agg(q.oid::text, ',') || '}' FROM "
            "pg_proc q WHERE q.pronamespace = p.pronamespace AND q.proname = p.proname)") +
        QString::fromLatin1(kPgRoutineWhere) +
        QStringLiteral(
            "(p.proname || '(' || oidvectortypes(p.proargtypes) || ')' = ? OR p.proname = ? "
            "AND p.prokind = (SELECT max(q.prokind) FROM pg_proc q WHERE q.pronamespace = "
            "p.pronamespace AND q.proname = p.proname AND q.prokind IN ('p','f')))");
    try {
        odbc::Statement st(*connection->Database());
        if (!odbc::Succeeded(KQDdlExecWithParams(
                st, sql, {KQGetQualifier(connection), listedName, listedName})) ||
            !odbc::Succeeded(st.fetch()))
            return std::nullopt;
        std::optional<QString> v[6];
        for (int i = 0; i < 6; ++i)
            if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i + 1), &v[i])))
                return std::nullopt;
        if (odbc::Succeeded(st.fetch()))
            return std::nullopt; // a bare name shared by several routines
        PgRoutine r;
        r.signature = v[0].value_or(QString());
        r.name = v[1].value_or(QString());
        r.owner = v[2].value_or(QString());
        r.defaultAccess = v[3].value_or(QString()) != QStringLiteral("0");
        r.grantees = v[4].value_or(QString()).split(u'\n', Qt::SkipEmptyParts);
        r.oids = v[5].value_or(QStringLiteral("{}"));
        return r;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The routine the new text made: the one of the name that was not there before.
QString NewPgSignature(KQConnection* connection, const PgRoutine& old)
{
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> signature;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT p.oid::regprocedure::text") +
                    QString::fromLatin1(kPgRoutineWhere) +
                    QStringLiteral("p.proname = ? AND NOT p.oid = ANY (CAST(? AS oid[]))"),
                {KQGetQualifier(connection), old.name, old.oids})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &signature)))
            return signature.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

// The statements that give the routine made anew its owner (the old one's unless the text
// names another) and the old one's access list, the old owner's own rights going to the owner.
QStringList PgAccessStatements(const PgRoutine& old, const QString& owner, const QString& signature)
{
    QStringList statements = {QStringLiteral("ALTER ROUTINE %1 OWNER TO %2").arg(signature, owner)};
    if (old.defaultAccess)
        return statements;
    statements << QStringLiteral("REVOKE ALL ON ROUTINE %1 FROM PUBLIC").arg(signature)
               << QStringLiteral("REVOKE ALL ON ROUTINE %1 FROM %2").arg(signature, owner);
    for (const QString& grantee : old.grantees) {
        const bool own = grantee == old.owner ||
                         grantee.startsWith(old.owner + QStringLiteral(" WITH GRANT OPTION"));
        statements << QStringLiteral("GRANT EXECUTE ON ROUTINE %1 TO %2")
                          .arg(signature, own ? owner + grantee.mid(old.owner.size()) : grantee);
    }
    return statements;
}

} // namespace

QString KQProcedureSqlMode(KQConnection* connection, const QString& name)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL || !connection->Database())
        return {};
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> mode;
        if (odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT SQL_MODE FROM information_schema.ROUTINES WHERE "
                               "ROUTINE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND "
                               "ROUTINE_NAME = ?"),
                {KQGetQualifier(connection), name})) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &mode)))
            return mode.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

namespace {

// A sql_mode text as the server writes it: names and commas only.
bool PlainMode(const QString& mode)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_,]*$"));
    return plain.match(mode).hasMatch();
}

bool SetSqlMode(KQConnection* connection, const QString& mode)
{
    QString error;
    return PlainMode(mode) &&
           connection->ExecDirect(QStringLiteral("SET SESSION sql_mode = '%1'").arg(mode),
                                  &error) == 1;
}

} // namespace

KQSqlModeScope::KQSqlModeScope(KQConnection* connection, const QString& mode)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL || !connection->Database() ||
        mode.isNull())
        return;
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> previous;
        if (!odbc::Succeeded(st.execDirect(QStringLiteral("SELECT @@SESSION.sql_mode"))) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &previous)))
            return;
        m_previous = previous.value_or(QString());
    } catch (const std::exception&) {
        return;
    }
    if (m_previous == mode || !SetSqlMode(connection, mode))
        return;
    m_connection = connection;
    m_set = true;
}

KQSqlModeScope::~KQSqlModeScope()
{
    if (m_set)
        SetSqlMode(m_connection, m_previous);
}

int KQAlterStoreProcedure(KQTableInfo* target, const QString& procedureName,
                          const QString& procedureText, QString* errorText)
{
    KQTrace("Alter Store Procedure Begin SP Name - '%s' \n", U8(procedureName).constData());
    auto finish = [&](int result) {
        KQTrace("Alter Store Procedure End SP Name - '%s' Result: - '%s'\n",
                U8(procedureName).constData(), result ? "Success" : "Error");
        return result;
    };
    auto fail = [&](const QString& text, const QString& sql) {
        SetError(errorText, text);
        KQTrace("      ERROR '%s' SQL '%s'\n", U8(text).constData(), U8(sql).constData());
        return finish(0);
    };
    if (!Usable(target)) {
        SetError(errorText, QStringLiteral("Connection Error"));
        KQTrace("      ERROR - '%s' Result: - '%s'\n", "Connection Error", "Error");
        return finish(0);
    }
    if (procedureText.trimmed().isEmpty())
        return fail(QStringLiteral("The text of procedure '%1' is empty; nothing was changed.")
                        .arg(procedureName),
                    QString());
    KQConnection* connection = target->m_connection;
    // A text creates its procedure under the name its head gives: the other side's schema
    // after a copy of lines, none at all in a MySQL/MariaDB text (the session's database). The
    // procedure is made under the target's qualified name instead (of the head's own name when
    // none is given); a head that cannot be read runs as it stands.
    // A PostgreSQL routine is dropped by its signature, and given back its owner and access
    // list after it is made anew.
    std::optional<PgRoutine> pgOld;
    if (connection->m_dbType == KQ_DB_POSTGRESQL && !procedureName.isEmpty())
        pgOld = ReadPgRoutine(connection, procedureName);
    QString bareName =
        pgOld ? pgOld->name : KQProcedureBareName(connection->m_dbType, procedureName);
    if (bareName.isEmpty()) {
        KQProcedureHeader header;
        if (KQParseProcedureHeader(procedureText, &header, nullptr))
            bareName = header.name;
    }
    const QString qualified =
        bareName.isEmpty() ? QString() : KQGetQualifiedName(connection, bareName, 1);
    const auto forTarget = [&qualified](const QString& text) {
        const QString renamed =
            qualified.isEmpty() ? QString() : KQRenameProcedureText(text, qualified, nullptr);
        return renamed.isEmpty() ? text : renamed;
    };
    const QString newText = forTarget(procedureText);

    // The current text, to put back if the new one fails where the drop cannot be undone.
    QString oldText;
    if (!procedureName.isEmpty()) {
        KQProcedureItem item;
        QString reason;
        if (!KQGetProcedureProperties(connection, procedureName, &item, &reason))
            return fail(QStringLiteral("The text of procedure '%1' could not be read; nothing "
                                       "was changed.\r\n%2")
                            .arg(procedureName, reason),
                        QString());
        oldText = forTarget(item.m_body);
    }
    // The owner the text names must be a role of the target: a copy cannot carry it otherwise.
    QString owner = pgOld ? pgOld->owner : QString();
    if (pgOld && !TextOwner(newText).isEmpty()) {
        owner = PgRole(connection, TextOwner(newText));
        if (owner.isEmpty())
            return fail(QStringLiteral("The owner %1 that the text of procedure '%2' names is not "
                                       "a role of this server; nothing was changed.")
                            .arg(TextOwner(newText), procedureName),
                        QString());
    }
    // MySQL/MariaDB replace a routine of the same kind in place, keeping its EXECUTE grants
    // (a drop takes them away).
    const QString replacing = connection->m_dbType == KQ_DB_MYSQL && !procedureName.isEmpty() &&
                                      ProcedureKeyword(oldText) == ProcedureKeyword(newText)
                                  ? ReplacingText(newText)
                                  : QString();
    const QString drop =
        procedureName.isEmpty() || !replacing.isEmpty()
            ? QString()
            : QStringLiteral("DROP %1 %2")
                  .arg(ProcedureKeyword(oldText),
                       pgOld ? pgOld->signature : KQGetQualifiedName(connection, bareName, 1));
    const QString create = replacing.isEmpty() ? newText : replacing;

    // The new text's own sql_mode, else the old procedure's (and the old one's own if it comes
    // back).
    const QString oldMode =
        procedureName.isEmpty() ? QString() : KQProcedureSqlMode(connection, procedureName);
    const QString newMode = TextSqlMode(newText);
    const KQSqlModeScope mode(connection, newMode.isNull() ? oldMode : newMode);
    const bool inTransaction = connection->BeginTrans() == 1;
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    QString error;
    if (!drop.isEmpty() && connection->ExecDirect(drop, &error) != 1) {
        if (inTransaction)
            connection->RollbackTrans();
        return fail(error, drop);
    }
    bool created = connection->ExecDirect(create, &error) == 1;
    if (created && pgOld) {
        const QString signature = NewPgSignature(connection, *pgOld);
        if (signature.isEmpty()) {
            created = false;
            error = QStringLiteral("The new routine of '%1' could not be found to give it its "
                                   "owner and privileges.")
                        .arg(procedureName);
        }
        for (const QString& statement : PgAccessStatements(*pgOld, owner, signature)) {
            if (!created)
                break;
            created = connection->ExecDirect(statement, &error) == 1;
        }
    }
    if (!created) {
        // "Rolled back" only where the server undid it.
        const bool rolledBack = inTransaction && connection->RollbackWork() == KQRollback::Undone;
        if (!replacing.isEmpty()) {
            // Replaced in place: the routine as it was stays unless the server dropped it.
            KQProcedureItem now;
            if (KQGetProcedureProperties(connection, procedureName, &now, nullptr) &&
                forTarget(now.m_body) == oldText)
                return fail(
                    error + QStringLiteral("\r\nProcedure '%1' is as it was.").arg(procedureName),
                    create);
        } else if (drop.isEmpty()) {
            return fail(error, newText);
        }
        if (undone && rolledBack)
            return fail(error + QStringLiteral("\r\nThe change was rolled back; procedure '%1' "
                                               "is as it was.")
                                    .arg(procedureName),
                        newText);
        QString restoreError;
        const KQSqlModeScope oldOwnMode(connection, oldMode);
        if (connection->ExecDirect(oldText, &restoreError) == 1)
            return fail(error + QStringLiteral("\r\nThe previous procedure '%1' was restored.")
                                    .arg(procedureName),
                        newText);
        return fail(error + QStringLiteral("\r\nThe previous procedure '%1' could not be "
                                           "restored (%2); its text follows.\r\n%3")
                                .arg(procedureName, restoreError, oldText),
                    newText);
    }
    if (inTransaction && !connection->CommitTrans()) {
        const QString text = KQGetOdbcErrorText(nullptr, connection);
        connection->RollbackTrans();
        return fail(QStringLiteral("The change could not be committed. ") + text, newText);
    }
    SetError(errorText, QString());
    return finish(1);
}
