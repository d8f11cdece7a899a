// The location tag's frames: image children set up only where tokens differ, the pulse of a
// waiting map and its end, what the icon refuses to be hit by, the label's style and quest colour,
// and the shared image lists made for the first icon.
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Game/Ui/Game/Map/Tests/GmMapWorldFixture.h"

#include <gtest/gtest.h>

namespace {

// Tests set up the map rows and tag state, make tags with MakeTag, then drive them by messages and
// ticks and look up icon, images and label afresh by child id.
class GmMapLocationFrame : public GmMapWorldTesting::WorldMapTest {
protected:
    // The id is handed over as the address of a local, good only during FrameCreate. Adding mapId
    // to 9 gives two tags under the same host different numbers, 19 and 20 for maps 10 and 11.
    HFrame MakeTag(uint32_t mapId) {
        uint32_t id = mapId;
        const HFrame tag = FrameCreate(m_host, 0x100, 9 + mapId, GmMapLocationProc, &id, nullptr);
        FrameSetRect(tag, {100, 100}, {200, 200});
        Tick(0);
        return tag;
    }
    static HFrame Icon(HFrame tag) { return FrameGetChild(tag, GM_MAP_LOCATION_CHILD_ICON); }
    // The index is the token's position in the icon's list; the result is null once that image has
    // been destroyed.
    static HFrame Image(HFrame tag, uint32_t i) {
        return FrameGetChild(Icon(tag), GM_MAP_TAG_CHILD_IMAGE_FIRST + i);
    }
    // An icon without a token list counts as having no tokens.
    static uint32_t Count(HFrame tag) {
        const TArray<GmMapImageToken>* tokens = GmMapLocationTagGetTokens(Icon(tag));
        return tokens ? tokens->Count() : 0;
    }
    // The element starts at 1, so a 0 can only have been written by the frame refusing the hit.
    uint32_t Hit(HFrame icon) {
        uint32_t element = 1;
        FrameHitTestMsg msg = {1, 1, 2, 2, &element};
        Send(icon, FRAME_MSG_HIT_TEST_CLIENT, &msg);
        return element;
    }
    // Sends the timer message by hand, so that a test chooses when each half of the pulse starts.
    void Timer(HFrame frame, uint32_t id) {
        FrameTimerMsg msg = {id, 0};
        Send(frame, FRAME_MSG_TIMER, &msg);
    }
};

TEST_F(GmMapLocationFrame, AWaitingMapPulsesUntilItIsDone) {
    AddMap(10, 500, 400);
    const HFrame tag = MakeTag(10);
    ASSERT_EQ(Count(tag), 2u);  // the mission frame, then its pulsing mark
    const HFrame frame0 = Image(tag, 0), pulse = Image(tag, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame0), 1.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(pulse), 0.2f);
    // Timer 0 raises the pulse to 0.5 over 0.2 s; timer 1 lowers it to 0.2 over 1.1 s.
    Timer(Icon(tag), 0);
    // Half of the 0.2 s rise: 0.2 + 0.3 / 2 = 0.35.
    FrameContentTick(0.1f);
    EXPECT_NEAR(FrameGetOpacity(pulse), 0.35f, 0.01f);
    FrameContentTick(0.1f);
    EXPECT_NEAR(FrameGetOpacity(pulse), 0.5f, 1e-4f);
    Timer(Icon(tag), 1);
    // Half of the 1.1 s fall: 0.5 - 0.3 / 2 = 0.35.
    FrameContentTick(0.55f);
    EXPECT_NEAR(FrameGetOpacity(pulse), 0.35f, 0.01f);
    FrameContentTick(0.55f);
    EXPECT_NEAR(FrameGetOpacity(pulse), 0.2f, 1e-4f);
    // Done: the frame is set up again in place, the pulse's child goes, the timers stop.
    m_tags->complete.SetBit(10);
    // Setting the bit changes only the test's data; the broadcast makes the tag read it again.
    FrameBroadcastMsg(UI_MSG_PARTY_READY_CHANGED, nullptr, nullptr);
    const TArray<GmMapImageToken>& tokens = *GmMapLocationTagGetTokens(Icon(tag));
    ASSERT_EQ(tokens.Count(), 2u);  // the done mark, then the frame
    // Children go with positions in the list, not with pictures: child 0 showed the frame and now
    // shows the done mark, child 1 showed the pulse and now shows the frame.
    EXPECT_EQ(Image(tag, 0), frame0) << "set up again, not made anew";
    EXPECT_EQ(Image(tag, 1), pulse);
    EXPECT_FALSE(tokens[0].pulse || tokens[1].pulse);
    Tick(0);
    // Three seconds outlast both fades together, so a pulse still running would show as an opacity
    // below 1.
    Tick(3.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Image(tag, 1)), 1.0f) << "no pulse runs";
    m_tags->complete.ClearBit(10);
    m_tags->ready = true;
    // The bit in complete is cleared first, so the tag cannot take its two tokens from there while
    // the party is ready.
    m_tags->completeAlt.SetBit(10);
    FrameBroadcastMsg(UI_MSG_PARTY_READY_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Count(tag), 2u);
    m_tags->ready = false;
    m_world->Row(10).type = 3;  // no rule: the colour block alone
    FrameBroadcastMsg(UI_MSG_PARTY_READY_CHANGED, nullptr, nullptr);
    EXPECT_EQ(Count(tag), 1u);
    EXPECT_FALSE(Image(tag, 1)) << "the images past the new set are destroyed";
    Tick(0);
    const Rect block = FrameGetFrameRect(Image(tag, 0));
    EXPECT_FLOAT_EQ(block.x1 - block.x0, 64);
    EXPECT_FLOAT_EQ(block.y1 - block.y0, 64);
    FrameDestroy(tag);
}

