// Chunked containers from files: whatever the bytes, a container opens (or is refused by its
// header), every chunk reads within the data, the saved form is no longer than the input, and
// saving what was saved changes nothing.
#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzRiffLocal {

namespace {
void Save(HRiff riff, TArray<uint8_t>* out) {
    out->Clear();
    RiffSave(riff, out);
    FuzzCheck(out->Count() == RiffGetSavedBytes(riff));
}

// Reads every chunk whose header the walk meets, as a reader that knows no ids would.
void ReadChunks(HRiff riff, const uint8_t* data, uint32_t size) {
    for (uint32_t at = RIFF_HEADER_BYTES; size - at >= RIFF_CHUNK_HEADER_BYTES;) {
        uint32_t id, claimed;
        std::memcpy(&id, data + at, 4);
        std::memcpy(&claimed, data + at + 4, 4);
        uint32_t bytes = 0;
        const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkRead(riff, id, &bytes));
        if (chunk) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < bytes; ++i)
                sum = uint8_t(sum + chunk[i]);
            const uint8_t* cursor = chunk;
            while (RiffParseStringA(&cursor, chunk + bytes)) {
            }
            RiffChunkRelease(riff, id);
        }
        if (claimed > size - at - RIFF_CHUNK_HEADER_BYTES)
            break;
        at += RIFF_CHUNK_HEADER_BYTES + claimed;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint32_t bytes = uint32_t(size);
    if (RiffGetType(bytes, data ? data : reinterpret_cast<const uint8_t*>("")) == RIFF_TYPE_INVALID)
        return 0;
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, bytes, data);
    FuzzCheck(riff != nullptr);
    ReadChunks(riff, data, bytes);
    TArray<uint8_t> first;
    Save(riff, &first);
    FuzzCheck(first.Count() <= bytes);

    HRiff again = RiffOpen(RIFF_OPEN_KEEP_DATA | RIFF_CREATE_WRITE, first.Count(), first.Ptr());
    TArray<uint8_t> second;
    Save(again, &second);
    FuzzCheck(second.Count() == first.Count() && std::memcmp(first.Ptr(), second.Ptr(), first.Count()) == 0);

    // Rewriting a chunk keeps the total consistent.
    TArray<uint8_t>* buffer = RiffChunkWriteBegin(riff, 1);
    buffer->Append(data, bytes < 16 ? bytes : 16);
    RiffChunkWriteEnd(riff, 1);
    Save(riff, &second);
    RiffClose(again);
    RiffClose(riff);
    return 0;
}

}  // namespace FuzzRiffLocal
