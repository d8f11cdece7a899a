// What the rest of the program calls to make noise: play and stop by file name, volumes and type
// faders, the listener and 3-D settings, the key/value table and the script handlers.
#include "Base/Os/Assert.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Sound/SndInt.h"

#include <cmath>

namespace SndApiDetail {

constexpr uint32_t PLAY_NOT_ALLOWED = SND_PLAY_FLAGS_REFUSED;
constexpr uint32_t PLAY3D_NOT_ALLOWED = SND_PLAY3D_FLAGS_REFUSED;
constexpr uint32_t SOUND_HANDLE_KEY = HandleKey("asnd");

const THandleKind<HSound, CSoundHandle> s_soundHandles{"HSound", SOUND_HANDLE_KEY};

// Levels are linear from 0 to 1 and times are in milliseconds; result is in hundredths of a
// decibel and is what SndGetTypeAttenuation reads. While moving is set, SndFadersStep recalculates
// result on each pass.
struct SndTypeFader {
    float master = 1.0f;
    float start = 1.0f;
    float target = 1.0f;
    uint32_t startTime = 0;
    uint32_t endTime = 0;
    int32_t result = 0;
    bool moving = false;
};

// -193 is SndVolumeToDb(0.8), the same level SndApiResetTypeVolumes sets, so a reset before any
// volume change finds nothing to do.
int32_t s_volume[SND_NUM_TYPES] = {-193, -193, -193, -193, -193};
SndTypeFader s_faders[SND_NUM_TYPES];

struct KeyValue {
    THashLink<KeyValue> link;
    uint32_t key;
    int32_t value;
};
// The pool is declared first so that it outlives the table at exit: the table unlinks its nodes,
// which live in the pool, when it is destroyed.
CFixedAlloc s_valuePool;
THashTable<KeyValue> s_values(&KeyValue::link);

struct ScriptHandler {
    THashLink<ScriptHandler> link;
    uint32_t key;
    SndScriptHandlerProc fn;
    void* param;
};
THashTable<ScriptHandler> s_handlers(&ScriptHandler::link);

// Only records the move; the level changes at the next SndFadersStep. With ms of 0 the start and
// end times are equal, and that step goes straight to the target.
void FaderMove(SndTypeFader* fader, float target, uint32_t ms) {
    fader->start = SndVolumeFromDb(fader->result);
    fader->startTime = SndGetTime();
    fader->endTime = fader->startTime + ms;
    fader->target = target;
    fader->moving = true;
}

void FaderStep(SndTypeFader* fader) {
    const uint32_t now = SndGetTime();
    if (now <= fader->endTime && fader->startTime < fader->endTime) {
        const uint32_t span = fader->endTime - fader->startTime;
        // Linear in volume, not in decibels: from 1 to 0 over 1000 ms, 250 ms in gives 0.75, which
        // with a master of 1 is -249.
        float v = fader->start +
                  float(now - fader->startTime) / float(span ? span : 1) * (fader->target - fader->start);
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        fader->result = SndVolumeToDb(fader->master * v);
    } else {
        // Lands exactly on the target whatever the time of the last step, then lets SndFadersStep
        // skip this fader until something moves it again.
        fader->result = SndVolumeToDb(fader->target * fader->master);
        fader->moving = false;
    }
}

KeyValue* FindValue(uint32_t key) {
    return s_values.FindIf(key, [key](const KeyValue* node) { return node->key == key; });
}

ScriptHandler* FindHandler(uint32_t key) {
    return s_handlers.FindIf(key, [key](const ScriptHandler* node) { return node->key == key; });
}

}  // namespace SndApiDetail

// ---- Handles ----

CSoundHandle::~CSoundHandle() {
    // A handle can be without a sound, as SndCreate makes it first and creates no sound for it
    // while the sound system is off.
    CSoundImp* sound = m_sound;
    if (sound)
        SndSoundHandleClosed(sound);
}

// The way from a handle to its sound for the functions below. Null means the handle is valid but
// has no sound, which callers must expect; an unknown handle trips the assert.
CSoundImp* SndHandleSound(HSound sound) {
    CSoundHandle* handle = SndApiDetail::s_soundHandles.Get(sound);
    SND_ASSERT_TEXT(handle, "handle");
    return handle->m_sound;
}

