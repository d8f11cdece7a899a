// The mission client: the game-state client of the game server's map service. It knows which map
// the player is in (an outpost, an explorable or mission map, or none), the map instance (district
// and district language), the player's own id, name and rights on the game server and the offset
// between the server's clock and the local one. Its context lives in slot PROP_SLOT_MISSION of
// every property context; the accessors read the current one.
#pragma once

#include "Base/Os/Exe/Nt/Addr.h"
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
// The account's content access, one bit per chapter (1 << chapter): the combined mask and the
// second one. No message fills them yet: every chapter is open until one does (tests set them).
uint32_t MissionCliGetAccessMask();
uint32_t MissionCliGetAccessMaskB();
void MissionCliSetAccessMasks(uint32_t mask, uint32_t maskB);

// ---- The current map's data row (a map must be set: the row accessors assert) ----
uint32_t MissionCliGetMapRegion();
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetMapFlags();
bool MissionCliIsMapGroup5();
// Whether the territory's chat rules are lifted here: maps of type 4, the territory that serves
// every region (-2), or region 1's maps of type 6 or with flag 0x40000. False without a map.
bool MissionCliIsChatUnrestricted();
// The game type of a map; flag: whether the map's type is 2, 14 or 18.
uint32_t MissionCliGetMapTypeOf(uint32_t mapId, bool flag);
// The game type of a map type (first matching row), GAME_TYPES when none.
uint32_t MsnGetGameType(bool flag, uint32_t mapType);
bool MissionCliIsAltTerritory();
bool MissionCliIsEffectsMap();

// ---- Characters ----
// Asks the game server for a new character (the name is cut to 19 characters).
void MissionCliCreateCharacter(const char16_t* name, const uint8_t (&appearance)[8], uint32_t value);
// UI_MSG_CHARACTER_CREATED's payload.
struct MissionCharacterCreated {
    uint8_t key[16];
    const char16_t* name;
    uint32_t value;
    uint32_t summaryBytes;
    const uint8_t* summary;
};

// ---- Life cycle ----
// Empties the mirrored state of the current context; the own map id and kind stay.
void MissionCliReset();

// ---- Named configuration values from the game server ----
// Names are kept as their ANSI form (at most 128 characters) and told apart by case. The values
// outlive a reset of the context.
constexpr uint32_t MISSION_CONFIG_NAME_CHARS = 128;
constexpr uint32_t MISSION_CONFIG_TEXT_CHARS = 256;
// Names each table keeps; a server that sends more new names is answered with a log line.
constexpr uint32_t MISSION_CONFIG_NAMES_MAX = 512;
// The list value the server sent under the name, else the default.
uint32_t MissionCliGetConfigValue(const char* name, uint32_t defaultValue);
bool MissionCliGetConfigFlag(const char* name, bool defaultValue);
// Records a list value as the server's message does (a later value replaces an earlier one).
void MissionCliSetConfigValue(const char* name, uint32_t value);

// ---- Mission clock and score timers ----
// The time the mission clock shows (count-down: what is left; count-up: elapsed). False and 0
// when no clock runs.
bool MissionCliGetClockRemaining(uint32_t* ms);
// The shown time of a timed score timer; 0 for an empty or untimed slot.
uint32_t MissionCliGetScoreTime(uint32_t index);

// UI_MSG_CLOCK_CHANGED's payload.
struct MissionClockChanged {
    uint32_t flag1;
    uint32_t flag2;
    const char16_t* text;
};
// The values of a score timer as message 422 gave them.
struct MissionScoreTimerValues {
    uint32_t flags;
    uint32_t duration;
    const char16_t* text1;
    uint32_t value1;
    const char16_t* text2;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
};
// UI_MSG_SCORE_TIMER_SET's payload.
struct MissionScoreTimerSet {
    uint32_t index;
    const MissionScoreTimerValues* values;
};
constexpr uint32_t MISSION_SCORE_TIMER_TIMED = 0x02;
constexpr uint32_t MISSION_SCORE_TIMER_RUNNING = 0x08;

