// The user's folders after the XDG base-directory rules, as native paths (UTF-8, '/', no final
// slash). Each is read from the environment at every call, so a test can point it elsewhere.
#pragma once

#include <cstdint>

bool OsHomeDir(char* dst, uint32_t bytes);
bool OsXdgConfigHome(char* dst, uint32_t bytes);  // $XDG_CONFIG_HOME, else ~/.config
bool OsXdgDataHome(char* dst, uint32_t bytes);    // $XDG_DATA_HOME, else ~/.local/share
// $XDG_RUNTIME_DIR; without one a per-user folder below the temporary folder, created 0700.
bool OsXdgRuntimeDir(char* dst, uint32_t bytes);
// A user folder of user-dirs.dirs ("DOCUMENTS", "DESKTOP", ...); else ~/fallback.
bool OsXdgUserDir(const char* name, const char* fallback, char* dst, uint32_t bytes);
