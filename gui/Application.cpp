/*
 * Makes the application controller through a replaceable factory and gives it its base behaviour.
 * Create always goes through the installed factory, which by default builds a CApplication
 * directly; SetFactory swaps it and hands back the previous one so a caller can put it back. Start
 * fills the back buffer with one background colour, OnPaint presents that buffer over the paint
 * region, and the poll timer counts ticks. MayClose applies the allowclose setting. Input, the
 * status timer and notifications do nothing in this class.
 */
#include "gui/Application.h"

#include "gui/Settings.h"

namespace GUI
{
namespace
{
// The background the first screen shows until the theme draws it.
constexpr uint32_t BACKGROUND_RGB = 0x202830;

// The default factory: a plain CApplication built from the same arguments.
std::unique_ptr<CApplication> MakeRealApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                  int32_t nWidth, int32_t nHeight, CSettings* pSettings)
{
    return std::make_unique<CApplication>(hInstance, pWindow, bLandscape, nWidth, nHeight, pSettings);
}

// Create reads this on every call, so a swap only affects controllers made after it.
CApplication::Factory g_pfnFactory = MakeRealApplication;
} // namespace

std::unique_ptr<CApplication> CApplication::Create(void* hInstance, Platform_CWindow* pWindow, bool bLandscape,
                                                   int32_t nWidth, int32_t nHeight, CSettings* pSettings)
{
    return g_pfnFactory(hInstance, pWindow, bLandscape, nWidth, nHeight, pSettings);
}

CApplication::Factory CApplication::SetFactory(Factory pfnFactory)
{
    const Factory pfnOld = g_pfnFactory;
    // A null factory puts back the real controller. The returned factory is this default when no
    // other one was installed.
    g_pfnFactory = pfnFactory ? pfnFactory : MakeRealApplication;
    return pfnOld;
}

// Width and height are clamped to at least 1, so the back buffer is never empty: 0 by 480 becomes
// 1 by 480, which is 480 pixels. With no settings, the logger gets no console and a null file.
// m_bKioskActive takes the kioskmode setting once, here.
CApplication::CApplication(void* hInstance, Platform_CWindow* pWindow, bool bLandscape, int32_t nWidth,
                           int32_t nHeight, CSettings* pSettings)
    : m_hInstance(hInstance), m_pWindow(pWindow), m_nWidth(nWidth > 0 ? nWidth : 1),
      m_nHeight(nHeight > 0 ? nHeight : 1), m_bLandscape(bLandscape), m_pSettings(pSettings),
      m_Logger(pSettings && pSettings->m_logtoconsole.GetValue(),
               pSettings ? pSettings->m_logfile.GetValue() : nullptr),
      m_bKioskActive(pSettings && pSettings->m_kioskmode.GetValue()),
      m_BackBuffer(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight), 0)
{
}

CApplication::~CApplication() = default;

bool CApplication::Start()
{
    // Every pixel gets the background colour before anything is presented.
    std::fill(m_BackBuffer.begin(), m_BackBuffer.end(), BACKGROUND_RGB);
    if (m_pWindow)
        m_pWindow->Invalidate(nullptr);
    m_Logger.LogInfo(GetLogSource(), u"*** GUI Started");
    return true;
}

void CApplication::OnInput(uint32_t, uintptr_t, intptr_t)
{
}

void CApplication::OnPaint(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region)
{
    if (!m_pWindow)
        return;
    // The stride is in bytes, four per pixel: a width of 64 gives 256.
    const int32_t nStride = m_nWidth * static_cast<int32_t>(sizeof(uint32_t));
    // A non-empty region takes the place of the paint rectangle. When the region is empty and the
    // rectangle is empty too, nothing is presented.
    if (!region.empty())
        m_pWindow->Present(m_BackBuffer.data(), m_nWidth, m_nHeight, nStride, region.data(), region.size());
    else if (!rcPaint.IsEmpty())
        m_pWindow->Present(m_BackBuffer.data(), m_nWidth, m_nHeight, nStride, &rcPaint, 1);
}

void CApplication::OnPollTimer()
{
    ++m_nTickCounter;
}

void CApplication::OnStatusTimer()
{
}

void CApplication::OnNotify(uintptr_t, intptr_t)
{
}

bool CApplication::MayClose(bool bFromWindow)
{
    // Without settings, only a close asked by the window is allowed.
    if (!m_pSettings)
        return bFromWindow;
    // A value of 1 always allows closing and 2 applies the kiosk rule. Any other value refuses.
    switch (m_pSettings->m_allowclose.GetValue())
    {
    case 1:
        return true;
    case 2:
        // When kiosk mode was on at construction, closing is refused even if the setting has
        // changed since. Otherwise the answer is true when kioskmode reads true now or the window
        // asked.
        if (m_bKioskActive)
            return false;
        // No device list yet: a close asked by the window is what remains of the rule.
        return m_pSettings->m_kioskmode.GetValue() || bFromWindow;
    default:
        return false;
    }
}

bool CApplication::PostNotify(uintptr_t wParam, intptr_t lParam)
{
    // False when there is no window or the post itself fails.
    return m_pWindow && m_pWindow->PostMessage(WM_GUI_NOTIFY, wParam, lParam);
}
} // namespace GUI
