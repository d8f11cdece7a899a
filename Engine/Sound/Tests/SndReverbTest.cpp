/*
 * Checks how environments requested by scripts are blended into the reverb sent to the device, and
 * how blocked lines of sight muffle sounds. The first fixture loads two environments from a file,
 * plays scripts that request them, moves the listener from frame to frame and reads the last
 * reverb the recorder saw. The occlusion fixture builds on it but calls the occlusion update
 * directly, with a fake line-of-sight function. The loaded environments and that function are
 * global to the engine, so the fixture clears them when a test ends.
 */
#include "Engine/Sound/Tests/SndTestUtil.h"
#include "Testing/SoundScriptAsm.h"

#include <cmath>
#include <cstring>

namespace {

using SndTest::SoundSystem;

// zeta comes before alpha, so file order and alphabetical order would give different indexes. Its
// decay time of 25 lies above the 20.1 a blend allows, and keys left out take default values.
constexpr const char* TWO_ROOMS =
    "[zeta]\nRoomEffect=-500\nDecayTime=25\nReflectionsPan=0.5, -0.25, 1\nReverb=300\n"
    "[alpha]\nReverb=-300\nReverbDelay=0.05\n";

class SndReverb : public ::testing::Test {
protected:
    SndReverb() : system(SND_DEVICE_MUTE, true) {}
    ~SndReverb() override {
        SndSetLineOfSight(nullptr);
        SndLoadEaxFile(nullptr);
    }
    void Start(const char* eax = TWO_ROOMS) {
        const std::u16string path = system.File("eax.ini", eax);
        ASSERT_TRUE(SndLoadEaxFile(path.c_str()));
        system.Start();
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
            SndSetTypeVolume(type, 1.0f);
        SndSetEaxEnabled(true);
    }
    // A script that asks for an environment and then waits.
    HSound Request(int32_t index, uint32_t flags = 0) {
        Testing::SoundScriptAsm code;
        // The long wait keeps the script, and with it the request, alive through the frames that
        // follow.
        code.Push(index).Op(29).Push(100000).Op(11);
        const std::u16string path = system.File("room" + std::to_string(index) + ".snd", code.Build());
        return SndPlay(path.c_str(), flags);
    }
    // Frames with the listener moving, so the listener pass runs the blend.
    void Frames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            ++step;
            SndSetListener({float(step), 0, 0}, {0, 1, 0});
            system.Frame(300);
        }
    }
    bool ScriptsStarted(uint32_t count) {
        return system.PumpUntil([&] { return SndGetStat(2) == count; }, 5);
    }

    SoundSystem system;
    uint32_t step = 0;
};

TEST_F(SndReverb, EnvironmentsComeInFileOrderWithDefaults) {
    Start();
    ASSERT_EQ(2u, SndReverbEnvCount());
    const SndReverbEnv& zeta = *SndReverbGetEnv(0);
    const SndReverbEnv& alpha = *SndReverbGetEnv(1);
    EXPECT_EQ(-500, zeta.room);
    EXPECT_FLOAT_EQ(25.0f, zeta.decayTime);  // clamped only when blended
    EXPECT_FLOAT_EQ(-0.25f, zeta.reflectionsPan[1]);
    EXPECT_FLOAT_EQ(1.0f, zeta.reflectionsPan[2]);
    EXPECT_FLOAT_EQ(0.011f, zeta.reverbDelay);
    EXPECT_EQ(-300, alpha.reverb);
    EXPECT_EQ(-1000, alpha.room);
    EXPECT_FLOAT_EQ(1.0f, alpha.reverbPan[0]);
    EXPECT_FLOAT_EQ(-5.0f, alpha.airAbsorptionHF);

    Testing::LogCapture log;
    EXPECT_FALSE(SndLoadEaxFile(u"/nonexistent/eax.ini"));
    EXPECT_TRUE(log.Contains("Sound: Failed to load eax init file /nonexistent/eax.ini"));
    EXPECT_FALSE(SndLoadEaxFile(nullptr));
    EXPECT_EQ(0u, SndReverbEnvCount());
}

