// The weapon bar over the item client's weapon sets: a slot pictures its set's items over the
// background, and the call key names a set's weapons to the party.
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Controls/Tests/GmSkOwnerFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Testing/GrRecorder.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

using GmItemTesting::INV;
using GmItemTesting::ITEM_A;
using GmItemTesting::ITEM_B;
using GmSkOwnerTesting::ME;

class GmWeaponBarItemsTest : public GmSkOwnerTesting::GmSkOwnerTest {
protected:
    void SetUp() override {
        GmSkOwnerTest::SetUp();
        if (HasFatalFailure())
            return;
        for (uint32_t set = 0; set < 4; ++set)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
        // Set 1 holds a weapon and an off-hand item.
        MakeItem(ITEM_A, 0, 1, GmItemTesting::ICON_FILE, 2);
        MakeItem(ITEM_B, 0, 1, GmItemTesting::ICON_FILE, 12);
        ASSERT_TRUE(m_items->Deliver({327, INV, 1, ITEM_A, ITEM_B}));
        m_bar = Control(GmWeaponBarProc, 0, {0, 0, 200, 40});
        Tick();
    }
    HFrame Slot(uint32_t set) { return FrameGetChild(m_bar, GmWeaponBarChildCode(set)); }

    HFrame m_bar = 0;
};

