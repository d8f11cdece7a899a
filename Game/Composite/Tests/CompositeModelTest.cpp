// Composite models: slots, costume overrides, linking items at the skeleton's four link points,
// the update queue and the current composite, and monsters built from their class.
#include "Base/Rtl/Log.h"
#include "Game/Composite/Tests/CompositeFixture.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using CompositeTesting::CompositeTest;

// The game state the composites read, as a test sets it.
struct FakeState {
    // The fake operation reads this map with at(), which throws for an id that is not there, so a
    // test must declare an item before a composite asks for it.
    std::map<uint32_t, ItemData> items;
    // Read with operator[], so a class that no test has filled in comes back as a zeroed entry,
    // not as null.
    std::map<uint32_t, CharInfo> classes;
    CharInfo agent{};
    // The top byte is the size in percent, so 100 here means scale 1.0. A monster's hue,
    // saturation and value shifts sit in the three bytes below it.
    uint32_t appearance = 100u << 24;
    std::vector<uint32_t> composites;
    uint32_t map = MISSION_MAPS;
    std::map<std::string, uint32_t> config;
};
// The operations are plain function pointers made from lambdas without captures, so they can reach
// the test's state only through this global. It must be set for as long as s_fakeOps is installed.
FakeState* s_state;

const CompositeClientOps s_fakeOps = {
    [](uint32_t itemId) -> const ItemData* { return &s_state->items.at(itemId); },
    [](uint32_t classId) -> const CharInfo* { return &s_state->classes[classId]; },
    [](AgentId) -> const CharInfo* { return &s_state->agent; },
    [](AgentId) { return s_state->appearance; },
    [](AgentId, uint32_t* index, uint32_t* id) -> uint32_t {
        // The caller's index is the cursor: it moves on by one with each id handed out. At the end
        // the answer is 0, and both index and id are left as they were.
        if (*index >= s_state->composites.size())
            return 0;
        *id = s_state->composites[(*index)++];
        return 1;
    },
    [] { return s_state->map; },
    [](const char* name, uint32_t value) {
        // A name the test has not set gives back the caller's own default, so only the settings
        // under test differ from the normal ones.
        const auto found = s_state->config.find(name);
        return found == s_state->config.end() ? value : found->second;
    },
};

// A composite of a chosen profession that records its slot operations and may stay queued.
class CRecording : public CIComposite {
public:
    explicit CRecording(uint32_t profession) : m_profession(profession) {}
    void AttachSlot(uint32_t slot) override {
        // The call is noted before the base class runs, so slot calls that the base makes in turn
        // come later in the string. The expected strings depend on this order.
        m_calls += "A" + std::to_string(slot) + " ";
        CIComposite::AttachSlot(slot);
    }
    void RemoveItem(uint32_t slot) override {
        m_calls += "R" + std::to_string(slot) + " ";
        CIComposite::RemoveItem(slot);
    }
    void RefreshSlot(uint32_t slot) override {
        m_calls += "F" + std::to_string(slot) + " ";
        CIComposite::RefreshSlot(slot);
    }
    // The base does its work, but its result is dropped and m_done is returned instead. With
    // m_done at 0 the composite stays in the update queue however much the base has finished.
    uint32_t Update() override {
        ++m_updates;
        CIComposite::Update();
        return m_done;
    }
    // CHAR_PROFESSIONS, one past the real professions, makes the composite count as a monster. A
    // smaller number makes it a player who can wear costume pieces.
    uint32_t GetProfession() override { return m_profession; }
    uint32_t AcceptLinkModel(HModel) override { return m_accept; }
    // Reading also clears the record, so each expectation covers just the calls made since the
    // Take before it.
    std::string Take() {
        std::string calls = m_calls;
        m_calls.clear();
        return calls;
    }
    uint32_t m_profession;
    std::string m_calls;
    uint32_t m_updates = 0;
    uint32_t m_done = 1;
    uint32_t m_accept = 1;
};

constexpr uint32_t BODY_ID = 0x600, ITEM_ID = 0x700, TALL_ID = 0x610;

