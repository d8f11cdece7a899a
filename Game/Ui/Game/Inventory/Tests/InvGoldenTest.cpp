// What the bag windows and the materials pane draw, as the graphics core records it: every slot's
// background and icon and the element slots' pictures, placed in the window's own coordinates,
// against golden tables of rectangles, and the border where the window has one.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Inventory/Inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace invgoldentest {

using GmItemTesting::INV;

// A rectangle of a golden table; {0, 0, 0, 0} where nothing is drawn. Coordinates agree to a
// thousandth of a unit.
struct Box {
    float x0, y0, x1, y1;
    bool operator==(const Box& o) const {
        return std::fabs(x0 - o.x0) < 1e-3f && std::fabs(y0 - o.y0) < 1e-3f && std::fabs(x1 - o.x1) < 1e-3f &&
               std::fabs(y1 - o.y1) < 1e-3f;
    }
    bool operator!=(const Box& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "{" << b.x0 << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << "}";
}
constexpr Box NOTHING = {0, 0, 0, 0};
// A slot's background at its lower left corner: it keeps its art's proportions, 48 high and
// 39 1/6 wide in a 39 x 48 slot.
constexpr Box S(float x, float y) {
    return {x, y, x + 39 + 1.0f / 6, y + 48};
}

class InvGoldenTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        m_owner = Control(FrameDefProc, 0, {0, 0, 800, 600});
    }
    // A window of the owner sized as it measures itself at the offered width, drawn.
    HFrame Window(FrameProc proc, uint32_t styles, uint32_t param, float width) {
        const HFrame w =
            FrameCreate(m_owner, styles, ++m_code, proc, reinterpret_cast<void*>(uintptr_t(param)), nullptr);
        FrameSetRect(w, {0, 0}, FrameMeasure(w, {width, 600}));
        Tick();
        return w;
    }
    // The union of the models a frame draws on a layer, in the coordinates of `window`.
    Box Drawn(HFrame window, HFrame frame, uint32_t layer) {
        const std::vector<UiTesting::Drawn> models = Layer(frame, layer);
        if (models.empty())
            return NOTHING;
        const Rect origin = FrameGetFrameRect(window), at = FrameGetFrameRect(frame);
        const float dx = at.x0 - origin.x0, dy = at.y0 - origin.y0;
        Box b = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const UiTesting::Drawn& d : models)
            b = {std::min(b.x0, d.rect.x0 + dx), std::min(b.y0, d.rect.y0 + dy),
                 std::max(b.x1, d.rect.x1 + dx), std::max(b.y1, d.rect.y1 + dy)};
        return b;
    }
    // What a bag window's slots draw on a layer (1 the slot's background, 2 the item's icon), slot
    // by slot.
    std::vector<Box> SlotPictures(HFrame bag, uint32_t layer = 1) {
        std::vector<Box> out;
        for (uint32_t n = 0;; ++n) {
            const HFrame slot = FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + n);
            if (!slot)
                return out;
            out.push_back(Drawn(bag, slot, layer));
        }
    }
    static Box Size(HFrame w) {
        const Rect r = FrameGetFrameRect(w);
        return {0, 0, r.x1 - r.x0, r.y1 - r.y0};
    }
    void Place(uint32_t item, uint32_t bagId, uint32_t slot) {
        MakeItem(item, 0, 1);
        ASSERT_TRUE(m_items->Deliver({318, INV, item, bagId, slot}));
    }
    HFrame m_owner = 0;
    uint32_t m_code = 0;
};

