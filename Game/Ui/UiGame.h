// The state driver: the procedure of the root's frame "Game". Its children are the screens of the
// game (pre-game scene, account screens, character creation, load screen, game view) and the
// dialogs that connect, reconnect or report errors. It answers the interface's state query, reacts
// to the game-state clients' messages (travel, map load, link closed, connect results, server
// prompts) and to its children's notifications, and decides which children exist.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Game/Mission/MissionCli.h"

#include <cstdint>

// Children of "Game" by code.
enum : uint32_t {
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_GAME_VIEW = 6,
    UI_GAME_CHILD_SKILL_TEXT_OFFER = 7,
    UI_GAME_CHILD_WAIT_ENTER = 8,
    UI_GAME_CHILD_RECONNECT = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_SERVER_MESSAGE = 11,
    UI_GAME_CHILD_PARTY_PROMPT = 12,
    UI_GAME_CHILD_WAIT_TRAVEL = 13,
    UI_GAME_CHILD_ERROR_ACCOUNT = 14,
    UI_GAME_CHILD_LEAVE_CHOICE = 15,
    UI_GAME_CHILD_ERROR_CONNECT = 16,
    UI_GAME_CHILD_ERROR_LINK = 17,
    UI_GAME_CHILDREN = 18,
};

// s_flags bits.
enum : uint32_t {
    UI_GAME_FLAG_CREATING = 0x1,
    UI_GAME_FLAG_CREATE_OPTION = 0x2,
    UI_GAME_FLAG_LOGOUT = 0x4,
    UI_GAME_FLAG_LEAVING = 0x8,
};

// Download modes the driver applies on the second frame update after a change.
enum : uint32_t {
    UI_GAME_DOWNLOAD_PREGAME = 1,
    UI_GAME_DOWNLOAD_CREATE_PREPARE = 2,
    UI_GAME_DOWNLOAD_LOADING = 3,
    UI_GAME_DOWNLOAD_MAP = 4,
};

constexpr uint32_t UI_GAME_MAP_NONE = 883;

// Where one travel goes.
enum : uint32_t {
    UI_CONNECT_BY_KEY = 0,
    UI_CONNECT_BY_MAP = 1,
    UI_CONNECT_NO_MAP = 2,
    UI_CONNECT_NONE = 3,
};
struct UiConnectTarget {
    uint8_t key[16];
    uint32_t districtNumber;  // 0: any
    int32_t language;         // -1: any
    uint32_t mapId;           // UI_GAME_MAP_NONE: none
    int32_t territory;        // -3: the current one
    uint32_t kind;
};
UiConnectTarget UiConnectTargetEmpty();
UiConnectTarget UiConnectTargetByMap(uint32_t mapId);
UiConnectTarget UiConnectTargetByDistrict(uint32_t mapId, uint32_t districtNumber, int32_t language,
                                          int32_t territory);
UiConnectTarget UiConnectTargetByKey(const uint8_t (&key)[16]);

// Payloads of the messages the driver takes.
struct UiGameConnecting {  // UI_MSG_GAME_CONNECTING
    uint32_t mapId;
    uint32_t staysInMap;
    uint32_t announce;
};
struct UiGameMapLoad {  // UI_MSG_MAP_LOAD
    const char16_t* path;
    uint32_t mapId;
    uint32_t mapKind;
    float x;
    float y;
    float rotation;
    uint32_t spawnValue;  // bit 0: the game view comes without a load screen
    uint32_t* result;     // always written: 1 loaded, 0 failed
};
struct UiGameConnectResult {  // UI_MSG_GAME_CONNECT_RESULT
    uint32_t result;
    uint32_t words[6];  // the server's 24-byte address block
    uint32_t extra;
};
struct UiGameLeave {  // UI_MSG_GAME_LEAVE
    uint32_t leave;
    uint32_t keepLogin;
};
// In the order the mission client broadcasts the game server's request (433 {map, kind, value}).
struct UiGameSummaryRequest {  // UI_MSG_SUMMARY_REQUEST
    uint32_t mapId;
    uint32_t kind;
    uint32_t value;
};
struct UiGamePartyPrompt {  // UI_MSG_PARTY_PROMPT
    uint32_t prompt;
    const char16_t* text;  // coded
};
struct UiGameSkillIcons {  // UI_MSG_SKILL_ICONS_PRELOAD
    uint32_t count;
    const uint32_t* fileIds;
};
struct UiGameDistrictTravel {  // UI_MSG_DISTRICT_TRAVEL
    uint32_t mapId;
    int32_t territory;
    int32_t language;
    uint32_t districtNumber;
};
// Notification 13 of the scene and 9 of the character creation: the chosen character.
struct UiGameCharacter {
    uint8_t key[16];
    const char16_t* name;
    uint32_t mapId;
    uint32_t status;
    uint32_t summaryBytes;
    const void* summary;
};

