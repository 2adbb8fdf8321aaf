// Element trees: writing, comparing, searching, and building them from XML text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "XmlTestSupport.h"
#include "core/TestTempDir.h"
#include "xml/Element.h"

namespace
{
// Writes element through a writer with a 4096-byte buffer into an empty XmlTestStream and returns
// the bytes that reached it. Flush runs only after a successful Write, so the result handed back
// is the first failure of the two steps. On failure the caller still gets whatever the stream
// received.
std::string Written(const XML_CElement& element, CORE_RESULT* pResult = nullptr)
{
    XmlTestStream target("");
    CORE_RESULT result;
    {
        // The writer lives in its own block, so it is destroyed before m_written is read.
        Core_CStreamWriter writer(target, 4096);
        result = element.Write(writer);
        if (result == CORE_RESULT_OK)
            result = writer.Flush();
    }
    if (pResult != nullptr)
        *pResult = result;
    return target.m_written;
}

// Reads text back in pieces of 7 bytes, so tags, references and multi-byte characters are cut
// across reads. The return value is ParseStream's success flag, and document holds the tree.
bool Reload(const std::string& text, XML_CDocument& document)
{
    XmlTestStream stream(text, 7);
    return document.ParseStream(&stream);
}

TEST(Element, WritesTheDocumentedLayout)
{
    XML_CElement a;
    a.SetName(u"a");
    a.GetAttributes().SetString(u"x", u"1<2");
    // Giving a parent appends the new element to that parent's children, as the parent check below
    // confirms. The test never deletes b itself.
    XML_CElement* b = new XML_CElement(&a);
    b->SetName(u"b");
    CORE_RESULT result;
    // Traced: every start tag ends with a space before '>' (x="1&lt;2" >), '<' in a value becomes
    // &lt;, a childless element closes as "<b />", and CRLF follows every tag.
    EXPECT_EQ(Written(a, &result), "<a x=\"1&lt;2\" >\r\n<b />\r\n</a>\r\n");
    EXPECT_EQ(result, CORE_RESULT_OK);
    EXPECT_EQ(b->GetParent(), &a);
}

TEST(Element, AttributeValuesReloadToTheSameText)
{
    // A reader turns a literal tab, CR or LF in an attribute value into a space, so these come
    // back only if written as character references. The list also covers quotes, '&', '<', spaces
    // at both ends, a character outside the BMP held as a surrogate pair, and the empty string.
    const std::u16string values[] = {
        u"tab\there",       u"lines\r\nand\rcr\n",     u"quotes \" and ' & <tags>",
        u"  spaced  out  ", u"\u00e4\u6c34\U0001F600", u"",
    };
    XML_CElement root;
    root.SetName(u"root");
    int i = 0;
    for (const std::u16string& v : values)
    {
        XML_CElement* child = new XML_CElement(&root);
        child->SetName(u"v");
        child->GetAttributes().SetString(u"value", v.c_str());
        child->GetAttributes().SetInt(u"i", i++);
    }
    CORE_RESULT result;
    std::string text = Written(root, &result);
    ASSERT_EQ(result, CORE_RESULT_OK);
    XML_CDocument document;
    ASSERT_TRUE(Reload(text, document)) << text;
    // The whole tree is compared first, then each value on its own, so a failure names its index
    // k.
    EXPECT_TRUE(document.GetRoot() == root) << text;
    for (size_t k = 0; k < std::size(values); ++k)
    {
        tstring v;
        // Children come back in writing order, so child k carries values[k].
        ASSERT_TRUE(document.GetRoot().GetChildren()[k]->GetAttributes().Lookup(u"value", v));
        EXPECT_EQ(v, values[k]) << k;
    }
}

TEST(Element, RefusesWhatXmlCannotCarryAndWritesNothing)
{
    struct Case
    {
        const char16_t* name;
        const char16_t* attribute;
        std::u16string value;
        CORE_RESULT expected;
    };
    // A NUL-terminated name whose high surrogate has no low surrogate after it; it is an array
    // because it is passed as a char16_t pointer.
    static const char16_t kLoneSurrogate[] = {u'a', char16_t(0xD800), 0};
    // Each case puts its name and attribute on a child of a valid root. Names must fit the
    // reader's name rules or Write gives INVALID_ARG, and values must hold only characters XML can
    // carry or it gives CONVERSION_ERROR. For example, u"1e" starts with a digit and u"two words"
    // holds a space, while U+0007 and lone surrogates are values XML cannot carry.
    const Case cases[] = {
        {u"e", u"a", std::u16string(u"bell\u0007"), CORE_RESULT_CONVERSION_ERROR},
        {u"e", u"a", std::u16string(1, u'\0') + u"x", CORE_RESULT_OK}, // a tstring stops at NUL
        {u"e", u"a", std::u16string(u"\uFFFF"), CORE_RESULT_CONVERSION_ERROR},
        {u"e", u"a", std::u16string(1, char16_t(0xD800)), CORE_RESULT_CONVERSION_ERROR},
        {u"e", u"a", std::u16string(1, char16_t(0xDC00)) + u"x", CORE_RESULT_CONVERSION_ERROR},
        {u"", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"two words", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"a=\"x\"", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"a>", u"v", CORE_RESULT_INVALID_ARG},
        {u"1e", u"a", u"v", CORE_RESULT_INVALID_ARG},
        // Characters that end no tag but are no name characters either: the reader refuses them.
        {u"a*b", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"a;b", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"a(b)", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"x,y", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"x#y", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"%x", u"v", CORE_RESULT_INVALID_ARG},
        {u"n_1:x-y.z", u"_a:b-c.d", u"v", CORE_RESULT_OK},
        // From 0x80 up the UTF-8 reader decides: letters yes, these three Latin-1 signs no.
        {u"\u00C0l\u00E9", u"\u00FF", u"v", CORE_RESULT_OK},
        {u"\u4E2D\u6587", u"a\u00B7b", u"v", CORE_RESULT_OK},
        {u"\u00BA", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"s\u00BA", u"v", CORE_RESULT_INVALID_ARG},
        {u"x\u00AA", u"a", u"v", CORE_RESULT_INVALID_ARG},
        {u"e", u"\u00B5", u"v", CORE_RESULT_INVALID_ARG},
        {u"\u00B7a", u"a", u"v", CORE_RESULT_INVALID_ARG}, // a name character, but not a first one
        {u"e", u"a\U00010000", u"v", CORE_RESULT_INVALID_ARG}, // the reader takes none above U+FFFF
        {u"e", kLoneSurrogate, u"v", CORE_RESULT_INVALID_ARG},
        {u"a\uFFFE", u"a", u"v", CORE_RESULT_INVALID_ARG},
    };
    for (const Case& c : cases)
    {
        // A fresh tree per case, so one refusal cannot carry over into the next case.
        XML_CElement root;
        root.SetName(u"root");
        XML_CElement* child = new XML_CElement(&root);
        child->SetName(c.name);
        child->GetAttributes().SetString(c.attribute, c.value.c_str());
        CORE_RESULT result;
        std::string text = Written(root, &result);
        EXPECT_EQ(result, c.expected) << XmlTestUtf8(c.name) << " " << XmlTestUtf8(c.attribute);
        // A refusal writes nothing at all, not even the root's start tag, although only the child
        // is at fault.
        if (c.expected != CORE_RESULT_OK)
        {
            EXPECT_EQ(text, "");
        }
        else
        {
            // What is written must read back as the same tree.
            XML_CDocument reloaded;
            ASSERT_TRUE(Reload(text, reloaded)) << text;
            EXPECT_TRUE(reloaded.GetRoot() == root) << text;
        }
    }
}

// A document in ISO-8859-1 may carry names that the reader refuses in UTF-8, the only form the
// writer produces. Whatever such a document holds either writes and reloads as the same tree
// or is refused before anything is written; a refused write never passes for a success.
TEST(Element, Latin1NamesWriteOnlyWhenTheyReload)
{
    // ISO-8859-1 maps each byte to the code point of the same value, so these bytes are U+00AA,
    // U+00B5 and U+00BA, the characters the UTF-8 cases above refuse.
    const std::string refused = "\xAA\xB5\xBA";
    for (int byte = 0x80; byte <= 0xFF; ++byte)
    {
        const char b = static_cast<char>(byte);
        // The byte sits second in each name, so no first-character rule decides the case.
        const std::string element = std::string("<e") + b + "/>";
        const std::string attribute = std::string("<e a") + b + "=\"1\"/>";
        for (const std::string& body : {element, attribute})
        {
            SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte << (body == element ? " in an element name" : " in an attribute name"));
            XML_CDocument document;
            // A refusal here passes only for bytes outside the three. Those three must load, so
            // that the write refusal below is really reached.
            if (!Reload("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>" + body + "</r>", document))
            {
                EXPECT_EQ(refused.find(b), std::string::npos) << "the reader refused a name it should take";
                continue;
            }
            CORE_RESULT result;
            // The root r is written with its one child, so a refused name gives empty output for
            // the whole tree.
            const std::string text = Written(document.GetRoot(), &result);
            if (refused.find(b) != std::string::npos)
            {
                EXPECT_EQ(result, CORE_RESULT_INVALID_ARG);
                EXPECT_EQ(text, "");
                continue;
            }
            ASSERT_EQ(result, CORE_RESULT_OK);
            XML_CDocument reloaded;
            ASSERT_TRUE(Reload(text, reloaded)) << text;
            EXPECT_TRUE(reloaded.GetRoot() == document.GetRoot()) << text;
        }
    }
}

