/*
 * Checks the saved list of device addresses and how answers from the devices update it. The
 * fixture points the registry store at a fresh temporary folder through TARVO_REGISTRY_DIR, so
 * Load and Save read and write the BrowseCount and BrowseIP_n values there. The first tests edit
 * the list with Add, Remove and ChangeAddress and round-trip it through the store. The update
 * fixture runs a loopback HTTP server whose "/deviceinfo" reply each step sets, performs a real
 * request, and passes it to UpdateFromResponse. That call reports whether the device's record
 * changed and can log a faulty document once per change. The address must be in the list before
 * any exchange.
 */
#include "gui/model/DeviceList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "WebRequestFakes.h"
#include "core/HttpTestServer.h"
#include "core/Registry.h"
#include "core/TestTempDir.h"
#include "gui/model/WebRequestBase.h"

namespace
{

using GUI::CDeviceList;

// Only well-formed dotted literals are passed here, so the result of Parse is not checked.
Core_CIPAddress Ip(const char16_t* pszText)
{
    Core_CIPAddress a;
    a.Parse(pszText);
    return a;
}

// Walks indices from 0 until GetAddress fails, so this relies on GetAddress returning false past
// the last entry; the output keeps the list's order.
std::vector<tstring> Addresses(const CDeviceList& list)
{
    std::vector<tstring> out;
    Core_CIPAddress a;
    for (int32_t i = 0; list.GetAddress(i, a); ++i)
    {
        tstring text;
        a.ToString(text);
        out.push_back(text);
    }
    return out;
}

// Each test gets its own registry store.
class DeviceListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = Test_MakeTempDir("tarvo-devlist-XXXXXX");
        ASSERT_FALSE(m_dir.empty());
        // The store is a subfolder of the temporary folder, so a test can delete the store alone
        // and still have its folder. The value must be set before any registry access in the test.
        setenv("TARVO_REGISTRY_DIR", (m_dir + "/store").c_str(), 1);
    }
    void TearDown() override
    {
        // The variable is cleared so no later test uses a folder that is about to be removed;
        // remove_all takes an error_code so a cleanup failure cannot throw from TearDown.
        unsetenv("TARVO_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    void WriteValue(const char16_t* pszName, uint32_t nValue)
    {
        Core_CRegistryKey key(HKEY_LOCAL_MACHINE, GUI::DEVICELIST_REGISTRY_KEY, true);
        ASSERT_EQ(CORE_RESULT_OK, key.WriteDWORD(pszName, nValue));
    }
    uint32_t ReadValue(const char16_t* pszName)
    {
        uint32_t n = 0xDEADBEEF;
        Core_RegReadDWORDAt(HKEY_LOCAL_MACHINE, GUI::DEVICELIST_REGISTRY_KEY, pszName, n);
        return n;
    }

    std::string m_dir;
};

TEST_F(DeviceListTest, LoadSkipsGapsZerosAndRepeatsAndBoundsTheCount)
{
    // 5 * 16777216 puts the last octet in the top byte, giving 83886080 + 10 = 83886090, which is
    // the stored form of 10.0.0.5.
    const uint32_t n10_0_0_5 = 5u * 16777216u + 10u; // first octet in the lowest byte
    WriteValue(u"BrowseCount", 3);
    WriteValue(u"BrowseIP_0", n10_0_0_5);
    // With a count of 3, index 1 is missing and index 2 repeats index 0, so Load skips the gap and
    // drops the repeat, leaving one entry.
    WriteValue(u"BrowseIP_2", n10_0_0_5);
    CDeviceList list;
    ASSERT_EQ(CORE_RESULT_OK, list.Load());
    EXPECT_EQ(std::vector<tstring>{u"10.0.0.5"}, Addresses(list));

    // A damaged count reads what is there and ends; a zero address is no entry.
    WriteValue(u"BrowseCount", 0xFFFFFFFFu);
    WriteValue(u"BrowseIP_1", 0);
    WriteValue(u"BrowseIP_3", Ip(u"192.168.0.7").GetAddress());
    ASSERT_EQ(CORE_RESULT_OK, list.Load());
    EXPECT_EQ((std::vector<tstring>{u"10.0.0.5", u"192.168.0.7"}), Addresses(list));

    // No count at all: an empty list.
    std::filesystem::remove_all(m_dir + "/store");
    // The list held two entries before this call and is empty after it, so Load replaces the
    // content rather than adding to it.
    ASSERT_EQ(CORE_RESULT_OK, list.Load());
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DeviceListTest, SaveWritesTheListInOrderAndLeavesLongerOldValuesUnread)
{
    CDeviceList list;
    EXPECT_TRUE(list.Add(Ip(u"10.0.0.1")));
    EXPECT_TRUE(list.Add(Ip(u"10.0.0.2")));
    EXPECT_TRUE(list.Add(Ip(u"10.0.0.3")));
    // Add refuses an address already in the list, and Remove below refuses one that is gone.
    EXPECT_FALSE(list.Add(Ip(u"10.0.0.2")));
    ASSERT_EQ(CORE_RESULT_OK, list.Save());
    EXPECT_TRUE(list.Remove(Ip(u"10.0.0.1")));
    EXPECT_FALSE(list.Remove(Ip(u"10.0.0.1")));
    ASSERT_EQ(CORE_RESULT_OK, list.Save());

    EXPECT_EQ(2u, ReadValue(u"BrowseCount"));
    EXPECT_EQ(Ip(u"10.0.0.2").GetAddress(), ReadValue(u"BrowseIP_0"));
    EXPECT_EQ(Ip(u"10.0.0.3").GetAddress(), ReadValue(u"BrowseIP_1"));
    // The second Save writes only indices 0 and 1 under a count of 2. The third value from the
    // first Save stays in the store, and Load stops at the count, so it is not read back.
    EXPECT_EQ(Ip(u"10.0.0.3").GetAddress(), ReadValue(u"BrowseIP_2")) << "left behind";

    CDeviceList again;
    ASSERT_EQ(CORE_RESULT_OK, again.Load());
    EXPECT_EQ((std::vector<tstring>{u"10.0.0.2", u"10.0.0.3"}), Addresses(again));
}

TEST_F(DeviceListTest, AStoreThatCannotBeWrittenIsReportedNotSilent)
{
    // The store folder would have to live below a plain file.
    std::ofstream(m_dir + "/file") << "x";
    // The store path now runs through a plain file, so the folder cannot be created.
    setenv("TARVO_REGISTRY_DIR", (m_dir + "/file/store").c_str(), 1);
    CDeviceList list;
    list.Add(Ip(u"10.0.0.1"));
    EXPECT_NE(CORE_RESULT_OK, list.Save());
    EXPECT_NE(CORE_RESULT_OK, list.Load());
    // The failed Load still leaves the list empty, although Add had put an address in it.
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DeviceListTest, ChangeAddressKeepsThePlaceAndRefusesAListedTarget)
{
    CDeviceList list;
    list.Add(Ip(u"10.0.0.1"));
    list.Add(Ip(u"10.0.0.2"));
    CDeviceList::tagSDevice d;
    ASSERT_TRUE(list.GetDevice(Ip(u"10.0.0.1"), d));
    // A freshly added device is marked as changed and as the main module, and not yet as
    // responding, identified or a panel.
    EXPECT_TRUE(d.m_bChanged);
    EXPECT_TRUE(d.m_bMainModule);
    EXPECT_FALSE(d.m_bResponding || d.m_bIdentified || d.m_bPanel);

    // ChangeAddress refuses a target that is already listed and a source that is not listed, but
    // accepts a change to the same address, which leaves the list as it was.
    EXPECT_FALSE(list.ChangeAddress(Ip(u"10.0.0.1"), Ip(u"10.0.0.2")));
    EXPECT_FALSE(list.ChangeAddress(Ip(u"10.0.0.9"), Ip(u"10.0.0.8")));
    EXPECT_TRUE(list.ChangeAddress(Ip(u"10.0.0.2"), Ip(u"10.0.0.2")));
    EXPECT_EQ((std::vector<tstring>{u"10.0.0.1", u"10.0.0.2"}), Addresses(list));

    EXPECT_TRUE(list.ChangeAddress(Ip(u"10.0.0.1"), Ip(u"10.0.0.7")));
    // The renamed entry keeps index 0 and can be found under its new address only.
    EXPECT_EQ((std::vector<tstring>{u"10.0.0.7", u"10.0.0.2"}), Addresses(list));
    EXPECT_FALSE(list.Contains(Ip(u"10.0.0.1")));
    EXPECT_TRUE(list.GetDevice(Ip(u"10.0.0.7"), d));
    Core_CIPAddress a;
    EXPECT_FALSE(list.GetAddress(2, a));
    // Indices outside the list on either side return false.
    EXPECT_FALSE(list.GetAddress(-1, a));
}

// A device on loopback whose "/deviceinfo" answer the test sets.
class DeviceListUpdateTest : public DeviceListTest
{
protected:
    void SetUp() override
    {
        DeviceListTest::SetUp();
        // The server answers on its own thread while the test thread changes the reply, so both
        // sides read and write m_reply under m_lock.
        m_server.Route("/deviceinfo", [this](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            std::lock_guard<std::mutex> lock(m_lock);
            c.Send(m_reply);
        });
        ASSERT_TRUE(m_server.Start());
        // UpdateFromResponse refuses an address that is not in the list, so the device is added
        // before any exchange.
        m_list.Add(Ip(u"127.0.0.1"));
    }
    void TearDown() override
    {
        // The server is stopped before the base TearDown clears the store variable and removes the
        // folder.
        m_server.Stop();
        DeviceListTest::TearDown();
    }
    // One exchange with the device, then the update; returns "changed", or -1 when refused.
    int Exchange(int status, const std::string& body)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Only 200 gets the reason "OK"; the body is sent as given, even when empty.
            m_reply = HttpTestServer::Reply(status, status == 200 ? "OK" : "Internal Server Error", body);
        }
        GUI::CWebRequestBase r(nullptr);
        r.PrepareAddress(GUI::WEBREQUEST_ID_DEVICEINFO, Ip(u"127.0.0.1"), u"/deviceinfo", 1, 5000, false,
                         Core_CFileTime(), m_server.Port());
        r.Execute(nullptr, nullptr, &m_pinger);
        bool bChanged = false;
        // Gives -1 when the update is refused, 1 when the record changed and 0 when it did not.
        if (!m_list.UpdateFromResponse(&r, bChanged))
            return -1;
        return bChanged ? 1 : 0;
    }
    CDeviceList::tagSDevice Device()
    {
        CDeviceList::tagSDevice d;
        m_list.GetDevice(Ip(u"127.0.0.1"), d);
        return d;
    }

    HttpTestServer m_server;
    CFakePinger m_pinger;
    std::mutex m_lock;
    std::string m_reply;
    CDeviceList m_list;
    CKeptLog m_log;
};

