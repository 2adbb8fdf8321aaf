#pragma once
// The program's named settings: each has a default, may be overridden by a value of the same
// name under HKEY_LOCAL_MACHINE "Software\Velmor\GUI", and again by a command-line switch. The
// same object records the one registry maintenance operation the command line may ask for
// ("/readreg", "/writereg", "/clearreg") and takes the "/windowmode" shortcut.
//
// Filling happens once, on the main thread, in the order defaults, registry, command line;
// afterwards the settings are only read (from any thread). Every message goes to the given
// log sink with the source "GUI" (errors at level 3, warnings 2, information 1); a null sink
// logs nothing. Failures never stop the walk: all errors of one start are collected.
//
// The two secrets (`password`, `kioskpin`) are kept in the store encrypted (see
// gui/SettingsProtection.h) and never appear in a message: "/readreg" and "/writereg" show them
// as asterisks. A stored secret that cannot be decrypted (altered, or the machine key lost) is
// no start-up error: it is logged by name, treated as unset, and remembered so that the running
// program can tell the operator (GetUnreadableSecretsText).

#include "core/LogStream.h"
#include "core/Map.h"
#include "core/TString.h"

#include <cstdint>
#include <vector>

namespace GUI
{

// Where a setting's current value came from.
enum : int32_t
{
    SETTING_SOURCE_DEFAULT = 0,
    SETTING_SOURCE_REGISTRY = 1,
    SETTING_SOURCE_COMMANDLINE = 2,
};

// The registry operation asked for on the command line.
enum : int32_t
{
    REGOP_NONE = 0,
    REGOP_READREG = 1,
    REGOP_WRITEREG = 2,
    REGOP_CLEARREG = 3,
    REGOP_CLEARREG_ALL = 4,
};

// The key every setting lives under, below HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* SETTINGS_REGISTRY_KEY = u"Software\\Velmor\\GUI";

// What "/readreg" and "/writereg" print in place of a secret's value.
inline constexpr const char16_t* SETTINGS_HIDDEN_VALUE = u"********";
// What a secret switch's value becomes in the process's own arguments: one mask whatever the
// secret's length (no secret is shorter, so it always fits in place).
inline constexpr const char* SETTINGS_ARGUMENT_MASK = "*";

// The window width and height a command line may ask for (in full-screen mode the screen's
// size is taken as it is). The smallest panel is a QVGA one, either way up; a smaller window
// cannot show a display, and a larger one only exhausts memory for the back buffer.
inline constexpr int32_t SETTINGS_MIN_WINDOW_SIZE = 240;
inline constexpr int32_t SETTINGS_MAX_WINDOW_SIZE = 8192;

// One setting. Objects live as members of CSettings and are never deleted through this base.
class CSetting
{
public:
    CSetting(const CSetting&) = delete;
    CSetting& operator=(const CSetting&) = delete;

    // Value = default; the source stays.
    virtual void Reset() = 0;
    // A missing value leaves value and source alone and succeeds; an unreadable one logs
    // "Invalid registry value for key: %s" and fails with the value unchanged; otherwise the
    // value is taken and the source becomes SETTING_SOURCE_REGISTRY.
    virtual bool ReadFromRegistry(Core_CLogStream* pLog) = 0;
    // Creates the key when missing; failure logs "Failed to write key: %s (error: %s)".
    virtual bool WriteToRegistry(Core_CLogStream* pLog) = 0;
    // A command-line value (null reads as empty); on success the source becomes
    // SETTING_SOURCE_COMMANDLINE, on failure value and source stay and the error is logged.
    virtual bool Parse(const char16_t* pszText, Core_CLogStream* pLog) = 0;
    // The value as text: "1"/"0", a decimal number, or the text itself.
    virtual void ToString(tstring& sText) const = 0;

    const tstring& GetName() const { return m_sName; }
    int32_t GetSource() const { return m_nSource; }
    // The value is present under the key (of any type).
    bool ExistsInRegistry() const;
    // Failure (also a missing key) logs "Unable to delete registry value for key: %s".
    bool DeleteFromRegistry(Core_CLogStream* pLog);
    // The value must never be shown or logged.
    virtual bool IsSecret() const { return false; }

protected:
    explicit CSetting(const char16_t* pszName) : m_sName(pszName) {}
    ~CSetting() = default;