TEST(Element, WriteFailureOfTheStreamIsPassedOn)
{
    XML_CElement root;
    root.SetName(u"root");
    // A 5000-character value cannot fit the writer's 256-byte buffer, so bytes reach the failing
    // stream during Write itself. The error must therefore come from Write, with no Flush called.
    root.GetAttributes().SetString(u"big", std::u16string(5000, u'x').c_str());
    XmlTestStream target("");
    target.m_failWrites = true;
    Core_CStreamWriter writer(target, 256);
    EXPECT_EQ(root.Write(writer), CORE_RESULT_WRITE_ERROR);
}

TEST(Element, EqualityFollowsNamesAttributesAndChildren)
{
    // Builds an element named e with one attribute and the given number of children named c. Each
    // returned element is owned by a unique_ptr below.
    auto make = [](const char16_t* attrName, const char16_t* value, int children) {
        XML_CElement* e = new XML_CElement;
        e->SetName(u"e");
        e->GetAttributes().SetString(attrName, value);
        for (int i = 0; i < children; ++i)
            (new XML_CElement(e))->SetName(u"c");
        return e;
    };
    std::unique_ptr<XML_CElement> base(make(u"a", u"x", 2));
    std::unique_ptr<XML_CElement> nameCase(make(u"A", u"x", 2));
    std::unique_ptr<XML_CElement> valueCase(make(u"a", u"X", 2));
    std::unique_ptr<XML_CElement> fewer(make(u"a", u"x", 1));
    std::unique_ptr<XML_CElement> deepDiff(make(u"a", u"x", 2));
    // The second child's name now differs only in case.
    deepDiff->GetChildren()[1]->SetName(u"C");
    // Attribute names compare without regard to case; attribute values and child names compare
    // with it. A different child count also makes the trees unequal.
    EXPECT_TRUE(*base == *nameCase);
    EXPECT_TRUE(*base != *valueCase);
    EXPECT_TRUE(*base != *fewer);
    EXPECT_TRUE(*base != *deepDiff);
}

