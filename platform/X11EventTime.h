#pragma once
// The X11 side of the window system's event times: what the raw events SDL hands over (as
// SDL_SYSWMEVENT) tell of the server's clock, and a round trip that reads the server's time now.
// Kept apart so that the X11 headers (and their macros) stay in one source file. Loop thread only:
// SDL's display connection is used as SDL uses it.

#include <cstdint>

struct SDL_SysWMmsg;
struct SDL_Window;

// What one raw event tells.
struct Platform_SX11EventTime
{
    bool bX11 = false;     // an X11 event at all
    bool bHasTime = false; // it carries the server's own stamp (not one made up by another client)
    uint32_t nServerMs = 0;
    bool bInput = false;            // the stamp belongs to the input events translated from it
    bool bTranslatedBefore = false; // SDL queued that translation before handing the event over
    uint32_t nKinds = 0;            // PLATFORM_INPUT_* of that translation
};

// Reads a raw event while SDL hands it over (the extension events' data is freed after).
// nXInputOpcode: the X Input extension's opcode (Platform_X11InputOpcode); 0 reads none of its
// events. A null message or one of another window system: bX11 false.
Platform_SX11EventTime Platform_ReadX11EventTime(const SDL_SysWMmsg* pMsg, int nXInputOpcode);

// The X Input extension's major opcode on the window's display; 0 when it has none or the window
// is not on X11.
int Platform_X11InputOpcode(SDL_Window* pWindow);

// The server's time now, by a round trip on the window's display: the server stamps a property
// change of the window, and the stamp is taken from the queue before SDL sees it. nSentMs and
// nReadMs get our times (Platform_SteadyMs) before the change was asked for and once the answer
// had come: the stamp was made between them. false for a window not on X11, or when the stamp
// did not come back.
bool Platform_X11ServerTimeNow(SDL_Window* pWindow, uint32_t& nServerMs, int64_t& nSentMs, int64_t& nReadMs);
