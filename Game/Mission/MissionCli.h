// The mission client: the game-state client of the game server's map service. It knows which map
// the player is in (an outpost, an explorable or mission map, or none), the map instance (district
// and district language), the player's own id, name and rights on the game server and the offset
// between the server's clock and the local one. Its context lives in slot PROP_SLOT_MISSION of
// every property context; the accessors read the current one.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Game/Cli/Cli.h"

#include <cstdint>

// Kinds of map (MissionCliGetMap).
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_MAP_GAME = 1;
constexpr uint32_t MISSION_MAPS = 2;  // none

// Game types 0 to 16 (MsnGetGameType).
constexpr uint32_t GAME_TYPES = 17;  // none

// Player flags.
constexpr uint32_t PLAYER_FLAG_RIGHT_1 = 0x01;
constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x02;  // the game-server link is up
constexpr uint32_t PLAYER_FLAG_DEVELOPER = 0x04;
constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x08;
constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;  // watching a match of another map

// Travel and link state flags.
constexpr uint32_t MISSION_STATE_ALT_SESSION = 0x01;
constexpr uint32_t MISSION_STATE_CONNECT_CANCELED = 0x02;
constexpr uint32_t MISSION_STATE_TRAVEL_CANCELED = 0x04;
constexpr uint32_t MISSION_STATE_RECONNECT_TIMER = 0x08;
constexpr uint32_t MISSION_STATE_TRAVEL_HELD = 0x10;
constexpr uint32_t MISSION_STATE_CONNECTING = 0x20;
constexpr uint32_t MISSION_STATE_LINK_SETTLED = 0x40;
constexpr uint32_t MISSION_STATE_MAP_KNOWN = 0x80;
constexpr uint32_t MISSION_STATE_TRAVEL_REQUESTED = 0x200;

constexpr uint32_t MISSION_PLAYER_KEY_BYTES = 16;
constexpr uint32_t MISSION_PLAYER_NAME_CHARS = 20;
constexpr uint32_t MISSION_ACCOUNT_NAME_CHARS = 64;
// Player ids travel in 16 bits in the game server's other messages.
constexpr uint32_t MISSION_PLAYER_ID_MAX = 0xFFFF;
// Server text collected before it is shown: characters kept, terminator included; the rest of
// an over-long text is dropped.
constexpr uint32_t MISSION_TEXT_MAX_CHARS = 4096;

// UI_MSG_CHAT_NOTICE's payload.
struct MissionChatNotice {
    CodedString text;
    CodedString secondText;  // or null
    uint32_t zero;
    float seconds;   // -1: the default time
    uint32_t color;  // 0xAARRGGBB
};
constexpr uint32_t MISSION_NOTICE_GOOD_COLOR = 0xFF00FF00;
constexpr uint32_t MISSION_NOTICE_BAD_COLOR = 0xFFFF0000;

// UI_MSG_SERVER_TEXT's payload.
struct MissionServerText {
    CodedString text;
};

// ---- Map and player state ----
uint32_t MissionCliGetMap();               // MISSION_MAP_OUTPOST, MISSION_MAP_GAME or MISSION_MAPS
uint32_t MissionCliGetMapId();             // below MISSIONS, or MISSIONS for none
uint32_t MissionCliGetOwnMapId();          // the own character's map; differs from the map while observing
int32_t MissionCliGetDistrict();           // -1: none
uint32_t MissionCliGetDistrictLanguage();  // LANGUAGES: none
uint32_t MissionCliGetPlayerId();
const char16_t* MissionCliGetPlayerName();
void MissionCliSetPlayerName(const char16_t* name);  // at most 19 characters are kept
const uint8_t* MissionCliGetPlayerKey();
void MissionCliSetPlayerKey(const uint8_t (&key)[MISSION_PLAYER_KEY_BYTES]);
const char16_t* MissionCliGetAccountName();
void MissionCliSetAccountName(const char16_t* name);  // at most 63 characters are kept
// The local file time (100 ns units since 1601) moved by the server's clock offset.
uint64_t MissionCliGetServerTime();
// Takes the server's time from a map-load message: the offset is the server's time minus the
// local file time.
void MissionCliSetServerTime(uint64_t serverTime);
bool MissionCliIsConnected();
bool MissionCliIsDeveloper();
bool MissionCliIsGameMaster();
bool MissionCliIsObserver();
bool MissionCliIsAltSession();
bool MissionCliIsTravelBusy();
uint32_t MissionCliGetSummaryValue();
uint32_t MissionCliGetNoticeNumber();

// ---- The current map's data row (a map must be set: the row accessors assert) ----
uint32_t MissionCliGetMapRegion();
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetMapFlags();
bool MissionCliIsMapGroup5();
// The game type of a map; flag: whether the map's type is 2, 14 or 18.
uint32_t MissionCliGetMapTypeOf(uint32_t mapId, bool flag);
// The game type of a map type (first matching row), GAME_TYPES when none.
uint32_t MsnGetGameType(bool flag, uint32_t mapType);
bool MissionCliIsAltTerritory();
bool MissionCliIsEffectsMap();

// ---- Life cycle ----
// Empties the mirrored state of the current context; the own map id and kind stay.
void MissionCliReset();

// ---- Named configuration values from the game server ----
// The named setting read as a boolean (any non-zero value is 1); the default when none was sent.
uint32_t MissionCliGetConfigFlag(const char* name, uint32_t defaultValue);
// Records a named setting as the game server's settings message would (a later value replaces an
// earlier one).
void MissionCliSetConfigValue(const char* name, uint32_t value);
// Forgets every setting, as leaving the mission context does.
void MissionCliClearConfig();
