// Names for the frames of a fault report, taken apart without the heap.

#include "platform/StackWalk.h"

#include <gtest/gtest.h>

#include <string>

// Mangled names go in and their plain qualified names come out: free functions, nested names,
// const members, constructors, destructors, std names, and clone suffixes such as .cold that are
// kept. Templates and malformed or truncated input fail and leave the input unchanged.
TEST(DemangleNameNoAlloc, Table)
{
    struct Case
    {
        const char* m_pszIn;
        bool m_bOk;
        const char* m_pszOut;
    };
    // On failure the buffer receives the input exactly as given. The last case's length prefix is
    // too large for any integer the parser could hold.
    static const Case s_cases[] = {
        {"_Z20CallStackProbeTargeti", true, "CallStackProbeTarget"},
        {"_Z3foov", true, "foo"},
        {"_ZL6helperPKc", true, "helper"},
        {"_ZN2ns5Inner4workEv", true, "ns::Inner::work"},
        {"_ZNK2ns5Inner4readEv", true, "ns::Inner::read"},
        {"_ZN5ClassC2Ev", true, "Class::Class"},
        {"_ZN5ClassD1Ev", true, "Class::~Class"},
        {"_ZNSt6vectorIiSaIiEE9push_backEOi", false, "_ZNSt6vectorIiSaIiEE9push_backEOi"},
        {"_ZSt9terminatev", true, "std::terminate"},
        {"_ZNSt9exceptionD2Ev", true, "std::exception::~exception"},
        {"_Z3maxIiET_S0_S0_", false, "_Z3maxIiET_S0_S0_"},
        {"_Z3foov.cold", true, "foo.cold"},
        {"_ZN2ns3barEv.constprop.0", true, "ns::bar.constprop.0"},
        {"main", false, "main"},
        {"_Z", false, "_Z"},
        {"_Z9tooShort", false, "_Z9tooShort"},
        {"_ZN2ns", false, "_ZN2ns"},
        {"_ZN2nsC1Ev", true, "ns::ns"},
        {"_ZNC1Ev", false, "_ZNC1Ev"},
        {"_Z99999999999999999999x", false, "_Z99999999999999999999x"},
    };
    for (const Case& c : s_cases)
    {
        // 64 bytes are enough for every output in the table.
        char buf[64];
        EXPECT_EQ(Platform_DemangleNameNoAlloc(c.m_pszIn, buf, sizeof(buf)), c.m_bOk) << c.m_pszIn;
        EXPECT_STREQ(buf, c.m_pszOut) << c.m_pszIn;
    }
}

TEST(DemangleNameNoAlloc, SmallBufferNeverOverflows)
{
    char buf[8];
    // Filling the buffer with 'x' shows whether anything is written past the size of 6 that is
    // passed in.
    memset(buf, 'x', sizeof(buf));
    // The name does not fit: the decorated input is given, cut and terminated.
    EXPECT_FALSE(Platform_DemangleNameNoAlloc("_ZN9Namespace8FunctionEv", buf, 6));
    // A size of 6 holds 5 characters plus the terminator.
    EXPECT_STREQ(buf, "_ZN9N");
    // The byte just past the given size is untouched.
    EXPECT_EQ(buf[6], 'x');
    // A null name yields an empty string and false; a null buffer yields false.
    EXPECT_FALSE(Platform_DemangleNameNoAlloc(nullptr, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(Platform_DemangleNameNoAlloc("_Z3foov", nullptr, 0));
}
