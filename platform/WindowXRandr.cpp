/*
 * Rotates the primary output through XRandR on a connection of its own to the default display. It
 * finds the CRTC that drives the primary output, or else the first connected output, and checks
 * the angle against the rotations that CRTC allows. It then sizes the screen to hold the rotated
 * mode and every other active CRTC, and applies the CRTC change and the resize under a server
 * grab. The small holder structs free the display, screen resources and CRTC info on every return.
 * X errors raised during the change go to a global handler, which records the code in a file-level
 * variable that is read after XSync.
 */
#include "platform/WindowXRandr.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <vector>

namespace
{

// Written by RecordXError; it is reset just before the change and read only after XSync has
// delivered every pending error.
int g_nLastXError = 0;

// Installed in place of Xlib's default handler, which would end the process; it only records the
// error code.
int RecordXError(Display*, XErrorEvent* pEvent)
{
    g_nLastXError = pEvent->error_code;
    return 0;
}

struct CDisplay
{
    // Opened from the DISPLAY environment variable at construction; p stays null on failure, which
    // the caller checks before any use.
    Display* p = XOpenDisplay(nullptr);
    ~CDisplay()
    {
        if (p)
            XCloseDisplay(p);
    }
};

struct CResources
{
    XRRScreenResources* p = nullptr;
    ~CResources()
    {
        if (p)
            XRRFreeScreenResources(p);
    }
};

struct CCrtc
{
    XRRCrtcInfo* p = nullptr;
    ~CCrtc()
    {
        if (p)
            XRRFreeCrtcInfo(p);
    }
};

// Searches the resources' mode list for the CRTC's mode id; returns null when it is not listed, as
// with mode 0 of a disabled CRTC.
const XRRModeInfo* FindMode(const XRRScreenResources* pRes, RRMode id)
{
    for (int i = 0; i < pRes->nmode; ++i)
        if (pRes->modes[i].id == id)
            return &pRes->modes[i];
    return nullptr;
}

// Tries the primary output first and then every output in order, so a set primary is queried
// twice. Returns the CRTC of the first connected output that has one, or 0.
RRCrtc FindPrimaryCrtc(Display* pDisplay, Window root, const XRRScreenResources* pRes)
{
    RROutput primary = XRRGetOutputPrimary(pDisplay, root);
    std::vector<RROutput> order;
    if (primary)
        order.push_back(primary);
    order.insert(order.end(), pRes->outputs, pRes->outputs + pRes->noutput);
    for (RROutput output : order)
    {
        XRROutputInfo* pInfo = XRRGetOutputInfo(pDisplay, const_cast<XRRScreenResources*>(pRes), output);
        if (!pInfo)
            continue;
        RRCrtc crtc = pInfo->connection == RR_Connected ? pInfo->crtc : 0;
        // The CRTC is copied out before the info is freed; a connected output without a CRTC gives
        // 0 and the search goes on.
        XRRFreeOutputInfo(pInfo);
        if (crtc)
            return crtc;
    }
    return 0;
}

} // namespace

