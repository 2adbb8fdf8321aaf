#include "report/ReportSave.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "ReportDump.h"
#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/CellPiece.h"
#include "report/MemoryRecordSet.h"
#include "report/ReportItems.h"
#include "report/ReportTemplate.h"

namespace
{

std::string Save(Report_CInstance& instance)
{
    Core_CMemStream stream;
    EXPECT_TRUE(instance.Save(&stream));
    return Test_StreamBytes(stream);
}

// Every report document among the test data: these fixtures, the other report tests' data, the
// report tool's samples and the fuzz seeds.
std::vector<std::string> ReportDocuments()
{
    std::vector<std::string> paths;
    const std::string root = Test_ReportSourceDir();
    for (const char* dir : {"/tests/report", "/tools/report", "/fuzz/corpus/ReportInstance_fuzz"})
    {
        std::error_code ec;
        if (!std::filesystem::is_directory(root + dir, ec))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + dir, ec))
        {
            if (!entry.is_regular_file())
                continue;
            const std::string text = Test_ReadFile(entry.path().string());
            if (text.find("<report") != std::string::npos && Test_ParseReport(text))
                paths.push_back(entry.path().string());
        }
    }
    return paths;
}

// Saved, parsed again and saved again: the same tree and the same bytes.
void ExpectRoundTrip(Report_CInstance& original, const std::string& what)
{
    const std::string first = Save(original);
    auto reparsed = Test_ParseReport(first);
    ASSERT_TRUE(reparsed) << what << "\n" << first;
    EXPECT_EQ(Test_DumpInstance(*reparsed), Test_DumpInstance(original)) << what << "\n" << first;
    EXPECT_EQ(Save(*reparsed), first) << what;
}

} // namespace

TEST(ReportSave, EveryFixtureRoundTrips)
{
    const std::vector<std::string> paths = ReportDocuments();
    // This folder's own fixtures at least.
    ASSERT_GE(paths.size(), 5u);
    for (const std::string& path : paths)
    {
        auto report = Test_ParseReport(Test_ReadFile(path));
        ASSERT_TRUE(report) << path;
        ExpectRoundTrip(*report, path);
    }
}

TEST(ReportSave, DocumentStartsWithTheDeclarationAndNamesItsVersion)
{
    auto report = Test_ParseReport("<report colwidth=\"300\"><rows><row><cell text=\"A\"/></row></rows></report>");
    ASSERT_TRUE(report);
    const std::string saved = Save(*report);
    ASSERT_GE(saved.size(), 41u);
    EXPECT_EQ(saved.substr(0, 41), REPORT_XML_DECLARATION);
    EXPECT_EQ(std::string(REPORT_XML_DECLARATION).size(), 41u);

    XML_CDocument document;
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(saved.data()), static_cast<uint32_t>(saved.size()));
    ASSERT_TRUE(document.ParseStream(&stream));
    const XML_CElement& root = document.GetRoot();
    tstring value;
    EXPECT_EQ(root.GetName(), u"report");
    ASSERT_TRUE(root.GetAttributes().Lookup(u"version", value));
    EXPECT_EQ(value, u"DA.Vuvera:1.0");
    // Page setup, font, then the body; the cell written as its text shortcut.
    ASSERT_EQ(root.GetChildren().size(), 3u);
    EXPECT_EQ(root.GetChildren()[0]->GetName(), u"pagesetup");
    EXPECT_EQ(root.GetChildren()[1]->GetName(), u"font");
    const XML_CElement* pRows = root.GetChildren()[2];
    ASSERT_TRUE(pRows->GetAttributes().Lookup(u"count", value));
    EXPECT_EQ(value, u"1");
    const XML_CElement* pCell = pRows->GetChildren().at(0)->GetChildren().at(0);
    EXPECT_EQ(pCell->GetName(), u"cell");
    EXPECT_TRUE(pCell->GetChildren().empty());
    ASSERT_TRUE(pCell->GetAttributes().Lookup(u"text", value));
    EXPECT_EQ(value, u"A");
    EXPECT_FALSE(pCell->GetAttributes().Lookup(u"size", value));
}

