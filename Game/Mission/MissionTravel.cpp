// Map travel and the game-server link: the travel requests to the login server, the connect to
// the game server its reply names, the game client's notifications, the map loads, the language
// report that completes the entry, and the leave-game step when the link closes.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Game/Const/Const.h"
#include "Game/Lang/Lang.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionTravelDetail {

// The low five bits of a game type word are the type. A word of 0x25 gives type 5, and the whole
// word still goes to the server.
constexpr uint32_t GAME_TYPE_MASK = 0x1F;
constexpr uint32_t END_CODE_CANCELLED = 1;
constexpr uint32_t END_CODE_RECONNECT = 7;
constexpr uint32_t TRAVEL_RESULT_OK = 0;
constexpr uint32_t TRAVEL_RESULT_SILENT = 1;
constexpr uint32_t TRAVEL_RESULT_NO_DESTINATION = 20;
constexpr uint32_t CANCEL_TRAVEL = 15;
constexpr uint32_t CANCEL_CONNECT = 16;
constexpr uint32_t PREF_TEXT_LANGUAGE = 10;
constexpr uint32_t PREF_AUDIO_LANGUAGE = 11;
// Inclusive: 0 to 10 pass the range tests, 11 and above do not.
constexpr uint32_t LANGUAGE_LAST = 10;
constexpr uint32_t SEND_ALT_REPORT = 137;
constexpr uint32_t SEND_MAP_UNUSABLE = 140;
constexpr uint32_t SEND_MAP_LOADED = 144;
constexpr uint32_t SEND_LANGUAGES = 145;
constexpr uint32_t SEND_TEXT_LANGUAGE = 148;
constexpr uint32_t SEND_AUDIO_LANGUAGE = 149;
constexpr float ROTATION_SCALE = 3.1415927f;

void GameRequestTravel(uint32_t gameTypeWord, uint32_t mapId, uint32_t districtNumber, uint32_t territory,
                       const char16_t* name, const uint8_t (&key)[16], const uint8_t (&target)[16],
                       uint32_t language) {
    GcGameRequestServer(gameTypeWord, mapId, districtNumber, territory, name, key, target, language);
}

// Declared early because kGameOps takes their addresses, while their bodies need s_timerProc,
// which comes later.
void GameAddTimer(float seconds, void (*proc)());
void GameRemoveTimer(void (*proc)());

void GameLanguagePrefs(uint32_t* text, uint32_t* audio) {
    *text = PrefGetValue(PREF_TEXT_LANGUAGE);
    *audio = PrefGetValue(PREF_AUDIO_LANGUAGE);
}

void GameDisconnect() {
    GcGameDisconnect(0);
}

// Entries are matched by position, so their order must follow the members of MissionLinkOps. A
// swap of two entries with the same signature would still compile.
const MissionLinkOps kGameOps = {
    GcGameRequestDefaultServer, GameRequestTravel,   GcGameConnect, GcCancelRequest, GameDisconnect,
    GcSetCurrentTerritory,      GcGetGameClientGuid, EvtSetMapId,   GameAddTimer,    GameRemoveTimer,
    GameLanguagePrefs,
};
// Never null, so callers use the table without a test. Single entries are not tested either,
// except disconnect.
const MissionLinkOps* s_ops = &kGameOps;
// Slots without an initialiser start as null, and LeaveGame skips them.
void (*s_leaveProcs[MISSION_LEAVE_STEPS])() = {MissionCliCancelManifest};
uint32_t (*s_guildLinkValue)();
void (*s_guildRefresh)();
void (*s_guildLinkUp)();

// Event timers carry a plain procedure in their parameter's place.
void (*s_timerProc)();
void OnTimer(const EvtHeader*, const void*) {
    if (s_timerProc)
        s_timerProc();
}
// One slot holds the procedure for every timer added here, so a timer with a second procedure
// would also change what the first one calls. RefreshRecord is the only procedure passed in.
void GameAddTimer(float seconds, void (*proc)()) {
    s_timerProc = proc;
    EvtTimerAdd(seconds, OnTimer, 0);
}
// The argument is ignored: the event timer is found by OnTimer and parameter 0, the pair it was
// added with.
void GameRemoveTimer(void (*)()) {
    EvtTimerRemove(OnTimer, 0);
}

