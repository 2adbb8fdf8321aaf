#pragma once
// One HTTP GET to a device. The request queue (gui/model/WebRequestQueue.h) lends the object
// out: the user-interface thread prepares it, the worker thread resolves and executes it, the
// reader thread reads (parses) its answer and completes it, and the user-interface thread reads
// the outcome after completion. The object belongs to exactly one thread at a time, and the
// queue hands it from one to the next under its lock, so its fields are never locked. The one
// exception is whether it was written: the sender may withdraw it (Withdraw) while the worker
// holds it, and one atomic step, the withdrawal's or the worker's just before the write, decides
// which of the two it is, for both.
//
// The outcome is a final state (WEBREQUEST_DONE for any HTTP reply, whatever its status, or
// one of the failure states), the response record and the body. They stay until the object is
// prepared again; only a body above WEBREQUEST_POOLED_BODY_MAX is given up earlier, when the
// request goes back to the pool (TrimBody). A body never passes WEBREQUEST_MAX_BODY. The log
// sink is not owned and may be null.
//
// A sender may attach a parse (SetParse): the queue's reader thread runs it over the body of a
// successful answer (HTTP status 200) after the exchange, so a large document is read there and
// the user-interface thread only takes the finished document (TakeDocument). The parse carries
// its own parser, made by the sender when sending: it shares nothing with the user-interface
// thread. A parse can be given up while it runs (ParseBody's flag): a document nobody waits
// for any more is not read to its end.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/FileTime.h"
#include "core/LogStream.h"
#include "core/Map.h"
#include "core/NetAddress.h"
#include "core/Stream.h"
#include "core/TString.h"
#include "core/WebClient.h"
#include "gui/model/WebRequestPinger.h"
#include "platform/Event.h"

