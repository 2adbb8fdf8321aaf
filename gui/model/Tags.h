#pragma once
// The tags document ("/tags"): the device's named values with their unit, format, limits,
// write level and description. Values, limits and counts stay texts. The collection owns its
// tags in document order. Values the document leaves out have defaults: the cache id -1, the
// write level -1 (nobody may write), writable 0.

#include <cstdint>

#include "core/LogStream.h"
#include "core/TString.h"
#include "xml/GenericItem.h"
#include "xml/GenericParser.h"

namespace GUI
{

// The ui mode a tag page gives each of its tags (by position).
enum : int32_t
{
    TAG_UIMODE_VALUE = 0,       // the value is shown, edited or switched
    TAG_UIMODE_COMMAND_ASK = 1, // a command, written with "1" after a question
    TAG_UIMODE_COMMAND = 2,     // a command, written with "1" at the press
};

// The "writable" attribute of a tag whose good write needs the device restarted to take effect.
inline constexpr int32_t TAG_WRITABLE_RESTART = 2;

class CTag : public XML_CGenericItem
{
public:
    // bShortTexts: a "shorttext" attribute replaces "text" when present.
    explicit CTag(bool bShortTexts = false) : m_bShortTexts(bShortTexts) {}

    // Reads "index", "id", "name", "unit", "unitid", "level", "value", "format", "desc",
    // "writable", "text", "min", "max" and, with short texts, "shorttext".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // Every attribute but the index (the position the answer gave it) is the same.
    bool IsSameTag(const CTag& other) const;

    int32_t m_nIndex = 0;
    int32_t m_nId = -1;
    int32_t m_nUnitId = -1;
    int32_t m_nLevel = -1;
    int32_t m_nWritable = 0;
    tstring m_sName;
    tstring m_sText;
    tstring m_sUnit;
    tstring m_sValue;
    tstring m_sFormat;
    tstring m_sDesc;
    tstring m_sMin;
    tstring m_sMax;
    bool m_bShortTexts;
};

class CTags : public XML_CGenericCollection<CTag*>
{
public:
    // Reads "cacheid".
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // Keeps only the first tag of the id and deletes the others. False (the collection then
    // empty) when no tag has it, or when it comes again with other attributes: which of them the
    // device holds cannot be told.
    bool KeepOnly(int32_t nId);

    int32_t m_nCacheId = -1;
};

// Root "tags" with "tag" children.
class CTagsParser : public XML_CGenericParser<CTags>
{
public:
    enum
    {
        TAG_TAGS = 0,
        TAG_TAG = 1,
    };

    // log may be null. bShortTexts is handed to every tag.
    CTagsParser(Core_CLogStream* log, bool bShortTexts);
    // Null for an id not registered above.
    XML_CGenericItem* CreateItem(int tagId) override;

private:
    bool m_bShortTexts;
};

} // namespace GUI
