// The real window system on SDL's offscreen driver: no display is needed, and the loop, the
// timers, posting, painting and input translation run exactly as on a screen. Input is fed as
// SDL events, the way a video driver would deliver it.

#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// One message as the procedure received it. The defaulted == lets whole vectors be compared.
struct Msg
{
    uint32_t nMsg;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Msg&) const = default;
};

// Printed with the message number in hex so that failures are readable.
std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << "{0x" << std::hex << m.nMsg << std::dec << ", " << m.wParam << ", " << m.lParam << "}";
}

// What the window procedure saw, and what it should do; one test at a time uses it.
struct Recorder
{
    // Every message in arrival order, including those passed on by the hook.
    std::vector<Msg> messages;
    std::vector<Platform_PaintInfo> paints;
    // Set in SetUp to the test's own thread, which is the thread that runs the loop.
    std::thread::id loopThread;
    bool bWrongThread = false;
    // A per-test hook. Returning PASS lets the message fall through to DefWindowProc.
    std::function<intptr_t(Platform_CWindow*, uint32_t, uintptr_t, intptr_t)> onMessage;

    // Keeps, in their original order, only the messages whose number is one of kinds.
    std::vector<Msg> Only(std::initializer_list<uint32_t> kinds) const
    {
        std::vector<Msg> out;
        for (const Msg& m : messages)
            for (uint32_t k : kinds)
                if (m.nMsg == k)
                    out.push_back(m);
        return out;
    }
};
// TestProc is a plain function, so it reaches the current fixture's recorder through this pointer.
// SetUp sets it and TearDown clears it.
Recorder* g_pRecorder = nullptr;

// Ends a loop that would otherwise wait forever, so a fault fails the test instead of hanging it.
constexpr uintptr_t GUARD_TIMER = 999;
// The guard timer quits with this code, so a test that expects its own quit code fails rather than
// passing by chance.
constexpr int32_t GUARD_EXIT = -999;

intptr_t TestProc(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    Recorder& r = *g_pRecorder;
    // Any message handled on another thread is flagged; several tests assert the flag stays false.
    if (std::this_thread::get_id() != r.loopThread)
        r.bWrongThread = true;
    r.messages.push_back({nMsg, wParam, lParam});
    // Checked before the hook runs, so no hook can swallow the guard timer.
    if (nMsg == WM_TIMER && wParam == GUARD_TIMER)
    {
        ADD_FAILURE() << "the loop did not end in time";
        Platform_GetSdlWindowSystem().PostQuitMessage(GUARD_EXIT);
        return 0;
    }
    if (r.onMessage)
    {
        intptr_t nResult = r.onMessage(pWindow, nMsg, wParam, lParam);
        // A hook's answer is used as is, unless it is the PASS marker.
        if (nResult != INTPTR_MIN)
            return nResult;
    }
    return pWindow->DefWindowProc(nMsg, wParam, lParam);
}

// Handled: the procedure's own answer; INTPTR_MIN passes the message on.
constexpr intptr_t PASS = INTPTR_MIN;

class WindowTest : public ::testing::Test
{
protected:
    // TARVO_TEST_VIDEODRIVER=x11 runs the same tests on a real (for example virtual) display.
    static void SetUpTestSuite()
    {
        const char* pszDriver = getenv("TARVO_TEST_VIDEODRIVER");
        // Must be set before SDL starts its video, since the driver is chosen then; the third
        // argument overwrites any existing value.
        setenv("SDL_VIDEODRIVER", pszDriver ? pszDriver : "offscreen", 1);
    }

    void SetUp() override
    {
        // The window is made, and its loop later run, on this thread, so messages must arrive
        // here.
        m_recorder.loopThread = std::this_thread::get_id();
        g_pRecorder = &m_recorder;
        Platform_WindowOptions options;
        // A non-ASCII title exercises the conversion from UTF-16.
        options.sTitle = u"Test \u00e4";
        options.nWidth = 200;
        options.nHeight = 100;
        options.nX = 10;
        options.nY = 20;
        options.bBorder = true;
        std::u16string sError;
        // Creation already delivers WM_CREATE to TestProc, which is why the recorder must be in
        // place first.
        m_pWindow = System().CreateWindow(options, TestProc, &sError);
        ASSERT_TRUE(m_pWindow) << std::string(sError.begin(), sError.end());
        // Events pushed to SDL reach this window only if they carry its id.
        m_nId = FindWindowId();
    }
    void TearDown() override
    {
        // The window is destroyed while the recorder is still set, so the messages sent during
        // destruction still find it.
        m_pWindow.reset();
        g_pRecorder = nullptr;
    }

