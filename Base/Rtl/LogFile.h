// Log files opened with a choice of how: for a program whose log file waits until it knows that
// the file is its own.
#pragma once

#include "Base/Rtl/Log.h"

#include <cstdint>

// LogFileOpenEx flags. Without LOG_FILE_TRUNCATE the lines go after what the file holds; with
// LOG_FILE_WITH_HELD the messages held in memory (see LogVisitHeld) are written first. Returns the
// file's index as LogFileOpen does.
constexpr uint32_t LOG_FILE_TRUNCATE = 1;
constexpr uint32_t LOG_FILE_WITH_HELD = 2;
uint32_t LogFileOpenEx(const char16_t* path, uint32_t flags);
