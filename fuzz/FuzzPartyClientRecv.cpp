// The party client's handlers under whatever a game server sends: absent parties and players,
// parties linked twice or unlinked from the wrong list, builds that never end, battle slots and
// search ids past their tables, lock releases at count 0, texts that are not coded strings. After
// every message the lists agree with their counts, no party is on two lists, every target index
// lies inside the own party's players, and the roster names live members.
#include "Game/Party/PartyCliInt.h"
#include "fuzz/FuzzCliRows.h"

namespace FuzzPartyClientRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x77;

void CheckPartyState() {
    const char* reason = nullptr;
    FuzzCheck(PartyClient::CheckInvariants(&reason));
    // What the interface reads when the messages arrive must not assert either.
    uint32_t iterator = 0;
    while (PartyCliNextBattleEntry(&iterator)) {
    }
    iterator = 0;
    while (PartyCliNextSearchEntry(&iterator)) {
    }
    PartyCliGetTargetingPlayer(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t rowCount;
    static const MsgRecvDef* rows = PartyCliRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, PartyCliReset, CheckPartyState};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzPartyClientRecvLocal
