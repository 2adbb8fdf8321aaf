#include "themes/ThemePack.h"

#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/FileFunc.h"
#include "core/TString.h"
#include "core/Zip.h"

namespace
{

// MS-DOS directory attribute in the high byte of the external attributes as well, so both
// Windows and Unix extractors see a folder.
constexpr unsigned long FOLDER_ATTRIBUTES = 0x10ul | (040755ul << 16);

tstring Join(const tstring& sFolder, const tstring& sName)
{
    if (sFolder.IsEmpty())
        return sName;
    return sFolder + u"/" + sName;
}

CORE_RESULT AddFolderEntry(zipFile zip, const tstring& sInArchive)
{
    const std::string name = sInArchive.ToUTF8() + "/";
    zip_fileinfo info = {};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    info.external_fa = FOLDER_ATTRIBUTES;
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK)
        return CORE_RESULT_FAILED;
    return zipCloseFileInZip(zip) == ZIP_OK ? CORE_RESULT_OK : CORE_RESULT_FAILED;
}

CORE_RESULT AddFolder(zipFile zip, const tstring& sOnDisk, const tstring& sInArchive)
{
    std::vector<tstring> folders;
    std::map<tstring, uint64_t> files;
    CORE_RESULT r = Core_ListDirectory(sOnDisk.c_str(), &folders, &files);
    if (r != CORE_RESULT_OK)
        return r;
    for (const auto& [sName, nSize] : files)
    {
        r = Core_ZipAddFile(zip, sOnDisk.c_str(), sInArchive.c_str(), sName.c_str(), nSize);
        if (r != CORE_RESULT_OK)
            return r;
    }
    std::sort(folders.begin(), folders.end(), [](const tstring& a, const tstring& b) { return a.Compare(b) < 0; });
    for (const tstring& sName : folders)
    {
        const tstring sInside = Join(sInArchive, sName);
        r = AddFolderEntry(zip, sInside);
        if (r == CORE_RESULT_OK)
            r = AddFolder(zip, Join(sOnDisk, sName), sInside);
        if (r != CORE_RESULT_OK)
            return r;
    }
    return CORE_RESULT_OK;
}

} // namespace

CORE_RESULT Theme_PackFolder(const char16_t* pszFolder, const char16_t* pszArchive)
{
    if (!pszFolder || !pszArchive)
        return CORE_RESULT_INVALID_ARG;
    if (Core_DirectoryExists(pszFolder) != CORE_RESULT_OK)
        return CORE_RESULT_DOES_NOT_EXIST;
    const std::string archive = Core_ToSystemPath(pszArchive);
    unlink(archive.c_str());
    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return CORE_RESULT_CANNOT_OPEN;
    const CORE_RESULT r = AddFolder(zip, tstring(pszFolder), tstring());
    const bool bClosed = zipClose(zip, nullptr) == ZIP_OK;
    if (r != CORE_RESULT_OK || !bClosed)
    {
        unlink(archive.c_str());
        return r != CORE_RESULT_OK ? r : CORE_RESULT_WRITE_ERROR;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Theme_WriteEmbeddingSource(const char16_t* pszFile, const char16_t* pszSource)
{
    if (!pszFile || !pszSource)
        return CORE_RESULT_INVALID_ARG;
    std::vector<uint8_t> bytes;
    CORE_RESULT r = Core_ReadFileToVector(pszFile, bytes);
    if (r != CORE_RESULT_OK)
        return r;
    static const char s_hex[] = "0123456789abcdef";
    std::string text = "// Generated at build time from the packed default theme; do not edit.\n"
                       "#include \"themes/EmbeddedTheme.h\"\n\n"
                       "namespace\n{\nconst uint8_t s_archive[] = {\n";
    text.reserve(text.size() + bytes.size() * 6 + 256);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        text += "0x";
        text += s_hex[bytes[i] >> 4];
        text += s_hex[bytes[i] & 15];
        text += (i % 16 == 15) ? ",\n" : ",";
    }
    // An empty archive still needs one element for the array to be valid C++.
    if (bytes.empty())
        text += "0";
    text += "\n};\n} // namespace\n\nconst uint8_t* Theme_GetEmbeddedArchive(uint32_t& nSize)\n{\n    nSize = " +
            std::to_string(bytes.size()) + "u;\n    return s_archive;\n}\n";
    return Core_WriteFile(pszSource, text.data(), text.size());
}
