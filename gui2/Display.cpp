#include "gui2/Display.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/CombiningMarks.h"
#include "core/FileTime.h"
#include "core/NumText.h"
#include "gui/model/Navigation.h"
#include "gui2/AppView.h"
#include "gui2/Button.h"
#include "gui2/ItemView.h"

namespace GUI2
{

tstring FormatPageRange(int64_t nIndex, const tstring& sOf, int64_t nCount)
{
    // The device's word is cut first, so the numbers around it always fit the format.
    tstring sWord = sOf;
    Core_CutForLayout(sWord, GUI2_DISPLAY_PAGE_TEXT_MAX - 1);
    tstring sRange;
    sRange.Format(u"%I64d %s %I64d", nIndex, sWord, nCount);
    Core_CutForLayout(sRange, GUI2_DISPLAY_PAGE_TEXT_MAX - 1);
    return sRange;
}

// ---------------------------------------------------------------------------------------------
// CDisplay

// Every display takes ticks: the displays poll and time out on them, and there are few of them.
namespace
{
// User-interface thread only, as every display.
uint64_t g_nNextDisplaySerial = 1;
} // namespace

CDisplay::CDisplay(CAppViewHost* pHost) : CElement(pHost), m_nSerial(g_nNextDisplaySerial++) { SetTakesTicks(); }

CDisplay::~CDisplay() = default;

void CDisplay::SetActionFromTheme(CElement* pElement, const char16_t* pszAction, const tstring& sTarget)
{
    CDisplay* pDisplay = dynamic_cast<CDisplay*>(pElement);
    if (!pDisplay || !pszAction)
        return;
    const tstring sAction(pszAction);
    if (sAction.Equals(u"ok", true))
        pDisplay->SetActionOk(sTarget);
    else if (sAction.Equals(u"yes", true))
        pDisplay->SetActionYes(sTarget);
    else if (sAction.Equals(u"no", true))
        pDisplay->SetActionNo(sTarget);
    else if (sAction.Equals(u"cancel", true))
        pDisplay->SetActionCancel(sTarget);
    else if (sAction.Equals(u"close", true))
        pDisplay->SetActionClose(sTarget);
}

bool CDisplay::HandleEvent(SEvent& event)
{
    // Left or reset: what it asked for is wanted by nobody now.
    if (event.m_nType == GUI2_EVENT_HIDE || event.m_nType == GUI2_EVENT_RESET)
        DropRequests();
    switch (event.m_nType)
    {
    case GUI2_EVENT_TICK:
        OnTick();
        // An order still waiting for the device past its bound goes, and is told at once.
        DropLateOrders();
        break;
    case GUI2_EVENT_SHOW:
        if (IsVisible())
        {
            OnShow();
            return true;
        }
        break;
    case GUI2_EVENT_RESPONSE:
        if (TakeOrderAnswer(static_cast<SResponseEvent&>(event).m_pRequest))
            return true;
        if (OnResponse(static_cast<SResponseEvent&>(event).m_pRequest))
            return true;
        break;
    case GUI2_EVENT_RESET: {
        // The device or the connection is going: what waits in the request queue goes with it.
        // What was written is still answered (a failure, most likely), and shown.
        std::vector<tstring> notSent[NOTSENT_COUNT];
        if (DropWaitingOrders(
                [](const SOrder&, ENotSent& nReason) {
                    nReason = NOTSENT_RESET;
                    return true;
                },
                notSent))
        {
            TellNotSent(notSent);
            OnOrdersChanged();
        }
        OnReset();
        break;
    }
    case GUI2_EVENT_HIDE:
        OnHide();
        break;
    default:
        break;
    }
    if (CElement::HandleEvent(event))
        return true;
    if (event.m_nType == GUI2_EVENT_KEY)
        return HandleKey(static_cast<const SKeyEvent&>(event).m_nKeyCode);
    return false;
}

bool CDisplay::OnResponse(GUI::CWebRequestBase*) { return false; }

const GUI::CXmlPage* CDisplay::GetCurrentPageOfType(int32_t nPageType) const
{
    const CAppView* pView = const_cast<CDisplay*>(this)->GetAppView();
    if (!pView)
        return nullptr;
    const GUI::CXmlPage* pPage = pView->GetCurrentPage();
    if (!pPage || pPage->GetPageType() != nPageType)
        return nullptr;
    return pPage;
}

bool CDisplay::HandleKey(int32_t nKey)
{
    // Copies: a pressed button may lead to a rebuild that replaces this display's actions.
    if (nKey == GUI2_KEY_ENTER)
    {
        const tstring choices[] = {m_sActionOk, m_sActionYes, m_sActionClose};
        for (const tstring& s : choices)
            if (ExecuteAction(s))
                return true;
    }
    else if (nKey == GUI2_KEY_ESCAPE)
    {
        const tstring choices[] = {m_sActionCancel, m_sActionNo, m_sActionClose};
        for (const tstring& s : choices)
            if (ExecuteAction(s))
                return true;
    }
    return false;
}

bool CDisplay::ExecuteAction(const tstring& sAction)
{
    if (sAction.IsEmpty())
        return false;
    CElement* pTarget = this;
    tstring sName = sAction;
    if (sAction[0] == u'#')
    {
        pTarget = GetAppView();
        sName.erase(0, 1);
    }
    if (!pTarget || sName.IsEmpty())
        return false;

    std::vector<CElement*> found;
    for (Core_POSITION pos = pTarget->FindAllByName(sName); pos;)
        found.push_back(pTarget->NextFound(pos));
    for (CElement* p : found)
    {
        // A button inside a hidden bar or notification is not on the screen: no key presses it.
        if (!p->IsShown(pTarget) || p->HasDisabledState())
            continue;
        SEvent command(GUI2_EVENT_COMMAND, p);
        p->DispatchEvent(command);
        return true;
    }
    return false;
}

void CDisplay::ReportErrorV(const char16_t* pszFormat, const Core_FormatArgs& args)
{
    tstring sMessage;
    if (pszFormat)
    {
        std::u16string s;
        if (Core_FormatStringW(s, pszFormat, args))
            sMessage = s;
    }
    Core_CutForLayout(sMessage, GUI2_DISPLAY_MESSAGE_MAX - 1);
    SetTextByName(u"view.message", sMessage, 1);
    SetVisibleByName(u"view.message", true, true);
    SetVisibleByName(u"view.loading", false, true);
    SetVisibleByName(u"view.empty", false, true);
}

void CDisplay::HideOverlays(bool bRedraw)
{
    SetVisibleByName(u"view.message", false, bRedraw);
    SetVisibleByName(u"view.loading", false, bRedraw);
    SetVisibleByName(u"view.empty", false, bRedraw);
}

void CDisplay::ShowLoading(const char16_t* pszText, bool bRedraw)
{
    const tstring sText = pszText ? tstring(pszText) : Translate(u"loading");
    SetTextByName(u"view.loading", sText, bRedraw ? 1 : 0);
    SetVisibleByName(u"view.message", false, bRedraw);
    SetVisibleByName(u"view.empty", false, bRedraw);
    SetVisibleByName(u"view.loading", true, bRedraw);
}

void CDisplay::ShowEmpty(const tstring& sText, bool bRedraw)
{
    SetTextByName(u"view.empty", sText, 1);
    SetVisibleByName(u"view.message", false, bRedraw);
    SetVisibleByName(u"view.loading", false, bRedraw);
    SetVisibleByName(u"view.empty", true, bRedraw);
}

void CDisplay::SetPageText(const tstring& sText)
{
    SetTextByName(u"page.range", sText, 1);
    SetTextByName(u"page.index", tstring(), 1);
    SetTextByName(u"page.count", tstring(), 1);
    if (CAppView* pView = GetAppView())
        pView->SetRangeText(sText);
}

void CDisplay::SetPageRange(int32_t nIndex, int32_t nCount)
{
    const tstring sRange = FormatPageRange(nIndex, Translate(u"of"), nCount);
    tstring sIndex, sCount;
    sIndex.Format(u"%ld", nIndex);
    sCount.Format(u"%ld", nCount);
    SetTextByName(u"page.range", sRange, 1);
    SetTextByName(u"page.index", sIndex, 1);
    SetTextByName(u"page.count", sCount, 1);
    if (CAppView* pView = GetAppView())
        pView->SetRangeText(sRange);
}

uint32_t CDisplay::GetNow() const
{
    return Host().GetTickCount();
}

void CDisplay::NoteSlotRequest(GUI::CRequestSlot& slot, int32_t nRequestId, int32_t nSequence)
{
    if (!GUI::WebRequestMayBeDropped(nRequestId))
        return;
    for (SOutstanding& o : m_outstanding)
    {
        if (o.m_pSlot == &slot)
        {
            o.m_nRequestId = nRequestId;
            o.m_nSequence = nSequence;
            return;
        }
    }
    m_outstanding.push_back(SOutstanding{&slot, nRequestId, nSequence});
}

void CDisplay::DropSlotRequest(GUI::CRequestSlot& slot)
{
    for (auto it = m_outstanding.begin(); it != m_outstanding.end(); ++it)
    {
        if (it->m_pSlot != &slot)
            continue;
        if (slot.IsPending() && slot.GetSequence() == it->m_nSequence)
        {
            if (GUI::CWebRequestQueue* pQueue = GetRequestQueue())
                pQueue->DropRequest(it->m_nRequestId, it->m_nSequence);
        }
        m_outstanding.erase(it);
        return;
    }
}

void CDisplay::DropRequests()
{
    bool bAny = false;
    GUI::CWebRequestQueue* pQueue = GetRequestQueue();
    for (const SOutstanding& o : m_outstanding)
    {
        if (!o.m_pSlot->IsPending() || o.m_pSlot->GetSequence() != o.m_nSequence)
            continue;
        if (pQueue)
            pQueue->DropRequest(o.m_nRequestId, o.m_nSequence);
        // Also when it already completed and waits for delivery: its answer is refused now.
        o.m_pSlot->GiveUp();
        bAny = true;
    }
    m_outstanding.clear();
    if (bAny)
        OnRequestsDropped();
}

void CDisplay::OnRequestsDropped() {}

bool CDisplay::IsSlotDue(const GUI::CRequestSlot& slot) const { return slot.IsDue(GetNow()); }

bool CDisplay::IsSlotStale(const GUI::CRequestSlot& slot) const
{
    return slot.IsStale(GUI2_DISPLAY_STALE_MS, GetNow());
}

bool CDisplay::TakeOrderAnswer(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest)
        return false;
    for (auto it = m_orders.begin(); it != m_orders.end(); ++it)
    {
        // Its own sequence names it: the slot only knows the last order sent.
        if (it->m_pSlot->GetId() != pRequest->GetId() || it->m_nSequence != pRequest->GetUserData())
            continue;
        if (it->m_pSlot->GetSequence() == it->m_nSequence)
            AcceptSlotResponse(*it->m_pSlot, pRequest);
        SOrder order = std::move(*it);
        m_orders.erase(it);
        if (pRequest->GetState() == GUI::WEBREQUEST_EXPIRED ||
            pRequest->GetState() == GUI::WEBREQUEST_UNREACHABLE)
        {
            // It never went out: the request queue's worker came to it past its bound, or its bound
            // ended the wait for the connection; or, with time left, the device could not be
            // reached (no echo, no connection within the order's time-out).
            std::vector<tstring> notSent[NOTSENT_COUNT];
            notSent[pRequest->GetState() == GUI::WEBREQUEST_EXPIRED ? NOTSENT_LATE : NOTSENT_UNREACHABLE]
                .push_back(order.m_spec.m_sTitle);
            TellNotSent(notSent);
        }
        else
        {
            if (order.m_spec.m_nHold == SOrderSpec::HOLD_ALWAYS ||
                (order.m_spec.m_nHold == SOrderSpec::HOLD_FAILED && !pRequest->IsSucceeded()))
                m_orderHolds.Hold(order.m_spec.m_sKey);
            if (order.m_spec.m_onAnswer)
                order.m_spec.m_onAnswer(pRequest);
        }
        OnOrdersChanged();
        return true;
    }
    return false;
}

