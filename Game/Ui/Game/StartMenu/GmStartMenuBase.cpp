// The start menu's item table and rules, and the pinned icons' records: what the game view asks
// of the start menu without the menu being open.
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"

#include <cmath>

namespace {

// The bits of an item's flags field fall into two groups: AVAIL_ bits are tested by
// GmStartMenuRuleAvailable and ENABLE_ bits by GmStartMenuRuleEnabled. Each set bit adds a
// condition and all of them must hold, so flags of 0 pass both rules. For example, 0x480 is
// ENABLE_OUTPOST with AVAIL_NOT_OBSERVING.
enum : uint32_t {
    AVAIL_DEVELOPER = 0x1,
    AVAIL_STAFF = 0x2,
    ENABLE_NOT_TYPE_4 = 0x4,
    ENABLE_NOT_CATEGORY_5 = 0x8,
    AVAIL_EXPLORABLE = 0x10,
    ENABLE_NOT_OBSERVING = 0x40,
    AVAIL_NOT_OBSERVING = 0x80,
    AVAIL_OBSERVING = 0x100,
    AVAIL_OUTPOST = 0x200,
    ENABLE_OUTPOST = 0x400,
    ENABLE_EXPLORABLE_40000 = 0x800,
    ENABLE_NOT_FLAG_80000 = 0x1000,
    ENABLE_SCORES = 0x2000,
    AVAIL_NOT_HANDHELD = 0x4000,
};
constexpr uint32_t ITEM_DECK_BUILDER = 2;
constexpr uint32_t ITEM_PARTY_SEARCH = 14;
constexpr uint32_t DECK_BUILDER_CATEGORY_5_TEXT = 78943;
constexpr uint32_t SEPARATOR = START_MENU_ITEMS;

// The index in this table is the item number used by ORDER, the ITEM_ constants and the pinned
// icons, so rows cannot be reordered alone. Items 10 and 11 share key action 194 and preference
// 49, items 13 and 14 share 191 and 51. Their AVAIL_ bits exclude each other (observing or not,
// explorable or outpost), so the rules offer at most one of each pair at a time.
constexpr GmStartMenuItemDef ITEMS[START_MENU_ITEMS] = {
    {184, 0x4048, 0x34B, 2, 39}, {138, 0x48, 0x34C, 0, 40},    {143, 0x40, 0x8C35, 3, 41},
    {135, 0, 0x34E, 9, 42},      {185, 0, 0x34F, 8, 43},       {186, 0, 0x350, 7, 44},
    {228, 0, 0x10DEA, 17, 45},   {139, 0x48, 0x351, 1, 46},    {140, 0, 0x352, 6, 47},
    {182, 0x4, 0x353, 12, 48},   {194, 0x480, 0x354, 14, 49},  {194, 0x100, 0x355, 15, 49},
    {141, 0, 0x356, 11, 50},     {191, 0x10, 0x357, 13, 51},   {191, 0x1200, 0xBA74, 13, 51},
    {142, 0x40, 0x358, 5, 53},   {189, 0x2000, 0x47F, 10, 54},
};

// Separators are numbered 17, 18, 19 by the menu as it meets them.
constexpr uint32_t ORDER[] = {3,  12, 6, SEPARATOR, 16,        13, 14, 5, 4, SEPARATOR,
                              10, 11, 9, 8,         SEPARATOR, 15, 2,  0, 7, 1};

FrameProc s_startMenuIconProc;
bool (*s_startMenuAvailableOverride)(uint32_t item);
// The one buffer behind every string from GmStartMenuGetItemText, which is why a later call
// invalidates an earlier result.
TArray<char16_t> s_startMenuText;

// Guards the lookups in ITEMS. Values from ORDER can be separators, which fail this check, so a
// caller walking the order must filter them out first.
void CheckItem(uint32_t item) {
    if (item >= START_MENU_ITEMS)
        AssertFailed("item < START_MENU_ITEMS", __FILE__, __LINE__);
}

GmStartMenuState CurrentState() {
    GmStartMenuState state;
    GmStartMenuReadState(&state);
    return state;
}

// The icon record's bits and the placement flags they stand for.
constexpr uint32_t RECORD_FLAG_MAP[][2] = {
    {0x02, 0x01}, {0x04, 0x02}, {0x08, 0x10}, {0x10, 0x08}, {0x20, 0x04}};

}  // namespace

