/*
 * Keeps a process-wide store of localized texts: a map from key names to CLanguageTexts entries,
 * each holding one text per language in a singly linked list whose position is the language number
 * minus one. Languages are a list of names numbered from 1, starting with "English". Text keys are
 * ref-counted name handles that cache their map entry and check that cache against a generation
 * counter that Core_ClearTexts advances. Composed texts split a source into literal parts and
 * %name% key parts, and resolving one joins each key's text with fallback to language 1. Shared
 * state is read and written under Core_CValueLock, and the pointer getters return pointers into
 * that state.
 */
#include "core/LanguageTexts.h"

#include "core/Map.h"
#include "core/StrFunc.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

// ---- CLanguageTexts ----------------------------------------------------------------------------

// One text, allocated for exactly its length.
struct CLanguageTexts::Node
{
    // Next language's text; the list position is the index that GetText and SetText count.
    Node* pNext;
    // Units in szText, without the terminator.
    uint16_t nLength;
    // Over-allocated by NewNode so that the text and its zero terminator follow the header in one
    // block.
    char16_t szText[1];
};

namespace
{
// Allocates the header plus nLength + 1 units, e.g. a 3-unit text takes offsetof(szText) + 8
// bytes, and copies the text with a terminator added.
CLanguageTexts::Node* NewNode(const char16_t* pText, size_t nLength)
{
    void* pMem = ::operator new(offsetof(CLanguageTexts::Node, szText) + (nLength + 1) * sizeof(char16_t));
    auto* pNode = static_cast<CLanguageTexts::Node*>(pMem);
    pNode->pNext = nullptr;
    pNode->nLength = static_cast<uint16_t>(nLength);
    // An empty node may be made from a null pText; the copy is skipped then.
    if (nLength)
        std::memcpy(pNode->szText, pText, nLength * sizeof(char16_t));
    pNode->szText[nLength] = 0;
    return pNode;
}

// Pairs with the raw operator new in NewNode; Node has only trivial members, so no destructor
// runs.
void FreeNode(CLanguageTexts::Node* pNode)
{
    ::operator delete(static_cast<void*>(pNode));
}
} // namespace

CLanguageTexts::CLanguageTexts(const CLanguageTexts& other)
{
    *this = other;
}

// Takes over the list; the source is left empty so its destructor frees nothing.
CLanguageTexts::CLanguageTexts(CLanguageTexts&& other) noexcept : m_pFirst(other.m_pFirst)
{
    other.m_pFirst = nullptr;
}

CLanguageTexts& CLanguageTexts::operator=(const CLanguageTexts& other)
{
    // Without this check Free would destroy the list before it is copied.
    if (this == &other)
        return *this;
    Free();
    // Appends at the tail so every text keeps its index; each new node has a null pNext, so the
    // list stays well formed if an allocation throws midway.
    Node** ppTail = &m_pFirst;
    for (const Node* p = other.m_pFirst; p; p = p->pNext)
    {
        *ppTail = NewNode(p->szText, p->nLength);
        ppTail = &(*ppTail)->pNext;
    }
    return *this;
}

CLanguageTexts& CLanguageTexts::operator=(CLanguageTexts&& other) noexcept
{
    if (this != &other)
    {
        // The old list is freed before the other's is taken over.
        Free();
        m_pFirst = other.m_pFirst;
        other.m_pFirst = nullptr;
    }
    return *this;
}

CLanguageTexts::~CLanguageTexts()
{
    Free();
}

void CLanguageTexts::Free()
{
    while (m_pFirst)
    {
        // The next pointer is read before its node is freed.
        Node* pNext = m_pFirst->pNext;
        FreeNode(m_pFirst);
        m_pFirst = pNext;
    }
}

// Walks nIndex links; past the end the walk stops on null, e.g. a two-node list asked for index 5
// gives null and length 0.
const char16_t* CLanguageTexts::GetText(uint32_t nIndex, size_t* pnLength) const
{
    const Node* p = m_pFirst;
    for (uint32_t i = 0; p && i < nIndex; ++i)
        p = p->pNext;
    if (pnLength)
        *pnLength = p ? p->nLength : 0;
    return p ? p->szText : nullptr;
}

