// The template rules over the live character, mission and item clients: capture, both
// applicability tests, application as the messages the clients send, and the refusal texts.
#include "Game/Ui/Game/Templates/TemplatesRules.h"

#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Testing/CodedTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TemplatesRulesTestLocal {

namespace templatesrulestest {

using Words = std::vector<uint32_t>;
// Each test shapes the state of the character, mission and item clients, calls a template rule,
// and checks the returned data, the reason flags or the messages the clients sent. The fixture
// builds the common start: the player's character ME in an outpost with professions 1 and 2, one
// active hero, and an inventory for each of them. It also overrides four skill rows, so teardown
// has to undo global state as well as its own. Sent messages pile up until Sent() takes them, so a
// test empties the queues before the action it measures.
constexpr AgentId ME = 40;
constexpr AgentId HERO_AGENT = 41;
constexpr uint32_t PLAYER = 7;
constexpr uint32_t INV = 12;
constexpr uint32_t HERO_INV = 13;
constexpr uint32_t ITEM_PROTOCOL = 0x76;
// Test rows of the skill table.
constexpr uint32_t SKILL_P1 = 21, SKILL_P2 = 22, SKILL_RELATED = 23, SKILL_FORM = 24;

// Returns the attribute of the profession that has nth others before it in id order. The decrement
// runs only when the profession matches: with nth = 1 the first match lowers it to 0 and is passed
// over, and the second is returned.
uint32_t AttribOf(uint32_t profession, uint32_t nth = 0) {
    for (uint32_t a = 0; a < ATTRIB_COUNT; ++a)
        if (ConstAttribGetProfession(a) == profession && !nth--)
            return a;
    // ADD_FAILURE does not stop the test, so the caller carries on with attribute 0 after the
    // failure is recorded.
    ADD_FAILURE() << "no attribute of profession " << profession;
    return 0;
}

// A PvP item row of the profession and an upgrade row of it (11: any).
uint32_t PvpItemOf(uint32_t profession) {
    // Starts at 1 because index 0 in a template entry names no PvP item. The profession is in word
    // 2 of an item row.
    for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        if (ConstItemPvpGetItem(i)->id && ConstItemPvpGetItem(i)->word[2] == profession)
            return i;
    ADD_FAILURE() << "no PvP item of profession " << profession;
    return 0;
}
uint32_t UnlockOf(uint32_t profession) {
    // In an upgrade row the profession is in word 4, not word 2 as in the item rows.
    for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        if (ConstItemPvpGetUnlock(i)->id && ConstItemPvpGetUnlock(i)->word[4] == profession)
            return i;
    ADD_FAILURE() << "no upgrade of profession " << profession;
    return 0;
}

class TemplatesRulesTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        // Works on copies of the real rows and levels them: no flags, no related skill
        // (SKILL_COUNT) and profession 1. The expectations then rest on these values and not on
        // the game's own skill data.
        for (uint32_t skill : {SKILL_P1, SKILL_P2, SKILL_RELATED, SKILL_FORM}) {
            m_rows[skill] = *ConstSkillGet(skill);
            m_rows[skill].flags = 0;
            m_rows[skill].relatedSkill = SKILL_COUNT;
            m_rows[skill].profession = 1;
        }
        m_rows[SKILL_P2].profession = 2;
        // Only this row has both the flag and a related skill, so it is the one capture must store
        // as SKILL_FORM.
        m_rows[SKILL_RELATED].flags = TEMPLATES_SKILL_FLAG_RELATED;
        m_rows[SKILL_RELATED].relatedSkill = SKILL_FORM;
        // Installed after the edits above. A std::map does not move its nodes, so the row
        // addresses stay valid as long as m_rows does.
        for (auto& [skill, row] : m_rows)
            ConstSkillSetRowForTest(skill, &row);
        m_items = std::make_unique<Testing::CCliMsgHarness>(ITEM_PROTOCOL, itemRows.send, itemRows.sendCount,
                                                            itemRows.recv, itemRows.recvCount);
        ItemCliSetConn(m_items->Conn());

