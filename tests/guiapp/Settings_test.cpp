/*
 * Tests for CSettings: parsing a command-line string or pre-split arguments into typed settings,
 * registry reads, writes and clears through a file-backed store, protection of the password and
 * kiosk PIN, and scrubbing secrets from argv. Each fixture test sets TARVO_REGISTRY_DIR to its own
 * temporary directory in SetUp, so the store starts empty and the variable is removed again in
 * TearDown. Every check of messages goes through CRecordingLog, which turns each log call into a
 * "level|source|message" line, so tests compare exact levels and texts. Registry operations depend
 * on order: the operation is chosen by a switch in ParseCommandLine, and only then does
 * RunRegistryOperation perform it.
 */
#include "gui/app/Settings.h"

#include "core/Registry.h"
#include "gui/app/SettingsProtection.h"
#include "platform/RegistryStore.h"
#include "tests/core/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace GUI;

namespace
{

// Collects "level|source|message" lines so that tests compare exact texts and levels.
class CRecordingLog : public Core_CLogStream
{
public:
    // A null source or message is written as empty text, and the timestamp is ignored. For
    // example, level 3, source GUI and a message M become "3|GUI|M". The line is stored as UTF-8
    // so it can be compared with the narrow literals in the cases.
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage, const FILETIME*) override
    {
        tstring line;
        line.Format(u"%u|%s|%s", nLevel, pszSource ? pszSource : u"", pszMessage ? pszMessage : u"");
        m_lines.push_back(line.ToUTF8());
    }
    // A newline is added after every line, including the last one. An empty log therefore joins to
    // "" and one line joins to "line\n", which is the form the pszLog texts use.
    std::string Joined() const
    {
        std::string s;
        for (const std::string& l : m_lines)
            s += l + "\n";
        return s;
    }
    std::vector<std::string> m_lines;
};

// Used only to put UTF-16 names and notices into gtest failure messages, since those streams take
// narrow text.
std::string Narrow(const tstring& s)
{
    return s.ToUTF8();
}

// Every test gets its own empty store.
class SettingsTest : public ::testing::Test
{
protected:
    // ASSERT_FALSE inside SetUp stops the test if no directory could be made. This keeps a test
    // from running against whatever store the variable pointed to before. The final argument 1
    // lets setenv overwrite an earlier value.
    void SetUp() override
    {
        m_sDir = Test_MakeTempDir("settings_XXXXXX");
        ASSERT_FALSE(m_sDir.empty());
        setenv("TARVO_REGISTRY_DIR", m_sDir.c_str(), 1);
    }
    // This only removes the variable; the temporary directory and its files are left where they
    // are.
    void TearDown() override { unsetenv("TARVO_REGISTRY_DIR"); }

    // Reads the raw HKEY_LOCAL_MACHINE store file, so tests can search the stored text for secrets
    // or removed names.
    std::string StoreText() const { return Test_ReadFile(PlatReg_GetStoreFile(HKEY_LOCAL_MACHINE)); }

    std::string m_sDir;
};

// ---- Command line ----

struct CommandLineCase
{
    const char* pszName;
    const char16_t* pszCommandLine;
    bool bOk;
    // Compared with the whole joined log, so an empty text means no line may be logged at all.
    const char* pszLog; // exact lines, each "level|GUI|message\n"
    // May be null; the loop below then checks only the return value and the log.
    std::function<void(const CSettings&)> check;
};

