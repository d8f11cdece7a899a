// Unlock blurbs in the real frame queue: display times, chat lines as they show, turns, the
// picture's size, and the early ends.
#include "Game/Ui/Game/GmUnlockBlurb.h"

#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/StringFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, std::u16string>> s_blurbChat;
// What the hero blurb tells its doll: each message, and the opacity it carries.
std::vector<std::pair<uint32_t, float>> s_blurbDoll;

uint32_t BlurbDollSpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= DOLL_MSG_FREEZE && hdr.msgId <= DOLL_MSG_COMPOSITE_ITEM) {
        // Every doll message's value travels by pointer.
        EXPECT_TRUE(data) << hdr.msgId;
        float opacity = -1;
        if (data && hdr.msgId == DOLL_MSG_OPACITY)
            opacity = *static_cast<const float*>(data);
        if (data && hdr.msgId == DOLL_MSG_SHOW_COMPOSITE) {
            EXPECT_TRUE(*static_cast<HComposite*>(data)) << "the hero's model";
        }
        s_blurbDoll.push_back({hdr.msgId, opacity});
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmUnlockBlurbTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The hero's model keeps the time its data was last used.
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        Strings();
        s_blurbChat.clear();
        s_blurbDoll.clear();
        GmUnlockBlurbSetDollProc(BlurbDollSpyProc);
        GmUnlockBlurbSetChatHook([](uint32_t channel, const char16_t* coded) {
            s_blurbChat.push_back({channel, coded});
        });
        UiFrameQueueCreate create = {1, 1};
        m_queue = Control(UiFrameQueueProc, 0, {0, 0, 1000, 800}, &create);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        GmUnlockBlurbSetChatHook(nullptr);
        GmUnlockBlurbSetDollProc(nullptr);
        UiTest::TearDown();
        TextTesting::s_archive = nullptr;
    }
    void Strings() {
        constexpr uint32_t PER_FILE = 8192;
        std::vector<std::u16string> strings(16);
        strings[8] = u"%str1%";
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE);
    }
    static std::u16string Literal(const std::u16string& text) {
        TArray<char16_t> coded;
        return TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    }
    HFrame Item(const AccountPvpUnlockNotice& item) {
        GmUnlockBlurbCreate param = {GM_UNLOCK_ITEM, &item};
        UiPlacementItemCreate create = {0, 0, GmUnlockBlurbProc, &param};
        HFrame blurb = 0;
        FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_QUEUE, &create, &blurb);
        return blurb;
    }
    static float Seconds(HFrame blurb) {
        float seconds = -1;
        FrameSendMsg(blurb, GM_UNLOCK_MSG_SECONDS, nullptr, &seconds);
        return seconds;
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 0.25f)
            Tick(0.25f);
    }
    HFrame m_queue = 0;
};

// Reading times under 6 s stay 6 s, longer ones their own; an item without description is 6 s at
// once; the second blurb waits for the first, each adds its chat line when it shows, and the
// timer fires a second after the display time.
TEST_F(GmUnlockBlurbTest, DisplayTimesTurnsAndChatLines) {
    const std::u16string name = Literal(u"Blade"), other = Literal(u"Bow");
    const std::u16string longText = Literal(std::u16string(120, u'x'));  // 1 + 9 = 10 s
    const AccountPvpUnlockNotice first{1, name.c_str(), longText.c_str(), 0};
    const AccountPvpUnlockNotice second{2, other.c_str(), nullptr, 0};
    const HFrame a = Item(first);
    const HFrame b = Item(second);
    EXPECT_FLOAT_EQ(6.0f, Seconds(b));
    TextTesting::TickUntil([a] { return Seconds(a) != 0.0f; }, 8);
    EXPECT_FLOAT_EQ(10.0f, Seconds(a));
    Tick();
    ASSERT_EQ(1u, s_blurbChat.size());
    EXPECT_EQ(GM_UNLOCK_CHAT_CHANNEL, s_blurbChat[0].first);
    TArray<char16_t> line;
    EXPECT_EQ(
        std::u16string(TextEncodeToBuffer(&line, 1157, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_END)),
        s_blurbChat[0].second);
    Run(10.75f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(a));
    EXPECT_EQ(1u, s_blurbChat.size());
    Run(0.5f);
    EXPECT_EQ(2u, s_blurbChat.size()) << "the second shows when the first is done";
    Run(1.5f);
    EXPECT_FALSE(FrameIsValid(a));
}

