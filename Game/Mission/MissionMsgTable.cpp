// The mission client's share of the game-server protocol: 15 messages to the server (136 to 150)
// and 67 from it (366 to 433 but 380), registered once with the game link; and the handlers of
// the rows that keep no state of their own.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace MissionMsgTableDetail {

// B, W and D name different widths, yet the handlers read each of them from a four-byte slot of
// the decoded record, with the first field at offset 4. The fields W, W, D of row 399 therefore
// lie at 4, 8 and 12. Changing the order or kind of a field in a row moves the offsets its handler
// must use.
constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField AGENT_ID = MSG_FIELD_MAKE(MSG_FIELD_DWORD, 5, 0);
constexpr MsgField POSITION = MSG_FIELD_MAKE(MSG_FIELD_VEC2, 1, 0);
constexpr MsgField TEXT = MsgWstr(MISSION_TEXT_PART_CHARS);
constexpr MsgField NAME = MsgWstr(MISSION_PLAYER_NAME_CHARS);
constexpr MsgField CONFIG_NAME = MsgWstr(MISSION_CONFIG_NAME_CHARS);
// This limit serves twice: row 392 declares it to the decoder, and MissionCliRecvCharacterCreated
// checks the received count against it before passing the summary on.
constexpr uint32_t CHARACTER_SUMMARY_BYTES = 1024;
constexpr uint32_t MISSION_MASK_BYTES = 112;
constexpr uint32_t MANIFEST_DATA_BYTES = 1024;

// Pins the packed form of a field: the size sits from bit 8 upward and the kind in the low byte.
// MsgWstr(20) gives 0x1417, because 20 is 0x14 and the low byte is 0x17; MsgVarCount(112) gives
// 0x700B, because 112 is 0x70.
static_assert(MsgWstr(20) == 0x1417 && MsgBytes(8) == 0x805 && MsgVarCount(112) == 0x700B);
// Fields without a size use the low byte alone: AGENT_ID has 5 in its upper four bits and kind 0
// in the lower four, hence 0x50, and POSITION has 1 and 2, hence 0x12.
static_assert(AGENT_ID == 0x50 && POSITION == 0x12 && MsgStruct(8) == 0x80C && MSG_VARBLOB == 0x6);

// ---- To the server ----
constexpr MsgField kSend136[] = {136};
// The first element of each row is the message number, not a field, so a message without content
// still has a row of length one.
constexpr MsgField kSend137[] = {137};
constexpr MsgField kSend138[] = {138};
// MissionCliCreateCharacter appends the name, the eight bytes and the dword in just this order;
// the two must change together.
constexpr MsgField kSend139[] = {139, NAME, MsgBytes(8), D};
constexpr MsgField kSend140[] = {140};
constexpr MsgField kSend141[] = {141, W, B};
constexpr MsgField kSend142[] = {142, D};
constexpr MsgField kSend143[] = {143};
constexpr MsgField kSend144[] = {144, MsgBytes(16)};
constexpr MsgField kSend145[] = {145, B, B};
// A variable blob takes two entries: the count with its upper limit, then the blob itself.
constexpr MsgField kSend146[] = {146, MsgVarCount(MISSION_MASK_BYTES), MSG_VARBLOB};
constexpr MsgField kSend147[] = {147, W};
constexpr MsgField kSend148[] = {148, B};
constexpr MsgField kSend149[] = {149, B};
constexpr MsgField kSend150[] = {150, D, W, B};

// The argument must be the array itself, since arrsize takes the length from its type. That length
// includes the leading message number.
#define MISSION_ROW(fields) \
    { fields, arrsize(fields) }
