// Decodes arbitrary streams, with and without old data, into buffers of exactly the claimed size.
// A stream that decodes must also survive a round trip through the encoder, whose match search
// must give the same stream as the plain walk over every candidate.
#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/Compress.h"
#include "fuzz/FuzzDecompressInput.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzDecompressLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_HEADER_BYTES)
        return 0;
    bool withOld = data[0] & 1;
    uint32_t outputBytes = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
    if (outputBytes > FUZZ_MAX_OUTPUT)
        outputBytes %= FUZZ_MAX_OUTPUT;
    uint32_t oldBytes = withOld ? uint32_t(data[4]) | uint32_t(data[5]) << 8 : 0;

    // Separate heap blocks of exact size, so that any access past them is caught.
    std::vector<uint8_t> stream(data + FUZZ_HEADER_BYTES, data + size);
    std::vector<uint8_t> old(FuzzOldData().begin(), FuzzOldData().begin() + oldBytes);
    // Left uninitialised: filling large buffers would cost more than the decoding.
    std::unique_ptr<uint8_t[]> output(new uint8_t[outputBytes]);
    bool decoded = CmpDecompress(output.get(), outputBytes, stream.data(), uint32_t(stream.size()),
                                 old.data(), oldBytes);
    if (!decoded || outputBytes > (1 << 16))
        return 0;

    std::unique_ptr<uint8_t[]> again(new uint8_t[outputBytes]);
    uint32_t againBytes = outputBytes;
    CmpCompress(again.get(), &againBytes, output.get(), outputBytes, old.data(), oldBytes, 0);
    std::unique_ptr<uint8_t[]> plain(new uint8_t[outputBytes]);
    uint32_t plainBytes = outputBytes;
    CmpCompressWalk(plain.get(), &plainBytes, output.get(), outputBytes, old.data(), oldBytes, 0, true);
    if (plainBytes != againBytes || std::memcmp(plain.get(), again.get(), againBytes))
        std::abort();
    std::unique_ptr<uint8_t[]> back(new uint8_t[outputBytes]);
    if (!CmpDecompress(back.get(), outputBytes, again.get(), againBytes, old.data(), oldBytes) ||
        std::memcmp(back.get(), output.get(), outputBytes))
        std::abort();
    return 0;
}

}  // namespace FuzzDecompressLocal
