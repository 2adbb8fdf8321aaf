#pragma once
// The device edit display (class="deviceeditdisplay"): one entry of the configured device list.
// The devices display opens it as a child location: "add" (the parameter offers an address, for
// example one found by discovery), "specify" (connect to a typed address; the parameter offers
// one) or the address of a listed device (change it). The address is typed on the number pad
// into "device.address"; "device.default" flips whether the address becomes the default device
// (the one the program connects to at start). "device.accept" (also Enter, through the theme's
// action) checks and applies the entry and goes back; an address that is no strict dotted quad,
// or that would duplicate a listed one, is refused with an error notification and the display
// stays with the typed text.
//
// Addresses are kept in one form: the list holds address values and the default device is
// stored as Core_CIPAddress::ToString gives it, so "192.168.001.020" typed anywhere is the same
// device as "192.168.1.20". The list is saved after every change. Changing the list or the
// default device needs the edit right, and connecting to a typed address the right to select
// a device; both are asked again at every accept, whatever the display looked like when it was
// shown. The typed text is shown as it is, never read as markup.
// The display holds nothing but the default flag; the list belongs to the controller.
// User-interface thread only.

#include "core/NetAddress.h"
#include "core/TString.h"
#include "gui2/Display.h"

namespace GUI
{
class CDeviceList;
}

namespace GUI2
{

// The modes of the display, by location name.
enum
{
    GUI2_DEVICEEDIT_NONE = 0,    // a name that is no listed device: the display goes back
    GUI2_DEVICEEDIT_ADD = 1,     // "add"
    GUI2_DEVICEEDIT_SPECIFY = 2, // "specify"
    GUI2_DEVICEEDIT_EDIT = 3,    // the address of a listed device
};

class CDeviceEditDisplay : public CDisplay
{
public:
    explicit CDeviceEditDisplay(CAppViewHost* pHost);
    ~CDeviceEditDisplay() override;

    // The accept and default commands and focus changes; the rest as a display.
    bool HandleEvent(SEvent& event) override;

    // The default flag as the display shows it.
    bool GetDefaultFlag() const { return m_bDefault; }

    // A strict dotted quad that names a device: four decimal parts 0..255 (leading zeros
    // allowed), and not 0.0.0.0, which the list cannot keep (it stands for "no address"). False
    // (address untouched) otherwise, also for an empty text.
    static bool ParseDeviceAddress(const tstring& sText, Core_CIPAddress& address);
    // The address in the one form the list and the default device use; the text itself when
    // it does not parse.
    static tstring NormaliseAddress(const tstring& sText);

private:
    // The mode of the current location and, in mode edit, the listed address it names.
    int32_t GetMode(Core_CIPAddress* pListed = nullptr);
    void Show();
    void OnShow() override { Show(); }
    void Accept();
    void FlipDefault();
    void UpdateDefaultLook(bool bRedraw);
    void UpdateKeyboard(bool bRedraw);
    // An error notification titled with the typed text; no key, no buttons, no auto-close.
    void ShowError(const tstring& sTitle, const char16_t* pszText);
    // Saves the list; a failure is logged and reported, because the change would not last.
    bool SaveList(GUI::CDeviceList& list);

    bool m_bDefault = false;
};

} // namespace GUI2
