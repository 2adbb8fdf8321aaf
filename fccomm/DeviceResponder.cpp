/*
 * Runs a slave-side PhysComm endpoint that advertises the device's identity data, and passes on to
 * the caller's handler, together with its context, any user message that decodes as an address
 * message. Start builds the object, opens the endpoint from the slave port towards the master
 * port, sets the identity and registers the message handler last, with the object itself as the
 * handler's context.
 */
#include "fccomm/DeviceResponder.h"

#include <new>

#include "fccomm/AddressMessage.h"
#include "physcomm/Envelope.h"
#include "physcomm/Instance.h"

FCComm_CDeviceResponder* FCComm_CDeviceResponder::Start(const std::vector<std::string>& adapters,
                                                        const FCComm_CIdentity& identity,
                                                        FCComm_AddressHandler pOnAddress, void* pContext)
{
    // A null return means failure here and at every later step; the unique_ptr deletes a partly
    // built object.
    std::unique_ptr<FCComm_CDeviceResponder> p(new (std::nothrow) FCComm_CDeviceResponder());
    if (!p)
        return nullptr;
    p->m_pOnAddress = pOnAddress;
    p->m_pContext = pContext;
    // m_pEndpoint owns the created instance; an empty adapter list is passed as null.
    p->m_pEndpoint.reset(PhysComm_CInstance::Create(PHYSCOMM_SLAVE_PORT, PHYSCOMM_MASTER_PORT,
                                                    adapters.empty() ? nullptr : &adapters));
    if (!p->m_pEndpoint || p->SetIdentity(identity) != FCCOMM_RESULT_OK)
        return nullptr;
    // The handler receives the raw object pointer; release then hands ownership of the object to
    // the caller.
    p->m_pEndpoint->SetUserMessageHandler(UserMessageHandler, p.get());
    return p.release();
}

FCComm_CDeviceResponder::~FCComm_CDeviceResponder() = default;

FCCOMM_RESULT FCComm_CDeviceResponder::SetIdentity(const FCComm_CIdentity& identity)
{
    // Every PhysComm failure becomes FCCOMM_RESULT_PHYS_ERROR.
    return m_pEndpoint->SetIdentData(identity.GetData(), identity.GetSize()) == PHYSCOMM_RESULT_OK
               ? FCCOMM_RESULT_OK
               : FCCOMM_RESULT_PHYS_ERROR;
}

Core_CMACAddress FCComm_CDeviceResponder::GetIdentity() const
{
    return m_pEndpoint->GetIdentity();
}

void FCComm_CDeviceResponder::UserMessageHandler(const uint8_t* pData, uint32_t nLength,
                                                 const Core_CMACAddress&, void* pContext)
{
    FCComm_CDeviceResponder* p = static_cast<FCComm_CDeviceResponder*>(pContext);
    Core_CIPAddress address;
    // Messages that are not exactly 8 bytes of type 0 are dropped silently, as is everything when
    // no handler was given; the sender's MAC is not used.
    if (FCComm_DecodeAddressMessage(pData, nLength, address) && p->m_pOnAddress)
        p->m_pOnAddress(address, p->m_pContext);
}
