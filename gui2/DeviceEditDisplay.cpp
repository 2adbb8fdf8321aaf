#include "gui2/DeviceEditDisplay.h"

#include "gui/model/DeviceList.h"
#include "gui2/AppView.h"

namespace GUI2
{

namespace
{

const char16_t* const g_pszInvalidAddress = u"Invalid IP-address specified. Make sure the IP-address has the "
                                            u"syntax 'xxx.xxx.xxx.xxx' and the numbers "
                                            u"are in the range 0..255 (e.g. '192.168.1.100').";
const char16_t* const g_pszAddExists =
    u"Unable to add device. The specified IP-address already exists in the list.";
const char16_t* const g_pszChangeExists =
    u"Unable to change IP-address. The specified IP-address already exists in the list.";
const char16_t* const g_pszNotAllowed = u"Unable to change the device list. Editing devices is not allowed.";
const char16_t* const g_pszSelectNotAllowed = u"Unable to connect to the device. Selecting devices is not allowed.";
const char16_t* const g_pszNotSaved =
    u"Unable to save the device list. The change is lost when the program ends.";

// The same device: equal address values when both parse, else equal texts without case (a
// stored default of another form, or none).
bool SameDevice(const tstring& sA, const tstring& sB)
{
    Core_CIPAddress a;
    Core_CIPAddress b;
    if (CDeviceEditDisplay::ParseDeviceAddress(sA, a) && CDeviceEditDisplay::ParseDeviceAddress(sB, b))
        return a == b;
    return !sA.IsEmpty() && sA.Equals(sB, true);
}

tstring AddressText(const Core_CIPAddress& address)
{
    tstring s;
    address.ToString(s);
    return s;
}

} // namespace

CDeviceEditDisplay::CDeviceEditDisplay(CAppViewHost* pHost) : CDisplay(pHost) {}

CDeviceEditDisplay::~CDeviceEditDisplay() = default;

bool CDeviceEditDisplay::ParseDeviceAddress(const tstring& sText, Core_CIPAddress& address)
{
    Core_CIPAddress parsed;
    if (sText.IsEmpty() || parsed.Parse(sText.c_str()) != CORE_RESULT_OK || parsed.GetAddress() == 0)
        return false;
    address = parsed;
    return true;
}

tstring CDeviceEditDisplay::NormaliseAddress(const tstring& sText)
{
    Core_CIPAddress address;
    return ParseDeviceAddress(sText, address) ? AddressText(address) : sText;
}

int32_t CDeviceEditDisplay::GetMode(Core_CIPAddress* pListed)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return GUI2_DEVICEEDIT_NONE;
    const tstring& sName = pView->GetLocationName();
    if (sName.Equals(u"add", true))
        return GUI2_DEVICEEDIT_ADD;
    if (sName.Equals(u"specify", true))
        return GUI2_DEVICEEDIT_SPECIFY;
    Core_CIPAddress address;
    GUI::CDeviceList* pList = Host().GetDeviceList();
    if (!pList || !ParseDeviceAddress(sName, address) || !pList->Contains(address))
        return GUI2_DEVICEEDIT_NONE;
    if (pListed)
        *pListed = address;
    return GUI2_DEVICEEDIT_EDIT;
}

bool CDeviceEditDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_COMMAND:
        if (!event.m_pSource)
            break;
        if (event.m_pSource->GetName().Equals(u"device.accept", true))
        {
            // A double tap, or Enter right after the tap, saves once.
            if (TakeOrderPress(u"device"))
                Accept();
            return true;
        }
        if (event.m_pSource->GetName().Equals(u"device.default", true))
        {
            FlipDefault();
            return true;
        }
        break;
    case GUI2_EVENT_FOCUS_CHANGED:
        // Not taken: the edits follow the focus by the same event.
        if (IsVisible())
            UpdateKeyboard(true);
        break;
    default:
        break;
    }
    return CDisplay::HandleEvent(event);
}

void CDeviceEditDisplay::Show()
{
    CAppView* pView = GetAppView();
    Core_CIPAddress listed;
    const int32_t nMode = GetMode(&listed);
    // A device removed meanwhile, or a name that never was one: nothing to edit here; nor is
    // there for an operator who may not change the list.
    if (nMode == GUI2_DEVICEEDIT_NONE || (nMode != GUI2_DEVICEEDIT_SPECIFY && !Host().MayEditDevices()))
    {
        if (pView)
            pView->GoBack();
        return;
    }
    const bool bEdit = nMode == GUI2_DEVICEEDIT_EDIT;
    const tstring sAddress =
        bEdit ? AddressText(listed) : (pView ? pView->GetLocationParameter() : tstring());
    SetStateByName(u"device.edit.mode",
                   bEdit ? u"edit" : (nMode == GUI2_DEVICEEDIT_ADD ? u"add" : u"specify"), true);
    // The location bar names what is done here; an edited device by its address.
    if (pView)
        pView->SetTitle(bEdit ? sAddress : Translate(nMode == GUI2_DEVICEEDIT_ADD ? u"add" : u"specify"));

    SEvent activate(GUI2_EVENT_ACTIVATE);
    SendEventByName(u"device.address", activate);
    SetTextByName(u"device.address", sAddress, 1);

    m_bDefault = !sAddress.IsEmpty() && SameDevice(sAddress, Host().GetDefaultDevice());
    UpdateDefaultLook(true);
    UpdateKeyboard(true);
}

