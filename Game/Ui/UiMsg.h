// The game's own interface messages: frame messages from 0x10000001 up, which the game-state
// clients, the character and agent modules and the interface's windows broadcast (or send to one
// frame) to tell the interface what changed. Each id has one name here, kept in order of value;
// the module that sends a message fixes its payload and documents it beside its sender. Ids in
// use that have no name yet get one when their sender is built.
//
// A payload is null, a pointer to a record that lives only for the call (a receiver copies what it
// keeps), or, where the sender says so, a value passed in place of the pointer. Queries pass an
// answer word preset to its default, which a receiver overwrites.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_FIRST = 0x10000001;
constexpr uint32_t UI_MSG_LAST = 0x100001C9;
constexpr uint32_t UI_MSG_ACCOUNT_FEATURE_CHANGED = 0x10000001;  // {feature}

constexpr uint32_t UI_MSG_TEMPLATE_ADDED = 0x10000002;        // the template id in place of the pointer
constexpr uint32_t UI_MSG_TEMPLATE_REMOVED = 0x10000003;      // the template id in place of the pointer
constexpr uint32_t UI_MSG_TEMPLATE_STORE_READY = 0x10000004;  // the template type in place of the pointer
constexpr uint32_t UI_MSG_TEMPLATE_CHANGED = 0x10000005;      // the template id in place of the pointer
constexpr uint32_t UI_MSG_AGENT_LOOK_REFRESHED = 0x10000007;
constexpr uint32_t UI_MSG_AGENT_VIEW_DESTROYED = 0x10000008;  // {agent}, as UI_MSG_AGENT_LOOK_REFRESHED
constexpr uint32_t UI_MSG_AGENT_STATUS = 0x10000009;  // {agent, status & 0x80008892, changed bits of those}
constexpr uint32_t UI_MSG_AGENT_NOTICE = 0x1000000C;
constexpr uint32_t UI_MSG_AGENT_FLOAT_TEXT = 0x1000000D;
constexpr uint32_t UI_MSG_AGENT_FLOAT_TEXT_CLEAR = 0x1000000E;  // the agent id in place of the pointer
constexpr uint32_t UI_MSG_AGENT_FLOAT_VALUE = 0x1000000F;
constexpr uint32_t UI_MSG_AGENT_FLOAT_VALUE_CLEAR = 0x10000010;  // the agent id in place of the pointer
constexpr uint32_t UI_MSG_AGENT_FLOAT_NOTE = 0x10000011;
constexpr uint32_t UI_MSG_AGENT_FLOAT_NOTE_CLEAR = 0x10000012;  // the agent id in place of the pointer
constexpr uint32_t UI_MSG_CHAR_CONTROL_RESET = 0x10000013;
constexpr uint32_t UI_MSG_AGENT_MARK = 0x1000000A;            // {agent, mark}
constexpr uint32_t UI_MSG_AGENT_DAMAGE_TAKEN = 0x1000000B;    // {-amount, value}
constexpr uint32_t UI_MSG_AGENT_HIDDEN_DAMAGE = 0x1000001F;   // {colour, 1}
constexpr uint32_t UI_MSG_AGENT_SKILL_HIT = 0x10000024;       // {agent}
constexpr uint32_t UI_MSG_AGENT_SKILL_STOPPED = 0x10000026;   // {agent, skill}
constexpr uint32_t UI_MSG_AGENT_SKILL_STARTED = 0x10000027;   // {agent, skill, hit bits, duration bits}
constexpr uint32_t UI_MSG_FOLLOWED_DIED = 0x1000008D;         // {agent}
constexpr uint32_t UI_MSG_FOLLOWED_RESURRECTED = 0x1000008E;  // {agent}
constexpr uint32_t UI_MSG_AGENT_LEVEL = 0x10000014;          // {agent, level}
// An agent under the animation monitor plays something new: GmAnimMonitorUpdate. Such an agent's
// character view going away is UI_MSG_AGENT_CHAR_RELEASED.
constexpr uint32_t UI_MSG_ANIM_MONITOR_UPDATE = 0x10000015;
constexpr uint32_t UI_MSG_AGENT_CHAR_RELEASED = 0x10000016;  // {agent}
constexpr uint32_t UI_MSG_AGENT_TEXT = 0x10000017;
constexpr uint32_t UI_MSG_AGENT_TEXT_CLEAR = 0x10000018;  // the agent id in place of the pointer
constexpr uint32_t UI_MSG_AGENT_LABEL_SHOW = 0x10000019;
constexpr uint32_t UI_MSG_AGENT_LABEL_HIDE = 0x1000001A;  // the agent id in place of the pointer
constexpr uint32_t UI_MSG_AGENT_LABEL_UPDATE = 0x1000001B;
// An AgentNameRec, sent to one name plate: its record changed.
constexpr uint32_t UI_MSG_AGENT_NAME_TAG_CHANGE = 0x1000001C;
constexpr uint32_t UI_MSG_AGENT_PROFESSIONS = 0x1000001D;  // {agent, primary, secondary}
constexpr uint32_t UI_MSG_AGENT_NAME_CHANGED = 0x1000001E;
// The selection's targets changed: {effective, changed, auto, changed, manual, changed}; the game
// view reads the first "changed" as "chosen by the pointer" and the last as "the camera lets go".
constexpr uint32_t UI_MSG_TARGET_CHANGED = 0x10000020;
constexpr uint32_t UI_MSG_CONTROLLED_CHAR_CHANGED = 0x10000021;
constexpr uint32_t UI_MSG_VIEW_AGENT_CHANGED = 0x10000022;
constexpr uint32_t UI_MSG_AGENT_VALUE_48 = 0x10000025;
constexpr uint32_t UI_MSG_SERVER_NOTICE = 0x10000028;
constexpr uint32_t UI_MSG_CHAT_NOTICE = 0x10000029;
constexpr uint32_t UI_MSG_ACCT_NAME_CREATED = 0x1000002A;
constexpr uint32_t UI_MSG_ACCT_NAME_RENAMED = 0x1000002B;
constexpr uint32_t UI_MSG_ACCT_NAME_VALUES = 0x1000002C;
constexpr uint32_t UI_MSG_ATTRIB_UNLISTED = 0x1000002D;
constexpr uint32_t UI_MSG_ATTRIB_POINTS = 0x1000002E;
constexpr uint32_t UI_MSG_ATTRIB_POINTS_SECOND = 0x1000002F;
constexpr uint32_t UI_MSG_ATTRIB_CHANGED = 0x10000030;
constexpr uint32_t UI_MSG_BUNDLE_TAKEN = 0x10000031;
constexpr uint32_t UI_MSG_BUNDLE_DROPPED = 0x10000032;
constexpr uint32_t UI_MSG_SERVER_PROGRESS = 0x10000034;
constexpr uint32_t UI_MSG_PARTY_READY = 0x10000035;
constexpr uint32_t UI_MSG_HENCHMAN_ADDED = 0x10000036;
constexpr uint32_t UI_MSG_HENCHMAN_REMOVED = 0x10000037;
constexpr uint32_t UI_MSG_HERO_ACTIVATED = 0x10000038;
constexpr uint32_t UI_MSG_HERO_ADDED = 0x10000039;
constexpr uint32_t UI_MSG_HERO_AI_MODE = 0x1000003A;
constexpr uint32_t UI_MSG_HERO_DEACTIVATED = 0x1000003B;
constexpr uint32_t UI_MSG_HERO_DISABLED = 0x1000003C;
constexpr uint32_t UI_MSG_HERO_ENABLED = 0x1000003D;
constexpr uint32_t UI_MSG_HERO_VALUE = 0x1000003E;
constexpr uint32_t UI_MSG_HERO_COMMAND = 0x1000003F;
constexpr uint32_t UI_MSG_SERVER_KIND_0 = 0x10000040;
constexpr uint32_t UI_MSG_SERVER_KIND_1 = 0x10000041;
constexpr uint32_t UI_MSG_SERVER_KIND_2 = 0x10000042;
constexpr uint32_t UI_MSG_SERVER_KIND_3 = 0x10000043;
constexpr uint32_t UI_MSG_SERVER_KIND_4 = 0x10000044;
constexpr uint32_t UI_MSG_SERVER_KIND_5 = 0x10000045;
constexpr uint32_t UI_MSG_EFFECT_VALUE = 0x10000046;
constexpr uint32_t UI_MSG_MORALE = 0x10000047;
constexpr uint32_t UI_MSG_PLAYER_LINK_CHANGED = 0x10000048;
constexpr uint32_t UI_MSG_PET_ADDED = 0x10000049;
constexpr uint32_t UI_MSG_PET_REMOVED = 0x1000004A;  // the pet agent in place of the pointer
constexpr uint32_t UI_MSG_PET_AI_MODE = 0x1000004B;
constexpr uint32_t UI_MSG_PET_COMMAND = 0x1000004C;
constexpr uint32_t UI_MSG_PROFESSION_SECONDARY_BITS = 0x1000004D;
constexpr uint32_t UI_MSG_PROFESSIONS_SET = 0x1000004E;
constexpr uint32_t UI_MSG_MOVEMENT_RELEASED = 0x1000004F;
constexpr uint32_t UI_MSG_PLAY_STATE = 0x10000050;
constexpr uint32_t UI_MSG_KNOWN_SKILL_ADDED = 0x10000051;
constexpr uint32_t UI_MSG_LISTS_REVERSED = 0x10000052;
constexpr uint32_t UI_MSG_SERVER_SIGNAL = 0x10000053;
constexpr uint32_t UI_MSG_KNOWN_SKILL_REPLACED = 0x10000054;  // the target skill in place of the pointer
constexpr uint32_t UI_MSG_BUFF_ADDED = 0x10000055;
constexpr uint32_t UI_MSG_BUFF_EXTENDED = 0x10000056;
constexpr uint32_t UI_MSG_BUFF_REMOVED = 0x10000057;
constexpr uint32_t UI_MSG_ADRENALINE_GAINED = 0x10000058;
constexpr uint32_t UI_MSG_ADRENALINE_SHOWN = 0x10000059;
constexpr uint32_t UI_MSG_HOTKEY_FLAG = 0x1000005A;
constexpr uint32_t UI_MSG_SKILL_PENDING = 0x1000005B;
constexpr uint32_t UI_MSG_HOTKEY_ACTIVE = 0x1000005C;
constexpr uint32_t UI_MSG_SKILL_RECHARGE = 0x1000005D;
constexpr uint32_t UI_MSG_SKILL_BAR_CHANGED = 0x1000005E;
constexpr uint32_t UI_MSG_KNOWN_SKILLS_REPLACED = 0x1000005F;
constexpr uint32_t UI_MSG_KNOWN_SKILL_REMOVED = 0x10000060;
constexpr uint32_t UI_MSG_PREFS_SERVER_VALUE = 0x10000061;
constexpr uint32_t UI_MSG_BUFF_SOURCE_ADDED = 0x10000062;
constexpr uint32_t UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063;
constexpr uint32_t UI_MSG_PLAYER_TITLE = 0x10000064;
constexpr uint32_t UI_MSG_TITLE_CHANGED = 0x10000065;
constexpr uint32_t UI_MSG_STAT_CHANGED = 0x10000066;
constexpr uint32_t UI_MSG_PLAYER_FLAGS = 0x10000067;
constexpr uint32_t UI_MSG_FACTION_0 = 0x10000068;
constexpr uint32_t UI_MSG_FACTION_1 = 0x10000069;
constexpr uint32_t UI_MSG_FACTION_2 = 0x1000006A;
constexpr uint32_t UI_MSG_FACTION_3 = 0x1000006B;
constexpr uint32_t UI_MSG_STAT_VIS_FLAGS = 0x1000006C;
constexpr uint32_t UI_MSG_EFFECT_PAIR = 0x1000006D;
constexpr uint32_t UI_MSG_NAME_VALUE = 0x1000006E;
constexpr uint32_t UI_MSG_CINEMATIC_GET_CAMERA = 0x1000006F;
constexpr uint32_t UI_MSG_CAMERA_MARKER = 0x10000070;
constexpr uint32_t UI_MSG_CINEMATIC_EFFECT_A = 0x10000071;
constexpr uint32_t UI_MSG_CINEMATIC_EFFECT_B = 0x10000072;
constexpr uint32_t UI_MSG_POINT_AGENT = 0x10000073;
constexpr uint32_t UI_MSG_POINT_POSITION = 0x10000074;
constexpr uint32_t UI_MSG_CINEMATIC_SKIP_COUNT = 0x10000075;
constexpr uint32_t UI_MSG_CINEMATIC_BEGIN = 0x10000076;
constexpr uint32_t UI_MSG_CINEMATIC_TEXT = 0x10000077;
constexpr uint32_t UI_MSG_CINEMATIC_TITLE = 0x10000078;
constexpr uint32_t UI_MSG_CINEMATIC_BARS = 0x10000079;  // value: bars on
constexpr uint32_t UI_MSG_CINEMATIC_END = 0x1000007A;
constexpr uint32_t UI_MSG_CINEMATIC_NO_SKIP = 0x1000007B;
constexpr uint32_t UI_MSG_CINEMATIC_FADE_IN = 0x1000007C;
constexpr uint32_t UI_MSG_CINEMATIC_FADE = 0x1000007D;
constexpr uint32_t UI_MSG_CHAT_NAME_SET = 0x1000007E;
constexpr uint32_t UI_MSG_COMM_MESSAGE = 0x1000007F;
constexpr uint32_t UI_MSG_COMM_AGENT = 0x10000080;
constexpr uint32_t UI_MSG_COMM_NAMED = 0x10000081;
constexpr uint32_t UI_MSG_COMM_ABOUT_PLAYER = 0x10000082;
constexpr uint32_t UI_MSG_DIALOG_PLACED = 0x10000084;
constexpr uint32_t UI_MSG_FEAT_LIST_READY = 0x10000085;
constexpr uint32_t UI_MSG_GAME_VIEW_REBUILD = 0x10000086;  // {kind}: 2 rebuilds the game view
constexpr uint32_t UI_MSG_FRIEND_ADDED = 0x10000087;
constexpr uint32_t UI_MSG_FRIEND_ERROR = 0x10000088;
constexpr uint32_t UI_MSG_FRIEND_REMOVED = 0x10000089;
constexpr uint32_t UI_MSG_FRIEND_RENAME_RESULT = 0x1000008A;
constexpr uint32_t UI_MSG_FRIEND_CHANGED = 0x1000008B;
constexpr uint32_t UI_MSG_PLAYER_RIGHTS = 0x1000008C;
constexpr uint32_t UI_MSG_TRAVEL_CANCEL_REQUEST = 0x1000008F;
constexpr uint32_t UI_MSG_MAP_EXPLORED = 0x10000090;
constexpr uint32_t UI_MSG_MARKER_CHANGED = 0x10000091;
constexpr uint32_t UI_MSG_PLAYER_NAME_SELECT = 0x10000092;  // a character name
constexpr uint32_t UI_MSG_CLOCK_STOPPED = 0x10000093;
constexpr uint32_t UI_MSG_CLOCK_CHANGED = 0x10000094;
constexpr uint32_t UI_MSG_MAP_READY = 0x10000095;
constexpr uint32_t UI_MSG_CHARACTER_CREATED = 0x10000096;
constexpr uint32_t UI_MSG_CHARACTER_CREATE_FAILED = 0x10000097;
constexpr uint32_t UI_MSG_MAP_LOAD = 0x10000098;
constexpr uint32_t UI_MSG_SERVER_BYTE = 0x10000099;
constexpr uint32_t UI_MSG_SERVER_SWITCH = 0x1000009A;
constexpr uint32_t UI_MSG_SUMMARY_REQUEST = 0x1000009B;
constexpr uint32_t UI_MSG_FRAME_QUEUE_SHOWN = 0x1000009C;
constexpr uint32_t UI_MSG_GAME_LEAVE = 0x1000009D;
constexpr uint32_t UI_MSG_COMPASS_DRAWING = 0x1000009E;
constexpr uint32_t UI_MSG_COMPASS_POINT = 0x1000009F;
constexpr uint32_t UI_MSG_HERO_MOVE_TO_POINT = 0x100000A0;
constexpr uint32_t UI_MSG_PARTY_TARGET = 0x100000A1;
constexpr uint32_t UI_MSG_SERVER_TEXT = 0x100000A2;
constexpr uint32_t UI_MSG_GADGET_NOTICE = 0x100000A3;  // CharGadgetNotice
constexpr uint32_t UI_MSG_GADGET_TEXT = 0x100000A4;
constexpr uint32_t UI_MSG_SKILL_NOTICE = 0x100000A5;
constexpr uint32_t UI_MSG_GADGET_LONG_TEXT = 0x100000A6;
constexpr uint32_t UI_MSG_ACCOUNT_FLAG_CLEARED = 0x100000A7;  // {flag}
constexpr uint32_t UI_MSG_PVP_UNLOCK_REMOVED = 0x100000A8;    // {unlock}
constexpr uint32_t UI_MSG_SKILL_LOCKED = 0x100000A9;          // {skill}
constexpr uint32_t UI_MSG_SERVER_DIALOG = 0x100000AA;
constexpr uint32_t UI_MSG_PET_RENAMED = 0x100000AD;  // the pet agent in place of the pointer
constexpr uint32_t UI_MSG_PROGRESS_BAR_ADDED = 0x100000AE;
constexpr uint32_t UI_MSG_PROGRESS_BAR_REMOVED = 0x100000AF;
constexpr uint32_t UI_MSG_PROGRESS_BAR_CHANGED = 0x100000B0;
constexpr uint32_t UI_MSG_SCORE_TIMER_SET = 0x100000B1;
constexpr uint32_t UI_MSG_SCORE_TIMER_REMOVED = 0x100000B2;
// Clicks that select an agent {click flags, agent} or a player's character {click flags, player};
// click flags 2, or 3 with the press flag.
constexpr uint32_t UI_MSG_AGENT_CLICKED = 0x100000B3;
constexpr uint32_t UI_MSG_PLAYER_CLICKED = 0x100000B4;
constexpr uint32_t UI_MSG_VENDOR_WINDOW = 0x100000B5;
constexpr uint32_t UI_MSG_VENDOR_RESULT = 0x100000B6;
constexpr uint32_t UI_MSG_HERO_UNLOCKS = 0x100000B7;
constexpr uint32_t UI_MSG_LISTS_ONE = 0x100000B8;
constexpr uint32_t UI_MSG_LISTS_PAIRS = 0x100000B9;
constexpr uint32_t UI_MSG_LISTS_BOTH = 0x100000BA;
constexpr uint32_t UI_MSG_VENDOR_KIND = 0x100000BB;
constexpr uint32_t UI_MSG_VENDOR_VALUE = 0x100000BC;
constexpr uint32_t UI_MSG_VENDOR_QUOTE = 0x100000BD;
constexpr uint32_t UI_MSG_ACCOUNT_FLAG_SET = 0x100000BE;  // {flag, value, a, b}
constexpr uint32_t UI_MSG_ACCOUNT_FLAGS_REPLACED = 0x100000BF;
constexpr uint32_t UI_MSG_PVP_UNLOCK_ADDED = 0x100000C0;  // AccountPvpUnlockNotice
constexpr uint32_t UI_MSG_LOCATION_BIT = 0x100000C2;
constexpr uint32_t UI_MSG_SKILL_UNLOCKED = 0x100000C3;  // {skill, 0}
constexpr uint32_t UI_MSG_SKILLS_UNLOCKED_REPLACED = 0x100000C4;
constexpr uint32_t UI_MSG_DISTRICT_CHANGED = 0x100000C5;  // the district number in place of the pointer
constexpr uint32_t UI_MSG_ACCOUNT_TEXT = 0x100000C6;      // the text (at most 121 characters)
constexpr uint32_t UI_MSG_LOCATION_BITS = 0x100000C7;
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_ADDED = 0x100000C8;
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_REMOVED = 0x100000C9;
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_CLEARED = 0x100000CA;
constexpr uint32_t UI_MSG_GUILD_JOINED = 0x100000CB;  // {name, tag, seven cape words}
constexpr uint32_t UI_MSG_GUILD_LEFT = 0x100000CC;
constexpr uint32_t UI_MSG_GUILD_LISTING_DONE = 0x100000CD;
constexpr uint32_t UI_MSG_GUILD_ERROR_QUERY = 0x100000CE;
constexpr uint32_t UI_MSG_GUILD_RANK_CHANGED = 0x100000CF;
constexpr uint32_t UI_MSG_GUILD_INFO_FULL = 0x100000D0;
constexpr uint32_t UI_MSG_GUILD_INFO = 0x100000D1;  // {guild id, guild}
constexpr uint32_t UI_MSG_GUILD_VALUE3_CHANGED = 0x100000D2;
constexpr uint32_t UI_MSG_GUILD_EVENT_ADDED = 0x100000D3;
constexpr uint32_t UI_MSG_GUILD_FACTION_CHANGED = 0x100000D4;
constexpr uint32_t UI_MSG_GUILD_INVITE_ADDED = 0x100000D5;
constexpr uint32_t UI_MSG_GUILD_INVITE_REMOVED = 0x100000D6;
constexpr uint32_t UI_MSG_GUILD_STATUS_CHANGED = 0x100000D7;
constexpr uint32_t UI_MSG_GUILD_MEMBER_ADDED = 0x100000D8;
constexpr uint32_t UI_MSG_GUILD_MEMBER_REMOVED = 0x100000D9;
constexpr uint32_t UI_MSG_GUILD_MEMBER_UPDATED = 0x100000DA;
constexpr uint32_t UI_MSG_GUILD_HALL_MAP_CHANGED = 0x100000DB;
constexpr uint32_t UI_MSG_GUILD_MOTD = 0x100000DC;
constexpr uint32_t UI_MSG_GUILD_VALUE1_CHANGED = 0x100000DD;
constexpr uint32_t UI_MSG_GUILD_VALUE2_CHANGED = 0x100000DE;
constexpr uint32_t UI_MSG_GUILD_RESULT = 0x100000DF;
constexpr uint32_t UI_MSG_GUILD_CAPE_CHANGED = 0x100000E0;
constexpr uint32_t UI_MSG_HINT = 0x100000E1;
constexpr uint32_t UI_MSG_HINT_END = 0x100000E2;
constexpr uint32_t UI_MSG_ITEM_BAG_ADDED = 0x100000E3;
constexpr uint32_t UI_MSG_ITEM_BAG_COMPACTED = 0x100000E4;
constexpr uint32_t UI_MSG_ITEM_BAG_SLOTS_SWAPPED = 0x100000E5;
constexpr uint32_t UI_MSG_ITEM_BAG_REMOVED = 0x100000E6;
constexpr uint32_t UI_MSG_ITEM_BAG_RESIZED = 0x100000E7;
// A bag's contents were updated as a whole {inventory, bag slot}; nothing sends it yet.
constexpr uint32_t UI_MSG_ITEM_BAG_UPDATED = 0x100000E8;
constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_CHANGED = 0x100000E9;
constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_RESYNC = 0x100000EA;
constexpr uint32_t UI_MSG_ITEM_EQUIP_SET_UPDATED = 0x100000EB;
constexpr uint32_t UI_MSG_ITEM_GOLD_CHANGED = 0x100000EC;
constexpr uint32_t UI_MSG_ITEM_STORAGE_GOLD_CHANGED = 0x100000ED;
constexpr uint32_t UI_MSG_ITEM_PLACED = 0x100000EE;  // {inventory, item, bag slot, slot}
constexpr uint32_t UI_MSG_ITEM_EQUIPPED = 0x100000EF;
constexpr uint32_t UI_MSG_ITEM_SET_MASK_CHANGED = 0x100000F0;
constexpr uint32_t UI_MSG_ITEM_REMOVED = 0x100000F1;
constexpr uint32_t UI_MSG_ITEM_UNEQUIPPED = 0x100000F2;
constexpr uint32_t UI_MSG_ITEM_BOOK_CLOSE = 0x100000F3;
constexpr uint32_t UI_MSG_ITEM_BOOK_OPEN = 0x100000F4;
constexpr uint32_t UI_MSG_ITEM_MARKET_LIST_CHANGED = 0x100000F5;
constexpr uint32_t UI_MSG_ITEM_PICKED_UP = 0x100000F6;  // the item id: the followed agent took it
constexpr uint32_t UI_MSG_ITEM_MATCHED = 0x100000F7;
constexpr uint32_t UI_MSG_ITEM_ADDED = 0x100000F8;  // {item}
constexpr uint32_t UI_MSG_ITEM_DESTROYED = 0x100000F9;
constexpr uint32_t UI_MSG_ITEM_EQUIP_SPEC_READY = 0x100000FA;
constexpr uint32_t UI_MSG_ITEM_KEPT = 0x100000FB;
constexpr uint32_t UI_MSG_PVP_UNLOCKS_COMMITTED = 0x100000FC;
constexpr uint32_t UI_MSG_ITEM_SALVAGE_START = 0x100000FD;
constexpr uint32_t UI_MSG_ITEM_SALVAGE_CLOSE = 0x100000FE;
constexpr uint32_t UI_MSG_ITEM_SIGNAL_357 = 0x100000FF;
constexpr uint32_t UI_MSG_ITEM_SIGNAL_358 = 0x10000100;
constexpr uint32_t UI_MSG_ITEM_NOTICE_359 = 0x10000101;
// An inventory slot's salvage kit dropped on an item {target item, kit} (before the request).
constexpr uint32_t UI_MSG_INV_SALVAGE_STARTED = 0x10000102;
constexpr uint32_t UI_MSG_ITEM_SKILL_TOME_OPEN = 0x10000103;
constexpr uint32_t UI_MSG_TRADE_ITEM_ADDED = 0x10000104;
constexpr uint32_t UI_MSG_TRADE_ITEM_REMOVED = 0x10000105;
constexpr uint32_t UI_MSG_ITEM_CHANGED = 0x10000106;
constexpr uint32_t UI_MSG_ITEM_FILES_READY = 0x10000107;  // {item}
constexpr uint32_t UI_MSG_ITEM_UPGRADE_READY = 0x10000108;
constexpr uint32_t UI_MSG_ITEM_UPGRADE_OPEN = 0x10000109;
constexpr uint32_t UI_MSG_ITEM_UPGRADE_CLOSE = 0x1000010A;
constexpr uint32_t UI_MSG_ITEM_SIGNAL_364 = 0x1000010B;
constexpr uint32_t UI_MSG_ITEM_NOTICE_365 = 0x1000010C;
// The server answered a request to watch a game; the selection may ask again.
constexpr uint32_t UI_MSG_OBSERVE_REQUEST_ENDED = 0x1000010D;
constexpr uint32_t UI_MSG_OBSERVER_RANKING = 0x1000010E;
constexpr uint32_t UI_MSG_OBSERVE_LIST_CHANGED = 0x1000010F;
constexpr uint32_t UI_MSG_GAME_LINK_CLOSED = 0x10000110;
constexpr uint32_t UI_MSG_GAME_CONNECTING = 0x10000111;
constexpr uint32_t UI_MSG_GAME_CONNECT_RESULT = 0x10000112;
constexpr uint32_t UI_MSG_SKILL_ICONS_PRELOAD = 0x10000113;
constexpr uint32_t UI_MSG_PARTY_ASSIGNED = 0x10000114;
constexpr uint32_t UI_MSG_PARTY_TARGET_CHANGED = 0x10000115;
constexpr uint32_t UI_MSG_PARTY_BATTLE_LIST_CHANGED = 0x10000116;
constexpr uint32_t UI_MSG_PARTY_ENTER_RESULT = 0x10000117;
constexpr uint32_t UI_MSG_PARTY_ENTERING = 0x10000118;
constexpr uint32_t UI_MSG_PARTY_NOTICE = 0x10000119;
constexpr uint32_t UI_MSG_PARTY_READY_CHANGED = 0x1000011A;
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_ADDED = 0x1000011B;
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_REMOVED = 0x1000011C;
constexpr uint32_t UI_MSG_PARTY_HENCHMEN_CLEARED = 0x1000011D;
constexpr uint32_t UI_MSG_PARTY_HERO_ADDED = 0x1000011E;
constexpr uint32_t UI_MSG_PARTY_HERO_REMOVED = 0x1000011F;
constexpr uint32_t UI_MSG_PARTY_INVITE_RECEIVED = 0x10000120;
constexpr uint32_t UI_MSG_PARTY_INVITE_SENT = 0x10000121;
constexpr uint32_t UI_MSG_PARTY_LEADER_CHANGED = 0x10000122;
constexpr uint32_t UI_MSG_PARTY_PLAYER_ADDED = 0x10000123;
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG1_SET = 0x10000124;
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG4_CLEARED = 0x10000125;
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG1_CLEARED = 0x10000126;
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG4_SET = 0x10000127;
constexpr uint32_t UI_MSG_PARTY_PLAYER_REMOVED = 0x10000128;
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2_CHANGED = 0x10000129;
constexpr uint32_t UI_MSG_PARTY_LOCK_CHANGED = 0x1000012A;
constexpr uint32_t UI_MSG_PARTY_OBSERVED = 0x1000012B;
constexpr uint32_t UI_MSG_PARTY_LEAVE_RESULT = 0x1000012C;
constexpr uint32_t UI_MSG_PARTY_NOTICE_TEXT = 0x1000012D;
constexpr uint32_t UI_MSG_PARTY_SELECT_LIST = 0x1000012E;
constexpr uint32_t UI_MSG_PARTY_REDIRECT_OFFERED = 0x1000012F;
constexpr uint32_t UI_MSG_PARTY_LOCK_REASON_CHANGED = 0x10000130;
constexpr uint32_t UI_MSG_PARTY_INVITE_REMOVED = 0x10000131;
constexpr uint32_t UI_MSG_PARTY_EXTRA_CHANGED = 0x10000132;
constexpr uint32_t UI_MSG_PARTY_SEARCH_ADDED = 0x10000133;
constexpr uint32_t UI_MSG_PARTY_SEARCH_OWN_ID = 0x10000134;
constexpr uint32_t UI_MSG_PARTY_SEARCH_REMOVED = 0x10000135;
constexpr uint32_t UI_MSG_PARTY_SEARCH_CHANGED = 0x10000136;
constexpr uint32_t UI_MSG_PARTY_SEARCH_LINK_IN = 0x10000137;
constexpr uint32_t UI_MSG_PARTY_SEARCH_LINK_REMOVED = 0x10000138;
constexpr uint32_t UI_MSG_PARTY_SEARCH_LINK_OUT = 0x10000139;
constexpr uint32_t UI_MSG_PARTY_REQUEST_RESULT = 0x1000013A;
constexpr uint32_t UI_MSG_PARTY_MINION_ADDED = 0x1000013B;
constexpr uint32_t UI_MSG_PARTY_MINION_REMOVED = 0x1000013C;
constexpr uint32_t UI_MSG_TOURNAMENT_NOTICE = 0x1000013D;
constexpr uint32_t UI_MSG_PARTY_PROMPT = 0x1000013E;
constexpr uint32_t UI_MSG_CHAT_FILTER_CHANGED = 0x1000013F;
constexpr uint32_t UI_MSG_PREF_ENUM_CHANGED = 0x10000140;
constexpr uint32_t UI_MSG_PREF_FLAG_CHANGED = 0x10000141;
constexpr uint32_t UI_MSG_PREF_VALUE_CHANGED = 0x10000142;
constexpr uint32_t UI_MSG_PREF_WINDOW_CHANGED = 0x10000143;
// The proximity tracker's and list's: {agent, kind} (GmProximityEntry); {0, 0} selects nothing.
constexpr uint32_t UI_MSG_PROXIMITY_ADDED = 0x10000144;
constexpr uint32_t UI_MSG_PROXIMITY_REMOVED = 0x10000145;
constexpr uint32_t UI_MSG_PROXIMITY_SELECTED = 0x10000146;
constexpr uint32_t UI_MSG_CHAR_SELECT_SHOWN = 0x10000147;
constexpr uint32_t UI_MSG_LOGIN_SCREEN_SHOWN = 0x10000148;
// The account hint popups of kinds 0, 1 and 2 (the third is the character client's notice): a
// record of three words, which the game view's popup shows.
constexpr uint32_t UI_MSG_ACCOUNT_HINT_0 = 0x10000149;
constexpr uint32_t UI_MSG_ACCOUNT_HINT_1 = 0x1000014A;
constexpr uint32_t UI_MSG_CHAR_NOTICE = 0x1000014B;
constexpr uint32_t UI_MSG_ANIM_ADDED = 0x1000014C;
constexpr uint32_t UI_MSG_ANIMS_CLEARED = 0x1000014D;
constexpr uint32_t UI_MSG_CHALLENGE_CHANGED = 0x1000014E;
constexpr uint32_t UI_MSG_CHALLENGE_DESC = 0x1000014F;
constexpr uint32_t UI_MSG_CHALLENGE_CLEARED = 0x10000150;
constexpr uint32_t UI_MSG_CHALLENGE_ACTIVE = 0x10000151;
constexpr uint32_t UI_MSG_CHALLENGE_REMOVED = 0x10000152;
constexpr uint32_t UI_MSG_CHALLENGE_TRACKED = 0x10000153;
constexpr uint32_t UI_MSG_CHALLENGE_MARKER = 0x10000154;
constexpr uint32_t UI_MSG_QUEST_NOTICE_A = 0x10000155;
constexpr uint32_t UI_MSG_QUEST_NOTICE_B = 0x10000156;
constexpr uint32_t UI_MSG_QUEST_COMPLETE = 0x10000157;
constexpr uint32_t UI_MSG_QUEST_NOTICE_FLAGS = 0x10000158;
constexpr uint32_t UI_MSG_LOCATION_TAG = 0x10000159;
constexpr uint32_t UI_MSG_OBJECTIVE_ADDED = 0x1000015A;
constexpr uint32_t UI_MSG_OBJECTIVE_DONE = 0x1000015B;
constexpr uint32_t UI_MSG_OBJECTIVE_TEXT = 0x1000015C;
constexpr uint32_t UI_MSG_TEXT_PAIR = 0x1000015D;
constexpr uint32_t UI_MSG_SCORE_SET = 0x1000015E;
constexpr uint32_t UI_MSG_SCORE_SLICE = 0x1000015F;
constexpr uint32_t UI_MSG_TOURNAMENTS_CHANGED = 0x10000160;
constexpr uint32_t UI_MSG_TOURNAMENT_BRACKET_CHANGED = 0x10000161;
constexpr uint32_t UI_MSG_TRADE_CANCELED = 0x10000162;
constexpr uint32_t UI_MSG_TRADE_PARTNER_OFFERED = 0x10000163;
constexpr uint32_t UI_MSG_TRADE_COMPLETED = 0x10000164;
constexpr uint32_t UI_MSG_TRADE_OPENED = 0x10000165;
constexpr uint32_t UI_MSG_TRADE_PARTNER_NOTICE = 0x10000166;
constexpr uint32_t UI_MSG_TRADE_PARTNER_OFFER_CLEARED = 0x10000167;
constexpr uint32_t UI_MSG_TRADE_RESULT_3 = 0x10000168;
constexpr uint32_t UI_MSG_TRADE_OFFER_COUNT = 0x10000169;
constexpr uint32_t UI_MSG_TRADE_REQUEST_REJECTED = 0x1000016A;
constexpr uint32_t UI_MSG_TRADE_REQUEST_ACCEPTED = 0x1000016B;
constexpr uint32_t UI_MSG_CHAR_CREATE_OPEN_QUERY = 0x1000016C;
constexpr uint32_t UI_MSG_CHAR_CREATE_HOLD_QUERY = 0x1000016D;
constexpr uint32_t UI_MSG_LAYOUT_QUERY_WINDOWS = 0x1000016E;
constexpr uint32_t UI_MSG_AUTO_TOURN_TOGGLE = 0x1000016F;  // -
// The credits browser opens (the menu's credits entry).
constexpr uint32_t UI_MSG_CREDITS_OPEN = 0x10000170;
constexpr uint32_t UI_MSG_OPEN_MENU = 0x10000171;
constexpr uint32_t UI_MSG_OPEN_OPTIONS = 0x10000172;
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x10000173;
constexpr uint32_t UI_MSG_GET_UI_STATE = 0x10000175;
constexpr uint32_t UI_MSG_TRAVEL_ABANDONED = 0x10000176;
constexpr uint32_t UI_MSG_ITEM_ICON_CHANGED = 0x10000177;
// The mission select window chose {mission, value}; it opened or closed {busy}.
constexpr uint32_t UI_MSG_MISSION_SELECT = 0x10000179;
constexpr uint32_t UI_MSG_MISSION_BUTTON_BUSY = 0x1000017A;
// The mission panel passes the party client's selection lists on to the game view (the record).
constexpr uint32_t UI_MSG_PARTY_TRAVEL_FORWARD = 0x1000017B;
constexpr uint32_t UI_MSG_LAYOUT_PLACEMENT_END = 0x1000017C;
constexpr uint32_t UI_MSG_OPTIONS_LAYOUT_PAGE = 0x1000017D;
constexpr uint32_t UI_MSG_TRAVEL_TO_MAP_549 = 0x1000017E;
constexpr uint32_t UI_MSG_TRAVEL_TO_KEY = 0x1000017F;
constexpr uint32_t UI_MSG_TRAVEL_TO_OWN_MAP = 0x10000180;
constexpr uint32_t UI_MSG_TRAVEL_NO_MAP = 0x10000181;
constexpr uint32_t UI_MSG_DISTRICT_TRAVEL = 0x10000182;
constexpr uint32_t UI_MSG_OPEN_URL = 0x10000183;
constexpr uint32_t UI_MSG_URL_DECLINED = 0x10000184;
constexpr uint32_t UI_MSG_URL_OPENED = 0x10000185;
// Agent commander bars: closed {agent}, which agents have one open {agent, out flag}, opened
// {agent}; a hero's number among the player's heroes changed {its agent}.
constexpr uint32_t UI_MSG_AGENT_COMMANDER_CLOSED = 0x1000018B;
constexpr uint32_t UI_MSG_AGENT_COMMANDER_QUERY_OPEN = 0x1000018C;
constexpr uint32_t UI_MSG_AGENT_COMMANDER_OPENED = 0x1000018D;
constexpr uint32_t UI_MSG_HERO_COMMANDER_NUMBER_CHANGED = 0x1000018E;
// The agent under the pointer or hovered in a list (the agent id in place of the pointer, 0 for none).
constexpr uint32_t UI_MSG_AGENT_HOVER = 0x1000018F;
// The mission status lines': whether the tournament window is open (out: a word preset 0 that the
// window sets to 1), and the third button pressed (the line's value word by pointer).
constexpr uint32_t UI_MSG_TOURNAMENT_WINDOW_QUERY = 0x10000190;
constexpr uint32_t UI_MSG_MISSION_STATUS_JOIN = 0x10000191;
// The chat window's: text to insert into its message line, and what its slash commands ask of the
// game view; a template link clicked in the chat log.
constexpr uint32_t UI_MSG_CHAT_INSERT_TEXT = 0x10000193;  // zero-terminated text
// The deck builder's agent changed {agent or 0} (the attributes window shows that agent; a skill
// bar darkens its slots by the value in place of the pointer); the darkening is asked for (out
// word); a deck-builder slot asks for the builder {agent}.
constexpr uint32_t UI_MSG_DECK_BUILDER_AGENT_CHANGED = 0x10000195;
constexpr uint32_t UI_MSG_SKILL_BAR_DARKEN_QUERY = 0x10000196;
constexpr uint32_t UI_MSG_DECK_BUILDER_OPEN = 0x10000197;
// A skill list's deck button chose a value: GmSealedDeckCommand (32 bytes).
constexpr uint32_t UI_MSG_SEALED_DECK_COMMAND = 0x10000199;
// A dye dropped on a piece of equipment {dye item, target item}: the game view opens the dye window.
constexpr uint32_t UI_MSG_INV_DYE_EQUIPMENT = 0x1000019A;
constexpr uint32_t UI_MSG_EXAMINE_TARGET = 0x1000019B;
constexpr uint32_t UI_MSG_EXAMINE_MODE_TOGGLE = 0x1000019C;
constexpr uint32_t UI_MSG_HAIR_STYLE_SHOW = 0x1000019D;  // -
// The help guide's recent missions and skills changed.
constexpr uint32_t UI_MSG_HELP_RECENT_MISSIONS_CHANGED = 0x1000019E;
constexpr uint32_t UI_MSG_HELP_RECENT_SKILLS_CHANGED = 0x1000019F;
constexpr uint32_t UI_MSG_HELP_OPEN = 0x100001A0;
// A party row or the game view closes or opens a hero's commander bar (value: the hero id).
constexpr uint32_t UI_MSG_AGENT_COMMANDER_CLOSE = 0x100001A1;
constexpr uint32_t UI_MSG_AGENT_COMMANDER_OPEN = 0x100001A2;
// The hero commander of a hero toggles (value: the hero); the hint system's value in place of the
// pointer (k + 6 flashes hot key k); the game view answers whether actions are suppressed (out
// flag; a skill slot asks it as "the hero AI-toggle modifier is held"); an item used on or equipped by an agent {item, agent} (an item dropped on an agent's doll).
constexpr uint32_t UI_MSG_AGENT_COMMANDER_TOGGLE = 0x100001A3;
constexpr uint32_t UI_MSG_HINT_VALUE = 0x100001A4;
constexpr uint32_t UI_MSG_ACTIONS_SUPPRESSED_QUERY = 0x100001A5;
// The agent the equipment part shows, in the out word (AgentId*), left alone when none does.
constexpr uint32_t UI_MSG_INV_GET_SELECTED_AGENT = 0x100001A6;
// The trash asked to destroy an item {item, or -1}; a tool {tool, target} or a salvage kit {kit,
// target} applied to an inventory slot's item.
constexpr uint32_t UI_MSG_INV_DESTROY_ITEM = 0x100001A7;
// The touch layout's drop button {item}: the game view drops the item.
constexpr uint32_t UI_MSG_INV_INTERACT = 0x100001A8;
constexpr uint32_t UI_MSG_INV_APPLY_TOOL = 0x100001A9;
constexpr uint32_t UI_MSG_ITEM_USE_ON_AGENT = 0x100001AA;
// An item to move into a bag slot's slot (InvMoveRequest, Inventory.h): the game view moves it,
// asking for a quantity first when split is set.
constexpr uint32_t UI_MSG_ITEM_MOVE_REQUEST = 0x100001AB;
constexpr uint32_t UI_MSG_INV_SALVAGE_ITEM = 0x100001AC;
// An item in focus {frame, item id or -1}: an item slot clicked, an item's tooltip shown.
constexpr uint32_t UI_MSG_INV_ITEM_FOCUS = 0x100001AD;
// The touch layout's use button: the bag holding the item starts its use mode {item}.
constexpr uint32_t UI_MSG_INV_BEGIN_USE = 0x100001AE;
// An upgrade dropped on an item {unused word, result code 0-3, target item, upgrade item}.
constexpr uint32_t UI_MSG_INV_APPLY_UPGRADE = 0x100001B1;
// A mission status line's first button pressed (the line's value word by pointer).
constexpr uint32_t UI_MSG_MISSION_STATUS_ACCEPT = 0x100001B2;
// Pet commanders: the number shown in the title {pet, out number}; closed {pet}; whether one is
// open {pet, out flag}; opened {pet}.
constexpr uint32_t UI_MSG_PET_COMMANDER_NUMBER = 0x100001B4;
constexpr uint32_t UI_MSG_PET_COMMANDER_CLOSED = 0x100001BB;
constexpr uint32_t UI_MSG_PET_COMMANDER_QUERY = 0x100001BC;
constexpr uint32_t UI_MSG_PET_COMMANDER_OPENED = 0x100001BE;
// The party button of type 2 pressed (no payload).
constexpr uint32_t UI_MSG_PARTY_BUTTON_2 = 0x100001AF;
// A core action on another player's character; the data word is the agent id itself.
constexpr uint32_t UI_MSG_CORE_ACTION_PLAYER = 0x100001B0;
// The battle guide opens or closes {open}.
constexpr uint32_t UI_MSG_BATTLE_GUIDE_SHOW = 0x100001B3;
// The party search window closed or opened (no payload).
constexpr uint32_t UI_MSG_PARTY_SEARCH_CLOSED = 0x100001B5;
constexpr uint32_t UI_MSG_PARTY_SEARCH_IS_OPEN = 0x100001B6;  // out: uint32_t* set to 1 while it is open
constexpr uint32_t UI_MSG_PARTY_SEARCH_OPENED = 0x100001B7;
// The party search window opens when closed and closes when open (no payload).
constexpr uint32_t UI_MSG_PARTY_SEARCH_TOGGLE = 0x100001B8;
// The party window takes a random team colour (no payload).
constexpr uint32_t UI_MSG_PARTY_RANDOM_COLOR = 0x100001B9;
// A team agent row asks the game view to close or open a pet commander {agent}.
constexpr uint32_t UI_MSG_PET_COMMANDER_CLOSE = 0x100001BA;
constexpr uint32_t UI_MSG_PET_COMMANDER_OPEN = 0x100001BD;
// A pet commander toggles (value: the commander).
constexpr uint32_t UI_MSG_PET_COMMANDER_TOGGLE = 0x100001BF;
// A posse roster moved the selection every roster shares.
constexpr uint32_t UI_MSG_POSSE_SELECTION = 0x100001C0;
// A skill list group opened or closed {agent, preference type, sort method, group key, open}.
constexpr uint32_t UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED = 0x100001C3;
// The template windows of the game view: close {index}, query {index, out shown}, load, manage
// and save {kind, ...}.
constexpr uint32_t UI_MSG_TEMPLATE_DIALOG_CLOSE = 0x100001C4;
constexpr uint32_t UI_MSG_TEMPLATE_DIALOG_QUERY = 0x100001C5;
constexpr uint32_t UI_MSG_TEMPLATE_LOAD = 0x100001C6;
constexpr uint32_t UI_MSG_TEMPLATE_MANAGE = 0x100001C7;
constexpr uint32_t UI_MSG_TEMPLATE_SAVE = 0x100001C8;
constexpr uint32_t UI_MSG_TEMPLATE_SHOW_CODE = 0x100001C9;  // GmChatTemplateShow

