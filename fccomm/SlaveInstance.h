#pragma once
// A discovery slave: a transport slave endpoint that answers ident requests with this
// identity's record. Its texts are changed through the setters, each of which republishes the
// record. Not thread-safe: one thread changes the texts.

#include <string>
#include <vector>

#include "fccomm/FCCommResult.h"
#include "fccomm/Identity.h"
#include "physcomm/PhysComm.h"

class FCComm_CSlaveInstance
{
public:
    // Needs the transport started (PhysComm_Start). Null when the endpoint cannot be made or the
    // record not published.
    static FCComm_CSlaveInstance* Create(const std::vector<std::string>* pAdapters = nullptr);
    virtual ~FCComm_CSlaveInstance();
    FCComm_CSlaveInstance(const FCComm_CSlaveInstance&) = delete;
    FCComm_CSlaveInstance& operator=(const FCComm_CSlaveInstance&) = delete;

    FCComm_CIdentity& GetIdentity() { return m_identity; }
    // Publishes the current record: FCCOMM_RESULT_OK or FCCOMM_RESULT_PHYS_ERROR.
    FCCOMM_RESULT Publish();

    // What a slave does with a user message: an address message is decoded, anything else is
    // reported on standard output. True for an address message.
    static bool HandleUserMessage(const uint8_t* pData, uint32_t nLength);

private:
    FCComm_CSlaveInstance() = default;
    static void UserMessageHandler(const uint8_t* pData, uint32_t nLength, const Core_CMACAddress& sender,
                                   void* pContext);

    PHYSCOMM_HANDLE m_hTransport = 0;
    FCComm_CIdentity m_identity;
};