// ---- Mission progress bars ----
constexpr uint32_t MISSION_PROGRESS_BARS = 32;
struct MissionProgressInfo {
    uint32_t id;
    const char16_t* text1;  // null: no caption
    const char16_t* text2;
    int32_t value;
    float rate;  // fraction per second
    float fraction;
    uint32_t x;
    uint32_t y;
};
// Moves every bar's fraction on by its rate, kept within 0 and 1; once per frame.
void MissionCliAdvanceProgress(float seconds);
// False and all zeros for a bar that does not exist.
bool MissionCliGetProgress(uint32_t id, MissionProgressInfo* out);

// ---- Feat lists ----
constexpr uint32_t MISSION_FEAT_NAMES = 8;
constexpr uint32_t MISSION_FEAT_TITLE_CHARS = 64;
constexpr uint32_t MISSION_FEAT_NAME_CHARS = 20;
// An answered list is kept this long before the server is asked again.
constexpr uint32_t MISSION_FEAT_KEEP_MS = 60000;
// Lists kept at once; an answer for a further list is dropped with a log line.
constexpr uint32_t MISSION_FEAT_LISTS_MAX = 256;
struct MissionFeatRecord {
    uint32_t listId;
    uint32_t value;
    uint32_t subId;
    uint32_t index;
    uint32_t number;
    const char16_t* text;
    uint32_t nameCount;
    const char16_t* names[MISSION_FEAT_NAMES];  // unused ones null
};
// UI_MSG_FEAT_LIST_READY's payload.
struct MissionFeatListReady {
    uint32_t listId;
    uint32_t subId;
};
// Answers from the kept list when it is younger than a minute, else asks the server.
void MissionCliRequestFeatList(uint32_t listId, uint32_t subId);
const MissionFeatRecord* MissionCliGetFeatRecord(uint32_t listId, uint32_t subId, uint32_t index);

// ---- Observer game list ----
// A list request within this time of the last one redraws the list the client has.
constexpr uint32_t MISSION_OBSERVE_REQUEST_MS = 15000;
// Entries a batch may hold; the server's further entries are dropped with a log line.
constexpr uint32_t MISSION_OBSERVE_ENTRIES_MAX = 1024;
constexpr uint32_t MISSION_OBSERVE_TEAMS = 2;
constexpr uint32_t MISSION_OBSERVE_NAME_CHARS = 48;
struct MissionObserveTeam {
    uint32_t byte2;
    uint32_t flag0;  // bit 0x01 of the team's first byte
    uint32_t flag1;  // bit 0x02
    uint32_t byte3, byte4, byte5, byte6, byte7;
    uint32_t value;
    uint32_t byte9;
    const char16_t* name;
};
struct MissionObservableGame {
    uint32_t gameKey;
    uint32_t value1;
    uint32_t value2;
    uint32_t byte1, byte2, byte3;
    uint32_t teamCount;  // at most 2; the slots past it are zero
    MissionObserveTeam teams[MISSION_OBSERVE_TEAMS];
};
void MissionCliRequestObserveList();
uint32_t MissionCliGetObservableGameCount();
const MissionObservableGame* MissionCliGetObservableGame(uint32_t index);  // null past the end
const MissionObservableGame* MissionCliFindObservableGame(uint32_t gameKey);
// The key must name a visible game.
void MissionCliObserveGame(uint32_t gameKey);

