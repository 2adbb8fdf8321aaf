/*
 * Carries one request object through its states. Prepare or PrepareAddress reset every per-request
 * field. Resolve turns a host text into an address and URL. Execute checks the send bound, the
 * stop flags and reachability, runs the GET and maps the client's result to a final state.
 * ParseBody turns a successful body into a document. The resetting steps are refused while the
 * state is WEBREQUEST_IN_PROGRESS, so a request in the worker's hands is never reset under it.
 * Whether the request is written is decided by one compare-and-swap on m_nWrite, shared by
 * Withdraw and SettleWrite. URLs reach the log only through MaskSecrets.
 */
#include "gui/model/WebRequestBase.h"

#include <netinet/in.h>

#include <cstring>

#include "core/NumText.h"
#include "core/Socket.h"

namespace GUI
{

namespace
{

const char16_t* const LOG_SOURCE = u"WebRequest ";

// Query keys whose values must never reach a log line.
const char16_t* const SECRET_KEYS[] = {u"password", u"userkey", u"pin", u"username"};

// The length must match exactly, then each character is compared after folding ASCII capitals. For
// example, "UserKey" (7) matches "userkey", while "userkeys" fails the length test.
bool IsSecretKey(const char16_t* pKey, size_t nLength)
{
    for (const char16_t* pszSecret : SECRET_KEYS)
    {
        const size_t n = std::char_traits<char16_t>::length(pszSecret);
        if (n != nLength)
            continue;
        size_t i = 0;
        for (; i < n; ++i)
        {
            char16_t c = pKey[i];
            // Only A to Z are folded; any other character must already equal the secret's.
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 0x20);
            if (c != pszSecret[i])
                break;
        }
        // The loop ran to its end only when no character differed.
        if (i == n)
            return true;
    }
    return false;
}

} // namespace

CWebRequestBase::CWebRequestBase(Core_CLogStream* pLog) : m_pLog(pLog)
{
    // Zeroed so that m_bRequestSent and the status code read as false and 0 before any exchange.
    std::memset(&m_Response, 0, sizeof m_Response);
}

CWebRequestBase::~CWebRequestBase() = default;

void CWebRequestBase::Prepare(int32_t nRequestId, const char16_t* pszHost, const char16_t* pszPath,
                              int32_t nUserData, int32_t nTimeout, bool bSecure, const FILETIME& time)
{
    // The worker may be using every field below.
    if (m_nState == WEBREQUEST_IN_PROGRESS)
        return;
    m_nRequestId = nRequestId;
    m_strHost = pszHost;
    m_strPath = pszPath;
    // The URL is built by Resolve, from the looked-up address.
    m_strUrl.clear();
    m_nUserData = nUserData;
    m_nTimeout = nTimeout;
    m_bSecure = bSecure;
    // An unresolved request has address 0 until Resolve finds one.
    m_Address = Core_CIPAddress();
    m_PreparedTime = time;
    m_StartTime.Clear();
    m_EndTime.Clear();
    m_Body.Clear();
    // A request from the pool must not seem to have gone out (IsAnswerLost) before it did.
    std::memset(&m_Response, 0, sizeof m_Response);
    m_parse = nullptr;
    m_pDocument.reset();
    m_sendClock = nullptr;
    // Reopens the request to a withdrawal after an earlier one was withdrawn or settled.
    m_nWrite.store(WRITE_OPEN);
    m_nState = WEBREQUEST_UNRESOLVED;
}

void CWebRequestBase::PrepareAddress(int32_t nRequestId, const Core_CIPAddress& address,
                                     const char16_t* pszPath, int32_t nUserData, int32_t nTimeout,
                                     bool bSecure, const FILETIME& time, uint16_t nPort)
{
    if (m_nState == WEBREQUEST_IN_PROGRESS)
        return;
    m_nRequestId = nRequestId;
    m_Address = address;
    address.ToString(m_strHost);
    m_strPath = pszPath;
    m_nUserData = nUserData;
    m_nTimeout = nTimeout;
    m_bSecure = bSecure;
    m_PreparedTime = time;
    m_StartTime.Clear();
    m_EndTime.Clear();
    m_Body.Clear();
    std::memset(&m_Response, 0, sizeof m_Response);
    m_parse = nullptr;
    m_pDocument.reset();
    m_sendClock = nullptr;
    m_nWrite.store(WRITE_OPEN);
    // The address text is already a literal address, so no lookup is needed and the request goes
    // straight to PREPARED.
    BuildUrl(m_strHost, nPort);
    m_nState = WEBREQUEST_PREPARED;
}

