/*
 * These tests cover report templates and the in-memory record data they are filled from.
 * ParseTemplate writes XML into a memory stream and parses it with Report_ParseTemplate.
 * CreateInstance then expands the template against a data provider, and the resulting rows are
 * checked as joined texts through RowTexts or compared whole through Test_DumpInstance. The last
 * test drives Report_CMemoryRecordSet directly: filter strings, cursor movement past the end, and
 * loading variables and record sets from an XML record file.
 */
#include "report/ReportTemplate.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "ReportDump.h"
#include "core/TestTempDir.h"
#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/MemoryRecordSet.h"
#include "report/PageHeader.h"
#include "report/PrintTextVisitor.h"

namespace
{

// Returns an empty pointer when the document is refused, which the tests check with ASSERT_TRUE or
// EXPECT_FALSE.
std::unique_ptr<Report_CTemplate> ParseTemplate(const std::string& xml)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<Report_CTemplate>(Report_ParseTemplate(&stream, tstring(u"/bitmaps/")));
}

// The texts of the body rows, each row's pieces joined with "|".
std::vector<std::u16string> RowTexts(const CReportRows* pRows)
{
    std::vector<std::u16string> texts;
    if (pRows == nullptr)
        return texts;
    for (const CPrintItem* pRow : pRows->GetChildren())
    {
        std::u16string text;
        for (const CPrintItem* pCell : static_cast<const CCompositePrintItem*>(pRow)->GetChildren())
            for (const CPrintItem* pLine : static_cast<const CCompositePrintItem*>(pCell)->GetChildren())
                for (const CPrintItem* pLeaf : static_cast<const CCompositePrintItem*>(pLine)->GetChildren())
                    if (const auto* pPiece = dynamic_cast<const CCellPiece*>(pLeaf))
                        text += (text.empty() ? u"" : u"|") + pPiece->GetText();
        texts.push_back(text);
    }
    return texts;
}

// Runs 1 and 3 have Meter A and run 2 has Meter B, so "Meter=A" keeps two records.
Report_CMemoryRecordSet Runs()
{
    Report_CMemoryRecordSet records;
    const struct
    {
        const char16_t* run;
        const char16_t* meter;
        const char16_t* volume;
    } data[] = {{u"1", u"A", u"10.5"}, {u"2", u"B", u"20"}, {u"3", u"A", u"7"}};
    for (const auto& d : data)
    {
        records.AddRecord();
        records.SetField(u"Run", Core_CVarValue(d.run));
        records.SetField(u"Meter", Core_CVarValue(d.meter));
        records.SetField(u"Volume", Core_CVarValue(d.volume));
    }
    return records;
}

// The header text mixes a provider variable with $(PageNum), and the header has its own Meters
// section. The body wraps a filtered Runs section, whose header and footer use $(RecordCount) and
// $(Filter), between the "before" and "after" rows. A "Nothing" section has only a header. A
// trailing spreadsheet cell element is kept on the template.
const std::string kTemplate = R"X(<reporttemplate name="Daily runs" colwidth="300" charwidth="30" charheight="50">
  <font size="12"/>
  <pagesetup landscape="1"/>
  <column width="600"/><column/>
  <pageheader><center text="$(Station) page $(PageNum)"/>
    <rows><section name="Meters"><record><row><cell text="meter $(Name)"/></row></record></section></rows>
  </pageheader>
  <pagefooter><right text="$(NumPages)"/></pagefooter>
  <rows>
    <row><cell text="before"/></row>
    <section name="Runs" filter="$(Wanted)">
      <header><row><cell text="$(RecordCount) runs ($(Filter))"/></row></header>
      <record><row><cell text="$(Run)"/><cell text="$(Volume)"/><cell text="$(Station)"/></row></record>
      <footer><row><cell text="end of $(RecordCount)"/></row></footer>
    </section>
    <section name="Nothing"><header><row><cell text="never"/></row></header></section>
    <row><cell text="after"/></row>
  </rows>
  <c p="A1" f="=SUM(B1:B3)" src="x" fmt="0.0"/>
</reporttemplate>)X";

} // namespace

TEST(ReportTemplate, SectionRunsOverThreeRecords)
{
    auto tmpl = ParseTemplate(kTemplate);
    ASSERT_TRUE(tmpl);
    Report_CMemoryDataProvider provider;
    provider.SetVariable(u"Station", Core_CVarValue(u"North"));
    // Wanted is an empty string, so the filter expands to nothing, all three runs pass, and
    // $(Filter) shows as "()".
    provider.SetVariable(u"Wanted", Core_CVarValue(u""));
    provider.AddRecordSet(u"Runs", Runs());
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    // Header once with RecordCount 3, the record rows three times, the footer once; a section
    // whose record set the provider does not know produces nothing.
    EXPECT_EQ(RowTexts(report->GetRows()),
              (std::vector<std::u16string>{u"before", u"3 runs ()", u"1|10.5|North", u"2|20|North", u"3|7|North",
                                           u"end of 3", u"after"}));
}

TEST(ReportTemplate, FilterIsExpandedAndOffered)
{
    auto tmpl = ParseTemplate(kTemplate);
    ASSERT_TRUE(tmpl);
    Report_CMemoryDataProvider provider;
    // Station is never set here, so $(Station) stays in the record rows as written. The filter
    // keeps runs 1 and 3, which makes RecordCount 2 in both the header and the footer.
    provider.SetVariable(u"Wanted", Core_CVarValue(u"Meter=A"));
    provider.AddRecordSet(u"runs", Runs()); // names are matched without regard to case
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    EXPECT_EQ(RowTexts(report->GetRows()),
              (std::vector<std::u16string>{u"before", u"2 runs (Meter=A)", u"1|10.5|$(Station)", u"3|7|$(Station)",
                                           u"end of 2", u"after"}));
}

TEST(ReportTemplate, InstanceTakesTheTemplatesSettingsAndRunsHeaderSections)
{
    auto tmpl = ParseTemplate(kTemplate);
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(tmpl->GetName(), u"Daily runs");
    ASSERT_EQ(tmpl->GetSpreadsheetCells().size(), 1u);
    EXPECT_EQ(tmpl->GetSpreadsheetCells()[0]->m_sF, u"=SUM(B1:B3)");
    EXPECT_EQ(tmpl->GetSpreadsheetCells()[0]->m_sFmt, u"0.0");

    Report_CMemoryDataProvider provider;
    provider.SetVariable(u"Station", Core_CVarValue(u"North"));
    Report_CMemoryRecordSet meters;
    for (const char16_t* name : {u"A", u"B"})
    {
        meters.AddRecord();
        meters.SetField(u"Name", Core_CVarValue(name));
    }
    provider.AddRecordSet(u"Meters", meters);
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->GetName(), u"Daily runs");
    // The second column has no width in the template, so it takes the colwidth of 300.
    EXPECT_EQ(report->GetColWidth(), 300);
    EXPECT_EQ(report->GetCharWidth(), 30);
    EXPECT_EQ(report->GetCharHeight(), 50);
    EXPECT_EQ(report->GetFont().m_nSize, 12);
    EXPECT_TRUE(report->GetPageSetup().m_bLandscape);
    ASSERT_EQ(report->GetColumns().size(), 2u);
    EXPECT_EQ(report->GetColumns()[0].m_nWidth, 600);
    EXPECT_EQ(report->GetColumns()[1].m_nWidth, 300); // the template's colwidth
    // The header: variables the provider knows are expanded, the page number stays for printing.
    ASSERT_NE(report->GetPageHeader(), nullptr);
    const CReportCell* pCenter = report->GetPageHeader()->GetCenter();
    ASSERT_NE(pCenter, nullptr);
    const auto* pPiece = dynamic_cast<const CCellPiece*>(
        static_cast<const CCompositePrintItem*>(pCenter->GetChildren().at(0))->GetChildren().at(0));
    ASSERT_NE(pPiece, nullptr);
    EXPECT_EQ(pPiece->GetText(), u"North page $(PageNum)");
    EXPECT_EQ(pPiece->GetFont().m_nSize, 12); // the template's font
    EXPECT_EQ(RowTexts(report->GetPageHeader()->GetRows()), (std::vector<std::u16string>{u"meter A", u"meter B"}));
    // The header reads back as top-aligned and the footer as bottom-aligned.
    EXPECT_EQ(report->GetPageHeader()->GetVAlign(), REPORT_ALIGN_TOP);
    EXPECT_EQ(report->GetPageFooter()->GetVAlign(), REPORT_ALIGN_BOTTOM);

    // The template itself is unchanged: a second instance is the same.
    std::unique_ptr<Report_CInstance> again(tmpl->CreateInstance(provider));
    // The dump covers every member, so any difference between the two instances shows as a text
    // mismatch.
    EXPECT_EQ(Test_DumpInstance(*again), Test_DumpInstance(*report));

    // Printed as text: the page number and count are set then.
    std::vector<CCharPage*> pages;
    report->PrintText(pages, 100, 10, true);
    // The 12 characters of "North page 1" centred in 99 columns give (99 - 12) / 2 = 43.5, and the
    // expected line has 43 leading spaces.
    ASSERT_EQ(pages.size(), 1u);
    // Landscape A4 is 2970 / 30 = 99 characters wide.
    EXPECT_EQ(pages[0]->GetLine(0), tstring(std::u16string(43, u' ') + u"North page 1"));
    // The pages come back as raw pointers that the caller must delete.
    for (CCharPage* p : pages)
        delete p;
}