namespace UiMsgDetail {

constexpr uint32_t kNamedIds[] = {
    UI_MSG_ACCOUNT_FEATURE_CHANGED,
    UI_MSG_TEMPLATE_ADDED,
    UI_MSG_TEMPLATE_REMOVED,
    UI_MSG_TEMPLATE_STORE_READY,
    UI_MSG_TEMPLATE_CHANGED,
    UI_MSG_AGENT_LOOK_REFRESHED,
    UI_MSG_AGENT_VIEW_DESTROYED,
    UI_MSG_AGENT_STATUS,
    UI_MSG_AGENT_MARK,
    UI_MSG_AGENT_DAMAGE_TAKEN,
    UI_MSG_AGENT_NOTICE,
    UI_MSG_AGENT_FLOAT_TEXT,
    UI_MSG_AGENT_FLOAT_TEXT_CLEAR,
    UI_MSG_AGENT_FLOAT_VALUE,
    UI_MSG_AGENT_FLOAT_VALUE_CLEAR,
    UI_MSG_AGENT_FLOAT_NOTE,
    UI_MSG_AGENT_FLOAT_NOTE_CLEAR,
    UI_MSG_AGENT_LEVEL,
    UI_MSG_ANIM_MONITOR_UPDATE,
    UI_MSG_AGENT_CHAR_RELEASED,
    UI_MSG_AGENT_TEXT_CLEAR,
    UI_MSG_AGENT_LABEL_SHOW,
    UI_MSG_AGENT_LABEL_HIDE,
    UI_MSG_AGENT_LABEL_UPDATE,
    UI_MSG_AGENT_NAME_TAG_CHANGE,
    UI_MSG_AGENT_PROFESSIONS,
    UI_MSG_AGENT_HIDDEN_DAMAGE,
    UI_MSG_TARGET_CHANGED,
    UI_MSG_VIEW_AGENT_CHANGED,
    UI_MSG_AGENT_SKILL_HIT,
    UI_MSG_AGENT_VALUE_48,
    UI_MSG_AGENT_SKILL_STOPPED,
    UI_MSG_AGENT_SKILL_STARTED,
    UI_MSG_SERVER_NOTICE,
    UI_MSG_CHAT_NOTICE,
    UI_MSG_ACCT_NAME_CREATED,
    UI_MSG_ACCT_NAME_RENAMED,
    UI_MSG_ACCT_NAME_VALUES,
    UI_MSG_ATTRIB_UNLISTED,
    UI_MSG_ATTRIB_POINTS,
    UI_MSG_ATTRIB_POINTS_SECOND,
    UI_MSG_ATTRIB_CHANGED,
    UI_MSG_BUNDLE_TAKEN,
    UI_MSG_BUNDLE_DROPPED,
    UI_MSG_SERVER_PROGRESS,
    UI_MSG_PARTY_READY,
    UI_MSG_HERO_ACTIVATED,
    UI_MSG_HERO_ADDED,
    UI_MSG_HERO_AI_MODE,
    UI_MSG_HERO_DEACTIVATED,
    UI_MSG_HERO_DISABLED,
    UI_MSG_HERO_ENABLED,
    UI_MSG_HERO_VALUE,
    UI_MSG_HERO_COMMAND,
    UI_MSG_SERVER_KIND_0,
    UI_MSG_SERVER_KIND_1,
    UI_MSG_SERVER_KIND_2,
    UI_MSG_SERVER_KIND_3,
    UI_MSG_SERVER_KIND_4,
    UI_MSG_SERVER_KIND_5,
    UI_MSG_EFFECT_VALUE,
    UI_MSG_MORALE,
    UI_MSG_PET_ADDED,
    UI_MSG_PET_REMOVED,
    UI_MSG_PET_AI_MODE,
    UI_MSG_PET_COMMAND,
    UI_MSG_PLAY_STATE,
    UI_MSG_KNOWN_SKILL_ADDED,
    UI_MSG_LISTS_REVERSED,
    UI_MSG_SERVER_SIGNAL,
    UI_MSG_KNOWN_SKILL_REPLACED,
    UI_MSG_BUFF_ADDED,
    UI_MSG_BUFF_EXTENDED,
    UI_MSG_BUFF_REMOVED,
    UI_MSG_ADRENALINE_GAINED,
    UI_MSG_ADRENALINE_SHOWN,
    UI_MSG_HOTKEY_FLAG,
    UI_MSG_SKILL_PENDING,
    UI_MSG_HOTKEY_ACTIVE,
    UI_MSG_SKILL_RECHARGE,
    UI_MSG_SKILL_BAR_CHANGED,
    UI_MSG_KNOWN_SKILLS_REPLACED,
    UI_MSG_KNOWN_SKILL_REMOVED,
    UI_MSG_PREFS_SERVER_VALUE,
    UI_MSG_BUFF_SOURCE_ADDED,
    UI_MSG_BUFF_SOURCE_REMOVED,
    UI_MSG_TITLE_CHANGED,
    UI_MSG_STAT_CHANGED,
    UI_MSG_FACTION_0,
    UI_MSG_FACTION_1,
    UI_MSG_FACTION_2,
    UI_MSG_FACTION_3,
    UI_MSG_STAT_VIS_FLAGS,
    UI_MSG_EFFECT_PAIR,
    UI_MSG_NAME_VALUE,
    UI_MSG_CINEMATIC_GET_CAMERA,
    UI_MSG_CAMERA_MARKER,
    UI_MSG_CINEMATIC_EFFECT_A,
    UI_MSG_CINEMATIC_EFFECT_B,
    UI_MSG_POINT_AGENT,
    UI_MSG_POINT_POSITION,
    UI_MSG_CINEMATIC_SKIP_COUNT,
    UI_MSG_CINEMATIC_BEGIN,
    UI_MSG_CINEMATIC_TEXT,
    UI_MSG_CINEMATIC_TITLE,
    UI_MSG_CINEMATIC_BARS,
    UI_MSG_CINEMATIC_END,
    UI_MSG_CINEMATIC_NO_SKIP,
    UI_MSG_CINEMATIC_FADE_IN,
    UI_MSG_CINEMATIC_FADE,
    UI_MSG_CHAT_NAME_SET,
    UI_MSG_COMM_MESSAGE,
    UI_MSG_COMM_AGENT,
    UI_MSG_COMM_NAMED,
    UI_MSG_COMM_ABOUT_PLAYER,
    UI_MSG_DIALOG_PLACED,
    UI_MSG_FEAT_LIST_READY,
    UI_MSG_GAME_VIEW_REBUILD,
    UI_MSG_FRIEND_ADDED,
    UI_MSG_FRIEND_ERROR,
    UI_MSG_FRIEND_REMOVED,
    UI_MSG_FRIEND_RENAME_RESULT,
    UI_MSG_FRIEND_CHANGED,
    UI_MSG_PLAYER_RIGHTS,
    UI_MSG_FOLLOWED_DIED,
    UI_MSG_FOLLOWED_RESURRECTED,
    UI_MSG_TRAVEL_CANCEL_REQUEST,
    UI_MSG_MAP_EXPLORED,
    UI_MSG_MARKER_CHANGED,
    UI_MSG_PLAYER_NAME_SELECT,
    UI_MSG_CLOCK_STOPPED,
    UI_MSG_CLOCK_CHANGED,
    UI_MSG_MAP_READY,
    UI_MSG_CHARACTER_CREATED,
    UI_MSG_CHARACTER_CREATE_FAILED,
    UI_MSG_MAP_LOAD,
    UI_MSG_SERVER_BYTE,
    UI_MSG_SERVER_SWITCH,
    UI_MSG_SUMMARY_REQUEST,
    UI_MSG_FRAME_QUEUE_SHOWN,
    UI_MSG_GAME_LEAVE,
    UI_MSG_COMPASS_DRAWING,
    UI_MSG_COMPASS_POINT,
    UI_MSG_HERO_MOVE_TO_POINT,
    UI_MSG_PARTY_TARGET,
    UI_MSG_SERVER_TEXT,
    UI_MSG_GADGET_NOTICE,
    UI_MSG_GADGET_TEXT,
    UI_MSG_GADGET_LONG_TEXT,
    UI_MSG_ACCOUNT_FLAG_CLEARED,
    UI_MSG_PVP_UNLOCK_REMOVED,
    UI_MSG_SKILL_LOCKED,
    UI_MSG_SERVER_DIALOG,
    UI_MSG_PET_RENAMED,
    UI_MSG_PROGRESS_BAR_ADDED,
    UI_MSG_PROGRESS_BAR_REMOVED,
    UI_MSG_PROGRESS_BAR_CHANGED,
    UI_MSG_SCORE_TIMER_SET,
    UI_MSG_SCORE_TIMER_REMOVED,
    UI_MSG_AGENT_CLICKED,
    UI_MSG_PLAYER_CLICKED,
    UI_MSG_VENDOR_WINDOW,
    UI_MSG_VENDOR_RESULT,
    UI_MSG_HERO_UNLOCKS,
    UI_MSG_LISTS_ONE,
    UI_MSG_LISTS_PAIRS,
    UI_MSG_LISTS_BOTH,
    UI_MSG_VENDOR_KIND,
    UI_MSG_VENDOR_VALUE,
    UI_MSG_VENDOR_QUOTE,
    UI_MSG_ACCOUNT_FLAG_SET,
    UI_MSG_ACCOUNT_FLAGS_REPLACED,
    UI_MSG_PVP_UNLOCK_ADDED,
    UI_MSG_LOCATION_BIT,
    UI_MSG_SKILL_UNLOCKED,
    UI_MSG_SKILLS_UNLOCKED_REPLACED,
    UI_MSG_DISTRICT_CHANGED,
    UI_MSG_ACCOUNT_TEXT,
    UI_MSG_LOCATION_BITS,
    UI_MSG_GUILD_ALLIANCE_ADDED,
    UI_MSG_GUILD_ALLIANCE_REMOVED,
    UI_MSG_GUILD_ALLIANCE_CLEARED,
    UI_MSG_GUILD_JOINED,
    UI_MSG_GUILD_LEFT,
    UI_MSG_GUILD_LISTING_DONE,
    UI_MSG_GUILD_ERROR_QUERY,
    UI_MSG_GUILD_RANK_CHANGED,
    UI_MSG_GUILD_INFO_FULL,
    UI_MSG_GUILD_INFO,
    UI_MSG_GUILD_VALUE3_CHANGED,
    UI_MSG_GUILD_EVENT_ADDED,
    UI_MSG_GUILD_FACTION_CHANGED,
    UI_MSG_GUILD_INVITE_ADDED,
    UI_MSG_GUILD_INVITE_REMOVED,
    UI_MSG_GUILD_STATUS_CHANGED,
    UI_MSG_GUILD_MEMBER_ADDED,
    UI_MSG_GUILD_MEMBER_REMOVED,
    UI_MSG_GUILD_MEMBER_UPDATED,
    UI_MSG_GUILD_HALL_MAP_CHANGED,
    UI_MSG_GUILD_MOTD,
    UI_MSG_GUILD_VALUE1_CHANGED,
    UI_MSG_GUILD_VALUE2_CHANGED,
    UI_MSG_GUILD_RESULT,
    UI_MSG_GUILD_CAPE_CHANGED,
    UI_MSG_HINT,
    UI_MSG_HINT_END,
    UI_MSG_ITEM_BAG_ADDED,
    UI_MSG_ITEM_BAG_COMPACTED,
    UI_MSG_ITEM_BAG_SLOTS_SWAPPED,
    UI_MSG_ITEM_BAG_REMOVED,
    UI_MSG_ITEM_BAG_RESIZED,
    UI_MSG_ITEM_BAG_UPDATED,
    UI_MSG_ITEM_EQUIP_SET_CHANGED,
    UI_MSG_ITEM_EQUIP_SET_RESYNC,
    UI_MSG_ITEM_EQUIP_SET_UPDATED,
    UI_MSG_ITEM_GOLD_CHANGED,
    UI_MSG_ITEM_STORAGE_GOLD_CHANGED,
    UI_MSG_ITEM_PLACED,
    UI_MSG_ITEM_EQUIPPED,
    UI_MSG_ITEM_SET_MASK_CHANGED,
    UI_MSG_ITEM_REMOVED,
    UI_MSG_ITEM_UNEQUIPPED,
    UI_MSG_ITEM_BOOK_CLOSE,
    UI_MSG_ITEM_BOOK_OPEN,
    UI_MSG_ITEM_MARKET_LIST_CHANGED,
    UI_MSG_ITEM_PICKED_UP,
    UI_MSG_ITEM_MATCHED,
    UI_MSG_ITEM_ADDED,
    UI_MSG_ITEM_DESTROYED,
    UI_MSG_ITEM_EQUIP_SPEC_READY,
    UI_MSG_ITEM_KEPT,
    UI_MSG_PVP_UNLOCKS_COMMITTED,
    UI_MSG_ITEM_SALVAGE_START,
    UI_MSG_ITEM_SALVAGE_CLOSE,
    UI_MSG_ITEM_SIGNAL_357,
    UI_MSG_ITEM_SIGNAL_358,
    UI_MSG_ITEM_NOTICE_359,
    UI_MSG_INV_SALVAGE_STARTED,
    UI_MSG_ITEM_SKILL_TOME_OPEN,
    UI_MSG_TRADE_ITEM_ADDED,
    UI_MSG_TRADE_ITEM_REMOVED,
    UI_MSG_ITEM_CHANGED,
    UI_MSG_ITEM_FILES_READY,
    UI_MSG_ITEM_UPGRADE_READY,
    UI_MSG_ITEM_UPGRADE_OPEN,
    UI_MSG_ITEM_UPGRADE_CLOSE,
    UI_MSG_ITEM_SIGNAL_364,
    UI_MSG_ITEM_NOTICE_365,
    UI_MSG_OBSERVE_REQUEST_ENDED,
    UI_MSG_OBSERVER_RANKING,
    UI_MSG_OBSERVE_LIST_CHANGED,
    UI_MSG_GAME_LINK_CLOSED,
    UI_MSG_GAME_CONNECTING,
    UI_MSG_GAME_CONNECT_RESULT,
    UI_MSG_SKILL_ICONS_PRELOAD,
    UI_MSG_PARTY_ASSIGNED,
    UI_MSG_PARTY_TARGET_CHANGED,
    UI_MSG_PARTY_BATTLE_LIST_CHANGED,
    UI_MSG_PARTY_ENTER_RESULT,
    UI_MSG_PARTY_ENTERING,
    UI_MSG_PARTY_NOTICE,
    UI_MSG_PARTY_READY_CHANGED,
    UI_MSG_PARTY_HENCHMAN_ADDED,
    UI_MSG_PARTY_HENCHMAN_REMOVED,
    UI_MSG_PARTY_HENCHMEN_CLEARED,
    UI_MSG_PARTY_HERO_ADDED,
    UI_MSG_PARTY_HERO_REMOVED,
    UI_MSG_PARTY_INVITE_RECEIVED,
    UI_MSG_PARTY_INVITE_SENT,
    UI_MSG_PARTY_LEADER_CHANGED,
    UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_FLAG1_SET,
    UI_MSG_PARTY_PLAYER_FLAG4_CLEARED,
    UI_MSG_PARTY_PLAYER_FLAG1_CLEARED,
    UI_MSG_PARTY_PLAYER_FLAG4_SET,
    UI_MSG_PARTY_PLAYER_REMOVED,
    UI_MSG_PARTY_PLAYER_FLAG2_CHANGED,
    UI_MSG_PARTY_LOCK_CHANGED,
    UI_MSG_PARTY_OBSERVED,
    UI_MSG_PARTY_LEAVE_RESULT,
    UI_MSG_PARTY_NOTICE_TEXT,
    UI_MSG_PARTY_SELECT_LIST,
    UI_MSG_PARTY_REDIRECT_OFFERED,
    UI_MSG_PARTY_LOCK_REASON_CHANGED,
    UI_MSG_PARTY_INVITE_REMOVED,
    UI_MSG_PARTY_EXTRA_CHANGED,
    UI_MSG_PARTY_SEARCH_ADDED,
    UI_MSG_PARTY_SEARCH_OWN_ID,
    UI_MSG_PARTY_SEARCH_REMOVED,
    UI_MSG_PARTY_SEARCH_CHANGED,
    UI_MSG_PARTY_SEARCH_LINK_IN,
    UI_MSG_PARTY_SEARCH_LINK_REMOVED,
    UI_MSG_PARTY_SEARCH_LINK_OUT,
    UI_MSG_PARTY_REQUEST_RESULT,
    UI_MSG_PARTY_MINION_ADDED,
    UI_MSG_PARTY_MINION_REMOVED,
    UI_MSG_TOURNAMENT_NOTICE,
    UI_MSG_PARTY_PROMPT,
    UI_MSG_CHAT_FILTER_CHANGED,
    UI_MSG_PREF_ENUM_CHANGED,
    UI_MSG_PREF_FLAG_CHANGED,
    UI_MSG_PREF_VALUE_CHANGED,
    UI_MSG_PREF_WINDOW_CHANGED,
    UI_MSG_PROXIMITY_ADDED,
    UI_MSG_PROXIMITY_REMOVED,
    UI_MSG_PROXIMITY_SELECTED,
    UI_MSG_CHAR_SELECT_SHOWN,
    UI_MSG_LOGIN_SCREEN_SHOWN,
    UI_MSG_ACCOUNT_HINT_0,
    UI_MSG_ACCOUNT_HINT_1,
    UI_MSG_CHAR_NOTICE,
    UI_MSG_ANIM_ADDED,
    UI_MSG_ANIMS_CLEARED,
    UI_MSG_CHALLENGE_CHANGED,
    UI_MSG_CHALLENGE_DESC,
    UI_MSG_CHALLENGE_CLEARED,
    UI_MSG_CHALLENGE_ACTIVE,
    UI_MSG_CHALLENGE_REMOVED,
    UI_MSG_CHALLENGE_TRACKED,
    UI_MSG_CHALLENGE_MARKER,
    UI_MSG_QUEST_NOTICE_A,
    UI_MSG_QUEST_NOTICE_B,
    UI_MSG_QUEST_COMPLETE,
    UI_MSG_QUEST_NOTICE_FLAGS,
    UI_MSG_LOCATION_TAG,
    UI_MSG_OBJECTIVE_ADDED,
    UI_MSG_OBJECTIVE_DONE,
    UI_MSG_OBJECTIVE_TEXT,
    UI_MSG_TEXT_PAIR,
    UI_MSG_SCORE_SET,
    UI_MSG_SCORE_SLICE,
    UI_MSG_TOURNAMENTS_CHANGED,
    UI_MSG_TOURNAMENT_BRACKET_CHANGED,
    UI_MSG_TRADE_CANCELED,
    UI_MSG_TRADE_PARTNER_OFFERED,
    UI_MSG_TRADE_COMPLETED,
    UI_MSG_TRADE_OPENED,
    UI_MSG_TRADE_PARTNER_NOTICE,
    UI_MSG_TRADE_PARTNER_OFFER_CLEARED,
    UI_MSG_TRADE_RESULT_3,
    UI_MSG_TRADE_OFFER_COUNT,
    UI_MSG_TRADE_REQUEST_REJECTED,
    UI_MSG_TRADE_REQUEST_ACCEPTED,
    UI_MSG_CHAR_CREATE_OPEN_QUERY,
    UI_MSG_CHAR_CREATE_HOLD_QUERY,
    UI_MSG_LAYOUT_QUERY_WINDOWS,
    UI_MSG_AUTO_TOURN_TOGGLE,
    UI_MSG_CREDITS_OPEN,
    UI_MSG_OPEN_MENU,
    UI_MSG_OPEN_OPTIONS,
    UI_MSG_DISTRICT_COUNTS,
    UI_MSG_GET_UI_STATE,
    UI_MSG_TRAVEL_ABANDONED,
    UI_MSG_ITEM_ICON_CHANGED,
    UI_MSG_MISSION_SELECT,
    UI_MSG_MISSION_BUTTON_BUSY,
    UI_MSG_PARTY_TRAVEL_FORWARD,
    UI_MSG_LAYOUT_PLACEMENT_END,
    UI_MSG_OPTIONS_LAYOUT_PAGE,
    UI_MSG_TRAVEL_TO_MAP_549,
    UI_MSG_TRAVEL_TO_KEY,
    UI_MSG_TRAVEL_TO_OWN_MAP,
    UI_MSG_TRAVEL_NO_MAP,
    UI_MSG_DISTRICT_TRAVEL,
    UI_MSG_OPEN_URL,
    UI_MSG_URL_DECLINED,
    UI_MSG_URL_OPENED,
    UI_MSG_AGENT_COMMANDER_CLOSED,
    UI_MSG_AGENT_COMMANDER_QUERY_OPEN,
    UI_MSG_AGENT_COMMANDER_OPENED,
    UI_MSG_HERO_COMMANDER_NUMBER_CHANGED,
    UI_MSG_AGENT_HOVER,
    UI_MSG_TOURNAMENT_WINDOW_QUERY,
    UI_MSG_MISSION_STATUS_JOIN,
    UI_MSG_CHAT_INSERT_TEXT,
    UI_MSG_DECK_BUILDER_AGENT_CHANGED,
    UI_MSG_SKILL_BAR_DARKEN_QUERY,
    UI_MSG_DECK_BUILDER_OPEN,
    UI_MSG_SEALED_DECK_COMMAND,
    UI_MSG_INV_DYE_EQUIPMENT,
    UI_MSG_EXAMINE_TARGET,
    UI_MSG_EXAMINE_MODE_TOGGLE,
    UI_MSG_HAIR_STYLE_SHOW,
    UI_MSG_HELP_RECENT_MISSIONS_CHANGED,
    UI_MSG_HELP_RECENT_SKILLS_CHANGED,
    UI_MSG_HELP_OPEN,
    UI_MSG_AGENT_COMMANDER_CLOSE,
    UI_MSG_AGENT_COMMANDER_OPEN,
    UI_MSG_AGENT_COMMANDER_TOGGLE,
    UI_MSG_HINT_VALUE,
    UI_MSG_ACTIONS_SUPPRESSED_QUERY,
    UI_MSG_INV_GET_SELECTED_AGENT,
    UI_MSG_INV_DESTROY_ITEM,
    UI_MSG_INV_INTERACT,
    UI_MSG_INV_APPLY_TOOL,
    UI_MSG_ITEM_USE_ON_AGENT,
    UI_MSG_ITEM_MOVE_REQUEST,
    UI_MSG_INV_SALVAGE_ITEM,
    UI_MSG_INV_ITEM_FOCUS,
    UI_MSG_INV_BEGIN_USE,
    UI_MSG_PARTY_BUTTON_2,
    UI_MSG_CORE_ACTION_PLAYER,
    UI_MSG_INV_APPLY_UPGRADE,
    UI_MSG_MISSION_STATUS_ACCEPT,
    UI_MSG_BATTLE_GUIDE_SHOW,
    UI_MSG_PET_COMMANDER_NUMBER,
    UI_MSG_PARTY_SEARCH_CLOSED,
    UI_MSG_PARTY_SEARCH_IS_OPEN,
    UI_MSG_PARTY_SEARCH_OPENED,
    UI_MSG_PARTY_SEARCH_TOGGLE,
    UI_MSG_PARTY_RANDOM_COLOR,
    UI_MSG_PET_COMMANDER_CLOSE,
    UI_MSG_PET_COMMANDER_CLOSED,
    UI_MSG_PET_COMMANDER_QUERY,
    UI_MSG_PET_COMMANDER_OPEN,
    UI_MSG_PET_COMMANDER_OPENED,
    UI_MSG_PET_COMMANDER_TOGGLE,
    UI_MSG_POSSE_SELECTION,
    UI_MSG_SKILL_LIST_GROUP_STATE_CHANGED,
    UI_MSG_TEMPLATE_DIALOG_CLOSE,
    UI_MSG_TEMPLATE_DIALOG_QUERY,
    UI_MSG_TEMPLATE_LOAD,
    UI_MSG_TEMPLATE_MANAGE,
    UI_MSG_TEMPLATE_SAVE,
    UI_MSG_TEMPLATE_SHOW_CODE,
};

// Every named id lies in the game's range, and the list (kept in order of value) has no repeat.
constexpr bool NamedIdsDistinct() {
    uint32_t previous = UI_MSG_FIRST - 1;
    for (uint32_t id : kNamedIds) {
        if (id <= previous || id > UI_MSG_LAST)
            return false;
        previous = id;
    }
    return true;
}
static_assert(NamedIdsDistinct(), "two interface messages share an id");

}  // namespace UiMsgDetail
