/*
 * Checks that Platform_GetThrowSite, called inside a catch block, returns the frames recorded when
 * the exception being handled was thrown. It must return nothing when the handled exception is not
 * the one last recorded, or when called outside any handler.
 */
#include "platform/StackWalk.h"
#include "platform/ThrowSite.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

// extern "C" makes the symbol lookup return this plain name, and noinline keeps the function as
// its own frame.
extern "C" __attribute__((noinline)) void ThrowSiteTestThrower(int n)
{
    throw std::runtime_error("thrown " + std::to_string(n));
}

namespace
{
std::string SymbolOf(uintptr_t nReturnAddress)
{
    Platform_SymbolInfo info{};
    // The address is moved back one byte so it points into the call instruction rather than past
    // it. The lookup then finds the calling function even when the call is its last instruction.
    if (!Platform_LookupAddress(nReturnAddress - 1, &info) || !info.m_pszSymbol)
        return std::string();
    return info.m_pszSymbol;
}
} // namespace

TEST(ThrowSite, HandlerSeesTheStackOfTheThrowItHandles)
{
    try
    {
        ThrowSiteTestThrower(1);
    }
    catch (const std::exception&)
    {
        const uintptr_t* pFrames = nullptr;
        const int n = Platform_GetThrowSite(&pFrames);
        // More than one frame must be recorded, the first being inside the thrower.
        ASSERT_GT(n, 1);
        EXPECT_EQ(SymbolOf(pFrames[0]), "ThrowSiteTestThrower");
    }
}

TEST(ThrowSite, AnExceptionRaisedAgainLaterGetsNoStaleStack)
{
    std::exception_ptr pFirst;
    try
    {
        ThrowSiteTestThrower(2);
    }
    catch (...)
    {
        pFirst = std::current_exception();
    }
    try
    {
        ThrowSiteTestThrower(3);
    }
    catch (...)
    {
    }
    // The first exception raised again from its pointer: the stack noted last belongs to the
    // second one and must not be handed out for it.
    try
    {
        std::rethrow_exception(pFirst);
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "thrown 2");
        const uintptr_t* pFrames = nullptr;
        // The recorded stack belongs to the exception thrown with 3, so for the rethrown first
        // exception the count is 0.
        EXPECT_EQ(Platform_GetThrowSite(&pFrames), 0);
    }
}

TEST(ThrowSite, OutsideAHandlerThereIsNothing)
{
    const uintptr_t* pFrames = nullptr;
    EXPECT_EQ(Platform_GetThrowSite(&pFrames), 0);
    // A null out-pointer is accepted and still gives 0.
    EXPECT_EQ(Platform_GetThrowSite(nullptr), 0);
}
