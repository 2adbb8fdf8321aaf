#pragma once
// The flat interface of the discovery transport over one process-wide registry of endpoints.
// Every function returns a PHYSCOMM_RESULT_ code, PHYSCOMM_RESULT_NOT_RUNNING before
// PhysComm_Start. Handles are numbers from a counter, never reused in a process, and are looked
// up only among endpoints of their kind. Start, stop, create and destroy are called from one
// thread at a time; a callback may send through its own endpoint, but must not destroy it or stop
// the layer (that waits for the thread the callback runs on).

#include <cstdint>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "physcomm/Handler.h"
#include "physcomm/PhysCommResult.h"

typedef uintptr_t PHYSCOMM_HANDLE;

// PHYSCOMM_RESULT_ALREADY_RUNNING when started; _PHYS_ERROR when the socket layer cannot start.
PHYSCOMM_RESULT PhysComm_Start();
// Destroys every endpoint (masters first) and releases the socket layer; _PHYS_ERROR when that
// release fails (the endpoints are gone all the same).
PHYSCOMM_RESULT PhysComm_Stop();

// A master binds UDP 1234 and sends to 1235, a slave the other way round; pAdapters (kernel
// names) limits an endpoint to those adapters. _CANNOT_CREATE on failure; _INVALID_ARGUMENT for
// a null handle output.
PHYSCOMM_RESULT PhysComm_CreateMaster(PHYSCOMM_HANDLE* pHandle,
                                      const std::vector<std::string>* pAdapters = nullptr);
PHYSCOMM_RESULT PhysComm_CreateSlave(PHYSCOMM_HANDLE* pHandle,
                                     const std::vector<std::string>* pAdapters = nullptr);
// _DOES_NOT_EXIST when the handle is not an endpoint of that kind.
PHYSCOMM_RESULT PhysComm_DestroyMaster(PHYSCOMM_HANDLE hMaster);
PHYSCOMM_RESULT PhysComm_DestroySlave(PHYSCOMM_HANDLE hSlave);

// The rest answer _INVALID_INTERFACE for a handle that is not an endpoint of that kind.
PHYSCOMM_RESULT PhysComm_MasterSendIdentRequest(PHYSCOMM_HANDLE hMaster);
PHYSCOMM_RESULT PhysComm_MasterSendUserMessage(PHYSCOMM_HANDLE hMaster, const Core_CMACAddress& destination,
                                               const uint8_t* pData, uint32_t nLength);
PHYSCOMM_RESULT PhysComm_SlaveSendUserMessage(PHYSCOMM_HANDLE hSlave, const Core_CMACAddress& destination,
                                              const uint8_t* pData, uint32_t nLength);
PHYSCOMM_RESULT PhysComm_SlaveSetIdentData(PHYSCOMM_HANDLE hSlave, const uint8_t* pData, uint32_t nLength);
PHYSCOMM_RESULT PhysComm_MasterSetIdentHandler(PHYSCOMM_HANDLE hMaster, PhysComm_IdentHandler pHandler,
                                               void* pContext);
PHYSCOMM_RESULT PhysComm_MasterSetUserMessageHandler(PHYSCOMM_HANDLE hMaster,
                                                     PhysComm_UserMessageHandler pHandler, void* pContext);
PHYSCOMM_RESULT PhysComm_SlaveSetUserMessageHandler(PHYSCOMM_HANDLE hSlave,
                                                    PhysComm_UserMessageHandler pHandler, void* pContext);
// The endpoint's identity (its Ethernet address on the wire).
PHYSCOMM_RESULT PhysComm_GetIdentity(PHYSCOMM_HANDLE hEndpoint, Core_CMACAddress& identity);
