// The communication client's receive row under whatever a game server sends: resend requests for
// any slot of the ring, filled or not, and packed bytes that fail the message layer. Afterwards
// the ring's index stays inside the ring.
#include "Game/Comm/CommCli.h"
#include "fuzz/FuzzCliRows.h"

namespace FuzzCommRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7D;

void Reset() {
    CommCliResetHistory();
    for (const char16_t* line : {u"first", u"/command", u"third"})
        CommCliSendCommand(line, 0);
}

void Check() {
    FuzzCheck(CommCliGetHistoryIndex() < COMM_HISTORY_LINES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t count = 0;
    const MsgRecvDef* rows = CommCliRecvRows(&count);
    static const FuzzCliTarget target = {PROTOCOL, rows, count, Reset, Check};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzCommRecvLocal
