// The deck builder: which secondary professions and skills it offers whom, where it keeps a list's
// selection, and the dialog over the live character client.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Attrib/Tests/AttribTestDoll.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/Deck/DeckBuilder.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace DeckBuilderTestLocal {

using Words = std::vector<uint32_t>;
using gmskbartest::FIRST_SKILL;
using gmskbartest::ME;
using gmskbartest::PLAYER;

constexpr AgentId HERO = 50;
constexpr uint32_t HERO_ID = 3;
constexpr uint32_t ELITE = 0x4;

// The first map whose client-data row passes the test (none: MISSIONS).
uint32_t FindMap(const std::function<bool(uint32_t id, const ConstMission&)>& test) {
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (test(id, *ConstMissionGetClientData(id)))
            return id;
    return MISSIONS;
}
void EnterMap(uint32_t mapId, uint32_t kind) {
    const uint32_t record[] = {409, PLAYER, mapId, kind, 3, 2, 0};
    ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
}
uint32_t S(uint32_t offset) {
    return FIRST_SKILL + offset;
}

// The character (primary 1, secondary 2) knows the eight test skills twice each:
//   +0 common, +1 primary, +2 secondary, +3 secondary elite, +4 profession 3, +5 a title's,
//   +6 barred for heroes, +7 a twin (of +0) in other-rules maps; +2 has a twin but keeps itself.
class DeckBuilderTest : public gmskbartest::GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        GmAgentDollSetDollProc(AttribTesting::DollStub);
        const uint8_t professions[] = {0, 1, 2, 2, 3, 1, 1, 1};
        for (uint32_t i = 0; i < gmskbartest::SKILLS; ++i) {
            m_rows[i].profession = professions[i];
            m_rows[i].title = TITLE_COUNT;
        }
        m_rows[3].flags |= ELITE;
        m_rows[5].title = 2;
        m_rows[6].flags |= 0x80000;
        m_rows[7].relatedSkill = S(0);
        m_rows[2].relatedSkill = S(4);
        m_rows[2].flags |= 0x400000;
        for (uint32_t i = 0; i < gmskbartest::SKILLS; ++i)
            ConstSkillSetRowForTest(S(i), &m_rows[i]);
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
        ASSERT_TRUE(CharCliProfessionSetSecondaryBits(ME, (1u << 2) | (1u << 5)));
        if (!GmContextExists()) {
            GmContextCreate();
            m_ownContext = true;
        }
    }
    void TearDown() override {
        // The windows go while the clients they read are still there.
        for (const HFrame deck : m_opened)
            if (FrameIsValid(deck))
                FrameDestroy(deck);
        if (m_ownContext)
            GmContextDestroy();
        GmAgentDollSetDollProc(nullptr);
        GmSkBarTest::TearDown();
    }
    // A hero of profession 1/3 whose bar holds +4 and +1.
    void AddHero(AgentId agent = HERO, uint32_t heroId = HERO_ID) {
        CharHeroData hero{};
        hero.hero = heroId;
        hero.profession = 1;
        hero.skillCount = 2;
        hero.skills[0] = S(4);
        hero.skills[1] = S(1);
        ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
        ASSERT_TRUE(CharCliHeroActivate(heroId, agent, 900 + heroId, 1));
        ASSERT_TRUE(CharCliProfessionSet(agent, 1, 3, 0));
    }
    Words Fill(AgentId agent, DeckBuilderSealed sealed = {}) {
        TArray<uint32_t> skills;
        DeckBuilderFillSkills(agent, sealed, &skills);
        return Words(skills.Ptr(), skills.Ptr() + skills.Count());
    }
    HFrame Open(const DeckBuilderCreate* param) {
        const HFrame deck =
            Control(DeckBuilderProc, 0x100, {0, 0, 600, 700}, const_cast<DeckBuilderCreate*>(param));
        m_opened.push_back(deck);
        Tick();
        return deck;
    }
    static HFrame Panel(HFrame deck) { return FrameGetChild(deck, DECK_BUILDER_CHILD_SKILLS); }
    static HFrame List(HFrame deck) { return FrameGetChild(Panel(deck), DECK_SKILLS_CHILD_LIST); }
    uint32_t Copies(HFrame deck, uint32_t skill) {
        uint32_t count = 99;
        SendValue(List(deck), GM_CTL_SK_LIST_MSG_COPY_COUNT, skill, &count);
        return count;
    }
    // The list's skills among the test skills, each as often as it is listed.
    Words Listed(HFrame deck) {
        Words listed;
        for (uint32_t i = 0; i < gmskbartest::SKILLS; ++i)
            for (uint32_t n = Copies(deck, S(i)); n > 0; --n)
                listed.push_back(S(i));
        return listed;
    }
    uint32_t Selected(HFrame deck) {
        SkillListEntryRecord record = {0, 0};
        Send(List(deck), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &record);
        return record.skillId;
    }
    Words Secondaries(AgentId agent) {
        uint32_t out[CHAR_PROFESSIONS];
        const uint32_t count = DeckBuilderSecondaryChoices(agent, out);
        return Words(out, out + count);
    }

    bool m_ownContext = false;
    std::vector<HFrame> m_opened;
};

