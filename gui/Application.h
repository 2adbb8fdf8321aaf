#pragma once
// The application controller as the program entry and the main window see it: it is made once
// the window stands, started, fed timers, paints, input and notifications by the window
// procedure, asked whether the window may close, and deleted after the message loop. It owns
// the application log and a back buffer of width by height pixels (cairo RGB24 layout) that it
// draws into and presents rectangle by rectangle.
//
// Tests stand in for the controller through SetFactory; everything runs on the "main" thread
// except PostNotify.

#include "core/TString.h"
#include "gui/Logger.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GUI
{
class CSettings;

class CApplication
{
public:
    // Makes a controller: the real one, or what the installed factory makes. Null when it could
    // not be made. The settings are not owned and must outlive the controller.
    typedef std::unique_ptr<CApplication> (*Factory)(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                     int32_t nWidth, int32_t nHeight, CSettings* pSettings);
    static std::unique_ptr<CApplication> Create(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                int32_t nWidth, int32_t nHeight, CSettings* pSettings);
    // Installs a factory (null: the real controller again); answers the previous one.
    static Factory SetFactory(Factory pfnFactory);

    // The application log follows the settings `logtoconsole` and `logfile`.
    CApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape, int32_t nWidth, int32_t nHeight,
                 CSettings* pSettings);
    virtual ~CApplication();
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Draws the first screen and logs "*** GUI Started"; false when the program cannot run
    // (the cause is in the application log).
    virtual bool Start();
    // WM_KEYDOWN, WM_CHAR, WM_LBUTTONDOWN, WM_LBUTTONUP and WM_MOUSEMOVE.
    virtual void OnInput(uint32_t nMsg, uintptr_t wParam, intptr_t lParam);
    // Inside WM_PAINT: presents the back buffer over the paint rectangle's region.
    virtual void OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region);
    // Timer 1 (500 ms) and timer 2 (100 ms).
    virtual void OnPollTimer();
    virtual void OnStatusTimer();
    // WM_GUI_NOTIFY with one of GUI_NOTIFY_*.
    virtual void OnNotify(uintptr_t wParam, intptr_t lParam);
    // Whether the program may close; bFromWindow for a close asked by the window (WM_CLOSE).
    virtual bool MayClose(bool bFromWindow);

    // Posts WM_GUI_NOTIFY to the main window; any thread. false when the window is gone.
    bool PostNotify(uintptr_t wParam, intptr_t lParam);

    Platform_CWindow* GetWindow() const { return m_pWindow; }
    void* GetInstance() const { return m_hInstance; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool IsLandscape() const { return m_bLandscape; }
    CSettings* GetSettings() const { return m_pSettings; }
    CLogger* GetLogger() { return &m_Logger; }
    const char16_t* GetLogSource() const { return u"GUI"; }
    // The ticks of the poll timer so far.
    uint32_t GetTickCounter() const { return m_nTickCounter; }

protected:
    void* m_hInstance;
    Platform_CWindow* m_pWindow;
    int32_t m_nWidth;
    int32_t m_nHeight;
    bool m_bLandscape;
    CSettings* m_pSettings;
    CLogger m_Logger;
    bool m_bKioskActive;
    uint32_t m_nTickCounter = 0;
    std::vector<uint32_t> m_BackBuffer; // 0x00RRGGBB, m_nWidth pixels a row
};
} // namespace GUI
