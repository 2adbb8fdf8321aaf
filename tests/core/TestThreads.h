#pragma once
// Waiting for what other threads do, and the threads of the test process by their kernel names
// (the first 15 bytes that Core_CreateThread gives the kernel), for tests that check an owner
// joined what it started.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Polls the condition every millisecond until it holds (true) or nBoundMs passed (false). The
// bound is a safety limit for a test that would otherwise hang, never a measured time.
template <class F> bool Test_WaitUntil(F condition, int nBoundMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nBoundMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The kernel names of the process's threads now, the calling thread's included.
std::vector<std::string> Test_ThreadNames();
// Waits (at most nBoundMs) until no thread of the process bears any of the names; true when none
// does. A thread that was joined can linger for a moment in the task list, which is why it waits.
bool Test_NoThreadNamed(const std::vector<std::string>& names, int nBoundMs = 5000);
