#pragma once
// Carries every device request from the user-interface thread to one worker thread,
// "GUI_WebRequests", and back. Senders format a path and hand it over with a request id and
// user data; the worker resolves the device address, checks once per pass that the device
// answers an echo and performs the GET; a second thread, the reader "GUI_WebReader", then
// reads the answer and appends the request to the completed list, posting WM_GUI_NOTIFY /
// GUI_NOTIFY_WEBRESPONSE to the message target once per completed request. Requests go to the
// device one at a time, in the order they were sent, and come back in that order. A request
// sent with a parse (SendWebRequestPath) has its successful answer parsed by the reader before
// it is completed, so the user-interface thread takes a finished document, and the worker is
// free for the next request while a document of megabytes is read: the device road never waits
// behind a document.
//
// Ownership: the queue owns every request in its pending, reading, completed and pool lists. A
// request taken with TakeCompleted belongs to the taker until ReleaseRequest gives it back. The
// message target, the log sink and the pinger are not owned and must outlive the queue (a
// pinger of null is the system's).
//
// Threads: Send*, SetHost, TakeCompleted, ReleaseRequest, Stop and the destructor are for the
// user-interface thread; the lock guards only the lists and is never held during a lookup, an
// echo, an exchange or a read. A request passes from one list or thread to the next in one step
// under the lock, so a give-up always finds it, and the worker looks at the stop under it, so
// every request sent before Stop is ended. The worker sleeps until a request or the stop
// arrives, the reader until an answer or the stop arrives.
//
// Cost on the wire: the worker keeps one HTTP client for its life, so polls reuse one
// keep-alive connection per device. It sends the echo only when the last exchange with that
// address failed, or ended WEBREQUEST_PING_FRESH or more ago: a device polled every few seconds
// is not pinged at all, and one that stops answering is pinged before its next request. An order
// (WebRequestIsOrder) goes out on a new connection, so nothing sends it twice when the device
// drops the connection before its answer; the reads after it keep that connection.
//
// Orders wait for the device in the order they were given, ahead of the reads, so the orders of
// one sender go out back to back, nothing read between them. An order may carry the bound of
// its sending (SendOrderPath): the worker sends it only before that bound on the queue's clock
// (SetClock), looked at where it takes it and again after the echo, and completes it unsent as
// WEBREQUEST_EXPIRED otherwise, so a worker that comes to it late never sends it late.
//
// Giving up: one worker and strict order stay (a small device may take only one connection),
// so a request nobody waits for any more must not hold the ones behind it, nor cost the panel
// its read. DropRequest takes a pending request out unsent, aborts the exchange in progress
// (through the abort event, as Stop does), takes an answer waiting to be read out unread and
// gives the read in progress up (the parse looks at a flag per XML element and per report row,
// so it ends within milliseconds); none of them is delivered. Only requests that read are given
// up: one that changes the device always runs to its end and is delivered
// (WebRequestMayBeDropped).
//
// Stop: cancels the exchange in progress (it ends as WEBREQUEST_FAILED), gives the read in
// progress up, ends every request still pending, and every answer not read to its end, as
// WEBREQUEST_FAILED, and waits a bounded time for both threads. A thread that does not end in
// time is detached and logged; the queue then posts nothing more, and the thread frees what it
// still holds when it ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Format.h"
#include "core/Lock.h"
#include "core/LogStream.h"
#include "core/NetAddress.h"
#include "core/TString.h"
#include "core/Thread.h"
#include "gui/model/WebRequestBase.h"
#include "gui/model/WebRequestPinger.h"
#include "platform/Event.h"
#include "platform/WindowMessages.h"

