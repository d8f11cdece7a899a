// The OpenAL back end against OpenAL Soft itself, rendered through its loopback device.
#include "Base/Rtl/Math.h"
#include "Engine/Sound/Tests/SndTestUtil.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>

namespace {

constexpr uint32_t RATE = 44100;

// The byte rate is built from the block size, so that is set first: 16-bit mono gives 2 bytes a
// frame and 88200 a second. Other bit depths and channel counts serve the refusal test.
WAVEFORMATEX MonoFormat(uint16_t bits = 16, uint16_t channels = 1) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = RATE;
    format.wBitsPerSample = bits;
    format.nBlockAlign = uint16_t(channels * bits / 8);
    format.nAvgBytesPerSec = RATE * format.nBlockAlign;
    return format;
}

struct Levels {
    double left;
    double right;
};

class SndOpenAl : public ::testing::Test {
protected:
    // The comma expression selects the loopback before the system is constructed with the OpenAL
    // device. The device pointer is fetched after Start.
    SndOpenAl() : system((SndOpenAlUseLoopback(RATE), SND_DEVICE_OPENAL)) {
        system.Start();
        device = SndGetOpenALDevice();
    }
    ~SndOpenAl() override { SndOpenAlUseLoopback(0); }

    // A tone to loop (whole cycles in half a second).
    SndDeviceBuffer* Tone(double hz = 1000) {
        // Half a second is 22050 samples: 1000 Hz makes 500 cycles and 200 Hz makes 100, so the
        // loop joins without a jump. A tone of 201 Hz would end in mid-cycle and click. The size
        // passed on is in bytes, two per sample.
        const std::vector<int16_t> tone = SndTest::Tone(RATE, 1, 0.5, hz, 0);
        const WAVEFORMATEX format = MonoFormat();
        return device->CreateSound(0, &format, uint32_t(tone.size() * 2), tone.data());
    }
    // RMS of each channel over frames, after letting gain changes settle.
    Levels Render(uint32_t frames = 8192) {
        // Output is interleaved stereo, two floats a frame. The first 4096 frames, about 93 ms,
        // are rendered and thrown away, so a call moves the device that much further than the
        // caller asked; tests that time something must allow for it.
        std::vector<float> settle(2 * 4096);
        EXPECT_TRUE(SndOpenAlRender(settle.data(), 4096));
        std::vector<float> out(2 * size_t(frames));
        EXPECT_TRUE(SndOpenAlRender(out.data(), frames));
        double l = 0;
        double r = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            l += double(out[2 * i]) * out[2 * i];
            r += double(out[2 * i + 1]) * out[2 * i + 1];
        }
        return {std::sqrt(l / frames), std::sqrt(r / frames)};
    }
    // The volume is in hundredths of a decibel. The buffer is released before returning, so
    // successive measurements do not overlap.
    Levels PlayAt(uint32_t flags, const SndVec3& position, int32_t volume = 0) {
        SndDeviceBuffer* buffer = Tone();
        EXPECT_TRUE(buffer);
        SndPlayInfo info{};
        info.flags = flags | SND_FLAG_LOOPING;
        info.position = position;
        info.attenuation = volume;
        device->Play(&info, nullptr, buffer);
        const Levels levels = Render();
        device->Release(buffer);
        return levels;
    }

    // Plays a buffer 100 units ahead of the listener, with a per-sound record.
    void PlayAhead(SndDeviceBuffer* buffer, uint32_t flags, int32_t direct, int32_t occlusion = 0) {
        SndPlayInfo info{};
        info.flags = SND_FLAG_3D | flags;
        info.position = {0, 100, 0};
        // The record is set after Play but before anything is rendered, so it holds from the first
        // frame. At 100 units the source is inside the reference distance of 144, where a clamped
        // distance model leaves its gain at 1.
        device->Play(&info, nullptr, buffer);
        SndSoundReverb record;
        SndSoundReverbInit(&record);
        record.direct = direct;
        record.occlusion = occlusion;
        device->SetSoundReverb(buffer, &record);
    }

    SndTest::SoundSystem system;
    ISoundDevice* device = nullptr;
};

