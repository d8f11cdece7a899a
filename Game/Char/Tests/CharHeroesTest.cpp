// Heroes and pets: the pool and the active heroes, the server's logged mistakes that leave the
// tables as they were, the routing of AI modes and commands, and the hero look taken from the
// player's own equipment and costumes.
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Const/Const.h"

#include <string>

namespace {

using CharTest::Bits;

// Builds a record the pool accepts, from which a test spoils or changes single fields. All other
// fields are zero, so the name is empty and no look flags are set.
CharHeroData Hero(uint32_t hero, uint32_t level = 10) {
    CharHeroData data{};
    data.hero = hero;
    data.level = level;
    data.profession = 2;
    data.skillCount = 2;
    data.skills[0] = 5;
    data.skills[1] = 6;
    return data;
}

class CharHeroesTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        // This message carries a structure, so the listener reduces it to the hero and agent ids
        // that the tests compare.
        sink.Listen(UI_MSG_HERO_DEACTIVATED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* copy = static_cast<const CharActiveHero*>(data);
            heard->words = {copy->hero, copy->agent};
        });
        sink.Listen(UI_MSG_PET_AI_MODE, 2);
        sink.Listen(UI_MSG_HERO_AI_MODE);
    }
    // Counts one kind of message, since the sink gathers all three kinds in one list.
    size_t Heard(uint32_t id) {
        size_t count = 0;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            count += heard.id == id;
        return count;
    }
};

TEST_F(CharHeroesTest, ThePoolRecordFollowsActivationAndMistakesOnlyLog) {
    ASSERT_TRUE(CharCliHeroDataAdd(Hero(3), 0));
    // The second record differs in level, so the level of 10 read below proves that a refused add
    // does not overwrite the first.
    EXPECT_FALSE(CharCliHeroDataAdd(Hero(3, 20), 1));
    EXPECT_TRUE(log.Contains("HeroDataAdd (hero 3, level 20): Hero already added"));
    EXPECT_EQ(10u, CharCliHeroFind(3)->level);
    EXPECT_EQ(0u, CharCliHeroIsDisabled(3));

    ASSERT_TRUE(CharCliHeroActivate(3, 50, 7, 1));
    EXPECT_EQ(1u, CharCliHeroCount()) << "the hero joined";
    EXPECT_EQ(50u, CharCliHeroFind(3)->agentId);
    // The repeat asks for AI mode 2, and the mode still reads 1 afterwards.
    EXPECT_FALSE(CharCliHeroActivate(3, 50, 7, 2));
    EXPECT_TRUE(
        log.Contains("HeroActivate (hero 3, agent 50, inventoryId 7, aiMode 2): Hero already activated"));
    EXPECT_EQ(1u, CharCliHeroGet(50)->aiMode);
    // A newly activated hero has no point to move to, which is held as infinity and not as the
    // origin, a valid position.
    EXPECT_TRUE(std::isinf(CharCliHeroGet(50)->point.x));
    // The level is set through the agent id but read from the pool by hero id, so the change has
    // to pass from the active hero to its pool record.
    CharCliHeroSetLevel(50, 12);
    EXPECT_EQ(12u, CharCliHeroFind(3)->level);
    ASSERT_TRUE(Add(50, CHAR_CLASS_MONSTER_BASE | 1, 300, 300));
    ASSERT_TRUE(CharCliAgentIntUpdate(37, 50, 0, 14));  // the server's level of a hero agent
    EXPECT_EQ(14u, CharCliHeroFind(3)->level);

    ASSERT_TRUE(CharCliHeroDeactivate(50));
    EXPECT_EQ(0u, CharCliHeroFind(3)->agentId);
    // Exactly one message in all, so neither the activation nor the level changes sent any of the
    // kinds listened for. It still names agent 50, although the pool record's agent is already 0.
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{3, 50}), sink.Heard()[0].words);
    EXPECT_FALSE(CharCliHeroDeactivate(50));
    EXPECT_TRUE(log.Contains("HeroDeactivate (agent 50): Hero not activated"));
    EXPECT_FALSE(CharCliHeroDisable(4));
    EXPECT_TRUE(log.Contains("HeroDisable (hero 4): Hero not in hero pool"));
    EXPECT_FALSE(CharCliHeroEnable(4));
    EXPECT_TRUE(log.Contains("HeroEnable (hero 4): Hero not in hero pool"));
    ASSERT_TRUE(CharCliHeroDisable(3));
    EXPECT_EQ(1u, CharCliHeroIsDisabled(3));
    ASSERT_TRUE(CharCliHeroSetValue(3, 77));
    EXPECT_EQ(77u, CharCliHeroFind(3)->values[2]);
    EXPECT_FALSE(CharCliHeroCommandMoveToPoint(50, {1.5f, 2.5f, 0, 0}));
    EXPECT_TRUE(log.Contains("CommandMoveToPoint (agent 50, point 1.500000, 2.500000): Hero not activated"));
    // The count is of the heroes in the party: the deactivated one stays in the pool only.
    EXPECT_EQ(0u, CharCliHeroCount());
    uint32_t index = 0;
    EXPECT_TRUE(CharCliHeroEnumData(&index));
}

