/*
 * Parses, prints and applies fault specifications, and keeps the one active fault under a mutex.
 * Parse splits the text from the right: the count after the last '*', then the path after the last
 * "@/", then the mode before the first ':'. Describe writes the parts back in the same order. Take
 * hands out the active fault for a matching request and counts it down. Apply rewrites a normal
 * response into the faulty form the HTTP server then delivers.
 */
#include "tools/devsim/Faults.h"

#include "tools/devsim/Query.h"

namespace
{
// The index of each name is its DEVSIM_FAULT_* value, so the order must follow the enum.
const char* const g_modeNames[] = {"none",   "slow",        "noanswer", "garbage", "truncated", "error500",
                                   "error500doc", "large", "reset",    "chunked", "away",     "actreset"};
constexpr int32_t MODE_COUNT = static_cast<int32_t>(sizeof(g_modeNames) / sizeof(g_modeNames[0]));

// Only these parameters must be numbers; the reason phrase of the 500 modes is free text.
bool ModeTakesNumber(int32_t mode)
{
    return mode == DEVSIM_FAULT_SLOW || mode == DEVSIM_FAULT_NOANSWER || mode == DEVSIM_FAULT_LARGE ||
           mode == DEVSIM_FAULT_AWAY;
}

// A parameter that does not parse or is negative gives def, e.g. "slow:x" would wait 3000 ms.
uint64_t NumberOr(const std::string& text, uint64_t def)
{
    int64_t value = 0;
    return DevSim_CQuery::ParseInt(text, value) && value >= 0 ? static_cast<uint64_t>(value) : def;
}

// Enough to look like a device that answers with something other than its document.
const char g_garbage[] = "ERR 0x1F: request queue full\r\n<<<\x01\x02\xff\xfe>>> & <not-closed attr='\r\n";
} // namespace

const char* DevSim_CFaults::GetModeName(int32_t mode)
{
    // Out-of-range values, -1 included, read as "none".
    return mode >= 0 && mode < MODE_COUNT ? g_modeNames[mode] : "none";
}

bool DevSim_CFaults::Parse(const std::string& text, DevSim_SFault& fault, std::string& error)
{
    DevSim_SFault result;
    std::string rest = text;
    // Trace "error500:Task stopped@/tags*2": count 2 leaves "error500:Task stopped@/tags"; "@/"
    // gives path "/tags" with its slash; the first ':' gives mode "error500" and parameter "Task
    // stopped".
    const size_t star = rest.rfind('*');
    if (star != std::string::npos)
    {
        int64_t count = 0;
        // An explicit count runs from 1 to INT32_MAX; "*0" is refused, and without '*' the count
        // stays -1.
        if (!DevSim_CQuery::ParseInt(rest.substr(star + 1), count) || count < 1 || count > INT32_MAX)
        {
            error = "count after '*' must be a number from 1";
            return false;
        }
        result.m_nCount = static_cast<int32_t>(count);
        rest.erase(star);
    }
    // Looking for "@/" rather than '@' lets a reason phrase contain '@'.
    const size_t at = rest.rfind("@/");
    if (at != std::string::npos)
    {
        result.m_sPath = rest.substr(at + 1);
        rest.erase(at);
    }
    // The first ':' ends the mode, so a parameter may itself contain colons.
    const size_t colon = rest.find(':');
    const std::string mode = rest.substr(0, colon);
    if (colon != std::string::npos)
        result.m_sParam = rest.substr(colon + 1);
    // -1 marks an unknown mode until a name matches; "off" is an alias of "none".
    result.m_nMode = -1;
    if (mode == "off")
        result.m_nMode = DEVSIM_FAULT_NONE;
    for (int32_t i = 0; i < MODE_COUNT; ++i)
        if (mode == g_modeNames[i])
            result.m_nMode = i;
    if (result.m_nMode < 0)
    {
        error = "unknown fault mode '" + mode + "'";
        return false;
    }
    int64_t number = 0;
    // An empty parameter passes and later takes the mode's default in Apply.
    if (ModeTakesNumber(result.m_nMode) && !result.m_sParam.empty() &&
        (!DevSim_CQuery::ParseInt(result.m_sParam, number) || number < 0))
    {
        error = "the parameter of " + mode + " is a number";
        return false;
    }
    // The caller's fault is written only on success.
    fault = result;
    return true;
}

