// The item image and the item tooltips over the item client's records: which art cell each layer
// shows for a set of flags, the digits and key labels, the tooltip by type, the download
// placeholder, and the tooltip texts as coded trees.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Map/Map.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Item/ItemCode.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/Tests/GmFlatMapAgent.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AgentScript.h"
#include "Testing/AvProbe.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/FakeClock.h"
#include "Testing/FrameSpy.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gmctlitemimagetest {

using UiTesting::Cell;

// Plain functions are checked here without a frame or an item: each row of a table is one call and
// the value it must give. The frame tests below rely on these rules and check just what reaches
// the layers.
TEST(GmCtlItemImageRulesTest, DigitsKeysCellsAndTints) {
    struct DigitRow {
        uint32_t count;
        std::vector<uint32_t> digits;
    };
    // The most significant digit comes first. A count of 0 or 1 gives no digits, since a single
    // item needs no number, and from 10000 on the result stays at four nines because there are
    // four places to fill.
    const DigitRow digitRows[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {9, {9}},
        {10, {1, 0}},
        {999, {9, 9, 9}},
        {1000, {1, 0, 0, 0}},
        {9999, {9, 9, 9, 9}},
        {10000, {9, 9, 9, 9}},
        {65535, {9, 9, 9, 9}},  // the client's 16-bit quantity shows its most
    };
    for (const DigitRow& r : digitRows) {
        uint32_t digits[4] = {};
        // The return value says how many of the four slots were filled, so the comparison covers
        // the first n and ignores the rest.
        const uint32_t n = GmCtlItemImageDigits(r.count, digits);
        EXPECT_EQ(r.digits, std::vector<uint32_t>(digits, digits + n)) << r.count;
    }
    struct KeyRow {
        uint32_t key;
        int32_t cell;
    };
    // Four runs of keys lead to cells: 49 to 57 and 96 to 104 both count up from cell 0, 48 and 95
    // share cell 9, and 32 to 43 count up from cell 10. So key 43 gives 43 - 32 + 10 = 21. A key
    // next to a run, such as 31, 44 or 58, gives -1, which means no label.
    for (const KeyRow& r :
         {KeyRow{49, 0}, KeyRow{57, 8}, KeyRow{96, 0}, KeyRow{104, 8}, KeyRow{48, 9}, KeyRow{95, 9},
          KeyRow{32, 10}, KeyRow{43, 21}, KeyRow{44, -1}, KeyRow{0, -1}, KeyRow{58, -1}, KeyRow{31, -1}})
        EXPECT_EQ(r.cell, GmCtlItemImageKeyCell(r.key)) << r.key;

    struct CellRow {
        uint32_t flags;
        int32_t background;
        uint32_t overlay, marker;
    };
    // The rows with two bits fix which one wins. For the background 0x1000 beats 0x4, so 0x1004
    // gives cell 2 and not 3, while its overlay is still the 3 that 0x4 brings. For the overlay
    // 0x8 beats 0x800, so 0x808 gives 2. A background of -1 means that none is drawn, whereas 0 is
    // a real cell; for the marker 0 stands for none.
    const CellRow cellRows[] = {
        {0, 0, 0, 0},    {0x1, -1, 0, 0},  {0x2, -1, 0, 0},   {0x4, 3, 3, 0},
        {0x8, 0, 2, 0},  {0x800, 0, 1, 0}, {0x1004, 2, 3, 0}, {0x808, 0, 2, 0},
        {0x40, 0, 0, 4}, {0xC0, 0, 0, 5},  {0x1000, 2, 0, 0},
    };
    for (const CellRow& r : cellRows) {
        EXPECT_EQ(r.background, GmCtlItemImageBackgroundCell(r.flags)) << std::hex << r.flags;
        EXPECT_EQ(r.overlay, GmCtlItemImageOverlayCell(r.flags)) << std::hex << r.flags;
        EXPECT_EQ(r.marker, GmCtlItemImageMarker(r.flags)) << std::hex << r.flags;
    }
    struct TintRow {
        uint32_t flags;
        bool item, pref;
        uint32_t itemFlags, tint;
    };
    // The tint needs an item, the preference and image flags without 0x1000 and 0x4; if one of
    // these fails the result is white, which leaves the art as it is. Among the item flags
    // 0x10000000 turns the green of 0x10 into red, and 0x400000 turns the gold of 0x20000 into
    // purple.
    const TintRow tintRows[] = {
        {0, true, true, 0x10 | 0x10000000, 0xFFED1C24},
        {0, true, true, 0x10, 0xFF00FF00},
        {0, true, true, 0x400000 | 0x20000, 0xFFAF78FF},
        {0, true, true, 0x20000, 0xFFFFD232},
        {0, true, true, 0, 0xFFFFFFFF},
        {0, true, false, 0x10, 0xFFFFFFFF},
        {0, false, true, 0x10, 0xFFFFFFFF},
        {0x1000, true, true, 0x10, 0xFFFFFFFF},
        {0x4, true, true, 0x10, 0xFFFFFFFF},
    };
    for (const TintRow& r : tintRows)
        EXPECT_EQ(r.tint, GmCtlItemImageTint(r.flags, r.item, r.pref, r.itemFlags))
            << std::hex << r.itemFlags;

    uint32_t column = 0, row = 0;
    // Whole cells are counted: 128 / 52 gives 2 columns and 128 / 64 gives 2 rows. Index 3 is then
    // column 3 % 2 = 1 and row 3 / 2 = 1.
    GmCtlItemImageCellOrigin(3, 128, 128, 52, 64, &column, &row);
    EXPECT_EQ(1u, column);
    EXPECT_EQ(1u, row);
    // Here 128 / 20 gives 6 columns with 8 texels left over, so index 11 is column 5 of row 1.
    // Counting the leftover strip as a column would move each cell after the first row.
    GmCtlItemImageCellOrigin(11, 128, 64, 20, 20, &column, &row);
    EXPECT_EQ(5u, column);
    EXPECT_EQ(1u, row);
    // The sheet has 2 * 2 = 4 cells, so index 4 is the first one past its end.
    EXPECT_ASSERT(GmCtlItemImageCellOrigin(4, 128, 128, 52, 64, &column, &row),
                  "imageIndex < (imageCounts.x * imageCounts.y)");
    float rect[4];
    // ITEM_MODELS is the number of models, so it is itself the first index that is out of range.
    EXPECT_ASSERT(GmCtlItemImageModelRect(ITEM_MODELS, rect), "modelIndex < ITEM_MODELS");
}