TEST_F(SndReverb, OneFullRequesterGivesItsEnvironmentOnce) {
    Start();
    HSound room = Request(0);
    ASSERT_TRUE(ScriptsStarted(1));
    Frames(3);
    SndReverbEnv expected = *SndReverbGetEnv(0);
    expected.decayTime = 20.1f;
    const SndReverbEnv got = system.recorder->LastReverb();
    // Compares the whole struct byte by byte: apart from the limited decay time, a single
    // requester at full volume must give back its environment unchanged.
    EXPECT_EQ(0, std::memcmp(&expected, &got, sizeof(got)));
    // Unchanged blends are not sent again.
    const size_t calls = system.recorder->CountCalls("SetReverb");
    Frames(5);
    EXPECT_EQ(calls, system.recorder->CountCalls("SetReverb"));
    SndCloseHandle(room);
}

TEST_F(SndReverb, QuietAndBadRequestersAddLittleOrNothing) {
    Start();
    // Type 1 at volume 0: level -10000, weight 10^-5.
    SndSetTypeVolume(1, 0.0f);
    HSound quiet = Request(1, 1);
    ASSERT_TRUE(ScriptsStarted(1));
    Frames(3);
    const SndReverbEnv got = system.recorder->LastReverb();
    EXPECT_EQ(-10000, got.reverb);
    EXPECT_NEAR(1e-5f * 0.05f, got.reverbDelay, 1e-8f);
    // With nobody asking, the decay time is 0.1. alpha at weight 1e-5 moves it by 1e-5 x (1.49 -
    // 0.1), to 0.1000139; the term for zeta is multiplied by 0, as no script asks for it.
    EXPECT_FLOAT_EQ(0.1f + 1e-5f * (25.0f - 0.1f) * 0.0f + 1e-5f * (1.49f - 0.1f), got.decayTime);
    SndCloseHandle(quiet);
    Frames(1);

    // Of five requesters only the first four count; indexes past the file's add nothing.
    std::vector<HSound> rooms;
    // The four counted places go to 7, -1, 2 and 1000000, none of which exists with two
    // environments loaded. Index 0 is valid but comes fifth, so the decay time stays at its base
    // of 0.1.
    for (int32_t index : {7, -1, 2, 1000000, 0}) {
        rooms.push_back(Request(index));
        ASSERT_TRUE(ScriptsStarted(uint32_t(rooms.size())));
        system.Frame(5);  // its first run asks for the room
    }
    Frames(3);
    EXPECT_EQ(-10000, system.recorder->LastReverb().reverb);
    EXPECT_FLOAT_EQ(0.1f, system.recorder->LastReverb().decayTime);
    for (HSound h : rooms)
        SndCloseHandle(h);
}

// ---- Occlusion ----

struct SightLog {
    uint32_t calls = 0;
    bool hit = true;
    float fraction = 0.5f;
    SndVec3 from{};
};
// Global because the callback is a plain function without a context argument: tests set its answer
// here and read back the calls.
SightLog s_sight;

bool FakeSight(const SndVec3& from, const SndVec3&, uint32_t flags, float height, float* fraction) {
    EXPECT_EQ(0x1Cu, flags);
    EXPECT_EQ(0.0f, height);
    ++s_sight.calls;
    s_sight.from = from;
    *fraction = s_sight.fraction;
    return s_sight.hit;
}

class SndOcclusion : public SndReverb {
protected:
    SndOcclusion() {
        Start();
        SndSetQualityPreset(3);
        SndSetListener({0, 0, 0}, {0, 1, 0});
        SndSetLineOfSight(&FakeSight);
        s_sight = SightLog{};
        system.Frame(20);  // the first frame after a start has no elapsed time
        SndReverbBeginFrame();
    }
    // What the occlusion update keeps for a sound between calls. next is the time of its next
    // sight test, 0 if it has had none, and target is the factor that its current factor moves
    // towards.
    struct Sound {
        SndVec3 position;
        SndSoundReverb reverb{};
        uint32_t next = 0;
        float target = 1;
        Sound(SndVec3 p) : position(p) { SndSoundReverbInit(&reverb); }
        void Update(int32_t room = -200) { SndSoundOcclusionUpdate(position, &reverb, room, &next, &target); }
    };
};

