/*
 * Lists devices in four modes chosen by the location name: choose (pick a device to connect to),
 * edit (the configured list, with add and remove), and browse and browse-add (devices found by a
 * network discovery run). A discovery run reports devices on the library's handler thread, which
 * queues addresses under m_lock. On the user-interface thread, OnTick drains that queue into
 * m_found in the browse modes, ends the run after its time, and starts a new cycle of device-info
 * requests. Rights are checked when a mode is shown and again before every navigation or change.
 * The discovery library is reached through a replaceable call table that defaults to the flat
 * functions.
 */
#include "gui2/DevicesDisplay.h"

#include <algorithm>

#include "gui/model/DeviceInfo.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

namespace GUI2
{

namespace
{

// Process-wide, so it is shared by every instance; null selects the flat library functions through
// Calls().
const SDevicesDiscoveryCalls* s_pCalls = nullptr;

const char16_t* const g_pszEditNeedsLogin = u"Editing the device list needs a login with the seal-lock level.";

// Each discovery step goes through this, so a table installed with SetDiscoveryCalls takes effect
// at the next call, including inside a running handler.
const SDevicesDiscoveryCalls& Calls()
{
    return s_pCalls ? *s_pCalls : SDevicesDiscoveryCalls::Flat();
}

// The address in its ToString form, the one used as location name, navigation parameter and
// notification key; HandleEvent and OnNotificationClosed parse it back.
tstring DeviceAddressText(const Core_CIPAddress& address)
{
    tstring s;
    address.ToString(s);
    return s;
}

// The device's name as one line of plain text: a line break or other control character in it
// would let a name draw what looks like another device's address line.
tstring PlainName(const tstring& sName)
{
    tstring s(sName);
    // The replacement keeps the length, so a name such as "Pump\r\nA" becomes "Pump  A" on one
    // line; C0 controls, DEL, C1 controls and the line and paragraph separators are all covered.
    for (char16_t& ch : s)
        if (ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0) || ch == 0x2028 || ch == 0x2029)
            ch = u' ';
    return s;
}

} // namespace

// Built once, on first use; the aggregate initialiser fills the fields in declaration order, so
// these entries must follow the field order of SDevicesDiscoveryCalls.
const SDevicesDiscoveryCalls& SDevicesDiscoveryCalls::Flat()
{
    static const SDevicesDiscoveryCalls calls = {
        &PhysComm_Start,
        &PhysComm_Stop,
        &FCComm_Start,
        &FCComm_Stop,
        &FCComm_CreateMasterInterface,
        &FCComm_DestroyMasterInterface,
        &FCComm_ClearDevices,
        &FCComm_SetDiscoveryHandler,
        &FCComm_StartDiscovery,
        &FCComm_GetDevice,
    };
    return calls;
}

// The info slot paces the device-info requests: the period gives when OnTick may start a new
// cycle, and the timeout is passed with each request.
CDevicesDisplay::CDevicesDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost),
      m_infoSlot(GUI::WEBREQUEST_ID_DEVICEINFO, GUI2_DEVICES_INFO_PERIOD_MS, GUI2_DEVICES_INFO_TIMEOUT_MS)
{
}

// The handler's context is this object, so the run must end before the object does; the held scan
// location is released last.
CDevicesDisplay::~CDevicesDisplay()
{
    StopDiscovery(false);
    SetScanLocation(nullptr);
}

// The pointer is stored, not copied, so the table must outlive its use; passing null returns to
// the flat functions.
void CDevicesDisplay::SetDiscoveryCalls(const SDevicesDiscoveryCalls* pCalls)
{
    s_pCalls = pCalls;
}

// Any name not matched here, including an empty one, is choose mode.
int32_t CDevicesDisplay::ModeOf(const tstring& sLocationName)
{
    if (sLocationName.Equals(GUI2_DEVICES_NAME_EDIT, true))
        return GUI2_DEVICES_MODE_EDIT;
    if (sLocationName.Equals(GUI2_DEVICES_NAME_BROWSE_ADD, true))
        return GUI2_DEVICES_MODE_BROWSE_ADD;
    if (sLocationName.Equals(GUI2_DEVICES_NAME_BROWSE, true))
        return GUI2_DEVICES_MODE_BROWSE;
    return GUI2_DEVICES_MODE_CHOOSE;
}

