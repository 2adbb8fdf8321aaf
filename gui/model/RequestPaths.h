#pragma once
// The paths of the device requests the displays send, each built in one place from typed
// arguments. Every text argument is percent-encoded as a query value (blank as "+", every
// character outside A-Z a-z 0-9 - . _ ~ as the "%HH" escapes of its UTF-8 bytes), so a device
// text can never add a key, cut a value short or break the request line; numbers are written in
// decimal. A finished path goes to the request queue as it is (WebRequestRaw).
//
// A text that has no UTF-8 form (a lone surrogate) cannot be sent: the builder then gives the
// empty text, which no caller may send. Keys and their order are the device's; see the
// interface description of each request. Pure functions, any thread.

#include <cstdint>

#include "core/TString.h"

namespace GUI
{

// ---- Tags ----
// The first tags request of a tag page: all fields of the listed tags (idfilter, units and
// formats are the page's texts).
tstring MakeTagsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sIdFilter, const tstring& sUnits,
                     const tstring& sFormats);
// The later poll of the same page: values only, against the cache id of the first answer.
tstring MakeTagsRefreshPath(const tstring& sUserKey, int32_t nLanguage, int32_t nCacheId, const tstring& sIdFilter,
                            const tstring& sUnits, const tstring& sFormats);
// One tag for the tag edit display; sFormat is sent as given (the caller encodes it for the
// device, see CTagEditDisplay::EncodeRequestFormat).
tstring MakeTagPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, int32_t nUnitId, const tstring& sFormat);
// Writes sValue to tag nId with its unit and format.
tstring MakeWriteTagPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, const tstring& sValue,
                         int32_t nUnitId, const tstring& sFormat);

// ---- Alarms ----
// The alarms of an alarm page; nCacheId below 0 leaves the cache id out (no list held yet).
tstring MakeAlarmsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter, const tstring& sSortOrder,
                       const tstring& sDateTimeFormat, int32_t nCacheId);
// One alarm by id (filter "ID=<id>").
tstring MakeAlarmPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, const tstring& sDateTimeFormat);
// Acknowledges every alarm (nId below 0) or the alarm nId.
tstring MakeAckAlarmsPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId);

// ---- Logs ----
// A chunk of at most nMax events; bChronological asks for the events newer than the iterator
// (chrondir 1). An empty iterator is left out (the newest events).
tstring MakeLogsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                     const tstring& sDateTimeFormat, int32_t nMax, bool bChronological, const tstring& sIterator);

// ---- Archives ("/archive", the history data of an archive page) ----
// A page of nCount records after nSkip newer ones.
tstring MakeArchivePath(const tstring& sUserKey, const tstring& sArchive, int32_t nCount, int32_t nSkip,
                        const tstring& sDateTimeFormat, int32_t nLanguage, bool bShortTexts);
// The refresh of a held page: "changestamp" when nChangeStamp is 0 or more, else "cacheid".
tstring MakeArchiveRefreshPath(const tstring& sUserKey, const tstring& sArchive, int32_t nCount, int32_t nSkip,
                               const tstring& sDateTimeFormat, int32_t nChangeStamp, int32_t nCacheId,
                               int32_t nLanguage, bool bShortTexts);
// The one record stamped sStart (the record's timestamp text as the device wrote it).
tstring MakeArchiveRecordPath(const tstring& sUserKey, const tstring& sArchive, const tstring& sStart,
                              const tstring& sDateTimeFormat, int32_t nLanguage, bool bShortTexts);

// ---- Reports ----
// nCount reports before (bBefore) or after the position sSkip ("now" or a position the device
// gave).
tstring MakeReportsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                        const tstring& sDateTimeFormat, int32_t nCount, const tstring& sSkip, bool bBefore);
// No reports, only the positions: is there a newer one.
tstring MakeReportsCheckPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                             const tstring& sDateTimeFormat);
// The report instance "<mod>:<file>" (the device asks no user key for it).
tstring MakeGetReportPath(int32_t nMod, const tstring& sFile);
// Prints the report "<mod>:<file>".
tstring MakePrintPath(const tstring& sUserKey, int32_t nMod, const tstring& sFile);

// ---- Devices ----
// The device information of whatever answers at an address.
tstring MakeDeviceInfoPath();

} // namespace GUI