void GmStartMenuReadState(GmStartMenuState* state) {
    *state = {};
    // With no map entered, the type, flags and group keep the zeros set above, and rules that test
    // them see no bits.
    state->mapKind = MissionCliGetMap();
    // The map row exists only while a map is entered.
    if (state->mapKind < MISSION_MAPS) {
        state->mapType = MissionCliGetMapType();
        state->mapFlags = MissionCliGetMapFlags();
        state->category5 = MissionCliIsMapGroup5();
    }
    state->developer = MissionCliIsDeveloper();
    state->gameMaster = MissionCliIsGameMaster();
    state->observing = MissionCliIsObserver();
    state->handheld = GcPlatformIsSteamDeck();
    // The enumeration starts at 0 and is asked once, since one team is enough to answer the
    // question.
    uint32_t index = 0;
    state->scores = CharCliScoreEnumTeams(&index) != 0;
}

bool GmStartMenuRuleAvailable(uint32_t flags, const GmStartMenuState& s) {
    if ((flags & AVAIL_DEVELOPER) && !s.developer)
        return false;
    if ((flags & AVAIL_STAFF) && !(s.developer || s.gameMaster))
        return false;
    if ((flags & AVAIL_EXPLORABLE) && s.mapKind != MISSION_MAP_GAME)
        return false;
    if ((flags & AVAIL_OUTPOST) && s.mapKind != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & AVAIL_OBSERVING) && !s.observing)
        return false;
    if ((flags & AVAIL_NOT_OBSERVING) && s.observing)
        return false;
    return !((flags & AVAIL_NOT_HANDHELD) && s.handheld);
}

bool GmStartMenuRuleEnabled(uint32_t flags, const GmStartMenuState& s) {
    const bool explorable = s.mapKind == MISSION_MAP_GAME;
    // The 0x40000 map flag counts only in an explorable map; in an outpost it is ignored.
    const bool explorable40000 = explorable && (s.mapFlags & 0x40000);
    if ((flags & ENABLE_EXPLORABLE_40000) && !explorable40000)
        return false;
    if ((flags & ENABLE_OUTPOST) && s.mapKind != MISSION_MAP_OUTPOST)
        return false;
    if ((flags & ENABLE_NOT_OBSERVING) && s.observing)
        return false;
    if ((flags & ENABLE_NOT_TYPE_4) && s.mapKind < MISSION_MAPS && s.mapType == 4)
        return false;
    if ((flags & ENABLE_NOT_FLAG_80000) && (s.mapFlags & 0x80000))
        return false;
    // Either condition is enough here: an explorable map with flag 0x40000, or at least one team
    // with scores.
    if ((flags & ENABLE_SCORES) && !explorable40000 && !s.scores)
        return false;
    // Category 5 disables an item only in the explorable map; in an outpost of that category the
    // item stays enabled.
    return !((flags & ENABLE_NOT_CATEGORY_5) && explorable && s.category5);
}

const GmStartMenuItemDef& GmStartMenuGetItem(uint32_t item) {
    CheckItem(item);
    return ITEMS[item];
}

const uint32_t* GmStartMenuGetOrder(uint32_t* count) {
    *count = sizeof(ORDER) / sizeof(ORDER[0]);
    return ORDER;
}

bool GmStartMenuIsItemAvailable(uint32_t item) {
    CheckItem(item);
    // The override replaces the availability rules alone. GmStartMenuIsItemUsable sees it through
    // this function, while GmStartMenuIsItemEnabled still reads the real state.
    if (s_startMenuAvailableOverride)
        return s_startMenuAvailableOverride(item);
    return GmStartMenuRuleAvailable(ITEMS[item].flags, CurrentState());
}

