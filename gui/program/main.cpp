// The program's entry: the arguments as the system hands them over, already split.

#include "core/FileFunc.h"
#include "gui/Main.h"

int main(int argc, char** argv)
{
    void* hInstance = nullptr;
    Core_GetModuleHandle(hInstance);
    return GUI::wWinMain(hInstance, nullptr, argc, argv, PLATFORM_SW_SHOWDEFAULT);
}
