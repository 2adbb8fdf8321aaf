#pragma once
// Waiting for one descriptor until a deadline, for the socket and TLS layers: poll() restarted
// after signals and woken early, always measured against one steady deadline so that a busy
// peer cannot stretch a time-out.

#include <chrono>

enum class Platform_PollResult
{
    Ready,   // the events, or an error or hang-up that the next call on the descriptor reports
    Timeout, // the deadline passed first
    Failed,  // poll() failed or the descriptor is not open; errno tells why
};

Platform_PollResult Platform_PollUntil(int fd, short events, bool infinite,
                                       std::chrono::steady_clock::time_point deadline);

// The time-out for one poll() call that must end by the deadline: -1 without limit, 0 once the
// deadline has passed, else the milliseconds left.
int Platform_PollWaitMs(bool infinite, std::chrono::steady_clock::time_point deadline);
