/*
 * Sorts received files by their leading bytes and passes each to the subsystem that can build its
 * run-time form. DownloadConnectFileClient gives the file client the entry points;
 * DownloadBloatFile then classifies the data, calls through a replaceable table of functions and
 * reports failure, unfinished work or a result. The second half tells the event system when a
 * request has finished. The table is shared by all calls, so replacing it affects every later
 * file.
 */
#include "Game/Download/DownloadBloat.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Services/Riff.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/FileCli/FileCli.h"

#include <cstring>

namespace DownloadBloatDetail {

// These compare with the first four bytes as a little-endian word, so 0x58455441 is "ATEX" in file
// order.
constexpr uint32_t WORD_ATEX = 0x58455441;
constexpr uint32_t WORD_ATTX = 0x58545441;

// The bloaters' common shape keeps the stepwise state opaque.
uint32_t BloatImage(uint32_t bytes, const void* data, TArray<uint8_t>* out, void** state) {
    return GrImageBloatAtex(bytes, data, out, reinterpret_cast<ImgAtexBloatJob**>(state)) ? 1 : 0;
}

// Filled by position, so the order must follow the fields of DownloadBloaters.
constexpr DownloadBloaters OWNERS = {BloatImage, MapBloat, MdlBloat, MapConvertTerrainTexture};
DownloadBloaters s_bloaters = OWNERS;

}  // namespace DownloadBloatDetail

// Copies the table, so the caller's struct need not outlive the call. DownloadBloatFile looks the
// functions up each time, so the file client needs no new connection.
void DownloadSetBloaters(const DownloadBloaters* bloaters) {
    DownloadBloatDetail::s_bloaters = bloaters ? *bloaters : DownloadBloatDetail::OWNERS;
}

uint32_t DownloadGetFileType(uint32_t bytes, const void* data) {
    using namespace DownloadBloatDetail;
    if (bytes < 4 || !data)
        return DOWNLOAD_FILE_PLAIN;
    switch (RiffGetType(bytes, data)) {
        // Only data that is no RIFF container is tested for the texture words; anything else
        // unknown stays plain. The length test above guarantees the four bytes copied here.
        case RIFF_TYPE_INVALID: {
            uint32_t word;
            memcpy(&word, data, 4);
            if (word == WORD_ATEX)
                return DOWNLOAD_FILE_ATEX;
            if (word == WORD_ATTX)
                return DOWNLOAD_FILE_TERRAIN_TEXTURE;
            return DOWNLOAD_FILE_PLAIN;
        }
        case 1:
            return DOWNLOAD_FILE_SERVER_MAP;
        case 2:
            return DOWNLOAD_FILE_MODEL;
        case 3:
            return DOWNLOAD_FILE_MAP;
        case 5:
            return DOWNLOAD_FILE_MODEL_5;
        case 8:
            return DOWNLOAD_FILE_AS_RECEIVED;
        default:
            return DOWNLOAD_FILE_INVALID;
    }
}

uint32_t DownloadIsMapFile(uint32_t bytes, const void* data) {
    return DownloadGetFileType(bytes, data) == DOWNLOAD_FILE_MAP ? 3 : 0;
}

void DownloadBloatFile(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* failed,
                       TArray<uint8_t>* out, void** state) {
    using namespace DownloadBloatDetail;
    const uint32_t kind = DownloadGetFileType(bytes, data);
    *failed = 0;
    uint32_t ok = 1;
    switch (kind) {
        case DOWNLOAD_FILE_PLAIN:
        case DOWNLOAD_FILE_AS_RECEIVED:
            // Leaves out untouched and *failed at 0, which means storing the data as received.
            return;
        case DOWNLOAD_FILE_ATEX:
            ok = s_bloaters.image(bytes, data, out, state);
            break;
        case DOWNLOAD_FILE_SERVER_MAP:
            // Server data, so a failed file rather than a broken invariant.
            LogMsg(LOG_ERROR, "Server map");
            *failed = 1;
            return;
        case DOWNLOAD_FILE_MAP:
            ok = s_bloaters.map(fileId, bytes, data);
            break;
        case DOWNLOAD_FILE_MODEL:
        case DOWNLOAD_FILE_MODEL_5:
            ok = s_bloaters.model(fileId, bytes, data, state);
            break;
        case DOWNLOAD_FILE_TERRAIN_TEXTURE:
            ok = s_bloaters.terrainTexture(bytes, data, out);
            break;
        default:
            LogMsg(LOG_ERROR, "Invalid riff type");
            *failed = 1;
            return;
    }
    // Unfinished work returns before ok is looked at, so a bloater's result counts only once it
    // has left *state null. Callers without a state cell go straight to the result.
    if (state && *state)
        return;
    if (!ok) {
        *failed = 1;
        return;
    }
    // A run-time form is expected to start with the received bytes and may only add to them: for
    // 100 bytes received, a form of 80, or one differing within the first 100, is logged. The file
    // still counts as bloated. Maps and models have no out parameter and skip this test.
    if (out->Count() && (out->Count() < bytes || memcmp(out->Ptr(), data, bytes)))
        LogMsg(LOG_ERROR, "Bloating mismatch %#x type %u", fileId, kind);
}

namespace DownloadBloatDetail {

// The requester's event context, where it has one: the file client's own timers have none.
void* RequesterContext() {
    return PropContextGet() ? PropGet(PROP_SLOT_EVENT) : nullptr;
}

// The mark is set in either case, and before the post; only the event, number 0 with the id as its
// data, depends on postEvent.
void RequestDone(void* eventContext, uint32_t requestId, bool postEvent) {
    auto* context = static_cast<CEvtContext*>(eventContext);
    EvtMarkRequestDone(context, requestId);
    if (postEvent)
        EvtPost(context, nullptr, 0, &requestId, sizeof(requestId));
}

}  // namespace DownloadBloatDetail

void DownloadConnectFileClient() {
    FileCliSetBloaters(DownloadIsMapFile, DownloadBloatFile);
    FileCliSetDoneProc(DownloadBloatDetail::RequestDone, DownloadBloatDetail::RequesterContext);
}