void CWebRequestBase::BuildUrl(const tstring& host, uint16_t nPort)
{
    m_strUrl.clear();
    if (nPort != 0)
        m_strUrl.Format(u"http%s://%s:%u%s", m_bSecure ? u"s" : u"", host, static_cast<uint32_t>(nPort),
                        m_strPath);
    else
        m_strUrl.Format(u"http%s://%s%s", m_bSecure ? u"s" : u"", host, m_strPath);
    // A path too long for the formatter's buffer is still sent whole.
    if (m_strUrl == tstring::FORMAT_ERROR_TEXT)
    {
        // The same URL is built by concatenation, so its length is not limited by the format.
        m_strUrl = tstring(m_bSecure ? u"https://" : u"http://") + host;
        if (nPort != 0)
            m_strUrl.AppendFormat(u":%u", static_cast<uint32_t>(nPort));
        m_strUrl += m_strPath;
    }
}

void CWebRequestBase::Resolve()
{
    if (m_nState != WEBREQUEST_UNRESOLVED)
        return;

    tstring host = m_strHost;
    uint16_t nPort = 0;
    // Only the last colon counts. "panel:8080" gives host "panel" and port 8080, while
    // "panel:70000" or "panel:x" keeps the whole text as the host and port 0.
    const size_t colon = host.rfind(u':');
    if (colon != tstring::npos)
    {
        uint32_t nValue = 0;
        const tstring portText(host.c_str() + colon + 1);
        if (Core_TextToULong(portText.c_str(), &nValue) == CORE_RESULT_OK && nValue <= 0xFFFFu)
        {
            nPort = static_cast<uint16_t>(nValue);
            host.resize(colon);
        }
    }

    m_Address = Core_CIPAddress();
    sockaddr_in found{};
    // An empty host is not looked up and leaves address 0.
    if (!host.empty() && Core_ResolveAddress(host.c_str(), &found, 0) == CORE_RESULT_OK)
        m_Address.SetAddress(found.sin_addr.s_addr);

    // The exchange goes to the address that was looked up (and will be pinged), never through a
    // second lookup that could answer differently.
    tstring target = host;
    // With address 0 the host text is kept, and Execute ends the request as
    // WEBREQUEST_UNKNOWN_HOST.
    if (m_Address.GetAddress() != 0)
        m_Address.ToString(target);
    BuildUrl(target, nPort);
    // Set even when the lookup failed, so that Execute reports the failure.
    m_nState = WEBREQUEST_PREPARED;
}

