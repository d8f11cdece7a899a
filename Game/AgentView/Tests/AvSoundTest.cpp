// Agent sounds: which file each event plays, with which flags and script parameters, in which
// order, and the strike memory's crowd sound. The sound system's calls are recorded in order; one
// test hands them to the sound system itself.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Random.h"
#include "Game/AgentView/AvSound.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Testing/ModelPackWriter.h"
#include "Testing/SoundSystem.h"
#include "Testing/TempArchive.h"

#include <cmath>

#include <sstream>

namespace {

// Checks the agent sound code in two ways. In the AvSound tests, RecordingProcs swaps the sound
// system's entry points for functions that append SoundCall entries to the running test's list, so
// files, flags, parameters and order can be compared; a field that a call does not use stays zero.
// The AvSoundPeer tests install no such functions: sounds go from a temporary archive through the
// sound system to a muted, recorded device. In both fixtures AvSoundInit follows the world's setup
// and AvSoundShutdown comes before its teardown.
struct SoundCall {
    std::string what;
    uint32_t file = 0;  // archive file id of the path
    uint32_t flags = 0;
    SndVec3 at = {};
    uint32_t key = 0;
    int32_t value = 0;
};
// Points at the running test's `calls` between SetUp and TearDown and is null otherwise, so the
// recording functions may run only in that span.
std::vector<SoundCall>* s_calls = nullptr;
// The quality preset reported to the sound code. SetUp puts it back to 2, so a test that changes
// it does not affect the next.
int32_t s_preset = 2;
// Source of made-up handles: each play that returns one adds 16, so they are distinct and not
// null. The recording functions do not look inside them.
uintptr_t s_next = 0x1000;

// The lambdas capture nothing, so they can serve as plain function pointers; that is why they
// reach the list and the preset through the statics above.
AvSoundProcs RecordingProcs() {
    AvSoundProcs p{};
    p.play3d = [](const char16_t* name, uint32_t flags, const SndVec3& at, float) {
        s_calls->push_back({"play", ExtractArchiveFileId(name), flags, at});
        // A play with SND_FLAG_NO_HANDLE returns null, so such a sound has nothing to set
        // parameters on, start or close. It shows up as a single call.
        return (flags & SND_FLAG_NO_HANDLE) ? HSound(nullptr) : reinterpret_cast<HSound>(s_next += 16);
    };
    p.setParam = [](HSound, uint32_t key, int32_t value) {
        s_calls->push_back({"param", 0, 0, {}, key, value});
    };
    p.start = [](HSound) { s_calls->push_back({"start"}); };
    p.close = [](HSound) { s_calls->push_back({"close"}); };
    p.qualityPreset = [] { return s_preset; };
    return p;
}

class AvSound : public AvTest::AvCharPlayWorld {
protected:
    // The recording functions go in before AvSoundInit, so nothing reaches a real sound system
    // even during initialisation.
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        s_calls = &calls;
        s_preset = 2;
        const AvSoundProcs p = RecordingProcs();
        AvSoundSetProcs(&p);
        AvSoundInit();
    }
    // The sound code shuts down while the recording functions and the list still exist; s_calls is
    // cleared only after the functions have been taken out.
    void TearDown() override {
        AvSoundShutdown();
        AvSoundSetProcs(nullptr);
        s_calls = nullptr;
        AvCharPlayWorld::TearDown();
    }
    // Returns the files played since the last clear and then empties the whole list, parameter and
    // start calls included. Look at flags or order before calling it.
    std::vector<uint32_t> PlayedFiles() {
        std::vector<uint32_t> out;
        for (const SoundCall& c : calls)
            if (c.what == "play")
                out.push_back(c.file);
        calls.clear();
        return out;
    }
    // A model that names archive sound files under slots.
    HModel SlotModel(const std::string& name, const std::vector<std::pair<uint32_t, uint32_t>>& slotFiles) {
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{1}});
        for (const auto& [slot, file] : slotFiles) {
            // An archive path is two characters and a terminator; only the two characters go into
            // the model's list.
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            w.soundPaths.push_back(std::u16string(path, 2));
            // A row holds the path's index, a zero and the slot. The path is pushed first, so
            // size() - 1 is its index.
            w.soundRows.push_back({uint32_t(w.soundPaths.size() - 1), 0, slot});
        }
        // Rows are put in ascending slot order. Rows with equal slots may end up in either order,
        // so a test with two files in one slot must accept both.
        std::sort(w.soundRows.begin(), w.soundRows.end(),
                  [](const auto& a, const auto& b) { return a[2] < b[2]; });
        return Load(WriteModel(name, w));
    }
    const Vec3 at = {10, 20, -5};
    std::vector<SoundCall> calls;
};

