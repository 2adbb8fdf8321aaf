// The dashboard document through its real parser: each part, absent parts, repeated parts and
// the defaults of values the device leaves out.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Dashboard.h"

namespace
{
// The signature is always printed, but each optional part is added only when its getter returns
// non-null, so an absent part leaves no trace. For example "<time val='t'/>" alone gives "sig=x
// time=t". Booleans print as 0 or 1 through std::to_string.
std::string Describe(const GUI::CDashboard& d)
{
    std::string s = "sig=" + DocTestUtf8(d.GetSignature());
    if (const GUI::CAlarmIndicator* a = d.GetAlarmIndicator())
        s += " alarm=" + std::to_string(a->m_bBlink) + "," + DocTestUtf8(a->m_sColor) + "," +
             DocTestUtf8(a->m_sActiveCount) + "," + DocTestUtf8(a->m_sUnackedCount) + "," +
             DocTestUtf8(a->m_sActiveUnackedCount);
    if (const GUI::CSeal* p = d.GetSeal())
        s += " seal=" + std::to_string(p->m_bLocked);
    if (const GUI::CNavigationCache* p = d.GetNavigationCache())
        s += " nav=" + std::to_string(p->m_nCacheId);
    if (const GUI::CSecurity* p = d.GetSecurity())
        s += " invalidkey=" + std::to_string(p->m_bInvalidUserKey);
    if (const GUI::CTime* p = d.GetTime())
        s += " time=" + DocTestUtf8(p->m_sVal);
    if (const GUI::CDevice* p = d.GetDevice())
        s += " device=" + DocTestUtf8(p->m_sName);
    return s;
}

// A second element of the same kind replaces the first, so the later time and seal win. Left-out
// values give an empty text, false, or -1 for the navigation cache id, while a non-numeric cache
// id such as 'abc' reads 0, not -1. Counts are kept as the text sent, so '012' is not turned into
// 12. An unknown element is skipped together with its children, so the time inside weather is
// never read. An empty body or a non-XML body yields no document. The non-ASCII bytes in the
// device name must come back unchanged through the model's text type.
std::vector<DocTestCase> DashboardCases()
{
    return {
        {"every part",
         "<dashboard signature='A1B2'><alarmindicator blink='1' color='red' activecount='12' "
         "unackedcount='3' "
         "activeunackedcount='2'/><seal locked='1'/><navigation cacheid='4711'/><security "
         "invaliduserkey='1'/>"
         "<time val='14.12.2026 10:00'/><device name='Meter \xE2\x80\x93 Nord'/></dashboard>",
         "sig=A1B2 alarm=1,red,12,3,2 seal=1 nav=4711 invalidkey=1 time=14.12.2026 10:00 device=Meter "
         "\xE2\x80\x93 Nord"},
        {"absent parts stay null", "<dashboard signature='x'><time val='t'/></dashboard>", "sig=x time=t"},
        {"a second part of a kind replaces the first",
         "<dashboard><time val='first'/><seal locked='1'/><time val='second'/><seal locked='0'/></dashboard>",
         "sig= seal=0 time=second"},
        {"values the device leaves out",
         "<dashboard><alarmindicator/><seal/><navigation/><security/><time/><device/></dashboard>",
         "sig= alarm=0,,,, seal=0 nav=-1 invalidkey=0 time= device="},
        {"counts stay texts", "<dashboard><alarmindicator activecount='012' unackedcount='n/a'/></dashboard>",
         "sig= alarm=0,,012,n/a,"},
        {"a non-numeric cache id reads 0", "<dashboard><navigation cacheid='abc'/></dashboard>",
         "sig= nav=0"},
        {"unknown parts are skipped", "<dashboard><weather val='rain'><time val='x'/></weather></dashboard>",
         "sig="},
        {"empty body", "", "null"},
        {"garbage", "HTTP/1.1 500 oops", "null"},
    };
}

class DashboardDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(DashboardDocuments, Parse)
{
    GUI::CDashboardParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    // A null document is printed as "null" rather than dereferenced.
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DashboardDocuments, ::testing::ValuesIn(DashboardCases()), DocTestCaseName);
} // namespace
