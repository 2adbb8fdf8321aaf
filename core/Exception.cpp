#include "core/Exception.h"

#include "core/CallStack.h"
#include "core/FileFunc.h"
#include "core/FileTime.h"
#include "core/StrFunc.h"
#include "core/Stream.h"
#include "core/Thread.h"
#include "platform/SignalGuard.h"
#include "platform/StackWalk.h"
#include "platform/ThrowSite.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

// ---- Code names ----------------------------------------------------------------------------------

const char16_t* Core_GetExceptionCodeName(uint32_t nCode)
{
    switch (nCode)
    {
    case 0x80000001u:
        return u"CORRUPT_MEMORY";
    case 0x80000002u:
        return u"DATATYPE_MISALIGNMENT";
    case 0x80000003u:
        return u"BREAKPOINT";
    case 0x80000004u:
        return u"SINGLE_STEP";
    case 0xC0000005u:
        return u"ACCESS_VIOLATION";
    case 0xC0000006u:
        return u"IN_PAGE_ERROR";
    case 0xC0000017u:
        return u"NO_MEMORY";
    case 0xC000001Du:
        return u"ILLEGAL_INSTRUCTION";
    case 0xC0000025u:
        return u"NONCONTINUABLE_EXCEPTION";
    case 0xC0000026u:
        return u"INVALID_DISPOSITION";
    case 0xC000008Cu:
        return u"ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008Du:
        return u"FLT_DENORMAL_OPERAND";
    case 0xC000008Eu:
        return u"FLT_DIVIDE_BY_ZERO";
    case 0xC000008Fu:
        return u"FLT_INEXACT_RESULT";
    case 0xC0000090u:
        return u"FLT_INVALID_OPERATION";
    case 0xC0000091u:
        return u"FLT_OVERFLOW";
    case 0xC0000092u:
        return u"FLT_STACK_CHECK";
    case 0xC0000093u:
        return u"FLT_UNDERFLOW";
    case 0xC0000094u:
        return u"INT_DIVIDE_BY_ZERO";
    case 0xC0000095u:
        return u"INT_OVERFLOW";
    case 0xC0000096u:
        return u"PRIV_INSTRUCTION";
    case 0xC00000FDu:
        return u"STACK_OVERFLOW";
    case 0xC0000409u:
        return u"ABORT";
    case 0xE06D7363u:
        return u"C++ exception";
    case 0xE0000001u:
        return u"SIGNAL_SENT";
    default:
        return u"(unknown)";
    }
}

// ---- Process-wide state --------------------------------------------------------------------------