// With no app view there is no location, so the display acts as choose.
int32_t CDevicesDisplay::GetMode()
{
    CAppView* pView = GetAppView();
    return pView ? ModeOf(pView->GetLocationName()) : GUI2_DEVICES_MODE_CHOOSE;
}

// In the browse modes this is the display's own found list; otherwise it is the host's configured
// list, which may be null.
GUI::CDeviceList* CDevicesDisplay::GetActiveList()
{
    if (IsBrowseMode())
        return &m_found;
    return Host().GetDeviceList();
}

// ---- Events ----

bool CDevicesDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT: {
        // The base runs first so the elements exist before their visibility is set.
        const bool bHandled = CItemsDisplay::HandleEvent(event);
        UpdateButtons(true);
        return bHandled;
    }
    case GUI2_EVENT_COMMAND:
        // A command this display does not know falls through to the base.
        if (event.m_pSource && OnCommand(event.m_pSource->GetName()))
            return true;
        break;
    case GUI2_EVENT_NOTIFICATION_CLOSED: {
        const SNotificationEvent& closed = static_cast<const SNotificationEvent&>(event);
        // Only notifications keyed by a parseable address belong to the remove question from
        // ItemClicked; every other close goes to the base.
        Core_CIPAddress address;
        if (address.Parse(closed.m_sKey.c_str()) == CORE_RESULT_OK)
        {
            OnNotificationClosed(closed.m_nResult, closed.m_sKey);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return CItemsDisplay::HandleEvent(event);
}

void CDevicesDisplay::OnReset()
{
    // The connection is going away and the program starts over: nothing of a run stays,
    // and a browsing screen still shown no longer says it scans.
    StopDiscovery(false);
    SetScanLocation(nullptr);
    if (IsVisible() && IsBrowseMode())
        UpdateEmptyText();
}

void CDevicesDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    const int32_t nMode = GetMode();
    // Edit and browse-add need the edit right, browse needs the browse right, and choose is always
    // allowed. For example, browse without MayBrowseDevices gives false, and the location is
    // replaced by choose.
    const bool bRight = (nMode == GUI2_DEVICES_MODE_EDIT || nMode == GUI2_DEVICES_MODE_BROWSE_ADD)
                            ? Host().MayEditDevices()
                            : nMode != GUI2_DEVICES_MODE_BROWSE || Host().MayBrowseDevices();
    if (!bRight)
    {
        // Any run is ended before the location is left, so it cannot outlive the refused mode.
        StopDiscovery(false);
        // In place of this location, not after it: Back must lead past the mode refused here,
        // never into it again.
        pView->Navigate(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_CHOOSE, tstring(), false);
        return;
    }
    // Another mode of the same display: a run of a browse mode ends with it.
    if (nMode == GUI2_DEVICES_MODE_CHOOSE || nMode == GUI2_DEVICES_MODE_EDIT)
        StopDiscovery(false);
    SetModeTitle();
    UpdateEmptyText();
    Rebuild();
    UpdateButtons(true);
    // Each cycle starts at the first device: AskNextDevice asks index 0 and moves on to index 1,
    // or to 0 for a one-device list.
    m_nNextDevice = 0;
    AskNextDevice();
    if (nMode == GUI2_DEVICES_MODE_BROWSE || nMode == GUI2_DEVICES_MODE_BROWSE_ADD)
    {
        // Back from adding one found device (the same location of the history again): the
        // found list stays, so the next one is added without another scan.
        CLocation* pLocation = pView->GetHistory().GetCurrent();
        // This is a pointer comparison; the reference taken in SetScanLocation keeps the compared
        // location alive, so an equal pointer is the same history entry.
        if (pLocation && pLocation == m_pScanLocation && !m_found.IsEmpty())
            return;
        // The location is recorded after the start so that a later return to it can keep the found
        // list.
        StartDiscovery();
        SetScanLocation(pLocation);
    }
}

