#pragma once
// The event record every element handler receives. An event is a small value built on the
// caller's stack: the source element is borrowed, never owned, and each payload type below
// extends the base record, so a handler looks at the type and then casts to the record that
// type carries. Everything here runs on the user-interface thread.

#include <cstdint>

#include "core/TString.h"

namespace GUI
{
class CWebRequestBase;
}

namespace GUI2
{

class CElement;

enum : int32_t
{
    GUI2_EVENT_NONE = 0,
    GUI2_EVENT_INIT = 1,
    GUI2_EVENT_TICK = 2,
    GUI2_EVENT_SHOW = 3,
    GUI2_EVENT_COMMAND = 4,
    GUI2_EVENT_COMMAND_RESERVED1 = 5,
    GUI2_EVENT_COMMAND_RESERVED2 = 6,
    GUI2_EVENT_COMMAND_RESERVED3 = 7,
    GUI2_EVENT_RESPONSE = 8,
    GUI2_EVENT_RESET = 9,
    GUI2_EVENT_POINTER_DOWN = 10,
    GUI2_EVENT_POINTER_UP = 11,
    GUI2_EVENT_POINTER_MOVE = 12,
    GUI2_EVENT_FOCUS_CHANGED = 13,
    GUI2_EVENT_KEY = 14,
    GUI2_EVENT_SET_TEXT = 15,
    GUI2_EVENT_ACTIVATE = 16,
    GUI2_EVENT_GET_TEXT = 17,
    GUI2_EVENT_NOTIFICATION_CLOSED = 18,
    // Sent to the display being left on a change of display, before it is hidden: a display
    // that runs something of its own while shown (a discovery) ends it here.
    GUI2_EVENT_HIDE = 19,
};

// Key codes of GUI2_EVENT_KEY; any other key travels as a character with code 0.
enum : int32_t
{
    GUI2_KEY_NONE = 0,
    GUI2_KEY_BACKSPACE = 8,
    GUI2_KEY_CLEAR = 12,
    GUI2_KEY_ENTER = 13,
    GUI2_KEY_ESCAPE = 27,
    GUI2_KEY_SPACE = 32,
};

// Results of GUI2_EVENT_NOTIFICATION_CLOSED.
enum : int32_t
{
    GUI2_NOTIFICATION_RESULT_YES = 1,
    GUI2_NOTIFICATION_RESULT_NO = 2,
    GUI2_NOTIFICATION_RESULT_CLOSED = 3,
};

struct SEvent
{
    SEvent() = default;
    explicit SEvent(int32_t nType) : m_nType(nType) {}
    SEvent(int32_t nType, CElement* pSource) : m_pSource(pSource), m_nType(nType) {}

    CElement* m_pSource = nullptr; // for a command: the element pressed; may be null
    int32_t m_nType = GUI2_EVENT_NONE;
};

// GUI2_EVENT_TICK: the running count of the 500 ms timer.
struct STickEvent : SEvent
{
    explicit STickEvent(int32_t nTick = 0) : SEvent(GUI2_EVENT_TICK), m_nTick(nTick) {}
    int32_t m_nTick;
};

// GUI2_EVENT_RESPONSE: a completed request the controller did not keep; borrowed for one dispatch.
struct SResponseEvent : SEvent
{
    explicit SResponseEvent(GUI::CWebRequestBase* pRequest = nullptr)
        : SEvent(GUI2_EVENT_RESPONSE), m_pRequest(pRequest)
    {
    }
    GUI::CWebRequestBase* m_pRequest;
};

// GUI2_EVENT_POINTER_DOWN, _UP and _MOVE: window pixels.
struct SPointerEvent : SEvent
{
    SPointerEvent(int32_t nType, int32_t nX, int32_t nY) : SEvent(nType), m_nX(nX), m_nY(nY) {}
    int32_t m_nX;
    int32_t m_nY;
};

// GUI2_EVENT_KEY: a key code (GUI2_KEY_*) with character 0, or code 0 and the whole Unicode
// code point typed (never cut to a byte or a UTF-16 unit).
struct SKeyEvent : SEvent
{
    SKeyEvent(int32_t nKeyCode, char32_t chCharacter)
        : SEvent(GUI2_EVENT_KEY), m_nKeyCode(nKeyCode), m_chCharacter(chCharacter)
    {
    }
    int32_t m_nKeyCode;
    char32_t m_chCharacter;
};

// GUI2_EVENT_SET_TEXT (text in, redraw flag) and GUI2_EVENT_GET_TEXT (text out). The text is the
// record's own copy, so what a get-text handler hands out stays valid whatever the element
// does afterwards.
struct STextEvent : SEvent
{
    explicit STextEvent(int32_t nType, const tstring& sText = tstring(), int32_t nRedraw = 0)
        : SEvent(nType), m_sText(sText), m_nRedraw(nRedraw)
    {
    }
    tstring m_sText;
    int32_t m_nRedraw;
};

// GUI2_EVENT_NOTIFICATION_CLOSED: the answer (GUI2_NOTIFICATION_RESULT_*), the notification type
// (0 to 5) and the key given when it was shown.
struct SNotificationEvent : SEvent
{
    SNotificationEvent(int32_t nResult, int32_t nNotificationType, const tstring& sKey)
        : SEvent(GUI2_EVENT_NOTIFICATION_CLOSED), m_nResult(nResult), m_nNotificationType(nNotificationType),
          m_sKey(sKey)
    {
    }
    int32_t m_nResult;
    int32_t m_nNotificationType;
    tstring m_sKey;
};

} // namespace GUI2
