#pragma once
// The area in which the application view shows a notification. Its buttons answer it:
// "notification.yes" with GUI2_NOTIFICATION_RESULT_YES, "notification.no" with
// GUI2_NOTIFICATION_RESULT_NO, "notification.close" and "notification.cancel" with
// GUI2_NOTIFICATION_RESULT_CLOSED, through CAppView::CloseNotification. A tap that none of its
// buttons takes closes an information (state word "info" of the first "notification.type")
// with GUI2_NOTIFICATION_RESULT_CLOSED; on a question it does so only outside the box
// ("notification.frame"), so a stray touch on the box never answers one and backing out of it
// never answers yes or no. Such a tap closes on its press: the view counts it as a press that
// changed the screen, so the second tap of a double tap reaches nothing it uncovered (the
// view's press rules, gui2/AppViewPresses.cpp). Escape always closes with
// GUI2_NOTIFICATION_RESULT_CLOSED; Enter
// presses the button the theme's actions name. The notification's owner, not this area,
// decides what an answer may do. User-interface thread only.

#include "gui2/Display.h"

namespace GUI2
{

class CNotificationDisplay : public CDisplay
{
public:
    explicit CNotificationDisplay(CAppViewHost* pHost);
    ~CNotificationDisplay() override;

    // Init finds "notification.type" and "notification.frame"; the buttons' commands, taps and
    // Escape close the notification; everything else as a display.
    bool HandleEvent(SEvent& event) override;

private:
    bool Close(int32_t nResult);
    // The press lies outside the box; false without a box.
    bool IsOutsideFrame(const SPointerEvent& pointer) const;

    // Borrowed from the tree (descendants), found on init; null without one.
    CElement* m_pType = nullptr;
    CElement* m_pFrame = nullptr;
};

} // namespace GUI2