TEST_F(SndOpenAl, StartsOnTheLibraryAndRefusesOtherFormats) {
    ASSERT_EQ(device, SndGetDevice());
    EXPECT_FALSE(SndIsOff());
    EXPECT_STRNE("Unknown Device", device->GetDeviceName());
    EXPECT_EQ(28u, device->Get3dChannels());
    Testing::LogCapture log;
    const WAVEFORMATEX deep = MonoFormat(24);
    const WAVEFORMATEX wide = MonoFormat(16, 6);
    // Twelve bytes are whole frames in both formats, four of 24-bit mono or one of six channels,
    // so the size is no ground for refusal.
    const uint8_t data[12] = {};
    EXPECT_EQ(nullptr, device->CreateSound(0, &deep, 12, data));
    EXPECT_EQ(nullptr, device->CreateSound(0, &wide, 12, data));
    EXPECT_TRUE(log.Contains("COpenALDevice::CreateSound() failed (unsupported bitrate 24)"));
    EXPECT_TRUE(log.Contains("COpenALDevice::CreateSound() failed (unsupported channel count 6)"));
    EXPECT_EQ(0u, device->GetVoiceCount());
}

TEST_F(SndOpenAl, PositionsPanAndVolumeScales) {
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    const Levels right = PlayAt(SND_FLAG_3D, {100, 0, 0});
    const Levels left = PlayAt(SND_FLAG_3D, {-100, 0, 0});
    EXPECT_GT(right.right, 2 * right.left);
    EXPECT_GT(left.left, 2 * left.right);
    const Levels full = PlayAt(0, {0, 0, 0});
    const Levels quieter = PlayAt(0, {0, 0, 0}, -600);
    ASSERT_GT(full.left, 0.01);
    // -600 is -6 dB, and 10^(-6/20) = 0.501; the tolerance is one percent of that.
    EXPECT_NEAR(0.501, quieter.left / full.left, 0.00501);
    EXPECT_NEAR(0.501, quieter.right / full.right, 0.00501);
}

TEST_F(SndOpenAl, PanPlacesTheSourceOnTheFrontCircleUpToThirtyDegrees) {
    // A pan of p puts the source at angle p x 30 degrees: (sin a, 0, root of (1 - sin a squared)),
    // the root taken by the table approximation.
    SndDeviceBuffer* buffer = Tone();
    ASSERT_TRUE(buffer);
    for (const float pan : {-1.0f, -0.25f, 0.0f, 0.5f, 1.0f}) {
        device->SetPan(buffer, pan);
        const ALuint source = SndOpenAlSourceName(buffer);
        ASSERT_NE(0u, source);
        ALfloat x = 0, y = 0, z = 0;
        alGetSource3f(source, AL_POSITION, &x, &y, &z);
        const float s = std::sin(pan * 30.0f * float(M_PI) / 180.0f);
        float root = 1.0f - s * s;
        // Takes the root in place. The check on z below is for exact equality, so the
        // approximation has to be used here too; std::sqrt could differ in the last bits. A pan of
        // 0.5 is 15 degrees: x is 0.259 and z the root of 0.933, about 0.966.
        MathFastSqrt(&root);
        EXPECT_FLOAT_EQ(s, x) << pan;
        EXPECT_EQ(0.0f, y) << pan;
        EXPECT_EQ(root, z) << pan;
        if (pan == 1.0f) {
            EXPECT_NEAR(0.5f, x, 1e-6f);  // the widest pan, 30 degrees to the right
        }
    }
    EXPECT_FALSE(device->HasFailed());
    device->Release(buffer);
}

TEST_F(SndOpenAl, StartUpDistancesFallOffAsSet) {
    // The start-up settings: reference distance 480 x 0.3 = 144, rolloff 1.5.
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    const Levels near = PlayAt(SND_FLAG_3D, {0, 144, 0});
    const Levels far = PlayAt(SND_FLAG_3D, {0, 288, 0});
    // The gain is 144 / (144 + 1.5 x (d - 144)): 1 at 144 units and 144/360 = 0.4 at 288, about
    // -7.96 dB. Straight ahead both channels are alike, so the left one is enough.
    const double db = 20 * std::log10(far.left / near.left);
    EXPECT_NEAR(20 * std::log10(0.4), db, 0.1);
}

TEST_F(SndOpenAl, BadValuesFailTheDeviceInsteadOfStoppingTheProgram) {
    SndDeviceBuffer* buffer = Tone();
    ASSERT_TRUE(buffer);
    Testing::LogCapture log;
    // Positions and distances from data that are not finite are dropped.
    const float nan = std::nanf("");
    device->SetPosition(buffer, {nan, 0, 0});
    SndPlayInfo info{};
    info.flags = SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.distance = -5;
    device->Play(&info, nullptr, buffer);
    EXPECT_FALSE(device->HasFailed());
    // A value OpenAL refuses marks the device failed; the failure can be cleared.
    device->SetPan(buffer, nan);
    EXPECT_TRUE(device->HasFailed());
    // 0xa003 is AL_INVALID_VALUE. The failed mark outlasts the call that caused it and goes away
    // with ClearFailed.
    EXPECT_TRUE(log.Contains("result != AL_NO_ERROR, result = 0xa003"));
    device->ClearFailed();
    EXPECT_FALSE(device->HasFailed());
    device->Release(buffer);
}

TEST_F(SndOpenAl, StreamsPlayOutTheirQueueAfterStopLooping) {
    const WAVEFORMATEX format = MonoFormat();
    const uint32_t ring = RATE * 2;  // one second
    SndDeviceBuffer* stream = device->CreateSound(0, &format, ring, nullptr);
    ASSERT_TRUE(stream);
    const std::vector<int16_t> tone = SndTest::Tone(RATE, 1, 1.0, 1000, 0);
    // Four quarters of a second, the last wrapping the ring's end.
    uint32_t offset = ring / 2;
    // The quarters are 22050 bytes long and go to offsets 44100, 66150, 0 and 22050. The tone
    // therefore starts in the middle of the ring, and hearing it in order depends on the order of
    // the Unlock calls, not on the ring's layout.
    for (int part = 0; part < 4; ++part) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t b1 = 0;
        uint32_t b2 = 0;
        ASSERT_TRUE(device->Lock(stream, offset, ring / 4, &p1, &b1, &p2, &b2));
        std::memcpy(p1, reinterpret_cast<const uint8_t*>(tone.data()) + part * ring / 4, b1);
        // A null second pointer means the region came in one piece; otherwise the copy goes on
        // where the first piece ended.
        if (p2)
            std::memcpy(p2, reinterpret_cast<const uint8_t*>(tone.data()) + part * ring / 4 + b1, b2);
        device->Unlock(stream, p1, b1, p2, b2, b1 + b2);
        offset = (offset + ring / 4) % ring;
    }
    SndPlayInfo info{};
    info.flags = SND_FLAG_STREAMING;
    device->Play(&info, nullptr, stream);
    // Called before anything is rendered: the queued second still plays in full, then the stream
    // stops by itself.
    device->StopLooping(stream);
    // Room for 4410 frames, a tenth of a second. Fifteen rounds cover 1.5 seconds, so ten loud
    // rounds and five silent ones are expected.
    std::vector<float> out(2 * size_t(RATE) / 10);
    uint32_t heard = 0;
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(SndOpenAlRender(out.data(), RATE / 10));
        double sum = 0;
        for (float v : out)
            sum += double(v) * v;
        heard += sum > 1.0 ? 1 : 0;
    }
    EXPECT_EQ(10u, heard);  // the whole second, then silence
    EXPECT_FALSE(device->IsPlaying(stream));
    EXPECT_FALSE(device->HasFailed());
    device->Release(stream);
}

// ---- Reverb ----

SndReverbEnv DefaultRoom() {
    // Resets the engine's current environment as a side effect, then hands back a copy. Changes to
    // the copy are not heard until a test passes it to SetReverb.
    SndReverbReset(true);
    return *SndReverbGetCurrent();
}

