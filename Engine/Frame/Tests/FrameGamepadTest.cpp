// Gamepad input: buttons as keys with tap and hold, navigation actions, frames asked by layer,
// modifier keys and axes, driven by gamepad events of a running event context.
#include "Engine/Frame/Tests/FrameInputFixture.h"

namespace {

using FrameInputTesting::Received;
// The buttons index the maps set in SetUp. The key numbers all differ, so a received key tells
// which entry sent it.
constexpr uint32_t A = 1, B = 2, X = 3, Y = 4, DPAD_LEFT = 14;
constexpr uint32_t KEY_TAP = 70, KEY_HOLD = 71, KEY_X = 72, KEY_LEFT_MOD1 = 73, KEY_MOD1 = 80;

// Runs with gamepad support on and two button maps: map 0 without a modifier and map 1 while
// modifier 1 is held. m_edit has the key focus, so keys made from buttons arrive there and Keys()
// reads them back.
class FrameGamepadTest : public FrameInputTesting::FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // Must come before the map and modifier calls, which do nothing while gamepad support is
        // off.
        FrameGamepadEnable();
        FrameGamepadButtonEntry map0[FRAME_GAMEPAD_BUTTONS] = {};
        FrameGamepadButtonEntry map1[FRAME_GAMEPAD_BUTTONS] = {};
        // The three values are the key for a plain press, for a tap and for a hold. Y has no plain
        // key, so the time it is held decides.
        map0[Y] = {0, KEY_TAP, KEY_HOLD};
        map0[X] = {KEY_X, 0, 0};
        map1[DPAD_LEFT] = {KEY_LEFT_MOD1, 0, 0};
        // Axis 3 sends the word 500; a 0 leaves an axis unmapped.
        const uint32_t axes0[FRAME_GAMEPAD_AXES] = {0, 0, 0, 500, 0, 0};
        const uint32_t axes1[FRAME_GAMEPAD_AXES] = {};
        FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map0, FRAME_GAMEPAD_AXES, axes0);
        FrameGamepadSetButtonMap(1, FRAME_GAMEPAD_BUTTONS, map1, FRAME_GAMEPAD_AXES, axes1);
        // Modifier 1 is the one with a key, to go with map 1; a 0 gives a modifier no key.
        const uint32_t modifierKeys[FRAME_GAMEPAD_MODIFIERS] = {0, KEY_MOD1, 0};
        FrameGamepadSetModifierKeys(FRAME_GAMEPAD_MODIFIERS, modifierKeys);
        m_edit = Place(m_root, {0, 0, 10, 10});
        FrameSetFocus(m_edit);
        Take();
    }
    // Empties the whole record through Take() and returns just the key messages, so other messages
    // received by then are lost to later checks. Each entry is rebuilt from the frame, the message
    // and its two words, the parts the tests compare.
    std::vector<Received> Keys() {
        std::vector<Received> out;
        for (const Received& r : Take()) {
            if (r.msg == FRAME_MSG_KEY_DOWN || r.msg == FRAME_MSG_KEY_UP)
                out.push_back({r.frame, r.msg, r.w0, r.w1});
        }
        return out;
    }
    HFrame m_edit = 0;
};

TEST_F(FrameGamepadTest, ATapWithinAQuarterSecondSendsTheTapKeyAndAHoldTheHoldKey) {
    struct Row {
        uint32_t heldMs;
        std::vector<Received> keys;
    };
    const std::vector<Row> rows = {
        {249, {{m_edit, FRAME_MSG_KEY_DOWN, KEY_TAP, 0}, {m_edit, FRAME_MSG_KEY_UP, KEY_TAP, 1}}},
        {250, {{m_edit, FRAME_MSG_KEY_DOWN, KEY_HOLD, 0}, {m_edit, FRAME_MSG_KEY_UP, KEY_HOLD, 1}}},
    };
    for (const Row& row : rows) {
        Pad(EVENT_PAD_BUTTON_DOWN, Y);
        // The two ticks must add up: 149 + 100 = 249 is still a tap, 150 + 100 = 250 is already a
        // hold.
        FrameGamepadTick(row.heldMs - 100);
        FrameGamepadTick(100);
        Pad(EVENT_PAD_BUTTON_UP, Y);
        EXPECT_EQ(row.keys, Keys()) << row.heldMs;
    }
    // This test does not set the gamepad mode itself; the button events switched it on with pad 0
    // as the active one.
    EXPECT_EQ(1u, FrameIsGamepadMode());
    EXPECT_EQ(0, FrameGetGamepadIndex());
}

