#include "gui2/TagEditDisplay.h"

#include <string>
#include <vector>

#include "core/Encoding.h"
#include "core/NumText.h"
#include "core/QueryString.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/Units.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/EditField.h"
#include "gui2/ItemView.h"
#include "gui2/TagsDisplay.h"

namespace GUI2
{

namespace
{

// Whole decimal numbers only: a location name is ours, so anything else means it is broken.
bool ParseWhole(const tstring& sText, int32_t& nValue)
{
    int32_t n = 0;
    if (sText.IsEmpty() || Core_TextToLong(sText.c_str(), &n, true) != CORE_RESULT_OK)
        return false;
    nValue = n;
    return true;
}

bool IsNumberUnit(int32_t nUnitId)
{
    if (nUnitId >= 0 && GUI::GetUnitKind(static_cast<uint32_t>(nUnitId)) == GUI::UNIT_KIND_UNIT)
        return true;
    return GUI::IsNumberPadType(nUnitId);
}

bool IsEnumerationUnit(int32_t nUnitId)
{
    return nUnitId >= 0 && GUI::GetUnitKind(static_cast<uint32_t>(nUnitId)) == GUI::UNIT_KIND_ENUM;
}

} // namespace

CTagEditDisplay::CTagEditDisplay(CAppViewHost* pHost)
    : CDisplay(pHost),
      // Failed and unusable answers bring no message: the tag shown stays, marked as not current
      // (OnResponse), and the next poll asks again.
      m_TagFeed(*this, GUI::WEBREQUEST_ID_TAGEDIT, GUI2_TAGEDIT_POLL_MS, GUI2_TAGEDIT_TIMEOUT_MS, nullptr),
      m_WriteSlot(GUI::WEBREQUEST_ID_WRITETAGS, 0, GUI2_TAGEDIT_TIMEOUT_MS),
      m_valueList(this, u"enums.paging", u"page.previous", u"page.next", u"enums.page.text", u"enums")
{
    m_TagFeed.SetParser([this](Core_CLogStream* pLog) {
        STagEditLocation location;
        return CurrentLocation(location) ? std::make_unique<GUI::CTagsParser>(pLog, location.m_bShortTexts) : nullptr;
    });
}

CTagEditDisplay::~CTagEditDisplay() = default;

// ---- Location names ----------------------------------------------------------------------------

tstring CTagEditDisplay::MakeLocationName(int32_t nId, int32_t nUnitId, const tstring& sFormat,
                                          bool bShortTexts)
{
    tstring sName;
    sName.Format(u"id=%ld", nId);
    if (nUnitId != 0)
        sName.AppendFormat(u"&unit=%ld", nUnitId);
    if (!sFormat.IsEmpty())
    {
        // The name is read back as a query: a raw "+", "&" or "%" in a format would come back
        // changed. A format that cannot be encoded (a lone surrogate) is left out.
        tstring sEncoded;
        if (Web_UrlEncodeString(sFormat, sEncoded) == 0 && !sEncoded.IsEmpty())
        {
            sName += u"&format=";
            sName += sEncoded;
        }
    }
    if (bShortTexts)
        sName += u"&shorttexts=1";
    return sName;
}

bool CTagEditDisplay::ParseLocationName(const tstring& sName, STagEditLocation& location)
{
    Web_CQueryString query;
    query.Parse(sName);
    STagEditLocation parsed;
    tstring sValue;
    if (!query.GetValue(u"id", sValue) || !ParseWhole(sValue, parsed.m_nId))
        return false;
    if (query.GetValue(u"unit", sValue) && !ParseWhole(sValue, parsed.m_nUnitId))
        return false;
    query.GetValue(u"format", parsed.m_sFormat);
    if (query.GetValue(u"shorttexts", sValue))
    {
        int32_t nShort = 0;
        if (!ParseWhole(sValue, nShort))
            return false;
        parsed.m_bShortTexts = nShort != 0;
    }
    location = parsed;
    return true;
}

tstring CTagEditDisplay::EncodeRequestFormat(const tstring& sFormat)
{
    if (sFormat.IsEmpty())
        return tstring();
    std::string utf8;
    if (!sFormat.ToUTF8(utf8) || utf8.size() > GUI2_TAGEDIT_FORMAT_BASE64_MAX)
        return sFormat;
    std::string encoded(Core_Base64EncodedLength(utf8.size()), '\0');
    size_t nLength = encoded.size();
    if (Core_Base64Encode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), encoded.data(),
                          nLength) != CORE_RESULT_OK)
        return sFormat;
    encoded.resize(nLength);
    return tstring(encoded);
}

