// File-system wrappers with the system functions' arguments and results, over paths in the
// program's grammar (see OsPath.h). Failures set errno; the portable code is OsErrorFromErrno's.
#pragma once

#include <cstdint>

constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;  // a name starting with '.'
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

bool OsCreateDirectory(const char16_t* path);
bool OsRemoveDirectory(const char16_t* path);
bool OsDeleteFile(const char16_t* path);
// Fails when the target exists.
bool OsMoveFile(const char16_t* from, const char16_t* to);
uint32_t OsGetFileAttributes(const char16_t* path);
// Only the read-only attribute has a meaning here: it takes the write permissions away.
bool OsSetFileAttributes(const char16_t* path, uint32_t attributes);

// Results in characters without the terminator; the size needed (with it) when dst is too small.
uint32_t OsGetCurrentDirectory(uint32_t chars, char16_t* dst);
bool OsSetCurrentDirectory(const char16_t* dir);
// filePart, when given, points at the file name inside dst.
uint32_t OsGetFullPathName(const char16_t* path, uint32_t chars, char16_t* dst, char16_t** filePart);
uint32_t OsGetModuleFileName(void* module, char16_t* dst, uint32_t chars);
uint32_t OsGetTempPath(uint32_t chars, char16_t* dst);
// The user's documents folder, created when missing; chars at least MAX_PATH.
bool OsGetPersonalFolder(char16_t* dst, uint32_t chars);

// Bytes free to this user on the volume that holds path; 0 on failure.
uint64_t OsGetDiskFreeSpace(const char16_t* path);
// The system's text for a Win32-style error, on one line.
void OsFormatSystemError(uint32_t error, uint32_t chars, char16_t* dst);

// OsCreateFile access and creation values.
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr int OS_INVALID_FILE = -1;
// A file descriptor, or OS_INVALID_FILE. New files get mode 0644.
int OsCreateFile(const char16_t* path, uint32_t access, uint32_t creation);