TEST_F(GmMapLocationFrame, IconsRefuseHitsByKindAndDisplayState) {
    AddMap(10, 500, 400);
    AddMap(11, 510, 400).flags = 0x10000;
    const HFrame a = MakeTag(10), b = MakeTag(11);
    EXPECT_EQ(Hit(Icon(a)), 1u);
    // The state travels as the pointer's value, not as an address: 1 is zoomed out and null is
    // state 0.
    FrameSendMsg(a, GM_MAP_LOCATION_MSG_DISPLAY_STATE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMsg(b, GM_MAP_LOCATION_MSG_DISPLAY_STATE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(Hit(Icon(a)), 0u) << "zoomed out, a map without the passage or test flag";
    EXPECT_EQ(Hit(Icon(b)), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(a, GM_MAP_LOCATION_CHILD_LABEL))) << "labels hide zoomed out";
    FrameSendMsg(a, GM_MAP_LOCATION_MSG_DISPLAY_STATE, nullptr, nullptr);
    m_tags->ready = true;
    m_world->Row(10).type = 2;
    m_world->Row(10).flags = 0x10000000;  // an outpost with an icon in the party mode
    FrameBroadcastMsg(UI_MSG_PARTY_READY_CHANGED, nullptr, nullptr);
    ASSERT_TRUE(Icon(a));
    // The display state is back at 0 here, so the refusal comes from the icon's kind and not from
    // the zoom.
    EXPECT_EQ(Hit(Icon(a)), 0u) << "kind 2 never takes clicks";
    // Only states 0 and 1 have a case; 2 must raise the assertion with this text.
    EXPECT_ASSERT(
        FrameSendMsg(a, GM_MAP_LOCATION_MSG_DISPLAY_STATE, reinterpret_cast<void*>(uintptr_t(2)), nullptr),
        "No valid case for switch variable 'msg'");
    FrameDestroy(a);
    FrameDestroy(b);
}

TEST_F(GmMapLocationFrame, LabelsAreGreenForTheActiveQuestsMap) {
    AddMap(10, 500, 400);
    AddMap(17, 520, 400, 2);  // a name without an icon
    const HFrame a = MakeTag(10), b = MakeTag(17);
    // The colour starts at 1, so reading 0 proves that the label answered with no colour of its
    // own.
    auto color = [](HFrame tag) {
        GrColor c = 1;
        FrameSendMsg(FrameGetChild(tag, GM_MAP_LOCATION_CHILD_LABEL), 87, nullptr, &c);
        return c;
    };
    EXPECT_EQ(color(a), 0u);
    EXPECT_FALSE(Icon(b));
    m_world->activeQuestMap = 10;
    FrameBroadcastMsg(UI_MSG_CHALLENGE_TRACKED, nullptr, nullptr);
    EXPECT_EQ(color(a), GM_MAP_TAG_LABEL_QUEST);
    EXPECT_EQ(color(b), 0u);
    m_world->activeQuestMap = 837;
    // A cleared challenge must refresh the labels just as a tracked one does: map 10 loses its
    // colour in the same step in which map 17 gains it.
    FrameBroadcastMsg(UI_MSG_CHALLENGE_CLEARED, nullptr, nullptr);
    EXPECT_EQ(color(a), 0u);
    EXPECT_EQ(color(b), GM_MAP_TAG_LABEL_QUEST) << "map 17 stands for 837";
    FrameDestroy(a);
    FrameDestroy(b);
}

TEST_F(GmMapLocationFrame, TheImageListsAreMadeForTheFirstIcon) {
    // Nothing may have made the lists before the first tag, so this check has to precede MakeTag.
    EXPECT_FALSE(GmMapLocationTagGetList(0));
    AddMap(10, 500, 400);
    const HFrame tag = MakeTag(10);
    for (uint32_t i = 0; i < GM_MAP_LOCATION_IMAGE_LISTS; ++i) {
        const HFrameImageList list = GmMapLocationTagGetList(i);
        ASSERT_TRUE(list) << i;
        const GmMapTagListCut cut = GmMapTagGetListCut(i);
        EXPECT_EQ(FrameImageListGetDims(list).x, float(cut.imageW)) << i;
    }
    FrameDestroy(tag);
    EXPECT_TRUE(GmMapLocationTagGetList(0)) << "kept for the program, released when the frames shut down";
}

}  // namespace
