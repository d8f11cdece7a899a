// The item view, mannequins and flags over the character view's test world, with items made by the
// item client from its own rows: a dropped item waits hidden until its carrier lets go, reserved
// items show another player's grey name and refuse the take filter, pick-ups keep the view until the
// picker's trigger, cinematics draw only their item types, and flags replace their ghosts.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvSound.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/AvView.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/SoundSystem.h"
#include "Testing/TempArchive.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace AvItemTestLocal {

constexpr uint32_t kItemProtocol = 0x7A;
constexpr AgentId kCarrier = 5;
constexpr AgentId kOther = 6;
constexpr AgentId kItemAgent = 20;

class AvItemWorld : public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvItemSetViewHooks(&h);
        AvSetHooks(&h);
        AvCharWorld::SetUp();
        sink.Listen(UI_MSG_ITEM_PICKED_UP, 0);
    }
    void TearDown() override {
        AvCharWorld::TearDown();
        ItemCliReset();
    }
    // An item record of the item client: a type, record flags, a model file the archive lacks.
    void ItemRecord(uint32_t id, uint32_t type, uint32_t flags = 0) {
        ASSERT_TRUE(m_items.Deliver({350, id, 100, type, 0, 0, 0, 0, flags, 10}));
        ASSERT_TRUE(m_items.Deliver({352, id, 5, 1, uintptr_t(m_baseName.c_str()), 0}));
        ASSERT_TRUE(ItemCliIsDetailLoaded(id));
    }
    // An item agent at (x, y) with its view.
    IAgentView::CAgent* ItemAgent(AgentId agent, uint32_t itemId, float x = 0, float y = 0) {
        EXPECT_TRUE(Add(agent, x, y));
        AvItemCreate(agent, itemId);
        return AvManagerFindItem(agent);
    }
    // Whether the view drew in the last render: only shown items do.
    static bool Drawn(AgentId agent) {
        IAgentView::CAgent* view = AvManagerFindItem(agent);
        if (!view)
            return false;
        TArray<HGrModel> list;
        return view->Render(0, 0.016f, &list) != 0;
    }
    static AvNameInfo Name(AgentId agent) {
        AvNameInfo name = {}, title = {};
        AvManagerFindItem(agent)->GetNameInfo(&name, &title);
        return name;
    }
    static uint32_t Filter(AgentId agent, uint32_t mask) {
        float weight = 1;
        return AvManagerFindItem(agent)->TestFlag(mask, &weight);
    }

    std::u16string m_baseName = TextEncodeId(1000);
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_rows;
    Testing::CCliMsgHarness m_items{kItemProtocol, m_rows.send, m_rows.sendCount, m_rows.recv,
                                    m_rows.recvCount};
};

TEST_F(AvItemWorld, AnItemACharacterCarriesWaitsHiddenUntilTheCarrierIsGone) {
    Char(kCarrier, 1);
    ItemRecord(1, 2);
    AvItemDroppedBy(kItemAgent, kCarrier);
    ItemAgent(kItemAgent, 1);
    ASSERT_NE(nullptr, AvManagerFindItem(kItemAgent));
    EXPECT_FALSE(Drawn(kItemAgent)) << "shown before its drop";
    // The carrier dies: what it carried falls out (no drop effect model here: at once).
    AvCharOwnerRelease(kCarrier);
    EXPECT_TRUE(Drawn(kItemAgent));
    // An item nobody dropped shows at once.
    ItemRecord(2, 2);
    ItemAgent(kItemAgent + 1, 2);
    EXPECT_TRUE(Drawn(kItemAgent + 1));
}

