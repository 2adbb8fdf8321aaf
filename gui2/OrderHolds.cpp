/*
 * Keeps the held order keys, each tagged with the read sequence it waits for: Hold adds a key or
 * resets it to 0, ReadSent stamps every hold, ReadAnswered erases the holds stamped with the
 * answered sequence, and WantsRead looks for holds still at 0.
 */
#include "gui2/OrderHolds.h"

#include <algorithm>

namespace GUI2
{

void COrderHolds::Hold(const tstring& sKey)
{
    for (SHold& hold : m_holds)
    {
        if (hold.m_sKey == sKey)
        {
            hold.m_nSequence = 0;
            return;
        }
    }
    m_holds.push_back(SHold{sKey, 0});
}

void COrderHolds::ReadSent(int32_t nSequence)
{
    // Holds stamped by an earlier read are restamped too, so only the latest read's answer
    // releases them.
    for (SHold& hold : m_holds)
        hold.m_nSequence = nSequence;
}

bool COrderHolds::ReadAnswered(int32_t nSequence)
{
    // Sequence 0 names no request.
    if (nSequence == 0)
        return false;
    return std::erase_if(m_holds, [nSequence](const SHold& hold) { return hold.m_nSequence == nSequence; }) !=
           0;
}

bool COrderHolds::IsHeld(const tstring& sKey) const
{
    return std::any_of(m_holds.begin(), m_holds.end(),
                       [&sKey](const SHold& hold) { return hold.m_sKey == sKey; });
}

bool COrderHolds::WantsRead(const std::function<bool(const tstring&)>& isWaiting) const
{
    return std::any_of(m_holds.begin(), m_holds.end(), [&isWaiting](const SHold& hold) {
        return hold.m_nSequence == 0 && !(isWaiting && isWaiting(hold.m_sKey));
    });
}

} // namespace GUI2
