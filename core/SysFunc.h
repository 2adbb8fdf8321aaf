#pragma once
// Small system functions: the administrator check, an access test, the serial-port mode parser,
// numeric helpers and the allocation hooks of the library.

#include <cstddef>
#include <cstdint>

// Whether the process runs with administrator rights (effective user id 0).
bool Core_IsAdministrator();

// Access test by file attributes: mode 0 existence, 4 read, 2 write, 6 read and write. 0 when
// allowed, -1 when the path cannot be read or (modes 2 and 6) the file is read-only (no write bit
// for anybody; a test by write permission would always pass for the administrator). Any other
// mode gives -1. Resets the thread's last error to 0 first.
int Core_Access(const char16_t* pszPath, int nMode);
int Core_Access(const char* pszPathUtf8, int nMode);

// Serial-port control block: the fields the mode parser fills, with the platform's names.
enum : uint8_t
{
    NOPARITY = 0,
    ODDPARITY = 1,
    EVENPARITY = 2,
    MARKPARITY = 3,
    SPACEPARITY = 4,
};
enum : uint8_t
{
    ONESTOPBIT = 0,
    ONE5STOPBITS = 1,
    TWOSTOPBITS = 2,
};
enum : uint32_t
{
    DTR_CONTROL_DISABLE = 0,
    DTR_CONTROL_ENABLE = 1,
    DTR_CONTROL_HANDSHAKE = 2,
    RTS_CONTROL_DISABLE = 0,
    RTS_CONTROL_ENABLE = 1,
    RTS_CONTROL_HANDSHAKE = 2,
    RTS_CONTROL_TOGGLE = 3,
};

struct DCB
{
    uint32_t DCBlength;
    uint32_t BaudRate;
    uint32_t fBinary : 1;
    uint32_t fParity : 1;
    uint32_t fOutxCtsFlow : 1;
    uint32_t fOutxDsrFlow : 1;
    uint32_t fDtrControl : 2;
    uint32_t fDsrSensitivity : 1;
    uint32_t fTXContinueOnXoff : 1;
    uint32_t fOutX : 1;
    uint32_t fInX : 1;
    uint32_t fErrorChar : 1;
    uint32_t fNull : 1;
    uint32_t fRtsControl : 2;
    uint32_t fAbortOnError : 1;
    uint32_t fDummy2 : 17;
    uint16_t wReserved;
    uint16_t XonLim;
    uint16_t XoffLim;
    uint8_t ByteSize;
    uint8_t Parity;
    uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    uint16_t wReserved1;
};

// Parses "baud,parity,data,stop[,handshake]" (blanks allowed around each comma) into the DCB:
// BaudRate, Parity, ByteSize, StopBits and the flow-control fields; no other field changes.
// False when the text does not fit that form (fields filled so far keep their new values).
bool Core_BuildCommDCB(const char16_t* pszMode, DCB& dcb);
bool Core_BuildCommDCB(const char* pszMode, DCB& dcb);

// The value converted as exactly as a double holds it (2^63 and above included).
double Core_UInt64ToDouble(uint64_t nValue);

// Inverse hyperbolic functions (accurate for small and large arguments).
double Core_Acosh(double x);
double Core_Asinh(double x);
double Core_Atanh(double x);

// Greatest common divisor (binary method); when either is 0 the result is a | b.
uint32_t Core_Gcd(uint32_t a, uint32_t b);
// Least common multiple, formed in 64 bits so that it never wraps; 0 when either is 0.
uint64_t Core_Lcm(uint32_t a, uint32_t b);

// x rounded to n decimals, halves rounded up (floor(x * 10^n + 0.5) / 10^n); n <= 0 gives the
// nearest integer. 0 and values that are not finite come back unchanged, and so does any value
// that already has no more digits than asked (it is never turned into inf or NaN).
double Core_RoundDecimals(double x, int n);

// True when a equals b, or when b lies within a +- 2^(e - bits), e being the larger base-2
// exponent of a and b.
bool Core_IsAlmostEqual(double a, double b, int nBits);

// Allocation through the library (the tag and line are for allocation tracking, which does nothing
// in this build). Core_Free accepts null.
void* Core_Malloc(size_t nSize, const char* pszTag, int nLine);
void Core_Free(void* p);

// Allocation-tracking hooks: they do nothing in this build.
void Core_StartupHook();
void Core_ShutdownHook();
uintptr_t Core_GetThreadHookContext();
void Core_SetThreadHookContext(uintptr_t nContext);

// Counters of allocation tracking; always zero in this build.
struct tagCORE_ALLOCSTATS
{
    uint32_t nAllocations;
    uint32_t nFrees;
    uint32_t nBytesAllocated;
    uint32_t nBytesFreed;
    uint32_t nPeakBytes;
    uint32_t nCurrentBytes;
};
tagCORE_ALLOCSTATS* Core_GetAllocStats(tagCORE_ALLOCSTATS* pStats);
size_t Core_GetAllocCount();
