// The touch layout's clusters, button strip and menu on the real frame system, headless: where the
// grid puts every child, what the parent hears from the buttons, how the strip unfolds, and how the
// menu trades one page for another.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GmMobileTestLocal {

using gmskbartest::GmSkBarTest;

// What a parent heard from its children: notification and the value in its data word.
struct Heard {
    uint32_t code;
    uint32_t value;
    bool operator==(const Heard&) const = default;
};
std::vector<Heard> s_mobileHeard;

uint32_t ParentProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY &&
        static_cast<const FrameNotifyData*>(data)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        s_mobileHeard.push_back({n.notifyId, uint32_t(reinterpret_cast<uintptr_t>(n.data))});
    }
    return FrameDefProc(hdr, data, out);
}

// Page windows that log their lives, for the menu.
std::vector<std::string> s_mobilePages;
template <uint32_t DIALOG>
uint32_t PageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        s_mobilePages.push_back("create " + std::to_string(DIALOG));
    if (hdr.msgId == FRAME_MSG_DESTROY)
        s_mobilePages.push_back("destroy " + std::to_string(DIALOG));
    return FrameDefProc(hdr, data, out);
}

class GmMobileTest : public GmSkBarTest {
protected:
    void SetUp() override {
        GmSkBarTest::SetUp();
        s_mobileHeard.clear();
        s_mobilePages.clear();
        m_spy = Control(ParentProc, 0, {0, 0, 1000, 800});
    }
    Rect Placed(HFrame frame) {
        Vec2 position = {}, size = {}, parent = {};
        uint32_t flags = 0;
        FrameGetGeometry(frame, &position, &size, &parent, &flags);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    static void ExpectRect(const Rect& want, const Rect& got, const char* what) {
        EXPECT_FLOAT_EQ(want.x0, got.x0) << what;
        EXPECT_FLOAT_EQ(want.y0, got.y0) << what;
        EXPECT_FLOAT_EQ(want.x1, got.x1) << what;
        EXPECT_FLOAT_EQ(want.y1, got.y1) << what;
    }
    HFrame m_spy = 0;
};

// At 600 x 500 a cell is 50 x 50 (rows grow upward): slot 4 lies along the upper edge, the weapon
// set fills the lower right, the action buttons share a row of the left margin.
TEST_F(GmMobileTest, TheClusterLaysItsGridOutAndTellsItsParentWhatWasPressed) {
    uint32_t rows = 0, cols = 0;
    GmMobileActionClusterGetGrid(&rows, &cols);
    EXPECT_EQ(10u, rows);
    EXPECT_EQ(12u, cols);
    EXPECT_ASSERT(GmMobileActionClusterGetGrid(&rows, nullptr), "rows && cols");

    GmMobileClusterCreate create = {gmskbartest::ME, 0x6000};
    const HFrame cluster = Control(GmMobileActionClusterProc, 0, {0, 0, 600, 500}, &create, m_spy);
    Tick();
    const struct {
        uint32_t child;
        Rect rect;
    } cases[] = {
        {0, {50, 150, 150, 250}},  {1, {150, 150, 250, 250}},  {2, {50, 50, 150, 150}},
        {3, {150, 50, 250, 150}},  {4, {350, 400, 450, 500}},  {5, {450, 400, 550, 500}},
        {6, {350, 300, 450, 400}}, {7, {450, 300, 550, 400}},  {9, {300, 0, 600, 300}},
        {10, {0, 350, 100, 450}},  {11, {100, 350, 200, 450}}, {12, {200, 350, 300, 450}},
    };
    for (const auto& c : cases)
        ExpectRect(c.rect, Placed(FrameGetChild(cluster, c.child)), std::to_string(c.child).c_str());
    for (uint32_t slot = 0; slot < GM_MOBILE_CLUSTER_SLOTS; ++slot) {
        const HFrame frame = FrameGetChild(cluster, slot);
        EXPECT_TRUE(FrameHasClass(frame, GmSkSlotProc));
        EXPECT_EQ(0xE000u, Frame::FromId(frame)->styles & 0xE000u) << "active, unlabelled, deck button";
    }
    const HFrame picture = FrameGetChild(FrameGetChild(cluster, GM_MOBILE_CHILD_WEAPON_SET), 0);
    EXPECT_TRUE(FrameHasClass(picture, GmWeaponSlotCurrentProc));
    EXPECT_EQ(0u, FrameGetMouseFlags(picture));
    EXPECT_LT(0u, GmWeaponSlotBackgroundUsers());

    for (uint32_t k = 0; k < GM_MOBILE_ACTIONS; ++k)
        CtlBtnClick(FrameGetChild(cluster, GM_MOBILE_CHILD_ACTION_FIRST + k));
    // The weapon set answers a release of the button that went down on it, and only that one.
    const HFrame set = FrameGetChild(cluster, GM_MOBILE_CHILD_WEAPON_SET);
    FrameMouseMsg mouse = {};
    Send(set, FRAME_MSG_MOUSE_DOWN, &mouse);
    mouse.button = 1;
    Send(set, FRAME_MSG_MOUSE_DOWN, &mouse);
    Send(set, FRAME_MSG_MOUSE_UP, &mouse);
    mouse.button = 0;
    Send(set, FRAME_MSG_MOUSE_UP, &mouse);
    Send(set, FRAME_MSG_MOUSE_UP, &mouse);
    const std::vector<Heard> want = {{8, 158}, {8, 147}, {8, 149}, {7, 0}};
    EXPECT_EQ(want, s_mobileHeard);
    FrameDestroy(cluster);
    EXPECT_EQ(0u, GmWeaponSlotBackgroundUsers());
}

// The weapon cluster's bar puts the four sets side by side, each a quarter of the width.
TEST_F(GmMobileTest, TheWeaponClusterShowsTheSetsInOneRow) {
    for (uint32_t set = 0; set < 4; ++set)
        PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, true);
    const HFrame cluster = Control(GmMobileWeaponClusterProc, 0, {0, 0, 400, 100});
    Tick();
    const HFrame bar = FrameGetChild(cluster, 0);
    EXPECT_TRUE(FrameHasClass(bar, GmWeaponBarProc));
    for (uint32_t set = 0; set < 4; ++set)
        ExpectRect({100.0f * float(set), 0, 100.0f * float(set + 1), 100},
                   Placed(FrameGetChild(bar, GmWeaponBarChildCode(set))), "set");
    FrameDestroy(cluster);
    EXPECT_EQ(0u, GmWeaponSlotBackgroundUsers());
}