TEST_F(SndOpenAl, ReverbBindsThroughEfx) {
    device->SetMaxReverbVersion(2);
    EXPECT_EQ(3u, device->GetReverbVersion());
    device->SetMaxReverbVersion(5);
    EXPECT_EQ(5u, device->GetReverbVersion());
}

TEST_F(SndOpenAl, PerSoundRecordsFilterTheDirectPath) {
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    SndReverbEnv off = DefaultRoom();
    // Silencing the room leaves the direct path alone in the measurement.
    off.room = SND_DB_SILENT;
    device->SetReverb(&off);
    // The level of a tone ahead of the listener with a per-sound record.
    auto level = [&](double hz, int32_t direct, int32_t occlusion) {
        SndDeviceBuffer* buffer = Tone(hz);
        PlayAhead(buffer, SND_FLAG_LOOPING, direct, occlusion);
        const Levels levels = Render(16384);
        device->Release(buffer);
        // Decibels on an arbitrary scale: the checks below use differences between two levels,
        // such as -20 dB for a direct value of -2000.
        return 20 * std::log10(levels.left + levels.right);
    };
    const double open200 = level(200, 0, 0);
    EXPECT_NEAR(-20.0, level(200, -2000, 0) - open200, 0.5);
    const double cut200 = level(200, 0, -3000) - open200;
    const double cut8k = level(8000, 0, -3000) - level(8000, 0, 0);
    // Occlusion works as a low-pass filter: 8 kHz must lose at least 10 dB more than 200 Hz does.
    EXPECT_LT(cut8k, cut200 - 10);
    EXPECT_FALSE(device->HasFailed());
}

TEST_F(SndOpenAl, ReverbTailsEndWhenReverbIsSwitchedOff) {
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    SndReverbEnv room = DefaultRoom();
    room.room = 0;
    // With a decay of 4 seconds the tail would lose less than 0.1 dB in 5 ms by itself, so silence
    // that soon has to come from the reset.
    room.decayTime = 4.0f;
    device->SetReverb(&room);
    SndDeviceBuffer* buffer = Tone(200);
    PlayAhead(buffer, SND_FLAG_LOOPING, 0);
    // With the settling frames this runs for 26146 frames, longer than the tone's 22050, so the
    // looping flag is needed to feed the room to the end.
    Render(RATE / 2);
    device->Release(buffer);
    // The tail rings on with the room, and is gone 5 ms after reverb is reset to off.
    const Levels ringing = Render(RATE / 10);
    EXPECT_GT(ringing.left, 1e-3);
    SndReverbReset(false);
    // The size comes to 441 floats, while the frame count of 220.5 is cut to 220 and needs 440, so
    // the buffer is large enough.
    std::vector<float> skip(2 * RATE * 5 / 1000);
    ASSERT_TRUE(SndOpenAlRender(skip.data(), RATE * 5 / 1000));
    std::vector<float> tail(2 * RATE / 10);
    ASSERT_TRUE(SndOpenAlRender(tail.data(), RATE / 10));
    float peak = 0;
    for (float v : tail)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, std::pow(10.0f, -90.0f / 20.0f));
}

// Reverberation time from an impulse response by Schroeder's backward integration: the slope of
// the decay curve between -5 and -25 dB, extended to 60 dB.
double Rt60(const std::vector<float>& stereo, uint32_t rate) {
    // Summing from the last frame back makes energy[i] the energy still to come at frame i; the
    // extra element at the end is the zero the sum starts from. The response must not be silent,
    // since energy[0] is the divisor below.
    const size_t frames = stereo.size() / 2;
    std::vector<double> energy(frames + 1, 0.0);
    for (size_t i = frames; i-- > 0;)
        energy[i] = energy[i + 1] + double(stereo[2 * i]) * stereo[2 * i] +
                    double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    // A negative time means the level has not been reached yet. For a decay of 1 second, -5 dB
    // falls at about 0.083 s and -25 dB at 0.417 s; the 0.333 s between them, for 20 dB, times 3
    // gives 1 second.
    double t5 = -1;
    double t25 = -1;
    for (size_t i = 0; i < frames; ++i) {
        const double db = 10 * std::log10(energy[i] / energy[0]);
        if (t5 < 0 && db <= -5)
            t5 = double(i) / rate;
        if (t25 < 0 && db <= -25)
            t25 = double(i) / rate;
    }
    return (t25 - t5) * 3;
}

