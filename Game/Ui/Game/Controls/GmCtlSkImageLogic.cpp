// The skill image's choices as tables: frame geosets and their texture pairs, bar colours,
// requirement indicators and the arbitration of the state overlays.
#include "Base/Os/Assert.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"

namespace {

// Raises the geoset by 1: each even geoset is a plain frame and the odd one after it is its elite
// form.
constexpr uint32_t SK_ELITE = 0x4;

// Geoset index to frame atlas cell.
const uint32_t s_skGeosetCells[GM_SK_GEOSETS] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};

// GmCtlSkImageOverlayRow indexes this table by child, so the rows must stand in the order of the
// child constants. The third column holds each number from 0 to 14 once.
const GmCtlSkImageOverlay s_skOverlays[GM_SK_CHILDREN] = {
    {GM_SK_CHILD_MARK_A, 91, 8},    {GM_SK_CHILD_ADRENALINE, 89, 3},  {GM_SK_CHILD_CAPTURE, 86, 14},
    {GM_SK_CHILD_BAR, 93, 2},       {GM_SK_CHILD_VEIL, 94, 11},       {GM_SK_CHILD_MARK_B, 95, 12},
    {GM_SK_CHILD_KEY, 96, 10},      {GM_SK_CHILD_DOWNLOAD, 0, 0},     {GM_SK_CHILD_MARK_C, 97, 13},
    {GM_SK_CHILD_GLOW, 98, 6},      {GM_SK_CHILD_MARK_D, 99, 9},      {GM_SK_CHILD_HIGHLIGHT, 0, 7},
    {GM_SK_CHILD_RECHARGE, 100, 4}, {GM_SK_CHILD_STIPULATIONS, 0, 1}, {GM_SK_CHILD_MARK_E, 101, 5},
};

}  // namespace

const GmCtlSkImageOverlay& GmCtlSkImageOverlayRow(uint32_t child) {
    if (child >= GM_SK_CHILDREN)
        AssertFailed("child < GM_SK_CHILDREN", __FILE__, __LINE__);
    return s_skOverlays[child];
}

// An elite skill of type 6 and profession 10 in a typed frame gives 10 + 1 = 11. Without the typed
// style neither counts and the result is 8 or 9. No skill gives 8 without a lookup.
uint32_t GmCtlSkImageGeoset(uint32_t styles, uint32_t skillId) {
    if (!skillId)
        return 8;
    const ConstSkill* skill = ConstSkillGet(skillId);
    const uint32_t elite = (skill->flags & SK_ELITE) ? 1 : 0;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return 8 + elite;
    switch (skill->type) {
        case 8:
            return 0 + elite;
        case 6:
            return (skill->profession == 10 ? 10 : 2) + elite;
        case 4:
            return 4 + elite;
        default:
            return 6 + elite;
    }
}

// Cells are counted along rows of four from 0, so geoset 11 in cell 11 sits in row 2, column 3.
uint32_t GmCtlSkImageGeosetCell(uint32_t geoset) {
    if (geoset >= GM_SK_GEOSETS)
        AssertFailed("imageIndex < (imageCounts.x * imageCounts.y)", __FILE__, __LINE__);
    return s_skGeosetCells[geoset];
}

// Splits by type and profession just as GmCtlSkImageGeoset does, but ignores elite, so a new type
// case belongs in both. No skill gives white, and an untyped frame one grey for any skill.
uint32_t GmCtlSkImageBarColor(uint32_t styles, uint32_t skillId) {
    if (!skillId)
        return 0xFFFFFFFF;
    if (!(styles & GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME))
        return 0xFFC3C1BB;
    const ConstSkill* skill = ConstSkillGet(skillId);
    switch (skill->type) {
        case 4:
            return 0xFFE93DB5;
        case 6:
            return skill->profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
        case 8:
            return 0xFFDFB13E;
        default:
            return 0xFF4E9C49;
    }
}

void GmCtlSkImageGeosetVertices(uint32_t geoset, GmCtlSkImageVertex out[4]) {
    const uint32_t cell = GmCtlSkImageGeosetCell(geoset);
    // 56 x 56 cells, four a row, in a 256 x 256 atlas; half a texel in on every side.
    const float u0 = float((cell % 4) * 56) / 256.0f + 1.0f / 512.0f;
    // The half texel, 1/512, keeps filtering from picking up the neighbouring cell. Cell 5 (column
    // 1, row 1) spans texels 56 to 112, so u runs from about 0.2207 to 0.4355.
    const float u1 = float((cell % 4) * 56 + 56) / 256.0f - 1.0f / 512.0f;
    const float v0 = float((cell / 4) * 56) / 256.0f + 1.0f / 512.0f;
    const float v1 = float((cell / 4) * 56 + 56) / 256.0f - 1.0f / 512.0f;
    // The bottom edge (y = 0) takes the larger v of each pair.
    for (uint32_t i = 0; i < 4; ++i) {
        // Bit 0 of i is x and bit 1 is y, which gives the order (0,0), (1,0), (0,1), (1,1). The
        // first texture pair runs from 1/16 to 15/16 for any geoset; only the second depends on
        // the cell.
        const float x = float(i & 1);
        const float y = float(i >> 1);
        out[i] = {x, y, 0.0f, x ? 0.9375f : 0.0625f, y ? 0.0625f : 0.9375f, x ? u1 : u0, y ? v0 : v1};
    }
}