// ---- Teams and parties of a game map (the accessors need a game map) ----
constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 0x01;
constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 0x02;
constexpr uint32_t TEAM_PARTY_FLAG_CAPE = 0x04;
constexpr uint32_t MISSION_TEAM_NONE = 7;
// Parties a map may describe; the server's further parties are dropped with a log line.
constexpr uint32_t MISSION_TEAM_PARTIES_MAX = 256;
constexpr uint32_t MISSION_GUILD_CAPE_WORDS = 7;
uint32_t MissionCliGetParties();
// The party's name as a coded text, built in buffer.
const char16_t* MissionCliGetPartyDisplayName(uint32_t partyId, TArray<char16_t>* buffer);
uint32_t MissionCliGetPartyNumber(uint32_t partyId);  // 0: unknown
// The account's or guild's first and second value; 0 until the server sent them.
uint32_t MissionCliGetPartyInfoFirst(uint32_t partyId);
uint32_t MissionCliGetPartyInfoSecond(uint32_t partyId);
// The seven cape words of a guild party that shows its cape, else null.
const uint32_t* MissionCliGetPartyGuildCape(uint32_t partyId);
uint32_t MissionCliGetPartyTeam(uint32_t partyId);  // MISSION_TEAM_NONE: unknown
// The party id of the (n + 1)th party of the team token; 0 when there is none.
uint32_t MissionCliFindPartyByKey(uint32_t teamToken, uint32_t n);
void MissionCliGetTeamIds(TArray<uint32_t>* tokens);
bool MissionCliValidateTeam(uint32_t teamToken);
// Where the team notices ask for the player's own party id (null: none, 0 answered).
void MissionCliSetOwnPartyProc(uint32_t (*proc)());
// The receive row of a server dialog text (412, and the party client's 468): a text that
// validates is broadcast as UI_MSG_SERVER_DIALOG.
bool MissionCliRecvServerDialog(const void* record, void* param);

// ---- The reconnect record ----
// A valid stored record exists for this player key.
bool MissionCliReconnectRecordMatches(const uint8_t (&key)[MISSION_PLAYER_KEY_BYTES]);
void MissionCliDeleteReconnectRecord();
// The server block of the current connect request / of a valid stored record (else zeros).
void MissionCliGetConnectInfo(uint8_t (&out)[24]);
void MissionCliGetReconnectInfo(uint8_t (&out)[24]);

// ---- Map travel and the game-server link ----
// What the travel part asks of the game client, replaceable where no game client runs.
struct MissionLinkOps {
    void (*requestEnter)();
    void (*requestTravel)(uint32_t gameTypeWord, uint32_t mapId, uint32_t districtNumber, uint32_t territory,
                          const char16_t* characterName, const uint8_t (&key)[16],
                          const uint8_t (&target)[16], uint32_t language);
    void (*connect)(uint32_t gameTypeWord, uint32_t mapId, const NetAddr& server, uint32_t value,
                    uint32_t guildValue, uint32_t entryFlag);
    void (*cancel)(uint32_t kind);
    void (*disconnect)();  // may be null
    void (*setTerritory)(uint32_t territory);
    // The game link's own client id, which message 144 carries.
    void (*getClientGuid)(uint8_t (&guid)[16]);
    void (*setMapId)(uint32_t mapId);  // tells the event context the map being entered
    void (*addTimer)(float seconds, void (*proc)());
    void (*removeTimer)(void (*proc)());
    // The text and audio language preferences as stored.
    void (*languagePrefs)(uint32_t* text, uint32_t* audio);
};
// Null restores the game client's own operations.
void MissionCliSetLinkOps(const MissionLinkOps* ops);

// The clients that forget their state when the player leaves the game, in the order they run.
enum MissionLeaveStep : uint32_t {
    MISSION_LEAVE_MANIFEST,  // cancel the manifest download and save the mission cache
    MISSION_LEAVE_ACCOUNT,
    MISSION_LEAVE_CINEMATIC,
    MISSION_LEAVE_COMMUNICATION,
    MISSION_LEAVE_PARTY,
    MISSION_LEAVE_CHARACTER,
    MISSION_LEAVE_ITEM,
    MISSION_LEAVE_GUILD,
    MISSION_LEAVE_TRADE,
    MISSION_LEAVE_STEPS
};
void MissionCliSetLeaveGameProc(MissionLeaveStep step, void (*proc)());
// The guild client's link value, its refresh on reconnect and what it forgets as a game link comes
// up (null: 0 and nothing).
void MissionCliSetGuildProcs(uint32_t (*linkValue)(), void (*refreshOnReconnect)(), void (*linkUp)());