using GmItemTesting::ICON_FILE;
using GmItemTesting::ITEM_A;
using GmItemTesting::ITEM_B;

// Builds item images for the tests on top of the item fixture; the tooltip tests derive from it
// too, for the same items and parent frame.
class GmCtlItemImageTest : public GmItemTesting::ItemUiTest {
protected:
    // Creates an image of 50 by 54 with the given flags and, if item is not 0, sets that item by a
    // separate call, as a window would do later on. The type in the create param is
    // GM_CTL_ITEM_TYPES, a value outside the valid types that GmCtlItemImageSetItem itself
    // refuses, so the image starts empty.
    HFrame Image(uint32_t flags, uint32_t item = 0) {
        GmCtlItemImageCreateParam param = {flags, 0, 0, GM_CTL_ITEM_TYPES};
        const HFrame image = Control(GmCtlItemImageProc, 0, {0, 0, 50, 54}, &param);
        if (item)
            GmCtlItemImageSetItem(image, item);
        // The layers are filled when the content is built, which happens in a tick; a caller that
        // reads them without one would see nothing of the new state.
        Tick();
        return image;
    }
};

// Goes from flags to drawn texels: each row builds its own image and compares layer 1
// (background), 2 (icon), 5 (markers) and 6 (digits) with the art cells the flags call for.
TEST_F(GmCtlItemImageTest, EachLayerShowsTheCellItsFlagsChoose) {
    // A quantity of 1000 fills all four digit places, as 1, 0, 0, 0, in the row that has the flag
    // 0x20.
    MakeItem(ITEM_A, 0, 1000);
    using namespace GmItemArt;
    struct Row {
        uint32_t flags;
        bool item;
        std::vector<GrColor> background, icon, markers, digits;
        uint32_t iconAlpha;
    };
    const std::vector<GrColor> none;
    // An empty list means that the layer draws nothing. An icon texel of 0 asks for one icon quad
    // without saying which picture it shows. In 0xC2 two rules meet: 0x2 takes the background away
    // and 0xC0 moves the marker to the art of MARKER_B.
    const Row rows[] = {
        // Empty: background and overlay only.
        {0, false, {Cell(BACKGROUND, 0)}, none, none, none, 0},
        {0x1, false, none, none, none, none, 0},
        {0x1004, false, {Cell(BACKGROUND, 2)}, none, none, none, 0},
        // An item without a shown count draws no digits; with 0x20 four of them.
        {0x800, true, {Cell(BACKGROUND, 0)}, {0}, none, none, 0xFF},
        {0x28,
         true,
         {Cell(BACKGROUND, 0)},
         {0},
         none,
         {Cell(SMALL, 1), Cell(SMALL, 0), Cell(SMALL, 0), Cell(SMALL, 0)},
         0xC0},
        {0x40, true, {Cell(BACKGROUND, 0)}, {0}, {Cell(SMALL, 11)}, none, 0xFF},
        {0xC2, true, none, {0}, {Cell(MARKER_B, 0)}, none, 0xFF},
        {0x200, true, {Cell(BACKGROUND, 0)}, {Cell(HIDDEN, 0)}, none, none, 0xFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.flags));
        // A new image for each row keeps flags and layers of the row before out of the result.
        const HFrame image = Image(r.flags, r.item ? ITEM_A : 0);
        EXPECT_EQ(r.background, Texels(image, 1));
        EXPECT_EQ(1u, Layer(image, 4).size());  // its cell is the rules table's; the art is open there
        EXPECT_EQ(r.markers, Texels(image, 5));
        EXPECT_EQ(r.digits, Texels(image, 6));
        const std::vector<UiTesting::Drawn> icon = Layer(image, 2);
        // The icon cache has no picture of the placeholder item's model: its stand-in is drawn.
        ASSERT_EQ(r.icon.size(), icon.size());
        // The sizes are equal from here on, so an icon that was drawn also has an entry in the
        // row, and r.icon[0] can be read.
        if (!icon.empty()) {
            // The alpha is the top byte of the tint, so a tint of 0xC0FFFFFF would compare as
            // 0xC0.
            EXPECT_EQ(r.iconAlpha, icon[0].tint >> 24);
            if (r.icon[0]) {
                EXPECT_EQ(r.icon[0], icon[0].texel);
            }
        }
        FrameDestroy(image);
    }
}

