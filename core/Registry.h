#pragma once
// Registry access: typed values on an open key or on a key path below a root key, whole-tree
// copy, move and delete, and enumeration of sub-key and value names. The store behind it is
// platform/RegistryStore.h (one text file per root key). Nothing here throws or logs; every
// function answers a CORE_RESULT.

#include "core/List.h"
#include "core/Result.h"
#include "core/TString.h"
#include "platform/RegistryStore.h"

#include <cstdint>

// ---- Values on an open key (a null key reads as a missing value, and refuses writes) ----

// REG_DWORD, REG_DWORD_BIG_ENDIAN, or a decimal REG_SZ/REG_EXPAND_SZ text (values beyond 32
// bits read as 0xFFFFFFFF). Missing: the default with OK, or CORE_RESULT_DOES_NOT_EXIST.
// Another type or no number: the default with OK, or CORE_RESULT_CONVERSION_ERROR.
CORE_RESULT Core_RegReadDWORD(HKEY key, const char16_t* name, uint32_t& value,
                              const uint32_t* pDefault = nullptr);
// Text values as they are (never expanded); REG_DWORD and REG_DWORD_BIG_ENDIAN as their
// unsigned decimal text.
CORE_RESULT Core_RegReadString(HKEY key, const char16_t* name, tstring& text,
                               const char16_t* pszDefault = nullptr);
// The raw bytes. size is the capacity in and the byte count out (the needed count with
// CORE_RESULT_DOES_NOT_EXIST when the buffer is too small; 0 for a missing value or null key).
// A null buffer only asks the size.
CORE_RESULT Core_RegReadBinary(HKEY key, const char16_t* name, void* buffer, uint32_t& size);
CORE_RESULT Core_RegWriteDWORD(HKEY key, const char16_t* name, uint32_t value);
// REG_SZ with its terminating zero. length is in characters, -1 for the whole text; a shorter
// length stores that many characters followed by a terminator.
CORE_RESULT Core_RegWriteString(HKEY key, const char16_t* name, const char16_t* text, int32_t length = -1);
CORE_RESULT Core_RegWriteBinary(HKEY key, const char16_t* name, const void* data, uint32_t size);

// ---- Values by path: the key is opened for the one operation ----
CORE_RESULT Core_RegReadDWORDAt(HKEY root, const char16_t* subKey, const char16_t* name, uint32_t& value,
                                const uint32_t* pDefault = nullptr);
CORE_RESULT Core_RegReadStringAt(HKEY root, const char16_t* subKey, const char16_t* name, tstring& text,
                                 const char16_t* pszDefault = nullptr);
CORE_RESULT Core_RegReadBinaryAt(HKEY root, const char16_t* subKey, const char16_t* name, void* buffer,
                                 uint32_t& size);
// Keys are not created here: CORE_RESULT_DOES_NOT_EXIST when the key is missing.
CORE_RESULT Core_RegWriteDWORDAt(HKEY root, const char16_t* subKey, const char16_t* name, uint32_t value);
CORE_RESULT Core_RegWriteStringAt(HKEY root, const char16_t* subKey, const char16_t* name,
                                  const char16_t* text, int32_t length = -1);
CORE_RESULT Core_RegWriteBinaryAt(HKEY root, const char16_t* subKey, const char16_t* name, const void* data,
                                  uint32_t size);

// ---- Keys ----
CORE_RESULT Core_RegKeyExists(HKEY root, const char16_t* subKey);
// Copies the tree (srcSub null: srcKey itself) to a destination that must not exist yet
// (CORE_RESULT_ALREADY_EXIST) and must not lie inside the source (CORE_RESULT_INVALID_ARG).
// The copy is complete or not made at all.
CORE_RESULT Core_RegCopyKey(HKEY srcKey, const char16_t* srcSub, HKEY dstKey, const char16_t* dstSub);
// Copy, then delete the source; the source is removed only after a complete copy.
CORE_RESULT Core_RegMoveKey(HKEY srcKey, const char16_t* srcSub, HKEY dstKey, const char16_t* dstSub);
// Deletes the key and everything under it.
CORE_RESULT Core_RegDeleteKey(HKEY key, const char16_t* subKey);
// Append names to the list (never cleared) from start for count entries (-1: to the end).
// CORE_RESULT_OUF_OF_BOUNDS when start is at or past the number of entries.
CORE_RESULT Core_RegEnumSubKeys(HKEY key, Core_CList<tstring>& list, uint32_t start = 0, int32_t count = -1);
CORE_RESULT Core_RegEnumValues(HKEY key, Core_CList<tstring>& list, uint32_t start = 0, int32_t count = -1);
CORE_RESULT Core_RegEnumSubKeysAt(HKEY root, const char16_t* subKey, Core_CList<tstring>& list,
                                  uint32_t start = 0, int32_t count = -1);
CORE_RESULT Core_RegFlushCurrentUser();
CORE_RESULT Core_RegFlushLocalMachine();

// An open key that remembers its root and path.
class Core_CRegistryKey
{
public:
    Core_CRegistryKey() = default;
    Core_CRegistryKey(HKEY root, const char16_t* path, bool create);
    ~Core_CRegistryKey();
    Core_CRegistryKey(const Core_CRegistryKey&) = delete;
    Core_CRegistryKey& operator=(const Core_CRegistryKey&) = delete;

    // With create, a missing key is made (with its missing parents).
    CORE_RESULT Open(HKEY root, const char16_t* path, bool create);
    CORE_RESULT Close();
    bool IsOpen() const { return m_hKey != nullptr; }
    HKEY GetHandle() const { return m_hKey; }
    HKEY GetRoot() const { return m_hRoot; }
    const tstring& GetPath() const { return m_strPath; }

    CORE_RESULT ReadDWORD(const char16_t* name, uint32_t& value, uint32_t def);
    CORE_RESULT ReadString(const char16_t* name, tstring& text, const char16_t* pszDefault = nullptr);
    CORE_RESULT WriteDWORD(const char16_t* name, uint32_t value);
    CORE_RESULT WriteString(const char16_t* name, const char16_t* text, int32_t length = -1);
    CORE_RESULT DeleteValue(const char16_t* name);
    CORE_RESULT Flush();
    // Moves the key to a sibling named newName and stays open there.
    CORE_RESULT Rename(const char16_t* newName);
    CORE_RESULT MoveSubKey(const char16_t* from, const char16_t* to);
    CORE_RESULT CopyTo(HKEY root, const char16_t* path);
    CORE_RESULT CopySubKey(const char16_t* subKey, HKEY root, const char16_t* path);
    CORE_RESULT DeleteSubKey(const char16_t* subKey);
    CORE_RESULT EnumSubKeys(Core_CList<tstring>& list, uint32_t start = 0, int32_t count = -1);
    CORE_RESULT EnumValues(Core_CList<tstring>& list, uint32_t start = 0, int32_t count = -1);

private:
    tstring m_strPath;
    HKEY m_hRoot = nullptr;
    HKEY m_hKey = nullptr;
};