const GUI::CTag* CTagEditDisplay::GetTag() const
{
    if (!m_pTag || m_pTag->GetItems().size() != 1)
        return nullptr;
    return m_pTag->GetItems()[0];
}

bool CTagEditDisplay::CurrentLocation(STagEditLocation& location) const
{
    CAppView* pView = const_cast<CTagEditDisplay*>(this)->GetAppView();
    return pView && ParseLocationName(pView->GetLocationName(), location);
}

// ---- Events ------------------------------------------------------------------------------------

bool CTagEditDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        m_valueList.Bind(dynamic_cast<CItemView*>(FindByName(u"keyboard.list")));
        break;
    case GUI2_EVENT_COMMAND: {
        CElement* pSource = event.m_pSource;
        if (!pSource)
            break;
        if (pSource->GetName().Equals(u"tag.accept", true))
        {
            Write();
            return true;
        }
        if (pSource->GetName().Equals(u"tag.desc", true))
        {
            ShowDescription();
            return true;
        }
        if (CElement* pItem = m_valueList.ItemOf(pSource))
        {
            SelectValue(static_cast<int32_t>(pItem->GetUserData()), true);
            return true;
        }
        if (const int32_t nStep = m_valueList.PagingStepOf(pSource))
        {
            TurnValuePage(nStep);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return CDisplay::HandleEvent(event);
}

// ---- Show, clear and requests ------------------------------------------------------------------

void CTagEditDisplay::OnTick()
{
    ReadAfterWrites();
    if (m_TagFeed.IsPollDue())
        SendTagRequest();
}

void CTagEditDisplay::OnShow()
{
    SEvent activate(GUI2_EVENT_ACTIVATE);
    SendEventByName(u"tag.value.new", activate);
    SetTextByName(u"tag.value.new", tstring(), 1);

    m_bKeyboardChosen = false;
    SetStateByName(u"keyboard", u"keyboard.none", true);
    SetVisibleByName(u"keyboard", true, true);
    m_nSelectedValue = -1;
    m_bEnumListBuilt = false;
    SetVisibleByName(u"enums", false, true);

    if (m_TagFeed.IsStale())
        Clear();
    CAppView* pView = GetAppView();
    const tstring sLocation = pView ? pView->GetLocationName() : tstring();
    if (m_pTag && sLocation == m_sShownLocation)
    {
        // The texts too, not only the look: the title belongs to whichever display was last
        // shown, and the two-state offer was reset above.
        UpdateTagTexts(true);
        SendTagRequest();
        UpdateWaitLook(true);
        return;
    }
    Clear();
    SendTagRequest();
    UpdateTagTexts(true);
    m_sShownLocation = sLocation;
    UpdateWaitLook(true);
}

void CTagEditDisplay::Clear()
{
    m_pTag.reset();
    m_sShownLocation.clear();
    m_nSelectedValue = -1;
    m_bNotCurrent = false;
    ClearOrderHolds();
}

bool CTagEditDisplay::IsShowing(const tstring& sLocation)
{
    CAppView* pView = GetAppView();
    return pView && pView->GetLocationType() == GUI2_DISPLAY_TAGEDIT && pView->GetLocationName() == sLocation;
}

void CTagEditDisplay::SendTagRequest()
{
    STagEditLocation location;
    if (!CurrentLocation(location))
        return;
    if (m_TagFeed.Request(GUI::MakeTagPath(GetUserKey(), GetLanguage(), location.m_nId, location.m_nUnitId,
                                           EncodeRequestFormat(location.m_sFormat)),
                          GetAppView()->GetLocationName()))
        OrderReadSent(m_TagFeed.GetSlot().GetSequence());
}

void CTagEditDisplay::ReadAfterWrites()
{
    ReadAfterOrders([this] {
        if (IsVisible())
            SendTagRequest();
    });
}

bool CTagEditDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    STagEditLocation location;
    bool bBrought = false;
    const bool bTaken = m_TagFeed.TakeResponse(
        pRequest, CurrentLocation(location),
        [this, &bBrought, pRequest](std::unique_ptr<GUI::CTags> pTags, const tstring& sLocation) {
            bBrought = true;
            OrderReadAnswered(pRequest->GetUserData());
            OnTagAnswer(std::move(pTags), sLocation);
        });
    // The feed drops a failed or unreadable answer without a word; the value it leaves on the
    // screen is no longer what the device has. The answer taken is the last request's, so the
    // feed's key is its location.
    if (bTaken && !bBrought)
        OnTagNotRead(m_TagFeed.GetRequestKey());
    return bTaken;
}