TEST_F(InvGoldenTest, BagGrids) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 0, 50, 7, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 1, 51, 10, 0}));
    ASSERT_TRUE(m_items->Deliver({319, INV, 1, 2, 52, 12, 0}));
    Place(40, 50, 2);

    // Five columns from the top left, 41 across and 50 down, 4 from the left edge; only the
    // item's slot shows an icon; the window has its border.
    const HFrame plain = Window(InvBagProc, 0, 0, 600);
    EXPECT_EQ((Box{0, 0, 211, 106}), Size(plain));
    EXPECT_EQ((std::vector<Box>{S(4, 58), S(45, 58), S(86, 58), S(127, 58), S(168, 58), S(4, 8), S(45, 8)}),
              SlotPictures(plain));
    const std::vector<Box> icons = SlotPictures(plain, 2);
    ASSERT_EQ(7u, icons.size());
    for (uint32_t n = 0; n < 7; ++n)
        EXPECT_EQ(n == 2, icons[n] != NOTHING) << n;
    EXPECT_FALSE(Layer(plain, 5).empty());

    // As many columns as fit in 400: nine.
    const HFrame fit = Window(InvBagProc, INV_BAG_STYLE_FIT | INV_BAG_STYLE_NO_PANEL, 2, 400);
    EXPECT_EQ((Box{0, 0, 375, 106}), Size(fit));
    const std::vector<Box> wide = SlotPictures(fit);
    ASSERT_EQ(12u, wide.size());
    EXPECT_EQ((std::vector<Box>{S(4, 58), S(332, 58), S(4, 8), S(86, 8)}),
              (std::vector<Box>{wide[0], wide[8], wide[9], wide[11]}));

    // The continuous grid: the second bag's first three slots finish the first bag's last row
    // (columns 2 to 4, above the window's own rows); its other seven start at the left edge with
    // no margin, and it has no border.
    const HFrame continued = Window(InvBagProc, INV_BAG_STYLE_CONTINUOUS | INV_BAG_STYLE_NO_PANEL, 1, 600);
    EXPECT_EQ((Box{0, 0, 205, 100}), Size(continued));
    EXPECT_EQ((std::vector<Box>{S(82, 100), S(123, 100), S(164, 100), S(0, 50), S(41, 50), S(82, 50),
                                S(123, 50), S(164, 50), S(0, 0), S(41, 0)}),
              SlotPictures(continued));
    EXPECT_TRUE(Layer(continued, 5).empty());
}

TEST_F(InvGoldenTest, MaterialsPane) {
    ASSERT_TRUE(m_items->Deliver({319, INV, 5, 0, 55, ITEM_ELEMENTS, 0}));
    uint32_t shown = 0;
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const uint32_t p = InvElementPosition(e);
        bool first = p != INV_ELEMENT_NONE;
        for (uint32_t before = 0; first && before < e; ++before)
            first = InvElementPosition(before) != p;
        shown += first;
    }
    ASSERT_GE(shown, 4u) << "the placeholder element table shows at least four materials";
    const HFrame pane = Window(InvElementBagProc, 0, INV_BAG_SLOT_MATERIALS, 208);
    const float height = 20.0f * float((shown + 2) / 3) + 4;
    EXPECT_EQ((Box{0, 0, 208, height}), Size(pane));
    EXPECT_FALSE(Layer(pane, 5).empty());
    // Three slots a row in the order of their places, 60 x 16 at x = 4 + 70 c from the top, each
    // with its icon in a square of its height at its left.
    std::vector<Box> slots, icons;
    for (uint32_t p = 0; p < ITEM_ELEMENTS && slots.size() < 4; ++p) {
        const HFrame child = FrameGetChild(pane, p + 1);
        if (!child)
            continue;
        const Rect r = FrameGetFrameRect(child), origin = FrameGetFrameRect(pane);
        slots.push_back({r.x0 - origin.x0, r.y0 - origin.y0, r.x1 - origin.x0, r.y1 - origin.y0});
        icons.push_back(Drawn(pane, child, 8));
    }
    const float top = height - 20;
    EXPECT_EQ((std::vector<Box>{{4, top, 64, top + 16},
                                {74, top, 134, top + 16},
                                {144, top, 204, top + 16},
                                {4, top - 20, 64, top - 4}}),
              slots);
    EXPECT_EQ((std::vector<Box>{{4, top, 20, top + 16},
                                {74, top, 90, top + 16},
                                {144, top, 160, top + 16},
                                {4, top - 20, 20, top - 4}}),
              icons);
}

}  // namespace invgoldentest
