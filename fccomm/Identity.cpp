/*
 * Holds six texts and the fixed 448-byte record built from them. Every setter cuts its text to its
 * slot's capacity and then rewrites all six slots. Parse goes the other way: it reads the texts
 * from a received record and keeps a copy of its bytes. Each character is stored as a 16-bit unit,
 * low byte first.
 */
#include "fccomm/Identity.h"

#include <cstring>

namespace
{
struct Slot
{
    uint32_t nOffset;
    // Example: the application slot holds 80 chars plus the NUL, which is 162 bytes (0 to 161), so
    // status starts at 162.
    uint32_t nChars; // at most; the slot holds one more for the NUL
};
constexpr Slot kApplication{0, 80};
constexpr Slot kStatus{162, 80};
constexpr Slot kType{324, 10};
constexpr Slot kRevision{346, 16};
constexpr Slot kExtra{380, 10};
constexpr Slot kDeviceName{402, 22};

tstring Cut(const tstring& s, uint32_t nChars)
{
    if (s.size() <= nChars)
        return s;
    // Example: cutting to 10 when unit 9 is a high surrogate keeps 9 units, one fewer than the
    // slot allows.
    size_t n = nChars;
    // Half a pair would become a broken character on the device's display.
    if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
        --n;
    return tstring(s.data(), n);
}

void Write(uint8_t* pRecord, const Slot& slot, const tstring& s)
{
    // Setters already cut to nChars; this bound also covers the constructor's defaults and keeps
    // the NUL inside the slot.
    const size_t n = s.size() < slot.nChars ? s.size() : slot.nChars;
    uint8_t* p = pRecord + slot.nOffset;
    for (size_t i = 0; i < n; ++i)
    {
        p[2 * i] = uint8_t(s[i]);
        p[2 * i + 1] = uint8_t(s[i] >> 8);
    }
    // Only the units and one NUL are written. Older bytes after the NUL stay, so trailing bytes
    // copied in by Parse survive a later setter.
    p[2 * n] = 0;
    p[2 * n + 1] = 0;
}

tstring Read(const uint8_t* pData, uint32_t nLength, const Slot& slot)
{
    std::u16string s;
    for (uint32_t i = 0; i < slot.nChars; ++i)
    {
        const uint32_t nAt = slot.nOffset + 2 * i;
        // A short record ends the text at its last whole unit instead of reading past nLength.
        if (nAt + 2 > nLength)
            break;
        const char16_t c = char16_t(pData[nAt] | pData[nAt + 1] << 8);
        if (c == 0)
            break;
        s += c;
    }
    return tstring(s);
}
} // namespace

FCComm_CIdentity::FCComm_CIdentity()
    : m_sApplication(u"(unknown application)"), m_sDeviceName(u"(unknown devicename)"),
      m_sStatus(u"(unknown status)"), m_sRevision(u"(revision)"), m_sType(u"(type)")
{
    Serialize();
}

void FCComm_CIdentity::SetApplication(const tstring& s)
{
    m_sApplication = Cut(s, kApplication.nChars);
    Serialize();
}

void FCComm_CIdentity::SetDeviceName(const tstring& s)
{
    m_sDeviceName = Cut(s, kDeviceName.nChars);
    Serialize();
}

void FCComm_CIdentity::SetStatus(const tstring& s)
{
    m_sStatus = Cut(s, kStatus.nChars);
    Serialize();
}

void FCComm_CIdentity::SetRevision(const tstring& s)
{
    m_sRevision = Cut(s, kRevision.nChars);
    Serialize();
}

void FCComm_CIdentity::SetType(const tstring& s)
{
    m_sType = Cut(s, kType.nChars);
    Serialize();
}

void FCComm_CIdentity::SetExtra(const tstring& s)
{
    m_sExtra = Cut(s, kExtra.nChars);
    Serialize();
}

void FCComm_CIdentity::Serialize()
{
    Write(m_record, kApplication, m_sApplication);
    Write(m_record, kStatus, m_sStatus);
    Write(m_record, kType, m_sType);
    Write(m_record, kRevision, m_sRevision);
    Write(m_record, kExtra, m_sExtra);
    Write(m_record, kDeviceName, m_sDeviceName);
}

bool FCComm_CIdentity::Parse(const uint8_t* pData, uint32_t nLength)
{
    if (!pData || nLength < FCCOMM_IDENTITY_MIN_SIZE)
        return false;
    const uint32_t n = nLength < FCCOMM_IDENTITY_SIZE ? nLength : FCCOMM_IDENTITY_SIZE;
    // A field the record does not carry is cleared, never left from an earlier record.
    m_sApplication = Read(pData, n, kApplication);
    m_sStatus = Read(pData, n, kStatus);
    m_sType = Read(pData, n, kType);
    m_sRevision = Read(pData, n, kRevision);
    // Extra occupies bytes 380 to 401, so it is read only when all of them arrived; a 390-byte
    // record gives an empty extra. The device name likewise needs the full 448 bytes.
    m_sExtra = n >= kDeviceName.nOffset ? Read(pData, n, kExtra) : tstring();
    m_sDeviceName = n >= FCCOMM_IDENTITY_SIZE ? Read(pData, n, kDeviceName) : tstring();
    // Cleared first so that bytes from an earlier, longer record do not remain beyond n.
    std::memset(m_record, 0, sizeof m_record);
    std::memcpy(m_record, pData, n);
    return true;
}