TEST_F(FrameGamepadTest, AnActionTakenByTheFocusSendsNoButtonUpOrKey) {
    FrameSetGamepadFlags(m_edit, FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_BUTTONS_FLAG, 0);
    FrameGamepadFocus(m_edit);
    std::vector<uint32_t> actions;
    // Writing 1 to the out word takes the action. The second data word is the action's number,
    // here 1 for A and 3 for D-pad left.
    spy.On(m_edit, FRAME_MSG_GAMEPAD_ACTION, [&](const FrameMsgHdr&, void* data, void* out, uint32_t*) {
        actions.push_back(static_cast<const uint32_t*>(data)[1]);
        *static_cast<uint32_t*>(out) = 1;
        return false;
    });
    spy.Filter({FRAME_MSG_GAMEPAD_BUTTON_DOWN, FRAME_MSG_GAMEPAD_BUTTON_UP});
    Pad(EVENT_PAD_BUTTON_DOWN, A);
    Pad(EVENT_PAD_BUTTON_UP, A);
    Pad(EVENT_PAD_BUTTON_DOWN, DPAD_LEFT);
    Pad(EVENT_PAD_BUTTON_UP, DPAD_LEFT);
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), actions);
    EXPECT_EQ(0u, spy.TakeLog().size());
    EXPECT_EQ(std::vector<Received>(), Keys());
    // X has no action: the button messages and its key.
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    Pad(EVENT_PAD_BUTTON_UP, X);
    EXPECT_EQ(2u, spy.TakeLog().size());
    EXPECT_EQ(
        (std::vector<Received>{{m_edit, FRAME_MSG_KEY_DOWN, KEY_X, 0}, {m_edit, FRAME_MSG_KEY_UP, KEY_X, 1}}),
        Keys());
}

TEST_F(FrameGamepadTest, AnActionTheFocusLeavesGoesOnToTheButtonMessagesAndItsKey) {
    // The focus is asked first, but only a receiver that sets the out word takes the action.
    FrameGamepadButtonEntry map0[FRAME_GAMEPAD_BUTTONS] = {};
    // Replaces map 0 from SetUp, where the D-pad had no key, so that an action left untaken has a
    // key to go on to.
    map0[DPAD_LEFT] = {KEY_X, 0, 0};
    const uint32_t axes[FRAME_GAMEPAD_AXES] = {};
    FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map0, FRAME_GAMEPAD_AXES, axes);
    FrameSetGamepadFlags(m_edit, FRAME_GAMEPAD_ACTIONS | FRAME_GAMEPAD_BUTTONS_FLAG, 0);
    FrameGamepadFocus(m_edit);
    uint32_t offered = 0;
    // Counts the offers but leaves the out word alone, so the action stays untaken.
    spy.On(m_edit, FRAME_MSG_GAMEPAD_ACTION, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        ++offered;
        return false;
    });
    spy.Filter({FRAME_MSG_GAMEPAD_BUTTON_DOWN, FRAME_MSG_GAMEPAD_BUTTON_UP});
    Pad(EVENT_PAD_BUTTON_DOWN, DPAD_LEFT);
    Pad(EVENT_PAD_BUTTON_UP, DPAD_LEFT);
    // The press and the release together make a single offer.
    EXPECT_EQ(1u, offered);
    EXPECT_EQ(2u, spy.TakeLog().size());
    EXPECT_EQ(
        (std::vector<Received>{{m_edit, FRAME_MSG_KEY_DOWN, KEY_X, 0}, {m_edit, FRAME_MSG_KEY_UP, KEY_X, 1}}),
        Keys());
}

