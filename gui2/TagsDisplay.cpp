#include "gui2/TagsDisplay.h"

#include <algorithm>
#include <vector>

#include "core/NumText.h"
#include "gui/model/Navigation.h"
#include "gui/model/NumberList.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/Tags.h"
#include "gui/model/Units.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TagEditDisplay.h"

namespace GUI2
{

namespace
{

// The value of a two-state unit that writes sValue ("1" on, "0" off); the unit was checked to
// hold both, wherever it lists them.
const GUI::CUnit* FindStateValue(const GUI::CUnit* pUnit, const char16_t* pszValue)
{
    for (const GUI::CUnit* pValue : pUnit->GetChildren())
        if (pValue && pValue->m_sValue == pszValue)
            return pValue;
    return nullptr;
}

// A free text (not a number, a state, a command or a value of a list) can be long: it keeps the
// row's font size, wrapped to two lines with an ellipsis, where shrinking would make it
// unreadable; a row that is only read opens the tag edit display to show all of it.
constexpr int32_t TEXT_VALUE_LINES = 2;

bool IsFreeText(const CAppViewHost& host, const GUI::CTag& tag, int32_t nUiMode)
{
    if (nUiMode > GUI::TAG_UIMODE_VALUE || GUI::IsNumberLookType(tag.m_nUnitId) || tag.m_nUnitId < 0)
        return false;
    const uint32_t nKind = GUI::GetUnitKind(static_cast<uint32_t>(tag.m_nUnitId));
    if (nKind == GUI::UNIT_KIND_UNIT || nKind == GUI::UNIT_KIND_ENUM)
        return false;
    return !(tag.m_nLevel >= 0 && host.IsTwoStateEnum(tag.m_nUnitId, tag.m_sValue.c_str(), nullptr, nullptr));
}

void OpenTagEdit(CAppView& view, const GUI::CTag& tag, const GUI::CTagsPage& page)
{
    view.NavigateChild(GUI2_DISPLAY_TAGEDIT,
                       CTagEditDisplay::MakeLocationName(tag.m_nId, tag.m_nUnitId, tag.m_sFormat, page.m_bShortTexts),
                       tstring(), true);
}

void SetValueLines(CElement* pRow, int32_t nLines)
{
    Core_POSITION pos = pRow->FindAllByName(u"view.item.tag.value.text");
    while (pos)
        pRow->NextFound(pos)->GetTextPart(true)->SetMaxLines(nLines);
}

// The number of ids the page's tag list names (ranges counted out); false when a piece of it is
// no number.
bool CountListedIds(const GUI::CTagsPage& page, uint32_t& nCount)
{
    nCount = 0;
    return ParseNumberList(page.m_sTags.c_str(), nullptr, 0, nCount, u',', u'-', NUMBERLIST_TRIM_SET) ==
           CORE_RESULT_OK;
}

} // namespace

CTagsDisplay::CTagsDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost),
      m_tagsFeed(*this, GUI::WEBREQUEST_ID_TAGS, GUI2_TAGS_PERIOD_MS, GUI2_TAGS_TIMEOUT_MS, u"Failed to obtain tags."),
      m_writeSlot(GUI::WEBREQUEST_ID_WRITETAGS, 0, GUI2_TAGS_TIMEOUT_MS)
{
    m_tagsFeed.SetParser([this](Core_CLogStream* pLog) {
        const GUI::CTagsPage* pPage = GetTagsPage();
        return pPage ? std::make_unique<GUI::CTagsParser>(pLog, pPage->m_bShortTexts) : nullptr;
    });
}

CTagsDisplay::~CTagsDisplay() = default;

// ---- Events ----

bool CTagsDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_NOTIFICATION_CLOSED:
    {
        const SNotificationEvent& closed = static_cast<const SNotificationEvent&>(event);
        if (OnNotificationClosed(closed.m_nResult, closed.m_sKey))
            return true;
        break;
    }
    default:
        break;
    }
    return CItemsDisplay::HandleEvent(event);
}

