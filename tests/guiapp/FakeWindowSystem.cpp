/*
 * Records every window, window-system and controller call in plain fields, so tests can drive the
 * start-up code and the window procedure without a display. CreateWindow builds a
 * Test_CFakeWindow, keeps a borrowed pointer to it in m_pLastWindow and sends it WM_CREATE. Send
 * then calls the window procedure directly, as a message loop would. Invalidate queues rectangles;
 * Update turns a non-empty queue into WM_PAINT, and BeginPaint merges and empties it. The
 * controller's factory and destructor write into the global g_TestApp, so a test can read what the
 * last controller saw even after it is deleted. What the next calls answer comes from fields the
 * test sets beforehand.
 */
#include "FakeWindowSystem.h"

#include <algorithm>

// Shared by the factory, the controller's destructor and the tests. MainTest resets it by
// assigning a default Test_SFakeApplicationState before each run.
Test_SFakeApplicationState g_TestApp;

// ---- Window ------------------------------------------------------------------------------------

Test_CFakeWindow::Test_CFakeWindow(const Platform_WindowOptions& options, Platform_WindowProc pfnProc)
    : m_Options(options), m_pfnProc(pfnProc)
{
}

bool Test_CFakeWindow::PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    // m_Lock guards only the posted queue; every other member is read and written without it.
    std::lock_guard<std::mutex> lock(m_Lock);
    // A destroyed window refuses the post and records nothing.
    if (m_bDestroyed)
        return false;
    m_Posted.push_back({nMsg, wParam, lParam});
    return true;
}

// Only WM_CLOSE has an effect here, and it destroys the window. Every message answers 0, which is
// what MainTest expects when an unhandled key takes the default road.
intptr_t Test_CFakeWindow::DefWindowProc(uint32_t nMsg, uintptr_t, intptr_t)
{
    if (nMsg == WM_CLOSE)
        Destroy();
    return 0;
}

void Test_CFakeWindow::Destroy()
{
    // A second call does nothing, so WM_DESTROY reaches the procedure at most once.
    if (m_bDestroyed)
        return;
    // The procedure sees WM_DESTROY before the flag is set, so IsDestroyed still reports false
    // while it runs.
    m_pfnProc(this, WM_DESTROY, 0, 0);
    m_bDestroyed = true;
}

void Test_CFakeWindow::Update()
{
    // Every call is counted, but painting happens only when something was invalidated. It then
    // happens synchronously, inside Update.
    ++m_nUpdates;
    if (!m_Invalid.empty())
        Send(WM_PAINT);
}

bool Test_CFakeWindow::SetTimer(uintptr_t nId, uint32_t nMs)
{
    // An id of 0, or a destroyed window, refuses the timer and records nothing.
    if (nId == 0 || m_bDestroyed)
        return false;
    m_TimerCalls.push_back({nId, nMs});
    return true;
}

bool Test_CFakeWindow::KillTimer(uintptr_t nId)
{
    m_KilledTimers.push_back(nId);
    // The answer is whether SetTimer ever armed this id, not whether it still runs. Every call is
    // recorded in m_KilledTimers, whatever the answer.
    return std::any_of(m_TimerCalls.begin(), m_TimerCalls.end(), [&](const auto& t) { return t.first == nId; });
}

void Test_CFakeWindow::Invalidate(const Platform_Rect* pRect)
{
    ++m_nInvalidations;
    // A null rectangle means the whole client area, taken from m_Options. After SetClientSize it
    // therefore follows the new size.
    m_Invalid.push_back(pRect ? *pRect : Platform_Rect{0, 0, m_Options.nWidth, m_Options.nHeight});
}