TEST_F(CharHeroesTest, HeroIdsAiModesAndMissingPoolDataAreRefused) {
    // Hero ids run from 1 to 37: the last is accepted, while 38 and 0 are refused.
    ASSERT_TRUE(CharCliHeroDataAdd(Hero(37), 0));
    EXPECT_FALSE(CharCliHeroDataAdd(Hero(38), 0));
    EXPECT_FALSE(CharCliHeroDataAdd(Hero(0), 0));
    EXPECT_FALSE(CharCliHeroActivate(38, 50, 0, 0));
    // AI modes run from 0 to 2. The refused attempt must not leave hero 37 or agent 50 taken, as
    // the same pair is activated successfully below.
    EXPECT_FALSE(CharCliHeroActivate(37, 50, 0, 3));
    EXPECT_FALSE(CharCliHeroActivate(36, 50, 0, 0));  // not in the pool
    CharHeroData bad = Hero(5);
    // Skill ids must be below SKILL_COUNT, and the check reaches past the first entry of the list.
    bad.skills[1] = SKILL_COUNT;
    EXPECT_FALSE(CharCliHeroDataAdd(bad, 0));
    ASSERT_TRUE(CharCliHeroActivate(37, 50, 0, 0));
    EXPECT_FALSE(CharCliHeroSetAiMode(50, 3));
    EXPECT_FALSE(CharCliPetAdd(60, 1, u"Rex", 0, 0, 3));
    EXPECT_EQ(0u, CharCliHeroGet(50)->aiMode);
    EXPECT_EQ(1u, CharCliHeroCount());
    // One error for each refusal: three from adding heroes, three from activating, one from the
    // hero's AI mode and one from the pet's.
    EXPECT_EQ(8u, Errors());
}

TEST_F(CharHeroesTest, TheNameComesWithLookFlagsOnly) {
    CharHeroData plain = Hero(3);
    std::u16string longName(30, u'n');
    // Both records carry the same nineteen characters, so only lookFlags can explain why hero 3
    // ends up without a name.
    std::copy(longName.begin(), longName.begin() + 19, plain.name);
    CharHeroData looked = plain;
    looked.hero = 4;
    looked.lookFlags = 1;
    ASSERT_TRUE(CharCliHeroDataAdd(plain, 0));
    ASSERT_TRUE(CharCliHeroDataAdd(looked, 1));
    EXPECT_EQ(u"", std::u16string(CharCliHeroFind(3)->name));
    EXPECT_EQ(std::u16string(19, u'n'), std::u16string(CharCliHeroFind(4)->name));
    // The second argument of the add is the disabled state, 1 here and 0 for hero 3.
    EXPECT_EQ(1u, CharCliHeroIsDisabled(4));
}

TEST_F(CharHeroesTest, AiModesAndCommandsReachTheHeroOrThePet) {
    ASSERT_TRUE(CharCliHeroDataAdd(Hero(3), 0));
    ASSERT_TRUE(CharCliHeroActivate(3, 50, 0, 0));
    // The pet has its own agent, 60, and names the hero's agent 50 as its second argument. The
    // last argument is its AI mode.
    ASSERT_TRUE(CharCliPetAdd(60, 50, u"Rex", 1, 2, 0));
    EXPECT_FALSE(CharCliPetAdd(60, 50, u"Rex", 1, 2, 1));
    EXPECT_TRUE(log.Contains("PetAdd (agent 60, aiMode 1): Pet already added"));
    ASSERT_TRUE(CharCliHeroSetAiMode(50, 2));
    ASSERT_TRUE(CharCliHeroSetAiMode(60, 1));
    // An agent that is neither hero nor pet is no failure: the call returns true, and the counts
    // below show that it sends no message.
    ASSERT_TRUE(CharCliHeroSetAiMode(70, 1));  // neither: nothing
    EXPECT_EQ(2u, CharCliHeroGet(50)->aiMode);
    CharPetInfo pet{};
    ASSERT_TRUE(CharCliCommanderGet(60, &pet));
    EXPECT_EQ(1u, pet.aiMode);
    EXPECT_EQ(1u, Heard(UI_MSG_HERO_AI_MODE));
    EXPECT_EQ(1u, Heard(UI_MSG_PET_AI_MODE));
    ASSERT_TRUE(CharCliHeroSetCommand(60, 9));
    ASSERT_TRUE(CharCliPetRename(60, u"Max"));
    // The pet is fetched again because the caller holds its own copy, which later commands and
    // renames do not change.
    ASSERT_TRUE(CharCliCommanderGet(60, &pet));
    EXPECT_EQ(9u, pet.commandValue);
    EXPECT_EQ(u"Max", std::u16string(pet.name));
    ASSERT_TRUE(CharCliHeroCommandMoveToPoint(50, {3, 4, 1, 0}));
    EXPECT_EQ(3.0f, CharCliHeroGet(50)->point.x);

    // The same call drops a pet or an active hero, whichever the agent is. Afterwards removing or
    // renaming the pet is refused and logged.
    CharCliHeroAgentRemove(60);
    CharCliHeroAgentRemove(50);
    EXPECT_FALSE(CharCliCommanderGet(60, &pet));
    EXPECT_EQ(nullptr, CharCliHeroGet(50));
    EXPECT_FALSE(CharCliPetRemove(60));
    EXPECT_TRUE(log.Contains("PetRemove (agent 60): Pet not added"));
    EXPECT_FALSE(CharCliPetRename(60, u"x"));
    EXPECT_TRUE(log.Contains("PetRename (agent 60): Pet data not reported"));
}

