// Room reverb and occlusion: environments come from the EAX init file, scripts request them with a
// level, and up to four requests blend into the environment the device gets. Positioned sounds
// test the line of sight from the listener now and then and are muffled while it is blocked.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Engine/Sound/SndInt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace SndReverbDetail {

// Reads reverb environments, blends them for the device and works out how muffled each positioned
// sound is. Both record types are described by tables of member offsets, so defaults, loading,
// blending and clamping are loops over a table. SndLoadEaxFile fills s_envs; SndReverbUpdate mixes
// the entries that the sounds in s_requesters ask for into s_current and passes that on.
// SndReverbBeginFrame steps the fader and renews the line-of-sight budget, so it has to run each
// frame before the SndSoundOcclusionUpdate calls that use both.
constexpr uint32_t MAX_REQUESTERS = 4;
constexpr uint32_t MAX_TESTS_PER_FRAME = 3;
constexpr float TEST_DROP = 120.0f;
constexpr float MIN_TEST_DISTANCE_SQ = 57600.0f;  // 240 units
constexpr float FAR_DISTANCE_SQ = 35942400.0f;
constexpr float BLOCKED_FRACTION = 0.75f;
constexpr uint32_t LINE_OF_SIGHT_FLAGS = 0x1C;
constexpr float FACTOR_RATE = 0.5f;  // per second

// One member of a record: where it lies, whether it is a whole number of hundredths of dB, its
// default and its range; the init file's key and value index for environments.
struct Member {
    size_t offset;
    bool isInt;
    float def;
    float min;
    float max;
    const char16_t* key;
    uint32_t index;
};

#define SND_ENV_MEMBER(field, isInt, def, lo, hi, key, index)         \
    Member {                                                          \
        offsetof(SndReverbEnv, field), isInt, def, lo, hi, key, index \
    }
// A member of SndReverbEnv takes part in defaults, loading, blending and clamping through its row
// here, so a new member needs a row. isInt must match the member's real type, because the loops
// copy four raw bytes as int32_t or float.
const Member ENV_MEMBERS[] = {
    SND_ENV_MEMBER(room, true, -1000, -10000, 0, u"RoomEffect", 0),
    SND_ENV_MEMBER(roomHF, true, -100, -10000, 0, u"RoomEffectHF", 0),
    SND_ENV_MEMBER(roomLF, true, 0, -10000, 0, u"RoomEffectLF", 0),
    SND_ENV_MEMBER(roomRolloffFactor, false, 0.0f, 0.0f, 10.0f, u"RoomRolloffFactor", 0),
    SND_ENV_MEMBER(decayTime, false, 1.49f, 0.1f, 20.1f, u"DecayTime", 0),
    SND_ENV_MEMBER(decayHFRatio, false, 0.83f, 0.1f, 2.0f, u"DecayHFRatio", 0),
    SND_ENV_MEMBER(decayLFRatio, false, 1.0f, 0.1f, 2.0f, u"DecayLFRatio", 0),
    SND_ENV_MEMBER(reflections, true, -2602, -10000, 1000, u"Reflections", 0),
    SND_ENV_MEMBER(reflectionsDelay, false, 0.007f, 0.0f, 0.3f, u"ReflectionsDelay", 0),
    SND_ENV_MEMBER(reflectionsPan[0], false, 0.0f, -1.0f, 1.0f, u"ReflectionsPan", 0),
    SND_ENV_MEMBER(reflectionsPan[1], false, 0.0f, -1.0f, 1.0f, u"ReflectionsPan", 1),
    SND_ENV_MEMBER(reflectionsPan[2], false, 0.0f, -1.0f, 1.0f, u"ReflectionsPan", 2),
    SND_ENV_MEMBER(echoTime, false, 0.25f, 0.075f, 0.25f, u"EchoTime", 0),
    SND_ENV_MEMBER(echoDepth, false, 0.0f, 0.0f, 1.0f, u"EchoDepth", 0),
    SND_ENV_MEMBER(modulationTime, false, 0.25f, 0.04f, 4.0f, u"ModulationTime", 0),
    SND_ENV_MEMBER(modulationDepth, false, 0.0f, 0.0f, 1.0f, u"ModulationDepth", 0),
    SND_ENV_MEMBER(reverb, true, 200, -10000, 2000, u"Reverb", 0),
    SND_ENV_MEMBER(reverbDelay, false, 0.011f, 0.0f, 1.0f, u"ReverbDelay", 0),
    SND_ENV_MEMBER(reverbPan[0], false, 1.0f, -1.0f, 1.0f, u"ReverbPan", 0),
    SND_ENV_MEMBER(reverbPan[1], false, 0.0f, -1.0f, 1.0f, u"ReverbPan", 1),
    SND_ENV_MEMBER(reverbPan[2], false, 0.0f, -1.0f, 1.0f, u"ReverbPan", 2),
    SND_ENV_MEMBER(environmentDiffusion, false, 0.0f, 0.0f, 1.0f, u"EnvironmentDiffusion", 0),
    SND_ENV_MEMBER(airAbsorptionHF, false, -5.0f, -100.0f, 0.0f, u"AirAbsorptionHF", 0),
};
#undef SND_ENV_MEMBER

