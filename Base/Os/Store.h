// Small files of state that several processes share (registry hives, the credential file). Each
// is read whole and replaced whole, by a rename, under a lock on a companion ".lock" file, so a
// reader sees either the old or the new content and two writers never interleave. Paths are
// native (UTF-8, '/').
#pragma once

#include <cstdint>

// Takes the lock of path (shared or exclusive), creating the lock file and its folders with
// mode. Returns the lock, or -1 with errno set.
int OsStoreLock(const char* path, bool exclusive, uint32_t mode);
void OsStoreUnlock(int lock);
// The whole file in a MemAlloc'd buffer that the caller frees. A missing file reads as 0 bytes
// with a null buffer. False when it cannot be read or holds more than maxBytes.
bool OsStoreRead(const char* path, uint32_t maxBytes, uint8_t** data, uint32_t* bytes);
// Writes a temporary file beside path with mode, flushes it and renames it over path.
bool OsStoreWrite(const char* path, const void* data, uint32_t bytes, uint32_t mode);
// Creates the folder that contains path and its missing parents with mode.
bool OsStoreMakeParent(const char* path, uint32_t mode);