constexpr uint32_t MISSION_REDIRECT_GAME_TYPE = 1;  // where a failed join or map travel goes
constexpr int32_t MISSION_TERRITORY_CURRENT = -3;
constexpr float MISSION_RECONNECT_REFRESH_SECONDS = 60.0f;
// The map loader's answer before it answers: neither loaded nor refused.
constexpr uint32_t MISSION_MAP_LOAD_NO_ANSWER = 0xFFFFFFFF;

void MissionCliRequestEnter(bool flag);
void MissionCliRequestJoin(uint32_t gameTypeWord, const uint8_t (&target)[16]);
void MissionCliRequestTravel(uint32_t gameTypeWord, uint32_t mapId, int32_t territory,
                             uint32_t districtNumber, int32_t language);
void MissionCliRetryTravel();
void MissionCliCancelTravel();
void MissionCliDisconnect();
// Connects with a valid stored record; false when there is none.
bool MissionCliReconnect();
void MissionCliStartGameEvents();
void MissionCliStopGameEvents();
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);

// UI_MSG_GAME_CONNECTING's payload.
struct MissionGameConnecting {
    uint32_t mapId;
    uint32_t staysInMap;
    uint32_t announce;
};
// UI_MSG_GAME_CONNECT_RESULT's payload.
struct MissionConnectResult {
    uint32_t result;
    uint32_t words[6];
    uint32_t extra;
};
// UI_MSG_MAP_LOAD's payload: the receiver sets *result, non-zero when the map can be loaded and 0
// when its file is unusable.
struct MissionMapLoad {
    const char16_t* path;
    uint32_t mapId;
    uint32_t map;
    float x;
    float y;
    float rotation;
    uint32_t spawnValue;
    uint32_t* result;
};

// ---- Tournaments ----
// What the server may describe at once; more is dropped with a log line.
constexpr uint32_t MISSION_TOURNAMENTS_MAX = 256;
constexpr uint32_t MISSION_TOURNAMENT_ENTRANTS_MAX = 256;
constexpr uint32_t MISSION_BRACKET_SLOTS_MAX = 256;
constexpr uint32_t MISSION_BRACKET_ENTRIES_MAX = 256;
constexpr uint32_t MISSION_BRACKET_REFRESH_MIN_MS = 2000;
constexpr uint32_t MISSION_BRACKET_REFRESH_STALE_MS = 60000;
struct MissionTournament {
    uint32_t id;
    uint32_t kind;  // 1: shown in maps of type 4 only, 0: type 15 only, other: everywhere
    uint32_t nameTextId;
    uint32_t f4, f6, f7;
    uint32_t startOffset;  // seconds after timeBase
    uint32_t f9, f10, f11, f12, f13;
    uint32_t f14, f15, f16, f17, f18;
    uint32_t f19, f21, f20, f22;
    uint32_t state;  // 1, 2 or 3 choose the notice text
    uint32_t timeBase;
};
struct MissionBracketEntry {
    uint32_t f1;
    char16_t name[32];
    char16_t tag[5];
    uint32_t f4;  // 0xFFFF reads as 0xFFFFFFFF
    uint32_t f5, f6, f7, f8, f10, f9, f11, f12, f13, f14, f16, f15, f17, f18, f19;
    uint32_t order;  // position in its slot, from 1
    uint32_t f20;
};
// UI_MSG_TOURNAMENT_NOTICE's payload; all zeros withdraws the notice.
struct MissionTournamentNotice {
    const char16_t* text;
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t seconds;
};
const MissionTournament* MissionCliGetTournament(uint32_t id);
// The tournaments in id order: start with *iterator 0; null after the last.
const MissionTournament* MissionCliNextTournament(uint32_t* iterator);
uint32_t MissionCliGetTournamentCount();
uint32_t MissionCliGetTournamentKind(uint32_t tournamentId);
const MissionBracketEntry* MissionCliGetBracketEntry(uint32_t tournamentId, uint32_t slot, uint32_t index);
uint32_t MissionCliGetBracketEntryCount(uint32_t tournamentId, uint32_t slot);
// Asks for a slot's bracket: 0 when sent, else the milliseconds since the last request.
uint32_t MissionCliRefreshBracket(uint32_t tournamentId, uint32_t slot);
void MissionCliRefreshTournamentNotice();
// The party client's hold test and its lock-and-leader test (null: false).
void MissionCliSetTournamentPartyProcs(bool (*hold)(), bool (*lockLeader)());
// What the tournament window reads of a tournament's words: one mapping, used by every reader.
// Times are seconds since 2001-01-01 00:00 UTC.
struct MissionTournamentInfo {
    uint32_t tournamentId;
    uint32_t type;  // f19: 0 or 1
    uint32_t nameTextId;
    uint32_t descriptionTextId;  // f4; 100298: none
    uint32_t startTime;          // the time base plus the start offset
    uint32_t secondTime;         // f6
    uint32_t thirdTime;          // f7
    uint32_t stage;              // f9
    uint32_t stageCount;         // f10
    uint32_t figureA;            // f11
    uint32_t period;             // f12: 0 to 5
    uint32_t figureB;            // f13
    uint32_t instanceCount;      // f14
    uint32_t figureC;            // f15
    uint32_t ticketCount;        // f16
    uint32_t ticketType;         // f17
};
MissionTournamentInfo MissionTournamentGetInfo(const MissionTournament& record);
// The instance of the player's own entrant record in the tournament (its kind word), 0 for none.
uint32_t MissionCliGetTournamentOwnInstance(uint32_t tournamentId);
// A bracket entry read as a party of a tournament instance (the instance is the bracket slot).
struct MissionTournamentParty {
    const char16_t* name;
    const char16_t* tag;   // empty: no tag
    int32_t opponent;      // f4: another party's index in the slot, -1 for none
    uint32_t active;       // f5: 0 once the party is out of the current stage
    uint32_t stats[2][6];  // f6-f11, then f12-f17
    uint32_t rating;       // f18, 0: none
    uint32_t seed;         // f19, 0: none
    uint32_t result;       // f20
};
MissionTournamentParty MissionBracketEntryGetParty(const MissionBracketEntry& entry);

