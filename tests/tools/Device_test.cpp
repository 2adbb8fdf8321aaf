// The simulated device's documents and live state, asked without a connection: every path
// answers the vocabulary the client reads, logins and keys, writes and acknowledgements that
// take effect or are refused with a telling reason, log iterators in both directions, archive
// paging with change stamps, report positions and instances.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DevSimTestSupport.h"
#include "tools/devsim/DeviceData.h"
#include "tools/devsim/Query.h"

namespace
{
// Every query value that can hold '&', '+', ',', '=', blanks or non-ASCII bytes passes through the
// simulator's own encoder before it is put into a path. The iterator test further down shows why:
// a '+' put in raw comes out as a blank and the value is refused.
std::string Enc(const std::string& value)
{
    return DevSim_CQuery::Encode(value);
}

// This is encoded once and appended as the datetimeformat parameter by most log, alarm and archive
// queries below. ALARM_LIST is built from it at static initialisation, so this definition has to
// stay above that one in the file.
const std::string DATE_MASK = Enc("dd/mm/yy hh:mm:ss");

// One row of the root table: a path with its query, and the name the root element of its XML
// answer must carry.
struct SRootCase
{
    const char* m_pszPath;
    const char* m_pszRoot;
};
} // namespace

// Each path is asked twice, once through Answer for the status and once through Document, which
// also fails the test when the body is not XML. The language numbers 1 and 2 are both used across
// the table.
TEST(DeviceDocuments, EveryPathAnswersItsRootInBothLanguages)
{
    Test_CSimulator sim;
    const SRootCase cases[] = {
        {"/framework/1.xml", "framework"},
        {"/framework/2.xml", "framework"},
        {"/units?userkey=&language=2&type=6", "units"},
        {"/navigation?userkey=&language=2", "navigation"},
        {"/dashboard?userkey=", "dashboard"},
        {"/tags?userkey=&language=2&fields=925301&idfilter=101-111&units=&formats=&options=4", "tags"},
        {"/alarms?userkey=&language=2&filter=&sortorder=&fields=131333&datetimeformat=", "alarms"},
        {"/logs?userkey=&language=2&filter=&datetimeformat=&max=100&chrondir=0", "logs"},
        {"/archive?userkey=&archive=hourly&count=10&skip=0&datetimeformat=&language=2&shorttexts=1", "archive"},
        {"/reports?userkey=&language=2&filter=&datetimeformat=&count=10&skip=now&before=1", "reports"},
        {"/security?action=login&username=operator&password=op-1234", "user"},
        {"/deviceinfo", "deviceinfo"},
    };
    // The cases share one simulator, so an earlier request can change state a later one reads. The
    // login row, for example, leaves a logged-in operator behind.
    for (const SRootCase& c : cases)
    {
        const DevSim_SResponse response = sim.Answer(c.m_pszPath);
        EXPECT_EQ(response.m_nStatus, 200) << c.m_pszPath;
        EXPECT_EQ(sim.Document(c.m_pszPath).m_sName, c.m_pszRoot) << c.m_pszPath;
    }
    // A framework number with no language behind it gives 404 with a reason phrase of its own,
    // rather than an empty document.
    const DevSim_SResponse missing = sim.Answer("/framework/3.xml");
    EXPECT_EQ(missing.m_nStatus, 404);
    EXPECT_EQ(missing.m_sReason, "Language not available");
}

TEST(DeviceDocuments, FrameworkCarriesLanguagesTextsAndRights)
{
    Test_CSimulator sim;
    const Test_SXmlNode de = sim.Document("/framework/2.xml");
    // The ack level the framework announces must be the same constant the device uses when it
    // checks an acknowledgement.
    EXPECT_EQ(de.Attr("alarmacklevel"), std::to_string(DEVSIM_ALARM_ACK_LEVEL));
    EXPECT_EQ(de.Attr("datetimeformat"), "dd.mm.yyyy hh:mm:ss");
    ASSERT_NE(de.Child("languages"), nullptr);
    EXPECT_EQ(de.Child("languages")->Children("language").size(), 2u);
    // The texts are collected into a name-to-value map so that lookups do not depend on their
    // order in the document. Note that the operator[] used below inserts an empty value for a
    // missing name, which is why the second check uses count.
    std::map<std::string, std::string> texts;
    for (const Test_SXmlNode* text : de.Child("texts")->Children("text"))
        texts[text->Attr("name")] = text->Attr("value");
    EXPECT_EQ(texts["close"], "Schließen");
    EXPECT_EQ(texts.count("reconnecting"), 1u);
}

// The unit ids carry their kind in the top byte. The test checks that kinds 0 to 4 all occur, that
// ids past that range occur too, and that the valve's two values are listed 1 before 0.
TEST(DeviceDocuments, UnitsHoldEveryKindAndTwoStateEnumerationsListOneFirst)
{
    Test_CSimulator sim;
    const Test_SXmlNode units = sim.Document("/units?userkey=&language=1&type=6");
    std::set<uint32_t> kinds;
    std::vector<std::string> valveValues;
    for (const Test_SXmlNode* unit : units.Children("unit"))
    {
        const uint32_t id = static_cast<uint32_t>(std::stoul(unit->Attr("id")));
        // Any id up to 0x04FFFFFF is bucketed by its top byte, and anything larger falls into 255.
        // For example, 0x02000007 gives 2 and 0x05000001 gives 255.
        kinds.insert(id > 0x04FFFFFF ? 255 : id >> 24);
        // The valve's enumeration values are the units whose parentid is the valve unit's id. They
        // are kept in document order, so the assertion below also checks their order.
        if (unit->Attr("parentid") == std::to_string(DEVSIM_UNIT_VALVE))
            valveValues.push_back(unit->Attr("value"));
    }
    EXPECT_EQ(kinds, (std::set<uint32_t>{0, 1, 2, 3, 4, 255}));
    EXPECT_EQ(valveValues, (std::vector<std::string>{"1", "0"}));
}

TEST(DeviceDocuments, NavigationHasEveryPageTypeUnderFolders)
{
    Test_CSimulator sim;
    const Test_SXmlNode nav = sim.Document("/navigation?userkey=&language=1");
    ASSERT_EQ(nav.Children("folderpage").size(), 1u);
    std::set<std::string> types;
    // The walk is a std::function rather than a plain lambda because it calls itself. It captures
    // itself and the set by reference, and it records the element name of every descendant at any
    // depth.
    std::function<void(const Test_SXmlNode&)> walk = [&](const Test_SXmlNode& node) {
        for (const Test_SXmlNode& child : node.m_children)
        {
            types.insert(child.m_sName);
            walk(child);
        }
    };
    walk(nav);
    EXPECT_EQ(types, (std::set<std::string>{"folderpage", "tagpage", "alarmpage", "reportpage", "logpage", "histdatapage"}));
    // The navigation document's cacheid must equal the one the dashboard reports for navigation.
    // The two paths have to agree on it.
    EXPECT_EQ(nav.Attr("cacheid"), sim.Document("/dashboard?userkey=").Child("navigation")->Attr("cacheid"));
}

// Reconfiguring goes through the control path over a real connection (Get), while the documents
// are read straight from the simulator. Both act on the same device.
TEST(DeviceDocuments, ReconfigureChangesSignatureAndNavigationCacheId)
{
    Test_CSimulator sim;
    const Test_SXmlNode before = sim.Document("/dashboard?userkey=");
    // The reply is ignored here. The assertions below are what show the reconfigure took effect.
    sim.Get("/_sim/reconfigure");
    const Test_SXmlNode after = sim.Document("/dashboard?userkey=");
    EXPECT_NE(before.Attr("signature"), after.Attr("signature"));
    EXPECT_NE(before.Child("navigation")->Attr("cacheid"), after.Child("navigation")->Attr("cacheid"));
    // After the change, the navigation document and the dashboard still agree on the new cacheid.
    EXPECT_EQ(sim.Document("/navigation?userkey=&language=1").Attr("cacheid"), after.Child("navigation")->Attr("cacheid"));
}

