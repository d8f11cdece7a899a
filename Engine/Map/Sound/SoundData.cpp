// The map sound chunk: the default pair of sounds and the emitters, with their file names held
// once in a program-wide table of shared names.
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Sound/MapSoundInt.h"

#include <cstring>

namespace MapSoundDetail {

// Builds a MapSound from a stored chunk read in a fixed order: signature and version, default name
// indices, emitters, end tag. LoadChunk moves one cursor through the bytes, and ResolveName and
// TakeName turn each index it keeps into a counted reference to shared text. On failure the partly
// filled object goes back to MapSoundLoad, which destroys it and so releases the names already
// stored in it. Every name taken needs one matching release.
constexpr uint32_t SIGNATURE = 0x6D736E64;
constexpr uint32_t VERSION = 2;
constexpr uint32_t TAG_DEFAULTS = 0;
constexpr uint32_t TAG_EMITTERS = 1;
constexpr uint32_t TAG_END = 255;
// Two 16-bit name indices and five 32-bit values, 2 * 2 + 5 * 4 = 24; this must match the reads in
// LoadChunk.
constexpr uint32_t EMITTER_BYTES = 24;
constexpr uint16_t NO_NAME = 0xFFFF;

struct SharedName {
    THashLink<SharedName> link;
    uint32_t refs;
    char16_t* text;
};
THashTable<SharedName> s_names(&SharedName::link);

// Names differing only in case share one entry, and every taker gets the spelling that came first.
// The pointer stays valid until each take has been released.
const char16_t* TakeName(const char16_t* text) {
    const uint32_t hash = StrHashI(text, uint32_t(-1));
    SharedName* name = s_names.FindIf(
        hash, [text](const SharedName* node) { return !StrCmpI(node->text, text, uint32_t(-1)); });
    if (!name) {
        name = new SharedName{};
        name->text = StrDup(text);
        s_names.Add(name, hash);
    }
    ++name->refs;
    return name->text;
}

void ReleaseName(const char16_t* text) {
    if (!text)
        return;
    const uint32_t hash = StrHashI(text, uint32_t(-1));
    // Matched by pointer, not spelling: the argument must be what TakeName returned, and an equal
    // string from elsewhere releases nothing.
    SharedName* name = s_names.FindIf(hash, [text](const SharedName* node) { return node->text == text; });
    if (!name || --name->refs)
        return;
    s_names.Unlink(name);
    MemFree(name->text);
    delete name;
}

template <class T>
bool Read(const uint8_t** cursor, const uint8_t* end, T* value) {
    // Measuring what is left avoids forming a pointer past the end. On failure neither the cursor
    // nor the value changes.
    if (uint64_t(end - *cursor) < sizeof(T))
        return false;
    std::memcpy(value, *cursor, sizeof(T));
    *cursor += sizeof(T);
    return true;
}

// A name index resolved against the dependency list: null for none, false past the list.
bool ResolveName(uint16_t index, const char16_t* const* names, uint32_t count, const char16_t** out) {
    *out = nullptr;
    if (index == NO_NAME)
        return true;
    // A null entry in the list fails the load just as an index past its end does.
    if (index >= count || !names[index])
        return false;
    *out = TakeName(names[index]);
    return true;
}

bool LoadChunk(MapSound* sound, uint32_t bytes, const void* data, const char16_t* const* names,
               uint32_t count) {
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t signature = 0;
    uint32_t version = 0;
    if (!Read(&cursor, end, &signature) || !Read(&cursor, end, &version) || signature != SIGNATURE ||
        version != VERSION)
        return false;
    uint16_t ambient = 0;
    uint16_t music = 0;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_DEFAULTS, nullptr) || !Read(&cursor, end, &ambient) ||
        !Read(&cursor, end, &music))
        return false;
    if (!ResolveName(ambient, names, count, &sound->defaults.ambientName) ||
        !ResolveName(music, names, count, &sound->defaults.musicName))
        return false;
    uint16_t emitters = 0;
    if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_EMITTERS, nullptr) || !Read(&cursor, end, &emitters))
        return false;
    // The count comes from the file: room is made only for what the chunk can hold.
    const uint32_t fit = uint32_t(uint64_t(end - cursor) / EMITTER_BYTES);
    // With a count of 500 and 48 bytes left, room is made for 2; the loop still goes by the stored
    // count, so the third emitter's read fails the load.
    sound->emitters.ReserveAdd(emitters < fit ? emitters : fit);
    for (uint32_t i = 0; i < emitters; ++i) {
        uint16_t ambientIndex, musicIndex;
        int32_t x, y;
        uint32_t inner, outer, middle;
        if (!Read(&cursor, end, &ambientIndex) || !Read(&cursor, end, &musicIndex) ||
            !Read(&cursor, end, &x) || !Read(&cursor, end, &y) || !Read(&cursor, end, &inner) ||
            !Read(&cursor, end, &outer) || !Read(&cursor, end, &middle))
            return false;
        // Such an emitter is skipped before its names are resolved, so it takes no reference and
        // its indices are not checked. Those kept have 0 < inner <= middle <= outer, the order the
        // fades in MapSoundUpdate rely on.
        if (!inner || inner > middle || middle > outer)
            continue;
        MapSoundEmitter emitter = {};
        // Taken into the emitter first, so that a failure releases what was taken.
        const bool resolved = ResolveName(ambientIndex, names, count, &emitter.ambientName) &&
                              ResolveName(musicIndex, names, count, &emitter.musicName);
        if (!resolved) {
            // The emitter is not in the array yet, so destroying the MapSound would miss this
            // name.
            ReleaseName(emitter.ambientName);
            return false;
        }
        emitter.x = float(x);
        emitter.y = float(y);
        emitter.innerSq = float(inner) * float(inner);
        emitter.middleSq = float(middle) * float(middle);
        emitter.outerSq = float(outer) * float(outer);
        sound->emitters.Add(emitter);
    }
    // Without the end tag the load fails, even though all emitters were read.
    return MsChunkRead(MAP_STAGE_STRIP, &cursor, end, TAG_END, nullptr);
}

}  // namespace MapSoundDetail

MapSound* MapSoundLoad(uint32_t bytes, const void* data, const char16_t* const* names, uint32_t nameCount) {
    MapSound* sound = MapSoundCreate();
    if (!data || !MapSoundDetail::LoadChunk(sound, bytes, data, names, nameCount)) {
        // Also releases the defaults and emitters stored before the failure.
        MapSoundDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSoundReleaseName(const char16_t* name) {
    MapSoundDetail::ReleaseName(name);
}

// Counts distinct names, however many references each has.
uint32_t MapSoundNameCount() {
    uint32_t count = 0;
    for (auto* name = MapSoundDetail::s_names.Head(); name; name = MapSoundDetail::s_names.Next(name))
        ++count;
    return count;
}
