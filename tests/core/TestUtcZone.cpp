/*
 * A gtest event listener pins TZ to UTC for the tests whose recorded source file equals the
 * registered path. OnTestStart saves whether TZ was set and its text before setting UTC, and
 * OnTestEnd restores exactly that, acting only when m_bPinned says the start pinned it.
 */
#include "TestUtcZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace
{
class CUtcZoneListener : public ::testing::EmptyTestEventListener
{
public:
    explicit CUtcZoneListener(const char* pszFile) : m_pszFile(pszFile) {}

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        // An exact text match, so the caller must pass the same __FILE__ spelling that gtest
        // recorded for its tests.
        if (!info.file() || std::strcmp(info.file(), m_pszFile) != 0)
            return;
        const char* pszOld = std::getenv("TZ");
        // An unset TZ and an empty one differ to the C library, so the flag keeps them apart on
        // restore.
        m_bHadZone = pszOld != nullptr;
        m_sOldZone = pszOld ? pszOld : "";
        setenv("TZ", "UTC", 1);
        // tzset makes the C time functions read TZ again; otherwise they could keep using the zone
        // they had before.
        tzset();
        m_bPinned = true;
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!m_bPinned)
            return;
        if (m_bHadZone)
            setenv("TZ", m_sOldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        m_bPinned = false;
    }

private:
    const char* m_pszFile;
    bool m_bPinned = false;
    bool m_bHadZone = false;
    std::string m_sOldZone;
};
} // namespace

bool Test_PinUtcZoneForFile(const char* pszFile)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CUtcZoneListener(pszFile));
    return true;
}
