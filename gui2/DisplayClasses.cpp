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

namespace
{

template <class T> CElement* Make(CAppViewHost* pHost) { return new T(pHost); }

} // namespace

void RegisterDisplayClasses()
{
    RegisterElementClass(GUI2_CLASS_ITEMVIEW, &Make<CItemView>, nullptr);
    RegisterElementClass(GUI2_CLASS_REPORTPREVIEW, &Make<CReportPreview>, nullptr);
    RegisterElementClass(GUI2_CLASS_FOLDERDISPLAY, &Make<CFolderDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_NOTIFICATIONDISPLAY, &Make<CNotificationDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGINDISPLAY, &Make<CLoginDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_KIOSKPINDISPLAY, &Make<CKioskPinDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_TAGSDISPLAY, &Make<CTagsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_TAGEDITDISPLAY, &Make<CTagEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ALARMSDISPLAY, &Make<CAlarmsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ALARMEDITDISPLAY, &Make<CAlarmEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ARCHIVESDISPLAY, &Make<CArchivesDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_ARCHIVEDISPLAY, &Make<CArchiveDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_REPORTSDISPLAY, &Make<CReportsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_REPORTDISPLAY, &Make<CReportDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGSDISPLAY, &Make<CLogsDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_LOGENTRYDISPLAY, &Make<CLogEntryDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_DEVICEEDITDISPLAY, &Make<CDeviceEditDisplay>, &CDisplay::SetActionFromTheme);
    RegisterElementClass(GUI2_CLASS_DEVICESDISPLAY, &Make<CDevicesDisplay>, &CDisplay::SetActionFromTheme);
}

void RegisterViewClasses()
{
    RegisterWidgetClasses();
    RegisterDisplayClasses();
}

} // namespace GUI2
