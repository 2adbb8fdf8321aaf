#pragma once
// The web client: HTTP GET with an overall time-out, a cancel event and a response record, on
// the caller's thread (Get, Web_Get) or on the client's own worker thread (GetAsync). An open
// client keeps its connection to the last peer between requests (HTTP/1.1 keep-alive) until
// Close; a peer that closes it after an answer is simply connected to again. A kept connection
// that dies before any byte of the answer has its request sent once more on a new one (the HTTP
// library does so), unless the request is sent with WEB_GET_ONCE: one that changes the device
// goes out at most once, on a new connection, and a lost answer is WEB_RESULT_NO_ANSWER. Other
// requests follow redirects; one sent with WEB_GET_ONCE does not: the redirect (3xx) is its answer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/Stream.h"
#include "core/TString.h"
#include "core/Thread.h"
#include "core/VarValue.h"
#include "core/WebResult.h"
#include "platform/Event.h"
#include "platform/Http.h"

// Time-out value that means "no time-out".
inline constexpr uint32_t WEB_INFINITE = 0xFFFFFFFFu;

// Access types of Open. Devices sit on the local network: every type connects directly, and no
// proxy from the environment or the arguments is used.
enum : uint32_t
{
    WEB_ACCESS_PRECONFIG = 0,
    WEB_ACCESS_DIRECT = 1,
    WEB_ACCESS_PROXY = 3,
};

// Flags of Get.
enum : uint32_t
{
    WEB_GET_DEFAULT = 0,
    // The request changes the device (a write, an acknowledgement, an order): it is sent at most
    // once, on a new connection, never again on another when the connection dies, and never to
    // where a redirect points.
    WEB_GET_ONCE = 1,
};

// The time a request may still be sent in, in milliseconds (0 or less: none); asked on the
// caller's thread (Web_CClient::Get).
using Web_SendTimeLeft = std::function<int64_t()>;
// Whether the request may be written now: asked on the caller's thread, once its connection is
// made, just before the first byte goes (Web_CClient::Get). False keeps it unwritten for good.
using Web_MayWrite = std::function<bool()>;

// Filled by Get; the caller zeroes it.
struct tagWEB_RESPONSE
{
    uint32_t m_nStatusCode;
    char16_t m_szStatusText[256]; // reason phrase; empty when it does not fit
    uint32_t m_nElapsed;          // milliseconds from the start of Get to its end
    uint32_t m_nContentLength;    // the Content-Length header; 0 when absent
    char16_t m_szContentType[128];
    // The request went out to the peer, whatever the result: after a time-out or a lost answer
    // the peer may have acted on it.
    bool m_bRequestSent;
};
typedef tagWEB_RESPONSE WEB_RESPONSE;

// One response header asked for by Get: absent clears the value, an unsigned decimal number
// becomes that number, any other text an owned copy.
struct tagWEB_HEADERQUERY
{
    uint32_t m_nHeaderId; // WEB_HEADER_* (core/QueryString.h)
    Core_CVarValue m_value;
};
typedef tagWEB_HEADERQUERY WEB_HEADERQUERY;

// Extra request headers: lines "Name: value" separated by CR LF. m_nLength in characters, or
// -1 for a zero-terminated text.
struct tagWEB_REQUESTHEADERS
{
    const char16_t* m_pszHeaders;
    int32_t m_nLength;
};
typedef tagWEB_REQUESTHEADERS WEB_REQUESTHEADERS;

// Body size above which a reply is refused with WEB_RESULT_TOO_LARGE (the part read so far stays
// in the stream; a Content-Length above it is refused before any body byte is read): a device
// answering garbage must not exhaust the panel's memory.
inline constexpr uint64_t WEB_DEFAULT_MAX_BODY = PLATFORM_HTTP_DEFAULT_MAX_BODY;

class Web_CClient
{
public:
    Web_CClient();
    virtual ~Web_CClient();
    Web_CClient(const Web_CClient&) = delete;
    Web_CClient& operator=(const Web_CClient&) = delete;

    // 0, or 3 when already open. The worker and its events are made by the first GetAsync.
    int32_t Open(const char16_t* userAgent = nullptr, uint32_t accessType = WEB_ACCESS_PRECONFIG,
                 const char16_t* proxy = nullptr, const char16_t* proxyBypass = nullptr);
    // Cancels and awaits a pending asynchronous request, stops the worker. 0, or 4 when not open.
    int32_t Close();
    bool IsOpen() const { return m_bOpen; }

