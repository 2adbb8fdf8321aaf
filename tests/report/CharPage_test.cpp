#include "report/CharPage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "ReportTestSupport.h"
#include "core/CombiningMarks.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"
#include "core/TestRepeat.h"

using namespace std::string_literals;

TEST(CharPage, WriteCutsAtTheLineEndAndIgnoresWhatIsOutside)
{
    struct Case
    {
        int line;
        int column;
        const char16_t* text;
        const char16_t* expected; // line 0 after the write
    };
    const Case cases[] = {
        {0, 8, u"abcdef", u"        ab"},
        {0, 0, u"abc", u"abc       "},
        {0, 9, u"xyz", u"         x"},
        {0, 10, u"abc", u"          "},  // column past the end
        {0, -1, u"abc", u"          "},  // negative column
        {-1, 0, u"abc", u"          "},  // line before the page
        {2, 0, u"abc", u"          "},   // line after the page
        {0, 3, u"", u"          "},
        // A pair is one column, never cut in half.
        {0, 9, u"\U0001F600", u"         \U0001F600"},
        {0, 8, u"\U0001F600", u"        \U0001F600 "},
    };
    for (const Case& c : cases)
    {
        CCharPage page(10, 2);
        page.Write(c.line, c.column, tstring(c.text));
        EXPECT_EQ(page.GetLine(0), tstring(c.expected)) << "line " << c.line << " column " << c.column;
        EXPECT_EQ(page.GetLine(1), tstring(u"          "));
    }
}

