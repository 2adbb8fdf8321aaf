// The window system on SDL2. SDL is driven only from the loop thread; other threads touch the
// posted-message queue under its lock and wake the loop with an SDL user event, which SDL
// allows from any thread.
//
// Input times: SDL stamps an event when it reads the display connection, which a busy loop
// thread does late. On X11 the server's own stamp is used instead: SDL hands each raw event over
// (SDL_SYSWMEVENT) to an event filter, which runs as the event is queued, learns the server's
// clock from it (platform/ServerTime.h) and notes which queued input it was translated into.

#include "platform/Window.h"
#include "platform/MessageBoxLayout.h"
#include "platform/ServerTime.h"
#include "platform/X11EventTime.h"
#include "platform/WindowXRandr.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace
{

// More rectangles than this in an update region are merged into their bounding box: a paint
// of a slightly larger area is cheaper than bookkeeping for many small ones.
constexpr size_t MAX_REGION_RECTS = 32;

std::string ToUtf8(const char16_t* psz)
{
    std::string out;
    if (!psz)
        return out;
    for (; *psz; ++psz)
    {
        uint32_t c = *psz;
        if (c >= 0xD800 && c <= 0xDBFF && psz[1] >= 0xDC00 && psz[1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (psz[1] - 0xDC00);
            ++psz;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Code points of SDL's UTF-8 text; a broken sequence gives U+FFFD and resynchronises.
std::vector<uint32_t> DecodeUtf8(const char* psz)
{
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(psz);
    while (*p)
    {
        uint32_t c = *p;
        int nMore = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (nMore < 0)
        {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        c &= nMore == 0 ? 0x7F : (0x3F >> nMore);
        int i = 1;
        for (; i <= nMore && (p[i] & 0xC0) == 0x80; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        if (i <= nMore)
        {
            out.push_back(0xFFFD);
            p += i;
            continue;
        }
        out.push_back(c);
        p += nMore + 1;
    }
    return out;
}

std::u16string FromUtf8(const char* psz)
{
    std::u16string out;
    for (uint32_t c : DecodeUtf8(psz ? psz : ""))
    {
        if (c >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

// Whether the event is one of the window or input events a window handles; nId gets the id of
// its window (0 for input that came without one).
bool GetEventWindow(const SDL_Event& ev, uint32_t& nId)
{
    switch (ev.type)
    {
    case SDL_WINDOWEVENT: nId = ev.window.windowID; return true;
    case SDL_MOUSEMOTION: nId = ev.motion.windowID; return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: nId = ev.button.windowID; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: nId = ev.key.windowID; return true;
    case SDL_TEXTINPUT: nId = ev.text.windowID; return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: nId = ev.tfinger.windowID; return true;
    default: return false;
    }
}

uint32_t ToVirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uint32_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<uint32_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
    switch (key)
    {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: return 0;
    }
}

Platform_Rect Intersect(const Platform_Rect& a, const Platform_Rect& b)
{
    return {std::max(a.nLeft, b.nLeft), std::max(a.nTop, b.nTop), std::min(a.nRight, b.nRight),
            std::min(a.nBottom, b.nBottom)};
}

// Adds r to a region of disjoint rectangles, keeping them disjoint.
void AddToRegion(std::vector<Platform_Rect>& region, const Platform_Rect& r)
{
    std::vector<Platform_Rect> pieces{r};
    for (const Platform_Rect& e : region)
    {
        std::vector<Platform_Rect> next;
        for (const Platform_Rect& p : pieces)
        {
            const Platform_Rect o = Intersect(p, e);
            if (o.IsEmpty())
            {
                next.push_back(p);
                continue;
            }
            // What of p lies outside e: full-width bands above and below, then the sides.
            if (p.nTop < o.nTop)
                next.push_back({p.nLeft, p.nTop, p.nRight, o.nTop});
            if (o.nBottom < p.nBottom)
                next.push_back({p.nLeft, o.nBottom, p.nRight, p.nBottom});
            if (p.nLeft < o.nLeft)
                next.push_back({p.nLeft, o.nTop, o.nLeft, o.nBottom});
            if (o.nRight < p.nRight)
                next.push_back({o.nRight, o.nTop, p.nRight, o.nBottom});
        }
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    region.insert(region.end(), pieces.begin(), pieces.end());
    if (region.size() > MAX_REGION_RECTS)
    {
        Platform_Rect box = region[0];
        for (const Platform_Rect& e : region)
            box = {std::min(box.nLeft, e.nLeft), std::min(box.nTop, e.nTop), std::max(box.nRight, e.nRight),
                   std::max(box.nBottom, e.nBottom)};
        region.assign(1, box);
    }
}

// Copies the rectangles of a picture of 32-bit 0x00RRGGBB pixels (cairo's RGB24) to the window's
// surface, where both have them, and shows them; false when any of that failed.
bool PresentPixels(SDL_Window* pWindow, const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride,
                   const Platform_Rect* pRects, size_t nCount)
{
    SDL_Surface* pSurface = SDL_GetWindowSurface(pWindow);
    if (!pSurface)
        return false;
    const Platform_Rect limit = Intersect({0, 0, nWidth, nHeight}, {0, 0, pSurface->w, pSurface->h});
    std::vector<SDL_Rect> done;
    if (SDL_MUSTLOCK(pSurface) && SDL_LockSurface(pSurface) != 0)
        return false;
    const int nBpp = pSurface->format->BytesPerPixel;
    bool bOk = true;
    for (size_t i = 0; i < nCount; ++i)
    {
        const Platform_Rect r = Intersect(pRects[i], limit);
        if (r.IsEmpty())
            continue;
        const auto* pSrc = static_cast<const uint8_t*>(pPixels) + static_cast<ptrdiff_t>(r.nTop) * nStride + r.nLeft * 4;
        auto* pDst = static_cast<uint8_t*>(pSurface->pixels) + static_cast<ptrdiff_t>(r.nTop) * pSurface->pitch +
                     r.nLeft * nBpp;
        if (SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_RGB888, pSrc, nStride, pSurface->format->format,
                              pDst, pSurface->pitch) != 0)
            bOk = false;
        done.push_back(SDL_Rect{r.nLeft, r.nTop, r.Width(), r.Height()});
    }
    if (SDL_MUSTLOCK(pSurface))
        SDL_UnlockSurface(pSurface);
    if (!done.empty() && SDL_UpdateWindowSurfaceRects(pWindow, done.data(), static_cast<int>(done.size())) != 0)
        bOk = false;
    return bOk;
}

class CSdlWindowSystem;

class CSdlWindow : public Platform_CWindow
{
public:
    CSdlWindow(CSdlWindowSystem& system, SDL_Window* pWindow, Platform_WindowProc pfnProc)
        : m_system(system), m_pWindow(pWindow), m_pfnProc(pfnProc)
    {
    }
    ~CSdlWindow() override;

    bool PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) override;
    intptr_t DefWindowProc(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) override;
    void Destroy() override;
    bool IsDestroyed() const override { return m_pWindow == nullptr; }
    void Show(int32_t nShowCommand) override;
    void Update() override;
    bool SetTimer(uintptr_t nId, uint32_t nMs) override;
    bool KillTimer(uintptr_t nId) override;
    void Invalidate(const Platform_Rect* pRect) override;
    void BeginPaint(Platform_PaintInfo& paint) override;
    void EndPaint(const Platform_PaintInfo&) override {}
    bool Present(const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride, const Platform_Rect* pRects,
                 size_t nCount) override;
    bool GetFrameBuffer(Platform_FrameBuffer& buffer) override;
    bool PresentFrameBuffer(const Platform_Rect* pRects, size_t nCount) override;
    void FillRect(const Platform_Rect& rect, uint32_t nRGB) override;
    void GetClientSize(int32_t& nWidth, int32_t& nHeight) const override;
    bool SetClientSize(int32_t nWidth, int32_t nHeight) override;
    void GetPosition(int32_t& nX, int32_t& nY) const override;
    void SetAlwaysOnTop(bool bOnTop) override;
    uint32_t GetMessageAge() const override { return m_nMessageAge; }

    intptr_t Send(uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
    {
        return m_pfnProc ? m_pfnProc(this, nMsg, wParam, lParam) : DefWindowProc(nMsg, wParam, lParam);
    }
    uint32_t GetId() const { return m_pWindow ? SDL_GetWindowID(m_pWindow) : 0; }
    bool NeedsPaint() const { return m_pWindow && !m_region.empty(); }
    void Paint();
    // Timers due at nNow get their WM_TIMER; answers the next due time (UINT64_MAX: none).
    uint64_t RunTimers(uint64_t nNow);
    uint64_t NextDue() const;
    // nAge: how many milliseconds ago the input happened (0 for other events).
    void HandleEvent(const SDL_Event& ev, uint32_t nAge);

private:
    struct Timer
    {
        uint32_t nInterval;
        uint64_t nDue;
    };
    void ClientToPoint(float fx, float fy, int32_t& x, int32_t& y) const;

    CSdlWindowSystem& m_system;
    SDL_Window* m_pWindow;
    Platform_WindowProc m_pfnProc;
    std::map<uintptr_t, Timer> m_timers;
    std::vector<Platform_Rect> m_region;
    bool m_bPainted = false;
    // The window surface last handed out by GetFrameBuffer, to tell a new one.
    const void* m_pFramePixels = nullptr;
    int32_t m_nFrameWidth = 0;
    int32_t m_nFrameHeight = 0;
    int32_t m_nFramePitch = 0;
    uint64_t m_nFrameGeneration = 0;
    bool m_bMouseDown = false;
    bool m_bFingerDown = false;
    SDL_FingerID m_nFinger = 0;
    // The age of the input event being handled (GetMessageAge); 0 outside input.
    uint32_t m_nMessageAge = 0;
};

class CSdlWindowSystem : public Platform_CWindowSystem
{
public:
    ~CSdlWindowSystem() override { StopWatcher(); }

    std::unique_ptr<Platform_CWindow> CreateWindow(const Platform_WindowOptions& options, Platform_WindowProc pfnProc,
                                                   std::u16string* pError) override;
    int32_t RunMessageLoop() override;
    void PostQuitMessage(int32_t nExitCode) override;
    void ServeDescriptor(int fd, std::function<void()> onReadable) override;
    bool GetPrimaryScreenSize(int32_t& nWidth, int32_t& nHeight) override;
    void MessageBox(Platform_CWindow* pOwner, const char16_t* pszText, const char16_t* pszCaption,
                    uint32_t nIcon) override;
    void ShowPointer(bool bShow) override;
    PLATFORM_ROTATE_RESULT RotateScreen(int32_t nDegrees, int32_t* pnError) override;
    std::u16string ShowTaskbar(bool bShow) override;
    bool IsKeyDown(uint32_t nVirtualKey) override;

    bool Post(CSdlWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam);
    void Forget(CSdlWindow* pWindow);
    // SDL read the display connection (inside a pump or a wait): what is queued from now on is
    // the program's own.
    void EndRead()
    {
        if (m_bServerTimes)
            m_times.OnReadEnd();
    }

private:
    struct Posted
    {
        CSdlWindow* pWindow;
        uint32_t nMsg;
        uintptr_t wParam;
        intptr_t lParam;
    };

    bool EnsureVideo(std::u16string* pError);
    // The box drawn by the window layer, fitted to the screen it shows on; false when it could
    // not be shown.
    bool ShowFittedBox(SDL_Window* pParent, const std::string& sText, const std::string& sCaption, uint32_t nIcon);
    void Wake();
    bool DispatchPosted();
    void HandleEvent(const SDL_Event& ev);
    CSdlWindow* FindWindow(uint32_t nId) const;
    void StopWatcher();
    void WatchDescriptor(int fd, int stopFd);
    // SDL's event filter: sees each event as it is queued, on the queuing thread.
    static int SDLCALL FilterEvent(void* pThis, SDL_Event* pEvent);
    bool OnEventQueued(const SDL_Event& ev);
    // How long ago the input event happened; 0 for other events. Call once per event taken
    // from SDL's queue, in queue order.
    uint32_t TakeInputAge(const SDL_Event& ev);
    // A round trip to the server on a window of ours; false where there is none.
    bool CalibrateServerClock(SDL_Window* pWindow);

    // Set once, on the loop thread, after the event numbers: posters on other threads read it.
    std::atomic<bool> m_bVideo{false};
    uint32_t m_nWakeEvent = 0;
    uint32_t m_nServeEvent = 0;
    std::vector<CSdlWindow*> m_windows;

    // The server's event times (X11 only; set with the video, then loop thread only: the filter
    // touches them only for events that the loop thread's reads queue).
    bool m_bServerTimes = false;
    int m_nXInputOpcode = 0;
    Platform_CServerClock m_serverClock;
    Platform_CServerTimeMatcher m_times;
    // When the last round trip came back (our clock); INT64_MIN: none yet.
    int64_t m_nCalibratedMs = INT64_MIN;

    std::mutex m_lock; // guards the queue, the quit and m_windows' membership for posters
    std::deque<Posted> m_queue;
    bool m_bQuit = false;
    int32_t m_nExitCode = 0;
    std::atomic<bool> m_bWakePending{false};

    // The served descriptor: a watcher thread polls it and hands each readiness to the loop,
    // then waits until the loop has run the handler before it polls again.
    std::function<void()> m_onReadable;
    std::thread m_watcher;
    int m_stopPipe[2] = {-1, -1};
    std::mutex m_serveLock;
    std::condition_variable m_served;
    bool m_bServePending = false;
    bool m_bStopWatcher = false;
};

// ---- CSdlWindow ----

CSdlWindow::~CSdlWindow()
{
    if (m_pWindow)
    {
        // Deleted without Destroy: no procedure runs any more, the window just goes.
        m_pfnProc = nullptr;
        SDL_DestroyWindow(m_pWindow);
        m_pWindow = nullptr;
    }
    m_system.Forget(this);
}

bool CSdlWindow::PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    return m_system.Post(this, nMsg, wParam, lParam);
}

intptr_t CSdlWindow::DefWindowProc(uint32_t nMsg, uintptr_t, intptr_t)
{
    if (nMsg == WM_CLOSE)
        Destroy();
    else if (nMsg == WM_PAINT)
    {
        Platform_PaintInfo paint;
        BeginPaint(paint);
        EndPaint(paint);
    }
    return 0;
}

void CSdlWindow::Destroy()
{
    if (!m_pWindow)
        return;
    Send(WM_DESTROY, 0, 0);
    if (!m_pWindow)
        return;
    m_timers.clear();
    m_region.clear();
    SDL_Window* p = m_pWindow;
    m_pWindow = nullptr;
    m_system.Forget(this);
    SDL_DestroyWindow(p);
}

void CSdlWindow::Show(int32_t nShowCommand)
{
    if (!m_pWindow)
        return;
    if (nShowCommand == PLATFORM_SW_HIDE)
        SDL_HideWindow(m_pWindow);
    else
    {
        SDL_ShowWindow(m_pWindow);
        if (nShowCommand == PLATFORM_SW_SHOWMINIMIZED)
            SDL_MinimizeWindow(m_pWindow);
        Invalidate(nullptr);
    }
}

void CSdlWindow::Update()
{
    if (NeedsPaint())
        Paint();
}

void CSdlWindow::Paint()
{
    m_bPainted = false;
    Send(WM_PAINT, 0, 0);
    // A procedure that neither painted nor passed the message on would be asked forever.
    if (!m_bPainted)
        m_region.clear();
}

bool CSdlWindow::SetTimer(uintptr_t nId, uint32_t nMs)
{
    if (nId == 0 || !m_pWindow)
        return false;
    const uint32_t nInterval = std::max<uint32_t>(nMs, 1);
    m_timers[nId] = Timer{nInterval, SDL_GetTicks64() + nInterval};
    return true;
}

bool CSdlWindow::KillTimer(uintptr_t nId)
{
    return m_timers.erase(nId) > 0;
}

uint64_t CSdlWindow::NextDue() const
{
    uint64_t nDue = UINT64_MAX;
    for (const auto& t : m_timers)
        nDue = std::min(nDue, t.second.nDue);
    return nDue;
}

uint64_t CSdlWindow::RunTimers(uint64_t nNow)
{
    std::vector<uintptr_t> due;
    for (const auto& t : m_timers)
        if (t.second.nDue <= nNow)
            due.push_back(t.first);
    for (uintptr_t nId : due)
    {
        // The procedure may have killed or reset this timer while handling an earlier one.
        auto it = m_timers.find(nId);
        if (it == m_timers.end() || it->second.nDue > nNow || !m_pWindow)
            continue;
        // Missed periods are not caught up: one WM_TIMER, then a full interval from now.
        it->second.nDue = nNow + it->second.nInterval;
        Send(WM_TIMER, nId, 0);
    }
    return NextDue();
}

void CSdlWindow::Invalidate(const Platform_Rect* pRect)
{
    if (!m_pWindow)
        return;
    int32_t w = 0, h = 0;
    GetClientSize(w, h);
    const Platform_Rect client{0, 0, w, h};
    const Platform_Rect r = pRect ? Intersect(*pRect, client) : client;
    if (!r.IsEmpty())
        AddToRegion(m_region, r);
}

void CSdlWindow::BeginPaint(Platform_PaintInfo& paint)
{
    m_bPainted = true;
    paint.region.swap(m_region);
    m_region.clear();
    paint.rcPaint = Platform_Rect{};
    if (paint.region.empty())
        return;
    paint.rcPaint = paint.region[0];
    for (const Platform_Rect& r : paint.region)
        paint.rcPaint = {std::min(paint.rcPaint.nLeft, r.nLeft), std::min(paint.rcPaint.nTop, r.nTop),
                         std::max(paint.rcPaint.nRight, r.nRight), std::max(paint.rcPaint.nBottom, r.nBottom)};
}

bool CSdlWindow::Present(const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride,
                         const Platform_Rect* pRects, size_t nCount)
{
    if (!m_pWindow || !pPixels || nWidth <= 0 || nHeight <= 0 || nStride < nWidth * 4 || (nCount && !pRects))
        return false;
    return PresentPixels(m_pWindow, pPixels, nWidth, nHeight, nStride, pRects, nCount);
}

bool CSdlWindow::GetFrameBuffer(Platform_FrameBuffer& buffer)
{
    if (!m_pWindow)
        return false;
    SDL_Surface* pSurface = SDL_GetWindowSurface(m_pWindow);
    // X11's shared-memory image is 32-bit 0x00RRGGBB: cairo's RGB24, drawn into as it is.
    if (!pSurface || !pSurface->pixels || SDL_MUSTLOCK(pSurface) || pSurface->format->format != SDL_PIXELFORMAT_RGB888)
        return false;
    if (pSurface->pixels != m_pFramePixels || pSurface->w != m_nFrameWidth || pSurface->h != m_nFrameHeight ||
        pSurface->pitch != m_nFramePitch)
    {
        m_pFramePixels = pSurface->pixels;
        m_nFrameWidth = pSurface->w;
        m_nFrameHeight = pSurface->h;
        m_nFramePitch = pSurface->pitch;
        ++m_nFrameGeneration;
    }
    buffer.pPixels = pSurface->pixels;
    buffer.nWidth = pSurface->w;
    buffer.nHeight = pSurface->h;
    buffer.nStride = pSurface->pitch;
    buffer.nGeneration = m_nFrameGeneration;
    return true;
}

bool CSdlWindow::PresentFrameBuffer(const Platform_Rect* pRects, size_t nCount)
{
    if (!m_pWindow || (nCount && !pRects))
        return false;
    SDL_Surface* pSurface = SDL_GetWindowSurface(m_pWindow);
    if (!pSurface)
        return false;
    std::vector<SDL_Rect> rects;
    for (size_t i = 0; i < nCount; ++i)
    {
        const Platform_Rect r = Intersect(pRects[i], {0, 0, pSurface->w, pSurface->h});
        if (!r.IsEmpty())
            rects.push_back(SDL_Rect{r.nLeft, r.nTop, r.Width(), r.Height()});
    }
    return rects.empty() || SDL_UpdateWindowSurfaceRects(m_pWindow, rects.data(), static_cast<int>(rects.size())) == 0;
}

void CSdlWindow::FillRect(const Platform_Rect& rect, uint32_t nRGB)
{
    if (!m_pWindow)
        return;
    SDL_Surface* pSurface = SDL_GetWindowSurface(m_pWindow);
    if (!pSurface)
        return;
    const Platform_Rect r = Intersect(rect, {0, 0, pSurface->w, pSurface->h});
    if (r.IsEmpty())
        return;
    SDL_Rect sr{r.nLeft, r.nTop, r.Width(), r.Height()};
    SDL_FillRect(pSurface, &sr,
                 SDL_MapRGB(pSurface->format, (nRGB >> 16) & 0xFF, (nRGB >> 8) & 0xFF, nRGB & 0xFF));
    SDL_UpdateWindowSurfaceRects(m_pWindow, &sr, 1);
}

void CSdlWindow::GetClientSize(int32_t& nWidth, int32_t& nHeight) const
{
    nWidth = nHeight = 0;
    if (m_pWindow)
        SDL_GetWindowSize(m_pWindow, &nWidth, &nHeight);
}

bool CSdlWindow::SetClientSize(int32_t nWidth, int32_t nHeight)
{
    if (!m_pWindow || nWidth < 1 || nHeight < 1)
        return false;
    SDL_SetWindowSize(m_pWindow, nWidth, nHeight);
    Invalidate(nullptr);
    return true;
}

void CSdlWindow::GetPosition(int32_t& nX, int32_t& nY) const
{
    nX = nY = 0;
    if (m_pWindow)
        SDL_GetWindowPosition(m_pWindow, &nX, &nY);
}

void CSdlWindow::SetAlwaysOnTop(bool bOnTop)
{
    if (m_pWindow)
        SDL_SetWindowAlwaysOnTop(m_pWindow, bOnTop ? SDL_TRUE : SDL_FALSE);
}

void CSdlWindow::ClientToPoint(float fx, float fy, int32_t& x, int32_t& y) const
{
    int32_t w = 0, h = 0;
    GetClientSize(w, h);
    x = std::clamp(static_cast<int32_t>(fx * static_cast<float>(w)), 0, std::max(w - 1, 0));
    y = std::clamp(static_cast<int32_t>(fy * static_cast<float>(h)), 0, std::max(h - 1, 0));
}

namespace
{
// The PLATFORM_INPUT_* kind of an input event the window handles; 0 for every other event.
uint32_t InputKind(const SDL_Event& ev)
{
    switch (ev.type)
    {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return PLATFORM_INPUT_POINTER;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: return PLATFORM_INPUT_TOUCH;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: return PLATFORM_INPUT_KEY;
    default: return 0;
    }
}

// What tells a queued input event from the others queued in the same millisecond.
Platform_SInputKey InputKey(const SDL_Event& ev)
{
    Platform_SInputKey key;
    key.nType = ev.type;
    key.nStamp = ev.common.timestamp;
    auto pair = [](int64_t a, int64_t b) {
        return static_cast<int64_t>((static_cast<uint64_t>(a) << 32) ^ static_cast<uint32_t>(b));
    };
    switch (ev.type)
    {
    case SDL_MOUSEMOTION:
        key.nFirst = pair(ev.motion.x, ev.motion.y);
        key.nSecond = pair(ev.motion.which, ev.motion.state);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        key.nFirst = pair(ev.button.x, ev.button.y);
        key.nSecond = pair(ev.button.which, ev.button.button);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        uint32_t nX = 0, nY = 0;
        memcpy(&nX, &ev.tfinger.x, sizeof nX);
        memcpy(&nY, &ev.tfinger.y, sizeof nY);
        key.nFirst = ev.tfinger.fingerId;
        key.nSecond = pair(nX, nY);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key.nFirst = pair(ev.key.keysym.scancode, ev.key.keysym.sym);
        key.nSecond = ev.key.repeat;
        break;
    case SDL_TEXTINPUT: {
        char text[16] = {};
        memcpy(text, ev.text.text, strnlen(ev.text.text, sizeof text));
        memcpy(&key.nFirst, text, 8);
        memcpy(&key.nSecond, text + 8, 8);
        break;
    }
    default: break;
    }
    return key;
}

// How long ago SDL queued the input event (SDL stamps every event with its millisecond tick when it
// queues it; 0 is a stamp of the first millisecond, not a missing one). A stamp from the future
// says nothing: 0.
uint32_t SdlStampAge(const SDL_Event& ev)
{
    if (!InputKind(ev))
        return 0;
    // Unsigned difference: right across the wrap of SDL's 32-bit tick.
    const uint32_t nAge = SDL_GetTicks() - ev.common.timestamp;
    return nAge > static_cast<uint32_t>(INT32_MAX) ? 0 : nAge;
}

// Sets the age for the messages of one event and clears it after.
class CMessageAgeScope
{
public:
    CMessageAgeScope(uint32_t& nAge, uint32_t nValue) : m_nAge(nAge) { m_nAge = nValue; }
    ~CMessageAgeScope() { m_nAge = 0; }
    CMessageAgeScope(const CMessageAgeScope&) = delete;
    CMessageAgeScope& operator=(const CMessageAgeScope&) = delete;

private:
    uint32_t& m_nAge;
};
} // namespace

void CSdlWindow::HandleEvent(const SDL_Event& ev, uint32_t nAge)
{
    // The procedure may destroy the window inside: the scope only touches this object's member,
    // which outlives a Destroy (the object is deleted by its owner after the loop).
    const CMessageAgeScope age(m_nMessageAge, nAge);
    switch (ev.type)
    {
    case SDL_WINDOWEVENT:
        switch (ev.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE: Send(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: Invalidate(nullptr); break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        if (ev.motion.which != SDL_TOUCH_MOUSEID)
            Send(WM_MOUSEMOVE, m_bMouseDown ? uintptr_t{MK_LBUTTON} : 0, Platform_MakePointLParam(ev.motion.x, ev.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
        {
            const bool bDown = ev.type == SDL_MOUSEBUTTONDOWN;
            m_bMouseDown = bDown;
            // The window keeps the pointer while the button is down, so a drag that leaves it
            // still ends with a button-up here.
            SDL_CaptureMouse(bDown ? SDL_TRUE : SDL_FALSE);
            Send(bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP, bDown ? uintptr_t{MK_LBUTTON} : 0,
                 Platform_MakePointLParam(ev.button.x, ev.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Only the first finger acts, as the left button; others are ignored until it lifts.
        if (ev.type == SDL_FINGERDOWN && !m_bFingerDown)
        {
            m_bFingerDown = true;
            m_nFinger = ev.tfinger.fingerId;
        }
        else if (!m_bFingerDown || ev.tfinger.fingerId != m_nFinger)
            break;
        int32_t x = 0, y = 0;
        ClientToPoint(ev.tfinger.x, ev.tfinger.y, x, y);
        const intptr_t lParam = Platform_MakePointLParam(x, y);
        if (ev.type == SDL_FINGERDOWN)
        {
            // Pointer-driven code sees the finger arrive at the place before it presses.
            Send(WM_MOUSEMOVE, 0, lParam);
            Send(WM_LBUTTONDOWN, MK_LBUTTON, lParam);
        }
        else if (ev.type == SDL_FINGERMOTION)
            Send(WM_MOUSEMOVE, MK_LBUTTON, lParam);
        else
        {
            m_bFingerDown = false;
            Send(WM_LBUTTONUP, 0, lParam);
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint32_t nVk = ToVirtualKey(ev.key.keysym.sym);
        if (!nVk)
            break;
        const bool bDown = ev.type == SDL_KEYDOWN;
        // lParam as the message model has it: repeat count 1, bit 30 = was down, bit 31 = release.
        intptr_t lParam = 1 | (ev.key.repeat || !bDown ? (1 << 30) : 0);
        if (!bDown)
            lParam |= static_cast<intptr_t>(1u << 31);
        Send(bDown ? WM_KEYDOWN : WM_KEYUP, nVk, lParam);
        // Keys with a control character produce it as a character too; text keys come as text.
        if (bDown && m_pWindow && (nVk == VK_BACK || nVk == VK_TAB || nVk == VK_RETURN || nVk == VK_ESCAPE))
            Send(WM_CHAR, nVk, lParam);
        break;
    }
    case SDL_TEXTINPUT:
        for (uint32_t c : DecodeUtf8(ev.text.text))
        {
            if (!m_pWindow)
                break;
            Send(WM_CHAR, c, 1);
        }
        break;
    default: break;
    }
}

// ---- CSdlWindowSystem ----

bool CSdlWindowSystem::EnsureVideo(std::u16string* pError)
{
    if (m_bVideo)
        return true;
    // Signals belong to the program (its crash handler and its shutdown), not to SDL; touch
    // input is handled here as the first finger, not as SDL's synthetic mouse.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The program draws in software and presents changed rectangles; the driver's own frame
    // buffer (shared memory on X11) does that without bringing up a GPU context first.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        if (pError)
            *pError = u"Cannot open the display: " + FromUtf8(SDL_GetError());
        return false;
    }
    m_nWakeEvent = SDL_RegisterEvents(2);
    m_nServeEvent = m_nWakeEvent + 1;
    // The raw events come only to the filter, which drops them from the queue.
    const char* pszDriver = SDL_GetCurrentVideoDriver();
    if (pszDriver && strcmp(pszDriver, "x11") == 0)
    {
        m_bServerTimes = true;
        SDL_SetEventFilter(FilterEvent, this);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    m_bVideo = true;
    return true;
}

int SDLCALL CSdlWindowSystem::FilterEvent(void* pThis, SDL_Event* pEvent)
{
    return static_cast<CSdlWindowSystem*>(pThis)->OnEventQueued(*pEvent) ? 1 : 0;
}

bool CSdlWindowSystem::OnEventQueued(const SDL_Event& ev)
{
    // Other threads queue only the loop's own events, which pass untouched.
    if (ev.type == SDL_SYSWMEVENT)
    {
        const Platform_SX11EventTime raw = Platform_ReadX11EventTime(ev.syswm.msg, m_nXInputOpcode);
        if (!raw.bX11)
            return false;
        const int64_t nReadMs = Platform_SteadyMs();
        if (raw.bHasTime)
            m_serverClock.Observe(raw.nServerMs, nReadMs);
        m_times.OnRawEvent(raw.bHasTime && raw.bInput, raw.nServerMs, nReadMs, raw.bTranslatedBefore, raw.nKinds);
        return false;
    }
    if (const uint32_t nKind = InputKind(ev); nKind && m_bServerTimes)
        m_times.OnInputQueued(InputKey(ev), nKind);
    return true;
}

bool CSdlWindowSystem::CalibrateServerClock(SDL_Window* pWindow)
{
    uint32_t nServerMs = 0;
    int64_t nSentMs = 0, nReadMs = 0;
    if (!Platform_X11ServerTimeNow(pWindow, nServerMs, nSentMs, nReadMs))
        return false;
    m_serverClock.Calibrate(nServerMs, nSentMs, nReadMs);
    m_nCalibratedMs = nReadMs;
    return true;
}

uint32_t CSdlWindowSystem::TakeInputAge(const SDL_Event& ev)
{
    if (!InputKind(ev))
        return 0;
    uint32_t nServerMs = 0;
    int64_t nReadMs = 0, nLocalMs = 0;
    if (!m_bServerTimes || !m_times.Take(InputKey(ev), nServerMs, nReadMs) ||
        !m_serverClock.ToLocal(nServerMs, nReadMs, nLocalMs))
        return SdlStampAge(ev);
    int64_t nAge = Platform_SteadyMs() - nLocalMs;
    // An input that looks old either waited, or the server's clock went back since it was last
    // asked: one round trip per read of the display tells which.
    constexpr int64_t RECHECK_AGE_MS = 100;
    if (nAge > RECHECK_AGE_MS && m_nCalibratedMs < nReadMs)
    {
        for (CSdlWindow* p : m_windows)
            if (!p->IsDestroyed() && CalibrateServerClock(SDL_GetWindowFromID(p->GetId())))
            {
                // The clock is re-read, not the input: it was read when it was.
                m_nCalibratedMs = std::max(m_nCalibratedMs, nReadMs);
                m_serverClock.ToLocal(nServerMs, nReadMs, nLocalMs);
                nAge = Platform_SteadyMs() - nLocalMs;
                break;
            }
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(nAge, 0, INT32_MAX));
}

std::unique_ptr<Platform_CWindow> CSdlWindowSystem::CreateWindow(const Platform_WindowOptions& options,
                                                                 Platform_WindowProc pfnProc, std::u16string* pError)
{
    if (!EnsureVideo(pError))
        return nullptr;
    Uint32 nFlags = SDL_WINDOW_HIDDEN;
    int x = options.nX == PLATFORM_CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : options.nX;
    int y = options.nY == PLATFORM_CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : options.nY;
    int w = std::max(options.nWidth, 1), h = std::max(options.nHeight, 1);
    if (options.bFullscreen)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
        {
            w = mode.w;
            h = mode.h;
        }
        x = y = 0;
        nFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    }
    else if (!options.bBorder)
        nFlags |= SDL_WINDOW_BORDERLESS;
    if (options.bAlwaysOnTop)
        nFlags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* pSdl = SDL_CreateWindow(ToUtf8(options.sTitle.c_str()).c_str(), x, y, w, h, nFlags);
    if (!pSdl)
    {
        if (pError)
            *pError = u"Cannot create the window: " + FromUtf8(SDL_GetError());
        return nullptr;
    }
    if (m_bServerTimes)
    {
        // The server's clock is learned before any input can come: a stamp read late only
        // bounds it loosely.
        if (!m_nXInputOpcode)
            m_nXInputOpcode = Platform_X11InputOpcode(pSdl);
        CalibrateServerClock(pSdl);
    }
    auto pWindow = std::make_unique<CSdlWindow>(*this, pSdl, pfnProc);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_windows.push_back(pWindow.get());
    }
    pWindow->Send(WM_CREATE, 0, 0);
    return pWindow;
}

bool CSdlWindowSystem::Post(CSdlWindow* pWindow, uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (std::find(m_windows.begin(), m_windows.end(), pWindow) == m_windows.end())
            return false;
        m_queue.push_back(Posted{pWindow, nMsg, wParam, lParam});
    }
    Wake();
    return true;
}

void CSdlWindowSystem::Forget(CSdlWindow* pWindow)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), pWindow), m_windows.end());
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [&](const Posted& p) { return p.pWindow == pWindow; }),
                  m_queue.end());
}

void CSdlWindowSystem::Wake()
{
    // One wake event in SDL's queue is enough; the loop empties our queue when it sees it.
    if (!m_bVideo || m_bWakePending.exchange(true))
        return;
    SDL_Event ev{};
    ev.type = m_nWakeEvent;
    if (SDL_PushEvent(&ev) != 1)
        m_bWakePending = false;
}

void CSdlWindowSystem::PostQuitMessage(int32_t nExitCode)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bQuit = true;
        m_nExitCode = nExitCode;
    }
    Wake();
}

bool CSdlWindowSystem::DispatchPosted()
{
    Posted msg;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_queue.empty())
            return false;
        msg = m_queue.front();
        m_queue.pop_front();
    }
    // Removing a window purges its messages under the lock, so msg.pWindow is alive here.
    msg.pWindow->Send(msg.nMsg, msg.wParam, msg.lParam);
    return true;
}

CSdlWindow* CSdlWindowSystem::FindWindow(uint32_t nId) const
{
    for (CSdlWindow* p : m_windows)
        if (p->GetId() == nId)
            return p;
    return nullptr;
}

void CSdlWindowSystem::HandleEvent(const SDL_Event& ev)
{
    if (ev.type == m_nWakeEvent)
    {
        m_bWakePending = false;
        return;
    }
    if (ev.type == m_nServeEvent)
    {
        // A copy, so that a handler that stops or replaces the serving does not free itself.
        if (std::function<void()> onReadable = m_onReadable)
            onReadable();
        std::lock_guard<std::mutex> guard(m_serveLock);
        m_bServePending = false;
        m_served.notify_all();
        return;
    }
    const uint32_t nAge = TakeInputAge(ev);
    uint32_t nId = 0;
    if (!GetEventWindow(ev, nId))
        return;
    CSdlWindow* pWindow = FindWindow(nId);
    // Keyboard and touch events may come without a window; the program has one main window.
    if (!pWindow && !m_windows.empty() && ev.type != SDL_WINDOWEVENT)
        pWindow = m_windows.front();
    if (pWindow)
        pWindow->HandleEvent(ev, nAge);
}

int32_t CSdlWindowSystem::RunMessageLoop()
{
    if (!EnsureVideo(nullptr))
        return -1;
    // The display connection is read once per wake (inside the wait) and not again after each
    // item handled: most such reads found nothing. A loop kept busy without waiting still reads
    // it every PUMP_INTERVAL_MS, so input is never starved.
    constexpr uint64_t PUMP_INTERVAL_MS = 16;
    uint64_t nLastPump = SDL_GetTicks64();
    for (;;)
    {
        if (DispatchPosted())
            continue;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_bQuit)
            {
                m_bQuit = false;
                return m_nExitCode;
            }
        }
        SDL_Event ev;
        if (SDL_GetTicks64() - nLastPump >= PUMP_INTERVAL_MS)
        {
            SDL_PumpEvents();
            EndRead();
            nLastPump = SDL_GetTicks64();
        }
        // What SDL's queue already holds, the posts of other threads included; no read.
        if (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        {
            HandleEvent(ev);
            continue;
        }
        // Paints come when nothing else waits, then timers, as in the message model.
        bool bPainted = false;
        for (CSdlWindow* p : std::vector<CSdlWindow*>(m_windows))
            if (std::find(m_windows.begin(), m_windows.end(), p) != m_windows.end() && p->NeedsPaint())
            {
                p->Paint();
                bPainted = true;
                break;
            }
        if (bPainted)
            continue;
        uint64_t nNow = SDL_GetTicks64();
        uint64_t nDue = UINT64_MAX;
        for (CSdlWindow* p : std::vector<CSdlWindow*>(m_windows))
            if (std::find(m_windows.begin(), m_windows.end(), p) != m_windows.end())
                nDue = std::min(nDue, p->NextDue());
        if (nDue <= nNow)
        {
            for (CSdlWindow* p : std::vector<CSdlWindow*>(m_windows))
                if (std::find(m_windows.begin(), m_windows.end(), p) != m_windows.end())
                    p->RunTimers(nNow);
            continue;
        }
        // Nothing to do: sleep until an event, a post or the next timer.
        const int nWait = nDue == UINT64_MAX ? -1 : static_cast<int>(std::min<uint64_t>(nDue - nNow, INT32_MAX));
        const int nGot = nWait < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, nWait);
        EndRead();
        nLastPump = SDL_GetTicks64();
        if (nGot == 1)
            HandleEvent(ev);
    }
}

