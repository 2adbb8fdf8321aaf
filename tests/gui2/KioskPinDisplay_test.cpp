// The kiosk PIN display in the running program: the right PIN ends kiosk mode, a wrong one is
// answered only after a delay that grows with every failure in a row (measured on the
// controller's clock, answered by a tick), cancel keeps kiosk mode, the comparison takes the
// whole of both texts, the PIN never reaches the log, and the two screenshots.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LiveProgram.h"
#include "core/Registry.h"
#include "core/TestTempDir.h"
#include "gui/app/Settings.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/KioskPinDisplay.h"

namespace
{

constexpr const char16_t* PIN = u"Ab12";

GUI2::CKioskPinDisplay* FindKioskPinDisplay(GUI2::CElement* pElement)
{
    if (auto* pDisplay = dynamic_cast<GUI2::CKioskPinDisplay*>(pElement))
        return pDisplay;
    for (GUI2::CElement* p = pElement->GetFirstChild(); p; p = p->GetNextSibling())
        if (GUI2::CKioskPinDisplay* pFound = FindKioskPinDisplay(p))
            return pFound;
    return nullptr;
}

// A panel in kiosk mode with that PIN, running.
bool StartInKioskMode(Test_CLiveProgram& program, const char16_t* pszPin, int32_t nWidth = 480,
                      int32_t nHeight = 800)
{
    EXPECT_TRUE(program.Settings().m_kioskmode.Parse(u"1", nullptr));
    EXPECT_TRUE(program.Settings().m_kioskpin.Parse(pszPin, nullptr));
    if (!program.Start(nWidth, nHeight))
        return false;
    return program.App().IsKioskActive();
}

// The operator's gesture asks for the PIN display.
void OpenPinDisplay(Test_CLiveProgram& program)
{
    program.View().ShowKioskPin();
    ASSERT_TRUE(program.Settle());
    ASSERT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_KIOSKPIN);
}

// Replaces whatever is in the PIN field, as the operator would with backspace and the keys.
void EnterPin(Test_CLiveProgram& program, const tstring& sPin)
{
    program.View().SetTextByName(u"kiosk.pin", tstring(), 1);
    program.Type(sPin);
}

bool RefusalShown(Test_CLiveProgram& program)
{
    return program.View().IsNotificationVisible() && program.TextOf(u"notification.text") == "Invalid PIN-code." &&
           program.TextOf(u"notification.title") == "Kiosk-mode";
}

} // namespace

TEST(KioskPinDisplay, RightPinEndsKioskModeAndCancelKeepsIt)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartInKioskMode(program, PIN)) << program.Failure();
    OpenPinDisplay(program);
    ASSERT_TRUE(program.Click(u"kiosk.cancel"));
    EXPECT_TRUE(program.App().IsKioskActive());
    EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_KIOSKPIN);

    OpenPinDisplay(program);
    EnterPin(program, PIN);
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_FALSE(program.App().IsKioskActive());
    EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_KIOSKPIN);
}

TEST(KioskPinDisplay, ComparisonIsExactOverBothWholeTexts)
{
    struct SCase
    {
        const char16_t* m_pszTyped;
        const char16_t* m_pszPin;
        bool m_bMatches;
    };
    const SCase cases[] = {
        {u"", u"", true},
        {u"", u"1234", false},
        {u"1234", u"", false},
        {u"1234", u"1234", true},
        {u"123", u"1234", false},
        {u"12345", u"1234", false},
        {u"ab12", u"Ab12", false},
        {u"Ab12", u"Ab12", true},
        {u"\U0001F511x", u"\U0001F511x", true},
        {u"\U0001F511x", u"\U0001F512x", false},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(GUI2::CKioskPinDisplay::PinMatches(c.m_pszTyped, c.m_pszPin), c.m_bMatches)
            << tstring(c.m_pszTyped).ToUTF8() << " / " << tstring(c.m_pszPin).ToUTF8();
    }
}

