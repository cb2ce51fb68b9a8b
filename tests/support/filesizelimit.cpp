/*
 * Forks a child that ignores SIGXFSZ, caps its file size and only then runs the work, whose answer
 * returns as the exit status; 100 means the cap was refused.
 */
#include "filesizelimit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kqtest {

int RunWithFileSizeLimit(long limit, const std::function<int()>& work)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(100);
        // _exit skips exit handlers and buffers inherited from the parent.
        _exit(work() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace kqtest
