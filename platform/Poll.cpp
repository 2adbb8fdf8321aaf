/*
 * Turns a steady-clock deadline into poll() time-outs and waits on one descriptor until it is
 * ready, the deadline passes or poll fails. Every round recomputes the time left, so EINTR
 * restarts and early wake-ups never lengthen the total wait.
 */
#include "platform/Poll.h"

#include <cerrno>
#include <poll.h>

int Platform_PollWaitMs(bool infinite, std::chrono::steady_clock::time_point deadline)
{
    if (infinite)
        return -1;
    // duration_cast truncates: 2.7 ms left counts as 2 and is returned as 3. More than INT_MAX
    // milliseconds is capped, since poll takes an int.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0)
        return 0;
    // One millisecond more, so that a wake-up just before the deadline does not spin.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left) + 1;
}

Platform_PollResult Platform_PollUntil(int fd, short events, bool infinite,
                                       std::chrono::steady_clock::time_point deadline)
{
    for (;;)
    {
        const int wait = Platform_PollWaitMs(infinite, deadline);
        if (wait == 0)
            return Platform_PollResult::Timeout;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, wait);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return Platform_PollResult::Failed;
        }
        if (n == 0)
            continue; // the deadline check above ends the loop
        // POLLNVAL means fd is not open and is turned into Failed with errno EBADF. POLLERR and
        // POLLHUP fall through to Ready.
        if (p.revents & POLLNVAL)
        {
            errno = EBADF;
            return Platform_PollResult::Failed;
        }
        return Platform_PollResult::Ready;
    }
}