#define SND_SOUND_MEMBER(field, isInt, def, lo, hi)                     \
    Member {                                                            \
        offsetof(SndSoundReverb, field), isInt, def, lo, hi, nullptr, 0 \
    }
const Member SOUND_MEMBERS[] = {
    SND_SOUND_MEMBER(direct, true, 0, -10000, 1000),
    SND_SOUND_MEMBER(directHF, true, 0, -10000, 0),
    SND_SOUND_MEMBER(room, true, 0, -10000, 1000),
    SND_SOUND_MEMBER(roomHF, true, 0, -10000, 0),
    SND_SOUND_MEMBER(roomRolloffFactor, false, 0.0f, 0.0f, 10.0f),
    SND_SOUND_MEMBER(obstruction, true, 0, -10000, 0),
    // The occlusion room ratio is never clamped.
    SND_SOUND_MEMBER(occlusionRoomRatio, false, 1.5f, -HUGE_VALF, HUGE_VALF),
    SND_SOUND_MEMBER(obstructionLFRatio, false, 0.25f, 0.0f, 1.0f),
    SND_SOUND_MEMBER(occlusion, true, 0, -10000, 0),
    SND_SOUND_MEMBER(occlusionLFRatio, false, 0.25f, 0.0f, 1.0f),
    SND_SOUND_MEMBER(exclusion, true, 0, -10000, 0),
    SND_SOUND_MEMBER(exclusionLFRatio, false, 1.0f, 0.0f, 1.0f),
};
#undef SND_SOUND_MEMBER

// Writes each default at its byte offset, which lets one function serve both record types. Bytes
// that no row covers are left as they were.
template <class R>
void SetDefaults(R* record, const Member* members, size_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    for (size_t i = 0; i < count; ++i) {
        const Member& m = members[i];
        if (m.isInt) {
            const int32_t v = int32_t(m.def);
            std::memcpy(bytes + m.offset, &v, sizeof(v));
        } else {
            std::memcpy(bytes + m.offset, &m.def, sizeof(m.def));
        }
    }
}

// Limits each listed member to its row's range, in the member's own type; integer bounds are
// converted from the float columns first.
template <class R>
void Clamp(R* record, const Member* members, size_t count) {
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    for (size_t i = 0; i < count; ++i) {
        const Member& m = members[i];
        if (m.isInt) {
            int32_t v;
            std::memcpy(&v, bytes + m.offset, sizeof(v));
            v = std::clamp(v, int32_t(m.min), int32_t(m.max));
            std::memcpy(bytes + m.offset, &v, sizeof(v));
        } else {
            float v;
            std::memcpy(&v, bytes + m.offset, sizeof(v));
            v = std::clamp(v, m.min, m.max);
            std::memcpy(bytes + m.offset, &v, sizeof(v));
        }
    }
}

SndReverbEnv MakeDefaultEnv() {
    SndReverbEnv env;
    SetDefaults(&env, ENV_MEMBERS, std::size(ENV_MEMBERS));
    return env;
}