    // http:// or https:// only. 0 (also for a 404: the status is not judged), 1 failure (no
    // connection, refused reply, a body that cannot be stored), 2 empty URL, 4 not open,
    // 12 time-out, 13 cancelled, 16 a body that passes the size cap, 17 sent and the connection
    // ended before any answer. The body goes to the stream as it arrives, with or without a
    // Content-Length, so a time-out keeps what was read. nFlags: WEB_GET_*. A request with a
    // sendTimeLeft is sent only within that time: asked before the connection is made and again
    // just before the request is written. The connection waits no longer than what is left, or
    // than timeoutMs when that is less. None left at either ask, or no connection within what
    // was left, is 18 (WEB_RESULT_NOT_SENT); no connection within timeoutMs while time is left
    // is 19 (WEB_RESULT_NOT_CONNECTED): the peer could not be reached. Nothing is written in
    // either. mayWrite (may be empty) is asked after the time left, just before the write:
    // false is 13 (cancelled), nothing written.
    int32_t Get(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body, uint32_t timeoutMs,
                Platform_CEvent* cancel, const tagWEB_REQUESTHEADERS* headers, tagWEB_HEADERQUERY* queries,
                uint32_t queryCount, uint32_t nFlags = WEB_GET_DEFAULT,
                const Web_SendTimeLeft& sendTimeLeft = Web_SendTimeLeft(),
                const Web_MayWrite& mayWrite = Web_MayWrite());

    // The same on the client's worker thread "Web_CClient::Async". 0 started, 1, 2, 4, 14 busy.
    // The records, the stream and the queries must stay alive until the request has ended.
    int32_t GetAsync(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body, uint32_t timeoutMs,
                     const tagWEB_REQUESTHEADERS* headers, tagWEB_HEADERQUERY* queries, uint32_t queryCount);
    // The request's result; 14 when it has not ended within waitMs; 15 with no worker or nothing pending.
    int32_t CancelAsync(uint32_t waitMs);
    int32_t WaitAsync(uint32_t waitMs);

    void SetMaxBodySize(uint64_t bytes) { m_nMaxBody = bytes; }
    uint64_t GetMaxBodySize() const { return m_nMaxBody; }
    // Extra trust anchors (PEM file) for https devices with their own certificates.
    void SetTrustFile(const char16_t* path);
    // Why the last Get failed, for logs (never holds the request's query).
    std::string GetLastErrorText() const;
    // TCP connections the client's kept session has opened since Open (for tests and
    // diagnostics; one-off connections of an overlapping Get are not counted).
    uint64_t GetConnectCount() const { return m_nConnects.load(); }

private:
    int32_t StartWorker();
    void StopWorker();
    static uint32_t WorkerMain(void* param);

    bool m_bOpen = false;
    std::string m_agent;
    std::string m_trustFile;
    uint64_t m_nMaxBody = WEB_DEFAULT_MAX_BODY;
    mutable std::mutex m_errorLock;
    std::string m_lastError;
    std::mutex m_sessionLock;
    std::unique_ptr<Platform_CHttpSession> m_pSession; // guarded by m_sessionLock
    std::atomic<uint64_t> m_nConnects{0};

    // Asynchronous part.
    Core_HTHREAD m_hThread = nullptr;
    uint32_t m_nThreadId = 0;
    Platform_CEvent* m_pWork = nullptr;   // auto reset
    Platform_CEvent* m_pCancel = nullptr; // auto reset
    Platform_CEvent* m_pDone = nullptr;   // manual reset
    std::atomic<bool> m_bStop{false};
    std::mutex m_lock;
    int32_t m_nAsyncResult = WEB_RESULT_OK;
    bool m_bPending = false;
    tstring m_pendingUrl;
    tagWEB_RESPONSE* m_pPendingResponse = nullptr;
    Core_CStream* m_pPendingBody = nullptr;
    uint32_t m_nPendingTimeout = 0;
    tstring m_pendingHeaders;
    bool m_bPendingHasHeaders = false;
    tagWEB_HEADERQUERY* m_pPendingQueries = nullptr;
    uint32_t m_nPendingQueryCount = 0;
};

// One GET on a client of its own: Open (default agent), Get, Close. Its one connection is a new
// one, so the request is never sent twice.
int32_t Web_Get(const char16_t* url, tagWEB_RESPONSE* response, Core_CStream* body, uint32_t timeoutMs,
                Platform_CEvent* cancel, const tagWEB_REQUESTHEADERS* headers = nullptr,
                tagWEB_HEADERQUERY* queries = nullptr, uint32_t queryCount = 0);