void CTagEditDisplay::OnTagAnswer(std::unique_ptr<GUI::CTags> pTags, const tstring& sLocation)
{
    // An answer for a tag the operator has left is no news of the tag shown now.
    if (!IsShowing(sLocation))
        return;
    STagEditLocation asked;
    // A write of it was answered after this read went out: the tag as it was before may have
    // come. The one shown stays, and waits for the read sent at the answer.
    if (m_pTag && ParseLocationName(sLocation, asked) &&
        IsOrderHeld(CTagsDisplay::OrderOf(asked.m_nId)))
    {
        UpdateWaitLook(true);
        return;
    }
    // The tapped tag, taken from whatever list came: a device may answer another tag than the
    // one asked for, all its tags, or one tag twice.
    if (ParseLocationName(sLocation, asked) && pTags->KeepOnly(asked.m_nId))
    {
        m_pTag = std::move(pTags);
        m_bNotCurrent = false;
        UpdateTagTexts(true);
        UpdateWaitLook(true);
        return;
    }
    // A tag already shown stays as last read, marked; without one there is nothing to edit.
    if (!m_pTag)
    {
        OnTagUnavailable();
        return;
    }
    OnTagNotRead(sLocation);
}

void CTagEditDisplay::OnTagNotRead(const tstring& sLocation)
{
    // Before the first answer there is no value to mark: the display keeps waiting for it and
    // asks again at the next poll.
    if (!IsShowing(sLocation) || !m_pTag || m_bNotCurrent)
        return;
    m_bNotCurrent = true;
    UpdateWaitLook(true);
}

bool CTagEditDisplay::IsWriteOut()
{
    // Every write of the tag shown counts until its request ends, however late that is, and then
    // until a read sent after its answer came.
    STagEditLocation location;
    if (!CurrentLocation(location))
        return false;
    return IsOrderOrHoldWaiting(CTagsDisplay::OrderOf(location.m_nId));
}

void CTagEditDisplay::UpdateWaitLook(bool bRedraw)
{
    STagEditLocation location;
    if (IsWriteOut())
        ShowLoading(Translate(u"updating").c_str(), bRedraw);
    else if (!GetTag() && CurrentLocation(location))
        ShowLoading(nullptr, bRedraw);
    else
        HideOverlays(bRedraw); // a location without id asks for nothing, so nothing is awaited
    const bool bMark = m_bNotCurrent && GetTag();
    if (bMark)
        SetTextByName(u"tag.value.stale.text", Translate(u"notcurrent"), bRedraw);
    SetVisibleByName(u"tag.value.stale", bMark, bRedraw);
}