constexpr MsgSendDef kSendRows[] = {
    MISSION_ROW(kSend136), MISSION_ROW(kSend137), MISSION_ROW(kSend138), MISSION_ROW(kSend139),
    MISSION_ROW(kSend140), MISSION_ROW(kSend141), MISSION_ROW(kSend142), MISSION_ROW(kSend143),
    MISSION_ROW(kSend144), MISSION_ROW(kSend145), MISSION_ROW(kSend146), MISSION_ROW(kSend147),
    MISSION_ROW(kSend148), MISSION_ROW(kSend149), MISSION_ROW(kSend150),
};
#undef MISSION_ROW
// Numbers 136 to 150 make 150 - 136 + 1 = 15 rows. The check covers the count alone, so a row
// listed twice in place of another would still compile.
static_assert(arrsize(kSendRows) == 15);

// ---- From the server ----
constexpr MsgField kTourn[] = {0, D, B, D, D, D, D, D, D, B, B, B, B, B, W, W, W, W, W, D, B, B, D, B};
constexpr MsgField kEntrant[] = {0, D, W, B, MsgWstr(64)};

constexpr MsgField kRecv366[] = {366, B};
constexpr MsgField kRecv367[] = {367};
constexpr MsgField kRecv368[] = {368};
// Rows 369 and 372 have the same fields in the same order, so one set of offsets fits both an
// added and a replacing record.
constexpr MsgField kRecv369[] = {369, D, B, D, D, D, D, D, D, B, B, B, B, B, W, W, W, W, W, D, B, B, D, B};
constexpr MsgField kRecv370[] = {370, D};
constexpr MsgField kRecv371[] = {371, D};
constexpr MsgField kRecv372[] = {372, D, B, D, D, D, D, D, D, B, B, B, B, B, W, W, W, W, W, D, B, B, D, B};
constexpr MsgField kRecv373[] = {373, D, W, B, MsgWstr(64)};
constexpr MsgField kRecv374[] = {374, D, W};
constexpr MsgField kRecv375[] = {375, D, W, B, MsgWstr(64)};
constexpr MsgField kRecv376[] = {376, W, MsgWstr(64), MsgWstr(6), W, B, B, B, B, W, W,
                                 B,   B, B,           B,          W, W, D, D, D, B};
constexpr MsgField kRecv377[] = {377, D, W, B};
constexpr MsgField kRecv378[] = {378, B};
constexpr MsgField kRecv379[] = {379};
constexpr MsgField kRecv381[] = {381, NAME};
constexpr MsgField kRecv382[] = {382};
constexpr MsgField kRecv383[] = {383, D};
constexpr MsgField kRecv384[] = {384, TEXT, B, D, D};
constexpr MsgField kRecv385[] = {385, D};
constexpr MsgField kRecv386[] = {386, TEXT, B};
constexpr MsgField kRecv387[] = {387, CONFIG_NAME, D};
constexpr MsgField kRecv388[] = {388, CONFIG_NAME, MsgWstr(MISSION_CONFIG_TEXT_CHARS)};
constexpr MsgField kRecv389[] = {389, CONFIG_NAME, D};
constexpr MsgField kRecv390[] = {390};
constexpr MsgField kRecv391[] = {391, D};
// Decoded, the key lies at 4, the name at 20, then the word and the blob count in four bytes each,
// then the blob. MissionCliRecvCharacterCreated relies on this layout.
constexpr MsgField kRecv392[] = {392,        MsgBytes(16), NAME, W, MsgVarCount(CHARACTER_SUMMARY_BYTES),
                                 MSG_VARBLOB};
constexpr MsgField kRecv393[] = {393};
constexpr MsgField kRecv394[] = {394};
constexpr MsgField kRecv395[] = {395, D};
constexpr MsgField kRecv396[] = {396, B};
constexpr MsgField kRecv397[] = {397, W};
constexpr MsgField kRecv398[] = {398};
constexpr MsgField kRecv399[] = {399, W, W, D};
constexpr MsgField kRecv400[] = {400, B, D};
constexpr MsgField kRecv401[] = {401, W};
// MsgStruct opens a repeated group: the fields after it describe one element, here a single name,
// and the number in it is the highest element count.
constexpr MsgField kRecv402[] = {402,
                                 W,
                                 B,
                                 B,
                                 B,
                                 D,
                                 MsgWstr(MISSION_FEAT_TITLE_CHARS),
                                 MsgStruct(MISSION_FEAT_NAMES),
                                 MsgWstr(MISSION_FEAT_NAME_CHARS)};
