// The content download: requests for archive files, their progress, and the start-up download
// that brings the installation up to date, in an update window or headless.
#pragma once

#include <cstdint>

// DownloadHeadlessStep answers.
enum : uint32_t {
    DOWNLOAD_STATE_WAITING = 0,
    DOWNLOAD_STATE_PATCHING_EXE = 1,
    DOWNLOAD_STATE_UPDATING_MANIFEST = 2,
    DOWNLOAD_STATE_EXE_PATCHED = 3,
    DOWNLOAD_STATE_DONE = 4,
    DOWNLOAD_STATE_FAILED = 5,
};

// DownloadAskInstallChoice answers.
enum : uint32_t {
    DOWNLOAD_INSTALL_START_RECORDED = 0,
    DOWNLOAD_INSTALL_GO_ON = 1,
    DOWNLOAD_INSTALL_REMOVE_RECORDED = 2,
    DOWNLOAD_INSTALL_CANCEL = 3,
};

// Why the start-up ended the program, for its exit code (DownloadGetFailure).
enum : uint32_t {
    DOWNLOAD_FAILURE_NONE = 0,
    DOWNLOAD_FAILURE_ARCHIVE = 1,
    DOWNLOAD_FAILURE_ALREADY_RUNNING = 2,
    DOWNLOAD_FAILURE_DOWNLOAD = 3,
    DOWNLOAD_FAILURE_INSTALL = 4,
};
// The first failure of DownloadStartup or DownloadStartWindowed (NONE when they ended the program
// for another reason: a hand-over, the player's close, an end request).
uint32_t DownloadGetFailure();

void DownloadEnable(bool enable);
bool DownloadIsEnabled();

// ---- Requests for archive files by file id ----
enum : uint32_t {
    DOWNLOAD_FLAG_CANCELABLE = 0x1,
    DOWNLOAD_FLAG_RELEASE_HOLD = 0x2,
    DOWNLOAD_FLAG_NO_DEPEND = 0x4,
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,
    DOWNLOAD_FLAG_DEPEND_TABLE = 0x20,
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,
};
constexpr uint32_t DOWNLOAD_REQUEST_REFUSED = 0xFFFFFFFF;
using DownloadCallback = void (*)();

// Requests files, collected into the open batch when there is one.
void DownloadFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags);
// A model file that something on screen waits for (the model preload's request): high priority,
// since the effect or body shows only once it is in.
void DownloadModelFile(uint32_t fileId);
// Hands one request to the file client (untracked); DOWNLOAD_REQUEST_REFUSED while suspended.
uint32_t DownloadRequest(uint32_t count, const uint32_t* fileIds, uint32_t flags);
void DownloadFlushBatch();
void DownloadFlush();
bool DownloadRunQueued();
// 0 no batch; 1..4 open a batch and set how eagerly received files are stored.
void DownloadSetBatchMode(uint32_t mode);
void DownloadSetSuspended(bool suspend);
void DownloadCancelAll();
// Cancels the requests the file client has not finished, leaving an open batch as it is.
void DownloadCancelPending();
uint32_t DownloadHasRequested();
// Runs callback once every requested file is downloaded (idle: once the file client has nothing
// left to do); at once when nothing was requested. A callback is kept once.
void DownloadCallWhenDone(DownloadCallback callback, bool idle);
void DownloadCallWhenDoneCancel(DownloadCallback callback);
void DownloadPollProgress(uint32_t* bytes);
void DownloadStartBackgroundManifests();
void DownloadPromoteBackgroundManifest();
uint32_t DownloadIsLoadingScreenActive();

// ---- The start-up download ----
// Starts the file client on the data archive for a run without the update window (nothing when
// downloading is disabled). hostOption goes to the file client's server names.
void DownloadStartHeadless(bool image, uint32_t hostOption);
// One step of the headless run: DOWNLOAD_STATE_*; DONE at once when the run was never started.
uint32_t DownloadHeadlessStep();
// Writes the announced executable into the default installation folder and starts it.
void DownloadHeadlessPatch(bool start);
// Nonzero when the program must end for the new executable.
uint32_t DownloadPatchExecutable(uint32_t programFileId, bool start);
// The start-up download in an update window (the small install window with install): 1 to start
// the game, 0 to end the program. The window stays until DownloadCloseWindow.
uint32_t DownloadStartWindowed(bool install, bool image, bool update, bool start, uint32_t hostOption);
void DownloadCloseWindow();
// The poll with what a progress display shows: a key that changes when any of the rest does, the
// percentage, the phase (DlTrack.h), bytes received, bytes per second, files left (-1 unknown).
void DownloadPollProgressDetail(uint32_t* changeKey, uint32_t* percent, uint32_t* phase, uint32_t* bytes,
                                uint32_t* rate, uint32_t* filesLeft);
void DownloadDestroy();
// Asks what to do with the installation at installedPath (DOWNLOAD_INSTALL_*); uninstall leaves
// only reinstalling and uninstalling, patch offers patching in place of running.
uint32_t DownloadAskInstallChoice(const char16_t* installedPath, bool uninstall, bool patch);

// Tests: the instance name of the single-instance guard.
void DownloadSetInstanceName(const char16_t* name);

// ---- The data archive ----
#include "Base/Rtl/Exe/File.h"

// 1 when start-up may go on: the pending self-patch step, the single-instance guard (telling the
// player, with embedded text 11, when the guard fails) and the archive open. Every path leaves
// one archive reference, which DownloadArchiveRelease gives back.
uint32_t DownloadStartup();
// Called by DownloadStartup once the single-instance guard has answered, before anything it shows:
// own is true when this copy holds the installation. Null: none.
void DownloadSetInstanceProc(void (*proc)(bool own));
// Takes a reference; with open, opens the main archive (and mounts the snapshot behind it) once.
uint32_t DownloadArchiveOpen(uint32_t open);
void DownloadArchiveRelease();
uint32_t DownloadArchiveGetRefCount();
void DownloadArchiveSetFlush(uint32_t value);
// For an end that cannot wait for the release (the display gone under the program): the open
// archive commits what is pending, and the call returns once the disk has every write. Nothing when
// no archive is open.
void DownloadArchiveSettle();
HArchive DownloadArchiveGetInterface();
HArchive DownloadArchiveGetSnapshot();  // null without a snapshot archive
// Copies the disc archives of an installation from discs: 1 when done or not needed, 0 when the
// player closed the window.
uint32_t DownloadInstallFromDisc();
// Shows the error dialog (and logs the text) until the player closes it.
void DownloadShowError(const char* text);