void SndCloseHandle(HSound sound) {
    SndApiDetail::s_soundHandles.Close(sound);
}

// ---- Playing ----

HSound SndCreate(const char16_t* name, SndPlayInfo* info) {
    ASSERT(info);
    SND_ASSERT_TEXT(name, "filename");
    HSound result = nullptr;
    CSoundHandle* handle = nullptr;
    // Without a handle the caller could not stop this one sound later, so looping is refused. The
    // flags are changed in the caller's info, here and below.
    if (info->flags & SND_FLAG_NO_HANDLE) {
        SND_ASSERT_TEXT((info->flags & SND_FLAG_LOOPING) == 0, "(info.flags & SND_FLAG_LOOPING) == 0");
        info->flags |= SND_FLAG_ORPHAN;
    } else {
        // Made before the sound so that it can be passed along for it. The caller gets a handle
        // even when sound is off.
        handle = new CSoundHandle;
        result = SndApiDetail::s_soundHandles.Create(handle);
    }
    if (!SndIsOff()) {
        // A distance of 0 counts as not given.
        if ((info->flags & SND_FLAG_DISTANCE) && info->distance == 0.0f)
            info->flags &= ~SND_FLAG_DISTANCE;
        // Panning wins when both are asked for.
        if ((info->flags & SND_FLAG_PAN) && (info->flags & SND_FLAG_3D))
            info->flags &= ~SND_FLAG_3D;
        SndCacheCreateSound(name, handle, info);
    }
    return result;
}