// The reference is taken before the old one is released, so passing the location already held
// cannot free it in between.
void CDevicesDisplay::SetScanLocation(CLocation* pLocation)
{
    // Held, so that the pointer cannot name another location made later at the same address.
    if (pLocation)
        pLocation->AddRef();
    if (m_pScanLocation)
        m_pScanLocation->Release();
    m_pScanLocation = pLocation;
}

void CDevicesDisplay::OnTick()
{
    // A new cycle starts only when the last one has wrapped to index 0 and the slot is due; within
    // a cycle, OnInfoAnswer sends each next request.
    if (IsVisible() && m_nNextDevice == 0 && IsSlotDue(m_infoSlot))
        AskNextDevice();
    if (IsBrowseMode())
        DrainQueue();
    bool bRunning;
    {
        // The flag is read under the lock, as in every other access, because StopDiscovery may
        // clear it from any path.
        Core_CScopedLock lock(m_lock);
        bRunning = m_bDiscoveryRunning;
    }
    // The start time is set only when every start step succeeded, and a failed start has already
    // cleared the flag, so the timeout measures a real run. StopDiscovery(true) resets the title,
    // and the empty text changes from scanning to none found.
    if (bRunning && GetNow() - m_nDiscoveryStart >= GUI2_DEVICES_DISCOVERY_MS)
    {
        StopDiscovery(true);
        UpdateEmptyText();
    }
}

void CDevicesDisplay::DrainQueue()
{
    std::vector<Core_CIPAddress> queued;
    {
        Core_CScopedLock lock(m_lock);
        // The swap holds the handler thread off only for the exchange; adding to m_found happens
        // outside the lock.
        queued.swap(m_queue);
    }
    for (const Core_CIPAddress& address : queued)
    {
        // Addresses past the cap are dropped with the rest of this batch, since they were already
        // taken out of the queue.
        if (m_found.GetCount() >= static_cast<int32_t>(GUI2_DEVICES_FOUND_MAX))
            break;
        m_found.Add(address);
    }
}

bool CDevicesDisplay::OnCommand(const tstring& sName)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return false;
    const int32_t nMode = GetMode();
    // Each known button returns true even when the right is missing, so the command is used up
    // without effect; only unknown names reach the base.
    if (sName.Equals(u"button.edit", true))
    {
        if (Host().MayEditDevices())
            pView->NavigateChild(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_EDIT, tstring(), true);
        return true;
    }
    if (sName.Equals(u"button.browse", true))
    {
        // In edit mode the browse button leads to browse-add, which adds found devices and so
        // needs the edit right; elsewhere it is plain browsing.
        if (nMode == GUI2_DEVICES_MODE_EDIT)
        {
            if (Host().MayEditDevices())
                pView->NavigateChild(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_BROWSE_ADD, tstring(), true);
        }
        else if (Host().MayBrowseDevices())
            pView->NavigateChild(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_BROWSE, tstring(), true);
        return true;
    }
    if (sName.Equals(u"button.specify", true))
    {
        // Typing an address to connect to is choosing a device.
        if (Host().MaySelectDevice())
            pView->NavigateChild(GUI2_DISPLAY_DEVICEEDIT, u"specify", tstring(), true);
        return true;
    }
    if (sName.Equals(u"button.add", true))
    {
        if (Host().MayEditDevices())
            pView->NavigateChild(GUI2_DISPLAY_DEVICEEDIT, u"add", tstring(), true);
        return true;
    }
    if (sName.Equals(u"button.addall", true))
    {
        if (Host().MayEditDevices())
            AddAll();
        return true;
    }
    return false;
}

bool CDevicesDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    // Only answers for the info slot that AcceptSlotResponse takes are handled; others return
    // false for other handlers.
    if (!pRequest || pRequest->GetId() != m_infoSlot.GetId() || !AcceptSlotResponse(m_infoSlot, pRequest))
        return false;
    OnInfoAnswer(pRequest);
    return true;
}