TEST_F(SndOcclusion, BlockedFarSoundsAreMuffledByDistance) {
    struct Case {
        SndVec3 position;
        bool hit;
        float fraction;
        uint32_t calls;
        float factor;
    };
    for (const Case& c : {
             // The squared distance runs from a point 120 units below the listener: 1000 x 1000 +
             // 120 x 120 = 1014400. Over 35942400 that is 0.0282, so the factor is 0.4 - 0.2 x
             // 0.0282 = 0.394. At 6000 units the quotient passes 1 and the factor stays at 0.2.
             Case{{1000, 0, 0}, true, 0.5f, 1, 0.4f - 0.2f * (1000.0f * 1000.0f + 14400.0f) / 35942400.0f},
             Case{{6000, 0, 0}, true, 0.5f, 1, 0.2f},  // beyond 5,995 units
             Case{{1000, 0, 0}, true, 0.8f, 1, 1.0f},  // a hit past 3/4 of the way
             Case{{1000, 0, 0}, false, 0.0f, 1, 1.0f},
             Case{{0, 0, 80}, true, 0.5f, 0, 1.0f},  // 200 units from the test point
         }) {
        s_sight = SightLog{0, c.hit, c.fraction, {}};
        SndReverbBeginFrame();
        Sound sound(c.position);
        sound.Update();
        EXPECT_EQ(c.calls, s_sight.calls) << c.position.x;
        EXPECT_EQ(SndVolumeToDb(c.factor), sound.reverb.occlusion) << c.position.x;
        EXPECT_EQ(-200, sound.reverb.room);
        if (c.calls) {
            EXPECT_EQ(-120.0f, s_sight.from.z);
            EXPECT_GE(sound.next - SndGetTime(), 1500u);
            EXPECT_LT(sound.next - SndGetTime(), 2000u);
        }
    }
}

TEST_F(SndOcclusion, ThreeTestsAFrameButFirstTestsAlways) {
    std::vector<Sound> sounds(5, Sound({1000, 0, 0}));
    // The first three sounds use up the frame's three tests. The fourth is put off with its next
    // time unchanged, so it stays due; the fifth is tested in spite of the limit, which makes four
    // calls.
    for (Sound& s : sounds)
        s.next = SndGetTime() - 1;  // tested before, due again
    sounds[4].next = 0;             // never tested
    SndReverbBeginFrame();
    for (Sound& s : sounds)
        s.Update();
    EXPECT_EQ(4u, s_sight.calls);
    EXPECT_EQ(SndGetTime() - 1, sounds[3].next);
    EXPECT_EQ(0, sounds[3].reverb.occlusion);
}

TEST_F(SndOcclusion, TheFactorMovesHalfASecondAndTheFaderCaps) {
    Sound sound({1000, 0, 0});
    sound.Update();
    // Turns hundredths of a decibel back into a factor, about 0.394. The stored level is a whole
    // number, hence the tolerance in the check below.
    const float blocked = std::pow(10.0f, float(sound.reverb.occlusion) / 2000.0f);
    // Clear now; moving up by 0.5 per second of frame time.
    sound.target = 1.0f;
    // Puts the next test far off. The fake sight still reports a hit, so a test would set the
    // target back to blocked.
    sound.next = SndGetTime() + 100000;
    system.Frame(200);
    sound.Update();
    EXPECT_NEAR(SndVolumeToDb(blocked + 0.1f), sound.reverb.occlusion, 2);
    for (int i = 0; i < 10; ++i) {
        system.Frame(200);
        sound.Update();
    }
    EXPECT_EQ(0, sound.reverb.occlusion);
    // The environment fader's level caps the occlusion.
    SndReverbFaderMove(0.5f, 0);
    system.Frame(20);
    sound.Update();
    EXPECT_EQ(SndVolumeToDb(0.5f), sound.reverb.occlusion);
    // Clamped to 1: the capped factor climbs back at the usual rate.
    SndReverbFaderMove(7.0f, 0);
    system.Frame(20);
    sound.Update();
    // The cap had pulled the factor itself down to 0.5; 20 ms at 0.5 per second adds 0.01.
    EXPECT_NEAR(SndVolumeToDb(0.51f), sound.reverb.occlusion, 1);
    // Reverb off silences the room.
    SndSetEaxEnabled(false);
    sound.Update();
    EXPECT_EQ(SND_DB_SILENT, sound.reverb.room);
    EXPECT_EQ(SND_DB_SILENT, sound.reverb.roomHF);
}

}  // namespace