// Gives each test fake game state and composites whose slot calls can be read back. SetUp points
// s_state at the state before installing the operations, and TearDown undoes this in reverse.
// Composites from Make belong to the handles in m_handles, so the raw pointers a test holds are
// good only while a handle or the current composite still refers to them. A test that closes a
// handle itself must take it out of the list.
class CompositeModelTest : public CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        s_state = &m_state;
        CompositeSetClientOps(&s_fakeOps);
    }
    void TearDown() override {
        // Composites go first, while the operations and the state behind them are still there to
        // be asked. The base teardown then shuts down composites, catalogue and models, and only
        // after that are the operations removed and s_state cleared.
        for (HComposite handle : m_handles)
            CompositeClose(handle);
        CompositeTest::TearDown();
        CompositeSetClientOps(nullptr);
        s_state = nullptr;
    }
    // A body whose cylinder 0 is height units tall, with the four link points, and a scale.
    static Testing::ModelFileWriter Body(float height, float skeletonScale = 0) {
        Testing::ModelFileWriter w;
        w.cylinders = {{0, 20, height, 0}};
        // Each key of the composite code's own table gets a point, so an item can hang at any of
        // the four.
        for (uint32_t key : s_compositeActionPoint)
            w.linkPoints.push_back({key, {}, 0, 0});
        // At 0 the size of linked items follows from the cylinder's height. Another value takes
        // the height's place: 120 units give 1.2, but with a skeleton scale of 1.5 they give 1.5.
        w.skeletonScale = skeletonScale;
        return w;
    }
    CRecording* Make(uint32_t profession, uint32_t bodyId = BODY_ID) {
        auto* composite = new CRecording(profession);
        char16_t path[3];
        MakeArchiveFilePath(bodyId, path);
        composite->m_model = ModelCreate(path, Vec3{0, 0, 0});
        m_handles.push_back(CompositeMakeHandle(composite));
        return composite;
    }
    // Finds the handle by comparing composites, since tests keep the raw pointer to look at its
    // fields. A composite whose handle has left m_handles gives null.
    HComposite Handle(CIComposite* composite) {
        for (HComposite handle : m_handles)
            if (CompositeFromHandle(handle) == composite)
                return handle;
        return nullptr;
    }
    // Replaces the whole entry, and composites already wearing the item are not told. A test that
    // edits an item later must call CompositeItemChanged for the change to show.
    void Item(uint32_t itemId, uint32_t fileId, uint8_t type, uint16_t dye = 0, uint32_t flags = 0) {
        m_state.items[itemId] = ItemData{fileId, type, 0, dye, 0, flags};
    }

    FakeState m_state;
    std::vector<HComposite> m_handles;
};

TEST_F(CompositeModelTest, PuttingItemsIntoSlotsAttachesRefreshesOrRemoves) {
    PutModel(BODY_ID, Body(72));
    Item(1, ITEM_ID, 5);
    Item(2, ITEM_ID + 1, 5);
    CRecording* c = Make(CHAR_PROFESSIONS);
    struct Step {
        uint32_t item, dye;
        const char* calls;
    };
    // The rows run on one composite and each starts from what the row before left. Item 1 still
    // has dye 7 when item 2 arrives, for example, so that row expects a removal and then an
    // attachment.
    const Step steps[] = {
        {0, 0, ""},        // an empty slot emptied
        {1, 0, "A0 "},     // a new item
        {1, 0, ""},        // the same item and dye
        {1, 7, "F0 "},     // a new dye: refreshed only
        {1, 7, ""},        // the same dye again
        {2, 0, "R0 A0 "},  // another item
        {0, 0, "R0 "},     // emptied
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.item << " dye " << step.dye);
        CompositeSetSlotItem(Handle(c), 0, step.item, step.dye);
        EXPECT_EQ(step.calls, c->Take());
        EXPECT_EQ(step.item, CompositeGetSlotItem(Handle(c), 0));
    }
    // The slot is empty at this point, so the dye comes in with a new item. Item 1 has no dye of
    // its own, so both the 9 and the dyed flag must come from the argument.
    CompositeSetSlotItem(Handle(c), 0, 1, 9);
    EXPECT_EQ(COMPOSITE_ITEM_DYED, c->m_slotItemData[0].flags);
    EXPECT_EQ(9u, c->m_slotItemData[0].dye);
    // Slots run from 0 to 8, so 9 is the first number out of range.
    EXPECT_ASSERT(CompositeSetSlotItem(Handle(c), 9, 1, 0), "equipSlot < ITEM_EQUIP_SLOTS");
    EXPECT_ASSERT(CompositeSetSlotItem(nullptr, 0, 1, 0), "composite");
}