TEST(Element, FindChildGivesTheFirstMatchAndPatternsCheckAttributes)
{
    XML_CElement root;
    root.SetName(u"root");
    XML_CElement* first = new XML_CElement(&root);
    first->SetName(u"item");
    first->GetAttributes().SetString(u"id", u"1");
    XML_CElement* second = new XML_CElement(&root);
    second->SetName(u"item");
    second->GetAttributes().SetString(u"ID", u"2");
    // FindChild returns the first child whose name matches exactly, so a name that differs in case
    // finds nothing.
    EXPECT_EQ(root.FindChild(u"item"), first);
    EXPECT_EQ(root.FindChild(u"Item"), nullptr);

    // A pattern checks the element name and each added attribute. Here "id" matches the stored
    // "ID" despite the case difference, while the value comparison follows case, as "x" against
    // "X" shows below.
    XML_CElementPattern pattern(u"item");
    pattern.AddAttribute(u"id", u"2");
    EXPECT_FALSE(pattern.Matches(*first));
    EXPECT_TRUE(pattern.Matches(*second));
    XML_CElementPattern wrongCase(u"item");
    wrongCase.AddAttribute(u"id", u"x");
    second->GetAttributes().SetString(u"id", u"X");
    EXPECT_FALSE(wrongCase.Matches(*second));
}

