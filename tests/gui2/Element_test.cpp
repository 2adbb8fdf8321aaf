/*
 * Tests of the GUI2 element tree: linking and unlinking children, paths, rectangles, visibility,
 * cloning, name lookup and its caches, event routing, ticks, text repaint and hit testing. Each
 * test builds its own tree under a root on the stack, adding children made with new through the
 * Add and AddProbe helpers. CProbe is the tool for event tests: it appends its name to a log
 * shared by the test whenever it is offered an event, and it can run an action such as deleting
 * elements. CElementRecorder stands in for the window and collects the rectangles the view
 * invalidates, so repaints can be counted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Gui2TestSupport.h"
#include "gui2/AppView.h"
#include "gui2/Element.h"

using namespace GUI2;

namespace
{
// Returns the new child so a test can hang deeper branches from it or compare links against it;
// the name is set before linking, so it is in place when the parent first sees the child.
CElement* Add(CElement* pParent, const char16_t* pszName)
{
    CElement* p = new CElement(nullptr);
    p->SetName(pszName);
    pParent->AddChild(p);
    return p;
}

// An element whose handler runs a test's action and records who was offered the event.
class CProbe : public CElement
{
public:
    // A probe is offered every event, ticks included, unless bTicks says it does not take them.
    CProbe(std::vector<tstring>* pLog, bool bTake, bool bTicks = true)
        : CElement(nullptr), m_pLog(pLog), m_bTake(bTake)
    {
        // With bTicks false the probe never asks for ticks; the tick test uses such probes to show
        // they are skipped wherever they sit.
        if (bTicks)
            SetTakesTicks();
    }
    // The name is logged before the action runs, so a probe that deletes itself or others still
    // shows up as offered. Commands go to CElement's own handling instead of m_bTake, which is how
    // a command keeps climbing past a probe: in RoutingByType both inner and b see it and the send
    // still returns false.
    bool HandleEvent(SEvent& event) override
    {
        m_pLog->push_back(GetName());
        if (m_action)
            m_action();
        if (event.m_nType == GUI2_EVENT_COMMAND)
            return CElement::HandleEvent(event);
        return m_bTake;
    }
    // Owned by the test, shared by every probe of a tree so the log shows the order in which
    // events were offered.
    std::vector<tstring>* m_pLog;
    // Result for every event except commands; true stops routing that ends at the first taker.
    bool m_bTake;
    // Optional; empty for most probes.
    std::function<void()> m_action;
};

// bTake defaults to false, so a probe added this way lets the event go on to its siblings.
CProbe* AddProbe(CElement* pParent, const char16_t* pszName, std::vector<tstring>* pLog, bool bTake = false)
{
    CProbe* p = new CProbe(pLog, bTake);
    p->SetName(pszName);
    pParent->AddChild(p);
    return p;
}

// Dirty rectangles the view reports.
class CElementRecorder : public CInvalidateTarget
{
public:
    // Rectangles are kept in arrival order; tests use the count as the number of repaints.
    void InvalidateRect(const RECT& rc) override { m_rects.push_back(rc); }
    std::vector<RECT> m_rects;
};
} // namespace

TEST(ElementTree, AddAndRemoveKeepTheLinksRight)
{
    CElement root(nullptr);
    CElement* a = Add(&root, u"a");
    CElement* b = Add(&root, u"b");
    CElement* c = Add(&root, u"c");
    EXPECT_FALSE(root.AddChild(b)); // already has a parent
    EXPECT_FALSE(root.AddChild(nullptr));
    EXPECT_FALSE(root.RemoveChild(nullptr, true));
    CElement other(nullptr);
    // other is not b's parent, so the removal fails and b stays linked under root.
    EXPECT_FALSE(other.RemoveChild(b, false));

    // Removing with false leaves b intact, which the later AddChild to other relies on.
    EXPECT_TRUE(root.RemoveChild(b, false));
    EXPECT_EQ(a->GetNextSibling(), c);
    EXPECT_EQ(c->GetPrevSibling(), a);
    EXPECT_FALSE(b->GetParent() || b->GetNextSibling() || b->GetPrevSibling());
    EXPECT_TRUE(other.AddChild(b));
    EXPECT_TRUE(root.RemoveChild(a, true));
    EXPECT_EQ(root.GetFirstChild(), c);
    EXPECT_EQ(root.GetLastChild(), c);
    EXPECT_TRUE(root.RemoveChild(c, true));
    EXPECT_FALSE(root.GetFirstChild() || root.GetLastChild());
    // Deleting an element that still has a parent unlinks it.
    CElement* d = Add(&other, u"d");
    delete d;
    // other held b and d; once d is deleted only b remains.
    EXPECT_EQ(other.GetChildCount(), 1);
}

TEST(ElementTree, PathDepthAncestorsAndRectangles)
{
    CElement root(nullptr);
    root.SetName(u"root");
    CElement* mid = Add(&root, u"mid");
    CElement* leaf = Add(mid, u"leaf");
    mid->SetPosition(10, 20);
    leaf->SetPosition(1, 2);
    leaf->SetComputedSize(30, 40);
    EXPECT_EQ(leaf->GetDepth(), 2);
    EXPECT_EQ(leaf->GetPath(), u"root > mid > leaf");
    // mid at (10,20) plus leaf at (1,2) puts the leaf at (11,22); its 30 by 40 size gives right 41
    // and bottom 62.
    EXPECT_EQ(leaf->GetRect(), MakeRect(11, 22, 41, 62));
    // Measured from mid the offset is just the leaf's own (1,2), so the rectangle is (1,2,31,42).
    EXPECT_EQ(leaf->GetRect(mid), MakeRect(1, 2, 31, 42));
    // The name is matched without case.
    EXPECT_EQ(leaf->FindAncestorByName(u"ROOT", nullptr), &root);
    // The stop element is tested but never passed.
    EXPECT_EQ(leaf->FindAncestorByName(u"mid", mid), mid);
    // The search stops at mid, so root, above it, is never reached.
    EXPECT_EQ(leaf->FindAncestorByName(u"root", mid), nullptr);

    // Inside itself and its ancestors; never inside a sibling's branch, a descendant or null.
    CElement* other = Add(&root, u"other");
    EXPECT_TRUE(leaf->IsInside(leaf));
    EXPECT_TRUE(leaf->IsInside(mid));
    EXPECT_TRUE(leaf->IsInside(&root));
    EXPECT_FALSE(leaf->IsInside(other));
    EXPECT_FALSE(mid->IsInside(leaf));
    EXPECT_FALSE(leaf->IsInside(nullptr));

    // Shown only while visible through every ancestor up to (not including) the top asked.
    EXPECT_TRUE(leaf->IsShown());
    mid->SetVisible(false);
    EXPECT_FALSE(leaf->IsShown());
    EXPECT_FALSE(leaf->IsShown(&root));
    // Only the ancestors below mid are checked, so mid being hidden does not count here.
    EXPECT_TRUE(leaf->IsShown(mid));
    EXPECT_TRUE(other->IsShown());
    mid->SetVisible(true);

    // A disabled look is any selected state ending in "disabled", without case.
    const struct
    {
        const char16_t* m_pszState;
        bool m_bDisabled;
    } states[] = {{u"disabled", true}, {u"on_DISABLED", true}, {u"normal", false},
                  {u"disabled_on", false}, {u"", false}};
    for (const auto& c : states)
    {
        leaf->SetStateSelection(c.m_pszState);
        EXPECT_EQ(leaf->HasDisabledState(), c.m_bDisabled) << tstring(c.m_pszState).ToUTF8();
    }
}

TEST(ElementTree, CloneCopiesTheSubtreeButNotItsRuntimeState)
{
    CElement root(nullptr);
    root.SetName(u"row");
    root.SetClassName(u"slider");
    root.SetWidth(50, GUI2_SIZE_PERCENT);
    root.SetDock(GUI2_DOCK_TOP);
    root.SetUserData(7);
    root.GetBackgroundPart(true)->SetColor(0x123456);
    root.GetTextPart(true)->SetText(u"t");
    CElement* on = Add(&root, u"on");
    on->SetStateWord(u"on");
    root.SetStateSelection(u"off");
    root.SetComputedSize(10, 10);

    std::unique_ptr<CElement> pCopy(root.Clone());
    EXPECT_EQ(pCopy->GetClassName(), u"slider");
    EXPECT_EQ(pCopy->GetName(), u"row");
    EXPECT_EQ(pCopy->GetWidth(), 50);
    EXPECT_EQ(pCopy->GetWidthMode(), GUI2_SIZE_PERCENT);
    EXPECT_EQ(pCopy->GetDock(), GUI2_DOCK_TOP);
    EXPECT_EQ(pCopy->GetUserData(), 7u);
    EXPECT_EQ(pCopy->GetText(), u"t");
    EXPECT_EQ(pCopy->GetBackgroundPart()->GetPattern(), root.GetBackgroundPart()->GetPattern());
    // The copy starts with no selected state and a computed size of 0, even though the original
    // had both set.
    EXPECT_TRUE(pCopy->GetSelectedState().IsEmpty());
    EXPECT_EQ(pCopy->GetComputedWidth(), 0);
    ASSERT_EQ(pCopy->GetChildCount(), 1);
    EXPECT_EQ(pCopy->GetFirstChild()->GetStateWord(), u"on");
    // The copied child carries state word "on" while the copy has no state selected, and it is not
    // visible.
    EXPECT_FALSE(pCopy->GetFirstChild()->IsVisible());
}

TEST(ElementLookup, FindsEveryElementOfANameInDocumentOrder)
{
    CElement root(nullptr);
    CElement* a = Add(&root, u"x");
    CElement* b = Add(a, u"X");
    CElement* c = Add(&root, u"x");
    Add(&root, u"y");
    std::vector<CElement*> found;
    // Matching is without case; the position is walked with NextFound until it becomes null.
    Core_POSITION pos = root.FindAllByName(u"x");
    while (pos)
        found.push_back(root.NextFound(pos));
    // Document order: a, then a's child b, then a's later sibling c.
    EXPECT_EQ(found, (std::vector<CElement*>{a, b, c}));
    EXPECT_EQ(root.FindByName(u"X"), a);
    EXPECT_EQ(a->FindByName(u"x"), a); // the subtree includes the element
    // An empty name gives no position at all.
    EXPECT_EQ(root.FindAllByName(u""), nullptr);
    EXPECT_EQ(root.FindByName(u"none"), nullptr);
}

TEST(ElementLookup, MissesAreCachedAndChangesDropTheCaches)
{
    CElement root(nullptr);
    CElement* mid = Add(&root, u"mid");
    CElement* leaf = Add(mid, u"leaf");

    // A static counter of full tree walks, read before and after to see whether a lookup was
    // served from the cache.
    uint64_t nWalks = CElement::GetLookupWalkCount();
    EXPECT_EQ(root.FindByName(u"late"), nullptr);
    EXPECT_EQ(root.FindByName(u"late"), nullptr);
    EXPECT_EQ(CElement::GetLookupWalkCount(), nWalks + 1); // the miss was remembered

    // Added below a cached ancestor: found.
    CElement* late = Add(mid, u"late");
    // Adding below root drops root's remembered miss, so the new element is found.
    EXPECT_EQ(root.FindByName(u"late"), late);

    // Removed: neither the element's former parent nor any ancestor lists it any more.
    EXPECT_EQ(root.FindByName(u"leaf"), leaf);
    EXPECT_EQ(mid->FindByName(u"leaf"), leaf);
    mid->RemoveChild(leaf, true);
    EXPECT_EQ(root.FindByName(u"leaf"), nullptr);
    EXPECT_EQ(mid->FindByName(u"leaf"), nullptr);

    // Renamed: found under the new name only.
    late->SetName(u"renamed");
    EXPECT_EQ(root.FindByName(u"late"), nullptr);
    EXPECT_EQ(root.FindByName(u"renamed"), late);

    // Everything removed at once.
    root.RemoveAllChildren(true);
    EXPECT_EQ(root.FindByName(u"renamed"), nullptr);
}

TEST(ElementLookup, ByNameOperations)
{
    CElement root(nullptr);
    CElement* a1 = Add(&root, u"a");
    CElement* a2 = Add(&root, u"a");
    a1->SetVisible(false);
    // Both elements named a are counted, the hidden one included.
    EXPECT_EQ(root.SetTextByName(u"a", u"hi", 0), 2);
    EXPECT_EQ(a2->GetText(), u"hi");
    EXPECT_EQ(root.CountByVisibility(u"a", true), 1);
    // Only a1 was hidden, so one element changes; the repeat changes none and returns 0.
    EXPECT_EQ(root.SetVisibleByName(u"a", true, false), 1);
    EXPECT_EQ(root.SetVisibleByName(u"a", true, false), 0);

    a1->SetVisible(false);
    SEvent press(GUI2_EVENT_COMMAND);
    // a1 is hidden, so a2 is the first visible one and becomes the event's source.
    EXPECT_TRUE(root.SendEventToFirstVisible(u"a", press));
    EXPECT_EQ(press.m_pSource, a2);
    EXPECT_FALSE(root.SendEventToFirstVisible(u"none", press));

    CElement* on = Add(a2, u"s.on");
    on->SetStateWord(u"on");
    CElement* off = Add(a2, u"s.off");
    // The word is stored in upper case; selecting "off" still picks it, as state words match
    // without case.
    off->SetStateWord(u"OFF");
    CElement* plain = Add(a2, u"plain");
    // Both elements named a are counted; on a2 the "OFF" child is shown, the "on" child hidden,
    // and a child with no state word is untouched.
    EXPECT_EQ(root.SetStateByName(u"a", u"off", false), 2);
    EXPECT_TRUE(off->IsVisible());
    EXPECT_FALSE(on->IsVisible());
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_EQ(root.SetStateByName(u"a", u"Off", false), 0); // unchanged without case
    EXPECT_EQ(a2->SetStateSelection(u"nothing"), 0);
    EXPECT_FALSE(on->IsVisible() || off->IsVisible());
    EXPECT_TRUE(plain->IsVisible());

    CResources::Image* pFake = reinterpret_cast<CResources::Image*>(&root); // never drawn
    EXPECT_EQ(root.SetImageByName(u"plain", pFake, 1, 2, 3, 4, false), 1);
    // The fourth number is the height.
    EXPECT_EQ(plain->GetImagePart()->m_nHeight, 4);
    EXPECT_EQ(root.SetImageByName(u"plain", nullptr, 1, 2, 3, 4, false), 1);
    EXPECT_FALSE(plain->GetImagePart()->GetImage());
    // A null image clears the part, width included.
    EXPECT_EQ(plain->GetImagePart()->m_nWidth, 0);
    EXPECT_EQ(root.SetImageByName(u"s.on", nullptr, 0, 0, 0, 0, false), 1);
    EXPECT_FALSE(on->GetImagePart()); // a clear makes no part
}

TEST(ElementEvents, RoutingByType)
{
    std::vector<tstring> log;
    CElement root(nullptr);
    CProbe* a = AddProbe(&root, u"a", &log);
    CProbe* b = AddProbe(&root, u"b", &log, true);
    CProbe* c = AddProbe(&root, u"c", &log, true);
    CProbe* hidden = AddProbe(&root, u"hidden", &log, true);
    hidden->SetVisible(false);
    (void)a;
    (void)c;

    struct Case
    {
        int32_t m_nType;
        bool m_bResult;
        std::vector<tstring> m_offered;
    };
    // Pointer-down and show stop at b, the first probe that takes them; ticks go to every visible
    // probe; init and reset reach hidden ones too; activate is offered to no child.
    const Case cases[] = {
        {GUI2_EVENT_POINTER_DOWN, true, {u"a", u"b"}}, // stops at the first taker
        {GUI2_EVENT_SHOW, true, {u"a", u"b"}},
        {GUI2_EVENT_TICK, false, {u"a", u"b", u"c"}},             // every visible one
        {GUI2_EVENT_INIT, false, {u"a", u"b", u"c", u"hidden"}}, // every one
        {GUI2_EVENT_RESET, false, {u"a", u"b", u"c", u"hidden"}},
        {GUI2_EVENT_ACTIVATE, false, {}},
    };
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.m_nType);
        log.clear();
        SEvent event(cs.m_nType);
        EXPECT_EQ(root.DispatchEvent(event), cs.m_bResult);
        EXPECT_EQ(log, cs.m_offered);
    }

    // A command climbs from the pressed element through its ancestors.
    CProbe* inner = AddProbe(b, u"inner", &log);
    log.clear();
    EXPECT_FALSE(inner->SendEvent(GUI2_EVENT_COMMAND, inner));
    EXPECT_EQ(log, (std::vector<tstring>{u"inner", u"b"}));
}

TEST(ElementEvents, KeysCarryTheWholeCodePointAndTextsAreCopies)
{
    // A code point beyond the 16-bit range is held whole, not as surrogate halves.
    SKeyEvent key(GUI2_KEY_NONE, U'\U0001F600');
    EXPECT_EQ(key.m_chCharacter, 0x1F600u);
    SKeyEvent euro(GUI2_KEY_NONE, U'\u20AC');
    EXPECT_EQ(euro.m_chCharacter, 0x20ACu);

    CElement e(nullptr);
    STextEvent set(GUI2_EVENT_SET_TEXT, u"first", 0);
    e.DispatchEvent(set);
    STextEvent get(GUI2_EVENT_GET_TEXT);
    EXPECT_TRUE(e.DispatchEvent(get));
    STextEvent change(GUI2_EVENT_SET_TEXT, u"second", 0);
    e.DispatchEvent(change);
    EXPECT_EQ(get.m_sText, u"first"); // what was handed out does not change with the element

    CElement none(nullptr);
    STextEvent getNone(GUI2_EVENT_GET_TEXT);
    // An element with no text still answers the get event, with an empty text.
    EXPECT_TRUE(none.DispatchEvent(getNone));
    EXPECT_TRUE(getNone.m_sText.IsEmpty());
}

TEST(ElementEvents, AHandlerMayDeleteItselfOrItsSiblings)
{
    struct Case
    {
        const char* m_pszName;
        int m_nDeleter;              // index of the child whose handler deletes
        std::vector<int> m_victims;  // indexes it deletes
        std::vector<tstring> m_offered;
    };
    const Case cases[] = {
        {"itself", 1, {1}, {u"0", u"1", u"2", u"3"}},
        {"the next sibling", 1, {2}, {u"0", u"1", u"3"}},
        {"itself and the next", 1, {1, 2}, {u"0", u"1", u"3"}},
        {"the previous", 2, {1}, {u"0", u"1", u"2", u"3"}},
        {"the parent's whole list", 0, {0, 1, 2, 3}, {u"0"}},
        {"the same one twice", 1, {2, 2}, {u"0", u"1", u"3"}},
    };
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.m_pszName);
        std::vector<tstring> log;
        CElement root(nullptr);
        std::vector<CProbe*> children;
        for (int i = 0; i < 4; ++i)
        {
            tstring sName;
            sName.FromLong(i);
            children.push_back(AddProbe(&root, sName.c_str(), &log));
        }
        CProbe* pDeleter = children[static_cast<size_t>(cs.m_nDeleter)];
        std::vector<CElement*> victims;
        for (int n : cs.m_victims)
            victims.push_back(children[static_cast<size_t>(n)]);
        // The victims are copied into the action, so it keeps its own list for the tick.
        pDeleter->m_action = [victims] {
            for (CElement* p : victims)
                CElement::DeleteElement(p);
        };
        SEvent tick(GUI2_EVENT_TICK);
        // All four probes take ticks; children deleted before their turn are skipped, those
        // already offered stay in the log.
        root.DispatchEvent(tick);
        EXPECT_EQ(log, cs.m_offered);
        // The expected count subtracts only distinct victims, so deleting child 2 twice leaves
        // three children.
        EXPECT_EQ(root.GetChildCount(), 4 - static_cast<int>(std::set<int>(cs.m_victims.begin(), cs.m_victims.end()).size()));
        // The dispatch flag is cleared once the tick ends, even after handlers deleted elements.
        EXPECT_FALSE(CElement::IsDispatching());
    }
}

// The tick goes only down the visible branches that hold an element taking ticks: elements
// that do not take them are never offered one, wherever they sit, and the count follows the
// tree as branches are added, moved and removed.
TEST(ElementEvents, ATickReachesOnlyTheElementsThatTakeTicks)
{
    std::vector<tstring> log;
    CElement root(nullptr);
    auto add = [&log](CElement* pParent, const char16_t* pszName, bool bTicks) {
        CProbe* p = new CProbe(&log, false, bTicks);
        p->SetName(pszName);
        pParent->AddChild(p);
        return p;
    };
    auto container = [](CElement* pParent) {
        CElement* p = new CElement(nullptr);
        pParent->AddChild(p);
        return p;
    };
    CElement* left = container(&root);
    add(left, u"quiet1", false);
    add(left, u"ticker1", true);
    // deep sits two containers below root and holds only a probe that takes no ticks.
    CElement* deep = container(container(&root));
    add(deep, u"quiet2", false);
    CElement* hidden = container(&root);
    add(hidden, u"ticker2", true);
    hidden->SetVisible(false);
    CElement* moved = container(&root);
    CProbe* ticker3 = add(moved, u"ticker3", true);
    EXPECT_TRUE(ticker3->TakesTicks());

    auto tick = [&] {
        log.clear();
        SEvent event(GUI2_EVENT_TICK);
        root.DispatchEvent(event);
        return log;
    };
    // ticker2's branch is hidden and the quiet probes take no ticks, so only two are offered.
    EXPECT_EQ(tick(), (std::vector<tstring>{u"ticker1", u"ticker3"}));

    // Moved under a branch without tickers: it still gets them there, and only there.
    moved->RemoveChild(ticker3, false);
    EXPECT_EQ(tick(), (std::vector<tstring>{u"ticker1"}));
    deep->AddChild(ticker3);
    EXPECT_EQ(tick(), (std::vector<tstring>{u"ticker1", u"ticker3"}));
    hidden->SetVisible(true);
    // ticker3 comes before ticker2 because deep's branch was added to root before hidden's.
    EXPECT_EQ(tick(), (std::vector<tstring>{u"ticker1", u"ticker3", u"ticker2"}));

    // A removed branch takes its tickers along.
    root.RemoveChild(left, true);
    EXPECT_EQ(tick(), (std::vector<tstring>{u"ticker3", u"ticker2"}));
    EXPECT_FALSE(root.RemoveChild(ticker3, false)); // not a direct child
    deep->RemoveChild(ticker3, true);
    root.RemoveChild(hidden, true);
    // With every ticker removed no element is offered the tick.
    EXPECT_EQ(tick(), std::vector<tstring>{});
}

TEST(ElementEvents, TheTextEventRepaintsOnlyOnAChange)
{
    CElementRecorder window;
    // The view is 200 by 100 and reports its dirty rectangles to the recorder.
    CAppView view(nullptr, nullptr, 200, 100);
    view.SetWindow(&window);
    CElement* label = Add(&view, u"label");
    label->SetDock(GUI2_DOCK_FILL);
    CElement* caps = Add(label, u"caps");
    caps->GetTextPart(true)->SetTextCase(GUI2_TEXTCASE_UPPER);
    caps->SetDock(GUI2_DOCK_FILL);
    // Layout gives the docked elements their rectangles; clearing afterwards counts only the
    // repaints from the text changes.
    view.Layout(view.GetMeasureContext());
    window.m_rects.clear();

    label->GetTextPart(true)->SetText(u"old");
    EXPECT_EQ(view.SetTextByName(u"label", u"Old", 1), 1);
    EXPECT_EQ(window.m_rects.size(), 1u); // a change of case is a change for "as is"
    EXPECT_EQ(view.SetTextByName(u"label", u"Old", 1), 1);
    EXPECT_EQ(window.m_rects.size(), 1u); // the same text: nothing

    view.SetTextByName(u"caps", u"abc", 1);
    // The text is stored as given; the upper-case setting affects only how it is shown.
    EXPECT_EQ(caps->GetText(), u"abc");
    window.m_rects.clear();
    view.SetTextByName(u"caps", u"ABC", 1); // the same under upper case
    EXPECT_TRUE(window.m_rects.empty());

    // Clearing repaints even with the redraw flag 0; clearing again does nothing.
    view.SetTextByName(u"label", u"", 0);
    EXPECT_EQ(window.m_rects.size(), 1u);
    view.SetTextByName(u"label", u"", 0);
    EXPECT_EQ(window.m_rects.size(), 1u);
    EXPECT_TRUE(label->GetText().IsEmpty());
}

TEST(ElementHitTest, EdgesAndVisibility)
{
    CElement root(nullptr);
    root.SetComputedSize(100, 100);
    CElement* a = Add(&root, u"a");
    a->SetPosition(10, 10);
    a->SetComputedSize(20, 20);
    CElement* b = Add(&root, u"b"); // overlaps a: the earlier sibling wins
    b->SetPosition(15, 15);
    b->SetComputedSize(20, 20);
    struct Case
    {
        int x, y;
        CElement* m_pExpected;
    };
    // a spans 10 to 29 and b 15 to 34, right and bottom edges excluded: (30,20) lies past a but
    // inside b, (35,35) past both so root, (100,50) and (-1,0) outside root.
    const Case cases[] = {
        {10, 10, a}, {29, 29, a}, {30, 20, b}, {20, 30, b}, {35, 35, &root}, {100, 50, nullptr}, {-1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(root.HitTest(c.x, c.y, nullptr), c.m_pExpected);
    }
    a->SetVisible(false);
    EXPECT_EQ(root.HitTest(20, 20, nullptr), b);
    // (12,12) lies before b starts at 15, so with a hidden only root is hit.
    EXPECT_EQ(root.HitTest(12, 12, nullptr), &root);
}
