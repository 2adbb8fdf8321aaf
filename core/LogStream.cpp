/*
 * Turns log calls into text lines and hands them to sinks. Core_CLogStream's helpers all end in
 * the virtual Log. Core_CFormattedLogStream::Log builds one line (time, level tag, source,
 * message, CRLF) and passes it to a WriteLine that each sink defines: an appended file with size
 * rotation, standard output, or an in-memory text. Core_CMultiLogStream passes each call on to its
 * streams in order. Core_CAsyncLogStream copies each call into one allocation and queues it; a
 * worker thread passes it to a target, sharing the queue and flags through a State that both hold,
 * so the State outlives the stream when the worker is detached.
 */
#include "core/LogStream.h"

#include "core/FileFunc.h"
#include "core/FileTime.h"
#include "core/StrFunc.h"
#include "core/SysFunc.h"
#include "core/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// ---- Level names ---------------------------------------------------------------------------------

const char16_t* Core_GetLogLevelNameW(uint32_t nLevel)
{
    static const char16_t* const s_names[] = {u"dbg", u"inf", u"wrn", u"err"};
    return nLevel < 4 ? s_names[nLevel] : u"???";
}

const char* Core_GetLogLevelNameA(uint32_t nLevel)
{
    static const char* const s_names[] = {"dbg", "inf", "wrn", "err"};
    return nLevel < 4 ? s_names[nLevel] : "???";
}

// ---- Core_CLogStream -----------------------------------------------------------------------------

void Core_CLogStream::Log(uint32_t, const char16_t*, const char16_t*, const FILETIME*) {}

// Formats into a 512-unit stack buffer, so the message is never allocated; any formatting failure
// other than truncation returns CORE_RESULT_FAILED and logs nothing.
CORE_RESULT Core_CLogStream::LogFormatV(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszFormat,
                                        const Core_FormatArgs& args)
{
    char16_t szText[512];
    // 2 means the text was cut to 511 characters: still worth logging.
    const CORE_RESULT r = Core_StrPrintfVW(szText, 512, pszFormat, args);
    if (r != CORE_RESULT_OK && r != CORE_RESULT_BUFFER_TOO_SMALL)
        return CORE_RESULT_FAILED;
    // A null time lets the sink take the moment itself: BuildLine and Core_CAsyncLogStream::Log
    // then read the current system time.
    Log(nLevel, pszSource, szText, nullptr);
    return CORE_RESULT_OK;
}

void Core_CLogStream::Warning(const char16_t* pszSource, const char16_t* pszText)
{
    Log(CORE_LOGLEVEL_WARNING, pszSource, pszText, nullptr);
}

void Core_CLogStream::Error(const char16_t* pszSource, const char16_t* pszText)
{
    Log(CORE_LOGLEVEL_ERROR, pszSource, pszText, nullptr);
}

// ---- The log line --------------------------------------------------------------------------------

