// The options dialog: its six tabs, the page remembered between openings (but not by the layout
// style), the layout-page broadcast, and its placement kept in the window preference.
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Services/PostProc.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/Tests/DlgTesting.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiRoot.h"
#include "Testing/TempArchive.h"
#include "tools/UiStartFiles.h"

#include <vector>

namespace {

class DlgOptionsTest : public DlgTesting::DlgGrTest {
protected:
    void TearDown() override {
        PostProcShutdown();
        DlgGrTest::TearDown();
    }
    void SetUp() override {
        DlgGrTest::SetUp();
        DlgOptionsSetLastPage(0);
        m_listener = Make(m_parent);
        spy.On(m_listener, UI_MSG_OPTIONS_LAYOUT_PAGE,
               [this](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                   m_layoutShown.push_back(uint32_t(reinterpret_cast<uintptr_t>(data)));
                   return false;
               });
        FrameRegisterMsg(m_listener, UI_MSG_OPTIONS_LAYOUT_PAGE);
    }
    HFrame Open(uint32_t styles = 0, bool place = true) {
        const HFrame dialog = FrameCreate(m_parent, styles, 9, DlgOptionsProc, nullptr, nullptr);
        if (place)
            FrameSetRect(dialog, {100, 50}, {600, 500});
        Tick();
        return dialog;
    }
    static void ClickTab(HFrame dialog, uint32_t tab) {
        CtlBtnClick(FrameGetChild(FrameGetChild(dialog, DLG_OPTIONS_CHILD_PAGES), ~tab));
    }

    HFrame m_listener = 0;
    std::vector<uint32_t> m_layoutShown;
};

TEST_F(DlgOptionsTest, TheLastPageShowsAgainButTheLayoutStyleLeavesItAlone) {
    HFrame dialog = Open();
    EXPECT_EQ(0u, DlgOptionsCurrentTab(dialog));
    for (uint32_t tab = 0; tab < DLG_OPTIONS_TABS; ++tab)
        EXPECT_TRUE(FrameGetChild(FrameGetChild(dialog, DLG_OPTIONS_CHILD_PAGES), ~tab)) << tab;
    ClickTab(dialog, 2);
    EXPECT_EQ(2u, DlgOptionsGetLastPage());
    FrameDestroy(dialog);
    dialog = Open();
    EXPECT_EQ(2u, DlgOptionsCurrentTab(dialog));
    FrameDestroy(dialog);

    dialog = Open(DLG_OPTIONS_STYLE_LAYOUT_PAGE);
    EXPECT_EQ(4u, DlgOptionsCurrentTab(dialog));
    ClickTab(dialog, 5);
    EXPECT_EQ(2u, DlgOptionsGetLastPage());
    FrameDestroy(dialog);
    // Opening and tab changes tell the placement frames whether the layout page shows.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1, 0}), m_layoutShown);
}

// Opened outside the game over a screen whose cancel button takes Escape (the character list's
// Log out): the first Escape closes the options, the next one reaches the button.
TEST_F(DlgOptionsTest, OutsideTheGameEscapeClosesTheOptionsBeforeTheScreensCancelButton) {
    const HFrame button = FrameCreate(m_parent, CTL_BTN_STYLE_CANCEL, 8, CtlBtnProc, nullptr, nullptr);
    FrameSetRect(button, {0, 700}, {100, 40});
    uint32_t clicks = 0;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        clicks += notify->childCode == 8 && notify->notifyId == CTL_BTN_NOTIFY_CLICKED;
        return false;
    });
    const HFrame dialog = Open(DLG_OPTIONS_STYLE_PREGAME);
    FrameSubclass(dialog, UiCtlDlgProc, DLG_OPTIONS_DIALOG_STYLE);
    Tick();
    FrameKeyDown(FRAME_KEY_ESCAPE, false, 0);
    FrameKeyUp(FRAME_KEY_ESCAPE, 0);
    Tick();
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(0u, clicks);
    FrameKeyDown(FRAME_KEY_ESCAPE, false, 0);
    FrameKeyUp(FRAME_KEY_ESCAPE, 0);
    Tick();
    EXPECT_EQ(1u, clicks);
}