TEST_F(CompositeModelTest, ACostumeBodyOverridesTheArmourSlotsOfItsProfession) {
    PutModel(BODY_ID, Body(72));
    const uint32_t set = 1;
    const uint32_t costume = ConstCostumeGetBodyItem(set, 3, 0);  // the key the set is found by
    ASSERT_NE(0u, costume);
    // This dye is there to lose: the costume is put on with dye 0x55, and its pieces must show
    // that one. The hat is put on with dye 0, which falls back to the item's own 0x66.
    Item(10, costume, 0, 0x1234);
    Item(11, 0x900, 0);  // an armour piece under the costume
    const uint32_t hat = ConstCostumeGetHatItem(1, 0);
    ASSERT_NE(0u, hat);
    Item(12, hat, 0, 0x66);
    // Each pass makes its own composite, so the second does not start with the first one's slots
    // already overridden.
    for (const uint32_t fix : {1u, 0u}) {
        SCOPED_TRACE(fix);
        m_state.config["CostumeRefreshFix"] = fix;
        CRecording* c = Make(2);
        // Slot 5 is filled before the costume arrives, which is why it alone shows a removal, R5,
        // ahead of its A5. Slots 3, 6 and 2 are empty and are only attached.
        CompositeSetSlotItem(Handle(c), 5, 11, 0);
        CompositeSetSlotItem(Handle(c), 8, 12, 0);  // a costume hat: slot 4 shows its piece
        EXPECT_EQ(ConstCostumeGetHatItem(1, 1), c->m_slotOverride[4]);
        c->Take();
        CompositeSetSlotItem(Handle(c), 7, 10, 0x55);
        // The costume's own slot comes first, then the armour slots it covers. With the setting
        // on, slot 4 is attached once more at the end, the slot where the hat shows.
        EXPECT_EQ(fix ? "A7 R5 A5 A3 A6 A2 A4 " : "A7 R5 A5 A3 A6 A2 ", c->Take());
        // Pairs of armour slot and costume piece: slot 5 shows piece 0, slot 3 piece 1, slot 6
        // piece 2 and slot 2 piece 3.
        const uint32_t pieces[][2] = {{5, 0}, {3, 1}, {6, 2}, {2, 3}};
        for (const auto& [slot, piece] : pieces) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(ConstCostumeGetBodyItem(set, piece, 1), c->m_slotOverride[slot]);
            EXPECT_EQ(c->m_slotOverride[slot], c->m_slotItemData[slot].fileId);
            EXPECT_EQ(COMPOSITE_ITEM_OVERRIDE_FLAGS,
                      c->m_slotItemData[slot].flags & COMPOSITE_ITEM_OVERRIDE_FLAGS);
            EXPECT_EQ(0x55u, c->m_slotItemData[slot].dye);  // the costume's dye
        }
        // An override changes the file that is shown, not the item worn: slot 5 still holds item
        // 11 under the costume.
        EXPECT_EQ(11u, c->m_slotItemId[5]);
        EXPECT_EQ(m_state.items[12].dye, c->m_slotItemData[4].dye);  // the hat's dye
        // A monster never wears a costume's pieces.
        CRecording* monster = Make(CHAR_PROFESSIONS);
        CompositeSetSlotItem(Handle(monster), 7, 10, 0);
        // The first three characters are the entry for slot 7 itself, as in "A7 ". Nothing may
        // follow, because no other slot is touched.
        EXPECT_EQ("", monster->Take().substr(3));
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
            EXPECT_EQ(0u, monster->m_slotOverride[slot]);
    }
}