    static Platform_CWindowSystem& System() { return Platform_GetSdlWindowSystem(); }

    // The SDL id of the window just made: the newest one.
    static uint32_t FindWindowId()
    {
        uint32_t nBest = 0;
        // Scans ids 1 to 999 and keeps the highest one that exists, taking it as the window just
        // made.
        for (uint32_t id = 1; id < 1000; ++id)
            if (SDL_GetWindowFromID(id))
                nBest = id;
        return nBest;
    }

    // Runs the loop until the procedure posts the quit; a timer guards against a hang.
    int32_t RunUntilQuit()
    {
        // The ten-second guard is killed afterwards so that it cannot fire during a later run of
        // the loop.
        m_pWindow->SetTimer(GUARD_TIMER, 10000);
        int32_t n = System().RunMessageLoop();
        m_pWindow->KillTimer(GUARD_TIMER);
        return n;
    }

    void Push(SDL_Event ev)
    {
        // SDL_PushEvent returns 1 when the event was queued.
        ASSERT_EQ(1, SDL_PushEvent(&ev)) << SDL_GetError();
    }

    Recorder m_recorder;
    std::unique_ptr<Platform_CWindow> m_pWindow;
    uint32_t m_nId = 0;
};

// WM_CREATE is already recorded before any loop has run, so creation delivers it directly.
TEST_F(WindowTest, CreationSendsCreateAndKeepsTheClientSize)
{
    ASSERT_FALSE(m_recorder.messages.empty());
    EXPECT_EQ(WM_CREATE, m_recorder.messages.front().nMsg);
    int32_t w = 0, h = 0;
    m_pWindow->GetClientSize(w, h);
    EXPECT_EQ(200, w);
    EXPECT_EQ(100, h);
    EXPECT_TRUE(m_pWindow->SetClientSize(300, 150));
    m_pWindow->GetClientSize(w, h);
    EXPECT_EQ(300, w);
    EXPECT_EQ(150, h);
    // A zero width is refused.
    EXPECT_FALSE(m_pWindow->SetClientSize(0, 10));
    int32_t sw = 0, sh = 0;
    EXPECT_TRUE(System().GetPrimaryScreenSize(sw, sh));
    EXPECT_GT(sw, 0);
    EXPECT_GT(sh, 0);
}

// Timer 1 fires every 5 ms and is killed during its third firing. Timer 2 fires every 20 ms. The
// loop quits with 5 once both counts are reached, which takes at least 40 ms, well past several
// more periods of timer 1.
TEST_F(WindowTest, TimersFireByIdUntilKilled)
{
    int nFirst = 0, nSecond = 0;
    m_recorder.onMessage = [&](Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t) -> intptr_t {
        if (nMsg != WM_TIMER)
            return PASS;
        if (wParam == 1 && ++nFirst == 3)
        {
            EXPECT_TRUE(pWindow->KillTimer(1));
        }
        if (wParam == 2)
            ++nSecond;
        if (nFirst >= 3 && nSecond >= 2)
            System().PostQuitMessage(5);
        return 0;
    };
    // Id 0 is refused.
    EXPECT_FALSE(m_pWindow->SetTimer(0, 10));
    ASSERT_TRUE(m_pWindow->SetTimer(1, 5));
    ASSERT_TRUE(m_pWindow->SetTimer(2, 20));
    EXPECT_EQ(5, RunUntilQuit());
    EXPECT_EQ(3, nFirst); // killed inside its own WM_TIMER: no further one
    // Killing an id that is already gone gives false; timer 2 is still live.
    EXPECT_FALSE(m_pWindow->KillTimer(1));
    EXPECT_TRUE(m_pWindow->KillTimer(2));
    EXPECT_FALSE(m_recorder.bWrongThread);
}

