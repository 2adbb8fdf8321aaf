// The table-driven parser through a small vocabulary: results and the exact log lines for the
// documents that matter (case of tags, unknown subtrees, broken and hostile input).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "core/TestTempDir.h"
#include "xml/GenericParser.h"

namespace
{
// Counts the TestItem objects alive. Tests expect zero at their end, which shows the parser freed
// or handed out every item it made.
int g_liveItems = 0;

// An item that reads name, id and valid, and keeps its children with their tag names.
class TestItem : public XML_CGenericCollection<TestItem*>
{
public:
    TestItem() { ++g_liveItems; }
    ~TestItem() override { --g_liveItems; }

    // Records how many entries the parser has open above this item, and whether an entry of
    // ID_ROOT carries an item, then hands on to the base version.
    void ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                 const XML_CStack<tagXML_SParseElement>& openElements) override
    {
        m_nAncestors = static_cast<int>(openElements.GetCount());
        m_bRootAbove = openElements.FindItem(0) != nullptr;
        XML_CGenericCollection<TestItem*>::ReadAttributesInContext(attributes, openElements);
    }
    // An absent attribute leaves its field at the default, so an item without id keeps -1, which
    // Describe prints without '#'.
    void ReadAttributes(const XML_CTagAttributes& attributes) override
    {
        attributes.GetString(u"name", m_sName);
        attributes.GetInt(u"id", m_nId);
        attributes.GetBool(u"valid", m_bValid);
    }
    // An item read with valid='0' reports false, and the parser drops it with a log line.
    bool IsValid() override { return m_bValid; }
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override
    {
        // Only TestItem children get a tag, the same children the base collection keeps, so
        // m_childTags[i] names m_items[i].
        if (dynamic_cast<TestItem*>(child) != nullptr)
            m_childTags.push_back(XmlTestUtf8(tagName));
        XML_CGenericCollection<TestItem*>::AddChild(tagName, tagId, child);
    }

    // tag#id(children...) for readable expectations.
    std::string Describe(const std::string& tag) const
    {
        std::string s = tag;
        if (m_nId >= 0)
            s += "#" + std::to_string(m_nId);
        if (!m_items.empty())
        {
            s += "(";
            for (size_t i = 0; i < m_items.size(); ++i)
                s += (i ? "," : "") + m_items[i]->Describe(m_childTags[i]);
            s += ")";
        }
        return s;
    }

    tstring m_sName;
    int32_t m_nId = -1;
    bool m_bValid = true;
    int m_nAncestors = -1;
    bool m_bRootAbove = false;
    std::vector<std::string> m_childTags;
};

// A class of its own, so that a root made as a plain TestItem is not the parser's result type.
class TestRoot : public TestItem
{
};

// ID_ROOT is 0, the id that ReadAttributesInContext passes to FindItem.
enum
{
    ID_ROOT = 0,
    ID_ALARM = 1,
    ID_FOLDER = 2,
    ID_GHOST = 3, // registered, but CreateItem makes no item for it
};

class TestParser : public XML_CGenericParser<TestRoot>
{
public:
    explicit TestParser(Core_CLogStream* log) : XML_CGenericParser<TestRoot>(log)
    {
        // Folder is registered as its own child, so folders nest as deep as the parser allows.
        // Ghost's alarm child is known, but ghost itself gets no item.
        RegisterRootTag(u"alarms", ID_ROOT);
        RegisterChildTag(ID_ROOT, u"alarm", ID_ALARM);
        RegisterChildTag(ID_ROOT, u"folder", ID_FOLDER);
        RegisterChildTag(ID_FOLDER, u"folder", ID_FOLDER);
        RegisterChildTag(ID_FOLDER, u"alarm", ID_ALARM);
        RegisterChildTag(ID_ROOT, u"ghost", ID_GHOST);
        RegisterChildTag(ID_GHOST, u"alarm", ID_ALARM);
    }
    XML_CGenericItem* CreateItem(int tagId) override
    {
        switch (tagId)
        {
        case ID_ROOT:
            // m_bRootOfOtherClass makes the root a TestItem instead of a TestRoot.
            return m_bRootOfOtherClass ? new TestItem : new TestRoot;
        case ID_ALARM:
        case ID_FOLDER:
            return new TestItem;
        default:
            return nullptr;
        }
    }
    bool m_bRootOfOtherClass = false;
};

