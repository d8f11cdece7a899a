// What the installer's files share. Paths in the program's grammar.
#pragma once

#include <cstdint>

class InstallActionList;

// The shortcut rows of the list: the programs menu and the desktop, for every account and for
// the current one, where such a folder exists.
// Without create (an uninstall) no shortcut folder is made: rows whose folder is missing are left out.
void InstallAddShortcuts(InstallActionList* list, const char16_t* programPath, bool create);

constexpr uint32_t IN_MODE_FILE = 0644;
constexpr uint32_t IN_MODE_PROGRAM = 0755;  // programs, launchers and scripts

enum InWriteResult : uint32_t { IN_WRITE_OK, IN_WRITE_OPEN_FAILED, IN_WRITE_FAILED };
// Creates or replaces the file with exactly these bytes and this mode, whatever mode an older
// file had.
InWriteResult InWriteFile(const char16_t* path, const void* data, uint32_t bytes, uint32_t mode);
// True when the file is gone afterwards (also when it never was); logs a failure.
bool InDeleteFile(const char16_t* path);