TEST(KioskPinDisplay, NoPinLeavesWithoutAPinSetting)
{
    struct SCase
    {
        const char16_t* m_pszSetting;
        const char16_t* m_pszTyped;
        bool m_bLeaves;
    };
    const SCase cases[] = {
        // Kiosk mode runs without a PIN only when the stored one could not be decrypted: then
        // nothing typed, the empty text included, opens the panel.
        {u"", u"", false},
        {u"", u"0", false},
        {u"4711", u"", false},
        // Letter case counts.
        {PIN, u"ab12", false},
        {PIN, u"AB12", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszSetting).ToUTF8() + " / " + tstring(c.m_pszTyped).ToUTF8());
        Test_CLiveProgram program;
        ASSERT_TRUE(StartInKioskMode(program, c.m_pszSetting)) << program.Failure();
        OpenPinDisplay(program);
        EnterPin(program, c.m_pszTyped);
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        ASSERT_TRUE(program.Tick(2));
        EXPECT_EQ(program.App().IsKioskActive(), !c.m_bLeaves);
        EXPECT_EQ(RefusalShown(program), !c.m_bLeaves);
        if (!c.m_bLeaves)
        {
            EXPECT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_KIOSKPIN);
        }
    }
}

TEST(KioskPinDisplay, AStoredPinThatCannotBeDecryptedKeepsKioskModeOnAndIsShownOnce)
{
    Test_CLiveProgram program;
    {
        GUI::CSettings writer;
        ASSERT_TRUE(writer.ParseArguments({u"/writereg", u"/kioskmode", u"/kioskpin:4711"}, nullptr));
        ASSERT_TRUE(writer.RunRegistryOperation(nullptr));
    }
    // One byte of the stored PIN altered, as a damaged or hand-edited store would hold it.
    uint8_t blob[256];
    uint32_t nSize = sizeof blob;
    ASSERT_EQ(Core_RegReadBinaryAt(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, u"kioskpin", blob, nSize),
              CORE_RESULT_OK);
    blob[nSize - 1] ^= 0x01;
    ASSERT_EQ(Core_RegWriteBinaryAt(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, u"kioskpin", blob, nSize),
              CORE_RESULT_OK);
    ASSERT_TRUE(program.Settings().ReadFromRegistry(nullptr));
    ASSERT_TRUE(program.Settings().m_kioskpin.IsUnreadable());
    ASSERT_TRUE(program.Start()) << program.Failure();
    program.App().ShowStartupNotices();
    ASSERT_TRUE(program.Settle());

    EXPECT_TRUE(program.App().IsKioskActive());
    EXPECT_TRUE(program.View().IsNotificationVisible());
    EXPECT_EQ(program.TextOf(u"notification.title"), "Settings");
    EXPECT_EQ(program.TextOf(u"notification.text"),
              "The stored kiosk PIN could not be decrypted and is treated as unset. An administrator must store it "
              "again.");
    cairo_surface_t* pSurface = program.Paint();
    EXPECT_EQ(Test_MatchReference(pSurface, "notification-undecryptable-setting"), "");
    cairo_surface_destroy(pSurface);
    ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
    ASSERT_TRUE(program.Tick(4));
    EXPECT_FALSE(program.View().IsNotificationVisible());

    // Neither the PIN that was stored nor nothing at all opens the panel.
    uint32_t nFailures = 0;
    for (const char16_t* pszTyped : {u"", u"4711"})
    {
        SCOPED_TRACE(tstring(pszTyped).ToUTF8());
        OpenPinDisplay(program);
        EnterPin(program, pszTyped);
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        // The answer comes after the refusal delay of this failure in a row.
        ASSERT_TRUE(program.Tick(static_cast<int>(GUI2::CKioskPinDisplay::GetRefusalDelay(++nFailures) / 500 + 1)));
        EXPECT_TRUE(program.App().IsKioskActive());
        EXPECT_TRUE(RefusalShown(program));
        ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(program.Settle());
    }
}

