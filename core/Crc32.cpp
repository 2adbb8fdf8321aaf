/*
 * Feeds texts, text keys, composed texts, variant values, files and streams into a CRC-32 register
 * the caller owns, using the byte steps of Crc32.h. Each function loads *pReg, steps a local copy
 * and stores it back. Only Core_Crc32File, when asked with bStart, sets the start value, and
 * nothing here inverts the result.
 */
#include "core/Crc32.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/FileFunc.h"
#include "core/LanguageTexts.h"
#include "core/Stream.h"
#include "core/TString.h"
#include "core/VarValue.h"

void Core_Crc32UpdateText(uint32_t* pReg, const char16_t* pText, int nCount)
{
    if (!pReg || !pText)
        return;
    // A negative count measures up to the terminator: u"AB" with -1 gives n = 2 and feeds the
    // bytes 0x41, 0x00, 0x42, 0x00.
    const size_t n = nCount < 0 ? std::char_traits<char16_t>::length(pText) : static_cast<size_t>(nCount);
    uint32_t reg = *pReg;
    for (size_t i = 0; i < n; ++i)
    {
        // Low byte then high byte, so each unit enters as Core_Crc32Update(char16_t) would feed
        // it, whatever the host's byte order.
        reg = Core_Crc32Step(reg, pText[i] & 0xFFu);
        reg = Core_Crc32Step(reg, uint32_t(pText[i]) >> 8);
    }
    *pReg = reg;
}

void Core_Crc32UpdateTextKey(uint32_t* pReg, const tagCORE_TEXTKEY* pKey)
{
    const char16_t* pName = nullptr;
    size_t n = 0;
    if (pKey && Core_GetTextKeyName(pKey, &pName, &n) == CORE_RESULT_OK && pName)
        Core_Crc32UpdateText(pReg, pName, static_cast<int>(n));
}

void Core_Crc32UpdateComposedText(uint32_t* pReg, const tagCORE_COMPOSEDTEXT* pText)
{
    const char16_t* pSource = nullptr;
    size_t n = 0;
    if (pText && Core_GetComposedTextSource(pText, &pSource, &n) == CORE_RESULT_OK && pSource)
        Core_Crc32UpdateText(pReg, pSource, static_cast<int>(n));
}

void Core_Crc32UpdateValue(uint32_t* pReg, const Core_CVarValue& value)
{
    if (pReg)
        value.UpdateCrc(pReg);
}

CORE_RESULT Core_Crc32File(uint32_t* pReg, const char16_t* pPath, bool bStart)
{
    if (!pReg || !pPath)
        return CORE_RESULT_INVALID_ARG;
    // '\' separates like '/', as for every other path the program takes.
    const std::string path = Core_ToSystemPath(pPath);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CORE_RESULT_CANNOT_OPEN;
    // The start value is set only once the file is open, so a failed open leaves the register as
    // it was.
    if (bStart)
        *pReg = CORE_CRC32_START;
    unsigned char buf[16192];
    for (;;)
    {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ::close(fd);
            // The register keeps the bytes that were read before the error.
            return CORE_RESULT_READ_ERROR;
        }
        if (n == 0)
            break;
        Core_Crc32Update(pReg, buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_Crc32Stream(uint32_t* pReg, Core_CStream* pStream)
{
    if (!pReg || !pStream)
        return CORE_RESULT_INVALID_ARG;
    uint8_t buf[1024];
    for (;;)
    {
        uint32_t nRead = 0;
        bool bEnd = false;
        const CORE_RESULT r = pStream->Read(buf, sizeof buf, nRead, bEnd);
        if (r != CORE_RESULT_OK)
            return r;
        Core_Crc32Update(pReg, buf, nRead);
        // A read that still delivers bytes is followed by another even when bEnd is set. Only an
        // empty read at the end stops the loop.
        if (nRead == 0 && bEnd)
            return CORE_RESULT_END_REACHED;
    }
}
