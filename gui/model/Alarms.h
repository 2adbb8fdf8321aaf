#pragma once
// The alarms document ("/alarms"): the alarm list with state words and time stamps. The
// collection owns its alarms in document order. Values the document leaves out have defaults:
// the cache id -1, the state 0.

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CAlarm : public XML_CGenericItem
{
public:
    // Reads "id", "text", "desc", "state" and "timestamp".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nId = -1;
    tstring m_sText;
    tstring m_sDesc;
    tstring m_sTimestamp;
    int32_t m_nState = 0;
};

class CAlarms : public XML_CGenericCollection<CAlarm*>
{
public:
    // Reads "cacheid".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // Keeps only the first alarm of the id and deletes the others; false (the collection then
    // empty) when no alarm has it.
    bool KeepOnly(int32_t nId);

    int32_t m_nCacheId = -1;
};

// Root "alarms" with "alarm" children.
class CAlarmsParser : public XML_CGenericParser<CAlarms>
{
public:
    enum
    {
        TAG_ALARMS = 0,
        TAG_ALARM = 1,
    };

    // log may be null.
    explicit CAlarmsParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
