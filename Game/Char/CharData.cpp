/*
 * Turns level, experience and appearance numbers into packed bits, costs and thresholds, keeping
 * no state between calls. The appearance pair goes through one slot table, so packing and
 * unpacking agree on each field's place. The experience functions share one requirement formula in
 * 64 bits and narrow the result at the end; the bounds function inverts that formula by estimate
 * and then corrects it.
 */
#include "Game/Char/CharData.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"

#include <cmath>

namespace CharDataDetail {

struct AppearanceSlot {
    uint32_t slot;
    uint32_t shift;
    uint32_t bits;
};

// The eight fields tile bits 0 to 31.
const AppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5},  // face
    {1, 10, 5},  // hair colour
    {2, 24, 6},  // hair style
    {3, 20, 4},  // profession
    {4, 30, 2},  // race
    {5, 1, 4},   // body height, signed for its readers
    {6, 0, 1},   // sex
    {7, 5, 5},   // skin colour
};

// Entry i is the cost of going from level i to i + 1, so the closing -1 sits at level 12, which
// has no next step.
const int32_t s_attribPoints[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};

const uint32_t s_skillPrice[21] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                   300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};
const uint32_t s_skillPriceReduced[21] = {25,  30,  35,  40,  45,  50,  60,  75,  90,  100, 125,
                                          150, 175, 200, 225, 250, 300, 350, 400, 450, 500};

// Equals Requirement(22), the first count on the straight-line part: 15000 * 22 - 147400 = 182600.
constexpr uint32_t kFormulaChange = 182600;

const AppearanceSlot& Slot(uint32_t slot) {
    if (slot >= arrsize(s_appearanceSlot))
        AssertFailed("slot < arrsize(s_appearanceSlot)", __FILE__, __LINE__);
    const AppearanceSlot& data = s_appearanceSlot[slot];
    // The slot number is used as the index, so the rows must stay in slot order.
    if (data.slot != slot)
        AssertFailed("data.slot == slot", __FILE__, __LINE__);
    return data;
}

// Kept in 64 bits: the upper counts pass 2^32.
uint64_t Requirement(uint64_t n) {
    return n <= 21 ? (300 * n + 1700) * n : 15000 * n - 147400;
}

// Needed for the top count: 286341 points need 4294967600, just past 32 bits.
uint32_t Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
}

}  // namespace CharDataDetail

uint32_t CharDataAppearanceSet(uint32_t slot, uint32_t value) {
    const CharDataDetail::AppearanceSlot& data = CharDataDetail::Slot(slot);
    // Bits beyond the field's width are dropped: 33 in slot 0 keeps 1 and gives 32768.
    return (value & ((1u << data.bits) - 1)) << data.shift;
}

uint32_t CharDataAppearanceGet(uint32_t slot, uint32_t appearance) {
    const CharDataDetail::AppearanceSlot& data = CharDataDetail::Slot(slot);
    return (appearance >> data.shift) & ((1u << data.bits) - 1);
}

int32_t CharDataAttribPointsForLevel(uint32_t level) {
    if (level >= arrsize(CharDataDetail::s_attribPoints))
        AssertFailed("level < arrsize(s_attribPoints)", __FILE__, __LINE__);
    return level ? CharDataDetail::s_attribPoints[level - 1] : 0;
}

int32_t CharDataAttribPointsForNextLevel(uint32_t level) {
    if (level >= arrsize(CharDataDetail::s_attribPoints))
        AssertFailed("level < arrsize(s_attribPoints)", __FILE__, __LINE__);
    return CharDataDetail::s_attribPoints[level];
}

uint32_t CharDataExperienceGetSkillRequirement(uint32_t n) {
    return CharDataDetail::Saturate(CharDataDetail::Requirement(n));
}

void CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t* current, uint32_t* next) {
    ASSERT(current && next);
    uint64_t n;
    if (experience >= CharDataDetail::kFormulaChange) {
        n = (uint64_t(experience) + 147400) / 15000;
    } else {
        // Solves 300n² + 1700n = experience for 600n, with 2890000 being 1700². Experience 2000
        // gives 2300 - 1700 = 600, so n is 1.
        const double root = std::sqrt(1200.0 * double(experience) + 2890000.0) - 1700.0;
        const float estimate = float(root);
        n = uint64_t(std::lround(estimate)) / 600;
    }
    // Rounding can miss by one near a threshold: 182599 estimates 22, whose requirement is 182600,
    // so n drops to 21.
    if (experience < CharDataDetail::Requirement(n))
        --n;
    else if (experience >= CharDataDetail::Requirement(n + 1))
        ++n;
    if (experience < CharDataDetail::Requirement(n))
        AssertFailed("experience >= CharDataExperienceGetSkillRequirement(skills)", __FILE__, __LINE__);
    *current = CharDataDetail::Saturate(CharDataDetail::Requirement(n));
    *next = CharDataDetail::Saturate(CharDataDetail::Requirement(n + 1));
}

uint32_t CharDataSkillGetPrice(uint32_t index, uint32_t reduced) {
    if (index > 20)
        index = 20;
    return reduced ? CharDataDetail::s_skillPriceReduced[index] : CharDataDetail::s_skillPrice[index];
}