namespace GUI
{

// A time-out of 0 given to the senders stands for this many milliseconds.
inline constexpr int32_t WEBREQUEST_SEND_DEFAULT_TIMEOUT = 5000;
// How long Stop (and the destructor) waits for the worker and the reader together.
inline constexpr uint32_t WEBREQUEST_STOP_TIMEOUT = 5000;
// The names of the queue's threads.
inline constexpr const char16_t* WEBREQUEST_WORKER_THREAD = u"GUI_WebRequests";
inline constexpr const char16_t* WEBREQUEST_READER_THREAD = u"GUI_WebReader";
// How long an answered exchange vouches for its address, in milliseconds.
inline constexpr uint32_t WEBREQUEST_PING_FRESH = 5000;
// An order sent without a bound of its sending (SendOrderPath).
inline constexpr uint32_t WEBREQUEST_NO_SEND_BOUND = 0xFFFFFFFFu;
// After an order's answer, how long (milliseconds) the reads waiting keep waiting for the
// program to handle that answer (ReleaseRequest), so the read of what the order changed, which
// it sends then ahead of them (CReadsAhead), goes first: a program too busy lets them go.
inline constexpr uint32_t WEBREQUEST_ORDER_HANDLED_WAIT_MS = 2000;

// Where a test may hold the worker (CWebRequestQueue::SetWorkerHook).
enum : int32_t
{
    // An exchanged request has just left the worker's hands: handed to the reader, or given up
    // and on its way back to the pool. The worker touches it no more.
    WEBREQUEST_WORKER_RELEASED = 0,
    // A pass over the pending requests has ended and the worker is about to sleep.
    WEBREQUEST_WORKER_IDLE = 1,
    // The request in the worker's hands has its connection and its bound allows the write: the
    // worker is about to settle that it goes out, unless it was withdrawn (WithdrawRequest).
    WEBREQUEST_WORKER_WRITING = 2,
};
// The hook: the point (WEBREQUEST_WORKER_*) and the queue's stop flag, which a hook that holds
// the worker may wait for.
using WebRequestWorkerHook = std::function<void(int32_t nPoint, const std::atomic<bool>& bStopping)>;

// A text placed into a request path as it is: a path piece or a value the caller has already
// encoded. Holds a pointer into the caller's text for the duration of the call only.
struct CWebRequestRawText
{
    const char16_t* m_pszText;
};
inline CWebRequestRawText WebRequestRaw(const char16_t* pszText)
{
    return CWebRequestRawText{pszText ? pszText : u""};
}
inline CWebRequestRawText WebRequestRaw(const tstring& text)
{
    return CWebRequestRawText{text.c_str()};
}

namespace webrequest_detail
{
struct SQueueState;

// Percent-encodes a text argument into store (false for a text that has no UTF-8 form, such
// as a lone surrogate); other arguments pass unchanged.
bool EncodeValue(std::u16string_view text, tstring& store);

template <class T> Core_FormatArg MakeArg(const T& value, tstring& store, bool& bOk)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, CWebRequestRawText>)
        return Core_FormatArg(value.m_pszText);
    else if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            if (value == nullptr)
                return Core_FormatArg(u"");
        }
        bOk = EncodeValue(std::u16string_view(value), store) && bOk;
        return Core_FormatArg(static_cast<const std::u16string&>(store));
    }
    else if constexpr (std::is_convertible_v<const T&, std::string_view> ||
                       std::is_convertible_v<const T&, std::u8string_view>)
    {
        if constexpr (std::is_pointer_v<T>)
        {
            if (value == nullptr)
                return Core_FormatArg(u"");
        }
        std::string_view utf8;
        if constexpr (std::is_convertible_v<const T&, std::string_view>)
            utf8 = std::string_view(value);
        else
        {
            const std::u8string_view u8(value);
            utf8 = std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size());
        }
        tstring wide;
        wide.FromUTF8(utf8.data(), utf8.size());
        bOk = EncodeValue(wide, store) && bOk;
        return Core_FormatArg(static_cast<const std::u16string&>(store));
    }
    else
    {
        (void)store;
        (void)bOk;
        return Core_FormatArg(value);
    }
}
} // namespace webrequest_detail

class CWebRequestQueue
{
public:
    // Starts the reader and the worker. pszHost: the device's host text ("addr" or "addr:port";
    // null is empty). When either cannot be started, neither runs: that is logged as an error and
    // IsRunning says so; requests sent then end as WEBREQUEST_FAILED at once.
    CWebRequestQueue(Platform_CMessageTarget* pTarget, Core_CLogStream* pLog, const char16_t* pszHost,
                     CWebRequestPinger* pPinger = nullptr);
    // Stop, then every request in the three lists is deleted.
    ~CWebRequestQueue();
    CWebRequestQueue(const CWebRequestQueue&) = delete;
    CWebRequestQueue& operator=(const CWebRequestQueue&) = delete;

