/*
 * Builds the text of SQL string literals for one session's escape rules. Both connection-based
 * functions ask KQDoublesBackslashes for the rule, and everything that writes text ends in
 * KQAppendSqlStringBody, the one place where characters are doubled.
 */
#include "dbaccess/sqlliteral.h"

#include "dbaccess/connection.h"

bool KQDoublesBackslashes(const KQConnection& connection)
{
    return (connection.m_dbType == KQ_DB_MYSQL && connection.m_backslashEscapes) ||
           (connection.m_dbType == KQ_DB_POSTGRESQL && !connection.m_standardStrings);
}

// The text must not be a view into out: appending can reallocate out and leave the view dangling.
void KQAppendSqlStringBody(QString& out, QStringView text, bool doubleBackslashes)
{
    // The runs between the characters that are doubled go in whole.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || (doubleBackslashes && c == QLatin1Char('\\'))) {
            // The run includes the special character and the next append repeats it: for a'b, "a'"
            // goes in, then "'", and the tail "b" gives a''b.
            out.append(text.mid(from, i + 1 - from));
            out += c;
            from = i + 1;
        }
    }
    out.append(text.mid(from));
}

QString KQQuoteSqlString(const QString& text, bool doubleBackslashes)
{
    QString out;
    KQAppendQuotedSqlString(out, text, doubleBackslashes);
    return out;
}

void KQAppendQuotedSqlString(QString& out, QStringView text, bool doubleBackslashes)
{
    out += QLatin1Char('\'');
    KQAppendSqlStringBody(out, text, doubleBackslashes);
    out += QLatin1Char('\'');
}

QString KQSqlStringLiteral(const KQConnection& connection, QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    KQAppendQuotedSqlString(out, text, KQDoublesBackslashes(connection));
    return out;
}

QString KQSqlStringBody(const KQConnection& connection, QStringView text)
{
    QString out;
    out.reserve(text.size());
    KQAppendSqlStringBody(out, text, KQDoublesBackslashes(connection));
    return out;
}