// Each expected log line is a number, a source and a message joined by '|'.
struct Case
{
    const char* name;
    std::string document;
    // An empty string checks only that the result is not null.
    const char* tree; // Describe() of the result, or "null"
    std::vector<std::string> log;
};

// Keeps the test's listed name short: the case's own name rather than a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Root tags match only in their registered case; child tags match in any case. Each tag inside an
// unknown subtree logs a start line and an end line, innermost end first, and is not read. Bytes
// after the first root, even a second root, are ignored without a log line. A ghost's children
// vanish silently while its siblings stay.
std::vector<Case> Cases()
{
    // Each line's source names the parser step that wrote it: start tag, end tag or the stream as
    // a whole.
    const std::string src_start = "debug.genxml.starttag|";
    const std::string src_end = "debug.genxml.endtag|";
    // Eight bytes of "<alarms>" plus MAX_DEPTH - 1 folders make 256 levels, which pass. One more
    // fails at column 2049 = 8 + 255 × 8 + 1, the start of the 257th level when each level opens
    // as the 8-byte "<folder>".
    const std::string src_stream = "debug.genxml.parsestream|";
    // Columns point at where the parser stopped. "<alarms><alarm id='1'>" is 22 bytes, so the
    // cut-short document ends at column 23. The second line's unclosed tag begins at column 16,
    // after the 15-byte "<alarm id='1'/>". For a mismatch, column 25 is the name inside </alarms>.
    // The '&' of "&#1;" and the byte 0xC3 both sit at column 29.
    return {
        {"children in document order",
         "<alarms><alarm id='1'/><alarm id='2'/></alarms>",
         "alarms(alarm#1,alarm#2)",
         {}},
        {"root tag in another case is unknown",
         "<Alarms><alarm id='1'/></Alarms>",
         "null",
         {"2|" + src_start + "Unknown root tag: Alarms", "1|" + src_start + "Unknown tag: alarm",
          "1|" + src_end + "Ignoring unknown tag: alarm", "1|" + src_end + "Ignoring unknown tag: Alarms"}},
        {"child tags in capitals are known",
         "<alarms><ALARM id='1'></ALARM><Alarm id='2'/></alarms>",
         "alarms(ALARM#1,Alarm#2)",
         {}},
        {"unknown subtree is skipped, siblings are read",
         "<alarms><alarm id='1'/><x><alarm id='9'/></x><alarm id='2'/></alarms>",
         "alarms(alarm#1,alarm#2)",
         {"1|" + src_start + "Unknown tag: x", "1|" + src_start + "Unknown tag: alarm",
          "1|" + src_end + "Ignoring unknown tag: alarm", "1|" + src_end + "Ignoring unknown tag: x"}},
        {"folders nest through self-registration",
         "<alarms><folder id='1'><folder id='2'><alarm id='3'/></folder></folder></alarms>",
         "alarms(folder#1(folder#2(alarm#3)))",
         {}},
        // Every failed document names the parser's reason and where it stopped: cut short, empty,
        // refused before the first tag, within its text or for its depth.
        {"unclosed document",
         "<alarms><alarm id='1'>",
         "null",
         {"3|" + src_stream + "ParseStream: Some tags were not closed",
          "3|" + src_stream + "ParseStream: Malformed XML encountered: no element found (line 1, column 23)"}},
        {"document cut short on its second line",
         "<alarms>\n<alarm id='1'/><alarm id='2'",
         "null",
         {"3|" + src_stream + "ParseStream: Some tags were not closed",
          "3|" + src_stream + "ParseStream: Malformed XML encountered: unclosed token (line 2, column 16)"}},
        {"empty document",
         "",
         "null",
         {"2|" + src_stream + "ParseStream: No tags found",
          "3|" + src_stream + "ParseStream: Malformed XML encountered: no element found (line 1, column 1)"}},
        {"malformed before the first tag",
         "<<alarms/>",
         "null",
         {"2|" + src_stream + "ParseStream: No tags found",
          "3|" + src_stream + "ParseStream: Malformed XML encountered: not well-formed (invalid token) (line 1, column 2)"}},
        {"mismatched end tag stops the events",
         "<alarms><alarm id='1'></alarms>",
         "null",
         {"3|" + src_stream + "ParseStream: Malformed XML encountered: mismatched tag (line 1, column 25)"}},
        // A refusal inside the text names the parser's reason and position, not the tags it left open.
        {"control character",
         "<alarms>\n<alarm id='1'/>\x01</alarms>",
         "null",
         {"3|" + src_stream + "ParseStream: Malformed XML encountered: not well-formed (invalid token) (line 2, column 16)"}},
        {"bad character reference",
         "<alarms><alarm id='1' text='&#1;'/></alarms>",
         "null",
         {"3|" + src_stream + "ParseStream: Malformed XML encountered: reference to invalid character number (line 1, column 29)"}},
        {"invalid UTF-8",
         "<alarms><alarm id='1' text='\xC3\x28'/></alarms>",
         "null",
         {"3|" + src_stream + "ParseStream: Malformed XML encountered: not well-formed (invalid token) (line 1, column 29)"}},
        {"invalid child is dropped",
         "<alarms><alarm id='1' valid='0'/><alarm id='2'/></alarms>",
         "alarms(alarm#2)",
         {"3|debug.genxml.validate|Item 'alarm' is not valid"}},
        {"invalid root gives null",
         "<alarms valid='0'><alarm id='1'/></alarms>",
         "null",
         {"3|debug.genxml.validate|Item 'alarms' is not valid"}},
        {"junk after the root loses nothing", "<alarms><alarm id='1'/></alarms>junk", "alarms(alarm#1)", {}},
        {"a second root is junk too", "<alarms/><alarms><alarm id='5'/></alarms>", "alarms", {}},
        {"known tag without an item drops its children",
         "<alarms><ghost><alarm id='7'/></ghost><alarm id='8'/></alarms>",
         "alarms(alarm#8)",
         {}},
        {"nesting at the limit is accepted",
         "<alarms>" + XmlTestNested("folder", XML_CParser::MAX_DEPTH - 1) + "</alarms>",
         "",
         {}},
        {"nesting past the limit fails",
         "<alarms>" + XmlTestNested("folder", XML_CParser::MAX_DEPTH) + "</alarms>",
         "null",
         {"3|" + src_stream + "ParseStream: Document nested too deeply: more than 256 levels (line 1, column 2049)"}},
        {"unknown subtree past the limit fails as well",
         "<alarms>" + XmlTestNested("x", 300) + "</alarms>",
         "null",
         {}}, // log checked separately: one entry per skipped tag
    };
}

class GenericParserTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(GenericParserTable, ResultAndLog)
{
    const Case& c = GetParam();
    XmlTestLog log;
    TestParser parser(&log);
    XmlTestStream stream(c.document);
    TestRoot* pRoot = parser.ParseStream(&stream);
    // "null" demands a null result; any other tree string demands a non-null one.
    if (std::string(c.tree) == "null")
    {
        EXPECT_EQ(pRoot, nullptr);
    }
    else
    {
        ASSERT_NE(pRoot, nullptr);
        if (*c.tree)
        {
            EXPECT_EQ(pRoot->Describe("alarms"), c.tree);
        }
    }
    // Deleting the root frees the whole tree.
    delete pRoot;
    EXPECT_EQ(g_liveItems, 0) << "every item is freed or handed out";
    // The deep unknown subtree logs many lines, so only its last one is compared. Column 774 = 8 +
    // 255 × 3 + 1, the 257th level when each level opens as "<x>".
    if (std::string(c.name).find("unknown subtree past") == std::string::npos)
        EXPECT_EQ(log.m_lines, c.log);
    else
        EXPECT_EQ(log.m_lines.back(), "3|debug.genxml.parsestream|ParseStream: Document nested too deeply: more than "
                                      "256 levels (line 1, column 774)");
}