namespace
{
// A line text that lives in the call's frame up to 1024 characters and moves to the heap past that.
class LineBuffer
{
public:
    // The text stays in m_Local while the total fits 1024 units; the first append that would pass
    // it copies the local text into m_Heap, and every later append goes there. Example: 1000
    // units, then 30 more: 1030 > 1024, so all 1030 end in m_Heap. The text is never
    // zero-terminated, so Data() must be read with Length().
    void Append(const char16_t* p, size_t n)
    {
        if (!m_bHeap && m_nLen + n <= LOCAL)
        {
            memcpy(m_Local + m_nLen, p, n * sizeof(char16_t));
            m_nLen += n;
            return;
        }
        if (!m_bHeap)
        {
            m_Heap.assign(m_Local, m_nLen);
            m_bHeap = true;
        }
        m_Heap.append(p, n);
        m_nLen = m_Heap.size();
    }
    // The pointer must be non-null and zero-terminated, since its length is measured.
    void Append(const char16_t* psz) { Append(psz, std::char_traits<char16_t>::length(psz)); }
    const char16_t* Data() const { return m_bHeap ? m_Heap.data() : m_Local; }
    size_t Length() const { return m_nLen; }

private:
    static constexpr size_t LOCAL = 1024;
    char16_t m_Local[LOCAL];
    size_t m_nLen = 0;
    bool m_bHeap = false;
    std::u16string m_Heap;
};

// Pieces are appended in a fixed order and always end in "\r\n". Example: flags LEVEL and SOURCE,
// level 2, source u"net", message u"down" gives u"WRN - net - down\r\n". A level of 4 or more gets
// no tag even with the flag set, and a null source or message is skipped.
template <class Out>
void BuildLine(Out& out, uint32_t nFlags, uint32_t nLevel, const char16_t* pszSource,
               const char16_t* pszMessage, const FILETIME* pTime)
{
    if (nFlags & CORE_LOGFORMAT_TIME)
    {
        Core_CFileTime t = pTime ? Core_CFileTime(*pTime) : Core_GetSystemTimeAsFileTime();
        t = t.ToLocal(); // unchanged when the conversion fails
        char16_t szTime[40];
        // When the time cannot be written as text it is left out, but the " - " separator is still
        // appended.
        if (t.ToText(szTime, 40, (nFlags & CORE_LOGFORMAT_MILLISECONDS) != 0) == CORE_RESULT_OK)
            out.Append(szTime);
        out.Append(u" - ", 3);
    }
    if ((nFlags & CORE_LOGFORMAT_LEVEL) && nLevel < 4)
    {
        static const char16_t* const s_tags[] = {u"DBG - ", u"INF - ", u"WRN - ", u"ERR - "};
        out.Append(s_tags[nLevel], 6);
    }
    if ((nFlags & CORE_LOGFORMAT_SOURCE) && pszSource)
    {
        out.Append(pszSource);
        out.Append(u" - ", 3);
    }
    if (pszMessage)
        out.Append(pszMessage);
    out.Append(u"\r\n", 2);
}

// Appends to the caller's string without clearing it first.
struct StringOut
{
    std::u16string& s;
    void Append(const char16_t* p, size_t n) { s.append(p, n); }
    void Append(const char16_t* p) { s.append(p); }
};

// UTF-16 to UTF-8 into at most nCapacity bytes, stopping before the first character that does not
// fit (never inside one). A lone surrogate becomes U+FFFD. Returns the bytes written.
size_t EncodeUtf8Bounded(const char16_t* p, size_t n, char* pOut, size_t nCapacity)
{
    // Example with capacity 5 and u"aé€": 'a' takes 1 byte and 'é' 2 (3 in all); '€' needs 3 more,
    // 6 > 5, so the loop stops and 3 is returned.
    size_t i = 0, o = 0;
    while (i < n)
    {
        uint32_t c = p[i];
        size_t nUnits = 1;
        if (Core_IsHighSurrogate(c) && i + 1 < n && Core_IsLowSurrogate(p[i + 1]))
        {
            c = Core_CombineSurrogates(c, p[i + 1]);
            nUnits = 2;
        }
        else if (Core_IsSurrogate(c))
            c = 0xFFFD;
        // Measuring before encoding keeps a character whole: it is either written entirely or the
        // loop ends.
        if (o + Core_Utf8EncodedLength(c) > nCapacity)
            break;
        o += Core_EncodeUtf8(c, pOut + o);
        i += nUnits;
    }
    return o;
}
} // namespace

// Same line as Log would build, appended to out, which is not cleared, so several lines can be
// gathered in one string.
void Core_CFormattedLogStream::FormatLine(uint32_t nFlags, uint32_t nLevel, const char16_t* pszSource,
                                          const char16_t* pszMessage, const FILETIME* pTime,
                                          std::u16string& out)
{
    StringOut o{out};
    BuildLine(o, nFlags, nLevel, pszSource, pszMessage, pTime);
}

// The line is built on the stack up to 1024 units; level and source are passed on as well so a
// sink's WriteLine can use them.
void Core_CFormattedLogStream::Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                                   const FILETIME* pTime)
{
    LineBuffer line;
    BuildLine(line, m_nFlags, nLevel, pszSource, pszMessage, pTime);
    WriteLine(nLevel, pszSource, line.Data(), line.Length());
}

// ---- File sink -----------------------------------------------------------------------------------

