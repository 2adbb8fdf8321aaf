#pragma once
// Language texts: one process-wide table of translatable texts.
//
// A list of languages (numbered from 1; number 1, "English" at start, is the fallback) and, for every
// text key, the text in each language. Values carry references to texts instead of the texts
// themselves: a language-text key (a named, reference-counted handle) or a composed text (a source
// in which %key% parts stand for language texts); they are turned into words only when shown.
//
// Locking: the value lock (Core_CValueLock, core/Lock.h) guards the language list, the text map and
// the key caches. Every function here takes it; a text or name pointer handed out stays valid while
// the caller holds the value lock (take a Core_CValueLock around the call and the use of the text).
// Without the lock, copy the text before another thread may change the table.

#include "core/List.h" // Core_POSITION
#include "core/Lock.h"
#include "core/Result.h"
#include "core/TString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// The texts of one key for all languages: node i holds the text of language i + 1.
class CLanguageTexts
{
public:
    // A text holds at most this many characters; language indexes (0-based) go up to MAX_INDEX.
    static constexpr size_t MAX_TEXT_LENGTH = 65535;
    static constexpr uint32_t MAX_INDEX = 256;

    CLanguageTexts() = default;
    CLanguageTexts(const CLanguageTexts& other);
    CLanguageTexts(CLanguageTexts&& other) noexcept;
    CLanguageTexts& operator=(const CLanguageTexts& other);
    CLanguageTexts& operator=(CLanguageTexts&& other) noexcept;
    ~CLanguageTexts();

    // The text of the node at the 0-based index (possibly empty), or null when there is no node.
    const char16_t* GetText(uint32_t nIndex, size_t* pnLength = nullptr) const;
    // Stores one text (nLength -1: zero-terminated). False for an index above MAX_INDEX, a null text
    // or a text longer than MAX_TEXT_LENGTH. Missing nodes below the index are filled with empty texts.
    bool SetText(uint32_t nIndex, const char16_t* pszText, ptrdiff_t nLength = -1);
    // Number of nodes.
    uint32_t GetCount() const;

    struct Node; // one text, allocated for exactly its length (defined in the source)

private:
    void Free();
    Node* m_pFirst = nullptr;
};

// ---- Languages ------------------------------------------------------------------------------------

// 4 for null or empty; 12 when a language of that name exists (ASCII case folded); else appended,
// out = its number.
CORE_RESULT Core_AddLanguage(const char16_t* pszName, uint32_t* pnLanguage = nullptr);
void Core_ClearLanguages();
// 0 when 1 .. count, else 6.
CORE_RESULT Core_IsValidLanguage(uint32_t nLanguage);
// 4 for null; 0 and the number of the first match without case; 6 when none.
CORE_RESULT Core_FindLanguage(const char16_t* pszName, uint32_t* pnLanguage);
uint32_t Core_GetLanguageCount();
// Fills the numbers after nAfter in order while the capacity and the list last. 4 for a capacity
// of 0 or null arrays; 6 when none was filled.
CORE_RESULT Core_EnumLanguages(uint32_t* pnLanguages, uint32_t nCapacity, uint32_t* pnFilled,
                               uint32_t nAfter = 0);
// 0; 4 for 0, a number beyond the count or a null out pointer.
CORE_RESULT Core_GetLanguageName(uint32_t nLanguage, const char16_t** ppszName, size_t* pnLength = nullptr);
CORE_RESULT Core_GetLanguageName(uint32_t nLanguage, tstring& name);

// ---- Keys and handles -----------------------------------------------------------------------------

// A language-text key: a named, reference-counted handle with a cached pointer to its entry.
struct tagCORE_TEXTKEY;
typedef tagCORE_TEXTKEY* CORE_TEXTKEY;
// A composed text: literal parts and key parts of a source text.
struct tagCORE_COMPOSEDTEXT;
typedef tagCORE_COMPOSEDTEXT* CORE_COMPOSEDTEXT;

// Composed texts yield at most this many parts; a source with more is refused (15).
inline constexpr size_t CORE_COMPOSEDTEXT_MAX_PARTS = 128;

// 4 for a null or empty name or a length of 65536 or more; a new key with count 1.
CORE_RESULT Core_CreateTextKey(const char16_t* pszName, tagCORE_TEXTKEY** ppKey, ptrdiff_t nLength = -1);
// 4 for null; one more reference, the handle copied out (ppOut may be null).
CORE_RESULT Core_AddRefTextKey(tagCORE_TEXTKEY* pKey, tagCORE_TEXTKEY** ppOut = nullptr);
// 4 for null; one reference less, freed at zero.
CORE_RESULT Core_ReleaseTextKey(tagCORE_TEXTKEY* pKey);
// The key name (valid as long as the handle).
CORE_RESULT Core_GetTextKeyName(const tagCORE_TEXTKEY* pKey, const char16_t** ppszName,
                                size_t* pnLength = nullptr);