// Builds the record with each member at the low end of its range, the floor on which AddWeighted
// adds up environments.
SndReverbEnv MakeMinimumEnv() {
    SndReverbEnv env;
    auto* bytes = reinterpret_cast<uint8_t*>(&env);
    for (const Member& m : ENV_MEMBERS) {
        if (m.isInt) {
            const int32_t v = int32_t(m.min);
            std::memcpy(bytes + m.offset, &v, sizeof(v));
        } else {
            std::memcpy(bytes + m.offset, &m.min, sizeof(m.min));
        }
    }
    return env;
}

// Objects in one file are initialized in order of definition, so these two must stay below
// ENV_MEMBERS and above s_current, which copies DEFAULT_ENV.
const SndReverbEnv DEFAULT_ENV = MakeDefaultEnv();
const SndReverbEnv MINIMUM_ENV = MakeMinimumEnv();

TArray<SndReverbEnv> s_envs{8};
SndReverbEnv s_current = DEFAULT_ENV;
TList<CSoundImp> s_requesters(&CSoundImp::m_reverbLink);
uint32_t s_testsThisFrame;
SndLineOfSightProc s_lineOfSight;

// The environment fader: a level 0..1 moved over time.
struct EnvFader {
    float start = 1.0f;
    float target = 1.0f;
    float level = 1.0f;
    uint32_t startTime = 0;
    uint32_t duration = 0;
    bool moving = false;
};
EnvFader s_fader;

void FaderStep() {
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x100 gives 512
    // ms.
    const uint32_t elapsed = SndGetTime() - s_fader.startTime;
    // This also catches a duration of 0, which would otherwise divide by zero below. A move from 1
    // to 0 over 1000 ms stands at 0.75 after 250 ms.
    if (elapsed >= s_fader.duration) {
        s_fader.level = s_fader.target;
        s_fader.moving = false;
        return;
    }
    s_fader.level =
        s_fader.start + (s_fader.target - s_fader.start) * float(elapsed) / float(s_fader.duration);
}

// Adds weight x (env - base) to result, member by member.
void AddWeighted(SndReverbEnv* result, const SndReverbEnv& env, float weight) {
    auto* out = reinterpret_cast<uint8_t*>(result);
    const auto* in = reinterpret_cast<const uint8_t*>(&env);
    const auto* base = reinterpret_cast<const uint8_t*>(&MINIMUM_ENV);
    for (const Member& m : ENV_MEMBERS) {
        if (m.isInt) {
            int32_t r, e, b;
            std::memcpy(&r, out + m.offset, 4);
            std::memcpy(&e, in + m.offset, 4);
            std::memcpy(&b, base + m.offset, 4);
            // Only the part above the minimum is scaled. A room of -1000 at weight 0.5 adds 4500
            // to the floor of -10000 and gives -5500; the fraction of a hundredth is cut off.
            r += int32_t(weight * float(e - b));
            std::memcpy(out + m.offset, &r, 4);
        } else {
            float r, e, b;
            std::memcpy(&r, out + m.offset, 4);
            std::memcpy(&e, in + m.offset, 4);
            std::memcpy(&b, base + m.offset, 4);
            r += weight * (e - b);
            std::memcpy(out + m.offset, &r, 4);
        }
    }
}

}  // namespace SndReverbDetail

bool SndLoadEaxFile(const char16_t* path) {
    using namespace SndReverbDetail;
    s_fader = EnvFader{};
    // The old environments go before the path is checked, so a null path or a failed load leaves
    // the list empty and SndReverbUpdate idle.
    s_envs.Clear();
    if (!path)
        return false;
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        const FileId fileId = ExtractArchiveFileId(path);
        if (fileId)
            LogMsg(LOG_ERROR, "Sound: Failed to load eax init file %#08x", fileId);
        else
            LogMsg(LOG_ERROR, "Sound: Failed to load eax init file %S", path);
        ProfileClose(profile);
        return false;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* name = ProfileSectionEnumNext(sections)) {
        // Each section becomes one environment, and its place in the file is the index that
        // scripts use, so reordering sections changes what scripts get. The values are stored as
        // read; the range check comes after blending, in SndReverbUpdate.
        SndReverbEnv env = DEFAULT_ENV;
        auto* bytes = reinterpret_cast<uint8_t*>(&env);
        for (const Member& m : ENV_MEMBERS) {
            if (m.isInt) {
                const int32_t v = ProfileGetInt(profile, name, m.key, int32_t(m.def), m.index);
                std::memcpy(bytes + m.offset, &v, sizeof(v));
            } else {
                const float v = ProfileGetFloat(profile, name, m.key, m.def, m.index);
                std::memcpy(bytes + m.offset, &v, sizeof(v));
            }
        }
        s_envs.Add(env);
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
    // A file that opens but has no sections also counts as a failure.
    return s_envs.Count() != 0;
}

