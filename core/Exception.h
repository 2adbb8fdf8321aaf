#pragma once
// The exception guard. Every fatal failure of the process (a processor fault in a guarded
// routine, a C++ exception leaving one, an explicit fatal error) becomes one call of the
// process-wide exception callback with a Core_CExceptionInfo that can write the XML exception
// report. Processor faults arrive as signals; they are mapped to the exception codes below, and
// the report is written without allocating or taking locks of ours (buffers are prepared when
// the handlers are installed). After the callback the process ends with exit code 1. A fault on a
// thread that runs no guard (one a library started) is reported too, described by the thread's
// system name; only without a callback does a fault take the signal's default action.

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

#include "core/Result.h"
#include "core/TString.h"

class Core_CStream;

// Exception codes used by the reports.
enum : uint32_t
{
    CORE_EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u,
    CORE_EXCEPTION_BREAKPOINT = 0x80000003u,
    CORE_EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,
    CORE_EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,
    CORE_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,
    CORE_EXCEPTION_NONCONTINUABLE = 0xC0000025u,
    CORE_EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    CORE_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    CORE_EXCEPTION_INT_OVERFLOW = 0xC0000095u,
    CORE_EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u,
    CORE_EXCEPTION_STACK_OVERFLOW = 0xC00000FDu,
    CORE_EXCEPTION_ABORT = 0xC0000409u, // the process aborted itself (abort, failed assertion)
    CORE_EXCEPTION_CPP = 0xE06D7363u,   // a C++ exception that nothing caught
    // A fault signal sent by a process (kill, sigqueue, tgkill, raise), not raised by a fault:
    // the report names the signal and its sender and carries no address.
    CORE_EXCEPTION_SIGNAL_SENT = 0xE0000001u,
};

// The processor context delivered with a fault.
typedef ucontext_t CORE_CONTEXT;

struct tagCORE_EXCEPTION_RECORD
{
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    tagCORE_EXCEPTION_RECORD* ExceptionRecord;
    uintptr_t ExceptionAddress;
    uint32_t NumberParameters;
    uintptr_t ExceptionInformation[15]; // access violation: [0] 1 = write, 0 = read; [1] address
};

struct tagCORE_EXCEPTION_POINTERS
{
    tagCORE_EXCEPTION_RECORD* ExceptionRecord;
    CORE_CONTEXT* ContextRecord; // may be null
};

// Name of an exception code; "(unknown)" for codes outside the table.
const char16_t* Core_GetExceptionCodeName(uint32_t nCode);

class Core_CExceptionInfo
{
public:
    // The description is cut to 255 units; null gives "(unknown)".
    explicit Core_CExceptionInfo(const char16_t* pszDescription = nullptr);

    // Stores the pointers and the additional text (neither is copied: both must outlive the
    // callback), copies the record and takes the current time. Safe in a signal handler.
    void SetException(const tagCORE_EXCEPTION_POINTERS* pPointers, const char16_t* pszAdditionalInfo);

    uint32_t GetCode() const { return m_Record.ExceptionCode; }
    const char16_t* GetCodeName() const { return Core_GetExceptionCodeName(m_Record.ExceptionCode); }
    const char16_t* GetDescription() const { return m_szDescription; }
    const tagCORE_EXCEPTION_RECORD& GetRecord() const { return m_Record; }
    const tagCORE_EXCEPTION_POINTERS* GetExceptionPointers() const { return m_pPointers; }
    const char16_t* GetAdditionalText() const { return m_pszAdditionalInfo; }
    // UTC, 100-ns ticks since 1601 (FILETIME value).
    uint64_t GetTime() const { return m_nTime; }
    void SetTime(uint64_t nFileTime) { m_nTime = nFileTime; }
    // The frames to report instead of walking the stack (innermost first; not copied, so they
    // must outlive the callback): the stack of a C++ throw, whose frames are gone by the time the
    // guard catches it.
    void SetCallStackFrames(const uintptr_t* pFrames, int nFrames)
    {
        m_pFrames = pFrames;
        m_nFrames = pFrames ? nFrames : 0;
    }

    // The additional text when set; for an access violation "reading|writing at address 0x%016x";
    // else CORE_RESULT_DOES_NOT_EXIST.
    CORE_RESULT GetAdditionalInfo(tstring& sInfo) const;

    // The XML report (UTF-8). Written from a buffer prepared beforehand, in one Write call per
    // buffer-full, without allocating when the guard's handlers are installed.
    CORE_RESULT WriteXml(Core_CStream* pStream) const;
    // The XML report into a new file (created 0640 or truncated). Signal-safe.
    CORE_RESULT WriteXmlFile(const char16_t* pszPath) const;
    // The XML report into a file of the folder prepared with Core_SetExceptionReportFolder
    // (opened relative to the descriptor kept from then, so no path work happens after a fault).
    CORE_RESULT WriteXmlFileInReportFolder(const char16_t* pszFileName) const;
    // The plain-text report, appended or replacing the file.
    CORE_RESULT WriteText(const char16_t* pszPath, bool bAppend) const;

    // Builds the XML report into the caller's buffer; the length in bytes, or 0 when the buffer
    // is too small. Signal-safe. With bCallStack false no callstack element is written.
    size_t BuildXml(char* pBuffer, size_t nCapacity, bool bCallStack = true) const;

private:
    char16_t m_szDescription[256];
    const tagCORE_EXCEPTION_POINTERS* m_pPointers;
    const char16_t* m_pszAdditionalInfo;
    tagCORE_EXCEPTION_RECORD m_Record;
    uint64_t m_nTime;
    const uintptr_t* m_pFrames = nullptr;
    int m_nFrames = 0;
};

// The exception callback and its context value.
typedef void (*Core_ExceptionCallback)(Core_CExceptionInfo* pInfo, uintptr_t nContext);
void Core_SetExceptionCallback(Core_ExceptionCallback pCallback, uintptr_t nContext);
void Core_ClearExceptionCallback();

// Installs the fault handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), the terminate handler,
// the report buffers and the calling thread's alternate signal stack. Idempotent; called by
// Core_CallProtected and by every thread that Core_CreateThread starts.
CORE_RESULT Core_InstallExceptionHandlers();

// Keeps a descriptor of the folder for WriteXmlFileInReportFolder; null closes it.
CORE_RESULT Core_SetExceptionReportFolder(const char16_t* pszFolder);

// Runs pRoutine(pParam) inside the guard; a null description counts as empty.
typedef uint32_t (*Core_ProtectedRoutine)(void* pParam);
uint32_t Core_CallProtected(Core_ProtectedRoutine pRoutine, void* pParam, const char16_t* pszDescription);

// Reports a fatal error through the callback (once per thread), writes the text to standard
// error and ends the process with exit code 1.
[[noreturn]] void Core_FatalError(uint32_t nCode, const char16_t* pszText);

// External-memory arena; its free space is the report's extmem_avail.
struct tagCORE_EXTMEM_STATS
{
    uint32_t m_nUsed;
    uint32_t m_nTotal;
    uint32_t m_nAllocCount;
    uint32_t m_nAllocBytes;
    uint32_t m_nOwnsHits;
};
CORE_RESULT Core_ExtMemReserve(uint32_t nBytes);
CORE_RESULT Core_ExtMemEnable(bool bEnable);
bool Core_ExtMemGetStats(tagCORE_EXTMEM_STATS* pStats);
bool Core_ExtMemAlloc(void** ppAddress, uint32_t nSize);
bool Core_ExtMemOwns(const void* pAddress);
bool Core_ExtMemFree(const void* pAddress, uint32_t* pSize);
