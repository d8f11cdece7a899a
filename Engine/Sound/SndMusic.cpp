// Music tracks: one plays at a time as a stream; a new request replaces the current track, which
// fades out. Scripts ask for tracks and get an HMusic handle; the music sound type and an optional
// volume envelope set the level. The selector keys of the key/value table feed the start values.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"

namespace SndMusicDetail {

constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t MAX_FADE_MS = 3500;
constexpr uint32_t DEFAULT_FADE_MS = 1000;
constexpr uint32_t ENVELOPE_STEP_MS = 49;
// Tested against the flags of the track at the head of the queue: with this bit set, a new request
// waits until that track ends by itself instead of stopping it.
constexpr uint32_t KEEP_PLAYING = 0x8000;
constexpr uint32_t SCRIPT_CONTAINER_TYPE = 8;

// A track normally moves through these in order, driven by Step. Stop jumps from any of the first
// three to STATE_STOPPING when a decode task must still end, or straight to STATE_FINISHED when
// there is none.
enum State : uint32_t {
    STATE_OPENING = 0,
    STATE_LOADING = 1,
    STATE_PLAYING = 2,
    STATE_STOPPING = 3,
    STATE_FINISHED = 4,
};

struct CSndMusic;

// The script's side of a track. The handle object and its track point at each other, and whichever
// goes first clears the other's pointer, so a handle may outlive its track and then simply reads
// as inactive.
class CMusicHandle : public CHandleObject {
public:
    ~CMusicHandle() override;
    CSndMusic* m_music = nullptr;
};

// One requested track, owned by s_queue from SndMusicCreate until Free deletes it. Only the head
// of the queue is stepped, so a track waiting behind it holds no file, task or buffer yet.
struct CSndMusic {
    TLink<CSndMusic> m_link;
    CMusicHandle* m_handle = nullptr;
    HDecodeTask m_task = nullptr;
    SndPlayInfo m_info{};
    SndDeviceBuffer* m_buffer = nullptr;
    uint32_t m_state = STATE_OPENING;
    // Held only between opening and StartDecode, which passes the file on to m_fileData and clears
    // this field so that Free does not close it a second time.
    HFile m_file = nullptr;
    SndFileData* m_fileData = nullptr;
    WAVEFORMATEX m_format{};
    uint32_t m_envTime = 0;
    uint32_t m_fadeMs = DEFAULT_FADE_MS;
    char16_t m_path[NAME_CHARS] = {};
};

const THandleKind<HMusic, CMusicHandle> s_musicHandles{"HMusic", HandleKey("amus")};
// The head is the current track and the tail the latest request. Anything between them is dropped
// when the head finishes.
TList<CSndMusic> s_queue(&CSndMusic::m_link);
// 1, mode, parameter, and three values the scripts set.
int32_t s_startValues[6] = {1, 0, 0, 0, 0, 0};

int32_t EffectiveVolume(const CSndMusic* music) {
    return SndComputeAttenuation(&music->m_info, SndCategoryFind(music->m_info.categoryId));
}

// Callback that Stop installs on the decode task; it lets the next Step report the track as
// finished, after which SndMusicUpdate frees it. Nothing is freed here.
void TaskDone(void* param) {
    auto* music = static_cast<CSndMusic*>(param);
    if (music == s_queue.Head() && music->m_state == STATE_STOPPING)
        music->m_state = STATE_FINISHED;
}

// Begins the end of a track without deleting it, and may be called again without effect. The fade
// is started before this track gives up its buffer reference, and m_buffer is cleared so that
// later volume changes and Free leave the buffer alone.
void Stop(CSndMusic* music) {
    if (music->m_state == STATE_STOPPING || music->m_state == STATE_FINISHED)
        return;
    if (music->m_buffer) {
        if (SndDev().IsPlaying(music->m_buffer))
            SndFadeOut(music->m_buffer, music->m_fadeMs, EffectiveVolume(music));
        SndDev().Release(music->m_buffer);
        music->m_buffer = nullptr;
    }
    // A task still at work uses the track's file data, so the track has to stay alive until
    // TaskDone reports; without a task the next Step can end it at once.
    if (music->m_task) {
        SndDecodeTaskSetCallback(music->m_task, &TaskDone, music);
        music->m_state = STATE_STOPPING;
    } else {
        music->m_state = STATE_FINISHED;
    }
}

// Gives up everything the track holds at whatever state it has reached, takes it out of the queue
// and deletes it. The loops that call this on the head or on the next track end only because of
// that unlinking.
void Free(CSndMusic* music) {
    if (music->m_handle) {
        music->m_handle->m_music = nullptr;
        music->m_handle = nullptr;
    }
    if (music->m_fileData)
        SndFileDataRelease(music->m_fileData);
    if (music->m_task) {
        // The callback's parameter is this track, which is about to be deleted, so it is taken off
        // before the task is closed.
        SndDecodeTaskSetCallback(music->m_task, nullptr, nullptr);
        SndDecodeTaskClose(music->m_task);
    }
    if (music->m_file)
        HandleClose(reinterpret_cast<HandleRec*>(music->m_file));
    if (music->m_buffer)
        SndDev().Release(music->m_buffer);
    music->m_link.Unlink();
    delete music;
}

// Closing the handle stops the track, but the queue still owns it and SndMusicUpdate frees it
// later. The back pointer is cleared first, or Free would write into this destroyed object.
CMusicHandle::~CMusicHandle() {
    if (CSndMusic* music = m_music) {
        music->m_handle = nullptr;
        m_music = nullptr;
        Stop(music);
    }
}

void LogOpenFailure(const CSndMusic* music, uint32_t error) {
    const FileId fileId = ExtractArchiveFileId(music->m_path);
    if (fileId)
        LogMsg(LOG_ERROR, "Music '%#08x' failed to open (%d)", fileId, int32_t(error));
    else
        LogMsg(LOG_ERROR, "Music '%S' failed to open (%d)", music->m_path, int32_t(error));
}

// Reads the opened file and starts its decode; false when the track cannot play.
bool StartDecode(CSndMusic* music) {
    uint32_t bytes = 0;
    void* data = FileReadAll(music->m_file, &bytes);
    HandleRec* file = reinterpret_cast<HandleRec*>(music->m_file);
    // From here the file belongs to the file data made on the next line. That object is created
    // even when the read gave nothing, so Free has one place to release both from.
    music->m_file = nullptr;
    music->m_fileData = SndFileDataCreate(file, data, bytes);
    if (!data || !bytes || RiffGetType(bytes, data) == SCRIPT_CONTAINER_TYPE)
        return false;
    music->m_task = SndDecodeTaskCreate(music->m_fileData, music->m_info.flags & SND_FLAG_STREAMING, nullptr);
    SND_ASSERT_TEXT(music->m_task, "m_decodeTask");
    return true;
}

// Moves the volume envelope on by the time since its last step. Steps of 49 ms or less are left to
// add up, so at calls 20 ms apart it acts on every third one, with 60 ms.
void StepEnvelope(CSndMusic* music) {
    const uint32_t now = SndGetTime();
    const uint32_t dt = now - music->m_envTime;
    if (dt <= ENVELOPE_STEP_MS)
        return;
    music->m_envTime = now;
    if (!(music->m_info.flags & SND_FLAG_VOLUME_ENV))
        return;
    SndEnvelope<int32_t>& envelope = music->m_info.volumeEnv;
    const int32_t volume = SndEnvelopeEval(&envelope, dt);
    if (volume != music->m_info.extraVolume) {
        music->m_info.extraVolume = volume;
        if (music->m_buffer)
            SndDev().SetVolume(music->m_buffer, EffectiveVolume(music));
    }
    // Once the envelope has reached its last key the flag is cleared, and the volume stays at the
    // last value.
    if (envelope.current + 1 >= envelope.keys.Count())
        music->m_info.flags &= ~SND_FLAG_VOLUME_ENV;
}

// One step of a track; false once it has finished.
bool Step(CSndMusic* music) {
    switch (music->m_state) {
        case STATE_OPENING: {
            // The plug-in, when one plays, supplies the track; otherwise it is a file.
            if (!(music->m_info.flags & SND_FLAG_MUSIC)) {
                // A context of zero means that no plug-in supplies the track, and the file path
                // below is tried. A plug-in track has its task already, so STATE_LOADING goes
                // straight to waiting for the result.
                if (const uintptr_t context = SndPluginStart(s_startValues)) {
                    music->m_task = SndDecodeTaskCreatePlugin(context);
                    music->m_info.volume = SndPluginGetVolume(context);
                    music->m_state = STATE_LOADING;
                    return true;
                }
            }
            uint32_t error = 0;
            music->m_file = FileOpen(music->m_path, FILE_OPEN_READ, &error);
            if (!music->m_file) {
                LogOpenFailure(music, error);
                return false;
            }
            music->m_state = STATE_LOADING;
            return true;
        }
        case STATE_LOADING:
            if (music->m_task) {
                SndDeviceBuffer* buffer = nullptr;
                uint32_t bytes = 0;
                // False means that the result is not ready, so the track waits for another update.
                // A result without a buffer ends the track.
                if (!SndDecodeTaskGetResult(&music->m_task, &buffer, &bytes, &music->m_format))
                    return true;
                if (!buffer)
                    return false;
                music->m_buffer = buffer;
                // The level is worked out only now, so volume changes made while the track was
                // loading are included.
                music->m_info.attenuation = EffectiveVolume(music);
                SndDev().Play(&music->m_info, &music->m_format, buffer);
                music->m_envTime = SndGetTime();
                music->m_state = STATE_PLAYING;
            } else if (music->m_file && FileIsReady(music->m_file)) {
                if (!StartDecode(music))
                    return false;
            }
            return true;
        case STATE_PLAYING:
            StepEnvelope(music);
            // The buffer has run out by itself. Stop then skips the fade and only releases it, and
            // the track still ends through the usual states.
            if (music->m_buffer && !SndDev().IsPlaying(music->m_buffer))
                Stop(music);
            return true;
        case STATE_STOPPING:
            return true;
        case STATE_FINISHED:
            return false;
        default:
            AssertFailed("No valid case for switch variable 'm_state'", __FILE__, __LINE__);
            return false;
    }
}

// Drops the waiting tracks at once and lets only the current one fade. With setFade the length is
// capped, so 5000 becomes 3500; without it the track keeps the length it had. A track already
// stopping is not faded again.
void StopAll(uint32_t fadeMs, bool setFade) {
    CSndMusic* current = s_queue.Head();
    if (!current)
        return;
    while (CSndMusic* next = s_queue.Next(current))
        Free(next);
    if (setFade)
        current->m_fadeMs = fadeMs < MAX_FADE_MS ? fadeMs : MAX_FADE_MS;
    Stop(current);
}

}  // namespace SndMusicDetail

