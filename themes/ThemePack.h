#pragma once
// Packing a theme folder for the program's resources.
//
// The archive lists every folder as an entry of its own ("pics/", "pics/toolbar/") before the
// files inside it, because an extractor may create folders only from folder entries. Within a
// folder, files come first in name order, then each sub-folder in name order, so the same tree
// always gives the same entry order. Symbolic links are packed as files of their own size by
// the core zip writer's rules, never followed as folders.

#include <cstdint>

#include "core/Result.h"

// Packs the contents of pszFolder (at the archive's root) into a new archive pszArchive (an
// existing file is replaced). CORE_RESULT_INVALID_ARG for a null path, the listing or zip
// error otherwise; a failed run removes the partial archive.
CORE_RESULT Theme_PackFolder(const char16_t* pszFolder, const char16_t* pszArchive);

// Writes a C++ source that defines Theme_GetEmbeddedArchive (themes/EmbeddedTheme.h) over the
// bytes of pszFile. CORE_RESULT_INVALID_ARG for a null path; read and write errors as the core
// file functions give them.
CORE_RESULT Theme_WriteEmbeddingSource(const char16_t* pszFile, const char16_t* pszSource);