const GUI::CTagsPage* CTagsDisplay::GetTagsPage() const
{
    return GetCurrentPageOf<GUI::CTagsPage>(GUI::XMLPAGE_TYPE_TAGS);
}

int32_t CTagsDisplay::GetUiMode(const GUI::CTagsPage* pPage, const GUI::CTag* pTag)
{
    if (!pPage || !pTag || pTag->m_nIndex < 0)
        return 0;
    return pPage->GetUiMode(static_cast<uint32_t>(pTag->m_nIndex));
}

const GUI::CTag* CTagsDisplay::FindRowTag(uint32_t nRow) const
{
    if (!m_pTags)
        return nullptr;
    const std::vector<GUI::CTag*>& tags = m_pTags->GetItems();
    // A device answers in list order, so the row's position normally holds it.
    if (nRow < tags.size() && tags[nRow]->m_nIndex >= 0 && static_cast<uint32_t>(tags[nRow]->m_nIndex) == nRow)
        return tags[nRow];
    for (const GUI::CTag* pTag : tags)
        if (pTag->m_nIndex >= 0 && static_cast<uint32_t>(pTag->m_nIndex) == nRow)
            return pTag;
    return nullptr;
}

void CTagsDisplay::Clear()
{
    m_pTags.reset();
    m_sShownName.clear();
    m_sShownParameter.clear();
    m_sShownTags.clear();
    m_nShownLanguage = -1;
    m_nQuestionTagId = -1;
    ClearOrderHolds();
}

void CTagsDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    // Rows of the same location keep their values however old they are (the operator may have
    // spent a while in the tag edit display, and the device may be slow to answer the refresh):
    // the refresh sent below replaces them, or its failure covers them with the reason.
    const GUI::CTagsPage* pPage = GetTagsPage();
    // The same location: the same page name, and the rows were built from the same list in the
    // same language (a reloaded navigation or another language makes it another one).
    const bool bSame = m_pTags && pPage && pView->GetLocationName() == m_sShownName &&
                       pPage->m_sTags == m_sShownTags && GetLanguage() == m_nShownLanguage;
    if (bSame)
    {
        HideOverlays(true);
        // As after a rebuild, a parameter that names no page means the first one, so Back to
        // the location's first entry shows page 1 again.
        if (CItemView* pItemView = GetItemView())
            pItemView->SetCurrentPage(0);
        ApplyPageParameter();
        // A write given in the tag edit display waits for the refresh sent below, which then goes
        // ahead of the reads waiting: the row the operator comes back to shows the new value one
        // device answer after the write's.
        TakeWritesAnsweredElsewhere();
        RefreshVisibleItems();
        m_sShownParameter = pView->GetLocationParameter();
        if (!ReadAfterWrites())
            RequestTags();
        return;
    }
    Clear();
    m_sShownName = pView->GetLocationName();
    m_sShownParameter = pView->GetLocationParameter();
    if (pPage)
        m_sShownTags = pPage->m_sTags;
    m_nShownLanguage = GetLanguage();
    UpdatePagingButtons(true);
    HideOverlays(true);
    const bool bListShown = pPage && IsListShown(*pPage);
    if (bListShown)
    {
        RequestTags();
        ShowLoading(nullptr, true);
    }
    Rebuild();
    if (pPage && !bListShown)
        TellListNotShown(*pPage);
}

bool CTagsDisplay::IsListShown(const GUI::CTagsPage& page)
{
    uint32_t nCount = 0;
    return CountListedIds(page, nCount) && nCount <= GUI2_TAGS_MAX_ROWS;
}

