// Sound categories: per-category volume, reverb send, default type and a budget of sounds that
// slides between a minimum and a maximum with the voice headroom.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Profile.h"
#include "Base/Rtl/Str.h"
#include "Engine/Sound/SndInt.h"

// Settings of one category from the init file, next to its count of playing sounds. m_limit is the
// working budget that SndCategoryUpdateLimit keeps near a point between m_minSounds and
// m_maxSounds, or at 0 when the category is muted or shut out by a solo one. The table owns the
// objects, and pointers handed out stay good until SndCategoryDeleteAll.
class SndCategory {
public:
    uint32_t m_id = 0;
    THashLink<SndCategory> m_link;
    int32_t m_volume = 0;
    int32_t m_effects = 0;
    int32_t m_playing = 0;
    int32_t m_maxSounds = 0;
    int32_t m_limit = 0;
    int32_t m_minSounds = 0;
    uint32_t m_soundType = 0;
    uint32_t m_3dMode = 0;
    bool m_solo = false;
    bool m_mute = false;
    char m_name[8] = {};
};

namespace SndCategoryDetail {

constexpr uint32_t DEFAULT_ID = 0xd2fa8d3f;
constexpr uint32_t MUSIC_ID = 0x300a2b5b;
constexpr uint32_t NAME_CHARS = 7;
constexpr uint32_t ID_BASE = 0x30000000;
constexpr uint32_t DIGITS = 23;

THashTable<SndCategory> s_categories(&SndCategory::m_link);
bool s_solo;
bool s_fileMissing = true;

}  // namespace SndCategoryDetail

// Reads up to seven letters as a base-23 number whose lowest digit is the first letter: for "ab",
// b gives 1, then 1 * 23 + 0 gives 23, so the id is 0x30000017. The letter a is digit 0, so "b"
// and "ba" share an id.
uint32_t SndCategoryIdFromName(const char* name) {
    char chars[SndCategoryDetail::NAME_CHARS] = {};
    for (uint32_t i = 0; i < SndCategoryDetail::NAME_CHARS && name[i]; ++i)
        chars[i] = name[i];
    uint32_t number = 0;
    for (int32_t i = int32_t(SndCategoryDetail::NAME_CHARS) - 1; i >= 0; --i) {
        const char c = chars[i];
        // Characters outside a to z, capitals included, add no digit.
        if (c < 'a' || c > 'z')
            continue;
        // k shares j's digit, v shares q's and z shares x's: 23 digits in all.
        const uint32_t d =
            uint32_t(c - 'a') - (c >= 'k') - (c >= 'v') - 4 * (c == 'v') - (c >= 'z') - (c == 'z');
        // Seven digits stay below 23^7 = 3404825447, and adding 0x30000000 still fits in 32 bits.
        number = number * SndCategoryDetail::DIGITS + d;
    }
    return SndCategoryDetail::ID_BASE + number;
}

uint32_t SndGetDefaultCategoryId() {
    return SndCategoryDetail::DEFAULT_ID;
}

uint32_t SndGetMusicCategoryId() {
    return SndCategoryDetail::MUSIC_ID;
}

static SndCategory* SndCategoryLookup(uint32_t id) {
    return SndCategoryDetail::s_categories.FindIf(id,
                                                  [id](const SndCategory* node) { return node->m_id == id; });
}

// Without an init file a new category starts with a budget of 8 between 4 and 12. Once a file has
// loaded, it starts with zeros, which the loader overwrites for the sections it reads.
SndCategory* SndCategoryGetOrCreate(uint32_t id) {
    SndCategory* category = SndCategoryLookup(id);
    if (category)
        return category;
    category = new SndCategory;
    category->m_id = id;
    if (SndCategoryDetail::s_fileMissing) {
        category->m_minSounds = 4;
        category->m_limit = 8;
        category->m_maxSounds = 12;
    }
    SndCategoryDetail::s_categories.Add(category, id);
    return category;
}

// Does not return null: an unknown id gets the default category, which is created on first need.
SndCategory* SndCategoryFind(uint32_t id) {
    SndCategory* category = SndCategoryLookup(id);
    return category ? category : SndCategoryGetOrCreate(SndCategoryDetail::DEFAULT_ID);
}

void SndCategoryUpdateLimit(SndCategory* category) {
    ASSERT(category);
    if ((SndCategoryDetail::s_solo && !category->m_solo) || category->m_mute) {
        category->m_limit = 0;
        return;
    }
    const float span = float(category->m_maxSounds - category->m_minSounds);
    const int32_t v = MathRoundToInt(float(category->m_minSounds) + span * SndGetHeadroom());
    const int32_t change = v - category->m_limit;
    // A target one away from the current budget is ignored, so rounding back and forth between 8
    // and 9 does not move it.
    if (change > 1 || change < -1)
        category->m_limit = v;
}

void SndCategoryUpdateAllLimits() {
    auto& table = SndCategoryDetail::s_categories;
    for (SndCategory* category = table.Head(); category; category = table.Next(category))
        SndCategoryUpdateLimit(category);
}

