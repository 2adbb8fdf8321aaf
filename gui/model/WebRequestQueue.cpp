#include "gui/model/WebRequestQueue.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "core/QueryString.h"

namespace GUI
{

namespace webrequest_detail
{

// The request one of the queue's threads works on now, outside the lists (null between
// requests): its id and user data, copied since the request itself is that thread's now, and
// whether its sender gave it up. Guarded by the queue's lock.
struct SInHand
{
    void Take(CWebRequestBase* pRequest)
    {
        m_pRequest = pRequest;
        m_nId = pRequest->GetId();
        m_nUserData = pRequest->GetUserData();
        m_bDropped = false;
    }
    // Gives it up when it is of this id and user data and not given up yet; true when it did.
    bool Drop(int32_t nId, int32_t nUserData)
    {
        if (!m_pRequest || m_bDropped || m_nId != nId || m_nUserData != nUserData)
            return false;
        m_bDropped = true;
        return true;
    }
    // Withdraws it when it is of this id and user data, not given up yet and not yet settled
    // written (CWebRequestBase::Withdraw: the atomic step the thread that holds it takes too);
    // then it is given up as well. True when it did.
    bool Withdraw(int32_t nId, int32_t nUserData)
    {
        if (!m_pRequest || m_bDropped || m_nId != nId || m_nUserData != nUserData || !m_pRequest->Withdraw())
            return false;
        m_bDropped = true;
        return true;
    }
    // Done with it: whether it was given up meanwhile.
    bool Release()
    {
        const bool bDropped = m_bDropped;
        m_pRequest = nullptr;
        m_bDropped = false;
        return bDropped;
    }

    CWebRequestBase* m_pRequest = nullptr;
    int32_t m_nId = 0;
    int32_t m_nUserData = 0;
    bool m_bDropped = false;
};

// What the queue and its worker share. The worker holds its own reference, so a worker that
// had to be detached never touches freed memory; whoever lets go last frees the requests.
struct SQueueState
{
    ~SQueueState()
    {
        for (auto* list : {&m_pending, &m_reading, &m_completed, &m_pool})
        {
            for (CWebRequestBase* p : *list)
                delete p;
            list->clear();
        }
    }