Core_CFileLogStream::Core_CFileLogStream(const char16_t* pszFileName, int32_t nMode, uint32_t nSizeLimit,
                                         uint32_t nFlags)
    : Core_CFormattedLogStream(nFlags), m_sFileName(pszFileName ? pszFileName : u""), m_nMode(nMode),
      m_nSizeLimit(nSizeLimit)
{
    // Any mode other than the two known ones throws, so the stream is never built with a mode
    // OpenForAppend does not handle; the system path is converted once here rather than per line.
    if (nMode != CORE_LOGFILE_MODE_RESTART && nMode != CORE_LOGFILE_MODE_KEEPOLD)
        throw std::invalid_argument("Core_CFileLogStream: unknown file mode");
    m_sPathUtf8 = Core_ToSystemPath(m_sFileName);
}

void Core_CFileLogStream::Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                              const FILETIME* pTime)
{
    Core_CFormattedLogStream::Log(nLevel, pszSource, pszMessage, pTime);
}

void Core_CFileLogStream::WriteLine(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszLine,
                                    size_t nLength)
{
    // The encoder gets MAX_LINE_BYTES minus the CRLF bytes, so with the line end added back n is
    // at most MAX_LINE_BYTES.
    char buf[MAX_LINE_BYTES + 1];
    // The line end is kept out of the cut, so a line that is too long still ends and the next one
    // starts on its own.
    const bool bCrLf = nLength >= 2 && pszLine[nLength - 2] == u'\r' && pszLine[nLength - 1] == u'\n';
    const size_t nEnd = bCrLf ? 2 : 0;
    size_t n = EncodeUtf8Bounded(pszLine, nLength - nEnd, buf, MAX_LINE_BYTES - nEnd);
    if (bCrLf)
    {
        buf[n++] = '\r';
        buf[n++] = '\n';
    }
    // The byte count goes to OpenForAppend so rotation is decided before the write; when the file
    // cannot be opened the line is dropped without notice.
    const int fd = OpenForAppend(nLevel, pszSource, static_cast<uint32_t>(n));
    if (fd < 0)
        return;
    Core_WriteAllFd(fd, buf, n);
    close(fd);
}

int Core_CFileLogStream::OpenForAppend(uint32_t, const char16_t*, uint32_t nBytes)
{
    const char* pszPath = m_sPathUtf8.c_str();
    // The file is opened and closed for every line, so a file renamed or removed from outside is
    // recreated on the next line.
    int fd = open(pszPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0)
        return -1;
    if (m_nSizeLimit == CORE_LOGFILE_NO_LIMIT)
        return fd;
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        close(fd);
        return -1;
    }
    const uint64_t nSize = static_cast<uint64_t>(st.st_size);
    // An empty file is never rotated: a line longer than the limit would otherwise push a good
    // ".old" file out for an empty one.
    if (nSize == 0 || nSize + nBytes <= m_nSizeLimit)
        return fd;
    close(fd);
    // KEEPOLD first removes any earlier ".old" file and renames the current one to it; RESTART
    // keeps nothing and only truncates on reopen.
    if (m_nMode == CORE_LOGFILE_MODE_KEEPOLD)
    {
        const std::string sOld = m_sPathUtf8 + ".old";
        unlink(sOld.c_str());
        rename(pszPath, sOld.c_str());
    }
    return open(pszPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0640);
}

// ---- Standard output and text sinks --------------------------------------------------------------

void Core_CStdoutLogStream::WriteLine(uint32_t, const char16_t*, const char16_t* pszLine, size_t nLength)
{
    // Each line is flushed at once so it shows up even if the process ends soon after.
    const std::string s = Core_Utf16ToUtf8(pszLine, nLength);
    fwrite(s.data(), 1, s.size(), stdout);
    fflush(stdout);
}

void Core_CStringLogStream::WriteLine(uint32_t, const char16_t*, const char16_t* pszLine, size_t nLength)
{
    // The separator follows every line, after the CRLF the line already ends with.
    m_sText.append(pszLine, nLength);
    m_sText.append(m_sSeparator);
}

// ---- Forwarding sink -----------------------------------------------------------------------------

Core_CMultiLogStream::Core_CMultiLogStream(Core_CLogStream* p1, Core_CLogStream* p2, Core_CLogStream* p3)
{
    // Null arguments are skipped; the rest are kept in the order given. The list holds the
    // pointers without owning them.
    for (Core_CLogStream* p : {p1, p2, p3})
        if (p)
            m_Streams.AddTail(p);
}

