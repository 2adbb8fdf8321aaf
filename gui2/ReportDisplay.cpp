#include "gui2/ReportDisplay.h"

#include <atomic>

#include "core/FileFunc.h"
#include "core/NumText.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ReportPreview.h"
#include "report/DeviceContext.h"
#include "report/Instance.h"
#include "report/InstanceParser.h"

namespace GUI2
{

namespace
{

// "<mod>:<file>" into its parts; false when the part before the first ':' is no number.
bool SplitReportName(const tstring& sReport, int32_t& nMod, tstring& sFile)
{
    const size_t nColon = sReport.find(u':');
    if (nColon == tstring::npos || nColon == 0)
        return false;
    const tstring sMod(sReport.substr(0, nColon));
    if (Core_TextToLong(sMod.c_str(), &nMod, true) != CORE_RESULT_OK)
        return false;
    sFile = tstring(sReport.substr(nColon + 1));
    return true;
}

// Reads a fetched report and lays it out as the preview will, both on the request queue's
// reader thread: the layout measures every text of the report, which for a report of many lines
// takes seconds, and it is kept (each text keeps its extent), so the preview's own layout
// measures nothing again. The layout's context is made on the reader, on that thread's font map
// (report/DeviceContext.h). Given up (the display left, the queue stops), the read ends at the
// next element and the layout before the next row, and the log says how far it came.
class CLaidOutReportParser
{
public:
    // pLog (may be null; any thread) hears why a body is no report (the parser's reason, line
    // and column) and where a read given up ended.
    CLaidOutReportParser(const tstring& sBitmapFolder, Core_CLogStream* pLog)
        : m_parser(sBitmapFolder, pLog), m_pLog(pLog)
    {
    }

    void SetGiveUp(const std::atomic<bool>* pGiveUp)
    {
        m_pGiveUp = pGiveUp;
        m_parser.SetGiveUp(pGiveUp);
    }

    // The instance laid out on a measuring context, in the report's own units as every output
    // lays it out; null for a body that is no report (the parser says why) or a read given up.
    Report_CInstance* ParseStream(Core_CStream* pBody)
    {
        std::unique_ptr<Report_CInstance> pInstance(m_parser.ParseStream(pBody));
        if (!pInstance)
        {
            if (IsGivenUp() && m_pLog != nullptr)
                m_pLog->LogInfo(REPORT_LOG_SOURCE, u"Report read given up while its document was read");
            return nullptr;
        }
        CDeviceContext measure(nullptr, GUI2_PREVIEW_DPI, GUI2_PREVIEW_DPI, REPORT_QUALITY_CLEARTYPE);
        pInstance->Layout(measure, m_pGiveUp);
        if (IsGivenUp())
        {
            if (m_pLog != nullptr)
            {
                size_t nLaidOut = 0;
                for (const CReportPage* pPage : pInstance->GetPages())
                    nLaidOut += pPage->GetChildren().size();
                const size_t nRows = pInstance->GetRows() ? pInstance->GetRows()->GetChildren().size() : 0;
                m_pLog->LogInfo(REPORT_LOG_SOURCE, u"Report read given up: %u of its %u rows laid out",
                                static_cast<uint32_t>(nLaidOut), static_cast<uint32_t>(nRows));
            }
            return nullptr;
        }
        return pInstance.release();
    }

private:
    bool IsGivenUp() const { return m_pGiveUp != nullptr && m_pGiveUp->load(); }