void SndCategoryDeleteAll() {
    auto& table = SndCategoryDetail::s_categories;
    while (SndCategory* category = table.Head()) {
        table.Unlink(category);
        delete category;
    }
}

void SndLoadCategoryFile(const char16_t* path) {
    using namespace SndCategoryDetail;
    // Cleared before categories are made, so SndCategoryGetOrCreate leaves out its built-in
    // budget; the failure paths set it again.
    s_fileMissing = false;
    if (!path || !path[0]) {
        s_fileMissing = true;
        return;
    }
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        const FileId fileId = ExtractArchiveFileId(path);
        if (fileId)
            LogMsg(LOG_ERROR, "Sound: Failed to load category init file %#08x", fileId);
        else
            LogMsg(LOG_ERROR, "Sound: Failed to load category init file %S", path);
        s_fileMissing = true;
        ProfileClose(profile);
        return;
    }
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* name = ProfileSectionEnumNext(sections)) {
        if (StrLen(name) > NAME_CHARS) {
            LogMsg(LOG_ERROR, "Sound: Category name '%S' is longer than seven characters", name);
            continue;
        }
        const int32_t volume = ProfileGetInt(profile, name, u"Volume", 0, 0);
        const int32_t effects = ProfileGetInt(profile, name, u"Effects", SND_DB_SILENT, 0);
        const int32_t minSounds = ProfileGetInt(profile, name, u"MinSounds", 4, 0);
        const int32_t maxSounds = ProfileGetInt(profile, name, u"MaxSounds", 8, 0);
        int32_t soundType = ProfileGetInt(profile, name, u"SoundType", 0, 0);
        const int32_t mode3d = ProfileGetInt(profile, name, u"3DMode", 0, 0);
        const int32_t solo = ProfileGetInt(profile, name, u"Solo", 0, 0);
        const int32_t mute = ProfileGetInt(profile, name, u"Mute", 0, 0);
        char narrow[NAME_CHARS + 1] = {};
        // Non-ASCII characters become '?', which adds nothing to the id.
        for (uint32_t i = 0; i < NAME_CHARS && name[i]; ++i)
            narrow[i] = name[i] < 0x80 ? char(name[i]) : '?';
        // A type outside the five would index the type tables and set flag bits.
        if (soundType < 0 || soundType >= int32_t(SND_NUM_TYPES)) {
            LogMsg(LOG_ERROR, "Sound: Category '%s' has sound type %d; using 0", narrow, soundType);
            soundType = 0;
        }
        // Sections whose names give the same id land in one object, and the later one wins.
        SndCategory* category = SndCategoryGetOrCreate(SndCategoryIdFromName(narrow));
        category->m_volume = volume;
        category->m_effects = effects;
        category->m_minSounds = minSounds;
        category->m_maxSounds = maxSounds;
        // Starts at the maximum to give SndCategoryUpdateLimit below a base; unless the category
        // is silenced, the budget moves only if the target is two or more away.
        category->m_limit = maxSounds;
        category->m_soundType = uint32_t(soundType);
        category->m_3dMode = uint32_t(mode3d);
        category->m_solo = solo != 0;
        category->m_mute = mute != 0;
        // Solo holds across sections and later loads until SndCategoryResetState. Categories
        // updated before it was set follow at the next SndCategoryUpdateAllLimits.
        if (solo)
            s_solo = true;
        StrCopyA(category->m_name, narrow, sizeof(category->m_name));
        SndCategoryUpdateLimit(category);
    }
    ProfileSectionEnumClose(sections);
    ProfileClose(profile);
}

int32_t SndCategoryGetVolume(const SndCategory* category) {
    return category->m_volume;
}

int32_t SndCategoryGetEffects(const SndCategory* category) {
    return category->m_effects;
}

int32_t SndCategoryGetLimit(const SndCategory* category) {
    return category->m_limit;
}

int32_t SndCategoryGetNumPlaying(const SndCategory* category) {
    return category->m_playing;
}

// Callers pair this with SndCategoryDecPlaying; the count is not compared with the budget here.
void SndCategoryIncPlaying(SndCategory* category) {
    ++category->m_playing;
}

void SndCategoryDecPlaying(SndCategory* category) {
    --category->m_playing;
}

uint32_t SndCategoryGetSoundType(const SndCategory* category) {
    return category->m_soundType;
}

// Afterwards the state is as at startup: no categories, no solo, built-in budgets. Pointers from
// earlier lookups are dead.
void SndCategoryResetState() {
    SndCategoryDeleteAll();
    SndCategoryDetail::s_solo = false;
    SndCategoryDetail::s_fileMissing = true;
}

uint32_t SndCategoryGet3dMode(const SndCategory* category) {
    // The init file may hold any number; scripts only know three ways to position a sound.
    if (!category || category->m_3dMode > 2)
        return 0;
    return category->m_3dMode;
}
