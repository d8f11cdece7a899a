// Our software mixer against OpenAL Soft's loopback device: 64 voices of a 22,050 Hz mono tone,
// resampled to 44,100 Hz stereo and placed around the listener in 3-D, one second of output.
#include "Platform/SoundMix/SoundMix.h"
#include "bench/BenchRatio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <vector>

namespace {

// Renders the same looping scene once through CSmMixer and once through OpenAL Soft, block by
// block into a float buffer. Both halves take the tone from MakeTone and the positions from Place,
// and repeat the same distances and pitch steps, so a change to the scene in one half belongs in
// the other too. The ratios are printed only after all benchmarks have run.
constexpr uint32_t OUT_RATE = 44100;
constexpr uint32_t IN_RATE = 22050;
constexpr uint32_t VOICES = 64;
constexpr uint32_t BLOCK = 1024;
// Integer division gives 43 blocks, so one pass mixes 44,032 frames, just short of a full second.
constexpr uint32_t BLOCKS = OUT_RATE / BLOCK;

// At 441 Hz a period is exactly 50 samples, so the buffer ends on a whole period and loops without
// a jump.
std::vector<int16_t> MakeTone() {
    std::vector<int16_t> tone(IN_RATE);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 441 * double(i) / IN_RATE));
    return tone;
}

SmVec3 Place(uint32_t i) {
    // Voice 0 lands at (200, 0, 0); each next one turns 0.7 radians further, at heights cycling
    // from 0 to 40.
    const float angle = float(i) * 0.7f;
    return {200.0f * std::cos(angle), 200.0f * std::sin(angle), float(i % 5) * 10.0f};
}

void Sound_Ours(benchmark::State& state) {
    const std::vector<int16_t> tone = MakeTone();
    // The sample points into tone without owning it; tone is declared before the mixer and so
    // outlives it.
    const SmSample sample{
        reinterpret_cast<const uint8_t*>(tone.data()), uint32_t(tone.size() * 2), IN_RATE, 1, 16, true};
    CSmMixer mixer(OUT_RATE);
    mixer.SetListener({0, 0, 0}, {0, 1, 0}, {0, 0, -1});
    for (uint32_t i = 0; i < VOICES; ++i) {
        SmChannel channel;
        mixer.Play(&sample, false, &channel);
        mixer.SetLoopCount(channel, -1);
        mixer.Set3dDistances(channel, 90, 9000);
        mixer.Set3dPosition(channel, Place(i));
        // The rates run from 22,050 to 23,373 Hz, matching the pitch factors 1.00 to 1.06 of the
        // peer.
        mixer.SetFrequency(channel, float(IN_RATE) * (1.0f + 0.01f * float(i % 7)));
    }
    std::vector<float> out(BLOCK * 2);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b)
            mixer.Mix(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
}

void Sound_Peer(benchmark::State& state) {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("no OpenAL Soft loopback device");
        return;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,           ALC_FREQUENCY,   OUT_RATE,
                            ALC_MONO_SOURCES,         VOICES,          0};
    ALCcontext* context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    const std::vector<int16_t> tone = MakeTone();
    ALuint buffer;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), IN_RATE);
    // With the default rolloff, a source 200 away has gain 90 / (90 + 110) = 0.45.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListener3f(AL_POSITION, 0, 0, 0);
    // OpenAL takes the forward vector first and then the up vector, the same two triples the mixer
    // gets.
    const ALfloat orientation[] = {0, 1, 0, 0, 0, -1};
    alListenerfv(AL_ORIENTATION, orientation);
    ALuint sources[VOICES];
    alGenSources(VOICES, sources);
    for (uint32_t i = 0; i < VOICES; ++i) {
        const SmVec3 at = Place(i);
        alSourcei(sources[i], AL_BUFFER, ALint(buffer));
        alSourcei(sources[i], AL_LOOPING, AL_TRUE);
        alSourcef(sources[i], AL_REFERENCE_DISTANCE, 90);
        alSourcef(sources[i], AL_MAX_DISTANCE, 9000);
        alSourcef(sources[i], AL_PITCH, 1.0f + 0.01f * float(i % 7));
        alSource3f(sources[i], AL_POSITION, at.x, at.y, at.z);
        alSourcePlay(sources[i]);
    }
    std::vector<float> out(BLOCK * 2);
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b)
            render(device, out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    // The order matters: a buffer still attached to a source cannot be deleted, and a context must
    // not be current when it is destroyed.
    alDeleteSources(VOICES, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

}  // namespace

BENCHMARK(Sound_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Sound_Peer)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs();
    benchmark::Shutdown();
    return 0;
}
