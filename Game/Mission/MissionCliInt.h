// Inside the mission client: its context and the receive handlers that the mission message
// table points to.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Mission/MissionCli.h"

#include <string>

// Sub-records that other parts of the mission client keep in the context: travel and link,
// manifests and the mission cache, clock and score timers, configuration values, progress bars,
// teams, the observer list, tournaments and feat lists. Each is made with the context, emptied by
// every reset and freed with the context, through the hooks its part adds.
enum MissionCliPartId : uint32_t {
    MISSION_PART_TOURNAMENTS,
    MISSION_PART_CLOCK,
    MISSION_PART_CONFIG,
    MISSION_PART_MANIFEST,
    MISSION_PART_FEATS,
    MISSION_PART_TRAVEL,
    MISSION_PART_OBSERVE,
    MISSION_PART_MISSION_CACHE,
    MISSION_PART_PROGRESS,
    MISSION_PART_SCORE_TIMERS,
    MISSION_PART_SKILL_FILES,
    MISSION_PART_TEAMS,
    MISSION_PARTS
};

struct MissionCliContext {
    void* part[MISSION_PARTS];
    uint8_t playerKey[MISSION_PLAYER_KEY_BYTES];
    char16_t playerName[MISSION_PLAYER_NAME_CHARS];
    uint32_t noticeNumber;
    uint32_t stateFlags;
    int32_t district;
    uint32_t districtLanguage;
    uint32_t mapId;
    uint32_t ownMapId;
    uint32_t map;
    uint32_t ownMap;
    uint32_t observeRequestTime;
    bool observePending;  // a request to watch a game waits for the server's answer
    TArray<char16_t> textBuffer;
    bool textDropped;  // the text being collected lost characters past the limit
    uint32_t playerFlags;
    uint32_t playerId;
    int64_t clockOffset;
    uint32_t summaryValue;
    char16_t accountName[MISSION_ACCOUNT_NAME_CHARS];
    // The account's content access by chapter bit; every chapter until the server says otherwise.
    uint32_t accessMask = ~0u;
    uint32_t accessMaskB = ~0u;
};

// The hooks of one sub-record; any may be null. They run with the context's property context
// current.
struct MissionCliPartHooks {
    void (*create)(MissionCliContext* context);
    void (*reset)(MissionCliContext* context);
    void (*destroy)(MissionCliContext* context);
};
// Start-up initialisers of the parts call it, before any property context exists.
void MissionCliSetPartHooks(MissionCliPartId part, const MissionCliPartHooks& hooks);

MissionCliContext* MissionCliGetContext();

// A part whose sub-record is a T in the context's slot: made with the context, T::Reset by every
// reset, freed with the context.
template <class T, MissionCliPartId ID>
unsigned MissionCliAddPart() {
    MissionCliSetPartHooks(ID,
                           {[](MissionCliContext* context) { context->part[ID] = new T(); },
                            [](MissionCliContext* context) { static_cast<T*>(context->part[ID])->Reset(); },
                            [](MissionCliContext* context) {
                                delete static_cast<T*>(context->part[ID]);
                                context->part[ID] = nullptr;
                            }});
    return ID;
}
template <class T, MissionCliPartId ID>
T& MissionCliPart() {
    return *static_cast<T*>(MissionCliGetContext()->part[ID]);
}

// ---- Travel and the game-server link ----
constexpr uint32_t MISSION_SERVER_BLOCK_BYTES = 24;
// The arguments of the running or last game-server connect request.
struct MissionConnect {
    uint32_t gameTypeWord;
    uint32_t mapId;
    uint32_t arrivalFlag;
    uint8_t serverBlock[MISSION_SERVER_BLOCK_BYTES];
    uint32_t value;
    uint32_t guildValue;  // not kept in the reconnect record
    uint32_t entryFlag;
};
// A travel order held back while a connect request runs.
struct MissionTravelOrder {
    MissionConnect connect;
};
// The game in play was left as the next game's connect began; its link's close, which the game
// client tells later (on a loaded machine after the next game's first messages), is owed and
// changes nothing when it comes.
constexpr uint32_t MISSION_STATE_CLOSE_OWED = 0x400;

constexpr uint32_t TRAVEL_KIND_ENTER = 1;
constexpr uint32_t TRAVEL_KIND_JOIN = 2;
constexpr uint32_t TRAVEL_KIND_MAP = 3;
struct MissionLastTravel {
    uint32_t kind;  // 0: none
    uint32_t gameTypeWord;
    uint32_t mapId;
    uint8_t target[16];
    int32_t territory;
    uint32_t districtNumber;
    int32_t language;
    uint32_t enterFlag;
};
struct MissionTravel {
    MissionConnect connect;
    MissionConnect heldTravel;
    MissionLastTravel lastTravel;
    // The travel and link state outlives the map's reset: the link closes after it.
    void Reset() {}
};
MissionTravel& MissionCliTravel();

