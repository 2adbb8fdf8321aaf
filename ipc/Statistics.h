#pragma once
// Process-wide use counters of the library, kept as debug values below one "IPC" root:
// "Event" (instances, waits, resets, sets, pulses) and "CriticalSection" (instances, enters,
// leaves). Each part is made on its first use, exactly once even when threads race for it.
// The nodes are never destroyed: a worker that was detached at its stop time-out may still
// count after static objects have gone at exit.

#include "core/DebugValues.h"

struct IPC_SEventStatistics
{
    IPC_SEventStatistics(Core_CDebugValueBase* pRoot);
    Core_CDebugValueGroup m_node;
    Core_CDebugValueSafeLong m_numInstance;
    Core_CDebugValueSafeLong m_numWait;
    Core_CDebugValueSafeLong m_numReset;
    Core_CDebugValueSafeLong m_numSignal;
    Core_CDebugValueSafeLong m_numPulse;
};

struct IPC_SCriticalSectionStatistics
{
    IPC_SCriticalSectionStatistics(Core_CDebugValueBase* pRoot);
    Core_CDebugValueGroup m_node;
    Core_CDebugValueSafeLong m_numInstance;
    Core_CDebugValueSafeLong m_numEnter;
    Core_CDebugValueSafeLong m_numLeave;
};

// The "IPC" node; never null.
Core_CDebugValueBase* IPC_GetStatisticsRoot();
// The "Event" node with its counters (made below the root on first use); never null.
IPC_SEventStatistics* IPC_GetEventStatistics();
// The "CriticalSection" node with its counters; never null.
IPC_SCriticalSectionStatistics* IPC_GetCriticalSectionStatistics();