INSTANTIATE_TEST_SUITE_P(Documents, GenericParserTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the case name becomes '_'.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// ---- A document given up ----

// Gives its document up as the thread waiting for it would: at the nth alarm item made, or at
// the nth read of the stream (see GivingUpStream).
class GivingUpParser : public TestParser
{
public:
    // SetGiveUp hands the parser the flag it checks. GivingUpStream sets the same flag through
    // m_bGiveUp.
    explicit GivingUpParser(Core_CLogStream* log) : TestParser(log) { SetGiveUp(&m_bGiveUp); }
    XML_CGenericItem* CreateItem(int tagId) override
    {
        // Counts alarms as they are made. The flag goes up inside the nth CreateItem, before that
        // item is returned.
        if (tagId == ID_ALARM && ++m_nAlarms == m_nGiveUpAtAlarm)
            m_bGiveUp = true;
        return TestParser::CreateItem(tagId);
    }
    std::atomic<bool> m_bGiveUp{false};
    int m_nGiveUpAtAlarm = 0;
    int m_nAlarms = 0;
};

class GivingUpStream : public XmlTestStream
{
public:
    GivingUpStream(std::string bytes, uint32_t piece, std::atomic<bool>& giveUp, size_t nAtRead)
        : XmlTestStream(std::move(bytes), piece), m_giveUp(giveUp), m_nAtRead(nAtRead)
    {
    }
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override
    {
        // Checked before the read is passed on, so the flag is up as the nAtRead-th read begins,
        // and that read still delivers its bytes.
        if (m_readCalls + 1 == m_nAtRead)
            m_giveUp = true;
        return XmlTestStream::Read(buffer, capacity, count, end);
    }

private:
    // A reference to the parser's own flag, so setting it here is what the parser sees.
    std::atomic<bool>& m_giveUp;
    size_t m_nAtRead;
};

struct GiveUpCase
{
    const char* name;
    std::string document;
    bool bBefore;     // the flag is set before the parse begins
    int nAtAlarm;     // else at this alarm item (0: not)
    size_t nAtRead;   // or at this read (0: not)
    int nAlarmsMade;  // alarm items made in all
    size_t nMaxReads; // reads of the stream at most
};

void PrintTo(const GiveUpCase& c, std::ostream* os)
{
    *os << c.name;
}

// ManyAlarms(2), for example, gives "<alarms><alarm id='1'/><alarm id='2'/></alarms>".
std::string ManyAlarms(int n)
{
    std::string s = "<alarms>";
    for (int i = 1; i <= n; ++i)
        s += "<alarm id='" + std::to_string(i) + "'/>";
    return s + "</alarms>";
}

class GenericParserGiveUp : public ::testing::TestWithParam<GiveUpCase>
{
};

// The parse stops at the next tag or read, returns null, logs nothing (the document is not at
// fault), frees what it made, and the parser reads the next document whole.
TEST_P(GenericParserGiveUp, StopsAtTheNextTagOrReadAndLogsNothing)
{
    const GiveUpCase& c = GetParam();
    XmlTestLog log;
    GivingUpParser parser(&log);
    parser.m_bGiveUp = c.bBefore;
    parser.m_nGiveUpAtAlarm = c.nAtAlarm;
    // Reads of 4096 bytes: the first already holds some 200 alarms.
    GivingUpStream stream(c.document, 4096, parser.m_bGiveUp, c.nAtRead);
    EXPECT_EQ(parser.ParseStream(&stream), nullptr);
    EXPECT_EQ(parser.m_nAlarms, c.nAlarmsMade);
    EXPECT_LE(stream.m_readCalls, c.nMaxReads);
    // front() is evaluated only when the expectation fails, that is, when the log holds a line.
    EXPECT_TRUE(log.m_lines.empty()) << log.m_lines.front();
    EXPECT_EQ(g_liveItems, 0);

    // The test lowers the flag itself, and the same parser then reads a whole document.
    parser.m_bGiveUp = false;
    parser.m_nGiveUpAtAlarm = 0;
    XmlTestStream next(ManyAlarms(2), 64);
    TestRoot* pRoot = parser.ParseStream(&next);
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->Describe("alarms"), "alarms(alarm#1,alarm#2)");
    delete pRoot;
}

// BeforeTheParse makes no alarm in at most one read. AtTheThirdAlarm stops with three made within
// the first read. In InsideALongAttribute no alarm start tag completes before the fifth read
// raises the flag, so none is made.
INSTANTIATE_TEST_SUITE_P(
    Documents, GenericParserGiveUp,
    ::testing::Values(GiveUpCase{"BeforeTheParse", ManyAlarms(1000), true, 0, 0, 0, 1},
                      GiveUpCase{"AtTheThirdAlarm", ManyAlarms(1000), false, 3, 0, 3, 1},
                      // Inside one attribute of a megabyte no tag comes: the reads are where it stops.
                      GiveUpCase{"InsideALongAttribute",
                                 "<alarms><alarm id='1' name='" + std::string(1 << 20, 'x') + "'/></alarms>",
                                 false, 0, 5, 0, 5}),
    [](const ::testing::TestParamInfo<GiveUpCase>& info) { return std::string(info.param.name); });

