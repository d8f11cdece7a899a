// Feeds arbitrary bytes to both ways a sound file is decoded: whole (with the trim header's cuts)
// and as a stream filling ring regions one after the other. The first byte chooses: bit 0 puts a
// trim header made of the next eight bytes in front, bit 1 makes the stream loop, bits 2-7 scale
// the region size.
#include "Engine/Sound/SndInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace FuzzSoundDecodeTaskLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;
    size_t headerBytes = 0;
    if ((control & 1) && size >= 8)
        headerBytes = SND_TRIM_HEADER_BYTES;
    // An exact-size copy lets the sanitizer see any read past the end.
    const size_t total = size - (headerBytes ? 8 : 0) + headerBytes;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[total ? total : 1]);
    if (headerBytes) {
        memcpy(bytes.get(), "AMP", 3);
        memcpy(bytes.get() + 3, data, 8);
        memcpy(bytes.get() + headerBytes, data + 8, size - 8);
    } else if (size) {
        memcpy(bytes.get(), data, size);
    }

    TArray<uint8_t> pcm;
    WAVEFORMATEX format{};
    SndDecodeWhole(bytes.get(), uint32_t(total), &pcm, &format);

    static CSndMp3Source source;
    const uint32_t flags = (control & 2) ? SND_FLAG_LOOPING : 0;
    if (source.Open(bytes.get(), uint32_t(total), flags, &format)) {
        const uint32_t region = 512u * (1u + (control >> 2));
        std::unique_ptr<uint8_t[]> ring(new uint8_t[region]);
        // A looping stream never ends by itself: a bounded number of regions.
        for (int i = 0; i < 64 && source.Fill(ring.get(), region); ++i) {
        }
    }
    return 0;
}

}  // namespace FuzzSoundDecodeTaskLocal
