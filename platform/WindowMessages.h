#pragma once
// The window messages the application speaks, with the numbers of the message model it was
// designed on, so that window procedures read as written and tests can name what they send.
// The window layer (platform/Window*) translates SDL input into these; nothing here needs SDL.
// A message target accepts messages posted from any thread; the window layer's main window is
// one, and tests supply their own.

#include <cstdint>

enum : uint32_t
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_USER = 0x0400,
    // The application's private message: wParam is one of GUI_NOTIFY_*.
    WM_GUI_NOTIFY = WM_USER + 74,
};

// wParam values of WM_GUI_NOTIFY.
enum : uint32_t
{
    GUI_NOTIFY_UPDATEDISPLAY = 100,
    GUI_NOTIFY_WEBRESPONSE = 101,
    GUI_NOTIFY_CLOSEFULLSCREEN = 102,
};

// Packs a pointer position as the message model does: x in the low 16 bits, y in the high 16.
inline constexpr intptr_t Platform_MakePointLParam(int32_t nX, int32_t nY)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(nX)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(nY)) << 16));
}

// Something that accepts posted messages from any thread. PostMessage queues the message for
// the target's own thread and returns at once: true when it was queued, false when the target
// is gone or closing (the message is dropped).
class Platform_CMessageTarget
{
public:
    virtual ~Platform_CMessageTarget() = default;
    virtual bool PostMessage(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) = 0;
};
