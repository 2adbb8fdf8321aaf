#include "TestTempDir.h"

#include <cstdlib>
#include <unistd.h>

std::string Test_MakeTempDir(const std::string& nameTemplate)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + nameTemplate;
    return ::mkdtemp(path.data()) ? path : std::string();
}
