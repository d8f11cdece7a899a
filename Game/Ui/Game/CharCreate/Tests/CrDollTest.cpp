// The creation doll over the item client and the archive: items whose files come late show nothing
// and a download icon, then the item once its last file is in; weapons and the helm only where
// the page allows them; a new body empties every slot first. The indicator's icons slide into
// place behind the caption.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Base/Os/Thread.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/CharCreate/Tests/CrTestClients.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Pregame/UiCharModel.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/ItemModel.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace crdolltest {

constexpr uint32_t INV = 12;
std::map<uint32_t, uint32_t> s_worn;  // equip slot -> item the scene was last given
uint32_t s_cleared;                   // slots emptied since the last look

uint32_t SceneProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_PREGAME_MSG_SET_EQUIPMENT) {
        const auto* e = static_cast<const UiPregameEquipment*>(data);
        s_worn[e->slot] = e->item;
        s_cleared += e->item == 0;
        return 0;
    }
    return hdr.msgId >= FRAME_MSG_EX ? 0 : FrameDefProc(hdr, data, out);
}

uint32_t TypeOfSlot(uint32_t slot) {
    for (uint32_t type = 0; type < 64; ++type)
        if (Testing::ItemModel::SlotOfType(type) == slot)
            return type;
    return 0;
}

class CrDollTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RandomSeed(7, 11);
        clients.Connect();
        CrContextSetMusicProc([](int32_t, int32_t) {});
        Testing::CompositeDataWriter writer;
        writer.races = 3;
        writer.Add(0, 0, {});
        ASSERT_TRUE(composites.Catalogue(writer.Save()));
        s_worn.clear();
        s_cleared = 0;
        m_scene = Make(m_root, 0);
        FrameSubclass(m_scene, SceneProc, 0);
        context = std::make_unique<CrContext>(m_scene);
        context->SetPve();
    }
    void TearDown() override {
        if (m_doll)
            FrameDestroy(m_doll);
        FrameDestroy(m_scene);
        context.reset();
        ItemCliReset();
        CrContextSetMusicProc(nullptr);
        clients.Disconnect();
        UiTest::TearDown();
    }
    // The preview wears a weapon, a chest piece and a helm; their files are not in yet.
    void Dress() {
        Testing::ItemModel model(INV, base);
        const std::vector<Testing::ItemModel::Start> start = {
            {TypeOfSlot(0), 1, Testing::ItemModel::EQUIP_BAG, 0},
            {TypeOfSlot(2), 1, Testing::ItemModel::EQUIP_BAG, 2},
            {TypeOfSlot(4), 1, Testing::ItemModel::EQUIP_BAG, 4}};
        for (const Testing::ItemModelMsg& message : model.Begin(4, 4, start, 0, 0)) {
            model.Apply(message);
            ASSERT_TRUE(items.Deliver(std::vector<uintptr_t>(message.begin(), message.end()).data(),
                                      uint32_t(message.size())));
        }
        for (uint32_t slot : {0u, 2u, 4u})
            worn[slot] = model.Equipped(slot);
    }
    // A player composite's parts in the catalogue, the preview dressed, and the worn items' data
    // where the composite reads it.
    void DressWithPlayerParts() {
        Testing::CompositeDataWriter writer;
        writer.races = 3;
        writer.Add(0, 0, {});
        writer.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
        ASSERT_TRUE(composites.Catalogue(writer.Save()));
        Dress();
        for (uint32_t slot : {0u, 2u, 4u})
            composites.items[worn[slot]] = *ItemCliGetData(worn[slot]);
    }
    HFrame Doll() {
        m_doll = Control(CrAppearanceDollProc, 0, {0, 0, 400, 300}, context.get());
        return m_doll;
    }
    // Frames until the files in the archive have been read (bounded).
    void FramesUntilNoneWait() {
        for (uint32_t i = 0; i < 2000 && CrAppearanceDollWaiting(m_doll); ++i) {
            float dt = 0.016f;
            Send(m_doll, FRAME_MSG_PREPARE, &dt);
            ExeSleep(1);
        }
    }
    HFrame Indicator() { return FrameGetChild(m_doll, 0); }
    std::vector<uint32_t> IconSlots() {
        std::vector<uint32_t> out;
        CrDownloadIcon icon;
        for (uint32_t i = 0; CrDownloadGetIcon(Indicator(), i, &icon); ++i)
            out.push_back(icon.slot);
        return out;
    }

    CrTesting::Clients clients;
    Testing::CCliMsgHarness& chars = clients.chars;
    Testing::CCliMsgHarness& items = clients.items;
    std::u16string base = TextEncodeId(1000);
    Testing::LogCapture log;
    Testing::CompositeState composites;
    std::unique_ptr<CrContext> context;
    std::map<uint32_t, uint32_t> worn;
    HFrame m_scene = 0;
    HFrame m_doll = 0;
};

