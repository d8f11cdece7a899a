// The crash reporter's way into the running log files, apart from Log.h so that the many users of
// the log never see it.
#pragma once

#include <cstdint>

// Appends text as it stands (whole lines, with their ends) to every open log file, straight to the
// files: nothing is allocated and the log lock is only tried for, at most waitMs. False when the
// lock could not be had in time or no log file is open.
bool LogFilesAppendRaw(const char* text, uint32_t bytes, uint32_t waitMs);
