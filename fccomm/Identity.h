#pragma once
// A device's identity: six texts and the 448-byte record a device publishes as its ident data.
// Each text lies in a fixed slot as UTF-16LE with its terminating NUL:
//   application 0 (80 chars), status 162 (80), type 324 (10), revision 346 (16), extra 380 (10),
//   device name 402 (22).
// Setters keep the first characters that fit (never half a surrogate pair) and reserialise.
// A record of 380 to 401 bytes carries no extra and no device name, one of 402 to 447 no device
// name: those fields read as empty. Shorter records are no identity. Not thread-safe.

#include <cstdint>

#include "core/TString.h"

inline constexpr uint32_t FCCOMM_IDENTITY_SIZE = 448;
inline constexpr uint32_t FCCOMM_IDENTITY_MIN_SIZE = 380;

class FCComm_CIdentity
{
public:
    // The default texts, serialised.
    FCComm_CIdentity();

    void SetApplication(const tstring& s);
    void SetDeviceName(const tstring& s);
    void SetStatus(const tstring& s);
    void SetRevision(const tstring& s);
    void SetType(const tstring& s);
    void SetExtra(const tstring& s);
    const tstring& GetApplication() const { return m_sApplication; }
    const tstring& GetDeviceName() const { return m_sDeviceName; }
    const tstring& GetStatus() const { return m_sStatus; }
    const tstring& GetRevision() const { return m_sRevision; }
    const tstring& GetType() const { return m_sType; }
    const tstring& GetExtra() const { return m_sExtra; }

    // Writes the six texts into their slots of the record (bytes after each NUL are kept).
    void Serialize();
    // Reads a record; false (nothing changed) for null or fewer than 380 bytes. Bytes beyond 448
    // are ignored; the record keeps a copy of what was read.
    bool Parse(const uint8_t* pData, uint32_t nLength);
    // The record; always FCCOMM_IDENTITY_SIZE bytes.
    const uint8_t* GetData() const { return m_record; }
    uint32_t GetSize() const { return FCCOMM_IDENTITY_SIZE; }

private:
    tstring m_sApplication;
    tstring m_sDeviceName;
    tstring m_sStatus;
    tstring m_sRevision;
    tstring m_sType;
    tstring m_sExtra;
    uint8_t m_record[FCCOMM_IDENTITY_SIZE] = {};
};