TEST(Element, ClearFreesADeepTreeWithoutRecursion)
{
    XML_CElement root;
    root.SetName(u"root");
    XML_CElement* p = &root;
    // Each new element takes the previous one as parent, building a chain 200000 levels deep. A
    // teardown that recursed once per level could exhaust the call stack.
    for (int i = 0; i < 200000; ++i)
        p = new XML_CElement(p);
    root.GetAttributes().SetString(u"a", u"b");
    // Clear empties the name, attributes and children of the element it is called on.
    root.Clear();
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(root.GetAttributes().GetCount(), 0u);
    EXPECT_TRUE(root.GetName().empty());
}

TEST(Document, BuildsTheTreeAndReplacesItOnTheNextParse)
{
    XML_CDocument document;
    ASSERT_TRUE(Reload("<a x='1'><b y='2'><c/></b><b/></a>", document));
    const XML_CElement& root = document.GetRoot();
    EXPECT_EQ(root.GetName(), u"a");
    // Children follow document order, and each element's parent link points to the element that
    // contains it; the root has none.
    ASSERT_EQ(root.GetChildren().size(), 2u);
    EXPECT_EQ(root.GetChildren()[0]->GetChildren()[0]->GetName(), u"c");
    EXPECT_EQ(root.GetChildren()[0]->GetParent(), &root);
    EXPECT_EQ(root.GetParent(), nullptr);

    // A second parse replaces the tree whole: no child or attribute of the first document remains.
    ASSERT_TRUE(Reload("<z/>", document));
    EXPECT_EQ(document.GetRoot().GetName(), u"z");
    EXPECT_TRUE(document.GetRoot().GetChildren().empty());
    EXPECT_EQ(document.GetRoot().GetAttributes().GetCount(), 0u);
}

TEST(Document, FailuresLeaveAnEmptyRoot)
{
    // The texts are unclosed, mismatched, empty, with bytes after the root, and nested 1000
    // levels. Unlike the generic parser, this reader fails on text after the root.
    for (const std::string& text : {std::string("<a><b>"), std::string("<a></b>"), std::string(""),
                                    std::string("<a/>junk"), XmlTestNested("d", 1000)})
    {
        XML_CDocument document;
        // A tree is loaded first, so the check shows that a failure clears an earlier tree, not
        // just that a fresh one is empty.
        ASSERT_TRUE(Reload("<old attr='1'><x/></old>", document));
        EXPECT_FALSE(Reload(text, document)) << text.substr(0, 20);
        EXPECT_TRUE(document.GetRoot().GetName().empty());
        EXPECT_TRUE(document.GetRoot().GetChildren().empty());
        EXPECT_EQ(document.GetRoot().GetAttributes().GetCount(), 0u);
    }
}

TEST(Document, ReadErrorOfTheStreamFails)
{
    XML_CDocument document;
    XmlTestStream stream("<a><b/></a>", 3);
    // m_failAt makes the stream fail at byte offset 6, before the document is complete, while it
    // hands out 3-byte pieces.
    stream.m_failAt = 6;
    EXPECT_FALSE(document.ParseStream(&stream));
    EXPECT_TRUE(document.GetRoot().GetName().empty());
}

TEST(Document, ChunksFedByTheCaller)
{
    XML_CDocument document;
    // Reset starts a parse that ParseChunk feeds and Finish ends with its outcome. Single-byte
    // chunks split every tag.
    document.Reset();
    const std::string text = "<a><b/></a>";
    for (char c : text)
        document.ParseChunk(&c, 1);
    EXPECT_TRUE(document.Finish());
    EXPECT_EQ(document.GetRoot().GetChildren().size(), 1u);
}

TEST(Document, ParsesAFile)
{
    std::string made = Test_MakeTempDir("xmldocXXXXXX");
    ASSERT_FALSE(made.empty());
    std::filesystem::path dir(made);
    {
        std::ofstream out(dir / "d.xml", std::ios::binary);
        // The file uses the writer's own layout, with a declaration naming utf-8.
        out << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<a k=\"v\" >\r\n<b />\r\n</a>\r\n";
    }
    XML_CDocument document;
    EXPECT_TRUE(document.ParseFile(tstring((dir / "d.xml").string()).c_str()));
    EXPECT_EQ(document.GetRoot().GetChildren().size(), 1u);
    // A missing file fails and also clears the tree the previous parse left.
    EXPECT_FALSE(document.ParseFile(tstring((dir / "none.xml").string()).c_str()));
    EXPECT_TRUE(document.GetRoot().GetName().empty());
    std::filesystem::remove_all(dir);
}
} // namespace
