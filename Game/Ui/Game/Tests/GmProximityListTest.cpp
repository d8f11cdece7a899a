// The proximity list frame headless on the real frame system: which entry is selected as agents
// are announced, removed and cycled, what the interface hears, and where the children sit.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"

#include <gtest/gtest.h>

#include <vector>

namespace GmProximityListTest {
namespace {

// Selections heard so far, oldest first, each as {agentId, kind}. It lives at file scope because
// ListenerProc is a plain function with no way to reach the fixture.
std::vector<std::vector<uint32_t>> s_selected;

// Stands in for the interface that listens to the list. It copies the two values out of the
// payload, so nothing here points at the sender's data once the message returns.
uint32_t ListenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Without this registration the broadcast would not reach the frame. The create message then
    // still goes on to FrameDefProc.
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
    // The listener is made before the list, so it hears a selection from the list's first moment.
    // The list's 300 by 200 is what the layout test's numbers add up to.
    void SetUp() override {
        UiTest::SetUp();
        s_selected.clear();
        Control(ListenerProc, 0, {0, 0, 1, 1});
        m_list = Control(GmProximityListProc, 0, {0, 0, 300, 200});
    }
    // Whatever the base teardown still adds after this clear is dropped by the one in SetUp.
    void TearDown() override {
        s_selected.clear();
        UiTest::TearDown();
    }
    // The kind is fixed at 5, so a selection of agent 11 is expected as {11, 5}.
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
        // Child 2 holds the items, which are looked up by code rather than by agent.
        const HFrame list = FrameGetChild(m_list, 2);
        for (const auto& [agent, code] : items) {
            // A code whose item is gone gives 0 and is skipped, so a test can go on passing its
            // full table after removals.
            const HFrame item = CtlFrameListGetItemFrameId(list, code);
            if (item && GmProximityItemIsSelected(item))
                out.push_back(agent);
        }
        return out;
    }
    // Swapping empties the record, so each check sees only what was announced since the one
    // before.
    std::vector<std::vector<uint32_t>> TakeSelected() {
        std::vector<std::vector<uint32_t>> out;
        out.swap(s_selected);
        return out;
    }
    HFrame m_list = 0;
};

TEST_F(ProximityList, SelectionFollowsAnnouncementsAndTheNextKey) {
    // Codes count arrivals from 0 and are not renumbered: agent 12 is still found under code 1
    // after 11 has left.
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
    // Agent 0 with kind 0 is how the list announces that nothing is selected.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 0}}), TakeSelected());
    // With no entries left the key has nothing to move to and announces nothing, not even another
    // {0, 0}.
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
    // The items start 28 from the left although the hint is hidden, and take the rest of the
    // width: 28 + 272 = 300.
    EXPECT_EQ(28.0f, position.x);
    EXPECT_EQ(0.0f, position.y);
    EXPECT_EQ(272.0f, size.x);
    EXPECT_EQ(200.0f, size.y);
    const HFrame item = CtlFrameListGetItemFrameId(FrameGetChild(m_list, 2), 0);
    ASSERT_TRUE(item);
    // Offered 200 by 100, an item takes the whole width but only its own height: a 24 high icon
    // with 2.4 above and below makes 28.8.
    const Vec2 wanted = FrameMeasure(item, Vec2{200, 100});
    EXPECT_FLOAT_EQ(200.0f, wanted.x);
    EXPECT_FLOAT_EQ(28.8f, wanted.y);
}

TEST_F(ProximityList, DestroyingWithASelectionSelectsNothing) {
    Announce(UI_MSG_PROXIMITY_ADDED, 11);
    // Drops the {11, 5} of the arrival, so that only what the destruction announces is left to
    // compare.
    TakeSelected();
    FrameDestroy(m_list);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 0}}), TakeSelected());
}

// Each item shows its kind's icon and the agent's name label on the list's background; the
// selected item shows the activation key's picture at its left.
class ProximityPictures : public ProximityList {
protected:
    void SetUp() override {
        // Static because the list is handed a pointer to it, and set before the base SetUp so that
        // it is in place when the list is created.
        static const GmProximityItemParts PARTS = {
            GmAgentNameLabelProc, GmCtlItemImageProc,
            [](HFrame image, uint32_t itemId) { GmCtlItemImageSetItem(image, itemId); }};
        GmProximitySetItemParts(&PARTS);
        ProximityList::SetUp();
        FrameGetKeyRemapTable(FRAME_KEYS, m_remap);
    }
    void TearDown() override {
        // The frames go first, while the parts and the changed key table are still in place; only
        // then are both put back.
        FrameDestroyChildren(m_parent);
        FrameSetKeyRemapTable(FRAME_KEYS, m_remap);
        GmProximitySetItemParts(nullptr);
        ProximityList::TearDown();
    }
    HFrame Item(uint32_t code) { return CtlFrameListGetItemFrameId(FrameGetChild(m_list, 2), code); }
    // Turns position and size into corners. Positions are relative to the parent, which is why
    // each row below can expect the same icon offset.
    static Rect Geometry(HFrame frame) {
        Vec2 position{}, size{};
        FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }

