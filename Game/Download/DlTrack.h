// The download's progress as the user sees it: a forward-only fraction of 4096 paced by the bytes
// really received, a percentage, a phase, bytes, a rate and the files left; and the flag that
// says whether the loading screen is up.
#pragma once

#include <cstdint>

enum : uint32_t {
    DOWNLOAD_PHASE_CONNECTING = 0,
    DOWNLOAD_PHASE_DOWNLOADING = 2,
    DOWNLOAD_PHASE_DECOMPRESSING = 3,
    DOWNLOAD_PHASE_LOADING = 4,
    DOWNLOAD_PHASE_FAILED = 5,
};

constexpr uint32_t DOWNLOAD_FRACTION_FULL = 4096;

// A tracking run: the archive is not flushed after every write while it lasts (a dirty master
// file table is written every 5 s instead). hold freezes the fraction until a request releases it.
void DownloadTrackBegin(uint32_t hold, uint32_t loadingScreen);
void DownloadTrackEnd();