TEST_F(CompositeModelTest, AChangedCostumeCarriesItsDyeToThePiecesItShows) {
    PutModel(BODY_ID, Body(72));
    const uint32_t costume = ConstCostumeGetBodyItem(1, 3, 0);
    Item(10, costume, 0, 0x10);
    Item(11, 0x900, 0);
    CRecording* c = Make(2);
    CompositeSetSlotItem(Handle(c), 7, 10, 0);
    CompositeSetSlotItem(Handle(c), 0, 11, 0);  // a held item, no costume piece
    c->Take();
    // Edited behind the composite's back. The slots keep their copies of dye and model byte until
    // CompositeItemChanged brings the new ones over.
    m_state.items[10].dye = 0x20;
    m_state.items[10].modelByte = 3;
    CompositeItemChanged(10);
    // The four covered slots are refreshed first and the costume's own slot last. Nothing is
    // removed or attached, since the files stay the same, and slot 0 is left alone because it
    // holds another item.
    EXPECT_EQ("F5 F3 F6 F2 F7 ", c->Take());
    for (uint32_t slot : {2u, 3u, 5u, 6u}) {
        EXPECT_EQ(0x20u, c->m_slotItemData[slot].dye) << slot;
        EXPECT_EQ(3u, c->m_slotItemData[slot].modelByte) << slot;
    }
    // Slot 7 keeps the costume's key file and is not given a piece of the set.
    EXPECT_EQ(costume, c->m_slotItemData[7].fileId);
    EXPECT_EQ(COMPOSITE_ITEM_OVERRIDE_FLAGS, c->m_slotItemData[7].flags);
    m_state.items[11].dye = 0x30;
    CompositeItemChanged(11);
    EXPECT_EQ("F0 ", c->Take());
    EXPECT_EQ(0x30u, c->m_slotItemData[0].dye);
    EXPECT_ASSERT(CompositeItemChanged(0), "itemId");
}

TEST_F(CompositeModelTest, LinkedItemsHangAtTheirPointsScaledToTheBody) {
    Item(1, ITEM_ID, 32);  // both hands
    Item(2, ITEM_ID, 16);
    Item(3, ITEM_ID + 5, 24);  // its file is not there yet
    PutModel(ITEM_ID, Body(10));
    struct Case {
        float height, skeletonScale, scale;
    };
    uint32_t bodyId = TALL_ID;
    // Each case writes its body under a new file id, from 0x611 to 0x614, so no case can meet a
    // model made for an earlier one.
    for (const Case& c : {Case{40, 0, 0.8f}, Case{60, 0, 1.0f}, Case{120, 0, 1.2f}, Case{120, 1.5f, 1.5f}}) {
        SCOPED_TRACE(c.height);
        PutModel(++bodyId, Body(c.height, c.skeletonScale));
        CRecording* composite = Make(CHAR_PROFESSIONS, bodyId);
        const HComposite h = Handle(composite);
        CompositeSetSlotItem(h, 0, 1, 0);
        // One bit for each link point. An item of type 32 takes points 0 and 1, hence 0x3. Setting
        // the slot only marks them; the models are hung by the next update.
        EXPECT_EQ(0x3u, composite->m_linkDirty);
        CompositeUpdateAll();
        EXPECT_EQ(0u, composite->m_linkDirty);
        // Each call hands out a reference of its own, which the test closes below.
        HModel first = CompositeGetLinkModel(h, 0, 0), second = CompositeGetLinkModel(h, 0, 1);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(first));
        ModelClose(first);
        ModelClose(second);
        // As with hanging, the check for bare points comes after an update, not straight after the
        // slot is emptied.
        CompositeSetSlotItem(h, 0, 0, 0);
        CompositeUpdateAll();
        EXPECT_EQ(nullptr, composite->m_linkModels[0]);
        EXPECT_EQ(nullptr, composite->m_linkModels[1]);
        EXPECT_EQ(COMPOSITE_LINK_NONE, composite->m_linkSlot[0]);
        EXPECT_EQ(COMPOSITE_LINK_NONE, composite->m_linkSlot[1]);
    }
    CRecording* composite = Make(CHAR_PROFESSIONS, TALL_ID);
    const HComposite h = Handle(composite);
    CompositeSetSlotItem(h, 2, 2, 0);
    CompositeSetSlotItem(h, 3, 3, 0);
    CompositeUpdateAll();
    EXPECT_NE(nullptr, composite->m_linkModels[2]);
    // A model the composite refuses hangs nowhere.
    composite->m_accept = 0;
    // The slot is emptied before the item goes back in, because setting the same item and dye
    // again does nothing and m_accept would not be asked.
    CompositeSetSlotItem(h, 2, 0, 0);
    CompositeSetSlotItem(h, 2, 2, 0);
    CompositeUpdateAll();
    EXPECT_EQ(nullptr, composite->m_linkModels[2]);
    composite->m_accept = 1;
    CompositeSetSlotItem(h, 2, 0, 0);
    CompositeSetSlotItem(h, 2, 2, 0);
    CompositeUpdateAll();
    EXPECT_NE(nullptr, composite->m_linkModels[2]);
    // Not downloaded yet: the point's dirty bit is used up, nothing hangs there.
    EXPECT_EQ(nullptr, composite->m_linkModels[3]);
    EXPECT_EQ(0u, composite->m_linkDirty);
    // The point still records that slot 3 claims it, although it has no model. Callers therefore
    // get a null model and no class flags, not an assertion.
    EXPECT_EQ(3u, composite->m_linkSlot[3]);
    EXPECT_EQ(nullptr, CompositeGetLinkModel(h, 3, 0));
    EXPECT_EQ(0u, CompositeGetItemClassFlags(h, 3));
    // A dyed item whose model has no armour texture stays undyed, with a line.
    Item(4, ITEM_ID, 5, 0x0F, COMPOSITE_ITEM_DYED);
    // The item's file is the plain body from above, which has no layered material and so no armour
    // texture to dye.
    CompositeSetSlotItem(h, 1, 4, 0);
    CompositeUpdateAll();
    EXPECT_TRUE(m_log.Contains(
        "Linked item specifies a custom color but uses a model file 700that does not define an "
        "armor texture."));
    // An item without a file is kept in its slot and linked nowhere.
    Item(5, 0, 5);
    // The item takes the place of the dyed one in slot 1, so point 0, where items of this type
    // hang, must end up free.
    CompositeSetSlotItem(h, 1, 5, 0);
    EXPECT_EQ(5u, CompositeGetSlotItem(h, 1));
    EXPECT_EQ(COMPOSITE_LINK_NONE, composite->m_linkSlot[0]);
    EXPECT_ASSERT(CompositeGetLinkModel(h, 9, 0), "equipSlot < ITEM_EQUIP_SLOTS");
}

