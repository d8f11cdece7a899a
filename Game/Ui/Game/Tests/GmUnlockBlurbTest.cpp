// Unlock blurbs in the real frame queue: display times, chat lines as they show, turns, the
// picture's size, and the early ends.
#include "Game/Ui/Game/GmUnlockBlurb.h"

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/StringFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::pair<uint32_t, std::u16string>> s_blurbChat;

class GmUnlockBlurbTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Strings();
        s_blurbChat.clear();
        GmUnlockBlurbSetChatHook([](uint32_t channel, const char16_t* coded) {
            s_blurbChat.push_back({channel, coded});
        });
        UiFrameQueueCreate create = {1, 1};
        m_queue = Control(UiFrameQueueProc, 0, {0, 0, 1000, 800}, &create);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        GmUnlockBlurbSetChatHook(nullptr);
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

}  // namespace
