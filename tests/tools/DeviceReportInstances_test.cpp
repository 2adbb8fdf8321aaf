// The simulator's stored reports read by the report engine as the report display reads them:
// every type parses, and exercises what the engine offers (page header with rows, footer,
// columns, fonts, colours, page variables) over more than one page where the device would.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DevSimTestSupport.h"
#include "core/Stream.h"
#include "report/CellPiece.h"
#include "report/Instance.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"
#include "report/Visitor.h"

namespace
{

// Gathers the texts and fonts of every piece.
class CPieceTexts : public CVisitor
{
public:
    void VisitPiece(const CCellPiece& piece) override
    {
        m_sAll += piece.GetText().ToUTF8() + "\n";
        m_bBold |= piece.GetFont().m_bBold != 0;
        m_bColoured |= piece.GetFont().m_nColor != 0;
    }
    std::string m_sAll;
    bool m_bBold = false;
    bool m_bColoured = false;
};

std::string NewestReport(Test_CSimulator& sim, const char* pszType)
{
    const Test_SXmlNode list = sim.Document("/reports?userkey=&language=1&filter=" + std::string("TYPE%3D") + pszType +
                                            "&datetimeformat=&count=1&skip=now&before=1");
    const auto reports = list.Children("report");
    if (reports.empty())
        return std::string();
    return reports[0]->Attr("mod") + ":" + reports[0]->Attr("file");
}

} // namespace

TEST(DeviceReportInstances, EveryTypeParsesAndLaysOut)
{
    Test_CSimulator sim;
    for (const char* pszType : {"daily", "monthly", "batch"})
    {
        const std::string name = NewestReport(sim, pszType);
        ASSERT_FALSE(name.empty()) << pszType;
        const DevSim_SResponse answer = sim.Answer("/getreport?report=" + tstring(name.c_str()).ToUTF8() + "&type=xmlstream");
        ASSERT_EQ(answer.m_nStatus, 200) << pszType;
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(answer.m_sBody.data()), static_cast<uint32_t>(answer.m_sBody.size()));
        std::unique_ptr<Report_CInstance> pInstance(Report_ParseInstance(&stream, u"/nonexistent/ReportTemplates/"));
        ASSERT_TRUE(pInstance) << pszType;

        ASSERT_TRUE(pInstance->GetPageHeader()) << pszType;
        ASSERT_TRUE(pInstance->GetPageFooter()) << pszType;
        EXPECT_TRUE(pInstance->GetPageHeader()->GetRows()) << pszType; // column headings on every page
        EXPECT_EQ(pInstance->GetColumns().size(), 5u) << pszType;
        EXPECT_EQ(pInstance->GetFont().m_nSize, 9) << pszType;
        EXPECT_GT(pInstance->GetPageSetup().m_nMarginLeft, REPORT_DEFAULT_MARGIN) << pszType;
        CPieceTexts texts;
        pInstance->AcceptConst(texts);
        EXPECT_NE(texts.m_sAll.find("$(PageNum)"), std::string::npos) << pszType;
        EXPECT_NE(texts.m_sAll.find("$(NumPages)"), std::string::npos) << pszType;
        EXPECT_NE(texts.m_sAll.find("$(PrintTime:"), std::string::npos) << pszType;
        EXPECT_TRUE(texts.m_bBold) << pszType;
        EXPECT_TRUE(texts.m_bColoured) << pszType;

        CDeviceContext dc(nullptr, 96, 96);
        pInstance->Layout(dc);
        if (std::string(pszType) == "batch")
        {
            EXPECT_TRUE(pInstance->GetPageSetup().m_bLandscape);
            EXPECT_GE(pInstance->GetPageCount(), 2);
        }
        else
        {
            EXPECT_GE(pInstance->GetPageCount(), 1);
        }
    }
}

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; the leak checker is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