void CTagEditDisplay::OnTagUnavailable()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    Clear();
    UpdateTagTexts(true);
    pView->ShowNotification(GUI2_NOTIFICATION_INFO, tstring(), u"The tag is not available.", tstring());
    pView->GoBack();
}

// ---- Writing -----------------------------------------------------------------------------------

void CTagEditDisplay::Write()
{
    const GUI::CTag* pTag = GetTag();
    STagEditLocation location;
    if (!pTag || !CurrentLocation(location))
        return;
    // Enter presses the accept button whatever it looks like: the right is asked here.
    if (!Host().MayWriteTag(pTag))
        return;
    tstring sValue;
    if (IsEnumerationUnit(pTag->m_nUnitId))
    {
        const GUI::CUnit* pUnit = FindEnumeration(pTag->m_nUnitId);
        if (!pUnit || m_nSelectedValue < 0 ||
            static_cast<size_t>(m_nSelectedValue) >= pUnit->GetChildren().size())
            return;
        sValue = pUnit->GetChildren()[static_cast<size_t>(m_nSelectedValue)]->m_sValue;
    }
    else if (CElement* pEdit = FindByName(u"tag.value.new"))
    {
        // The field starts empty, not with the device's value: accepting it untouched would
        // erase that value without the operator having asked for it.
        if (const CEdit* pField = dynamic_cast<const CEdit*>(pEdit); pField && !pField->IsTyped())
        {
            if (CAppView* pView = GetAppView())
                pView->GoBackSkipping(CLocationHistory::SkipPredicate(), true);
            return;
        }
        STextEvent get(GUI2_EVENT_GET_TEXT);
        pEdit->HandleEvent(get);
        sValue = get.m_sText;
    }
    // A double tap, or Enter right after the tap, writes once.
    const tstring sOrder = CTagsDisplay::OrderOf(location.m_nId);
    if (!TakeOrderPress(sOrder))
        return;
    // What the answer needs, taken now: another tag may be open when the order goes out.
    const int32_t nFlag = pTag->m_nWritable;
    const tstring sTitle = pTag->m_sText;
    const tstring sWriteLocation = GetAppView()->GetLocationName();
    SOrderSpec order;
    order.m_sKey = sOrder;
    order.m_sTitle = sTitle;
    order.m_makePath = [this, sWriteLocation, location, sValue](const tstring& sUserKey) {
        // The tag it goes out for is the one whose display waits for it (UpdateWaitLook).
        m_sWriteLocation = sWriteLocation;
        return GUI::MakeWriteTagPath(sUserKey, GetLanguage(), location.m_nId, sValue, location.m_nUnitId,
                                     location.m_sFormat);
    };
    // One that goes back leaves nothing here to show; the display that shows the tag then reads
    // it. Else what the device has now is read before it is shown.
    order.m_nHold = SOrderSpec::HOLD_FAILED;
    order.m_onAnswer = [this, sOrder, nFlag, sTitle, sWriteLocation](GUI::CWebRequestBase* pRequest) {
        // The tags page's row of the tag waits for a read sent from now on too, wherever the
        // operator is.
        if (CAppView* pView = GetAppView())
            pView->NoteOrderAnswered(sOrder);
        m_nWriteFlag = nFlag;
        m_sWriteTitle = sTitle;
        m_sWriteLocation = sWriteLocation;
        OnWriteAnswer(pRequest, IsShown() && IsShowing(sWriteLocation));
    };
    PlaceOrder(m_WriteSlot, std::move(order));
}

void CTagEditDisplay::OnOrdersChanged()
{
    // After the last write of a run.
    ReadAfterWrites();
    if (IsShown())
        UpdateWaitLook(true);
}