std::string DevSim_CFaults::Describe(const DevSim_SFault& fault)
{
    // Count -1 is left out; "off" is written back as "none".
    std::string text = GetModeName(fault.m_nMode);
    if (!fault.m_sParam.empty())
        text += ":" + fault.m_sParam;
    if (!fault.m_sPath.empty())
        text += "@" + fault.m_sPath;
    if (fault.m_nCount >= 0)
        text += "*" + std::to_string(fault.m_nCount);
    return text;
}

void DevSim_CFaults::Apply(const DevSim_SFault& fault, DevSim_SResponse& response)
{
    // Only the two 500 modes use the reason.
    const std::string reason = fault.m_sParam.empty() ? std::string("Internal Server Error") : fault.m_sParam;
    switch (fault.m_nMode)
    {
    case DEVSIM_FAULT_SLOW:
        response.m_nDelayMs = static_cast<uint32_t>(NumberOr(fault.m_sParam, 3000));
        break;
    case DEVSIM_FAULT_NOANSWER:
        response.m_nDelivery = DEVSIM_DELIVERY_SILENT;
        response.m_nHoldMs = static_cast<uint32_t>(NumberOr(fault.m_sParam, 120000));
        break;
    case DEVSIM_FAULT_GARBAGE:
        response.m_nStatus = 200;
        // An empty reason gives the status's standard phrase.
        response.m_sReason.clear();
        response.m_sContentType = "text/xml";
        // The explicit length copies every byte of the array except its terminating NUL.
        response.m_sBody.assign(g_garbage, sizeof(g_garbage) - 1);
        break;
    case DEVSIM_FAULT_TRUNCATED:
        response.m_nDelivery = DEVSIM_DELIVERY_TRUNCATED;
        break;
    case DEVSIM_FAULT_ERROR:
        response.m_nStatus = 500;
        response.m_sReason = reason;
        response.m_sContentType = "text/html";
        response.m_sBody = "<html><body><h1>500 " + reason + "</h1><p>Task watchdog<br></body>\n";
        break;
    case DEVSIM_FAULT_ERRORDOC:
        response.m_nStatus = 500;
        response.m_sReason = reason;
        break;
    case DEVSIM_FAULT_LARGE:
        response.m_nDelivery = DEVSIM_DELIVERY_PADDED;
        response.m_nPadBytes = NumberOr(fault.m_sParam, 50ull * 1024 * 1024);
        break;
    case DEVSIM_FAULT_RESET:
        response.m_nDelivery = DEVSIM_DELIVERY_RESET_MIDWAY;
        break;
    case DEVSIM_FAULT_CHUNKED:
        response.m_nDelivery = DEVSIM_DELIVERY_CHUNKED;
        break;
    case DEVSIM_FAULT_ACTRESET:
        // The device has handled the request already (writes, acknowledgements and prints took
        // effect); only the answer is lost.
        response.m_nDelivery = DEVSIM_DELIVERY_RESET;
        break;
    case DEVSIM_FAULT_AWAY:
        // The connection is reset and the server then goes away for m_nAwayMs.
        response.m_nDelivery = DEVSIM_DELIVERY_RESET;
        response.m_nAwayMs = static_cast<uint32_t>(NumberOr(fault.m_sParam, 5000));
        break;
    // DEVSIM_FAULT_NONE and unknown modes leave the response as it is.
    default:
        break;
    }
}

void DevSim_CFaults::Set(const DevSim_SFault& fault)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_fault = fault;
}

DevSim_SFault DevSim_CFaults::Get() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fault;
}

bool DevSim_CFaults::Take(const std::string& path, DevSim_SFault& fault)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Nothing applies without a mode or once the count is used up.
    if (m_fault.m_nMode == DEVSIM_FAULT_NONE || m_fault.m_nCount == 0)
        return false;
    // A prefix match: "/tags" also matches "/tags/1" and "/tagsx"; a path shorter than the prefix
    // never matches.
    if (!m_fault.m_sPath.empty() && path.compare(0, m_fault.m_sPath.size(), m_fault.m_sPath) != 0)
        return false;
    fault = m_fault;
    // The caller gets the count before this request; -1 is never counted down. When the count
    // reaches 0 the fault clears, so after "*2" the third request is served normally.
    if (m_fault.m_nCount > 0 && --m_fault.m_nCount == 0)
        m_fault = DevSim_SFault();
    return true;
}
