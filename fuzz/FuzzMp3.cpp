// Feeds arbitrary bytes to the MP3 decoder as a whole file: open, then decode every frame with a
// room that the input's first byte chooses, so short rooms are tried too.
#include "Engine/Sound/Mp3/Mp3Api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
    WAVEFORMATEX format;
    if (!Mp3Open(&stream, bytes.get(), uint32_t(size - 1), &format))
        return 0;
    static uint8_t pcm[MP3_FRAME_PCM_BYTES];
    const uint32_t room = data[0] < 16 ? data[0] * 256u : MP3_FRAME_PCM_BYTES;
    for (uint32_t frames = 0; frames < 10000; ++frames) {
        uint8_t* dst = pcm;
        uint32_t left = room;
        const int rc = Mp3Decode(&stream, &dst, &left);
        if (rc == 0)
            break;
    }
    return 0;
}

}  // namespace FuzzMp3Local