TEST_F(AvSound, StrikesPlayTheirKindsFileForTheTarget) {
    struct Case {
        uint32_t kind, target, file;
    };
    const Case cases[] = {
        {1, 0x1, 79815},    {1, 0x40, 79839},    {1, 0x200, 79839}, {2, 0x80, 78522},
        {4, 0x100, 175311}, {7, 0x200, 79085},   {6, 0x10, 205679}, {8, 0x1, 111858},
        {11, 0x4, 107738},  {14, 0x200, 111860}, {3, 0x400, 0},  // a bit past the table: kinds 1 to 7 have no
                                                                 // default
    };
    for (const Case& c : cases) {
        // A file of 0 in the table means that nothing may be played. PlayedFiles empties the list,
        // so each case starts clean.
        AvSoundPlayStrike(nullptr, c.kind, c.target, at, 0, false, false, false);
        EXPECT_EQ(PlayedFiles(), c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{})
            << c.kind << " " << c.target;
    }
}

// With the three switches on there are five calls: play, two parameters, start, close. With them
// off there are three, so the parameters are left out rather than sent as 0, and the flags lose
// 0x2000. The parameters must come between play and start, or the sound would begin without them.
TEST_F(AvSound, AStrikeIsPlayedWithAHandleItsParametersSetThenStarted) {
    AvSoundPlayStrike(nullptr, 2, 0x2, at, 0, true, true, true);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].what, "play");
    EXPECT_EQ(calls[0].file, 111855u);
    EXPECT_EQ(calls[0].flags, 0x2001u);
    EXPECT_EQ(calls[0].at.x, 10.0f);
    EXPECT_EQ(calls[1].key, 0xD2064289u);
    EXPECT_EQ(calls[2].key, 0xD204D98Eu);
    EXPECT_EQ(calls[1].value, 1);
    EXPECT_EQ(calls[3].what, "start");
    EXPECT_EQ(calls[4].what, "close");
    calls.clear();
    AvSoundPlayStrike(nullptr, 2, 0x2, at, 0, false, false, false);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].flags, 0x1u);
}

// Kind 0 asks the striker's model: the first of the target bit's two slots that has a file, then
// the general slot, then kind 3's file.
TEST_F(AvSound, KindZeroStrikesPlayTheStrikersOwnSounds) {
    // Each model lacks one more of the slots than the one before: 9001 is the first choice, 9002
    // the second and 9003 the general one. The last has no rows and falls through to 78981.
    HModel both = SlotModel("both.mdl", {{0x301369CE, 9001}, {0x314AC299, 9002}, {0x371374D6, 9003}});
    HModel second = SlotModel("second.mdl", {{0x314AC299, 9002}, {0x371374D6, 9003}});
    HModel general = SlotModel("general.mdl", {{0x371374D6, 9003}});
    HModel none = SlotModel("none.mdl", {});
    AvSoundPlayStrike(both, 0, 0x1, at, 0, false, false, false);
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>{9001});
    AvSoundPlayStrike(second, 0, 0x1, at, 0, false, false, false);
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>{9002});
    AvSoundPlayStrike(general, 0, 0x1, at, 0, false, false, false);
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>{9003});
    AvSoundPlayStrike(none, 0, 0x4, at, 0, false, false, false);
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>{78981});
}

