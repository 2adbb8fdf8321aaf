// Reads one datagram as the discovery link receives it: the envelope in both forms, the inner
// message it carries, and an identity record or address message inside that. Whatever is
// accepted must stay within the bytes given and write back to what was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fccomm/AddressMessage.h"
#include "fccomm/Identity.h"
#include "physcomm/Envelope.h"
#include "physcomm/Messages.h"

namespace
{
void CheckIdentity(const uint8_t* p, uint32_t n)
{
    FCComm_CIdentity identity;
    if (!identity.Parse(p, n))
    {
        if (n >= FCCOMM_IDENTITY_MIN_SIZE)
            std::abort();
        return;
    }
    // The texts read must serialise and read back unchanged.
    FCComm_CIdentity copy;
    copy.SetApplication(identity.GetApplication());
    copy.SetStatus(identity.GetStatus());
    copy.SetType(identity.GetType());
    copy.SetRevision(identity.GetRevision());
    copy.SetExtra(identity.GetExtra());
    copy.SetDeviceName(identity.GetDeviceName());
    FCComm_CIdentity again;
    if (!again.Parse(copy.GetData(), copy.GetSize()) || again.GetApplication() != identity.GetApplication() ||
        again.GetDeviceName() != identity.GetDeviceName() || again.GetExtra() != identity.GetExtra() ||
        again.GetStatus() != identity.GetStatus() || again.GetType() != identity.GetType() ||
        again.GetRevision() != identity.GetRevision())
        std::abort();
}

void CheckPayload(const uint8_t* p, uint32_t n)
{
    PhysComm_SIdent ident;
    if (PhysComm_DecodeIdent(p, n, ident))
    {
        if (ident.m_pData < p || ident.m_pData + ident.m_nLength > p + n)
            std::abort();
        CheckIdentity(ident.m_pData, ident.m_nLength);
    }
    const uint8_t* pData = nullptr;
    uint32_t nData = 0;
    if (PhysComm_DecodeUserMessage(p, n, pData, nData))
    {
        if (pData + nData != p + n)
            std::abort();
        Core_CIPAddress address;
        FCComm_DecodeAddressMessage(pData, nData, address);
    }
    PhysComm_IsIdentRequest(p, n);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > PHYSCOMM_MAX_DATAGRAM + 1)
        return 0;
    // The first byte picks the payload buffer's size (low seven bits), so short buffers are
    // exercised too, and (high bit) whether the CRC is sealed first, so that mutations reach the
    // inner messages instead of stopping at the checksum.
    const uint32_t nRoom = (data[0] & 0x7F) == 0x7F ? PHYSCOMM_MAX_DATAGRAM : (data[0] & 0x7Fu) * 11u;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 0x80) && bytes.size() >= 4)
        PhysComm_PutU32(bytes.data(), PhysComm_EnvelopeCrc(bytes.data() + 4, bytes.size() - 4));
    const uint8_t* datagram = bytes.data();
    const uint32_t nLength = uint32_t(bytes.size());
    std::vector<uint8_t> payload(nRoom + 16, 0xA5);
    uint32_t nPayload = 0;
    Core_CMACAddress sender, destination;
    const bool bBroadcast =
        PhysComm_DecodeBroadcast(datagram, nLength, payload.data(), nRoom, nPayload, sender);
    const bool bAddressed = !bBroadcast && PhysComm_DecodeAddressed(datagram, nLength, payload.data(), nRoom,
                                                                    nPayload, sender, destination);
    for (size_t i = nRoom; i < payload.size(); ++i)
        if (payload[i] != 0xA5)
            std::abort(); // wrote past the caller's buffer
    if (!bBroadcast && !bAddressed)
        return 0;
    if (nPayload > nRoom)
        std::abort();
    // An envelope without trailing bytes writes back to the same bytes.
    std::vector<uint8_t> again(PHYSCOMM_MAX_DATAGRAM + 32);
    uint32_t nAgain = 0;
    const bool bEncoded = bBroadcast
                              ? PhysComm_EncodeBroadcast(again.data(), uint32_t(again.size()), nAgain,
                                                         payload.data(), nPayload, sender)
                              : PhysComm_EncodeAddressed(again.data(), uint32_t(again.size()), nAgain,
                                                         payload.data(), nPayload, sender, destination);
    if (!bEncoded)
        std::abort();
    if (nAgain == nLength && std::memcmp(again.data(), datagram, nLength) != 0)
        std::abort();
    CheckPayload(payload.data(), nPayload);
    return 0;
}