TEST_F(FrameGamepadTest, BackClosesTheEphemeralFrameFirst) {
    // The menu gets no gamepad flags and no gamepad focus here; its ephemeral style is enough for
    // B to close it.
    const HFrame menu = Place(m_root, {0, 0, 10, 10}, 0, FRAME_STYLE_EPHEMERAL);
    Pad(EVENT_PAD_BUTTON_DOWN, B);
    Pad(EVENT_PAD_BUTTON_UP, B);
    EXPECT_FALSE(FrameIsValid(menu));
}

TEST_F(FrameGamepadTest, FramesAreAskedFromTheHighestLayerAndTheLastFocusedWithinOne) {
    const HFrame low1 = Place(m_root, {0, 0, 10, 10});
    const HFrame low2 = Place(m_root, {0, 0, 10, 10});
    const HFrame high = Place(m_root, {0, 0, 10, 10});
    FrameSetSiblingLayer(high, 5);
    // The focus goes to high, then low2, then low1: high comes first to show that its layer counts
    // for more than being focused last, and low1 comes last so that it is asked before low2.
    for (HFrame f : {high, low2, low1}) {
        FrameSetGamepadFlags(f, FRAME_GAMEPAD_BUTTONS_FLAG, 0);
        FrameGamepadFocus(f);
    }
    spy.Filter({FRAME_MSG_GAMEPAD_BUTTON_DOWN});
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    Log log = spy.TakeLog();
    // Only one frame of the lower layer is asked: low2 also wants buttons but gets no message,
    // even though nobody took the press.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(high, log[0].frame);
    EXPECT_EQ(low1, log[1].frame);
    spy.On(high, FRAME_MSG_GAMEPAD_BUTTON_DOWN, [](const FrameMsgHdr&, void*, void* out, uint32_t*) {
        *static_cast<uint32_t*>(out) = 1;
        return false;
    });
    // Releases X so that the next press is a new one and not a button already held.
    Pad(EVENT_PAD_BUTTON_UP, X);
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    log = spy.TakeLog();
    ASSERT_EQ(1u, log.size()) << "the high frame took it";
    Pad(EVENT_PAD_BUTTON_UP, X);
}

TEST_F(FrameGamepadTest, ModifierKeysSwitchMapsAndAreBroadcast) {
    const HFrame watcher = Make(m_root);
    FrameRegisterMsg(watcher, FRAME_MSG_GAMEPAD_MODIFIER);
    std::vector<std::pair<uint32_t, uint32_t>> broadcasts;
    spy.On(watcher, FRAME_MSG_GAMEPAD_MODIFIER, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* words = static_cast<const uint32_t*>(data);
        // The pair is the modifier's index, then 1 for held or 0 for released.
        broadcasts.push_back({words[0], words[1]});
        return false;
    });
    for (const bool sticky : {false, true}) {
        broadcasts.clear();
        // With the option off a modifier lasts as long as its key is down. With it on, a press
        // turns the modifier on, the release changes nothing and the next press turns it off.
        FrameGamepadSetOption(sticky);
        Down(KEY_MOD1);
        Up(KEY_MOD1);
        EXPECT_EQ(sticky, FrameGamepadIsModifierHeld(1)) << sticky;
        if (!sticky) {
            Down(KEY_MOD1);
            Pad(EVENT_PAD_BUTTON_DOWN, DPAD_LEFT);
            Pad(EVENT_PAD_BUTTON_UP, DPAD_LEFT);
            Up(KEY_MOD1);
            EXPECT_EQ((std::vector<Received>{{m_edit, FRAME_MSG_KEY_DOWN, KEY_LEFT_MOD1, 0},
                                             {m_edit, FRAME_MSG_KEY_UP, KEY_LEFT_MOD1, 1}}),
                      Keys())
                << "with the modifier the D-pad does not navigate";
            // Four entries: the press and release before this branch and the two around the D-pad.
            EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 0}, {1, 1}, {1, 0}}),
                      broadcasts);
        } else {
            Down(KEY_MOD1);
            Up(KEY_MOD1);
            EXPECT_FALSE(FrameGamepadIsModifierHeld(1)) << "a second press releases it";
            EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 0}}), broadcasts);
        }
        EXPECT_EQ(std::vector<Received>(), Keys()) << "modifier keys are taken";
    }
}

