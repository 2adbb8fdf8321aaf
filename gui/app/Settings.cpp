/*
 * Defines the typed settings (bool, integer, string and protected string) stored under the
 * machine-wide settings key, and the CSettings collection that reads them, parses switches over
 * them and runs the /readreg, /writereg and /clearreg operations. Each setting records where its
 * value came from in m_nSource: a successful registry read marks it as registry, a successful
 * Parse as command line, and the registry operations pick which settings to write or delete by
 * that mark. CSettings maps every setting's name to its member, so ParseCommandLine and
 * ParseArguments both end in ApplyArgument, which tries the pseudo-switches before looking a name
 * up. ScrubSecretArguments separately masks secret values in the process's own argv.
 */
#include "gui/app/Settings.h"

#include "core/NumText.h"
#include "core/Registry.h"
#include "core/StrFunc.h"
#include "gui/app/SettingsProtection.h"
#include "platform/RegistryStore.h"

#include <cstring>

namespace GUI
{
namespace
{

// Source name given to every log line written from this file.
constexpr const char16_t* SOURCE = u"GUI";

// Only space and tab end a token in ParseCommandLine; any other whitespace, such as a newline,
// stays part of the argument.
bool IsSeparator(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool EqualsNoCase(const tstring& a, const char16_t* b)
{
    return Core_StrCompareNoCase(a.c_str(), b) == 0;
}

// Always answers false, so callers can write "ok || ReportWriteFailure(...)" and log only on
// failure.
bool ReportWriteFailure(Core_CLogStream* pLog, const tstring& sName, CORE_RESULT nResult)
{
    if (pLog)
        pLog->LogError(SOURCE, u"Failed to write key: %s (error: %s)", sName, Core_GetResultNameW(nResult));
    return false;
}

// Always false, so a failed read can log and return in one statement.
bool ReportReadFailure(Core_CLogStream* pLog, const tstring& sName)
{
    if (pLog)
        pLog->LogError(SOURCE, u"Invalid registry value for key: %s", sName);
    return false;
}

// Bool and integer settings share the DWORD road; only the interpretation differs.
CORE_RESULT ReadNumber(const tstring& sName, uint32_t& nValue)
{
    return Core_RegReadDWORDAt(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, sName.c_str(), nValue);
}

// The DWORD read of a bool or integer setting: an absent value keeps the current one, an
// unreadable one fails with a log line; otherwise the number is handed to apply and the source
// becomes the registry.
template <typename Apply>
bool ReadNumberSetting(const tstring& sName, Core_CLogStream* pLog, int32_t& nSource, Apply apply)
{
    uint32_t nValue = 0;
    CORE_RESULT nResult = ReadNumber(sName, nValue);
    // A missing value is not an error: the setting keeps its current value and its source is not
    // changed.
    if (nResult == CORE_RESULT_DOES_NOT_EXIST)
        return true;
    if (nResult != CORE_RESULT_OK)
        return ReportReadFailure(pLog, sName);
    // apply runs only after a successful read, so a failed read leaves the value as it was.
    apply(nValue);
    nSource = SETTING_SOURCE_REGISTRY;
    return true;
}

bool WriteNumber(const tstring& sName, uint32_t nValue, Core_CLogStream* pLog)
{
    // Opening the key and writing the DWORD run in order; the first failing result is the one
    // logged.
    Core_CRegistryKey key;
    CORE_RESULT nResult = key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, true);
    if (nResult == CORE_RESULT_OK)
        nResult = key.WriteDWORD(sName.c_str(), nValue);
    return nResult == CORE_RESULT_OK || ReportWriteFailure(pLog, sName, nResult);
}

// Matches "/password:" or "/kioskpin:" in any letter case, whatever follows the colon. Example:
// for "/KioskPin:1234" strncasecmp compares the 8 letters after the slash and psz[8] is ':', so it
// matches; "/kioskpins:1" and "/password" do not.
bool IsSecretSwitch(const char* psz)
{
    static const char* const kSecrets[] = {"password", "kioskpin"};
    if (*psz != '/')
        return false;
    ++psz;
    for (const char* pszName : kSecrets)
    {
        size_t n = strlen(pszName);
        if (strncasecmp(psz, pszName, n) == 0 && psz[n] == ':')
            return true;
    }
    return false;
}

} // namespace

// ---- CSetting ----

bool CSetting::ExistsInRegistry() const
{
    // A key that cannot be opened counts as no stored value.
    Core_CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, false) != CORE_RESULT_OK)
        return false;
    // Any type counts, so that a value of an unexpected type can still be cleared.
    uint32_t nType = REG_NONE;
    uint32_t nSize = 0;
    // Null data with a size pointer asks only for type and size; any status but PLATREG_OK, not
    // only not-found, reads as absent.
    return PlatReg_QueryValue(key.GetHandle(), m_sName.c_str(), &nType, nullptr, &nSize) == PLATREG_OK;
}