// Builds a device information document with double-quoted attributes from the type, name and
// modules markup.
std::string Info(const std::string& type, const std::string& name, const std::string& modules)
{
    return "<deviceinfo><type val=\"" + type + "\"/><device_name val=\"" + name + "\"/>" + modules +
           "</deviceinfo>";
}

TEST_F(DeviceListUpdateTest, AnswersChangeTheRecordOnlyWhenWhatItShowsChanges)
{
    const std::string oneModule = "<modules current=\"1\"><module id=\"1\" status=\"0\"/></modules>";
    const std::string notMain =
        "<modules current=\"9\"><module id=\"7\" status=\"0\"/><module id=\"9\" status=\"0\"/></modules>";
    const struct
    {
        const char* m_pszStep;
        int m_nStatus;
        std::string m_body;
        int m_nChanged;
        bool m_bResponding;
        const char16_t* m_pszName;
        bool m_bPanel;
        bool m_bMain;
    } steps[] = {
        {"first good answer", 200, Info("Tarvo-Q7 panel", "Station 1", oneModule), 1, true, u"Station 1",
         true, true},
        {"the same again", 200, Info("Tarvo-Q7 panel", "Station 1", oneModule), 0, true, u"Station 1", true,
         true},
        {"renamed", 200, Info("Tarvo-Q7 panel", "Station \xC3\xBC", oneModule), 1, true, u"Station \u00FC",
         true, true},
        {"lower-case type is no panel, second module", 200, Info("tarvo-q7", "Station \xC3\xBC", notMain), 1,
         true, u"Station \u00FC", false, false},
        {"200 with garbage", 200, "<html>not a device</html>", 1, false, u"Station \u00FC", false, false},
        {"still failing", 500, Info("Tarvo-Q7", "X", oneModule), 0, false, u"Station \u00FC", false, false},
        {"back, with an empty name", 200,
         "<deviceinfo><type val=\"F\"/><device_name/>" + oneModule + "</deviceinfo>", 1, true, u"", false,
         true},
    };
    for (const auto& s : steps)
    {
        EXPECT_EQ(s.m_nChanged, Exchange(s.m_nStatus, s.m_body)) << s.m_pszStep;
        const CDeviceList::tagSDevice d = Device();
        EXPECT_EQ(s.m_bResponding, d.m_bResponding) << s.m_pszStep;
        EXPECT_EQ(tstring(s.m_pszName), d.m_strName) << s.m_pszStep;
        EXPECT_EQ(s.m_bPanel, d.m_bPanel) << s.m_pszStep;
        EXPECT_EQ(s.m_bMain, d.m_bMainModule) << s.m_pszStep;
        // Once a good answer has identified the device, it stays identified through later
        // failures, and every update clears the changed mark that Add set.
        EXPECT_TRUE(d.m_bIdentified) << s.m_pszStep;
        EXPECT_FALSE(d.m_bChanged) << s.m_pszStep;
    }
}

