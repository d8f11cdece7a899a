// Bloating downloaded data: recognises a received file's kind and has the owning subsystem make
// its run-time form (textures by the graphics core, maps and terrain textures by the map core,
// models by the model services) before the file client stores it.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

// File kinds (DownloadGetFileType).
enum : uint32_t {
    DOWNLOAD_FILE_PLAIN = 0,            // stored as received
    DOWNLOAD_FILE_ATEX = 1,             // texture
    DOWNLOAD_FILE_SERVER_MAP = 2,       // container type 1: never sent to clients
    DOWNLOAD_FILE_MAP = 3,              // container type 3
    DOWNLOAD_FILE_MODEL = 4,            // container type 2
    DOWNLOAD_FILE_MODEL_5 = 5,          // container type 5
    DOWNLOAD_FILE_TERRAIN_TEXTURE = 6,  // "ATTX"
    DOWNLOAD_FILE_AS_RECEIVED = 7,      // container type 8
    DOWNLOAD_FILE_INVALID = 8,          // container types 4, 6 and 7 have no place in a download
};

uint32_t DownloadGetFileType(uint32_t bytes, const void* data);
// 3 for a map (bloated only on the client's thread), else 0.
uint32_t DownloadIsMapFile(uint32_t bytes, const void* data);
// *failed set when the file cannot be bloated (it is fetched again); out holds the run-time form,
// or stays empty to store the data as received; with a state cell, work may continue in later calls
// while *state is set.
void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                       TArray<uint8_t>* out, void** state);

// The bloaters, one per kind that has one. Tests put their own in; null restores the owners'.
struct DownloadBloaters {
    uint32_t (*image)(uint32_t bytes, const void* data, TArray<uint8_t>* out, void** state);
    uint32_t (*map)(uint32_t fileId, uint32_t bytes, const void* data);
    uint32_t (*model)(uint32_t fileId, uint32_t bytes, const void* data, void** state);
    uint32_t (*terrainTexture)(uint32_t bytes, const void* data, TArray<uint8_t>* out);
};
void DownloadSetBloaters(const DownloadBloaters* bloaters);

// Hands DownloadIsMapFile and DownloadBloatFile to the file client, and the event calls that
// announce a finished request (EvtMarkRequestDone; event 0 with the id for flag 0x10); called
// before FileCliStart.
void DownloadConnectFileClient();
