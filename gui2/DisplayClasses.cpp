/*
 * Fills the element factory with the element classes a theme can name. Each registration pairs a
 * class name with a maker of that element type. Each display also gets the action setter that
 * turns a theme's ok, yes, no, cancel or close word into the target its Enter and Escape keys
 * press. RegisterViewClasses registers the widget classes first, then these.
 */
#include "gui2/AlarmEditDisplay.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/ArchiveDisplay.h"
#include "gui2/ArchivesDisplay.h"
#include "gui2/Builder.h"
#include "gui2/DeviceEditDisplay.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/Display.h"
#include "gui2/FolderDisplay.h"
#include "gui2/ItemView.h"
#include "gui2/KioskPinDisplay.h"
#include "gui2/LogEntryDisplay.h"
#include "gui2/LoginDisplay.h"
#include "gui2/LogsDisplay.h"
#include "gui2/NotificationDisplay.h"
#include "gui2/ReportDisplay.h"
#include "gui2/ReportPreview.h"
#include "gui2/ReportsDisplay.h"
#include "gui2/TagEditDisplay.h"
#include "gui2/TagsDisplay.h"
#include "gui2/Widget.h"

namespace GUI2
{

void RegisterDisplayClasses()
{
    // The item view and the report preview are elements placed inside a display, not displays
    // themselves. They get a null action setter, because SetActionFromTheme requires its element
    // to be a CDisplay.
    RegisterElementClass(GUI2_CLASS_ITEMVIEW, &MakeElement<CItemView>, nullptr);
    RegisterElementClass(GUI2_CLASS_REPORTPREVIEW, &MakeElement<CReportPreview>, nullptr);
    // Every display class below shares CDisplay::SetActionFromTheme. It stores the theme's target
    // in the matching action and ignores any other word.
    RegisterElementClass(GUI2_CLASS_FOLDERDISPLAY, &MakeElement<CFolderDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_NOTIFICATIONDISPLAY, &MakeElement<CNotificationDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGINDISPLAY, &MakeElement<CLoginDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_KIOSKPINDISPLAY, &MakeElement<CKioskPinDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_TAGSDISPLAY, &MakeElement<CTagsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_TAGEDITDISPLAY, &MakeElement<CTagEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ALARMSDISPLAY, &MakeElement<CAlarmsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ALARMEDITDISPLAY, &MakeElement<CAlarmEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ARCHIVESDISPLAY, &MakeElement<CArchivesDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ARCHIVEDISPLAY, &MakeElement<CArchiveDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_REPORTSDISPLAY, &MakeElement<CReportsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_REPORTDISPLAY, &MakeElement<CReportDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGSDISPLAY, &MakeElement<CLogsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGENTRYDISPLAY, &MakeElement<CLogEntryDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_DEVICEEDITDISPLAY, &MakeElement<CDeviceEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_DEVICESDISPLAY, &MakeElement<CDevicesDisplay>, &CDisplay::SetActionFromTheme);
}

// The full set of element classes a theme can name: the widget classes, then the display classes
// registered above.
void RegisterViewClasses()
{
    RegisterWidgetClasses();
    RegisterDisplayClasses();
}

} // namespace GUI2
