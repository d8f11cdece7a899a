// The reconnect dialog: Yes held back by the countdown and its text counting 03, 02, 01; the
// choices reported to the parent; and the countdown helpers.
#include "Game/Ui/UiReconnect.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/Testing.h"

#include <string>

namespace {

// Copies the code units so that texts compare by content; a null text becomes an empty string.
std::u16string Coded(CodedString coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

// Builds the expected text in coded form, so the tests compare codes and need no string files to
// decode them.
std::u16string Timer(const char16_t* minutes, const char16_t* seconds) {
    return Coded(
        TextEncode(1130, TEXT_PARAM_LITERAL1, minutes, TEXT_PARAM_LITERAL2, seconds, TEXT_PARAM_END));
}

class UiReconnectTest : public UiTesting::UiTest {
protected:
    // The child code 5 given here is what the notification test filters on. The countdown argument
    // acts as a switch: 1 starts at three seconds, 0 leaves the timer out.
    HFrame Dialog(uint32_t countdown) {
        DlgReconnectCreateParam param = {countdown, TextEncodeId(1234)};
        const HFrame dialog = FrameCreate(m_parent, 0, 5, DlgReconnectProc, &param, nullptr);
        FrameSetRect(dialog, {100, 100}, {400, 200});
        Tick();
        return dialog;
    }
    // Sends the update message by hand, so the countdown moves by exactly the given seconds.
    void Update(float seconds) {
        FrameUpdateMsg msg = {seconds, seconds};
        FrameBroadcastInternal(FRAME_MSG_UPDATE, &msg, nullptr);
    }
    std::u16string TimerText(HFrame dialog) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(dialog, DLG_RECONNECT_TIMER), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
};

// Timers count up from a negative value towards zero, so the remaining time is the magnitude of
// the floor.
TEST(UiTimerTest, AdvanceReportsAChangeOfTheFloorAndTheTextShowsTheMagnitude) {
    float timer = 0;
    UiTimerSet(&timer, -3);
    EXPECT_EQ(-3.0f, timer);
    // Starts at 7 so that the 0 expected below proves the flag is written even when nothing
    // changed.
    uint32_t changed = 7;
    UiTimerAdvance(&timer, 0.5f, &changed);  // -2.5 still has the floor -3
    EXPECT_EQ(0u, changed);
    EXPECT_EQ(-3, UiTimerWholeSeconds(&timer));
    // This reaches -2, a new floor. The 0.25 after it gives -1.75, whose floor is still -2, so no
    // change is reported.
    UiTimerAdvance(&timer, 0.5f, &changed);
    EXPECT_EQ(1u, changed);
    EXPECT_EQ(-2, UiTimerWholeSeconds(&timer));
    UiTimerAdvance(&timer, 0.25f, &changed);
    EXPECT_EQ(0u, changed);
    struct Case {
        float value;
        const char16_t* minutes;
        const char16_t* seconds;
    };
    // The floor is taken before the sign is dropped, so -2.5 shows 03, not 02. Positive values
    // work too: 754 is 12 * 60 + 34. Minutes do not wrap into hours, so -6000 shows 100.
    for (const Case& c : {Case{-3, u"00", u"03"}, Case{-2.5f, u"00", u"03"}, Case{-61, u"01", u"01"},
                          Case{754, u"12", u"34"}, Case{-6000, u"100", u"00"}}) {
        EXPECT_EQ(Timer(c.minutes, c.seconds), Coded(UiFormatMinutesSeconds(&c.value))) << c.value;
    }
}

TEST_F(UiReconnectTest, TheCountdownHoldsYesBackThenVanishes) {
    const HFrame dialog = Dialog(1);
    const HFrame yes = FrameGetChild(dialog, DLG_RECONNECT_YES);
    ASSERT_TRUE(yes);
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_EQ(Timer(u"00", u"03"), TimerText(dialog));
    Update(0.5f);
    EXPECT_EQ(Timer(u"00", u"03"), TimerText(dialog));  // still within the first second
    Update(0.5f);
    EXPECT_EQ(Timer(u"00", u"02"), TimerText(dialog));
    Update(1.0f);
    EXPECT_EQ(Timer(u"00", u"01"), TimerText(dialog));
    EXPECT_FALSE(FrameIsEnabled(yes));
    // The updates now add up to 3.0 seconds and the timer reaches zero: the text child is gone and
    // Yes is enabled in the same step. At 01 it was still held back.
    Update(1.0f);
    EXPECT_FALSE(FrameGetChild(dialog, DLG_RECONNECT_TIMER));
    EXPECT_TRUE(FrameIsEnabled(yes));
    FrameDestroy(dialog);
}

TEST_F(UiReconnectTest, WithoutCountdownYesIsEnabledAndTheChoicesReachTheParentOnly) {
    const HFrame dialog = Dialog(0);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, DLG_RECONNECT_YES)));
    EXPECT_FALSE(FrameGetChild(dialog, DLG_RECONNECT_TIMER));
    std::vector<uint32_t> heard;
    spy.On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // Keeps only notifications from the dialog, by the child code it was created with.
        if (n->childCode == 5)
            heard.push_back(n->notifyId);
        return false;
    });
    CtlBtnClick(FrameGetChild(dialog, DLG_RECONNECT_YES));
    CtlBtnClick(FrameGetChild(dialog, DLG_RECONNECT_NO));
    EXPECT_EQ((std::vector<uint32_t>{DLG_RECONNECT_NOTIFY_YES, DLG_RECONNECT_NOTIFY_NO}), heard);
    EXPECT_TRUE(FrameIsValid(dialog));  // the parent decides
    FrameDestroy(dialog);
}

TEST_F(UiReconnectTest, TheCreateParameterIsRequired) {
    const HFrame frame = Make(m_parent);
    void* slot = nullptr;
    const FrameMsgHdr create = {frame, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    // The message data is a valid pointer to a null parameter, so it is the parameter that is
    // refused. The slot stays null, which shows that the check comes before any state is stored in
    // the frame.
    void* noParam = nullptr;
    EXPECT_ASSERT(DlgReconnectProc(create, &noParam, nullptr), "msg.createParam");
    EXPECT_EQ(nullptr, slot);
}

}  // namespace
