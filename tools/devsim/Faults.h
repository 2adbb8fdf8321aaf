#pragma once
// The device's fault modes. A fault is one mode with an optional parameter, limited to the
// paths that begin with a prefix and to a number of requests; it is written
// "mode[:param][@/path][*count]", e.g. "slow:3000", "error500:Measurement task stopped@/tags*2".
// One fault is active at a time; setting one replaces the last. Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>

#include "tools/devsim/HttpServer.h"

enum : int32_t
{
    DEVSIM_FAULT_NONE = 0,
    DEVSIM_FAULT_SLOW = 1,       // param: delay ms (3000), then the normal answer
    DEVSIM_FAULT_NOANSWER = 2,   // param: ms the connection is held without an answer (120000)
    DEVSIM_FAULT_GARBAGE = 3,    // 200 with a body that is no XML
    DEVSIM_FAULT_TRUNCATED = 4,  // the normal answer cut in half, Content-Length of the whole
    DEVSIM_FAULT_ERROR = 5,      // param: reason phrase; 500 with a body that is no XML
    DEVSIM_FAULT_ERRORDOC = 6,   // param: reason phrase; 500 with the normal document
    DEVSIM_FAULT_LARGE = 7,      // param: bytes of padding (52428800) before the normal document
    DEVSIM_FAULT_RESET = 8,      // the connection is reset instead of answered
    DEVSIM_FAULT_CHUNKED = 9,    // the normal answer chunked, without Content-Length
    DEVSIM_FAULT_AWAY = 10,      // param: ms (5000); the request is reset and the device vanishes
    // The device carries the request out, then resets the connection before any byte of its
    // answer and goes on listening: a device that restarts after it acted, a lost answer.
    DEVSIM_FAULT_ACTRESET = 11,
};

struct DevSim_SFault
{
    int32_t m_nMode = DEVSIM_FAULT_NONE;
    std::string m_sParam; // empty: the mode's default
    std::string m_sPath;  // path prefix; empty: every device path
    int32_t m_nCount = -1; // requests left; -1 without limit
};

class DevSim_CFaults
{
public:
    // Reads the written form; false with a reason in error (fault unchanged). "off" and "none"
    // give DEVSIM_FAULT_NONE.
    static bool Parse(const std::string& text, DevSim_SFault& fault, std::string& error);
    // The written form.
    static std::string Describe(const DevSim_SFault& fault);
    // "slow", "noanswer", ...; "none" for any other value.
    static const char* GetModeName(int32_t mode);
    // Turns the normal answer into the faulty one.
    static void Apply(const DevSim_SFault& fault, DevSim_SResponse& response);

    void Set(const DevSim_SFault& fault);
    void Clear() { Set(DevSim_SFault()); }
    DevSim_SFault Get() const;
    // The fault that applies to a request on path, counted; false when none applies.
    bool Take(const std::string& path, DevSim_SFault& fault);

private:
    mutable std::mutex m_lock;
    DevSim_SFault m_fault;
};
