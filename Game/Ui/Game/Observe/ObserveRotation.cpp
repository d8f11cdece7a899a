// The rotation of automatic observing and the rules that sort, name and mark the matches on offer.
#include "Base/Rtl/Random.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Game/Observe/Observe.h"

#include <algorithm>

namespace ObserveRotationDetail {

bool Holds(const TArray<uint32_t>& keys, uint32_t key) {
    for (uint32_t k : keys)
        if (k == key)
            return true;
    return false;
}

// Works by binary search, so the keys must be in ascending order; SetExcluded sorts its copy for
// this.
bool HoldsSorted(const TArray<uint32_t>& keys, uint32_t key) {
    return std::binary_search(keys.begin(), keys.end(), key);
}

bool In(const uint32_t* keys, uint32_t count, uint32_t key) {
    return std::find(keys, keys + count, key) != keys + count;
}

constexpr TextId TEXT_FIRST_CATEGORY = 2663;
constexpr TextId TEXT_TERM_NUMBER = 2670;
constexpr TextId TEXT_TWO_TEAMS = 835;
constexpr TextId TEXT_ONE_TEAM = 834;
constexpr TextId TEXT_NO_TEAMS = 3;
constexpr uint32_t NAME_COLOR = 0xFFF0F0F0;
constexpr uint32_t SPECIAL_TERMS = 24;
// Game types with a category of their own, in type order.
constexpr uint32_t TYPE_CATEGORY[] = {0, 7, 3, 4, 5, 8, 9, 6, 2, 1};
constexpr uint32_t COLLAPSIBLE_CATEGORIES = 9;  // 0-8

}  // namespace ObserveRotationDetail

using namespace ObserveRotationDetail;

// Swaps a randomly chosen slot with each slot in turn, from the last down to the first. An empty
// array skips the loop, so the modulo by count never divides by zero.
void ObserveShuffle(TArray<uint32_t>* keys) {
    const uint32_t count = keys->Count();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t j = RandomUnsigned() % count;
        std::swap((*keys)[j], (*keys)[count - 1 - i]);
    }
}

void ObserveRotation::SetExcluded(const uint32_t* keys, uint32_t count) {
    excluded.Assign(keys, count);
    std::sort(excluded.begin(), excluded.end());
}

// Keys no longer offered leave both lists, and offered keys found in neither list join newKeys. A
// key that occurs twice in offered is added once, because newKeys is searched again before each
// addition.
void ObserveRotation::Update(const uint32_t* offered, uint32_t count) {
    for (uint32_t i = 0; i < newKeys.Count();) {
        if (In(offered, count, newKeys[i]))
            ++i;
        else
            newKeys.DeleteUnordered(i);
    }
    // Removal keeps the order here because Pick walks the cycle by position. Losing a key below
    // position moves position down too: with {A, B, C, D} and position 2, losing A leaves {B, C,
    // D} and position 1, still on C. After a removal i stays put, since the next key has slid into
    // its slot.
    for (uint32_t i = 0; i < cycle.Count();) {
        if (In(offered, count, cycle[i])) {
            ++i;
            continue;
        }
        cycle.DeleteOrdered(i);
        if (i < position)
            --position;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!Holds(newKeys, offered[i]) && !Holds(cycle, offered[i]))
            newKeys.Add(offered[i]);
    ObserveShuffle(&newKeys);
}

// Returns the next match to watch, or 0 for none. New keys that are not excluded go first and move
// to the end of the cycle; excluded ones wait in newKeys until their exclusion is lifted.
uint32_t ObserveRotation::Pick() {
    for (uint32_t i = 0; i < newKeys.Count(); ++i) {
        const uint32_t key = newKeys[i];
        if (HoldsSorted(excluded, key))
            continue;
        newKeys.DeleteUnordered(i);
        cycle.Add(key);
        if (key)
            lastPicked = key;
        return key;
    }
    if (!cycle.Count())
        return 0;
    // The walk goes down from position to 0 and may start over from the end once per call, in a
    // new order. Clearing the flag is what ends the loop when every key is excluded or was picked
    // last. A cycle of one key is not reshuffled, so at position 0 the result is 0.
    bool reshuffle = cycle.Count() > 1 && position < cycle.Count() - 1;
    for (;;) {
        if (position > 0) {
            --position;
        } else if (reshuffle) {
            position = cycle.Count() - 1;
            ObserveShuffle(&cycle);
            reshuffle = false;
        } else {
            return 0;
        }
        const uint32_t key = cycle[position];
        // Skipping lastPicked keeps a reshuffle from giving the same match twice in a row.
        if (key == lastPicked || HoldsSorted(excluded, key))
            continue;
        if (key)
            lastPicked = key;
        return key;
    }
}

void ObserveRotation::Clear() {
    newKeys.Destroy();
    excluded.Destroy();
    cycle.Destroy();
    lastPicked = 0;
    position = 0;
}