bool GmStartMenuIsItemEnabled(uint32_t item) {
    CheckItem(item);
    return GmStartMenuRuleEnabled(ITEMS[item].flags, CurrentState());
}

bool GmStartMenuIsItemUsable(uint32_t item) {
    if (!GmStartMenuIsItemAvailable(item) || !GmStartMenuIsItemEnabled(item))
        return false;
    return item != ITEM_PARTY_SEARCH || PartyCliGetOwnPartyId() != 0;
}

const char16_t* GmStartMenuGetItemText(uint32_t item) {
    CheckItem(item);
    uint32_t text = ITEMS[item].textId;
    // The map kind is tested first because the group may be asked only while a map is entered.
    if (item == ITEM_DECK_BUILDER && MissionCliGetMap() < MISSION_MAPS && MissionCliIsMapGroup5())
        text = DECK_BUILDER_CATEGORY_5_TEXT;
    return TextEncodeIdToBuffer(&s_startMenuText, text);
}

void GmStartMenuGetItemKey(uint32_t item, uint32_t* keyAction, uint32_t* key) {
    CheckItem(item);
    *keyAction = ITEMS[item].keyAction;
    uint32_t cursor = 0;
    // One step from a zero cursor gives the first bound key; further bindings are not looked at.
    if (!FrameEnumKeys(*keyAction, &cursor, key))
        *key = START_MENU_NO_KEY;
}

// Start the counter at 0 and keep passing it back to walk all items of a key action. For 191 the
// calls return 13, then 14, then 17 (START_MENU_ITEMS), with the counter going 0, 1, 2 and staying
// at 2.
uint32_t GmStartMenuFindItemByKey(uint32_t keyAction, uint32_t* counter) {
    uint32_t seen = 0;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (ITEMS[item].keyAction != keyAction)
            continue;
        if (seen++ == *counter) {
            ++*counter;
            return item;
        }
    }
    return START_MENU_ITEMS;
}

uint32_t GmStartMenuGetIconPref(uint32_t item) {
    if (item >= START_MENU_ITEMS)
        AssertFailed("No valid case for switch variable 'item'", __FILE__, __LINE__);
    return ITEMS[item].iconPref;
}

void GmStartMenuToggle(HFrame button) {
    FrameSendMsg(button, START_MENU_MSG_TOGGLE, nullptr, nullptr);
}

void GmViewSetStartMenuAvailability(bool (*available)(uint32_t item)) {
    s_startMenuAvailableOverride = available;
}

// ---- Pinned icons ----

uint32_t GmStartMenuRecordFlags(uint32_t placementFlags) {
    // Bit 0x01 is set in every record and has no placement counterpart, so the way back drops it.
    // Placement 0x06 (left, origin edge) becomes 0x01 + 0x04 + 0x20 = 0x25, and 0x25 turns back
    // into 0x06.
    uint32_t flags = 0x01;
    for (const auto& pair : RECORD_FLAG_MAP) {
        if (placementFlags & pair[1])
            flags |= pair[0];
    }
    return flags;
}

uint32_t GmStartMenuPlacementFlags(uint32_t recordFlags) {
    uint32_t flags = 0;
    for (const auto& pair : RECORD_FLAG_MAP) {
        if (recordFlags & pair[0])
            flags |= pair[1];
    }
    return flags;
}

bool GmStartMenuIsIconShown(uint32_t item) {
    CheckItem(item);
    PrefWindow record;
    PrefGetWindow(ITEMS[item].iconPref, &record);
    // Record bit 0x02 marks a hidden icon. Items that share a preference get the same answer, so
    // this does not tell which of the pair applies now; availability does.
    return !(record.flags & 0x02);
}

void GmStartMenuSetIconProc(FrameProc proc) {
    s_startMenuIconProc = proc;
}

