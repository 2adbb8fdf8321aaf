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

// wParam of the pointer messages: the left button is down.
enum : uint32_t
{
    MK_LBUTTON = 0x0001,
};

// wParam of WM_KEYDOWN/WM_KEYUP: virtual-key codes. Letters and digits are their upper-case
// ASCII codes ('A'..'Z', '0'..'9'). Backspace, tab, enter and escape also send WM_CHAR with
// their control character, as text keys do.
enum : uint32_t
{
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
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