// The game's own messages the driver registers for, in the order it registers them.
constexpr uint32_t UI_GAME_MESSAGES = 20;
extern const uint32_t UI_GAME_MESSAGE_IDS[UI_GAME_MESSAGES];

uint32_t UiGameProc(const FrameMsgHdr& hdr, void* data, void* out);

// The screens "Game" creates, for tests to put fakes in. A null member restores the default: the
// account edit frame and the skill text offer are this module's own, the loading screen likewise,
// the rest a least frame that only exists.
struct UiGameScreens {
    FrameProc pregame;
    FrameProc accountCreate;
    FrameProc accountEdit;
    FrameProc charCreate;
    FrameProc gameView;
    FrameProc skillTextOffer;
    FrameProc loading;  // defaults to the loading screen itself
};
// The character creation's create parameter.
struct UiGameCharCreateParam {
    uint32_t createOption;  // UI_GAME_FLAG_CREATE_OPTION was set
    HFrame pregame;
};
void UiGameSetScreens(const UiGameScreens* screens);
// The character creation's frame, which lives in a module above this one (null: the least frame);
// a screen set by UiGameSetScreens goes first.
void UiGameSetCharCreateProc(FrameProc proc);

void UiGameConnect(HFrame frame, const UiConnectTarget& target, uint32_t viaParty);
void UiGameEnterWorld(HFrame frame, uint32_t mapId, const uint8_t (&key)[16], uint32_t status,
                      uint32_t summaryBytes, const void* summary);
void UiGameLogout(HFrame frame);
void UiGameToCharSelect(HFrame frame);
void UiGameShowPregame(HFrame frame);
// Where entering the world with that map (UI_GAME_MAP_NONE: none), key (zero: none) and summary
// (null: none) goes; resetMap is the "resetmap" switch.
UiConnectTarget UiGameEnterTarget(uint32_t mapId, const uint8_t (&key)[16], const MissionSummary* summary,
                                  bool resetMap);

// The character summary shown on the character select screen: the controlled character's record
// as the summary source gives it; uploaded when it changed. The source is the player's composite,
// which tests replace; without one there is nothing to upload.
struct UiGameSummarySource {
    uint32_t primary;  // the primary profession
    MissionSummary summary;
};
void UiGameSetSummaryProc(bool (*proc)(UiGameSummarySource* source));
void UiGameUploadSummary(uint32_t mapId, uint32_t value);
// The program's source: the current composite's look and worn items, and the controlled
// character's professions and level while it has a character view; false without a composite.
bool UiGameSummaryFromPlayer(UiGameSummarySource* source);
// The controlled character's professions and level into the source; false (the source as it was)
// while no character is controlled or its view is not up.
bool UiGameSummaryAddCharacter(UiGameSummarySource* source);
// The last summary taken, decoded; false before the first.
bool UiGameGetLastSummary(MissionSummary* summary);
// How many changed summaries were taken since start-up.
uint32_t UiGameGetSummaryUploads();

// The last connect target, the flags and the spawn value of the last map load.
UiConnectTarget UiGameGetLastTarget();
uint32_t UiGameGetFlags();
uint32_t UiGameGetConnectFlags();
