// Money controls: the gold display (platinum and gold with their coins, a fixed price or the
// carried or storage gold kept current from the item client, red when unaffordable, coins that
// drag money) and the gold edit (a platinum and a gold field with spin buttons, clamped to limits
// that may follow the gold the player can move). Money is counted in gold; a platinum is 1000.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"

#include <cstdint>

// What the character may carry and the storage may hold.
constexpr uint32_t GM_GOLD_CARRY_MAX = 100000;
constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000;

// Gold that can move from the storage to the character, and from the character to the storage.
uint32_t GmGoldWithdrawable(uint32_t carried, uint32_t storage);
uint32_t GmGoldDepositable(uint32_t carried, uint32_t storage);
// The same for the player's own gold as the item client knows it.
uint32_t GmGoldGetWithdrawable();
uint32_t GmGoldGetDepositable();

// ---- Gold display ----
enum : uint32_t {
    GM_GOLD_STYLE_LEFT = 0x1000,
    GM_GOLD_STYLE_ALWAYS_PLATINUM = 0x2000,
    GM_GOLD_STYLE_NO_DRAG = 0x4000,
    GM_GOLD_STYLE_CARRIED = 0x8000,
    GM_GOLD_STYLE_STORAGE = 0x10000,
    GM_GOLD_STYLE_AFFORD = 0x20000,
    GM_GOLD_STYLE_AFFORD_WITH_STORAGE = 0x40000,
    GM_GOLD_STYLE_SINGLE = 0x80000,
};
enum : uint32_t {
    GM_GOLD_CHILD_GOLD_COIN = 0,
    GM_GOLD_CHILD_PLAT_COIN = 1,
    GM_GOLD_CHILD_GOLD_TEXT = 2,
    GM_GOLD_CHILD_PLAT_TEXT = 3,
    GM_GOLD_CHILD_LABEL = 4,
};
constexpr uint32_t GM_GOLD_MSG_SET_AMOUNT = 86;  // data: the amount
constexpr uint32_t GM_GOLD_COLOR_TEXT = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOR_UNAFFORDABLE = 0xFFFC423B;
constexpr uint32_t GM_GOLD_ART = 122674;
constexpr uint32_t GM_GOLD_COIN_CURSOR = 134684;
// Notification 7 passes on a coin's drag end (data: the drag's source record).
constexpr uint32_t GM_GOLD_NOTIFY_DRAG_ENDED = 7;
// Drag kinds of the coins: carried gold and storage gold. The drag carries no amount: each drop
// target works out what can move.
constexpr uint32_t GM_GOLD_DRAG_CARRIED = 3;
constexpr uint32_t GM_GOLD_DRAG_STORAGE = 4;

uint32_t GmGoldProc(const FrameMsgHdr& hdr, void* data, void* out);
// A coin: create parameter GmGoldIconCreate; styles 0x1000 drag carried gold, 0x2000 storage gold.
struct GmGoldIconCreate {
    uint32_t imageIndex;
    HFrameImageList imageList;  // duplicated by the coin
};
uint32_t GmGoldIconProc(const FrameMsgHdr& hdr, void* data, void* out);

// The display's children placed for a size (x and y of each child, or shown false).
struct GmGoldPlace {
    bool shown;
    float x, y, w, h;
};
struct GmGoldLayoutIn {
    bool left;
    bool platinumShown;
    bool label;
    float goldWidth, platWidth, labelWidth;  // measured text widths
};
void GmGoldLayout(const GmGoldLayoutIn& in, float width, float height, GmGoldPlace out[5]);

// ---- Gold edit ----
enum : uint32_t {
    GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000,   // max follows the depositable gold
    GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000,  // max follows the withdrawable gold
    GM_GOLD_EDIT_STYLE_CARRIED = 0x4000,   // max follows the carried gold
    GM_GOLD_EDIT_STYLE_FOLLOW = 0x7000,
};
enum : uint32_t {
    GM_GOLD_EDIT_MSG_FOLLOW = 86,  // data: non-zero registers for gold changes, zero unregisters
    GM_GOLD_EDIT_MSG_GET_VALUE = 87,
    GM_GOLD_EDIT_MSG_GET_MAX = 88,
    GM_GOLD_EDIT_MSG_SET_VALUE = 89,
    GM_GOLD_EDIT_MSG_SET_TO_MAX = 90,
    GM_GOLD_EDIT_MSG_SET_MAX = 91,
    GM_GOLD_EDIT_MSG_SET_MIN = 92,
};
enum : uint32_t {
    GM_GOLD_EDIT_NOTIFY_VALUE = 7,      // {value}
    GM_GOLD_EDIT_NOTIFY_MAX = 8,        // {max}
    GM_GOLD_EDIT_NOTIFY_MAX_BELOW = 9,  // {0}: the new max is below the min
};
enum : uint32_t {
    GM_GOLD_EDIT_CHILD_GOLD = 0,
    GM_GOLD_EDIT_CHILD_PLAT = 1,
    GM_GOLD_EDIT_CHILD_ICON_GOLD = 2,
    GM_GOLD_EDIT_CHILD_ICON_PLAT = 3,
    GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4,
    GM_GOLD_EDIT_CHILD_SPIN_PLAT = 5,
};
uint32_t GmGoldEditProc(const FrameMsgHdr& hdr, void* data, void* out);

// The edit's arithmetic: the value within [min, max] (min when min > max); a typed field's text
// as a number (leading blanks skipped, up to the first non-digit, saturating); the candidate of a
// typed platinum or gold number; a spin step (false: nothing happens).
uint32_t GmGoldClamp(uint32_t value, uint32_t min, uint32_t max);
uint32_t GmGoldParse(const char16_t* text);
uint64_t GmGoldTypedCandidate(uint32_t value, bool platinum, uint32_t typed);
bool GmGoldSpin(uint32_t value, uint32_t step, bool up, uint32_t min, uint32_t max, uint32_t* result);
