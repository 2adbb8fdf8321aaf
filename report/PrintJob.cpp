/*
 * Turns a report's printer settings into CUPS job options and submits a finished document to a
 * queue as one job. Report_GetCupsJobOptions maps each set field to an option name and value.
 * Report_SubmitCupsJob connects to the server, creates the job with those options, streams the
 * document in chunks and finishes it, cancelling the job on any failure after it was created.
 * Errors go to an optional message text, and the job id is zeroed at the start and written only on
 * success.
 */
#include "report/PrintJob.h"

#include <algorithm>
#include <cstdlib>
#include <cups/cups.h>
#include <memory>

namespace
{

// Tenths of mm as a CUPS length in mm ("210", "210.5").
std::string Millimetres(int32_t nTenths)
{
    // Example: 2105 gives "210" followed by ".5", so "210.5", and 2100 gives "210". Only positive
    // sides reach this function.
    std::string s = std::to_string(nTenths / 10);
    if (nTenths % 10 != 0)
        s += "." + std::to_string(nTenths % 10);
    return s;
}

struct CHttpCloser
{
    // Lets the unique_ptr close the connection on every return path.
    void operator()(http_t* http) const { httpClose(http); }
};

void SetError(std::string* pError, const std::string& text)
{
    // A null pError means the caller wants no message.
    if (pError != nullptr)
        *pError = text;
}

} // namespace

std::vector<std::pair<std::string, std::string>> Report_GetCupsJobOptions(const REPORT_DEVMODE& devMode)
{
    std::vector<std::pair<std::string, std::string>> options;
    // Only set fields produce options. Any orientation other than landscape is sent as portrait,
    // "3".
    if (devMode.dmFields & REPORT_DM_ORIENTATION)
        options.emplace_back("orientation-requested",
                             devMode.dmOrientation == REPORT_DMORIENT_LANDSCAPE ? "4" : "3");
    if ((devMode.dmFields & REPORT_DM_PAPERWIDTH) && (devMode.dmFields & REPORT_DM_PAPERLENGTH) &&
        devMode.dmPaperWidth > 0 && devMode.dmPaperLength > 0)
        options.emplace_back("media", "Custom." + Millimetres(devMode.dmPaperWidth) + "x" +
                                          Millimetres(devMode.dmPaperLength) + "mm");
    if ((devMode.dmFields & REPORT_DM_SCALE) && devMode.dmScale > 0)
        options.emplace_back("natural-scaling", std::to_string(devMode.dmScale));
    if (devMode.dmFields & REPORT_DM_PRINTQUALITY)
    {
        switch (devMode.dmPrintQuality)
        {
        case REPORT_DMRES_DRAFT:
        case REPORT_DMRES_LOW:
            options.emplace_back("print-quality", "3");
            break;
        case REPORT_DMRES_MEDIUM:
            options.emplace_back("print-quality", "4");
            break;
        case REPORT_DMRES_HIGH:
            options.emplace_back("print-quality", "5");
            break;
        default:
            // Zero and unnamed negative values add no option, which leaves the quality to the
            // printer.
            if (devMode.dmPrintQuality > 0)
                options.emplace_back("printer-resolution", std::to_string(devMode.dmPrintQuality) + "dpi");
            break;
        }
    }
    return options;
}

bool Report_SubmitCupsJob(const tstring& server, const REPORT_DEVMODE& devMode, const tstring& title,
                          const std::string& document, const char* format, int32_t* pnJobId,
                          std::string* pError)
{
    if (pnJobId != nullptr)
        *pnJobId = 0;
    SetError(pError, std::string());
    const tstring queueName(devMode.dmDeviceName);
    // Checked before connecting, so no connection is opened for a job that cannot be sent.
    if (queueName.empty() || document.empty() || format == nullptr)
    {
        SetError(pError, "no queue or no document");
        return false;
    }
    const std::string queue = queueName.ToUTF8();
    const std::string jobTitle = title.empty() ? std::string("Report") : title.ToUTF8();

    // "host:port" unless the name is a local socket's path.
    std::string host = server.empty() ? std::string(cupsServer()) : server.ToUTF8();
    int nPort = ippPort();
    // A name beginning with '/' is a local socket and is kept whole. A port is split off only when
    // the name has exactly one colon and no ']': "printhost:631" gives host "printhost" and port
    // 631, while a bracketed IPv6 address keeps the default port.
    if (!host.empty() && host[0] != '/')
    {
        const size_t nColon = host.rfind(':');
        if (nColon != std::string::npos && host.find(']') == std::string::npos && host.find(':') == nColon)
        {
            nPort = std::atoi(host.c_str() + nColon + 1);
            host.resize(nColon);
        }
    }
    // The 1 asks for a blocking connection; each connection attempt waits at most
    // REPORT_CUPS_TIMEOUT_MS.
    std::unique_ptr<http_t, CHttpCloser> http(httpConnect2(host.c_str(), nPort, nullptr, AF_UNSPEC,
                                                           cupsEncryption(), 1, REPORT_CUPS_TIMEOUT_MS,
                                                           nullptr));
    if (!http)
    {
        SetError(pError, "cannot reach the print server " + host);
        return false;
    }

    cups_option_t* pOptions = nullptr;
    int nOptions = 0;
    for (const auto& option : Report_GetCupsJobOptions(devMode))
        nOptions = cupsAddOption(option.first.c_str(), option.second.c_str(), nOptions, &pOptions);
    const int nJob = cupsCreateJob(http.get(), queue.c_str(), jobTitle.c_str(), nOptions, pOptions);
    // The options are freed right after the job is created, on success and failure alike.
    cupsFreeOptions(nOptions, pOptions);
    if (nJob <= 0)
    {
        SetError(pError, cupsLastErrorString());
        return false;
    }

    // The final 1 marks this document as the job's last one, so the job is complete once it is
    // finished.
    bool bOk = cupsStartDocument(http.get(), queue.c_str(), nJob, jobTitle.c_str(), format, 1) ==
               HTTP_STATUS_CONTINUE;
    // The scheduler reads the document in pieces; CUPS counts them in size_t.
    constexpr size_t CHUNK = 65536;
    for (size_t nDone = 0; bOk && nDone < document.size(); nDone += CHUNK)
    {
        // The last chunk is the remainder: a 150000-byte document goes as 65536, 65536 and 18928
        // bytes.
        const size_t nCount = std::min(CHUNK, document.size() - nDone);
        bOk = cupsWriteRequestData(http.get(), document.data() + nDone, nCount) == HTTP_STATUS_CONTINUE;
    }
    // Finishing is needed even after a failed write: it ends the request on the connection.
    const ipp_status_t finish = cupsFinishDocument(http.get(), queue.c_str());
    // A failed start or write stays failed whatever finishing returns; otherwise any status up to
    // the successful range counts.
    bOk = bOk && finish <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (!bOk)
    {
        SetError(pError, cupsLastErrorString());
        // A job that was created but did not receive its whole document is cancelled, so the queue
        // keeps no partial job.
        cupsCancelJob2(http.get(), queue.c_str(), nJob, 0);
        return false;
    }
    if (pnJobId != nullptr)
        *pnJobId = nJob;
    return true;
}
