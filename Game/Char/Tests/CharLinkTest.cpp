// The character client's mirror driven by a game server on 127.0.0.1 over real sockets: the server
// binds the player to the controlled agent and sends the character's standing, lists and windows
// across the modules; the client's accessors and interface messages follow, and the player's
// commands reach the server, whose confirmations keep the client's prediction right.
#include "Engine/Agent/Agent.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Char/Tests/CharGameLink.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Tests/GcGameLink.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace charlinktest {

constexpr uint32_t PLAYER = 9;
constexpr AgentId HERO = 10;

uintptr_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

class CharLinkTest : public GcTesting::CGameLinkTest {
protected:
    void SetUp() override {
        CharTesting::ServeCharacterGame(m_peer);
        StartLink([&] {
            const float rect[4] = {0, 0, 16384, 16384};
            AgentSetWorldRect(rect);
            m_sink->Listen(UI_MSG_STAT_CHANGED);
            m_sink->Listen(UI_MSG_TITLE_CHANGED);
            m_sink->Listen(UI_MSG_MARKER_CHANGED);
            m_sink->Listen(UI_MSG_CHALLENGE_CHANGED, CHAR_CHALLENGE_NOTICE_WORDS);
            m_sink->Listen(UI_MSG_EFFECT_VALUE, 2);
            m_sink->Listen(UI_MSG_VENDOR_WINDOW, [](const void* data, Testing::FrameMsgHeard* heard) {
                const auto* n = static_cast<const CharVendorNotice*>(data);
                heard->words = {n->type, n->vendorAgent, n->vendorOpen, n->count, n->last};
            });
        });
    }
    void CleanUp() override {
        AgentClear(1);
        CharCliContextReset();
    }
    std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        m_env.Run([&] {
            for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
                ids.push_back(heard.id);
        });
        return ids;
    }
};

// The first skill of the table that the character's use sends as 70.
uint32_t PlainSkill() {
    for (uint32_t skill = 1; skill < SKILL_COUNT; ++skill) {
        const ConstSkill* row = ConstSkillGet(skill);
        if (row->type != 0 && row->type != 17 && !ConstSkillTypeIsSpecial(row->type))
            return skill;
    }
    return 0;
}