constexpr MsgField kRecv403[] = {403, W, B};
constexpr MsgField kRecv404[] = {404, B};
constexpr MsgField kRecv405[] = {405, D, POSITION, W, B, B, MsgBytes(8)};
constexpr MsgField kRecv406[] = {406, MsgVarCount(MANIFEST_DATA_BYTES), MSG_VARBLOB};
constexpr MsgField kRecv407[] = {407, B, W, D};
constexpr MsgField kRecv408[] = {408, B};
constexpr MsgField kRecv409[] = {409, AGENT_ID, W, B, D, B, B};
constexpr MsgField kRecv410[] = {410, D, D};
constexpr MsgField kRecv411[] = {411, W};
constexpr MsgField kRecv412[] = {412, TEXT};
// The nine number fields and the name after MsgStruct(2) form one team and repeat for each team
// sent. MissionCliRecvObservableGame steps through them with its own offsets, so a field added
// here must be added there too.
constexpr MsgField kRecv413[] = {413, D, W, W, B, B, B, MsgStruct(2), B, B, B, B, B, B, B, W, B, MsgWstr(48)};
constexpr MsgField kRecv414[] = {414};
constexpr MsgField kRecv415[] = {415, MsgStruct(16), W, D};
// The id, both texts and the five values are read by ReadTexts and ReadValues. Row 418 carries the
// id and the values without the texts, and row 419 the id and the texts without the values, which
// is why those readers are separate.
constexpr MsgField kRecv416[] = {416, B, TEXT, TEXT, B, D, D, D, D};
constexpr MsgField kRecv417[] = {417, B};
constexpr MsgField kRecv418[] = {418, B, B, D, D, D, D};
constexpr MsgField kRecv419[] = {419, B, TEXT, TEXT};
// This row joins the six fields of row 409 to those of row 405, with the name put in before the
// last eight bytes.
constexpr MsgField kRecv420[] = {420, AGENT_ID, W, B, D, B, B, D, POSITION, W, B, B, NAME, MsgBytes(8)};
constexpr MsgField kRecv421[] = {421, MsgBytes(24), D, B, W, B, D};
constexpr MsgField kRecv422[] = {422, B, B, D, TEXT, D, TEXT, D, B, B};
constexpr MsgField kRecv423[] = {423, B};
constexpr MsgField kRecv424[] = {424, B, D};
constexpr MsgField kRecv425[] = {425, B, D};
constexpr MsgField kRecv426[] = {426, B};
constexpr MsgField kRecv427[] = {427, D};
constexpr MsgField kRecv428[] = {428, W, D, D, NAME};
constexpr MsgField kRecv429[] = {429, W, D, B, B, B, NAME};
constexpr MsgField kRecv430[] = {430, W, B, B, B, B, B, W, B, D, D, MsgWstr(32), MsgWstr(6)};
constexpr MsgField kRecv431[] = {431, TEXT};
constexpr MsgField kRecv432[] = {432, D};
constexpr MsgField kRecv433[] = {433, W, B, D};

}  // namespace MissionMsgTableDetail

namespace MissionMsgTableDetail {
// Null means that messages leave by the record's own Send; otherwise this connection gets them. It
// is borrowed and not released here.
CMsgConn* s_sendConn;
}  // namespace MissionMsgTableDetail

// The senders in these files go through here instead of calling Send themselves, so that one call
// to MissionCliSetSendConn redirects them together.
void MissionCliSend(const CCliRecord& message) {
    if (MissionMsgTableDetail::s_sendConn)
        message.SendOn(MissionMsgTableDetail::s_sendConn);
    else
        message.Send();
}

// The pointer is kept, so the connection must outlive its use here: pass null before destroying
// it. Null also restores the normal route.
void MissionCliSetSendConn(CMsgConn* conn) {
    MissionMsgTableDetail::s_sendConn = conn;
}

// ---- Handlers of the rows that keep no state ----

