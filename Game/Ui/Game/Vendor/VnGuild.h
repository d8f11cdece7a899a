// The guild pages of the vendor window: the registrar's page that founds a guild (service 8), the
// guild services page (service 5), the tabard designer (service 9) and the faction page (service
// 6). Each is a page procedure of the vendor window's table, put in by VnGuildPagesRegister; the
// pure rules they follow are here as functions so that their tables can be checked apart.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"

#include <cstdint>

// ---- Guild services (service 5) ----
constexpr uint32_t VN_GUILD_SERVICES = 15;  // also "no service"
constexpr uint32_t VN_GUILD_SERVICE_ICONS = 14;
enum : uint32_t {
    VN_GUILD_ADD_CHILD_HELP = 0,
    VN_GUILD_ADD_CHILD_ADD = 1,
    VN_GUILD_ADD_CHILD_EXIT = 2,
    VN_GUILD_ADD_CHILD_LIST = 3,
    VN_GUILD_ADD_CHILD_DETAIL = 4,
    VN_GUILD_ADD_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_GUILD_ENTRY_CHILD_ICON = 0,
    VN_GUILD_ENTRY_CHILD_OWNED = 1,
    VN_GUILD_ENTRY_CHILD_NAME = 2,
    VN_GUILD_ENTRY_CHILD_DESC = 3,
    VN_GUILD_ENTRY_CHILD_PRICE = 4,
    VN_GUILD_ENTRY_CHILD_SELECTION = 5,
};
constexpr uint32_t VN_GUILD_ENTRY_STYLE_DETAIL = 0x1000;
enum : uint32_t {
    VN_GUILD_ENTRY_MSG_UNSELECTED = 86,
    VN_GUILD_ENTRY_MSG_SELECTED = 87,
    VN_GUILD_ENTRY_MSG_OWNED = 88,    // the flag in place of the pointer
    VN_GUILD_ENTRY_MSG_SERVICE = 89,  // the service in place of the pointer
};
struct VnGuildEntryParam {
    uint32_t service;
    uint32_t owned;
};
constexpr float VN_GUILD_DETAIL_HEIGHT = 150;
// A service's texts and icon (icon -1: none); past the table: no texts.
struct VnGuildServiceInfo {
    TextId name;
    TextId description;
    int32_t icon;
};
VnGuildServiceInfo VnGuildServiceGetInfo(uint32_t service);
// The service's price; 0 past the table.
uint32_t VnGuildServicePrice(uint32_t service);
// The add button: enabled, or disabled with a tooltip (tip 0: none) naming the service and, for
// 983, the gold missing.
struct VnGuildAddState {
    bool enabled;
    TextId tip;
    uint32_t missing;
};
VnGuildAddState VnGuildAddButtonState(bool pending, uint32_t selected, uint32_t ownedMask, uint32_t gold);
// A list entry's height for a name font height.
float VnGuildEntryHeight(float nameFontHeight);
uint32_t VnGuildAddServiceProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildServiceEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
// What the services page holds: the selected service (15 none), the owned mask, the pending one.
uint32_t VnGuildAddServiceSelected(HFrame page);
uint32_t VnGuildAddServiceOwned(HFrame page);
uint32_t VnGuildAddServicePending(HFrame page);

// ---- Registration (service 8) ----
enum : uint32_t {
    VN_GUILD_REG_CHILD_REGISTER = 0,
    VN_GUILD_REG_CHILD_EXIT = 1,
    VN_GUILD_REG_CHILD_NAMES = 2,
    VN_GUILD_REG_CHILD_TEXT = 3,
    VN_GUILD_REG_CHILD_PRICE = 4,
    VN_GUILD_REG_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_GUILD_NAMES_CHILD_NAME = 0,
    VN_GUILD_NAMES_CHILD_TAG = 1,
    VN_GUILD_NAMES_CHILD_NAME_LABEL = 2,
    VN_GUILD_NAMES_CHILD_TAG_LABEL = 3,
};
enum : uint32_t {
    VN_GUILD_NAMES_MSG_GET_NAME = 86,  // out: char16_t[VN_GUILD_NAME_CHARS + 1]
    VN_GUILD_NAMES_MSG_GET_TAG = 87,   // out: char16_t[VN_GUILD_TAG_CHARS + 1]
    VN_GUILD_NAMES_MSG_VALID = 88,     // out: uint32_t
};
constexpr uint32_t VN_GUILD_NAME_CHARS = 32;
constexpr uint32_t VN_GUILD_TAG_CHARS = 5;
enum : uint32_t {
    VN_GUILD_REG_MODE_NONE = 0,
    VN_GUILD_REG_MODE_GUILDED = 1,
    VN_GUILD_REG_MODE_REGISTER = 2,
};
uint32_t VnGuildRegisterProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildNamePanelProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildRegisterMode(HFrame page);

