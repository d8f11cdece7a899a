// Skills, the energy table, scaling by attribute rank, skill-bar slot conflicts, and attributes
// with their view sorted by profession.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"
#include "ConstGen/AttribTable.h"
#include "ConstGen/SkillTable.h"
#include "Game/Const/Const.h"

#include <algorithm>
#include <array>

namespace ConstData {

// Serves skill and attribute rows, scales skill values by rank and finds which skill-bar slots
// clash with a skill. Getters assert the index and return pointers or fields straight from the
// generated tables; ConstSkillGet alone prefers a row set by a test. Attributes are also reachable
// through a view sorted at compile time, which ConstAttribEnumByProfession walks with a cursor
// kept by the caller.
static_assert(arrsize(s_skill) == SKILL_COUNT);
static_assert(arrsize(s_attrib) == ATTRIB_COUNT);

// The attributes ordered by profession, so that each profession's attributes form one run. It is
// made by the compiler: no caller can see it before it is sorted, whatever order the program's
// start-up runs in.
using AttribView = std::array<const ConstAttrib*, ATTRIB_COUNT>;
// std::sort does not keep equal elements in order, so nothing should depend on the order of
// attributes within one profession.
constexpr AttribView MakeAttribView() {
    AttribView view{};
    for (uint32_t i = 0; i < ATTRIB_COUNT; ++i)
        view[i] = &s_attrib[i];
    std::sort(view.begin(), view.end(),
              [](const ConstAttrib* a, const ConstAttrib* b) { return a->profession < b->profession; });
    return view;
}
constexpr AttribView s_attribView = MakeAttribView();
// The binary search in ConstAttribEnumByProfession is only valid on a view in this order.
static_assert(std::is_sorted(s_attribView.begin(), s_attribView.end(),
                             [](const ConstAttrib* a, const ConstAttrib* b) {
                                 return a->profession < b->profession;
                             }));

}  // namespace ConstData

namespace {
// Rows tests put in place of the table's (null: the table's own).
const ConstSkill* s_skillRowForTest[SKILL_COUNT];
}  // namespace

const ConstSkill* ConstSkillGet(uint32_t index) {
    using ConstData::s_skill;
    ASSERT(index < arrsize(s_skill));
    if (s_skillRowForTest[index])
        return s_skillRowForTest[index];
    return &s_skill[index];
}

// Stores the pointer only, so the row must stay alive until null is set again.
void ConstSkillSetRowForTest(uint32_t index, const ConstSkill* row) {
    ASSERT(index < SKILL_COUNT);
    s_skillRowForTest[index] = row;
}

const uint32_t* ConstSkillGetEnergy(uint32_t index) {
    using ConstData::s_energyTable;
    ASSERT(index < arrsize(s_energyTable));
    return &s_energyTable[index];
}

// A straight line through min at rank 0 and max at rank 15, continuing beyond it. For min 10, max
// 40 and rank 12: 30 * 12 = 360, 360 / 15 = 24, and the result is 34.
uint32_t ConstSkillScale(uint32_t rank, int32_t min, int32_t max) {
    // The product is a 32-bit integer product (wrapping as the stored values would), the quotient
    // a single float.
    const int32_t product = int32_t(uint32_t(max - int64_t(min)) * rank);
    const float step = float(product) / 15.0f;
    const int64_t sum = int64_t(MathRoundToInt(step)) + min;
    // A falling range can drop below zero at high ranks: min 5, max 0 and rank 18 give 5 - 6 = -1,
    // returned as 0.
    return sum < 0 ? 0 : uint32_t(sum);
}

