#pragma once
// The stored-reports document ("/reports"): one page of the device's stored reports with the
// positions that page and bound the list. Positions and times stay texts, sent back as the
// device wrote them. The collection owns its reports in document order. Values the document
// leaves out have defaults: "before" false, "mod" 0.
//
// An entry names a report only with a file name and a "mod" that is a whole number in the int32
// range (or no "mod"): anything else would be fetched under another report's name
// (RemoveUnnamedReports drops such entries).

#include <cstdint>
#include <set>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

class CReport : public XML_CGenericItem
{
public:
    // Reads "time", "file", "mod" and "text".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // "<mod>:<file>", the name the report is fetched and printed by.
    tstring GetReportName() const;
    // A file name and a readable "mod" (see the header).
    bool NamesReport() const { return m_bModRead && !m_sFile.IsEmpty(); }

    tstring m_sTime;
    tstring m_sFile; // the name by which the report itself is fetched
    tstring m_sText;
    int32_t m_nMod = 0;
    bool m_bModRead = true; // false: "mod" was no whole number in the int32 range
};

class CReports : public XML_CGenericCollection<CReport*>
{
public:
    // Reads "oldest", "latest", "first", "last", "skip" and "before".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // Drops the entries that name no report, and those whose name is longer than nMaxName
    // characters (a name cut to fit would fetch and print another file), with one warning each
    // to pLog (may be null) under pszSource. pWarned (may be null: every one is warned about)
    // holds the entries warned about before, so that a list fetched again and again warns once
    // per entry; it keeps at most MAX_WARNED_ENTRIES and starts over beyond. Returns how many
    // were dropped.
    size_t RemoveUnnamedReports(size_t nMaxName, Core_CLogStream* pLog, const char16_t* pszSource,
                                std::set<tstring>* pWarned = nullptr);
    static constexpr size_t MAX_WARNED_ENTRIES = 1000;

    tstring m_sOldest;
    tstring m_sLatest;
    tstring m_sFirst;
    tstring m_sLast;
    tstring m_sSkip;
    bool m_bBefore = false;
};

// Root "reports" with "report" children.
class CReportsParser : public XML_CGenericParser<CReports>
{
public:
    enum
    {
        TAG_REPORTS = 0,
        TAG_REPORT = 1,
    };

    // log may be null.
    explicit CReportsParser(Core_CLogStream* log);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;
};

} // namespace GUI