bool CDisplay::TakeOrderPress(const tstring& sOrder)
{
    CAppView* pView = GetAppView();
    if (!pView || pView->TakeOrderPress(sOrder))
        return true;
    // The same press again: its release gave the control its own look back, the look of a
    // button let go; the look of the order it gave is put back before anything is painted.
    OnOrdersChanged();
    return false;
}

bool CDisplay::PlaceOrder(GUI::CRequestSlot& slot, SOrderSpec spec)
{
    CAppView* pView = GetAppView();
    if (pView && pView->IsHoldingOrders())
    {
        pView->HoldOrder(*this, slot, std::move(spec));
        OnOrdersChanged();
        return true;
    }
    SOrder order;
    order.m_pSlot = &slot;
    order.m_spec = std::move(spec);
    order.m_sUserKey = GetUserKey();
    // The bound runs from the press, not from when the display got round to placing it.
    order.m_nPressed = pView ? pView->GetPressTime() : GetNow();
    // Into the request queue at once, behind the orders given before it: when the device answers
    // one, the worker takes the next itself, with no read between them and no wait for this
    // thread.
    if (SendOrder(order))
    {
        m_orders.push_back(std::move(order));
        OnOrdersChanged();
        return true;
    }
    std::vector<tstring> notSent[NOTSENT_COUNT];
    notSent[NOTSENT_LATE].push_back(order.m_spec.m_sTitle);
    TellNotSent(notSent);
    OnOrdersChanged();
    return false;
}