void CTagEditDisplay::OnWriteAnswer(GUI::CWebRequestBase* pRequest, bool bOnScreen)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    if (pRequest->IsSucceeded())
    {
        // The tag shown now (it may be another one, opened since) keeps what it shows; the
        // written one is read anew when it is shown again.
        const bool bWrittenShown = m_sShownLocation == m_sWriteLocation;
        if (bOnScreen)
            pView->GoBackSkipping(CLocationHistory::SkipPredicate(), true);
        if (m_nWriteFlag == GUI::TAG_WRITABLE_RESTART)
            pView->ShowRestartRequired();
        if (bWrittenShown)
            Clear();
        return;
    }
    // The display stays for another try: it no longer waits.
    if (bOnScreen)
        UpdateWaitLook(true);
    // The device may have written the tag: the read that follows the answer tells.
    const bool bLost = pRequest->IsAnswerLost();
    pView->ShowNotification(GUI2_NOTIFICATION_ERROR, m_sWriteTitle,
                            bLost ? Translate(u"ordernoanswer") : tstring(pRequest->GetStateText()), tstring());
}

void CTagEditDisplay::ShowDescription()
{
    const GUI::CTag* pTag = GetTag();
    CAppView* pView = GetAppView();
    if (pTag && pView)
        pView->ShowNotification(GUI2_NOTIFICATION_INFO, pTag->m_sText, pTag->m_sDesc, tstring());
}

// ---- Texts and look ----------------------------------------------------------------------------

int32_t CTagEditDisplay::LookUnitId() const
{
    if (const GUI::CTag* pTag = GetTag())
        return pTag->m_nUnitId;
    STagEditLocation location;
    return CurrentLocation(location) ? location.m_nUnitId : 0;
}

const GUI::CUnit* CTagEditDisplay::FindEnumeration(int32_t nUnitId) const
{
    return IsEnumerationUnit(nUnitId) ? Host().FindUnit(nUnitId) : nullptr;
}

void CTagEditDisplay::UpdateTagTexts(bool bRedraw)
{
    UpdateTypeLook(bRedraw);
    UpdateReadOnlyLook(bRedraw);
    const GUI::CTag* pTag = GetTag();
    if (!pTag)
    {
        // Nothing to write until the tag is known.
        SetStateByName(u"tag.accept", u"disabled", bRedraw);
        SetStateByName(u"tag.type", u"default", bRedraw);
        SetTextByName(u"tag.text", tstring(), bRedraw);
        SetTextByName(u"tag.value.current.text", tstring(), bRedraw);
        SetTextByName(u"tag.value.new", tstring(), bRedraw);
        SetTextByName(u"tag.unit.text", tstring(), bRedraw);
        SetTextByName(u"tag.desc.text", tstring(), bRedraw);
        SetVisibleByName(u"tag.desc", false, bRedraw);
        return;
    }
    if (CAppView* pView = GetAppView())
        pView->SetTitle(pTag->m_sText);
    SetVisibleByName(u"tag.desc", !pTag->m_sDesc.IsEmpty(), bRedraw);
    SetTextByName(u"tag.desc.text", pTag->m_sDesc, bRedraw);
    SetTextByName(u"tag.text", pTag->m_sText, bRedraw);
    SetTextByName(u"tag.value.current.text", pTag->m_sValue, bRedraw);
    const bool bUnitText = pTag->m_nUnitId >= 0 &&
                           GUI::GetUnitKind(static_cast<uint32_t>(pTag->m_nUnitId)) == GUI::UNIT_KIND_UNIT;
    SetTextByName(u"tag.unit.text", bUnitText ? pTag->m_sUnit : tstring(), bRedraw);
    // Without the right the accept button says so (the write asks again anyway). A button that
    // may be used keeps its own look, pressed or not.
    if (!Host().MayWriteTag(pTag))
        SetStateByName(u"tag.accept", u"disabled", bRedraw);
    else if (CElement* pAccept = FindByName(u"tag.accept");
             pAccept && pAccept->GetSelectedState().Equals(u"disabled", true))
        SetStateByName(u"tag.accept", u"normal", bRedraw);

    bool bOn = false;
    const GUI::CUnit* pUnit = nullptr;
    if (Host().IsTwoStateEnum(pTag->m_nUnitId, pTag->m_sValue.c_str(), &bOn, &pUnit) && pUnit)
    {
        SetStateByName(u"tag.value.current.check", bOn ? u"on" : u"off", bRedraw);
        if (m_nSelectedValue < 0)
        {
            // The offer is the other state: the value "0" while on, "1" while off, wherever
            // the unit lists it.
            const std::vector<const GUI::CUnit*>& values = pUnit->GetChildren();
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i]->m_sValue == (bOn ? u"0" : u"1"))
                    m_nSelectedValue = static_cast<int32_t>(i);
            if (m_nSelectedValue >= 0)
            {
                SetStateByName(u"tag.value.new.check", bOn ? u"off" : u"on", bRedraw);
                SetTextByName(u"tag.value.new", values[static_cast<size_t>(m_nSelectedValue)]->m_sText,
                              bRedraw);
            }
        }
    }
}