void CDevicesDisplay::OnInfoAnswer(GUI::CWebRequestBase* pRequest)
{
    GUI::CDeviceList* pList = GetActiveList();
    bool bChanged = false;
    if (pList)
        pList->UpdateFromResponse(pRequest, bChanged, Host().GetLogger(), Host().GetLogSource());
    // The rest of the cycle, one device after the other.
    if (m_nNextDevice != 0)
        AskNextDevice();
    if (!bChanged)
        return;
    // In browse mode a changed device can enter or leave the identified-main-module filter, so the
    // tiles are rebuilt; the configured list shows every device, so its tiles are only redrawn.
    if (IsBrowseMode())
    {
        UpdateEmptyText();
        Rebuild();
    }
    else
        UpdateVisibleItems(true);
}

void CDevicesDisplay::OnNotificationClosed(int32_t nResult, const tstring& sKey)
{
    // The right is asked again when the answer comes, not only when the question was put.
    if (nResult != GUI2_NOTIFICATION_RESULT_YES || !Host().MayEditDevices())
        return;
    GUI::CDeviceList* pList = Host().GetDeviceList();
    Core_CIPAddress address;
    if (!pList || address.Parse(sKey.c_str()) != CORE_RESULT_OK)
        return;
    // An address no longer in the list changes nothing and saves nothing.
    if (!pList->Remove(address))
        return;
    UpdateEmptyText();
    Rebuild();
    SaveConfigured(*pList, u"Remove Device");
}

void CDevicesDisplay::SaveConfigured(GUI::CDeviceList& list, const tstring& sTitle)
{
    // On failure the in-memory change stays; sTitle becomes the notification's title.
    const CORE_RESULT nResult = list.Save();
    if (nResult == CORE_RESULT_OK)
        return;
    Core_CLogStream* pLog = GetLogStream();
    tstring sLine;
    sLine.Format(u"The device list could not be saved (%ld).", static_cast<int32_t>(nResult));
    pLog->Error(Host().GetLogSource(), sLine.c_str());
    // A notification, as the device edit display tells it: the list's own texts (the empty
    // text, the way back after adding) would hide a message on the display at once.
    if (CAppView* pView = GetAppView())
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, sTitle,
                                u"Unable to save the device list. The change is lost when the program ends.",
                                tstring());
}

// ---- Modes, buttons and texts ----

void CDevicesDisplay::SetModeTitle()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    switch (GetMode())
    {
    case GUI2_DEVICES_MODE_EDIT:
        pView->SetTitle(u"Edit Devices");
        break;
    case GUI2_DEVICES_MODE_BROWSE_ADD:
        pView->SetTitle(u"Add Devices");
        break;
    case GUI2_DEVICES_MODE_BROWSE:
        pView->SetTitle(u"Browse Devices");
        break;
    default:
        pView->SetTitle(u"Devices");
        break;
    }
}

void CDevicesDisplay::UpdateButtons(bool bRedraw)
{
    const int32_t nMode = GetMode();
    // Each button's visibility follows the mode and the right its command checks.
    SetVisibleByName(u"button.edit", nMode == GUI2_DEVICES_MODE_CHOOSE && Host().MayEditDevices(), bRedraw);
    SetVisibleByName(u"button.browse",
                     nMode == GUI2_DEVICES_MODE_EDIT ||
                         (nMode == GUI2_DEVICES_MODE_CHOOSE && Host().MayBrowseDevices()),
                     bRedraw);
    SetVisibleByName(u"button.specify", nMode == GUI2_DEVICES_MODE_BROWSE && Host().MaySelectDevice(),
                     bRedraw);
    SetVisibleByName(u"button.add", nMode == GUI2_DEVICES_MODE_EDIT, bRedraw);
    SetVisibleByName(u"button.addall", nMode == GUI2_DEVICES_MODE_BROWSE_ADD, bRedraw);
    // Beside the buttons of a list that cannot be edited yet, how to get the right; an empty
    // list says it in its empty text.
    const GUI::CDeviceList* pList = Host().GetDeviceList();
    // The login hint is shown only in choose mode, when the edit right can be obtained by logging
    // in, and only for a non-empty list; an empty list gives the hint through UpdateEmptyText.
    const bool bHint = nMode == GUI2_DEVICES_MODE_CHOOSE && Host().MayEditDevicesAfterLogin() && pList &&
                       !pList->IsEmpty();
    if (bHint)
        SetTextByName(u"devices.hint.text", g_pszEditNeedsLogin, bRedraw ? 1 : 0);
    SetVisibleByName(u"devices.hint", bHint, bRedraw);
    // Layout runs after the visibility changes, so the positions match the buttons now shown.
    if (CAppView* pView = GetAppView())
        Layout(pView->GetMeasureContext());
    if (bRedraw)
        Invalidate();
}

