#pragma once
// Stand-ins for the screen and the controller, so that the start-up and the window procedure
// run without a display: every call is recorded for the test to read.

#include "gui/app/Application.h"
#include "platform/Window.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct Test_SMessageBox
{
    std::u16string sText;
    std::u16string sCaption;
    uint32_t nIcon;
};

class Test_CFakeWindow : public Platform_CWindow
{
public:
    Test_CFakeWindow(const Platform_WindowOptions& options, Platform_WindowProc pfnProc);

    bool PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) override;
    intptr_t DefWindowProc(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) override;
    void Destroy() override;
    bool IsDestroyed() const override { return m_bDestroyed; }
    void Show(int32_t nShowCommand) override { m_ShowCommands.push_back(nShowCommand); }
    void Update() override;
    bool SetTimer(uintptr_t nId, uint32_t nMs) override;
    bool KillTimer(uintptr_t nId) override;
    void Invalidate(const Platform_Rect* pRect) override;
    void BeginPaint(Platform_PaintInfo& paint) override;
    void EndPaint(const Platform_PaintInfo&) override { ++m_nEndPaints; }
    bool Present(const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride, const Platform_Rect* pRects,
                 size_t nCount) override;
    void FillRect(const Platform_Rect& rect, uint32_t nRGB) override { m_Fills.push_back({rect, nRGB}); }
    void GetClientSize(int32_t& nWidth, int32_t& nHeight) const override;
    bool SetClientSize(int32_t nWidth, int32_t nHeight) override;
    void GetPosition(int32_t& nX, int32_t& nY) const override;
    void SetAlwaysOnTop(bool bOnTop) override { m_Options.bAlwaysOnTop = bOnTop; }
    uint32_t GetMessageAge() const override { return m_nMessageAge; }

    // Sends a message to the window procedure as the loop would.
    intptr_t Send(uint32_t nMsg, uintptr_t wParam = 0, intptr_t lParam = 0);

    Platform_WindowOptions m_Options;
    Platform_WindowProc m_pfnProc;
    // What GetMessageAge answers (the age of the input a test sends).
    uint32_t m_nMessageAge = 0;
    bool m_bDestroyed = false;
    std::vector<int32_t> m_ShowCommands;
    int m_nUpdates = 0;
    std::vector<std::pair<uintptr_t, uint32_t>> m_TimerCalls; // every SetTimer, in order
    std::vector<uintptr_t> m_KilledTimers;                     // every KillTimer, in order
    std::vector<Platform_Rect> m_Invalid;
    int m_nEndPaints = 0;
    std::vector<std::pair<Platform_Rect, uint32_t>> m_Fills;
    std::vector<Platform_Rect> m_Presented;
    int m_nPresents = 0;      // Present calls that presented
    int m_nInvalidations = 0; // Invalidate calls
    uint32_t m_nFirstPresentedPixel = 0;
    std::vector<std::pair<int32_t, int32_t>> m_ClientSizeCalls;
    std::mutex m_Lock;
    struct Posted
    {
        uint32_t nMsg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Posted> m_Posted;
};

class Test_CFakeWindowSystem : public Platform_CWindowSystem
{
public:
    std::unique_ptr<Platform_CWindow> CreateWindow(const Platform_WindowOptions& options, Platform_WindowProc pfnProc,
                                                   std::u16string* pError) override;
    int32_t RunMessageLoop() override;
    void PostQuitMessage(int32_t nExitCode) override;
    void ServeDescriptor(int fd, std::function<void()> onReadable) override;
    bool GetPrimaryScreenSize(int32_t& nWidth, int32_t& nHeight) override;
    void MessageBox(Platform_CWindow* pOwner, const char16_t* pszText, const char16_t* pszCaption,
                    uint32_t nIcon) override;
    void ShowPointer(bool bShow) override { m_PointerCalls.push_back(bShow); }
    PLATFORM_ROTATE_RESULT RotateScreen(int32_t nDegrees, int32_t* pnError) override;
    std::u16string ShowTaskbar(bool bShow) override;

    // What the next calls answer.
    bool m_bFailCreate = false;
    PLATFORM_ROTATE_RESULT m_RotateResult = PLATFORM_ROTATE_OK;
    int32_t m_nRotateError = 0;
    int32_t m_nScreenWidth = 1024;
    int32_t m_nScreenHeight = 600;
    // Runs inside RunMessageLoop (the loop then ends with the last quit code, or 0).
    std::function<void()> m_fnLoop;

    // What happened.
    Test_CFakeWindow* m_pLastWindow = nullptr;
    std::vector<Platform_WindowOptions> m_Created;
    int m_nLoopRuns = 0;
    std::vector<int32_t> m_Quits;
    std::vector<int> m_ServedFds;
    std::vector<Test_SMessageBox> m_Boxes;
    std::vector<bool> m_PointerCalls;
    std::vector<int32_t> m_Rotations;
    std::vector<bool> m_TaskbarCalls;
};

// A controller that records what the window procedure hands it.
class Test_CFakeApplication : public GUI::CApplication
{
public:
    using GUI::CApplication::CApplication;
    ~Test_CFakeApplication() override;
    bool Start() override;
    void OnInput(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nAgeMs = 0) override;
    void OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region) override;
    void OnPollTimer() override { ++m_nPollTicks; }
    void OnStatusTimer() override { ++m_nStatusTicks; }
    void OnNotify(uintptr_t wParam, intptr_t lParam) override { m_Notifies.push_back({wParam, lParam}); }
    bool MayClose(bool bFromWindow) override;
    using GUI::CApplication::IsKioskActive;

    struct SNotification
    {
        int32_t nType;
        tstring sTitle;
        tstring sText;
    };
    std::vector<SNotification> m_Notifications;

protected:
    void ViewShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText, int32_t,
                              int32_t) override
    {
        m_Notifications.push_back({nType, sTitle, sText});
    }

public:
    struct Input
    {
        uint32_t nMsg;
        uintptr_t wParam;
        intptr_t lParam;
        uint32_t nAgeMs;
    };
    std::vector<Input> m_Inputs;
    int m_nPollTicks = 0;
    int m_nStatusTicks = 0;
    std::vector<std::pair<uintptr_t, intptr_t>> m_Notifies;
    std::vector<std::pair<Platform_Rect, std::vector<Platform_Rect>>> m_Paints;
    std::vector<bool> m_CloseQuestions;
};

// What the fake controllers share with the test: the settings for the next one and what the
// last one saw.
struct Test_SFakeApplicationState
{
    bool bStartResult = true;
    bool bMayClose = true;
    Test_CFakeApplication* pLive = nullptr; // the controller while it lives
    int nCreated = 0;
    int nDestroyed = 0;
    bool bLandscape = false;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // The window system's task-bar calls seen when the controller was deleted (shutdown order).
    size_t nTaskbarCallsAtDestruction = 0;
    Test_CFakeWindowSystem* pSystem = nullptr;
};
extern Test_SFakeApplicationState g_TestApp;

// The factory to install with GUI::CApplication::SetFactory.
std::unique_ptr<GUI::CApplication> Test_MakeFakeApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                            int32_t nWidth, int32_t nHeight, GUI::CSettings* pSettings);