void CTagEditDisplay::UpdateTypeLook(bool bRedraw)
{
    const int32_t nUnitId = LookUnitId();
    const GUI::CTag* pTag = GetTag();
    const char16_t* pszType = u"default";
    const char16_t* pszLayout = u"keyboard.123";
    if (IsNumberUnit(nUnitId))
    {
        pszType = u"number";
        pszLayout = u"keyboard.numpad";
    }
    else if (IsEnumerationUnit(nUnitId))
    {
        const bool bTwoState =
            Host().IsTwoStateEnum(nUnitId, pTag ? pTag->m_sValue.c_str() : nullptr, nullptr, nullptr);
        SetStateByName(u"tag.type", bTwoState ? u"check" : u"enum", bRedraw);
        SetVisibleByName(u"keyboard", false, bRedraw);
        SetVisibleByName(u"enums", !bTwoState, bRedraw);
        if (!bTwoState)
        {
            if (!m_bEnumListBuilt)
                BuildValueList(bRedraw);
            else if (m_nSelectedValue < 0)
                RefreshValueMarks(bRedraw);
        }
        return;
    }
    SetStateByName(u"tag.type", pszType, bRedraw);
    // Chosen once per show, so a layout the operator switched to stays; but only from what is
    // known: a location without unit waits for the tag to tell the kind.
    if (!m_bKeyboardChosen && (pTag || nUnitId != 0))
    {
        SetStateByName(u"keyboard", pszLayout, bRedraw);
        m_bKeyboardChosen = true;
    }
}

void CTagEditDisplay::UpdateReadOnlyLook(bool bRedraw)
{
    const GUI::CTag* pTag = GetTag();
    const bool bReadOnly = pTag && !Host().MayWriteTag(pTag) && !IsEnumerationUnit(pTag->m_nUnitId);
    // A text keeps its size on the value line too, cut to two lines; numbers still shrink.
    const int32_t nLines = pTag && !IsNumberUnit(pTag->m_nUnitId) && !IsEnumerationUnit(pTag->m_nUnitId) ? 2 : 0;
    Core_POSITION pos = FindAllByName(u"tag.value.current.text");
    while (pos)
        NextFound(pos)->GetTextPart(true)->SetMaxLines(nLines);
    SetTextByName(u"tag.value.full.text", bReadOnly ? pTag->m_sValue : tstring(), bRedraw);
    SetVisibleByName(u"tag.value.full", bReadOnly, bRedraw);
    SetVisibleByName(u"new.text", !bReadOnly, bRedraw);
    SetVisibleByName(u"tag.value.new", !bReadOnly, bRedraw);
    if (bReadOnly)
        SetVisibleByName(u"keyboard", false, bRedraw);
}

// ---- The value list ----------------------------------------------------------------------------

void CTagEditDisplay::BuildValueList(bool bRedraw)
{
    const GUI::CUnit* pUnit = FindEnumeration(LookUnitId());
    if (!pUnit || !m_valueList.Build(pUnit->GetChildren().size()))
        return;
    m_bEnumListBuilt = true;
    m_bValueListPlaced = false;
    PlaceValueList(pUnit);
    ShowValuePage(pUnit, bRedraw);
}