// In the dialog look the root gives it, the window's title lies above its client: the build
// label stands along the client's bottom, the pages fill the height between it and the client's
// top, and the caption band, where the title is drawn, starts above them.
TEST_F(DlgOptionsTest, TheBuildLabelAndThePagesStayClearOfTheTitle) {
    const HFrame dialog = FrameCreate(m_parent, 0, 9, DlgOptionsProc, nullptr, nullptr);
    FrameSubclass(dialog, UiCtlDlgProc, DLG_OPTIONS_DIALOG_STYLE);
    FrameSetRect(dialog, {100, 50}, {600, 500});
    Tick();
    const Rect frame = FrameGetFrameRect(dialog);
    const Rect client = FrameGetClientScreenRect(dialog);
    const Rect label = FrameGetFrameRect(FrameGetChild(dialog, DLG_OPTIONS_CHILD_TITLE));
    const Rect pages = FrameGetFrameRect(FrameGetChild(dialog, DLG_OPTIONS_CHILD_PAGES));
    EXPECT_NEAR(client.y0, label.y0, 0.5f) << "the label along the client's bottom";
    EXPECT_NEAR(label.y1, pages.y0, 0.5f) << "the pages start above the label";
    EXPECT_NEAR(client.y1, pages.y1, 0.5f) << "and end at the client's top";
    // The lowest row of the caption (a point at the window's middle) lies above the pages.
    float captionBottom = frame.y1;
    while (captionBottom > frame.y0 && HitPart(dialog, 300, captionBottom - 1 - frame.y0) == FRAME_NC_CAPTION)
        --captionBottom;
    EXPECT_LT(captionBottom, frame.y1) << "the window has a caption";
    EXPECT_LE(pages.y1, captionBottom);
    FrameDestroy(dialog);
}

// Each tab's label has a client at least a line of its font high, and the pages below, which
// overlap the tabs' lower edge, leave that client clear: no label is cut at its bottom.
TEST_F(DlgOptionsTest, EveryTabsLabelFitsItsTabAboveThePages) {
    const HFrame dialog = Open();
    const HFrame pages = FrameGetChild(dialog, DLG_OPTIONS_CHILD_PAGES);
    const Rect page = FrameGetFrameRect(FrameGetChild(pages, 0));
    uint32_t shown = 0;
    for (uint32_t tab = 0; tab < DLG_OPTIONS_TABS; ++tab) {
        const HFrame button = FrameGetChild(pages, ~tab);
        ASSERT_TRUE(button) << tab;
        if (!FrameIsShown(button))
            continue;
        ++shown;
        const Rect client = FrameGetClientScreenRect(button);
        EXPECT_GT(FrameGetFontHeight(button), 0.0f);
        EXPECT_GE(client.y1 - client.y0, FrameGetFontHeight(button)) << tab;
        EXPECT_LE(page.y1, client.y0) << tab;
        EXPECT_LE(client.y1, FrameGetFrameRect(button).y1) << tab;
    }
    EXPECT_GT(shown, 1u);
}

// Outside the game the key bindings and the layout have nothing to show: their tabs are there,
// without the pages' controls, and say in one line that they come with the login.
TEST_F(DlgOptionsTest, PagesSitInTheirTabsAndOutsideTheGameKeysAndLayoutOnlySayTheyWaitForTheLogin) {
    const HFrame inGame = Open();
    const HFrame sound = DlgOptionsPage(inGame, DLG_OPTIONS_TAB_SOUND);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(FrameHasClass(sound, DlgOptSoundProc));
    FrameDestroy(inGame);
    const HFrame pregame = Open(DLG_OPTIONS_STYLE_PREGAME);
    for (uint32_t tab : {DLG_OPTIONS_TAB_KEYS, DLG_OPTIONS_TAB_LAYOUT}) {
        const HFrame page = DlgOptionsPage(pregame, tab);
        ASSERT_TRUE(page) << tab;
        EXPECT_FALSE(FrameHasClass(page, DlgKeyProc)) << tab;
        EXPECT_FALSE(FrameHasClass(page, DlgCustomizeProc)) << tab;
        const HFrame line = FrameGetRelative(page, 1, 0);
        ASSERT_TRUE(line) << tab;
        EXPECT_FALSE(FrameGetRelative(page, 5, line)) << "one line only, tab " << tab;
        EXPECT_TRUE(FrameHasClass(line, CtlTextProc)) << tab;
    }
    EXPECT_TRUE(FrameHasClass(DlgOptionsPage(pregame, DLG_OPTIONS_TAB_SOUND), DlgOptSoundProc));
    EXPECT_TRUE(FrameHasClass(DlgOptionsPage(pregame, DLG_OPTIONS_TAB_CONTROLLER), DlgOptControllerProc));
}

