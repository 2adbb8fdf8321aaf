/*
 * Fills the log entry display from its location alone. MakeLocationName joins the time and the
 * text with "&", and ParseLocationName splits them again. Update, run on every show, sets the
 * title, the text, the time stamp and the tags box from the parsed name and the location
 * parameter.
 */
#include "gui2/LogEntryDisplay.h"

#include "gui2/AppView.h"
#include "gui2/Event.h"

namespace GUI2
{

CLogEntryDisplay::CLogEntryDisplay(CAppViewHost* pHost) : CDisplay(pHost) {}

CLogEntryDisplay::~CLogEntryDisplay() = default;

tstring CLogEntryDisplay::MakeLocationName(const tstring& sTime, const tstring& sText)
{
    tstring sName(sTime);
    sName += u"&";
    sName += sText;
    return sName;
}

void CLogEntryDisplay::ParseLocationName(const tstring& sName, tstring& sTime, tstring& sText)
{
    // Only the first "&" splits, so any "&" in the text stays in it: "12:00&a&b" gives the time
    // "12:00" and the text "a&b".
    const size_t nAmp = sName.find(u'&');
    if (nAmp == tstring::npos)
    {
        sTime.clear();
        sText = sName;
        return;
    }
    sTime = tstring(sName.substr(0, nAmp));
    sText = tstring(sName.substr(nAmp + 1));
}

void CLogEntryDisplay::Update(bool bRedraw)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sTime, sText;
    ParseLocationName(pView->GetLocationName(), sTime, sText);
    const tstring& sTags = pView->GetLocationParameter();
    pView->SetTitle(sText);
    const int32_t nRedraw = bRedraw ? 1 : 0;
    SetTextByName(u"item.text", sText, nRedraw);
    SetTextByName(u"item.timestamp.text", sTime, nRedraw);
    // The tags box is shown only when the parameter holds tags, but its text is set either way.
    SetVisibleByName(u"item.tags", !sTags.IsEmpty(), bRedraw);
    SetTextByName(u"item.tags.text", sTags, nRedraw);
}

} // namespace GUI2
