/*
 * Checks the system helpers from core/SysFunc.h: file access modes, the administrator test,
 * parsing serial mode texts into a DCB, integer and floating-point math, and the allocation hooks.
 * AccessFixture builds a private temporary folder holding a writable and a read-only file before
 * each access test, and removes both files and the folder afterwards. The serial tests start from
 * a DCB filled with a known byte pattern. That way every field the parser writes, and every field
 * it leaves alone, can be seen. Most cases are tables whose rows are streamed into the failure
 * message.
 */
#include "core/SysFunc.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestTempDir.h"

namespace
{
// A temporary folder with one writable and one read-only file; removed afterwards.
class AccessFixture : public ::testing::Test
{
protected:
    // If SetUp fails at an ASSERT, it returns before the test body runs. TearDown still runs, and
    // its unlink and rmdir calls on paths that were never made fail without effect.
    void SetUp() override
    {
        // An empty result is taken to mean that no folder could be made.
        std::string pattern = Test_MakeTempDir("sysfunc_XXXXXX");
        ASSERT_FALSE(pattern.empty());
        m_dir = pattern;
        m_writable = m_dir + "/writable.txt";
        m_readOnly = m_dir + "/read-only.txt";
        // Both files are created empty with mode 0644 and closed at once; only their permission
        // bits matter to the tests.
        for (const std::string* p : {&m_writable, &m_readOnly})
        {
            const int fd = open(p->c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        // Clearing every write bit is what makes this file read-only for Core_Access, whichever
        // user runs the test.
        ASSERT_EQ(chmod(m_readOnly.c_str(), 0444), 0);
    }
    void TearDown() override
    {
        unlink(m_writable.c_str());
        unlink(m_readOnly.c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir, m_writable, m_readOnly;
};

// Every byte is 0xA5, so any field the parser never writes reads back as that pattern, for example
// DCBlength as 0xA5A5A5A5.
DCB Filled()
{
    DCB dcb;
    std::memset(&dcb, 0xA5, sizeof(dcb));
    return dcb;
}
} // namespace

TEST_F(AccessFixture, ModesByFileAttributes)
{
    // Runs the same as root: read-only is the absence of any write bit, not a permission test.
    struct Case
    {
        int nMode;
        // Expected results for the writable, read-only and missing file: 0 means granted, -1
        // refused.
        int nWritable, nReadOnly, nMissing;
    };
    // Mode 0 asks for existence only and fails just for the missing file. Any mode with bit 2
    // fails on the read-only file. Any mode with bit 1 fails on every file, even the writable one.
    const Case cases[] = {{0, 0, 0, -1},  {4, 0, 0, -1},   {2, 0, -1, -1},
                          {6, 0, -1, -1}, {1, -1, -1, -1}, {7, -1, -1, -1}};
    // This name lies inside the fixture folder but is never created.
    const std::string missing = m_dir + "/missing";
    for (const Case& c : cases)
    {
        EXPECT_EQ(Core_Access(m_writable.c_str(), c.nMode), c.nWritable) << c.nMode;
        EXPECT_EQ(Core_Access(m_readOnly.c_str(), c.nMode), c.nReadOnly) << c.nMode;
        EXPECT_EQ(Core_Access(missing.c_str(), c.nMode), c.nMissing) << c.nMode;
    }
    // The wide form converts the path; a folder exists too.
    const std::u16string wide(m_readOnly.begin(), m_readOnly.end());
    // The wide path is made by widening each byte, which gives the same path only while the
    // temporary path is ASCII.
    EXPECT_EQ(Core_Access(wide.c_str(), 4), 0);
    EXPECT_EQ(Core_Access(wide.c_str(), 2), -1);
    EXPECT_EQ(Core_Access(m_dir.c_str(), 0), 0);
    // A null wide path is refused with -1.
    EXPECT_EQ(Core_Access(static_cast<const char16_t*>(nullptr), 0), -1);

    // The seeded code shows that a successful call resets the last error to 0. A failing call
    // leaves a nonzero code.
    Platform_SetLastError(1234);
    EXPECT_EQ(Core_Access(m_writable.c_str(), 0), 0);
    EXPECT_EQ(Platform_GetLastError(), 0u); // reset first
    EXPECT_EQ(Core_Access(missing.c_str(), 0), -1);
    EXPECT_NE(Platform_GetLastError(), 0u);
}

TEST(SysFunc, AdministratorIsTheEffectiveRootUser)
{
    // True exactly when the effective user id is 0, whatever the real user id is.
    EXPECT_EQ(Core_IsAdministrator(), geteuid() == 0);
}

TEST(SerialMode, ParsesModeTexts)
{
    struct Case
    {
        const char* pszText;
        uint32_t nBaud;
        uint8_t nParity, nData, nStop;
        char handshake; // 0 none, 'p' hardware, 'x' software
    };
    // Short baud values map to full rates: 96 to 9600, 19 to 19200, 11 to 110, 30 to 300 and 48 to
    // 4800. Letters may be either case, blanks may surround fields, and an empty fifth field means
    // no handshake.
    const Case cases[] = {
        {"96,n,8,1", 9600, NOPARITY, 8, ONESTOPBIT, 0},
        {"19,E,7,1.5,x", 19200, EVENPARITY, 7, ONE5STOPBITS, 'x'},
        {"9600,N,8,1,", 9600, NOPARITY, 8, ONESTOPBIT, 0},
        {"9600 , o , 5 , 2 , P ", 9600, ODDPARITY, 5, TWOSTOPBITS, 'p'},
        {"11,m,6,1", 110, MARKPARITY, 6, ONESTOPBIT, 0},
        {"115200,S,8,1,X", 115200, SPACEPARITY, 8, ONESTOPBIT, 'x'},
        {"30,n,8,1", 300, NOPARITY, 8, ONESTOPBIT, 0},
        {"48,n,8,1", 4800, NOPARITY, 8, ONESTOPBIT, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh filled DCB for each row keeps one row's writes from hiding another row's
        // omissions.
        DCB dcb = Filled();
        ASSERT_TRUE(Core_BuildCommDCB(c.pszText, dcb)) << c.pszText;
        EXPECT_EQ(dcb.BaudRate, c.nBaud) << c.pszText;
        EXPECT_EQ(dcb.Parity, c.nParity) << c.pszText;
        EXPECT_EQ(dcb.ByteSize, c.nData) << c.pszText;
        EXPECT_EQ(dcb.StopBits, c.nStop) << c.pszText;
        // With 'p', CTS and DSR output flow are on and DTR and RTS use handshake. In every other
        // case both lines are set to enable, so the parser writes these four fields in every row.
        EXPECT_EQ(dcb.fOutxCtsFlow, c.handshake == 'p' ? 1u : 0u) << c.pszText;
        EXPECT_EQ(dcb.fOutxDsrFlow, c.handshake == 'p' ? 1u : 0u) << c.pszText;
        EXPECT_EQ(dcb.fDtrControl, c.handshake == 'p' ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE)
            << c.pszText;
        EXPECT_EQ(dcb.fRtsControl, c.handshake == 'p' ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE)
            << c.pszText;
        // With 'x', XON/XOFF is on for both output and input.
        EXPECT_EQ(dcb.fOutX, c.handshake == 'x' ? 1u : 0u) << c.pszText;
        EXPECT_EQ(dcb.fInX, c.handshake == 'x' ? 1u : 0u) << c.pszText;
        // Nothing else is touched.
        EXPECT_EQ(dcb.DCBlength, 0xA5A5A5A5u);
        // This one-bit field lies in untouched filled bytes and is expected to read as 1.
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(static_cast<unsigned char>(dcb.XonChar), 0xA5);
        EXPECT_EQ(dcb.wReserved1, 0xA5A5);
    }
    DCB dcb = Filled();
    EXPECT_TRUE(Core_BuildCommDCB(u"96,n,8,1", dcb)); // wide form
    EXPECT_EQ(dcb.BaudRate, 9600u);
}

TEST(SerialMode, RefusesWhatDoesNotFit)
{
    // Each row breaks one rule: data bits outside 5 to 8, stray text, stop bits other than 1, 1.5
    // or 2, an unknown parity, too few or too many fields, an empty baud, a semicolon, an unknown
    // handshake, a baud too large, or an empty text.
    const char* const bad[] = {
        "9600,N,9,1",        "9600,N,4,1", "9600,N,8,1 x", "9600,N,8,3",   "9600,Q,8,1",
        "9600,N,8",          ",N,8,1",     "9600;N,8,1",   "9600,N,8,1,z", "9600,N,8,1,x,y",
        "99999999999,N,8,1", "",           "9600,N,8,1.6",
    };
    for (const char* psz : bad)
    {
        DCB dcb = Filled();
        EXPECT_FALSE(Core_BuildCommDCB(psz, dcb)) << psz;
    }
    DCB dcb = Filled();
    EXPECT_FALSE(Core_BuildCommDCB(static_cast<const char*>(nullptr), dcb));
    // Fields read before the failure keep their new values.
    EXPECT_FALSE(Core_BuildCommDCB("96,n,9,1", dcb));
    // The baud rate and parity of "96,n,9,1" were stored before the data bits failed, so after a
    // false result the DCB cannot be assumed unchanged.
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.Parity, NOPARITY);
}

TEST(SysMath, GcdAndLcm)
{
    struct Case
    {
        uint32_t a, b, gcd;
        // The LCM is 64-bit because the product of two 32-bit values can need up to 64 bits.
        uint64_t lcm;
    };
    // The zero rows fix the conventions: gcd(0,n) is n, gcd(0,0) is 0, and any LCM with a zero
    // argument is 0.
    const Case cases[] = {
        {0, 7, 7, 0},
        {7, 0, 7, 0},
        {0, 0, 0, 0},
        {12, 18, 6, 36},
        {4, 6, 2, 12},
        {17, 5, 1, 85},
        {1u << 31, 1u << 20, 1u << 20, 1u << 31},
        // The product exceeds 32 bits: no wrap.
        {4000000000u, 3999999999u, 1, 4000000000ULL * 3999999999ULL},
        {65536u * 3, 65536u * 5, 65536, 65536ULL * 15},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Core_Gcd(c.a, c.b), c.gcd) << c.a << " " << c.b;
        // Swapping the arguments must give the same GCD.
        EXPECT_EQ(Core_Gcd(c.b, c.a), c.gcd);
        EXPECT_EQ(Core_Lcm(c.a, c.b), c.lcm) << c.a << " " << c.b;
    }
}

TEST(SysMath, RoundDecimals)
{
    // 1.25 is exact in binary, so rounding to one decimal really meets a half and gives 1.3.
    EXPECT_NEAR(Core_RoundDecimals(1.25, 1), 1.3, 1e-15);
    EXPECT_EQ(Core_RoundDecimals(2.5, 0), 3.0);
    EXPECT_EQ(Core_RoundDecimals(-2.5, 0), -2.0); // halves up
    // 2.4 comes back as 2.0, not 0 as rounding to thousands would give.
    EXPECT_EQ(Core_RoundDecimals(2.4, -3), 2.0);
    EXPECT_NEAR(Core_RoundDecimals(3.14159, 3), 3.142, 1e-15);
    EXPECT_EQ(Core_RoundDecimals(0.0, 2), 0.0);
    // NaN and infinity pass through unchanged.
    EXPECT_TRUE(std::isnan(Core_RoundDecimals(std::nan(""), 2)));
    EXPECT_EQ(Core_RoundDecimals(INFINITY, 2), INFINITY);
    // Large values and many decimals come back unchanged instead of turning into inf or NaN.
    const double cases[] = {1e300, -1e300, 1.7976931348623157e308, 123.456, 1e-300, 5e15};
    for (double x : cases)
    {
        for (int n : {2, 15, 300, 400, 100000})
        {
            const double r = Core_RoundDecimals(x, n);
            EXPECT_TRUE(std::isfinite(r)) << x << " " << n;
            // For 123.456 with n = 2 the allowed error is 0.005 plus about 1.2e-13. The 1e-300
            // term keeps the bound above zero for tiny x with huge n.
            EXPECT_NEAR(r, x, std::fabs(x) * 1e-15 + std::pow(10.0, -n) * 0.5 + 1e-300) << x << " " << n;
        }
    }
}

TEST(SysMath, AlmostEqualAndConversions)
{
    // A difference of 2^-20 passes with 16 bits but fails with 24, so a larger count is stricter.
    EXPECT_TRUE(Core_IsAlmostEqual(1.0, 1.0 + std::ldexp(1.0, -20), 16));
    EXPECT_FALSE(Core_IsAlmostEqual(1.0, 1.0 + std::ldexp(1.0, -20), 24));
    EXPECT_TRUE(Core_IsAlmostEqual(0.0, 0.0, 52));
    EXPECT_TRUE(Core_IsAlmostEqual(-3.0, -3.0, 52));
    // Opposite signs, an infinity against a finite value, and NaN against NaN all count as
    // unequal.
    EXPECT_FALSE(Core_IsAlmostEqual(1.0, -1.0, 4));
    EXPECT_FALSE(Core_IsAlmostEqual(INFINITY, 1.0, 4));
    EXPECT_FALSE(Core_IsAlmostEqual(std::nan(""), std::nan(""), 4));
    // Extreme bit counts: a tolerance of everything or of nothing, never an overflowed exponent.
    EXPECT_TRUE(Core_IsAlmostEqual(1.0, 1.5, INT_MIN));
    EXPECT_FALSE(Core_IsAlmostEqual(1e-300, 2e-300, INT_MAX));
    // Even one unit in the last place at 1.0 counts as different when the count is INT_MAX.
    EXPECT_FALSE(Core_IsAlmostEqual(1.0, 1.0 + std::ldexp(1.0, -52), INT_MAX));

    EXPECT_EQ(Core_UInt64ToDouble(0), 0.0);
    EXPECT_EQ(Core_UInt64ToDouble(1ULL << 63), 9223372036854775808.0);
    // 2^64-1 has no exact double and rounds up to 2^64. By contrast 2^53+2 is even, so it is
    // exact.
    EXPECT_EQ(Core_UInt64ToDouble(~0ULL), 18446744073709551616.0);
    EXPECT_EQ(Core_UInt64ToDouble((1ULL << 53) + 2), 9007199254740994.0);
}

TEST(SysMath, InverseHyperbolicFunctions)
{
    // Small, negative and large arguments, where the plain formulas cancel or overflow.
    const double xs[] = {-1e10, -3.5, -1e-10, 0.0, 1e-10, 0.5, 2.0, 1e10, 1e200};
    for (double x : xs)
    {
        // The tolerance scales with |asinh(x)|, so at x = 0 the result must be exactly 0.
        EXPECT_NEAR(Core_Asinh(x), std::asinh(x), std::fabs(std::asinh(x)) * 1e-15) << x;
        EXPECT_NEAR(std::sinh(Core_Asinh(x)), x, std::fabs(x) * 1e-12) << x;
    }
    EXPECT_NEAR(Core_Asinh(-1e-10), -1e-10, 1e-25); // the formula alone loses six digits here
    // Just above 1 the answer is about 1.4e-6, and it must match to 1e-18.
    EXPECT_NEAR(Core_Acosh(1.0 + 1e-12), std::acosh(1.0 + 1e-12), 1e-18);
    EXPECT_NEAR(Core_Acosh(10.0), 2.993222846126381, 1e-15);
    // Arguments below 1 give NaN and atanh(1) gives infinity.
    EXPECT_TRUE(std::isnan(Core_Acosh(0.5)));
    EXPECT_NEAR(Core_Atanh(1e-12), 1e-12, 1e-27);
    EXPECT_NEAR(Core_Atanh(-0.5), -0.5493061443340549, 1e-15);
    EXPECT_EQ(Core_Atanh(1.0), INFINITY);
}

TEST(SysFunc, AllocationHooks)
{
    void* p = Core_Malloc(64, "tests", 1);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0, 64);
    Core_Free(p);
    // Freeing null is accepted.
    Core_Free(nullptr);
    Core_StartupHook();
    Core_ShutdownHook();
    Core_SetThreadHookContext(42);
    // The value set above is not what the getter returns; it reads 0.
    EXPECT_EQ(Core_GetThreadHookContext(), 0u);
    tagCORE_ALLOCSTATS stats;
    // The 0xFF filling shows that the zeros were written by the call, which returns the pointer it
    // was given.
    std::memset(&stats, 0xFF, sizeof(stats));
    EXPECT_EQ(Core_GetAllocStats(&stats), &stats);
    EXPECT_EQ(stats.nAllocations, 0u);
    EXPECT_EQ(stats.nCurrentBytes, 0u);
    // The count stays 0 even though Core_Malloc was called above.
    EXPECT_EQ(Core_GetAllocCount(), 0u);
}
