// The proximity list frame headless on the real frame system: which entry is selected as agents
// are announced, removed and cycled, what the interface hears, and where the children sit.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace GmProximityListTest {
namespace {

std::vector<std::vector<uint32_t>> s_selected;

uint32_t ListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr.frameId, UI_MSG_PROXIMITY_SELECTED);
    if (hdr.msgId == UI_MSG_PROXIMITY_SELECTED) {
        const auto* e = static_cast<const GmProximityEntry*>(data);
        s_selected.push_back({e->agentId, e->kind});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class ProximityList : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        s_selected.clear();
        Control(ListenerProc, 0, {0, 0, 1, 1});
        m_list = Control(GmProximityListProc, 0, {0, 0, 300, 200});
    }
    void TearDown() override {
        s_selected.clear();
        UiTest::TearDown();
    }
    static void Announce(uint32_t msg, AgentId agent) {
        GmProximityEntry e{agent, 5};
        FrameBroadcastMsg(msg, &e, nullptr);
    }
    void Key(uint32_t key) {
        FrameKeyMsg k{key, 0, 0};
        Send(m_list, FRAME_MSG_KEY_DOWN, &k);
    }
    // The agents whose items show as selected, in list order.
    std::vector<AgentId> SelectedItems(const std::vector<std::pair<AgentId, uint32_t>>& items) {
        std::vector<AgentId> out;
        const HFrame list = FrameGetChild(m_list, 2);
        for (const auto& [agent, code] : items) {
            const HFrame item = CtlFrameListGetItemFrameId(list, code);
            if (item && GmProximityItemIsSelected(item))
                out.push_back(agent);
        }
        return out;
    }
    std::vector<std::vector<uint32_t>> TakeSelected() {
        std::vector<std::vector<uint32_t>> out;
        out.swap(s_selected);
        return out;
    }
    HFrame m_list = 0;
};

TEST_F(ProximityList, SelectionFollowsAnnouncementsAndTheNextKey) {
    const std::vector<std::pair<AgentId, uint32_t>> items = {{11, 0}, {12, 1}, {13, 2}};
    for (const auto& [agent, code] : items)
        Announce(UI_MSG_PROXIMITY_ADDED, agent);
    // The first entry is selected as it arrives.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{11, 5}}), TakeSelected());
    EXPECT_EQ((std::vector<AgentId>{11}), SelectedItems(items));
    Key(GM_PROXIMITY_KEY_NEXT);
    Key(GM_PROXIMITY_KEY_NEXT);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{12, 5}, {13, 5}}), TakeSelected());
    EXPECT_EQ((std::vector<AgentId>{13}), SelectedItems(items));
    // Removing the selected last of three selects the new last.
    Announce(UI_MSG_PROXIMITY_REMOVED, 13);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{12, 5}}), TakeSelected());
    // Removing one before the selection keeps it on the same agent, unannounced.
    Announce(UI_MSG_PROXIMITY_REMOVED, 11);
    EXPECT_TRUE(TakeSelected().empty());
    EXPECT_EQ((std::vector<AgentId>{12}), SelectedItems(items));
    Key(GM_PROXIMITY_KEY_NEXT);  // wraps onto itself
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{12, 5}}), TakeSelected());
    // Removing the only entry selects nothing.
    Announce(UI_MSG_PROXIMITY_REMOVED, 12);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 0}}), TakeSelected());
    Key(GM_PROXIMITY_KEY_NEXT);
    EXPECT_TRUE(TakeSelected().empty());
}

TEST_F(ProximityList, LayoutWithoutTheHintOutsideGamepadMode) {
    Announce(UI_MSG_PROXIMITY_ADDED, 11);
    Announce(UI_MSG_PROXIMITY_ADDED, 12);
    Tick();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_list, 0)));
    Vec2 position{}, size{};
    FrameGetGeometry(FrameGetChild(m_list, 2), &position, &size, nullptr, nullptr);
    EXPECT_EQ(28.0f, position.x);
    EXPECT_EQ(0.0f, position.y);
    EXPECT_EQ(272.0f, size.x);
    EXPECT_EQ(200.0f, size.y);
    const HFrame item = CtlFrameListGetItemFrameId(FrameGetChild(m_list, 2), 0);
    ASSERT_TRUE(item);
    const Vec2 wanted = FrameMeasure(item, Vec2{200, 100});
    EXPECT_FLOAT_EQ(200.0f, wanted.x);
    EXPECT_FLOAT_EQ(28.8f, wanted.y);
}

TEST_F(ProximityList, DestroyingWithASelectionSelectsNothing) {
    Announce(UI_MSG_PROXIMITY_ADDED, 11);
    TakeSelected();
    FrameDestroy(m_list);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 0}}), TakeSelected());
}

}  // namespace
}  // namespace GmProximityListTest
