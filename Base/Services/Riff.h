// Chunked container files: a five-byte header ("fflh" and a type byte naming the kind of file)
// followed by chunks, each a 32-bit id, a 32-bit byte count and the bytes, all little-endian and
// unaligned. A container is read from memory; chunks are found, borrowed, replaced and added by id
// and the container written back out. What each id means belongs to the kind of file.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HRiff);

constexpr uint32_t RIFF_SIGNATURE = 0x686C6666;  // "fflh" read as a little-endian word
constexpr uint32_t RIFF_HEADER_BYTES = 5;
constexpr uint32_t RIFF_CHUNK_HEADER_BYTES = 8;
constexpr uint32_t RIFF_TYPE_INVALID = 0;
constexpr uint32_t RIFF_TYPES = 9;  // valid types are 1 to 8

// RiffOpen and container flags.
constexpr uint32_t RIFF_OPEN_KEEP_DATA = 1;  // use the caller's buffer, which must outlive the handle
constexpr uint32_t RIFF_CREATE_WRITE = 2;    // chunks may be replaced and added
constexpr uint32_t RIFF_CREATE_APPEND = 4;   // chunks may only be added

// The type 1..8 of a container, or RIFF_TYPE_INVALID for fewer than 5 bytes, another signature or
// a type byte of 9 or more.
uint32_t RiffGetType(uint32_t bytes, const void* data);
// Reads the chunk list; a chunk that runs past the end ends it quietly, keeping the chunks before
// it. Empty chunks are dropped; a repeated id replaces the earlier chunk's bytes and keeps its
// place. Null, with a log line, when the header is not a container's.
HRiff RiffOpen(uint32_t flags, uint32_t bytes, const void* data);
// An empty writable container of type 1..8.
HRiff RiffCreate(uint32_t type);
void RiffClose(HRiff riff);

uint32_t RiffGetContainerType(HRiff riff);
// The bytes RiffSave would append.
uint32_t RiffGetSavedBytes(HRiff riff);

// Borrows a chunk's bytes (null and 0 when it is absent or empty); every non-null result must be
// given back with RiffChunkRelease.
const void* RiffChunkRead(HRiff riff, uint32_t id, uint32_t* bytes);
void RiffChunkRelease(HRiff riff, uint32_t id);
// The chunk's write buffer, empty, to be filled before RiffChunkWriteEnd; the chunk is added at the
// end when it is new.
TArray<uint8_t>* RiffChunkWriteBegin(HRiff riff, uint32_t id);
// The chunk's bytes become the write buffer's; a chunk left empty is not saved.
void RiffChunkWriteEnd(HRiff riff, uint32_t id);
// Appends the container's bytes to out.
void RiffSave(HRiff riff, TArray<uint8_t>* out);

// The zero-terminated string at *cursor within chunk data: moves the cursor past its terminator.
// Null, cursor unchanged, when no terminator lies before end.
const char* RiffParseStringA(const uint8_t** cursor, const uint8_t* end);
// The same for UTF-16 text, which may lie at any byte offset: the text is copied into store
// (terminated) and store's buffer returned.
const char16_t* RiffParseString(const uint8_t** cursor, const uint8_t* end, TArray<char16_t>* store);
