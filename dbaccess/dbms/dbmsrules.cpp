#include "dbaccess/dbms/dbmsrules.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"

QString KQDdlNames::Quote(const QString& name) const
{
    return KQQualifyName(QString(), name, 1, start, end);
}

KQDbmsRules::~KQDbmsRules() = default;

int KQDbmsRules::ReadNativeColumns(KQConnection*, const QString&, std::vector<KQNativeColumn>*,
                                   QString*) const
{
    return 0;
}

QString KQDbmsRules::ItemDefault(const QString& declared) const
{
    return QLatin1Char('(') + declared + QLatin1Char(')');
}

int KQDbmsRules::ReadIndexPartDetails(KQConnection*, const QString&, KQIndexPartDetails* out,
                                      QString*) const
{
    out->clear();
    return 1;
}

int KQDbmsRules::ReadExpressionIndexes(KQConnection*, const QString&,
                                       std::vector<KQExpressionIndex>* out, QString*) const
{
    out->clear();
    return 1;
}

QString KQDbmsRules::TargetTableName(const KQConnection& target, const QString& name) const
{
    // The name is quoted for the target here; it is never re-written from another quoting.
    return KQGetQualifiedName(&target, name, 1);
}

QString KQDbmsRules::OwnTableName(const KQConnection&, const QString&) const
{
    return {};
}

bool KQDbmsRules::ColumnTakesNoDefault(const QString&, int) const
{
    return false;
}

bool KQDbmsRules::KeyInCreateTable(bool) const
{
    return false;
}

void KQDbmsRules::ScriptOwnIndexes(const QString&, const QStringList&, KQIndexArray*) const {}

QString KQDbmsRules::DropIndexSql(const KQDdlNames& names, const QString& indexName,
                                  const QString& indexOwner) const
{
    // An index the catalog names without its schema lives in its table's: a bare name would be
    // looked up wherever the session looks first.
    const QString owner = indexOwner.isEmpty() ? names.owner : indexOwner;
    QString sql = QStringLiteral("DROP INDEX ");
    if (!owner.isEmpty())
        sql += names.Quote(owner) + QLatin1Char('.');
    return sql + names.Quote(indexName) + QLatin1Char(';');
}

QString KQDbmsRules::AlterColumnKeyword() const
{
    return QStringLiteral("MODIFY");
}

QString KQDbmsRules::AlterColumnSql(const KQColumnAlter& change, QString*) const
{
    QString sql = QStringLiteral("ALTER TABLE %1 %2 %3 %4")
                      .arg(change.table, AlterColumnKeyword(), change.column, change.type);
    if (change.nullsDiffer)
        sql += change.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    return sql;
}

bool KQDbmsRules::AddsWholeColumnLine(int) const
{
    return false;
}

QString KQDbmsRules::AddedColumnDefault(const QString& itemDefault) const
{
    return KQStripDefaultParens(itemDefault);
}

const KQDbmsRules& KQRulesOf(int dbType)
{
    switch (dbType) {
    case KQ_DB_SQLITE:
        return kqdbms::SqliteRules();
    case KQ_DB_POSTGRESQL:
        return kqdbms::PostgreSqlRules();
    case KQ_DB_MYSQL:
        return kqdbms::MariaDbRules();
    default:
        if (const KQDbmsRules* rules = kqdbms::OtherRules(dbType))
            return *rules;
        return kqdbms::GenericRules();
    }
}

SQLRETURN KQExecWithTextParams(odbc::Statement& statement, const QString& sql, QStringList params)
{
    SQLRETURN rc = statement.prepare(sql);
    if (!odbc::Succeeded(rc))
        return rc;
    std::vector<SQLLEN> lengths(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        QString& p = params[i];
        const auto at = static_cast<size_t>(i);
        lengths[at] = static_cast<SQLLEN>(p.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
        rc = statement.bindParameter(static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, SQL_WVARCHAR,
                                     static_cast<SQLULEN>(std::max<qsizetype>(p.size(), 1)), 0,
                                     const_cast<QChar*>(p.constData()), lengths[at], &lengths[at]);
        if (!odbc::Succeeded(rc))
            return rc;
    }
    rc = statement.execute();
    statement.freeStmt(SQL_RESET_PARAMS);
    return rc;
}

QString KQStripDefaultParens(const QString& value)
{
    const QString text = value.trimmed();
    if (text.size() < 2 || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return text;
    // The first "(" must close at the last character; quoted parentheses do not count.
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
            if (depth == 0 && i != text.size() - 1)
                return text;
        }
    }
    return depth == 0 ? text.mid(1, text.size() - 2) : text;
}

namespace kqdbms {

const KQDbmsRules& GenericRules()
{
    static const KQDbmsRules rules(KQ_DB_OTHER);
    return rules;
}

int ReadRows(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
             const std::function<void(const std::vector<std::optional<QString>>&)>& row,
             QString* error)
{
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = st.ok() ? KQExecWithTextParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        std::vector<std::optional<QString>> cells(static_cast<size_t>(columns));
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            for (int i = 0; i < columns && odbc::Succeeded(rc); ++i)
                rc = st.getText(static_cast<SQLUSMALLINT>(i + 1), &cells[static_cast<size_t>(i)]);
            if (!odbc::Succeeded(rc))
                break;
            row(cells);
        }
        if (rc != SQL_NO_DATA) {
            if (error)
                *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return 0;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return 0;
    }
    return 1;
}

} // namespace kqdbms
