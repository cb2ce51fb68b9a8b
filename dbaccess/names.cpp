#include "dbaccess/names.h"

#include "dbaccess/connection.h"

namespace {

QString Delimit(const QString& part, const QString& start, const QString& end)
{
    QString inner = part;
    if (!end.isEmpty())
        inner.replace(end, end + end);
    return start + inner + end;
}

} // namespace

QString KQGetOwnerName(const KQConnection* connection, const QString& /*objectName*/)
{
    return connection ? connection->m_owner : QString();
}

QString KQGetQualifier(const KQConnection* connection)
{
    if (!connection)
        return {};
    if (connection->m_owner.isEmpty() && connection->m_dbType == KQ_DB_MYSQL)
        return connection->m_catalog;
    return connection->m_owner;
}

QString KQQualifyName(const QString& owner, const QString& objectName, int quote,
                      const QString& startDelimiter, const QString& endDelimiter)
{
    if (objectName.isEmpty())
        return {};
    const QString name = quote ? Delimit(objectName, startDelimiter, endDelimiter) : objectName;
    if (owner.isEmpty())
        return name;
    const QString o = quote ? Delimit(owner, startDelimiter, endDelimiter) : owner;
    return o + QLatin1Char('.') + name;
}

QString KQGetQualifiedName(const KQConnection* connection, const QString& objectName, int quote)
{
    if (!connection || !connection->IsOpen() || objectName.isEmpty())
        return {};
    return KQQualifyName(KQGetQualifier(connection), objectName, quote,
                         connection->m_startDelimiter, connection->m_endDelimiter);
}

bool KQIsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || c == u'_' || c == u'$' || (digit && i > 0)))
            return false;
    }
    return true;
}

bool KQQualifyNameSafely(const QString& owner, const QString& objectName, const QString& startDelimiter,
                         const QString& endDelimiter, const QString& identifierQuote, QString* result,
                         QString* unsafePart)
{
    if (result)
        result->clear();
    if (unsafePart)
        unsafePart->clear();
    if (objectName.isEmpty())
        return false;
    QString text;
    if (!startDelimiter.isEmpty() || !endDelimiter.isEmpty()) {
        text = KQQualifyName(owner, objectName, 1, startDelimiter, endDelimiter);
    } else {
        // A blank quote is no quote (a driver reports " " when it has none).
        const QString quote = identifierQuote.trimmed().isEmpty() ? QString() : identifierQuote;
        const auto part = [&](const QString& p, QString* out) {
            if (KQIsPlainIdentifier(p)) {
                *out = p;
                return true;
            }
            if (quote.isEmpty()) {
                if (unsafePart)
                    *unsafePart = p;
                return false;
            }
            *out = Delimit(p, quote, quote);
            return true;
        };
        QString o;
        QString n;
        if (!owner.isEmpty() && !part(owner, &o))
            return false;
        if (!part(objectName, &n))
            return false;
        text = o.isEmpty() ? n : o + QLatin1Char('.') + n;
    }
    if (result)
        *result = text;
    return true;
}

bool KQGetSafeQualifiedName(const KQConnection* connection, const QString& objectName, QString* result,
                            QString* unsafePart)
{
    if (!connection || !connection->IsOpen()) {
        if (result)
            result->clear();
        if (unsafePart)
            unsafePart->clear();
        return false;
    }
    return KQQualifyNameSafely(KQGetQualifier(connection), objectName, connection->m_startDelimiter,
                               connection->m_endDelimiter, connection->m_identifierQuote, result,
                               unsafePart);
}
