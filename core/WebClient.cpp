/*
 * Implements the web client. Get turns the caller's UTF-16 URL and header block into a
 * Platform_HttpRequest and runs it on the client's kept Platform_CHttpSession, or on a one-off
 * Platform_HttpGet when another thread holds the session. It then maps the platform outcome to a
 * WEB_RESULT code and fills the response record and the header queries. GetAsync stores one
 * pending request under m_lock and wakes a worker thread, made on first use, which copies the
 * request out, runs Get with the client's cancel event and signals the done event that WaitAsync
 * and CancelAsync wait on. Close stops that worker before it drops the session.
 */
#include "core/WebClient.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/NumText.h"
#include "core/QueryString.h"
#include "core/StrFunc.h"
#include "platform/Http.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Copies UTF-8 text into a fixed field as UTF-16; a text that does not fit leaves it empty.
template <size_t N> void CopyField(char16_t (&field)[N], const std::string& utf8)
{
    // Emptied first, so the early return below leaves an empty field. For example, with N = 128, a
    // converted text of 128 units needs 129 with its terminator, so the field stays empty.
    field[0] = 0;
    // The size check counts the converted UTF-16 units, not the UTF-8 bytes.
    const tstring text(utf8);
    if (text.size() + 1 > N)
        return;
    std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// The caller's header block, which ends at its first NUL whatever length is given.
std::u16string_view HeaderText(const tagWEB_REQUESTHEADERS& headers)
{
    // Any negative length, not only -1, is read as a zero-terminated text.
    if (headers.m_nLength < 0)
        return std::u16string_view(headers.m_pszHeaders);
    const std::u16string_view block(headers.m_pszHeaders, static_cast<size_t>(headers.m_nLength));
    // Without a NUL, find gives npos and substr keeps the whole block.
    return block.substr(0, block.find(u'\0'));
}

// Splits the caller's header block into lines; empty lines are skipped.
std::vector<std::string> SplitHeaders(const tagWEB_REQUESTHEADERS* headers)
{
    std::vector<std::string> lines;
    if (headers == nullptr || headers->m_pszHeaders == nullptr)
        return lines;
    const std::string all = Core_Utf16ToUtf8(HeaderText(*headers));
    size_t start = 0;
    // `<=` lets a text that ends without a line break keep its last line. For example, "A: 1\r\nB:
    // 2" gives "A: 1", skips the empty piece between CR and LF, then gives "B: 2" and ends with
    // start = 12. An empty text gives no lines.
    while (start <= all.size())
    {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Any outcome not listed becomes WEB_RESULT_FAILED. Get refines NOT_SENT and NOT_CONNECTED after
// this mapping.
int32_t MapOutcome(Platform_HttpOutcome outcome)
{
    switch (outcome)
    {
    case PLATFORM_HTTP_OK:
        return WEB_RESULT_OK;
    case PLATFORM_HTTP_TIMEOUT:
        return WEB_RESULT_TIMEOUT;
    case PLATFORM_HTTP_CANCELLED:
        return WEB_RESULT_CANCELLED;
    case PLATFORM_HTTP_TOO_LARGE:
        return WEB_RESULT_TOO_LARGE;
    case PLATFORM_HTTP_NO_ANSWER:
        return WEB_RESULT_NO_ANSWER;
    case PLATFORM_HTTP_NOT_SENT:
        return WEB_RESULT_NOT_SENT;
    case PLATFORM_HTTP_NOT_CONNECTED:
        return WEB_RESULT_NOT_CONNECTED;
    default:
        return WEB_RESULT_FAILED;
    }
}

uint32_t ElapsedMs(Clock::time_point start)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Saturates at 0xFFFFFFFF ms instead of wrapping to a small number.
    return ms > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

} // namespace

Web_CClient::Web_CClient() = default;

Web_CClient::~Web_CClient()
{
    // Stops the worker and drops the session before the members it uses are destroyed.
    if (m_bOpen)
        Close();
}

int32_t Web_CClient::Open(const char16_t* userAgent, uint32_t /*accessType*/, const char16_t* /*proxy*/,
                          const char16_t* /*proxyBypass*/)
{
    if (m_bOpen)
        return WEB_RESULT_ALREADY_OPEN;
    // A null or empty agent falls back to the default name.
    m_agent =
        userAgent != nullptr && *userAgent != 0 ? Core_Utf16ToUtf8(userAgent) : std::string("Web_CClient");
    m_bOpen = true;
    return WEB_RESULT_OK;
}

int32_t Web_CClient::Close()
{
    if (!m_bOpen)
        return WEB_RESULT_NOT_OPEN;
    // The worker is stopped before the session is reset, because the worker's Get may be using it.
    // CancelAsync returns NOT_PENDING when nothing runs, and that result is ignored here.
    if (m_hThread != nullptr)
    {
        CancelAsync(WEB_INFINITE);
        StopWorker();
    }
    {
        // Blocks until any Get holding the session has returned.
        std::lock_guard<std::mutex> session(m_sessionLock);
        m_pSession.reset();
    }
    m_bOpen = false;
    return WEB_RESULT_OK;
}

void Web_CClient::SetTrustFile(const char16_t* path)
{
    // A null path clears the trust file.
    m_trustFile = path ? Core_Utf16ToUtf8(path) : std::string();
}

std::string Web_CClient::GetLastErrorText() const
{
    std::lock_guard<std::mutex> guard(m_errorLock);
    return m_lastError;
}

int32_t Web_CClient::Get(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body,
                         uint32_t timeoutMs, Platform_CEvent* cancel, const tagWEB_REQUESTHEADERS* headers,
                         tagWEB_HEADERQUERY* queries, uint32_t queryCount, uint32_t nFlags,
                         const Web_SendTimeLeft& sendTimeLeft, const Web_MayWrite& mayWrite)
{
    const Clock::time_point start = Clock::now();
    // The record is reset before the argument checks, so even WEB_RESULT_INVALID_ARG leaves it in
    // a known state.
    if (response != nullptr)
    {
        response->m_nStatusCode = 0;
        response->m_szStatusText[0] = 0;
        response->m_nElapsed = 0;
        response->m_szContentType[0] = 0;
        response->m_nContentLength = 0;
        response->m_bRequestSent = false;
    }
    if (url == nullptr || *url == 0)
        return WEB_RESULT_INVALID_ARG;
    if (!m_bOpen)
        return WEB_RESULT_NOT_OPEN;

    Platform_HttpRequest request;
    request.url = Core_Utf16ToUtf8(url);
    request.headers = SplitHeaders(headers);
    request.userAgent = m_agent;
    request.timeoutMs = timeoutMs;
    request.cancel = cancel;
    request.maxBodyBytes = m_nMaxBody;
    request.caFile = m_trustFile;
    request.atMostOnce = (nFlags & WEB_GET_ONCE) != 0;
    // The connection's wait ends where the time to send in does (not at the request's time-out).
    bool bConnectUntilTimeUp = false;
    // The caller's mayWrite kept the request from the wire.
    bool bRefused = false;
    if (sendTimeLeft)
    {
        // A peer that drops the connection attempt must not receive the request after its time:
        // the connect waits at most what is left (or the request's time-out, when that is less),
        // and the time is looked at again at the write.
        const int64_t nLeft = sendTimeLeft();
        if (nLeft <= 0)
            return WEB_RESULT_NOT_SENT;
        // For example, with nLeft 2000 and timeoutMs 5000, the connect waits 2000 and the flag is
        // set. With nLeft 8000, it waits 5000 and the flag stays false.
        bConnectUntilTimeUp = nLeft < static_cast<int64_t>(timeoutMs);
        request.connectTimeoutMs = bConnectUntilTimeUp ? static_cast<uint32_t>(nLeft) : timeoutMs;
    }
    if (sendTimeLeft || mayWrite)
    {
        // The time first: a caller's mayWrite may settle for good that the request goes out.
        request.mayWrite = [&] {
            if (sendTimeLeft && sendTimeLeft() <= 0)
                return false;
            // bRefused is set only when a non-empty mayWrite returns false.
            bRefused = mayWrite && !mayWrite();
            return !bRefused;
        };
    }
    if (body != nullptr)
    {
        request.onBody = [body](const char* data, size_t size) {
            // The stream takes 32-bit lengths: larger pieces go in several writes.
            while (size > 0)
            {
                // Pieces are 1 GiB at most. For example, 3 GiB goes in three writes. A failed
                // write returns false at once, and the rest of the piece is not written.
                const uint32_t piece = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
                if (body->Write(reinterpret_cast<const uint8_t*>(data), piece) != CORE_RESULT_OK)
                    return false;
                data += piece;
                size -= piece;
            }
            return true;
        };
    }

    Platform_HttpResponse reply;
    Platform_HttpOutcome outcome;
    {
        // The client's connections are kept for its next Get. Should another thread be inside
        // Get at the same time (a synchronous Get beside an asynchronous one), it gets a one-off
        // connection instead of waiting.
        std::unique_lock<std::mutex> session(m_sessionLock, std::try_to_lock);
        // try_to_lock never blocks. A held lock sends this call down the one-off path.
        if (session.owns_lock())
        {
            if (!m_pSession)
                m_pSession = std::make_unique<Platform_CHttpSession>();
            outcome = m_pSession->Get(request, reply);
            // Only the session path updates the count, so one-off connections are left out.
            m_nConnects = m_pSession->GetConnectCount();
        }
        else
            outcome = Platform_HttpGet(request, reply);
    }
    int32_t result = MapOutcome(outcome);
    // A write refused by mayWrite is reported as cancelled, while a refusal for lack of time stays
    // NOT_SENT.
    if (outcome == PLATFORM_HTTP_NOT_SENT && bRefused)
        result = WEB_RESULT_CANCELLED;
    else if (outcome == PLATFORM_HTTP_NOT_CONNECTED)
    {
        // Only a connect time-out set from the time to send in (or that time gone meanwhile) is
        // the time's end; one of the request's own time-out, with time left, is a peer that did
        // not take the connection.
        result = bConnectUntilTimeUp || (sendTimeLeft && sendTimeLeft() <= 0) ? WEB_RESULT_NOT_SENT
                                                                              : WEB_RESULT_NOT_CONNECTED;
    }
    {
        std::lock_guard<std::mutex> guard(m_errorLock);
        // Overwritten on every call that gets this far, success included.
        m_lastError = reply.error;
    }

    if (result == WEB_RESULT_OK && response != nullptr)
    {
        response->m_nStatusCode = reply.status;
        CopyField(response->m_szStatusText, reply.reason);
        const std::string* type = reply.FindHeader("Content-Type");
        CopyField(response->m_szContentType, type ? *type : std::string());
        // For example, an absent header gives 0, and a 5 GB length gives 0xFFFFFFFF.
        response->m_nContentLength = !reply.hasContentLength ? 0
                                     : reply.contentLength > 0xFFFFFFFFull
                                         ? 0xFFFFFFFFu
                                         : static_cast<uint32_t>(reply.contentLength);
    }
    if (result == WEB_RESULT_OK && queries != nullptr)
    {
        for (uint32_t i = 0; i < queryCount; ++i)
        {
            tagWEB_HEADERQUERY& q = queries[i];
            // An id with no known name clears its value like an absent header does.
            const char* name = Web_GetHeaderNameA(q.m_nHeaderId);
            const std::string* value = name ? reply.FindHeader(name) : nullptr;
            if (value == nullptr)
            {
                q.m_value.Clear();
                continue;
            }
            uint32_t number = 0;
            // A header that parses as a number is stored as that number. Anything else is kept as
            // text.
            if (Core_TextToULong(value->c_str(), &number, false) == CORE_RESULT_OK)
                q.m_value.SetUInt32(number);
            else
                q.m_value.SetText(tstring(*value));
        }
    }
    // Elapsed time and m_bRequestSent are written for every result past the argument checks, so a
    // failed call still reports whether the request went out.
    if (response != nullptr)
    {
        response->m_nElapsed = ElapsedMs(start);
        response->m_bRequestSent = reply.requestSent;
    }
    return result;
}

int32_t Web_CClient::StartWorker()
{
    // Returns early while the worker exists, so it is kept for later GetAsync calls until
    // StopWorker.
    if (m_hThread != nullptr)
        return WEB_RESULT_OK;
    m_pWork = new Platform_CEvent(false, false);
    m_pCancel = new Platform_CEvent(false, false);
    m_pDone = new Platform_CEvent(true, false);
    m_bStop = false;
    if (m_pWork->IsValid() && m_pCancel->IsValid() && m_pDone->IsValid())
    {
        m_hThread = Core_CreateThread(nullptr, 0, &Web_CClient::WorkerMain, this, 0, &m_nThreadId,
                                      u"Web_CClient::Async", CORE_THREAD_PRIORITY_NORMAL);
    }
    // On any failure, all three events are freed and the pointers nulled, so the next GetAsync
    // tries again from scratch.
    if (m_hThread == nullptr)
    {
        delete m_pWork;
        delete m_pCancel;
        delete m_pDone;
        m_pWork = m_pCancel = m_pDone = nullptr;
        return WEB_RESULT_FAILED;
    }
    return WEB_RESULT_OK;
}

void Web_CClient::StopWorker()
{
    if (m_hThread == nullptr)
        return;
    // The flag is set before the events, so the woken worker sees it. The cancel event ends a
    // transfer still running.
    m_bStop = true;
    m_pCancel->Set();
    m_pWork->Set();
    // The worker only ever waits on these events and a cancellable transfer, so it ends at
    // once; should it not, it is detached and logged, never killed.
    const bool ended = Core_StopThread(m_hThread, 5000, u"Web_CClient::Async");
    m_nThreadId = 0;
    if (!ended)
        return; // the detached worker still uses the events: leaving them is the lesser harm
    delete m_pWork;
    delete m_pCancel;
    delete m_pDone;
    m_pWork = m_pCancel = m_pDone = nullptr;
}

uint32_t Web_CClient::WorkerMain(void* param)
{
    auto* self = static_cast<Web_CClient*>(param);
    for (;;)
    {
        // Woken by GetAsync or StopWorker. The stop flag is checked first.
        self->m_pWork->Wait(PLATFORM_INFINITE);
        if (self->m_bStop)
            break;
        tstring url, headerText;
        bool hasHeaders, pending;
        tagWEB_RESPONSE* response;
        Core_CStream* body;
        uint32_t timeout, count;
        tagWEB_HEADERQUERY* queries;
        {
            // Copies are taken under the lock, so Get runs without holding m_lock and CancelAsync
            // can still take it.
            std::lock_guard<std::mutex> guard(self->m_lock);
            pending = self->m_bPending;
            url = self->m_pendingUrl;
            headerText = self->m_pendingHeaders;
            hasHeaders = self->m_bPendingHasHeaders;
            response = self->m_pPendingResponse;
            body = self->m_pPendingBody;
            timeout = self->m_nPendingTimeout;
            queries = self->m_pPendingQueries;
            count = self->m_nPendingQueryCount;
        }
        // A wake with nothing pending goes back to waiting without signalling done.
        if (!pending)
            continue;
        // Rebuilt from the worker's own copy with an explicit length, so the caller's buffer is
        // not read again.
        const tagWEB_REQUESTHEADERS headers{headerText.c_str(), static_cast<int32_t>(headerText.size())};
        // Runs with default flags and no sendTimeLeft or mayWrite, and uses the client's own
        // cancel event.
        const int32_t result = self->Get(url.c_str(), response, body, timeout, self->m_pCancel,
                                         hasHeaders ? &headers : nullptr, queries, count);
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            // Pending is cleared and the result stored before done is set, so a WaitAsync that
            // sees done reads this result.
            self->m_bPending = false;
            self->m_pendingUrl.clear();
            self->m_nAsyncResult = result;
        }
        self->m_pDone->Set();
    }
    return 0;
}

int32_t Web_CClient::GetAsync(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body,
                              uint32_t timeoutMs, const tagWEB_REQUESTHEADERS* headers,
                              tagWEB_HEADERQUERY* queries, uint32_t queryCount)
{
    // The whole record is zeroed, unlike Get, which clears field by field.
    if (response != nullptr)
        std::memset(response, 0, sizeof *response);
    if (url == nullptr || *url == 0)
        return WEB_RESULT_INVALID_ARG;
    if (!m_bOpen)
        return WEB_RESULT_NOT_OPEN;
    // The worker is started before the busy check, so a busy call still leaves a worker behind.
    if (StartWorker() != WEB_RESULT_OK)
        return WEB_RESULT_FAILED;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only one request may be pending; a second gets WEB_RESULT_BUSY.
        if (m_bPending)
            return WEB_RESULT_BUSY;
        m_bPending = true;
        // The URL and headers are copied here, but the response, stream and queries stay as caller
        // pointers.
        m_pendingUrl = url;
        m_pPendingResponse = response;
        m_pPendingBody = body;
        m_nPendingTimeout = timeoutMs;
        m_bPendingHasHeaders = headers != nullptr && headers->m_pszHeaders != nullptr;
        m_pendingHeaders.clear();
        if (m_bPendingHasHeaders)
            m_pendingHeaders.assign(HeaderText(*headers));
        m_pPendingQueries = queries;
        m_nPendingQueryCount = queryCount;
        // A cancel left over from an earlier CancelAsync must not end this request. Done is reset
        // so WaitAsync blocks until this request ends.
        m_pCancel->Reset();
        m_pDone->Reset();
    }
    m_pWork->Set();
    return WEB_RESULT_OK;
}