TEST(DeviceSecurity, LoginsAreAcceptedRefusedOrLocked)
{
    struct SCase
    {
        const char* m_pszUser;
        const char* m_pszPassword;
        const char* m_pszAuthenticated;
        const char* m_pszLevel;
    };
    // The authenticated values are 1 for a login with a level, 0 for a refusal, and 2 for the two
    // accounts that get neither level nor key. The admin rows show that only the exact password
    // bytes log in. The nightshift rows show that a '+' survives encoding instead of turning into
    // a blank.
    const SCase cases[] = {
        {"operator", "op-1234", "1", "1"},
        {"engineer", "Eng 2026!", "1", "2"},
        {"admin", "\xC3\x84" "dmin#&+%", "1", "3"},
        {"admin", "Admin#&+%", "0", "0"},
        {"service", "service", "2", "0"},
        {"nightshift", "Night & day +1", "2", "0"},
        {"nightshift", "Night & day 1", "0", "0"},
        {"nobody", "", "0", "0"},
    };
    Test_CSimulator sim;
    // Every case is a separate login against the same simulator, so a refused attempt must not
    // block a later correct one.
    for (const SCase& c : cases)
    {
        const Test_SXmlNode user = sim.Document("/security?language=2&action=login&username=" + Enc(c.m_pszUser) +
                                                "&password=" + Enc(c.m_pszPassword));
        EXPECT_EQ(user.Attr("authenticated"), c.m_pszAuthenticated) << c.m_pszUser;
        EXPECT_EQ(user.Attr("userlevel"), c.m_pszLevel) << c.m_pszUser;
        // A non-empty user key is present exactly when the login was accepted with 1. A refusal or
        // a 2 carries no key.
        EXPECT_EQ(user.Has("userkey") && !user.Attr("userkey").empty(), std::string(c.m_pszAuthenticated) == "1");
        if (std::string(c.m_pszAuthenticated) != "1")
        {
            // Every login that did not fully succeed must explain itself in a message attribute.
            EXPECT_FALSE(user.Attr("message").empty());
        }
    }
    // An action the security path does not know is a bad request (400), not a refused login.
    EXPECT_EQ(sim.Answer("/security?action=dance").m_nStatus, 400);
}

TEST(DeviceSecurity, DashboardFlagsUnknownExpiredAndLoggedOutKeys)
{
    Test_CSimulator sim;
    // The helper reads the dashboard's security flag for a key. The key is encoded so that made-up
    // keys with odd characters still arrive whole.
    auto invalid = [&](const std::string& key) {
        return sim.Document("/dashboard?userkey=" + Enc(key)).Child("security")->Attr("invaliduserkey");
    };
    const std::string key = sim.Login("operator", "op-1234");
    // An empty key means anonymous and is not flagged. Only a key the device does not hold (made
    // up, logged out or expired) reads 1.
    EXPECT_EQ(invalid(""), "0");
    EXPECT_EQ(invalid(key), "0");
    EXPECT_EQ(invalid("K-made-up"), "1");
    // The logout reply is not checked. The next line shows its effect through the dashboard.
    sim.Answer("/security?action=logout&userkey=" + Enc(key) + "&auto=1");
    EXPECT_EQ(invalid(key), "1");
    const std::string second = sim.Login("operator", "op-1234");
    // Expiring goes through the control path and affects every key held, so a key obtained after
    // the logout is invalid as well.
    sim.Get("/_sim/expirekeys");
    EXPECT_EQ(invalid(second), "1");
}

TEST(DeviceTags, FirstPollHasEveryFieldAndLaterPollsOnlyValues)
{
    Test_CSimulator sim;
    // The ids are asked in the order 106, 999, 109. The answer keeps that order and that count,
    // and uses index to give each entry's place in the request.
    const Test_SXmlNode first = sim.Document("/tags?userkey=&language=1&fields=925301&idfilter=" + Enc("106,999,109") +
                                             "&units=&formats=&options=4");
    const auto tags = first.Children("tag");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]->Attr("index"), "0");
    EXPECT_EQ(tags[0]->Attr("value"), "Open"); // an enumeration shows its value's text
    EXPECT_EQ(tags[0]->Attr("level"), "2");
    EXPECT_EQ(tags[0]->Attr("unitid"), std::to_string(DEVSIM_UNIT_VALVE));
    EXPECT_EQ(tags[1]->Attr("index"), "1"); // an unknown id keeps its place
    EXPECT_EQ(tags[1]->Attr("level"), "-1");
    EXPECT_EQ(tags[2]->Attr("value"), "FT-101 <A> & B");
    // Only the first poll, which asked for every field, is checked for the descriptive attributes.
    // The later poll below must leave them out.
    for (const char* attr : {"id", "text", "shorttext", "desc", "name", "unit", "format", "writable"})
        EXPECT_TRUE(tags[0]->Has(attr)) << attr;

    // The second poll sends back the first answer's cacheid and a narrower field set, in language
    // 2. The value is translated, and text and level are absent.
    const Test_SXmlNode later = sim.Document("/tags?userkey=&language=2&cacheid=" + first.Attr("cacheid") +
                                             "&fields=513&idfilter=106&units=&formats=&options=4");
    ASSERT_EQ(later.Children("tag").size(), 1u);
    const Test_SXmlNode& tag = *later.Children("tag")[0];
    EXPECT_EQ(tag.Attr("value"), "Offen");
    EXPECT_FALSE(tag.Has("text"));
    EXPECT_FALSE(tag.Has("level"));
}

TEST(DeviceTags, PositionUnitsConvertAndFormatsApply)
{
    Test_CSimulator sim;
    // The reference temperature stays at 15 °C.
    const std::string units = Enc(std::to_string(DEVSIM_UNIT_KELVIN) + ",0," + std::to_string(DEVSIM_UNIT_DEGF) + "," +
                                  std::to_string(DEVSIM_UNIT_BAR));
    // The formats list is split on ';' into 0.00, empty, 0.0 and empty, one per position. Worked
    // through: 15 °C plus 273.15 gives 288.15 K in 0.00, and 15 × 9/5 + 32 gives 59 °F in 0.0.
    const Test_SXmlNode doc = sim.Document("/tags?userkey=&language=1&fields=925301&idfilter=" + Enc("403,403,403,403") +
                                           "&units=" + units + "&formats=" + Enc("0.00;;0.0;") + "&options=4");
    const auto tags = doc.Children("tag");
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0]->Attr("value"), "288.15");
    EXPECT_EQ(tags[0]->Attr("unit"), "K");
    EXPECT_EQ(tags[1]->Attr("value"), "15.00");
    EXPECT_EQ(tags[2]->Attr("value"), "59.0");
    EXPECT_EQ(tags[2]->Attr("unit"), "°F");
    EXPECT_EQ(tags[3]->Attr("unit"), "°C"); // another quantity's unit is ignored

    // The tag edit's format arrives as Base64 (here "0.0000").
    const Test_SXmlNode edit = sim.Document("/tags?userkey=&language=1&fields=925301&idfilter=403&units=0&formats=" +
                                            Enc("MC4wMDAw"));
    // With units=0 the tag stays in °C, and the single format gives the reading four decimals.
    EXPECT_EQ(edit.Children("tag")[0]->Attr("value"), "15.0000");
}

TEST(DeviceTags, HugeIdRangesAreBoundedAndBadListsRefused)
{
    Test_CSimulator sim;
    // A range as wide as the integer allows is cut to 512 tags instead of being refused. A
    // reversed range such as 9-5 just selects nothing.
    EXPECT_EQ(sim.Document("/tags?userkey=&language=1&fields=1&idfilter=" + Enc("0-2147483647")).Children("tag").size(), 512u);
    EXPECT_EQ(sim.Document("/tags?userkey=&language=1&fields=1&idfilter=" + Enc("9-5")).Children("tag").size(), 0u);
    // A list entry that is not a number refuses the whole request with 400, and the reason phrase
    // names the parameter.
    const DevSim_SResponse bad = sim.Answer("/tags?userkey=&language=1&idfilter=" + Enc("2,x"));
    EXPECT_EQ(bad.m_nStatus, 400);
    EXPECT_EQ(bad.m_sReason, "Invalid idfilter");
}

