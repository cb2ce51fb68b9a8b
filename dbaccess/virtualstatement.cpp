#include "dbaccess/virtualstatement.h"

#include "core/appcontext.h"
#include "core/sqltext/scriptsplitter.h"
#include "dbaccess/connection.h"

bool KQCheckVirtualTableStatement(const QString& text, const KQSqlDialect& dialect,
                                  const QString& name, QString* error)
{
    if (text.trimmed().isEmpty() || !KQSingleStatement(text, dialect).isEmpty())
        return true;
    const QString what = name.isEmpty() ? QStringLiteral("The statement")
                                        : QStringLiteral("The virtual table '%1'").arg(name);
    const QString message =
        what + QStringLiteral(" is not run: its text holds more than one SQL statement. A "
                              "virtual table is one SELECT statement.");
    KQTrace("Virtual Table '%s': more than one statement, not run\n", name.toUtf8().constData());
    if (error)
        *error = message;
    return false;
}

bool KQCheckVirtualTableStatement(const QString& text, const KQConnection* connection,
                                  const QString& name, QString* error)
{
    return KQCheckVirtualTableStatement(
        text, connection ? connection->SqlDialect() : KQSqlDialect::Generic(), name, error);
}
