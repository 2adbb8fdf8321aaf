#pragma once
// Printing a report instance on Linux: every page drawn through cairo's PDF surface, and the
// PDF handed to a CUPS queue (Report_CInstance::PrintTo, report/PrintJob.h). The drawing runs
// on the calling thread (the user-interface thread, as all drawing of a report).
//
// A job asks CUPS for the portrait media, the scale and (when the report sets one) the print
// quality, never for an orientation: a landscape report's pages are landscape-shaped already,
// and CUPS's filters turn them onto the paper once.

#include <string>

#include "report/Instance.h"

// The units of a PDF surface: points, 72 to the inch.
inline constexpr int REPORT_PDF_POINTS_PER_INCH = 72;

// Lays the instance out and draws every page into a PDF in memory, each page the paper's size
// in its orientation (in points, not rounded), with the pages of its layout in its own units as
// every other output has them; false (pdf emptied) when cairo fails or the page header and footer leave
// no room for the body (Report_CInstance::HasRoomForBody).
bool Report_RenderPdf(Report_CInstance& instance, std::string& pdf, int* pnPageCount = nullptr);