    Core_CCriticalSection m_lock;
    std::vector<CWebRequestBase*> m_pending;   // oldest first
    std::vector<CWebRequestBase*> m_reading;   // exchanged, waiting for the reader; oldest first
    std::vector<CWebRequestBase*> m_completed; // oldest first
    std::vector<CWebRequestBase*> m_pool;
    // Taken from pending and neither completed nor back in the pool (in its exchange, waiting to
    // be read or being read); guarded by m_lock.
    size_t m_nActive = 0;
    // The request the worker executes now, and the answer the reader reads now.
    SInHand m_active;
    SInHand m_readingNow;
    // Set by Stop once the worker has ended (or was left to end on its own), under m_lock: the
    // reader then leaves once nothing waits to be read.
    bool m_bWorkerGone = false;
    Platform_CMessageTarget* m_pTarget = nullptr; // guarded by m_lock; null once detached
    CWebRequestPinger* m_pPinger = nullptr;
    Core_CLogStream* m_pLog = nullptr; // the requests' log sink; not owned
    // Both start set, so the worker's first wait returns at once and the first exchange resets
    // the abort event before it begins.
    Platform_CEvent m_work{false, true};
    Platform_CEvent m_abort{false, true};
    // An answer waits to be read, or the queue stops.
    Platform_CEvent m_read{false, false};
    std::atomic<bool> m_bStop{false};
    // The exchange in progress is to end: the queue stops, or its request was given up. Set
    // only under m_lock, together with the abort event; the worker sets it again for each
    // request it takes (to m_bStop), also under m_lock, so neither a stop nor a give-up is
    // lost and neither reaches the next request.
    std::atomic<bool> m_bGiveUp{false};
    // The same for the document being read: the reader sets it for each answer it takes (to
    // m_bStop), a give-up or the stop sets it, each under m_lock; the parse looks at it as it
    // reads.
    std::atomic<bool> m_bReadGiveUp{false};
    std::atomic<uint64_t> m_nPings{0};
    std::atomic<uint64_t> m_nConnects{0};
    // An order answered whose answer the program has not handled yet (ReleaseRequest): the reads
    // pending wait for it, bounded. Only compared, never followed; guarded by m_lock.
    const CWebRequestBase* m_pUnhandledOrder = nullptr;
    // Set when that answer was handled, or the queue stops.
    Platform_CEvent m_orderHandled{false, false};
    // A test's hook (CWebRequestQueue::SetWorkerHook); guarded by m_lock, shared so the worker
    // calls its own copy outside the lock.
    std::shared_ptr<const WebRequestWorkerHook> m_pHook;
};

// Calls a test's hook, if any, at that point of the worker.
inline void CallHook(const std::shared_ptr<const WebRequestWorkerHook>& pHook, int32_t nPoint, const SQueueState& s)
{
    if (pHook && *pHook)
        (*pHook)(nPoint, s.m_bStop);
}

// Counts the echo questions on their way to the real pinger.
class CCountingPinger final : public CWebRequestPinger
{
public:
    CCountingPinger(CWebRequestPinger* pInner, std::atomic<uint64_t>& count) : m_pInner(pInner), m_count(count) {}
    uint32_t Ping(const Core_CIPAddress& address, uint32_t nTimeoutMs, Platform_CEvent* pCancel) override
    {
        ++m_count;
        return (m_pInner ? m_pInner : GetSystemPinger())->Ping(address, nTimeoutMs, pCancel);
    }

private:
    CWebRequestPinger* m_pInner;
    std::atomic<uint64_t>& m_count;
};

bool EncodeValue(std::u16string_view text, tstring& store)
{
    return Web_UrlEncodeString(tstring(text), store) == WEB_RESULT_OK;
}

namespace
{

uint32_t WorkerProc(void* pParam)
{
    // The worker's own reference to the shared state.
    std::shared_ptr<SQueueState> pState(std::move(*static_cast<std::shared_ptr<SQueueState>*>(pParam)));
    delete static_cast<std::shared_ptr<SQueueState>*>(pParam);
    SQueueState& s = *pState;

    CReachabilityCache cache(4);
    // When each address last answered an exchange; a bounded few, since a panel talks to a
    // handful of devices (the device list's round included).
    using Clock = std::chrono::steady_clock;
    std::map<uint32_t, Clock::time_point> lastAnswer;
    constexpr size_t MAX_REMEMBERED = 64;
    CCountingPinger pinger(s.m_pPinger, s.m_nPings);
    Web_CClient client;
    client.Open();
    for (;;)
    {
        const int wait = s.m_work.Wait(PLATFORM_INFINITE);
        // A broken event must not turn the wait into a busy loop; the pass below still runs,
        // so the stop is seen.
        if (wait != PLATFORM_WAIT_SIGNALED && wait != PLATFORM_WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Each device is pinged at most once per pass.
        cache.RemoveAll();

        std::shared_ptr<const WebRequestWorkerHook> pHook;
        {
            Core_CScopedLock lock(s.m_lock);
            pHook = s.m_pHook;
            while (!s.m_pending.empty())
            {
                if (s.m_pUnhandledOrder && !s.m_bStop.load() && WebRequestMayBeDropped(s.m_pending.front()->GetId()))
                {
                    // The read of what the order changed goes first: the program sends it ahead
                    // of these when it handles the answer. A program too busy lets them go.
                    s.m_lock.Leave();
                    s.m_orderHandled.Wait(WEBREQUEST_ORDER_HANDLED_WAIT_MS);
                    s.m_lock.Enter();
                    s.m_pUnhandledOrder = nullptr;
                    continue;
                }
                CWebRequestBase* pRequest = s.m_pending.front();
                s.m_pending.erase(s.m_pending.begin());
                ++s.m_nActive;
                s.m_active.Take(pRequest);
                s.m_bGiveUp.store(s.m_bStop.load());
                s.m_lock.Leave();
                const bool bRun = !s.m_bStop.load();
                uint32_t nAddress = 0;
                if (!bRun)
                    pRequest->Abandon();
                else
                {
                    if (pRequest->GetState() == WEBREQUEST_UNRESOLVED)
                        pRequest->Resolve();
                    nAddress = pRequest->GetAddress().GetAddress();
                    const auto answered = lastAnswer.find(nAddress);
                    bool bKnown = false;
                    if (answered != lastAnswer.end() &&
                        Clock::now() - answered->second < std::chrono::milliseconds(WEBREQUEST_PING_FRESH) &&
                        !cache.Lookup(nAddress, bKnown))
                        cache.Set(nAddress, true);
                    if (pRequest->GetState() == WEBREQUEST_PREPARED)
                        pRequest->Execute(&cache, &s.m_abort, &pinger, &s.m_bGiveUp, &client,
                                          [&pHook, &s] { CallHook(pHook, WEBREQUEST_WORKER_WRITING, s); });
                    s.m_nConnects.store(client.GetConnectCount());
                }
                // Read now: once handed over, the request is the reader's, then its taker's.
                const int32_t nState = pRequest->GetState();
                bool bDropped = false;
                {
                    // Let go and handed over in one step: a give-up finds the request in the
                    // worker's hands or waiting to be read, never in neither.
                    Core_CScopedLock active(s.m_lock);
                    bDropped = s.m_active.Release();
                    if (!bDropped)
                    {
                        // The reader reads the answer and completes it, in this order among the
                        // others; the next request goes to the device meanwhile, whatever the
                        // document takes to read.
                        s.m_reading.push_back(pRequest);
                        s.m_read.Set();
                        if (bRun && WebRequestIsOrder(pRequest->GetId()) && nState != WEBREQUEST_EXPIRED)
                        {
                            s.m_pUnhandledOrder = pRequest;
                            s.m_orderHandled.Reset();
                        }
                    }
                }
                CallHook(pHook, WEBREQUEST_WORKER_RELEASED, s);
                if (bRun)
                {
                    if (nState == WEBREQUEST_DONE || nState == WEBREQUEST_TOO_LARGE)
                    {
                        if (lastAnswer.size() >= MAX_REMEMBERED && lastAnswer.find(nAddress) == lastAnswer.end())
                            lastAnswer.clear();
                        lastAnswer[nAddress] = Clock::now();
                    }
                    else if (!bDropped && nState != WEBREQUEST_EXPIRED)
                    {
                        // The next request to it asks for an echo first. An echo that already
                        // failed in this pass stands for the rest of it, as before. An exchange
                        // aborted because nobody waited, or an order not sent in time, says
                        // nothing about the device.
                        lastAnswer.erase(nAddress);
                        if (nState != WEBREQUEST_UNREACHABLE)
                            cache.Remove(nAddress);
                    }
                }
                if (bDropped)
                {
                    if (s.m_pLog && pRequest->IsWithdrawn())
                        s.m_pLog->LogInfo(u"WebRequest ",
                                          u"%d ended unwritten: it was withdrawn (UserData: %ld, Time: %g s)",
                                          pRequest->GetId(), pRequest->GetUserData(),
                                          pRequest->GetElapsedTime());
                    else if (s.m_pLog)
                        s.m_pLog->LogInfo(u"WebRequest ",
                                          u"%d aborted: nobody waits for its answer (UserData: %ld, Time: %g s)",
                                          pRequest->GetId(), pRequest->GetUserData(), pRequest->GetElapsedTime());
                    pRequest->TrimBody();
                }
                s.m_lock.Enter();
                if (bDropped)
                {
                    // Nobody takes it: straight back to the pool, and nothing is posted.
                    --s.m_nActive;
                    s.m_pool.push_back(pRequest);
                }
            }
            // Looked at under the lock the senders add under, with nothing pending: every
            // request sent before the stop has been taken above and ended, none is left behind.
            if (s.m_bStop.load())
                break;
        }
        CallHook(pHook, WEBREQUEST_WORKER_IDLE, s);
    }
    return 0;
}

// The reader: reads (parses) every exchanged answer in the order of sending, on its own
// thread, so a document of megabytes never holds the device road, and completes it.
uint32_t ReaderProc(void* pParam)
{
    std::shared_ptr<SQueueState> pState(std::move(*static_cast<std::shared_ptr<SQueueState>*>(pParam)));
    delete static_cast<std::shared_ptr<SQueueState>*>(pParam);
    SQueueState& s = *pState;

    for (;;)
    {
        const int wait = s.m_read.Wait(PLATFORM_INFINITE);
        if (wait != PLATFORM_WAIT_SIGNALED && wait != PLATFORM_WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));

        Core_CScopedLock lock(s.m_lock);
        while (!s.m_reading.empty())
        {
            CWebRequestBase* pRequest = s.m_reading.front();
            s.m_reading.erase(s.m_reading.begin());
            s.m_readingNow.Take(pRequest);
            s.m_bReadGiveUp.store(s.m_bStop.load());
            s.m_lock.Leave();
            const bool bRead = !s.m_bReadGiveUp.load();
            if (bRead)
                pRequest->ParseBody(&s.m_bReadGiveUp);
            else if (s.m_bStop.load() && pRequest->HasParse() && pRequest->IsSucceeded() && s.m_pLog)
            {
                // A document the stop leaves unread says so, as one given up does.
                s.m_pLog->LogInfo(u"WebRequest ", u"%d not read: the queue stops (UserData: %ld)", pRequest->GetId(),
                                  pRequest->GetUserData());
            }
            s.m_lock.Enter();
            const bool bDropped = s.m_readingNow.Release();
            if (bDropped)
            {
                s.m_lock.Leave();
                if (s.m_pLog)
                    s.m_pLog->LogInfo(u"WebRequest ",
                                      u"%d given up while read: nobody waits for its answer (UserData: %ld)",
                                      pRequest->GetId(), pRequest->GetUserData());
                pRequest->TrimBody();
                s.m_lock.Enter();
                --s.m_nActive;
                s.m_pool.push_back(pRequest);
                continue;
            }
            // The queue stops: what was not read (or not to its end) is delivered as failed.
            if (s.m_bStop.load())
                pRequest->Abandon();
            --s.m_nActive;
            s.m_completed.push_back(pRequest);
            // Posting never waits, so holding the lock here is safe; it also means a target
            // cleared under the lock is never posted to afterwards.
            if (s.m_pTarget)
                s.m_pTarget->PostMessage(WM_GUI_NOTIFY, GUI_NOTIFY_WEBRESPONSE, 0);
        }
        if (s.m_bStop.load() && s.m_bWorkerGone)
            break;
    }
    return 0;
}

} // namespace
} // namespace webrequest_detail

using webrequest_detail::SQueueState;

CWebRequestQueue::CWebRequestQueue(Platform_CMessageTarget* pTarget, Core_CLogStream* pLog,
                                   const char16_t* pszHost, CWebRequestPinger* pPinger)
    : m_pState(std::make_shared<SQueueState>()), m_pLog(pLog), m_strHost(pszHost)
{
    m_pState->m_pTarget = pTarget;
    m_pState->m_pPinger = pPinger;
    m_pState->m_pLog = pLog;
    if (m_pState->m_work.IsValid() && m_pState->m_abort.IsValid() && m_pState->m_read.IsValid())
    {
        // The reader first: a worker without it would exchange answers nobody completes.
        auto* pReaderParam = new std::shared_ptr<SQueueState>(m_pState);
        m_hReader = Core_CreateThread(nullptr, 0, webrequest_detail::ReaderProc, pReaderParam, 0, nullptr,
                                      WEBREQUEST_READER_THREAD, CORE_THREAD_PRIORITY_NORMAL);
        if (m_hReader == nullptr)
            delete pReaderParam;
        else
        {
            auto* pWorkerParam = new std::shared_ptr<SQueueState>(m_pState);
            m_hWorker = Core_CreateThread(nullptr, 0, webrequest_detail::WorkerProc, pWorkerParam, 0, nullptr,
                                          WEBREQUEST_WORKER_THREAD, CORE_THREAD_PRIORITY_NORMAL);
            if (m_hWorker == nullptr)
            {
                delete pWorkerParam;
                // Nothing reaches the reader now: it leaves at once.
                {
                    Core_CScopedLock lock(m_pState->m_lock);
                    m_pState->m_bStop.store(true);
                    m_pState->m_bWorkerGone = true;
                }
                m_pState->m_read.Set();
                Core_StopThread(m_hReader, WEBREQUEST_STOP_TIMEOUT, WEBREQUEST_READER_THREAD, m_pLog);
            }
        }
    }
    if (m_hWorker == nullptr && m_pLog)
        m_pLog->Error(u"WebRequest ", u"The request worker could not be started; device requests will fail.");
}

CWebRequestQueue::~CWebRequestQueue()
{
    Stop();
    // A detached worker still holds the state; it frees what is left when it ends.
    Core_CScopedLock lock(m_pState->m_lock);
    for (auto* list : {&m_pState->m_pending, &m_pState->m_reading, &m_pState->m_completed, &m_pState->m_pool})
    {
        for (CWebRequestBase* p : *list)
            delete p;
        list->clear();
    }
}

bool CWebRequestQueue::IsRunning() const
{
    return m_hWorker != nullptr && !m_bStopped;
}

bool CWebRequestQueue::Stop(uint32_t nTimeoutMs)
{
    if (m_bStopped)
        return m_bStopResult;
    m_bStopped = true;
    // The flags first: a worker that resets the abort event after this still sees them, and a
    // document being read is given up.
    {
        Core_CScopedLock lock(m_pState->m_lock);
        m_pState->m_bStop.store(true);
        m_pState->m_bGiveUp.store(true);
        m_pState->m_bReadGiveUp.store(true);
    }
    m_pState->m_abort.Set();
    m_pState->m_work.Set();
    m_pState->m_read.Set();
    m_pState->m_orderHandled.Set();
    if (m_hWorker == nullptr)
    {
        // Without a worker nothing runs what is pending.
        Core_CScopedLock lock(m_pState->m_lock);
        for (CWebRequestBase* p : m_pState->m_pending)
        {
            p->Abandon();
            m_pState->m_completed.push_back(p);
        }
        m_pState->m_pending.clear();
        return m_bStopResult = true;
    }
    // One time-out for both threads. The reader goes last: it completes what the worker hands it
    // up to the worker's end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    const bool bWorkerEnded = Core_StopThread(m_hWorker, nTimeoutMs, WEBREQUEST_WORKER_THREAD, m_pLog);
    {
        Core_CScopedLock lock(m_pState->m_lock);
        m_pState->m_bWorkerGone = true;
    }
    m_pState->m_read.Set();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool bReaderEnded =
        Core_StopThread(m_hReader, static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)),
                        WEBREQUEST_READER_THREAD, m_pLog);
    m_bStopResult = bWorkerEnded && bReaderEnded;
    if (!m_bStopResult)
    {
        Core_CScopedLock lock(m_pState->m_lock);
        m_pState->m_pTarget = nullptr;
    }
    return m_bStopResult;
}