// ---- Map manifests and the mission cache ----
constexpr uint32_t MANIFEST_TYPES = 4;  // none
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr uint32_t MISSION_MASK_BYTES = 112;
constexpr uint32_t MISSION_CACHE_FILE_ID = 5;
constexpr uint32_t MISSION_CACHE_RIFF_TYPE = 4;
constexpr uint64_t MISSION_CACHE_PERIOD = 864000000000ull;  // one day in file-time units
// Bounds of what the server may send: one phase's bytes, the ids of one manifest, queued queries.
constexpr uint32_t MISSION_MANIFEST_BYTES_MAX = 0x10000;
constexpr uint32_t MISSION_MANIFEST_IDS_MAX = 0x10000;
constexpr uint32_t MISSION_QUERY_QUEUE_MAX = 1024;
// Decodes a manifest list (u16 count, u32 first id, then steps); false, ids emptied, for a list
// whose header or a step runs past the end or that holds too many ids.
bool MissionCliDecodeManifest(const uint8_t* data, uint32_t bytes, TArray<uint32_t>* ids);
// What the manifests ask of the content download and the composite models (null: nothing).
struct MissionDownloadOps {
    void (*files)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*callWhenDone)(void (*callback)(), bool idle);
    void (*callWhenDoneCancel)(void (*callback)());
    void (*cancelAll)();
    uint32_t (*isLoadingScreenActive)();
    // Appends the files of every composite part / of the listed composites.
    void (*compositeAllFiles)(TArray<uint32_t>* files);
    void (*compositeManifestFiles)(const uint32_t* composites, uint32_t count, TArray<uint32_t>* files);
};
void MissionCliSetDownloadOps(const MissionDownloadOps* ops);
void MissionCliCancelManifest();
void MissionCliRestartCache();
// The completion of a manifest download.
void MissionCliOnManifestDone();
// The skill file set: every non-zero art file id of the skill table (a row's two image files and
// its further file id), built once per context when the game link comes up. Files of a game map's
// manifests that are in it reach the interface, once the map's type 0 manifest is done, as
// UI_MSG_SKILL_ICONS_PRELOAD.
void MissionCliBuildSkillFiles();
bool MissionCliIsSkillFile(uint32_t fileId);
// Three files per skill row; repeats beyond that are dropped.
constexpr uint32_t MISSION_SKILL_FILES_PENDING_MAX = 3 * 3436;
struct MissionSkillIconsPreload {
    uint32_t count;
    const uint32_t* fileIds;
};

