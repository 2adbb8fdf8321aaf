// The written form of the fault modes and how a fault is counted and limited to paths.
#include <gtest/gtest.h>

#include "core/TestCaseName.h"
#include "tools/devsim/Faults.h"

namespace
{
// One row of the parse table: the text given to Parse, whether Parse accepts it, and, for accepted
// rows only, the mode, parameter, path and count expected. Refused rows carry zeros and empty
// strings that are never compared.
struct SParseCase
{
    const char* m_pszText;
    bool m_bValid;
    int32_t m_nMode;
    const char* m_pszParam;
    const char* m_pszPath;
    // -1 where the text has no "*n" suffix, as in "slow"; "*2" gives 2.
    int32_t m_nCount;
};
// The case as gtest and ctest name it.
void PrintTo(const SParseCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszText;
}

// Refused rows: "slow:soon" and "large:-1" have a parameter that is not a plain number. "reset*0"
// and "reset*x" have a count that is zero or not a number. "explode" is not a mode. In
// "error500doc:a@b" the '@' is not followed by a '/', so "a@b" stays whole as the reason.
const SParseCase g_cases[] = {
    {"slow", true, DEVSIM_FAULT_SLOW, "", "", -1},
    {"slow:3000", true, DEVSIM_FAULT_SLOW, "3000", "", -1},
    {"error500:Measurement task stopped@/tags*2", true, DEVSIM_FAULT_ERROR, "Measurement task stopped", "/tags", 2},
    {"error500doc:a@b", true, DEVSIM_FAULT_ERRORDOC, "a@b", "", -1}, // '@' not before a path stays in the reason
    {"reset@/framework/", true, DEVSIM_FAULT_RESET, "", "/framework/", -1},
    {"away:2000*1", true, DEVSIM_FAULT_AWAY, "2000", "", 1},
    {"actreset@/writetags*1", true, DEVSIM_FAULT_ACTRESET, "", "/writetags", 1},
    {"off", true, DEVSIM_FAULT_NONE, "", "", -1},
    {"chunked", true, DEVSIM_FAULT_CHUNKED, "", "", -1},
    {"large:1048576", true, DEVSIM_FAULT_LARGE, "1048576", "", -1},
    {"slow:soon", false, 0, "", "", 0},
    {"large:-1", false, 0, "", "", 0},
    {"reset*0", false, 0, "", "", 0},
    {"reset*x", false, 0, "", "", 0},
    {"explode", false, 0, "", "", 0},
};

class FaultParseTable : public ::testing::TestWithParam<SParseCase>
{
};
} // namespace

TEST_P(FaultParseTable, ReadsTheWrittenForm)
{
    const SParseCase& c = GetParam();
    DevSim_SFault fault;
    // A marker value, so that a refused text can be shown to leave the output fault as it was.
    fault.m_sParam = "untouched";
    std::string error;
    ASSERT_EQ(DevSim_CFaults::Parse(c.m_pszText, fault, error), c.m_bValid) << c.m_pszText;
    if (!c.m_bValid)
    {
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(fault.m_sParam, "untouched");
        return;
    }
    EXPECT_EQ(fault.m_nMode, c.m_nMode);
    EXPECT_EQ(fault.m_sParam, c.m_pszParam);
    EXPECT_EQ(fault.m_sPath, c.m_pszPath);
    EXPECT_EQ(fault.m_nCount, c.m_nCount);
    DevSim_SFault again;
    // Round trip: the text Describe writes must parse back to a fault with the same description.
    // Describe and Parse therefore have to agree on one written form.
    ASSERT_TRUE(DevSim_CFaults::Parse(DevSim_CFaults::Describe(fault), again, error));
    EXPECT_EQ(DevSim_CFaults::Describe(again), DevSim_CFaults::Describe(fault));
}

INSTANTIATE_TEST_SUITE_P(Texts, FaultParseTable, ::testing::ValuesIn(g_cases),
                         Test_NamedBy<&SParseCase::m_pszText>());

TEST(Faults, AppliesOnlyToItsPathsAndEndsAfterItsCount)
{
    DevSim_CFaults faults;
    DevSim_SFault fault;
    std::string error;
    ASSERT_TRUE(DevSim_CFaults::Parse("reset@/tags*2", fault, error));
    faults.Set(fault);
    DevSim_SFault taken;
    // A request on another path is not taken and does not use up the count, so /tags still gets
    // both of its two takes.
    EXPECT_FALSE(faults.Take("/dashboard", taken));
    EXPECT_TRUE(faults.Take("/tags", taken));
    EXPECT_EQ(taken.m_nMode, DEVSIM_FAULT_RESET);
    EXPECT_TRUE(faults.Take("/tags", taken));
    EXPECT_FALSE(faults.Take("/tags", taken));
    // Once the count is spent the set fault falls back to mode none, so later requests go through
    // normally.
    EXPECT_EQ(faults.Get().m_nMode, DEVSIM_FAULT_NONE);
}

TEST(Faults, ErrorModesKeepOrReplaceTheDocument)
{
    DevSim_SFault fault;
    std::string error;
    DevSim_SResponse response;
    response.m_sBody = "<dashboard/>";
    ASSERT_TRUE(DevSim_CFaults::Parse("error500doc:Busy", fault, error));
    // error500doc takes its parameter as the reason phrase and keeps the document already in the
    // body.
    DevSim_CFaults::Apply(fault, response);
    EXPECT_EQ(response.m_nStatus, 500);
    EXPECT_EQ(response.m_sReason, "Busy");
    EXPECT_EQ(response.m_sBody, "<dashboard/>");

    // The same response object is reused, so the body check shows that plain error500 removes the
    // document error500doc left. Its reason is the standard phrase for 500.
    ASSERT_TRUE(DevSim_CFaults::Parse("error500", fault, error));
    DevSim_CFaults::Apply(fault, response);
    EXPECT_EQ(response.m_sReason, "Internal Server Error");
    EXPECT_EQ(response.m_sBody.find("<dashboard"), std::string::npos);
}
