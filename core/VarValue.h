#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/FileTime.h"
#include "core/Result.h"
#include "core/TString.h"

struct tagCORE_TEXTKEY;
struct tagCORE_COMPOSEDTEXT;

// Type codes of Core_CVarValue; the numbers are part of the byte form.
enum CORE_VARTYPE : int32_t
{
    CORE_VARTYPE_EMPTY = 0,
    CORE_VARTYPE_BOOL = 1,
    CORE_VARTYPE_INT8 = 2,
    CORE_VARTYPE_UINT8 = 3,
    CORE_VARTYPE_INT16 = 4,
    CORE_VARTYPE_UINT16 = 5,
    CORE_VARTYPE_INT32 = 6,
    CORE_VARTYPE_UINT32 = 7,
    CORE_VARTYPE_INT64 = 8,
    CORE_VARTYPE_UINT64 = 9,
    CORE_VARTYPE_FLOAT = 10,
    CORE_VARTYPE_DOUBLE = 11,
    CORE_VARTYPE_TEXT = 12,    // owned UTF-16 text
    CORE_VARTYPE_TEXTREF = 13, // borrowed UTF-16 text
    CORE_VARTYPE_FILETIME = 14,
    CORE_VARTYPE_TEXTKEY = 15,     // language-text key (one reference held)
    CORE_VARTYPE_ERROR = 16,       // error code (signed 32-bit)
    CORE_VARTYPE_COMPOSEDTEXT = 17 // composed text (one reference held)
};
inline constexpr int32_t CORE_VARTYPE_LAST = CORE_VARTYPE_COMPOSEDTEXT;

// A tagged value: nothing, a truth value, an integer of one of eight widths and signs, a
// float or double, a UTF-16 text (owned or borrowed), a FILETIME, a language-text key, an
// error code or a composed text.
//
// Ownership: copies and moves own their text. A copy of a text value (copy constructor,
// operator=, container growth, map lookups) is an owned copy, so it never dangles when
// the source dies. A value borrows a text only when asked explicitly: the text
// constructors and SetText with the copy flag false, or Assign / the two-argument copy
// constructor with the copy flag false. Whoever asks for a borrowed text keeps its source
// alive for as long as the value uses it. A move hands the payload over as it is.
//
// An owned text holds at most CORE_VARVALUE_MAX_TEXT characters; a longer one is cut there.
// No operation throws except for out-of-memory.
inline constexpr int CORE_VARVALUE_MAX_TEXT = 32766;

class Core_CVarValue
{
public:
    // ---- construction and assignment -------------------------------------------------------
    Core_CVarValue() : m_nType(CORE_VARTYPE_EMPTY) { m_u64 = 0; }
    ~Core_CVarValue() { Clear(); }

    // Numbers and bool take the type of the argument: Core_CVarValue(5u) is a uint32,
    // Core_CVarValue(int64_t(5)) an int64, Core_CVarValue(true) a bool.
    template <class T>
    requires((std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, char16_t> &&
              !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
              !std::is_same_v<T, long double>)) Core_CVarValue(T v)
        : m_nType(CORE_VARTYPE_EMPTY)
    {
        m_u64 = 0;
        SetNumber(v);
    }
    Core_CVarValue(const FILETIME& ft);
    // Null gives empty; with the copy flag an owned copy, else borrowed (length counted when needed).
    Core_CVarValue(const char16_t* psz, bool bCopy = true);
    // Null gives empty; an owned copy of n characters, or borrowed with that count.
    Core_CVarValue(const char16_t* p, int nCount, bool bCopy);
    // An owned copy, or borrowed from the text's buffer with its length.
    Core_CVarValue(const tstring& text, bool bCopy = true);
    // UTF-8 bytes decoded into an owned text.
    Core_CVarValue(const std::string& utf8);
    Core_CVarValue(const char* pszUtf8);
    // One more reference on the handle; empty when taking it fails.
    explicit Core_CVarValue(tagCORE_TEXTKEY* pKey);
    explicit Core_CVarValue(tagCORE_COMPOSEDTEXT* pText);

    Core_CVarValue(const Core_CVarValue& other);
    // With bCopy false a text source is borrowed (see the class comment).
    Core_CVarValue(const Core_CVarValue& other, bool bCopy);
    Core_CVarValue(Core_CVarValue&& other) noexcept;
    Core_CVarValue& operator=(const Core_CVarValue& other)
    {
        Assign(other, true);
        return *this;
    }
    Core_CVarValue& operator=(Core_CVarValue&& other) noexcept;

    // Copies the other value after releasing this one's payload. With bCopy false a text
    // source is borrowed: the result points at the other's buffer.
    Core_CVarValue& Assign(const Core_CVarValue& other, bool bCopy);

    // ---- setters ----------------------------------------------------------------------------
    // Releases what the current type owns, then stores the new code (payload zeroed when
    // the type changes).
    void SetType(int32_t nType);
    void Clear() { SetType(CORE_VARTYPE_EMPTY); }

