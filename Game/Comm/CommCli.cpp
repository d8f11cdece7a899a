// The communication client's ring of sent lines, its two game messages and the road of a chat line
// to the interface.
#include "Game/Comm/CommCli.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Cli/Cli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Ui/UiMsg.h"

namespace {

// The ring frees its lines at exit, as every other owned copy of the process is freed.
struct CommRing {
    char16_t* lines[COMM_HISTORY_LINES] = {};
    uint32_t index = 0;
    ~CommRing() { Free(); }
    void Free() {
        for (char16_t*& line : lines) {
            if (line)
                MemFree(line);
            line = nullptr;
        }
    }
};

CommRing s_ring;
CMsgConn* s_conn;

bool RecvResendCommand(const void* record, void*) {
    CommCliResendCommand(CliMsgDword(record, 4));
    return true;
}

constexpr MsgField kSend100[] = {COMM_MSG_SEND_COMMAND, MSG_DWORD, MsgWstr(COMM_SEND_CHARS)};
constexpr MsgField kRecv262[] = {COMM_MSG_RESEND_COMMAND, MSG_DWORD};
constexpr MsgSendDef kSendRows[] = {{kSend100, arrsize(kSend100)}};
constexpr MsgRecvDef kRecvRows[] = {{kRecv262, arrsize(kRecv262), RecvResendCommand}};

GcGameMsgTable s_table = {kSendRows, arrsize(kSendRows), kRecvRows, arrsize(kRecvRows), nullptr};
[[maybe_unused]] const bool s_tableAdded = (GcGameAddMsgTable(&s_table), true);

struct ErrorText {
    uint32_t code;
    TextId textId;
};
constexpr ErrorText kErrorTexts[] = {
    {2, 1646},  {118, 1646}, {21, 501},  {23, 501},   {28, 715},   {31, 1275},
    {36, 499},  {37, 500},   {44, 1268}, {52, 1922},  {53, 1920},  {54, 1921},
    {55, 1918}, {65, 1924},  {91, 502},  {117, 1919}, {123, 1294}, {231, 83574},
};
constexpr TextId ERROR_TEXT_OTHER = 1272;

}  // namespace

void CommCliAddMessage(uint32_t commType, CodedString codedText) {
    ASSERT(TextValidateCoded(codedText));
    const CommUiMessage message = {
        commType, TextConvertCoded(codedText, TEXT_PARAM_NAME1, TEXT_PARAM_NAME3, CharCliPlayerGetName)};
    FrameBroadcastMsg(UI_MSG_COMM_MESSAGE, &message, nullptr);
}

void CommCliSendCommand(const char16_t* text, uint32_t value) {
    ASSERT(text);
    char16_t*& slot = s_ring.lines[s_ring.index];
    if (slot)
        MemFree(slot);
    slot = StrDup(text);
    s_ring.index = (s_ring.index + 1) % COMM_HISTORY_LINES;
    CCliRecord record(COMM_MSG_SEND_COMMAND);
    record.Dword(value).Wide(text, COMM_SEND_CHARS);
    record.SendOn(s_conn ? s_conn : GcGetGameConn());
}

void CommCliClearHistory() {
    s_ring.Free();
}

void CommCliResetHistory() {
    s_ring.index = 0;
    s_ring.Free();
}

void CommCliResendCommand(uint32_t index) {
    if (index >= COMM_HISTORY_LINES || !s_ring.lines[index])
        return;
    // The login link's own error leaves the line where it is; the report field holds 255
    // characters, so a longer line goes out cut rather than refused.
    GcSendReport(s_ring.lines[index]);
}

TextId CommCliGetErrorTextId(uint32_t code) {
    for (const ErrorText& row : kErrorTexts) {
        if (row.code == code)
            return row.textId;
    }
    return ERROR_TEXT_OTHER;
}

void CommCliSetConn(CMsgConn* conn) {
    s_conn = conn;
}

const char16_t* CommCliGetHistoryLine(uint32_t index) {
    return index < COMM_HISTORY_LINES ? s_ring.lines[index] : nullptr;
}

uint32_t CommCliGetHistoryIndex() {
    return s_ring.index;
}

const MsgSendDef* CommCliSendRows(uint32_t* count) {
    *count = arrsize(kSendRows);
    return kSendRows;
}

const MsgRecvDef* CommCliRecvRows(uint32_t* count) {
    *count = arrsize(kRecvRows);
    return kRecvRows;
}