TEST_F(SndOpenAl, ReverbDecaysInTheEnvironmentsTime) {
    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    for (float decay : {1.0f, 4.0f}) {
        SndReverbEnv room = DefaultRoom();
        room.room = 0;
        room.decayTime = decay;
        // Equal ratios and no air absorption let all bands decay alike, so the curve has one slope
        // to compare with decayTime.
        room.decayHFRatio = 1.0f;
        room.decayLFRatio = 1.0f;
        room.airAbsorptionHF = 0.0f;
        device->SetReverb(&room);
        std::vector<int16_t> click(1024, 0);
        click[0] = 32767;
        const WAVEFORMATEX format = MonoFormat();
        SndDeviceBuffer* buffer = device->CreateSound(0, &format, uint32_t(click.size() * 2), click.data());
        PlayAhead(buffer, 0, SND_DB_SILENT);  // the room alone
        // The cast drops the fraction: a decay of 1 second gets a response of 1 second, not 1.5,
        // and a decay of 4 gets 6. Both are long enough, as -25 dB is reached after about 0.42 of
        // the decay time.
        std::vector<float> response(2 * size_t(RATE) * uint32_t(decay * 1.5f));
        ASSERT_TRUE(SndOpenAlRender(response.data(), uint32_t(response.size() / 2)));
        device->Release(buffer);
        EXPECT_NEAR(decay, Rt60(response, RATE), decay * 0.25) << decay;
    }
}