bool CSetting::DeleteFromRegistry(Core_CLogStream* pLog)
{
    Core_CRegistryKey key;
    // True only when both the open and the delete succeed; every other case logs the same error,
    // which is why RunRegistryOperation asks ExistsInRegistry first.
    if (key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, false) == CORE_RESULT_OK &&
        key.DeleteValue(m_sName.c_str()) == CORE_RESULT_OK)
        return true;
    if (pLog)
        pLog->LogError(SOURCE, u"Unable to delete registry value for key: %s", m_sName);
    return false;
}

// ---- CBoolSetting ----

CBoolSetting::CBoolSetting(const char16_t* pszName, bool bDefault)
    : CSetting(pszName), m_bValue(bDefault), m_bDefault(bDefault)
{
}

void CBoolSetting::Reset()
{
    // Restores the constructor's default; m_nSource is left as it was.
    m_bValue = m_bDefault;
}

bool CBoolSetting::ReadFromRegistry(Core_CLogStream* pLog)
{
    // Any non-zero DWORD reads as true.
    return ReadNumberSetting(m_sName, pLog, m_nSource, [this](uint32_t nValue) { m_bValue = nValue != 0; });
}

bool CBoolSetting::WriteToRegistry(Core_CLogStream* pLog)
{
    // Stored as exactly 1 or 0.
    return WriteNumber(m_sName, m_bValue ? 1u : 0u, pLog);
}

bool CBoolSetting::Parse(const char16_t* pszText, Core_CLogStream* pLog)
{
    // A bare switch, with null or empty text, counts as "1". Example: "/x:0" gives false, "/x:5"
    // gives true, since every number but 0 is true.
    const char16_t* pszNumber = pszText && *pszText ? pszText : u"1";
    int32_t nValue = 0;
    // Text that Core_TextToLong rejects fails the switch; value and source keep what they held.
    if (Core_TextToLong(pszNumber, &nValue, false) != CORE_RESULT_OK)
    {
        if (pLog)
            pLog->LogError(SOURCE, u"Invalid value '%s' specified for: %s (value should be 0 or 1)",
                           pszText ? pszText : u"", m_sName);
        return false;
    }
    m_bValue = nValue != 0;
    m_nSource = SETTING_SOURCE_COMMANDLINE;
    return true;
}

void CBoolSetting::ToString(tstring& sText) const
{
    sText = m_bValue ? u"1" : u"0";
}

// ---- CIntSetting ----

CIntSetting::CIntSetting(const char16_t* pszName, int32_t nDefault, int32_t nValueIfEmpty, int32_t nMinimum,
                         int32_t nMaximum)
    : CSetting(pszName), m_nValue(nDefault), m_nDefault(nDefault), m_nValueIfEmpty(nValueIfEmpty),
      m_nMinimum(nMinimum), m_nMaximum(nMaximum)
{
}

void CIntSetting::Reset()
{
    m_nValue = m_nDefault;
}

