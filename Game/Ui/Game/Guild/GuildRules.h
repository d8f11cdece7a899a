// The guild window's rules that need no frame: the transaction types with their texts, the
// roster's member order, elapsed times, category titles and member menus, the alliance page's
// buttons, the guest invitation's remaining time and the invite editor's kinds.
#pragma once

#include "Base/Rtl/Time.h"

#include <cstdint>

// ---- Transactions ----
enum GuildTransactionType : uint32_t {
    TRANSACTION_NONE = 0,
    TRANSACTION_DEMOTE = 1,
    TRANSACTION_MAKE_LEADER = 2,
    TRANSACTION_DISBAND = 3,
    TRANSACTION_ACCEPT_INVITE = 4,
    TRANSACTION_JOIN = 5,
    TRANSACTION_INVITE_GUILD = 6,
    TRANSACTION_DECLINE_INVITE = 7,
    TRANSACTION_DECLINE_MEMBER_INVITE = 8,
    TRANSACTION_INVITE_GUEST = 9,
    TRANSACTION_INVITE_MEMBER = 10,
    TRANSACTION_REMOVE_GUEST = 11,
    TRANSACTION_EXPEL_GUILD = 12,
    TRANSACTION_KICK = 13,
    TRANSACTION_LEAVE_ALLIANCE = 14,
    TRANSACTION_LEAVE = 15,
    TRANSACTION_PROMOTE = 16,
    TRANSACTION_CANCEL_GUILD_INVITE = 17,
    TRANSACTION_CANCEL_MEMBER_INVITE = 18,
    TRANSACTIONS = 19,
};
constexpr uint32_t GUILD_TEXT_NONE = 100298;
// The text that names a type in the general failure line; the chat line of its success.
uint32_t GuildTransactionNameText(uint32_t type);
uint32_t GuildTransactionSuccessText(uint32_t type);
// The error text of a failure code, by the type's own table, then 71292 for code 11, else 617.
uint32_t GuildTransactionErrorText(uint32_t type, uint32_t code);
constexpr uint32_t GUILD_TEXT_FAILURE = 617;
constexpr uint32_t GUILD_TEXT_FAILURE_11 = 71292;

// ---- Roster ----
constexpr uint32_t GUILD_RANK_INVITED = 1;
constexpr uint32_t GUILD_RANK_GUEST = 2;
constexpr uint32_t GUILD_RANK_MEMBER = 3;
// The order of a rank's category in the roster: leader, officers, members, invited, guests.
uint32_t GuildCategoryOrder(uint32_t rank);
uint32_t GuildRankTitle(uint32_t rank);
uint32_t GuildMemberPresenceText(uint32_t presence);
// Seconds since a member was last seen: the tick's age plus the minutes the server gave; a huge
// age saturates instead of wrapping.
uint32_t GuildMemberElapsedSeconds(uint32_t minutesOffline, uint32_t stamp, uint32_t now);
TimeSplit GuildMemberElapsed(uint32_t minutesOffline, uint32_t stamp, uint32_t now);

struct GuildMemberOrderKey {
    const char16_t* name;  // the shown character name
    uint32_t presence;
    uint32_t minutesOffline;
    uint32_t stamp;
};
// Whether a goes after b: online by name, then offline with minutes before without, by the
// coarse {unit, count} of their elapsed time, then by name.
bool GuildMemberGoesAfter(const GuildMemberOrderKey& a, const GuildMemberOrderKey& b, uint32_t now);

// The category header: {text, title, first number, second number, parameter count} where a count
// of 0 shows the title alone, 1 text 33692 {title, total}, 2 text 35880 {title, online, total}.
struct GuildHeaderText {
    uint32_t textId;
    uint32_t title;
    uint32_t count;  // numbers that follow the title
    uint32_t numbers[2];
};
GuildHeaderText GuildMemberHeader(uint32_t rank, uint32_t online, uint32_t total);
GuildHeaderText GuildAllianceHeader(uint32_t kind, uint32_t count);

// ---- Member menu ----
enum : uint32_t {
    GUILD_MENU_CHAT = 19,
    GUILD_MENU_SECTION_CHAT = 0,
    GUILD_MENU_SECTION_INVITE = 1,
    GUILD_MENU_SECTION_RANK = 2,
    GUILD_MENU_SECTION_OWN = 3,
};
struct GuildMenuInput {
    bool ownRow;
    uint32_t playerRank;
    uint32_t memberRank;
    bool memberOnline;
    bool leadsAllianceWithOthers;  // the own guild leads an alliance that holds another guild
    uint32_t fullMembers;          // characters of ranks 3 to 5
};
struct GuildMenuEntry {
    uint32_t section;
    uint32_t code;
    uint32_t textId;
    bool enabled;
    bool nameParam;  // the member's name (own row: the own guild's name) as kind 7
};
constexpr uint32_t GUILD_MENU_ENTRIES_MAX = 8;
uint32_t GuildMemberMenu(const GuildMenuInput& in, GuildMenuEntry out[GUILD_MENU_ENTRIES_MAX]);
// The confirmation text of a menu code (GUILD_TEXT_NONE for a code without one) and whether it
// names the member.
uint32_t GuildMenuConfirmText(uint32_t code, bool* nameParam);
bool GuildMemberMenuEnabled(bool online, uint32_t playerRank, uint32_t memberRank, bool ownRow);

// ---- Alliance page ----
struct GuildAllianceState {
    bool leader;        // L
    uint32_t selected;  // S
    bool own;           // O
    uint32_t kind;      // K
    uint32_t status;    // R
    uint32_t rank;      // E
    bool pending;       // a transaction is pending
    bool hallButton;    // button 5 exists
    bool travelButton;  // button 7 exists
};
struct GuildButtonState {
    bool shown;
    bool enabled;
};
enum : uint32_t {
    GUILD_ALLIANCE_BTN_TRAVEL = 0,  // child 7
    GUILD_ALLIANCE_BTN_EXPEL,       // child 3
    GUILD_ALLIANCE_BTN_LEAVE,       // child 4
    GUILD_ALLIANCE_BTN_HALL,        // child 5
    GUILD_ALLIANCE_BTN_WITHDRAW,    // child 6
    GUILD_ALLIANCE_BTNS,
};
void GuildAllianceButtons(const GuildAllianceState& s, GuildButtonState out[GUILD_ALLIANCE_BTNS]);

// ---- Invitations ----
constexpr uint32_t GUILD_GUEST_MINUTES = 480;
// Minutes a guest invitation has left, 0 once expired.
uint32_t GuildGuestMinutesLeft(uint32_t ageMinutes, uint32_t arrival, uint32_t now);
// The shown remaining time: {text 519, hours rounded up} from an hour on, else {520, minutes}.
struct GuildGuestTime {
    uint32_t textId;
    uint32_t value;
};
GuildGuestTime GuildGuestTimeText(uint32_t minutesLeft);

struct GuildInviteDef {
    uint32_t price;
    uint32_t shortText;
    uint32_t nameChars;
    uint32_t hintText;
    uint32_t transaction;
    uint32_t confirmText;
};
// The editor's row of an invitation kind (0 alliance, 1 guest, 2 member); null for another.
const GuildInviteDef* GuildInviteGetDef(uint32_t kind);