TEST_F(GmCtlItemImageTest, AnItemWithoutAnyIconPictureDrawsTheRest) {
    s_archive->Remove(COMPOSITE_UI_DEFAULT_FILE);
    MakeItem(ITEM_B, 0, 5);
    const HFrame image = Image(0x20, ITEM_B);
    // The file goes back as soon as the image is built and before the checks, so that whatever
    // reads the archive next finds it again.
    s_archive->Put(COMPOSITE_UI_DEFAULT_FILE, UiArt::IconFile(COMPOSITE_UI_DEFAULT_FILE, 64));
    EXPECT_TRUE(Layer(image, 2).empty());
    EXPECT_EQ(1u, Layer(image, 1).size());
    // The missing icon does not stop the build: the quantity 5 still shows as the single digit in
    // cell 5.
    EXPECT_EQ(std::vector<GrColor>{Cell(GmItemArt::SMALL, 5)}, Texels(image, 6));
}

TEST_F(GmCtlItemImageTest, ModelsStretchAcrossAndHalfTexelCellsStayInside) {
    MakeItem(ITEM_A, 0, 25);
    const HFrame image = Image(0x20, ITEM_A);
    // The horizontal scale follows the height, not the width: 54 * 1.1111112 is about 60, although
    // the image is 50 wide. Vertical positions use the plain height of 54.
    const float h = 54, sx = h * 1.1111112f;
    const auto background = Layer(image, 1);
    ASSERT_EQ(1u, background.size());
    // The background ends at 0.734375 * 60, about 44.06, which is inside the frame's width of 50,
    // and it fills the full height.
    EXPECT_FLOAT_EQ(0.734375f * sx, background[0].rect.x1);
    EXPECT_FLOAT_EQ(h, background[0].rect.y1);
    const auto digits = Layer(image, 6);
    ASSERT_EQ(2u, digits.size());
    // The second digit of 25 starts at 0.1875 * 60 = 11.25 across and at 0.625 * 54 = 33.75 down.
    EXPECT_FLOAT_EQ(0.1875f * sx, digits[1].rect.x0);
    EXPECT_FLOAT_EQ(0.625f * h, digits[1].rect.y0);
    EXPECT_EQ(Cell(GmItemArt::SMALL, 2), digits[0].texel);
    EXPECT_EQ(Cell(GmItemArt::SMALL, 5), digits[1].texel);
}