TEST_F(DlgOptionsTest, PlacementIsStoredAfterAMoveAndReadOnlyFromAStoredRecord) {
    // A record the dialog did not store (flags of another kind) leaves the form's placement.
    PrefWindow other = {PREF_WINDOW_DEFAULT, {1, 2, 3, 4}};
    PrefSetWindow(DLG_OPTIONS_WINDOW_PREF, other);
    const HFrame first = FrameCreate(m_parent, 0, 9, DlgOptionsProc, nullptr, nullptr);
    Tick();
    Vec2 p0, s0, ps0;
    uint32_t f0 = 0;
    FrameGetGeometry(first, &p0, &s0, &ps0, &f0);
    EXPECT_NE(1, p0.x);
    FrameDestroy(first);
    for (const uint32_t styles : {0u, uint32_t(DLG_OPTIONS_STYLE_PREGAME)}) {
        const uint32_t pref = styles ? DLG_OPTIONS_WINDOW_PREF_PREGAME : DLG_OPTIONS_WINDOW_PREF;
        PrefSetWindowVisible(pref, true);
        HFrame dialog = Open(styles);
        FrameSetRect(dialog, {120, 80}, {500, 400});
        Tick();
        Send(dialog, FRAME_MSG_NC_MOVE_END);
        PrefWindow window;
        PrefGetWindow(pref, &window);
        EXPECT_EQ(13u, window.flags & ~PREF_WINDOW_FLAG40);
        // {x, ph - (y + h), x + w, ph - y} in the 1000 x 800 parent.
        EXPECT_EQ(120, window.coord[0]);
        EXPECT_EQ(800 - (80 + 400), window.coord[1]);
        EXPECT_EQ(620, window.coord[2]);
        EXPECT_EQ(800 - 80, window.coord[3]);
        FrameDestroy(dialog);
        dialog = Open(styles, false);
        Vec2 position, size, parentSize;
        uint32_t flags = 0;
        FrameGetGeometry(dialog, &position, &size, &parentSize, &flags);
        EXPECT_EQ(120, position.x);
        EXPECT_EQ(80, position.y);
        EXPECT_EQ(500, size.x);
        EXPECT_EQ(400, size.y);
        FrameDestroy(dialog);
    }
}

}  // namespace

namespace {

// A scrolled page taller than its view grows a scroll bar in the game's skin.
TEST_F(DlgOptionsTest, AnOverflowingPageGetsTheGameScrollBar) {
    const HFrame view =
        FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 4, UiCtlDlgMsgViewProc, nullptr, nullptr);
    FrameSetRect(view, {0, 0}, {300, 100});
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    const HFrame sound = CtlFrameListAddItem(CtlViewGetPage(view), 0, 0, DlgOptSoundProc, nullptr);
    ASSERT_TRUE(sound);
    Tick();
    CtlViewScrollData vert = {};
    CtlViewGetVertScrollData(view, &vert);
    EXPECT_GT(vert.rangeMax, vert.rangeMin);
    bool skinned = false;
    for (HFrame child = FrameGetRelative(view, 1, 0); child; child = FrameGetRelative(view, 5, child))
        skinned = skinned || FrameHasClass(child, UiCtlScrollProc);
    EXPECT_TRUE(skinned);
}

}  // namespace