void Core_CMultiLogStream::Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                               const FILETIME* pTime)
{
    for (Core_POSITION pos = m_Streams.GetHeadPosition(); pos;)
    {
        // GetNext copies the pointer out and advances pos before the stream is called.
        Core_CLogStream* p = nullptr;
        m_Streams.GetNext(pos, p);
        if (p)
            p->Log(nLevel, pszSource, pszMessage, pTime);
    }
}

// Null is refused with CORE_RESULT_INVALID_ARG; the same stream may be added twice and then gets
// each call twice.
CORE_RESULT Core_CMultiLogStream::AddStream(Core_CLogStream* pStream)
{
    if (!pStream)
        return CORE_RESULT_INVALID_ARG;
    m_Streams.AddTail(pStream);
    return CORE_RESULT_OK;
}

// ---- Asynchronous sink ---------------------------------------------------------------------------

namespace
{
// One allocation per entry: this header, then the source (when given) and the message, each with
// its terminating zero. The size comes from the types, whatever the width of a pointer.
struct tagCORE_LOGENTRY
{
    uint32_t m_nLevel;
    FILETIME m_Time;
    const char16_t* m_pszSource;
    const char16_t* m_pszMessage;
};
} // namespace

// Held by both the stream and its worker through shared_ptr; m_Mutex guards the queue, both flags,
// the deadline and m_pTarget. Entries still queued when the last holder lets go are freed by the
// destructor.
struct Core_CAsyncLogStream::State
{
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<tagCORE_LOGENTRY*> m_Queue;
    bool m_bStop = false;      // set once by the destructor
    bool m_bAbandoned = false; // the owner gave up waiting: the target may be gone
    std::chrono::steady_clock::time_point m_DrainDeadline;
    Core_CLogStream* m_pTarget = nullptr;
    Core_HTHREAD m_hThread = nullptr;
    uint32_t m_nThreadId = 0;

    ~State()
    {
        for (tagCORE_LOGENTRY* p : m_Queue)
            Core_Free(p);
    }
};

namespace
{
// The argument is a heap copy of the shared_ptr; the worker moves it out and deletes the holder,
// so from here it keeps the State alive on its own.
uint32_t AsyncLogWorker(void* pv)
{
    auto* pShared = static_cast<std::shared_ptr<Core_CAsyncLogStream::State>*>(pv);
    std::shared_ptr<Core_CAsyncLogStream::State> s = std::move(*pShared);
    delete pShared;
    for (;;)
    {
        tagCORE_LOGENTRY* pEntry = nullptr;
        Core_CLogStream* pTarget = nullptr;
        {
            std::unique_lock<std::mutex> lock(s->m_Mutex);
            s->m_Wake.wait(lock, [&] { return s->m_bStop || !s->m_Queue.empty(); });
            // The wait returns only on stop or a non-empty queue, so an empty queue here means the
            // stop was set and everything is written.
            if (s->m_bAbandoned || s->m_Queue.empty())
                break;
            // After the stop, what is queued is still written until the drain deadline.
            if (s->m_bStop && std::chrono::steady_clock::now() >= s->m_DrainDeadline)
                break;
            pEntry = s->m_Queue.front();
            s->m_Queue.pop_front();
            // The target is read under the mutex on every pass, so once the destructor has nulled
            // it no later entry is handed to it.
            pTarget = s->m_pTarget;
        }
        // The target's Log runs outside the mutex, so a slow sink does not hold up threads that
        // queue new entries.
        if (pTarget)
            pTarget->Log(pEntry->m_nLevel, pEntry->m_pszSource, pEntry->m_pszMessage, &pEntry->m_Time);
        Core_Free(pEntry);
    }
    return 0;
}
} // namespace

