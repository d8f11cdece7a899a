// The party window's roster, minion roster and a party entry under whatever a game server sends
// the party client: repeated members and heroes, an eighth hero, invitations of the own party,
// parties rebuilt without a word, removals of rows that never came. After every message each
// roster's counts equal its lists' rows and their total, and every player row keeps its heroes in
// at most seven dense slots, each with its row.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/Game/Party/Party.h"
#include "fuzz/FuzzCliRows.h"

#include <cstdlib>

namespace {

constexpr uint32_t PROTOCOL = 0x7A;
constexpr uint32_t ENTRY_PARTY = 8;

HFrame s_fuzzPtRoster, s_fuzzPtMinions, s_fuzzPtEntry;

uint32_t ListRows(HFrame list) {
    uint32_t rows = 0, code = 0;
    for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
         item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
        ++rows;
    return rows;
}

void CheckPlayerRow(HFrame row) {
    uint32_t slots[PT_HERO_SLOTS] = {};
    FrameSendMsg(row, PT_PLAYER_MSG_HEROES, nullptr, slots);
    bool free = false;
    for (uint32_t agent : slots) {
        FuzzCheck(!(free && agent));  // dense
        free |= agent == 0;
        if (agent)
            FuzzCheck(FrameGetChild(row, PT_PLAYER_CHILD_HERO_FIRST + agent) != 0);
    }
}

void CheckWindow() {
    const char* reason = nullptr;
    FuzzCheck(PartyClient::CheckInvariants(&reason));
    PtRosterCounts counts = {};
    FuzzCheck(PtRosterGetCounts(s_fuzzPtRoster, &counts));
    const uint32_t players = ListRows(FrameGetChild(s_fuzzPtRoster, PT_ROSTER_CHILD_PLAYERS));
    const uint32_t henchmen = ListRows(FrameGetChild(s_fuzzPtRoster, PT_ROSTER_CHILD_HENCHMEN));
    FuzzCheck(counts.count[MEMBER_TYPE_PLAYER] == players);
    FuzzCheck(counts.count[MEMBER_TYPE_HENCHMAN] == henchmen);
    uint32_t sum = 0;
    for (uint32_t count : counts.count)
        sum += count;
    FuzzCheck(counts.total == sum);
    const HFrame list = FrameGetChild(s_fuzzPtRoster, PT_ROSTER_CHILD_PLAYERS);
    uint32_t code = 0;
    for (HFrame row = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); row;
         row = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
        CheckPlayerRow(row);
    FuzzCheck(FrameIsValid(s_fuzzPtMinions) && FrameIsValid(s_fuzzPtEntry));
}

// Every input starts from an empty party client and freshly made controls.
void Reset() {
    PartyCliReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    uint32_t own = 0, other = ENTRY_PARTY;
    s_fuzzPtRoster = FrameCreate(root, 0x300, 1, PtRosterProc, &own, nullptr);
    s_fuzzPtMinions = FrameCreate(root, 0x300, 2, PtMinionRosterProc, &own, nullptr);
    s_fuzzPtEntry = FrameCreate(root, 0, 3, PtPartyEntry, &other, nullptr);
    FrameSetRect(s_fuzzPtRoster, {0, 0}, {240, 400});
    FrameLayoutRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_video = [] { return setenv("SDL_VIDEODRIVER", "dummy", 1) == 0; }();
    (void)s_video;
    static uint32_t rowCount;
    static const MsgRecvDef* rows = PartyCliRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, Reset, CheckWindow};
    const int result = FuzzCliRows(target, data, size);
    // The controls go before the next input's; a too-short input made none.
    if (FrameLiveCount()) {
        FrameDestroyRoot();
        FrameReleaseDeadIds();
        FuzzCheck(FrameLiveCount() == 0);
    }
    FrameModelFreeArtCache();
    return result;
}