void CSdlWindowSystem::StopWatcher()
{
    if (!m_watcher.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_serveLock);
        m_bStopWatcher = true;
        m_served.notify_all();
    }
    const char c = 0;
    (void)!::write(m_stopPipe[1], &c, 1);
    m_watcher.join();
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
}

void CSdlWindowSystem::WatchDescriptor(int fd, int stopFd)
{
    for (;;)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        std::unique_lock<std::mutex> lock(m_serveLock);
        if (m_bStopWatcher)
            return;
        m_bServePending = true;
        SDL_Event ev{};
        ev.type = m_nServeEvent;
        if (SDL_PushEvent(&ev) != 1)
        {
            // SDL's queue is full: give the loop time to drain it instead of spinning.
            m_bServePending = false;
            m_served.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_bStopWatcher; });
        }
        m_served.wait(lock, [&] { return !m_bServePending || m_bStopWatcher; });
        if (m_bStopWatcher)
            return;
    }
}

void CSdlWindowSystem::ServeDescriptor(int fd, std::function<void()> onReadable)
{
    StopWatcher();
    m_onReadable = std::move(onReadable);
    if (fd < 0 || !m_onReadable || !EnsureVideo(nullptr) || ::pipe2(m_stopPipe, O_CLOEXEC) != 0)
    {
        m_onReadable = nullptr;
        return;
    }
    m_bStopWatcher = false;
    m_bServePending = false;
    const int stopFd = m_stopPipe[0];
    m_watcher = std::thread([this, fd, stopFd] { WatchDescriptor(fd, stopFd); });
}