// The item picture is 52 x 64 beside the texts; the description wraps at 200 unless the name is
// wider; a double click ends the blurb at once.
TEST_F(GmUnlockBlurbTest, PictureSizeWrapAndDoubleClick) {
    const std::u16string name = Literal(u"N"), text = Literal(std::u16string(300, u'w'));
    const AccountPvpUnlockNotice item{1, name.c_str(), text.c_str(), 0};
    const HFrame a = Item(item);
    TextTesting::TickUntil([a] { return Seconds(a) != 0.0f; }, 8);
    Tick();
    const Vec2 measured = FrameMeasure(a, {2000, 0});
    const Vec2 description =
        FrameMeasure(FrameGetChild(a, GM_UNLOCK_CHILD_DESCRIPTION), {GM_UNLOCK_WRAP_WIDTH, 0});
    const FrameInsets insets = Insets(a);
    EXPECT_LE(description.x, GM_UNLOCK_WRAP_WIDTH);
    EXPECT_FLOAT_EQ(description.x + 52 + 8, measured.x - insets.left - insets.right);
    Vec2 size{};
    FrameSetRect(a, {0, 0}, measured);
    Tick();
    FrameGetGeometry(FrameGetChild(a, GM_UNLOCK_CHILD_ITEM), nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(52, size.x);
    EXPECT_FLOAT_EQ(64, size.y);
    FrameMouseMsg mouse = {};
    mouse.button = 0;
    mouse.flags = 1;
    Send(a, FRAME_MSG_MOUSE_DOWN, &mouse);
    EXPECT_FALSE(FrameIsValid(a));
}

// A hero blurb dresses its doll in the hero's model with a white background, a fixed view and
// preset, and the doll fades with the panel.
TEST_F(GmUnlockBlurbTest, HeroDollShowsTheModelAndFadesWithThePanel) {
    const uint32_t hero[4] = {1, 1, 1501, 0};
    GmUnlockBlurbCreate param = {GM_UNLOCK_HERO, hero};
    UiPlacementItemCreate create = {0, 0, GmUnlockBlurbProc, &param};
    HFrame blurb = 0;
    FrameSendMsg(m_queue, UI_FRAME_QUEUE_MSG_QUEUE, &create, &blurb);
    ASSERT_TRUE(blurb);
    ASSERT_TRUE(FrameGetChild(blurb, GM_UNLOCK_CHILD_HERO));
    std::vector<uint32_t> ids;
    for (const auto& [id, opacity] : s_blurbDoll)
        ids.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{DOLL_MSG_SHOW_COMPOSITE, DOLL_MSG_OPACITY, DOLL_MSG_BACKGROUND,
                                     DOLL_MSG_VIEW, DOLL_MSG_PRESET}),
              ids);
    EXPECT_FLOAT_EQ(0.0f, s_blurbDoll[1].second);
    s_blurbDoll.clear();
    TextTesting::TickUntil([blurb] { return Seconds(blurb) != 0.0f; }, 8);
    Run(1.0f);
    FrameUpdateMsg update = {0.25f, 0.25f};
    Send(blurb, FRAME_MSG_UPDATE, &update);
    ASSERT_FALSE(s_blurbDoll.empty());
    EXPECT_EQ(DOLL_MSG_OPACITY, s_blurbDoll.back().first);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), s_blurbDoll.back().second);
    EXPECT_GT(s_blurbDoll.back().second, 0.0f);
}

}  // namespace