TEST_F(GmCtlItemImageTest, KeyLabelsAndTheRarityTint) {
    // These two item flags together ask for the red tint, which stays hidden until the preference
    // is switched on below.
    MakeItem(ITEM_A, 0x10 | 0x10000000, 1);
    const HFrame image = Image(0, ITEM_A);
    // Keys 48 and 95 lead to the same cell; 33 gives 33 - 32 + 10 = 11. The label is drawn on
    // layer 5, the one that also holds the markers, and each new key replaces the label before it.
    for (const auto& [key, cell] : std::vector<std::pair<uint32_t, uint32_t>>{{48, 9}, {95, 9}, {33, 11}}) {
        // The key travels as the value of the message's pointer argument, not as an address to
        // read from.
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(uintptr_t(key)), nullptr);
        Tick();
        EXPECT_EQ(std::vector<GrColor>{Cell(GmItemArt::KEYS, cell)}, Texels(image, 5)) << key;
    }
    EXPECT_EQ(0xFFFFFFFFu, Layer(image, 1)[0].tint);  // preference 88 is off
    PrefSetFlag(GM_CTL_ITEM_PREF_TINT, true);
    // The tint is part of the built content, so a changed preference shows after the content is
    // marked stale and a tick has rebuilt it.
    FrameInvalidateContent(image);
    Tick();
    EXPECT_EQ(0xFFED1C24u, Layer(image, 1)[0].tint);
    // A selected image drops the tint even with the preference on. The flags call needs no extra
    // invalidation, just the tick.
    GmCtlItemImageSetFlags(image, GM_CTL_ITEM_FLAG_SELECTED);
    Tick();
    EXPECT_EQ(0xFFFFFFFFu, Layer(image, 1)[0].tint);
}

