// Sub-chunk headers inside map chunks: a one-byte tag in the stripped stage, a tag and a 32-bit
// payload byte count in the raw and bloated stages. A read cursor is a byte pointer advanced in
// place; end is the first byte past the chunk.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// Map data stages.
constexpr uint32_t MAP_STAGE_RAW = 0;
constexpr uint32_t MAP_STAGE_STRIP = 1;
constexpr uint32_t MAP_STAGE_BLOAT = 2;
constexpr uint32_t MAP_STAGES = 3;

// Expects a sub-chunk with this tag. Stages 0 and 2: false, cursor kept, when fewer than 5 bytes
// remain; else the cursor moves to the payload and the result is whether the tag matched and the
// payload fits. Stripped stage: false, cursor kept, at the end; else the tag byte is consumed and
// the result is whether it matched (outBytes must be null there).
bool MsChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                 uint32_t* outBytes);
// The next header whatever its tag, under the same bounds rules; true in the stripped stage.
bool MsChunkReadAny(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* outTag,
                    uint32_t* outBytes);
// Moves past the next header and its payload (not in the stripped stage); whether it stays
// within the chunk.
bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end);
// Appends a header; in stages 0 and 2 outSizeOffset (when given) receives where the byte count
// stands, for MsChunkEnd to patch.
void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t* outSizeOffset,
                  TArray<uint8_t>* buffer);
// Writes the bytes appended since the header as its byte count.
void MsChunkEnd(uint32_t stage, uint32_t sizeOffset, TArray<uint8_t>* buffer);

// Splits a chunk's name list (wide names, each zero-terminated, ended by an empty name; null for
// none) into pointers to its names, in order, reading no further than nameChars characters. False,
// with a log line that starts with the layer's name, when the list runs past that bound.
bool MsSplitNames(const char* layer, const char16_t* names, uint32_t nameChars, TArray<const char16_t*>* out);