TEST_F(CharLinkTest, MirroredStateFromLoopbackServer) {
    const uint32_t skill = PlainSkill();
    ASSERT_NE(0u, skill);
    // The map and the player's character.
    Send({409, PLAYER, 100, MISSION_MAP_GAME, 3, 2, 0});
    Send({31, 1000});
    Send({89, PLAYER, HERO, 0x00101234, 0, 0, 0, uintptr_t(u"Hero")});
    std::vector<uintptr_t> add;
    for (uint32_t word :
         Testing::AgentAddRecord(HERO, CHAR_CLASS_PLAYER_BASE | PLAYER, VH_AGENTDEF_CHAR, 600, 500, 200, 0))
        add.push_back(word);
    m_session->SendValues(add.data(), uint32_t(add.size()));
    Send({34, HERO, 1});
    Send({91, 0});
    // Attributes (points, then 17 at 3 and 18 at 0), professions, bar, known skills, stats.
    const uint32_t attribs[] = {17, 18, 3, 0, 3, 0};
    Send({55, HERO, 20, 0});
    Send({183, HERO, 1, 0, 0});
    Send({58, HERO, 6, uintptr_t(attribs)});
    const uint32_t skills[8] = {skill};
    const uint32_t copies[8] = {};
    Send({218, HERO, 8, uintptr_t(skills), 8, uintptr_t(copies), 1});
    std::vector<uint32_t> known(skill / 32 + 1, 0);
    known[skill / 32] |= 1u << (skill % 32);
    Send({219, known.size(), uintptr_t(known.data())});
    Send({233, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Send({238, 0, 50});
    // A title with its points, a challenge with its description, an explored map, a marker, an
    // effect value, and a vendor window filled from the accumulated list.
    Send({246, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"T"), uintptr_t(u"F")});
    Send({245, 3, 40});
    Send({73, 5, Bits(10), Bits(20), 2, 77, 0, uintptr_t(u"Q"), uintptr_t(u""), uintptr_t(u""), 1});
    Send({76, 5, uintptr_t(u"first"), uintptr_t(u"second")});
    const uint8_t map[] = {3, 0, 0, 255, 254};  // one band: 510 explored cells
    Send({139, 32, 16, sizeof(map)});
    uint32_t mapWords[2] = {};
    std::memcpy(mapWords, map, sizeof(map));
    Send({138, 2, uintptr_t(mapWords)});
    Send({141, 3, Bits(1), Bits(2), 0, 1, 2, 3, uintptr_t(u"M")});
    Send({147, HERO, 9});
    Send({196, 40});
    const uint32_t list[] = {7, 8};
    Send({215, 2, uintptr_t(list)});
    Send({197, 4, uintptr_t(u"")});
    ASSERT_TRUE(Sync());

    m_env.Run([&] {
        EXPECT_EQ(HERO, CharCliAgentGetControlled());
        EXPECT_EQ(1u, CharCliAgentGetProfessionPrimary(HERO));
        ASSERT_TRUE(CharCliAttribGet(HERO, 17));
        EXPECT_EQ(3, CharCliAttribGet(HERO, 17)->baseValue);
        uint32_t barSkill = 0, copy = 0;
        CharCliSkillBarGetHotKey(HERO, 0, &barSkill, &copy);
        EXPECT_EQ(skill, barSkill);
        EXPECT_EQ(150u, CharCliStatGet(0));
        EXPECT_EQ(40u, CharCliTitleGetPoints(3));
        CharQuestDesc desc{};
        ASSERT_EQ(1u, CharCliQuestGetDesc(5, &desc));
        EXPECT_EQ(u"second", std::u16string(desc.desc2));
        EXPECT_EQ(0xFFFFFFFFu, CharCliGetMapBits()[0]);
        CharMarkerInfo marker{};
        EXPECT_EQ(1u, CharCliMarkerGet(3, &marker));
        EXPECT_EQ(9u, CharCliEffectValueGet(HERO));
        std::vector<std::vector<uint32_t>> vendor;
        for (const Testing::FrameMsgHeard& heard : m_sink->Heard())
            if (heard.id == UI_MSG_VENDOR_WINDOW)
                vendor.push_back(heard.words);
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{4, 40, 1, 1, 7}}), vendor);
    });
    const std::vector<uint32_t> heard = HeardIds();
    // The title is announced when it arrives and when its points do.
    EXPECT_EQ(2, std::count(heard.begin(), heard.end(), UI_MSG_TITLE_CHANGED));
    for (uint32_t id :
         {UI_MSG_STAT_CHANGED, UI_MSG_CHALLENGE_CHANGED, UI_MSG_MARKER_CHANGED, UI_MSG_EFFECT_VALUE})
        EXPECT_EQ(1, std::count(heard.begin(), heard.end(), id)) << std::hex << id;

    // The player acts: a skill, an attribute raised, a quest description asked for.
    m_env.Run([] { CharCliSkillUse(HERO, 0, HERO, 0); });
    EXPECT_EQ((std::vector<uint32_t>{70, skill, 0, HERO, 0}), Got(70));
    m_env.Run([] { CharCliAttribIncrease(HERO, 17); });
    const std::vector<uint32_t> raise = Got(15);
    ASSERT_EQ(4u, raise.size());
    EXPECT_EQ(HERO, raise[1]);
    EXPECT_EQ(17u, raise[3]);
    m_env.Run([] { EXPECT_EQ(4, CharCliAttribGet(HERO, 17)->baseValue); });
    // The server confirms the raise and states the attribute: the base stays at 4.
    Send({54, HERO, raise[2]});
    Send({59, HERO, 17, 4, 4});
    ASSERT_TRUE(Sync());
    m_env.Run([] {
        EXPECT_EQ(4, CharCliAttribGet(HERO, 17)->baseValue);
        CharCliQuestRequestDesc(5);
    });
    EXPECT_EQ((std::vector<uint32_t>{18, 5}), Got(18));

    // Leaving the game empties the per-game state and keeps what belongs to the character.
    m_env.Run([] {
        CharCliContextReset();
        EXPECT_EQ(0u, CharCliAgentGetControlled());
        EXPECT_EQ(0u, CharCliTitleGetPoints(3));
        EXPECT_EQ(0u, CharCliEffectValueGet(HERO));
        EXPECT_EQ(0xFFFFFFFFu, CharCliGetMapBits()[0]);
    });
}

}  // namespace charlinktest
