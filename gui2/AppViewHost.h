#pragma once
// What the view asks of the controller that owns it, and nothing more: the documents of the
// current device, the settings, texts, rights, the device list and a few actions. No file of
// the view includes the controller's header; every question goes through this interface. The
// controller implements it (tests put a fake in its place); the view never owns the host, and
// the host must outlive the view or detach itself first (CAppView::SetHost(nullptr)).
//
// Every operation has a do-nothing default: no documents, no rights, nothing sent, texts that
// are their keys. CNullAppViewHost is that default as an object: an element without a host asks
// it (CElement::Host), so the view never tests for a missing host.
//
// Documents answered here are borrowed for the current call only: the controller replaces
// them whole when a new one arrives. Everything runs on the user-interface thread.

#include <cstdint>
#include <memory>

#include "core/FileTime.h"
#include "core/LogStream.h"
#include "core/TString.h"

namespace GUI
{
class CFramework;
class CNavigation;
class CDashboard;
class CUser;
class CWebRequestQueue;
class CDeviceList;
class CTag;
class CUnit;
} // namespace GUI

namespace GUI2
{

class CAppViewHost
{
public:
    virtual ~CAppViewHost() = default;

    // Posts WM_GUI_NOTIFY with these values to the main window; false when it is gone.
    virtual bool PostNotify(uintptr_t wParam, intptr_t lParam);
    // Ends the message loop with the exit code.
    virtual void QuitMessageLoop(int32_t nExitCode);

    // Null when not available.
    virtual const GUI::CFramework* GetFramework() const { return nullptr; }
    virtual const GUI::CNavigation* GetNavigation() const { return nullptr; }
    virtual const GUI::CDashboard* GetDashboard() const { return nullptr; }
    virtual const GUI::CUser* GetUser() const { return nullptr; }
    // Nobody is logged in only until the automatic login asked for answers (the device forgot the
    // key): whether the user who was there comes back is not decided yet.
    virtual bool IsUserUndecided() const { return false; }
    // The logged-in user's key, or the empty text without user.
    virtual tstring GetUserKey() const;
    // Null when requests cannot be sent.
    virtual GUI::CWebRequestQueue* GetRequestQueue() { return nullptr; }
    // The id of the language in use (an id of the framework's language list); 0 for none.
    virtual int32_t GetLanguage() const { return 0; }
    // The user-interface text of the key; the key itself when none is stored.
    virtual tstring GetText(const tstring& sKey) const { return sKey; }
    // The application log and the source name its view lines carry; never null (the default
    // log discards everything).
    virtual Core_CLogStream* GetLogger();
    virtual const char16_t* GetLogSource() const { return u"GUI"; }

    // ---- Settings the view follows ----
    // The setting `home` names the device list.
    virtual bool IsDeviceListHome() const { return false; }
    // The setting `showsysteminfo`.
    virtual bool IsSystemInfoShown() const { return false; }
    // The setting `border`: the window has a frame of its own (with its own close button).
    virtual bool HasWindowBorder() const { return false; }
    // The setting `kioskpin`; empty when none is stored or it could not be read (then no PIN
    // leaves kiosk mode).
    virtual tstring GetKioskPin() const { return tstring(); }

    // ---- Devices ----
    // A device connection in the running state.
    virtual bool IsRunning() const { return false; }
    // Connects to the address; the empty address leads to the device list.
    virtual void SelectDevice(const tstring& sAddress);
    // The configured device list (changes are saved by its own Save); null without one.
    virtual GUI::CDeviceList* GetDeviceList() { return nullptr; }
    // The device connected to at start; empty for none.
    virtual const tstring& GetDefaultDevice() const;
    // Stores the default device (empty: none).
    virtual void SetDefaultDevice(const tstring& sAddress);

    // ---- User and modes ----
    // The user document becomes the logged-in user (null: nobody); nLanguage -1 keeps the
    // language. The default drops the user.
    virtual void SetUser(std::unique_ptr<GUI::CUser> pUser, int32_t nLanguage);
    // Turns kiosk mode on or off (with its navigation and notification).
    virtual void SetKioskMode(bool bOn);

    // ---- Rights and visibility (all false by default) ----
    virtual bool IsLoginRequired() const { return false; }
    virtual bool MaySelectDevice() const { return false; }
    virtual bool MayBrowseDevices() const { return false; }
    virtual bool MayEditDevices() const { return false; }
    // Editing the device list is refused only for want of a user with the seal-lock level: a
    // login with that level would allow it.
    virtual bool MayEditDevicesAfterLogin() const { return false; }
    // bFromWindow: the window asks (WM_CLOSE); false for the view's close button.
    virtual bool MayClose(bool bFromWindow);
    virtual bool IsLoginVisible() const { return false; }
    virtual bool IsAlarmButtonVisible() const { return false; }
    // False for a null tag.
    virtual bool MayWriteTag(const GUI::CTag* pTag) const;
    virtual bool MayAcknowledgeAlarms() const { return false; }
    virtual bool MayPrintReport() const { return false; }

    // ---- Units ----
    // Null without a units document or for an unknown id.
    virtual const GUI::CUnit* FindUnit(int32_t nUnitId) const;
    // An enumeration of exactly two values "0" and "1"; pbOn (may be null) tells whether the
    // text (null: empty) is the second's text; ppUnit (may be null) receives the unit.
    virtual bool IsTwoStateEnum(int32_t nUnitId, const char16_t* pszValue, bool* pbOn, const GUI::CUnit** ppUnit) const;

    // ---- Dashboard reads ----
    // Reads of the dashboard are numbered as they are sent (a wrapping count that skips 0).
    // Reads it now rather than at its next poll, as after an order that changed what it shows (a
    // read still out is given up): the number of that read, 0 when none could be sent (no
    // running connection).
    virtual uint32_t ReadDashboardAgain() { return 0; }
    // The number of the read whose answer is the dashboard held now; 0 before the first.
    virtual uint32_t GetDashboardRead() const { return 0; }

    // Milliseconds of a wrapping monotonic clock (hookable for tests).
    virtual uint32_t GetTickCount() const { return Core_GetTickCount(); }
    // While an input (a press, its release, a key) is handled: when it happened, on the clock
    // of GetTickCount; earlier than now when it waited while the program was busy. Outside
    // input: GetTickCount.
    virtual uint32_t GetInputTime() const { return GetTickCount(); }
};

// The host of a view that has none: every default above.
class CNullAppViewHost final : public CAppViewHost
{
public:
    // The one instance; lives for the whole process.
    static CNullAppViewHost& Instance();
};

} // namespace GUI2
