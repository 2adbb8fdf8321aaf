#pragma once
// Readable names for the cases of parameterised suites: ctest and gtest show a case by its name,
// and a case without one by the bytes of its parameter. Header only; any test folder.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// The text with every character but ASCII letters and digits made '_'; "_" for an empty or
// null text (gtest takes only letters, digits and '_').
inline std::string Test_CaseName(std::string_view s)
{
    std::string out;
    for (char c : s)
        out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return out.empty() ? std::string("_") : out;
}
inline std::string Test_CaseName(const char* psz) { return Test_CaseName(std::string_view(psz ? psz : "")); }
inline std::string Test_CaseName(const char16_t* psz)
{
    std::string s;
    for (; psz && *psz; ++psz)
        s += *psz < 0x80 ? static_cast<char>(*psz) : '_';
    return Test_CaseName(s);
}

// A name generator that names each case by one of its fields:
// INSTANTIATE_TEST_SUITE_P(Faults, Suite, ValuesIn(g_cases), Test_NamedBy<&SCase::m_pszName>()).
template <auto pField> struct Test_NamedBy
{
    template <class P> std::string operator()(const testing::TestParamInfo<P>& info) const
    {
        return Test_CaseName(info.param.*pField);
    }
};
