/*
 * Exercises the global language and text store through its C-style functions: languages numbered
 * from 1, texts kept per key and language, counted handles to keys, and composed texts that splice
 * key texts into a template. The fixture resets the store to English alone before and after each
 * test, so English is always language 1. Reads that return pointers are done under
 * Core_CValueLock, and one test checks that a writer waits for that lock. CLanguageTexts, the
 * array of one key's texts, is tested directly without the store. Get turns a failing read into a
 * short marker, so a single comparison checks either the text or the result code.
 */
#include "core/LanguageTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
class LanguageTexts : public ::testing::Test
{
protected:
    // Resetting in both places gives each test the same starting store and leaves none of its
    // texts or languages to the next test.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The language list is emptied first, so English is added as language 1, which LanguageList
    // checks with Core_FindLanguage.
    static void Reset()
    {
        Core_ClearTexts();
        Core_ClearLanguages();
        ASSERT_EQ(Core_AddLanguage(u"English"), CORE_RESULT_OK);
    }
    // Returns 0 when adding fails; no language has that number, since Core_IsValidLanguage(0)
    // reports it as missing.
    static uint32_t AddLanguage(const char16_t* pszName)
    {
        uint32_t n = 0;
        EXPECT_EQ(Core_AddLanguage(pszName, &n), CORE_RESULT_OK);
        return n;
    }
};

// The lock is held while the text is copied, because the returned pointer is only relied on while
// the lock is held. On failure it returns "<", the single character '0' + r and ">", so a result
// code of 6 gives "<6>"; pr receives the raw code either way.
std::u16string Get(const char16_t* pszKey, uint32_t nLanguage, bool bFallback, CORE_RESULT* pr = nullptr)
{
    Core_CValueLock lock;
    const char16_t* p = nullptr;
    size_t n = 0;
    const CORE_RESULT r = Core_GetTextByName(pszKey, &p, &n, nLanguage, bFallback);
    if (pr)
        *pr = r;
    return r == CORE_RESULT_OK ? std::u16string(p, n)
                               : u"<" + std::u16string(1, static_cast<char16_t>(u'0' + r)) + u">";
}

// A composed text that releases itself.
struct Composed
{
    // Releasing in the destructor frees the text even when an ASSERT leaves the test early; p
    // stays null when creation fails, and then nothing is released.
    tagCORE_COMPOSEDTEXT* p = nullptr;
    ~Composed()
    {
        if (p)
            Core_ReleaseComposedText(p);
    }
};
} // namespace

// ---- Languages ---------------------------------------------------------------------------------

