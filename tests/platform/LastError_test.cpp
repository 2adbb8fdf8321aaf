/*
 * Checks the thread-local last-error value: a plain set, a set from errno (either the current
 * errno or a given code, also returned), and that a new thread starts at 0 while its writes never
 * reach the main thread.
 */
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

TEST(LastError, SetAndSetFromErrno)
{
    Platform_SetLastError(5);
    EXPECT_EQ(Platform_GetLastError(), 5u);
    errno = EACCES;
    EXPECT_EQ(Platform_SetLastErrorFromErrno(), static_cast<uint32_t>(EACCES));
    EXPECT_EQ(Platform_GetLastError(), static_cast<uint32_t>(EACCES));
    EXPECT_EQ(Platform_SetLastErrorFromErrno(EPIPE), static_cast<uint32_t>(EPIPE));
    EXPECT_EQ(Platform_GetLastError(), static_cast<uint32_t>(EPIPE));
}

TEST(LastError, IsPerThread)
{
    Platform_SetLastError(42);
    uint32_t seenInThread = 99, afterSetInThread = 0;
    std::thread t([&] {
        seenInThread = Platform_GetLastError();
        Platform_SetLastError(7);
        afterSetInThread = Platform_GetLastError();
    });
    t.join();
    EXPECT_EQ(seenInThread, 0u);
    EXPECT_EQ(afterSetInThread, 7u);
    EXPECT_EQ(Platform_GetLastError(), 42u);
}
