/*
 * Builds the instance parser from the report parser with the root "report" and its tag id, and
 * turns a stream into a caller-owned instance, or null for a null stream.
 */
#include "report/InstanceParser.h"

CReportInstanceParser::CReportInstanceParser(const tstring& bitmapFolder, Core_CLogStream* pLog)
    : CReportParser<Report_CInstance>(u"report", REPORT_TAG_REPORT, bitmapFolder, pLog)
{
}

Report_CInstance* Report_ParseInstance(Core_CStream* pStream, const tstring& bitmapFolder)
{
    if (pStream == nullptr)
        return nullptr;
    CReportInstanceParser parser(bitmapFolder);
    return parser.ParseStream(pStream);
}