TEST_F(AvSound, OneTargetBitDrawsNoRandomValueAndSeveralAreEquallyLikely) {
    // The seed's first value is noted and the seed set again. If the strike drew a value, the next
    // RandomUnsigned would return the second one and the comparison would fail.
    RandomSeed(7, 11);
    const uint32_t first = RandomUnsigned();
    RandomSeed(7, 11);
    AvSoundPlayStrike(nullptr, 1, 0x8, at, 0, false, false, false);
    EXPECT_EQ(RandomUnsigned(), first);
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>{79828});
    std::map<uint32_t, uint32_t> seen;
    for (uint32_t i = 0; i < 300; ++i) {
        AvTriggerTick(20.0f);  // no crowd sound in between
        // Three bits are set, so each file is expected about 100 times in 300 strikes. The bound
        // of 60 leaves wide room for chance, and the fixed seed above makes the run repeatable.
        AvSoundPlayStrike(nullptr, 1, 0x1 | 0x20 | 0x100, at, 0, false, false, false);
        for (uint32_t f : PlayedFiles())
            ++seen[f];
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [file, n] : seen)
        EXPECT_GT(n, 60u) << file;
}

// Sixteen strikes within the memory's six seconds may add the kind's crowd sound (one chance in
// six); the fifteenth never does; twelve quiet seconds forget them.
TEST_F(AvSound, ADenseFightAddsACrowdSoundNowAndThen) {
    // Looks for a seed whose first value is divisible by 6, the one chance in six that adds the
    // crowd sound. The seed is then set again, because the search itself used up that value.
    uint32_t seed = 1;
    for (;; ++seed) {
        RandomSeed(seed, 3);
        if (RandomUnsigned() % 6 == 0)
            break;
    }
    RandomSeed(seed, 3);
    // Fifteen strikes at 0.3 s take 4.5 s and the sixteenth falls at 4.8 s, all within six
    // seconds. Each has one target bit and so draws no random value, which keeps the seed's first
    // value for the sixteenth.
    for (uint32_t i = 0; i < 15; ++i) {
        AvTriggerTick(0.3f);
        AvSoundPlayStrike(nullptr, 2, 0x1, at, 0, false, false, false);
    }
    EXPECT_EQ(PlayedFiles(), std::vector<uint32_t>(15, 78310));
    EXPECT_EQ(AvSoundStrikeTotal(), 15u);
    AvTriggerTick(0.3f);
    AvSoundPlayStrike(nullptr, 2, 0x1, at, 0, false, false, false);
    // The list was emptied above, so the first call is now the crowd sound, played ahead of the
    // strike's own file. Its flags must be read before PlayedFiles clears the list again.
    EXPECT_EQ(calls[0].flags, 0x41u);
    EXPECT_EQ(PlayedFiles(), (std::vector<uint32_t>{78952, 78310}));
    AvTriggerTick(12.0f);
    AvSoundPlayStrike(nullptr, 2, 0x1, at, 0, false, false, false);
    EXPECT_EQ(AvSoundStrikeTotal(), 1u);
}

TEST_F(AvSound, OldBucketsLeaveTheStrikeMemory) {
    // Ten strikes land in one bucket. The total here stays at 11 or less, below the sixteen that
    // could bring a crowd sound.
    for (uint32_t i = 0; i < 10; ++i)
        AvSoundPlayStrike(nullptr, 1, 0x1, at, 0, false, false, false);
    AvTriggerTick(4.6f);  // three buckets on: the first one still counts
    AvSoundPlayStrike(nullptr, 1, 0x1, at, 0, false, false, false);
    EXPECT_EQ(AvSoundStrikeTotal(), 11u);
    // At 6.1 s the first ten have left. The strike made at 4.6 s still counts, and with the new
    // one the total is 2.
    AvTriggerTick(1.5f);  // now it leaves
    AvSoundPlayStrike(nullptr, 1, 0x1, at, 0, false, false, false);
    EXPECT_EQ(AvSoundStrikeTotal(), 2u);
}

