// The expat wrapper: events, error records, stream and file input, and hostile documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"
#include "xml/XmlParser.h"

namespace
{
// Records the events as text: "<name a=v ...>" and "</name>".
class EventRecorder : public XML_CParserStartTagHandler, public XML_CParserEndTagHandler
{
public:
    // Builds one text per start tag: the name, then each attribute as name=value in the order the
    // attribute table reports them. Values arrive with entity references already resolved, so
    // `&lt;2&gt;` is recorded as `<2>`. Returns false for every tag.
    bool OnStartTag(const char16_t* name, const XML_CTagAttributes& attributes) override
    {
        std::u16string e = u"<" + std::u16string(name);
        for (uint32_t i = 0; i < attributes.GetCount(); ++i)
        {
            const char16_t* n;
            const char16_t* v;
            attributes.GetAt(i, n, v);
            e += u" " + std::u16string(n) + u"=" + std::u16string(v);
        }
        m_events.push_back(XmlTestUtf8(e + u">"));
        return false;
    }
    // An empty element such as `<b/>` produces both a start and an end event, which is why the
    // expected lists hold "<b>" followed by "</b>".
    void OnEndTag(const char16_t* name) override { m_events.push_back("</" + XmlTestUtf8(name) + ">"); }
    std::vector<std::string> m_events;
};

// Converts the record's UTF-16 message to UTF-8 so assertions can compare it with narrow literals.
std::string Message(const XML_CError* e)
{
    return XmlTestUtf8(e->GetMessage());
}

class XmlParserTest : public ::testing::Test
{
protected:
    // The one recorder is registered for both kinds of event before each test, so start and end
    // events land in a single vector in document order.
    void SetUp() override
    {
        m_parser.SetStartTagHandler(&m_events);
        m_parser.SetEndTagHandler(&m_events);
    }
    XML_CParser m_parser;
    EventRecorder m_events;
};

TEST_F(XmlParserTest, ReportsTagsWithAttributesInDocumentOrder)
{
    // Pieces of 3 bytes split tags, the quoted attribute and the two-byte UTF-8 sequence across
    // reads. The expected list also shows that the character data produces no event.
    XmlTestStream stream("<a x='1' Y=\"&lt;2&gt;\"><b/>text<c>\xC3\xA4</c></a>", 3);
    EXPECT_TRUE(m_parser.ParseStream(&stream));
    EXPECT_TRUE(m_parser.GetErrors().empty());
    EXPECT_EQ(m_events.m_events,
              (std::vector<std::string>{"<a x=1 Y=<2>>", "<b>", "</b>", "<c>", "</c>", "</a>"}));
}

TEST_F(XmlParserTest, InPlaceAndCopyingStreamsParseAlike)
{
    const std::string document = "<root><item id='1'/><item id='2'/></root>";
    // The same document goes first through the copying Read path, then through the in-place
    // GetData/Skip path. Six events are the root's start and end plus a start and an end for each
    // empty item.
    for (bool inPlace : {false, true})
    {
        m_events.m_events.clear();
        XmlTestStream stream(document, 5, inPlace);
        EXPECT_TRUE(m_parser.ParseStream(&stream));
        EXPECT_TRUE(m_parser.GetErrors().empty());
        EXPECT_EQ(m_events.m_events.size(), 6u) << inPlace;
    }
}

TEST_F(XmlParserTest, EmptyStreamRecordsOneNoElementFound)
{
    XmlTestStream stream("");
    EXPECT_TRUE(m_parser.ParseStream(&stream));
    ASSERT_EQ(m_parser.GetErrors().size(), 1u);
    const XML_CError* e = m_parser.GetErrors()[0];
    EXPECT_EQ(Message(e), "Malformed XML encountered: no element found");
    EXPECT_EQ(XmlTestUtf8(e->GetSource()), "");
    EXPECT_EQ(e->GetLine(), 1);
    EXPECT_EQ(e->GetColumn(), 0);
    EXPECT_TRUE(m_events.m_events.empty());
}

TEST_F(XmlParserTest, ErrorsCarryLineAndAreRepeatedPerLaterChunk)
{
    // Chunks are fed directly here, so Reset comes first. The first chunk is 13 bytes and closes
    // `a` while `b` is still open. The mismatch is then recorded again for the second chunk and
    // again by Finish, which gives three records.
    m_parser.Reset();
    m_parser.ParseChunk("<a>\n  <b></a>", 13);
    m_parser.ParseChunk("<c/>", 4);
    EXPECT_FALSE(m_parser.Finish());
    ASSERT_EQ(m_parser.GetErrors().size(), 3u);
    for (const XML_CError* e : m_parser.GetErrors())
        EXPECT_EQ(Message(e), "Malformed XML encountered: mismatched tag");
    // The mismatch sits on the second line of the first chunk, after its "\n".
    EXPECT_EQ(m_parser.GetErrors()[0]->GetLine(), 2);
    EXPECT_TRUE(m_parser.HasFailed());

    // The next parse starts clean.
    XmlTestStream stream("<ok/>");
    // ParseStream begins from a cleared state, so the failure and the three records left by Finish
    // do not carry over.
    EXPECT_TRUE(m_parser.ParseStream(&stream));
    EXPECT_TRUE(m_parser.GetErrors().empty());
    EXPECT_FALSE(m_parser.HasFailed());
}

TEST_F(XmlParserTest, JunkAfterTheRootIsRecorded)
{
    // A well-formed root followed by text is still recorded as an error, yet ParseStream returns
    // true. Parse errors become records rather than a false result.
    XmlTestStream stream("<a/>junk");
    EXPECT_TRUE(m_parser.ParseStream(&stream));
    ASSERT_FALSE(m_parser.GetErrors().empty());
    EXPECT_EQ(Message(m_parser.GetErrors()[0]), "Malformed XML encountered: junk after document element");
}

TEST_F(XmlParserTest, OnlyErrorLevelLogEntriesBecomeRecords)
{
    // Only level 3 entries become records; the level 2 entry leaves the list empty.
    m_parser.Log(2, u"src", u"warning");
    EXPECT_TRUE(m_parser.GetErrors().empty());
    FILETIME t{0x12345678u, 0x01D00000u};
    // The time passed in is kept as given. An entry with a null source gets an empty source, and
    // an entry with no time gets the current time, so its high word is nonzero.
    m_parser.Log(3, u"src", u"failure", &t);
    m_parser.Log(3, nullptr, u"no source");
    ASSERT_EQ(m_parser.GetErrors().size(), 2u);
    const XML_CError* e = m_parser.GetErrors()[0];
    EXPECT_EQ(XmlTestUtf8(e->GetSource()), "src");
    EXPECT_EQ(Message(e), "failure");
    EXPECT_EQ(e->GetTime().dwLowDateTime, t.dwLowDateTime);
    EXPECT_EQ(e->GetTime().dwHighDateTime, t.dwHighDateTime);
    EXPECT_EQ(XmlTestUtf8(m_parser.GetErrors()[1]->GetSource()), "");
    EXPECT_NE(m_parser.GetErrors()[1]->GetTime().dwHighDateTime, 0u) << "no time given means now";
    m_parser.ClearErrors();
    EXPECT_TRUE(m_parser.GetErrors().empty());
}

TEST_F(XmlParserTest, WithoutStartHandlerTheAttributeTableIsNotRefilled)
{
    XmlTestStream first("<a x='1' y='2'/>");
    // The first parse fills the attribute table with x and y.
    EXPECT_TRUE(m_parser.ParseStream(&first));
    EXPECT_EQ(m_parser.GetAttributes().GetCount(), 2u);
    // With the start handler removed, the second parse leaves the old table of 2 attributes in
    // place. The end handler stays registered and still receives "</b>".
    m_parser.SetStartTagHandler(nullptr);
    XmlTestStream second("<b/>");
    EXPECT_TRUE(m_parser.ParseStream(&second));
    EXPECT_EQ(m_parser.GetAttributes().GetCount(), 2u);
    EXPECT_EQ(m_events.m_events.back(), "</b>") << "end events still come";
}

TEST_F(XmlParserTest, ReadErrorIsNotReportedAsSuccess)
{
    for (bool inPlace : {false, true})
    {
        XmlTestStream stream("<a><b/><c/></a>", 4, inPlace);
        // With 4-byte pieces, reads return bytes 0–3 and 4–7. The next access at offset 8 fails,
        // through Read or through GetData in the in-place mode. The result is false with a single
        // record that names the stream result.
        stream.m_failAt = 8;
        EXPECT_FALSE(m_parser.ParseStream(&stream)) << inPlace;
        ASSERT_EQ(m_parser.GetErrors().size(), 1u);
        EXPECT_EQ(Message(m_parser.GetErrors()[0]), "Could not read the stream: CORE_RESULT_READ_ERROR");
    }
    // A null stream gives false.
    EXPECT_FALSE(m_parser.ParseStream(nullptr));
}

TEST_F(XmlParserTest, NestingPastTheLimitStopsWithOneClearRecord)
{
    // Depths are tried at the limit, one past it, and far past it. The first must parse normally
    // with 2×depth events. Each of the others must stop with exactly one record, MAX_DEPTH start
    // events and no end events, however deep the input goes.
    for (uint32_t depth : {XML_CParser::MAX_DEPTH, XML_CParser::MAX_DEPTH + 1, 100000u})
    {
        m_events.m_events.clear();
        XmlTestStream stream(XmlTestNested("d", depth));
        EXPECT_TRUE(m_parser.ParseStream(&stream));
        if (depth <= XML_CParser::MAX_DEPTH)
        {
            EXPECT_TRUE(m_parser.GetErrors().empty());
            EXPECT_FALSE(m_parser.DepthExceeded());
            EXPECT_EQ(m_events.m_events.size(), 2u * depth);
        }
        else
        {
            ASSERT_EQ(m_parser.GetErrors().size(), 1u) << depth;
            EXPECT_EQ(Message(m_parser.GetErrors()[0]), "Document nested too deeply: more than 256 levels");
            EXPECT_TRUE(m_parser.DepthExceeded());
            EXPECT_EQ(m_events.m_events.size(), XML_CParser::MAX_DEPTH)
                << "start events up to the limit only";
        }
    }
}

TEST_F(XmlParserTest, EntityExpansionBombIsRefused)
{
    // Each entity e1..e9 refers to the one before it ten times. e9 would therefore expand to 10^9
    // copies of e0's 30-character text. The parser must refuse this with a record and deliver no
    // event at all, not even the start of `r`.
    std::string document = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e0 'lollollollollollollollollollol'>";
    for (int i = 1; i <= 9; ++i)
    {
        document += "<!ENTITY e" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            document += "&e" + std::to_string(i - 1) + ";";
        document += "'>";
    }
    document += "]><r a='&e9;'/>";
    XmlTestStream stream(document);
    EXPECT_TRUE(m_parser.ParseStream(&stream));
    ASSERT_FALSE(m_parser.GetErrors().empty());
    EXPECT_TRUE(m_events.m_events.empty());
}

TEST_F(XmlParserTest, ExternalEntitiesAreNeverLoaded)
{
    // A system entity in an attribute is an error; in content it is skipped. Neither reads the file.
    std::string attr = "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/hostname'>]><r a='&x;'/>";
    // A reference to an external entity inside an attribute value must leave at least one record.
    XmlTestStream s1(attr);
    EXPECT_TRUE(m_parser.ParseStream(&s1));
    EXPECT_FALSE(m_parser.GetErrors().empty());

    m_events.m_events.clear();
    // In content the same reference is passed over without error, and only the element's own start
    // and end events remain.
    std::string content = "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/hostname'>]><r>&x;</r>";
    XmlTestStream s2(content);
    EXPECT_TRUE(m_parser.ParseStream(&s2));
    EXPECT_EQ(m_events.m_events, (std::vector<std::string>{"<r>", "</r>"}));
}

// One parser serves a display's every poll: whatever the last document did to it (an error, the
// nesting limit, an entity bomb, junk after the root), the next one is parsed from a clean start,
// and the protections hold on every round.
TEST_F(XmlParserTest, EveryParseStartsCleanWhateverTheLastDocumentDid)
{
    std::string bomb = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e0 'lollollollollollollollollollol'>";
    for (int i = 1; i <= 9; ++i)
    {
        bomb += "<!ENTITY e" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            bomb += "&e" + std::to_string(i - 1) + ";";
        bomb += "'>";
    }
    bomb += "]><r a='&e9;'/>";
    const std::string good = "<a x='1'><b/></a>";
    const std::vector<std::string> goodEvents{"<a x=1>", "<b>", "</b>", "</a>"};
    const std::vector<std::pair<const char*, std::string>> before{
        {"unclosed", "<a><b></a>"},
        {"too deep", XmlTestNested("d", XML_CParser::MAX_DEPTH + 1)},
        {"bomb", bomb},
        {"junk after the root", "<a/><b/>"},
        {"good", good},
    };
    // A second round shows that the protections still hold after the parser has already been
    // reused for every case once.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& [name, document] : before)
        {
            XmlTestStream first(document);
            EXPECT_TRUE(m_parser.ParseStream(&first));
            // Only the bomb is checked on its first parse. The other cases matter here only for
            // the state they leave behind.
            if (std::string(name) == "bomb")
            {
                EXPECT_FALSE(m_parser.GetErrors().empty()) << "the bomb is refused in round " << round;
            }

            // The first parse's events are still in the recorder, so they are cleared before the
            // good document is checked.
            m_events.m_events.clear();
            XmlTestStream second(good);
            EXPECT_TRUE(m_parser.ParseStream(&second)) << name;
            EXPECT_TRUE(m_parser.GetErrors().empty()) << name;
            EXPECT_FALSE(m_parser.DepthExceeded()) << name;
            EXPECT_EQ(m_events.m_events, goodEvents) << name;
        }
    }
}

