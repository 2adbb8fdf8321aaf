/*
 * Implements the helpers declared in core/SysFunc.h on a POSIX base: the root check and an access
 * test by file attributes through stat, a mode-text parser that fills a DCB, integer and
 * floating-point helpers, and allocation hooks. One template parses the mode text for both the
 * narrow and the UTF-16 entry point. It reads the fields left to right through small cursor
 * helpers, each taking the pointer by reference, so every step starts where the previous one
 * stopped.
 */
#include "core/SysFunc.h"

#include "core/TString.h"
#include "platform/LastError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

bool Core_IsAdministrator()
{
    return geteuid() == 0;
}

int Core_Access(const char* pszPathUtf8, int nMode)
{
    Platform_SetLastError(0);
    if (!pszPathUtf8)
    {
        Platform_SetLastErrorFromErrno(EINVAL);
        return -1;
    }
    struct stat st;
    // Only a path that stat can reach passes. A failure leaves errno's code as the last error, and
    // the mode is examined only after this.
    if (stat(pszPathUtf8, &st) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return -1;
    }
    switch (nMode)
    {
    case 0:
    case 4:
        return 0;
    case 2:
    case 6:
        // Read-only means no write bit for anybody; a permission test would let root pass.
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0 : -1;
    default:
        return -1;
    }
}

int Core_Access(const char16_t* pszPath, int nMode)
{
    if (!pszPath)
        return Core_Access(static_cast<const char*>(nullptr), nMode);
    return Core_Access(tstring(pszPath).ToUTF8().c_str(), nMode);
}

namespace
{
template <class C> void SkipBlanks(const C*& p)
{
    while (*p == ' ')
        ++p;
}

// Accumulates in 64 bits so that a value past the uint32_t range is caught before it wraps:
// "4294967296" fails on its last digit. At least one digit is required, and p stops on the first
// non-digit.
template <class C> bool ReadUnsigned(const C*& p, uint32_t& nValue)
{
    if (*p < '0' || *p > '9')
        return false;
    uint64_t n = 0;
    while (*p >= '0' && *p <= '9')
    {
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n > std::numeric_limits<uint32_t>::max())
            return false;
        ++p;
    }
    nValue = static_cast<uint32_t>(n);
    return true;
}

template <class C> bool Comma(const C*& p)
{
    SkipBlanks(p);
    if (*p != ',')
        return false;
    ++p;
    SkipBlanks(p);
    return true;
}

template <class C> bool BuildCommDCB(const C* p, DCB& dcb)
{
    Platform_SetLastError(0);
    if (!p)
        return false;

    uint32_t nBaud = 0;
    if (!ReadUnsigned(p, nBaud))
        return false;
    // Two-digit short forms expand to full rates: 96 becomes 9600 and 19 becomes 19200. Any other
    // number, 9600 itself included, is stored as written.
    switch (nBaud)
    {
    case 11:
        nBaud = 110;
        break;
    case 30:
        nBaud = 300;
        break;
    case 60:
        nBaud = 600;
        break;
    case 12:
        nBaud = 1200;
        break;
    case 24:
        nBaud = 2400;
        break;
    case 48:
        nBaud = 4800;
        break;
    case 96:
        nBaud = 9600;
        break;
    case 19:
        nBaud = 19200;
        break;
    default:
        break;
    }
    dcb.BaudRate = nBaud;

    if (!Comma(p))
        return false;
    switch (*p)
    {
    case 'E':
    case 'e':
        dcb.Parity = EVENPARITY;
        break;
    case 'M':
    case 'm':
        dcb.Parity = MARKPARITY;
        break;
    case 'N':
    case 'n':
        dcb.Parity = NOPARITY;
        break;
    case 'O':
    case 'o':
        dcb.Parity = ODDPARITY;
        break;
    case 'S':
    case 's':
        dcb.Parity = SPACEPARITY;
        break;
    default:
        return false;
    }
    ++p;

    if (!Comma(p))
        return false;
    uint32_t nData = 0;
    if (!ReadUnsigned(p, nData) || nData < 5 || nData > 8)
        return false;
    dcb.ByteSize = static_cast<uint8_t>(nData);

    if (!Comma(p))
        return false;
    // The 1.5 form is tested before a number is read, because ReadUnsigned would stop at the dot
    // and yield 1. The checks short-circuit, so a text ending right after "1" is never read past
    // its NUL.
    if (p[0] == '1' && p[1] == '.' && p[2] == '5')
    {
        dcb.StopBits = ONE5STOPBITS;
        p += 3;
    }
    else
    {
        uint32_t nStop = 0;
        if (!ReadUnsigned(p, nStop))
            return false;
        if (nStop == 1)
            dcb.StopBits = ONESTOPBIT;
        else if (nStop == 2)
            dcb.StopBits = TWOSTOPBITS;
        else
            return false;
    }

    SkipBlanks(p);
    C handshake = 0;
    // The handshake field is optional. Without a comma it stays 0, and a comma followed by nothing
    // also leaves it 0.
    if (*p == ',')
    {
        ++p;
        SkipBlanks(p);
        if (*p)
            handshake = *p++;
        SkipBlanks(p);
    }
    // No handshake, hardware ('p': the modem lines) or software ('x': XON/XOFF).
    bool hardware = false, software = false;
    switch (handshake)
    {
    case 0:
        break;
    case 'P':
    case 'p':
        hardware = true;
        break;
    case 'X':
    case 'x':
        software = true;
        break;
    default:
        return false;
    }
    // In hardware mode CTS, DSR, DTR and RTS pace the transfer; otherwise DTR and RTS are simply
    // held on. Example: "96,n,8,1" gives 9600 baud, no parity, 8 data bits, one stop bit and no
    // flow control.
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = hardware;
    dcb.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fOutX = software;
    dcb.fInX = software;
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    return *p == 0;
}
} // namespace