void SndReverbFree() {
    SndReverbDetail::s_envs.Destroy();
}

uint32_t SndReverbEnvCount() {
    return SndReverbDetail::s_envs.Count();
}

const SndReverbEnv* SndReverbGetEnv(uint32_t index) {
    // The pointer leads into s_envs, so it must not be kept across another SndLoadEaxFile.
    return index < SndReverbDetail::s_envs.Count() ? &SndReverbDetail::s_envs[index] : nullptr;
}

const SndReverbEnv* SndReverbGetCurrent() {
    return &SndReverbDetail::s_current;
}

void SndReverbReset(bool on) {
    using namespace SndReverbDetail;
    s_current = DEFAULT_ENV;
    // Turning reverb off keeps the default environment but silences its room level, the overall
    // level of the effect.
    if (!on) {
        s_current.room = SND_DB_SILENT;
        s_current.roomHF = 0;
        s_current.roomLF = 0;
    }
    SndDev().SetReverb(&s_current);
}

void SndReverbAddRequester(CSoundImp* sound) {
    // A script asking again keeps its place in the list.
    if (!sound->m_reverbLink.IsLinked())
        SndReverbDetail::s_requesters.LinkTail(sound);
}

void SndReverbRemoveRequester(CSoundImp* sound) {
    sound->m_reverbLink.Unlink();
}

void SndReverbUpdate() {
    using namespace SndReverbDetail;
    // With no requests left, the last blend stays in force rather than falling back to the
    // default.
    if (!s_envs.Count() || !s_requesters.Head())
        return;
    SndReverbEnv result = MINIMUM_ENV;
    uint32_t taken = 0;
    // Requests count in the order they were made. One with an invalid index still uses up one of
    // the four places, since the step runs after continue too; if none is valid, the result is the
    // minimum environment.
    for (CSoundImp* sound = s_requesters.Head(); sound && taken < MAX_REQUESTERS;
         sound = s_requesters.Next(sound), ++taken) {
        const int32_t index = SndScriptGetReverbEnv(sound->m_context);
        // The index comes from script data: one past the environments read adds nothing.
        if (index < 0 || uint32_t(index) >= s_envs.Count())
            continue;
        const int32_t level = SndComputeAttenuation(&sound->m_info, sound->m_category);
        // The level is in hundredths of a decibel, so 0 gives weight 1 and -2000 gives 0.1.
        AddWeighted(&result, s_envs[uint32_t(index)], std::pow(10.0f, float(level) / 2000.0f));
    }
    // Weights aren't normalized, so sums can leave the range: two rooms of -1000 at full weight
    // reach 8000 and are cut to 0.
    Clamp(&result, ENV_MEMBERS, std::size(ENV_MEMBERS));
    // An unchanged blend ends here, which spares the device a call on every update.
    if (std::memcmp(&result, &s_current, sizeof(result)) == 0)
        return;
    // Stored even while EAX is off, so SndReverbGetCurrent still reports the latest blend.
    s_current = result;
    if (SndGetEaxEnabled())
        SndDev().SetReverb(&s_current);
}

void SndReverbFaderMove(float level, uint32_t ms) {
    using namespace SndReverbDetail;
    // Starting from the present level lets a new move interrupt a running one without a jump. The
    // level itself first changes in the next SndReverbBeginFrame, even when ms is 0.
    s_fader.start = s_fader.level;
    s_fader.target = std::clamp(level, 0.0f, 1.0f);
    s_fader.startTime = SndGetTime();
    s_fader.duration = ms;
    s_fader.moving = true;
}

float SndReverbFaderLevel() {
    return SndReverbDetail::s_fader.level;
}

void SndReverbBeginFrame() {
    using namespace SndReverbDetail;
    if (s_fader.moving)
        FaderStep();
    // Without this reset, the budget would stay spent after three tests and only sounds not yet
    // tested would get one.
    s_testsThisFrame = 0;
}

