// The skill bar tests' fixture: the character client's world with a controlled character and a bar
// of eight test skills, and the interface test's frames on top.
#pragma once

#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/KeyHold.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace gmskbartest {

// The character client's world with the frames of the interface test on top.
struct CharState : CharTest::CharWorld {
    // gtest declares TestBody pure virtual, so this empty body is what lets the fixture be created
    // as a plain object instead of as a running test.
    void TestBody() override {}
    // gtest calls SetUp and TearDown only on the test it runs, so the owner of this nested world
    // must call Start and Stop itself, once each.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using CharWorld::Add;
    using CharWorld::Controlled;
    using CharWorld::Errors;
    using CharWorld::harness;
    using CharWorld::log;
    using CharWorld::MissionMap;
    using CharWorld::Sent;
};

constexpr AgentId ME = 40;
constexpr uint32_t PLAYER = 7;
constexpr uint32_t FIRST_SKILL = 21;
constexpr uint32_t SKILLS = 8;

// Key 60 bound to the call action and held while the hold lives.
inline std::unique_ptr<Testing::CKeyHold> HoldCallKey() {
    constexpr uint32_t KEY = 60;
    uint32_t remap[FRAME_KEYS];
    for (uint32_t k = 0; k < FRAME_KEYS; ++k)
        remap[k] = k < 32 ? k : 1000 + k;  // no other key names an action
    // Must follow the loop, which has just filled entry 60 with 1060.
    remap[KEY] = GMCHAT_KEY_CALL;
    FrameSetKeyRemapTable(FRAME_KEYS, remap);
    return std::make_unique<Testing::CKeyHold>(KEY);
}

class GmSkBarTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (uint32_t i = 0; i < SKILLS; ++i) {
            // Skill 21 + i gets an edited copy of its constant row. The override is installed by
            // pointer, so a test that later changes m_rows[2] changes skill 23 at once.
            m_rows[i] = *ConstSkillGet(FIRST_SKILL + i);
            m_rows[i].type = 4;
            m_rows[i].flags = 0;
            m_rows[i].flagWords[0] = m_rows[i].flagWords[3] = 0;
            m_rows[i].selector[0] = m_rows[i].selector[1] = 0;
            m_rows[i].relatedSkill = SKILL_COUNT;
            m_rows[i].recharge = 10;
            m_rows[i].adrenaline = 0;
            m_rows[i].fileId = 900001 + i;
            ConstSkillSetRowForTest(FIRST_SKILL + i, &m_rows[i]);
        }
        m_char = std::make_unique<CharState>();
        m_char->Start();
        m_char->Controlled(ME, PLAYER, 1000, 1000);
        Bar({0, 1, 2, 3, 4, 5, 6, 7});
        // The 2 is the number of copies known, which lets the placing tests put the same skill on
        // the bar twice.
        for (uint32_t i = 0; i < SKILLS; ++i)
            ASSERT_TRUE(CharCliKnownSkillAdd(FIRST_SKILL + i, 2));
    }
    void TearDown() override {
        // Undone in the reverse of SetUp: the character world goes before the frames below it, and
        // the row overrides are dropped while m_rows still exists.
        m_char->Stop();
        m_char.reset();
        UiTest::TearDown();
        for (uint32_t i = 0; i < SKILLS; ++i)
            ConstSkillSetRowForTest(FIRST_SKILL + i, nullptr);
    }
    // The bar's skills by offset from FIRST_SKILL (-1: empty).
    void Bar(const std::vector<int32_t>& offsets, AgentId agent = ME) {
        // Every copy number is 0, and an empty slot is skill 0: {0, -1} sends skills {21, 0}.
        std::vector<uint32_t> skills, copies(offsets.size(), 0);
        for (int32_t o : offsets)
            skills.push_back(o < 0 ? 0 : FIRST_SKILL + uint32_t(o));
        ASSERT_TRUE(CharCliSkillBarSet(agent, uint32_t(skills.size()), skills.data(), copies.data(), 1));
    }
    HFrame MakeBar(uint32_t styles, AgentId agent = ME) {
        // 800 x 100 of slots inside the frame art's border of the first edge (16, 11, 16, 7).
        const HFrame bar = Control(GmSkBarProc, styles, {0, 0, 832, 118});
        SendValue(bar, GM_SK_BAR_MSG_AGENT, agent);
        Tick();
        return bar;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        // Reading Sent() also empties it, so a test calls it once before an action to discard
        // earlier messages.
        for (const Testing::MsgPeerMessage& m : m_char->Sent())
            ids.push_back(m.id);
        return ids;
    }
    std::pair<uint32_t, uint32_t> Key(uint32_t hotKey, AgentId agent = ME) {
        uint32_t skill, copy;
        CharCliSkillBarGetHotKey(agent, hotKey, &skill, &copy);
        return {skill, copy};
    }
    // Sends the press alone, since the slots act on mouse down.
    void Click(HFrame frame) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        Send(frame, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    int32_t DragOver(HFrame slot, const MouseOpDragSkill& op) {
        // Starts at -1 so that a slot that never answers differs from one that refuses with 0; an
        // accepted drag gives 3.
        int32_t effect = -1;
        FrameDragTargetMsg msg = {0, 0, MOUSE_OP_DRAG_SKILL, &op, &effect, 0, 0};
        Send(slot, FRAME_MSG_DRAG_OVER, &msg);
        return effect;
    }
    void Drop(HFrame slot, const MouseOpDragSkill& op) {
        // No drag-over comes first, so the slot's handling of the drop is exercised by itself.
        FrameDragTargetMsg msg = {0, 0, MOUSE_OP_DRAG_SKILL, &op, nullptr, 0, 0};
        Send(slot, FRAME_MSG_DROP, &msg);
    }
    HFrame Image(HFrame bar, uint32_t slot) {
        // A slot's child code in the bar is its index, 0 to 7.
        return FrameGetChild(FrameGetChild(bar, slot), SKILL_SLOT_CHILD_IMAGE);
    }

    ConstSkill m_rows[SKILLS]{};
    std::unique_ptr<CharState> m_char;
};

}  // namespace gmskbartest
