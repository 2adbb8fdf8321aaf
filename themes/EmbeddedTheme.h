#pragma once
// The default theme carried inside the program: themes/default packed into a zip archive at
// build time (themes/ThemePack.h) and compiled in as constant bytes. The program uses a theme
// folder when one is present and falls back to extracting this archive.

#include <cstdint>

// The archive's bytes (static storage, never null) and their count in nSize.
const uint8_t* Theme_GetEmbeddedArchive(uint32_t& nSize);