bool CLanguageTexts::SetText(uint32_t nIndex, const char16_t* pszText, ptrdiff_t nLength)
{
    // Callers pass language numbers minus one; null text is refused, but an empty text is stored
    // and later reads as missing.
    if (nIndex > MAX_INDEX || !pszText)
        return false;
    // A zero-terminated text is read only far enough to see that it is too long.
    const size_t nLen =
        nLength < 0 ? Core_StrLenBounded(pszText, MAX_TEXT_LENGTH + 1) : static_cast<size_t>(nLength);
    // nLength is either the given count or a bounded scan of at most MAX_TEXT_LENGTH + 1 units.
    if (nLen > MAX_TEXT_LENGTH)
        return false;

    // Missing nodes before nIndex are filled with empty ones, e.g. SetText(2, ...) on an empty
    // list adds empty nodes 0 and 1 and then the text as node 2.
    Node** pp = &m_pFirst;
    for (uint32_t i = 0; i < nIndex; ++i)
    {
        if (!*pp)
            *pp = NewNode(nullptr, 0);
        pp = &(*pp)->pNext;
    }
    Node* pOld = *pp;
    if (!pOld)
    {
        *pp = NewNode(pszText, nLen);
        return true;
    }
    // A text no longer than the stored one reuses the node; the node keeps its allocation and only
    // nLength shrinks.
    if (pOld->nLength >= nLen)
    {
        // The new text may be part of the old one.
        std::memmove(pOld->szText, pszText, nLen * sizeof(char16_t));
        pOld->szText[nLen] = 0;
        pOld->nLength = static_cast<uint16_t>(nLen);
        return true;
    }
    // A longer text gets a new node spliced in at the same position; the old one is freed only
    // after NewNode has copied, so a source inside the old text is still readable.
    Node* pNew = NewNode(pszText, nLen);
    pNew->pNext = pOld->pNext;
    *pp = pNew;
    FreeNode(pOld);
    return true;
}

// Counts the empty filler nodes too, so the result is one past the highest index ever set, not the
// number of non-empty texts.
uint32_t CLanguageTexts::GetCount() const
{
    uint32_t n = 0;
    for (const Node* p = m_pFirst; p; p = p->pNext)
        ++n;
    return n;
}

// ---- Handles -----------------------------------------------------------------------------------

struct tagCORE_TEXTKEY
{
    // Starts at 1 for the creator; the key is deleted when Core_ReleaseTextKey drops it to 0.
    std::atomic<int32_t> nRefs;
    // Written only by ResolveKey under the value lock.
    CLanguageTexts* pCached; // the entry in the text map, valid at nGeneration
    // The state starts at generation 1, so a new key always looks itself up on first use.
    uint64_t nGeneration;    // 0: never looked up
    size_t nLength;
    // Over-allocated to hold nLength units plus a terminator.
    char16_t szName[1];
};

namespace
{
struct ComposedPart
{
    // Literal parts point into the composed text's own copy of the source, so they live as long as
    // it does.
    const char16_t* pText; // literal: into the copied source; key: null
    size_t nLength;
    // A reference owned by the part and released by FreeComposed.
    tagCORE_TEXTKEY* pKey;
};
} // namespace

// Allocated as one block: this header, then the parts array, then the source copy.
struct tagCORE_COMPOSEDTEXT
{
    std::atomic<int32_t> nRefs;
    // Counts only the parts filled so far, so a half-built text can be freed.
    uint16_t nParts;
    // Fits because sources are capped at MAX_NAME_LENGTH.
    uint16_t nSourceLength;
    ComposedPart* pParts;
    char16_t* pszSource;
};

namespace
{
// Language indexes go from 0 to CLanguageTexts::MAX_INDEX.
constexpr uint32_t MAX_LANGUAGES = CLanguageTexts::MAX_INDEX + 1;
// Bounds key names and composed sources; 65535 is the largest length nSourceLength can hold.
constexpr size_t MAX_NAME_LENGTH = 65535;

// All of it is guarded by Core_CValueLock.
struct TextState
{
    // Pointers to the names stay valid while the list grows.
    std::vector<std::unique_ptr<tstring>> languages;
    Core_CCIStringMap<CLanguageTexts> map{4};
    // Advanced by Core_ClearTexts; 64 bits so that a stale key cache can never look current again.
    uint64_t nGeneration = 1;

