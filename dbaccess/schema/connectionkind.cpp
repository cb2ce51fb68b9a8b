#include "dbaccess/schema/connectionkind.h"

// Until the connection class is in this library, a descriptor cannot hand its kind on.
void KQSetConnectionObjectKind(KQConnection*, int) {}
