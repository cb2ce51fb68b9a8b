#pragma once
// The one place where a descriptor tells its connection which kind of object it reads.

class KQConnection;

void KQSetConnectionObjectKind(KQConnection* connection, int kind);