HSound SndPlay(const char16_t* name, uint32_t flags) {
    SND_ASSERT_TEXT(!(flags & SndApiDetail::PLAY_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.flags = flags;
    return SndCreate(name, &info);
}

HSound SndPlay3d(const char16_t* name, uint32_t flags, const SndVec3& position, float distance) {
    // Checks the caller's flags only, before the 3-D flags are added. With a distance of 0,
    // SndCreate takes SND_FLAG_DISTANCE off again and the sound stays 3-D.
    SND_ASSERT_TEXT(!(flags & SndApiDetail::PLAY3D_NOT_ALLOWED), "! (flags & NOT_ALLOWED)");
    SndPlayInfo info{};
    info.flags = flags | SND_FLAG_3D | SND_FLAG_DISTANCE;
    info.position = position;
    info.distance = distance;
    return SndCreate(name, &info);
}

void SndStop(HSound sound, uint32_t fadeMs) {
    CSoundImp* imp = SndHandleSound(sound);
    if (imp)
        SndSoundStop(imp, fadeMs);
}

void SndStopAll(uint32_t fadeMs) {
    SndFadeOutAll(fadeMs);
    SndMusicStopAllKeepFade(fadeMs);
    SndDeleteAllSounds();
    SndMusicFreeAll();
}

void SndSetVolume(HSound sound, float volume) {
    // Out of range trips an assert here, while SndSetTypeVolume clamps.
    SND_ASSERT_TEXT(volume >= SND_MIN_VOLUME, "volume >= SND_MIN_VOLUME");
    SND_ASSERT_TEXT(volume <= SND_MAX_VOLUME, "volume <= SND_MAX_VOLUME");
    CSoundImp* imp = SndHandleSound(sound);
    if (imp)
        SndSoundSetVolume(imp, volume);
}

uint32_t SndSetPosition(HSound sound, const SndVec3& position) {
    CSoundImp* imp = SndHandleSound(sound);
    if (!imp)
        return 0;
    SndSoundSetPosition(imp, position);
    return 1;
}

uint32_t SndIsActive(HSound sound) {
    return SndHandleSound(sound) ? 1 : 0;
}

void SndDetach(HSound sound) {
    CSoundImp* imp = SndHandleSound(sound);
    if (imp)
        SndSoundDetachHandle(imp);
}

float SndGetLevel(HSound sound) {
    CSoundImp* imp = SndHandleSound(sound);
    return imp ? SndSoundGetLevel(imp) : 0.0f;
}

void SndScriptSetParam(HSound sound, uint32_t key, int32_t value) {
    CSoundImp* imp = SndHandleSound(sound);
    // The value is dropped when the sound has gone or has no script context.
    if (imp && imp->m_context)
        SndScriptContextSetVar(imp->m_context, key, value);
}

// Nothing but the handle check happens here; SndCreate has already asked for the sound.
void SndStart(HSound sound) {
    (void)SndHandleSound(sound);
}

// ---- Volumes ----

int32_t SndVolumeToDb(float volume) {
    ASSERT(volume >= 0.0f);
    ASSERT(volume <= 1.0f);
    // Also keeps 0 away from log10, whose infinite result could not be converted to an integer.
    if (volume < 0.01f)
        return SND_DB_SILENT;
    // Hundredths of a decibel, cut towards zero: 0.5 gives -602 and 0.01 gives -4000.
    const int32_t result = int32_t(2000.0 * std::log10(double(volume)));
    ASSERT(result <= 0);
    return result;
}

float SndVolumeFromDb(int32_t db) {
    return float(std::pow(10.0, double(db) / 2000.0));
}

void SndSetTypeVolume(uint32_t type, float volume) {
    using namespace SndApiDetail;
    SND_ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    const int32_t db = SndVolumeToDb(volume);
    // Compared after conversion, so a change too small to alter the stored value does not disturb
    // the playing sounds.
    if (db == s_volume[type])
        return;
    // Stored before the calls below, so that SndGetTypeAttenuation already answers with the new
    // volume while sounds and music update.
    s_volume[type] = db;
    SndUpdateTypeSounds(type);
    SndMusicTypeVolumeChanged(type);
}

float SndGetTypeVolume(uint32_t type) {
    SND_ASSERT_TEXT(type < SND_NUM_TYPES, "(unsigned)type < arrsize(s_volume)");
    // Converted back from the stored integer, so it can differ slightly from what was set: 0.8
    // comes back as about 0.801.
    const float volume = SndVolumeFromDb(SndApiDetail::s_volume[type]);
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

void SndSetTypeScale(uint32_t type, float scale, uint32_t ms) {
    SND_ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    SND_ASSERT_TEXT(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    SndApiDetail::FaderMove(&SndApiDetail::s_faders[type], scale, ms);
}

void SndSetMasterScale(float scale) {
    scale = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    for (auto& fader : SndApiDetail::s_faders) {
        fader.master = scale;
        // Set for resting faders too, so that the next step works the new master into result. A
        // fade under way keeps its times and target.
        fader.moving = true;
    }
}

int32_t SndGetTypeAttenuation(uint32_t type) {
    SND_ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    // Adding decibels multiplies the volumes: a fader at 0.5 (-602) and a volume of 0.8 (-193)
    // give -795, about 0.4.
    return SndApiDetail::s_faders[type].result + SndApiDetail::s_volume[type];
}

void SndFadersStart() {
    for (auto& fader : SndApiDetail::s_faders)
        SndApiDetail::FaderMove(&fader, 1.0f, 0);
}

bool SndFadersStep() {
    using namespace SndApiDetail;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        if (!s_faders[type].moving)
            continue;
        // The fader steps first, because the two calls after it are there to pass on the new
        // level.
        FaderStep(&s_faders[type]);
        SndUpdateTypeSounds(type);
        SndMusicTypeVolumeChanged(type);
    }
    return true;
}

void SndApiResetTypeVolumes() {
    const int32_t db = SndVolumeToDb(0.8f);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        if (SndApiDetail::s_volume[type] == db)
            continue;
        SndApiDetail::s_volume[type] = db;
        SndUpdateTypeSounds(type);
        SndMusicTypeVolumeChanged(type);
    }
}

// ---- Listener ----

void SndSetListener(const SndVec3& position, const SndVec3& forward) {
    SndSetListenerMoved();
    // Compared with the last stored listener, not with the last call, so slow movement adds up
    // until it passes the threshold.
    const SndVec3& stored = SndGetListenerPosition();
    const SndVec3& storedForward = SndGetListenerForward();
    const float dot = forward.x * storedForward.x + forward.y * storedForward.y + forward.z * storedForward.z;
    if (SndDistanceSq(position, stored) > SndGetMoveThresholdSq() ||
        std::fabs(dot) < SndGetTurnThresholdCos())
        SndListenerStore(position, forward);
}

void SndSet3dParams(float rolloff, float minScale, float maxScale, float defaultDistance) {
    SND_ASSERT_TEXT(rolloff >= 0, "rolloff >= 0");
    SND_ASSERT_TEXT(rolloff <= 10, "rolloff <= 10");
    SndMarkListenerDue();
    const float limit = maxScale * defaultDistance;
    // Kept squared, for comparing with squared distances without a root: a scale of 4 and a
    // distance of 10 give 1600.
    SndSetMaxDistanceSq(limit * limit);
    SndDev().Set3dParams(rolloff, minScale, maxScale, defaultDistance);
}

// ---- Key/value table ----

void SndSetValue(uint32_t key, int32_t value) {
    using namespace SndApiDetail;
    KeyValue* record = FindValue(key);
    if (!record) {
        // Built in pool memory, so it must be destroyed by hand and given back to the pool, as
        // SndKeyValueFreeAll does, and not deleted.
        record = new (s_valuePool.Alloc(sizeof(KeyValue), "KeyValue")) KeyValue;
        record->key = key;
        s_values.Add(record, key);
    }
    record->value = value;
    // Three keys are also passed to the music code; a null pointer marks the values that this call
    // does not set.
    if (key == SND_KEY_MUSIC_MODE)
        SndMusicNoteValue(&value, nullptr, nullptr);
    else if (key == SND_KEY_MUSIC_KEY)
        SndMusicNoteValue(nullptr, &value, nullptr);
    else if (key == SND_KEY_MUSIC_PARAM)
        SndMusicNoteValue(nullptr, nullptr, &value);
}

int32_t SndGetValue(uint32_t key) {
    const SndApiDetail::KeyValue* record = SndApiDetail::FindValue(key);
    // A key that was never set reads as 0, the same as one set to 0.
    return record ? record->value : 0;
}

int32_t SndGetMusicMode() {
    return SndGetValue(SND_KEY_MUSIC_MODE);
}

void SndSetMusicMode(int32_t mode, int32_t key) {
    SndMusicSetMode(mode);
    SndSetValue(SND_KEY_MUSIC_MODE, mode);
    SndSetValue(SND_KEY_MUSIC_KEY, key);
}

void SndSetMusicParam(int32_t value) {
    SndMusicSetParam(value);
    SndSetValue(SND_KEY_MUSIC_PARAM, value);
}

void SndKeyValueFreeAll() {
    using namespace SndApiDetail;
    // Takes the head afresh on each pass, so the loop never steps on from a freed record. The pool
    // goes last, once it has all its records back.
    while (KeyValue* record = s_values.Head()) {
        s_values.Unlink(record);
        record->~KeyValue();
        s_valuePool.Free(record);
    }
    s_valuePool.Destroy();
}

// ---- Script handlers ----

void SndAddScriptHandler(SndScriptHandlerProc fn, uint32_t key, void* param) {
    SND_ASSERT_TEXT(fn, "fn");
    // An existing key is not looked for, so adding a key twice makes two nodes and
    // SndRemoveScriptHandler takes away one per call. The node does not own param.
    auto* handler = new SndApiDetail::ScriptHandler;
    handler->key = key;
    handler->fn = fn;
    handler->param = param;
    SndApiDetail::s_handlers.Add(handler, key);
}

void SndRemoveScriptHandler(uint32_t key) {
    SndApiDetail::ScriptHandler* handler = SndApiDetail::FindHandler(key);
    if (!handler)
        return;
    SndApiDetail::s_handlers.Unlink(handler);
    delete handler;
}

void SndCallScriptHandler(uint32_t key) {
    const SndApiDetail::ScriptHandler* handler = SndApiDetail::FindHandler(key);
    // An unknown key is ignored. The node is not touched after the call, so a handler may remove
    // itself.
    if (handler)
        handler->fn(handler->param);
}

void SndScriptHandlersFreeAll() {
    while (SndApiDetail::ScriptHandler* handler = SndApiDetail::s_handlers.Head()) {
        SndApiDetail::s_handlers.Unlink(handler);
        delete handler;
    }
}