// A PvP item row tints the background by its own flags as an item does by its item data's; a PvP
// unlock has no flags, so it stays white.
TEST_F(GmCtlItemImageTest, APvpItemRowTintsByItsFlagsAndAnUnlockStaysWhite) {
    constexpr uint32_t ROW = 7;
    struct Case {
        uint32_t rowFlags;
        GrColor tint;
    };
    // The same bits and colours as in the item tint rules above; 0x1 is none of the tint bits and
    // so gives white.
    const Case cases[] = {
        {0x10 | 0x10000000, 0xFFED1C24}, {0x10, 0xFF00FF00}, {0x400000 | 0x20000, 0xFFAF78FF},
        {0x20000, 0xFFFFD232},           {0x1, 0xFFFFFFFF},
    };
    PrefSetFlag(GM_CTL_ITEM_PREF_TINT, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowFlags);
        // The table's row is copied and only its flags are changed, so the rest of the row stays
        // valid for the image that reads it.
        ConstItemPvpItem row = *ConstItemPvpGetItem(ROW);
        row.word[4] = c.rowFlags;  // word 6 of the table's row
        ConstItemPvpSetItemForTest(ROW, &row);
        const HFrame image = Image(0);
        // ROW is a row number and not an item id. The type argument tells the image which table to
        // look it up in.
        GmCtlItemImageSetItem(image, ROW, GM_CTL_ITEM_TYPE_PVP_ITEM);
        Tick();
        ASSERT_EQ(1u, Layer(image, 1).size());
        EXPECT_EQ(c.tint, Layer(image, 1)[0].tint);
        FrameDestroy(image);
        // The override ends before the local row goes out of scope, and the next round copies the
        // table's own row again instead of the changed one.
        ConstItemPvpSetItemForTest(ROW, nullptr);
    }
    const HFrame unlock = Image(0);
    // The same number now names an unlock, with the preference still on, so the white tint comes
    // from the type and not from a switched-off preference.
    GmCtlItemImageSetItem(unlock, ROW, GM_CTL_ITEM_TYPE_PVP_UNLOCK);
    Tick();
    ASSERT_EQ(1u, Layer(unlock, 1).size());
    EXPECT_EQ(0xFFFFFFFFu, Layer(unlock, 1)[0].tint);
}

TEST_F(GmCtlItemImageTest, CountsOverridesAndTooltipsByType) {
    MakeItem(ITEM_A, 0, 17);
    const HFrame image = Image(0);
    // The start value 99 shows that the message really writes its answer: an image without an item
    // must put 0 there.
    uint32_t count = 99;
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(FrameHasTooltip(image));
    GmCtlItemImageSetItem(image, ITEM_A);
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(17u, count);
    EXPECT_TRUE(FrameHasTooltip(image));
    // An override wins over the item's quantity of 17. It too is passed as the pointer's value.
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, reinterpret_cast<void*>(uintptr_t(250)), nullptr);
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(250u, count);
    // The highest override is 250, so 251 asserts; -1 is the one larger value let through.
    EXPECT_ASSERT(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                               reinterpret_cast<void*>(uintptr_t(251)), nullptr),
                  "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1");
    // -1 takes the override away, and the count falls back to the item's own 17.
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, reinterpret_cast<void*>(uintptr_t(-1)), nullptr);
    FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &count);
    EXPECT_EQ(17u, count);
    // No item: no tip; a kept tip stays as it was.
    GmCtlItemImageSetItem(image, 0);
    EXPECT_FALSE(FrameHasTooltip(image));
    // The flag is set while the image has no tip, so giving it an item must leave it without one.
    // Cleared flags give the tip its usual handling again.
    GmCtlItemImageSetFlags(image, GM_CTL_ITEM_FLAG_KEEP_TIP);
    GmCtlItemImageSetItem(image, ITEM_A);
    EXPECT_FALSE(FrameHasTooltip(image));
    GmCtlItemImageSetFlags(image, 0);
    // The types are numbered from 0, so their count is the first invalid one.
    EXPECT_ASSERT(GmCtlItemImageSetItem(image, ITEM_A, GM_CTL_ITEM_TYPES),
                  "itemId && type < GM_CTL_ITEM_TYPES");
    EXPECT_ASSERT(FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, nullptr, nullptr), "data");
}

