// The guild window (the game view's "Guild" dialog): the own guild's name, status line and travel
// button over four pages (roster, status, incoming invitations, alliance), or, without a guild,
// the incoming invitations alone. The window keeps no guild data: it reads the guild client and
// follows its broadcasts, and every request is a guild transaction whose outcome the player reads
// in the chat or in an error dialog.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Ui/Game/Guild/GuildRules.h"

#include <cstdint>

// ---- The context the window leaves behind ----
// Bits are collapsed categories: 1 << rank for the roster, 1 << entry kind for the alliance.
struct GuildContext {
    uint32_t page;
    uint32_t collapsedAlliance;
    uint32_t collapsedMembers;
};
void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
GuildContext* GuildContextGet();
bool GuildContextExists();

// Registers the window with the game view and its context with the game interface's context.
void GuildUiRegister();
void GuildUiUnregister();

// ---- Transactions ----
// Payload of UI_MSG_GUILD_RESULT.
struct GuildTransactionReply {
    uint32_t id;
    uint32_t code;
};
void GuildTransactionMgrCreate();
void GuildTransactionMgrDestroy();
bool GuildTransactionMgrExists();
// Starts a request: operand a name (const char16_t*), an invitation index or a guild id, by the
// type; name is what the player's messages quote (cut to 31 characters). Returns the id while the
// request is pending, 0 when the guild client already answered inside the call.
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t* name);
void GuildTransactionOnDone(const GuildTransactionReply& reply);
uint32_t GuildTransactionPendingCount();
constexpr uint32_t GUILD_TRANSACTION_NAME_CHARS = 32;
constexpr uint32_t GUILD_CHAT_SUCCESS_CHANNEL = 10;

// ---- The window and its pages ----
constexpr uint32_t GM_DLG_GUILD = 14;
enum : uint32_t {
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_INVITES = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
};
// The navigation content's children.
enum : uint32_t {
    GUILD_NAV_NAME = 0,
    GUILD_NAV_STATUS = 1,
    GUILD_NAV_TRAVEL = 2,
    GUILD_NAV_PAGES = 3,
};
uint32_t GuildWindowProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildNavProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildInviteIncomingProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildStatusProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildRosterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildAllianceProc(const FrameMsgHdr& hdr, void* data, void* out);
// Whether the player stands in his own guild's hall, and whether travel to a hall is allowed here.
bool GuildIsInOwnHall();
bool GuildCanTravelToHall();

// ---- Roster ----
enum : uint32_t {
    GUILD_ROSTER_MEMBERS = 0,
    GUILD_ROSTER_TABARD = 1,
};
enum : uint32_t {
    GUILD_CATEGORY_HEADER = 0,
    GUILD_CATEGORY_EDITOR = 1,
    GUILD_CATEGORY_LIST = 2,
    GUILD_CATEGORY_NOTE = 3,
};
enum : uint32_t {
    GUILD_MEMBER_MENU = 0,
    GUILD_MEMBER_NAME = 1,
    GUILD_MEMBER_STATUS = 2,
    GUILD_MEMBER_CONFIRM = 3,
};
constexpr uint32_t GUILD_COLOR_ROW = 0xFFF0F0F0;
constexpr uint32_t GUILD_COLOR_ONLINE = 0xFFFFEAB8;
constexpr uint32_t GUILD_COLOR_OFFLINE = 0xFFA0A0A0;
constexpr float GUILD_ROSTER_TICK_SECONDS = 60;
constexpr float GUILD_TIP_TICK_SECONDS = 30;
// The category list's messages (roster).
enum : uint32_t {
    GUILD_MEMBERS_MSG_ADD = 86,   // data: const GuildClient::Member*
    GUILD_MEMBERS_MSG_FILL = 87,  // data: const GuildClient::Member*, no header refresh
    GUILD_MEMBERS_MSG_HEADERS = 88,
    GUILD_MEMBERS_MSG_REMOVE = 89,  // data: the member's slot
    GUILD_MEMBERS_MSG_UPDATE = 90,  // data: const GuildClient::Member*
    GUILD_MEMBERS_MSG_CLEAR = 91,
    GUILD_MEMBERS_MSG_CAN_INVITE = 92,  // data: flag
    GUILD_MEMBERS_MSG_SELECTED = 93,    // out: uint32_t* slot (~0u: none)
    GUILD_MEMBERS_MSG_TICK = 94,
};
uint32_t GuildMemberListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildMemberCategoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildMemberProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildMemberTipProc(const FrameMsgHdr& hdr, void* data, void* out);
// The member row's menu button: the drop-menu button in the roster's own look, one 32 x 16
// picture of the member menu art (grey while disabled).
uint32_t GuildMemberMenuButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
enum : uint32_t {
    GUILD_MEMBER_MENU_ART = 151338,  // 64 x 32: pictures of 32 x 16
    GUILD_MEMBER_MENU_IMAGE = 0,
    GUILD_MEMBER_MENU_IMAGE_DISABLED = 2,
};
// What a test reads of a category: its rank's counts, and its rows' slots in list order.
struct GuildCategoryView {
    uint32_t rank;
    uint32_t total;
    uint32_t online;
    uint32_t rows;
};
HFrame GuildMembersFindCategory(HFrame members, uint32_t rank);
bool GuildCategoryGetView(HFrame category, GuildCategoryView* view);
uint32_t GuildCategoryGetSlots(HFrame category, uint32_t* slots, uint32_t max);
HFrame GuildCategoryFindRow(HFrame category, uint32_t slot);

