// The vendor window's skill pages: the skill trainer (gold and a skill point per skill, learned by
// answering the trainer's dialogue), the customize page (an item customized for a fixed price) and
// the skill unlock page (the account's skills of a profession unlocked for reward points), with
// the profession buttons the unlock page chooses with.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Skill trainer ----
enum : uint32_t {
    VN_LEARN_CHILD_ACCEPT = 0,
    VN_LEARN_CHILD_CANCEL = 1,
    VN_LEARN_CHILD_ERROR = 2,
    VN_LEARN_CHILD_LIST = 3,
    VN_LEARN_CHILD_COST = 4,
};
// The list's flags of a taught skill: 4 for the server's pair flag, 3 for one the character has.
constexpr uint32_t VN_LEARN_FLAG_PAIR = 4;
constexpr uint32_t VN_LEARN_FLAG_HELD = 3;
constexpr uint32_t VN_LEARN_DIALOG = 0xA000000;
// The gold one more skill costs: the price table at the skills bought so far (stat 14 - stat 13,
// counted unsigned so that more points than skills reads as the table's end), halved by the
// player's flag bit 2.
uint32_t VnLearnSkillPrice();
// Whether the current map shows a skill's linked variant in place of the skill.
bool VnLearnSkillVariantMode();
uint32_t VnLearnSkillPageProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Customize ----
enum : uint32_t {
    VN_CUSTOMIZE_CHILD_EXIT = 0,
    VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1,
    VN_CUSTOMIZE_CHILD_DETAIL = 2,
    VN_CUSTOMIZE_CHILD_INVENTORY = 3,
    VN_CUSTOMIZE_CHILD_HELP = 4,
    VN_CUSTOMIZE_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_CUSTOMIZE_ITEM_CHILD_GOLD = 4,        // the detail's price
    VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED = 5,  // the list's "customized" mark
};
constexpr uint32_t VN_CUSTOMIZE_ITEM_MSG_PRICE = 93;  // the price in place of the pointer
constexpr uint32_t VN_CUSTOMIZE_NOTIFY_AFFORDABLE = 10;
// Non-zero hides the item from the customize page's browser.
uint32_t VnCustomizeFilter(uint32_t itemId, uintptr_t userData);
uint32_t VnCustomizePageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnCustomizeItemProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Skill unlock ----
enum : uint32_t {
    VN_UNLOCK_CHILD_UNLOCK = 1,
    VN_UNLOCK_CHILD_EXIT = 2,
    VN_UNLOCK_CHILD_ERROR = 3,
    VN_UNLOCK_CHILD_LIST = 4,
    VN_UNLOCK_CHILD_BALANCE = 5,
    VN_UNLOCK_CHILD_COST = 6,
    VN_UNLOCK_CHILD_INTRO = 7,
    VN_UNLOCK_CHILD_PROFESSION_FIRST = 8,
    VN_UNLOCK_CHILD_PROFESSION_LAST = 17,
};
constexpr uint32_t VN_UNLOCK_STATE_UNLOCKED = 5;
constexpr uint32_t VN_UNLOCK_STATE_LOCKED = 0;
constexpr uint32_t VN_UNLOCK_DIALOG = 0x10000000;
// The profession a button of the page stands for (0 for codes outside 8..17).
uint32_t VnUnlockButtonProfession(uint32_t childCode);
// A skill as the list shows it (its related skill, unless the row marks itself the one to request)
// and as the unlock request names it (the related skill only when the row marks it so).
uint32_t VnSkillDisplayId(uint32_t skillId);
uint32_t VnSkillRequestId(uint32_t skillId);
// An unlock's price in points: 3000 for an elite skill (row flag 0x4), else 1000.
uint32_t VnUnlockSkillCost(uint32_t skillId);
uint32_t VnUnlockSkillPageProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Profession button ----
enum : uint32_t {
    VN_PROFESSION_MSG_GET = 97,  // out uint32_t
    VN_PROFESSION_MSG_SET = 98,  // the profession in place of the pointer
};
// The background sheet's picture of a profession (the next one while pushed); 0xFFFFFFFF for a
// profession past the table.
uint32_t VnProfessionButtonPicture(uint32_t profession, bool pushed);
// The profession buttons' art: the sheet (22 pictures of 32 x 32), the check and the highlight.
constexpr uint32_t VN_PROFESSION_BUTTON_ART = 120001;
constexpr uint32_t VN_PROFESSION_CHECK_ART = 120002;
constexpr uint32_t VN_PROFESSION_HIGHLIGHT_ART = 120003;
uint32_t VnProfessionButtonProc(const FrameMsgHdr& hdr, void* data, void* out);

// ---- Registration ----
// Puts the three pages into the vendor window's page table.
void VnSkillPagesRegister();
void VnSkillPagesUnregister();
