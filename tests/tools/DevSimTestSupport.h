#pragma once
// Support of the simulator's suites: a simulator on a free loopback port for one test, GETs
// against it through the program's own web client, the simulator's log kept for inspection,
// and answers read with expat into a small element tree.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/LogStream.h"
#include "tools/devsim/Simulator.h"

struct Test_SXmlNode
{
    std::string m_sName;
    std::map<std::string, std::string> m_attrs;
    std::vector<Test_SXmlNode> m_children;

    // The attribute's value, or "<absent>".
    std::string Attr(const char* name) const;
    bool Has(const char* name) const { return m_attrs.count(name) != 0; }
    // The first child of that name, or null.
    const Test_SXmlNode* Child(const char* name) const;
    std::vector<const Test_SXmlNode*> Children(const char* name) const;
};

// False when the text is no well-formed XML document.
bool Test_ParseXml(const std::string& text, Test_SXmlNode& root);

// Keeps every line logged, from any thread.
class Test_CLinesLog : public Core_CLogStream
{
public:
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage, const FILETIME* pTime) override;
    std::vector<std::string> GetLines(uint32_t level) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<uint32_t, std::string>> m_lines;
};

struct Test_SReply
{
    int32_t m_nResult = -1;     // WEB_RESULT_*
    uint32_t m_nStatus = 0;
    std::string m_sReason;
    std::string m_sBody;
    uint32_t m_nContentLength = 0;
};

// One GET of a whole URL through the program's web client.
Test_SReply Test_HttpGet(const std::string& url, uint32_t timeoutMs = 5000);

class Test_CSimulator
{
public:
    // Listens on 127.0.0.1 at a free port; the test fails when it cannot.
    explicit Test_CSimulator(DevSim_SOptions options = DevSim_SOptions());
    ~Test_CSimulator();

    DevSim_CSimulator& Sim() { return *m_pSimulator; }
    Test_CLinesLog& Log() { return m_log; }
    std::string Url(const std::string& pathAndQuery) const;
    // One GET through the program's web client.
    Test_SReply Get(const std::string& pathAndQuery, uint32_t timeoutMs = 5000) const;
    // One request straight through the simulator, without a connection.
    DevSim_SResponse Answer(const std::string& pathAndQuery);
    // Answer, parsed; the test fails when the body is no XML.
    Test_SXmlNode Document(const std::string& pathAndQuery);
    // A logged-in user's key.
    std::string Login(const char* user, const char* password);

private:
    Test_CLinesLog m_log;
    std::unique_ptr<DevSim_CSimulator> m_pSimulator;
};