// The same scene set up by hand on a fresh loopback device of OpenAL Soft, with the EFX values
// the default room maps to written out: a click 100 units ahead, heard through the room.
std::vector<float> HandMadeRoom(const std::vector<int16_t>& click, uint32_t frames) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* dev = open(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 ALCint(RATE),
                                 0};
    // The engine's context is current at this point. It is remembered and made current again
    // before ours is destroyed; otherwise the engine's later OpenAL calls would have no context to
    // act on.
    ALCcontext* ours = alcGetCurrentContext();
    ALCcontext* ctx = alcCreateContext(dev, attributes);
    alcMakeContextCurrent(ctx);
    auto fn = [](const char* name) { return alGetProcAddress(name); };
    auto genEffects = reinterpret_cast<LPALGENEFFECTS>(fn("alGenEffects"));
    auto effecti = reinterpret_cast<LPALEFFECTI>(fn("alEffecti"));
    auto effectf = reinterpret_cast<LPALEFFECTF>(fn("alEffectf"));
    auto genSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(fn("alGenAuxiliaryEffectSlots"));
    auto sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(fn("alAuxiliaryEffectSloti"));
    auto genFilters = reinterpret_cast<LPALGENFILTERS>(fn("alGenFilters"));
    auto filteri = reinterpret_cast<LPALFILTERI>(fn("alFilteri"));
    auto filterf = reinterpret_cast<LPALFILTERF>(fn("alFilterf"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(dev, "alcRenderSamplesSOFT"));
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ALuint effect = 0, slot = 0, filters[2] = {}, buffer = 0, source = 0;
    genEffects(1, &effect);
    effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    // Gains are 10^(x/2000) for x in hundredths of a decibel: 0.316227764 is -1000, 0.891250908 is
    // -100, 1.25892544 is 200 and 0.994260073 is -5. They are written to full float precision
    // because the two outputs are compared for equality.
    const std::pair<ALenum, float> values[] = {
        {AL_EAXREVERB_DENSITY, 1.0f},
        {AL_EAXREVERB_DIFFUSION, 0.0f},
        {AL_EAXREVERB_GAIN, 0.316227764f},
        {AL_EAXREVERB_GAINHF, 0.891250908f},
        {AL_EAXREVERB_GAINLF, 1.0f},
        {AL_EAXREVERB_DECAY_TIME, 1.49f},
        {AL_EAXREVERB_DECAY_HFRATIO, 0.83f},
        {AL_EAXREVERB_DECAY_LFRATIO, 1.0f},
        {AL_EAXREVERB_REFLECTIONS_GAIN, 0.0500034541f},
        {AL_EAXREVERB_REFLECTIONS_DELAY, 0.007f},
        {AL_EAXREVERB_LATE_REVERB_GAIN, 1.25892544f},
        {AL_EAXREVERB_LATE_REVERB_DELAY, 0.011f},
        {AL_EAXREVERB_ECHO_TIME, 0.25f},
        {AL_EAXREVERB_ECHO_DEPTH, 0.0f},
        {AL_EAXREVERB_MODULATION_TIME, 0.25f},
        {AL_EAXREVERB_MODULATION_DEPTH, 0.0f},
        {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, 0.994260073f},
        {AL_EAXREVERB_HFREFERENCE, 5000.0f},
        {AL_EAXREVERB_LFREFERENCE, 250.0f},
        {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, 0.0f},
    };
    for (const auto& [param, value] : values)
        effectf(effect, param, value);
    auto effectfv = reinterpret_cast<LPALEFFECTFV>(fn("alEffectfv"));
    const ALfloat reflectionsPan[3] = {0, 0, 0};
    const ALfloat latePan[3] = {1, 0, 0};
    effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, reflectionsPan);
    effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, latePan);
    effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, AL_TRUE);
    genSlots(1, &slot);
    // Attaching copies the effect's parameters into the slot, so they have to be complete by now.
    // A later change to the effect would not be heard until it was attached again.
    sloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
    genFilters(2, filters);
    // Gains of 1 let everything through, on the direct path with the first filter and on the way
    // to the room with the second.
    for (ALuint f : filters) {
        filteri(f, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        filterf(f, AL_LOWPASS_GAIN, 1.0f);
        filterf(f, AL_LOWPASS_GAINHF, 1.0f);
    }
    const ALfloat orientation[6] = {0, 1, 0, 0, 0, 1};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, click.data(), ALsizei(click.size() * 2), ALsizei(RATE));
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_REFERENCE_DISTANCE, 480.0f * 0.3f);
    alSourcef(source, AL_MAX_DISTANCE, 480.0f * 40.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.5f);
    alSource3f(source, AL_POSITION, 0, 100, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    // The filters are attached after the start, but no time passes on a loopback device until it
    // renders, so they apply from the first sample.
    alSourcePlay(source);
    alSourcei(source, AL_DIRECT_FILTER, ALint(filters[0]));
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, ALint(filters[1]));
    std::vector<float> out(2 * size_t(frames));
    render(dev, out.data(), ALCsizei(frames));
    alcMakeContextCurrent(ours);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return out;
}

TEST_F(SndOpenAl, TheRoomMappingSoundsAsTheSameValuesGivenByHand) {
    std::vector<int16_t> click(1024, 0);
    click[0] = 32767;
    const uint32_t frames = RATE / 2;
    const std::vector<float> expected = HandMadeRoom(click, frames);

    device->UpdateListener({0, 0, 0}, {0, 1, 0});
    SndReverbReset(true);
    const WAVEFORMATEX format = MonoFormat();
    SndDeviceBuffer* buffer = device->CreateSound(0, &format, uint32_t(click.size() * 2), click.data());
    PlayAhead(buffer, 0, 0);
    std::vector<float> got(2 * size_t(frames));
    // Rendered directly and not through Render, whose settling frames would swallow the click and
    // the start of the room's answer.
    ASSERT_TRUE(SndOpenAlRender(got.data(), frames));
    device->Release(buffer);
    double energy = 0;
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        energy += double(got[i]) * got[i];
        differ += got[i] != expected[i] ? 1 : 0;
    }
    // Two silent outputs would agree as well, so the energy check comes before the demand that not
    // one sample differs.
    EXPECT_GT(energy, 1e-4);
    EXPECT_EQ(0u, differ);
}

}  // namespace
