#include "LiveProgram.h"

#include "gui2/ItemView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "FakeWindowSystem.h"
#include "KeyboardWalk.h"
#include "DefaultTheme.h"
#include "Gui2TestSupport.h"
#include "core/TestTempDir.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/Builder.h"
#include "gui2/UpdateRegion.h"
#include "platform/WindowMessages.h"
#include "tools/devsim/Faults.h"

namespace
{

// Always answers 0: posted messages are read from the fake window's list by HandlePosted and given
// to the controller directly, never dispatched through a window procedure.
intptr_t NoWindowProc(Platform_CWindow*, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// Beyond this difference in any channel a pixel counts as different; beyond this many
// different pixels a picture does not match (antialiasing may move a few edge pixels).
constexpr int CHANNEL_TOLERANCE = 24;
constexpr int MAX_PIXELS_OFF = 40;

// Takes the byte at nShift; the tolerance check uses shifts 0, 8 and 16, so the top byte of a
// pixel is never compared.
int Channel(uint32_t n, int nShift)
{
    return static_cast<int>((n >> nShift) & 0xFF);
}

// Near only when every one of the three channels is within CHANNEL_TOLERANCE; a difference of 24
// in one channel still matches, 25 does not.
bool Near(uint32_t a, uint32_t b)
{
    for (int nShift : {0, 8, 16})
        if (std::abs(Channel(a, nShift) - Channel(b, nShift)) > CHANNEL_TOLERANCE)
            return false;
    return true;
}

// Pixels beyond the tolerance; the difference image marks them red over a faded actual.
int Compare(cairo_surface_t* pActual, cairo_surface_t* pReference, cairo_surface_t* pDiff)
{
    const int w = cairo_image_surface_get_width(pActual);
    const int h = cairo_image_surface_get_height(pActual);
    cairo_surface_flush(pDiff);
    unsigned char* pData = cairo_image_surface_get_data(pDiff);
    const int nStride = cairo_image_surface_get_stride(pDiff);
    int nOff = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t a = Test_GetPixel(pActual, x, y);
            uint32_t d;
            if (Near(a, Test_GetPixel(pReference, x, y)))
            {
                // The average of the three channels, quartered and raised by 190, gives a light
                // grey from 190 for black to 253 for white, so the red marks stand out.
                const int grey = (Channel(a, 0) + Channel(a, 8) + Channel(a, 16)) / 3 / 4 + 190;
                d = static_cast<uint32_t>(grey * 0x010101);
            }
            else
            {
                ++nOff;
                d = 0xFF0000;
            }
            *reinterpret_cast<uint32_t*>(pData + y * nStride + x * 4) = d;
        }
    cairo_surface_mark_dirty(pDiff);
    return nOff;
}

// Only the device's fixed time is set; every other option keeps its default.
DevSim_SOptions FixedOptions()
{
    DevSim_SOptions options;
    options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
    return options;
}

} // namespace

Test_CLiveApplication::Test_CLiveApplication(Platform_CWindow* pWindow, GUI::CSettings* pSettings,
                                             GUI::CWebRequestPinger* pPinger, bool bLandscape, int32_t nWidth,
                                             int32_t nHeight)
    : CApplication(nullptr, pWindow, bLandscape, nWidth, nHeight, pSettings, pPinger)
{
    // The last-input time starts at the test clock's value, so any idle time the program measures
    // counts from construction.
    m_nLastInput = m_nNow;
    // Only when the application has a request queue does it read the test clock, through the
    // atomic m_nNow that its worker may read at the same time.
    if (GUI::CWebRequestQueue* pQueue = GetRequestQueue())
        pQueue->SetClock([this] { return m_nNow.load(); });
}

Test_CLiveApplication::~Test_CLiveApplication()
{
    // Stops the queue before the members go, so its worker no longer calls the clock lambda that
    // captures this object.
    if (GUI::CWebRequestQueue* pQueue = GetRequestQueue())
        pQueue->Stop();
}

