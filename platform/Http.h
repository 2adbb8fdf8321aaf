#pragma once
// HTTP GET over libcurl for the web client: one blocking transfer on the caller's thread, ended
// early by an overall time-out or by a cancel event that is polled beside the transfer's own
// sockets. Texts are UTF-8; the core library converts at its boundary.
//
// A session keeps its libcurl handles and their open connections between transfers, so a panel
// that polls a device every second reuses one TCP connection (HTTP/1.1 keep-alive) instead of
// building a new one per request. A peer that closes the connection after an answer, or that
// dropped an idle one, costs only a new connection on the next transfer. What a kept connection
// receives is acknowledged at once, so a device that sends an answer's body only once its head
// is acknowledged (Nagle's rule) answers on it as fast as on a new one. A session is used by
// one thread at a time; Platform_HttpGet makes a session of its own for one transfer.
//
// libcurl sends a request again, on a new connection, when a kept one dies before any byte of
// the answer: right for a read, wrong for a request that changes the peer, which may have acted
// on the first one before the connection died. Such a request (atMostOnce) goes out on a new
// connection, where libcurl has nothing to retry, after the kept ones are closed, so a device
// that takes one connection at a time is never asked for a second; the reads after it keep its
// connection. Such a request follows no redirect either: the redirect is its answer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Event.h"

// Replies larger than this are refused unless the request sets its own cap: a device that sends
// an endless body must not exhaust the panel's memory.
inline constexpr uint64_t PLATFORM_HTTP_DEFAULT_MAX_BODY = 64ull * 1024 * 1024;

enum Platform_HttpOutcome : int
{
    PLATFORM_HTTP_OK = 0,
    PLATFORM_HTTP_FAILED,       // connection, protocol or TLS failure (see the error text)
    PLATFORM_HTTP_BAD_REQUEST,  // the URL or a request header cannot be used
    PLATFORM_HTTP_TIMEOUT,      // the overall time-out expired; what arrived is kept
    PLATFORM_HTTP_CANCELLED,    // the cancel event was set
    PLATFORM_HTTP_WRITE_FAILED, // the body sink refused bytes
    PLATFORM_HTTP_TOO_LARGE,    // the body passed the size cap, or its Content-Length did
    PLATFORM_HTTP_NO_ANSWER,    // the request went out, and the connection ended before any answer
    PLATFORM_HTTP_NOT_SENT,     // nothing of the request was written: mayWrite said no
    PLATFORM_HTTP_NOT_CONNECTED, // nothing of the request was written: no connection was made within
                                 // the connect time-out (what limited it is the caller's to know)
};

struct Platform_HttpRequest
{
    std::string url;                  // http:// or https:// only
    std::vector<std::string> headers; // "Name: value" lines, sent as given
    std::string userAgent;            // empty: no User-Agent header
    uint32_t timeoutMs = PLATFORM_INFINITE;
    Platform_CEvent* cancel = nullptr; // an auto-reset event is consumed when it ends the call
    uint64_t maxBodyBytes = PLATFORM_HTTP_DEFAULT_MAX_BODY;
    std::string caFile; // extra trust anchors for https (empty: the system's store)
    // The request changes the peer: sent at most once, on a new connection, no redirect followed
    // (see above).
    bool atMostOnce = false;
    // The connection is made within this many milliseconds (at least 1; PLATFORM_INFINITE: the
    // overall time-out alone), else the call ends with PLATFORM_HTTP_NOT_CONNECTED; so does an
    // overall time-out no longer than it that passes before the connection is made.
    uint32_t connectTimeoutMs = PLATFORM_INFINITE;
    // Asked on the caller's thread once the connection is made, just before the request is
    // written; false ends the call with PLATFORM_HTTP_NOT_SENT, nothing written. Empty: always.
    std::function<bool()> mayWrite;
    // Receives the body in pieces; returning false ends the call with PLATFORM_HTTP_WRITE_FAILED.
    std::function<bool(const char* data, size_t size)> onBody;
};

struct Platform_HttpResponse
{
    bool received = false; // a status line arrived
    uint32_t status = 0;
    std::string reason;                                       // reason phrase of the status line
    std::vector<std::pair<std::string, std::string>> headers; // of the final reply, in order
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    uint64_t bodyBytes = 0; // body bytes handed to onBody
    bool requestSent = false; // bytes of the request went out, whatever the outcome
    std::string error;      // why the call failed, for logs (never holds the URL's query)

    // First header of that name, ignoring ASCII case; null when absent.
    const std::string* FindHeader(std::string_view name) const;
};

// One transfer on a session of its own; no connection outlives the call.
Platform_HttpOutcome Platform_HttpGet(const Platform_HttpRequest& request, Platform_HttpResponse& response);

struct Platform_SHttpHandles;

class Platform_CHttpSession
{
public:
    // No handles yet: the first Get makes them.
    Platform_CHttpSession();
    // Closes the open connections.
    ~Platform_CHttpSession();
    Platform_CHttpSession(const Platform_CHttpSession&) = delete;
    Platform_CHttpSession& operator=(const Platform_CHttpSession&) = delete;

    // The same contract as Platform_HttpGet, on the session's connections. A transfer that was
    // cancelled, timed out or refused leaves its connection closed, never half read.
    Platform_HttpOutcome Get(const Platform_HttpRequest& request, Platform_HttpResponse& response);
    // Closes every open connection; the next Get connects anew.
    void CloseConnections();
    // Connections this session has opened so far (for tests and diagnostics).
    uint64_t GetConnectCount() const { return m_nConnects; }

private:
    std::unique_ptr<Platform_SHttpHandles> m_pHandles;
    uint64_t m_nConnects = 0;
};