void CDisplay::PlaceHeldOrder(GUI::CRequestSlot& slot, SOrderSpec spec) { PlaceOrder(slot, std::move(spec)); }

void CDisplay::OnUserChanged()
{
    // What was written is still answered, and shown.
    std::vector<tstring> notSent[NOTSENT_COUNT];
    if (!DropWaitingOrders(
            [](const SOrder&, ENotSent& nReason) {
                nReason = NOTSENT_USER;
                return true;
            },
            notSent))
        return;
    TellNotSent(notSent);
    OnOrdersChanged();
}

bool CDisplay::SendOrder(SOrder& order)
{
    GUI::CWebRequestQueue* pQueue = GetRequestQueue();
    const uint32_t nNow = GetNow();
    // Unsigned difference: right across the wrap of the tick count.
    const uint32_t nSincePress = nNow - order.m_nPressed;
    if (!pQueue || nSincePress >= GUI2_ORDER_SEND_BOUND_MS)
        return false;
    const tstring sPath = order.m_spec.m_makePath ? order.m_spec.m_makePath(order.m_sUserKey) : tstring();
    if (sPath.IsEmpty())
        return false;
    GUI::CRequestSlot& slot = *order.m_pSlot;
    const int32_t nSequence = slot.NextSequence(false);
    // The worker keeps the bound itself: it sends the order only before it, however late it
    // comes to it and however busy this thread is meanwhile.
    if (!pQueue->SendOrderPath(slot.GetId(), slot.GetTimeout(), nSequence, sPath,
                               GUI2_ORDER_SEND_BOUND_MS - nSincePress))
        return false;
    slot.MarkSent(nNow);
    order.m_nSequence = nSequence;
    return true;
}