std::shared_ptr<const GUI2::CTheme> Test_CLiveApplication::ReadTheme(const tstring& sFolder)
{
    // Falls back to reading the folder when the shared theme is null, so a default folder still
    // loads.
    if (Test_IsDefaultThemeFolder(sFolder))
    {
        if (std::shared_ptr<const GUI2::CTheme> pTheme = Test_SharedDefaultTheme())
            return pTheme;
    }
    return CApplication::ReadTheme(sFolder);
}

Test_CLiveProgram::Test_CLiveProgram() : Test_CLiveProgram(FixedOptions())
{
}

Test_CLiveProgram::Test_CLiveProgram(DevSim_SOptions options)
{
    // Everything process-wide is set before the simulator starts and the application is built, and
    // the destructor restores each of these settings.
    Test_PinFonts();
    // The simulator shows local time; the pictures must not depend on the machine's zone.
    if (const char* pszZone = std::getenv("TZ"))
    {
        m_sZone = pszZone;
        m_bHadZone = true;
    }
    setenv("TZ", "UTC", 1);
    tzset();
    // The registry (settings, device list, machine key) of this program lives in its own folder.
    m_sRegistryDir = Test_MakeTempDir("liveprogram-XXXXXX");
    setenv("TARVO_REGISTRY_DIR", (m_sRegistryDir + "/store").c_str(), 1);
    // Port 0 lets the simulator take any free port; GetPort gives the one it got.
    options.m_nPort = 0;
    m_pSim = std::make_unique<DevSim_CSimulator>(options, &m_simLog);
    std::string error;
    if (!m_pSim->Start(error))
    {
        ADD_FAILURE() << "simulator: " << error;
        // m_pWindow stays null here, so a later Start returns false with "no simulator".
        return;
    }
    tstring address;
    address.FromUTF8("127.0.0.1:" + std::to_string(m_pSim->GetPort()));
    EXPECT_TRUE(m_settings.m_lastip.Parse(address.c_str(), nullptr));
    m_pWindow = std::make_unique<Test_CFakeWindow>(Platform_WindowOptions(), NoWindowProc);
}

