/*
 * Lists the process's threads by reading each task's comm file under /proc, and waits for given
 * names to vanish from that list by polling it through Test_WaitUntil.
 */
#include "TestThreads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

std::vector<std::string> Test_ThreadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a task folder that cannot be opened leaves the iterator at its end and
    // gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec))
    {
        std::ifstream in(entry.path() / "comm");
        std::string sName;
        if (std::getline(in, sName))
            names.push_back(sName);
    }
    return names;
}

bool Test_NoThreadNamed(const std::vector<std::string>& names, int nBoundMs)
{
    return Test_WaitUntil(
        [&] {
            // The list is read afresh on every poll, because a joined thread leaves it only after
            // a moment.
            const std::vector<std::string> now = Test_ThreadNames();
            return std::none_of(now.begin(), now.end(), [&](const std::string& s) {
                return std::find(names.begin(), names.end(), s) != names.end();
            });
        },
        nBoundMs);
}