bool ConstSkillTypeIsSpecial(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

// Returns a mask in which bit i marks slot i as clashing with skill if it were put in slot hotkey.
// One byte holds it, so SKILL_HOTKEYS must not exceed 8.
uint8_t ConstSkillGetHotkeyConflictsIn(const ConstSkill* table, uint32_t count, uint32_t skill,
                                       uint32_t hotkey, const uint32_t hotkeySkills[SKILL_HOTKEYS]) {
    if (skill >= count)
        AssertFailed("skill < arrsize(s_skill)", __FILE__, __LINE__);
    // Every slot must hold a valid index, since each one is used to read the table below.
    for (uint32_t i = 0; i < SKILL_HOTKEYS; ++i) {
        if (hotkeySkills[i] >= count)
            AssertFailed("hotkeySkills[hotkey] < arrsize(s_skill)", __FILE__, __LINE__);
    }
    const ConstSkill& s = table[skill];
    uint8_t mask = 0;
    uint32_t counted = 0;
    // Runs from the highest slot down, which decides who is marked under the counted rule: with
    // counted skills in slots 1, 3 and 6 and hotkey 0, slots 6 and 3 are tolerated and slot 1 is
    // the third, giving mask 2.
    for (uint32_t i = SKILL_HOTKEYS; i-- > 0;) {
        const ConstSkill& o = table[hotkeySkills[i]];
        const uint8_t bit = uint8_t(1u << i);
        // The same skill clashes even in the target slot itself, unlike the two flag rules below,
        // which ignore that slot.
        if (hotkeySkills[i] == skill && !(s.flags & SKILL_FLAG_TWO_SLOTS)) {
            mask |= bit;
            continue;
        }
        if ((s.flags & SKILL_FLAG_BAR_LIMIT) && (o.flags & SKILL_FLAG_BAR_LIMIT) && i != hotkey) {
            mask |= bit;
        } else if ((s.flags & SKILL_FLAG_BAR_COUNTED) && (o.flags & SKILL_FLAG_BAR_COUNTED) && i != hotkey) {
            if (++counted >= 3)
                mask |= bit;
        } else if ((s.title == 5 && o.title == 6) || (s.title == 6 && o.title == 5)) {
            mask |= bit;
        }
    }
    return mask;
}

// Reads s_skill directly, so rows set by ConstSkillSetRowForTest play no part here.
uint8_t ConstSkillGetHotkeyConflicts(uint32_t skill, uint32_t hotkey,
                                     const uint32_t hotkeySkills[SKILL_HOTKEYS]) {
    using ConstData::s_skill;
    return ConstSkillGetHotkeyConflictsIn(s_skill, arrsize(s_skill), skill, hotkey, hotkeySkills);
}

uint32_t ConstAttribGetProfession(uint32_t index) {
    using ConstData::s_attrib;
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].profession;
}

TextId ConstAttribGetName(uint32_t index) {
    using ConstData::s_attrib;
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].name;
}

TextId ConstAttribGetDescription(uint32_t index) {
    using ConstData::s_attrib;
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].description;
}

uint32_t ConstAttribGetFlags(uint32_t index) {
    using ConstData::s_attrib;
    ASSERT(index < arrsize(s_attrib));
    return s_attrib[index].flags;
}

// Start with *cursor at 0 and repeat with the same profession until ATTRIB_COUNT comes back. If
// its run fills positions 3 to 5, three calls return those attributes and the fourth stops at
// position 6.
uint32_t ConstAttribEnumByProfession(uint32_t profession, uint32_t* cursor) {
    const ConstData::AttribView& view = ConstData::s_attribView;
    if (!*cursor) {
        *cursor =
            uint32_t(std::lower_bound(view.begin(), view.end(), profession,
                                      [](const ConstAttrib* a, uint32_t p) { return a->profession < p; }) -
                     view.begin());
    }
    // The bound is tested first, because the last profession's run ends at the end of the view.
    // The cursor stays put here, so further calls keep returning ATTRIB_COUNT.
    if (*cursor >= ATTRIB_COUNT || view[*cursor]->profession != profession)
        return ATTRIB_COUNT;
    return view[(*cursor)++]->attribId;
}
