#pragma once
// The crash handler: the process-wide exception callback and its set-up. A fault in any thread,
// a C++ exception that nothing caught, or an exit while the main procedure runs writes one XML
// exception report into the exceptions folder, tells the operator and, when `autorestart` asks
// for it, starts the program again; the process then ends with exit code 1.
//
// The faulting thread may be inside a signal handler holding any lock, so it only does
// signal-safe work: it writes the report into a new file and hands the report's path to the
// crash watcher, a small process forked from this one at start-up, with one write on a pipe. The
// watcher shows the message and restarts the program once the crashed process is gone. Secret
// arguments ("/password:", "/kioskpin:") never reach the restarted process's command line: they
// travel on an inherited pipe named by TARVO_GUI_SECRET_FD (TakeInheritedArguments).
//
// A panel may have nobody at it: the watcher's box closes itself after GUI_CRASH_BOX_TIMEOUT_MS
// and the restart follows. A crashed process that is ended from outside while its box is up
// (by "/kill") is not restarted. A watcher that dies is noticed on the main window's tick
// (CheckCrashWatcher) and replaced by a new one, started from the program file so that it
// shares no state with the running program. Reports are private to the user: the folders the
// handler makes are 0700, the reports 0600.
//
// Threads: InstallCrashHandler, CreateExceptionsDirectory, StartCrashWatcher, CheckCrashWatcher
// and LeaveMain run on the "main" thread; OnCrash on whichever thread failed, IsCrashing anywhere.

#include "core/Exception.h"
#include "core/FileTime.h"
#include "core/LogStream.h"
#include "core/TString.h"

#include <cstdint>
#include <vector>

class Platform_CWindow;
class Platform_CWindowSystem;

namespace GUI
{
class CSettings;

// The program's name in messages and its version in report names and captions.
inline constexpr const char16_t* GUI_PROGRAM_NAME = u"Tarvo GUI";
inline constexpr const char16_t* GUI_VERSION_TEXT = u"1.6.2.3178";
// Environment variable that names the descriptor a restarted program reads its secret
// arguments from (NUL-separated).
inline constexpr const char* GUI_SECRET_FD_VARIABLE = "TARVO_GUI_SECRET_FD";
// Longest exceptions folder, in characters.
inline constexpr size_t GUI_MAX_EXCEPTIONS_DIR = 511;
// How long the crash box waits for the operator before it closes itself.
inline constexpr uint32_t GUI_CRASH_BOX_TIMEOUT_MS = 30000;
// Environment variable for tests: a shorter crash box time-out in milliseconds (a longer one, or
// anything that is not a number, is ignored).
inline constexpr const char* GUI_CRASH_BOX_TIMEOUT_VARIABLE = "TARVO_GUI_CRASH_BOX_TIMEOUT_MS";
// Environment variable that makes a started program file a replacement crash watcher: the
// descriptors of its crash pipe, its answer pipe and its arguments, comma-separated.
inline constexpr const char* GUI_WATCHER_VARIABLE = "TARVO_GUI_WATCHER";

// The first step of the main procedure: the exceptions folder defaults to
// $XDG_STATE_HOME/tarvo-gui/exceptions (else ~/.local/state/tarvo-gui/exceptions; made 0700, and
// set to 0700 when an earlier run left it more open), "in main" is
// set, OnUnexpectedExit is registered for the process exit (once per process) and OnCrash
// becomes the exception callback.
void InstallCrashHandler(void* hInstance);
// Takes the setting `exceptionsdir` when it is not empty and creates every missing folder of
// the path (0700). Failure logs "Unable to create exceptions-directory (error: %s)" on pLog (may be
// null) and answers false, leaving the restart off; success turns the restart on as `autorestart`
// says. A null pSettings keeps the default folder and leaves the restart off.
bool CreateExceptionsDirectory(const CSettings* pSettings, Core_CLogStream* pLog);
// The exception callback. Handles the first crash of the process and never returns; a second
// crashing thread waits here until the first one has ended the process.
void OnCrash(Core_CExceptionInfo* pInfo, uintptr_t nContext);
// Formats into at most 4095 characters (cut beyond), prints the text on standard output and,
// while in main, shows it in an error box captioned "Tarvo GUI (v1.6.2.3178)". In the crash
// watcher the box runs in a process of its own that is ended after the box time-out.
void ShowFatalMessageV(const char16_t* pszFormat, const Core_FormatArgs& args);
template <class... A> void ShowFatalMessage(const char16_t* pszFormat, const A&... args)
{
    ShowFatalMessageV(pszFormat, Core_MakeFormatArgs(args...));
}
// Starts this program again with the arguments given to StartCrashWatcher, secrets on an
// inherited pipe (called in the watcher). A failure is shown with ShowFatalMessage; false then.
bool RestartProgram();
// Registered for the process exit: while still in main, reports "Unexpected exit" as a fatal
// error (exception code CORE_EXCEPTION_NONCONTINUABLE). After LeaveMain it does nothing.
void OnUnexpectedExit();
// The main procedure has returned: later crashes are reported without a box or a restart.
void LeaveMain();
// The normal shutdown has begun: a crash from now on is reported but never restarts.
void BeginShutdown();
// The owner of the crash box (null: none).
void SetMainWindow(Platform_CWindow* pWindow);
// The window system that shows ShowFatalMessage's box in this process (null: the SDL one).
void SetFatalMessageSystem(Platform_CWindowSystem* pSystem);
bool IsCrashing();

// Forks the crash watcher with the program's arguments (after the program name, inherited
// secrets included). When argv is given, the watcher blanks its copy of the argument memory so
// that it never shows the arguments in the process list. false when it could not be started
// (crashes are then only written and printed).
bool StartCrashWatcher(const std::vector<tstring>& args, int argc = 0, char** argv = nullptr);
// The program's first step: when GUI_WATCHER_VARIABLE is set, this process was started as a
// replacement crash watcher and runs as one, never returning (a variable it cannot use ends the
// process with exit code 1). Otherwise nothing happens.
void RunCrashWatcherIfAsked();
// Called on the main window's tick: when the crash watcher has ended (it was killed), reaps it
// and starts a replacement, logging the event on pLog (may be null). One poll of a descriptor
// when the watcher is alive. false when no watcher stands afterwards (never started, or the
// replacement failed), or while a crash is being handled.
bool CheckCrashWatcher(Core_CLogStream* pLog);
// The crash watcher's process id; 0 when none was started.
uint32_t GetCrashWatcherProcessId();
// Appends the secret arguments a restarting watcher handed over, and forgets the variable and
// the descriptor. false when the variable was set but its descriptor could not be read.
bool TakeInheritedArguments(std::vector<tstring>& args);
// Whether the argument is "/password:..." or "/kioskpin:..." (any case).
bool IsSecretArgument(const tstring& sArg);

// The current exceptions folder.
tstring GetExceptionsDirectory();
// The report's file name (without folder) for a local time, as the crash handler names it.
tstring FormatExceptionReportName(const SYSTEMTIME& stLocal);
// Notes the local time offset again (daylight saving); the faulting path cannot ask the zone
// rules. Cheap; does the work at most once a minute.
void RefreshCrashClock();
} // namespace GUI
