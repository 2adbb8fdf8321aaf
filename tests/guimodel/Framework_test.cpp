// The framework document through its real parser: every attribute, defaults, replaced
// collections and misplaced elements.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Framework.h"

namespace
{
// Flattens every field into one string so a whole table row compares at once; the four levels are
// joined in the order alarm ack, seal lock, report print, report save, and the three flags are
// written as adjoining digits (alarm LED, device name, login), so "flags=101" reads as two set and
// the middle one clear.
std::string Describe(const GUI::CFramework& f)
{
    std::string s =
        "dtf=" + DocTestUtf8(f.m_sDateTimeFormat) + ";clock=" + DocTestUtf8(f.m_sClockTimeFormat) +
        ";logoff=" + std::to_string(f.m_nAutoLogoffTimeout) + ";home=" + DocTestUtf8(f.m_sHomeLocation) +
        ";gohome=" + std::to_string(f.m_nGoHomeTimeout) + ";alarmloc=" + DocTestUtf8(f.m_sAlarmLocation) +
        ";levels=" + std::to_string(f.m_nAlarmAckLevel) + "," + std::to_string(f.m_nSealLockLevel) + "," +
        std::to_string(f.m_nReportPrintLevel) + "," + std::to_string(f.m_nReportSaveLevel) +
        ";flags=" + std::to_string(f.m_bAlarmLedVisible) + std::to_string(f.m_bDisplayDeviceName) +
        std::to_string(f.m_bLoginRequired) + ";dir=" + DocTestUtf8(f.m_sDirection) +
        ";title=" + DocTestUtf8(f.m_sTitle) + ";languages=";
    // A collection the document never had is written "null", while one that was present but kept
    // no entries is written as nothing; the misplaced-elements row relies on this, expecting
    // "languages=;" yet "texts=null".
    if (f.GetLanguages() == nullptr)
        s += "null";
    else
        for (const GUI::CLanguage* l : f.GetLanguages()->GetItems())
            s += "[" + std::to_string(l->m_nId) + ":" + DocTestUtf8(l->m_sName) + ":" +
                 DocTestUtf8(l->m_sImage) + "]";
    s += ";texts=";
    // Texts follow the same rule as languages: a null list and an empty list must stay
    // distinguishable in the expected strings.
    if (f.GetTexts() == nullptr)
        s += "null";
    else
        for (const GUI::CText* t : f.GetTexts()->GetItems())
            s += "[" + DocTestUtf8(t->m_sName) + "=" + DocTestUtf8(t->m_sValue) + "]";
    return s;
}

// Each row's expected string is in UTF-8 after entity decoding, so "&amp;" comes back as "&" and
// "&#x1F511;" as its four UTF-8 bytes. In the flags row, 'false' and '' both read as set and only
// '0' clears, giving 101; '60s' reads as 60, 'soon' as 0, and an absent timeout stays -1. The root
// name is matched by case, so "<Framework>" gives no document.
std::vector<DocTestCase> FrameworkCases()
{
    return {
        {"every attribute and both collections",
         "<?xml version='1.0' encoding='utf-8'?>"
         "<framework datetimeformat='dd.mm.yyyy hh:mm' clocktimeformat='hh:mm' autologofftimeout='300' "
         "homelocation='/1/2/' gohometimeout='120' alarmlocation='/9/' alarmacklevel='2' seallocklevel='5' "
         "reportprintlevel='-1' reportsavelevel='3' alarmledvisible='1' displaydevicename='yes' "
         "loginrequired='1' "
         "direction='ltr' title='Station &amp; Nord'>"
         "<languages><language id='1' name='English' image='en'/><language id='2' name='Deutsch' "
         "image='de'/></languages>"
         "<texts><text name='page.start' value='Start'/><text name='login' value='Anmelden "
         "&#x1F511;'/></texts>"
         "</framework>",
         "dtf=dd.mm.yyyy hh:mm;clock=hh:mm;logoff=300;home=/1/2/;gohome=120;alarmloc=/9/;levels=2,5,-1,3;"
         "flags=111;dir=ltr;title=Station & Nord;languages=[1:English:en][2:Deutsch:de];"
         "texts=[page.start=Start][login=Anmelden \xF0\x9F\x94\x91]"},
        {"absent attributes keep their defaults", "<framework/>",
         "dtf=;clock=;logoff=-1;home=;gohome=-1;alarmloc=;levels=0,0,0,0;flags=000;dir=;title=;languages="
         "null;"
         "texts=null"},
        {"flags are false only for a leading zero; numbers read leading digits",
         "<framework alarmledvisible='false' displaydevicename='0' loginrequired='' autologofftimeout='60s' "
         "gohometimeout='soon'/>",
         "dtf=;clock=;logoff=60;home=;gohome=0;alarmloc=;levels=0,0,0,0;flags=101;dir=;title=;languages=null;"
         "texts=null"},
        {"a second texts element replaces the first",
         "<framework><texts><text name='a' value='1'/></texts><texts><text name='b' "
         "value='2'/></texts></framework>",
         "dtf=;clock=;logoff=-1;home=;gohome=-1;alarmloc=;levels=0,0,0,0;flags=000;dir=;title=;languages="
         "null;"
         "texts=[b=2]"},
        {"a language without id is marked -1",
         "<framework><languages><language name='Svenska'/></languages></framework>",
         "dtf=;clock=;logoff=-1;home=;gohome=-1;alarmloc=;levels=0,0,0,0;flags=000;dir=;title=;"
         "languages=[-1:Svenska:];texts=null"},
        {"misplaced elements are skipped",
         "<framework><language id='3'/><text name='x' value='y'/><languages><text "
         "name='z'/></languages></framework>",
         "dtf=;clock=;logoff=-1;home=;gohome=-1;alarmloc=;levels=0,0,0,0;flags=000;dir=;title=;languages=;"
         "texts=null"},
        {"attribute names in any case", "<framework TITLE='T' HomeLocation='/h/'/>",
         "dtf=;clock=;logoff=-1;home=/h/"
         ";gohome=-1;alarmloc=;levels=0,0,0,0;flags=000;dir=;title=T;languages=null;"
         "texts=null"},
        {"root in another case", "<Framework title='x'/>", "null"},
        {"truncated document", "<framework title='x'><texts><text name='a'", "null"},
    };
}

// An empty fixture; every row of the table runs through the one Parse test.
class FrameworkDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(FrameworkDocuments, Parse)
{
    // No log sink here, so the parser's complaints about the broken rows are not recorded; only
    // the result is compared.
    GUI::CFrameworkParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    // A null result is described as "null", which is what the root-case and truncated rows expect.
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

// DocTestCaseName turns each row's name into a test name, replacing spaces and punctuation with
// '_'.
INSTANTIATE_TEST_SUITE_P(Table, FrameworkDocuments, ::testing::ValuesIn(FrameworkCases()), DocTestCaseName);

// One parser reads three documents in turn: a broken one between two good ones must neither stop
// the next from parsing nor leak into the documents already returned.
TEST(FrameworkParser, OneParserReadsDocumentsOneAfterAnother)
{
    DocTestLog log;
    GUI::CFrameworkParser parser(&log);
    auto pFirst = DocTestParse(parser, "<framework title='one'/>");
    // The root is never closed, so this call must return null.
    auto pBroken = DocTestParse(parser, "<framework>");
    auto pSecond = DocTestParse(parser, "<framework title='two'/>");
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pBroken, nullptr);
    EXPECT_EQ(DocTestUtf8(pFirst->m_sTitle), "one");
    EXPECT_EQ(DocTestUtf8(pSecond->m_sTitle), "two");
    // Only the broken document logs, two entries at level 3 from the same source; the two good
    // documents add nothing to the log.
    EXPECT_EQ(log.m_lines, (std::vector<std::string>{
                               "3|debug.genxml.parsestream|ParseStream: Some tags were not closed",
                               "3|debug.genxml.parsestream|ParseStream: Malformed XML encountered: no element found "
                               "(line 1, column 12)"}));
}
} // namespace
