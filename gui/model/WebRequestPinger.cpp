/*
 * Times the platform's reachability check and returns its round trip in milliseconds, or the
 * no-answer value when the check fails; one process-wide instance serves as default.
 */
#include "gui/model/WebRequestPinger.h"

#include <chrono>

#include "platform/Ping.h"

namespace GUI
{

namespace
{

class CSystemPinger final : public CWebRequestPinger
{
public:
    uint32_t Ping(const Core_CIPAddress& address, uint32_t nTimeoutMs, Platform_CEvent* pCancel) override
    {
        const auto start = std::chrono::steady_clock::now();
        if (!Platform_IsReachable(address.GetAddress(), nTimeoutMs, pCancel))
            return WEBREQUEST_PING_NO_ANSWER;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        // Clamps a slow answer to one below the no-answer value, so a host that answered never
        // reads as silent.
        return ms >= static_cast<long long>(WEBREQUEST_PING_NO_ANSWER) ? WEBREQUEST_PING_NO_ANSWER - 1u
                                                                       : static_cast<uint32_t>(ms);
    }
};

} // namespace

CWebRequestPinger* GetSystemPinger()
{
    // Built on first call (thread-safe in C++11) and kept until process exit.
    static CSystemPinger s_pinger;
    return &s_pinger;
}

} // namespace GUI
