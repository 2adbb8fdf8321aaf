#pragma once
// The local zone pinned to UTC for the tests of one source file whose expectations are written
// in UTC, while the other files' tests in the same program keep the zone the process started
// with. TZ is set before each of the file's tests starts and put back when it ends. Register
// from a static initialiser of the file; the listener lives as long as the program. Test thread
// only.

// Pins TZ=UTC around every test defined in pszFile (the caller's __FILE__; not copied, so a
// literal). Always true, so it can initialise a namespace-scope constant.
bool Test_PinUtcZoneForFile(const char* pszFile);