// Columns are what the printer prints: a letter with its marks (and the format characters
// among them) is one, a format character alone none, a surrogate pair one. Writes in turn on a
// line of 10 columns.
TEST(CharPage, ColumnsAreCountedAsPrinted)
{
    const std::u16string UMLAUT = u"\u0308";
    const std::u16string ACUTE = u"\u0301";
    struct SWrite
    {
        int m_nColumn;
        std::u16string m_sText;
    };
    struct SCase
    {
        const char* m_pszCase;
        std::vector<SWrite> m_writes;
        bool m_bTrimBeforeLast;
        std::u16string m_sLine;
    } cases[] = {
        {"a letter with a mark", {{0, u"U" + UMLAUT + u"ber"}, {4, u"|"}}, false, u"U" + UMLAUT + u"ber|     "},
        {"its precomposed twin", {{0, u"\u00DCber"}, {4, u"|"}}, false, u"\u00DCber|     "},
        // The soft hyphen is left out (see ASoftHyphenPrintsNothingInEveryCodePage).
        {"format characters", {{0, u"a\u200Bb\u2060c\u00AD\uFEFFd\u200Ee"}, {5, u"|"}}, false,
         u"a\u200Bb\u2060c\uFEFFd\u200Ee|    "},
        {"surrogate pairs", {{0, u"\U0001F600\U00020B9Fx"}, {3, u"|"}}, false, u"\U0001F600\U00020B9Fx|      "},
        // East Asian letters are one column each, whatever their width on paper.
        {"wide letters", {{0, u"\u4E2D\u6587"}, {2, u"|"}}, false, u"\u4E2D\u6587|       "},
        {"cut at the end keeps the last letter's marks", {{8, u"e" + ACUTE + u"\u0302fgh"}}, false,
         u"        e" + ACUTE + u"\u0302f"},
        {"overwriting a letter takes its marks", {{0, u"U" + UMLAUT + u"ber"}, {0, u"X"}}, false, u"Xber      "},
        {"the letter before keeps its marks", {{0, u"U" + UMLAUT + u"ber"}, {1, u"xy"}}, false,
         u"U" + UMLAUT + u"xyr      "},
        {"marks alone ride on the column before", {{0, u"U"}, {1, UMLAUT + u"ber"}, {4, u"|"}}, false,
         u"U" + UMLAUT + u"ber|     "},
        {"marks after the last column", {{9, u"e"}, {10, ACUTE}}, false, u"         e" + ACUTE},
        {"marks beyond the bound", {{0, u"A" + Test_Repeat(ACUTE, 40) + u"b"}, {2, u"|"}}, false,
         u"A" + Test_Repeat(ACUTE, 30) + u"b|       "},
        {"marks of two writes share the bound", {{0, u"A" + Test_Repeat(ACUTE, 20)}, {1, Test_Repeat(ACUTE, 20) + u"b"}},
         false, u"A" + Test_Repeat(ACUTE, 30) + u"b        "},
        {"a trimmed line is padded in columns", {{0, u"U" + UMLAUT}, {3, u"x"}}, true, u"U" + UMLAUT + u"  x"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        CCharPage page(10, 2);
        for (size_t i = 0; i < c.m_writes.size(); ++i)
        {
            if (c.m_bTrimBeforeLast && i + 1 == c.m_writes.size())
                page.TrimRight();
            page.Write(0, c.m_writes[i].m_nColumn, c.m_writes[i].m_sText);
        }
        EXPECT_TRUE(page.GetLine(0) == c.m_sLine) << Core_Utf16ToUtf8(page.GetLine(0));
        EXPECT_EQ(page.GetLine(1), c.m_bTrimBeforeLast ? tstring() : tstring(u"          "));
    }
}

TEST(CharPage, WriteAfterTrimPadsTheLineAgain)
{
    CCharPage page(6, 1);
    page.TrimRight();
    EXPECT_EQ(page.GetLine(0), tstring());
    page.Write(0, 3, tstring(u"ab"));
    EXPECT_EQ(page.GetLine(0), tstring(u"   ab"));
}

TEST(CharPage, ControlCharactersAreWrittenAsBlanks)
{
    // Tabs, CR LF, form feeds and C1 controls from a document would move the printer's head or
    // paper mid-page; the grid keeps its lines and columns.
    CCharPage page(13, 1);
    page.Write(0, 0, tstring(u"a\tb\r\nc\fd\u0085e\u007Ff\u00E4"));
    EXPECT_EQ(page.GetLine(0), tstring(u"a b  c d e f\u00E4"));
}

TEST(CharPage, ToStringAfterTrimRight)
{
    CCharPage page(3, 2);
    page.Write(0, 0, tstring(u"ab"));
    page.TrimRight();
    EXPECT_EQ(page.ToString(), tstring(u"ab\r\n\r\n"));

    CCharPage empty(0, 0);
    EXPECT_EQ(empty.ToString(), tstring());
    CCharPage negative(-3, -2);
    EXPECT_EQ(negative.GetLineCount(), 0);
}

TEST(CharPage, StreamBytesAreTheCodePageWithSeparatorsAfterEveryLine)
{
    struct Case
    {
        uint32_t codePage;
        std::string expected;
    };
    const Case cases[] = {
        {65001, "\xC3\xA4" "b\r\n\r\n\f"s},
        {1252, "\xE4" "b\r\n\r\n\f"s},
        {28591, "\xE4" "b\r\n\r\n\f"s},
        {1200, "\xE4\0b\0\r\n\r\n\f"s},
        {437, "\x84" "b\r\n\r\n\f"s},  // through iconv
        {850, "\x84" "b\r\n\r\n\f"s},
    };
    for (const Case& c : cases)
    {
        CCharPage page(2, 2);
        page.Write(0, 0, tstring(u"\u00E4b"));
        page.TrimRight();
        Core_CMemStream stream;
        ASSERT_TRUE(page.WriteToStream(stream, c.codePage, "\r\n", "\f")) << c.codePage;
        EXPECT_EQ(Test_StreamBytes(stream), c.expected) << c.codePage;
    }
}

TEST(CharPage, UnmappableCharactersBecomeQuestionMarksAndUnknownCodePagesFail)
{
    CCharPage page(4, 1);
    page.Write(0, 0, tstring(u"a\u20ACb\U0001F600"));
    Core_CMemStream stream;
    ASSERT_TRUE(page.WriteToStream(stream, 437, "", ""));
    EXPECT_EQ(Test_StreamBytes(stream), "a?b?");

    Core_CMemStream unknown;
    EXPECT_FALSE(page.WriteToStream(unknown, 4242, "\r\n", ""));
    EXPECT_EQ(Test_StreamBytes(unknown), "");
}

// A letter is one column on paper in any code page: where the code page cannot hold its marks
// the letter is written composed when the code page has that letter, else without the marks
// and format characters it cannot hold; each of them was a '?' that took a column of its own
// and put the next column late.
TEST(CharPage, ALetterIsOneColumnOnPaperInEveryCodePage)
{
    const std::u16string ACUTE = u"\u0301";
    struct SCase
    {
        const char* m_pszCase;
        std::u16string m_sText;
        uint32_t m_nCodePage;
        std::string m_sBytes;
    } cases[] = {
        {"decomposed in 1252", u"U\u0308ber", 1252, "\xDC" "ber|"},
        {"decomposed in Latin-1", u"U\u0308ber", 28591, "\xDC" "ber|"},
        {"decomposed in 437", u"U\u0308ber", 437, "\x9A" "ber|"},
        {"as written in UTF-8", u"U\u0308ber", 65001, "U\xCC\x88" "ber|"},
        // No composed letter with both marks in 1252: the one it has.
        {"two marks in 1252", u"Nhie\u0323\u0302t", 1252, "Nhi\xEAt|"},
        {"precomposed in 1252", u"Nhi\u1EC7t", 1252, "Nhi\xEAt|"},
        // 1258 holds a circumflexed e and a combining dot below.
        {"two marks in 1258", u"Nhie\u0323\u0302t", 1258, "Nhi\xEA\xF2t|"},
        {"a letter with 30 marks", u"A" + std::u16string(30, u'\u0301') + u" tail", 1252, "\xC1 tail|"},
        {"marks and joiners", u"A" + ACUTE + u"\u200D" + ACUTE + u"\u2060x", 1252, "\xC1x|"},
        {"format characters", u"a\u200Bb\uFEFFc\u200E", 1252, "abc|"},
        {"marks with no letter", ACUTE + u"ab", 1252, "ab|"},
        // A letter the code page lacks is still one column.
        {"a letter it lacks", u"\u0111o\u0323\u0302", 1252, "?\xF4|"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszCase);
        CCharPage page(40, 1);
        page.Write(0, 0, c.m_sText);
        page.Write(0, static_cast<int>(Core_CountColumns(c.m_sText.data(), c.m_sText.size())), u"|");
        page.TrimRight();
        Core_CMemStream stream;
        ASSERT_TRUE(page.WriteToStream(stream, c.m_nCodePage, "", ""));
        EXPECT_EQ(Test_StreamBytes(stream), c.m_sBytes);
    }
}

// A soft hyphen only says where a word may be broken, and the grid breaks no word: it prints
// nothing. Written as its byte, a character printer prints it as a hyphen and puts the rest of
// the line one column late (1252 and Latin-1 hold it as 0xAD, 850 as 0xF0, 1251 as 0xAD), while
// 437 left it out: the same line came out differently by code page. Inside a word, between two
// texts (riding on the column before) and after a letter with its mark, in every kind of code
// page the grid writes: Unicode, the core's encoders and iconv's.
TEST(CharPage, ASoftHyphenPrintsNothingInEveryCodePage)
{
    const uint32_t codePages[] = {65001, REPORT_CP_UTF16LE, 1252, 28591, 437, 850, 858, 852, 866,
                                  1250, 1251, 1253, 1254, 1257, 1258};
    const struct
    {
        const char* m_pszCase;
        std::vector<std::u16string> m_texts; // written one after the other
        std::u16string m_sPrinted;
    } cases[] = {
        {"inside a word", {u"Mess\u00ADstelle"}, u"Messstelle"},
        {"starting the next text", {u"Mess"s, u"\u00ADstelle"s}, u"Messstelle"},
        {"after a letter's mark", {u"U\u0308\u00ADber"}, u"U\u0308ber"},
        {"several", {u"\u00AD\u00ADa\u00ADb\u00AD"}, u"ab"},
    };
    for (const auto& c : cases)
        for (uint32_t nCodePage : codePages)
        {
            SCOPED_TRACE(std::string(c.m_pszCase) + " in " + std::to_string(nCodePage));
            CCharPage page(40, 1);
            int nColumn = 0;
            for (const std::u16string& text : c.m_texts)
            {
                page.Write(0, nColumn, text);
                nColumn += static_cast<int>(Core_CountColumns(text.data(), text.size()));
            }
            page.Write(0, nColumn, u"|");
            page.TrimRight();
            EXPECT_EQ(page.GetLine(0).find(u'\u00AD'), tstring::npos);
            Core_CMemStream stream;
            ASSERT_TRUE(page.WriteToStream(stream, nCodePage, "", ""));
            std::string expected;
            ASSERT_TRUE(CCharPage::Encode(c.m_sPrinted + u"|", nCodePage, expected));
            EXPECT_EQ(Test_StreamBytes(stream), expected);
        }
}

TEST(CharPage, FileOutputSkipsEmptyLinesAndRefusesLinesBeyondItsBuffer)
{
    const std::string dir = Test_MakeTempDir("charpage_XXXXXX");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/page.txt";

    CCharPage page(3, 3);
    page.Write(0, 0, tstring(u"ab"));
    page.Write(2, 1, tstring(u"c"));
    page.TrimRight();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(page.WriteToFile(fd, 65001, "\r\n", "\f"));
    ::close(fd);
    EXPECT_EQ(Test_ReadFile(path), "ab\r\n\r\n c\r\n\f");

    // 300 characters of two UTF-8 bytes each: 600 bytes, beyond the file buffer; the stream
    // has no such limit.
    CCharPage wide(300, 1);
    wide.Write(0, 0, tstring(300, u'\u00E4'));
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(wide.WriteToFile(fd, 65001, "\r\n", ""));
    ::close(fd);
    Core_CMemStream stream;
    EXPECT_TRUE(wide.WriteToStream(stream, 65001, "\r\n", ""));
    EXPECT_EQ(Test_StreamBytes(stream).size(), 602u);

    // A closed descriptor fails.
    EXPECT_FALSE(page.WriteToFile(fd, 65001, "\r\n", ""));
}

TEST(CharPage, StreamFailureIsReported)
{
    class CFailingStream : public Core_CMemStream
    {
    public:
        CORE_RESULT Write(const uint8_t*, uint32_t) override { return CORE_RESULT_FAILED; }
    };
    CCharPage page(2, 1);
    page.Write(0, 0, tstring(u"ab"));
    CFailingStream stream;
    EXPECT_FALSE(page.WriteToStream(stream, 65001, "\r\n", ""));
}
