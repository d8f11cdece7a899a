// Item windows under real pointer input: mouse events pushed through SDL2 (dummy video driver)
// pass the window-message adapter and the event loop. The frames hear input inside the event
// context, whose property context holds its own item client: the fixture finds that context,
// starts the item client over a message harness in it, and pushes presses and motions in pixels
// (320 x 240 over 1000 x 500 units).
#pragma once

#include "Base/Os/Thread.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Tests/UiSdlFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/SdlInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}: how the tests give the mission client a player id and a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace InvSdlTesting {

inline constexpr uint32_t ITEM_PROTOCOL = 0x76;
inline constexpr uint32_t INV = 12;

class InvSdlTest : public UiTesting::UiSdlTest {
protected:
    explicit InvSdlTest(const char* title) : UiSdlTest(title) {}
    void SetUp() override {
        UiSdlTest::SetUp();
        // A spy frame under the pointer hands the event context over.
        const HFrame probe = Place(m_root, {900, 400, 1000, 500}, FRAME_MOUSE_HOVER);
        spy.On(probe, FRAME_MSG_MOUSE_MOVE, [this](const FrameMsgHdr&, void*, void*, uint32_t*) {
            m_events = PropContextGet();
            return false;
        });
        Motion(310, 10);
        Unplace(probe);
        ASSERT_TRUE(m_events);
        InEvents([&] {
            m_items = std::make_unique<Testing::CCliMsgHarness>(
                ITEM_PROTOCOL, itemRows.send, itemRows.sendCount, itemRows.recv, itemRows.recvCount);
            ItemCliSetConn(m_items->Conn());
            m_name = TextEncodeId(1000);
            ASSERT_TRUE(m_items->Deliver({324, INV, 0}));
        });
        m_owner = Place(m_root, {0, 0, 1000, 500});
    }
    void TearDown() override {
        FrameCancelDrag();
        FrameDestroy(m_owner);
        if (m_events)
            InEvents([&] {
                ItemCliReset();
                ItemCliSetConn(nullptr);
                m_items.reset();
            });
        UiSdlTest::TearDown();
    }
    template <class F>
    void InEvents(F f) {
        PropContext* const previous = PropContextGet();
        PropContextSet(m_events);
        f();
        PropContextSet(previous);
    }
    // The player's own character, agent 10 of player 1 on a game map, in the event context: the
    // items of his inventory are his to dye.
    void Controlled() {
        InEvents([&] {
            const uint32_t map[] = {409, 1, 100, MISSION_MAP_GAME, 3, 2, 0};
            ASSERT_TRUE(MissionCliRecvMapInfo(map, nullptr));
            ASSERT_TRUE(CharCliRecvPlayer(1, 10, CharInfo{0, 0, 0, 0, 0, 1, 2, 0}, u"Hero"));
            ASSERT_EQ(10u, CharCliAgentGetControlled());
        });
    }
    void Motion(int32_t x, int32_t y) {
        ASSERT_TRUE(Testing::PushSdlMouseMotion(m_id, x, y));
        Pump();
    }
    void Button(bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
        ASSERT_TRUE(Testing::PushSdlMouseButton(m_id, down, x, y, clicks));
        Pump();
    }

    struct ChildPlace {
        uint32_t code;
        Rect rect;  // in the window, y up
    };
    // A window of the procedure at a place in UI units; its children at the places given (the rest
    // as laid out), each hit by its rectangle.
    HFrame Window(FrameProc proc, uint32_t styles, uint32_t param, Rect rect,
                  const std::vector<ChildPlace>& places = {}, void* create = nullptr) {
        HFrame id = 0;
        InEvents([&] {
            id = FrameCreate(m_owner, styles, param, proc,
                             create ? create : reinterpret_cast<void*>(uintptr_t(param)), nullptr);
            FrameSetRect(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
            for (const ChildPlace& p : places)
                FrameSetRect(FrameGetChild(id, p.code), {p.rect.x0, p.rect.y0},
                             {p.rect.x1 - p.rect.x0, p.rect.y1 - p.rect.y0});
            FrameLayoutRun();
        });
        Hit(id, rect);
        for (HFrame child = FrameGetRelative(id, 1, 0); child; child = FrameGetRelative(id, 5, child)) {
            const Rect r = FrameGetFrameRect(child);
            const Rect w = FrameGetFrameRect(id);
            Hit(child,
                {rect.x0 + r.x0 - w.x0, rect.y0 + r.y0 - w.y0, rect.x0 + r.x1 - w.x0, rect.y0 + r.y1 - w.y0});
        }
        return id;
    }
    static void Hit(HFrame id, Rect rect) {
        FrameInputTesting::s_rects[Frame::FromId(id)] = rect;
        FrameInputTesting::s_order.push_back(id);
    }
    // The pixel of a UI point (320 x 240 pixels over 1000 x 500 units, y down).
    static int32_t Px(float x) { return int32_t(x * 320 / 1000); }
    static int32_t Py(float y) { return int32_t((500 - y) * 240 / 500); }
    static Vec2 Centre(HFrame id) {
        const Rect& r = FrameInputTesting::s_rects[Frame::FromId(id)];
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    // Presses on one frame, moves past the drag threshold and over the other, and lets go there;
    // with checkTarget the frame under the pointer must take the drag before it is let go.
    void Drag(HFrame from, HFrame to, bool checkTarget = false) {
        const Vec2 a = Centre(from), b = Centre(to);
        Motion(Px(a.x), Py(a.y));
        Button(true, Px(a.x), Py(a.y));
        Motion(Px(a.x) + 2, Py(a.y));
        ASSERT_TRUE(FrameDragRunning());
        Motion(Px(b.x), Py(b.y));
        if (checkTarget) {
            EXPECT_EQ(to, FrameGetDragTarget());
        }
        Button(false, Px(b.x), Py(b.y));
        EXPECT_FALSE(FrameDragRunning());
    }
    void Click(HFrame button) {
        const Vec2 a = Centre(button);
        Motion(Px(a.x), Py(a.y));
        Button(true, Px(a.x), Py(a.y));
        Button(false, Px(a.x), Py(a.y));
    }

    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    std::u16string m_name;
    HFrame m_owner = 0;
    PropContext* m_events = nullptr;
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
};

}  // namespace InvSdlTesting
