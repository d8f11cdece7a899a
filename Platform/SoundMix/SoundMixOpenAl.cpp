// The live driver: the mixer's stereo output queued as float buffers on one OpenAL Soft source
// that passes its channels straight to the output.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Platform/SoundMix/SoundMix.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace SmOpenAlDetail {

// Start cuts a larger request down to this, so asking for 40 buffers queues 16. It also sizes the
// name array in State, so the two cannot drift apart.
constexpr uint32_t MAX_BUFFERS = 16;
// Interleaved left and right floats: a frame is 2 * sizeof(float) = 8 bytes, which is how the
// sizes given to alBufferData are worked out.
constexpr ALenum FORMAT_STEREO_FLOAT = 0x10011;

// ALSA's error handler, as snd_lib_error_set_handler takes it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);

// Takes the place of ALSA's default handler, which prints each failed probe to stderr.
void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace SmOpenAlDetail

// The work is done by the first call in the process; later calls, from whichever thread, return
// once it has finished.
void SmQuietOutputProbes() {
    static std::once_flag s_once;
    // The last argument of setenv is 0, so a log level the user has already set in the environment
    // is kept.
    std::call_once(s_once, [] {
        // OpenAL Soft reads its log level at its first call.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        // OpenAL Soft opens ALSA by the same name, so the handler set on this instance is the one
        // its probe reports through; the library stays loaded for the process.
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
            using SetHandler = int (*)(SmOpenAlDetail::AlsaErrorHandler);
            // Without the library or this symbol the handler stays as it was; quieting is a nicety
            // and its failure is not reported.
            if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
                set(SmOpenAlDetail::AlsaQuiet);
        }
    });
}

