// Colour records of teams, guilds, hair, skin and dyed items, the composite textures' rectangle
// lists and the costume sets.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Color.h"
#include "Base/Rtl/Math.h"
#include "ConstGen/ColorContentTable.h"
#include "ConstGen/ColorTable.h"
#include "ConstGen/CompositeTable.h"
#include "ConstGen/CostumeTable.h"
#include "Game/Const/Const.h"

#include <algorithm>

namespace ConstColorDetail {

constexpr uint32_t COLOR_RACES = 4;
constexpr float PI_F = 3.14159265f;

// The team getters clamp an id to COLOR_COUNT_TEAM and read either table with the result, so both
// tables need exactly that many rows. A shorter one would be read past its end.
static_assert(arrsize(ConstData::s_colorTeam) == COLOR_COUNT_TEAM &&
              arrsize(ConstData::s_colorTeamRecord) == COLOR_COUNT_TEAM);
static_assert(arrsize(ConstData::s_colorGuild) == COLOR_COUNT_GUILD);
static_assert(arrsize(ConstData::s_itemColorName) == ITEM_COLORS);
// One row per material and colour, stored material by material: colour 3 of material 2 is row 2 *
// ITEM_COLORS + 3. Both ConstItemGetMaterialColor and ConstItemColorMixIn compute that index.
static_assert(arrsize(ConstData::s_materialColor) == ITEM_COLORS * ITEM_MATERIALS);
static_assert(arrsize(ConstData::s_compositeList) ==
              CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * MODEL_NUM_TEX_BLITIDS);
// Fixes the order of the format table at compile time, since ConstCompositeGetBlitFormat hands out
// the entries by blit id alone. Reordering the generated table stops the build here.
static_assert(ConstData::s_compositeFormat[0] == GR_FORMAT_DXT1 &&
              ConstData::s_compositeFormat[1] == GR_FORMAT_DXT5 &&
              ConstData::s_compositeFormat[2] == GR_FORMAT_DXT5 &&
              ConstData::s_compositeFormat[3] == GR_FORMATS);
static_assert(arrsize(ConstData::s_costumeBody) == COSTUME_BODY_COUNT &&
              arrsize(ConstData::s_costumeHat) == COSTUME_HAT_COUNT);

// The first-form dye fields with their scales, made once by the compiler.
struct DyeScale {
    // To read a field, shift the packed value right by this, then apply the mask. The raw number
    // times scale plus min is the field's value.
    uint32_t shift;
    uint32_t mask;
    float min;
    float scale;
    float invScale;
};
struct DyeScales {
    DyeScale field[5];
};
// Spreads each field's range evenly over its raw steps, so raw 0 gives min and a raw value equal
// to the mask gives max. A 4-bit field from 0 to 3 would have mask 15 and scale 0.2, and raw 5
// would read as 1.0. A field with max equal to min would divide by zero in 1.0f / scale, which the
// compiler rejects in a constant.
constexpr DyeScales MakeDyeScales() {
    DyeScales scales{};
    for (uint32_t i = 0; i < 5; ++i) {
        const ConstDyeField& field = ConstData::s_dyeField[i];
        const uint32_t mask = (1u << field.bits) - 1;
        const float scale = (field.max - field.min) / float(mask);
        scales.field[i] = {field.shift, mask, field.min, scale, 1.0f / scale};
    }
    return scales;
}
constexpr DyeScales s_dyeScales = MakeDyeScales();

// Hair and skin ranges by race and profession.
struct ColorInfo {
    ConstColorRange info[COLOR_RACES][CHAR_PROFESSIONS];
};
// Turns the flat generated list into a [race][profession] table. Professions vary fastest, so with
// 11 professions entry 13 lands at race 1, profession 2. The array reference parameter accepts
// only a list of exactly COLOR_RACES * CHAR_PROFESSIONS entries, so a missing row fails to
// compile.
constexpr ColorInfo MakeColorInfo(const ConstColorRange (&flat)[COLOR_RACES * CHAR_PROFESSIONS]) {
    ColorInfo table{};
    for (uint32_t i = 0; i < COLOR_RACES * CHAR_PROFESSIONS; ++i)
        table.info[i / CHAR_PROFESSIONS][i % CHAR_PROFESSIONS] = flat[i];
    return table;
}
constexpr ColorInfo s_hairInfo = MakeColorInfo(ConstData::s_colorHairInfo);
constexpr ColorInfo s_skinInfo = MakeColorInfo(ConstData::s_colorSkinInfo);
// One range start is used for the list of either sex, so the two lists must be equally long. The
// flags table has the same length and can be indexed by the same row number.
static_assert(arrsize(ConstData::s_colorHair0) == arrsize(ConstData::s_colorHairFlags) &&
              arrsize(ConstData::s_colorHair1) == arrsize(ConstData::s_colorHairFlags));
static_assert(arrsize(ConstData::s_colorSkin0) == arrsize(ConstData::s_colorSkinFlags) &&
              arrsize(ConstData::s_colorSkin1) == arrsize(ConstData::s_colorSkinFlags));

// The composite rectangles, with blit 2's shared rectangle reaching that blit's far corner.
constexpr uint32_t COMPOSITE_BLIT2_RECT = 0;
struct CompositeRects {
    ConstCompositeRect rect[arrsize(ConstData::s_compositeRect)];
};
// Copies the generated rectangles and overwrites only x1 and y1 of the shared one; its other
// corner stays as generated. Lookups must go through s_compositeRects, because the generated table
// still has the old corner.
constexpr CompositeRects MakeCompositeRects() {
    CompositeRects rects{};
    for (uint32_t i = 0; i < arrsize(ConstData::s_compositeRect); ++i)
        rects.rect[i] = ConstData::s_compositeRect[i];
    rects.rect[COMPOSITE_BLIT2_RECT].x1 = ConstData::s_compositeDims[2].x;
    rects.rect[COMPOSITE_BLIT2_RECT].y1 = ConstData::s_compositeDims[2].y;
    return rects;
}
constexpr CompositeRects s_compositeRects = MakeCompositeRects();
// Proves at compile time what ConstCompositeGetTexture relies on. Starts that never decrease keep
// its unsigned count subtraction from wrapping, and the last start bounds the whole list inside
// the rectangle table.
constexpr bool CompositeListsFit() {
    for (const ConstCompositeList& list : ConstData::s_compositeList) {
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
            if (list.start[c] > list.start[c + 1])
                return false;
        }
        if (list.first + list.start[COMPOSITE_COMPONENTS] > arrsize(s_compositeRects.rect))
            return false;
    }
    return true;
}
static_assert(CompositeListsFit(), "a composite list reaches past the rectangles");

