// The start menu under a real mouse: button presses, drags and releases pushed through SDL2 open
// and close the menu, choose rows, drag items out to pin them on a stand-in of the game view that
// answers as the view does, move the pinned icons and remove them on the button. The pins' records
// survive a save and a new view of another size.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/StartMenu/GmStartMenuInt.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

bool MissionCliRecvMapInfo(const void* record, void* param);

namespace GmStartMenuSdlTestLocal {

struct Note {
    uint32_t child;
    uint32_t code;
    uint32_t word;
};
std::vector<Note> s_menuNotes;

// Answers drags and the start menu's notifications as the game view does; records the items used.
uint32_t ViewStandInProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_DRAG_OVER) {
        const auto& over = *static_cast<const FrameDragTargetMsg*>(data);
        if (const uint32_t effect = GmViewStartMenuDropEffect(over.type)) {
            *over.accept = int32_t(effect);
            return 0;
        }
    } else if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameNotifyData*>(data);
        // The button class's own click is not the menu's.
        if (n.notifyId >= FRAME_NOTIFY_EX && !(n.childCode == GM_VIEW_CHILD_START_MENU && n.notifyId == 7)) {
            const bool use =
                (n.childCode == GM_VIEW_CHILD_START_MENU && n.notifyId == START_MENU_NOTIFY_USE) ||
                (n.childCode >= GM_VIEW_CHILD_START_ICON_FIRST && n.notifyId == START_ICON_NOTIFY_USE);
            const uint32_t word =
                n.childCode == GM_VIEW_CHILD_START_MENU && n.notifyId == START_MENU_NOTIFY_USE
                    ? uint32_t(reinterpret_cast<uintptr_t>(n.data))
                    : 0;
            s_menuNotes.push_back({n.childCode, n.notifyId, word});
            if (!use && GmViewOnStartMenuNotify(hdr.frameId, n))
                return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

class GmStartMenuSdlTest : public UiTesting::UiSdlTest {
protected:
    GmStartMenuSdlTest() : UiSdlTest("start menu") {}
    void SetUp() override {
        UiSdlTest::SetUp();
        s_menuNotes.clear();
        // The frames hear input inside the event context, which holds its own clients.
        m_events = CatchEventContext();
        ASSERT_TRUE(m_events);
        GmStartMenuSetIconProc(GmStartMenuIconProc);
        InEvents([&] {
            // An outpost.
            const uint32_t record[] = {409, 7, 100, MISSION_MAP_OUTPOST, 3, 2, 0};
            ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
            m_view = FrameCreate(m_root, 0, 1, ViewStandInProc, nullptr, nullptr);
            FrameSetRect(m_view, {0, 0}, {1000, 500});
            FrameInputTesting::s_rects[Frame::FromId(m_view)] = {0, 0, 1000, 500};
            FrameInputTesting::s_order.push_back(m_view);
            FrameSetMouseFlags(m_view, FRAME_MOUSE_DROP, 0);
            m_button = FrameCreate(m_view, 0x20, GM_VIEW_CHILD_START_MENU, GmStartMenuButtonProc, nullptr,
                                   u"StartMenuBar");
            FrameSetRect(m_button, {20, 20}, {84, 21});
            Track(m_button);
        });
    }
    void TearDown() override {
        FrameCancelDrag();
        InEvents([&] {
            FrameDestroy(m_view);
            FrameRunQueuedDeletes();
        });
        GmStartMenuSetIconProc(nullptr);
        UiSdlTest::TearDown();
    }
    template <class F>
    void InEvents(F f) {
        PropContext* const previous = PropContextGet();
        PropContextSet(m_events);
        f();
        PropContextSet(previous);
    }
    // The frame's laid-out rectangle becomes its hit rectangle, above the ones before it.
    void Track(HFrame frame) {
        FrameLayoutRun();
        Vec2 size;
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        const Vec2 at = FrameMapPoint(frame, {0, 0}, m_root);
        FrameInputTesting::s_rects[Frame::FromId(frame)] = {at.x, at.y, at.x + size.x, at.y + size.y};
        FrameInputTesting::s_order.push_back(frame);
    }
    HFrame Menu() { return FrameGetChild(m_button, 0); }
    // The menu's rows, from the top, as hit rectangles.
    std::vector<uint32_t> TrackMenu() {
        std::vector<uint32_t> codes;
        FrameLayoutRun();
        for (HFrame child = FrameGetRelative(Menu(), 1, 0); child;
             child = FrameGetRelative(Menu(), 5, child)) {
            codes.push_back(FrameGetChildCode(child));
            if (FrameGetChildCode(child) < START_MENU_ITEMS)
                Track(child);
        }
        return codes;
    }
    Vec2 Centre(HFrame frame) {
        const Rect& r = FrameInputTesting::s_rects[Frame::FromId(frame)];
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    // Units (y up) of the 1000 x 500 screen to pixels of the 320 x 240 window.
    static int32_t Px(float x) { return int32_t(std::lround(x * 320 / 1000)); }
    static int32_t Py(float y) { return int32_t(std::lround((500 - y) * 240 / 500)); }
    void MoveTo(float x, float y) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, Px(x), Py(y), m_held ? SDL_BUTTON_LMASK : 0));
        InEvents([&] { Pump(); });
    }
    void Press(bool down, float x, float y) {
        m_held = down;
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, down, Px(x), Py(y)));
        InEvents([&] {
            Pump();
            FrameRunQueuedDeletes();
        });
    }
    void Click(float x, float y) {
        MoveTo(x, y);
        Press(true, x, y);
        Press(false, x, y);
    }
    // A drag with the left button from one point to another in steps of 20 units across.
    void Drag(const Vec2& from, const Vec2& to) {
        MoveTo(from.x, from.y);
        Press(true, from.x, from.y);
        for (int i = 1; i <= 5; ++i)
            MoveTo(from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5);
        Press(false, to.x, to.y);
    }

    PropContext* m_events = nullptr;
    HFrame m_view = 0;
    HFrame m_button = 0;
    bool m_held = false;
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
};