namespace {

// Replaces whatever frame holds the child code, so repeated calls never leave two icons there. The
// old frame goes even when no procedure is registered and 0 is returned. The item number itself
// travels in the pointer argument; it is not an address to dereference.
HFrame MakeIcon(uint32_t item, HFrame parent, uint32_t childCode) {
    if (const HFrame old = FrameGetChild(parent, childCode))
        FrameDestroy(old);
    if (!s_startMenuIconProc)
        return 0;
    return FrameCreate(parent, 0, childCode, s_startMenuIconProc, reinterpret_cast<void*>(uintptr_t(item)),
                       nullptr);
}

}  // namespace

void GmStartMenuCreateIcon(uint32_t item, HFrame parent, uint32_t childCode) {
    CheckItem(item);
    const HFrame icon = MakeIcon(item, parent, childCode);
    if (!icon)
        return;
    PrefWindow record;
    PrefGetWindow(ITEMS[item].iconPref, &record);
    // The preference file is outside input: a value that is not a number cannot place the icon.
    for (float value : record.coord) {
        if (!std::isfinite(value)) {
            LogMsg(LOG_ERROR, "Start menu icon %u: its stored place is not finite; it stays hidden", item);
            FrameDestroy(icon);
            return;
        }
    }
    // Records hold left, top, right, bottom, as GmStartMenuPlaceIcon writes them, while the
    // placement is filled as left, bottom, right, top; hence indices 3 and 1 change places.
    const FramePlacement placement = {GmStartMenuPlacementFlags(record.flags), record.coord[0],
                                      record.coord[3], record.coord[2], record.coord[1]};
    FrameSetPosition(icon, &placement);
}

uint32_t GmStartMenuChooseAnchors(const Vec2& p, const Vec2& size, const Vec2& parent) {
    // Works on one axis and picks the nearest of near edge, far edge and centre. With a parent of
    // 800 and an icon of 40 at 700, the distances are 700, 60 and 320, so the far flag wins; at
    // 390 they are 390, 370 and 10, giving 0 for centred. The comparisons are strict: on a tie the
    // near edge beats the far one, and an edge beats the centre.
    auto choose = [](float pos, float extent, float whole, uint32_t nearFlag, uint32_t farFlag) {
        const float nearDistance = std::fabs(pos);
        const float farDistance = std::fabs(pos + extent - whole);
        const float centreDistance = std::fabs(pos + extent / 2 - whole / 2);
        uint32_t flag = nearFlag;
        float best = nearDistance;
        if (farDistance < nearDistance) {
            flag = farFlag;
            best = farDistance;
        }
        return centreDistance < best ? 0u : flag;
    };
    return choose(p.x, size.x, parent.x, 0x2, 0x8) | choose(p.y, size.y, parent.y, 0x4, 0x10);
}

void GmStartMenuPlaceIcon(uint32_t item, HFrame parent, uint32_t childCode, const Vec2& point) {
    CheckItem(item);
    const HFrame icon = MakeIcon(item, parent, childCode);
    if (!icon)
        return;
    Vec2 parentSize;
    FrameGetGeometry(icon, nullptr, nullptr, &parentSize, nullptr);
    const Vec2 size = FrameMeasureUnbounded(icon);
    // The rectangle must be set before the position is read back, because the record stores the
    // frame's resulting placement, not the raw point. GmStartMenuCreateIcon later restores the
    // icon from that record.
    FrameSetRectEx(icon, point, size, GmStartMenuChooseAnchors(point, size, parentSize));
    FramePlacement placement;
    FrameGetPosition(icon, &placement);
    const PrefWindow record = {GmStartMenuRecordFlags(placement.flags),
                               {placement.left, placement.top, placement.right, placement.bottom}};
    PrefSetWindow(ITEMS[item].iconPref, record);
}

void GmStartMenuRemoveIcon(uint32_t item, HFrame parent, uint32_t childCode) {
    CheckItem(item);
    if (const HFrame icon = FrameGetChild(parent, childCode))
        FrameDestroy(icon);
    // Written even when no icon frame exists, so the item stays unpinned. 0x03 is the always-set
    // bit 0x01 plus the hidden bit 0x02. For items sharing a preference, this hides the icon of
    // both.
    PrefSetWindow(ITEMS[item].iconPref, PrefWindow{0x03, {0, 0, 0, 0}});
}
