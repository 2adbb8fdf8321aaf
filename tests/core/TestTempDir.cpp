/*
 * Makes scratch folders for tests and reads files back whole; each function reports failure with
 * an empty string instead of throwing.
 */
#include "TestTempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string Test_MakeTempDir(const std::string& nameTemplate)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + nameTemplate;
    // mkdtemp rewrites the trailing XXXXXX inside path's own buffer, so the returned path names
    // the folder it made.
    return ::mkdtemp(path.data()) ? path : std::string();
}

std::string Test_ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
