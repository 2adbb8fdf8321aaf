#include "platform/Http.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Poll.h"

namespace
{

using Clock = std::chrono::steady_clock;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool GlobalInit()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct Transfer
{
    const Platform_HttpRequest* request;
    Platform_HttpResponse* response;
    bool writeFailed = false;
    bool tooLarge = false;
    bool inTrailers = false;
    // mayWrite said no: nothing was written.
    bool writeRefused = false;
};

int OnBeforeRequest(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->request->mayWrite && !t->request->mayWrite())
    {
        t->writeRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    Platform_HttpResponse& r = *t->response;
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
    {
        // A new status line (after a redirect or an interim reply) starts a new header set.
        r.received = true;
        r.headers.clear();
        r.hasContentLength = false;
        r.contentLength = 0;
        r.status = 0;
        r.reason.clear();
        t->inTrailers = false;
        std::string_view rest = Trim(line);
        size_t sp = rest.find(' ');
        if (sp != std::string_view::npos)
        {
            rest.remove_prefix(sp + 1);
            size_t sp2 = rest.find(' ');
            std::string_view code = rest.substr(0, sp2);
            uint32_t value = 0;
            auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
            if (ec == std::errc() && p == code.data() + code.size())
                r.status = value;
            if (sp2 != std::string_view::npos)
                r.reason = std::string(Trim(rest.substr(sp2 + 1)));
        }
        return n;
    }
    std::string_view trimmed = Trim(line);
    if (trimmed.empty())
        return n;
    size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos)
        return n;
    std::string name(Trim(trimmed.substr(0, colon)));
    std::string value(Trim(trimmed.substr(colon + 1)));
    if (!t->inTrailers && EqualsNoCase(name, "Content-Length"))
    {
        uint64_t length = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && p == value.data() + value.size())
        {
            r.hasContentLength = true;
            r.contentLength = length;
        }
    }
    r.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->inTrailers = true; // header lines after body bytes are chunked trailers
    Platform_HttpResponse& r = *t->response;
    // A declared length above the cap is refused at its first bytes: nothing of it is kept, and
    // the sender is not waited for.
    if (r.bodyBytes + n > t->request->maxBodyBytes ||
        (r.hasContentLength && r.contentLength > t->request->maxBodyBytes))
    {
        t->tooLarge = true;
        return 0; // makes curl end the transfer with a write error
    }
    if (t->request->onBody && n > 0 && !t->request->onBody(data, n))
    {
        t->writeFailed = true;
        return 0;
    }
    r.bodyBytes += n;
    return n;
}

struct EasyDeleter
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter
{
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool CancelTaken(Platform_CEvent* cancel)
{
    return cancel != nullptr && cancel->TryTake();
}

// Bytes of the request went out during the transfer.
bool RequestSent(CURL* h)
{
    long size = 0;
    return curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &size) == CURLE_OK && size > 0;
}

// The transfer got as far as a connection to the peer.
bool Connected(CURL* h)
{
    curl_off_t connectUs = 0;
    return curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectUs) == CURLE_OK && connectUs > 0;
}

// Not one byte of an answer arrived, not even one that is no HTTP.
bool NothingReceived(CURL* h, const Platform_HttpResponse& response)
{
    long headerBytes = 0;
    return response.bodyBytes == 0 && curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &headerBytes) == CURLE_OK &&
           headerBytes == 0;
}

} // namespace

struct Platform_SHttpHandles
{
    // The TCP connections libcurl holds open for these handles, kept up to date by the socket
    // callbacks below. Declared first, so it outlives the multi handle, whose clean-up closes
    // them through OnSocketClosing.
    std::vector<curl_socket_t> m_sockets;
    std::unique_ptr<CURL, EasyDeleter> m_easy;
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
};

namespace
{

int OnSocketOpened(void* user, curl_socket_t fd, curlsocktype purpose)
{
    std::vector<curl_socket_t>& sockets = static_cast<Platform_SHttpHandles*>(user)->m_sockets;
    // A descriptor is listed once, even should a close have passed unseen.
    if (purpose == CURLSOCKTYPE_IPCXN && std::find(sockets.begin(), sockets.end(), fd) == sockets.end())
        sockets.push_back(fd);
    return CURL_SOCKOPT_OK;
}

int OnSocketClosing(void* user, curl_socket_t fd)
{
    std::vector<curl_socket_t>& sockets = static_cast<Platform_SHttpHandles*>(user)->m_sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
    return close(fd);
}

// Many small device servers write an answer's head and its body in two writes with Nagle's rule
// on: the body leaves only once the head is acknowledged. Linux delays an acknowledgement by 40 ms
// or more on a connection it takes for interactive, which a kept connection becomes as soon as a
// request follows an answer closely, so every such exchange would wait for that delay where a new
// connection answers at once. Quick acknowledgement is no lasting setting (sending a request
// ends it again), so it is switched on after every step of the transfer, before waiting for
// the answer: what arrives is then acknowledged as soon as it is read.
void AcknowledgeQuickly(const std::vector<curl_socket_t>& sockets)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    for (curl_socket_t fd : sockets)
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)sockets;
#endif
}

} // namespace

