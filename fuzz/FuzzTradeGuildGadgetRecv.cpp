// The trade, guild and gadget clients' receive rows under whatever a game server sends: results,
// statuses and offers past their bounds, definition and sequence indexes past their tables, team
// tokens no map holds, unknown guilds, ranks and invitation kinds past their tables, member updates
// with none pending, long texts that never end, prop messages without a map. After every
// message the trade session holds its flags, request kinds and offer limit, the gadget table
// and long text stay inside their limits, and the guild's rank and invitation counts match its
// records.
#include "Base/Rtl/Prop.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Trade/TradeCliInt.h"
#include "fuzz/FuzzCliRows.h"

#include <vector>

namespace FuzzTradeGuildGadgetRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7B;

void Reset() {
    TradeCliReset();
    TradeCliSetPartnerName(nullptr);
    // The guild context is made anew on first use.
    delete GuildClient::Context();
    PropSet(PROP_SLOT_GUILD, nullptr);
}

void Check() {
    const char* reason = nullptr;
    FuzzCheck(TradeClient::CheckInvariants(&reason));
    FuzzCheck(GadgetCliCheckInvariants(&reason));
    FuzzCheck(GuildCliCheckInvariants(&reason));
    // What the interface reads when the messages arrive must not assert either.
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TradeCliGetOwnOffer(&gold, &count, &items);
    for (uint32_t i = 0; i < GadgetCliGetCount(); ++i)
        GadgetCliGetRec(i);
    uint32_t faction = 0, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    GuildCliGetHallMapId();
    uint32_t iterator = 0;
    while (GuildCliNextMember(&iterator)) {
    }
    for (const GuildClient::AllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
         e = GuildCliNextAllianceEntry(e)) {
    }
}

std::vector<MsgRecvDef> Rows() {
    std::vector<MsgRecvDef> rows;
    uint32_t count = 0;
    const MsgRecvDef* trade = TradeCliRecvRows(&count);
    rows.insert(rows.end(), trade, trade + count);
    const MsgRecvDef* gadget = GadgetCliRecvRows(&count);
    rows.insert(rows.end(), gadget, gadget + count);
    const MsgRecvDef* guild = GuildCliRecvRows(&count);
    rows.insert(rows.end(), guild, guild + count);
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<MsgRecvDef> rows = Rows();
    static const FuzzCliTarget target = {PROTOCOL, rows.data(), uint32_t(rows.size()), Reset, Check};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzTradeGuildGadgetRecvLocal
