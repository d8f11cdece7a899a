// Map ambient sounds at run time: emitters in range ask their group for a sound at a volume each
// frame; each group keeps its four loudest requests playing, scaled so they sum to at most 1.
#include "Engine/Map/Sound/MapSoundInt.h"

#include <algorithm>

namespace MapSoundDetail {

// Turns the listener's position into playing sounds in two steps a frame. MapSoundUpdate advances
// both groups' frame counters and files requests keyed by emitter index, or -1 for the defaults;
// UpdateGroup then drops slots not requested under the current counter, and starts or rescales
// those it keeps. The counter must advance before the requests, since a matching frame is what
// marks a slot as wanted. Slots only borrow their name text, whose references the emitters and
// defaults hold.
constexpr uint32_t KEPT_SLOTS = 4;
constexpr uint32_t DROP_FADE_MS = 1000;
constexpr uint32_t OFF_FADE_MS = 500;
constexpr uint32_t AMBIENT_TYPE = 0;
constexpr uint32_t MUSIC_TYPE = 3;

void StopSlot(MapSoundSlot* slot, uint32_t fadeMs) {
    if (!slot->sound)
        return;
    SndStop(slot->sound, fadeMs);
    SndCloseHandle(slot->sound);
    // Clearing the handle makes a second stop of the same slot do nothing.
    slot->sound = nullptr;
}

void Request(MapSoundGroup* group, int32_t key, const char16_t* name, float volume) {
    if (!group->enabled)
        return;
    for (MapSoundSlot& slot : group->slots) {
        if (slot.key != key)
            continue;
        // A repeat within one frame adds up, 0.3 and 0.4 giving 0.7; the first request of a new
        // frame replaces the old volume and leaves the sound playing.
        if (slot.frame == group->frame) {
            slot.volume += volume;
        } else {
            slot.volume = volume;
            slot.frame = group->frame;
        }
        return;
    }
    // Nothing is played yet: the null handle tells UpdateGroup to start the sound if it keeps the
    // slot.
    group->slots.Add(MapSoundSlot{false, group->frame, key, name, nullptr, volume});
}

void UpdateGroup(MapSoundGroup* group, uint32_t type) {
    TArray<MapSoundSlot>& slots = group->slots;
    if (!group->enabled || !slots.Count())
        return;
    std::stable_sort(slots.begin(), slots.end(), [](const MapSoundSlot& a, const MapSoundSlot& b) {
        if (a.frame != b.frame)
            return a.frame < b.frame;
        return a.volume > b.volume;
    });
    // Old requests come first and go; of this frame's the four loudest stay.
    float total = 0.0f;
    for (uint32_t i = 0; i < slots.Count();) {
        MapSoundSlot& slot = slots[i];
        if (slot.frame != group->frame || i >= KEPT_SLOTS) {
            StopSlot(&slot, DROP_FADE_MS);
            slots.DeleteUnordered(i);
            continue;
        }
        total += slot.volume;
        // A sound that failed to start is not tried again while its slot lives; once dropped and
        // requested anew, it gets a fresh slot and another try.
        if (!slot.sound && !slot.failed) {
            slot.sound = SndPlay(slot.name, type);
            slot.failed = !slot.sound;
        }
        ++i;
    }
    // Keeps a quiet mix from being scaled up: 0.3 alone stays 0.3, while 0.9 and 0.6 sum to 1.5
    // and play at 0.6 and 0.4.
    if (total < 1.0f)
        total = 1.0f;
    for (MapSoundSlot& slot : slots) {
        if (slot.sound)
            SndSetVolume(slot.sound, std::clamp(slot.volume / total, 0.0f, 1.0f));
    }
}

// The slots go along with their sounds, so a group enabled again starts from the next update's
// requests.
void DisableGroup(MapSoundGroup* group) {
    for (MapSoundSlot& slot : group->slots)
        StopSlot(&slot, OFF_FADE_MS);
    group->slots.Clear();
}

// The squared-distance class: 0 inside, 1 up to the middle radius, 2 beyond.
uint32_t MusicClass(const MapSoundEmitter& e, float d) {
    if (d <= e.innerSq)
        return 0;
    return d <= e.middleSq ? 1 : 2;
}

}  // namespace MapSoundDetail

MapSound* MapSoundCreate() {
    return new MapSound;
}