PLATFORM_ROTATE_RESULT Platform_RotateX11PrimaryOutput(int32_t nDegrees, int32_t* pnError)
{
    Rotation rotation = 0;
    switch (nDegrees)
    {
    case 0: rotation = RR_Rotate_0; break;
    case 90: rotation = RR_Rotate_90; break;
    case 180: rotation = RR_Rotate_180; break;
    case 270: rotation = RR_Rotate_270; break;
    default: return PLATFORM_ROTATE_INVALID_ANGLE;
    }

    CDisplay display;
    int nEventBase = 0, nErrorBase = 0;
    // A missing display and a missing RandR extension both report NO_SETTINGS.
    if (!display.p || !XRRQueryExtension(display.p, &nEventBase, &nErrorBase))
        return PLATFORM_ROTATE_NO_SETTINGS;
    Display* pDisplay = display.p;
    const int nScreen = DefaultScreen(pDisplay);
    const Window root = RootWindow(pDisplay, nScreen);
    CResources res;
    res.p = XRRGetScreenResourcesCurrent(pDisplay, root);
    if (!res.p)
        return PLATFORM_ROTATE_NO_SETTINGS;
    const RRCrtc crtc = FindPrimaryCrtc(pDisplay, root, res.p);
    CCrtc info;
    info.p = crtc ? XRRGetCrtcInfo(pDisplay, res.p, crtc) : nullptr;
    // No CRTC, no CRTC info, or a mode that is not in the list all end as NO_SETTINGS below.
    const XRRModeInfo* pMode = info.p ? FindMode(res.p, info.p->mode) : nullptr;
    if (!pMode)
        return PLATFORM_ROTATE_NO_SETTINGS;
    if (!(info.p->rotations & rotation))
        return PLATFORM_ROTATE_NOT_SUPPORTED;
    // The mask keeps the four rotation bits and drops the reflection bits. A CRTC already at the
    // angle returns OK without touching the server.
    if ((info.p->rotation & 0xF) == rotation)
        return PLATFORM_ROTATE_OK;

    // For a 90 or 270 degree turn the axes swap: a 1920x1080 mode then covers 1080x1920.
    const bool bSideways = rotation == RR_Rotate_90 || rotation == RR_Rotate_270;
    const int nWidth = static_cast<int>(bSideways ? pMode->height : pMode->width);
    const int nHeight = static_cast<int>(bSideways ? pMode->width : pMode->height);

    // The screen must hold every output: this one as it will be, the others as they are.
    int nScreenW = info.p->x + nWidth, nScreenH = info.p->y + nHeight;
    // Each other enabled CRTC (mode not 0) stretches the bounds to its right and bottom edges.
    // Example: this one at (0,0) turned to 1080x1920, plus one at x=1920 that is 1280x1024, gives
    // a 3200x1920 screen.
    for (int i = 0; i < res.p->ncrtc; ++i)
    {
        if (res.p->crtcs[i] == crtc)
            continue;
        CCrtc other;
        other.p = XRRGetCrtcInfo(pDisplay, res.p, res.p->crtcs[i]);
        if (other.p && other.p->mode)
        {
            nScreenW = std::max(nScreenW, other.p->x + static_cast<int>(other.p->width));
            nScreenH = std::max(nScreenH, other.p->y + static_cast<int>(other.p->height));
        }
    }
    int nMinW = 0, nMinH = 0, nMaxW = 0, nMaxH = 0;
    // When the size range cannot be read, the maximum check is skipped. Too large a screen fails
    // before any change, and a small one is raised to the minimum.
    if (XRRGetScreenSizeRange(pDisplay, root, &nMinW, &nMinH, &nMaxW, &nMaxH) &&
        (nScreenW > nMaxW || nScreenH > nMaxH))
        return PLATFORM_ROTATE_NOT_SUPPORTED;
    nScreenW = std::max(nScreenW, nMinW);
    nScreenH = std::max(nScreenH, nMinH);

    const int nOldW = DisplayWidth(pDisplay, nScreen), nOldH = DisplayHeight(pDisplay, nScreen);
    const int nMmW = DisplayWidthMM(pDisplay, nScreen), nMmH = DisplayHeightMM(pDisplay, nScreen);
    auto resizeScreen = [&] {
        // Scales the physical size with the pixel size so the density stays the same. Example: 508
        // mm over 1920 px resized to 1080 px gives 285 mm after integer division. A zero old size
        // keeps the old millimetres.
        XRRSetScreenSize(pDisplay, root, nScreenW, nScreenH, nOldW > 0 ? nMmW * nScreenW / nOldW : nMmW,
                         nOldH > 0 ? nMmH * nScreenH / nOldH : nMmH);
    };

    g_nLastXError = 0;
    // The previous handler is kept so it can be put back once the errors are flushed.
    XErrorHandler previous = XSetErrorHandler(RecordXError);
    // The grab keeps other clients from seeing the screen between the resize and the CRTC change.
    XGrabServer(pDisplay);
    // Growing comes before the CRTC change so the rotated CRTC fits. Shrinking comes after it, and
    // only on success, so the current layout never lies outside the screen.
    const bool bGrow = nScreenW > nOldW || nScreenH > nOldH;
    if (bGrow)
        resizeScreen();
    Status status = XRRSetCrtcConfig(pDisplay, res.p, crtc, CurrentTime, info.p->x, info.p->y, info.p->mode,
                                     rotation, info.p->outputs, info.p->noutput);
    if (status == RRSetConfigSuccess && !bGrow && (nScreenW != nOldW || nScreenH != nOldH))
        resizeScreen();
    XUngrabServer(pDisplay);
    // Sends the requests and lets their errors reach RecordXError before the handler is swapped
    // back.
    XSync(pDisplay, False);
    XSetErrorHandler(previous);

    if (status != RRSetConfigSuccess || g_nLastXError != 0)
    {
        // A recorded X error code takes precedence over the RandR status.
        if (pnError)
            *pnError = g_nLastXError ? g_nLastXError : static_cast<int32_t>(status);
        return PLATFORM_ROTATE_FAILED;
    }
    return PLATFORM_ROTATE_OK;
}