bool CDisplay::WithdrawOrder(SOrder& order)
{
    GUI::CWebRequestQueue* pQueue = GetRequestQueue();
    if (!pQueue || !pQueue->WithdrawRequest(order.m_pSlot->GetId(), order.m_nSequence))
        return false;
    if (order.m_pSlot->IsPending() && order.m_pSlot->GetSequence() == order.m_nSequence)
        order.m_pSlot->GiveUp();
    return true;
}

bool CDisplay::DropWaitingOrders(const std::function<bool(const SOrder&, ENotSent&)>& drop,
                                 std::vector<tstring> (&notSent)[NOTSENT_COUNT])
{
    bool bAny = false;
    for (auto it = m_orders.begin(); it != m_orders.end();)
    {
        ENotSent nReason = NOTSENT_LATE;
        // One already written runs to its end and is told then; one the worker holds unwritten
        // (connecting, say) is withdrawn as a waiting one is, and its end is told to nobody.
        if (!drop(*it, nReason) || !WithdrawOrder(*it))
        {
            ++it;
            continue;
        }
        notSent[nReason].push_back(it->m_spec.m_sTitle);
        it = m_orders.erase(it);
        bAny = true;
    }
    return bAny;
}

void CDisplay::TellNotSent(std::vector<tstring> (&notSent)[NOTSENT_COUNT])
{
    static const char16_t* const REASONS[NOTSENT_COUNT] = {u"notsentuser", u"notsentlate", u"notsentreset",
                                                           u"notsentunreachable"};
    CAppView* pView = GetAppView();
    for (int32_t i = 0; i < NOTSENT_COUNT; ++i)
    {
        if (notSent[i].empty())
            continue;
        GetLogStream()->LogWarning(u"GUI", u"%u order(s) not sent (%s)",
                                   static_cast<uint32_t>(notSent[i].size()), REASONS[i]);
        if (pView)
            pView->TellNotSent(REASONS[i], notSent[i]);
        notSent[i].clear();
    }
}