        Controlled(ME, PLAYER, 1000, 1000);
        MissionMap(PLAYER, MISSION_MAP_OUTPOST);
        // Info flag 0x800 is bit 11, the bit the equipment test demands of the player's own
        // character.
        SummaryBit(true);
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
        // 0x6 has bits 1 and 2 set, which opens professions 1 and 2 as secondaries. The case table
        // later uses 0x2 to close profession 2.
        ASSERT_TRUE(CharCliProfessionSetSecondaryBits(ME, 0x6));
        ASSERT_TRUE(CharCliAttribCreate(ME, 100, 0));
        ASSERT_TRUE(Add(HERO_AGENT, 3, 1100, 1000));
        ASSERT_TRUE(CharCliProfessionSet(HERO_AGENT, 1, 2, 0));
        // Three things make the hero: the agent added above, the data of hero 5, and the
        // activation that ties hero 5 to that agent and to HERO_INV.
        CharHeroData hero{};
        hero.hero = 5;
        hero.level = 10;
        hero.profession = 1;
        ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
        ASSERT_TRUE(CharCliHeroActivate(5, HERO_AGENT, HERO_INV, 0));
        ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        ASSERT_TRUE(m_items->Deliver({324, HERO_INV, 1}));
        // The 60 given here is the one Equip names in message 318, so the two must change
        // together.
        ASSERT_TRUE(m_items->Deliver({319, INV, 2, 0, 60, 9, 0}));
        // Setup may itself make the clients send, so both queues are emptied and a test sees only
        // its own messages.
        Sent();
        m_items->Sent();
    }
    void TearDown() override {
        // The cases narrow these masks in the mission client, so both get all their bits back for
        // the next test.
        MissionCliSetAccessMasks(~0u, ~0u);
        ItemCliReset();
        // The client lets go of the connection before the harness that supplied it is destroyed.
        ItemCliSetConn(nullptr);
        m_items.reset();
        // Removes the overrides while the rows they were set from still exist.
        for (auto& [skill, row] : m_rows)
            ConstSkillSetRowForTest(skill, nullptr);
        CharWorld::TearDown();
    }
    void SummaryBit(bool on) {
        // Delivers the whole player record again, so the bit arrives by the same path as in play.
        ASSERT_TRUE(CharCliRecvPlayer(PLAYER, ME, CharTest::Info(on ? 0x800 : 0), u"Hero"));
    }
    void Observe(bool on) {
        // The last word is the observer flag. The rest describes the same player in an outpost.
        const uint32_t record[] = {409, PLAYER, 100, MISSION_MAP_OUTPOST, 3, 2, on ? 1u : 0u};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
    }
    void Attribs(const Words& ids, const Words& ranks) {
        // The same ranks fill both rank arrays, so the two never differ in these tests.
        ASSERT_TRUE(CharCliAttribSetAll(ME, uint32_t(ids.size()), ids.data(), ranks.data(), ranks.data()));
    }
    void Bar(const Words& skills) {
        const Words copies(skills.size(), 0);
        ASSERT_TRUE(CharCliSkillBarSet(ME, uint32_t(skills.size()), skills.data(), copies.data(), 1));
    }
    // A PvP item (flag 0x10000000) or a plain one, equipped in the slot of the own inventory.
    void Equip(uint32_t item, uint32_t slot, bool pvp, uint32_t pvpIndex = 0) {
        // Message 350 brings the item and its flags, 352 its name and codes, and 318 puts it in
        // the slot. The item must be known before it can be placed.
        ASSERT_TRUE(m_items->Deliver({350, item, 100, 2, 0, 0, 0, 0, pvp ? 0x10000000u : 0u, 10}));
        // The words are pointer-sized because one of them is the address of the name. The last
        // word counts the codes that follow, so it has to agree with the push below.
        std::vector<uintptr_t> details = {352, item, 5, 1, uintptr_t(m_itemName.c_str()), pvpIndex ? 1u : 0u};
        // The index travels as two bytes of one code: 0x123 is sent as 0x01 and 0x23.
        if (pvpIndex)
            details.push_back(ItemCodeMake(630, pvpIndex >> 8, pvpIndex & 0xFF));
        ASSERT_TRUE(m_items->Deliver(details.data(), uint32_t(details.size())));
        ASSERT_TRUE(m_items->Deliver({318, INV, item, 60, slot}));
    }
    static AccountTemplateDataSkill Skills(uint32_t primary, uint32_t secondary, const Words& skills,
                                           const Words& attribs = {}, const Words& ranks = {}) {
        // Value initialisation leaves the unused skill slots at 0. Ranks needs an entry for each
        // attribute, and the skills must fit the template's bar.
        AccountTemplateDataSkill data{};
        data.profPrimary = primary;
        data.profSecondary = secondary;
        data.attribCount = uint32_t(attribs.size());
        for (size_t i = 0; i < attribs.size(); ++i) {
            data.attrib[i] = attribs[i];
            data.attribValue[i] = ranks[i];
        }
        for (size_t i = 0; i < skills.size(); ++i)
            data.skill[i] = skills[i];
        return data;
    }
    std::vector<uint32_t> SentIds(Testing::CCliMsgHarness& harness) {
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : harness.Sent())
            ids.push_back(m.id);
        return ids;
    }
    // The item requests as {id, inventory, PvP item index, upgrade count, option, slot, flag}.
    std::vector<Words> ItemRequests() {
        // Takes the item messages out of the queue. Each record must have at least nine words
        // because w[8] is read; words 4 and 5 are not reported.
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& m : m_items->Sent()) {
            Words w(m.record.size() / 4);
            std::memcpy(w.data(), m.record.data(), w.size() * 4);
            out.push_back({m.id, w[1], w[2], w[3], w[6], w[7], w[8]});
        }
        return out;
    }

    std::map<uint32_t, ConstSkill> m_rows;
    // Message 352 carries the address of this text, so it is a member and lives as long as the
    // fixture.
    const std::u16string m_itemName = TextEncodeId(1000);
    // Declared before m_items, which is built from these rows, and so destroyed after it.
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
};