// Everything one run owns, from Start to Stop; a null m_state means stopped. The mixer is
// borrowed: Stop leaves it alone, so it has to outlive the run.
struct CSmOpenAlDriver::State {
    CSmMixer* mixer = nullptr;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[SmOpenAlDetail::MAX_BUFFERS] = {};
    uint32_t bufferCount = 0;
    uint32_t bufferFrames = 0;
    // Room for one buffer, bufferFrames * 2 floats. It can be reused for each refill because
    // alBufferData copies the data before returning.
    float* scratch = nullptr;
    // Set for a loopback device and null for a real one, which is how Render tells them apart.
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

CSmOpenAlDriver::~CSmOpenAlDriver() {
    Stop();
}

SmResult CSmOpenAlDriver::GetDriverInfo(uint32_t index, SmDriverInfo* info) {
    if (index != 0)
        return SM_ERR_BADINDEX;
    // Clearing first and copying at most size - 1 characters keeps the name terminated.
    memset(info, 0, sizeof(*info));
    strncpy(info->name, "OpenAL Soft", sizeof(info->name) - 1);
    info->minFrequency = 100;
    info->maxFrequency = 200000;
    info->speakerMode = SM_SPEAKER_STEREO;
    return SM_OK;
}

// Both counts are zero because voices are mixed in software and OpenAL sees one finished stereo
// stream.
SmResult CSmOpenAlDriver::GetHardwareVoices(uint32_t* voices2d, uint32_t* voices3d) {
    *voices2d = 0;
    *voices3d = 0;
    return SM_OK;
}

// Ends any earlier run first, even when the new arguments are then refused. The queue is the
// latency: 4 buffers of 512 frames at 44100 Hz hold 2048 frames, about 46 ms.
SmResult CSmOpenAlDriver::Start(CSmMixer* mixer, uint32_t bufferFrames, uint32_t buffers) {
    Stop();
    if (!bufferFrames || !buffers)
        return SM_ERR_PARAM;
    State* state = new State;
    state->mixer = mixer;
    state->bufferFrames = bufferFrames;
    state->bufferCount = buffers < SmOpenAlDetail::MAX_BUFFERS ? buffers : SmOpenAlDetail::MAX_BUFFERS;
    // Stored before anything can fail, so that each error path below can call Stop to release
    // whatever has been created so far.
    m_state = state;
    // A non-zero rate picks a loopback device, which produces sound when Render asks for it
    // instead of in real time.
    if (m_loopbackRate) {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        state->render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        // Both extension functions are needed; if either is missing the device stays null and
        // Start answers SM_ERR_NODRIVER.
        state->device = open && state->render ? open(nullptr) : nullptr;
    } else {
        // Has to come before alcOpenDevice, which does the probing.
        SmQuietOutputProbes();
        state->device = alcOpenDevice(nullptr);
    }
    if (!state->device) {
        Stop();
        return SM_ERR_NODRIVER;
    }
    // Name and value pairs ended by 0. A loopback device has no hardware format to fall back on,
    // so it must be told one; a real device gets null and chooses for itself.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            ALCint(m_loopbackRate),
                            0};
    state->context = alcCreateContext(state->device, m_loopbackRate ? attrs : nullptr);
    if (!state->context || !alcMakeContextCurrent(state->context)) {
        Stop();
        return SM_ERR_REFUSED;
    }
    // An error stays recorded until it is read, so an old one is cleared here to keep the check
    // after alSourcePlay about this setup.
    alGetError();
    alGenSources(1, &state->source);
    alGenBuffers(ALsizei(state->bufferCount), state->buffers);
    // Relative to the listener and with no rolloff, the source keeps its level wherever the
    // listener is.
    alSourcei(state->source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(state->source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(state->source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    state->scratch = static_cast<float*>(ALLOC(size_t(bufferFrames) * 2 * sizeof(float)));
    // The queue is filled before playing, which already moves the mixer on by bufferCount *
    // bufferFrames frames.
    for (uint32_t i = 0; i < state->bufferCount; ++i) {
        mixer->Mix(state->scratch, bufferFrames);
        alBufferData(state->buffers[i], SmOpenAlDetail::FORMAT_STEREO_FLOAT, state->scratch,
                     ALsizei(bufferFrames * 2 * sizeof(float)), ALsizei(mixer->GetRate()));
    }
    alSourceQueueBuffers(state->source, ALsizei(state->bufferCount), state->buffers);
    alSourcePlay(state->source);
    if (alGetError() != AL_NO_ERROR) {
        Stop();
        return SM_ERR_REFUSED;
    }
    return SM_OK;
}

// Also takes a half-built state from a failed Start, hence the test on each member; a second call
// finds m_state null and does nothing.
void CSmOpenAlDriver::Stop() {
    State* state = m_state;
    if (!state)
        return;
    m_state = nullptr;
    if (state->context) {
        alcMakeContextCurrent(state->context);
        // The source goes before its buffers, because OpenAL refuses to delete a buffer that is
        // still queued on a source.
        if (state->source) {
            alSourceStop(state->source);
            alDeleteSources(1, &state->source);
            alDeleteBuffers(ALsizei(state->bufferCount), state->buffers);
        }
        // The context is released from being current before it is destroyed, and destroyed before
        // its device is closed; OpenAL will not close a device that still has contexts.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(state->context);
    }
    if (state->device)
        alcCloseDevice(state->device);
    if (state->scratch)
        MemFree(state->scratch);
    delete state;
}

// Refills every buffer the source has finished and restarts it when it ran dry.
SmResult CSmOpenAlDriver::Pump() {
    State* state = m_state;
    if (!state)
        return SM_ERR_NODRIVER;
    // The current context is shared by the whole process, so another driver's Start or Stop may
    // have changed it since the last call.
    alcMakeContextCurrent(state->context);
    ALint processed = 0;
    alGetSourcei(state->source, AL_BUFFERS_PROCESSED, &processed);
    // Finished buffers come off the head of the queue and go back on its tail, so the sound stays
    // in order.
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(state->source, 1, &buffer);
        state->mixer->Mix(state->scratch, state->bufferFrames);
        alBufferData(buffer, SmOpenAlDetail::FORMAT_STEREO_FLOAT, state->scratch,
                     ALsizei(state->bufferFrames * 2 * sizeof(float)), ALsizei(state->mixer->GetRate()));
        alSourceQueueBuffers(state->source, 1, &buffer);
    }
    ALint playing = 0;
    alGetSourcei(state->source, AL_SOURCE_STATE, &playing);
    // A source that used up its queue has stopped by itself, and queueing more does not start it
    // again.
    if (playing != AL_PLAYING)
        alSourcePlay(state->source);
    return alGetError() == AL_NO_ERROR ? SM_OK : SM_ERR_REFUSED;
}

// Works for a loopback device and answers false for a real or stopped one. out receives frames * 2
// interleaved floats; on a failed Pump the part already written stays.
bool CSmOpenAlDriver::Render(float* out, uint32_t frames) {
    State* state = m_state;
    if (!state || !state->render)
        return false;
    while (frames) {
        // At most one buffer's worth is drawn between two pumps, so the queue is refilled before
        // it runs out: 8192 frames with 512-frame buffers take 16 rounds.
        const uint32_t chunk = frames < state->bufferFrames ? frames : state->bufferFrames;
        if (Pump() != SM_OK)
            return false;
        state->render(state->device, out, ALCsizei(chunk));
        out += size_t(chunk) * 2;
        frames -= chunk;
    }
    return true;
}
