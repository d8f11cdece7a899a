// Least form of this subsystem, one of those listed in Game/Main/README.md; its own work replaces it.
// The content download as the program's start drives it: the single-instance start check, the
// data archive open, the headless download and its progress, and the installation choice.
#pragma once

#include <cstdint>

// DownloadGetState answers.
enum : uint32_t {
    DOWNLOAD_STATE_WAITING = 0,
    DOWNLOAD_STATE_PATCHING_EXE = 1,
    DOWNLOAD_STATE_UPDATING_MANIFEST = 2,
    DOWNLOAD_STATE_EXE_PATCHED = 3,
    DOWNLOAD_STATE_DONE = 4,
    DOWNLOAD_STATE_FAILED = 5,
};

// DownloadInstallChoice answers.
enum : uint32_t {
    DOWNLOAD_INSTALL_START_RECORDED = 0,
    DOWNLOAD_INSTALL_GO_ON = 1,
    DOWNLOAD_INSTALL_REMOVE_RECORDED = 2,
    DOWNLOAD_INSTALL_CANCEL = 3,
};

void DownloadEnable(bool enable);
bool DownloadIsEnabled();
// Nonzero when the data archive is open; 1 at once when it already is.
uint32_t DownloadOpenArchive(bool notConfirmed, bool image, bool updateOrRepair, uint32_t reserved,
                             bool fqdn);
void DownloadStartHeadless(bool image, uint32_t reserved);
uint32_t DownloadGetState();
// stage 1..5 or 0; further[2] is the number of files remaining.
void DownloadPollProgressDetail(uint32_t* count, uint32_t* percent, uint32_t* stage, uint32_t (&further)[3]);
void DownloadCloseSplash();
void DownloadDestroy();
// Runs the install-choice window: recorded installation path, uninstall switch, start flag.
uint32_t DownloadInstallChoice(const char16_t* recordedPath, bool uninstall, bool start);

// Tests: the instance name of the single-instance guard.
void DownloadSetInstanceName(const char16_t* name);

// ---- The data archive ----
#include "Base/Rtl/Exe/File.h"

// 1 when start-up may go on: the pending self-patch step, the single-instance guard (telling the
// player, with embedded text 11, when the guard fails) and the archive open. Every path leaves
// one archive reference, which DownloadArchiveRelease gives back.
uint32_t DownloadStartup();
// Takes a reference; with open, opens the main archive (and mounts the snapshot behind it) once.
uint32_t DownloadArchiveOpen(uint32_t open);
void DownloadArchiveRelease();
uint32_t DownloadArchiveGetRefCount();
void DownloadArchiveSetFlush(uint32_t value);
HArchive DownloadArchiveGetInterface();
HArchive DownloadArchiveGetSnapshot();  // null without a snapshot archive
// Copies the disc archives of an installation from discs: 1 when done or not needed, 0 when the
// player closed the window.
uint32_t DownloadInstallFromDisc();
// Shows the error dialog (and logs the text) until the player closes it.
void DownloadShowError(const char* text);
