// Character appearance choices, the restyling window's flat lists, and the weekly rotations.
#include "Base/Os/Assert.h"
#include "ConstGen/AppearanceTable.h"
#include "Game/Const/Const.h"

namespace ConstAppearanceDetail {

// Rows of the restyling lists: feature 1, feature 2 of sex 0 and of sex 1, feature 7, ten
// professions each.
constexpr uint32_t STYLE_FEATURE1 = 0;
constexpr uint32_t STYLE_FEATURE2 = 1;
constexpr uint32_t STYLE_FEATURE7 = 3;
constexpr uint32_t STYLE_PROFESSIONS = CHAR_PROFESSIONS - 1;

// The count rows: features 0, 1, 2 and 7, each chapter x 2 + sex.
constexpr uint32_t CountGroup(uint32_t feature) {
    return feature == 7 ? 3 : feature <= 2 ? feature : 4;
}

constexpr bool CheckTables() {
    using ConstData::s_appearanceCount;
    using ConstData::s_styleList;
    for (uint32_t row = 0; row < arrsize(s_appearanceCount); ++row) {
        const ConstAppearanceCount& count = s_appearanceCount[row];
        if ((CountGroup(count.feature) * 3 + count.chapter) * 2 + count.sex != row)
            return false;
    }
    for (uint32_t row = 0; row < arrsize(s_styleList); ++row) {
        const ConstStyleList& list = s_styleList[row];
        const uint32_t group = list.feature == 1   ? STYLE_FEATURE1
                               : list.feature == 2 ? STYLE_FEATURE2 + list.sex
                                                   : STYLE_FEATURE7;
        if (group * STYLE_PROFESSIONS + list.profession - 1 != row)
            return false;
    }
    return true;
}
static_assert(arrsize(ConstData::s_appearanceCount) == 4 * CHAR_APPEARANCE_CHAPTERS * CHAR_APPEARANCE_SEXES);
static_assert(arrsize(ConstData::s_styleList) == 4 * STYLE_PROFESSIONS);
static_assert(CheckTables(), "appearance rows out of order");

void CheckProfession(uint32_t profession) {
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
}

const ConstStyleList& List(uint32_t group, uint32_t profession) {
    CheckProfession(profession);
    return ConstData::s_styleList[group * STYLE_PROFESSIONS + profession - 1];
}

uint32_t Length(const ConstStyleList& list) {
    return list.count0 + list.count1 + list.count2;
}

void Split(const ConstStyleList& list, uint32_t index, uint32_t* local, uint32_t* chapter) {
    if (index >= CHAR_STYLE_INDEX_LIMIT)
        index = 0;
    const uint32_t counts[CHAR_APPEARANCE_CHAPTERS] = {list.count0, list.count1, list.count2};
    const uint32_t* lists[CHAR_APPEARANCE_CHAPTERS] = {list.list0, list.list1, list.list2};
    uint32_t position = index;
    for (uint32_t c = 0; c < CHAR_APPEARANCE_CHAPTERS; ++c) {
        if (position < counts[c]) {
            *local = lists[c][position];
            *chapter = c;
            return;
        }
        position -= counts[c];
    }
    // Past the list: the index itself. The professions of one later chapter have only that
    // chapter's choices; for the others the chapter is left as the caller set it (the character's
    // own race), so that a value past the list reads the character's own choices.
    *local = index;
    if (list.profession == 7 || list.profession == 8)
        *chapter = 1;
    else if (list.profession == 9 || list.profession == 10)
        *chapter = 2;
}

// The position of (local, chapter) in the flat list, if the list holds that pair; chapter 0 is
// the local index itself.
bool Find(const ConstStyleList& list, uint32_t local, uint32_t chapter, uint32_t* position) {
    ASSERT(chapter < 3);
    if (!chapter) {
        *position = local;
        return true;
    }
    const uint32_t counts[CHAR_APPEARANCE_CHAPTERS] = {list.count0, list.count1, list.count2};
    const uint32_t* lists[CHAR_APPEARANCE_CHAPTERS] = {list.list0, list.list1, list.list2};
    uint32_t before = 0;
    for (uint32_t c = 0; c < chapter; ++c)
        before += counts[c];
    for (uint32_t i = 0; i < counts[chapter]; ++i) {
        if (lists[chapter][i] == local) {
            *position = before + i;
            return true;
        }
    }
    return false;
}

uint32_t Join(const ConstStyleList& list, uint32_t local, uint32_t chapter) {
    uint32_t position;
    return Find(list, local, chapter, &position) ? position : CHAR_STYLE_JOIN_MISSING;
}

// A creation choice's stored colour value: its place in the restyling list, which the character's
// look reads back (race 0: the index). A choice the list does not hold keeps its index, so that
// every choice of a race still has a value of its own.
uint32_t ColorValue(uint32_t group, uint32_t index, uint32_t race, uint32_t profession) {
    uint32_t position;
    return Find(List(group, profession), index, race, &position) ? position : index;
}

uint32_t CurrentWeek() {
    return (TimeGetMinutes2001() - CHAR_WEEK_START_MINUTES) / CHAR_WEEK_MINUTES;
}

}  // namespace ConstAppearanceDetail

uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex) {
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < 3);
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex <= 1);
    const uint32_t group = ConstAppearanceDetail::CountGroup(appearance);
    if (group > 3)
        return 0;
    return ConstData::s_appearanceCount[(group * 3 + chapter) * 2 + sex].count[profession - 1];
}

uint32_t ConstCharGetStyleCount1(uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return Length(List(STYLE_FEATURE1, profession));
}

uint32_t ConstCharGetStyleCount2(uint32_t profession, uint32_t sex) {
    using namespace ConstAppearanceDetail;
    ASSERT(sex <= 1);
    return Length(List(STYLE_FEATURE2 + sex, profession));
}

uint32_t ConstCharGetStyleCount7(uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return Length(List(STYLE_FEATURE7, profession));
}

void ConstCharSplitAppearance1(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter) {
    using namespace ConstAppearanceDetail;
    Split(List(STYLE_FEATURE1, profession), index, local, chapter);
}

void ConstCharSplitAppearance2(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter,
                               uint32_t sex) {
    using namespace ConstAppearanceDetail;
    ASSERT(sex <= 1);
    Split(List(STYLE_FEATURE2 + sex, profession), index, local, chapter);
}

void ConstCharSplitAppearance7(uint32_t index, uint32_t profession, uint32_t* local, uint32_t* chapter) {
    using namespace ConstAppearanceDetail;
    Split(List(STYLE_FEATURE7, profession), index, local, chapter);
}

uint32_t ConstCharJoinAppearance1(uint32_t local, uint32_t chapter, uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return Join(List(STYLE_FEATURE1, profession), local, chapter);
}

uint32_t ConstCharGetAppearanceDefault(uint32_t local, uint32_t chapter, uint32_t profession, uint32_t sex) {
    using namespace ConstAppearanceDetail;
    ASSERT(sex <= 1);
    return Join(List(STYLE_FEATURE2 + sex, profession), local, chapter);
}

uint32_t ConstCharJoinAppearance7(uint32_t local, uint32_t chapter, uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return Join(List(STYLE_FEATURE7, profession), local, chapter);
}

uint32_t ConstCharGetHairColorValue(uint32_t index, uint32_t race, uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return ColorValue(STYLE_FEATURE1, index, race, profession);
}

uint32_t ConstCharGetSkinColorValue(uint32_t index, uint32_t race, uint32_t profession) {
    using namespace ConstAppearanceDetail;
    return ColorValue(STYLE_FEATURE7, index, race, profession);
}

uint32_t ConstCharGetWeeklyEvent() {
    using ConstData::s_weeklyEvent;
    return s_weeklyEvent[ConstAppearanceDetail::CurrentWeek() % arrsize(s_weeklyEvent)];
}

uint32_t ConstCharGetWeeklyEvent2() {
    using ConstData::s_weeklyEvent2;
    return s_weeklyEvent2[ConstAppearanceDetail::CurrentWeek() % arrsize(s_weeklyEvent2)];
}

uint32_t ConstCharGetMercenaryHero(uint32_t id) {
    ASSERT(id < 8);
    return ConstHeroGetClientData(28 + id)->heroId;
}