// ---- Rules ----

TEST_F(DeckBuilderTest, SecondaryChoicesTheirLabelsAndWhereSelectionsAreKept) {
    // The current secondary, then every allowed profession but none and the primary; a hero may
    // take all eleven.
    EXPECT_EQ((Words{2, 5}), Secondaries(ME));
    AddHero();
    EXPECT_EQ((Words{2, 3, 4, 5, 6, 7, 8, 9, 10}), Secondaries(HERO));
    EXPECT_EQ(Words{}, Secondaries(0));
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
    EXPECT_EQ((Words{0, 2, 5}), Secondaries(ME));
    TArray<char16_t> label;
    const std::string primary = std::to_string(ConstCharGetProfessionName(1));
    EXPECT_EQ(primary, Testing::CodedTree(DeckBuilderSecondaryLabel(&label, ME, 0)));
    EXPECT_EQ("44162(" + primary + ", " + std::to_string(ConstCharGetProfessionName(5)) + ")",
              Testing::CodedTree(DeckBuilderSecondaryLabel(&label, ME, 5)));
    EXPECT_EQ("44162(" + primary + ", " + std::to_string(ConstCharGetProfessionName(3)) + ") + 11",
              Testing::CodedTree(DeckBuilderSecondaryLabel(&label, HERO, 3)));
    // The server may name one profession twice: logged, and the list still offers it.
    const size_t errors = m_char->Errors();
    ASSERT_TRUE(CharCliProfessionSet(ME, 2, 2, 0));
    EXPECT_EQ((Words{2, 5}), Secondaries(ME));
    EXPECT_LT(errors, m_char->Errors());

    // The context keeps the character's and seven heroes' selections; an eighth hero has none.
    EXPECT_EQ(0, DeckBuilderSelectionSlot(ME));
    EXPECT_EQ(-1, DeckBuilderSelectionSlot(0));
    EXPECT_EQ(-1, DeckBuilderSelectionSlot(99));
    EXPECT_EQ(1, DeckBuilderSelectionSlot(HERO));
    for (uint32_t n = 1; n < 8; ++n)
        AddHero(HERO + n, HERO_ID + n);
    EXPECT_EQ(7, DeckBuilderSelectionSlot(HERO + 6));
    EXPECT_EQ(-1, DeckBuilderSelectionSlot(HERO + 7));

    EXPECT_EQ((Words{0, 1, 2, 3}),
              (Words{DeckBuilderToggleImage(false, false), DeckBuilderToggleImage(false, true),
                     DeckBuilderToggleImage(true, false), DeckBuilderToggleImage(true, true)}));
}

