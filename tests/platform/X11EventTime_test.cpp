// The window system on a real X server: a private Xvfb display, input made with XTest while the
// loop thread is held, then handled. An input's age must be counted from when it was made on the
// server, not from when the held loop read it. Skips, saying why, where Xvfb is not installed.

#include "platform/ServerTime.h"
#include "platform/Window.h"
#include "platform/X11EventTime.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

bool IsOnPath(const char* pszProgram)
{
    const char* pszPath = getenv("PATH");
    std::string sPath = pszPath ? pszPath : "/usr/bin:/bin";
    size_t nStart = 0;
    while (nStart <= sPath.size())
    {
        const size_t nEnd = std::min(sPath.find(':', nStart), sPath.size());
        const std::string sFile = sPath.substr(nStart, nEnd - nStart) + "/" + pszProgram;
        if (access(sFile.c_str(), X_OK) == 0)
            return true;
        nStart = nEnd + 1;
    }
    return false;
}

// A private Xvfb for this process: it tells its display number through a pipe once it accepts
// connections.
class CPrivateXServer
{
public:
    // Empty on success, else why there is no server.
    std::string Start()
    {
        if (!IsOnPath("Xvfb"))
            return "Xvfb is not installed";
        int fds[2];
        if (pipe(fds) != 0)
            return "no pipe";
        m_pid = fork();
        if (m_pid == 0)
        {
            close(fds[0]);
            const std::string sFd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", sFd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
        {
            close(fds[0]);
            return "no fork";
        }
        std::string sNumber;
        // Bounded: a server that never answers fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                break;
            sNumber += c;
        }
        close(fds[0]);
        if (sNumber.empty())
            return "Xvfb did not start";
        m_sDisplay = ":" + sNumber;
        return {};
    }
    ~CPrivateXServer() { Stop(); }
    void Stop()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    const std::string& Display() const { return m_sDisplay; }

private:
    pid_t m_pid = -1;
    std::string m_sDisplay;
};

CPrivateXServer g_server;
std::string g_sNoServer;

constexpr uintptr_t X11_GUARD_TIMER = 999;
constexpr uintptr_t POLL_TIMER = 1;

// What the procedure does with a message; the window system allows one procedure per window.
std::function<void(Platform_CWindow*, uint32_t, uintptr_t, intptr_t)> g_onMessage;

intptr_t ServerProc(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    if (nMsg == WM_TIMER && wParam == X11_GUARD_TIMER)
    {
        ADD_FAILURE() << "the loop did not end in time";
        Platform_GetSdlWindowSystem().PostQuitMessage(-1);
        return 0;
    }
    if (g_onMessage)
        g_onMessage(pWindow, nMsg, wParam, lParam);
    return pWindow->DefWindowProc(nMsg, wParam, lParam);
}

class WindowOnXServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One window system per process, opened once: open already, it is on another display.
        if (SDL_WasInit(SDL_INIT_VIDEO))
        {
            g_sNoServer = "this process's window system is already open on another display";
            return;
        }
        g_sNoServer = g_server.Start();
        if (!g_sNoServer.empty())
            return;
        setenv("DISPLAY", g_server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The window system stays on this display for the rest of the process, so the server
        // does too (it ends with the process), and the other window suites run on it as on any
        // real display.
        setenv("TARVO_TEST_VIDEODRIVER", "x11", 1);
    }

    void SetUp() override
    {
        if (!g_sNoServer.empty())
            GTEST_SKIP() << g_sNoServer;
        m_pDisplay = XOpenDisplay(g_server.Display().c_str());
        ASSERT_TRUE(m_pDisplay);
        int nEvent = 0, nError = 0, nMajor = 0, nMinor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_pDisplay, &nEvent, &nError, &nMajor, &nMinor));
        Platform_WindowOptions options;
        options.nX = 0;
        options.nY = 0;
        options.nWidth = 200;
        options.nHeight = 100;
        std::u16string sError;
        m_pWindow = System().CreateWindow(options, ServerProc, &sError);
        ASSERT_TRUE(m_pWindow) << std::string(sError.begin(), sError.end());
        m_pWindow->Show(PLATFORM_SW_SHOW);
        // Input reaches the window only once the server shows it.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* pSdl = nullptr;
        for (uint32_t id = 1; id < 1000; ++id)
            if (SDL_GetWindowFromID(id))
                pSdl = SDL_GetWindowFromID(id);
        ASSERT_TRUE(pSdl && SDL_GetWindowWMInfo(pSdl, &info));
        const ::Window xWindow = info.info.x11.window;
        g_onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t wParam, intptr_t) {
            XWindowAttributes attributes{};
            if (nMsg == WM_TIMER && wParam == POLL_TIMER && XGetWindowAttributes(m_pDisplay, xWindow, &attributes) &&
                attributes.map_state == IsViewable)
                System().PostQuitMessage(0);
        };
        m_pWindow->SetTimer(POLL_TIMER, 5);
        ASSERT_EQ(0, RunUntilQuit());
        m_pWindow->KillTimer(POLL_TIMER);
        g_onMessage = nullptr;
    }
    void TearDown() override
    {
        g_onMessage = nullptr;
        m_pWindow.reset();
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    static Platform_CWindowSystem& System() { return Platform_GetSdlWindowSystem(); }

    int32_t RunUntilQuit()
    {
        m_pWindow->SetTimer(X11_GUARD_TIMER, 30000);
        const int32_t n = System().RunMessageLoop();
        m_pWindow->KillTimer(X11_GUARD_TIMER);
        return n;
    }

    // A tap on the window and a key, made on the server at once.
    void MakeInput()
    {
        XTestFakeMotionEvent(m_pDisplay, 0, 100, 50, CurrentTime);
        XTestFakeButtonEvent(m_pDisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_pDisplay, 1, False, CurrentTime);
        const KeyCode key = XKeysymToKeycode(m_pDisplay, XK_Return);
        XTestFakeKeyEvent(m_pDisplay, key, True, CurrentTime);
        XTestFakeKeyEvent(m_pDisplay, key, False, CurrentTime);
        XSync(m_pDisplay, False);
    }

    Display* m_pDisplay = nullptr;
    std::unique_ptr<Platform_CWindow> m_pWindow;
};