// A device with a fault in its lookup of one tag, for the tag edit display's tests: the asked
// tag, its neighbour, the whole list, nothing, or the tag twice with two values. A list of
// several ids is answered as asked in every mode.
TEST(DeviceTags, OneTagAnswersFollowTheLookupFault)
{
    // Each mode name is paired with the ids the device must answer for a request of tag 108 alone.
    struct SCase
    {
        const char* m_pszMode;
        std::vector<std::string> m_ids; // of the answer to idfilter=108
    };
    std::vector<std::string> every;
    // For the all mode the expected list is the device's whole tag table, in table order.
    for (int i = 0; i < g_DevSim_TagCount; ++i)
        every.push_back(std::to_string(g_DevSim_Tags[i].m_nId));
    const SCase cases[] = {
        {"asked", {"108"}}, {"neighbour", {"109"}}, {"all", every}, {"none", {}}, {"twice", {"108", "108"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszMode);
        DevSim_SOptions options;
        options.m_nPort = 0;
        // The mode name is parsed into the device options before the simulator is built. The check
        // at the end of the test shows that an unknown name returns false and leaves the value
        // untouched.
        ASSERT_TRUE(DevSim_CDevice::ParseOneTagAnswer(c.m_pszMode, options.m_device.m_nOneTagAnswer));
        Test_CSimulator sim(options);
        // The document holds the nodes the list points to.
        const Test_SXmlNode answer =
            sim.Document("/tags?userkey=&language=1&fields=925301&idfilter=108&units=0&formats=");
        const auto tags = answer.Children("tag");
        std::vector<std::string> ids;
        for (const Test_SXmlNode* pTag : tags)
            ids.push_back(pTag->Attr("id"));
        EXPECT_EQ(ids, c.m_ids);
        // Only the twice mode yields two entries, and its two copies of tag 108 must differ in
        // value.
        if (ids.size() == 2)
        {
            EXPECT_NE(tags[0]->Attr("value"), tags[1]->Attr("value"));
        }
        // However the single-tag lookup is faulted, a two-id list is still answered with exactly
        // two tags.
        EXPECT_EQ(sim.Document("/tags?userkey=&language=1&fields=1&idfilter=" + Enc("108,109")).Children("tag").size(), 2u);
    }
    int32_t nAnswer = DEVSIM_ONETAG_ASKED;
    EXPECT_FALSE(DevSim_CDevice::ParseOneTagAnswer("other", nAnswer));
    EXPECT_EQ(nAnswer, DEVSIM_ONETAG_ASKED);
}

TEST(DeviceTags, WritesTakeEffectOrAreRefusedWithAReason)
{
    Test_CSimulator sim;
    // Three keys of rising level are taken up front. The case table below uses them, so the logins
    // must come first.
    const std::string op = sim.Login("operator", "op-1234");
    const std::string eng = sim.Login("engineer", "Eng 2026!");
    const std::string admin = sim.Login("admin", "\xC3\x84" "dmin#&+%");
    struct SCase
    {
        std::string m_sKey;
        std::string m_sQuery;
        int m_nStatus;
        const char* m_pszReason;
    };
    // The cases run in order on one simulator. The refusals come first and change nothing, and the
    // four accepted writes at the end set the values read back after the loop.
    const SCase cases[] = {
        {"", "tag108=7", 403, "Not logged in"},
        {"K-made-up", "tag108=7", 403, "Invalid user key"},
        {op, "tag106=0", 403, "User level too low"},
        {eng, "tag101=5", 403, "Tag FR1 is read-only"},
        {eng, "tag108=500", 400, "Value out of range"},
        {eng, "tag108=seven", 400, "Invalid number"},
        {eng, "tag106=5", 400, "Invalid value"},
        {eng, "tag777=1", 404, "Unknown tag 777"},
        {admin, "tag401=3.5", 400, "Whole number expected"},
        {eng, "language=1", 400, "No tag to write"},
        {op, "tag108=7.25&unit108=" + std::to_string(DEVSIM_UNIT_M3H) + "&format108=", 200, ""},
        {eng, "tag106=0", 200, ""},
        {eng, "tag109=" + Enc("Run <1> & \xF0\x9D\x84\x9E"), 200, ""},
        {admin, "tag403=" + Enc("300") + "&unit403=" + std::to_string(DEVSIM_UNIT_KELVIN), 200, ""},
    };
    for (const SCase& c : cases)
    {
        // The key is encoded and the rest of the query is appended as written, because each case
        // already encoded the values that need it.
        const DevSim_SResponse r = sim.Answer("/writetags?userkey=" + Enc(c.m_sKey) + "&language=1&" + c.m_sQuery);
        EXPECT_EQ(r.m_nStatus, c.m_nStatus) << c.m_sQuery;
        EXPECT_EQ(r.m_sReason, c.m_pszReason) << c.m_sQuery;
    }
    // The values are read back in the order of the idfilter, so the index of each entry follows
    // 108, 106, 109, 403.
    const Test_SXmlNode doc = sim.Document("/tags?userkey=&language=1&fields=513&idfilter=" + Enc("108,106,109,403"));
    const auto tags = doc.Children("tag");
    ASSERT_EQ(tags.size(), 4u);
    // The operator's write of 7.25 was given in m³/h with an empty format. It is stored, then
    // shown through the tag's own one-decimal format, which rounds it to 7.3.
    EXPECT_EQ(tags[0]->Attr("value"), "7.3"); // shown through the tag's format "0.0"
    EXPECT_EQ(tags[1]->Attr("value"), "Closed");
    EXPECT_EQ(tags[2]->Attr("value"), "Run <1> & \xF0\x9D\x84\x9E");
    EXPECT_EQ(tags[3]->Attr("value"), "26.85");
}

TEST(DeviceTags, LockedSealRefusesHighLevelsAndRestartTagsSayTheyAre)
{
    Test_CSimulator sim;
    const std::string admin = sim.Login("admin", "\xC3\x84" "dmin#&+%");
    // Locking the seal goes through the control path. Afterwards the admin's write to tag 106 is
    // refused with the seal as the reason, while tag 108 is still written, so the lock applies per
    // tag.
    sim.Get("/_sim/seal?locked=1");
    EXPECT_EQ(sim.Document("/dashboard?userkey=").Child("seal")->Attr("locked"), "1");
    EXPECT_EQ(sim.Answer("/writetags?userkey=" + admin + "&language=1&tag106=0").m_sReason, "Seal is locked");
    EXPECT_EQ(sim.Answer("/writetags?userkey=" + admin + "&language=1&tag108=3").m_nStatus, 200);
    sim.Get("/_sim/seal?locked=0");
    // An accepted write answers with an XML tag list. A writable value of 2 here marks tag 401 as
    // one of the tags the test name calls restart tags.
    const Test_SXmlNode written = sim.Document("/writetags?userkey=" + admin + "&language=1&tag401=20");
    EXPECT_EQ(written.Children("tag")[0]->Attr("writable"), "2");
}

TEST(DeviceTags, ResetCommandZeroesTheTotal)
{
    Test_CSimulator sim;
    const std::string admin = sim.Login("admin", "\xC3\x84" "dmin#&+%");
    // The reset command accepts 1 only. A 0 is refused with 400.
    EXPECT_EQ(sim.Answer("/writetags?userkey=" + admin + "&language=1&tag110=0").m_nStatus, 400);
    EXPECT_EQ(sim.Answer("/writetags?userkey=" + admin + "&language=1&tag110=1").m_nStatus, 200);
    // The total, tag 102, is read back through stol, so its value must start with digits. After
    // the reset it must be below 1000.
    const std::string total = sim.Document("/tags?userkey=&fields=513&idfilter=102").Children("tag")[0]->Attr("value");
    EXPECT_LT(std::stol(total), 1000);
}

TEST(DeviceAlarms, EveryStateIsListedAndAcknowledgingChangesTheCacheId)
{
    Test_CSimulator sim;
    // The field set 131349 is used for every alarm list in this file, with the encoded date mask
    // as its time format.
    const std::string list = "/alarms?userkey=&language=1&filter=&sortorder=&fields=131349&datetimeformat=" + DATE_MASK;
    const Test_SXmlNode before = sim.Document(list);
    std::set<std::string> states;
    for (const Test_SXmlNode* alarm : before.Children("alarm"))
        states.insert(alarm->Attr("state"));
    // disabled, suppressed, active acked and unacked, inactive acked and unacked
    for (const char* state : {"16", "5", "3", "1", "2"})
        EXPECT_EQ(states.count(state), 1u) << state;

    const std::string op = sim.Login("operator", "op-1234");
    // Acknowledging without a key is refused before the id is looked at. An unknown id with a
    // valid key gives 404.
    EXPECT_EQ(sim.Answer("/ackalarms?userkey=&language=1&idfilter=3").m_sReason, "Not logged in");
    EXPECT_EQ(sim.Answer("/ackalarms?userkey=" + op + "&language=1&idfilter=99").m_nStatus, 404);
    EXPECT_EQ(sim.Answer("/ackalarms?userkey=" + op + "&language=1&idfilter=3").m_nStatus, 200);
    // ID%3D3 is the filter ID=3, encoded by hand, and it narrows the list to the one alarm just
    // acknowledged. Its state reads 3, which StateWord below calls active_acked.
    const Test_SXmlNode one = sim.Document("/alarms?userkey=&language=1&filter=ID%3D3&fields=131349&datetimeformat=");
    ASSERT_EQ(one.Children("alarm").size(), 1u);
    EXPECT_EQ(one.Children("alarm")[0]->Attr("state"), "3");
    const Test_SXmlNode after = sim.Document(list);
    EXPECT_NE(after.Attr("cacheid"), before.Attr("cacheid"));

    // Leaving out idfilter acknowledges every alarm. The dashboard's unacked count then drops to
    // 0.
    sim.Answer("/ackalarms?userkey=" + op + "&language=1");
    EXPECT_EQ(sim.Document("/dashboard?userkey=").Child("alarmindicator")->Attr("unackedcount"), "0");
}

namespace
{
// The alarms display's reading of a state word: the first bit that matches.
std::string StateWord(const std::string& state)
{
    // The bits are tested in priority order, so one word wins even when several bits are set. For
    // example, 16 gives disabled, 5 has 0x04 set and gives suppressed before the 0x01 test is
    // reached, 3 gives active_acked, 2 gives inactive_acked, and 0 gives inactive_unacked.
    const int64_t bits = std::stoll(state);
    if (bits & 0x10)
        return "disabled";
    if (bits & 0x04)
        return "suppressed";
    if ((bits & 0x03) == 0x03)
        return "active_acked";
    if (bits & 0x01)
        return "active_unacked";
    if (bits & 0x02)
        return "inactive_acked";
    return "inactive_unacked";
}

// A device whose clock stands still, so alarm 1 (which follows the flow) keeps its state and no
// routine event or record arrives while a test reads.
DevSim_SOptions StillOptions()
{
    DevSim_SOptions options;
    // The device clock is held at this fixed value. Later tests move it with SetFixedTime and
    // AdvanceClock, and the burst test uses the value one below it.
    options.m_device.m_nFixedTime = 1781515800;
    return options;
}

// This is the unsorted full alarm list in the date mask. It stays constant, and the sorting test
// further down edits a copy of it.
const std::string ALARM_LIST =
    "/alarms?userkey=&language=1&filter=&sortorder=&fields=131349&datetimeformat=" + DATE_MASK;

// The map is keyed by the id text, so its order is lexicographic. The ack test compares whole
// maps, so that order does not matter there.
std::map<std::string, std::string> AlarmStates(Test_CSimulator& sim)
{
    std::map<std::string, std::string> states; // id -> state word
    const Test_SXmlNode list = sim.Document(ALARM_LIST);
    for (const Test_SXmlNode* alarm : list.Children("alarm"))
        states[alarm->Attr("id")] = StateWord(alarm->Attr("state"));
    return states;
}

// These are the dashboard's four alarm-indicator counts, kept as text. The defaulted == and the <<
// below let EXPECT_EQ compare two of them and print both on failure.
struct SIndicator
{
    std::string m_sActive, m_sUnacked, m_sActiveUnacked, m_sBlink;
    bool operator==(const SIndicator&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SIndicator& i)
{
    return out << i.m_sActive << "/" << i.m_sUnacked << "/" << i.m_sActiveUnacked << " blink " << i.m_sBlink;
}

SIndicator Indicator(Test_CSimulator& sim)
{
    const Test_SXmlNode dashboard = sim.Document("/dashboard?userkey=");
    const Test_SXmlNode* i = dashboard.Child("alarmindicator");
    // When the dashboard has no indicator element, all four fields stay empty, and any expectation
    // with counts then fails.
    if (!i)
        return {};
    // The field order is active, unacked, active-and-unacked, then blink. So {"3","4","2","1"}
    // means 3 active, 4 unacked, 2 of them both, and blinking.
    return {i->Attr("activecount"), i->Attr("unackedcount"), i->Attr("activeunackedcount"), i->Attr("blink")};
}
} // namespace

TEST(DeviceAlarms, MorePagesThanOneHoldEveryStateWordWhileTheIndicatorKeepsItsCounts)
{
    Test_CSimulator sim(StillOptions());
    const std::map<std::string, std::string> states = AlarmStates(sim);
    // A still clock keeps every alarm in its starting state, so the per-word counts below are
    // stable from one read to the next.
    EXPECT_GE(states.size(), 20u);
    std::map<std::string, int> perWord;
    for (const auto& entry : states)
        ++perWord[entry.second];
    for (const char* word :
         {"disabled", "suppressed", "active_acked", "active_unacked", "inactive_acked", "inactive_unacked"})
        EXPECT_GE(perWord[word], 1) << word;
    // Suppressed and disabled alarms do not count; the display tests' pictures show 3 (4).
    EXPECT_EQ(Indicator(sim), (SIndicator{"3", "4", "2", "1"}));
    // Every alarm with the time of its last change, the newest first.
    const Test_SXmlNode list = sim.Document(std::string(ALARM_LIST).replace(ALARM_LIST.find("sortorder=") + 10, 0, "timedesc"));
    std::vector<std::string> order;
    for (const Test_SXmlNode* alarm : list.Children("alarm"))
        order.push_back(alarm->Attr("id"));
    // With sorting by time of last change, newest first, alarm 8 must lead and alarm 22 must come
    // last.
    EXPECT_EQ(order.front(), "8");
    EXPECT_EQ(order.back(), "22");
}

namespace
{
// One acknowledgement case: the request, its status, the alarms whose state word changes, and the
// indicator afterwards.
struct SAckCase
{
    const char* m_pszName;
    // The changed map lists only the alarms whose state moves. Every other alarm must keep the
    // word it had before.
    const char* m_pszIdFilter; // null: acknowledge all
    int m_nStatus;
    std::map<std::string, std::string> m_changed; // alarm id -> state word afterwards
    SIndicator m_indicator;
};
} // namespace

// Alarm 1 follows the live flow of run 1, which is above 880 m³/h a minute after the start; a
// device with steady alarms keeps it as it started and logs nothing of it.
TEST(DeviceAlarms, TheFlowAlarmFollowsTheLiveFlowUnlessAlarmsAreSteady)
{
    // The same steps run once with the flow alarm following the flow and once steady. Only the
    // expected state after the clock moves, and the newest log text, differ between the two.
    for (const bool bFollows : {true, false})
    {
        SCOPED_TRACE(bFollows ? "following the flow" : "steady");
        DevSim_SOptions options = StillOptions();
        options.m_device.m_bAlarmFollowsFlow = bFollows;
        options.m_device.m_nEventPeriodS = 0;
        Test_CSimulator sim(options);
        EXPECT_EQ(AlarmStates(sim)["1"], "inactive_unacked");
        // Moving the held clock 60 seconds on takes the flow past the point where alarm 1 comes.
        // It does so only when the alarm follows the flow.
        sim.Sim().GetDevice().SetFixedTime(options.m_device.m_nFixedTime + 60);
        EXPECT_EQ(AlarmStates(sim)["1"], bFollows ? "active_unacked" : "inactive_unacked");
        const Test_SXmlNode newest =
            sim.Document("/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=1&chrondir=0");
        ASSERT_EQ(newest.Children("log").size(), 1u);
        // The newest single log entry must be the alarm's coming exactly when the alarm follows
        // the flow. A steady device must log something else as its newest entry.
        EXPECT_EQ(newest.Children("log")[0]->Attr("text") == "Alarm came: High flow run 1", bFollows)
            << newest.Children("log")[0]->Attr("text");
    }
}

TEST(DeviceAlarms, AcknowledgingOneOrAllChangesStatesCacheIdAndIndicator)
{
    // The counts are traced against the starting indicator of 3, 4, 2 and 1. Acknowledging 3,
    // which is active and unacked, takes unacked to 3 and active-unacked to 1. Acknowledging 4,
    // which is inactive, lowers only unacked. Acknowledging all leaves 3 active and clears the
    // rest, blink included.
    const SAckCase cases[] = {
        {"active unacked", "3", 200, {{"3", "active_acked"}}, {"3", "3", "1", "1"}},
        {"inactive unacked", "4", 200, {{"4", "inactive_acked"}}, {"3", "3", "2", "1"}},
        {"already acked changes nothing", "2", 200, {}, {"3", "4", "2", "1"}},
        {"disabled is refused", "22", 409, {}, {"3", "4", "2", "1"}},
        {"disabled and acknowledged changes nothing", "21", 200, {}, {"3", "4", "2", "1"}},
        {"suppressed is acknowledged", "17", 200, {{"17", "suppressed"}}, {"3", "4", "2", "1"}},
        {"unknown alarm", "99", 404, {}, {"3", "4", "2", "1"}},
        {"all", nullptr, 200, {{"1", "inactive_acked"}, {"3", "active_acked"}, {"4", "inactive_acked"}, {"8", "active_acked"}},
         {"3", "0", "0", "0"}},
    };
    for (const SAckCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // Each case gets a fresh still simulator, so one case's acknowledgement cannot leak into
        // the expectations of the next.
        Test_CSimulator sim(StillOptions());
        const std::map<std::string, std::string> before = AlarmStates(sim);
        const std::string cacheId = sim.Document(ALARM_LIST).Attr("cacheid");
        const std::string op = sim.Login("operator", "op-1234");
        const std::string ack =
            "/ackalarms?userkey=" + op + "&language=1" + (c.m_pszIdFilter ? std::string("&idfilter=") + c.m_pszIdFilter : "");
        // Acknowledging takes a logged-in user of the acknowledge level.
        EXPECT_EQ(sim.Answer("/ackalarms?userkey=&language=1").m_nStatus, 403);
        EXPECT_EQ(sim.Answer(ack).m_nStatus, c.m_nStatus);

        // The expected states are the states before, with only the listed alarms overwritten.
        std::map<std::string, std::string> expected = before;
        for (const auto& change : c.m_changed)
            expected[change.first] = change.second;
        EXPECT_EQ(AlarmStates(sim), expected);
        EXPECT_EQ(Indicator(sim), c.m_indicator);
        // The list's cache id moves exactly when a state did, so the display rebuilds then only.
        EXPECT_EQ(sim.Document(ALARM_LIST).Attr("cacheid") != cacheId, !c.m_changed.empty());
    }
}

// The loop pages older from the newest chunk until the device reports the end, with a guard of 50
// pages. It records each chunk's size and checks that the iterators' time ranges step strictly
// downward.
TEST(DeviceLogs, TheHistoryFillsMoreThanFourChunksNewestFirst)
{
    Test_CSimulator sim(StillOptions());
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=100";
    Test_SXmlNode page = sim.Document(base + "&chrondir=0");
    std::vector<size_t> chunks;
    // The value starts at the largest int64, so the first page's newest stamp always passes the
    // strict comparison.
    int64_t previousOldest = INT64_MAX;
    for (int guard = 0; guard < 50; ++guard)
    {
        chunks.push_back(page.Children("log").size());
        // "E+<newest>+<oldest>": each chunk lies wholly before the one shown above it.
        const std::string iterator = page.Attr("iterator");
        // The search starts at index 2, skipping "E+", to find the second '+'. For "E+120+21" it
        // lands on 5, giving newest "120" from substr(2, 3) and oldest "21" from substr(6).
        const size_t second = iterator.find('+', 2);
        ASSERT_EQ(iterator.compare(0, 2, "E+"), 0) << iterator;
        ASSERT_NE(second, std::string::npos) << iterator;
        const int64_t newest = std::stoll(iterator.substr(2, second - 2));
        const int64_t oldest = std::stoll(iterator.substr(second + 1));
        EXPECT_GE(newest, oldest);
        // The comparison is strict: a chunk's newest stamp must lie below the previous chunk's
        // oldest, so chunks never share an event.
        EXPECT_LT(newest, previousOldest);
        previousOldest = oldest;
        // The chunk is recorded before the end check, so the last, possibly partial, chunk is
        // counted too.
        if (page.Attr("endreached") == "1")
            break;
        page = sim.Document(base + "&chrondir=0&iterator=" + Enc(iterator));
    }
    // There must be at least five chunks, with every chunk but the last a full 100. The total of
    // at least 450 then also needs the last chunk or further chunks to add 50 or more.
    ASSERT_GE(chunks.size(), 5u);
    size_t total = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        total += chunks[i];
        if (i + 1 < chunks.size())
        {
            EXPECT_EQ(chunks[i], 100u) << "chunk " << i;
        }
    }
    EXPECT_GE(total, 450u);
}

TEST(DeviceLogs, IteratorsPageOlderAndNewerWithoutGapsOrRepeats)
{
    DevSim_SOptions options;
    options.m_device.m_nEventPeriodS = 0;
    Test_CSimulator sim(options);
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=100";
    Test_SXmlNode page = sim.Document(base + "&chrondir=0");
    // The first page's iterator is kept aside. The second half of the test asks with it for events
    // newer than that page.
    const std::string newest = page.Attr("iterator");
    std::vector<std::string> seen;
    int pages = 1;
    // The loop pages older until endreached turns 1, and there must be more than two pages in all.
    while (page.Attr("endreached") == "0" && pages < 50)
    {
        for (const Test_SXmlNode* log : page.Children("log"))
            seen.push_back(log->Attr("time") + log->Attr("text"));
        page = sim.Document(base + "&chrondir=0&iterator=" + Enc(page.Attr("iterator")));
        ++pages;
    }
    EXPECT_EQ(page.Attr("endreached"), "1");
    EXPECT_GT(pages, 2);

    // Newer than the first page: nothing yet, then exactly the events added since.
    const Test_SXmlNode none = sim.Document(base + "&chrondir=1&iterator=" + Enc(newest));
    EXPECT_EQ(none.Children("log").size(), 0u);
    EXPECT_EQ(none.Attr("endreached"), "1");
    // Two events are added through the control path. The first text holds '&' and angle brackets,
    // which must survive both the query and the XML.
    sim.Get("/_sim/event?text=" + Enc("Door & <gate> opened"));
    sim.Get("/_sim/event?text=second");
    const Test_SXmlNode fresh = sim.Document(base + "&chrondir=1&iterator=" + Enc(newest));
    ASSERT_EQ(fresh.Children("log").size(), 2u);
    EXPECT_EQ(fresh.Children("log")[0]->Attr("text"), "second"); // newest first
    EXPECT_EQ(fresh.Children("log")[1]->Attr("text"), "Door & <gate> opened");

    // A '+' that arrived raw became a blank: the iterator is refused, not misread.
    EXPECT_EQ(sim.Answer(base + "&chrondir=0&iterator=" + newest).m_sReason, "Invalid iterator");
}

// A held clock stamps every event with the moment it was held; released, it runs on.
TEST(DeviceLogs, AHeldClockStandsStill)
{
    // The sleeps of 1100 ms cross a whole second, since the date mask shows seconds. Two stamps
    // can therefore differ only if the clock ran.
    Test_CSimulator sim;
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=2&chrondir=0";
    ASSERT_EQ(sim.Get("/_sim/clock?hold=1").m_nStatus, 200u);
    sim.Get("/_sim/event?text=first");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    sim.Get("/_sim/event?text=second");
    Test_SXmlNode held = sim.Document(base);
    ASSERT_EQ(held.Children("log").size(), 2u);
    // Under hold, first and second get the same stamp even though more than a second passed
    // between them.
    EXPECT_EQ(held.Children("log")[0]->Attr("time"), held.Children("log")[1]->Attr("time"));

    ASSERT_EQ(sim.Get("/_sim/clock?hold=0").m_nStatus, 200u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    sim.Get("/_sim/event?text=third");
    Test_SXmlNode running = sim.Document(base);
    ASSERT_EQ(running.Children("log").size(), 2u);
    // Once released, the clock runs: second and third, with a sleep between them, carry different
    // stamps.
    EXPECT_NE(running.Children("log")[0]->Attr("time"), running.Children("log")[1]->Attr("time"));

    // Advanced, the clock stands a second on: events a second apart, as a test places them.
    ASSERT_EQ(sim.Get("/_sim/clock?advance=1").m_nStatus, 200u);
    sim.Get("/_sim/event?text=fourth");
    ASSERT_EQ(sim.Get("/_sim/clock?advance=1").m_nStatus, 200u);
    sim.Get("/_sim/event?text=fifth");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    sim.Get("/_sim/event?text=sixth");
    Test_SXmlNode set = sim.Document("/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=3&chrondir=0");
    ASSERT_EQ(set.Children("log").size(), 3u);
    // Read newest first, the list is sixth, fifth, fourth. Sixth matches fifth although 1.1 s
    // passed, so an advanced clock stays held. Fourth is a second behind fifth.
    EXPECT_EQ(set.Children("log")[0]->Attr("time"), set.Children("log")[1]->Attr("time"));
    EXPECT_NE(set.Children("log")[1]->Attr("time"), set.Children("log")[2]->Attr("time"));
}

// A shorter history ends within one chunk; a device that lists newer events oldest first
// gives the same events and the same iterator, only the other way round.
TEST(DeviceLogs, AShortHistoryAndNewerEventsOldestFirst)
{
    // The device is shortened to 30 history events and run in both orders of newer events, with
    // periodic events switched off through the event period option.
    for (const bool bOldestFirst : {false, true})
    {
        SCOPED_TRACE(bOldestFirst ? "oldest first" : "newest first");
        DevSim_SOptions options;
        options.m_device.m_nEventPeriodS = 0;
        options.m_device.m_nHistoryEvents = 30;
        options.m_device.m_bNewerOldestFirst = bOldestFirst;
        Test_CSimulator sim(options);
        const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK;
        const Test_SXmlNode all = sim.Document(base + "&max=100&chrondir=0");
        ASSERT_EQ(all.Children("log").size(), 30u);
        EXPECT_EQ(all.Attr("endreached"), "1");
        // The first chunk of ten holds events 0 to 9, newest first. Paging once older gives the
        // second chunk, 10 to 19, and that chunk's iterator is the base for the newer requests.
        const Test_SXmlNode older = sim.Document(base + "&max=10&chrondir=0&iterator=" + Enc(
                                                     sim.Document(base + "&max=10&chrondir=0").Attr("iterator")));
        const Test_SXmlNode newer = sim.Document(base + "&max=5&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
        ASSERT_EQ(newer.Children("log").size(), 5u);
        // The five just newer than the second chunk of ten are events 5 to 9 of the log.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(newer.Children("log")[bOldestFirst ? 4 - i : i]->Attr("time"), all.Children("log")[5 + i]->Attr("time"));
        const std::string iterator = newer.Attr("iterator");
        EXPECT_EQ(iterator.substr(0, 2), "E+");

        // The control path turns the order round; the same events come the other way.
        ASSERT_EQ(sim.Get(std::string("/_sim/logs?newer=") + (bOldestFirst ? "newest" : "oldest")).m_nStatus, 200u);
        const Test_SXmlNode turned = sim.Document(base + "&max=5&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
        ASSERT_EQ(turned.Children("log").size(), 5u);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(turned.Children("log")[4 - i]->Attr("time"), newer.Children("log")[i]->Attr("time"));
        EXPECT_EQ(turned.Attr("iterator"), iterator);
    }
    Test_CSimulator sim;
    // A newer value the control path does not know is refused with 400.
    EXPECT_EQ(sim.Get("/_sim/logs?newer=sideways").m_nStatus, 400u);
}

// Newest only: a chrondir 1 answer holds the newest max events newer than the iterator, the
// end reached, and the same iterator, asked with chrondir 0, gives the events between.
TEST(DeviceLogs, NewerNewestOnlyLeavesAGapTheIteratorFills)
{
    // With argc 0 the parser reads no arguments and leaves the options as they are. That run then
    // switches on newest-only through the control path instead of the flag.
    for (const bool bControl : {false, true})
    {
        SCOPED_TRACE(bControl ? "control path" : "command line");
        DevSim_SOptions options;
        options.m_device.m_nEventPeriodS = 0;
        options.m_device.m_nHistoryEvents = 30;
        const char* args[] = {"--newer-newest-only"};
        bool help = false;
        std::string error;
        ASSERT_TRUE(DevSim_ParseCommandLine(bControl ? 0 : 1, args, options, help, error));
        Test_CSimulator sim(options);
        if (bControl)
        {
            ASSERT_EQ(sim.Get("/_sim/logs?newer=newest-only").m_nStatus, 200u);
        }
        const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK;
        const Test_SXmlNode all = sim.Document(base + "&max=100&chrondir=0");
        ASSERT_EQ(all.Children("log").size(), 30u);
        const Test_SXmlNode older = sim.Document(base + "&max=10&chrondir=0&iterator=" + Enc(
                                                     sim.Document(base + "&max=10&chrondir=0").Attr("iterator")));
        // Ten events are newer than the second chunk of ten: the newest five of them come.
        const Test_SXmlNode newer = sim.Document(base + "&max=5&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
        ASSERT_EQ(newer.Children("log").size(), 5u);
        EXPECT_EQ(newer.Attr("endreached"), "1");
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(newer.Children("log")[i]->Attr("time"), all.Children("log")[i]->Attr("time"));
        // Older than them, newest first: the gap, then the chunk the operator had.
        const Test_SXmlNode gap = sim.Document(base + "&max=100&chrondir=0&iterator=" + Enc(newer.Attr("iterator")));
        ASSERT_EQ(gap.Children("log").size(), 25u);
        for (size_t i = 0; i < 25; ++i)
            EXPECT_EQ(gap.Children("log")[i]->Attr("time"), all.Children("log")[5 + i]->Attr("time"));
        // Fewer newer events than max: all of them.
        const Test_SXmlNode few = sim.Document(base + "&max=100&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
        EXPECT_EQ(few.Children("log").size(), 10u);

        // Switching back to plain newest gives the five just above the held chunk, 5 to 9, without
        // the end.
        ASSERT_EQ(sim.Get("/_sim/logs?newer=newest").m_nStatus, 200u);
        const Test_SXmlNode just = sim.Document(base + "&max=5&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
        ASSERT_EQ(just.Children("log").size(), 5u);
        EXPECT_EQ(just.Attr("endreached"), "0");
        EXPECT_EQ(just.Children("log")[0]->Attr("time"), all.Children("log")[5]->Attr("time"));
        EXPECT_EQ(just.Children("log")[4]->Attr("time"), all.Children("log")[9]->Attr("time"));
    }
}

// Newest only, oldest first, on a device that says the end is reached only when nothing newer
// was left out: the newest five of ten come oldest first without the end; all of them, with it.
TEST(DeviceLogs, NewerNewestOnlyOldestFirstEndsOnlyWhenAllCame)
{
    DevSim_SOptions options;
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_nHistoryEvents = 30;
    options.m_device.m_bNewerNewestOnly = true;
    options.m_device.m_bNewerOldestFirst = true;
    options.m_device.m_bNewerEndWhenAll = true;
    Test_CSimulator sim(options);
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK;
    const Test_SXmlNode all = sim.Document(base + "&max=100&chrondir=0");
    const Test_SXmlNode older = sim.Document(base + "&max=10&chrondir=0&iterator=" + Enc(
                                                 sim.Document(base + "&max=10&chrondir=0").Attr("iterator")));
    // The five newest of the ten, 0 to 4, come oldest first: index i holds event 4 − i. The end
    // stays 0 because five newer events were left out.
    const Test_SXmlNode newer = sim.Document(base + "&max=5&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
    ASSERT_EQ(newer.Children("log").size(), 5u);
    EXPECT_EQ(newer.Attr("endreached"), "0");
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(newer.Children("log")[i]->Attr("time"), all.Children("log")[4 - i]->Attr("time"));
    // With max 10 nothing is left out, so all ten come, oldest (event 9) first, with the end
    // reached.
    const Test_SXmlNode every = sim.Document(base + "&max=10&chrondir=1&iterator=" + Enc(older.Attr("iterator")));
    ASSERT_EQ(every.Children("log").size(), 10u);
    EXPECT_EQ(every.Attr("endreached"), "1");
    EXPECT_EQ(every.Children("log")[0]->Attr("time"), all.Children("log")[9]->Attr("time"));
}

// Faulty logs: a stuck device names the asked iterator again (either way); an endless one
// answers every request with a full chunk of events never sent before, a new iterator and
// never the end.
TEST(DeviceLogs, StuckAndEndlessLogs)
{
    DevSim_SOptions options;
    options.m_device.m_nEventPeriodS = 0;
    options.m_device.m_nHistoryEvents = 30;
    Test_CSimulator sim(options);
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=10";
    // The iterator of the first chunk is taken before the fault is switched on. The stuck checks
    // must name it back.
    const std::string iterator = sim.Document(base + "&chrondir=0").Attr("iterator");
    sim.Sim().GetDevice().SetLogsAnswer(DEVSIM_LOGS_STUCK);
    for (const char* chrondir : {"0", "1"})
    {
        // A stuck device returns the asked iterator unchanged in both directions.
        const Test_SXmlNode stuck = sim.Document(base + "&chrondir=" + chrondir + "&iterator=" + Enc(iterator));
        EXPECT_EQ(stuck.Attr("iterator"), iterator) << chrondir;
    }
    sim.Sim().GetDevice().SetLogsAnswer(DEVSIM_LOGS_ENDLESS);
    std::set<std::string> texts, iterators;
    for (int i = 0; i < 3; ++i)
    {
        // The three requests vary: no iterator, newer with one, and older with one. Every chunk
        // must be full and not at the end, and the set inserts must all succeed, so no iterator or
        // text repeats.
        const Test_SXmlNode endless = sim.Document(base + "&chrondir=" + (i == 1 ? "1" : "0") +
                                                   (i == 0 ? std::string() : "&iterator=" + Enc(iterator)));
        ASSERT_EQ(endless.Children("log").size(), 10u);
        EXPECT_EQ(endless.Attr("endreached"), "0");
        EXPECT_TRUE(iterators.insert(endless.Attr("iterator")).second);
        for (const auto* pLog : endless.Children("log"))
            EXPECT_TRUE(texts.insert(pLog->Attr("text")).second);
    }
}

// Cursor handles, from the command line or the control path: a ring of three gives a handle
// again with the fourth chunk after it, which it then names; a handle's life runs on the
// device's clock, after which the device refuses it, and forget=1 forgets every handle at once.
TEST(DeviceLogs, CursorHandlesAreReusedAndForgotten)
{
    // Both runs give a ring of three handles and a life of 60 s, once as four command-line words
    // and once through the control path.
    for (const bool bControl : {false, true})
    {
        SCOPED_TRACE(bControl ? "control path" : "command line");
        DevSim_SOptions options = StillOptions();
        options.m_device.m_nEventPeriodS = 0;
        const char* args[] = {"--log-handles", "3", "--log-handle-life", "60"};
        bool help = false;
        std::string error;
        ASSERT_TRUE(DevSim_ParseCommandLine(bControl ? 0 : 4, args, options, help, error)) << error;
        Test_CSimulator sim(options);
        if (bControl)
        {
            ASSERT_EQ(sim.Get("/_sim/logs?handles=3&life=60").m_nStatus, 200u);
        }
        const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=10&chrondir=0";
        // Five chunks are paged older one after another. The ring hands out C+0, C+1 and C+2, so
        // the fourth chunk's iterator is C+0 again.
        std::vector<Test_SXmlNode> chunks{sim.Document(base)};
        for (int i = 0; i < 4; ++i)
            chunks.push_back(sim.Document(base + "&iterator=" + Enc(chunks.back().Attr("iterator"))));
        EXPECT_EQ(chunks[0].Attr("iterator"), "C+0");
        EXPECT_EQ(chunks[1].Attr("iterator"), "C+1");
        EXPECT_EQ(chunks[3].Attr("iterator"), "C+0");
        // The chunks follow one another while each handle is fresh.
        for (size_t i = 1; i < chunks.size(); ++i)
            EXPECT_NE(chunks[i].Children("log")[0]->Attr("time"), chunks[i - 1].Children("log")[0]->Attr("time"));
        // C+0 now names the fourth chunk: asked with it, the device goes on below that one, not
        // below the first.
        const Test_SXmlNode reused = sim.Document(base + "&iterator=" + Enc("C+0"));
        EXPECT_EQ(reused.Children("log")[0]->Attr("time"), chunks[4].Children("log")[0]->Attr("time"));
        EXPECT_EQ(reused.Children("log")[9]->Attr("time"), chunks[4].Children("log")[9]->Attr("time"));

        // Forgotten after its life on the device's clock, or all at once.
        const std::string fresh = sim.Document(base).Attr("iterator");
        // The life runs on the device clock. At 59 seconds the handle is still accepted, and one
        // more second makes it invalid.
        sim.Sim().GetDevice().AdvanceClock(59);
        EXPECT_EQ(sim.Answer(base + "&iterator=" + Enc(fresh)).m_nStatus, 200);
        sim.Sim().GetDevice().AdvanceClock(1);
        const DevSim_SResponse expired = sim.Answer(base + "&iterator=" + Enc(fresh));
        EXPECT_EQ(expired.m_nStatus, 400);
        EXPECT_EQ(expired.m_sReason, "Invalid iterator");
        const std::string another = sim.Document(base).Attr("iterator");
        // forget=1 drops every handle at once. A handle never given, C+99 with its '+' encoded by
        // hand, is refused the same way.
        ASSERT_EQ(sim.Get("/_sim/logs?forget=1").m_nStatus, 200u);
        EXPECT_EQ(sim.Answer(base + "&iterator=" + Enc(another)).m_nStatus, 400);
        EXPECT_EQ(sim.Answer(base + "&iterator=C%2B99").m_nStatus, 400);
    }
    // Without a ring, handles that expire are never given twice; the control path leaves the
    // order of newer events as it is when it does not name it, and refuses nonsense.
    Test_CSimulator sim(StillOptions());
    // The oldest-first order is set first. The handles request that follows does not name an
    // order, and the newer chunk checked below still comes oldest first.
    ASSERT_EQ(sim.Get("/_sim/logs?newer=oldest").m_nStatus, 200u);
    ASSERT_EQ(sim.Get("/_sim/logs?handles=0&life=30").m_nStatus, 200u);
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=5";
    std::set<std::string> handles;
    std::string iterator;
    // With handles=0 each of six pages must return an iterator not seen before.
    for (int i = 0; i < 6; ++i)
    {
        iterator = sim.Document(base + "&chrondir=0" + (iterator.empty() ? "" : "&iterator=" + Enc(iterator))).Attr("iterator");
        EXPECT_TRUE(handles.insert(iterator).second) << iterator;
    }
    const Test_SXmlNode newer = sim.Document(base + "&chrondir=1&iterator=" + Enc(iterator));
    ASSERT_EQ(newer.Children("log").size(), 5u);
    EXPECT_LT(newer.Children("log")[0]->Attr("time"), newer.Children("log")[4]->Attr("time"));
    // A handle count or a life that is not a valid number is refused with 400.
    EXPECT_EQ(sim.Get("/_sim/logs?handles=many").m_nStatus, 400u);
    EXPECT_EQ(sim.Get("/_sim/logs?life=-1").m_nStatus, 400u);
}

// A burst of identical events, at the start (the history's newest) or by the control path: one
// time stamp, one text, each of them in the log.
TEST(DeviceLogs, ABurstOfIdenticalEvents)
{
    DevSim_SOptions options = StillOptions();
    options.m_device.m_nEventPeriodS = 0;
    const char* args[] = {"--event-burst", "120"};
    bool help = false;
    std::string error;
    // The parser must store the burst size given after --event-burst in the device options.
    ASSERT_TRUE(DevSim_ParseCommandLine(2, args, options, help, error)) << error;
    EXPECT_EQ(options.m_device.m_nBurstEvents, 120u);
    Test_CSimulator sim(options);
    const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=" + DATE_MASK + "&max=200&chrondir=0";
    // This counts the leading run of entries that share the first entry's stamp and text. On an
    // empty list the loop test fails at once, before events[0] is read, and 0 is returned.
    const auto burst = [](const Test_SXmlNode& logs) {
        size_t n = 0;
        const std::vector<const Test_SXmlNode*> events = logs.Children("log");
        while (n < events.size() && events[n]->Attr("time") == events[0]->Attr("time") &&
               events[n]->Attr("text") == events[0]->Attr("text"))
            ++n;
        return n;
    };
    EXPECT_EQ(burst(sim.Document(base)), 120u);
    // The start's burst is stamped a second before the start: 30 more in that second make it 150.
    sim.Sim().GetDevice().SetFixedTime(1781515799);
    ASSERT_EQ(sim.Get("/_sim/event?text=" + Enc("Pressure sensor fault") + "&count=30").m_nStatus, 200u);
    EXPECT_EQ(burst(sim.Document(base)), 150u);
    // In the next second, another burst.
    sim.Sim().GetDevice().AdvanceClock(1);
    sim.Sim().GetDevice().AddEvents("Pressure sensor fault", "", 20);
    EXPECT_EQ(burst(sim.Document(base)), 20u);
    // A burst of count 0 is refused. An argument that is not a number makes the command-line parse
    // fail.
    EXPECT_EQ(sim.Get("/_sim/event?text=x&count=0").m_nStatus, 400u);
    const char* bad[] = {"--log-handles", "many"};
    EXPECT_FALSE(DevSim_ParseCommandLine(2, bad, options, help, error));
}

TEST(DeviceArchive, PagesBySkipAndRefreshesByChangestampOrCacheId)
{
    Test_CSimulator sim;
    const std::string base = "/archive?userkey=&archive=hourly&count=5&datetimeformat=" + DATE_MASK + "&language=1&shorttexts=0";
    const Test_SXmlNode first = sim.Document(base + "&skip=0");
    ASSERT_EQ(first.Children("snapshot").size(), 5u);
    // nr is the total number of records. Skipping all but two must return exactly two snapshots.
    const int total = std::stoi(first.Attr("nr"));
    const Test_SXmlNode second = sim.Document(base + "&skip=5");
    EXPECT_NE(first.Children("snapshot")[4]->Attr("id"), second.Children("snapshot")[0]->Attr("id"));
    EXPECT_EQ(sim.Document(base + "&skip=" + std::to_string(total - 2)).Children("snapshot").size(), 2u);

    const std::string stamp = first.Attr("changestamp");
    // Sending the stamp back unchanged returns no snapshots. After a new record, the same stamp
    // returns the full page, and nr has grown by one.
    EXPECT_EQ(sim.Document(base + "&skip=0&changestamp=" + stamp).Children("snapshot").size(), 0u);
    sim.Get("/_sim/record");
    const Test_SXmlNode refreshed = sim.Document(base + "&skip=0&changestamp=" + stamp);
    EXPECT_EQ(refreshed.Children("snapshot").size(), 5u);
    EXPECT_EQ(std::stoi(refreshed.Attr("nr")), total + 1);

    // The daily archive has no change stamp and is refreshed by cache id.
    const std::string daily = "/archive?userkey=&archive=daily&count=3&skip=0&datetimeformat=&language=1&shorttexts=1";
    const Test_SXmlNode d = sim.Document(daily);
    EXPECT_FALSE(d.Has("changestamp"));
    EXPECT_EQ(sim.Document(daily + "&cacheid=" + d.Attr("cacheid")).Children("snapshot").size(), 0u);
    // An archive name the device does not have gives 404.
    EXPECT_EQ(sim.Answer("/archive?userkey=&archive=weekly&count=3&skip=0").m_nStatus, 404);
}

namespace
{
struct SArchiveCase
{
    const char* m_pszArchive;
    const char* m_pszRefreshKey; // what the display sends back on its refresh
};
} // namespace

TEST(DeviceArchive, BothArchivesPageOverManyRecordsAndGrowWithEachNewRecord)
{
    const SArchiveCase cases[] = {{"hourly", "changestamp"}, {"daily", "cacheid"}};
    for (const SArchiveCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszArchive);
        Test_CSimulator sim(StillOptions());
        const std::string base = std::string("/archive?userkey=&archive=") + c.m_pszArchive +
                                 "&count=20&datetimeformat=" + DATE_MASK + "&language=1&shorttexts=0";
        const Test_SXmlNode first = sim.Document(base + "&skip=0");
        const int64_t total = std::stoll(first.Attr("nr"));
        // There are more than 45 records, so three pages of 20 can be read. Record ids count down
        // from nr with no gap, which means the newest id equals the total.
        EXPECT_GT(total, 45);
        // Three pages of 20, newest first, record ids running down without a gap.
        int64_t expectedId = total;
        for (int skip = 0; skip < 60; skip += 20)
        {
            const Test_SXmlNode page = sim.Document(base + "&skip=" + std::to_string(skip));
            ASSERT_EQ(page.Children("snapshot").size(), 20u) << skip;
            for (const Test_SXmlNode* snapshot : page.Children("snapshot"))
                EXPECT_EQ(snapshot->Attr("id"), std::to_string(expectedId--));
        }
        // Skipping all records but the last one leaves exactly one snapshot.
        EXPECT_EQ(sim.Document(base + "&skip=" + std::to_string(total - 1)).Children("snapshot").size(), 1u);

        // The refresh of the newest page: empty while nothing changed, the new page after a
        // record came, and empty again with the new value held.
        const std::string held = first.Attr(c.m_pszRefreshKey);
        const std::string refresh = base + "&skip=0&" + c.m_pszRefreshKey + "=";
        const Test_SXmlNode same = sim.Document(refresh + held);
        EXPECT_EQ(same.Children("snapshot").size(), 0u);
        EXPECT_EQ(same.Attr("cacheid"), first.Attr("cacheid"));
        // Each round keeps sending the first held key. After one record and after two, that key is
        // stale, so the full newest page comes back, led by the new record's id. The fresh key
        // from that answer then empties the refresh again.
        for (int record = 1; record <= 2; ++record)
        {
            ASSERT_EQ(sim.Get("/_sim/record").m_nStatus, 200u);
            const Test_SXmlNode grown = sim.Document(refresh + held);
            EXPECT_EQ(std::stoll(grown.Attr("nr")), total + record);
            ASSERT_EQ(grown.Children("snapshot").size(), 20u);
            EXPECT_EQ(grown.Children("snapshot")[0]->Attr("id"), std::to_string(total + record));
            EXPECT_NE(grown.Attr(c.m_pszRefreshKey), held);
            EXPECT_EQ(sim.Document(refresh + grown.Attr(c.m_pszRefreshKey)).Children("snapshot").size(), 0u);
        }
    }
}

TEST(DeviceArchive, OneRecordIsFoundByItsTimestampText)
{
    Test_CSimulator sim;
    const Test_SXmlNode list = sim.Document("/archive?userkey=&archive=hourly&count=3&skip=0&datetimeformat=" + DATE_MASK +
                                            "&language=1&shorttexts=0");
    const Test_SXmlNode& wanted = *list.Children("snapshot")[1];
    // The record is looked up by the timestamp text the list showed, ascending, count 1. It must
    // be the same snapshot and carry every archive item.
    const Test_SXmlNode record = sim.Document("/archive?userkey=&archive=hourly&start=" + Enc(wanted.Attr("timestamp")) +
                                              "&count=1&datetimeformat=" + DATE_MASK +
                                              "&language=1&shorttexts=0&ascending=1&type=xmlstream");
    ASSERT_EQ(record.Children("snapshot").size(), 1u);
    EXPECT_EQ(record.Children("snapshot")[0]->Attr("id"), wanted.Attr("id"));
    EXPECT_EQ(record.Children("snapshot")[0]->Children("item").size(), static_cast<size_t>(g_DevSim_ArchiveItemCount));
    // A start that does not parse in the date mask is refused with its own reason.
    EXPECT_EQ(sim.Answer("/archive?userkey=&archive=hourly&start=yesterday&count=1&datetimeformat=" + DATE_MASK)
                  .m_sReason,
              "Invalid start time");
}

TEST(DeviceReports, PositionsPageBothWaysAndANewReportMovesTheLatest)
{
    Test_CSimulator sim;
    const std::string base = "/reports?userkey=&language=1&filter=daily&datetimeformat=" + DATE_MASK;
    const Test_SXmlNode newest = sim.Document(base + "&count=5&skip=now&before=1");
    ASSERT_EQ(newest.Children("report").size(), 5u);
    // The newest page's last position is the device's latest report. first, last, latest and
    // oldest are the positions the paging below reuses.
    EXPECT_EQ(newest.Attr("last"), newest.Attr("latest"));
    // One report overlaps per page step: the bound is inclusive.
    const Test_SXmlNode older = sim.Document(base + "&count=5&skip=" + newest.Attr("first") + "&before=1");
    EXPECT_EQ(older.Attr("last"), newest.Attr("first"));
    const Test_SXmlNode back = sim.Document(base + "&count=5&skip=" + older.Attr("last") + "&before=0");
    EXPECT_EQ(back.Attr("first"), older.Attr("last"));
    const Test_SXmlNode oldest = sim.Document(base + "&count=5&skip=" + newest.Attr("oldest") + "&before=0");
    EXPECT_EQ(oldest.Attr("first"), oldest.Attr("oldest"));

    // count=0 with skip=now returns no reports but still gives latest. A new report from the
    // control path must then move it.
    const Test_SXmlNode check = sim.Document(base + "&count=0&skip=now");
    EXPECT_EQ(check.Children("report").size(), 0u);
    EXPECT_EQ(check.Attr("latest"), newest.Attr("latest"));
    sim.Get("/_sim/report");
    EXPECT_NE(sim.Document(base + "&count=0&skip=now").Attr("latest"), newest.Attr("latest"));
    EXPECT_EQ(sim.Answer(base + "&count=5&skip=later&before=1").m_sReason, "Invalid position");
    EXPECT_EQ(sim.Document(base + "&count=0&skip=now").Children("report").size(), 0u);
}

// With exclusive bounds, the older page's last position lies strictly below the newer page's
// first, compared as numbers.
TEST(DeviceReports, ExclusiveBoundsDoNotOverlap)
{
    DevSim_SOptions options;
    options.m_device.m_bReportBoundsInclusive = false;
    Test_CSimulator sim(options);
    const std::string base = "/reports?userkey=&language=1&filter=&datetimeformat=&count=4";
    const Test_SXmlNode newest = sim.Document(base + "&skip=now&before=1");
    const Test_SXmlNode older = sim.Document(base + "&skip=" + newest.Attr("first") + "&before=1");
    EXPECT_LT(std::stol(older.Attr("last")), std::stol(newest.Attr("first")));
}

TEST(DeviceReports, InstancesArePrintableByRight)
{
    Test_CSimulator sim;
    const Test_SXmlNode list = sim.Document("/reports?userkey=&language=1&filter=" + Enc("TYPE=batch") +
                                            "&datetimeformat=&count=1&skip=now&before=1");
    ASSERT_EQ(list.Children("report").size(), 1u);
    // A report is named module, a colon, then file, taken from the list entry. That name is the
    // key the getreport and print paths take.
    const std::string name = list.Children("report")[0]->Attr("mod") + ":" + list.Children("report")[0]->Attr("file");
    const Test_SXmlNode report = sim.Document("/getreport?report=" + Enc(name) + "&type=xmlstream");
    EXPECT_EQ(report.m_sName, "report");
    ASSERT_NE(report.Child("rows"), nullptr);
    // More than 60 rows and a page footer make the batch report span pages.
    EXPECT_GT(report.Child("rows")->Children("row").size(), 60u); // more than one page
    EXPECT_NE(report.Child("pagefooter"), nullptr);
    EXPECT_EQ(sim.Answer("/getreport?report=" + Enc("1:nothing.xml") + "&type=xmlstream").m_nStatus, 404);

    // Printing needs a login: without a key the request is refused by reason. With the operator's
    // key it succeeds, and an unknown report name gives 404.
    EXPECT_EQ(sim.Answer("/print?userkey=&report=" + Enc(name)).m_sReason, "Not logged in");
    const std::string op = sim.Login("operator", "op-1234");
    EXPECT_EQ(sim.Answer("/print?userkey=" + op + "&report=" + Enc(name)).m_nStatus, 200);
    EXPECT_EQ(sim.Answer("/print?userkey=" + op + "&report=" + Enc("9:none")).m_nStatus, 404);
}

TEST(DeviceInfo, NamesTypeAndModules)
{
    DevSim_SOptions options;
    options.m_device.m_sType = "Tarvo-Q200";
    options.m_device.m_sName = "Panel <West> & Ost";
    Test_CSimulator sim(options);
    // The device name with '<', '>' and '&' must come back as given, so it has to be escaped in
    // the XML and unescaped by the parser.
    const Test_SXmlNode info = sim.Document("/deviceinfo");
    EXPECT_EQ(info.Child("type")->Attr("val"), "Tarvo-Q200");
    EXPECT_EQ(info.Child("device_name")->Attr("val"), "Panel <West> & Ost");
    EXPECT_EQ(info.Child("modules")->Children("module").size(), 2u);
    // The module list holds two modules. current names the first one by default, and the next test
    // shows module 2 naming the second.
    EXPECT_EQ(info.Child("modules")->Attr("current"), info.Child("modules")->Children("module")[0]->Attr("id"));
}

TEST(DeviceInfo, ASideModuleNamesItselfAsCurrent)
{
    DevSim_SOptions options;
    options.m_device.m_nModule = 2;
    Test_CSimulator sim(options);
    const Test_SXmlNode info = sim.Document("/deviceinfo");
    ASSERT_EQ(info.Child("modules")->Children("module").size(), 2u);
    EXPECT_EQ(info.Child("modules")->Attr("current"), info.Child("modules")->Children("module")[1]->Attr("id"));
}