    uint32_t m_remap[FRAME_KEYS] = {};
};

TEST_F(ProximityPictures, IconNameBackgroundAndTheSelectionsKey) {
    // The activation key is bound to a key with a picture: the digit 1.
    uint32_t remap[FRAME_KEYS];
    // Keys below 32 keep their value and the rest move to 1000 + k, 65 to 1065 for example, so all
    // stay distinct until 49 takes the activation key.
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k < 32 ? k : 1000 + k;
    remap[49] = GM_PROXIMITY_KEY_ACTIVATE;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    for (const GmProximityEntry& e :
         {GmProximityEntry{11, 2}, GmProximityEntry{12, 5}, GmProximityEntry{13, 3}})
        FrameBroadcastMsg(UI_MSG_PROXIMITY_ADDED, const_cast<GmProximityEntry*>(&e), nullptr);
    Tick();
    struct Row {
        uint32_t code;
        uint32_t nameStyles;
        uint32_t iconArt;  // 0: the item's own image
    };
    // Rows follow the announcements: kind 2 gives the character icon and both style bits of
    // 0x9000, kind 5 the gadget icon, and kind 3 the item's own image.
    const Row rows[] = {
        {0, 0x9000, GM_PROXIMITY_ART_CHARACTER}, {1, 0x1000, GM_PROXIMITY_ART_GADGET}, {2, 0x1000, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const HFrame item = Item(row.code);
        ASSERT_TRUE(item);
        const Rect box = Geometry(item);
        const HFrame icon = FrameGetChild(item, GM_PROXIMITY_ITEM_CHILD_ICON);
        const HFrame name = FrameGetChild(item, GM_PROXIMITY_ITEM_CHILD_NAME);
        ASSERT_TRUE(icon && name);
        const Rect iconBox = Geometry(icon), nameBox = Geometry(name);
        // The 24 to the left of the icon is the room the key's picture takes on the selected item.
        EXPECT_FLOAT_EQ(24.0f, iconBox.x0);
        EXPECT_NEAR(2.4f, iconBox.y0, 1e-4f);
        EXPECT_FLOAT_EQ(24.0f, iconBox.x1 - iconBox.x0);
        EXPECT_FLOAT_EQ(24.0f, iconBox.y1 - iconBox.y0);
        // The name starts where the icon ends, 24 + 24.
        EXPECT_FLOAT_EQ(48.0f, nameBox.x0);
        EXPECT_NEAR(2.4f, nameBox.y0, 1e-4f);
        EXPECT_FLOAT_EQ(box.x1 - box.x0 - 24.0f, nameBox.x1 - nameBox.x0);
        EXPECT_NEAR(box.y1 - box.y0 - 4.8f, nameBox.y1 - nameBox.y0, 1e-4f);
        EXPECT_TRUE(FrameHasClass(name, GmAgentNameLabelProc));
        // Only the bits in the mask are compared; a failure prints the full set of styles.
        EXPECT_EQ(row.nameStyles, FrameTestStyles(name, 0x9000)) << std::hex << FrameTestStyles(name, ~0u);
        if (row.iconArt) {
            const std::vector<UiTesting::Drawn> drawn = Layer(icon, 5);
            ASSERT_EQ(1u, drawn.size());
            EXPECT_TRUE(UiTesting::Near(UiArt::CellColor(row.iconArt, 0), drawn[0].texel))
                << std::hex << UiArt::CellColor(row.iconArt, 0) << " " << drawn[0].texel;
        } else {
            EXPECT_TRUE(FrameHasClass(icon, GmCtlItemImageProc));
        }
        const std::vector<UiTesting::Drawn> background = Layer(item, 0);
        ASSERT_EQ(1u, background.size());
        EXPECT_TRUE(UiTesting::Near(UiArt::CellColor(GM_PROXIMITY_ART_BACKGROUND, 0), background[0].texel));
        // The background begins at 9.6, left of the icon, so it reaches under part of the key's
        // picture.
        EXPECT_NEAR(9.6f, background[0].rect.x0, 0.5f);
        // Only the selected item (the first) shows the key.
        const std::vector<UiTesting::Drawn> key = Layer(item, 5);
        // Code 0 was the first to arrive, and the first arrival is the one selected.
        ASSERT_EQ(row.code == 0 ? 1u : 0u, key.size());
        if (!key.empty()) {
            EXPECT_NEAR(0.0f, key[0].rect.x0, 0.5f);
            EXPECT_NEAR(24.0f, key[0].rect.x1, 0.5f);
        }
    }
    // The selection moves on: the key follows it.
    Key(GM_PROXIMITY_KEY_NEXT);
    Tick();
    EXPECT_TRUE(Layer(Item(0), 5).empty());
    EXPECT_EQ(1u, Layer(Item(1), 5).size());
}

}  // namespace
}  // namespace GmProximityListTest