bool CWebRequestQueue::SendWebRequestV(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                                       const char16_t* pszFormat, const Core_FormatArgs& args, bool bArgsOk,
                                       WebRequestParse parse)
{
    tstring path;
    const bool bFormatted = bArgsOk && pszFormat != nullptr && Core_FormatStringW(path, pszFormat, args);
    if (bFormatted)
    {
        CWebRequestBase* pRequest = AcquirePrepared(nRequestId, nTimeout, nUserData, path);
        pRequest->SetParse(std::move(parse));
        AddPending(pRequest);
    }
    else if (m_pLog)
        m_pLog->LogWarning(u"WebRequest ", u"%d not sent: the path cannot be formatted from \"%s\"",
                           nRequestId, pszFormat ? pszFormat : u"");
    m_pState->m_work.Set();
    return bFormatted;
}

bool CWebRequestQueue::SendWebRequestPath(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                                          const tstring& sPath, WebRequestParse parse)
{
    if (sPath.IsEmpty())
        return false;
    CWebRequestBase* pRequest = AcquirePrepared(nRequestId, nTimeout, nUserData, sPath);
    pRequest->SetParse(std::move(parse));
    AddPending(pRequest);
    m_pState->m_work.Set();
    return true;
}

bool CWebRequestQueue::SendOrderPath(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                                     const tstring& sPath, uint32_t nSendWithinMs)
{
    if (sPath.IsEmpty())
        return false;
    CWebRequestBase* pRequest = AcquirePrepared(nRequestId, nTimeout, nUserData, sPath);
    if (nSendWithinMs != WEBREQUEST_NO_SEND_BOUND)
    {
        WebRequestClock clock = m_clock ? m_clock : WebRequestClock(&Core_GetTickCount);
        const uint32_t nSendBy = clock() + nSendWithinMs;
        pRequest->SetSendBound(std::move(clock), nSendBy);
    }
    AddPending(pRequest, true);
    m_pState->m_work.Set();
    return true;
}

void CWebRequestQueue::SetClock(WebRequestClock clock)
{
    m_clock = std::move(clock);
}

bool CWebRequestQueue::WithdrawRequest(int32_t nRequestId, int32_t nUserData)
{
    CWebRequestBase* pTaken = nullptr;
    bool bInHand = false;
    {
        Core_CScopedLock lock(m_pState->m_lock);
        std::vector<CWebRequestBase*>& pending = m_pState->m_pending;
        for (auto it = pending.begin(); it != pending.end(); ++it)
        {
            if ((*it)->GetId() == nRequestId && (*it)->GetUserData() == nUserData)
            {
                pTaken = *it;
                pending.erase(it);
                break;
            }
        }
        if (!pTaken && m_pState->m_active.Withdraw(nRequestId, nUserData))
        {
            // The worker has it and has not written it (resolving, at the echo, connecting), and
            // now never will. Under the lock, as a give-up: its wait ends at once, the next
            // request's exchange starts afresh.
            m_pState->m_bGiveUp.store(true);
            m_pState->m_abort.Set();
            bInHand = true;
        }
    }
    if (bInHand)
    {
        // The worker puts it back in the pool when its wait has ended; it delivers nothing.
        if (m_pLog)
            m_pLog->LogInfo(u"WebRequest ", u"%d withdrawn before it was written (UserData: %ld)", nRequestId,
                            nUserData);
        return true;
    }
    if (!pTaken)
        return false;
    if (m_pLog)
        m_pLog->LogInfo(u"WebRequest ", u"%d withdrawn unsent (UserData: %ld)", nRequestId, nUserData);
    ReleaseRequest(pTaken);
    return true;
}

