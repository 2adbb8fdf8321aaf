#include "gui/model/RequestSlot.h"

#include <atomic>

#include "core/FileTime.h"
#include "gui/model/WebRequestBase.h"

namespace GUI
{

namespace
{
// Atomic only because test programs run several controllers on their threads; a panel has one.
std::atomic<uint32_t> g_nLastSequence{0};
} // namespace

CRequestSlot::CRequestSlot(int32_t nRequestId, uint32_t nPeriod, int32_t nTimeout)
    : m_nRequestId(nRequestId), m_nPeriod(nPeriod), m_nTimeout(nTimeout)
{
}

bool CRequestSlot::IsDue() const
{
    return IsDue(Core_GetTickCount());
}

bool CRequestSlot::IsDue(uint32_t nNow) const
{
    return !m_bPending && m_nPeriod != 0 && static_cast<uint32_t>(nNow - m_nLastReceived) >= m_nPeriod;
}

bool CRequestSlot::IsStale(uint32_t nMs) const
{
    return IsStale(nMs, Core_GetTickCount());
}

bool CRequestSlot::IsStale(uint32_t nMs, uint32_t nNow) const
{
    return static_cast<uint32_t>(nNow - m_nLastReceived) >= nMs;
}

void CRequestSlot::MarkSent()
{
    MarkSent(Core_GetTickCount());
}

void CRequestSlot::MarkSent(uint32_t nNow)
{
    m_nLastSent = nNow;
    m_bPending = true;
}

void CRequestSlot::MarkReceived()
{
    MarkReceived(Core_GetTickCount());
}

void CRequestSlot::MarkReceived(uint32_t nNow)
{
    m_nLastReceived = nNow;
    m_bPending = false;
}

int32_t CRequestSlot::NextSequence(bool bMarkSent)
{
    if (bMarkSent)
        MarkSent();
    // Wraps; only equality is ever tested. 0 is skipped: it is the user data of requests that
    // no slot sent.
    uint32_t nSequence = ++g_nLastSequence;
    while (nSequence == 0)
        nSequence = ++g_nLastSequence;
    m_nSequence = static_cast<int32_t>(nSequence);
    ++m_nSequenceCount;
    return m_nSequence;
}

void CRequestSlot::GiveUp()
{
    NextSequence(false);
    m_bPending = false;
}

bool CRequestSlot::AcceptResponse(const CWebRequestBase* pRequest)
{
    if (pRequest == nullptr || pRequest->GetId() != m_nRequestId || pRequest->GetUserData() != m_nSequence)
        return false;
    MarkReceived();
    return true;
}

} // namespace GUI