TEST_F(CrDollTest, WeaponsAndTheHelmShowOnlyWhereThePageAllowsThem) {
    struct Row {
        uint32_t slot, state;
        bool helm, shown;
    } rows[] = {
        {0, CR_STATE_BODY, false, true},       {0, CR_STATE_APPEARANCE, false, false},
        {1, CR_STATE_NAME, true, false},       {4, CR_STATE_BODY, true, true},
        {4, CR_STATE_BODY, false, false},      {4, CR_STATE_NAME, true, false},
        {2, CR_STATE_APPEARANCE, false, true}, {8, CR_STATE_NAME, false, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.shown, CrDollSlotShown(r.slot, r.state, r.helm))
            << r.slot << " " << r.state << " " << r.helm;
}

TEST_F(CrDollTest, ItemsWaitForTheirFilesWithAnIconAndAppearWithTheLastFile) {
    Dress();
    context->SetState(CR_STATE_BODY);
    Doll();
    // Nothing is worn while the files are missing; the weapon waits without an icon.
    EXPECT_EQ((1u << 0) | (1u << 2) | (1u << 4), CrAppearanceDollWaiting(m_doll));
    EXPECT_EQ(0u, s_worn[2]);
    EXPECT_EQ((std::vector<uint32_t>{4, 2}), IconSlots());  // in colour-slot order: head first

    const ItemData* chest = ItemCliGetData(worn[2]);
    const ItemData* weapon = ItemCliGetData(worn[0]);
    const ItemData* helm = ItemCliGetData(worn[4]);
    ASSERT_TRUE(chest && weapon && helm);
    s_archive->Put(chest->fileId, "chest");
    s_archive->Put(weapon->fileId, "weapon");
    s_archive->Put(helm->fileId, "helm");
    FramesUntilNoneWait();
    EXPECT_EQ(0u, CrAppearanceDollWaiting(m_doll));
    EXPECT_EQ(worn[2], s_worn[2]);
    EXPECT_EQ(worn[0], s_worn[0]);
    // The helm stays off until the player asks to see it.
    EXPECT_EQ(0u, s_worn[4]);
    EXPECT_TRUE(IconSlots().empty());
    context->SetOptions(CR_OPTION_SHOW_HELM);
    EXPECT_EQ(worn[4], s_worn[4]);

    // Off the body page the weapon goes; a new profession empties all nine slots first.
    context->SetState(CR_STATE_NAME);
    EXPECT_EQ(0u, s_worn[0]);
    EXPECT_EQ(0u, s_worn[4]);
    s_cleared = 0;
    context->SetProfessionFromServer(2);
    EXPECT_LE(EQUIPMENT_SLOTS, s_cleared);
}

// A composite item (item flag 4) names a composite, not a file: it waits for the files its
// composite lists and is worn once the last of them is in.
TEST_F(CrDollTest, ACompositeItemWaitsForTheFilesOfItsComposite) {
    constexpr uint32_t GEOMETRY = 0x7FFE0010, TEXTURE = 0x7FFE0011;
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    const uint16_t composite = writer.Add(3, 1, {GEOMETRY, TEXTURE});
    ASSERT_TRUE(composites.Catalogue(writer.Save()));
    Testing::ItemModel model(INV, base);
    model.SetMadeItemFile(composite);
    for (const Testing::ItemModelMsg& message : model.Begin(
             4, 4, {{TypeOfSlot(2), 1, Testing::ItemModel::EQUIP_BAG, 2, ITEM_FLAG_COMPOSITE}}, 0, 0)) {
        model.Apply(message);
        ASSERT_TRUE(items.Deliver(std::vector<uintptr_t>(message.begin(), message.end()).data(),
                                  uint32_t(message.size())));
    }
    const uint32_t chest = model.Equipped(2);
    ASSERT_EQ(uint32_t(composite), ItemCliGetData(chest)->fileId);
    context->SetState(CR_STATE_BODY);
    Doll();
    EXPECT_EQ(1u << 2, CrAppearanceDollWaiting(m_doll));
    s_archive->Put(GEOMETRY, "geometry");
    for (uint32_t i = 0; i < 50; ++i) {
        float dt = 0.016f;
        Send(m_doll, FRAME_MSG_PREPARE, &dt);
    }
    EXPECT_EQ(1u << 2, CrAppearanceDollWaiting(m_doll)) << "one of its files is still missing";
    EXPECT_EQ(0u, s_worn[2]);
    s_archive->Put(TEXTURE, "texture");
    FramesUntilNoneWait();
    EXPECT_EQ(0u, CrAppearanceDollWaiting(m_doll));
    EXPECT_EQ(chest, s_worn[2]);
}

TEST_F(CrDollTest, IconsLineUpBehindTheCaptionAndSlideOverASecond) {
    Doll();
    const HFrame indicator = Indicator();
    const auto send = [&](uint32_t msg, uint32_t slot) {
        FrameSendMsg(indicator, msg, reinterpret_cast<void*>(uintptr_t(slot)), nullptr);
    };
    send(CR_DOWNLOAD_MSG_WAITING, 0);  // weapons get none
    send(CR_DOWNLOAD_MSG_WAITING, 3);
    send(CR_DOWNLOAD_MSG_WAITING, 3);  // one icon per slot
    send(CR_DOWNLOAD_MSG_WAITING, 5);
    send(CR_DOWNLOAD_MSG_WAITING, 8);
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 8}), IconSlots());
    CrDownloadIcon first, second;
    ASSERT_TRUE(CrDownloadGetIcon(indicator, 0, &first));
    ASSERT_TRUE(CrDownloadGetIcon(indicator, 1, &second));
    EXPECT_EQ(28.0f, second.to - first.to);
    const float caption = FrameMeasure(FrameGetChild(indicator, 0), {400, 300}).x;
    EXPECT_EQ(caption + 4, first.to);

    send(CR_DOWNLOAD_MSG_DONE, 3);
    CrDownloadIcon moving;
    ASSERT_TRUE(CrDownloadGetIcon(indicator, 0, &moving));
    EXPECT_EQ(5u, moving.slot);
    EXPECT_EQ(second.to, moving.from);
    EXPECT_EQ(first.to, moving.to);
    for (float dt : {0.25f, 0.25f}) {
        Send(indicator, FRAME_MSG_PREPARE, &dt);
    }
    Vec2 at = {}, size = {};
    FrameLayoutRun();
    FrameGetGeometry(FrameGetChild(indicator, 6), &at, &size, nullptr, nullptr);
    EXPECT_NEAR((moving.from + moving.to) / 2, at.x, 0.01f);
    for (float dt : {0.5f, 0.5f})
        Send(indicator, FRAME_MSG_PREPARE, &dt);
    FrameLayoutRun();
    FrameGetGeometry(FrameGetChild(indicator, 6), &at, &size, nullptr, nullptr);
    EXPECT_NEAR(moving.to, at.x, 0.01f);

    send(CR_DOWNLOAD_MSG_DONE, 5);
    send(CR_DOWNLOAD_MSG_DONE, 8);
    EXPECT_TRUE(IconSlots().empty());
}