// The slot is a base chosen by tile type plus an offset chosen by kind, and foot 1 adds 0x8A:
// 0xD5197425 + 0x8A = 0xD51974AF. Tile types 0 and 13 lie outside the range and give 0, meaning no
// slot.
TEST_F(AvSound, FootstepSlotsFollowTileKindAndFoot) {
    struct Case {
        uint32_t tile, kind, foot, slot;
    };
    const Case cases[] = {
        {1, 1, 0, 0xD5197425},
        {1, 1, 1, 0xD51974AF},
        {1, 0, 0, 0xD5197425 + 0x211},
        {1, 2, 0, 0xD5197425 + 0x211},
        {2, 3, 0, 0x3634EAA8 - 0x211},
        {12, 3, 0, 0x3634EAA8 - 0x211},
        {11, 7, 1, 0xE5AC3288 - 0x16BB + 0x8A},
        {12, 10, 1, 0x3634EAA8 + 0xC66 + 0x8A},
        {13, 1, 0, 0},
        {0, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvSoundFootstepSlot(c.tile, c.kind, c.foot), c.slot)
            << c.tile << " " << c.kind << " " << c.foot;
    HModel model = SlotModel("feet.mdl", {{0xD5197425, 9101}, {0xD51974AF, 9102}});
    // AvSoundPlayFootstep takes foot, kind, tile, the reverse of AvSoundFootstepSlot's tile, kind,
    // foot. Swapped arguments would still compile, as these are all plain integers.
    AvSoundPlayFootstep(model, 1, 1, 1, at, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, 9102u);
    // The followed character's step adds 0x2000 to the flags. The step is a single call, with no
    // parameters, start or close after it.
    EXPECT_EQ(calls[0].flags, 0x2041u);
    calls.clear();
    // Tile type 0 (the map's surface types 1 to 3) and 13 play nothing.
    AvSoundPlayFootstep(model, 0, 1, 0, at, false);
    AvSoundPlayFootstep(model, 0, 1, 13, at, false);
    EXPECT_TRUE(calls.empty());
}

// The lowest set bit wins: 0x60 holds 0x20 and 0x40 and plays 230139, the file of 0x20. Preset 2
// plays steps for others too, preset 1 only for the followed character, and preset 0 none even
// then. A bit without a file in its group, such as 0x8 in group 1, is silent.
TEST_F(AvSound, ArmourStepsPlayTheFirstBitOfTheirGroupByQuality) {
    struct Case {
        int32_t preset;
        bool followed;
        uint32_t group, bits, file;
    };
    const Case cases[] = {
        {2, false, 0, 0x40, 230073}, {2, false, 0, 0x60, 230139}, {2, false, 1, 0x202, 230029},
        {2, false, 1, 0x8, 0},       {2, false, 2, 0x20, 0},      {1, false, 0, 0x20, 0},
        {1, true, 0, 0x20, 230139},  {0, true, 0, 0x20, 0},
    };
    for (const Case& c : cases) {
        s_preset = c.preset;
        AvSoundPlayArmorStep(c.group, c.bits, at, c.followed);
        EXPECT_EQ(PlayedFiles(), c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{})
            << c.preset << " " << c.group << " " << c.bits;
    }
}

TEST_F(AvSound, AnArrowsFlightSoundsNearItsEndForItsTime) {
    struct Case {
        float time;
        int32_t param;
    };
    // A time of 0.5 gives 280, while 0.3 gives 100. NaN must also give 100: it compares false with
    // everything, so a careless clamp could let it through to the integer conversion.
    for (const Case& c : {Case{0.3f, 100}, Case{0.5f, 280}, Case{std::nanf(""), 100}}) {
        AvSoundPlayArrowFlight(c.time, Vec3{0, 0, 0}, Vec3{100, 200, -10}, false);
        ASSERT_EQ(calls.size(), 4u);
        EXPECT_EQ(calls[0].file, 301114u);
        EXPECT_EQ(calls[0].flags, 0x1u);
        // The sound sits nine tenths of the way along the path: from 0 to 100 that is x = 90, and
        // from 0 to 200 it is y = 180.
        EXPECT_FLOAT_EQ(calls[0].at.x, 90.0f);
        EXPECT_FLOAT_EQ(calls[0].at.y, 180.0f);
        EXPECT_EQ(calls[1].key, 0xF604410Cu);
        EXPECT_EQ(calls[1].value, c.param) << c.time;
        EXPECT_EQ(calls[2].what, "start");
        calls.clear();
    }
}

TEST_F(AvSound, AScriptedHitNamesWeaponArmourAndTheThirdValue) {
    // The six calls are play, three parameters, start and close. The mask 0x240 has bits 6 and 9
    // set and its parameter comes out as 9. The third value is 9 as well, so the key on calls[3]
    // is what tells the two apart.
    AvSoundPlayHitScript(5, 0x240, 9, at, true);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].file, 276806u);
    EXPECT_EQ(calls[0].flags, 0x2001u);
    EXPECT_EQ(calls[1].key, 0x590BA63Du);
    EXPECT_EQ(calls[1].value, 5);
    EXPECT_EQ(calls[2].value, 9);
    EXPECT_EQ(calls[3].key, 0x590BC668u);
    EXPECT_EQ(calls[3].value, 9);
}

