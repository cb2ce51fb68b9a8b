#pragma once
// Owner-qualified object names of a connection.

#include "kqdbaccess_export.h"

#include <QString>

class KQConnection;

// The connection's owner (user) name; the object name does not change it.
KQDBACCESS_EXPORT QString KQGetOwnerName(const KQConnection* connection, const QString& objectName);
// owner "." name, or the name alone without an owner; with quote each part goes between the
// connection's start and end delimiters, the end delimiter doubled inside it. Empty for a
// connection that is null or not open, or an empty name.
KQDBACCESS_EXPORT QString KQGetQualifiedName(const KQConnection* connection, const QString& objectName,
                                             int quote);
// The same from the parts.
KQDBACCESS_EXPORT QString KQQualifyName(const QString& owner, const QString& objectName, int quote,
                                        const QString& startDelimiter, const QString& endDelimiter);