bool CWebRequestQueue::SendWebRequestTo(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                                        const Core_CIPAddress& address, const char16_t* pszPath,
                                        WebRequestParse parse)
{
    if (pszPath == nullptr)
        return false;
    CWebRequestBase* pRequest = AcquireRequest();
    pRequest->PrepareAddress(nRequestId, address, pszPath, nUserData,
                             nTimeout == 0 ? WEBREQUEST_SEND_DEFAULT_TIMEOUT : nTimeout, false,
                             Core_GetSystemTimeAsFileTime(), 0);
    pRequest->SetParse(std::move(parse));
    AddPending(pRequest);
    m_pState->m_work.Set();
    return true;
}

void CWebRequestQueue::SetHost(const char16_t* pszHost)
{
    m_strHost = pszHost;
}

CWebRequestBase* CWebRequestQueue::AcquireRequest()
{
    {
        Core_CScopedLock lock(m_pState->m_lock);
        if (!m_pState->m_pool.empty())
        {
            CWebRequestBase* pRequest = m_pState->m_pool.back();
            m_pState->m_pool.pop_back();
            return pRequest;
        }
    }
    return new CWebRequestBase(m_pLog);
}

CWebRequestBase* CWebRequestQueue::AcquirePrepared(int32_t nRequestId, int32_t nTimeout, int32_t nUserData,
                                                   const tstring& sPath)
{
    CWebRequestBase* pRequest = AcquireRequest();
    pRequest->Prepare(nRequestId, m_strHost.c_str(), sPath.c_str(), nUserData,
                      nTimeout == 0 ? WEBREQUEST_SEND_DEFAULT_TIMEOUT : nTimeout, false,
                      Core_GetSystemTimeAsFileTime());
    return pRequest;
}

