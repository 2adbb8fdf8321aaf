#pragma once
// The area in which the application view shows a notification. Its buttons answer it:
// "notification.yes" with GUI2_NOTIFICATION_RESULT_YES, "notification.no" with
// GUI2_NOTIFICATION_RESULT_NO and "notification.close" with GUI2_NOTIFICATION_RESULT_CLOSED,
// through CAppView::CloseNotification. A tap that none of its buttons takes closes an
// information (state word "info" of the first "notification.type") with
// GUI2_NOTIFICATION_RESULT_CLOSED; on a question such a tap does nothing, so a stray touch
// never answers one. Enter and Escape press the buttons the theme's actions name. The
// notification's owner, not this area, decides what an answer may do. User-interface thread
// only.

#include "gui2/Display.h"

namespace GUI2
{

class CNotificationDisplay : public CDisplay
{
public:
    explicit CNotificationDisplay(GUI::CApplication* pApp);
    ~CNotificationDisplay() override;

    // Init finds "notification.type"; the buttons' commands and taps close the notification;
    // everything else as a display.
    bool HandleEvent(SEvent& event) override;

private:
    bool Close(int32_t nResult);

    // Borrowed from the tree (a descendant), found on init; null without one.
    CElement* m_pType = nullptr;
};

} // namespace GUI2