TEST_F(GmStartMenuSdlTest, PressOpensReleaseKeepsItOpenAndASecondPressCloses) {
    EXPECT_FALSE(CtlBtnIsChecked(m_button));
    Click(60, 30);
    ASSERT_TRUE(Menu());
    EXPECT_TRUE(CtlBtnIsChecked(m_button)) << "held down while the menu is open";
    // The outpost's items in menu order, separators always; the menu rises from the button,
    // overlapping 15 units of it.
    EXPECT_EQ((std::vector<uint32_t>{3, 12, 6, 17, 16, 14, 5, 4, 18, 10, 9, 8, 19, 15, 2, 0, 7, 1}),
              TrackMenu());
    Vec2 pos, size;
    FrameGetGeometry(Menu(), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(6, pos.y);
    EXPECT_FLOAT_EQ(0, pos.x);
    EXPECT_LE(180, size.x);
    EXPECT_TRUE(s_menuNotes.empty());
    Click(60, 30);
    EXPECT_FALSE(Menu());
    EXPECT_FALSE(CtlBtnIsChecked(m_button));
    // The toggle message opens it held down too.
    InEvents([&] { FrameSendMsg(m_button, 97, nullptr, nullptr); });
    ASSERT_TRUE(Menu());
    EXPECT_TRUE(CtlBtnIsChecked(m_button));
    InEvents([&] {
        FrameSendMsg(m_button, 97, nullptr, nullptr);
        FrameRunQueuedDeletes();
    });
    EXPECT_FALSE(Menu());
    EXPECT_FALSE(CtlBtnIsChecked(m_button));
}

// Escape closes the open menu (and only the menu: the key goes no further), as does a press
// elsewhere on the view; either way the button comes up again.
TEST_F(GmStartMenuSdlTest, EscapeOrAPressElsewhereClosesTheMenu) {
    Click(60, 30);
    ASSERT_TRUE(Menu());
    ASSERT_TRUE(Testing::PushSdlKey(m_id, true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    ASSERT_TRUE(Testing::PushSdlKey(m_id, false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    InEvents([&] {
        Pump();
        FrameRunQueuedDeletes();
    });
    EXPECT_FALSE(Menu());
    EXPECT_FALSE(CtlBtnIsChecked(m_button));
    Click(60, 30);
    ASSERT_TRUE(Menu());
    Click(700, 300);
    EXPECT_FALSE(Menu());
    EXPECT_FALSE(CtlBtnIsChecked(m_button));
    EXPECT_TRUE(s_menuNotes.empty());
}

TEST_F(GmStartMenuSdlTest, ADragFromTheButtonOntoARowChoosesItOnRelease) {
    MoveTo(60, 30);
    Press(true, 60, 30);
    ASSERT_TRUE(Menu());
    TrackMenu();
    const Vec2 friends = Centre(FrameGetChild(Menu(), 4));
    for (int i = 1; i <= 4; ++i)
        MoveTo(60 + (friends.x - 60) * i / 4, 30 + (friends.y - 30) * i / 4);
    Press(false, friends.x, friends.y);
    ASSERT_EQ(1u, s_menuNotes.size());
    EXPECT_EQ(GM_VIEW_CHILD_START_MENU, s_menuNotes[0].child);
    EXPECT_EQ(START_MENU_NOTIFY_USE, s_menuNotes[0].code);
    EXPECT_EQ(4u, s_menuNotes[0].word);
    EXPECT_FALSE(Menu()) << "a choice closes the menu";
}

// With StartMenuDragging on, a row dragged onto the view pins its icon there; the icon drags to a
// new place and, dropped on the button, is removed with its record hidden.
TEST_F(GmStartMenuSdlTest, RowsPinIconsThatMoveAndGoBackToTheButton) {
    PrefSetFlag(START_MENU_DRAG_PREF, true);
    InEvents([&] { GmStartMenuToggle(m_button); });
    TrackMenu();
    const HFrame friends = FrameGetChild(Menu(), 4);
    Drag(Centre(friends), {900, 420});
    EXPECT_FALSE(FrameDragRunning());
    const HFrame icon = FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(Menu()) << "pinning closes the menu";
    PrefWindow record;
    PrefGetWindow(GmStartMenuGetIconPref(4), &record);
    EXPECT_EQ(0x01u | 0x10u | 0x08u, record.flags) << "nearer the right and the upper edges";
    EXPECT_TRUE(GmStartMenuIsIconShown(4));

    Track(icon);
    Drag(Centre(icon), {120, 100});
    const HFrame moved = FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4);
    ASSERT_TRUE(moved);
    Track(moved);
    Vec2 pos;
    FrameGetGeometry(moved, &pos, nullptr, nullptr, nullptr);
    EXPECT_NEAR(120 - 12, pos.x, 4.0f) << "the drop point less the grab offset";
    PrefGetWindow(GmStartMenuGetIconPref(4), &record);
    EXPECT_EQ(0x01u | 0x04u | 0x20u, record.flags) << "now nearer the left and the lower edges";

    // A click on a pinned icon uses its item.
    s_menuNotes.clear();
    Click(Centre(moved).x, Centre(moved).y);
    ASSERT_FALSE(s_menuNotes.empty());
    EXPECT_EQ(GM_VIEW_CHILD_START_ICON_FIRST + 4, s_menuNotes.back().child);
    EXPECT_EQ(START_ICON_NOTIFY_USE, s_menuNotes.back().code);

    Drag(Centre(moved), Centre(m_button));
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4));
    PrefGetWindow(GmStartMenuGetIconPref(4), &record);
    EXPECT_EQ(0x03u, record.flags);
    EXPECT_EQ(0.0f, record.coord[0] + record.coord[1] + record.coord[2] + record.coord[3]);
}

TEST_F(GmStartMenuSdlTest, WithoutStartMenuDraggingRowsStayInTheMenu) {
    PrefSetFlag(START_MENU_DRAG_PREF, false);
    InEvents([&] { GmStartMenuToggle(m_button); });
    TrackMenu();
    Drag(Centre(FrameGetChild(Menu(), 4)), {600, 300});
    EXPECT_FALSE(FrameGetChild(m_view, GM_VIEW_CHILD_START_ICON_FIRST + 4));
}

// A pin near the right edge keeps its distance to that edge in a narrower view after a save; a
// fresh record pins nothing; a stored place that is not a number is refused; turning dragging off
// removes every pin.
TEST_F(GmStartMenuSdlTest, PinsKeepTheirEdgeAcrossASaveAndAResize) {
    InEvents([&] {
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
            EXPECT_FALSE(GmStartMenuIsIconShown(item)) << item;
        GmStartMenuPlaceIcon(9, m_view, GM_VIEW_CHILD_START_ICON_FIRST + 9, {960, 200});
        PrefTesting::AdvanceTo(PrefTesting::State().now + 60000);
        PrefDestroy();
        PrefLoad();
        for (const auto& blob : PrefTesting::State().accountBlobs)
            PrefLoadAccountBlob(uint32_t(blob.size()), blob.data());
        ASSERT_TRUE(GmStartMenuIsIconShown(9));
        const HFrame narrow = FrameCreate(m_root, 0, 2, ViewStandInProc, nullptr, nullptr);
        FrameSetRect(narrow, {0, 0}, {800, 500});
        GmStartMenuCreateIcon(9, narrow, GM_VIEW_CHILD_START_ICON_FIRST + 9);
        FrameLayoutRun();
        Vec2 pos, size;
        FrameGetGeometry(FrameGetChild(narrow, GM_VIEW_CHILD_START_ICON_FIRST + 9), &pos, &size, nullptr,
                         nullptr);
        EXPECT_FLOAT_EQ(800 - 40, pos.x);
        EXPECT_FLOAT_EQ(24, size.x);

        Testing::LogCapture log;
        PrefSetWindow(GmStartMenuGetIconPref(9), PrefWindow{0x01 | 0x04 | 0x20, {NAN, 0, 24, 24}});
        GmStartMenuCreateIcon(9, narrow, GM_VIEW_CHILD_START_ICON_FIRST + 9);
        EXPECT_FALSE(FrameGetChild(narrow, GM_VIEW_CHILD_START_ICON_FIRST + 9));
        EXPECT_EQ(1u, log.Count(LOG_ERROR));

        GmStartMenuPlaceIcon(9, narrow, GM_VIEW_CHILD_START_ICON_FIRST + 9, {100, 100});
        PrefSetFlag(START_MENU_DRAG_PREF, false);
        const uint32_t pref = START_MENU_DRAG_PREF;
        FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, &pref, nullptr);
        FrameDestroy(narrow);
    });
    // The icon's removal reached the stand-in view through its notification.
    bool removed = false;
    for (const Note& n : s_menuNotes)
        removed =
            removed || (n.child == GM_VIEW_CHILD_START_ICON_FIRST + 9 && n.code == START_ICON_NOTIFY_REMOVE);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(GmStartMenuIsIconShown(9));
}

}  // namespace GmStartMenuSdlTestLocal