void CWebRequestQueue::AddPending(CWebRequestBase* pRequest, bool bAheadOfReads)
{
    if (pRequest == nullptr)
        return;
    if (m_hWorker == nullptr || m_bStopped)
    {
        FailAtOnce(pRequest);
        return;
    }
    Core_CScopedLock lock(m_pState->m_lock);
    std::vector<CWebRequestBase*>& pending = m_pState->m_pending;
    const bool bSentAhead = !bAheadOfReads && m_nReadsAhead > 0 && WebRequestMayBeDropped(pRequest->GetId());
    pRequest->SetSentAhead(bSentAhead);
    auto it = pending.end();
    // Behind the last request that changes the device (orders and logins keep the order in which
    // they were given), ahead of every read after it: a poll waiting beside an order costs it a
    // whole exchange with a slow device.
    if (bAheadOfReads)
        while (it != pending.begin() && WebRequestMayBeDropped((*(it - 1))->GetId()))
            --it;
    else if (bSentAhead)
    {
        // Behind those, and behind the reads sent ahead before it.
        it = pending.begin();
        while (it != pending.end() && (!WebRequestMayBeDropped((*it)->GetId()) || (*it)->IsSentAhead()))
            ++it;
    }
    pending.insert(it, pRequest);
}

void CWebRequestQueue::FailAtOnce(CWebRequestBase* pRequest)
{
    // Delivered like any other answer, so the sender's slot does not stay pending for ever.
    pRequest->Abandon();
    Core_CScopedLock lock(m_pState->m_lock);
    m_pState->m_completed.push_back(pRequest);
    if (m_pState->m_pTarget)
        m_pState->m_pTarget->PostMessage(WM_GUI_NOTIFY, GUI_NOTIFY_WEBRESPONSE, 0);
}