    // Sends a GET of the formatted path (core/Format.h rules, no length limit) to the current
    // host. Every text argument is percent-encoded as a query value (blank as "+", UTF-8 "%HH"
    // escapes), so device texts can never add keys or break the request line; numbers go in as
    // formatted; WebRequestRaw(text) goes in as it is. Pass values as they are, never encoded.
    // nTimeout 0 means WEBREQUEST_SEND_DEFAULT_TIMEOUT. False (nothing sent, a warning logged)
    // when the format fails or a text has no UTF-8 form.
    template <class... A>
    bool SendWebRequest(int32_t nRequestId, int32_t nTimeout, int32_t nUserData, const char16_t* pszFormat,
                        const A&... args)
    {
        return SendWebRequestParsed(WebRequestParse(), nRequestId, nTimeout, nUserData, pszFormat, args...);
    }
    // SendWebRequest whose successful answer the reader parses with parse (may be empty; see
    // CWebRequestBase::SetParse).
    template <class... A>
    bool SendWebRequestParsed(WebRequestParse parse, int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                              const char16_t* pszFormat, const A&... args)
    {
        std::array<tstring, sizeof...(A)> store;
        bool bOk = true;
        size_t i = 0;
        const Core_FormatArg list[sizeof...(A) + 1] = {webrequest_detail::MakeArg(args, store[i++], bOk)...,
                                                       Core_FormatArg()};
        (void)i;
        (void)store;
        return SendWebRequestV(nRequestId, nTimeout, nUserData, pszFormat, Core_FormatArgs(list, sizeof...(A)), bOk,
                               std::move(parse));
    }
    // The same with arguments already in a list; bArgsOk false refuses the request; parse as
    // SendWebRequestParsed.
    bool SendWebRequestV(int32_t nRequestId, int32_t nTimeout, int32_t nUserData, const char16_t* pszFormat,
                         const Core_FormatArgs& args, bool bArgsOk = true, WebRequestParse parse = WebRequestParse());
    // A GET of sPath (already a finished path with its query, as gui/model/RequestPaths.h builds
    // it) to the current host; parse (may be empty) is run by the reader over a successful
    // answer (CWebRequestBase::SetParse). nTimeout as above. False (nothing sent) for an empty
    // path.
    bool SendWebRequestPath(int32_t nRequestId, int32_t nTimeout, int32_t nUserData, const tstring& sPath,
                            WebRequestParse parse = WebRequestParse());
    // An order (a request that changes the device, WebRequestMayBeDropped false): as
    // SendWebRequestPath, but it goes to the device before the reading requests pending beside
    // it, after the requests of that kind sent before it (which keep their order). It goes out
    // only within nSendWithinMs from now on the queue's clock (WEBREQUEST_NO_SEND_BOUND: whenever
    // its turn comes); else it is completed unsent as WEBREQUEST_EXPIRED.
    bool SendOrderPath(int32_t nRequestId, int32_t nTimeout, int32_t nUserData, const tstring& sPath,
                       uint32_t nSendWithinMs = WEBREQUEST_NO_SEND_BOUND);
    // The clock the bounds of orders sent from now on are kept by (called on the worker; must be
    // safe to call there and outlive those orders); empty: the tick count (core/FileTime.h),
    // which is the program's clock. For tests that hold the program's clock.
    void SetClock(WebRequestClock clock);
    // A GET of pszPath (already a finished path with its query) to an explicit address on the
    // scheme's default port, whatever the current host; parse as SendWebRequestParsed. False for
    // a null path.
    bool SendWebRequestTo(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                          const Core_CIPAddress& address, const char16_t* pszPath,
                          WebRequestParse parse = WebRequestParse());

    // The host used by later SendWebRequest calls; requests already sent keep theirs.
    void SetHost(const char16_t* pszHost);
    const tstring& GetHost() const { return m_strHost; }

