// Sound objects and voice management: one object per started sound, the play queue with its
// priority classes, positioned loops that take and give up voices by distance, the completion
// check and the envelopes.
#include "Base/Os/Assert.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Engine/Sound/SndInt.h"

#include <algorithm>

namespace SndSoundDetail {

// Carries each started sound from creation to deletion and decides which sounds hold a device
// voice. SndSoundCreate puts a new object in the play queue, and CSoundImp::Play then starts it at
// once or parks a positioned loop until SndVoicePass gives it a voice. One-shots end through
// SndCheckCompletion, while loops and scripted sounds last until they are stopped, their handle is
// closed or a mass delete runs. The lists here are shared state: a sound can be in several at
// once, and every deletion goes through DeleteSound, which undoes links, counts and buffers.
TPriQ<CSoundImp, TPriority<uint32_t>> s_playQueue(&CSoundImp::m_playLink);
// Positioned loops, whether or not they hold a voice now. Cull leaves a sound in this list so that
// a later voice pass can find it again.
TList<CSoundImp> s_loop3d(&CSoundImp::m_loop3dLink);
TList<CSoundImp> s_checkSnd(&CSoundImp::m_checkLink);
TList<CSoundImp> s_envelopes(&CSoundImp::m_envLink);
// Scratch list of SndVoicePass, refilled on each pass. Its raw pointers mean nothing between
// passes, as the sounds may have been deleted.
TArray<CSoundImp*> s_candidates(64);
CFixedAlloc s_soundPool;

// SND_FLAG_LEVEL is no envelope, but a sound with it needs the same regular visits, so it shares
// the s_envelopes list.
constexpr uint32_t ENVELOPE_FLAGS =
    SND_FLAG_LEVEL | SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV;

void DeleteSound(CSoundImp* sound);

// Copies the progress as well as the keys, so a copy taken part-way through an envelope continues
// from the same point.
template <class V>
void CopyEnvelope(SndEnvelope<V>* dst, const SndEnvelope<V>& src) {
    dst->keys = src.keys;
    dst->current = src.current;
    dst->elapsed = src.elapsed;
}

// The attenuation is recomputed even without a buffer, but the device is called only when there is
// a buffer and the value really changed.
void SendAttenuation(CSoundImp* sound) {
    const int32_t before = sound->m_info.attenuation;
    sound->UpdateAttenuation();
    if (sound->m_buffer && sound->m_info.attenuation != before)
        SndDev().SetVolume(sound->m_buffer, sound->m_info.attenuation);
}

// Takes the voice away but keeps the object, its handle and its place in s_loop3d. Scripted and
// already culled sounds are left alone.
void Cull(CSoundImp* sound) {
    if (sound->m_context || sound->m_culled)
        return;
    sound->m_culled = true;
    if (sound->m_playLink.IsLinked())
        s_playQueue.Remove(sound->m_playLink.Index());
    // A streamed buffer is kept: DeleteSound returns the stream bytes and the streaming count only
    // while m_buffer is still set.
    if (sound->m_buffer && !(sound->m_info.flags & SND_FLAG_STREAMING)) {
        SndDev().Release(sound->m_buffer);
        sound->m_buffer = nullptr;
    }
}

// The one way a sound object ends. The pointer is dead afterwards, so callers that walk a list
// must fetch the next element first or start again from the head.
void DeleteSound(CSoundImp* sound) {
    // The handle outlives the sound, so its back pointer is cleared before the memory goes.
    if (sound->m_handle) {
        sound->m_handle->m_sound = nullptr;
        sound->m_handle = nullptr;
    }
    // Must come before m_buffer is cleared, since the buffer is the sign that StartStream added
    // these bytes and this count.
    if ((sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_buffer) {
        sound->m_entry->ReleaseStreamBytes();
        SndStreamingCountAdd(-1);
    }
    sound->m_entry->RemoveSound(sound);
    if (sound->m_buffer)
        SndDev().Release(sound->m_buffer);
    sound->m_buffer = nullptr;
    // Only a sound that got through the checks in Play carries this flag, so a failed start never
    // lowers the category's count.
    if (sound->m_info.flags & SND_FLAG_COUNTED) {
        SND_ASSERT_TEXT(SndCategoryGetNumPlaying(sound->m_category), "m_category->GetNumPlaying()");
        SndCategoryDecPlaying(sound->m_category);
    }
    SndScriptQueueRemove(sound);
    SndReverbRemoveRequester(sound);
    SndScriptContextClose(sound->m_context);
    sound->m_context = nullptr;
    if (sound->m_streamTask)
        SndDecodeTaskClose(sound->m_streamTask);
    // Culled and scripted sounds have already left the queue, hence the test.
    if (sound->m_playLink.IsLinked())
        s_playQueue.Remove(sound->m_playLink.Index());
    // The object was built by placement new in pool memory, so the destructor is called by hand
    // before the block is returned.
    sound->~CSoundImp();
    s_soundPool.Free(sound);
}

}  // namespace SndSoundDetail

// ---- Priorities ----

uint32_t SndPriorityClass(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    const uint32_t type = flags & SND_TYPE_MASK;
    if (type == 4)
        return 5;
    if (type == 3)
        return 4;
    if (type == 2)
        return 3;
    if (flags & SND_FLAG_PRIORITY)
        return 2;
    if (type == 1)
        return 1;
    return 0;
}

bool SndIsMinorClass(uint32_t flags) {
    return SndPriorityClass(flags) < 4;
}

// ---- Attenuation, audibility, envelopes ----

int32_t SndComputeAttenuation(const SndPlayInfo* info, const SndCategory* category) {
    if (SndAttenuationSilenced())
        return SND_DB_SILENT;
    // The mask lets through 0 to 15 but there are five types, so 5 and above fall back to type 0.
    uint32_t type = info->flags & SND_TYPE_MASK;
    if (type >= SND_NUM_TYPES)
        type = 0;
    int32_t a = SndGetTypeAttenuation(type) + info->volume + info->extraVolume;
    if ((info->flags & SND_FLAG_CATEGORY) && category)
        a += SndCategoryGetVolume(category);
    if (a > 0)
        a = 0;
    return a < SND_DB_SILENT ? SND_DB_SILENT : a;
}

// Writes distanceSq only for a 3-D sound; for others the caller's value stays as it was, so it
// should be set beforehand.
bool SndAudible(const SndPlayInfo* info, float* distanceSq) {
    if (!(info->flags & SND_FLAG_3D))
        return true;
    const float d2 = SndDistanceSq(info->position, SndGetListenerPosition());
    if (distanceSq)
        *distanceSq = d2;
    float limit = SndGetMaxDistanceSq();
    // The sound's distance works as a factor on the general limit, squared because the limit is.
    // With a limit of 50 units (2500) and a distance of 2, the result is 10000, which is 100
    // units.
    if ((info->flags & SND_FLAG_DISTANCE) && info->distance != 0.0f)
        limit *= info->distance * info->distance;
    return d2 < limit;
}

template <class V>
static V SndEnvelopeEvalT(SndEnvelope<V>* envelope, uint32_t dt) {
    SND_ASSERT_TEXT(envelope->keys.Count(), "m_keys.Count()");
    envelope->elapsed += dt;
    // A loop and not a single step, because a long dt can pass several keys at once.
    while (envelope->current + 1 < envelope->keys.Count()) {
        const SndEnvelopeKey<V>& current = envelope->keys[envelope->current];
        const SndEnvelopeKey<V>& next = envelope->keys[envelope->current + 1];
        if (envelope->elapsed < next.time) {
            const float t = float(envelope->elapsed - current.time) / float(next.time - current.time);
            return V(float(current.value) + float(next.value - current.value) * t);
        }
        ++envelope->current;
    }
    return envelope->keys[envelope->current].value;
}

int32_t SndEnvelopeEval(SndEnvelope<int32_t>* envelope, uint32_t dt) {
    return SndEnvelopeEvalT(envelope, dt);
}

float SndEnvelopeEval(SndEnvelope<float>* envelope, uint32_t dt) {
    return SndEnvelopeEvalT(envelope, dt);
}

void SndPlayInfoCopy(SndPlayInfo* dst, const SndPlayInfo* src) {
    dst->flags = src->flags;
    dst->extraVolume = src->extraVolume;
    dst->volume = src->volume;
    dst->attenuation = src->attenuation;
    dst->pan = src->pan;
    dst->pitch = src->pitch;
    dst->distance = src->distance;
    dst->duration = src->duration;
    dst->position = src->position;
    dst->categoryId = src->categoryId;
    SndSoundDetail::CopyEnvelope(&dst->volumeEnv, src->volumeEnv);
    SndSoundDetail::CopyEnvelope(&dst->pitchEnv, src->pitchEnv);
    SndSoundDetail::CopyEnvelope(&dst->panEnv, src->panEnv);
}

// ---- The sound object ----

CSoundImp* SndSoundCreate(CSndCacheImp* entry, CSoundHandle* handle, const SndPlayInfo* info,
                          uint32_t flags) {
    using namespace SndSoundDetail;
    auto* sound = new (s_soundPool.Alloc(sizeof(CSoundImp), "CSoundImp")) CSoundImp;
    sound->m_entry = entry;
    SndPlayInfoCopy(&sound->m_info, info);
    SndPlayInfo& play = sound->m_info;
    // The flags argument replaces those copied from info, so from here on only play.flags counts.
    play.flags = flags;
    SndSoundReverbInit(&sound->m_reverb);
    sound->m_handle = handle;
    if (handle)
        handle->m_sound = sound;
    entry->AddSound(sound);
    if (!(play.flags & SND_FLAG_CATEGORY)) {
        play.categoryId = SndGetDefaultCategoryId();
        play.flags |= SND_FLAG_CATEGORY;
    }
    if (!(play.flags & SND_FLAG_VOLUME))
        play.extraVolume = 0;
    // A step of 0 ms gives each envelope's starting value. This comes before UpdateAttenuation
    // because the volume envelope writes extraVolume, which goes into the sum.
    if (play.flags & ENVELOPE_FLAGS) {
        s_envelopes.LinkTail(sound);
        if (play.flags & SND_FLAG_PITCH_ENV)
            play.pitch = SndEnvelopeEval(&play.pitchEnv, 0);
        if (play.flags & SND_FLAG_PAN_ENV)
            play.pan = SndEnvelopeEval(&play.panEnv, 0);
        if (play.flags & SND_FLAG_VOLUME_ENV)
            play.extraVolume = SndEnvelopeEval(&play.volumeEnv, 0);
    }
    sound->m_category = SndCategoryFind(play.categoryId);
    // A sound without a type takes its category's. This has to precede the attenuation and the
    // priority class, as both read the type bits.
    if (!(play.flags & SND_TYPE_MASK))
        play.flags |= SndCategoryGetSoundType(sound->m_category);
    sound->UpdateAttenuation();
    // The key must be set before Insert. Higher classes get smaller values: class 6 gives
    // 0xFFFFFFF9 and class 0 gives 0xFFFFFFFF.
    sound->m_playLink.m_value = 0xFFFFFFFFu - SndPriorityClass(play.flags);
    s_playQueue.Insert(sound);
    return sound;
}

void CSoundImp::UpdateAttenuation() {
    m_info.attenuation = SndComputeAttenuation(&m_info, m_category);
}

// Returns false when the sound may not or cannot start; this sound is not deleted here. True does
// not mean that it is heard yet, since a positioned loop starts out culled.
bool CSoundImp::Play() {
    using namespace SndSoundDetail;
    SND_ASSERT_TEXT(m_category, "m_category");
    m_startTime = m_envTime = m_levelTime = SndGetTime();
    // Sound with more than one channel is played unpositioned. Losing SND_FLAG_MOVABLE also makes
    // later SndSoundSetPosition calls do nothing.
    if ((m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && m_entry->m_format.nChannels > 1)
        m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);
    if (m_info.flags & SND_FLAG_3D) {
        // A positioned loop starts without a voice and waits for SndVoicePass. It returns before
        // SND_FLAG_COUNTED is set, so it is not in the category's playing count; the pass does its
        // own counting.
        if (m_info.flags & SND_FLAG_LOOPING) {
            s_loop3d.LinkTail(this);
            Cull(this);
            return true;
        }
        if (!(m_info.flags & SND_FLAG_STREAMING) && !SndAudible(&m_info, nullptr))
            return false;
    }
    // The sound itself waits in the queue already: the limit counts the others.
    const uint32_t others = s_playQueue.Count() - (m_playLink.IsLinked() ? 1 : 0);
    if (others >= SND_PLAY_QUEUE_LIMIT) {
        CSoundImp* top = s_playQueue.Top();
        // An equal class does not displace the top. If the top is this very sound, the classes are
        // equal too, so it never deletes itself.
        if (SndPriorityClass(m_info.flags) <= SndPriorityClass(top->m_info.flags))
            return false;
        DeleteSound(top);
    }
    // Tested after the eviction, because deleting a counted sound of the same category frees a
    // place in it.
    if (SndCategoryGetNumPlaying(m_category) >= SndCategoryGetLimit(m_category))
        return false;
    // A streamed entry has no buffer to duplicate here; its buffer must already have come from
    // StartStream.
    if (!(m_entry->m_flags & SND_FLAG_STREAMING)) {
        SND_ASSERT_TEXT(!m_buffer, "!m_buffer");
        m_buffer = m_entry->DuplicateBuffer();
    }
    if (!m_buffer)
        return false;
    m_info.flags |= SND_FLAG_COUNTED;
    SndCategoryIncPlaying(m_category);
    if (!(m_info.flags & SND_FLAG_LOOPING))
        s_checkSnd.LinkTail(this);
    // Volumes may have changed since creation, and the device reads the attenuation from m_info.
    UpdateAttenuation();
    if (m_info.flags & SND_FLAG_3D) {
        SndSoundOcclusionUpdate(m_info.position, &m_reverb, SndCategoryGetEffects(m_category),
                                &m_nextOcclusionTest, &m_occlusionTarget);
        SndDev().SetSoundReverb(m_buffer, &m_reverb);
        SndMarkListenerDue();
    }
    SndDev().Play(&m_info, &m_entry->m_format, m_buffer);
    return true;
}

// Meant to be called repeatedly until it returns true. The first call only creates the decode
// task, and later ones poll it. True means the waiting is over, not that it worked: on failure the
// entry is marked invalid and m_buffer stays null.
bool CSoundImp::StartStream() {
    if (!m_streamTask && !(m_info.flags & SND_FLAG_STREAMING)) {
        m_streamTask = m_entry->CreateStreamTask();
        m_info.flags |= SND_FLAG_STREAMING;
        return false;
    }
    if (!m_streamTask)
        return true;
    SndDeviceBuffer* buffer = nullptr;
    if (!m_entry->PollStreamTask(&m_streamTask, &buffer))
        return false;
    if (!buffer) {
        m_entry->m_valid = false;
        return true;
    }
    m_buffer = buffer;
    m_entry->AddStreamBytes();
    SndStreamingCountAdd(1);
    return true;
}

// Culled and scripted sounds count as alive although they may have no playing buffer of their own.
bool CSoundImp::IsAlive() {
    if (m_culled || m_context)
        return true;
    return m_buffer && SndDev().IsPlaying(m_buffer);
}

void SndSoundHandleClosed(CSoundImp* sound) {
    // Cleared first so that DeleteSound does not write to the handle that is closing. A plain
    // one-shot plays on to its end, but a loop never enters s_checkSnd, so without its handle
    // nothing would end it.
    sound->m_handle = nullptr;
    if ((sound->m_info.flags & SND_FLAG_LOOPING) || sound->m_context)
        SndSoundDetail::DeleteSound(sound);
}

void CSoundImp::StartScript(HSndScriptCode code) {
    SND_ASSERT_TEXT(!m_buffer, "!m_buffer");
    SND_ASSERT_TEXT(!m_context, "!m_context");
    m_context = SndScriptContextCreate(code, m_info.position, m_info.distance, m_info.flags);
    // A scripted sound holds no place in the play queue and so does not count towards its limit.
    if (m_playLink.IsLinked())
        SndSoundDetail::s_playQueue.Remove(m_playLink.Index());
    m_scriptLink.m_value = SndGetTime();
    SndScriptQueueAdd(this);
}

// The sound object goes at once even with a fade. The fade works on the buffer and must be started
// first, because DeleteSound clears m_buffer.
void SndSoundStop(CSoundImp* sound, uint32_t fadeMs) {
    if (sound->m_context)
        SndScriptContextStop(sound->m_context, fadeMs);
    if (fadeMs && sound->m_buffer)
        SndFadeOut(sound->m_buffer, fadeMs, sound->m_info.attenuation);
    SndSoundDetail::DeleteSound(sound);
}

void SndSoundSetVolume(CSoundImp* sound, float volume) {
    sound->m_info.volume = SndVolumeToDb(volume);
    SndSoundDetail::SendAttenuation(sound);
    if (sound->m_context)
        SndScriptContextSetVolume(sound->m_context, volume);
}

void SndSoundSetPosition(CSoundImp* sound, const SndVec3& position) {
    if (!(sound->m_info.flags & SND_FLAG_MOVABLE))
        return;
    // The stored position stays unchanged on a small move, so slow movement adds up until it
    // counts. With a threshold of 1 unit and steps of 0.4, the third step (1.2) is the first one
    // sent.
    if (SndDistanceSq(position, sound->m_info.position) < SndGetMoveThresholdSq())
        return;
    sound->m_info.position = position;
    SndMarkListenerDue();
    if (sound->m_buffer)
        SndDev().SetPosition(sound->m_buffer, position);
    if (sound->m_context)
        SndScriptContextSetPosition(sound->m_context, position);
}

// Unlike SndSoundHandleClosed, this only cuts the link and never deletes the sound, not even a
// loop.
void SndSoundDetachHandle(CSoundImp* sound) {
    if (sound->m_handle)
        sound->m_handle->m_sound = nullptr;
    sound->m_handle = nullptr;
}

float SndSoundGetLevel(CSoundImp* sound) {
    if (sound->m_context)
        return SndScriptContextGetLevel(sound->m_context);
    return sound->m_entry->m_level;
}

void SndSoundDelete(CSoundImp* sound) {
    SndSoundDetail::DeleteSound(sound);
}

void SndSoundOnTypeVolume(CSoundImp* sound, uint32_t type) {
    if ((sound->m_info.flags & SND_TYPE_MASK) == type)
        SndSoundDetail::SendAttenuation(sound);
}

// ---- Voices ----

void SndVoicePass() {
    using namespace SndSoundDetail;
    s_candidates.Clear();
    for (CSoundImp* sound = s_loop3d.Head(); sound; sound = s_loop3d.Next(sound)) {
        float d2 = 0;
        if (SndAudible(&sound->m_info, &d2)) {
            sound->m_sortDistance = d2;
            s_candidates.Add(sound);
        } else if (!sound->m_context && !sound->m_culled) {
            Cull(sound);
        }
    }
    // The pointer order means nothing in itself; it only brings each category's sounds together,
    // so that one running counter is enough. Within a category the nearest come first.
    std::sort(s_candidates.begin(), s_candidates.end(), [](const CSoundImp* a, const CSoundImp* b) {
        if (a->m_category != b->m_category)
            return reinterpret_cast<uintptr_t>(a->m_category) < reinterpret_cast<uintptr_t>(b->m_category);
        return a->m_sortDistance < b->m_sortDistance;
    });
    const SndCategory* current = nullptr;
    int32_t counted = 0;
    for (CSoundImp* sound : s_candidates) {
        if (sound->m_category != current) {
            current = sound->m_category;
            counted = 0;
        }
        if (counted < SndCategoryGetLimit(current)) {
            // Counted before the test below, so that scripted loops and those that already have a
            // voice use up places too.
            ++counted;
            if (sound->m_context || !sound->m_culled)
                continue;
            sound->m_culled = false;
            s_playQueue.Insert(sound);
            if (sound->m_buffer) {
                SndDev().IsPlaying(sound->m_buffer);
                continue;
            }
            sound->m_buffer = sound->m_entry->DuplicateBuffer();
            if (!sound->m_buffer)
                continue;
            // Volume changes reach only the sounds in the play queue, so a culled loop's
            // attenuation may be out of date.
            sound->UpdateAttenuation();
            SndSoundOcclusionUpdate(sound->m_info.position, &sound->m_reverb, SndCategoryGetEffects(current),
                                    &sound->m_nextOcclusionTest, &sound->m_occlusionTarget);
            SndMarkListenerDue();
            SndDev().Play(&sound->m_info, &sound->m_entry->m_format, sound->m_buffer);
        } else if (!sound->m_context && !sound->m_culled) {
            Cull(sound);
        }
    }
}

// Deletes finished sounds from the head and stops at the first live one, which moves to the tail.
// Each call therefore meets at most one live sound, and repeated calls work round the list.
void SndCheckCompletion() {
    using namespace SndSoundDetail;
    const uint32_t now = SndGetTime();
    while (CSoundImp* head = s_checkSnd.Head()) {
        // With a duration the clock alone decides, counted from Play. The unsigned difference
        // stays right when the time wraps.
        const bool alive = (head->m_info.flags & SND_FLAG_DURATION)
                               ? (now - head->m_startTime) < head->m_info.duration
                               : head->IsAlive();
        if (!alive) {
            DeleteSound(head);
            continue;
        }
        s_checkSnd.LinkTail(head);
        break;
    }
}

void SndReapplyAttenuation() {
    using namespace SndSoundDetail;
    for (uint32_t i = 0; i < s_playQueue.Count(); ++i)
        SendAttenuation(s_playQueue[i]);
}

void SndFadeOutAll(uint32_t fadeMs) {
    using namespace SndSoundDetail;
    for (uint32_t i = 0; i < s_playQueue.Count(); ++i) {
        CSoundImp* sound = s_playQueue[i];
        if (sound->m_buffer && !sound->m_culled)
            SndFadeOut(sound->m_buffer, fadeMs, sound->m_info.attenuation);
    }
}

void SndDeleteAllSounds() {
    using namespace SndSoundDetail;
    // Scripted sounds go first, as StartScript took them out of the play queue. The pool is
    // destroyed last because each deletion still frees into it.
    while (CSoundImp* sound = SndScriptQueueTop())
        DeleteSound(sound);
    SndDeleteUnscriptedSounds();
    s_candidates.Destroy();
    s_soundPool.Destroy();
}

void SndResetSounds() {
    SndScriptRestartAll();
    SndDeleteUnscriptedSounds();
}

void SndDeleteUnscriptedSounds() {
    using namespace SndSoundDetail;
    while (CSoundImp* sound = s_playQueue.Top())
        DeleteSound(sound);
    // Culled loops are not in the play queue and are reached only through this list.
    while (CSoundImp* sound = s_loop3d.Head())
        DeleteSound(sound);
}

void SndEnvelopePass() {
    using namespace SndSoundDetail;
    const uint32_t now = SndGetTime();
    CSoundImp* next = nullptr;
    for (CSoundImp* sound = s_envelopes.Head(); sound; sound = next) {
        // Fetched first because the sound may unlink itself at the end of the body.
        next = s_envelopes.Next(sound);
        SndPlayInfo& play = sound->m_info;
        const uint32_t dt = now - sound->m_envTime;
        // Time is not lost while the interval has not passed or there is no buffer: m_envTime
        // stays, and the next step covers the whole gap. With an interval of 50 ms and frames of
        // 16 ms, the step comes at 64 ms with dt 64.
        if (sound->m_buffer && dt >= SndGetFaderInterval()) {
            sound->m_envTime = now;
            if (play.flags & SND_FLAG_VOLUME_ENV) {
                const int32_t value = SndEnvelopeEval(&play.volumeEnv, dt);
                if (value != play.extraVolume) {
                    play.extraVolume = value;
                    SendAttenuation(sound);
                }
                // On its last key the envelope is finished. Its flag goes, while the value stored
                // above stays in force.
                if (play.volumeEnv.current + 1 >= play.volumeEnv.keys.Count())
                    play.flags &= ~SND_FLAG_VOLUME_ENV;
            }
            if (play.flags & SND_FLAG_PITCH_ENV) {
                const float value = SndEnvelopeEval(&play.pitchEnv, dt);
                if (value != play.pitch) {
                    play.pitch = value;
                    // Pitch is a factor on the file's sample rate: 22050 Hz at 1.5 gives 33075.
                    SndDev().SetFrequency(sound->m_buffer,
                                          uint32_t(float(sound->m_entry->m_format.nSamplesPerSec) * value));
                }
                if (play.pitchEnv.current + 1 >= play.pitchEnv.keys.Count())
                    play.flags &= ~SND_FLAG_PITCH_ENV;
            }
            if (play.flags & SND_FLAG_PAN_ENV) {
                const float value = SndEnvelopeEval(&play.panEnv, dt);
                if (value != play.pan) {
                    play.pan = value;
                    SndDev().SetPan(sound->m_buffer, value);
                }
                if (play.panEnv.current + 1 >= play.panEnv.keys.Count())
                    play.flags &= ~SND_FLAG_PAN_ENV;
            }
        }
        if ((play.flags & SND_FLAG_LEVEL) && sound->IsAlive()) {
            uint32_t levelDt = now - sound->m_levelTime;
            // Two passes within the same millisecond would give 0, so the step is raised to 1.
            if (levelDt < 1)
                levelDt = 1;
            sound->m_levelTime = now;
            sound->m_entry->TickLevel(levelDt);
        }
        // Once the last envelope ends the sound leaves the list. SND_FLAG_LEVEL is not cleared in
        // this pass, so a sound with it stays.
        if (!(play.flags & ENVELOPE_FLAGS))
            sound->m_envLink.Unlink();
    }
}

void SndReverbPass() {
    using namespace SndSoundDetail;
    SndReverbBeginFrame();
    for (uint32_t i = 0; i < s_playQueue.Count(); ++i) {
        CSoundImp* sound = s_playQueue[i];
        // Sounds are queued at creation, so one that is still waiting for its stream can be here
        // without a buffer.
        if (!sound->m_buffer)
            continue;
        SndSoundOcclusionUpdate(sound->m_info.position, &sound->m_reverb,
                                SndCategoryGetEffects(sound->m_category), &sound->m_nextOcclusionTest,
                                &sound->m_occlusionTarget);
        SndDev().SetSoundReverb(sound->m_buffer, &sound->m_reverb);
    }
}

uint32_t SndPlayQueueCount() {
    return SndSoundDetail::s_playQueue.Count();
}

// Walks the whole list and includes culled loops, so the result is not the number of loops being
// heard.
uint32_t SndLoop3dCount() {
    uint32_t count = 0;
    for (CSoundImp* sound = SndSoundDetail::s_loop3d.Head(); sound;
         sound = SndSoundDetail::s_loop3d.Next(sound))
        ++count;
    return count;
}