bool CIntSetting::ReadFromRegistry(Core_CLogStream* pLog)
{
    // The stored DWORD is cast back to int32_t with no range check on this path, unlike Parse.
    return ReadNumberSetting(m_sName, pLog, m_nSource, [this](uint32_t nValue) { m_nValue = static_cast<int32_t>(nValue); });
}

bool CIntSetting::WriteToRegistry(Core_CLogStream* pLog)
{
    // A negative value is written as its 32-bit pattern, which ReadFromRegistry casts back to the
    // same number.
    return WriteNumber(m_sName, static_cast<uint32_t>(m_nValue), pLog);
}

bool CIntSetting::Parse(const char16_t* pszText, Core_CLogStream* pLog)
{
    const char16_t* pszShown = pszText ? pszText : u"";
    int32_t nValue = 0;
    // An empty value takes m_nValueIfEmpty unless the setting was built with
    // SETTING_NO_VALUE_IF_EMPTY, in which case empty is an error; the chosen value still goes
    // through the range check.
    if (!*pszShown && m_nValueIfEmpty != SETTING_NO_VALUE_IF_EMPTY)
        nValue = m_nValueIfEmpty;
    else if (!*pszShown || Core_TextToLong(pszShown, &nValue, false) != CORE_RESULT_OK)
    {
        if (pLog)
            pLog->LogError(SOURCE, u"Invalid value '%s' specified for: %s (value should be a valid number)",
                           pszShown, m_sName);
        return false;
    }
    // A maximum below the minimum turns the range check off. Example: with minimum 1 and maximum
    // 10, "/x:11" fails and the log shows 1..10; with minimum 0 and maximum -1 any number passes.
    if (m_nMaximum >= m_nMinimum && (nValue < m_nMinimum || nValue > m_nMaximum))
    {
        if (pLog)
            pLog->LogError(SOURCE, u"Invalid value '%s' specified for: %s (value should be in the range %ld..%ld)",
                           pszShown, m_sName, m_nMinimum, m_nMaximum);
        return false;
    }
    m_nValue = nValue;
    m_nSource = SETTING_SOURCE_COMMANDLINE;
    return true;
}

void CIntSetting::ToString(tstring& sText) const
{
    // The text RunRegistryOperation logs for a setting that is not secret.
    sText.Format(u"%ld", m_nValue);
}

// ---- CStringSetting ----

CStringSetting::CStringSetting(const char16_t* pszName, const char16_t* pszDefault)
    : CSetting(pszName), m_sValue(pszDefault), m_sDefault(pszDefault)
{
}

void CStringSetting::Reset()
{
    m_sValue = m_sDefault;
}

bool CStringSetting::ReadFromRegistry(Core_CLogStream* pLog)
{
    tstring sValue;
    CORE_RESULT nResult = Core_RegReadStringAt(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, m_sName.c_str(), sValue);
    // Absence keeps the current value; any other failure is logged and answers false.
    if (nResult == CORE_RESULT_DOES_NOT_EXIST)
        return true;
    if (nResult != CORE_RESULT_OK)
        return ReportReadFailure(pLog, m_sName);
    // swap takes the new text without a copy; the old text is dropped with sValue.
    m_sValue.swap(sValue);
    m_nSource = SETTING_SOURCE_REGISTRY;
    return true;
}

bool CStringSetting::WriteToRegistry(Core_CLogStream* pLog)
{
    Core_CRegistryKey key;
    CORE_RESULT nResult = key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, true);
    if (nResult == CORE_RESULT_OK)
        nResult = key.WriteString(m_sName.c_str(), m_sValue.c_str(), static_cast<int32_t>(m_sValue.size()));
    return nResult == CORE_RESULT_OK || ReportWriteFailure(pLog, m_sName, nResult);
}

