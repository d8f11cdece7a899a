// Agent sounds: the tables that turn an event's facts into a sound file, and the strike memory.
#include "Game/AgentView/AvSound.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Str.h"
#include "Game/AgentView/AvTrigger.h"

#include <bit>
#include <cmath>

namespace {

// Chooses a sound file from the facts of an agent event, through fixed tables or the model's own
// event slots, and starts it at a position. Calls into the sound system go through s_procs. Sounds
// that may take parameters are played with FLAGS_HANDLED, then given their parameters, started and
// closed here; the others use FLAGS_ONESHOT and get no separate start. Strikes also feed s_memory,
// a count over recent time that decides when a crowd sound is added and that init and shutdown
// reset.
constexpr uint32_t STRIKE_KINDS = 15;
constexpr uint32_t TARGET_BITS = 10;
constexpr uint32_t FOOT_TILES = 12;
constexpr uint32_t FOOT_KINDS = 10;
constexpr uint32_t FOOT_SLOTS = FOOT_TILES * FOOT_KINDS * 2;
constexpr uint32_t FILE_ARROW = 301114;
constexpr uint32_t FILE_HIT_SCRIPT = 276806;
constexpr uint32_t PARAM_ARROW = 0xF604410C;
constexpr uint32_t PARAM_CRITICAL = 0xD2064289;
constexpr uint32_t PARAM_FINAL = 0xD204D98E;
constexpr uint32_t PARAM_WEAPON = 0x590BA63D;
constexpr uint32_t PARAM_THIRD = 0x590BC47E;
constexpr uint32_t PARAM_ARMOR = 0x590BC668;
constexpr uint32_t SLOT_STRIKE_GENERAL = 0x371374D6;
constexpr uint32_t FLAGS_ONESHOT = 0x41;
constexpr uint32_t FLAGS_HANDLED = 0x1;
constexpr uint32_t FLAG_FOLLOWED = 0x2000;
constexpr float BUCKET = 1.5f;
constexpr float BUCKET_INVERSE = 0.6667f;
constexpr uint32_t CROWD_TOTAL = 16;

// Files of kinds 1..7 by target bit position (0x1 .. 0x200).
constexpr uint32_t s_strikes[7][TARGET_BITS] = {
    {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 79839},
    {78310, 111855, 78332, 78343, 175210, 111855, 78354, 78522, 175214, 78354},
    {78959, 78970, 78981, 78986, 175220, 111856, 79008, 79019, 175221, 79008},
    {175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294},
    {205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612},
    {205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701},
    {80405, 79041, 79050, 79504, 175316, 111857, 79085, 79096, 175320, 79085},
};
constexpr uint32_t s_strikeDefaults[STRIKE_KINDS] = {0,      0,      0,      0,      0,      0,      0,     0,
                                                     111858, 107746, 111859, 107738, 111861, 107742, 111860};
constexpr uint32_t s_crowd[STRIKE_KINDS] = {0, 0, 78952, 78953, 175227, 205545, 0, 35027};
constexpr uint32_t s_ownSlots[TARGET_BITS][2] = {
    {0x301369CE, 0x314AC299}, {0x34BCBF43, 0x33D97C67}, {0x3002959E, 0x314AC299}, {0x32F8E42D, 0x4C0EC2AB},
    {0x3732DB6D, 0x32F8E42D}, {0x33D97C67, 0x34BCBF43}, {0x4C0EC2AB, 0x32F8E42D}, {0x314AC299, 0x301369CE},
    {0x300F55E9, 0x314AC299}, {0x4C0EC2AB, 0x32F8E42D},
};
constexpr uint32_t s_tileBase[FOOT_TILES] = {0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321,
                                             0x3179E5CB, 0x4F1652C4, 0x4FB099FD, 0x36EB9990,
                                             0x5475D4DB, 0x36FB0255, 0xE5AC3288, 0x3634EAA8};
constexpr int32_t s_kindOffset[FOOT_KINDS] = {0,       0x211,   -0x211, -0x1088, -0x1299,
                                              -0x0E77, -0x16BB, 0xE77,  0x844,   0xC66};
constexpr uint32_t s_modelSlots[AV_SOUND_SLOTS] = {0x300F0AA8, 0xC0933155, 0x9D240AA8,
                                                   0x4FA575C2, 0x7F99CF5D, 0x3282286F};
// Armour-step files by group, in the order of the armour bits 0x20, 0x2, 0x200, 0x40.
constexpr uint32_t s_armorBits[4] = {0x20, 0x2, 0x200, 0x40};
constexpr uint32_t s_armorFiles[2][4] = {{230139, 230040, 230106, 230073}, {230128, 230029, 230095, 230062}};
constexpr uint32_t s_effects[SOUND_EFFECTS] = {230194};

HSound RealPlay3d(const char16_t* name, uint32_t flags, const SndVec3& position, float parameter) {
    return SndPlay3d(name, flags, position, parameter);
}
constexpr AvSoundProcs s_realProcs = {RealPlay3d, SndScriptSetParam, SndStart, SndCloseHandle,
                                      SndGetQualityPreset};
AvSoundProcs s_procs = s_realProcs;

TArray<uint32_t> s_reusableFileArray;

// A ring of four buckets, each BUCKET clock units long. start is when the bucket at index current,
// the oldest, begins; total must stay equal to the sum of the counters.
struct StrikeMemory {
    uint32_t counter[4];
    uint32_t current;
    float start;
    uint32_t total;
};
StrikeMemory s_memory = {};

SndVec3 SoundAt(const Vec3& p) {
    return SndVec3{p.x, p.y, p.z};
}

void SoundFilePath(uint32_t fileId, char16_t path[3]) {
    MakeArchiveFilePath(fileId, path);
}

// The slot's file as an archive path; false when the model names none.
bool SoundModelFile(HModel model, uint32_t slot, char16_t* out, uint32_t) {
    // A null model counts as naming no file. out is written only on success, which
    // AvSoundPlayStrike relies on when it tests the first character of its zeroed buffer.
    const uint32_t file = model ? AvSoundPickModelFile(model, slot) : 0;
    if (file)
        MakeArchiveFilePath(file, out);
    return file != 0;
}

void SoundCountStrike(uint32_t kind, const Vec3& position, float parameter) {
    const float now = float(AvTriggerGetClock());
    const float elapsed = now - s_memory.start;
    uint32_t n = 0;
    // Eight buckets (12 units) past the oldest bucket's start, all four counts are out of date, so
    // the ring restarts at now.
    if (!(elapsed < 8 * BUCKET)) {
        s_memory = StrikeMemory{{0, 0, 0, 0}, 0, now, 0};
    } else {
        // n is how many buckets after the oldest one this strike falls. A clock reading before
        // start gives 0, so no negative float is converted to unsigned.
        n = elapsed > 0 ? uint32_t(elapsed * BUCKET_INVERSE) : 0;
        if (n >= 4) {
            // Moves the window until the strike falls in its last bucket. With 7.0 elapsed n is 4,
            // so one step adds 1.5 to start, takes the oldest count out of total and empties its
            // slot, which (current + 3) % 4 then selects for the new strike.
            for (uint32_t step = 0; step < n - 3; ++step) {
                s_memory.start += BUCKET;
                s_memory.total -= s_memory.counter[s_memory.current];
                s_memory.counter[s_memory.current] = 0;
                s_memory.current = (s_memory.current + 1) % 4;
            }
            n = 3;
        }
    }
    ++s_memory.counter[(s_memory.current + n) % 4];
    ++s_memory.total;
    // The strike just counted is included, so the sixteenth in the window is the first that can
    // bring a crowd sound. The random number is drawn only when the other conditions hold.
    if (s_memory.total >= CROWD_TOTAL && kind < STRIKE_KINDS && s_crowd[kind] && RandomUnsigned() % 6 == 0) {
        char16_t path[3];
        SoundFilePath(s_crowd[kind], path);
        s_procs.play3d(path, FLAGS_ONESHOT, SoundAt(position), parameter);
    }
}

// Parameters go in between play3d and start so that they are in place when the sound begins. The
// handle is then closed, as nothing here changes the sound later.
void SoundPlayHandled(const char16_t* file, bool followed, const Vec3& position, float parameter,
                      std::initializer_list<std::pair<uint32_t, int32_t>> params) {
    HSound h = s_procs.play3d(file, followed ? FLAGS_HANDLED | FLAG_FOLLOWED : FLAGS_HANDLED,
                              SoundAt(position), parameter);
    if (!h)
        return;
    for (const auto& [key, value] : params)
        s_procs.setParam(h, key, value);
    s_procs.start(h);
    s_procs.close(h);
}

}  // namespace

