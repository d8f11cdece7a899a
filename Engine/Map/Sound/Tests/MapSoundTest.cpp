/*
 * Builds map sound chunks in memory, loads them and checks which sounds play for a given listener
 * position. A test fills in a Chunk, Build turns it into bytes, and Load hands these to
 * MapSoundLoad with a table of names. The load tests read one global count of held names, so a
 * sound that is not destroyed would upset later counts. The playback tests run on a muted sound
 * system, call MapSoundUpdate with a position and read keys and volumes back through Slots.
 */
#include "Engine/Map/Sound/MapSound.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using SndTest::GetFixtures;
using SndTest::SoundSystem;

struct Emitter {
    uint16_t ambient;
    uint16_t music;
    int32_t x;
    int32_t y;
    uint32_t inner;
    uint32_t middle;
    uint32_t outer;
};

// A stored map sound chunk.
struct Chunk {
    uint32_t signature = 0x6D736E64;
    uint32_t version = 2;
    uint16_t defaultAmbient = 0xFFFF;
    uint16_t defaultMusic = 0xFFFF;
    std::vector<Emitter> emitters;
    // Added to the stored count only, so a chunk can announce more emitters than follow: one
    // emitter with 60000 here stores 60001.
    int32_t extraCount = 0;
    bool end = true;

    template <class T>
    static void Put(std::string* out, T v) {
        out->append(reinterpret_cast<const char*>(&v), sizeof(v));
    }
    // The layout takes 16 bytes up to and including the count, 24 for each emitter and one closing
    // byte. Tests cut and patch the result at fixed offsets, so both must change together.
    std::string Build() const {
        std::string out;
        Put(&out, signature);
        Put(&out, version);
        out.push_back(0);
        Put(&out, defaultAmbient);
        Put(&out, defaultMusic);
        out.push_back(1);
        Put(&out, uint16_t(emitters.size() + extraCount));
        for (const Emitter& e : emitters) {
            Put(&out, e.ambient);
            Put(&out, e.music);
            Put(&out, e.x);
            Put(&out, e.y);
            // Stored inner, outer, middle.
            Put(&out, e.inner);
            Put(&out, e.outer);
            Put(&out, e.middle);
        }
        if (end)
            out.push_back(char(255));
        return out;
    }
};

std::vector<std::u16string> s_names = {u"a.mp3", u"b.mp3", u"c.mp3", u"d.mp3", u"e.mp3", u"f.mp3"};

// The pointer array ends with this call, and so do the names when a test passes a temporary list.
MapSound* Load(const std::string& bytes, const std::vector<std::u16string>& names = s_names) {
    std::vector<const char16_t*> pointers;
    for (const auto& name : names)
        pointers.push_back(name.c_str());
    return MapSoundLoad(uint32_t(bytes.size()), bytes.data(), pointers.data(), uint32_t(pointers.size()));
}

// Trims the list to the number of slots returned. Sorting by key makes comparisons independent of
// slot order and puts the default, key -1, first.
std::vector<MapSoundSlotInfo> Slots(const MapSound* sound, bool music) {
    std::vector<MapSoundSlotInfo> slots(16);
    slots.resize(MapSoundGetSlots(sound, music, slots.data(), 16));
    std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return slots;
}

TEST(MapSoundLoad, BadChunksGiveNullAndHoldNoNames) {
    // Applies one edit to a well-formed chunk. That chunk refers to names 0, 1 and 2, so a load
    // that fails late and keeps one shows up in the name count.
    auto chunk = [](auto edit) {
        Chunk c;
        c.defaultAmbient = 0;
        c.emitters = {{1, 2, 0, 0, 10, 20, 30}};
        edit(c);
        return c.Build();
    };
    // The unedited chunk is 41 bytes long. Cutting at 7 ends inside the version, cutting at 30
    // leaves 14 of the emitter's 24 bytes, and offset 8 is the byte before the defaults.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"short", chunk([](Chunk&) {}).substr(0, 7)},
        {"signature", chunk([](Chunk& c) { c.signature = 0x646E736D; })},
        {"version", chunk([](Chunk& c) { c.version = 1; })},
        {"default index", chunk([](Chunk& c) { c.defaultMusic = 6; })},
        {"emitter index", chunk([](Chunk& c) { c.emitters[0].music = 99; })},
        {"count past the end", chunk([](Chunk& c) { c.extraCount = 60000; })},
        {"cut emitter", chunk([](Chunk& c) { c.end = false; }).substr(0, 30)},
        {"no end", chunk([](Chunk& c) { c.end = false; })},
        {"tag", chunk([](Chunk&) {}).replace(8, 1, 1, '\x01')},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(nullptr, Load(bytes)) << name;
        EXPECT_EQ(0u, MapSoundNameCount()) << name;
    }
    EXPECT_EQ(nullptr, MapSoundLoad(0, nullptr, nullptr, 0));
}