void CDevicesDisplay::UpdateEmptyText()
{
    if (IsBrowseMode())
    {
        // The overlay hides as soon as one found device passes the same filter as FillItems, so it
        // never covers a tile, and never leaves an empty list uncovered.
        for (int32_t i = 0; i < m_found.GetCount(); ++i)
        {
            Core_CIPAddress address;
            GUI::CDeviceList::tagSDevice device;
            if (m_found.GetAddress(i, address) && m_found.GetDevice(address, device) &&
                device.m_bIdentified && device.m_bMainModule)
            {
                HideOverlays(true);
                return;
            }
        }
        ShowEmpty(IsDiscoveryRunning() ? u"Scanning for Devices..." : u"No Devices Found", true);
        return;
    }
    const GUI::CDeviceList* pList = Host().GetDeviceList();
    if (pList && !pList->IsEmpty())
        HideOverlays(true);
    else if (GetMode() == GUI2_DEVICES_MODE_CHOOSE && Host().MayEditDevicesAfterLogin())
        ShowEmpty(tstring(u"No Devices Configured\r\n\r\n") + g_pszEditNeedsLogin, true);
    else
        ShowEmpty(u"No Devices Configured", true);
}

// ---- The list ----

Core_CIPAddress CDevicesDisplay::AddressOf(const CElement* pItem)
{
    // Tiles carry the address as a 32-bit user value (FillItems stores GetAddress()); a null item
    // gives a default-constructed address.
    Core_CIPAddress address;
    if (pItem)
        address.SetAddress(static_cast<uint32_t>(pItem->GetUserData()));
    return address;
}

void CDevicesDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    const GUI::CDeviceList* pList = GetActiveList();
    if (!pItemView || !pList)
        return;
    const bool bBrowse = IsBrowseMode();
    for (int32_t i = 0; i < pList->GetCount(); ++i)
    {
        Core_CIPAddress address;
        GUI::CDeviceList::tagSDevice device;
        // An index that does not resolve to a device is skipped rather than shown as an empty
        // tile.
        if (!pList->GetAddress(i, address) || !pList->GetDevice(address, device))
            continue;
        if (bBrowse && !(device.m_bIdentified && device.m_bMainModule))
            continue;
        pItemView->AddItem(address.GetAddress());
    }
}

void CDevicesDisplay::Rebuild()
{
    CItemsDisplay::Rebuild();
    Invalidate();
}

tstring CDevicesDisplay::MakeTileText(const GUI::CDeviceList::tagSDevice& device, const tstring& sConnecting)
{
    const tstring sAddress = DeviceAddressText(device.m_Address);
    tstring s;
    // A device that answered once keeps what it told, though it no longer answers (its status
    // says so): only one never heard of is "connecting".
    if (!device.m_bResponding && !device.m_bIdentified)
        s.Format(u"%s\r\n(%s)", sConnecting, sAddress);
    else if (device.m_strName.IsEmpty())
        s = sAddress;
    else
        s.Format(u"%s\r\n(%s)", PlainName(device.m_strName), sAddress);
    return s;
}

const char16_t* CDevicesDisplay::KindWord(const GUI::CDeviceList::tagSDevice& device)
{
    // The same never-heard-of test as MakeTileText; the word names both the style element
    // "pageimage.<kind>" and the fallback image file.
    if (!device.m_bResponding && !device.m_bIdentified)
        return u"device";
    return device.m_bPanel ? u"panel" : u"module";
}