namespace GUI
{

// States of a request, in the order it passes them.
enum : int32_t
{
    WEBREQUEST_IDLE = 0,
    WEBREQUEST_UNRESOLVED = 1,
    WEBREQUEST_PREPARED = 2,
    WEBREQUEST_IN_PROGRESS = 3,
    WEBREQUEST_DONE = 4,
    WEBREQUEST_UNKNOWN_HOST = 5,
    // Not sent: the device did not answer the echo, or took no connection within the request's
    // time-out while time was left in the bound of its sending.
    WEBREQUEST_UNREACHABLE = 6,
    WEBREQUEST_FAILED = 7,
    WEBREQUEST_TIMEOUT = 8,
    WEBREQUEST_TOO_LARGE = 9, // the answer passed WEBREQUEST_MAX_BODY; its body is dropped
    // The request went out and the connection ended before any answer: the device may have
    // carried it out.
    WEBREQUEST_NO_ANSWER = 10,
    // Not sent: the bound of its sending (SetSendBound) had passed when it could have gone out,
    // or it ended the connection's wait.
    WEBREQUEST_EXPIRED = 11,
};

// Which request a completed object answers.
enum : int32_t
{
    WEBREQUEST_ID_UNITS = 0,
    WEBREQUEST_ID_DASHBOARD = 1,
    WEBREQUEST_ID_FRAMEWORK = 2,
    WEBREQUEST_ID_NAVIGATION = 3,
    WEBREQUEST_ID_LOGIN = 4,
    WEBREQUEST_ID_AUTOLOGIN = 5,
    WEBREQUEST_ID_LOGOUT = 6,
    WEBREQUEST_ID_TAGS = 7,
    WEBREQUEST_ID_TAGEDIT = 8,
    WEBREQUEST_ID_WRITETAGS = 9,
    WEBREQUEST_ID_ALARMS = 10,
    WEBREQUEST_ID_ALARMEDIT = 11,
    WEBREQUEST_ID_ACKALARMS = 12,
    WEBREQUEST_ID_SUPPRESSALARM = 13,
    WEBREQUEST_ID_REPORTS = 14,
    WEBREQUEST_ID_REPORTS_NEWEST = 15,
    WEBREQUEST_ID_GETREPORT = 16,
    WEBREQUEST_ID_PRINT = 17,
    WEBREQUEST_ID_LOGS = 18,
    WEBREQUEST_ID_ARCHIVES = 19,
    WEBREQUEST_ID_ARCHIVE = 20,
    WEBREQUEST_ID_DEVICEINFO = 21,
};

// Whether a request of the id only reads from the device, so that it may be dropped unsent or
// aborted once nobody waits for its answer. A request that changes something on the device (a
// write, an acknowledgement, a print order, a login or logout), and any id not known here,
// always runs to its end.
bool WebRequestMayBeDropped(int32_t nRequestId);
// Whether a request of the id changes the device (an order: a write, an acknowledgement, a
// print, a login or logout; any id not known as a read): it goes to the device at most once,
// never sent again by any layer when its answer is lost (WEB_GET_ONCE).
bool WebRequestIsOrder(int32_t nRequestId);

// Time-out of a new object, in milliseconds.
inline constexpr int32_t WEBREQUEST_DEFAULT_TIMEOUT = 10000;
// How long the worker waits for an echo reply.
inline constexpr uint32_t WEBREQUEST_PING_TIMEOUT = 1000;
// Block size of the body stream.
inline constexpr uint32_t WEBREQUEST_BODY_BLOCK = 1024;
// Largest answer taken, in bytes. Device documents are kilobytes (a full page of archive
// records or a report instance stays far below 1 MiB); an answer above this is a device fault,
// and taking it would cost the panel the memory and the parse time of every poll. The transfer
// stops as soon as the limit is passed (at once when the Content-Length already says so).
inline constexpr uint32_t WEBREQUEST_MAX_BODY = 4u * 1024u * 1024u;
// A request going back to the pool keeps a body of at most this many bytes; a larger one is
// freed, so one large answer does not stay resident for the lifetime of the pool.
inline constexpr uint32_t WEBREQUEST_POOLED_BODY_MAX = 64u * 1024u;

// A clock of 32-bit milliseconds (the tick count of core/FileTime.h, or a test's); called on
// the request queue's worker.
using WebRequestClock = std::function<uint32_t()>;

// The worker's record of which devices answered during its current pass, by address value.
typedef Core_CMap<uint32_t, bool> CReachabilityCache;

// A document parsed from an answer on the request queue's reader, owned by its request until
// taken.
class CWebDocument
{
public:
    virtual ~CWebDocument() = default;
};

// The holder of a parsed document of type T.
template <class T> class CWebDocumentOf final : public CWebDocument
{
public:
    explicit CWebDocumentOf(std::unique_ptr<T> pDocument) : m_pDocument(std::move(pDocument)) {}
    std::unique_ptr<T> m_pDocument;
};

// Parses the body (rewound) of a successful answer on the queue's reader thread: the document,
// or null for a body that is no such document (the parser logs why) or a parse given up.
// pGiveUp (may be null) is the flag that gives the parse up, set from another thread; a parse
// looks at it as often as it can and ends soon after it is set.
using WebRequestParse =
    std::function<std::unique_ptr<CWebDocument>(Core_CMemStream* pBody, const std::atomic<bool>* pGiveUp)>;

// The parse of a parser made now, by the sender (anything with a ParseStream that returns an
// owned document); an empty parse for a null parser. A parser with a SetGiveUp (the generic XML
// parsers, xml/GenericParser.h) is handed the parse's give-up flag. The parser goes with the
// request and is used on the reader thread only; a sender that keeps a share of it (to ask it
// why a document gave nothing) reads it only once the request has completed.
template <class P> WebRequestParse MakeWebRequestParse(std::shared_ptr<P> pParser)
{
    if (!pParser)
        return WebRequestParse();
    return [pParser](Core_CMemStream* pBody, const std::atomic<bool>* pGiveUp) -> std::unique_ptr<CWebDocument> {
        if constexpr (requires { pParser->SetGiveUp(pGiveUp); })
            pParser->SetGiveUp(pGiveUp);
        using T = std::remove_pointer_t<decltype(pParser->ParseStream(pBody))>;
        std::unique_ptr<T> pDocument(pParser->ParseStream(pBody));
        if (!pDocument)
            return nullptr;
        return std::make_unique<CWebDocumentOf<T>>(std::move(pDocument));
    };
}
template <class P> WebRequestParse MakeWebRequestParse(std::unique_ptr<P> pParser)
{
    return MakeWebRequestParse(std::shared_ptr<P>(std::move(pParser)));
}

class CWebRequestBase
{
public:
    // Idle, time-out WEBREQUEST_DEFAULT_TIMEOUT, an empty body, a zeroed response record.
    explicit CWebRequestBase(Core_CLogStream* pLog);
    virtual ~CWebRequestBase();
    CWebRequestBase(const CWebRequestBase&) = delete;
    CWebRequestBase& operator=(const CWebRequestBase&) = delete;