bool CSdlWindowSystem::GetPrimaryScreenSize(int32_t& nWidth, int32_t& nHeight)
{
    SDL_DisplayMode mode;
    if (!EnsureVideo(nullptr) || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    nWidth = mode.w;
    nHeight = mode.h;
    return true;
}

void CSdlWindowSystem::MessageBox(Platform_CWindow* pOwner, const char16_t* pszText, const char16_t* pszCaption,
                                  uint32_t nIcon)
{
    const std::string text = ToUtf8(pszText);
    const std::string caption = ToUtf8(pszCaption);
    fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    fflush(stderr);

    // A box needs a display somebody looks at; the headless drivers have none.
    const char* pszDriver = m_bVideo ? SDL_GetCurrentVideoDriver() : getenv("SDL_VIDEODRIVER");
    if (pszDriver && (strcmp(pszDriver, "offscreen") == 0 || strcmp(pszDriver, "dummy") == 0 ||
                      strcmp(pszDriver, "evdev") == 0))
        return;
    if (!m_bVideo && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        return;
    const Uint32 nFlags = nIcon == PLATFORM_MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                          : nIcon == PLATFORM_MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                             : SDL_MESSAGEBOX_INFORMATION;
    SDL_Window* pParent = nullptr;
    if (auto* pSdl = dynamic_cast<CSdlWindow*>(pOwner); pSdl && !pSdl->IsDestroyed())
        pParent = SDL_GetWindowFromID(pSdl->GetId());
    // SDL's own box is as wide as the longest line and as tall as the text: a report path or a
    // call stack put its button off a small panel. It stays only for a display where no window
    // of ours can be made.
    if (!ShowFittedBox(pParent, text, caption, nIcon))
        SDL_ShowSimpleMessageBox(nFlags, caption.c_str(), text.c_str(), pParent);
}

bool CSdlWindowSystem::ShowFittedBox(SDL_Window* pParent, const std::string& sText, const std::string& sCaption,
                                     uint32_t nIcon)
{
    if (!EnsureVideo(nullptr))
        return false;
    const int nDisplay = pParent ? std::max(SDL_GetWindowDisplayIndex(pParent), 0) : 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(nDisplay, &bounds) != 0 && SDL_GetDisplayBounds(nDisplay, &bounds) != 0)
        return false;
    const Platform_SMessageBoxLayout layout = Platform_LayoutMessageBox(
        {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h}, sText, sCaption, nIcon);
    const int w = layout.m_rcBox.Width(), h = layout.m_rcBox.Height();
    SDL_Window* pBox = SDL_CreateWindow(sCaption.c_str(), layout.m_rcBox.nLeft, layout.m_rcBox.nTop, w, h,
                                        SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!pBox)
        return false;
    const uint32_t nBoxId = SDL_GetWindowID(pBox);
    cairo_surface_t* pImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    bool bPressed = false;
    auto paint = [&] {
        cairo_t* pCairo = cairo_create(pImage);
        Platform_DrawMessageBox(pCairo, layout, bPressed);
        cairo_destroy(pCairo);
        cairo_surface_flush(pImage);
        const Platform_Rect whole{0, 0, w, h};
        PresentPixels(pBox, cairo_image_surface_get_data(pImage), w, h, cairo_image_surface_get_stride(pImage), &whole,
                      1);
    };
    SDL_RaiseWindow(pBox);
    paint();
    // Events of the program's other windows wait until the box is closed, as they would behind
    // a modal box; the box's own end the wait on a press and release of OK, or Enter, Space or
    // Escape, or a close by the window manager.
    std::vector<SDL_Event> others;
    bool bDone = false;
    while (!bDone && SDL_WaitEvent(nullptr) == 1)
    {
        EndRead();
        SDL_Event ev;
        while (!bDone && SDL_PollEvent(&ev) == 1)
        {
            EndRead();
            uint32_t nId = 0;
            if (!GetEventWindow(ev, nId) || nId != nBoxId)
            {
                others.push_back(ev);
                continue;
            }
            switch (ev.type)
            {
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                    bDone = true;
                else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                         ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    paint();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_FINGERDOWN:
            case SDL_FINGERUP: {
                const bool bFinger = ev.type == SDL_FINGERDOWN || ev.type == SDL_FINGERUP;
                if (!bFinger && ev.button.button != SDL_BUTTON_LEFT)
                    break;
                const int x = bFinger ? static_cast<int>(ev.tfinger.x * static_cast<float>(w)) : ev.button.x;
                const int y = bFinger ? static_cast<int>(ev.tfinger.y * static_cast<float>(h)) : ev.button.y;
                const bool bOnButton = Platform_MessageBoxButtonAt(layout, x, y);
                if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_FINGERDOWN)
                    bPressed = bOnButton;
                else
                {
                    // A press that began on OK and ends on it answers; one that slid off does not.
                    bDone = bPressed && bOnButton;
                    bPressed = false;
                }
                paint();
                break;
            }
            case SDL_KEYDOWN: {
                const SDL_Keycode key = ev.key.keysym.sym;
                bDone = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE;
                break;
            }
            default:
                break;
            }
        }
    }
    cairo_surface_destroy(pImage);
    SDL_DestroyWindow(pBox);
    for (SDL_Event& ev : others)
        SDL_PushEvent(&ev);
    return true;
}