// The table is copied, so the caller's need not outlive the call. Its entries are called without a
// null test, so all five must be set.
void AvSoundSetProcs(const AvSoundProcs* procs) {
    s_procs = procs ? *procs : s_realProcs;
}

void AvSoundInit() {
    s_memory = StrikeMemory{};
}

void AvSoundShutdown() {
    s_reusableFileArray.Destroy();
    s_memory = StrikeMemory{};
}

// The total as of the last counted strike: only SoundCountStrike ages the buckets, so the number
// does not fall merely because time passes.
uint32_t AvSoundStrikeTotal() {
    return s_memory.total;
}

// Ids already in the caller's array are not added again either. Kind 0's fallback is covered
// because it reads a row of s_strikes; files a model names itself are not included.
void AvSoundGetStrikeFiles(TArray<uint32_t>* files) {
    const auto add = [&](uint32_t id) {
        if (!id)
            return;
        for (uint32_t i = 0; i < files->Count(); ++i)
            if ((*files)[i] == id)
                return;
        files->Add(id);
    };
    for (const auto& kind : s_strikes)
        for (uint32_t id : kind)
            add(id);
    for (uint32_t id : s_strikeDefaults)
        add(id);
    for (uint32_t id : s_crowd)
        add(id);
}

uint32_t AvSoundPickModelFile(HModel model, uint32_t slotId) {
    // The array is shared and cleared before returning, so this function must not be entered again
    // while a call is in progress.
    if (s_reusableFileArray.Count())
        AssertFailed("!s_reusableFileArray.Count()", __FILE__, __LINE__);
    ModelGetEventFiles(model, slotId, &s_reusableFileArray);
    const uint32_t count = s_reusableFileArray.Count();
    uint32_t file = 0;
    if (count)
        file = s_reusableFileArray[count == 1 ? 0 : RandomUnsigned() % count];
    s_reusableFileArray.Clear();
    return file;
}