TEST(ReportSave, InheritanceFollowsTheParser)
{
    // Each case failed the round trip when the saver took the report's font as the base of
    // pieces or the footer's alignment for its cells' vertical one, or wrote a column width
    // against the wrong default.
    const char* cases[] = {
        // A piece in the report's font: the parser starts a piece from the default font.
        R"(<report><font size="14"/><rows><row><cell><line><piece text="a" size="14"/><piece text="b"/></line></cell></row></rows></report>)",
        // A cell shortcut's font comes from the report's font, a line shortcut's from the default.
        R"(<report><font size="14" bold="1"/><rows><row><cell text="a"/><cell><line text="b"/></cell><cell text="c" bold="0"/></row></rows></report>)",
        // Header cells inherit top while read; their place decides the horizontal alignment.
        R"(<report><pageheader><left text="l"/><right text="r" halign="0" valign="2"/><center><line text="c"/></center></pageheader></report>)",
        R"(<report><pagefooter><left text="l" valign="1"/><center text="c"/><rows><row><cell text="x" valign="2"/></row></rows></pagefooter></report>)",
        // A cell holding one line element reads back the same as its text shortcut.
        R"(<report><rows><row><cell halign="2"><line text="a"/></cell></row></rows></report>)",
        // A column whose width equals the report's colwidth, and one that differs.
        R"(<report colwidth="120"><column width="120"/><column width="80"/><column/></report>)",
        // The font read after the rows: cell shortcuts made before it keep the font they had.
        R"(<report><rows><row><cell text="a"/></row></rows><font size="20"/></report>)",
    };
    for (const char* xml : cases)
    {
        auto report = Test_ParseReport(xml);
        ASSERT_TRUE(report) << xml;
        ExpectRoundTrip(*report, xml);
    }
}

TEST(ReportSave, ControlCharactersReadBackOrFailTheSave)
{
    auto report = Test_ParseReport("<report><rows><row><cell text=\"x\"/></row></rows></report>");
    ASSERT_TRUE(report);
    CReportRow* pRow = static_cast<CReportRow*>(report->GetRows()->GetChildren()[0]);
    auto* pLine = new CCellLine();
    pLine->AppendChild(CCellPiece::Create(tstring(u"tab\there\r\nnext\rline\n"), CTextAttributes()));
    pLine->AppendChild(CCellPiece::Create(tstring(u"\t"), CTextAttributes()));
    auto* pCell = new CReportCell();
    pCell->AppendChild(pLine);
    pRow->AppendChild(pCell);
    ExpectRoundTrip(*report, "tab, CR and LF");
    const std::string saved = Save(*report);
    EXPECT_NE(saved.find("tab&#9;here&#13;&#10;next&#13;line&#10;"), std::string::npos) << saved;

    // A character no XML document can carry: the save fails and writes nothing.
    pLine->AppendChild(CCellPiece::Create(tstring(u"bell\a"), CTextAttributes()));
    Core_CMemStream stream;
    EXPECT_FALSE(report->Save(&stream));
    uint32_t nSize = 1;
    stream.GetSize(nSize);
    EXPECT_EQ(nSize, 0u);
}

TEST(ReportSave, FailingStreamIsReported)
{
    class CFailingStream : public Core_CMemStream
    {
    public:
        CORE_RESULT Write(const uint8_t*, uint32_t) override { return CORE_RESULT_FAILED; }
    };
    auto report = Test_ParseReport("<report><rows><row><cell text=\"x\"/></row></rows></report>");
    ASSERT_TRUE(report);
    CFailingStream stream;
    EXPECT_FALSE(report->Save(&stream));
    EXPECT_FALSE(report->Save(nullptr));
}

TEST(ReportSave, InstanceFromATemplateRoundTrips)
{
    const std::string xml = R"X(<reporttemplate name="Runs" colwidth="200">
        <font size="11"/>
        <pageheader><center text="$(Title)"/></pageheader>
        <rows><row><cell text="head"/></row>
          <section name="Runs"><record><row><cell halign="2" text="$(Run)"/><cell><line text="$(Volume)"/></cell></row></record></section>
        </rows></reporttemplate>)X";
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    std::unique_ptr<Report_CTemplate> tmpl(Report_ParseTemplate(&stream, tstring()));
    ASSERT_TRUE(tmpl);
    Report_CMemoryDataProvider provider;
    provider.SetVariable(u"Title", Core_CVarValue(u"Daily"));
    Report_CMemoryRecordSet records;
    for (const char16_t* run : {u"1", u"2"})
    {
        records.AddRecord();
        records.SetField(u"Run", Core_CVarValue(run));
        records.SetField(u"Volume", Core_CVarValue(u"12.5"));
    }
    provider.AddRecordSet(u"Runs", records);
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    // The name is the template's, which a report document does not carry.
    report->SetName(tstring());
    ExpectRoundTrip(*report, "template instance");
}