TEST(GenericParser, TagAcrossTheReadBoundaryIsReportedOnceWhole)
{
    // The start tag of the second alarm begins a few bytes before offset 4096.
    std::string head = "<alarms><alarm id='1'/><!--";
    const std::string tag = "<alarm id='7' name='split across'/>";
    // Head, padding and "-->" together take 4096 - 6 bytes, so the tag starts at offset 4090 and
    // its 35 bytes run past 4096. The two asserts below check both ends.
    std::string padding(4096 - 6 - head.size() - 3, 'p');
    std::string document = head + padding + "-->" + tag + "</alarms>";
    ASSERT_LT(document.find(tag), 4096u);
    ASSERT_GT(document.find(tag) + tag.size(), 4096u);

    // Piece sizes 0, 1 and 7 change how the stream hands out the bytes, and the result must not
    // depend on them.
    for (uint32_t piece : {0u, 1u, 7u})
    {
        XmlTestLog log;
        TestParser parser(&log);
        XmlTestStream stream(document, piece);
        TestRoot* pRoot = parser.ParseStream(&stream);
        ASSERT_NE(pRoot, nullptr) << piece;
        EXPECT_EQ(pRoot->Describe("alarms"), "alarms(alarm#1,alarm#7)");
        // The name value spans offset 4096 and still arrives whole.
        EXPECT_EQ(XmlTestUtf8(pRoot->GetItems()[1]->m_sName), "split across");
        EXPECT_TRUE(log.m_lines.empty());
        delete pRoot;
    }
}

TEST(GenericParser, RootOfAnotherClassGivesNullWithoutLog)
{
    XmlTestLog log;
    TestParser parser(&log);
    parser.m_bRootOfOtherClass = true;
    XmlTestStream stream("<alarms><alarm id='1'/></alarms>");
    // The root is made, but not as TestRoot, so it cannot be returned. It is freed and nothing is
    // logged.
    EXPECT_EQ(parser.ParseStream(&stream), nullptr);
    EXPECT_TRUE(log.m_lines.empty());
    EXPECT_EQ(g_liveItems, 0);
}

TEST(GenericParser, ItemsSeeTheirAncestorsWhileReadingAttributes)
{
    TestParser parser(nullptr);
    XmlTestStream stream("<alarms><folder id='1'><alarm id='2'/></folder></alarms>");
    TestRoot* pRoot = parser.ParseStream(&stream);
    ASSERT_NE(pRoot, nullptr);
    // The root sees no open entry. The folder sees the root's entry and finds its item under
    // ID_ROOT. The alarm sees two entries.
    EXPECT_EQ(pRoot->m_nAncestors, 0);
    EXPECT_FALSE(pRoot->m_bRootAbove);
    TestItem* pFolder = pRoot->GetItems()[0];
    EXPECT_EQ(pFolder->m_nAncestors, 1);
    EXPECT_TRUE(pFolder->m_bRootAbove);
    EXPECT_EQ(pFolder->GetItems()[0]->m_nAncestors, 2);
    delete pRoot;
}

TEST(GenericParser, ReadErrorFailsEvenAfterTheRootClosed)
{
    const std::string document = "<alarms><alarm id='1'/></alarms>   \n";
    // Reads come in 4-byte pieces. Failing at byte 10, inside the first alarm tag, or at size - 2,
    // in the whitespace after </alarms>, both fail the parse, so a read error counts even once the
    // tree is complete.
    for (size_t failAt : {size_t(10), document.size() - 2})
    {
        XmlTestLog log;
        TestParser parser(&log);
        XmlTestStream stream(document, 4);
        stream.m_failAt = failAt;
        EXPECT_EQ(parser.ParseStream(&stream), nullptr) << failAt;
        ASSERT_FALSE(log.m_lines.empty());
        // The first log line names the stream's result code.
        EXPECT_EQ(
            log.m_lines[0],
            "3|debug.genxml.parsestream|ParseStream: Could not read the stream (CORE_RESULT_READ_ERROR)");
        EXPECT_EQ(g_liveItems, 0);
    }
}