void CWebRequestBase::Execute(CReachabilityCache* pCache, Platform_CEvent* pAbort, CWebRequestPinger* pPinger,
                              const std::atomic<bool>* pStop, Web_CClient* pClient,
                              const std::function<void()>& beforeWrite)
{
    // Logged before the state test, so a call that is ignored is logged too.
    if (m_pLog)
    {
        const tstring shown = MaskSecrets(m_strUrl.empty() ? m_strHost + m_strPath : m_strUrl);
        m_pLog->LogInfo(LOG_SOURCE, u"%d (%s) ...", m_nRequestId, shown);
    }
    if (m_nState != WEBREQUEST_PREPARED)
        return;

    m_nState = WEBREQUEST_IN_PROGRESS;
    m_StartTime = Core_GetSystemTimeAsFileTime();
    // Looked at before the echo and again after it, which may take its own time-out: nothing
    // goes out past the bound.
    const auto expired = [this] {
        if (!IsPastSendBound())
            return false;
        m_nState = WEBREQUEST_EXPIRED;
        if (m_pLog)
            m_pLog->LogWarning(LOG_SOURCE,
                               u"%d not sent: the bound of its sending has passed (UserData: %ld)",
                               m_nRequestId, m_nUserData);
        return true;
    };
    // A withdrawal counts as a stop, so a request withdrawn before the ping never reaches the
    // network.
    auto stopping = [this, pStop] { return (pStop != nullptr && pStop->load()) || IsWithdrawn(); };

    if (expired())
    {
        m_EndTime = Core_GetSystemTimeAsFileTime();
        return;
    }
    const uint32_t nAddress = m_Address.GetAddress();
    if (nAddress == 0)
        m_nState = WEBREQUEST_UNKNOWN_HOST;
    else
    {
        // Reset before the stop test: a stop raised after the test sets the event again, so it
        // cancels the ping or the exchange below.
        if (pAbort)
            pAbort->Reset();
        bool bReachable = false;
        if (stopping())
            m_nState = WEBREQUEST_FAILED;
        else if (pCache == nullptr || !pCache->Lookup(nAddress, bReachable))
        {
            bReachable = PingHost(m_Address, pPinger, pAbort) != WEBREQUEST_PING_NO_ANSWER;
            // A stop during the ping may have cancelled it through pAbort, so its answer is
            // neither used nor cached.
            if (stopping())
                m_nState = WEBREQUEST_FAILED;
            else if (pCache)
                pCache->Set(nAddress, bReachable);
        }
        // Still IN_PROGRESS only when no stop ended it above.
        if (m_nState == WEBREQUEST_IN_PROGRESS)
        {
            if (!bReachable)
                m_nState = WEBREQUEST_UNREACHABLE;
            else if (!expired())
            {
                // Cleared again right before the GET, so m_bRequestSent reflects this exchange
                // only.
                std::memset(&m_Response, 0, sizeof m_Response);
                // A time-out of 0 or less falls back to WEBREQUEST_DEFAULT_TIMEOUT (10000 ms).
                const uint32_t nTimeout = m_nTimeout > 0 ? static_cast<uint32_t>(m_nTimeout)
                                                         : static_cast<uint32_t>(WEBREQUEST_DEFAULT_TIMEOUT);
                Web_CClient ownClient;
                Web_CClient& client = pClient != nullptr ? *pClient : ownClient;
                // A client that is already open is reused as it is; only a closed one is opened.
                int32_t nResult = client.IsOpen() ? WEB_RESULT_OK : client.Open();
                if (nResult == WEB_RESULT_OK)
                {
                    client.SetMaxBodySize(WEBREQUEST_MAX_BODY);
                    // The bound holds through the connection: a device that drops the attempt
                    // is given up when the bound passes, and nothing is written after it.
                    Web_SendTimeLeft sendTimeLeft;
                    // Without a send clock, sendTimeLeft stays empty and the connection has no
                    // bound.
                    if (m_sendClock)
                        sendTimeLeft = [this] { return GetSendTimeLeft(); };
                    // The last look at a withdrawal, in the step that settles the write: a
                    // withdrawal after it fails, and the request is left to its answer.
                    const Web_MayWrite mayWrite = [this, &beforeWrite] {
                        if (beforeWrite)
                            beforeWrite();
                        return SettleWrite();
                    };
                    // An order is sent with WEB_GET_ONCE, so the client does not send it a second
                    // time when its answer is lost.
                    nResult =
                        client.Get(m_strUrl.c_str(), &m_Response, &m_Body, nTimeout, pAbort, nullptr, nullptr,
                                   0, WebRequestIsOrder(m_nRequestId) ? WEB_GET_ONCE : WEB_GET_DEFAULT,
                                   sendTimeLeft, mayWrite);
                }
                // Each early return sets its own end time, because it skips the one at the end.
                if (nResult == WEB_RESULT_NOT_SENT)
                {
                    m_nState = WEBREQUEST_EXPIRED;
                    if (m_pLog)
                        m_pLog->LogWarning(LOG_SOURCE,
                                           u"%d not sent: the bound of its sending passed while it was connecting (UserData: %ld)",
                                           m_nRequestId, m_nUserData);
                    m_EndTime = Core_GetSystemTimeAsFileTime();
                    return;
                }
                if (nResult == WEB_RESULT_NOT_CONNECTED)
                {
                    // Time was left in the bound: the device is what could not be reached.
                    m_nState = WEBREQUEST_UNREACHABLE;
                    if (m_pLog)
                        m_pLog->LogWarning(LOG_SOURCE,
                                           u"%d not sent: the device took no connection within %u ms, with "
                                           u"time left in the bound of its sending (UserData: %ld)",
                                           m_nRequestId, nTimeout, m_nUserData);
                    m_EndTime = Core_GetSystemTimeAsFileTime();
                    return;
                }
                // Any result not named here, including a failed Open, becomes WEBREQUEST_FAILED.
                m_nState = nResult == WEB_RESULT_OK          ? WEBREQUEST_DONE
                           : nResult == WEB_RESULT_TIMEOUT   ? WEBREQUEST_TIMEOUT
                           : nResult == WEB_RESULT_TOO_LARGE ? WEBREQUEST_TOO_LARGE
                           : nResult == WEB_RESULT_NO_ANSWER ? WEBREQUEST_NO_ANSWER
                                                             : WEBREQUEST_FAILED;
                if (m_nState == WEBREQUEST_TOO_LARGE)
                {
                    // What arrived is the start of a document nobody may parse.
                    m_Body.Clear();
                    if (m_pLog)
                        m_pLog->LogWarning(LOG_SOURCE, u"%d (%s): the answer is larger than %u bytes and was refused.",
                                           m_nRequestId, MaskSecrets(m_strUrl), WEBREQUEST_MAX_BODY);
                }
            }
        }
    }
    // Every path that reaches here has a start time, so GetElapsedTime gives a real value.
    m_EndTime = Core_GetSystemTimeAsFileTime();
}

