// The file calls of the text cache, in one place. They stand for the file API's asynchronous reads
// (FileOpen with FILE_OPEN_READ, FileIsReady, FileReadAll, FileFreeData, HandleClose) and its
// archive paths (MakeArchiveFilePath, ExtractArchiveFileId); when that API exists these bodies
// become calls of it and the in-memory store below goes away.
//
// Until then the files live in an in-memory store that plays the archive: whoever stands for the
// content download puts files there (tests, tools, the benchmark), and an opened file's read
// completes after a set number of readiness polls, as a background read would.
#pragma once

#include <cstdint>

typedef struct TextFileRead* HTextFile;

// FileOpen(path, FILE_OPEN_READ): null while the file is not there.
HTextFile TextFileOpen(const char16_t* path);
// FileIsReady: never waits.
bool TextFileIsReady(HTextFile file);
// FileReadAll: the whole file.
const uint8_t* TextFileReadAll(HTextFile file, uint32_t* bytes);
// FileFreeData and HandleClose.
void TextFileFreeData(HTextFile file, const uint8_t* data);
void TextFileClose(HTextFile file);

// MakeArchiveFilePath: the two-character path that names an archive file id (not 0).
void TextFileMakeArchivePath(uint32_t fileId, char16_t path[3]);
// ExtractArchiveFileId: the file id a path made by TextFileMakeArchivePath names, else 0.
uint32_t TextFileExtractArchiveId(const char16_t* path);

// ---- The store that plays the archive ----
// Puts (or replaces) a file; the bytes are copied.
void TextFileStorePut(const char16_t* path, const void* data, uint32_t bytes);
void TextFileStoreRemove(const char16_t* path);
void TextFileStoreClear();
// TextFileIsReady answers false this many times after each open (0: ready at once).
void TextFileStoreSetReadPolls(uint32_t polls);
// Opens tried since the last clear, found or not, for tests and measurements.
uint32_t TextFileStoreGetOpenCount();
