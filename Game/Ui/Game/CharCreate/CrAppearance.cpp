#include "Game/Ui/Game/CharCreate/CrAppearance.h"

#include "Base/Os/Assert.h"
#include "Game/Char/CharCli.h"

#include <algorithm>

namespace CrAppearanceDetail {

constexpr CrPickRow PICKERS[CR_PICKERS] = {
    {u"HairStyle", CHAR_APPEARANCE_HAIR_STYLE, 5, 415},
    {u"HairColor", CHAR_APPEARANCE_HAIR_COLOR, 5, 416},
    {u"FaceType", CHAR_APPEARANCE_FACE, 4, 419},
    {u"SkinColor", CHAR_APPEARANCE_SKIN_COLOR, 3, 417},
};
constexpr float PICK_MARGIN = 32.0f - 5.0f;
constexpr float TILE_LEFT = 8.0f;
constexpr float TILE_BOTTOM = 23.0f;
constexpr float SELECTION_LEFT = 8.1f;
constexpr float SELECTION_BOTTOM = 7.1f;
constexpr float GROUP_SIDE = 20.0f;
constexpr float GROUP_BOTTOM = 36.0f;
constexpr float GROUP_GAP = 40.0f;

}  // namespace CrAppearanceDetail

using namespace CrAppearanceDetail;

const CrPickRow& CrAppearancePickRow(uint32_t child) {
    if (child >= CR_PICKERS)
        AssertFailed("child < CR_PICKERS", __FILE__, __LINE__);
    return PICKERS[child];
}

uint32_t CrAppearancePickCount(const CrContext& context, uint32_t property) {
    // The data may offer more choices than a picker has portraits: those are not shown, and
    // neither measure, fades nor keys may reach past the sixteenth.
    return std::min(
        AppearanceValueCount(property, context.GetRace(), context.GetSex(), context.GetProfession()),
        CR_PICK_PORTRAITS);
}

Vec2 CrAppearancePickMeasure(uint32_t count) {
    const uint32_t rows = (count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS;
    return Vec2{CR_PICK_WIDTH, float(rows) * CR_PICK_TILE + PICK_MARGIN};
}

Vec2 CrAppearanceTilePosition(uint32_t index, float pickerHeight) {
    return Vec2{float(index % CR_PICK_COLUMNS) * CR_PICK_TILE + TILE_LEFT,
                pickerHeight - float(index / CR_PICK_COLUMNS + 1) * CR_PICK_TILE - TILE_BOTTOM};
}

Vec2 CrAppearanceSelectionPosition(uint32_t index, float pickerHeight) {
    const Vec2 tile = CrAppearanceTilePosition(index, pickerHeight);
    return Vec2{tile.x - SELECTION_LEFT, tile.y - SELECTION_BOTTOM};
}

uint32_t CrAppearancePickKey(uint32_t key, uint32_t index, uint32_t count) {
    const int32_t n = int32_t(count), l = int32_t(index);
    int32_t next = l;
    switch (key) {
        case CR_KEY_UP:
            next = l + 4 < n ? l + 4 : l % 4;
            break;
        case CR_KEY_LEFT:
            next = l - 1 < 0 ? n - 1 : l - 1;
            break;
        case CR_KEY_RIGHT:
            next = l + 1 == n ? 0 : l + 1;
            break;
        case CR_KEY_DOWN:
            next = l - 4;
            if (next < 0) {
                next += (n + 3) / 4 * 4;
                if (next >= n)
                    next -= 4;
            }
            break;
        default:
            break;
    }
    if (!(next >= 0 && next < n))
        AssertFailed("newValue >= 0 && newValue < (signed)valueCount", __FILE__, __LINE__);
    return uint32_t(next);
}

uint32_t CrAppearancePortraitWord(uint32_t word, uint32_t property, uint32_t index) {
    const uint32_t race = CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word);
    const uint32_t sex = CharCliAppearanceGet(CHAR_APPEARANCE_SEX, word);
    const uint32_t profession = CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, word);
    const uint32_t cleared = word & ~CharCliAppearanceSet(property, 0xFFFFFFFF);
    return cleared | CharCliAppearanceSet(CHAR_APPEARANCE_HEIGHT, 0xF) |
           CharCliAppearanceSet(property, AppearanceValueFromIndex(property, index, race, sex, profession));
}

void CrAppearanceGroupLayout(Vec2 groupSize, const Vec2 sizes[CR_PICKERS], Vec2 positions[CR_PICKERS]) {
    positions[0] = Vec2{GROUP_SIDE, groupSize.y - sizes[0].y - GROUP_BOTTOM};
    positions[1] = Vec2{GROUP_SIDE, positions[0].y - sizes[1].y - GROUP_GAP};
    positions[2] = Vec2{groupSize.x - sizes[2].x - GROUP_SIDE, groupSize.y - sizes[2].y - GROUP_BOTTOM};
    positions[3] = Vec2{positions[2].x, positions[2].y - sizes[3].y - GROUP_GAP};
}

float CrFade::Opacity() const {
    return duration > 0 ? from + (time / duration) * (to - from) : to;
}

void CrFade::Start(float newFrom, float newTo, float seconds) {
    const float current = Opacity();
    from = newFrom;
    to = newTo;
    duration = seconds;
    time = to != from ? seconds * (current - from) / (to - from) : 0;
    time = std::clamp(time, 0.0f, seconds);
}

bool CrFade::Step(float elapsed) {
    time = std::min(time + elapsed, duration);
    return time < duration;
}
