// The login answer through its real parser: only "authenticated" 1 is a login.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/User.h"

namespace
{
std::string Describe(const GUI::CUser& u)
{
    // Shows the raw authenticated number beside what IsAuthenticated makes of it. Per the cases
    // only 1 reads as ok, while 2 and an absent attribute (0) are refused, and '1abc' reads as 1
    // from its leading digits.
    return "auth=" + std::to_string(u.m_nAuthenticated) + (u.IsAuthenticated() ? "(ok)" : "(refused)") +
           " level=" + std::to_string(u.m_nUserLevel) + " key=" + DocTestUtf8(u.m_sUserKey) +
           " name=" + DocTestUtf8(u.m_sUserName) + " message=" + DocTestUtf8(u.m_sMessage);
}

std::vector<DocTestCase> UserCases()
{
    // Level 0 and empty texts are what absent attributes give. A nested user element is skipped,
    // and any other root element yields no document at all.
    return {
        {"accepted login",
         "<user authenticated='1' userlevel='3' userkey='k+/=&amp;1' username='J\xC3\xBCrgen'/>",
         "auth=1(ok) level=3 key=k+/=&1 name=J\xC3\xBCrgen message="},
        {"locked user is refused", "<user authenticated='2' message='User locked'/>",
         "auth=2(refused) level=0 key= name= message=User locked"},
        {"without authenticated", "<user username='x'/>", "auth=0(refused) level=0 key= name=x message="},
        {"a child element is skipped", "<user authenticated='1'><user authenticated='0'/></user>",
         "auth=1(ok) level=0 key= name= message="},
        {"authenticated read by leading digits", "<user authenticated='1abc'/>",
         "auth=1(ok) level=0 key= name= message="},
        {"another root", "<security authenticated='1'/>", "null"},
    };
}

class UserDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(UserDocuments, Parse)
{
    GUI::CUserParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    // A failed parse prints as 'null', which is what the last case expects.
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UserDocuments, ::testing::ValuesIn(UserCases()), DocTestCaseName);
} // namespace