    tstring m_sName;
    int32_t m_nSource = SETTING_SOURCE_DEFAULT;
};

// Stored as REG_DWORD 0 or 1; a command-line value is any decimal number (empty = 1).
class CBoolSetting : public CSetting
{
public:
    CBoolSetting(const char16_t* pszName, bool bDefault);
    void Reset() override;
    bool ReadFromRegistry(Core_CLogStream* pLog) override;
    bool WriteToRegistry(Core_CLogStream* pLog) override;
    bool Parse(const char16_t* pszText, Core_CLogStream* pLog) override;
    void ToString(tstring& sText) const override;
    bool GetValue() const { return m_bValue; }
    bool GetDefault() const { return m_bDefault; }

private:
    bool m_bValue;
    bool m_bDefault;
};

// No value-if-empty: an empty command-line value is an error.
inline constexpr int32_t SETTING_NO_VALUE_IF_EMPTY = INT32_MIN;

// Stored as REG_DWORD (the value's bits). The range minimum..maximum applies to command-line
// values only, and only when maximum >= minimum; registry values are taken as they are.
class CIntSetting : public CSetting
{
public:
    CIntSetting(const char16_t* pszName, int32_t nDefault, int32_t nValueIfEmpty = SETTING_NO_VALUE_IF_EMPTY,
                int32_t nMinimum = 0, int32_t nMaximum = -1);
    void Reset() override;
    bool ReadFromRegistry(Core_CLogStream* pLog) override;
    bool WriteToRegistry(Core_CLogStream* pLog) override;
    bool Parse(const char16_t* pszText, Core_CLogStream* pLog) override;
    void ToString(tstring& sText) const override;
    int32_t GetValue() const { return m_nValue; }
    int32_t GetDefault() const { return m_nDefault; }

private:
    int32_t m_nValue;
    int32_t m_nDefault;
    int32_t m_nValueIfEmpty;
    int32_t m_nMinimum;
    int32_t m_nMaximum;
};

// Stored as REG_SZ; any command-line text is taken, the empty one included.
class CStringSetting : public CSetting
{
public:
    explicit CStringSetting(const char16_t* pszName, const char16_t* pszDefault = u"");
    void Reset() override;
    bool ReadFromRegistry(Core_CLogStream* pLog) override;
    bool WriteToRegistry(Core_CLogStream* pLog) override;
    bool Parse(const char16_t* pszText, Core_CLogStream* pLog) override;
    void ToString(tstring& sText) const override;
    // Zero-terminated; valid until the value changes.
    const char16_t* GetValue() const { return m_sValue.c_str(); }
    const tstring& GetString() const { return m_sValue; }
    bool IsEmpty() const { return m_sValue.empty(); }

protected:
    tstring m_sValue;
    tstring m_sDefault;
};

// A secret text. Written as REG_BINARY holding the text encrypted with the machine key
// (gui/SettingsProtection.h); read back from that, or from a plain REG_SZ an administrator
// entered by hand. A protected value that cannot be decrypted (altered, another machine's, the
// key lost) logs "Unable to decrypt registry value for key: %s (treated as unset)", leaves the
// value at its default with its source, marks the setting unreadable and succeeds; a store
// that cannot be read at all is an invalid registry value as for every setting.
class CProtectedStringSetting : public CStringSetting
{
public:
    explicit CProtectedStringSetting(const char16_t* pszName) : CStringSetting(pszName) {}
    bool ReadFromRegistry(Core_CLogStream* pLog) override;
    bool WriteToRegistry(Core_CLogStream* pLog) override;
    bool IsSecret() const override { return true; }
    // The last registry read found a stored value that could not be decrypted.
    bool IsUnreadable() const { return m_bUnreadable; }

private:
    bool m_bUnreadable = false;
};

// The 29 settings, the pending registry operation and a name map over them.
class CSettings
{
public:
    // Every setting at its default with the default source; no registry operation.
    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // Reset on every setting; always true.
    bool ResetToDefaults(Core_CLogStream* pLog);
    // ReadFromRegistry on every setting; false when any failed (all are tried).
    bool ReadFromRegistry(Core_CLogStream* pLog);
    // One command-line text split at blanks and tabs, with "/name:"quoted value"" switches and
    // bare arguments (device address). false when any argument failed (all are tried).
    bool ParseCommandLine(const char16_t* pszCommandLine, Core_CLogStream* pLog);
    // Arguments already split by the caller (argv after the program name): each one is one
    // switch or one bare argument, blanks included; a value in double quotes inside one
    // argument has them removed. false when any argument failed (all are tried).
    bool ParseArguments(const std::vector<tstring>& args, Core_CLogStream* pLog);
    // One argument: a switch (name and value, the value empty when none was given) or a bare
    // argument (name empty, value the text).
    bool ApplyArgument(bool bSwitch, const tstring& sName, const tstring& sValue, Core_CLogStream* pLog);
    // Performs the pending operation (REGOP_NONE: nothing, true). The live settings stay.
    bool RunRegistryOperation(Core_CLogStream* pLog);

