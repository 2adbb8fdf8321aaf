#include "platform/X11EventTime.h"
#include "platform/ServerTime.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace
{

bool GetX11(SDL_Window* pWindow, Display*& pDisplay, ::Window& window)
{
    if (!pWindow)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(pWindow, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    pDisplay = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

struct PropertyMatch
{
    ::Window window;
    Atom atom;
};

Bool IsProbeNotify(Display*, XEvent* pEvent, XPointer pArg)
{
    const auto* pMatch = reinterpret_cast<const PropertyMatch*>(pArg);
    return pEvent->type == PropertyNotify && pEvent->xproperty.window == pMatch->window &&
           pEvent->xproperty.atom == pMatch->atom;
}

} // namespace

Platform_SX11EventTime Platform_ReadX11EventTime(const SDL_SysWMmsg* pMsg, int nXInputOpcode)
{
    Platform_SX11EventTime t;
    if (!pMsg || pMsg->subsystem != SDL_SYSWM_X11)
        return t;
    t.bX11 = true;
    const XEvent& x = pMsg->msg.x11.event;
    auto stamp = [&](Time nTime, bool bInput) {
        // An event another client sent carries whatever time that client wrote.
        if (x.xany.send_event)
            return;
        t.bHasTime = true;
        t.nServerMs = static_cast<uint32_t>(nTime);
        t.bInput = bInput;
    };
    switch (x.type)
    {
    case KeyPress:
    case KeyRelease: stamp(x.xkey.time, true); break;
    case ButtonPress:
    case ButtonRelease: stamp(x.xbutton.time, true); break;
    case MotionNotify: stamp(x.xmotion.time, true); break;
    case EnterNotify:
    case LeaveNotify: stamp(x.xcrossing.time, true); break;
    case PropertyNotify: stamp(x.xproperty.time, false); break;
    case GenericEvent: {
        const XGenericEventCookie& cookie = x.xcookie;
        if (!nXInputOpcode || cookie.extension != nXInputOpcode || !cookie.data || cookie.send_event)
            break;
        // Every event of the extension has its time at the same place as a device event.
        const Time nTime = static_cast<const XIDeviceEvent*>(cookie.data)->time;
        t.bHasTime = true;
        t.nServerMs = static_cast<uint32_t>(nTime);
        // Of the extension's input, SDL turns only touches into events of its own (pointer and
        // keys come to it as core events too); it queues them before it hands the event over.
        if (cookie.evtype == XI_TouchBegin || cookie.evtype == XI_TouchUpdate || cookie.evtype == XI_TouchEnd)
        {
            t.bInput = true;
            t.bTranslatedBefore = true;
            t.nKinds = PLATFORM_INPUT_TOUCH;
        }
        break;
    }
    default: break;
    }
    return t;
}

int Platform_X11InputOpcode(SDL_Window* pWindow)
{
    Display* pDisplay = nullptr;
    ::Window window = 0;
    int nOpcode = 0, nEvent = 0, nError = 0;
    if (!GetX11(pWindow, pDisplay, window) ||
        !XQueryExtension(pDisplay, "XInputExtension", &nOpcode, &nEvent, &nError))
        return 0;
    return nOpcode;
}

bool Platform_X11ServerTimeNow(SDL_Window* pWindow, uint32_t& nServerMs, int64_t& nSentMs, int64_t& nReadMs)
{
    Display* pDisplay = nullptr;
    PropertyMatch match{};
    if (!GetX11(pWindow, pDisplay, match.window))
        return false;
    match.atom = XInternAtom(pDisplay, "TARVO_TIME_PROBE", False);
    if (match.atom == None)
        return false;
    // Appending nothing changes nothing, yet the server reports the change with its time. SDL
    // asks for property changes of its windows.
    static const unsigned char s_nothing[1] = {0};
    nSentMs = Platform_SteadyMs();
    XChangeProperty(pDisplay, match.window, match.atom, XA_STRING, 8, PropModeAppend, s_nothing, 0);
    XSync(pDisplay, False);
    nReadMs = Platform_SteadyMs();
    XEvent ev;
    if (!XCheckIfEvent(pDisplay, &ev, IsProbeNotify, reinterpret_cast<XPointer>(&match)))
        return false;
    nServerMs = static_cast<uint32_t>(ev.xproperty.time);
    return true;
}