// The rank 0 attribute a2 is dropped and the rest close up, but the bar keeps its gaps: SKILL_P2
// stays in the eighth slot behind four zeros.
TEST_F(TemplatesRulesTest, CaptureStoresRankedAttributesRewrittenSkillsAndAUsedSecondaryOnly) {
    const uint32_t a1 = AttribOf(1), a2 = AttribOf(1, 1), b1 = AttribOf(2);
    Attribs({a1, a2, b1}, {9, 0, 4});
    Bar({SKILL_P1, TEMPLATES_SKILL_SEALED, SKILL_RELATED, 0, 0, 0, 0, SKILL_P2});
    AccountTemplateDataSkill data;
    TemplatesGetAgentSkillData(ME, &data);
    EXPECT_EQ(1u, data.profPrimary);
    EXPECT_EQ(2u, data.profSecondary);
    EXPECT_EQ((Words{a1, b1}), Words(data.attrib, data.attrib + data.attribCount));
    EXPECT_EQ((Words{9, 4}), Words(data.attribValue, data.attribValue + data.attribCount));
    EXPECT_EQ((Words{SKILL_P1, TEMPLATES_SKILL_STORED_SEALED, SKILL_FORM, 0, 0, 0, 0, SKILL_P2}),
              Words(data.skill, data.skill + 8));

    // Nothing of the secondary left: it is trimmed.
    Attribs({a1}, {9});
    Bar({SKILL_P1});
    TemplatesGetAgentSkillData(ME, &data);
    // The character still has secondary 2. Only the template loses it, as neither an attribute nor
    // a skill uses it.
    EXPECT_EQ(0u, data.profSecondary);
}

TEST_F(TemplatesRulesTest, CaptureKeepsWhatACodeCarriesOfMoreAttributesAndLogsOnce) {
    Words ids, ranks;
    // Collects 14 different attributes, more than a template keeps. p % 10 + 1 begins at
    // profession 2 and comes round to 1 at p = 10.
    for (uint32_t p = 1; ids.size() < 14; ++p)
        for (uint32_t n = 0; n < 4 && ids.size() < 14; ++n) {
            const uint32_t a = AttribOf(p % 10 + 1, n);
            if (std::find(ids.begin(), ids.end(), a) == ids.end()) {
                ids.push_back(a);
                // The id is already pushed, so the first rank is 1 + 1 % 12 = 2 and the twelfth is
                // 1 + 0 = 1. No rank is 0, since capture would drop it.
                ranks.push_back(1 + uint32_t(ids.size()) % 12);
            }
        }
    Attribs(ids, ranks);
    const size_t before = log.Count(LOG_ERROR);
    AccountTemplateDataSkill data;
    TemplatesGetAgentSkillData(ME, &data);
    EXPECT_EQ(ACCOUNT_SKILL_ATTRIBS - 1, data.attribCount);
    // The first in the client's order, which is by id.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(Words(ids.begin(), ids.begin() + data.attribCount),
              Words(data.attrib, data.attrib + data.attribCount));
    EXPECT_EQ(before + 1, log.Count(LOG_ERROR));
    // What was captured can be shown as a code.
    TArray<char16_t> code;
    AcctTemplateSkillToCode(data, &code);
    // The count includes the terminator, so 1 would be an empty code.
    EXPECT_GT(code.Count(), 1u);
}