void CDisplay::DropLateOrders()
{
    if (m_orders.empty())
        return;
    // Not on the device road within the bound: taken back from the request queue (one already
    // written is on its way). The worker keeps the bound too; this tells it at once rather
    // than when the worker gets there. A change of user is the controller's to decide
    // (OnUserChanged).
    const uint32_t nNow = GetNow();
    std::vector<tstring> notSent[NOTSENT_COUNT];
    bool bChanged = false;
    if (DropWaitingOrders(
            [nNow](const SOrder& order, ENotSent& nReason) {
                nReason = NOTSENT_LATE;
                // Unsigned difference: right across the wrap of the tick count.
                return nNow - order.m_nPressed >= GUI2_ORDER_SEND_BOUND_MS;
            },
            notSent))
        bChanged = true;
    TellNotSent(notSent);
    if (bChanged)
        OnOrdersChanged();
}

bool CDisplay::IsOrderWaiting(const tstring& sKey) const
{
    for (const SOrder& order : m_orders)
        if (order.m_spec.m_sKey == sKey)
            return true;
    return false;
}

void CDisplay::OnOrdersChanged() {}

bool CDisplay::ReadAfterOrders(const std::function<void()>& read)
{
    if (!m_orderHolds.WantsRead([this](const tstring& sKey) { return IsOrderWaiting(sKey); }))
        return false;
    GUI::CWebRequestQueue::CReadsAhead ahead(GetRequestQueue());
    read();
    return true;
}

void CDisplay::OnDashboardChanged() {}

void CDisplay::OnOrderAnsweredElsewhere() {}

void CDisplay::SetOrderButtonState(const char16_t* pszName, bool bMay, bool bWaiting, bool bRedraw)
{
    if (!bMay)
    {
        SetStateByName(pszName, u"disabled", bRedraw);
        return;
    }
    if (bWaiting)
    {
        SetStateByName(pszName, u"pressed", bRedraw);
        return;
    }
    const CElement* pElement = FindByName(pszName);
    if (!pElement)
        return;
    const CButton* pButton = dynamic_cast<const CButton*>(pElement);
    const tstring& sState = pElement->GetSelectedState();
    if (sState.Equals(u"disabled", true) || (sState.Equals(u"pressed", true) && !(pButton && pButton->IsArmed())))
        SetStateByName(pszName, u"normal", bRedraw);
}


bool CDisplay::AcceptSlotResponse(GUI::CRequestSlot& slot, const GUI::CWebRequestBase* pRequest)
{
    if (!slot.AcceptResponse(pRequest))
        return false;
    slot.MarkReceived(GetNow());
    return true;
}