// Clamps before narrowing, because a rounded 256 would otherwise wrap to 0 in a byte.
uint8_t ClampRound(float value) {
    return uint8_t(std::clamp(MathRoundToInt(value), 0, 255));
}

const uint8_t* CharColors(const ColorInfo& table, const ConstColorBytes* sex0, const ConstColorBytes* sex1,
                          uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    // The name is the one the asserts below print when a check fails.
    const auto& s_colorInfo = table.info;
    ASSERT(race < arrsize(s_colorInfo));
    ASSERT(profession < arrsize(s_colorInfo[0]));
    ASSERT(count);
    // The returned pointer addresses the first row of the range, and the caller may step through
    // count rows from there. It points into static tables, so nothing has to be freed.
    const ConstColorRange& range = s_colorInfo[race][profession];
    *count = range.count;
    // Sex values other than 0 read the list of sex 1, so no value reaches past the lists.
    return (sex ? sex1 : sex0)[range.start].b;
}

}  // namespace ConstColorDetail

// ---- Team and guild colours ----

uint32_t* ConstColorGetPrimary(uint32_t* out, uint32_t colorId) {
    // Ids start at 1 and 0 is rejected, because the - 1 below would wrap to a huge index. Ids past
    // the last team are not an error: they get the last team's colour.
    ASSERT(colorId);
    *out = ConstData::s_colorTeam[std::min(colorId, COLOR_COUNT_TEAM) - 1].primary;
    return out;
}

// Follows the same id rules as ConstColorGetPrimary: 0 asserts and a too large id reads the last
// team.
uint32_t* ConstColorGetSecondary(uint32_t* out, uint32_t colorId) {
    ASSERT(colorId);
    *out = ConstData::s_colorTeam[std::min(colorId, COLOR_COUNT_TEAM) - 1].secondary;
    return out;
}

// Reads the separate record table, whose rows run parallel to the team table, and returns a
// pointer to the static row rather than a copy.
const ConstColor* ConstColorGetInfo(uint32_t colorId) {
    ASSERT(colorId);
    return &ConstData::s_colorTeamRecord[std::min(colorId, COLOR_COUNT_TEAM) - 1];
}

TextId ConstColorGetName(uint32_t colorId) {
    ASSERT(colorId);
    return ConstData::s_colorTeam[std::min(colorId, COLOR_COUNT_TEAM) - 1].name;
}