TEST_F(DeckBuilderTest, WhatTheListHoldsForEachAgentAndMap) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    const uint32_t otherRulesMap = FindMap([](uint32_t, const ConstMission& m) {
        return m.value0 != 5 && (m.type == 4 || (m.flags & 0x40000));
    });
    const uint32_t group5Map = FindMap([](uint32_t, const ConstMission& m) { return m.value0 == 5; });
    ASSERT_LT(plainMap, MISSIONS);
    ASSERT_LT(otherRulesMap, MISSIONS);
    ASSERT_LT(group5Map, MISSIONS);
    AddHero();
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    // The character's own skills once per copy, other professions dropped while it has a secondary.
    EXPECT_EQ((Words{S(0), S(0), S(1), S(1), S(2), S(2), S(3), S(3), S(5), S(5), S(6), S(6), S(7), S(7)}),
              Fill(ME));
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
    EXPECT_EQ(16u, Fill(ME).size());
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
    // A hero: its bar, then the unlocked skills of its professions without titles, barred flags or
    // repeats: the character's unlocks with player flag 2, else the account's (none here).
    EXPECT_EQ((Words{S(4), S(1)}), Fill(HERO));
    ASSERT_TRUE(CharCliRecvPlayerFlags(PLAYER, 0x2, 0));
    EXPECT_EQ((Words{S(4), S(1), S(0), S(7)}), Fill(HERO));
    // Other rules: a skill with a twin is listed as the twin unless it keeps itself.
    EnterMap(otherRulesMap, MISSION_MAP_OUTPOST);
    EXPECT_EQ((Words{S(4), S(1), S(0)}), Fill(HERO));
    EXPECT_EQ((Words{S(0), S(0), S(1), S(1), S(2), S(2), S(3), S(3), S(5), S(5), S(6), S(6), S(0), S(0)}),
              Fill(ME));
    // Maps of group 5 list the bar, hot keys 7 down to 0.
    EnterMap(group5Map, MISSION_MAP_OUTPOST);
    Bar({7, -1, 2, 3, 4, 5, 6, 1});
    EXPECT_EQ((Words{S(1), S(6), S(5), S(4), S(3), S(2), S(7)}), Fill(ME));
    // No agent, or one that left the party: nothing, and the second is logged.
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    EXPECT_EQ(Words{}, Fill(0));
    const size_t errors = m_char->Errors();
    EXPECT_EQ(Words{}, Fill(77));
    EXPECT_EQ(errors + 1, m_char->Errors());
}

TEST_F(DeckBuilderTest, ASealedDeckKeepsOnlyWhatTheCharacterMayUse) {
    // The real deck of a fixed seed; its first skills take the test professions.
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, 12345, 20, CONST_SEALED_ALL_PROFESSIONS, false);
    ASSERT_GT(deck.Count(), 8u);
    std::vector<ConstSkill> rows(5);
    const uint8_t professions[] = {0, 1, 2, 2, 3};
    Words picked;
    for (uint32_t i = 0; i < deck.Count() && picked.size() < rows.size(); ++i) {
        if (std::find(picked.begin(), picked.end(), deck[i]) != picked.end())
            continue;
        const size_t n = picked.size();
        rows[n] = *ConstSkillGet(deck[i]);
        rows[n].profession = professions[n];
        rows[n].flags = n == 3 ? ELITE : 0;
        picked.push_back(deck[i]);
    }
    ASSERT_EQ(rows.size(), picked.size());
    for (size_t n = 0; n < picked.size(); ++n)
        ConstSkillSetRowForTest(picked[n], &rows[n]);
    struct Case {
        uint32_t size, showAll;
        std::vector<bool> listed;  // common, primary, secondary, secondary elite, other
    };
    TArray<uint32_t> big;
    ConstSealedDeckBuild(&big, 12345, 400, CONST_SEALED_ALL_PROFESSIONS, false);
    const Case cases[] = {
        {20, 0, {true, true, true, false, false}},
        {20, 1, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        const Words listed = Fill(ME, {12345, c.size, {1, 1, 1, 1, 1}, c.showAll});
        for (size_t n = 0; n < picked.size(); ++n)
            EXPECT_EQ(c.listed[n], std::find(listed.begin(), listed.end(), picked[n]) != listed.end())
                << "size " << c.size << " showAll " << c.showAll << " skill " << n;
    }
    // A deck past 1000 skills is filtered even when all are asked for.
    ASSERT_GT(big.Count(), 1000u);
    const Words listed = Fill(ME, {12345, 400, {1, 1, 1, 1, 1}, 1});
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), picked[4]));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), picked[1]));
    for (uint32_t skill : picked)
        ConstSkillSetRowForTest(skill, nullptr);
}

TEST_F(DeckBuilderTest, BarPageTextsNameTheSkillAndItsTextAtTheAgentsRank) {
    TArray<char16_t> text;
    const std::string tree = Testing::CodedTree(DeckBuilderBarText(&text, ME, S(1)));
    EXPECT_EQ(0u, tree.find("8('<c=#B0B0B0>') + 58889([8('<c=@Label>') + " + std::to_string(m_rows[1].name) +
                            " + 8('</c>')], "))
        << tree;
    EXPECT_EQ(tree.size() - std::string(" + 8('</c>')").size(), tree.rfind(" + 8('</c>')")) << tree;
    EXPECT_EQ("8('<c=#B0B0B0>') + 58888 + 8('</c>')", Testing::CodedTree(DeckBuilderBarText(&text, ME, 0)));
}

