// Linked into every database test program that runs beside others on databases of its own
// (kq_add_test): tells the test main so before it starts.

#include "support/testenv.h"

namespace {
const bool g_ownDatabases = (kqtest::UseOwnDatabases(), true);
} // namespace
