#pragma once
// A waitable event on Linux: manual- or auto-reset, settable from any thread, waitable with a
// time-out, on its own or together with others, and pollable through a file descriptor so that
// it can sit beside sockets and libcurl in one poll() call.

#include <cstddef>
#include <cstdint>
#include <mutex>

// Time-out value that means "wait without limit".
inline constexpr uint32_t PLATFORM_INFINITE = 0xFFFFFFFFu;

enum Platform_WaitResult : int
{
    PLATFORM_WAIT_SIGNALED = 0,
    PLATFORM_WAIT_TIMEOUT = -1,
    PLATFORM_WAIT_FAILED = -2,
};

class Platform_CEvent
{
public:
    // A manual-reset event stays set until Reset; an auto-reset event is reset by the one
    // waiter that it releases.
    explicit Platform_CEvent(bool manualReset = false, bool initiallySet = false);
    ~Platform_CEvent();
    Platform_CEvent(const Platform_CEvent&) = delete;
    Platform_CEvent& operator=(const Platform_CEvent&) = delete;

    // False when the kernel refused the descriptor; every other call then fails.
    bool IsValid() const { return m_fd >= 0; }
    bool IsManualReset() const { return m_manualReset; }

    bool Set();
    bool Reset();
    // The state without consuming it.
    bool IsSet() const;
    // Wait(0) without the poll: an auto-reset event is consumed when set.
    bool TryTake();

    // PLATFORM_WAIT_SIGNALED, PLATFORM_WAIT_TIMEOUT or PLATFORM_WAIT_FAILED.
    int Wait(uint32_t timeoutMs);

    // Waits until one of the events is set and returns its index (the lowest set index wins,
    // and only that event is consumed), or PLATFORM_WAIT_TIMEOUT / PLATFORM_WAIT_FAILED. Null
    // entries are skipped; no valid event at all fails.
    static int WaitAny(Platform_CEvent* const* events, size_t count, uint32_t timeoutMs);

    // Readable exactly while the event is set. Pollers of an auto-reset event call TryTake
    // after the descriptor turns readable, since another waiter may have taken the signal.
    int GetFd() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_manualReset;
    bool m_set = false; // mirrors the descriptor's counter (1 while set), guarded by m_lock
    mutable std::mutex m_lock;
};
