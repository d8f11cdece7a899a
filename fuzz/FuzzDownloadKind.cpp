// What the file servers send, as the storing side and the bloat dispatch first see it: a parked
// stream's trailer is accepted only when its data lies within the stream, and every byte string
// gets a file kind without touching bytes beyond its end.
#include "Game/Download/DownloadBloat.h"
#include "Net/FileCli/FcStore.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzDownloadKindLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    // A copy of exactly size bytes, so that a read past the end is caught.
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size)
        memcpy(copy, data, size);
    const uint32_t bytes = uint32_t(size);
    FcParked parked{};
    if (FcParkedParse(copy, bytes, &parked)) {
        FuzzCheck(bytes >= FC_PARKED_TRAILER_BYTES);
        FuzzCheck(parked.dataBytes && parked.dataBytes <= bytes - FC_PARKED_TRAILER_BYTES);
        FuzzCheck(parked.outputBytes);
    }
    const uint32_t kind = DownloadGetFileType(bytes, copy);
    FuzzCheck(kind <= DOWNLOAD_FILE_INVALID);
    FuzzCheck(DownloadIsMapFile(bytes, copy) == (kind == DOWNLOAD_FILE_MAP ? 3u : 0u));
    delete[] copy;
    return 0;
}

}  // namespace FuzzDownloadKindLocal