// ---- Tabard designer (service 9) ----
constexpr uint32_t VN_GUILD_CAPE_WORDS = 7;
constexpr uint32_t VN_GUILD_PATTERNS = 9;
constexpr uint32_t VN_GUILD_VARIANTS = 32;
constexpr uint32_t VN_GUILD_EMBLEMS = 172;
constexpr uint32_t VN_GUILD_EMBLEM_IMAGES = 174;
enum : uint32_t {
    VN_TABARD_CHILD_HELP = 0,
    VN_TABARD_CHILD_DOLL = 1,
    VN_TABARD_CHILD_COLORS = 2,
    VN_TABARD_CHILD_EMBLEMS = 3,
    VN_TABARD_CHILD_PATTERNS = 4,
    VN_TABARD_CHILD_ZOOM = 5,
    VN_TABARD_CHILD_ACCEPT = 6,
    VN_TABARD_CHILD_RANDOM = 7,
    VN_TABARD_CHILD_CANCEL = 8,
    VN_TABARD_CHILD_GOLD = 9,
};
enum : uint32_t {
    VN_TABARD_MODE_NONE = 0,
    VN_TABARD_MODE_EMPTY = 1,
    VN_TABARD_MODE_FULL = 2,
};
// The pickers' messages.
enum : uint32_t {
    VN_TABARD_PICKER_MSG_RANDOMIZE = 86,
    VN_TABARD_PICKER_MSG_GET = 87,  // out: uint32_t[7], the picker's words written
    VN_TABARD_PICKER_MSG_SET = 88,  // data: const uint32_t[7]
};
constexpr uint32_t VN_TABARD_PICKER_NOTIFY_CHANGED = 7;
enum : uint32_t {
    VN_TABARD_COLOR_CHILD_BACKGROUND = 0,
    VN_TABARD_COLOR_CHILD_EMBLEM = 1,
    VN_TABARD_COLOR_CHILD_PATTERN = 2,
    VN_TABARD_COLOR_CHILD_BRIGHTNESS = 3,
    VN_TABARD_COLOR_CHILD_PICK = 4,
};
enum : uint32_t {
    VN_TABARD_PATTERN_CHILD_TEXT = 1,
    VN_TABARD_PATTERN_CHILD_LEFT_LARGE = 2,
    VN_TABARD_PATTERN_CHILD_LEFT = 3,
    VN_TABARD_PATTERN_CHILD_RIGHT = 4,
    VN_TABARD_PATTERN_CHILD_RIGHT_LARGE = 5,
};
constexpr uint32_t VN_TABARD_EMBLEM_CHILD_VIEW = 0;
constexpr uint32_t VN_TABARD_EMBLEM_MSG_SELECTED = 86;  // entry: the flag in place of the pointer
// Whether the server's cape can start a design: every colour word a packed guild colour, the
// pattern, variant and emblem within their counts. Null is no cape.
bool VnGuildCapeUsable(const uint32_t* cape);
// The pattern arrows: {pattern, variant} after the button (a pattern child code).
struct VnGuildPattern {
    uint32_t pattern;
    uint32_t variant;
};
VnGuildPattern VnGuildPatternStep(VnGuildPattern at, uint32_t buttonCode);
// The skin's image for a skin parameter: n pushed, n - 1 otherwise.
uint32_t VnTabardSkinImage(uint32_t parameter, bool pushed);
// The accept button's rule (current cape null: the guild has none, which always differs).
bool VnGuildTabardCanAccept(bool issued, bool hasGuild, uint32_t gold, uint32_t price, uint32_t rank,
                            const uint32_t* design, const uint32_t* current);