class XmlParserFileTest : public XmlParserTest
{
protected:
    // The base fixture's handlers are registered first. An empty result from Test_MakeTempDir
    // means no folder was made, and the ASSERT stops the test before m_dir is set.
    void SetUp() override
    {
        XmlParserTest::SetUp();
        std::string made = Test_MakeTempDir("xmlwrapXXXXXX");
        ASSERT_FALSE(made.empty());
        m_dir = made;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Builds the UTF-16 path that ParseFile takes for a name inside the temporary folder.
    std::u16string Path(const std::string& name) { return tstring((m_dir / name).string()); }
    std::filesystem::path m_dir;
};

TEST_F(XmlParserFileTest, ReadsTheFileAsStoredAcrossItsReadPieces)
{
    // CRLF line ends are written in binary mode so the file holds exactly these bytes. The 2000
    // items make a file large enough to arrive through several reads.
    std::string document = "<a>\r\n";
    for (int i = 0; i < 2000; ++i)
        document += "<item n='" + std::to_string(i) + "'/>\r\n";
    document += "</a>\r\n";
    {
        std::ofstream out(m_dir / "doc.xml", std::ios::binary);
        out << document;
    }
    EXPECT_TRUE(m_parser.ParseFile(Path("doc.xml").c_str()));
    EXPECT_TRUE(m_parser.GetErrors().empty());
    // 4002 events are the root's start and end plus a start and an end for each of 2000 items.
    // Item i's start event sits at index 1 + 2i, so item 1999's is at 3999.
    EXPECT_EQ(m_events.m_events.size(), 4002u);
    EXPECT_EQ(m_events.m_events[1 + 2 * 1999], "<item n=1999>");
}

TEST_F(XmlParserFileTest, MissingFileAndReadFailure)
{
    // A file that cannot be opened gives false but no record.
    EXPECT_FALSE(m_parser.ParseFile(Path("missing.xml").c_str()));
    EXPECT_TRUE(m_parser.GetErrors().empty());
    // A folder opens but cannot be read.
    std::filesystem::create_directory(m_dir / "folder");
    // A folder gives false plus exactly one "Could not read the file" record.
    EXPECT_FALSE(m_parser.ParseFile(Path("folder").c_str()));
    ASSERT_EQ(m_parser.GetErrors().size(), 1u);
    EXPECT_EQ(Message(m_parser.GetErrors()[0]), "Could not read the file");
    // A null path gives false.
    EXPECT_FALSE(m_parser.ParseFile(nullptr));
}
} // namespace

namespace
{
TEST(XmlParserInput, ReadingStopsAtTheFirstRefusedChunk)
{
    XML_CParser parser;
    for (bool inPlace : {false, true})
    {
        // In 64-byte pieces the `<<` makes the first chunk malformed, and more than 1 MiB of
        // filler follows it.
        XmlTestStream stream("<a><<" + std::string(1 << 20, 'x'), 64, inPlace);
        EXPECT_TRUE(parser.ParseStream(&stream));
        EXPECT_EQ(parser.GetErrors().size(), 2u) << "the refused chunk and Finish";
        // Fewer than 5 Read calls over roughly 16,000 available pieces shows that reading stopped
        // at the refused chunk. Reads through GetData are not counted in this tally.
        EXPECT_LT(stream.m_readCalls, 5u);
    }
}
} // namespace