bool CWebRequestBase::Withdraw()
{
    int32_t nExpected = WRITE_OPEN;
    // Fails only when the worker already settled the write. A second Withdraw finds
    // WRITE_WITHDRAWN in nExpected and still returns true.
    return m_nWrite.compare_exchange_strong(nExpected, WRITE_WITHDRAWN) || nExpected == WRITE_WITHDRAWN;
}

bool CWebRequestBase::SettleWrite()
{
    int32_t nExpected = WRITE_OPEN;
    // The mirror of Withdraw: after a withdrawal nExpected reads WRITE_WITHDRAWN and the write is
    // refused. A repeat settle (a read sent again) stays true.
    return m_nWrite.compare_exchange_strong(nExpected, WRITE_SETTLED) || nExpected == WRITE_SETTLED;
}

void CWebRequestBase::Abandon()
{
    if (m_nState == WEBREQUEST_IN_PROGRESS)
        return;
    // Start and end are equal, so the elapsed time of an abandoned request is 0.
    m_StartTime = Core_GetSystemTimeAsFileTime();
    m_EndTime = m_StartTime;
    m_nState = WEBREQUEST_FAILED;
    m_pDocument.reset();
}

void CWebRequestBase::TrimBody()
{
    if (m_nState == WEBREQUEST_IN_PROGRESS)
        return;
    // For example, 65 blocks of 1024 bytes hold 66560 bytes, which is above 65536, so the body is
    // freed; 64 blocks stay.
    if (GetBodyCapacity() > WEBREQUEST_POOLED_BODY_MAX)
        m_Body.Clear();
    m_parse = nullptr;
    m_pDocument.reset();
}

void CWebRequestBase::SetSendBound(WebRequestClock clock, uint32_t nSendBy)
{
    // The worker reads the clock and bound while it executes the request.
    if (m_nState == WEBREQUEST_IN_PROGRESS)
        return;
    m_sendClock = std::move(clock);
    m_nSendBy = nSendBy;
}

bool CWebRequestBase::IsPastSendBound() const
{
    return m_sendClock && GetSendTimeLeft() <= 0;
}

// Unsigned subtraction, then read as signed. For example, nSendBy 5 with a clock of 0xFFFFFFFE
// gives 7 ms left; a clock of 10 gives -5.
int64_t CWebRequestBase::GetSendTimeLeft() const
{
    // Signed difference: right across the wrap of the clock.
    return static_cast<int32_t>(m_nSendBy - m_sendClock());
}

void CWebRequestBase::SetParse(WebRequestParse parse)
{
    // The reader would run this parse after the exchange.
    if (m_nState != WEBREQUEST_IN_PROGRESS)
        m_parse = std::move(parse);
}

void CWebRequestBase::ParseBody(const std::atomic<bool>* pGiveUp)
{
    // An existing document blocks a second parse, so the parse runs once per answer.
    if (!m_parse || m_pDocument || !IsSucceeded())
        return;
    m_pDocument = m_parse(GetResponseStream(), pGiveUp);
    // A parse that ended just as it was given up may still have made its document.
    if (pGiveUp != nullptr && pGiveUp->load())
        m_pDocument.reset();
}

uint32_t CWebRequestBase::GetBodyCapacity() const
{
    const Core_CMemContainer& container = m_Body.GetContainer();
    // Counts whole blocks, so 1500 bytes in 1024-byte blocks give 2048.
    return static_cast<uint32_t>(container.GetBlockCount()) * container.GetBlockSize();
}

Core_CMemStream* CWebRequestBase::GetResponseStream()
{
    // Each parser starts reading from the first byte, however far the last reader got.
    m_Body.Rewind();
    return &m_Body;
}