TEST(KioskPinDisplay, WrongPinsInARowWaitLongerAndARightOneResets)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartInKioskMode(program, PIN)) << program.Failure();
    OpenPinDisplay(program);
    GUI2::CKioskPinDisplay* pDisplay = FindKioskPinDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);

    // Failures in a row and the delay before each answer, in milliseconds.
    const uint32_t delays[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    uint32_t nFailures = 0;
    for (uint32_t nDelay : delays)
    {
        SCOPED_TRACE(nDelay);
        EnterPin(program, u"9999");
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        EXPECT_EQ(pDisplay->GetFailuresInRow(), ++nFailures);
        EXPECT_EQ(GUI2::CKioskPinDisplay::GetRefusalDelay(nFailures), nDelay);
        // Nothing is answered before the delay is over...
        EXPECT_FALSE(program.View().IsNotificationVisible());
        ASSERT_TRUE(program.Tick(static_cast<int>(nDelay / 500) - 1));
        EXPECT_FALSE(program.View().IsNotificationVisible());
        EXPECT_TRUE(pDisplay->IsDelayRunning());
        // ... and while it runs even the right PIN is not looked at.
        EnterPin(program, PIN);
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        EXPECT_TRUE(program.App().IsKioskActive());
        EXPECT_EQ(pDisplay->GetFailuresInRow(), nFailures);
        // The first tick after it answers.
        ASSERT_TRUE(program.Tick(1));
        EXPECT_FALSE(pDisplay->IsDelayRunning());
        EXPECT_TRUE(RefusalShown(program));
        ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(program.Settle());
    }

    // Leaving the display does not forget the failures.
    ASSERT_TRUE(program.Click(u"kiosk.cancel"));
    OpenPinDisplay(program);
    EXPECT_EQ(pDisplay->GetFailuresInRow(), nFailures);

    EnterPin(program, PIN);
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_FALSE(program.App().IsKioskActive());
    EXPECT_EQ(pDisplay->GetFailuresInRow(), 0u);

    // After a right PIN the next wrong one waits one second again.
    program.App().SetKioskMode(true);
    ASSERT_TRUE(program.Settle());
    ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED)) << "Kiosk-mode: On";
    OpenPinDisplay(program);
    EnterPin(program, u"0000");
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_EQ(pDisplay->GetFailuresInRow(), 1u);
    ASSERT_TRUE(program.Tick(1));
    EXPECT_FALSE(program.View().IsNotificationVisible());
    ASSERT_TRUE(program.Tick(1));
    EXPECT_TRUE(RefusalShown(program));
}

// A refused PIN leaves an empty field (the next PIN is not typed behind it), the wait shows its
// seconds counting down with the ticks, a press of OK while it runs is answered by the wait,
// and the right PIN after it ends kiosk mode.
TEST(KioskPinDisplay, ARefusedPinEmptiesTheFieldAndTheWaitCountsDown)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartInKioskMode(program, PIN)) << program.Failure();
    OpenPinDisplay(program);
    EXPECT_EQ(program.TextOf(u"kiosk.wait"), "<none>");

    // The first refusal waits one second, the second two.
    for (const char* pszWait : {"Please wait 1 s.", "Please wait 2 s."})
    {
        SCOPED_TRACE(pszWait);
        program.Type(u"9999");
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        EXPECT_EQ(program.ValueOf(u"kiosk.pin"), "");
        EXPECT_EQ(program.TextOf(u"kiosk.wait"), pszWait);
        while (program.FindVisible(u"kiosk.wait"))
            ASSERT_TRUE(program.Tick(1));
        ASSERT_TRUE(RefusalShown(program));
        ASSERT_TRUE(program.Click(u"notification.close"));
    }

    // The third waits four seconds, counted down on the ticks of the held clock.
    program.Type(u"1111");
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_EQ(program.ValueOf(u"kiosk.pin"), "");
    const char* const countdown[] = {"Please wait 4 s.", "Please wait 4 s.", "Please wait 3 s.", "Please wait 3 s.",
                                     "Please wait 2 s.", "Please wait 2 s.", "Please wait 1 s.", "Please wait 1 s."};
    for (const char* pszWait : countdown)
    {
        EXPECT_EQ(program.TextOf(u"kiosk.wait"), pszWait);
        EXPECT_FALSE(program.View().IsNotificationVisible());
        ASSERT_TRUE(program.Tick(1));
    }
    EXPECT_EQ(program.TextOf(u"kiosk.wait"), "<none>");
    ASSERT_TRUE(RefusalShown(program));
    ASSERT_TRUE(program.Click(u"notification.close"));

    // OK while the next wait runs: the wait answers it, nothing is compared, and what was typed
    // stays for after the wait.
    program.Type(u"2222");
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    ASSERT_TRUE(program.Tick(1));
    program.Type(PIN);
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_TRUE(program.App().IsKioskActive());
    EXPECT_EQ(program.TextOf(u"kiosk.wait"), "Please wait 8 s.");
    EXPECT_EQ(program.ValueOf(u"kiosk.pin"), "Ab12");
    while (program.FindVisible(u"kiosk.wait"))
        ASSERT_TRUE(program.Tick(1));
    ASSERT_TRUE(RefusalShown(program));
    ASSERT_TRUE(program.Click(u"notification.close"));

    // After the wait the right PIN, kept in the field, ends kiosk mode.
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    EXPECT_FALSE(program.App().IsKioskActive());
}