tstring CDisplay::GetUserKey() const
{
    return Host().GetUserKey();
}

int32_t CDisplay::GetLanguage() const
{
    return Host().GetLanguage();
}

tstring CDisplay::Translate(const char16_t* pszKey) const
{
    return Host().GetText(tstring(pszKey));
}

GUI::CWebRequestQueue* CDisplay::GetRequestQueue() const
{
    return Host().GetRequestQueue();
}

Core_CLogStream* CDisplay::GetLogStream() const
{
    return Host().GetLogger();
}

// ---------------------------------------------------------------------------------------------
// CItemsDisplay

CItemsDisplay::CItemsDisplay(CAppViewHost* pHost) : CDisplay(pHost) {}

CItemsDisplay::~CItemsDisplay() = default;

bool CItemsDisplay::HandleEvent(SEvent& event)
{
    if (event.m_nType == GUI2_EVENT_INIT)
    {
        m_pItemView = dynamic_cast<CItemView*>(FindByName(u"view.items"));
        return CDisplay::HandleEvent(event);
    }
    if (event.m_nType == GUI2_EVENT_COMMAND && event.m_pSource)
    {
        CElement* pSource = event.m_pSource;
        const tstring& sName = pSource->GetName();
        if (sName.Equals(u"view.item", true))
        {
            ItemClicked(pSource, nullptr);
            return true;
        }
        const CElement* pStop = m_pItemView ? static_cast<const CElement*>(m_pItemView) : this;
        if (CElement* pItem = pSource->FindAncestorByName(u"view.item", pStop))
        {
            ItemClicked(pItem, pSource);
            return true;
        }
        if (sName.Equals(u"page.previous", true))
        {
            PreviousPage();
            return true;
        }
        if (sName.Equals(u"page.next", true))
        {
            NextPage();
            return true;
        }
        if (sName.Equals(u"page.start", true))
        {
            FirstPage();
            return true;
        }
        if (sName.Equals(u"page.end", true))
        {
            LastPage();
            return true;
        }
    }
    return CDisplay::HandleEvent(event);
}

void CItemsDisplay::UpdateVisibleItems(bool bRedraw)
{
    if (!m_pItemView)
        return;
    const uint32_t nPage = m_pItemView->GetCurrentPage();
    const uint32_t nCount = m_pItemView->GetPageEntryCount(nPage);
    for (uint32_t i = 0; i < nCount; ++i)
    {
        CElement* pElement = nullptr;
        if (m_pItemView->GetPageEntry(nPage, i, nullptr, &pElement) && pElement)
            UpdateItem(pElement, bRedraw);
    }
}

int32_t CItemsDisplay::ItemsPerPage()
{
    if (!m_pItemView)
        return 0;
    CAppView* pView = GetAppView();
    cairo_t* pMeasure = pView ? pView->GetMeasureContext() : nullptr;
    // Asked before the first show has laid the display out, the view would count as empty.
    if (pMeasure && (m_pItemView->GetComputedWidth() <= 0 || m_pItemView->GetComputedHeight() <= 0))
        Layout(pMeasure);
    const int32_t nWidth = m_pItemView->GetTemplateWidth(pMeasure);
    const int32_t nHeight = m_pItemView->GetTemplateHeight(pMeasure);
    int32_t nColumns = nWidth > 0 ? m_pItemView->GetComputedWidth() / nWidth : 1;
    int32_t nRows = nHeight > 0 ? m_pItemView->GetComputedHeight() / nHeight : 1;
    if (nColumns < 1)
        nColumns = 1;
    if (nRows < 1)
        nRows = 1;
    return nColumns * nRows;
}