// The main button unfolds and folds the items; an item tells its value; the width follows.
TEST_F(GmMobileTest, TheStripUnfoldsItsItemsAndTellsTheirValues) {
    const HFrameImageList images =
        FrameImageListCreateFromArt(17, 7, 0, {64, 64}, {1024, 64}, UiCtlArt::CPath(GM_MOBILE_STRIP_ART), 12);
    ASSERT_TRUE(images);
    const GmMobileStripItem items[3] = {{40, images, 1}, {41, images, 2}, {42, images, 3}};
    GmMobileStripCreate create = {0, images, 0, items, 3};
    const HFrame strip = Control(GmMobileButtonStripProc, 0, {0, 0, 400, 50}, &create, m_spy);
    FrameImageListClose(images);
    Tick();
    auto itemsShown = [&] {
        uint32_t shown = 0;
        for (uint32_t k = 1; k <= 3; ++k)
            shown += FrameIsShown(FrameGetChild(strip, k)) ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(0u, itemsShown());
    EXPECT_FLOAT_EQ(50, FrameMeasure(strip, {1000, 50}).x);
    FrameGamepadQuery query = {};
    Send(strip, FRAME_MSG_GAMEPAD_QUERY, nullptr, &query);
    EXPECT_FLOAT_EQ(25, query.x);
    EXPECT_FLOAT_EQ(25, query.y);

    CtlBtnClick(FrameGetChild(strip, 0));
    Tick();
    EXPECT_EQ(3u, itemsShown());
    EXPECT_FLOAT_EQ(200, FrameMeasure(strip, {1000, 50}).x);
    ExpectRect({0, 0, 50, 50}, Placed(FrameGetChild(strip, 0)), "main");
    ExpectRect({95, 2.5f, 140, 47.5f}, Placed(FrameGetChild(strip, 2)), "second item");
    query = {};
    Send(strip, FRAME_MSG_GAMEPAD_QUERY, nullptr, &query);
    EXPECT_EQ(FrameGetChild(strip, 1), query.redirect);
    CtlBtnClick(FrameGetChild(strip, 2));
    EXPECT_EQ((std::vector<Heard>{{7, 41}}), s_mobileHeard);

    CtlBtnClick(FrameGetChild(strip, 0));
    EXPECT_EQ(0u, itemsShown());
    SendValue(strip, GM_MOBILE_STRIP_MSG_TOGGLE, 0);
    EXPECT_EQ(3u, itemsShown());
    FrameDestroy(strip);
}

// A page replaces the one on show, which goes first; the page on show again does nothing; a tab
// chosen in the tabbed frame switches; without a page the menu opens empty.
TEST_F(GmMobileTest, TheMenuShowsOnePageAtATime) {
    GmViewSetDialogProc(GM_DLG_INVENTORY, PageProc<GM_DLG_INVENTORY>);
    GmViewSetDialogProc(23, PageProc<23>);
    struct Restore {
        ~Restore() {
            GmViewSetDialogProc(GM_DLG_INVENTORY, nullptr);
            GmViewSetDialogProc(23, nullptr);
        }
    } restore;
    const HFrame menu = Control(GmMobileMenuProc, 0, {0, 0, 600, 400}, reinterpret_cast<void*>(uintptr_t(5)));
    Tick();
    EXPECT_TRUE(FrameHasClass(menu, UiCtlDlgTabbedProc));
    EXPECT_EQ(5u, GmMobileMenuGetPage(menu));
    const HFrame inventory = GmMobileMenuGetPageFrame(menu);
    EXPECT_EQ(inventory, FrameGetChild(menu, GM_MOBILE_MENU_CHILD_PAGE + 5));
    EXPECT_TRUE(FrameHasClass(inventory, PageProc<GM_DLG_INVENTORY>));
    GmMobileMenuSetPage(menu, 5);
    EXPECT_EQ(inventory, GmMobileMenuGetPageFrame(menu));

    UiCtlDlgTab chosen = {699, 8, 2, 0};
    Send(menu, UI_CTL_DLG_TABBED_MSG_CHOSEN, &chosen);
    EXPECT_EQ(8u, GmMobileMenuGetPage(menu));
    EXPECT_FALSE(FrameIsValid(inventory));
    EXPECT_TRUE(FrameHasClass(GmMobileMenuGetPageFrame(menu), PageProc<23>));
    const std::vector<std::string> lives = {"create 17", "destroy 17", "create 23"};
    EXPECT_EQ(lives, s_mobilePages);
    EXPECT_ASSERT(GmMobileMenuSetPage(menu, MOBILE_MENU_PAGES), "page < MOBILE_MENU_PAGES");
    // Switching back and forth keeps one record per tab.
    for (uint32_t round = 0; round < 20; ++round)
        GmMobileMenuSetPage(menu, round % 2 ? 5 : 8);
    EXPECT_EQ(GM_MOBILE_MENU_TABS, UiCtlDlgTabbedGetTabCount(menu));
    FrameDestroy(menu);

    const HFrame empty = Control(GmMobileMenuProc, 0, {0, 0, 600, 400});
    EXPECT_EQ(MOBILE_MENU_PAGES, GmMobileMenuGetPage(empty));
    EXPECT_EQ(0u, GmMobileMenuGetPageFrame(empty));
    FrameDestroy(empty);
}

// The tabs the menu hands its tabbed frame: every page of the table in order, the shown one flagged.
std::vector<UiCtlDlgTab> s_mobileTabs;
uint32_t TabSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = GmMobileMenuProc;
        return 0;
    }
    if (hdr.msgId == UI_CTL_DLG_TABBED_MSG_ADD_TAB)
        s_mobileTabs.push_back(*static_cast<const UiCtlDlgTab*>(data));
    return FrameDefProc(hdr, data, out);
}

