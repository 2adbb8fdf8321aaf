#pragma once
// The table-driven parser of report instance documents: the root "report" and below it "font",
// "column", "pageheader", "pagefooter", "rows", "pagesetup"; headers hold "left", "center",
// "right", "rows"; rows hold "row", a row "cell", a cell "line", a line "piece" and "bitmap".
// Names below the root match without regard to case. Elements nested deeper than
// REPORT_MAX_NESTING fail the document, so no input can drive the item tree's recursion (clone,
// measure, draw, delete) deep.

#include "core/TString.h"
#include "report/Instance.h"
#include "report/ReportParser.h"

class CReportInstanceParser : public CReportParser<Report_CInstance>
{
public:
    // bitmapFolder is given to every bitmap. pLog (may be null: nothing is logged) hears why a
    // document failed, with the parser's reason, line and column.
    explicit CReportInstanceParser(const tstring& bitmapFolder, Core_CLogStream* pLog = nullptr);
};
