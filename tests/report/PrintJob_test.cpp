/*
 * Tests how a REPORT_DEVMODE becomes CUPS job options and how a PDF is sent to a queue.
 * Report_GetCupsJobOptions is checked against a table of field masks and values.
 * Report_SubmitCupsJob is run against a private CUPS scheduler from CCupsTestServer, whose log and
 * received PDF show what arrived. Each test that needs that server is skipped when it cannot
 * start. Test_CountPdfPages is checked on its own.
 */
#include "report/PrintJob.h"

#include <gtest/gtest.h>

#include "CupsTestServer.h"
#include "core/StrFunc.h"

namespace
{

// Name and value pairs in the order Report_GetCupsJobOptions gives them; vector equality compares
// that order too.
typedef std::vector<std::pair<std::string, std::string>> Options;

// Only the queue name is set, copied into dmDeviceName with a bound of 32. Every other field is
// left as REPORT_DEVMODE's construction leaves it.
REPORT_DEVMODE MakeDevMode(const char16_t* queue)
{
    REPORT_DEVMODE dm;
    Core_StrCopy(dm.dmDeviceName, 32, queue);
    return dm;
}

// A one-page PDF that any reader accepts.
const std::string kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n";

} // namespace

TEST(PrintJob, JobOptionsFollowTheFieldsThatAreSet)
{
    struct Case
    {
        uint32_t fields;
        int32_t orientation, length, width, scale, quality;
        Options expected;
    };
    const uint32_t all = REPORT_DM_ORIENTATION | REPORT_DM_PAPERLENGTH | REPORT_DM_PAPERWIDTH | REPORT_DM_SCALE |
                         REPORT_DM_PRINTQUALITY;
    // Orientation 1 gives 3 and 2 gives 4. Tenths of a millimetre become millimetres, width first,
    // so width 2159 and length 2795 give Custom.215.9x279.5mm. A scale or length of 0 drops its
    // option. Qualities -1 and -2 give 3, -3 gives 4 and -4 gives 5, while a positive quality
    // becomes a resolution in dpi.
    const Case cases[] = {
        {0, 2, 2970, 2100, 100, -4, {}},
        {all, 1, 2970, 2100, 100, -1,
         {{"orientation-requested", "3"}, {"media", "Custom.210x297mm"}, {"natural-scaling", "100"},
          {"print-quality", "3"}}},
        {all, 2, 2795, 2159, 75, -3,
         {{"orientation-requested", "4"}, {"media", "Custom.215.9x279.5mm"}, {"natural-scaling", "75"},
          {"print-quality", "4"}}},
        {all, 2, 2970, 2100, 0, -4,
         {{"orientation-requested", "4"}, {"media", "Custom.210x297mm"}, {"print-quality", "5"}}},
        {all, 1, 0, 2100, 100, 600,
         {{"orientation-requested", "3"}, {"natural-scaling", "100"}, {"printer-resolution", "600dpi"}}},
        {REPORT_DM_PAPERWIDTH, 1, 2970, 2100, 100, 0, {}}, // one side alone is no paper size
        {REPORT_DM_PRINTQUALITY, 1, 0, 0, 0, -7, {}},      // an unknown quality name
        {REPORT_DM_PRINTQUALITY, 1, 0, 0, 0, -2, {{"print-quality", "3"}}},
    };
    // Each case writes only the six tested fields into a fresh dm, so its mask decides which of
    // them the options may use.
    for (const Case& c : cases)
    {
        REPORT_DEVMODE dm;
        dm.dmFields = c.fields;
        dm.dmOrientation = c.orientation;
        dm.dmPaperLength = c.length;
        dm.dmPaperWidth = c.width;
        dm.dmScale = c.scale;
        dm.dmPrintQuality = c.quality;
        EXPECT_EQ(Report_GetCupsJobOptions(dm), c.expected) << "fields " << c.fields << " quality " << c.quality;
    }
}

TEST(PrintJob, ADocumentReachesTheQueueWithItsOptions)
{
    CCupsTestServer server;
    std::string why;
    if (!server.Start(why))
        GTEST_SKIP() << "no private CUPS scheduler: " << why;

    REPORT_DEVMODE dm = MakeDevMode(u"tarvotest");
    dm.dmFields = REPORT_DM_ORIENTATION | REPORT_DM_PAPERLENGTH | REPORT_DM_PAPERWIDTH;
    dm.dmOrientation = REPORT_DMORIENT_LANDSCAPE;
    dm.dmPaperLength = 2970;
    dm.dmPaperWidth = 2100;
    int32_t nJob = 0;
    std::string error;
    ASSERT_TRUE(Report_SubmitCupsJob(tstring(server.GetSocketPath()), dm, tstring(u"Daily report"), kPdf,
                                     REPORT_PDF_FORMAT, &nJob, &error))
        << error;
    EXPECT_GT(nJob, 0);
    // The PDF must arrive byte for byte as it was sent.
    EXPECT_EQ(server.WaitForPdf(20000), kPdf);
    const std::string log = server.ReadLog();
    // Landscape is sent as orientation 4, and the 2100 by 2970 paper as a custom size in
    // millimetres, as in the table above.
    EXPECT_NE(log.find("orientation-requested=4"), std::string::npos);
    EXPECT_NE(log.find("media=Custom.210x297mm"), std::string::npos);
}

TEST(PrintJob, RefusalsAreReported)
{
    CCupsTestServer server;
    std::string why;
    if (!server.Start(why))
        GTEST_SKIP() << "no private CUPS scheduler: " << why;
    const tstring socket(server.GetSocketPath());
    std::string error;
    // nJob starts at -1, so the check below shows that the refused call wrote 0 into it.
    int32_t nJob = -1;

    EXPECT_FALSE(Report_SubmitCupsJob(socket, MakeDevMode(u"nosuchqueue"), tstring(u"x"), kPdf, REPORT_PDF_FORMAT,
                                      &nJob, &error));
    EXPECT_EQ(nJob, 0);
    EXPECT_FALSE(error.empty());

    // An empty queue name, an empty document and an unreachable socket each fail; a null job
    // pointer is accepted.
    EXPECT_FALSE(Report_SubmitCupsJob(socket, MakeDevMode(u""), tstring(u"x"), kPdf, REPORT_PDF_FORMAT, nullptr,
                                      &error));
    EXPECT_FALSE(Report_SubmitCupsJob(socket, MakeDevMode(u"tarvotest"), tstring(u"x"), std::string(),
                                      REPORT_PDF_FORMAT, nullptr, &error));
    // A socket nobody listens on.
    EXPECT_FALSE(Report_SubmitCupsJob(socket + u"-gone", MakeDevMode(u"tarvotest"), tstring(u"x"), kPdf,
                                      REPORT_PDF_FORMAT, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PrintJob, CountsPdfPages)
{
    // Only /Type /Page counts, with or without the space; /Type /Pages, the page tree node, does
    // not.
    EXPECT_EQ(Test_CountPdfPages(kPdf), 1);
    EXPECT_EQ(Test_CountPdfPages("/Type /Pages /Type /Page\n/Type/Page "), 2);
}