    void SetBool(bool b);
    void SetInt8(int8_t n);
    void SetUInt8(uint8_t n);
    void SetInt16(int16_t n);
    void SetUInt16(uint16_t n);
    void SetInt32(int32_t n);
    void SetUInt32(uint32_t n);
    void SetInt64(int64_t n);
    void SetUInt64(uint64_t n);
    void SetFloat(float f);
    void SetDouble(double d);
    void SetError(int32_t nError);
    void SetFileTime(const FILETIME& ft);
    // Empty when the SYSTEMTIME does not convert.
    void SetSystemTime(const SYSTEMTIME& st);
    // Null clears. With the copy flag an owned copy (count -1: zero-terminated), reusing
    // the owned buffer when it is large enough; else borrowed with the given count.
    void SetText(const char16_t* p, int nCount = -1, bool bCopy = true);
    void SetText(const tstring& text) { SetText(text.c_str(), text.GetLength(), true); }
    // Owned text decoded from UTF-8 (count -1: zero-terminated); null clears.
    void SetTextUTF8(const char* p, int nCount = -1);
    // Takes one reference on the new handle and gives up any it held; empty on failure.
    void SetTextKey(tagCORE_TEXTKEY* pKey);
    void SetComposedText(tagCORE_COMPOSEDTEXT* pText);
    // A new key from the name / a new composed text from the source; empty on failure.
    void SetTextKeyByName(const char16_t* pszName, int nLength = -1);
    void SetComposedTextBySource(const char16_t* pszSource, int nLength = -1);
    // Null clears; a text holding '%' becomes a composed text, any other a key of that name.
    void SetTextExpression(const char16_t* pszExpression);

    // ---- queries ----------------------------------------------------------------------------
    int32_t GetType() const { return m_nType; }
    bool IsEmpty() const { return m_nType == CORE_VARTYPE_EMPTY; }
    bool IsNumber() const { return m_nType >= CORE_VARTYPE_INT8 && m_nType <= CORE_VARTYPE_DOUBLE; }
    bool IsText() const { return m_nType == CORE_VARTYPE_TEXT || m_nType == CORE_VARTYPE_TEXTREF; }
    bool IsError() const { return m_nType == CORE_VARTYPE_ERROR; }
    // Length of a text payload, counted (and remembered) when not known yet; 0 otherwise.
    int GetTextLength() const;
    // The text payload (zero-terminated at its length), or null when the value is no text.
    const char16_t* GetText() const { return IsText() ? m_Text.p : nullptr; }
    // Capacity of a text payload in characters (0 for a borrowed text without one).
    uint32_t GetTextCapacity() const { return IsText() ? m_Text.nCapacity : 0; }
    bool GetTextKey(tagCORE_TEXTKEY*& pKey) const;
    bool GetComposedText(tagCORE_COMPOSEDTEXT*& pText) const;

    // ---- conversions out (true when the value was represented exactly) ------------------------
    bool GetBool(bool& b) const;
    bool GetInt8(int8_t& n) const;
    bool GetUInt8(uint8_t& n) const;
    bool GetInt16(int16_t& n) const;
    bool GetUInt16(uint16_t& n) const;
    bool GetInt32(int32_t& n) const;
    bool GetUInt32(uint32_t& n) const;
    bool GetInt64(int64_t& n) const;
    bool GetUInt64(uint64_t& n) const;
    bool GetFloat(float& f) const;
    bool GetDouble(double& d) const;
    bool GetSystemTime(SYSTEMTIME& st) const;
    bool GetFileTime(FILETIME& ft) const;
    // Converts into out as the target type; on failure out becomes empty.
    bool ChangeType(Core_CVarValue& out, int32_t nType, bool bCopy = true) const;

    // In place, by the other value converted to this value's type; nothing changes when
    // that conversion fails. Integers wrap in their width.
    Core_CVarValue& operator+=(const Core_CVarValue& other);
    Core_CVarValue& operator-=(const Core_CVarValue& other);

    // ---- comparison and hashing -------------------------------------------------------------
    // Results of Compare.
    enum
    {
        COMPARE_EQUAL = 0,
        COMPARE_GREATER = 1,
        COMPARE_LESS = 2,
        COMPARE_INCOMPARABLE = -1
    };
    bool IsEqual(const Core_CVarValue& other) const;
    // 0 equal, 1 this is greater, 2 this is less, -1 not comparable.
    int Compare(const Core_CVarValue& other, bool bStrict) const;
    bool operator==(const Core_CVarValue& other) const { return IsEqual(other); }
    // The key hash of the hash maps.
    uint32_t Hash() const;
    // Feeds the value into a CRC-32 register started by the caller.
    void UpdateCrc(uint32_t* pReg) const;