TEST(KioskPinDisplay, DelayFollowsTheControllersClockAcrossItsWrap)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartInKioskMode(program, PIN)) << program.Failure();
    OpenPinDisplay(program);
    GUI2::CKioskPinDisplay* pDisplay = FindKioskPinDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);
    program.App().m_nNow = 0xFFFFFE00u;
    EnterPin(program, u"1111");
    ASSERT_TRUE(program.Click(u"kiosk.accept"));
    ASSERT_TRUE(program.Tick(1));
    EXPECT_TRUE(pDisplay->IsDelayRunning());
    EXPECT_FALSE(program.View().IsNotificationVisible());
    ASSERT_TRUE(program.Tick(1));
    EXPECT_TRUE(RefusalShown(program));
}

TEST(KioskPinDisplay, PinNeverReachesTheLog)
{
    const std::string sDir = Test_MakeTempDir("kioskpin-XXXXXX");
    const std::string sLogFile = sDir + "/gui.log";
    {
        Test_CLiveProgram program;
        tstring sFile;
        sFile.FromUTF8(sLogFile);
        ASSERT_TRUE(program.Settings().m_logfile.Parse(sFile.c_str(), nullptr));
        ASSERT_TRUE(StartInKioskMode(program, u"73915")) << program.Failure();
        OpenPinDisplay(program);
        EnterPin(program, u"48260");
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        ASSERT_TRUE(program.Tick(2));
        ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(program.Settle());
        EnterPin(program, u"73915");
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        ASSERT_FALSE(program.App().IsKioskActive());
    }
    const std::string sLog = Test_ReadFile(sLogFile);
    std::error_code ec;
    std::filesystem::remove_all(sDir, ec);
    EXPECT_NE(sLog.find("Kiosk-mode has been turned: Off."), std::string::npos);
    EXPECT_NE(sLog.find("wrong PIN-code"), std::string::npos);
    EXPECT_EQ(sLog.find("73915"), std::string::npos);
    EXPECT_EQ(sLog.find("48260"), std::string::npos);
}

TEST(KioskPinDisplay, Screenshots)
{
    struct SCase
    {
        int32_t m_nWidth;
        int32_t m_nHeight;
        const char* m_pszReference;
    };
    const SCase cases[] = {{480, 800, "display-portrait-kioskpin"}, {1024, 768, "display-landscape-kioskpin"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszReference);
        Test_CLiveProgram program;
        ASSERT_TRUE(StartInKioskMode(program, PIN, c.m_nWidth, c.m_nHeight)) << program.Failure();
        OpenPinDisplay(program);
        program.Type(u"12");
        cairo_surface_t* pSurface = program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, c.m_pszReference), "");
        cairo_surface_destroy(pSurface);

        // Refused twice: the second wait runs, with a new try typed.
        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(program.Click(u"kiosk.accept"));
            while (program.FindVisible(u"kiosk.wait"))
                ASSERT_TRUE(program.Tick(1));
            ASSERT_TRUE(program.Click(u"notification.close"));
            program.Type(u"12");
        }
        ASSERT_TRUE(program.Click(u"kiosk.accept"));
        program.Type(u"3");
        ASSERT_EQ(program.TextOf(u"kiosk.wait"), "Please wait 4 s.");
        pSurface = program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, (std::string(c.m_pszReference) + "-wait").c_str()), "");
        cairo_surface_destroy(pSurface);
    }
}
