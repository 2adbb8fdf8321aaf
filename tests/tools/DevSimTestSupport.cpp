/*
 * Support code for the device simulator tests. An expat-driven builder turns XML text into a tree
 * of Test_SXmlNode, which can be searched by child name and attribute. Test_CLinesLog records
 * logged messages with their level under a mutex so tests can read them back by level.
 * Test_CSimulator starts a simulator on loopback with a system-chosen port. It can then be queried
 * over real HTTP through Test_HttpGet, or by calling the simulator's handler directly with Answer
 * and Document.
 */
#include "DevSimTestSupport.h"

#include <expat.h>
#include <gtest/gtest.h>

#include "core/Stream.h"
#include "core/TString.h"
#include "core/WebClient.h"

std::string Test_SXmlNode::Attr(const char* name) const
{
    const auto it = m_attrs.find(name);
    // "<absent>" lets a missing attribute be told apart from one that is present but empty.
    return it == m_attrs.end() ? std::string("<absent>") : it->second;
}

const Test_SXmlNode* Test_SXmlNode::Child(const char* name) const
{
    // Only the first child with the name is returned. Children returns all of them.
    for (const Test_SXmlNode& child : m_children)
        if (child.m_sName == name)
            return &child;
    return nullptr;
}

std::vector<const Test_SXmlNode*> Test_SXmlNode::Children(const char* name) const
{
    std::vector<const Test_SXmlNode*> found;
    for (const Test_SXmlNode& child : m_children)
        if (child.m_sName == name)
            found.push_back(&child);
    return found;
}

namespace
{
struct SParseState
{
    Test_SXmlNode m_root;
    // This is a stack of the elements whose end tag has not yet been seen. The innermost one is
    // last.
    std::vector<Test_SXmlNode*> m_open;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs)
{
    SParseState& state = *static_cast<SParseState*>(data);
    Test_SXmlNode* node = nullptr;
    if (state.m_open.empty())
        node = &state.m_root;
    else
    {
        // Growing the parent's vector may move earlier siblings. Those siblings are already closed
        // and popped, so no pointer held in m_open is invalidated.
        state.m_open.back()->m_children.emplace_back();
        node = &state.m_open.back()->m_children.back();
    }
    node->m_sName = name;
    // Expat passes attributes as name/value pairs, ending with a null name.
    for (int i = 0; attrs[i]; i += 2)
        node->m_attrs[attrs[i]] = attrs[i + 1];
    state.m_open.push_back(node);
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    static_cast<SParseState*>(data)->m_open.pop_back();
}
} // namespace

bool Test_ParseXml(const std::string& text, Test_SXmlNode& root)
{
    SParseState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    // The whole text is passed as a single final chunk.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // Whatever was built is returned even when parsing fails, so callers must check the result.
    root = std::move(state.m_root);
    return ok;
}

void Test_CLinesLog::Log(uint32_t nLevel, const char16_t*, const char16_t* pszMessage, const FILETIME*)
{
    // The lock guards m_lines, which GetLines reads under the same mutex.
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.emplace_back(nLevel, tstring(pszMessage).ToUTF8());
}

std::vector<std::string> Test_CLinesLog::GetLines(uint32_t level) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> lines;
    for (const auto& line : m_lines)
        if (line.first == level)
            lines.push_back(line.second);
    return lines;
}

Test_CSimulator::Test_CSimulator(DevSim_SOptions options)
{
    // The address and port are forced on every options value. Port 0 lets the system pick a free
    // port, which Url later reads back through GetPort.
    options.m_sAddress = "127.0.0.1";
    options.m_nPort = 0;
    m_pSimulator = std::make_unique<DevSim_CSimulator>(options, &m_log);
    std::string error;
    // A failed start is reported with the simulator's error text but does not stop construction.
    EXPECT_TRUE(m_pSimulator->Start(error)) << error;
}

Test_CSimulator::~Test_CSimulator()
{
    m_pSimulator->Stop();
}

std::string Test_CSimulator::Url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(m_pSimulator->GetPort()) + pathAndQuery;
}

Test_SReply Test_CSimulator::Get(const std::string& pathAndQuery, uint32_t timeoutMs) const
{
    return Test_HttpGet(Url(pathAndQuery), timeoutMs);
}

Test_SReply Test_HttpGet(const std::string& url, uint32_t timeoutMs)
{
    Test_SReply reply;
    tagWEB_RESPONSE response{};
    Core_CMemStream body;
    reply.m_nResult = Web_Get(tstring(url.c_str()).c_str(), &response, &body, timeoutMs, nullptr);
    reply.m_nStatus = response.m_nStatusCode;
    reply.m_sReason = tstring(response.m_szStatusText).ToUTF8();
    reply.m_nContentLength = response.m_nContentLength;
    // The body stream is drained in 64 KiB chunks until it reports its end, returns nothing, or
    // fails.
    uint8_t buffer[65536];
    for (;;)
    {
        uint32_t count = 0;
        bool end = false;
        if (body.Read(buffer, sizeof(buffer), count, end) != CORE_RESULT_OK)
            break;
        reply.m_sBody.append(reinterpret_cast<const char*>(buffer), count);
        if (end || count == 0)
            break;
    }
    return reply;
}

DevSim_SResponse Test_CSimulator::Answer(const std::string& pathAndQuery)
{
    DevSim_SRequest request;
    request.m_sMethod = "GET";
    request.m_sTarget = pathAndQuery;
    // The target is split at the first '?'. For example, "/a?b=1" gives path "/a" and query "b=1".
    // Without a '?', substr(0, npos) keeps the whole string as the path and the query stays empty.
    const size_t question = pathAndQuery.find('?');
    request.m_sPath = pathAndQuery.substr(0, question);
    if (question != std::string::npos)
        request.m_sQuery = pathAndQuery.substr(question + 1);
    DevSim_SResponse response;
    // The handler is called in-process, so no HTTP connection is involved.
    m_pSimulator->Handle(request, response);
    return response;
}

Test_SXmlNode Test_CSimulator::Document(const std::string& pathAndQuery)
{
    Test_SXmlNode root;
    const DevSim_SResponse response = Answer(pathAndQuery);
    // On a parse failure the report includes the raw body, and a partial tree is still returned.
    EXPECT_TRUE(Test_ParseXml(response.m_sBody, root)) << pathAndQuery << "\n" << response.m_sBody;
    return root;
}

std::string Test_CSimulator::Login(const char* user, const char* password)
{
    const std::string key = m_pSimulator->GetDevice().Login(user, password);
    // An empty key means the device refused the login.
    EXPECT_FALSE(key.empty()) << user;
    return key;
}