TEST(GenericParser, StopsReadingOnceTheInputIsMalformed)
{
    XmlTestLog log;
    TestParser parser(&log);
    // "<<" is refused at once. With 16-byte reads, fewer than ten reads shows the parser stopped
    // long before reaching the 100000 bytes that follow.
    XmlTestStream stream("<alarms><<" + std::string(100000, 'x'), 16);
    EXPECT_EQ(parser.ParseStream(&stream), nullptr);
    EXPECT_LT(stream.m_readCalls, 10u);
}

TEST(GenericParser, ParserIsReusable)
{
    XmlTestLog log;
    TestParser parser(&log);
    XmlTestStream broken("<alarms><alarm>");
    EXPECT_EQ(parser.ParseStream(&broken), nullptr);
    // Lines from the broken parse are cleared, so the check below sees only the second parse.
    log.m_lines.clear();
    XmlTestStream good("<alarms><alarm id='4'/></alarms>");
    TestRoot* pRoot = parser.ParseStream(&good);
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->Describe("alarms"), "alarms(alarm#4)");
    EXPECT_TRUE(log.m_lines.empty());
    delete pRoot;
}

TEST(GenericParser, Utf16WithByteOrderMarkParsesLikeUtf8)
{
    const std::u16string text = u"<alarms><alarm id='3' name='Z\u00e4hler \u6c34'/></alarms>";
    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    // Each UTF-16 code unit becomes two bytes: low byte first after the FF FE mark, high byte
    // first after FE FF. Every character here lies in the BMP, so each is one code unit.
    for (char16_t c : text)
    {
        le += static_cast<char>(c & 0xFF);
        le += static_cast<char>(c >> 8);
        be += static_cast<char>(c >> 8);
        be += static_cast<char>(c & 0xFF);
    }
    for (const std::string& document : {XmlTestUtf8(text), le, be})
    {
        TestParser parser(nullptr);
        // Three-byte reads split the two-byte units across reads.
        XmlTestStream stream(document, 3);
        TestRoot* pRoot = parser.ParseStream(&stream);
        ASSERT_NE(pRoot, nullptr);
        ASSERT_EQ(pRoot->GetItems().size(), 1u);
        EXPECT_EQ(pRoot->GetItems()[0]->m_sName, u"Z\u00e4hler \u6c34");
        EXPECT_EQ(pRoot->GetItems()[0]->m_nId, 3);
        delete pRoot;
    }
}

TEST(GenericParser, ParseReadsAFileAndLogsAPathThatCannotBeRead)
{
    std::string made = Test_MakeTempDir("xmlparseXXXXXX");
    ASSERT_FALSE(made.empty());
    std::filesystem::path dir(made);
    std::filesystem::path file = dir / "doc.xml";
    {
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\r\n<alarms>\r\n<alarm id=\"6\"/>\r\n</alarms>\r\n";
    }

    XmlTestLog log;
    TestParser parser(&log);
    TestRoot* pRoot = parser.Parse(tstring(file.string()));
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->Describe("alarms"), "alarms(alarm#6)");
    delete pRoot;
    EXPECT_TRUE(log.m_lines.empty());

    std::string missing = (dir / "missing.xml").string();
    // A missing file gives three lines: the stream's NOT_OPEN result, then "No tags found", then
    // Parse's own line naming the path.
    EXPECT_EQ(parser.Parse(tstring(missing)), nullptr);
    EXPECT_EQ(log.m_lines,
              (std::vector<std::string>{
                  "3|debug.genxml.parsestream|ParseStream: Could not read the stream (CORE_RESULT_NOT_OPEN)",
                  "2|debug.genxml.parsestream|ParseStream: No tags found",
                  "3|debug.genxml.parse|Parse: could not parse file " + missing}));
    std::filesystem::remove_all(dir);
}

TEST(GenericParser, NoLogSinkIsAccepted)
{
    // With a null log sink, refused documents and a null stream still just give null.
    TestParser parser(nullptr);
    XmlTestStream stream("<Alarms><x/></Alarms>");
    EXPECT_EQ(parser.ParseStream(&stream), nullptr);
    XmlTestStream empty("");
    EXPECT_EQ(parser.ParseStream(&empty), nullptr);
    EXPECT_EQ(parser.ParseStream(nullptr), nullptr);
}
} // namespace