// ---- The dialog ----

TEST_F(DeckBuilderTest, PartsFollowTheMaskAndTheTitleNamesTheAgent) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    const uint32_t group5Map = FindMap([](uint32_t, const ConstMission& m) { return m.value0 == 5; });
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    struct Case {
        uint32_t parts;
        Words children;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 7}},
        {DECK_BUILDER_PART_SKILLS, {5}},
        {DECK_BUILDER_PART_ROSTER | DECK_BUILDER_PART_ATTRIB, {0, 2, 4}},
        {DECK_BUILDER_PART_SECONDARY, {1, 3, 7}},
    };
    for (const Case& c : cases) {
        const DeckBuilderCreate param = {ME, c.parts};
        const HFrame deck = Open(&param);
        Words children;
        for (uint32_t code = 0; code < 8; ++code)
            if (FrameGetChild(deck, code))
                children.push_back(code);
        EXPECT_EQ(c.children, children) << c.parts;
        FrameDestroy(deck);
    }
    // Only the whole dialog has a title; with the roster shown it names the agent.
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_DECK_BUILDER_AGENT_CHANGED);
    const HFrame deck = Open(nullptr);
    TArray<char16_t> title;
    EXPECT_EQ("51772(35886, " + Testing::CodedTree(CharCliAgentGetName(ME)) + ")",
              Testing::CodedTree(DeckBuilderTitle(&title, ME, true)));
    EXPECT_EQ("35886", Testing::CodedTree(DeckBuilderTitle(&title, ME, false)));
    uint32_t agent = 0;
    FrameBroadcastMsg(UI_MSG_SKILL_BAR_DARKEN_QUERY, nullptr, &agent);
    EXPECT_EQ(ME, agent);
    FrameDestroy(deck);
    ASSERT_FALSE(sink.Heard().empty());
    EXPECT_EQ(uintptr_t(ME), sink.Heard().front().data);
    EXPECT_EQ(0u, sink.Heard().back().data);
    // Maps of group 5 show only the skills panel.
    EnterMap(group5Map, MISSION_MAP_OUTPOST);
    const HFrame group5 = Open(nullptr);
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 7u})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(group5, code))) << code;
    EXPECT_TRUE(FrameIsShown(Panel(group5)));
    EXPECT_EQ("78942", Testing::CodedTree(DeckBuilderTitle(&title, 0, true)));
    FrameDestroy(group5);
}

// A dialog smaller than its header row and panels is laid out all the same: what does not fit
// keeps no size rather than less, and the skill list still has its place once it grows again.
TEST_F(DeckBuilderTest, ADialogSmallerThanItsPartsIsLaidOutAtItsLeastSize) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    const DeckBuilderCreate param = {ME, 0};
    const HFrame deck = Open(&param);
    for (const Vec2 small : {Vec2{600, 12}, Vec2{30, 700}, Vec2{8, 8}, Vec2{0, 0}}) {
        SCOPED_TRACE(testing::Message() << small.x << " x " << small.y);
        FrameSetRect(deck, {0, 0}, small);
        Tick();
        for (uint32_t code = 0; code < 8; ++code) {
            const HFrame child = FrameGetChild(deck, code);
            if (!child)
                continue;
            Vec2 pos{}, size{};
            FrameGetGeometry(child, &pos, &size, nullptr, nullptr);
            EXPECT_GE(size.x, 0.0f) << code;
            EXPECT_GE(size.y, 0.0f) << code;
        }
    }
    FrameSetRect(deck, {0, 0}, {600, 700});
    Tick();
    Vec2 pos{}, size{};
    FrameGetGeometry(Panel(deck), &pos, &size, nullptr, nullptr);
    EXPECT_GT(size.y, 100.0f);
}