const std::string* Platform_HttpResponse::FindHeader(std::string_view name) const
{
    for (const auto& h : headers)
    {
        if (EqualsNoCase(h.first, name))
            return &h.second;
    }
    return nullptr;
}

Platform_HttpOutcome Platform_HttpGet(const Platform_HttpRequest& request, Platform_HttpResponse& response)
{
    Platform_CHttpSession session;
    return session.Get(request, response);
}

Platform_CHttpSession::Platform_CHttpSession() = default;

Platform_CHttpSession::~Platform_CHttpSession() = default;

void Platform_CHttpSession::CloseConnections()
{
    // The connection cache belongs to the multi handle; a new pair starts with none.
    m_pHandles.reset();
}

Platform_HttpOutcome Platform_CHttpSession::Get(const Platform_HttpRequest& request, Platform_HttpResponse& response)
{
    response = Platform_HttpResponse();
    const Clock::time_point start = Clock::now();
    const bool infinite = request.timeoutMs == PLATFORM_INFINITE;
    const Clock::time_point deadline = start + std::chrono::milliseconds(infinite ? 0 : request.timeoutMs);

    if (request.url.empty() || request.url.find_first_of("\r\n") != std::string::npos)
    {
        response.error = "unusable URL";
        return PLATFORM_HTTP_BAD_REQUEST;
    }
    if (!GlobalInit())
    {
        response.error = "libcurl could not be initialised";
        return PLATFORM_HTTP_FAILED;
    }
    // A signal that is already there ends the call before any traffic.
    if (CancelTaken(request.cancel))
        return PLATFORM_HTTP_CANCELLED;

    // A request that must not go out twice gets a connection of its own, with nothing kept
    // beside it: the kept ones are closed first.
    if (request.atMostOnce)
        CloseConnections();
    if (!m_pHandles)
    {
        auto handles = std::make_unique<Platform_SHttpHandles>();
        handles->m_easy.reset(curl_easy_init());
        handles->m_multi.reset(curl_multi_init());
        if (!handles->m_easy || !handles->m_multi)
        {
            response.error = "libcurl handles could not be created";
            return PLATFORM_HTTP_FAILED;
        }
        m_pHandles = std::move(handles);
    }
    else
    {
        // Options of the last transfer must not carry over; the multi handle keeps the open
        // connections.
        curl_easy_reset(m_pHandles->m_easy.get());
    }
    CURLM* const multiHandle = m_pHandles->m_multi.get();

    curl_slist* raw = nullptr;
    for (const std::string& h : request.headers)
    {
        // One header per entry: a line break inside one would smuggle in another header.
        if (h.find_first_of("\r\n") != std::string::npos || h.find(':') == std::string::npos)
        {
            curl_slist_free_all(raw);
            response.error = "unusable request header";
            return PLATFORM_HTTP_BAD_REQUEST;
        }
        curl_slist* next = curl_slist_append(raw, h.c_str());
        if (next == nullptr)
        {
            curl_slist_free_all(raw);
            response.error = "out of memory";
            return PLATFORM_HTTP_FAILED;
        }
        raw = next;
    }
    std::unique_ptr<curl_slist, ListDeleter> headerList(raw);

    Transfer transfer{&request, &response};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* h = m_pHandles->m_easy.get();
    bool setupOk =
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        // A redirect followed is a second request, on whatever connection libcurl picks: a
        // request that changes the peer takes the redirect as its answer.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.atMostOnce ? 0L : 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
        // Devices sit on the local network: no proxy from the environment, IPv4 only.
        curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4)) == CURLE_OK &&
        // HTTP/1.1 keeps the reason phrase that callers show.
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        // An idle connection older than this is closed rather than tried.
        curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 60L) == CURLE_OK &&
        // libcurl sends a request again on a new connection only when a reused one died before
        // the answer: a request on a new connection is never sent twice.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, request.atMostOnce ? 1L : 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, m_pHandles.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &OnSocketClosing) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, m_pHandles.get()) == CURLE_OK;
    if (setupOk && !request.userAgent.empty())
        setupOk = curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str()) == CURLE_OK;
    if (setupOk && !request.caFile.empty())
        setupOk = curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.c_str()) == CURLE_OK;
    // libcurl reads a connect time-out of 0 as its default of minutes.
    const bool connectLimited = request.connectTimeoutMs != PLATFORM_INFINITE;
    if (setupOk && connectLimited)
        setupOk = curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                   static_cast<long>(request.connectTimeoutMs > 0 ? request.connectTimeoutMs : 1)) == CURLE_OK;
    if (setupOk && request.mayWrite)
        setupOk = curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnBeforeRequest) == CURLE_OK &&
                  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer) == CURLE_OK;
    if (!setupOk)
    {
        response.error = "libcurl refused an option";
        return PLATFORM_HTTP_FAILED;
    }
    if (curl_multi_add_handle(multiHandle, h) != CURLM_OK)
    {
        response.error = "libcurl refused the transfer";
        return PLATFORM_HTTP_FAILED;
    }

    Platform_HttpOutcome outcome = PLATFORM_HTTP_FAILED;
    bool finished = false;
    CURLcode code = CURLE_OK;
    for (;;)
    {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multiHandle, &running);
        if (mc != CURLM_OK)
        {
            response.error = curl_multi_strerror(mc);
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multiHandle, &queued))
        {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            {
                finished = true;
                code = msg->data.result;
            }
        }
        if (finished || running == 0)
        {
            finished = true;
            break;
        }
        AcknowledgeQuickly(m_pHandles->m_sockets);
        if (CancelTaken(request.cancel))
        {
            outcome = PLATFORM_HTTP_CANCELLED;
            break;
        }
        int waitMs = 1000;
        if (!infinite)
        {
            const int left = Platform_PollWaitMs(false, deadline);
            if (left == 0)
            {
                outcome = PLATFORM_HTTP_TIMEOUT;
                break;
            }
            if (left < waitMs)
                waitMs = left;
        }
        curl_waitfd extra{};
        unsigned extraCount = 0;
        if (request.cancel != nullptr && request.cancel->IsValid())
        {
            extra.fd = request.cancel->GetFd();
            extra.events = CURL_WAIT_POLLIN;
            extraCount = 1;
        }
        mc = curl_multi_poll(multiHandle, extraCount ? &extra : nullptr, extraCount, waitMs, nullptr);
        if (mc != CURLM_OK)
        {
            response.error = curl_multi_strerror(mc);
            break;
        }
    }

    response.requestSent = RequestSent(h);
    if (finished)
    {
        if (transfer.tooLarge)
        {
            outcome = PLATFORM_HTTP_TOO_LARGE;
            response.error = "reply body exceeds the size cap";
        }
        else if (transfer.writeFailed)
        {
            outcome = PLATFORM_HTTP_WRITE_FAILED;
            response.error = "the body could not be stored";
        }
        else if (code == CURLE_OK)
        {
            outcome = PLATFORM_HTTP_OK;
        }
        else if (transfer.writeRefused)
        {
            outcome = PLATFORM_HTTP_NOT_SENT;
            response.error = "not sent: refused just before it was written";
        }
        else if (code == CURLE_OPERATION_TIMEDOUT && connectLimited && !response.requestSent && !Connected(h))
        {
            // Only the connect time-out is libcurl's (the overall one is kept above). What set it,
            // the caller's time to send in or its own time-out, and so whether time ran out or the
            // peer took no connection, only the caller knows.
            outcome = PLATFORM_HTTP_NOT_CONNECTED;
            response.error = "not sent: no connection within the connect time-out";
        }
        else if ((code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR) && response.requestSent &&
                 !response.received && NothingReceived(h, response))
        {
            // The request went out and the peer may have acted on it; only its answer is lost.
            outcome = PLATFORM_HTTP_NO_ANSWER;
            response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        }
        else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL)
        {
            outcome = PLATFORM_HTTP_BAD_REQUEST;
            response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        }
        else
        {
            outcome = PLATFORM_HTTP_FAILED;
            response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        }
    }
    else if (outcome == PLATFORM_HTTP_TIMEOUT)
    {
        // The overall time-out starts a little before libcurl's connect time-out: when that is no
        // shorter, the one that passes first must not decide what the caller is told.
        if (connectLimited && request.connectTimeoutMs >= request.timeoutMs && !response.requestSent &&
            !Connected(h))
        {
            outcome = PLATFORM_HTTP_NOT_CONNECTED;
            response.error = "not sent: no connection within the connect time-out";
        }
        else
            response.error = "time-out";
    }
    else if (outcome == PLATFORM_HTTP_CANCELLED)
    {
        response.error = "cancelled";
    }
    long connects = 0;
    if (curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
        m_nConnects += static_cast<uint64_t>(connects);
    // Removing an unfinished transfer makes libcurl close its connection, so a half-read answer
    // can never be taken for the start of the next one.
    curl_multi_remove_handle(multiHandle, h);
    // The handle points at this call's header list and error buffer: unhook them.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    return outcome;
}