// What the raw events SDL hands over tell; the touch events cannot be made on a virtual server
// (XTest has no touch), so they are made here as the extension delivers them.
TEST(X11EventTime, ReadsTheServersStampWhereAnEventHasOne)
{
    constexpr int XI_OPCODE = 131;
    XIDeviceEvent device{};
    device.time = 777;
    struct Case
    {
        const char* pszName;
        int nType;            // core type, or GenericEvent
        bool bSent;           // sent by another client
        int nExtension;       // of a generic event
        int nEvType;          // of a generic event
        int nOpcode;          // the extension's opcode as the window system knows it
        Platform_SX11EventTime expected;
    };
    const Case cases[] = {
        {"a button", ButtonPress, false, 0, 0, XI_OPCODE, {true, true, 1234, true, false, 0}},
        {"a key", KeyRelease, false, 0, 0, XI_OPCODE, {true, true, 1234, true, false, 0}},
        {"a motion", MotionNotify, false, 0, 0, XI_OPCODE, {true, true, 1234, true, false, 0}},
        {"the pointer came in", EnterNotify, false, 0, 0, XI_OPCODE, {true, true, 1234, true, false, 0}},
        {"a button another client sent", ButtonPress, true, 0, 0, XI_OPCODE, {true, false, 0, false, false, 0}},
        {"a property change: the clock, no input", PropertyNotify, false, 0, 0, XI_OPCODE,
         {true, true, 1234, false, false, 0}},
        {"an exposure has no time", Expose, false, 0, 0, XI_OPCODE, {true, false, 0, false, false, 0}},
        {"a touch", GenericEvent, false, XI_OPCODE, XI_TouchBegin, XI_OPCODE,
         {true, true, 777, true, true, PLATFORM_INPUT_TOUCH}},
        {"a touch's end", GenericEvent, false, XI_OPCODE, XI_TouchEnd, XI_OPCODE,
         {true, true, 777, true, true, PLATFORM_INPUT_TOUCH}},
        {"a raw motion: the clock, no input", GenericEvent, false, XI_OPCODE, XI_RawMotion, XI_OPCODE,
         {true, true, 777, false, false, 0}},
        {"another extension's event", GenericEvent, false, XI_OPCODE + 1, XI_TouchBegin, XI_OPCODE,
         {true, false, 0, false, false, 0}},
        {"the extension not known", GenericEvent, false, XI_OPCODE, XI_TouchBegin, 0,
         {true, false, 0, false, false, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        SDL_SysWMmsg msg{};
        msg.subsystem = SDL_SYSWM_X11;
        XEvent& x = msg.msg.x11.event;
        x.type = c.nType;
        x.xany.send_event = c.bSent;
        if (c.nType == GenericEvent)
        {
            x.xcookie.extension = c.nExtension;
            x.xcookie.evtype = c.nEvType;
            x.xcookie.data = &device;
        }
        else if (c.nType == ButtonPress)
            x.xbutton.time = 1234;
        else if (c.nType == KeyRelease)
            x.xkey.time = 1234;
        else if (c.nType == MotionNotify)
            x.xmotion.time = 1234;
        else if (c.nType == EnterNotify)
            x.xcrossing.time = 1234;
        else if (c.nType == PropertyNotify)
            x.xproperty.time = 1234;
        const Platform_SX11EventTime t = Platform_ReadX11EventTime(&msg, c.nOpcode);
        EXPECT_EQ(t.bX11, c.expected.bX11);
        EXPECT_EQ(t.bHasTime, c.expected.bHasTime);
        if (c.expected.bHasTime)
        {
            EXPECT_EQ(t.nServerMs, c.expected.nServerMs);
        }
        EXPECT_EQ(t.bInput, c.expected.bInput);
        EXPECT_EQ(t.bTranslatedBefore, c.expected.bTranslatedBefore);
        EXPECT_EQ(t.nKinds, c.expected.nKinds);
    }
    SDL_SysWMmsg other{};
    other.subsystem = SDL_SYSWM_WAYLAND;
    EXPECT_FALSE(Platform_ReadX11EventTime(&other, XI_OPCODE).bX11);
    EXPECT_FALSE(Platform_ReadX11EventTime(nullptr, XI_OPCODE).bX11);
}

// The loop thread is held while the operator taps: the press must be timed from the tap, or the
// press rules (repeat guard, the press that changed the screen) see two taps a held second
// apart as far apart as the thread was late for the second.
TEST_F(WindowOnXServerTest, InputMadeWhileTheLoopWasHeldIsAsOldAsTheHold)
{
    constexpr uint32_t HOLD_MS = 1000;
    // The server's and the program's clocks agree to a millisecond or two; what is measured here
    // is a second.
    constexpr uint32_t SLACK_MS = 30;
    std::vector<std::pair<uint32_t, uint32_t>> ages;
    g_onMessage = [&](Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t, intptr_t) {
        if (nMsg == WM_MOUSEMOVE || nMsg == WM_LBUTTONDOWN || nMsg == WM_LBUTTONUP || nMsg == WM_KEYDOWN ||
            nMsg == WM_KEYUP)
            ages.emplace_back(nMsg, pWindow->GetMessageAge());
        if (nMsg == WM_KEYUP)
            System().PostQuitMessage(0);
    };
    MakeInput();
    // The hold itself: the loop thread does not read the display meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
    ASSERT_EQ(0, RunUntilQuit());
    std::vector<uint32_t> kinds;
    for (const auto& a : ages)
        kinds.push_back(a.first);
    for (uint32_t nMsg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), nMsg), kinds.end()) << "no message 0x" << std::hex << nMsg;
    for (const auto& [nMsg, nAge] : ages)
    {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << nMsg);
        EXPECT_GE(nAge, HOLD_MS - SLACK_MS);
        // Not a stamp of another clock.
        EXPECT_LT(nAge, 60000u);
    }
}

} // namespace