const char16_t* CWebRequestBase::GetStateTextOf(int32_t nState)
{
    switch (nState)
    {
    case WEBREQUEST_IDLE:
        return u"Operation is idle.";
    case WEBREQUEST_UNRESOLVED:
        return u"Unresolved IP.";
    case WEBREQUEST_PREPARED:
        return u"Prepared.";
    case WEBREQUEST_IN_PROGRESS:
        return u"Operation is in progress.";
    case WEBREQUEST_DONE:
        return u"";
    case WEBREQUEST_UNKNOWN_HOST:
        return u"Unknown host.";
    case WEBREQUEST_UNREACHABLE:
        return u"Unable to reach host.";
    case WEBREQUEST_TIMEOUT:
        return u"The operation has timed out.";
    case WEBREQUEST_TOO_LARGE:
        return u"The response is too large.";
    case WEBREQUEST_NO_ANSWER:
        return u"The device did not answer.";
    case WEBREQUEST_EXPIRED:
        return u"Not sent in time.";
    default:
        return u"Operation failed.";
    }
}

const char16_t* CWebRequestBase::GetStateText() const
{
    // Once done, the reply's own reason phrase is shown, whatever its status.
    return m_nState == WEBREQUEST_DONE ? m_Response.m_szStatusText : GetStateTextOf(m_nState);
}

double CWebRequestBase::GetElapsedTime() const
{
    // Either time still cleared means the request never ran (or is still running).
    if (m_StartTime.IsEmpty() || m_EndTime.IsEmpty())
        return 0.0;
    return m_EndTime.SecondsSince(m_StartTime);
}

bool CWebRequestBase::IsSucceeded() const
{
    // A 404 reply is DONE but not succeeded, so it is never parsed.
    return m_nState == WEBREQUEST_DONE && m_Response.m_nStatusCode == 200;
}

bool CWebRequestBase::IsCompleted(int32_t nRequestId) const
{
    // Both must hold: a DONE request answering another id does not count.
    return m_nState == WEBREQUEST_DONE && m_nRequestId == nRequestId;
}

uint32_t CWebRequestBase::PingHost(const Core_CIPAddress& address, CWebRequestPinger* pPinger,
                                   Platform_CEvent* pCancel)
{
    if (pPinger == nullptr)
        pPinger = GetSystemPinger();
    return pPinger->Ping(address, WEBREQUEST_PING_TIMEOUT, pCancel);
}

tstring CWebRequestBase::MaskSecrets(const tstring& url)
{
    // For example, "/login?username=a&x=1" becomes "/login?username=****&x=1". A URL with no '?'
    // is returned as it is.
    const size_t query = url.find(u'?');
    if (query == tstring::npos)
        return url;
    tstring out(url.c_str(), query + 1);
    size_t pos = query + 1;
    // The condition admits an empty last pair after a trailing '&'. The loop ends through the
    // break below.
    while (pos <= url.size())
    {
        size_t end = url.find(u'&', pos);
        if (end == tstring::npos)
            end = url.size();
        const size_t eq = url.find(u'=', pos);
        // The '=' must fall inside this pair; otherwise "a&b=c" would test "a&b" as a key.
        if (eq != tstring::npos && eq < end && IsSecretKey(url.data() + pos, eq - pos))
        {
            out.append(url, pos, eq + 1 - pos);
            out += u"****";
        }
        else
            out.append(url, pos, end - pos);
        // No '&' is added after the last pair.
        if (end == url.size())
            break;
        out += u'&';
        pos = end + 1;
    }
    return out;
}

// Only reads of the device are listed.
bool WebRequestMayBeDropped(int32_t nRequestId)
{
    switch (nRequestId)
    {
    case WEBREQUEST_ID_UNITS:
    case WEBREQUEST_ID_DASHBOARD:
    case WEBREQUEST_ID_FRAMEWORK:
    case WEBREQUEST_ID_NAVIGATION:
    case WEBREQUEST_ID_TAGS:
    case WEBREQUEST_ID_TAGEDIT:
    case WEBREQUEST_ID_ALARMS:
    case WEBREQUEST_ID_ALARMEDIT:
    case WEBREQUEST_ID_REPORTS:
    case WEBREQUEST_ID_REPORTS_NEWEST:
    case WEBREQUEST_ID_GETREPORT:
    case WEBREQUEST_ID_LOGS:
    case WEBREQUEST_ID_ARCHIVES:
    case WEBREQUEST_ID_ARCHIVE:
    case WEBREQUEST_ID_DEVICEINFO:
        return true;
    default:
        return false;
    }
}

bool WebRequestIsOrder(int32_t nRequestId)
{
    // Any id not listed as a read, including an unknown one, counts as an order.
    return !WebRequestMayBeDropped(nRequestId);
}

} // namespace GUI
