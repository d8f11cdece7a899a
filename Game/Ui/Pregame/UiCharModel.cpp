/*
 * Sets up what a character preview needs from the renderer and the item tables. Callers first take
 * a share of the light zone, then move their models into it, and give the share back when done;
 * the count, the zone and both lights are module-wide state. Equipment goes slot by slot into a
 * composite, and a change to either weapon slot also picks an animation by trying stance letters
 * against the sequences the model has.
 */
#include "Game/Ui/Pregame/UiCharModel.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Game/Item/ItemCli.h"

#include <cstring>

namespace UiCharModelDetail {

struct LightRow {
    GrLightColor color;
    float intensity;
    Vec3 direction;
    GrLightColor second;
};
constexpr LightRow LIGHTS[2] = {
    {{0x86, 0xA4, 0xD1}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {0x70, 0x62, 0x62}},
    {{0xFF, 0xCD, 0x7D}, 0.323232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0}},
};

// While this is 0, `s_zone` and both entries of `s_lights` are null; `UiCharModelGetLightZone`
// relies on that after the last release.
uint32_t s_charLightRefCount;
HGrLightZone s_zone;
HGrLight s_lights[2];
bool s_quality;

struct StanceRow {
    uint8_t types[4];
    const char* letters;
};
// Item types of 0 end a row's list; a weapon of any other type, or none, takes the last row.
constexpr StanceRow STANCES[] = {
    {{1, 2, 12, 27}, "wstuhcr"}, {{5}, "bswuhcr"},  {{6}, "phbuscr"},  {{15}, "hbwsucr"},
    {{22}, "rswcubh"},           {{24}, "stuhbcr"}, {{26}, "crswuhb"}, {{28}, "tsrcubh"},
    {{32}, "dswtuhc"},           {{35}, "yhcwsur"}, {{36}, "atrswch"},
};
constexpr const char* STANCE_OTHER = "usthbcr";

struct LetterRow {
    char letter;
    uint32_t sequence;
};
constexpr LetterRow LETTERS[] = {
    {'a', 0x8985FC25}, {'b', 0x8985FC26}, {'c', 0x8985FC27}, {'d', 0x8985FC28},
    {'h', 0x8985FC2C}, {'p', 0x8985FC33}, {'r', 0x8985FC35}, {'s', 0x8985FC36},
    {'t', 0x8985FC37}, {'u', 0x8985FC38}, {'w', 0x8985FC39}, {'y', 0x8985FC3B},
};

void Close(void* handle) {
    HandleCloseSafe(static_cast<HandleRec*>(handle));
}

uint32_t ValidItem(const uint32_t* items, uint32_t slot) {
    const uint32_t item = items ? items[slot] : 0;
    return item && ItemCliValidate(item) ? item : 0;
}

uint32_t DyeOf(const uint32_t* dyes, uint32_t slot) {
    return dyes ? dyes[slot] : 0;
}

}  // namespace UiCharModelDetail

void UiCharModelAcquireLights() {
    using namespace UiCharModelDetail;
    s_quality = ModelGetMaterialQuality();
    if (s_charLightRefCount++)
        return;
    s_zone = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
    // High-quality materials light themselves more strongly, so the shared lights are dimmed for them.
    const float scale = s_quality ? 0.5f : 1.0f;
    // With high-quality materials the first light gets 0.5 * 0.347 = 0.1735 as its intensity. The
    // second colour is passed with the bare scale, 0.5 or 1, without the row's intensity.
    for (uint32_t i = 0; i < 2; ++i) {
        const LightRow& row = LIGHTS[i];
        s_lights[i] = GrLightCreateInZone(s_zone, GR_LIGHT_DIRECTIONAL, row.color, scale * row.intensity);
        GrLightSetDualColor(s_lights[i], row.second, scale);
        GrLightSetDirection(s_lights[i], row.direction, false);
    }
}

void UiCharModelReleaseLights() {
    using namespace UiCharModelDetail;
    ASSERT(s_charLightRefCount);
    if (--s_charLightRefCount)
        return;
    for (HGrLight& light : s_lights) {
        Close(light);
        light = nullptr;
    }
    Close(s_zone);
    s_zone = nullptr;
}