void Test_CFakeWindow::BeginPaint(Platform_PaintInfo& paint)
{
    // The reset leaves rcPaint at zeros. That is why the first rectangle is copied in rather than
    // merged: min with 0 would pull the box to the origin.
    paint = Platform_PaintInfo{};
    for (const Platform_Rect& r : m_Invalid)
    {
        if (paint.region.empty())
            paint.rcPaint = r;
        else
        {
            // rcPaint grows to the bounding box of all queued rectangles, while region keeps each
            // one. For example, {0,0,10,10} and {20,5,30,40} give rcPaint {0,0,30,40} and a region
            // of both.
            paint.rcPaint.nLeft = std::min(paint.rcPaint.nLeft, r.nLeft);
            paint.rcPaint.nTop = std::min(paint.rcPaint.nTop, r.nTop);
            paint.rcPaint.nRight = std::max(paint.rcPaint.nRight, r.nRight);
            paint.rcPaint.nBottom = std::max(paint.rcPaint.nBottom, r.nBottom);
        }
        paint.region.push_back(r);
    }
    // Emptying the queue means a second paint without a new Invalidate sees an empty region.
    m_Invalid.clear();
}

bool Test_CFakeWindow::Present(const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride,
                               const Platform_Rect* pRects, size_t nCount)
{
    // The stride must hold 4 bytes per pixel; a width of 320 needs a stride of at least 1280.
    // Refused calls are not counted in m_nPresents.
    if (!pPixels || nWidth <= 0 || nHeight <= 0 || nStride < nWidth * 4)
        return false;
    ++m_nPresents;
    for (size_t i = 0; i < nCount; ++i)
        m_Presented.push_back(pRects[i]);
    if (nCount)
    {
        // The first rectangle's top-left pixel is read as 32 bits, at nTop rows of nStride bytes
        // plus nLeft pixels. For {0,0,320,240} that is the buffer's very first pixel.
        const auto* pRow = static_cast<const uint8_t*>(pPixels) + static_cast<size_t>(pRects[0].nTop) * nStride;
        m_nFirstPresentedPixel = reinterpret_cast<const uint32_t*>(pRow)[pRects[0].nLeft];
    }
    return true;
}

void Test_CFakeWindow::GetClientSize(int32_t& nWidth, int32_t& nHeight) const
{
    nWidth = m_Options.nWidth;
    nHeight = m_Options.nHeight;
}

bool Test_CFakeWindow::SetClientSize(int32_t nWidth, int32_t nHeight)
{
    // The call is recorded first, then applied, so GetClientSize and later whole-window
    // invalidations report the new size.
    m_ClientSizeCalls.push_back({nWidth, nHeight});
    m_Options.nWidth = nWidth;
    m_Options.nHeight = nHeight;
    return true;
}

void Test_CFakeWindow::GetPosition(int32_t& nX, int32_t& nY) const
{
    nX = m_Options.nX;
    nY = m_Options.nY;
}

intptr_t Test_CFakeWindow::Send(uint32_t nMsg, uintptr_t wParam, intptr_t lParam)
{
    // The procedure runs synchronously; nothing in m_Posted is delivered by this path.
    return m_pfnProc(this, nMsg, wParam, lParam);
}

// ---- Window system -----------------------------------------------------------------------------

std::unique_ptr<Platform_CWindow> Test_CFakeWindowSystem::CreateWindow(const Platform_WindowOptions& options,
                                                                       Platform_WindowProc pfnProc,
                                                                       std::u16string* pError)
{
    // The options are recorded before the failure check, so a refused creation still appears in
    // m_Created.
    m_Created.push_back(options);
    if (m_bFailCreate)
    {
        if (pError)
            *pError = u"no screen";
        return nullptr;
    }
    auto pWindow = std::make_unique<Test_CFakeWindow>(options, pfnProc);
    // A borrowed pointer: the caller owns the window, and the field stays set after the window is
    // deleted.
    m_pLastWindow = pWindow.get();
    // WM_CREATE arrives before the caller has the window, so the procedure arms its timers during
    // creation.
    pWindow->Send(WM_CREATE);
    return pWindow;
}

int32_t Test_CFakeWindowSystem::RunMessageLoop()
{
    // The test's callback is the whole loop. The run ends when the callback returns, with the last
    // posted quit code, or 0 if none was posted.
    ++m_nLoopRuns;
    if (m_fnLoop)
        m_fnLoop();
    return m_Quits.empty() ? 0 : m_Quits.back();
}

