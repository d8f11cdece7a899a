// The storing side of the file client: turns received files into archive content (decompress
// against an old version, check, bloat, write, link the base id), in priority order on a
// background timer, with the steps that need the client thread run there; parks what cannot be
// finished now in stream 255 of the file id. Also the archive's version names and the presence
// check. Its lock comes after the request layer's; it never calls the request layer with it held.
#pragma once

#include "Net/FileCli/FileCli.h"

#include <cstdint>

struct FcDepContext;
struct FcPair;
struct PropContext;

constexpr uint8_t FC_STREAM_PARKED = 255;
constexpr uint32_t FC_PARKED_TRAILER_BYTES = 12;
constexpr uint32_t FC_VERSION_RECONCILE_MIN = 8192;

void FcStoreSetBloaters(FileCliIsMapProc isMap, FileCliBloatProc bloat);
void FcStoreStart(ExeArchiveFile* primary, ExeArchiveFile* staticArchive, PropContext* context);
void FcStoreStop();
void FcStoreQuit();
bool FcStoreRunClient();
void FcStoreSetMode(uint32_t threshold, bool limited);
void FcStoreDemoteAll();

// True when the file is present; else its storing record exists (created or raised) and
// *deltaBase and *held tell what the storing side has.
bool FcStorePresent(FcDepContext** context, uint32_t priority, uint32_t fileId, uint32_t baseId,
                    uint32_t* deltaBase, uint32_t* held);
// The same check for count files in a row, under one hold of the storing side's lock; present[i]
// receives each answer.
void FcStorePresentMany(FcDepContext** context, uint32_t priority, const FcPair* pairs, uint32_t count,
                        bool* present);
// Whether a record waits for this file's data (nothing held, nothing parked).
bool FcStoreWantsData(uint32_t fileId);
// Takes data in every case.
void FcStoreFileReceived(uint32_t fileId, uint32_t deltaBase, uint32_t checksum, uint32_t outputBytes,
                         uint32_t compressedBytes, void* data);
void FcStoreReconcile();
void FcStoreCompareTables(uint32_t oldBytes, const void* oldData, uint32_t newBytes, const void* newData);

// The parked stream: data, zero padding to 4, trailer {checksum, output bytes, compressed bytes}.
struct FcParked {
    uint32_t checksum;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t dataBytes;  // the first dataBytes bytes of the stream
};
bool FcParkedParse(const void* stream, uint32_t bytes, FcParked* parked);

// The request layer as the server side sees it (tests hand it files directly).
class IFcRequestLayer;
IFcRequestLayer* FcReqLayer();

// Calls into the request layer (made without the storing lock).
void FcReqFileRejected(uint32_t fileId, uint32_t baseId);
uint32_t FcReqDependStored(uint32_t fileId, uint32_t bytes, const void* data);
void FcReqStoreRan(bool finished);
