#include "core/Lock.h"

Core_CCriticalSection& Core_GetValueLock()
{
    // Deliberately leaked: see the header.
    static Core_CCriticalSection* const s_pValueLock = new Core_CCriticalSection;
    return *s_pValueLock;
}

namespace
{
// Builds the value lock during static initialisation, before any thread can race for it.
[[maybe_unused]] const bool g_bValueLockBuilt = (Core_GetValueLock(), true);
} // namespace