// The reconnect record: what a restarted client needs to rejoin its game server.
constexpr uint32_t MISSION_RECONNECT_FILE_ID = 11;
constexpr uint32_t MISSION_RECONNECT_BYTES = 73;
constexpr uint32_t MISSION_RECONNECT_VERSION = 1;
constexpr uint32_t MISSION_RECONNECT_VALID_MINUTES = 10;
struct MissionReconnectRecord {
    MissionConnect connect;  // guildValue 0
    uint8_t playerKey[MISSION_PLAYER_KEY_BYTES];
};
void MissionCliEncodeReconnectRecord(const MissionReconnectRecord& record, uint32_t buildId, uint32_t minutes,
                                     uint8_t (&out)[MISSION_RECONNECT_BYTES]);
// True for a record of this build, intact, written at most ten minutes before nowMinutes (and
// not after it); any other reads as all zeros.
bool MissionCliDecodeReconnectRecord(const void* data, uint32_t bytes, uint32_t buildId, uint32_t nowMinutes,
                                     MissionReconnectRecord* record);
// Writes the record of the current connect when it arrived at a map and is no alternative
// session; else deletes it.
void MissionCliWriteReconnectRecord();
// The stored record of this build and the current minute (zeros and false when none is valid).
bool MissionCliReadReconnectRecord(MissionReconnectRecord* record);

// Travel: the game-client notifications (the posted event's data) and the server's travel rows.
void MissionCliOnGameNotice(uint32_t code, const void* data, uint32_t bytes);
bool MissionCliRecvTravelOrder(const void* record, void* param);       // 421
bool MissionCliRecvErrorRedirect(const void* record, void* param);     // 401 {u16 map id}
bool MissionCliRecvMapLoad(const void* record, void* param);           // 420
bool MissionCliRecvMapLoadInSession(const void* record, void* param);  // 405
bool MissionCliRecvAltSession(const void* record, void* param);        // 393
bool MissionCliRecvInMap(const void* record, void* param);             // 398
void MissionCliLanguageReport();

// Reads a caption of a received record: empty, or a coded string that passes its check. False
// (out emptied) for a text that fails.
bool MissionCliReadText(const void* record, uint32_t offset, uint32_t capacity, std::u16string* out);
// What message 409 runs after the map state changed: the report of the languages to the server,
// which the travel part adds (null: nothing).
void MissionCliSetLanguageReportProc(void (*proc)());
void MissionCliRunLanguageReport();

// Where message 366 asks whether the map's path data matches the server's (null: the map core;
// tests put a map of their own in its place).
void MissionCliSetPathCheckProc(bool (*proc)());

// The current property context's mission context.
MissionCliContext* MissionCliGetContext();

