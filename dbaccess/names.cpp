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
    return KQQualifyName(connection->m_owner, objectName, quote, connection->m_startDelimiter,
                         connection->m_endDelimiter);
}