TEST_F(FrameGamepadTest, MappedAxesReachFramesThatAskForThem) {
    FrameSetGamepadFlags(m_edit, FRAME_GAMEPAD_AXES_FLAG, 0);
    FrameGamepadFocus(m_edit);
    std::vector<FrameGamepadAxisMsg> got;
    spy.On(m_edit, FRAME_MSG_GAMEPAD_AXIS, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        got.push_back(*static_cast<const FrameGamepadAxisMsg*>(data));
        return false;
    });
    // Axis 3 has a word in axes0, axis 2 has 0 there and 99 is beyond the table, so one message of
    // the three arrives.
    Deliver(EVENT_PAD_AXIS, EvtPadAxis{0, 3, 0.75f, 0});
    Deliver(EVENT_PAD_AXIS, EvtPadAxis{0, 2, 0.5f, 0});  // not mapped
    Deliver(EVENT_PAD_AXIS, EvtPadAxis{0, 99, 0.5f, 0});
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(500u, got[0].word);
    EXPECT_EQ(0.75f, got[0].x);
    Pad(EVENT_PAD_BUTTON_DOWN, 77);  // outside the table: dropped
}

// Until gamepad support is switched on, every gamepad operation of the frame API does nothing and
// answers 0; once on, the same calls take effect.
class FrameGamepadOffTest : public FrameInputTesting::FrameInputTest {};