// Never fails: any text, even empty, replaces the value, so "/name:" stores an empty string and
// still marks the setting as given.
bool CStringSetting::Parse(const char16_t* pszText, Core_CLogStream*)
{
    m_sValue = pszText ? pszText : u"";
    m_nSource = SETTING_SOURCE_COMMANDLINE;
    return true;
}

void CStringSetting::ToString(tstring& sText) const
{
    sText = m_sValue;
}

// ---- CProtectedStringSetting ----

bool CProtectedStringSetting::ReadFromRegistry(Core_CLogStream* pLog)
{
    // Cleared first so a flag from an earlier read does not outlive a later successful one.
    m_bUnreadable = false;
    Core_CRegistryKey key;
    // A missing key, like a missing value, leaves the setting as it is without error.
    if (key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, false) != CORE_RESULT_OK)
        return true;
    uint32_t nType = REG_NONE;
    uint32_t nSize = 0;
    // Asked for type and size only, to choose between the protected and the plain reading.
    int st = PlatReg_QueryValue(key.GetHandle(), m_sName.c_str(), &nType, nullptr, &nSize);
    if (st == PLATREG_NOT_FOUND)
        return true;
    if (st != PLATREG_OK)
        return ReportReadFailure(pLog, m_sName);
    // Anything but the protected form is read as the plain text an administrator may enter.
    if (nType != REG_BINARY)
        return CStringSetting::ReadFromRegistry(pLog);

    // Sized from the query just made, so the whole stored value is read.
    std::vector<uint8_t> blob(nSize);
    if (Core_RegReadBinary(key.GetHandle(), m_sName.c_str(), blob.data(), nSize) != CORE_RESULT_OK)
        return ReportReadFailure(pLog, m_sName);
    tstring sValue;
    if (UnprotectSettingText(m_sName, blob.data(), nSize, sValue) != CORE_RESULT_OK)
    {
        // An altered value or a lost machine key must not keep the panel from starting; the
        // setting is as if it had never been stored, and the running program says so.
        if (pLog)
            pLog->LogError(SOURCE, u"Unable to decrypt registry value for key: %s (treated as unset)", m_sName);
        // Read back through IsUnreadable, which GetUnreadableSecretsText turns into the operator
        // notice; value and source stay as they were before this read.
        m_bUnreadable = true;
        return true;
    }
    m_sValue.swap(sValue);
    m_nSource = SETTING_SOURCE_REGISTRY;
    return true;
}

bool CProtectedStringSetting::WriteToRegistry(Core_CLogStream* pLog)
{
    std::vector<uint8_t> blob;
    // The text is protected before the key is opened, so a failure there leaves the registry
    // untouched; each later step runs only if the one before succeeded.
    CORE_RESULT nResult = ProtectSettingText(m_sName, m_sValue, blob);
    Core_CRegistryKey key;
    if (nResult == CORE_RESULT_OK)
        nResult = key.Open(HKEY_LOCAL_MACHINE, SETTINGS_REGISTRY_KEY, true);
    if (nResult == CORE_RESULT_OK)
        nResult = Core_RegWriteBinary(key.GetHandle(), m_sName.c_str(), blob.data(),
                                      static_cast<uint32_t>(blob.size()));
    return nResult == CORE_RESULT_OK || ReportWriteFailure(pLog, m_sName, nResult);
}

// ---- CSettings ----

CSettings::CSettings()
{
    // FindSetting looks names up only in m_map, so a setting left out of this list cannot be named
    // by a switch.
    CSetting* const all[] = {
        &m_fullscreen,      &m_alwaysontop,    &m_hidemouse,    &m_hidetaskbar,     &m_width,
        &m_height,          &m_xpos,           &m_ypos,         &m_border,          &m_cleartype,
        &m_rotation,        &m_lastip,         &m_user,         &m_password,        &m_kioskmode,
        &m_kioskpin,        &m_kiosktimeout,   &m_deviceselection, &m_devicebrowsing, &m_deviceediting,
        &m_allowclose,      &m_hidelogin,      &m_hidealarms,   &m_home,            &m_logfile,
        &m_logtoconsole,    &m_showsysteminfo, &m_exceptionsdir, &m_autorestart,
    };
    for (CSetting* p : all)
        m_map.Set(p->GetName(), p);
}