TEST_F(DeckBuilderTest, TheProfessionListChangesTheSecondaryOnlyInOutposts) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    const DeckBuilderCreate param = {ME, DECK_BUILDER_PART_SECONDARY | DECK_BUILDER_PART_SKILLS};
    const HFrame deck = Open(&param);
    const HFrame list = FrameGetChild(deck, DECK_BUILDER_CHILD_SECONDARY);
    ASSERT_EQ(2u, CtlDropListGetCount(list));
    EXPECT_EQ(2u, CtlDropListGetItemData(list, CtlDropListGetSelection(list)));
    EXPECT_TRUE(FrameIsEnabled(list));
    m_char->Sent();
    SendValue(list, 97, 1);
    FrameNotifyData notify = {};
    notify.childCode = DECK_BUILDER_CHILD_SECONDARY;
    notify.notifyId = CTL_DROPLIST_NOTIFY_CHANGED;
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    const auto sent = m_char->Sent();
    ASSERT_EQ(1u, sent.size());
    ASSERT_GE(sent[0].record.size(), 4u);
    uint32_t profession = 0;
    std::memcpy(&profession, sent[0].record.data() + sent[0].record.size() - 4, 4);
    EXPECT_EQ(5u, profession);
    // The server's answer refills the list; a game map disables it however many it offers.
    ASSERT_TRUE(CharCliProfessionSet(ME, 1, 5, 0));
    const uint32_t changed[] = {ME, 1, 5};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, const_cast<uint32_t*>(changed), nullptr);
    EXPECT_EQ(5u, CtlDropListGetItemData(list, CtlDropListGetSelection(list)));
    EnterMap(plainMap, MISSION_MAP_GAME);
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, const_cast<uint32_t*>(changed), nullptr);
    EXPECT_EQ(2u, CtlDropListGetCount(list));
    EXPECT_FALSE(FrameIsEnabled(list));
}

TEST_F(DeckBuilderTest, EachAgentKeepsItsSelectionAndTheServersSealedDeckRefills) {
    const uint32_t sealedMap = FindMap([](uint32_t id, const ConstMission& m) {
        return ConstSealedDeckIsMap(id) && m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000);
    });
    ASSERT_LT(sealedMap, MISSIONS);
    AddHero();
    ASSERT_TRUE(CharCliRecvPlayerFlags(PLAYER, 0x2, 0));
    EnterMap(sealedMap, MISSION_MAP_OUTPOST);
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* message = static_cast<const CommUiMessage*>(data);
        heard->words = {message->commType};
        heard->text = message->codedText;
    });
    const HFrame deck = Open(nullptr);
    EXPECT_TRUE(sink.Heard().empty());  // no seed kept
    EXPECT_EQ((Words{S(0), S(0), S(1), S(1), S(2), S(2), S(3), S(3), S(5), S(5), S(6), S(6), S(7), S(7)}),
              Listed(deck));
    SendValue(List(deck), GM_CTL_SK_LIST_MSG_SELECT, S(3));
    ASSERT_EQ(S(3), Selected(deck));
    const HFrame roster = FrameGetChild(deck, DECK_BUILDER_CHILD_ROSTER);
    FrameNotifyData notify = {};
    notify.childCode = DECK_BUILDER_CHILD_ROSTER;
    notify.notifyId = 7;
    notify.data = reinterpret_cast<void*>(uintptr_t(HERO));
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    EXPECT_EQ((Words{S(0), S(1), S(4), S(7)}), Listed(deck));
    SendValue(List(deck), GM_CTL_SK_LIST_MSG_SELECT, S(7));
    notify.data = reinterpret_cast<void*>(uintptr_t(ME));
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    EXPECT_EQ(S(3), Selected(deck));
    notify.data = reinterpret_cast<void*>(uintptr_t(HERO));
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    EXPECT_EQ(S(7), Selected(deck));
    (void)roster;
    // The server's seed (223) makes a sealed deck of 20 with every campaign.
    notify.data = reinterpret_cast<void*>(uintptr_t(ME));
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    FrameBroadcastMsg(UI_MSG_PREFS_SERVER_VALUE, reinterpret_cast<void*>(uintptr_t(12345)), nullptr);
    TArray<uint32_t> sealed;
    DeckBuilderFillSkills(ME, {12345, 20, {1, 1, 1, 1, 1}, 0}, &sealed);
    ASSERT_GT(sealed.Count(), 0u);
    uint32_t count = 0;
    SendValue(List(deck), GM_CTL_SK_LIST_MSG_COPY_COUNT, sealed[0], &count);
    EXPECT_GE(count, 1u);
    Words ours;
    for (uint32_t i = 0; i < gmskbartest::SKILLS; ++i)
        for (uint32_t n = 0; n < sealed.Count(); ++n)
            if (sealed[n] == S(i))
                ours.push_back(S(i));
    EXPECT_EQ(ours, Listed(deck));
    FrameDestroy(deck);
    // A seed kept in the preferences is announced when the list opens on a sealed map.
    PrefSetValue(DECK_BUILDER_PREF_SEALED_SEED, 12345);
    const HFrame again = Open(nullptr);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(10u, sink.Heard()[0].words[0]);
    EXPECT_EQ("82871", Testing::CodedTree(sink.Heard()[0].text.c_str()));
    FrameDestroy(again);
    PrefSetValue(DECK_BUILDER_PREF_SEALED_SEED, 0);
}

