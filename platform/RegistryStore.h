#pragma once
// A small hierarchical key/value store that stands in for a system registry. Each root key
// lives in its own REGEDIT4-style text file ("<ROOT>.reg") in the store folder, so that an
// administrator can read and edit it. Key and value names compare without case (ASCII letters
// only); sub keys enumerate in name order, values in the order they were first written.
//
// Every change is one transaction: an exclusive flock on "<ROOT>.lock", a fresh read of the
// file, the change, then a temporary file that is written, synced and renamed over the old
// one. Two processes therefore never lose each other's writes, and a writer killed at any
// moment leaves either the old or the new file, never a torn one. Key names are only ever
// section names inside the file; they never become file-system paths.
//
// A read (query, enumeration, opening a key) reads the root's file again and parses it only
// when its bytes changed; inside a PlatReg_CReadScope the file is read once for all the reads
// of the thread. Lookups of sub keys and values by name are logarithmic or constant, and a file
// of n keys parses in O(n log n), whatever the order of its sections.
//
// The store folder is $TARVO_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/tarvo-gui (or
// ~/.config/tarvo-gui). It is read at every operation, so a change of the variable takes
// effect at once.

#include <cstdint>
#include <string>

struct PlatRegKey;
typedef PlatRegKey* HKEY;

// The two root keys. They are always open; closing them does nothing.
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_CURRENT_USER;

// Value types (the numbers are the ones registry files carry in "hex(N):").
enum : uint32_t
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

enum PLATREG_STATUS : int
{
    PLATREG_OK = 0,
    PLATREG_NOT_FOUND = 1,     // key or value missing (also a handle whose key was deleted)
    PLATREG_MORE_DATA = 2,     // the buffer is too small; the size holds what is needed
    PLATREG_INVALID_ARG = 3,   // null handle, bad name, root where a sub key is needed
    PLATREG_EXISTS = 4,        // the destination of a copy exists already
    PLATREG_NO_MORE_ITEMS = 5, // enumeration index past the end
    PLATREG_IO_ERROR = 6,      // the store could not be read, locked or written
};

// Longest key name and value name accepted (in UTF-16 units), as on the system we mimic.
inline constexpr size_t PLATREG_MAX_KEY_NAME = 255;
inline constexpr size_t PLATREG_MAX_VALUE_NAME = 16383;
// Deepest key accepted (names below a root), as on the system we mimic; deeper sections of a
// file are dropped like any other line this store cannot use.
inline constexpr size_t PLATREG_MAX_DEPTH = 512;

// Opens (or with create, creates with every missing parent) the key at subKey below parent.
// A null or empty subKey opens parent itself. Names are separated by '\'; empty names,
// names with control characters, unpaired surrogates or more than 255 units are refused.
// The handle must be closed with PlatReg_CloseKey.
int PlatReg_OpenKey(HKEY parent, const char16_t* subKey, bool create, HKEY* out, bool* created = nullptr);
void PlatReg_CloseKey(HKEY key);
bool PlatReg_IsRoot(HKEY key);

// Value access. A null or empty name is the key's default value. With null data only the size
// is reported; with too small a buffer the answer is PLATREG_MORE_DATA and size holds the need.
int PlatReg_QueryValue(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size);
int PlatReg_SetValue(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size);
int PlatReg_DeleteValue(HKEY key, const char16_t* name);

// Counts and longest names (in units) of the sub keys and values; any output may be null.
int PlatReg_QueryInfo(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLen, uint32_t* values,
                      uint32_t* maxValueNameLen);
int PlatReg_EnumKey(HKEY key, uint32_t index, std::u16string& name);
int PlatReg_EnumValue(HKEY key, uint32_t index, std::u16string& name);

// Deletes the key at subKey below parent with everything under it, in one transaction. An
// empty subKey deletes parent itself; a root key cannot be deleted.
int PlatReg_DeleteTree(HKEY parent, const char16_t* subKey);

// Copies the tree at (src, srcSub) to (dst, dstSub), keeping every value's type, and with
// removeSource deletes the source afterwards. The destination must not exist
// (PLATREG_EXISTS) and must not lie inside the source (PLATREG_INVALID_ARG). Within one root
// the whole operation is one transaction; across roots the destination is written completely
// before the source is removed.
int PlatReg_CopyTree(HKEY src, const char16_t* srcSub, HKEY dst, const char16_t* dstSub, bool removeSource);

// Makes sure the root's file is on disk (every change is synced already).
int PlatReg_Flush(HKEY key);

// Reads text as the store reads the file of root (a root key) and gives back the file it would
// write from what it understood; errors (may be null) tells whether anything was dropped.
// Touches neither the files nor the cached trees. For checking tools and the fuzz harness; a
// handle that is not a root key gives "" with errors set.
std::string PlatReg_RewriteText(HKEY root, const std::string& text, bool* errors = nullptr);

// The store folder and the file of a root as they are now (for maintenance and tests).
std::string PlatReg_GetStoreDirectory();
std::string PlatReg_GetStoreFile(HKEY root);

// Groups the reads of one operation on this thread: the first read of a root inside the
// outermost scope brings the cache up to date with the file, the later ones use the cache
// without reading the file again (this process's own changes show at once; another process's
// changes show in the next scope). Changes are not affected: they always lock and re-read.
// Scopes nest; each lives on the thread that made it.
class PlatReg_CReadScope
{
public:
    PlatReg_CReadScope();
    ~PlatReg_CReadScope();
    PlatReg_CReadScope(const PlatReg_CReadScope&) = delete;
    PlatReg_CReadScope& operator=(const PlatReg_CReadScope&) = delete;
};

// How often the store read a whole file and parsed one since the process started (all roots,
// all threads): for tests that check the store's cost and for maintenance.
struct PlatReg_Statistics
{
    uint64_t nFileReads;
    uint64_t nParses;
};
PlatReg_Statistics PlatReg_GetStatistics();
