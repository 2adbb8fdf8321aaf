#pragma once
// The simulated device's example data: a gas metering station with two meter runs, a gas
// quality analyser, alarms, events, archives and stored reports, in English (language 1) and
// German (language 2). Constant tables only; the live state is kept by DevSim_CDevice.
// Texts are UTF-8 and deliberately hold '&', '<', non-ASCII and non-BMP characters.

#include <cstdint>

// A text in the device's two languages.
struct DevSim_SText
{
    const char* m_pszEn;
    const char* m_pszDe;
    const char* Get(int32_t language) const { return language == 2 && m_pszDe ? m_pszDe : m_pszEn; }
};

struct DevSim_SLanguageDef
{
    int32_t m_nId;
    const char* m_pszName;
    const char* m_pszImage;
    const char* m_pszDateMask; // the framework's datetimeformat
};

struct DevSim_SUiTextDef
{
    const char* m_pszKey;
    DevSim_SText m_text;
};

struct DevSim_SUnitDef
{
    uint32_t m_nId;
    uint32_t m_nParentId;
    const char* m_pszName;
    DevSim_SText m_text;
    const char* m_pszValue; // enumeration values: the value written back
    // Engineering units of one quantity convert as base = value * factor + offset.
    uint32_t m_nQuantity;
    double m_dFactor;
    double m_dOffset;
};

// How a tag's value comes about.
enum : int32_t
{
    DEVSIM_TAG_NUMBER = 0,  // a measured or set number
    DEVSIM_TAG_COUNTER = 1, // a total that grows with the flow
    DEVSIM_TAG_ENUM = 2,    // one value of a kind-4 unit
    DEVSIM_TAG_COMMAND = 3, // written with "1" to act
    DEVSIM_TAG_TEXT = 4,    // free text
};

struct DevSim_STagDef
{
    int32_t m_nId;
    const char* m_pszName;
    DevSim_SText m_text;
    DevSim_SText m_shortText;
    DevSim_SText m_desc;
    int32_t m_nKind;
    uint32_t m_nUnitId;
    int32_t m_nLevel;    // user level needed to write; -1 read-only
    int32_t m_nWritable; // 0 no, 1 yes, 2 yes and the device must restart
    const char* m_pszFormat;
    double m_dMin, m_dMax;
    double m_dBase, m_dAmplitude, m_dPeriodS; // live numbers: base + amplitude * sin(2 pi t / period)
    const char* m_pszInitial;                 // enumerations and texts: the starting value
};

struct DevSim_SAlarmDef
{
    int32_t m_nId;
    const char* m_pszGroup;
    DevSim_SText m_text;
    DevSim_SText m_desc;
    uint32_t m_nInitialState; // DEVSIM_ALARM_* bits
    int32_t m_nAgeS;          // the last change lies this long before the start
};

enum : uint32_t
{
    DEVSIM_ALARM_ACTIVE = 0x01,
    DEVSIM_ALARM_ACKED = 0x02,
    DEVSIM_ALARM_SUPPRESSED = 0x04,
    DEVSIM_ALARM_DISABLED = 0x10,
};

struct DevSim_SUserDef
{
    const char* m_pszName;
    const char* m_pszPassword;
    int32_t m_nLevel;
    bool m_bLocked;
};

struct DevSim_SArchiveItemDef
{
    DevSim_SText m_name;
    DevSim_SText m_shortName;
    const char* m_pszUnit;
    const char* m_pszFormat;
    double m_dBase, m_dSpread;
};

struct DevSim_SArchiveDef
{
    const char* m_pszName;
    int32_t m_nIntervalS;
    int32_t m_nInitialRecords;
    bool m_bChangestamp; // archives without one are refreshed by cache id
};

extern const DevSim_SLanguageDef g_DevSim_Languages[];
extern const int g_DevSim_LanguageCount;
extern const DevSim_SUiTextDef g_DevSim_UiTexts[];
extern const int g_DevSim_UiTextCount;
extern const DevSim_SUnitDef g_DevSim_Units[];
extern const int g_DevSim_UnitCount;
extern const DevSim_STagDef g_DevSim_Tags[];
extern const int g_DevSim_TagCount;
extern const DevSim_SAlarmDef g_DevSim_Alarms[];
extern const int g_DevSim_AlarmCount;
extern const DevSim_SUserDef g_DevSim_Users[];
extern const int g_DevSim_UserCount;
extern const DevSim_SArchiveItemDef g_DevSim_ArchiveItems[];
extern const int g_DevSim_ArchiveItemCount;
extern const DevSim_SArchiveDef g_DevSim_Archives[];
extern const int g_DevSim_ArchiveCount;
// Texts of the recurring events of the history.
extern const DevSim_SText g_DevSim_EventTexts[];
extern const int g_DevSim_EventTextCount;

// The rights the framework announces and the device enforces.
inline constexpr int32_t DEVSIM_ALARM_ACK_LEVEL = 1;
inline constexpr int32_t DEVSIM_SEAL_LOCK_LEVEL = 2;
inline constexpr int32_t DEVSIM_REPORT_PRINT_LEVEL = 1;

// Unit ids used by the tables.
enum : uint32_t
{
    DEVSIM_UNIT_TEXT = 1,
    DEVSIM_UNIT_FLOAT = 2,
    DEVSIM_UNIT_INTEGER = 4,
    DEVSIM_UNIT_DOUBLE = 5,
    DEVSIM_UNIT_M3H = 0x01000101,
    DEVSIM_UNIT_M3D = 0x01000102,
    DEVSIM_UNIT_M3 = 0x01000201,
    DEVSIM_UNIT_BAR = 0x01000301,
    DEVSIM_UNIT_KPA = 0x01000302,
    DEVSIM_UNIT_PSI = 0x01000303,
    DEVSIM_UNIT_DEGC = 0x01000401,
    DEVSIM_UNIT_KELVIN = 0x01000402,
    DEVSIM_UNIT_DEGF = 0x01000403,
    DEVSIM_UNIT_KGM3 = 0x01000501,
    DEVSIM_UNIT_MJM3 = 0x01000601,
    DEVSIM_UNIT_KWHM3 = 0x01000602,
    DEVSIM_UNIT_MOLPCT = 0x01000701,
    DEVSIM_UNIT_VALVE = 0x04001200,
    DEVSIM_UNIT_MODE = 0x04001300,
    DEVSIM_UNIT_ONOFF = 0x04001400,
    DEVSIM_UNIT_MONTH = 0x04001500, // twelve values: a long value list
    DEVSIM_UNIT_TIMEZONE = 0x04001600, // 27 values: more than one page of values
};
