#pragma once
// One kind of device document a display fetches, polls and takes over: its request slot (id,
// poll period, time-out, the sequence that makes a superseded answer count for nothing), the
// send of a finished path (gui/model/RequestPaths.h), the poll while the display is shown, the stale
// test of the data it brought, and the road of an answer:
//
//   accepted by the slot (else it belongs to somebody else) ->
//   HTTP status 200, else the display's failure text with the device's reason phrase ->
//   parsed with the document's parser, else the failure text with "(Unable to parse response)" ->
//   the parsed document handed to the display, owned (std::unique_ptr), with the key the request
//   was sent with.
//
// The parse runs on the request queue's reader thread, before the answer is delivered, so a
// large document holds neither the user-interface thread nor the device requests behind it: the
// display's parser maker (SetParser) is called when a request is sent, and the parser it makes
// then goes with the request. What the maker reads from the display (the page's short-texts
// choice) is therefore taken at the send. A display that leaves gives the read up.
//
// A failure never touches what the display shows besides the message overlay: the document it
// holds stays. A feed without failure text drops failed and unparsable answers silently.
//
// The key travels with the request: Request remembers it with the sequence it sent, and the
// answer to that sequence is handed over with it, whatever the display shows by then. That is
// how an answer is stored in a document cache under the location it was asked for.
//
// The feed is a member of its display and borrows it; it uses the display's clock, request
// queue and logger. User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/Display.h"

namespace GUI2
{

template <class T> class CDocumentFeed
{
public:
    // nRequestId: the WEBREQUEST_ID_* of the document; nPeriod: the poll period in ms (0: only
    // on demand); nTimeout: each request's time-out in ms. pszFailure: the display's "Failed to
    // obtain ..." text (a static text; null: failures are not reported).
    CDocumentFeed(CDisplay& display, int32_t nRequestId, uint32_t nPeriod, int32_t nTimeout,
                  const char16_t* pszFailure)
        : m_display(display), m_slot(nRequestId, nPeriod, nTimeout), m_pszFailure(pszFailure)
    {
    }
    CDocumentFeed(const CDocumentFeed&) = delete;
    CDocumentFeed& operator=(const CDocumentFeed&) = delete;

    // No request out, and the poll period has passed since the last accepted answer (or since
    // tick 0 before the first one), on the display's clock.
    bool IsDue() const { return m_display.IsSlotDue(m_slot); }
    // Due, and the display is on the screen (it and every ancestor visible).
    bool IsPollDue() const { return m_display.IsShown() && IsDue(); }
    // At least GUI2_DISPLAY_STALE_MS since the last accepted answer: what it brought is to be
    // treated as absent when the display is shown again.
    bool IsStale() const { return m_display.IsSlotStale(m_slot); }

    // makeParser(Core_CLogStream* pLog) gives the parser of the document kind (anything with a
    // ParseStream that returns an owned T*) as a std::unique_ptr, or null when no answer could
    // be used now (nothing is parsed then and the answer is dropped after the status test). It
    // is called on this thread at every send; the parser it gives runs on the request queue's
    // reader thread.
    template <class FMakeParser> void SetParser(FMakeParser makeParser)
    {
        m_makeParse = [this, makeParser]() {
            return GUI::MakeWebRequestParse(makeParser(m_display.GetLogStream()));
        };
    }

    // Sends a GET of sPath, a finished path, with the parse of the parser maker; its answer
    // will be handed over with sKey. False (nothing sent, the slot and the key unchanged) for an
    // empty path or when the queue refuses it.
    bool Request(const tstring& sPath, const tstring& sKey = tstring())
    {
        if (!m_display.SendSlotPath(m_slot, sPath, m_makeParse ? m_makeParse() : GUI::WebRequestParse()))
            return false;
        m_sRequestKey = sKey;
        return true;
    }

    // Takes a completed request when it answers this feed's current request (true), else
    // leaves it for others (false). An accepted answer goes the road above with the document
    // the queue's reader parsed: bUse false (the display cannot use an answer now) or a request sent
    // without a parser drops it after the status test; take(std::unique_ptr<T>) or
    // take(std::unique_ptr<T>, const tstring& sKey) receives the document.
    template <class FTake> bool TakeResponse(GUI::CWebRequestBase* pRequest, bool bUse, FTake&& take)
    {
        if (!pRequest || !m_display.AcceptSlotResponse(m_slot, pRequest))
            return false;
        // A document in the body of a failed answer is not data.
        if (!pRequest->IsSucceeded())
        {
            if (m_pszFailure)
                m_display.ReportError(u"%s\r\n\r\n(%s)", m_pszFailure, pRequest->GetStateText());
            return true;
        }
        if (!bUse || !pRequest->HasParse())
            return true;
        std::unique_ptr<T> pDocument = pRequest->template TakeDocument<T>();
        if (!pDocument)
        {
            if (m_pszFailure)
                m_display.ReportError(u"%s\r\n\r\n(Unable to parse response)", m_pszFailure);
            return true;
        }
        if constexpr (std::is_invocable_v<FTake, std::unique_ptr<T>, const tstring&>)
            take(std::move(pDocument), m_sRequestKey);
        else
            take(std::move(pDocument));
        return true;
    }

    const GUI::CRequestSlot& GetSlot() const { return m_slot; }
    // The key of the last request sent.
    const tstring& GetRequestKey() const { return m_sRequestKey; }

private:
    CDisplay& m_display;
    GUI::CRequestSlot m_slot;
    const char16_t* m_pszFailure;
    tstring m_sRequestKey;
    std::function<GUI::WebRequestParse()> m_makeParse;
};

} // namespace GUI2