Test_CLiveProgram::~Test_CLiveProgram()
{
    // The application goes first: its destructor stops the request queue, whose worker may still
    // post to the window or read the simulator.
    m_pApp.reset();
    // The program registered the view's element classes with the process-wide factory at its
    // start; left there, every later view of the test program would be built of the program's
    // widgets instead of the plain elements it registered nothing for (an edit would then
    // ignore the state word a screenshot gives it).
    GUI2::ResetElementClasses();
    if (m_pSim)
        m_pSim->Stop();
    // Restores TZ as it was: to the saved value when one was set, otherwise unset, then tzset
    // makes the change take effect.
    unsetenv("TARVO_REGISTRY_DIR");
    if (m_bHadZone)
        setenv("TZ", m_sZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // The error_code form of remove_all keeps a folder that cannot be removed from throwing out of
    // the destructor.
    std::error_code ec;
    if (!m_sRegistryDir.empty())
        std::filesystem::remove_all(m_sRegistryDir, ec);
}

bool Test_CLiveProgram::Start(int32_t nWidth, int32_t nHeight, bool bUntilRunning)
{
    if (!m_pWindow)
    {
        m_sFailure = "no simulator";
        return false;
    }
    // Landscape when wider than tall: 800 by 480 is landscape, 480 by 800 and a square are not.
    m_pApp = std::make_unique<Test_CLiveApplication>(m_pWindow.get(), &m_settings, &m_pinger, nWidth > nHeight,
                                                     nWidth, nHeight);
    if (!m_pApp->Start() || !m_pApp->GetView())
    {
        m_sFailure = "the program did not start";
        return false;
    }
    if (!bUntilRunning)
        return Settle();
    // At most 60 ticks of 500 ms, 30 s of program time, with a settle before each check, so
    // answers to the previous tick are in when the state is read.
    for (int i = 0; i < 60; ++i)
    {
        if (!Settle())
        {
            m_sFailure = "requests did not come back";
            return false;
        }
        // Running, and the first dashboard is in: the bars show what an operator sees.
        if (m_pApp->IsRunning() && m_pApp->GetDashboard())
            return Settle();
        m_pApp->m_nNow += 500;
        m_pApp->OnPollTimer();
    }
    m_sFailure = "the running state was not reached (state " + std::to_string(m_pApp->GetConnectionState()) + ", " + m_pApp->GetStatusText().ToUTF8() + ")";
    return false;
}

// The lock is held only to copy one entry, and OnNotify runs without it, since the request worker
// may post while a notification is handled. Messages that are not WM_GUI_NOTIFY are counted as
// seen and dropped.
void Test_CLiveProgram::HandlePosted(bool& bAnyHandled)
{
    for (;;)
    {
        Test_CFakeWindow::Posted posted{};
        {
            std::lock_guard<std::mutex> lock(m_pWindow->m_Lock);
            if (m_nSeen >= m_pWindow->m_Posted.size())
                return;
            posted = m_pWindow->m_Posted[m_nSeen++];
        }
        if (posted.nMsg == WM_GUI_NOTIFY)
        {
            m_pApp->OnNotify(posted.wParam, posted.lParam);
            bAnyHandled = true;
            LoopPaint();
        }
    }
}

void Test_CLiveProgram::LoopPaint()
{
    // Does nothing unless PaintLikeTheLoop was turned on and the window has an invalid region.
    if (!m_bLoopPaints || m_pWindow->m_Invalid.empty())
        return;
    Platform_PaintInfo paint;
    m_pWindow->BeginPaint(paint);
    m_pApp->OnPaint(paint.rcPaint, paint.region);
    m_pWindow->EndPaint(paint);
}

bool Test_CLiveProgram::NothingOutstanding()
{
    // Quiet only when no request is pending, active or completed, and every posted message has
    // been read; a completed request still has a notification coming.
    GUI::CWebRequestQueue* pQueue = m_pApp->GetRequestQueue();
    if (pQueue && (pQueue->GetPendingCount() != 0 || pQueue->GetActiveCount() != 0 || pQueue->GetCompletedCount() != 0))
        return false;
    std::lock_guard<std::mutex> lock(m_pWindow->m_Lock);
    return m_nSeen >= m_pWindow->m_Posted.size();
}

bool Test_CLiveProgram::Settle()
{
    if (!m_pApp)
        return false;
    // What the tick or the input before marked is painted first, as the loop does once idle.
    LoopPaint();
    // The 30 s deadline is real time, unlike the program clock. The loop sleeps 1 ms only after a
    // round in which nothing was handled, so a busy stream of notifications is drained without
    // delay.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline)
    {
        bool bAny = false;
        HandlePosted(bAny);
        if (NothingOutstanding())
            return true;
        if (!bAny)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Test_CLiveProgram::Pump()
{
    bool bAny = false;
    if (m_pApp)
        HandlePosted(bAny);
}

// Each tick moves the clock by 500 ms and calls the poll timer as the real timer would, then
// settles; the first tick that fails to settle stops the loop and returns false.
bool Test_CLiveProgram::Tick(int nTicks)
{
    for (int i = 0; i < nTicks; ++i)
    {
        m_pApp->m_nNow += 500;
        m_pApp->OnPollTimer();
        if (!Settle())
            return false;
    }
    return true;
}

// Unlike Tick, posted notifications are left unread, so answers pile up until Settle, Pump or
// AnswerOut.
void Test_CLiveProgram::Advance(int nTicks)
{
    for (int i = 0; i < nTicks; ++i)
    {
        m_pApp->m_nNow += 500;
        m_pApp->OnPollTimer();
    }
}

bool Test_CLiveProgram::AnswerOut()
{
    if (!m_pApp)
        return false;
    GUI::CWebRequestQueue* pQueue = m_pApp->GetRequestQueue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits only for pending and active requests; completed ones are already posted, or about to
    // be, and are read below.
    while (pQueue && (pQueue->GetPendingCount() != 0 || pQueue->GetActiveCount() != 0))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The end is fixed before handling, so notifications posted by this handling stay for the next
    // call.
    size_t nEnd = 0;
    {
        std::lock_guard<std::mutex> lock(m_pWindow->m_Lock);
        nEnd = m_pWindow->m_Posted.size();
    }
    while (m_nSeen < nEnd)
    {
        Test_CFakeWindow::Posted posted{};
        {
            std::lock_guard<std::mutex> lock(m_pWindow->m_Lock);
            posted = m_pWindow->m_Posted[m_nSeen++];
        }
        if (posted.nMsg == WM_GUI_NOTIFY)
        {
            m_pApp->OnNotify(posted.wParam, posted.lParam);
            LoopPaint();
        }
    }
    return true;
}

bool Test_CLiveProgram::Navigate(int32_t nType, const tstring& sName, const tstring& sParameter)
{
    View().Navigate(nType, sName, sParameter, true);
    return Settle();
}

void Test_CLiveProgram::SetUser(const char16_t* pszUser, const char16_t* pszPassword)
{
    // A null user leaves both user and password untouched; the password is parsed only together
    // with a user.
    if (pszUser == nullptr)
        return;
    m_settings.m_user.Parse(pszUser, nullptr);
    m_settings.m_password.Parse(pszPassword, nullptr);
}

bool Test_CLiveProgram::SetDevicePort(uint16_t nPort)
{
    tstring sAddress;
    sAddress.FromUTF8("127.0.0.1:" + std::to_string(nPort));
    return m_settings.m_lastip.Parse(sAddress.c_str(), nullptr);
}

bool Test_CLiveProgram::StartOn(const tstring& sPath, int32_t nWidth, int32_t nHeight)
{
    if (!Start(nWidth, nHeight))
    {
        ADD_FAILURE() << Failure();
        return false;
    }
    return GoToPath(sPath);
}

bool Test_CLiveProgram::GoToPath(const tstring& sPath)
{
    if (!View().GoToPath(sPath, true))
        return false;
    return Settle();
}

GUI2::CElement* Test_CLiveProgram::FindVisible(const tstring& sName)
{
    // Walks every element of the name in the view's order and returns the first one shown.
    Core_POSITION pos = View().FindAllByName(sName);
    while (pos)
    {
        GUI2::CElement* pElement = View().NextFound(pos);
        if (pElement->IsShown())
            return pElement;
    }
    return nullptr;
}

std::string Test_CLiveProgram::TextOf(const tstring& sName)
{
    GUI2::CElement* pElement = FindVisible(sName);
    return pElement ? pElement->GetText().ToUTF8() : std::string("<none>");
}

std::string Test_CLiveProgram::ValueOf(const tstring& sName)
{
    GUI2::CElement* pElement = FindVisible(sName);
    if (!pElement)
        return "<none>";
    // Asks the element for its text by event, so a widget answers with its own value rather than
    // the text it draws.
    GUI2::STextEvent text(GUI2::GUI2_EVENT_GET_TEXT);
    pElement->DispatchEvent(text);
    return text.m_sText.ToUTF8();
}

bool Test_CLiveProgram::Click(const tstring& sName)
{
    GUI2::CElement* pElement = FindVisible(sName);
    if (!pElement)
        return false;
    const GUI2::RECT rc = pElement->GetRect();
    // Integer centre of the rectangle: left 10, right 21 gives x 15.
    return ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

namespace
{
// The first visible widget in tree order under the point (absolute), or null.
GUI2::CElement* FirstWidgetAt(GUI2::CElement* p, int32_t x, int32_t y)
{
    // An invisible element hides its whole subtree. A widget of one of the four classes ends the
    // search at its own rectangle, whose right and bottom edges are outside; its children are
    // never searched.
    if (!p->IsVisible())
        return nullptr;
    const tstring& sClass = p->GetClassName();
    if (sClass == u"button" || sClass == u"check" || sClass == u"edit" || sClass == u"combobox")
    {
        const GUI2::RECT rc = p->GetRect();
        return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom ? p : nullptr;
    }
    for (GUI2::CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        if (GUI2::CElement* pFound = FirstWidgetAt(c, x, y))
            return pFound;
    return nullptr;
}
} // namespace

bool Test_CLiveProgram::ReachesCentre(GUI2::CElement* pElement, int32_t& x, int32_t& y)
{
    if (!pElement)
        return false;
    // Laid out first so the rectangle is the one the next paint shows, not one from before the
    // last change.
    View().Layout(View().GetMeasureContext());
    const GUI2::RECT rc = pElement->GetRect();
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return false;
    x = (rc.left + rc.right) / 2;
    y = (rc.top + rc.bottom) / 2;
    // The overlays are modal: a press goes into the one shown. There it is offered to the
    // visible elements in tree order, and the first widget under the point takes it.
    GUI2::CElement* pRoot = &View();
    // The notification display is checked first; once pRoot has moved off the view, a visible
    // full-screen display no longer replaces it, so the notification wins when both show.
    for (const char16_t* pszOverlay : {u"notificationdisplay", u"fullscreendisplay"})
        if (GUI2::CElement* p = View().FindByName(pszOverlay); p && p->IsVisible() && pRoot == &View())
            pRoot = p;
    GUI2::CElement* pTaker = FirstWidgetAt(pRoot, x, y);
    if (!pTaker)
        return true; // nothing takes the press there but the displays that watch it
    // The press reaches the element when the taking widget is inside it (a button in a named
    // panel) or the element is inside the widget.
    for (GUI2::CElement* p = pTaker; p; p = p->GetParent())
        if (p == pElement)
            return true;
    for (GUI2::CElement* p = pElement; p; p = p->GetParent())
        if (p == pTaker)
            return true;
    return false;
}

bool Test_CLiveProgram::TouchElement(GUI2::CElement* pElement)
{
    int32_t x = 0, y = 0;
    return ReachesCentre(pElement, x, y) && ClickAt(x, y);
}

bool Test_CLiveProgram::Touch(const tstring& sName) { return TouchElement(FindVisible(sName)); }

bool Test_CLiveProgram::TouchType(const tstring& sText)
{
    // The keyboard is looked up again for each character, since a case or layout key can change
    // which keyboard shows.
    for (char16_t ch : static_cast<const std::u16string&>(sText))
    {
        GUI2::CKeyboard* pKeyboard = Test_ShownKeyboard(&View());
        if (!pKeyboard)
            return false;
        const std::vector<GUI2::CElement*> keys = Test_KeysToType(*pKeyboard, ch);
        if (keys.empty())
            return false;
        for (GUI2::CElement* pKey : keys)
            if (!TouchElement(pKey))
                return false;
    }
    return true;
}

bool Test_CLiveProgram::ClickAt(int32_t x, int32_t y)
{
    // Each check moves the clock only when needed, so a test that clicks later pays nothing.
    if (View().IsNotificationVisible())
        m_pApp->m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
    // Nor does he press again before the screen he changed has come up.
    if (View().IsPressHeld(x, y))
        m_pApp->m_nNow += GUI2::GUI2_PRESS_REPEAT_MS;
    TapAt(x, y);
    return Settle();
}

void Test_CLiveProgram::HoldOffRepeat()
{
    // A point no element has: only an order taken within the repeat time holds it.
    if (View().IsPressHeld(INT32_MIN, INT32_MIN))
        m_pApp->m_nNow += GUI2::GUI2_PRESS_REPEAT_MS;
}

bool Test_CLiveProgram::Tap(const tstring& sName)
{
    GUI2::CElement* pElement = FindVisible(sName);
    if (!pElement)
        return false;
    const GUI2::RECT rc = pElement->GetRect();
    TapAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    return true;
}

void Test_CLiveProgram::TapAt(int32_t x, int32_t y)
{
    // Packs y in the high half and x in the low 16 bits: x 240, y 400 gives 0x019000F0. A negative
    // x keeps only its low 16 bits.
    const intptr_t lParam = static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
    m_pApp->OnInput(WM_LBUTTONDOWN, 0, lParam);
    m_pApp->OnInput(WM_LBUTTONUP, 0, lParam);
}

void Test_CLiveProgram::InputAt(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nTime)
{
    std::atomic<uint32_t>& nNow = m_pApp->m_nNow;
    // Signed difference: the clock wraps.
    const int32_t nWaited = static_cast<int32_t>(nNow - nTime);
    if (nWaited < 0)
        nNow = nTime;
    m_pApp->OnInput(nMsg, wParam, lParam, nWaited > 0 ? static_cast<uint32_t>(nWaited) : 0);
}

void Test_CLiveProgram::TapAtTime(int32_t x, int32_t y, uint32_t nTime, uint32_t nHoldMs)
{
    const intptr_t lParam = Platform_MakePointLParam(x, y);
    InputAt(WM_LBUTTONDOWN, MK_LBUTTON, lParam, nTime);
    InputAt(WM_LBUTTONUP, 0, lParam, nTime + nHoldMs);
}

void Test_CLiveProgram::Type(const tstring& sText)
{
    const std::u16string& text = sText;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t ch = text[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is sent as it stands.
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            ch = 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00);
        m_pApp->OnInput(WM_CHAR, ch, 0);
    }
    Settle();
}

void Test_CLiveProgram::Key(uint32_t nVirtualKey)
{
    HoldOffRepeat();
    m_pApp->OnInput(WM_KEYDOWN, nVirtualKey, 0);
    Settle();
}

void Test_CLiveProgram::PressKey(uint32_t nVirtualKey)
{
    HoldOffRepeat();
    TapKey(nVirtualKey);
    Settle();
}

void Test_CLiveProgram::TapKey(uint32_t nVirtualKey)
{
    m_pApp->OnInput(WM_KEYDOWN, nVirtualKey, 1);
    // Backspace, Tab, Enter and Escape are the keys that also come with a WM_CHAR.
    if (nVirtualKey == 8 || nVirtualKey == 9 || nVirtualKey == 13 || nVirtualKey == 27)
        m_pApp->OnInput(WM_CHAR, nVirtualKey, 1);
}

cairo_surface_t* Test_CLiveProgram::Paint()
{
    const int32_t w = m_pApp->GetWidth();
    const int32_t h = m_pApp->GetHeight();
    // Starts magenta, so any part the view does not paint shows in the picture.
    cairo_surface_t* pSurface = Test_NewSurface(w, h, 0xFF00FF);
    cairo_t* pCr = cairo_create(pSurface);
    GUI2::CUpdateRegion full;
    full.SetFromRect(GUI2::MakeRect(0, 0, w, h));
    View().PaintView(pCr, full);
    cairo_destroy(pCr);
    cairo_surface_flush(pSurface);
    return pSurface;
}

bool Test_CLiveProgram::PaintDirty(cairo_surface_t* pSurface)
{
    GUI2::CUpdateRegion region;
    // When nothing is marked, the surface is left as it was.
    if (!View().TakeDirtyRegion(region))
        return false;
    cairo_t* pCr = cairo_create(pSurface);
    View().PaintView(pCr, region);
    cairo_destroy(pCr);
    cairo_surface_flush(pSurface);
    return true;
}

std::vector<DevSim_SRecord> Test_CLiveProgram::Requests(const std::string& sPath) const
{
    std::vector<DevSim_SRecord> found;
    // Keeps the simulator's order of records, so the last match is the newest request.
    for (DevSim_SRecord& record : m_pSim->GetRecords())
        if (record.m_sPath == sPath)
            found.push_back(std::move(record));
    return found;
}

std::string Test_CLiveProgram::LastQueryValue(const std::string& sPath, const std::string& sKey) const
{
    std::string value = "<absent>";
    for (const DevSim_SRecord& record : Requests(sPath))
    {
        // Reset for each record, so the result comes from the newest request only: when it lacks
        // the key, "<absent>" even if an older one had it.
        value = "<absent>";
        for (const DevSim_SQueryItem& item : record.m_items)
            if (item.m_sKey == sKey)
                value = item.m_sValue;
    }
    return value;
}

bool Test_CLiveProgram::SetFault(const char* pszFault)
{
    DevSim_SFault fault;
    std::string error;
    if (!DevSim_CFaults::Parse(pszFault, fault, error))
    {
        ADD_FAILURE() << error;
        return false;
    }
    m_pSim->GetFaults().Set(fault);
    return true;
}

std::string Test_MatchReference(cairo_surface_t* pActual, const char* pszName)
{
    const int w = cairo_image_surface_get_width(pActual);
    const int h = cairo_image_surface_get_height(pActual);
    const std::string reference = Test_SourceDir() + "/tests/gui2/reference/" + pszName + ".png";
    const char* pszUpdate = std::getenv("TARVO_UPDATE_REFERENCES");
    // Only the exact value "1" writes the reference; writing it counts as a match, so the test
    // passes.
    if (pszUpdate && std::string(pszUpdate) == "1")
    {
        if (cairo_surface_write_to_png(pActual, reference.c_str()) != CAIRO_STATUS_SUCCESS)
            return "could not write " + reference;
        return std::string();
    }
    cairo_surface_t* pReference = cairo_image_surface_create_from_png(reference.c_str());
    const bool bLoaded = cairo_surface_status(pReference) == CAIRO_STATUS_SUCCESS &&
                         cairo_image_surface_get_width(pReference) == w &&
                         cairo_image_surface_get_height(pReference) == h;
    // A missing reference or one of another size counts every pixel as off: 480 by 800 gives
    // 384000.
    int nOff = w * h;
    cairo_surface_t* pDiff = Test_NewSurface(w, h);
    if (bLoaded)
        nOff = Compare(pActual, pReference, pDiff);
    std::string failure;
    if (!bLoaded || nOff > MAX_PIXELS_OFF)
    {
        // Both files go to the working folder under the reference's name; the difference image is
        // written only when a reference was loaded.
        const std::string actual = std::string(pszName) + ".actual.png";
        const std::string diff = std::string(pszName) + ".diff.png";
        cairo_surface_write_to_png(pActual, actual.c_str());
        if (bLoaded)
            cairo_surface_write_to_png(pDiff, diff.c_str());
        failure = (bLoaded ? std::string() : std::string("no usable reference; ")) + std::to_string(nOff) +
                  " pixels differ from " + reference + "; wrote " + actual + (bLoaded ? " and " + diff : std::string());
    }
    cairo_surface_destroy(pDiff);
    cairo_surface_destroy(pReference);
    return failure;
}

std::vector<GUI2::CElement*> Test_PageElements(GUI2::CItemView* pView)
{
    std::vector<GUI2::CElement*> elements;
    if (!pView)
        return elements;
    // A place not built yet gives a null entry, so the vector keeps every position of the page.
    for (uint32_t i = 0; i < pView->GetPageEntryCount(pView->GetCurrentPage()); ++i)
    {
        GUI2::CElement* pElement = nullptr;
        pView->GetPageEntry(pView->GetCurrentPage(), i, nullptr, &pElement);
        elements.push_back(pElement);
    }
    return elements;
}

GUI2::CElement* Test_FindShownIn(GUI2::CElement* pTop, const tstring& sName)
{
    if (!pTop)
        return nullptr;
    for (Core_POSITION pos = pTop->FindAllByName(sName); pos;)
    {
        GUI2::CElement* p = pTop->NextFound(pos);
        // Visibility is judged up to pTop's parent, so an element inside a hidden pTop is not
        // found.
        if (p->IsShown(pTop->GetParent()))
            return p;
    }
    return nullptr;
}

std::string Test_ShownTextIn(GUI2::CElement* pTop, const tstring& sName)
{
    GUI2::CElement* p = Test_FindShownIn(pTop, sName);
    return p ? p->GetText().ToUTF8() : std::string("<none>");
}