size_t CWebRequestQueue::DropRequest(int32_t nRequestId, int32_t nUserData)
{
    if (!WebRequestMayBeDropped(nRequestId))
        return 0;
    size_t nDropped = 0;
    // The requests of this id and user data that a list holds, taken out of it.
    const auto takeOut = [&](std::vector<CWebRequestBase*>& list) {
        std::vector<CWebRequestBase*> taken;
        for (auto it = list.begin(); it != list.end();)
        {
            if ((*it)->GetId() == nRequestId && (*it)->GetUserData() == nUserData)
            {
                taken.push_back(*it);
                it = list.erase(it);
            }
            else
                ++it;
        }
        return taken;
    };
    std::vector<CWebRequestBase*> unsent;
    std::vector<CWebRequestBase*> unread;
    {
        Core_CScopedLock lock(m_pState->m_lock);
        unsent = takeOut(m_pState->m_pending);
        if (m_pState->m_active.Drop(nRequestId, nUserData))
        {
            // Under the lock: the worker cannot have moved on to the next request, whose
            // exchange starts by resetting the event and its own give-up flag.
            m_pState->m_bGiveUp.store(true);
            m_pState->m_abort.Set();
            ++nDropped;
        }
        unread = takeOut(m_pState->m_reading);
        m_pState->m_nActive -= unread.size();
        if (m_pState->m_readingNow.Drop(nRequestId, nUserData))
        {
            // Under the lock, as above: the reader sets the flag afresh for the next answer only
            // under it.
            m_pState->m_bReadGiveUp.store(true);
            ++nDropped;
        }
    }
    for (auto* list : {&unsent, &unread})
    {
        for (CWebRequestBase* p : *list)
        {
            if (m_pLog)
                m_pLog->LogInfo(u"WebRequest ", u"%d dropped %s: nobody waits for its answer (UserData: %ld)",
                                p->GetId(), list == &unsent ? u"unsent" : u"unread", p->GetUserData());
            ReleaseRequest(p);
            ++nDropped;
        }
    }
    return nDropped;
}

CWebRequestBase* CWebRequestQueue::TakeCompleted()
{
    Core_CScopedLock lock(m_pState->m_lock);
    if (m_pState->m_completed.empty())
        return nullptr;
    CWebRequestBase* pRequest = m_pState->m_completed.front();
    m_pState->m_completed.erase(m_pState->m_completed.begin());
    return pRequest;
}

void CWebRequestQueue::ReleaseRequest(CWebRequestBase* pRequest)
{
    if (pRequest == nullptr)
        return;
    // Still the caller's: the worker cannot touch it yet.
    pRequest->TrimBody();
    Core_CScopedLock lock(m_pState->m_lock);
    if (pRequest == m_pState->m_pUnhandledOrder)
    {
        // What its answer sends is pending now: the reads go on.
        m_pState->m_pUnhandledOrder = nullptr;
        m_pState->m_orderHandled.Set();
    }
    m_pState->m_pool.push_back(pRequest);
}

void CWebRequestQueue::SetWorkerHook(WebRequestWorkerHook hook)
{
    auto pHook = hook ? std::make_shared<const WebRequestWorkerHook>(std::move(hook)) : nullptr;
    Core_CScopedLock lock(m_pState->m_lock);
    m_pState->m_pHook = std::move(pHook);
}

size_t CWebRequestQueue::GetPendingCount() const
{
    Core_CScopedLock lock(m_pState->m_lock);
    return m_pState->m_pending.size();
}

size_t CWebRequestQueue::GetActiveCount() const
{
    Core_CScopedLock lock(m_pState->m_lock);
    return m_pState->m_nActive;
}

size_t CWebRequestQueue::GetCompletedCount() const
{
    Core_CScopedLock lock(m_pState->m_lock);
    return m_pState->m_completed.size();
}

uint64_t CWebRequestQueue::GetPingCount() const
{
    return m_pState->m_nPings.load();
}

uint64_t CWebRequestQueue::GetConnectCount() const
{
    return m_pState->m_nConnects.load();
}

size_t CWebRequestQueue::GetPoolCount() const
{
    Core_CScopedLock lock(m_pState->m_lock);
    return m_pState->m_pool.size();
}

} // namespace GUI