    // Language 1 exists from the start; Core_ClearLanguages removes it too.
    TextState() { languages.push_back(std::make_unique<tstring>(u"English")); }
};

// Never destroyed: threads that still show values while statics are torn down keep working.
TextState& TheTextState()
{
    // Function-local static initialisation runs once even with concurrent callers; the object is
    // never deleted.
    static TextState* s_pState = new TextState;
    return *s_pState;
}

bool IsLanguageInRange(const TextState& s, uint32_t nLanguage)
{
    // Numbers run from 1 to the count, so 0 is never valid; with only "English" present, only 1
    // is.
    return nLanguage >= 1 && nLanguage <= s.languages.size();
}

// The key's entry, from its cache when that is current. The caller holds the value lock.
CLanguageTexts* ResolveKey(TextState& s, tagCORE_TEXTKEY* pKey, bool bCreate)
{
    // A cache written before the last Core_ClearTexts has an older generation and is ignored,
    // since RemoveAll has freed the entry it points to.
    if (pKey->pCached && pKey->nGeneration == s.nGeneration)
        return pKey->pCached;
    CLanguageTexts* pEntry = nullptr;
    if (!s.map.FindValue(pKey->szName, pEntry))
    {
        if (!bCreate)
            return nullptr;
        // bCreate adds an empty entry for an unknown name, as setters need; readers pass false so
        // that lookups never add entries.
        pEntry = s.map.GetValueAt(s.map.FindOrAdd(pKey->szName));
        if (!pEntry)
            return nullptr;
    }
    // The cache is refreshed on each lookup, including after a clear.
    pKey->pCached = pEntry;
    pKey->nGeneration = s.nGeneration;
    return pEntry;
}

// Language n is stored at index n - 1; languages are capped at MAX_INDEX + 1, so an in-range
// language never fails SetText's index check, leaving a too-long text as its only failure.
CORE_RESULT StoreText(CLanguageTexts* pEntry, const char16_t* pszText, uint32_t nLanguage)
{
    // A text longer than an entry holds is refused, and said so.
    return pEntry->SetText(nLanguage - 1, pszText, -1) ? CORE_RESULT_OK : CORE_RESULT_OUF_OF_BOUNDS;
}

// The non-empty text of the language, or with fallback of language 1. The caller holds the lock.
CORE_RESULT ReadText(const CLanguageTexts* pEntry, const char16_t** ppszText, size_t* pnLength,
                     uint32_t nLanguage, bool bFallback)
{
    // An empty text counts as missing, e.g. language 3 holding an empty node falls back to
    // language 1 when bFallback is set.
    size_t nLen = 0;
    const char16_t* p = pEntry->GetText(nLanguage - 1, &nLen);
    if ((!p || nLen == 0) && bFallback && nLanguage != 1)
        p = pEntry->GetText(0, &nLen);
    if (!p || nLen == 0)
        return CORE_RESULT_DOES_NOT_EXIST;
    *ppszText = p;
    if (pnLength)
        *pnLength = nLen;
    return CORE_RESULT_OK;
}

// Run first by the getters so that every failure path leaves null and 0 in the outputs.
void ClearOut(const char16_t** ppszText, size_t* pnLength)
{
    if (ppszText)
        *ppszText = nullptr;
    if (pnLength)
        *pnLength = 0;
}

// The copying forms: get(&p, &n) is the pointer form, run under the value lock so that the text
// stays put until it is copied; on failure the text is emptied.
template <class Get> CORE_RESULT CopyOut(tstring& text, Get&& get)
{
    // The pointer form takes the lock again inside; this outer hold keeps the text in place until
    // SetString has copied it.
    Core_CValueLock lock;
    const char16_t* p = nullptr;
    size_t n = 0;
    const CORE_RESULT r = get(&p, &n);
    if (r == CORE_RESULT_OK)
        text.SetString(p, n);
    else
        text.clear();
    return r;
}

// Releases each key reference that was created, then destroys the header and frees the single
// block that also holds the parts and source.
void FreeComposed(tagCORE_COMPOSEDTEXT* pText)
{
    for (uint16_t i = 0; i < pText->nParts; ++i)
        if (pText->pParts[i].pKey)
            Core_ReleaseTextKey(pText->pParts[i].pKey);
    pText->~tagCORE_COMPOSEDTEXT();
    ::operator delete(static_cast<void*>(pText));
}
} // namespace

// ---- Languages ---------------------------------------------------------------------------------