HSound AvSoundPlayModelSound(HModel model, uint32_t slotIndex, const Vec3& position, bool followed) {
    if (!model)
        return nullptr;
    ASSERT(slotIndex < AV_SOUND_SLOTS);
    char16_t file[3];
    if (!SoundModelFile(model, s_modelSlots[slotIndex], file, 3))
        return nullptr;
    return s_procs.play3d(file, followed ? FLAGS_ONESHOT | FLAG_FOLLOWED : FLAGS_ONESHOT, SoundAt(position),
                          0);
}

void AvSoundPlayFile(const char16_t* file, const Vec3& position, bool followed) {
    s_procs.play3d(file, followed ? FLAGS_ONESHOT | FLAG_FOLLOWED : FLAGS_ONESHOT, SoundAt(position), 0);
}

void AvSoundPlayEffect(uint32_t effect, const Vec3& position, bool followed) {
    if (effect >= SOUND_EFFECTS)
        AssertFailed("effect < SOUND_EFFECTS", __FILE__, __LINE__);
    char16_t path[3];
    SoundFilePath(s_effects[effect], path);
    AvSoundPlayFile(path, position, followed);
}

uint32_t AvSoundFootstepSlot(uint32_t tileType, uint32_t stepKind, uint32_t foot) {
    if (!stepKind)
        stepKind = 2;
    if (!tileType)
        return 0;
    // Each tile has 20 entries: ten step kinds, two feet each. Tile 2, kind 3, foot 1 gives 1 + 6
    // + 20 - 2 = 25, that is tile row 1, kind entry 2 and an odd index, so the slot is 0x3634EAA8
    // - 0x211 + 0x8A = 0x3634E921. The sum is 64-bit so that a huge tile type cannot wrap back
    // into the table. Foot must be 0 or 1 and the kind at most 10, or the index runs into the next
    // kind or tile.
    const uint64_t index = uint64_t(foot) + 2ull * stepKind + 20ull * (tileType - 1ull) - 2ull;
    if (index >= FOOT_SLOTS)
        return 0;
    const uint32_t tile = index / 20, kind = (index % 20) / 2;
    return s_tileBase[tile] + uint32_t(s_kindOffset[kind]) + ((index & 1) ? 0x8Au : 0u);
}

