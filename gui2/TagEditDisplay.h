#pragma once
// The tag edit display (class="tageditdisplay"): one tag of the device, its text, description,
// current value and unit, and a new value offered for writing. The tags display opens it as a
// child location whose name identifies the tag (MakeLocationName). The new value is typed on
// the on-screen keyboard (a number pad for numbers, the number layout otherwise), picked from
// the list of an enumeration's values, or, for a two-state enumeration, the opposite of the
// current value. "tag.accept" (also Enter, through the theme's action) writes it; a write
// answered with status 200 goes back, any other answer shows the device's reason phrase and
// the display stays so that the operator can try again. A typed field that the operator never
// typed in writes nothing: accept then only goes back.
//
// The display polls the tag every two seconds while it is visible. A successful answer (HTTP
// status 200) replaces the tag shown with the tag of the location's id, taken from whatever list
// the answer holds: a device may answer another tag than the one asked for, all its tags, or the
// tag twice. Nothing of another tag ever reaches the texts, the title or a write, which names
// only the location's id. An answer without the tag (or with two different tags of its id) keeps
// a tag already shown; before one was shown, the operator is told that the tag is not available
// and the display goes back, as there is nothing to edit (Accept stays disabled until the tag is
// known). Answers for a tag the operator has left are dropped; a write's answer moves the
// operator back only from the tag it wrote. The write right is asked of the controller at every
// write, whatever the buttons look like. The held tag is owned; the value list is a borrowed
// child of the tree. User-interface thread only.
//
// The display says what it waits for, over the tag's lines ("view.loading"): the user-interface
// text "loading" until the tag's first answer, "updating" while a write of the tag shown is out
// and, when its answer leaves the operator here (refused, or lost), until a read sent after the
// answer brings the tag (it is sent at the answer): a read sent earlier changes nothing shown,
// as it may bring the value from before the write.
// A refresh that fails (any answer but a readable document with status 200) or holds no tag of
// the location's id leaves the value shown, marked as not current ("tag.value.stale", its text
// "tag.value.stale.text" the user-interface text "notcurrent") until an answer brings the tag.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui/model/Tags.h"
#include "gui2/Display.h"
#include "gui2/DocumentFeed.h"
#include "gui2/PickList.h"

namespace GUI
{
class CUnit;
}

namespace GUI2
{

class CItemView;

// Poll period and time-outs of the display's requests, in milliseconds.
inline constexpr uint32_t GUI2_TAGEDIT_POLL_MS = 2000;
inline constexpr int32_t GUI2_TAGEDIT_TIMEOUT_MS = 10000;
// A format longer than this in UTF-8 bytes is sent as it is rather than in Base64.
inline constexpr size_t GUI2_TAGEDIT_FORMAT_BASE64_MAX = 256;

// What a tag edit location names.
struct STagEditLocation
{
    int32_t m_nId = 0;
    int32_t m_nUnitId = 0;
    tstring m_sFormat;
    bool m_bShortTexts = false;
};

class CTagEditDisplay : public CDisplay
{
public:
    explicit CTagEditDisplay(CAppViewHost* pHost);
    ~CTagEditDisplay() override;

    // Init and the display's commands; the rest as a display.
    bool HandleEvent(SEvent& event) override;
    // The answer of a write given here and answered after the operator left: a failure is
    // told under the tag's title wherever he is now, a success asks for the restart the tag
    // needs; nobody is moved.
    // The accept button and the wait look follow the write out.
    void OnOrdersChanged() override;

    // "id=<id>", then "&unit=<unit>" unless the unit is 0, "&format=<format>" unless the
    // format is empty (percent-encoded, so that any format reads back whole), then
    // "&shorttexts=1" with short texts.
    static tstring MakeLocationName(int32_t nId, int32_t nUnitId, const tstring& sFormat, bool bShortTexts);
    // Reads a location name back (keys without case). False (location untouched) without a
    // whole-number "id", or with a "unit" or "shorttexts" that is not a whole number; absent
    // keys give unit 0, an empty format and no short texts.
    static bool ParseLocationName(const tstring& sName, STagEditLocation& location);