void CTagsDisplay::TellListNotShown(const GUI::CTagsPage& page)
{
    // An empty page without a word would pass for a page without tags.
    uint32_t nCount = 0;
    if (!CountListedIds(page, nCount))
        ReportError(u"Unable to show the tags.\r\n\r\n(The page's list of tags cannot be read)");
    else
        ReportError(u"Unable to show the tags.\r\n\r\n(The page lists %u tags; at most %u can be shown)", nCount,
                    GUI2_TAGS_MAX_ROWS);
}

void CTagsDisplay::OnTick()
{
    OnOrderAnsweredElsewhere();
    ReadAfterWrites();
    if (!m_tagsFeed.IsPollDue())
        return;
    CAppView* pView = GetAppView();
    if (!pView || pView->GetLocationName() != m_sShownName || !GetTagsPage())
        return;
    // Without a document this repeats the first request, so a failed one is not the end.
    RequestTags();
}

bool CTagsDisplay::IsWriteWaiting(int32_t nTagId) const
{
    const tstring sOrder = OrderOf(nTagId);
    if (IsOrderOrHoldWaiting(sOrder))
        return true;
    // A write given in the tag edit display and still out when the operator came back here.
    CAppView* pView = const_cast<CTagsDisplay*>(this)->GetAppView();
    return pView && pView->IsOrderWaitingAnywhere(sOrder);
}

bool CTagsDisplay::ReadAfterWrites()
{
    return ReadAfterOrders([this] {
        if (IsVisible())
            RequestTags();
    });
}

bool CTagsDisplay::TakeWritesAnsweredElsewhere()
{
    CAppView* pView = GetAppView();
    if (!pView || !m_pTags)
        return false;
    const std::vector<tstring> answered = pView->TakeAnsweredOrders([this](const tstring& sOrder) {
        const std::vector<GUI::CTag*>& tags = m_pTags->GetItems();
        return std::any_of(tags.begin(), tags.end(),
                           [&sOrder](const GUI::CTag* pTag) { return OrderOf(pTag->m_nId) == sOrder; });
    });
    for (const tstring& sOrder : answered)
        HoldOrder(sOrder);
    return !answered.empty();
}

bool CTagsDisplay::RequestTags()
{
    const GUI::CTagsPage* pPage = GetTagsPage();
    // A list that makes no rows asks nothing: its answer would have nowhere to go.
    if (!pPage || !IsListShown(*pPage))
        return false;
    const bool bSent = !m_pTags
                           ? m_tagsFeed.Request(GUI::MakeTagsPath(GetUserKey(), GetLanguage(), pPage->m_sTags,
                                                                  pPage->m_sUnits, pPage->m_sFormats))
                           : m_tagsFeed.Request(GUI::MakeTagsRefreshPath(GetUserKey(), GetLanguage(),
                                                                         m_pTags->m_nCacheId, pPage->m_sTags,
                                                                         pPage->m_sUnits, pPage->m_sFormats));
    if (bSent)
        OrderReadSent(m_tagsFeed.GetSlot().GetSequence());
    return bSent;
}

bool CTagsDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest)
        return false;
    // A write answered in the tag edit display comes before the reads that went out behind it:
    // held now, this answer brings no value of its tag, and the tag is read again.
    const bool bTakenElsewhere = TakeWritesAnsweredElsewhere();
    // Away from a tag page an answer has no rows to go to.
    const bool bTaken = m_tagsFeed.TakeResponse(
        pRequest, GetTagsPage() != nullptr, [this, pRequest](std::unique_ptr<GUI::CTags> pNew) {
            OnTags(std::move(pNew), OrderReadAnswered(pRequest->GetUserData()));
        });
    if (bTakenElsewhere)
    {
        ReadAfterWrites();
        UpdateVisibleItems(true);
    }
    return bTaken;
}

void CTagsDisplay::OnOrderAnsweredElsewhere()
{
    if (!TakeWritesAnsweredElsewhere())
        return;
    ReadAfterWrites();
    UpdateVisibleItems(true);
}

