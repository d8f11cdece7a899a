// Item windows under real pointer input: mouse events pushed through SDL2 (dummy video driver)
// pass the window-message adapter and the event loop. The frames hear input inside the event
// context, whose property context holds its own item client: the fixture finds that context,
// starts the item client over a message harness in it, and pushes presses and motions in pixels
// (320 x 240 over 1000 x 500 units).
#pragma once

#include "Base/Os/Thread.h"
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

    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> m_items;
    std::u16string m_name;
    HFrame m_owner = 0;
    PropContext* m_events = nullptr;
    Testing::EnvScope m_driver{"SDL_VIDEODRIVER", "dummy"};
};

}  // namespace InvSdlTesting
