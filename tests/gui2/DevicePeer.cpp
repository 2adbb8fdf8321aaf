/*
 * Serves a fixed set of HTTP paths by passing each request to a device simulator and sending its
 * response back. Per path, a test can rewrite the query before the simulator sees it, and can
 * replace or edit the body of a successful answer afterwards. Rewrites and answers are stored
 * under a mutex, copied out under the lock and then called after it is released. Helpers read or
 * set one key=value pair in a query string, and build a report XML document with numbered rows.
 */
#include "DevicePeer.h"

Test_CDevicePeer::Test_CDevicePeer(DevSim_CSimulator& sim) : m_sim(sim)
{
    // Only these paths are routed to Forward; this constructor registers no handler for any other
    // target.
    for (const char* pszPath :
         {"/security", "/framework/1.xml", "/framework/2.xml", "/units", "/navigation", "/dashboard", "/tags",
          "/writetags", "/alarms", "/ackalarms", "/logs", "/archive", "/reports", "/getreport", "/print"})
        m_server.Route(pszPath, [this](const HttpTestServer::Request& request, HttpTestServer::Connection& c) {
            Forward(request, c);
        });
}

void Test_CDevicePeer::SetQueryRewrite(const std::string& sPath, QueryRewrite rewrite)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rewrites[sPath] = std::move(rewrite);
}

void Test_CDevicePeer::SetAnswer(const std::string& sPath, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers[sPath] = std::move(answer);
}

void Test_CDevicePeer::SetBodyRewrite(const std::string& sPath, BodyRewrite rewrite)
{
    // An empty rewrite clears the path's answer, so the simulator's body goes out unchanged again.
    if (!rewrite)
    {
        SetAnswer(sPath, nullptr);
        return;
    }
    // The body rewrite is wrapped as an answer that edits only m_sBody, leaving status and content
    // type as the simulator set them.
    SetAnswer(sPath, [rewrite = std::move(rewrite)](const std::string& sQuery, DevSim_SResponse& response) {
        rewrite(sQuery, response.m_sBody);
    });
}

void Test_CDevicePeer::Forward(const HttpTestServer::Request& request, HttpTestServer::Connection& c)
{
    DevSim_SRequest forwarded;
    forwarded.m_sMethod = request.method;
    // Example: "/tags?id=3&x=1" splits into path "/tags" and query "id=3&x=1"; a target without
    // '?' gets an empty query.
    const size_t nQuery = request.target.find('?');
    forwarded.m_sPath = request.target.substr(0, nQuery);
    forwarded.m_sQuery = nQuery == std::string::npos ? std::string() : request.target.substr(nQuery + 1);
    forwarded.m_sRemote = "127.0.0.1";
    QueryRewrite rewrite;
    Answer answer;
    {
        // Copies are taken under the lock so a setter called meanwhile cannot replace a function
        // while it runs.
        std::lock_guard<std::mutex> lock(m_lock);
        auto itRewrite = m_rewrites.find(forwarded.m_sPath);
        if (itRewrite != m_rewrites.end())
            rewrite = itRewrite->second;
        auto itAnswer = m_answers.find(forwarded.m_sPath);
        if (itAnswer != m_answers.end())
            answer = itAnswer->second;
    }
    if (rewrite)
        rewrite(forwarded.m_sQuery);
    // The target is rebuilt after the rewrite, so the simulator sees the rewritten query in both
    // m_sQuery and m_sTarget.
    forwarded.m_sTarget = forwarded.m_sPath + (forwarded.m_sQuery.empty() ? "" : "?" + forwarded.m_sQuery);
    // The simulator records and answers every request; an answer of the test replaces its body.
    DevSim_SResponse response;
    m_sim.Handle(forwarded, response);
    // Answers apply only to status 200; error responses reach the client as the simulator made
    // them.
    if (response.m_nStatus == 200 && answer)
        answer(forwarded.m_sQuery, response);
    if (response.m_nDelivery == DEVSIM_DELIVERY_RESET)
    {
        // A reset delivery drops the connection and sends no reply at all.
        c.Reset();
        return;
    }
    const std::string sReason =
        !response.m_sReason.empty() ? response.m_sReason : (response.m_nStatus == 200 ? "OK" : "Error");
    c.Send(HttpTestServer::Reply(response.m_nStatus, sReason, response.m_sBody,
                                 "Content-Type: " + response.m_sContentType + "\r\n"));
}

std::string Test_QueryValue(const std::string& sQuery, const std::string& sKey)
{
    size_t n = 0;
    // Using <= lets an empty query still test one empty pair; matching "key=" keeps "id" from
    // matching "idx=5". Example: ("a=1&b=2", "b") gives "2", a missing key gives "".
    while (n <= sQuery.size())
    {
        const size_t nEnd = std::min(sQuery.find('&', n), sQuery.size());
        const std::string sPair = sQuery.substr(n, nEnd - n);
        if (sPair.compare(0, sKey.size() + 1, sKey + "=") == 0)
            return sPair.substr(sKey.size() + 1);
        n = nEnd + 1;
    }
    return std::string();
}

std::string Test_SetQueryValue(const std::string& sQuery, const std::string& sKey, const std::string& sValue)
{
    std::string sResult;
    bool bFound = false;
    size_t n = 0;
    // Every pair with the key is replaced, otherwise the pair is appended. Example: ("a=1&b=2",
    // "b", "9") gives "a=1&b=9"; key "c" gives "a=1&b=2&c=9".
    while (n < sQuery.size())
    {
        const size_t nEnd = std::min(sQuery.find('&', n), sQuery.size());
        std::string sPair = sQuery.substr(n, nEnd - n);
        if (sPair.compare(0, sKey.size() + 1, sKey + "=") == 0)
        {
            sPair = sKey + "=" + sValue;
            bFound = true;
        }
        sResult += (sResult.empty() ? "" : "&") + sPair;
        n = nEnd + 1;
    }
    if (!bFound)
        sResult += (sResult.empty() ? "" : "&") + sKey + "=" + sValue;
    return sResult;
}

std::string Test_ReportDocument(const std::string& sTitle, int nRows, const std::string& sExtraLine)
{
    // sTitle and sExtraLine are inserted as they are, so sExtraLine must already be XML that fits
    // inside the header's left block.
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><report colwidth=\"400\" charwidth=\"20\" "
                    "charheight=\"45\"><font size=\"10\" color=\"#000000\"/>"
                    "<pageheader><left><line text=\"" +
                    sTitle + "\" bold=\"1\"/>" + sExtraLine +
                    "</left></pageheader><pagefooter><center><line><piece text=\"Page $(PageNum) of "
                    "$(NumPages)\"/></line></center></pagefooter><rows>";
    // Row i has the cells "Row i" and i*7, e.g. row 3 holds "Row 3" and "21".
    for (int i = 1; i <= nRows; ++i)
        s += "<row height=\"45\"><cell text=\"Row " + std::to_string(i) + "\"/><cell text=\"" +
             std::to_string(i * 7) + "\"/></row>";
    return s + "</rows><pagesetup landscape=\"0\" paperlength=\"2970\" paperwidth=\"2100\" margintop=\"100\" "
               "marginbottom=\"100\" marginleft=\"100\" marginright=\"100\"/></report>";
}