void CTagsDisplay::OnTags(std::unique_ptr<GUI::CTags> pNew, bool bReleased)
{
    if (!m_pTags)
    {
        m_pTags = std::move(pNew);
        HideOverlays(false);
        UpdateVisibleItems(false);
        if (CAppView* pView = GetAppView())
            Layout(pView->GetMeasureContext());
        Invalidate();
        return;
    }
    bool bChanged = false;
    for (const GUI::CTag* pNewTag : pNew->GetItems())
    {
        if (pNewTag->m_nIndex < 0)
            continue;
        GUI::CTag* pHeld = const_cast<GUI::CTag*>(FindRowTag(static_cast<uint32_t>(pNewTag->m_nIndex)));
        // An index beyond the rows, or one that now names another tag, changes nothing.
        if (!pHeld || (pNewTag->m_nId != -1 && pNewTag->m_nId != pHeld->m_nId))
            continue;
        // A write of it waits, or was answered after this read went out: what came may be the
        // value from before the write.
        if (IsWriteWaiting(pHeld->m_nId))
            continue;
        if (pHeld->m_sValue != pNewTag->m_sValue)
        {
            pHeld->m_sValue = pNewTag->m_sValue;
            bChanged = true;
        }
    }
    // A good answer ends an error shown for an earlier one, changed values or not.
    HideOverlays(true);
    if (bChanged || bReleased)
        UpdateVisibleItems(true);
}

void CTagsDisplay::OnWriteAnswer(GUI::CWebRequestBase* pRequest, int32_t nWriteFlag, const tstring& sTitle)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    if (pRequest->IsSucceeded())
    {
        if (nWriteFlag == GUI::TAG_WRITABLE_RESTART)
            pView->ShowRestartRequired();
        return;
    }
    if (pRequest->IsAnswerLost())
    {
        // The device may have written the tag: the read that follows every answer tells.
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, sTitle, Translate(u"ordernoanswer"), tstring());
        return;
    }
    pView->ShowNotification(GUI2_NOTIFICATION_ERROR, sTitle, pRequest->GetStateText(), tstring());
}

// ---- Items ----

void CTagsDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    const GUI::CTagsPage* pPage = GetTagsPage();
    if (!pItemView || !pPage)
        return;
    std::vector<int32_t> ids(GUI2_TAGS_MAX_ROWS);
    uint32_t nCount = 0;
    if (ParseNumberList(pPage->m_sTags.c_str(), ids.data(), GUI2_TAGS_MAX_ROWS, nCount, u',', u'-',
                        NUMBERLIST_TRIM_SET) != CORE_RESULT_OK ||
        nCount > GUI2_TAGS_MAX_ROWS)
        return;
    tstring sGroup;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        if (pPage->GetGroupText(static_cast<int32_t>(i), sGroup))
            pItemView->AddHeader(i);
        pItemView->AddItem(i);
    }
}

void CTagsDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    if (!pElement)
        return;
    const GUI::CTagsPage* pPage = GetTagsPage();
    const uint32_t nRow = static_cast<uint32_t>(pElement->GetUserData());
    const int32_t nRedraw = bRedraw ? 1 : 0;
    if (NameIs(pElement, u"view.headeritem"))
    {
        tstring sGroup;
        if (pPage)
            pPage->GetGroupText(static_cast<int32_t>(nRow), sGroup);
        pElement->SetTextByName(u"view.headeritem.text", sGroup, nRedraw);
        return;
    }
    const CAppViewHost& host = Host();
    const GUI::CTag* pTag = FindRowTag(nRow);
    const bool bEditable = pTag && host.MayWriteTag(pTag);
    const int32_t nUiMode = GetUiMode(pPage, pTag);

    pElement->SetVisibleByName(u"view.item.tag.help", pTag && !pTag->m_sDesc.empty(), bRedraw);
    pElement->SetTextByName(u"view.item.tag.text", pTag ? pTag->m_sText : tstring(), nRedraw);
    const char16_t* pszEdit = bEditable ? u"editable" : (pTag && pTag->m_nLevel >= 0 ? u"disabled" : u"readonly");
    pElement->SetStateByName(u"view.item.tag.edit", pszEdit, bRedraw);
    if (!pTag)
    {
        pElement->SetVisibleByName(u"view.item.tag.value", false, bRedraw);
        pElement->SetStateByName(u"view.item.button", u"disabled", bRedraw);
        return;
    }
    pElement->SetVisibleByName(u"view.item.tag.value", true, bRedraw);

    const uint32_t nUnitId = static_cast<uint32_t>(pTag->m_nUnitId);
    bool bOn = false;
    // A command or a check box shows its own order waiting; any other row is its own control.
    bool bOwnControl = false;
    // A control whose order waits (queued or out, or answered and not read since) shows it: a
    // command stays pressed, a check box takes no new press until the value after its order is
    // read.
    const bool bWaiting = IsWriteWaiting(pTag->m_nId);
    if (nUiMode > GUI::TAG_UIMODE_VALUE)
    {
        bOwnControl = true;
        pElement->SetStateByName(u"view.item.tag.value", u"command", bRedraw);
        pElement->SetStateByName(u"view.item.tag.command",
                                 bEditable ? (bWaiting ? u"pressed" : u"normal") : u"disabled", bRedraw);
    }
    else if (GUI::GetUnitKind(nUnitId) == GUI::UNIT_KIND_UNIT)
    {
        pElement->SetStateByName(u"view.item.tag.value", u"number", bRedraw);
        pElement->SetTextByName(u"view.item.tag.value.text", pTag->m_sValue, nRedraw);
        pElement->SetTextByName(u"view.item.tag.unit.text", pTag->m_sUnit, nRedraw);
    }
    else if (GUI::IsNumberLookType(pTag->m_nUnitId))
    {
        pElement->SetStateByName(u"view.item.tag.value", u"number", bRedraw);
        pElement->SetTextByName(u"view.item.tag.value.text", pTag->m_sValue, nRedraw);
        pElement->SetTextByName(u"view.item.tag.unit.text", tstring(), nRedraw);
    }
    else if (pTag->m_nLevel >= 0 && host.IsTwoStateEnum(pTag->m_nUnitId, pTag->m_sValue.c_str(), &bOn, nullptr))
    {
        bOwnControl = true;
        pElement->SetStateByName(u"view.item.tag.value", u"check", bRedraw);
        pElement->SetTextByName(u"view.item.tag.value.text", pTag->m_sValue, nRedraw);
        pElement->SetTextByName(u"view.item.tag.unit.text", tstring(), nRedraw);
        const char16_t* pszCheck =
            bEditable && !bWaiting ? (bOn ? u"on" : u"off") : (bOn ? u"on_disabled" : u"off_disabled");
        pElement->SetStateByName(u"view.item.tag.check", pszCheck, bRedraw);
    }
    else
    {
        pElement->SetStateByName(u"view.item.tag.value", u"default", bRedraw);
        pElement->SetTextByName(u"view.item.tag.value.text", pTag->m_sValue, nRedraw);
    }
    const bool bFreeText = IsFreeText(host, *pTag, nUiMode);
    SetValueLines(pElement, bFreeText ? TEXT_VALUE_LINES : 0);

    if (!bEditable && pTag->m_sDesc.empty() && !bFreeText)
    {
        pElement->SetStateByName(u"view.item.button", u"disabled", bRedraw);
        return;
    }
    // A row held down while its value changes keeps its pressed look; one whose write (from the
    // tag edit display) waits looks pressed, as a command does, until its value is read.
    const CElement* pButton = pElement->FindByName(u"view.item.button");
    const CAppView* pView = GetAppView();
    const bool bPressed = pButton && pButton->GetSelectedState().Equals(u"pressed", true) && pView &&
                          pView->GetPointerCapture() == pButton;
    pElement->SetStateByName(u"view.item.button", bPressed || (bWaiting && !bOwnControl) ? u"pressed" : u"normal",
                             bRedraw);
}

