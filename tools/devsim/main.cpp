// The device simulator's program: reads the command line, listens until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <pthread.h>

#include "core/LogStream.h"
#include "tools/devsim/Simulator.h"

int main(int argc, char** argv)
{
    DevSim_SOptions options;
    bool help = false;
    std::string error;
    // argv + 1 skips the program name, so the parser sees only the real arguments.
    if (!DevSim_ParseCommandLine(argc - 1, argv + 1, options, help, error))
    {
        fprintf(stderr, "tarvo-devsim: %s\n%s", error.c_str(), DevSim_GetUsage());
        // A bad command line exits with 2 and a failed start exits with 1, so scripts can tell the
        // two apart.
        return 2;
    }
    if (help)
    {
        fputs(DevSim_GetUsage(), stdout);
        return 0;
    }
    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    Core_CStdoutLogStream log(CORE_LOGFORMAT_TIME | CORE_LOGFORMAT_MILLISECONDS | CORE_LOGFORMAT_LEVEL);
    DevSim_CSimulator simulator(options, &log);
    if (!simulator.Start(error))
    {
        fprintf(stderr, "tarvo-devsim: cannot start on %s:%u: %s\n", options.m_sAddress.c_str(),
                static_cast<unsigned>(options.m_nPort), error.c_str());
        return 1;
    }
    int signalNumber = 0;
    // Waits here until SIGINT or SIGTERM arrives; the signal number is not used, because both stop
    // the simulator the same way.
    sigwait(&stopSignals, &signalNumber);
    simulator.Stop();
    return 0;
}