// ---- Map effects and music the server orders ----
constexpr uint32_t MISSION_MUSIC_LAST = 22;
constexpr uint32_t MISSION_FIREWORK_FILES = 6;
// What the effect rows call on the map and the music (null: nothing).
struct MissionEffectOps {
    void (*fadeEnvironment)(uint32_t environment, uint32_t mode, float seconds);
    // Archive paths of the six firework files, and the mode (0 or 1).
    void (*fireworksStart)(const char16_t* const (&paths)[MISSION_FIREWORK_FILES], uint32_t mode);
    void (*fireworksStop)();
    void (*musicTheme)(uint32_t music);
};
// The current map's fade and fireworks; no music theme.
const MissionEffectOps& MissionCliEffectOpsDefault();
// Null restores the defaults.
void MissionCliSetEffectOps(const MissionEffectOps* ops);

// ---- Character summary record ----
// The small record the login server keeps with each character for the character list. The bytes
// (version 8, little-endian): u16 version, u16 map id, u32 summary value (the location tag of
// message 427), u32 appearance, 16 bytes of guild block, u32 flags, u8 item count (at most 5),
// 4 reserved bytes, then 5 bytes per item (u16 id, u16 value, u8 byte): 37 + 5 n bytes. Versions
// 3 to 7 are upgraded one step at a time on reading.
constexpr uint32_t MISSION_SUMMARY_VERSION = 8;
constexpr uint32_t MISSION_SUMMARY_ITEMS = 5;
constexpr uint32_t MISSION_SUMMARY_HEADER_BYTES = 37;
constexpr uint32_t MISSION_SUMMARY_ITEM_BYTES = 5;
constexpr uint32_t MISSION_SUMMARY_MAX_BYTES =
    MISSION_SUMMARY_HEADER_BYTES + MISSION_SUMMARY_ITEMS * MISSION_SUMMARY_ITEM_BYTES;

// The decoded form, 31 words in this order; the encoder takes the same form.
struct MissionSummary {
    uint32_t appearance;
    uint32_t chapter;  // flags bits 0-3
    uint32_t guild[4];
    uint32_t itemCount;
    uint32_t itemId[MISSION_SUMMARY_ITEMS];
    uint32_t itemValue[MISSION_SUMMARY_ITEMS];
    uint32_t itemByte[MISSION_SUMMARY_ITEMS];
    uint32_t level;  // flags bits 4-8
    uint32_t mapId;
    uint32_t summaryValue;
    uint32_t pvp;        // flags bit 9
    uint32_t secondary;  // flags bits 10-13
    uint32_t flag14;
    uint32_t flag16;
    uint32_t flag15;
    uint32_t flag17;
};
static_assert(sizeof(MissionSummary) == 31 * 4);

// Appends the version-8 bytes; every field is masked to its width and at most 5 items are kept.
void MissionCliEncodeSummary(const MissionSummary& summary, TArray<uint8_t>* bytes);
// False for fewer than 2 bytes, a version above 8 or below 3, bytes too short for their version
// or an item count above 5. converted tells that a version 3 record was upgraded (set as soon as
// its upgrade starts).
bool MissionCliDecodeSummary(uint32_t size, const void* bytes, MissionSummary* decoded, bool* converted);
// One upgrade step: appends the next version's bytes of a record of the step's version.
bool MissionCliSummaryUpgrade(uint32_t version, uint32_t size, const void* bytes, bool* converted,
                              TArray<uint8_t>* next);

struct MsgSendDef;
struct MsgRecvDef;
// The mission message table as the game link registers it (and a test server answers it).
const MsgSendDef* MissionCliSendRows(uint32_t* count);
const MsgRecvDef* MissionCliRecvRows(uint32_t* count);
