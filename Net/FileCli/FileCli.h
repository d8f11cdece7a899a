// The file-server client: data files by file id from the file servers.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

struct ExeArchiveFile;

// Connection and request states; values below FILECLI_STATE_DONE mean unfinished.
constexpr uint32_t FILECLI_STATE_LOOKUP = 0;
constexpr uint32_t FILECLI_STATE_CONNECTING = 1;
constexpr uint32_t FILECLI_STATE_CONNECTED = 2;
constexpr uint32_t FILECLI_STATE_DONE = 3;
constexpr uint32_t FILECLI_STATE_CONNECT_FAILURE = 4;

// The file servers' port until one answers elsewhere.
constexpr uint32_t FILECLI_DEFAULT_PORT = 6112;

// The file-server port in use: the one kept from the last run once the client has started, else
// the default.
uint32_t FileCliGetPort();

constexpr uint32_t FILECLI_NUM_PRIORITY = 3;
constexpr uint32_t FC_BASE_DEPEND_TABLE = 4097;
constexpr uint32_t FC_BASE_PROGRAM = 4102;
// A second table name kept beside the depend table: never bloated, compared like it.
constexpr uint32_t FC_BASE_TABLE_ALT = 4096;

// FileCliRequest flags (bits 0-1: priority 0 low, 1 normal, 2 high).
constexpr uint32_t FILECLI_REQUEST_PRIORITY_MASK = 3;
constexpr uint32_t FILECLI_REQUEST_POST_EVENT = 0x10;
constexpr uint32_t FILECLI_REQUEST_NO_DEPEND = 0x20;
constexpr uint32_t FILECLI_REQUEST_DEPEND_TABLE = 0x40;

// FileCliSetMode: bits 0-1 the storing threshold (records below that priority are parked instead
// of stored), bit 30 limited mode, bit 31 low-bandwidth mode.
constexpr uint32_t FILECLI_MODE_THRESHOLD_MASK = 3;
constexpr uint32_t FILECLI_MODE_LIMITED = 0x40000000;
constexpr uint32_t FILECLI_MODE_LOW_BANDWIDTH = 0x80000000;

struct FileCliProgress {
    uint32_t transferReceived;  // of the file in transfer
    uint32_t transferBytes;     // that file's size on the wire
    uint32_t downloadIndex;
    uint32_t localIndex;  // files accounted without a download
    uint32_t bloatIndex;
    uint32_t totalFileCount;
    uint32_t bytesReceived;  // from file servers since start
    uint32_t waiting;        // a request is not yet expanded, or no server has greeted
};

// The download driver's bloating, handed over before start (the network layer knows no file
// kinds). IsMap gives 3 for a file that may only be bloated on the client's thread, else 0.
// Bloat sets *failed when the data cannot be bloated, fills out with the run-time form (empty:
// store as received) and, given a cell, may return early with work left in it.
using FileCliIsMapProc = uint32_t (*)(uint32_t bytes, const void* data);
using FileCliBloatProc = void (*)(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                                  TArray<uint8_t>* out, void** cell);
void FileCliSetBloaters(FileCliIsMapProc isMap, FileCliBloatProc bloat);

// The calling thread becomes the client thread (FileCliRunQueued, FileCliQuit).
void FileCliStart(ExeArchiveFile* primary, ExeArchiveFile* staticArchive, uint32_t hostFlags);
// Stops the servers and the storing side; parked work stays in the archive for the next run.
void FileCliDestroy();
// The client thread's quit: stores or parks what waits for it; later such work is parked.
void FileCliQuit();
uint32_t FileCliRequest(const uint32_t* baseIds, uint32_t count, uint32_t flags);
void FileCliCancel(uint32_t requestId);
uint32_t FileCliGetState(uint32_t requestId);
uint32_t FileCliPollProgress(FileCliProgress* progress);
uint32_t FileCliGetProgramFileId(uint32_t* fileId);
uint32_t FileCliRequestProgram();
bool FileCliRunQueued();
void FileCliSetMode(uint32_t mode);

// Where a finished request is announced: (event context of the requester or null, request id,
// post event 0). Set by the driver that owns the event contexts; null announces nothing.
using FileCliDoneProc = void (*)(void* eventContext, uint32_t requestId, bool postEvent);
using FileCliContextProc = void* (*)();
void FileCliSetDoneProc(FileCliDoneProc done, FileCliContextProc currentContext);