TEST_F(GmMobileTest, EverySwitchListsTheElevenTabsWithTheShownOneFlagged) {
    // The spy above the menu hears messages once the menu is made, so the switches after it.
    s_mobileTabs.clear();
    const HFrame menu = Control(TabSpyProc, 0, {0, 0, 600, 400}, reinterpret_cast<void*>(uintptr_t(8)));
    ASSERT_TRUE(FrameHasClass(menu, UiCtlDlgTabbedProc));
    GmMobileMenuSetPage(menu, 1);
    GmMobileMenuSetPage(menu, 1);
    ASSERT_EQ(GM_MOBILE_MENU_TABS, s_mobileTabs.size()) << "the page on show again: nothing";
    const GmMobileMenuPage* pages = GmMobileMenuGetPages();
    for (uint32_t r = 0; r < GM_MOBILE_MENU_TABS; ++r) {
        EXPECT_EQ(pages[r].titleText, s_mobileTabs[r].textId) << r;
        EXPECT_EQ(pages[r].page, s_mobileTabs[r].value0) << r;
        EXPECT_EQ(pages[r].page == 1 ? 1u : 0u, s_mobileTabs[r].flags) << r;
    }
    GmMobileMenuSetPage(menu, 8);
    ASSERT_EQ(2 * GM_MOBILE_MENU_TABS, s_mobileTabs.size());
    EXPECT_EQ(1u, s_mobileTabs[GM_MOBILE_MENU_TABS + 2].flags);
    FrameDestroy(menu);
}

// The table of pages: eleven tabs, each a page below the menu's limit, each with its window.
TEST(GmMobileMenuPagesTest, EveryTabNamesAPageAndAWindow) {
    const GmMobileMenuPage* pages = GmMobileMenuGetPages();
    const uint32_t order[GM_MOBILE_MENU_TABS] = {5, 15, 8, 13, 11, 1, 2, 9, 14, 10, 3};
    const uint32_t titles[GM_MOBILE_MENU_TABS] = {849,  706, 699,  1116, 52266, 1343,
                                                  1344, 827, 1151, 854,  69097};
    for (uint32_t r = 0; r < GM_MOBILE_MENU_TABS; ++r) {
        EXPECT_EQ(order[r], pages[r].page) << r;
        EXPECT_EQ(titles[r], pages[r].titleText) << r;
        EXPECT_TRUE(pages[r].dialog == GM_MOBILE_MENU_OPTIONS || pages[r].dialog < GM_DIALOGS) << r;
    }
}

}  // namespace GmMobileTestLocal