void UiCharModelSetLightZone(uint32_t count, const HGrModel* models) {
    using namespace UiCharModelDetail;
    ASSERT(s_charLightRefCount);
    ASSERT(count && models);
    GrModelSetLightZone(count, models, s_zone);
}

HGrLightZone UiCharModelGetLightZone() {
    return UiCharModelDetail::s_zone;
}

uint32_t UiCharModelLightUsers() {
    return UiCharModelDetail::s_charLightRefCount;
}

const char* UiCharModelStanceLetters(uint32_t itemType) {
    using namespace UiCharModelDetail;
    // Short rows are padded with zeros, so {5} is stored as {5, 0, 0, 0}. Without this test, type
    // 0 would match that row and return "bswuhcr" instead of the fallback. Type 12 matches the
    // first row and returns "wstuhcr".
    if (itemType) {
        for (const StanceRow& row : STANCES) {
            for (uint8_t type : row.types) {
                if (type == itemType)
                    return row.letters;
            }
        }
    }
    return STANCE_OTHER;
}

uint32_t UiCharModelStanceSequence(char letter) {
    for (const auto& row : UiCharModelDetail::LETTERS) {
        if (row.letter == letter)
            return row.sequence;
    }
    return 0;
}

// Asks the model for one sequence after another until one has entries. Seven letters give eight
// tries, the last being the default stance; if that has no entries either, index 0 is played.
void UiCharModelPlayStance(HModel model, uint32_t weaponItem, bool alternative) {
    ASSERT(model);
    const ItemData* data = weaponItem ? ItemCliGetData(weaponItem) : nullptr;
    const char* letters = UiCharModelStanceLetters(data ? data->type : 0);
    uint32_t index = 0;
    const size_t tries = std::strlen(letters) + 1;
    for (size_t i = 0; i < tries; ++i) {
        const uint32_t id =
            i < tries - 1 ? UiCharModelStanceSequence(letters[i]) : UI_CHAR_MODEL_DEFAULT_STANCE;
        uint32_t count = 0;
        uint32_t start = 0;
        ModelGetSequenceRange(model, id, &count, &start);
        if (count) {
            index = start;
            break;
        }
    }
    ModelPlaySequenceIndex(model, index, alternative ? 18 : 16);
}

void UiCharModelSetParts(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                         uint32_t slot, uint32_t flags) {
    using namespace UiCharModelDetail;
    ASSERT(slot < UI_CHAR_MODEL_SLOTS);
    const bool alternative = (flags & UI_CHAR_MODEL_ALT_STANCE) != 0;
    // An emptied slot is cleared before `items` is looked at, whatever it holds. Flags of 0x5, for
    // example, clear slots 4 and 7 and leave slot 8 to its item.
    if ((slot == 4 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_4)) ||
        (slot == 7 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_7)) ||
        (slot == 8 && (flags & UI_CHAR_MODEL_EMPTY_SLOT_8))) {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return;
    }
    if (slot > 1) {
        const uint32_t item = ValidItem(items, slot);
        CompositeSetSlotItem(composite, slot, item, item ? DyeOf(dyes, slot) : 0);
        return;
    }
    // Both weapons are read whichever of the two slots was asked for, because a two-handed main
    // weapon decides what slot 1 may hold. An item that fails validation counts as none and takes
    // its dye with it.
    const uint32_t main = ValidItem(items, 0);
    const uint32_t off = ValidItem(items, 1);
    const ItemData* mainData = main ? ItemCliGetData(main) : nullptr;
    if (mainData && (mainData->flags & UI_CHAR_MODEL_ITEM_TWO_HANDED)) {
        CompositeSetSlotItem(composite, 1, 0, 0);
        CompositeSetSlotItem(composite, 0, main, DyeOf(dyes, 0));
        if (model)
            UiCharModelPlayStance(model, main, alternative);
        return;
    }
    CompositeSetSlotItem(composite, 1, off, off ? DyeOf(dyes, 1) : 0);
    CompositeSetSlotItem(composite, 0, main, main ? DyeOf(dyes, 0) : 0);
    if (!model)
        return;
    // A change to slot 1 asks for the off-hand item's stance first and then the main weapon's, so
    // the main weapon has the last word. With no main weapon the off-hand stance stands.
    UiCharModelPlayStance(model, slot == 0 ? main : off, alternative);
    if (slot == 1 && main)
        UiCharModelPlayStance(model, main, alternative);
}
