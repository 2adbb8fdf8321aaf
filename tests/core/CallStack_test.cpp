// Call-stack walk and address naming.

#include "core/CallStack.h"
#include "core/Stream.h"
#include "core/StreamWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Non-static and never inlined, so dladdr can name them.
__attribute__((noinline)) int CallStackProbeTarget(int x)
{
    // The volatile accumulator keeps the loop, so the function has code past its entry for the
    // naming test's address at 16 bytes in.
    volatile int acc = 0;
    for (int i = 0; i < x; ++i)
        acc = acc + i * x;
    return acc;
}

volatile int g_nProbeDepth = 0;

__attribute__((noinline)) size_t CallStackRecurse(int nDepth, char* pBuf, size_t nCap)
{
    if (nDepth <= 0)
        return Core_BuildCallStackXml(nullptr, pBuf, nCap);
    // keep is volatile, so the sum after the call can't be folded and the call can't become a
    // jump; keep - nDepth is 0, so the byte count passes up unchanged.
    volatile int keep = nDepth;
    size_t n = CallStackRecurse(nDepth - 1, pBuf, nCap);
    return n + static_cast<size_t>(keep - nDepth); // not a tail call
}

namespace
{
size_t Count(const std::string& s, const std::string& what)
{
    size_t n = 0;
    // Searching again from p + 1 counts overlapping matches: "aa" in "aaa" counts 2.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}
} // namespace

// Tests stay outside the anonymous namespace: their bodies must have exported names.
TEST(AddressSymbol, NamesFunctionsWithDisplacement)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(&CallStackProbeTarget);
    tagCORE_ADDRESSSYMBOL s;
    Core_GetAddressSymbol(base, &s);
    EXPECT_STREQ(s.m_szSymbol, "CallStackProbeTarget(int)");
    EXPECT_EQ(s.m_nDisplacement, 0);
    const std::string sMod = s.m_szModule;
    // The module text must end in "! " and name the test binary.
    ASSERT_GE(sMod.size(), 2u);
    EXPECT_EQ(sMod.substr(sMod.size() - 2), "! ");
    EXPECT_NE(sMod.find("core_tests"), std::string::npos) << sMod;

    // The displacement is given in decimal: 0x10 prints as 16.
    Core_GetAddressSymbol(base + 0x10, &s);
    EXPECT_STREQ(s.m_szSymbol, "CallStackProbeTarget(int) + 16 bytes");
    EXPECT_EQ(s.m_nDisplacement, 16);

    // Without demangling the decorated name is given.
    Core_GetAddressSymbol(base, &s, false);
    EXPECT_STREQ(s.m_szSymbol, "_Z20CallStackProbeTargeti");
}

TEST(AddressSymbol, UnknownAddresses)
{
    tagCORE_ADDRESSSYMBOL s;
    // Address 0 and a stack address lie in no loaded module, so the placeholders come back; for
    // the stack address only the module is checked.
    Core_GetAddressSymbol(0, &s);
    EXPECT_STREQ(s.m_szModule, "<no module>");
    EXPECT_STREQ(s.m_szSymbol, "<no symbol>");
    int onStack = 0;
    Core_GetAddressSymbol(reinterpret_cast<uintptr_t>(&onStack), &s);
    EXPECT_STREQ(s.m_szModule, "<no module>");
}

TEST(CallStackXml, CurrentStackNamesTheCaller)
{
    // 256 KiB holds the whole stack, so no frame is dropped.
    std::string buf(256 * 1024, '\0');
    const size_t n = Core_BuildCallStackXml(nullptr, buf.data(), buf.size());
    const std::string s(buf.data(), n);
    ASSERT_GT(n, 0u);
    // rfind(…, 0) == 0 tests for a prefix; the closing tag plus CR LF is 12 + 2 = 14 characters.
    EXPECT_EQ(s.rfind("<callstack>\r\n", 0), 0u);
    EXPECT_EQ(s.substr(s.size() - 14), "</callstack>\r\n");
    EXPECT_NE(s.find("CallStackXml_CurrentStackNamesTheCaller_Test::TestBody()"), std::string::npos) << s;
    // Template names of the test framework arrive escaped.
    EXPECT_EQ(s.find("<testing"), std::string::npos);
    EXPECT_NE(s.find("&lt;"), std::string::npos);
    // The program counter: "0x" and 16 upper-case digits.
    const size_t p = s.find("<addr val=\"0x");
    ASSERT_NE(p, std::string::npos);
    // "<addr val=\"0x" is 13 characters, so the digits span p + 13 to p + 28 and the closing quote
    // sits at p + 29.
    const std::string val = s.substr(p + 13, 16);
    EXPECT_EQ(val.find_first_not_of("0123456789ABCDEF"), std::string::npos) << val;
    EXPECT_EQ(s[p + 29], '"');
}

