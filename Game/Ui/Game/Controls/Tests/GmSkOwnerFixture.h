// The skill and weapon controls' world of an owner: the interface fixture with the item client
// (an equipment bag in the inventory), the character client with a controlled character on an
// explorable map, and the agent view running with its selection, so that targets are the agent
// view's own.
#pragma once

#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/Ui/Game/Controls/Tests/GmItemFixture.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"

#include <memory>

namespace GmSkOwnerTesting {

constexpr AgentId ME = gmskbartest::ME;
constexpr uint32_t EQUIP_BAG = 60;

class GmSkOwnerTest : public GmItemTesting::ItemUiTest {
protected:
    void SetUp() override {
        ItemUiTest::SetUp();
        m_char = std::make_unique<gmskbartest::CharState>();
        m_char->Start();
        m_char->Controlled(ME, gmskbartest::PLAYER, 1000, 1000);
        // The character world runs in a property context of its own: the item client starts
        // again there.
        ItemCliSetConn(m_items->Conn());
        ASSERT_TRUE(m_items->Deliver({324, GmItemTesting::INV, 0}));
        // The agent view lives on a map: the flat one.
        if (!MapIsCreated()) {
            ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        }
        m_savedHooks = AvGetHooks();
        AvHooks hooks = m_savedHooks;
        AvSelectSetViewHooks(&hooks);
        AvSetHooks(&hooks);
        AvInit();
        ASSERT_TRUE(m_items->Deliver({319, GmItemTesting::INV, 2, 0, EQUIP_BAG, 9, 0}));
    }
    void TearDown() override {
        AvShutdown();
        AvSetHooks(&m_savedHooks);
        ItemCliReset();
        ItemCliSetConn(nullptr);
        // The map belongs to the character world's property context.
        if (MapIsCreated())
            MapClose();
        m_char->Stop();
        m_char.reset();
        ItemUiTest::TearDown();
    }

    std::unique_ptr<gmskbartest::CharState> m_char;
    AvHooks m_savedHooks = {};
};

}  // namespace GmSkOwnerTesting
