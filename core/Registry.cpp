/*
 * Implements the registry API over the PlatReg store calls. Free functions read and write typed
 * values on an open key, or on a path opened for just that call, and they copy, move and delete
 * whole trees and list names. Core_CRegistryKey holds one open handle along with the root and path
 * it came from, and forwards each call to those functions. Reads that touch the store more than
 * once hold a PlatReg_CReadScope across all their steps. DWORD and decimal text convert in both
 * directions, and a missing or unconvertible value falls back to the caller's default when one is
 * given.
 */
#include "core/Registry.h"

#include <vector>

namespace
{

// Decimal text as a 32-bit value: leading blanks and a sign accepted, reading stops at the
// first non-digit, a negative value wraps the way an unsigned conversion does, and anything
// beyond 32 bits saturates at 0xFFFFFFFF. False when no digit was read.
bool ParseDecimalDword(const char16_t* p, size_t n, uint32_t& out)
{
    size_t i = 0;
    // Skips blanks and the control characters tab through carriage return.
    while (i < n && (p[i] == u' ' || (p[i] >= u'\t' && p[i] <= u'\r')))
        ++i;
    bool negative = false;
    // At most one sign is taken; only "-" sets negative.
    if (i < n && (p[i] == u'+' || p[i] == u'-'))
        negative = p[i++] == u'-';
    size_t first = i;
    uint64_t v = 0;
    bool overflow = false;
    for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i)
    {
        // After saturation the remaining digits are still consumed without arithmetic, so i still
        // ends at the first non-digit.
        if (overflow)
            continue;
        v = v * 10 + static_cast<uint64_t>(p[i] - u'0');
        // v is at most 0xFFFFFFFF before each step, so v * 10 + 9 cannot overflow 64 bits.
        if (v > 0xFFFFFFFFull)
            overflow = true;
    }
    // Covers empty text, text of only blanks or a sign, and text like "abc".
    if (i == first)
        return false;
    // Saturation ignores the sign: "-99999999999" also gives 0xFFFFFFFF. Without saturation, "-1"
    // gives 0u - 1 = 0xFFFFFFFF and "-5" gives 0xFFFFFFFB.
    if (overflow)
        out = 0xFFFFFFFFu;
    else
        out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
    return true;
}

uint32_t LittleEndian(const uint8_t* b)
{
    // b[3] is widened before the 24-bit shift so a top byte of 0x80 or more does not shift into
    // the sign of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t BigEndian(const uint8_t* b)
{
    // Most significant byte first: bytes 12 34 56 78 give 0x12345678.
    return b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<uint32_t>(b[0]) << 24);
}

// UTF-16LE bytes up to the first zero unit (or the end of the data).
tstring TextOfBytes(const uint8_t* data, size_t size)
{
    std::u16string s;
    s.reserve(size / 2);
    // i + 1 < size drops an odd trailing byte, so 5 bytes give at most two units.
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        // Low byte first, the same order Core_RegWriteString stores.
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        s += c;
    }
    return tstring(s);
}

// Reads a whole value; the size may change between asking and reading when another
// process writes, so a too small buffer is simply retried.
int QueryWhole(HKEY key, const char16_t* name, uint32_t& type, std::vector<uint8_t>& data)
{
    PlatReg_CReadScope scope;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        uint32_t size = 0;
        // A null buffer asks only for the size; the second call below reads the data.
        int st = PlatReg_QueryValue(key, name, &type, nullptr, &size);
        if (st != PLATREG_OK)
            return st;
        // A zero size still gets one byte, so the second call passes a real buffer rather than the
        // null used to ask the size.
        data.resize(size ? size : 1);
        st = PlatReg_QueryValue(key, name, &type, data.data(), &size);
        if (st == PLATREG_MORE_DATA)
            continue;
        // Trims to the byte count the read actually returned.
        if (st == PLATREG_OK)
            data.resize(size);
        return st;
    }
    // Eight rounds of MORE_DATA give up. Callers treat that like any other failure: the default,
    // or a missing value.
    return PLATREG_MORE_DATA;
}

