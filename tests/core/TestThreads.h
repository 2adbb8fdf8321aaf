#pragma once
// The threads of the test process by their kernel names (the first 15 bytes that
// Core_CreateThread gives the kernel), for tests that check an owner joined what it started.

#include <string>
#include <vector>

// The kernel names of the process's threads now, the calling thread's included.
std::vector<std::string> Test_ThreadNames();
// Waits (at most nBoundMs, a safety limit) until no thread of the process bears any of the
// names; true when none does. A thread that was joined can linger for a moment in the task
// list, which is why it waits.
bool Test_NoThreadNamed(const std::vector<std::string>& names, int nBoundMs = 5000);