TEST_F(CharHeroesTest, ALentLookTakesTheEquipmentAndCostumesAndFlagsZeroKeepTheName) {
    constexpr AgentId ME = 6;
    Controlled(ME, 2, 100, 100);
    ASSERT_TRUE(CharCliProfessionSet(ME, 3, 0, 0));
    // The costume tables count professions from zero, so profession 3 is index 2.
    const uint32_t p = 2;
    uint32_t bodySet = 0, bodyKey = 0;
    // Takes the first set whose item leads back to the same set, since the look has to find the
    // set from the worn item. The item is the one for index 0, while the expected looks use index
    // p, so the pieces must be looked up anew and not copied.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT && !bodySet; ++set) {
        const uint32_t key = ConstCostumeGetBodyItem(set, 3, 0);
        if (key && ConstCostumeFindBodySet(key, 0) == set)
            bodySet = set, bodyKey = key;
    }
    uint32_t hatSet = 0, hatKey = 0;
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT && !hatSet; ++set) {
        const uint32_t key = ConstCostumeGetHatItem(set, 0);
        if (key && ConstCostumeFindHatSet(key, 0) == set)
            hatSet = set, hatKey = key;
    }
    ASSERT_TRUE(bodySet && hatSet);
    // Each item gets distinct numbers, so a look taken from the wrong slot shows up.
    for (uint32_t item = 1; item <= 5; ++item)
        view.items[item] = CharItemData{0x100 + item, 1, uint8_t(item), uint16_t(0x40 + item), 0, 0};
    view.items[7] = CharItemData{bodyKey, 1, 9, 0x99, 0, 0};
    view.items[8] = CharItemData{hatKey, 1, 8, 0x88, 0, 0};
    // Slots 2 to 6 hold items 1 to 5, slot 7 the body costume and slot 8 the hat.
    const uint32_t equipment[CHAR_EQUIP_SLOTS] = {0, 0, 1, 2, 3, 4, 5, 7, 8};
    ASSERT_TRUE(CharCliRecvEquipment(ME, 0, CHAR_EQUIP_SLOTS, equipment));
    ASSERT_TRUE(CharCliHeroDataAdd(Hero(3), 0));

    CharCliHeroSetLook(3, 1);
    const CharHeroData* data = CharCliHeroFind(3);
    for (uint32_t i = 0; i < CHAR_HERO_LOOKS; ++i) {
        // A look packs the item's key below its third field: item 1 gives 0x101 | 1 << 16, which
        // is 0x10101. The costumes are worn already but do not count yet.
        EXPECT_EQ((0x101 + i) | (i + 1) << 16, data->looks[i]);
        EXPECT_EQ(0x41 + i, data->lookExtras[i]);
    }
    // The record was added with an empty name, so this one came with the look.
    EXPECT_EQ(u"Hero", std::u16string(data->name));

    // With these flags the costumes replace all five pieces when the look is taken again. The
    // pointer from above stays in use, as the record is changed in place.
    ASSERT_TRUE(CharCliRecvStatVisFlags(0x50, 0xFFFFFFFF));
    CharCliHeroSetLook(3, 1);
    // Maps a look to its piece of the body costume: look 0 takes piece 3 and look 4 piece 2. The
    // entry for look 2 is unused, because the hat supplies that look.
    const uint32_t pieces[CHAR_HERO_LOOKS] = {3, 1, 0, 0, 2};
    for (uint32_t look : {0u, 1u, 3u, 4u}) {
        // The key comes from the set's table, but the 9 and the 0x99 come from the worn costume
        // item and are the same for all four pieces.
        EXPECT_EQ(ConstCostumeGetBodyItem(bodySet, pieces[look], p) | 9u << 16, data->looks[look]);
        EXPECT_EQ(0x99u, data->lookExtras[look]);
    }
    EXPECT_EQ(ConstCostumeGetHatItem(hatSet, p) | 8u << 16, data->looks[2]);

    CharCliHeroSetLook(3, 0);
    EXPECT_EQ(0u, data->looks[2]);
    EXPECT_EQ(0u, data->lookFlags);
    EXPECT_EQ(u"Hero", std::u16string(data->name));
    CharCliHeroSetLook(9, 1);
    EXPECT_TRUE(log.Contains("HeroSetLook (hero 9): Hero not in hero pool"));
}

}  // namespace