    // The format as the tag request carries it: empty, Base64 of its UTF-8 form, or the text
    // itself when that form is longer than GUI2_TAGEDIT_FORMAT_BASE64_MAX bytes.
    static tstring EncodeRequestFormat(const tstring& sFormat);

    // The tag shown, or null.
    const GUI::CTag* GetTag() const;
    // Index of the chosen enumeration value (in the unit's child order), -1 for none.
    int32_t GetSelectedValue() const { return m_nSelectedValue; }

private:
    void OnShow() override;
    void OnTick() override;
    void Clear();
    void OnReset() override { Clear(); }
    bool CurrentLocation(STagEditLocation& location) const;
    // The view shows this display for the location name.
    bool IsShowing(const tstring& sLocation);
    void SendTagRequest();
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // A parsed tag answer for the location sLocation.
    void OnTagAnswer(std::unique_ptr<GUI::CTags> pTags, const tstring& sLocation);
    // An answer for the location sLocation that brought no tag (failed, unreadable, or without
    // the location's id): a tag shown for it is marked as not current.
    void OnTagNotRead(const tstring& sLocation);
    // A write of the tag shown is out (sent, not answered), or was answered without going back
    // and no read sent since came.
    bool IsWriteOut();
    // The tag is read again when a write was answered without going back and no other waits.
    void ReadAfterWrites();
    // The wait overlay and the not-current mark, from what is held and out.
    void UpdateWaitLook(bool bRedraw);
    // The tag shown did not come and none is held: the operator is told, and the display goes
    // back.
    void OnTagUnavailable();
    // bOnScreen: the written tag is shown, and a success goes back from it.
    void OnWriteAnswer(GUI::CWebRequestBase* pRequest, bool bOnScreen);
    void Write();
    void ShowDescription();
    void UpdateTagTexts(bool bRedraw);
    void UpdateTypeLook(bool bRedraw);
    // A held tag that may not be written and is no enumeration: its whole value in
    // "tag.value.full.text" in place of the keyboard and the new value line, which it cannot use;
    // a text value keeps its font size on the current value line.
    void UpdateReadOnlyLook(bool bRedraw);
    void BuildValueList(bool bRedraw);
    // Materialises and marks the list's current page, with the paging buttons and page text.
    void ShowValuePage(const GUI::CUnit* pUnit, bool bRedraw);
    void TurnValuePage(int32_t nStep);
    void PlaceValueList(const GUI::CUnit* pUnit);
    void RefreshValueMarks(bool bRedraw);
    void MarkValues(const GUI::CUnit* pUnit, bool bRedraw);
    // The text of the value at nIndex and whether the list marks it.
    void MarkValue(const GUI::CUnit* pUnit, CElement* pItem, uintptr_t nIndex, bool bRedraw);
    void SelectValue(int32_t nIndex, bool bRedraw);
    // The unit id the look follows: the held tag's, else the location's.
    int32_t LookUnitId() const;
    // The enumeration of that id with its values in the unit's child order, or null.
    const GUI::CUnit* FindEnumeration(int32_t nUnitId) const;

    std::unique_ptr<GUI::CTags> m_pTag;
    tstring m_sShownLocation;
    CDocumentFeed<GUI::CTags> m_TagFeed;
    GUI::CRequestSlot m_WriteSlot;
    bool m_bKeyboardChosen = false;
    bool m_bEnumListBuilt = false;
    // The list was turned to the page of the tag's value (done once per build).
    bool m_bValueListPlaced = false;
    CPickList m_valueList;
    int32_t m_nSelectedValue = -1;
    // The last answer for the held tag did not bring it: its value is shown as not current.
    bool m_bNotCurrent = false;
    // The written tag's writable attribute, text and location, kept for its answer.
    int32_t m_nWriteFlag = 0;
    tstring m_sWriteTitle;
    tstring m_sWriteLocation;
};

} // namespace GUI2