TEST(MapSoundLoad, GoodEmittersAreKeptAndNamesShared) {
    Chunk c;
    c.defaultAmbient = 0;
    c.defaultMusic = 1;
    c.emitters = {
        {0, 0xFFFF, 0, 0, 10, 20, 30},  // kept
        {2, 3, 5, 5, 0, 20, 30},        // no inner radius
        {2, 3, 5, 5, 25, 20, 30},       // inner past middle
        {2, 3, 5, 5, 10, 40, 30},       // middle past outer
        {2, 3, -5, 7, 30, 30, 30},      // all equal: kept
    };
    MapSound* sound = Load(c.Build());
    ASSERT_NE(nullptr, sound);
    // Emitters with a zero inner radius or radii out of order are dropped without failing the
    // load.
    EXPECT_EQ(2u, MapSoundEmitterCount(sound));
    EXPECT_EQ(4u, MapSoundNameCount());  // a, b, c, d, once each
    MapSound* again = Load(c.Build());
    EXPECT_EQ(4u, MapSoundNameCount());
    MapSoundDestroy(again);
    MapSoundDestroy(sound);
    EXPECT_EQ(0u, MapSoundNameCount());
}

class MapSounds : public ::testing::Test {
protected:
    MapSounds() : system(SND_DEVICE_MUTE, true) {
        system.Start();
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
    }
    SoundSystem system;
};

TEST_F(MapSounds, AmbienceFollowsDistanceAndFillsWithTheDefault) {
    Chunk c;
    c.defaultAmbient = 5;
    c.emitters = {{0, 0xFFFF, 0, 0, 10, 20, 30}, {1, 0xFFFF, 1000, 0, 30, 30, 30}};
    MapSound* sound = Load(c.Build());
    ASSERT_NE(nullptr, sound);
    struct Case {
        float x;
        std::vector<std::pair<int32_t, float>> slots;
    };
    // Between inner and outer the volume falls with the squared distance: at x = 20 it is (900 -
    // 400) / 800 = 0.625, and the default fills the other 0.375. At exactly 30 the emitter keeps a
    // slot at volume 0; at 31 it has none. The second emitter's equal radii would make that
    // formula divide by zero.
    for (const Case& k : {
             Case{0, {{0, 1.0f}}},
             Case{9.99f, {{0, 1.0f}}},
             Case{20, {{-1, 1.0f - 500.0f / 800.0f}, {0, 500.0f / 800.0f}}},
             Case{30, {{-1, 1.0f}, {0, 0.0f}}},  // at the outer radius: silent
             Case{31, {{-1, 1.0f}}},
             // Inner radius equal to outer: heard inside, silent (not undefined) at the edge.
             Case{1000 - 29.0f, {{1, 1.0f}}},
             Case{1000 - 30.0f, {{-1, 1.0f}, {1, 0.0f}}},
         }) {
        MapSoundUpdate(sound, {k.x, 0, 0});
        const std::vector<MapSoundSlotInfo> slots = Slots(sound, false);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(k.slots.size(), slots.size()) << k.x;
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(k.slots[i].first, slots[i].key) << k.x;
            EXPECT_NEAR(k.slots[i].second, slots[i].volume, 1e-5f) << k.x;
            EXPECT_FALSE(std::isnan(slots[i].volume));
        }
    }
    MapSoundDestroy(sound);
}

