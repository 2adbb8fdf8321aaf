/*
 * Fills the memory figures: physical memory parsed from the /proc/meminfo text, the process's
 * address space from its RLIMIT_AS limit, and its mapped size from VmSize in /proc/self/status.
 * Platform_ReadSystemMemory calls the parser first and stops when it fails, so the virtual figures
 * are written only together with the physical ones.
 */
#include "platform/SystemInfo.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool Platform_ParseMemInfo(const std::string& sText, Platform_SSystemMemory& memory)
{
    uint64_t nTotal = 0, nAvail = 0, nFree = 0;
    bool bTotal = false, bAvail = false;
    std::istringstream in(sText);
    std::string sLine;
    while (std::getline(in, sLine))
    {
        const size_t nColon = sLine.find(':');
        if (nColon == std::string::npos)
            continue;
        const std::string sKey = sLine.substr(0, nColon);
        // strtoull skips the spaces after the colon and stops at " kB"; a line without a number
        // gives 0.
        const unsigned long long nKb = std::strtoull(sLine.c_str() + nColon + 1, nullptr, 10);
        if (sKey == "MemTotal")
        {
            // Kilobytes to bytes; e.g. 2048 kB << 10 = 2097152.
            nTotal = nKb << 10;
            bTotal = true;
        }
        else if (sKey == "MemAvailable")
        {
            nAvail = nKb << 10;
            bAvail = true;
        }
        else if (sKey == "MemFree")
            nFree = nKb << 10;
    }
    if (!bTotal || nTotal == 0)
        return false;
    // Kernels before 3.14 have no MemAvailable: free memory is the nearest figure.
    memory.m_nTotalPhys = nTotal;
    memory.m_nAvailPhys = std::min(bAvail ? nAvail : nFree, nTotal);
    // Example: 8 GiB total and 2 GiB available give (8 - 2) * 100 / 8 = 75; the division
    // truncates.
    memory.m_nLoadPercent = static_cast<uint32_t>((nTotal - memory.m_nAvailPhys) * 100 / nTotal);
    return true;
}

bool Platform_ReadSystemMemory(Platform_SSystemMemory& memory)
{
    std::ifstream meminfo("/proc/meminfo");
    std::stringstream text;
    // A file that did not open leaves the text empty, which the parser rejects.
    text << meminfo.rdbuf();
    if (!Platform_ParseMemInfo(text.str(), memory))
        return false;
    // The process's address space: its limit, or the user half of a 48-bit space.
    uint64_t nSpace = uint64_t(1) << 47;
    struct rlimit limit;
    // An unlimited address space keeps the 2^47 figure.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        nSpace = limit.rlim_cur;
    uint64_t nUsed = 0;
    std::ifstream status("/proc/self/status");
    std::string sLine;
    while (std::getline(status, sLine))
    {
        if (sLine.rfind("VmSize:", 0) == 0)
        {
            // The number starts after the 7 characters of "VmSize:"; its kB value is turned into
            // bytes.
            nUsed = std::strtoull(sLine.c_str() + 7, nullptr, 10) << 10;
            break;
        }
    }
    memory.m_nTotalVirtual = nSpace;
    // Clamped at 0 so a mapped size above the limit cannot wrap around.
    memory.m_nAvailVirtual = nUsed < nSpace ? nSpace - nUsed : 0;
    return true;
}
