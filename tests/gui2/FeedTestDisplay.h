#pragma once
// A display reduced to one document feed and one document cache, for the feed and cache tests:
// it asks the simulator for pages of the hourly archive by skip, stores every document handed
// over in its cache under the key its request carried, and shows the feed's failures in its
// own "view.message". Put it under the live program's view (which then owns it) to receive
// answers. Its parser records the thread it ran on and logs into the display's own log.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/TString.h"
#include "gui/model/HistData.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/Display.h"
#include "gui2/DocumentCache.h"
#include "gui2/DocumentFeed.h"
#include "gui2/Event.h"

inline constexpr uint32_t Test_FEED_PERIOD_MS = 10000;
inline constexpr int32_t Test_FEED_PAGE = 5;

// What the feed's parsers did, from whichever thread they ran on.
struct Test_SFeedParses : public Core_CLogStream
{
    void Log(uint32_t nLevel, const char16_t*, const char16_t*, const FILETIME* = nullptr) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nErrors += nLevel == CORE_LOGLEVEL_ERROR || nLevel == CORE_LOGLEVEL_WARNING;
    }
    void Ran()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    size_t Errors()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nErrors;
    }

    std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
    size_t m_nErrors = 0;
};

// The archive parser that notes where it runs.
class Test_CNotingParser : public GUI::CHistDataParser
{
public:
    explicit Test_CNotingParser(std::shared_ptr<Test_SFeedParses> pParses)
        : GUI::CHistDataParser(pParses.get()), m_pParses(std::move(pParses))
    {
    }
    GUI::CHistData* ParseStream(Core_CStream* pStream)
    {
        m_pParses->Ran();
        return GUI::CHistDataParser::ParseStream(pStream);
    }

private:
    std::shared_ptr<Test_SFeedParses> m_pParses;
};

class Test_CFeedDisplay : public GUI2::CDisplay
{
public:
    Test_CFeedDisplay(GUI2::CAppViewHost* pHost, const char16_t* pszFailure)
        : CDisplay(pHost), m_feed(*this, GUI::WEBREQUEST_ID_ARCHIVES, Test_FEED_PERIOD_MS, 60000, pszFailure),
          m_cache([this] { return GetNow(); })
    {
        auto* pMessage = new GUI2::CElement(pHost);
        pMessage->SetName(u"view.message");
        pMessage->SetVisible(false);
        AddChild(pMessage);
        m_feed.SetParser([pParses = m_pParses](Core_CLogStream*) { return std::make_unique<Test_CNotingParser>(pParses); });
    }

    // The page of the hourly archive after nSkip records, handed over under sKey.
    bool Ask(int32_t nSkip, const tstring& sKey)
    {
        return m_feed.Request(GUI::MakeArchivePath(u"", u"hourly", Test_FEED_PAGE, nSkip, u"", 1, false), sKey);
    }

    bool HandleEvent(GUI2::SEvent& event) override
    {
        if (event.m_nType == GUI2::GUI2_EVENT_RESPONSE &&
            m_feed.TakeResponse(
                static_cast<GUI2::SResponseEvent&>(event).m_pRequest, true,
                [this](std::unique_ptr<GUI::CHistData> pDocument, const tstring& sKey) {
                    m_handed.push_back(sKey.ToUTF8());
                    m_cache.Add(sKey, std::move(pDocument));
                }))
            return true;
        return CDisplay::HandleEvent(event);
    }

    // The message overlay's text while it is shown, else "<hidden>".
    std::string Message()
    {
        GUI2::CElement* pMessage = FindByName(u"view.message");
        return pMessage && pMessage->IsVisible() ? pMessage->GetText().ToUTF8() : std::string("<hidden>");
    }
    // The id of the first record of the cached page of that key, "<none>" without one.
    std::string FirstRecordOf(const tstring& sKey)
    {
        std::shared_ptr<const GUI::CHistData> pPage = m_cache.Find(sKey);
        if (!pPage || pPage->GetItems().empty())
            return "<none>";
        return pPage->GetItems()[0]->m_sId.ToUTF8();
    }

    // Shared with the parsers, which may still run on the worker when the display goes.
    std::shared_ptr<Test_SFeedParses> m_pParses = std::make_shared<Test_SFeedParses>();
    GUI2::CDocumentFeed<GUI::CHistData> m_feed;
    GUI2::CDocumentCache<GUI::CHistData> m_cache;
    // The keys of the documents handed over, in order.
    std::vector<std::string> m_handed;
};