TEST_F(SettingsTest, CommandLineForms)
{
    // Each case runs on a fresh CSettings, so no value or source carries over. A rejected value
    // leaves the default and SETTING_SOURCE_DEFAULT in place, as the "bool word" and "int above
    // range" cases show.
    const CommandLineCase cases[] = {
        {"bool without value is true", u"/fullscreen:0 /fullscreen", true, "",
         [](const CSettings& s) {
             // A later switch overrides an earlier one: "/fullscreen:0" is followed by a bare
             // "/fullscreen", which counts as true.
             EXPECT_TRUE(s.m_fullscreen.GetValue());
             EXPECT_EQ(SETTING_SOURCE_COMMANDLINE, s.m_fullscreen.GetSource());
         }},
        {"bool 0", u"/fullscreen:0", true, "", [](const CSettings& s) { EXPECT_FALSE(s.m_fullscreen.GetValue()); }},
        {"bool 5 is true", u"/border:5", true, "", [](const CSettings& s) { EXPECT_TRUE(s.m_border.GetValue()); }},
        {"bool word", u"/fullscreen:yes", false,
         "3|GUI|Invalid value 'yes' specified for: fullscreen (value should be 0 or 1)\n",
         [](const CSettings& s) {
             // After the rejected "yes", fullscreen keeps its default of true, and its source
             // stays default.
             EXPECT_TRUE(s.m_fullscreen.GetValue());
             EXPECT_EQ(SETTING_SOURCE_DEFAULT, s.m_fullscreen.GetSource());
         }},
        {"int empty takes value-if-empty", u"/hidelogin:", true, "",
         [](const CSettings& s) { EXPECT_EQ(1, s.m_hidelogin.GetValue()); }},
        {"int above range", u"/hidelogin:3", false,
         "3|GUI|Invalid value '3' specified for: hidelogin (value should be in the range 0..2)\n",
         [](const CSettings& s) { EXPECT_EQ(0, s.m_hidelogin.GetValue()); }},
        {"int empty without value-if-empty", u"/height:", false,
         "3|GUI|Invalid value '' specified for: height (value should be a valid number)\n",
         [](const CSettings& s) { EXPECT_EQ(800, s.m_height.GetValue()); }},
        {"int below range", u"/kiosktimeout:-1", false,
         "3|GUI|Invalid value '-1' specified for: kiosktimeout (value should be in the range 0..2147483647)\n",
         nullptr},
        {"int without range takes negatives, trailing text ignored", u"/xpos:-20px\t/rotation:90", true, "",
         [](const CSettings& s) {
             // "-20px" is read as -20 and the tab still separates it from the next switch. This
             // shows that a number is taken from the leading digits, and any text after them is
             // ignored.
             EXPECT_EQ(-20, s.m_xpos.GetValue());
             EXPECT_EQ(90, s.m_rotation.GetValue());
         }},
        {"quoted value with a blank, name in capitals", u"/USER:\"John Smith\"", true, "",
         [](const CSettings& s) { EXPECT_EQ(u"John Smith", s.m_user.GetString()); }},
        {"quote not closed: dropped silently", u"/user:\"John Smith", true, "",
         [](const CSettings& s) {
             // A value whose opening quote is never closed is dropped without any log line, and
             // the call still returns true.
             EXPECT_TRUE(s.m_user.IsEmpty());
             EXPECT_EQ(SETTING_SOURCE_DEFAULT, s.m_user.GetSource());
         }},
        {"text after the closing quote is a new argument", u"/user:\"a b\"/height:500", true, "",
         [](const CSettings& s) {
             EXPECT_EQ(u"a b", s.m_user.GetString());
             EXPECT_EQ(500, s.m_height.GetValue());
         }},
        {"empty string value", u"/home: /user:\"\"", true, "",
         [](const CSettings& s) {
             // "/home: " with nothing after the colon still counts as given on the command line,
             // just like the empty quoted user.
             EXPECT_EQ(SETTING_SOURCE_COMMANDLINE, s.m_home.GetSource());
             EXPECT_EQ(SETTING_SOURCE_COMMANDLINE, s.m_user.GetSource());
             EXPECT_TRUE(s.m_user.IsEmpty());
         }},
        {"bare addresses: the last wins, quotes and colons mean nothing", u"  10.0.0.1 \"a:b\" 10.0.0.2 ", true, "",
         [](const CSettings& s) { EXPECT_EQ(u"10.0.0.2", s.m_lastip.GetString()); }},
        {"windowmode", u"/WindowMode:ignored", true, "",
         [](const CSettings& s) {
             // /windowmode sets four flags to false and border to true, each marked as coming from
             // the command line; the value after the colon is ignored.
             EXPECT_FALSE(s.m_fullscreen.GetValue());
             EXPECT_FALSE(s.m_alwaysontop.GetValue());
             EXPECT_FALSE(s.m_hidemouse.GetValue());
             EXPECT_FALSE(s.m_hidetaskbar.GetValue());
             EXPECT_TRUE(s.m_border.GetValue());
             EXPECT_EQ(SETTING_SOURCE_COMMANDLINE, s.m_border.GetSource());
         }},
        {"unknown switch, as typed", u"/FooBar:1", false, "3|GUI|Unknown command specified: /FooBar\n", nullptr},
        {"two registry operations", u"/readreg /ClearReg", false,
         "3|GUI|Invalid command specified: /ClearReg (only 1 registry operation can be specified)\n",
         [](const CSettings& s) { EXPECT_EQ(REGOP_READREG, s.GetRegistryOperation()); }},
        {"writereg ignores its value", u"/writereg:xyz", true, "",
         [](const CSettings& s) { EXPECT_EQ(REGOP_WRITEREG, s.GetRegistryOperation()); }},
        {"clearreg all", u"/clearreg:ALL", true, "",
         [](const CSettings& s) { EXPECT_EQ(REGOP_CLEARREG_ALL, s.GetRegistryOperation()); }},
        {"clearreg bad value", u"/clearreg:some", false,
         "3|GUI|Invalid value specified for: /clearreg (leave empty or use 'all')\n",
         [](const CSettings& s) { EXPECT_EQ(REGOP_NONE, s.GetRegistryOperation()); }},
        {"every error collected, good arguments still applied", u"/bogus /height:x /width:700", false,
         "3|GUI|Unknown command specified: /bogus\n"
         "3|GUI|Invalid value 'x' specified for: height (value should be a valid number)\n",
         [](const CSettings& s) { EXPECT_EQ(700, s.m_width.GetValue()); }},
    };
    for (const CommandLineCase& c : cases)
    {
        // SCOPED_TRACE labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.pszName);
        CSettings settings;
        CRecordingLog log;
        // The return value is false whenever any argument was rejected. Good arguments are still
        // applied, as the last case shows with width 700.
        EXPECT_EQ(c.bOk, settings.ParseCommandLine(c.pszCommandLine, &log));
        EXPECT_EQ(c.pszLog, log.Joined());
        if (c.check)
            c.check(settings);
    }
}

