#pragma once
// Number and date format masks.
//
// Core_CNumberFormat writes a double through a number mask such as "0.00" or "0.000E+00";
// Core_CDateTimeFormat writes a date through a date mask such as "dd/mm/yyyy hh:mm:ss.xxx" (month and
// weekday names from the language texts) and reads a date text back through the same mask.
// Mask texts and the date formatter's output live in strings with a small inline buffer
// (Core_CFixedBufferAllocator), so formatting a short date needs no heap allocation.

#include "core/FileTime.h"
#include "core/Result.h"
#include "core/TString.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

class Core_CVarValue;

// ---- Strings with an inline buffer ------------------------------------------------------------

// An allocator that owns an inline buffer of N elements and a busy flag. A request of at most N
// elements while the buffer is free gets the inline buffer; anything else goes to the heap.
//
// The buffer belongs to the allocator object, so a container must never hand its storage to
// another container: copies of the allocator get a fresh buffer, allocators compare equal only to
// themselves and never propagate. Use it through Core_CFixedBufferString, which cannot be moved.
template <class T, size_t N> class Core_CFixedBufferAllocator
{
public:
    typedef T value_type;
    typedef std::false_type propagate_on_container_copy_assignment;
    typedef std::false_type propagate_on_container_move_assignment;
    typedef std::false_type propagate_on_container_swap;
    typedef std::false_type is_always_equal;
    template <class U> struct rebind
    {
        typedef Core_CFixedBufferAllocator<U, N> other;
    };

    Core_CFixedBufferAllocator() noexcept : m_bBusy(false) {}
    Core_CFixedBufferAllocator(const Core_CFixedBufferAllocator&) noexcept : m_bBusy(false) {}
    template <class U>
    Core_CFixedBufferAllocator(const Core_CFixedBufferAllocator<U, N>&) noexcept : m_bBusy(false)
    {
    }
    Core_CFixedBufferAllocator& operator=(const Core_CFixedBufferAllocator&) noexcept { return *this; }

    T* allocate(size_t n)
    {
        if (n <= N && !m_bBusy)
        {
            m_bBusy = true;
            return reinterpret_cast<T*>(m_buffer);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept
    {
        if (p == reinterpret_cast<T*>(m_buffer))
            m_bBusy = false;
        else
            ::operator delete(p);
    }
    bool IsInlineBusy() const { return m_bBusy; }

    template <class U> bool operator==(const Core_CFixedBufferAllocator<U, N>& o) const noexcept
    {
        return static_cast<const void*>(this) == static_cast<const void*>(&o);
    }
    template <class U> bool operator!=(const Core_CFixedBufferAllocator<U, N>& o) const noexcept
    {
        return !(*this == o);
    }

private:
    alignas(T) unsigned char m_buffer[N * sizeof(T)];
    bool m_bBusy;
};

// A wide string whose first N characters (terminator included) sit in an inline buffer. It can be
// copied (the copy gets its own buffer) but not moved or swapped.
template <size_t N>
class Core_CFixedBufferString
    : public std::basic_string<char16_t, std::char_traits<char16_t>, Core_CFixedBufferAllocator<char16_t, N>>
{
    typedef std::basic_string<char16_t, std::char_traits<char16_t>, Core_CFixedBufferAllocator<char16_t, N>>
        Base;

public:
    Core_CFixedBufferString() : Base() { Base::reserve(N - 1); }
    Core_CFixedBufferString(const char16_t* psz) : Core_CFixedBufferString() { Assign(psz); }
    Core_CFixedBufferString(const Core_CFixedBufferString& o) : Core_CFixedBufferString()
    {
        Base::assign(o.data(), o.size());
    }
    Core_CFixedBufferString& operator=(const Core_CFixedBufferString& o)
    {
        if (this != &o)
            Base::assign(o.data(), o.size());
        return *this;
    }
    Core_CFixedBufferString& operator=(const char16_t* psz) { return Assign(psz); }
    Core_CFixedBufferString(Core_CFixedBufferString&&) = delete;
    Core_CFixedBufferString& operator=(Core_CFixedBufferString&&) = delete;
    void swap(Core_CFixedBufferString&) = delete;

    Core_CFixedBufferString& Assign(const char16_t* psz)
    {
        if (psz)
            Base::assign(psz);
        else
            Base::clear();
        return *this;
    }
    // True while the text sits in the inline buffer (no heap memory).
    bool IsInline() const
    {
        const char* p = reinterpret_cast<const char*>(Base::data());
        const char* pThis = reinterpret_cast<const char*>(this);
        return p >= pThis && p < pThis + sizeof(*this);
    }
};

// ---- Masks ------------------------------------------------------------------------------------

// The part that both mask classes begin with.
class Core_CFormatMask
{
public:
    typedef Core_CFixedBufferString<64> MaskText;

    Core_CFormatMask() = default;
    Core_CFormatMask(const Core_CFormatMask&) = default;
    Core_CFormatMask& operator=(const Core_CFormatMask&) = default;

    // Stores the mask, builds the upper-case copy (ASCII letters only) and the general flag; in a mask
    // that is not general every "{CR}" becomes carriage return and line feed in both texts.
    void SetText(const char16_t* pszMask);

    const char16_t* GetText() const { return m_text.c_str(); }
    const char16_t* GetUpperText() const { return m_upper.c_str(); }
    // True when the upper-case mask is empty or exactly "GENERAL".
    bool IsGeneral() const { return m_bGeneral; }
    // Characters (terminator included) a formatted text may need.
    size_t GetOutputSize() const { return m_nOutputSize; }

protected:
    MaskText m_text;
    MaskText m_upper;
    bool m_bGeneral = true;
    size_t m_nOutputSize = 0;
};

// A number mask: '0' is a digit place that is always shown, '#' one that is shown only when there
// is a digit for it, the first '.' the decimal point, "E+"/"E-" (either case) start the exponent;
// every other character is a literal. ',' does not group digits.
class Core_CNumberFormat : public Core_CFormatMask
{
public:
    // General mask; output size 352.
    Core_CNumberFormat();
    // nDecimals > 0 overrides the number of fraction digits of the mask.
    explicit Core_CNumberFormat(const char16_t* pszMask, int nDecimals = 0);

    void SetMask(const char16_t* pszMask, int nDecimals = 0);

    // 0; 4 for a null buffer; 2 when nSize is below GetOutputSize() (nothing written).
    CORE_RESULT Format(double dValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr) const;
    CORE_RESULT Format(double dValue, tstring& text) const;

    bool HasExponent() const { return m_bHasExponent; }
    bool HasFraction() const { return m_bHasFraction; }
    int GetFractionPlaces() const { return m_nFractionPlaces; }

private:
    int m_nDecimals = 0;
    ptrdiff_t m_nPointPos = -1;
    MaskText m_intMask;
    int m_nIntPlaces = 0;
    bool m_bHasFraction = false;
    MaskText m_fracMask;
    int m_nFractionPlaces = 0;
    bool m_bHasExponent = false;
    MaskText m_expMask;
    int m_nExpPlaces = 0;
};

// A date mask: runs of D, H, M, S, X (milliseconds) and Y in either case; "AM/PM" selects the
// 12-hour clock. Letters that are no date letters are written in upper case.
class Core_CDateTimeFormat : public Core_CFormatMask
{
public:
    // Empty (general) mask; output size 256.
    Core_CDateTimeFormat();
    explicit Core_CDateTimeFormat(const char16_t* pszMask);

    void SetMask(const char16_t* pszMask);
    bool IsAmPm() const { return m_bAmPm; }

    // Names come from the language texts of nLanguage (falling back to language 1, then to the
    // built-in English names). 0; 4 for a null buffer; 5 for a date before 1900 (1899-12-30 is
    // shown as 1900-01-01 00:00:00) or a month outside 1..12; 2 when the text does not fit.
    CORE_RESULT Format(const SYSTEMTIME& st, char16_t* pBuf, size_t nSize, size_t* pnLen,
                       uint32_t nLanguage) const;
    // 4 when the FILETIME does not convert to a SYSTEMTIME.
    CORE_RESULT Format(const FILETIME& ft, char16_t* pBuf, size_t nSize, size_t* pnLen,
                       uint32_t nLanguage) const;
    CORE_RESULT Format(const SYSTEMTIME& st, tstring& text, uint32_t nLanguage) const;
    CORE_RESULT Format(const FILETIME& ft, tstring& text, uint32_t nLanguage) const;

    // Reads a date text through the mask. 0; 4 for null; 11 when the text does not match the mask
    // or gives no valid date.
    CORE_RESULT Parse(const char16_t* pszText, SYSTEMTIME& st, uint32_t nLanguage) const;
    // The FILETIME is zeroed first; 5 when the parsed time does not convert.
    CORE_RESULT Parse(const char16_t* pszText, FILETIME& ft, uint32_t nLanguage) const;

private:
    bool m_bAmPm = false;
};

// The system-wide default date mask "dd/mm/yyyy hh:mm:ss.xxx", used to read any text as a date.
const Core_CDateTimeFormat& Core_GetDefaultDateTimeFormat();

// 0 when the text holds one of the date letters D, H, M, S, X, Y in either case; 11 when not;
// 4 for null.
CORE_RESULT Core_IsDateTimeMask(const char16_t* pszText);

// Writes the pattern with "%1" .. "%9" replaced by the text form (language 1) of value digit - 1,
// or of the default value when the digit is beyond the count; "%%" writes one '%'; '%' followed by
// any other character, or at the end of the pattern, writes nothing. 4 for a null pattern, array
// (with a count above 0) or buffer, or a size of 0; 15 when a digit is beyond the count and there
// is no default value; 2 when the buffer runs full; else 0 and the length.
CORE_RESULT Core_FormatPlaceholders(const char16_t* pszPattern, const Core_CVarValue* const* ppValues,
                                    size_t nCount, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr,
                                    const Core_CVarValue* pDefault = nullptr);