HMusic SndMusicCreate(const char16_t* name, const SndPlayInfo* info) {
    using namespace SndMusicDetail;
    SND_ASSERT_TEXT(!(info->flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    auto* handleObject = new CMusicHandle;
    HMusic handle = s_musicHandles.Create(handleObject);
    // With sound off the caller still gets a valid handle, but one without a track:
    // SndMusicIsActive gives false and SndMusicSetVolume does nothing.
    if (SndIsOff())
        return handle;
    auto* music = new CSndMusic;
    SndPlayInfoCopy(&music->m_info, info);
    music->m_info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    music->m_info.categoryId = SndGetMusicCategoryId();
    if (!(music->m_info.flags & SND_FLAG_VOLUME))
        music->m_info.extraVolume = 0;
    // An envelope without keys has nothing to evaluate, so its flag is dropped before the start
    // value is read from it below.
    if ((music->m_info.flags & SND_FLAG_VOLUME_ENV) && !music->m_info.volumeEnv.keys.Count())
        music->m_info.flags &= ~SND_FLAG_VOLUME_ENV;
    if (music->m_info.flags & SND_FLAG_VOLUME_ENV)
        music->m_info.extraVolume = SndEnvelopeEval(&music->m_info.volumeEnv, 0);
    StrCopy(music->m_path, name, NAME_CHARS);
    music->m_handle = handleObject;
    handleObject->m_music = music;
    CSndMusic* current = s_queue.Head();
    // The new track is linked behind the current one either way and starts only after that one has
    // been freed by SndMusicUpdate.
    if (current && !(current->m_info.flags & KEEP_PLAYING))
        Stop(current);
    s_queue.LinkTail(music);
    return handle;
}

void SndMusicClose(HMusic music) {
    SndMusicDetail::s_musicHandles.CloseSafe(music);
}

bool SndMusicIsActive(HMusic handle) {
    if (!handle)
        return false;
    const SndMusicDetail::CMusicHandle* object = SndMusicDetail::s_musicHandles.Get(handle);
    return object && object->m_music;
}

void SndMusicSetVolume(HMusic handle, float volume) {
    using namespace SndMusicDetail;
    CMusicHandle* object = s_musicHandles.Get(handle);
    SND_ASSERT_TEXT(object, "handle");
    CSndMusic* music = object->m_music;
    if (!music)
        return;
    // Stored even without a buffer, so a volume set before the track plays takes effect when it
    // starts.
    music->m_info.volume = SndVolumeToDb(volume);
    if (music->m_buffer)
        SndDev().SetVolume(music->m_buffer, EffectiveVolume(music));
}

void SndMusicStopAll(uint32_t fadeMs) {
    SndMusicDetail::StopAll(fadeMs, true);
}

void SndMusicStopAllKeepFade(uint32_t) {
    SndMusicDetail::StopAll(0, false);
}

void SndMusicFreeAll() {
    using namespace SndMusicDetail;
    while (CSndMusic* music = s_queue.Head())
        Free(music);
}

// Steps the head once per call. When it finishes with B, C and D waiting, B and C are freed as
// well and D becomes the head; D's first step comes with the next call.
void SndMusicUpdate() {
    using namespace SndMusicDetail;
    CSndMusic* current = s_queue.Head();
    if (!current || Step(current))
        return;
    Free(current);
    // The latest request becomes current; those between it and the finished track are dropped.
    while (s_queue.Head() && s_queue.Head() != s_queue.Tail())
        Free(s_queue.Head());
}

void SndMusicTypeVolumeChanged(uint32_t type) {
    using namespace SndMusicDetail;
    CSndMusic* current = s_queue.Head();
    if (type != SND_TYPE_MUSIC || !current || !current->m_buffer)
        return;
    SndDev().SetVolume(current->m_buffer, EffectiveVolume(current));
}

int32_t SndGetMusicKey() {
    return SndGetValue(SND_KEY_MUSIC_KEY);
}

void SndMusicSetMode(int32_t mode) {
    SndMusicDetail::s_startValues[1] = mode;
}

void SndMusicSetParam(int32_t value) {
    SndMusicDetail::s_startValues[2] = value;
}

// A null pointer leaves its start value as it was; the middle argument is not used.
void SndMusicNoteValue(const int32_t* mode, const int32_t*, const int32_t* param) {
    if (mode)
        SndMusicDetail::s_startValues[1] = *mode;
    if (param)
        SndMusicDetail::s_startValues[2] = *param;
}

void SndMusicSetStartValues(int32_t a, int32_t b, int32_t c) {
    SndMusicDetail::s_startValues[3] = a;
    SndMusicDetail::s_startValues[4] = b;
    SndMusicDetail::s_startValues[5] = c;
}

const int32_t* SndMusicGetStartValues() {
    return SndMusicDetail::s_startValues;
}

uint32_t SndMusicQueueCount() {
    uint32_t count = 0;
    for (auto* music = SndMusicDetail::s_queue.Head(); music; music = SndMusicDetail::s_queue.Next(music))
        ++count;
    return count;
}
