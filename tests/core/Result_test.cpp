#include "core/Result.h"

#include "core/StrFunc.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

TEST(Result, NamesAsSpelledAndUnknownCodes)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "CORE_RESULT_OK"},
        {2, "CORE_RESULT_BUFFER_TOO_SMALL"},
        {12, "CORE_RESULT_ALREADY_EXIST"},
        {15, "CORE_RESULT_OUF_OF_BOUNDS"},
        {17, "CORE_RESULT_END_REACHED"},
        {26, "CORE_RESULT_ALREADY_RUNNING"},
        {27, "???"},
        {-1, "???"},
        {1000, "???"},
        {INT32_MIN, "???"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(Core_GetResultNameA(c.code), c.name) << c.code;
        EXPECT_EQ(Core_Utf16ToUtf8(Core_GetResultNameW(c.code)), c.name) << c.code;
    }
    // Every code has a distinct name, identical in both tables.
    for (int32_t i = 0; i < CORE_RESULT_COUNT; ++i)
    {
        EXPECT_EQ(Core_Utf16ToUtf8(Core_GetResultNameW(i)), Core_GetResultNameA(i));
        for (int32_t j = 0; j < i; ++j)
            EXPECT_STRNE(Core_GetResultNameA(i), Core_GetResultNameA(j));
    }
}

TEST(Result, CaptureStoresTheThreadsErrorState)
{
    errno = ENOENT;
    Platform_SetLastError(1234);
    // The fields are prefilled with -1, 9 and 9 so that each one is shown to be overwritten.
    tagCORE_ERRORINFO info{-1, 9, 9};
    Core_CaptureErrorInfo(&info);
    EXPECT_EQ(info.m_nErrno, ENOENT);
    // m_nDosErrno holds the same value as errno here.
    EXPECT_EQ(info.m_nDosErrno, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(info.m_nLastError, 1234u);
    // The capture itself changes nothing.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Platform_GetLastError(), 1234u);
    Core_CaptureErrorInfo(nullptr); // accepted, no effect
    // Three 4-byte fields, 12 bytes in all.
    static_assert(sizeof(tagCORE_ERRORINFO) == 12);
}

TEST(Result, CaptureSeesOnlyTheCallingThread)
{
    Platform_SetLastError(77);
    tagCORE_ERRORINFO other{};
    std::thread t([&] {
        errno = 0;
        Core_CaptureErrorInfo(&other);
    });
    t.join();
    // The new thread's last-error value reads 0, not the 77 the main thread set.
    EXPECT_EQ(other.m_nLastError, 0u);
    EXPECT_EQ(Platform_GetLastError(), 77u);
}