const char16_t* CDevicesDisplay::StatusWord(const GUI::CDeviceList::tagSDevice& device)
{
    // A device that is not responding is "unknown" when m_bChanged is set, and "bad" otherwise.
    if (device.m_bResponding)
        return u"good";
    return device.m_bChanged ? u"unknown" : u"bad";
}

void CDevicesDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    const GUI::CDeviceList* pList = GetActiveList();
    CAppView* pView = GetAppView();
    GUI::CDeviceList::tagSDevice device;
    if (!pElement || !pList || !pView || !pList->GetDevice(AddressOf(pElement), device))
        return;
    pElement->SetTextByName(u"view.item.text", MakeTileText(device, Translate(u"connecting")),
                            bRedraw ? 1 : 0);

    const char16_t* pszKind = KindWord(device);
    tstring sColor(u"black");
    CResources::Image* pImage = nullptr;
    tstring sStyle;
    sStyle.Format(u"pageimage.%s", pszKind);
    // The style element, when present, gives the colour through its text and the image through its
    // image part; a missing image falls back to the resource file named after the kind.
    if (CElement* pStyle = pView->FindByName(sStyle))
    {
        if (const CTextPart* pText = pStyle->GetTextPart())
            sColor = pText->GetText();
        if (const CImagePart* pPart = pStyle->GetImagePart())
            pImage = pPart->GetImage();
    }
    if (!pImage)
    {
        tstring sName;
        sName.Format(u"pics\\pageimages\\%s.png", pszKind);
        pImage = pView->GetResources().FindImage(sName);
    }
    if (pImage)
    {
        int nWidth = 0, nHeight = 0;
        CResources::GetImageSize(pImage, nWidth, nHeight);
        pElement->SetImageByName(u"view.item.image", pImage, 0, 0, nWidth, nHeight, bRedraw);
    }
    else
        pElement->SetImageByName(u"view.item.image", nullptr, 0, 0, 0, 0, bRedraw);
    pElement->SetStateByName(u"view.item.color", sColor, bRedraw);
    pElement->SetVisibleByName(u"view.item.delete", GetMode() == GUI2_DEVICES_MODE_EDIT, bRedraw);
    pElement->SetStateByName(u"view.item.status", StatusWord(device), bRedraw);
}

void CDevicesDisplay::ItemClicked(CElement* pItem, CElement* pPressed)
{
    CAppView* pView = GetAppView();
    if (!pItem || !pView)
        return;
    const tstring sAddress = DeviceAddressText(AddressOf(pItem));
    const int32_t nMode = GetMode();
    // Removal is only asked for here: the question is keyed by the address, and the answer comes
    // back through the notification-closed event.
    if (NameIs(pPressed, u"view.item.delete"))
    {
        if (nMode != GUI2_DEVICES_MODE_EDIT || !Host().MayEditDevices())
            return;
        tstring sText;
        sText.Format(u"Are you sure to remove '%s' ?", sAddress);
        pView->ShowNotification(GUI2_NOTIFICATION_QUESTION, u"Remove Device", sText, sAddress);
        return;
    }
    // Edit opens the edit display named by the address, browse-add opens "add" with the address
    // offered as the parameter, and choose and browse connect.
    switch (nMode)
    {
    case GUI2_DEVICES_MODE_EDIT:
        if (Host().MayEditDevices())
            pView->NavigateChild(GUI2_DISPLAY_DEVICEEDIT, sAddress, tstring(), true);
        break;
    case GUI2_DEVICES_MODE_BROWSE_ADD:
        if (Host().MayEditDevices())
            pView->NavigateChild(GUI2_DISPLAY_DEVICEEDIT, u"add", sAddress, true);
        break;
    default:
        if (Host().MaySelectDevice())
        {
            // The connection starts now: the run must not go on behind the next screen.
            StopDiscovery(false);
            Host().SelectDevice(sAddress);
        }
        break;
    }
}