    // ---- text forms ---------------------------------------------------------------------------
    // The text form: into the caller's buffer, or a fixed text, or (wide form of a text
    // value) the value's own text. On failure a fixed failure text and *pnResult set.
    const char* GetTextA(char* pBuf, size_t nSize, CORE_RESULT* pnResult, uint32_t nLanguage = 1) const;
    const char16_t* GetTextW(char16_t* pBuf, size_t nSize, CORE_RESULT* pnResult,
                             uint32_t nLanguage = 1) const;
    // The text form copied into the caller's buffer; false with *pnResult on failure
    // (2 when it does not fit).
    bool ToTextA(char* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage = 1,
                 CORE_RESULT* pnResult = nullptr) const;
    bool ToTextW(char16_t* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage = 1,
                 CORE_RESULT* pnResult = nullptr) const;
    // UTF-8 with " & ' < > escaped, for an XML attribute value.
    bool ToXmlText(char* pBuf, size_t nSize, size_t* pnLength, uint32_t nLanguage = 1) const;
    // The text form, built in `buffer` when needed.
    const char16_t* ToString(tstring& buffer, CORE_RESULT* pnResult = nullptr, uint32_t nLanguage = 1) const;
    // Leaves the text form in `text`; false (and a failure text) on failure.
    bool GetString(tstring& text, CORE_RESULT* pnResult = nullptr, uint32_t nLanguage = 1) const;
    // Convenience: the text form as a new text.
    tstring ToString(uint32_t nLanguage = 1) const;
    // The text form through a number or date mask.
    void Format(const char16_t* pszMask, tstring& text, uint32_t nLanguage = 1) const;

    // ---- byte form ---------------------------------------------------------------------------
    // Bytes the byte form needs: 1, 2, 3, 5 or 9, 2n + 3 for the text-like types, 0 when
    // the type is invalid or a text is too long for the 16-bit count.
    size_t GetSerializedSize() const;
    // False when the buffer is smaller than needed (*pnNeeded reports the size) or the value
    // has no byte form.
    bool Serialize(void* pBuffer, size_t nSize, size_t* pnNeeded) const;
    // Reads one value from at most nSize bytes. False, with the value unchanged, for an
    // invalid type byte (*ppEnd just after it) or truncated input (*ppEnd = pData); a
    // text-like type whose key or composed text cannot be built leaves the value empty.
    bool Deserialize(const void* pData, size_t nSize, const uint8_t** ppEnd = nullptr);

private:
    template <class T> void SetNumber(T v)
    {
        if constexpr (std::is_same_v<T, bool>)
            SetBool(v);
        else if constexpr (std::is_floating_point_v<T>)
        {
            if constexpr (sizeof(T) == 4)
                SetFloat(v);
            else
                SetDouble(static_cast<double>(v));
        }
        else if constexpr (std::is_signed_v<T>)
        {
            if constexpr (sizeof(T) == 1)
                SetInt8(static_cast<int8_t>(v));
            else if constexpr (sizeof(T) == 2)
                SetInt16(static_cast<int16_t>(v));
            else if constexpr (sizeof(T) == 4)
                SetInt32(static_cast<int32_t>(v));
            else
                SetInt64(static_cast<int64_t>(v));
        }
        else
        {
            if constexpr (sizeof(T) == 1)
                SetUInt8(static_cast<uint8_t>(v));
            else if constexpr (sizeof(T) == 2)
                SetUInt16(static_cast<uint16_t>(v));
            else if constexpr (sizeof(T) == 4)
                SetUInt32(static_cast<uint32_t>(v));
            else
                SetUInt64(static_cast<uint64_t>(v));
        }
    }
    bool SetOwnedText(const char16_t* p, size_t nCount);
    void CopyFrom(const Core_CVarValue& other, bool bCopy);
    template <class T> bool GetSigned(T& n) const;
    template <class T> bool GetUnsigned(T& n) const;
    int CompareNumber(const Core_CVarValue& other) const;
    int CompareText(const Core_CVarValue& other, bool bStrict) const;
    bool GetKeyOrSourceText(const char16_t*& p, size_t& n) const;
    template <class Ch>
    const Ch* TextForm(Ch* pBuf, size_t nSize, CORE_RESULT* pnResult, uint32_t nLanguage, bool bCopyInto,
                       size_t* pnLength) const;

    int32_t m_nType;
    union {
        bool m_b;
        int8_t m_i8;
        uint8_t m_u8;
        int16_t m_i16;
        uint16_t m_u16;
        int32_t m_i32;
        uint32_t m_u32;
        int64_t m_i64;
        uint64_t m_u64;
        float m_f;
        double m_d;
        FILETIME m_ft;
        tagCORE_TEXTKEY* m_pKey;
        tagCORE_COMPOSEDTEXT* m_pComposed;
        struct
        {
            char16_t* p;
            uint32_t nCapacity;      // characters in an owned buffer; copied or 0 for a borrowed text
            mutable int32_t nLength; // -1: not counted yet (borrowed only)
        } m_Text;
    };
};

// Sort comparator: 1 when a is greater (strict comparison), -1 when less, 0 otherwise.
int Core_CompareVarValues(const Core_CVarValue& a, const Core_CVarValue& b);
// Descending comparator for records that carry a value: an empty value sorts first; else
// -1 when a's value is greater, 1 when less, 0 otherwise.
int Core_CompareVarValueRecordsDescending(const Core_CVarValue& a, const Core_CVarValue& b);