void CDeviceEditDisplay::FlipDefault()
{
    m_bDefault = !m_bDefault;
    UpdateDefaultLook(true);
}

void CDeviceEditDisplay::UpdateDefaultLook(bool bRedraw)
{
    SetStateByName(u"device.default", m_bDefault ? u"on" : u"off", bRedraw);
    SetTextByName(u"device.default.text", Translate(m_bDefault ? u"yes" : u"no"), bRedraw ? 1 : 0);
}

void CDeviceEditDisplay::UpdateKeyboard(bool bRedraw)
{
    CAppView* pView = GetAppView();
    CElement* pFocus = pView ? pView->GetFocusElement() : nullptr;
    const bool bAddress =
        pFocus && pFocus->GetName().Equals(u"device.address", true) && pFocus->IsInside(this);
    if (bAddress)
        SetStateByName(u"keyboard", u"keyboard.numpad", bRedraw);
    SetVisibleByName(u"keyboard", bAddress, bRedraw);
}

void CDeviceEditDisplay::ShowError(const tstring& sTitle, const char16_t* pszText)
{
    if (CAppView* pView = GetAppView())
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, sTitle, pszText, tstring());
}

bool CDeviceEditDisplay::SaveList(GUI::CDeviceList& list)
{
    const CORE_RESULT nResult = list.Save();
    if (nResult == CORE_RESULT_OK)
        return true;
    Host().GetLogger()->LogError(Host().GetLogSource(), u"The device list could not be saved (%s).",
                                 Core_GetResultNameW(nResult));
    return false;
}

void CDeviceEditDisplay::Accept()
{
    CAppView* pView = GetAppView();
    CAppViewHost& host = Host();
    Core_CIPAddress oldAddress;
    const int32_t nMode = GetMode(&oldAddress);
    if (nMode == GUI2_DEVICEEDIT_NONE)
    {
        if (pView)
            pView->GoBack();
        return;
    }

    tstring sTyped;
    if (CElement* pAddress = FindByName(u"device.address"))
    {
        STextEvent get(GUI2_EVENT_GET_TEXT);
        pAddress->HandleEvent(get);
        sTyped = get.m_sText;
    }

    const tstring sOld = nMode == GUI2_DEVICEEDIT_EDIT ? AddressText(oldAddress) : tstring();
    const tstring& sDefault = host.GetDefaultDevice();
    const bool bWasDefault = !sOld.IsEmpty() && SameDevice(sOld, sDefault);
    // Enter presses the accept button whatever the display showed, and the right may have gone
    // (a log-out, kiosk mode) since: it is asked now. Connecting to a typed address needs no
    // edit right, unless the default device changes with it.
    const bool bTouchesDefault = bWasDefault || m_bDefault;
    if ((nMode != GUI2_DEVICEEDIT_SPECIFY || bTouchesDefault) && !host.MayEditDevices())
    {
        host.GetLogger()->LogWarning(host.GetLogSource(),
                                     u"Device edit refused: editing devices is not allowed.");
        ShowError(sTyped, g_pszNotAllowed);
        return;
    }
    // Connecting to a typed address is choosing a device, with the right of every other choice.
    if (nMode == GUI2_DEVICEEDIT_SPECIFY && !host.MaySelectDevice())
    {
        host.GetLogger()->LogWarning(host.GetLogSource(),
                                     u"Device edit refused: selecting devices is not allowed.");
        ShowError(sTyped, g_pszSelectNotAllowed);
        return;
    }

    Core_CIPAddress address;
    if (!ParseDeviceAddress(sTyped, address))
    {
        ShowError(sTyped, g_pszInvalidAddress);
        return;
    }
    const tstring sNew = AddressText(address);

    GUI::CDeviceList* pList = host.GetDeviceList();
    if (nMode == GUI2_DEVICEEDIT_ADD)
    {
        if (!pList || pList->Contains(address))
        {
            ShowError(sTyped, g_pszAddExists);
            return;
        }
        pList->Add(address);
        if (!SaveList(*pList))
            ShowError(sTyped, g_pszNotSaved);
    }
    else if (nMode == GUI2_DEVICEEDIT_EDIT && address != oldAddress)
    {
        if (!pList || pList->Contains(address))
        {
            ShowError(sTyped, g_pszChangeExists);
            return;
        }
        pList->ChangeAddress(oldAddress, address);
        if (!SaveList(*pList))
            ShowError(sTyped, g_pszNotSaved);
    }

    // The default device is kept in the list's form, so that it matches its device however
    // the address was typed.
    if (bTouchesDefault)
        host.SetDefaultDevice(m_bDefault ? sNew : tstring());

    if (nMode == GUI2_DEVICEEDIT_SPECIFY)
    {
        // Selecting starts a new connection with a new history: going back after it would
        // leave the starting display for a location of the old device.
        host.SelectDevice(sNew);
        return;
    }
    // A step back, not a new entry: Back from the list then leads where the operator came
    // from, never into this form again.
    if (pView)
        pView->GoBack();
}

} // namespace GUI2