TEST_F(WindowTest, MessagesPostedFromOtherThreadsArriveInOrderOnTheLoopThread)
{
    // Each of 4 threads posts 500 messages. wParam 1000 + t names the thread, and lParam counts up
    // from INTPTR_MIN + 1, so large negative values must arrive unaltered.
    constexpr int THREADS = 4, EACH = 500;
    std::vector<std::vector<intptr_t>> seen(THREADS);
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (nMsg != WM_GUI_NOTIFY)
            return PASS;
        // Order is checked within each thread's sequence only; the threads may interleave freely.
        seen[wParam - 1000].push_back(lParam);
        size_t nTotal = 0;
        for (const auto& v : seen)
            nTotal += v.size();
        // The quit is posted after the last of the 2000 messages.
        if (nTotal == THREADS * EACH)
            System().PostQuitMessage(0);
        return 0;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i)
                EXPECT_TRUE(m_pWindow->PostMessage(WM_GUI_NOTIFY, 1000 + t, INTPTR_MIN + 1 + i));
        });
    EXPECT_EQ(0, RunUntilQuit());
    // Joining after the loop cannot block, since every post has already been counted.
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(m_recorder.bWrongThread);
    for (int t = 0; t < THREADS; ++t)
    {
        ASSERT_EQ(static_cast<size_t>(EACH), seen[t].size());
        for (int i = 0; i < EACH; ++i)
            ASSERT_EQ(INTPTR_MIN + 1 + i, seen[t][i]) << "thread " << t;
    }
}

TEST_F(WindowTest, QuitPostedBeforeTheLoopEndsItAfterThePostedMessages)
{
    // The notify is posted before the quit. The loop must deliver it and only then return -1.
    ASSERT_TRUE(m_pWindow->PostMessage(WM_GUI_NOTIFY, GUI_NOTIFY_UPDATEDISPLAY, 42));
    System().PostQuitMessage(-1);
    EXPECT_EQ(-1, System().RunMessageLoop());
    EXPECT_EQ((std::vector<Msg>{{WM_GUI_NOTIFY, GUI_NOTIFY_UPDATEDISPLAY, 42}}), m_recorder.Only({WM_GUI_NOTIFY}));
}

// Each UTF-8 text event becomes one WM_CHAR per code point, including U+1F600 as a single message.
// Keys become WM_KEYDOWN and WM_KEYUP with virtual-key codes. Backspace also gives WM_CHAR
// VK_BACK, while 'k' gives no WM_CHAR because no text event is pushed for it.
TEST_F(WindowTest, TextAndKeysBecomeWholeCharacters)
{
    auto text = [&](const char* pszUtf8) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = m_nId;
        // ev is zeroed and at most size - 1 bytes are copied, so the text always stays terminated.
        strncpy(ev.text.text, pszUtf8, sizeof ev.text.text - 1);
        Push(ev);
    };
    auto key = [&](SDL_Keycode k, bool bDown) {
        SDL_Event ev{};
        ev.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = m_nId;
        ev.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = k;
        // The scancode is derived from the keycode so that the pair is consistent.
        ev.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        Push(ev);
    };
    text("\xC3\xA4");         // U+00E4
    text("\xF0\x9F\x98\x80"); // U+1F600, outside the BMP
    text("a\xE2\x82\xAC");    // two characters in one event
    key(SDLK_BACKSPACE, true);
    key(SDLK_k, true);
    key(SDLK_k, false);
    // The hook is set after the pushes. The events wait in SDL's queue until the loop runs, and
    // the quit comes on the last one pushed, the key-up.
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t, intptr_t) -> intptr_t {
        if (nMsg == WM_KEYUP)
            System().PostQuitMessage(0);
        return PASS;
    };
    EXPECT_EQ(0, RunUntilQuit());
    const std::vector<Msg> expected = {
        {WM_CHAR, 0xE4, 1},          {WM_CHAR, 0x1F600, 1},          {WM_CHAR, 'a', 1},
        {WM_CHAR, 0x20AC, 1},        {WM_KEYDOWN, VK_BACK, 1},       {WM_CHAR, VK_BACK, 1},
        {WM_KEYDOWN, 'K', 1},        {WM_KEYUP, 'K', static_cast<intptr_t>(1 | (1u << 30) | (1u << 31))},
    };
    EXPECT_EQ(expected, m_recorder.Only({WM_CHAR, WM_KEYDOWN, WM_KEYUP}));
}