TEST_F(GmCtlItemImageTest, APlaceholderCoversTheIconUntilItsFileArrives) {
    MakeItem(ITEM_A, 0, 1);
    const HFrame image = Image(0, ITEM_A);
    const HFrame placeholder = FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD);
    ASSERT_TRUE(placeholder);
    // Without mouse flags the placeholder takes no mouse input, so it does not get in the way of
    // the image it covers.
    EXPECT_EQ(0u, FrameGetMouseFlags(placeholder));
    // Five ticks of a tenth of a second let it look for the file several times. The same handle
    // afterwards means it was kept, not destroyed and made anew.
    for (int i = 0; i < 5; ++i)
        Tick(0.1f);
    EXPECT_EQ(placeholder, FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD)) << "it polls without end";
    // A new item ends the wait; one whose file is present needs none.
    MakeItem(ITEM_B, 0, 1, GmItemArt::BACKGROUND);
    GmCtlItemImageSetItem(image, ITEM_B);
    // The placeholder must be gone right after the call, before a tick; the second check makes
    // sure that the rebuild does not bring it back.
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD));
    Tick();
    EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_DOWNLOAD));
}

// Random flags, counts, types and keys through the content build: nothing asserts, and the image
// answers with the item it was given and the count that holds for it (the override, else the
// inventory item's quantity, else none).
TEST_F(GmCtlItemImageTest, RandomStatesBuildWithoutFaults) {
    // 9999 is far above the limit of 250 for overrides, which shows that this limit does not apply
    // to an item's own quantity.
    MakeItem(ITEM_A, 0x10, 9999);
    // A fixed seed repeats the same sequence in each run, so the traced step number is enough to
    // find a failure again.
    std::mt19937 random(135);
    // One image goes through all 200 steps, so each state is reached from the one before and
    // leftovers would show.
    const HFrame image = Image(0);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        GmCtlItemImageSetFlags(image, random() & 0x1FFF);
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(uintptr_t(random() % 300)),
                     nullptr);
        // Values 0 to 250 are valid overrides, and 251 stands in for -1, which means no override.
        const uint32_t count = random() % 252;
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                     reinterpret_cast<void*>(uintptr_t(count == 251 ? uint32_t(-1) : count)), nullptr);
        const uint32_t type = random() % 3;
        // About one step in four clears the item. Otherwise type 0 takes the inventory item and
        // the other types take a row number from 1 to 8.
        const uint32_t item = random() % 4 ? (type ? random() % 8 + 1 : ITEM_A) : 0;
        GmCtlItemImageSetItem(image, item, type);
        Tick();
        EXPECT_EQ(item, GmCtlItemImageGetItem(image));
        uint32_t shown = 0;
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, &shown);
        // The type is tested along with the id because a row number is no inventory item and has
        // no quantity, so without an override it must answer 0.
        const uint32_t expected = count != 251 ? count : item == ITEM_A && type == 0 ? 9999u : 0u;
        EXPECT_EQ(expected, shown);
    }
}

// ---- Tooltips ----

class GmTipItemTest : public GmCtlItemImageTest {
protected:
    // Each tip gets a child code of its own from m_nextCode, so that several tips can stand side
    // by side under the same parent and be compared.
    HFrame Tip(FrameProc proc, const void* param, uint32_t styles = 0) {
        return FrameCreate(m_parent, styles, m_nextCode++, proc, const_cast<void*>(param), nullptr);
    }
    // Reads the coded text of one child of the tip and turns it into a readable tree. A child
    // without text has an empty array, which is replaced by an empty string so that the tree
    // reader gets a terminated text.
    static std::string Text(HFrame tip, uint32_t code) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &coded);
        return Testing::CodedTree(coded.Count() ? coded.Ptr() : u"");
    }
    uint32_t m_nextCode = 20;
};

// With lots of 100, a stack of 250 holds 250 / 100 = 2 whole lots, and the 50 left over are not
// mentioned. A stack of 50 holds no whole lot, so the line changes to the other text, which names
// the lot size alone.
TEST_F(GmTipItemTest, TheLotLineCountsWholeLots) {
    MakeItem(ITEM_A, 0, 250);
    MakeItem(ITEM_B, 0, 50);
    const std::string name = Testing::CodedTree(ItemCliGetName(ITEM_A, 255, 0));
    const GmTipItemStackParam lots = {ITEM_A, 100, 255};
    const HFrame a = Tip(GmTipItemCountProc, &lots);
    EXPECT_EQ("1060(" + name + ", #2, #2:100)", Text(a, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION));
    const GmTipItemStackParam lot = {ITEM_B, 100, 255};
    const HFrame b = Tip(GmTipItemCountProc, &lot);
    EXPECT_EQ("1061(" + Testing::CodedTree(ItemCliGetName(ITEM_B, 255, 0)) + ", #100)",
              Text(b, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION));
}

