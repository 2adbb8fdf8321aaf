// Build tool: packs a theme folder into a zip archive and writes the C++ source that embeds it.
//
//   tarvo_packtheme <theme folder> <archive.zip> <embedding.cpp>
#include <cstdio>

#include "core/Result.h"
#include "core/TString.h"
#include "themes/ThemePack.h"

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <theme folder> <archive.zip> <embedding.cpp>\n", argv[0]);
        return 2;
    }
    tstring sFolder, sArchive, sSource;
    sFolder.FromUTF8(argv[1]);
    sArchive.FromUTF8(argv[2]);
    sSource.FromUTF8(argv[3]);
    CORE_RESULT r = Theme_PackFolder(sFolder.c_str(), sArchive.c_str());
    if (r != CORE_RESULT_OK)
    {
        std::fprintf(stderr, "packing %s into %s failed (%d)\n", argv[1], argv[2], static_cast<int>(r));
        return 1;
    }
    r = Theme_WriteEmbeddingSource(sArchive.c_str(), sSource.c_str());
    if (r != CORE_RESULT_OK)
    {
        std::fprintf(stderr, "writing %s failed (%d)\n", argv[3], static_cast<int>(r));
        return 1;
    }
    return 0;
}