void CTagsDisplay::ItemClicked(CElement* pItem, CElement* pPressed)
{
    if (!pItem || !m_pTags)
        return;
    const GUI::CTagsPage* pPage = GetTagsPage();
    const CAppViewHost& host = Host();
    CAppView* pView = GetAppView();
    if (!pPage || !pView)
        return;
    const uint32_t nRow = static_cast<uint32_t>(pItem->GetUserData());
    const GUI::CTag* pTag = FindRowTag(nRow);
    if (!pTag)
        return;
    const int32_t nUiMode = GetUiMode(pPage, pTag);
    const bool bCommand = NameIs(pPressed, u"view.item.tag.command");
    const bool bCheck = NameIs(pPressed, u"view.item.tag.check");

    // The right is asked now, whatever the row looked like when it was drawn.
    if (host.MayWriteTag(pTag))
    {
        if (nUiMode == GUI::TAG_UIMODE_COMMAND && bCommand)
        {
            WriteTag(*pTag, u"1");
            return;
        }
        if (nUiMode == GUI::TAG_UIMODE_COMMAND_ASK && bCommand)
        {
            AskAbout(*pTag, nRow, GUI2_NOTIFICATION_QUESTION, pTag->m_sText, tstring(), tstring(),
                     GUI2_NOTIFICATION_BUTTON_NONE);
            return;
        }
        bool bOn = false;
        const GUI::CUnit* pUnit = nullptr;
        const bool bTwoState = host.IsTwoStateEnum(pTag->m_nUnitId, pTag->m_sValue.c_str(), &bOn, &pUnit);
        const GUI::CUnit* pOnValue = bTwoState && pUnit ? FindStateValue(pUnit, u"1") : nullptr;
        const GUI::CUnit* pOffValue = bTwoState && pUnit ? FindStateValue(pUnit, u"0") : nullptr;
        if (bCheck && pOnValue && pOffValue)
        {
            tstring sTitle;
            sTitle.Format(u"%s (%s)", pTag->m_sText, pTag->m_sValue);
            AskAbout(*pTag, nRow, bOn ? GUI2_NOTIFICATION_DISABLE : GUI2_NOTIFICATION_ENABLE, sTitle,
                     pOnValue->m_sText, pOffValue->m_sText,
                     bOn ? GUI2_NOTIFICATION_BUTTON_YES : GUI2_NOTIFICATION_BUTTON_NO);
            return;
        }
        if (nUiMode == GUI::TAG_UIMODE_VALUE && !bTwoState)
        {
            OpenTagEdit(*pView, *pTag, *pPage);
            return;
        }
    }
    // Read only: the edit display writes nothing for it, but shows the whole text and its
    // description.
    if (IsFreeText(host, *pTag, nUiMode))
    {
        OpenTagEdit(*pView, *pTag, *pPage);
        return;
    }
    if (!pTag->m_sDesc.empty())
        pView->ShowNotification(GUI2_NOTIFICATION_INFO, pTag->m_sText, pTag->m_sDesc, tstring());
}

// ---- Writes ----

void CTagsDisplay::AskAbout(const GUI::CTag& tag, uint32_t nRow, int32_t nType, const tstring& sTitle,
                            const tstring& sYes, const tstring& sNo, int32_t nDisabledButton)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sKey;
    sKey.Format(u"%ld", static_cast<int32_t>(nRow));
    // Remembered only once shown: showing closes any earlier question, whose answer comes
    // back here first.
    const int32_t nId = tag.m_nId;
    pView->ShowNotification(nType, sTitle, tag.m_sDesc, sKey, sYes, sNo, GUI2_NOTIFICATION_BUTTON_NONE,
                            nDisabledButton, 0, GUI2_NOTIFICATION_RESULT_CLOSED, tag.m_sText);
    m_nQuestionTagId = nId;
    m_nQuestionRow = nRow;
}