    // The last request of the pool, or a new one; owned by the caller until AddPending.
    CWebRequestBase* AcquireRequest();
    // AcquireRequest, prepared for the path on the current host (nTimeout 0: the default).
    CWebRequestBase* AcquirePrepared(int32_t nRequestId, int32_t nTimeout, int32_t nUserData, const tstring& sPath);
    // Hands a prepared request to the worker (null is ignored): last, or with bAheadOfReads
    // before the reading requests (WebRequestMayBeDropped) pending after the last one that is not.
    // A reading request added while a CReadsAhead lives goes before the other reads too, behind
    // those that went so before it.
    void AddPending(CWebRequestBase* pRequest, bool bAheadOfReads = false);
    // While it lives, the reads sent go to the device before the reads waiting (behind the orders
    // waiting): the read of what an order changed, sent at its answer, which the reads waiting
    // wait for (WEBREQUEST_ORDER_HANDLED_WAIT_MS). A null queue is allowed. The sending thread's.
    class CReadsAhead
    {
    public:
        explicit CReadsAhead(CWebRequestQueue* pQueue) : m_pQueue(pQueue)
        {
            if (m_pQueue)
                ++m_pQueue->m_nReadsAhead;
        }
        ~CReadsAhead()
        {
            if (m_pQueue)
                --m_pQueue->m_nReadsAhead;
        }
        CReadsAhead(const CReadsAhead&) = delete;
        CReadsAhead& operator=(const CReadsAhead&) = delete;

    private:
        CWebRequestQueue* m_pQueue;
    };
    // The oldest completed request, now owned by the caller; null when none.
    CWebRequestBase* TakeCompleted();
    // Back to the pool, its body trimmed (CWebRequestBase::TrimBody); null is ignored.
    void ReleaseRequest(CWebRequestBase* pRequest);

    // Gives up every request of this id and user data that has not been delivered yet: a
    // pending one goes back to the pool unsent, the one in its exchange is aborted and goes back
    // to the pool when its exchange has ended, an answer waiting to be read goes back unread and
    // the one being read goes back once its read has stopped (soon: the parse looks at a flag as
    // it reads); none is posted or delivered, each is logged as information. Requests that
    // change the device (WebRequestMayBeDropped false) are left alone, as is one already
    // completed (its sender refuses it by its sequence). The senders' slots give each request a
    // sequence no other request carries (gui/model/RequestSlot.h), so this names one request,
    // never another display's of the same id. Returns how many were given up.
    size_t DropRequest(int32_t nRequestId, int32_t nUserData);

    // Takes the request of this id and user data back while nothing of it has been written (of
    // any kind, orders too): a pending one, or the one the worker holds before it is written
    // (resolving, at the echo, connecting; its wait is ended at once). It goes back to the pool
    // unsent and is never delivered. The worker's last look just before the write and this take
    // one atomic step each (CWebRequestBase::Withdraw), so exactly one of them wins. True when it
    // was withdrawn; false when it was written (it is left to its answer, which is delivered),
    // the worker has handed it on (its end is delivered), or there is none.
    bool WithdrawRequest(int32_t nRequestId, int32_t nUserData);

    // The worker started and Stop has not been called.
    bool IsRunning() const;
    // Counts, for tests and diagnostics.
    size_t GetPendingCount() const;
    // Requests the worker has taken and that are neither completed nor back in the pool: the one
    // in its exchange, and those waiting to be read or being read.
    size_t GetActiveCount() const;
    size_t GetCompletedCount() const;
    size_t GetPoolCount() const;
    // Echo questions the worker asked and connections its client opened, so far.
    uint64_t GetPingCount() const;
    uint64_t GetConnectCount() const;

    // The stop described above; true when the worker and the reader both ended within
    // nTimeoutMs (also when they never ran). Later calls do nothing and return the first outcome.
    bool Stop(uint32_t nTimeoutMs = WEBREQUEST_STOP_TIMEOUT);

    // A test seam, never set by the program: the worker calls hook (empty: none) on its own
    // thread, holding no lock, at each WEBREQUEST_WORKER_* point, so a test can hold it exactly
    // in a window between two steps. A hook that blocks holds every request behind it and must
    // bound its wait. Takes effect from the worker's next pass over the pending requests; the
    // hook it replaces may still be called until then, so what a hook uses must be shared with
    // it, not borrowed.
    void SetWorkerHook(WebRequestWorkerHook hook);

private:
    void FailAtOnce(CWebRequestBase* pRequest);

    std::shared_ptr<webrequest_detail::SQueueState> m_pState;
    Core_CLogStream* m_pLog;
    tstring m_strHost;
    WebRequestClock m_clock;
    // Null unless both threads run (or ran, before Stop).
    Core_HTHREAD m_hWorker = nullptr;
    Core_HTHREAD m_hReader = nullptr;
    bool m_bStopped = false;
    bool m_bStopResult = true;
    // CReadsAhead alive.
    uint32_t m_nReadsAhead = 0;
};

} // namespace GUI
