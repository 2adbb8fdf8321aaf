/*
 * Builds each event on a non-blocking eventfd whose counter is 1 while set and 0 while clear, with
 * m_set mirroring it under a mutex so the counter never passes 1. Set writes 1, Reset and an
 * auto-reset take read it back to 0, and WaitAny polls the descriptors, then claims a signal
 * through TryTake.
 */
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/Poll.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Adds one to the descriptor's counter, or reads it back to zero; restarted after signals.
bool TransferCounter(int fd, bool add)
{
    uint64_t value = 1;
    ssize_t n;
    do
    {
        // On the non-blocking descriptor a read at zero or a write that would overflow fails with
        // EAGAIN instead of blocking, and the call reports false.
        n = add ? write(fd, &value, sizeof value) : read(fd, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof value);
}

} // namespace

Platform_CEvent::Platform_CEvent(bool manualReset, bool initiallySet) : m_manualReset(manualReset)
{
    m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd >= 0 && initiallySet)
        Set();
}

Platform_CEvent::~Platform_CEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool Platform_CEvent::Set()
{
    if (m_fd < 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // An already set event is not written again, keeping the counter at 1 so that one read clears
    // it.
    if (m_set)
        return true;
    if (!TransferCounter(m_fd, true))
        return false;
    m_set = true;
    return true;
}

bool Platform_CEvent::Reset()
{
    if (m_fd < 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_set)
        return true;
    if (!TransferCounter(m_fd, false))
        return false;
    m_set = false;
    return true;
}

bool Platform_CEvent::IsSet() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

bool Platform_CEvent::TryTake()
{
    if (m_fd < 0)
        return false;
    if (m_manualReset)
        return IsSet();
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_set)
        return false;
    if (!TransferCounter(m_fd, false))
        return false;
    m_set = false;
    return true;
}

int Platform_CEvent::Wait(uint32_t timeoutMs)
{
    Platform_CEvent* self = this;
    int r = WaitAny(&self, 1, timeoutMs);
    return r >= 0 ? PLATFORM_WAIT_SIGNALED : r;
}

int Platform_CEvent::WaitAny(Platform_CEvent* const* events, size_t count, uint32_t timeoutMs)
{
    if (events == nullptr)
        return PLATFORM_WAIT_FAILED;
    std::vector<pollfd> fds;
    fds.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (events[i] != nullptr && events[i]->IsValid())
            fds.push_back({events[i]->m_fd, POLLIN, 0});
    }
    if (fds.empty())
        return PLATFORM_WAIT_FAILED;

    const bool infinite = timeoutMs == PLATFORM_INFINITE;
    // The deadline is fixed before the loop, so passes restarted after EINTR or after losing an
    // auto-reset signal to another waiter measure against the same end rather than a fresh
    // time-out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    for (;;)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (events[i] != nullptr && events[i]->TryTake())
                return static_cast<int>(i);
        }
        const int wait = Platform_PollWaitMs(infinite, deadline);
        if (wait == 0)
        {
            // One last look: the time-out never hides a signal that is already there.
            return PLATFORM_WAIT_TIMEOUT;
        }
        int n = poll(fds.data(), fds.size(), wait);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return PLATFORM_WAIT_FAILED;
        }
        for (const pollfd& p : fds)
        {
            // POLLNVAL marks a polled descriptor that is not open, POLLERR a descriptor error;
            // either ends the wait as a failure instead of looping.
            if (p.revents & (POLLERR | POLLNVAL))
                return PLATFORM_WAIT_FAILED;
        }
        // On n == 0 the loop re-checks the events and then ends on the deadline; on n > 0 a
        // competing waiter may have taken an auto-reset signal first, so the loop looks again.
    }
}
