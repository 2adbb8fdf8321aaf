#pragma once
// Print jobs on Linux: the printer settings of a report (a small stand-in for Windows' DEVMODE,
// filled by Report_CPageSetup::FillDevMode), their translation into CUPS job options, and the
// hand-over of a finished document (a PDF of every page) to a named CUPS queue.
//
// A job goes to the CUPS server named by the caller: a host, "host:port", or the path of the
// scheduler's local socket ("/run/cups/cups.sock"); an empty name uses the system's default
// (CUPS_SERVER, client.conf, else the local scheduler). Submission blocks the calling thread
// until the scheduler has the whole document (at most REPORT_CUPS_TIMEOUT_MS per connection
// attempt); it is meant for a print command, never for the drawing loop.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/TString.h"

// Fields of REPORT_DEVMODE::dmFields (the values of Windows' DM_* bits).
enum : uint32_t
{
    REPORT_DM_ORIENTATION = 0x00000001,
    REPORT_DM_PAPERLENGTH = 0x00000004,
    REPORT_DM_PAPERWIDTH = 0x00000008,
    REPORT_DM_SCALE = 0x00000010,
    REPORT_DM_PRINTQUALITY = 0x00000400,
};

// dmOrientation.
enum : int32_t
{
    REPORT_DMORIENT_PORTRAIT = 1,
    REPORT_DMORIENT_LANDSCAPE = 2,
};

// Negative dmPrintQuality values name a quality (Windows' DMRES_*); positive ones are dots per
// inch.
enum : int32_t
{
    REPORT_DMRES_DRAFT = -1,
    REPORT_DMRES_LOW = -2,
    REPORT_DMRES_MEDIUM = -3,
    REPORT_DMRES_HIGH = -4,
};

inline constexpr int REPORT_CUPS_TIMEOUT_MS = 30000;
inline constexpr const char* REPORT_PDF_FORMAT = "application/pdf";

struct tagREPORT_DEVMODE
{
    char16_t dmDeviceName[32] = {}; // the queue, at most 31 characters and a NUL
    uint32_t dmSize = 0;            // sizeof(tagREPORT_DEVMODE) once filled
    uint32_t dmFields = 0;          // which of the fields below are set (REPORT_DM_*)
    int32_t dmOrientation = 0;      // REPORT_DMORIENT_*
    int32_t dmPaperLength = 0;      // tenths of mm, portrait
    int32_t dmPaperWidth = 0;       // tenths of mm, portrait
    int32_t dmScale = 0;            // percent
    int32_t dmPrintQuality = 0;     // REPORT_DMRES_* or dots per inch
};
typedef tagREPORT_DEVMODE REPORT_DEVMODE;

// The CUPS job options of the fields set in dmFields, in a fixed order: "orientation-requested"
// (3 portrait, 4 landscape), "media" ("Custom.WxLmm", only when both paper sides are set and
// positive), "natural-scaling" (percent, when positive), and "print-quality" (3 draft or low,
// 4 medium, 5 high) or "printer-resolution" ("<n>dpi" for a positive quality).
std::vector<std::pair<std::string, std::string>> Report_GetCupsJobOptions(const REPORT_DEVMODE& devMode);

// Sends the document to the queue dmDeviceName of the CUPS server (see the header) as one job
// titled title (format e.g. REPORT_PDF_FORMAT) with the options of devMode. True once the
// scheduler has accepted the whole document; pnJobId (may be null) gets the job's id. False,
// with the scheduler's reason in pError (may be null), when the server cannot be reached, the
// queue is unknown or refuses the job, or the document is empty.
bool Report_SubmitCupsJob(const tstring& server, const REPORT_DEVMODE& devMode, const tstring& title,
                          const std::string& document, const char* format, int32_t* pnJobId,
                          std::string* pError);