// A device that answers 200 with a document the tile cannot use ("<deviceinfo/>") is a failed
// answer, and the log says why once per change of the tile, not at every round.
TEST_F(DeviceListUpdateTest, AnAnswerWithoutTheFieldsIsAFailureAndIsLoggedOnce)
{
    const std::string sGood = Info("Tarvo-Q7", "Station 1", "<modules><module id=\"1\"/></modules>");
    const struct
    {
        const char* m_pszStep;
        int m_nStatus;
        std::string m_body;
        int m_nChanged;
        size_t m_nLogLines;
    } steps[] = {
        {"empty document first", 200, "<deviceinfo/>", 1, 1},
        {"again", 200, "<deviceinfo/>", 0, 1},
        {"good", 200, sGood, 1, 1},
        {"without modules", 200, "<deviceinfo><type val=\"F\"/><device_name val=\"A\"/></deviceinfo>", 1, 2},
        {"a refused request is no document fault", 500, "", 0, 2},
        {"good again", 200, sGood, 1, 2},
        {"no answer body", 200, "", 1, 3},
    };
    for (const auto& s : steps)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_reply = HttpTestServer::Reply(s.m_nStatus, s.m_nStatus == 200 ? "OK" : "Internal Server Error",
                                            s.m_body);
        }
        GUI::CWebRequestBase r(nullptr);
        r.PrepareAddress(GUI::WEBREQUEST_ID_DEVICEINFO, Ip(u"127.0.0.1"), u"/deviceinfo", 1, 5000, false,
                         Core_CFileTime(), m_server.Port());
        r.Execute(nullptr, nullptr, &m_pinger);
        bool bChanged = false;
        // This overload takes the log and the source text; the source shows up as "Devices" before
        // the bar in the logged line.
        ASSERT_TRUE(m_list.UpdateFromResponse(&r, bChanged, &m_log, u"Devices")) << s.m_pszStep;
        EXPECT_EQ(s.m_nChanged, bChanged ? 1 : 0) << s.m_pszStep;
        EXPECT_EQ(s.m_nLogLines, m_log.Lines().size()) << s.m_pszStep;
    }
    EXPECT_FALSE(Device().m_bResponding);
    ASSERT_FALSE(m_log.Lines().empty());
    EXPECT_EQ(m_log.Lines()[0].ToUTF8(),
              "Devices|The device at 127.0.0.1 answered /deviceinfo without its type, name and modules.");
}

TEST_F(DeviceListUpdateTest, AFailedFirstAnswerStillReportsANewRecordOnceAndAnUnlistedAddressIsIgnored)
{
    // The first failed answer still reports a change because the newly added record carries the
    // changed mark; the device stays unidentified, and a repeat reports no change.
    EXPECT_EQ(1, Exchange(500, "")) << "a new record is reported once";
    EXPECT_FALSE(Device().m_bIdentified);
    EXPECT_EQ(0, Exchange(500, ""));
    m_list.Remove(Ip(u"127.0.0.1"));
    EXPECT_EQ(-1, Exchange(200, Info("Tarvo-Q7", "A", "<modules><module id=\"1\"/></modules>")));
    bool bChanged = true;
    // A null request is refused, and bChanged is reset to false even though it was true on entry.
    EXPECT_FALSE(m_list.UpdateFromResponse(nullptr, bChanged));
    EXPECT_FALSE(bChanged);
}

} // namespace