bool MissionCliRecvCharacterCreated(const void* record, void*) {
    // Four bytes come before the first field and the key takes 16, which puts the name at 20. The
    // name occupies two bytes for each character of its full capacity, however short the text is.
    constexpr uint32_t NAME_OFFSET = 20;
    constexpr uint32_t VALUE_OFFSET = NAME_OFFSET + MISSION_PLAYER_NAME_CHARS * 2;
    MissionCharacterCreated payload = {};
    std::memcpy(payload.key, static_cast<const uint8_t*>(record) + 4, sizeof(payload.key));
    char16_t name[MISSION_PLAYER_NAME_CHARS];
    CliMsgName(record, NAME_OFFSET, MISSION_PLAYER_NAME_CHARS, name, MISSION_PLAYER_NAME_CHARS);
    payload.name = name;
    // The field is a word in a four-byte slot, so only the low 16 bits are kept.
    payload.value = CliMsgDword(record, VALUE_OFFSET) & 0xFFFF;
    payload.summaryBytes = CliMsgDword(record, VALUE_OFFSET + 4);
    // The count is checked before listeners get a pointer and a length to read by. Exactly 1024
    // passes and 1025 is refused.
    if (payload.summaryBytes > MissionMsgTableDetail::CHARACTER_SUMMARY_BYTES)
        return CliMsgBad(record, "character summary longer than 1024 bytes");
    // The blob follows the word's slot and the count's slot, hence the 8. The pointer leads into
    // the record itself, so a listener that wants the summary later must copy it during the
    // broadcast.
    payload.summary = static_cast<const uint8_t*>(record) + VALUE_OFFSET + 8;
    FrameBroadcastMsg(UI_MSG_CHARACTER_CREATED, &payload, nullptr);
    return true;
}

bool MissionCliRecvMapReady(const void*, void*) {
    // The reply is sent before the broadcast, so anything a listener sends in response comes after
    // message 138.
    MissionCliSend(CCliRecord(138));
    FrameBroadcastMsg(UI_MSG_MAP_READY, nullptr, nullptr);
    return true;
}

bool MissionCliRecvCreateFailed(const void* record, void*) {
    const uint32_t code = CliMsgDword(record, 4);
    // Listeners receive the address of a local variable, which is valid only until the broadcast
    // returns.
    FrameBroadcastMsg(UI_MSG_CHARACTER_CREATE_FAILED, &code, nullptr);
    return true;
}

bool MissionCliRecvServerByte(const void* record, void*) {
    const uint32_t value = CliMsgDword(record, 4);
    FrameBroadcastMsg(UI_MSG_SERVER_BYTE, &value, nullptr);
    return true;
}

bool MissionCliRecvServerSwitch(const void* record, void*) {
    // The first element is fixed at 0. The second is 1 only when the byte is exactly 2; 0, 1 and 3
    // give 0.
    const uint32_t payload[2] = {0, CliMsgDword(record, 4) == 2 ? 1u : 0u};
    FrameBroadcastMsg(UI_MSG_SERVER_SWITCH, payload, nullptr);
    return true;
}

bool MissionCliRecvServerStats(const void* record, void*) {
    const uint32_t bits = CliMsgDword(record, 4);
    float load;
    // The dword holds the bits of a float, so it is copied and not converted: 0x3F800000 becomes
    // 1.0, where a cast would give 1065353216.
    std::memcpy(&load, &bits, sizeof(load));
    // The check comes before GcSetNetStats, so a load such as infinity (0x7F800000) leaves the
    // earlier statistics in place.
    if (!CliMsgFloatOk(load))
        return CliMsgBad(record, "server load is not finite");
    GcSetNetStats(load, CliMsgDword(record, 8));
    return true;
}

bool MissionCliRecvServerDialog(const void* record, void*) {
    std::u16string text;
    if (!MissionCliReadText(record, 4, MISSION_TEXT_PART_CHARS, &text))
        return CliMsgBad(record, "dialog text is not a valid coded string");
    // Listeners get a pointer to this pointer, so they must dereference once to reach the text.
    // The text belongs to the local string and ends with this call.
    const char16_t* payload = text.c_str();
    FrameBroadcastMsg(UI_MSG_SERVER_DIALOG, &payload, nullptr);
    return true;
}

