#pragma once
// Protection of secret setting values in the registry store: AES-256-GCM under a machine key,
// so that the store file (readable by administrators, copied into backups) never holds a
// password or PIN as plain text.
//
// The machine key is 32 random bytes in "machine.key" beside the store's files (the folder of
// platform/RegistryStore.h), created with mode 0600 at the first protection and never
// replaced: losing it makes the stored secrets unreadable, which then count as invalid
// registry values. Two processes that create it at once end up sharing one key.
//
// A protected value is: the 4 bytes "TGP1", a 12-byte random nonce, the cipher text of the
// UTF-16LE text, and the 16-byte tag. The value's name (lower case) is authenticated with it,
// so a value copied under another name does not decrypt.

#include "core/Result.h"
#include "core/TString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GUI
{

// Path of the machine key file for the store folder in effect now.
std::string GetMachineKeyPath();

// Encrypts sText for the value sName into blob (replaced). Creates the machine key when there
// is none. CORE_RESULT_OK, CORE_RESULT_CANNOT_OPEN when the key can be neither read nor
// created, CORE_RESULT_FAILED when the cipher fails.
CORE_RESULT ProtectSettingText(const tstring& sName, const tstring& sText, std::vector<uint8_t>& blob);

// Decrypts a protected value of sName into sText. CORE_RESULT_OK; CORE_RESULT_CANNOT_OPEN
// without a readable machine key (none is created here); CORE_RESULT_CONVERSION_ERROR for a
// value that is not in the protected form, was altered, belongs to another name or to another
// key. A null blob with a zero size is not in the protected form.
CORE_RESULT UnprotectSettingText(const tstring& sName, const uint8_t* pBlob, size_t nSize, tstring& sText);

} // namespace GUI
