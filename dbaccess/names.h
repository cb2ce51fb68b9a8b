#pragma once
// Owner-qualified object names of a connection.

#include "kqdbaccess_export.h"

#include <QString>

class KQConnection;

// The connection's owner (user) name; the object name does not change it.
KQDBACCESS_EXPORT QString KQGetOwnerName(const KQConnection* connection, const QString& objectName);
// What every statement qualifies a connection's tables with, so that it names the table the
// navigator listed and the comparison read, whatever the session would find under the bare
// name: the owner (schema) the navigator's selection chose; on MySQL/MariaDB, where tables
// belong to a database and the owner is empty, the database the navigator lists (the
// connection's catalog: a USE of the session's own changes nothing). Empty when there is none.
KQDBACCESS_EXPORT QString KQGetQualifier(const KQConnection* connection);
// qualifier "." name (KQGetQualifier), or the name alone without one; with quote each part goes
// between the connection's start and end delimiters, the end delimiter doubled inside it. Empty
// for a connection that is null or not open, or an empty name. Every reader and writer of a
// table's rows and structure names the table through this.
KQDBACCESS_EXPORT QString KQGetQualifiedName(const KQConnection* connection, const QString& objectName,
                                             int quote);
// The same from the parts.
KQDBACCESS_EXPORT QString KQQualifyName(const QString& owner, const QString& objectName, int quote,
                                        const QString& startDelimiter, const QString& endDelimiter);

// True for a name that reads the same without quotes: ASCII letters, digits, "_" and "$", not
// starting with a digit.
KQDBACCESS_EXPORT bool KQIsPlainIdentifier(const QString& name);
// owner "." name for a statement that changes the database. With delimiters each part goes between
// them as KQQualifyName does. Without (both empty) a plain part stays bare and any other part goes
// between the driver's identifier quote, doubled inside; when there is no such quote the name
// cannot be written so that it names exactly that object: false, *unsafePart the offending part.
// False with an empty *unsafePart for an empty name.
KQDBACCESS_EXPORT bool KQQualifyNameSafely(const QString& owner, const QString& objectName,
                                           const QString& startDelimiter, const QString& endDelimiter,
                                           const QString& identifierQuote, QString* result,
                                           QString* unsafePart);
// The same with the connection's qualifier (KQGetQualifier), delimiters and identifier quote;
// false for a connection that is null or not open.
KQDBACCESS_EXPORT bool KQGetSafeQualifiedName(const KQConnection* connection, const QString& objectName,
                                              QString* result, QString* unsafePart);

// Whether a PostgreSQL table has tables that inherit from it (not partitions): a statement that
// reads, changes or empties its rows alone names it with ONLY. Asked of the server each time (one
// round trip on the calling thread, which must own the connection); false for another DBMS, a
// partitioned table (its rows are its partitions'), a closed connection or a failed read.
KQDBACCESS_EXPORT bool KQHasInheritingTables(KQConnection* connection, const QString& objectName);
// The table as a statement that reads, changes or empties its own rows names it (SELECT ... FROM,
// UPDATE, DELETE FROM, COPY (SELECT ...)): the quoted qualified name (KQQualifyName with the
// connection's qualifier, also for a connection that is not open), with "ONLY " before it where
// KQHasInheritingTables. Never for INSERT, COPY ... FROM or a column's qualifier.
KQDBACCESS_EXPORT QString KQGetRowsQualifiedName(KQConnection* connection, const QString& objectName);
// The same for a name already qualified and quoted as KQGetQualifiedName gives it.
KQDBACCESS_EXPORT QString KQRowsName(KQConnection* connection, const QString& objectName,
                                     const QString& qualified);
