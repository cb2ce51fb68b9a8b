#pragma once
// The one place where a descriptor tells its connection which kind of object it reads.

#include "kqdbaccess_export.h"

class KQConnection;

void KQSetConnectionObjectKind(KQConnection* connection, int kind);

// The catalog readers follow the object kind the connection was last told. Two descriptors on
// one connection (a table and a virtual table over it) must each be read under its own kind, so
// a read sets the descriptor's kind for its duration and puts the connection's back after.
class KQDBACCESS_EXPORT KQCatalogKindScope
{
public:
    KQCatalogKindScope(KQConnection* connection, int kind);
    ~KQCatalogKindScope();
    KQCatalogKindScope(const KQCatalogKindScope&) = delete;
    KQCatalogKindScope& operator=(const KQCatalogKindScope&) = delete;

private:
    KQConnection* m_connection;
    int m_saved = 0;
};