namespace
{
// Registers children before the root: the root registration must keep them.
class LateRootParser : public XML_CGenericParser<TestRoot>
{
public:
    // Children of ID_ROOT are registered before the root tag, and registering the root must not
    // drop them.
    LateRootParser() : XML_CGenericParser<TestRoot>(nullptr)
    {
        RegisterChildTag(ID_ROOT, u"alarm", ID_ALARM);
        RegisterRootTag(u"alarms", ID_ROOT);
    }
    XML_CGenericItem* CreateItem(int tagId) override
    {
        // Every id but the root gives a plain TestItem.
        return tagId == ID_ROOT ? new TestRoot : new TestItem;
    }
};

TEST(GenericParser, RootRegisteredAfterItsChildrenKeepsThem)
{
    LateRootParser parser;
    XmlTestStream stream("<alarms><alarm id='1'/></alarms>");
    TestRoot* pRoot = parser.ParseStream(&stream);
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->Describe("alarms"), "alarms(alarm#1)");
    delete pRoot;
}

TEST(GenericParser, EndTagsThatExpatWouldNeverSendAreLogged)
{
    XmlTestLog log;
    TestParser parser(&log);
    // The event handlers are called directly here. An end tag with nothing open is logged.
    parser.OnEndTag(u"stray");
    EXPECT_EQ(log.m_lines, std::vector<std::string>{
                               "3|debug.genxml.endtag|Start of tag expected, end of tag occurred: stray"});

    XmlTestLog log2;
    TestParser parser2(&log2);
    XML_CTagAttributes none;
    parser2.OnStartTag(u"alarms", none);
    parser2.OnEndTag(u"other");
    parser2.OnEndTag(u"alarms"); // ignored after the error
    EXPECT_EQ(log2.m_lines, std::vector<std::string>{
                                "3|debug.genxml.endtag|End of tag 'other' doesn't match start tag 'alarms'"});
    // The next parse frees what the broken one left open.
    XmlTestStream stream("<alarms/>");
    // The TestRoot made by OnStartTag is still open. The next ParseStream must free it, which the
    // count of live items checks.
    TestRoot* pRoot = parser2.ParseStream(&stream);
    ASSERT_NE(pRoot, nullptr);
    delete pRoot;
    EXPECT_EQ(g_liveItems, 0);
}

// Why a document gave nothing, as the operator is told it: the parser's reason and where, also
// for input refused before any tag, which leaves no other trace than "No tags found".
TEST(GenericParser, TheReasonOfAFailedParseNamesWhereTheTextWasRefused)
{
    // "<alarms id'1'>" is refused at column 11, the quote where '=' should follow id. A document
    // that parses but has no valid root gets a reason naming the registered root tag instead of a
    // position.
    const struct
    {
        const char* m_pszName;
        std::string m_sDocument;
        const char* m_pszReason;
    } cases[] = {
        {"broken declaration", "<?xml verson='1.0'?>\n<alarms/>",
         "Malformed XML encountered: XML declaration not well-formed (line 1, column 7)"},
        {"broken root tag", "<?xml version='1.0'?>\n<alarms id'1'><alarm/></alarms>",
         "Malformed XML encountered: not well-formed (invalid token) (line 2, column 11)"},
        {"cut short", "<alarms><alarm id='1'>", "Malformed XML encountered: no element found (line 1, column 23)"},
        {"nested too deep", "<alarms>" + XmlTestNested("folder", XML_CParser::MAX_DEPTH) + "</alarms>",
         "Document nested too deeply: more than 256 levels (line 1, column 2049)"},
        {"empty", "", "Malformed XML encountered: no element found (line 1, column 1)"},
        {"another document", "<tags><tag/></tags>", "No valid 'alarms' element at the root"},
        {"an invalid root", "<alarms valid='0'/>", "No valid 'alarms' element at the root"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        TestParser parser(nullptr);
        XmlTestStream stream(c.m_sDocument);
        TestRoot* pRoot = parser.ParseStream(&stream);
        EXPECT_EQ(pRoot, nullptr);
        delete pRoot;
        // GetFailureReason gives the last parse's reason even when no log sink is set.
        EXPECT_EQ(XmlTestUtf8(parser.GetFailureReason()), c.m_pszReason);
    }
}
} // namespace