// The rotation is built on the first call and shared by all callers, so its cycle and last pick
// outlive the selection window.
ObserveRotation& ObserveGetRotation() {
    static ObserveRotation s_observeRotation;
    return s_observeRotation;
}

uint32_t ObGameCategoryOf(uint32_t type, uint32_t term) {
    if (type == 0) {
        if (term >= 1 && term <= SPECIAL_TERMS)
            return 0;
        // Terms 1 to 24 have returned already, so term 0 gives OB_CATEGORY_MAPPED_TERM itself;
        // sums of 12 and more share category 12.
        const uint32_t mapped = term + OB_CATEGORY_MAPPED_TERM;
        return mapped < 12 ? mapped : 12;
    }
    return type < std::size(TYPE_CATEGORY) ? TYPE_CATEGORY[type] : OB_CATEGORY_OTHER;
}

CodedString ObGameCategoryName(uint32_t category, const ObservableGame& game) {
    if (category == 0)
        return TextEncodeId(TEXT_FIRST_CATEGORY);
    if (category >= OB_CATEGORY_MAPPED_TERM && category < OB_CATEGORY_OTHER) {
        // TEXT_STRING_COUNT stands for no name here; such a term is shown by its number instead.
        const TextId name = ConstObserveGetTypeName(game.byte2);
        if (name != TEXT_STRING_COUNT)
            return TextEncodeId(name);
        return TextEncode(TEXT_TERM_NUMBER, TEXT_PARAM_NUM1, game.byte2, TEXT_PARAM_END);
    }
    // The type-name table knows the ten game types only; any other type has no name.
    if (game.byte1 < std::size(TYPE_CATEGORY))
        return TextEncodeId(ConstObserveGetCategoryName(game.byte1));
    return TextEncodeId(TEXT_STRING_COUNT);
}

uint32_t ObGameCategoryPref(uint32_t category) {
    return category < COLLAPSIBLE_CATEGORIES ? OB_PREF_COLLAPSED_FIRST + category : 0;
}

// Ignores the game type, unlike ObGameCategoryOf, which gives these terms category 0 for type 0
// alone.
bool ObGameIsSpecialEvent(const ObservableGame& game) {
    return game.byte2 >= 1 && game.byte2 <= SPECIAL_TERMS;
}

// Terms 1 to 14 decide the icon by themselves; term 0 and terms above 14 fall through to the map.
uint32_t ObGameIconOf(const ObservableGame& game) {
    const uint32_t term = game.byte2;
    if (term == 1)
        return 22;
    if (term == 2)
        return 23;
    if (term == 3)
        return 24;
    if (term >= 4 && term <= 12)
        return term;
    if (term == 13)
        return 29;
    if (term == 14)
        return 28;
    // A map id past the table (from the server) shows no icon.
    if (game.value1 >= MISSIONS)
        return OB_NO_ICON;
    const ConstMission* map = ConstMissionGetClientData(game.value1);
    if (map->type == 3)
        return 0;
    if (map->type == 16)
        return 30;
    if (game.value1 == 75)
        return 3;
    if (map->value28 == 0)
        return OB_NO_ICON;
    return map->value28 <= 6 ? 1 : 2;
}

CodedString ObGameTeamName(const char16_t* name) {
    if (name && TextValidateCoded(name))
        return TextEncode(8, TEXT_PARAM_CODED1, name, TEXT_PARAM_END);
    // The filter takes a writable buffer, so the const name is copied first. A null name becomes
    // an empty string.
    TArray<char16_t> plain;
    for (const char16_t* c = name; c && *c; ++c)
        plain.Add(*c);
    plain.Add(0);
    TextFilterName(plain.Ptr());
    return TextEncode(8, TEXT_PARAM_LITERAL1, plain.Ptr(), TEXT_PARAM_END);
}

namespace ObserveRotationDetail {
// Callers add the closing 0 themselves before they hand on the buffer's pointer.
void AddName(TArray<char16_t>* out, const char16_t* name) {
    TextAppendCodedToBuffer(out, ObGameTeamName(name));
}
}  // namespace ObserveRotationDetail

CodedString ObGameTitle(const ObservableGame& game) {
    if (game.teamCount != 1 && game.teamCount != 2)
        return TextEncodeId(TEXT_NO_TEAMS);
    TArray<char16_t> first, second;
    AddName(&first, game.teams[0].name);
    first.Add(0);
    // A match of one team names its missing opponent.
    if (game.teamCount == 1)
        TextEncodeIdToBuffer(&second, TEXT_ONE_TEAM);
    else
        AddName(&second, game.teams[1].name);
    second.Add(0);
    return TextEncode(TEXT_TWO_TEAMS, TEXT_PARAM_CODED1, first.Ptr(), TEXT_PARAM_CODED2, second.Ptr(),
                      TEXT_PARAM_END);
}

uint32_t ObGameTeamColor(uint32_t colorIndex) {
    uint32_t color = NAME_COLOR;
    if (colorIndex)
        ConstColorGetSecondary(&color, colorIndex);
    return color;
}