void MapSoundDestroy(MapSound* sound) {
    using namespace MapSoundDetail;
    if (!sound)
        return;
    MapSoundReleaseName(sound->defaults.ambientName);
    MapSoundReleaseName(sound->defaults.musicName);
    for (const MapSoundEmitter& e : sound->emitters) {
        MapSoundReleaseName(e.ambientName);
        MapSoundReleaseName(e.musicName);
    }
    // Slots hold no name references of their own, so only their handles are given back.
    for (MapSoundGroup* group : {&sound->ambientGroup, &sound->musicGroup}) {
        for (MapSoundSlot& slot : group->slots)
            SndCloseHandle(slot.sound);
    }
    delete sound;
}

void MapSoundEnable(MapSound* sound, bool music, bool ambient) {
    using namespace MapSoundDetail;
    sound->musicGroup.enabled = music;
    sound->ambientGroup.enabled = ambient;
    if (!music)
        DisableGroup(&sound->musicGroup);
    if (!ambient)
        DisableGroup(&sound->ambientGroup);
}

void MapSoundUpdate(MapSound* sound, const MapSoundVec3& listener) {
    using namespace MapSoundDetail;
    ++sound->ambientGroup.frame;
    ++sound->musicGroup.frame;
    float sum = 0.0f;
    int32_t chosen = -1;
    float chosenD = 0.0f;
    uint32_t chosenClass = 0;
    for (uint32_t i = 0; i < sound->emitters.Count(); ++i) {
        const MapSoundEmitter& e = sound->emitters[i];
        const float dx = listener.x - e.x;
        const float dy = listener.y - e.y;
        const float d = dx * dx + dy * dy;
        if (d > e.outerSq)
            continue;
        // An emitter whose inner radius is its outer one is heard fully inside and not at its edge.
        float v = 1.0f;
        // The fade is linear in the squared distance: with radii 10 and 30 and a squared distance
        // of 500, v is (900 - 500) / (900 - 100) = 0.5.
        if (d >= e.innerSq)
            v = e.outerSq > e.innerSq ? (e.outerSq - d) / (e.outerSq - e.innerSq) : 0.0f;
        if (e.ambientName) {
            Request(&sound->ambientGroup, int32_t(i), e.ambientName, v);
            sum += v;
        }
        if (e.musicName) {
            const uint32_t cls = MusicClass(e, d);
            // The lower class wins before nearness, so an emitter heard within its inner radius
            // beats a closer one that is only within its middle radius. At equal class and
            // distance the later emitter takes over.
            if (chosen < 0 || cls < chosenClass || (cls == chosenClass && d <= chosenD)) {
                chosen = int32_t(i);
                chosenD = d;
                chosenClass = cls;
            }
        }
    }
    const MapSoundEmitter& defaults = sound->defaults;
    if (sum < 1.0f && defaults.ambientName)
        Request(&sound->ambientGroup, -1, defaults.ambientName, 1.0f - sum);
    if (chosen >= 0) {
        const MapSoundEmitter& c = sound->emitters[uint32_t(chosen)];
        // Past the middle radius the default music rises towards the edge: with radii 20 and 30, a
        // squared distance of 500 gives (500 - 400) / (900 - 400) = 0.2. The divisor is above zero
        // because chosenD lies above middleSq and at most at outerSq.
        if (chosenD > c.middleSq) {
            if (defaults.musicName)
                Request(&sound->musicGroup, -1, defaults.musicName,
                        (chosenD - c.middleSq) / (c.outerSq - c.middleSq));
        } else {
            // Full up to the inner radius, then falling to silence at the middle one: radii 10 and
            // 20 at a squared distance of 250 give 150 / 300 = 0.5. Equal radii do not reach the
            // division.
            const float v = chosenD <= c.innerSq ? 1.0f : (c.middleSq - chosenD) / (c.middleSq - c.innerSq);
            Request(&sound->musicGroup, chosen, c.musicName, v);
        }
    } else if (defaults.musicName) {
        Request(&sound->musicGroup, -1, defaults.musicName, 1.0f);
    }
    UpdateGroup(&sound->ambientGroup, AMBIENT_TYPE);
    UpdateGroup(&sound->musicGroup, MUSIC_TYPE);
}

// Returns the full slot count even when it exceeds max, so a caller can tell that entries were
// left out. Volumes are the requested ones, before UpdateGroup's scaling.
uint32_t MapSoundGetSlots(const MapSound* sound, bool music, MapSoundSlotInfo* out, uint32_t max) {
    const MapSoundGroup& group = music ? sound->musicGroup : sound->ambientGroup;
    uint32_t n = 0;
    for (const MapSoundSlot& slot : group.slots) {
        if (n < max)
            out[n] = {slot.key, slot.name, slot.sound, slot.volume, slot.failed};
        ++n;
    }
    return n;
}

uint32_t MapSoundEmitterCount(const MapSound* sound) {
    return sound->emitters.Count();
}