CORE_RESULT Core_AddLanguage(const char16_t* pszName, uint32_t* pnLanguage)
{
    // Null and empty names are refused.
    if (!pszName || !*pszName)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    // Names are compared without regard to case, so a second "english" is refused.
    for (const auto& p : s.languages)
        if (Core_StrCompareNoCase(p->c_str(), pszName) == 0)
            return CORE_RESULT_ALREADY_EXIST;
    // Caps languages at MAX_LANGUAGES so that every language number maps to a valid SetText index.
    if (s.languages.size() >= MAX_LANGUAGES)
        return CORE_RESULT_OUF_OF_BOUNDS;
    s.languages.push_back(std::make_unique<tstring>(pszName));
    // The new language's number is the new list size, e.g. the second language added after
    // "English" gets 3.
    if (pnLanguage)
        *pnLanguage = static_cast<uint32_t>(s.languages.size());
    return CORE_RESULT_OK;
}

void Core_ClearLanguages()
{
    Core_CValueLock lock;
    // Only the names go; stored texts stay at their indexes and show up again under the languages
    // next added at the same numbers.
    TheTextState().languages.clear();
}

CORE_RESULT Core_IsValidLanguage(uint32_t nLanguage)
{
    Core_CValueLock lock;
    return IsLanguageInRange(TheTextState(), nLanguage) ? CORE_RESULT_OK : CORE_RESULT_DOES_NOT_EXIST;
}

CORE_RESULT Core_FindLanguage(const char16_t* pszName, uint32_t* pnLanguage)
{
    if (!pszName || !pnLanguage)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    const TextState& s = TheTextState();
    for (size_t i = 0; i < s.languages.size(); ++i)
        if (Core_StrCompareNoCase(s.languages[i]->c_str(), pszName) == 0)
        {
            *pnLanguage = static_cast<uint32_t>(i + 1);
            return CORE_RESULT_OK;
        }
    return CORE_RESULT_DOES_NOT_EXIST;
}

uint32_t Core_GetLanguageCount()
{
    Core_CValueLock lock;
    return static_cast<uint32_t>(TheTextState().languages.size());
}

// Fills the numbers after nAfter, so nAfter 0 starts at 1; a caller pages by passing the last
// number it got.
CORE_RESULT Core_EnumLanguages(uint32_t* pnLanguages, uint32_t nCapacity, uint32_t* pnFilled, uint32_t nAfter)
{
    if (pnFilled)
        *pnFilled = 0;
    if (!pnLanguages || nCapacity == 0)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    const uint32_t nCount = static_cast<uint32_t>(TheTextState().languages.size());
    uint32_t nFilled = 0;
    // The n >= 1 test stops the loop when nAfter + 1 wraps to 0; e.g. with 5 languages, nAfter 2
    // and capacity 2 give 3 and 4.
    for (uint32_t n = nAfter + 1; n >= 1 && n <= nCount && nFilled < nCapacity; ++n)
        pnLanguages[nFilled++] = n;
    if (pnFilled)
        *pnFilled = nFilled;
    // Reports DOES_NOT_EXIST when nothing is left after nAfter.
    return nFilled ? CORE_RESULT_OK : CORE_RESULT_DOES_NOT_EXIST;
}

CORE_RESULT Core_GetLanguageName(uint32_t nLanguage, const char16_t** ppszName, size_t* pnLength)
{
    ClearOut(ppszName, pnLength);
    if (!ppszName)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    const TextState& s = TheTextState();
    if (!IsLanguageInRange(s, nLanguage))
        return CORE_RESULT_INVALID_ARG;
    // The name sits in its own heap string, so the pointer stays valid as the list grows;
    // Core_ClearLanguages frees it.
    const tstring& name = *s.languages[nLanguage - 1];
    *ppszName = name.c_str();
    if (pnLength)
        *pnLength = name.size();
    return CORE_RESULT_OK;
}

// Copies the name under the lock, or empties name on failure.
CORE_RESULT Core_GetLanguageName(uint32_t nLanguage, tstring& name)
{
    return CopyOut(name,
                   [&](const char16_t** pp, size_t* pn) { return Core_GetLanguageName(nLanguage, pp, pn); });
}

// ---- Keys --------------------------------------------------------------------------------------