TEST_F(AvSound, ModelSoundsAndItemKinds) {
    // Two files share one slot, and a play picks one of them at random. Forty plays make it very
    // unlikely that either is missed.
    HModel model = SlotModel("impact.mdl", {{0x300F0AA8, 9201}, {0x300F0AA8, 9202}});
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 40; ++i) {
        AvSoundPlayModelSound(model, 0, at, false);
        for (uint32_t f : PlayedFiles())
            seen.insert(f);
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{9201, 9202}));
    // Neither a null model nor a sound index the model has no row for may reach the play function;
    // the empty list below covers both.
    EXPECT_EQ(AvSoundPlayModelSound(nullptr, 0, at, false), nullptr);
    AvSoundPlayModelSound(model, 1, at, false);
    EXPECT_TRUE(calls.empty());
    // Pairs of item type and strike kind. Types 7 and 13 share kind 10, and types without an entry
    // of their own, here 0 and 99, come out as kind 3.
    const uint32_t kinds[][2] = {{3, 9},  {4, 12},  {5, 13},  {6, 8}, {7, 10},
                                 {8, 14}, {11, 11}, {13, 10}, {0, 3}, {99, 3}};
    for (const auto& k : kinds)
        EXPECT_EQ(AvSoundKindFromItemType(k[0]), k[1]) << k[0];
}

}  // namespace

// ---- Through the sound system ----

namespace {

// The sound system outlives the view world (its end wants the world's event context gone).
struct SoundSystemFirst {
    Testing::SoundSystem sound{SND_DEVICE_MUTE, true};
};

// The base order carries the lifetime rule: bases are built in the order listed and destroyed in
// reverse, so the sound system exists before the world and goes after it. Swapping the two would
// break that.
class AvSoundPeer : protected SoundSystemFirst, public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        sound.StartHearingEverything();
        // One second of a mono sine tone at 22050 samples a second, encoded to MP3 so that the
        // sound system has a real file to decode.
        std::vector<int16_t> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.06));
        const std::string mp3 = Testing::LameMp3(sound.dir, samples, 22050, 1, "-m m -b 64");
        ASSERT_FALSE(mp3.empty()) << "lame";
        ASSERT_TRUE(archive.Ok());
        // 78310 is the file that a kind 2 strike on target 0x1 plays, so the archive must hold it
        // under exactly this id.
        archive.Put(78310, mp3);
        AvSoundInit();
    }
    void TearDown() override {
        AvSoundShutdown();
        AvCharPlayWorld::TearDown();
    }
    // Lists the device buffers playing right now. The pointers belong to the recorder, so fetch
    // the list afresh after pumping instead of keeping it.
    std::vector<Testing::SoundRecorder::Buffer*> Playing() {
        std::vector<Testing::SoundRecorder::Buffer*> out;
        for (auto* buffer : sound.recorder->Buffers())
            if (buffer->playing)
                out.push_back(buffer);
        return out;
    }
    Testing::TempArchive archive;
};

// A strike's file comes from the archive by its id and plays positioned on the device, the
// followed character's with priority; the handle is closed at once and the sound plays on.
TEST_F(AvSoundPeer, AStrikePlaysItsArchiveFileOnTheDevice) {
    AvSoundPlayStrike(nullptr, 2, 0x1, Vec3{30, 0, 0}, 0, true, true, true);
    // Sound reaches the device only as the system is pumped, so the test pumps until one buffer
    // plays or the limit runs out.
    ASSERT_TRUE(sound.PumpUntil([&] { return Playing().size() == 1; }, 5));
    const SndPlayInfo& play = Playing()[0]->lastPlay;
    EXPECT_TRUE(play.flags & SND_FLAG_3D);
    EXPECT_TRUE(play.flags & SND_FLAG_PRIORITY);
    EXPECT_FLOAT_EQ(play.position.x, 30.0f);
}