TEST_F(LanguageTexts, LanguageList)
{
    // The one language is the fixture's English; finding it ignores case.
    EXPECT_EQ(Core_GetLanguageCount(), 1u);
    uint32_t n = 0;
    EXPECT_EQ(Core_FindLanguage(u"ENGLISH", &n), CORE_RESULT_OK);
    EXPECT_EQ(n, 1u);
    // A name that differs only in case counts as a duplicate.
    EXPECT_EQ(Core_AddLanguage(u"english", &n), CORE_RESULT_ALREADY_EXIST);
    EXPECT_EQ(AddLanguage(u"Deutsch"), 2u);
    EXPECT_EQ(AddLanguage(u"Svenska"), 3u);
    EXPECT_EQ(Core_AddLanguage(u"", &n), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_AddLanguage(nullptr, &n), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_FindLanguage(u"deutsch", &n), CORE_RESULT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(Core_FindLanguage(u"Dansk", &n), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_FindLanguage(nullptr, &n), CORE_RESULT_INVALID_ARG);

    // Valid numbers run from 1 to the count, so with three languages both 0 and 4 are missing.
    EXPECT_EQ(Core_IsValidLanguage(3), CORE_RESULT_OK);
    EXPECT_EQ(Core_IsValidLanguage(0), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_IsValidLanguage(4), CORE_RESULT_DOES_NOT_EXIST);

    const char16_t* pszName = nullptr;
    size_t nLen = 0;
    EXPECT_EQ(Core_GetLanguageName(2, &pszName, &nLen), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(pszName, nLen), u"Deutsch");
    // For the same out-of-range numbers, this call reports an invalid argument rather than a
    // missing language.
    EXPECT_EQ(Core_GetLanguageName(0, &pszName), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_GetLanguageName(4, &pszName), CORE_RESULT_INVALID_ARG);
    tstring name;
    EXPECT_EQ(Core_GetLanguageName(3, name), CORE_RESULT_OK);
    EXPECT_EQ(name, u"Svenska");

    // nCapacity is the number of slots offered and nAfter the language to start after. For example
    // {8, 1} lists the languages after 1, that is 2 and 3; {2, 0} is cut to 1 and 2 but still
    // succeeds; {8, 3} finds nothing after the last language.
    struct Case
    {
        uint32_t nCapacity, nAfter;
        CORE_RESULT r;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {8, 0, CORE_RESULT_OK, {1, 2, 3}},   {2, 0, CORE_RESULT_OK, {1, 2}},
        {8, 1, CORE_RESULT_OK, {2, 3}},      {8, 3, CORE_RESULT_DOES_NOT_EXIST, {}},
        {0, 0, CORE_RESULT_INVALID_ARG, {}},
    };
    for (const Case& c : cases)
    {
        uint32_t numbers[8] = {};
        // The failing cases expect an empty list, so the call must write 0 to nFilled when it
        // fails; starting at 99 shows that it writes it.
        uint32_t nFilled = 99;
        EXPECT_EQ(Core_EnumLanguages(numbers, c.nCapacity, &nFilled, c.nAfter), c.r);
        EXPECT_EQ(std::vector<uint32_t>(numbers, numbers + nFilled), c.expected);
    }

    // Once the list is empty, language 1 no longer exists, so a text for it is refused.
    Core_ClearLanguages();
    EXPECT_EQ(Core_GetLanguageCount(), 0u);
    EXPECT_EQ(Core_SetTextByName(u"k", u"v", 1), CORE_RESULT_INVALID_ARG);
}

TEST_F(LanguageTexts, AtMost257Languages)
{
    uint32_t n = 0;
    // English is language 1, so this adds languages 2 to 257 with distinct names such as "L2"; 257
    // is the most, and the next one is refused.
    for (int i = 2; i <= 257; ++i)
        ASSERT_EQ(Core_AddLanguage(tstring(u"L").AppendLong(i).c_str(), &n), CORE_RESULT_OK);
    EXPECT_EQ(n, 257u);
    EXPECT_EQ(Core_AddLanguage(u"one too many", &n), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(Core_SetTextByName(u"k", u"last", 257), CORE_RESULT_OK);
    EXPECT_EQ(Get(u"k", 257, false), u"last");
}

// ---- The texts of one key ----------------------------------------------------------------------

TEST(LanguageTextsNodes, MissingNodesAreFilledAndShortTextsReuseTheirNode)
{
    // An empty array has no text even at index 0. Setting index 2 also fills indexes 0 and 1 with
    // empty texts, so the count becomes 3 and index 0 gives a valid pointer of length 0.
    CLanguageTexts texts;
    EXPECT_EQ(texts.GetText(0), nullptr);
    ASSERT_TRUE(texts.SetText(2, u"abc"));
    EXPECT_EQ(texts.GetCount(), 3u);
    size_t n = 99;
    ASSERT_NE(texts.GetText(0, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(std::u16string(texts.GetText(2)), u"abc");

    // A shorter text is written into the node it replaces, so the pointer stays the same; a longer
    // text needs a new node.
    const char16_t* pBefore = texts.GetText(2);
    ASSERT_TRUE(texts.SetText(2, u"xy"));
    EXPECT_EQ(texts.GetText(2, &n), pBefore); // reused
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::u16string(texts.GetText(2)), u"xy");
    ASSERT_TRUE(texts.SetText(2, u"longer"));
    EXPECT_EQ(std::u16string(texts.GetText(2, &n)), u"longer"); // a new node took its place
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(texts.GetCount(), 3u);
    // The third argument is a length, so only the first 3 characters are stored.
    ASSERT_TRUE(texts.SetText(1, u"abcdef", 3)); // counted text
    EXPECT_EQ(std::u16string(texts.GetText(1)), u"abc");
    // The source points into the node being replaced; since "bc" is shorter, it is written into
    // that same node, so the copy must handle overlapping memory.
    ASSERT_TRUE(texts.SetText(1, texts.GetText(1) + 1)); // from its own text
    EXPECT_EQ(std::u16string(texts.GetText(1)), u"bc");

    // Indexes run from 0 to 256, which makes 257 slots, and setting the last one fills the array
    // up to 257.
    EXPECT_FALSE(texts.SetText(257, u"x"));
    EXPECT_TRUE(texts.SetText(256, u"x"));
    EXPECT_EQ(texts.GetCount(), 257u);
    EXPECT_FALSE(texts.SetText(0, nullptr));
    // 65535 characters is the longest text; one more is refused both as a terminated and as a
    // counted text, and the stored text stays at 65535 characters.
    const std::u16string maxText(65535, u'm');
    const std::u16string tooLong(65536, u't');
    EXPECT_TRUE(texts.SetText(0, maxText.c_str()));
    EXPECT_FALSE(texts.SetText(0, tooLong.c_str()));
    EXPECT_FALSE(texts.SetText(0, tooLong.c_str(), 65536));
    ASSERT_NE(texts.GetText(0, &n), nullptr);
    EXPECT_EQ(n, 65535u);

    // The copy gets nodes of its own: the text is equal but the pointer differs.
    CLanguageTexts copy(texts);
    EXPECT_EQ(std::u16string(copy.GetText(2)), u"longer");
    EXPECT_NE(copy.GetText(2), texts.GetText(2));
}

TEST_F(LanguageTexts, ReadingWithAndWithoutFallback)
{
    const uint32_t nGerman = AddLanguage(u"Deutsch");
    const uint32_t nSwedish = AddLanguage(u"Svenska");
    ASSERT_EQ(Core_SetTextByName(u"unit.flow", u"m3/h", 1), CORE_RESULT_OK);
    // Language 2 has no text for this key; with fallback the read gives language 1's text, without
    // fallback it fails.
    EXPECT_EQ(Get(u"UNIT.FLOW", nGerman, true), u"m3/h"); // keys ignore case
    EXPECT_EQ(Get(u"unit.flow", nGerman, false), u"<6>");
    ASSERT_EQ(Core_SetTextByName(u"unit.flow", u"m³/h", nGerman), CORE_RESULT_OK);
    EXPECT_EQ(Get(u"unit.flow", nGerman, false), u"m³/h");

    // Language 3 only: languages 1 and 2 are empty, and empty counts as missing.
    ASSERT_EQ(Core_SetTextByName(u"only.third", u"tredje", nSwedish), CORE_RESULT_OK);
    // A fallback read from language 2 does not reach the text stored only in language 3.
    EXPECT_EQ(Get(u"only.third", nGerman, true), u"<6>");
    EXPECT_EQ(Get(u"only.third", nSwedish, false), u"tredje");

    // An unknown key with a valid language gives one code; an invalid language or an empty key
    // gives another.
    EXPECT_EQ(Get(u"no.such.key", 1, true), u"<6>");
    EXPECT_EQ(Get(u"unit.flow", 0, true), u"<4>");
    EXPECT_EQ(Get(u"unit.flow", 4, true), u"<4>");
    EXPECT_EQ(Get(u"", 1, true), u"<4>");

    tstring copy;
    EXPECT_EQ(Core_GetTextByName(u"unit.flow", copy, nGerman, true), CORE_RESULT_OK);
    EXPECT_EQ(copy, u"m³/h");

    // Core_GetTexts fills one pointer and length per requested language without falling back,
    // leaving null where that language's text is empty. An unknown key fails the whole call, and
    // so does a single invalid language in the list.
    const char16_t* texts[3] = {};
    size_t lengths[3] = {};
    const uint32_t languages[3] = {1, nGerman, nSwedish};
    ASSERT_EQ(Core_GetTexts(u"only.third", texts, languages, 3, lengths), CORE_RESULT_OK);
    EXPECT_EQ(texts[0], nullptr);
    EXPECT_EQ(texts[1], nullptr);
    EXPECT_EQ(std::u16string(texts[2], lengths[2]), u"tredje");
    EXPECT_EQ(Core_GetTexts(u"no.such.key", texts, languages, 3, lengths), CORE_RESULT_DOES_NOT_EXIST);
    const uint32_t badLanguages[2] = {1, 9};
    EXPECT_EQ(Core_GetTexts(u"only.third", texts, badLanguages, 2, lengths), CORE_RESULT_INVALID_ARG);
}

TEST_F(LanguageTexts, SettersReportWhatTheyDid)
{
    const uint32_t nGerman = AddLanguage(u"Deutsch");
    // Each argument is checked: a null or empty key, a null text, language 0, and language 3,
    // which does not exist with only two languages.
    EXPECT_EQ(Core_SetTextByName(nullptr, u"x", 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SetTextByName(u"", u"x", 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SetTextByName(u"k", nullptr, 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SetTextByName(u"k", u"x", 0), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_SetTextByName(u"k", u"x", 3), CORE_RESULT_INVALID_ARG);

    // A text too long to store is refused, and the refusal is reported.
    ASSERT_EQ(Core_SetTextByName(u"k", u"kept", 1), CORE_RESULT_OK);
    const std::u16string tooLong(65536, u'x');
    // 65536 characters is one over the limit; the refusal leaves the stored text unchanged.
    EXPECT_EQ(Core_SetTextByName(u"k", tooLong.c_str(), 1), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(Get(u"k", 1, false), u"kept");

    const char16_t* texts[2] = {u"one", u"eins"};
    const uint32_t languages[2] = {1, nGerman};
    EXPECT_EQ(Core_SetTexts(u"n", texts, languages, 2), CORE_RESULT_OK);
    EXPECT_EQ(Get(u"n", nGerman, false), u"eins");
    // A count of zero is refused, and so is a list that contains one invalid language.
    EXPECT_EQ(Core_SetTexts(u"n", texts, languages, 0), CORE_RESULT_INVALID_ARG);
    const uint32_t badLanguages[2] = {1, 7};
    EXPECT_EQ(Core_SetTexts(u"n", texts, badLanguages, 2), CORE_RESULT_INVALID_ARG);
}

TEST_F(LanguageTexts, IterationNewestFirstAndClearing)
{
    // "A" is the same key as "a", so the count stays at 3. Iteration gives the newest key first
    // (c, b, a); updating "a" does not move it to the front, and the key keeps the spelling it was
    // first given.
    for (const char16_t* k : {u"a", u"b", u"c"})
        ASSERT_EQ(Core_SetTextByName(k, u"x", 1), CORE_RESULT_OK);
    ASSERT_EQ(Core_SetTextByName(u"A", u"again", 1), CORE_RESULT_OK); // same key
    EXPECT_EQ(Core_GetTextCount(), 3u);
    std::vector<std::u16string> keys;
    {
        // Key pointers are read under the lock, as with texts.
        Core_CValueLock lock;
        Core_POSITION pos = Core_GetFirstTextPosition();
        const char16_t* pszKey = nullptr;
        while (pos)
        {
            // After the last key the position becomes null, which ends the loop; a further call
            // with that null position is refused.
            ASSERT_EQ(Core_GetNextTextKey(pos, &pszKey), CORE_RESULT_OK);
            keys.emplace_back(pszKey);
        }
        EXPECT_EQ(Core_GetNextTextKey(pos, &pszKey), CORE_RESULT_INVALID_ARG);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"c", u"b", u"a"}));
    Core_ClearTexts();
    EXPECT_EQ(Core_GetTextCount(), 0u);
    EXPECT_EQ(Core_GetFirstTextPosition(), nullptr);
}

// ---- Key handles -------------------------------------------------------------------------------

TEST_F(LanguageTexts, KeyHandlesCacheTheirEntryAcrossClearing)
{
    // A key name longer than 65535 characters is refused, whether terminated or counted. A count
    // of 9 takes "unit.flow" from "unit.flowXYZ".
    tagCORE_TEXTKEY* pKey = nullptr;
    EXPECT_EQ(Core_CreateTextKey(nullptr, &pKey), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_CreateTextKey(u"", &pKey), CORE_RESULT_INVALID_ARG);
    const std::u16string longName(65536, u'k');
    EXPECT_EQ(Core_CreateTextKey(longName.c_str(), &pKey), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_CreateTextKey(longName.c_str(), &pKey, 65536), CORE_RESULT_INVALID_ARG);
    ASSERT_EQ(Core_CreateTextKey(u"unit.flowXYZ", &pKey, 9), CORE_RESULT_OK);

    const char16_t* pszName = nullptr;
    size_t nLen = 0;
    ASSERT_EQ(Core_GetTextKeyName(pKey, &pszName, &nLen), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(pszName, nLen), u"unit.flow");

    const char16_t* p = nullptr;
    // Reading through a handle does not create the entry, so the count stays at 0; setting through
    // the handle does create it.
    EXPECT_EQ(Core_GetText(pKey, &p, &nLen, 1, true), CORE_RESULT_DOES_NOT_EXIST); // never created by reading
    EXPECT_EQ(Core_GetTextCount(), 0u);
    ASSERT_EQ(Core_SetText(pKey, u"m3/h", 1), CORE_RESULT_OK); // created through the handle
    EXPECT_EQ(Get(u"unit.flow", 1, false), u"m3/h");
    tstring text;
    ASSERT_EQ(Core_GetText(pKey, text, 1, false), CORE_RESULT_OK);
    EXPECT_EQ(text, u"m3/h");

    // After clearing, the handle finds nothing, but once the key is set again by name, in any
    // case, the same handle reads the new text.
    Core_ClearTexts();
    EXPECT_EQ(Core_GetText(pKey, &p, &nLen, 1, true), CORE_RESULT_DOES_NOT_EXIST);
    ASSERT_EQ(Core_SetTextByName(u"UNIT.FLOW", u"l/s", 1), CORE_RESULT_OK);
    ASSERT_EQ(Core_GetText(pKey, text, 1, true), CORE_RESULT_OK);
    EXPECT_EQ(text, u"l/s");

    // Adding a reference returns the same pointer, and the handle lasts until both references are
    // released.
    tagCORE_TEXTKEY* pCopy = nullptr;
    ASSERT_EQ(Core_AddRefTextKey(pKey, &pCopy), CORE_RESULT_OK);
    EXPECT_EQ(pCopy, pKey);
    EXPECT_EQ(Core_ReleaseTextKey(pKey), CORE_RESULT_OK);
    ASSERT_EQ(Core_GetTextKeyName(pCopy, &pszName, &nLen), CORE_RESULT_OK); // still alive
    EXPECT_EQ(Core_ReleaseTextKey(pCopy), CORE_RESULT_OK);
    EXPECT_EQ(Core_ReleaseTextKey(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_AddRefTextKey(nullptr, &pCopy), CORE_RESULT_INVALID_ARG);
}

// Four threads each run 2000 cycles of add-ref, read and release on one handle, while the creating
// reference keeps it alive. Any failed or wrong read is counted, and the count must stay at zero.
TEST_F(LanguageTexts, SharedHandlesCountReferencesAcrossThreads)
{
    tagCORE_TEXTKEY* pKey = nullptr;
    ASSERT_EQ(Core_CreateTextKey(u"shared", &pKey), CORE_RESULT_OK);
    ASSERT_EQ(Core_SetTextByName(u"shared", u"value", 1), CORE_RESULT_OK);
    std::vector<std::thread> threads;
    std::atomic<int> nBad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                tagCORE_TEXTKEY* pMine = nullptr;
                Core_AddRefTextKey(pKey, &pMine);
                tstring text;
                if (Core_GetText(pMine, text, 1, true) != CORE_RESULT_OK || text != u"value")
                    ++nBad;
                Core_ReleaseTextKey(pMine);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(nBad.load(), 0);
    EXPECT_EQ(Core_ReleaseTextKey(pKey), CORE_RESULT_OK); // the last reference frees it
}

// While the reader holds the lock, the writer's longer text would replace the node that p points
// to. The 50 ms sleep only shows that the writer did not finish within that time, and p still
// reads "abc".
TEST_F(LanguageTexts, TextPointersStayValidWhileTheLockIsHeld)
{
    ASSERT_EQ(Core_SetTextByName(u"k", u"abc", 1), CORE_RESULT_OK);
    std::atomic<bool> bWriterDone{false};
    std::thread writer;
    {
        Core_CValueLock lock;
        const char16_t* p = nullptr;
        size_t n = 0;
        ASSERT_EQ(Core_GetTextByName(u"k", &p, &n, 1, false), CORE_RESULT_OK);
        // A longer text replaces the node: the writer has to wait for the lock.
        writer = std::thread([&] {
            Core_SetTextByName(u"k", u"a much longer text", 1);
            bWriterDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(bWriterDone.load());
        EXPECT_EQ(std::u16string(p, n), u"abc");
    }
    writer.join();
    EXPECT_EQ(Get(u"k", 1, false), u"a much longer text");
}

// ---- Composed texts ----------------------------------------------------------------------------

TEST_F(LanguageTexts, ComposedTextParts)
{
    // In a template, %name% marks a key part and %% gives a literal "%" as a part of its own. So
    // "Flow: %unit.flow% (100%%)" splits into 5 parts: "Flow: ", the key, " (100", "%" and ")".
    // Core_GetComposedTextPart returns true for key parts.
    Composed text;
    ASSERT_EQ(Core_CreateComposedText(u"Flow: %unit.flow% (100%%)", &text.p), CORE_RESULT_OK);
    struct Part
    {
        bool bKey;
        std::u16string text;
    };
    const std::vector<Part> expected = {
        {false, u"Flow: "}, {true, u"unit.flow"}, {false, u" (100"}, {false, u"%"}, {false, u")"}};
    ASSERT_EQ(Core_GetComposedTextPartCount(text.p), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const char16_t* p = nullptr;
        size_t n = 0;
        EXPECT_EQ(Core_GetComposedTextPart(text.p, i, &p, &n), expected[i].bKey) << i;
        EXPECT_EQ(std::u16string(p, n), expected[i].text) << i;
    }
    const char16_t* pszSource = nullptr;
    size_t nLen = 0;
    ASSERT_EQ(Core_GetComposedTextSource(text.p, &pszSource, &nLen), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(pszSource, nLen), u"Flow: %unit.flow% (100%%)");

    tagCORE_COMPOSEDTEXT* pBad = nullptr;
    // A "%" that is never closed gives MISMATCH, and the output stays null.
    EXPECT_EQ(Core_CreateComposedText(u"Total %unit", &pBad), CORE_RESULT_MISMATCH);
    EXPECT_EQ(pBad, nullptr);
    EXPECT_EQ(Core_CreateComposedText(u"", &pBad), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_CreateComposedText(nullptr, &pBad), CORE_RESULT_INVALID_ARG);

    Composed counted;
    // With a length of 3, only "%a%" is read, which is one key part.
    ASSERT_EQ(Core_CreateComposedText(u"%a%%b", &counted.p, 3), CORE_RESULT_OK); // "%a%" only
    EXPECT_EQ(Core_GetComposedTextPartCount(counted.p), 1u);
}

TEST_F(LanguageTexts, ComposedTextOfMoreThan128PartsIsRefused)
{
    // 64 repeats of "x%k%" make exactly 128 parts, the limit. Adding "y" makes 129, which is
    // refused; 1000 "%" characters make 500 "%%" parts, which are also refused.
    std::u16string source;
    for (int i = 0; i < 64; ++i)
        source += u"x%k%"; // two parts each
    Composed atLimit;
    ASSERT_EQ(Core_CreateComposedText(source.c_str(), &atLimit.p), CORE_RESULT_OK);
    EXPECT_EQ(Core_GetComposedTextPartCount(atLimit.p), 128u);
    source += u"y";
    tagCORE_COMPOSEDTEXT* pOver = nullptr;
    EXPECT_EQ(Core_CreateComposedText(source.c_str(), &pOver), CORE_RESULT_OUF_OF_BOUNDS);
    EXPECT_EQ(pOver, nullptr);
    std::u16string many(1000, u'%'); // 500 literal '%' parts
    EXPECT_EQ(Core_CreateComposedText(many.c_str(), &pOver), CORE_RESULT_OUF_OF_BOUNDS);
}

TEST_F(LanguageTexts, ResolvingComposedTexts)
{
    const uint32_t nGerman = AddLanguage(u"Deutsch");
    Composed text;
    ASSERT_EQ(Core_CreateComposedText(u"Flow: %unit.flow% (100%%)", &text.p), CORE_RESULT_OK);
    char16_t buf[32];
    size_t nLen = 0;
    // The template's key has no text yet, so resolving it fails.
    EXPECT_EQ(Core_ResolveComposedText(text.p, buf, 32, &nLen, 1), CORE_RESULT_DOES_NOT_EXIST);

    ASSERT_EQ(Core_SetTextByName(u"unit.flow", u"m3/h", 1), CORE_RESULT_OK);
    // "Flow: m3/h (100%)" has 17 characters and needs 18 slots with its terminator, so 17 slots
    // are too few. The needed length is still reported. With 8 slots only "Flow: " fits, because
    // the next part "m3/h" would end at 10; only whole parts are copied.
    EXPECT_EQ(Core_ResolveComposedText(text.p, buf, 18, &nLen, 1), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"Flow: m3/h (100%)");
    EXPECT_EQ(nLen, 17u);
    EXPECT_EQ(Core_ResolveComposedText(text.p, buf, 17, &nLen, 1), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(Core_ResolveComposedText(text.p, buf, 8, &nLen, 1), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(nLen, 17u);
    EXPECT_EQ(std::u16string(buf, 6), u"Flow: "); // whole parts that fitted
    // A null buffer, a capacity of zero and a null text are each refused.
    EXPECT_EQ(Core_ResolveComposedText(text.p, nullptr, 8, &nLen, 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_ResolveComposedText(text.p, buf, 0, &nLen, 1), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_ResolveComposedText(nullptr, buf, 8, &nLen, 1), CORE_RESULT_INVALID_ARG);

    // The string form replaces the old content. German has no text yet, so the result falls back
    // to the English text.
    tstring resolved(u"old content");
    EXPECT_EQ(Core_ResolveComposedTextString(text.p, resolved, nGerman), CORE_RESULT_OK); // falls back
    EXPECT_EQ(resolved, u"Flow: m3/h (100%)");
    ASSERT_EQ(Core_SetTextByName(u"unit.flow", u"Kubikmeter pro Stunde", nGerman), CORE_RESULT_OK);
    tstring small;
    // The string grows to hold the 34-character result.
    EXPECT_EQ(Core_ResolveComposedTextString(text.p, small, nGerman), CORE_RESULT_OK); // grows
    EXPECT_EQ(small, u"Flow: Kubikmeter pro Stunde (100%)");
    // An invalid language is refused and leaves the string empty.
    EXPECT_EQ(Core_ResolveComposedTextString(text.p, small, 9), CORE_RESULT_INVALID_ARG);
    EXPECT_TRUE(small.empty());

    // An added reference is released separately; the test's own reference is still released by
    // Composed.
    tagCORE_COMPOSEDTEXT* pCopy = nullptr;
    ASSERT_EQ(Core_AddRefComposedText(text.p, &pCopy), CORE_RESULT_OK);
    EXPECT_EQ(Core_ReleaseComposedText(pCopy), CORE_RESULT_OK);
    EXPECT_EQ(Core_ReleaseComposedText(nullptr), CORE_RESULT_INVALID_ARG);
}
