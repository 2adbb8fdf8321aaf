#include "TestThreads.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

std::vector<std::string> Test_ThreadNames()
{
    std::vector<std::string> names;
    std::error_code ec;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nBoundMs);
    for (;;)
    {
        const std::vector<std::string> now = Test_ThreadNames();
        const bool bAny = std::any_of(now.begin(), now.end(), [&](const std::string& s) {
            return std::find(names.begin(), names.end(), s) != names.end();
        });
        if (!bAny)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