// ---- Alliance page ----
enum : uint32_t {
    GUILD_ALLIANCE_LIST = 0,
    GUILD_ALLIANCE_CAPE = 1,
    GUILD_ALLIANCE_INVITES = 2,
    GUILD_ALLIANCE_EXPEL = 3,
    GUILD_ALLIANCE_LEAVE = 4,
    GUILD_ALLIANCE_HALL = 5,
    GUILD_ALLIANCE_WITHDRAW = 6,
    GUILD_ALLIANCE_TRAVEL = 7,
    GUILD_ALLIANCE_CONFIRM = 8,
};
uint32_t GuildAllianceListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildAllianceCategoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildAllianceMemberProc(const FrameMsgHdr& hdr, void* data, void* out);
// Selects a guild of the alliance list as a click on its row would.
void GuildAllianceSelect(HFrame page, uint32_t guildId);

// ---- Invitations, history, message of the day, invite editor ----
enum : uint32_t {
    GUILD_INVITES_HEADER = 0,
    GUILD_INVITES_LIST = 1,
    GUILD_INVITES_ACCEPT = 2,
    GUILD_INVITES_DECLINE = 3,
};
enum : uint32_t {
    GUILD_INVITE_ROW_GUILD = 0,
    GUILD_INVITE_ROW_INVITER = 1,
    GUILD_INVITE_ROW_TIME = 2,
    GUILD_INVITE_ROW_SELECT = 3,
};
constexpr float GUILD_INVITE_TICK_SECONDS = 30;
uint32_t GuildInvitationListProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildInvitationProc(const FrameMsgHdr& hdr, void* data, void* out);
void GuildInvitationListSelect(HFrame list, uint32_t slot);
uint32_t GuildInvitationListAcceptId(HFrame list);

enum : uint32_t {
    GUILD_HISTORY_TITLE = 0,
    GUILD_HISTORY_LIST = 1,
};
uint32_t GuildHistoryProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GuildHistoryLineProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    GUILD_MOTD_TITLE = 0,
    GUILD_MOTD_AUTHOR = 1,
    GUILD_MOTD_EDIT = 2,
    GUILD_MOTD_BTN_EDIT = 3,
    GUILD_MOTD_BTN_CANCEL = 4,
    GUILD_MOTD_BTN_SUBMIT = 5,
};
uint32_t GuildMotdProc(const FrameMsgHdr& hdr, void* data, void* out);

enum : uint32_t {
    GUILD_INVITE_EDIT_BTN = 0,
    GUILD_INVITE_EDIT_FIELD = 1,
    GUILD_INVITE_EDIT_GOLD = 2,
    GUILD_INVITE_EDIT_ERROR = 3,
    GUILD_INVITE_EDIT_CONFIRM = 4,
};
// Create parameter: the invitation kind (0 alliance, 1 guest, 2 member) in place of the pointer.
uint32_t GuildInviteEditProc(const FrameMsgHdr& hdr, void* data, void* out);

// The confirmation dialogs' notifications: confirmed and cancelled.
constexpr uint32_t GUILD_CONFIRM_YES = 12;
constexpr uint32_t GUILD_CONFIRM_NO = 10;
