#pragma once
// What the application view asks of the controller that owns it, and nothing more: the
// documents of the current device, the settings, texts, rights and a few actions. The
// controller implements it (tests put a fake in its place); the view never owns the host, and
// the host must outlive the view or detach itself first (CAppView::SetHost(nullptr)).
//
// Documents answered here are borrowed for the current call only: the controller replaces
// them whole when a new one arrives. Everything runs on the user-interface thread.

#include <cstdint>

#include "core/FileTime.h"
#include "core/TString.h"

namespace GUI
{
class CFramework;
class CNavigation;
class CDashboard;
class CUser;
class CSettings;
class CWebRequestQueue;
} // namespace GUI

namespace GUI2
{

class CAppViewHost
{
public:
    virtual ~CAppViewHost() = default;

    // Posts WM_GUI_NOTIFY with these values to the main window; false when it is gone.
    virtual bool PostNotify(uintptr_t wParam, intptr_t lParam) = 0;
    // Ends the message loop with the exit code.
    virtual void QuitMessageLoop(int32_t nExitCode) = 0;

    // Null when not available (the settings are always there in the program).
    virtual const GUI::CSettings* GetSettings() const = 0;
    virtual const GUI::CFramework* GetFramework() const = 0;
    virtual const GUI::CNavigation* GetNavigation() const = 0;
    virtual const GUI::CDashboard* GetDashboard() const = 0;
    virtual const GUI::CUser* GetUser() const = 0;
    // Null when requests cannot be sent.
    virtual GUI::CWebRequestQueue* GetRequestQueue() = 0;
    // The id of the language in use (an id of the framework's language list).
    virtual int32_t GetLanguage() const = 0;
    // The user-interface text of the key; the key itself when none is stored.
    virtual tstring GetText(const tstring& sKey) const = 0;

    // A device connection in the running state.
    virtual bool IsRunning() const = 0;
    // Connects to the address; the empty address leads to the device list.
    virtual void SelectDevice(const tstring& sAddress) = 0;
    // The user document becomes the logged-in user (owned by the controller from then on; null:
    // nobody); nLanguage -1 keeps the language.
    virtual void SetUser(GUI::CUser* pUser, int32_t nLanguage) = 0;

    // Rights and visibility of the bar buttons.
    virtual bool IsLoginRequired() const = 0;
    virtual bool MaySelectDevice() const = 0;
    // bFromWindow: the window asks (WM_CLOSE); false for the view's close button.
    virtual bool MayClose(bool bFromWindow) = 0;
    virtual bool IsLoginVisible() const = 0;
    virtual bool IsAlarmButtonVisible() const = 0;

    // Milliseconds of a wrapping monotonic clock (hookable for tests).
    virtual uint32_t GetTickCount() const { return Core_GetTickCount(); }
};

} // namespace GUI2
