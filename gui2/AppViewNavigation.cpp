// The view's navigation: finding pages by id and path, their titles and the location path, and
// every move through the history (each posts a display update through the host).

#include "gui2/AppView.h"

#include <vector>

#include "core/NumText.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"

namespace GUI2
{

namespace
{
// What the operator reads: the page's text in the current language; the internal name only for a
// page that has no text.
tstring PageTitle(const GUI::CXmlPage* pPage)
{
    tstring sText = pPage->GetEffectiveText();
    return sText.IsEmpty() ? pPage->m_sName : sText;
}

// Whether the framework names an alarm location that can be a page.
bool HasAlarmLocation(const GUI::CFramework* pFramework)
{
    // The path "/" is left out because FindPageByPath reduces it to the empty path and would
    // answer the root folder, which must not count as the alarm page.
    return pFramework && !pFramework->m_sAlarmLocation.IsEmpty() && pFramework->m_sAlarmLocation != u"/";
}

constexpr const char16_t* DEVICES_NAME = u"Devices";
} // namespace

// ---------------------------------------------------------------------------------------------
// Titles, paths and pages

const GUI::CXmlPage* CAppView::FindPage(int32_t nType, const tstring& sName) const
{
    const GUI::CNavigation* pNavigation = Host().GetNavigation();
    if (!pNavigation || !IsPageType(nType))
        return nullptr;
    int32_t nId = 0;
    // A page location's name is its page id written as text: an empty name, or one that
    // Core_TextToLong does not accept, finds no page.
    if (sName.IsEmpty() || Core_TextToLong(sName.c_str(), &nId, true) != CORE_RESULT_OK)
        return nullptr;
    return pNavigation->FindPage(nId);
}

const GUI::CXmlPage* CAppView::FindPageByPath(const tstring& sPath) const
{
    // A path longer than 255 characters finds nothing, whatever it contains.
    if (sPath.GetLength() > 255)
        return nullptr;
    tstring s = sPath;
    // Only one trailing slash is dropped, so "/3/17/" is read as "/3/17", and "/" becomes empty
    // and answers the root folder.
    if (!s.IsEmpty() && s[s.size() - 1] == u'/')
        s.erase(s.size() - 1);
    if (s.IsEmpty())
        return GetRootPage();
    // Only the last segment is looked up: "/3/17" finds page 17, and the folders before it are not
    // checked. A text with no slash, such as "17", finds no page.
    const size_t nSlash = s.rfind(u'/');
    if (nSlash == std::u16string::npos)
        return nullptr;
    const GUI::CNavigation* pNavigation = Host().GetNavigation();
    int32_t nId = 0;
    const tstring sId(s.c_str() + nSlash + 1);
    if (!pNavigation || sId.IsEmpty() || Core_TextToLong(sId.c_str(), &nId, true) != CORE_RESULT_OK)
        return nullptr;
    return pNavigation->FindPage(nId);
}

const GUI::CXmlPage* CAppView::GetRootPage() const
{
    if (!Host().GetFramework() || !Host().GetNavigation())
        return nullptr;
    return Host().GetNavigation()->GetRootFolder();
}

const GUI::CXmlPage* CAppView::GetHomePage() const
{
    if (!Host().GetFramework() || !Host().GetNavigation())
        return nullptr;
    // A home location that names no page falls back to the root folder.
    const GUI::CXmlPage* pPage = FindPageByPath(Host().GetFramework()->m_sHomeLocation);
    return pPage ? pPage : GetRootPage();
}

const GUI::CXmlPage* CAppView::GetAlarmPage() const
{
    const GUI::CFramework* pFramework = Host().GetFramework();
    if (!HasAlarmLocation(pFramework))
        return nullptr;
    return FindPageByPath(pFramework->m_sAlarmLocation);
}

const GUI::CXmlPage* CAppView::GetCurrentPage() const { return FindPage(GetLocationType(), GetLocationName()); }

tstring CAppView::GetTitle(int32_t nType, const tstring& sName) const
{
    if (const GUI::CXmlPage* pPage = FindPage(nType, sName))
        return PageTitle(pPage);
    // A location with no page behind it, such as the device list, keeps the title held in m_sTitle
    // while it is current. Any other location shows its bare name.
    if (nType == GetLocationType() && sName == GetLocationName())
        return m_sTitle;
    return sName;
}

tstring CAppView::GetLocationTitle() const { return GetTitle(GetLocationType(), GetLocationName()); }

tstring CAppView::GetLocationPath(bool bWithTitle) const
{
    // Gathered from the nearest parent up to the top, then read backwards so the path runs
    // top-down. Take current C under B under A under top R: the list is [B, A, R], which gives
    // "root title / A / B / " and then C's title.
    std::vector<const CLocation*> ancestors;
    for (const CLocation* p = m_history.GetCurrentParent(); p; p = p->GetParent())
        ancestors.push_back(p);
    tstring sPath;
    for (size_t i = ancestors.size(); i-- > 0;)
    {
        const CLocation* p = ancestors[i];
        if (i + 1 == ancestors.size())
        {
            // The top of the chain stands for the menu's root, whatever its own name.
            const GUI::CXmlPage* pRoot = Host().GetNavigation() ? Host().GetNavigation()->GetRootFolder()
                                                                            : nullptr;
            sPath += pRoot ? PageTitle(pRoot) : p->GetName();
        }
        else
            sPath += GetTitle(p->GetType(), p->GetName());
        // Each ancestor ends with the separator, so without the title the path ends in " / ", and
        // it is empty at the top level.
        sPath += u" / ";
    }
    if (bWithTitle)
        sPath += GetLocationTitle();
    return sPath;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void CAppView::Navigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    // Each move goes through the history first and then posts one display update.
    m_history.Navigate(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

void CAppView::NavigateChild(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    m_history.NavigateChild(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

void CAppView::NavigateSibling(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd)
{
    m_history.NavigateSibling(nType, sName, sParameter, bAdd);
    PostUpdateDisplay();
}

bool CAppView::NavigateToPage(const GUI::CXmlPage* pPage, bool bAdd)
{
    if (!pPage)
        return false;
    EnterPage(pPage, bAdd);
    PostUpdateDisplay();
    return true;
}

// Recursion rebuilds the whole chain from the root down. Parents are entered with bAdd false, so
// only the page itself may add a history entry. Page 7 in folder 3 under root 1 gives Navigate(1),
// NavigateChild(3), then NavigateChild(7, bAdd).
void CAppView::EnterPage(const GUI::CXmlPage* pPage, bool bAdd)
{
    tstring sName;
    sName.FromLong(pPage->m_nId);
    if (pPage->GetParent())
    {
        EnterPage(pPage->GetParent(), false);
        m_history.NavigateChild(pPage->GetPageType(), sName, tstring(), bAdd);
    }
    else
        m_history.Navigate(pPage->GetPageType(), sName, tstring(), bAdd);
}

bool CAppView::GoToPath(const tstring& sPath, bool bAdd) { return NavigateToPage(FindPageByPath(sPath), bAdd); }

bool CAppView::GoToRootPage() { return NavigateToPage(GetRootPage(), true); }

bool CAppView::CanGoHome() const
{
    // When home is the device list, home is reachable from anywhere except the device list itself.
    if (IsHomeDevices())
        return GetLocationType() != GUI2_DISPLAY_DEVICES;
    // Without a running connection, or while a login is required, there is no home page to go to.
    if (!Host().IsRunning() || Host().IsLoginRequired())
        return false;
    // Pages are compared by pointer: both come from the same navigation document.
    return GetCurrentPage() != GetHomePage();
}

bool CAppView::GoHome()
{
    if (IsHomeDevices())
    {
        // Once on the device list there is nowhere further home to go: an idle time-out that
        // calls this again must not push the list again and again.
        if (GetLocationType() == GUI2_DISPLAY_DEVICES)
            return false;
        // The list is pushed only outside the starting display and only when the host allows
        // selecting a device. Otherwise the home page is used as when home is not the list.
        if (GetLocationType() != GUI2_DISPLAY_STARTING && Host().MaySelectDevice())
        {
            Navigate(GUI2_DISPLAY_DEVICES, DEVICES_NAME, tstring(), true);
            return true;
        }
    }
    return NavigateToPage(GetHomePage(), true);
}

bool CAppView::UpOrLoginLeadsToDevices() const
{
    if (!Host().MaySelectDevice())
        return false;
    // At the root page, up leads to the device list. On the login display, it does so only while a
    // login is required, and in both cases only if a device may be selected.
    if (GetCurrentPage() == GetRootPage())
        return true;
    return GetLocationType() == GUI2_DISPLAY_LOGIN && Host().IsLoginRequired();
}

bool CAppView::CanGoUp() const
{
    // The device list under its own name is the top: neither up nor the list comes after it.
    if (GetLocationType() == GUI2_DISPLAY_DEVICES && GetLocationName() == DEVICES_NAME)
        return false;
    if (UpOrLoginLeadsToDevices())
        return true;
    return m_history.CanGoUp();
}

bool CAppView::GoUp()
{
    if (GetLocationType() == GUI2_DISPLAY_DEVICES && GetLocationName() == DEVICES_NAME)
        return false;
    if (UpOrLoginLeadsToDevices())
    {
        Navigate(GUI2_DISPLAY_DEVICES, DEVICES_NAME, tstring(), true);
        return true;
    }
    if (!m_history.CanGoUp())
        return false;
    m_history.GoUp(true);
    PostUpdateDisplay();
    return true;
}

bool CAppView::CanGoBack() const
{
    if (Host().IsLoginRequired())
        return false;
    return m_history.CanGoBack();
}

bool CAppView::CanGoForward() const
{
    if (Host().IsLoginRequired())
        return false;
    return m_history.CanGoForward();
}

bool CAppView::GoBack()
{
    // The button's state is only a hint: the rule holds for the command too.
    if (!CanGoBack() || !m_history.GoBack())
        return false;
    PostUpdateDisplay();
    return true;
}

bool CAppView::GoForward()
{
    if (!CanGoForward() || !m_history.GoForward())
        return false;
    PostUpdateDisplay();
    return true;
}

bool CAppView::GoBackSkipping(const CLocationHistory::SkipPredicate& skip, bool bAdd)
{
    if (!m_history.GoBackSkipping(bAdd, skip))
        return false;
    PostUpdateDisplay();
    return true;
}

void CAppView::ShowStartPage()
{
    // While a login is required, the login display is the only start.
    if (Host().IsLoginRequired())
    {
        ShowLogin(false, tstring());
        return;
    }
    // If Reenter answers true, the history's location is shown again. Otherwise the start is home,
    // and as a last resort an emptied history at the root page.
    if (m_history.Reenter())
    {
        PostUpdateDisplay();
        return;
    }
    if (GoHome())
        return;
    // Reset first, so the root page becomes the history's first entry.
    m_history.Reset();
    GoToRootPage();
}

// The target path travels as the location's parameter; the alarm button passes the alarm location
// here.
void CAppView::ShowLogin(bool bAdd, const tstring& sTargetPath) { Navigate(GUI2_DISPLAY_LOGIN, tstring(), sTargetPath, bAdd); }

// Not added to the history (bAdd false).
void CAppView::ShowKioskPin() { Navigate(GUI2_DISPLAY_KIOSKPIN, tstring(), tstring(), false); }

void CAppView::ValidateLocation()
{
    bool bRepair = false;
    // If the current location is a page that still exists, nothing is changed. If it is a page
    // that is gone, a repair is needed.
    if (IsPageType(GetLocationType()))
    {
        if (GetCurrentPage())
            return;
        bRepair = true;
    }
    // Parents are checked from the nearest upward, and locations that are not pages are skipped.
    // Take current X under vanished page 5 under existing page 2: page 5 sets the repair, and page
    // 2 ends the walk by climbing back to it.
    for (const CLocation* p = m_history.GetCurrentParent(); p; p = p->GetParent())
    {
        if (!IsPageType(p->GetType()))
            continue;
        if (FindPage(p->GetType(), p->GetName()))
        {
            // Climb to the valid page itself: a location without a page between it and a
            // vanished page (an edit of a vanished list) is as stale as that page.
            if (bRepair)
            {
                while (m_history.GetCurrent() != p)
                {
                    m_history.ClearList();
                    // Stops if the history cannot go up, so the loop cannot run forever.
                    if (!m_history.GoUp(true))
                        break;
                }
            }
            return;
        }
        bRepair = true;
    }
    // No page in the chain still exists: the list is cleared and the view goes home.
    if (bRepair)
    {
        m_history.ClearList();
        GoHome();
    }
}

void CAppView::OnAlarmButton()
{
    // On the alarms display the button works as a toggle: it goes back past every alarms and
    // alarm-edit entry, or home when no earlier entry is left.
    if (GetLocationType() == GUI2_DISPLAY_ALARMS)
    {
        const bool bBack = GoBackSkipping(
            [](int32_t nType, const tstring&, const tstring&)
            { return nType == GUI2_DISPLAY_ALARMS || nType == GUI2_DISPLAY_ALARMEDIT; },
            true);
        if (!bBack)
            GoHome();
        return;
    }
    // Anywhere else it opens the alarm page when the framework names one that exists.
    if (NavigateToPage(GetAlarmPage(), true))
        return;
    const GUI::CFramework* pFramework = Host().GetFramework();
    // The page may only be hidden from the present user: logging in may reveal it, but only
    // where the operator may log in at all.
    if (HasAlarmLocation(pFramework) && Host().IsLoginVisible())
        ShowLogin(true, pFramework->m_sAlarmLocation);
}

} // namespace GUI2
