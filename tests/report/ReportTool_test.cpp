// The report renderer run as a program: text-grid output and template input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"

namespace
{

// Runs tarvo-report with the arguments; the exit code (-1 when it did not end normally) and
// what it wrote to its standard error.
int RunTool(const std::string& arguments, std::string* pErrors = nullptr)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string errors = dir + "/stderr";
    const std::string command = std::string(TARVO_REPORT_PROGRAM) + " " + arguments + " >/dev/null 2>" + errors;
    const int status = std::system(command.c_str());
    if (pErrors != nullptr)
        *pErrors = Test_ReadFile(errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text without the lines holding the word (a print time may differ between two runs).
std::string WithoutLines(const std::string& text, const std::string& word)
{
    std::string result;
    size_t nStart = 0;
    while (nStart < text.size())
    {
        size_t nEnd = text.find('\n', nStart);
        nEnd = nEnd == std::string::npos ? text.size() : nEnd + 1;
        const std::string line = text.substr(nStart, nEnd - nStart);
        if (line.find(word) == std::string::npos)
            result += line;
        nStart = nEnd;
    }
    return result;
}

std::string Source(const std::string& path)
{
    return Test_ReportSourceDir() + "/" + path;
}

} // namespace

TEST(ReportTool, TemplateWithTheRecordsBesideItAsText)
{
    const std::string out = Test_MakeTempDir("reporttool_XXXXXX") + "/runs.txt";
    ASSERT_EQ(RunTool(Source("tools/report/samples/runs.xml") + " " + out), 0);
    const std::string text = Test_ReadFile(out);
    // The variable, the nested sections with their filter, counts and fields, CR LF line ends.
    EXPECT_NE(text.find("North metering station"), std::string::npos) << text;
    EXPECT_NE(text.find("Meter A\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2 run(s)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 run(s)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("2480.0\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.find("$("), std::string::npos) << text;

    // A record file that cannot be read is an error, not an empty report.
    std::string errors;
    EXPECT_EQ(RunTool(Source("tools/report/samples/runs.xml") + " " + out + " --records /nonexistent.xml", &errors), 1);
    EXPECT_NE(errors.find("no record file"), std::string::npos) << errors;
}

TEST(ReportTool, TextPagesInACodePageJoinedByFormFeeds)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const std::string input = Source("tests/report/fixtures/simulator-batch.xml");
    ASSERT_EQ(RunTool("--codepage 1252 " + input + " " + dir + "/batch.txt"), 0);
    const std::string text = Test_ReadFile(dir + "/batch.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1); // two pages
    EXPECT_NE(text.find("Volumen m\xB3"), std::string::npos);
    EXPECT_NE(text.find("Temp. \xB0" "C"), std::string::npos);

    ASSERT_EQ(RunTool("--page 2 --codepage 1252 " + input + " " + dir + "/page2.txt"), 0);
    const std::string page2 = Test_ReadFile(dir + "/page2.txt");
    EXPECT_EQ(page2.find('\f'), std::string::npos);
    ASSERT_NE(text.find('\f'), std::string::npos);
    // The second page of the whole, as it stands.
    EXPECT_EQ(WithoutLines(page2, "Gedruckt"), WithoutLines(text.substr(text.find('\f') + 1), "Gedruckt"));

    std::string errors;
    EXPECT_EQ(RunTool("--codepage 4242 " + input + " " + dir + "/x.txt", &errors), 2);
    EXPECT_NE(errors.find("--codepage 4242 is not known"), std::string::npos) << errors;
    EXPECT_EQ(RunTool("--page 3 " + input + " " + dir + "/x.txt", &errors), 1);
    EXPECT_NE(errors.find("no page 3"), std::string::npos) << errors;
}

TEST(ReportTool, DocumentsBeyondAPrintersPageAreRefusedAndTallRowsArePaged)
{
    const std::string dir = Test_MakeTempDir("reporttool_XXXXXX");
    const auto Write = [&dir](const char* pszName, const std::string& xml) {
        const std::string path = dir + "/" + pszName;
        FILE* pFile = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), pFile);
        std::fclose(pFile);
        return path;
    };
    // Fifty rows of height 99999: every page was made in memory before the first was written,
    // and the program ended in std::bad_alloc.
    std::string tall = "<report charwidth=\"25\" charheight=\"42\"><rows>";
    for (int i = 0; i < 50; ++i)
        tall += "<row height=\"99999\"><cell valign=\"0\" text=\"row " + std::to_string(i + 1) + "\"/></row>";
    tall += "</rows></report>";
    std::string errors;
    ASSERT_EQ(RunTool(Write("tall.xml", tall) + " " + dir + "/tall.txt", &errors), 0) << errors;
    const std::string text = Test_ReadFile(dir + "/tall.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 49);
    EXPECT_NE(text.find("row 50\r\n"), std::string::npos);

    // One character a tenth of a mm on a 1 m page: 10^8 characters a page.
    const std::string huge = Write("huge.xml", "<report charwidth=\"1\" charheight=\"1\"><pagesetup paperwidth=\"10000\" "
                                               "paperlength=\"10000\"/><rows><row><cell text=\"x\"/></row></rows></report>");
    EXPECT_EQ(RunTool(huge + " " + dir + "/huge.txt", &errors), 1);
    EXPECT_NE(errors.find("10000 characters"), std::string::npos) << errors;

    // A header and footer taller than the paper: no page is made.
    const std::string full = Write(
        "full.xml", "<report><pagesetup paperlength=\"600\"/><pageheader><rows><row height=\"400\"><cell text=\"h\"/></row>"
                    "</rows></pageheader><pagefooter><rows><row height=\"400\"><cell text=\"f\"/></row></rows></pagefooter>"
                    "<rows><row><cell text=\"x\"/></row></rows></report>");
    for (const char* pszOutput : {"/full.pdf", "/full.png", "/full.txt"})
    {
        EXPECT_EQ(RunTool(full + " " + dir + pszOutput, &errors), 1) << pszOutput;
        EXPECT_NE(errors.find("no room is left"), std::string::npos) << errors;
    }
}
