// The cinematic client's game-protocol rows: the skip vote it sends and the script, start, track
// and end messages it receives. Every received message is checked before it changes anything.
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Cinematic/Cli/CiCliApi.h"
#include "Game/Cli/Cli.h"
#include "Game/Net/Cli/Gc.h"

namespace {

// Turns cinematic messages into calls on the cinematic client. A field table gives each message's
// number and layout, a receive row pairs it with a handler, and the handler reads the record by
// offset and passes the values on. The rows are registered during static initialisation, and the
// functions at the end hand out the same rows.
constexpr uint32_t NAME_CHARS = 80;
constexpr uint32_t CHUNK_BYTES = 1024;

// Fields sit in 4-byte slots with the message number in slot 0, so the first field is index 1 and
// even a byte field is read as a whole dword.
uint32_t Word(const void* record, uint32_t index) {
    return CliMsgDword(record, index * 4);
}

// A false from the client means it had no script to act on; the handler then returns what
// CliMsgBad answers.
bool NeedsScript(const void* record, bool handled) {
    return handled ? true : CliMsgBad(record, "no cinematic script");
}

bool Recv254(const void*, void*) {
    CinematicCliOnStop();
    return true;
}
bool Recv255(const void* record, void*) {
    CinematicCliOnSkipCount(Word(record, 1), Word(record, 2));
    return true;
}
bool Recv256(const void* record, void*) {
    return NeedsScript(record, CinematicCliOnPlayTrack(Word(record, 1)));
}
bool Recv257(const void* record, void*) {
    CinematicCliOnBeginEmpty(Word(record, 1));
    return true;
}
bool Recv258(const void* record, void*) {
    char16_t name[NAME_CHARS];
    // Offset 12 skips the number and the two fields before the name, so it must change with
    // kRecv258.
    CliMsgWide(record, 12, NAME_CHARS, name, NAME_CHARS);
    // An empty name is accepted unchecked; any other must validate before the client sees it.
    if (name[0] && !TextValidateCoded(name))
        return CliMsgBad(record, "character name is not a coded text");
    return NeedsScript(record, CinematicCliOnBindCharacter(Word(record, 1), Word(record, 2), name));
}
bool Recv259(const void* record, void*) {
    return NeedsScript(record, CinematicCliOnStart());
}
bool Recv260(const void* record, void*) {
    const uint32_t count = Word(record, 1);
    if (count > CHUNK_BYTES)
        return CliMsgBad(record, "script chunk too long");
    // The data starts at byte 8, after the number and count slots.
    if (!CinematicCliOnScriptData(static_cast<const uint8_t*>(record) + 8, count))
        return CliMsgBad(record, "cinematic script too long");
    return true;
}
bool Recv261(const void* record, void*) {
    return NeedsScript(record, CinematicCliOnEndWhenDone());
}

constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;

constexpr MsgField kSend99[] = {99};
constexpr MsgField kRecv254[] = {254};
constexpr MsgField kRecv255[] = {255, B, B};
constexpr MsgField kRecv256[] = {256, B};
constexpr MsgField kRecv257[] = {257, B};
constexpr MsgField kRecv258[] = {258, D, W, MsgWstr(NAME_CHARS)};
constexpr MsgField kRecv259[] = {259};
constexpr MsgField kRecv260[] = {260, MsgVarCount(CHUNK_BYTES, 0), MSG_VARBLOB};
constexpr MsgField kRecv261[] = {261};

#define RECV_ROW(fields, proc) \
    { fields, arrsize(fields), proc }
constexpr MsgSendDef kSendRows[] = {{kSend99, arrsize(kSend99)}};
constexpr MsgRecvDef kRecvRows[] = {
    RECV_ROW(kRecv254, Recv254), RECV_ROW(kRecv255, Recv255), RECV_ROW(kRecv256, Recv256),
    RECV_ROW(kRecv257, Recv257), RECV_ROW(kRecv258, Recv258), RECV_ROW(kRecv259, Recv259),
    RECV_ROW(kRecv260, Recv260), RECV_ROW(kRecv261, Recv261),
};
#undef RECV_ROW

GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
// The comma expression registers the table while this constant is initialised; nothing reads the
// value.
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

}  // namespace

void CinematicCliGetTables(const MsgSendDef** sendRows, uint32_t* sendCount, const MsgRecvDef** recvRows,
                           uint32_t* recvCount) {
    *sendRows = kSendRows;
    *sendCount = arrsize(kSendRows);
    *recvRows = kRecvRows;
    *recvCount = arrsize(kRecvRows);
}

const MsgSendDef* CinematicCliSendRows(uint32_t* count) {
    *count = arrsize(kSendRows);
    return kSendRows;
}

const MsgRecvDef* CinematicCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}
