#pragma once
// The flat interface of the discovery layer. Every function returns an FCCOMM_RESULT_ code,
// FCCOMM_RESULT_NOT_RUNNING before FCComm_Start. Order with the transport: PhysComm_Start, then
// FCComm_Start; FCComm_Stop, then PhysComm_Stop.
//
// The discovery callback runs on the master's "PhysComm handler" thread with no lock of this
// layer held. FCComm_SetDiscoveryHandler never waits for a running callback, so it may be
// called while holding a lock the callback takes; a callback that read the old pair may still
// run after it returned. Destroying the master, FCComm_Stop and PhysComm_Stop wait for a
// running callback: never call them holding a lock the callback takes. Inside the callback only
// FCComm_GetDevice, FCComm_GetDeviceList and FCComm_SendAddress for that master may be used.

#include <cstdint>
#include <vector>

#include "core/NetAddress.h"
#include "core/TString.h"
#include "fccomm/ActiveInstances.h"
#include "fccomm/DeviceTable.h"
#include "fccomm/FCCommResult.h"
#include "fccomm/MasterInstance.h"

// FCCOMM_RESULT_ALREADY_RUNNING when started; FCCOMM_RESULT_PHYS_ERROR when the socket layer
// cannot start.
FCCOMM_RESULT FCComm_Start();
// Releases the socket layer, then destroys every master and slave. When the release fails the
// result is FCCOMM_RESULT_PHYS_ERROR and the layer stays started with all its interfaces.
FCCOMM_RESULT FCComm_Stop();

// FCCOMM_RESULT_CANNOT_CREATE when the interface cannot be made (the transport not started among
// the reasons); FCCOMM_RESULT_INVALID_ARGUMENT for a null output.
FCCOMM_RESULT FCComm_CreateMasterInterface(FCCOMM_HANDLE* phMaster);
FCCOMM_RESULT FCComm_CreateSlaveInterface(FCCOMM_HANDLE* phSlave);
// FCCOMM_RESULT_DOES_NOT_EXIST when not registered as that kind.
FCCOMM_RESULT FCComm_DestroyMasterInterface(FCCOMM_HANDLE hMaster);
FCCOMM_RESULT FCComm_DestroySlaveInterface(FCCOMM_HANDLE hSlave);

// The master functions answer FCCOMM_RESULT_INVALID_INTERFACE for a handle that is no master.
FCCOMM_RESULT FCComm_SetDiscoveryHandler(FCCOMM_HANDLE hMaster, FCComm_DiscoveryHandler pHandler,
                                         void* pContext);
// Broadcasts one ident request; FCCOMM_RESULT_PHYS_ERROR when that fails.
FCCOMM_RESULT FCComm_StartDiscovery(FCCOMM_HANDLE hMaster);
FCCOMM_RESULT FCComm_ClearDevices(FCCOMM_HANDLE hMaster);
// Empties the list, then appends every device id in ascending order.
FCCOMM_RESULT FCComm_GetDeviceList(FCCOMM_HANDLE hMaster, std::vector<FCCOMM_DEVICEID>& ids);
// FCCOMM_RESULT_INVALID_HANDLE for an id not in the table (also one from before a clear).
FCCOMM_RESULT FCComm_GetDevice(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info);
FCCOMM_RESULT FCComm_SendAddress(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, const Core_CIPAddress& address);

// The slave functions answer FCCOMM_RESULT_INVALID_INTERFACE for a handle that is no slave.
// Setters keep the characters that fit and republish the record (FCCOMM_RESULT_PHYS_ERROR when
// that fails).
FCCOMM_RESULT FCComm_SlaveGetApplication(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveGetDeviceName(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveGetStatus(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveGetRevision(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveGetType(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveGetExtra(FCCOMM_HANDLE hSlave, tstring& s);
FCCOMM_RESULT FCComm_SlaveSetApplication(FCCOMM_HANDLE hSlave, const tstring& s);
FCCOMM_RESULT FCComm_SlaveSetDeviceName(FCCOMM_HANDLE hSlave, const tstring& s);
FCCOMM_RESULT FCComm_SlaveSetStatus(FCCOMM_HANDLE hSlave, const tstring& s);
FCCOMM_RESULT FCComm_SlaveSetRevision(FCCOMM_HANDLE hSlave, const tstring& s);
FCCOMM_RESULT FCComm_SlaveSetType(FCCOMM_HANDLE hSlave, const tstring& s);
FCCOMM_RESULT FCComm_SlaveSetExtra(FCCOMM_HANDLE hSlave, const tstring& s);
