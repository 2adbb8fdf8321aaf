/*
 * Builds the library's debug-value tree on demand: each getter creates its node once through a
 * function-local static, and the child nodes attach below the root that IPC_GetStatisticsRoot
 * creates first.
 */
#include "ipc/Statistics.h"

// The group member is declared before the counters, so it is already constructed when each counter
// is attached to it.
IPC_SEventStatistics::IPC_SEventStatistics(Core_CDebugValueBase* pRoot)
    : m_node(pRoot, "Event"), m_numInstance(&m_node, "num_instance"), m_numWait(&m_node, "num_wait"),
      m_numReset(&m_node, "num_reset"), m_numSignal(&m_node, "num_signal"), m_numPulse(&m_node, "num_pulse")
{
}

IPC_SCriticalSectionStatistics::IPC_SCriticalSectionStatistics(Core_CDebugValueBase* pRoot)
    : m_node(pRoot, "CriticalSection"), m_numInstance(&m_node, "num_instance"),
      m_numEnter(&m_node, "num_enter"), m_numLeave(&m_node, "num_leave")
{
}

// Function-local statics give the once-only creation; the objects are deliberately leaked (see
// the header) and stay reachable through these pointers.
Core_CDebugValueBase* IPC_GetStatisticsRoot()
{
    static Core_CDebugValueGroup* s_pRoot = new Core_CDebugValueGroup(nullptr, "IPC");
    return s_pRoot;
}

IPC_SEventStatistics* IPC_GetEventStatistics()
{
    static IPC_SEventStatistics* s_pStats = new IPC_SEventStatistics(IPC_GetStatisticsRoot());
    return s_pStats;
}

IPC_SCriticalSectionStatistics* IPC_GetCriticalSectionStatistics()
{
    static IPC_SCriticalSectionStatistics* s_pStats =
        new IPC_SCriticalSectionStatistics(IPC_GetStatisticsRoot());
    return s_pStats;
}
