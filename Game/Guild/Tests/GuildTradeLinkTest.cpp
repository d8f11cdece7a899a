// A scripted game server on 127.0.0.1 with every client table the game link registers: a trade
// partner opens a trade, offers and completes it; a guild server names the own guild, adds a
// member and answers an invitation; a gadget text arrives. Each step's interface messages are
// goldens, refused requests send nothing as the server sees it, and the tables share the game
// protocol without a clash of ids.
#include "Base/Os/SysInfo.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Agent/AgentMap.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"
#include "Testing/MsgPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guildtradelinktest {

using GcTesting::Values;
using Step = GcTesting::GameStep;

// Each pair gives an interface message and how many words of its payload to record, so the trade
// opening with 2 is compared as {1, 42} and a message with 0 by its arrival alone. Messages whose
// payload is a struct with text or an array get their own readers in SetUp.
const std::pair<uint32_t, uint32_t> kWords[] = {
    {UI_MSG_TRADE_ITEM_ADDED, 1},       {UI_MSG_TRADE_ITEM_REMOVED, 1},
    {UI_MSG_TRADE_COMPLETED, 0},        {UI_MSG_TRADE_OPENED, 2},
    {UI_MSG_TRADE_PARTNER_OFFERED, 0},  {UI_MSG_TRADE_REQUEST_ACCEPTED, 0},
    {UI_MSG_TRADE_REQUEST_REJECTED, 0}, {UI_MSG_GUILD_RESULT, 2},
    {UI_MSG_GUILD_RANK_CHANGED, 1},     {UI_MSG_GUILD_LEFT, 0},
    {UI_MSG_GUILD_ALLIANCE_CLEARED, 0},
};

// Which ids the server counts as requests: the trade and guild client messages.
bool IsRequest(uint32_t id) {
    // Ids 0 to 7 are the trade requests and 179 to 191 the guild requests. Anything else the
    // client sends stays out of the comparison, so a step's request list needs to name only these
    // two ranges.
    return id <= 7 || (id >= 179 && id <= 191);
}

// The gadget views' calls, as the world view would get them.
std::vector<std::string> s_views;
// The entries are positional, and three of the recorded ones share the same signature, so the
// compiler would not notice two of them swapped. If the members of GadgetCliHooks change order,
// this list must follow.
const GadgetCliHooks kGadgetViews = {
    [](AgentId a, uint32_t def) {
        s_views.push_back("create " + std::to_string(a) + " " + std::to_string(def));
    },
    [](AgentId a) { s_views.push_back("destroy " + std::to_string(a)); },
    nullptr,
    nullptr,
    nullptr,
    [](AgentId a, uint32_t s) { s_views.push_back("set " + std::to_string(a) + " " + std::to_string(s)); },
    nullptr,
    [](AgentId a, uint32_t on) { s_views.push_back("flag " + std::to_string(a) + " " + std::to_string(on)); },
    nullptr,
    nullptr,
};

// The record comes as 32-bit words, while a step's values must also hold pointers to texts and
// keys, so the words are copied into the wider element type one by one.
Values AgentAdd(uint32_t id, uint32_t classValue) {
    const std::vector<uint32_t> words =
        Testing::AgentAddRecord(id, classValue, VH_AGENTDEF_GADGET, 500, 500, 200, 0);
    return Values(words.begin(), words.end());
}

// Messages 288 and 280 both carry the address of this array, so they name guild 3 with the same
// key. It has static storage, so the address stays valid for as long as the script runs.
uint8_t s_key[16] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};

class GuildTradeLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        const MsgSendDef* send;
        const MsgRecvDef* recv;
        uint32_t sendCount, recvCount;
        // The peer needs the rows of every table used by the script, so all of them are added
        // before StartLink. The base protocol comes first, then trade, guild, gadget and agent.
        GcTesting::ServeGameProtocol(m_peer);
        send = TradeCliSendRows(&sendCount);
        recv = TradeCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        send = GuildCliSendRows(&sendCount);
        recv = GuildCliRecvRows(&recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        recv = GadgetCliRecvRows(&recvCount);
        // The gadget table is served for receiving only, hence the null send rows with a count of
        // 0.
        GcTesting::ServeGameRows(m_peer, nullptr, 0, recv, recvCount);
        AgentGetTables(&send, &sendCount, &recv, &recvCount);
        GcTesting::ServeGameRows(m_peer, send, sendCount, recv, recvCount);
        StartLink([&] {
            // The list is a global that outlives the fixture, so calls left from an earlier test
            // would otherwise show up in the final comparison.
            s_views.clear();
            GadgetCliSetHooks(&kGadgetViews);
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            for (const auto& [id, words] : kWords)
                m_sink->Listen(id, words);
            m_sink->Listen(UI_MSG_GUILD_INFO, [](const void* data, Testing::FrameMsgHeard* heard) {
                heard->words = {static_cast<const GuildUiGuild*>(data)->guildId};
            });
            // The whole cape is recorded. For the script's message 288 that gives 1, 2, 3, 4, 5,
            // 600, 7, the seven values that follow the 20 after the guild's tag.
            m_sink->Listen(UI_MSG_GUILD_JOINED, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* payload = static_cast<const GuildUiJoined*>(data);
                heard->words.assign(payload->cape, payload->cape + GUILD_CAPE_WORDS);
            });
            // Only the first character of the name is kept, so the member Ann is expected as the
            // single word u'A'.
            m_sink->Listen(UI_MSG_GUILD_MEMBER_ADDED, [](const void* data, Testing::FrameMsgHeard* heard) {
                heard->words = {static_cast<const GuildUiMember*>(data)->name[0]};
            });
            m_sink->Listen(UI_MSG_GADGET_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
                heard->words = {static_cast<const GadgetUiText*>(data)->value};
            });
        });
    }
    void CleanUp() override {
        TradeCliReset();
        GuildCliRefreshOnReconnect();
        // With the hooks gone, gadget events after this test no longer write to s_views.
        GadgetCliSetHooks(nullptr);
        AgentSetMap(nullptr);
    }
    void Run(const Step& step) {
        GcTesting::RunGameStep(m_env, m_queue, m_session, *m_sink, step, IsRequest, 191,
                               GuildCliCheckInvariants);
    }
};