// Runs the same operations before and after the enable and compares their answers in call order.
// In between, the events, the frame's flags and the tuning show that nothing was kept from the
// first round.
TEST_F(FrameGamepadOffTest, EveryGamepadOperationBeforeTheEnableAnswersZeroAndChangesNothing) {
    const HFrame panel = Place(m_root, {0, 0, 500, 500}, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER);
    Frame::FromId(panel)->state.Change(Frame::FromId(panel), FRAME_STATE_LAID_OUT, 0, 0);
    const HFrame watcher = Make(m_root);
    std::vector<uint32_t> broadcasts;
    for (uint32_t msg : {FRAME_MSG_GAMEPAD_MODE, FRAME_MSG_GAMEPAD_NAV, FRAME_MSG_GAMEPAD_MODIFIER}) {
        FrameRegisterMsg(watcher, msg);
        spy.On(watcher, msg, [&](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
            broadcasts.push_back(hdr.msgId);
            return false;
        });
    }
    FrameGamepadButtonEntry map[FRAME_GAMEPAD_BUTTONS] = {};
    map[X] = {KEY_X, 0, 0};
    const uint32_t axes[FRAME_GAMEPAD_AXES] = {1, 0, 0, 0, 0, 0};
    const uint32_t modifierKeys[FRAME_GAMEPAD_MODIFIERS] = {0, KEY_MOD1, 0};
    const FrameGamepadOverride overrides[] = {{Y, KEY_TAP}};
    // Kept by value so that the tuning after the calls below can be compared with it.
    const FramePadTuning tuning = FramePadGetTuning();

    // What each call answers; calls without an answer say 0.
    auto callEveryOperation = [&] {
        std::vector<uint32_t> answers;
        answers.push_back(
            FrameSetGamepadFlags(panel, FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_BUTTONS_FLAG, 0));
        FrameGamepadSetButtonMap(0, FRAME_GAMEPAD_BUTTONS, map, FRAME_GAMEPAD_AXES, axes);
        FrameGamepadSetModifierKeys(FRAME_GAMEPAD_MODIFIERS, modifierKeys);
        answers.push_back(FrameGamepadGetModifierKey(1));
        FrameGamepadFocus(panel);
        FrameGamepadSetAction(panel, 1, overrides);
        FrameGamepadSetTiming(7, 3);
        FrameGamepadSetSize(0.2f, 0.2f);
        FrameGamepadSetTuning(0.5f, 1, 20);
        FrameGamepadSetFrameValue(panel, 5);
        FrameGamepadSetOption(true);
        FrameGamepadConfigure(u"padcursor.tga", 32, 32, 4, 2, 16);
        FrameSetGamepadMode(true, 2);
        FrameGamepadActivate(panel);
        FrameGamepadSetPoint(100, 100);
        answers.push_back(FrameIsGamepadMode());
        // Without a gamepad the index is -1; adding 1 turns that into 0 like the other answers,
        // and index 2 into 3.
        answers.push_back(uint32_t(FrameGetGamepadIndex() + 1));
        answers.push_back(FrameGamepadIsModifierHeld(0) ? 1 : 0);
        // Asks for the button that sends KEY_X. The map above gives that key to X, so the search
        // succeeds once the map has been accepted.
        FrameGamepadBinding binding = {KEY_X, 0, 0, 0};
        answers.push_back(FrameGamepadBindAction(&binding) ? 1 : 0);
        answers.push_back(binding.key);
        answers.push_back(FrameGamepadIsNavigating() ? 1 : 0);
        answers.push_back(FrameGamepadGetCursorFrame() ? 1 : 0);
        return answers;
    };

    // The binding search still finds nothing and leaves its descriptor as it was.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0, KEY_X, 0, 0}), callEveryOperation());
    FrameGamepadToggle();
    Down(KEY_MOD1);
    Up(KEY_MOD1);
    Pad(EVENT_PAD_BUTTON_DOWN, X);
    EXPECT_EQ(0u, Frame::FromId(panel)->gamepadFlags);
    EXPECT_FALSE(FrameGamepadIsNavigating());
    EXPECT_EQ(std::vector<uint32_t>(), broadcasts);
    const FramePadTuning& now = FramePadGetTuning();
    EXPECT_EQ(tuning.maxSpeed, now.maxSpeed);
    EXPECT_EQ(tuning.deadZone.x, now.deadZone.x);
    EXPECT_EQ(tuning.flickThreshold, now.flickThreshold);
    EXPECT_EQ(tuning.snapArea, now.snapArea);
    std::vector<Received> keys;
    for (const Received& r : Take()) {
        // KEY_X is the key the pad could have produced from the map; the KEY_MOD1 pressed above is
        // of no interest here.
        if (r.msg == FRAME_MSG_KEY_DOWN && r.w0 == KEY_X)
            keys.push_back(r);
    }
    EXPECT_EQ(std::vector<Received>(), keys) << "the pad's X has no key yet";

    FrameGamepadEnable();
    const uint32_t flags = FRAME_GAMEPAD_FOCUSABLE | FRAME_GAMEPAD_BUTTONS_FLAG;
    // The fifth answer is 1 although modifier 0 has no key and no modifier key is down: index 0
    // stands for the state without a modifier.
    EXPECT_EQ((std::vector<uint32_t>{flags, KEY_MOD1, 1, 3, 1, 1, KEY_X, 1, 1}), callEveryOperation());
    EXPECT_EQ(7.0f, FramePadGetTuning().maxSpeed);
}

}  // namespace
