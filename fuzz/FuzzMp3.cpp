// Feeds arbitrary bytes to the MP3 decoder as a whole file: open, then decode every frame with a
// room that the input's first byte chooses, so short rooms are tried too. The file is decoded by
// the plain path and by the widest lane kernels, which must give the same bytes and results. Before
// each pass the stack below the decoder and the output buffer are filled with a pattern of the
// pass's own, so that a sample made from memory the decoder never wrote differs between the passes
// every time, not only when stale values happen to differ.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzMp3Local {

// Fills the stack the decoder's frames will take with pattern. Not inlined, so that its frame
// lies where the decoder's will.
__attribute__((noinline)) void FillStack(uint8_t pattern) {
    volatile uint8_t area[64 << 10];
    std::memset(const_cast<uint8_t*>(area), pattern, sizeof(area));
    __asm__ __volatile__("" : : "r"(area) : "memory");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    Mp3Startup();
    // The decoder reads the data in place; a copy of exactly its size lets the sanitizer see any
    // read past the end.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size - 1]);
    std::memcpy(bytes.get(), data + 1, size - 1);
    static Mp3Stream stream;
    static uint8_t pcm[MP3_FRAME_PCM_BYTES];
    const uint32_t room = data[0] < 16 ? data[0] * 256u : MP3_FRAME_PCM_BYTES;
    std::vector<uint8_t> out[2];
    std::vector<int> results[2];
    // Patterns far apart as floats: 0 and about 1.7e6.
    static const uint8_t PATTERNS[2] = {0x00, 0x49};
    for (uint32_t pass = 0; pass < 2; ++pass) {
        Mp3SetLaneWidth(pass ? 8 : 0);
        std::memset(&stream, PATTERNS[pass], sizeof(stream));
        WAVEFORMATEX format;
        FillStack(PATTERNS[pass]);
        if (!Mp3Open(&stream, bytes.get(), uint32_t(size - 1), &format))
            break;
        for (uint32_t frames = 0; frames < 10000; ++frames) {
            uint8_t* dst = pcm;
            uint32_t left = room;
            std::memset(pcm, PATTERNS[pass], sizeof(pcm));
            FillStack(PATTERNS[pass]);
            const int rc = Mp3Decode(&stream, &dst, &left);
            results[pass].push_back(rc);
            out[pass].insert(out[pass].end(), pcm, dst);
            if (rc == 0)
                break;
        }
    }
    if (out[0] != out[1] || results[0] != results[1])
        __builtin_trap();
    return 0;
}

}  // namespace FuzzMp3Local