TEST(ReportTemplate, NestedSectionsSeeTheOuterRecord)
{
    // The inner filter is expanded for each outer record. Meter A keeps runs 1 and 3, so
    // RecordCount is 2. Meter B keeps run 2, so it is 1. Meter C keeps none and prints only its
    // own row.
    auto tmpl = ParseTemplate(R"X(<reporttemplate><rows>
        <section name="Meters"><record>
          <row><cell text="Meter $(Name)"/></row>
          <section name="Runs" filter="Meter=$(Name)"><record><row><cell text="  run $(Run) of $(RecordCount)"/></row></record></section>
        </record></section></rows></reporttemplate>)X");
    ASSERT_TRUE(tmpl);
    Report_CMemoryDataProvider provider;
    provider.AddRecordSet(u"Runs", Runs());
    Report_CMemoryRecordSet meters;
    for (const char16_t* name : {u"A", u"B", u"C"})
    {
        meters.AddRecord();
        meters.SetField(u"Name", Core_CVarValue(name));
    }
    provider.AddRecordSet(u"Meters", meters);
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    EXPECT_EQ(RowTexts(report->GetRows()),
              (std::vector<std::u16string>{u"Meter A", u"  run 1 of 2", u"  run 3 of 2", u"Meter B", u"  run 2 of 1",
                                           u"Meter C"}));
}

TEST(ReportTemplate, BaseProviderHasNoRecordSets)
{
    auto tmpl = ParseTemplate(kTemplate);
    ASSERT_TRUE(tmpl);
    // The base provider has no variables and no record sets, so both sections vanish and only the
    // fixed rows remain.
    Report_CDataProvider provider;
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    ASSERT_TRUE(report);
    EXPECT_EQ(RowTexts(report->GetRows()), (std::vector<std::u16string>{u"before", u"after"}));
}

TEST(ReportTemplate, RefusedDocuments)
{
    const char* cases[] = {
        "",
        "<report/>",                                   // an instance is no template
        "<reporttemplate>",                            // unclosed
        "<reporttemplate><rows></reporttemplate>",     // mismatched
        "<ReportTemplate/>",                           // the root name is exact
    };
    for (const char* xml : cases)
        EXPECT_FALSE(ParseTemplate(xml)) << xml;
    // A bare root is enough for a template, and it then gets the default name.
    EXPECT_TRUE(ParseTemplate("<reporttemplate/>"));
    EXPECT_EQ(ParseTemplate("<reporttemplate/>")->GetName(), u"<unknown report>");

    // Nesting far deeper than the vocabulary: refused, without deep recursion.
    std::string deep = "<reporttemplate><rows>";
    // 5000 section/header pairs nest 10000 elements below rows.
    for (int i = 0; i < 5000; ++i)
        deep += "<section><header>";
    for (int i = 0; i < 5000; ++i)
        deep += "</header></section>";
    deep += "</rows></reporttemplate>";
    EXPECT_FALSE(ParseTemplate(deep));
}