TEST_F(GmTipItemTest, NamesRebuildOnlyForTheirOwnItem) {
    MakeItem(ITEM_A, 0, 1);
    MakeItem(ITEM_B, 0, 1);
    Testing::CFrameMsgSink sink;
    // The tip sends its focus message while it is created, so the sink has to listen before that.
    sink.Listen(UI_MSG_INV_ITEM_FOCUS, 2);
    const GmTipItemParam param = {ITEM_A, 255};
    const HFrame tip = Tip(GmTipItemProc, &param);
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{tip, ITEM_A}), sink.Heard()[0].words);
    const std::string before = Text(tip, GM_TIP_ITEM_CHILD_NAME);
    EXPECT_NE("", before);
    // The item client tells of another item's change, then of this one's.
    const HFrame name = FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME);
    // The name is blanked by hand so that a rebuild can be seen: it stays blank if the tip ignores
    // the message and returns if the tip rebuilds.
    CtlTextMlSetCodedText(name, u"");
    const uint32_t other = ITEM_B;
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &other, nullptr);
    EXPECT_EQ(Testing::CodedTree(u""), Text(tip, GM_TIP_ITEM_CHILD_NAME));
    const uint32_t own = ITEM_A;
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &own, nullptr);
    EXPECT_EQ(before, Text(tip, GM_TIP_ITEM_CHILD_NAME));

    // A PvP item's row number is no client item: a change of that number leaves its tip alone.
    const GmTipItemParam row = {ITEM_A, 255};
    const HFrame pvp = Tip(GmTipPvpItemProc, &row);
    const std::string pvpName = Text(pvp, GM_TIP_ITEM_CHILD_NAME);
    CtlTextMlSetCodedText(FrameGetChild(pvp, GM_TIP_ITEM_CHILD_NAME), u"");
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &own, nullptr);
    EXPECT_EQ(Testing::CodedTree(u""), Text(pvp, GM_TIP_ITEM_CHILD_NAME));
    (void)pvpName;
}

TEST_F(GmTipItemTest, AMissingDescriptionReadsAsTheEmptyText) {
    // An unlock outside the table has neither name nor description.
    const GmTipItemParam unknown = {0xFFFFFF, 255};
    const HFrame tip = Tip(GmTipPvpUnlockProc, &unknown);
    EXPECT_EQ("1", Text(tip, GM_TIP_ITEM_CHILD_DESCRIPTION));
}