    // For a host text ("addr", "name", optionally ":port") that the worker resolves. Ignored
    // while the request is in progress. Empties the body and the response record and drops the
    // parse, the document and the send bound; state WEBREQUEST_UNRESOLVED. pszPath
    // starts with "/" and holds the query, already encoded; null texts count as empty.
    void Prepare(int32_t nRequestId, const char16_t* pszHost, const char16_t* pszPath, int32_t nUserData,
                 int32_t nTimeout, bool bSecure, const FILETIME& time);
    // For a known address (port 0: the scheme's default); the URL is built at once. Ignored
    // while in progress. Empties the body and the response record, drops the send bound; state
    // WEBREQUEST_PREPARED.
    void PrepareAddress(int32_t nRequestId, const Core_CIPAddress& address, const char16_t* pszPath,
                        int32_t nUserData, int32_t nTimeout, bool bSecure, const FILETIME& time,
                        uint16_t nPort);

    // Worker side. Only in WEBREQUEST_UNRESOLVED: reads the port after the last ':' when it is a
    // decimal number up to 65535, finds the IPv4 address of the host (a dotted quad as it is,
    // else a lookup for IPv4 only) and builds the URL on that address, so the exchange goes to
    // the address that was pinged. A failed lookup leaves address 0. State WEBREQUEST_PREPARED.
    void Resolve();
    // Worker side. Logs the request (secrets masked); then only in WEBREQUEST_PREPARED: address
    // 0 ends as WEBREQUEST_UNKNOWN_HOST; a host that did not answer the pinger during this pass
    // (pCache remembers each address; null: ask every time) ends as WEBREQUEST_UNREACHABLE;
    // otherwise the GET runs with the request's time-out and pAbort (may be null) as its cancel
    // event: WEBREQUEST_DONE for any reply, WEBREQUEST_TIMEOUT, WEBREQUEST_TOO_LARGE (logged as
    // a warning, the body emptied), WEBREQUEST_NO_ANSWER (sent, and the connection ended before
    // any answer) or WEBREQUEST_FAILED. An order (WebRequestIsOrder) is sent at most once. pAbort is
    // reset first; pStop (may be null), when set, ends the request as WEBREQUEST_FAILED before
    // any network work, so a stop or give-up set together with pAbort can never be missed, not
    // even one set before the reset; a withdrawn request (Withdraw) ends so too, and one withdrawn
    // later is never written. A request whose send bound has passed when Execute begins, or once
    // the echo is answered, or that passed while the connection was waited for (the wait is
    // never longer), ends as WEBREQUEST_EXPIRED, nothing sent (logged as a warning). With time
    // left in the bound, a connection the device did not take within the request's time-out
    // ends as WEBREQUEST_UNREACHABLE, nothing sent (logged as a warning). A null pinger is the
    // system's.
    // pClient (may be null: a client of its own for this call) carries the exchange; a worker
    // passes the same open client every time, so its connection to the device is kept.
    // beforeWrite (may be empty), a test seam of the queue, is called once the connection is
    // made and the bound allows the write, just before the request's last look at its
    // withdrawal.
    void Execute(CReachabilityCache* pCache, Platform_CEvent* pAbort, CWebRequestPinger* pPinger = nullptr,
                 const std::atomic<bool>* pStop = nullptr, Web_CClient* pClient = nullptr,
                 const std::function<void()>& beforeWrite = std::function<void()>());
    // Any thread, while the request waits or is executed: it is never written, unless Execute
    // has already settled that it is (just before the write; a request is settled so once). True
    // when it is withdrawn (now or before); false once it was settled written. Prepare opens it
    // again.
    bool Withdraw();
    bool IsWithdrawn() const { return m_nWrite.load() == WRITE_WITHDRAWN; }
    // Ends a request that will not be executed, or whose answer will not be read (the queue is
    // stopping), as WEBREQUEST_FAILED; a document read meanwhile is dropped. Ignored while in
    // progress.
    void Abandon();
    // Frees the body when its blocks hold more than WEBREQUEST_POOLED_BODY_MAX bytes; a smaller
    // body stays. The parse and any document not taken are always freed. Ignored while in
    // progress.
    void TrimBody();