    CReportInstanceParser m_parser;
    Core_CLogStream* m_pLog;
    const std::atomic<bool>* m_pGiveUp = nullptr;
};

} // namespace

CReportDisplay::CReportDisplay(CAppViewHost* pHost)
    : CDisplay(pHost),
      m_reportSlot(GUI::WEBREQUEST_ID_GETREPORT, 0, GUI2_REPORT_TIMEOUT_MS),
      m_printSlot(GUI::WEBREQUEST_ID_PRINT, 0, GUI2_REPORT_PRINT_TIMEOUT_MS),
      m_cache([this] { return GetNow(); }, GUI2_DOCUMENT_CACHE_MAX_AGE_MS, GUI2_DOCUMENT_CACHE_MAX_ENTRIES,
              GUI2_REPORT_CACHE_MAX_BYTES)
{
}

CReportDisplay::~CReportDisplay() = default;

tstring CReportDisplay::MakeLocationName(const tstring& sTitle, const tstring& sReport)
{
    return sTitle + u"&" + sReport;
}

bool CReportDisplay::ParseLocationName(const tstring& sName, tstring& sTitle, tstring& sReport)
{
    const size_t nAmp = sName.find(u'&');
    if (nAmp == tstring::npos)
    {
        sTitle.clear();
        sReport.clear();
        return false;
    }
    sTitle = tstring(sName.substr(0, nAmp));
    sReport = tstring(sName.substr(nAmp + 1));
    return true;
}

tstring CReportDisplay::GetTemplatesFolder()
{
    tstring sFolder;
    if (Core_GetConfigDirectory(sFolder) != CORE_RESULT_OK || sFolder.IsEmpty())
        return tstring();
    return sFolder + u"ReportTemplates/";
}

// ---- Events ----

bool CReportDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        m_pPreview = dynamic_cast<CReportPreview*>(FindByName(u"view.report"));
        m_pFullscreenTemplate = FindByName(u"view.fullscreen");
        SetVisibleByName(u"button.print", true, false);
        SetVisibleByName(u"button.fullscreen", true, false);
        break;
    case GUI2_EVENT_COMMAND:
    {
        CElement* pSource = event.m_pSource;
        if (NameIs(pSource, u"page.previous") || NameIs(pSource, u"page.next") || NameIs(pSource, u"page.start") ||
            NameIs(pSource, u"page.end"))
        {
            if (m_pPreview && m_pPreview->GetPageCount() > 1)
            {
                const int32_t nPage = m_pPreview->GetPage();
                const int32_t nCount = m_pPreview->GetPageCount();
                if (NameIs(pSource, u"page.next") && nPage < nCount)
                    NavigateToPage(nPage + 1);
                else if (NameIs(pSource, u"page.previous") && nPage > 1)
                    NavigateToPage(nPage - 1);
                else if (NameIs(pSource, u"page.start"))
                    NavigateToPage(1);
                else if (NameIs(pSource, u"page.end"))
                    NavigateToPage(nCount);
            }
            return true;
        }
        if (NameIs(pSource, u"button.fullscreen"))
        {
            ShowFullscreen();
            return true;
        }
        if (NameIs(pSource, u"button.print"))
        {
            Print();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return CDisplay::HandleEvent(event);
}

bool CReportDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (AcceptSlotResponse(m_reportSlot, pRequest))
    {
        OnReportAnswer(pRequest);
        return true;
    }
    return false;
}

void CReportDisplay::OnReset()
{
    // The preview keeps its share of what it shows until it is given another report.
    m_cache.Clear();
    m_sPreviewName.clear();
}

void CReportDisplay::OnHide()
{
    // A report opened again later comes from the cache or the device, not from the preview.
    m_sPreviewName.clear();
}

tstring CReportDisplay::GetCurrentName() const
{
    CAppView* pView = const_cast<CReportDisplay*>(this)->GetAppView();
    if (!pView || pView->GetLocationType() != GUI2_DISPLAY_REPORT)
        return tstring();
    return pView->GetLocationName();
}

void CReportDisplay::Show()
{
    CAppView* pView = GetAppView();
    if (!pView || !m_pPreview)
        return;
    const tstring sName = pView->GetLocationName();
    std::shared_ptr<const Report_CInstance> pInstance = m_cache.Find(sName);
    // A page turn after the cache entry expired: the report is still the one shown.
    if (!pInstance)
        pInstance = GetPreviewInstance(sName);
    if (pInstance)
    {
        m_sPreviewName = sName;
        HideOverlays(true);
        if (m_pPreview->GetReportInstance() != pInstance)
            m_pPreview->SetReportInstance(pInstance);
        ApplyPage();
    }
    else
    {
        m_pPreview->SetReportInstance(nullptr);
        m_sPreviewName.clear();
        HideOverlays(false);
        if (SendFetch(sName))
            ShowLoading(nullptr, true);
        else
            ReportError(u"Unable to read/process report.");
    }
    tstring sTitle, sReport;
    ParseLocationName(sName, sTitle, sReport);
    pView->SetTitle(sTitle);
    SetPageRange(m_pPreview->GetPage(), m_pPreview->GetPageCount());
    UpdatePaging(true);
    UpdatePrintButton(true);
    m_pPreview->Invalidate();
}

bool CReportDisplay::SendFetch(const tstring& sName)
{
    tstring sTitle, sReport, sFile;
    int32_t nMod = 0;
    if (!ParseLocationName(sName, sTitle, sReport) || !SplitReportName(sReport, nMod, sFile))
        return false;
    // The instance is read and laid out on the request queue's reader thread, so a large report
    // holds neither this thread nor the requests behind it; the templates folder is taken now,
    // the parser goes with the request.
    if (!SendSlotPath(m_reportSlot, GUI::MakeGetReportPath(nMod, sFile),
                      GUI::MakeWebRequestParse(std::make_unique<CLaidOutReportParser>(GetTemplatesFolder(), GetLogStream()))))
        return false;
    m_sFetchName = sName;
    return true;
}

void CReportDisplay::ApplyPage()
{
    CAppView* pView = GetAppView();
    if (!pView || !m_pPreview)
        return;
    int32_t nPage = 1;
    if (Core_TextToLong(pView->GetLocationParameter().c_str(), &nPage, true) != CORE_RESULT_OK || nPage < 1)
        nPage = 1;
    // The preview ignores a page above its count.
    m_pPreview->SetPage(nPage);
}

void CReportDisplay::OnReportAnswer(GUI::CWebRequestBase* pRequest)
{
    // The answer of a report the operator has left is no error of the report shown now.
    const bool bCurrent = m_pPreview && GetCurrentName() == m_sFetchName;
    if (!pRequest->IsSucceeded())
    {
        if (bCurrent)
            ReportError(u"Failed to obtain report.\r\n\r\n(%s)", pRequest->GetStateText());
        return;
    }
    // Parsed by the request queue's reader: null for an empty or unreadable body.
    std::shared_ptr<const Report_CInstance> pInstance(CheckedInstance(pRequest->TakeDocument<Report_CInstance>()));
    if (!pInstance)
    {
        if (bCurrent)
            ReportError(u"Unable to read/process report.");
        return;
    }
    m_cache.Add(m_sFetchName, pInstance, pInstance->GetMemoryBytes());
    if (!bCurrent)
        return;
    m_pPreview->SetReportInstance(pInstance);
    m_sPreviewName = m_sFetchName;
    ApplyPage();
    HideOverlays(true);
    SetPageRange(m_pPreview->GetPage(), m_pPreview->GetPageCount());
    UpdatePaging(true);
    Invalidate();
}

std::unique_ptr<Report_CInstance> CReportDisplay::CheckedInstance(std::unique_ptr<Report_CInstance> pInstance)
{
    if (!pInstance)
        return nullptr;
    // Laid out by the request queue's reader as the preview will: a header and footer that leave
    // no body would put every row on a page of its own below the paper.
    if (pInstance->HasRoomForBody())
        return pInstance;
    GetLogStream()->LogError(Host().GetLogSource(),
                             u"Report %s refused: its page header and footer are taller than the printable area",
                             m_sFetchName);
    return nullptr;
}

void CReportDisplay::OnPrintAnswer(GUI::CWebRequestBase* pRequest)
{
    // A notification, not the display's message: the operator may have left the report by
    // now, and the automatic login that follows a forgotten user key re-shows the displays,
    // which hides their messages.
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    if (pRequest->IsAnswerLost())
    {
        // Not "failed": the device may be printing it. The print changes nothing shown here.
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, m_sPrintTitle, Translate(u"ordernoanswer"), tstring());
        return;
    }
    if (!pRequest->IsSucceeded())
    {
        tstring sText;
        sText.Format(u"Failed to print report.\r\n\r\n(%s)", pRequest->GetStateText());
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, m_sPrintTitle, sText, tstring());
        return;
    }
    pView->ShowNotification(GUI2_NOTIFICATION_INFO, m_sPrintTitle, u"Print order sent.", tstring(), tstring(),
                            tstring(), GUI2_NOTIFICATION_BUTTON_NONE, GUI2_NOTIFICATION_BUTTON_NONE,
                            GUI2_REPORT_PRINT_NOTICE_MS);
}