TEST_F(AvItemWorld, AnotherPlayersItemIsGreyKeepsItsNameAndRefusesTheTakeFilter) {
    Char(kCarrier, 1);
    Char(kOther, 1);
    AvSetViewAgent(kCarrier);
    ItemRecord(1, 2);
    ItemAgent(kItemAgent, 1);
    EXPECT_EQ(0u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_FALSE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
    // An item whose details have not arrived has no name yet.
    ASSERT_TRUE(m_items.Deliver({350, 9, 100, 2, 0, 0, 0, 0, 0, 10}));
    ItemAgent(kItemAgent + 9, 9);
    EXPECT_EQ(nullptr, Name(kItemAgent + 9).text);

    AvItemSetOwner(kItemAgent, kOther);
    EXPECT_EQ(0xFF808080u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Name(kItemAgent).word1);
    EXPECT_TRUE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM)) << "still pickable by the plain filter";
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_CHAR));

    // Reserved for the followed agent: the player's own again.
    AvItemSetOwner(kItemAgent, kCarrier);
    EXPECT_EQ(0u, Name(kItemAgent).colour);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    // The item client's reassignment to an agent the view layer does not know clears the owner.
    AvItemChangeOwner(kItemAgent, 99);
    EXPECT_EQ(1u, Filter(kItemAgent, AV_VIEW_ITEM | 0x1000000));
    EXPECT_FALSE(AvManagerFindItem(kItemAgent)->Flags() & AV_FLAG_NO_FADED_NAME);
}

TEST_F(AvItemWorld, APickUpKeepsTheViewUntilThePickersTriggerAndTellsOnlyTheFollowedAgent) {
    Char(kCarrier, 1);
    Char(kOther, 1);
    AvSetViewAgent(kCarrier);
    ItemRecord(1, 2);
    ItemRecord(2, 2);
    ItemAgent(kItemAgent, 1);
    ItemAgent(kItemAgent + 1, 2);

    AvItemPickUp(kItemAgent, kCarrier);
    AvItemPickUp(kItemAgent + 1, kOther);
    EXPECT_EQ(0u, Filter(kItemAgent, AV_VIEW_ITEM)) << "an item being picked up leaves the filters";
    // The server removes the item agent at once: the view stays for the pick-up.
    AvItemRemove(kItemAgent);
    ASSERT_NE(nullptr, AvManagerFindItem(kItemAgent));

    AvGetHooks().AvPickUpRelease(kOther);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent + 1));
    EXPECT_TRUE(sink.Heard().empty()) << "another agent's pick-up is not the player's";
    AvGetHooks().AvPickUpRelease(kCarrier);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(UI_MSG_ITEM_PICKED_UP, sink.Heard()[0].id);
    EXPECT_EQ(1u, uint32_t(sink.Heard()[0].data));

    // A picker without a character view: the item goes at once.
    ItemRecord(3, 2);
    ItemAgent(kItemAgent + 2, 3);
    AvItemPickUp(kItemAgent + 2, 77);
    EXPECT_EQ(nullptr, AvManagerFindItem(kItemAgent + 2));
}

TEST_F(AvItemWorld, DuringACinematicOnlyItemsOfTypes6And21AreDrawn) {
    const uint32_t types[] = {2, 6, 21, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        ItemRecord(i + 1, types[i]);
        ItemAgent(kItemAgent + i, i + 1);
    }
    AvCinematicBegin();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(types[i] == 6 || types[i] == 21, Drawn(kItemAgent + i)) << types[i];
    AvCinematicEnd();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Drawn(kItemAgent + i)) << types[i];
}

TEST_F(AvItemWorld, ItemTypesPickTheirSoundsAndOthersTheDefaults) {
    const uint32_t rows[][3] = {{0, 91602, 91603},  {24, 91612, 91613}, {32, 91617, 91618},
                                {26, 91626, 91627}, {7, 91604, 91605},  {10, 91619, 91620},
                                {20, 91606, 91611}, {1, 91607, 91614},  {99, 91607, 91614}};
    for (const auto& row : rows) {
        EXPECT_EQ(row[1], AvItemGetDropSound(row[0])) << row[0];
        EXPECT_EQ(row[2], AvItemGetPickUpSound(row[0])) << row[0];
    }
}

