/*
 * Brings the sound system up for one test and takes it down again. The constructor binds the
 * optional recorder and selects the device before Start initialises it; afterwards Frame moves the
 * fake clock and runs one update. The Snd calls act on shared state rather than on this object, so
 * the destructor has to put that state back for the next test.
 */
#include "Testing/SoundSystem.h"

#include "Base/Os/Exe/Nt/Io.h"
#include "Base/Os/OsPath.h"
#include "Base/Os/Thread.h"
#include "Engine/Sound/SndInt.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Testing {

namespace {

void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

}  // namespace

std::string WavBytes(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string s = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of form name, 24 of format chunk and 8 of data
    // header make 36, plus the samples.
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, channels);
    Put32(s, rate);
    // Bytes per second, then bytes per sample frame: stereo at 22050 gives 88200 and 4.
    Put32(s, rate * channels * 2);
    Put16(s, channels * 2);
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    for (int16_t v : samples)
        Put16(s, uint16_t(v));
    return s;
}

std::string LameMp3(const TempDir& dir, const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels,
                    const std::string& lameArgs) {
    dir.Write("in.wav", WavBytes(samples, rate, channels));
    // -t: no information frame in front of the audio, so every decoder starts at the same frame.
    const std::string command =
        "lame --quiet -t " + lameArgs + " '" + dir.File("in.wav") + "' '" + dir.File("out.mp3") + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return dir.Read("out.mp3");
}

SoundSystem::SoundSystem(int32_t deviceType, bool withRecorder) : type(deviceType) {
    if (withRecorder)
        recorder = std::make_unique<SoundRecorder>(deviceType);
    SndLoadCategoryFile(nullptr);
    SndSetDeviceType(deviceType);
}

SoundSystem::~SoundSystem() {
    // Shutdown comes first, while the recorder, the clock and the folder still exist: members are
    // destroyed only after this body ends.
    SndShutdown();
    SndCategoryResetState();
    SndSetDeviceType(SND_DEVICE_DEFAULT);
    if (m_loopback)
        SndOpenAlUseLoopback(0);
    ExeIoDestroy();
}

void SoundSystem::UseLoopback(uint32_t rate) {
    SndOpenAlUseLoopback(rate);
    m_loopback = true;
}

bool SoundSystem::Render(float* stereo, uint32_t frames) {
    return SndOpenAlRender(stereo, frames);
}

void SoundSystem::Start() {
    SndInit(1);
}

void SoundSystem::StartHearingEverything() {
    // The category file has to be loaded before Start, and replaces the defaults the constructor
    // loaded.
    const std::u16string categories = File("categories.ini", "[default]\nMinSounds=100\nMaxSounds=100\n");
    SndLoadCategoryFile(categories.c_str());
    Start();
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndSetTypeVolume(type, 1.0f);
}

int32_t SoundSystem::OcclusionAt(const SndVec3& position, int32_t room) {
    // A fresh record and a next time of 0 make this a first test, not a step on from an earlier
    // occlusion.
    SndSoundReverb reverb{};
    SndSoundReverbInit(&reverb);
    uint32_t next = 0;
    float target = 1.0f;
    SndReverbBeginFrame();
    SndSoundOcclusionUpdate(position, &reverb, room, &next, &target);
    return reverb.occlusion;
}

void SoundSystem::Frame(uint32_t ms) {
    // The clock moves first, so the update already sees the new time.
    clock.Advance(ms);
    SndUpdate();
}

bool SoundSystem::PumpUntil(const std::function<bool()>& done, uint32_t ms, uint32_t maxFrames) {
    for (uint32_t i = 0; i < maxFrames; ++i) {
        // Tested before each frame, so a condition that already holds costs none, and once more
        // after the last frame. The default bounds allow 10000 frames of 20 ms, 200 seconds of
        // fake time.
        if (done())
            return true;
        Frame(ms);
        ExeSleep(1);
    }
    return done();
}

std::u16string SoundSystem::File(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    char16_t wide[1024];
    EXPECT_TRUE(OsPathFromNative(dir.File(name).c_str(), wide, 1024));
    return wide;
}

}  // namespace Testing
