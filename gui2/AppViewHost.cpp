/*
 * Gives the host's out-of-line defaults: each one refuses, answers empty or null, or does nothing.
 * GetLogger and GetDefaultDevice hand out function-local statics, so the logger pointer is never
 * null and the returned reference stays valid for the whole process.
 */
#include "gui2/AppViewHost.h"

#include "gui/model/User.h"

namespace GUI2
{

namespace
{

// The log of a view without host: lines go nowhere.
class CDiscardLogStream final : public Core_CLogStream
{
public:
    void Log(uint32_t, const char16_t*, const char16_t*, const FILETIME*) override {}
};

} // namespace

bool CAppViewHost::PostNotify(uintptr_t, intptr_t) { return false; }

void CAppViewHost::QuitMessageLoop(int32_t) {}

tstring CAppViewHost::GetUserKey() const { return tstring(); }

Core_CLogStream* CAppViewHost::GetLogger()
{
    // Built on the first call and then shared by every host that keeps the default, so each line
    // logged through it is dropped.
    static CDiscardLogStream s_discard;
    return &s_discard;
}

void CAppViewHost::SelectDevice(const tstring&) {}

const tstring& CAppViewHost::GetDefaultDevice() const
{
    // A static, not a temporary, because a reference is returned: it stays empty and alive after
    // the call.
    static const tstring s_sNone;
    return s_sNone;
}

void CAppViewHost::SetDefaultDevice(const tstring&) {}

void CAppViewHost::SetUser(std::unique_ptr<GUI::CUser>, int32_t) {}

void CAppViewHost::SetKioskMode(bool) {}

bool CAppViewHost::MayClose(bool) { return false; }

bool CAppViewHost::MayWriteTag(const GUI::CTag*) const { return false; }

const GUI::CUnit* CAppViewHost::FindUnit(int32_t) const { return nullptr; }

bool CAppViewHost::IsTwoStateEnum(int32_t, const char16_t*, bool*, const GUI::CUnit**) const { return false; }

CNullAppViewHost& CNullAppViewHost::Instance()
{
    static CNullAppViewHost s_host;
    return s_host;
}

} // namespace GUI2
