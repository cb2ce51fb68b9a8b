/*
 * Frames SQL statements as a script for a DBMS's own client, and saves script text as UTF-8.
 * KQClientScript puts the statements between head and tail; the head starts the transaction that
 * the tail commits, so both must handle the same DBMS types. For another type both are empty and
 * the statements stand alone.
 */
#include "sync/scriptfile.h"

#include "core/filesaver.h"
#include "dbaccess/connection.h"

#include <QStringList>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

QFileDevice::FileError KQWriteScriptFile(const QString& path, const QString& text)
{
    return KQSaveFileBytes(path, text.toUtf8());
}

QString KQClientScriptHead(int dbType, bool definitions)
{
    QStringList lines;
    switch (dbType) {
    case KQ_DB_POSTGRESQL:
        lines << QStringLiteral("SET standard_conforming_strings = on;")
              << QStringLiteral("SET client_encoding = 'UTF8';")
              << QStringLiteral("SET TimeZone = 'UTC';") << QStringLiteral("BEGIN;");
        break;
    case KQ_DB_MYSQL:
        if (definitions)
            lines << QStringLiteral("-- MariaDB commits each CREATE, ALTER and DROP at once: "
                                    "where one fails, those before it stay done.");
        // The added commas let NO_BACKSLASH_ESCAPES match as a whole item wherever it stands:
        // "ANSI_QUOTES,NO_BACKSLASH_ESCAPES" becomes ",ANSI_QUOTES,STRICT_ALL_TABLES," and is then
        // trimmed at both ends.
        lines << QStringLiteral("SET NAMES utf8mb4;")
              << QStringLiteral("SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', "
                                "@@SESSION.sql_mode, ',STRICT_ALL_TABLES,'), "
                                "',NO_BACKSLASH_ESCAPES,', ','));")
              << QStringLiteral("SET time_zone = '+00:00';")
              << QStringLiteral("START TRANSACTION;");
        break;
    case KQ_DB_SQLITE:
        lines << QStringLiteral(".bail on") << QStringLiteral("BEGIN;");
        break;
    default:
        return {};
    }
    return lines.join(kCrLf) + kCrLf;
}

QString KQClientScriptTail(int dbType)
{
    switch (dbType) {
    case KQ_DB_POSTGRESQL:
    case KQ_DB_MYSQL:
    case KQ_DB_SQLITE:
        return QStringLiteral("COMMIT;") + kCrLf;
    default:
        return {};
    }
}

QString KQClientScript(int dbType, const QString& statements, bool definitions)
{
    QString body = statements;
    // Without a line end here COMMIT would share the last line of the statements, and a "--"
    // comment there would swallow it.
    if (!body.isEmpty() && !body.endsWith(QLatin1Char('\n')))
        body += kCrLf;
    return KQClientScriptHead(dbType, definitions) + body + KQClientScriptTail(dbType);
}