MissionTravel& Travel() {
    return MissionCliTravel();
}

// Copies the bytes because a payload need not be aligned. There is no bounds check here;
// MissionCliOnGameNotice has compared the length before a handler reads.
uint32_t Dword(const uint8_t* data, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
}

// Reinterprets the bits and does not convert the number: 0x3F800000 reads as 1.0. A NaN or
// infinity can come out, which ReadMapLoad tests for.
float FloatAt(const void* record, uint32_t offset) {
    const uint32_t bits = CliMsgDword(record, offset);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The block holds the family at 0, the port at 2, the address at 4 and the padding from 8. Bytes
// are copied in the order they came, with no swap.
NetAddr AddrOf(const uint8_t (&block)[MISSION_SERVER_BLOCK_BYTES]) {
    NetAddr addr;
    std::memcpy(&addr.family, block, 2);
    std::memcpy(&addr.port, block + 2, 2);
    std::memcpy(&addr.address, block + 4, 4);
    std::memcpy(addr.zero, block + 8, sizeof(addr.zero));
    return addr;
}

// The lookup result is used without a null test, so callers compare mapId with MISSIONS first.
bool ArrivesAt(uint32_t mapId) {
    const uint32_t type = ConstMissionGetClientData(mapId)->type;
    return type == 2 || type == 14 || type == 18;
}

void LeaveGame();
void RefreshRecord();

// The game in play is left as the next game's connect begins, before any message of the next game
// can be taken: its link's close comes later, and can come after the next game's first messages
// (its inventory, its party), which a leave then would throw away. What that close would do is
// done here, as for a link the client closed itself; the close itself is owed and does nothing.
void LeaveForNextGame(MissionCliContext* context) {
    // The flag stands for a running refresh timer, so both go together. Left running, the timer
    // would write again the record deleted below.
    if (context->stateFlags & MISSION_STATE_RECONNECT_TIMER) {
        context->stateFlags &= ~MISSION_STATE_RECONNECT_TIMER;
        s_ops->removeTimer(RefreshRecord);
    }
    MissionCliDeleteReconnectRecord();
    // The interface reads the travel as busy: it ends the world left and keeps the load screen.
    context->stateFlags |= MISSION_STATE_CONNECTING;
    const uint32_t endCode = END_CODE_CANCELLED;
    // The interface hears of the close before LeaveGame resets the mission state, the same order
    // as in OnLinkClosed.
    FrameBroadcastMsg(UI_MSG_GAME_LINK_CLOSED, &endCode, nullptr);
    LeaveGame();
}

// Every way into a game ends here: a travel reply, a travel order, a held order and a reconnect.
// The announce value only goes to the interface, 0 for a reconnect and 1 for the others.
void Connect(const MissionConnect& request, uint32_t announce) {
    MissionCliContext* context = MissionCliGetContext();
    // The request may be the held travel, which the leave below clears.
    const MissionConnect next = request;
    // Worked out before the leave, while mapId and map still describe the game in play. It holds
    // only for a move to the same map id, from an outpost, with arrivalFlag 1.
    const bool staysInMap = MapIsCreated() && next.mapId == context->mapId &&
                            context->map == MISSION_MAP_OUTPOST && next.arrivalFlag == 1;
    const MissionGameConnecting connecting = {next.mapId, staysInMap ? 1u : 0u, announce};
    FrameBroadcastMsg(UI_MSG_GAME_CONNECTING, &connecting, nullptr);
    if (context->playerFlags & PLAYER_FLAG_CONNECTED) {
        LeaveForNextGame(context);
        // Set after the leave, so nothing the leave does to the flags can lose it. OnLinkClosed
        // uses it up on the old link's close.
        context->stateFlags |= MISSION_STATE_CLOSE_OWED;
    }
    // Needed on both paths: without a game in play nothing has set it yet. While it is set, new
    // travel orders are held and a cancel can reach the connect.
    context->stateFlags |= MISSION_STATE_CONNECTING;
    MissionConnect& connect = Travel().connect;
    connect = next;
    // Read at connect time, in place of any guildValue the request carried. Without a guild
    // procedure it is 0.
    connect.guildValue = s_guildLinkValue ? s_guildLinkValue() : 0;
    s_ops->setMapId(next.mapId);
    s_ops->connect(connect.gameTypeWord, connect.mapId, AddrOf(connect.serverBlock), connect.value,
                   connect.guildValue, connect.entryFlag);
}

// The words pointer must have sizeof(payload.words) readable bytes behind it, because that many
// are copied whatever the result is.
void BroadcastResult(uint32_t result, const uint8_t* words, uint32_t extra) {
    MissionConnectResult payload = {result, {}, extra};
    std::memcpy(payload.words, words, sizeof(payload.words));
    FrameBroadcastMsg(UI_MSG_GAME_CONNECT_RESULT, &payload, nullptr);
}

// The manifest step runs before MissionCliReset, the other steps after it in the order of their
// enum values. The connected flag goes last, and with it cleared a later close does not leave a
// second time.
void LeaveGame() {
    if (s_leaveProcs[MISSION_LEAVE_MANIFEST])
        s_leaveProcs[MISSION_LEAVE_MANIFEST]();
    MissionCliReset();
    for (uint32_t step = MISSION_LEAVE_ACCOUNT; step < MISSION_LEAVE_STEPS; ++step)
        if (s_leaveProcs[step])
            s_leaveProcs[step]();
    MissionCliGetContext()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// Adds its own timer again after each write, so the record stays fresh until removeTimer is
// called. A direct call both writes the first record and starts the cycle.
void RefreshRecord() {
    MissionCliWriteReconnectRecord();
    s_ops->addTimer(MISSION_RECONNECT_REFRESH_SECONDS, RefreshRecord);
}

void OnTravelReply(const uint8_t* data) {
    MissionCliContext* context = MissionCliGetContext();
    // Cleared for every result, since the request is answered and MissionCliCancelTravel must not
    // cancel it any more.
    context->stateFlags &= ~(MISSION_STATE_TRAVEL_REQUESTED | MISSION_STATE_TRAVEL_CANCELED);
    const uint32_t result = Dword(data, 0);
    const MissionLastTravel& last = Travel().lastTravel;
    if (result == TRAVEL_RESULT_OK) {
        MissionConnect request = {};
        request.gameTypeWord = Dword(data, 4);
        request.mapId = Dword(data, 8);
        // Must come before ArrivesAt, which looks the map up.
        if (request.mapId >= MISSIONS) {
            LogMsg(LOG_ERROR, "Travel reply for map %u, which does not exist", request.mapId);
            return;
        }
        request.arrivalFlag = ArrivesAt(request.mapId) ? 1 : 0;
        std::memcpy(request.serverBlock, data + 56, MISSION_SERVER_BLOCK_BYTES);
        request.value = Dword(data, 80);
        // Set only when the last request was MissionCliRequestEnter(true), because the other
        // requests clear lastTravel first.
        request.entryFlag = last.enterFlag;
        Connect(request, 1);
        return;
    }
    // Falls back once to a request with map id 0. That request replaces lastTravel with a map kind
    // and map id 0, so a second result 20 fails this test and is broadcast instead of looping. An
    // enter request has map id 0 too and is not redirected.
    if (result == TRAVEL_RESULT_NO_DESTINATION && (last.kind == TRAVEL_KIND_JOIN || last.mapId)) {
        MissionCliRequestTravel(MISSION_REDIRECT_GAME_TYPE, 0, MISSION_TERRITORY_CURRENT, 0, -1);
        return;
    }
    if (result == TRAVEL_RESULT_SILENT)
        return;
    BroadcastResult(result, data + 56, Dword(data, 12));
}

void OnConnectResult(const uint8_t* data) {
    MissionCliContext* context = MissionCliGetContext();
    // Cleared before the held order is looked at, because Connect sets the connecting flag again
    // for the next link.
    context->stateFlags &= ~(MISSION_STATE_CONNECTING | MISSION_STATE_CONNECT_CANCELED);
    const uint32_t result = Dword(data, 0);
    if (result == 0) {
        ASSERT(!(context->playerFlags & PLAYER_FLAG_CONNECTED));
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        // The guild client asks again for what a new game server knows of the player's guild.
        if (s_guildLinkUp)
            s_guildLinkUp();
        MissionCliBuildSkillFiles();
    }
    BroadcastResult(result, data + 12, 0);
    // A travel order that came while connecting goes now, whatever this result was.
    if (context->stateFlags & MISSION_STATE_TRAVEL_HELD) {
        // Cleared before Connect, or the result of that connect would find it set and start the
        // same order again. If the link just came up, Connect leaves that game first. The language
        // report then waits for the next result.
        context->stateFlags &= ~MISSION_STATE_TRAVEL_HELD;
        Connect(Travel().heldTravel, 1);
        return;
    }
    // Set after a failed connect as well. The report still needs MISSION_STATE_MAP_KNOWN before
    // anything is sent.
    context->stateFlags |= MISSION_STATE_LINK_SETTLED;
    MissionCliLanguageReport();
}

void OnLinkClosed(const uint8_t* data) {
    MissionCliContext* context = MissionCliGetContext();
    // Tested before anything else, because the flags, the timer and the record may already belong
    // to the next game.
    if (context->stateFlags & MISSION_STATE_CLOSE_OWED) {
        // The close of the game left as the next one's connect began: that leave did all of it.
        context->stateFlags &= ~MISSION_STATE_CLOSE_OWED;
        LogMsg(LOG_DEBUG, "The link of the game left closed");
        return;
    }
    context->stateFlags |= MISSION_STATE_LINK_SETTLED;
    const uint32_t endCode = Dword(data, 0);
    const bool timer = context->stateFlags & MISSION_STATE_RECONNECT_TIMER;
    // The record survives only end code 7 with the refresh timer running, that is after
    // MissionCliRecvInMap. Code 7 before that point, or any other code, deletes it.
    if (endCode == END_CODE_RECONNECT && timer)
        MissionCliWriteReconnectRecord();
    else
        MissionCliDeleteReconnectRecord();
    if (timer) {
        context->stateFlags &= ~MISSION_STATE_RECONNECT_TIMER;
        s_ops->removeTimer(RefreshRecord);
    }
    FrameBroadcastMsg(UI_MSG_GAME_LINK_CLOSED, &endCode, nullptr);
    // A link that closes before its connect succeeded has no game to leave, so only the broadcast
    // is made.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED)
        LeaveGame();
}

void OnGameEvent(const EvtHeader* header, const void* payload) {
    if (header->id != EVENT_POSTED || header->bytes < sizeof(EvtPosted))
        return;
    // Copied out because the payload need not be aligned. The notice's own bytes follow directly
    // after this header.
    EvtPosted posted;
    std::memcpy(&posted, payload, sizeof(posted));
    MissionCliOnGameNotice(posted.postedId, static_cast<const uint8_t*>(payload) + sizeof(EvtPosted),
                           posted.bytes);
}

// The map part of 420 and 405: file id, position, an unused word, rotation, spawn value, and the
// server's time at timeOffset.
struct MapLoadFields {
    uint32_t fileId;
    float x;
    float y;
    uint32_t rotation;
    uint32_t spawnValue;
    uint64_t serverTime;
};

// The time has its own offset because 420 puts the player name before it. In 405 the part starts
// at 4: file id 4, x 8, y 12, rotation 20, spawn value 24, time 28. In 420 it starts at 28 and
// ends at 52, where the name begins. Returns false for file id 0 or a position that is not finite.
bool ReadMapLoad(const void* record, uint32_t at, uint32_t timeOffset, MapLoadFields* fields) {
    fields->fileId = CliMsgDword(record, at);
    fields->x = FloatAt(record, at + 4);
    fields->y = FloatAt(record, at + 8);
    fields->rotation = CliMsgDword(record, at + 16);
    fields->spawnValue = CliMsgDword(record, at + 20);
    std::memcpy(&fields->serverTime, static_cast<const uint8_t*>(record) + timeOffset,
                sizeof(fields->serverTime));
    return fields->fileId && CliMsgFloatOk(fields->x) && CliMsgFloatOk(fields->y);
}

// Sets the clock and asks the interface to load the map; 144 follows only a loaded 405.
void AskToLoadMap(const MapLoadFields& fields, bool inSession) {
    MissionCliSetServerTime(fields.serverTime);
    // A rotation of 255 is a full turn in radians: 0 gives 0, 51 gives 102 * pi / 255, about
    // 1.257, and 255 gives 2 pi.
    const float rotation = float(fields.rotation * 2) * ROTATION_SCALE / 255.0f;
    char16_t path[3];
    MakeArchiveFilePath(fields.fileId, path);
    // Three outcomes: still this value means nobody answered, 0 means the file was refused,
    // anything else means the map is loaded.
    uint32_t result = MISSION_MAP_LOAD_NO_ANSWER;
    // Carries pointers to path and result on this stack frame, so a receiver must not keep them
    // after the broadcast returns.
    const MissionMapLoad load = {
        path,   MissionCliGetMapId(), MissionCliGetMap(), fields.x, fields.y, rotation, fields.spawnValue,
        &result};
    FrameBroadcastMsg(UI_MSG_MAP_LOAD, &load, nullptr);
    if (result != MISSION_MAP_LOAD_NO_ANSWER && result != 0) {
        if (inSession) {
            uint8_t guid[16];
            s_ops->getClientGuid(guid);
            CCliRecord message(SEND_MAP_LOADED);
            message.Bytes(guid, sizeof(guid));
            MissionCliSend(message);
        }
        return;
    }
    // Only a loader that looked at the file and refused it makes its archive members go.
    if (result == 0) {
        FileId lowest = 0, highest = 0;
        // Only the two ends of the range are deleted, and an id of 0 is skipped. A failed delete
        // does not hold back message 140 below.
        if (fields.fileId && ArchiveFileGetIdRange(nullptr, fields.fileId, &lowest, &highest)) {
            for (const FileId id : {lowest, highest}) {
                if (!id)
                    continue;
                char16_t member[3];
                MakeArchiveFilePath(id, member);
                uint32_t error = 0;
                FileDelete(member, &error);
            }
        }
    } else {
        LogMsg(LOG_ERROR, "Map file %u: no loader answered", fields.fileId);
    }
    MissionCliSend(CCliRecord(SEND_MAP_UNUSABLE));
}

// The comma expression calls the setter during static initialisation and gives true to the
// constant. The order between source files is not fixed there, so the setter may rely only on
// state that needs no run-time construction.
[[maybe_unused]] const bool s_reportSet = (MissionCliSetLanguageReportProc(MissionCliLanguageReport), true);

}  // namespace MissionTravelDetail

// Null puts the game client's own table back. Only the pointer is kept, so the table must outlive
// its use.
void MissionCliSetLinkOps(const MissionLinkOps* ops) {
    MissionTravelDetail::s_ops = ops ? ops : &MissionTravelDetail::kGameOps;
}

// Replaces what the slot held, including the manifest step's initial procedure. Null turns the
// step off.
void MissionCliSetLeaveGameProc(MissionLeaveStep step, void (*proc)()) {
    ASSERT(step < MISSION_LEAVE_STEPS);
    MissionTravelDetail::s_leaveProcs[step] = proc;
}

// Sets all three at once, and each may be null. The first is read when a connect is prepared, the
// second runs before a reconnect, the third after a successful connect.
void MissionCliSetGuildProcs(uint32_t (*linkValue)(), void (*refreshOnReconnect)(), void (*linkUp)()) {
    MissionTravelDetail::s_guildLinkValue = linkValue;
    MissionTravelDetail::s_guildRefresh = refreshOnReconnect;
    MissionTravelDetail::s_guildLinkUp = linkUp;
}

void MissionCliOnGameNotice(uint32_t code, const void* data, uint32_t bytes) {
    using namespace MissionTravelDetail;
    if (code != GC_EVT_GAME_SERVER && code != GC_EVT_GAME_CONNECT && code != GC_EVT_GAME_LINK_CLOSED)
        return;
    uint32_t expected = 0;
    // The one length check for all three handlers, which then read at fixed offsets. A longer
    // notice is accepted.
    if (!GcEventPayloadBytes(code, &expected) || bytes < expected) {
        LogMsg(LOG_ERROR, "Game client notice %u of %u bytes ignored", code, bytes);
        return;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    if (code == GC_EVT_GAME_SERVER)
        OnTravelReply(in);
    else if (code == GC_EVT_GAME_CONNECT)
        OnConnectResult(in);
    else
        OnLinkClosed(in);
}

// The link result and the map news can come in either order. Each side sets its flag and calls
// this, and the call that finds both flags set sends the report.
void MissionCliLanguageReport() {
    using namespace MissionTravelDetail;
    MissionCliContext* context = MissionCliGetContext();
    constexpr uint32_t BOTH = MISSION_STATE_LINK_SETTLED | MISSION_STATE_MAP_KNOWN;
    if ((context->stateFlags & BOTH) != BOTH)
        return;
    if (context->stateFlags & MISSION_STATE_ALT_SESSION) {
        MissionCliSend(CCliRecord(SEND_ALT_REPORT));
        return;
    }
    uint32_t text = 0, audio = 0;
    s_ops->languagePrefs(&text, &audio);
    // The range test comes first, so a value above 10 is never passed to the language lookup. A
    // preference of 11, or one that is no text language, is reported as 0.
    if (text > LANGUAGE_LAST || !LangIsTextLanguage(int32_t(text)))
        text = 0;
    if (audio > LANGUAGE_LAST || !LangIsAudioLanguage(int32_t(audio)))
        audio = 0;
    CCliRecord message(SEND_LANGUAGES);
    message.Dword(text);
    message.Dword(audio);
    MissionCliSend(message);
}

void MissionCliRequestEnter(bool flag) {
    using namespace MissionTravelDetail;
    MissionCliGetContext()->stateFlags |= MISSION_STATE_TRAVEL_REQUESTED;
    // Written before the request goes out, because OnTravelReply reads it to judge the answer and
    // MissionCliRetryTravel to repeat it.
    Travel().lastTravel = {};
    Travel().lastTravel.kind = TRAVEL_KIND_ENTER;
    Travel().lastTravel.enterFlag = flag ? 1 : 0;
    s_ops->requestEnter();
}

void MissionCliRequestJoin(uint32_t gameTypeWord, const uint8_t (&target)[16]) {
    using namespace MissionTravelDetail;
    MissionCliContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_TRAVEL_REQUESTED;
    MissionLastTravel& last = Travel().lastTravel;
    // Clears the stored target before the argument is copied, so target must not refer to
    // lastTravel itself.
    last = {};
    last.kind = TRAVEL_KIND_JOIN;
    last.gameTypeWord = gameTypeWord;
    std::memcpy(last.target, target, sizeof(last.target));
    s_ops->requestTravel(gameTypeWord, 0, 0, uint32_t(MISSION_TERRITORY_CURRENT), context->playerName,
                         context->playerKey, target, uint32_t(-1));
}

void MissionCliRequestTravel(uint32_t gameTypeWord, uint32_t mapId, int32_t territory,
                             uint32_t districtNumber, int32_t language) {
    using namespace MissionTravelDetail;
    const uint32_t gameType = gameTypeWord & GAME_TYPE_MASK;
    // The mask lets through 0 to 31, so the type still needs this test. The word is logged before
    // the assert.
    if (gameType >= GAME_TYPES) {
        LogMsg(LOG_ERROR, "RedirectMission: %d %08x", mapId, gameTypeWord);
        ASSERT(gameType < GAME_TYPES);
    }
    MissionCliContext* context = MissionCliGetContext();
    context->stateFlags |= MISSION_STATE_TRAVEL_REQUESTED;
    MissionLastTravel& last = Travel().lastTravel;
    last = {};
    last.kind = TRAVEL_KIND_MAP;
    last.gameTypeWord = gameTypeWord;
    last.mapId = mapId;
    last.territory = territory;
    last.districtNumber = districtNumber;
    last.language = language;
    static const uint8_t s_noTarget[16] = {};
    // Negative territory and language values go out as their 32-bit pattern, so -1 becomes
    // 0xFFFFFFFF.
    s_ops->requestTravel(gameTypeWord, mapId, districtNumber, uint32_t(territory), context->playerName,
                         context->playerKey, s_noTarget, uint32_t(language));
}

void MissionCliRetryTravel() {
    // A copy, because each request clears lastTravel before it reads its arguments. With a
    // reference, MissionCliRequestJoin would copy a target that was just zeroed. After a redirect
    // in OnTravelReply, the redirect is what gets repeated.
    const MissionLastTravel last = MissionTravelDetail::Travel().lastTravel;
    switch (last.kind) {
        case TRAVEL_KIND_ENTER:
            MissionCliRequestEnter(last.enterFlag);
            break;
        case TRAVEL_KIND_JOIN:
            MissionCliRequestJoin(last.gameTypeWord, last.target);
            break;
        case TRAVEL_KIND_MAP:
            MissionCliRequestTravel(last.gameTypeWord, last.mapId, last.territory, last.districtNumber,
                                    last.language);
            break;
        default:
            break;
    }
}

namespace MissionTravelDetail {
// Cancels a connect at most once. The connecting flag stays set until the connect result arrives,
// so travel orders are still held until then.
void CancelConnect(MissionCliContext* context) {
    if ((context->stateFlags & MISSION_STATE_CONNECTING) &&
        !(context->stateFlags & MISSION_STATE_CONNECT_CANCELED)) {
        context->stateFlags |= MISSION_STATE_CONNECT_CANCELED;
        s_ops->cancel(CANCEL_CONNECT);
    }
}
}  // namespace MissionTravelDetail

// Covers both stages, the travel request and the connect, since either may be pending. The
// canceled flag stops a second cancel for the same request, and the reply clears it.
void MissionCliCancelTravel() {
    using namespace MissionTravelDetail;
    MissionCliContext* context = MissionCliGetContext();
    if ((context->stateFlags & MISSION_STATE_TRAVEL_REQUESTED) &&
        !(context->stateFlags & MISSION_STATE_TRAVEL_CANCELED)) {
        context->stateFlags |= MISSION_STATE_TRAVEL_CANCELED;
        s_ops->cancel(CANCEL_TRAVEL);
    }
    CancelConnect(context);
}

void MissionCliDisconnect() {
    using namespace MissionTravelDetail;
    CancelConnect(MissionCliGetContext());
    // A table set through MissionCliSetLinkOps may leave this entry null. The state is not cleaned
    // up here; that happens when the link's close is reported.
    if (s_ops->disconnect)
        s_ops->disconnect();
}

// Returns false when no record can be read, with nothing started. True means only that the connect
// began; its result comes later through OnConnectResult.
bool MissionCliReconnect() {
    MissionReconnectRecord record;
    if (!MissionCliReadReconnectRecord(&record))
        return false;
    if (MissionTravelDetail::s_guildRefresh)
        MissionTravelDetail::s_guildRefresh();
    MissionTravelDetail::Connect(record.connect, 0);
    return true;
}

void MissionCliStartGameEvents() {
    EvtRegister(EVENT_POSTED, MissionTravelDetail::OnGameEvent, 0);
}

void MissionCliStopGameEvents() {
    // With the handler gone, no later close notice can run the leave, so it is done here if a game
    // is in play.
    EvtUnregister(EVENT_POSTED, MissionTravelDetail::OnGameEvent);
    if (MissionCliIsConnected())
        MissionTravelDetail::LeaveGame();
    MissionCliDeleteReconnectRecord();
}

namespace MissionTravelDetail {
// A language above 10 does nothing at all, unlike the report, which falls back to 0. Without a
// game the message is skipped but the cache still restarts.
void SendLanguage(uint32_t id, uint32_t language) {
    if (language > LANGUAGE_LAST)
        return;
    if (MissionCliIsConnected()) {
        CCliRecord message(id);
        message.Dword(language);
        MissionCliSend(message);
    }
    // The cached manifests were of the other language.
    MissionCliRestartCache();
}
}  // namespace MissionTravelDetail

void MissionCliSetTextLanguage(uint32_t language) {
    MissionTravelDetail::SendLanguage(MissionTravelDetail::SEND_TEXT_LANGUAGE, language);
}

void MissionCliSetAudioLanguage(uint32_t language) {
    MissionTravelDetail::SendLanguage(MissionTravelDetail::SEND_AUDIO_LANGUAGE, language);
}

bool MissionCliRecvTravelOrder(const void* record, void*) {
    using namespace MissionTravelDetail;
    constexpr uint32_t AFTER_BLOCK = 4 + MISSION_SERVER_BLOCK_BYTES;
    MissionConnect order = {};
    std::memcpy(order.serverBlock, static_cast<const uint8_t*>(record) + 4, MISSION_SERVER_BLOCK_BYTES);
    order.gameTypeWord = CliMsgDword(record, AFTER_BLOCK);
    // Only the low byte counts, read as signed: 0xFF gives -1, 0xFE gives -2 and 0x02 gives 2.
    const int32_t territory = int8_t(uint8_t(CliMsgDword(record, AFTER_BLOCK + 4)));
    order.mapId = CliMsgDword(record, AFTER_BLOCK + 8);
    order.arrivalFlag = CliMsgDword(record, AFTER_BLOCK + 12);
    order.value = CliMsgDword(record, AFTER_BLOCK + 16);
    // Checked before setTerritory, so a refused order changes nothing.
    if (order.mapId >= MISSIONS)
        return CliMsgBad(record, "map id out of range");
    s_ops->setTerritory(uint32_t(territory));
    MissionCliContext* context = MissionCliGetContext();
    if (!(context->stateFlags & MISSION_STATE_CONNECTING)) {
        Connect(order, 1);
        return true;
    }
    // There is room for one order: a later one replaces the one held. OnConnectResult starts it
    // once the current connect is answered.
    context->stateFlags |= MISSION_STATE_TRAVEL_HELD;
    order.guildValue = s_guildLinkValue ? s_guildLinkValue() : 0;
    Travel().heldTravel = order;
    return true;
}

bool MissionCliRecvErrorRedirect(const void* record, void*) {
    const uint32_t mapId = CliMsgDword(record, 4);
    if (mapId >= MISSIONS)
        return CliMsgBad(record, "map id out of range");
    const bool flag = MissionTravelDetail::ArrivesAt(mapId);
    const uint32_t gameType = MsnGetGameType(flag, ConstMissionGetClientData(mapId)->type);
    // GAME_TYPES itself is the answer for no matching type. The redirect is then logged and
    // dropped, but the record still counts as handled.
    if (gameType == GAME_TYPES) {
        LogMsg(LOG_ERROR, "OnErrorRedirect: ms%d mp%d", mapId, flag ? 1 : 0);
        return true;
    }
    MissionCliRequestTravel(gameType, mapId, MISSION_TERRITORY_CURRENT, 0, -1);
    return true;
}

bool MissionCliRecvMapLoad(const void* record, void*) {
    constexpr uint32_t NAME_OFFSET = 52;
    // Both checks run before anything is applied, so a bad record leaves the map info and the
    // player name as they were.
    if (const char* reason = MissionCliCheckMapInfo(record))
        return CliMsgBad(record, reason);
    MissionTravelDetail::MapLoadFields fields;
    if (!MissionTravelDetail::ReadMapLoad(record, 28, NAME_OFFSET + MISSION_PLAYER_NAME_CHARS * 2, &fields))
        return CliMsgBad(record, "no map file or a position that is not finite");
    // Must precede AskToLoadMap, which takes the map id and map from the mission state and not
    // from its fields.
    MissionCliApplyMapInfo(record);
    MissionCliContext* context = MissionCliGetContext();
    CliMsgName(record, NAME_OFFSET, MISSION_PLAYER_NAME_CHARS, context->playerName,
               MISSION_PLAYER_NAME_CHARS);
    MissionTravelDetail::AskToLoadMap(fields, false);
    return true;
}

bool MissionCliRecvMapLoadInSession(const void* record, void*) {
    MissionTravelDetail::MapLoadFields fields;
    // This record brings no map info or name, so the load goes out with the map id and map already
    // in place.
    if (!MissionTravelDetail::ReadMapLoad(record, 4, 28, &fields))
        return CliMsgBad(record, "no map file or a position that is not finite");
    MissionTravelDetail::AskToLoadMap(fields, true);
    return true;
}

bool MissionCliRecvAltSession(const void*, void*) {
    // Both flags are set before the report, which then sends 137 without languages. If the link is
    // not settled yet, OnConnectResult sends it later.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ALT_SESSION | MISSION_STATE_MAP_KNOWN;
    MissionCliLanguageReport();
    return true;
}

bool MissionCliRecvInMap(const void*, void*) {
    MissionCliContext* context = MissionCliGetContext();
    if (context->map == MISSION_MAP_OUTPOST && !(context->playerFlags & PLAYER_FLAG_OBSERVER))
        MissionCliStartQueryWalk();
    // Marks the refresh timer as running, and RefreshRecord then writes the first record and
    // starts it. From here on a close with end code 7 keeps the record for MissionCliReconnect.
    context->stateFlags |= MISSION_STATE_RECONNECT_TIMER;
    MissionTravelDetail::RefreshRecord();
    return true;
}
