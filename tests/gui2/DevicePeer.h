#pragma once
// A peer in front of the device simulator for the display tests: it hands every request to the
// simulator, so records, faults and answers stay the simulator's, and lets a test change what
// the simulator does not do: the query of a request before it goes in (a device that answers
// fewer reports than asked), the body of a good answer (tags in another order, an archive's
// changed records), or the whole answer of a path (report instances the simulator does not
// hold: empty, garbage, three pages, bitmap names). Handlers run on the peer's connection
// threads; set them before the program sends what they change.

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/HttpTestServer.h"
#include "tools/devsim/Simulator.h"

class Test_CDevicePeer
{
public:
    // Changes the raw query of a request of the path before the simulator sees it.
    using QueryRewrite = std::function<void(std::string& sQuery)>;
    // Changes the simulator's good (status 200) answer of a request of the path (raw query). An
    // answer whose delivery it sets to DEVSIM_DELIVERY_RESET is none: the connection is reset.
    using Answer = std::function<void(const std::string& sQuery, DevSim_SResponse& response)>;
    // Changes the body of the simulator's good answer of a request of the path (raw query).
    using BodyRewrite = std::function<void(const std::string& sQuery, std::string& sBody)>;

    explicit Test_CDevicePeer(DevSim_CSimulator& sim);
    bool Start() { return m_server.Start(); }
    uint16_t Port() const { return m_server.Port(); }
    // A device that takes no new connection for a while (HttpTestServer::HoldConnections).
    bool HoldConnections() { return m_server.HoldConnections(); }
    void AdmitConnections() { m_server.AdmitConnections(); }
    bool IsConnectionWaiting() const { return m_server.IsConnectionWaiting(); }
    void SetQueryRewrite(const std::string& sPath, QueryRewrite rewrite);
    void SetAnswer(const std::string& sPath, Answer answer);
    // The same for the body alone; null leaves the path's answers as the simulator gives them.
    void SetBodyRewrite(const std::string& sPath, BodyRewrite rewrite);

private:
    void Forward(const HttpTestServer::Request& request, HttpTestServer::Connection& c);

    DevSim_CSimulator& m_sim;
    HttpTestServer m_server;
    std::mutex m_lock;
    std::map<std::string, QueryRewrite> m_rewrites;
    std::map<std::string, Answer> m_answers;
};

// The raw query's value of the key (not decoded); empty when absent.
std::string Test_QueryValue(const std::string& sQuery, const std::string& sKey);
// The query with the key's value replaced (appended when absent).
std::string Test_SetQueryValue(const std::string& sQuery, const std::string& sKey, const std::string& sValue);
// A report instance document of nRows body rows of 4.5 mm on portrait A4 (about 50 a page),
// headed with sTitle; sExtraLine (may be empty) goes as raw XML into the page header's left
// part.
std::string Test_ReportDocument(const std::string& sTitle, int nRows, const std::string& sExtraLine = std::string());