    int32_t GetRegistryOperation() const { return m_nRegistryOperation; }
    // Null for a name that is not a setting (compared without case).
    CSetting* FindSetting(const char16_t* pszName) const;
    // Visits every setting in the name map's order (the order of the registry operations).
    template <class F> void ForEach(F&& fn) const
    {
        Core_POSITION pos = m_map.GetStartPosition();
        while (pos)
        {
            CSetting* p = nullptr;
            m_map.GetNext(pos, p);
            fn(*p);
        }
    }

    // The operator's notice about the stored secrets that could not be decrypted at the last
    // registry read: false (sText untouched) when there were none. Names the secrets, never a value.
    bool GetUnreadableSecretsText(tstring& sText) const;

    // Replaces, in place, the value of every secret switch ("/password:..." and
    // "/kioskpin:...", any case) among the process's own arguments with SETTINGS_ARGUMENT_MASK,
    // so that neither the secret nor its length shows in the process list (an empty value stays
    // empty). When the arguments lie one after the other, as the system lays them out, the
    // later ones move down over the freed bytes and the end of the area is zeroed; otherwise
    // each value is masked within its own bytes. Other arguments keep their text. Answers how
    // many were masked; null argv or argc < 2 do nothing.
    static int ScrubSecretArguments(int argc, char** argv);

    CBoolSetting m_fullscreen{u"fullscreen", true};
    CBoolSetting m_alwaysontop{u"alwaysontop", true};
    CBoolSetting m_hidemouse{u"hidemouse", true};
    CBoolSetting m_hidetaskbar{u"hidetaskbar", true};
    CIntSetting m_height{u"height", 800, SETTING_NO_VALUE_IF_EMPTY, SETTINGS_MIN_WINDOW_SIZE,
                         SETTINGS_MAX_WINDOW_SIZE};
    CIntSetting m_width{u"width", 480, SETTING_NO_VALUE_IF_EMPTY, SETTINGS_MIN_WINDOW_SIZE,
                        SETTINGS_MAX_WINDOW_SIZE};
    CIntSetting m_xpos{u"xpos", -1};
    CIntSetting m_ypos{u"ypos", -1};
    CBoolSetting m_border{u"border", false};
    CBoolSetting m_cleartype{u"cleartype", false};
    CIntSetting m_rotation{u"rotation", -1};
    CStringSetting m_lastip{u"lastip"};
    CStringSetting m_user{u"user"};
    CProtectedStringSetting m_password{u"password"};
    CBoolSetting m_kioskmode{u"kioskmode", false};
    CProtectedStringSetting m_kioskpin{u"kioskpin"};
    CIntSetting m_kiosktimeout{u"kiosktimeout", 10000, SETTING_NO_VALUE_IF_EMPTY, 0, INT32_MAX};
    CIntSetting m_deviceselection{u"deviceselection", 2, 1, 0, 2};
    CIntSetting m_devicebrowsing{u"devicebrowsing", 2, 1, 0, 2};
    CIntSetting m_deviceediting{u"deviceediting", 2, 1, 0, 2};
    CIntSetting m_allowclose{u"allowclose", 2, 1, 0, 2};
    CIntSetting m_hidelogin{u"hidelogin", 0, 1, 0, 2};
    CIntSetting m_hidealarms{u"hidealarms", 0, 1, 0, 2};
    CStringSetting m_home{u"home"};
    CStringSetting m_logfile{u"logfile"};
    CBoolSetting m_logtoconsole{u"logtoconsole", false};
    CBoolSetting m_showsysteminfo{u"showsysteminfo", false};
    CStringSetting m_exceptionsdir{u"exceptionsdir"};
    CBoolSetting m_autorestart{u"autorestart", true};

private:
    bool ApplyOneArgument(const char16_t* pszArg, size_t nLength, Core_CLogStream* pLog);

    int32_t m_nRegistryOperation = REGOP_NONE;
    Core_CCIStringMap<CSetting*> m_map{4};
};

} // namespace GUI
