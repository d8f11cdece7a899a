// Shared libraries loaded at run time: by name from the system, or from an open file.
#pragma once

#include <cstdint>

// Loads with every symbol bound now and kept local; null on failure, with the loader's reason
// in why (cut to whyBytes, always terminated).
void* OsLibraryOpen(const char* file, char* why, uint32_t whyBytes);
// The same for the library in an open file descriptor, so that what was checked is what loads.
void* OsLibraryOpenFd(int fd, char* why, uint32_t whyBytes);
void* OsLibrarySymbol(void* library, const char* name);
void OsLibraryClose(void* library);