void CTagEditDisplay::PlaceValueList(const GUI::CUnit* pUnit)
{
    // Open on the page that holds the current value, once it is known; later polls leave the
    // page to the operator.
    const GUI::CTag* pTag = GetTag();
    if (m_bValueListPlaced || !pTag)
        return;
    m_bValueListPlaced = true;
    const std::vector<const GUI::CUnit*>& values = pUnit->GetChildren();
    m_valueList.OpenAtPage([&](uintptr_t nIndex) {
        return nIndex < values.size() && pTag->m_sValue.Equals(values[nIndex]->m_sText, true);
    });
}

void CTagEditDisplay::ShowValuePage(const GUI::CUnit* pUnit, bool bRedraw)
{
    m_valueList.ShowPage([&](CElement* pItem, uintptr_t nIndex) { MarkValue(pUnit, pItem, nIndex, false); },
                         bRedraw);
}

void CTagEditDisplay::TurnValuePage(int32_t nStep)
{
    const GUI::CUnit* pUnit = FindEnumeration(LookUnitId());
    if (pUnit && m_valueList.Step(nStep))
        ShowValuePage(pUnit, true);
}

void CTagEditDisplay::RefreshValueMarks(bool bRedraw)
{
    const GUI::CUnit* pUnit = FindEnumeration(LookUnitId());
    CItemView* pList = m_valueList.GetView();
    if (!pList || !pUnit)
        return;
    if (!m_bValueListPlaced && GetTag())
    {
        const uint32_t nPage = pList->GetCurrentPage();
        PlaceValueList(pUnit);
        if (pList->GetCurrentPage() != nPage)
        {
            ShowValuePage(pUnit, bRedraw);
            return;
        }
    }
    MarkValues(pUnit, bRedraw);
}

void CTagEditDisplay::MarkValues(const GUI::CUnit* pUnit, bool bRedraw)
{
    m_valueList.ForEachShownItem(
        [&](CElement* pItem, uintptr_t nIndex) { MarkValue(pUnit, pItem, nIndex, bRedraw); });
}

void CTagEditDisplay::MarkValue(const GUI::CUnit* pUnit, CElement* pItem, uintptr_t nIndex, bool bRedraw)
{
    const std::vector<const GUI::CUnit*>& values = pUnit->GetChildren();
    if (nIndex >= values.size())
        return;
    const GUI::CTag* pTag = GetTag();
    pItem->SetTextByName(u"view.item.text", values[nIndex]->m_sText, bRedraw);
    // The operator's choice, once made, is what the list marks (also on other pages).
    const bool bCurrent = m_nSelectedValue >= 0
                              ? static_cast<uintptr_t>(m_nSelectedValue) == nIndex
                              : pTag && pTag->m_sValue.Equals(values[nIndex]->m_sText, true);
    pItem->SetStateByName(u"view.item.state", bCurrent ? u"selected" : u"normal", bRedraw);
}

void CTagEditDisplay::SelectValue(int32_t nIndex, bool bRedraw)
{
    if (!m_valueList.GetView())
        return;
    const GUI::CUnit* pUnit = FindEnumeration(LookUnitId());
    m_valueList.ForEachShownItem([&](CElement* pItem, uintptr_t nItemIndex) {
        if (static_cast<int32_t>(nItemIndex) != nIndex)
        {
            pItem->SetStateByName(u"view.item.state", u"normal", bRedraw);
            return;
        }
        pItem->SetStateByName(u"view.item.state", u"selected", bRedraw);
        m_nSelectedValue = nIndex;
        tstring sText;
        if (pUnit && nIndex >= 0 && static_cast<size_t>(nIndex) < pUnit->GetChildren().size())
            sText = pUnit->GetChildren()[static_cast<size_t>(nIndex)]->m_sText;
        SetTextByName(u"tag.value.new", sText, bRedraw);
    });
}

} // namespace GUI2