// ParseArguments takes arguments already split, for example by a shell. Each element is one
// switch, so a blank belongs to the value and is not a separator.
TEST_F(SettingsTest, SplitArgumentsAreOneSwitchEach)
{
    struct Case
    {
        const char* pszName;
        std::vector<tstring> args;
        std::function<void(const CSettings&)> check;
    } cases[] = {
        {"shell-unquoted value keeps its blank", {u"/user:John Smith", u"/height:500"},
         [](const CSettings& s) {
             EXPECT_EQ(u"John Smith", s.m_user.GetString());
             EXPECT_EQ(500, s.m_height.GetValue());
         }},
        {"quotes inside one argument are removed", {u"/user:\"John Smith\""},
         [](const CSettings& s) { EXPECT_EQ(u"John Smith", s.m_user.GetString()); }},
        {"unclosed quote drops the switch", {u"/user:\"John"},
         [](const CSettings& s) { EXPECT_EQ(SETTING_SOURCE_DEFAULT, s.m_user.GetSource()); }},
        {"bare argument is the address, whole", {u"10.0.0.5"},
         [](const CSettings& s) { EXPECT_EQ(u"10.0.0.5", s.m_lastip.GetString()); }},
        {"colon inside the value", {u"/home:a:b"}, [](const CSettings& s) { EXPECT_EQ(u"a:b", s.m_home.GetString()); }},
        {"switch without value", {u"/windowmode", u"/fullscreen"},
         [](const CSettings& s) {
             EXPECT_TRUE(s.m_fullscreen.GetValue());
             EXPECT_TRUE(s.m_border.GetValue());
         }},
        {"empty argument is ignored", {u""}, [](const CSettings& s) { EXPECT_TRUE(s.m_lastip.IsEmpty()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CSettings settings;
        CRecordingLog log;
        // Every case here is valid, so each must return true and log nothing.
        EXPECT_TRUE(settings.ParseArguments(c.args, &log));
        EXPECT_EQ("", log.Joined());
        c.check(settings);
    }

    CSettings settings;
    CRecordingLog log;
    // A mix of good and bad arguments: the unknown switch is logged and makes the call return
    // false, but width 900 is still applied.
    EXPECT_FALSE(settings.ParseArguments({u"/user:x y", u"/nosuch:1", u"/width:900"}, &log));
    EXPECT_EQ("3|GUI|Unknown command specified: /nosuch\n", log.Joined());
    EXPECT_EQ(900, settings.m_width.GetValue());
}

// ForEach reaches 29 settings. FindSetting ignores case, as "KIOSKPIN" shows, and returns null
// both for a null name and for windowmode, which is a command and not a stored setting.
TEST_F(SettingsTest, DefaultsAndNameMap)
{
    CSettings s;
    int n = 0;
    s.ForEach([&](CSetting&) { ++n; });
    EXPECT_EQ(29, n);
    EXPECT_EQ(&s.m_kioskpin, s.FindSetting(u"KIOSKPIN"));
    EXPECT_EQ(nullptr, s.FindSetting(u"windowmode"));
    EXPECT_EQ(nullptr, s.FindSetting(nullptr));
    EXPECT_TRUE(s.m_fullscreen.GetValue());
    EXPECT_TRUE(s.m_autorestart.GetValue());
    EXPECT_EQ(480, s.m_width.GetValue());
    EXPECT_EQ(800, s.m_height.GetValue());
    EXPECT_EQ(10000, s.m_kiosktimeout.GetValue());
    EXPECT_EQ(2, s.m_allowclose.GetValue());
    EXPECT_EQ(-1, s.m_rotation.GetValue());

    // With a null log, ParseCommandLine and ResetToDefaults still work; ResetToDefaults brings
    // width back to 480 and clears user.
    ASSERT_TRUE(s.ParseCommandLine(u"/width:1000 /user:x", nullptr));
    EXPECT_TRUE(s.ResetToDefaults(nullptr));
    EXPECT_EQ(480, s.m_width.GetValue());
    EXPECT_TRUE(s.m_user.IsEmpty());
}

// Width and height accept 240..8192, both ends included. Any value outside, such as 239 or 8193,
// is refused with the range in the message and leaves the defaults of 480 and 800.
TEST_F(SettingsTest, WindowSizeOutsideTheSaneRangeIsRefused)
{
    struct Case
    {
        const char16_t* pszSwitch;
        bool bOk;
        int32_t nWidth;
        int32_t nHeight;
        const char* pszLog;
    } cases[] = {
        {u"/width:0", false, 480, 800,
         "3|GUI|Invalid value '0' specified for: width (value should be in the range 240..8192)\n"},
        {u"/width:-5", false, 480, 800,
         "3|GUI|Invalid value '-5' specified for: width (value should be in the range 240..8192)\n"},
        {u"/width:239", false, 480, 800,
         "3|GUI|Invalid value '239' specified for: width (value should be in the range 240..8192)\n"},
        {u"/width:240", true, 240, 800, ""},
        {u"/width:8192", true, 8192, 800, ""},
        {u"/width:8193", false, 480, 800,
         "3|GUI|Invalid value '8193' specified for: width (value should be in the range 240..8192)\n"},
        {u"/height:0", false, 480, 800,
         "3|GUI|Invalid value '0' specified for: height (value should be in the range 240..8192)\n"},
        {u"/height:-5", false, 480, 800,
         "3|GUI|Invalid value '-5' specified for: height (value should be in the range 240..8192)\n"},
        {u"/height:240", true, 480, 240, ""},
        {u"/height:100000", false, 480, 800,
         "3|GUI|Invalid value '100000' specified for: height (value should be in the range 240..8192)\n"},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE needs narrow text, so the UTF-16 switch is converted first.
        SCOPED_TRACE(tstring(c.pszSwitch).ToUTF8());
        CSettings s;
        CRecordingLog log;
        EXPECT_EQ(c.bOk, s.ParseArguments({c.pszSwitch}, &log));
        EXPECT_EQ(c.pszLog, log.Joined());
        EXPECT_EQ(c.nWidth, s.m_width.GetValue());
        EXPECT_EQ(c.nHeight, s.m_height.GetValue());
    }
}

// ---- Registry ----

TEST_F(SettingsTest, WriteRegThenReadBackEveryKind)
{
    // The values cover every kind of setting: a false bool, a negative int, a zero int, non-ASCII
    // text, a character outside the BMP next to a colon in the password, a four-digit PIN and an
    // empty home.
    CSettings given;
    CRecordingLog log;
    ASSERT_TRUE(given.ParseCommandLine(
        u"/writereg /fullscreen:0 /xpos:-5 /kiosktimeout:0 /user:\"Jos\u00e9 M\u00fcller\" /password:p\u00e4ss:w\U0001F600rd "
        u"/kioskpin:4711 /home:",
        &log));
    ASSERT_TRUE(given.RunRegistryOperation(&log)) << log.Joined();
    // The password is written to the log as asterisks, and the PIN's digits appear nowhere in the
    // log, while a plain value such as xpos is shown.
    EXPECT_NE(std::string::npos,
              log.Joined().find("1|GUI|Successfully wrote setting to registry: password = ********\n"));
    EXPECT_NE(std::string::npos, log.Joined().find("1|GUI|Successfully wrote setting to registry: xpos = -5\n"));
    EXPECT_EQ(std::string::npos, log.Joined().find("4711"));

    // A fresh CSettings reads the store back. Only names that were written get
    // SETTING_SOURCE_REGISTRY; width was never given, so it stays default at 480.
    CSettings read;
    CRecordingLog readLog;
    ASSERT_TRUE(read.ReadFromRegistry(&readLog));
    EXPECT_EQ("", readLog.Joined());
    EXPECT_FALSE(read.m_fullscreen.GetValue());
    EXPECT_EQ(-5, read.m_xpos.GetValue());
    EXPECT_EQ(0, read.m_kiosktimeout.GetValue());
    EXPECT_EQ(u"Jos\u00e9 M\u00fcller", read.m_user.GetString());
    EXPECT_EQ(u"p\u00e4ss:w\U0001F600rd", read.m_password.GetString());
    EXPECT_EQ(u"4711", read.m_kioskpin.GetString());
    EXPECT_TRUE(read.m_home.IsEmpty());
    // Narrow(GetName()) names the setting that failed in the gtest output.
    for (const CSetting* p : std::initializer_list<const CSetting*>{&read.m_fullscreen, &read.m_xpos, &read.m_user,
                                                                    &read.m_password, &read.m_kioskpin, &read.m_home})
        EXPECT_EQ(SETTING_SOURCE_REGISTRY, p->GetSource()) << Narrow(p->GetName());
    EXPECT_EQ(SETTING_SOURCE_DEFAULT, read.m_width.GetSource());
    EXPECT_EQ(480, read.m_width.GetValue());
}

TEST_F(SettingsTest, RegistryValuesAreTakenWithoutRangeAndBadOnesReported)
{
    // Values are written straight through the registry key, without CSettings, to test how the
    // reader copes with types and ranges it did not produce.
    Core_CRegistryKey key(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, true);
    ASSERT_TRUE(key.IsOpen());
    // The reader takes 7 for deviceselection and reads kioskmode 2 as true, so registry values are
    // not range-checked the way command-line values are.
    ASSERT_EQ(CORE_RESULT_OK, key.WriteDWORD(u"deviceselection", 7));
    ASSERT_EQ(CORE_RESULT_OK, key.WriteDWORD(u"kioskmode", 2));
    ASSERT_EQ(CORE_RESULT_OK, key.WriteString(u"width", u"1024")); // a decimal text counts as a number
    ASSERT_EQ(CORE_RESULT_OK, key.WriteString(u"height", u"tall"));
    ASSERT_EQ(CORE_RESULT_OK, key.WriteDWORD(u"lastip", 42));              // a number read as text
    ASSERT_EQ(CORE_RESULT_OK, key.WriteString(u"password", u"plainpass")); // entered by hand
    // A binary kioskpin value that cannot be decrypted.
    ASSERT_EQ(CORE_RESULT_OK, Core_RegWriteBinary(key.GetHandle(), u"kioskpin", "TGP1garbage", 11));

    CSettings s;
    CRecordingLog log;
    // The result is false because "tall" is not a number. The undecryptable PIN alone does not
    // cause failure, as the next test shows with a read that returns true.
    EXPECT_FALSE(s.ReadFromRegistry(&log));
    EXPECT_EQ(7, s.m_deviceselection.GetValue());
    EXPECT_TRUE(s.m_kioskmode.GetValue());
    EXPECT_EQ(1024, s.m_width.GetValue());
    EXPECT_EQ(800, s.m_height.GetValue());
    EXPECT_EQ(SETTING_SOURCE_DEFAULT, s.m_height.GetSource());
    // A DWORD stored under a text setting is read as its decimal text, so 42 becomes "42".
    EXPECT_EQ(u"42", s.m_lastip.GetString());
    // A password stored as plain text is accepted as it is and is not flagged as unreadable.
    EXPECT_EQ(u"plainpass", s.m_password.GetString());
    EXPECT_FALSE(s.m_password.IsUnreadable());
    // The secret that cannot be decrypted is unset, not a failure; the number is one.
    EXPECT_TRUE(s.m_kioskpin.IsEmpty());
    EXPECT_EQ(SETTING_SOURCE_DEFAULT, s.m_kioskpin.GetSource());
    EXPECT_TRUE(s.m_kioskpin.IsUnreadable());
    // Both bad values are reported; the order follows the name map.
    EXPECT_EQ(2u, log.m_lines.size()) << log.Joined();
    EXPECT_NE(std::string::npos, log.Joined().find("3|GUI|Invalid registry value for key: height\n"));
    EXPECT_NE(std::string::npos,
              log.Joined().find("3|GUI|Unable to decrypt registry value for key: kioskpin (treated as unset)\n"));
}

TEST_F(SettingsTest, UndecryptableSecretsAreUnsetLoggedByNameAndNoticed)
{
    // The store is written once, and then all cases read it in turn. The damage adds up: the third
    // case finds the password already altered.
    CSettings writer;
    ASSERT_TRUE(writer.ParseCommandLine(u"/writereg /password:Hunter2-Secret /kioskpin:4711 /user:bob", nullptr));
    ASSERT_TRUE(writer.RunRegistryOperation(nullptr));

    struct Case
    {
        const char* pszName;
        std::function<void()> damage;
        bool bPassword; // the password cannot be read back
        bool bPin;      // the kiosk PIN cannot be read back
    } cases[] = {
        {"nothing damaged", [] {}, false, false},
        {"one byte of the password altered",
         [] {
             // nSize starts at the buffer size and is then set by the read to the stored length,
             // so the last byte of the stored value is the one changed.
             uint8_t blob[256];
             uint32_t nSize = sizeof blob;
             ASSERT_EQ(CORE_RESULT_OK,
                       Core_RegReadBinaryAt(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, u"password", blob, nSize));
             blob[nSize - 1] ^= 0x40;
             ASSERT_EQ(CORE_RESULT_OK,
                       Core_RegWriteBinaryAt(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, u"password", blob, nSize));
         },
         true, false},
        {"the machine key lost", [] { ASSERT_EQ(0, unlink(GetMachineKeyPath().c_str())); }, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        c.damage();
        CSettings s;
        CRecordingLog log;
        // The read returns true even when secrets cannot be decrypted; those secrets are left
        // empty and flagged as unreadable, and user is still read.
        EXPECT_TRUE(s.ReadFromRegistry(&log));
        EXPECT_EQ(u"bob", s.m_user.GetString());
        EXPECT_EQ(c.bPassword, s.m_password.IsUnreadable());
        EXPECT_EQ(c.bPin, s.m_kioskpin.IsUnreadable());
        EXPECT_EQ(c.bPassword, s.m_password.IsEmpty());
        EXPECT_EQ(c.bPin, s.m_kioskpin.IsEmpty());
        std::string expected;
        if (c.bPassword)
            expected += "3|GUI|Unable to decrypt registry value for key: password (treated as unset)\n";
        if (c.bPin)
            expected += "3|GUI|Unable to decrypt registry value for key: kioskpin (treated as unset)\n";
        // The map's order is not the table's; compare as sets of lines.
        EXPECT_EQ(expected.size(), log.Joined().size()) << log.Joined();
        for (const std::string& line : log.m_lines)
            EXPECT_NE(std::string::npos, expected.find(line + "\n")) << line;
        // Neither the secret nor any part of it in what is logged or shown.
        EXPECT_EQ(std::string::npos, log.Joined().find("Hunter2"));
        EXPECT_EQ(std::string::npos, log.Joined().find("4711"));

        // The sentinel shows that GetUnreadableSecretsText leaves its argument untouched when it
        // returns false.
        tstring sNotice = u"untouched";
        EXPECT_EQ(c.bPassword || c.bPin, s.GetUnreadableSecretsText(sNotice));
        if (!c.bPassword && !c.bPin)
            EXPECT_EQ(u"untouched", sNotice);
        else
        {
            // The notice names the affected secret by a readable label and never contains its
            // value.
            EXPECT_EQ(c.bPassword, sNotice.find(u"password") != std::u16string::npos) << Narrow(sNotice);
            EXPECT_EQ(c.bPin, sNotice.find(u"kiosk PIN") != std::u16string::npos) << Narrow(sNotice);
            EXPECT_EQ(std::u16string::npos, sNotice.find(u"Hunter2"));
        }
    }
}

TEST_F(SettingsTest, ReadingEverySettingReadsTheStoreOnce)
{
    CSettings writer;
    // The values cover a command (windowmode) that becomes several stored flags, both secrets and
    // a number, so one read goes through every kind of setting.
    ASSERT_TRUE(writer.ParseCommandLine(u"/writereg /windowmode /user:op /password:pw /kioskpin:1 /width:1024", nullptr));
    ASSERT_TRUE(writer.RunRegistryOperation(nullptr));

    // The store statistics are counted before and after, so that only this ReadFromRegistry is
    // measured.
    const PlatReg_Statistics before = PlatReg_GetStatistics();
    CSettings s;
    EXPECT_TRUE(s.ReadFromRegistry(nullptr));
    const PlatReg_Statistics after = PlatReg_GetStatistics();
    // The whole store file must be read exactly once for all settings; parsing may happen at most
    // once.
    EXPECT_EQ(1u, after.nFileReads - before.nFileReads);
    EXPECT_LE(after.nParses - before.nParses, 1u);
    EXPECT_EQ(1024, s.m_width.GetValue());
    EXPECT_EQ(u"pw", s.m_password.GetString());
    EXPECT_TRUE(s.m_border.GetValue());
}

TEST_F(SettingsTest, SecretsAreUnreadableInTheStore)
{
    const tstring sSecret = u"Hunter2-Secret";
    CSettings s;
    ASSERT_TRUE(s.ParseCommandLine(u"/writereg /password:Hunter2-Secret /kioskpin:Hunter2-Secret", nullptr));
    ASSERT_TRUE(s.RunRegistryOperation(nullptr));

    const std::string store = StoreText();
    // Both secrets must be stored as hex binary values, never as strings.
    ASSERT_NE(std::string::npos, store.find("\"password\"=hex:")) << store;
    ASSERT_NE(std::string::npos, store.find("\"kioskpin\"=hex:")) << store;
    // Neither the text nor its UTF-16 bytes in the store's hex notation.
    EXPECT_EQ(std::string::npos, store.find("Hunter2")) << store;
    EXPECT_EQ(std::string::npos, store.find("48,00,75,00,6e,00")) << store;
    EXPECT_EQ(std::string::npos, store.find("48,00,75,00,6E,00")) << store;

    // The machine key file must be readable and writable only by its owner, and must hold exactly
    // 32 bytes.
    struct stat st;
    ASSERT_EQ(0, stat(GetMachineKeyPath().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(32, st.st_size);

    // A fresh read must still recover the exact secrets, which shows the protection can be
    // reversed with the key in place.
    CSettings back;
    ASSERT_TRUE(back.ReadFromRegistry(nullptr));
    EXPECT_EQ(sSecret, back.m_password.GetString());
    EXPECT_EQ(sSecret, back.m_kioskpin.GetString());
}

TEST_F(SettingsTest, ProtectedValuesRefuseTamperingOtherNamesAndOtherKeys)
{
    std::vector<uint8_t> blob;
    // The setting name is bound into the blob. Unprotecting with "PASSWORD" succeeds, so the name
    // check ignores case, while "kioskpin" fails.
    ASSERT_EQ(CORE_RESULT_OK, ProtectSettingText(u"password", u"abc", blob));
    tstring sText;
    EXPECT_EQ(CORE_RESULT_OK, UnprotectSettingText(u"PASSWORD", blob.data(), blob.size(), sText));
    EXPECT_EQ(u"abc", sText);

    // Two protections of one text differ (fresh nonce), both decrypt.
    std::vector<uint8_t> blob2;
    ASSERT_EQ(CORE_RESULT_OK, ProtectSettingText(u"password", u"abc", blob2));
    EXPECT_NE(blob, blob2);

    EXPECT_EQ(CORE_RESULT_CONVERSION_ERROR, UnprotectSettingText(u"kioskpin", blob.data(), blob.size(), sText));
    // Flipping one bit at any position of the blob, one position at a time, must be rejected with
    // CORE_RESULT_CONVERSION_ERROR.
    for (size_t i = 0; i < blob.size(); ++i)
    {
        std::vector<uint8_t> bad(blob);
        bad[i] ^= 0x01;
        EXPECT_EQ(CORE_RESULT_CONVERSION_ERROR, UnprotectSettingText(u"password", bad.data(), bad.size(), sText))
            << "byte " << i;
    }
    EXPECT_EQ(CORE_RESULT_CONVERSION_ERROR, UnprotectSettingText(u"password", blob.data(), blob.size() - 1, sText));
    EXPECT_EQ(CORE_RESULT_CONVERSION_ERROR, UnprotectSettingText(u"password", nullptr, 0, sText));
    // The failed calls above must not have changed sText.
    EXPECT_EQ(u"abc", sText); // failures leave the output alone

    // Another machine's key (the file replaced) cannot read it, and a lost key is not re-made by a read.
    ASSERT_EQ(0, unlink(GetMachineKeyPath().c_str()));
    // With the key file gone, a read reports CORE_RESULT_CANNOT_OPEN, and the stat below shows
    // that it did not create a new key.
    EXPECT_EQ(CORE_RESULT_CANNOT_OPEN, UnprotectSettingText(u"password", blob.data(), blob.size(), sText));
    struct stat st;
    EXPECT_NE(0, stat(GetMachineKeyPath().c_str(), &st));
    std::vector<uint8_t> other;
    // Protecting again makes a new key. The old blob then fails with CORE_RESULT_CONVERSION_ERROR
    // instead of CANNOT_OPEN, because a key now exists but does not match.
    ASSERT_EQ(CORE_RESULT_OK, ProtectSettingText(u"password", u"x", other));
    EXPECT_EQ(CORE_RESULT_CONVERSION_ERROR, UnprotectSettingText(u"password", blob.data(), blob.size(), sText));
}

TEST_F(SettingsTest, ReadRegPrintsStoredSettingsWithSecretsHidden)
{
    {
        CSettings s;
        CRecordingLog log;
        ASSERT_TRUE(s.ParseCommandLine(u"/readreg", nullptr));
        // /readreg on an empty store succeeds and logs only an info line.
        EXPECT_TRUE(s.RunRegistryOperation(&log));
        EXPECT_EQ("1|GUI|No settings found in registry.\n", log.Joined());
    }
    {
        CSettings s;
        ASSERT_TRUE(s.ParseCommandLine(u"/writereg /width:1024 /user:op /password:topsecret /kioskpin:9876", nullptr));
        ASSERT_TRUE(s.RunRegistryOperation(nullptr));
    }
    CSettings s;
    CRecordingLog log;
    // The width switch is given together with /readreg to show that listing the store does not
    // change the live settings.
    ASSERT_TRUE(s.ParseCommandLine(u"/readreg /width:500", nullptr));
    EXPECT_TRUE(s.RunRegistryOperation(&log));
    // The name map visits the newest entry first, so the lines come in reverse table order.
    EXPECT_EQ("1|GUI|Registry setting: kioskpin = ********\n"
              "1|GUI|Registry setting: password = ********\n"
              "1|GUI|Registry setting: user = op\n"
              "1|GUI|Registry setting: width = 1024\n",
              log.Joined());
    EXPECT_EQ(500, s.m_width.GetValue()); // the live settings are untouched
}

TEST_F(SettingsTest, WriteRegNeedsCommandLineSettings)
{
    {
        CSettings s;
        CRecordingLog log;
        ASSERT_TRUE(s.ParseCommandLine(u"/writereg", &log));
        // /writereg with no settings to write fails with an error and writes nothing.
        EXPECT_FALSE(s.RunRegistryOperation(&log));
        EXPECT_EQ("3|GUI|No command-line arguments specified for /writereg\n", log.Joined());
    }
    CSettings s;
    CRecordingLog log;
    ASSERT_TRUE(s.ParseCommandLine(u"/writereg /windowmode", &log));
    EXPECT_TRUE(s.RunRegistryOperation(&log));
    // The five lines are the five values that /windowmode sets: fullscreen, alwaysontop,
    // hidemouse, hidetaskbar and border.
    EXPECT_EQ(5u, log.m_lines.size()) << log.Joined();
    EXPECT_NE(std::string::npos, log.Joined().find("1|GUI|Successfully wrote setting to registry: border = 1\n"));
    EXPECT_NE(std::string::npos, log.Joined().find("1|GUI|Successfully wrote setting to registry: fullscreen = 0\n"));

    CSettings back;
    ASSERT_TRUE(back.ReadFromRegistry(nullptr));
    EXPECT_TRUE(back.m_border.GetValue());
    EXPECT_FALSE(back.m_hidetaskbar.GetValue());
    // Width was not given, so it must not have been written; reading back leaves it default.
    EXPECT_EQ(SETTING_SOURCE_DEFAULT, back.m_width.GetSource());
}

TEST_F(SettingsTest, ClearRegRemovesGivenOrAllSettings)
{
    {
        CSettings s;
        CRecordingLog log;
        ASSERT_TRUE(s.ParseCommandLine(u"/clearreg:all", nullptr));
        EXPECT_TRUE(s.RunRegistryOperation(&log));
        // Clearing everything in an empty store is not an error; it logs an info line.
        EXPECT_EQ("1|GUI|No settings defined in the registry to clear.\n", log.Joined());
    }
    {
        CSettings s;
        CRecordingLog log;
        ASSERT_TRUE(s.ParseCommandLine(u"/clearreg", nullptr));
        // A bare /clearreg without names of settings fails, just like /writereg without any.
        EXPECT_FALSE(s.RunRegistryOperation(&log));
        EXPECT_EQ("3|GUI|No command-line arguments specified for /clearreg\n", log.Joined());
    }
    {
        CSettings s;
        ASSERT_TRUE(s.ParseCommandLine(u"/writereg /width:1000 /height:2000 /user:u /password:pw /kioskpin:1", nullptr));
        ASSERT_TRUE(s.RunRegistryOperation(nullptr));
    }
    {
        CSettings s;
        CRecordingLog log;
        // Only the named settings are removed. Home was never stored, so it gets a level 2
        // warning, and that warning comes before the line for width.
        ASSERT_TRUE(s.ParseCommandLine(u"/clearreg /width:1000 /home", nullptr));
        EXPECT_TRUE(s.RunRegistryOperation(&log));
        EXPECT_EQ("2|GUI|Not removing setting: home (does not exist in the registry)\n"
                  "1|GUI|Successfully removed setting from registry: width\n",
                  log.Joined());
    }
    CSettings s;
    CRecordingLog log;
    ASSERT_TRUE(s.ParseCommandLine(u"/clearreg:all", nullptr));
    EXPECT_TRUE(s.RunRegistryOperation(&log));
    // Width is already gone, so clearing all removes the four that remain: height, user, password
    // and kioskpin.
    EXPECT_EQ(4u, log.m_lines.size()) << log.Joined();
    EXPECT_NE(std::string::npos, log.Joined().find("1|GUI|Successfully removed setting from registry: password\n"));
    EXPECT_NE(std::string::npos, log.Joined().find("1|GUI|Successfully removed setting from registry: kioskpin\n"));
    const std::string store = StoreText();
    EXPECT_EQ(std::string::npos, store.find("\"password\"")) << store;
    EXPECT_EQ(std::string::npos, store.find("\"height\"")) << store;
}

TEST_F(SettingsTest, UnusableStoreFailsTheOperationWithTheResultName)
{
    // A store folder below a plain file can be neither read nor written.
    const std::string file = m_sDir + "/plain";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    setenv("TARVO_REGISTRY_DIR", (file + "/store").c_str(), 1);

    CSettings s;
    CRecordingLog log;
    ASSERT_TRUE(s.ParseCommandLine(u"/writereg /user:bob", nullptr));
    EXPECT_FALSE(s.RunRegistryOperation(&log));
    ASSERT_EQ(1u, log.m_lines.size()) << log.Joined();
    // Only the prefix is checked, because the exact result name for a plain write is left open
    // here.
    EXPECT_EQ(0u, log.m_lines[0].find("3|GUI|Failed to write key: user (error: CORE_RESULT_")) << log.m_lines[0];

    CSettings pin;
    CRecordingLog pinLog;
    ASSERT_TRUE(pin.ParseCommandLine(u"/writereg /kioskpin:1", nullptr));
    EXPECT_FALSE(pin.RunRegistryOperation(&pinLog));
    // Writing a secret fails with CORE_RESULT_CANNOT_OPEN, and exactly one line is logged for it.
    EXPECT_EQ("3|GUI|Failed to write key: kioskpin (error: CORE_RESULT_CANNOT_OPEN)\n", pinLog.Joined());
}

// ScrubSecretArguments returns how many arguments it masked. It matches the two secret names
// regardless of case, but only as the exact name: "/passwordx:1" is left alone. A secret switch
// with no value, or with an empty value after the colon, is also left alone.
TEST(SettingsArguments, SecretSwitchesAreMaskedWithoutTheirLength)
{
    // Separate arguments: each value is masked within its own bytes.
    char a0[] = "tarvo-gui", a1[] = "/PASSWORD:abc", a2[] = "/user:bob", a3[] = "/kioskpin:1234", a4[] = "/password",
         a5[] = "/passwordx:1", a6[] = "/kioskpin:";
    char* argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    EXPECT_EQ(2, CSettings::ScrubSecretArguments(7, argv));
    EXPECT_STREQ("/PASSWORD:*", argv[1]);
    EXPECT_STREQ("/user:bob", argv[2]);
    EXPECT_STREQ("/kioskpin:*", argv[3]);
    EXPECT_STREQ("/password", argv[4]);
    EXPECT_STREQ("/passwordx:1", argv[5]);
    EXPECT_STREQ("/kioskpin:", argv[6]);
    // The 14 bytes of "/PASSWORD:abc" now hold "/PASSWORD:*" followed by zeros, so no part of the
    // old value remains in that buffer.
    EXPECT_EQ(0, std::memcmp(a1, "/PASSWORD:*\0\0", sizeof a1));
    // With no arguments and a null argv, nothing is touched and 0 is returned.
    EXPECT_EQ(0, CSettings::ScrubSecretArguments(0, nullptr));

    // The layout the system gives a process: what the process list shows is the area as a
    // whole, which must read the same whatever the secrets' lengths.
    auto shown = [](const std::vector<std::string>& args) {
        std::string area;
        for (const std::string& a : args)
            area += a + '\0';
        std::vector<char*> argv;
        for (size_t i = 0, n = 0; i < args.size(); n += args[i].size() + 1, ++i)
            argv.push_back(area.data() + n);
        argv.push_back(nullptr);
        // The call may move the later arguments so they follow the shortened ones. The line is
        // therefore built from argv after the call, not from the original offsets.
        EXPECT_EQ(2, CSettings::ScrubSecretArguments(static_cast<int>(args.size()), argv.data()));
        std::string line;
        for (size_t i = 1; i < args.size(); ++i)
            line += std::string(argv[i]) + '|';
        // Past the moved arguments only zeros remain.
        const char* pLast = argv[args.size() - 1];
        // The end of the used part is the last argument's start plus its length; every byte after
        // that must be zero.
        const size_t nUsed = static_cast<size_t>(pLast - area.data()) + strlen(pLast);
        EXPECT_EQ(std::string::npos, area.find_first_not_of('\0', nUsed)) << line;
        EXPECT_EQ(std::string::npos, area.find("Hunter")) << line;
        return line;
    };
    const std::string sShort = shown({"tarvo-gui", "/password:x", "10.0.0.1", "/kioskpin:1", "/user:bob"});
    const std::string sLong =
        shown({"tarvo-gui", "/password:Hunter2-Secret", "10.0.0.1", "/kioskpin:12345678", "/user:bob"});
    EXPECT_EQ("/password:*|10.0.0.1|/kioskpin:*|/user:bob|", sShort);
    // A one-character password and a long one give the same visible text, so the area shows
    // nothing of the secrets' length.
    EXPECT_EQ(sShort, sLong);
}

} // namespace
