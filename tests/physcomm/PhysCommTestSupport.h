#pragma once
// Support for the transport's tests: endpoints over a made-up adapter list, so that no test
// depends on the machine's adapters, and a plain UDP sender on loopback. Nothing here
// broadcasts.

#include <cstdint>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "physcomm/Comm.h"

// An Ethernet address 02:00:00:00:00:<last>.
Core_CMACAddress PhysTest_Mac(uint8_t last);
// An endpoint whose only adapter is down: it has an identity but no sockets.
PhysComm_CComm* PhysTest_CreateOffline(const Core_CMACAddress& identity);
// An endpoint on the loopback adapter, presented as a wired adapter, receiving on nBindPort.
// It must never send: a send would broadcast.
PhysComm_CComm* PhysTest_CreateOnLoopback(const Core_CMACAddress& identity, uint16_t nBindPort);
// A UDP port that was free a moment ago.
uint16_t PhysTest_FreeUdpPort();
// Sends bytes to 127.0.0.1:port from a fresh socket; false when the send failed.
bool PhysTest_SendLoopback(uint16_t port, const std::vector<uint8_t>& bytes);
// A sealed envelope from sender (to destination when given) carrying payload.
std::vector<uint8_t> PhysTest_Envelope(const Core_CMACAddress& sender, const Core_CMACAddress* pDestination,
                                       const std::vector<uint8_t>& payload);