bool CTagsDisplay::OnNotificationClosed(int32_t nResult, const tstring& sKey)
{
    int32_t nRow = 0;
    if (m_nQuestionTagId < 0 || Core_TextToLong(sKey.c_str(), &nRow, true) != CORE_RESULT_OK || nRow < 0 ||
        static_cast<uint32_t>(nRow) != m_nQuestionRow)
        return false;
    const int32_t nId = m_nQuestionTagId;
    m_nQuestionTagId = -1;
    const GUI::CTag* pTag = FindRowTag(static_cast<uint32_t>(nRow));
    const CAppViewHost& host = Host();
    // While it is not decided who the user is, nobody has the right: the order is held for the
    // user who was asked, and goes only when he is back (CAppView::HoldOrder).
    const CAppView* pView = GetAppView();
    const bool bHeld = pView && pView->IsHoldingOrders();
    // The rows may have changed under the question; then it answers nothing.
    if (!pTag || pTag->m_nId != nId || !(bHeld || host.MayWriteTag(pTag)))
        return true;
    if (GetUiMode(GetTagsPage(), pTag) == GUI::TAG_UIMODE_COMMAND_ASK)
    {
        if (nResult == GUI2_NOTIFICATION_RESULT_YES)
            WriteTag(*pTag, u"1");
        return true;
    }
    const GUI::CUnit* pUnit = nullptr;
    if (!host.IsTwoStateEnum(pTag->m_nUnitId, pTag->m_sValue.c_str(), nullptr, &pUnit) || !pUnit)
        return true;
    // Yes switches on, no switches off.
    const GUI::CUnit* pValue = nullptr;
    if (nResult == GUI2_NOTIFICATION_RESULT_YES)
        pValue = FindStateValue(pUnit, u"1");
    else if (nResult == GUI2_NOTIFICATION_RESULT_NO)
        pValue = FindStateValue(pUnit, u"0");
    if (pValue)
        WriteTag(*pTag, pValue->m_sValue);
    return true;
}

void CTagsDisplay::WriteTag(const GUI::CTag& tag, const tstring& sValue)
{
    const tstring sOrder = OrderOf(tag.m_nId);
    if (!TakeOrderPress(sOrder))
        return;
    // What the order and its answer need, taken now: the rows may change while it waits.
    const int32_t nId = tag.m_nId;
    const int32_t nUnitId = tag.m_nUnitId;
    const tstring sFormat = tag.m_sFormat;
    const int32_t nFlag = tag.m_nWritable;
    const tstring sTitle = tag.m_sText;
    SOrderSpec order;
    order.m_sKey = sOrder;
    order.m_sTitle = sTitle;
    // Raw value and format: the path builder encodes every text as a query value.
    order.m_makePath = [this, nId, nUnitId, sFormat, sValue](const tstring& sUserKey) {
        return GUI::MakeWriteTagPath(sUserKey, GetLanguage(), nId, sValue, nUnitId, sFormat);
    };
    // Written or not, refused or lost: what the device has now is read before it is shown.
    order.m_nHold = SOrderSpec::HOLD_ALWAYS;
    order.m_onAnswer = [this, nFlag, sTitle](GUI::CWebRequestBase* pRequest) {
        OnWriteAnswer(pRequest, nFlag, sTitle);
    };
    PlaceOrder(m_writeSlot, std::move(order));
}

tstring CTagsDisplay::OrderOf(int32_t nTagId)
{
    tstring sOrder;
    sOrder.Format(u"writetag %ld", nTagId);
    return sOrder;
}

void CTagsDisplay::OnOrdersChanged()
{
    // After the last write of a run.
    ReadAfterWrites();
    if (m_pTags)
        UpdateVisibleItems(true);
}

} // namespace GUI2