namespace MissionMsgTableDetail {
// Fireworks go to the current map: the first four files are the particle rows' textures, then the
// sky texture and the sound; the mode picks the palette. Without a map there is nothing to light.
void MapFireworksStartOp(const char16_t* const (&paths)[MISSION_FIREWORK_FILES], uint32_t mode) {
    if (MapIsCreated())
        MapFireworksStart(paths, paths[4], paths[5], mode);
}
void MapFireworksStopOp() {
    if (MapIsCreated())
        MapFireworksStop();
}
// A fade between maps has no environment to change.
void MapFadeEnvironmentOp(uint32_t environment, uint32_t mode, float seconds) {
    if (MapIsCreated())
        MapFadeEnvironment(environment, mode, seconds);
}
// The music theme is the agent view's, which builds on this client: the program sets it.
const MissionEffectOps kMapEffects = {MapFadeEnvironmentOp, MapFireworksStartOp, MapFireworksStopOp, nullptr};
// Not null at any time: it starts at the defaults, and the setter puts them back when given null.
// Handlers may follow it unchecked, but a single entry can be null, as musicTheme is in the
// defaults, and is tested before each call.
const MissionEffectOps* s_effects = &kMapEffects;
// The position decides the use: MapFireworksStartOp passes entry 4 as the sky texture and entry 5
// as the sound. File 277110 therefore serves as two particle textures and as the sky.
constexpr FileId kFireworkFiles[MISSION_FIREWORK_FILES] = {158346, 277110, 33265, 277110, 277110, 158358};
constexpr uint32_t FIREWORKS_STOP = 2;
}  // namespace MissionMsgTableDetail

// The table is constant. To change one entry, copy it, set the entry and give the copy to
// MissionCliSetEffectOps.
const MissionEffectOps& MissionCliEffectOpsDefault() {
    return MissionMsgTableDetail::kMapEffects;
}

// Only the pointer is stored, so the table must live until another one is set. Null brings back
// the map effects.
void MissionCliSetEffectOps(const MissionEffectOps* ops) {
    MissionMsgTableDetail::s_effects = ops ? ops : &MissionMsgTableDetail::kMapEffects;
}

// The milliseconds are unsigned: a top bit makes a long fade, not a negative one.
bool MissionCliRecvFadeEnvironment(const void* record, void*) {
    const MissionEffectOps* ops = MissionMsgTableDetail::s_effects;
    // The division is done in double, which holds each 32-bit count exactly, and is narrowed to
    // float only at the end: 1500 becomes 1.5 seconds.
    if (ops->fadeEnvironment)
        ops->fadeEnvironment(CliMsgDword(record, 4), CliMsgDword(record, 8),
                             float(double(CliMsgDword(record, 12)) / 1000.0));
    return true;
}

bool MissionCliRecvMusic(const void* record, void*) {
    const uint32_t music = CliMsgDword(record, 4);
    const MissionEffectOps* ops = MissionMsgTableDetail::s_effects;
    // The last theme number is itself accepted. A higher number, or a table without a music entry,
    // leaves the music as it is and still counts as handled.
    if (music <= MISSION_MUSIC_LAST && ops->musicTheme)
        ops->musicTheme(music);
    return true;
}

bool MissionCliRecvFireworks(const void* record, void*) {
    using namespace MissionMsgTableDetail;
    const uint32_t mode = CliMsgDword(record, 4);
    // Stop is tested first because the range check below lets only modes 0 and 1 through and would
    // drop a 2. It also has to work when the table has no start entry.
    if (mode == FIREWORKS_STOP) {
        if (s_effects->fireworksStop)
            s_effects->fireworksStop();
        return true;
    }
    if (mode > 1 || !s_effects->fireworksStart)
        return true;
    char16_t paths[MISSION_FIREWORK_FILES][3];
    // The pointers lead into the local path buffers, so a start operation must finish with the
    // paths, or copy them, before it returns.
    const char16_t* pointers[MISSION_FIREWORK_FILES];
    for (uint32_t i = 0; i < MISSION_FIREWORK_FILES; ++i) {
        MakeArchiveFilePath(kFireworkFiles[i], paths[i]);
        pointers[i] = paths[i];
    }
    s_effects->fireworksStart(pointers, mode);
    return true;
}