// 4 for a null or empty source or a length of 65536 or more; 11 for an unclosed '%'; 15 for more
// than CORE_COMPOSEDTEXT_MAX_PARTS parts; a key part's failure is returned.
CORE_RESULT Core_CreateComposedText(const char16_t* pszSource, tagCORE_COMPOSEDTEXT** ppText,
                                    ptrdiff_t nLength = -1);
CORE_RESULT Core_AddRefComposedText(tagCORE_COMPOSEDTEXT* pText, tagCORE_COMPOSEDTEXT** ppOut = nullptr);
CORE_RESULT Core_ReleaseComposedText(tagCORE_COMPOSEDTEXT* pText);
// The copied source text (valid as long as the handle).
CORE_RESULT Core_GetComposedTextSource(const tagCORE_COMPOSEDTEXT* pText, const char16_t** ppszSource,
                                       size_t* pnLength = nullptr);
// Number of parts (for inspection).
size_t Core_GetComposedTextPartCount(const tagCORE_COMPOSEDTEXT* pText);
// Part i: true for a key part (pszText is then the key name), false for a literal.
bool Core_GetComposedTextPart(const tagCORE_COMPOSEDTEXT* pText, size_t nIndex, const char16_t** ppText,
                              size_t* pnLength);
// The parts in order, keys in the language with fallback to language 1. 4 for a null handle or
// buffer or a size of 0; a key's failure (6 included) at once; 2 when the whole does not fit (the
// buffer then holds the parts that fitted, not terminated; *pnLength the full length); else 0.
CORE_RESULT Core_ResolveComposedText(const tagCORE_COMPOSEDTEXT* pText, char16_t* pBuf, size_t nSize,
                                     size_t* pnLength, uint32_t nLanguage);
// The same into a text, grown as needed; on failure the text is emptied and the code returned.
CORE_RESULT Core_ResolveComposedTextString(const tagCORE_COMPOSEDTEXT* pText, tstring& text,
                                           uint32_t nLanguage);

// ---- Texts ----------------------------------------------------------------------------------------

// 4 for a null or empty key name, a null text, language 0 or beyond the count; 15 when the text is
// refused (longer than 65535 characters); else the key's entry is found or created and the text
// stored for that language; 0.
CORE_RESULT Core_SetTextByName(const char16_t* pszKey, const char16_t* pszText, uint32_t nLanguage);
// As above through the handle's cached entry.
CORE_RESULT Core_SetText(tagCORE_TEXTKEY* pKey, const char16_t* pszText, uint32_t nLanguage);
// Stores several languages' texts of one key; 4 for a null or empty argument or count 0; stops at
// the first failure and returns it.
CORE_RESULT Core_SetTexts(const char16_t* pszKey, const char16_t* const* ppszTexts,
                          const uint32_t* pnLanguages, size_t nCount);
// The text of the key in the language, or (bFallback) in language 1. 4 for a null or empty key,
// language 0 or beyond the count; 6 when the key has no entry or no non-empty text. The pointer stays
// valid while the caller holds the value lock.
CORE_RESULT Core_GetTextByName(const char16_t* pszKey, const char16_t** ppszText, size_t* pnLength,
                               uint32_t nLanguage, bool bFallback);
// The same through the handle's cache (found, never created).
CORE_RESULT Core_GetText(tagCORE_TEXTKEY* pKey, const char16_t** ppszText, size_t* pnLength,
                         uint32_t nLanguage, bool bFallback);
// Copies of the same (safe without holding the lock).
CORE_RESULT Core_GetTextByName(const char16_t* pszKey, tstring& text, uint32_t nLanguage, bool bFallback);
CORE_RESULT Core_GetText(tagCORE_TEXTKEY* pKey, tstring& text, uint32_t nLanguage, bool bFallback);
// The texts of several languages (null for an empty one). 4 for null arrays, count 0, or any language
// 0 or beyond the count; 6 when the key has no entry.
CORE_RESULT Core_GetTexts(const char16_t* pszKey, const char16_t** ppszTexts, const uint32_t* pnLanguages,
                          size_t nCount, size_t* pnLengths = nullptr);
// Removes every entry; existing handles look their entry up again.
void Core_ClearTexts();
uint32_t Core_GetTextCount();
// Iteration over the key names, newest first. The position is null at the end; Core_GetNextTextKey
// gives 4 at the end. Hold the value lock across the whole iteration.
Core_POSITION Core_GetFirstTextPosition();
CORE_RESULT Core_GetNextTextKey(Core_POSITION& pos, const char16_t** ppszKey);
