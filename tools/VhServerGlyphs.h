// The font rows' glyph files of the East Asian character ranges, which the local server draws from a
// CJK face only when a client first asks for one: every row's ranges hold tens of thousands of
// glyphs at every cell height, far too many to draw and pack while the server starts.
#pragma once

#include "Testing/FilePeer.h"

#include <cstdint>

// The first East Asian row of the character range table (rows 5 to 12: U+3000 to U+FFE7).
constexpr uint32_t VH_SERVER_EAST_ASIAN_FIRST_RANGE = 5;

// Adds, as files made on request, the East Asian glyph file of every font row that names one the
// store does not hold yet. With startupDependencies the files of the rows the interface loads at
// its start (language 0, size level 0) become dependencies of the manifest's first file, so that
// the start-up download brings them. After VhServerAddFiles.
void VhServerAddEastAsianGlyphs(Testing::FilePeerStore* store, bool startupDependencies);