CSettings::~CSettings() = default;

bool CSettings::ResetToDefaults(Core_CLogStream*)
{
    // Only values are reset: sources, the pending registry operation and the unreadable flag are
    // not touched.
    ForEach([](CSetting& s) { s.Reset(); });
    return true;
}

bool CSettings::ReadFromRegistry(Core_CLogStream* pLog)
{
    // One read of the store for all the settings, not one (or three) for each.
    PlatReg_CReadScope scope;
    bool bOk = true;
    // bOk goes last so a failed read does not skip the settings after it; every setting is read,
    // and the result is false if any read failed.
    ForEach([&](CSetting& s) { bOk = s.ReadFromRegistry(pLog) && bOk; });
    return bOk;
}

CSetting* CSettings::FindSetting(const char16_t* pszName) const
{
    CSetting* p = nullptr;
    // A null name answers null without a lookup.
    return pszName && m_map.Lookup(pszName, p) ? p : nullptr;
}

bool CSettings::ParseCommandLine(const char16_t* pszCommandLine, Core_CLogStream* pLog)
{
    // A null line is treated as empty and succeeds.
    if (!pszCommandLine)
        return true;
    // OUTSIDE between tokens, BARE in a token not starting with '/', NAME after '/', VALUE after
    // "name:" and QUOTED after "name:\"".
    enum
    {
        OUTSIDE,
        BARE,
        NAME,
        VALUE,
        QUOTED
    } state = OUTSIDE;
    const tstring sLine(pszCommandLine);
    const size_t n = sLine.size();
    size_t nStart = 0;
    tstring sName;
    bool bOk = true;
    // The end of the text acts as one last separator.
    for (size_t i = 0; i <= n; ++i)
    {
        const bool bEnd = i == n;
        const char16_t c = bEnd ? u'\0' : sLine[i];
        switch (state)
        {
        case OUTSIDE:
            if (bEnd || IsSeparator(c))
                break;
            // A slash starts a switch only at the start of a token; inside a bare word it is
            // ordinary text.
            if (c == u'/')
            {
                state = NAME;
                nStart = i + 1;
            }
            else
            {
                state = BARE;
                nStart = i;
            }
            break;
        case BARE:
            if (bEnd || IsSeparator(c))
            {
                // Bare tokens go to ApplyArgument as non-switches; errors are collected so later
                // tokens are still applied.
                bOk = ApplyArgument(false, tstring(), sLine.substr(nStart, i - nStart), pLog) && bOk;
                state = OUTSIDE;
            }
            break;
        case NAME:
            // Only the first colon splits name from value. Example: "/x:a:b" gives name "x" and
            // value "a:b".
            if (c == u':' && !bEnd)
            {
                sName = sLine.substr(nStart, i - nStart);
                // A quote counts only directly after the colon; i skips it, so nStart lands on the
                // first character inside the quotes.
                if (i + 1 < n && sLine[i + 1] == u'"')
                {
                    state = QUOTED;
                    ++i;
                }
                else
                    state = VALUE;
                nStart = i + 1;
            }
            else if (bEnd || IsSeparator(c))
            {
                // A switch without a colon, such as "/windowmode", is applied with an empty value.
                bOk = ApplyArgument(true, sLine.substr(nStart, i - nStart), tstring(), pLog) && bOk;
                state = OUTSIDE;
            }
            break;
        case VALUE:
            if (bEnd || IsSeparator(c))
            {
                bOk = ApplyArgument(true, sName, sLine.substr(nStart, i - nStart), pLog) && bOk;
                state = OUTSIDE;
            }
            break;
        case QUOTED:
            // Without its closing quote the switch is dropped silently.
            if (!bEnd && c == u'"')
            {
                // The closing quote ends the value at once, and what follows starts a new token.
                // Example: /x:"a b"/y applies x = "a b", then /y on its own.
                bOk = ApplyArgument(true, sName, sLine.substr(nStart, i - nStart), pLog) && bOk;
                state = OUTSIDE;
            }
            break;
        }
    }
    return bOk;
}