Core_CAsyncLogStream::Core_CAsyncLogStream(Core_CLogStream* pTarget, const char16_t* pszThreadName,
                                           int32_t nPriority)
    : m_pState(std::make_shared<State>())
{
    m_pState->m_pTarget = pTarget;
    // When the thread cannot be created the heap holder is deleted here, m_hThread stays null and
    // Log drops every call.
    auto* pArg = new std::shared_ptr<State>(m_pState);
    uint32_t nId = 0;
    m_pState->m_hThread = Core_CreateThread(nullptr, 0, AsyncLogWorker, pArg, 0, &nId,
                                            pszThreadName ? pszThreadName : u"AsyncLogStream", nPriority);
    if (!m_pState->m_hThread)
        delete pArg;
    else
        m_pState->m_nThreadId = nId;
}

// The worker stops taking entries at 4/5 of STOP_TIMEOUT_MS; if STOP_TIMEOUT_MS were 1000, that is
// after 800 ms, leaving 200 ms for the entry being written.
Core_CAsyncLogStream::~Core_CAsyncLogStream()
{
    // The drain deadline leaves the worker room to finish the entry it is writing at that moment
    // within the overall bound.
    {
        std::lock_guard<std::mutex> lock(m_pState->m_Mutex);
        m_pState->m_bStop = true;
        m_pState->m_DrainDeadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_TIMEOUT_MS * 4 / 5);
    }
    m_pState->m_Wake.notify_all();
    if (!m_pState->m_hThread)
        return;
    // On timeout the worker is marked abandoned and loses its target, so it ends at its next
    // check; the State lives on through the worker's own shared_ptr after this object is gone.
    if (Core_WaitForThread(m_pState->m_hThread, STOP_TIMEOUT_MS) != CORE_RESULT_OK)
    {
        {
            std::lock_guard<std::mutex> lock(m_pState->m_Mutex);
            m_pState->m_bAbandoned = true;
            m_pState->m_pTarget = nullptr;
        }
        fprintf(stderr, "AsyncLogStream: worker %u did not end within %u ms; detached\n",
                m_pState->m_nThreadId, STOP_TIMEOUT_MS);
    }
    Core_CloseThreadHandle(m_pState->m_hThread);
    m_pState->m_hThread = nullptr;
}

bool Core_CAsyncLogStream::IsRunning() const
{
    return m_pState->m_hThread != nullptr;
}

uint32_t Core_CAsyncLogStream::GetThreadId() const
{
    return m_pState->m_nThreadId;
}

void Core_CAsyncLogStream::Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                               const FILETIME* pTime)
{
    if (!m_pState->m_hThread)
        return;
    // nSource counts the terminator and is 0 for a null source; nMessage is at least 1. Example:
    // u"db" and u"ok" give 3 and 3, so the size is the header plus 12 bytes.
    const size_t nSource = pszSource ? std::char_traits<char16_t>::length(pszSource) + 1 : 0;
    const size_t nMessage = (pszMessage ? std::char_traits<char16_t>::length(pszMessage) : 0) + 1;
    const size_t nSize = sizeof(tagCORE_LOGENTRY) + (nSource + nMessage) * sizeof(char16_t);
    void* pMem = Core_Malloc(nSize, "core/LogStream.cpp", __LINE__);
    if (!pMem)
        return;
    tagCORE_LOGENTRY* pEntry = static_cast<tagCORE_LOGENTRY*>(pMem);
    char16_t* pText = reinterpret_cast<char16_t*>(pEntry + 1);
    pEntry->m_nLevel = nLevel;
    // The time is taken at the call, not when the worker writes, so queued lines keep the moment
    // they were logged.
    pEntry->m_Time = pTime ? *pTime : static_cast<FILETIME>(Core_GetSystemTimeAsFileTime());
    pEntry->m_pszSource = nullptr;
    if (pszSource)
    {
        memcpy(pText, pszSource, nSource * sizeof(char16_t));
        pEntry->m_pszSource = pText;
        pText += nSource;
    }
    // A null message is stored as an empty text, so the target is never given a null message.
    if (pszMessage)
        memcpy(pText, pszMessage, nMessage * sizeof(char16_t));
    else
        pText[0] = 0;
    pEntry->m_pszMessage = pText;
    {
        std::lock_guard<std::mutex> lock(m_pState->m_Mutex);
        m_pState->m_Queue.push_back(pEntry);
    }
    // The notify comes after the mutex is released so the woken worker can take it at once.
    m_pState->m_Wake.notify_one();
}