void CItemsDisplay::SplitDateTime(CElement* pItem, const tstring& sText)
{
    if (!pItem)
        return;
    pItem->SetStateByName(u"view.item.datetime", sText.IsEmpty() ? u"empty" : u"datetime", true);
    const size_t nBlank = sText.rfind(u' ');
    if (nBlank == tstring::npos)
    {
        pItem->SetTextByName(u"view.item.time.text", sText, 1);
        return;
    }
    tstring sDate(sText.substr(0, nBlank));
    Core_CutForLayout(sDate, 255);
    pItem->SetTextByName(u"view.item.date.text", sDate, 1);
    pItem->SetTextByName(u"view.item.time.text", tstring(sText.substr(nBlank + 1)), 1);
}

void CItemsDisplay::ItemClicked(CElement*, CElement*) {}

void CItemsDisplay::ItemHook(CElement*, CElement*) {}

void CItemsDisplay::NextPage()
{
    if (!m_pItemView)
        return;
    const uint32_t nCurrent = m_pItemView->GetCurrentPage();
    if (nCurrent + 1 < m_pItemView->GetPageCount())
        NavigateToPageIndex(nCurrent + 1);
}

void CItemsDisplay::PreviousPage()
{
    if (!m_pItemView)
        return;
    const uint32_t nCurrent = m_pItemView->GetCurrentPage();
    if (nCurrent != 0)
        NavigateToPageIndex(nCurrent - 1);
}

void CItemsDisplay::FirstPage()
{
    if (m_pItemView && m_pItemView->GetCurrentPage() != 0)
        NavigateToPageIndex(0);
}

void CItemsDisplay::LastPage()
{
    if (!m_pItemView)
        return;
    const uint32_t nCount = m_pItemView->GetPageCount();
    if (m_pItemView->GetCurrentPage() + 1 < nCount)
        NavigateToPageIndex(nCount - 1);
}

void CItemsDisplay::ApplyPageParameter()
{
    CAppView* pView = GetAppView();
    if (!m_pItemView || !pView)
        return;
    const tstring& sParameter = pView->GetLocationParameter();
    if (sParameter.IsEmpty())
        return;
    uint32_t nPage = 0;
    if (Core_TextToULong(sParameter.c_str(), &nPage, true) != 0)
        return;
    m_pItemView->SetCurrentPage(nPage);
}

void CItemsDisplay::Rebuild()
{
    if (!m_pItemView)
        return;
    m_pItemView->Clear();
    FillItems();
    CAppView* pView = GetAppView();
    cairo_t* pMeasure = pView ? pView->GetMeasureContext() : nullptr;
    // The display may have just been shown: its children get their sizes before the items
    // are flowed into the item view's rectangle.
    if (pMeasure)
        Layout(pMeasure);
    m_pItemView->LayoutItems(pMeasure);
    ApplyPageParameter();
    RefreshVisibleItems();
}

void CItemsDisplay::UpdatePageIndicator()
{
    if (!m_pItemView)
        return;
    const uint32_t nCount = m_pItemView->GetPageCount();
    SetPageRange(static_cast<int32_t>(m_pItemView->GetCurrentPage() + 1), nCount < 2 ? 1 : static_cast<int32_t>(nCount));
}

void CItemsDisplay::RefreshVisibleItems()
{
    if (!m_pItemView)
        return;
    m_pItemView->MaterialiseItemPage();
    UpdateVisibleItems(false);
    UpdatePageIndicator();
    UpdatePagingButtons(true);
    CAppView* pView = GetAppView();
    if (pView)
        Layout(pView->GetMeasureContext());
    m_pItemView->Invalidate();
}

void CItemsDisplay::UpdatePagingButtons(bool bRedraw)
{
    if (!m_pItemView)
        return;
    const uint32_t nCurrent = m_pItemView->GetCurrentPage();
    const bool bBack = nCurrent != 0;
    const bool bForward = nCurrent + 1 < m_pItemView->GetPageCount();
    SetStateByName(u"page.start", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bForward ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", bForward ? u"normal" : u"disabled", bRedraw);
}

void CItemsDisplay::NavigateToPageIndex(uint32_t nPage)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sParameter;
    sParameter.Format(u"%lu", nPage);
    pView->NavigateSibling(pView->GetLocationType(), pView->GetLocationName(), sParameter, true);
}

} // namespace GUI2