void Test_CFakeWindowSystem::PostQuitMessage(int32_t nExitCode)
{
    m_Quits.push_back(nExitCode);
}

// Only the descriptor is recorded; the readable callback is dropped and never called.
void Test_CFakeWindowSystem::ServeDescriptor(int fd, std::function<void()>)
{
    m_ServedFds.push_back(fd);
}

bool Test_CFakeWindowSystem::GetPrimaryScreenSize(int32_t& nWidth, int32_t& nHeight)
{
    // Always succeeds, with the test's configured size, which is 1024 by 600 unless changed.
    nWidth = m_nScreenWidth;
    nHeight = m_nScreenHeight;
    return true;
}

void Test_CFakeWindowSystem::MessageBox(Platform_CWindow*, const char16_t* pszText, const char16_t* pszCaption,
                                        uint32_t nIcon)
{
    // Null texts are stored as empty strings, so a test can compare them without a null check.
    m_Boxes.push_back({pszText ? pszText : u"", pszCaption ? pszCaption : u"", nIcon});
}

PLATFORM_ROTATE_RESULT Test_CFakeWindowSystem::RotateScreen(int32_t nDegrees, int32_t* pnError)
{
    m_Rotations.push_back(nDegrees);
    // The error code is written only when the caller asks for it. Both it and the result come from
    // the test's fields.
    if (pnError)
        *pnError = m_nRotateError;
    return m_RotateResult;
}

std::u16string Test_CFakeWindowSystem::ShowTaskbar(bool bShow)
{
    // Every call is recorded in order. MainTest reads the count at controller deletion to check
    // the shutdown order.
    m_TaskbarCalls.push_back(bShow);
    return bShow ? u"task bar: nothing to show" : u"task bar: covered by the full-screen window";
}

// ---- Controller --------------------------------------------------------------------------------

Test_CFakeApplication::~Test_CFakeApplication()
{
    // Counts the deletion and snapshots how many task-bar calls have been made so far. MainTest
    // uses this snapshot to tell whether the task bar came back before the controller went.
    ++g_TestApp.nDestroyed;
    if (g_TestApp.pSystem)
        g_TestApp.nTaskbarCallsAtDestruction = g_TestApp.pSystem->m_TaskbarCalls.size();
    // pLive is cleared only if it still points here, so deleting an older controller does not
    // unregister a newer one.
    if (g_TestApp.pLive == this)
        g_TestApp.pLive = nullptr;
}

bool Test_CFakeApplication::Start()
{
    // Start answers whatever the test set, true by default. A false answer drives the failed-start
    // path.
    return g_TestApp.bStartResult;
}

void Test_CFakeApplication::OnInput(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nAgeMs)
{
    m_Inputs.push_back({nMsg, wParam, lParam, nAgeMs});
}

void Test_CFakeApplication::OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region)
{
    m_Paints.push_back({rcPaint, region});
}

bool Test_CFakeApplication::MayClose(bool bFromWindow)
{
    // Each question and its bFromWindow flag are recorded; the answer comes from
    // g_TestApp.bMayClose.
    m_CloseQuestions.push_back(bFromWindow);
    return g_TestApp.bMayClose;
}

std::unique_ptr<GUI::CApplication> Test_MakeFakeApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                            int32_t nWidth, int32_t nHeight, GUI::CSettings* pSettings)
{
    // The constructor's arguments are copied into g_TestApp, so geometry tests can read what the
    // controller received. pLive points at the new controller until its destructor clears it.
    auto p = std::make_unique<Test_CFakeApplication>(hInstance, pWindow, bLandscape, nWidth, nHeight, pSettings);
    ++g_TestApp.nCreated;
    g_TestApp.pLive = p.get();
    g_TestApp.bLandscape = bLandscape;
    g_TestApp.nWidth = nWidth;
    g_TestApp.nHeight = nHeight;
    return p;
}