// A hero's item whose bonus grows with the wearer's level (code 573: from B at level 0 to P at
// level 20): a tip with the owner-view style names it as the hero's character view has it; a
// plain tip, and an owner without a character view, name it with no level.
TEST_F(GmTipItemTest, AnOwnerViewTipNamesTheItemAtTheOwnersLevel) {
    // The level is found along a chain: the item lies in HERO_INV, that inventory belongs to the
    // hero HERO_ID, the hero is the agent HERO, and the agent's character view knows the level.
    constexpr uint32_t HERO_INV = 13, HERO_BAG = 70, HERO_ID = 3;
    constexpr AgentId HERO = 21;
    // The records build on one another: the inventory, the bag in it, the item, its name and
    // codes, and last its place in the bag. Each is asserted, since a refused one would make the
    // later checks meaningless.
    ASSERT_TRUE(m_items->Deliver({324, HERO_INV, 1}));
    ASSERT_TRUE(m_items->Deliver({319, HERO_INV, 1, 0, HERO_BAG, 10, 0}));
    ASSERT_TRUE(m_items->Deliver({350, ITEM_A, ICON_FILE, 2, 0, 0, 0, 0, 0, 10}));
    ASSERT_TRUE(
        m_items->Deliver({352, ITEM_A, 5, 1, uintptr_t(m_name.c_str()), 1, ItemCodeMake(573, 30, 10)}));
    ASSERT_TRUE(m_items->Deliver({318, HERO_INV, ITEM_A, HERO_BAG, 0}));
    CharHeroData hero{};
    hero.hero = HERO_ID;
    hero.profession = 2;
    ASSERT_TRUE(CharCliHeroDataAdd(hero, 0));
    // Ties the hero to its agent and its inventory, which is the link from the item's owner to a
    // level.
    ASSERT_TRUE(CharCliHeroActivate(HERO_ID, HERO, HERO_INV, 1));

    TArray<char16_t> atLevel20, atLevel10, unscaled, unused;
    ItemCliGetNameEx(ITEM_A, 255, 0, 0, &unused, &unscaled);
    ItemCliGetNameEx(ITEM_A, 255, 0, 10, &unused, &atLevel10);
    const std::string plain = Testing::CodedTree(unscaled.Ptr());
    const std::string scaled = Testing::CodedTree(atLevel10.Ptr());
    // If the level made no difference to the text, the comparisons below would pass without
    // proving anything.
    ASSERT_NE(plain, scaled);
    const GmTipItemParam param = {ITEM_A, 255};

    // No character view of the hero yet: the owner-view tip names the item without a level.
    const HFrame before = Tip(GmTipItemProc, &param, GM_TIP_ITEM_STYLE_OWNER_VIEW);
    EXPECT_EQ(plain, Text(before, GM_TIP_ITEM_CHILD_DESCRIPTION));

    // The hero stands on the flat map as an agent of a kind no client claims.
    constexpr uint32_t PLAIN_DEF = 8;
    GmCtlTesting::StandOnFlatMap(HERO, PLAIN_DEF, AV_VIEW_CHAR);
    // A fatal failure inside a helper returns from the helper alone, so the test has to ask for it
    // here to stop as well.
    ASSERT_FALSE(HasFatalFailure());
    AvCharSetLevel(HERO, 10);
    // Both tips get the same param and differ only in the style, so a difference in text comes
    // from the owner view.
    const HFrame owner = Tip(GmTipItemProc, &param, GM_TIP_ITEM_STYLE_OWNER_VIEW);
    const HFrame other = Tip(GmTipItemProc, &param);
    EXPECT_EQ(scaled, Text(owner, GM_TIP_ITEM_CHILD_DESCRIPTION));
    EXPECT_EQ(plain, Text(other, GM_TIP_ITEM_CHILD_DESCRIPTION));
    // The owner's level change rebuilds the owner's tip at once; the plain one stays.
    AvCharSetLevel(HERO, 0);
    EXPECT_EQ(plain, Text(owner, GM_TIP_ITEM_CHILD_DESCRIPTION));
    AvCharSetLevel(HERO, 10);
    EXPECT_EQ(scaled, Text(owner, GM_TIP_ITEM_CHILD_DESCRIPTION));
    EXPECT_EQ(plain, Text(other, GM_TIP_ITEM_CHILD_DESCRIPTION));
    // The item's change rebuilds the owner's tip at the level the view has then.
    AvCharSetLevel(HERO, 0);
    const uint32_t changed = ITEM_A;
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    EXPECT_EQ(plain, Text(owner, GM_TIP_ITEM_CHILD_DESCRIPTION));
    AvCharSetLevel(HERO, 20);
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    ItemCliGetNameEx(ITEM_A, 255, 0, 20, &unused, &atLevel20);
    EXPECT_EQ(Testing::CodedTree(atLevel20.Ptr()), Text(owner, GM_TIP_ITEM_CHILD_DESCRIPTION));
    // The views are shut down before the map on which their agents stand is closed.
    AvShutdown();
    MapClose();
}

}  // namespace gmctlitemimagetest