// One layer of a submodel's material as back ends receive it.
struct PictureLayer {
    uint32_t flags;
    int32_t transform;
    bool operator==(const PictureLayer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const PictureLayer& l) {
    return os << "{0x" << std::hex << l.flags << std::dec << ", " << l.transform << "}";
}

// The material's stages over all its passes, each pass's closing record left out.
std::vector<PictureLayer> Layers(HGrModel model, uint32_t submodel) {
    std::vector<PictureLayer> out;
    bool last = false;
    // The stage room is a word per pass; the pass asked for gets its record count back.
    uint32_t counts[16];
    for (uint32_t pass = 0; !last && pass < 16; ++pass) {
        GrMaterialStage stages[16];
        uint32_t passFlags = 0, targets = 0;
        counts[pass] = 16;
        if (!IGrMaterialGetPass(Testing::GrSubmodelShaderIdForTest(model, submodel), pass, counts, stages,
                                &passFlags, &targets, &last))
            break;
        for (uint32_t n = 0; n + 1 < counts[pass]; ++n)
            out.push_back({stages[n].texFlags, stages[n].texTransform});
    }
    return out;
}

// Where a texture transform slot takes the texture coordinates (0, 0) and (1, 1) across.
std::pair<float, float> Across(HGrModel model, uint32_t slot) {
    GrMatrix m;
    if (!Testing::GrModelTextureTransformForTest(model, slot, &m))
        return {-1, -1};
    return {m.m[0][3], m.m[0][0] + m.m[0][3]};
}

// A square's corners on screen (or in the model's own units without a transform).
struct Square {
    float x0, y0, x1, y1;
    bool operator==(const Square&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Square& q) {
    return os << "{" << q.x0 << ", " << q.y0 << ", " << q.x1 << ", " << q.y1 << "}";
}
#define EXPECT_SQUARE(want, got)                \
    do {                                        \
        const Square w_ = (want), g_ = (got);   \
        EXPECT_NEAR(w_.x0, g_.x0, 1e-3f) << g_; \
        EXPECT_NEAR(w_.y0, g_.y0, 1e-3f) << g_; \
        EXPECT_NEAR(w_.x1, g_.x1, 1e-3f) << g_; \
        EXPECT_NEAR(w_.y1, g_.y1, 1e-3f) << g_; \
    } while (0)

// The world transform the model draws with.
GrMatrix Placed(HGrModel model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelGetTransform(model, 0);
    const GrMatrix m = *GrTransformGet(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return m;
}

Square Extent(HGrModel model, uint32_t submodel, const GrMatrix* world) {
    Square q = {1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t v = 0; v < 4; ++v) {
        const Vec3 own = Testing::GrSubmodelPositionForTest(model, submodel, v);
        Vec3 p = own;
        if (world)
            GrMatrixTransformPoint(*world, &p, own);
        q = {std::min(q.x0, p.x), std::min(q.y0, p.y), std::max(q.x1, p.x), std::max(q.y1, p.y)};
    }
    return q;
}

// The slot's square at a zoom, centred in its screen rectangle.
Square Zoomed(HFrame slot, float zoom) {
    const Rect r = FrameGetClientScreenRect(slot);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0, s = zoom * std::min(w, h);
    const float x0 = r.x0 + (w - s) / 2, y0 = r.y0 + (h - s) / 2;
    return {x0, y0, x0 + s, y0 + s};
}
Square OnScreen(HGrModel model, uint32_t submodel) {
    const GrMatrix world = Placed(model);
    return Extent(model, submodel, &world);
}
Square Resting(HFrame slot) {
    return Zoomed(slot, 0.75f);
}

TEST_F(GmWeaponBarItemsTest, ASlotPicturesItsSetsItemsOverTheBackgroundInOneModel) {
    uint32_t pair[2] = {};
    ItemCliGetWeaponSet(1, pair);
    ASSERT_EQ(ITEM_A, pair[0]);
    ASSERT_EQ(ITEM_B, pair[1]);
    TArray<HGrModel> full, empty;
    FrameContentCollect(Slot(1), 4, &full);
    FrameContentCollect(Slot(2), 4, &empty);
    ASSERT_EQ(1u, full.Count());
    ASSERT_EQ(1u, empty.Count());
    const HGrModel model = full[0];
    ASSERT_EQ(2u, Testing::GrModelSubmodelCountForTest(model)) << "the items' square and the digit's";
    // The background's unlit and lit halves, then the off-hand's and the weapon's icons.
    const std::vector<PictureLayer> items = {{0x980, 0}, {0x99A, 1}, {0x980, 3}, {0x980, 3}};
    EXPECT_EQ(items, Layers(model, 0));
    EXPECT_EQ((std::vector<PictureLayer>{{0x980, 0}, {0x99A, 1}}), Layers(empty[0], 0)) << "no items";
    EXPECT_EQ((std::vector<PictureLayer>{{0x980, 2}}), Layers(model, 1));
    // The background's halves, the icons' shift (none without items) and the digit's cell.
    EXPECT_EQ(std::make_pair(0.0f, 0.5f), Across(model, 0));
    EXPECT_EQ(std::make_pair(0.5f, 1.0f), Across(model, 1));
    EXPECT_EQ(std::make_pair(-0.09375f, 0.90625f), Across(model, 3));
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), Across(empty[0], 3));
    float origin[2], size[2];
    GmWeaponSlotCellTexture(GM_WEAPON_SLOT_CELL_BLANK, origin, size);
    EXPECT_FLOAT_EQ(origin[0], Across(model, 2).first);
    EXPECT_FLOAT_EQ(origin[0] + size[0], Across(model, 2).second);
    // The squares are the picture's own 52 units; a resting set's zoom places them at 0.75 of
    // the slot's side, centred, the digit's a 24 / 52 part of it at its upper-left corner.
    EXPECT_EQ((Square{0, 0, 52, 52}), Extent(model, 0, nullptr));
    EXPECT_EQ((Square{0, 28, 24, 52}), Extent(model, 1, nullptr));
    const Square resting = Resting(Slot(1));
    EXPECT_SQUARE(resting, OnScreen(model, 0));
    const float s = resting.x1 - resting.x0;
    EXPECT_SQUARE((Square{resting.x0, resting.y1 - s * 24 / 52, resting.x0 + s * 24 / 52, resting.y1}),
                  OnScreen(model, 1));
    EXPECT_EQ(0u, Testing::GrSubmodelColorForTest(model, 0) >> 24) << "a resting set is unlit";
    // A changed icon of one of the set's items rebuilds the material of the same model.
    UiIconInvalidateItem(ITEM_A);
    FrameBroadcastMsg(UI_MSG_ITEM_ICON_CHANGED, reinterpret_cast<void*>(uintptr_t(ITEM_A)), nullptr);
    Tick();
    TArray<HGrModel> again;
    FrameContentCollect(Slot(1), 4, &again);
    ASSERT_EQ(1u, again.Count());
    EXPECT_EQ(items, Layers(again[0], 0));
}

// The set asked for grows to the full side over an eighth of a second while the others rest; every
// step is the picture's own transform, and it keeps the slot's place on screen when it draws.
TEST_F(GmWeaponBarItemsTest, TheZoomStepsKeepThePictureCentredInItsSlot) {
    const uint32_t active = ItemCliGetCurrentSet();
    const uint32_t other = active == 1 ? 2 : 1;
    TArray<HGrModel> models;
    FrameContentCollect(Slot(other), 4, &models);
    ASSERT_EQ(1u, models.Count());
    const HGrModel model = models[0];
    EXPECT_SQUARE(Resting(Slot(other)), OnScreen(model, 0));
    // The bar tells its slots at once, before the server answers.
    SendValue(m_bar, GM_WEAPON_BAR_MSG_SELECT, other);
    FrameUpdateMsg step = {0.0625f, 0.0625f};
    // Half-way: 0.0625 s at 2 per second from 0.75.
    Send(Slot(other), FRAME_MSG_UPDATE, &step);
    FrameGrModelOps()->render(&model, 1);
    EXPECT_SQUARE(Zoomed(Slot(other), 0.875f), OnScreen(model, 0));
    for (uint32_t n = 0; n < 4; ++n)
        Send(Slot(other), FRAME_MSG_UPDATE, &step);
    FrameGrModelOps()->render(&model, 1);
    EXPECT_SQUARE(Zoomed(Slot(other), 1.0f), OnScreen(model, 0));
    EXPECT_EQ(0xFFu, Testing::GrSubmodelColorForTest(model, 0) >> 24) << "the active set is lit";
    // A new layout places the same own transform again: the slot moves, the zoom stays.
    FrameSetRect(m_bar, {100, 50}, {200, 40});
    Tick();
    TArray<HGrModel> after;
    FrameContentCollect(Slot(other), 4, &after);
    ASSERT_EQ(1u, after.Count());
    EXPECT_SQUARE(Zoomed(Slot(other), 1.0f), OnScreen(after[0], 0));
}

TEST_F(GmWeaponBarItemsTest, TheCallKeyOnASetNamesItsWeapons) {
    m_char->Sent();
    const auto hold = gmskbartest::HoldCallKey();
    SendValue(m_bar, GM_WEAPON_BAR_MSG_SELECT, 1);
    std::vector<uint32_t> ids;
    std::vector<uint32_t> named;
    for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
        ids.push_back(m.id);
        if (m.id == 37) {
            named.resize(3);
            ASSERT_GE(m.record.size(), 16u);
            std::memcpy(named.data(), m.record.data() + 4, 12);
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{50, 37}), ids);
    EXPECT_EQ((std::vector<uint32_t>{ME, ITEM_A, ITEM_B}), named);
    // A set without items names nothing.
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIP_SET_RESYNC, std::vector<uint32_t>{0, 0}.data(), nullptr);
    SendValue(m_bar, GM_WEAPON_BAR_MSG_SELECT, 2);
    ids.clear();
    for (const Testing::MsgPeerMessage& m : m_char->Sent())
        ids.push_back(m.id);
    EXPECT_EQ((std::vector<uint32_t>{50}), ids);
}

}  // namespace