namespace
{
std::atomic<Core_ExceptionCallback> g_pCallback{nullptr};
std::atomic<uintptr_t> g_nCallbackContext{0};

std::once_flag g_InstallOnce;
std::atomic<bool> g_bInstalled{false};

// The report buffer, mapped at install time so that a report needs no allocation.
constexpr size_t REPORT_BUFFER_SIZE = 4 * 1024 * 1024;
char* g_pReportBuffer = nullptr;
std::atomic<bool> g_bReportBufferBusy{false};

// Local time offset noted outside the handler (the zone functions take locks).
std::atomic<int64_t> g_nLocalOffsetTicks{0};

std::atomic<int> g_nReportFolderFd{-1};

// One report at a time in the process; a second thread that fails meanwhile waits for the first,
// whose callback ends the process.
std::atomic<bool> g_bReporting{false};

// Innermost guard of the thread.
struct GuardFrame
{
    Core_CExceptionInfo* m_pInfo;
    GuardFrame* m_pOuter;
};
thread_local GuardFrame* t_pGuard = nullptr;
thread_local bool t_bThreadPrepared = false;
thread_local bool t_bInFatalError = false;   // the re-entry guard of Core_FatalError
thread_local bool t_bInSignalReport = false; // inside the fault handler's report

// Longest additional text written into a report, in UTF-16 units.
constexpr size_t MAX_ADDITIONAL_UNITS = 2048;

void RefreshLocalOffset()
{
    const FILETIME now = Core_GetUtcFileTime();
    const FILETIME local = Core_FileTimeToLocalTime(now);
    g_nLocalOffsetTicks.store(static_cast<int64_t>(Core_FileTimeToTicks(local) - Core_FileTimeToTicks(now)),
                              std::memory_order_relaxed);
}

// "dd/mm/yyyy hh:mm:ss.mmm" of a tick count. The civil-date conversion is plain arithmetic, so
// this runs in a fault handler too.
void PutTimeText(Core_CReportText& out, uint64_t nTicks)
{
    SYSTEMTIME st{};
    Core_FileTimeToSystemTime(Core_TicksToFileTime(nTicks), st);
    auto two = [&](int v) {
        out.PutChar(static_cast<char>('0' + (v / 10) % 10));
        out.PutChar(static_cast<char>('0' + v % 10));
    };
    two(st.wDay);
    out.PutChar('/');
    two(st.wMonth);
    out.PutChar('/');
    two(st.wYear / 100);
    two(st.wYear % 100);
    out.PutChar(' ');
    two(st.wHour);
    out.PutChar(':');
    two(st.wMinute);
    out.PutChar(':');
    two(st.wSecond);
    out.PutChar('.');
    out.PutChar(static_cast<char>('0' + st.wMilliseconds / 100));
    two(st.wMilliseconds % 100);
}

// The value of a field of a small /proc file ("Key:" then blanks), read into the caller's
// buffer with plain system calls; null when the file or the field is missing.
const char* FindProcField(const char* pszPath, const char* pszKey, char* pBuffer, size_t nSize)
{
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const ssize_t n = read(fd, pBuffer, nSize - 1);
    close(fd);
    if (n <= 0)
        return nullptr;
    pBuffer[n] = 0;
    const char* p = strstr(pBuffer, pszKey);
    if (!p)
        return nullptr;
    p += strlen(pszKey);
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Available memory in bytes: MemAvailable of /proc/meminfo.
uint64_t AvailableMemory()
{
    char buf[1024];
    if (const char* p = FindProcField("/proc/meminfo", "MemAvailable:", buf, sizeof(buf)))
    {
        uint64_t v = 0;
        while (*p >= '0' && *p <= '9')
            v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        return v * 1024;
    }
    struct sysinfo si;
    if (sysinfo(&si) == 0)
        return (static_cast<uint64_t>(si.freeram) + si.bufferram) * si.mem_unit;
    return 0;
}

// A path of the system (either separator) as the system call wants it: UTF-8 with '/', built in
// the caller's buffer so that it can run in a fault handler. False when it does not fit.
bool ToSystemPathBuffer(const char16_t* pszPath, char* pBuffer, size_t nSize)
{
    Core_CReportText path(pBuffer, nSize);
    path.PutUtf16(pszPath);
    path.PutChar(0);
    if (path.Overflowed())
        return false;
    for (char* p = pBuffer; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

// The report buffer for one report; a heap buffer when the prepared one is in use or missing
// (which happens only outside a fault).
class ReportBuffer
{
public:
    ReportBuffer()
    {
        if (g_pReportBuffer && !g_bReportBufferBusy.exchange(true, std::memory_order_acquire))
        {
            m_p = g_pReportBuffer;
            m_bShared = true;
        }
        else
            m_p = static_cast<char*>(malloc(REPORT_BUFFER_SIZE));
    }
    ~ReportBuffer()
    {
        if (m_bShared)
            g_bReportBufferBusy.store(false, std::memory_order_release);
        else
            free(m_p);
    }
    char* Get() const { return m_p; }
    size_t Size() const { return m_p ? REPORT_BUFFER_SIZE : 0; }

private:
    char* m_p = nullptr;
    bool m_bShared = false;
};

CORE_RESULT WriteReportToFd(const Core_CExceptionInfo& info, int fd)
{
    ReportBuffer buf;
    if (!buf.Get())
        return CORE_RESULT_NO_MEMORY;
    const size_t n = info.BuildXml(buf.Get(), buf.Size());
    if (!n)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    if (!Core_WriteAllFd(fd, buf.Get(), n))
        return CORE_RESULT_WRITE_ERROR;
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return CORE_RESULT_WRITE_ERROR;
    return CORE_RESULT_OK;
}

// The report into a file just opened (fd < 0: it could not be), which is then closed.
CORE_RESULT WriteReportToNewFile(const Core_CExceptionInfo& info, int fd)
{
    if (fd < 0)
        return CORE_RESULT_CANNOT_OPEN;
    const CORE_RESULT r = WriteReportToFd(info, fd);
    if (close(fd) != 0 && r == CORE_RESULT_OK)
        return CORE_RESULT_WRITE_ERROR;
    return r;
}

// "reading|writing at address 0x%016x" of an access violation.
void PutAccessText(Core_CReportText& out, const tagCORE_EXCEPTION_RECORD& record)
{
    out.Put(record.ExceptionInformation[0] ? "writing" : "reading");
    out.Put(" at address 0x");
    out.PutHex(record.ExceptionInformation[1], 16, false);
}

// Waits (without locks) until no other thread reports, then claims the report.
void ClaimReport()
{
    bool bExpected = false;
    int nWaits = 0;
    while (!g_bReporting.compare_exchange_weak(bExpected, true, std::memory_order_acq_rel))
    {
        bExpected = false;
        // The first report ends the process; if it never does, give up after a minute.
        if (++nWaits > 6000)
            _exit(1);
        struct timespec ts = {0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

// abort() raises SIGABRT in its own process: that is the abort, not a signal from outside.
bool IsOwnAbort(const Platform_FaultInfo* f)
{
    return f->m_nSignal == SIGABRT && (!f->m_bSent || f->m_nSenderPid == static_cast<uint32_t>(getpid()));
}

uint32_t FaultCode(const Platform_FaultInfo* f)
{
    // A sent signal says nothing of the processor's state: its si_code is the sender's, so
    // neither an access nor any other fault may be read from it.
    if (f->m_bSent && !IsOwnAbort(f))
        return CORE_EXCEPTION_SIGNAL_SENT;
    switch (f->m_nSignal)
    {
    case SIGSEGV:
        return f->m_bStackOverflow ? CORE_EXCEPTION_STACK_OVERFLOW : CORE_EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return f->m_nSigCode == BUS_ADRALN ? CORE_EXCEPTION_DATATYPE_MISALIGNMENT
                                           : CORE_EXCEPTION_IN_PAGE_ERROR;
    case SIGFPE:
        switch (f->m_nSigCode)
        {
        case FPE_INTDIV:
            return CORE_EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return CORE_EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return CORE_EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return 0xC0000091u;
        case FPE_FLTUND:
            return 0xC0000093u;
        case FPE_FLTRES:
            return 0xC000008Fu;
        case FPE_FLTSUB:
            return 0xC000008Cu;
        default:
            return 0xC0000090u; // FPE_FLTINV and the rest
        }
    case SIGILL:
        return (f->m_nSigCode == ILL_PRVOPC || f->m_nSigCode == ILL_PRVREG)
                   ? CORE_EXCEPTION_PRIV_INSTRUCTION
                   : CORE_EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGABRT:
    default:
        return CORE_EXCEPTION_ABORT;
    }
}

const char* SignalName(int nSignal)
{
    switch (nSignal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// "SIGSEGV sent by process 1234": a signal another process sent has no faulting address, and
// its report must not pretend one. Built without allocating; the text lives in static storage
// because the report reads it after this returns (one report per process).
const char16_t* SentSignalText(const Platform_FaultInfo* pFault)
{
    static char s_szText[96];
    static char16_t s_szWide[96];
    Core_CReportText t(s_szText, sizeof(s_szText) - 1);
    t.Put(SignalName(pFault->m_nSignal));
    if (pFault->m_nSenderPid == static_cast<uint32_t>(getpid()))
        t.Put(" raised by the process itself");
    else
    {
        t.Put(" sent by process ");
        t.PutDec(pFault->m_nSenderPid);
    }
    size_t i = 0;
    for (; i < t.Length() && i + 1 < sizeof(s_szWide) / sizeof(s_szWide[0]); ++i)
        s_szWide[i] = static_cast<char16_t>(static_cast<unsigned char>(s_szText[i]));
    s_szWide[i] = 0;
    return s_szWide;
}

// The report of a thread that runs no guard: one for the process, made in place by the thread that
// claimed the report.
alignas(Core_CExceptionInfo) unsigned char g_foreignInfo[sizeof(Core_CExceptionInfo)];

// The report of a fault on a thread outside every guard, described by the thread's system name
// (a library names its threads: "[pango] FcInit", "SDLTimer"). Signal-safe; call after
// ClaimReport.
Core_CExceptionInfo* ForeignThreadInfo()
{
    char szName[32] = {0};
    if (prctl(PR_GET_NAME, szName, 0, 0, 0) != 0)
        szName[0] = 0;
    char16_t szDescription[40] = {0};
    size_t n = 0;
    for (; szName[n] != 0 && n + 1 < sizeof(szName) && n + 1 < 40; ++n)
    {
        const unsigned char c = static_cast<unsigned char>(szName[n]);
        szDescription[n] = c >= 0x20 && c < 0x7F ? char16_t(c) : u'?';
    }
    szDescription[n] = 0;
    return new (g_foreignInfo) Core_CExceptionInfo(n ? szDescription : u"(unnamed thread)");
}

void OnFault(const Platform_FaultInfo* pFault)
{
    GuardFrame* pGuard = t_pGuard;
    Core_ExceptionCallback pCallback = g_pCallback.load(std::memory_order_acquire);
    // A fault while this thread already reports (a fatal error's callback failing): end at once.
    if (t_bInFatalError)
        _exit(1);
    // With no callback the fault goes on to the default action.
    if (!pCallback)
        return;
    ClaimReport();
    t_bInSignalReport = true;
    t_bInFatalError = true; // a fatal error raised by the callback must not report again
    // A thread the program did not start (a library's own) runs no guard: a fault there, or a
    // signal sent to the process that the kernel hands to such a thread, ends the program all
    // the same, and without a report it would die silently and never be restarted.
    Core_CExceptionInfo* pInfo = pGuard ? pGuard->m_pInfo : ForeignThreadInfo();

    tagCORE_EXCEPTION_RECORD record{};
    record.ExceptionCode = FaultCode(pFault);
    // A sent signal has no faulting instruction: the thread was merely interrupted there.
    record.ExceptionAddress = pFault->m_bSent && !IsOwnAbort(pFault) ? 0 : pFault->m_nPC;
    if ((pFault->m_nSignal == SIGSEGV || pFault->m_nSignal == SIGBUS) && !pFault->m_bSent)
    {
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = pFault->m_bWrite ? 1 : 0;
        record.ExceptionInformation[1] = pFault->m_nFaultAddress;
    }
    tagCORE_EXCEPTION_POINTERS pointers{&record, static_cast<CORE_CONTEXT*>(pFault->m_pContext)};
    const bool bAborted = IsOwnAbort(pFault);
    const char16_t* pszText = bAborted          ? u"The process aborted (SIGABRT)"
                              : pFault->m_bSent ? SentSignalText(pFault)
                                                : nullptr;
    pInfo->SetException(&pointers, pszText);
    pCallback(pInfo, g_nCallbackContext.load(std::memory_order_acquire));
    // The callback normally ends the process; this is the end when it does not.
    _exit(1);
}

// A tracer (debugger) is attached when /proc/self/status names one.
bool DebuggerAttached()
{
    char buf[2048];
    const char* p = FindProcField("/proc/self/status", "TracerPid:", buf, sizeof(buf));
    return p && *p && *p != '0';
}

[[noreturn]] void OnTerminate()
{
    if (std::exception_ptr p = std::current_exception())
    {
        try
        {
            std::rethrow_exception(p);
        }
        catch (const std::exception& e)
        {
            Core_FatalError(CORE_EXCEPTION_CPP, Core_Utf8ToUtf16(e.what()).c_str());
        }
        catch (...)
        {
        }
        Core_FatalError(CORE_EXCEPTION_CPP, u"Unknown C++ exception");
    }
    Core_FatalError(CORE_EXCEPTION_CPP, u"Terminate called without an active exception");
}

void InstallOnce()
{
    Platform_PrepareStackWalk();
    void* p = mmap(nullptr, REPORT_BUFFER_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
        g_pReportBuffer = static_cast<char*>(p);
    RefreshLocalOffset();
    // Load the demangler's code path too, so its first use is not inside a handler.
    char szTmp[32];
    Platform_Demangle("_Z1fv", szTmp, sizeof(szTmp));
    std::set_terminate(OnTerminate);
    g_bInstalled.store(Platform_InstallFaultHandlers(OnFault), std::memory_order_release);
}
} // namespace

// ---- Installation --------------------------------------------------------------------------------

CORE_RESULT Core_InstallExceptionHandlers()
{
    std::call_once(g_InstallOnce, InstallOnce);
    if (!t_bThreadPrepared)
        t_bThreadPrepared = Platform_PrepareThreadForFaults();
    return g_bInstalled.load(std::memory_order_acquire) && t_bThreadPrepared ? CORE_RESULT_OK
                                                                             : CORE_RESULT_FAILED;
}

CORE_RESULT Core_SetExceptionReportFolder(const char16_t* pszFolder)
{
    int fd = -1;
    if (pszFolder)
    {
        char szPath[4096];
        if (!ToSystemPathBuffer(pszFolder, szPath, sizeof(szPath)))
            return CORE_RESULT_INVALID_ARG;
        fd = open(szPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return CORE_RESULT_CANNOT_OPEN;
    }
    const int old = g_nReportFolderFd.exchange(fd);
    if (old >= 0)
        close(old);
    return CORE_RESULT_OK;
}

void Core_SetExceptionCallback(Core_ExceptionCallback pCallback, uintptr_t nContext)
{
    g_nCallbackContext.store(nContext, std::memory_order_release);
    g_pCallback.store(pCallback, std::memory_order_release);
}

void Core_ClearExceptionCallback()
{
    g_pCallback.store(nullptr, std::memory_order_release);
    g_nCallbackContext.store(0, std::memory_order_release);
}

// ---- Core_CExceptionInfo -------------------------------------------------------------------------

Core_CExceptionInfo::Core_CExceptionInfo(const char16_t* pszDescription)
    : m_pPointers(nullptr), m_pszAdditionalInfo(nullptr), m_Record{}, m_nTime(0)
{
    Core_StrCopy(m_szDescription, 256, pszDescription ? pszDescription : u"(unknown)");
}

void Core_CExceptionInfo::SetException(const tagCORE_EXCEPTION_POINTERS* pPointers,
                                       const char16_t* pszAdditionalInfo)
{
    m_pPointers = pPointers;
    m_pszAdditionalInfo = pszAdditionalInfo;
    if (pPointers && pPointers->ExceptionRecord)
        m_Record = *pPointers->ExceptionRecord;
    else
        m_Record = tagCORE_EXCEPTION_RECORD{};
    m_nTime = Core_FileTimeToTicks(Core_GetUtcFileTime());
}

CORE_RESULT Core_CExceptionInfo::GetAdditionalInfo(tstring& sInfo) const
{
    if (m_pszAdditionalInfo)
    {
        sInfo = m_pszAdditionalInfo;
        return CORE_RESULT_OK;
    }
    if (m_Record.ExceptionCode == CORE_EXCEPTION_ACCESS_VIOLATION)
    {
        char szText[64];
        Core_CReportText t(szText, sizeof(szText));
        PutAccessText(t, m_Record);
        sInfo.assign(szText, szText + t.Length());
        return CORE_RESULT_OK;
    }
    sInfo.clear();
    return CORE_RESULT_DOES_NOT_EXIST;
}

size_t Core_CExceptionInfo::BuildXml(char* pBuffer, size_t nCapacity, bool bCallStack) const
{
    static const char s_close[] = "</exception_info>\r\n";
    const size_t nClose = sizeof(s_close) - 1;
    if (!pBuffer || nCapacity <= nClose)
        return 0;
    Core_CReportText out(pBuffer, nCapacity);
    out.SetReserve(nClose);

    // Local time: in a fault handler from the offset noted beforehand, else from the zone rules.
    int64_t nOffset;
    if (t_bInSignalReport)
        nOffset = g_nLocalOffsetTicks.load(std::memory_order_relaxed);
    else
    {
        const FILETIME utc = Core_TicksToFileTime(m_nTime);
        nOffset = static_cast<int64_t>(Core_FileTimeToTicks(Core_FileTimeToLocalTime(utc)) - m_nTime);
    }
    tagCORE_EXTMEM_STATS stats{};
    Core_ExtMemGetStats(&stats);

    out.Put("<exception_info\r\ntime=\"");
    PutTimeText(out, m_nTime + static_cast<uint64_t>(nOffset));
    out.Put("\"\r\nthread_descr=\"");
    out.PutEscapedW(m_szDescription);
    out.Put("\"\r\ncode=\"0x");
    out.PutHex(m_Record.ExceptionCode, 8, false);
    out.Put("\"\r\ncode_descr=\"");
    out.PutEscapedW(GetCodeName());
    out.Put("\"\r\naddress=\"0x");
    out.PutHex(m_Record.ExceptionAddress, 16, false);
    out.Put("\"\r\nadditional_info=\"");
    if (m_pszAdditionalInfo)
        out.PutEscapedW(m_pszAdditionalInfo, MAX_ADDITIONAL_UNITS);
    else if (m_Record.ExceptionCode == CORE_EXCEPTION_ACCESS_VIOLATION)
        PutAccessText(out, m_Record);
    out.Put("\"\r\nmem_avail=\"");
    out.PutDec(AvailableMemory());
    out.Put("\"\r\nextmem_avail=\"");
    out.PutDec(stats.m_nTotal - stats.m_nUsed);
    out.Put("\">\r\n");
    if (out.Overflowed())
        return 0;

    if (bCallStack)
    {
        const size_t nHead = out.Length();
        const CORE_CONTEXT* pContext = m_pPointers ? m_pPointers->ContextRecord : nullptr;
        // With a fault context the call-stack builder names frames without the heap.
        const size_t n =
            m_nFrames > 0
                ? Core_BuildCallStackXmlFromFrames(m_pFrames, m_nFrames, pBuffer + nHead,
                                                   nCapacity - nHead - nClose)
                : Core_BuildCallStackXml(pContext, pBuffer + nHead, nCapacity - nHead - nClose, true, 1);
        memcpy(pBuffer + nHead + n, s_close, nClose);
        return nHead + n + nClose;
    }
    out.SetReserve(0);
    out.Put(s_close, nClose);
    return out.Length();
}

CORE_RESULT Core_CExceptionInfo::WriteXml(Core_CStream* pStream) const
{
    if (!pStream)
        return CORE_RESULT_INVALID_ARG;
    ReportBuffer buf;
    if (!buf.Get())
        return CORE_RESULT_NO_MEMORY;
    const size_t n = BuildXml(buf.Get(), buf.Size());
    if (!n)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    CORE_RESULT r = pStream->Write(reinterpret_cast<const uint8_t*>(buf.Get()), static_cast<uint32_t>(n));
    if (r != CORE_RESULT_OK)
        return r;
    return pStream->Flush();
}

CORE_RESULT Core_CExceptionInfo::WriteXmlFile(const char16_t* pszPath) const
{
    if (!pszPath || !pszPath[0])
        return CORE_RESULT_INVALID_ARG;
    char szPath[4096];
    if (!ToSystemPathBuffer(pszPath, szPath, sizeof(szPath)))
        return CORE_RESULT_INVALID_ARG;
    return WriteReportToNewFile(*this, open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
}

CORE_RESULT Core_CExceptionInfo::WriteXmlFileInReportFolder(const char16_t* pszFileName) const
{
    const int dirFd = g_nReportFolderFd.load();
    if (dirFd < 0)
        return CORE_RESULT_NOT_INITIALIZED;
    if (!pszFileName || !pszFileName[0])
        return CORE_RESULT_INVALID_ARG;
    char szName[1024];
    // A plain file name only: the folder was chosen when it was prepared.
    if (!ToSystemPathBuffer(pszFileName, szName, sizeof(szName)) || strchr(szName, '/') ||
        strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0)
        return CORE_RESULT_INVALID_ARG;
    return WriteReportToNewFile(
        *this, openat(dirFd, szName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0640));
}

CORE_RESULT Core_CExceptionInfo::WriteText(const char16_t* pszPath, bool bAppend) const
{
    if (!pszPath)
        return CORE_RESULT_INVALID_ARG;
    const std::string sPath = Core_ToSystemPath(pszPath);
    FILE* f = fopen(sPath.c_str(), bAppend ? "abe" : "wbe");
    if (!f)
        return CORE_RESULT_FAILED;
    char szTime[40];
    Core_CReportText t(szTime, sizeof(szTime));
    PutTimeText(t, m_nTime);
    t.Terminate();
    std::string sText;
    bool bOk = Core_FormatStringA(
        sText,
        "===============================================\r\nTime            : %s\r\n"
        "Thread descr    : %S\r\nException code  : 0x%08x (%S)\r\nException addr  : 0x%016I64x\r\n",
        Core_MakeFormatArgs(static_cast<const char*>(szTime), m_szDescription, m_Record.ExceptionCode,
                            GetCodeName(), static_cast<uint64_t>(m_Record.ExceptionAddress)));
    bOk = bOk && fwrite(sText.data(), 1, sText.size(), f) == sText.size();
    tstring sInfo;
    if (bOk && GetAdditionalInfo(sInfo) == CORE_RESULT_OK)
    {
        bOk = Core_FormatStringA(sText, "Additional info : %S\r\n", Core_MakeFormatArgs(sInfo.c_str()));
        bOk = bOk && fwrite(sText.data(), 1, sText.size(), f) == sText.size();
    }
    if (fclose(f) != 0)
        bOk = false;
    return bOk ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

// ---- The guard -----------------------------------------------------------------------------------

// Kept in one piece (no separate cold section for the handlers) so that a report made from a
// handler names this function. Only GCC splits functions that way, and only GCC knows the switch.
#if defined(__GNUC__) && !defined(__clang__)
#define CORE_KEEP_IN_ONE_PIECE __attribute__((optimize("no-reorder-blocks-and-partition")))
#else
#define CORE_KEEP_IN_ONE_PIECE
#endif
CORE_KEEP_IN_ONE_PIECE uint32_t Core_CallProtected(Core_ProtectedRoutine pRoutine, void* pParam,
                                                   const char16_t* pszDescription)
{
    Core_InstallExceptionHandlers();
    Core_CExceptionInfo info(pszDescription ? pszDescription : u"");
    GuardFrame frame{&info, t_pGuard};
    t_pGuard = &frame;
    struct Restore
    {
        GuardFrame* m_pOuter;
        ~Restore() { t_pGuard = m_pOuter; }
    } restore{frame.m_pOuter};
    try
    {
        return pRoutine(pParam);
    }
    catch (abi::__forced_unwind&)
    {
        throw; // thread cancellation must unwind on
    }
    catch (const std::exception& e)
    {
        Core_FatalError(CORE_EXCEPTION_CPP, Core_Utf8ToUtf16(e.what()).c_str());
    }
    catch (...)
    {
        Core_FatalError(CORE_EXCEPTION_CPP, nullptr);
    }
}

void Core_FatalError(uint32_t nCode, const char16_t* pszText)
{
    Core_ExceptionCallback pCallback = g_pCallback.load(std::memory_order_acquire);
    if (pCallback && !t_bInFatalError)
    {
        t_bInFatalError = true;
        char16_t szName[256] = {0};
        char16_t szDescr[256] = {0};
        if (Core_GetThreadDetails(Core_GetCurrentThreadId(), szName, 256, nullptr, szDescr, 256) !=
            CORE_RESULT_OK)
        {
            // A thread outside the registry: the innermost guard still knows what it runs.
            szName[0] = 0;
            szDescr[0] = 0;
            if (t_pGuard)
                Core_StrCopy(szName, 256, t_pGuard->m_pInfo->GetDescription());
        }
        std::u16string sCombined(szName);
        if (szDescr[0])
        {
            sCombined += u" - ";
            sCombined += szDescr;
        }
        if (sCombined.size() > 127)
            sCombined.resize(127);
        // Marks the thread for anyone reading the registry; the re-entry guard is the flag above.
        std::u16string sMarked = u"EXCEPTION:";
        sMarked += szDescr;
        if (sMarked.size() > 255)
            sMarked.resize(255);
        Core_SetCurrentThreadDescription(sMarked.c_str());

        RefreshLocalOffset();
        Core_CExceptionInfo info(sCombined.c_str());
        tagCORE_EXCEPTION_RECORD record{};
        record.ExceptionCode = nCode;
        tagCORE_EXCEPTION_POINTERS pointers{&record, nullptr};
        info.SetException(&pointers, pszText);
        if (nCode == CORE_EXCEPTION_CPP)
        {
            // Inside the guard's catch or the terminate handler: the stack as it was thrown names
            // the function that threw, which the unwound stack here no longer holds.
            const uintptr_t* pFrames = nullptr;
            const int nFrames = Platform_GetThrowSite(&pFrames);
            info.SetCallStackFrames(pFrames, nFrames);
        }
        ClaimReport();
        pCallback(&info, g_nCallbackContext.load(std::memory_order_acquire));
    }
    if (t_bInSignalReport)
    {
        // Called from a fault's callback: no heap and no stdio locks, which the fault may hold.
        if (pszText)
        {
            char szText[4096];
            Core_CReportText t(szText, sizeof(szText));
            t.SetReserve(1);
            t.PutUtf16(pszText);
            t.SetReserve(0);
            t.PutChar('\n');
            Core_WriteAllFd(2, szText, t.Length());
        }
    }
    else
    {
        if (pszText)
        {
            const std::string s = Core_Utf16ToUtf8(std::u16string_view(pszText));
            fprintf(stderr, "%s\n", s.c_str());
        }
        fflush(stderr);
        fflush(stdout);
    }
    if (DebuggerAttached())
        raise(SIGTRAP);
    _exit(1);
}

// ---- External-memory arena -----------------------------------------------------------------------

namespace
{
struct ExtMemBlock
{
    uint8_t* m_pBase;
    uint32_t m_nSize;
    uint32_t m_nUsed;
    ExtMemBlock* m_pNext;
};
ExtMemBlock* g_pExtMem = nullptr;
bool g_bExtMemEnabled = false;
tagCORE_EXTMEM_STATS g_ExtMemStats{};
constexpr uint32_t EXTMEM_MAX_BLOCK = 0x1F00000;

ExtMemBlock* ExtMemBlockOf(const void* pAddress)
{
    const uint8_t* a = static_cast<const uint8_t*>(pAddress);
    for (ExtMemBlock* p = g_pExtMem; p; p = p->m_pNext)
        if (a >= p->m_pBase && a < p->m_pBase + p->m_nSize)
            return p;
    return nullptr;
}
} // namespace

CORE_RESULT Core_ExtMemReserve(uint32_t nBytes)
{
    if (g_pExtMem)
        return CORE_RESULT_ALREADY_INITIALIZED;
    uint32_t nRest = nBytes;
    uint32_t n = nRest < EXTMEM_MAX_BLOCK ? nRest : EXTMEM_MAX_BLOCK;
    ExtMemBlock** ppTail = &g_pExtMem;
    while (n > 0)
    {
        void* p = malloc(n);
        if (p)
        {
            ExtMemBlock* pBlock = new ExtMemBlock{static_cast<uint8_t*>(p), n, 0, nullptr};
            *ppTail = pBlock;
            ppTail = &pBlock->m_pNext;
            nRest -= n;
            n = nRest < EXTMEM_MAX_BLOCK ? nRest : EXTMEM_MAX_BLOCK;
        }
        else if (n > 0x1FFFFF)
            n -= 0x100000;
        else
            break;
    }
    if (!g_pExtMem)
        return CORE_RESULT_NO_MEMORY;
    g_bExtMemEnabled = false;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_ExtMemEnable(bool bEnable)
{
    if (!g_pExtMem)
        return CORE_RESULT_NOT_INITIALIZED;
    g_bExtMemEnabled = bEnable;
    return CORE_RESULT_OK;
}

bool Core_ExtMemGetStats(tagCORE_EXTMEM_STATS* pStats)
{
    uint32_t nUsed = 0, nTotal = 0;
    for (ExtMemBlock* p = g_pExtMem; p; p = p->m_pNext)
    {
        nUsed += p->m_nUsed;
        nTotal += p->m_nSize;
    }
    g_ExtMemStats.m_nUsed = nUsed;
    g_ExtMemStats.m_nTotal = nTotal;
    if (pStats)
        *pStats = g_ExtMemStats;
    return true;
}

bool Core_ExtMemAlloc(void** ppAddress, uint32_t nSize)
{
    if (!g_bExtMemEnabled || !ppAddress)
        return false;
    const uint64_t nRounded = (static_cast<uint64_t>(nSize) + 3) & ~static_cast<uint64_t>(3);
    for (ExtMemBlock* p = g_pExtMem; p; p = p->m_pNext)
    {
        if (static_cast<uint64_t>(p->m_nSize - p->m_nUsed) >= nRounded)
        {
            *ppAddress = p->m_pBase + p->m_nUsed;
            p->m_nUsed += static_cast<uint32_t>(nRounded);
            g_ExtMemStats.m_nAllocCount++;
            g_ExtMemStats.m_nAllocBytes += static_cast<uint32_t>(nRounded);
            return true;
        }
    }
    return false;
}

bool Core_ExtMemOwns(const void* pAddress)
{
    if (!ExtMemBlockOf(pAddress))
        return false;
    g_ExtMemStats.m_nOwnsHits++;
    return true;
}

bool Core_ExtMemFree(const void* pAddress, uint32_t* pSize)
{
    if (!ExtMemBlockOf(pAddress))
        return false;
    if (pSize)
        *pSize = 0;
    return true;
}
