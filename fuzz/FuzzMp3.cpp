// Feeds arbitrary bytes to the MP3 decoder as a whole file: open, then decode every frame with a
// room that the input's first byte chooses, so short rooms are tried too. The file is decoded by
// the plain path and by the widest lane kernels, which must give the same bytes and results.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace FuzzMp3Local {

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
    for (uint32_t pass = 0; pass < 2; ++pass) {
        Mp3SetLaneWidth(pass ? 8 : 0);
        WAVEFORMATEX format;
        if (!Mp3Open(&stream, bytes.get(), uint32_t(size - 1), &format))
            break;
        for (uint32_t frames = 0; frames < 10000; ++frames) {
            uint8_t* dst = pcm;
            uint32_t left = room;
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
