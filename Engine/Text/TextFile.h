// The file calls of the text cache, in one place: the file API's background reads of whole files
// and its archive paths, with a count of the opens the cache has tried.
#pragma once

#include "Base/Rtl/Exe/File.h"

#include <cstdint>

// FileOpen for reading: null while the file is not there.
HFile TextFileOpen(const char16_t* path);
// FileIsReady: never waits.
bool TextFileIsReady(HFile file);
// FileReadAll: the whole file, waiting for the background read when it has not finished.
const uint8_t* TextFileReadAll(HFile file, uint32_t* bytes);
// FileFreeData and HandleClose.
void TextFileFreeData(HFile file, const uint8_t* data);
void TextFileClose(HFile file);

// MakeArchiveFilePath: the two-character path that names an archive file id (not 0).
void TextFileMakeArchivePath(uint32_t fileId, char16_t path[3]);
// ExtractArchiveFileId: the file id a path made by TextFileMakeArchivePath names, else 0.
uint32_t TextFileExtractArchiveId(const char16_t* path);

// Opens the cache has tried since the process started, found or not, for tests and measurements.
uint32_t TextFileGetOpenCount();