// A random emblem that is never the current one.
uint32_t VnGuildRandomEmblem(uint32_t random, int32_t current);
uint32_t VnGuildTabardProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildTabardColorProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildTabardPatternProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildTabardEmblemProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildTabardEmblemEntryProc(const FrameMsgHdr& hdr, void* data, void* out);
// A subclass over the arrow and zoom buttons; its parameter is the frame's user data.
uint32_t VnTabardButtonSkin(const FrameMsgHdr& hdr, void* data, void* out);
// What the designer holds: its mode, the design (seven words) and the emblem picker's selection.
uint32_t VnGuildTabardMode(HFrame page);
bool VnGuildTabardDesign(HFrame page, uint32_t design[VN_GUILD_CAPE_WORDS]);
int32_t VnGuildTabardEmblemSelected(HFrame picker);
// The doll the designer makes (null: the agent doll); tests stand in for it.
void VnGuildTabardSetDollProc(FrameProc proc);

// ---- Faction page (service 6) ----
constexpr uint32_t VN_GUILD_FACTION_POINTS = 5000;
constexpr uint32_t VN_GUILD_FACTION_HALF = 2500;
constexpr uint32_t VN_GUILD_PLAYER_NAME_CHARS = 20;
enum : uint32_t {
    VN_FACTION_CHILD_MAIN = 0,
    VN_FACTION_CHILD_REQUIREMENT = 1,
    VN_FACTION_CHILD_ADJUST = 2,
    VN_FACTION_CHILD_EXIT = 3,
    VN_FACTION_CHILD_CONFIRM = 4,
    VN_FACTION_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_FACTION_CONFIRM_CHILD_TITLE = 0,
    VN_FACTION_CONFIRM_CHILD_PROMPT = 1,
    VN_FACTION_CONFIRM_CHILD_FIELD = 2,
};
enum : uint32_t {
    VN_FACTION_CONFIRM_MSG_CAN_EXECUTE = 86,  // out: uint32_t
    VN_FACTION_CONFIRM_MSG_NAME = 87,         // data: const char16_t* the player's name
};
enum : uint32_t {
    VN_FACTION_CONFIRM_NOTIFY_MATCH = 7,   // data: the match in place of the pointer
    VN_FACTION_CONFIRM_NOTIFY_SUBMIT = 8,  // submitted while matching
    VN_FACTION_CONFIRM_NOTIFY_NAME = 9,    // out: const char16_t** the player's name
};
struct VnGuildFactionDesc {
    uint32_t stat;
    uint32_t otherStat;
    TextId requirement;
    TextId qualifies;
    TextId otherAllegiance;
    TextId fewerThanHalf;
    TextId allianceOther;
    TextId belowPoints;
    TextId noGuild;
    TextId confirmTitle;
    TextId confirmPrompt;
};
// The faction's descriptor; null for a faction other than 0 and 1.
const VnGuildFactionDesc* VnGuildFactionGetDesc(uint32_t faction);
struct VnGuildFactionState {
    bool eligible;
    bool qualified;
    TextId mainText;
};
// allegiance: 4 for equal totals, else the faction the player leans to.
VnGuildFactionState VnGuildFactionEvaluate(uint32_t faction, bool hasGuild, uint32_t allegiance,
                                           uint32_t allianceFaction, uint32_t points);
// Whether the typed text is the player's name: the first 20 code units compared exactly.
bool VnGuildNameMatches(const char16_t* typed, const char16_t* name);
uint32_t VnGuildAdjustFactionProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t VnGuildFactionConfirmProc(const FrameMsgHdr& hdr, void* data, void* out);
// The page's flags: bit 0 the name matches, bit 1 a transaction is issued.
uint32_t VnGuildAdjustFactionFlags(HFrame page);

// ---- Registration ----
// Puts the four pages into the vendor window's table (and takes them out).
void VnGuildPagesRegister();
void VnGuildPagesUnregister();