// The colour id takes the high four bits and the brightness the low four: id 3 with brightness 5
// packs to 3 * 16 + 5 = 53. ConstColorUnpackGuild is the inverse.
uint8_t ConstColorPackGuild(ConstGuildColor color) {
    ASSERT(color.colorId < COLOR_COUNT_GUILD);
    ASSERT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    return uint8_t(color.colorId << 4 | color.brightness);
}

// Splits 53 back into id 3 and brightness 5. Only the byte range is checked here, so the id may
// still be one the guild table lacks; ConstColorGetGuildParts asserts on that.
ConstGuildColor ConstColorUnpackGuild(uint32_t packed) {
    ASSERT(packed < 256);
    return {packed >> 4, packed & 15};
}

void ConstColorGetGuild(uint32_t packed, ConstColor* result) {
    ASSERT(packed < 256);
    ConstColorGetGuildParts(ConstColorUnpackGuild(packed), result);
}

void ConstColorGetGuildParts(ConstGuildColor colorGuild, ConstColor* result) {
    ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
    ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
    ASSERT(result);
    const ConstColorGuild& row = ConstData::s_colorGuild[colorGuild.colorId];
    // Brightness moves f0 in a straight line from the row's min at 0 to its max at 15, so
    // brightness 5 lies a third of the way up. The other four fields do not depend on brightness.
    result->f0 = row.min + (float(colorGuild.brightness) / 15.0f) * (row.max - row.min);
    result->f1 = row.f[0];
    result->f2 = row.f[1];
    result->f3 = row.f[2];
    result->f4 = row.f[3];
}

void ConstColorDecodeShift(int8_t h, int8_t s, int8_t v, double out[3]) {
    // A negative hue counts back from a full turn of 100 steps.
    const int8_t hue = h < 0 ? int8_t(h + 100) : h;
    // The hue becomes an angle in radians: -25 is first turned into 75, which gives 1.5 pi.
    // Saturation and value are percentages around 1, so -20 gives a factor of 0.8.
    out[0] = double(hue) * 2.0 * 3.14159265358979323846 / 100.0;
    out[1] = 1.0 + double(s) / 100.0;
    out[2] = 1.0 + double(v) / 100.0;
}

// ---- Item dyes ----

bool ConstItemColorIsIdentity(uint32_t packed, uint32_t flags) {
    // The flag selects between two encodings of the packed value, so no single number means undyed
    // in both. Mixed values hold colour numbers, where 0 names none; the others hold bit fields
    // and have their own constant.
    return (flags & ITEM_COLOR_FLAG_MIXED) ? packed == 0 : packed == ITEM_COLOR_IDENTITY;
}

// Each byte has its own neutral point and scale: 128 gives 0 for f0, 64 gives 1 for f1 and f3, and
// 128 gives 1 for f4. The third byte is an angle with 256 steps to a full turn, so 128 gives pi.
void ConstItemColorToFloats(const uint8_t bytes[5], ConstColor* out) {
    out->f0 = float(int32_t(bytes[0]) - 128) / 255.0f;
    out->f1 = 4.0f * float(bytes[1]) / 256.0f;
    out->f2 = 2.0f * float(bytes[2]) * ConstColorDetail::PI_F / 256.0f;
    out->f3 = 4.0f * float(bytes[3]) / 256.0f;
    out->f4 = 2.0f * float(bytes[4]) / 256.0f;
}

// Only the last three bytes describe a colour; ConstItemColorMixIn averages the first two by
// itself. Lightness is squeezed into 0.25 to 0.75, and saturation is full from byte 64 upward. The
// result is stored blue first, then green and red, and readers must keep to that order.
void ConstItemColorToRgb(const uint8_t bytes[5], uint8_t out[3]) {
    const float lightness = float(bytes[4]) / 510.0f + 0.25f;
    const float saturation = std::min(float(bytes[3]) / 64.0f, 1.0f);
    const float hue = float(bytes[2]) / 255.0f;
    float r, g, b;
    ColorHslToRgb(hue, saturation, lightness, &r, &g, &b);
    out[0] = ConstColorDetail::ClampRound(b * 255.0f);
    out[1] = ConstColorDetail::ClampRound(g * 255.0f);
    out[2] = ConstColorDetail::ClampRound(r * 255.0f);
}

