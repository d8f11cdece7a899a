// Whole-file reads and writes for the loaders of small files named by the user or the program
// (command-line response files, profile files). Every such loader reads and writes through these
// calls and nothing else, so that they can later be served by the file API.
#pragma once

#include <cstdint>

// The whole file in a MemAlloc'd block (followed by two zero bytes that *bytes does not count),
// or null when the file cannot be opened or read, is not a regular file, or is 2 GiB or larger.
void* FileLoadAll(const char16_t* path, uint32_t* bytes);
// The whole file as UTF-16 text beginning with UNICODE_BOM (see TextToWide), or null.
char16_t* FileLoadText(const char16_t* path, uint32_t* bytes);
void FileLoadFree(void* data);
// Creates or replaces the file with exactly these bytes.
bool FileSaveAll(const char16_t* path, const void* data, uint32_t bytes);
