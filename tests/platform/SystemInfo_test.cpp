/*
 * Checks the memory-figure parser on fixed texts in the kernel's meminfo format, then checks the
 * live reader against the running machine and process. The parse fills physical totals, the
 * available amount and a load percent, and leaves the virtual figures alone. Without a MemTotal
 * line, the parse fails and changes nothing.
 */
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace
{

TEST(SystemInfo, MemoryFiguresFromTheKernelText)
{
    struct Case
    {
        const char* m_pszText;
        bool m_bOk;
        uint32_t m_nLoad;
        uint64_t m_nAvailKb;
    };
    // Load is the unavailable share of the total. 250 of 1000 kB available gives 75. Without
    // MemAvailable, MemFree stands in: 400 of 1000 gives 60. A total of zero fails.
    const Case cases[] = {
        {"MemTotal:       1000 kB\nMemFree:  100 kB\nMemAvailable:   250 kB\n", true, 75, 250},
        {"MemTotal: 1000 kB\nMemFree: 400 kB\n", true, 60, 400}, // old kernels: no MemAvailable
        {"MemFree: 400 kB\n", false, 0, 0},
        {"", false, 0, 0},
        {"MemTotal: 0 kB\n", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        Platform_SSystemMemory memory;
        EXPECT_EQ(Platform_ParseMemInfo(c.m_pszText, memory), c.m_bOk) << c.m_pszText;
        if (c.m_bOk)
        {
            EXPECT_EQ(memory.m_nLoadPercent, c.m_nLoad) << c.m_pszText;
            // The parse stores bytes, so shifting by 10 turns the result back into kB.
            EXPECT_EQ(memory.m_nAvailPhys >> 10, c.m_nAvailKb) << c.m_pszText;
        }
    }
    Platform_SSystemMemory memory;
    ASSERT_TRUE(Platform_ReadSystemMemory(memory));
    EXPECT_GT(memory.m_nTotalPhys, 0u);
    EXPECT_LE(memory.m_nAvailPhys, memory.m_nTotalPhys);
    EXPECT_LE(memory.m_nAvailVirtual, memory.m_nTotalVirtual);
}

TEST(SystemInfo, MemInfoEdgesAndWhatAParseLeavesAlone)
{
    // Available is capped at the total, which makes the load 0. If nothing is available, the load
    // is 100. "MemAvailable 9 kB" has no colon, so it is skipped and counts as nothing available.
    const struct
    {
        const char* m_pszName;
        const char* m_pszText;
        bool m_bOk;
        uint64_t m_nTotal;
        uint64_t m_nAvail;
        uint32_t m_nLoad;
    } cases[] = {
        {"available above total is capped", "MemTotal: 100 kB\nMemAvailable: 500 kB\n", true, 100u << 10, 100u << 10,
         0},
        {"nothing free", "MemTotal: 8 kB\n", true, 8u << 10, 0, 100},
        {"lines without a colon are skipped", "garbage\nMemTotal: 10 kB\n\nMemAvailable 9 kB\n", true, 10u << 10, 0,
         100},
        {"no total leaves the figures alone", "MemFree: 100 kB\nMemAvailable: 100 kB\n", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Platform_SSystemMemory memory;
        // A marker value: a successful or failed parse must leave it at 7.
        memory.m_nTotalVirtual = 7; // untouched by the parse
        EXPECT_EQ(Platform_ParseMemInfo(c.m_pszText, memory), c.m_bOk) << c.m_pszName;
        // On failure the figures keep their default values, which the cases give as zero.
        EXPECT_EQ(memory.m_nTotalPhys, c.m_nTotal) << c.m_pszName;
        EXPECT_EQ(memory.m_nAvailPhys, c.m_nAvail) << c.m_pszName;
        EXPECT_EQ(memory.m_nLoadPercent, c.m_nLoad) << c.m_pszName;
        EXPECT_EQ(memory.m_nTotalVirtual, 7u) << c.m_pszName;
    }
}

TEST(SystemInfo, TheRunningMachineAndProcessHaveMemory)
{
    Platform_SSystemMemory memory;
    ASSERT_TRUE(Platform_ReadSystemMemory(memory));
    EXPECT_GT(memory.m_nTotalPhys, 0u);
    EXPECT_LE(memory.m_nAvailPhys, memory.m_nTotalPhys);
    EXPECT_LE(memory.m_nLoadPercent, 100u);
    EXPECT_GT(memory.m_nTotalVirtual, 0u);
    // This process maps something: its address space is not all free.
    EXPECT_LT(memory.m_nAvailVirtual, memory.m_nTotalVirtual);
    struct rlimit limit;
    // The exact total is checked only when the address-space limit is unlimited; the expected
    // value is exactly 1 << 47 bytes.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY)
    {
        EXPECT_EQ(memory.m_nTotalVirtual, uint64_t(1) << 47);
    }
}

} // namespace
