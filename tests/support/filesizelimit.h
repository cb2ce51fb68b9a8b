#pragma once
// A full disk for one piece of work: the work runs in a forked child whose files may not grow
// past a limit, so its writes fail the way they do on a full disk (works as root too, unlike a
// read-only folder).

#include <functional>

namespace kqtest {

// Runs work in a child process whose files may grow to at most limit bytes (writes beyond
// fail with EFBIG instead of killing the child) and returns work's answer (its low 8 bits); -1
// when the child did not end normally.
int RunWithFileSizeLimit(long limit, const std::function<int()>& work);

} // namespace kqtest