TEST(ReportTemplate, LoadFindsBitmapsBesideTheFile)
{
    const std::string dir = Test_MakeTempDir("reporttemplate_XXXXXX");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/daily.xml";
    std::ofstream(path) << "<reporttemplate><rows><row><cell><line><bitmap name=\"logo.png\"/></line></cell></row>"
                           "</rows></reporttemplate>";
    // Loading from a path rather than a stream lets the bitmap path be resolved against the
    // template file's directory.
    std::unique_ptr<Report_CTemplate> tmpl(Report_LoadTemplate(tstring(path)));
    ASSERT_TRUE(tmpl);
    Report_CDataProvider provider;
    std::unique_ptr<Report_CInstance> report(tmpl->CreateInstance(provider));
    const auto* pRow = static_cast<const CCompositePrintItem*>(report->GetRows()->GetChildren().at(0));
    const auto* pCell = static_cast<const CCompositePrintItem*>(pRow->GetChildren().at(0));
    const auto* pLine = static_cast<const CCompositePrintItem*>(pCell->GetChildren().at(0));
    const auto* pBitmap = dynamic_cast<const CCellBitmap*>(pLine->GetChildren().at(0));
    ASSERT_NE(pBitmap, nullptr);
    // Only the first dir.size() bytes are compared, so this checks that the path starts with the
    // temp directory.
    EXPECT_EQ(pBitmap->GetFilePath().ToUTF8().substr(0, dir.size()), dir);
    EXPECT_NE(pBitmap->GetFilePath().ToUTF8().find("logo.png"), std::string::npos);

    // A file that does not exist gives an empty pointer rather than an empty template.
    EXPECT_FALSE(Report_LoadTemplate(tstring(dir + "/missing.xml")));
}

TEST(MemoryRecordSet, FiltersAndRecordFiles)
{
    Report_CMemoryRecordSet runs = Runs();
    struct Case
    {
        const char16_t* filter;
        uint32_t count;
    };
    // The counts pin the filter rules. Leading and trailing spaces are ignored, and field names
    // match without regard to case. Terms split by ';' must all match. Values are compared
    // case-sensitively, so "Meter=a" keeps none. A term without '=' or naming an unknown field
    // keeps no records, while empty terms such as ";" filter nothing.
    const Case cases[] = {
        {u"", 3}, {u"Meter=A", 2}, {u" meter = A ; Run=3 ", 1}, {u"Meter=a", 0}, {u"Meter", 0}, {u"Nope=1", 0}, {u";", 3},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Report_CMemoryRecordSet> filtered(runs.CreateFiltered(tstring(c.filter)));
        EXPECT_EQ(filtered->GetRecordCount(), c.count) << tstring(c.filter).ToUTF8();
    }

    std::unique_ptr<Report_CMemoryRecordSet> all(runs.CreateFiltered(tstring()));
    Core_CVarValue value;
    all->MoveFirst();
    // A field name matches here without regard to case.
    ASSERT_TRUE(all->GetField(u"volume", value));
    EXPECT_EQ(value.ToString(), u"10.5");
    all->MoveNext();
    all->MoveNext();
    // After the third MoveNext the cursor is past the last of the three records, and a further
    // MoveNext leaves it at EOF.
    all->MoveNext();
    EXPECT_TRUE(all->IsEOF());
    all->MoveNext();
    EXPECT_TRUE(all->IsEOF());
    // At EOF there is no current record, so reading a field fails.
    EXPECT_FALSE(all->GetField(u"Run", value));

    const std::string dir = Test_MakeTempDir("records_XXXXXX");
    const std::string path = dir + "/records.xml";
    // Each attribute of a record element becomes a field, with its entity references decoded. The
    // recordset named "Empty" has no records at all.
    std::ofstream(path) << "<records><variable name=\"Station\" value=\"North\"/><recordset name=\"Runs\"><record Run=\"1\" Note=\"a &amp; b\"/>"
                           "<record Run=\"2\"/></recordset><recordset name=\"Empty\"/></records>";
    Report_CMemoryDataProvider provider;
    ASSERT_TRUE(provider.LoadRecordFile(tstring(path)));
    std::unique_ptr<Report_CRecordSet> loaded(provider.OpenRecordSet(u"runs", tstring()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetRecordCount(), 2u);
    loaded->MoveFirst();
    ASSERT_TRUE(loaded->GetField(u"Note", value));
    EXPECT_EQ(value.ToString(), u"a & b");
    // A record set with no records still opens, with a count of 0, unlike an unknown name.
    std::unique_ptr<Report_CRecordSet> empty(provider.OpenRecordSet(u"Empty", tstring()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetRecordCount(), 0u);
    EXPECT_FALSE(provider.OpenRecordSet(u"Other", tstring()));
    ASSERT_TRUE(provider.GetVariable(u"station", value));
    EXPECT_EQ(value.ToString(), u"North");

    std::ofstream(dir + "/bad.xml") << "<report/>";
    // A document whose root is not records is refused, as is a missing file.
    EXPECT_FALSE(provider.LoadRecordFile(tstring(dir + "/bad.xml")));
    EXPECT_FALSE(provider.LoadRecordFile(tstring(dir + "/missing.xml")));
}