TEST_F(MapSounds, FourLoudestOfThisFrameKeepPlaying) {
    // Inner 10, outer 110: volume (12100 - d) / 12000.
    auto at = [](float v) { return int32_t(std::lround(std::sqrt(12100.0f - v * 12000.0f))); };
    Chunk c;
    // Emitter positions are integers, so the distances are rounded: 0.9 needs sqrt(1300), about
    // 36, which gives back (12100 - 1296) / 12000, about 0.9003.
    const float volumes[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    for (uint16_t i = 0; i < 5; ++i)
        c.emitters.push_back({i, 0xFFFF, at(volumes[i]), 0, 10, 60, 110});
    c.emitters.push_back({5, 0xFFFF, 5000, 0, 10, 60, 110});
    MapSound* sound = Load(c.Build());
    ASSERT_NE(nullptr, sound);
    // One slot from an earlier frame.
    MapSoundUpdate(sound, {5000, 0, 0});
    ASSERT_EQ(1u, Slots(sound, false).size());
    MapSoundUpdate(sound, {0, 0, 0});
    std::set<int32_t> keys;
    for (const MapSoundSlotInfo& slot : Slots(sound, false))
        keys.insert(slot.key);
    EXPECT_EQ((std::set<int32_t>{0, 1, 2, 4}), keys);
    // Switching ambience off stops and forgets its sounds.
    MapSoundEnable(sound, true, false);
    EXPECT_TRUE(Slots(sound, false).empty());
    MapSoundUpdate(sound, {0, 0, 0});
    EXPECT_TRUE(Slots(sound, false).empty());
    MapSoundDestroy(sound);
}

TEST_F(MapSounds, MusicComesFromTheNearestClassOrTheDefault) {
    Chunk c;
    c.defaultMusic = 5;
    // Emitter 0 far but in its inner circle class; emitter 1 near.
    c.emitters = {{0xFFFF, 0, 0, 0, 100, 200, 300}, {0xFFFF, 1, 50, 0, 10, 20, 30}};
    MapSound* sound = Load(c.Build());
    ASSERT_NE(nullptr, sound);
    struct Case {
        float x;
        int32_t key;
        float volume;
    };
    // The class is the ring the listener stands in. At -150 emitter 0 lies between inner 100 and
    // middle 200, giving 17500 / 30000, about 0.583. At -250 it is past the middle, so the default
    // plays instead at 22500 / 50000 = 0.45. One music slot is expected each time.
    for (const Case& k : {
             Case{50, 1, 1.0f},  // both class 0: the later, nearer one
             Case{-150, 0, (40000.0f - 22500.0f) / 30000.0f},
             Case{-250, -1, (62500.0f - 40000.0f) / 50000.0f},  // past the middle: the default rises
             Case{-400, -1, 1.0f},
         }) {
        MapSoundUpdate(sound, {k.x, 0, 0});
        const std::vector<MapSoundSlotInfo> slots = Slots(sound, true);
        ASSERT_EQ(1u, slots.size()) << k.x;
        EXPECT_EQ(k.key, slots[0].key) << k.x;
        EXPECT_NEAR(k.volume, slots[0].volume, 1e-5f) << k.x;
    }
    // The first flag governs music and the second ambience; the ambience test above passes them
    // the other way round.
    MapSoundEnable(sound, false, true);
    EXPECT_TRUE(Slots(sound, true).empty());
    MapSoundDestroy(sound);
}

TEST_F(MapSounds, OverlappingFullEmittersShareTheLevel) {
    const std::u16string a = system.File("a.mp3", GetFixtures().loopMono);
    const std::u16string b = system.File("b.mp3", GetFixtures().loopMono);
    Chunk c;
    c.defaultAmbient = 2;
    c.emitters = {{0, 0xFFFF, 0, 0, 10, 20, 30}, {1, 0xFFFF, 5, 0, 10, 20, 30}};
    MapSound* sound = Load(c.Build(), {a, b, u"/nonexistent/default.mp3"});
    ASSERT_NE(nullptr, sound);
    auto playing = [&] {
        std::vector<int32_t> volumes;
        for (auto* buffer : system.recorder->Buffers()) {
            const auto snapshot = system.recorder->Snapshot(buffer);
            if (snapshot.playing)
                volumes.push_back(snapshot.volume);
        }
        return volumes;
    };
    ASSERT_TRUE(system.PumpUntil(
        [&] {
            MapSoundUpdate(sound, {2, 0, 0});
            return playing().size() == 2;
        },
        5));
    MapSoundUpdate(sound, {2, 0, 0});
    system.Frame(5);
    EXPECT_EQ(2u, Slots(sound, false).size());  // no default: the sum is 2
    // The listener is 2 and 3 units from the emitters, inside both inner radii, so each volume of
    // 1 is divided by the sum of 2.
    for (int32_t volume : playing())
        EXPECT_EQ(SndVolumeToDb(0.5f) + SndGetTypeAttenuation(0), volume);
    MapSoundDestroy(sound);
}

}  // namespace
