#pragma once
// The event log document ("/logs"): one page of events with the iterator that continues it.
// Times, texts and iterators stay texts. The collection owns its entries in document order.
// Without "endreached" the end counts as not reached.

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CLog : public XML_CGenericItem
{
public:
    // Reads "time", "text" and "tot".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sTime;
    tstring m_sText;
    tstring m_sTot;
};

class CLogs : public XML_CGenericCollection<CLog*>
{
public:
    // Reads "iterator" and "endreached".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    tstring m_sIterator;
    bool m_bEndReached = false;
};

// Root "logs" with "log" children.
class CLogsParser : public XML_CGenericParser<CLogs>
{
public:
    enum
    {
        TAG_LOGS = 0,
        TAG_LOG = 1,
    };

    // log may be null.
    explicit CLogsParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