void CDevicesDisplay::AddAll()
{
    GUI::CDeviceList* pList = Host().GetDeviceList();
    CAppView* pView = GetAppView();
    if (!pList || !pView)
        return;
    // Exactly what the list shows: identified main modules.
    for (int32_t i = 0; i < m_found.GetCount(); ++i)
    {
        Core_CIPAddress address;
        GUI::CDeviceList::tagSDevice device;
        if (m_found.GetAddress(i, address) && m_found.GetDevice(address, device) && device.m_bIdentified &&
            device.m_bMainModule)
            pList->Add(address);
    }
    SaveConfigured(*pList, Translate(u"addall"));
    // The found list is done with, so the display goes back to the configured list.
    pView->GoBackSkipping(CLocationHistory::SkipPredicate(), true);
}

void CDevicesDisplay::AskNextDevice()
{
    GUI::CDeviceList* pList = GetActiveList();
    GUI::CWebRequestQueue* pQueue = GetRequestQueue();
    if (!pList || pList->IsEmpty() || !pQueue)
        return;
    const int32_t nCount = pList->GetCount();
    // The index is clamped because the list may have shrunk since the last request.
    if (m_nNextDevice >= nCount || m_nNextDevice < 0)
        m_nNextDevice = 0;
    Core_CIPAddress address;
    if (!pList->GetAddress(m_nNextDevice, address))
        return;
    // The index wraps after the last device, and that wrap ends the cycle for OnInfoAnswer and
    // OnTick.
    m_nNextDevice = m_nNextDevice + 1 >= nCount ? 0 : m_nNextDevice + 1;
    m_lastAsked = address;
    // Any request still held by the slot is dropped before the next one gets a new sequence
    // number.
    DropSlotRequest(m_infoSlot);
    const int32_t nSequence = m_infoSlot.NextSequence(false);
    // Read on the request queue's reader, as every device document is.
    if (pQueue->SendWebRequestTo(m_infoSlot.GetId(), m_infoSlot.GetTimeout(), nSequence, address, u"/deviceinfo",
                                 GUI::MakeWebRequestParse(std::make_unique<GUI::CDeviceInfoParser>())))
    {
        // The slot is marked sent only when the request was queued.
        m_infoSlot.MarkSent(GetNow());
        NoteSlotRequest(m_infoSlot, m_infoSlot.GetId(), nSequence);
    }
    if (!IsBrowseMode())
        UpdateVisibleItems(true);
}

// ---- Discovery ----

bool CDevicesDisplay::IsDiscoveryRunning()
{
    Core_CScopedLock lock(m_lock);
    return m_bDiscoveryRunning;
}

size_t CDevicesDisplay::GetQueuedCount()
{
    Core_CScopedLock lock(m_lock);
    return m_queue.size();
}

void CDevicesDisplay::StartDiscovery()
{
    // Any earlier run ends first; the found list and queue are then emptied under the lock before
    // the run is flagged, so nothing from the old run is drained.
    StopDiscovery(true);
    {
        Core_CScopedLock lock(m_lock);
        m_found.Clear();
        m_queue.clear();
        m_bDiscoveryRunning = true;
    }
    Rebuild();
    m_nNextDevice = 0;
    UpdateEmptyText();
    SetModeTitle();

    const SDevicesDiscoveryCalls& calls = Calls();
    // The layers start in order: PhysComm, FCComm, the master, the device clear, the handler, then
    // discovery. Each failure is reported, and StopDiscovery(true) unwinds it; since the flag is
    // already set, both layers are stopped whichever step failed.
    const PHYSCOMM_RESULT nPhys = calls.m_pPhysStart();
    if (nPhys != PHYSCOMM_RESULT_OK)
    {
        ReportError(u"Failed to start PhysComm.\r\n\r\n(%s)", PhysComm_GetResultName(nPhys));
        StopDiscovery(true);
        return;
    }
    FCCOMM_RESULT nResult = calls.m_pStart();
    if (nResult != FCCOMM_RESULT_OK)
    {
        ReportError(u"Failed to start FCComm.\r\n\r\n(%s)", FCComm_GetResultName(nResult));
        StopDiscovery(true);
        return;
    }
    FCCOMM_HANDLE hMaster = 0;
    nResult = calls.m_pCreateMaster(&hMaster);
    if (nResult != FCCOMM_RESULT_OK)
    {
        ReportError(u"Failed to create Master Interface.\r\n\r\n(%s)", FCComm_GetResultName(nResult));
        StopDiscovery(true);
        return;
    }
    nResult = calls.m_pClearDevices(hMaster);
    if (nResult != FCCOMM_RESULT_OK)
    {
        {
            Core_CScopedLock lock(m_lock);
            // The handle is stored even on this failure so that StopDiscovery destroys the master.
            m_hMaster = hMaster;
        }
        ReportError(u"Failed to clear discovered devices.\r\n\r\n(%s)", FCComm_GetResultName(nResult));
        StopDiscovery(true);
        return;
    }
    {
        Core_CScopedLock lock(m_lock);
        // The handle is stored before the handler is registered, because the handler ignores every
        // callback while m_hMaster is zero.
        m_hMaster = hMaster;
    }
    nResult = calls.m_pSetHandler(hMaster, &CDevicesDisplay::DiscoveryHandler, this);
    if (nResult != FCCOMM_RESULT_OK)
    {
        ReportError(u"Failed to register discovery handler.\r\n\r\n(%s)", FCComm_GetResultName(nResult));
        StopDiscovery(true);
        return;
    }
    nResult = calls.m_pStartDiscovery(hMaster);
    if (nResult != FCCOMM_RESULT_OK)
    {
        ReportError(u"Failed to start discovery.\r\n\r\n(%s)", FCComm_GetResultName(nResult));
        StopDiscovery(true);
        return;
    }
    m_nDiscoveryStart = GetNow();
}