void CReportDisplay::Print()
{
    // The right is asked now: Enter reaches here through the display's actions whatever the
    // button showed when it was drawn.
    if (!Host().MayPrintReport())
    {
        UpdatePrintButton(true);
        return;
    }
    tstring sTitle, sReport, sFile;
    int32_t nMod = 0;
    if (!ParseLocationName(GetCurrentName(), sTitle, sReport) || !SplitReportName(sReport, nMod, sFile))
        return;
    // A double tap (or Enter held down) prints once.
    const tstring sOrder = u"print " + sReport;
    if (!TakeOrderPress(sOrder))
        return;
    SOrderSpec order;
    order.m_sKey = sOrder;
    order.m_sTitle = sTitle;
    order.m_makePath = [nMod, sFile](const tstring& sUserKey) {
        return GUI::MakePrintPath(sUserKey, nMod, sFile);
    };
    order.m_onAnswer = [this, sTitle](GUI::CWebRequestBase* pRequest) {
        m_sPrintTitle = sTitle;
        OnPrintAnswer(pRequest);
    };
    PlaceOrder(m_printSlot, std::move(order));
}

void CReportDisplay::OnOrdersChanged() { UpdatePrintButton(true); }

void CReportDisplay::ShowFullscreen()
{
    CAppView* pView = GetAppView();
    if (!pView || !m_pFullscreenTemplate)
        return;
    // What the preview shows, whether or not its cache entry expired meanwhile.
    const tstring sName = GetCurrentName();
    std::shared_ptr<const Report_CInstance> pInstance = GetPreviewInstance(sName);
    if (!pInstance)
        pInstance = m_cache.Find(sName);
    if (!pInstance)
        return;
    CElement* pCopy = m_pFullscreenTemplate->Clone();
    if (!pCopy)
        return;
    pCopy->SetVisible(true);
    CReportPreview* pPreview = dynamic_cast<CReportPreview*>(pCopy->FindByName(u"view.fullscreen.report"));
    if (!pPreview)
    {
        CElement::DeleteElement(pCopy);
        return;
    }
    pPreview->SetReportInstance(pInstance);
    if (m_pPreview)
        pPreview->SetPage(m_pPreview->GetPage());
    if (!pView->ShowFullscreen(pCopy))
        CElement::DeleteElement(pCopy);
}