void CSdlWindowSystem::ShowPointer(bool bShow)
{
    if (EnsureVideo(nullptr))
        SDL_ShowCursor(bShow ? SDL_ENABLE : SDL_DISABLE);
}

PLATFORM_ROTATE_RESULT CSdlWindowSystem::RotateScreen(int32_t nDegrees, int32_t* pnError)
{
    if (nDegrees != 0 && nDegrees != 90 && nDegrees != 180 && nDegrees != 270)
        return PLATFORM_ROTATE_INVALID_ANGLE;
    // SDL reads the screen's size when it opens the display and does not follow a rotation
    // made behind its back, so before that the driver it will choose is judged from the
    // environment and SDL is left closed; the windows made later then see the rotated screen.
    std::string sDriver;
    if (m_bVideo)
        sDriver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    else if (const char* pszEnv = getenv("SDL_VIDEODRIVER"))
        sDriver.assign(pszEnv, strcspn(pszEnv, ","));
    if (!sDriver.empty() && strcasecmp(sDriver.c_str(), "x11") != 0)
        return PLATFORM_ROTATE_NOT_SUPPORTED;
    if (!getenv("DISPLAY"))
        return getenv("WAYLAND_DISPLAY") ? PLATFORM_ROTATE_NOT_SUPPORTED : PLATFORM_ROTATE_NO_SETTINGS;
    return Platform_RotateX11PrimaryOutput(nDegrees, pnError);
}

