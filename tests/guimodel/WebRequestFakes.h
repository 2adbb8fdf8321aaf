#pragma once
// Stand-ins for what surrounds the request worker in the program: a pinger whose answers the
// test decides (counting every echo), a message target that records what was posted, and a
// log sink that keeps its lines. All are safe to use from the worker and the test thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/LogStream.h"
#include "gui/model/WebRequestBase.h"
#include "gui/model/WebRequestPinger.h"
#include "platform/WindowMessages.h"

class CFakePinger : public GUI::CWebRequestPinger
{
public:
    uint32_t Ping(const Core_CIPAddress& address, uint32_t, Platform_CEvent*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pinged.push_back(address.GetAddress());
        return m_silent.count(address.GetAddress()) ? GUI::WEBREQUEST_PING_NO_ANSWER : 1u;
    }
    void SetSilent(const char16_t* pszAddress)
    {
        Core_CIPAddress a;
        a.Parse(pszAddress);
        std::lock_guard<std::mutex> lock(m_lock);
        m_silent.insert(a.GetAddress());
    }
    std::vector<uint32_t> Pinged() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pinged;
    }

private:
    mutable std::mutex m_lock;
    std::set<uint32_t> m_silent;
    std::vector<uint32_t> m_pinged;
};

class CRecordingTarget : public Platform_CMessageTarget
{
public:
    struct SMessage
    {
        uint32_t m_nMsg;
        uintptr_t m_wParam;
        intptr_t m_lParam;
    };

    bool PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back({nMsg, wParam, lParam});
        }
        m_changed.notify_all();
        return true;
    }
    // Waits (at most a generous safety limit, never a measured time) until n messages arrived.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_messages.size() >= n; });
    }
    // Forgets what was posted so far (WaitFor counts from here).
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.clear();
    }
    std::vector<SMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SMessage> m_messages;
};

class CKeptLog : public Core_CLogStream
{
public:
    void Log(uint32_t, const char16_t* pszSource, const char16_t* pszMessage, const FILETIME*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(tstring(pszSource) + u"|" + tstring(pszMessage));
    }
    std::vector<tstring> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    // How many lines hold the text.
    size_t LinesWith(const char16_t* pszText) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t n = 0;
        for (const tstring& line : m_lines)
            n += line.find(pszText) != tstring::npos;
        return n;
    }

private:
    mutable std::mutex m_lock;
    std::vector<tstring> m_lines;
};

// The whole body of a completed request, as bytes.
inline std::string Test_ResponseBody(GUI::CWebRequestBase* pRequest)
{
    Core_CMemStream* pStream = pRequest->GetResponseStream();
    uint32_t nSize = 0;
    pStream->GetSize(nSize);
    std::string out(nSize, '\0');
    uint32_t nCount = 0;
    bool bEnd = false;
    if (nSize)
        pStream->Read(reinterpret_cast<uint8_t*>(out.data()), nSize, nCount, bEnd);
    out.resize(nCount);
    return out;
}