void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                         const Vec3& position, bool followed) {
    // Tile type 0 is what the map's surface types 1 to 3 come to: no footstep sound of its own.
    if (!tileType)
        return;
    const uint32_t slot = AvSoundFootstepSlot(tileType, stepKind, foot);
    if (!slot)
        return;
    char16_t file[260];
    if (SoundModelFile(model, slot, file, 260))
        AvSoundPlayFile(file, position, followed);
}

void AvSoundPlayArmorStep(uint32_t group, uint32_t armorBits, const Vec3& position, bool followed) {
    const int32_t preset = s_procs.qualityPreset();
    // Preset 0 or below plays no armour steps, preset 1 only those of the followed character, 2
    // and above everyone's.
    if (preset <= 0 || (!followed && preset < 2))
        return;
    if (group > 1)
        return;
    // One sound a step: the first matching bit in table order wins. Bits 0x42 contain 0x2 and
    // 0x40; 0x2 comes first, so group 0 plays 230040.
    for (uint32_t i = 0; i < 4; ++i)
        if (armorBits & s_armorBits[i]) {
            char16_t path[3];
            SoundFilePath(s_armorFiles[group][i], path);
            AvSoundPlayFile(path, position, followed);
            return;
        }
}

void AvSoundPlayArrowFlight(float flightTime, const Vec3& start, const Vec3& end, bool followed) {
    const Vec3 at = {start.x + 0.9f * (end.x - start.x), start.y + 0.9f * (end.y - start.y),
                     start.z + 0.9f * (end.z - start.z)};
    char16_t path[3];
    SoundFilePath(FILE_ARROW, path);
    const float ms = (flightTime - 0.22f) * 1000.0f;
    // Flight time less 0.22 s, in milliseconds and at least 100: 1.0 s gives about 780, while 0.3
    // s gives about 80 and is raised to 100. The negated test also turns a NaN into 100, and the
    // upper limit keeps the conversion within int32_t.
    const int32_t value = !(ms >= 100.0f) ? 100 : (ms < 2.0e9f ? int32_t(ms) : 2000000000);
    SoundPlayHandled(path, followed, at, 0, {{PARAM_ARROW, value}});
}