bool Core_BuildCommDCB(const char16_t* pszMode, DCB& dcb)
{
    return BuildCommDCB(pszMode, dcb);
}

bool Core_BuildCommDCB(const char* pszMode, DCB& dcb)
{
    return BuildCommDCB(pszMode, dcb);
}

double Core_UInt64ToDouble(uint64_t nValue)
{
    return static_cast<double>(nValue);
}

double Core_Acosh(double x)
{
    return std::acosh(x);
}

double Core_Asinh(double x)
{
    // ln(x + sqrt(x^2 + 1)) cancels for negative x and overflows for large |x|.
    return std::asinh(x);
}

double Core_Atanh(double x)
{
    return std::atanh(x);
}

uint32_t Core_Gcd(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return a | b;
    int nShift = 0;
    // Common factors of 2 are stripped and counted, then restored by the final shift. Example: 12
    // and 18 become 6 and 9 with one shift, a becomes 3, b steps 9, 6, 3, 0, and the result is 3
    // << 1 = 6.
    while (((a | b) & 1) == 0)
    {
        a >>= 1;
        b >>= 1;
        ++nShift;
    }
    while ((a & 1) == 0)
        a >>= 1;
    do
    {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b)
        {
            const uint32_t t = a;
            a = b;
            b = t;
        }
        b -= a;
    } while (b != 0);
    return a << nShift;
}

uint64_t Core_Lcm(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return 0;
    // Divide first: a / gcd * b always fits in 64 bits.
    return static_cast<uint64_t>(a / Core_Gcd(a, b)) * b;
}

double Core_RoundDecimals(double x, int n)
{
    if (x == 0.0 || !std::isfinite(x))
        return x;
    // From 2^52 on a double holds no fraction: nothing to round.
    constexpr double WHOLE = 4503599627370496.0;
    if (std::fabs(x) >= WHOLE)
        return x;
    if (n <= 0)
        return std::floor(x + 0.5);
    // 10^n by repeated squaring.
    double dPower = 1.0, dBase = 10.0;
    // Each pass squares the base and multiplies it in when the low bit of e is set: n = 3 gives 10
    // × 100 = 1000.
    for (int e = n; e > 0; e >>= 1)
    {
        if (e & 1)
            dPower *= dBase;
        dBase *= dBase;
    }
    const double dScaled = x * dPower;
    // More decimals than the value has (or 10^n beyond the range): it is already exact.
    if (!std::isfinite(dPower) || !std::isfinite(dScaled) || std::fabs(dScaled) >= WHOLE)
        return x;
    // Halves go toward +inf. Example: x = 1.25, n = 1 scales to 12.5, floor(13.0) is 13, and 13 /
    // 10 gives 1.3.
    return std::floor(dScaled + 0.5) / dPower;
}

bool Core_IsAlmostEqual(double a, double b, int nBits)
{
    if (a == b)
        return true;
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    // logb gives the base-2 exponent. Equal values have already returned, so at most one of them
    // is zero, and the larger exponent is finite.
    const double ea = std::logb(a), eb = std::logb(b);
    const double e = ea > eb ? ea : eb;
    // Formed wide and clamped: any bit count a caller passes must not overflow the exponent.
    const long long nExp = std::clamp(static_cast<long long>(e) - nBits, -4000LL, 4000LL);
    const double dTolerance = std::ldexp(1.0, static_cast<int>(nExp));
    // Example: a = 1.0, b = 1.0 + 2^-10, nBits = 8. Both exponents are 0, the tolerance is 2^-8,
    // and b lies inside it, so the result is true.
    return b >= a - dTolerance && b <= a + dTolerance;
}

void* Core_Malloc(size_t nSize, const char*, int)
{
    return std::malloc(nSize);
}

void Core_Free(void* p)
{
    std::free(p);
}

void Core_StartupHook() {}
void Core_ShutdownHook() {}

uintptr_t Core_GetThreadHookContext()
{
    return 0;
}

void Core_SetThreadHookContext(uintptr_t) {}

tagCORE_ALLOCSTATS* Core_GetAllocStats(tagCORE_ALLOCSTATS* pStats)
{
    if (pStats)
        std::memset(pStats, 0, sizeof(*pStats));
    return pStats;
}

size_t Core_GetAllocCount()
{
    return 0;
}
