#pragma once
// Memory figures of the machine and of the running process, read from the kernel (/proc and
// the process's resource limits) for the system information the panel can show. Plain
// functions without state; any thread.

#include <cstdint>
#include <string>

// Memory of the machine and of the process, in bytes (0 when unknown).
struct Platform_SSystemMemory
{
    uint32_t m_nLoadPercent = 0;  // share of physical memory in use, 0..100
    uint64_t m_nTotalPhys = 0;
    uint64_t m_nAvailPhys = 0;
    uint64_t m_nTotalVirtual = 0; // the process's address space: its limit, or 2^47
    uint64_t m_nAvailVirtual = 0; // of that, what the process does not map yet
};

// Reads the machine's and the process's memory; false, memory unchanged, when /proc/meminfo is
// unreadable or names no total.
bool Platform_ReadSystemMemory(Platform_SSystemMemory& memory);
// The physical figures of a /proc/meminfo text ("Key: n kB" lines; MemFree stands in for a
// missing MemAvailable, and available never exceeds total); false, memory unchanged, without
// a MemTotal above 0.
bool Platform_ParseMemInfo(const std::string& sText, Platform_SSystemMemory& memory);
