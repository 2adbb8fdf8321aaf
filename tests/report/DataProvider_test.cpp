// Report variables: lookups through parents, references with and without masks, and the
// bounds that keep self-referring and nested variables from looping or growing without end.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/FileTime.h"
#include "report/DataProvider.h"

namespace
{

tstring T(const char* psz)
{
    return tstring(psz);
}

tstring Expanded(Report_CDataProvider& provider, const char* pszText)
{
    tstring text = T(pszText);
    provider.ExpandVariables(text);
    return text;
}

// Records of name -> value; one current record.
class CTestRecordSet : public Report_CRecordSet
{
public:
    explicit CTestRecordSet(std::map<std::u16string, std::u16string> fields) : m_fields(std::move(fields)) {}
    uint32_t GetRecordCount() override { return 3; }
    void MoveFirst() override {}
    void MoveNext() override {}
    bool IsEOF() override { return false; }
    bool GetField(const tstring& name, Core_CVarValue& value) override
    {
        auto it = m_fields.find(name);
        if (it == m_fields.end())
            return false;
        value.SetText(tstring(it->second));
        return true;
    }

private:
    std::map<std::u16string, std::u16string> m_fields;
};

} // namespace

TEST(DataProvider, ExpandsReferences)
{
    Report_CDataProvider provider;
    provider.SetVariable(u"PageNum", Core_CVarValue(3u));
    provider.SetVariable(u"x", Core_CVarValue(u"PageNum"));
    provider.SetVariable(u"Station", Core_CVarValue(u"North"));
    struct Case
    {
        const char* pszText;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"Page $(PageNum)", "Page 3"},
        {"Page $(pagenum)", "Page 3"}, // names ignore case
        {"$(Nothing) $(PageNum)", "$(Nothing) 3"},
        {"$(PageNum", "$(PageNum"},           // no closing parenthesis: unchanged
        {"$(PageNum $(PageNum)", "$(PageNum $(PageNum)"}, // ... and nothing after it is looked at
        {"$($(x))", "3"},                     // the inner reference first
        {"$(Station)-$(Station)", "North-North"},
        {"no references", "no references"},
        {"$()", "$()"},
        {"$", "$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expanded(provider, c.pszText), T(c.pszExpected)) << c.pszText;
}

TEST(DataProvider, ParentsAndMasks)
{
    Report_CDataProvider parent;
    FILETIME ft{};
    ASSERT_TRUE(Core_MakeFileTime(&ft, 2026, 3, 14, 6, 0, 0));
    parent.SetVariable(u"PrintTime", Core_CVarValue(ft));
    parent.SetVariable(u"Volume", Core_CVarValue(1234.5));
    Report_CDataProvider child(&parent);
    child.SetVariable(u"Volume", Core_CVarValue(7.25));

    EXPECT_EQ(Expanded(child, "$(PrintTime:dd/mm/yyyy)"), u"14/03/2026");
    tstring plain;
    Core_CVarValue(ft).ToString(plain);
    EXPECT_EQ(Expanded(child, "$(PrintTime)"), plain);
    // The child's own variable hides the parent's.
    EXPECT_EQ(Expanded(child, "$(Volume:0.0)"), u"7.3");
    EXPECT_EQ(Expanded(parent, "$(Volume:0.0)"), u"1234.5");

    tstring text = u"unchanged";
    EXPECT_FALSE(child.Evaluate(u"Missing:0.0", text));
    EXPECT_EQ(text, u"unchanged");

    child.RemoveVariable(u"volume");
    EXPECT_EQ(Expanded(child, "$(Volume:0.0)"), u"1234.5");
}

TEST(DataProvider, SetVariableOwnsItsText)
{
    Report_CDataProvider provider;
    {
        tstring source = u"temporary";
        provider.SetVariable(u"v", Core_CVarValue(source.c_str(), false)); // a borrowed text
        source.assign(u"XXXXXXXXX");
    }
    EXPECT_EQ(Expanded(provider, "$(v)"), u"temporary");
}

TEST(DataProvider, SelfReferenceAndGrowthAreBounded)
{
    Report_CDataProvider provider;
    // Once expanded from the start again after each replacement, these loop for ever or grow
    // until memory runs out.
    provider.SetVariable(u"self", Core_CVarValue(u"<$(self)>"));
    provider.SetVariable(u"twice", Core_CVarValue(u"$(twice)$(twice)"));
    provider.SetVariable(u"a", Core_CVarValue(u"$(b)"));
    provider.SetVariable(u"b", Core_CVarValue(u"$(a)"));

    // A value is inserted as it stands: its references are not expanded again.
    EXPECT_EQ(Expanded(provider, "$(self)"), u"<$(self)>");
    EXPECT_EQ(Expanded(provider, "$(twice)!"), u"$(twice)$(twice)!");
    EXPECT_EQ(Expanded(provider, "$(a) $(b)"), u"$(b) $(a)");

    // Nesting is followed to a bounded depth: deeper references are looked up as they stand.
    std::string nested = "x";
    for (int i = 0; i < 200; ++i)
        nested = "$(" + nested + ")";
    tstring text = T(nested.c_str());
    provider.ExpandVariables(text); // returns
    EXPECT_EQ(text, T(nested.c_str())); // no variable "x": nothing changes

    // The number of lookups and the length of the result are capped.
    provider.SetVariable(u"big", Core_CVarValue(tstring(10000, u'#')));
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "$(big)";
    tstring grown = T(many.c_str());
    provider.ExpandVariables(grown);
    EXPECT_LE(grown.size(), REPORT_MAX_EXPANDED_LENGTH);
    EXPECT_NE(grown.find(u"$(big)"), tstring::npos); // the ones that did not fit stay

    provider.SetVariable(u"one", Core_CVarValue(u"1"));
    std::string lots;
    for (int i = 0; i < REPORT_MAX_LOOKUPS + 10; ++i)
        lots += "$(one)";
    tstring counted = T(lots.c_str());
    provider.ExpandVariables(counted);
    EXPECT_EQ(counted.find(u"$(one)"), size_t(REPORT_MAX_LOOKUPS));

}

TEST(DataProvider, ExpansionWorkIsBoundedByCharactersNotOnlyByLookups)
{
    // Unknown references nested 5000 deep: every lookup scans and copies nearly the whole
    // text, so a thousand lookups handled about 15 million characters per expansion.
    class CCountingProvider : public Report_CDataProvider
    {
    public:
        bool Evaluate(const tstring& expression, tstring& text) override
        {
            m_nCharacters += expression.size();
            return Report_CDataProvider::Evaluate(expression, text);
        }
        size_t m_nCharacters = 0;
    } provider;
    std::u16string nested;
    for (int i = 0; i < 5000; ++i)
        nested += u"$(a";
    nested += std::u16string(5000, u')');
    tstring text{nested};
    provider.ExpandVariables(text);
    EXPECT_EQ(text, tstring(nested));
    EXPECT_LE(provider.m_nCharacters, size_t(REPORT_MAX_EXPAND_WORK));
}

TEST(DataProvider, SectionProviderAsksTheRecordFirst)
{
    Report_CDataProvider parent;
    parent.SetVariable(u"Name", Core_CVarValue(u"from parent"));
    parent.SetVariable(u"Only", Core_CVarValue(u"parent only"));
    CTestRecordSet records(std::map<std::u16string, std::u16string>{{u"Name", u"from record"}});
    Report_CSectionDataProvider section(&parent, &records);
    EXPECT_EQ(Expanded(section, "$(Name) / $(Only) / $(RecordCount)"), u"from record / parent only / 3");
    EXPECT_EQ(parent.OpenRecordSet(u"any", u""), nullptr);
}
