// The party window's roster, minion roster and a party entry under whatever a game server sends
// the party client: repeated members and heroes, an eighth hero, invitations of the own party,
// parties rebuilt without a word, removals of rows that never came. After every message each
// roster's counts equal its lists' rows and their total, and every player row keeps its heroes in
// at most seven dense slots, each with its row. The outpost's formation and mission panels are open
// on an outpost with a mission selection, and the selection lists (471) open the mission select
// window as the game view does; the mission client's party table (429) comes in the same stream.
// Inputs of odd length play on a game map instead, with the observer view and the observed-parties
// strip open: after every message the strip hears a ranking of the table's teams with a zero and
// an unknown token among them, and the observer view is made again over the table whenever its
// teams changed.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/UiMsg.h"
#include "fuzz/FuzzCliRows.h"

#include <cstdlib>
#include <vector>

namespace FuzzPartyWindowRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7A;
constexpr uint32_t ENTRY_PARTY = 8;

constexpr uint32_t MISSION_OUTPOST = 80;
constexpr uint32_t MISSION_GAME = 100;
constexpr float STRIP_WIDTH = 460;  // three 220-unit columns at most
constexpr uint32_t MISSION_PARTY_ADD = 429;

HFrame s_fuzzPtRoster, s_fuzzPtMinions, s_fuzzPtEntry, s_fuzzPtFormation, s_fuzzPtMission, s_fuzzPtHost;
HFrame s_fuzzPtStrip, s_fuzzPtObserve;
bool s_fuzzPtObserving;

// What the game view does with the selection lists: a mission select window on them.
uint32_t HostProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_PARTY_TRAVEL_FORWARD) {
        if (const HFrame old = FrameGetChild(hdr.frameId, GM_SELECT_MISSION_DIALOG))
            FrameDestroy(old);
        const HFrame window =
            FrameCreate(hdr.frameId, 0, GM_SELECT_MISSION_DIALOG, SelectMissionProc, data, nullptr);
        if (FrameIsValid(window))
            FrameSetRect(window, {0, 0}, {400, 500});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The party client's rows and the mission client's party table row.
const MsgRecvDef* Rows(uint32_t* count) {
    static std::vector<MsgRecvDef> s_rows = [] {
        uint32_t partyCount = 0, missionCount = 0;
        const MsgRecvDef* party = PartyCliRecvRows(&partyCount);
        const MsgRecvDef* mission = MissionCliRecvRows(&missionCount);
        std::vector<MsgRecvDef> rows(party, party + partyCount);
        for (uint32_t i = 0; i < missionCount; ++i)
            if (mission[i].cmds[0] == MISSION_PARTY_ADD)
                rows.push_back(mission[i]);
        return rows;
    }();
    *count = uint32_t(s_rows.size());
    return s_rows.data();
}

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

// The strip shows at most as many parties as its columns and the ranking name, each a party of
// the table; the observer view is made again over the table as it now stands.
// The table's teams the observer view was last made over: it is made again only when they change,
// since making it is most of a message's cost.
std::vector<uint32_t> s_fuzzPtObservedTeams;

void CheckObserver() {
    TArray<uint32_t> tokens;
    MissionCliGetTeamIds(&tokens);
    const std::vector<uint32_t> teams(tokens.begin(), tokens.end());
    const bool remake = !FrameIsValid(s_fuzzPtObserve) || teams != s_fuzzPtObservedTeams;
    s_fuzzPtObservedTeams = teams;
    tokens.Add(0);
    tokens.Add(0xFFFFFFFFu);
    const CharRankingNotice notice = {tokens.Count(), tokens.Ptr()};
    FrameBroadcastMsg(UI_MSG_OBSERVER_RANKING, const_cast<CharRankingNotice*>(&notice), nullptr);
    FrameLayoutRun();
    uint32_t shown[8] = {};
    const uint32_t count = PtObservedPartyListShown(FrameGetChild(s_fuzzPtStrip, 0), shown, 8);
    FuzzCheck(count <= 3 && count <= tokens.Count());
    for (uint32_t i = 0; i < count; ++i)
        FuzzCheck(shown[i] != 0);
    if (!remake)
        return;
    if (FrameIsValid(s_fuzzPtObserve))
        FrameDestroy(s_fuzzPtObserve);
    s_fuzzPtObserve = FrameCreate(FrameGetParent(s_fuzzPtStrip), 0x300, 8, PtObserveProc, nullptr, nullptr);
    FuzzCheck(FrameIsValid(s_fuzzPtObserve));
    FrameSetRect(s_fuzzPtObserve, {0, 420}, {240, 300});
    FrameLayoutRun();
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
    FuzzCheck(FrameIsValid(s_fuzzPtFormation) && FrameIsValid(s_fuzzPtMission));
    if (s_fuzzPtObserving)
        CheckObserver();
}

// Every input starts from an empty party client and freshly made controls.
void Reset() {
    PartyCliReset();
    // The mission client's party table too: an input's teams are its own, so a find replays alone.
    MissionCliReset();
    FrameIdTableReset();
    const HFrame root = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    uint32_t own = 0, other = ENTRY_PARTY;
    s_fuzzPtRoster = FrameCreate(root, 0x300, 1, PtRosterProc, &own, nullptr);
    s_fuzzPtMinions = FrameCreate(root, 0x300, 2, PtMinionRosterProc, &own, nullptr);
    s_fuzzPtEntry = FrameCreate(root, 0, 3, PtPartyEntry, &other, nullptr);
    FrameSetRect(s_fuzzPtRoster, {0, 0}, {240, 400});
    MissionCliContext* mission = MissionCliGetContext();
    mission->mapId = s_fuzzPtObserving ? MISSION_GAME : MISSION_OUTPOST;
    mission->map = s_fuzzPtObserving ? MISSION_MAP_GAME : MISSION_MAP_OUTPOST;
    s_fuzzPtHost = FrameCreate(root, 0, 4, HostProc, nullptr, nullptr);
    FrameRegisterMsg(s_fuzzPtHost, UI_MSG_PARTY_TRAVEL_FORWARD);
    s_fuzzPtFormation = FrameCreate(root, 0x300, 5, PtFormationProc, nullptr, nullptr);
    s_fuzzPtMission = FrameCreate(root, 0, 6, PtMissionProc, nullptr, nullptr);
    FrameSetRect(s_fuzzPtFormation, {240, 0}, {240, 400});
    FrameSetRect(s_fuzzPtMission, {480, 0}, {200, 60});
    s_fuzzPtStrip = s_fuzzPtObserve = 0;
    s_fuzzPtObservedTeams.clear();
    if (s_fuzzPtObserving) {
        s_fuzzPtStrip = FrameCreate(root, 0, 7, PtObservedPartiesHudProc, nullptr, nullptr);
        FrameSetRect(s_fuzzPtStrip, {0, 420}, {STRIP_WIDTH, 300});
        FrameBroadcastMsg(UI_MSG_PARTY_OBSERVED, nullptr, nullptr);
    }
    FrameLayoutRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_video = [] { return setenv("SDL_VIDEODRIVER", "dummy", 1) == 0; }();
    (void)s_video;
    static uint32_t rowCount;
    static const MsgRecvDef* rows = Rows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, Reset, CheckWindow};
    s_fuzzPtObserving = size % 2 == 1;
    const int result = FuzzCliRows(target, data, size);
    // The controls go before the next input's; an empty or too long input made none. The clients'
    // state goes with them, and the text scratch buffers back to their pool as at the end of a game
    // frame: an input that leaves memory behind makes the fuzzer hunt a leak after it, most of a
    // run's cost (the scratch buffers kept grew with every input). The frames' art stays loaded
    // from one input to the next, as it does in the game.
    if (FrameLiveCount()) {
        FrameDestroyRoot();
        FrameReleaseDeadIds();
        FuzzCheck(FrameLiveCount() == 0);
        PartyCliReset();
        MissionCliReset();
        TextReleaseBuffers();
    }
    return result;
}

}  // namespace FuzzPartyWindowRecvLocal