TEST_F(TemplatesRulesTest, SkillTestsReportEveryReasonAndSkipTheSecondaryForHeroes) {
    const uint32_t b1 = AttribOf(2);
    const uint32_t chapterBit = 1u << ConstCharGetProfessionChapter(2);
    const AccountTemplateDataSkill usesSecondary = Skills(1, 2, {SKILL_P2}, {b1}, {5});
    const AccountTemplateDataSkill plain = Skills(1, 0, {SKILL_P1});
    // The expected flags are the reasons added up: 0x01 not in an outpost, 0x02 secondary not open
    // to the agent, 0x04 chapter not in the combined mask, 0x08 chapter not in mask B, 0x10
    // another primary.
    struct Case {
        const char* what;
        AgentId agent;
        AccountTemplateDataSkill data;
        bool observe;
        uint32_t map;
        bool summaryBit;
        uint32_t mask, maskB, professionBits;
        uint32_t flags;
    };
    // With bit 11 only mask B counts, so a mask of 0 still passes. Without it the combined mask is
    // tested first: if the chapter is there, B does not matter, and if it is in neither, the
    // result is 0x04 + 0x08 = 0x0C. The observing case has a wrong primary and a closed secondary
    // too, yet reports only 0x01 because the test ends there.
    const Case cases[] = {
        {"all open", ME, usesSecondary, false, MISSION_MAP_OUTPOST, true, ~0u, ~0u, 0x6, 0},
        {"not an outpost", ME, plain, false, MISSION_MAP_GAME, true, ~0u, ~0u, 0x6, 0x01},
        {"other primary", ME, Skills(3, 0, {}), false, MISSION_MAP_OUTPOST, true, ~0u, ~0u, 0x6, 0x10},
        {"bit 11 tests mask B only", ME, usesSecondary, false, MISSION_MAP_OUTPOST, true, 0, ~0u, 0x6, 0},
        {"bit 11, missing from B", ME, usesSecondary, false, MISSION_MAP_OUTPOST, true, ~0u, ~chapterBit, 0x6,
         0x08},
        {"no bit 11 tests the combined mask", ME, usesSecondary, false, MISSION_MAP_OUTPOST, false,
         ~chapterBit, ~0u, 0x6, 0x04},
        {"missing from both", ME, usesSecondary, false, MISSION_MAP_OUTPOST, false, ~chapterBit, ~chapterBit,
         0x6, 0x0C},
        {"no bit 11, B alone missing passes", ME, usesSecondary, false, MISSION_MAP_OUTPOST, false, ~0u,
         ~chapterBit, 0x6, 0},
        {"secondary not open to the agent", ME, usesSecondary, false, MISSION_MAP_OUTPOST, true, ~0u, ~0u,
         0x2, 0x02},
        {"no secondary skips both", ME, plain, false, MISSION_MAP_OUTPOST, false, 0, 0, 0, 0},
        {"a hero skips both", HERO_AGENT, usesSecondary, false, MISSION_MAP_OUTPOST, false, 0, 0, 0, 0},
        // Last: the mission client keeps the observer flag until the next game.
        {"observing stops at once", ME, Skills(3, 2, {SKILL_P2}, {b1}, {5}), true, MISSION_MAP_GAME, true, 0,
         0, 0, 0x01},
    };
    // The clients keep their state between cases, so each case sets the map, the bit, the masks
    // and the professions anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionMap(PLAYER, c.map);
        if (c.observe)
            Observe(true);
        SummaryBit(c.summaryBit);
        MissionCliSetAccessMasks(c.mask, c.maskB);
        ASSERT_TRUE(CharCliProfessionSetSecondaryBits(ME, c.professionBits));
        // 99 is no valid result, so a case that expects 0 proves that the flags were written.
        uint32_t flags = 99;
        EXPECT_EQ(c.flags == 0, TemplatesSkillsCanApply(c.agent, c.data, &flags));
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.flags == 0, TemplatesSkillsCanApply(c.agent, c.data, nullptr));
    }
}