void AvSoundPlayStrike(HModel striker, uint32_t kind, uint32_t targets, const Vec3& position, float parameter,
                       bool critical, bool final, bool followed) {
    ASSERT(kind < STRIKE_KINDS);
    // Counted before a file is chosen, so a strike that turns out silent still adds to the total.
    SoundCountStrike(kind, position, parameter);
    if (!targets)
        AssertFailed("targets", __FILE__, __LINE__);
    const uint32_t c = uint32_t(std::popcount(targets));
    // Picks one set bit at random by clearing the lowest r of them. Targets 0x29 has bits 0, 3 and
    // 5; with r = 1 it becomes 0x28, whose lowest bit is 3.
    if (c > 1) {
        const uint32_t r = RandomUnsigned() % c;
        for (uint32_t i = 0; i < r; ++i)
            targets &= targets - 1;
    }
    const uint32_t bit = uint32_t(std::countr_zero(targets));
    char16_t file[260] = {};
    uint32_t fileId = 0;
    // For kind 0 the model comes first: the two slots of the target bit in order, then the general
    // slot. Only when it names none of them is the table row of kind 3 used, and a bit past the
    // table then leaves the strike silent.
    if (kind == 0) {
        if (bit < TARGET_BITS)
            for (uint32_t slot : s_ownSlots[bit])
                if (SoundModelFile(striker, slot, file, 260))
                    break;
        if (!file[0] && !SoundModelFile(striker, SLOT_STRIKE_GENERAL, file, 260) && bit < TARGET_BITS)
            fileId = s_strikes[3 - 1][bit];
    } else if (kind <= 7 && bit < TARGET_BITS) {
        fileId = s_strikes[kind - 1][bit];
    } else {
        // Reached by kinds 8 to 14, whatever the target, and by kinds 1 to 7 with a bit past the
        // table; the default of those is 0, so they play nothing.
        fileId = s_strikeDefaults[kind];
    }
    if (!file[0]) {
        if (!fileId)
            return;
        SoundFilePath(fileId, file);
    }
    HSound h = s_procs.play3d(file, followed ? FLAGS_HANDLED | FLAG_FOLLOWED : FLAGS_HANDLED,
                              SoundAt(position), parameter);
    if (!h)
        return;
    if (critical)
        s_procs.setParam(h, PARAM_CRITICAL, 1);
    if (final)
        s_procs.setParam(h, PARAM_FINAL, 1);
    s_procs.start(h);
    s_procs.close(h);
}

void AvSoundPlayHitScript(uint32_t weaponKind, uint32_t armorBits, uint32_t third, const Vec3& position,
                          bool followed) {
    char16_t path[3];
    SoundFilePath(FILE_HIT_SCRIPT, path);
    SoundPlayHandled(path, followed, position, 0,
                     {{PARAM_WEAPON, int32_t(weaponKind)},
                      {PARAM_THIRD, int32_t(third)},
                      {PARAM_ARMOR, int32_t(MathHighBitPos(armorBits))}});
}

// The results stay below STRIKE_KINDS, as AvSoundPlayStrike requires. Unlisted types become kind
// 3, the only result whose file depends on the target bit and that has a crowd sound.
uint32_t AvSoundKindFromItemType(uint32_t itemType) {
    switch (itemType) {
        case 3:
            return 9;
        case 4:
            return 12;
        case 5:
            return 13;
        case 6:
            return 8;
        case 7:
        case 13:
            return 10;
        case 8:
            return 14;
        case 11:
            return 11;
        default:
            return 3;
    }
}

// Sets three entries and leaves the others alone. The armour hook passes group 0, so the second
// row of s_armorFiles needs a direct call to AvSoundPlayArmorStep.
void AvSoundSetCharHooks(IAgentView::AvCharHooks* h) {
    using IAgentView::CChar;
    h->FootstepSound = [](CChar* view, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                          const Vec3& position, bool followed) {
        AvSoundPlayFootstep(view->Model(), foot, stepKind, tileType, position, followed);
    };
    h->ArmorSound = [](CChar*, uint32_t bits, const Vec3& position, bool followed) {
        AvSoundPlayArmorStep(0, bits, position, followed);
    };
    h->SoundKindFromItemType = AvSoundKindFromItemType;
}