TEST_F(AvItemWorld, AFlagPlacedTwiceKeepsOneGhostAndWhileViewsAreDisabledOnlyTheOldOneGoes) {
    const AgentPosition at = {100, 100, 0, 0};
    AvFlagSet(3, at);
    EXPECT_TRUE(AvFlagIsPlaced(3));
    AvFlagSet(3, at);
    EXPECT_TRUE(AvFlagIsPlaced(3));
    AvFlagClear(3);
    EXPECT_FALSE(AvFlagIsPlaced(3));
    AvFlagSet(3, at);
    AvDisable();
    AvFlagSet(3, at);
    EXPECT_FALSE(AvFlagIsPlaced(3));
    AvEnable();
    // Flags past the eighth are refused, logged.
    const size_t errors = log.Count(LOG_ERROR);
    AvFlagSet(AV_FLAGS, at);
    EXPECT_EQ(errors + 1, log.Count(LOG_ERROR));
    EXPECT_FALSE(AvFlagIsPlaced(AV_FLAGS));
}

TEST_F(AvItemWorld, MannequinsPastTheirCountAreRefusedAndClearingAnUnusedOneDoesNothing) {
    const size_t errors = log.Count(LOG_ERROR);
    MannequinSetPlacement(AV_MANNEQUINS, Vec3{0, 0, 0}, Vec2{1, 0});
    MannequinSet(AV_MANNEQUINS, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(errors + 2, log.Count(LOG_ERROR));
    MannequinClear(10);
    EXPECT_EQ(nullptr, MannequinGetModel(10));
    TArray<HGrModel> list;
    MannequinRenderAll(0.016f, Vec3{0, 0, 0}, &list);
    EXPECT_EQ(0u, list.Count());
}

// Sounds the item views play: the archive file and where.
struct PlayedSound {
    uint32_t file;
    float x, y;
    bool operator==(const PlayedSound&) const = default;
};
std::vector<PlayedSound>* s_played = nullptr;

// Items whose models the archive holds: the item model (file 100), the bag and the drop effect,
// whose only sequence (key 0) lasts half a second. The view layer's sounds are recorded.
class AvItemDrops : public AvItemWorld {
protected:
    void SetUp() override {
        // Model files read before this archive held them would be taken as they were then.
        ModelShutdown();
        AvItemWorld::SetUp();
        ASSERT_TRUE(m_archive.Ok());
        Put(100, {{1}}, {{1, 10, 10, 0}});
        Put(101, {{1}}, {{1, 8, 40, 0}});
        Put(23098, {{1}});
        Put(84584, {{0, 0.5f}});
        s_played = &m_played;
        AvSoundProcs procs{};
        procs.play3d = [](const char16_t* name, uint32_t, const SndVec3& at, float) {
            s_played->push_back({ExtractArchiveFileId(name), at.x, at.y});
            return HSound(nullptr);
        };
        procs.qualityPreset = [] { return int32_t(2); };
        AvSoundSetProcs(&procs);
    }
    void TearDown() override {
        AvItemWorld::TearDown();
        AvSoundSetProcs(nullptr);
        s_played = nullptr;
        ModelShutdown();
    }
    void Put(uint32_t file, const std::vector<AvTest::SeqDesc>& seqs,
             const std::vector<Testing::ModelCylinder>& cylinders = {}) {
        Testing::ModelFileWriter w = AvTest::CharModelWriter(seqs);
        w.cylinders = cylinders;
        const auto bytes = w.Save(2);
        m_archive.PutExpanded(file, bytes.data(), uint32_t(bytes.size()));
    }
    std::vector<PlayedSound> Played() { return std::exchange(m_played, {}); }

    Testing::TempArchive m_archive;
    std::vector<PlayedSound> m_played;
};

TEST_F(AvItemDrops, AShownItemPlaysItsTypesDropSoundWhereItLiesAndHasABagUnlessItsRecordSaysNone) {
    struct Case {
        uint32_t type, flags, sound;
        bool bag;
    };
    const Case cases[] = {
        {0, 0, 91602, true}, {19, 0x2000, 91602, false}, {7, 0, 91604, true},        {20, 0, 91606, true},
        {3, 0, 91607, true}, {26, 0x2000, 91626, false}, {99, 0x2000, 91607, false}, {32, 0x8, 91617, true},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        ItemRecord(id, c.type, c.flags);
        const uint32_t before = ModelGetInstanceCount();
        IAgentView::CAgent* view = ItemAgent(kItemAgent + id, id, 100.0f * float(id), -50);
        ASSERT_NE(nullptr, view);
        EXPECT_EQ(before + (c.bag ? 2u : 1u), ModelGetInstanceCount()) << "type " << c.type;
        EXPECT_EQ((std::vector<PlayedSound>{{c.sound, 100.0f * float(id), -50}}), Played())
            << "type " << c.type;
        // Record flag 8 keeps the name unfaded for everyone.
        EXPECT_EQ((c.flags & 0x8) != 0, (view->Flags() & AV_FLAG_NO_FADED_NAME) != 0) << "type " << c.type;
        ++id;
    }
}

TEST_F(AvItemDrops, ADroppedItemGetsItsBagAndSoundWhenItsDropEffectEnds) {
    Char(kCarrier, 1);
    ItemRecord(1, 7);
    AvItemDroppedBy(kItemAgent, kCarrier);
    ItemAgent(kItemAgent, 1, 30, 40);
    EXPECT_FALSE(Drawn(kItemAgent));
    EXPECT_TRUE(Played().empty()) << "a waiting item is silent";

    const uint32_t before = ModelGetInstanceCount();
    AvCharOwnerRelease(kCarrier);
    EXPECT_TRUE(Drawn(kItemAgent)) << "the drop effect shows while it plays";
    EXPECT_EQ(before + 1, ModelGetInstanceCount()) << "the drop effect, no bag yet";
    AvTriggerTick(0.3f);
    EXPECT_TRUE(Played().empty()) << "sounded before the drop ended";
    AvTriggerTick(0.3f);
    EXPECT_EQ((std::vector<PlayedSound>{{91604, 30, 40}}), Played());
    EXPECT_EQ(before + 1, ModelGetInstanceCount()) << "the bag in place of the drop effect";
    EXPECT_TRUE(Drawn(kItemAgent));
}

TEST_F(AvItemDrops, OnlyTheFollowedAgentsPickUpSoundsItsTypesFile) {
    Char(kCarrier, 1);
    Char(kOther, 1);
    AvSetViewAgent(kCarrier);
    ItemRecord(1, 10);
    ItemRecord(2, 10);
    ItemAgent(kItemAgent, 1, 10, 20);
    ItemAgent(kItemAgent + 1, 2, 30, 40);
    Played();
    AvItemPickUp(kItemAgent, kCarrier);
    AvItemPickUp(kItemAgent + 1, kOther);
    AvGetHooks().AvPickUpRelease(kOther);
    EXPECT_TRUE(Played().empty());
    AvGetHooks().AvPickUpRelease(kCarrier);
    EXPECT_EQ((std::vector<PlayedSound>{{91620, 10, 20}}), Played());
}

// An item is hit inside a cylinder half again as wide as its pick cylinder and at least 25 high,
// standing on the item: rays across it at many sides and heights against that rule.
TEST_F(AvItemDrops, AnItemIsHitInAWiderCylinderAtLeast25High) {
    struct Model {
        uint32_t itemId, file;
        float radius, height;
    };
    const Model models[] = {{1, 100, 10, 10}, {2, 101, 8, 40}};
    for (const Model& m : models) {
        ASSERT_TRUE(m_items.Deliver({350, m.itemId, m.file, 2, 0, 0, 0, 0, 0, 10}));
        IAgentView::CAgent* view = ItemAgent(kItemAgent + m.itemId, m.itemId, 100.0f * float(m.itemId), 40);
        ASSERT_NE(nullptr, view);
        ASSERT_FLOAT_EQ(m.radius, view->PickRadius()) << m.file;
        const Vec3 at = view->Position();
        const float reach = 1.5f * m.radius, height = std::max(m.height, 25.0f);
        for (float lateral : {0.0f, 0.5f, 0.95f, 1.05f, 1.4f, 1.6f, 3.0f}) {
            for (float up : {-0.1f, 0.05f, 0.5f, 0.95f, 1.05f}) {
                const float side = lateral * m.radius, z = at.z - up * height;
                const bool expected = side < reach && up > 0 && up < 1;
                for (float sign : {1.0f, -1.0f}) {
                    float distance = 1e9f;
                    const Vec3 origin = {at.x + sign * side, at.y - 500, z};
                    EXPECT_EQ(expected ? 1 : 0, view->HitTest(origin, Vec3{0, 1, 0}, &distance))
                        << m.file << " lateral " << lateral << " up " << up << " side " << sign;
                    if (expected) {
                        EXPECT_NEAR(500.0f - std::sqrt(reach * reach - side * side), distance, 0.01f)
                            << m.file << " lateral " << lateral << " up " << up;
                    }
                }
            }
        }
    }
}

// A character's reserved item is titled with text 2502 naming the owner after its display name; an
// owner that is not a character adds nothing, and one that is gone is forgotten.
TEST_F(AvItemWorld, AReservedItemsTitleNamesItsCharacterOwner) {
    constexpr AgentId kOwner = 9;
    ASSERT_TRUE(AvTest::AgentMsg(
        Testing::AgentAddRecord(kOwner, CHAR_CLASS_MONSTER_BASE + 1, VH_AGENTDEF_CHAR, 300, 300, 200, 0)));
    AgentTick(0);
    Char(kOther, 1);
    ItemRecord(1, 2);
    ItemAgent(kItemAgent, 1);
    const auto title = [](AgentId agent) {
        AvNameInfo name = {}, title = {};
        AvManagerFindItem(agent)->GetNameInfo(&name, &title);
        return title.text ? std::u16string(title.text) : std::u16string();
    };
    TArray<char16_t> display;
    ItemCliGetDisplayName(1, 255, 0, &display);
    const std::u16string plain = display.Count() && display[0] ? std::u16string(display.Ptr()) : u"";
    EXPECT_EQ(plain, title(kItemAgent));

    AvItemSetOwner(kItemAgent, kOwner);
    const CodedString owner = CharCliAgentGetName(kOwner);
    ASSERT_NE(nullptr, owner);
    const std::u16string named =
        plain.empty()
            ? std::u16string(TextEncode(2502, TEXT_PARAM_CODED1, owner, TEXT_PARAM_END))
            : std::u16string(TextConcat(plain.c_str(), 2502, TEXT_PARAM_CODED1, owner, TEXT_PARAM_END));
    EXPECT_EQ(named, title(kItemAgent));
    // An owner of another kind: the plain title.
    AvItemSetOwner(kItemAgent, kOther);
    EXPECT_EQ(plain, title(kItemAgent));
    // The owner's agent leaves: the item is anyone's again.
    AvItemSetOwner(kItemAgent, kOwner);
    ASSERT_TRUE(Remove(kOwner));
    AgentTick(0);
    EXPECT_EQ(plain, title(kItemAgent));
    EXPECT_EQ(0u, Name(kItemAgent).colour);
}

// Mannequins are player composites built from a catalogue of the archive's files: each stands where
// the interface placed it, at two and a half times its size, playing its pose; only those within
// 5000 of the focus are animated into the frame, the others keep their model; clearing closes it.
TEST_F(AvItemDrops, MannequinsStandScaledAndOnlyThoseNearTheFocusAreDrawn) {
    constexpr uint32_t kSkeleton = 0x7FFD0000, kGeometry = 0x7FFD0001, kTexture = 0x7FFD0002;
    constexpr uint32_t kPose = 0x8985FC38;
    // The composite's blit textures are made whatever the texture budget says.
    GrTextureSetBudgetLimited(false);
    layers.defaultCube = nullptr;
    Testing::CompositeState state;
    Testing::CompositeDataWriter catalogue;
    catalogue.Add(0, 0, {});
    catalogue.AddPlayerParts(1, 1, kSkeleton, kGeometry, kTexture);
    ASSERT_TRUE(state.Catalogue(catalogue.Save()));
    Testing::ModelFileWriter skeleton;
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;  // composited
    skeleton.sequences = {{0, 5, 0, 100000}, {0, kPose, 100000, 200000}};
    for (const auto& [file, writer] :
         {std::pair{kSkeleton, skeleton}, std::pair{kGeometry, Testing::ModelFileWriter{}},
          std::pair{kTexture, Testing::ModelFileWriter{}}}) {
        const auto bytes = writer.Save(2);
        m_archive.PutExpanded(file, bytes.data(), uint32_t(bytes.size()));
    }
    const uint32_t appearance = CharCliAppearanceSet(3, 1);

    struct Case {
        uint32_t index;
        Vec3 at;
    };
    // From the origin: near, just inside, far, far, exactly 5000 away.
    const Case cases[] = {{0, {100, 200, 0}},
                          {7, {4990, 0, 0}},
                          {63, {3000, 4001, 0}},
                          {12, {0, -5200, 0}},
                          {20, {0, 5000, 0}}};
    const uint32_t before = ModelGetInstanceCount();
    for (const Case& c : cases) {
        MannequinSetPlacement(c.index, c.at, Vec2{0, 1});
        MannequinSet(c.index, appearance, 0, nullptr, nullptr, nullptr);
        HModel model = MannequinGetModel(c.index);
        ASSERT_NE(nullptr, model) << c.index;
        EXPECT_FLOAT_EQ(2.5f, ModelGetScale(model)) << c.index;
        uint32_t row = 0, flags = ~0u;
        ASSERT_TRUE(ModelGetPlaying(model, &row, &flags)) << c.index;
        EXPECT_EQ(1u, row) << c.index;
        EXPECT_EQ(0u, flags) << c.index;
    }
    EXPECT_LT(before, ModelGetInstanceCount());
    // Each mannequin drawn hands its one model to the frame; those at 5000 or more are left out
    // and keep their models.
    struct Focus {
        Vec3 at;
        uint32_t drawn;
    };
    for (const Focus& f : {Focus{{0, 0, 0}, 2}, Focus{{3000, 4001, 0}, 4}, Focus{{0, 0, 9000}, 0}}) {
        TArray<HGrModel> list;
        MannequinRenderAll(0.05f, f.at, &list);
        EXPECT_EQ(f.drawn, list.Count()) << f.at.x << "," << f.at.y << "," << f.at.z;
        for (const Case& c : cases)
            EXPECT_NE(nullptr, MannequinGetModel(c.index)) << c.index << ": kept";
    }
    for (const Case& c : cases) {
        MannequinClear(c.index);
        EXPECT_EQ(nullptr, MannequinGetModel(c.index)) << c.index;
    }
    EXPECT_EQ(before, ModelGetInstanceCount());
    MannequinShutdown();
    CompositeShutdown();
    GrTextureSetBudgetLimited(true);
}

// All eight flags stand at once, each one ghost that never ends by itself; clearing one takes only
// its ghost, and a flag never placed clears quietly.
TEST_F(AvItemWorld, EightFlagsStandTogetherUntilClearedOneByOne) {
    const auto live = [] {
        uint32_t live = 0, retired = 0, free = 0;
        AvGhostCounts(&live, &retired, &free);
        return live;
    };
    const uint32_t before = live();
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        AvFlagSet(flag, AgentPosition{100.0f * float(flag), 50, 0, 0});
    EXPECT_EQ(before + AV_FLAGS, live());
    TArray<HGrModel> list;
    for (uint32_t frame = 0; frame < 10; ++frame) {
        AvTriggerTick(1000.0f);
        AvGhostUpdateAll(1000.0f, &list);
    }
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        EXPECT_TRUE(AvFlagIsPlaced(flag)) << flag;
    EXPECT_EQ(before + AV_FLAGS, live());
    AvFlagClear(5);
    AvFlagClear(5);
    EXPECT_FALSE(AvFlagIsPlaced(5));
    EXPECT_EQ(before + AV_FLAGS - 1, live());
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
        AvFlagClear(flag);
    EXPECT_EQ(before, live());
    const size_t errors = log.Count(LOG_ERROR);
    AvFlagClear(AV_FLAGS + 3);
    EXPECT_EQ(errors, log.Count(LOG_ERROR));
}

// ---- Through the sound system ----

// The sound system outlives the view world (its end wants the world's event context gone).
struct ItemSoundFirst {
    Testing::SoundSystem sound{SND_DEVICE_MUTE, true};
};

// Item views over the sound system with its recording device: the archive holds the drop sound of
// item type 7.
class AvItemSoundPeer : protected ItemSoundFirst, public AvTest::AvCharWorld {
protected:
    void SetUp() override {
        AvHooks h = AvGetHooks();
        AvItemSetViewHooks(&h);
        AvSetHooks(&h);
        AvCharWorld::SetUp();
        sound.StartHearingEverything();
        std::vector<int16_t> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.05));
        const std::string mp3 = Testing::LameMp3(sound.dir, samples, 22050, 1, "-m m -b 64");
        ASSERT_FALSE(mp3.empty()) << "lame";
        ASSERT_TRUE(m_archive.Ok());
        m_archive.Put(91604, mp3);
        AvSoundInit();
    }
    void TearDown() override {
        AvSoundShutdown();
        AvCharWorld::TearDown();
        ItemCliReset();
        ModelShutdown();
    }
    std::vector<Testing::SoundRecorder::Buffer*> Playing() {
        std::vector<Testing::SoundRecorder::Buffer*> out;
        for (auto* buffer : sound.recorder->Buffers())
            if (buffer->playing)
                out.push_back(buffer);
        return out;
    }

    Testing::TempArchive m_archive;
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> m_rows;
    Testing::CCliMsgHarness m_items{kItemProtocol, m_rows.send, m_rows.sendCount, m_rows.recv,
                                    m_rows.recvCount};
};

