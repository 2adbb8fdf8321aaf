#pragma once
// The archive document ("/archive"): records (snapshots) of one archive, each a list of named
// values. Time stamps, ids and values stay texts. Collections own their children in document
// order. Values the document leaves out have defaults: nr 0, the cache id -1, the change
// stamp -1 (reset before every read, so -1 always means "the device sent none").

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CHistDataItem : public XML_CGenericItem
{
public:
    // Reads "name", "value" and "unit".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sName;
    tstring m_sValue;
    tstring m_sUnit;
};

class CHistDataRecord : public XML_CGenericCollection<CHistDataItem*>
{
public:
    // Reads "timestamp" and "id".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sTimestamp;
    tstring m_sId;
};

class CHistData : public XML_CGenericCollection<CHistDataRecord*>
{
public:
    // Reads "nr" and "cacheid"; sets the change stamp to -1, then reads "changestamp".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    int32_t m_nNr = 0; // records of the whole archive
    int32_t m_nCacheId = -1;
    int32_t m_nChangeStamp = -1;
};

// Root "archive"; "snapshot" under it, "item" under a snapshot.
class CHistDataParser : public XML_CGenericParser<CHistData>
{
public:
    enum
    {
        TAG_ARCHIVE = 0,
        TAG_SNAPSHOT = 1,
        TAG_ITEM = 2,
    };

    // log may be null.
    explicit CHistDataParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