// A footfall plays the file its model names for that foot: the packed model, as the download
// delivers it, carries a sound slot row per foot in its skeleton and the files' paths in its
// sound path list; expanded into the archive and loaded, the left foot's step plays the short
// wave and the right foot's the long one, each from the archive onto the device.
TEST_F(AvSoundPeer, AFootfallPlaysTheFileItsModelNamesForThatFoot) {
    constexpr uint32_t MODEL = 0x5EE7, LEFT = 9101, RIGHT = 9102;
    auto tone = [&](uint32_t count) {
        std::vector<int16_t> samples(count);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(6000.0 * std::sin(double(i) * 0.09));
        return Testing::LameMp3(sound.dir, samples, 22050, 1, "-m m -b 64");
    };
    // A quarter of a second and two seconds: lengths far enough apart that the byte count alone
    // shows which file was played.
    const std::string shortStep = tone(22050 / 4), longStep = tone(22050 * 2);
    ASSERT_FALSE(shortStep.empty() || longStep.empty()) << "lame";
    archive.Put(LEFT, shortStep);
    archive.Put(RIGHT, longStep);
    std::vector<std::u16string> paths;
    for (const uint32_t file : {LEFT, RIGHT}) {
        char16_t path[3];
        MakeArchiveFilePath(file, path);
        paths.push_back(std::u16string(path, 2));
    }
    // Stone (tile type 1), a walk: the left foot's slot, then the right's.
    const uint32_t left = AvSoundFootstepSlot(1, 1, 0), right = AvSoundFootstepSlot(1, 1, 1);
    // The skeleton rows below list the left slot first; this confirms that they are in ascending
    // slot order, as SlotModel's rows are.
    ASSERT_LT(left, right);
    // The first number of each sound row is an index into `paths`, so the left slot points at LEFT
    // and the right slot at RIGHT. Changing the order of `paths` would swap the feet.
    const Testing::Bytes packed = Testing::PackContainer(
        2, {{3000, Testing::PackedGeometry({Testing::PackedGrid(1, 0)}, 0, 0)},
            {3001, Testing::PackedSkeletonEvents({{0, 0, 0}}, {}, {{11, {}}}, {{0, 0, left}, {1, 0, right}})},
            {3003, Testing::PackedTexNames()},
            {3004, Testing::PackedSoundNames(paths)}});
    // The packed model is expanded into the archive under MODEL, so this must succeed before Load
    // can find it by path.
    ASSERT_TRUE(MdlBloat(MODEL, uint32_t(packed.size()), packed.data(), nullptr));
    char16_t modelPath[3];
    MakeArchiveFilePath(MODEL, modelPath);
    HModel model = Load(std::u16string(modelPath, 2));
    ASSERT_NE(model, nullptr);
    struct Step {
        uint32_t foot;
        size_t minBytes, maxBytes;  // of 16-bit mono samples at 22050 a second
    };
    // At two bytes a sample the short step is about 11,000 bytes and the long one 88,200. The
    // ranges, 2,756 to 22,050 and 66,150 to 110,250, allow for encoder padding and do not overlap,
    // so the wrong foot's file fails.
    for (const Step& step : {Step{0, 22050 / 8, 22050}, Step{1, 22050 * 3, 22050 * 5}}) {
        SCOPED_TRACE(step.foot);
        // Buffers from the previous step are stopped first; otherwise the wait for exactly one
        // playing buffer could be met by the old sound.
        for (auto* buffer : sound.recorder->Buffers())
            sound.recorder->StopPlaying(buffer);
        AvSoundPlayFootstep(model, step.foot, 1, 1, Vec3{0, 0, 0}, false);
        ASSERT_TRUE(sound.PumpUntil([&] { return Playing().size() == 1; }, 5));
        const size_t bytes = sound.recorder->Data(Playing()[0]).size();
        EXPECT_GE(bytes, step.minBytes);
        EXPECT_LE(bytes, step.maxBytes);
    }
}

}  // namespace
