// The program's entry: the arguments as the system hands them over, already split.

#include "core/FileFunc.h"
#include "gui/app/CrashHandler.h"
#include "gui/app/Main.h"

int main(int argc, char** argv)
{
    // A replacement crash watcher is this program file started with a hand-over of its own.
    GUI::RunCrashWatcherIfAsked();
    void* hInstance = nullptr;
    Core_GetModuleHandle(hInstance);
    return GUI::wWinMain(hInstance, nullptr, argc, argv, PLATFORM_SW_SHOWDEFAULT);
}