// Mouse events map directly. SDL's touch echo (which equal to SDL_TOUCH_MOUSEID) is dropped. Only
// the first finger, 11, counts, with coordinates scaled to the 200 by 100 client area. Down at
// 0.5, 0.25 is 100, 25, reported as a move and then a press. Motion to 0.25, 0.5 is 50, 50 with
// the button held. Up at 1.0, 1.0 lands on the last pixel, 199, 99.
TEST_F(WindowTest, MouseAndFirstFingerActAsTheLeftButton)
{
    auto finger = [&](uint32_t type, SDL_FingerID id, float x, float y) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.windowID = m_nId;
        ev.tfinger.fingerId = id;
        ev.tfinger.x = x;
        ev.tfinger.y = y;
        Push(ev);
    };
    auto button = [&](uint32_t type, int x, int y, uint32_t which) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.windowID = m_nId;
        ev.button.which = which;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
        Push(ev);
    };
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = m_nId;
    move.motion.x = 7;
    move.motion.y = 9;
    Push(move);
    button(SDL_MOUSEBUTTONDOWN, 7, 9, 0);
    button(SDL_MOUSEBUTTONUP, 8, 9, 0);
    button(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID); // SDL's own touch echo: ignored
    finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f);
    // Finger 12's own down, motion and up are all dropped because finger 11 is already down.
    finger(SDL_FINGERDOWN, 12, 0.9f, 0.9f); // a second finger: ignored
    finger(SDL_FINGERMOTION, 12, 0.1f, 0.1f);
    finger(SDL_FINGERMOTION, 11, 0.25f, 0.5f);
    finger(SDL_FINGERUP, 12, 0.1f, 0.1f);
    finger(SDL_FINGERUP, 11, 1.0f, 1.0f);
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t, intptr_t lParam) -> intptr_t {
        // The final finger-up is the last expected message, so the loop quits on it.
        if (nMsg == WM_LBUTTONUP && lParam == Platform_MakePointLParam(199, 99))
            System().PostQuitMessage(0);
        return PASS;
    };
    EXPECT_EQ(0, RunUntilQuit());
    const std::vector<Msg> expected = {
        {WM_MOUSEMOVE, 0, Platform_MakePointLParam(7, 9)},
        {WM_LBUTTONDOWN, MK_LBUTTON, Platform_MakePointLParam(7, 9)},
        {WM_LBUTTONUP, 0, Platform_MakePointLParam(8, 9)},
        {WM_MOUSEMOVE, 0, Platform_MakePointLParam(100, 25)},
        {WM_LBUTTONDOWN, MK_LBUTTON, Platform_MakePointLParam(100, 25)},
        {WM_MOUSEMOVE, MK_LBUTTON, Platform_MakePointLParam(50, 50)},
        {WM_LBUTTONUP, 0, Platform_MakePointLParam(199, 99)},
    };
    EXPECT_EQ(expected, m_recorder.Only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

// Input that waited while the loop was busy tells how long ago it happened, so a press is timed
// from when the finger came down, not from when the loop got to it; other messages have no age.
TEST_F(WindowTest, InputMessagesTellHowLongAgoTheirEventHappened)
{
    // The events are pushed and then wait 60 ms before the loop runs. Every input message must
    // report an age of at least that and under an hour. WM_USER is posted from within the WM_CHAR
    // handler, so it has no age.
    constexpr uint32_t WAITED_MS = 60;
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.windowID = m_nId;
    down.tfinger.fingerId = 3;
    down.tfinger.x = 0.5f;
    down.tfinger.y = 0.5f;
    Push(down);
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    Push(up);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = m_nId;
    key.key.keysym.sym = SDLK_RETURN;
    // Return gives both WM_KEYDOWN and WM_CHAR, which makes six messages in all with the finger's
    // move, down and up.
    Push(key);
    // The loop is busy elsewhere while the events wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(WAITED_MS));
    std::vector<std::pair<uint32_t, uint32_t>> ages;
    m_recorder.onMessage = [&](Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t, intptr_t) -> intptr_t {
        if (nMsg == WM_MOUSEMOVE || nMsg == WM_LBUTTONDOWN || nMsg == WM_LBUTTONUP || nMsg == WM_KEYDOWN ||
            nMsg == WM_CHAR || nMsg == WM_USER)
            ages.emplace_back(nMsg, pWindow->GetMessageAge());
        if (nMsg == WM_CHAR)
            pWindow->PostMessage(WM_USER, 0, 0);
        if (nMsg == WM_USER)
            System().PostQuitMessage(0);
        return PASS;
    };
    EXPECT_EQ(0, RunUntilQuit());
    ASSERT_EQ(ages.size(), 6u);
    const uint32_t expected[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_USER};
    for (size_t i = 0; i < ages.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ages[i].first, expected[i]);
        if (ages[i].first == WM_USER)
            EXPECT_EQ(ages[i].second, 0u);
        else
        {
            EXPECT_GE(ages[i].second, WAITED_MS);
            // Not a stamp of another clock: an hour would be nonsense here.
            EXPECT_LT(ages[i].second, 3600000u);
        }
    }
    // After the message, outside any input: no age.
    EXPECT_EQ(m_pWindow->GetMessageAge(), 0u);
}