void SndSoundReverbInit(SndSoundReverb* reverb) {
    using namespace SndReverbDetail;
    // Must run before the first SndSoundOcclusionUpdate, which reads the old occlusion; the
    // default of 0 means the sound starts unmuffled.
    SetDefaults(reverb, SOUND_MEMBERS, std::size(SOUND_MEMBERS));
}

void SndSetLineOfSight(SndLineOfSightProc proc) {
    SndReverbDetail::s_lineOfSight = proc;
}

void SndSoundOcclusionUpdate(const SndVec3& position, SndSoundReverb* reverb, int32_t roomLevel,
                             uint32_t* nextTestMs, float* targetFactor) {
    using namespace SndReverbDetail;
    const bool enabled = SndGetEaxEnabled();
    reverb->room = enabled ? roomLevel : SND_DB_SILENT;
    reverb->roomHF = enabled ? roomLevel : SND_DB_SILENT;
    // Test times are kept on the millisecond clock, compared by signed difference: seconds in a
    // float lose their fractions after a few days of uptime and jump back when the clock wraps.
    const uint32_t now = SndGetTime();
    bool firstTest = false;
    // Near the wrap, a test due at 5 with the clock at 0xFFFFFFF0 gives -21 and so has to wait.
    if (!*nextTestMs || int32_t(now - *nextTestMs) >= 0) {
        SndVec3 point = SndGetListenerPosition();
        point.z -= TEST_DROP;
        const float d2 = SndDistanceSq(position, point);
        const bool first = *nextTestMs == 0;
        const int32_t preset = SndGetQualityPreset();
        // A sound's first test may exceed the frame's budget, so a new sound needn't wait for its
        // state, though it still counts. When a condition fails, the target is open and nextTestMs
        // stays as it is, so the sound is due again at the next call.
        if (s_lineOfSight && enabled && d2 > MIN_TEST_DISTANCE_SQ && (preset == 3 || preset == 4) &&
            (s_testsThisFrame < MAX_TESTS_PER_FRAME || first)) {
            // A hit alone doesn't muffle: its fraction must be below 0.75, so a hit at 0.8 counts
            // as clear.
            float fraction = 1.0f;
            const bool blocked = s_lineOfSight(point, position, LINE_OF_SIGHT_FLAGS, 0.0f, &fraction) &&
                                 fraction < BLOCKED_FRACTION;
            *nextTestMs = now + 1500 + SndGetRandom().Range(0, 499);
            if (!*nextTestMs)
                *nextTestMs = 1;  // 0 means never tested
            // The random part of the delay keeps sounds that started together from all falling due
            // in the same frame. A blocked sound's target sinks with distance: just under 0.4 at
            // 240 units, 0.3 at half of FAR_DISTANCE_SQ and 0.2 from there on out to any distance
            // beyond it.
            ++s_testsThisFrame;
            *targetFactor = blocked ? 0.4f - 0.2f * std::min(1.0f, d2 / FAR_DISTANCE_SQ) : 1.0f;
            firstTest = first;
        } else {
            *targetFactor = 1.0f;
        }
    }
    float factor = *targetFactor;
    // The first test sets its result at once, so a sound that begins behind a wall starts out
    // muffled instead of fading down.
    if (!firstTest) {
        // The stored occlusion is turned back into a linear factor and moved toward the target
        // without overshooting. At 0.5 per second, going from 1 to 0.4 takes 1.2 seconds, or 0.01
        // per 20 ms frame.
        const float current = std::pow(10.0f, float(reverb->occlusion) / 2000.0f);
        const float step = FACTOR_RATE * SndGetElapsedSeconds();
        factor = current < *targetFactor ? std::min(current + step, *targetFactor)
                                         : std::max(current - step, *targetFactor);
    }
    const int32_t fader = SndVolumeToDb(SndReverbDetail::s_fader.level);
    // The lower of the two levels wins and they don't add up, so a faded environment muffles even
    // a sound in plain view. The next glide starts from this combined value.
    reverb->occlusion = std::min(SndVolumeToDb(factor), fader);
    // The members have different ceilings: a roomLevel of 500 stays 500 in room but becomes 0 in
    // roomHF.
    Clamp(reverb, SOUND_MEMBERS, std::size(SOUND_MEMBERS));
}
