// The map core as the content download uses it: bloating downloaded maps and terrain textures.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Bloats a downloaded map container (type 3) and writes the result itself; nonzero on success.
uint32_t MapBloat(uint32_t fileId, uint32_t bytes, const void* data);
// Turns a downloaded "ATTX" terrain texture into a container of type 7 in out; nonzero on success.
uint32_t MapConvertTerrainTexture(uint32_t bytes, const void* data, TArray<uint8_t>* out);

// False when the loaded map's path data disagrees with its checksum (the server's data differs).
bool MapPathChecksumOk();