TEST_F(WindowTest, PaintHandsOverTheInvalidRegionAndPresentCopiesIt)
{
    const int W = 200, H = 100;
    // The background is 0x102030, with an orange 40 by 20 block at x 20 to 60 and y 10 to 30.
    std::vector<uint32_t> pixels(W * H, 0x00102030);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 60; ++x)
            pixels[y * W + x] = 0x00FF8000;
    m_recorder.onMessage = [&](Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t, intptr_t) -> intptr_t {
        if (nMsg != WM_PAINT)
            return PASS;
        Platform_PaintInfo paint;
        pWindow->BeginPaint(paint);
        // The buffer is 32-bit with a stride of W * 4 bytes, and only the pieces of the paint
        // region are copied.
        EXPECT_TRUE(pWindow->Present(pixels.data(), W, H, W * 4, paint.region.data(), paint.region.size()));
        pWindow->EndPaint(paint);
        m_recorder.paints.push_back(paint);
        // Quits after the second paint, the one for the invalidations below.
        if (m_recorder.paints.size() == 2)
            System().PostQuitMessage(0);
        return 0;
    };
    m_pWindow->Show(PLATFORM_SW_SHOW);
    // Update paints at once, before any loop runs, and this first paint covers the whole client
    // area.
    m_pWindow->Update(); // the first paint covers everything
    ASSERT_EQ(1u, m_recorder.paints.size());
    EXPECT_EQ((Platform_Rect{0, 0, W, H}), m_recorder.paints[0].rcPaint);

    // outside is clipped to 190..200 by 90..100. The bounds of a, b and that corner are 10, 5 to
    // 200, 100.
    const Platform_Rect a{10, 5, 50, 40}, b{30, 20, 80, 60}, outside{190, 90, 400, 400};
    m_pWindow->Invalidate(&a);
    m_pWindow->Invalidate(&b);
    m_pWindow->Invalidate(&a); // already inside: nothing new
    m_pWindow->Invalidate(&outside);
    EXPECT_EQ(0, RunUntilQuit());
    ASSERT_EQ(2u, m_recorder.paints.size());
    const Platform_PaintInfo& p = m_recorder.paints[1];
    EXPECT_EQ((Platform_Rect{10, 5, 200, 100}), p.rcPaint);
    // Disjoint pieces that cover exactly a, b and the clipped corner.
    int nArea = 0;
    for (size_t i = 0; i < p.region.size(); ++i)
    {
        nArea += p.region[i].Width() * p.region[i].Height();
        for (size_t j = i + 1; j < p.region.size(); ++j)
        {
            const Platform_Rect& r = p.region[i];
            const Platform_Rect& s = p.region[j];
            EXPECT_TRUE(r.nRight <= s.nLeft || s.nRight <= r.nLeft || r.nBottom <= s.nTop || s.nBottom <= r.nTop);
        }
    }
    // a is 40 by 35 (1400) and b is 50 by 40 (2000). They overlap on x 30..50 and y 20..40 (400),
    // and the clipped corner adds 100, for a total of 3100.
    EXPECT_EQ(40 * 35 + 50 * 40 - 20 * 20 + 10 * 10, nArea);

    // The window's surface now shows the buffer inside the region.
    SDL_Surface* pSurface = SDL_GetWindowSurface(SDL_GetWindowFromID(m_nId));
    ASSERT_TRUE(pSurface);
    // Reads 4 bytes per pixel at the surface's pitch, and SDL_GetRGB turns them into 0xRRGGBB for
    // the surface's format.
    auto pixel = [&](int x, int y) {
        uint32_t v = 0;
        memcpy(&v, static_cast<uint8_t*>(pSurface->pixels) + y * pSurface->pitch + x * 4, 4);
        uint8_t r = 0, g = 0, bl = 0;
        SDL_GetRGB(v, pSurface->format, &r, &g, &bl);
        return (uint32_t(r) << 16) | (uint32_t(g) << 8) | bl;
    };
    // (25, 15) lies in a and in the orange block, (70, 50) lies in b on the background, and (195,
    // 95) lies in the clipped corner.
    EXPECT_EQ(0xFF8000u, pixel(25, 15));
    EXPECT_EQ(0x102030u, pixel(70, 50));
    EXPECT_EQ(0x102030u, pixel(195, 95));

    EXPECT_FALSE(m_pWindow->Present(nullptr, W, H, W * 4, &a, 1));
    // A stride of W bytes is less than W * 4 and is refused.
    EXPECT_FALSE(m_pWindow->Present(pixels.data(), W, H, W, &a, 1)); // stride below the width
}