CORE_RESULT Core_CreateTextKey(const char16_t* pszName, tagCORE_TEXTKEY** ppKey, ptrdiff_t nLength)
{
    if (ppKey)
        *ppKey = nullptr;
    // A zero length is refused like an empty name; a negative length means zero-terminated.
    if (!pszName || !ppKey || !*pszName || nLength == 0)
        return CORE_RESULT_INVALID_ARG;
    // A zero-terminated name is scanned only up to MAX_NAME_LENGTH + 1 units, enough to see it is
    // too long.
    const size_t nLen =
        nLength < 0 ? Core_StrLenBounded(pszName, MAX_NAME_LENGTH + 1) : static_cast<size_t>(nLength);
    if (nLen > MAX_NAME_LENGTH)
        return CORE_RESULT_INVALID_ARG;
    // Header plus nLen + 1 units in one block, matching the layout of szName.
    void* pMem =
        ::operator new(offsetof(tagCORE_TEXTKEY, szName) + (nLen + 1) * sizeof(char16_t), std::nothrow);
    if (!pMem)
        return CORE_RESULT_NO_MEMORY;
    auto* pKey = static_cast<tagCORE_TEXTKEY*>(pMem);
    // The block is raw memory, so the atomic is constructed in place; the creator holds the one
    // reference.
    new (&pKey->nRefs) std::atomic<int32_t>(1);
    pKey->pCached = nullptr;
    // Generation 0 never matches the state's, so the first ResolveKey does a map lookup.
    pKey->nGeneration = 0;
    pKey->nLength = nLen;
    std::memcpy(pKey->szName, pszName, nLen * sizeof(char16_t));
    pKey->szName[nLen] = 0;
    *ppKey = pKey;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_AddRefTextKey(tagCORE_TEXTKEY* pKey, tagCORE_TEXTKEY** ppOut)
{
    if (!pKey)
        return CORE_RESULT_INVALID_ARG;
    // Relaxed order suffices because the caller already holds a reference, so the count cannot
    // reach zero meanwhile.
    pKey->nRefs.fetch_add(1, std::memory_order_relaxed);
    if (ppOut)
        *ppOut = pKey;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_ReleaseTextKey(tagCORE_TEXTKEY* pKey)
{
    if (!pKey)
        return CORE_RESULT_INVALID_ARG;
    // Only the call that takes the count from 1 to 0 frees; acq_rel makes earlier writes by other
    // holders visible before the delete.
    if (pKey->nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Ends the atomic that was constructed in place before the raw block is freed.
        pKey->nRefs.~atomic<int32_t>();
        ::operator delete(static_cast<void*>(pKey));
    }
    return CORE_RESULT_OK;
}

// Reads only the key's own name, fixed at creation, so it takes no lock.
CORE_RESULT Core_GetTextKeyName(const tagCORE_TEXTKEY* pKey, const char16_t** ppszName, size_t* pnLength)
{
    ClearOut(ppszName, pnLength);
    if (!pKey || !ppszName)
        return CORE_RESULT_INVALID_ARG;
    *ppszName = pKey->szName;
    if (pnLength)
        *pnLength = pKey->nLength;
    return CORE_RESULT_OK;
}

// ---- Composed texts ----------------------------------------------------------------------------

CORE_RESULT Core_CreateComposedText(const char16_t* pszSource, tagCORE_COMPOSEDTEXT** ppText,
                                    ptrdiff_t nLength)
{
    if (ppText)
        *ppText = nullptr;
    // Same length rules as Core_CreateTextKey.
    if (!pszSource || !ppText || !*pszSource || nLength == 0)
        return CORE_RESULT_INVALID_ARG;
    const size_t nLen =
        nLength < 0 ? Core_StrLenBounded(pszSource, MAX_NAME_LENGTH + 1) : static_cast<size_t>(nLength);
    if (nLen > MAX_NAME_LENGTH)
        return CORE_RESULT_INVALID_ARG;

    // Parts as offsets into the source first; keys are created once the whole source is known good.
    struct Span
    {
        size_t nStart;
        size_t nLength;
        bool bKey;
    };
    // Spans are offsets first; keys are made only once the whole source has parsed without error,
    // so a bad source creates nothing.
    std::vector<Span> spans;
    size_t nPos = 0;
    // E.g. "Hi %user%, 100%% done" gives "Hi ", key user, ", 100", "%" and " done": five parts.
    while (nPos < nLen)
    {
        size_t nPercent = nPos;
        while (nPercent < nLen && pszSource[nPercent] != u'%')
            ++nPercent;
        if (nPercent > nPos)
            spans.push_back({nPos, nPercent - nPos, false});
        if (nPercent >= nLen)
            break;
        size_t nClose = nPercent + 1;
        while (nClose < nLen && pszSource[nClose] != u'%')
            ++nClose;
        // A '%' with no closing '%' fails the whole source.
        if (nClose >= nLen)
            return CORE_RESULT_MISMATCH;
        if (nClose == nPercent + 1)
            spans.push_back({nPercent, 1, false}); // "%%": one '%'
        else
            spans.push_back({nPercent + 1, nClose - nPercent - 1, true});
        nPos = nClose + 1;
        // Checked each round to stop early on a long source.
        if (spans.size() > CORE_COMPOSEDTEXT_MAX_PARTS)
            return CORE_RESULT_OUF_OF_BOUNDS;
    }
    if (spans.size() > CORE_COMPOSEDTEXT_MAX_PARTS)
        return CORE_RESULT_OUF_OF_BOUNDS;

    // Rounds the header size up to ComposedPart's alignment, e.g. 28 bytes with alignment 8
    // becomes 32.
    const size_t nPartsOffset = (sizeof(tagCORE_COMPOSEDTEXT) + alignof(ComposedPart) - 1) /
                                alignof(ComposedPart) * alignof(ComposedPart);
    // The source follows the parts; char16_t needs no more alignment than the pointers in
    // ComposedPart, so this offset stays aligned.
    const size_t nSourceOffset = nPartsOffset + spans.size() * sizeof(ComposedPart);
    void* pMem = ::operator new(nSourceOffset + (nLen + 1) * sizeof(char16_t), std::nothrow);
    if (!pMem)
        return CORE_RESULT_NO_MEMORY;
    // Placement new constructs the header, including its atomic, in the raw block.
    auto* pText = new (pMem) tagCORE_COMPOSEDTEXT;
    pText->nRefs.store(1);
    pText->nParts = 0;
    pText->nSourceLength = static_cast<uint16_t>(nLen);
    // Parts and source point into the same block, so the one delete in FreeComposed frees them.
    pText->pParts = reinterpret_cast<ComposedPart*>(static_cast<char*>(pMem) + nPartsOffset);
    pText->pszSource = reinterpret_cast<char16_t*>(static_cast<char*>(pMem) + nSourceOffset);
    // Literal parts point into this copy, not into the caller's source.
    std::memcpy(pText->pszSource, pszSource, nLen * sizeof(char16_t));
    pText->pszSource[nLen] = 0;

    for (const Span& span : spans)
    {
        ComposedPart part{nullptr, 0, nullptr};
        if (span.bKey)
        {
            // The key copies its name, so it does not depend on this block.
            const CORE_RESULT r = Core_CreateTextKey(pText->pszSource + span.nStart, &part.pKey,
                                                     static_cast<ptrdiff_t>(span.nLength));
            if (r != CORE_RESULT_OK)
            {
                // nParts counts only the parts stored so far, so exactly the keys already created
                // are released.
                FreeComposed(pText);
                return r;
            }
        }
        else
        {
            part.pText = pText->pszSource + span.nStart;
            part.nLength = span.nLength;
        }
        // nParts rises only after a part is complete.
        pText->pParts[pText->nParts++] = part;
    }
    *ppText = pText;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_AddRefComposedText(tagCORE_COMPOSEDTEXT* pText, tagCORE_COMPOSEDTEXT** ppOut)
{
    if (!pText)
        return CORE_RESULT_INVALID_ARG;
    pText->nRefs.fetch_add(1, std::memory_order_relaxed);
    if (ppOut)
        *ppOut = pText;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_ReleaseComposedText(tagCORE_COMPOSEDTEXT* pText)
{
    if (!pText)
        return CORE_RESULT_INVALID_ARG;
    // Frees the block and drops its key references when the last reference goes.
    if (pText->nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeComposed(pText);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_GetComposedTextSource(const tagCORE_COMPOSEDTEXT* pText, const char16_t** ppszSource,
                                       size_t* pnLength)
{
    ClearOut(ppszSource, pnLength);
    if (!pText || !ppszSource)
        return CORE_RESULT_INVALID_ARG;
    *ppszSource = pText->pszSource;
    if (pnLength)
        *pnLength = pText->nSourceLength;
    return CORE_RESULT_OK;
}

size_t Core_GetComposedTextPartCount(const tagCORE_COMPOSEDTEXT* pText)
{
    return pText ? pText->nParts : 0;
}

// Returns true for a key part, with the key's name as its text; false for a literal part and for
// an index out of range, where the outputs are null and 0.
bool Core_GetComposedTextPart(const tagCORE_COMPOSEDTEXT* pText, size_t nIndex, const char16_t** ppText,
                              size_t* pnLength)
{
    if (!pText || nIndex >= pText->nParts)
    {
        ClearOut(ppText, pnLength);
        return false;
    }
    const ComposedPart& part = pText->pParts[nIndex];
    if (part.pKey)
    {
        if (ppText)
            *ppText = part.pKey->szName;
        if (pnLength)
            *pnLength = part.pKey->nLength;
        return true;
    }
    if (ppText)
        *ppText = part.pText;
    if (pnLength)
        *pnLength = part.nLength;
    return false;
}

CORE_RESULT Core_ResolveComposedText(const tagCORE_COMPOSEDTEXT* pText, char16_t* pBuf, size_t nSize,
                                     size_t* pnLength, uint32_t nLanguage)
{
    // nSize counts the terminator, so a buffer of at least one unit is required.
    if (!pText || !pBuf || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    // One hold for all parts, so every key sees the same texts and the pointers stay valid while
    // copied.
    Core_CValueLock lock;
    size_t nTotal = 0;
    bool bFull = false;
    for (uint16_t i = 0; i < pText->nParts; ++i)
    {
        const ComposedPart& part = pText->pParts[i];
        const char16_t* p = part.pText;
        size_t nLen = part.nLength;
        if (part.pKey)
        {
            // Each key takes fallback to language 1; a key with no text at all fails the whole
            // resolve.
            const CORE_RESULT r = Core_GetText(part.pKey, &p, &nLen, nLanguage, true);
            if (r != CORE_RESULT_OK)
                return r;
        }
        // Whole parts only, while they fit.
        if (!bFull && nTotal + nLen < nSize)
            std::memcpy(pBuf + nTotal, p, nLen * sizeof(char16_t));
        else
            bFull = true;
        nTotal += nLen;
    }
    if (pnLength)
        *pnLength = nTotal;
    if (nTotal + 1 > nSize)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    pBuf[nTotal] = 0;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_ResolveComposedTextString(const tagCORE_COMPOSEDTEXT* pText, tstring& text,
                                           uint32_t nLanguage)
{
    // Nested calls take the lock again; this hold keeps the length measured by the first attempt
    // valid for the second.
    Core_CValueLock lock; // both attempts see the same texts
    // Tries the current capacity first, at least 1 unit because a zero size is refused.
    text.resize(text.capacity() > 0 ? text.capacity() : 1);
    size_t nLen = 0;
    CORE_RESULT r = Core_ResolveComposedText(pText, text.data(), text.size(), &nLen, nLanguage);
    if (r == CORE_RESULT_BUFFER_TOO_SMALL)
    {
        // The reported length plus the terminator is exactly enough for the retry.
        text.resize(nLen + 1);
        r = Core_ResolveComposedText(pText, text.data(), text.size(), &nLen, nLanguage);
    }
    if (r == CORE_RESULT_OK)
        text.resize(nLen);
    else
        text.clear();
    return r;
}

// ---- Texts -------------------------------------------------------------------------------------

CORE_RESULT Core_SetTextByName(const char16_t* pszKey, const char16_t* pszText, uint32_t nLanguage)
{
    // An empty text is accepted and stored, and later reads as missing.
    if (!pszKey || !*pszKey || !pszText)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    if (!IsLanguageInRange(s, nLanguage))
        return CORE_RESULT_INVALID_ARG;
    // Creates an empty entry for a new key; null is reported as NO_MEMORY.
    CLanguageTexts* pEntry = s.map.GetValueAt(s.map.FindOrAdd(pszKey));
    if (!pEntry)
        return CORE_RESULT_NO_MEMORY;
    return StoreText(pEntry, pszText, nLanguage);
}

CORE_RESULT Core_SetText(tagCORE_TEXTKEY* pKey, const char16_t* pszText, uint32_t nLanguage)
{
    if (!pKey || !pszText)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    if (!IsLanguageInRange(s, nLanguage))
        return CORE_RESULT_INVALID_ARG;
    // Creates the entry if needed and caches it in the key.
    CLanguageTexts* pEntry = ResolveKey(s, pKey, true);
    if (!pEntry)
        return CORE_RESULT_NO_MEMORY;
    return StoreText(pEntry, pszText, nLanguage);
}

CORE_RESULT Core_SetTexts(const char16_t* pszKey, const char16_t* const* ppszTexts,
                          const uint32_t* pnLanguages, size_t nCount)
{
    // ppszTexts[i] is stored for pnLanguages[i].
    if (!pszKey || !*pszKey || !ppszTexts || !pnLanguages || nCount == 0)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    // The whole batch runs under one hold; it stops at the first failure and keeps the texts
    // already set.
    for (size_t i = 0; i < nCount; ++i)
    {
        const CORE_RESULT r = Core_SetTextByName(pszKey, ppszTexts[i], pnLanguages[i]);
        if (r != CORE_RESULT_OK)
            return r;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_GetTextByName(const char16_t* pszKey, const char16_t** ppszText, size_t* pnLength,
                               uint32_t nLanguage, bool bFallback)
{
    ClearOut(ppszText, pnLength);
    if (!pszKey || !*pszKey || !ppszText)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    if (!IsLanguageInRange(s, nLanguage))
        return CORE_RESULT_INVALID_ARG;
    CLanguageTexts* pEntry = nullptr;
    if (!s.map.FindValue(pszKey, pEntry))
        return CORE_RESULT_DOES_NOT_EXIST;
    return ReadText(pEntry, ppszText, pnLength, nLanguage, bFallback);
}

CORE_RESULT Core_GetText(tagCORE_TEXTKEY* pKey, const char16_t** ppszText, size_t* pnLength,
                         uint32_t nLanguage, bool bFallback)
{
    ClearOut(ppszText, pnLength);
    if (!pKey || !ppszText)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    if (!IsLanguageInRange(s, nLanguage))
        return CORE_RESULT_INVALID_ARG;
    // Reads never create entries, so an unknown key gives DOES_NOT_EXIST.
    CLanguageTexts* pEntry = ResolveKey(s, pKey, false);
    if (!pEntry)
        return CORE_RESULT_DOES_NOT_EXIST;
    return ReadText(pEntry, ppszText, pnLength, nLanguage, bFallback);
}

CORE_RESULT Core_GetTextByName(const char16_t* pszKey, tstring& text, uint32_t nLanguage, bool bFallback)
{
    return CopyOut(text, [&](const char16_t** pp, size_t* pn) {
        return Core_GetTextByName(pszKey, pp, pn, nLanguage, bFallback);
    });
}

CORE_RESULT Core_GetText(tagCORE_TEXTKEY* pKey, tstring& text, uint32_t nLanguage, bool bFallback)
{
    return CopyOut(text, [&](const char16_t** pp, size_t* pn) {
        return Core_GetText(pKey, pp, pn, nLanguage, bFallback);
    });
}

CORE_RESULT Core_GetTexts(const char16_t* pszKey, const char16_t** ppszTexts, const uint32_t* pnLanguages,
                          size_t nCount, size_t* pnLengths)
{
    if (!pszKey || !*pszKey || !ppszTexts || !pnLanguages || nCount == 0)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TextState& s = TheTextState();
    // Every language is checked before any output is written.
    for (size_t i = 0; i < nCount; ++i)
        if (!IsLanguageInRange(s, pnLanguages[i]))
            return CORE_RESULT_INVALID_ARG;
    CLanguageTexts* pEntry = nullptr;
    if (!s.map.FindValue(pszKey, pEntry))
        return CORE_RESULT_DOES_NOT_EXIST;
    for (size_t i = 0; i < nCount; ++i)
    {
        size_t nLen = 0;
        const char16_t* p = pEntry->GetText(pnLanguages[i] - 1, &nLen);
        // Missing or empty texts give null and 0 in that slot without failing the call; there is
        // no fallback here.
        ppszTexts[i] = (p && nLen) ? p : nullptr;
        if (pnLengths)
            pnLengths[i] = ppszTexts[i] ? nLen : 0;
    }
    return CORE_RESULT_OK;
}

void Core_ClearTexts()
{
    Core_CValueLock lock;
    TextState& s = TheTextState();
    // Frees every entry; languages are kept.
    s.map.RemoveAll();
    // Makes every key's cached entry pointer stale, since it pointed into the freed entries.
    ++s.nGeneration;
}

uint32_t Core_GetTextCount()
{
    Core_CValueLock lock;
    return static_cast<uint32_t>(TheTextState().map.GetCount());
}

Core_POSITION Core_GetFirstTextPosition()
{
    Core_CValueLock lock;
    return TheTextState().map.GetStartPosition();
}

// pos is advanced by GetNextKey; a null pos is refused. The key pointer points into the map.
CORE_RESULT Core_GetNextTextKey(Core_POSITION& pos, const char16_t** ppszKey)
{
    if (ppszKey)
        *ppszKey = nullptr;
    if (!pos || !ppszKey)
        return CORE_RESULT_INVALID_ARG;
    Core_CValueLock lock;
    TheTextState().map.GetNextKey(pos, *ppszKey);
    return CORE_RESULT_OK;
}
