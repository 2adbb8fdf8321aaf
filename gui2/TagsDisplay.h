#pragma once
// The tags display: the tags of one tag page of the navigation as a list of rows (text, value,
// unit, optional group headers, a help mark where a tag has a description) that follows the
// device's values every second, and the operator's road to writing them: commands at a press
// or after a question, two-state tags after a question offering both values, other writable
// tags through the tag edit display.
//
// The page is always the view's current navigation page taken as a tag page; on any other page
// the display holds nothing and asks nothing. The display owns the held tags document; it is
// kept while the display is hidden and shown again, however old, when the same location is shown
// again, until the refresh sent then answers (a write in the tag edit display returns here). A row is matched
// to its tag by the tag's "index" attribute (the position of the id in the page's list), in the first answer
// as in every later one; a later answer changes only values. An answer counts only when it succeeded (HTTP
// status 200); any other answer covers the list with the error and the rows keep their values. Until a first
// document arrived, each due tick asks for it again; after that the display polls while it is visible.
//
// A page whose tag list does not parse or names more than GUI2_TAGS_MAX_ROWS ids shows no rows:
// the message overlay says why, and the device is asked nothing for it.
//
// Every write asks the controller for the right when it runs (press, question answer, Enter),
// and passes the value and format raw: the path builder percent-encodes them. A write while
// another is out waits behind it; its row's command stays pressed, or its check box disabled,
// until a read sent after its answer is answered: the tags are read again at the answer of the
// last write of a run, whatever its outcome, and a read sent earlier brings no value of the tag
// (it may be the one from before the write). A write of the tag edit display is held the same
// from its answer (CAppView::NoteOrderAnswered): its row, whose control is the row itself, stays
// pressed, and the read that releases it goes ahead of the reads waiting, whether the answer
// brings the operator back here or finds him here already.
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui/model/Tags.h"
#include "gui2/Display.h"
#include "gui2/DocumentFeed.h"

namespace GUI
{
class CTag;
class CTags;
class CTagsPage;
class CWebRequestBase;
} // namespace GUI

namespace GUI2
{

// The tags poll: every second; both requests give up after ten seconds.
inline constexpr uint32_t GUI2_TAGS_PERIOD_MS = 1000;
inline constexpr int32_t GUI2_TAGS_TIMEOUT_MS = 10000;
// A tag page listing more ids than this shows no rows.
inline constexpr uint32_t GUI2_TAGS_MAX_ROWS = 512;

class CTagsDisplay : public CItemsDisplay
{
public:
    explicit CTagsDisplay(CAppViewHost* pHost);
    ~CTagsDisplay() override;
    // A write of the tag edit display was answered: its row is held and read again at once, ahead
    // of the reads waiting, when the rows show its tag (and the display is shown).
    void OnOrderAnsweredElsewhere() override;

    // Notification answers; everything else and afterwards the items display's handling.
    bool HandleEvent(SEvent& event) override;

    // One header entry before position i when the page has a group text for i, and one item
    // entry per position of the page's tag list; nothing when the list does not parse or holds
    // more than GUI2_TAGS_MAX_ROWS ids.
    void FillItems() override;
    // Fills a row from its tag (or a header from the page's group text). Only what differs is
    // changed, so an unchanged row invalidates nothing.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // The write road of the pressed row (see the header comment); a row without right and
    // without description does nothing.
    void ItemClicked(CElement* pItem, CElement* pPressed) override;

    // The held document (null before a first answer or after a clear).
    const GUI::CTags* GetTags() const { return m_pTags.get(); }
    // The held tag shown in row i (the one whose index attribute is i), or null.
    const GUI::CTag* FindRowTag(uint32_t nRow) const;
    const tstring& GetShownLocationName() const { return m_sShownName; }
    const tstring& GetShownLocationParameter() const { return m_sShownParameter; }
    // The order name of a write of the tag (CAppView::TakeOrderPress), wherever it is written.
    static tstring OrderOf(int32_t nTagId);

private:
    // The view's current page when it is a tag page, else null.
    const GUI::CTagsPage* GetTagsPage() const;
    // The page's mode for the tag (0 for positions without one).
    static int32_t GetUiMode(const GUI::CTagsPage* pPage, const GUI::CTag* pTag);
    void Clear();
    void OnReset() override { Clear(); }
    void OnShow() override;
    void OnTick() override;
    // The page's tag list parses and names at most GUI2_TAGS_MAX_ROWS ids: it makes the rows.
    static bool IsListShown(const GUI::CTagsPage& page);
    // Why the page shows no rows, in the message overlay.
    void TellListNotShown(const GUI::CTagsPage& page);
    // The first request without held tags, the later one (by cache id) with them; nothing for
    // a list that is not shown.
    bool RequestTags();
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // A parsed tags answer: the first one becomes the held document, a later one gives its
    // values to the held rows.
    // bReleased: the answer released writes held for it (their rows change look).
    void OnTags(std::unique_ptr<GUI::CTags> pNew, bool bReleased);
    // A write of the tag waits (queued or out), or was answered and no read sent since came.
    bool IsWriteWaiting(int32_t nTagId) const;
    // The tags are read again, ahead of the reads waiting, when a write was answered and no other
    // of its tag waits; true when one was answered (sent only while the display is visible).
    bool ReadAfterWrites();
    // Writes of the held tags answered in another display (the tag edit display) are held as
    // this display's own: true when any was.
    bool TakeWritesAnsweredElsewhere();
    // The outcome of a write of the tag titled sTitle, whose "writable" attribute was nWriteFlag.
    void OnWriteAnswer(GUI::CWebRequestBase* pRequest, int32_t nWriteFlag, const tstring& sTitle);
    // True when the key is one of this display's questions (it is then answered here).
    bool OnNotificationClosed(int32_t nResult, const tstring& sKey);
    // The write order of the tag: a repeated press orders nothing; one while another write is
    // out waits behind it.
    void WriteTag(const GUI::CTag& tag, const tstring& sValue);
    // The rows show which of their orders wait.
    void OnOrdersChanged() override;
    // The question for a row; its answer is taken only for the same tag.
    void AskAbout(const GUI::CTag& tag, uint32_t nRow, int32_t nType, const tstring& sTitle, const tstring& sYes,
                  const tstring& sNo, int32_t nDisabledButton);

    CDocumentFeed<GUI::CTags> m_tagsFeed;
    GUI::CRequestSlot m_writeSlot;
    tstring m_sShownName;
    tstring m_sShownParameter;
    // The page's tag list and the language the rows were built for.
    tstring m_sShownTags;
    int32_t m_nShownLanguage = -1;
    std::unique_ptr<GUI::CTags> m_pTags;
    // The tag of the open question (-1: none), so an answer never writes a tag of another page.
    int32_t m_nQuestionTagId = -1;
    uint32_t m_nQuestionRow = 0;
};

} // namespace GUI2