// A skill unlocked while a hero's list shows adds one entry to it, and only once.
TEST_F(DeckBuilderTest, ASkillUnlockedForAHeroAddsOneEntry) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    ASSERT_LT(plainMap, MISSIONS);
    AddHero();
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    const HFrame deck = Open(nullptr);
    FrameNotifyData notify = {};
    notify.childCode = DECK_BUILDER_CHILD_ROSTER;
    notify.notifyId = 7;
    notify.data = reinterpret_cast<void*>(uintptr_t(HERO));
    Send(deck, FRAME_MSG_NOTIFY, &notify);
    EXPECT_EQ((Words{S(1), S(4)}), Listed(deck));
    for (uint32_t n = 0; n < 2; ++n) {
        const uint32_t unlocked[2] = {S(5), 0};
        FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, const_cast<uint32_t*>(unlocked), nullptr);
        EXPECT_EQ((Words{S(1), S(4), S(5)}), Listed(deck)) << n;
    }
}

TEST_F(DeckBuilderTest, TheToggleSwitchesBetweenTheListAndTheBarsTexts) {
    const uint32_t plainMap = FindMap(
        [](uint32_t, const ConstMission& m) { return m.value0 != 5 && m.type != 4 && !(m.flags & 0x40000); });
    EnterMap(plainMap, MISSION_MAP_OUTPOST);
    PrefSetFlag(DECK_BUILDER_PREF_LIST_VIEW, true);
    const HFrame deck = Open(nullptr);
    const HFrame panel = Panel(deck);
    const HFrame toggle = FrameGetChild(panel, DECK_SKILLS_CHILD_TOGGLE);
    const auto shown = [&](uint32_t code) { return FrameIsShown(FrameGetChild(panel, code)); };
    EXPECT_TRUE(shown(DECK_SKILLS_CHILD_LIST));
    EXPECT_TRUE(shown(DECK_SKILLS_CHILD_BAR));
    EXPECT_FALSE(shown(DECK_SKILLS_CHILD_VIEW));
    EXPECT_FALSE(CtlBtnIsChecked(toggle));
    EXPECT_FALSE(FrameGetChild(panel, DECK_SKILLS_CHILD_NOTICE));
    FrameNotifyData click = {};
    click.childCode = DECK_SKILLS_CHILD_TOGGLE;
    click.notifyId = CTL_BTN_NOTIFY_CLICKED;
    Send(panel, FRAME_MSG_NOTIFY, &click);
    EXPECT_FALSE(PrefGetFlag(DECK_BUILDER_PREF_LIST_VIEW));
    // The preferences' host announces the change to every frame.
    const uint32_t changed[] = {DECK_BUILDER_PREF_LIST_VIEW, 0};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, const_cast<uint32_t*>(changed), nullptr);
    EXPECT_TRUE(CtlBtnIsChecked(toggle));
    EXPECT_FALSE(shown(DECK_SKILLS_CHILD_LIST));
    EXPECT_TRUE(shown(DECK_SKILLS_CHILD_VIEW));
    const HFrame page = CtlViewGetPage(FrameGetChild(panel, DECK_SKILLS_CHILD_VIEW));
    TArray<char16_t> coded, expected;
    CtlTextMlGetCodedText(FrameGetChild(page, 8 + 7), &coded);
    EXPECT_EQ(Testing::CodedTree(DeckBuilderBarText(&expected, ME, S(7))), Testing::CodedTree(coded.Ptr()));
    // The toggle is 64 x 12 and draws its art's image by its state.
    const Vec2 size = FrameMeasure(toggle, {500, 500});
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(12.0f, size.y);
    FrameDestroy(deck);
    // Outside outposts the list gives way to the notice.
    PrefSetFlag(DECK_BUILDER_PREF_LIST_VIEW, true);
    EnterMap(plainMap, MISSION_MAP_GAME);
    const HFrame game = Open(nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Panel(game), DECK_SKILLS_CHILD_NOTICE)));
    FrameDestroy(game);
}

}  // namespace DeckBuilderTestLocal
