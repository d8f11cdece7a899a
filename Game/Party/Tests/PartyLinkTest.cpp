// A scripted party server on 127.0.0.1: the own party is built and assigned, a second party invites
// and is invited, the entering cycle runs with battle entries, lock reasons come and go, the party
// leaves, and search adverts are linked. Each step's interface messages are goldens heard by a
// frame registered for the party ids; refused requests send nothing, as the server sees it.
#include "Base/Os/SysInfo.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Party/PartyCliInt.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PartyLinkTestLocal {

namespace partylinktest {

using Step = GcTesting::GameStep;

// Id of the own party as the server names it. Once 434 has assigned it, the member events report
// the own party as 0: the server's {459, OWN, 101, 0} is heard as PLAYER_ADDED {0, 101}, and the
// server's own 448 with party 0 removes henchman 30 from it.
constexpr uint32_t OWN = 5;

// The party messages and how many payload words each carries; address payloads are read as the
// first word of what they name.
const std::pair<uint32_t, uint32_t> kWords[] = {
    {UI_MSG_PARTY_ASSIGNED, 1},
    {UI_MSG_PARTY_BATTLE_LIST_CHANGED, 0},
    {UI_MSG_PARTY_ENTERING, 1},
    {UI_MSG_PARTY_READY_CHANGED, 1},
    {UI_MSG_PARTY_INVITE_RECEIVED, 1},
    {UI_MSG_PARTY_INVITE_SENT, 1},
    {UI_MSG_PARTY_LEADER_CHANGED, 0},
    {UI_MSG_PARTY_LOCK_CHANGED, 1},
    {UI_MSG_PARTY_LOCK_REASON_CHANGED, 1},
    {UI_MSG_PARTY_INVITE_REMOVED, 2},
    {UI_MSG_PARTY_SEARCH_OWN_ID, 1},
    {UI_MSG_PARTY_SEARCH_REMOVED, 1},
    {UI_MSG_PARTY_SEARCH_LINK_IN, 2},
    {UI_MSG_PARTY_SEARCH_LINK_REMOVED, 1},
    {UI_MSG_PARTY_SEARCH_LINK_OUT, 2},
    {UI_MSG_PARTY_PLAYER_REMOVED, 2},
    {UI_MSG_PARTY_HENCHMAN_REMOVED, 2},
};
// These share the PartyUiCodeText payload. Only its code goes into the goldens, so a change in the
// text alone does not fail a step.
const uint32_t kCodes[] = {UI_MSG_PARTY_ENTER_RESULT, UI_MSG_PARTY_NOTICE, UI_MSG_PARTY_LEAVE_RESULT};

// Which ids the server counts as requests: the party client messages.
bool IsRequest(uint32_t id) {
    // Both ends are inclusive. A message outside this range is not counted, so a new request id
    // beyond 178 needs this bound and the 178 passed in Run raised, or the "sends nothing" steps
    // would miss it.
    return id >= 152 && id <= 178;
}

// Connects the party client to a scripted peer. SetUp teaches the peer the message layouts and
// registers how each interface payload is flattened to words; Run then plays one step and compares
// those words with the step's goldens.
class PartyLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        uint32_t sendCount, recvCount;
        GcTesting::ServeGameProtocol(m_peer);
        // The peer gets the client's own send and receive tables, so a changed row changes both
        // ends and the word lists in the script must follow it. The counts are uninitialized until
        // these two calls fill them.
        const MsgSendDef* send = PartyCliSendRows(&sendCount);
        const MsgRecvDef* recv = PartyCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            for (const auto& [id, words] : kWords)
                m_sink->Listen(id, words);
            for (uint32_t id : kCodes)
                m_sink->Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                    heard->words = {static_cast<const PartyUiCodeText*>(data)->code};
                });
            m_sink->Listen(UI_MSG_PARTY_REQUEST_RESULT, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const PartyUiRequestResult*>(data);
                // Code first, then kind. A server result and a local refusal arrive in the same
                // form: 483 with 3 gives {3, kind}, while joining slot 5 gives
                // {PARTY_CODE_NOT_ALLOWED, kind} with no request sent.
                heard->words = {payload->code, payload->kind};
            });
            for (uint32_t id :
                 {UI_MSG_PARTY_PLAYER_ADDED, UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HERO_ADDED})
                m_sink->Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                    const auto* payload = static_cast<const PartyUiMember*>(data);
                    // The member pointer is read as a bare uint32_t for players, henchmen and
                    // heroes alike, which holds only while the id is the first field of each of
                    // those structs.
                    heard->words = {payload->partyId, *static_cast<const uint32_t*>(payload->member)};
                });
            for (uint32_t id : {UI_MSG_PARTY_SEARCH_ADDED, UI_MSG_PARTY_SEARCH_CHANGED})
                m_sink->Listen(id, [](const void* data, Testing::FrameMsgHeard* heard) {
                    const auto* payload = static_cast<const PartyUiSearchEntry*>(data);
                    // The mask tells which fields changed: it is 0 for a new advert, and
                    // PARTY_SEARCH_CHANGED_CATEGORY after {482, 6, 2, 1} alters advert 6.
                    heard->words = {payload->entry->searchId, payload->mask};
                });
        });
    }
    // The party calls are free functions that take no client object, so their state would
    // otherwise carry over into the next test.
    void CleanUp() override { PartyCliReset(); }
    void Run(const Step& step) {
        GcTesting::RunGameStep(m_env, m_queue, m_session, *m_sink, step, IsRequest, 178,
                               PartyClient::CheckInvariants);
    }
};

// One session carries through all steps, so each depends on what the earlier ones left. The second
// enter request is refused because the first is still unanswered, the battle join needs the
// entries sent after 441, and the map request is refused because of the 473 messages before it.
// Moving or removing a step changes the goldens of later ones.
TEST_F(PartyLinkTest, ScriptedServerSessionGivesTheGoldens) {
    // The script stores this string's address as a plain number, so it must be declared before the
    // script and stay unmodified until the last step has run.
    const std::u16string lockText = TextEncodeId(77);
    // Each step holds a name, an optional client call, the requests the server must see, the
    // messages it then sends, and the interface messages expected in order. In the second leave,
    // the call's own notice therefore precedes the result brought by 470. Order matters within a
    // step too: 441 locks before it reports entering, and 442 ends entering before it unlocks. The
    // two 473 messages with 2 and 3 give just one LOCK_CHANGED.
    const std::vector<Step> script = {
        {"own party built and assigned",
         {},
         {},
         {{466, OWN},
          {459, OWN, 100, 0},
          {447, OWN, 30, uintptr_t(u"Henchman"), 1, 2},
          {450, OWN, 100, 40, 3, 0},
          {467, OWN},
          {434, OWN, 1}},
         {{UI_MSG_PARTY_ASSIGNED, {OWN}}, {UI_MSG_PARTY_LEADER_CHANGED, {}}}},
        {"a member joins the own party",
         {},
         {},
         {{459, OWN, 101, 0}, {448, 0, 30}},
         {{UI_MSG_PARTY_PLAYER_ADDED, {0, 101}}, {UI_MSG_PARTY_HENCHMAN_REMOVED, {0, 30}}}},
        {"party 8 invites and is accepted",
         {},
         {},
         {{466, 8}, {459, 8, 200, 0}, {467, 8}, {453, 8}},
         {{UI_MSG_PARTY_INVITE_RECEIVED, {8}}}},
        {"the leader accepts",
         [] { PartyCliAcceptInvite(8); },
         {{156, 8}},
         {{455, 8}},
         {{UI_MSG_PARTY_INVITE_REMOVED, {8, 0}}}},
        {"the own party invites party 9",
         [] { PartyCliInvitePlayer(300); },
         {{160, 300}},
         {{466, 9}, {459, 9, 300, 0}, {467, 9}, {452, 9}},
         {{UI_MSG_PARTY_INVITE_SENT, {9}}}},
        {"and withdraws",
         [] { PartyCliCancelInvite(9); },
         {{157, 9}},
         {{457, 9}},
         {{UI_MSG_PARTY_INVITE_REMOVED, {9, 3}}}},
        {"entering is asked for", [] { PartyCliEnterMission(); }, {{152}}, {}, {}},
        {"a second ask while pending is refused",
         [] { PartyCliEnterMission(); },
         {},
         {},
         {{UI_MSG_PARTY_NOTICE, {PARTY_CODE_BUSY}}}},
        {"entering begins with battle entries",
         {},
         {},
         {{441}, {435, 1, 1, uintptr_t(u"Battle"), 1, 2, 0}, {435, 2, 6, uintptr_t(u"Hidden"), 1, 2, 0}},
         {{UI_MSG_PARTY_LOCK_CHANGED, {1}},
          {UI_MSG_PARTY_ENTERING, {1}},
          {UI_MSG_PARTY_BATTLE_LIST_CHANGED, {}}}},
        {"the leader joins a battle",
         [] { PartyCliJoinBattle(1, u"go"); },
         {{164, 1}},
         {{483, 3}},
         {{UI_MSG_PARTY_REQUEST_RESULT, {3, PARTY_REQUEST_RESULT_KIND}}}},
        {"a slot past the table is refused",
         [] { PartyCliJoinBattle(5, u"go"); },
         {},
         {},
         {{UI_MSG_PARTY_REQUEST_RESULT, {PARTY_CODE_NOT_ALLOWED, PARTY_REQUEST_RESULT_KIND}}}},
        {"entering ends", {}, {}, {{442}}, {{UI_MSG_PARTY_ENTERING, {0}}, {UI_MSG_PARTY_LOCK_CHANGED, {0}}}},
        {"lock reasons come and go",
         {},
         {},
         {{473, 2, 0, uintptr_t(u"")}, {473, 3, 0, uintptr_t(u"")}},
         {{UI_MSG_PARTY_LOCK_CHANGED, {1}}, {UI_MSG_PARTY_LOCK_REASON_CHANGED, {1}}}},
        {"a map request while locked is refused",
         [] { PartyCliRequestMap(10, 0, 1); },
         {},
         {},
         {{UI_MSG_PARTY_REQUEST_RESULT, {PARTY_CODE_NOT_ALLOWED, PARTY_REQUEST_RESULT_KIND}}}},
        {"the lock is released",
         {},
         {},
         {{473, 0, 0, uintptr_t(lockText.c_str())}},
         {{UI_MSG_PARTY_LOCK_REASON_CHANGED, {0}}, {UI_MSG_PARTY_LOCK_CHANGED, {0}}}},
        {"the party leaves", [] { PartyCliLeaveParty(); }, {{163}}, {}, {}},
        {"a second leave is refused",
         [] { PartyCliLeaveParty(); },
         {},
         {{470, 2}},
         {{UI_MSG_PARTY_NOTICE, {PARTY_CODE_NOT_ALLOWED}}, {UI_MSG_PARTY_LEAVE_RESULT, {2}}}},
        {"search adverts and a link",
         {},
         {},
         {{478, 4, 3, 1, 4, 2, 1, 1, uintptr_t(u"Own"), uintptr_t(u"Me"), 0, 0, 0, 0},
          {478, 6, 3, 1, 4, 2, 1, 1, uintptr_t(u"Other"), uintptr_t(u"You"), 0, 0, 0, 0},
          {479, 4},
          {476, 4, 6}},
         {{UI_MSG_PARTY_SEARCH_ADDED, {4, 0}},
          {UI_MSG_PARTY_SEARCH_ADDED, {6, 0}},
          {UI_MSG_PARTY_SEARCH_OWN_ID, {4}},
          {UI_MSG_PARTY_SEARCH_LINK_OUT, {6, 6}}}},
        {"the link is asked for and the advert goes",
         [] { PartyCliSearchLink(6); },
         {{172, 6}},
         {{482, 6, 2, 1}, {480, 6}},
         {{UI_MSG_PARTY_SEARCH_CHANGED, {6, PARTY_SEARCH_CHANGED_CATEGORY}},
          {UI_MSG_PARTY_SEARCH_LINK_REMOVED, {6}},
          {UI_MSG_PARTY_SEARCH_REMOVED, {6}}}},
    };
    for (const Step& step : script) {
        Run(step);
        // A fatal assertion inside Run returns only from Run, so the loop has to check for itself.
        // Going on would bury the first mismatch under failures that follow from it.
        if (HasFailure())
            return;
    }
    // Matching goldens do not show that the link stayed up, so the session is asked separately
    // once the whole script has passed.
    EXPECT_FALSE(m_session->Failed());
}

}  // namespace partylinktest

}  // namespace PartyLinkTestLocal
