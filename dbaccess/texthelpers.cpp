/*
 * Trims and converts statement text, lists ODBC data sources and fills SQL templates with object
 * names. Each template getter pairs a source, the settings store or the built-in seeds, with a
 * backslash rule, taken from a live connection or from the DBMS type's default, and passes both to
 * FillSqlTemplate. That function relies on KQAppendSqlStringBody to escape the names. The listing
 * of names alone runs the full data source listing and keeps the first half of each pair.
 */
#include "dbaccess/texthelpers.h"

#include "core/appcontext.h"
#include "core/settings/sqltemplatestore.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/env.h"
#include "dbaccess/odbc/wide.h"
#include "dbaccess/sqlliteral.h"
#include "platform/odbcinstaller.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

QString KQTrim(QString text)
{
    // The trim comes first so that a ";" followed by blanks is found. It is not repeated, so
    // "SELECT 1 ; " becomes "SELECT 1 " with the blank before the ";" kept.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    return text;
}

namespace {

// The order matters, as the trims take one pass per kind and never return to an earlier one.
const char16_t kControlKinds[] = {u'\n', u'\r', u'\x14', u'\t'};

} // namespace

void KQTrimLeftW(QString& text)
{
    for (char16_t kind : kControlKinds) {
        qsizetype i = 0;
        while (i < text.size() && text.at(i).unicode() == kind)
            ++i;
        text.remove(0, i);
    }
}

void KQTrimRightW(QString& text)
{
    // A text ending in "\r\n" loses both characters: the first pass takes the "\n", the second the
    // "\r". One ending in "\n\r" loses only the "\r", because the "\n" pass has already gone by.
    for (char16_t kind : kControlKinds) {
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1).unicode() == kind)
            --n;
        text.truncate(n);
    }
}

void KQTrimRightCharsW(QString& text, const QString& set)
{
    qsizetype n = text.size();
    while (n > 0 && set.contains(text.at(n - 1)))
        --n;
    text.truncate(n);
}

QString KQTrimTextW(QString text)
{
    // Control characters go before the semicolons, so "x;\n" gives "x". In "x\n;" the line feed
    // stays, since nothing is trimmed after the ";".
    KQTrimRightW(text);
    KQTrimLeftW(text);
    if (!text.isEmpty())
        KQTrimRightCharsW(text, QStringLiteral(";"));
    return text;
}

QString KQAnsiToWide(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString KQAnsiToWide(const QByteArray& text)
{
    return QString::fromUtf8(text);
}

// Encodes by hand, one code point per turn, so that each unpaired surrogate gives exactly one "?"
// and the text around it is kept.
QByteArray KQWideToAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            // The bounds test comes first, so a high surrogate at the very end counts as unpaired.
            // The extra step of i consumes the low half of a pair, which would otherwise be read
            // again as unpaired.
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text.at(i + 1).unicode());
                ++i;
            } else {
                out += '?';
                continue;
            }
        } else if (QChar::isLowSurrogate(c)) {
            out += '?';
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

QString KQWideReplaceChar(const QString& text, QChar find, QChar replacement)
{
    QString out = text;
    out.replace(find, replacement);
    return out;
}

bool KQListDataSources(KQDataSourceList* out, KQDsnListing which)
{
    if (!out)
        return false;
    odbc::Env& env = odbc::Env::Instance();
    if (!env.valid())
        return false;
    // The first call's direction picks the scope of the listing; the SQL_FETCH_NEXT calls after it
    // carry on within that scope.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    if (which == KQDsnListing::User)
        direction = SQL_FETCH_FIRST_USER;
    else if (which == KQDsnListing::System)
        direction = SQL_FETCH_FIRST_SYSTEM;
    for (;;) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLen = 0;
        SQLWCHAR description[512] = {};
        SQLSMALLINT descriptionLen = 0;
        const SQLRETURN rc = SQLDataSourcesW(env.handle(), direction, name, 256, &nameLen,
                                             description, 512, &descriptionLen);
        // Set before the result is looked at, so that the continue for a skipped name moves on to
        // the next source instead of starting the list over.
        direction = SQL_FETCH_NEXT;
        if (rc == SQL_NO_DATA)
            return true;
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
            // The error text is read from the temporary DbError within the same statement, while
            // it still exists.
            KQTrace("Data source list: SQLDataSources failed - '%s'\n",
                    odbc::DbError::FromHandle(SQL_HANDLE_ENV, env.handle(), rc).what());
            return false;
        }
        const QString text = odbc::FromWide(name);
        // A name the driver manager cut short (success with information), or one no connection
        // can use (over 32 characters, which the driver manager refuses to connect to, or
        // holding "}" or a control character), is not offered.
        if (rc == SQL_SUCCESS_WITH_INFO || !KQIsUsableDataSourceName(text)) {
            KQTrace("Data source list: skipped a name no connection can use - '%s'\n",
                    text.toUtf8().constData());
            continue;
        }
        out->append({text, odbc::FromWide(description)});
    }
}

bool KQListDataSourceNames(QStringList* out, KQDsnListing which)
{
    if (!out)
        return false;
    KQDataSourceList sources;
    // The names are copied whatever the result, so a listing that fails halfway still hands over
    // those read before the failure.
    const bool ok = KQListDataSources(&sources, which);
    for (const auto& source : std::as_const(sources))
        out->append(source.first);
    return ok;
}

namespace {

// The placeholders filled in one pass, so that a name holding the text of another placeholder
// stays as it is.
QString FillSqlTemplate(const QString& sql, bool doubleBackslashes, const QString& catalog,
                        const QString& schema, const QString& object)
{
    if (sql.isEmpty())
        return sql;
    // The index into kNames is also the index into values, so both arrays must keep the same
    // order.
    static const QString kNames[3] = {QStringLiteral("KQ_CATALOG_NAME"),
                                      QStringLiteral("KQ_SCHEMA_NAME"),
                                      QStringLiteral("KQ_OBJECT_NAME")};
    const QString* values[3] = {&catalog, &schema, &object};
    QString out;
    out.reserve(sql.size());
    qsizetype from = 0;
    for (;;) {
        qsizetype at = -1;
        int which = -1;
        for (int k = 0; k < 3; ++k) {
            const qsizetype found = sql.indexOf(kNames[k], from);
            // Picks the placeholder that comes first in the rest of the template, whichever of the
            // three it is, so the text is filled from left to right.
            if (found >= 0 && (at < 0 || found < at)) {
                at = found;
                which = k;
            }
        }
        if (which < 0)
            break;
        out += QStringView(sql).mid(from, at - from);
        // A null name leaves its placeholder.
        if (values[which]->isNull())
            out += kNames[which];
        else
            KQAppendSqlStringBody(out, *values[which], doubleBackslashes);
        // The search goes on behind the placeholder in the template and never looks at out. With
        // the catalog named KQ_OBJECT_NAME, that inserted text is therefore not filled in again.
        // An empty but non-null name simply removes its placeholder.
        from = at + kNames[which].size();
    }
    out += QStringView(sql).mid(from);
    return out;
}

QString StoredSqlTemplate(int dbType, const QString& kind)
{
    KQSqlTemplateStore store(1);
    KQTrace("Get SQL: DB Type - '%d', SQL Type - '%s', \n", dbType, kind.toUtf8().constData());
    // The current record serves as the search key for Load, so it is reset and given the type and
    // kind before the call.
    store.Current().Reset();
    store.Current().dbType = dbType;
    store.Current().objectType = kind.left(KQSqlTemplate::kMaxObjectTypeLength);
    if (store.Load()) {
        if (const KQSqlTemplate* t = store.GetAt(0))
            return t->sql;
    }
    return QString();
}

QString BuiltInSqlTemplate(int dbType, const QString& kind)
{
    // Cut to the same length as in StoredSqlTemplate, so that both sources are asked for the same
    // kind.
    const QString type = kind.left(KQSqlTemplate::kMaxObjectTypeLength);
    // The first seed that matches wins; the kind is compared without regard to case.
    for (const KQSqlTemplateSeed& seed : KQSqlTemplateSeeds())
        if (seed.dbType == dbType && type.compare(QString::fromUtf8(seed.objectType),
                                                  Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(seed.sql);
    return QString();
}

// A session of the DBMS with its default string rules: MySQL/MariaDB reads backslash escapes.
bool DefaultDoublesBackslashes(int dbType)
{
    return dbType == KQ_DB_MYSQL;
}

} // namespace

QString KQGetSqlTemplate(int dbType, const QString& kind, const QString& catalog,
                         const QString& schema, const QString& object)
{
    // There is no connection to ask here, so the backslash rule comes from the DBMS type alone.
    // For a session whose settings differ from the default, the overload taking the connection
    // gives the matching literals.
    return FillSqlTemplate(StoredSqlTemplate(dbType, kind), DefaultDoublesBackslashes(dbType),
                           catalog, schema, object);
}

QString KQGetSqlTemplate(const KQConnection& connection, const QString& kind,
                         const QString& catalog, const QString& schema, const QString& object)
{
    // The type and the backslash rule come from the same connection, so template and escaping fit
    // one session.
    return FillSqlTemplate(StoredSqlTemplate(connection.m_dbType, kind),
                           KQDoublesBackslashes(connection), catalog, schema, object);
}

QString KQGetBuiltInSqlTemplate(int dbType, const QString& kind, const QString& catalog,
                                const QString& schema, const QString& object)
{
    return FillSqlTemplate(BuiltInSqlTemplate(dbType, kind), DefaultDoublesBackslashes(dbType),
                           catalog, schema, object);
}

QString KQGetBuiltInSqlTemplate(const KQConnection& connection, const QString& kind,
                                const QString& catalog, const QString& schema,
                                const QString& object)
{
    return FillSqlTemplate(BuiltInSqlTemplate(connection.m_dbType, kind),
                           KQDoublesBackslashes(connection), catalog, schema, object);
}