// ---- Receive handlers ----
bool MissionCliRecvPlayerRights(const void* record, void* param);  // 366 {u8 rights}
bool MissionCliRecvPlayerName(const void* record, void* param);    // 381 {wstring<20 name}
bool MissionCliRecvNoticeNumber(const void* record, void* param);  // 391 {u32 n}
// 409 {u32 player id, u16 map id, u8 map kind, u32 district, u8 district language, u8 observe}
bool MissionCliRecvMapInfo(const void* record, void* param);
// The map information that 409 and 420 open with: why it is unusable (null: usable), and storing it.
const char* MissionCliCheckMapInfo(const void* record);
void MissionCliApplyMapInfo(const void* record);
bool MissionCliRecvSummaryValue(const void* record, void* param);  // 427 {u32 value}
bool MissionCliRecvTextPart(const void* record, void* param);      // 431 {wstring<122 text}
bool MissionCliRecvTextNotice(const void* record, void* param);    // 378 {u8 good}
bool MissionCliRecvServerText(const void* record, void* param);    // 379 {}
bool MissionCliRecvDistrict(const void* record, void* param);      // 432 {u32 district}
// Mission clock and score timers.
bool MissionCliRecvClockStop(const void* record, void* param);         // 382 {}
bool MissionCliRecvClockUpdate(const void* record, void* param);       // 383 {u32 elapsed}
bool MissionCliRecvClockStart(const void* record, void* param);        // 384 {text, u8 flags, u32, u32}
bool MissionCliRecvClockPause(const void* record, void* param);        // 385 {u32 elapsed}
bool MissionCliRecvClockText(const void* record, void* param);         // 386 {text, u8 flag}
bool MissionCliRecvScoreTimerSet(const void* record, void* param);     // 422
bool MissionCliRecvScoreTimerRemove(const void* record, void* param);  // 423 {u8 index}
bool MissionCliRecvScoreTimerRun(const void* record, void* param);     // 424 {u8 index, u32}
bool MissionCliRecvScoreTimerHold(const void* record, void* param);    // 425 {u8 index, u32 elapsed}
// Configuration values.
bool MissionCliRecvConfigNumber(const void* record, void* param);  // 387 {name, u32}
bool MissionCliRecvConfigText(const void* record, void* param);    // 388 {name, text}
bool MissionCliRecvConfigValue(const void* record, void* param);   // 389 {name, u32}
// Progress bars.
bool MissionCliRecvProgressAdd(const void* record, void* param);     // 416
bool MissionCliRecvProgressRemove(const void* record, void* param);  // 417 {u8 id}
bool MissionCliRecvProgressUpdate(const void* record, void* param);  // 418
bool MissionCliRecvProgressText(const void* record, void* param);    // 419
// Feat lists.
bool MissionCliRecvFeatRecord(const void* record, void* param);    // 402
bool MissionCliRecvFeatListDone(const void* record, void* param);  // 403 {u16 list, u8 sub-id}
// Observer game list.
bool MissionCliRecvObservableGame(const void* record, void* param);  // 413
bool MissionCliRecvObserveListEnd(const void* record, void* param);  // 414 {}
// The server answered a request to watch a game (a map change, or a list that did not take it):
// the interface hears it once.
void MissionCliObserveRequestAnswered();
// Teams and parties.
bool MissionCliRecvPartyAdd(const void* record, void* param);      // 429
bool MissionCliRecvPartyAccount(const void* record, void* param);  // 428
bool MissionCliRecvPartyGuild(const void* record, void* param);    // 430
bool MissionCliRecvTeamNotice(const void* record, void* param);    // 400 {u8 type, u32 token}
// Tournaments.
bool MissionCliRecvTournBatchBegin(const void* record, void* param);  // 367
bool MissionCliRecvTournBatchEnd(const void* record, void* param);    // 368
bool MissionCliRecvTournAdd(const void* record, void* param);         // 369
bool MissionCliRecvTournRemove(const void* record, void* param);      // 370
bool MissionCliRecvTournClear(const void* record, void* param);       // 371
bool MissionCliRecvTournReplace(const void* record, void* param);     // 372
bool MissionCliRecvEntrantAdd(const void* record, void* param);       // 373
bool MissionCliRecvEntrantRemove(const void* record, void* param);    // 374
bool MissionCliRecvEntrantUpdate(const void* record, void* param);    // 375
bool MissionCliRecvBracketEntry(const void* record, void* param);     // 376
bool MissionCliRecvBracketCommit(const void* record, void* param);    // 377
// Manifests and the mission cache.
bool MissionCliRecvManifestPhase(const void* record, void* param);     // 408 {u8 phase}
bool MissionCliRecvManifestData(const void* record, void* param);      // 406 {count, bytes}
bool MissionCliRecvManifestDownload(const void* record, void* param);  // 407
bool MissionCliRecvManifestVersions(const void* record, void* param);  // 415
// The query walk that message 398 starts in an outpost.
void MissionCliStartQueryWalk();
// Rows without state of their own.
bool MissionCliRecvCharacterCreated(const void* record, void* param);  // 392
bool MissionCliRecvMapReady(const void* record, void* param);          // 394
bool MissionCliRecvCreateFailed(const void* record, void* param);      // 395 {u32 code}
bool MissionCliRecvServerByte(const void* record, void* param);        // 396 {u8}
bool MissionCliRecvServerSwitch(const void* record, void* param);      // 404 {u8}
bool MissionCliRecvServerStats(const void* record, void* param);       // 410 {f32 load, u32 count}
bool MissionCliRecvSummaryRequest(const void* record, void* param);
bool MissionCliRecvFadeEnvironment(const void* record, void* param);  // 399
bool MissionCliRecvMusic(const void* record, void* param);            // 411 {u16 music}
bool MissionCliRecvFireworks(const void* record,
                             void* param);  // 426 {u8 mode}    // 433 {u16 map, u8 kind, u32}

// Sends on the game connection, or on the connection that tests put in its place (null: the game
// connection again).
void MissionCliSend(const CCliRecord& message);
void MissionCliSetSendConn(CMsgConn* conn);

constexpr uint32_t MISSION_TEXT_PART_CHARS = 122;