std::shared_ptr<const Report_CInstance> CReportDisplay::GetPreviewInstance(const tstring& sName) const
{
    if (!m_pPreview || sName.IsEmpty() || sName != m_sPreviewName)
        return nullptr;
    return m_pPreview->GetReportInstance();
}

void CReportDisplay::NavigateToPage(int32_t nPage)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sParameter;
    sParameter.Format(u"%ld", nPage);
    pView->NavigateSibling(pView->GetLocationType(), pView->GetLocationName(), sParameter, true);
}

void CReportDisplay::UpdatePaging(bool bRedraw)
{
    const bool bPages = m_pPreview && m_pPreview->GetReportInstance() && m_pPreview->GetPageCount() > 1;
    const bool bBack = bPages && m_pPreview->GetPage() > 1;
    const bool bForward = bPages && m_pPreview->GetPage() < m_pPreview->GetPageCount();
    SetStateByName(u"page.start", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bForward ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", bForward ? u"normal" : u"disabled", bRedraw);
}

void CReportDisplay::UpdatePrintButton(bool bRedraw)
{
    tstring sTitle, sReport;
    const bool bWaiting = ParseLocationName(GetCurrentName(), sTitle, sReport) && IsOrderWaiting(u"print " + sReport);
    SetOrderButtonState(u"button.print", Host().MayPrintReport(), bWaiting, bRedraw);
}

} // namespace GUI2