// An item model whose material draws blit slot 1 from its armour texture, with a dye mask.
Testing::ModelFileWriter ArmouredItem(uint32_t textureId) {
    Testing::ModelFileWriter w;
    Testing::ModelGeosetDesc set;
    // A single triangle, used for all three index sets.
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[2] = set.indices[0];
    set.modelFvf = 0x1;
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    // The vertices are raw bytes: three vertices of three floats, 36 bytes in all.
    set.vertices.resize(sizeof positions);
    memcpy(set.vertices.data(), positions, sizeof positions);
    w.geosets = {set};
    w.layered.push_back({});
    Testing::ModelTexLayer layer;
    layer.mode = 2 | 0x20;  // slot 1, with the texture after it as the slot's mask
    w.layered[0].layers = {layer};
    w.texModes = 1;
    // The order matters: the layer names the texture, and its mask is the one that follows. The
    // mask must therefore be stored in the archive under textureId + 1.
    for (uint32_t id : {textureId, textureId + 1}) {
        char16_t path[3];
        MakeArchiveFilePath(id, path);
        // The length is given, so exactly two units are copied whatever their values. The third
        // unit of the buffer is left out.
        w.texPaths.push_back(std::u16string(path, 2));
    }
    return w;
}

TEST_F(CompositeModelTest, ADyedLinkedItemChangesColourWhereItsMaskAllows) {
    PutModel(BODY_ID, Body(72));
    const std::string source = Dds(0, 64, 64, "dxt5"), mask = Dds(8, 64, 64, "dxt5");
    m_archive.Put(0xA000, source);
    m_archive.Put(0xA001, mask);
    PutModel(ITEM_ID, ArmouredItem(0xA000));
    // A dye of the second packing that turns hues.
    uint32_t dye = 1;
    // The counter is declared outside the loop so that the dye found outlives it. If no dye below
    // 0x100 fits, it ends at 0x100 and the assertion after the loop stops the test.
    for (ConstColor c{}; dye < 0x100; ++dye) {
        ConstItemColorUnpack(dye, COMPOSITE_ITEM_DYED, 0, &c);
        if (std::abs(c.f2) > 1.0f)
            break;
    }
    ASSERT_LT(dye, 0x100u);
    Item(1, ITEM_ID, 5, uint16_t(dye), COMPOSITE_ITEM_DYED);
    ASSERT_FALSE(ConstItemColorIsIdentity(dye, COMPOSITE_ITEM_DYED));
    CRecording* c = Make(CHAR_PROFESSIONS);
    // The dye argument is 0, so the colour comes from the item's own data.
    CompositeSetSlotItem(Handle(c), 0, 1, 0);
    CompositeUpdateAll();
    ASSERT_NE(nullptr, c->m_linkModels[0]);
    HGrTexture texture = nullptr, maskTexture = nullptr;
    ModelGetTexture(c->m_linkModels[0], 1, &texture, &maskTexture);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, maskTexture);
    // The queued dye waits for both files.
    Loaded(maskTexture);
    Loaded(texture);
    const CompositeTesting::Rgba got = CompositeTesting::Pixels(texture);
    // The source dyed through the graphics core alone, and the mask's alpha as written.
    m_archive.Put(0xA002, source);
    // The same picture under another file id, so the cache does not hand back the texture that the
    // item has dyed.
    HGrTexture plain = Loaded(CompositeCacheGetTexture(0xA002, 0, nullptr));
    // The dye goes onto a copy, since the plain pixels are needed as well for comparison.
    HGrTexture dyed = GrTextureDuplicate(plain);
    ConstColor adjust;
    ConstItemColorUnpack(dye, COMPOSITE_ITEM_DYED, 0, &adjust);
    GrTextureAdjustColor(dyed, adjust.f0, adjust.f1, adjust.f2, adjust.f3, adjust.f4);
    const CompositeTesting::Rgba src = CompositeTesting::Pixels(plain), want = CompositeTesting::Pixels(dyed);
    const CompositeTesting::Rgba holes = DecodeDds(mask, GR_FORMAT_DXT5, {64, 64});
    ASSERT_EQ(64u, got.width);
    double inDyed = 0, inPlain = 0, outPlain = 0;
    uint32_t in = 0, out = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t alpha = holes.At(x, y)[3];
            // Texels under a partly open mask mix both colours and match neither picture, so only
            // alpha 0 and 255 are counted.
            if (alpha != 0 && alpha != 255)
                continue;
            for (uint32_t k = 0; k < 3; ++k) {
                // Held as int so that the differences below can go negative before abs is taken.
                const int g = got.At(x, y)[k];
                if (alpha == 255) {
                    inDyed += std::abs(g - int(want.At(x, y)[k]));
                    inPlain += std::abs(g - int(src.At(x, y)[k]));
                } else {
                    outPlain += std::abs(g - int(src.At(x, y)[k]));
                }
            }
            (alpha == 255 ? in : out) += 3;
        }
    ASSERT_GT(in, 0u);
    ASSERT_GT(out, 0u);
    // Without this the next check would prove little: if the dye hardly changed the picture, plain
    // and dyed would both lie close to the result.
    ASSERT_GT(inPlain / in, 10.0);             // the dye is plain to see
    // The error against the dyed picture must be under a quarter of the distance to the plain one:
    // if that is 40 per channel, the error must be below 10.
    EXPECT_LT(inDyed / in, inPlain / in / 4);  // dyed where the mask is full
    // Some difference is allowed because DXT5 is lossy and the texels of a 4 by 4 block share
    // their colour endpoints, so dyed texels can shift their neighbours.
    EXPECT_LT(outPlain / out, 8.0);            // as it was where it is empty
    for (HGrTexture t : {texture, maskTexture, plain, dyed})
        GrTextureClose(t);
}