bool CSettings::ParseArguments(const std::vector<tstring>& args, Core_CLogStream* pLog)
{
    bool bOk = true;
    // Each element is one argument already split by the system, so spaces inside it stay in the
    // value; errors are collected as in ParseCommandLine.
    for (const tstring& sArg : args)
        bOk = ApplyOneArgument(sArg.c_str(), sArg.size(), pLog) && bOk;
    return bOk;
}

bool CSettings::ApplyOneArgument(const char16_t* pszArg, size_t nLength, Core_CLogStream* pLog)
{
    // Empty elements, and an empty rest after a closing quote, are skipped.
    if (nLength == 0)
        return true;
    if (pszArg[0] != u'/')
        return ApplyArgument(false, tstring(), tstring(pszArg, nLength), pLog);
    const std::u16string_view arg(pszArg + 1, nLength - 1);
    const size_t nColon = arg.find(u':');
    if (nColon == std::u16string_view::npos)
        return ApplyArgument(true, tstring(arg.data(), arg.size()), tstring(), pLog);
    const tstring sName(arg.data(), nColon);
    std::u16string_view value = arg.substr(nColon + 1);
    // An unquoted value runs to the end of the element, spaces included.
    if (value.empty() || value[0] != u'"')
        return ApplyArgument(true, sName, tstring(value.data(), value.size()), pLog);
    // The search starts after the opening quote; without a closing quote the switch is dropped and
    // counts as success, as in ParseCommandLine.
    const size_t nClose = value.find(u'"', 1);
    if (nClose == std::u16string_view::npos)
        return true;
    // Example: the element /x:"a"b applies x = "a", then "b" through the recursive call as a bare
    // argument.
    bool bOk = ApplyArgument(true, sName, tstring(value.data() + 1, nClose - 1), pLog);
    // As in a whole command line, what follows the closing quote is an argument of its own.
    const std::u16string_view rest = value.substr(nClose + 1);
    return ApplyOneArgument(rest.data(), rest.size(), pLog) && bOk;
}

bool CSettings::ApplyArgument(bool bSwitch, const tstring& sName, const tstring& sValue, Core_CLogStream* pLog)
{
    if (!bSwitch)
        return m_lastip.Parse(sValue.c_str(), pLog);
    if (EqualsNoCase(sName, u"windowmode"))
    {
        // Each Parse marks its setting as given on the command line, so "/windowmode /writereg"
        // stores all five.
        m_fullscreen.Parse(u"0", pLog);
        m_alwaysontop.Parse(u"0", pLog);
        m_hidemouse.Parse(u"0", pLog);
        m_hidetaskbar.Parse(u"0", pLog);
        m_border.Parse(u"1", pLog);
        return true;
    }
    const bool bRead = EqualsNoCase(sName, u"readreg");
    const bool bWrite = EqualsNoCase(sName, u"writereg");
    const bool bClear = EqualsNoCase(sName, u"clearreg");
    if (bRead || bWrite || bClear)
    {
        // A second registry switch fails even when it names the same operation.
        if (m_nRegistryOperation != REGOP_NONE)
        {
            if (pLog)
                pLog->LogError(SOURCE, u"Invalid command specified: /%s (only 1 registry operation can be specified)",
                               sName);
            return false;
        }
        if (bRead)
            m_nRegistryOperation = REGOP_READREG;
        else if (bWrite)
            m_nRegistryOperation = REGOP_WRITEREG;
        else if (sValue.empty())
            m_nRegistryOperation = REGOP_CLEARREG;
        else if (EqualsNoCase(sValue, u"all"))
            m_nRegistryOperation = REGOP_CLEARREG_ALL;
        else
        {
            if (pLog)
                pLog->LogError(SOURCE, u"Invalid value specified for: /%s (leave empty or use 'all')", sName);
            return false;
        }
        return true;
    }
    // Any other name must be a setting in m_map; an unknown one fails the argument.
    if (CSetting* p = FindSetting(sName.c_str()))
        return p->Parse(sValue.c_str(), pLog);
    if (pLog)
        pLog->LogError(SOURCE, u"Unknown command specified: /%s", sName);
    return false;
}