TEST(CallStackXml, DeepStackIsCappedAt1024Frames)
{
    std::string buf(1024 * 1024, '\0');
    // 1500 recursion frames exceed the cap, so exactly CORE_CALLSTACK_MAX_FRAMES addresses are
    // written, and the element is still closed.
    const size_t n = CallStackRecurse(1500, buf.data(), buf.size());
    const std::string s(buf.data(), n);
    EXPECT_EQ(Count(s, "<addr "), static_cast<size_t>(CORE_CALLSTACK_MAX_FRAMES));
    EXPECT_EQ(s.substr(s.size() - 14), "</callstack>\r\n");
}

TEST(CallStackXml, SmallBufferDropsFramesButClosesTheElement)
{
    char buf[300];
    const size_t n = Core_BuildCallStackXml(nullptr, buf, sizeof(buf));
    ASSERT_GT(n, 0u);
    const std::string s(buf, n);
    EXPECT_EQ(s.substr(s.size() - 14), "</callstack>\r\n");
    EXPECT_LT(Count(s, "<addr "), 3u);
    // The empty element needs 13 + 14 = 27 bytes, more than 20, so nothing is written and 0 is
    // returned.
    EXPECT_EQ(Core_BuildCallStackXml(nullptr, buf, 20), 0u) << "not even the empty element fits";
}

TEST(CallStackXml, WriterForms)
{
    Core_CMemStream stream;
    {
        Core_CStreamWriter writer(stream);
        // The null first argument is refused; the current stack is then written through the same
        // writer.
        EXPECT_EQ(Core_WriteCallStack(nullptr, writer), CORE_RESULT_INVALID_ARG);
        EXPECT_EQ(Core_WriteCurrentCallStack(writer), CORE_RESULT_OK);
        EXPECT_EQ(writer.Flush(), CORE_RESULT_OK);
    }
    uint32_t nSize = 0;
    stream.GetSize(nSize);
    std::string s(nSize, '\0');
    uint32_t nRead = 0;
    bool bEnd = false;
    // Writing left the position at the end; Rewind lets Read start from the first byte.
    stream.Rewind();
    stream.Read(reinterpret_cast<uint8_t*>(s.data()), nSize, nRead, bEnd);
    EXPECT_EQ(s.rfind("<callstack>\r\n", 0), 0u);
    EXPECT_NE(s.find("CallStackXml_WriterForms_Test::TestBody()"), std::string::npos);
}

TEST(ReportText, EscapesAndBounds)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\"b&c<d>e'f", "a&quot;b&amp;c&lt;d&gt;e&#39;f"},
        {"tab\there\nnl\rcr", "tab&#9;here&#10;nl&#13;cr"},
        {"ctl\x01x", "ctl\xEF\xBF\xBDx"},
        {"bad\xC3", "bad\xEF\xBF\xBD"},                   // truncated sequence
        {"over\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong form
        {"\xE2\x82\xAC ok", "\xE2\x82\xAC ok"},
    };
    for (const auto& c : cases)
    {
        char buf[128];
        Core_CReportText t(buf, sizeof(buf));
        t.PutEscaped(c.in);
        EXPECT_EQ(std::string(buf, t.Length()), c.out) << c.in;
    }
    char small[8];
    Core_CReportText t(small, sizeof(small));
    // Of 8 bytes, 2 are reserved, leaving 6: "12345" takes 5, and "99" would need 7, so it is
    // refused whole and the text stays "12345".
    t.SetReserve(2);
    t.Put("12345");
    t.Put("99"); // would eat into the reserve
    EXPECT_TRUE(t.Overflowed());
    EXPECT_EQ(std::string(small, t.Length()), "12345");

    char w[64];
    Core_CReportText tw(w, sizeof(w));
    // The pair 0xD83D 0xDE00 becomes one 4-byte UTF-8 character; the lone low surrogate 0xDC00
    // becomes U+FFFD.
    const char16_t text[] = {u'<', 0xD83D, 0xDE00, 0xDC00, u'&', 0};
    tw.PutEscapedW(text);
    EXPECT_EQ(std::string(w, tw.Length()), "&lt;\xF0\x9F\x98\x80\xEF\xBF\xBD&amp;");

    Core_CReportText hex(w, sizeof(w));
    // Width 8 pads with zeros; false gives lower-case digits.
    hex.PutHex(0xABC, 8, false);
    hex.PutChar(' ');
    hex.PutDecSigned(-42);
    hex.PutChar(' ');
    // The largest 64-bit value prints all 20 digits.
    hex.PutDec(18446744073709551615ull);
    EXPECT_EQ(std::string(w, hex.Length()), "00000abc -42 18446744073709551615");
}