TEST_F(CompositeModelTest, TheQueueKeepsUnfinishedCompositesAndTheCurrentOneIsCounted) {
    PutModel(BODY_ID, Body(72));
    Item(1, ITEM_ID, 5);
    Item(2, ITEM_ID, 16);
    CRecording* a = Make(CHAR_PROFESSIONS);
    CRecording* b = Make(CHAR_PROFESSIONS);
    CompositeSetSlotItem(Handle(a), 0, 1, 0);
    CompositeSetSlotItem(Handle(b), 0, 1, 0);
    EXPECT_EQ(2u, CompositeQueueCount());
    // From here on b reports unfinished work at every update and so does not leave the queue by
    // itself.
    b->m_done = 0;
    // A composite is queued once at most: a second change moves it to the end and the count stays
    // at two.
    CompositeSetSlotItem(Handle(a), 0, 2, 0);  // a moves behind b
    CompositeUpdateAll();
    EXPECT_EQ(1u, CompositeQueueCount());
    CompositeUpdateAll();
    // The first update finished a and dropped it, so the second reached only b.
    EXPECT_EQ(1u, a->m_updates);
    EXPECT_EQ(2u, b->m_updates);

    // The current composite holds a reference of its own.
    const HComposite hb = Handle(b);
    CompositeSetCurrent(hb);
    EXPECT_EQ(b, CompositeGetCurrent());
    // Taken out of the list before it is closed, or TearDown would close the same handle again.
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), hb));
    CompositeClose(hb);
    // Still two: the test's handle to b is gone, but the reference held as current keeps it alive.
    EXPECT_EQ(2u, CompositeLiveCount());
    // Textures stay cached while a composite lives; the last one's end empties the caches.
    m_archive.Put(0x800, Dds(0, 8, 8, "dxt1"));
    // The test lets go of its texture at once, so what CompositeCacheCount finds later is held by
    // the cache alone.
    GrTextureClose(CompositeCacheGetTexture(0x800, 0, nullptr));
    // This was the last reference to b. Its end also takes it out of the queue, although it never
    // reported itself done.
    CompositeSetCurrent(nullptr);
    EXPECT_EQ(1u, CompositeLiveCount());
    EXPECT_EQ(0u, CompositeQueueCount());
    EXPECT_EQ(1u, CompositeCacheCount());
    CompositeClose(m_handles.back());
    m_handles.clear();
    EXPECT_EQ(0u, CompositeLiveCount());
    EXPECT_EQ(0u, CompositeCacheCount());
    EXPECT_EQ(0u, CompositeQueueCount());
}