void ConstItemColorMixIn(const ConstColorBytes* materials, uint32_t materialCount, uint32_t packed,
                         uint32_t material, ConstColor* shift) {
    ASSERT(shift);
    // An unknown material falls back on material 1 instead of asserting, so the table passed in
    // must hold at least two materials.
    if (material >= materialCount)
        material = 1;
    const ConstColorBytes* row = materials + material * ITEM_COLORS;
    // One colour stands for itself; 14 and 15 are no colour, like an undyed 0.
    if (packed < 16) {
        if (packed >= 1 && packed < ITEM_COLORS)
            ConstItemColorToFloats(row[packed].b, shift);
        else
            *shift = CONST_COLOR_IDENTITY;
        return;
    }
    uint8_t colors[4][3];
    uint32_t colorCount = 0;
    uint32_t sum0 = 0, sum1 = 0;
    // Walks the value four bits at a time from the low end. For 0x201 it sees 1, 0 and 2, skips
    // the 0 and mixes colours 1 and 2.
    for (uint32_t rest = packed;; rest >>= 4) {
        const uint32_t nibble = rest & 15;
        // Colours past the fourth are not mixed: a value can name only four.
        if (nibble >= 1 && nibble < ITEM_COLORS && colorCount < arrsize(colors)) {
            ConstItemColorToRgb(row[nibble].b, colors[colorCount]);
            sum0 += row[nibble].b[0];
            sum1 += row[nibble].b[1];
            ++colorCount;
        }
        // Tested after the nibble is used, so the highest nibble is still mixed before the loop
        // ends.
        if (rest < 16)
            break;
    }
    // Reached when a longer value holds nothing but 0, 14 and 15, such as 0xEF0. Without this exit
    // the averages below would divide by zero.
    if (!colorCount) {
        *shift = CONST_COLOR_IDENTITY;
        return;
    }
    uint8_t average[3];
    ColorAverage(colorCount, colors[0], average);
    float hue, saturation, lightness;
    // The averaged colour is blue, green, red.
    ColorRgbToHsl(float(average[2]) / 255.0f, float(average[1]) / 255.0f, float(average[0]) / 255.0f, &hue,
                  &saturation, &lightness);
    // Rebuilds a row in the same byte layout as the material table, so ConstItemColorToFloats can
    // read it. The second byte is raised by 10 and capped: an average of 250 becomes 255, not 260.
    // Saturation is raised by 0.1 and stored at a quarter of the byte range, so 1.0 becomes 70, in
    // step with the scale where 64 is full.
    const uint8_t bytes[5] = {
        uint8_t(std::min(sum0 / colorCount, 255u)),
        uint8_t(std::min(10 + sum1 / colorCount, 255u)),
        ConstColorDetail::ClampRound(hue * 255.0f),
        ConstColorDetail::ClampRound((saturation + 0.1f) * 255.0f * 0.25f),
        ConstColorDetail::ClampRound(lightness * 255.0f),
    };
    ConstItemColorToFloats(bytes, shift);
}

void ConstItemColorMix(uint32_t packed, uint32_t material, ConstColor* shift) {
    ConstItemColorMixIn(ConstData::s_materialColor, ITEM_MATERIALS, packed, material, shift);
}

// Mixed values need the material to find their colours. The others carry all five floats in their
// own bits, so material is ignored for them.
void ConstItemColorUnpack(uint32_t packed, uint32_t flags, uint32_t material, ConstColor* out) {
    if (flags & ITEM_COLOR_FLAG_MIXED) {
        ConstItemColorMix(packed, material, out);
        return;
    }
    ASSERT(out);
    float* fields[5] = {&out->f0, &out->f1, &out->f2, &out->f3, &out->f4};
    for (uint32_t i = 0; i < 5; ++i) {
        const ConstColorDetail::DyeScale& field = ConstColorDetail::s_dyeScales.field[i];
        *fields[i] = float((packed >> field.shift) & field.mask) * field.scale + field.min;
    }
}

// Asserts on an unknown material, unlike ConstItemColorMixIn, which replaces it.
const uint8_t* ConstItemGetMaterialColor(uint32_t color, uint32_t material) {
    ASSERT(color < ITEM_COLORS);
    ASSERT(material < ITEM_MATERIALS);
    return ConstData::s_materialColor[material * ITEM_COLORS + color].b;
}

TextId ConstItemGetColor(uint32_t color) {
    ASSERT(color < ITEM_COLORS);
    return ConstData::s_itemColorName[color];
}

uint32_t ConstItemColorGetCreateDye(uint32_t index) {
    using ConstData::s_createDye;
    // An index past the list gives 0, which the mixing code treats as no colour.
    return index < arrsize(s_createDye) ? s_createDye[index] : 0;
}

// ---- Hair and skin ----

const uint8_t* ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return ConstColorDetail::CharColors(ConstColorDetail::s_hairInfo, ConstData::s_colorHair0,
                                        ConstData::s_colorHair1, race, sex, profession, count);
}

const uint8_t* ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count) {
    return ConstColorDetail::CharColors(ConstColorDetail::s_skinInfo, ConstData::s_colorSkin0,
                                        ConstData::s_colorSkin1, race, sex, profession, count);
}

// The index counts from the start of the whole table, not from the start of one race's and
// profession's range.
const uint32_t* ConstColorHairGetFlags(uint32_t index) {
    const auto& s_flags = ConstData::s_colorHairFlags;
    ASSERT(index < arrsize(s_flags));
    return &s_flags[index];
}

const uint32_t* ConstColorSkinGetFlags(uint32_t index) {
    const auto& s_flags = ConstData::s_colorSkinFlags;
    ASSERT(index < arrsize(s_flags));
    return &s_flags[index];
}

// ---- Composite textures ----

const ConstCompositeRect* ConstCompositeGetTexture(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                   uint32_t component, uint32_t* count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    // Lists are ordered by profession, then sex, then blit: profession 2 of sex 1 starts at row 5
    // * MODEL_NUM_TEX_BLITIDS.
    const ConstCompositeList& list =
        ConstData::s_compositeList[(profession * 2 + sex) * MODEL_NUM_TEX_BLITIDS + blitId];
    *count = list.start[component + 1] - list.start[component];
    // When the count is 0 the pointer may stand one past the last rectangle, so callers must look
    // at the count before reading.
    return &ConstColorDetail::s_compositeRects.rect[list.first + list.start[component]];
}

uint32_t ConstCompositeGetComponent(uint32_t type) {
    const auto& s_components = ConstData::s_compositeComponent;
    ASSERT(type < arrsize(s_components));
    return s_components[type];
}

const Coord2u* ConstCompositeGetBlitDims(uint32_t blitId) {
    const auto& s_dims = ConstData::s_compositeDims;
    ASSERT(blitId < arrsize(s_dims));
    return &s_dims[blitId];
}

uint32_t ConstCompositeGetBlitFormat(uint32_t blitId) {
    const auto& s_format = ConstData::s_compositeFormat;
    ASSERT(blitId < arrsize(s_format));
    return s_format[blitId];
}

// ---- Costumes: profession 10 has no column; its items are 0 and its finds give 0 ----

uint32_t ConstCostumeGetBodyValue(uint32_t set) {
    // Sets are numbered from 1. Set 0 wraps to the largest unsigned value here, so this one
    // comparison rejects both ends.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return ConstData::s_costumeBody[set - 1].word;
}

uint32_t ConstCostumeGetBodyItem(uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    ASSERT(slot < 4);
    ASSERT(profession < CHAR_PROFESSIONS);
    if (profession >= COSTUME_COLUMNS)
        return 0;
    // Each profession has four items in a row, one per slot, so slot 3 of profession 2 is item 11.
    return ConstData::s_costumeBody[set - 1].item[profession * 4 + slot];
}

// Recognises a set by its slot 3 item alone; the other three slots are not compared. If two sets
// share that item the lower number wins, and 0 means no match, which cannot be confused with a set
// because sets start at 1.
uint32_t ConstCostumeFindBodySet(uint32_t itemKey, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    if (profession >= COSTUME_COLUMNS)
        return 0;
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set) {
        if (ConstData::s_costumeBody[set - 1].item[profession * 4 + 3] == itemKey)
            return set;
    }
    return 0;
}

uint32_t ConstCostumeGetHatValue(uint32_t set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return ConstData::s_costumeHat[set - 1].word;
}

uint32_t ConstCostumeGetHatItem(uint32_t set, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    if (profession >= COSTUME_COLUMNS)
        return 0;
    // A hat set holds one item per profession, so the profession is the index, without the factor
    // of four that body sets need.
    return ConstData::s_costumeHat[set - 1].item[profession];
}

// Returns the first set whose item for this profession matches, numbered from 1, or 0 if there is
// none.
uint32_t ConstCostumeFindHatSet(uint32_t itemKey, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    if (profession >= COSTUME_COLUMNS)
        return 0;
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set) {
        if (ConstData::s_costumeHat[set - 1].item[profession] == itemKey)
            return set;
    }
    return 0;
}