namespace {

// The key list of the Keys tab, laid out while its tab was hidden and then shown: its scroll bar
// stands inside the list, never as a bar reaching up out of the window over the keys' names.
TEST_F(DlgOptionsTest, TheKeysTabsListKeepsItsScrollBarInsideIt) {
    const HFrame dialog = Open();
    ClickTab(dialog, DLG_OPTIONS_TAB_KEYS);
    Tick();
    Tick();
    const HFrame page = DlgOptionsPage(dialog, DLG_OPTIONS_TAB_KEYS);
    ASSERT_TRUE(page);
    const HFrame list = FrameGetChild(page, 5);
    ASSERT_TRUE(list);
    const HFrame bar = FrameGetChild(list, 0);
    ASSERT_TRUE(bar);
    const Rect inside = FrameGetFrameRect(list);
    const Rect r = FrameGetFrameRect(bar);
    if (FrameIsShown(bar)) {
        EXPECT_GE(r.x0, inside.x0) << "bar " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
        EXPECT_LE(r.x1, inside.x1 + 0.01f);
        EXPECT_GE(r.y0, inside.y0 - 0.01f);
        EXPECT_LE(r.y1, inside.y1 + 0.01f) << "list " << inside.y0 << " to " << inside.y1;
    }
    EXPECT_LE(r.y1 - r.y0, inside.y1 - inside.y0 + 0.01f);
}

}  // namespace

namespace {

// The rows of a page's descendants that its view shows in part: every shown frame that could lie
// whole in the view, crossing the view's top or bottom edge.
void CutRows(HFrame frame, const Rect& view, std::vector<std::string>* cut) {
    for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) {
        if (!FrameIsShown(child) || FrameTestStyles(child, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        const Rect r = FrameGetFrameRect(child);
        const float h = r.y1 - r.y0;
        constexpr float SLACK = 0.5f;
        if (h > 0 && h <= view.y1 - view.y0 &&
            ((r.y0 + SLACK < view.y0 && view.y0 < r.y1 - SLACK) ||
             (r.y0 + SLACK < view.y1 && view.y1 < r.y1 - SLACK)))
            cut->push_back("child " + std::to_string(FrameGetChildCode(child)) + " at " +
                           std::to_string(r.y0) + ".." + std::to_string(r.y1));
        CutRows(child, view, cut);
    }
}

// Opened as the game opens it (its size from the served form) at the two window sizes a player
// meets most, every scrolled tab shows its first rows whole: none cut by the view's lower edge
// (the general page's check boxes and the graphics page's taller rows alike).
TEST_F(DlgOptionsTest, EveryScrolledTabOpensOnWholeRowsAtTheServedSizeAtBothWindowSizes) {
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    bool scrolled = false;
    for (const auto& [width, height] : {std::pair{1024u, 768u}, std::pair{1280u, 800u}}) {
        const std::string at = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(at);
        FrameComputeUiScale(width, height, 1);
        const Vec2 screen = FrameGetScreenRect();
        FrameSetRect(m_parent, {0, 0}, screen);
        const HFrame dialog =
            FrameCreate(m_parent, 0x20, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, nullptr, u"Options");
        FrameSubclass(dialog, UiCtlDlgProc, DLG_OPTIONS_DIALOG_STYLE);
        FrameApplyForm(m_parent, u"UiOptions");
        Tick();
        ASSERT_TRUE(FrameIsPlacedByForm(dialog));
        for (const uint32_t tab : {DLG_OPTIONS_TAB_GENERAL, DLG_OPTIONS_TAB_GRAPHICS, DLG_OPTIONS_TAB_SOUND,
                                   DLG_OPTIONS_TAB_CONTROLLER}) {
            SCOPED_TRACE(tab);
            ClickTab(dialog, tab);
            FrameLayoutRun();
            const HFrame view = FrameGetChild(FrameGetChild(dialog, DLG_OPTIONS_CHILD_PAGES), tab);
            ASSERT_TRUE(view && FrameHasClass(view, UiCtlDlgMsgViewProc));
            const Rect shown = FrameGetFrameRect(FrameGetChild(view, 0));
            scrolled |= FrameGetChild(view, 3) != 0;
            std::vector<std::string> cut;
            CutRows(CtlViewGetPage(view), shown, &cut);
            EXPECT_TRUE(cut.empty()) << "view " << shown.y0 << ".." << shown.y1 << " cuts "
                                     << ::testing::PrintToString(cut);
        }
        FrameDestroy(dialog);
        Tick();
    }
    EXPECT_TRUE(scrolled) << "a page taller than its view";
    FrameFormsReset();
}

}  // namespace