// The procedure answers WM_PAINT without BeginPaint. It is asked once, and the 30 ms timer then
// passes with no further paint.
TEST_F(WindowTest, AProcedureThatDoesNotPaintIsNotAskedAgain)
{
    int nPaints = 0;
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t wParam, intptr_t) -> intptr_t {
        if (nMsg == WM_PAINT)
        {
            ++nPaints;
            return 0;
        }
        if (nMsg == WM_TIMER && wParam == 7)
            System().PostQuitMessage(0);
        return PASS;
    };
    m_pWindow->Invalidate(nullptr);
    m_pWindow->SetTimer(7, 30);
    EXPECT_EQ(0, RunUntilQuit());
    EXPECT_EQ(1, nPaints);
}

// The first close is answered with 1, so DefWindowProc never sees it and the window stays. The
// second close is passed on, leading to WM_DESTROY, whose handler quits with 3.
TEST_F(WindowTest, CloseIsRefusableAndDestroyEndsPosting)
{
    bool bRefuse = true;
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t, intptr_t) -> intptr_t {
        if (nMsg == WM_CLOSE && bRefuse)
            return 1;
        if (nMsg == WM_DESTROY)
            System().PostQuitMessage(3);
        return PASS;
    };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = m_nId;
    Push(close);
    // A posted message waits in the queue alongside the close event.
    ASSERT_TRUE(m_pWindow->PostMessage(WM_NULL, 0, 0));
    m_pWindow->SetTimer(5, 50);
    // prev copies the old hook before the assignment replaces it, so the WM_CLOSE and WM_DESTROY
    // handling still runs for every other message.
    m_recorder.onMessage = [&, prev = m_recorder.onMessage](Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam,
                                                            intptr_t lParam) -> intptr_t {
        if (nMsg == WM_TIMER && wParam == 5)
        {
            // The refused close left the window standing; now close it for real.
            EXPECT_FALSE(pWindow->IsDestroyed());
            bRefuse = false;
            // bRefuse is cleared first, so this close gets through.
            Push(close);
            pWindow->KillTimer(5);
            return 0;
        }
        return prev(pWindow, nMsg, wParam, lParam);
    };
    EXPECT_EQ(3, RunUntilQuit());
    EXPECT_TRUE(m_pWindow->IsDestroyed());
    // Two closes arrived but only one destroy. After it, posting and timers are refused and a
    // second Destroy sends nothing.
    EXPECT_EQ(2u, m_recorder.Only({WM_CLOSE}).size());
    EXPECT_EQ(1u, m_recorder.Only({WM_DESTROY}).size());
    EXPECT_FALSE(m_pWindow->PostMessage(WM_GUI_NOTIFY, GUI_NOTIFY_WEBRESPONSE, 0));
    EXPECT_FALSE(m_pWindow->SetTimer(1, 10));
    m_pWindow->Destroy(); // a second destroy does nothing
    EXPECT_EQ(1u, m_recorder.Only({WM_DESTROY}).size());
}