bool CSettings::RunRegistryOperation(Core_CLogStream* pLog)
{
    const int32_t nOperation = m_nRegistryOperation;
    // Guards against a value outside the known operations before any store is touched.
    if (nOperation < REGOP_NONE || nOperation > REGOP_CLEARREG_ALL)
    {
        if (pLog)
            pLog->LogError(SOURCE, u"Invalid registry operation specified: %ld", nOperation);
        return false;
    }
    // Settings whose IsSecret answers true are logged as SETTINGS_HIDDEN_VALUE, never as their
    // text.
    auto shownValue = [](const CSetting& s) {
        tstring sText;
        if (s.IsSecret())
            sText = SETTINGS_HIDDEN_VALUE;
        else
            s.ToString(sText);
        return sText;
    };

    if (nOperation == REGOP_NONE)
        return true;
    if (nOperation == REGOP_READREG)
    {
        // A fresh CSettings reads the store, so the log shows what is stored rather than values
        // this object took from the command line; only settings whose source became the registry
        // are listed.
        CSettings stored;
        const bool bRead = stored.ReadFromRegistry(pLog);
        int nFound = 0;
        stored.ForEach([&](CSetting& s) {
            if (s.GetSource() != SETTING_SOURCE_REGISTRY)
                return;
            ++nFound;
            if (pLog)
                pLog->LogInfo(SOURCE, u"Registry setting: %s = %s", s.GetName(), shownValue(s));
        });
        // The "none found" line is skipped after a failed read, which was already logged.
        if (bRead && nFound == 0 && pLog)
            pLog->LogInfo(SOURCE, u"No settings found in registry.");
        return true;
    }

    bool bFailed = false;
    int nCount = 0;
    if (nOperation == REGOP_WRITEREG)
    {
        // Only settings given on the command line are written; one failed write makes the result
        // false but the rest are still written.
        ForEach([&](CSetting& s) {
            if (s.GetSource() != SETTING_SOURCE_COMMANDLINE)
                return;
            ++nCount;
            if (!s.WriteToRegistry(pLog))
                bFailed = true;
            else if (pLog)
                pLog->LogInfo(SOURCE, u"Successfully wrote setting to registry: %s = %s", s.GetName(),
                              shownValue(s));
        });
        // Writing with no setting given on the command line is an error, and nothing is flushed.
        if (nCount > 0)
            Core_RegFlushLocalMachine();
        else
        {
            if (pLog)
                pLog->LogError(SOURCE, u"No command-line arguments specified for /writereg");
            bFailed = true;
        }
        return !bFailed;
    }

    const bool bAll = nOperation == REGOP_CLEARREG_ALL;
    // Plain /clearreg handles only the settings given on the command line, such as "/clearreg
    // /width:0" (any value that parses), and warns for those not stored; under all every stored
    // setting is deleted and absent ones are passed over.
    ForEach([&](CSetting& s) {
        const bool bGiven = s.GetSource() == SETTING_SOURCE_COMMANDLINE;
        if (!bAll && !bGiven)
            return;
        if (s.ExistsInRegistry())
        {
            ++nCount;
            if (!s.DeleteFromRegistry(pLog))
                bFailed = true;
            else if (pLog)
                pLog->LogInfo(SOURCE, u"Successfully removed setting from registry: %s", s.GetName());
        }
        else if (!bAll)
        {
            ++nCount;
            if (pLog)
                pLog->LogWarning(SOURCE, u"Not removing setting: %s (does not exist in the registry)", s.GetName());
        }
    });
    // A warning also counts in nCount, so naming only absent settings still flushes and succeeds;
    // nothing to clear under all is only reported.
    if (nCount > 0)
        Core_RegFlushLocalMachine();
    else if (bAll)
    {
        if (pLog)
            pLog->LogInfo(SOURCE, u"No settings defined in the registry to clear.");
    }
    else
    {
        if (pLog)
            pLog->LogError(SOURCE, u"No command-line arguments specified for /clearreg");
        bFailed = true;
    }
    return !bFailed;
}

