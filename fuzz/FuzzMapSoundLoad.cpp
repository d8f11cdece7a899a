// Feeds arbitrary bytes to the map sound chunk loader with a dependency list of three names: a
// load either fails with nothing kept or gives an object that updates and is destroyed cleanly.
#include "Engine/Map/Sound/MapSound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace FuzzMapSoundLoadLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    static const char16_t* const s_names[] = {u"a.mp3", u"b.mp3", u"c.mp3"};
    // An exact-size copy lets the sanitizer see any read past the end.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    MapSound* sound = MapSoundLoad(uint32_t(size), bytes.get(), s_names, 3);
    if (sound) {
        // Sound is off here: requests make slots and handles without playing anything.
        MapSoundUpdate(sound, {0, 0, 0});
        MapSoundUpdate(sound, {100, -50, 0});
        MapSoundDestroy(sound);
    }
    if (MapSoundNameCount())
        __builtin_trap();
    return 0;
}

}  // namespace FuzzMapSoundLoadLocal