    // Sender side, after Prepare: the request goes to the device only while clock() is before
    // nSendBy (a signed difference, right across the wrap of the tick count); Execute ends it
    // unsent as WEBREQUEST_EXPIRED otherwise. An empty clock: no bound. Ignored while in progress.
    void SetSendBound(WebRequestClock clock, uint32_t nSendBy);
    // Sender side, after Prepare: the parse the queue's reader runs over a successful answer
    // (empty: none, the body is read where it is taken).
    void SetParse(WebRequestParse parse);
    bool HasParse() const { return static_cast<bool>(m_parse); }
    // The request queue's, under its lock, at each AddPending: the read was sent ahead of the
    // reads waiting (CWebRequestQueue::CReadsAhead).
    void SetSentAhead(bool bAhead) { m_bSentAhead = bAhead; }
    bool IsSentAhead() const { return m_bSentAhead; }
    // Reader side, after Execute: runs the parse over the body of a successful answer, once, and
    // keeps the document. Nothing for a failed answer or without a parse. pGiveUp (may be null),
    // set from another thread, gives the parse up: it ends soon after, with no document.
    void ParseBody(const std::atomic<bool>* pGiveUp = nullptr);
    // A parsed document waits to be taken (of whatever type).
    bool HasDocument() const { return m_pDocument != nullptr; }
    // The parsed document as a T, now the caller's; null when none was parsed (no parse, a
    // failed answer, a body that is no such document) or it was already taken.
    template <class T> std::unique_ptr<T> TakeDocument()
    {
        auto* pHolder = dynamic_cast<CWebDocumentOf<T>*>(m_pDocument.get());
        if (!pHolder)
            return nullptr;
        std::unique_ptr<T> pDocument = std::move(pHolder->m_pDocument);
        m_pDocument.reset();
        return pDocument;
    }
    // The parsed document as a T, still the request's; null as TakeDocument.
    template <class T> const T* PeekDocument() const
    {
        const auto* pHolder = dynamic_cast<const CWebDocumentOf<T>*>(m_pDocument.get());
        return pHolder ? pHolder->m_pDocument.get() : nullptr;
    }
    // Bytes the body's blocks hold (at least its size).
    uint32_t GetBodyCapacity() const;

