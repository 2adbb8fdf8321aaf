#pragma once
// The log entry display: one event of the logs display with its time stamp and the tags the
// device attached to it. Everything it shows travels in its location: the name is the event's
// time, "&" and its text (the text may hold further "&"), the parameter the attached tags
// (empty: the tags box stays hidden). It holds no data and sends no request.
// User-interface thread only.

#include "core/TString.h"
#include "gui2/Display.h"

namespace GUI2
{

class CLogEntryDisplay : public CDisplay
{
public:
    explicit CLogEntryDisplay(CAppViewHost* pHost);
    ~CLogEntryDisplay() override;

    // The location name of an event: sTime, "&", sText.
    static tstring MakeLocationName(const tstring& sTime, const tstring& sText);
    // Splits a location name at its first "&": the time before it (empty without "&") and the
    // whole rest as the text.
    static void ParseLocationName(const tstring& sName, tstring& sTime, tstring& sText);

private:
    // Show fills the display from the location (with redraw).
    void OnShow() override { Update(true); }
    void Update(bool bRedraw);
};

} // namespace GUI2