TEST_F(CompositeModelTest, MonstersComeFromTheirClassWithTheSkinHueOncePerClass) {
    PutModel(BODY_ID, Body(72));
    m_archive.Put(0x810, Dds(3, 16, 16, "dxt1"));
    // The first field is the model file and the second the skin texture. Class 8 has 0 there, so
    // it has no skin to adjust.
    m_state.classes[7] = CharInfo{BODY_ID, 0x810, 0, 0, 0, 0, 0, 0};
    m_state.classes[8] = CharInfo{BODY_ID, 0, 0, 0, 0, 0, 0, 0};
    m_state.agent.flags = 0x8000;
    m_state.map = MISSION_MAP_OUTPOST;
    m_state.appearance = 150u << 24 | 0x0A0A14;  // hue 20, saturation and value +10
    HModel model = nullptr;
    float scale = 0;
    const HComposite first = CompositeCreateMonster(1, 7, Vec3{0, 0, 0}, &model, &scale);
    m_handles.push_back(first);
    EXPECT_FLOAT_EQ(1.5f, scale);
    EXPECT_FLOAT_EQ(1.5f, ModelGetScale(model));
    EXPECT_EQ(1u, ModelGetAnimationProperty(model, 0xD0997AE3));
    HGrTexture skin = nullptr;
    ModelGetTexture(model, 0, &skin, nullptr);
    ASSERT_NE(nullptr, skin);
    // The skin file adjusted as the appearance says.
    HGrTexture file = Loaded(CompositeCacheGetTexture(0x810, 0, nullptr));
    // The adjustment is made on a copy so that the cached file texture stays as it was read.
    HGrTexture expected = GrTextureDuplicate(file);
    // The shifts are worked out from the appearance: the low byte 0x14 is 20, which makes the hue
    // 20 * 0.0628 = 1.256, and the two bytes of 0x0A are 10 each, which makes both factors 1.1.
    GrTextureAdjustColor(expected, 0, 1, 20 * 0.0628f, 1.1f, 1.1f);
    Loaded(skin);
    EXPECT_EQ(CompositeTesting::Pixels(expected).texels, CompositeTesting::Pixels(skin).texels);
    // The next monster of the class shares the adjusted texture: adjusted once.
    HModel next = nullptr;
    m_handles.push_back(CompositeCreateMonster(2, 7, Vec3{0, 0, 0}, &next, nullptr));
    HGrTexture nextSkin = nullptr;
    ModelGetTexture(next, 0, &nextSkin, nullptr);
    // A second adjustment of the shared texture would turn the hue twice as far, so equal pixels
    // show that it was done once.
    EXPECT_EQ(CompositeTesting::Pixels(expected).texels, CompositeTesting::Pixels(nextSkin).texels);
    for (HGrTexture texture : {skin, file, expected, nextSkin})
        GrTextureClose(texture);
    ModelClose(next);
    ModelClose(model);

    struct Case {
        uint32_t percent;
        float scale;
        bool logged;
    };
    // A size of 50 percent is used as it stands, while 5 and 0 are refused: the monster gets scale
    // 1 and a log line.
    for (const Case& c :
         {Case{100, 1.0f, false}, Case{50, 0.5f, false}, Case{5, 1.0f, true}, Case{0, 1.0f, true}}) {
        SCOPED_TRACE(c.percent);
        // Cleared for each case, or the line logged for 5 percent would still be found when a
        // later case is checked.
        m_log.Clear();
        m_state.appearance = c.percent << 24;
        m_handles.push_back(CompositeCreateMonster(3, 8, Vec3{0, 0, 0}, &model, &scale));
        EXPECT_FLOAT_EQ(c.scale, scale);
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(model));
        EXPECT_EQ(c.logged, m_log.Contains("drawn unscaled"));
        ModelClose(model);
    }
    // A hue shift without a skin texture says so; extra geometry is read up to eight ids.
    m_log.Clear();
    m_state.appearance = 100u << 24 | 0x05;
    m_state.agent.flags = 0x4;
    // Nine ids, one more than are read, so that the list is cut and the log says so.
    m_state.composites = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Both output pointers may be null when the caller wants neither the model nor the scale.
    m_handles.push_back(CompositeCreateMonster(4, 8, Vec3{0, 0, 0}, nullptr, nullptr));
    EXPECT_TRUE(
        m_log.Contains("Monster class 8 specifies a hue shift but model does not use "
                       "MODEL_TEX_BLITID_SKIN.  FileId=600."));
    EXPECT_TRUE(
        m_log.Contains("CharCliCharacterEnumCompositeData() returned more than 7 composite ids and the "
                       "model geometry was truncated."));
    EXPECT_EQ(1u, m_log.Count(LOG_PERF));
    // This body's skeleton keeps its own geometry: the model is made plainly.
    EXPECT_TRUE(m_log.Contains("takes no geometry files"));
    Testing::ModelFileWriter composited = Body(72);
    // Marks the skeleton as composited, so it accepts extra geometry files. The agent still lists
    // nine, yet the complaint about them must not appear this time.
    composited.skeletonFlags = 0x1;
    PutModel(BODY_ID + 1, composited);
    m_state.classes[9] = CharInfo{BODY_ID + 1, 0, 0, 0, 0, 0, 0, 0};
    m_log.Clear();
    m_handles.push_back(CompositeCreateMonster(5, 9, Vec3{0, 0, 0}, nullptr, nullptr));
    EXPECT_FALSE(m_log.Contains("takes no geometry files"));
    CompositeSetMonsterGeometry(m_handles.back(), 5);

    // From files: render group 1 and scale 1.
    m_handles.push_back(CompositeCreateMonsterFromFiles(BODY_ID, 0, Vec3{0, 0, 0}, &model, &scale));
    EXPECT_FLOAT_EQ(1.0f, scale);
    ModelClose(model);
}

// A class line that names no model file (it comes from the server) leaves the monster without a
// model, says so, and scales nothing.
TEST_F(CompositeModelTest, AMonsterClassWithoutAModelFileGivesAMonsterWithoutAModel) {
    m_state.classes[10] = CharInfo{0, 0, 0, 0, 0, 0, 0, 0};
    m_state.appearance = 150u << 24;
    // Starts as a pointer that is not null, so the check below can tell a model set to null from
    // one left untouched. It must not be used as a model.
    HModel model = reinterpret_cast<HModel>(uintptr_t(1));
    float scale = 0;
    m_handles.push_back(CompositeCreateMonster(6, 10, Vec3{0, 0, 0}, &model, &scale));
    EXPECT_NE(nullptr, m_handles.back());
    EXPECT_EQ(nullptr, model);
    // The scale is still reported from the appearance, 150 percent, even though there is no model
    // to apply it to.
    EXPECT_FLOAT_EQ(1.5f, scale);
    EXPECT_TRUE(m_log.Contains("monster class 10 names no model file"));
}

}  // namespace