TEST_F(TemplatesRulesTest, EquipmentTestTakesArmourProfessionsAndRefusesWithoutBit11) {
    const uint32_t mine = PvpItemOf(1), other = PvpItemOf(3), any = PvpItemOf(11);
    const uint32_t upMine = UnlockOf(1), upOther = UnlockOf(3);
    auto equip = [](std::vector<AccountTemplateItem> items) {
        AccountTemplateDataEquip data{};
        data.itemCount = uint32_t(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            data.item[i] = items[i];
        return data;
    };
    struct Case {
        const char* what;
        AccountTemplateDataEquip data;
        uint32_t flags;
        uint32_t profession;
    };
    // An entry is slot, PvP index, upgrade count, upgrades and option. In the upgrade case upOther
    // is read first, raising 0x10 and naming profession 3; upMine then names 1 but does not clear
    // the flag. Slots 0 and 1 are weapons, so they leave the profession at 11.
    const Case cases[] = {
        {"own armour", equip({{2, mine, 0, {}, 0}}), 0, 1},
        {"weapons never mismatch", equip({{0, other, 0, {}, 0}, {1, other, 0, {}, 0}}), 0, 11},
        {"other armour", equip({{3, other, 0, {}, 0}}), 0x10, 3},
        {"any everywhere", equip({{4, any, 0, {}, 0}}), 0, 11},
        {"upgrades last to first: the first one's profession stays", equip({{5, 0, 2, {upMine, upOther}, 0}}),
         0x10, 1},
        {"the last armour entry names the profession", equip({{2, other, 0, {}, 0}, {6, mine, 0, {}, 0}}),
         0x10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t flags = 99, profession = 99;
        EXPECT_EQ(c.flags == 0, TemplatesEquipmentCanApply(ME, c.data, &flags, &profession));
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.profession, profession);
    }
    // Without bit 11 even an empty template is refused for the character. A hero is not held to
    // the bit but still has to be in an outpost.
    SummaryBit(false);
    uint32_t flags = 99;
    EXPECT_FALSE(TemplatesEquipmentCanApply(ME, equip({}), &flags, nullptr));
    EXPECT_EQ(0u, flags) << "refused without a reason";
    EXPECT_TRUE(TemplatesEquipmentCanApply(HERO_AGENT, equip({}), &flags, nullptr));
    MissionMap(PLAYER, MISSION_MAP_GAME);
    EXPECT_FALSE(TemplatesEquipmentCanApply(HERO_AGENT, equip({}), &flags, nullptr));
    EXPECT_EQ(0x01u, flags);
}

TEST_F(TemplatesRulesTest, ApplyingSkillsSendsSecondaryAttributesThenTheBar) {
    const uint32_t a1 = AttribOf(1), b1 = AttribOf(2);
    Bar({SKILL_P1});
    Sent();
    TemplatesSkillsApply(ME, Skills(1, 2, {SKILL_P1, SKILL_P2}, {a1, b1}, {8, 3}));
    const std::vector<Testing::MsgPeerMessage> sent = Sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(65u, sent[0].id);
    EXPECT_EQ(CHAR_MSG_ATTRIB_LIST, sent[1].id);
    // Skips the message id at the front of the record and copies 8 bytes, the agent and the new
    // secondary. Only the first two words are compared.
    uint32_t words[3];
    std::memcpy(words, sent[0].record.data() + 4, 8);
    EXPECT_EQ((Words{ME, 2}), Words(words, words + 2));
    // Without a used secondary the profession is left alone.
    TemplatesSkillsApply(ME, Skills(1, 0, {SKILL_P1}, {a1}, {8}));
    const std::vector<Testing::MsgPeerMessage> plain = Sent();
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ(CHAR_MSG_ATTRIB_LIST, plain[0].id);
    // The last message of the first run is the skill bar, so its id is taken from there.
    EXPECT_EQ(sent[2].id, plain[1].id);
    // Applying asserts its own precondition: primary 3 does not match the character's 1.
    EXPECT_ASSERT(TemplatesSkillsApply(ME, Skills(3, 0, {})),
                  "TemplatesSkillsCanApply(targetAgentId, templateData, NULL)");
}

TEST_F(TemplatesRulesTest, ApplyingEquipmentLeavesPlainItemsAndNeverSendsIndexZeroForTheCharacter) {
    const uint32_t mine = PvpItemOf(1);
    Equip(70, 2, false);       // a plain item: its slot is left alone
    Equip(71, 3, true, mine);  // a PvP item: index 0 takes the slot's
    Equip(72, 4, true, 0);     // a PvP item without an index: still 0, skipped
    AccountTemplateDataEquip data{};
    // Entry 0 meets the plain item 70 and is left alone. Entry 1 has index 0 and takes that of
    // item 71. Entry 2 finds no index on item 72, entry 3 finds an empty slot 5, and both stay 0
    // and are skipped. Entry 4 names its own index for the empty slot 6, so two requests go out.
    data.itemCount = 5;
    data.item[0] = {2, mine, 0, {}, 0};
    data.item[1] = {3, 0, 1, {UnlockOf(11)}, 0};
    data.item[2] = {4, 0, 0, {}, 0};
    data.item[3] = {5, 0, 0, {}, 0};
    data.item[4] = {6, mine, 0, {}, 4};
    m_items->Sent();
    TemplatesEquipmentApply(ME, data);
    // Checks the premise of the first expected request: the client read the index back from the
    // code Equip delivered.
    ASSERT_EQ(mine, ItemCliGetPvpItemIndex(71));
    std::vector<Words> expected;
    expected.push_back({134, INV, mine, 1, 0, 3, 255});
    expected.push_back({134, INV, mine, 0, 4, 6, 255});
    EXPECT_EQ(expected, ItemRequests());

    // A hero sends every entry, index 0 included.
    TemplatesEquipmentApply(HERO_AGENT, data);
    EXPECT_EQ(5u, ItemRequests().size());
}

TEST_F(TemplatesRulesTest, RefusalTextsTakeTheFirstMatchingReason) {
    struct Case {
        uint32_t flags;
        const char* tree;
    };
    TArray<char16_t> p1, p2, p3, chapter;
    TextEncodeIdToBuffer(&p1, ConstCharGetProfessionName(1));
    TextEncodeIdToBuffer(&p2, ConstCharGetProfessionName(2));
    TextEncodeIdToBuffer(&p3, ConstCharGetProfessionName(3));
    TextEncodeIdToBuffer(&chapter, ConstChapterGetName(ConstCharGetProfessionChapter(2)));
    const std::string primary = Testing::CodedTree(p3.Ptr()), secondary = Testing::CodedTree(p2.Ptr()),
                      own = Testing::CodedTree(p1.Ptr()), chap = Testing::CodedTree(chapter.Ptr());
    // Reasons are tried in a fixed order. 0x1E holds four of them and 0x10 wins; 0x0C has a text
    // of its own for both masks; 0x06 shows that 0x04 goes before 0x02.
    const std::pair<uint32_t, std::string> cases[] = {
        {0x1E, "47356(" + primary + ", " + own + ", " + Testing::CodedTree(CharCliAgentGetName(ME)) + ")"},
        {0x0C, "47353(" + secondary + ", " + chap + ")"},
        {0x06, "47354(" + secondary + ", " + chap + ")"},
        {0x08, "47355(" + secondary + ", " + chap + ")"},
        {0x02, "47352(" + secondary + ")"},
    };
    for (const auto& [flags, tree] : cases) {
        TArray<char16_t> text;
        ASSERT_TRUE(TemplatesGetApplyErrorText(ME, flags, 3, 2, &text)) << flags;
        EXPECT_EQ(tree, Testing::CodedTree(text.Ptr())) << flags;
    }
    // Refusals that name no reason (not here, or the flagless one) have no text.
    for (uint32_t flags : {0x00u, 0x01u}) {
        // A new array each time, so a count of 0 means that not even a terminator was written.
        TArray<char16_t> text;
        EXPECT_FALSE(TemplatesGetApplyErrorText(ME, flags, 3, 2, &text));
        EXPECT_EQ(0u, text.Count());
    }
    TArray<char16_t> name;
    EXPECT_EQ("54246", Testing::CodedTree(TemplatesGetTypeName(0, ACCOUNT_TEMPLATE_TYPE_SKILL, &name)));
    EXPECT_EQ("54245", Testing::CodedTree(TemplatesGetTypeName(0, ACCOUNT_TEMPLATE_TYPE_EQUIP, &name)));
}

}  // namespace templatesrulestest

}  // namespace TemplatesRulesTestLocal