// Owns one handle for the length of a scope and closes it on destruction. Copying is deleted so
// the handle is closed only once.
class ScopedKey
{
public:
    ScopedKey() = default;
    ~ScopedKey() { PlatReg_CloseKey(m_h); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    bool Open(HKEY root, const char16_t* subKey)
    {
        return PlatReg_OpenKey(root, subKey, false, &m_h) == PLATREG_OK;
    }
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

// Maps the tree-copy status. Every status not listed becomes CORE_RESULT_CANNOT_OPEN.
CORE_RESULT CopyResult(int st)
{
    switch (st)
    {
    case PLATREG_OK:
        return CORE_RESULT_OK;
    case PLATREG_NOT_FOUND:
        return CORE_RESULT_DOES_NOT_EXIST;
    case PLATREG_EXISTS:
        return CORE_RESULT_ALREADY_EXIST;
    case PLATREG_INVALID_ARG:
        return CORE_RESULT_INVALID_ARG;
    default:
        return CORE_RESULT_CANNOT_OPEN;
    }
}

template <class NameFn>
CORE_RESULT EnumNames(HKEY key, Core_CList<tstring>& list, uint32_t start, int32_t count, bool keys,
                      NameFn fn)
{
    if (!key)
        return CORE_RESULT_INVALID_ARG;
    // One read of the store for the whole list, however long it is.
    PlatReg_CReadScope scope;
    uint32_t nKeys = 0, nValues = 0;
    // Both counts are fetched; the keys flag picks which one bounds the listing.
    if (PlatReg_QueryInfo(key, &nKeys, nullptr, &nValues, nullptr) != PLATREG_OK)
        return CORE_RESULT_FAILED;
    uint32_t number = keys ? nKeys : nValues;
    if (start >= number)
        return CORE_RESULT_OUF_OF_BOUNDS;
    uint32_t end = number;
    // The 64-bit sum keeps start + count from wrapping. For example, 10 entries, start 8, count 5:
    // 13 is not below 10, so end stays 10 and two names are appended. A count of 0 appends nothing
    // and still answers OK.
    if (count >= 0 && static_cast<uint64_t>(start) + static_cast<uint64_t>(count) < number)
        end = start + static_cast<uint32_t>(count);
    for (uint32_t i = start; i < end; ++i)
    {
        std::u16string name;
        // An entry whose name cannot be read is skipped silently, so fewer than end - start names
        // may be added.
        if (fn(key, i, name) == PLATREG_OK)
            list.AddTail(tstring(name));
    }
    return CORE_RESULT_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values on an open key

CORE_RESULT Core_RegReadDWORD(HKEY key, const char16_t* name, uint32_t& value, const uint32_t* pDefault)
{
    // This single read has a fixed 128-byte capacity; a value that does not come back OK takes the
    // missing-value path below.
    uint8_t buffer[128];
    uint32_t size = sizeof buffer;
    uint32_t type = REG_NONE;
    if (!key || PlatReg_QueryValue(key, name, &type, buffer, &size) != PLATREG_OK)
    {
        if (!pDefault)
            return CORE_RESULT_DOES_NOT_EXIST;
        value = *pDefault;
        return CORE_RESULT_OK;
    }
    // A DWORD type shorter than 4 bytes is not read here and ends in the default or
    // CORE_RESULT_CONVERSION_ERROR.
    if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && size >= 4)
    {
        value = type == REG_DWORD ? LittleEndian(buffer) : BigEndian(buffer);
        return CORE_RESULT_OK;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ)
    {
        // Text stops at its first zero unit, and the number at its first non-digit, so "  42abc"
        // reads as 42.
        tstring text = TextOfBytes(buffer, size);
        uint32_t number = 0;
        if (ParseDecimalDword(text.c_str(), text.size(), number))
        {
            value = number;
            return CORE_RESULT_OK;
        }
    }
    // Reached for any other type, such as REG_BINARY, or for text without a digit.
    if (!pDefault)
        return CORE_RESULT_CONVERSION_ERROR;
    value = *pDefault;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_RegReadString(HKEY key, const char16_t* name, tstring& text, const char16_t* pszDefault)
{
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
    // Unlike the DWORD read, QueryWhole has no size limit.
    if (!key || QueryWhole(key, name, type, data) != PLATREG_OK)
    {
        if (!pszDefault)
            return CORE_RESULT_DOES_NOT_EXIST;
        text = pszDefault;
        return CORE_RESULT_OK;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ)
    {
        text = TextOfBytes(data.data(), data.size());
        return CORE_RESULT_OK;
    }
    if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && data.size() >= 4)
    {
        // For example, big-endian bytes 00 00 01 00 give 256, stored as the text "256".
        text.FromULong(type == REG_DWORD ? LittleEndian(data.data()) : BigEndian(data.data()));
        return CORE_RESULT_OK;
    }
    if (!pszDefault)
        return CORE_RESULT_CONVERSION_ERROR;
    text = pszDefault;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_RegReadBinary(HKEY key, const char16_t* name, void* buffer, uint32_t& size)
{
    if (!key)
    {
        size = 0;
        return CORE_RESULT_DOES_NOT_EXIST;
    }
    uint32_t type = REG_NONE;
    // size is the capacity going in and the byte count coming out.
    int st = PlatReg_QueryValue(key, name, &type, buffer, &size);
    if (st == PLATREG_OK)
        return CORE_RESULT_OK;
    // On MORE_DATA size keeps the needed count from the store; every other failure reports 0.
    if (st != PLATREG_MORE_DATA)
        size = 0;
    return CORE_RESULT_DOES_NOT_EXIST;
}

CORE_RESULT Core_RegWriteDWORD(HKEY key, const char16_t* name, uint32_t value)
{
    if (!key)
        return CORE_RESULT_INVALID_ARG;
    // Little-endian, matching LittleEndian on read: 0x01020304 is stored as 04 03 02 01.
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return PlatReg_SetValue(key, name, REG_DWORD, b, 4) == PLATREG_OK ? CORE_RESULT_OK
                                                                      : CORE_RESULT_UNKNOWN_ERROR;
}

CORE_RESULT Core_RegWriteString(HKEY key, const char16_t* name, const char16_t* text, int32_t length)
{
    // -1 means the whole zero-terminated text; anything below -1 is refused.
    if (!key || !text || length < -1)
        return CORE_RESULT_INVALID_ARG;
    size_t units = length >= 0 ? static_cast<size_t>(length) : std::char_traits<char16_t>::length(text);
    // Keeps (units + 1) * 2, the byte count with its terminator, within the uint32_t handed to
    // PlatReg_SetValue.
    if (units >= 0x7FFFFFFFu / 2)
        return CORE_RESULT_INVALID_ARG;
    // The stored value always ends in its own terminator, also when only a prefix of a
    // longer text is written.
    std::vector<uint8_t> bytes;
    bytes.reserve((units + 1) * 2);
    // Each unit is written low byte first, which is the order TextOfBytes reads.
    for (size_t i = 0; i < units; ++i)
    {
        bytes.push_back(static_cast<uint8_t>(text[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(text[i] >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return PlatReg_SetValue(key, name, REG_SZ, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
                   PLATREG_OK
               ? CORE_RESULT_OK
               : CORE_RESULT_UNKNOWN_ERROR;
}

CORE_RESULT Core_RegWriteBinary(HKEY key, const char16_t* name, const void* data, uint32_t size)
{
    if (!key || !data)
        return CORE_RESULT_INVALID_ARG;
    // A size of 0 with a non-null pointer is passed through as an empty value.
    return PlatReg_SetValue(key, name, REG_BINARY, data, size) == PLATREG_OK ? CORE_RESULT_OK
                                                                             : CORE_RESULT_UNKNOWN_ERROR;
}

// ---------------------------------------------------------------------------------------------
// Values by path

CORE_RESULT Core_RegReadDWORDAt(HKEY root, const char16_t* subKey, const char16_t* name, uint32_t& value,
                                const uint32_t* pDefault)
{
    if (!root || !subKey)
        return CORE_RESULT_INVALID_ARG;
    PlatReg_CReadScope scope; // opening the key and reading the value read the store once
    ScopedKey key;
    // An unopenable key is handled like a missing value: the default with OK, or
    // CORE_RESULT_DOES_NOT_EXIST.
    if (!key.Open(root, subKey))
    {
        if (!pDefault)
            return CORE_RESULT_DOES_NOT_EXIST;
        value = *pDefault;
        return CORE_RESULT_OK;
    }
    // The read scope is still held here, so the open and the read share it.
    return Core_RegReadDWORD(key.Get(), name, value, pDefault);
}

CORE_RESULT Core_RegReadStringAt(HKEY root, const char16_t* subKey, const char16_t* name, tstring& text,
                                 const char16_t* pszDefault)
{
    if (!root || !subKey)
        return CORE_RESULT_INVALID_ARG;
    PlatReg_CReadScope scope; // opening the key and reading the value read the store once
    ScopedKey key;
    if (!key.Open(root, subKey))
    {
        if (!pszDefault)
            return CORE_RESULT_DOES_NOT_EXIST;
        text = pszDefault;
        return CORE_RESULT_OK;
    }
    return Core_RegReadString(key.Get(), name, text, pszDefault);
}

CORE_RESULT Core_RegReadBinaryAt(HKEY root, const char16_t* subKey, const char16_t* name, void* buffer,
                                 uint32_t& size)
{
    // size is set to 0 on every failure that happens before the read.
    if (!root || !subKey)
    {
        size = 0;
        return CORE_RESULT_INVALID_ARG;
    }
    PlatReg_CReadScope scope; // opening the key and reading the value read the store once
    ScopedKey key;
    if (!key.Open(root, subKey))
    {
        size = 0;
        return CORE_RESULT_DOES_NOT_EXIST;
    }
    return Core_RegReadBinary(key.Get(), name, buffer, size);
}

CORE_RESULT Core_RegWriteDWORDAt(HKEY root, const char16_t* subKey, const char16_t* name, uint32_t value)
{
    if (!root || !subKey)
        return CORE_RESULT_INVALID_ARG;
    ScopedKey key;
    // Opened with create false, so writes by path need an existing key.
    if (!key.Open(root, subKey))
        return CORE_RESULT_DOES_NOT_EXIST;
    return Core_RegWriteDWORD(key.Get(), name, value);
}

CORE_RESULT Core_RegWriteStringAt(HKEY root, const char16_t* subKey, const char16_t* name,
                                  const char16_t* text, int32_t length)
{
    if (!root || !subKey || !text)
        return CORE_RESULT_INVALID_ARG;
    ScopedKey key;
    if (!key.Open(root, subKey))
        return CORE_RESULT_DOES_NOT_EXIST;
    return Core_RegWriteString(key.Get(), name, text, length);
}

CORE_RESULT Core_RegWriteBinaryAt(HKEY root, const char16_t* subKey, const char16_t* name, const void* data,
                                  uint32_t size)
{
    if (!root || !subKey || !data)
        return CORE_RESULT_INVALID_ARG;
    ScopedKey key;
    if (!key.Open(root, subKey))
        return CORE_RESULT_DOES_NOT_EXIST;
    return Core_RegWriteBinary(key.Get(), name, data, size);
}

// ---------------------------------------------------------------------------------------------
// Keys

CORE_RESULT Core_RegKeyExists(HKEY root, const char16_t* subKey)
{
    if (!root || !subKey)
        return CORE_RESULT_INVALID_ARG;
    ScopedKey key;
    return key.Open(root, subKey) ? CORE_RESULT_OK : CORE_RESULT_DOES_NOT_EXIST;
}

CORE_RESULT Core_RegCopyKey(HKEY srcKey, const char16_t* srcSub, HKEY dstKey, const char16_t* dstSub)
{
    if (!srcKey || !dstKey || !dstSub)
        return CORE_RESULT_INVALID_ARG;
    // srcSub may be null for the key itself, so only dstSub is checked. Core_RegMoveKey differs
    // only in passing true.
    return CopyResult(PlatReg_CopyTree(srcKey, srcSub, dstKey, dstSub, false));
}

CORE_RESULT Core_RegMoveKey(HKEY srcKey, const char16_t* srcSub, HKEY dstKey, const char16_t* dstSub)
{
    if (!srcKey || !dstKey || !dstSub)
        return CORE_RESULT_INVALID_ARG;
    return CopyResult(PlatReg_CopyTree(srcKey, srcSub, dstKey, dstSub, true));
}

CORE_RESULT Core_RegDeleteKey(HKEY key, const char16_t* subKey)
{
    if (!key || !subKey)
        return CORE_RESULT_INVALID_ARG;
    // An empty sub-key path on a root key would name the root itself.
    if (!*subKey && PlatReg_IsRoot(key))
        return CORE_RESULT_UNKNOWN_ERROR; // a root key is never deleted
    switch (PlatReg_DeleteTree(key, subKey))
    {
    case PLATREG_OK:
        return CORE_RESULT_OK;
    case PLATREG_NOT_FOUND:
    // CORE_RESULT_INVALID_ARG from the tree delete is reported as a missing key.
    case PLATREG_INVALID_ARG:
        return CORE_RESULT_DOES_NOT_EXIST;
    default:
        return CORE_RESULT_UNKNOWN_ERROR;
    }
}

CORE_RESULT Core_RegEnumSubKeys(HKEY key, Core_CList<tstring>& list, uint32_t start, int32_t count)
{
    // PlatReg_EnumKey serves as NameFn and is called as (key, index, name) for each index.
    return EnumNames(key, list, start, count, true, PlatReg_EnumKey);
}

CORE_RESULT Core_RegEnumValues(HKEY key, Core_CList<tstring>& list, uint32_t start, int32_t count)
{
    return EnumNames(key, list, start, count, false, PlatReg_EnumValue);
}

CORE_RESULT Core_RegEnumSubKeysAt(HKEY root, const char16_t* subKey, Core_CList<tstring>& list,
                                  uint32_t start, int32_t count)
{
    if (!root || !subKey)
        return CORE_RESULT_INVALID_ARG;
    PlatReg_CReadScope scope; // opening the key and listing read the store once
    ScopedKey key;
    if (!key.Open(root, subKey))
        return CORE_RESULT_DOES_NOT_EXIST;
    return Core_RegEnumSubKeys(key.Get(), list, start, count);
}

CORE_RESULT Core_RegFlushCurrentUser()
{
    // Here a flush failure becomes CORE_RESULT_FAILED, whereas Core_CRegistryKey::Flush ignores
    // the flush status.
    return PlatReg_Flush(HKEY_CURRENT_USER) == PLATREG_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

CORE_RESULT Core_RegFlushLocalMachine()
{
    return PlatReg_Flush(HKEY_LOCAL_MACHINE) == PLATREG_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

// ---------------------------------------------------------------------------------------------
// Core_CRegistryKey

Core_CRegistryKey::Core_CRegistryKey(HKEY root, const char16_t* path, bool create)
{
    // The constructor drops the Open result; check IsOpen afterwards.
    Open(root, path, create);
}

Core_CRegistryKey::~Core_CRegistryKey()
{
    if (m_hKey)
        Close();
}

CORE_RESULT Core_CRegistryKey::Open(HKEY root, const char16_t* path, bool create)
{
    // Close also clears the root and path before they are replaced below.
    if (m_hKey)
        Close();
    // Root and path are recorded even when the open fails, so GetRoot and GetPath show the last
    // attempt while IsOpen is false.
    m_hRoot = root;
    m_strPath = path;
    if (!root)
        return CORE_RESULT_DOES_NOT_EXIST;
    HKEY h = nullptr;
    if (PlatReg_OpenKey(root, path, create, &h) != PLATREG_OK)
        return CORE_RESULT_DOES_NOT_EXIST;
    m_hKey = h;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CRegistryKey::Close()
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    PlatReg_CloseKey(m_hKey);
    m_hKey = nullptr;
    m_hRoot = nullptr;
    m_strPath.clear();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CRegistryKey::ReadDWORD(const char16_t* name, uint32_t& value, uint32_t def)
{
    // A default is always passed, so a null handle, a missing value or an unconvertible value all
    // yield def with OK.
    return Core_RegReadDWORD(m_hKey, name, value, &def);
}

CORE_RESULT Core_CRegistryKey::ReadString(const char16_t* name, tstring& text, const char16_t* pszDefault)
{
    // With no default, a closed object (null handle) gives CORE_RESULT_DOES_NOT_EXIST rather than
    // CORE_RESULT_NOT_OPEN.
    return Core_RegReadString(m_hKey, name, text, pszDefault);
}

CORE_RESULT Core_CRegistryKey::WriteDWORD(const char16_t* name, uint32_t value)
{
    // A closed object gives CORE_RESULT_INVALID_ARG from the free function, not
    // CORE_RESULT_NOT_OPEN.
    return Core_RegWriteDWORD(m_hKey, name, value);
}

CORE_RESULT Core_CRegistryKey::WriteString(const char16_t* name, const char16_t* text, int32_t length)
{
    return Core_RegWriteString(m_hKey, name, text, length);
}

CORE_RESULT Core_CRegistryKey::DeleteValue(const char16_t* name)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    return PlatReg_DeleteValue(m_hKey, name) == PLATREG_OK ? CORE_RESULT_OK : CORE_RESULT_UNKNOWN_ERROR;
}

CORE_RESULT Core_CRegistryKey::Flush()
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    // The flush status is ignored; an open key always answers OK.
    PlatReg_Flush(m_hKey);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CRegistryKey::Rename(const char16_t* newName)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    if (!newName)
        return CORE_RESULT_INVALID_ARG;
    tstring newPath;
    // The parent part is kept: "A\\B\\Old" with "New" becomes "A\\B\\New", and a path with no
    // backslash becomes just "New".
    size_t slash = m_strPath.rfind(u'\\');
    if (slash != std::u16string::npos)
        newPath = tstring(m_strPath.substr(0, slash + 1));
    newPath += newName;
    HKEY root = m_hRoot;
    tstring oldPath = m_strPath;
    // The tree is moved while this handle is still open on the old path. If the move fails, the
    // object stays open there.
    CORE_RESULT r = Core_RegMoveKey(root, oldPath.c_str(), root, newPath.c_str());
    if (r != CORE_RESULT_OK)
        return r;
    // If reopening fails after a successful move, the key has already moved and this object is
    // left closed, with root and path naming the new location.
    return Open(root, newPath.c_str(), false);
}

CORE_RESULT Core_CRegistryKey::MoveSubKey(const char16_t* from, const char16_t* to)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    // Both paths are relative to this key.
    return Core_RegMoveKey(m_hKey, from, m_hKey, to);
}

CORE_RESULT Core_CRegistryKey::CopyTo(HKEY root, const char16_t* path)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    // A null source sub-key copies this key itself.
    return Core_RegCopyKey(m_hKey, nullptr, root, path);
}

CORE_RESULT Core_CRegistryKey::CopySubKey(const char16_t* subKey, HKEY root, const char16_t* path)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    return Core_RegCopyKey(m_hKey, subKey, root, path);
}

CORE_RESULT Core_CRegistryKey::DeleteSubKey(const char16_t* subKey)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    return Core_RegDeleteKey(m_hKey, subKey);
}

CORE_RESULT Core_CRegistryKey::EnumSubKeys(Core_CList<tstring>& list, uint32_t start, int32_t count)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    return Core_RegEnumSubKeys(m_hKey, list, start, count);
}

CORE_RESULT Core_CRegistryKey::EnumValues(Core_CList<tstring>& list, uint32_t start, int32_t count)
{
    if (!m_hKey)
        return CORE_RESULT_NOT_OPEN;
    return Core_RegEnumValues(m_hKey, list, start, count);
}