    int32_t GetState() const { return m_nState; }
    int32_t GetId() const { return m_nRequestId; }
    int32_t GetUserData() const { return m_nUserData; }
    int32_t GetTimeout() const { return m_nTimeout; }
    bool IsSecure() const { return m_bSecure; }
    const Core_CIPAddress& GetAddress() const { return m_Address; }
    // The host text as passed to Prepare (or the address's text after PrepareAddress).
    const tstring& GetHost() const { return m_strHost; }
    const tstring& GetPath() const { return m_strPath; }
    // Empty until the request is prepared or resolved.
    const tstring& GetUrl() const { return m_strUrl; }
    uint32_t GetHttpStatus() const { return m_Response.m_nStatusCode; }
    const tagWEB_RESPONSE& GetResponse() const { return m_Response; }
    // The body, read by the document parsers; rewound to its start.
    Core_CMemStream* GetResponseStream();
    const Core_CFileTime& GetPreparedTime() const { return m_PreparedTime; }
    const Core_CFileTime& GetStartTime() const { return m_StartTime; }
    const Core_CFileTime& GetEndTime() const { return m_EndTime; }
    // The text displays show for the state: the reply's reason phrase once done.
    const char16_t* GetStateText() const;
    // Seconds from the start to the end of the exchange (0 before it ran).
    double GetElapsedTime() const;
    // Done with HTTP status 200.
    bool IsSucceeded() const;
    // Done and answering nRequestId.
    bool IsCompleted(int32_t nRequestId) const;
    // The request reached the device and no answer came back: the connection ended before any
    // answer (WEBREQUEST_NO_ANSWER), or the time-out ran out, the exchange was cancelled (a stop)
    // or it failed, after the request went out. An order may have been carried out.
    bool IsAnswerLost() const
    {
        return m_nState == WEBREQUEST_NO_ANSWER ||
               ((m_nState == WEBREQUEST_TIMEOUT || m_nState == WEBREQUEST_FAILED) &&
                m_Response.m_bRequestSent);
    }

    // Round-trip milliseconds of one echo, or WEBREQUEST_PING_NO_ANSWER. A null pinger is the
    // system's.
    static uint32_t PingHost(const Core_CIPAddress& address, CWebRequestPinger* pPinger = nullptr,
                             Platform_CEvent* pCancel = nullptr);
    // The text of a state (WEBREQUEST_DONE has none of its own and gives the empty text).
    static const char16_t* GetStateTextOf(int32_t nState);
    // The URL with the values of the query keys password, userkey, pin and username (any case) replaced
    // by asterisks, for log lines.
    static tstring MaskSecrets(const tstring& url);

private:
    void BuildUrl(const tstring& host, uint16_t nPort);
    // The send bound is set and has passed.
    bool IsPastSendBound() const;
    // Milliseconds left before the send bound (0 or less: none); only with a send clock.
    int64_t GetSendTimeLeft() const;
    // Execute's side of Withdraw, just before the write: true when the request goes out (settled
    // so now, or before: a read sent again on a new connection), false when it was withdrawn.
    bool SettleWrite();

    // Whether the request may still be withdrawn, was withdrawn, or goes out.
    enum : int32_t
    {
        WRITE_OPEN = 0,
        WRITE_WITHDRAWN = 1,
        WRITE_SETTLED = 2,
    };

    int32_t m_nState = WEBREQUEST_IDLE;
    int32_t m_nRequestId = 0;
    int32_t m_nUserData = 0;
    int32_t m_nTimeout = WEBREQUEST_DEFAULT_TIMEOUT;
    bool m_bSecure = false;
    bool m_bSentAhead = false;
    Core_CIPAddress m_Address;
    tstring m_strHost;
    tstring m_strPath;
    tstring m_strUrl;
    Core_CFileTime m_PreparedTime;
    Core_CFileTime m_StartTime;
    Core_CFileTime m_EndTime;
    Core_CMemStream m_Body{WEBREQUEST_BODY_BLOCK};
    WebRequestParse m_parse;
    WebRequestClock m_sendClock;
    uint32_t m_nSendBy = 0;
    // WRITE_*: the sender's and the worker's, each changing it only from WRITE_OPEN.
    std::atomic<int32_t> m_nWrite{WRITE_OPEN};
    std::unique_ptr<CWebDocument> m_pDocument;
    tagWEB_RESPONSE m_Response;
    Core_CLogStream* m_pLog;
};

} // namespace GUI