std::u16string CSdlWindowSystem::ShowTaskbar(bool bShow)
{
    return bShow ? u"Task bar: nothing to restore (the full-screen, topmost window only covered it)"
                 : u"Task bar: left in place (no task bar interface on this system; the full-screen, topmost "
                   u"window covers it)";
}

bool CSdlWindowSystem::IsKeyDown(uint32_t nVirtualKey)
{
    if (!m_bVideo)
        return false;
    const SDL_Keymod mod = SDL_GetModState();
    switch (nVirtualKey)
    {
    case VK_CONTROL: return (mod & KMOD_CTRL) != 0;
    case VK_SHIFT: return (mod & KMOD_SHIFT) != 0;
    case VK_MENU: return (mod & KMOD_ALT) != 0;
    default: break;
    }
    SDL_Keycode key = SDLK_UNKNOWN;
    if (nVirtualKey >= 'A' && nVirtualKey <= 'Z')
        key = static_cast<SDL_Keycode>(SDLK_a + (nVirtualKey - 'A'));
    else if (nVirtualKey >= '0' && nVirtualKey <= '9')
        key = static_cast<SDL_Keycode>(SDLK_0 + (nVirtualKey - '0'));
    if (key == SDLK_UNKNOWN)
        return false;
    int nKeys = 0;
    const Uint8* pState = SDL_GetKeyboardState(&nKeys);
    const SDL_Scancode sc = SDL_GetScancodeFromKey(key);
    return pState && sc > 0 && sc < nKeys && pState[sc];
}

} // namespace

Platform_CWindowSystem& Platform_GetSdlWindowSystem()
{
    static CSdlWindowSystem s_system;
    return s_system;
}