bool MissionCliRecvSummaryRequest(const void* record, void*) {
    // The word, the byte and the dword of row 433 are widened to three equal elements, so
    // listeners index an array and need not know the message layout.
    const uint32_t payload[3] = {CliMsgDword(record, 4), CliMsgDword(record, 8), CliMsgDword(record, 12)};
    FrameBroadcastMsg(UI_MSG_SUMMARY_REQUEST, payload, nullptr);
    return true;
}

namespace MissionMsgTableDetail {

#define MISSION_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
// Each row ties a layout to the handler that reads it by fixed offsets, so the pair must match.
// Messages 390 and 397 go to CliMsgIgnore: they keep a row, and with it a known layout, though
// nothing here acts on them.
constexpr MsgRecvDef kRecvRows[] = {
    MISSION_ROW(kRecv366, MissionCliRecvPlayerRights),
    MISSION_ROW(kRecv367, MissionCliRecvTournBatchBegin),
    MISSION_ROW(kRecv368, MissionCliRecvTournBatchEnd),
    MISSION_ROW(kRecv369, MissionCliRecvTournAdd),
    MISSION_ROW(kRecv370, MissionCliRecvTournRemove),
    MISSION_ROW(kRecv371, MissionCliRecvTournClear),
    MISSION_ROW(kRecv372, MissionCliRecvTournReplace),
    MISSION_ROW(kRecv373, MissionCliRecvEntrantAdd),
    MISSION_ROW(kRecv374, MissionCliRecvEntrantRemove),
    MISSION_ROW(kRecv375, MissionCliRecvEntrantUpdate),
    MISSION_ROW(kRecv376, MissionCliRecvBracketEntry),
    MISSION_ROW(kRecv377, MissionCliRecvBracketCommit),
    MISSION_ROW(kRecv378, MissionCliRecvTextNotice),
    MISSION_ROW(kRecv379, MissionCliRecvServerText),
    MISSION_ROW(kRecv381, MissionCliRecvPlayerName),
    MISSION_ROW(kRecv382, MissionCliRecvClockStop),
    MISSION_ROW(kRecv383, MissionCliRecvClockUpdate),
    MISSION_ROW(kRecv384, MissionCliRecvClockStart),
    MISSION_ROW(kRecv385, MissionCliRecvClockPause),
    MISSION_ROW(kRecv386, MissionCliRecvClockText),
    MISSION_ROW(kRecv387, MissionCliRecvConfigNumber),
    MISSION_ROW(kRecv388, MissionCliRecvConfigText),
    MISSION_ROW(kRecv389, MissionCliRecvConfigValue),
    MISSION_ROW(kRecv390, CliMsgIgnore),
    MISSION_ROW(kRecv391, MissionCliRecvNoticeNumber),
    MISSION_ROW(kRecv392, MissionCliRecvCharacterCreated),
    MISSION_ROW(kRecv393, MissionCliRecvAltSession),
    MISSION_ROW(kRecv394, MissionCliRecvMapReady),
    MISSION_ROW(kRecv395, MissionCliRecvCreateFailed),
    MISSION_ROW(kRecv396, MissionCliRecvServerByte),
    MISSION_ROW(kRecv397, CliMsgIgnore),
    MISSION_ROW(kRecv398, MissionCliRecvInMap),
    MISSION_ROW(kRecv399, MissionCliRecvFadeEnvironment),
    MISSION_ROW(kRecv400, MissionCliRecvTeamNotice),
    MISSION_ROW(kRecv401, MissionCliRecvErrorRedirect),
    MISSION_ROW(kRecv402, MissionCliRecvFeatRecord),
    MISSION_ROW(kRecv403, MissionCliRecvFeatListDone),
    MISSION_ROW(kRecv404, MissionCliRecvServerSwitch),
    MISSION_ROW(kRecv405, MissionCliRecvMapLoadInSession),
    MISSION_ROW(kRecv406, MissionCliRecvManifestData),
    MISSION_ROW(kRecv407, MissionCliRecvManifestDownload),
    MISSION_ROW(kRecv408, MissionCliRecvManifestPhase),
    MISSION_ROW(kRecv409, MissionCliRecvMapInfo),
    MISSION_ROW(kRecv410, MissionCliRecvServerStats),
    MISSION_ROW(kRecv411, MissionCliRecvMusic),
    MISSION_ROW(kRecv412, MissionCliRecvServerDialog),
    MISSION_ROW(kRecv413, MissionCliRecvObservableGame),
    MISSION_ROW(kRecv414, MissionCliRecvObserveListEnd),
    MISSION_ROW(kRecv415, MissionCliRecvManifestVersions),
    MISSION_ROW(kRecv416, MissionCliRecvProgressAdd),
    MISSION_ROW(kRecv417, MissionCliRecvProgressRemove),
    MISSION_ROW(kRecv418, MissionCliRecvProgressUpdate),
    MISSION_ROW(kRecv419, MissionCliRecvProgressText),
    MISSION_ROW(kRecv420, MissionCliRecvMapLoad),
    MISSION_ROW(kRecv421, MissionCliRecvTravelOrder),
    MISSION_ROW(kRecv422, MissionCliRecvScoreTimerSet),
    MISSION_ROW(kRecv423, MissionCliRecvScoreTimerRemove),
    MISSION_ROW(kRecv424, MissionCliRecvScoreTimerRun),
    MISSION_ROW(kRecv425, MissionCliRecvScoreTimerHold),
    MISSION_ROW(kRecv426, MissionCliRecvFireworks),
    MISSION_ROW(kRecv427, MissionCliRecvSummaryValue),
    MISSION_ROW(kRecv428, MissionCliRecvPartyAccount),
    MISSION_ROW(kRecv429, MissionCliRecvPartyAdd),
    MISSION_ROW(kRecv430, MissionCliRecvPartyGuild),
    MISSION_ROW(kRecv431, MissionCliRecvTextPart),
    MISSION_ROW(kRecv432, MissionCliRecvDistrict),
    MISSION_ROW(kRecv433, MissionCliRecvSummaryRequest),
};
#undef MISSION_ROW
// From 366 to 433 there are 68 numbers, and 380 has no row, which leaves 67.
static_assert(arrsize(kRecvRows) == 67);

// The table holds pointers to the row arrays, not copies. All of them have static storage, so the
// address given to the link stays valid while the program runs.
GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
// The comma expression makes registration a side effect of initialising this constant, before
// anything calls into this code. It must stay below s_table, because objects in one source file
// are initialised in order.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

}  // namespace MissionMsgTableDetail

// Returns the static array itself, which the caller must not free. The count pointer is written
// unchecked and must not be null.
const MsgSendDef* MissionCliSendRows(uint32_t* count) {
    *count = arrsize(MissionMsgTableDetail::kSendRows);
    return MissionMsgTableDetail::kSendRows;
}

const MsgRecvDef* MissionCliRecvRows(uint32_t* count) {
    *count = arrsize(MissionMsgTableDetail::kRecvRows);
    return MissionMsgTableDetail::kRecvRows;
}

// Taking the appearance as a reference to an array of eight makes the compiler refuse other sizes.
// It also lets sizeof below yield 8, where a plain pointer parameter would yield the size of a
// pointer.
void MissionCliCreateCharacter(const char16_t* name, const uint8_t (&appearance)[8], uint32_t value) {
    ASSERT(name);
    CCliRecord message(139);
    message.Wide(name, MISSION_PLAYER_NAME_CHARS);
    message.Bytes(appearance, sizeof(appearance));
    message.Dword(value);
    MissionCliSend(message);
}