TEST_F(CrDollTest, ADyeForTheHeadShowsTheHelmAndTheRowsShowTheWornPieces) {
    Dress();
    context->SetState(CR_STATE_BODY);
    const HFrame page = Control(CrItemColorProc, 0, {0, 0, 400, 400}, context.get());
    const auto row = [&](uint32_t slot) { return FrameGetChild(page, slot); };
    const auto icon = [&](uint32_t slot) { return GmCtlItemImageGetItem(FrameGetChild(row(slot), 1)); };
    EXPECT_EQ(worn[4], icon(0));  // the head row shows the helm
    EXPECT_EQ(worn[2], icon(1));  // the torso row the chest piece
    EXPECT_EQ(0u, icon(2));
    ASSERT_TRUE(FrameGetChild(row(0), 0));  // only the head row has "ShowHead"
    EXPECT_FALSE(FrameGetChild(row(1), 0));

    // A dye for the torso changes its colour only; one for the head also shows the helm.
    EXPECT_FALSE(context->TestOptions(CR_OPTION_SHOW_HELM));
    FrameNotify(FrameGetChild(row(1), 2), GMCTL_COLOR_PICK_NOTIFY_PICKED,
                reinterpret_cast<void*>(uintptr_t(3)), nullptr);
    EXPECT_EQ(ConstItemColorGetCreateDye(3), context->GetColour(1));
    EXPECT_FALSE(context->TestOptions(CR_OPTION_SHOW_HELM));
    FrameNotify(FrameGetChild(row(0), 2), GMCTL_COLOR_PICK_NOTIFY_PICKED,
                reinterpret_cast<void*>(uintptr_t(5)), nullptr);
    EXPECT_EQ(ConstItemColorGetCreateDye(5), context->GetColour(0));
    EXPECT_TRUE(context->TestOptions(CR_OPTION_SHOW_HELM));
    // The row's picker shows the context's colour when the preview's piece changes.
    const uint32_t slot0 = 0;
    FrameBroadcastMsg(CR_MSG_EQUIP_SLOT_CHANGED, &slot0, nullptr);
    EXPECT_EQ(5, GmCtlColorPickGetSelected(FrameGetChild(row(0), 2)));

    // After the game server's link closes no row shows an item.
    FrameBroadcastMsg(UI_MSG_GAME_LINK_CLOSED, nullptr, nullptr);
    for (uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(0u, icon(slot)) << slot;
    FrameDestroy(page);

    for (uint32_t profession : {1u, 6u, 9u})
        for (uint32_t slot = 0; slot < 5; ++slot)
            EXPECT_EQ((profession == 6 ? slot == 1 : slot == 0) ? 1.0f : 0.1f,
                      CrItemColorDefaultOpacity(profession, slot));
}

// A character's equipment put into a real player composite slot by slot: only items the item
// client knows, the flags' slots emptied, and the weapon pair always set together.
TEST_F(CrDollTest, EquipmentSlotsTakeOnlyKnownItemsAndTheWeaponPairGoesTogether) {
    DressWithPlayerParts();  // a weapon, a chest piece and a helm
    ASSERT_FALSE(HasFatalFailure());
    const HComposite composite =
        CompositeCreatePlayer(0, 0, CharCliAppearanceSet(3, 1), Vec3{0, 0, 0}, nullptr, nullptr);
    ASSERT_NE(nullptr, composite);
    constexpr uint32_t UNKNOWN = 0xBAD1;
    uint32_t items[UI_CHAR_MODEL_SLOTS] = {};
    items[0] = worn[0];
    items[1] = UNKNOWN;
    items[2] = worn[2];
    items[4] = worn[4];
    items[7] = UNKNOWN;
    const uint32_t dyes[UI_CHAR_MODEL_SLOTS] = {};
    struct Row {
        const char* what;
        uint32_t slot, flags;
        std::map<uint32_t, uint32_t> slots;  // slot -> item after the call
    };
    const Row rows[] = {
        {"a known chest piece", 2, 0, {{2, worn[2]}}},
        {"an unknown item puts nothing there", 7, 0, {{7, 0}}},
        {"the helm", 4, 0, {{4, worn[4]}}},
        {"the flag empties the helm's slot", 4, UI_CHAR_MODEL_EMPTY_SLOT_4, {{4, 0}}},
        {"the off hand sets the pair: its unknown item stays out", 1, 0, {{0, worn[0]}, {1, 0}}},
    };
    for (const Row& row : rows) {
        UiCharModelSetParts(composite, nullptr, items, row.slot == 2 ? nullptr : dyes, row.slot, row.flags);
        for (const auto& [slot, item] : row.slots)
            EXPECT_EQ(item, CompositeGetSlotItem(composite, slot)) << row.what << ": slot " << slot;
    }
    CompositeClose(composite);
}

// The item flags come from the game server's item message through the item client: a main weapon
// flagged two-handed empties the off hand, a one-handed one leaves the off-hand item in place.
TEST_F(CrDollTest, ATwoHandedMainWeaponFromTheItemClientEmptiesTheOffHand) {
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    writer.AddPlayerParts(1, 1, 0x7FFD0000, 0x7FFD0001, 0x7FFD0002);
    ASSERT_TRUE(composites.Catalogue(writer.Save()));
    Testing::ItemModel model(INV, base);
    const std::vector<Testing::ItemModel::Start> start = {
        {TypeOfSlot(0), 1, Testing::ItemModel::EQUIP_BAG, 0},
        {TypeOfSlot(1), 1, Testing::ItemModel::EQUIP_BAG, 1},
        {TypeOfSlot(0), 1, 50, 0, UI_CHAR_MODEL_ITEM_TWO_HANDED}};
    for (const Testing::ItemModelMsg& message : model.Begin(4, 4, start, 0, 0)) {
        model.Apply(message);
        ASSERT_TRUE(items.Deliver(std::vector<uintptr_t>(message.begin(), message.end()).data(),
                                  uint32_t(message.size())));
    }
    const uint32_t oneHanded = model.Equipped(0), offHand = model.Equipped(1);
    const uint32_t twoHanded = model.BagSlots(50).at(0);
    for (uint32_t item : {oneHanded, offHand, twoHanded}) {
        ASSERT_NE(nullptr, ItemCliGetData(item)) << item;
        composites.items[item] = *ItemCliGetData(item);
    }
    EXPECT_EQ(UI_CHAR_MODEL_ITEM_TWO_HANDED,
              ItemCliGetData(twoHanded)->flags & UI_CHAR_MODEL_ITEM_TWO_HANDED);
    EXPECT_EQ(0u, ItemCliGetData(oneHanded)->flags & UI_CHAR_MODEL_ITEM_TWO_HANDED);
    const HComposite composite =
        CompositeCreatePlayer(0, 0, CharCliAppearanceSet(3, 1), Vec3{0, 0, 0}, nullptr, nullptr);
    ASSERT_NE(nullptr, composite);
    const struct {
        const char* what;
        uint32_t main, slot;
        uint32_t worn[2];  // main and off hand after the call
    } rows[] = {
        {"a one-handed weapon keeps the off hand", oneHanded, 0, {oneHanded, offHand}},
        {"a two-handed one empties it", twoHanded, 0, {twoHanded, 0}},
        {"setting the off hand under a two-handed weapon leaves it empty", twoHanded, 1, {twoHanded, 0}},
        {"back to one hand: the off-hand item returns", oneHanded, 1, {oneHanded, offHand}},
    };
    for (const auto& row : rows) {
        uint32_t slots[UI_CHAR_MODEL_SLOTS] = {};
        slots[0] = row.main;
        slots[1] = offHand;
        UiCharModelSetParts(composite, nullptr, slots, nullptr, row.slot, 0);
        EXPECT_EQ(row.worn[0], CompositeGetSlotItem(composite, 0)) << row.what;
        EXPECT_EQ(row.worn[1], CompositeGetSlotItem(composite, 1)) << row.what;
    }
    CompositeClose(composite);
}

// A doll showing an agent's own composite hands on only its weapons: the agent already wears its
// armour. The doll keeps every item it was given, for when its own composite comes back.
TEST_F(CrDollTest, AnAgentsCompositeTakesOnlyTheDollsWeapons) {
    DressWithPlayerParts();  // a weapon, a chest piece and a helm
    ASSERT_FALSE(HasFatalFailure());
    const HComposite agent =
        CompositeCreatePlayer(0, 0, CharCliAppearanceSet(3, 1), Vec3{0, 0, 0}, nullptr, nullptr);
    ASSERT_NE(nullptr, agent);
    m_doll = FrameCreate(m_root, 0, 77, GmDollProc, nullptr, nullptr);
    for (uint32_t slot : {0u, 2u, 4u}) {
        GmDollEquip equip{worn[slot], slot, 0};
        FrameSendMsg(m_doll, DOLL_MSG_EQUIP, &equip, nullptr);
    }
    HComposite shown = agent;
    FrameSendMsg(m_doll, DOLL_MSG_SHOW_COMPOSITE, &shown, nullptr);
    GmDollState state{};
    ASSERT_TRUE(GmDollGetState(m_doll, &state));
    EXPECT_EQ(nullptr, state.compositePlayer);
    struct Row {
        uint32_t slot, onAgent;
    };
    for (const Row& row : {Row{0, worn[0]}, Row{2, 0}, Row{4, 0}}) {
        EXPECT_EQ(row.onAgent, CompositeGetSlotItem(agent, row.slot)) << "slot " << row.slot;
        EXPECT_EQ(worn[row.slot], state.items[row.slot]) << "slot " << row.slot;
    }
    FrameDestroy(m_doll);
    m_doll = 0;
    CompositeClose(agent);
}

}  // namespace crdolltest