bool CSettings::GetUnreadableSecretsText(tstring& sText) const
{
    // The operator reads this on the panel: the secrets by what they are, not by switch names.
    const bool bPassword = m_password.IsUnreadable();
    const bool bPin = m_kioskpin.IsUnreadable();
    // Both unreadable gives the combined sentence; one alone names just that secret.
    if (bPassword && bPin)
        sText = u"The stored password and kiosk PIN could not be decrypted and are treated as unset. An "
                u"administrator must store them again.";
    else if (bPassword || bPin)
        sText.Format(u"The stored %s could not be decrypted and is treated as unset. An administrator must store it "
                     u"again.",
                     bPassword ? u"password" : u"kiosk PIN");
    // True only when at least one secret could not be read; sText is left as it was otherwise.
    return bPassword || bPin;
}

int CSettings::ScrubSecretArguments(int argc, char** argv)
{
    // argv[0], the program name, is never changed.
    if (!argv || argc < 2)
        return 0;
    // The system lays the arguments out one after the other, each with its terminator, and the
    // process list shows those bytes. Moving the later ones down over what a mask frees keeps
    // the secret's length out of the list too; only the zeroed end of the area remains.
    bool bContiguous = argv[1] != nullptr;
    // Example: for "a\0/password:xy\0", argv[2] must start right after argv[1]'s terminator for
    // the area to count as contiguous.
    for (int i = 1; bContiguous && i + 1 < argc; ++i)
        bContiguous = argv[i + 1] && argv[i] + strlen(argv[i]) + 1 == argv[i + 1];
    // A secret value of at least nMask characters is replaced by the mask, the rest zeroed, and
    // the argument shortened by the difference.
    const size_t nMask = strlen(SETTINGS_ARGUMENT_MASK);
    int nMasked = 0;
    char* pWrite = argv[1];
    char* const pEnd = bContiguous ? argv[argc - 1] + strlen(argv[argc - 1]) + 1 : nullptr;
    for (int i = 1; i < argc; ++i)
    {
        char* psz = argv[i];
        if (!psz)
            continue;
        size_t nLength = strlen(psz);
        if (IsSecretSwitch(psz))
        {
            // IsSecretSwitch already found the colon, so pValue starts at the value.
            char* pValue = strchr(psz, ':') + 1;
            const size_t nValue = strlen(pValue);
            // A value shorter than the mask is left as it is and not counted.
            if (nValue >= nMask)
            {
                memcpy(pValue, SETTINGS_ARGUMENT_MASK, nMask);
                memset(pValue + nMask, 0, nValue - nMask);
                nLength -= nValue - nMask;
                ++nMasked;
            }
        }
        if (bContiguous)
        {
            // memmove because the moved argument and its new place may overlap; pWrite never
            // passes psz.
            memmove(pWrite, psz, nLength);
            pWrite[nLength] = '\0';
            // argv[i] now points at the compacted copy, so later parsing reads the masked text.
            argv[i] = pWrite;
            pWrite += nLength + 1;
        }
    }
    if (bContiguous)
        memset(pWrite, 0, static_cast<size_t>(pEnd - pWrite));
    // The number of values that were masked.
    return nMasked;
}

} // namespace GUI