int32_t Web_CClient::CancelAsync(uint32_t waitMs)
{
    if (m_hThread == nullptr)
        return WEB_RESULT_NOT_PENDING;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bPending)
            return WEB_RESULT_NOT_PENDING;
        // Checked and set under the same lock the worker uses to clear pending, so the cancel
        // reaches only a request not yet finished. A cancel left set is cleared by the next
        // GetAsync.
        m_pCancel->Set();
    }
    return WaitAsync(waitMs);
}

int32_t Web_CClient::WaitAsync(uint32_t waitMs)
{
    if (m_hThread == nullptr)
        return WEB_RESULT_NOT_PENDING;
    // Any wait result other than signalled is BUSY, and the request keeps running.
    if (m_pDone->Wait(waitMs) != PLATFORM_WAIT_SIGNALED)
        return WEB_RESULT_BUSY;
    std::lock_guard<std::mutex> guard(m_lock);
    // Done stays signalled, so repeated waits return the same result until the next GetAsync.
    return m_nAsyncResult;
}

int32_t Web_Get(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body, uint32_t timeoutMs,
                Platform_CEvent* cancel, const tagWEB_REQUESTHEADERS* headers, tagWEB_HEADERQUERY* queries,
                uint32_t queryCount)
{
    Web_CClient client;
    // Opens with the default agent and access type.
    const int32_t opened = client.Open();
    if (opened != WEB_RESULT_OK)
        return opened;
    const int32_t result = client.Get(url, response, body, timeoutMs, cancel, headers, queries, queryCount);
    client.Close();
    return result;
}