// A carried item is silent until its carrier lets go; then its type's drop sound plays on the
// device where it lies, positioned, without priority.
TEST_F(AvItemSoundPeer, TheDropSoundPlaysOnTheDeviceWhereTheItemFalls) {
    Char(kCarrier, 1);
    ASSERT_TRUE(m_items.Deliver({350, 1, 100, 7, 0, 0, 0, 0, 0, 10}));
    AvItemDroppedBy(kItemAgent, kCarrier);
    ASSERT_TRUE(Add(kItemAgent, 30, 40));
    AvItemCreate(kItemAgent, 1);
    sound.Frame();
    sound.Frame();
    EXPECT_TRUE(Playing().empty()) << "a waiting item sounded";
    AvCharOwnerRelease(kCarrier);
    ASSERT_TRUE(sound.PumpUntil([&] { return Playing().size() == 1; }, 5));
    const SndPlayInfo& play = Playing()[0]->lastPlay;
    EXPECT_TRUE(play.flags & SND_FLAG_3D);
    EXPECT_FALSE(play.flags & SND_FLAG_PRIORITY);
    EXPECT_FLOAT_EQ(play.position.x, 30.0f);
    EXPECT_FLOAT_EQ(play.position.y, 40.0f);
}
}  // namespace AvItemTestLocal