void CDevicesDisplay::StopDiscovery(bool bUpdateTitle)
{
    FCCOMM_HANDLE hMaster;
    bool bWasRunning;
    {
        Core_CScopedLock lock(m_lock);
        // A run counts as present if either the flag or a handle remains, which covers a failed
        // start that stored its master.
        bWasRunning = m_bDiscoveryRunning || m_hMaster != 0;
        m_bDiscoveryRunning = false;
        hMaster = m_hMaster;
        m_hMaster = 0;
    }
    if (bWasRunning)
    {
        // Outside the lock: destroying the master and stopping the layers wait for the handler
        // thread, whose callback takes the lock.
        const SDevicesDiscoveryCalls& calls = Calls();
        if (hMaster)
        {
            // The handler is unregistered before the master is destroyed, so no new callback
            // targets a dying master.
            calls.m_pSetHandler(hMaster, nullptr, nullptr);
            calls.m_pDestroyMaster(hMaster);
        }
        calls.m_pStop();
        calls.m_pPhysStop();
        // Whatever a callback queued before it saw the handle gone belongs to the ended run.
        Core_CScopedLock lock(m_lock);
        m_queue.clear();
    }
    if (bUpdateTitle)
        SetModeTitle();
}

void CDevicesDisplay::DiscoveryHandler(FCCOMM_DEVICEID nDeviceId, void* pContext)
{
    CDevicesDisplay* pThis = static_cast<CDevicesDisplay*>(pContext);
    if (!pThis)
        return;
    // The lock is held for the whole query, so StopDiscovery's clearing of the handle is either
    // seen here or waits for it.
    Core_CScopedLock lock(pThis->m_lock);
    if (!pThis->m_hMaster)
        return;
    tagFCCOMM_DEVICEINFO info;
    if (Calls().m_pGetDevice(pThis->m_hMaster, nDeviceId, info) != FCCOMM_RESULT_OK ||
        info.m_addresses.empty())
        return;
    auto queue = [pThis](const Core_CIPAddress& address) {
        std::vector<Core_CIPAddress>& q = pThis->m_queue;
        // The queue is capped at the found maximum, and duplicates are skipped, so a device
        // reported twice is queued once.
        if (q.size() >= GUI2_DEVICES_FOUND_MAX || std::find(q.begin(), q.end(), address) != q.end())
            return;
        q.push_back(address);
    };
    // At most two addresses are queued per device: the entries with the lowest and highest key, or
    // just one when it has a single address.
    queue(info.m_addresses.begin()->second);
    if (info.m_addresses.size() > 1)
        queue(info.m_addresses.rbegin()->second);
}

} // namespace GUI2
