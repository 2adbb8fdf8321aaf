#include "gui2/NotificationDisplay.h"

#include "gui2/AppView.h"

namespace GUI2
{

CNotificationDisplay::CNotificationDisplay(CAppViewHost* pHost) : CDisplay(pHost) {}

CNotificationDisplay::~CNotificationDisplay() = default;

bool CNotificationDisplay::Close(int32_t nResult)
{
    CAppView* pView = GetAppView();
    return pView && pView->CloseNotification(nResult);
}

bool CNotificationDisplay::IsOutsideFrame(const SPointerEvent& pointer) const
{
    if (!m_pFrame)
        return false;
    const RECT rc = m_pFrame->GetRect();
    return pointer.m_nX < rc.left || pointer.m_nX >= rc.right || pointer.m_nY < rc.top || pointer.m_nY >= rc.bottom;
}

bool CNotificationDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        m_pType = FindByName(u"notification.type");
        if (m_pType == this)
            m_pType = nullptr;
        m_pFrame = FindByName(u"notification.frame");
        if (m_pFrame == this)
            m_pFrame = nullptr;
        break;
    case GUI2_EVENT_COMMAND:
        if (event.m_pSource)
        {
            const tstring& sName = event.m_pSource->GetName();
            // The answer ends here: a bar button of the same name beneath must not see it.
            int32_t nResult = 0;
            if (sName.Equals(u"notification.close", true) || sName.Equals(u"notification.cancel", true))
                nResult = GUI2_NOTIFICATION_RESULT_CLOSED;
            else if (sName.Equals(u"notification.yes", true))
                nResult = GUI2_NOTIFICATION_RESULT_YES;
            else if (sName.Equals(u"notification.no", true))
                nResult = GUI2_NOTIFICATION_RESULT_NO;
            if (nResult != 0)
            {
                Close(nResult);
                return true;
            }
        }
        break;
    case GUI2_EVENT_POINTER_DOWN:
        if (CElement::HandleEvent(event))
            return true;
        if ((m_pType && m_pType->GetSelectedState().Equals(u"info", true)) ||
            IsOutsideFrame(static_cast<const SPointerEvent&>(event)))
        {
            Close(GUI2_NOTIFICATION_RESULT_CLOSED);
            return true;
        }
        return false;
    case GUI2_EVENT_SHOW:
        // Not taken: the displays beside the notification area show themselves by the same event.
        return CElement::HandleEvent(event);
    case GUI2_EVENT_KEY:
        if (CElement::HandleEvent(event))
            return true;
        // Backing out answers nothing, whatever the theme's actions say: an Escape that pressed
        // "no" would switch a state off.
        if (static_cast<const SKeyEvent&>(event).m_nKeyCode == GUI2_KEY_ESCAPE)
        {
            Close(GUI2_NOTIFICATION_RESULT_CLOSED);
            return true;
        }
        break;
    default:
        break;
    }
    return CDisplay::HandleEvent(event);
}

} // namespace GUI2
