// Whole-file reads and writes for the loaders of small files named by the user or the program
// (command-line response files, profile files). Every such loader reads and writes through these
// calls and nothing else. Ordinary files are read and written here; members of the data archive
// (the short paths of MakeArchiveFilePath) go through the file API, which registers itself below
// when it is part of the program.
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

// The file API's service for archive members: claims says whether a path names one; loadAll
// returns a MemAlloc'd block as FileLoadAll does (or null), saveAll replaces the member.
struct FileLoadArchiveOps {
    bool (*claims)(const char16_t* path);
    void* (*loadAll)(const char16_t* path, uint32_t* bytes);
    bool (*saveAll)(const char16_t* path, const void* data, uint32_t bytes);
};
void FileLoadSetArchiveOps(const FileLoadArchiveOps* ops);
