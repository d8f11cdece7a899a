// The trade and gadget clients' receive rows under whatever a game server sends: results,
// statuses and offers past their bounds, definition and sequence indexes past their tables, team
// tokens no map holds, long texts that never end, prop messages without a map. After every
// message the trade session holds its flags, request kinds and offer limit, and the gadget table
// and long text stay inside their limits.
#include "Game/Gadget/GadgetCli.h"
#include "Game/Trade/TradeCliInt.h"
#include "fuzz/FuzzCliRows.h"

#include <vector>

namespace {

constexpr uint32_t PROTOCOL = 0x7B;

void Reset() {
    TradeCliReset();
    TradeCliSetPartnerName(nullptr);
}

void Check() {
    const char* reason = nullptr;
    FuzzCheck(TradeClient::CheckInvariants(&reason));
    FuzzCheck(GadgetCliCheckInvariants(&reason));
    // What the interface reads when the messages arrive must not assert either.
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TradeCliGetOwnOffer(&gold, &count, &items);
    for (uint32_t i = 0; i < GadgetCliGetCount(); ++i)
        GadgetCliGetRec(i);
}

std::vector<MsgRecvDef> Rows() {
    std::vector<MsgRecvDef> rows;
    uint32_t count = 0;
    const MsgRecvDef* trade = TradeCliRecvRows(&count);
    rows.insert(rows.end(), trade, trade + count);
    const MsgRecvDef* gadget = GadgetCliRecvRows(&count);
    rows.insert(rows.end(), gadget, gadget + count);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<MsgRecvDef> rows = Rows();
    static const FuzzCliTarget target = {PROTOCOL, rows.data(), uint32_t(rows.size()), Reset, Check};
    return FuzzCliRows(target, data, size);
}