// The steps form one session and depend on their order. The trade opened in the first step is the
// one that the item, the submission and the acceptance act on; once message 9 has completed it,
// the same TradeCliAccept returns false and sends nothing. Likewise the invitations need the guild
// that 288, 280 and 295 set up, and the gadget agent needs the definition sent in the step before
// it.
TEST_F(GuildTradeLinkTest, ScriptedServerSessionGivesTheGoldens) {
    // A step holds its name, an optional client action, the requests the server must see, the
    // messages the server sends and the interface messages expected in order. Ids count per
    // direction: 4 is the acceptance when the client sends it, but {4, 30, 2} is a different
    // message from the server. The last argument of GuildCliInvite comes back as the first word of
    // the result: 7 with a rank error and no request at all, 8 after request 181 and the answer
    // {306, 8, 0}.
    const std::vector<Step> script = {
        {"a partner opens a trade", {}, {}, {{0, 42}}, {{UI_MSG_TRADE_OPENED, {1, 42}}}},
        {"the player offers an item",
         [] { EXPECT_TRUE(TradeCliAddItem(77, 3)); },
         {{0, 42}, {2, 77, 3}},
         {{1, TRADE_RESULT_ACCEPTED}},
         {{UI_MSG_TRADE_ITEM_ADDED, {77}}, {UI_MSG_TRADE_REQUEST_ACCEPTED, {}}}},
        {"the partner offers and the player submits",
         [] { EXPECT_TRUE(TradeCliSubmit()); },
         {{7}},
         {{4, 30, 2}, {3, 900}, {1, TRADE_RESULT_ACCEPTED}},
         {{UI_MSG_TRADE_PARTNER_OFFERED, {}}, {UI_MSG_TRADE_REQUEST_ACCEPTED, {}}}},
        {"the player accepts and the trade completes",
         [] { EXPECT_TRUE(TradeCliAccept()); },
         {{4}},
         {{1, TRADE_RESULT_ACCEPTED}, {9}},
         {{UI_MSG_TRADE_REQUEST_ACCEPTED, {}},
          {UI_MSG_TRADE_ITEM_REMOVED, {77}},
          {UI_MSG_TRADE_COMPLETED, {}}}},
        {"accepting with no trade sends nothing", [] { EXPECT_FALSE(TradeCliAccept()); }, {}, {}, {}},
        {"the guild server names the own guild",
         {},
         {},
         {{288, 3, uintptr_t(s_key), uintptr_t(u"Guild"), uintptr_t(u"TAG"), 20, 1, 2, 3, 4, 5, 600, 7, 1, 10,
           0},
          {280, 3, uintptr_t(s_key), 4},
          {295, uintptr_t(u"Ann"), uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0, 0, 0, 1, 5}},
         {{UI_MSG_GUILD_INFO, {3}},
          {UI_MSG_GUILD_JOINED, {1, 2, 3, 4, 5, 600, 7}},
          {UI_MSG_GUILD_MEMBER_ADDED, {u'A'}}}},
        {"an alliance invitation needs the leader",
         [] { GuildCliInvite(u"Allies", GUILD_INVITE_ALLIANCE, 7); },
         {},
         {},
         {{UI_MSG_GUILD_RESULT, {7, GUILD_RESULT_RANK}}}},
        {"a member invitation goes out and is answered",
         [] { GuildCliInvite(u"Bo", GUILD_INVITE_MEMBER, 8); },
         {{181, 8}},
         {{306, 8, 0}, {285, 5}},
         {{UI_MSG_GUILD_RESULT, {8, 0}}, {UI_MSG_GUILD_RANK_CHANGED, {5}}}},
        {"a gadget text",
         {},
         {},
         {{263, 2, 700, 0, 100, uintptr_t(u"Lever")}, {265, 6, uintptr_t(u"")}},
         {{UI_MSG_GADGET_TEXT, {6}}}},
        {"a gadget agent of the definition comes", {}, {}, {{31, 1000}, AgentAdd(10, 2)}, {}},
        {"its state changes bit 5",
         [] { AgentTick(0); },
         {},
         {{277, 10, 0x21}, {277, 10, 0x01}, {277, 99, 0x21}},
         {}},
        {"the own guild is left",
         {},
         {},
         {{281}},
         {{UI_MSG_GUILD_ALLIANCE_CLEARED, {}}, {UI_MSG_GUILD_LEFT, {}}}},
    };
    for (const Step& step : script) {
        Run(step);
        // Later steps build on the state left by this one, so going on after a failure would only
        // add misleading ones. The return also skips the checks of the view calls and the session
        // below.
        if (HasFailure())
            return;
    }
    // Agent 10 is added with class value 2, giving "create 10 2". State 0x21 is 33 with bit 5 set,
    // giving "set 10 33" and "flag 10 1"; state 0x01 clears the bit, giving "set 10 1" and "flag
    // 10 0". Agent 99 was never added, so its message leaves no call.
    m_env.Run([] {
        EXPECT_EQ(
            std::vector<std::string>({"create 10 2", "set 10 33", "flag 10 1", "set 10 1", "flag 10 0"}),
            s_views);
    });
    // The state message for the unknown agent 99 must be passed over without failing the session.
    EXPECT_FALSE(m_session->Failed());
}

}  // namespace guildtradelinktest