uint32_t GmCtlSkImageProvidedCombo(uint32_t skillId) {
    if (!skillId)
        return 6;
    const ConstSkill* skill = ConstSkillGet(skillId);
    // The selector outranks the type: with selector 1 a skill of type 4 yields 1 and not 4. Only
    // values other than 1 to 3 go on to the type.
    switch (skill->selector[0]) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 0;
        default:
            break;
    }
    switch (skill->type) {
        case 4:
            return 4;
        case 6:
            return 3;
        case 25:
            return 5;
        default:
            return 6;
    }
}

// The first match in this order wins, so 0x3 gives 1 and not 0. The result is a link number as in
// requiredComboLink, with 6 for none.
uint32_t GmCtlSkImageRequiredCombo(uint32_t bits) {
    if (bits & 0x2)
        return 1;
    if (bits & 0x4)
        return 2;
    if (bits & 0x1)
        return 0;
    if (bits & 0x8)
        return 3;
    if (bits & 0x10)
        return 4;
    return 6;
}

// Builds a mask in the bit layout that GmCtlSkImageRequiredCombo reads. The combo state adds at
// most one bit, and the two status flags add theirs independently: state 3 with flag 0x80 gives
// 0x9.
uint32_t GmCtlSkImageComboMet(uint32_t comboState, uint32_t statusFlags) {
    uint32_t met = 0;
    if (comboState == 3)
        met |= 0x1;
    else if (comboState == 1)
        met |= 0x2;
    else if (comboState == 2)
        met |= 0x4;
    if (statusFlags & 0x80)
        met |= 0x8;
    if (statusFlags & 0x800)
        met |= 0x10;
    return met;
}

uint32_t GmCtlSkImageWeaponType(uint32_t mask) {
    if (!mask)
        return 9;
    // The groups are tested before the single bits, or 0xB9 would end as type 0 by its lowest bit.
    // A group counts only when complete, and 0xFF, which holds both, gives 4.
    if ((mask & 0xB9) == 0xB9)
        return 4;
    if ((mask & 0x46) == 0x46)
        return 5;
    static const uint32_t s_bits[7][2] = {{0x01, 0}, {0x02, 1}, {0x08, 2}, {0x10, 3},
                                          {0x20, 6}, {0x40, 7}, {0x80, 8}};
    // The lowest listed bit decides, so 0x42, an incomplete group, gives type 1.
    for (const auto& row : s_bits) {
        if (mask & row[0])
            return row[1];
    }
    // A mask of only 0x04 (spears, by the item table) has no strip of its own; it shows none.
    return 9;
}

// Yields the bit used in the masks of GmCtlSkImageWeaponType: item type 5 gives 0x02, which alone
// maps to weapon type 1. Types 22 and 26 share a bit, and other item types give 0.
uint32_t GmCtlSkImageWeaponBit(uint32_t itemType) {
    switch (itemType) {
        case 2:
            return 0x01;
        case 5:
            return 0x02;
        case 15:
            return 0x10;
        case 22:
        case 26:
            return 0x04;
        case 27:
            return 0x80;
        case 32:
            return 0x08;
        case 35:
            return 0x20;
        case 36:
            return 0x40;
        default:
            return 0;
    }
}

// Bit n stands for child n, both in present and in the result. The veil hides the other three, and
// the recharge clock hides the glow: with recharge, glow and adrenaline present, recharge and
// adrenaline are shown.
GmCtlSkImageShown GmCtlSkImageArbitrate(uint32_t present, bool highlightFlag, bool failed) {
    const auto has = [present](uint32_t child) { return (present & (1u << child)) != 0; };
    uint32_t shown = 0;
    const bool veil = has(GM_SK_CHILD_VEIL);
    const bool recharge = has(GM_SK_CHILD_RECHARGE) && !veil;
    const bool glow = has(GM_SK_CHILD_GLOW) && !veil && !has(GM_SK_CHILD_RECHARGE);
    // The adrenaline fill may show with the recharge clock, but not under the veil or the glow.
    const bool adrenaline = has(GM_SK_CHILD_ADRENALINE) && !veil && !glow;
    shown |= veil ? 1u << GM_SK_CHILD_VEIL : 0;
    shown |= recharge ? 1u << GM_SK_CHILD_RECHARGE : 0;
    shown |= glow ? 1u << GM_SK_CHILD_GLOW : 0;
    shown |= adrenaline ? 1u << GM_SK_CHILD_ADRENALINE : 0;
    // The highlight gives way to any of the four overlays shown, and to failed requirements.
    return {shown, highlightFlag && !shown && !failed};
}