// The callback runs on the loop thread each time the pipe becomes readable and reads one byte. The
// writer sends two bytes 20 ms apart, and the second call quits with 9.
TEST_F(WindowTest, ServedDescriptorIsHandledOnTheLoopThread)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    int nCalls = 0;
    bool bOnLoop = true;
    System().ServeDescriptor(fds[0], [&] {
        // This stays true only if every call ran on the loop thread.
        bOnLoop = bOnLoop && std::this_thread::get_id() == m_recorder.loopThread;
        char c = 0;
        ASSERT_EQ(1, read(fds[0], &c, 1));
        if (++nCalls == 2)
            System().PostQuitMessage(9);
    });
    std::thread writer([&] {
        ASSERT_EQ(1, write(fds[1], "a", 1));
        usleep(20000);
        ASSERT_EQ(1, write(fds[1], "b", 1));
    });
    EXPECT_EQ(9, RunUntilQuit());
    writer.join();
    // Serving stops before the pipe's descriptors are closed.
    System().ServeDescriptor(-1, nullptr);
    EXPECT_EQ(2, nCalls);
    EXPECT_TRUE(bOnLoop);
    close(fds[0]);
    close(fds[1]);
}

// The handler stops serving while it is still running. Its captured copy of sOwned must still be
// intact after that call, and the byte written afterwards must not lead to another call. Timer 3
// ends the loop 30 ms later with one call counted.
TEST_F(WindowTest, AHandlerMayStopServingItself)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    int nCalls = 0;
    std::string sOwned(100, 'x'); // captured state that a freed handler would lose
    System().ServeDescriptor(fds[0], [&, sOwned] {
        ++nCalls;
        char c = 0;
        EXPECT_EQ(1, read(fds[0], &c, 1));
        System().ServeDescriptor(-1, nullptr);
        EXPECT_EQ(100u, sOwned.size());
        // Readable again, but nobody serves it any more.
        EXPECT_EQ(1, write(fds[1], "b", 1));
        m_pWindow->SetTimer(3, 30);
    });
    m_recorder.onMessage = [&](Platform_CWindow*, uint32_t nMsg, uintptr_t wParam, intptr_t) -> intptr_t {
        if (nMsg == WM_TIMER && wParam == 3)
            System().PostQuitMessage(0);
        return PASS;
    };
    ASSERT_EQ(1, write(fds[1], "a", 1));
    EXPECT_EQ(0, RunUntilQuit());
    EXPECT_EQ(1, nCalls);
    close(fds[0]);
    close(fds[1]);
}

TEST(WindowSystem, HeadlessBoxesGoToStandardErrorAndRotationIsRefused)
{
    // A real display would show a box that waits for a click, so the test is skipped there.
    if (getenv("TARVO_TEST_VIDEODRIVER"))
        GTEST_SKIP() << "a box on a real display would wait for somebody to press it";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Platform_CWindowSystem& system = Platform_GetSdlWindowSystem();
    testing::internal::CaptureStderr();
    system.MessageBox(nullptr, u"Line one\nJos\u00e9", u"Tarvo GUI", PLATFORM_MB_ICONERROR);
    // Without a display, the box becomes "caption: text" on standard error, with the UTF-16
    // converted to UTF-8.
    EXPECT_EQ("Tarvo GUI: Line one\nJos\xC3\xA9\n", testing::internal::GetCapturedStderr());

    int32_t nError = 0;
    // 45 is not an accepted angle; 90 is accepted but cannot be applied here.
    EXPECT_EQ(PLATFORM_ROTATE_INVALID_ANGLE, system.RotateScreen(45, &nError));
    EXPECT_EQ(PLATFORM_ROTATE_NOT_SUPPORTED, system.RotateScreen(90, &nError));
    // ShowTaskbar hands back a non-empty result here; ShowPointer is only called, in both
    // directions, with nothing checked.
    EXPECT_FALSE(system.ShowTaskbar(false).empty());
    system.ShowPointer(false);
    system.ShowPointer(true);
}

} // namespace
