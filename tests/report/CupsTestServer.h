#pragma once
// A private CUPS scheduler for one test: its own configuration, spool and log folders in a
// temporary folder, listening only on a local socket there, with one queue ("tarvotest") whose
// device is a file in that folder. Needs root and cupsd; Start says why it could not start, so
// a test can skip with that message. Stop (also the destructor) ends the scheduler it started.

#include <string>
#include <sys/types.h>

class CCupsTestServer
{
public:
    static constexpr const char* QUEUE = "tarvotest";

    CCupsTestServer() = default;
    ~CCupsTestServer() { Stop(); }
    CCupsTestServer(const CCupsTestServer&) = delete;
    CCupsTestServer& operator=(const CCupsTestServer&) = delete;

    // False with the reason in error when the scheduler cannot run here. With bPdfFilter the
    // queue's printer takes CUPS's own printer PDF, so every job goes through the PDF filter
    // (pdftopdf: media, orientation, scaling) and the device file holds what it made;
    // without, the document reaches the file as it was sent.
    bool Start(std::string& error, bool bPdfFilter = false);
    void Stop();

    // The scheduler's socket: the server name to print to.
    const std::string& GetSocketPath() const { return m_sSocket; }
    // The queue's device file.
    const std::string& GetOutputPath() const { return m_sOutput; }
    // Waits (up to timeoutMs) until the device file holds a whole PDF and returns it; empty
    // when none came.
    std::string WaitForPdf(int timeoutMs) const;
    // The scheduler's log (its debug level names every job's options).
    std::string ReadLog() const;

private:
    std::string m_sDir;
    std::string m_sSocket;
    std::string m_sOutput;
    pid_t m_pid = -1;
};

// The number of pages of a PDF (its page objects).
int Test_CountPdfPages(const std::string& pdf);
